#pragma once

#include "core/services/local_records.h"
#include "features/employees/domain/employee.h"

#include <QList>
#include <QString>

#include <optional>

namespace norvale {

class LocalStorageService;

struct EmployeeForm {
    using Record = Employee;  // stored as Employee.toFirestore, read with the key's id
    static const RecordCodec<Record> codec;
};

// The employees of the local store (box "employees", keys <shop id>_<employee id>). All of them
// throw LocalStoreError (NotInitialized) before the store is open.
class EmployeeLocalRecords {
public:
    explicit EmployeeLocalRecords(LocalStorageService &store) : m_store(store) {}

    // A failed write is logged and dropped.
    void saveEmployee(const QString &shopId, const Employee &employee);
    // None for an unreadable entry (logged).
    std::optional<Employee> getEmployee(const QString &shopId, const QString &employeeId);
    // In key order; empty when the box can't be read.
    QList<Employee> getAllEmployees(const QString &shopId);
    // A failed deletion is logged and dropped.
    void deleteEmployee(const QString &shopId, const QString &employeeId);
    // The same two writes raising their failure, for callers that must report it.
    void storeEmployee(const QString &shopId, const Employee &employee);
    void removeEmployee(const QString &shopId, const QString &employeeId);

private:
    LocalStorageService &m_store;
};

} // namespace norvale
