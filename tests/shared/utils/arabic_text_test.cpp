/*
 * Runs tables of inputs through small text and colour helpers: search keys for Arabic text,
 * Western digits for typed numbers, clean category labels and a darker shade of a colour. The
 * digit rule is tested at three levels, as a plain function, as a step on an edit with its
 * selection, and inside a live QLineEdit through a validator.
 */
#include "shared/utils/arabic_digit_input_formatter.h"
#include "shared/utils/arabic_digit_validator.h"
#include "shared/utils/arabic_text_utils.h"
#include "shared/utils/category_utils.h"
#include "shared/utils/color_utils.h"

#include "qt_printers.h"

#include <QIntValidator>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

TEST(NormalizeArabicTextTest, SearchKeys)
{
    struct Case {
        QString text;
        QString key;
    };
    // Outer spaces are trimmed before the marks are deleted. In the case that starts with U+064E
    // the mark shields the space behind it from the trim, then goes away and leaves the space at
    // the front.
    const Case cases[] = {
        {u"  أَحْمَد  إبراهيم  "_s, u"احمد ابراهيم"_s},
        {u"مدرسة"_s, u"مدرسه"_s},
        {u"مستشفى"_s, u"مستشفي"_s},
        {u"ABC"_s, u"ABC"_s},
        {u"آمنة"_s, u"امنه"_s},
        {u"مـــحـمد"_s, u"محمد"_s},                           // tatweel
        {u"هٰذا"_s, u"هذا"_s},                                // superscript alef
        {u"مؤمن ئ"_s, u"مؤمن ئ"_s},                           // ؤ and ئ stay
        {u"شاي\t\n أخضر"_s, u"شاي اخضر"_s},
        {u"\u064E أحمد"_s, u" احمد"_s},  // a space uncovered by a deleted mark stays
        {QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalizeArabicText(c.text), c.key) << c.text.toStdString();

    // Searching: the query's key inside the candidate's key.
    EXPECT_TRUE(normalizeArabicText(u"إبراهيم الخليل"_s).contains(normalizeArabicText(u"ابراهيم"_s)));
}

TEST(ArabicDigitInputFormatterTest, NormalizesDigitsAndDecimalSeparator)
{
    struct Case {
        QString text;
        QString expected;
    };
    // One character replaces one character, so the length never changes and positions in the text
    // stay valid.
    const Case cases[] = {
        {u"١٢٣٫٥"_s, u"123.5"_s},
        {u"۴۵"_s, u"45"_s},
        {u"١٬٠٠٠"_s, u"1٬000"_s},  // the Arabic thousands separator stays
        {u"٠١٢٣٤٥٦٧٨٩"_s, u"0123456789"_s},
        {u"۰۱۲۳۴۵۶۷۸۹"_s, u"0123456789"_s},
        {u"12،5"_s, u"12،5"_s},    // the Arabic comma stays
        {u"abc"_s, u"abc"_s},
        {QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ArabicDigitInputFormatter::normalize(c.text), c.expected) << c.text.toStdString();
}

TEST(ArabicDigitInputFormatterTest, EditKeepsSelectionAndDropsComposing)
{
    const ArabicDigitInputFormatter formatter;
    using Value = ArabicDigitInputFormatter::EditingValue;
    // The pairs are the selection and the composing range, as start and end; -1, -1 means there is
    // none.
    const Value old{u"12"_s, {2, 2}, {-1, -1}};

    const Value latin{u"123"_s, {3, 3}, {2, 3}};
    EXPECT_EQ(formatter.formatEditUpdate(old, latin), latin);  // unchanged: returned as it is

    const Value arabic{u"12٣٤"_s, {3, 4}, {2, 4}};
    // Positions 3 and 4 still fit, as the digits were swapped in place. The composing range 2 to 4
    // is dropped because the text it covered was rewritten.
    const Value shown = formatter.formatEditUpdate(old, arabic);
    EXPECT_EQ(shown.text, u"1234"_s);
    EXPECT_EQ(shown.selection, (ArabicDigitInputFormatter::TextRange{3, 4}));
    EXPECT_EQ(shown.composing, (ArabicDigitInputFormatter::TextRange{-1, -1}));
}

TEST(ArabicDigitValidatorTest, LineEditShowsWesternDigitsAsTheUserTypes)
{
    QLineEdit edit;
    // Declared after the line edit, so it is destroyed first and its parent doesn't try to delete
    // an object on the stack.
    ArabicDigitValidator validator(&edit);
    edit.setValidator(&validator);
    edit.insert(u"١٢"_s);
    // A validator may rewrite the text it is handed, which is how the separator becomes a point
    // while the line edit keeps its cursor at the end.
    edit.insert(u"٫٥"_s);
    EXPECT_EQ(edit.text(), u"12.5"_s);
    EXPECT_EQ(edit.cursorPosition(), 4);

    // With an inner rule the normalised text is what gets judged.
    QLineEdit quantity;
    // QIntValidator calls 4599 invalid, as it has more digits than 500 and further typing can't
    // bring it back in range. A line edit refuses invalid text and keeps what it had.
    QIntValidator range(0, 500);
    ArabicDigitValidator digits(&quantity, &range);
    quantity.setValidator(&digits);
    quantity.insert(u"٤٥"_s);
    EXPECT_EQ(quantity.text(), u"45"_s);
    quantity.insert(u"٩"_s);  // 459 still within range
    EXPECT_EQ(quantity.text(), u"459"_s);
    quantity.insert(u"٩"_s);  // 4599 is refused
    EXPECT_EQ(quantity.text(), u"459"_s);
}

TEST(CategoryUtilsTest, CleanLabels)
{
    struct Case {
        std::optional<QString> label;
        std::optional<QString> expected;
    };
    // Separators and spaces at the ends go, the no-break space included, then inner runs of spaces
    // shrink to one. A pair of quotes around nothing leaves no label, which is nullopt and not an
    // empty string.
    const Case cases[] = {
        {u" \"مواد غذائية\" "_s, u"مواد غذائية"_s},
        {u"“مواد غذائية”"_s, u"مواد غذائية"_s},
        {u"‘مشروبات’"_s, u"مشروبات"_s},
        {u"'مشروبات'"_s, u"مشروبات"_s},
        {u"- مشروبات ;"_s, u"مشروبات"_s},
        {u"|:, ألبان ,-"_s, u"ألبان"_s},
        {u"\u00A0\u00A0\u00A0"_s, std::nullopt},
        {u"مواد  غذائية"_s, u"مواد غذائية"_s},
        {u"\"\""_s, std::nullopt},
        {u"\""_s, u"\""_s},  // one mark is not a pair
        {u"--"_s, std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CategoryUtils::normalize(c.label), c.expected) << c.label.value_or(u"<null>"_s).toStdString();
}

TEST(ColorUtilsTest, DarkenLowersLightnessOnly)
{
    const QColor blue = QColor::fromHslF(0.6f, 0.8f, 0.6f, 0.5f);
    const QColor darker = ColorUtils::darken(blue, 0.3);
    // The amount is subtracted, not used as a factor: 0.6 - 0.3 = 0.3, where scaling by 0.7 would
    // give 0.42.
    EXPECT_NEAR(darker.toHsl().lightnessF(), 0.3, 0.01);
    EXPECT_NEAR(darker.toHsl().hslHueF(), 0.6, 0.01);
    EXPECT_NEAR(darker.toHsl().hslSaturationF(), 0.8, 0.01);
    EXPECT_NEAR(darker.alphaF(), 0.5, 0.01);
    EXPECT_EQ(ColorUtils::darken(QColor(Qt::white), 0.4).toHsl().lightness(), 153);  // 0.6 of 255
    EXPECT_EQ(ColorUtils::darken(QColor(40, 40, 40), 0.4), QColor(Qt::black));        // clamped at 0
}
