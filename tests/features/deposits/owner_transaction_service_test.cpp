// The owner's deposits and withdrawals on the embedded backend: who may record, the record and its
// movement as one saga, and the three live lists with their fills from the cloud.

#include "features/deposits/owner_transaction_till.h"

#include "core/base/app_error.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/deposits/data/owner_transaction_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// One id serves as both the shop and its owner's user id, so the calls below pass kShop where
// either is meant.
const QString kShop = u"owner1"_s;

class OwnerTransactionServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shop's document, naming its owner, is in the cloud before the till is built on it.
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<OwnerTransactionTill>(cloud, kShop);
        // Tests start offline and look at what waits in the queue; only the test of the cloud fill
        // goes online.
        till->till.machine.setOnline(false);
    }

    // Saves an open session straight into the device's records, without the service. Tests that
    // expect an empty queue call it first, so this save must not queue anything itself.
    CashDrawerSession openSession(const QString &id = u"s1"_s)
    {
        CashDrawerSession s;
        s.id = id;
        s.shopId = kShop;
        s.openedByUserId = kShop;
        s.openedAt = till->till.machine.clock.now();
        CashDrawerLocalRecords(till->local()).saveCashDrawerSession(s);
        return s;
    }

    // A record of the shop as the device holds it, `minutes` after a fixed moment.
    void storeLocal(const QString &id, const QString &type, int minutes)
    {
        // The date depends only on `minutes`, so a larger number is always a newer record and the
        // expected order of a list can be worked out by hand.
        OwnerTransaction t;
        t.id = id;
        t.shopId = kShop;
        t.userId = kShop;
        t.amountIqd = 1000;
        t.amountInPrimaryCurrency = 1000;
        t.date = Timestamp::fromMillis(1'709'276'400'000).addSeconds(60LL * minutes);
        t.type = type;
        OwnerTransactionLocalRecords(till->local()).saveOwnerTransaction(kShop, t);
    }

    // Puts a record straight into the shop's cloud collection, past the device. The id is given
    // only in the path, since the stored map doesn't carry it. The amount is 2000, against 1000
    // for the device's records.
    void storeCloud(const QString &id, const QString &type, int minutes)
    {
        OwnerTransaction t;
        t.shopId = kShop;
        t.userId = kShop;
        t.amountIqd = 2000;
        t.amountInPrimaryCurrency = 2000;
        t.date = Timestamp::fromMillis(1'709'276'400'000).addSeconds(60LL * minutes);
        t.type = type;
        norvale::waitFor(cloud.trusted().set(CloudPath::parse(QString(u"shops/owner1/owner_transactions/"_s + id)), t.toMap()));
    }

    // The lists a stream delivered while the clock ran for `seconds`.
    QList<QList<OwnerTransaction>> collect(const std::shared_ptr<OwnerTransactionService::Stream> &stream, int seconds = 2)
    {
        QList<QList<OwnerTransaction>> lists;
        QObject context;
        // The subscription is held in a local so that it lasts while the clock runs and ends on
        // return, before the list its callback writes to goes out of scope.
        DeltaSubscription sub = stream->listen(&context, [&](const QList<OwnerTransaction> &l) { lists.append(l); });
        // The condition is never met, so the wait ends by time alone and later deliveries are
        // collected as well as the first.
        till->till.machine.runUntil([] { return false; }, std::chrono::seconds(seconds));
        return lists;
    }

    // Keeps the order of the list, so comparing ids also checks the sorting.
    static QStringList idsOf(const QList<OwnerTransaction> &list)
    {
        QStringList ids;
        for (const OwnerTransaction &t : list)
            ids.append(t.id);
        return ids;
    }

    // The order of these members matters: the cloud is built on the clock and the till on the
    // cloud, and destruction runs the other way, so the till goes first.
    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<OwnerTransactionTill> till;
};

// Each row spoils one condition and tries both a deposit and a withdrawal. The right message is
// not enough: records, movements and the queue must all still be empty afterwards.
TEST_F(OwnerTransactionServiceTest, RefusalsComeInTheirOrderAndWriteNothing)
{
    enum class Account { signedOut, owner, manager, cashier, loading, otherShop };
    struct Row {
        const char *name;
        Account account;
        // Whether an open session is saved first. The rows about the account have one, so a
        // missing session can't be the cause of their refusal.
        bool session;
        QString message;
    };
    const Row rows[] = {
        {"signed out", Account::signedOut, true, OwnerTransactionService::kNotSignedIn},
        {"a manager", Account::manager, true, OwnerTransactionService::kOwnerOnly},
        {"a cashier", Account::cashier, true, OwnerTransactionService::kOwnerOnly},
        {"a role still loading", Account::loading, true, OwnerTransactionService::kOwnerOnly},
        {"another shop", Account::otherShop, true, OwnerTransactionService::kOwnerOnly},
        {"the owner without a session", Account::owner, false, OwnerTransactionService::kNoSession},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A sign-out or a changed role would carry over to the next row, so each row gets its own
        // till.
        till = std::make_unique<OwnerTransactionTill>(cloud, kShop);
        till->till.machine.setOnline(false);
        if (row.session)
            openSession();
        switch (row.account) {
        case Account::signedOut: till->till.machine.auth.signOutNow(); break;
        case Account::owner: break;
        case Account::manager: till->employee.setEmployeeState(EmployeeState::withRole(u"manager"_s)); break;
        case Account::cashier: till->employee.setEmployeeState(EmployeeState::withRole(u"cashier"_s)); break;
        case Account::loading: till->employee.setEmployeeState(EmployeeState::loading()); break;
        // The device now works in shop2 while the calls below still ask for kShop.
        case Account::otherShop: till->shop.setShopState(ShopState::of(ShopAccess{u"shop2"_s, kShop, {}, u"IQD"_s})); break;
        }
        for (bool deposit : {true, false}) {
            try {
                till->run(deposit ? till->service.recordDeposit(kShop, 500, 500, std::nullopt)
                                  : till->service.recordWithdrawal(kShop, 500, 500, u"x"_s));
                // Reached only when nothing was thrown, which means the recording went through.
                ADD_FAILURE() << "recorded";
            } catch (const AppError &e) {
                EXPECT_EQ(e.message(), row.message);
            }
        }
        EXPECT_TRUE(OwnerTransactionLocalRecords(till->local()).getAllOwnerTransactions(kShop).isEmpty());
        EXPECT_TRUE(CashDrawerLocalRecords(till->local()).getAllCashMovements(kShop).isEmpty());
        EXPECT_TRUE(till->till.queued().isEmpty());
    }
}

// Records one deposit without a note and one withdrawal with a note, then checks four results: the
// stored records, the drawer movements, the session's totals and the queued batches.
TEST_F(OwnerTransactionServiceTest, EachRecordingIsTheRecordAndItsMovementInOneBatch)
{
    openSession();
    till->run(till->service.recordDeposit(kShop, 5000, 5000, std::nullopt));
    // The clock moves on so that the two recordings don't share a moment.
    till->till.machine.clock.advance(std::chrono::seconds(1));
    till->run(till->service.recordWithdrawal(kShop, 1500, 1500, u"x"_s));

    QList<OwnerTransaction> records = OwnerTransactionLocalRecords(till->local()).getAllOwnerTransactions(kShop);
    ASSERT_EQ(records.size(), 2);
    const auto byType = [&](const QString &type) {
        // Returns a copy and dereferences the match at once, so a record of the asked type has to
        // exist.
        return *std::find_if(records.cbegin(), records.cend(), [&](const OwnerTransaction &t) { return t.type == type; });
    };
    const OwnerTransaction deposit = byType(u"deposit"_s);
    const OwnerTransaction withdrawal = byType(u"withdrawal"_s);
    EXPECT_TRUE(deposit.id.startsWith(u"معاملة-"_s));
    EXPECT_EQ(deposit.userId, kShop);
    EXPECT_EQ(deposit.amountUsd, 0);
    EXPECT_FALSE(deposit.note);
    // Read as the raw map under shop id, underscore and record id, because the optional in the
    // struct can't show whether the key `note` is there with a null value.
    const QVariantMap stored = till->local().box(u"owner_transactions"_s)->get(kShop + u'_' + deposit.id).toMap();
    EXPECT_TRUE(stored.contains(u"note"_s) && stored.value(u"note"_s).isNull());
    EXPECT_EQ(stored.value(u"amountUsd"_s).toDouble(), 0.0);
    EXPECT_EQ(withdrawal.note, u"x"_s);

    // Keyed by type, so the size checked below is the number of different types.
    QHash<CashMovementType, CashMovement> movements;
    for (const CashMovement &m : CashDrawerLocalRecords(till->local()).getAllCashMovements(kShop))
        movements.insert(m.type, m);
    ASSERT_EQ(movements.size(), 2);
    // A deposit without a note gets this fixed reason, while the withdrawal's note "x" becomes its
    // movement's reason.
    EXPECT_EQ(movements.value(CashMovementType::ownerDeposit).reason, u"Owner deposit"_s);
    EXPECT_EQ(movements.value(CashMovementType::ownerDeposit).amountIqd, 5000);
    EXPECT_EQ(movements.value(CashMovementType::ownerDeposit).amountUsd, 0);
    EXPECT_EQ(movements.value(CashMovementType::ownerWithdrawal).reason, u"x"_s);
    EXPECT_EQ(movements.value(CashMovementType::ownerWithdrawal).amountUsd, 0);
    const CashDrawerSession session = till->till.session(u"s1"_s);
    // The totals are kept apart, 5000 in and 1500 out, not netted to 3500.
    EXPECT_EQ(session.totalDepositsIqd, 5000);
    EXPECT_EQ(session.totalWithdrawalsIqd, 1500);

    // Groups the queue by batch id and keeps the collections each batch touches; an entry without
    // a batch id lands under the empty key.
    QHash<QString, QSet<QString>> collectionsByBatch;
    for (const SyncTransaction &t : till->till.queued())
        collectionsByBatch[t.batchId.value_or(QString())].insert(t.collection);
    const QSet<QString> oneRecording{u"owner_transactions"_s, u"cashDrawerSessions/s1/cashMovements"_s,
                                     u"cashDrawerSessions"_s};
    // The batch id is built from the record's id, so each recording has its own batch. Equal sets
    // mean that no collection is missing and no other one is touched.
    EXPECT_EQ(collectionsByBatch.value(u"owner_transaction_"_s + deposit.id), oneRecording);
    EXPECT_EQ(collectionsByBatch.value(u"owner_transaction_"_s + withdrawal.id), oneRecording);
}

// The record and its movement stand or fall together: once the movement throws, neither may be
// listed and nothing may wait in the queue.
TEST_F(OwnerTransactionServiceTest, AMovementThatFailsLeavesNoListedRecord)
{
    // The device names an open session it does not hold: the movement can't be recorded.
    CashDrawerSession ghost = openSession(u"ghost"_s);
    // Removes only the session's own entry, stored under "owner1_ghost".
    till->local().box(u"cash_drawer_sessions"_s)->remove(kShop + u"_ghost"_s);
    EXPECT_THROW(till->run(till->service.recordWithdrawal(kShop, 500, 500, std::nullopt)), AppError);
    EXPECT_TRUE(OwnerTransactionLocalRecords(till->local()).getAllOwnerTransactions(kShop).isEmpty()) << "a retry can't make a duplicate";
    EXPECT_TRUE(CashDrawerLocalRecords(till->local()).getAllCashMovements(kShop).isEmpty());
    EXPECT_TRUE(till->till.queued().isEmpty());
}

TEST_F(OwnerTransactionServiceTest, TheRecentListHoldsTheTwentyNewestAndEachTypeListAllOfItsType)
{
    // Makes t00 to t29, a minute apart: even numbers are deposits, odd ones withdrawals, and t29
    // is the newest.
    for (int i = 0; i < 30; ++i)
        storeLocal(u"t%1"_s.arg(i, 2, 10, QChar(u'0')), i % 2 ? u"withdrawal"_s : u"deposit"_s, i);
    const auto latest = [&](const std::shared_ptr<OwnerTransactionService::Stream> &stream) {
        const QList<QList<OwnerTransaction>> lists = collect(stream);
        // The word "nothing" tells a stream that delivered no list from one that delivered an
        // empty list.
        return lists.isEmpty() ? QStringList{u"nothing"_s} : idsOf(lists.last());
    };
    QStringList recent, deposits, withdrawals;
    // Counts down to get newest first: recent is t29 to t10, deposits are t28, t26 down to t00,
    // and withdrawals are t29, t27 down to t01, fifteen of each.
    for (int i = 29; i >= 0; --i) {
        const QString id = u"t%1"_s.arg(i, 2, 10, QChar(u'0'));
        if (recent.size() < 20)
            recent.append(id);
        (i % 2 ? withdrawals : deposits).append(id);
    }
    EXPECT_EQ(latest(till->service.watchRecentTransactions(kShop)), recent);
    EXPECT_EQ(latest(till->service.watchDeposits(kShop)), deposits);
    EXPECT_EQ(latest(till->service.watchWithdrawals(kShop)), withdrawals);
    EXPECT_TRUE(till->recorder.reads.isEmpty()) << "offline, and no list was empty";
}

TEST_F(OwnerTransactionServiceTest, OnlyAListWithoutRecordsOfItsTypeIsFilledFromTheCloud)
{
    // The device holds deposits only and the cloud 60 withdrawals, so just the withdrawals list
    // has a reason to fetch. At most 50 are read, which leaves w59 to w10 as the newest.
    for (int i = 0; i < 3; ++i)
        storeLocal(u"d%1"_s.arg(i), u"deposit"_s, i);
    for (int i = 0; i < 60; ++i)
        storeCloud(u"w%1"_s.arg(i, 2, 10, QChar(u'0')), u"withdrawal"_s, 100 + i);
    till->till.machine.setOnline(true);

    const QList<QList<OwnerTransaction>> withdrawals = collect(till->service.watchWithdrawals(kShop));
    EXPECT_EQ(till->recorder.reads, QStringList{u"withdrawal limit 50"_s});
    // Two deliveries are needed before the second can be indexed below.
    ASSERT_GE(withdrawals.size(), 2);
    EXPECT_TRUE(withdrawals.first().isEmpty()) << "the device's list first";
    EXPECT_EQ(withdrawals[1].size(), 50) << "the fetch";
    EXPECT_EQ(withdrawals[1].first().id, u"w59"_s) << "newest first";
    int storedWithdrawals = 0;
    for (const OwnerTransaction &t : OwnerTransactionLocalRecords(till->local()).getAllOwnerTransactions(kShop))
        storedWithdrawals += t.type == u"withdrawal"_s ? 1 : 0;
    EXPECT_GE(storedWithdrawals, 50) << "what came from the cloud is kept";
    EXPECT_TRUE(std::all_of(till->till.queued().cbegin(), till->till.queued().cend(),
                            [](const SyncTransaction &t) { return t.collection != u"owner_transactions"_s; }))
        << "and never queued back";

    // Forgets the withdrawals' read, so that any entry found next was caused by the deposits list.
    till->recorder.reads.clear();
    const QList<QList<OwnerTransaction>> deposits = collect(till->service.watchDeposits(kShop));
    EXPECT_TRUE(till->recorder.reads.isEmpty()) << "the deposits list had its own records";
    ASSERT_FALSE(deposits.isEmpty());
    // The very first delivery already holds the device's three records, newest first.
    EXPECT_EQ(idsOf(deposits.first()), (QStringList{u"d2"_s, u"d1"_s, u"d0"_s}));
}

TEST_F(OwnerTransactionServiceTest, WatchingSignedOutYieldsOneEmptyList)
{
    // A record that would be listed for a signed-in owner, so the empty lists below come from the
    // sign-out and not from an empty device.
    storeLocal(u"d1"_s, u"deposit"_s, 1);
    till->till.machine.auth.signOutNow();
    for (const auto &stream : {till->service.watchDeposits(kShop), till->service.watchWithdrawals(kShop),
                               till->service.watchRecentTransactions(kShop)}) {
        const QList<QList<OwnerTransaction>> lists = collect(stream);
        // Exactly one delivery: the stream must answer with an empty list, not stay silent, and
        // must not follow it with another.
        ASSERT_EQ(lists.size(), 1);
        EXPECT_TRUE(lists.first().isEmpty());
    }
    EXPECT_TRUE(till->recorder.reads.isEmpty());
}

} // namespace
} // namespace norvale::test
