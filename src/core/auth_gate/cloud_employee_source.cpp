/*
 * Works out the signed-in account's role from two sources, the sign-in client and the shop source.
 * A change in either runs evaluate(), which condenses both into an Inputs value, stops if it
 * equals the last one, and otherwise publishes an answer or starts a lookup of its own. Each
 * accepted change raises m_generation, and a lookup publishes only while its number is still
 * current, so a slow answer can't replace a newer one.
 */
#include "core/auth_gate/cloud_employee_source.h"

#include "core/auth_gate/cloud_shop_source.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_deadline.h"
#include "features/employees/domain/employee.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcEmployeeSource, "norvale.employeesource")

namespace norvale {

CloudEmployeeSource::CloudEmployeeSource(CloudAuth &auth, CloudDatabase &database, CloudShopSource &shop, Clock &clock,
                                         QObject *parent)
    : CurrentEmployeeSource(parent), m_auth(&auth), m_database(database), m_shop(&shop), m_clock(clock)
{
    connect(&shop, &CurrentShopSource::shopStateChanged, this, &CloudEmployeeSource::evaluate);
    auth.subscribeAuthState(this, [this](const std::optional<CloudUser> &) { evaluate(); });
}

CloudEmployeeSource::Inputs CloudEmployeeSource::currentInputs() const
{
    Inputs inputs;
    const std::optional<CloudUser> user = m_auth ? m_auth->currentUser() : std::nullopt;
    if (!user)
        return inputs;
    inputs.uid = user->uid;
    // The shop's state counts only once it belongs to this account; until then it is pending.
    if (!m_shop || m_shop->accountId() != inputs.uid)
        return inputs;
    const ShopState state = m_shop->shopState();
    if (state.status == LoadStatus::loading)
        return inputs;
    // This compares owner ids instead of asking for the standing, so it also recognises the owner
    // of a local copy, which the shop source publishes with the standing unknown.
    if (state.shop && !state.shop->ownerId.isEmpty() && state.shop->ownerId == user->uid) {
        inputs.ownership = Inputs::Ownership::owner;
        return inputs;
    }
    switch (m_shop->standing()) {
    case CloudShopSource::Standing::employee:
        if (m_shop->employee()) {
            inputs.ownership = Inputs::Ownership::employee;
            inputs.role = m_shop->employee()->role;
            return inputs;
        }
        break;
    case CloudShopSource::Standing::outsider:
        inputs.ownership = Inputs::Ownership::outsider;
        return inputs;
    // An owner standing gets this far when the shop's ownerId is empty or names another account;
    // the lookup then decides.
    case CloudShopSource::Standing::owner:
    case CloudShopSource::Standing::unknown:
        break;
    }
    inputs.ownership = Inputs::Ownership::other;
    return inputs;
}

void CloudEmployeeSource::evaluate()
{
    const Inputs inputs = currentInputs();
    // m_inputs starts empty and equals no value, so the first evaluation publishes even when
    // nobody is signed in.
    if (m_inputs == inputs)
        return;
    m_inputs = inputs;
    ++m_generation;
    if (!inputs.uid) {
        publish(EmployeeState::noRecord());
        return;
    }
    switch (inputs.ownership) {
    case Inputs::Ownership::pending:
        publish(EmployeeState::loading());
        return;
    case Inputs::Ownership::owner:
        publish(EmployeeState::withRole(kOwnerRole));
        return;
    case Inputs::Ownership::employee:
        publish(EmployeeState::withRole(inputs.role));
        return;
    case Inputs::Ownership::outsider:
        // The shop source has read the claim and found no active record behind it.
        publish(EmployeeState::noRecord());
        return;
    case Inputs::Ownership::other:
        // Loading replaces the previous role before the lookup starts, so old rights don't last
        // through the wait.
        publish(EmployeeState::loading());
        startDetached(lookUp(QPointer<CloudEmployeeSource>(this), m_generation, *inputs.uid), u"employee lookup"_s);
        return;
    }
}

// A static coroutine with a QPointer and its own copy of the uid, because the source can be
// destroyed or change accounts while the lookup waits.
QCoro::Task<void> CloudEmployeeSource::lookUp(QPointer<CloudEmployeeSource> self, quint64 generation, QString uid)
{
    std::optional<QString> role;
    try {
        if (!self || !self->m_auth)
            co_return;
        role = co_await withDeadline(self->m_clock, kLookupLimit, findRole(*self->m_auth, self->m_database, uid),
                                     u"employee lookup"_s);
    } catch (const std::exception &e) {
        // The lookup reports no error of its own: the account simply has no record.
        qCDebug(lcEmployeeSource) << "employee lookup gave nothing:" << e.what();
        role.reset();
    }
    // Checked after the wait: if account A's lookup ends when B is already signed in, the
    // generations differ and A's role is dropped.
    if (!self || self->m_generation != generation)
        co_return;
    self->publish(role ? EmployeeState::withRole(*role) : EmployeeState::noRecord());
}

QCoro::Task<std::optional<QString>> CloudEmployeeSource::findRole(CloudAuth &auth, CloudDatabase &database, QString uid)
{
    const IdTokenResult token = co_await auth.getIdTokenResult(false);
    const QVariant claim = token.claims.value(kShopIdClaim);
    // The claim must be a string already; a number is not converted and counts as no claim.
    if (claim.typeId() != QMetaType::QString || claim.toString().isEmpty())
        co_return std::nullopt;
    const QString shopId = claim.toString();
    // With the claim "s1" and the uid "u7" this reads shops/s1/employees/u7.
    const CloudPath path = CloudPath::fromSegments({u"shops"_s, shopId, u"employees"_s, uid});
    const DocumentSnapshot document = co_await database.get(path);
    if (!document.exists())
        co_return std::nullopt;
    const Employee employee = Employee::fromMap(*document.data(), uid);
    if (!employee.isActive)
        co_return std::nullopt;
    co_return employee.role;
}

void CloudEmployeeSource::publish(EmployeeState state)
{
    // The state is stored before the signal, so a slot that calls employeeState() gets the new
    // one.
    m_state = std::move(state);
    Q_EMIT employeeStateChanged();
}

} // namespace norvale
