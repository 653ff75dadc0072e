#pragma once

#include "core/base/timestamp.h"
#include "core/cloud/cloud_path.h"
#include "core/data/list_delta_stream.h"
#include "core/data/mapped_delta_stream.h"
#include "core/data/offline_base_repository.h"
#include "core/providers/provider_container.h"
#include "features/installments/domain/installment_payment.h"
#include "features/installments/domain/installment_plan.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class SagaScope;

// Installment plans and their payments, offline first: each write goes to the local boxes
// "installment_plans" and "installment_payments" (key <shopId>_<id>) together with its queue
// record for shops/{shopId}/installment_plans/{planId} (payments in its "payments"
// sub-collection); reads answer from the boxes and ask the cloud for what they lack.
//
// A write runs in the caller's saga when one is given, so a plan's change lands in the same
// commit and cloud batch as the client payment or the sale it belongs to; otherwise in one of its
// own. A stored plan or payment that can't be read is left out of every list and logged.
class InstallmentRepository : public OfflineBaseRepository {
public:
    static inline const QString kPlansBox = QStringLiteral("installment_plans");
    static inline const QString kPaymentsBox = QStringLiteral("installment_payments");
    static inline const QString kPlansCollection = QStringLiteral("installment_plans");
    static inline const QString kPaymentsCollection = QStringLiteral("payments");
    static inline const QString kPlanNotFound = QStringLiteral("Installment plan not found");
    static inline const QString kPaymentNotes = QStringLiteral("دفعة قسط");
    static constexpr int kBootstrapLimit = 50;
    static constexpr int kLiveLimit = 100;
    // How long a report waits for the cloud's payments before it answers with the device's.
    static constexpr std::chrono::milliseconds kCloudReadLimit{5000};

    using PlansSource = ListDeltaStream<InstallmentPlan>;
    using PlansStream = MappedDeltaStream<PlansSource, QList<InstallmentPlan>>;

    InstallmentRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                          CloudAuth *auth = nullptr, RepositoryEnvironment environment = {});

    // The client's plans (of the status when given), newest created first. When the device holds
    // no plan of the client and the network is up, the client's plans are read from the cloud and
    // kept: a plan made on another machine is found before any stream brought it. A failure of
    // that read reaches the caller.
    QCoro::Task<QList<InstallmentPlan>> getPlans(QString clientId, QString shopId,
                                                 std::optional<InstallmentStatus> status = std::nullopt);
    // The active plans of each of the clients, from one read of the device's plans; a client
    // with no plan on the device is asked of the cloud as getPlans asks. Clients without an
    // active plan map to an empty list.
    QCoro::Task<QHash<QString, QList<InstallmentPlan>>> activePlansByClient(QString shopId, QSet<QString> clientIds);
    // The device's plan, else the cloud's (kept on the device), else none. A failure of the
    // cloud read reaches the caller.
    QCoro::Task<std::optional<InstallmentPlan>> getPlan(QString planId, QString shopId);
    // The plan as `saga` leaves it when it staged the plan, else as the device holds it.
    std::optional<InstallmentPlan> localPlan(const QString &shopId, const QString &planId,
                                             const SagaScope *saga = nullptr) const;
    // Stores the plan under its id (a new UUID when it has none) and queues its add under that id.
    // Answers the stored plan.
    InstallmentPlan createPlan(const InstallmentPlan &plan, const QString &shopId, SagaScope *saga = nullptr);
    // The plan with the new status and updatedAt now, stored; the cloud gets the status and the
    // time alone. A plan found nowhere fails with kPlanNotFound, writing nothing.
    QCoro::Task<void> updatePlanStatus(QString planId, QString shopId, InstallmentStatus status,
                                       SagaScope *saga = nullptr);
    // Stores a cash payment ("دفعة قسط", now) and the plan with it applied, and queues the payment
    // and the plan's change by it (paymentChange, queue id <paymentId>_plan_pay). A plan found
    // nowhere fails with kPlanNotFound, writing nothing. The amount is the caller's to check.
    QCoro::Task<InstallmentPayment> recordPayment(QString planId, QString shopId, double amount,
                                                  SagaScope *saga = nullptr);
    // The shop's plans as the device holds them, filled from the cloud (50, newest change first)
    // into an empty box and kept current by the cloud's changes. A new stream on every call.
    std::shared_ptr<PlansStream> watchPlansStream(const QString &shopId) const;
    // The payments of the shop dated from start to end, both included, oldest first: the
    // device's together with the cloud's when the cloud answers within kCloudReadLimit (another
    // machine's payments are never streamed here), the device's alone offline or when the cloud
    // fails. A cloud failure reaches the caller only when the device has none to answer with.
    QCoro::Task<QList<InstallmentPayment>> getPaymentsForDateRange(QString shopId, Timestamp start, Timestamp end);

    // The cloud's change of a plan by one payment: its paid amount raised and its remaining
    // amount lowered by increments, the server's time, and the end date when the payment
    // completed the plan. What follows from the paid amount is worked out where a plan is read.
    static QVariantMap paymentChange(double amount, const std::optional<Timestamp> &completedAt);

    CloudPath _plansCollection(const QString &shopId) const;
    QList<InstallmentPlan> _loadLocalPlans(const QString &shopId) const;

private:
    static QString boxKey(const QString &shopId, const QString &id);
    // The readable local plans of the shop, of the given clients only when given.
    QList<InstallmentPlan> localPlansOf(const QString &shopId, const QSet<QString> *clientIds) const;
    CloudPath planPath(const QString &shopId, const QString &planId) const;
    // The plan or the cloud's plans stored unless the device's copy has changes still to send.
    void storeCloudPlans(const QString &shopId, const QList<InstallmentPlan> &plans) const;
    // The client's plans read from the cloud (documents that can't be read left out) and kept.
    QCoro::Task<QList<InstallmentPlan>> fetchClientPlans(QString clientId, QString shopId);
    QCoro::Task<std::optional<InstallmentPlan>> planForWrite(QString planId, QString shopId, const SagaScope *saga);
    void stagePlan(SagaScope &saga, SyncOperation operation, const QString &shopId, const InstallmentPlan &plan,
                   const QueueOptions &options = {}) const;
    // Stages the update of a stored plan: `edit` makes the change on the plan as stored when the
    // saga commits (a payment recorded meanwhile stays); the cloud gets `data`.
    void stagePlanChange(SagaScope &saga, const QString &shopId, const QString &planId, const QVariantMap &data,
                         std::function<InstallmentPlan(const InstallmentPlan &)> edit,
                         const QueueOptions &options = {}) const;
    QList<InstallmentPayment> localPaymentsBetween(const QString &shopId, const Timestamp &start,
                                                   const Timestamp &end) const;
};

extern const Provider<InstallmentRepository> installmentRepositoryProvider;

} // namespace norvale
