/*
 * Runs a LegalAcceptanceGate over the embedded cloud with a fake sign-in, and checks when the
 * acceptance screen takes the application's place. Signing in makes the gate read two version
 * fields of `users/<id>`; accepting writes them through the service, and signing out brings the
 * application back. A request keeps the latency that was set when it began, so tests change the
 * latency between steps to make reads and writes overlap in a chosen order. Results are checked on
 * the widgets and in the stored document.
 */
#include "gates_fixture.h"

#include "core/cloud/cloud_error_codes.h"
#include "core/gates/acceptance_screen.h"
#include "core/gates/gate_button.h"
#include "core/gates/legal_acceptance_gate.h"
#include "core/gates/legal_document_card.h"
#include "core/shell/legal_acceptance_service.h"
#include "shared/utils/error_mapper.h"
#include "shared/widgets/app_toast.h"
#include "support/fake_cloud_auth.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;

namespace {

const QString kTos = u"legalAcceptedTosVersion"_s;
const QString kPrivacy = u"legalAcceptedPrivacyVersion"_s;
// Built from the two keys above, so it must stay below them: globals in one source file are
// initialized in the order they are defined.
const QVariantMap kAccepted{{kTos, 1}, {kPrivacy, 1}};

// `auth` works on the client's context, so the database and the service see the same account.
// `window` comes after `auth` and `service` and is destroyed before them, taking the gate with it.
struct LegalFixture : test::CloudFixture {
    test::FakeAuth auth{&clientContext};
    LegalAcceptanceService service{client, auth};
    QList<bool> legalPagesOpened;  // true: privacy policy

    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QPointer<QWidget> app = new QLabel(u"التطبيق"_s);
    LegalAcceptanceGate *gate = nullptr;
    QList<bool> covers;  // what the gate told the root view, in order

    // An account signed in beforehand is checked here. Without latency the check has answered on
    // return, and with latency `isLoading()` is still true. Tests may also sign in later, since
    // the gate follows changes of account.
    LegalAcceptanceGate *place()
    {
        gate = new LegalAcceptanceGate(
            app, service, auth, [this](bool privacy) { legalPagesOpened.append(privacy); }, u"help@shop.example"_s,
            window.get());
        gate->setCoverListener([this](bool covered) { covers.append(covered); });
        (new QVBoxLayout(window.get()))->addWidget(gate);
        window->resize(900, 700);
        window->show();
        test::drainEvents();
        return gate;
    }
    bool appVisible() const { return app && app->isVisibleTo(window.get()); }
    // Needs a placed gate, and may return null when nothing has to be accepted.
    AcceptanceScreen *screen() const { return gate->acceptanceScreen(); }
    // The snack bar's text (as UTF-8, for readable failures); empty when none is showing.
    std::string snackBar() const
    {
        // Looked up afresh on each call, so a toast that doesn't exist yet simply reads as no
        // message.
        AppToast *toast = window->findChild<AppToast *>();
        return toast && toast->isShowing() ? toast->message().toStdString() : std::string();
    }
    // The box is ticked first because the button is disabled without it. Draining starts the write
    // and, without latency, finishes it; with latency the write is still waiting on return.
    void agreeAndAccept()
    {
        screen()->agreeBox()->setChecked(true);
        QTest::mouseClick(screen()->acceptButton(), Qt::LeftButton);
        test::drainEvents();
    }
};

} // namespace

// Both fields must reach version 1, so one that is missing or at 0 is enough to ask. A number
// stored as 1.0 passes as 1, and a value that can't be read as a version lets the user through
// instead of asking.
TEST(LegalAcceptanceGateTest, TheStoredVersionsDecide)
{
    struct Case {
        const char *name;
        std::optional<QVariantMap> document;
        bool asked;
    };
    const QList<Case> cases{
        {"no user document", std::nullopt, true},
        {"neither field", QVariantMap{{u"displayName"_s, u"سارة"_s}}, true},
        {"the terms only", QVariantMap{{kTos, 1}}, true},
        {"the privacy policy only", QVariantMap{{kPrivacy, 1}}, true},
        {"both at 1", kAccepted, false},
        {"terms at 0", QVariantMap{{kTos, 0}, {kPrivacy, 1}}, true},
        {"privacy at 0", QVariantMap{{kTos, 1}, {kPrivacy, 0}}, true},
        {"1.0 counts as 1", QVariantMap{{kTos, 1.0}, {kPrivacy, 1.0}}, false},
        {"an unreadable version asks nothing", QVariantMap{{kTos, u"one"_s}, {kPrivacy, 1}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LegalFixture f;
        if (c.document)
            f.seed(u"users/u1"_s, *c.document);
        // Signed in after the seeding and before `place()`, so the gate's first check finds the
        // document.
        f.auth.signIn(u"u1"_s);
        QWidget *const original = f.app;
        LegalAcceptanceGate *gate = f.place();
        // Checked first, because the application also shows during loading and would make the rows
        // that ask nothing pass too early.
        EXPECT_FALSE(gate->isLoading());
        EXPECT_EQ(gate->needsAcceptance(), c.asked);
        EXPECT_EQ(gate->showing(),
                  c.asked ? LegalAcceptanceGate::Showing::acceptance : LegalAcceptanceGate::Showing::application);
        EXPECT_EQ(f.appVisible(), !c.asked);
        // The screen may be absent or merely hidden when nothing is asked; both count as not
        // shown.
        EXPECT_EQ(f.screen() != nullptr && f.screen()->isVisibleTo(f.window.get()), c.asked);
        // The application stays the same widget, kept inside the gate.
        ASSERT_EQ(f.app.data(), original);
        EXPECT_TRUE(gate->isAncestorOf(f.app));
    }
}

TEST(LegalAcceptanceGateTest, SignedOutAndAnonymousAccountsAreNeverAsked)
{
    LegalFixture signedOut;
    EXPECT_EQ(signedOut.place()->showing(), LegalAcceptanceGate::Showing::application);
    EXPECT_TRUE(signedOut.appVisible());

    LegalFixture visitor;
    // This account has no document, which for an ordinary account means being asked; being
    // anonymous is what makes the difference.
    visitor.auth.signIn(u"visitor"_s, /*anonymous=*/true);
    EXPECT_EQ(visitor.place()->showing(), LegalAcceptanceGate::Showing::application);
    EXPECT_TRUE(visitor.appVisible());
    // Letting a visitor through must not record an acceptance for them.
    EXPECT_FALSE(visitor.stored(u"users/visitor"_s).has_value());
}

TEST(LegalAcceptanceGateTest, TheApplicationShowsWhileTheCheckRuns)
{
    LegalFixture f;
    f.auth.signIn(u"u1"_s);
    f.client.setSimulatedLatency(1s);
    LegalAcceptanceGate *gate = f.place();
    // The clock hasn't moved, so the read is still waiting and the gate hasn't decided yet.
    EXPECT_TRUE(gate->isLoading());
    EXPECT_EQ(gate->showing(), LegalAcceptanceGate::Showing::application);
    EXPECT_TRUE(f.appVisible());

    f.advance(1s);
    EXPECT_FALSE(gate->isLoading());
    EXPECT_EQ(gate->showing(), LegalAcceptanceGate::Showing::acceptance);
}

TEST(LegalAcceptanceGateTest, EveryChangeOfAccountChecksAgain)
{
    LegalFixture f;
    f.seed(u"users/accepted"_s, kAccepted);
    f.auth.signIn(u"accepted"_s);
    LegalAcceptanceGate *gate = f.place();
    EXPECT_EQ(gate->showing(), LegalAcceptanceGate::Showing::application);
    EXPECT_EQ(gate->lastSeenUserId(), u"accepted"_s);

    // Switches accounts without a sign-out in between. The newcomer has no document and so is
    // asked.
    f.auth.signIn(u"newcomer"_s);
    test::drainEvents();
    EXPECT_EQ(gate->showing(), LegalAcceptanceGate::Showing::acceptance);
    EXPECT_FALSE(f.appVisible());

    // Going back reads this account's own document again, so the newcomer's answer doesn't stick.
    f.auth.signIn(u"accepted"_s);
    test::drainEvents();
    EXPECT_EQ(gate->showing(), LegalAcceptanceGate::Showing::application);
    EXPECT_TRUE(f.appVisible());

    // The newcomer accepts on another machine meanwhile; a sign-out and back in as the same
    // account checks again and lets them through.
    f.auth.signIn(u"newcomer"_s);
    test::drainEvents();
    ASSERT_EQ(gate->showing(), LegalAcceptanceGate::Showing::acceptance);
    // Written through the trusted database, past the gate and its service, as another machine's
    // write would be.
    f.seed(u"users/newcomer"_s, kAccepted);
    f.auth.signOut();
    test::drainEvents();
    EXPECT_EQ(gate->showing(), LegalAcceptanceGate::Showing::application);
    // Signing out leaves no account behind, not even the last one seen.
    EXPECT_EQ(gate->lastSeenUserId(), std::nullopt);
    f.auth.signIn(u"newcomer"_s);
    test::drainEvents();
    EXPECT_EQ(gate->showing(), LegalAcceptanceGate::Showing::application);
}

TEST(LegalAcceptanceGateTest, AnOlderCheckNeverDecidesForTheAccountSignedInSince)
{
    LegalFixture f;
    f.seed(u"users/accepted"_s, kAccepted);
    f.auth.signIn(u"accepted"_s);
    // Applies to the first account's check, which starts in `place()` and falls due two seconds
    // later.
    f.client.setSimulatedLatency(2s);
    LegalAcceptanceGate *gate = f.place();
    ASSERT_TRUE(gate->isLoading());

    // The first account's check is still waiting when a newcomer signs in and is answered first.
    f.client.setSimulatedLatency(0ms);
    // This check starts with no latency, so it answers at once and overtakes the one still
    // waiting.
    f.auth.signIn(u"newcomer"_s);
    test::drainEvents();
    ASSERT_EQ(gate->showing(), LegalAcceptanceGate::Showing::acceptance);

    // The late answer ("nothing to accept") was about the other account: the newcomer stays asked.
    f.advance(2s);
    EXPECT_FALSE(gate->isLoading());
    // The late answer came from a document with both versions at 1. Had it been applied, this
    // would be false and the application would be uncovered for an account that accepted nothing.
    EXPECT_TRUE(gate->needsAcceptance());
    EXPECT_EQ(gate->showing(), LegalAcceptanceGate::Showing::acceptance);
    EXPECT_FALSE(f.appVisible());
}

TEST(LegalAcceptanceGateTest, AnAcceptanceFinishingAfterTheAccountChangedDecidesNothing)
{
    LegalFixture f;
    f.auth.signIn(u"first"_s);
    LegalAcceptanceGate *gate = f.place();
    ASSERT_EQ(gate->showing(), LegalAcceptanceGate::Showing::acceptance);

    // The first account presses accept; before the write is through another account signs in.
    f.client.setSimulatedLatency(1s);
    // The write starts with one second of latency and is still under way when the helper returns.
    // The latency is cleared next so that the second account's check answers at once.
    f.agreeAndAccept();
    f.client.setSimulatedLatency(0ms);
    f.auth.signIn(u"second"_s);
    test::drainEvents();
    ASSERT_EQ(gate->showing(), LegalAcceptanceGate::Showing::acceptance);
    // Kept to show below that the late result doesn't replace the second account's screen either.
    QPointer<AcceptanceScreen> secondScreen = f.screen();

    // Whatever became of the first account's write, the second account is still asked, and is
    // not shown an error about someone else's acceptance.
    f.advance(1s);
    EXPECT_TRUE(gate->needsAcceptance());
    EXPECT_EQ(gate->showing(), LegalAcceptanceGate::Showing::acceptance);
    EXPECT_EQ(f.screen(), secondScreen.data());
    EXPECT_EQ(f.snackBar(), "");
}

TEST(LegalAcceptanceGateTest, AcceptingMergesTheFieldsAndBringsTheApplicationBack)
{
    LegalFixture f;
    // The terms are at 0 and the privacy field is missing, so the account is asked. The other two
    // fields are there to show whether the write merges or replaces the document.
    f.seed(u"users/u1"_s, {{u"displayName"_s, u"سارة"_s}, {kTos, 0}, {u"shopId"_s, u"shop-7"_s}});
    f.auth.signIn(u"u1"_s);
    QWidget *const original = f.app;
    LegalAcceptanceGate *gate = f.place();
    ASSERT_EQ(gate->showing(), LegalAcceptanceGate::Showing::acceptance);
    ASSERT_FALSE(f.covers.isEmpty());
    EXPECT_TRUE(f.covers.last()) << "the root view is told to build nothing behind the screen";

    f.agreeAndAccept();
    EXPECT_FALSE(f.covers.last()) << "the application comes back";
    const QVariantMap user = f.stored(u"users/u1"_s).value_or(QVariantMap());
    EXPECT_EQ(user.value(u"displayName"_s).toString(), u"سارة"_s);
    EXPECT_EQ(user.value(u"shopId"_s).toString(), u"shop-7"_s);
    EXPECT_EQ(user.value(kTos).toLongLong(), 1);
    EXPECT_EQ(user.value(kPrivacy).toLongLong(), 1);
    // Equality is exact because the fake clock stands still during the whole test.
    EXPECT_EQ(user.value(u"legalAcceptedAt"_s).value<Timestamp>(), f.clock.now());

    EXPECT_FALSE(gate->needsAcceptance());
    EXPECT_EQ(gate->showing(), LegalAcceptanceGate::Showing::application);
    EXPECT_EQ(f.app.data(), original);
    EXPECT_TRUE(f.appVisible());
    // Being visible isn't enough: an application left disabled would take no input.
    EXPECT_TRUE(f.app->isEnabled());
    EXPECT_EQ(f.snackBar(), "");
}

TEST(LegalAcceptanceGateTest, AFailedWriteShowsTheMappedErrorAndKeepsTheScreen)
{
    LegalFixture f;
    f.auth.signIn(u"u1"_s);
    LegalAcceptanceGate *gate = f.place();
    QPointer<AcceptanceScreen> screen = f.screen();
    ASSERT_TRUE(screen);

    // Goes offline only after the gate's check has answered, so the write is the part that fails.
    f.clientContext.setOffline(true);
    f.agreeAndAccept();
    // The expected text is produced by the same mapper from the same error code, so a change of
    // wording doesn't break the test.
    const CloudError offline(cloud_codes::unavailable, u"offline"_s);
    EXPECT_EQ(f.snackBar(), ErrorMapper::getFriendlyMessage(offline).toStdString());
    // Guards the comparison above, which two empty strings would also satisfy.
    EXPECT_FALSE(f.snackBar().empty());
    EXPECT_EQ(gate->showing(), LegalAcceptanceGate::Showing::acceptance);
    EXPECT_EQ(f.screen(), screen.data());
    // The tick survives and saving has ended, so trying again takes a single press.
    EXPECT_TRUE(screen->isAgreed());
    EXPECT_FALSE(screen->isSaving());
    EXPECT_TRUE(screen->acceptButton()->isEnabled());
    // Read through the trusted context, which is not offline.
    EXPECT_FALSE(f.stored(u"users/u1"_s).has_value());

    // Back online, the same screen can try again.
    f.clientContext.setOffline(false);
    QTest::mouseClick(screen->acceptButton(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(gate->showing(), LegalAcceptanceGate::Showing::application);
    EXPECT_EQ(f.stored(u"users/u1"_s).value_or(QVariantMap()).value(kTos).toLongLong(), 1);
}

TEST(LegalAcceptanceGateTest, TheButtonWorksOnlyWhenAgreedAndNotSaving)
{
    LegalFixture f;
    f.auth.signIn(u"u1"_s);
    f.place();
    AcceptanceScreen *screen = f.screen();
    ASSERT_NE(screen, nullptr);
    QPushButton *button = screen->acceptButton();
    EXPECT_FALSE(screen->isAgreed());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(screen->acceptLabel(), u"أوافق وأكمل"_s);

    // Not ticked: pressing writes nothing.
    QTest::mouseClick(button, Qt::LeftButton);
    test::drainEvents();
    EXPECT_FALSE(f.stored(u"users/u1"_s).has_value());

    // A real click on the box, unlike the direct setChecked in the fixture's helper, so the path
    // the user takes is covered in both directions.
    QTest::mouseClick(screen->agreeBox(), Qt::LeftButton);
    EXPECT_TRUE(screen->isAgreed());
    EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(screen->agreeBox(), Qt::LeftButton);
    EXPECT_FALSE(screen->isAgreed());
    EXPECT_FALSE(button->isEnabled());

    // While the write is under way the button is off and says so.
    f.client.setSimulatedLatency(1s);
    screen->agreeBox()->setChecked(true);
    // The write now waits one second. Disabling the button meanwhile keeps a second press from
    // starting another write.
    QTest::mouseClick(button, Qt::LeftButton);
    test::drainEvents();
    EXPECT_TRUE(screen->isSaving());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(screen->acceptLabel(), u"جاري الحفظ…"_s);
    EXPECT_EQ(f.gate->showing(), LegalAcceptanceGate::Showing::acceptance);

    f.advance(1s);
    EXPECT_EQ(f.gate->showing(), LegalAcceptanceGate::Showing::application);
    EXPECT_EQ(f.stored(u"users/u1"_s).value_or(QVariantMap()).value(kPrivacy).toLongLong(), 1);
}

TEST(LegalAcceptanceGateTest, SigningOutFromTheScreenBringsTheApplicationBack)
{
    LegalFixture f;
    f.auth.signIn(u"u1"_s);
    LegalAcceptanceGate *gate = f.place();
    ASSERT_NE(f.screen(), nullptr);
    EXPECT_EQ(f.screen()->signOutButton()->text(), u"تسجيل خروج"_s);

    QTest::mouseClick(f.screen()->signOutButton(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_FALSE(f.auth.currentUser().has_value());
    EXPECT_EQ(gate->showing(), LegalAcceptanceGate::Showing::application);
    EXPECT_TRUE(f.appVisible());
    // Leaving without accepting must not create the user document.
    EXPECT_FALSE(f.stored(u"users/u1"_s).has_value());
}

TEST(LegalAcceptanceGateTest, TheScreenComesBackFreshForTheNextAccount)
{
    LegalFixture f;
    f.auth.signIn(u"first"_s);
    LegalAcceptanceGate *gate = f.place();
    // Becomes null when the screen is deleted, which is how the test proves the second account
    // gets another one.
    QPointer<AcceptanceScreen> firstScreen = f.screen();
    ASSERT_TRUE(firstScreen);
    f.agreeAndAccept();
    ASSERT_EQ(gate->showing(), LegalAcceptanceGate::Showing::application);

    f.auth.signIn(u"second"_s);
    test::drainEvents();
    // A screen released with deleteLater lives on until this runs, so the null check below depends
    // on it.
    test::flushDeletes();
    ASSERT_EQ(gate->showing(), LegalAcceptanceGate::Showing::acceptance);
    EXPECT_TRUE(firstScreen.isNull());
    ASSERT_NE(f.screen(), nullptr);
    // A tick carried over would let the second account accept with something the first one agreed
    // to.
    EXPECT_FALSE(f.screen()->isAgreed());
    EXPECT_FALSE(f.screen()->agreeBox()->isChecked());
    EXPECT_FALSE(f.screen()->acceptButton()->isEnabled());
}

TEST(LegalAcceptanceGateTest, TheDocumentsOpenTheirFullTexts)
{
    LegalFixture f;
    f.auth.signIn(u"u1"_s);
    f.place();
    AcceptanceScreen *screen = f.screen();
    ASSERT_NE(screen, nullptr);

    // The sentence reads as one line with its two links, each leading to its own document.
    QTextDocument sentence;
    // Parsing the label's HTML gives the plain sentence the user reads and the link targets, so
    // the test needn't know the addresses used inside.
    sentence.setHtml(screen->sentenceLabel()->text());
    EXPECT_EQ(sentence.toPlainText(), u"أوافق على سياسة الخصوصية وشروط الاستخدام."_s);
    QMap<QString, QString> linkOf;
    for (QTextBlock block = sentence.begin(); block.isValid(); block = block.next()) {
        // A fragment is a run of text with one format, so each link comes out apart from the words
        // around it.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isAnchor())
                linkOf.insert(fragment.text(), fragment.charFormat().anchorHref());
        }
    }
    ASSERT_EQ(linkOf.size(), 2);
    // Emitting the label's signal stands in for a click on the link, which would need its position
    // within the text.
    Q_EMIT screen->sentenceLabel()->linkActivated(linkOf.value(u"سياسة الخصوصية"_s));
    Q_EMIT screen->sentenceLabel()->linkActivated(linkOf.value(u"شروط الاستخدام"_s));
    // True stands for the privacy policy, so the order shows that each link leads to its own
    // document.
    EXPECT_EQ(f.legalPagesOpened, (QList<bool>{true, false}));

    // The cards: collapsed at first; expanded, their summary and "فتح النص الكامل".
    f.legalPagesOpened.clear();
    ASSERT_EQ(screen->cards().size(), 2);
    QList<bool> expected;
    for (LegalDocumentCard *card : screen->cards()) {
        EXPECT_FALSE(card->isExpanded());
        // The button belongs to the expanded part and must not be reachable while the card is
        // collapsed.
        EXPECT_FALSE(card->openButton()->isVisibleTo(f.window.get()));
        QTest::mouseClick(card->header(), Qt::LeftButton);
        EXPECT_TRUE(card->isExpanded());
        EXPECT_TRUE(card->summaryLabel()->isVisibleTo(f.window.get()));
        EXPECT_EQ(card->openButton()->text(), u"فتح النص الكامل"_s);
        QTest::mouseClick(card->openButton(), Qt::LeftButton);
        // Derived from each card's own title; with the order checked below, the expected list is
        // {true, false}.
        expected.append(card->title() == u"سياسة الخصوصية"_s);
    }
    EXPECT_EQ((QStringList{screen->cards()[0]->title(), screen->cards()[1]->title()}),
              (QStringList{u"سياسة الخصوصية"_s, u"شروط الاستخدام"_s}));
    EXPECT_EQ(f.legalPagesOpened, expected);
    // Opening a document leaves the screen where it is.
    EXPECT_EQ(f.gate->showing(), LegalAcceptanceGate::Showing::acceptance);
}

// A new account's acceptance is recorded by the registration right after the sign-up, while the
// gate checks the new account: however the two interleave, the account is asked only once, and
// the acceptance screen never shows while the acceptance is on its way.
TEST(LegalAcceptanceGateTest, AnAcceptanceRecordedForTheAccountAnswersTheCheck)
{
    using std::chrono::milliseconds;
    // In the second row the check falls due at 1000 ms and the write at 2000 ms, so the gate must
    // hold back its answer for a second. In the third the write is done at once and the check's
    // answer, due at 2000 ms, must not bring the screen up.
    const struct {
        const char *name;
        milliseconds read, write;  // how long the gate's check and the acceptance's write take
        bool screenShown;          // the check answered before the write began
    } cases[] = {
        {"the check answered before the write began", 0ms, 0ms, true},
        {"the check answers while the write is under way", 1000ms, 2000ms, false},
        {"the write ends before the check answers", 2000ms, 0ms, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LegalFixture f;
        LegalAcceptanceGate *gate = f.place();
        // Drops the reports made while signed out, so the list covers only what follows the
        // sign-in.
        f.covers.clear();
        f.client.setSimulatedLatency(c.read);
        f.auth.signIn(u"newcomer"_s);
        // With no read latency the check answers here, before the write exists, which is why the
        // first row does see the screen.
        test::drainEvents();
        f.client.setSimulatedLatency(c.write);
        // A QCoro task starts running when it is called, so the write is under way from here with
        // the latency just set.
        QCoro::Task<void> write = f.service.recordAcceptance();
        // Three seconds is longer than the slowest request in the table, so both the check and the
        // write are due.
        f.advance(3s);
        norvale::waitFor(std::move(write));
        test::drainEvents();
        EXPECT_EQ(f.stored(u"users/newcomer"_s).value_or(QVariantMap()).value(kTos), 1);
        EXPECT_EQ(gate->showing(), LegalAcceptanceGate::Showing::application);
        EXPECT_FALSE(gate->isLoading());
        EXPECT_FALSE(gate->needsAcceptance());
        EXPECT_TRUE(f.appVisible());
        // Searches all the reports, because a screen that appeared briefly and went away would not
        // show in the final state.
        EXPECT_EQ(f.covers.contains(true), c.screenShown);
    }
    // A write that fails leaves the account to be asked, and an acceptance recorded for another
    // account answers nothing for this one.
    LegalFixture failing;
    LegalAcceptanceGate *gate = failing.place();
    failing.client.setSimulatedLatency(1s);
    failing.auth.signIn(u"newcomer"_s);
    test::drainEvents();
    failing.client.setSimulatedLatency(2s);
    QCoro::Task<void> write = failing.service.recordAcceptance();
    // The check, due after one second, has its answer now, while the write still needs another
    // second.
    failing.advance(1s);
    ASSERT_TRUE(gate->isLoading()) << "the check waits for the write under way";
    EXPECT_EQ(gate->showing(), LegalAcceptanceGate::Showing::application);
    // Cut off halfway through the write, which then fails when it falls due at two seconds.
    failing.clientContext.setOffline(true);
    failing.advance(1s);
    // Waiting on the task rethrows its error, so this confirms that the write really failed.
    EXPECT_ANY_THROW(norvale::waitFor(std::move(write)));
    failing.clientContext.setOffline(false);
    test::drainEvents();
    EXPECT_FALSE(gate->isLoading());
    EXPECT_EQ(gate->showing(), LegalAcceptanceGate::Showing::acceptance) << "the check's answer stands";
    // Emits the service's signal by hand with another account's id; the gate has to compare it
    // with the account it is asking.
    Q_EMIT failing.service.acceptanceRecorded(u"someone-else"_s);
    EXPECT_EQ(gate->showing(), LegalAcceptanceGate::Showing::acceptance);
}
