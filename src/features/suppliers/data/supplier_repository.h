#pragma once

#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/data/list_delta_stream.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/suppliers/data/supplier_directory.h"
#include "features/suppliers/domain/supplier.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class CashDrawerRepository;
class SagaScope;
class UnifiedArabicIdGenerator;

// A refusal of a supplier operation before anything was written, with the Arabic text the
// screens show: a payment that is no amount above 0 or above what the shop owes, a deletion of a
// supplier whose account is not settled.
class SupplierRefusal : public AppError {
public:
    explicit SupplierRefusal(QString message) : AppError(std::move(message), Kind::General, QStringLiteral("invalid-argument")) {}
};

// The shop's suppliers and their accounts, offline first: every write goes to the box
// "suppliers" (key <shopId>_<id>) together with its queue records for shops/{shopId}/suppliers,
// in one commit; reads answer from the box.
//
// What the shop owes a supplier is a counter. The debt, the total debt, the total paid and the
// last payment's date move only by the increments of adjustSupplierDebt and recordPayment, here
// and in the queue; an edit of the supplier never carries them, so a payment made on another till
// is never undone by a phone number corrected on this one.
class SupplierRepository : public OfflineBaseRepository, public SupplierDirectory {
public:
    using SuppliersStream = ListDeltaStream<Supplier>;

    static inline const QString kCollection = QStringLiteral("suppliers");
    static inline const QString kKeyIndexCollection = QStringLiteral("suppliers_by_key");

    static inline const QString kBox = QStringLiteral("suppliers");
    static constexpr int kBootstrapLimit = 50;
    static constexpr int kPaymentDeletionLimit = 500;
    static constexpr int kKeyIndexDeletionLimit = 50;
    static inline const QString kNotFoundPrefix = QStringLiteral("لم يتم العثور على المورد: ");
    static inline const QString kNoSessionForPayment = QStringLiteral("ما تقدر تسجّل الدفعة — افتح جلسة درج النقود أول");
    static inline const QString kMissingIdForUpdate = QStringLiteral("Supplier ID cannot be null for an update.");
    static inline const QString kPaymentNotPositive = QStringLiteral("ما تقدر تسجّل الدفعة — اكتب مبلغ أكبر من صفر");
    // Followed by the debt as this till holds it.
    static inline const QString kPaymentAboveDebtPrefix =
        QStringLiteral("ما تقدر تسجّل الدفعة — المبلغ أكبر من دين المورد: ");
    static inline const QString kNobodySignedIn = QStringLiteral("ما تقدر تسجّل الدفعة — سجّل دخولك أول");
    // Followed by the debt.
    static inline const QString kDeleteWithDebtPrefix =
        QStringLiteral("ما تقدر تحذف المورد — حسابه مو مسدد، الدين: ");
    static inline const QString kDeleteWithOpenOrder =
        QStringLiteral("ما تقدر تحذف المورد — عنده طلب شراء مفتوح، ألغِه أو استلمه أول");

    SupplierRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                       UnifiedArabicIdGenerator &ids, RepositoryEnvironment environment = {});
    // With the drawer the supplier payments are recorded in, and the sign-in whose account takes
    // the cash (the application's when none is given).
    SupplierRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                       UnifiedArabicIdGenerator &ids, std::shared_ptr<CashDrawerRepository> cash,
                       RepositoryEnvironment environment = {}, CloudAuth *auth = nullptr);
    ~SupplierRepository() override;

    // ---- records ----

    // Stores the supplier under a new id of kind `supplier` (any id it carries is replaced) with
    // both dates now, and queues its add with both dates as the server's time. Answers the id.
    // In the caller's saga when one is given.
    QCoro::Task<QString> addSupplier(QString shopId, Supplier supplier, SagaScope *saga = nullptr) const;
    // Writes the fields the caller changed (name, contacts, notes, type, counts) over the supplier
    // as stored, and queues only those and "updatedAt"; the debt, the total debt, the total paid
    // and the last payment's date are never taken from `supplier`. Throws kMissingIdForUpdate for
    // a supplier without id and kNotFoundPrefix + id for one not stored here, before writing.
    QCoro::Task<void> updateSupplier(QString shopId, Supplier supplier, SagaScope *saga = nullptr) const;
    // Refuses (SupplierRefusal, nothing written) a supplier whose debt here is not 0
    // (kDeleteWithDebtPrefix + the debt) or who has a pending or partial order
    // (kDeleteWithOpenOrder). Online, the supplier's payment documents (up to 500) and key index
    // documents (up to 50, found by their "supplierId") are read first and their deletes queued
    // with the supplier's, in one commit; a failure of that reading is logged and the deletion
    // goes on. Deleting a supplier not stored here queues its delete all the same.
    QCoro::Task<void> deleteSupplier(QString shopId, QString supplierId) const;
    // The shop's stored suppliers in key order; an unreadable one is left out; empty on failure.
    QCoro::Task<QList<Supplier>> getAllSuppliers(QString shopId) const;
    // The same list, but a failed read reaches the caller: for the reports that must not take a
    // failure for "nobody is owed".
    QCoro::Task<QList<Supplier>> readAllSuppliers(QString shopId) const;
    // The shop's suppliers as the box holds them: at once, after each change of the box, and as
    // the cloud reports them (ghost documents left out). A cloud copy is never stored over a
    // supplier whose changes still wait in the queue or a running saga.
    std::shared_ptr<SuppliersStream> streamSuppliers(const QString &shopId) const;

    // The shop's stored suppliers in store order: all of them for a blank query, else those whose
    // name, phone number or e-mail contains the trimmed query, letter case aside. Empty on failure.
    QCoro::Task<QList<Supplier>> searchSuppliers(QString query, QString shopId) const override;
    QCoro::Task<std::optional<Supplier>> getSupplierById(QString shopId, QString supplierId) const override;
    QCoro::Task<std::optional<Supplier>> getSupplier(QString shopId, QString supplierId) const override;

    // "code:<code>" for a code, else "phone:<canonical phone>" for a usable phone, else
    // "name:<name>" folded: trimmed, lower-cased, without Arabic marks, white space single blanks.
    static QString toCanonicalKey(const std::optional<QString> &code, const QString &name,
                                  const std::optional<QString> &phone);
    // The id the key names in the shop's index of suppliers: letters and digits of any script,
    // "_" and "-" kept, every other character "_" (so two Arabic names never share one).
    static QString keyDocumentId(const QString &key);

    // The id of the shop's supplier whose name-and-phone key is `key`; else a new supplier's, its
    // record, its queue record and its key index record committed together (a failure raises).
    // A key made from a code matches no stored supplier, so a code always makes a new one.
    QCoro::Task<QString> ensureSupplierByKey(QString key, SupplierInput input) const override;

    // ---- the account ----

    // Adds `amount` to what the shop owes the supplier (its debt and its total debt), stored here
    // and queued as increments, so a payment recorded meanwhile on another machine is not undone.
    // Inside the caller's saga when one is given (nothing is written before its commit), else at
    // once. Throws kNotFoundPrefix followed by the id for a supplier not stored here.
    QCoro::Task<void> adjustSupplierDebt(QString shopId, QString supplierId, double amount,
                                         SagaScope *saga = nullptr) const;
    // Pays the supplier `amount` dinars from the drawer: a purchasePayment movement in the open
    // session ("دفعة للمورد: <name> - <notes>", the signed-in account as its employee), the debt
    // lowered and the total paid raised by the amount, as increments, and the payment's date. One
    // saga, the caller's when given. Refused before anything is written: an amount that is no
    // finite number above 0 (kPaymentNotPositive) or above the debt as this till holds it, in the
    // saga when given (kPaymentAboveDebtPrefix + the debt), both SupplierRefusal; a supplier not
    // stored here (kNotFoundPrefix + id); nobody signed in (kNobodySignedIn); no open session
    // (kNoSessionForPayment). So the drawer and the supplier's account always move alike.
    QCoro::Task<void> recordPayment(QString notes, QString shopId, QString supplierId, double amount,
                                    SagaScope *saga = nullptr) const;

    // Whether the supplier's record has changes that have not reached the cloud.
    bool hasUnsentChanges(const QString &shopId, const QString &supplierId) const;

private:
    QList<Supplier> storedSuppliers(const QString &shopId) const;
    static QString boxKey(const QString &shopId, const QString &supplierId);
    // The supplier as the saga (when given) leaves it, else as stored.
    Supplier supplierForChange(const QString &shopId, const QString &supplierId, const SagaScope *saga) const;
    // Stages, in the saga, `change` applied to the supplier as stored at the commit, with the
    // queued update `data`.
    void stageChange(SagaScope &saga, const QString &shopId, const QString &supplierId, const QVariantMap &data,
                     std::function<void(Supplier &)> change) const;
    bool hasOpenOrder(const QString &shopId, const QString &supplierId) const;
    static CloudQuery paymentsQuery(const QString &shopId, const QString &supplierId);
    static CloudQuery keyIndexQuery(const QString &shopId, const QString &supplierId);
    // The deletes of the payments, of the key index documents and of the supplier, one commit.
    void commitDeletion(const QString &shopId, const QString &supplierId, const QStringList &paymentIds,
                        const QStringList &indexIds) const;
    // A cloud copy held back because the supplier's own changes were still unsent is read again
    // once they have left the queue: the cloud's answer to this till's last write may come while
    // that write is still queued, and no later answer would then bring the other tills' changes.
    void storeCloudSuppliers(const QString &shopId, const QList<Supplier> &suppliers) const;
    void refreshDeferredSuppliers();
    static CloudPath supplierPath(const QString &shopId, const QString &supplierId);
    static QCoro::Task<void> refreshSupplier(SupplierRepository *self, std::shared_ptr<bool> alive, QString shopId,
                                             QString supplierId);

    UnifiedArabicIdGenerator &m_ids;
    std::shared_ptr<CashDrawerRepository> m_cash;
    mutable QHash<QString, std::pair<QString, QString>> m_deferred;  // box key -> shop, supplier
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

extern const Provider<SupplierRepository> supplierRepositoryProvider;

} // namespace norvale
