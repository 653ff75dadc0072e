#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

// How a bundle's price is set. Stored by the value's name ("SUM"); the full text is
// "CompositePricingType.SUM".
enum class CompositePricingType { FIXED, SUM, DISCOUNTED };
// How a bundle's stock is counted.
enum class CompositeStockMode { AUTO, MANUAL };

QString compositePricingTypeName(CompositePricingType type);
QString compositeStockModeName(CompositeStockMode mode);

// One product (optionally one of its variants) in a bundle, with how many of it a bundle holds.
struct CompositeComponent {
    QString componentProductId;
    int quantity = 1;
    std::optional<QString> componentName;
    // The component's own unit cost; it wins over the caller's cost map.
    std::optional<double> costPriceInPrimaryCurrency;
    std::optional<QString> variantId;

    CompositeComponent copyWith(int newQuantity) const;
    QVariantMap toMap() const;
    // "quantity" must be a whole number (2.0 counts as 2); text there, or in a text key, throws
    // FormatError. A missing quantity reads 1.
    static CompositeComponent fromMap(const QVariantMap &map);

    friend bool operator==(const CompositeComponent &, const CompositeComponent &) = default;
};

// A bundle ("باقة"): cloud document shops/{shopId}/composite_products/{id}, local record
// <shopId>_<id> of the box "composite_products" in its toMap form.
struct CompositeProduct {
    QString id;
    QString name;
    std::optional<QString> description;
    QString productId;
    QString shopId;
    QList<CompositeComponent> components;
    CompositePricingType pricingType = CompositePricingType::FIXED;
    std::optional<double> fixedPrice;
    std::optional<double> discountPercentage;
    CompositeStockMode stockMode = CompositeStockMode::AUTO;
    std::optional<int> manualStock;
    std::optional<QString> imageUrl;
    QStringList imageUrls;
    std::optional<QString> category;
    bool isActive = true;
    bool showInOnlineStore = true;
    Timestamp createdAt;
    Timestamp updatedAt;

    struct Changes {
        std::optional<Timestamp> createdAt;
        std::optional<QString> id;
        std::optional<bool> isActive;
        std::optional<Timestamp> updatedAt;
    };
    // Only these four can be replaced; the rest is copied unchanged.
    CompositeProduct copyWith(const Changes &changes) const;

    // The cloud form: the id is the document's name; enumerations by their exact names.
    QVariantMap toFirestore() const;
    // Throws FormatError for a value of the wrong kind (a component that is not a map, a text
    // "manualStock"). Unreadable times read as `clock`'s now.
    static CompositeProduct fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());
    // The local form: all eighteen keys, times as the machine's local ISO text without a zone.
    QVariantMap toMap() const;
    // Enumerations are found by the ending of their full text, so "SUM" and
    // "CompositePricingType.SUM" both read SUM. A time text that does not parse throws.
    static CompositeProduct fromMap(const QVariantMap &map, const Clock &clock = Clock::system());

    // Prices, costs: product id to amount; stock: variant or product id to count.
    double calculatePrice(const QHash<QString, double> &prices) const;
    double calculateCOGS(const QHash<QString, double> &costs) const;
    double calculateGrossProfit(const QHash<QString, double> &costs, const QHash<QString, double> &prices) const;
    // A percentage of the price; 0 when the price is not above 0.
    double calculateProfitMargin(const QHash<QString, double> &costs, const QHash<QString, double> &prices) const;
    int calculateAvailableStock(const QHash<QString, int> &stock) const;
    std::optional<QString> displayImageUrl() const;

    friend bool operator==(const CompositeProduct &, const CompositeProduct &) = default;

private:
    static std::optional<Timestamp> _parseTimestamp(const QVariant &value);
};

} // namespace norvale
