/*
 * Feeds buildIncomeStatement hand-made records and reads the statement back, with no clock, store
 * or event loop in between. Tests start from an empty March 2026 in Iraq time, add sales facts,
 * expenses, movements or installments, and compare totals, profits and margins. A table of single
 * movements settles which stock changes count as losses and where the period begins and ends. The
 * last test fixes which fields take part in equality and hashing.
 */
#include "features/reports/application/income_statement.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QTimeZone>

#include <functional>

namespace norvale::test {
namespace {

using namespace Qt::StringLiterals;

// The milliseconds are added to the time of day, so 23:59 plus 59'999 gives 23:59:59.999. QTime
// wraps at midnight without moving the date, so the sum has to stay within the day.
Timestamp iraq(QDate day, int hour = 0, int minute = 0, int ms = 0)
{
    return Timestamp::fromDateTime(
        QDateTime(day, QTime(hour, minute).addMSecs(ms), QTimeZone(10800)).toUTC());
}

const QDate kFirst(2026, 3, 1);
const QDate kLast(2026, 3, 31);

IncomeStatementInputs emptyMarch()
{
    IncomeStatementInputs in;
    in.startDate = iraq(kFirst);
    in.endDate = iraq(kLast, 23, 59, 59'999);
    return in;
}

// Dated noon on 4 March, inside the period that emptyMarch() sets.
ExpenseRecord expense(ExpenseCategory category, double amount, ExpenseType type = ExpenseType::general)
{
    ExpenseRecord e;
    e.category = category;
    e.amountInPrimaryCurrency = amount;
    e.expenseType = type;
    e.date = iraq(kFirst.addDays(3), 12);
    return e;
}

// The defaults put the movement inside March and on P1, the product the tests give a cost of
// 1'000. The sign of change is stored as given.
InventoryMovement movement(InventoryMovementType type, int change, QString product = u"P1"_s,
                           Timestamp at = iraq(QDate(2026, 3, 10), 12))
{
    InventoryMovement m;
    m.productId = std::move(product);
    m.type = type;
    m.quantityChange = change;
    m.timestamp = at;
    return m;
}

// No sales means zero revenue and zero transactions, so the margins and the average have to come
// out as 0 and not as the result of a division by zero.
TEST(IncomeStatementTest, APeriodWithoutRecordsIsARecordOfZeros)
{
    const IncomeStatementData d = buildIncomeStatement(emptyMarch());
    EXPECT_EQ(d.totalRevenue(), 0);
    EXPECT_EQ(d.netProfit(), 0);
    EXPECT_EQ(d.grossProfitMargin(), 0);
    EXPECT_EQ(d.operatingProfitMargin(), 0);
    EXPECT_EQ(d.netProfitMargin(), 0);
    EXPECT_EQ(d.averageTransactionValue(), 0);
    EXPECT_TRUE(d.expensesByCategory.isEmpty());
    EXPECT_EQ(d.currency, u"IQD"_s);
    EXPECT_EQ(d.startDate, iraq(kFirst));
}

// Revenue is 80,000 + 20,000 = 100,000 and cost 60,000, leaving 40,000 gross. Rent of 15,000
// leaves 25,000 operating, and five lost units at 1,000 leave 20,000 net. The margins are shares
// of the 100,000, and 3 + 1 transactions average 25,000.
TEST(IncomeStatementTest, RevenueAndCostComeFromTheSalesFactsAndGiveTheMargins)
{
    IncomeStatementInputs in = emptyMarch();
    in.facts.netPosRevenue = 80'000;
    in.facts.onlineRevenue = 20'000;
    in.facts.posCogs = 50'000;
    in.facts.onlineCogs = 10'000;
    in.facts.posSaleCount = 3;
    in.facts.deliveredOnlineOrderCount = 1;
    in.expenses = {expense(ExpenseCategory::rent, 15'000)};
    in.movements = {movement(InventoryMovementType::adjustmentOut, -5)};
    in.productCosts = {{u"P1"_s, 1'000}};
    const IncomeStatementData d = buildIncomeStatement(in);
    EXPECT_EQ(d.grossProfit(), 40'000);
    EXPECT_EQ(d.operatingProfit(), 25'000);
    EXPECT_EQ(d.netProfit(), 20'000);
    EXPECT_DOUBLE_EQ(d.grossProfitMargin(), 40);
    EXPECT_DOUBLE_EQ(d.operatingProfitMargin(), 25);
    EXPECT_DOUBLE_EQ(d.netProfitMargin(), 20);
    EXPECT_EQ(d.transactionCount(), 4);
    EXPECT_EQ(d.averageTransactionValue(), 25'000);
}

TEST(IncomeStatementTest, WithoutRevenueTheMarginsStayZeroAndTheProfitsGoNegative)
{
    IncomeStatementInputs in = emptyMarch();
    in.expenses = {expense(ExpenseCategory::salaries, 30'000)};
    const IncomeStatementData d = buildIncomeStatement(in);
    EXPECT_EQ(d.operatingProfit(), -30'000);
    EXPECT_EQ(d.netProfit(), -30'000);
    EXPECT_EQ(d.operatingProfitMargin(), 0);
    EXPECT_EQ(d.netProfitMargin(), 0);
}

// The 9,000 is left out by its type, not its category: the general inventory expense of 2,000
// still counts. Utilities occur twice, 1,000 + 500, and keep the first place, so the total is
// 1,500 + 2,000 + 4,000 = 7,500.
TEST(IncomeStatementTest, ExpensesAddUpByLabelInTheOrderTheyFirstOccurAndSupplierPaymentsStayOut)
{
    IncomeStatementInputs in = emptyMarch();
    in.expenses = {expense(ExpenseCategory::utilities, 1'000),
                   expense(ExpenseCategory::inventory, 9'000, ExpenseType::purchasePayment),
                   expense(ExpenseCategory::inventory, 2'000),
                   expense(ExpenseCategory::rent, 4'000),
                   expense(ExpenseCategory::utilities, 500)};
    const IncomeStatementData d = buildIncomeStatement(in);
    EXPECT_EQ(d.operatingExpenses, 7'500);
    const QList<std::pair<QString, double>> expected{
        {u"مرافق"_s, 1'500}, {u"دفع للمورد"_s, 2'000}, {u"إيجار"_s, 4'000}};
    EXPECT_EQ(d.expensesByCategory, expected);
}

struct LossCase {
    const char *name;
    InventoryMovement movement;
    double losses;
};

void PrintTo(const LossCase &c, std::ostream *os)
{
    *os << c.name;
}


class IncomeStatementLossTest : public ::testing::TestWithParam<LossCase> {};

TEST_P(IncomeStatementLossTest, LossesAreManualDecreasesAndCountShortagesAtTheProductsCost)
{
    IncomeStatementInputs in = emptyMarch();
    in.movements = {GetParam().movement};
    // P1 alone has a cost here, so a movement of another product is valued at nothing.
    in.productCosts = {{u"P1"_s, 1'000}};
    EXPECT_EQ(buildIncomeStatement(in).inventoryLosses, GetParam().losses);
}

// adjustmentOut counts by size, so -5 and 5 both lose 5,000, while a recount counts when negative:
// -2 loses 2,000 and 2 loses nothing. The period includes its first instant; a millisecond earlier
// falls outside, and so does midnight on 1 April, one millisecond past the end.
INSTANTIATE_TEST_SUITE_P(
    Movements, IncomeStatementLossTest,
    ::testing::Values(
        LossCase{"adjustmentOutNegative", movement(InventoryMovementType::adjustmentOut, -5), 5'000},
        LossCase{"adjustmentOutPositive", movement(InventoryMovementType::adjustmentOut, 5), 5'000},
        LossCase{"deletedProduct", movement(InventoryMovementType::adjustmentOut, -5, u"gone"_s), 0},
        LossCase{"adjustmentIn", movement(InventoryMovementType::adjustmentIn, 5), 0},
        LossCase{"sale", movement(InventoryMovementType::sale, -5), 0},
        LossCase{"purchase", movement(InventoryMovementType::purchase, 5), 0},
        LossCase{"returnIn", movement(InventoryMovementType::returnIn, 5), 0},
        LossCase{"countShortage", movement(InventoryMovementType::recount, -2), 2'000},
        LossCase{"countSurplus", movement(InventoryMovementType::recount, 2), 0},
        LossCase{"atThePeriodsFirstInstant",
                 movement(InventoryMovementType::adjustmentOut, -1, u"P1"_s, iraq(kFirst)), 1'000},
        LossCase{"justBeforeThePeriod",
                 movement(InventoryMovementType::adjustmentOut, -1, u"P1"_s, iraq(kFirst).addMillis(-1)), 0},
        LossCase{"onTheNextDay",
                 movement(InventoryMovementType::adjustmentOut, -1, u"P1"_s, iraq(QDate(2026, 4, 1))), 0}),
    [](const auto &test) { return std::string(test.param.name); });

// Two payments of 2,500 show up as 5,000 collected, yet the profit stays that of the statement
// built without them; counted as revenue they would lift it from 10,000 to 15,000.
TEST(IncomeStatementTest, InstallmentsCollectedAreShownAndChangeNoProfit)
{
    IncomeStatementInputs in = emptyMarch();
    in.facts.netPosRevenue = 10'000;
    in.facts.posSaleCount = 1;
    const IncomeStatementData without = buildIncomeStatement(in);
    InstallmentPayment p;
    p.amount = 2'500;
    in.installmentPayments = {p, p};
    const IncomeStatementData with = buildIncomeStatement(in);
    EXPECT_EQ(with.installmentCollections, 5'000);
    EXPECT_EQ(with.installmentPaymentCount, 2);
    EXPECT_EQ(with.netProfit(), without.netProfit());
    EXPECT_EQ(with.netProfitMargin(), without.netProfitMargin());
    EXPECT_EQ(with.averageTransactionValue(), without.averageTransactionValue());
}

TEST(IncomeStatementDataTest, EqualityAndHashReadTheStatementsFiguresAlone)
{
    IncomeStatementInputs in = emptyMarch();
    in.facts.netPosRevenue = 1'000;
    const IncomeStatementData a = buildIncomeStatement(in);
    IncomeStatementData b = a;
    // The category breakdown and the installment figures take no part in the comparison, so a and
    // b stay equal, and equal values must hash alike.
    b.expensesByCategory = {{u"إيجار"_s, 5}};
    b.installmentCollections = 9;
    b.installmentPaymentCount = 1;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));

    const std::function<void(IncomeStatementData &)> changes[] = {
        [](IncomeStatementData &d) { d.netPosRevenue += 1; },
        [](IncomeStatementData &d) { d.onlineCogs += 1; },
        [](IncomeStatementData &d) { d.inventoryLosses += 1; },
        [](IncomeStatementData &d) { d.onlineOrderCount += 1; },
        [](IncomeStatementData &d) { d.currency = u"USD"_s; },
        [](IncomeStatementData &d) { d.endDate = d.endDate.addMillis(1); },
    };
    // A fresh copy per change keeps the changes apart, so each has to tell on its own.
    for (const auto &change : changes) {
        IncomeStatementData c = a;
        change(c);
        EXPECT_NE(a, c);
        EXPECT_NE(qHash(a), qHash(c));
    }
}

} // namespace
} // namespace norvale::test
