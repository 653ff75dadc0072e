#pragma once

#include "core/base/timestamp.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

namespace norvale {

// One shop as the platform's administrator sees it: who it is, when it was made and last seen,
// and the two figures the dashboard counts for it.
struct AdminShopSummary {
    static inline const QString kNoName = QStringLiteral("متجر بدون اسم");
    static constexpr qint64 kOnlineMinutes = 5;

    QString id;
    QString name;
    std::optional<QString> email;
    std::optional<QString> phone1;
    std::optional<QString> logoUrl;
    QDateTime createdAt;  // UTC
    std::optional<QString> city;
    std::optional<QString> businessType;
    std::optional<QDateTime> lastSeen;  // UTC
    int todaySalesCount = 0;
    int recentCrashCount = 0;
    QMap<QString, bool> shopFeatures;

    // Builds the summary of shops/{shopId}. A text field holding another kind of value throws
    // FormatError: the caller decides what one unreadable shop costs. `now` stands in for a
    // `createdAt` that can't be read.
    static AdminShopSummary fromMap(const QVariantMap &map, const QString &shopId, const Timestamp &now);

    // A stored date in any of the shapes shops have written over time: a timestamp, a
    // {"_seconds"} or {"seconds"} map, ISO-8601 text, whole milliseconds; none for anything else.
    static std::optional<QDateTime> toDate(const QVariant &value);

    // Fewer than five whole minutes since lastSeen; a lastSeen in the future counts as online.
    bool isOnline(const Timestamp &now) const;

    AdminShopSummary copyWithStats(int crashCount, int salesCount) const;
};

} // namespace norvale
