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

    double usdToIqdRate = kFallbackRate;
    Timestamp lastUpdated;
    // True on the stand-in answered where the shop has stored no usable rate: callers that
    // charge or show dollars must be able to tell the shop's own rate from a made-up one. Never
    // stored.
    bool isFallback = false;

    // The fallback rate at `now`, marked as such.
    static ExchangeRate fallback(Timestamp now) { return ExchangeRate{kFallbackRate, now, true}; }

    QVariantMap toMap() const;
    // None when the map holds no positive number under "usdToIqdRate": a rate of 0 would turn
    // every dollar into nothing. A missing or unreadable time reads as `fallbackTime`.
    static std::optional<ExchangeRate> fromMap(const QVariantMap &map, Timestamp fallbackTime);

    friend bool operator==(const ExchangeRate &, const ExchangeRate &) = default;
};

} // namespace norvale
