#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace norvale {

// One action the assistant proposes; nothing happens until the owner confirms it on this machine.
struct PendingAction {
    QString tool;       // "addProduct", "addClient", "addExpense", "updatePrice", "updateStock", or another name
    QVariantMap args;   // as the backend sent them

    // The action's Arabic name, "تنفيذ عملية" for a tool the assistant cannot carry out.
    QString arabicTitle() const;
    // The argument "name" (or "description" when "name" is absent or null) as trimmed text, else
    // the Arabic name.
    QString rowLabel() const;

    // {"tool", "args"}; "args" absent or null gives no arguments. Throws FormatError when "args"
    // is there but not an object.
    static PendingAction fromJson(const QJsonObject &object);

    friend bool operator==(const PendingAction &, const PendingAction &) = default;
};

} // namespace norvale
