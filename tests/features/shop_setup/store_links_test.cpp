/*
 * Checks that a shop's public link is built from host and slug, and that it survives being passed
 * as a query value to WhatsApp and Facebook.
 */
#include "features/shop_setup/domain/store_links.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

TEST(StoreLinksTest, TheLinkAndItsPreview)
{
    EXPECT_EQ(storeLink(u"norvale.app", u"nour"), u"https://norvale.app/shop/nour");
    // The port stays in the preview; only the scheme is dropped.
    EXPECT_EQ(storeLinkWithoutScheme(u"shops.example.iq:8443", u"nour-2"), u"shops.example.iq:8443/shop/nour-2");
}

// Each expectation is what a browser's encodeURIComponent gives for the same text.
TEST(StoreLinksTest, EncodesAsAUriComponent)
{
    // A space becomes %20, not "+". The bag emoji gives seven bytes because a variation selector
    // follows it.
    const QList<std::pair<QString, QByteArray>> cases{
        {u"a-b_c.d!e~f*g'h(i)j"_s, "a-b_c.d!e~f*g'h(i)j"},
        {u"https://x.iq/shop/a b?c=d&e#f"_s, "https%3A%2F%2Fx.iq%2Fshop%2Fa%20b%3Fc%3Dd%26e%23f"},
        {u"+,;=$@"_s, "%2B%2C%3B%3D%24%40"},
        {u"زور"_s, "%D8%B2%D9%88%D8%B1"},
        {u"🛍️"_s, "%F0%9F%9B%8D%EF%B8%8F"},
    };
    for (const auto &[text, encoded] : cases)
        EXPECT_EQ(encodeUriComponent(text), encoded) << text.toStdString();
}

TEST(StoreLinksTest, ShareAddresses)
{
    const QString link = u"https://norvale.app/shop/my-shop-2"_s;
    // The fully encoded form keeps the escapes visible, so encoding twice would show up as %252F
    // instead of %2F.
    EXPECT_EQ(whatsAppShareUrl(link).toString(QUrl::FullyEncoded),
              u"https://wa.me/?text=%F0%9F%9B%8D%EF%B8%8F%20%D8%B2%D9%88%D8%B1%20%D9%85%D8%AA%D8%AC%D8%B1%D9%8A%3A%20"
              "https%3A%2F%2Fnorvale.app%2Fshop%2Fmy-shop-2"_s);
    EXPECT_EQ(facebookShareUrl(link).toString(QUrl::FullyEncoded),
              u"https://www.facebook.com/sharer/sharer.php?u=https%3A%2F%2Fnorvale.app%2Fshop%2Fmy-shop-2"_s);
}
