// The cash journal on the embedded backend: movements recorded with the session's totals, one
// saga each (or the caller's), and the movement reads that bring the cloud's movements home.

#include "features/cash_drawer/cash_till.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_query.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Drives a till's cash repository and checks the outcome on the device, in the sync queue and in
// the cloud. Tests that inspect queued records go offline first, so the records stay put; going
// online then lets the queue drain into the shared cloud. Sessions are saved straight into the
// local records, because recording refuses a session the device cannot find. The read tests work
// the other way round: they seed cloud documents directly and check that reading stores them
// locally without queueing anything.
const QString kShop = u"owner1"_s;
const QString kSession = u"جلسة-1"_s;
const Timestamp kOpened = Timestamp::fromMillis(1'764'568'800'000);  // 2025-12-01T06:00Z

// Gives a 64-bit integer variant, one of the two forms in which createdAt is seeded. The other is
// QVariant::fromValue on the Timestamp itself, and the reads have to order and filter both alike.
QVariant millis(const Timestamp &at)
{
    return QVariant::fromValue<qint64>(at.toMillis());
}

// The shape a queued total takes: increment(25000) is a map holding the type marker and 25000.0.
// The queue carries an amount to add, not a resulting total, which is what lets several tills add
// to one session.
QVariantMap increment(double value)
{
    return {{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, value}};
}

// Serves both as the stored starting point and as the expected value in whole-object comparisons,
// so it must return equal sessions for equal ids. The totals stay at their defaults, and the
// opening 100000 dinars are the base of the expected cash at close.
CashDrawerSession openSession(const QString &id = kSession)
{
    CashDrawerSession s;
    s.id = id;
    s.shopId = kShop;
    s.openedByUserId = kShop;
    s.openedAt = kOpened;
    s.openingBalanceIqd = 100000;
    return s;
}

// Without an id the movement gets a generated one by the time it is saved; tests that look a
// movement up later pass their own. The default time is one minute after opening. The session is
// fixed to kSession, so a test using another session must overwrite sessionId afterwards.
CashMovement movementOf(CashMovementType type, double iqd, double usd, std::optional<double> primary = std::nullopt,
                        std::optional<QString> id = std::nullopt, Timestamp at = kOpened.addSeconds(60))
{
    // Designated initializers must follow the declaration order of the parameter struct, so a new
    // field goes in at its declared place.
    return CashMovement::create({.id = std::move(id),
                                 .shopId = kShop,
                                 .sessionId = kSession,
                                 .employeeId = kShop,
                                 .type = type,
                                 .amountIqd = iqd,
                                 .amountUsd = usd,
                                 .amountInPrimaryCurrency = primary,
                                 .reason = u"test"_s,
                                 .createdAt = at});
}

class CashDrawerRepositoryTest : public ::testing::Test {
protected:
    // The shop document naming its owner is written before the till is built, so it is already
    // there when the till first uses the cloud.
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<CashTill>(cloud, kShop);
    }

    CloudPath sessionPath(const QString &id = kSession) const
    {
        return CloudPath::fromSegments({u"shops"_s, kShop, u"cashDrawerSessions"_s, id});
    }
    // Movements sit in a subcollection of their session, so the same movement id under two
    // sessions names two documents.
    CloudPath movementPath(const QString &id, const QString &session = kSession) const
    {
        return CloudPath::fromSegments({u"shops"_s, kShop, u"cashDrawerSessions"_s, session, u"cashMovements"_s, id});
    }
    // Gives nullopt when there is no document at the path, which lets a test check that nothing
    // was uploaded. A caller that dereferences the result relies on the document being there.
    std::optional<QVariantMap> cloudDoc(const CloudPath &path) { return norvale::waitFor(cloud.trusted().get(path)).data(); }
    // Writes past the till and its queue, as if another machine had already synced the movement.
    // The session in the path and the sessionId inside the data are set separately, so the caller
    // has to keep them equal.
    void seedCloudMovement(const QString &id, QVariantMap data, const QString &session = kSession)
    {
        norvale::waitFor(cloud.trusted().set(movementPath(id, session), data));
    }

    // Declaration order matters: the cloud is built from the clock, and the till, built from the
    // cloud in SetUp, is destroyed before both. The till is held by pointer so that a test can
    // swap in a fresh one.
    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<CashTill> till;
};

// ---- recording ----

TEST_F(CashDrawerRepositoryTest, EachTypeRaisesItsOwnPairByEachCurrencysOwnAmount)
{
    using T = CashMovementType;
    using S = CashDrawerSession;
    // One movement with its expected effect on both sides. The two sides are listed apart because
    // their names can differ: a cash-in raises totalDepositsIqd on the device but is queued as
    // totalManualCashInIqd.
    struct Row {
        const char *name;
        CashMovement movement;
        // Pointers to members let a row name the fields it raises; a field left out is expected to
        // keep its starting value.
        std::vector<std::pair<double S::*, double>> raised;  // the device's totals after the movement
        QVariantMap increments;                             // none: no totals record is queued
    };
    // Amounts count by size, not sign: -150 withdrawn raises withdrawals by 150. The
    // primary-currency amount is not added to the dinars: the client paying $100 with a primary
    // amount of 150000 raises only the dollar total, by 100.
    const Row rows[] = {
        {"card sale: kept for the record only", movementOf(T::cardSalePayment, 30000, 0), {}, {}},
        {"opening float", movementOf(T::initial, 100000, 0), {}, {}},
        {"bank deposit", movementOf(T::bankDeposit, 50000, 0), {}, {}},
        {"cash sale", movementOf(T::salePayment, 25000, 0),
         {{&S::totalSalesCashIqd, 25000}}, {{u"totalSalesCashIqd"_s, increment(25000)}}},
        {"cash in of $5 and 750 dinars", movementOf(T::cashIn, 750, 5),
         {{&S::totalDepositsIqd, 750}, {&S::totalDepositsUsd, 5}},
         {{u"totalManualCashInIqd"_s, increment(750)}, {u"totalManualCashInUsd"_s, increment(5)}}},
        {"supplier paid with a negative dinar amount", movementOf(T::purchasePayment, -40000, 0, 40000),
         {{&S::totalPurchasePaymentsIqd, 40000}}, {{u"totalPurchasePaymentsIqd"_s, increment(40000)}}},
        {"client paid $100: no dinars added", movementOf(T::clientPayment, 0, 100, 150000),
         {{&S::totalClientPaymentsUsd, 100}}, {{u"totalClientPaymentsUsd"_s, increment(100)}}},
        {"dollar refund takes no dinars", movementOf(T::refundPayment, 0, 20, 30000),
         {{&S::totalRefundsUsd, 20}}, {{u"totalRefundsUsd"_s, increment(20)}}},
        {"withdrawal stored negative still counts out", movementOf(T::ownerWithdrawal, -150, 0),
         {{&S::totalWithdrawalsIqd, 150}}, {{u"totalManualCashOutIqd"_s, increment(150)}}},
        {"salary: manual cash out, never the salaries pair", movementOf(T::salaryPayment, 60000, 0),
         {{&S::totalWithdrawalsIqd, 60000}}, {{u"totalManualCashOutIqd"_s, increment(60000)}}},
        {"installment: client payments", movementOf(T::installmentPayment, 12000, 0),
         {{&S::totalClientPaymentsIqd, 12000}}, {{u"totalClientPaymentsIqd"_s, increment(12000)}}},
        {"expense", movementOf(T::expensePayment, 8000, 0),
         {{&S::totalExpensesIqd, 8000}}, {{u"totalExpensesIqd"_s, increment(8000)}}},
    };
    // Offline, the queued records stay where they are and can be read back after each movement.
    till->machine.setOnline(false);
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new session per row (s1, s2 and so on) starts its totals afresh, so no row sees the
        // amounts of an earlier one.
        const QString sessionId = u"s"_s + QString::number(++n);
        CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(openSession(sessionId));
        // The rows are const and were built for kSession, so a copy is pointed at this row's
        // session to agree with the id passed to the call.
        CashMovement movement = row.movement;
        movement.sessionId = sessionId;
        const CashMovement saved = till->cash.recordCashMovement(movement, sessionId, kShop);
        ASSERT_TRUE(saved.id.has_value());
        EXPECT_TRUE(saved.id->startsWith(u"نقدي-"_s));

        // Comparing the whole session, not just the raised fields, also catches an amount that
        // lands in a wrong total or in the other currency.
        CashDrawerSession expected = openSession(sessionId);
        for (const auto &[field, value] : row.raised)
            expected.*field = value;
        EXPECT_EQ(till->session(sessionId), expected);
        EXPECT_EQ(CashDrawerLocalRecords(*till->machine.local).getCurrentOpenSession(kShop), expected) << "the pointer copy follows";

        const std::optional<SyncTransaction> add = till->queuedById(*saved.id);
        ASSERT_TRUE(add) << "the movement's own record";
        EXPECT_EQ(add->collection, u"cashDrawerSessions/"_s + sessionId + u"/cashMovements"_s);
        EXPECT_EQ(add->data, saved.toMap());

        // The totals record's id joins the session id and the movement id, so the test can work it
        // out from the saved movement: for s4 it is cashsess_s4_, the movement id, then _totals.
        const std::optional<SyncTransaction> totals = till->queuedById(u"cashsess_"_s + sessionId + u'_' + *saved.id + u"_totals"_s);
        if (row.increments.isEmpty()) {
            EXPECT_FALSE(totals) << "a type without a total queues nothing for the session";
            continue;
        }
        ASSERT_TRUE(totals);
        EXPECT_EQ(totals->operation, SyncOperation::update);
        EXPECT_EQ(totals->collection, u"cashDrawerSessions"_s);
        // The record's own id begins with cashsess_ and can't equal the session id, so this holds
        // only when documentId is set and points the update at the session document.
        EXPECT_EQ(totals->documentId.value_or(totals->id), sessionId);
        // An exact match, so a currency with a zero amount must be left out and not queued as an
        // increment of 0.
        EXPECT_EQ(totals->data, row.increments);
        EXPECT_EQ(totals->batchId, add->batchId) << "the movement and its totals are one saga";
    }
}

TEST_F(CashDrawerRepositoryTest, TwoMovementsOfOneSessionQueueTwoTotalsRecordsDifferingOnlyInTheMovementId)
{
    till->machine.setOnline(false);
    CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(openSession());
    till->cash.recordCashMovement(movementOf(CashMovementType::salePayment, 25000, 0, {}, u"m1"_s), kSession, kShop);
    till->cash.recordCashMovement(movementOf(CashMovementType::salePayment, 5000, 0, {}, u"m2"_s), kSession, kShop);
    // The device holds the running total, 25000 + 5000 = 30000, while the two queued records below
    // keep their separate amounts. Queueing the running total as the second increment would make
    // the cloud add 55000.
    EXPECT_EQ(till->session(kSession).totalSalesCashIqd, 30000.0);
    const auto first = till->queuedById(u"cashsess_"_s + kSession + u"_m1_totals"_s);
    const auto second = till->queuedById(u"cashsess_"_s + kSession + u"_m2_totals"_s);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->data, (QVariantMap{{u"totalSalesCashIqd"_s, increment(25000)}}));
    EXPECT_EQ(second->data, (QVariantMap{{u"totalSalesCashIqd"_s, increment(5000)}}));
}

TEST_F(CashDrawerRepositoryTest, AnUnknownOrClosedSessionIsRefusedAndNothingIsStored)
{
    till->machine.setOnline(false);
    CashDrawerSession closed = openSession(u"old"_s);
    closed.status = CashDrawerStatus::closed;
    closed.endedAt = kOpened.addSeconds(3600);
    // Runs after the status and end time are set, so the stored session is a complete closed one
    // and can be compared unchanged at the end of the test.
    closed.settleClosingFigures();
    CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(closed);
    const struct {
        const char *name;
        QString sessionId;
        QString message;
    } rows[] = {
        {"unknown", u"nowhere"_s, u"Session not found for cash movement: nowhere"_s},
        {"closed", u"old"_s, CashDrawerRepository::kClosedSessionMessage},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A known id per row lets the test ask afterwards whether the refused movement was stored
        // all the same.
        CashMovement movement = movementOf(CashMovementType::salePayment, 25000, 0, {}, u"m-"_s + row.sessionId);
        movement.sessionId = row.sessionId;
        try {
            till->cash.recordCashMovement(movement, row.sessionId, kShop);
            // Reached only when recording does not throw. An exception of a type other than
            // AppError passes the catch and fails the test as well.
            ADD_FAILURE() << "recorded into a session that takes no money";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), row.message);
        }
        EXPECT_FALSE(till->holdsMovement(*movement.id));
    }
    EXPECT_TRUE(CashDrawerRepository::kClosedSessionMessage.contains(u"جلسة درج"_s)) << "the payment prompt's cue";
    EXPECT_TRUE(till->queued().isEmpty());
    EXPECT_EQ(till->session(u"old"_s), closed);
}

TEST_F(CashDrawerRepositoryTest, AFailedQueueWriteLeavesNeitherTheMovementNorTheTotals)
{
    till->machine.setOnline(false);
    CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(openSession());
    (void)till->machine.local->box(u"cash_movements"_s);
    // With the queue's box closed, queueing fails while the movement and session boxes stay
    // usable. Whatever was written for the movement before the failure has to be undone, or the
    // device would show cash that never reaches the cloud.
    till->machine.local->store()->closeBox(u"sync_queue"_s);
    EXPECT_THROW(till->cash.recordCashMovement(movementOf(CashMovementType::cashIn, 750, 5, {}, u"m1"_s), kSession, kShop),
                 std::exception);
    EXPECT_FALSE(till->holdsMovement(u"m1"_s));
    EXPECT_EQ(till->session(kSession), openSession());
    // The earlier handle belongs to the box closed above, so the box is opened again before the
    // queue is read.
    till->machine.queueBox = till->machine.local->box(u"sync_queue"_s);
    EXPECT_TRUE(till->queued().isEmpty());
}

TEST_F(CashDrawerRepositoryTest, InTheCallersSagaTheMovementWaitsForItsCommitAndGoesWithItsDiscard)
{
    // Online on purpose: a movement that slipped out ahead of its saga would have a way to reach
    // the cloud and be noticed.
    till->machine.setOnline(true);
    CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(openSession());
    // The totals travel as an update, so the session document is put in the cloud first for them
    // to land on.
    norvale::waitFor(cloud.trusted().set(sessionPath(), openSession().toJson()));
    {
        SagaScope saga = till->cash.beginSaga(u"return_r1"_s);
        till->cash.recordCashMovement(movementOf(CashMovementType::refundPayment, 9000, 0, {}, u"r1"_s), kSession, kShop,
                                      &saga);
        // A second movement of the same saga adds to what the first one staged.
        till->cash.recordCashMovement(movementOf(CashMovementType::refundPayment, 1000, 0, {}, u"r2"_s), kSession, kShop,
                                      &saga);
        // The condition never holds, so this simply lets the machine run for two seconds. An
        // absence can't be waited for, only given time to be disproved.
        till->machine.runUntil([] { return false; }, std::chrono::seconds(2));
        EXPECT_FALSE(till->holdsMovement(u"r1"_s));
        EXPECT_FALSE(cloudDoc(movementPath(u"r1"_s))) << "nothing reaches the cloud beside the batch";
        EXPECT_TRUE(till->queued().isEmpty());
    }  // the return was discarded
    EXPECT_FALSE(till->holdsMovement(u"r1"_s));
    EXPECT_EQ(till->session(kSession), openSession());
    EXPECT_TRUE(till->queued().isEmpty());

    // The same steps as the discarded saga, now with a commit, so the difference in outcome comes
    // from the commit alone.
    SagaScope saga = till->cash.beginSaga(u"return_r2"_s);
    till->cash.recordCashMovement(movementOf(CashMovementType::refundPayment, 9000, 0, {}, u"r3"_s), kSession, kShop, &saga);
    till->cash.recordCashMovement(movementOf(CashMovementType::refundPayment, 1000, 0, {}, u"r4"_s), kSession, kShop, &saga);
    saga.commit();
    EXPECT_TRUE(till->holdsMovement(u"r3"_s));
    EXPECT_TRUE(till->holdsMovement(u"r4"_s));
    // 9000 + 1000: the second refund builds on the first one's staged total. Had it started from
    // the stored session, only 1000 would remain.
    EXPECT_EQ(till->session(kSession).totalRefundsIqd, 10000.0);
    for (const SyncTransaction &t : till->queued())
        EXPECT_EQ(t.batchId, u"return_r2"_s) << t.id.toStdString();
    ASSERT_TRUE(till->machine.runUntil([&] { return till->queued().isEmpty(); }));
    EXPECT_EQ(cloudDoc(sessionPath())->value(u"totalRefundsIqd"_s).toDouble(), 10000.0);
    EXPECT_TRUE(cloudDoc(movementPath(u"r3"_s)));
}

// A sale's saga stages its cash and then may wait before it commits; whatever this till wrote
// to the session meanwhile stays, and the sale's cash is added to it.
TEST_F(CashDrawerRepositoryTest, ASagasTotalsLandOnTheSessionAsStoredWhenItCommitsKeepingWritesMadeMeanwhile)
{
    // What happens between staging and commit, and the session expected afterwards. Each row
    // stages the same 25000 sale, so salesCash is 25000 plus whatever sales the interruption adds:
    // the other saga's 4000 makes 29000.
    struct Row {
        const char *name;
        // The lambdas reach the till through the fixture when they are called, so they act on the
        // till made for their row and not on the one that existed when the table was built.
        std::function<void()> meanwhile;
        double salesCash;
        double expenses;
        bool open;
    };
    // The closed row differs from recording into a closed session, which is refused: here the
    // movement was staged while the session was open, so its cash still lands and the session
    // stays closed.
    const Row rows[] = {
        {"an expense recorded meanwhile",
         [&] { till->cash.recordCashMovement(movementOf(CashMovementType::expensePayment, 8000, 0, {}, u"e1"_s), kSession, kShop); },
         25000, 8000, true},
        {"another sale's saga committed meanwhile",
         [&] {
             SagaScope other = till->cash.beginSaga(u"sale_b"_s);
             till->cash.recordCashMovement(movementOf(CashMovementType::salePayment, 4000, 0, {}, u"b1"_s), kSession,
                                           kShop, &other);
             other.commit();
         },
         29000, 0, true},
        {"the session closed meanwhile",
         [&] { till->cash.closeSession(kSession, kShop, kShop, 100000); }, 25000, 0, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new till per row gives a new device with empty storage and queue, so the fixed ids a1
        // and kSession can be used again.
        till = std::make_unique<CashTill>(cloud, kShop);
        till->machine.setOnline(false);
        CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(openSession());
        SagaScope saga = till->cash.beginSaga(u"sale_a"_s);
        till->cash.recordCashMovement(movementOf(CashMovementType::salePayment, 25000, 0, {}, u"a1"_s), kSession, kShop,
                                      &saga);
        // Must stay between the staging above and the commit below. A commit that wrote back the
        // session as it was when staged would lose the 8000 expense or reopen the closed session.
        row.meanwhile();
        saga.commit();
        const CashDrawerSession stored = till->session(kSession);
        EXPECT_EQ(stored.totalSalesCashIqd, row.salesCash);
        EXPECT_EQ(stored.totalExpensesIqd, row.expenses);
        EXPECT_EQ(stored.isOpen(), row.open);
        EXPECT_EQ(CashDrawerLocalRecords(*till->machine.local).getCurrentOpenSession(kShop).has_value(), row.open)
            << "the pointer follows the session as stored";
    }
}

// The expense kept above is what the close counts: cash counted as expected is no difference,
// on the device and in what the close sends.
TEST_F(CashDrawerRepositoryTest, AnExpenseRecordedWhileASagaWaitedCountsInTheClose)
{
    till->machine.setOnline(false);
    CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(openSession());
    SagaScope saga = till->cash.beginSaga(u"sale_a"_s);
    till->cash.recordCashMovement(movementOf(CashMovementType::salePayment, 25000, 0, {}, u"a1"_s), kSession, kShop, &saga);
    till->cash.recordCashMovement(movementOf(CashMovementType::expensePayment, 8000, 0, {}, u"e1"_s), kSession, kShop);
    saga.commit();
    // The counted cash equals opening plus sale minus expense, 100000 + 25000 - 8000 = 117000. If
    // the commit had dropped the expense, 125000 would be expected and the difference would be
    // 8000 short.
    const CashDrawerSession closed = till->cash.closeSession(kSession, kShop, kShop, 100000 + 25000 - 8000);
    EXPECT_EQ(closed.expectedCashIqd, 117000.0);
    EXPECT_EQ(closed.differenceIqd, 0.0);
    // The loop only checks records that carry differenceIqd, so the flag makes sure that there was
    // at least one.
    bool closeQueued = false;
    for (const SyncTransaction &t : till->queued()) {
        if (t.data.contains(u"differenceIqd"_s)) {
            closeQueued = true;
            EXPECT_EQ(t.data.value(u"differenceIqd"_s).toDouble(), 0.0);
        }
    }
    EXPECT_TRUE(closeQueued);
}

TEST_F(CashDrawerRepositoryTest, TwoMachinesOfflineInOneSessionAddUpOnceOnline)
{
    // A second device with its own storage and queue on the same cloud and shop.
    CashTill other(cloud, kShop);
    norvale::waitFor(cloud.trusted().set(sessionPath(), openSession().toJson()));
    for (CashTill *t : {till.get(), &other}) {
        t->machine.setOnline(false);
        CashDrawerLocalRecords(*t->machine.local).saveCashDrawerSession(openSession());
    }
    till->cash.recordCashMovement(movementOf(CashMovementType::salePayment, 25000, 0, {}, u"a1"_s), kSession, kShop);
    other.cash.recordCashMovement(movementOf(CashMovementType::salePayment, 10000, 0, {}, u"b1"_s), kSession, kShop);
    other.cash.recordCashMovement(movementOf(CashMovementType::cashIn, 0, 5, {}, u"b2"_s), kSession, kShop);
    // Copied while still offline, because the queue is emptied once the till is online. It holds
    // the a1 movement and its increment of 25000, which are replayed below.
    const QList<SyncTransaction> pending = till->queued();

    for (CashTill *t : {till.get(), &other}) {
        t->machine.setOnline(true);
        ASSERT_TRUE(t->machine.runUntil([&] { return t->queued().isEmpty(); }));
    }
    QVariantMap doc = *cloudDoc(sessionPath());
    // 25000 from one till and 10000 from the other. Had the tills sent their own totals instead of
    // increments, the later one would have replaced the earlier.
    EXPECT_EQ(doc.value(u"totalSalesCashIqd"_s).toDouble(), 35000.0);
    EXPECT_EQ(doc.value(u"totalManualCashInUsd"_s).toDouble(), 5.0);
    EXPECT_EQ(doc.value(u"totalManualCashInIqd"_s).toDouble(), 0.0);
    // The id x stands for no real movement; its path is built only to take the parent, which is
    // the session's movement collection.
    const QuerySnapshot movements = norvale::waitFor(
        cloud.trusted().get(CloudQuery::collection(movementPath(u"x"_s).parent())));
    QStringList ids;
    for (const DocumentSnapshot &d : movements.docs())
        ids.append(d.id());
    EXPECT_EQ(ids, (QStringList{u"a1"_s, u"b1"_s, u"b2"_s}));

    // The same records again, as after a crash between the write and its removal: nothing is added.
    for (SyncTransaction t : pending) {
        // The batch these records belonged to has already gone through, so its marks are cleared
        // and they are queued again as single records.
        t.batchId.reset();
        t.batchToken.reset();
        t.batchCommitted = false;
        till->machine.queue->add(t);
    }
    till->run(till->machine.sync->syncNow());
    ASSERT_TRUE(till->machine.runUntil([&] { return till->queued().isEmpty(); }));
    doc = *cloudDoc(sessionPath());
    // Applying the replayed increment again would give 60000, so an update already carried out has
    // to be recognised and skipped.
    EXPECT_EQ(doc.value(u"totalSalesCashIqd"_s).toDouble(), 35000.0);
}

// ---- reads ----

QVariantMap cloudMovement(CashMovementType type, double iqd, const QVariant &createdAt, const QString &session = kSession)
{
    QVariantMap map = movementOf(type, iqd, 0).toMap();
    map.insert(u"sessionId"_s, session);
    map.insert(u"createdAt"_s, createdAt);
    return map;
}

TEST_F(CashDrawerRepositoryTest, ACloudSnapshotOfTheSessionIsStoredAsItIsWithoutQueueingAnything)
{
    for (int i = 0; i < 99; ++i) {
        const Timestamp at = kOpened.addSeconds(i);
        // Half as the queue writes them, half as the direct write does.
        const QVariant createdAt = i % 2 ? millis(at) : QVariant::fromValue(at);
        // Padded to three digits, so the ids run from m000 to m098 and m098 is the newest dated
        // movement, 98 seconds after opening.
        seedCloudMovement(u"m%1"_s.arg(i, 3, 10, QChar(u'0')), cloudMovement(CashMovementType::salePayment, 1000, createdAt));
    }
    // Brings the count to 100. The unreadable date must neither drop the movement from the list
    // nor be replaced in storage.
    seedCloudMovement(u"undated"_s, cloudMovement(CashMovementType::cashOut, 10, u"damaged"_s));
    till->machine.setOnline(true);
    CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(openSession());

    const auto stream = till->cash.getSessionCashMovementsStream(kSession, kShop);
    QList<CashMovement> last;
    QObject context;
    // The list and the context are declared before the subscription, so they are destroyed after
    // it and the callback can't write to a dead list.
    const DeltaSubscription subscription = stream->listen(&context, [&](const QList<CashMovement> &list) { last = list; });
    ASSERT_TRUE(till->machine.runUntil([&] { return last.size() == 100; }));
    EXPECT_TRUE(till->queued().isEmpty()) << "what the cloud holds is not sent back";
    EXPECT_EQ(till->session(kSession), openSession()) << "reading movements raises no total";
    EXPECT_EQ(cloudDoc(movementPath(u"undated"_s))->value(u"createdAt"_s), u"damaged"_s);
    EXPECT_EQ(till->machine.local->box(u"cash_movements"_s)->get(u"undated"_s).toMap().value(u"createdAt"_s),
              u"damaged"_s) << "kept as the cloud holds it, not as the time of reading";
    // Newest first, and a movement the device holds keeps its id.
    EXPECT_EQ(last.at(1).id, u"m098"_s);
    // These two neighbours were stored in different forms, m098 as a timestamp and m097 as
    // milliseconds, so the order holds across both. The undated movement takes the place before
    // them, at index 0.
    EXPECT_GT(last.at(1).createdAt, last.at(2).createdAt);
}

TEST_F(CashDrawerRepositoryTest, ASessionKnownOnlyToTheCloudAnswersEmptyFirstThenItsNewestFifty)
{
    // Ids c00 to c59, one second apart. The newest fifty are c10 to c59, which makes c09 the first
    // one left out.
    for (int i = 0; i < 60; ++i)
        seedCloudMovement(u"c%1"_s.arg(i, 2, 10, QChar(u'0')),
                          cloudMovement(CashMovementType::salePayment, 500, millis(kOpened.addSeconds(i))));
    till->machine.setOnline(true);
    EXPECT_TRUE(till->cash.getSessionCashMovements(kSession, kShop).isEmpty()) << "never waits on the cloud";
    QList<CashMovement> later;
    ASSERT_TRUE(till->machine.runUntil([&] {
        // Reads the local records and not the repository, so what arrives was fetched by the
        // single call above and not by the polling.
        later = CashDrawerLocalRecords(*till->machine.local).getSessionCashMovements(kShop, kSession);
        return !later.isEmpty();
    }));
    EXPECT_EQ(till->cash.getSessionCashMovements(kSession, kShop).size(), 50);
    EXPECT_TRUE(till->holdsMovement(u"c59"_s));
    EXPECT_FALSE(till->holdsMovement(u"c09"_s)) << "only the newest fifty";
    EXPECT_TRUE(till->queued().isEmpty());
}

TEST_F(CashDrawerRepositoryTest, ARangeIncludesBothEndsAndMergesTheCloudsMovementsByIdOnline)
{
    // An hour with both ends included: a movement at exactly 3600 seconds counts, and one a
    // millisecond later does not.
    const Timestamp start = kOpened;
    const Timestamp end = kOpened.addSeconds(3600);
    till->machine.setOnline(false);
    CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(openSession());
    using T = CashMovementType;
    const auto record = [&](const QString &id, T type, Timestamp at) {
        till->cash.recordCashMovement(movementOf(type, 1000, 0, {}, id, at), kSession, kShop);
    };
    record(u"at-start"_s, T::salePayment, start);
    record(u"at-end"_s, T::salePayment, end);
    record(u"after-end"_s, T::salePayment, end.addMillis(1));
    // Inside the range, so only the type filter can keep it out of the sales list.
    record(u"other-type"_s, T::cashIn, end.addSeconds(-1));
    record(u"shared"_s, T::salePayment, start.addSeconds(10));
    const auto ids = [](const QList<CashMovement> &list) {
        QStringList out;
        for (const CashMovement &m : list)
            out.append(m.id.value_or(u"-"_s));
        return out;
    };
    const QList<T> sales{T::salePayment};
    EXPECT_EQ(ids(till->run(till->cash.getCashMovementsByTypesForDateRange(kShop, start, end, sales))),
              (QStringList{u"at-end"_s, u"shared"_s, u"at-start"_s}));
    // Recorded after the first read: the next one has it.
    record(u"later"_s, T::salePayment, start.addSeconds(5));

    // Another machine's movements of the range, one as milliseconds, one as a timestamp, and one
    // the device holds too (its copy wins).
    seedCloudMovement(u"elsewhere-ms"_s, cloudMovement(T::salePayment, 2000, millis(start.addSeconds(20)), u"s0"_s), u"s0"_s);
    // Filed under session s0, not kSession: the range read covers the shop's movements across
    // sessions.
    seedCloudMovement(u"elsewhere-ts"_s, cloudMovement(T::salePayment, 3000, QVariant::fromValue(start.addSeconds(30)), u"s0"_s), u"s0"_s);
    seedCloudMovement(u"elsewhere-late"_s, cloudMovement(T::salePayment, 3000, millis(end.addSeconds(1)), u"s0"_s), u"s0"_s);
    EXPECT_EQ(ids(till->run(till->cash.getCashMovementsByTypesForDateRange(kShop, start, end, sales))),
              (QStringList{u"at-end"_s, u"shared"_s, u"later"_s, u"at-start"_s})) << "offline: the device alone";

    till->machine.setOnline(true);
    ASSERT_TRUE(till->machine.runUntil([&] { return till->queued().isEmpty(); }));
    // Seeded only once the queue is empty, as the till's own upload of this movement could
    // otherwise overwrite the 99999. The two copies now differ, so the merged amount shows which
    // one was kept.
    seedCloudMovement(u"shared"_s, cloudMovement(T::salePayment, 99999, millis(start.addSeconds(10))));
    const QList<CashMovement> merged = till->run(till->cash.getCashMovementsByTypesForDateRange(kShop, start, end, sales));
    // Newest first across both sources: the end, then 30, 20, 10 and 5 seconds after the start,
    // then the start itself. The shared id appears once, and the cloud movement a second past the
    // end is left out.
    EXPECT_EQ(ids(merged), (QStringList{u"at-end"_s, u"elsewhere-ts"_s, u"elsewhere-ms"_s, u"shared"_s, u"later"_s, u"at-start"_s}));
    for (const CashMovement &m : merged) {
        if (m.id == u"shared"_s) {
            EXPECT_EQ(m.amountIqd, 1000.0) << "the device's copy";
        }
    }
    EXPECT_TRUE(till->holdsMovement(u"elsewhere-ts"_s)) << "brought home";
    EXPECT_TRUE(till->queued().isEmpty()) << "and not sent back";

    // Every type when none is named.
    EXPECT_TRUE(ids(till->run(till->cash.getCashMovementsByTypesForDateRange(kShop, start, end, {}))).contains(u"other-type"_s));
}

} // namespace
} // namespace norvale::test
