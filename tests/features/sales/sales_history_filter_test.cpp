/*
 * Checks how the sales history is searched, narrowed, ordered, named and written out for export.
 * Small builders make sales at instants on Iraq's clock, so the results do not hang on the time
 * zone of the machine running the tests. Tables of fixed cases pin down single rules, and a run of
 * random rounds then compares the filter with plainFilter, a direct walk over the same sales. The
 * filter object takes sales and client names first and answers each criteria with indexes into the
 * list it was given, while the static functions need no object.
 */
#include "features/sales/presentation/sales_history_filter.h"

#include "shared/utils/number_text.h"
#include "shared/utils/shop_date_utils.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <numeric>
#include <random>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// An instant given on Iraq's clock.
Timestamp iraq(int year, int month, int day, int hour = 12, int minute = 0, int second = 0, int ms = 0)
{
    return Timestamp::fromDateTime(
        QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), ShopDateUtils::iraqZone()));
}

// By default a sale has one cash entry, a time on 5 March and no client, so a case spells out only
// what it is about. Passing {} for the payments gives a sale with no payment entry at all.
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
    // A set drops order and repeats, so comparing through it checks only which sales were kept;
    // the order has its own test. A sale without an id counts as the empty string.
    QSet<QString> ids;
    for (const Sale &sale : sales)
        ids.insert(sale.id.value_or(QString()));
    return ids;
}

QVariantMap typed(const char *type) { return {{u"type"_s, QString::fromUtf8(type)}}; }

TEST(SalesHistoryFilterTest, SearchMethodAndDaysKeepWhatThePersonAskedFor)
{
    // The ids hold no digits except in inv-77, so a search for an amount cannot match the others
    // by id. The sale s-e is split between cash and card, and s-f and s-g are paid in ways that no
    // chip stands for.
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
    // A range from 5 March to 5 March covers that whole day. It keeps 00:00 and 23:59:59.999, and
    // drops the last millisecond of the 4th and the first instant of the 6th.
    const QSet<QString> walkOfFifth = all - QSet<QString>{u"s-next"_s, u"s-before"_s};
    const auto range = std::make_pair(QDate(2026, 3, 5), QDate(2026, 3, 5));
    // The criteria are filled in the order query, method, range. So {{}, u"qr"_s} has an empty
    // query and asks for QR only.
    struct Case {
        const char *name;
        SalesHistoryCriteria criteria;
        QSet<QString> kept;
    };
    // An amount matches on any part of its text: "1500" is found in 1500, 21500 and 1500.5. In the
    // last case four sales of 8000 were paid in cash, but only s-start and s-last also fall on the
    // 5th, so all three criteria must hold together.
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
    // The sales go in as old, new, mid. The answer is a list of indexes into sales() as delivered,
    // here 1, 2, 0, so the ids have to be read through that list and not through a sorted copy.
    filter.setSales({saleOf(u"old"_s, 1, {}, iraq(2026, 1, 1)), saleOf(u"new"_s, 1, {}, iraq(2026, 3, 1)),
                     saleOf(u"mid"_s, 1, {}, iraq(2026, 2, 1))});
    QStringList order;
    for (int i : filter._filterSales({}))
        order.append(*filter.sales()[i].id);
    EXPECT_EQ(order, (QStringList{u"new"_s, u"mid"_s, u"old"_s}));
}

// The rules walked the plain way, over the sales themselves: ordered newest first (stable for equal
// times), then each sale's own texts searched.
std::vector<int> plainFilter(const QList<Sale> &sales, const SalesHistoryCriteria &criteria,
                             const QHash<QString, QString> &names)
{
    // Indexes are sorted in place of the sales, which gives the same kind of answer as
    // _filterSales and lets the two be compared directly, order included.
    std::vector<int> order(std::size_t(sales.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return sales[a].createdAt > sales[b].createdAt; });
    const QString lower = criteria.query.toLower();
    std::optional<std::pair<Timestamp, Timestamp>> bounds;
    // The payment rule and the day bounds are asked of SalesHistoryFilter itself. This walk
    // therefore checks how the rules combine, and the fixed cases check what those two answer.
    if (criteria.range)
        bounds = SalesHistoryFilter::rangeBounds(criteria.range->first, criteria.range->second);
    std::vector<int> kept;
    for (int i : order) {
        const Sale &sale = sales[i];
        // Ids, invoice numbers and names are compared in lower case, the amount with the query
        // just as typed. A client id missing from the names adds no text to search.
        if (!criteria.query.isEmpty()) {
            const QString clientId = sale.clientId.value_or(QString());
            const bool found = sale.invoiceNumber().toLower().contains(lower)
                               || sale.id.value_or(QString()).toLower().contains(lower)
                               || number_text::shortest(sale.totalInPrimaryCurrency).contains(criteria.query)
                               || (names.contains(clientId) && names.value(clientId).toLower().contains(lower));
            if (!found)
                continue;
        }
        if (criteria.method && !SalesHistoryFilter::paidBy(sale, *criteria.method))
            continue;
        // The first bound belongs to the range and the second does not, so a sale at exactly the
        // closing midnight is left out.
        if (bounds && (sale.createdAt < bounds->first || !(sale.createdAt < bounds->second)))
            continue;
        kept.push_back(i);
    }
    return kept;
}

TEST(SalesHistoryFilterTest, AnswersAsAPlainWalkOverTheSalesWould)
{
    // A fixed seed repeats the same draws with the same compiler and standard library. Another
    // toolchain may draw differently, because the distribution and the order of evaluating call
    // arguments are not fixed by the language.
    std::mt19937 random(89);
    // Gives a number from 0 to n - 1. The argument must be at least 1, since a distribution from 0
    // to -1 is undefined.
    const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    // Letters that change under a case rule, Arabic, digits and the marks ids and amounts hold.
    const QString letters = u"aAbBxXiInNvV-0123456789.بيعحسن"_s;
    const auto word = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i)
            text += letters[pick(int(letters.size()))];
        return text;
    };
    const char *types[] = {"cash", "card", "qr", "credit", "installment"};
    QList<Sale> sales;
    // The times fall on at most 6 * 24 * 2 = 288 instants, so among 400 sales some must share one.
    for (int i = 0; i < 400; ++i) {
        QList<QVariantMap> payments;
        for (int p = pick(3); p > 0; --p)
            payments.append(typed(types[pick(5)]));
        // Few distinct times, so equal times show whether the order stays stable.
        const Timestamp at = iraq(2026, 3, 1 + pick(6), pick(24), pick(2) * 30);
        std::optional<QString> clientId;
        // Half of the draws leave the client out, a quarter give an empty id and a quarter one of
        // c0 to c11. No id and an empty id are separate inputs that the filter has to handle.
        switch (pick(4)) {
        case 0: clientId = u"c"_s + QString::number(pick(12)); break;
        case 1: clientId = u""_s; break;
        default: break;
        }
        // About a quarter of the totals are eighths, which a double holds exactly: 12345 / 8.0 is
        // 1543.125. They bring a decimal point into the text that is searched.
        Sale sale = saleOf(word(1 + pick(8)), pick(4) == 0 ? pick(100000) / 8.0 : pick(300000), payments, at, clientId);
        if (pick(20) == 0)
            sale.id.reset();
        sales.append(sale);
    }
    // Clients c0 to c8 are known; c9 to c11 are not held on this machine.
    QHash<QString, QString> names;
    for (int c = 0; c < 9; ++c)
        names.insert(u"c"_s + QString::number(c), word(3 + pick(5)));

    SalesHistoryFilter filter;
    // This copy shares its data with `sales`, so equal data pointers after setSales show that
    // nothing was copied. They must be compared before the rounds, where indexing the non-const
    // `sales` detaches it and gives it data of its own.
    const QList<Sale> delivered = sales;
    filter.setSales(delivered);
    filter.setClientNames(names);
    // Made through const reads only: the delivered list stays shared, never copied sale by sale.
    EXPECT_EQ(filter.sales().constData(), sales.constData());

    const std::optional<QString> methods[] = {std::nullopt, u"cash"_s, u"card"_s, u"qr"_s, u"credit"_s, u"other"_s};
    // someKept counts the rounds that kept a part of the sales, neither none nor all of them.
    // someLetGo counts the rounds that kept none. Without them, the two filters could agree round
    // after round on trivial answers.
    int someKept = 0;
    int someLetGo = 0;
    for (int round = 0; round < 400; ++round) {
        SalesHistoryCriteria criteria;
        switch (pick(5)) {
        case 0: break;
        case 1: criteria.query = word(1 + pick(3)); break;
        default: {
            // A piece of one sale's own texts, in the case it is stored or shown in.
            const Sale &sale = sales[pick(int(sales.size()))];
            const QString sources[] = {sale.id.value_or(u"N/A"_s), sale.invoiceNumber(),
                                       number_text::shortest(sale.totalInPrimaryCurrency),
                                       names.value(sale.clientId.value_or(QString()), u"x"_s)};
            const QString &source = sources[pick(4)];
            // The piece stays inside the text and is never empty. In a text of 6 characters,
            // starting at 4 leaves a length of 1 or 2.
            const int from = pick(int(source.size()));
            criteria.query = source.mid(from, 1 + pick(int(source.size()) - from));
        }
        }
        criteria.method = methods[pick(6)];
        // A third of the rounds set a range, whose last day lies from two days before its first to
        // two days after. Ranges that run backwards are thus compared as well.
        if (pick(3) == 0) {
            const QDate first(2026, 3, 1 + pick(6));
            criteria.range = std::make_pair(first, first.addDays(pick(5) - 2));
        }
        SCOPED_TRACE(criteria.query.toStdString() + " / " + criteria.method.value_or(u"-"_s).toStdString());
        const std::vector<int> plain = plainFilter(sales, criteria, names);
        ASSERT_EQ(filter._filterSales(criteria), plain);
        someKept += !plain.empty() && plain.size() < std::size_t(sales.size());
        someLetGo += plain.empty();
    }
    // The rounds asked real questions: many kept some sales and let others go, some kept none.
    EXPECT_GT(someKept, 120);
    EXPECT_GT(someLetGo, 10);

    // Names that come later are searched from then on.
    names.insert(u"c9"_s, u"Zainab"_s);
    filter.setClientNames(names);
    // The letters drawn above include no z, so no drawn id or name can match by chance. The query
    // differs from "Zainab" in case, which the search must ignore.
    const SalesHistoryCriteria byName{u"zAIN"_s};
    const std::vector<int> zainab = plainFilter(sales, byName, names);
    // At least one sale must belong to c9; otherwise two empty answers would agree and show
    // nothing about the new name.
    ASSERT_FALSE(zainab.empty());
    EXPECT_EQ(filter._filterSales(byName), zainab);
}

TEST(SalesHistoryFilterTest, RangeBoundsAreIraqMidnights)
{
    // Iraq is three hours ahead of UTC, so 5 March begins there at 21:00 UTC on the 4th. The
    // second bound is the midnight after the last day, 21:00 UTC on the 5th.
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
    // The order of choice is the sale's own name without outer spaces, then the employee's name,
    // then "..." while the employee is loading, and last the unknown cashier.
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
    // No client id and an empty one both mean a direct customer, even while names are loading. An
    // id without a name shows the loading text only until loading ends, then falls back to the
    // direct customer.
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
    // A sale without a payment entry, or whose entry has neither key, reads as cash. When both
    // keys are present "method" wins, so qr with a "type" of cash is shown as QR.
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
    // The columns are invoice number in capitals, time, whole amount, payment method and number of
    // items. The amount 15000.4 is rounded to 15000, and the two items become the text "2".
    EXPECT_EQ(rows[0], (QVariantList{u"AB12"_s, u"2026/03/05 00:30"_s, u"15000 د.ع"_s, u"بطاقة"_s, u"2"_s}));
    for (const QVariant &value : rows[0])
        EXPECT_EQ(value.typeId(), QMetaType::QString);
    EXPECT_EQ(SalesHistoryFilter::exportHeaders().size(), 5);
    // Half past midnight on the 5th in Iraq is 21:30 UTC on the 4th, so a name or date built from
    // UTC would show the wrong day.
    EXPECT_EQ(SalesHistoryFilter::exportFileName(iraq(2026, 3, 5, 0, 30)), u"sales_export_20260305_0030"_s);
    EXPECT_EQ(SalesHistoryFilter::dateText(iraq(2026, 3, 5, 0, 30)), u"2026-03-05 00:30"_s);
    // A half is rounded up: 2500.5 gives 2501, where rounding halves to the even number would give
    // 2500.
    EXPECT_EQ(SalesHistoryFilter::amountText(2500.5), u"2501 د.ع"_s);
}

} // namespace
} // namespace norvale::test
