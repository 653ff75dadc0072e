// The store's look: the document's defaults, its 45 keys, the templates' colour sets and the
// colour texts turned into colours, a bad text never making the store unreadable or invisible.

#include "features/online_store/domain/store_theme.h"

#include "core/base/app_error.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

using namespace Qt::StringLiterals;

// The fixed clocks below start from this instant, so a time that falls back to now can be compared
// exactly instead of within a tolerance.
const Timestamp kNow = Timestamp::fromMillis(1'773'000'000'000);

// Two separate paths, reading an empty map and building the light template, must give equal
// themes. If a default changes in just one of them, the whole-object comparison fails.
TEST(StoreThemeTest, AnEmptyDocumentReadsAsTheLightLookWithTheSwitchDefaults)
{
    const FakeClock clock{kNow};
    const StoreTheme t = StoreTheme::fromMap({}, u"store_theme"_s, clock);
    EXPECT_EQ(t.id, u"store_theme"_s);
    EXPECT_EQ(t.themeTemplate, StoreThemeTemplate::light);
    // The third argument is the shop id; it is left empty because the empty document names no
    // shop.
    const StoreTheme light = StoreTheme::fromTemplate(StoreThemeTemplate::light, u"store_theme"_s, QString(), clock);
    EXPECT_EQ(t, light) << "the light template is the defaults";
    EXPECT_EQ(t.slideshowInterval, 5);
    EXPECT_EQ(t.productsPerRow, 2);
    EXPECT_EQ(t.createdAt, kNow);
    EXPECT_FALSE(t.updatedAt.has_value());

    // The list is counted as well as checked by name. Of the 20 switches 4 are off, and the four
    // named below account for them, so the other 16 must be on. A new default on an unnamed switch
    // upsets the counts.
    const QList<bool> switches = {
        t.showHeroGradient, t.enableImageSlideshow, t.showProductRatings, t.showQuickAdd, t.showMyOrders,
        t.showContactInfo, t.showWorkingHours, t.showCategories, t.showBrands, t.showSearchBar, t.showSidebar,
        t.showSocialLinks, t.showWhatsApp, t.showDeliveryInfo, t.showVerifiedBadge, t.showExactStock,
        t.showScarcityAlert, t.showOffersSection, t.enableCardEntranceAnimation, t.enableImageCrossfade};
    EXPECT_EQ(switches.size(), 20);
    EXPECT_EQ(switches.count(false), 4);
    EXPECT_EQ(switches.count(true), 16);
    EXPECT_FALSE(t.enableImageSlideshow);
    EXPECT_FALSE(t.showProductRatings);
    EXPECT_FALSE(t.showSocialLinks);
    EXPECT_FALSE(t.showExactStock);
}

TEST(StoreThemeTest, TemplatesAreReadByTheirExactStoredText)
{
    // "Dark" shows that the match is case-sensitive, and "unknown" that unrecognised text falls
    // back to light instead of throwing.
    const struct {
        const char16_t *stored;
        StoreThemeTemplate expected;
    } rows[] = {{u"dark", StoreThemeTemplate::dark},   {u"ocean", StoreThemeTemplate::ocean},
                {u"royal", StoreThemeTemplate::royal}, {u"custom", StoreThemeTemplate::custom},
                {u"Dark", StoreThemeTemplate::light},  {u"unknown", StoreThemeTemplate::light}};
    for (const auto &row : rows) {
        const QString stored = QString::fromUtf16(row.stored);
        EXPECT_EQ(StoreTheme::fromMap({{u"template"_s, stored}}, u"t"_s).themeTemplate, row.expected)
            << stored.toStdString();
    }
    EXPECT_EQ(storeThemeTemplateLabel(StoreThemeTemplate::sunset), u"غروب"_s);
    EXPECT_EQ(storeThemeTemplateValue(StoreThemeTemplate::forest), u"forest"_s);
}

TEST(StoreThemeTest, CreationTimeFromATimestampOrMillisIsOneInstantAndTextIsNow)
{
    const FakeClock clock{kNow};
    // The 250 milliseconds matter: a conversion that cut the time to whole seconds would fail both
    // comparisons below.
    const Timestamp at = Timestamp::fromMillis(1'700'000'000'250);
    EXPECT_EQ(StoreTheme::fromMap({{u"createdAt"_s, QVariant::fromValue(at)}}, u"t"_s, clock).createdAt, at);
    // The type is spelled out so the variant holds a 64-bit number; about 1.7 trillion
    // milliseconds doesn't fit in 32 bits.
    EXPECT_EQ(StoreTheme::fromMap({{u"createdAt"_s, QVariant::fromValue<qint64>(at.toMillis())}}, u"t"_s, clock).createdAt,
              at);
    // ISO text isn't parsed as a time. The required createdAt takes the clock's now, while the
    // optional updatedAt on the next line becomes empty.
    EXPECT_EQ(StoreTheme::fromMap({{u"createdAt"_s, u"2026-01-01T00:00:00Z"_s}}, u"t"_s, clock).createdAt, kNow);
    EXPECT_EQ(StoreTheme::fromMap({{u"updatedAt"_s, u"2026-01-01T00:00:00Z"_s}}, u"t"_s, clock).updatedAt, std::nullopt);
}

TEST(StoreThemeTest, TheDocumentHasItsFortyFiveKeysAbsentValuesAsNulls)
{
    const FakeClock clock{kNow};
    StoreTheme t = StoreTheme::fromTemplate(StoreThemeTemplate::ocean, u"store_theme"_s, u"owner1"_s, clock);
    // A filled list and a filled link travel through the round trip together with the fields left
    // empty, so both forms are covered.
    t.galleryUrls = {u"https://img/a.jpg"_s, u"https://img/b.jpg"_s};
    t.instagramUrl = u"https://instagram.com/shop"_s;
    const QVariantMap map = t.toMap();
    EXPECT_EQ(map.size(), 45);
    // The id stays out of the map, which is why the round trip below hands it to fromMap as its
    // own argument.
    EXPECT_FALSE(map.contains(u"id"_s));
    // Presence has to be asserted first: value() on a missing key returns an invalid variant, and
    // isNull() is true for that too.
    ASSERT_TRUE(map.contains(u"bannerImageUrl"_s));
    EXPECT_TRUE(map.value(u"bannerImageUrl"_s).isNull());
    EXPECT_TRUE(map.value(u"updatedAt"_s).isNull());
    EXPECT_EQ(map.value(u"createdAt"_s).toLongLong(), kNow.toMillis());
    EXPECT_EQ(map.value(u"template"_s).toString(), u"ocean"_s);
    EXPECT_EQ(map.value(u"instagramUrl"_s).toString(), u"https://instagram.com/shop"_s);
    EXPECT_EQ(StoreTheme::fromMap(map, u"store_theme"_s, clock), t) << "round trip";
}

TEST(StoreThemeTest, AValueOfTheWrongTypeFailsTheRead)
{
    // An unknown template name or a time given as text falls back to a default, but a value of the
    // wrong type here throws, so the caller gets no half-read theme.
    EXPECT_THROW(StoreTheme::fromMap({{u"showBrands"_s, u"yes"_s}}, u"t"_s), FormatError);
    EXPECT_THROW(StoreTheme::fromMap({{u"primaryColor"_s, 0xFF0000}}, u"t"_s), FormatError);
    // The outer value is a list as expected; it is the number inside it that is refused, so
    // elements are checked as well.
    EXPECT_THROW(StoreTheme::fromMap({{u"galleryUrls"_s, QVariantList{1}}}, u"t"_s), FormatError);
}

TEST(StoreThemeTest, ColourTextsBecomeColoursAndABadOneTheFieldsDefault)
{
    struct Row {
        const char16_t *text;
        bool valid;
        QRgb rgba;
    };
    // Six digits are opaque RRGGBB and eight are AARRGGBB, with or without the hash sign. Seven
    // digits read as a number with a leading zero: 7FF0000 is 0x07FF0000, alpha 7 and full red.
    // The three-digit short form is refused. "zz12zz" and "+12345" have the right length but a
    // character that isn't a hex digit; a plain number parser could accept the sign.
    const Row rows[] = {
        {u"#6366F1", true, qRgba(0x63, 0x66, 0xF1, 0xFF)},
        {u"6366F1", true, qRgba(0x63, 0x66, 0xF1, 0xFF)},
        {u"80FF0000", true, qRgba(0xFF, 0x00, 0x00, 0x80)},
        {u"#80FF0000", true, qRgba(0xFF, 0x00, 0x00, 0x80)},
        {u"7FF0000", true, qRgba(0xFF, 0x00, 0x00, 0x07)},
        {u"FFF", false, 0},
        {u"#FFF", false, 0},
        {u"zz12zz", false, 0},
        {u"", false, 0},
        {u"+12345", false, 0},
    };
    for (const Row &row : rows) {
        const QString text = QString::fromUtf16(row.text);
        const QColor colour = StoreTheme::hexToColor(text);
        EXPECT_EQ(colour.isValid(), row.valid) << text.toStdString();
        // The zero in the invalid rows is only a filler, so the channels are compared for valid
        // rows alone.
        if (row.valid) {
            EXPECT_EQ(colour.rgba(), row.rgba) << text.toStdString();
        }
    }

    // Two bad texts and one good one, to show that a bad text takes its own field's default and
    // not one shared by all: the text colour becomes 1A1A1A, the primary 6366F1.
    StoreTheme t;
    t.textColor = u"FFF"_s;
    t.primaryColor = u"zz12zz"_s;
    t.accentColor = u"#10B981"_s;
    EXPECT_EQ(t.textColorValue().rgba(), qRgba(0x1A, 0x1A, 0x1A, 0xFF)) << "the field's default, never invisible";
    EXPECT_EQ(t.primaryColorValue().rgba(), qRgba(0x63, 0x66, 0xF1, 0xFF));
    EXPECT_EQ(t.accentColorValue().rgba(), qRgba(0x10, 0xB9, 0x81, 0xFF));
    EXPECT_EQ(t.textColor, u"FFF"_s) << "the stored text is kept as it is";
    // The fallback lives in the colour getters only. Saving a theme writes the owner's text back
    // unchanged, even when it can't be used as a colour.
    EXPECT_EQ(t.toMap().value(u"textColor"_s).toString(), u"FFF"_s);

    const QLinearGradient hero = t.heroGradient();
    EXPECT_EQ(hero.start(), QPointF(0, 0));
    EXPECT_EQ(hero.finalStop(), QPointF(1, 1));
    // In object mode the points are fractions of the painted shape, so (0,0) to (1,1) runs from
    // the top left to the bottom right corner at any size.
    EXPECT_EQ(hero.coordinateMode(), QGradient::ObjectMode);
    ASSERT_EQ(hero.stops().size(), 3);
    // The primary text is still the bad one here, so this stop also shows that the gradient uses
    // the fallback colour.
    EXPECT_EQ(hero.stops()[0], (QGradientStop{0.0, t.primaryColorValue()}));
    EXPECT_EQ(hero.stops()[1], (QGradientStop{0.5, t.secondaryColorValue()}));
    EXPECT_EQ(hero.stops()[2], (QGradientStop{1.0, t.accentColorValue()}));
}

TEST(StoreThemeTest, TemplatesGiveTheirColourSets)
{
    const StoreTheme dark = StoreTheme::fromTemplate(StoreThemeTemplate::dark, u"store_theme"_s, u"owner1"_s);
    EXPECT_EQ(dark.backgroundColor, u"#0F172A"_s);
    EXPECT_EQ(dark.cardColor, u"#1E293B"_s);
    EXPECT_EQ(dark.textColor, u"#F8FAFC"_s);
    EXPECT_EQ(dark.buttonTextColor, u"#FFFFFF"_s);
    EXPECT_EQ(dark.shopId, u"owner1"_s);
    EXPECT_FALSE(dark.bannerImageUrl.has_value());
    // The custom template starts from the light colours, compared here by two of its fields.
    const StoreTheme custom = StoreTheme::fromTemplate(StoreThemeTemplate::custom, u"s"_s, u"o"_s);
    const StoreTheme light = StoreTheme::fromTemplate(StoreThemeTemplate::light, u"s"_s, u"o"_s);
    EXPECT_EQ(custom.primaryColor, light.primaryColor);
    EXPECT_EQ(custom.textSecondaryColor, light.textSecondaryColor);
    EXPECT_EQ(StoreTheme::fromTemplate(StoreThemeTemplate::royal, u"s"_s, u"o"_s).textSecondaryColor, u"#6D28D9"_s);
}

TEST(StoreThemeTest, CopyWithKeepsItsIdentityAndStampsTheChange)
{
    FakeClock clock{kNow};
    const StoreTheme original = StoreTheme::fromTemplate(StoreThemeTemplate::light, u"store_theme"_s, u"owner1"_s, clock);
    clock.advance(std::chrono::minutes(5));
    // The callback may write to any field, but id, shopId and createdAt are put back afterwards;
    // productsPerRow keeps its 3.
    const StoreTheme copy = original.copyWith(
        [](StoreTheme &t) {
            t.id = u"other"_s;
            t.shopId = u"other-shop"_s;
            t.createdAt = Timestamp::fromMillis(0);
            t.productsPerRow = 3;
        },
        clock);
    EXPECT_EQ(copy.id, u"store_theme"_s);
    EXPECT_EQ(copy.shopId, u"owner1"_s);
    EXPECT_EQ(copy.createdAt, kNow);
    // The change is stamped from the clock passed in, five minutes after createdAt, so mixing up
    // the two times would show.
    EXPECT_EQ(copy.updatedAt, clock.now());
    EXPECT_EQ(copy.productsPerRow, 3);
}

} // namespace
} // namespace norvale::test
