/*
 * Tests which accounts LegalAcceptanceService asks for acceptance and what it writes once they
 * accept. The service works through a RecordingDatabase around the client database, so the tests
 * can count its reads and inspect its writes. Seeding and checking go through the fixture's
 * trusted database and leave those records untouched. Each status() call asks the service again,
 * so a test can compare the answer before and after a change.
 */
#include "support/fake_cloud_auth.h"
#include "shell_fixture.h"

#include "core/shell/legal_acceptance_service.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

// Declaration order matters: db wraps the client built in the base, and service takes db and auth,
// so both must exist before it and outlive it.
struct LegalFixture : test::ShellFixture {
    test::RecordingDatabase db{client};
    test::FakeAuth auth{&clientContext};
    LegalAcceptanceService service{db, auth};

    LegalAcceptanceStatus status() { return norvale::waitFor(service.currentStatus()); }
};

} // namespace

TEST(LegalAcceptanceServiceTest, StatusTable)
{
    struct Case {
        const char *name;
        // nullopt seeds nothing at all, which differs from a document that lacks the version
        // fields.
        std::optional<QVariantMap> document;
        bool needs;
    };
    // Versions compare as numbers, and both must reach 1: 1.0 passes, while 0.9 is not rounded up.
    // A missing field asks for acceptance, but a field of the wrong type does not, so a malformed
    // document cannot keep prompting the user.
    const QList<Case> cases{
        {"no user document", std::nullopt, true},
        {"neither field", QVariantMap{{u"displayName"_s, u"x"_s}}, true},
        {"the terms only", QVariantMap{{u"legalAcceptedTosVersion"_s, 1}}, true},
        {"the privacy policy only", QVariantMap{{u"legalAcceptedPrivacyVersion"_s, 1}}, true},
        {"both at 1", QVariantMap{{u"legalAcceptedTosVersion"_s, 1}, {u"legalAcceptedPrivacyVersion"_s, 1}}, false},
        {"1.0 counts as 1", QVariantMap{{u"legalAcceptedTosVersion"_s, 1.0}, {u"legalAcceptedPrivacyVersion"_s, 1.0}}, false},
        {"terms at 0", QVariantMap{{u"legalAcceptedTosVersion"_s, 0}, {u"legalAcceptedPrivacyVersion"_s, 1}}, true},
        {"privacy at 0.9", QVariantMap{{u"legalAcceptedTosVersion"_s, 1}, {u"legalAcceptedPrivacyVersion"_s, 0.9}}, true},
        {"a version as text is unreadable: nothing asked",
         QVariantMap{{u"legalAcceptedTosVersion"_s, u"1"_s}, {u"legalAcceptedPrivacyVersion"_s, 1}}, false},
    };
    for (const Case &c : cases) {
        // The rows share the path users/u1, so each needs a new fixture or an earlier document
        // would answer for the "no user document" row.
        LegalFixture f;
        if (c.document)
            f.seed(u"users/u1"_s, *c.document);
        f.auth.signIn(u"u1"_s);
        EXPECT_EQ(f.status().needsAcceptance, c.needs) << c.name;
    }
}

TEST(LegalAcceptanceServiceTest, SignedOutAndAnonymousAccountsAreNeverAsked)
{
    LegalFixture f;
    EXPECT_EQ(f.status(), LegalAcceptanceStatus::neutral());
    f.auth.signIn(u"visitor"_s, /*anonymous=*/true);
    EXPECT_EQ(f.status(), LegalAcceptanceStatus::neutral());
    // For an anonymous account this completes without an error and without a write.
    norvale::waitFor(f.service.recordAcceptance());
    // Zero reads means the neutral answers came from the account alone, before the database was
    // consulted.
    EXPECT_EQ(f.db.reads, 0);
    EXPECT_TRUE(f.db.writes.isEmpty());
    EXPECT_FALSE(f.stored(u"users/visitor"_s).has_value());
}

TEST(LegalAcceptanceServiceTest, AcceptanceMergesTheThreeFields)
{
    LegalFixture f;
    // displayName is there to be lost if acceptance replaced the document instead of merging into
    // it.
    f.seed(u"users/u1"_s, {{u"displayName"_s, u"سارة"_s}, {u"legalAcceptedTosVersion"_s, 0}});
    f.auth.signIn(u"u1"_s);
    EXPECT_TRUE(f.status().needsAcceptance);

    norvale::waitFor(f.service.recordAcceptance());
    const QVariantMap user = *f.stored(u"users/u1"_s);
    EXPECT_EQ(user.value(u"displayName"_s).toString(), u"سارة"_s);
    EXPECT_EQ(user.value(u"legalAcceptedTosVersion"_s).toLongLong(), 1);
    EXPECT_EQ(user.value(u"legalAcceptedPrivacyVersion"_s).toLongLong(), 1);
    // Nothing in this test advances the fake clock, so the stored time can be compared for exact
    // equality.
    EXPECT_EQ(user.value(u"legalAcceptedAt"_s).value<Timestamp>(), f.clock.now());
    // One write carries all three fields, so a stored version cannot appear without its time.
    ASSERT_EQ(f.db.writes.size(), 1);
    EXPECT_TRUE(f.db.writes[0].merge);

    const LegalAcceptanceStatus after = f.status();
    EXPECT_FALSE(after.needsAcceptance);
    EXPECT_EQ(after.legalAcceptedTosVersion, 1);
    EXPECT_EQ(after.legalAcceptedPrivacyVersion, 1);
}

TEST(LegalAcceptanceServiceTest, OfflineReadsAskNothingAndOfflineAcceptanceFails)
{
    LegalFixture f;
    f.auth.signIn(u"u1"_s);
    f.clientContext.setOffline(true);
    // No user document exists, so an online read would ask for acceptance; the neutral answer here
    // comes from being offline.
    EXPECT_EQ(f.status(), LegalAcceptanceStatus::neutral());
    // Reading hides the failure, but recording passes it on, so the caller never takes an unsaved
    // acceptance for a saved one.
    EXPECT_THROW(norvale::waitFor(f.service.recordAcceptance()), CloudError);
}
