#include "product_entry_fixture.h"

#include "features/inventory/domain/cost_layer.h"
#include "shared/utils/arabic_text_utils.h"
#include "shared/utils/barcode_utils.h"
#include "features/brands/data/brand_local_records.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace norvale::test {
namespace {

class ProductEntryServiceTest : public ProductCloudFixture {
protected:
    void SetUp() override
    {
        ProductCloudFixture::SetUp();
        entry.till.machine.setOnline(false);
    }

    // A product already in the shop, entered the way the catalogue stores it.
    Product existing(const QString &name, const std::optional<QString> &barcode = std::nullopt)
    {
        Product p = sellable(name);
        p.barcode = barcode;
        return entry.till.run(entry.till.products.addProduct(kShop, p));
    }

    QList<CostLayer> layersOf(const Product &p)
    {
        QList<CostLayer> found;
        for (const CostLayer &layer : InventoryLocalRecords(*entry.till.machine.local).getAllCostLayers(kShop))
            if (layer.productId == p.id)
                found.append(layer);
        return found;
    }

    EntryTill entry{cloud};
};

TEST_F(ProductEntryServiceTest, NameKeysFoldWhatReadersTakeForTheSameName)
{
    const ProductEntryService &s = entry.service;
    struct Case {
        QString a, b;
        bool same;
    };
    const QList<Case> cases{
        {u"  أحمد  "_s, u"احمد"_s, true},
        {u"أحـــمد"_s, u"احمد"_s, true},  // tatweel between the letters
        {u"أحمد  "_s, u"احمد"_s, true},
        {u"مكتبة"_s, u"مكتبه"_s, true},
        {u"Cola"_s, u"cola"_s, true},
        {u"إِبْرَة"_s, u"ابره"_s, true},  // short vowels and sukun
        {u"مؤمن"_s, u"مومن"_s, true},
        {u"شاطئ"_s, u"شاطي"_s, true},
        {u"مستشفى"_s, u"مستشفي"_s, true},
        {u"زيت   زيتون"_s, u"زيت\u00A0زيتون"_s, true},  // any run of white space is one blank
        {u"شاي"_s, u"شاي اخضر"_s, false},
        {u"علي"_s, u"عالي"_s, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a.toStdString() + " / " + c.b.toStdString());
        EXPECT_EQ(s.nameKey(c.a) == s.nameKey(c.b), c.same) << s.nameKey(c.a).toStdString();
        // The index's one-pass key is the normal form, lower-cased.
        EXPECT_EQ(s.nameKey(c.a), s.normalizeArabicText(c.a).toLower());
        EXPECT_EQ(s.nameKey(c.b), s.normalizeArabicText(c.b).toLower());
    }
    for (const QString &name : {u" أحمد ـ"_s, u"ÀÉÎ Straße"_s, u"ǅemal"_s, u"\u00A0Cola\u2003Zero\t"_s})
        EXPECT_EQ(s.nameKey(name), s.normalizeArabicText(name).toLower()) << name.toStdString();
    // A blank that reaches the end only once a tatweel is gone stays: there is no second trim.
    EXPECT_EQ(s.normalizeArabicText(u" أحمد ـ"_s), u"احمد "_s);
    // The shared search key leaves ؤ and ئ alone: the two keys are never interchangeable.
    EXPECT_NE(s.normalizeArabicText(u"مؤمن"_s), normalizeArabicText(u"مؤمن"_s));
    EXPECT_EQ(s.normalizeArabicText(u"أحمد"_s), normalizeArabicText(u"أحمد"_s));
}

// A table's look-up of names walks the shop once, testing each stored name against its keys in
// place: it finds exactly the products a plain walk comparing normal forms finds, the oldest of
// each name first, whatever lengths, cases, marks and blanks the names come in and in whatever order.
TEST_F(ProductEntryServiceTest, ATablesNameLookUpFindsWhatAPlainWalkFinds)
{
    const ProductEntryService &s = entry.service;
    std::mt19937 random(7);
    const QStringList pieces{u"ا"_s, u"أ"_s, u"إ"_s, u"ة"_s, u"ه"_s, u"ى"_s, u"ي"_s, u"ـ"_s, u"\u064E"_s, u" "_s,
                             u"\u00A0"_s, u"\u2003"_s, u"A"_s, u"a"_s, u"ß"_s, u"ǅ"_s, u"İ"_s, u"Ω"_s, u"w"_s};
    constexpr int kStored = 150;
    std::vector<int> order(kStored);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    QList<Product> stored;
    for (int i = 0; i < kStored; ++i) {
        QString name;
        // Now and then a long name, so a short one after it can't read what the long one left.
        const int length = 1 + int(random() % (i % 10 == 0 ? 40 : 6));
        for (int k = 0; k < length; ++k)
            name += pieces[random() % pieces.size()];
        Product p = sellable(name);
        p.id = u"walk-"_s + QString::number(i);
        p.shopId = kShop;
        p.createdAt = Timestamp::fromMillis(1'700'000'000'000 + order[i] * 1000LL);
        ProductLocalRecords(*entry.till.machine.local).saveProduct(kShop, p);
        stored.append(p);
    }
    const auto plainKey = [&](const QString &name) { return s.normalizeArabicText(name).toLower(); };
    for (int round = 0; round < 20; ++round) {
        QSet<QString> keys{u"لا يوجد"_s};
        for (int k = 0; k < 8; ++k)
            keys.insert(plainKey(stored[random() % stored.size()].name));
        qsizetype found = 0;
        QHash<QString, const Product *> oldest;
        for (const Product &p : std::as_const(stored)) {
            const QString key = plainKey(p.name);
            if (!keys.contains(key))
                continue;
            ++found;
            if (!oldest.contains(key) || p.createdAt < oldest[key]->createdAt)
                oldest[key] = &p;
        }
        const ProductEntryService::_ExistingIndex table =
            s._loadExistingFor(kShop, entry.till.products, keys, QSet<QString>{});
        EXPECT_EQ(table.size(), found) << "round " << round;
        for (const QString &key : std::as_const(keys))
            EXPECT_EQ(table.byName(key), oldest.contains(key) ? oldest[key]->id : std::nullopt)
                << "round " << round << ": " << key.toStdString();
    }
}

TEST_F(ProductEntryServiceTest, ANameTheShopHasIsSkippedWhateverItsSpelling)
{
    existing(u"احمد"_s);
    existing(u"مكتبه"_s);
    existing(u"cola"_s);
    for (const QString &name : {u"  أحمد  "_s, u"أحـــمد"_s, u"أحمد  "_s, u"مكتبة"_s, u"Cola"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(entry.add(sellableDraft(name)), ProductEntryResult::kDuplicateName);
    }
    EXPECT_EQ(ProductLocalRecords(*entry.till.machine.local).getAllProducts(kShop).size(), 3);
}

TEST_F(ProductEntryServiceTest, ABatchSeesItsOwnEarlierDrafts)
{
    const QList<ProductEntryResult> results =
        entry.addMany({sellableDraft(u"عصير برتقال"_s), sellableDraft(u"عصير  برتقال "_s), sellableDraft(u"عصير تفاح"_s)});
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0].action, ProductEntryAction::created);
    EXPECT_EQ(results[1], ProductEntryResult::kDuplicateName);
    EXPECT_EQ(results[2].action, ProductEntryAction::created);
    EXPECT_TRUE(entry.addMany({}).isEmpty());
}

TEST_F(ProductEntryServiceTest, ATakenBarcodeIsSkippedBeforeAnyBrandIsMade)
{
    existing(u"بيبسي"_s, u"5449000000996"_s);
    ProductDraft draft = sellableDraft(u"مشروب غازي"_s);
    draft.barcode = u" 5449000000996 "_s;
    draft.brand = u"Pepsi"_s;
    EXPECT_EQ(entry.add(draft), ProductEntryResult::kDuplicateBarcode);
    // The same code in Arabic-Indic digits is the same code.
    draft.barcode = u"\u0665\u0664\u0664\u0669\u0660\u0660\u0660\u0660\u0660\u0660\u0669\u0669\u0666"_s;
    EXPECT_EQ(entry.add(draft), ProductEntryResult::kDuplicateBarcode);
    EXPECT_TRUE(BrandLocalRecords(*entry.till.machine.local).getAllBrands(kShop).isEmpty());

    // The same draft with a free code gets its brand, by name.
    draft.barcode = u"5449000000997"_s;
    const ProductEntryResult created = entry.add(draft);
    ASSERT_EQ(created.action, ProductEntryAction::created);
    EXPECT_EQ(created.product->brand, u"Pepsi"_s);
    EXPECT_FALSE(created.product->brandId) << "the product carries the brand's name only";
    EXPECT_EQ(BrandLocalRecords(*entry.till.machine.local).getAllBrands(kShop).size(), 1);
}

// Mended: any wished code that no product has is kept; only an empty one is generated.
TEST_F(ProductEntryServiceTest, AWishedBarcodeStaysWhateverItsKind)
{
    struct Case {
        QString wished;
        QString saved;
    };
    const QList<Case> kept{
        {u"123"_s, u"123"_s},                      // the dry run calls it no EAN-13
        {u"12a"_s, u"12a"_s},                      // the shop's own code
        {u"036000291452"_s, u"036000291452"_s},    // UPC-A
        {u"96385074"_s, u"96385074"_s},            // EAN-8
        {u"15400141288763"_s, u"15400141288763"_s},  // ITF-14
        {u" 4006381333931 "_s, u"4006381333931"_s},
        // Typed on an Arabic keyboard: kept in the digits a label prints and a scanner types.
        {u"\u0666\u0662\u0668\u0661\u0660\u0660\u0667\u06F0\u06F3\u06F1\u06F2\u06F3\u06F5"_s,
         u"6281007031235"_s},
    };
    int n = 0;
    for (const Case &c : kept) {
        SCOPED_TRACE(c.wished.toStdString());
        ProductDraft draft = sellableDraft(u"صنف "_s + QString::number(++n));
        draft.barcode = c.wished;
        const ProductEntryResult r = entry.add(draft);
        ASSERT_EQ(r.action, ProductEntryAction::created);
        EXPECT_EQ(r.product->barcode, c.saved);
    }
    for (const std::optional<QString> &empty : {std::optional<QString>(), std::optional<QString>(u"   "_s)}) {
        ProductDraft draft = sellableDraft(u"صنف "_s + QString::number(++n));
        draft.barcode = empty;
        const ProductEntryResult r = entry.add(draft, u"u12345"_s);
        ASSERT_EQ(r.action, ProductEntryAction::created);
        const QString code = r.product->barcode.value_or(QString());
        EXPECT_EQ(code.size(), 13);
        EXPECT_TRUE(code.startsWith(u"212"_s)) << "in-store range, then the shop's prefix: " << code.toStdString();
        EXPECT_TRUE(BarcodeUtils::isValidEAN13(code));
    }
}

// Mended: a second draft wishing a code the batch already gave is skipped, never handed a random
// code in place of the one printed on it.
TEST_F(ProductEntryServiceTest, TwoDraftsWishingOneFreeCode)
{
    ProductDraft first = sellableDraft(u"حليب كامل الدسم"_s);
    first.barcode = u"6281007031234"_s;
    ProductDraft second = sellableDraft(u"حليب قليل الدسم"_s);
    second.barcode = u"6281007031234"_s;
    const QList<ProductEntryResult> results = entry.addMany({first, second});
    ASSERT_EQ(results.size(), 2);
    ASSERT_EQ(results[0].action, ProductEntryAction::created);
    EXPECT_EQ(results[0].product->barcode, u"6281007031234"_s);
    EXPECT_EQ(results[1], ProductEntryResult::kDuplicateBarcode);

    // A draft that is skipped gives its code back: the corrected row after it keeps the code.
    ProductDraft noCost = sellableDraft(u"جبن"_s, 0);
    noCost.barcode = u"6281007039999"_s;
    ProductDraft corrected = sellableDraft(u"جبنة"_s);
    corrected.barcode = u"6281007039999"_s;
    const QList<ProductEntryResult> again = entry.addMany({noCost, corrected});
    EXPECT_EQ(again[0], ProductEntryResult::kCostRequired);
    ASSERT_EQ(again[1].action, ProductEntryAction::created);
    EXPECT_EQ(again[1].product->barcode, u"6281007039999"_s);
}

TEST_F(ProductEntryServiceTest, TheDryRunKeepsItsOwnMessages)
{
    existing(u"سكر"_s, u"4006381333931"_s);
    auto coded = [](const QString &name, const QString &code) {
        ProductDraft d = sellableDraft(name);
        d.barcode = code;
        return d;
    };
    ProductDraft variantParent;
    variantParent.name = u"تيشيرت"_s;
    variantParent.hasVariants = true;
    ProductDraft badExpiry = sellableDraft(u"لبن"_s);
    badExpiry.expiryDate = u"قريباً"_s;
    ProductDraft dollarsOnly = sellableDraft(u"شاحن"_s, 0);
    dollarsOnly.lastPurchaseCurrency = u"USD"_s;
    dollarsOnly.lastUnitCostInPurchaseCurrency = 10;

    const QList<ProductDraft> drafts{
        sellableDraft(u"  "_s),
        sellableDraft(u"سُكّر"_s),
        coded(u"رز"_s, u"12a"_s),
        coded(u"عدس"_s, u"123"_s),
        coded(u"حمص"_s, u"4006381333931"_s),
        sellableDraft(u"ملح"_s, 0),
        sellableDraft(u"فلفل"_s, 500, 0, -1),
        sellableDraft(u"كمون"_s, 500, 0, 0),
        variantParent,
        badExpiry,
        dollarsOnly,
        coded(u"بهارات"_s, u"5449000000996"_s),
        coded(u"بهارات مشكلة"_s, u"5449000000996"_s),
        sellableDraft(u"بهارات "_s),
    };
    const QList<ProductEntryResult> expected{
        ProductEntryResult::kNameRequired,
        ProductEntryResult::kNameRepeated,
        ProductEntryResult::kBarcodeNotDigits,
        ProductEntryResult::kBarcodeNotEan13,
        ProductEntryResult::kDuplicateBarcode,
        ProductEntryResult::kCostRequired,
        ProductEntryResult::kStockRequired,  // the price is not the dry run's concern
        ProductEntryResult::kValidRow,       // an item not yet in stock
        ProductEntryResult::kValidRow,
        ProductEntryResult::kUnreadableExpiry,
        ProductEntryResult::kCostRequired,  // a dollar cost does not count here
        ProductEntryResult::kValidRow,
        ProductEntryResult::kDuplicateBarcode,
        ProductEntryResult::kNameRepeated,
    };
    const auto queuedBefore = entry.till.machine.queue->size();
    EXPECT_EQ(entry.validate(drafts), expected);
    EXPECT_EQ(entry.service.validateMany(drafts, entry.service._loadExisting(kShop, entry.till.products)), expected)
        << "the table's own look-up answers as the shop's whole index";
    EXPECT_EQ(entry.till.machine.queue->size(), queuedBefore) << "the dry run writes nothing";
    EXPECT_EQ(entry.rates->reads, 0) << "nor reads the rate";
}

TEST_F(ProductEntryServiceTest, AVariantParentNeedsNeitherPriceNorCostNorStock)
{
    ProductDraft parent;
    parent.name = u"حذاء رياضي"_s;
    parent.hasVariants = true;
    parent.initialStock = 4;
    const ProductEntryResult r = entry.add(parent);
    ASSERT_EQ(r.action, ProductEntryAction::created);
    EXPECT_EQ(r.product->stock, 0) << "a parent's stock is its variants'";
    EXPECT_TRUE(layersOf(*r.product).isEmpty());
    EXPECT_EQ(ProductLocalRecords(*entry.till.machine.local).getProduct(kShop, *r.product->id), r.product);
}

TEST_F(ProductEntryServiceTest, CostPriceAndStockRules)
{
    ProductDraft noCost = sellableDraft(u"ماء"_s, 0, 1000, 5);
    noCost.cost.reset();
    EXPECT_EQ(entry.add(noCost), ProductEntryResult::kCostRequired);

    // Mended: stock entered without a cost still gets its opening layer, at an unknown cost (0),
    // so the till has a layer to sell it from.
    ProductEntryOptions waived;
    waived.enforceCostValidation = false;
    const ProductEntryResult r = entry.add(noCost, kShop, waived);
    ASSERT_EQ(r.action, ProductEntryAction::created);
    EXPECT_EQ(r.product->stock, 5);
    EXPECT_EQ(r.product->profitMargins, Product::generateDefaultMargins());
    const QList<CostLayer> layers = layersOf(*r.product);
    ASSERT_EQ(layers.size(), 1);
    EXPECT_EQ(layers[0].remainingQuantity, 5);
    EXPECT_EQ(layers[0].costInPrimaryCurrency, 0);

    EXPECT_EQ(entry.add(sellableDraft(u"خبز"_s, 500, 0, 3)), ProductEntryResult::kPriceRequired);
    EXPECT_EQ(entry.add(sellableDraft(u"خبز"_s, 500, 1000, -1)), ProductEntryResult::kStockRequired);
    ProductDraft noPriceWaived = sellableDraft(u"خبز"_s, 0, 0, 3);
    EXPECT_EQ(entry.add(noPriceWaived, kShop, waived), ProductEntryResult::kPriceRequired)
        << "the price and stock checks hold whatever the cost rule";

    const ProductEntryResult priced = entry.add(sellableDraft(u"خبز"_s, 800, 1000, 3));
    ASSERT_EQ(priced.action, ProductEntryAction::created);
    EXPECT_EQ(priced.product->costPriceInPrimaryCurrency, 800);
    EXPECT_DOUBLE_EQ(priced.product->profitMargins->value(u"retail"_s), 0.25);
    EXPECT_EQ(layersOf(*priced.product).size(), 1);
}

TEST_F(ProductEntryServiceTest, AProductMayStartAtStockZeroWithoutLayerOrMovement)
{
    const auto queuedBefore = entry.till.machine.queue->size();
    const ProductEntryResult r = entry.add(sellableDraft(u"زيت زيتون"_s, 4000, 6000, 0));
    ASSERT_EQ(r.action, ProductEntryAction::created);
    EXPECT_EQ(r.product->stock, 0);
    EXPECT_TRUE(layersOf(*r.product).isEmpty());
    EXPECT_EQ(entry.till.machine.queue->size(), queuedBefore + 1) << "the product alone, no layer or movement";
    // The cost rule still holds at stock 0.
    ProductDraft noCost = sellableDraft(u"زيت ذرة"_s, 0, 6000, 0);
    noCost.cost.reset();
    EXPECT_EQ(entry.add(noCost), ProductEntryResult::kCostRequired);
}

TEST_F(ProductEntryServiceTest, ADollarCostIsEnteredAtTheRateAndTheLayerKeepsTheRate)
{
    entry.loadRate(1460);
    ProductDraft draft = sellableDraft(u"سماعة"_s, 0, 20000, 2);
    draft.lastPurchaseCurrency = u"USD"_s;
    draft.lastUnitCostInPurchaseCurrency = 10;
    const ProductEntryResult r = entry.add(draft);
    ASSERT_EQ(r.action, ProductEntryAction::created);
    EXPECT_EQ(r.product->costPriceInPrimaryCurrency, 14600);
    EXPECT_EQ(r.product->lastPurchaseCurrency, u"USD"_s);
    EXPECT_EQ(r.product->lastUnitCostInPurchaseCurrency, 10);
    const QList<CostLayer> layers = layersOf(*r.product);
    ASSERT_EQ(layers.size(), 1);
    EXPECT_EQ(layers[0].costInPrimaryCurrency, 14600);
    EXPECT_EQ(layers[0].costInSecondaryCurrency, 10);
    EXPECT_EQ(layers[0].exchangeRate, 1460);
    EXPECT_EQ(layers[0].purchaseCurrency, u"USD"_s);
    EXPECT_EQ(entry.rates->reads, 0) << "a loaded rate is not read again";
}

TEST_F(ProductEntryServiceTest, WithoutAnyRateTheFallbackIsUsedAndRecorded)
{
    struct Case {
        const char *what;
        std::optional<double> repository;
        double used;
    };
    const QList<Case> cases{{"the repository's rate", 1475.0, 1475}, {"a failing repository", std::nullopt, 1500}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        entry.rates->rate = c.repository;
        ProductDraft draft = sellableDraft(u"شاحن "_s + QString::number(++n), 0, 25000, 1);
        draft.lastPurchaseCurrency = u"USD"_s;
        draft.lastUnitCostInPurchaseCurrency = 10;
        const ProductEntryResult r = entry.add(draft);
        ASSERT_EQ(r.action, ProductEntryAction::created);
        EXPECT_EQ(r.product->costPriceInPrimaryCurrency, 10 * c.used);
        const QList<CostLayer> layers = layersOf(*r.product);
        ASSERT_EQ(layers.size(), 1);
        EXPECT_EQ(layers[0].exchangeRate, c.used);
    }

    // A dinar cost records no rate; a draft naming dollars without a dollar cost paid dinars.
    ProductDraft dinars = sellableDraft(u"كيبل"_s, 3000, 5000, 1);
    dinars.lastPurchaseCurrency = u"USD"_s;
    const ProductEntryResult r = entry.add(dinars);
    ASSERT_EQ(r.action, ProductEntryAction::created);
    const QList<CostLayer> layers = layersOf(*r.product);
    ASSERT_EQ(layers.size(), 1);
    EXPECT_EQ(layers[0].costInPrimaryCurrency, 3000);
    EXPECT_EQ(layers[0].purchaseCurrency, u"IQD"_s);
    EXPECT_FALSE(layers[0].exchangeRate);
}

TEST_F(ProductEntryServiceTest, TierDefaultsPrefixesAndThreshold)
{
    struct Prices {
        PriceMap given, stored;
    };
    const QList<Prices> prices{
        {{{u"retail"_s, 1000}}, {{u"retail"_s, 1000}, {u"wholesale"_s, 1000}, {u"vip"_s, 1000}}},
        {{{u"retail"_s, 1000}, {u"wholesale"_s, 0}, {u"vip"_s, 900}},
         {{u"retail"_s, 1000}, {u"wholesale"_s, 1000}, {u"vip"_s, 900}}},
        {{{u"retail"_s, 1000}, {u"wholesale"_s, -5}, {u"online"_s, 700}},
         {{u"retail"_s, 1000}, {u"wholesale"_s, 1000}, {u"vip"_s, 1000}}},
        {{}, {{u"retail"_s, 0}, {u"wholesale"_s, 0}, {u"vip"_s, 0}}},
    };
    for (const Prices &p : prices)
        EXPECT_EQ(ProductEntryService::_applyPriceDefaults(p.given), p.stored);

    const QList<std::pair<QString, QString>> prefixes{
        {u"abcdef"_s, u"99"_s}, {u"xy7z"_s, u"07"_s}, {u"u12345"_s, u"12"_s}, {u"a1b2"_s, u"12"_s}, {u""_s, u"99"_s}};
    for (const auto &[shop, prefix] : prefixes)
        EXPECT_EQ(ProductEntryService::_barcodePrefixFromShopId(shop), prefix) << shop.toStdString();

    ProductDraft draft = sellableDraft(u"قلم"_s);
    draft.pricesIqd = {{u"retail"_s, 1000}, {u"vip"_s, 900}};
    const ProductEntryResult r = entry.add(draft);
    ASSERT_EQ(r.action, ProductEntryAction::created);
    EXPECT_EQ(r.product->lowStockThreshold, 10);
    EXPECT_EQ(r.product->pricesIqd, (PriceMap{{u"retail"_s, 1000}, {u"wholesale"_s, 1000}, {u"vip"_s, 900}}));
    draft.name = u"قلم رصاص"_s;
    draft.lowStockThreshold = 3;
    EXPECT_EQ(entry.add(draft).product->lowStockThreshold, 3);
}

// Mended: a refusal of the catalogue itself reaches the user with its own words.
TEST_F(ProductEntryServiceTest, TheCataloguesOwnRefusalReachesTheUser)
{
    // A batch that read the shop before another window added the same name.
    ProductEntryService::_ExistingIndex stale = entry.service._loadExisting(kShop, entry.till.products);
    QSet<QString> taken;
    existing(u"قهوة"_s);
    ProductEntryOptions options;
    options.existingIndexCache = &stale;
    options.takenBarcodesCache = &taken;
    const ProductEntryResult r = entry.add(sellableDraft(u"قهوة"_s), kShop, options);
    EXPECT_EQ(r, ProductEntryResult::skipped(u"يوجد منتج بنفس الاسم مسبقاً. اختار اسم مختلف أو تعديل المنتج الموجود."_s));
    EXPECT_TRUE(taken.isEmpty()) << "the skipped draft's generated code was given back";
}

// The index holds under a key shared by several products the one the shop's newest-first list
// ends with, whatever order the products are entered in.
TEST_F(ProductEntryServiceTest, TheIndexKeepsTheOldestProductUnderASharedKey)
{
    using Index = ProductEntryService::_ExistingIndex;
    const auto product = [](const QString &id, const QString &name, const QString &barcode, qint64 createdMs) {
        Product p = sellable(name);
        p.id = id;
        p.barcode = barcode;
        p.createdAt = Timestamp::fromMillis(createdMs);
        return p;
    };
    struct Case {
        QList<Product> entered;
        Index::Keeps keeps;
        QString nameHolder, barcodeHolder;
    };
    const QList<Case> cases{
        // An older product entered after a newer one, and the reverse.
        {{product(u"a"_s, u"شاي"_s, u"111"_s, 3000), product(u"b"_s, u"شاي "_s, u" 111"_s, 1000)},
         Index::Keeps::oldest, u"b"_s, u"b"_s},
        {{product(u"a"_s, u"شاي"_s, u"111"_s, 1000), product(u"b"_s, u"شاي "_s, u" 111"_s, 3000)},
         Index::Keeps::oldest, u"a"_s, u"a"_s},
        // Equal times: the greater id, as the stable newest-first order of the key order leaves it,
        // in whichever order they are entered.
        {{product(u"a"_s, u"شاي"_s, u"111"_s, 1000), product(u"b"_s, u"شاي"_s, u"222"_s, 1000),
          product(u"c"_s, u"قهوة"_s, u"111"_s, 1000)},
         Index::Keeps::oldest, u"b"_s, u"c"_s},
        {{product(u"c"_s, u"قهوة"_s, u"111"_s, 1000), product(u"b"_s, u"شاي"_s, u"222"_s, 1000),
          product(u"a"_s, u"شاي"_s, u"111"_s, 1000)},
         Index::Keeps::oldest, u"b"_s, u"c"_s},
        {{product(u"a"_s, u"شاي"_s, u"111"_s, 1000), product(u"b"_s, u"شاي"_s, u"111"_s, 3000)},
         Index::Keeps::later, u"b"_s, u"b"_s},
    };
    for (const Case &c : cases) {
        Index index;
        for (const Product &p : c.entered)
            index.add(p, c.keeps);
        SCOPED_TRACE(c.nameHolder.toStdString());
        EXPECT_EQ(index.byName(entry.service.nameKey(u"شاي"_s)), c.nameHolder);
        EXPECT_EQ(index.byBarcode(u"111"_s), c.barcodeHolder);
        EXPECT_EQ(index.size(), c.entered.size());
    }
    // Made from a list, a later product replaces an earlier one.
    const Index fromList(QList<Product>{product(u"a"_s, u"شاي"_s, u"111"_s, 1000), product(u"b"_s, u"شاي"_s, u"222"_s, 3000)});
    EXPECT_EQ(fromList.byName(entry.service.nameKey(u"شاي"_s)), u"b"_s);
    EXPECT_EQ(fromList.byBarcode(u"111"_s), u"a"_s);
    EXPECT_EQ(fromList.byBarcode(u"333"_s), std::nullopt);

    // A code an indexed product holds is taken though the batch reserved nothing.
    QSet<QString> taken;
    EXPECT_EQ(entry.service._ensureValidBarcode(u"222"_s, u"12"_s, taken, &fromList), std::nullopt);
    EXPECT_TRUE(taken.isEmpty());
    EXPECT_EQ(entry.service._ensureValidBarcode(u"444"_s, u"12"_s, taken, &fromList), u"444"_s);
    EXPECT_TRUE(taken.contains(u"444"_s));
}

// The shop's index is read where the store keeps its products, a product changed since included.
TEST_F(ProductEntryServiceTest, TheShopsIndexFollowsTheStore)
{
    const Product tea = existing(u"شاي"_s, u"6001"_s);
    const Product coffee = existing(u"قهوة"_s, u"6002"_s);
    ProductEntryService::_ExistingIndex before = entry.service._loadExisting(kShop, entry.till.products);
    EXPECT_EQ(before.byName(entry.service.nameKey(u"شاي"_s)), tea.id);
    EXPECT_EQ(before.byBarcode(u"6002"_s), coffee.id);

    // Renamed and given another code, then a third product added and one deleted locally.
    Product renamed = tea;
    renamed.name = u"شاي أخضر"_s;
    renamed.barcode = u"6003"_s;
    ProductLocalRecords(*entry.till.machine.local).saveProduct(kShop, renamed);
    ProductLocalRecords(*entry.till.machine.local).deleteProduct(kShop, *coffee.id);
    const Product sugar = existing(u"سكر"_s);
    const ProductEntryService::_ExistingIndex after = entry.service._loadExisting(kShop, entry.till.products);
    EXPECT_EQ(after.size(), 2);
    EXPECT_FALSE(after.hasName(entry.service.nameKey(u"شاي"_s)));
    EXPECT_EQ(after.byName(entry.service.nameKey(u"شاي اخضر"_s)), tea.id);
    EXPECT_EQ(after.byBarcode(u"6003"_s), tea.id);
    EXPECT_FALSE(after.hasBarcode(u"6001"_s));
    EXPECT_FALSE(after.hasBarcode(u"6002"_s));
    EXPECT_EQ(after.byName(entry.service.nameKey(u"سكر"_s)), sugar.id);
    // The index made before the changes is its own.
    EXPECT_TRUE(before.hasBarcode(u"6001"_s));
}

// One draft's index holds the products it can clash with, found as the shop's whole index finds
// them, and nothing else.
TEST_F(ProductEntryServiceTest, ADraftsOwnIndexHoldsWhatItCanClashWith)
{
    const Product tea = existing(u"شاي"_s, u"6001"_s);
    Product coffee = existing(u"قهوة"_s);
    existing(u"سكر"_s, u"6003"_s);
    // Stored as another till could have left them: a second product of the same name, and a
    // code with spaces around it.
    Product teaAgain = tea;
    teaAgain.id = u"tea-again"_s;
    teaAgain.name = u"  شاي "_s;
    teaAgain.barcode = u"6004"_s;
    teaAgain.createdAt = Timestamp::fromMillis(tea.createdAt.toMillis() + 1000);
    ProductLocalRecords(*entry.till.machine.local).saveProduct(kShop, teaAgain);
    coffee.barcode = u" 6002 "_s;
    ProductLocalRecords(*entry.till.machine.local).saveProduct(kShop, coffee);
    const QString teaKey = entry.service.nameKey(u"شاي"_s);
    const ProductEntryService::_ExistingIndex whole = entry.service._loadExisting(kShop, entry.till.products);
    struct Case {
        const char *name;
        QString nameKey;
        QStringList codes;
        qsizetype size;
    };
    for (const Case &c : {Case{"name", teaKey, {}, 2}, Case{"code", entry.service.nameKey(u"ملح"_s), {u"6002"_s}, 1},
                          Case{"both", teaKey, {u"6002"_s}, 3},
                          Case{"neither", entry.service.nameKey(u"ملح"_s), {u"9999"_s}, 0}}) {
        const ProductEntryService::_ExistingIndex own =
            entry.service._loadExistingFor(kShop, entry.till.products, c.nameKey, c.codes);
        EXPECT_EQ(own.size(), c.size) << c.name;
        EXPECT_EQ(own.byName(c.nameKey), whole.byName(c.nameKey)) << c.name;
        for (const QString &code : c.codes)
            EXPECT_EQ(own.byBarcode(code), whole.byBarcode(code)) << c.name;
        EXPECT_FALSE(own.hasBarcode(u"6003"_s)) << c.name;
    }
    EXPECT_EQ(whole.byName(teaKey), tea.id) << "the oldest keeps the shared name";
    EXPECT_EQ(whole.byBarcode(u"6002"_s), coffee.id);

    // A table's look-up of many keys at once answers as the whole index does for each of them,
    // and holds no product beyond those.
    const QSet<QString> names{teaKey, entry.service.nameKey(u"ملح"_s), entry.service.nameKey(u"فلفل"_s)};
    const QSet<QString> codes{u"6002"_s, u"6004"_s, u"9999"_s};
    const ProductEntryService::_ExistingIndex table = entry.service._loadExistingFor(kShop, entry.till.products, names, codes);
    for (const QString &key : names)
        EXPECT_EQ(table.byName(key), whole.byName(key)) << key.toStdString();
    for (const QString &code : codes)
        EXPECT_EQ(table.byBarcode(code), whole.byBarcode(code)) << code.toStdString();
    EXPECT_EQ(table.size(), 3) << "both teas and the coffee";
    EXPECT_FALSE(table.hasBarcode(u"6003"_s)) << "the sugar was not asked for";
    // Merged into the keys found before, the oldest still keeps a shared key.
    ProductEntryService::_ExistingIndex merged = entry.service._loadExistingFor(kShop, entry.till.products,
                                                                                QSet<QString>{}, QSet<QString>{u"6004"_s});
    merged.addAll(table, ProductEntryService::_ExistingIndex::Keeps::oldest);
    EXPECT_EQ(merged.byName(teaKey), tea.id);
    EXPECT_EQ(merged.byBarcode(u"6004"_s), u"tea-again"_s);
    EXPECT_EQ(merged.byBarcode(u"6002"_s), coffee.id);

    // A draft alone is refused on the same keys, and a draft given no code gets one no product has.
    EXPECT_EQ(entry.add(sellableDraft(u"شاي  "_s)), ProductEntryResult::kDuplicateName);
    ProductDraft salt = sellableDraft(u"ملح"_s);
    salt.barcode = u"6002"_s;
    EXPECT_EQ(entry.add(salt), ProductEntryResult::kDuplicateBarcode);
    salt.barcode.reset();
    const ProductEntryResult made = entry.add(salt);
    ASSERT_EQ(made.action, ProductEntryAction::created);
    ASSERT_TRUE(made.product->barcode);
    EXPECT_TRUE(BarcodeUtils::isValidEAN13(*made.product->barcode)) << made.product->barcode->toStdString();
    EXPECT_FALSE(whole.hasBarcode(*made.product->barcode));
}

TEST_F(ProductEntryServiceTest, ExpiryTextsAreIraqCalendarDays)
{
    struct Case {
        QString typed;
        std::optional<QDate> day;
    };
    const QList<Case> cases{
        {u"2026-03-01"_s, QDate(2026, 3, 1)},
        {u"01/03/2026"_s, QDate(2026, 3, 1)},
        {u"1-3-2026"_s, QDate(2026, 3, 1)},
        {u"01.03.2026"_s, QDate(2026, 3, 1)},
        {u"٠١/٠٣/٢٠٢٦"_s, QDate(2026, 3, 1)},
        {u"2026-03-01T22:30:00Z"_s, QDate(2026, 3, 2)},  // already the 2nd in Baghdad
        {u"2026-03-01T22:30:00"_s, QDate(2026, 3, 1)},   // no zone: Iraq's clock
        {u"31/02/2026"_s, std::nullopt},
        {u"13/13/2026"_s, std::nullopt},
        {u"2026/03/01"_s, std::nullopt},
        {u"قريباً"_s, std::nullopt},
        {u"03/2026"_s, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProductEntryService::_parseExpiryDay(c.typed), c.day) << c.typed.toStdString();

    ProductDraft draft = sellableDraft(u"زبادي"_s);
    draft.expiryDate = u"01/03/2026"_s;
    draft.enableExpiryAlerts = true;
    const ProductEntryResult r = entry.add(draft);
    ASSERT_EQ(r.action, ProductEntryAction::created);
    EXPECT_EQ(r.product->expiryDate, Timestamp::fromIso(u"2026-02-28T21:00:00Z"_s));
    const QList<CostLayer> layers = layersOf(*r.product);
    ASSERT_EQ(layers.size(), 1);
    EXPECT_EQ(layers[0].expiryDate, r.product->expiryDate) << "the opening batch carries the expiry";

    // Mended: an expiry that is no date skips the draft instead of vanishing from it.
    draft.name = u"زبادي بالفواكه"_s;
    draft.expiryDate = u"الشهر الجاي"_s;
    EXPECT_EQ(entry.add(draft), ProductEntryResult::kUnreadableExpiry);
    draft.expiryDate = u"  "_s;
    EXPECT_EQ(entry.add(draft).action, ProductEntryAction::created) << "a blank expiry is no expiry";
}

// Mended: creation and change times are instants, never text that depends on the machine's zone.
TEST_F(ProductEntryServiceTest, CreationTimesAreInstants)
{
    const Timestamp now(1'765'432'100, 123'456'000);
    clock.setNow(now);
    ProductDraft parent;
    parent.name = u"بنطلون"_s;
    parent.hasVariants = true;
    for (const ProductDraft &draft : {sellableDraft(u"مناديل"_s), parent}) {
        SCOPED_TRACE(draft.name.toStdString());
        const ProductEntryResult r = entry.add(draft);
        ASSERT_EQ(r.action, ProductEntryAction::created);
        EXPECT_EQ(r.product->createdAt, now);
        EXPECT_EQ(r.product->updatedAt, now);
        EXPECT_EQ(ProductLocalRecords(*entry.till.machine.local).getProduct(kShop, *r.product->id)->createdAt, now);
    }
}

} // namespace
} // namespace norvale::test
