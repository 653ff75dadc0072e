#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "features/expenses/domain/expense_category.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// One expense the shop paid out of its drawer: local box "expenses" under "<shopId>_<id>", and in
// the cloud under its drawer session (cashDrawerSessions/<sessionId>/expenses) or, without one,
// in the shop's "expenses". Dates are instants; their stored text is Iraq wall-clock time, so a
// shop's expense never moves to another day when the machine's zone is set wrong.
struct ExpenseRecord {
    QString id;  // empty until the repository gives it one
    double amountIqd = 0;
    double amountUsd = 0;
    // What every total, list and analysis counts.
    double amountInPrimaryCurrency = 0;
    std::optional<QString> sessionId;
    QString description;
    ExpenseCategory category = ExpenseCategory::other;
    ExpenseType expenseType = ExpenseType::general;
    std::optional<QString> supplierId;       // never set here; kept as read
    std::optional<QString> purchaseOrderId;  // never set here; kept as read
    QString userId;
    QString shopId;
    Timestamp date;
    Timestamp createdAt;
    std::optional<QVariantMap> metadata;  // never set here; kept as read
    bool isRecurring = false;
    std::optional<QString> attachmentUrl;

    double totalInPrimaryCurrency() const { return amountInPrimaryCurrency; }
    // The same expense under another id.
    ExpenseRecord copyWith(const QString &newId) const;

    // The local map: every field, absent ones as null; the dates as Iraq wall-clock ISO-8601 text
    // without a zone, to the microsecond.
    QVariantMap toMap() const;
    // The cloud map: the local map without "id", the dates as timestamps of their microseconds.
    QVariantMap toFirestore() const;
    // Reads a stored map under `id`. Unknown category or type names read as `other` and
    // `general`; a date that is absent or unreadable reads as the clock's now. Throws FormatError
    // when "amountIqd", "userId" or "shopId" is missing, or a field holds a value of the wrong kind.
    static ExpenseRecord fromMap(const QVariantMap &map, const QString &id, const Clock &clock = Clock::system());

    friend bool operator==(const ExpenseRecord &, const ExpenseRecord &) = default;
};

} // namespace norvale
