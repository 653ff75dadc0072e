/*
 * Checks buildCashFlow() and signedMovementAmount() on records built in memory, with no storage or
 * clock. The builders below make one kind of record each, most of them dated in the middle of
 * March 2026, and the tests put them into the inputs from march(). Sales, returns, orders and
 * instalments feed the lines for incoming cash, while drawer movements give the opening and
 * closing cash. reconciliationDifference() ties the two sides together, which is why some tests
 * enter the same money both as a sale and as a movement.
 */
#include "features/reports/application/cash_flow.h"
#include "features/reports/application/signed_movement_amount.h"

#include "features/sales/domain/payment_entry.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QTimeZone>

namespace norvale::test {
namespace {

using namespace Qt::StringLiterals;

// A wall-clock moment in Iraq, taken as a fixed 10,800 seconds ahead of UTC. `ms` is added to the
// hour and minute and so carries the seconds too: 23:59 plus 59,999 ms is 23:59:59.999. Going past
// midnight would wrap to the start of the same day.
Timestamp iraq(QDate day, int hour = 0, int minute = 0, int ms = 0)
{
    return Timestamp::fromDateTime(
        QDateTime(day, QTime(hour, minute).addMSecs(ms), QTimeZone(10800)).toUTC());
}

const QDate kFirst(2026, 3, 1);
const QDate kLast(2026, 3, 31);
// Well inside the period, so a record with this default date is never a boundary case.
const Timestamp kMid = iraq(QDate(2026, 3, 10), 12);

CashFlowInputs march()
{
    CashFlowInputs in;
    // The period runs from the first to the last millisecond of March in Iraq, and both ends
    // belong to it.
    in.startDate = iraq(kFirst);
    in.endDate = iraq(kLast, 23, 59, 59'999);
    // Used for dollar orders that carry no rate of their own.
    in.currentRate = 1'400;
    return in;
}

// The total equals the amount paid, so the sale leaves no debt. `paid` is not derived from
// `payments`; the caller keeps the two in step.
Sale sale(double paid, QList<PaymentEntry> payments)
{
    Sale s;
    s.paidInPrimaryCurrency = paid;
    s.totalInPrimaryCurrency = paid;
    for (const PaymentEntry &p : payments)
        s.paymentMethods.append(p.toMap());
    s.createdAt = kMid;
    return s;
}

// The amount is stored with the sign given, since the sign tests need negative ones.
CashMovement movement(CashMovementType type, double amount, Timestamp at = kMid)
{
    CashMovement m;
    m.type = type;
    m.amountInPrimaryCurrency = amount;
    m.createdAt = at;
    return m;
}

// A nullopt settlement stands for an older return, where the refund method alone tells how it was
// paid.
ReturnTransaction giveBack(double refund, std::optional<QString> settlement, RefundMethod method)
{
    ReturnTransaction r;
    r.refundAmountInPrimaryCurrency = refund;
    r.refundSettlement = std::move(settlement);
    r.refundMethod = method;
    r.createdAt = kMid;
    return r;
}

// Without `storedRate` the order has no exchangeRateUsed map, and the rate in the inputs applies.
OnlineOrder order(OrderStatus status, PaymentMethod method, double total, QString currency = u"IQD"_s,
                  std::optional<double> storedRate = std::nullopt)
{
    OnlineOrder o;
    o.status = status;
    o.paymentMethod = method;
    o.total = total;
    o.currency = std::move(currency);
    if (storedRate)
        o.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, *storedRate}};
    o.createdAt = kMid;
    return o;
}

// The type is free text, so a test can pass a spelling that buildCashFlow() does not recognise.
OwnerTransaction owner(QString type, double amount, Timestamp at = kMid)
{
    OwnerTransaction t;
    t.type = std::move(type);
    t.amountInPrimaryCurrency = amount;
    t.date = at;
    return t;
}

TEST(CashFlowTest, NoRecordsGiveZerosInTheShopsCurrency)
{
    CashFlowInputs in = march();
    in.currency = u"USD"_s;
    const CashFlowData d = buildCashFlow(in);
    // Comparing the whole struct catches any line that is not at its default, not just the totals
    // below.
    EXPECT_EQ(d, CashFlowData{.currency = u"USD"_s});
    EXPECT_EQ(d.netCashChange(), 0);
    EXPECT_EQ(d.reconciliationDifference(), 0);
}

TEST(CashFlowTest, ADayOfCashAndCardSalesReconcilesWithTheDrawer)
{
    CashFlowInputs in = march();
    // Cash shares are 5,000 + 6,000 = 11,000; the card shares of 4,000 and 3,000 count on neither
    // side. The 50,000 the drawer started with is an `initial` movement, which has no direction,
    // so closing cash is 11,000 and not 61,000. The transaction count is the three sales; the five
    // movements add nothing to it.
    in.sales = {sale(5'000, {PaymentEntry::cash(5'000)}),
                sale(10'000, {PaymentEntry::cash(6'000), PaymentEntry::card(4'000, u"IQD"_s, u"4242")}),
                sale(3'000, {PaymentEntry::card(3'000, u"IQD"_s, u"4242")})};
    in.cashMovements = {movement(CashMovementType::initial, 50'000), movement(CashMovementType::salePayment, 5'000),
                        movement(CashMovementType::salePayment, 6'000),
                        movement(CashMovementType::cardSalePayment, 4'000),
                        movement(CashMovementType::cardSalePayment, 3'000)};
    const CashFlowData d = buildCashFlow(in);
    EXPECT_DOUBLE_EQ(d.cashFromCustomers, 11'000) << "card shares stay out, as they stay out of the drawer";
    EXPECT_DOUBLE_EQ(d.closingCash, 11'000);
    EXPECT_NEAR(d.reconciliationDifference(), 0, 1e-9);
    EXPECT_EQ(d.transactionCount, 3);
}

// `customers` is what remains of a 10,000 cash sale after a 2,000 return: 8,000 if the refund left
// the drawer, otherwise 10,000.
struct RefundCase {
    const char *name;
    std::optional<QString> settlement;
    RefundMethod method;
    double customers;
};

// GoogleTest finds this by the argument's namespace, so it must stay beside the type; without it a
// failure would print the struct's raw bytes.
void PrintTo(const RefundCase &c, std::ostream *os)
{
    *os << c.name;
}


class CashFlowRefundTest : public ::testing::TestWithParam<RefundCase> {};

TEST_P(CashFlowRefundTest, OnlyRefundsPaidOutOfTheDrawerLowerTheCustomersCash)
{
    CashFlowInputs in = march();
    in.sales = {sale(10'000, {PaymentEntry::cash(10'000)})};
    in.returns = {giveBack(2'000, GetParam().settlement, GetParam().method)};
    EXPECT_EQ(buildCashFlow(in).cashFromCustomers, GetParam().customers);
}

// In the first three cases settlement and method disagree, and the settlement decides: "cash" with
// a card method gives 8,000, "card" with a cash method leaves 10,000. The method matters only when
// the settlement is missing. The names become parts of test names, so they must be unique and hold
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Returns, CashFlowRefundTest,
                         ::testing::Values(RefundCase{"againstTheDebt", u"debt"_s, RefundMethod::cash, 10'000},
                                           RefundCase{"settledInCash", u"cash"_s, RefundMethod::card, 8'000},
                                           RefundCase{"settledByCard", u"card"_s, RefundMethod::cash, 10'000},
                                           RefundCase{"olderReturnPaidInCash", std::nullopt, RefundMethod::cash, 8'000},
                                           RefundCase{"olderReturnAsStoreCredit", std::nullopt,
                                                      RefundMethod::storeCredit, 10'000}),
                         [](const auto &test) { return std::string(test.param.name); });

// `cash` is the expected amount in dinars, whatever the order's currency.
struct OrderCase {
    const char *name;
    OnlineOrder order;
    double cash;
};

void PrintTo(const OrderCase &c, std::ostream *os)
{
    *os << c.name;
}


class CashFlowOnlineOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(CashFlowOnlineOrderTest, OnlyDeliveredCashOnDeliveryOrdersBringCashInDinars)
{
    CashFlowInputs in = march();
    in.onlineOrders = {GetParam().order};
    EXPECT_DOUBLE_EQ(buildCashFlow(in).cashFromOnlineStore, GetParam().cash);
}

// An order needs both the delivered status and cash on delivery to count. Twenty dollars at the
// stored 1,500 make 30,000; with no stored rate the 1,400 from march() gives 28,000.
INSTANTIATE_TEST_SUITE_P(
    Orders, CashFlowOnlineOrderTest,
    ::testing::Values(
        OrderCase{"deliveredCashOnDelivery", order(OrderStatus::delivered, PaymentMethod::cashOnDelivery, 25'000),
                  25'000},
        OrderCase{"deliveredPaidOnline", order(OrderStatus::delivered, PaymentMethod::online, 25'000), 0},
        OrderCase{"pendingCashOnDelivery", order(OrderStatus::pending, PaymentMethod::cashOnDelivery, 25'000), 0},
        OrderCase{"dollarsAtTheStoredRate",
                  order(OrderStatus::delivered, PaymentMethod::cashOnDelivery, 20, u"USD"_s, 1'500), 30'000},
        OrderCase{"dollarsWithoutRateAtTheShopsRate",
                  order(OrderStatus::delivered, PaymentMethod::cashOnDelivery, 20, u"USD"_s), 28'000}),
    [](const auto &test) { return std::string(test.param.name); });

TEST(CashFlowTest, MovementsAreWindowedByTheirInstantAndSignedByTheirType)
{
    CashFlowInputs in = march();
    in.cashMovements = {
        movement(CashMovementType::salePayment, 1'000, in.startDate.addMillis(-1)),  // opening
        movement(CashMovementType::salePayment, 2'000, in.startDate),                // inside
        movement(CashMovementType::cashOut, -5'000, kMid),                            // stored negative
        movement(CashMovementType::salePayment, 4'000, in.endDate),                  // inside
        movement(CashMovementType::salePayment, 8'000, in.endDate.addMillis(1)),     // after: neither
    };
    const CashFlowData d = buildCashFlow(in);
    EXPECT_EQ(d.openingCash, 1'000);
    // Closing cash starts from the opening 1,000 and comes to 2,000. The cashOut stored as -5,000
    // still takes 5,000 away, and the movement one millisecond after the end is in neither figure.
    EXPECT_EQ(d.closingCash, 1'000 + 2'000 - 5'000 + 4'000);
}

TEST(CashFlowTest, EverySupplierPaymentCountsOnceOnTheDayItWasPaid)
{
    CashFlowInputs in = march();
    // The two payments inside the period give 10,000. The 9,000 paid one millisecond before it
    // only lowers the opening cash to -9,000, so it cannot disturb the reconciliation.
    in.cashMovements = {movement(CashMovementType::purchasePayment, 7'000),   // outside any order
                        movement(CashMovementType::purchasePayment, 3'000),   // on an order
                        movement(CashMovementType::purchasePayment, 9'000, in.startDate.addMillis(-1))};
    const CashFlowData d = buildCashFlow(in);
    EXPECT_EQ(d.cashToSuppliers, 10'000);
    EXPECT_EQ(d.openingCash, -9'000);
    EXPECT_NEAR(d.reconciliationDifference(), 0, 1e-9);
}

TEST(CashFlowTest, OwnerTransactionsOfThePeriodFillTheFinancingLinesAndTheCount)
{
    CashFlowInputs in = march();
    // Investments are 100 + 50 = 150, and the net is 150 - 30 + 20 - 10 = 130. Types match by
    // exact case: "Deposit" fills no line, yet it counts as a transaction. The 777 dated after the
    // period does neither.
    in.ownerTransactions = {owner(u"deposit"_s, 100), owner(u"investment"_s, 50), owner(u"withdrawal"_s, 30),
                            owner(u"loan_received"_s, 20), owner(u"loan_payment"_s, 10), owner(u"Deposit"_s, 999),
                            owner(u"deposit"_s, 777, in.endDate.addMillis(1))};
    // An expense with nothing but defaults and a sale of zero still add one each to the count.
    in.expenses = {ExpenseRecord{}};
    in.sales = {sale(0, {})};
    const CashFlowData d = buildCashFlow(in);
    EXPECT_EQ(d.ownerInvestments, 150);
    EXPECT_EQ(d.ownerWithdrawals, 30);
    EXPECT_EQ(d.loansReceived, 20);
    EXPECT_EQ(d.loanRepayments, 10);
    EXPECT_EQ(d.netFinancingCashFlow(), 130);
    EXPECT_EQ(d.transactionCount, 1 + 1 + 6) << "every type of the period counts, the later one does not";
}

TEST(CashFlowTest, InstallmentsJoinTheCustomersCash)
{
    CashFlowInputs in = march();
    // Only the amount is set, and all of it reaches the customers' cash with no sale present.
    InstallmentPayment p;
    p.amount = 4'000;
    in.installmentPayments = {p};
    EXPECT_EQ(buildCashFlow(in).cashFromCustomers, 4'000);
}

// 1 brings cash into the drawer, -1 takes it out, and 0 leaves the drawer's cash as it was.
struct SignCase {
    CashMovementType type;
    int direction;
};

TEST(SignedMovementAmountTest, TheTypeGivesTheDirectionAndTheStoredSignIsIgnored)
{
    // Card, bank, `initial` and `other` movements have direction 0. A new movement type needs a
    // row here to be covered.
    const SignCase cases[] = {
        {CashMovementType::initial, 0},         {CashMovementType::salePayment, 1},
        {CashMovementType::cardSalePayment, 0}, {CashMovementType::clientPayment, 1},
        {CashMovementType::installmentPayment, 1}, {CashMovementType::refundPayment, -1},
        {CashMovementType::refundToCard, 0},    {CashMovementType::expensePayment, -1},
        {CashMovementType::purchasePayment, -1}, {CashMovementType::salaryPayment, -1},
        {CashMovementType::ownerWithdrawal, -1}, {CashMovementType::ownerDeposit, 1},
        {CashMovementType::cashIn, 1},          {CashMovementType::cashOut, -1},
        {CashMovementType::bankDeposit, 0},     {CashMovementType::bankWithdrawal, 0},
        {CashMovementType::other, 0},
    };
    for (const SignCase &c : cases) {
        SCOPED_TRACE(cashMovementTypeToString(c.type).toStdString());
        // The same result is expected for both stored signs: cashOut gives -250 from 250 and from
        // -250.
        EXPECT_EQ(signedMovementAmount(movement(c.type, 250)), 250.0 * c.direction);
        EXPECT_EQ(signedMovementAmount(movement(c.type, -250)), 250.0 * c.direction);
    }
}

} // namespace
} // namespace norvale::test
