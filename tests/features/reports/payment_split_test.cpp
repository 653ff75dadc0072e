/*
 * Checks how a sale and a delivered online order divide into payment parts, each a kind, an amount
 * and a count of entries. The sale test walks a table: entry() and saleOf() build the input,
 * paymentSplitOf() divides it, and the loop compares the parts in order and their sum with the
 * sale's total. The order test passes the shop's rate as well, which matters only for the order in
 * dollars.
 */
#include "features/reports/application/payment_split.h"

#include "features/online_store/domain/online_order.h"
#include "features/sales/domain/sale.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// An invalid variant leaves its key out of the map, while an empty text or a zero amount is still
// written. The amount key can be changed to test the other names an amount is read from.
QVariantMap entry(const QVariant &method, const QVariant &amount, const QString &amountKey = u"amount"_s)
{
    QVariantMap m;
    if (method.isValid())
        m.insert(u"method"_s, method);
    if (amount.isValid())
        m.insert(amountKey, amount);
    return m;
}

// The paid part is derived as total less due, so a due above the total makes it negative: 5000 -
// 8000 = -3000.
Sale saleOf(double total, double due, QList<QVariantMap> entries)
{
    Sale s;
    s.id = u"S1"_s;
    s.totalInPrimaryCurrency = total;
    s.dueInPrimaryCurrency = due;
    s.paidInPrimaryCurrency = total - due;
    s.paymentMethods = std::move(entries);
    return s;
}

using Parts = QList<PaymentSplit::Part>;

// One row of the table: the name is printed when a check fails, and the parts are listed in the
// order the split must give them.
struct Case {
    const char *name;
    Sale sale;
    Parts parts;
};

TEST(PaymentSplitTest, ASaleDividesIntoItsKindsAndItsCreditPart)
{
    const QString cash = PaymentSplit::kCash;
    const QString card = PaymentSplit::kCard;
    const QString transfer = PaymentSplit::kTransfer;
    const QString credit = PaymentSplit::kCredit;
    // Entry amounts act as weights over the paid part, not as the sums reported. With 10000 paid
    // and entries of 1000 and 3000, cash gets 10000 × 1000 / 4000 = 2500 and card 7500. Credit
    // comes from the due.
    const std::vector<Case> cases{
        {"part paid in cash, the rest owed; the credit entry adds nothing",
         saleOf(10000, 6000, {entry(u"cash"_s, 4000), entry(u"credit"_s, 6000)}), {{cash, 4000, 1}, {credit, 6000, 1}}},
        {"cash and card with some owed",
         saleOf(100000, 10000, {entry(u"cash"_s, 60000), entry(u"card"_s, 30000)}),
         {{cash, 60000, 1}, {card, 30000, 1}, {credit, 10000, 1}}},
        {"a note tendered above the total counts the total", saleOf(42000, 0, {entry(u"cash"_s, 50000)}),
         {{cash, 42000, 1}}},
        {"an empty method is cash", saleOf(5000, 0, {entry(u""_s, 5000)}), {{cash, 5000, 1}}},
        {"\"null\" is cash", saleOf(5000, 0, {entry(u"null"_s, 5000)}), {{cash, 5000, 1}}},
        {"an instalment sale's down payment is cash", saleOf(20000, 15000, {entry(u"installment"_s, 5000)}),
         {{cash, 5000, 1}, {credit, 15000, 1}}},
        {"\"Credit Card\" is a card", saleOf(7000, 0, {entry(u"Credit Card"_s, 7000)}), {{card, 7000, 1}}},
        {"\"VISA\" is a card", saleOf(7000, 0, {entry(u"VISA"_s, 7000)}), {{card, 7000, 1}}},
        {"\"QR\" is a transfer", saleOf(3000, 0, {entry(u"QR"_s, 3000)}), {{transfer, 3000, 1}}},
        {"\"bank_transfer\" is a transfer", saleOf(3000, 0, {entry(u"bank_transfer"_s, 3000)}), {{transfer, 3000, 1}}},
        {"an unknown method is a kind of its own", saleOf(8000, 0, {entry(u"FIB"_s, 8000)}), {{u"fib"_s, 8000, 1}}},
        {"no entries: the paid part in cash", saleOf(9000, 2000, {}), {{cash, 7000, 1}, {credit, 2000, 1}}},
        {"an entry without a positive amount takes no share",
         saleOf(9000, 0, {entry(u"card"_s, 0), entry(u"cash"_s, 9000)}), {{cash, 9000, 1}}},
        {"the amount keys in their order", saleOf(10000, 0, {entry(u"cash"_s, 1000, u"amountIqd"_s),
                                                              entry(u"card"_s, 3000, u"amountPaid"_s)}),
         {{cash, 2500, 1}, {card, 7500, 1}}},
        {"two cash entries are one part of two entries", saleOf(6000, 0, {entry(u"cash"_s, 1000), entry(u"نقد"_s, 2000)}),
         {{cash, 6000, 2}}},
        {"a due above the total is the whole total", saleOf(5000, 8000, {entry(u"cash"_s, 5000)}), {{credit, 5000, 1}}},
        {"a negative total does not fail", saleOf(-3000, 0, {entry(u"cash"_s, 3000)}), {{cash, -3000, 1}}},
        {"a method that is not text takes no share", saleOf(4000, 0, {entry(QVariant(12), 4000), entry(u"card"_s, 1000)}),
         {{card, 4000, 1}}},
        {"an amount that is not a number takes no share",
         saleOf(4000, 0, {entry(u"card"_s, u"4000"_s), entry(u"cash"_s, 1000)}), {{cash, 4000, 1}}},
    };
    for (const Case &c : cases) {
        const PaymentSplit split = paymentSplitOf(c.sale);
        // An assertion, as the loop below reads both lists by the same index. A wrong size ends
        // the test, so later rows don't run.
        ASSERT_EQ(split.parts.size(), c.parts.size()) << c.name;
        for (qsizetype i = 0; i < c.parts.size(); ++i) {
            EXPECT_EQ(split.parts.at(i).kind, c.parts.at(i).kind) << c.name;
            // The shares come from a division, so they are compared within a tolerance.
            EXPECT_NEAR(split.parts.at(i).amount, c.parts.at(i).amount, 1e-6) << c.name;
            EXPECT_EQ(split.parts.at(i).entries, c.parts.at(i).entries) << c.name;
        }
        EXPECT_NEAR(split.paid() + split.credit(), c.sale.totalInPrimaryCurrency, 1e-6)
            << c.name << ": the parts add up to the total";
    }
}

TEST(PaymentSplitTest, ADeliveredOrderIsPaidWholeByItsWay)
{
    // The currency is left at its default for the first three checks, where the rate of 1500 must
    // not change the 25000.
    OnlineOrder order;
    order.id = u"O1"_s;
    order.total = 25000;
    order.paymentMethod = PaymentMethod::cashOnDelivery;
    // The parentheses around the expected list keep the macro from splitting its arguments at the
    // commas inside the braces.
    EXPECT_EQ(paymentSplitOf(order, 1500).parts, (Parts{{PaymentSplit::kCash, 25000, 1}}));
    order.paymentMethod = PaymentMethod::online;
    EXPECT_EQ(paymentSplitOf(order, 1500).parts, (Parts{{PaymentSplit::kTransfer, 25000, 1}}));
    order.paymentMethod = PaymentMethod::bankTransfer;
    EXPECT_EQ(paymentSplitOf(order, 1500).parts, (Parts{{PaymentSplit::kTransfer, 25000, 1}}));
    // A dollar order in dinars at the shop's rate, as it stored none.
    order.currency = u"USD"_s;
    order.total = 20;
    // 20 dollars × 1500 = 30000 dinars.
    EXPECT_DOUBLE_EQ(paymentSplitOf(order, 1500).transfer(), 30000);
}

} // namespace
} // namespace norvale::test
