#include "features/shop_setup/domain/business_type.h"

#include <array>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

struct BusinessTypeRow {
    BusinessType type;
    const char16_t *value;
    const char16_t *arabicName;
    const char16_t *description;
    const char16_t *emoji;
};

// One row per member, in declaration order.
constexpr std::array<BusinessTypeRow, 18> kRows{{
    {BusinessType::autoSpare, u"autoSpare", u"محل ادوات احتياطية", u"قطع غيار سيارات وإكسسوارات", u"🚗"},
    {BusinessType::electricalDevices, u"electricalDevices", u"محل اجهزة كهربائية", u"أجهزة كهربائية ومنزلية", u"🔌"},
    {BusinessType::tools, u"tools", u"محل عدد يدوية وكهربائية", u"عدد يدوية وكهربائية", u"🔧"},
    {BusinessType::construction, u"construction", u"محل انشائيه", u"مواد إنشائية وبناء", u"🏗️"},
    {BusinessType::furniture, u"furniture", u"محل اثاث منزلي", u"أثاث منزلي وديكور", u"🛋️"},
    {BusinessType::grocery, u"grocery", u"محل مواد غذائية", u"مواد غذائية وبقالة", u"🛒"},
    {BusinessType::pharmacy, u"pharmacy", u"صيدلية", u"صيدلية ودواء", u"💊"},
    {BusinessType::beauty, u"beauty", u"محل عطور وتجميل", u"عطور ومستحضرات تجميل", u"💄"},
    {BusinessType::clothing, u"clothing", u"محل ملابس", u"ملابس وأحذية", u"👕"},
    {BusinessType::jewelry, u"jewelry", u"محل ذهب ومجوهرات", u"ذهب ومجوهرات", u"💎"},
    {BusinessType::toys, u"toys", u"محل العاب اطفال", u"ألعاب وأدوات أطفال", u"🧸"},
    {BusinessType::sports, u"sports", u"محل معدات رياضية", u"معدات ولوازم رياضية", u"⚽"},
    {BusinessType::stationery, u"stationery", u"محل قرطاسية", u"قرطاسية ومكتبة", u"📚"},
    {BusinessType::mobileShop, u"mobileShop", u"محل موبايلات واكسسوارات", u"هواتف محمولة وإكسسوارات", u"📱"},
    {BusinessType::retail, u"retail", u"محل بيع بالتجزئة", u"بيع بالتجزئة", u"🏪"},
    {BusinessType::wholesale, u"wholesale", u"تاجر جملة", u"بيع بالجملة للتجار", u"📦"},
    {BusinessType::socialMedia, u"socialMedia", u"بائع أونلاين", u"بيع عبر تيك توك وانستغرام", u"🎯"},
    {BusinessType::other, u"other", u"محل عام", u"نوع عمل آخر", u"🏢"},
}};

const BusinessTypeRow &rowOf(BusinessType type)
{
    return kRows[static_cast<std::size_t>(type)];
}

} // namespace

const QList<BusinessType> &allBusinessTypes()
{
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

BusinessType businessTypeFromValue(QStringView value)
{
    for (const auto &row : kRows) {
        if (value == QStringView(row.value))
            return row.type;
    }
    return BusinessType::other;
}

} // namespace norvale
