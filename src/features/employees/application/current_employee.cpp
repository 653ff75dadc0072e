/*
 * Turns changes of the signed-in account into a published employee state. follow() publishes a
 * loading state and starts a detached lookUp(), whose answer goes through publishRecord() and, if
 * a record was found, on to a listener set up by followRecord(). m_generation grows with each
 * account change, and both asynchronous paths compare it with the number they started with before
 * they touch the state.
 */
#include "features/employees/application/current_employee.h"

#include "core/base/async.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/listener_registration.h"
#include "features/employees/data/employee_repository.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCurrentEmployee, "norvale.employees.current")

namespace norvale {

CurrentEmployee::CurrentEmployee(std::shared_ptr<EmployeeRepository> repository, CloudAuth &auth, QObject *parent)
    : CurrentEmployeeSource(parent), m_repository(std::move(repository))
{
    auth.subscribeAuthState(this, [this](const std::optional<CloudUser> &user) { follow(user); });
}

CurrentEmployee::~CurrentEmployee() = default;

void CurrentEmployee::follow(const std::optional<CloudUser> &user)
{
    std::optional<QString> uid = user ? std::optional<QString>(user->uid) : std::nullopt;
    // m_uid starts out empty, so without m_seen a first report of nobody signed in would look like
    // a repeat and publish nothing. A repeated uid leaves the running lookup and listener alone.
    if (m_seen && uid == m_uid)
        return;
    m_seen = true;
    m_uid = std::move(uid);
    // An answer for the previous account never reaches the next one.
    ++m_generation;
    m_recordListener.reset();
    if (!m_uid) {
        publish(EmployeeState::noRecord(), std::nullopt);
        return;
    }
    publish(EmployeeState::loading(), std::nullopt);
    startDetached(lookUp(QPointer<CurrentEmployee>(this), m_generation, *m_uid), u"current employee lookup"_s);
}

QCoro::Task<void> CurrentEmployee::lookUp(QPointer<CurrentEmployee> self, quint64 generation, QString uid)
{
    const std::shared_ptr<EmployeeRepository> repository = self->m_repository;
    const std::optional<Employee> found = co_await repository->getEmployeeById(uid);
    // self is tested first because the generation is read through it. If account A started lookup
    // 1 and account B has since made the generation 2, A's late answer is dropped here.
    if (!self || self->m_generation != generation)
        co_return;
    // Published before the listener starts, so m_employee already holds the record its callback
    // compares with.
    self->publishRecord(found);
    if (found)
        self->followRecord(*found);
}

void CurrentEmployee::publishRecord(const std::optional<Employee> &record)
{
    if (!record)
        publish(EmployeeState::noRecord(), std::nullopt);
    else if (!record->isActive)
        publish(EmployeeState::failed(record->shopId), record);
    else
        publish(EmployeeState::withRole(record->role, record->shopId), record);
}

void CurrentEmployee::followRecord(const Employee &employee)
{
    const quint64 generation = m_generation;
    try {
        m_recordListener = m_repository->watchEmployee(employee.shopId, employee.id,
                                                       [this, generation](const std::optional<Employee> &record) {
                                                           if (generation != m_generation)
                                                               return;
                                                           // The same record again changes nothing the gates read.
                                                           if (record && m_employee && record->isActive == m_employee->isActive
                                                               && record->role == m_employee->role)
                                                               return;
                                                           publishRecord(record);
                                                       });
    } catch (const std::exception &e) {
        // Without a listener the state from the lookup stands until the account changes.
        qCWarning(lcCurrentEmployee) << "the employee record can't be followed:" << e.what();
    }
}

void CurrentEmployee::publish(EmployeeState state, std::optional<Employee> employee)
{
    // Both members are set before either signal, so a slot on one of them reads a matching pair.
    m_state = std::move(state);
    m_employee = std::move(employee);
    Q_EMIT employeeStateChanged();
    Q_EMIT employeeChanged();
}

} // namespace norvale
