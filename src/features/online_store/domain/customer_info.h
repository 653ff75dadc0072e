#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// Who ordered online and where the order goes.
struct CustomerInfo {
    QString name;
    // The canonical Iraqi mobile form when the number has one, else the buyer's trimmed text.
    QString phone;
    QString address;
    std::optional<QString> phone2;
    std::optional<QString> notes;
    std::optional<QString> email;
    std::optional<QString> area;

    // "name", "phone", "address" always; "phone2", "notes", "email", "area" when set.
    QVariantMap toMap() const;
    static CustomerInfo fromMap(const QVariantMap &map);

    friend bool operator==(const CustomerInfo &, const CustomerInfo &) = default;
};

} // namespace norvale
