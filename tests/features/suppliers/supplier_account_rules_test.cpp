// The supplier screens' rules: an order's payment state and the supplier's summary, the amounts a
// payment field accepts, the payment's description, and which drawer movements are a supplier's.

#include "features/suppliers/application/supplier_account_rules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Plain value checks with no window or store behind them: order() builds an in-memory purchase
// order of supplier s1, and the tests pass such values to the rule functions and compare what
// comes back. The payment-state rows are used twice, first one by one for label and figures, then
// together as the input of the summary. The remaining tests work from small tables or single
// calls, where the refused or non-matching cases matter as much as the accepted ones.
PurchaseOrder order(double total, double paid, PurchaseOrderStatus status = PurchaseOrderStatus::pending)
{
    PurchaseOrder o;
    o.supplierId = u"s1"_s;
    o.totalInPrimaryCurrency = total;
    o.paidInPrimaryCurrency = paid;
    o.status = status;
    return o;
}

TEST(SupplierAccountRulesTest, ThePaymentStateTableAndTheSummaryChips)
{
    const struct {
        const char *name;
        PurchaseOrder order;
        QString label;
        // Total less paid, with its sign kept: 1000 - 1200 gives -200. A cancelled order is the
        // exception and owes 0 although its 1000 was not paid.
        double remaining;
        bool payable;
    } rows[] = {
        {"cancelled with a difference", order(1000, 0, PurchaseOrderStatus::cancelled), u"ملغى"_s, 0, false},
        {"total 0", order(0, 0), u"مدفوع بالكامل"_s, 0, false},
        {"overpaid", order(1000, 1200), u"مدفوع بالكامل"_s, -200, false},
        {"partial", order(1000, 400), u"مدفوع جزئياً"_s, 600, true},
        {"unpaid", order(1000, 0), u"غير مدفوع"_s, 1000, true},
    };
    QList<PurchaseOrder> all;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(orderPaymentStateLabel(orderPaymentState(row.order)), row.label);
        const SupplierOrderFigures f = SupplierOrderFigures::of(row.order);
        EXPECT_DOUBLE_EQ(f.remaining, row.remaining);
        EXPECT_EQ(f.payable, row.payable);
        all.append(row.order);
    }
    // The share is a percentage that is not capped: 1200 of 1000 is 120.
    EXPECT_DOUBLE_EQ(SupplierOrderFigures::of(order(1000, 1200)).paidShare, 120);
    // A zero total has to give 0 here, since dividing 0 by 0 would give NaN.
    EXPECT_DOUBLE_EQ(SupplierOrderFigures::of(order(0, 0)).paidShare, 0);
    const SupplierOrderSummary summary = SupplierOrderSummary::of(all);
    // Cancelled and settled orders still count as orders; only the unpaid figures leave them out.
    EXPECT_EQ(summary.orderCount, 5);
    EXPECT_EQ(summary.unpaidCount, 2);
    // The two payable rows make 600 + 1000. The overpaid order's -200 is not set against them,
    // which would give 1400.
    EXPECT_DOUBLE_EQ(summary.unpaidAmount, 1600);
}

TEST(SupplierAccountRulesTest, OnlyTheSuppliersOrdersNewestFirst)
{
    // The totals 1, 2 and 3 serve as identities, and the list is passed oldest first so that
    // unsorted output fails.
    PurchaseOrder a = order(1, 0), b = order(2, 0), other = order(3, 0);
    a.orderDate = Timestamp(1000, 0);
    b.orderDate = Timestamp(2000, 0);
    other.supplierId = u"s2"_s;
    const QList<PurchaseOrder> mine = ordersOfSupplier({a, other, b}, u"s1"_s);
    ASSERT_EQ(mine.size(), 2);
    EXPECT_DOUBLE_EQ(mine[0].totalInPrimaryCurrency, 2);
    EXPECT_DOUBLE_EQ(mine[1].totalInPrimaryCurrency, 1);
}

TEST(SupplierAccountRulesTest, AmountsAreFiniteNumbersAboveZeroInPlainDigits)
{
    const struct {
        QString text;
        // No value means refused. Outer spaces are dropped, but a grouping comma, Arabic-Indic
        // digits, zero, a negative and 1e999, which overflows a double, are not amounts.
        std::optional<double> amount;
    } rows[] = {
        {u" 2500 "_s, 2500},  {u"300"_s, 300},      {u"12.5"_s, 12.5},     {u"2,500"_s, std::nullopt},
        {u"٢٥٠٠"_s, std::nullopt}, {u"0"_s, std::nullopt}, {u"-5"_s, std::nullopt}, {u"abc"_s, std::nullopt},
        {u"1e999"_s, std::nullopt}, {u"inf"_s, std::nullopt}, {u"nan"_s, std::nullopt}, {u""_s, std::nullopt},
        {u"   "_s, std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(parsePaymentAmount(row.text), row.amount);
    }
}

TEST(SupplierAccountRulesTest, TheOrderPaymentsDescriptionWithClearedAndWithPrefilledNotes)
{
    EXPECT_EQ(orderPaymentDescription(u"PO-7"_s, QString(), u"الرافدين"_s), u"دفعة لطلب الشراء PO-7 - المورد: الرافدين"_s);
    // With notes, the text is the order number followed by the notes, and the supplier's name is
    // left out.
    EXPECT_EQ(orderPaymentDescription(u"PO-7"_s, u"دفعة لطلب الشراء PO-7"_s, u"الرافدين"_s),
              u"طلب: PO-7 - دفعة لطلب الشراء PO-7"_s);
}

TEST(SupplierAccountRulesTest, AMovementIsTheSuppliersByItsDocumentOrByThePaymentReasonsExactStart)
{
    const auto movement = [](std::optional<QString> related, std::optional<QString> reason) {
        CashMovement m;
        m.relatedDocumentId = std::move(related);
        m.reason = std::move(reason);
        return m;
    };
    const struct {
        const char *name;
        CashMovement movement;
        // The id and name are those of the supplier being asked about, not of the movement.
        QString id;
        QString supplier;
        // Either the document id or the reason is enough. The reason must start with the prefix,
        // the name and " - ", so "Ali Baba - x" does not pass for "Ali". An empty name would turn
        // that start into a match for nobody in particular, so only the id counts then.
        bool mine;
    } rows[] = {
        {"its id", movement(u"s1"_s, u"anything"_s), u"s1"_s, u"Ali"_s, true},
        {"related elsewhere, the payment reason", movement(u"o9"_s, u"دفعة للمورد: Ali - x"_s), u"s1"_s, u"Ali"_s, true},
        {"no document, the payment reason", movement(std::nullopt, u"دفعة للمورد: Ali - "_s), u"s1"_s, u"Ali"_s, true},
        {"the name only contained", movement(std::nullopt, u"شراء من Ali"_s), u"s1"_s, u"Ali"_s, false},
        {"Ali Baba's payment is not Ali's", movement(u"s2"_s, u"دفعة للمورد: Ali Baba - x"_s), u"s1"_s, u"Ali"_s, false},
        {"Ali's payment is not Ali Baba's", movement(u"s1"_s, u"دفعة للمورد: Ali - x"_s), u"s2"_s, u"Ali Baba"_s, false},
        {"another letter case", movement(std::nullopt, u"دفعة للمورد: ali - x"_s), u"s1"_s, u"Ali"_s, false},
        {"an empty name matches by id alone", movement(std::nullopt, u"دفعة للمورد:  - x"_s), u"s1"_s, QString(), false},
        {"an empty name, its id", movement(u"s1"_s, u"x"_s), u"s1"_s, QString(), true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(isSupplierMovement(row.movement, row.id, row.supplier), row.mine);
    }
}

TEST(SupplierAccountRulesTest, MoneyIsTheGroupedMagnitudeInWholeDinars)
{
    EXPECT_EQ(supplierMoney(0), u"0 د.ع"_s);
    // The sign is dropped, so whoever shows this text must tell the direction of the debt some
    // other way.
    EXPECT_EQ(supplierMoney(-250), u"250 د.ع"_s);
    EXPECT_EQ(supplierMoney(1234567.6), u"1,234,568 د.ع"_s);
}

} // namespace
} // namespace norvale
