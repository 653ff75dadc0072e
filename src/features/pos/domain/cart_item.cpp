/*
 * Turns cart lines into stored maps and back, and works out their prices, discounts and costs.
 * Both ways of reading, a whole map through fromMap and single fields through CartItemFieldReader,
 * end in readLine. toMap also writes derived values such as the total and the discount amount for
 * those who read the map; readLine does not take them back. The key enum, the name table and the
 * reader's arrays share one numbering.
 */
#include "features/pos/domain/cart_item.h"

#include "core/base/app_error.h"
#include "core/base/field_name_index.h"
#include "core/base/field_reading.h"
#include "shared/utils/number_text.h"

#include <QHash>
#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kRecord = u"cart item"_s;

using field_reading::isAbsent;

// Used for the product id, the name, the price tier and the currency, which have no fallback:
// without one of them the whole line fails with an error that names the field.
QString requiredText(const QVariant &value, const QString &key)
{
    std::optional<QString> text = field_reading::text(kRecord, key, value);
    if (!text)
        throw FormatError(kRecord + u": the field "_s + key + u" is required"_s);
    return *std::move(text);
}

std::optional<QString> optionalText(const QVariant &value, const QString &key)
{
    return field_reading::text(kRecord, key, value);
}

std::optional<double> optionalNumber(const QVariant &value, const QString &key)
{
    return field_reading::number(kRecord, key, value);
}

bool flag(const QVariant &value, const QString &key)
{
    return field_reading::flag(kRecord, key, value).value_or(false);
}

std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    return optionalText(map.value(key), key);
}

std::optional<double> optionalNumber(const QVariantMap &map, const QString &key)
{
    return optionalNumber(map.value(key), key);
}

// A nested map that must be one.
QVariantMap nestedMap(const QVariant &value, const QString &key)
{
    std::optional<QVariantMap> map = field_reading::textKeyedMap(value);
    // The map is taken out below without another check, so this relies on wrongKind not returning.
    if (!map)
        field_reading::wrongKind(kRecord, key, "a map");
    return *std::move(map);
}

// An absent map gives an empty one, for which tierPrice answers 0. A wrong value inside a map is
// reported with its path, such as pricesIqd.retail.
PriceMap priceMap(const QVariant &value, const QString &key)
{
    PriceMap out;
    if (isAbsent(value))
        return out;
    const QVariantMap read = nestedMap(value, key);
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        if (!holdsNumber(it.value()))
            field_reading::wrongKind(kRecord, key + u'.' + it.key(), "a number");
        out.insert(it.key(), it.value().toDouble());
    }
    return out;
}

// Every element must be a map its reader accepts: a line is money, so a damaged part fails it.
template<typename T, typename Read>
std::optional<QList<T>> optionalList(const QVariant &value, const QString &key, Read read)
{
    // An absent list stays unset and an empty one stays empty; toMap keeps that difference for
    // components and modifiers.
    if (isAbsent(value))
        return std::nullopt;
    if (value.typeId() != QMetaType::QVariantList)
        field_reading::wrongKind(kRecord, key, "a list");
    QList<T> out;
    for (const QVariant &element : value.toList())
        out.append(read(nestedMap(element, key)));
    return out;
}

// Gives an explicit null so that the key stays in the map. Other fields, such as variantId and
// unit, are left out by toMap when unset.
QVariant orNull(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

QVariantMap pricesMap(const PriceMap &prices)
{
    QVariantMap out;
    for (auto it = prices.cbegin(); it != prices.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// The tier's price in `prices`, else its "retail" price, else 0.
double tierPrice(const PriceMap &prices, const QString &tier)
{
    // Only a missing tier falls back to retail, not a price of 0. With retail at 1000, a vip tier
    // without an entry gives 1000 and a vip entry of 0 gives 0.
    if (const auto it = prices.constFind(tier); it != prices.cend())
        return it.value();
    return prices.value(u"retail"_s, 0.0);
}

// The stored names a line is read from, and the unit costs older sales kept on their lines.
enum class LineKey {
    // An enumerator's number is its index in kLineNames and in the field reader's values, so a new
    // key goes at the same place in both lists.
    productId, name, selectedPriceTier, selectedCurrency, quantity, modifiersPriceAdjustment,
    costInPrimaryCurrency, pricesIqd, pricesUsd, imageUrl, discountId, variantId, variantDisplayName, unit,
    isComposite, requiresSerialTracking, appliedDiscount, variant, compositeComponents, selectedModifiers,
    // readLine does not use the three costs at the end; they are kept so that
    // CartItemFieldReader::value() can give them.
    serialNumbers, costPrice, cost, costPriceIqd,
};

const QString kLineNames[] = {
    u"productId"_s, u"name"_s, u"selectedPriceTier"_s, u"selectedCurrency"_s, u"quantity"_s,
    u"modifiersPriceAdjustment"_s, u"costInPrimaryCurrency"_s, u"pricesIqd"_s, u"pricesUsd"_s, u"imageUrl"_s,
    u"discountId"_s, u"variantId"_s, u"variantDisplayName"_s, u"unit"_s, u"isComposite"_s,
    u"requiresSerialTracking"_s, u"appliedDiscount"_s, u"variant"_s, u"compositeComponents"_s,
    u"selectedModifiers"_s, u"serialNumbers"_s, u"costPrice"_s, u"cost"_s, u"costPriceIqd"_s,
};
// Compares the number of names only. Two swapped names would still compile and put values into the
// wrong fields.
static_assert(std::size(kLineNames) == CartItemFieldReader::kKeptFields);

const QString &nameOf(LineKey key)
{
    return kLineNames[static_cast<int>(key)];
}

// Must stay below kLineNames: objects at namespace scope in one file are initialised from top to
// bottom, and this one is made from those names.
const FieldNameIndex kLineNameIndex(kLineNames, CartItemFieldReader::kKeptFields);

// Where a price map given read is kept; -1 for any other field.
int priceSlotOf(int key)
{
    // The slots are the places in the field reader's m_prices.
    if (key == static_cast<int>(LineKey::pricesIqd))
        return 0;
    if (key == static_cast<int>(LineKey::pricesUsd))
        return 1;
    return -1;
}

// The one reader of a line, over `value`, which gives a stored field by its key (invalid when
// absent), and `pricesOf`, which gives a price map's field read: a stored map and a line read
// field by field from its bytes go by the same rules.
template<typename Value, typename Prices>
CartItem readLine(const Value &value, const Prices &pricesOf)
{
    const auto required = [&value](LineKey key) { return requiredText(value(key), nameOf(key)); };
    CartItem item;
    item.productId = required(LineKey::productId);
    item.name = required(LineKey::name);
    item.selectedPriceTier = required(LineKey::selectedPriceTier);
    item.selectedCurrency = required(LineKey::selectedCurrency);
    const auto number = [&](LineKey key) { return optionalNumber(value(key), nameOf(key)); };
    const auto text = [&](LineKey key) { return optionalText(value(key), nameOf(key)); };
    // A line stored without a quantity is one unit, and one without an adjustment adds nothing to
    // the price.
    item.quantity = number(LineKey::quantity).value_or(1.0);
    item.modifiersPriceAdjustment = number(LineKey::modifiersPriceAdjustment).value_or(0.0);
    item.costInPrimaryCurrency = number(LineKey::costInPrimaryCurrency);
    item.pricesIqd = pricesOf(LineKey::pricesIqd);
    item.pricesUsd = pricesOf(LineKey::pricesUsd);
    item.imageUrl = text(LineKey::imageUrl);
    item.discountId = text(LineKey::discountId);
    item.variantId = text(LineKey::variantId);
    item.variantDisplayName = text(LineKey::variantDisplayName);
    item.unit = text(LineKey::unit);
    item.isComposite = flag(value(LineKey::isComposite), nameOf(LineKey::isComposite));
    item.requiresSerialTracking = flag(value(LineKey::requiresSerialTracking), nameOf(LineKey::requiresSerialTracking));
    if (const QVariant discount = value(LineKey::appliedDiscount); !isAbsent(discount))
        item.appliedDiscount = Discount::fromJson(nestedMap(discount, nameOf(LineKey::appliedDiscount)));
    if (const QVariant variant = value(LineKey::variant); !isAbsent(variant))
        item.variant = ProductVariant::fromMap(nestedMap(variant, nameOf(LineKey::variant)));
    item.compositeComponents = optionalList<CompositeComponent>(
        value(LineKey::compositeComponents), nameOf(LineKey::compositeComponents), CompositeComponent::fromMap);
    item.selectedModifiers = optionalList<SelectedModifier>(
        value(LineKey::selectedModifiers), nameOf(LineKey::selectedModifiers), SelectedModifier::fromMap);
    item.serialNumbers = optionalList<SerialNumber>(value(LineKey::serialNumbers), nameOf(LineKey::serialNumbers),
                                                    [](const QVariantMap &serial) { return SerialNumber::fromMap(serial); });
    return item;
}

} // namespace

QVariantMap SelectedModifier::toMap() const
{
    return {{u"modifierGroupName"_s, modifierGroupName},
            {u"optionName"_s, optionName},
            {u"priceAdjustment"_s, priceAdjustment}};
}

SelectedModifier SelectedModifier::fromMap(const QVariantMap &map)
{
    SelectedModifier m;
    // Missing names become empty and a missing adjustment 0, so a modifier is never refused just
    // for lacking a field.
    m.modifierGroupName = optionalText(map, u"modifierGroupName"_s).value_or(QString());
    m.optionName = optionalText(map, u"optionName"_s).value_or(QString());
    m.priceAdjustment = optionalNumber(map, u"priceAdjustment"_s).value_or(0.0);
    return m;
}

CartItem CartItem::fromProduct(const Product &product, const QString &currency, const QString &tier)
{
    // The product id is part of what identifies a line, so a line can't be made without one.
    if (!product.id || product.id->isEmpty())
        throw AppError(u"A cart line needs a product with an id."_s);
    CartItem line;
    line.productId = *product.id;
    line.name = product.name;
    if (!product.imageUrls.isEmpty())
        line.imageUrl = product.imageUrls.first();
    line.pricesIqd = product.pricesIqd;
    line.pricesUsd = product.pricesUsd;
    line.selectedPriceTier = tier;
    line.selectedCurrency = currency;
    line.costInPrimaryCurrency = product.costPriceInPrimaryCurrency;
    // Only an unset unit gives way to the next: a sale unit that is an empty text still wins.
    line.unit = product.saleUnit ? product.saleUnit : product.purchaseUnit ? product.purchaseUnit : product.unit;
    // Taken once, here. toMap does not write it and readLine does not set it, so a line read back
    // from a map lacks it.
    line.stockSnapshot = product.stock;
    return line;
}

CartItem CartItem::copyWith(const CartItemChanges &changes) const
{
    CartItem copy = *this;
    if (changes.quantity)
        copy.quantity = *changes.quantity;
    // Clearing needs its own flag because an unset discount in the changes means "leave it". The
    // flag wins when both are given, and it drops the id too, so no id stays behind without its
    // discount.
    if (changes.clearDiscount) {
        copy.appliedDiscount.reset();
        copy.discountId.reset();
    } else if (changes.appliedDiscount) {
        copy.appliedDiscount = changes.appliedDiscount;
    }
    // An empty list replaces the serials; only an unset one leaves them as they are.
    if (changes.serialNumbers)
        copy.serialNumbers = changes.serialNumbers;
    if (changes.requiresSerialTracking)
        copy.requiresSerialTracking = *changes.requiresSerialTracking;
    return copy;
}

double CartItem::unitPrice() const
{
    // For a line without a variant, a currency other than IQD takes pricesUsd. The modifiers are
    // added once the tier is settled: a base of 10,000 with an adjustment of 500 gives 10,500.
    const double base = variant ? tierPrice(variant->pricesIqd, selectedPriceTier)
                                : tierPrice(selectedCurrency == u"IQD" ? pricesIqd : pricesUsd, selectedPriceTier);
    return base + modifiersPriceAdjustment;
}

// Gives the discount on that many units at that price. discountAmount asks for the line's whole
// quantity, discountedUnitPrice for a single unit.
double CartItem::lineDiscount(double price, double units) const
{
    // Written as a negated comparison so that a price that is not a number gives no discount
    // either.
    if (!appliedDiscount || !(price > 0))
        return 0;
    const Discount &d = *appliedDiscount;
    double amount = 0;
    if (d.type == DiscountType::fixedAmount) {
        // A cart-level amount counts once, any other fixed amount once per unit: 500 on 3 units
        // takes 500 or 1500.
        amount = d.isCartLevel ? d.value : d.value * units;
    } else {
        // A stored percentage outside 0..100 would make the line negative or pay the buyer.
        amount = price * units * (std::clamp(d.value, 0.0, 100.0) / 100.0);
        // The cap limits the amount for all units together, and only in this branch. Ten percent
        // of 3 units at 20,000 is 6,000; a maximum of 5,000 brings it down to 5,000.
        if (d.maximumDiscountValue && amount > *d.maximumDiscountValue)
            amount = *d.maximumDiscountValue;
    }
    // A discount larger than its line would make the line negative and lower the other lines'
    // total; it takes at most the line.
    const double line = std::max(price * units, 0.0);
    // std::clamp would let a value that is not a number through and turn an infinite amount into
    // the whole line, so both end here as no discount.
    if (!std::isfinite(amount))
        return 0;
    // The lower bound also turns a negative fixed amount into 0.
    return std::clamp(amount, 0.0, line);
}

double CartItem::discountAmount() const
{
    // Most lines carry no discount: their price is not looked up a second time for nothing.
    if (!appliedDiscount)
        return 0;
    return lineDiscount(unitPrice(), quantity);
}

double CartItem::discountedUnitPrice() const
{
    const double price = unitPrice();
    // Worked out for one unit alone, so with a cap it can differ from the line's total divided by
    // its quantity. Ten percent of 20,000 is 2,000 and stays under a maximum of 5,000, giving
    // 18,000, while three such units together reach the cap.
    return std::max(price - lineDiscount(price, 1), 0.0);
}

double CartItem::totalCostPriceInPrimaryCurrency() const
{
    // The first source that applies gives the cost: the components of a bundle, then the variant,
    // then the line itself. Two components at 1,000 and one at 500 make 2,500 a bundle, so 3
    // bundles cost 7,500. A component without a cost adds 0.
    if (isComposite && compositeComponents && !compositeComponents->isEmpty()) {
        double perBundle = 0;
        for (const CompositeComponent &c : *compositeComponents)
            perBundle += c.costPriceInPrimaryCurrency.value_or(0.0) * c.quantity;
        return perBundle * quantity;
    }
    // A variant without its own cost falls through to the cost kept on the line.
    if (variant && variant->costPriceInPrimaryCurrency)
        return *variant->costPriceInPrimaryCurrency * quantity;
    return costInPrimaryCurrency.value_or(0.0) * quantity;
}

QString CartItem::fullDisplayName() const
{
    if (variantDisplayName && !variantDisplayName->isEmpty())
        return name + u" ("_s + *variantDisplayName + u')';
    return name;
}

QString CartItem::displayQuantity() const
{
    // Whole quantities show without decimals, others with two: 2 gives 2 and 1.5 gives 1.50.
    // Infinity equals its own floor, so it has to be ruled out separately.
    if (std::isfinite(quantity) && quantity == std::floor(quantity))
        return number_text::fixed(quantity, 0);
    return number_text::fixed(quantity, 2);
}

std::optional<QString> CartItem::formattedDiscount() const
{
    if (!appliedDiscount)
        return std::nullopt;
    return appliedDiscount->formattedValue(selectedCurrency);
}

std::optional<QString> CartItem::modifiersDisplayText() const
{
    if (!selectedModifiers || selectedModifiers->isEmpty())
        return std::nullopt;
    QStringList lines;
    for (const SelectedModifier &m : *selectedModifiers) {
        QString line = u"  + "_s + m.optionName;
        // An adjustment of 0 or below shows the option's name alone; one of 500 adds (+500) after
        // it.
        if (m.priceAdjustment > 0)
            line += u" (+"_s + number_text::fixed(m.priceAdjustment, 0) + u')';
        lines.append(line);
    }
    return lines.join(u'\n');
}

std::optional<QString> CartItem::variantKey() const
{
    // A variant id of blanks counts as no variant. The id given back is trimmed, while toMap
    // writes it as it is stored.
    if (!variantId)
        return std::nullopt;
    const QString trimmed = variantId->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

QVariantMap CartItem::toMap() const
{
    const std::optional<QString> discountText = formattedDiscount();
    QVariantMap map{{u"productId"_s, productId},
                    {u"name"_s, name},
                    {u"imageUrl"_s, orNull(imageUrl)},
                    {u"quantity"_s, quantity},
                    {u"pricesIqd"_s, pricesMap(pricesIqd)},
                    {u"pricesUsd"_s, pricesMap(pricesUsd)},
                    {u"selectedPriceTier"_s, selectedPriceTier},
                    {u"selectedCurrency"_s, selectedCurrency},
                    {u"costInPrimaryCurrency"_s,
                     costInPrimaryCurrency ? QVariant(*costInPrimaryCurrency) : QVariant::fromValue(nullptr)},
                    {u"discountId"_s, orNull(discountId)},
                    {u"appliedDiscount"_s,
                     appliedDiscount ? QVariant(appliedDiscount->toJson()) : QVariant::fromValue(nullptr)},
                    {u"discountAmount"_s, discountAmount()},
                    {u"discountedUnitPrice"_s, discountedUnitPrice()},
                    {u"totalPrice"_s, totalPrice()},
                    {u"subtotalPrice"_s, subtotalPrice()},
                    {u"formattedDiscount"_s, orNull(discountText)},
                    {u"isComposite"_s, isComposite},
                    {u"modifiersPriceAdjustment"_s, modifiersPriceAdjustment},
                    {u"requiresSerialTracking"_s, requiresSerialTracking},
                    {u"fullDisplayName"_s, fullDisplayName()}};
    if (variantId)
        map.insert(u"variantId"_s, *variantId);
    if (variant)
        map.insert(u"variant"_s, variant->toMap());
    if (variantDisplayName)
        map.insert(u"variantDisplayName"_s, *variantDisplayName);
    if (compositeComponents) {
        QVariantList components;
        for (const CompositeComponent &component : *compositeComponents)
            components.append(component.toMap());
        map.insert(u"compositeComponents"_s, components);
    }
    if (selectedModifiers) {
        QVariantList modifiers;
        for (const SelectedModifier &modifier : *selectedModifiers)
            modifiers.append(modifier.toMap());
        map.insert(u"selectedModifiers"_s, modifiers);
    }
    // Unlike the two lists above, an empty serial list is left out, so it comes back as unset.
    if (serialNumbers && !serialNumbers->isEmpty()) {
        QVariantList serials;
        for (const SerialNumber &serial : *serialNumbers)
            serials.append(serial.toFirestore());
        map.insert(u"serialNumbers"_s, serials);
    }
    if (const std::optional<QString> modifiersText = modifiersDisplayText())
        map.insert(u"modifiersDisplayText"_s, *modifiersText);
    if (unit)
        map.insert(u"unit"_s, *unit);
    return map;
}

CartItem CartItem::fromMap(const QVariantMap &map)
{
    const auto value = [&map](LineKey key) { return map.value(nameOf(key)); };
    return readLine(value, [&value](LineKey key) { return priceMap(value(key), nameOf(key)); });
}

// The caller looks a name up here and hands the number to field() or prices(). A name that is not
// kept gives a negative number, which both of them ignore.
int CartItemFieldReader::keyOf(QByteArrayView utf8Name)
{
    return kLineNameIndex.indexOf(utf8Name);
}

bool CartItemFieldReader::isPriceMap(int key)
{
    return priceSlotOf(key) >= 0;
}

void CartItemFieldReader::field(int key, QVariant value)
{
    if (key < 0 || key >= kKeptFields)
        return;
    m_values[static_cast<std::size_t>(key)] = std::move(value);
    // The last value given for a field counts: a plain value drops a price map given before it,
    // just as prices() drops an earlier plain value.
    if (const int slot = priceSlotOf(key); slot >= 0)
        m_prices[static_cast<std::size_t>(slot)].reset();
}

void CartItemFieldReader::prices(int key, PriceMap prices)
{
    const int slot = priceSlotOf(key);
    if (slot < 0)
        return;
    // After this, value() gives nothing for the field; finish() takes the prices from m_prices
    // instead.
    m_values[static_cast<std::size_t>(key)] = QVariant();
    m_prices[static_cast<std::size_t>(slot)] = std::move(prices);
}

CartItem CartItemFieldReader::finish() const
{
    // The return type is written out as a reference so that reading a field does not copy its
    // QVariant.
    const auto value = [this](LineKey key) -> const QVariant & { return m_values[static_cast<std::size_t>(key)]; };
    return readLine(value, [this, &value](LineKey key) {
        // readLine calls this only with pricesIqd and pricesUsd. For another key the slot would be
        // -1, which the cast turns into an index far outside the array.
        const std::optional<PriceMap> &read = m_prices[static_cast<std::size_t>(priceSlotOf(static_cast<int>(key)))];
        // Prices that came through field() are still a plain value and are checked here like those
        // of a stored map.
        return read ? *read : priceMap(value(key), nameOf(key));
    });
}

QVariant CartItemFieldReader::value(const QString &name) const
{
    // Gives the value as it was handed in, with no check of its kind; an unknown name and a field
    // not given both answer with an invalid QVariant.
    const int key = kLineNameIndex.indexOf(QStringView(name));
    return key < 0 ? QVariant() : m_values[static_cast<std::size_t>(key)];
}

// Covers the product, the variant, the tier and the currency. Quantity, discount and serials stay
// out, so editing them does not change the hash. Lines that compare equal must hash equal, so a
// change here has to agree with the equality operator.
size_t qHash(const CartItem &item, size_t seed) noexcept
{
    seed = qHashMulti(seed, item.productId);
    // The flag goes into the hash as well, which sets a line without a variant apart from one
    // whose variant id is an empty text.
    seed = item.variantId ? qHashMulti(seed, true, *item.variantId) : ::qHash(false, seed);
    return qHashMulti(seed, item.selectedPriceTier, item.selectedCurrency);
}

} // namespace norvale
