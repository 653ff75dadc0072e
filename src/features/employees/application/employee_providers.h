#pragma once

#include "core/data/list_delta_stream.h"
#include "core/providers/provider_container.h"
#include "features/employees/application/current_employee.h"
#include "features/employees/application/employee_by_user_id.h"
#include "features/employees/domain/employee.h"

#include <QString>

namespace norvale {

// The employees of one shop (EmployeeRepository::getEmployees), one stream per shop id, kept
// while the container lives.
extern const ProviderFamily<ListDeltaStream<Employee>, QString> employeesProvider;

// One account's employee record in the current shop, one per user id, kept while the container
// lives; it follows the current shop's id.
extern const ProviderFamily<EmployeeByUserId, QString> employeeByUserIdProvider;

// The signed-in account's employee record, following every sign-in change.
extern const Provider<CurrentEmployee> currentEmployeeProvider;

} // namespace norvale
