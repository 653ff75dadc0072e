#pragma once

#include "core/base/timestamp.h"
#include "core/cloud/cloud_path.h"
#include "core/data/doc_delta_stream.h"
#include "core/data/list_delta_stream.h"
#include "core/data/mapped_delta_stream.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/clients/domain/client.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

namespace norvale {

class CashDrawerRepository;
class SagaScope;
class UnifiedArabicIdGenerator;

// The shop's clients and their debts, offline first: every write goes to the local box "clients"
// (key <shopId>_<clientId>) together with its queue record for shops/{shopId}/clients/{clientId};
// reads answer from the box at once and refresh it from the cloud behind the answer.
//
// A client's debt is a counter. The device's copy holds the debt as the device sees it, and the
// cloud's copy receives only increments, each under a queue id of the payment or sale it belongs
// to, so payments and sales made on several machines all count there once. No whole-record write
// ever carries the debt, and no cloud copy is stored over a device copy whose changes still wait
// in the queue (or in a running saga): until they have replayed, the device's copy is the newer.
class ClientRepository : public OfflineBaseRepository {
public:
    static inline const QString kBox = QStringLiteral("clients");
    static inline const QString kCollection = QStringLiteral("clients");
    static inline const QString kPaymentsBox = QStringLiteral("client_payments");
    static constexpr int kBootstrapLimit = 100;
    static constexpr int kPaymentDeletionLimit = 500;
    static constexpr std::chrono::milliseconds kSessionReadLimit{2000};
    // Payments and sale dues whose amounts differ by no more than this agree.
    static constexpr double kDueTolerance = 0.01;

    static inline const QString kMissingIdForUpdate = QStringLiteral("Client ID cannot be null for update");
    static inline const QString kAmountNotPositive = QStringLiteral("Payment amount must be positive.");
    static inline const QString kUsdNeedsRate =
        QStringLiteral("A valid USD to IQD exchange rate is required for USD payments.");
    static inline const QString kInvalidCurrency = QStringLiteral("Invalid currency specified for payment: ");
    static inline const QString kClientNotFound = QStringLiteral("Client not found: ");
    // Holds no "جلسة درج": the payment prompt must not offer to open a session for a slow read.
    static inline const QString kSessionReadTimedOut =
        QStringLiteral("تعذّر تسجيل النقد: انتهت مهلة قراءة جلسة الدرج — حاول مرة ثانية");
    // Holds "جلسة درج", so the payment prompt offers to open a session and pays again.
    static inline const QString kNoOpenSession =
        QStringLiteral("لا يمكن تسجيل دفعة العميل: لا توجد جلسة درج نقود نشطة.");
    static inline const QString kNothingOwed = QStringLiteral("الزبون ما عليه دين — ما انسجلت الدفعة");
    static inline const QString kDefaultReasonPrefix = QStringLiteral("دفعة دين العميل - ");
    static inline const QString kDefaultPaymentNotes = QStringLiteral("Client payment");
    static inline const QString kDefaultEmployeeName = QStringLiteral("System User");

    // The client of one id: the device's copy first, then as the cloud and the box change.
    using ClientStream = MappedDeltaStream<DocDeltaStream<Client>, std::optional<Client>>;
    using ClientsStream = ListDeltaStream<Client>;

    ClientRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync, CloudAuth *auth,
                     UnifiedArabicIdGenerator &ids, std::shared_ptr<CashDrawerRepository> cashDrawer,
                     RepositoryEnvironment environment = {});
    ~ClientRepository() override;

    // ---- records ----

    // Stores the client under its id, or a new id of kind `client`, with both dates now, and
    // queues its add (queue id = the client id) with both dates as the cloud's server time. The
    // shop is the record's. Answers the id; failures reach the caller with nothing written.
    QString addClient(const Client &client);
    // Stores the caller's record with updatedAt now, but with the debt the device holds, and
    // queues it without the debt: an edit never undoes a payment or a sale made meanwhile, here
    // or on another machine. Throws kMissingIdForUpdate (code "invalid-argument") for a client
    // without id.
    void updateClient(const Client &client);
    // Online, first queues the deletion of at most 500 of the client's payment documents (a
    // failure there is logged and the deletion goes on); then deletes the device's copy and
    // queues the client's delete. The cached list stream is dropped.
    QCoro::Task<void> deleteClient(QString shopId, QString clientId);
    // The device's copy, or none. Unless the id begins "local_", the cloud's copy is read behind
    // the answer (when online): a present one is stored, unless the device's copy still has
    // changes waiting; a missing one deletes the device's copy only when no write of the client
    // waits in the queue or was kept as a dead letter (a client added a moment ago exists only
    // in the queue).
    std::optional<Client> getClient(const QString &shopId, const QString &clientId);
    // The client as the device holds it: at once, after each change of the box, and as the cloud
    // reports it (stored as getClient's refresh stores it). While the device's copy has changes
    // waiting, the device's copy is what the stream gives, never the older cloud copy.
    std::shared_ptr<ClientStream> getClientStream(const QString &shopId, const QString &clientId) const;
    // The device's clients of the shop; the whole cloud collection is stored behind the answer
    // (online), client by client as getClient's refresh stores one. None is removed by it.
    QList<Client> getClients(const QString &shopId);
    // The shop's client list as the box holds it, filled from the cloud (pages of 100 into an
    // empty box) and kept current by the cloud's changes, newest change first there; documents
    // with ids of the UUID shape are left out. One stream per shop, shared by all its listeners.
    std::shared_ptr<ClientsStream> getClientsStream(const QString &shopId);
    CloudPath _clientsRef(const QString &shopId) const;

    // Whether the device's copy of the client has changes that have not reached the cloud: a
    // queued write of its document or a running saga's staged one.
    bool hasUnsentChanges(const QString &shopId, const QString &clientId) const;

    // ---- debts ----

    struct PaymentRequest {
        QString clientId;
        QString shopId;
        double amount = 0;
        QString currency = QStringLiteral("IQD");
        std::optional<QString> notes;
        std::optional<QString> employeeName;
        bool isInstallmentPayment = false;
        bool recordCashMovement = true;
        // The cashier keeps what is paid above the debt as the client's credit; otherwise the
        // excess is change handed back and never booked.
        bool keepExcessAsCredit = false;
        // The open session the caller read already (a sale reads it before its saga stages
        // anything): the payment then does not wait on it.
        std::optional<QString> sessionId;
    };
    struct RecordedPayment {
        QString paymentId;
        // What the payment took off the debt: the amount asked, or the debt when it was less.
        double amount = 0;
    };
    // One payment document of a client: shops/{shopId}/clients/{clientId}/payments/{id}, kept
    // too in the box "client_payments" (key <shopId>_<paymentId>) of the machine that took it.
    struct PaymentRecord {
        QString id;
        QString clientId;
        double amount = 0;  // what the payment took off the debt, in dinars
        Timestamp paidAt;
        std::optional<QString> notes;
        // Cash into the drawer; false for a write-off or a debt paid by card. Documents written
        // before the field existed were all taken in cash.
        bool intoDrawer = true;
        // Throws FormatError for an amount that is not a number; an unreadable date reads as now.
        static PaymentRecord fromMap(const QVariantMap &map, const QString &id, const Clock &clock);
    };
    // The client's payments this machine recorded, in no order.
    QList<PaymentRecord> localPayments(const QString &shopId, const QString &clientId) const;
    // The client's payment documents as the cloud holds them. A failure, offline included (at
    // once), reaches the caller; a document that can't be read is left out and logged.
    QCoro::Task<QList<PaymentRecord>> cloudPayments(QString shopId, QString clientId);

    // Records a dinar payment of at most the client's debt as the device holds it (all of the
    // amount with keepExcessAsCredit): the cash movement in the shop's open drawer session (with
    // the session's totals), the device's debt lowered by it, the payment document and the cloud's
    // decrement by the same amount (queue id <paymentId>_debt_pay), as one saga: the caller's
    // when given, else its own. The device's debt and the cloud's sum of increments so move alike.
    // A failure anywhere leaves none of them. Refusals, before anything is written: a
    // non-positive amount, "USD" and any currency but "IQD" (code "invalid-argument"), a client
    // the device doesn't hold, a client who owes nothing without keepExcessAsCredit
    // (kNothingOwed), and, with a cash movement, an open session not read within 2 s
    // (kSessionReadTimedOut) or none open (kNoOpenSession).
    QCoro::Task<RecordedPayment> recordPayment(PaymentRequest request, SagaScope *saga = nullptr);
    // The shop's open session's id, read within 2 s; the two refusals otherwise.
    QCoro::Task<QString> openSessionId(QString shopId);
    // Books a sale's unpaid remainder as the client's debt: the device's debt raised by netDue and
    // the cloud's increment queued under <saleId>_debt_add, in the caller's saga or its own.
    // Throws "POS context mismatch: ..." when netDue and totalPurchase - amountPaid differ by more
    // than 0.01, and kClientNotFound for a client the device doesn't hold; a due of 0 or less
    // writes nothing.
    void recordSaleTransaction(const QString &clientId, const QString &saleId, const QString &shopId,
                               double amountPaid, double netDue, double totalPurchase, SagaScope *saga = nullptr);
    // Takes a voided sale's debt back: the device's debt lowered by the amount (it may go below 0)
    // and the cloud's decrement queued under <saleId>_debt_rev, in the caller's saga or its own.
    // A non-positive amount or a client the device doesn't hold does nothing.
    void reverseSaleTransaction(const QString &clientId, const QString &saleId, const QString &shopId, double amount,
                                SagaScope *saga = nullptr);

    // base + "_" + suffix, or a fresh UUID (a change that can't be repeated) when the base is blank.
    static QString _stableIncrementKey(const QString &base, const QString &suffix);
    // The queued data of a debt change: the increment of the debt and the server's time.
    static QVariantMap debtChange(double signedAmount);

private:
    static QString boxKey(const QString &shopId, const QString &clientId);
    // The device's copy as `saga` leaves it (the box's when no saga).
    std::optional<Client> localClient(const QString &shopId, const QString &clientId, const SagaScope *saga) const;
    // Stores the cloud's copy unless the device's copy has unsent changes; true when stored. For a
    // listener's copy held back so (`deferWhileUnsent`) the client is read again once its changes
    // have left the queue: the cloud's answer to the device's own last write may come while that
    // write is still queued, and no later answer would then bring the cloud's sum home.
    bool storeCloudClient(const QString &shopId, const Client &cloud, bool deferWhileUnsent) const;
    // The cloud copies in one commit, each as storeCloudClient stores it.
    void storeCloudClients(const QString &shopId, const QList<Client> &clients, bool deferWhileUnsent) const;
    // After a sync pass: reads again the held-back clients that have nothing unsent any more.
    void refreshDeferredClients();
    // Stages the device's new debt and the queued increment in `saga`.
    void stageDebtChange(SagaScope &saga, const Client &client, double newDebt, double increment,
                         const QString &queueId) const;
    void refreshInBackground(const QString &shopId, const QString &clientId);
    static QCoro::Task<void> refreshClient(ClientRepository *self, std::shared_ptr<bool> alive, QString shopId,
                                           QString clientId);
    static QCoro::Task<void> refreshClients(ClientRepository *self, std::shared_ptr<bool> alive, QString shopId);

    // Stages the payment's cash movement in the session read before, with the session's totals.
    void _recordClientPaymentInCashDrawer(const QString &sessionId, const QString &clientId, bool isInstallmentPayment,
                                          const QString &reason, const QString &shopId, double amountIqd,
                                          double amountInPrimaryCurrency, double amountUsd, SagaScope &saga) const;
    QVariantMap paymentDocument(const QString &paymentId, const PaymentRequest &request) const;

    UnifiedArabicIdGenerator &m_ids;
    std::shared_ptr<CashDrawerRepository> m_cashDrawer;
    std::optional<QString> m_streamShopId;
    std::shared_ptr<ClientsStream> m_clientsStream;
    struct Deferred {
        QString shopId;
        QString clientId;
    };
    mutable QHash<QString, Deferred> m_deferred;  // by box key
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

extern const Provider<ClientRepository> clientRepositoryProvider;

} // namespace norvale
