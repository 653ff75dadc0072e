/*
 * Picks an emoji, a title, a line of advice and an accent colour for one kind of shop. The choice
 * is a plain switch over BusinessType without any state, so the same type gives the same tip, and
 * a type with no tip of its own ends at the general one after the switch.
 */
#include "features/dashboard/presentation/business_tip.h"

using namespace Qt::StringLiterals;

namespace norvale {

BusinessTip BusinessTip::forType(BusinessType type)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when BusinessType gains one.
    switch (type) {
    case BusinessType::autoSpare:
        // The braces fill emoji, title, tipText and color in the order the struct declares them.
        // The first three are all strings, so changing that order would mix them up without a
        // compile error.
        return {u"🚗"_s, u"نصيحة قطع الغيار"_s,
                u"أضف رقم الجزء (Part Number) لكل قطعة كباركود — يسهّل البحث ويمنع الأخطاء."_s, QColor(0x45, 0x5A, 0x64)};
    case BusinessType::electricalDevices:
        return {u"🔌"_s, u"نصيحة الأجهزة الكهربائية"_s,
                u"سجّل رقم الموديل والضمان لكل جهاز — الزبون يسأل دائماً عن الضمان."_s, QColor(0xF9, 0xA8, 0x25)};
    case BusinessType::tools:
        return {u"🔧"_s, u"نصيحة محل العدد"_s,
                u"العدد اليدوية والكهربائية — سعّر بوحدات مختلفة (قطعة، طقم، كرتون) لتسهيل البيع."_s,
                QColor(0x6D, 0x4C, 0x41)};
    case BusinessType::construction:
        return {u"🏗️"_s, u"نصيحة مواد البناء"_s,
                u"مواد البناء تُباع بالجملة والمفرد — استخدم ميزة تحويل الوحدات (مثل: طن ← كيس)."_s,
                QColor(0x79, 0x55, 0x48)};
    case BusinessType::furniture:
        return {u"🛋️"_s, u"نصيحة محل الأثاث"_s,
                u"الأثاث كثير الأحجام — خلّي صور واضحة لكل قطعة في النظام لتسهيل عرضها للزبائن."_s,
                QColor(0x8D, 0x6E, 0x63)};
    case BusinessType::grocery:
        return {u"🛒"_s, u"نصيحة البقالة"_s, u"مواد الأكل الأكثر مبيعاً — لازم يكون عندك مخزون ليوم أو يومين دائماً."_s,
                QColor(0x43, 0xA0, 0x47)};
    case BusinessType::pharmacy:
        return {u"💊"_s, u"نصيحة الصيدلية"_s, u"راجع الأدوية اللي صلاحيتها قرب تنتهي وفعّل تنبيهات الانتهاء لكل دواء."_s,
                QColor(0x00, 0x89, 0x7B)};
    case BusinessType::beauty:
        return {u"💄"_s, u"نصيحة العطور والتجميل"_s,
                u"العطور والكريمات عندها صلاحية — فعّل التنبيهات وتتبع المنتجات القريبة من الانتهاء."_s,
                QColor(0xD8, 0x1B, 0x60)};
    case BusinessType::clothing:
        return {u"👕"_s, u"نصيحة محل الملابس"_s,
                u"أضف المقاسات والألوان لكل صنف حتى تتابع المخزون بشكل صحيح وتتجنب الشيلة الخاطئة."_s,
                QColor(0x8E, 0x24, 0xAA)};
    case BusinessType::jewelry:
        return {u"💎"_s, u"نصيحة محل الذهب"_s, u"سعر الذهب يتغير يومياً — تأكد من تحديث أسعار مواد الذهب كل يوم صباح."_s,
                QColor(0xFF, 0xA0, 0x00)};
    case BusinessType::stationery:
        return {u"📚"_s, u"نصيحة القرطاسية"_s,
                u"الكتب والقرطاسية — أضف تصنيفات واضحة (مدرسي، مكتبي، فني) لتسهيل الإيجاد والترتيب."_s,
                QColor(0x39, 0x49, 0xAB)};
    case BusinessType::mobileShop:
        return {u"📱"_s, u"نصيحة محل الموبايلات"_s,
                u"سجّل IMEI الأجهزة لحماية نفسك من أي مشكلة لاحقاً، وتابع ضمانات الأجهزة."_s, QColor(0x1E, 0x88, 0xE5)};
    // These kinds share the general tip: the break leaves the switch for the return below. To give
    // one its own tip, take its label out of this list and return from it as the cases above do.
    case BusinessType::toys:
    case BusinessType::sports:
    case BusinessType::retail:
    case BusinessType::wholesale:
    case BusinessType::socialMedia:
    case BusinessType::other:
        break;
    }
    // Standing outside the switch, this return also covers a value that matches none of the
    // labels.
    return {u"💡"_s, u"نصيحة اليوم"_s,
            u"تتبع مبيعاتك اليومية وستلاحظ الأنماط خلال أسبوع — عندها تعرف شنو يبيع وشنو ما يبيع."_s,
            QColor(0x19, 0x76, 0xD2)};
}

} // namespace norvale
