#include "features/employees/application/employee_providers.h"

#include "core/config/cloud_providers.h"
#include "features/employees/data/employee_repository.h"

namespace norvale {

const ProviderFamily<ListDeltaStream<Employee>, QString> employeesProvider{
    "employeesProvider",
    [](ProviderContainer &c, const QString &shopId) { return c.read(employeeRepositoryProvider)->getEmployees(shopId); }};

const Provider<CurrentEmployee> currentEmployeeProvider{"currentEmployeeProvider", [](ProviderContainer &c) {
    return std::make_shared<CurrentEmployee>(c.read(employeeRepositoryProvider), *c.read(firebaseAuthProvider));
}};

} // namespace norvale
