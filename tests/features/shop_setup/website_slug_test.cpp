/*
 * Checks the rule for a shop's web address and the two ways of getting one from its name.
 * slugFromName only cleans the name, so its result may be empty or too short. autoSlug keeps a
 * usable result and otherwise draws a random address that must pass websiteSlugError.
 */
#include "features/shop_setup/domain/website_slug.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;
using namespace norvale;

TEST(WebsiteSlugTest, TheRule)
{
    // An empty slug is no error, one or two characters are too short, and three is the first
    // length accepted.
    const QList<std::pair<QString, std::optional<QString>>> cases{
        {QString(), std::nullopt},
        {u"ab"_s, kSlugTooShort},
        {u"a"_s, kSlugTooShort},
        {u"abc"_s, std::nullopt},
        {u"my-shop-2"_s, std::nullopt},
        {u"My-Shop"_s, kSlugBadCharacters},
        {u"my shop"_s, kSlugBadCharacters},
        {u"my-shop "_s, kSlugBadCharacters},
        {u"متجري"_s, kSlugBadCharacters},
        {u"shop/../x"_s, kSlugBadCharacters},
        {u"shop?x=1"_s, kSlugBadCharacters},
        {u"my_shop"_s, kSlugBadCharacters},
    };
    for (const auto &[slug, error] : cases)
        EXPECT_EQ(websiteSlugError(slug), error) << slug.toStdString();
}

TEST(WebsiteSlugTest, NamesGiveTheirSlugs)
{
    // Letters outside the slug set are dropped, not transliterated, and " - " shrinks to one
    // hyphen.
    const QList<std::pair<QString, QString>> cases{
        {u"Mobile World 2"_s, u"mobile-world-2"_s},
        {u"  Green   Market!!  "_s, u"green-market"_s},
        {u"Tech - Hub"_s, u"tech-hub"_s},
        {u"Shop_2024"_s, u"shop2024"_s},
        {u"Café Roma"_s, u"caf-roma"_s},
        {u"متجر Best 4U"_s, u"best-4u"_s},
        {u"Two\u3000Words"_s, u"two-words"_s},
        {u"--a--b--"_s, u"a-b"_s},
        {u"متجر النور"_s, QString()},
        {u"AB"_s, u"ab"_s},
    };
    for (const auto &[name, slug] : cases)
        EXPECT_EQ(slugFromName(name), slug) << name.toStdString();
}

// A name without three slug characters gets "shop-" and six random digits; drawn again, the
// digits differ, so shops registered at the same moment don't meet on one address.
TEST(WebsiteSlugTest, TheFallbackCarriesSixRandomDigits)
{
    // The fixed seed makes the 200 draws repeat exactly from run to run.
    QRandomGenerator random(42);
    const QRegularExpression form(u"^shop-[0-9]{6}$"_s);
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString slug = autoSlug(u"متجر"_s, random);
        ASSERT_TRUE(form.match(slug).hasMatch()) << slug.toStdString();
        EXPECT_FALSE(websiteSlugError(slug));
        seen.insert(slug);
    }
    EXPECT_GT(seen.size(), 190) << "the digits are drawn, not taken from the clock";
    EXPECT_EQ(autoSlug(u"Nour Market"_s, random), u"nour-market");
    // "AB" cleans to "ab", which is below three characters, so the fallback applies.
    EXPECT_TRUE(form.match(autoSlug(u"AB"_s, random)).hasMatch());
}
