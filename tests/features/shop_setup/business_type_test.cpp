/*
 * Checks the fixed data kept for each business type and the two functions that settle feature
 * switches between the local and the cloud copy of a shop. rows() is the expected table, and the
 * first test walks it index by index beside allBusinessTypes(), so a new or moved type has to
 * change in both places. The other tests cover what a table cannot show: text that matches no
 * type, lists and maps that must not share their contents with the caller, and the general
 * configuration that two types have in common.
 */
#include "features/shop_setup/domain/business_feature_config.h"
#include "features/shop_setup/domain/business_type.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

using F = AppFeature;

struct Row {
    BusinessType type;
    QString value;
    QString arabicName;
    QList<AppFeature> recommended;
    // Independent of the recommended list: electricalDevices recommends advancedVariants with this
    // off, while socialMedia has it on without that recommendation.
    bool variantsEnabled;
};

// Built on the first call and kept for the whole run, so the returned reference stays valid. The
// order of the rows is part of the expectation, and so is the order of the features inside a row,
// since QList compares position by position.
const QList<Row> &rows()
{
    static const QList<Row> table{
        {BusinessType::autoSpare, u"autoSpare"_s, u"محل ادوات احتياطية"_s, {F::debtsAndCredit, F::wholesalePricing, F::autoPartsCatalog}, false},
        {BusinessType::electricalDevices, u"electricalDevices"_s, u"محل اجهزة كهربائية"_s, {F::installments, F::advancedVariants}, false},
        {BusinessType::tools, u"tools"_s, u"محل عدد يدوية وكهربائية"_s, {F::debtsAndCredit}, false},
        {BusinessType::construction, u"construction"_s, u"محل انشائيه"_s, {F::wholesalePricing, F::debtsAndCredit, F::supplierDebts}, false},
        {BusinessType::furniture, u"furniture"_s, u"محل اثاث منزلي"_s, {F::installments, F::debtsAndCredit}, false},
        {BusinessType::grocery, u"grocery"_s, u"محل مواد غذائية"_s, {F::expiryTracking, F::unitConversion}, false},
        {BusinessType::pharmacy, u"pharmacy"_s, u"صيدلية"_s, {F::expiryTracking, F::batchAndSerialTracking, F::unitConversion}, false},
        {BusinessType::beauty, u"beauty"_s, u"محل عطور وتجميل"_s, {F::loyalty, F::expiryTracking}, false},
        {BusinessType::clothing, u"clothing"_s, u"محل ملابس"_s, {F::advancedVariants, F::loyalty}, true},
        {BusinessType::jewelry, u"jewelry"_s, u"محل ذهب ومجوهرات"_s, {F::gold, F::accountingModule, F::debtsAndCredit}, false},
        {BusinessType::toys, u"toys"_s, u"محل العاب اطفال"_s, {F::loyalty}, false},
        {BusinessType::sports, u"sports"_s, u"محل معدات رياضية"_s, {F::advancedVariants}, true},
        {BusinessType::stationery, u"stationery"_s, u"محل قرطاسية"_s, {}, false},
        {BusinessType::mobileShop, u"mobileShop"_s, u"محل موبايلات واكسسوارات"_s, {F::installments, F::advancedVariants, F::batchAndSerialTracking}, false},
        {BusinessType::retail, u"retail"_s, u"محل بيع بالتجزئة"_s, {}, false},
        {BusinessType::wholesale, u"wholesale"_s, u"تاجر جملة"_s, {F::wholesalePricing, F::supplierDebts, F::debtsAndCredit, F::advancedReports}, false},
        {BusinessType::socialMedia, u"socialMedia"_s, u"بائع أونلاين"_s, {F::debtsAndCredit}, true},
        {BusinessType::other, u"other"_s, u"محل عام"_s, {}, false},
    };
    return table;
}

using Features = QMap<QString, bool>;

} // namespace

TEST(BusinessTypeTest, EveryTypeInOrderWithItsValueNameFeaturesAndVariants)
{
    // Must stop the test on a mismatch, because the loop uses one index for both lists and would
    // read past the end of a shorter one.
    ASSERT_EQ(allBusinessTypes().size(), rows().size());
    for (qsizetype i = 0; i < rows().size(); ++i) {
        const Row &r = rows()[i];
        SCOPED_TRACE(r.value.toStdString());
        EXPECT_EQ(allBusinessTypes()[i], r.type);
        EXPECT_EQ(businessTypeValue(r.type), r.value);
        EXPECT_EQ(businessTypeArabicName(r.type), r.arabicName);
        // Closes the round trip: the text written for a type has to lead back to the same type.
        EXPECT_EQ(businessTypeFromValue(r.value), r.type);
        EXPECT_EQ(recommendedFeatures(r.type), r.recommended);
        EXPECT_EQ(BusinessFeatureConfig::forBusinessType(r.type).variantsEnabled, r.variantsEnabled);
        EXPECT_EQ(BusinessFeatureConfig::forBusinessType(r.type).businessType, r.type);
        EXPECT_FALSE(businessTypeIcon(r.type).isEmpty());
        // Shifting by 24 bits leaves the top byte, the alpha of an AARRGGBB colour. 0xFF336699
        // gives 0xFF and passes, while 0x00336699 would give 0 and be fully transparent.
        EXPECT_EQ(businessTypeColor(r.type) >> 24, 0xFFu) << "an opaque accent colour";
    }
}

// The lookup neither folds case nor trims: a capital A or a leading space is enough to miss. A
// miss is no error but yields other, so the caller cannot tell unknown text from a stored "other".
TEST(BusinessTypeTest, FromValueMatchesExactlyAndFallsBackToOther)
{
    EXPECT_EQ(businessTypeFromValue(u"AutoSpare"), BusinessType::other);
    EXPECT_EQ(businessTypeFromValue(u""), BusinessType::other);
    EXPECT_EQ(businessTypeFromValue(u" retail"), BusinessType::other);
    EXPECT_EQ(businessTypeFromValue(u"retail"), BusinessType::retail);
}

TEST(BusinessTypeTest, RecommendedFeaturesAreANewListOnEachCall)
{
    QList<AppFeature> first = recommendedFeatures(BusinessType::clothing);
    // Appends to the list and overwrites an element, the two ways a caller could damage a table if
    // it were handed out by reference.
    first.append(AppFeature::gold);
    first[0] = AppFeature::onlineStore;
    EXPECT_EQ(recommendedFeatures(BusinessType::clothing), (QList<AppFeature>{F::advancedVariants, F::loyalty}));
    // Repeated for a type with no recommendations, where an empty list shared between calls could
    // pick up the entry.
    QList<AppFeature> none = recommendedFeatures(BusinessType::stationery);
    none.append(AppFeature::gold);
    EXPECT_TRUE(recommendedFeatures(BusinessType::stationery).isEmpty());
}

TEST(BusinessFeatureConfigTest, RetailAndOtherShareTheGeneralRowWithTheirOwnType)
{
    const BusinessFeatureConfig other = BusinessFeatureConfig::forBusinessType(BusinessType::other);
    const BusinessFeatureConfig retail = BusinessFeatureConfig::forBusinessType(BusinessType::retail);
    EXPECT_EQ(other.businessType, BusinessType::other);
    EXPECT_EQ(retail.businessType, BusinessType::retail);
    // The type field is the one difference allowed, so it is levelled on a copy and the whole
    // structures are compared. A field added to the configuration falls under this check if its
    // equality covers it.
    BusinessFeatureConfig retailAsOther = retail;
    retailAsOther.businessType = BusinessType::other;
    EXPECT_EQ(retailAsOther, other);
    EXPECT_EQ(other.posLayout, POS_Layout::grid);
    EXPECT_TRUE(other.defaultCategories.isEmpty());
    EXPECT_EQ(other.defaultReports, (QStringList{u"daily_sales"_s, u"profit_report"_s, u"inventory_valuation"_s,
                                                 u"cash_drawer_report"_s, u"cashier_performance"_s}));

    // A contrast to the general row: a type with its own layout and categories.
    const BusinessFeatureConfig construction = BusinessFeatureConfig::forBusinessType(BusinessType::construction);
    EXPECT_EQ(construction.posLayout, POS_Layout::list);
    EXPECT_EQ(construction.defaultCategories, (QStringList{u"مواد إنشائية"_s, u"الإسمنت"_s, u"الطوب"_s, u"الحديد"_s}));
    EXPECT_TRUE(BusinessFeatureConfig::forBusinessType(BusinessType::socialMedia).defaultCategories.isEmpty());
}

TEST(BusinessFeatureConfigTest, LocalSwitchesSurviveOnlyACloudMapWithoutAny)
{
    // One pair of switch maps with the map that should result and whether the local one should be
    // uploaded.
    struct Case {
        const char *name;
        Features local;
        Features remote;
        Features resolved;
        bool upload;
    };
    // A cloud map with any entry wins outright, without merging. When it has none the local map is
    // kept, and it is uploaded if it has entries itself. What counts is that an entry exists, not
    // its value: gold set to false is still a choice worth keeping, hence the fourth row.
    const Case cases[] = {
        {"empty cloud map keeps the local switches", {{u"loyalty"_s, true}}, {}, {{u"loyalty"_s, true}}, true},
        {"a cloud map wins even where it differs", {{u"loyalty"_s, true}}, {{u"loyalty"_s, false}}, {{u"loyalty"_s, false}}, false},
        {"nothing on either side", {}, {}, {}, false},
        {"only switches that are off still count", {{u"gold"_s, false}}, {}, {{u"gold"_s, false}}, true},
        {"an empty local map replaces nothing", {}, {{u"gold"_s, true}}, {{u"gold"_s, true}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolvePreservedShopFeatures(c.local, c.remote), c.resolved);
        EXPECT_EQ(shouldUploadLegacyFeatures(c.local, c.remote), c.upload);
    }
    Features local{{u"loyalty"_s, true}};
    // With no cloud entries the result has the local contents, the one case where it could alias
    // its input. The insert would then show up in local.
    Features resolved = resolvePreservedShopFeatures(local, {});
    resolved.insert(u"gold"_s, true);
    EXPECT_EQ(local, (Features{{u"loyalty"_s, true}})) << "the result is a map of its own";
}
