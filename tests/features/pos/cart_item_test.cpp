/*
 * Pins down the behaviour of a single cart line: its price, cost, identity, stored form and
 * display texts. Small builders make a bare line, a line with its optional parts filled in, and
 * the discounts, variant and serials that go on them; the tests then change one aspect at a time.
 * Most of the arithmetic is table-driven, and the same tables check that the stored map agrees
 * with the computed values. The storage tests depend on each other's rules: what toMap leaves out
 * is what fromMap must restore as a default or as nothing.
 */
#include "features/pos/domain/cart_item.h"

#include "cart_line_fields.h"
#include "core/base/app_error.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// A fixed time keeps the discounts built below independent of when the tests run.
const Timestamp kNow(1'765'000'000, 250'000'000);

// Turning the keys into a set lets one comparison catch both a missing key and an extra one,
// whatever their order.
QSet<QString> keysOf(const QVariantMap &map)
{
    const QStringList keys = map.keys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

// Without a cap the percentage applies in full. With one, the cap limits the amount taken off the
// whole line.
Discount percent(double value, std::optional<double> cap = std::nullopt)
{
    FakeClock clock(kNow);
    Discount d = Discount::percentage(false, u"خصم"_s, std::nullopt, u"shop1"_s, value, clock);
    d.maximumDiscountValue = cap;
    return d;
}

// cartLevel decides how often the amount counts. On 3 units, 500 takes off 1500 when it is false
// and 500 when it is true.
Discount fixed(double value, bool cartLevel = false)
{
    FakeClock clock(kNow);
    return Discount::fixedAmount(cartLevel, u"خصم"_s, std::nullopt, u"shop1"_s, value, clock);
}

// Only a retail dinar price is set. Tier, currency and the optional parts keep their defaults, so
// a test can change one of them and know what caused the difference.
CartItem plainLine(double unitPrice, double quantity)
{
    CartItem line;
    line.productId = u"p1"_s;
    line.name = u"شاي"_s;
    line.pricesIqd = {{u"retail"_s, unitPrice}};
    line.quantity = quantity;
    return line;
}

// The variant has its own dinar prices and cost but no dollar prices. Its 11000 at vip and cost of
// 7000 differ from the line's own numbers, so a result shows which source was used.
ProductVariant redVariant()
{
    ProductVariant v;
    v.id = u"v-red"_s;
    v.productId = u"p1"_s;
    v.shopId = u"shop1"_s;
    v.sku = u"TS-RED"_s;
    v.attributes = {{u"اللون"_s, u"أحمر"_s}, {u"المقاس"_s, u"L"_s}};
    v.pricesIqd = {{u"retail"_s, 12000}, {u"vip"_s, 11000}};
    v.costPriceInPrimaryCurrency = 7000;
    v.stock = 4;
    v.createdAt = Timestamp(1'700'000'000, 123'456'000);
    v.updatedAt = Timestamp(1'700'000'100, 0);
    return v;
}

// The id is built from the number, so each serial has a distinct one; it is the part that storing
// drops.
SerialNumber soldSerial(const QString &number)
{
    SerialNumber s;
    s.id = u"serial-"_s + number;
    s.shopId = u"shop1"_s;
    s.productId = u"p1"_s;
    s.serialNumber = number;
    s.status = SerialStatus::sold;
    s.salePrice = 12000;
    s.warrantyMonths = 12;
    s.saleDate = Timestamp(1'765'000'000, 5'000);
    s.createdAt = Timestamp(1'700'000'000, 0);
    s.updatedAt = Timestamp(1'765'000'000, 5'000);
    return s;
}

// A line with every optional part set.
CartItem fullLine()
{
    CartItem line;
    line.productId = u"p1"_s;
    line.name = u"تيشيرت"_s;
    line.imageUrl = u"https://img.example/p1.jpg"_s;
    line.quantity = 2.5;
    line.pricesIqd = {{u"retail"_s, 12000}, {u"wholesale"_s, 10000}};
    line.pricesUsd = {{u"retail"_s, 8.5}};
    line.selectedPriceTier = u"vip"_s;
    line.costInPrimaryCurrency = 6500.25;
    // This id is set separately from the discount object below, which lets the copy test see
    // whether the two move together.
    line.discountId = u"disc-7"_s;
    line.appliedDiscount = percent(10, 5000);
    line.variantId = u"v-red"_s;
    line.variant = redVariant();
    line.variantDisplayName = u"أحمر - L"_s;
    line.isComposite = true;
    CompositeComponent tea;
    tea.componentProductId = u"tea"_s;
    tea.quantity = 3;
    tea.costPriceInPrimaryCurrency = 1000;
    tea.variantId = u"green"_s;
    line.compositeComponents = QList<CompositeComponent>{tea};
    line.selectedModifiers = QList<SelectedModifier>{{u"الإضافات"_s, u"تغليف"_s, 500}, {u"اللون"_s, u"أزرق"_s, 0}};
    line.modifiersPriceAdjustment = 500;
    line.unit = u"piece"_s;
    line.serialNumbers = QList<SerialNumber>{soldSerial(u"IMEI-1"_s), soldSerial(u"IMEI-2"_s)};
    line.requiresSerialTracking = true;
    // The snapshot survives copyWith but not toMap, so the storage tests need it set to prove that
    // it is dropped.
    line.stockSnapshot = 9;
    return line;
}

// Each row gives a line and the five amounts expected from it. Price lookup comes first (variant,
// then tier, then retail), modifiers are added to the unit price, and the discount is clamped
// between 0 and the subtotal. In every row the total equals subtotal minus discountAmount, which
// covers the whole line and not one unit.
TEST(CartItemTest, LinePricingFollowsTierCurrencyVariantAndAClampedDiscount)
{
    struct Case {
        const char *name;
        CartItem line;
        double unitPrice;
        double discountAmount;
        double discountedUnitPrice;
        double subtotal;
        double total;
    };
    // The line is taken by value, so the caller's copy keeps its own discount.
    auto with = [](CartItem line, std::optional<Discount> discount) {
        line.appliedDiscount = std::move(discount);
        return line;
    };
    // Vip exists in dinars only and wholesale in neither currency, which leaves gaps for the
    // fallback rows: vip in dollars has to come out at the retail 2.5.
    auto priced = [](QString tier, QString currency, double modifiers = 0) {
        CartItem line = plainLine(1000, 2);
        line.pricesIqd = {{u"retail"_s, 1000}, {u"vip"_s, 900}};
        line.pricesUsd = {{u"retail"_s, 2.5}};
        line.selectedPriceTier = std::move(tier);
        line.selectedCurrency = std::move(currency);
        line.modifiersPriceAdjustment = modifiers;
        return line;
    };
    // The line asks for dollars, but the variant has only dinar prices. Its vip price wins over
    // the line's 2.5, giving 2×11000 = 22000.
    CartItem variantInUsd = priced(u"vip"_s, u"USD"_s);
    variantInUsd.variant = redVariant();
    CartItem unpriced = priced(u"wholesale"_s, u"IQD"_s, 250);
    // With the dinar prices gone the base price is 0, so only the modifier's 250 is left per unit,
    // or 500 for two.
    unpriced.pricesIqd.clear();
    // Do not derive the total from discountedUnitPrice × quantity. In the capped row 20 % of 30000
    // is 6000, cut to 5000, so the total is 25000; one unit's 2000 is under the cap, so its price
    // shows as 8000, and 3×8000 would give 24000. A fixed cart-level discount differs in the same
    // way: 500 per unit shown, 2500 in total.
    const Case cases[] = {
        {"10 % of 3 x 1000", with(plainLine(1000, 3), percent(10)), 1000, 300, 900, 3000, 2700},
        {"fixed 500 per unit", with(plainLine(1000, 3), fixed(500)), 1000, 1500, 500, 3000, 1500},
        {"fixed 500 on the cart counts once", with(plainLine(1000, 3), fixed(500, true)), 1000, 500, 500, 3000, 2500},
        {"20 % capped at 5000: the cap bites on the line, not on one unit",
         with(plainLine(10000, 3), percent(20, 5000)), 10000, 5000, 8000, 30000, 25000},
        {"no discount on a free line", with(plainLine(0, 3), percent(10)), 0, 0, 0, 0, 0},
        {"no discount at all", plainLine(1000, 3), 1000, 0, 1000, 3000, 3000},
        {"vip tier", priced(u"vip"_s, u"IQD"_s), 900, 0, 900, 1800, 1800},
        {"missing wholesale price: the retail one", priced(u"wholesale"_s, u"IQD"_s), 1000, 0, 1000, 2000, 2000},
        {"no price at all: only the modifiers", unpriced, 250, 0, 250, 500, 500},
        {"modifiers add to the unit price", priced(u"retail"_s, u"IQD"_s, 250), 1250, 0, 1250, 2500, 2500},
        {"a dollar line prices in dollars", priced(u"retail"_s, u"USD"_s), 2.5, 0, 2.5, 5, 5},
        {"a dollar tier it lacks: its retail dollar price", priced(u"vip"_s, u"USD"_s), 2.5, 0, 2.5, 5, 5},
        {"a variant line prices from the variant's dinars", variantInUsd, 11000, 0, 11000, 22000, 22000},
        // The clamped cases: a discount never takes more than its line, nor gives anything back.
        {"fixed larger than the line", with(plainLine(1000, 2), fixed(5000)), 1000, 2000, 0, 2000, 0},
        {"fixed on the cart larger than the line", with(plainLine(1000, 3), fixed(5000, true)), 1000, 3000, 0, 3000, 0},
        {"a percentage above 100 counts as 100", with(plainLine(1000, 3), percent(150)), 1000, 3000, 0, 3000, 0},
        {"a negative percentage counts as 0", with(plainLine(1000, 3), percent(-20)), 1000, 0, 1000, 3000, 3000},
        {"a negative fixed amount counts as 0", with(plainLine(1000, 3), fixed(-500)), 1000, 0, 1000, 3000, 3000},
        {"a negative cap takes nothing", with(plainLine(1000, 3), percent(10, -100)), 1000, 0, 1000, 3000, 3000},
    };
    for (const Case &c : cases) {
        // All rows share the same assertions, so the trace is what names the row that failed.
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.line.unitPrice(), c.unitPrice);
        EXPECT_DOUBLE_EQ(c.line.discountAmount(), c.discountAmount);
        EXPECT_DOUBLE_EQ(c.line.discountedUnitPrice(), c.discountedUnitPrice);
        EXPECT_DOUBLE_EQ(c.line.subtotalPrice(), c.subtotal);
        EXPECT_DOUBLE_EQ(c.line.totalPrice(), c.total);
        // The stored map carries derived amounts too, and they must match what the methods return,
        // clamping included.
        const QVariantMap stored = c.line.toMap();
        EXPECT_DOUBLE_EQ(stored.value(u"discountAmount"_s).toDouble(), c.discountAmount);
        EXPECT_DOUBLE_EQ(stored.value(u"totalPrice"_s).toDouble(), c.total);
    }
}

// Cost is looked up in order: the components of a bundle, then the variant's cost, then the line's
// own, and 0 when none is known. The result is multiplied by the line's quantity.
TEST(CartItemTest, TheCostOfALineComesFromItsComponentsItsVariantOrItsOwnCost)
{
    CartItem bundle = plainLine(20000, 2);
    bundle.isComposite = true;
    CompositeComponent costed;
    costed.componentProductId = u"a"_s;
    costed.quantity = 3;
    costed.costPriceInPrimaryCurrency = 1000;
    CompositeComponent uncosted;
    uncosted.componentProductId = u"b"_s;
    uncosted.quantity = 1;
    bundle.compositeComponents = QList<CompositeComponent>{costed, uncosted};
    // The line's own cost must be ignored while components exist. The components give 3×1000, the
    // uncosted one adds 0, and two bundles cost 6000.
    bundle.costInPrimaryCurrency = 99999;
    EXPECT_DOUBLE_EQ(bundle.totalCostPriceInPrimaryCurrency(), 6000);

    // A bundle without components falls back to the line's own cost.
    CartItem emptyBundle = bundle;
    // The list is present but empty, which counts as having no components: 2×1500 = 3000.
    emptyBundle.compositeComponents = QList<CompositeComponent>{};
    emptyBundle.costInPrimaryCurrency = 1500;
    EXPECT_DOUBLE_EQ(emptyBundle.totalCostPriceInPrimaryCurrency(), 3000);

    CartItem variantLine = plainLine(12000, 2);
    variantLine.variant = redVariant();
    variantLine.costInPrimaryCurrency = 1;
    EXPECT_DOUBLE_EQ(variantLine.totalCostPriceInPrimaryCurrency(), 14000);
    // Once the variant has no cost, the line's own 1 takes over, giving 2 for two units.
    variantLine.variant->costPriceInPrimaryCurrency.reset();
    EXPECT_DOUBLE_EQ(variantLine.totalCostPriceInPrimaryCurrency(), 2);

    CartItem unknown = plainLine(1000, 4);
    EXPECT_DOUBLE_EQ(unknown.totalCostPriceInPrimaryCurrency(), 0);
}

// Equality decides which lines count as one in a set. Quantity, name and discount take no part in
// it, so changing them must leave the hash unchanged as well, or hashed containers would fail to
// find equal lines.
TEST(CartItemTest, LinesAreTheSameLineByProductVariantTierAndCurrency)
{
    const CartItem base = plainLine(1000, 1);
    CartItem otherQuantityAndName = base;
    otherQuantityAndName.quantity = 7;
    otherQuantityAndName.name = u"اسم آخر"_s;
    otherQuantityAndName.appliedDiscount = percent(10);
    CartItem wholesale = base;
    wholesale.selectedPriceTier = u"wholesale"_s;
    CartItem dollars = base;
    dollars.selectedCurrency = u"USD"_s;
    CartItem variant = base;
    variant.variantId = u"v1"_s;
    CartItem otherVariant = base;
    otherVariant.variantId = u"v2"_s;
    CartItem otherProduct = base;
    otherProduct.productId = u"p2"_s;

    EXPECT_EQ(base, otherQuantityAndName);
    EXPECT_EQ(qHash(base), qHash(otherQuantityAndName));
    // Different hashes are more than a hash function has to promise, but they show that tier,
    // currency, variant and product each feed into it.
    for (const CartItem *different : {&wholesale, &dollars, &variant, &otherProduct}) {
        EXPECT_NE(base, *different);
        EXPECT_NE(qHash(base), qHash(*different));
    }
    EXPECT_NE(variant, otherVariant);
    // Four lines go in, but base and otherQuantityAndName are equal, so three remain.
    QSet<CartItem> cart{base, otherQuantityAndName, wholesale, dollars};
    EXPECT_EQ(cart.size(), 3);
}

// Two key sets are compared exactly: the keys written for every line, with null where there is no
// value, and the optional keys written only when there is something to store. A new stored field
// has to be added to one of them.
TEST(CartItemTest, TheStoredFormHoldsExactlyItsKeysAndNeverTheStockSnapshot)
{
    const QSet<QString> always{u"productId"_s, u"name"_s, u"imageUrl"_s, u"quantity"_s, u"pricesIqd"_s,
                               u"pricesUsd"_s, u"selectedPriceTier"_s, u"selectedCurrency"_s,
                               u"costInPrimaryCurrency"_s, u"discountId"_s, u"appliedDiscount"_s,
                               u"discountAmount"_s, u"discountedUnitPrice"_s, u"totalPrice"_s, u"subtotalPrice"_s,
                               u"formattedDiscount"_s, u"isComposite"_s, u"modifiersPriceAdjustment"_s,
                               u"requiresSerialTracking"_s, u"fullDisplayName"_s};
    CartItem plain = plainLine(1000, 1);
    // The snapshot and the empty serial list are set on purpose: neither may add a key to the
    // stored map.
    plain.stockSnapshot = 12;
    plain.serialNumbers = QList<SerialNumber>{};
    const QVariantMap bare = plain.toMap();
    EXPECT_EQ(keysOf(bare), always);
    // value() also returns null for a missing key, so it is the key-set check above that proves
    // these are present.
    for (const QString &key : {u"imageUrl"_s, u"costInPrimaryCurrency"_s, u"discountId"_s, u"appliedDiscount"_s,
                               u"formattedDiscount"_s})
        EXPECT_TRUE(bare.value(key).isNull()) << key.toStdString();

    // These eight keys appear only when their part of the line has content, so they join the
    // expected set for the full line.
    QSet<QString> everything = always;
    for (const QString &key : {u"variantId"_s, u"variant"_s, u"variantDisplayName"_s, u"compositeComponents"_s,
                               u"selectedModifiers"_s, u"serialNumbers"_s, u"modifiersDisplayText"_s, u"unit"_s})
        everything.insert(key);
    const CartItem full = fullLine();
    const QVariantMap stored = full.toMap();
    EXPECT_EQ(keysOf(stored), everything);
    EXPECT_EQ(stored.value(u"formattedDiscount"_s), u"10.0%"_s);
    EXPECT_EQ(stored.value(u"fullDisplayName"_s), u"تيشيرت (أحمر - L)"_s);
    EXPECT_EQ(stored.value(u"variant"_s).toMap(), redVariant().toMap());
    EXPECT_EQ(stored.value(u"appliedDiscount"_s).toMap(), full.appliedDiscount->toJson());
    // Serials are kept in their cloud form: no id.
    const QVariantMap serial = stored.value(u"serialNumbers"_s).toList().at(0).toMap();
    // The count is exact, so adding or removing a stored serial field means updating this number.
    EXPECT_EQ(serial.size(), 23);
    EXPECT_FALSE(serial.contains(u"id"_s));
    EXPECT_EQ(keysOf(SelectedModifier{u"g"_s, u"o"_s, 1}.toMap()),
              (QSet<QString>{u"modifierGroupName"_s, u"optionName"_s, u"priceAdjustment"_s}));
}

// Storing and reading back must lose only the stock snapshot and the serial ids. Both are
// therefore cleared from the expected line, and everything else is compared as it was.
TEST(CartItemTest, ALineReadsBackWithEveryFieldButTheSnapshotAndItsSerialIds)
{
    const CartItem full = fullLine();
    const CartItem back = CartItem::fromMap(full.toMap());
    CartItem expected = full;
    expected.stockSnapshot.reset();
    for (SerialNumber &serial : *expected.serialNumbers)
        serial.id.reset();
    expectSameLine(back, expected);

    CartItem plain = plainLine(1000, 1);
    expectSameLine(CartItem::fromMap(plain.toMap()), plain);

    // An empty serial list is not stored, so it reads back as none.
    plain.serialNumbers = QList<SerialNumber>{};
    EXPECT_FALSE(CartItem::fromMap(plain.toMap()).serialNumbers.has_value());

    // What an older line lacks reads as its default; the derived keys are computed afresh.
    QVariantMap older{{u"productId"_s, u"p1"_s}, {u"name"_s, u"شاي"_s}, {u"selectedPriceTier"_s, u"retail"_s},
                      {u"selectedCurrency"_s, u"IQD"_s}, {u"pricesIqd"_s, QVariantMap{{u"retail"_s, 750}}},
                      {u"totalPrice"_s, 1}, {u"fullDisplayName"_s, u"غلط"_s}};
    // The stored total of 1 and the wrong display name must not survive: the total is worked out
    // again as 1×750 and the display name comes from the name.
    const CartItem read = CartItem::fromMap(older);
    EXPECT_EQ(read.quantity, 1);
    EXPECT_EQ(read.modifiersPriceAdjustment, 0);
    EXPECT_FALSE(read.isComposite);
    EXPECT_EQ(read.totalPrice(), 750);
    EXPECT_EQ(read.fullDisplayName(), u"شاي"_s);
    // A modifier is read more leniently than a line: an empty map gives empty texts and an
    // adjustment of 0 instead of an error.
    EXPECT_EQ(SelectedModifier::fromMap({}), (SelectedModifier{QString(), QString(), 0}));
}

// Reading fails with FormatError when a required key is missing or null, or when a value has the
// wrong type, even deep inside a nested map. Text is not converted to a number, so a quantity of
// "2" is refused, although a line without any quantity reads as 1.
TEST(CartItemTest, ALineThatIsNoLineIsRefused)
{
    // Each row spoils one key of this readable line, so an exception can be put down to that key
    // alone.
    const QVariantMap valid = plainLine(1000, 1).toMap();
    struct Case {
        const char *name;
        QString key;
        QVariant value;  // invalid: the key removed
    };
    // An empty initialiser makes an invalid QVariant, which removes the key. The null currency
    // holds a nullptr instead, which is valid, so the key stays in the map with a null value.
    const Case cases[] = {
        {"no product", u"productId"_s, {}},
        {"numeric product", u"productId"_s, 7},
        {"no name", u"name"_s, {}},
        {"no tier", u"selectedPriceTier"_s, {}},
        {"null currency", u"selectedCurrency"_s, QVariant::fromValue(nullptr)},
        {"quantity as text", u"quantity"_s, u"2"_s},
        {"adjustment as text", u"modifiersPriceAdjustment"_s, u"5"_s},
        {"a price as text", u"pricesIqd"_s, QVariantMap{{u"retail"_s, u"1000"_s}}},
        {"prices not a map", u"pricesUsd"_s, QVariantList{1}},
        {"numeric variant id", u"variantId"_s, 4},
        {"a component that is not a map", u"compositeComponents"_s, QVariantList{u"tea"_s}},
        {"a modifier that is not a map", u"selectedModifiers"_s, QVariantList{5}},
        {"a modifier with a text adjustment", u"selectedModifiers"_s,
         QVariantList{QVariantMap{{u"priceAdjustment"_s, u"5"_s}}}},
        {"a serial that is not a map", u"serialNumbers"_s, QVariantList{u"IMEI"_s}},
        {"a discount without its type", u"appliedDiscount"_s, QVariantMap{{u"id"_s, u"d"_s}}},
        {"a discount that is not a map", u"appliedDiscount"_s, u"10%"_s},
        {"a variant with a text price", u"variant"_s,
         QVariantMap{{u"productId"_s, u"p1"_s}, {u"pricesIqd"_s, QVariantMap{{u"retail"_s, u"x"_s}}}}},
        {"composite flag as text", u"isComposite"_s, u"yes"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap bad = valid;
        if (c.value.isValid())
            bad.insert(c.key, c.value);
        else
            bad.remove(c.key);
        EXPECT_THROW(CartItem::fromMap(bad), FormatError);
    }
}

// A product becomes a line of quantity 1 with its first image and its current stock as the
// snapshot. The unit is the sale unit if there is one, then the purchase unit, then the plain
// unit.
TEST(CartItemTest, ALineFromAProductCarriesItsPricesCostImageUnitAndStock)
{
    Product product;
    product.id = u"p9"_s;
    product.name = u"زيت"_s;
    product.imageUrls = {u"https://img.example/a.jpg"_s, u"https://img.example/b.jpg"_s};
    product.pricesIqd = {{u"retail"_s, 5000}};
    product.pricesUsd = {{u"retail"_s, 3.5}};
    product.costPriceInPrimaryCurrency = 4000;
    product.unit = u"piece"_s;
    product.purchaseUnit = u"carton"_s;
    product.stock = 17;
    // There is no wholesale price in dollars, so the line keeps the wholesale tier but its unit
    // price is the retail 3.5.
    const CartItem line = CartItem::fromProduct(product, u"USD"_s, u"wholesale"_s);
    EXPECT_EQ(line.productId, u"p9"_s);
    EXPECT_EQ(line.name, u"زيت"_s);
    EXPECT_EQ(line.imageUrl, u"https://img.example/a.jpg"_s);
    EXPECT_EQ(line.quantity, 1);
    EXPECT_EQ(line.pricesUsd, product.pricesUsd);
    EXPECT_EQ(line.selectedCurrency, u"USD"_s);
    EXPECT_EQ(line.selectedPriceTier, u"wholesale"_s);
    EXPECT_EQ(line.costInPrimaryCurrency, 4000);
    EXPECT_EQ(line.unit, u"carton"_s);
    EXPECT_EQ(line.stockSnapshot, 17);
    EXPECT_FALSE(line.variantId || line.appliedDiscount || line.serialNumbers || line.selectedModifiers);
    EXPECT_EQ(line.unitPrice(), 3.5);

    // Setting the sale unit and then removing both special units walks through the order of
    // preference: carton above, then bottle, then piece.
    product.saleUnit = u"bottle"_s;
    EXPECT_EQ(CartItem::fromProduct(product, u"IQD"_s, u"retail"_s).unit, u"bottle"_s);
    product.saleUnit.reset();
    product.purchaseUnit.reset();
    EXPECT_EQ(CartItem::fromProduct(product, u"IQD"_s, u"retail"_s).unit, u"piece"_s);
    product.imageUrls.clear();
    EXPECT_FALSE(CartItem::fromProduct(product, u"IQD"_s, u"retail"_s).imageUrl.has_value());
    // A line needs a product id, so a product without one is refused with an exception.
    product.id.reset();
    EXPECT_THROW(CartItem::fromProduct(product, u"IQD"_s, u"retail"_s), AppError);
}

// copyWith changes only the fields named in its argument, and an empty argument gives an equal
// line. Empty lists and false count as named values, so they overwrite what was there.
TEST(CartItemTest, CopyWithClearsTheDiscountAndItsIdTogetherAndKeepsTheRest)
{
    const CartItem full = fullLine();
    expectSameLine(full.copyWith({}), full);

    // Clearing wins even when a new discount is passed in the same call, and it removes the
    // discount id as well.
    const CartItem cleared = full.copyWith({.appliedDiscount = fixed(100), .clearDiscount = true});
    EXPECT_FALSE(cleared.appliedDiscount.has_value());
    EXPECT_FALSE(cleared.discountId.has_value());
    EXPECT_EQ(cleared.stockSnapshot, 9);

    const Discount hundred = fixed(100);
    const CartItem changed = full.copyWith({.quantity = 4,
                                            .appliedDiscount = hundred,
                                            .serialNumbers = QList<SerialNumber>{},
                                            .requiresSerialTracking = false});
    EXPECT_EQ(changed.quantity, 4);
    EXPECT_EQ(changed.appliedDiscount, hundred);
    // Replacing the discount without clearing leaves the id as it was, here still "disc-7".
    EXPECT_EQ(changed.discountId, full.discountId);
    EXPECT_EQ(changed.serialNumbers, QList<SerialNumber>{});
    EXPECT_FALSE(changed.requiresSerialTracking);
    // Putting the four changed fields back must reproduce the full line, which shows that copyWith
    // touched nothing else.
    CartItem rest = changed;
    rest.quantity = full.quantity;
    rest.appliedDiscount = full.appliedDiscount;
    rest.serialNumbers = full.serialNumbers;
    rest.requiresSerialTracking = full.requiresSerialTracking;
    expectSameLine(rest, full);
}

// Whole quantities are shown without decimals and others with two. Discount texts use one decimal
// and the line's currency, and a line without a discount or modifiers has no such text.
TEST(CartItemTest, DisplayTextsOfNameQuantityDiscountAndModifiers)
{
    CartItem line = plainLine(1000, 2);
    EXPECT_EQ(line.displayQuantity(), u"2"_s);
    line.quantity = 2.5;
    EXPECT_EQ(line.displayQuantity(), u"2.50"_s);
    // 0.125 is exact in binary, so this is a true tie between 0.12 and 0.13, and it must round up.
    line.quantity = 0.125;
    EXPECT_EQ(line.displayQuantity(), u"0.13"_s);
    EXPECT_EQ(line.fullDisplayName(), u"شاي"_s);
    // An empty variant name counts as none, so no empty brackets follow the product name.
    line.variantDisplayName = u""_s;
    EXPECT_EQ(line.fullDisplayName(), u"شاي"_s);
    line.variantDisplayName = u"كبير"_s;
    EXPECT_EQ(line.fullDisplayName(), u"شاي (كبير)"_s);

    EXPECT_FALSE(line.formattedDiscount().has_value());
    line.appliedDiscount = fixed(2500);
    EXPECT_EQ(line.formattedDiscount(), u"2500.0 IQD"_s);
    line.selectedCurrency = u"USD"_s;
    line.appliedDiscount = fixed(1.5);
    EXPECT_EQ(line.formattedDiscount(), u"1.5 USD"_s);

    EXPECT_FALSE(line.modifiersDisplayText().has_value());
    line.selectedModifiers = QList<SelectedModifier>{};
    EXPECT_FALSE(line.modifiersDisplayText().has_value());
    // Only a positive adjustment is shown, rounded to a whole number, so 1250.4 becomes +1250
    // while 0 and -100 leave just the option name. Options are joined by line breaks, with none
    // after the last.
    line.selectedModifiers = QList<SelectedModifier>{{u"الحجم"_s, u"كبير"_s, 1250.4}, {u"السكر"_s, u"بدون"_s, 0},
                                                     {u"الخصم"_s, u"عرض"_s, -100}};
    EXPECT_EQ(line.modifiersDisplayText(), u"  + كبير (+1250)\n  + بدون\n  + عرض"_s);
}

// A variant id is trimmed before use as a key, and one made only of spaces gives no key, as if the
// line had no variant.
TEST(CartItemTest, TheVariantKeyIsTrimmedAndABundleSellsItsComponentsOnlyWhenItHasThem)
{
    CartItem line = plainLine(1000, 1);
    EXPECT_FALSE(line.variantKey().has_value());
    line.variantId = u" red "_s;
    EXPECT_EQ(line.variantKey(), u"red"_s);
    line.variantId = u"  "_s;
    EXPECT_FALSE(line.variantKey().has_value());
    EXPECT_FALSE(line.sellsComponents());
    // The composite flag alone is not enough; the list must also hold at least one component, and
    // a default-built one will do.
    line.isComposite = true;
    line.compositeComponents = QList<CompositeComponent>{};
    EXPECT_FALSE(line.sellsComponents());
    line.compositeComponents = QList<CompositeComponent>{CompositeComponent{}};
    EXPECT_TRUE(line.sellsComponents());
}

} // namespace
} // namespace norvale::test
