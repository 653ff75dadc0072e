// The selling screen's colours come from the interface kit's scheme and every text it draws reads
// on its background; the texts a cashier reads on its cards, chips and header are Arabic and
// written by the shop's formatter.
#include "features/pos/presentation/pos_price_tiers.h"
#include "features/pos/presentation/pos_screen_header.h"
#include "features/pos/presentation/quick_discount_dialog.h"
#include "features/pos/presentation/widgets/pos_cart_panel_amounts.h"
#include "features/pos/presentation/widgets/pos_palette.h"
#include "features/pos/presentation/widgets/product_card.h"
#include "pos_fixtures.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Compares against the kit's own scheme and not against written-out colours, so a change in the
// kit passes here as long as the palette follows it, and a colour copied into the palette fails.
TEST(PosPaletteTest, TakesItsSurfacesFromTheKitsSchemeInBothForms)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const PosPalette palette{dark};
        const ColorScheme &kit = ColorScheme::forMode(dark ? ThemeMode::dark : ThemeMode::light);
        EXPECT_EQ(palette.page(), kit.pageBackground);
        EXPECT_EQ(palette.card(), kit.surface);
        EXPECT_EQ(palette.text(), kit.onSurface);
        EXPECT_EQ(palette.outline(), kit.outline);
    }
    EXPECT_FALSE(PosPalette{}.dark) << "the selling screen opens in the light theme every other screen has";
}

// Every pair of text and background the screen paints, at WCAG AA for body text.
TEST(PosPaletteTest, EveryTextItDrawsReadsOnItsBackgroundAtFourAndAHalf)
{
    for (bool dark : {false, true}) {
        const PosPalette p{dark};
        // The scheme's raw roles are not measured as they are: ink() first turns a role into the
        // text colour for this form, and that result is what has to reach the ratio.
        const ColorScheme &c = p.scheme();
        // The table is kept by hand: a new pair on the screen is checked once it has a row here.
        // The size of the array follows from its rows.
        const struct {
            const char *name;
            QColor text;
            QColor background;
        } pairs[] = {
            {"main text on a card", p.text(), p.card()},
            {"main text on the page", p.text(), p.page()},
            {"muted text on a card", p.muted(), p.card()},
            {"muted text on the page", p.muted(), p.page()},
            {"a price on a card", p.accent(), p.card()},
            {"a price on the page", p.accent(), p.page()},
            {"a warning on a card", p.ink(c.tertiary), p.card()},
            {"an error on the page", p.ink(c.error), p.page()},
            {"a success on a card", p.ink(c.secondary), p.card()},
            {"a variant price on a card", p.ink(PosPalette::purple()), p.card()},
            {"white on the add button", Qt::white, PosPalette::blue()},
            {"white on a red chip", Qt::white, PosPalette::red()},
            {"white on an orange chip", Qt::white, PosPalette::orange()},
            {"white on a green chip", Qt::white, PosPalette::green()},
            {"white on a blue button", Qt::white, PosPalette::blue()},
            {"white on a purple chip", Qt::white, PosPalette::purple()},
            {"main text on an idle chip", p.text(), p.well()},
        };
        for (const auto &pair : pairs) {
            SCOPED_TRACE(std::string(dark ? "dark: " : "light: ") + pair.name);
            // An EXPECT, so one run reports every pair that falls short, each under its trace of
            // form and name.
            EXPECT_GE(contrastRatio(pair.text, pair.background), 4.5);
        }
        // The tinted chips of the list rows and the narrow tier chip.
        for (const QColor &role : {PosPalette::red(), PosPalette::orange(), PosPalette::green(), PosPalette::purple()}) {
            const QColor base = p.card();
            // A contrast ratio needs an opaque background, so the tint is worked out as the eye
            // gets it: the role laid over the card at 40 parts in 255. A channel that is 255 on
            // the card and 0 in the role ends at 215.
            const double a = 40.0 / 255.0;
            const QColor tint = QColor::fromRgbF(float(base.redF() + (role.redF() - base.redF()) * a),
                                                 float(base.greenF() + (role.greenF() - base.greenF()) * a),
                                                 float(base.blueF() + (role.blueF() - base.blueF()) * a));
            EXPECT_GE(contrastRatio(p.onTint(role), tint), 4.5) << role.name().toStdString();
        }
    }
}

// Reads the first rgba(r, g, b, a) in the text, all four as whole numbers, with alpha on QColor's
// scale of 0 to 255. Anything else, a fractional alpha included, gives an invalid colour.
QColor fromCss(const QString &css)
{
    static const QRegularExpression rgba(u"rgba\\((\\d+), (\\d+), (\\d+), (\\d+)\\)"_s);
    const QRegularExpressionMatch m = rgba.match(css);
    return m.hasMatch() ? QColor(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt())
                        : QColor();
}

// The checkout's boxes are tinted by meaning and hold texts of every meaning: a red discount in
// the green box, an orange total in the orange one.
TEST(PosPaletteTest, TextsOfEveryMeaningReadInEveryTintedBox)
{
    for (bool dark : {false, true}) {
        const PosPalette p{dark};
        // Every ink is measured in every box, six by six in each form, because a box's tint does
        // not limit which meanings its texts have.
        for (const char16_t *box : {u"{greenTint}", u"{orangeTint}", u"{blueTint}", u"{redTint}", u"{card}", u"{page}"}) {
            const QColor background = fromCss(p.styled(QString::fromUtf16(box)));
            // Stops at a box that gave no colour. An invalid QColor still holds black components,
            // so a ratio against it would come out as a plausible number.
            ASSERT_TRUE(background.isValid());
            for (const char16_t *ink : {u"{text}", u"{muted}", u"{accent}", u"{red}", u"{green}", u"{orange}"}) {
                SCOPED_TRACE(QString(QString::fromUtf16(ink) + u" in "_s + QString::fromUtf16(box) + (dark ? u" dark"_s : u""_s))
                                 .toStdString());
                EXPECT_GE(contrastRatio(fromCss(p.styled(QString::fromUtf16(ink))), background), 4.5);
            }
        }
        // The solid fills carry white text, so they are measured against white and not against the
        // inks above.
        for (const char16_t *fill : {u"{redFill}", u"{greenFill}", u"{orangeFill}", u"{blueFill}", u"{purpleFill}"})
            EXPECT_GE(contrastRatio(Qt::white, fromCss(p.styled(QString::fromUtf16(fill)))), 4.5);
        // The three names appear in neither loop above. A brace left in the result means that a
        // name was not replaced.
        EXPECT_FALSE(p.styled(u"a {redLine} b {onGreenTint} c {disabledFill}"_s).contains(u'{')) << "every name is filled";
    }
}

// Looks for A to Z in either case; digits, punctuation and Arabic letters pass, so amounts such as
// "11,500 د.ع" count as Arabic text.
bool hasLatinLetter(const QString &text)
{
    static const QRegularExpression latin(u"[A-Za-z]"_s);
    return latin.match(text).hasMatch();
}

// What the cashier reads on the cards, rows, chips and header, over the sample data.
TEST(PosSellingTextsTest, ReadInArabicWithAmountsInTheShopsDinarText)
{
    const Product tea = plainProduct(u"tea"_s, 11500, 24, u"2000000000015"_s);
    const Product sugar = plainProduct(u"sugar"_s, 0, 3);
    // With its vip price of 9200 taken out, the tea shows 0 at that tier and does not fall back to
    // its retail 11,500.
    Product noVip = tea;
    noVip.pricesIqd.remove(u"vip"_s);
    // Each text is computed as the table is built. bare() leaves the currency off, and -0.4 has to
    // round to a plain "0" with no minus sign. The unit "piece" is translated, while a unit the
    // shop typed itself comes back unchanged.
    const struct {
        const char *name;
        QString shown;
        QString expected;
    } texts[] = {
        {"a card's price", ProductCard::priceLabel(tea, u"retail"_s, std::nullopt), u"11,500 د.ع"_s},
        {"a card's price at a missing tier", ProductCard::priceLabel(noVip, u"vip"_s, std::nullopt), u"0 د.ع"_s},
        {"a list row's price", ProductCard::listPriceText(tea, u"retail"_s), u"11,500 د.ع"_s},
        {"a list row's barcode", ProductCard::barcodeLine(tea), u"الباركود: 2000000000015"_s},
        {"a list row without a barcode", ProductCard::barcodeLine(sugar), u"بدون باركود"_s},
        {"the VIP tier", PosPriceTiers::label(PosPriceTiers::vip), u"مميز"_s},
        {"the wholesale tier", PosPriceTiers::label(PosPriceTiers::wholesale), u"جملة"_s},
        {"the retail tier", PosPriceTiers::label(PosPriceTiers::retail), u"مفرد"_s},
        {"the header's currency chip", PosScreenHeader::kCurrency, u"د.ع"_s},
        {"a cart line's amount", pos_cart_text::iqd(11500), u"11,500 د.ع"_s},
        {"a cart line's total", pos_cart_text::bare(1234567), u"1,234,567"_s},
        {"a negative total", pos_cart_text::bare(-0.4), u"0"_s},
        {"the discount's apply button", QuickDiscountDialog::kApply, u"طبّق الخصم"_s},
        {"a bundle line's unit", pos_cart_text::unit(u"piece"_s), u"قطعة"_s},
        {"a shop's own unit", pos_cart_text::unit(u"كيلو"_s), u"كيلو"_s},
    };
    for (const auto &t : texts) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.shown, t.expected);
        // Since the text already equals the expected one, this also catches a Latin letter typed
        // into the table itself.
        EXPECT_FALSE(hasLatinLetter(t.shown));
    }
    EXPECT_FALSE(QuickDiscountDialog::kApply.contains(u"✓"_s)) << "the button's check icon marks it once";
}

} // namespace
} // namespace norvale::test
