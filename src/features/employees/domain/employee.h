#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "shared/features/employee_role.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

// A person who works in a shop: cloud document shops/{shopId}/employees/{id}, local box
// "employees" under "<shopId>_<id>". The owner has a record of their own with the role "Owner".
struct Employee {
    QString id;
    QString shopId;
    QString name;
    // The role as stored: "Owner", "Manager", "Cashier". The gates read it through
    // employeeRoleFromString, which gives the least rights to anything it doesn't know.
    QString role;
    std::optional<QString> email;
    bool isActive = true;
    Timestamp createdAt;

    // `id` is the record's id (the map's own "id" is not read). Requires the texts "shopId",
    // "name" and "role"; "email" optional text; "isActive" a boolean, absent meaning true;
    // "createdAt" milliseconds since the epoch or a timestamp, absent meaning `clock`'s now.
    // Throws FormatError for anything else.
    static Employee fromMap(const QVariantMap &map, const QString &id, const Clock &clock = Clock::system());
    // The same rules on a cloud document, except that "createdAt" must be a timestamp; the id is
    // the document's "id" when that is text, else the document id. Throws AppError "Missing data
    // for Employee.fromFirestore, doc ID: <id>" for a document without data.
    static Employee fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());

    // The keys id, shopId, name, role, email (null when absent), isActive, createdAt (a
    // timestamp): the cloud document and the local entry.
    QVariantMap toFirestore() const;
    // The same with "createdAt" as whole milliseconds since the epoch: the form a queued shop
    // creation carries.
    QVariantMap toJson() const;

    // The same person with another e-mail, name and role.
    Employee copyWith(std::optional<QString> newEmail, QString newName, QString newRole) const;
    EmployeeRole roleEnum() const { return employeeRoleFromString(role); }

    friend bool operator==(const Employee &, const Employee &) = default;
};

} // namespace norvale
