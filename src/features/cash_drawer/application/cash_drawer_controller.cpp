/*
 * Opens and closes a shop's cash drawer session for the signed-in user. Both actions drop the call
 * when another is running, hold the busy flag through BusyScope, need a shop and a user, and pass
 * requireManager before the repository changes the session. Opening first lets settleGhost deal
 * with a device session the cloud does not know, then refuses if _getCurrentSession still finds an
 * open one. Failed lookups are logged and swallowed, while a refused action throws an AppError.
 */
#include "features/cash_drawer/application/cash_drawer_controller.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_auth.h"
#include "core/config/cloud_providers.h"
#include "core/services/local_storage_service.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/employees/application/employee_providers.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/access_rules.h"
#include "shared/features/current_shop_source_provider.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCashController, "norvale.cash_drawer.controller")

namespace norvale {

namespace {

// Marks the controller busy for one action, on every way out of it.
class BusyScope {
public:
    explicit BusyScope(std::function<void(bool)> set) : m_set(std::move(set)) { m_set(true); }
    ~BusyScope() { m_set(false); }
    // The destructor of a copy would clear the flag while the action is still running.
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    std::function<void(bool)> m_set;
};

} // namespace

CashDrawerController::CashDrawerController(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
}

// An empty role equals neither value, so an unknown employee is refused.
bool CashDrawerController::mayManageDrawer(std::optional<EmployeeRole> role)
{
    return role == EmployeeRole::owner || role == EmployeeRole::manager;
}

std::optional<QString> CashDrawerController::shopId() const
{
    return currentShopId(m_services.shop.data());
}

void CashDrawerController::requireManager() const
{
    // A missing source counts as unknown: the least rights.
    const EmployeeState employee = m_services.employee ? m_services.employee->employeeState() : EmployeeState::failed();
    const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::loading();
    // Without a user source there is no account, just as a missing shop source above reads as
    // still loading. The role is resolved from whatever is known.
    const std::optional<QString> account = m_services.userId ? m_services.userId() : std::nullopt;
    if (!mayManageDrawer(resolveEmployeeRole(employee, account, shop)))
        throw AppError(kNotAllowed);
}

// Signals real changes only, and stores the value first so that listeners read the new state.
void CashDrawerController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

// A failed query gives the same empty result as no open session; only the log tells them apart. A
// session that came back but is not open is dropped as well.
QCoro::Task<std::optional<CashDrawerSession>> CashDrawerController::_getCurrentSession()
{
    const std::optional<QString> shop = shopId();
    if (!shop)
        co_return std::nullopt;
    try {
        const std::optional<CashDrawerSession> session = co_await m_services.repository->getCurrentOpenSession(*shop);
        if (session && session->isOpen())
            co_return session;
    } catch (const std::exception &e) {
        qCInfo(lcCashController) << "open session of" << *shop << "not known:" << e.what();
    }
    co_return std::nullopt;
}

// Settles a session that only the device knows. It acts when the cloud answered, there is no
// conflict, and a local id stands without a remote one. The strings are taken by value so that
// they outlive the suspensions. An exception is logged here and does not stop the opening that
// follows.
QCoro::Task<void> CashDrawerController::settleGhost(QString shopId, QString userId)
{
    try {
        const SessionConflictResult conflict = co_await m_services.repository->checkOpenSessionConflict(shopId);
        // Only a cloud that answered can deny a session: offline or after a failed query the
        // device's session is as real as ever.
        if (conflict.hasConflict || !conflict.cloudAnswered || !conflict.localId || conflict.remoteId)
            co_return;
        const CashDrawerRepository::UnconfirmedOutcome outcome =
            co_await m_services.repository->settleUnconfirmedSession(shopId, *conflict.localId, userId);
        qCInfo(lcCashController) << "session" << *conflict.localId << "unconfirmed by the cloud:"
                                 << static_cast<int>(outcome);
    } catch (const std::exception &e) {
        qCInfo(lcCashController) << "check of the device's open session skipped:" << e.what();
    }
}

QCoro::Task<void> CashDrawerController::openSession(double openingCashIqd)
{
    // The check comes before the scope: a second call that made its own BusyScope would clear the
    // flag of the first when it returned. The extra call ends quietly, without an error.
    if (m_busy)
        co_return;
    const BusyScope busy([this](bool b) { setBusy(b); });
    const std::optional<QString> shop = shopId();
    const std::optional<QString> user = m_services.userId ? m_services.userId() : std::nullopt;
    if (!shop || !user)
        throw AppError(kNoUserOrShop);
    requireManager();
    // Settling goes before the lookup, so that the lookup sees its outcome and not the state
    // before it.
    co_await settleGhost(*shop, *user);
    const std::optional<CashDrawerSession> current = co_await _getCurrentSession();
    if (current)
        throw AppError(kAlreadyOpen);
    co_await m_services.repository->openSession(*shop, *user, openingCashIqd);
}

QCoro::Task<std::optional<CashDrawerSession>> CashDrawerController::closeSession(double countedIqd,
                                                                                 std::optional<double> countedUsd)
{
    // An empty result means that another action was running and nothing was closed; the other
    // refusals throw.
    if (m_busy)
        co_return std::nullopt;
    const BusyScope busy([this](bool b) { setBusy(b); });
    const std::optional<QString> shop = shopId();
    const std::optional<QString> user = m_services.userId ? m_services.userId() : std::nullopt;
    const std::optional<CashDrawerSession> current = co_await _getCurrentSession();
    // A session without an id cannot be named to the repository, so it counts as nothing to close.
    // This comes before the role check: with no open session the error is kNothingToClose whatever
    // the role.
    if (!shop || !user || !current || !current->id)
        throw AppError(kNothingToClose);
    requireManager();
    try {
        // A session the cloud gave is then surely on the device for the close to read.
        CashDrawerLocalRecords(m_services.repository->localStorage()).saveCashDrawerSession(*current);
    } catch (const std::exception &e) {
        // Failing to save is not fatal; the close is still tried.
        qCWarning(lcCashController) << "open session not saved before closing:" << e.what();
    }
    co_return m_services.repository->closeSession(*current->id, *shop, *user, countedIqd, countedUsd);
}

const Provider<CashDrawerController> cashDrawerControllerProvider{
    "cashDrawerControllerProvider", [](ProviderContainer &c) {
        auto shop = c.read(shopControllerProvider);
        auto employee = c.read(currentEmployeeProvider);
        // The sign-in client the authentication repository reads its signed-in user from.
        auto auth = c.read(firebaseAuthProvider);
        // The user is asked for at each call, not fixed here, so the controller follows sign-ins
        // and sign-outs. The lambda shares ownership of the sign-in client.
        CashDrawerController::Services services{c.read(cashDrawerRepositoryProvider), shop.get(), employee.get(),
                                                [auth]() -> std::optional<QString> {
                                                    const std::optional<CloudUser> user = auth->currentUser();
                                                    return user ? std::optional<QString>(user->uid) : std::nullopt;
                                                }};
        // The services get plain pointers to the shop and employee objects, so the deleter holds
        // their shared pointers and keeps both alive until the controller is gone.
        return std::shared_ptr<CashDrawerController>(new CashDrawerController(std::move(services)),
                                                     [shop, employee](CashDrawerController *p) { delete p; });
    }};

} // namespace norvale
