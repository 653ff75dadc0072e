// The quick discount dialog on a till with a shop: what it refuses, the discount it hands over,
// the label it gives that discount, the quick chips and its keys.

#include "features/clients/typing.h"
#include "features/pos/presentation/quick_discount_dialog.h"
#include "pos_counter_fixture.h"
#include "shared/widgets/unified_text_field.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace norvale::test {
namespace {

// Opens the real discount dialog for one line or for the whole cart, types and clicks in it as a
// cashier would, and checks what its apply callback receives. Each open() empties the recorded
// result and returns a new dialog, enter() replaces the field's text, and a button or key then
// ends the attempt. A refused value leaves an error under the field, the dialog open and the
// record empty; an accepted one fills the record and closes the dialog. The parent window is a
// member of the fixture and so outlives the dialogs the tests hold.
class QuickDiscountDialogTest : public PosCounterFixture {
protected:
    std::unique_ptr<QuickDiscountDialog> open(bool cartLevel, std::optional<double> linePrice = std::nullopt)
    {
        // Forgets the previous dialog's result, so that a discount from an earlier row cannot pass
        // for one handed over by this dialog.
        handed.reset();
        // The dialog has a parent and is also owned by the returned pointer. That works because a
        // Qt child deleted first removes itself from its parent, so the window does not delete it
        // again.
        auto dialog = std::make_unique<QuickDiscountDialog>(
            container(), cartLevel, [this](std::optional<Discount> d) { handed = std::move(d); }, linePrice, &window);
        dialog->show();
        return dialog;
    }

    static void enter(QuickDiscountDialog &dialog, const QString &text)
    {
        // Typing adds to what is already there, so the old text is cleared first; a chip's 50
        // followed by 15 would otherwise read 5015.
        dialog.valueField()->lineEdit()->clear();
        typeText(dialog.valueField()->lineEdit(), text);
    }

    QWidget window;
    // What onApply received: none while it was never called; none inside for "remove".
    std::optional<std::optional<Discount>> handed;
};

TEST_F(QuickDiscountDialogTest, TheValueIsCheckedInItsOrderBeforeAnythingIsHandedOver)
{
    // The third kind types the value as an amount and then switches to a percentage, so the value
    // must be judged by the kind chosen when apply is pressed.
    enum class Kind { percentage, fixed, fixedThenPercentage };
    struct Row {
        const char *name;
        QString text;
        Kind kind;
        std::optional<double> linePrice;
        std::optional<QString> error;  // none: accepted
        double value = 0;
    };
    // The refusal shows the limit itself, and a price of 12000.0 is written without decimals.
    const QString abovePrice = QuickDiscountDialog::kAbovePrice + u" (12000)"_s;
    // The rows follow the order of the checks: empty after trimming, not a finite number, not
    // above zero, then the limit of the chosen kind. The row with -inf shows that order, being
    // refused as no number rather than as negative. Both limits are inclusive: 100 percent and an
    // amount of 12000 on a 12000 line pass, while 100.01 and 12000.5 do not. The line's price
    // limits amounts alone, and without a price an amount has no upper limit here.
    const Row rows[] = {
        {"empty", u""_s, Kind::percentage, std::nullopt, QuickDiscountDialog::kEmpty},
        {"blanks", u"  "_s, Kind::fixed, std::nullopt, QuickDiscountDialog::kEmpty},
        {"a word", u"abc"_s, Kind::percentage, std::nullopt, QuickDiscountDialog::kNotANumber},
        {"not a number", u"nan"_s, Kind::fixed, std::nullopt, QuickDiscountDialog::kNotANumber},
        {"infinity as an amount", u"inf"_s, Kind::fixed, std::nullopt, QuickDiscountDialog::kNotANumber},
        {"infinity as a percentage", u"-inf"_s, Kind::percentage, std::nullopt, QuickDiscountDialog::kNotANumber},
        {"zero", u"0"_s, Kind::percentage, std::nullopt, QuickDiscountDialog::kNotPositive},
        {"negative", u"-1"_s, Kind::fixed, std::nullopt, QuickDiscountDialog::kNotPositive},
        {"a whole hundred percent", u"100"_s, Kind::percentage, std::nullopt, std::nullopt, 100},
        {"just above a hundred percent", u"100.01"_s, Kind::percentage, std::nullopt, QuickDiscountDialog::kAbove100},
        {"an amount kept when switched to a percentage", u"5000"_s, Kind::fixedThenPercentage, std::nullopt,
         QuickDiscountDialog::kAbove100},
        {"an amount with no price to stay under", u"5000"_s, Kind::fixed, std::nullopt, std::nullopt, 5000},
        {"an amount above the line's price", u"12000.5"_s, Kind::fixed, 12000.0, abovePrice},
        {"an amount equal to the line's price", u"12000"_s, Kind::fixed, 12000.0, std::nullopt, 12000},
        {"a percentage of a priced line", u"100"_s, Kind::percentage, 12000.0, std::nullopt, 100},
        {"Arabic-Indic digits", u"١٢٫٥"_s, Kind::percentage, std::nullopt, std::nullopt, 12.5},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto dialog = open(false, row.linePrice);
        // A new dialog starts on percentage, so just the other two kinds need a click before the
        // text is entered.
        if (row.kind != Kind::percentage)
            QTest::mouseClick(dialog->fixedChoice(), Qt::LeftButton);
        enter(*dialog, row.text);
        if (row.kind == Kind::fixedThenPercentage)
            QTest::mouseClick(dialog->percentageChoice(), Qt::LeftButton);
        EXPECT_EQ(dialog->valueField()->text(), row.text) << "choosing a kind keeps the typed text";
        QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
        if (row.error) {
            EXPECT_EQ(dialog->valueField()->errorText(), *row.error);
            // The callback must not have run at all. An empty discount inside a filled record
            // would mean "remove", which is a different outcome from a refusal.
            EXPECT_FALSE(handed.has_value());
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->valueField()->text(), row.text);
        } else {
            EXPECT_EQ(dialog->valueField()->errorText(), QString());
            // Both levels are checked before the value is read: the outer one says the callback
            // ran, the inner one that it carried a discount.
            ASSERT_TRUE(handed.has_value() && handed->has_value());
            EXPECT_DOUBLE_EQ((*handed)->value, row.value);
            // The switched kind does not need a branch of its own, because its one row is refused
            // and never gets here.
            EXPECT_EQ((*handed)->type, row.kind == Kind::percentage ? DiscountType::percentage : DiscountType::fixedAmount);
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
        }
    }
}

TEST_F(QuickDiscountDialogTest, TheLabelIsTheReasonOrTheRoundedValueWithItsUnit)
{
    struct Row {
        const char *name;
        bool cartLevel;
        bool fixed;
        QString text;
        std::optional<QString> reason;
        QString label;
    };
    // Without a reason the label is built from the rounded value and the unit of its kind, so 12.5
    // percent reads as 13%. With a reason that text is used unchanged, and neither the 750.5 nor
    // its unit appears in the label.
    const Row rows[] = {
        {"a half rounds up", true, false, u"12.5"_s, std::nullopt, u"خصم 13%"_s},
        {"a whole percentage", false, false, u"10"_s, std::nullopt, u"خصم 10%"_s},
        {"an amount in dinars", true, true, u"2500"_s, std::nullopt, u"خصم 2500 د.ع"_s},
        {"a reason is its own label", false, false, u"10"_s, u"خصم الكمية"_s, u"خصم الكمية"_s},
        {"a reason for an amount", true, true, u"750.5"_s, u"عرض ترويجي"_s, u"عرض ترويجي"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto dialog = open(row.cartLevel);
        if (row.fixed)
            QTest::mouseClick(dialog->fixedChoice(), Qt::LeftButton);
        enter(*dialog, row.text);
        // A reason missing from the box would give index -1 and clear the selection, and the
        // reason check below would then fail.
        if (row.reason)
            dialog->reasonBox()->setCurrentIndex(dialog->reasonBox()->findText(*row.reason));
        QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
        ASSERT_TRUE(handed.has_value() && handed->has_value());
        // Refers into the fixture's record, so it is valid only until the next open() empties that
        // record.
        const Discount &d = **handed;
        EXPECT_EQ(d.label, row.label);
        // A generated label must not leak into the reason: when none was picked, the reason stays
        // absent even though the label has text.
        EXPECT_EQ(d.reason, row.reason);
        EXPECT_EQ(d.isCartLevel, row.cartLevel);
        EXPECT_EQ(d.shopId, shopId);
        EXPECT_TRUE(d.isActive);
        // Just the prefix is compared, as the test has no fixed value to expect for the rest of
        // the id.
        EXPECT_TRUE(d.id.startsWith(u"disc_"_s));
    }
}

TEST_F(QuickDiscountDialogTest, ChipsFillTheFieldAndLightUpOnlyForTheirWholeNumber)
{
    auto dialog = open(true);
    EXPECT_EQ(dialog->titleLabel()->text(), u"🏷️ خصم على كل السلة"_s);
    EXPECT_TRUE(dialog->chipsRow()->isVisible());
    EXPECT_EQ(dialog->valueField()->text(), QString()) << "the form starts empty";
    EXPECT_FALSE(dialog->highlightedChip());

    QTest::mouseClick(dialog->chip(50), Qt::LeftButton);
    EXPECT_EQ(dialog->valueField()->text(), u"50"_s);
    EXPECT_EQ(dialog->highlightedChip(), 50);
    dialog->resize(520, dialog->sizeHint().height());
    screenshot(*dialog, u"quick_discount_dialog"_s);

    // The chip is matched on the whole text and not on its numeric value: 15 lights its chip but
    // 15.0 does not. Nor is a shared first digit enough, since 55 leaves the 5 chip dark.
    const std::pair<QString, std::optional<int>> typed[] = {
        {u"7.5"_s, std::nullopt}, {u"15"_s, 15}, {u"15.0"_s, std::nullopt}, {u"5"_s, 5}, {u"55"_s, std::nullopt}};
    for (const auto &[text, chip] : typed) {
        SCOPED_TRACE(text.toStdString());
        enter(*dialog, text);
        EXPECT_EQ(dialog->highlightedChip(), chip);
    }

    // Switching to an amount hides the whole row of chips and changes the field's label, since the
    // same field now holds a sum of money.
    QTest::mouseClick(dialog->fixedChoice(), Qt::LeftButton);
    EXPECT_FALSE(dialog->chipsRow()->isVisible()) << "chips belong to percentages only";
    EXPECT_EQ(dialog->valueField()->label(), u"قيمة الخصم"_s);
    // Called directly because the chips are hidden at this point and cannot be clicked. It has to
    // bring the percentage kind back as well as fill in 20; otherwise the number would be taken as
    // an amount.
    dialog->_selectQuickPercentage(20);
    EXPECT_EQ(dialog->type(), DiscountType::percentage);
    EXPECT_TRUE(dialog->percentageChoice()->isChecked());
    EXPECT_TRUE(dialog->chipsRow()->isVisible());
    EXPECT_EQ(dialog->valueField()->text(), u"20"_s);
    EXPECT_EQ(dialog->valueField()->label(), u"نسبة الخصم %"_s);
}

TEST_F(QuickDiscountDialogTest, EnterAppliesEscapeAndBackChangeNothingAndRemoveHandsOverNothing)
{
    {
        auto dialog = open(false);
        EXPECT_EQ(dialog->titleLabel()->text(), u"🏷️ خصم على المادة"_s);
        enter(*dialog, u"25"_s);
        // The main Enter key is pressed here and the keypad's in the next block, as Qt reports
        // them as two different keys.
        QTest::keyClick(dialog->valueField()->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(handed.has_value() && handed->has_value());
        EXPECT_DOUBLE_EQ((*handed)->value, 25);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
    {
        auto dialog = open(false);
        enter(*dialog, u"abc"_s);
        QTest::keyClick(dialog->valueField()->lineEdit(), Qt::Key_Enter);
        EXPECT_EQ(dialog->valueField()->errorText(), QuickDiscountDialog::kNotANumber);
        EXPECT_TRUE(dialog->isVisible());
        // Escape comes after a refused attempt, so it also shows that an error on the field does
        // not keep the dialog from closing.
        QTest::keyClick(dialog->valueField()->lineEdit(), Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_FALSE(handed.has_value());
    }
    {
        auto dialog = open(false);
        enter(*dialog, u"10"_s);
        // The field holds a valid 10 that apply would accept, so the empty record shows that going
        // back drops the typed value.
        QTest::mouseClick(dialog->backButton(), Qt::LeftButton);
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_FALSE(handed.has_value());
    }
    auto dialog = open(true);
    // No value has been typed, so removing must not go through the check that refuses an empty
    // field.
    QTest::mouseClick(dialog->removeButton(), Qt::LeftButton);
    ASSERT_TRUE(handed.has_value());
    EXPECT_FALSE(handed->has_value()) << "nothing handed over means: take the discount away";
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

} // namespace
} // namespace norvale::test
