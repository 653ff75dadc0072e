#pragma once

#include "core/providers/provider_container.h"
#include "features/clients/domain/client.h"
#include "features/installments/domain/installment_plan.h"
#include "shared/features/access_sources.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class ClientRepository;
class InstallmentRepository;
class SagaScope;

// The use cases of installment plans, keeping each plan and its client's debt in step: the debt
// always includes what is still owed on the client's plans. The sale raised the debt when it was
// recorded and the plan made from it leaves the debt alone; an installment payment lowers both,
// with its cash in the drawer; a cancellation writes what the client still owes on the plan off
// the debt, without cash; a default changes only the plan's status.
//
// Each writing operation runs in the caller's saga when one is given (the sale's completion
// passes its own, so the plan lands in the sale's commit), otherwise in one of its own: all its
// records, local and queued, land together or none of them.
class InstallmentService {
public:
    static inline const QString kPlanNotFound = QStringLiteral("خطة الأقساط ما موجودة");
    static inline const QString kNotAllowed = QStringLiteral("ما عندك صلاحية لإلغاء خطة التقسيط أو تعليمها كمتعثرة");
    static inline const QString kPaymentNotesPrefix = QStringLiteral("دفعة قسط - ");
    static inline const QString kCancelNotesPrefix = QStringLiteral("إلغاء خطة تقسيط: ");
    static inline const QString kPaymentEmployee = QStringLiteral("System");

    struct Services {
        std::shared_ptr<InstallmentRepository> installments;
        std::shared_ptr<ClientRepository> clients;
        // Who may write a plan's debt off: the current shop and the account's record in it.
        QPointer<CurrentShopSource> shop;
        QPointer<CurrentEmployeeSource> employee;
        // The signed-in account's id; none while nobody is signed in.
        std::function<std::optional<QString>()> accountId;
    };

    explicit InstallmentService(Services services);

    // The plan of the sale: the active plan createFromSale makes, stored and queued under an id
    // derived from the shop and sale ids, so a second call for the same sale answers the plan
    // already made and writes nothing. The client's debt is not touched.
    InstallmentPlan createInstallmentFromSale(const InstallmentSaleTerms &terms, SagaScope *saga = nullptr);
    // The id a sale's plan takes: a name-based UUID of the shop and the sale.
    static QString planIdForSale(const QString &shopId, const QString &saleId);

    // The client payment (an installment cash movement in the open session, the debt lowered)
    // and the plan payment, in one commit, both of at most the client's debt. A missing plan
    // fails with kPlanNotFound; the client payment's refusals (no open session, an amount of 0 or
    // less, a client the device doesn't hold or who owes nothing) leave everything as it was.
    QCoro::Task<void> recordInstallmentPayment(QString planId, QString shopId, double amount, SagaScope *saga = nullptr);
    // Writes the plan's effective remaining amount off the client's debt (a payment without
    // cash) and marks the plan cancelled, in one commit; nothing is written off when nothing is
    // owed on it. A cancelled or completed plan stays as it is. For owners and managers only.
    QCoro::Task<void> cancelPlan(QString planId, QString shopId, SagaScope *saga = nullptr);
    // The plan made from a voided sale, cancelled in the void's saga with no write-off: the
    // void's own debt reversal already takes the sale's debt, plan included, off the client. No
    // plan of the sale (here, or online in the cloud; offline only the device is asked), or one
    // cancelled or completed, leaves everything as it is. For owners and managers only.
    QCoro::Task<void> cancelPlanOfVoidedSale(QString saleId, QString shopId, SagaScope &saga);
    // Only the status changes: the money is still owed. For owners and managers only.
    QCoro::Task<void> markPlanDefaulted(QString planId, QString shopId, SagaScope *saga = nullptr);

    // The client's active plans, newest first (late plans are not active).
    QCoro::Task<QList<InstallmentPlan>> getClientInstallments(QString clientId, QString shopId);
    QCoro::Task<bool> clientHasActiveInstallments(QString clientId, QString shopId);

    // Plan id to the part of the client's present debt that falls on the plan, for the plans'
    // clients as the device holds them; computeEffectiveRemainingMap says how.
    QCoro::Task<QHash<QString, double>> effectiveRemainingBatch(QList<InstallmentPlan> plans, QString shopId);
    // For each plan with an id (a later one of the same id replaces the earlier): 0 unless it is
    // active or late; its own remaining amount when its client is unknown; 0 when the client owes
    // nothing; with several active plans, its share of the debt by remaining amount, at most its
    // own; otherwise the smaller of its remaining amount and the debt.
    static QHash<QString, double> computeEffectiveRemainingMap(
        const QHash<QString, QList<InstallmentPlan>> &activePlansByClient,
        const QHash<QString, std::optional<Client>> &clientsById, const QList<InstallmentPlan> &plans);

private:
    // Throws kNotAllowed unless the account is the shop's owner or a manager.
    void requireManager(const QString &shopId) const;
    QCoro::Task<InstallmentPlan> requirePlan(QString planId, QString shopId, const SagaScope *saga);

    Services m_services;
};

// Over the container's installment and client repositories, shop controller, the account's
// employee record and sign-in.
extern const Provider<InstallmentService> installmentServiceProvider;

} // namespace norvale
