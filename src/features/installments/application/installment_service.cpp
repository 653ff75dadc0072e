/*
 * Changes installment plans and the clients' debts behind them as one unit of work. A payment or
 * cancellation first finds its plan, among the records staged in the caller's saga and then
 * through the repository, stages the debt change before the plan change, and commits only a saga
 * it opened itself. Operations that can release a debt or flag a plan check the role before they
 * read anything. How much of a client's debt falls on a plan is worked out on demand by
 * computeEffectiveRemainingMap, which both cancelPlan and the batch query feed.
 */
#include "features/installments/application/installment_service.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_auth.h"
#include "core/config/cloud_providers.h"
#include "core/data/saga_scope.h"
#include "core/services/local_storage_service.h"
#include "features/clients/data/client_repository.h"
#include "features/employees/application/employee_providers.h"
#include "features/installments/data/installment_repository.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/access_rules.h"
#include "features/clients/data/client_local_records.h"

#include <QLoggingCategory>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcInstallmentService, "norvale.installments.service")

namespace norvale {

namespace {

// The namespace of the name-based ids of sales' plans; fixed for ever, or a sale would get a
// second plan after an update.
const QUuid kSalePlanNamespace = QUuid::fromString(u"6f1c2a7e-3b54-4d8e-9a61-2c0f4e7b9d13"_s);

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Late plans count with the active ones, defaulted ones don't, so a defaulted plan gets 0 from
// computeEffectiveRemainingMap unless the caller passes a copy with another status, as cancelPlan
// does.
bool isRunning(InstallmentStatus status)
{
    return status == InstallmentStatus::active || status == InstallmentStatus::overdue;
}

// The client payment that goes with a plan: in dinars, marked as an installment's, its notes the
// prefix and the plan's products.
ClientRepository::PaymentRequest clientPaymentFor(const InstallmentPlan &plan, const QString &shopId, double amount,
                                                  const QString &notesPrefix)
{
    ClientRepository::PaymentRequest request;
    request.clientId = plan.clientId;
    request.shopId = shopId;
    request.amount = amount;
    request.currency = u"IQD"_s;
    request.notes = notesPrefix + plan.productNames.join(u", "_s);
    request.isInstallmentPayment = true;
    return request;
}

} // namespace

InstallmentService::InstallmentService(Services services) : m_services(std::move(services)) {}

QString InstallmentService::planIdForSale(const QString &shopId, const QString &saleId)
{
    // A version 5 UUID is a hash of namespace and name, so each device gets the same id without
    // asking another. Changing the separator or the order of the two parts would give stored sales
    // new ids, and their plans would no longer be found.
    return QUuid::createUuidV5(kSalePlanNamespace, shopId + u'/' + saleId).toString(QUuid::WithoutBraces);
}

// Works from states already in memory, so callers run it before their first co_await and a refusal
// leaves nothing read or staged.
void InstallmentService::requireManager(const QString &shopId) const
{
    // The role is known only for the current shop; a missing source counts as unknown.
    const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::loading();
    if (!shop.shop || shop.shop->id != shopId)
        throw AppError(kNotAllowed);
    const EmployeeState employee = m_services.employee ? m_services.employee->employeeState() : EmployeeState::failed();
    const std::optional<QString> account = m_services.accountId ? m_services.accountId() : std::nullopt;
    if (!account)
        throw AppError(kNotAllowed);
    const std::optional<EmployeeRole> role = resolveEmployeeRole(employee, account, shop);
    // The role is optional: an empty one is unequal to both values, so a role that couldn't be
    // resolved is refused by the same test.
    if (role != EmployeeRole::owner && role != EmployeeRole::manager)
        throw AppError(kNotAllowed);
}

QCoro::Task<InstallmentPlan> InstallmentService::requirePlan(QString planId, QString shopId, const SagaScope *saga)
{
    if (saga) {
        // A plan made or changed earlier in the same saga is not in the store yet; getPlan alone
        // would miss it or answer its older state.
        if (std::optional<InstallmentPlan> staged = m_services.installments->localPlan(shopId, planId, saga))
            co_return *staged;
    }
    const std::optional<InstallmentPlan> plan = co_await m_services.installments->getPlan(planId, shopId);
    if (!plan)
        throw AppError(kPlanNotFound);
    co_return *plan;
}

InstallmentPlan InstallmentService::createInstallmentFromSale(const InstallmentSaleTerms &terms, SagaScope *saga)
{
    // Tested before the lookup, so a repeated call with such terms throws too, even when the sale
    // already has a plan.
    if (terms.numberOfInstallments < 1)
        throw AppError(u"an installment plan needs at least one installment"_s);
    InstallmentRepository &repository = *m_services.installments;
    const QString planId = planIdForSale(terms.shopId, terms.saleId);
    // Staged in the caller's saga, or stored by an earlier commit.
    if (std::optional<InstallmentPlan> made = repository.localPlan(terms.shopId, planId, saga))
        return *made;
    InstallmentPlan plan = InstallmentPlan::createFromSale(terms, repository.clock());
    // Must be set before createPlan, which gives a plan without an id a random one; the lookup
    // above would then miss it on the next call.
    plan.id = planId;
    return repository.createPlan(plan, terms.shopId, saga);
}

QCoro::Task<void> InstallmentService::recordInstallmentPayment(QString planId, QString shopId, double amount,
                                                               SagaScope *saga)
{
    const InstallmentPlan plan = co_await requirePlan(planId, shopId, saga);
    // Filled only when the caller passed no saga. The pointer then leads into this object, so it
    // has to live until the end of the coroutine, and whether it is filled tells who commits.
    std::optional<SagaScope> own;
    if (!saga)
        saga = &own.emplace(m_services.installments->beginSaga(u"installment_payment_"_s + newUuid()));
    ClientRepository::PaymentRequest request = clientPaymentFor(plan, shopId, amount, kPaymentNotesPrefix);
    request.employeeName = kPaymentEmployee;
    request.recordCashMovement = true;
    // The plan takes what the client payment took: the excess over the debt went back as change.
    const ClientRepository::RecordedPayment paid = co_await m_services.clients->recordPayment(request, saga);
    // With a debt of 80 and 100 handed over, paid.amount is 80 and the plan drops by 80. Passing
    // the requested amount would take 100 off the plan but only 80 off the debt.
    co_await m_services.installments->recordPayment(planId, shopId, paid.amount, saga);
    // An exception from either step above leaves before this point, so half a payment is not
    // committed. A caller's saga stays open for its owner to commit.
    if (own)
        own->commit();
}

QCoro::Task<void> InstallmentService::cancelPlan(QString planId, QString shopId, SagaScope *saga)
{
    requireManager(shopId);
    const InstallmentPlan plan = co_await requirePlan(planId, shopId, saga);
    // Makes a second cancellation harmless: it returns before any share is computed, so the debt
    // isn't written off twice.
    if (plan.status == InstallmentStatus::cancelled || plan.status == InstallmentStatus::completed)
        co_return;

    // What the client still owes on the plan: after payments made outside it, less than its
    // stored remainder, and writing off more would leave the client in credit. A defaulted plan
    // is still owed, so it counts as running among the client's plans here.
    QSet<QString> planClient;
    planClient.insert(plan.clientId);
    QHash<QString, QList<InstallmentPlan>> active =
        co_await m_services.installments->activePlansByClient(shopId, planClient);
    InstallmentPlan owed = plan;
    owed.status = InstallmentStatus::active;
    QList<InstallmentPlan> &running = active[plan.clientId];
    // activePlansByClient reads stored plans with status active, so this plan may be missing from
    // the list or be there in an older state than the saga's. Removing and appending it puts it in
    // the sum exactly once, in the state found above.
    running.removeIf([&](const InstallmentPlan &p) { return p.id == plan.id; });
    running.append(owed);
    QHash<QString, std::optional<Client>> clients;
    std::optional<Client> client;
    const QString clientKey = shopId + u'_' + plan.clientId;
    // Debt changes made earlier in this saga are visible only through it. An invalid value means
    // the saga has no such record, and the device's copy is used.
    const QVariant staged = saga ? saga->read(ClientRepository::kBox, clientKey) : QVariant();
    if (staged.isValid())
        client = Client::fromMap(staged.toMap(), plan.clientId, m_services.installments->clock());
    else
        client = ClientLocalRecords(m_services.clients->localStorage()).getClient(shopId, plan.clientId);
    clients.insert(plan.clientId, client);
    // With a debt of 60, 100 left on this plan and 50 on another, the share is 100 / 150 * 60 =
    // 40. Writing off 40 leaves 20, which is the other plan's share.
    const double writeOff = computeEffectiveRemainingMap(active, clients, {owed}).value(planId, 0);

    std::optional<SagaScope> own;
    if (!saga)
        saga = &own.emplace(m_services.installments->beginSaga(u"installment_cancel_"_s + newUuid()));
    // The client payment refuses an amount of 0 or a client who owes nothing; without this test
    // such a refusal would stop the cancellation itself.
    if (writeOff > 0) {
        ClientRepository::PaymentRequest request = clientPaymentFor(plan, shopId, writeOff, kCancelNotesPrefix);
        // No money changes hands, so the drawer must not show any.
        request.recordCashMovement = false;
        co_await m_services.clients->recordPayment(request, saga);
    }
    co_await m_services.installments->updatePlanStatus(planId, shopId, InstallmentStatus::cancelled, saga);
    if (own)
        own->commit();
}

QCoro::Task<void> InstallmentService::cancelPlanOfVoidedSale(QString saleId, QString shopId, SagaScope &saga)
{
    requireManager(shopId);
    const QString planId = planIdForSale(shopId, saleId);
    std::optional<InstallmentPlan> plan = m_services.installments->localPlan(shopId, planId, &saga);
    if (!plan) {
        // getPlan throws when the cloud read fails and answers nothing when the cloud has no such
        // plan. Both end here with an empty plan, so the void is not held up.
        try {
            plan = co_await m_services.installments->getPlan(planId, shopId);
        } catch (const std::exception &e) {
            // Offline a plan made on another machine can't be seen; the void goes on with what
            // this machine holds.
            qCWarning(lcInstallmentService) << "plan of voided sale" << saleId << "not looked up in the cloud:"
                                            << e.what();
        }
    }
    if (!plan || plan->status == InstallmentStatus::cancelled || plan->status == InstallmentStatus::completed)
        co_return;
    co_await m_services.installments->updatePlanStatus(planId, shopId, InstallmentStatus::cancelled, &saga);
}

QCoro::Task<void> InstallmentService::markPlanDefaulted(QString planId, QString shopId, SagaScope *saga)
{
    // The plan is not looked up here: updatePlanStatus finds it, fails when there is none, and
    // opens and commits its own saga when given a null one.
    requireManager(shopId);
    co_await m_services.installments->updatePlanStatus(planId, shopId, InstallmentStatus::defaulted, saga);
}

QCoro::Task<QList<InstallmentPlan>> InstallmentService::getClientInstallments(QString clientId, QString shopId)
{
    co_return co_await m_services.installments->getPlans(clientId, shopId, InstallmentStatus::active);
}

QCoro::Task<bool> InstallmentService::clientHasActiveInstallments(QString clientId, QString shopId)
{
    const QList<InstallmentPlan> plans = co_await getClientInstallments(clientId, shopId);
    // False also for a client whose plans are all late or defaulted, since only status active is
    // asked for.
    co_return !plans.isEmpty();
}

QCoro::Task<QHash<QString, double>> InstallmentService::effectiveRemainingBatch(QList<InstallmentPlan> plans,
                                                                               QString shopId)
{
    QSet<QString> clientIds;
    for (const InstallmentPlan &plan : plans) {
        // A plan without a client needs no lookup, but stays in the list and is later answered
        // with its own remaining amount if it is running.
        if (!plan.clientId.isEmpty())
            clientIds.insert(plan.clientId);
    }
    // The answer here is an empty map, with no entry even for plans that have an id, so callers
    // need a default for a missing id.
    if (clientIds.isEmpty())
        co_return QHash<QString, double>();
    const QHash<QString, QList<InstallmentPlan>> active =
        co_await m_services.installments->activePlansByClient(shopId, clientIds);
    // The device's copies: the refresh a client read starts would ask the cloud for each one.
    LocalStorageService &local = m_services.clients->localStorage();
    QHash<QString, std::optional<Client>> clients;
    for (const QString &clientId : clientIds)
        clients.insert(clientId, ClientLocalRecords(local).getClient(shopId, clientId));
    co_return computeEffectiveRemainingMap(active, clients, plans);
}

QHash<QString, double> InstallmentService::computeEffectiveRemainingMap(
    const QHash<QString, QList<InstallmentPlan>> &activePlansByClient,
    const QHash<QString, std::optional<Client>> &clientsById, const QList<InstallmentPlan> &plans)
{
    QHash<QString, double> effective;
    for (const InstallmentPlan &plan : plans) {
        if (!plan.id)
            continue;
        const QString &id = *plan.id;
        if (!isRunning(plan.status)) {
            effective.insert(id, 0);
            continue;
        }
        // No entry and an entry without a client both mean unknown: there is no debt to compare
        // with, so the plan's own figure stands.
        const auto client = clientsById.constFind(plan.clientId);
        if (client == clientsById.cend() || !client->has_value()) {
            effective.insert(id, plan.remainingAmount);
            continue;
        }
        const double debt = (*client)->debtInPrimaryCurrency;
        // Covers clients in credit too. It must come before the last clamp below, whose upper
        // bound is the debt: std::clamp is undefined when the upper bound is below the lower.
        if (debt <= 0) {
            effective.insert(id, 0);
            continue;
        }
        // The sum runs over the client's active plans, not over the plans asked about, so a
        // question about a single plan still gets its proper share.
        const QList<InstallmentPlan> running = activePlansByClient.value(plan.clientId);
        if (running.size() > 1) {
            double sum = 0;
            for (const InstallmentPlan &p : running)
                sum += p.remainingAmount;
            // Keeps the division below from dividing by zero.
            if (sum <= 0) {
                effective.insert(id, 0);
                continue;
            }
            // With a debt of 90 and remainders of 100 and 200, the shares are 30 and 60. With a
            // debt of 600 the first would be 200 and is cut to its own 100. The inner max keeps
            // the upper bound from falling below 0.
            effective.insert(id, std::clamp(plan.remainingAmount / sum * debt, 0.0, std::max(0.0, plan.remainingAmount)));
            continue;
        }
        // A remainder of 100 gives 70 under a debt of 70, and 100 under a debt of 300.
        effective.insert(id, std::clamp(plan.remainingAmount, 0.0, debt));
    }
    return effective;
}

const Provider<InstallmentService> installmentServiceProvider{
    "installmentServiceProvider", [](ProviderContainer &c) {
        auto shop = c.read(shopControllerProvider);
        auto employee = c.read(currentEmployeeProvider);
        auto auth = c.read(firebaseAuthProvider);
        InstallmentService::Services services{c.read(installmentRepositoryProvider), c.read(clientRepositoryProvider),
                                              shop.get(), employee.get(), [auth]() -> std::optional<QString> {
                                                  // Asked at each call, so a sign-in or sign-out after
                                                  // the service was built counts at once.
                                                  const std::optional<CloudUser> user = auth->currentUser();
                                                  if (!user)
                                                      return std::nullopt;
                                                  return user->uid;
                                              }};
        // The service holds the shop and employee sources only through QPointers, which own
        // nothing. The deleter's captures keep both alive as long as the service.
        return std::shared_ptr<InstallmentService>(new InstallmentService(std::move(services)),
                                                   [shop, employee](InstallmentService *p) { delete p; });
    }};

} // namespace norvale
