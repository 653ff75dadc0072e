#pragma once

#include "features/discounts/domain/discount.h"
#include "features/inventory/domain/serial_number.h"
#include "features/products/domain/composite_product.h"
#include "features/products/domain/product.h"
#include "features/products/domain/product_variant.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <QByteArrayView>

#include <array>
#include <optional>

namespace norvale {

// One option chosen for a line (a size, an extra), adding its adjustment to the unit price.
struct SelectedModifier {
    QString modifierGroupName;
    QString optionName;
    double priceAdjustment = 0;

    // Exactly the three keys.
    QVariantMap toMap() const;
    // Absent names read empty, an absent adjustment 0; a value of the wrong kind throws FormatError.
    static SelectedModifier fromMap(const QVariantMap &map);

    friend bool operator==(const SelectedModifier &, const SelectedModifier &) = default;
};

// What copyWith may replace; what is not given is copied unchanged.
struct CartItemChanges {
    std::optional<double> quantity;
    std::optional<Discount> appliedDiscount;
    // Drops the discount and its shop discount id; a given appliedDiscount is then ignored.
    bool clearDiscount = false;
    std::optional<QList<SerialNumber>> serialNumbers;
    std::optional<bool> requiresSerialTracking;
};

// One line of the point-of-sale cart and, unchanged, one line of a recorded sale, a parked cart
// and a return. It carries the product's price maps so its tier or currency can be read at any
// time. Every amount is in the line's own currency (`selectedCurrency`) except
// `costInPrimaryCurrency`, which is in dinars.
//
// Two lines are equal when product, variant, price tier and currency are: the cart's identity of
// a line, so the cart never holds two equal lines of its own making. Compare the fields one by
// one where a whole line matters.
struct CartItem {
    QString productId;  // for a bundle line, the bundle's id
    QString name;
    std::optional<QString> imageUrl;
    // Real: a line sold by weight holds a fraction.
    double quantity = 1;
    PriceMap pricesIqd;
    PriceMap pricesUsd;  // empty on variant and bundle lines
    QString selectedPriceTier = QStringLiteral("retail");
    QString selectedCurrency = QStringLiteral("IQD");  // variant and bundle lines are always "IQD"
    std::optional<double> costInPrimaryCurrency;  // unit cost in dinars; a bundle's fixed price
    // A shop discount behind the line discount: carried from stored lines, cleared with the discount.
    std::optional<QString> discountId;
    std::optional<Discount> appliedDiscount;
    std::optional<QString> variantId;
    std::optional<ProductVariant> variant;
    std::optional<QString> variantDisplayName;
    bool isComposite = false;
    std::optional<QList<CompositeComponent>> compositeComponents;
    std::optional<QList<SelectedModifier>> selectedModifiers;
    double modifiersPriceAdjustment = 0;
    std::optional<QString> unit;
    std::optional<QList<SerialNumber>> serialNumbers;
    bool requiresSerialTracking = false;
    // The product's stock when the line was made from it; never stored, so absent on a line read
    // back from a map.
    std::optional<int> stockSnapshot;

    // A line of one unit of the product (whose id must be set: AppError otherwise) at the given
    // currency and tier, with the product's prices, cost, first image and stock; its unit is the
    // product's sale unit, else its purchase unit, else its unit.
    static CartItem fromProduct(const Product &product, const QString &currency, const QString &tier);

    CartItem copyWith(const CartItemChanges &changes) const;

    // ---- pricing, in the line's currency ----
    // The tier's price (a variant line: the variant's dinar price, whatever the currency), else
    // the "retail" price of the same map, else 0; plus the modifiers' adjustment.
    double unitPrice() const;
    // The line discount on the whole line. Never negative and never more than `subtotalPrice`;
    // a percentage counts between 0 and 100 and its cap bites on the whole line amount; a fixed
    // amount counts once on a cart-level discount, per unit otherwise.
    double discountAmount() const;
    // The unit price less the discount on one unit; never below 0.
    double discountedUnitPrice() const;
    double subtotalPrice() const { return unitPrice() * quantity; }
    double totalPrice() const { return subtotalPrice() - discountAmount(); }
    // A bundle line with components: the components' unit costs (0 when unknown) times how many a
    // bundle holds, times the quantity; a variant line with a cost: that cost times the quantity;
    // else the line's unit cost (0 when unknown) times the quantity.
    double totalCostPriceInPrimaryCurrency() const;

    // ---- display ----
    // "name (variant name)", or the name alone without a variant name.
    QString fullDisplayName() const;
    // 2 for 2.0, 2.50 for 2.5.
    QString displayQuantity() const;
    // The discount's value text in the line's currency; none without a discount.
    std::optional<QString> formattedDiscount() const;
    // One line per modifier, "  + option" with " (+adjustment)" when it adds something; none
    // without modifiers.
    std::optional<QString> modifiersDisplayText() const;

    // The line's variant id trimmed; blank text is no variant.
    std::optional<QString> variantKey() const;
    // True for a bundle line whose components are known.
    bool sellsComponents() const { return isComposite && compositeComponents && !compositeComponents->isEmpty(); }

    // The stored form: the fields and the derived amounts and texts; "imageUrl", the cost, the
    // discount id, the discount and its text also when null; the variant's three keys, the
    // components, the modifiers, a non-empty serial list, the modifiers' text and the unit only
    // when set. Never the stock snapshot; serials in their cloud form, without ids.
    QVariantMap toMap() const;
    // Requires the texts "productId", "name", "selectedPriceTier" and "selectedCurrency"; the
    // quantity reads 1 when absent, the adjustment 0; prices must be numbers; every element of the
    // three lists must be a map that its own reader accepts; the derived keys are ignored.
    // Throws FormatError otherwise.
    static CartItem fromMap(const QVariantMap &map);

    friend bool operator==(const CartItem &a, const CartItem &b)
    {
        return a.productId == b.productId && a.variantId == b.variantId && a.selectedPriceTier == b.selectedPriceTier
               && a.selectedCurrency == b.selectedCurrency;
    }

private:
    // The discount on `units` units at the price `price`, within 0 and the amount of those units.
    double lineDiscount(double price, double units) const;
};

size_t qHash(const CartItem &item, size_t seed = 0) noexcept;

// Reads a stored line one field at a time, as CartItem::fromMap reads the whole map, for a reader
// that walks the stored bytes without building the line's map: the same rules and errors. A field
// is named by its key (keyOf its stored name). A name given twice counts with its last value, as
// in a map.
class CartItemFieldReader {
public:
    // The line's own fields and the unit costs older sales kept on their lines.
    static constexpr int kKeptFields = 24;

    // The key of a stored name; -1 for a name a line does not read (its value need not be decoded).
    static int keyOf(QByteArrayView utf8Name);
    // Whether the field is a price map ("pricesIqd", "pricesUsd"), which may be given read already.
    static bool isPriceMap(int key);
    void field(int key, QVariant value);
    // A price map's field as its reader would read the stored map: a map whose names are text and
    // whose values are all numbers, as doubles. Anything else is given as a value.
    void prices(int key, PriceMap prices);
    // Throws FormatError as fromMap.
    CartItem finish() const;
    // The value last given under `name`: a field of the line, or one of the unit costs older
    // sales kept on their lines ("costPrice", "cost", "costPriceIqd"); invalid otherwise, and for
    // a price map given read.
    QVariant value(const QString &name) const;

private:
    std::array<QVariant, kKeptFields> m_values;
    std::array<std::optional<PriceMap>, 2> m_prices;
};

} // namespace norvale
