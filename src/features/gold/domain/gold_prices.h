#pragma once

#include "core/base/timestamp.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace norvale {

class Clock;

// One board of the day's gold prices: the price of one gram of each common karat. The map form
// is also the cloud document.
struct GoldPrices {
    static inline const QString kDefaultCurrency = QStringLiteral("IQD");
    // The source of a board typed in by hand.
    static inline const QString kManualSource = QStringLiteral("يدوي");
    // The karats of a board, from the purest.
    static constexpr int kKarats[] = {24, 22, 21, 18, 14};

    double price24k = 0;
    double price22k = 0;
    double price21k = 0;
    double price18k = 0;
    double price14k = 0;
    QString currency = kDefaultCurrency;
    Timestamp updatedAt;
    std::optional<QString> source;

    // The price of a gram of one of the board's karats; 0 for any other.
    double priceFor(int karat) const;

    // "updatedAt" as a cloud timestamp to the microsecond, "source" null when there is none.
    QVariantMap toMap() const;
    // Throws FormatError when a price is there but is not a number; missing prices read as 0, a
    // missing currency as "IQD", a missing or unreadable "updatedAt" as the clock's now.
    static GoldPrices fromMap(const QVariantMap &map, const Clock &clock);

    friend bool operator==(const GoldPrices &, const GoldPrices &) = default;

private:
    friend struct GoldPriceHistory;
    // A cloud timestamp or a date-time as it is, ISO-8601 text parsed (text without a zone is Iraq
    // time); none for anything else, text that does not parse included.
    static std::optional<Timestamp> _parseDateTime(const QVariant &value);
};

// A saved board with the moment it was saved.
struct GoldPriceHistory {
    GoldPrices prices;
    Timestamp recordedAt;

    // The board's map with "recordedAt" beside its keys.
    QVariantMap toMap() const;
    // "recordedAt" missing or unreadable reads as the clock's now.
    static GoldPriceHistory fromMap(const QVariantMap &map, const Clock &clock);

    friend bool operator==(const GoldPriceHistory &, const GoldPriceHistory &) = default;
};

} // namespace norvale
