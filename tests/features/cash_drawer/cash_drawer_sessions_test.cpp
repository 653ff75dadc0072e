// Drawer sessions on the embedded backend: opening (reused or new, one saga), closing against the
// counted cash, the open session and its stream, and the lists of past sessions.

#include "features/cash_drawer/cash_till.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_query.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"

#include "core/cloud/field_value.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// One id serves as the shop, its owner and, unless a test names someone else, the user who opens
// and closes.
const QString kShop = u"owner1"_s;
const Timestamp kOpened = Timestamp::fromMillis(1'764'568'800'000);  // 2025-12-01T06:00Z

// Builds a session with a float of 50000 and no totals. A closed one is also given an end, a
// closer and settled figures, because reading it back settles it again and it would otherwise not
// compare equal to the original.
CashDrawerSession sessionOf(const QString &id, Timestamp openedAt = kOpened,
                            CashDrawerStatus status = CashDrawerStatus::open)
{
    CashDrawerSession s;
    s.id = id;
    s.shopId = kShop;
    s.openedByUserId = kShop;
    s.openedAt = openedAt;
    s.openingBalanceIqd = 50000;
    s.status = status;
    if (status == CashDrawerStatus::closed) {
        s.endedAt = openedAt.addSeconds(3600);
        s.closedByUserId = kShop;
        // No cash has been counted at this point. A test that sets a count afterwards has to
        // settle again, as the range test does.
        s.settleClosingFigures();
    }
    return s;
}

// One till on a shared cloud, with a clock the test controls. The helpers read and write the
// device's records and the cloud's documents directly, so a test can prepare either side and check
// it without going through the repository calls under test.
class CashDrawerRepositorySessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shop's document, naming its owner, is in the cloud before the till for that shop is
        // built.
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<CashTill>(cloud, kShop);
        // Two hours after kOpened, so sessions opened or closed during a test get a time that
        // differs from the default start of the prepared ones.
        clock.setNow(kOpened.addSeconds(7200));
    }

    CloudPath sessionPath(const QString &id) const
    {
        return CloudPath::fromSegments({u"shops"_s, kShop, u"cashDrawerSessions"_s, id});
    }
    // Writes the full stored form, totals included, over the document at that path. The session
    // must have an id, since the path is built from it.
    void seedCloud(const CashDrawerSession &session)
    {
        norvale::waitFor(cloud.trusted().set(sessionPath(*session.id), session.toJson()));
    }
    // The callers dereference the result directly, so use it that way only for a document the test
    // knows to exist.
    std::optional<QVariantMap> cloudDoc(const QString &id) { return norvale::waitFor(cloud.trusted().get(sessionPath(id))).data(); }
    // Takes the till as an argument because a test can run more than one, each with records of its
    // own.
    QList<CashMovement> movementsOf(CashTill &t, const QString &sessionId)
    {
        return CashDrawerLocalRecords(*t.machine.local).getSessionCashMovements(kShop, sessionId);
    }
    // The device's record of which session is open, kept beside the sessions themselves. Closing
    // has to clear it as well as change the session, so the two are checked separately.
    std::optional<CashDrawerSession> pointer(CashTill &t) { return CashDrawerLocalRecords(*t.machine.local).getCurrentOpenSession(kShop); }

    FakeClock clock;
    // Takes the clock, which therefore has to be declared first. Members are destroyed in reverse
    // order, so the till goes before the cloud it uses.
    SharedCloud cloud{clock};
    std::unique_ptr<CashTill> till;
};

// ---- closing ----

TEST_F(CashDrawerRepositorySessionTest, ClosingComparesTheCountedCashWithTheExpectedInEachCurrency)
{
    // Dinars: 100 + 250 + 50 + 20 come in and 10 + 5 + 15 + 40 go out, which leaves 350 expected.
    // Dollars: 10 - 2 = 8. The dinar count is 349 in each row, one short, so only the dollar count
    // varies.
    CashDrawerSession s = sessionOf(u"s1"_s);
    s.openingBalanceIqd = 100;
    s.totalSalesCashIqd = 250;
    s.totalClientPaymentsIqd = 50;
    s.totalDepositsIqd = 20;
    s.totalRefundsIqd = 10;
    s.totalWithdrawalsIqd = 5;
    s.totalExpensesIqd = 15;
    s.totalPurchasePaymentsIqd = 40;
    s.totalSalesCashUsd = 10;
    s.totalRefundsUsd = 2;
    struct Row {
        const char *name;
        std::optional<double> countedUsd;
        std::optional<double> differenceUsd;
    };
    const Row rows[] = {
        {"dollars counted as expected", 8.0, 0.0},
        {"dollars counted short", 5.0, -3.0},
        {"dollars not counted: no difference, never a shortage of all of them", std::nullopt, std::nullopt},
    };
    // The session exists on the device alone, and closing it must work without the cloud.
    till->machine.setOnline(false);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Puts the open session back over the closed copy the previous row left, so that each row
        // closes it anew.
        CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(s);
        const CashDrawerSession closed = till->cash.closeSession(u"s1"_s, kShop, u"closer"_s, 349, row.countedUsd);
        EXPECT_EQ(closed.expectedCashIqd, 350.0);
        EXPECT_EQ(closed.differenceIqd, -1.0);
        EXPECT_EQ(closed.closingCashIqd, 349.0);
        EXPECT_EQ(closed.expectedCashUsd, 8.0);
        EXPECT_EQ(closed.closingCashUsd, row.countedUsd);
        EXPECT_EQ(closed.differenceUsd, row.differenceUsd);
        EXPECT_EQ(closed.status, CashDrawerStatus::closed);
        EXPECT_EQ(closed.closedByUserId, u"closer"_s);
        // The end is the clock's time, which the test doesn't move between the close and this
        // check.
        EXPECT_EQ(closed.endedAt, clock.now());
        EXPECT_EQ(till->session(u"s1"_s), closed) << "the device holds the closed copy";
        EXPECT_FALSE(pointer(*till)) << "a closed session leaves the pointer";
    }
}

TEST_F(CashDrawerRepositorySessionTest, TheClosingUpdateCarriesNoTotalsSoAnotherTillsIncrementsSurvive)
{
    // The device and the cloud start from the same session with 1000 of sales. The cloud's total
    // then rises to 4000 while this till is offline, so a close that sent its totals would bring
    // it back down to 1000.
    CashDrawerSession s = sessionOf(u"s1"_s);
    s.totalSalesCashIqd = 1000;
    seedCloud(s);
    till->machine.setOnline(false);
    CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(s);
    // Meanwhile another till of the shop sold into the same session: the cloud holds more.
    norvale::waitFor(cloud.trusted().update(sessionPath(u"s1"_s), {{u"totalSalesCashIqd"_s, 4000.0}}));

    // Expected here is the float of 50000 plus the 1000 this till knows of, and 51000 is counted.
    till->cash.closeSession(u"s1"_s, kShop, kShop, 51000);
    const QList<SyncTransaction> queued = till->queued();
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued.first().operation, SyncOperation::update);
    EXPECT_EQ(queued.first().collection, u"cashDrawerSessions"_s);
    // Pins the exact set of fields in the update. A field added to the close fails here until
    // someone has decided that it may overwrite what the cloud holds.
    QStringList keys = queued.first().data.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{u"closedByUserId"_s, u"closingCashIqd"_s, u"closingCashUsd"_s, u"differenceIqd"_s,
                                 u"differenceUsd"_s, u"endedAt"_s, u"expectedCashIqd"_s, u"expectedCashUsd"_s,
                                 u"status"_s}));

    till->machine.setOnline(true);
    // An empty queue means the close has been sent, so the document can be read after this.
    ASSERT_TRUE(till->machine.runUntil([&] { return till->queued().isEmpty(); }));
    const QVariantMap doc = *cloudDoc(u"s1"_s);
    EXPECT_EQ(doc.value(u"status"_s), u"closed"_s);
    // The raw document keeps the figure of the closing till although its total is now 4000. The
    // two are brought together when a session is read from it, which the next test checks.
    EXPECT_EQ(doc.value(u"expectedCashIqd"_s).toDouble(), 51000.0);
    EXPECT_EQ(doc.value(u"totalSalesCashIqd"_s).toDouble(), 4000.0) << "the other till's sale stands";
}

// The close is made with partial knowledge and corrected on reading. The till expects 51000 and
// counts 54000, a surplus of 3000 for the moment; once the other till's 3000 is in the totals, the
// expected cash is 54000 and the difference is gone.
TEST_F(CashDrawerRepositorySessionTest, AClosedSessionExpectsTheCashOfEveryTillOnceTheirMovementsAreIn)
{
    CashDrawerSession s = sessionOf(u"s1"_s, kOpened);
    s.totalSalesCashIqd = 1000;
    seedCloud(s);
    CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(s);
    till->machine.setOnline(false);
    const CashDrawerSession closed = till->cash.closeSession(u"s1"_s, kShop, kShop, 54000);
    EXPECT_EQ(closed.expectedCashIqd, 51000.0) << "all this till knows of";
    // Another till sold 3,000 into the same session before it heard of the close.
    norvale::waitFor(cloud.trusted().update(sessionPath(u"s1"_s), {{u"totalSalesCashIqd"_s, FieldValue::increment(3000.0)}}));

    till->machine.setOnline(true);
    ASSERT_TRUE(till->machine.runUntil([&] { return till->queued().isEmpty(); }));
    // Read as a session and not as a plain map, because reading is what works out the expected
    // cash from the totals.
    const CashDrawerSession there = CashDrawerSession::fromFirestore(norvale::waitFor(cloud.trusted().get(sessionPath(u"s1"_s))));
    EXPECT_EQ(there.status, CashDrawerStatus::closed);
    EXPECT_EQ(there.expectedCashIqd, 54000.0) << "the float and both tills' sales";
    EXPECT_EQ(there.differenceIqd, 0.0) << "no shortage that never happened";

    // Read back, the device's closed copy takes the cloud's totals and figures.
    (void)till->run(till->cash.getSessionsForDateRange(kShop, kOpened.addSeconds(-60), kOpened.addSeconds(60)));
    // The device's copy still had 1000 of sales until the range was fetched; fetching is what
    // refreshed it. The range reaches a minute to each side of the session's start so that it is
    // included.
    const CashDrawerSession here = till->session(u"s1"_s);
    EXPECT_EQ(here.totalSalesCashIqd, 4000.0);
    EXPECT_EQ(here.expectedCashIqd, 54000.0);
    EXPECT_EQ(here.differenceIqd, 0.0);
    // Covers the fields not named above: the device and the cloud now agree on the whole session.
    EXPECT_EQ(here, there);
}

TEST_F(CashDrawerRepositorySessionTest, ClosingASessionTheDeviceDoesNotHoldFailsAndQueuesNothing)
{
    try {
        till->cash.closeSession(u"nowhere"_s, kShop, kShop, 0);
        FAIL() << "closed a session the device doesn't hold";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), u"Session not found locally for closing."_s);
    }
    // The failure comes before the queue is touched, so no update for an unknown session is left
    // to be sent.
    EXPECT_TRUE(till->queued().isEmpty());
}

// ---- opening ----

TEST_F(CashDrawerRepositorySessionTest, AnOpenSessionOnTheDeviceIsReturnedUnchangedWithNoMovement)
{
    // The device's own open session settles the matter. The till is online and the cloud holds
    // another one opened a minute later, yet that one is neither returned nor stored as current.
    const CashDrawerSession held = sessionOf(u"held"_s);
    CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(held);
    till->machine.setOnline(true);
    seedCloud(sessionOf(u"elsewhere"_s, kOpened.addSeconds(60)));
    // 999 differs from the held float of 50000, so a float that was overwritten would show in the
    // comparison.
    const CashDrawerSession opened = till->run(till->cash.openSession(kShop, kShop, 999));
    EXPECT_EQ(opened, held) << "its float stays; the new amount is ignored";
    EXPECT_TRUE(movementsOf(*till, u"held"_s).isEmpty());
    EXPECT_TRUE(till->queued().isEmpty());
}

// Follows a new session through each place it is written: the device's session record, the
// pointer, the opening movement, the queue and in the end the cloud.
TEST_F(CashDrawerRepositorySessionTest, OfflineWithNoneANewSessionIsOpenedWithItsInitialMovementInOneSaga)
{
    seedCloud(sessionOf(u"elsewhere"_s));  // not asked: offline
    till->machine.setOnline(false);
    const CashDrawerSession opened = till->run(till->cash.openSession(kShop, u"cashier7"_s, 0));
    // Stops the test here if there is no id, since the lines below dereference it.
    ASSERT_TRUE(opened.id && opened.id->startsWith(u"جلسة-"_s));
    EXPECT_TRUE(opened.isOpen());
    EXPECT_EQ(opened.openedByUserId, u"cashier7"_s);
    EXPECT_EQ(opened.openedAt, clock.now());
    EXPECT_EQ(opened.openingBalanceIqd, 0.0);
    EXPECT_EQ(till->session(*opened.id), opened);
    EXPECT_EQ(pointer(*till), opened);

    const QList<CashMovement> movements = movementsOf(*till, *opened.id);
    ASSERT_EQ(movements.size(), 1) << "a float of 0 is recorded too";
    EXPECT_EQ(movements.first().type, CashMovementType::initial);
    EXPECT_EQ(movements.first().amountIqd, 0.0);
    EXPECT_EQ(movements.first().reason, u"Initial cash drawer balance"_s);
    EXPECT_EQ(movements.first().employeeId, u"cashier7"_s);
    EXPECT_EQ(movements.first().createdAt, opened.openedAt);

    // The queued add goes under the session's own id, which is how it is found here.
    const std::optional<SyncTransaction> add = till->queuedById(*opened.id);
    ASSERT_TRUE(add);
    EXPECT_EQ(add->operation, SyncOperation::add);
    EXPECT_EQ(add->collection, u"cashDrawerSessions"_s);
    // The mark is appended at the end while the keys of a QVariantMap come in order, so the list
    // is sorted before the comparison.
    QStringList keys = opened.toJson().keys();
    keys.append(u"pendingUnique"_s);
    keys.sort();
    EXPECT_EQ(add->data.keys(), keys) << "the whole session, marked";
    EXPECT_EQ(add->data.value(u"pendingUnique"_s), true);
    // The mark doesn't disturb a read: the queued data still gives the same session.
    EXPECT_EQ(CashDrawerSession::fromJson(add->data), opened);
    // The mark belongs to the queued write alone. The device's record, stored under the shop and
    // session ids joined by an underscore, must not carry it.
    EXPECT_FALSE(till->machine.local->box(u"cash_drawer_sessions"_s)
                     ->get(kShop + u'_' + *opened.id).toMap().contains(u"pendingUnique"_s));
    for (const SyncTransaction &t : till->queued())
        EXPECT_EQ(t.batchId, add->batchId) << "the session and its opening movement are one saga";
    // Exactly the session and its opening movement; together with the shared batch id this shows
    // that nothing was queued outside the saga.
    EXPECT_EQ(till->queued().size(), 2);

    till->machine.setOnline(true);
    ASSERT_TRUE(till->machine.runUntil([&] { return till->queued().isEmpty(); }));
    EXPECT_EQ(cloudDoc(*opened.id)->value(u"status"_s), u"open"_s);
}

TEST_F(CashDrawerRepositorySessionTest, AFailedOpeningLeavesNoSessionPointerOrMovement)
{
    // Only the queue's box is closed below, so the boxes for sessions and movements could still be
    // written. Finding them empty afterwards means a failed opening leaves nothing half done on
    // the device.
    till->machine.setOnline(false);
    (void)till->machine.local->box(u"cash_movements"_s);
    (void)till->machine.local->box(u"cash_drawer_sessions"_s);
    till->machine.local->store()->closeBox(u"sync_queue"_s);
    EXPECT_THROW(till->run(till->cash.openSession(kShop, kShop, 25000)), std::exception);
    EXPECT_TRUE(CashDrawerLocalRecords(*till->machine.local).getAllCashDrawerSessions(kShop).isEmpty());
    EXPECT_FALSE(pointer(*till));
    EXPECT_TRUE(till->machine.local->box(u"cash_movements"_s)->keys().isEmpty());
    // The box is opened again and handed back to the machine before the queue is looked at.
    till->machine.queueBox = till->machine.local->box(u"sync_queue"_s);
    EXPECT_TRUE(till->queued().isEmpty());
}

TEST_F(CashDrawerRepositorySessionTest, OnlineTheCloudsOpenSessionIsReusedUnlessTheDeviceHoldsItClosed)
{
    till->machine.setOnline(true);
    const CashDrawerSession cloudOpen = sessionOf(u"cloud-open"_s);
    seedCloud(cloudOpen);
    // The 7000 is ignored: the session keeps the float it has in the cloud, 50000, just as a
    // session found on the device does.
    const CashDrawerSession reused = till->run(till->cash.openSession(kShop, kShop, 7000));
    EXPECT_EQ(reused, cloudOpen);
    EXPECT_EQ(pointer(*till), cloudOpen) << "stored on the device";
    EXPECT_TRUE(movementsOf(*till, u"cloud-open"_s).isEmpty()) << "nothing recorded for a reused session";
    EXPECT_TRUE(till->queued().isEmpty());

    // Closed here while the cloud still reads open, as while the close waits in the queue.
    const CashDrawerSession closedHere = till->cash.closeSession(u"cloud-open"_s, kShop, kShop, 50000);
    // Lets the close reach the cloud first. Otherwise it could be sent after the next line and
    // turn the document closed again in the middle of the test.
    ASSERT_TRUE(till->machine.runUntil([&] { return till->queued().isEmpty(); }));
    // Writes the open version back over the closed document, which gives a cloud that lags behind
    // without relying on timing.
    seedCloud(cloudOpen);
    const CashDrawerSession fresh = till->run(till->cash.openSession(kShop, kShop, 7000));
    // The device's closed copy outweighs the cloud's open one, so a new session is started, this
    // time with the 7000 as its float.
    EXPECT_NE(fresh.id, cloudOpen.id);
    EXPECT_EQ(fresh.openingBalanceIqd, 7000.0);
    EXPECT_EQ(till->session(u"cloud-open"_s), closedHere) << "closed stays closed";
    EXPECT_EQ(pointer(*till), fresh);
}

// ---- the open session ----

TEST_F(CashDrawerRepositorySessionTest, TheCurrentOpenSessionComesFromTheDeviceElseTheCloudOnline)
{
    // The cloud has an open session from the start; what changes in this test is whether the till
    // can ask for it and whether the device already knows it closed.
    seedCloud(sessionOf(u"cloud-open"_s));
    till->machine.setOnline(false);
    EXPECT_FALSE(till->run(till->cash.getCurrentOpenSession(kShop))) << "offline: the device alone";

    till->machine.setOnline(true);
    const std::optional<CashDrawerSession> found = till->run(till->cash.getCurrentOpenSession(kShop));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, u"cloud-open"_s);
    // Asking is enough to store the session: the device now has it as its current one and could
    // answer the next call offline.
    EXPECT_EQ(pointer(*till), found);

    // The device closed it; the cloud still reads open, as while the close waits in the queue.
    const CashDrawerSession closed = till->cash.closeSession(u"cloud-open"_s, kShop, kShop, 50000);
    ASSERT_TRUE(till->machine.runUntil([&] { return till->queued().isEmpty(); }));
    // The same staged lag as in the opening test: the close has been sent, then the older open
    // copy is put back.
    seedCloud(*found);
    // None, although the till is online and the cloud shows an open session, because the device
    // knows that session as closed.
    EXPECT_FALSE(till->run(till->cash.getCurrentOpenSession(kShop)));
    EXPECT_EQ(till->session(u"cloud-open"_s), closed) << "the cloud's open copy is not stored over it";
    EXPECT_FALSE(pointer(*till));
}

// Both rows have the same two sessions, one on each side. Offline the other one can't be seen, so
// the result has no conflict, no remote id and a last flag of false; online that flag is true,
// which separates "no conflict" from "nobody answered".
TEST_F(CashDrawerRepositorySessionTest, TheConflictCheckTellsAnAnswerFromNoAnswer)
{
    CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(sessionOf(u"mine"_s));
    seedCloud(sessionOf(u"theirs"_s, kOpened.addSeconds(5)));
    struct Row {
        const char *name;
        bool online;
        SessionConflictResult expected;
        QString printed;
    };
    const Row rows[] = {
        {"offline: never a conflict", false, {false, u"mine"_s, std::nullopt, false},
         u"SessionConflictResult(hasConflict: false, localId: mine, remoteId: null)"_s},
        {"online: two sessions", true, {true, u"mine"_s, u"theirs"_s, true},
         u"SessionConflictResult(hasConflict: true, localId: mine, remoteId: theirs)"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        till->machine.setOnline(row.online);
        const SessionConflictResult result = till->run(till->cash.checkOpenSessionConflict(kShop));
        // The comparison is needed beside the printed text, because the text leaves out the last
        // flag.
        EXPECT_EQ(result, row.expected);
        EXPECT_EQ(result.toString(), row.printed);
    }
}

TEST_F(CashDrawerRepositorySessionTest, TheStreamFollowsTheDevicesOpenSessionAndACloseOnAnotherClient)
{
    till->machine.setOnline(true);
    const auto stream = till->cash.getOpenSessionStream(kShop);
    // Collects what the stream emits. It is declared before the subscription that writes to it, so
    // it is destroyed after it.
    QList<std::optional<CashDrawerSession>> seen;
    QObject context;
    const DeltaSubscription subscription =
        stream->listen(&context, [&](const std::optional<CashDrawerSession> &s) { seen.append(s); });
    // An emission holding none is itself an answer. The test waits for it so that later checks can
    // tell a change from the first value.
    ASSERT_TRUE(till->machine.runUntil([&] { return !seen.isEmpty(); }));
    EXPECT_FALSE(seen.first()) << "nothing open anywhere";

    // Another client opens a session: it is saved here and emitted.
    CashTill other(cloud, kShop);
    // A second device of the same shop: it shares the cloud but has its own storage and queue.
    other.machine.setOnline(true);
    const CashDrawerSession opened = other.run(other.cash.openSession(kShop, kShop, 10000));
    // The other till has to send the session before this one can hear of it.
    ASSERT_TRUE(other.machine.runUntil([&] { return other.queued().isEmpty(); }));
    // Checks that the last emission holds a session before reading its id, since none is a valid
    // emission too.
    ASSERT_TRUE(till->machine.runUntil([&] { return seen.last() && seen.last()->id == opened.id; }));
    EXPECT_EQ(pointer(*till)->id, opened.id);

    // A close on the other client turns it closed here.
    const CashDrawerSession closedThere = other.cash.closeSession(*opened.id, kShop, kShop, 10000);
    ASSERT_TRUE(other.machine.runUntil([&] { return other.queued().isEmpty(); }));
    // None again once the close arrives. The wait is on the stream, and the device's record is
    // checked after it.
    ASSERT_TRUE(till->machine.runUntil([&] { return !seen.last(); }));
    EXPECT_FALSE(till->session(*opened.id).isOpen());
    EXPECT_EQ(till->session(*opened.id).expectedCashIqd, closedThere.expectedCashIqd);
    EXPECT_TRUE(till->queued().isEmpty()) << "adopting the cloud's close queues nothing";

    // A session opened and closed here.
    const CashDrawerSession mine = till->run(till->cash.openSession(kShop, kShop, 0));
    // The same stream must also report what happens on this device, not only what comes from the
    // cloud.
    ASSERT_TRUE(till->machine.runUntil([&] { return seen.last() && seen.last()->id == mine.id; }));
    till->cash.closeSession(*mine.id, kShop, kShop, 0);
    ASSERT_TRUE(till->machine.runUntil([&] { return !seen.last(); }));
}

// ---- past sessions ----

TEST_F(CashDrawerRepositorySessionTest, TheLastClosedSessionIsStrictlyBeforeTheTime)
{
    // The ends lie at exactly this time, one millisecond before it and one hour before it, while
    // the openings are in another order. Sorting by the opening, or including the time itself,
    // would pick the wrong session.
    const Timestamp at = kOpened.addSeconds(10 * 3600);
    CashDrawerSession equal = sessionOf(u"equal"_s, kOpened.addSeconds(3600), CashDrawerStatus::closed);
    equal.endedAt = at;
    CashDrawerSession earlier = sessionOf(u"earlier"_s, kOpened, CashDrawerStatus::closed);
    earlier.endedAt = at.addMillis(-1);
    CashDrawerSession older = sessionOf(u"older"_s, kOpened.addSeconds(-7200), CashDrawerStatus::closed);
    older.endedAt = at.addSeconds(-3600);
    // Saved out of order and with an open session among them, which has no end and so can't be an
    // answer.
    for (const CashDrawerSession &s : {older, equal, earlier, sessionOf(u"open"_s, at.addSeconds(-60))})
        CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(s);
    EXPECT_EQ(till->cash.getLastClosedSessionBefore(kShop, at), earlier);
    // One millisecond past the older session's end is enough to find it; asked for exactly that
    // end, as below, there is nothing before it.
    EXPECT_EQ(till->cash.getLastClosedSessionBefore(kShop, older.endedAt->addMillis(1)), older);
    EXPECT_FALSE(till->cash.getLastClosedSessionBefore(kShop, older.endedAt.value()));
}

// Sessions are picked by their opening, with a little slack: one opened 500 ms past the end is
// listed, those 1500 ms outside either limit are not. The result has the latest opening first.
TEST_F(CashDrawerRepositorySessionTest, ARangeListsASessionHeldOnBothSidesOnceAsTheDevicesCopy)
{
    const Timestamp start = kOpened;
    const Timestamp end = kOpened.addSeconds(3600);
    CashDrawerSession shared = sessionOf(u"shared"_s, start.addSeconds(60), CashDrawerStatus::closed);
    shared.closingCashIqd = 1000;
    // Settled again because the count was set after the helper had done it: 1000 counted against a
    // float of 50000 gives -49000.
    shared.settleClosingFigures();
    // The two copies share an id but disagree on being closed, so the merged list shows which one
    // was taken.
    CashDrawerSession sharedInCloud = shared;
    sharedInCloud.status = CashDrawerStatus::open;  // its close is still on the way there
    sharedInCloud.endedAt.reset();
    seedCloud(sharedInCloud);
    seedCloud(sessionOf(u"cloud-only"_s, start.addSeconds(120), CashDrawerStatus::closed));
    seedCloud(sessionOf(u"cloud-late"_s, end.addSeconds(2), CashDrawerStatus::closed));
    CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(shared);
    CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(sessionOf(u"just-after"_s, end.addMillis(500), CashDrawerStatus::closed));
    CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(sessionOf(u"too-late"_s, end.addMillis(1500), CashDrawerStatus::closed));
    CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(sessionOf(u"too-early"_s, start.addMillis(-1500), CashDrawerStatus::closed));
    // Reduces a list to its ids, so that one comparison checks membership, order and duplicates
    // together.
    const auto ids = [](const QList<CashDrawerSession> &list) {
        QStringList out;
        for (const CashDrawerSession &s : list)
            out.append(s.id.value_or(u"-"_s));
        return out;
    };

    till->machine.setOnline(false);
    EXPECT_EQ(ids(till->run(till->cash.getSessionsForDateRange(kShop, start, end))),
              (QStringList{u"just-after"_s, u"shared"_s}));

    till->machine.setOnline(true);
    const QList<CashDrawerSession> merged = till->run(till->cash.getSessionsForDateRange(kShop, start, end));
    // By opening time: 3600.5 seconds after the start, then 120, then 60. The shared session is
    // listed once although both sides hold it.
    EXPECT_EQ(ids(merged), (QStringList{u"just-after"_s, u"cloud-only"_s, u"shared"_s}));
    EXPECT_EQ(merged.at(2), shared) << "the device's copy";
    EXPECT_EQ(till->session(u"shared"_s), shared) << "closed stays closed";
    EXPECT_EQ(till->session(u"cloud-only"_s).id, u"cloud-only"_s) << "stored on the device";
    // Storing what the cloud returned must not be queued as a change of this device.
    EXPECT_TRUE(till->queued().isEmpty());
}

} // namespace
} // namespace norvale::test
