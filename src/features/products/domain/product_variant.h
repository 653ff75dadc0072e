#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>

class QTimeZone;

namespace norvale {

class DocumentSnapshot;

// Attribute name to value, in the order they were given: that order is the display name's.
using VariantAttributes = QList<std::pair<QString, QString>>;

// What copyWith may replace; a field left empty keeps the current value, so copyWith never
// clears a field.
struct VariantChanges {
    std::optional<QString> barcode;
    std::optional<double> costPriceInPrimaryCurrency;
    std::optional<Timestamp> createdAt;
    std::optional<QString> id;
    std::optional<QString> lastPurchaseCurrency;
    std::optional<double> lastUnitCostInPurchaseCurrency;
    std::optional<QString> sku;
    std::optional<int> stock;
    std::optional<Timestamp> updatedAt;
};

// One sellable variant of a product (a size, a colour, a strength): the cloud's
// shops/{shopId}/products/{productId}/variants/{id} and the local box "product_variants" under
// <shopId>_<id>, which holds the map toMap writes.
struct ProductVariant {
    std::optional<QString> id;
    QString productId;
    QString shopId;
    QString sku;
    VariantAttributes attributes;
    QMap<QString, double> pricesIqd;
    std::optional<double> costPriceInPrimaryCurrency;
    // A fraction of each tier's price, (price - cost) / price; a product's margins are relative to
    // its cost instead.
    std::optional<QMap<QString, double>> profitMargins;
    std::optional<Timestamp> lastPurchaseDate;
    std::optional<QString> lastPurchaseCurrency;
    std::optional<double> lastUnitCostInPurchaseCurrency;
    int stock = 0;
    std::optional<int> lowStockThreshold;
    std::optional<QString> barcode;
    QStringList imageUrls;
    bool isActive = true;
    std::optional<Timestamp> createdAt;
    std::optional<Timestamp> updatedAt;

    // The attribute values joined with " - ", keys not shown.
    QString displayName() const;
    QString name() const { return displayName(); }
    // The "retail" price, 0 without one.
    double price() const;

    ProductVariant copyWith(const VariantChanges &changes) const;

    // Optional keys only when set; times as timestamps, null for an absent creation or change time.
    QVariantMap toFirestore() const;
    // All eighteen keys; times as local ISO-8601 text without a zone, to the microsecond.
    QVariantMap toMap() const;
    // toMap with the times placed in `machineZone`, the machine's zone as a caller that writes or
    // reads many variants in one go looked it up once: asking the system for it costs more than
    // a time's text.
    QVariantMap toMap(const QTimeZone &machineZone) const;

    // Both throw FormatError for a value of the wrong kind. Any number reads where a number is
    // asked (a JSON round trip turns 2000.0 into 2000); text where a number belongs fails.
    static ProductVariant fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());
    static ProductVariant fromMap(const QVariantMap &map, const Clock &clock = Clock::system());
    // fromMap with local time texts read in `machineZone` (see toMap).
    static ProductVariant fromMap(const QVariantMap &map, const Clock &clock, const QTimeZone &machineZone);

    friend bool operator==(const ProductVariant &, const ProductVariant &) = default;
};

// The local form's time text: the instant in the machine's zone, without a designator, with six
// fraction digits. Text with a designator reads as the instant it names.
QString variantLocalTimeText(const Timestamp &instant);
QString variantLocalTimeText(const Timestamp &instant, const QTimeZone &machineZone);
std::optional<Timestamp> parseVariantLocalTime(QStringView text);

} // namespace norvale
