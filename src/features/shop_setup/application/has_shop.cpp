/*
 * Decides whether the signed-in account has a shop, asynchronously, and starts over on an account
 * change or a reload. Notices from the sign-in client reach reload, which starts run; run awaits
 * evaluate and publishes the outcome through changed. evaluate tries the cheap answers first
 * (offline flag, administrator test, stored flag) and leaves the repository reads to decide. A
 * generation number lets an outdated run drop its result, and a shared ReadReport tells an absent
 * shop from one that could not be read.
 */
#include "features/shop_setup/application/has_shop.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_deadline.h"
#include "core/config/cloud_providers.h"
#include "core/config/preferences_store.h"
#include "core/data/read_report.h"
#include "core/network/connectivity_monitor.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "features/authentication/data/auth_repository.h"
#include "features/authentication/data/auth_repository_provider.h"
#include "features/employees/data/employee_repository.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/shop_setup/data/shop_repository.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcHasShop, "norvale.shop.hasshop")

namespace norvale {

namespace {

// A blank name counts as no shop: three spaces trim to empty and give false, so decide goes on to
// its next source.
bool named(const std::optional<Shop> &shop)
{
    return shop && !shop->name.trimmed().isEmpty();
}

// The own-shop read past its bound runs on; it must still find its repository and report.
QCoro::Task<std::optional<Shop>> ownShopWithin(Clock &clock, std::shared_ptr<ShopRepository> shops, QString uid,
                                               std::shared_ptr<ReadReport> report)
{
    // No captures: parameters are copied into the coroutine's frame, while captures would stay in
    // this local lambda and be gone once ownShopWithin returns ahead of the read.
    const auto read = [](std::shared_ptr<ShopRepository> repository, QString id,
                         std::shared_ptr<ReadReport> kept) -> QCoro::Task<std::optional<Shop>> {
        co_return co_await repository->getShop(id, kept.get());
    };
    try {
        co_return co_await withDeadline<std::optional<Shop>>(clock, HasShop::kOwnShopLimit, read(shops, uid, report),
                                                             u"own shop"_s);
    } catch (const std::exception &e) {
        qCInfo(lcHasShop) << "the own shop gave no answer:" << e.what();
        report->undecided = true;
    }
    co_return std::nullopt;
}

} // namespace

HasShop::HasShop(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_clock(m_services.clock ? *m_services.clock : Clock::system())
{
    Q_ASSERT(m_services.shops && m_services.employees && m_services.auth);
    // If the client calls back while subscribing, m_accountSeen is already set; if not, the
    // current user is handed over below. A first decision starts either way.
    m_services.auth->subscribeAuthState(this, [this](const std::optional<CloudUser> &user) { onAccount(user); });
    if (!m_accountSeen)
        onAccount(m_services.auth->currentUser());
}

std::optional<bool> HasShop::value() const
{
    switch (m_status) {
    case Status::hasShop:
        return true;
    case Status::noShop:
        return false;
    case Status::loading:
    case Status::failed:
        break;
    }
    return std::nullopt;
}

void HasShop::onAccount(const std::optional<CloudUser> &user)
{
    std::optional<QString> uid = user ? std::optional<QString>(user->uid) : std::nullopt;
    // A repeated notice for the same account starts nothing. m_accountSeen tells "no notice yet"
    // from "signed out", which both have an empty m_accountId; without it a first notice with no
    // user would leave the status at loading.
    if (m_accountSeen && uid == m_accountId)
        return;
    m_accountSeen = true;
    m_accountId = std::move(uid);
    reload();
}

void HasShop::reload()
{
    // Outdates a decision still on its way: one started as generation 3 finds 4 here when it ends
    // and writes nothing, so a slow answer for the previous account can't replace the new one's.
    ++m_generation;
    m_status = Status::loading;
    m_error.clear();
    Q_EMIT changed();
    startDetached(run(QPointer<HasShop>(this), m_generation), u"has-shop decision"_s);
}

QCoro::Task<void> HasShop::run(QPointer<HasShop> self, quint64 generation)
{
    // Stays failed when evaluate throws, since the assignment below is then skipped.
    Status status = Status::failed;
    QString error;
    try {
        status = (co_await self->evaluate()) ? Status::hasShop : Status::noShop;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self || self->m_generation != generation)
        co_return;
    self->m_status = status;
    self->m_error = error;
    Q_EMIT self->changed();
}

QCoro::Task<bool> HasShop::evaluate()
{
    const std::optional<CloudUser> user = m_services.auth->currentUser();
    if (!user)
        co_return false;
    const QString uid = user->uid;
    QPointer<HasShop> self(this);

    // Offline, the flag answers alone.
    if (co_await isOffline()) {
        if (!self)
            co_return false;
        // Only a stored true counts. Offline without it, the decision goes on through the steps
        // below.
        if (flag(uid).value_or(false))
            co_return true;
    }
    if (!self)
        co_return false;

    // Tested before the second look at the flag, so an account found here to be an administrator
    // gets false even with its flag set.
    if (m_services.isSuperAdmin) {
        bool admin = false;
        try {
            admin = co_await m_services.isSuperAdmin();
        } catch (const std::exception &e) {
            qCInfo(lcHasShop) << "the administrator test failed; taken as no administrator:" << e.what();
        }
        if (!self)
            co_return false;
        if (admin)
            co_return false;
    }
    if (flag(uid).value_or(false))
        co_return true;

    try {
        co_return co_await decide(uid);
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        qCInfo(lcHasShop) << "the has-shop decision failed:" << text;
        // A refusal is an answer: this account reaches no shop.
        if (text.contains(u"permission"_s) || text.contains(u"auth"_s))
            co_return false;
        // The flag was not true before decide began, but createShop may have set it through
        // keepFlag while the reads ran. Otherwise the exception goes on to run, which reports
        // failed.
        if (self && m_services.auth->currentUser() && flag(uid).value_or(false))
            co_return true;
        throw;
    }
}

QCoro::Task<bool> HasShop::decide(QString uid)
{
    QPointer<HasShop> self(this);
    // Local copies keep the repositories alive across the awaits, even if this object is destroyed
    // meanwhile.
    const std::shared_ptr<ShopRepository> shops = m_services.shops;
    const std::shared_ptr<EmployeeRepository> employees = m_services.employees;
    auto report = std::make_shared<ReadReport>();

    std::optional<Shop> own = co_await ownShopWithin(m_clock, shops, uid, report);
    // When the bounded read gave none, an existence check and a second read without that limit
    // follow. A named shop found here answers true even if the report is already undecided.
    if (!own && co_await shops->checkShopExists(uid, report.get()))
        own = co_await shops->getShop(uid, report.get());
    if (!self)
        co_return false;
    if (named(own)) {
        keepFlag(m_services.preferences, uid);
        co_return true;
    }

    const std::optional<Shop> owned = co_await shops->getShopByOwnerId(uid, report.get());
    if (!self)
        co_return false;
    if (named(owned)) {
        keepFlag(m_services.preferences, uid);
        co_return true;
    }

    const std::optional<Employee> employee = co_await employees->getEmployeeById(uid, report.get());
    // An inactive record is passed over like a missing one.
    if (employee && employee->isActive) {
        const std::optional<Shop> employing = co_await shops->getShop(employee->shopId, report.get());
        if (!self)
            co_return false;
        if (named(employing)) {
            keepFlag(m_services.preferences, uid);
            co_return true;
        }
    }
    // "No shop" only when every read on the way answered.
    if (report->undecided)
        throw AppError(kUndecided);
    co_return false;
}

// No monitor counts as online. A check that outlasts its 200 ms counts as offline, while another
// failure counts as online.
QCoro::Task<bool> HasShop::isOffline()
{
    if (!m_services.connectivity)
        co_return false;
    try {
        const ConnectionKinds kinds = co_await withDeadline<ConnectionKinds>(
            m_clock, kConnectivityLimit, m_services.connectivity->check(), u"connectivity"_s);
        co_return !ConnectivityMonitor::isOnline(kinds);
    } catch (const CloudError &e) {
        // The bound passed: no connection.
        if (e.code() == cloud_codes::deadlineExceeded)
            co_return true;
        qCInfo(lcHasShop) << "the connectivity check failed:" << e.what();
    } catch (const std::exception &e) {
        qCInfo(lcHasShop) << "the connectivity check failed:" << e.what();
    }
    co_return false;
}

std::optional<bool> HasShop::flag(const QString &uid) const
{
    if (!m_services.preferences)
        return std::nullopt;
    try {
        return m_services.preferences->getBool(kFlagPrefix + uid);
    } catch (const std::exception &e) {
        qCWarning(lcHasShop) << "the has-shop flag could not be read:" << e.what();
    }
    return std::nullopt;
}

// Writes only true: a decision of "no shop" leaves an existing flag as it is.
void HasShop::keepFlag(PreferencesStore *preferences, const QString &uid)
{
    if (!preferences)
        return;
    try {
        preferences->setBool(kFlagPrefix + uid, true);
    } catch (const std::exception &e) {
        qCInfo(lcHasShop) << "the has-shop flag was not kept:" << e.what();
    }
}

namespace {

QCoro::Task<bool> askIsSuperAdmin(ProviderContainer *container)
{
    const std::shared_ptr<AuthRepository> repository = container->read(authRepositoryProvider);
    co_return co_await repository->isSuperAdmin();
}

} // namespace

const Provider<HasShop> hasShopProvider{"hasShopProvider", [](ProviderContainer &c) {
    auto connectivity = c.read(connectivityMonitorProvider);
    auto preferences = optionalPreferences(c);
    HasShop::Services services{c.read(shopRepositoryProvider),
                               c.read(employeeRepositoryProvider),
                               c.read(firebaseAuthProvider).get(),
                               connectivity.get(),
                               [container = &c] { return askIsSuperAdmin(container); },
                               preferences.get(),
                               c.read(clockProvider).get()};
    // Services holds plain pointers to the monitor and the store; the deleter captures their
    // shared pointers, so both outlive HasShop.
    return std::shared_ptr<HasShop>(new HasShop(std::move(services)),
                                    [connectivity, preferences](HasShop *hasShop) { delete hasShop; });
}};

} // namespace norvale
