/*
 * Holds the catalogue of optional features in two forms, a flat list of ids and the groups of
 * tiles shown to the owner. Both are built from fixed data and filtered by the same two shop
 * flags, so a caller that passes the same flags to both gets matching ids in the same order.
 * Nothing here knows whether a feature is switched on. The two forms are written out separately,
 * and a change to one has to be repeated in the other.
 */
#include "features/settings/domain/optional_features.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QStringList &allOptionalFeatureIds()
{
    // Built on the first call and shared afterwards. The ids stand in the order of the tiles in
    // optionalFeatureGroups, group after group, so a new id belongs at the matching place in both.
    static const QStringList ids{
        u"installments"_s,   u"debtsAndCredit"_s,     u"loyalty"_s,        u"taxTracking"_s,
        u"returnsManagement"_s, u"discountManagement"_s, u"electronicPayments"_s, u"depositsAndWithdrawals"_s,
        u"advancedVariants"_s, u"unitConversion"_s,    u"expiryTracking"_s, u"batchAndSerialTracking"_s,
        u"inventoryCounts"_s, u"compositeProducts"_s,  u"accountingModule"_s, u"advancedReports"_s,
        u"supplierDebts"_s,  u"onlineStore"_s,         u"purchaseOrders"_s, u"barcodePrinting"_s,
        u"gold"_s,           u"autoPartsCatalog"_s,
    };
    return ids;
}

// Builds a tile from the fields that differ from one feature to the next. isBeta and isComingSoon
// keep their default of false, so a caller that needs one sets it on the returned tile. The
// strings are taken by value and moved into place, which spares a second copy.
OptionalFeatureTile tile(QString id, QString icon, quint32 color, QString title, QString description, QString where,
                         QString place)
{
    OptionalFeatureTile t;
    t.id = std::move(id);
    t.icon = std::move(icon);
    t.color = color;
    t.title = std::move(title);
    t.description = std::move(description);
    t.whereToFind = std::move(where);
    t.messagePlace = std::move(place);
    return t;
}

} // namespace

// Filters the full list without changing its order. A shop of neither kind gets 20 of the 22 ids,
// a jewelry shop 21 with gold, and a shop with both flags gets the whole list.
QStringList visibleOptionalFeatureIds(bool isJewelry, bool isAutoSpare)
{
    QStringList ids;
    for (const QString &id : allOptionalFeatureIds()) {
        if (id == u"gold" && !isJewelry)
            continue;
        if (id == u"autoPartsCatalog" && !isAutoSpare)
            continue;
        ids.append(id);
    }
    return ids;
}

// Builds the groups afresh on each call, so a caller may change what it gets. The ids are plain
// text that nothing checks against allOptionalFeatureIds; a misspelt one would give a tile whose
// id is absent from visibleOptionalFeatureIds.
QList<OptionalFeatureGroup> optionalFeatureGroups(bool isJewelry, bool isAutoSpare)
{
    // Hands its argument back unchanged; the installments tile uses it because its message names
    // the same place as its own line.
    const auto same = [](const QString &where) { return where; };

    OptionalFeatureGroup sales{u"💰 المبيعات والعملاء"_s, u"point_of_sale"_s, {}};
    // Kept in a variable because append stores a copy: the beta mark has to be set before the tile
    // goes into the group. The colour reads as alpha FF, red 6A, green 1B and blue 9A; without the
    // leading FF it would be fully transparent.
    auto installments = tile(u"installments"_s, u"calendar_month"_s, 0xFF6A1B9A, u"الأقساط"_s,
                             u"بيع منتجاتك بالتقسيط وتتبع الأقساط الشهرية"_s, u"الدرج الجانبي ← الأقساط"_s,
                             same(u"الدرج الجانبي ← الأقساط"_s));
    installments.isBeta = true;
    sales.tiles.append(installments);
    sales.tiles.append(tile(u"debtsAndCredit"_s, u"account_balance_wallet"_s, 0xFFC62828, u"الديون"_s,
                            u"بيع بالأجل، تسجيل دفعات على الديون، تقرير الذمم"_s, u"الدرج الجانبي ← الزبائن والديون"_s,
                            u"الدرج الجانبي ← الزبائن والديون"_s));
    auto loyalty = tile(u"loyalty"_s, u"card_giftcard"_s, 0xFFAD1457, u"الولاء"_s, u"نقاط مكافأة للزبائن المميزين"_s,
                        u"الدرج الجانبي ← برنامج الولاء"_s, u"الدرج الجانبي ← برنامج الولاء"_s);
    loyalty.isBeta = true;
    sales.tiles.append(loyalty);
    // The two places may differ: here the tile's line starts at the reports, while the message
    // gives the longer way from the side drawer.
    sales.tiles.append(tile(u"taxTracking"_s, u"receipt_long"_s, 0xFF455A64, u"تتبع الضريبة"_s,
                            u"تقارير المبيعات الضريبية للجهات الرسمية"_s, u"التقارير ← الضرائب"_s,
                            u"الدرج الجانبي ← التقارير ← الضرائب"_s));
    sales.tiles.append(tile(u"returnsManagement"_s, u"assignment_return"_s, 0xFFE65100, u"المرتجعات"_s,
                            u"إرجاع المبيعات، استرداد المبلغ، تقرير المرتجعات"_s, u"الدرج الجانبي ← المرتجعات"_s,
                            u"الدرج الجانبي ← المرتجعات"_s));
    sales.tiles.append(tile(u"discountManagement"_s, u"local_offer"_s, 0xFF2E7D32, u"خصومات المنتجات"_s,
                            u"أنشئ خصومات قابلة للتطبيق على منتجات معينة (مثل: رمضان 20% على الألبان)"_s,
                            u"إدارة المتجر ← الخصومات"_s, u"إدارة المتجر ← الخصومات"_s));
    // Listed although it can't be used yet: isComingSoon marks it, and both place texts say that
    // it will come under the payment settings.
    auto payments = tile(u"electronicPayments"_s, u"credit_card"_s, 0xFF1565C0, u"الدفع الإلكتروني"_s,
                         u"قبول الدفع عبر البطاقات والمحافظ الرقمية"_s, u"قريباً ضمن إعدادات الدفع"_s,
                         u"قريباً ضمن إعدادات الدفع"_s);
    payments.isComingSoon = true;
    sales.tiles.append(payments);
    sales.tiles.append(tile(u"depositsAndWithdrawals"_s, u"savings"_s, 0xFF00695C, u"إيداع وسحب من الصندوق"_s,
                            u"تسجيل عمليات إيداع وسحب الأموال من صندوق المحل"_s,
                            u"الدرج الجانبي ← إيداع وسحب من الصندوق"_s, u"الدرج الجانبي ← إيداع وسحب من الصندوق"_s));

    OptionalFeatureGroup stock{u"📦 المخزون"_s, u"inventory_2"_s, {}};
    // The empty last argument leaves messagePlace empty, so the switch-on message names no place.
    // The inventory count and purchase order tiles do the same.
    stock.tiles.append(tile(u"advancedVariants"_s, u"style"_s, 0xFF6A1B9A, u"متغيرات متقدمة"_s,
                            u"إدارة الأحجام، الألوان، والمتغيرات المتعددة لكل منتج"_s, u"صفحة المنتج ← المتغيرات"_s, {}));
    stock.tiles.append(tile(u"unitConversion"_s, u"swap_horiz"_s, 0xFF00838F, u"تحويل الوحدات"_s,
                            u"اشترِ بالكرتون، بِع بالحبة — حساب تلقائي للتكلفة والمخزون"_s,
                            u"صفحة المنتج ← وحدات الشراء والبيع"_s, u"صفحة المنتج ← وحدات الشراء والبيع"_s));
    stock.tiles.append(tile(u"expiryTracking"_s, u"event_busy"_s, 0xFFC62828, u"تتبع تاريخ الانتهاء"_s,
                            u"تنبيه قبل انتهاء صلاحية المنتج، تقرير المنتجات المنتهية"_s,
                            u"صفحة المنتج ← تاريخ الانتهاء"_s, u"صفحة المنتج ← تاريخ الانتهاء"_s));
    stock.tiles.append(tile(u"batchAndSerialTracking"_s, u"qr_code_2"_s, 0xFF37474F, u"تتبع الباتش / IMEI"_s,
                            u"تسجيل رقم IMEI لكل موبايل، أو رقم الـ batch لكل دفعة دواء"_s, u"الكاشير ← عند البيع"_s,
                            u"الكاشير ← عند البيع (IMEI/Batch)"_s));
    stock.tiles.append(tile(u"inventoryCounts"_s, u"fact_check"_s, 0xFF2E7D32, u"جرد المخزون"_s,
                            u"مقارنة المخزون الفعلي بالمخزون المسجل في النظام"_s, u"الدرج الجانبي ← جرد المخزون"_s, {}));
    stock.tiles.append(tile(u"compositeProducts"_s, u"widgets"_s, 0xFFE65100, u"الباقات والكومبو"_s,
                            u"ابنِ منتجات مجمّعة من عدة منتجات (مثل: شواية + 2 صلصة) بسعر واحد"_s,
                            u"إدارة المتجر ← الباقات"_s, u"إدارة المتجر ← الباقات"_s));

    OptionalFeatureGroup accounting{u"📊 المحاسبة"_s, u"calculate"_s, {}};
    accounting.tiles.append(tile(u"accountingModule"_s, u"account_balance"_s, 0xFF283593, u"نموذج المحاسبة"_s,
                                 u"دليل الحسابات، دفتر الأستاذ، ميزان المراجعة"_s, u"الدرج الجانبي ← المحاسبة"_s,
                                 u"الدرج الجانبي ← المحاسبة"_s));
    accounting.tiles.append(tile(u"advancedReports"_s, u"insights"_s, 0xFF1565C0, u"التقارير المتقدمة"_s,
                                 u"تحليلات مفصلة للمبيعات والأرباح والموردين"_s, u"التقارير ← المتقدمة"_s,
                                 u"الدرج الجانبي ← التقارير المتقدمة"_s));
    accounting.tiles.append(tile(u"supplierDebts"_s, u"local_shipping"_s, 0xFF6D4C41, u"ديون الموردين"_s,
                                 u"شراء بالأجل من المورد، تتبّع المستحقات للموردين"_s,
                                 u"الدرج الجانبي ← التجار والموردين"_s, u"الدرج الجانبي ← التجار والموردين"_s));

    OptionalFeatureGroup online{u"🛒 المتجر الإلكتروني"_s, u"storefront"_s, {}};
    online.tiles.append(tile(u"onlineStore"_s, u"storefront"_s, 0xFF00897B, u"المتجر الإلكتروني"_s,
                             u"متجرك على الإنترنت — يتيح للزبائن التصفح والشراء مباشرة"_s,
                             u"الإعدادات ← تخصيص المتجر الإلكتروني"_s, u"الدرج الجانبي ← الطلبات الإلكترونية"_s));
    online.tiles.append(tile(u"purchaseOrders"_s, u"shopping_cart"_s, 0xFF5D4037, u"أوامر الشراء"_s,
                             u"إنشاء أوامر شراء وتتبع الاستلام من الموردين"_s, u"الدرج الجانبي ← أوامر الشراء"_s, {}));

    OptionalFeatureGroup special{u"⚙️ متخصصة"_s, u"tune"_s, {}};
    special.tiles.append(tile(u"barcodePrinting"_s, u"qr_code_scanner"_s, 0xFF37474F, u"طباعة الباركود"_s,
                              u"طباعة ملصقات أسعار وباركود لكل منتج"_s, u"الدرج الجانبي ← طباعة الباركود"_s,
                              u"الدرج الجانبي ← طباعة الباركود"_s));
    // The condition mirrors the gold filter in visibleOptionalFeatureIds; if one changes alone,
    // the shop gets a tile without its id or an id without its tile.
    if (isJewelry)
        special.tiles.append(tile(u"gold"_s, u"diamond"_s, 0xFFB8860B, u"بيع الذهب"_s,
                                  u"ربط أسعار منتجاتك بسعر الذهب اليومي تلقائياً (مناسب لمحلات الذهب)"_s,
                                  u"المنتجات ← سعر الذهب"_s, u"صفحة المنتج ← أسعار الذهب"_s));
    if (isAutoSpare)
        special.tiles.append(tile(u"autoPartsCatalog"_s, u"directions_car"_s, 0xFF0277BD, u"كتالوج قطع الغيار"_s,
                                  u"رقم القطعة، الأرقام البديلة (OEM)، وأرقام التوافق مع موديلات السيارات — مع البحث بأيٍّ منها"_s,
                                  u"صفحة المنتج ← رقم القطعة والتوافق"_s, u"صفحة المنتج ← رقم القطعة والتوافق"_s));

    // The order here is the screen order. A shop of neither kind gets 8, 6, 3, 2 and 1 tiles, the
    // same 20 features as its id list; the last group grows to 2 or 3 with the shop flags. The
    // special group is never empty, since barcode printing has no condition.
    return {sales, stock, accounting, online, special};
}

} // namespace norvale
