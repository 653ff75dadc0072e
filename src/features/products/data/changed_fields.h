#pragma once

#include <QSet>
#include <QString>
#include <QVariantMap>

namespace norvale {

// The keys a form's update sends: those whose value differs from the stored copy (a key the new
// map lacks goes as null, which reads as none), never the stock or the creation and change times.
// Stock moves only as increments of its own.
inline QVariantMap changedFields(const QVariantMap &fresh, const QVariantMap &stored)
{
    static const QSet<QString> kNeverSent{QStringLiteral("stock"), QStringLiteral("createdAt"),
                                          QStringLiteral("updatedAt")};
    QVariantMap changes;
    for (auto it = fresh.cbegin(); it != fresh.cend(); ++it) {
        if (kNeverSent.contains(it.key()))
            continue;
        const auto old = stored.constFind(it.key());
        if (old == stored.cend() || *old != it.value())
            changes.insert(it.key(), it.value());
    }
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (!kNeverSent.contains(it.key()) && !fresh.contains(it.key()))
            changes.insert(it.key(), QVariant::fromValue(nullptr));
    }
    return changes;
}

} // namespace norvale
