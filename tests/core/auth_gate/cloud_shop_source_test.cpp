/*
 * Checks how the shop source turns the signed-in account's document, shops/ plus the account id,
 * into a state: loading, failed, or loaded with or without a shop. The tests change the cloud
 * document, the local copy, the connection and the account, let queued work run, and read the
 * state again. They pin down when the local copy may stand in for the cloud, and that one
 * account's shop never shows under another. A last test covers the account source, which reports
 * the account id and its changes.
 */
#include "auth_gate_fixture.h"

#include "core/auth_gate/cloud_account_source.h"
#include "core/auth_gate/cloud_shop_source.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

struct ShopSourceFixture : test::GateFixture {
    CloudShopSource source{auth, database, &storage, clock};
};

} // namespace

TEST(CloudShopSourceTest, FollowsTheSignedInAccountsShopDocument)
{
    ShopSourceFixture f;
    // Signed out is a settled answer, loaded without a shop, so whoever waits for the state isn't
    // held in loading.
    EXPECT_EQ(f.source.shopState().status, LoadStatus::loaded);
    EXPECT_FALSE(f.source.shopState().shop) << "nobody signed in: no shop";

    QVariantMap data = test::shopData(u"u1"_s, u"متجر الرافدين"_s);
    data.insert(u"shopFeatures"_s, QVariantMap{{u"onlineStore"_s, true}});
    f.seed(u"shops/u1"_s, data);
    f.auth.signIn(u"u1"_s);
    // Must come before settle(), which lets the read finish.
    EXPECT_EQ(f.source.shopState().status, LoadStatus::loading) << "loading while the document is read";
    EXPECT_EQ(f.source.accountId(), u"u1"_s);
    f.settle();
    ShopState state = f.source.shopState();
    ASSERT_EQ(state.status, LoadStatus::loaded);
    ASSERT_TRUE(state.shop);
    EXPECT_EQ(state.shop->id, u"u1");
    EXPECT_EQ(state.shop->ownerId, u"u1");
    EXPECT_EQ(state.shop->shopFeatures.value(u"onlineStore"_s), QVariant(true));
    ASSERT_TRUE(f.source.shop());
    EXPECT_EQ(f.source.shop()->name, u"متجر الرافدين");

    // A change of the document reaches the state.
    data.insert(u"shopFeatures"_s, QVariantMap{{u"onlineStore"_s, false}});
    f.seed(u"shops/u1"_s, data);
    f.settle();
    EXPECT_EQ(f.source.shopState().shop->shopFeatures.value(u"onlineStore"_s), QVariant(false));

    // The document going away leaves no shop; its return brings it back.
    f.remove(u"shops/u1"_s);
    f.settle();
    // A deleted document counts as a valid answer of "no shop", not as a failed read.
    EXPECT_EQ(f.source.shopState().status, LoadStatus::loaded);
    EXPECT_FALSE(f.source.shopState().shop);
    f.seed(u"shops/u1"_s, data);
    f.settle();
    EXPECT_TRUE(f.source.shopState().shop);

    // Another account without a document: none, and nothing of the previous shop stays.
    f.auth.signOutNow();
    // Checked without settle(): the account and its shop must be gone as soon as the sign-out
    // returns.
    EXPECT_FALSE(f.source.accountId());
    EXPECT_FALSE(f.source.shopState().shop);
    f.auth.signIn(u"u2"_s);
    f.settle();
    EXPECT_EQ(f.source.shopState().status, LoadStatus::loaded);
    EXPECT_FALSE(f.source.shopState().shop);
    EXPECT_FALSE(f.source.shop());
    // The first account's shop changing now must not reach the second account's state.
    f.seed(u"shops/u1"_s, test::shopData(u"u1"_s, u"تغيير"_s));
    f.settle();
    EXPECT_FALSE(f.source.shopState().shop);
}

TEST(CloudShopSourceTest, ReadFailuresAndTheOfflineFallback)
{
    struct Case {
        const char *name;
        std::optional<QVariantMap> cloudDocument;  // shops/u1
        // Leaving this unset stores nothing at all, which differs from storing an empty map.
        std::optional<QVariantMap> localEntry;      // the "shops" box under u1
        bool offline;
        LoadStatus status;
        QString shopId;  // empty: no shop
    };
    // The _shopId entry takes precedence over the key the copy is stored under: it is saved under
    // u1, yet the shop found has id s7.
    const QVariantMap crossReference{{u"name"_s, u"فرع"_s}, {u"ownerId"_s, u"u1"_s}, {u"_shopId"_s, u"s7"_s}};
    // The local copy counts only while offline. Online, an absent cloud document means no shop
    // even though u1 has a copy, and a refused read fails rather than falling back to it. Offline
    // without a copy also fails, although the cloud holds the document. A name of 12 instead of
    // text makes the whole document fail rather than load in part.
    const QList<Case> cases{
        {"offline with the local copy", std::nullopt, test::shopData(u"u1"_s), true, LoadStatus::loaded, u"u1"_s},
        {"offline with a cross reference", std::nullopt, crossReference, true, LoadStatus::loaded, u"s7"_s},
        {"offline without a local copy", test::shopData(u"u1"_s), std::nullopt, true, LoadStatus::failed, {}},
        {"online: the cloud wins over the local copy", std::nullopt, test::shopData(u"u1"_s), false, LoadStatus::loaded,
         {}},
        {"a document of the wrong shape", QVariantMap{{u"name"_s, 12}, {u"ownerId"_s, u"u1"_s}}, std::nullopt, false,
         LoadStatus::failed, {}},
        {"refused: shops/u1 owned by another account", test::shopData(u"x9"_s), test::shopData(u"u1"_s), false,
         LoadStatus::failed, {}},
    };
    for (const Case &c : cases) {
        ShopSourceFixture f;
        if (c.cloudDocument)
            f.seed(u"shops/u1"_s, *c.cloudDocument);
        if (c.localEntry)
            f.storage.saveShop(u"u1"_s, *c.localEntry);
        // Goes offline before the sign-in, so the very first read meets the outage and no earlier
        // cloud answer can be kept.
        f.setOffline(c.offline);
        f.auth.signIn(u"u1"_s);
        f.settle();
        const ShopState state = f.source.shopState();
        EXPECT_EQ(state.status, c.status) << c.name;
        // An absent shop is compared as an empty id, so the cases that expect no shop need no
        // branch of their own.
        EXPECT_EQ(state.shop ? state.shop->id : QString(), c.shopId) << c.name;
    }
}

TEST(CloudShopSourceTest, KeepsTheCloudsAnswerThroughAnOutageAndReloads)
{
    ShopSourceFixture f;
    f.seed(u"shops/u1"_s, test::shopData(u"u1"_s));
    f.auth.signIn(u"u1"_s);
    f.settle();
    ASSERT_TRUE(f.source.shopState().shop);

    // Unlike the offline cases above, the cloud has already answered here, and that answer has to
    // survive without any local copy.
    f.setOffline(true);
    f.settle();
    EXPECT_EQ(f.source.shopState().status, LoadStatus::loaded) << "an outage keeps the shop already read";
    EXPECT_TRUE(f.source.shopState().shop);

    // Reading again while offline and without a local copy can only fail.
    f.source.reload();
    f.settle();
    EXPECT_EQ(f.source.shopState().status, LoadStatus::failed);
    // ... and with a local copy it finds that.
    f.storage.saveShop(u"u1"_s, test::shopData(u"u1"_s, u"محلي"_s));
    // The failed state doesn't pick up the new copy in this test by itself; reload() starts the
    // read that finds it.
    f.source.reload();
    f.settle();
    ASSERT_TRUE(f.source.shop());
    EXPECT_EQ(f.source.shop()->name, u"محلي");

    // Back online, the listener delivers the cloud's shop again.
    f.setOffline(false);
    f.settle();
    ASSERT_TRUE(f.source.shop());
    // The cloud document was seeded with the default name and the local copy with another, so the
    // name tells which of them the state came from.
    EXPECT_EQ(f.source.shop()->name, u"متجر");
}

TEST(CloudAccountSourceTest, FollowsTheSignInClient)
{
    test::GateFixture f;
    CloudAccountSource source(f.auth);
    QSignalSpy changed(&source, &SignedInAccountSource::accountChanged);
    EXPECT_FALSE(source.accountId());
    f.auth.signIn(u"u1"_s);
    EXPECT_EQ(source.accountId(), u"u1"_s);
    f.auth.signIn(u"u2"_s);
    EXPECT_EQ(source.accountId(), u"u2"_s);
    f.auth.signOutNow();
    EXPECT_FALSE(source.accountId());
    // Two sign-ins and one sign-out: going straight from u1 to u2 counts once, with no signed-out
    // step reported between them.
    EXPECT_EQ(changed.count(), 3);
}
