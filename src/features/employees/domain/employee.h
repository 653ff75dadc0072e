#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// A person who works in a shop: cloud document shops/{shopId}/employees/{id}, local box
// "employees". The owner has a record of their own with the role "Owner".
struct Employee {
    QString id;
    QString shopId;
    QString name;
    // The role as stored: "Owner", "Manager", "Cashier". The gates read it through
    // EmployeeRole's parser, which gives the least rights to anything it doesn't know.
    QString role;
    std::optional<QString> email;
    bool isActive = true;
    Timestamp createdAt;

    // `id` is the record's id (the map's own "id" is not read). Requires the texts "shopId",
    // "name" and "role" (FormatError otherwise); "email" optional text; "isActive" a boolean,
    // absent meaning true; "createdAt" milliseconds since the epoch or a timestamp, otherwise
    // `clock`'s now.
    static Employee fromMap(const QVariantMap &map, const QString &id, const Clock &clock = Clock::system());

    // The keys id, shopId, name, role, email (null when absent), isActive, createdAt (a timestamp).
    QVariantMap toFirestore() const;

    friend bool operator==(const Employee &, const Employee &) = default;
};

} // namespace norvale
