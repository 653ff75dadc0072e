/*
 * Keeps one fixed table that ties a report's display data to a section and an optional feature
 * gate, and filters it in table order into the lists callers ask for. The additional section takes
 * two steps: additionalReports drops what the shop's features do not enable, then placeInGroups
 * spreads the rest under theme headers. Groups refer to reports by key alone, so a key must be
 * spelled the same in both tables. The tables are built on first use and not changed afterwards,
 * so references and pointers into them stay valid while the program runs.
 */
#include "features/reports/presentation/hub/report_catalogue.h"

#include <QMetaType>
#include <QSet>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

enum class Section { quick, additional, accounting };

// The section and gate stay in this file: callers get the definition alone, so filtering by either
// has to happen here.
struct Row {
    ReportDefinition definition;
    Section section;
    // The shop feature that must hold exactly true; empty for none.
    QString gate;
};

// Row order is display order, since the filters below keep it. There are 3 quick, 21 additional
// and 8 accounting rows. A new row needs a key of its own, because find returns the first match
// and placeInGroups indexes by key.
const QList<Row> &rows()
{
    static const QList<Row> table = [] {
        // The literals carry no alpha byte; fromRgb ignores alpha and gives an opaque colour, so
        // 0x009688 does not come out transparent.
        const auto rgb = [](QRgb value) { return QColor::fromRgb(value); };
        const QColor teal = rgb(0x009688), indigo = rgb(0x3F51B5), red = rgb(0xF44336), purple = rgb(0x9C27B0),
                     deepPurple = rgb(0x673AB7), orange = rgb(0xFF9800);
        // One-letter aliases keep each report on one line. A gate has effect on additional rows
        // only, as ofSection does not look at it.
        const Section Q = Section::quick, A = Section::additional, C = Section::accounting;
        return QList<Row>{
            {{u"daily_sales"_s, u"كم بعت اليوم؟"_s, u"ملخص المبيعات والأرباح اليومية"_s, u"today"_s, rgb(0xFF9800)}, Q, {}},
            {{u"profit_report"_s, u"كم ربحت؟"_s, u"تحليل الأرباح والتكاليف"_s, u"trending_up"_s, rgb(0x00C853)}, Q, {}},
            {{u"inventory_valuation"_s, u"قيمة البضاعة"_s, u"كم تسوى البضاعة اللي عندك"_s, u"inventory"_s, rgb(0x2196F3)}, Q, {}},
            {{u"customer_report"_s, u"الزبائن والديون"_s, u"مين يشتري أكثر ومين عليه دين"_s, u"people"_s, rgb(0xE91E63)}, A, {}},
            {{u"supplier_report"_s, u"التجار والمشتريات"_s, u"كم اشتريت ومن مين"_s, u"local_shipping"_s, rgb(0xFF6F00)}, A, {}},
            {{u"stock_movement"_s, u"حركة المخزون"_s, u"شنو دخل وشنو طلع"_s, u"timeline"_s, rgb(0x2196F3)}, A, {}},
            {{u"cash_drawer_report"_s, u"تقرير الصندوق"_s, u"مطابقة الصندوق والفروقات"_s, u"point_of_sale"_s, rgb(0x4CAF50)}, A, {}},
            {{u"cashier_performance"_s, u"أداء الموظفين"_s, u"مبيعات كل موظف"_s, u"location_history"_s, rgb(0x2196F3)}, A, {}},
            {{u"online_sales"_s, u"المبيعات الإلكترونية"_s, u"طلبات المتجر الإلكتروني"_s, u"shopping_cart"_s, rgb(0x00C853)}, A, {}},
            {{u"returns_analysis"_s, u"المرتجعات"_s, u"تحليل المرتجعات وأسبابها"_s, u"undo"_s, rgb(0xFF6F00)}, A, {}},
            {{u"discount_analysis"_s, u"الخصومات"_s, u"تأثير الخصومات على الأرباح"_s, u"local_offer"_s, rgb(0x2196F3)}, A, {}},
            {{u"product_profitability"_s, u"ربحية المنتجات"_s, u"هامش الربح لكل منتج"_s, u"bar_chart"_s, rgb(0x00C853)}, A, {}},
            {{u"inventory_turnover"_s, u"سرعة تجديد المخزون"_s, u"كم مرة جددت مخزونك في الفترة"_s, u"autorenew"_s, teal}, A, {}},
            {{u"payment_methods"_s, u"طرق الدفع"_s, u"توزيع المبيعات: نقد / بطاقة / آجل"_s, u"credit_card"_s, indigo}, A, {}},
            {{u"expense_breakdown"_s, u"تفصيل المصاريف"_s, u"المصاريف مقسّمة حسب الفئة"_s, u"pie_chart"_s, rgb(0xFF6F00)}, A, {}},
            {{u"customer_rfm"_s, u"تصنيف الزبائن"_s, u"مين يشتري أكثر، ومين ما جاء منذ مدة"_s, u"groups"_s, rgb(0xE91E63)}, A, {}},
            {{u"supplier_debt_aging"_s, u"ديون الموردين"_s, u"المبالغ المستحقة لكل مورد"_s, u"local_shipping"_s, rgb(0xFF6F00)}, A, {}},
            {{u"inventory_shrinkage"_s, u"تقرير العجز والفروق"_s, u"الفرق بين المخزون الفعلي والمسجل"_s, u"remove_shopping_cart"_s, red}, A, {}},
            {{u"loyalty_report"_s, u"تقرير الولاء"_s, u"نقاط الزبائن وأعضاء برنامج الولاء"_s, u"stars"_s, purple}, A, {}},
            {{u"sales_forecast"_s, u"توقعات المبيعات"_s, u"توقع الشهر القادم بناءً على الاتجاه"_s, u"trending_up"_s, deepPurple}, A, {}},
            {{u"variant_performance"_s, u"أداء المقاسات والألوان"_s, u"تحليل المتغيرات"_s, u"checkroom"_s, rgb(0x2196F3)}, A, u"advancedVariants"_s},
            {{u"expiry_alerts"_s, u"انتهاء الصلاحية"_s, u"المنتجات القريبة من الانتهاء"_s, u"warning"_s, orange}, A, u"expiryTracking"_s},
            {{u"serial_tracking"_s, u"الأرقام التسلسلية"_s, u"تتبع IMEI والضمان"_s, u"qr_code_scanner"_s, indigo}, A, u"batchAndSerialTracking"_s},
            {{u"warranty_expiry"_s, u"انتهاء الضمان"_s, u"تتبع الأجهزة اللي ضمانها قارب على الانتهاء"_s, u"security"_s, rgb(0xFF6F00)}, A, u"batchAndSerialTracking"_s},
            {{u"income_statement"_s, u"قائمة الدخل"_s, u"الإيرادات - التكاليف - المصاريف = صافي الربح"_s, u"account_balance"_s, rgb(0x1565C0)}, C, {}},
            {{u"cash_flow"_s, u"التدفقات النقدية"_s, u"من وين جت الفلوس ووين راحت"_s, u"account_balance_wallet"_s, rgb(0x4CAF50)}, C, {}},
            {{u"balance_sheet"_s, u"المركز المالي"_s, u"ما تملكه مقابل ما تدين به"_s, u"account_balance"_s, rgb(0x1565C0)}, C, {}},
            {{u"general_ledger"_s, u"دفتر الأستاذ العام"_s, u"حركة الحسابات التفصيلية"_s, u"menu_book"_s, rgb(0x1565C0)}, C, {}},
            {{u"trial_balance"_s, u"ميزان المراجعة"_s, u"أرصدة الحسابات لضمان التوازن النقدي"_s, u"balance"_s, rgb(0x1565C0)}, C, {}},
            {{u"aged_report"_s, u"مين متأخر بالدفع؟"_s, u"مين طال دينه وكم يوم"_s, u"calendar_today"_s, rgb(0xE91E63)}, C, {}},
            {{u"tax_report"_s, u"الضرائب والمبيعات"_s, u"ملخص للجهات الضريبية"_s, u"receipt_long"_s, rgb(0x1565C0)}, C, {}},
            {{u"advanced_sales"_s, u"المبيعات المتقدم"_s, u"تحليل مفصل مع فلاتر ومقارنات"_s, u"analytics"_s, rgb(0x2196F3)}, C, {}},
        };
    }();
    return table;
}

QList<ReportDefinition> ofSection(Section section)
{
    QList<ReportDefinition> found;
    for (const Row &row : rows())
        if (row.section == section)
            found.append(row.definition);
    return found;
}

// A missing key yields an invalid QVariant, whose type is not Bool, so an unknown feature counts
// as off. The type test comes first because toBool alone would also convert numbers and texts.
bool holdsTrue(const QVariantMap &features, const QString &key)
{
    const QVariant flag = features.value(key);
    return flag.typeId() == QMetaType::Bool && flag.toBool();
}

} // namespace

// Includes gated reports whatever the shop's features are, so a key found here is not proof that
// the shop may see the report.
const QList<ReportDefinition> &ReportCatalogue::all()
{
    static const QList<ReportDefinition> definitions = [] {
        QList<ReportDefinition> list;
        for (const Row &row : rows())
            list.append(row.definition);
        return list;
    }();
    return definitions;
}

// A linear, case-sensitive search. The pointer leads into the static list, so the caller must not
// delete it; an unknown key gives nullptr and has to be checked.
const ReportDefinition *ReportCatalogue::find(const QString &key)
{
    for (const ReportDefinition &definition : all())
        if (definition.key == key)
            return &definition;
    return nullptr;
}

// Keys here are plain text with no check against the report table. A misspelled one matches
// nothing, and its report then falls into the trailing group of leftovers. Of the 21 additional
// reports 18 are named here; customer_report, supplier_report and cash_drawer_report are not.
const QList<CategoryGroup> &ReportCatalogue::groups()
{
    static const QList<CategoryGroup> table{
        {u"📊"_s, u"المبيعات والأداء"_s,
         {u"cashier_performance"_s, u"online_sales"_s, u"returns_analysis"_s, u"sales_forecast"_s, u"payment_methods"_s}},
        {u"📦"_s, u"المنتجات والمخزون"_s,
         {u"product_profitability"_s, u"inventory_turnover"_s, u"inventory_shrinkage"_s, u"variant_performance"_s,
          u"expiry_alerts"_s}},
        {u"👥"_s, u"الزبائن"_s, {u"customer_rfm"_s, u"loyalty_report"_s}},
        {u"🏪"_s, u"المصاريف والموردين"_s,
         {u"expense_breakdown"_s, u"supplier_debt_aging"_s, u"discount_analysis"_s, u"stock_movement"_s}},
        {u"🧾"_s, u"أخرى"_s, {u"serial_tracking"_s, u"warranty_expiry"_s}},
    };
    return table;
}

QList<ReportDefinition> ReportCatalogue::quickReports() { return ofSection(Section::quick); }

// With an empty map the four gated rows drop out and 17 of the 21 remain.
QList<ReportDefinition> ReportCatalogue::additionalReports(const QVariantMap &shopFeatures)
{
    QList<ReportDefinition> found;
    for (const Row &row : rows())
        if (row.section == Section::additional && (row.gate.isEmpty() || holdsTrue(shopFeatures, row.gate)))
            found.append(row.definition);
    return found;
}

QList<ReportDefinition> ReportCatalogue::accountingReports() { return ofSection(Section::accounting); }

// Works on the list it is given, not on the full table, so reports already filtered out do not
// come back. For the 17 ungated reports the result is four theme groups plus the leftovers: the
// group of serial_tracking and warranty_expiry finds nothing and is skipped.
QList<PlacedGroup> ReportCatalogue::placeInGroups(const QList<ReportDefinition> &additional)
{
    // Indexed by key because the groups dictate the order inside them, not the incoming list. If a
    // key came twice, the later definition would win here.
    QHash<QString, ReportDefinition> byKey;
    for (const ReportDefinition &definition : additional)
        byKey.insert(definition.key, definition);
    // Used only to work out the leftovers. It does not stop a second group from showing the same
    // key, so a key listed in two groups would appear in both.
    QSet<QString> placed;
    QList<PlacedGroup> shown;
    for (const CategoryGroup &group : groups()) {
        PlacedGroup view{group.emoji, group.title, {}};
        for (const QString &key : group.keys) {
            const auto it = byKey.constFind(key);
            if (it == byKey.constEnd())
                continue;
            view.reports.append(*it);
            placed.insert(key);
        }
        if (!view.reports.isEmpty())
            shown.append(view);
    }
    // Walks the incoming list rather than the hash, whose order is arbitrary, so leftovers keep
    // the caller's order.
    PlacedGroup others{kOthersEmoji, kOthersTitle, {}};
    for (const ReportDefinition &definition : additional)
        if (!placed.contains(definition.key))
            others.reports.append(definition);
    if (!others.reports.isEmpty())
        shown.append(others);
    return shown;
}

} // namespace norvale
