// Whether the signed-in account has a shop: the gate's question, answered from the flag, the
// local store and the cloud, and failing instead of guessing when it can't be found out.

#include "features/shop_setup/application/has_shop.h"
#include "shop_application_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The coroutine has nothing to wait for, and a QCoro task starts running when it is called, so the
// caller receives a task that has already finished. Awaiting it costs no turn of the event loop.
QCoro::Task<bool> answer(bool value)
{
    co_return value;
}

// Stands for an administrator test that breaks down. The exception is kept in the task and comes
// out where the task is awaited, not where the function is called.
QCoro::Task<bool> failingAdminTest()
{
    throw AppError(u"admin test failed"_s);
    // Not reached, but it makes the function a coroutine. Without it the throw would leave the
    // call itself, and the awaiting side would never get a failed task.
    co_return false;
}

// Leaves HasShop out of construction, so that a test can first prepare the local store, the flag,
// the account and the connection. Only start() creates it, and its first decision then sees all of
// that.
struct HasShopPc : ShopPcFixture {
    using ShopPcFixture::ShopPcFixture;

    // Without an argument the account is no administrator. A second call replaces the earlier
    // object, so a reference returned before is then no longer valid.
    HasShop &start(std::function<QCoro::Task<bool>()> isSuperAdmin = [] { return answer(false); })
    {
        hasShop = std::make_unique<HasShop>(HasShop::Services{shops, employees, &machine.auth, &machine.connectivity,
                                                              std::move(isSuperAdmin), &preferences, &machine.clock});
        return *hasShop;
    }
    // Puts the status into the words the tables compare with. Call start() first: there is nothing
    // to ask before it.
    QString answerText() const
    {
        switch (hasShop->status()) {
        case HasShop::Status::loading:
            return u"loading"_s;
        case HasShop::Status::hasShop:
            return u"true"_s;
        case HasShop::Status::noShop:
            return u"false"_s;
        case HasShop::Status::failed:
            return u"failed"_s;
        }
        // Reached only by a value outside the enumerators. The empty text equals none of the
        // expected answers, so the comparison fails visibly.
        return {};
    }

    // A member of the derived struct goes before those of its base, so HasShop is gone before the
    // preferences and the machine whose addresses it was given.
    std::unique_ptr<HasShop> hasShop;
};

// Each row builds its own clock, cloud and machine, so a flag or a shop left by one row can't
// answer the next.
TEST(HasShopProviderTest, TheDecisionTable)
{
    enum class Admin { no, yes, fails };
    // The first fields describe the machine before the start; expected and flagAfter are what must
    // hold once the decision is made.
    struct Case {
        const char *name;
        QString uid;  // empty: signed out
        QVariantMap claims;
        // Keyed by the full document path, such as shops/u1, while localShops is keyed by the
        // shop's id alone, such as u1.
        Docs cloud;
        Docs localShops;
        bool flag;
        bool offline;
        Admin admin;
        QString expected;
        bool flagAfter;
    };
    const QVariantMap claimS1{{u"shopId"_s, u"s1"_s}};
    // The argument of shopDoc() is the owner, so this shop belongs to s1. For u1 and e1 it is
    // somebody else's shop, which is why "nothing anywhere" can include it and still expect
    // "false".
    const std::pair<QString, QVariantMap> shopS1{u"shops/s1"_s, shopDoc(u"s1"_s)};
    // Answer and flag are judged apart. The administrator's row ends with "false" but keeps its
    // flag, while an own shop found in the cloud or locally turns the flag on. A failed decision
    // leaves it off.
    const QList<Case> cases{
        {"signed out", {}, {}, {}, {}, false, false, Admin::no, u"false"_s, false},
        {"offline with the flag", u"u1"_s, {}, {}, {}, true, true, Admin::no, u"true"_s, true},
        {"an administrator online, even with the flag", u"u1"_s, {}, {{u"shops/u1"_s, shopDoc(u"u1"_s)}}, {}, true, false,
         Admin::yes, u"false"_s, true},
        {"a failing administrator test counts as none", u"u1"_s, {}, {{u"shops/u1"_s, shopDoc(u"u1"_s)}}, {}, false, false,
         Admin::fails, u"true"_s, true},
        {"the flag online", u"u1"_s, {}, {}, {}, true, false, Admin::no, u"true"_s, true},
        {"an own shop in the cloud", u"u1"_s, {}, {{u"shops/u1"_s, shopDoc(u"u1"_s)}}, {}, false, false, Admin::no, u"true"_s,
         true},
        {"an own shop only in the local store, offline", u"u1"_s, {}, {}, {{u"u1"_s, shopDoc(u"u1"_s)}}, false, true, Admin::no,
         u"true"_s, true},
        {"an own shop with a blank name", u"u1"_s, {}, {{u"shops/u1"_s, shopDoc(u"u1"_s, u"  "_s)}}, {}, false, false,
         Admin::no, u"false"_s, false},
        {"a shop that names the account as owner", u"u1"_s, {}, {{u"shops/s7"_s, shopDoc(u"u1"_s)}}, {}, false, false,
         Admin::no, u"true"_s, true},
        {"an active employee", u"e1"_s, claimS1,
         {shopS1, {u"shops/s1/employees/e1"_s, employeeDoc(u"e1"_s, u"s1"_s, u"Cashier"_s, true)}}, {}, false, false,
         Admin::no, u"true"_s, true},
        {"an inactive employee", u"e1"_s, claimS1,
         {shopS1, {u"shops/s1/employees/e1"_s, employeeDoc(u"e1"_s, u"s1"_s, u"Cashier"_s, false)}}, {}, false, false,
         Admin::no, u"false"_s, false},
        {"nothing anywhere", u"u1"_s, {}, {shopS1}, {}, false, false, Admin::no, u"false"_s, false},
        // A poor network must never offer the registration over a shop that exists.
        {"offline, nothing local and no flag", u"u1"_s, {}, {{u"shops/u1"_s, shopDoc(u"u1"_s)}}, {}, false, true, Admin::no,
         u"failed"_s, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
        SharedCloud shared(clock);
        for (const auto &[path, data] : c.cloud)
            norvale::waitFor(shared.trusted().set(CloudPath::parse(path), data));
        // The machine needs an account name even in the signed-out row, where the account is
        // signed out again below.
        HasShopPc pc(shared, c.uid.isEmpty() ? u"nobody"_s : c.uid);
        for (const auto &[key, data] : c.localShops)
            pc.machine.local->saveShop(key, data);
        // The key ends with the account's uid, so one account's flag says nothing about another's.
        if (c.flag)
            pc.preferences.setBool(HasShop::kFlagPrefix + c.uid, true);
        if (c.uid.isEmpty())
            pc.signOut();
        else
            pc.signIn(c.uid, c.claims);
        // Set before the start, so that the first decision already meets the row's connection.
        pc.machine.setOnline(!c.offline);
        switch (c.admin) {
        case Admin::no:
            pc.start();
            break;
        case Admin::yes:
            pc.start([] { return answer(true); });
            break;
        case Admin::fails:
            pc.start(&failingAdminTest);
            break;
        }
        pc.settle();
        // Time has to pass as well: an answer that waits on the clock would still read "loading"
        // after settling alone.
        pc.advance(std::chrono::seconds(30), std::chrono::seconds(1));
        EXPECT_EQ(pc.answerText(), c.expected);
        // The signed-out row has no uid to look a flag up by. Elsewhere a flag that was never
        // written counts as off.
        if (!c.uid.isEmpty()) {
            EXPECT_EQ(pc.preferences.getBool(HasShop::kFlagPrefix + c.uid).value_or(false), c.flagAfter);
        }
        if (c.offline && c.flag) {
            EXPECT_EQ(pc.slow.reads, 0) << "offline, the flag answers without asking anything else";
        }
    }
}

TEST(HasShopProviderTest, ItDecidesAgainForEveryAccountAndOnReload)
{
    // Only u1 has a shop here. The same HasShop object goes through a failure, a retry, a change
    // of account and a sign-out.
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    SharedCloud cloud(clock);
    norvale::waitFor(cloud.trusted().set(CloudPath::parse(u"shops/u1"_s), shopDoc(u"u1"_s)));
    HasShopPc pc(cloud, u"u2"_s);
    pc.signIn(u"u2"_s);
    pc.machine.setOnline(false);
    pc.start();
    pc.settle();
    pc.advance(std::chrono::seconds(30), std::chrono::seconds(1));
    ASSERT_EQ(pc.answerText(), u"failed");
    EXPECT_FALSE(pc.hasShop->value());

    // The retry once the network is back: a definite answer.
    pc.machine.setOnline(true);
    // The retry asks again for the same account, and u2 has no shop, so "failed" must turn into a
    // definite "false".
    pc.hasShop->reload();
    pc.settle();
    EXPECT_EQ(pc.answerText(), u"false");
    EXPECT_EQ(pc.hasShop->value(), false);

    // No reload and no sign-out in between: the change of account alone must start a new decision.
    // The account id is checked before settling, so it has to follow at once.
    pc.signIn(u"u1"_s);
    EXPECT_EQ(pc.hasShop->accountId(), u"u1"_s);
    pc.settle();
    EXPECT_EQ(pc.answerText(), u"true");
    pc.signOut();
    pc.settle();
    // Being signed out is an answer and not a failure, although the account before it had a shop.
    EXPECT_EQ(pc.answerText(), u"false");
}

TEST(HasShopProviderTest, AnEmployeeBackOnlineFindsTheShopOnReload)
{
    // Signed in while the network was there, then started offline with no flag kept: the first
    // answer fails, and the retry once the network is back must find the employing shop.
    for (const bool withClaim : {true, false}) {
        // The round without a claim has no shop id to start from, so the shop must be found
        // through the employee record. The shop's owner is owner1, which rules out finding it as
        // an own shop.
        SCOPED_TRACE(withClaim ? "with the shop claim" : "without a claim");
        FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
        SharedCloud cloud(clock);
        norvale::waitFor(cloud.trusted().set(CloudPath::parse(u"shops/s1"_s), shopDoc(u"owner1"_s)));
        norvale::waitFor(cloud.trusted().set(CloudPath::parse(u"shops/s1/employees/e1"_s),
                                             employeeDoc(u"e1"_s, u"s1"_s, u"Cashier"_s, true)));
        HasShopPc pc(cloud, u"e1"_s);
        pc.signIn(u"e1"_s, withClaim ? QVariantMap{{u"shopId"_s, u"s1"_s}} : QVariantMap{});
        pc.machine.setOnline(false);
        pc.start();
        pc.settle();
        pc.advance(std::chrono::seconds(30), std::chrono::seconds(1));
        // The failure is a precondition: had the first answer been "true", the reload below would
        // prove nothing.
        ASSERT_EQ(pc.answerText(), u"failed");

        pc.machine.setOnline(true);
        pc.hasShop->reload();
        pc.settle();
        pc.advance(std::chrono::seconds(30), std::chrono::seconds(1));
        EXPECT_EQ(pc.answerText(), u"true");
        // The answer found by the retry is remembered too, so a later start without a network can
        // use the flag.
        EXPECT_TRUE(pc.preferences.getBool(HasShop::kFlagPrefix + u"e1"_s).value_or(false));
    }
}

} // namespace
} // namespace norvale::test
