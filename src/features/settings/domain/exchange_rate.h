#pragma once

#include "core/base/timestamp.h"

#include <QVariantMap>

#include <optional>

namespace norvale {

// The shop's US dollar rate: how many dinars one dollar is worth, and when it was last set. Cloud
// document shops/{shopId}/config/exchangeRate and the local record of the box "exchange_rates"
// under the shop id, both holding the map toMap writes.
struct ExchangeRate {
    // The rate a shop works with until it sets its own.
    static constexpr double kFallbackRate = 1500;
    // The document id of the one rate of a shop.
    static inline const QString id = QStringLiteral("exchangeRate");

    double usdToIqdRate = kFallbackRate;
    Timestamp lastUpdated;
    // True on the stand-in answered where the shop has stored no usable rate: callers that
    // charge or show dollars must be able to tell the shop's own rate from a made-up one. Never
    // stored.
    bool isFallback = false;

    // The fallback rate at `now`, marked as such.
    static ExchangeRate fallback(Timestamp now) { return ExchangeRate{kFallbackRate, now, true}; }

    // Exactly "usdToIqdRate" and "lastUpdated" (a timestamp to the microsecond): the map stored
    // locally, queued and kept in the cloud. The id is the document's name, never a field.
    QVariantMap toMap() const;
    QVariantMap toFirestore() const { return toMap(); }
    // None when the map holds no positive number under "usdToIqdRate": a rate of 0 would turn
    // every dollar into nothing. The time is read by readTime; none there reads as `fallbackTime`.
    static std::optional<ExchangeRate> fromMap(const QVariantMap &map, Timestamp fallbackTime);
    // A cloud document's data: the same as fromMap, except that a document without a rate (only
    // the sync engine's fields, say) answers the fallback rate, marked as such.
    static std::optional<ExchangeRate> fromFirestore(const QVariantMap &data, Timestamp fallbackTime);
    // The stored "lastUpdated": a timestamp, a date-time, ISO text or whole milliseconds since
    // the epoch. None for text that does not parse, for absence and for any other kind: a
    // refresh then counts the local copy as older than any cloud copy.
    static std::optional<Timestamp> readTime(const QVariant &value);

    friend bool operator==(const ExchangeRate &, const ExchangeRate &) = default;
};

} // namespace norvale
