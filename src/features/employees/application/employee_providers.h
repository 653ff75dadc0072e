#pragma once

#include "core/data/list_delta_stream.h"
#include "core/providers/provider_container.h"
#include "features/employees/application/current_employee.h"
#include "features/employees/domain/employee.h"

#include <QString>

namespace norvale {

// The employees of one shop (EmployeeRepository::getEmployees), one stream per shop id, kept
// while the container lives.
extern const ProviderFamily<ListDeltaStream<Employee>, QString> employeesProvider;

// The signed-in account's employee record, following every sign-in change.
extern const Provider<CurrentEmployee> currentEmployeeProvider;

} // namespace norvale
