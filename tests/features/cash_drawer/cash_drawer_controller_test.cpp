// The drawer actions on the embedded backend: who may open and close, the settling of a session
// only the device believes in, and the refusal of a second action while one runs.

#include "features/cash_drawer/cash_till.h"

#include "core/base/app_error.h"
#include "features/cash_drawer/application/cash_drawer_controller.h"
#include "shared/features/access_sources.h"
#include "support/forwarding_database.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Serves as the shop's id, its owner's id and the default account, so the default user of these
// tests is the owner.
const QString kShop = u"owner1"_s;
const Timestamp kOpened = Timestamp::fromMillis(1'764'568'800'000);  // 2025-12-01T06:00Z

// Leaves the status at its default, open, and sets no totals. The expected cash is therefore the
// opening 20000 until a test adds sales or expenses.
CashDrawerSession sessionOf(const QString &id, Timestamp openedAt = kOpened)
{
    CashDrawerSession s;
    s.id = id;
    s.shopId = kShop;
    s.openedByUserId = kShop;
    s.openedAt = openedAt;
    s.openingBalanceIqd = 20000;
    return s;
}

// Empty when nothing was thrown, which is how tests check for success. Exceptions that are not an
// AppError pass through and fail the test.
QString messageOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const AppError &e) {
        return e.message();
    }
    return {};
}

class CashDrawerControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<CashTill>(cloud, kShop);
        // One hour after kOpened, so sessions from sessionOf lie in the past, and a closing made
        // on the device ends at kOpened + 3600 s.
        clock.setNow(kOpened.addSeconds(3600));
        // The shared pointer has an empty owner and merely points at the till's repository, so the
        // controller must not be used once that till is gone. The account is read through the
        // lambda when it is needed, so a test can change it after this.
        controller = std::make_unique<CashDrawerController>(CashDrawerController::Services{
            std::shared_ptr<CashDrawerRepository>(std::shared_ptr<void>(), &till->cash), &shop, &employee,
            [this] { return account; }});
    }

    CloudPath sessionPath(const QString &id) const
    {
        return CloudPath::fromSegments({u"shops"_s, kShop, u"cashDrawerSessions"_s, id});
    }
    // Writes straight to the cloud with trusted access, past the device and its queue, as if
    // another machine had done it. The session must have an id.
    void seedCloud(const CashDrawerSession &session)
    {
        norvale::waitFor(cloud.trusted().set(sessionPath(*session.id), session.toJson()));
    }
    std::optional<QVariantMap> cloudDoc(const QString &id) { return norvale::waitFor(cloud.trusted().get(sessionPath(id))).data(); }
    // What the device itself takes for the open session, read afresh from the local records
    // without asking the cloud.
    std::optional<CashDrawerSession> pointer() { return CashDrawerLocalRecords(*till->machine.local).getCurrentOpenSession(kShop); }
    QList<CashDrawerSession> sessions() { return CashDrawerLocalRecords(*till->machine.local).getAllCashDrawerSessions(kShop); }
    void open(double float_) { till->run(controller->openSession(float_)); }
    std::optional<CashDrawerSession> close(double counted) { return till->run(controller->closeSession(counted)); }
    // Keeps this shop's queue records on the device while it is online.
    void holdQueue() { till->machine.sync->setSignedInShop(u"another-shop"_s); }

    // The till is built on the cloud, and the controller points at the till, the sources and the
    // account. Being declared last, the controller is destroyed first.
    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<CashTill> till;
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {}})};
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    std::optional<QString> account = kShop;
    std::unique_ptr<CashDrawerController> controller;
};

// ---- who may ----

TEST_F(CashDrawerControllerTest, OnlyAnOwnerOrAManagerOpensAndCloses)
{
    struct Row {
        const char *name;
        EmployeeState employee;
        QString account;
        bool allowed;
    };
    // A manager is allowed by the role in the record, but an owner must also be on the shop
    // owner's account: the stored Owner on c1 is refused. Without a record the account alone
    // decides. While the record is loading or has failed, even the owner is refused, since nothing
    // is known for certain.
    const Row rows[] = {
        {"owner", EmployeeState::withRole(u"Owner"_s), kShop, true},
        {"manager", EmployeeState::withRole(u"Manager"_s), u"m1"_s, true},
        {"cashier", EmployeeState::withRole(u"Cashier"_s), u"c1"_s, false},
        {"no record, the shop's owner", EmployeeState::noRecord(), kShop, true},
        {"no record, another account", EmployeeState::noRecord(), u"stranger"_s, false},
        {"a stored Owner on another account", EmployeeState::withRole(u"Owner"_s), u"c1"_s, false},
        {"record still loading", EmployeeState::loading(), kShop, false},
        {"record failed to load", EmployeeState::failed(), kShop, false},
    };
    // Offline, what an allowed row opens and closes stays on this device and can't come back from
    // the cloud in a later row.
    till->machine.setOnline(false);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        employee.setEmployeeState(row.employee);
        account = row.account;
        const QString opened = messageOf([&] { open(5000); });
        if (!row.allowed) {
            EXPECT_EQ(opened, u"ما عندك صلاحية لإدارة درج النقود"_s);
            EXPECT_FALSE(pointer());
            // A session someone else opened stays open too.
            CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(sessionOf(u"other"_s));
            // There is an open session at this point, so the refusal must come from the missing
            // right. Without one, closing could fail for the other reason, with another message.
            EXPECT_EQ(messageOf([&] { close(0); }), u"ما عندك صلاحية لإدارة درج النقود"_s);
            EXPECT_TRUE(pointer() && pointer()->isOpen());
            // The next row has to start without an open session, or its opening would be refused
            // as already open.
            CashDrawerLocalRecords(*till->machine.local).clearCurrentOpenSession(kShop);
            continue;
        }
        EXPECT_EQ(opened, QString());
        ASSERT_TRUE(pointer());
        EXPECT_EQ(pointer()->openingBalanceIqd, 5000.0);
        // The session names the acting account, m1 in the manager's row, and not the shop's owner.
        EXPECT_EQ(pointer()->openedByUserId, row.account);
        // With an opening balance of 5000 and no movements, 5000 is expected, so the counted 5000
        // leaves a difference of 0.
        const std::optional<CashDrawerSession> closed = close(5000);
        ASSERT_TRUE(closed);
        EXPECT_EQ(closed->differenceIqd, 0.0);
        EXPECT_EQ(closed->closedByUserId, row.account);
        EXPECT_FALSE(pointer());
    }
}

TEST_F(CashDrawerControllerTest, WithoutAShopOrAnAccountNothingOpensOrCloses)
{
    till->machine.setOnline(false);
    account.reset();
    EXPECT_EQ(messageOf([&] { open(0); }), u"User or shop not available to open a session."_s);
    account = kShop;
    // The account is back by now, so the loading shop alone must be enough for a refusal.
    shop.setShopState(ShopState::loading());
    EXPECT_EQ(messageOf([&] { open(0); }), u"User or shop not available to open a session."_s);
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {}}));
    EXPECT_EQ(messageOf([&] { close(0); }), u"User, shop, or active session not available to close session."_s)
        << "no open session";
    // A refused action must leave neither a session nor a queue record behind.
    EXPECT_TRUE(sessions().isEmpty());
    EXPECT_TRUE(till->queued().isEmpty());
}

// ---- the device and the cloud ----

TEST_F(CashDrawerControllerTest, TheSameSessionOnBothSidesIsAlreadyOpen)
{
    till->machine.setOnline(true);
    open(1000);
    // Once the queue is empty the cloud holds the session too. Before that, the test would cover a
    // session whose creation is still queued, which is another case.
    ASSERT_TRUE(till->machine.runUntil([&] { return till->queued().isEmpty(); }));
    const CashDrawerSession held = *pointer();
    EXPECT_EQ(messageOf([&] { open(2000); }), u"A cash drawer session is already open."_s);
    EXPECT_EQ(pointer(), held);
    EXPECT_EQ(sessions().size(), 1);
    EXPECT_TRUE(till->queued().isEmpty());
}

TEST_F(CashDrawerControllerTest, TwoDifferentSessionsAreAConflictThatChangesNothing)
{
    const CashDrawerSession mine = sessionOf(u"mine"_s);
    seedCloud(mine);
    CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(mine);
    // The cloud now has two open sessions while the device knows only the first. Neither may be
    // closed to make room, as both could be in use.
    const CashDrawerSession theirs = sessionOf(u"theirs"_s, kOpened.addSeconds(60));
    seedCloud(theirs);
    till->machine.setOnline(true);
    EXPECT_EQ(messageOf([&] { open(2000); }), u"A cash drawer session is already open."_s);
    EXPECT_EQ(pointer(), mine);
    EXPECT_EQ(cloudDoc(u"theirs"_s)->value(u"status"_s), u"open"_s);
    EXPECT_EQ(cloudDoc(u"mine"_s)->value(u"status"_s), u"open"_s);
    EXPECT_TRUE(till->queued().isEmpty());
}

TEST_F(CashDrawerControllerTest, AGhostTheCloudHoldsClosedIsAdoptedClosedAndANewSessionOpens)
{
    CashDrawerSession ghost = sessionOf(u"ghost"_s);
    CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(ghost);
    // The same session as closed by a manager on another machine: without sales the expected cash
    // is the opening 20000, and the same amount was counted.
    CashDrawerSession closedThere = ghost;
    closedThere.status = CashDrawerStatus::closed;
    closedThere.endedAt = kOpened.addSeconds(600);
    closedThere.closedByUserId = u"m1"_s;
    closedThere.closingCashIqd = 20000;
    closedThere.expectedCashIqd = 20000;
    closedThere.expectedCashUsd = 0;
    closedThere.differenceIqd = 0;
    seedCloud(closedThere);
    till->machine.setOnline(true);
    open(3000);
    // The device must take over the closing by m1 at kOpened + 600 s. A closing of its own would
    // name kShop, end at kOpened + 3600 s and have no counted cash.
    EXPECT_EQ(till->session(u"ghost"_s), closedThere) << "the cloud's closing, with its figures";
    ASSERT_TRUE(pointer());
    EXPECT_NE(pointer()->id, u"ghost"_s);
    EXPECT_EQ(pointer()->openingBalanceIqd, 3000.0);
    // The new session's own records may be in the queue, so it is searched for the ghost instead
    // of being expected empty. A record without a document id is matched by its own id.
    for (const SyncTransaction &t : till->queued())
        EXPECT_NE(t.documentId.value_or(t.id), u"ghost"_s) << "adopting queues nothing";
}

TEST_F(CashDrawerControllerTest, AGhostTheCloudNeverGotIsClosedWithItsFiguresAndQueued)
{
    CashDrawerSession ghost = sessionOf(u"ghost"_s);
    ghost.totalSalesCashIqd = 45000;
    ghost.totalExpensesIqd = 5000;
    CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(ghost);
    // The machine has to be online to learn that the cloud lacks the session, yet the queue record
    // must stay to be inspected. Naming another shop as signed in allows both.
    holdQueue();
    till->machine.setOnline(true);
    open(0);

    const CashDrawerSession closed = till->session(u"ghost"_s);
    EXPECT_FALSE(closed.isOpen());
    EXPECT_EQ(closed.closedByUserId, kShop);
    EXPECT_EQ(closed.endedAt, clock.now());
    // 20000 at the opening plus 45000 in sales minus 5000 in expenses makes 60000.
    EXPECT_EQ(closed.expectedCashIqd, 60000.0);
    EXPECT_FALSE(closed.closingCashIqd) << "nobody counted it";
    EXPECT_FALSE(closed.differenceIqd);
    const std::optional<SyncTransaction> add = till->queuedById(u"ghost"_s);
    ASSERT_TRUE(add);
    // An add and not an update, because the cloud has no document that could be updated. That is
    // why the record has to carry the whole session.
    EXPECT_EQ(add->operation, SyncOperation::add);
    EXPECT_EQ(CashDrawerSession::fromJson(add->data), closed) << "the closed session whole, totals included";
    ASSERT_TRUE(pointer());
    EXPECT_NE(pointer()->id, u"ghost"_s);

    // Signing the shop in again lets its records go out, and the sync below sends them.
    till->machine.sync->setSignedInShop(kShop);
    till->run(till->machine.sync->syncNow());
    ASSERT_TRUE(till->machine.runUntil([&] { return till->queued().isEmpty(); }));
    const QVariantMap doc = *cloudDoc(u"ghost"_s);
    EXPECT_EQ(doc.value(u"status"_s), u"closed"_s);
    EXPECT_EQ(doc.value(u"totalSalesCashIqd"_s).toDouble(), 45000.0) << "its figures reached the cloud";
}

TEST_F(CashDrawerControllerTest, NoGhostIsSettledWithoutACloudAnswerOrWhileItsWorkIsQueued)
{
    struct Row {
        const char *name;
        std::function<void()> arrange;
    };
    // In the first two rows the cloud can't say what it knows of the session. In the last two it
    // could answer, but work on the session still waits in the queue, so its absence from the
    // cloud proves nothing. Each arrangement runs on the till made for its row, since the lambdas
    // reach it through the fixture.
    const Row rows[] = {
        {"offline",
         [&] {
             CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(sessionOf(u"s"_s));
             till->machine.setOnline(false);
         }},
        {"the cloud does not answer",
         [&] {
             CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(sessionOf(u"s"_s));
             till->machine.setOnline(true);
             // The device takes itself for online while its connection to the cloud is cut, so the
             // question is asked but gets no answer.
             till->machine.context.setOffline(true);
         }},
        {"its creation is queued",
         [&] {
             till->machine.setOnline(false);
             open(0);
             // Must come before going online, or the queued creation could be sent and the row
             // would no longer test what it names.
             holdQueue();
             till->machine.setOnline(true);
         }},
        {"a movement of it is queued",
         [&] {
             till->machine.setOnline(false);
             CashDrawerLocalRecords(*till->machine.local).saveCashDrawerSession(sessionOf(u"s"_s));
             till->cash.recordCashMovement(
                 CashMovement::create({.shopId = kShop, .sessionId = u"s"_s, .employeeId = kShop,
                                       .type = CashMovementType::salePayment, .amountIqd = 9000, .amountUsd = 0,
                                       .reason = u"sale"_s, .createdAt = kOpened.addSeconds(30)}),
                 u"s"_s, kShop);
             holdQueue();
             till->machine.setOnline(true);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new till for each row, so that one row's session and queue don't reach the next. The
        // old controller points at the old till's repository, so it is replaced right after,
        // before anything uses it.
        till = std::make_unique<CashTill>(cloud, kShop);
        controller = std::make_unique<CashDrawerController>(CashDrawerController::Services{
            std::shared_ptr<CashDrawerRepository>(std::shared_ptr<void>(), &till->cash), &shop, &employee,
            [this] { return account; }});
        row.arrange();
        // The arrangement must have left an open session, which is dereferenced here and has to be
        // unchanged after the refused opening.
        const CashDrawerSession before = *pointer();
        EXPECT_EQ(messageOf([&] { open(1000); }), u"A cash drawer session is already open."_s);
        EXPECT_EQ(pointer(), before) << "still open, untouched";
        EXPECT_EQ(sessions().size(), 1);
    }
}

// ---- one action at a time ----

// Queries that answer a second late, so an action is still running when the next one comes.
class SlowQueries final : public ForwardingDatabase {
public:
    SlowQueries(CloudDatabase &inner, Clock &clock) : ForwardingDatabase(inner), m_clock(clock) {}
    using CloudDatabase::get;
    // Slows down queries alone. Declaring this overload would hide the others of the same name,
    // which the using line above keeps visible.
    QCoro::Task<QuerySnapshot> get(CloudQuery query) override
    {
        // Waits on the clock passed in, here the test's fake one, so the delay follows the test's
        // time and the action stays suspended until that moves on.
        co_await m_clock.sleep(std::chrono::seconds(1));
        // The query was taken by value and lives in the coroutine's frame, so it is still there
        // after the wait and can be moved on.
        co_return co_await m_inner.get(std::move(query));
    }

private:
    Clock &m_clock;
};

TEST_F(CashDrawerControllerTest, ASecondActionWhileTheFirstRunsDoesNothing)
{
    Machine &m = till->machine;
    SlowQueries slow(m.database, clock);
    // Shares the till's local store and sync service, so pointer(), sessions() and queued() show
    // what this repository does. Only the cloud database is swapped.
    auto cash = std::make_shared<CashDrawerRepository>(slow, *m.local, *m.sync, &m.auth, till->ids, till->movements,
                                                       RepositoryEnvironment{&clock, &m.connectivity});
    controller = std::make_unique<CashDrawerController>(
        CashDrawerController::Services{cash, &shop, &employee, [this] { return account; }});
    m.setOnline(true);
    QList<bool> busy;
    // The list and the slow database are locals while the controller is a member, so the actions
    // started here have to be finished before the test body ends.
    QObject::connect(controller.get(), &CashDrawerController::busyChanged, [&](bool b) { busy.append(b); });
    // A QCoro task starts at once and runs to its first suspension, so the controller is already
    // busy when this call returns.
    QCoro::Task<void> first = controller->openSession(1000);
    ASSERT_TRUE(controller->isBusy()) << "the first opening waits on the cloud";
    till->run(controller->openSession(2000));  // would fail "already open" if it ran
    till->run(std::move(first));
    // One pair of changes, from the first opening. The ignored second call must not switch the
    // state, or the screen would show the controller as free while the first still runs.
    EXPECT_EQ(busy, (QList<bool>{true, false}));
    ASSERT_EQ(sessions().size(), 1);
    EXPECT_EQ(pointer()->openingBalanceIqd, 1000.0);

    // Found through the cloud this time, so the close waits on it.
    ASSERT_TRUE(m.runUntil([&] { return till->queued().isEmpty(); }));
    // With the device's own pointer cleared, closing has to find the session by a query, and that
    // is where it is held up. The queue was emptied first so that the cloud has the session to be
    // found.
    CashDrawerLocalRecords(*m.local).clearCurrentOpenSession(kShop);
    QCoro::Task<std::optional<CashDrawerSession>> closing = controller->closeSession(1000);
    ASSERT_TRUE(controller->isBusy());
    // The second close returns nothing and its count of 1 is dropped, so the closed session below
    // shows the 1000 of the first.
    EXPECT_FALSE(till->run(controller->closeSession(1)));
    const std::optional<CashDrawerSession> closed = till->run(std::move(closing));
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->closingCashIqd, 1000.0);
    EXPECT_FALSE(controller->isBusy());
}

} // namespace
} // namespace norvale::test
