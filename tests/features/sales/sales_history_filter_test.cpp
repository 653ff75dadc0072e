#include "features/sales/presentation/sales_history_filter.h"

#include "shared/utils/shop_date_utils.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// An instant given on Iraq's clock.
Timestamp iraq(int year, int month, int day, int hour = 12, int minute = 0, int second = 0, int ms = 0)
{
    return Timestamp::fromDateTime(
        QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), ShopDateUtils::iraqZone()));
}

Sale saleOf(const QString &id, double total, QList<QVariantMap> payments = {{{u"type"_s, u"cash"_s}}},
            Timestamp at = iraq(2026, 3, 5), std::optional<QString> clientId = std::nullopt)
{
    Sale sale;
    sale.id = id;
    sale.shopId = u"shop"_s;
    sale.employeeId = u"u1"_s;
    sale.totalInPrimaryCurrency = total;
    sale.paymentMethods = std::move(payments);
    sale.createdAt = at;
    sale.clientId = std::move(clientId);
    return sale;
}

QSet<QString> idsOf(const QList<Sale> &sales)
{
    QSet<QString> ids;
    for (const Sale &sale : sales)
        ids.insert(sale.id.value_or(QString()));
    return ids;
}

QVariantMap typed(const char *type) { return {{u"type"_s, QString::fromUtf8(type)}}; }

TEST(SalesHistoryFilterTest, SearchMethodAndDaysKeepWhatThePersonAskedFor)
{
    const QList<Sale> sales = {
        saleOf(u"s-a"_s, 1500),
        saleOf(u"s-b"_s, 21500),
        saleOf(u"s-c"_s, 1500.5),
        saleOf(u"s-d"_s, 3000, {typed("qr")}),
        saleOf(u"s-e"_s, 4000, {typed("cash"), typed("card")}),
        saleOf(u"s-f"_s, 5000, {typed("credit")}),
        saleOf(u"s-g"_s, 6000, {typed("installment")}, iraq(2026, 3, 5), u"c1"_s),
        saleOf(u"inv-77"_s, 7000, {typed("card")}, iraq(2026, 3, 5), u"c2"_s),
        // The edges of 5 March on Iraq's clock.
        saleOf(u"s-start"_s, 8000, {typed("cash")}, iraq(2026, 3, 5, 0, 0)),
        saleOf(u"s-last"_s, 8000, {typed("cash")}, iraq(2026, 3, 5, 23, 59, 59, 999)),
        saleOf(u"s-next"_s, 8000, {typed("cash")}, iraq(2026, 3, 6, 0, 0)),
        saleOf(u"s-before"_s, 8000, {typed("cash")}, iraq(2026, 3, 4, 23, 59, 59, 999)),
    };
    const QHash<QString, QString> names = {{u"c1"_s, u"أبو حسين"_s}, {u"c2"_s, u"Ahmed Karim"_s}};
    const QSet<QString> all = idsOf(sales);
    const QSet<QString> walkOfFifth = all - QSet<QString>{u"s-next"_s, u"s-before"_s};
    const auto range = std::make_pair(QDate(2026, 3, 5), QDate(2026, 3, 5));
    struct Case {
        const char *name;
        SalesHistoryCriteria criteria;
        QSet<QString> kept;
    };
    const Case cases[] = {
        {"no criteria keeps every sale", {}, all},
        {"an amount as typed, searched as its shortest decimal", {u"1500"_s}, {u"s-a"_s, u"s-b"_s, u"s-c"_s}},
        {"a thousands separator finds nothing by amount", {u"1,500"_s}, {}},
        {"the query is not trimmed", {u" 1500"_s}, {}},
        {"the invoice number as printed, in capitals", {u"INV-77"_s}, {u"inv-77"_s}},
        {"a client's name", {u"حسين"_s}, {u"s-g"_s}},
        {"a client's name, letter case aside", {u"ahmed"_s}, {u"inv-77"_s}},
        {"the QR chip", {{}, u"qr"_s}, {u"s-d"_s}},
        {"cash keeps the split sale",
         {{}, u"cash"_s},
         {u"s-a"_s, u"s-b"_s, u"s-c"_s, u"s-e"_s, u"s-start"_s, u"s-last"_s, u"s-next"_s, u"s-before"_s}},
        {"card keeps the split sale", {{}, u"card"_s}, {u"s-e"_s, u"inv-77"_s}},
        {"5 March to 5 March on Iraq's days", {{}, std::nullopt, range}, walkOfFifth},
        {"search, chip and days together", {u"8000"_s, u"cash"_s, range}, {u"s-start"_s, u"s-last"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idsOf(SalesHistoryFilter::filtered(sales, c.criteria, names)), c.kept);
    }
    // Credit and installment sales show under no chip, only under "الكل".
    for (const char *method : {"cash", "card", "qr"}) {
        const QSet<QString> kept = idsOf(SalesHistoryFilter::filtered(sales, {{}, QString::fromUtf8(method)}, names));
        EXPECT_FALSE(kept.contains(u"s-f"_s)) << method;
        EXPECT_FALSE(kept.contains(u"s-g"_s)) << method;
    }
}

TEST(SalesHistoryFilterTest, TheListIsNewestFirstWhateverOrderItCameIn)
{
    SalesHistoryFilter filter;
    filter.setSales({saleOf(u"old"_s, 1, {}, iraq(2026, 1, 1)), saleOf(u"new"_s, 1, {}, iraq(2026, 3, 1)),
                     saleOf(u"mid"_s, 1, {}, iraq(2026, 2, 1))});
    QStringList order;
    for (int i : filter._filterSales({}))
        order.append(*filter.sales()[i].id);
    EXPECT_EQ(order, (QStringList{u"new"_s, u"mid"_s, u"old"_s}));
}

TEST(SalesHistoryFilterTest, RangeBoundsAreIraqMidnights)
{
    const auto [from, to] = SalesHistoryFilter::rangeBounds(QDate(2026, 3, 5), QDate(2026, 3, 5));
    EXPECT_EQ(from.toDateTime(), QDateTime(QDate(2026, 3, 4), QTime(21, 0), QTimeZone::utc()));
    EXPECT_EQ(to.toDateTime(), QDateTime(QDate(2026, 3, 5), QTime(21, 0), QTimeZone::utc()));
}

TEST(SalesHistoryFilterTest, NamesFallBackAsThePersonExpects)
{
    Employee ali;
    ali.name = u"علي"_s;
    Sale sale = saleOf(u"s1"_s, 1);
    struct CashierCase {
        const char *name;
        std::optional<QString> own;
        std::optional<Employee> employee;
        bool loading;
        QString shown;
    };
    const CashierCase cashiers[] = {
        {"the sale's own name", u" سارة "_s, ali, false, u"سارة"_s},
        {"a name of spaces falls back to the employee", u"   "_s, ali, false, u"علي"_s},
        {"no employee", u"   "_s, std::nullopt, false, u"غير معروف"_s},
        {"the employee still loading", std::nullopt, std::nullopt, true, u"..."_s},
    };
    for (const CashierCase &c : cashiers) {
        SCOPED_TRACE(c.name);
        sale.cashierName = c.own;
        EXPECT_EQ(SalesHistoryFilter::cashierName(sale, c.employee, c.loading), c.shown);
    }
    const QHash<QString, QString> names = {{u"c1"_s, u"أبو حسين"_s}};
    EXPECT_EQ(SalesHistoryFilter::clientName(std::nullopt, names, false), u"عميل مباشر"_s);
    EXPECT_EQ(SalesHistoryFilter::clientName(u""_s, names, true), u"عميل مباشر"_s);
    EXPECT_EQ(SalesHistoryFilter::clientName(u"c1"_s, names, false), u"أبو حسين"_s);
    EXPECT_EQ(SalesHistoryFilter::clientName(u"gone"_s, names, true), u"جاري التحميل..."_s);
    EXPECT_EQ(SalesHistoryFilter::clientName(u"gone"_s, names, false), u"عميل مباشر"_s);
}

TEST(SalesHistoryFilterTest, ExportRowsAreTextOnIraqsClock)
{
    Sale card = saleOf(u"ab12"_s, 15000.4, {typed("card")}, iraq(2026, 3, 5, 0, 30));
    card.items = {CartItem{}, CartItem{}};
    const struct {
        const char *name;
        QList<QVariantMap> payments;
        QString text;
    } methods[] = {
        {"card", {typed("card")}, u"بطاقة"_s},
        {"no entry", {}, u"نقدي"_s},
        {"an entry with neither key", {{{u"amount"_s, 5}}}, u"نقدي"_s},
        {"method before type", {{{u"method"_s, u"qr"_s}, {u"type"_s, u"cash"_s}}}, u"QR كود"_s},
        {"credit", {typed("credit")}, u"غير محدد"_s},
        {"installment", {typed("installment")}, u"غير محدد"_s},
    };
    for (const auto &m : methods) {
        SCOPED_TRACE(m.name);
        Sale sale = card;
        sale.paymentMethods = m.payments;
        EXPECT_EQ(SalesHistoryFilter::_getPaymentMethodText(sale), m.text);
    }
    const QList<QVariantList> rows = SalesHistoryFilter::exportRows({card});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (QVariantList{u"AB12"_s, u"2026/03/05 00:30"_s, u"15000 د.ع"_s, u"بطاقة"_s, u"2"_s}));
    for (const QVariant &value : rows[0])
        EXPECT_EQ(value.typeId(), QMetaType::QString);
    EXPECT_EQ(SalesHistoryFilter::exportHeaders().size(), 5);
    EXPECT_EQ(SalesHistoryFilter::exportFileName(iraq(2026, 3, 5, 0, 30)), u"sales_export_20260305_0030"_s);
    EXPECT_EQ(SalesHistoryFilter::dateText(iraq(2026, 3, 5, 0, 30)), u"2026-03-05 00:30"_s);
    EXPECT_EQ(SalesHistoryFilter::amountText(2500.5), u"2501 د.ع"_s);
}

} // namespace
} // namespace norvale::test
