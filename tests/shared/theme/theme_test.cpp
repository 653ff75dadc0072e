/*
 * Checks the look of the application from its fonts up to the running controller. The font tests
 * ask the loaded faces whether they really draw the characters and icons in use. The theme tests
 * compare sizes and colours built for a screen type and mode, then the palette and style sheet
 * made from them. The last test lets a controller follow a live window and counts how often it
 * announces a change. Fonts and palette are set on the application, so they outlast the test that
 * set them.
 */
#include "shared/theme/app_fonts.h"
#include "shared/theme/material_icons.h"
#include "shared/theme/pos_theme.h"
#include "shared/theme/receipt_text_theme.h"
#include "shared/theme/theme_controller.h"
#include "shared/theme/unified_responsive.h"
#include "support/test_support.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

TEST(AppFonts, LoadsCairoWithTabularDigits)
{
    AppFonts::install();
    // QFontInfo reports the family that was matched, not the one asked for, so a silent fallback
    // to another font would show here.
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), u"Cairo"_s);
    for (int weight : {400, 700}) {
        const QFontMetricsF fm(AppFonts::uiFont(16, weight));
        // Amounts are written in Latin digits, which Cairo draws at one width; its Arabic-Indic
        // digits are proportional and Qt 6.4 cannot switch them to tabular forms.
        const QString digits = u"0123456789"_s;
        const double first = fm.horizontalAdvance(digits.at(0));
        for (QChar d : digits)
            EXPECT_DOUBLE_EQ(fm.horizontalAdvance(d), first)
                << "digit " << QString(d).toStdString() << " at weight " << weight << " is proportional";
    }
}

TEST(AppFonts, EveryWeightDrawsArabicAndLatinInCairo)
{
    ASSERT_EQ(AppFonts::loadCairo(), u"Cairo"_s);
    // Arabic letters and digits, Latin letters and digits, and the marks amounts and codes use.
    const QString characters = u"لمشك٠٣٩AZaz059-:./"_s;
    for (int weight = 200; weight <= 900; weight += 100) {
        QFont font(AppFonts::cairoFamily());
        font.setPixelSize(16);
        font.setWeight(QFont::Weight(weight));
        // A QRawFont is one physical face without font merging. Asking through a QFont could
        // succeed with a glyph borrowed from another family.
        const QRawFont face = QRawFont::fromFont(font);
        EXPECT_EQ(face.familyName(), u"Cairo"_s) << "weight " << weight;
        // The characters all lie in the basic plane, so one QChar is one character.
        for (QChar c : characters)
            EXPECT_TRUE(face.supportsCharacter(c))
                << "Cairo at weight " << weight << " has no glyph for " << QString(c).toStdString();
    }
}

TEST(MaterialIcons, EveryKnownIconHasAGlyphInTheFont)
{
    ASSERT_TRUE(AppFonts::loadMaterialIcons());
    const QRawFont raw = QRawFont::fromFont(AppFonts::iconFont(24));
    ASSERT_TRUE(raw.isValid());
    // toUcs4() joins a surrogate pair into one code point. For an empty glyph value(0) gives 0 and
    // doesn't read past the end.
    for (const QString &name : MaterialIcons::knownNames())
        EXPECT_TRUE(raw.supportsCharacter(MaterialIcons::glyph(name).toUcs4().value(0))) << name.toStdString();
    EXPECT_EQ(MaterialIcons::glyph(u"not_in_our_table"_s), u"not_in_our_table"_s) << "unknown names fall to ligatures";
    // Only the right-to-left direction swaps the arrow; left to right gives the name back as it
    // was.
    EXPECT_EQ(MaterialIcons::directional(u"arrow_back"_s, Qt::RightToLeft), u"arrow_forward"_s);
    EXPECT_EQ(MaterialIcons::directional(u"arrow_back"_s, Qt::LeftToRight), u"arrow_back"_s);
}

TEST(ReceiptTextTheme, BlendsWithItsOwnKindOnly)
{
    const ReceiptTextTheme fixed = ReceiptTextTheme::fixed();
    const ReceiptTextTheme small = ReceiptTextTheme::responsive(0.95);
    const ReceiptTextTheme half = fixed.lerp(small, 0.5);
    // Halfway between the fixed 20 and 18 x 0.95 = 17.1 is 18.55.
    EXPECT_DOUBLE_EQ(half.style(0).fontSize, (20 + 18 * 0.95) / 2);
    EXPECT_DOUBLE_EQ(half.style(5).fontSize, (13 + 14 * 0.95) / 2);
    // The ends must give the two themes back exactly, which an equality check on the whole object
    // shows.
    EXPECT_EQ(fixed.lerp(small, 0.0), fixed);
    EXPECT_EQ(fixed.lerp(small, 1.0), small);
    const int otherKind = 7;
    // Addresses are compared: given something that isn't a receipt theme, lerp returns the object
    // it was called on, without blending.
    EXPECT_EQ(&fixed.lerp(otherKind, 0.5), &fixed);
    EXPECT_TRUE(fixed.style(3).tabularFigures);
    EXPECT_DOUBLE_EQ(fixed.style(3).fontSize, 10);
}

TEST(POSTheme, ResponsiveThemeScalesByScreenType)
{
    const ThemeData mobile = POSTheme::responsiveTheme(ThemeMode::light, ScreenType::mobile);
    const ThemeData desktop = POSTheme::responsiveTheme(ThemeMode::light, ScreenType::desktop);
    // Text and radius scale differently on mobile: 14 x 0.95 = 13.3 for the label, 8 x 0.9 = 7.2
    // for the button.
    EXPECT_DOUBLE_EQ(mobile.text.labelLarge.fontSize, 14 * 0.95);
    EXPECT_DOUBLE_EQ(mobile.metrics.buttonRadius, 8 * 0.9);
    EXPECT_DOUBLE_EQ(mobile.metrics.appBarHeight, 56);
    EXPECT_DOUBLE_EQ(POSTheme::responsiveTheme(ThemeMode::light, ScreenType::tablet).metrics.appBarHeight, 64);
    EXPECT_DOUBLE_EQ(desktop.metrics.appBarHeight, 72);
    EXPECT_DOUBLE_EQ(desktop.metrics.iconSize, 28);
    EXPECT_DOUBLE_EQ(mobile.receipt.style(0).fontSize, 18 * 0.95);
    EXPECT_DOUBLE_EQ(POSTheme::lightTheme().text.displayLarge.fontSize, 57);
    // Comparing addresses means the function has to return a reference to one lasting object;
    // returning a copy would not compile here.
    EXPECT_EQ(&POSTheme::lightTheme(), &POSTheme::lightTheme()) << "the fixed theme is built once and shared";
}

TEST(UnifiedTheme, TextThemeNeverGoesBelowTen)
{
    const TextTheme mobile = UnifiedTheme::getTextTheme(ScreenType::mobile);
    EXPECT_DOUBLE_EQ(mobile.labelSmall.fontSize, 10) << "11 x 0.9 is raised to 10";
    // This is 14 x 0.9, a smaller factor than the 0.95 that POSTheme uses for its mobile text.
    EXPECT_DOUBLE_EQ(mobile.bodyMedium.fontSize, 12.6);
    EXPECT_DOUBLE_EQ(UnifiedTheme::getTextTheme(ScreenType::largeDesktop).bodyLarge.fontSize, 16 * 1.06);
}

TEST(POSTheme, PaletteAndStyleSheetCarryTheSchemeOfEachMode)
{
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        const ThemeData t = POSTheme::responsiveTheme(mode, ScreenType::desktop);
        // The palette and the style sheet are two ways the same colours reach the widgets, so both
        // are checked against one scheme.
        const QPalette p = t.palette();
        EXPECT_EQ(p.color(QPalette::Highlight), t.colors.primary);
        EXPECT_EQ(p.color(QPalette::Window), t.colors.pageBackground);
        EXPECT_EQ(p.color(QPalette::Base), t.colors.surface);
        const QString sheet = t.styleSheet();
        EXPECT_TRUE(sheet.contains(cssColor(t.colors.primary)));
        // The selector matches a dynamic property, so renaming the property or its value on either
        // side would drop the style without any error.
        EXPECT_TRUE(sheet.contains(u"QLineEdit[kitField=\"validated\"]"_s));
    }
    // QColor::lightness() runs from 0 to 255, so these bounds keep the dark page near black and
    // the light one near white.
    EXPECT_LT(ColorScheme::dark().pageBackground.lightness(), 60);
    EXPECT_GT(ColorScheme::light().pageBackground.lightness(), 240);
}

// Accents of the scheme as text: each comes back in its own hue, moved only as far as it must to
// read at 4.5:1 on the background it is drawn on, deeper on light pages and lighter on dark ones.
TEST(ColorScheme, ReadableOnMovesAnInkOnlyAsFarAsItsBackgroundNeeds)
{
    // The largest ratio there is: (1 + 0.05) / (0 + 0.05) = 21. The grey below it falls just short
    // of the 4.5 asked for.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.02);
    const ColorScheme &light = ColorScheme::light();
    const ColorScheme &dark = ColorScheme::dark();
    const struct {
        const char *name;
        QColor ink;
        QColor background;
        bool moves;
    } cases[] = {
        {"orange on the warning container", light.tertiary, light.tertiaryContainer, true},
        {"green on a white card", light.secondary, light.surface, true},
        {"primary blue on the page", light.primary, light.pageBackground, true},
        {"main text on a card", light.onSurface, light.surface, false},
        {"the deep blue on a card", light.primaryFilled, light.surface, false},
        {"the deep blue on a dark card", dark.primaryFilled, dark.surface, true},
        {"dark theme text on its page", dark.onSurface, dark.pageBackground, false},
        {"black on black", QColor(Qt::black), QColor(Qt::black), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QColor read = readableOn(c.ink, c.background);
        EXPECT_GE(contrastRatio(read, c.background), 4.5);
        // An ink that reads well enough must come back unchanged, not merely close to what it was.
        EXPECT_EQ(read != c.ink, c.moves);
        // Hue is compared only where it means something. Greys, black and white have none
        // (hsvHue() gives -1), and in a weak colour rounding alone can turn it. The tolerance is
        // in degrees.
        if (c.moves && c.ink.hsvSaturation() > 60 && read != QColor(Qt::white) && read != QColor(Qt::black)) {
            EXPECT_NEAR(read.hsvHue(), c.ink.hsvHue(), 4) << "the accent keeps its hue";
        }
    }
}

TEST(ThemeController, ReappliesOnlyWhenTheScreenTypeOrModeChanges)
{
    QWidget window;
    window.resize(1100, 700);
    ThemeController controller;
    int changes = 0;
    QObject::connect(&controller, &ThemeController::themeChanged, [&changes] { ++changes; });
    controller.follow(&window);
    // The type is known as soon as follow() returns, before the window is shown.
    EXPECT_EQ(controller.screenType(), ScreenType::desktop);
    window.show();
    test::drainEvents();
    // Showing the window may announce changes of its own, so the counts below are taken relative
    // to this one.
    const int afterShow = changes;
    window.resize(1200, 700);  // still desktop
    test::drainEvents();
    EXPECT_EQ(changes, afterShow);
    // Crosses from desktop to mobile in one step, which must be announced once and not for the
    // tablet range skipped on the way.
    window.resize(500, 700);
    test::drainEvents();
    EXPECT_EQ(controller.screenType(), ScreenType::mobile);
    EXPECT_EQ(changes, afterShow + 1);
    controller.toggleMode();
    EXPECT_EQ(controller.mode(), ThemeMode::dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), ColorScheme::dark().pageBackground);
    // The palette belongs to the whole application; left dark, it would carry over into tests that
    // run later in the same process.
    controller.setMode(ThemeMode::light);
}
