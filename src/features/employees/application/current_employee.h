#pragma once

#include "features/employees/domain/employee.h"
#include "shared/features/access_sources.h"

#include <QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>

namespace norvale {

class CloudAuth;
class EmployeeRepository;
class ListenerRegistration;
struct CloudUser;

// The signed-in account's employee record, looked up anew at every change of the signed-in
// account (EmployeeRepository::getEmployeeById): none while signed out. As the gates read it,
// the lookup in progress is loading (least rights), an active record gives its role, a record
// that is not active grants nothing, and no record leaves the decision to the shared role
// resolution (the owner only for the shop's owner account). A record found is followed in the
// cloud from then on: a promotion reaches the role, a dismissal takes it away at once.
class CurrentEmployee final : public CurrentEmployeeSource {
    Q_OBJECT
public:
    CurrentEmployee(std::shared_ptr<EmployeeRepository> repository, CloudAuth &auth, QObject *parent = nullptr);
    ~CurrentEmployee() override;

    EmployeeState employeeState() const override { return m_state; }
    // The record itself once the lookup answered; none while loading, signed out or without one.
    const std::optional<Employee> &employee() const { return m_employee; }
    bool isLoading() const { return m_state.status == LoadStatus::loading; }

Q_SIGNALS:
    void employeeChanged();

private:
    void follow(const std::optional<CloudUser> &user);
    static QCoro::Task<void> lookUp(QPointer<CurrentEmployee> self, quint64 generation, QString uid);
    void publish(EmployeeState state, std::optional<Employee> employee);
    void publishRecord(const std::optional<Employee> &record);
    void followRecord(const Employee &employee);

    std::shared_ptr<EmployeeRepository> m_repository;
    std::unique_ptr<ListenerRegistration> m_recordListener;
    std::optional<QString> m_uid;
    bool m_seen = false;
    quint64 m_generation = 0;
    EmployeeState m_state = EmployeeState::noRecord();
    std::optional<Employee> m_employee;
};

} // namespace norvale
