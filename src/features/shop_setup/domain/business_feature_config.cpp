/*
 * Holds the built-in settings for each kind of shop and decides which feature switches win when a
 * local and a cloud copy meet. The settings are built afresh on each call from one switch, with a
 * general row for types that have no row of their own. The two feature functions are a pair
 * resting on the same condition: one picks the map to keep, the other tells whether that map also
 * has to be uploaded. All of them are pure functions without shared state.
 */
#include "features/shop_setup/domain/business_feature_config.h"

using namespace Qt::StringLiterals;

namespace norvale {

// There is no default label, so compilers that check enum switches can point out a new member
// without a case. Such a member would still compile and receive the general row.
BusinessFeatureConfig BusinessFeatureConfig::forBusinessType(BusinessType type)
{
    using T = BusinessType;
    using L = POS_Layout;
    // Captures the requested type, so no case has to repeat it and the general row can serve
    // several types. The braces fill the struct by position, so the arguments must follow the
    // order in which its fields are declared.
    const auto row = [type](bool variants, L layout, QStringList categories, QStringList reports) {
        return BusinessFeatureConfig{type, variants, layout, std::move(categories), std::move(reports)};
    };
    switch (type) {
    case T::autoSpare:
        return row(false, L::grid, {u"قطع غيار المحرك"_s, u"إطارات"_s, u"زيوت ومواد التشحيم"_s, u"الإكسسوارات"_s},
                   {u"daily_sales"_s, u"profit_report"_s, u"supplier_report"_s, u"inventory_valuation"_s, u"customer_report"_s});
    case T::electricalDevices:
        return row(false, L::list, {u"أجهزة كهربائية"_s, u"الثلاجات"_s, u"الغسالات"_s},
                   {u"daily_sales"_s, u"profit_report"_s, u"serial_tracking"_s, u"warranty_tracking"_s});
    case T::tools:
        return row(false, L::grid, {u"عدد يدوية"_s, u"عدد كهربائية"_s, u"أدوات قياس"_s},
                   {u"daily_sales"_s, u"profit_report"_s, u"supplier_report"_s, u"inventory_valuation"_s});
    case T::construction:
        return row(false, L::list, {u"مواد إنشائية"_s, u"الإسمنت"_s, u"الطوب"_s, u"الحديد"_s},
                   {u"daily_sales"_s, u"profit_report"_s, u"supplier_report"_s, u"inventory_valuation"_s, u"customer_report"_s});
    case T::furniture:
        return row(false, L::list, {u"أثاث غرف النوم"_s, u"أثاث غرف الجلوس"_s, u"المطابخ"_s},
                   {u"daily_sales"_s, u"profit_report"_s, u"customer_report"_s, u"installment_tracking"_s});
    case T::grocery:
        return row(false, L::grid, {u"المواد الغذائية"_s, u"منتجات الألبان"_s, u"الخضار والفواكه"_s},
                   {u"daily_sales"_s, u"profit_report"_s, u"expiry_alerts"_s, u"inventory_valuation"_s});
    case T::pharmacy:
        return row(false, L::grid, {u"الأدوية"_s, u"المستلزمات الطبية"_s, u"العناية الشخصية"_s},
                   {u"daily_sales"_s, u"profit_report"_s, u"expiry_alerts"_s, u"batch_tracking"_s});
    case T::beauty:
        return row(false, L::grid, {u"العطور"_s, u"مستحضرات التجميل"_s, u"منتجات العناية بالبشرة"_s},
                   {u"daily_sales"_s, u"profit_report"_s, u"expiry_alerts"_s, u"inventory_valuation"_s});
    // Variants are on in just three rows: this one, sports and socialMedia. Changing the first
    // argument of a row changes whether product variants are offered to that kind of shop.
    case T::clothing:
        return row(true, L::grid, {u"ملابس رجالية"_s, u"ملابس نسائية"_s, u"ملابس أطفال"_s},
                   {u"daily_sales"_s, u"profit_report"_s, u"variant_performance"_s, u"cash_drawer_report"_s,
                    u"cashier_performance"_s});
    case T::jewelry:
        return row(false, L::list, {u"الذهب"_s, u"الفضة"_s, u"الساعات"_s},
                   {u"daily_sales"_s, u"profit_report"_s, u"gold_tracking"_s, u"installment_tracking"_s});
    case T::toys:
        return row(false, L::grid, {u"ألعاب تعليمية"_s, u"ألعاب الأطفال"_s, u"الألعاب الإلكترونية"_s},
                   {u"daily_sales"_s, u"profit_report"_s, u"inventory_valuation"_s, u"best_sellers"_s});
    case T::sports:
        return row(true, L::grid, {u"معدات كرة القدم"_s, u"معدات اللياقة البدنية"_s, u"الملابس الرياضية"_s},
                   {u"daily_sales"_s, u"profit_report"_s, u"variant_performance"_s, u"inventory_valuation"_s});
    case T::stationery:
        return row(false, L::grid, {u"الكتب"_s, u"القرطاسية"_s, u"الأدوات المكتبية"_s},
                   {u"daily_sales"_s, u"profit_report"_s, u"inventory_valuation"_s, u"best_sellers"_s});
    case T::mobileShop:
        return row(false, L::grid, {u"الهواتف المحمولة"_s, u"الإكسسوارات"_s, u"الأجهزة اللوحية"_s},
                   {u"daily_sales"_s, u"profit_report"_s, u"serial_tracking"_s, u"installment_tracking"_s});
    // Has no default categories, like the row after it and the general one, so users of the list
    // must cope with an empty one.
    case T::wholesale:
        return row(false, L::list, {}, {u"daily_sales"_s, u"profit_report"_s, u"customer_report"_s, u"inventory_valuation"_s});
    case T::socialMedia:
        return row(true, L::grid, {}, {u"daily_sales"_s, u"profit_report"_s, u"inventory_valuation"_s});
    // These leave the switch on purpose and share the row below it.
    case T::retail:
    case T::other:
        break;
    }
    // The row still names the type asked for, so the results for retail and other differ in
    // businessType and do not compare equal, although their remaining fields match.
    return row(false, L::grid, {},
               {u"daily_sales"_s, u"profit_report"_s, u"inventory_valuation"_s, u"cash_drawer_report"_s,
                u"cashier_performance"_s});
}

// Picks one whole map and never merges entries. With local {a: on, b: on} and cloud {a: off} the
// result is {a: off}, and b is gone; with an empty cloud map both local entries stay. Two empty
// maps give an empty one.
QMap<QString, bool> resolvePreservedShopFeatures(const QMap<QString, bool> &localFeatures,
                                                 const QMap<QString, bool> &remoteFeatures)
{
    if (remoteFeatures.isEmpty() && !localFeatures.isEmpty())
        return localFeatures;  // a copy of its own
    return remoteFeatures;
}

// Must keep the same condition as the function above. If they drifted apart, local switches could
// be kept without reaching the cloud, or an upload could be asked for while the cloud's map was
// the one in force. Once the cloud holds a single entry the answer is false, so a finished upload
// is not asked for again.
bool shouldUploadLegacyFeatures(const QMap<QString, bool> &localFeatures, const QMap<QString, bool> &remoteFeatures)
{
    return remoteFeatures.isEmpty() && !localFeatures.isEmpty();
}

} // namespace norvale
