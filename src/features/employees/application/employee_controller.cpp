/*
 * Wraps employee updates and deletions in a state that listeners can watch. Both go through run(),
 * which marks the state busy, performs the repository write, and then publishes the outcome and
 * returns it as a bool.
 */
#include "features/employees/application/employee_controller.h"

#include "core/base/async.h"
#include "features/employees/data/employee_repository.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcEmployeeController, "norvale.employees.controller")

namespace norvale {

EmployeeController::EmployeeController(std::shared_ptr<EmployeeRepository> repository, QObject *parent)
    : QObject(parent), m_repository(std::move(repository))
{
}

// Calls write before returning, so the callers' lambdas can safely capture their arguments by
// reference. stateChanged is emitted twice per call, once at the start and once with the outcome.
template<typename Write>
bool EmployeeController::run(const char *what, Write &&write)
{
    setState(m_state.copyWith(true));
    try {
        write();
    } catch (...) {
        // The exception stops here: callers see false and kFailure in the state, while its details
        // go to the log under the name in what.
        qCWarning(lcEmployeeController) << what << "failed:" << describeException(std::current_exception());
        setState(m_state.copyWith(false, kFailure));
        return false;
    }
    setState(m_state.copyWith(false));
    return true;
}

bool EmployeeController::updateEmployee(const QString &shopId, const Employee &employee)
{
    return run("updating an employee", [&] { m_repository->updateEmployee(shopId, employee); });
}

bool EmployeeController::deleteEmployee(const QString &shopId, const QString &employeeId)
{
    return run("deleting an employee", [&] { m_repository->deleteEmployee(shopId, employeeId); });
}

void EmployeeController::setState(EmployeeState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

const Provider<EmployeeController> employeeControllerProvider{"employeeControllerProvider", [](ProviderContainer &c) {
    return std::make_shared<EmployeeController>(c.read(employeeRepositoryProvider));
}};

} // namespace norvale
