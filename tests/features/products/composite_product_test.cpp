/*
 * Checks the prices, costs, stock and stored forms of a composite product against hand-computed
 * figures. Small helpers build components, bundles and cloud documents, and the tests pass them
 * through the calculation methods, which take prices, costs and stock as maps, and then through
 * the two readers and writers. The local map and the cloud document spell enumerations, times and
 * absent values differently, so the same data is often run through both. A fake clock supplies the
 * time that stands in for a missing or unreadable cloud date.
 */
#include "features/products/domain/composite_product.h"

#include "core/base/app_error.h"
#include "core/cloud/document_snapshot.h"
#include "zone_guard.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The time the fake clock reports. A createdAt equal to it can only have come from the clock,
// since no test document carries this instant.
const Timestamp kReadAt = Timestamp::fromMillis(1'765'000'000'000);

// Without an own cost the component is costed from the map handed to the calculation; without a
// variant its stock is looked up under the product id.
CompositeComponent component(const QString &product, int quantity, std::optional<double> ownCost = std::nullopt,
                             std::optional<QString> variant = std::nullopt)
{
    CompositeComponent c;
    c.componentProductId = product;
    c.quantity = quantity;
    c.costPriceInPrimaryCurrency = ownCost;
    c.variantId = variant;
    return c;
}

CompositeProduct bundleOf(QList<CompositeComponent> components, CompositePricingType type)
{
    CompositeProduct b;
    b.components = std::move(components);
    b.pricingType = type;
    return b;
}

// The document data holds no id, so the reader takes it from the last segment of this path, "c1".
DocumentSnapshot cloudDoc(const QVariantMap &data)
{
    return DocumentSnapshot(CloudPath::parse(u"shops/s1/composite_products/c1"), data);
}

TEST(CompositeProductTest, PriceCostOfGoodsAndMargin)
{
    const QHash<QString, double> prices{{u"a"_s, 1500}, {u"b"_s, 2000}};
    const QHash<QString, double> costs{{u"a"_s, 1000}, {u"b"_s, 3000}};
    // The parts add up to 2 x 1500 + 1 x 2000 = 5000, the base from which the discounted rows
    // below are worked out.
    CompositeProduct b = bundleOf({component(u"a"_s, 2), component(u"b"_s, 1)}, CompositePricingType::SUM);
    EXPECT_EQ(b.calculatePrice(prices), 5000);
    EXPECT_EQ(b.calculatePrice({{u"a"_s, 1500}}), 3000);  // a product missing from the map counts 0

    struct Row {
        CompositePricingType type;
        std::optional<double> fixed;
        std::optional<double> percent;
        double price;
    };
    // Ten percent off 5000 leaves 4500. A FIXED bundle without a price costs 0, and one with a
    // price costs exactly that, 7000, whatever its parts or its discount percentage say.
    const Row rows[] = {
        {CompositePricingType::DISCOUNTED, std::nullopt, 10, 4500},
        {CompositePricingType::DISCOUNTED, std::nullopt, std::nullopt, 5000},
        // The percentage is held within 0..100: never a negative price, never above the parts.
        {CompositePricingType::DISCOUNTED, std::nullopt, 150, 0},
        {CompositePricingType::DISCOUNTED, std::nullopt, -20, 5000},
        {CompositePricingType::FIXED, std::nullopt, std::nullopt, 0},
        {CompositePricingType::FIXED, 7000, 10, 7000},
    };
    // Each row changes a fresh copy of b, so a price or percentage set for one row cannot reach
    // the next.
    for (const Row &row : rows) {
        SCOPED_TRACE(compositePricingTypeName(row.type).toStdString());
        CompositeProduct priced = b;
        priced.pricingType = row.type;
        priced.fixedPrice = row.fixed;
        priced.discountPercentage = row.percent;
        EXPECT_EQ(priced.calculatePrice(prices), row.price);
    }

    // b's own cost wins over the cost map.
    b.components[1] = component(u"b"_s, 1, 2000);
    // The map gives 2 x 1000 for a, and b brings its own 2000 instead of the map's 3000, hence
    // 4000. Against the price of 5000 that leaves a profit of 1000, and 1000 / 5000 is a margin of
    // 20 percent.
    EXPECT_EQ(b.calculateCOGS(costs), 4000);
    EXPECT_EQ(b.calculateGrossProfit(costs, prices), 1000);
    EXPECT_EQ(b.calculateProfitMargin(costs, prices), 20);
    // This bundle has no fixed price, so its price is 0 and a margin would mean dividing by zero;
    // the answer is 0 instead.
    EXPECT_EQ(bundleOf({component(u"a"_s, 1)}, CompositePricingType::FIXED).calculateProfitMargin(costs, prices), 0);
}

TEST(CompositeProductTest, AvailableStock)
{
    const CompositeProduct b =
        bundleOf({component(u"a"_s, 2), component(u"b"_s, 1, std::nullopt, u"v"_s)}, CompositePricingType::SUM);
    // The scarcest component decides: 7 / 2 rounds down to 3, and variant v allows 3. The 100
    // filed under b is ignored because that component names a variant. With 5 of a, the next line
    // gets 5 / 2 = 2, and a variant missing from the map counts as 0.
    EXPECT_EQ(b.calculateAvailableStock({{u"a"_s, 7}, {u"v"_s, 3}, {u"b"_s, 100}}), 3);
    EXPECT_EQ(b.calculateAvailableStock({{u"a"_s, 5}, {u"v"_s, 3}}), 2);
    EXPECT_EQ(b.calculateAvailableStock({{u"a"_s, 7}}), 0);
    EXPECT_EQ(bundleOf({}, CompositePricingType::SUM).calculateAvailableStock({}), 0);
    // A component that takes none of its product allows no bundles.
    EXPECT_EQ(bundleOf({component(u"a"_s, 0)}, CompositePricingType::SUM).calculateAvailableStock({{u"a"_s, 9}}), 0);

    // Manual mode answers with the count entered by hand, or 0 when none was entered. The 12 comes
    // back even with an empty stock map, where the automatic count would be 0.
    CompositeProduct manual = b;
    manual.stockMode = CompositeStockMode::MANUAL;
    EXPECT_EQ(manual.calculateAvailableStock({{u"a"_s, 7}}), 0);
    manual.manualStock = 12;
    EXPECT_EQ(manual.calculateAvailableStock({}), 12);
}

TEST(CompositeProductTest, TheLocalAndTheCloudReaderTellEnumerationsApart)
{
    const FakeClock clock(kReadAt);
    const QVariantMap fields{{u"name"_s, u"باقة"_s}, {u"pricingType"_s, u"CompositePricingType.DISCOUNTED"_s},
                             {u"stockMode"_s, u"CompositeStockMode.MANUAL"_s}};
    // The local reader understands names prefixed with their type, and the bare "SUM" further down
    // too. The cloud reader given the same prefixed texts does not throw but falls back to FIXED
    // and AUTO, so local text passed to it unchanged would silently lose the discount.
    const CompositeProduct local = CompositeProduct::fromMap(fields, clock);
    EXPECT_EQ(local.pricingType, CompositePricingType::DISCOUNTED);
    EXPECT_EQ(local.stockMode, CompositeStockMode::MANUAL);
    const CompositeProduct cloud = CompositeProduct::fromFirestore(cloudDoc(fields), clock);
    EXPECT_EQ(cloud.pricingType, CompositePricingType::FIXED);
    EXPECT_EQ(cloud.stockMode, CompositeStockMode::AUTO);
    EXPECT_EQ(cloud.id, u"c1"_s);
    EXPECT_EQ(CompositeProduct::fromMap({{u"pricingType"_s, u"SUM"_s}}, clock).pricingType, CompositePricingType::SUM);
}

TEST(CompositeProductTest, CloudTimesAndWholeNumbers)
{
    const FakeClock clock(kReadAt);
    // Puts one value into an otherwise empty cloud document and returns the createdAt read from
    // it, so the other fields must be allowed to be absent.
    const auto createdAt = [&clock](const QVariant &value) {
        return CompositeProduct::fromFirestore(cloudDoc({{u"createdAt"_s, value}}), clock).createdAt;
    };
    EXPECT_EQ(createdAt(QVariantMap{{u"seconds"_s, 1'700'000'000}, {u"nanoseconds"_s, 42}}), Timestamp(1'700'000'000, 42));
    EXPECT_EQ(createdAt(u"not a date"_s), kReadAt);
    EXPECT_EQ(createdAt(u"2024-05-01T07:00:00Z"_s), *Timestamp::fromIso(u"2024-05-01T07:00:00Z"));
    EXPECT_EQ(createdAt(QVariant()), kReadAt);
    // 1e20 seconds lies beyond the 64-bit limit of about 9.2e18. Unlike unreadable text, which
    // yields the clock's time, such a number is refused.
    EXPECT_THROW(createdAt(QVariantMap{{u"seconds"_s, 1e20}}), FormatError);
    // A local time text that does not parse is damaged data.
    EXPECT_THROW(CompositeProduct::fromMap({{u"createdAt"_s, u"yesterday"_s}}, clock), FormatError);

    struct Row {
        const char *what;
        QVariant quantity;
        std::optional<int> read;  // none: the read fails
    };
    // An absent quantity means 1. A double is accepted only when it is whole, so 2.5 is not cut
    // down to 2, and digits given as text are refused.
    const Row rows[] = {
        {"absent", QVariant(), 1}, {"integer", 3, 3}, {"whole double", 2.0, 2}, {"fraction", 2.5, std::nullopt},
        {"text", u"2"_s, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        QVariantMap map{{u"componentProductId"_s, u"a"_s}};
        // An invalid variant stands for a missing key, so nothing is inserted for it.
        if (row.quantity.isValid())
            map.insert(u"quantity"_s, row.quantity);
        if (row.read)
            EXPECT_EQ(CompositeComponent::fromMap(map).quantity, *row.read);
        else
            EXPECT_THROW(CompositeComponent::fromMap(map), FormatError);
    }
    EXPECT_EQ(CompositeProduct::fromMap({{u"manualStock"_s, 4.0}}, clock).manualStock, 4);
    EXPECT_THROW(CompositeProduct::fromMap({{u"manualStock"_s, u"4"_s}}, clock), FormatError);
    // A list entry that is not a map makes the whole document fail; the entry is not skipped.
    EXPECT_THROW(CompositeProduct::fromFirestore(cloudDoc({{u"components"_s, QVariantList{u"a"_s}}}), clock), FormatError);
}

TEST(CompositeProductTest, BothFormsRoundTripInEveryZone)
{
    // Gives the fields telling values, among them both false flags, so that one lost on the way
    // shows up as an inequality.
    CompositeProduct b = bundleOf({component(u"a"_s, 2, 1000.5, u"v1"_s), component(u"b"_s, 1)},
                                  CompositePricingType::DISCOUNTED);
    b.id = u"c1"_s;
    b.name = u"باقة الفطور"_s;
    b.description = u"شاي وخبز"_s;
    b.productId = u"p-own"_s;
    b.shopId = u"s1"_s;
    b.components[1].componentName = u"خبز"_s;
    b.discountPercentage = 10;
    b.fixedPrice = 9000;
    b.stockMode = CompositeStockMode::MANUAL;
    b.manualStock = 5;
    b.imageUrl = u"https://img/x.jpg"_s;
    b.imageUrls = {u"local://s1/c1/0.jpg"_s};
    b.category = u"فطور"_s;
    b.isActive = false;
    b.showInOnlineStore = false;
    // The fraction stops at microseconds because the local text carries six decimals; finer digits
    // would not survive the round trip.
    b.createdAt = Timestamp(1'700'000'000, 123'456'000);
    b.updatedAt = Timestamp(1'720'000'000, 999'000);  // another season, another offset where there is one

    // Gathers the createdAt text of each zone. Equal texts collapse to one entry, so a single
    // expected value proves they agree. 1700000000 is 22:13:20 UTC on 14 November 2023, three
    // hours behind that text.
    QSet<QString> localTexts;
    for (const char *zone : kZones) {
        SCOPED_TRACE(zone);
        const ZoneGuard guard(zone);
        const QVariantMap local = b.toMap();
        localTexts.insert(local.value(u"createdAt"_s).toString());
        EXPECT_EQ(local.size(), 18);
        EXPECT_FALSE(local.value(u"createdAt"_s).toString().endsWith(u'Z'));
        EXPECT_EQ(CompositeProduct::fromMap(local), b);
        EXPECT_EQ(CompositeProduct::fromFirestore(cloudDoc(b.toFirestore())), b);
    }
    // The text is Iraq's wall clock whatever the machine's zone.
    EXPECT_EQ(localTexts, QSet<QString>{u"2023-11-15T01:13:20.123456"_s});
    EXPECT_FALSE(b.toFirestore().contains(u"id"_s));
    // An unset value is written as an explicit null in the local map, while the cloud form leaves
    // its key out.
    CompositeProduct bare;
    EXPECT_EQ(bare.toMap().value(u"fixedPrice"_s).typeId(), QMetaType::Nullptr);
    EXPECT_FALSE(bare.toFirestore().contains(u"fixedPrice"_s));
}

TEST(CompositeProductTest, CopiesAndTheDisplayImage)
{
    CompositeProduct b;
    b.name = u"x"_s;
    // An empty option among the changes keeps the original's value; only the id and the active
    // flag differ here.
    const CompositeProduct copy = b.copyWith({std::nullopt, u"c9"_s, false, std::nullopt});
    EXPECT_EQ(copy.id, u"c9"_s);
    EXPECT_FALSE(copy.isActive);
    EXPECT_EQ(copy.name, u"x"_s);
    EXPECT_EQ(copy.createdAt, b.createdAt);
    EXPECT_EQ(component(u"a"_s, 1, 5.0).copyWith(4), component(u"a"_s, 4, 5.0));

    // The image is picked in steps: the first web address in the list, even behind a local one,
    // then the first list entry, then the single address when the list is empty, and nothing when
    // that is unset too.
    EXPECT_FALSE(b.displayImageUrl().has_value());
    b.imageUrl = u"single"_s;
    EXPECT_EQ(b.displayImageUrl(), u"single"_s);
    b.imageUrls = {u"local://a.jpg"_s, u"https://img/b.jpg"_s};
    EXPECT_EQ(b.displayImageUrl(), u"https://img/b.jpg"_s);
    b.imageUrls = {u"local://a.jpg"_s, u"local://b.jpg"_s};
    EXPECT_EQ(b.displayImageUrl(), u"local://a.jpg"_s);
}

} // namespace
} // namespace norvale::test
