#include "features/employees/application/current_employee.h"

#include "core/base/async.h"
#include "core/cloud/cloud_auth.h"
#include "features/employees/data/employee_repository.h"

using namespace Qt::StringLiterals;

namespace norvale {

CurrentEmployee::CurrentEmployee(std::shared_ptr<EmployeeRepository> repository, CloudAuth &auth, QObject *parent)
    : CurrentEmployeeSource(parent), m_repository(std::move(repository))
{
    auth.subscribeAuthState(this, [this](const std::optional<CloudUser> &user) { follow(user); });
}

void CurrentEmployee::follow(const std::optional<CloudUser> &user)
{
    std::optional<QString> uid = user ? std::optional<QString>(user->uid) : std::nullopt;
    if (m_seen && uid == m_uid)
        return;
    m_seen = true;
    m_uid = std::move(uid);
    // An answer for the previous account never reaches the next one.
    ++m_generation;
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
    if (!self || self->m_generation != generation)
        co_return;
    if (!found)
        self->publish(EmployeeState::noRecord(), std::nullopt);
    else if (!found->isActive)
        self->publish(EmployeeState::failed(), found);
    else
        self->publish(EmployeeState::withRole(found->role), found);
}

void CurrentEmployee::publish(EmployeeState state, std::optional<Employee> employee)
{
    m_state = std::move(state);
    m_employee = std::move(employee);
    Q_EMIT employeeStateChanged();
    Q_EMIT employeeChanged();
}

} // namespace norvale
