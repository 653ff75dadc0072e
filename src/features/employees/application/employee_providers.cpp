/*
 * Each builder takes the repository from the container it is handed, then wraps it in a stream, a
 * record of one account or the record of the signed-in account.
 */
#include "features/employees/application/employee_providers.h"

#include "core/config/cloud_providers.h"
#include "features/employees/data/employee_repository.h"
#include "features/pos/application/current_shop_id.h"

namespace norvale {

const ProviderFamily<ListDeltaStream<Employee>, QString> employeesProvider{
    "employeesProvider",
    [](ProviderContainer &c, const QString &shopId) { return c.read(employeeRepositoryProvider)->getEmployees(shopId); }};

const ProviderFamily<EmployeeByUserId, QString> employeeByUserIdProvider{
    "employeeByUserIdProvider", [](ProviderContainer &c, const QString &userId) {
        auto shopId = c.read(currentShopIdProvider);
        // The deleter holds a share of shopId, so the object passed as *shopId stays alive at
        // least until the EmployeeByUserId has been deleted.
        return std::shared_ptr<EmployeeByUserId>(new EmployeeByUserId(c.read(employeeRepositoryProvider), *shopId, userId),
                                                 [shopId](EmployeeByUserId *employee) { delete employee; });
    }};

const Provider<CurrentEmployee> currentEmployeeProvider{"currentEmployeeProvider", [](ProviderContainer &c) {
    return std::make_shared<CurrentEmployee>(c.read(employeeRepositoryProvider), *c.read(firebaseAuthProvider));
}};

} // namespace norvale
