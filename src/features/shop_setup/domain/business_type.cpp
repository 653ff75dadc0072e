/*
 * Keeps everything the program shows or stores about a kind of shop in one constant table and
 * answers each question by a lookup in it. The accessors go from the enum to a row by position,
 * while parsing goes the other way by comparing stored text row by row. Both the list of all types
 * and the parser walk the same table, so a new kind needs its enum member and one row at the
 * matching place.
 */
#include "features/shop_setup/domain/business_type.h"

#include <array>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// The text fields point at string literals, which live as long as the program; the accessors turn
// them into QString on each call.
struct BusinessTypeRow {
    BusinessType type;
    // Saved shops carry this text. Changing it in a row would make records written earlier read
    // back as `other`.
    const char16_t *value;
    const char16_t *arabicName;
    const char16_t *description;
    // Can take several UTF-16 units, so it is a string and not a single character: the
    // construction sign is a surrogate pair plus a variation selector, three units in all.
    const char16_t *emoji;
    const char16_t *icon;  // a ligature of the Material Design icon font
    // The top byte is the opacity, FF in every row; grocery's 0xFF43A047 is red 43, green A0 and
    // blue 47.
    quint32 color;         // ARGB
    // These lists allocate, so the table is filled while the program starts and not at compile
    // time. Code that runs before main in another source file must not rely on it.
    QList<AppFeature> recommended;  // in the order the wizard ticks them
};

// One row per member, in declaration order.
const std::array<BusinessTypeRow, 18> kRows{{
    {BusinessType::autoSpare, u"autoSpare", u"محل ادوات احتياطية", u"قطع غيار سيارات وإكسسوارات", u"🚗",
     u"directions_car", 0xFF455A64, {AppFeature::debtsAndCredit, AppFeature::wholesalePricing, AppFeature::autoPartsCatalog}},
    {BusinessType::electricalDevices, u"electricalDevices", u"محل اجهزة كهربائية", u"أجهزة كهربائية ومنزلية", u"🔌",
     u"electrical_services", 0xFFFFA000, {AppFeature::installments, AppFeature::advancedVariants}},
    {BusinessType::tools, u"tools", u"محل عدد يدوية وكهربائية", u"عدد يدوية وكهربائية", u"🔧",
     u"build", 0xFF795548, {AppFeature::debtsAndCredit}},
    {BusinessType::construction, u"construction", u"محل انشائيه", u"مواد إنشائية وبناء", u"🏗️",
     u"construction", 0xFFF57C00, {AppFeature::wholesalePricing, AppFeature::debtsAndCredit, AppFeature::supplierDebts}},
    {BusinessType::furniture, u"furniture", u"محل اثاث منزلي", u"أثاث منزلي وديكور", u"🛋️",
     u"chair", 0xFF8D6E63, {AppFeature::installments, AppFeature::debtsAndCredit}},
    {BusinessType::grocery, u"grocery", u"محل مواد غذائية", u"مواد غذائية وبقالة", u"🛒",
     u"local_grocery_store", 0xFF43A047, {AppFeature::expiryTracking, AppFeature::unitConversion}},
    {BusinessType::pharmacy, u"pharmacy", u"صيدلية", u"صيدلية ودواء", u"💊",
     u"local_pharmacy", 0xFF00897B, {AppFeature::expiryTracking, AppFeature::batchAndSerialTracking, AppFeature::unitConversion}},
    {BusinessType::beauty, u"beauty", u"محل عطور وتجميل", u"عطور ومستحضرات تجميل", u"💄",
     u"spa", 0xFFD81B60, {AppFeature::loyalty, AppFeature::expiryTracking}},
    {BusinessType::clothing, u"clothing", u"محل ملابس", u"ملابس وأحذية", u"👕",
     u"checkroom", 0xFF8E24AA, {AppFeature::advancedVariants, AppFeature::loyalty}},
    {BusinessType::jewelry, u"jewelry", u"محل ذهب ومجوهرات", u"ذهب ومجوهرات", u"💎",
     u"diamond", 0xFFFFB300, {AppFeature::gold, AppFeature::accountingModule, AppFeature::debtsAndCredit}},
    {BusinessType::toys, u"toys", u"محل العاب اطفال", u"ألعاب وأدوات أطفال", u"🧸",
     u"toys", 0xFFFF7043, {AppFeature::loyalty}},
    {BusinessType::sports, u"sports", u"محل معدات رياضية", u"معدات ولوازم رياضية", u"⚽",
     u"sports_soccer", 0xFF1E88E5, {AppFeature::advancedVariants}},
    {BusinessType::stationery, u"stationery", u"محل قرطاسية", u"قرطاسية ومكتبة", u"📚",
     u"menu_book", 0xFF5E35B1, {}},
    {BusinessType::mobileShop, u"mobileShop", u"محل موبايلات واكسسوارات", u"هواتف محمولة وإكسسوارات", u"📱",
     u"smartphone", 0xFF3949AB, {AppFeature::installments, AppFeature::advancedVariants, AppFeature::batchAndSerialTracking}},
    {BusinessType::retail, u"retail", u"محل بيع بالتجزئة", u"بيع بالتجزئة", u"🏪",
     u"storefront", 0xFF2196F3, {}},
    {BusinessType::wholesale, u"wholesale", u"تاجر جملة", u"بيع بالجملة للتجار", u"📦",
     u"inventory_2", 0xFF6D4C41, {AppFeature::wholesalePricing, AppFeature::supplierDebts, AppFeature::debtsAndCredit, AppFeature::advancedReports}},
    {BusinessType::socialMedia, u"socialMedia", u"بائع أونلاين", u"بيع عبر تيك توك وانستغرام", u"🎯",
     u"campaign", 0xFFE91E63, {AppFeature::debtsAndCredit}},
    {BusinessType::other, u"other", u"محل عام", u"نوع عمل آخر", u"🏢",
     u"business", 0xFF607D8B, {}},
}};

// Uses the enum's number as the index, without a range check: grocery is 5 and finds the sixth
// row. The rows must therefore stay in the enum's order, and the type must be a declared member; a
// number read from elsewhere must not simply be cast to it. Swapping two rows would compile and
// quietly exchange their names, icons and features.
const BusinessTypeRow &rowOf(BusinessType type)
{
    return kRows[static_cast<std::size_t>(type)];
}

} // namespace

const QList<BusinessType> &allBusinessTypes()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls cost nothing.
    static const QList<BusinessType> all = [] {
        QList<BusinessType> list;
        for (const auto &row : kRows)
            list.append(row.type);
        return list;
    }();
    return all;
}

QString businessTypeValue(BusinessType type)
{
    return QString::fromUtf16(rowOf(type).value);
}

QString businessTypeArabicName(BusinessType type)
{
    return QString::fromUtf16(rowOf(type).arabicName);
}

QString businessTypeDescription(BusinessType type)
{
    return QString::fromUtf16(rowOf(type).description);
}

QString businessTypeEmoji(BusinessType type)
{
    return QString::fromUtf16(rowOf(type).emoji);
}

QString businessTypeIcon(BusinessType type)
{
    return QString::fromUtf16(rowOf(type).icon);
}

quint32 businessTypeColor(BusinessType type)
{
    return rowOf(type).color;
}

QList<AppFeature> recommendedFeatures(BusinessType type)
{
    // A copy: what a caller does with it never reaches the table.
    return rowOf(type).recommended;
}

// Compares with the stored value alone, so an Arabic name is not recognised. "grocery" gives
// grocery, while "Grocery" and an empty text run through all 18 rows and give `other`.
BusinessType businessTypeFromValue(QStringView value)
{
    for (const auto &row : kRows) {
        if (value == QStringView(row.value))
            return row.type;
    }
    // Unknown text is not reported. A caller that must tell it from a real "other" has to compare
    // the text itself, and writing the result back would replace the unknown text with "other".
    return BusinessType::other;
}

} // namespace norvale
