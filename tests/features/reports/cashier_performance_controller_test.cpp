/*
 * Pins down the figures of the cashier performance report at two levels. The table cases put
 * sales, drawer sessions, returns and employees into a Period, turn it into
 * CashierPerformanceInputs and pass that to the static buildReport, so neither a store nor an
 * event loop takes part. The fixture cases run a live controller over a local store and a fake
 * clock, where period bounds, overlapping loads and failed reads come into play. Those cases store
 * the data their first load must see before calling openCashier, because opening already loads the
 * current month.
 */
#include "features/reports/application/cashier_performance_controller.h"

#include "cashier_performance_harness.h"
#include "features/reports/application/financial_facts_service.h"

#include <functional>
#include <ostream>

namespace norvale::test {
namespace {

// The defaults of SaleFigures and Period hang on this fixed day, so the table cases give the same
// result whatever the real date is.
const QDate kMay20{2026, 5, 20};

Timestamp at(QDate day, int hour, int minute = 0)
{
    return Timestamp::fromDateTime(iraqAt(day, hour, minute));
}

// Cases fill this by position, so the order of the fields matters: {u"u1"_s, 1000, 1000,
// at(kMay20, 9), {}, 50.0} sets a cart discount, and one more {} before the number makes it an
// item discount. The default cost of 0 gives a sale its full total as profit.
struct SaleFigures {
    QString employee;
    double total = 1000;
    double cost = 0;
    Timestamp createdAt = at(kMay20, 9);
    std::optional<QString> cashierName;
    std::optional<double> cartDiscount;
    std::optional<double> itemDiscount;
    double refunded = 0;
};

// The number n becomes the id, "S0" for 0, which is how a case's return names the sale it belongs
// to.
Sale saleOf(const SaleFigures &sold, int n)
{
    Sale s;
    s.id = QStringLiteral("S%1").arg(n);
    s.employeeId = sold.employee;
    s.totalInPrimaryCurrency = sold.total;
    s.costInPrimaryCurrency = sold.cost;
    s.createdAt = sold.createdAt;
    s.cashierName = sold.cashierName;
    s.cartLevelDiscountInPrimaryCurrency = sold.cartDiscount;
    s.itemLevelDiscountInPrimaryCurrency = sold.itemDiscount;
    s.refundedInPrimaryCurrency = sold.refunded;
    // Derived from the refund, so a sale cannot carry a refunded amount without also being marked
    // as having returns.
    s.hasReturns = sold.refunded > 0;
    return s;
}

// Without a length the session stays open: it gets no end, its status keeps the default, and a
// difference passed along with it is dropped.
CashDrawerSession sessionOf(const QString &openedBy, Timestamp openedAt, std::optional<std::chrono::seconds> length,
                            std::optional<double> difference = std::nullopt)
{
    CashDrawerSession s;
    s.openedByUserId = openedBy;
    s.openedAt = openedAt;
    if (length) {
        s.status = CashDrawerStatus::closed;
        s.endedAt = openedAt.addSeconds(length->count());
        s.differenceIqd = difference;
    }
    return s;
}

// The refund and the cost of the goods taken back are separate amounts, since net sales lose the
// first while gross profit loses only the first less the second.
ReturnTransaction returnOf(const QString &saleId, const QString &processedBy, double refund, double cost = 0)
{
    ReturnTransaction r;
    r.originalSaleId = saleId;
    r.processedByEmployeeId = processedBy;
    r.refundAmountInPrimaryCurrency = refund;
    r.refundedCogsInPrimaryCurrency = cost;
    return r;
}

// A period that ends today (20 May, 10:00 in Iraq on the clock).
struct Period {
    QList<Sale> sales;
    QList<CashDrawerSession> sessions;
    QList<ReturnTransaction> returns;
    QList<Employee> employees;
    // Maps a sale id to its seller for sales that are not in the period's own list. It stands in
    // for the lookup of stored sales.
    QHash<QString, QString> olderSellers;
    // The period ends at the end of the day while now is 10:00, so by default an open session is
    // cut off by now and not by the period's end. A case for a past period moves periodEnd back.
    Timestamp periodEnd = Timestamp::fromDateTime(ShopDateUtils::endOfDayIraq(kMay20));
    Timestamp now = at(kMay20, 10);

    // Returns the same Period so that calls can be chained. A case that ends in a chain on a
    // temporary Period still hands back its own copy, as the lambda returns by value.
    Period &sell(const SaleFigures &sold, int times = 1)
    {
        // The id comes from the size of the list, so numbering runs on across chained calls: one
        // sale for u1 and then two for u2 give S0, S1 and S2.
        for (int i = 0; i < times; ++i)
            sales.append(saleOf(sold, static_cast<int>(sales.size())));
        return *this;
    }

    CashierPerformanceInputs inputs() const
    {
        CashierPerformanceInputs in;
        in.sales = sales;
        // The costs run parallel to the sales, one for each in the same order, so both lists must
        // be filled from the same sequence.
        for (const Sale &s : sales)
            in.costsAsSold.append(s.costInPrimaryCurrency);
        in.sessions = sessions;
        in.returns = returns;
        in.employees = employees;
        // The callback captures its own copy of the map, so it does not depend on the Period,
        // which is a temporary in the test body.
        const QHash<QString, QString> older = olderSellers;
        in.sellerOfStoredSale = [older](const QString &saleId) -> std::optional<QString> {
            // An unknown id gives nullopt and not an empty name, so a sale that cannot be found
            // stays distinct from a sale whose seller id is empty.
            const auto it = older.constFind(saleId);
            return it == older.cend() ? std::nullopt : std::optional<QString>(*it);
        };
        in.periodEnd = periodEnd;
        in.now = now;
        return in;
    }
};

// Holds functions and not finished data, so building the global list makes no Period; each one is
// made when its test runs.
struct ReportCase {
    const char *name;
    std::function<Period()> period;
    std::function<void(const CashierPerformanceReportModel &)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReportCase. With it a failing case is printed by its name.
void PrintTo(const ReportCase &c, std::ostream *os)
{
    *os << c.name;
}

// Use it when exactly one row is expected. ASSERT macros need a void function, so this records a
// failure and carries on; for an empty report it returns a default row, which keeps the caller
// from reading the first element of an empty list.
const CashierPerformance &only(const CashierPerformanceReportModel &report)
{
    EXPECT_EQ(report.employees.size(), 1);
    static const CashierPerformance none;
    return report.employees.isEmpty() ? none : report.employees.first();
}

// Finds a row by its key whatever its position. A missing key is a failure here, and the static
// default row keeps the returned reference valid for the checks that follow.
const CashierPerformance &row(const CashierPerformanceReportModel &report, const QString &key)
{
    for (const CashierPerformance &r : report.employees) {
        if (r.employeeId == key)
            return r;
    }
    ADD_FAILURE() << "no row " << key.toStdString();
    static const CashierPerformance none;
    return none;
}

// A session-only row: 0 + 0 + 15 + the cash term + 10.
std::function<Period()> drawerOnly(std::optional<double> difference)
{
    // The difference is captured by value because the returned function runs long after this call
    // ends. The cases that use it walk the cash term down: 999 off keeps all 10 points (35 in
    // all), 1000 off leaves 9 (34), and 10000 off leaves none (25). The sign makes no difference.
    return [difference] {
        Period p;
        p.sessions = {sessionOf(u"u1"_s, at(kMay20, 8), std::chrono::hours(1), difference)};
        return p;
    };
}

std::function<void(const CashierPerformanceReportModel &)> scores(double score, PerformanceRating rating)
{
    // The score is a sum of fractions in floating point, so it is compared within 1e-9, while the
    // rating must match exactly.
    return [score, rating](const CashierPerformanceReportModel &r) {
        EXPECT_NEAR(only(r).performanceScore(), score, 1e-9);
        EXPECT_EQ(only(r).rating(), rating);
    };
}

class CashierPerformanceControllerTableTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(CashierPerformanceControllerTableTest, TheRowsOfAPeriod)
{
    GetParam().check(CashierPerformanceController::buildReport(GetParam().period().inputs()));
}

// The score adds terms for sales, margin, returns, cash and discounts. A hundred sales of 1000 at
// no cost give 1 + 25 + 15 + 10 + 10 = 61, and four thousand give 40 + 25 + 15 + 10 + 10 = 100.
// Many cases set the cost equal to the total, which brings the margin term to nothing and leaves
// the others easy to read.
const QList<ReportCase> kCases{
    {"noSalesAndNoSessionsGiveNoRowsAndZeroTotals", [] { return Period{}; },
     [](const auto &r) {
         EXPECT_TRUE(r.employees.isEmpty());
         EXPECT_EQ(r.totals, CashierPerformanceTotals{});
         EXPECT_FALSE(r.topPerformer());
     }},
    {"sessionsAloneScore35", drawerOnly(std::nullopt),
     [](const auto &r) {
         // With no sales the return and discount rates are 0 and not a division by zero, so both
         // of their terms are paid in full: 15 + 10 + 10 = 35.
         const CashierPerformance &c = only(r);
         EXPECT_EQ(c.salesCount, 0);
         EXPECT_EQ(c.sessionsCount, 1);
         EXPECT_DOUBLE_EQ(c.returnRate, 0);
         EXPECT_DOUBLE_EQ(c.discountRate, 0);
         EXPECT_DOUBLE_EQ(c.performanceScore(), 35);
         EXPECT_EQ(c.rating(), PerformanceRating::needsImprovement);
     }},
    {"salesAloneHaveACashTermOfTen", [] { return Period{}.sell({u"u1"_s, 1000, 1000}); },
     [](const auto &r) {
         const CashierPerformance &c = only(r);
         EXPECT_EQ(c.sessionsCount, 0);
         EXPECT_EQ(c.workDuration.count(), 0);
         // No session means no hours, and the rate per hour is then 0 instead of a division by
         // zero.
         EXPECT_DOUBLE_EQ(c.salesPerHour, 0);
         // 0.01 for the sale, no margin, 15 without returns, 10 for the cash, 10 without discounts.
         EXPECT_NEAR(c.performanceScore(), 0.01 + 15 + 10 + 10, 1e-9);
     }},
    {"fourThousandSalesAtAFullMarginScore100", [] { return Period{}.sell({u"u1"_s, 1000, 0}, 4000); },
     scores(100, PerformanceRating::excellent)},
    {"aHundredSalesScore61", [] { return Period{}.sell({u"u1"_s, 1000, 0}, 100); },
     scores(61, PerformanceRating::good)},
    {"aDifferenceOf999GivesTen", drawerOnly(-999), scores(35, PerformanceRating::needsImprovement)},
    {"aDifferenceOf1000GivesNine", drawerOnly(1000), scores(34, PerformanceRating::needsImprovement)},
    {"aDifferenceOf10000GivesNothing", drawerOnly(-10000), scores(25, PerformanceRating::needsImprovement)},
    {"aDiscountRateOf20GivesTen",
     [] { return Period{}.sell({u"u1"_s, 1000, 1000}, 8).sell({u"u1"_s, 1000, 1000, at(kMay20, 9), {}, 50.0}, 2); },
     [](const auto &r) {
         // The rate counts discounted sales and not money: 2 of 10 sales is 20 percent, while the
         // total is 2 * 50 = 100. At exactly 20 the discount term is still whole.
         EXPECT_DOUBLE_EQ(only(r).discountRate, 20);
         EXPECT_DOUBLE_EQ(only(r).discountTotal, 100);
         EXPECT_NEAR(only(r).performanceScore(), 0.1 + 15 + 10 + 10, 1e-9);
     }},
    {"aDiscountRateOf30GivesNothing",
     [] {
         return Period{}.sell({u"u1"_s, 1000, 1000}, 7).sell({u"u1"_s, 1000, 1000, at(kMay20, 9), {}, {}, 20.0}, 3);
     },
     [](const auto &r) {
         // Three of the ten sales carry an item discount and no cart discount, so either kind
         // marks a sale as discounted. At 30 percent the last 10 points are gone.
         EXPECT_DOUBLE_EQ(only(r).discountRate, 30);
         EXPECT_NEAR(only(r).performanceScore(), 0.1 + 15 + 10, 1e-9);
     }},
    {"59MinutesCount59Of60Hours",
     [] {
         Period p = Period{}.sell({u"u1"_s}, 59);
         // One second short of an hour, 3599 seconds, which is 59 whole minutes. The 59 sales over
         // 59/60 of an hour then come to exactly 60 an hour.
         p.sessions = {sessionOf(u"u1"_s, at(kMay20, 8), std::chrono::seconds(59 * 60 + 59))};
         return p;
     },
     [](const auto &r) {
         EXPECT_DOUBLE_EQ(only(r).hoursWorked(), 59.0 / 60.0) << "the seconds past the minute are dropped";
         EXPECT_DOUBLE_EQ(only(r).salesPerHour, 60);
     }},
    {"30SecondsCountNone",
     [] {
         Period p = Period{}.sell({u"u1"_s}, 3);
         p.sessions = {sessionOf(u"u1"_s, at(kMay20, 8), std::chrono::seconds(30))};
         return p;
     },
     [](const auto &r) {
         // The duration itself keeps its seconds; only the hours derived from it are cut to whole
         // minutes. Thirty seconds are therefore zero hours, and the three sales give a rate of 0.
         EXPECT_EQ(only(r).workDuration, std::chrono::seconds(30));
         EXPECT_DOUBLE_EQ(only(r).salesPerHour, 0);
     }},
    {"oppositeDifferencesCancelBeforeTheAbsoluteValue",
     [] {
         Period p;
         p.sessions = {sessionOf(u"u1"_s, at(kMay20, 8), std::chrono::hours(1), 6000),
                       sessionOf(u"u1"_s, at(kMay20, 9), std::chrono::hours(1), -6000)};
         return p;
     },
     [](const auto &r) {
         // The differences are summed with their signs, 6000 - 6000 = 0, before the size is
         // judged, so the cash term stays at 10. Adding the sizes would give 12000 and leave a
         // score of 25.
         EXPECT_DOUBLE_EQ(only(r).cashDifference, 0);
         EXPECT_DOUBLE_EQ(only(r).performanceScore(), 35);
     }},
    {"theOwnersSalesAndTheOwnersSessionsAreTwoRows",
     [] {
         // An empty employee id marks a sale by the owner. It is reported under the fixed key
         // shop_owner, whereas a drawer session carries the owner's real user id, so the two are
         // never merged.
         Period p = Period{}.sell({QString(), 5000, 2000});
         p.sessions = {sessionOf(u"owner-uid"_s, at(kMay20, 8), std::chrono::hours(2))};
         p.employees = {Employee{u"owner-uid"_s, kReportShop, u"سارة"_s, u"Owner"_s, std::nullopt, true, {}}};
         return p;
     },
     [](const auto &r) {
         ASSERT_EQ(r.employees.size(), 2);
         const CashierPerformance &owner = row(r, u"shop_owner"_s);
         EXPECT_EQ(owner.employeeName, u"صاحب المحل"_s);
         // The role comes from an employee record, and no record has the key shop_owner.
         EXPECT_FALSE(owner.role);
         EXPECT_EQ(owner.salesCount, 1);
         EXPECT_EQ(owner.sessionsCount, 0);
         const CashierPerformance &drawer = row(r, u"owner-uid"_s);
         EXPECT_EQ(drawer.employeeName, u"سارة"_s);
         EXPECT_EQ(drawer.role, u"Owner"_s);
         EXPECT_EQ(drawer.sessionsCount, 1);
         EXPECT_EQ(drawer.salesCount, 0);
     }},
    {"anOpenSessionCountsToTheEndOfAPastPeriod",
     [] {
         Period p;
         // The period ends ten days before now, so the earlier of the two instants has to win for
         // an open session.
         p.periodEnd = Timestamp::fromDateTime(ShopDateUtils::endOfDayIraq(QDate(2026, 5, 10)));
         p.sessions = {sessionOf(u"u1"_s, at(QDate(2026, 5, 10), 20), std::nullopt)};
         return p;
     },
     [](const auto &r) {
         // 20:00 to 23:59:59.999, not the ten days to the clock's now.
         EXPECT_EQ(only(r).workDuration, std::chrono::milliseconds(4 * 3600 * 1000 - 1));
         // One millisecond short of four hours is 239 whole minutes.
         EXPECT_DOUBLE_EQ(only(r).hoursWorked(), 239.0 / 60.0);
     }},
    {"todayAnOpenSessionCountsToNow",
     [] {
         Period p;
         // From 8:30 to the clock's 10:00 is 90 minutes; the period's end lies later in the day
         // and does not count.
         p.sessions = {sessionOf(u"u1"_s, at(kMay20, 8, 30), std::nullopt)};
         return p;
     },
     [](const auto &r) { EXPECT_EQ(only(r).workDuration, std::chrono::minutes(90)); }},
    {"theNewestNonEmptyCashierNameNamesTheRow",
     [] {
         // The newest sale has an empty name and is passed over, so the sale of 18 May names the
         // row ahead of the one of 17 May. The employee record still supplies the role, but its
         // name gives way to the one on the sale.
         Period p = Period{}
                        .sell({u"u1"_s, 1000, 0, at(kMay20, 9), u""_s})
                        .sell({u"u1"_s, 1000, 0, at(QDate(2026, 5, 18), 9), u"علي"_s})
                        .sell({u"u1"_s, 1000, 0, at(QDate(2026, 5, 17), 9), u"علي القديم"_s});
         p.employees = {Employee{u"u1"_s, kReportShop, u"اسم السجل"_s, u"Cashier"_s, std::nullopt, true, {}}};
         return p;
     },
     [](const auto &r) {
         EXPECT_EQ(only(r).employeeName, u"علي"_s);
         EXPECT_EQ(only(r).role, u"Cashier"_s);
     }},
    {"withoutACashierNameTheRecordsNameElseUnknown",
     [] {
         Period p = Period{}.sell({u"u1"_s, 2000}).sell({u"u2"_s, 1000});
         // The record with an empty id must not be matched to u2, which has no record of its own
         // and so gets the unknown name and no role.
         p.employees = {Employee{u"u1"_s, kReportShop, u"اسم السجل"_s, u"Manager"_s, std::nullopt, true, {}},
                        Employee{QString(), kReportShop, u"بلا معرف"_s, u"Cashier"_s, std::nullopt, true, {}}};
         return p;
     },
     [](const auto &r) {
         EXPECT_EQ(row(r, u"u1"_s).employeeName, u"اسم السجل"_s);
         EXPECT_EQ(row(r, u"u2"_s).employeeName, u"موظف غير معروف"_s);
         EXPECT_FALSE(row(r, u"u2"_s).role);
     }},
    {"aSalesOwnRefundedAmountTakesNothingOffThePeriod",
     [] { return Period{}.sell({u"u1"_s, 10000, 4000, at(kMay20, 9), {}, {}, {}, 2500}); },
     [](const auto &r) {
         EXPECT_DOUBLE_EQ(only(r).netSales, 10000) << "only the period's returns take refunds off";
         EXPECT_EQ(only(r).returnsCount, 0);
         EXPECT_DOUBLE_EQ(only(r).refundedAmount, 0);
     }},
    {"aReturnIsChargedToTheSellerOfItsSale",
     [] {
         Period p = Period{}.sell({u"u1"_s, 10000, 4000}).sell({u"u2"_s, 3000, 1000});
         // S0 is u1's sale, though u2 handled the return. For u1 the net is 10000 - 2500 = 7500
         // and the cost is 4000 - 1000 = 3000, so the profit is 4500; one return on one sale is a
         // rate of 100 percent.
         p.returns = {returnOf(u"S0"_s, u"u2"_s, 2500, 1000)};
         return p;
     },
     [](const auto &r) {
         const CashierPerformance &seller = row(r, u"u1"_s);
         EXPECT_DOUBLE_EQ(seller.netSales, 7500);
         EXPECT_EQ(seller.returnsCount, 1);
         EXPECT_DOUBLE_EQ(seller.refundedAmount, 2500);
         EXPECT_DOUBLE_EQ(seller.grossProfit, 7500 - 3000);
         EXPECT_DOUBLE_EQ(seller.returnRate, 100);
         EXPECT_DOUBLE_EQ(row(r, u"u2"_s).netSales, 3000) << "who took the goods back is not charged";
         EXPECT_EQ(row(r, u"u2"_s).returnsCount, 0);
     }},
    {"anOlderStoredSalesReturnIsChargedToItsSeller",
     [] {
         Period p;
         // The sale is not in the period's list, so its seller can come only from
         // sellerOfStoredSale.
         p.olderSellers = {{u"OLD"_s, u"u3"_s}};
         p.returns = {returnOf(u"OLD"_s, u"u2"_s, 4000, 1500)};
         return p;
     },
     [](const auto &r) {
         const CashierPerformance &seller = only(r);
         EXPECT_EQ(seller.employeeId, u"u3"_s) << "a person with a charged return alone has a row";
         EXPECT_DOUBLE_EQ(seller.netSales, -4000);
         // The profit is the refund taken off and the returned cost put back, -4000 + 1500 =
         // -2500. The margin is 0 when net sales are negative, and the return rate is 0 when the
         // row has no sales.
         EXPECT_DOUBLE_EQ(seller.grossProfit, -2500);
         EXPECT_DOUBLE_EQ(seller.profitMargin, 0);
         EXPECT_DOUBLE_EQ(seller.returnRate, 0);
     }},
    {"aReturnOfASaleNotHereIsChargedToWhoTookItBack",
     [] {
         Period p;
         // Neither the period nor the lookup knows GONE, so the charge falls back on the person
         // who processed the return. The money then still shows up in some row.
         p.returns = {returnOf(u"GONE"_s, u"u2"_s, 1000)};
         return p;
     },
     [](const auto &r) {
         EXPECT_EQ(only(r).employeeId, u"u2"_s);
         EXPECT_DOUBLE_EQ(only(r).netSales, -1000);
     }},
    {"theRowsByNetSalesAndTheTotalsOverEveryRow",
     [] {
         Period p = Period{}.sell({u"u1"_s, 1000, 500}).sell({u"u2"_s, 3000, 0}, 2);
         p.sessions = {sessionOf(u"u3"_s, at(kMay20, 8), std::chrono::hours(1))};
         // S1 is the first of u2's two sales, because S0 went to u1. That leaves u2 with 6000 -
         // 1000 = 5000, still ahead of u1 with 1000 and u3 with 0.
         p.returns = {returnOf(u"S1"_s, u"u2"_s, 1000, 0)};
         return p;
     },
     [](const auto &r) {
         ASSERT_EQ(r.employees.size(), 3);
         EXPECT_EQ(r.employees[0].employeeId, u"u2"_s);
         EXPECT_EQ(r.employees[1].employeeId, u"u1"_s);
         EXPECT_EQ(r.employees[2].employeeId, u"u3"_s);
         EXPECT_EQ(r.totals.totalSalesCount, 3);
         EXPECT_DOUBLE_EQ(r.totals.totalNetSales, 1000 + 6000 - 1000);
         EXPECT_DOUBLE_EQ(r.totals.totalGrossProfit, 500 + 5000);
         EXPECT_EQ(r.totals.totalReturns, 1);
         // The averages are plain means over the rows and are not weighted by sales. The margins
         // are 50 for u1, 100 for u2 and 0 for u3; u2's one return on two sales makes a return
         // rate of 50.
         EXPECT_DOUBLE_EQ(r.totals.averageProfitMargin, (50 + 100 + 0) / 3.0) << "the drawer-only row counts";
         EXPECT_DOUBLE_EQ(r.totals.averageReturnRate, (0 + 50 + 0) / 3.0);
     }},
};

// GoogleTest allows only letters, digits and underscores in these names and needs each one to be
// unique, so a new case must keep to that.
INSTANTIATE_TEST_SUITE_P(Periods, CashierPerformanceControllerTableTest, ::testing::ValuesIn(kCases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(CashierPerformanceReportModelTest, TheTopPerformerIsTheFirstOfTheHighestAndTheOrderStays)
{
    CashierPerformanceReportModel model;
    // B and C tie at 300, which shows that a later equal row does not displace an earlier one.
    for (const auto &[id, net] : QList<std::pair<QString, double>>{{u"A"_s, 100}, {u"B"_s, 300}, {u"C"_s, 300}}) {
        CashierPerformance row;
        row.employeeId = id;
        row.netSales = net;
        model.employees.append(row);
    }
    const CashierPerformanceReportModel before = model;
    const std::optional<CashierPerformance> top = model.topPerformer();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->employeeId, u"B"_s);
    EXPECT_EQ(model, before) << "reading the best row reorders nothing";
}

class CashierPerformanceControllerTest : public CashierPerformanceHarness {};

TEST_F(CashierPerformanceControllerTest, ItOpensOnThisMonthAndAReturnLowersItsSellersMonthOfReturn)
{
    storeSaleOf(u"S-MAR"_s, u"u1"_s, iraqAt(QDate(2026, 3, 10), 12), 10'000, 4'000);
    storeSaleOf(u"S-APR"_s, u"u2"_s, iraqAt(QDate(2026, 4, 5), 12), 6'000, 2'000);
    // The sale is from March and the return from April, so the April load has to look up the
    // seller outside its own period. It is processed by u2, who must not be charged.
    storeReturnBy(u"R1"_s, u"S-MAR"_s, u"u2"_s, iraqAt(QDate(2026, 4, 12), 12), 3'000, 1'200);
    CashierPerformanceController &c = openCashier();
    EXPECT_EQ(c.state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 5, 1)));
    EXPECT_EQ(c.state().endDate, ShopDateUtils::endOfDayIraq(kToday));

    // Each entry is a month with the net expected for u1 and u2. March keeps its full 10000 even
    // though a return came later; April shows u1 at -3000 without a sale that month, and u2 at
    // 6000.
    for (const auto &[month, u1Net, u2Net] : QList<std::tuple<int, double, double>>{{3, 10'000, 0}, {4, -3'000, 6'000}}) {
        const QDate first(2026, month, 1);
        const QDate last = first.addMonths(1).addDays(-1);
        drive(c.loadReport(ShopDateUtils::startOfDayIraq(first), ShopDateUtils::endOfDayIraq(last)), clock);
        ASSERT_TRUE(c.state().report);
        const CashierPerformanceReportModel &r = *c.state().report;
        const CashierPerformance *u1 = rowOf(r, u"u1"_s);
        ASSERT_NE(u1, nullptr) << "month " << month;
        EXPECT_DOUBLE_EQ(u1->netSales, u1Net) << "month " << month;
        EXPECT_EQ(u1->returnsCount, month == 4 ? 1 : 0);
        const CashierPerformance *u2 = rowOf(r, u"u2"_s);
        // In March u2 has no sale, session or charged return, and so no row at all.
        EXPECT_EQ(u2 != nullptr, month == 4);
        if (u2) {
            EXPECT_DOUBLE_EQ(u2->netSales, u2Net);
        }
        // The rows must add up to what the sales facts say for the same period. In April both give
        // 6000 - 3000 = 3000 net and 3000 - (2000 - 1200) = 2200 gross profit.
        const CoreSalesFacts f = drive(facts->coreSalesFacts(kReportShop, c.state().startDate, c.state().endDate), clock);
        EXPECT_DOUBLE_EQ(r.totals.totalNetSales, f.netPosRevenue) << "month " << month;
        EXPECT_DOUBLE_EQ(r.totals.totalGrossProfit, f.netPosRevenue - f.posCogs) << "month " << month;
    }
}

TEST_F(CashierPerformanceControllerTest, APickedLastDaysSessionCounts)
{
    storeSaleOf(u"S1"_s, u"u1"_s, iraqAt(QDate(2026, 5, 5), 17), 5'000, 1'000);
    addSession(u"D1"_s, u"u1"_s, iraqAt(QDate(2026, 5, 5), 18), std::chrono::minutes(120));
    CashierPerformanceController &c = openCashier();
    // As a picker gives them: each day at its first instant.
    drive(c.loadReport(ShopDateUtils::startOfDayIraq(QDate(2026, 5, 1)), ShopDateUtils::startOfDayIraq(QDate(2026, 5, 5))),
          clock);
    // The controller has to stretch the picked end to the end of that day. Otherwise the sale at
    // 17:00 and the session at 18:00 would both lie past the end, which is midnight at the start
    // of the day.
    EXPECT_EQ(c.state().endDate, ShopDateUtils::endOfDayIraq(QDate(2026, 5, 5)));
    ASSERT_TRUE(c.state().report);
    const CashierPerformance *u1 = rowOf(*c.state().report, u"u1"_s);
    ASSERT_NE(u1, nullptr);
    EXPECT_EQ(u1->salesCount, 1);
    EXPECT_EQ(u1->sessionsCount, 1);
    EXPECT_EQ(u1->workDuration, std::chrono::minutes(120));
}

TEST_F(CashierPerformanceControllerTest, TodayAnOpenSessionRunsToTheClocksNow)
{
    addSession(u"D1"_s, u"u1"_s, iraqAt(kToday, 8), std::nullopt);
    CashierPerformanceController &c = openCashier();
    ASSERT_TRUE(c.state().report);
    const CashierPerformance *u1 = rowOf(*c.state().report, u"u1"_s);
    ASSERT_NE(u1, nullptr);
    const auto counted = std::chrono::duration_cast<std::chrono::minutes>(u1->workDuration);
    // The load ran at 10:00 on the clock, give or take the fake clock's steps while it ran.
    EXPECT_GE(counted, std::chrono::minutes(120));
    EXPECT_LT(counted, std::chrono::minutes(122));
    // Moving the clock to at least 10:30 and loading again must lengthen the open session to 150
    // minutes or more. The row is then looked up afresh in the new report.
    clock.advance(std::chrono::minutes(30));
    drive(c.loadReport(), clock);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::minutes>(rowOf(*c.state().report, u"u1"_s)->workDuration),
              std::chrono::minutes(150));
}

TEST_F(CashierPerformanceControllerTest, ThisWeekStartsOnMonday)
{
    CashierPerformanceController &c = openCashier();
    c.loadThisWeek();
    // The load was started without a task to wait on, so the loop has to run until the controller
    // reports that it is done.
    settleCashier(c);
    // 20 May 2026 is a Wednesday.
    EXPECT_EQ(c.state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 5, 18)));
    EXPECT_EQ(c.state().endDate, ShopDateUtils::endOfDayIraq(kToday));
}

TEST_F(CashierPerformanceControllerTest, OfTwoOverlappingLoadsTheNewerPeriodsReportStays)
{
    storeSaleOf(u"S-APR"_s, u"u1"_s, iraqAt(QDate(2026, 4, 10), 12), 4'000, 0);
    storeSaleOf(u"S-MAR"_s, u"u2"_s, iraqAt(QDate(2026, 3, 10), 12), 3'000, 0);
    CashierPerformanceController &c = openCashier();
    // The older load's sessions come slowly, the newer one's at once.
    sessionWaits = QList<std::chrono::milliseconds>(sessionReads, std::chrono::milliseconds(0));
    sessionWaits << std::chrono::milliseconds(3000) << std::chrono::milliseconds(0);
    startDetached(c.loadReport(ShopDateUtils::startOfDayIraq(QDate(2026, 4, 1)), ShopDateUtils::endOfDayIraq(QDate(2026, 4, 30))),
                  u"april"_s);
    startDetached(c.loadReport(ShopDateUtils::startOfDayIraq(QDate(2026, 3, 1)), ShopDateUtils::endOfDayIraq(QDate(2026, 3, 31))),
                  u"march"_s);
    // A fixed 100 rounds move the clock 10 seconds, well past April's 3-second wait. Stopping as
    // soon as isLoading turns false could end the test before the older load has come back, and
    // then nothing would be proved.
    for (int round = 0; round < 100; ++round) {
        QCoreApplication::processEvents();
        clock.advance(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(c.state().isLoading);
    EXPECT_EQ(c.state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 3, 1)));
    ASSERT_TRUE(c.state().report);
    EXPECT_NE(rowOf(*c.state().report, u"u2"_s), nullptr);
    EXPECT_EQ(rowOf(*c.state().report, u"u1"_s), nullptr) << "April's report never lands over March";
}

TEST_F(CashierPerformanceControllerTest, AFailedLoadKeepsTheReportAndTheNewPeriod)
{
    storeSaleOf(u"S1"_s, u"u1"_s, iraqAt(QDate(2026, 5, 10), 12), 4'000, 0);
    CashierPerformanceController &c = openCashier();
    // Set after opening, because the first load also reads the sessions and would use up the
    // failure.
    failingSessionReads = 1;
    drive(c.loadReport(ShopDateUtils::startOfDayIraq(QDate(2026, 4, 1)), ShopDateUtils::endOfDayIraq(QDate(2026, 4, 30))),
          clock);
    EXPECT_EQ(c.state().errorMessage, u"صار خطأ — حاول مرة ثانية"_s);
    ASSERT_TRUE(c.state().report);
    EXPECT_NE(rowOf(*c.state().report, u"u1"_s), nullptr) << "the month's report stays";
    // The period moves to April although the report shown is still the one for May.
    EXPECT_EQ(c.state().startDate, ShopDateUtils::startOfDayIraq(QDate(2026, 4, 1)));
    // The single failure is used up, so this load succeeds and must clear the message.
    c.loadThisMonth();
    settleCashier(c);
    EXPECT_FALSE(c.state().errorMessage);
}

} // namespace
} // namespace norvale::test
