/*
 * Drives the form widgets with real key presses, clicks and pastes, and checks what the field
 * shows, what its owner receives and which error appears. Validated fields are mostly tested
 * through Field, which puts one in a shown window and records the values it passes on, so shown
 * text and reported value can be compared. The button and submit tests count calls of their
 * actions instead. The theme is installed once, before the first widget is built.
 */
#include "kit_test_theme.h"
#include "shared/widgets/custom_button.h"
#include "shared/widgets/keyboard_submittable.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/pos_components.h"
#include "shared/widgets/unified_text_field.h"
#include "shared/widgets/validated_text_field.h"
#include "support/test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

class FormControls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::installKitTheme(); }
};

// One validated field in its own window, with the values it reported in order. The window owns the
// field, so the bare pointer is valid as long as the Field object lives.
struct Field {
    QWidget window;
    ValidatedTextField *field;
    QStringList received;

    Field(ValidationType type, const QString &label = u"الحقل"_s)
    {
        field = new ValidatedTextField(label, type, QString(), &window);
        // The lambda holds this, so a Field has to stay at the address where it was built.
        QObject::connect(field, &ValidatedTextField::validValueChanged, &window,
                         [this](const QString &v) { received << v; });
        window.show();
        field->lineEdit()->setFocus();
    }
    // Goes through the line edit like a user's typing, so the input filter sees the text; the
    // existing text is kept and added to.
    void type(const QString &text) { test::typeText(field->lineEdit(), text); }
};

} // namespace

TEST_F(FormControls, PriceFieldKeepsAtMostTwoDecimalsAndRefusesLetters)
{
    Field f(ValidationType::price);
    // The 5 would be a third decimal and is dropped, while the 12.34 typed before it stays.
    f.type(u"12.345"_s);
    EXPECT_EQ(f.field->text(), u"12.34"_s);
    EXPECT_EQ(f.received.last(), u"12.34"_s);
    f.type(u"ab"_s);
    EXPECT_EQ(f.field->text(), u"12.34"_s);
    f.type(u"."_s);
    EXPECT_EQ(f.field->text(), u"12.34"_s) << "a second point is refused";
    EXPECT_TRUE(f.field->errorText().isEmpty());

    // The shown text and the reported value may differ: the field still reads 12 while its owner
    // gets 12.0.
    Field whole(ValidationType::price);
    whole.type(u"12"_s);
    EXPECT_EQ(whole.received.last(), u"12.0"_s) << "the owner gets the number's text form";
    // Typing differs from pasting here: typed Arabic-Indic digits are refused, while a paste
    // converts them.
    Field indic(ValidationType::price);
    indic.type(u"١٢"_s);
    EXPECT_EQ(indic.field->text(), QString()) << "only the digits 0-9 pass the filter";
}

// A price pasted from elsewhere is read whole: its thousands separators go and its Arabic-Indic
// digits become 0-9, or the paste is refused with a message and the text stays as it was.
TEST_F(FormControls, APastedPriceIsReadWholeOrRefused)
{
    struct Case {
        QString pasted;
        QString text;     // the field's text afterwards
        bool refused;
    };
    // Separators may be Latin or Arabic, and Persian digits count too. 12.345 is refused whole for
    // its third decimal, though typing the same text would leave 12.34; a cut paste would be a
    // different price. A word or letters next to the digits also refuse the paste.
    const Case cases[] = {
        {u"12,500"_s, u"12500"_s, false},
        {u"1,234,567.50"_s, u"1234567.50"_s, false},
        {u"١٢٬٥٠٠"_s, u"12500"_s, false},
        {u"١٢٥٠٠٫٧٥"_s, u"12500.75"_s, false},
        {u"۳۵۰"_s, u"350"_s, false},
        {u" 12 500 "_s, u"12500"_s, false},
        {u"12.345"_s, QString(), true},
        {u"١٢ دينار"_s, QString(), true},
        {u"abc"_s, QString(), true},
    };
    for (const Case &c : cases) {
        // A new field for each row, so a refused paste has to leave it empty and no error carries
        // over from the row before.
        Field f(ValidationType::price);
        QApplication::clipboard()->setText(c.pasted);
        // The paste shortcut is pressed on the line edit, so the text takes the field's own paste
        // path and not setText.
        QTest::keySequence(f.field->lineEdit(), QKeySequence::Paste);
        EXPECT_EQ(f.field->text(), c.text) << c.pasted.toStdString();
        EXPECT_EQ(f.field->errorText().isEmpty(), !c.refused) << c.pasted.toStdString();
        if (!c.refused) {
            // last() must not be called on an empty list, so the test stops here if nothing was
            // reported.
            ASSERT_FALSE(f.received.isEmpty()) << c.pasted.toStdString();
            // Compared as numbers because the reported text can carry a .0 that the field does not
            // show.
            EXPECT_DOUBLE_EQ(f.received.last().toDouble(), c.text.toDouble()) << c.pasted.toStdString();
        }
    }
}

TEST_F(FormControls, PhoneAndQuantityFiltersRefuseWhatTheyMust)
{
    Field phone(ValidationType::phone);
    phone.type(u"+964 (770) 123-4567"_s);
    EXPECT_EQ(phone.field->text(), u"+964 (770) 123-4567"_s) << "spaces, hyphen, brackets and plus are kept";
    // The owner gets the bare national number: the punctuation goes, and so does the leading 964.
    EXPECT_EQ(phone.received.last(), u"7701234567"_s);
    phone.type(u"abc"_s);
    EXPECT_EQ(phone.field->text(), u"+964 (770) 123-4567"_s);

    Field quantity(ValidationType::quantity);
    // Only 1, 2 and 5 get through. The point is dropped and not read as a decimal, so the result
    // is 125, and the Arabic-Indic three is refused as in a price.
    quantity.type(u"1a2.5-٣"_s);
    EXPECT_EQ(quantity.field->text(), u"125"_s);
    EXPECT_EQ(quantity.received.last(), u"125"_s);
}

TEST_F(FormControls, ValidatedFieldShowsNoErrorUntilTouchedAndKeepsTheLastValidValue)
{
    Field f(ValidationType::productName, u"اسم المنتج"_s);
    // The field is empty and required, yet validate() gives no message before the first input. The
    // same call returns one further down, after the text was typed and deleted.
    EXPECT_EQ(f.field->validate(), std::nullopt) << "an untouched empty field reports nothing";
    EXPECT_FALSE(f.field->isTouched());
    f.type(u"شاي"_s);
    ASSERT_FALSE(f.received.isEmpty());
    EXPECT_EQ(f.received.last(), u"شاي"_s);
    // The count is remembered because last() alone could not tell a repeated value from no report
    // at all.
    const qsizetype before = f.received.size();
    f.field->lineEdit()->selectAll();
    QTest::keyClick(f.field->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(f.field->errorText(), u"يجب إدخال اسم المنتج"_s);
    EXPECT_EQ(f.received.size(), before) << "an invalid input is not passed on";
    EXPECT_EQ(f.field->validate(), std::optional<QString>(u"يجب إدخال اسم المنتج"_s));
    f.type(u"$"_s);
    EXPECT_EQ(f.field->errorText(), u"اسم المنتج قصير جداً"_s);
}

TEST_F(FormControls, TextTypeUsesTheLabelForStarHintAndMessages)
{
    QWidget window;
    auto *field = new ValidatedTextField(u"اسم الزبون"_s, ValidationType::text, QString(), &window);
    EXPECT_EQ(field->findChild<QLabel *>(u"validatedLabel"_s)->text(), u"اسم الزبون *"_s);
    EXPECT_EQ(field->lineEdit()->placeholderText(), u"أدخل اسم الزبون"_s);
    // The first setText is needed: setting an empty text on an empty line edit changes nothing and
    // emits no signal, so the error would not appear.
    field->lineEdit()->setText(u"a"_s);
    field->lineEdit()->setText(QString());
    EXPECT_EQ(field->errorText(), u"يجب إدخال اسم الزبون"_s);

    auto *price = new ValidatedTextField(u"السعر"_s, ValidationType::price, u"1500.50"_s, &window);
    // The initial text is kept as given, trailing zero included.
    EXPECT_EQ(price->text(), u"1500.50"_s);
    EXPECT_FALSE(price->isTouched()) << "the initial value is placed, not typed";
}

TEST_F(FormControls, EnterSubmitsShiftEnterDoesNotEscapeCancels)
{
    QWidget window;
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    auto *line = new QLineEdit(form);
    auto *notes = new QPlainTextEdit(form);
    column->addWidget(line);
    column->addWidget(notes);
    int submits = 0;
    int cancels = 0;
    // The wrapper takes the whole form, so one pair of actions serves both the single-line and the
    // multi-line field.
    auto *wrapper = new KeyboardSubmittable(form, [&] { ++submits; }, [&] { ++cancels; }, &window);
    (void)wrapper;
    window.show();
    line->setFocus();

    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(submits, 1);
    QTest::keyClick(line, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(submits, 1) << "Shift+Enter must not submit";
    // The keypad sends Key_Enter with a modifier of its own, so a check for Key_Return or for no
    // modifiers at all would miss it.
    QTest::keyClick(line, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(submits, 2) << "the keypad's Enter submits";
    QTest::keyClick(line, Qt::Key_A);
    EXPECT_EQ(line->text(), u"a"_s) << "other keys reach the field";
    EXPECT_EQ(submits, 2);
    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);

    // A held Enter repeats its press; the form is submitted once.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    // Built by hand because keyClick sends fresh presses; the last constructor argument marks this
    // one as an auto-repeat.
    QCoreApplication::sendEvent(line, &repeat);
    EXPECT_EQ(submits, 2);

    // In a multi-line field Shift+Enter is a new line and submits nothing.
    notes->setFocus();
    test::typeText(notes, u"سطر"_s);
    QTest::keyClick(notes, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(submits, 2);
    // Either character is accepted as the line break: a plain newline or Unicode's paragraph
    // separator.
    EXPECT_TRUE(notes->toPlainText().contains(QChar(u'\n')) || notes->toPlainText().contains(QChar(0x2029)));
}

TEST_F(FormControls, CustomButtonRunsItsActionOnlyWhenItHasOneAndIsNotLoading)
{
    QWidget window;
    int runs = 0;
    auto *button = new CustomButton(u"حفظ"_s, [&runs] { ++runs; }, &window);
    // Built without an action, which is enough to disable it; nothing calls setEnabled.
    auto *idle = new CustomButton(u"بدون عمل"_s, &window);
    window.show();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(idle->isEnabled()) << "a button without an action is disabled";

    button->setLoading(true);
    QTest::mouseClick(button, Qt::LeftButton);
    // click() skips the mouse handling, so the loading state has to block the action on this path
    // too.
    button->click();
    EXPECT_EQ(runs, 1) << "a loading button ignores clicks";
    EXPECT_TRUE(button->spinner()->isVisible());
    button->setLoading(false);
    EXPECT_FALSE(button->spinner()->isVisible());
    // Leaving the loading state brings the action back without setting it again.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(runs, 2);
}

TEST_F(FormControls, UnifiedTextFieldShapesAndValidation)
{
    QWidget window;
    UnifiedTextField::Options options;
    // A returned text is the error message; nullopt means the input is valid.
    options.validator = [](const QString &t) -> std::optional<QString> {
        return t.isEmpty() ? std::optional<QString>(u"مطلوب"_s) : std::nullopt;
    };
    QStringList changes;
    options.onChanged = [&changes](const QString &t) { changes << t; };
    auto *field = new UnifiedTextField(u"الاسم"_s, options, &window);
    // Unlike ValidatedTextField, this field reports an error on validate() even before anything
    // was typed.
    EXPECT_FALSE(field->validate());
    EXPECT_EQ(field->errorText(), u"مطلوب"_s);
    test::typeText(field->lineEdit(), u"علي"_s);
    EXPECT_EQ(changes.last(), u"علي"_s);
    EXPECT_TRUE(field->validate());

    auto *amount = UnifiedTextField::amount(u"المبلغ"_s, {}, &window);
    // The hints are flags, so each is tested by its own bit and others may be set beside them.
    EXPECT_TRUE(amount->lineEdit()->inputMethodHints() & Qt::ImhFormattedNumbersOnly);
    EXPECT_TRUE(amount->lineEdit()->inputMethodHints() & Qt::ImhNoPredictiveText);
    auto *note = UnifiedTextField::note(u"ملاحظات"_s, {}, &window);
    EXPECT_TRUE(note->isMultiline());
}

TEST_F(FormControls, GradientButtonDisabledLookStillActsLoadingDoesNot)
{
    QWidget window;
    int runs = 0;
    // The flag after the label gives the disabled look. It does not stop the click, so a caller
    // that wants no action has to see to that itself.
    auto *disabled = POSComponents::gradientButton({QColor(0xFF2196F3u)}, false, [&runs] { ++runs; },
                                                   u"إنشاء الحساب"_s, true, &window);
    // Adds 10 and not 1, so a wrongly accepted click would show as 11 and could not be mistaken
    // for the other button's.
    auto *loading = POSComponents::gradientButton({QColor(0xFF2196F3u)}, true, [&runs] { runs += 10; },
                                                  u"تسجيل الدخول"_s, false, &window);
    window.show();
    QTest::mouseClick(disabled, Qt::LeftButton);
    EXPECT_EQ(runs, 1) << "the disabled look is only a look";
    QTest::mouseClick(loading, Qt::LeftButton);
    EXPECT_EQ(runs, 1) << "a loading button does nothing";
    EXPECT_TRUE(loading->spinner()->isVisible());

    int submits = 0;
    QLineEdit *field = POSComponents::textField({u"example@mail.com"_s, u"البريد"_s, [&submits] { ++submits; },
                                                 KeyboardType::email, true},
                                                &window);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
}
