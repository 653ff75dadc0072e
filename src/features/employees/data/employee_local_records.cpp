/*
 * Binds employee records to the general record store. The codec turns an employee into a stored
 * map and back, and each rule joins the "employees" box to a way of treating failure. The methods
 * only pick a rule and hand it to the store with the shop id and the employee id.
 */
#include "features/employees/data/employee_local_records.h"

#include "core/services/local_storage_service.h"

namespace norvale {

using namespace records;

namespace {

QVariantMap storedEmployee(const Employee &employee)
{
    return employee.toFirestore();
}

Employee readEmployee(QVariantMap stored, const std::optional<QString> &id)
{
    // The id is the key's id part; the entry's own "id" is not read.
    return Employee::fromMap(stored, id.value_or(QString()));
}

QString employeeId(const Employee &employee)
{
    return employee.id;
}

constexpr QStringView kEmployees = u"employees";

} // namespace

// Constant initialisation makes the codec ready before any dynamic initialiser runs, so rules
// built at start-up can rely on it whatever the order.
constinit const RecordCodec<Employee> EmployeeForm::codec{storedEmployee, readEmployee, employeeId};

namespace {

// The quiet rules suit copies that can be fetched again. The raising ones serve the repository's
// local-first changes, where a lost local write must also stop the queue record.
const auto kSaveEmployee = saveRule<EmployeeForm>(kEmployees, Failure::quiet);
const auto kStoreEmployee = saveRule<EmployeeForm>(kEmployees, Failure::raise);
const auto kDeleteEmployee = deleteRule(kEmployees, Failure::quiet);
const auto kRemoveEmployee = deleteRule(kEmployees, Failure::raise);
const auto kGetEmployee = getRule<EmployeeForm>(kEmployees, Failure::none);
const auto kListEmployees = listRule<EmployeeForm>(kEmployees, Failure::empty);

} // namespace

void EmployeeLocalRecords::saveEmployee(const QString &shopId, const Employee &employee) { m_store.saveWith(kSaveEmployee, shopId, EmployeeForm::codec.idOf(employee), employee); }
std::optional<Employee> EmployeeLocalRecords::getEmployee(const QString &shopId, const QString &employeeId) { return m_store.getWith(kGetEmployee, shopId, employeeId); }
QList<Employee> EmployeeLocalRecords::getAllEmployees(const QString &shopId) { return m_store.listWith(kListEmployees, shopId); }
void EmployeeLocalRecords::deleteEmployee(const QString &shopId, const QString &employeeId) { m_store.deleteWith(kDeleteEmployee, shopId, employeeId); }
void EmployeeLocalRecords::storeEmployee(const QString &shopId, const Employee &employee) { m_store.saveWith(kStoreEmployee, shopId, EmployeeForm::codec.idOf(employee), employee); }
void EmployeeLocalRecords::removeEmployee(const QString &shopId, const QString &employeeId) { m_store.deleteWith(kRemoveEmployee, shopId, employeeId); }

} // namespace norvale
