/*
 * Drives one auth state source through a sign-in, a repeat, a switch of user and a sign-out,
 * checking its values and signal counts.
 */
#include "features/authentication/application/auth_state_changes.h"
#include "support/fake_cloud_auth.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

TEST(AuthStateChangesTest, FollowsTheSignInClientAndSaysWhenTheAccountChanges)
{
    FakeAuth auth;
    AuthStateChanges changes(auth);
    // The spies must exist before the first sign-in, because QSignalSpy records only later
    // emissions.
    QSignalSpy accountChanged(&changes, &SignedInAccountSource::accountChanged);
    QSignalSpy userChanged(&changes, &AuthStateChanges::userChanged);
    EXPECT_FALSE(changes.accountId());
    auth.signIn(u"u1"_s);
    EXPECT_EQ(changes.accountId(), u"u1"_s);
    // Asserts rather than expects, since the next check dereferences the user.
    ASSERT_TRUE(changes.user());
    EXPECT_EQ(changes.user()->email, u"u1@example.com");
    // The same account again is a change of the user, not of the account.
    auth.signIn(u"u1"_s);
    EXPECT_EQ(accountChanged.count(), 1);
    EXPECT_EQ(userChanged.count(), 2);
    auth.signIn(u"u2"_s);
    EXPECT_EQ(changes.accountId(), u"u2"_s);
    auth.signOutNow();
    EXPECT_FALSE(changes.accountId());
    EXPECT_FALSE(changes.user());
    // Three changes: nobody to u1, u1 to u2, u2 to nobody.
    EXPECT_EQ(accountChanged.count(), 3);
}

} // namespace
} // namespace norvale::test
