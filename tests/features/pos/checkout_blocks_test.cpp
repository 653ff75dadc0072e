/*
 * Exercises the client section, payment form, order summary and payment analysis as a cashier
 * would, by keys and clicks, and checks the texts they show. Typed amounts travel through the text
 * controllers that the form and the summary share, so an amount typed or summed by the split
 * reaches the analysis without a rebuild. Client, total, method and rate take another way: the
 * fixture's rebuild() hands them over from build(), from choose() and whenever the selected client
 * changes. A test therefore sets payOldDebt before build(), or it would need another rebuild to
 * take effect. Visibility checks also depend on build(), because Qt reports a widget as visible
 * only once its window is shown.
 */
#include "checkout_blocks_fixture.h"

#include "shared/features/feature_gate.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace norvale::test {
namespace {

using Rows = QList<QPair<QString, QString>>;

Product dinarProduct(const QString &id, const QString &name, double price)
{
    Product p = plainProduct(id, price, 50);
    p.name = name;
    return p;
}

// The empty subclasses give each block its own suite name in the test output while all of them run
// on the same fixture; GoogleTest does not allow one suite name to mix fixture classes.
class CheckoutPaymentFormTest : public CheckoutBlocksFixture {};
class CheckoutOrderSummaryTest : public CheckoutBlocksFixture {};
class CheckoutPaymentAnalysisTest : public CheckoutBlocksFixture {};
class CheckoutClientSectionTest : public CheckoutBlocksFixture {};

// Each row types both parts and then compares three readings of one sum: the shared paid amount,
// the form's remaining text and the analysis. The sum is rounded, not the parts: 10000 + 4999.5 =
// 14999.5 becomes 15000 and settles, while 10000 + 4999.4 = 14999.4 becomes 14999 and leaves 1
// dinar owed.
TEST_F(CheckoutPaymentFormTest, SplitWritesTheWholeSumIntoThePaidAmountAndTellsWhatRemains)
{
    const struct {
        QString cash;
        QString card;
        QString paid;
        QString remaining;
        // Holds only the last row expected from the analysis, the one that tells the outcome:
        // exact, owed or change.
        Rows analysisEnd;
    } cases[] = {
        {u"10000"_s, u"5000.4"_s, u"15000"_s, u"مدفوع بالكامل"_s, {{CheckoutPaymentAnalysis::kExactText, QString()}}},
        {u"10000"_s, u"4999.5"_s, u"15000"_s, u"مدفوع بالكامل"_s, {{CheckoutPaymentAnalysis::kExactText, QString()}}},
        {u"10000"_s, u"4999.4"_s, u"14999"_s, u"المتبقي (آجل/دين): 1 د.ع"_s,
         {{CheckoutPaymentAnalysis::kOwedLabel, u"1 د.ع"_s}}},
        {u"10000"_s, u"6000"_s, u"16000"_s, u"مدفوع بالكامل"_s,
         {{CheckoutPaymentAnalysis::kChangeLabel, u"1,000 د.ع"_s}}},
    };
    build(15000);
    // A text that no split row produces, so a write made by the method switch itself would show up
    // in the next check.
    amountText.setText(u"9000"_s);
    choose(u"split"_s);
    // The switch itself writes nothing: the paid amount keeps its text until a part is edited.
    EXPECT_EQ(amountText.text(), u"9000"_s);
    // Asserted rather than expected, because the loop below types into this field and its card
    // counterpart.
    ASSERT_TRUE(form->cashField()->isVisible());
    EXPECT_FALSE(form->amountField()->isVisible());
    EXPECT_FALSE(form->cardNumberField()->isVisible());
    // Created after the switch to split, so it counts only the signals caused by typing the parts.
    QSignalSpy changed(form, &CheckoutPaymentForm::amountChanged);
    for (const auto &c : cases) {
        // While the cash part is typed the card field still holds the previous row's text, so the
        // sums written in between belong to no row. The checks wait until both parts are in.
        type(form->cashField(), c.cash);
        type(form->cardField(), c.card);
        EXPECT_EQ(amountText.text(), c.paid) << c.card.toStdString();
        EXPECT_EQ(form->remainingText(), c.remaining) << c.card.toStdString();
        // The summary reads the same paid amount the split wrote.
        EXPECT_EQ(summary->analysis()->rows().last(), c.analysisEnd.last()) << c.card.toStdString();
    }
    // Only a lower bound is checked, since the parts are typed key by key and the number of
    // signals depends on the number of keys.
    EXPECT_GT(changed.count(), 0);
    // A switch away from the split keeps every text: the paid field shows the last split sum.
    choose(u"cash"_s);
    // 16000 is the sum of the last row, 10000 + 6000; a row added at the end of the table changes
    // this expected text.
    EXPECT_EQ(form->amountField()->text(), u"16000"_s);
    EXPECT_EQ(cashText.text(), u"10000"_s);
}

TEST_F(CheckoutPaymentFormTest, AmountFieldsReadArabicIndicDigitsAsTheSameNumber)
{
    payOldDebt = true;  // 7,000 for a sale of 5,000 settles the 2,000 owed exactly
    // Picking the client before build() is fine: the selection is only stored, and build()
    // connects the rebuild and then runs it once with this client.
    pickClient(2000);
    build(5000);
    type(form->amountField(), u"٧٠٠٠"_s);
    EXPECT_EQ(form->amountField()->text(), u"7000"_s);
    EXPECT_EQ(amountText.text(), u"7000"_s);
    EXPECT_EQ(summary->analysis()->amounts().paid, 7000);
    EXPECT_TRUE(summary->analysis()->amounts().exact());

    // Uses the other digit forms: Persian digits for cash, and Arabic-Indic digits with the Arabic
    // decimal separator for the card. 3000 + 2000.6 = 5000.6, which is written to the paid amount
    // as 5001.
    choose(u"split"_s);
    type(form->cashField(), u"۳۰۰۰"_s);
    type(form->cardField(), u"٢٠٠٠٫٦"_s);
    EXPECT_EQ(cardText.text(), u"2000.6"_s);
    EXPECT_EQ(amountText.text(), u"5001"_s);
}

// The cart holds two units of tea at 6,000, so the subtotal is 12,000. A fixed line discount of
// 500 counts per unit and takes off 1,000; a cart discount is taken once. With both at 500, 12,000
// - 1,000 - 500 leaves 10,500. The debt box adds the old debt to the purchases: 12,000 + 2,000 =
// 14,000.
TEST_F(CheckoutPaymentFormTest, DiscountAndDebtBoxesShowOnlyWhatTheCartAndClientHold)
{
    const struct {
        const char *name;
        double lineDiscount;     // fixed, per unit of the tea line
        double cartDiscount;     // fixed, on the cart
        bool dollarDiscountOnly; // the only discount sits on a dollar line
        // Zero and a negative value differ: 0 picks a client who owes nothing, a negative value
        // leaves the sale without a client. Neither may show the debt box.
        double debt;             // < 0: no client
        bool debtsAndCredit;
        Rows discountRows;
        Rows debtRows;
    } cases[] = {
        {"nothing", 0, 0, false, 0, true, {}, {}},
        {"dollar_line_discount", 0, 0, true, -1, true, {}, {}},
        {"line_discount",
         500,
         0,
         false,
         -1,
         true,
         {{u"المجموع الفرعي:"_s, u"12,000 د.ع"_s}, {u"خصم المنتجات:"_s, u"-1,000 د.ع"_s}, {u"المبلغ المطلوب:"_s, u"11,000 د.ع"_s}},
         {}},
        {"cart_discount",
         0,
         1500,
         false,
         -1,
         true,
         {{u"المجموع الفرعي:"_s, u"12,000 د.ع"_s}, {u"خصم على المجموع:"_s, u"-1,500 د.ع"_s}, {u"المبلغ المطلوب:"_s, u"10,500 د.ع"_s}},
         {}},
        {"both_discounts",
         500,
         500,
         false,
         0,
         true,
         {{u"المجموع الفرعي:"_s, u"12,000 د.ع"_s},
          {u"خصم المنتجات:"_s, u"-1,000 د.ع"_s},
          {u"خصم على المجموع:"_s, u"-500 د.ع"_s},
          {u"المبلغ المطلوب:"_s, u"10,500 د.ع"_s}},
         {}},
        {"client_in_debt",
         0,
         0,
         false,
         2000,
         true,
         {},
         {{u"المشتريات:"_s, u"12,000 د.ع"_s}, {u"الدين السابق:"_s, u"2,000 د.ع"_s}, {u"الإجمالي:"_s, u"14,000 د.ع"_s}}},
        {"debt_without_the_feature", 0, 0, false, 2000, false, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cart and client outlive a row, so both are reset here. The client_in_debt row follows
        // both_discounts and expects no discount rows, so it relies on clearCart() dropping the
        // cart discount as well as the lines.
        cart->clearCart();
        // Needed because pickClient() runs only for rows with a debt of zero or more; otherwise a
        // row without a client would keep the one before it.
        selected->set(std::nullopt);
        setFeatures(true, c.debtsAndCredit);
        cart->addProduct(dinarProduct(u"tea"_s, u"شاي"_s, 6000), u"IQD"_s, u"retail"_s);
        cart->incrementQuantity(u"tea"_s, u"retail"_s, u"IQD"_s);
        if (c.lineDiscount > 0)
            cart->applyDiscount(u"tea"_s, u"retail"_s, u"IQD"_s,
                                Discount::fixedAmount(false, u"خصم"_s, std::nullopt, u"u1"_s, c.lineDiscount, clock));
        if (c.cartDiscount > 0)
            cart->applyCartDiscount(Discount::fixedAmount(true, u"خصم"_s, std::nullopt, u"u1"_s, c.cartDiscount, clock));
        // Adds a second line sold in dollars with 10 percent off, while the tea line stays
        // undiscounted. The form is expected to show no discount box for it.
        if (c.dollarDiscountOnly) {
            Product cable = dinarProduct(u"cable"_s, u"كيبل"_s, 15000);
            cable.pricesUsd = {{u"retail"_s, 10.0}};
            cart->addProduct(cable, u"USD"_s, u"retail"_s);
            cart->applyDiscount(u"cable"_s, u"retail"_s, u"USD"_s,
                                Discount::percentage(false, u"خصم"_s, std::nullopt, u"u1"_s, 10, clock));
        }
        if (c.debt >= 0)
            pickClient(c.debt);
        // Replaces the previous row's window and its blocks. The rate passed to checkoutTotal()
        // has to match build()'s default of 1450, or the total and the summary's dollar lines
        // would use different rates.
        build(CheckoutAmounts::checkoutTotal(cart->state(), 1450));
        // The expected rows also decide the expected visibility: an empty list means that the box
        // must not show at all.
        EXPECT_EQ(form->showsDiscountBox(), !c.discountRows.isEmpty());
        EXPECT_EQ(form->discountRows(), c.discountRows);
        EXPECT_EQ(form->showsDebtBox(), !c.debtRows.isEmpty());
        EXPECT_EQ(form->debtRows(), c.debtRows);
        if (c.debt > 0 && !c.debtsAndCredit) {
            // Nothing at all of the box in a shop that does not sell on credit, not even a notice.
            bool gated = false;
            // The form also has a gate for installments, so the search picks by feature. The gated
            // flag makes the test fail if no such gate exists, where the loop alone would pass
            // without checking anything.
            for (FeatureGate *gate : form->findChildren<FeatureGate *>()) {
                if (gate->feature() == AppFeature::debtsAndCredit) {
                    gated = true;
                    EXPECT_EQ(gate->showing(), FeatureGate::Showing::nothing);
                }
            }
            EXPECT_TRUE(gated);
            // The box is still found by its object name: it exists in the form and is merely not
            // visible.
            EXPECT_FALSE(form->findChild<QFrame *>(u"checkoutDebtBox"_s)->isVisible());
        }
    }
}

// Two conditions are checked in turn on the same form: without a client the whole gate is hidden,
// and with a client but without the shop feature the button moves behind a collapsed expander.
TEST_F(CheckoutPaymentFormTest, InstallmentButtonNeedsAClientAndSitsBehindAdvancedOptionsWithoutTheFeature)
{
    build(5000);
    EXPECT_FALSE(form->installmentGate()->isVisible());

    pickClient(0);
    ASSERT_TRUE(form->installmentGate()->isVisible());
    ASSERT_TRUE(form->installmentButton()->isVisible());
    QSignalSpy requested(form, &CheckoutPaymentForm::installmentSaleRequested);
    QTest::mouseClick(form->installmentButton(), Qt::LeftButton);
    EXPECT_EQ(requested.count(), 1);

    // Switches the feature off while the form is already on screen. The form holds a pointer to
    // this shop source, so it has to follow the change without being built again.
    setFeatures(false, true);
    drainEvents();
    EXPECT_FALSE(form->installmentButton()->isVisible());
    EXPECT_EQ(form->installmentGate()->showing(), FeatureGate::Showing::expander);
    QToolButton *header = form->installmentGate()->expanderHeader();
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->isVisible());
    EXPECT_EQ(header->text(), u"خيارات متقدمة"_s);
    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_TRUE(form->installmentGate()->isExpanded());
    // Opened, the expander tells the cashier the shop has no installments; the sale cannot start.
    EXPECT_TRUE(form->installmentGate()->offNotice()->isVisible());
    EXPECT_FALSE(form->installmentButton()->isEnabled());
    // The count stays at the 1 from the earlier click, because a disabled button emits no click.
    QTest::mouseClick(form->installmentButton(), Qt::LeftButton);
    EXPECT_EQ(requested.count(), 1);
}

// The form only reports a tap; the method drawn changes when setInputs() hands one back. The
// fixture records taps without acting on them, so the state between tap and choose() can be
// checked. No row repeats the method before it, and the last returns from split to cash.
TEST_F(CheckoutPaymentFormTest, TappedMethodShowsOnlyOnceTheCheckoutHandsItBack)
{
    const struct {
        QString method;
        bool paidField;
        bool cardNumber;
        bool reference;
        bool split;
    } cases[] = {
        {u"card"_s, true, true, false, false},
        {u"qr"_s, true, false, true, false},
        {u"split"_s, false, false, false, true},
        {u"cash"_s, true, false, false, false},
    };
    build(5000);
    cardNumberText.setText(u"4111"_s);
    // Tracks the method the form should currently draw, starting with the fixture's default.
    QString shown = u"cash"_s;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method.toStdString());
        tapped.clear();
        QTest::mouseClick(form->methodButton(c.method), Qt::LeftButton);
        EXPECT_EQ(tapped, QStringList{c.method});
        // Nothing changed yet: the old method is still the one drawn.
        EXPECT_TRUE(form->methodShownChosen(shown));
        EXPECT_EQ(form->methodShownChosen(c.method), c.method == shown);
        choose(c.method);
        shown = c.method;
        // Going through all the methods proves that exactly one is drawn as chosen, not just that
        // the new one is.
        for (const QString &m : CheckoutPaymentForm::kMethods)
            EXPECT_EQ(form->methodShownChosen(m), m == c.method) << m.toStdString();
        // The paid field is hidden only for split, where the two parts write the paid amount
        // instead.
        EXPECT_EQ(form->amountField()->isVisible(), c.paidField);
        EXPECT_EQ(form->cardNumberField()->isVisible(), c.cardNumber);
        EXPECT_EQ(form->referenceField()->isVisible(), c.reference);
        EXPECT_EQ(form->cashField()->isVisible(), c.split);
        // A hidden card number keeps its text.
        EXPECT_EQ(form->cardNumberField()->text(), u"4111"_s);
    }
}

TEST_F(CheckoutPaymentFormTest, EnterInThePaidFieldSubmits)
{
    build(5000);
    QSignalSpy submitted(form, &CheckoutPaymentForm::submitted);
    type(form->amountField(), u"5000"_s);
    // Typing the full amount must not submit by itself; only the Return key below does.
    EXPECT_EQ(submitted.count(), 0);
    QTest::keyClick(form->amountField(), Qt::Key_Return);
    EXPECT_EQ(submitted.count(), 1);
}

// Total 5000 and an old debt of 2000: the analysis shows where each dinar of the paid amount goes,
// from the same computation the payment road records.
TEST_F(CheckoutPaymentAnalysisTest, ShowsWhatThePaymentRoadRecordsForAClientInDebt)
{
    const struct {
        QString paid;
        double salePart;
        double debtPart;
        double change;
        // The unpaid part of the sale alone. The last row of the analysis shows everything still
        // owed, old debt included: 3,000 paid leaves 2,000 of the sale plus 2,000 of old debt, so
        // 4,000. With 6,000 paid the remainder is 0, yet 1,000 of the old debt is still shown.
        double remainder;
        Rows rows;
    } cases[] = {
        {u"6000"_s,
         5000,
         1000,
         0,
         0,
         {{u"المدفوع:"_s, u"6,000 د.ع"_s},
          {u"للفاتورة:"_s, u"5,000 د.ع"_s},
          {u"لسداد الدين السابق:"_s, u"1,000 د.ع"_s},
          {u"المتبقي (دين):"_s, u"1,000 د.ع"_s}}},
        {u"7000"_s,
         5000,
         2000,
         0,
         0,
         {{u"المدفوع:"_s, u"7,000 د.ع"_s},
          {u"للفاتورة:"_s, u"5,000 د.ع"_s},
          {u"لسداد الدين السابق:"_s, u"2,000 د.ع"_s},
          {u"المبلغ مطابق تماماً ✓"_s, QString()}}},
        {u"8000"_s,
         5000,
         2000,
         1000,
         0,
         {{u"المدفوع:"_s, u"8,000 د.ع"_s},
          {u"للفاتورة:"_s, u"5,000 د.ع"_s},
          {u"لسداد الدين السابق:"_s, u"2,000 د.ع"_s},
          {u"الباقي (للعميل):"_s, u"1,000 د.ع"_s}}},
        {u"3000"_s,
         3000,
         0,
         0,
         2000,
         {{u"المدفوع:"_s, u"3,000 د.ع"_s},
          {u"للفاتورة:"_s, u"3,000 د.ع"_s},
          {u"يُسجَّل ديناً من الفاتورة:"_s, u"2,000 د.ع"_s},
          {u"المتبقي (دين):"_s, u"4,000 د.ع"_s}}},
    };
    payOldDebt = true;  // the cashier ticked paying the old debt with the sale
    pickClient(2000);
    build(5000);
    // The amount due is the sale plus the old debt, 5,000 + 2,000, and is checked before anything
    // is typed. The cart is empty here; the 5,000 comes from the total given to build().
    const Rows due{{u"المجموع الفرعي:"_s, u"5,000 د.ع"_s},
                   {u"دين العميل:"_s, u"2,000 د.ع"_s},
                   {u"المبلغ المطلوب:"_s, u"7,000 د.ع"_s}};
    EXPECT_EQ(summary->totalRows(), due);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.paid.toStdString());
        type(form->amountField(), c.paid);
        const CheckoutAmounts &a = summary->analysis()->amounts();
        EXPECT_EQ(a.salePart, c.salePart);
        EXPECT_EQ(a.debtPart, c.debtPart);
        EXPECT_EQ(a.change, c.change);
        EXPECT_EQ(a.remainder, c.remainder);
        EXPECT_EQ(summary->analysis()->rows(), c.rows);
    }
}

TEST_F(CheckoutPaymentAnalysisTest, EmptyOrUnreadablePaidAmountShowsOnlyTheHint)
{
    build(5000);
    // A thousands comma makes the amount unreadable, so 1,000 counts as nothing paid rather than
    // as 1 or 1000. Negative and zero amounts get the hint too.
    for (const QString &text : {u""_s, u"abc"_s, u"1,000"_s, u"-500"_s, u"0"_s}) {
        SCOPED_TRACE(text.toStdString());
        type(form->amountField(), text);
        EXPECT_TRUE(summary->analysis()->showsHint());
        EXPECT_TRUE(summary->analysis()->rows().isEmpty());
        EXPECT_TRUE(summary->analysis()->findChild<QLabel *>(u"checkoutAnalysisHint"_s)->isVisible());
    }
    // Shows that the hint is not stuck: a readable amount on the same widget brings the rows back.
    type(form->amountField(), u"5000"_s);
    EXPECT_FALSE(summary->analysis()->showsHint());
    EXPECT_EQ(summary->analysis()->rows().last().first, CheckoutPaymentAnalysis::kExactText);
}

TEST_F(CheckoutPaymentAnalysisTest, WithoutDebtOnlyTheOutcomeFollowsThePaidAmount)
{
    const struct {
        double paid;
        Rows rows;
    } cases[] = {
        {4000, {{u"المدفوع:"_s, u"4,000 د.ع"_s}, {u"المتبقي (دين):"_s, u"1,000 د.ع"_s}}},
        {5000, {{u"المدفوع:"_s, u"5,000 د.ع"_s}, {u"المبلغ مطابق تماماً ✓"_s, QString()}}},
        {6500, {{u"المدفوع:"_s, u"6,500 د.ع"_s}, {u"الباقي (للعميل):"_s, u"1,500 د.ع"_s}}},
    };
    // Used on its own, without the checkout window, since the rows can be read without showing the
    // widget. One instance serves all the cases, so each setAmounts() has to replace the rows
    // before it.
    CheckoutPaymentAnalysis analysis;
    for (const auto &c : cases) {
        // The middle argument is the old debt and the last is the sale total. With no debt the
        // rows that split up the payment are left out, and 6,500 against 5,000 gives 1,500 change.
        analysis.setAmounts(c.paid, 0, 5000);
        EXPECT_EQ(analysis.rows(), c.rows) << c.paid;
    }
}

// Tea: 2,000 less 500 per unit is 1,500, and three of them make 4,500 against a gross of 6,000.
// Cable: 10 dollars at 1450 is 14,500, and two make 29,000. Gross and discount texts are filled
// only for a discounted line.
TEST_F(CheckoutOrderSummaryTest, RowsShowEachLineAndDollarLinesAtTheCheckoutRate)
{
    // The dinar price of 15,000 differs from the 14,500 that 10 dollars make at this rate, so a
    // row using the wrong price would be noticed.
    Product cable = dinarProduct(u"cable"_s, u"كيبل شحن"_s, 15000);
    cable.pricesUsd = {{u"retail"_s, 10.0}};
    cart->addProduct(dinarProduct(u"tea"_s, u"شاي"_s, 2000), u"IQD"_s, u"retail"_s);
    cart->updateItemQuantity(u"tea"_s, u"retail"_s, u"IQD"_s, std::nullopt, 3);
    cart->applyDiscount(u"tea"_s, u"retail"_s, u"IQD"_s,
                        Discount::fixedAmount(false, u"خصم"_s, std::nullopt, u"u1"_s, 500, clock));
    cart->addProduct(cable, u"USD"_s, u"retail"_s);
    cart->incrementQuantity(u"cable"_s, u"retail"_s, u"USD"_s);
    build(CheckoutAmounts::checkoutTotal(cart->state(), 1450), 1450);

    // Counts cart lines, not units: there are five units in these two lines.
    EXPECT_EQ(summary->headerCountText(), u"2 منتج"_s);
    const QList<CheckoutOrderSummary::LineTexts> lines = summary->lineTexts();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].name, u"شاي"_s);
    EXPECT_EQ(lines[0].unit, u"سعر الوحدة: 1,500 د.ع"_s);
    EXPECT_FALSE(lines[0].discount.isEmpty());
    EXPECT_EQ(lines[0].quantity, u"×3"_s);
    EXPECT_EQ(lines[0].gross, u"6,000 د.ع"_s);
    EXPECT_EQ(lines[0].total, u"4,500 د.ع"_s);
    // 10 dollars at 1450.
    EXPECT_EQ(lines[1].unit, u"سعر الوحدة: 14,500 د.ع"_s);
    EXPECT_TRUE(lines[1].discount.isEmpty());
    EXPECT_EQ(lines[1].quantity, u"×2"_s);
    EXPECT_TRUE(lines[1].gross.isEmpty());
    EXPECT_EQ(lines[1].total, u"29,000 د.ع"_s);

    // The checkout's rate, not the shop's latest: a new rate handed in redraws the dollar rows.
    summary->setInputs(CheckoutAmounts::checkoutTotal(cart->state(), 1500), 1500);
    EXPECT_EQ(summary->lineTexts()[1].total, u"30,000 د.ع"_s);
    // The dinar line has no part in the rate and must keep its figure.
    EXPECT_EQ(summary->lineTexts()[0].total, u"4,500 د.ع"_s);

    // The rows follow the cart.
    cart->removeItem(u"tea"_s, u"retail"_s, u"IQD"_s);
    // No rebuild happens here, because the fixture rebuilds only on a client change. The summary
    // has to pick up the removal from the cart itself.
    EXPECT_EQ(summary->headerCountText(), u"1 منتج"_s);
    EXPECT_EQ(summary->lineTexts().size(), 1);
}

TEST_F(CheckoutClientSectionTest, ShowsTheClientsDebtAndItsEditButtonDropsTheClient)
{
    build(5000);
    EXPECT_FALSE(section->isVisible());

    pickClient(0);
    EXPECT_TRUE(section->isVisible());
    EXPECT_EQ(section->nameText(), u"👤 أحمد كريم"_s);
    EXPECT_EQ(section->debtText(), u"✅ بدون دين"_s);
    // No debt: no debt box in the form and no client debt row in the summary.
    EXPECT_FALSE(form->showsDebtBox());
    for (const auto &row : summary->totalRows())
        EXPECT_NE(row.first, u"دين العميل:"_s);

    pickClient(2500);
    EXPECT_EQ(section->debtText(), u"🚨 دين سابق: 2,500 د.ع"_s);
    EXPECT_EQ(section->editButton()->toolTip(), u"تعديل"_s);
    // The button clears the shared selection rather than just hiding the section, so the rebuild
    // that follows also takes the installment gate out of the form.
    QTest::mouseClick(section->editButton(), Qt::LeftButton);
    EXPECT_FALSE(selected->value().has_value());
    EXPECT_FALSE(section->isVisible());
    EXPECT_FALSE(form->installmentGate()->isVisible());
}

// Fills every box at once: a line discount, a dollar line, a cart discount and a client in debt.
// The pictures are only saved, not compared with a reference; the checks cover the saving, the
// analysis height and the two boxes.
TEST_F(CheckoutPaymentFormTest, Screenshots)
{
    cart->addProduct(dinarProduct(u"tea"_s, u"شاي ليبتون"_s, 6000), u"IQD"_s, u"retail"_s);
    cart->applyDiscount(u"tea"_s, u"retail"_s, u"IQD"_s,
                        Discount::percentage(false, u"خصم"_s, std::nullopt, u"u1"_s, 10, clock));
    Product cable = dinarProduct(u"cable"_s, u"كيبل شحن"_s, 15000);
    cable.pricesUsd = {{u"retail"_s, 10.0}};
    cart->addProduct(cable, u"USD"_s, u"retail"_s);
    cart->applyCartDiscount(Discount::fixedAmount(true, u"خصم"_s, std::nullopt, u"u1"_s, 400, clock));
    pickClient(2000);
    build(CheckoutAmounts::checkoutTotal(cart->state(), 1450), 1450);
    // payOldDebt stays false here, so none of this amount goes to the 2,000 the client owes.
    type(form->amountField(), u"22000"_s);
    // Lets pending layout work finish first, since the box height is measured right after.
    drainEvents();
    // The analysis gets the room it asks for once the paid amount replaces the hint.
    QWidget *box = summary->analysis()->findChild<QFrame *>(u"checkoutAnalysisBox"_s);
    EXPECT_GE(box->height(), box->sizeHint().height());
    screenshot(u"checkout-blocks-client-in-debt"_s);
    choose(u"split"_s);
    type(form->cashField(), u"15000"_s);
    type(form->cardField(), u"2000"_s);
    screenshot(u"checkout-blocks-split"_s);
    // Checked after the switch to split: the discount and debt boxes do not depend on the payment
    // method.
    EXPECT_TRUE(form->showsDiscountBox());
    EXPECT_TRUE(form->showsDebtBox());
}

} // namespace
} // namespace norvale::test
