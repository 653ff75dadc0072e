/*
 * Pins down the Arabic labels, amounts and tones that ReceiptTextRules derives from a sale, its
 * shop and its client. Most tests walk a table of cases: a fixture object is built afresh, the
 * fields under test are overwritten, and the rule's answer is compared with the exact text
 * expected on the receipt. The tests on totals also tie the figures to one another, so that
 * printed lines, discounts and final total agree. No state passes from one test to the next, and
 * no widget is drawn.
 */
#include "features/receipt_customizer/application/receipt_text_rules.h"

#include "core/config/public_store_settings.h"
#include "features/discounts/domain/discount.h"
#include "receipt_fixtures.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

using Rules = ReceiptTextRules;

// Read from the default settings rather than spelled out here, so the expected links follow the
// configured address when it changes.
QString storeBase()
{
    return PublicStoreSettings{}.baseAddress();
}

// Flattens rows to "label=amount" so that one comparison covers their number, order and text.
// Tone, shading and bold are lost on the way, so tests that care about them check the rows
// themselves.
QStringList labelsOf(const QList<ReceiptAmountRow> &rows)
{
    QStringList labels;
    for (const ReceiptAmountRow &row : rows)
        labels.append(row.label + u'=' + row.amount);
    return labels;
}

TEST(ReceiptTextRulesTest, MoneyTextSignsOnlyWhatIsNotZeroAndRoundsHalvesAwayFromZero)
{
    // The sign is decided after rounding: -0.4 becomes 0 and loses its minus, while -0.5 becomes
    // -1 and keeps it. Halves go away from zero on both sides, so 2500.5 gives 2,501 and -2500.5
    // gives -2,501. 999999.5 checks that grouping is applied to the rounded number, which has
    // gained a digit.
    struct Case {
        double amount;
        QString expected;
    } cases[] = {
        {0, u"0 د.ع"_s},
        {-0.0, u"0 د.ع"_s},
        {-0.4, u"0 د.ع"_s},
        {-2500, u"-2,500 د.ع"_s},
        {-1500.4, u"-1,500 د.ع"_s},
        {0.5, u"1 د.ع"_s},
        {-0.5, u"-1 د.ع"_s},
        {2500.5, u"2,501 د.ع"_s},
        {-2500.5, u"-2,501 د.ع"_s},
        {1234567.49, u"1,234,567 د.ع"_s},
        {999999.5, u"1,000,000 د.ع"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Rules::_fmt(c.amount), c.expected) << c.amount;
}

TEST(ReceiptTextRulesTest, MethodLabelTakesTheFirstKeyAndTheFirstMatchingWord)
{
    // Two orders are fixed here. Among keys, "method" wins over "type", but a null "method" is
    // passed over; "paymentType" is not a known key, so that entry falls back to cash. Among
    // words, matching ignores case and the more telling word must be tried first: "Credit Card" is
    // a card and not a debt, "zain_transfer" is a transfer and not ZainCash, yet "ZainCash" is not
    // plain cash. A word that matches nothing is shown as it stands, in lower case.
    struct Case {
        QVariantMap entry;
        QString expected;
    } cases[] = {
        {{{u"type"_s, u"ZainCash"_s}}, u"زين كاش"_s},
        {{{u"method"_s, u"Visa Card"_s}}, u"بطاقة"_s},
        {{{u"paymentMethod"_s, u"bank_transfer"_s}}, u"حوالة"_s},
        {{{u"payment_method"_s, u"AsiaPay"_s}}, u"آسيا باي"_s},
        {{{u"type"_s, u"installment"_s}}, u"تقسيط"_s},
        {{{u"type"_s, u"qr"_s}}, u"تحويل"_s},
        {{{u"paymentType"_s, u"card"_s}, {u"amount"_s, 5}}, u"نقد"_s},
        {{}, u"نقد"_s},
        {{{u"type"_s, u"zaincash"_s}}, u"زين كاش"_s},
        {{{u"type"_s, u"cash"_s}}, u"نقد"_s},
        {{{u"type"_s, u"credit"_s}}, u"آجل"_s},
        {{{u"type"_s, u"Credit Card"_s}}, u"بطاقة"_s},
        {{{u"type"_s, u"zain_transfer"_s}}, u"حوالة"_s},
        {{{u"type"_s, u"Zain"_s}}, u"زين كاش"_s},
        {{{u"type"_s, u"دين"_s}}, u"آجل"_s},
        {{{u"method"_s, QVariant()}, {u"type"_s, u"master"_s}}, u"بطاقة"_s},
        {{{u"method"_s, u"online"_s}, {u"type"_s, u"cash"_s}}, u"online"_s},
        {{{u"type"_s, u""_s}}, u"نقد"_s},
        {{{u"type"_s, u"Gift"_s}}, u"gift"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Rules::_methodLabel(c.entry), c.expected) << c.entry.value(u"type"_s).toString().toStdString();
}

TEST(ReceiptTextRulesTest, MethodsLabelJoinsTheEntriesInOrder)
{
    // A sale with no entries reads as cash, the same fallback an entry without a usable key gets.
    EXPECT_EQ(Rules::_paymentMethodsLabel({}), u"نقد"_s);
    EXPECT_EQ(Rules::_paymentMethodsLabel({test::entryOf(u"card"_s, 5)}), u"بطاقة"_s);
    EXPECT_EQ(Rules::_paymentMethodsLabel({test::entryOf(u"cash"_s, 5), test::entryOf(u"credit"_s, 5)}),
              u"نقد + آجل"_s);
    EXPECT_EQ(Rules::_paymentMethodsLabel({test::entryOf(u"credit"_s, 5), test::entryOf(u"qr"_s, 5)}),
              u"آجل + تحويل"_s);
}

TEST(ReceiptTextRulesTest, StatusChipFollowsWhatIsDueAndWhatWasPaid)
{
    // Nothing due means fully paid, and overpaying by 3,000 (due -3,000) counts the same. With
    // something still due, the amount paid decides: 4,000 of 12,000 is partly paid, 0 is wholly on
    // credit.
    struct Case {
        double total, paid, due;
        ReceiptBadge expected;
    } cases[] = {
        {12000, 12000, 0, {u"مدفوع بالكامل"_s, ReceiptTone::green}},
        {12000, 15000, -3000, {u"مدفوع بالكامل"_s, ReceiptTone::green}},
        {12000, 4000, 8000, {u"مدفوع جزئياً"_s, ReceiptTone::amber}},
        {12000, 0, 12000, {u"آجل"_s, ReceiptTone::red}},
    };
    for (const Case &c : cases) {
        Sale sale = test::receiptSale({}, c.total, c.paid);
        // Overwrites what the fixture set, so the rule sees exactly the due amount of the case.
        sale.dueInPrimaryCurrency = c.due;
        EXPECT_EQ(Rules::paymentStatus(sale), c.expected) << c.paid;
    }
}

TEST(ReceiptTextRulesTest, DuePillOnlyBeyondHalfADinar)
{
    // The limit itself brings no pill: 12,000 against 11,999.5 leaves 0.5, and 12,000.4 leaves
    // -0.4, both treated as settled. Beyond it the sign picks the wording: 2,000 still owed by the
    // customer is amber, 1 to be handed back is green.
    struct Case {
        double paid;
        std::optional<ReceiptBadge> pill;
        QString amount;
    } cases[] = {
        {10000, ReceiptBadge{u"المتبقي على العميل"_s, ReceiptTone::amber}, u"2,000 د.ع"_s},
        {12000.4, std::nullopt, QString()},
        {11999.5, std::nullopt, QString()},
        {12000, std::nullopt, QString()},
        {12001, ReceiptBadge{u"الباقي للعميل"_s, ReceiptTone::green}, u"1 د.ع"_s},
    };
    for (const Case &c : cases) {
        const Sale sale = test::receiptSale({}, 12000, c.paid);
        EXPECT_EQ(Rules::_duePill(sale), c.pill) << c.paid;
        // The amount has a meaning only beside a pill, so the cases without one leave it null and
        // it is not compared. Change is printed without a minus: 12,001 paid on 12,000 gives 1.
        if (c.pill) {
            EXPECT_EQ(Rules::duePillAmount(sale), c.amount) << c.paid;
        }
    }
}

TEST(ReceiptTextRulesTest, StoreLinkTakesSlugThenWebsiteThenShopId)
{
    // Each source is trimmed before it is judged, so a slug of blanks counts as absent and gives
    // way to the website, and a blank website gives way to the shop's id. A website is used as the
    // shop wrote it, without adding a scheme, whereas slug and id are appended to the store's base
    // address.
    struct Case {
        std::optional<QString> slug, website;
        QString target;
    } cases[] = {
        {u"al-noor"_s, u"https://alnoor.iq"_s, storeBase() + u"/shop/al-noor"_s},
        {u"  al-noor "_s, std::nullopt, storeBase() + u"/shop/al-noor"_s},
        {u"   "_s, u" https://alnoor.iq "_s, u"https://alnoor.iq"_s},
        {std::nullopt, u"alnoor.iq"_s, u"alnoor.iq"_s},
        {std::nullopt, std::nullopt, storeBase() + u"/shop/shop-42"_s},
        {u""_s, u"  "_s, storeBase() + u"/shop/shop-42"_s},
    };
    for (const Case &c : cases) {
        Shop shop = test::receiptShop();
        shop.websiteSlug = c.slug;
        shop.website = c.website;
        EXPECT_EQ(Rules::_shopQrTarget(shop, storeBase()), c.target);
    }
    EXPECT_TRUE(storeBase().startsWith(u"https://"_s));
}

TEST(ReceiptTextRulesTest, DisplayLinkDropsOnlyALeadingLowerCaseScheme)
{
    struct Case {
        QString target, shown;
    } cases[] = {
        {storeBase() + u"/shop/al-noor"_s, storeBase().mid(8) + u"/shop/al-noor"_s},
        {u"http://alnoor.iq"_s, u"alnoor.iq"_s},
        {u"HTTPS://alnoor.iq"_s, u"HTTPS://alnoor.iq"_s},
        {u"https://https://alnoor.iq"_s, u"https://alnoor.iq"_s},
        {u"alnoor.iq/https://"_s, u"alnoor.iq/https://"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Rules::_displayUrl(c.target), c.shown);
}

TEST(ReceiptTextRulesTest, ClientCardOnlyForAClientWhoOwesIsLeftOwingOrPaidHisOldDebt)
{
    // Any one of three reasons shows the card: a debt above zero, a remainder on this sale (12,000
    // less 10,000), or old debt paid along with it. A balance in the client's favour, -500, is not
    // a reason. Without a client there is no card, even though the first case leaves the whole
    // 12,000 unpaid.
    struct Case {
        std::optional<double> debt;  // none: a walk-in sale
        double paid;
        bool shown;
        std::optional<double> oldDebtPaid = std::nullopt;
    } cases[] = {
        {std::nullopt, 0, false},
        {0, 12000, false},
        {-500, 12000, false},
        {5000, 12000, true},
        {0, 10000, true},
        // The sale settled the old debt to nothing: the card shows where the money went.
        {0, 12000, true, 8000},
    };
    for (const Case &c : cases) {
        Sale sale = test::receiptSale({}, 12000, c.paid);
        sale.oldDebtPaidInPrimaryCurrency = c.oldDebtPaid;
        // Stays empty for a walk-in, which the rule must tell apart from a client whose debt is 0.
        std::optional<Client> client;
        if (c.debt)
            client = test::receiptClient(*c.debt);
        EXPECT_EQ(Rules::showsClientCard(sale, client), c.shown) << c.debt.value_or(-1) << " " << c.paid;
    }
}

TEST(ReceiptTextRulesTest, PaidTotalCountsMoneyReceivedNeverTheDebtEntry)
{
    // Two or more entries get a closing total row; a single entry does not, since the total would
    // repeat it. Credit keeps its own row but is left out of the total: 20,000 cash with 80,000
    // credit totals 20,000. An instalment does count as received. An entry may carry its amount
    // under "value", and one with no amount reads 0. With no entries at all, one cash row shows
    // the amount paid on the sale.
    struct Case {
        QList<QVariantMap> entries;
        double paid;
        QStringList rows;
    } cases[] = {
        {{test::entryOf(u"cash"_s, 20000), test::entryOf(u"credit"_s, 80000)},
         20000,
         {u"نقد=20,000 د.ع"_s, u"آجل=80,000 د.ع"_s, u"إجمالي المدفوع=20,000 د.ع"_s}},
        {{test::entryOf(u"installment"_s, 30000), test::entryOf(u"credit"_s, 70000)},
         30000,
         {u"تقسيط=30,000 د.ع"_s, u"آجل=70,000 د.ع"_s, u"إجمالي المدفوع=30,000 د.ع"_s}},
        {{test::entryOf(u"card"_s, 40000), test::entryOf(u"qr"_s, 60000)},
         100000,
         {u"بطاقة=40,000 د.ع"_s, u"تحويل=60,000 د.ع"_s, u"إجمالي المدفوع=100,000 د.ع"_s}},
        {{test::entryOf(u"cash"_s, 0), test::entryOf(u"credit"_s, 100000)},
         0,
         {u"نقد=0 د.ع"_s, u"آجل=100,000 د.ع"_s, u"إجمالي المدفوع=0 د.ع"_s}},
        {{{{u"type"_s, u"cash"_s}, {u"value"_s, 700}}, {{u"type"_s, u"card"_s}}},
         700,
         {u"نقد=700 د.ع"_s, u"بطاقة=0 د.ع"_s, u"إجمالي المدفوع=700 د.ع"_s}},
        {{test::entryOf(u"cash"_s, 100000)}, 100000, {u"نقد=100,000 د.ع"_s}},
        {{}, 100000, {u"نقد=100,000 د.ع"_s}},
    };
    for (const Case &c : cases) {
        Sale sale = test::receiptSale({}, 100000, c.paid);
        sale.paymentMethods = c.entries;
        EXPECT_EQ(labelsOf(Rules::paymentRows(sale)), c.rows);
    }
}

TEST(ReceiptTextRulesTest, BalanceCardStartsFromTheDebtBeforeThisSale)
{
    // The client comes read after the sale: its debt already holds this sale's remainder.
    struct Case {
        // The balance before the sale is worked backwards: debt now, less what this sale left
        // unpaid, plus what was paid on the old debt. With 2,000 now, 12,000 less 10,000 unpaid
        // and 3,000 paid on the old debt, that is 2,000 - 2,000 + 3,000 = 3,000.
        double debtAfterSale, paid;
        QStringList rows;
        ReceiptTone afterTone;
        // When absent, the row for old debt paid is left out altogether rather than printed as
        // zero.
        std::optional<double> oldDebtPaid = std::nullopt;
    } cases[] = {
        // 50,000 owed before; the sale of 12,000 paid in full and 20,000 paid on the old debt.
        {30000, 12000,
         {u"قبل الفاتورة=50,000 د.ع"_s, u"قيمة الفاتورة=12,000 د.ع"_s, u"المدفوع=12,000 د.ع"_s,
          u"مدفوع من الدين السابق=20,000 د.ع"_s, u"بعد الفاتورة=30,000 د.ع"_s},
         ReceiptTone::red, 20000},
        // The whole old debt of 3,000 paid, the sale paid short by 2,000.
        {2000, 10000,
         {u"قبل الفاتورة=3,000 د.ع"_s, u"قيمة الفاتورة=12,000 د.ع"_s, u"المدفوع=10,000 د.ع"_s,
          u"مدفوع من الدين السابق=3,000 د.ع"_s, u"بعد الفاتورة=2,000 د.ع"_s},
         ReceiptTone::red, 3000},
        {5000, 10000,
         {u"قبل الفاتورة=3,000 د.ع"_s, u"قيمة الفاتورة=12,000 د.ع"_s, u"المدفوع=10,000 د.ع"_s,
          u"بعد الفاتورة=5,000 د.ع"_s},
         ReceiptTone::red},
        {2000, 10000,
         {u"قبل الفاتورة=0 د.ع"_s, u"قيمة الفاتورة=12,000 د.ع"_s, u"المدفوع=10,000 د.ع"_s,
          u"بعد الفاتورة=2,000 د.ع"_s},
         ReceiptTone::red},
        {5000, 12000,
         {u"قبل الفاتورة=5,000 د.ع"_s, u"قيمة الفاتورة=12,000 د.ع"_s, u"المدفوع=12,000 د.ع"_s,
          u"بعد الفاتورة=5,000 د.ع"_s},
         ReceiptTone::red},
        {-500, 12000,
         {u"قبل الفاتورة=-500 د.ع"_s, u"قيمة الفاتورة=12,000 د.ع"_s, u"المدفوع=12,000 د.ع"_s,
          u"بعد الفاتورة=-500 د.ع"_s},
         ReceiptTone::green},
    };
    for (const Case &c : cases) {
        Sale sale = test::receiptSale({}, 12000, c.paid);
        sale.oldDebtPaidInPrimaryCurrency = c.oldDebtPaid;
        const QList<ReceiptAmountRow> rows = Rules::balanceRows(sale, test::receiptClient(c.debtAfterSale));
        EXPECT_EQ(labelsOf(rows), c.rows);
        // Must stop the test on a mismatch, because last() on an empty list is not allowed.
        ASSERT_EQ(rows.size(), c.rows.size());
        // The closing balance is red while the client owes and green when the balance is in his
        // favour.
        EXPECT_EQ(rows.last().tone, c.afterTone);
        EXPECT_TRUE(rows.last().bold);
    }
}

TEST(ReceiptTextRulesTest, TotalsRowsAppearUnderTheirConditions)
{
    // A subtotal row appears only with a discount to explain; returns alone do not bring one. The
    // sale has no lines here, so the subtotal is rebuilt from the total: 10,000 + 1,000 + 500 =
    // 11,500. An item discount of 0 gets no row. Refunds count only when hasReturns is set: 2,000
    // refunded without the flag leaves the grand total at 10,000.
    struct Case {
        std::optional<double> itemDiscount, cartDiscount;
        bool hasReturns;
        double refunded;
        QStringList rows;
        double grand;
    } cases[] = {
        {std::nullopt, std::nullopt, false, 0, {}, 10000},
        {1000, 500, true, 2000,
         {u"المجموع الفرعي=11,500 د.ع"_s, u"خصم على الأصناف=− 1,000 د.ع"_s, u"خصم على السلة=− 500 د.ع"_s,
          u"إرجاعات=− 2,000 د.ع"_s},
         8000},
        {0, 500, false, 2000, {u"المجموع الفرعي=10,500 د.ع"_s, u"خصم على السلة=− 500 د.ع"_s}, 10000},
        {std::nullopt, std::nullopt, true, 2500, {u"إرجاعات=− 2,500 د.ع"_s}, 7500},
    };
    for (const Case &c : cases) {
        Sale sale = test::receiptSale({}, 10000, 10000);
        sale.itemLevelDiscountInPrimaryCurrency = c.itemDiscount;
        sale.cartLevelDiscountInPrimaryCurrency = c.cartDiscount;
        sale.hasReturns = c.hasReturns;
        sale.refundedInPrimaryCurrency = c.refunded;
        const QList<ReceiptAmountRow> rows = Rules::totalsRows(sale);
        EXPECT_EQ(labelsOf(rows), c.rows);
        // Shading goes by position among the rows actually present, not by kind of row, so the
        // stripes stay regular when a row is left out.
        for (qsizetype i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows.at(i).shaded, i % 2 == 1) << i;
        EXPECT_DOUBLE_EQ(Rules::grandTotal(sale), c.grand);
    }
    // The fullest set of rows, so the positions are known: subtotal, item discount, cart discount,
    // returns.
    Sale withFour = test::receiptSale({}, 10000, 10000);
    withFour.itemLevelDiscountInPrimaryCurrency = 1000;
    withFour.cartLevelDiscountInPrimaryCurrency = 500;
    withFour.hasReturns = true;
    withFour.refundedInPrimaryCurrency = 2000;
    const QList<ReceiptAmountRow> rows = Rules::totalsRows(withFour);
    EXPECT_EQ(rows.at(1).tone, ReceiptTone::red);
    EXPECT_EQ(rows.at(3).tone, ReceiptTone::amber);
}

TEST(ReceiptTextRulesTest, SubtotalIsTheSumOfTheLinesAsPrinted)
{
    // Four lines of 65,750 and 5 % off the cart: a discount of 3,287.5 and a whole-dinar total of
    // 62,463. Worked back from the total, the subtotal read 65,751.
    Sale sale = test::receiptSale({test::receiptLine(u"شاي"_s, 20000), test::receiptLine(u"سكر"_s, 5250, 3),
                                   test::receiptLine(u"رز"_s, 18000), test::receiptLine(u"زيت"_s, 12000)},
                                  62463, 62463);
    // By itself 3,287.5 would round up to 3,288, and 65,750 - 3,288 would miss the printed total
    // by one. The row is expected to say 3,287, so that 65,750 - 3,287 = 62,463 adds up on paper.
    sale.cartLevelDiscountInPrimaryCurrency = 3287.5;
    double printedLines = 0;
    // Summed from the rows the receipt prints, so the expected subtotal is tied to them and not
    // merely to the item prices.
    for (const CartItem &item : sale.items)
        printedLines += Rules::itemRow(item).total;
    ASSERT_DOUBLE_EQ(printedLines, 65750);
    EXPECT_EQ(labelsOf(Rules::totalsRows(sale)),
              (QStringList{u"المجموع الفرعي=65,750 د.ع"_s, u"خصم على السلة=− 3,287 د.ع"_s}));

    // A line discount is on its line already: the subtotal puts it back before the row takes it off.
    CartItem discounted = test::receiptLine(u"قميص"_s, 1000, 2);
    // Two at 1,000 less 10 % print as 1,800, and the belt adds 500: 2,300. Putting back the 200
    // gives a subtotal of 2,500, and 2,500 - 200 - 115 is the sale's 2,185.
    discounted.appliedDiscount = Discount::percentage(false, u"عرض"_s, std::nullopt, u"shop-42"_s, 10);
    Sale both = test::receiptSale({discounted, test::receiptLine(u"حزام"_s, 500)}, 2185, 2185);
    both.itemLevelDiscountInPrimaryCurrency = 200;
    both.cartLevelDiscountInPrimaryCurrency = 115;
    EXPECT_EQ(labelsOf(Rules::totalsRows(both)),
              (QStringList{u"المجموع الفرعي=2,500 د.ع"_s, u"خصم على الأصناف=− 200 د.ع"_s, u"خصم على السلة=− 115 د.ع"_s}));
}

TEST(ReceiptTextRulesTest, ItemDiscountFallsBackOnTheSumOverAllLines)
{
    CartItem discounted = test::receiptLine(u"قميص"_s, 1000, 2);
    discounted.appliedDiscount = Discount::percentage(false, u"عرض"_s, std::nullopt, u"shop-42"_s, 10);
    Sale sale = test::receiptSale({discounted, test::receiptLine(u"حزام"_s, 500)}, 2300, 2300);
    // The sale carries no item discount of its own yet, so it is computed from the lines: 10 % of
    // 2 × 1,000, with nothing from the undiscounted belt.
    EXPECT_DOUBLE_EQ(Rules::_itemLevelDisc(sale), 200);
    // A figure stored on the sale wins over the lines, even where the two disagree.
    sale.itemLevelDiscountInPrimaryCurrency = 150;
    EXPECT_DOUBLE_EQ(Rules::_itemLevelDisc(sale), 150);
}

TEST(ReceiptTextRulesTest, UndiscountedPriceReadsTheTierOfTheLinesCurrency)
{
    // The line's currency chooses the price table and its tier chooses the entry: 8 from the
    // dollar table, not the retail 10 and not a dinar price.
    CartItem usd = test::receiptLine(u"ساعة"_s, 15000);
    usd.pricesUsd = {{u"retail"_s, 10}, {u"wholesale"_s, 8}};
    usd.selectedCurrency = u"USD"_s;
    usd.selectedPriceTier = u"wholesale"_s;
    CartItem iqd = test::receiptLine(u"ساعة"_s, 15000);
    iqd.pricesIqd.insert(u"vip"_s, 14000);
    iqd.selectedPriceTier = u"vip"_s;
    // The chosen tier was given no price on this line, so the rule falls back to the line's own
    // unit price instead of 0.
    CartItem missing = test::receiptLine(u"ساعة"_s, 15000);
    missing.selectedPriceTier = u"wholesale"_s;
    EXPECT_DOUBLE_EQ(Rules::_originalUnitPrice(usd), 8);
    EXPECT_DOUBLE_EQ(Rules::_originalUnitPrice(iqd), 14000);
    EXPECT_DOUBLE_EQ(Rules::_originalUnitPrice(missing), missing.unitPrice());
}

TEST(ReceiptTextRulesTest, ItemRowShowsDiscountTagStruckPriceAndBundleParts)
{
    // A discount that lowers the price shows three things together: the new price of 900, the old
    // 1,000 struck through, and a tag with the discount's own text.
    CartItem tenPercent = test::receiptLine(u"قميص"_s, 1000);
    tenPercent.appliedDiscount = Discount::percentage(false, u"عرض"_s, std::nullopt, u"shop-42"_s, 10);
    const ReceiptItemRow discounted = Rules::itemRow(tenPercent);
    EXPECT_DOUBLE_EQ(discounted.shownPrice, 900);
    EXPECT_EQ(discounted.struckPrice, 1000.0);
    EXPECT_EQ(discounted.discountTag, u"خصم "_s + *tenPercent.formattedDiscount());

    // A discount of 0 changes no price, so it must leave neither a struck price nor a tag. With
    // its unit removed, the line shows a dash in that column.
    CartItem fixedZero = test::receiptLine(u"قميص"_s, 1000);
    fixedZero.appliedDiscount = Discount::fixedAmount(false, u"لا شيء"_s, std::nullopt, u"shop-42"_s, 0);
    fixedZero.unit.reset();
    const ReceiptItemRow plain = Rules::itemRow(fixedZero);
    EXPECT_DOUBLE_EQ(plain.shownPrice, 1000);
    EXPECT_FALSE(plain.struckPrice.has_value());
    EXPECT_FALSE(plain.discountTag.has_value());
    EXPECT_EQ(plain.unit, u"—"_s);

    CartItem bundle = test::receiptLine(u"سلة رمضان"_s, 25000);
    bundle.isComposite = true;
    QList<CompositeComponent> components;
    // The quantity equals the index, so each part can be recognised in the joined text. Six are
    // made to exceed the four that are shown; the rest are dropped without a mark.
    for (int i = 1; i <= 6; ++i) {
        CompositeComponent component;
        component.componentProductId = u"c%1"_s.arg(i);
        component.quantity = i;
        // The second part has no name and must appear under the generic word for a product,
        // keeping its place and quantity.
        if (i != 2)
            component.componentName = u"مكون %1"_s.arg(i);
        components.append(component);
    }
    bundle.compositeComponents = components;
    bundle.variantDisplayName = u"كبير"_s;
    const ReceiptItemRow row = Rules::itemRow(bundle);
    EXPECT_EQ(row.components, u"مكون 1 × 1 · منتج × 2 · مكون 3 × 3 · مكون 4 × 4"_s);
    EXPECT_EQ(row.variantTag, u"كبير"_s);
    EXPECT_EQ(row.unit, u"قطعة"_s);
}

TEST(ReceiptTextRulesTest, CustomerTextFromClientThenBuyerThenWalkIn)
{
    // A known client without a phone: the name still comes from the client, while the number is
    // taken from the buyer's details on the sale.
    Client noPhone = test::receiptClient(0);
    noPhone.phoneNumber.reset();
    // The client's name goes before the buyer's, and with neither the text is that for a walk-in,
    // whether the buyer's details are absent or just empty.
    struct Case {
        std::optional<Client> client;
        std::optional<QVariantMap> info;
        QString expected;
    } cases[] = {
        {test::receiptClient(0), std::nullopt, u"أحمد علي · 07809998888"_s},
        {noPhone, QVariantMap{{u"phone"_s, u"0750"_s}}, u"أحمد علي · 0750"_s},
        {std::nullopt, QVariantMap{{u"name"_s, u"سارة"_s}, {u"phone"_s, u"0771"_s}}, u"سارة · 0771"_s},
        {std::nullopt, QVariantMap{{u"name"_s, u"سارة"_s}, {u"phone"_s, u""_s}}, u"سارة · "_s},
        {std::nullopt, QVariantMap{}, u"زبون مار"_s},
        {std::nullopt, std::nullopt, u"زبون مار"_s},
    };
    for (const Case &c : cases) {
        Sale sale = test::receiptSale({}, 1000, 1000);
        sale.customerInfo = c.info;
        EXPECT_EQ(Rules::customerText(sale, c.client), c.expected);
    }
}

TEST(ReceiptTextRulesTest, HeaderTextsLegalIdsLogoInitialAndPage)
{
    // The same shop is changed step by step, so the order of these checks matters: no ids, the
    // register alone, both joined, then an emptied register, which must vanish along with its
    // separator.
    Shop shop = test::receiptShop();
    EXPECT_EQ(Rules::_legalIds(shop), QString());
    shop.commercialRegister = u"12345"_s;
    EXPECT_EQ(Rules::_legalIds(shop), u"س.ت 12345"_s);
    shop.taxNumber = u"TX-9"_s;
    EXPECT_EQ(Rules::_legalIds(shop), u"س.ت 12345 · ر.ض TX-9"_s);
    shop.commercialRegister = u""_s;
    EXPECT_EQ(Rules::_legalIds(shop), u"ر.ض TX-9"_s);

    // Leading blanks are skipped before the first letter is taken. A name with nothing left, or a
    // null one, gives "M", so the logo's place is never empty.
    EXPECT_EQ(Rules::logoInitial(u"   متجر النور"_s), u"م"_s);
    EXPECT_EQ(Rules::logoInitial(u"Zara"_s), u"Z"_s);
    EXPECT_EQ(Rules::logoInitial(u"   "_s), u"M"_s);
    EXPECT_EQ(Rules::logoInitial(QString()), u"M"_s);
    EXPECT_EQ(Rules::pageText(2, 3), u"صفحة 2 من 3"_s);
}

TEST(ReceiptTextRulesTest, DatesAndChipsUseIraqTime)
{
    Sale sale = test::receiptSale({}, 1000, 1000);
    // The header and the details block print the same moment and differ in the separator alone: a
    // middle dot in one, a long dash in the other.
    EXPECT_EQ(Rules::headerDate(sale), u"2026/03/09 · 23:30"_s);
    EXPECT_EQ(Rules::metaDate(sale), u"2026/03/09 — 23:30"_s);
    EXPECT_EQ(Rules::saleTypeChip(sale), u"بيع محلي"_s);
    EXPECT_EQ(Rules::saleTypeMeta(sale), u"محلي"_s);
    EXPECT_EQ(Rules::currencyChip(sale), u"العملة: د.ع"_s);
    // The same sale turned into an online one in dollars; both chips and the details text must
    // follow the changed fields.
    sale.saleType = u"online"_s;
    sale.transactionCurrency = u"USD"_s;
    EXPECT_EQ(Rules::saleTypeChip(sale), u"بيع إلكتروني"_s);
    EXPECT_EQ(Rules::saleTypeMeta(sale), u"إلكتروني"_s);
    EXPECT_EQ(Rules::currencyChip(sale), u"العملة: USD $"_s);
}

} // namespace
} // namespace norvale
