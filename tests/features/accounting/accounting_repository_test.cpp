/*
 * Follows a shop's chart of accounts from its first load through the machine's local box and sync
 * queue to the cloud documents. Each test puts one or more machines on the same shared cloud,
 * drives the asynchronous loads to their end with the machine's clock, and then compares three
 * places: what the load returned, what is queued or kept locally, and what the cloud holds. Checks
 * on the cloud come after the queue has drained, because a seeded chart is returned before it is
 * uploaded. The cases cover seeding, simultaneous loads, two machines, working offline, failed
 * reads and signing out.
 */
#include "core/data/repo_test_fixture.h"

#include "core/cloud/cloud_query.h"
#include "features/accounting/data/accounting_repository.h"
#include "features/accounting/domain/default_chart_of_accounts.h"
#include "support/drive.h"
#include "support/forwarding_database.h"
#include "support/running_task.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;

// Keeps the order of the list, so comparing the result checks the sorting as well as the content.
QStringList codesOf(const QList<Account> &accounts)
{
    QStringList codes;
    for (const Account &a : accounts)
        codes.append(a.code);
    return codes;
}

QStringList idsOf(const QList<Account> &accounts)
{
    QStringList ids;
    for (const Account &a : accounts)
        ids.append(a.id.value_or(u"<none>"_s));
    return ids;
}

// The cloud as one till reads it, with every query held until `open`, so two loads started
// together both wait on the cloud at once.
class HeldReads final : public ForwardingDatabase {
public:
    // Keeps references, so the wrapped database and the clock must outlive this object.
    HeldReads(CloudDatabase &inner, Clock &clock) : ForwardingDatabase(inner), m_clock(clock) {}
    using ForwardingDatabase::get;
    // Overriding this overload would hide the base's other get functions; the using declaration
    // above keeps them callable.
    QCoro::Task<QuerySnapshot> get(CloudQuery query) override
    {
        // Counted before the wait and never lowered, so a test can tell that a query has arrived
        // while it is still held.
        ++waiting;
        // Checks again after every 10 ms of the given clock, so that clock has to move on before a
        // change of open is noticed.
        while (!open)
            co_await m_clock.sleep(std::chrono::milliseconds(10));
        co_return co_await ForwardingDatabase::get(std::move(query));
    }
    bool open = false;
    int waiting = 0;

private:
    Clock &m_clock;
};

// One till of the shop with its chart's repository as the application builds it.
struct AccountingTill {
    AccountingTill(SharedCloud &cloud, const QString &uid, WritePath writes = WritePath::direct)
        : machine(cloud, uid, writes),
          accounts(machine.database, *machine.local, *machine.sync,
                   RepositoryEnvironment{&machine.clock, &machine.connectivity})
    {
    }

    // Runs the load to its end before returning; a failed load comes out as an exception, which
    // failureOf turns into text.
    QList<Account> load(const QString &shopId = kShop) { return drive(accounts.loadAccounts(shopId), machine.clock); }
    // The failure's message; empty when the load succeeds.
    QString failureOf(const QString &shopId = kShop)
    {
        try {
            load(shopId);
        } catch (const AppError &e) {
            // Only AppError is turned into a message. Another kind of exception passes through and
            // fails the test.
            return e.message();
        }
        return {};
    }
    // An empty queue is the sign that the writes have left this machine. Several tests also check
    // that deadBox is empty.
    bool synced() { return machine.runUntil([&] { return machine.queue->size() == 0; }); }

    // Must stay declared before accounts: members are built in this order, and the repository is
    // constructed from the machine's database, local store, sync engine, clock and connectivity.
    Machine machine;
    AccountingRepository accounts;
};

class AccountingRepositoryTest : public ::testing::Test {
protected:
    // The owner's uid and the shop's id are the same text, so a till opened as kShop belongs to
    // the owner while "stranger" does not.
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}),
                                             {{u"ownerId"_s, kShop}, {u"name"_s, u"متجر النور"_s}}));
    }

    CloudPath accountPath(const QString &id) const
    {
        return CloudPath::fromSegments({u"shops"_s, kShop, u"accounts"_s, id});
    }
    QList<DocumentSnapshot> cloudAccounts()
    {
        // Reads the cloud directly, past a till's box and queue, so the answer shows what really
        // arrived there.
        return norvale::waitFor(
                   cloud.trusted().get(CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, kShop, u"accounts"_s}))))
            .docs();
    }
    QStringList cloudIds()
    {
        QStringList ids;
        for (const DocumentSnapshot &doc : cloudAccounts())
            ids.append(doc.id());
        // Sorted here so that comparisons don't depend on the order in which the query returns
        // documents.
        ids.sort();
        return ids;
    }
    void storeInCloud(const QString &id, const QVariantMap &data) { norvale::waitFor(cloud.trusted().set(accountPath(id), data)); }

    static QStringList defaultCodes()
    {
        return codesOf(DefaultChartOfAccounts::getDefaultAccounts(kShop));
    }

    // Declared before cloud, which is constructed from it.
    FakeClock clock{Timestamp::fromMillis(1'773'219'600'000)};
    SharedCloud cloud{clock};
};

TEST_F(AccountingRepositoryTest, AnEmptyChartIsSeededOnceUnderItsCodesAndTheNextLoadReadsTheStoredDocuments)
{
    AccountingTill till(cloud, kShop);
    const QList<Account> first = till.load();
    ASSERT_EQ(first.size(), 25);
    EXPECT_EQ(codesOf(first), defaultCodes());
    // Stored here before any cloud write: the box and the queue, one batch of 25.
    EXPECT_EQ(idsOf(first), defaultCodes());
    EXPECT_EQ(codesOf(till.accounts.localAccounts(kShop)), defaultCodes());
    const QList<SyncTransaction> queued = till.machine.queue->list().records;
    ASSERT_EQ(queued.size(), 25);
    for (const SyncTransaction &t : queued) {
        EXPECT_EQ(t.collection, u"accounts"_s);
        EXPECT_TRUE(t.batchKey().has_value());
        // One shared key ties the 25 queued writes together as a single batch.
        EXPECT_EQ(t.batchKey(), queued.first().batchKey());
    }

    ASSERT_TRUE(till.synced());
    EXPECT_EQ(till.machine.deadBox->size(), 0);
    QStringList sorted = defaultCodes();
    sorted.sort();
    EXPECT_EQ(cloudIds(), sorted);
    const std::optional<QVariantMap> cash = norvale::waitFor(cloud.trusted().get(accountPath(u"1110"_s))).data();
    ASSERT_TRUE(cash);
    // The fallback time is an invalid QDateTime, so a document without createdAt couldn't meet the
    // comparison with the clock below.
    const Account stored = Account::fromMap(*cash, u"1110"_s, QDateTime());
    EXPECT_EQ(stored.arabicName, u"النقدية بالصندوق"_s);
    EXPECT_EQ(stored.level, 3);
    EXPECT_TRUE(stored.isSystemAccount);
    EXPECT_EQ(stored.createdAt, clock.now().toDateTime());

    // A second load reads the stored documents, with their ids, and seeds nothing.
    const QList<Account> second = till.load();
    EXPECT_EQ(codesOf(second), defaultCodes());
    EXPECT_EQ(idsOf(second), defaultCodes());
    // The queue was drained before this load, so a second seed would show here as new entries.
    EXPECT_EQ(till.machine.queue->size(), 0);
    EXPECT_EQ(cloudAccounts().size(), 25);
}

TEST_F(AccountingRepositoryTest, TwoLoadsAtOnceSeedTheChartOnce)
{
    // The cloud refuses the engine's writes for now, so what was queued stays to be counted.
    Machine machine(cloud, kShop, WritePath::faulty);
    machine.flaky.nextFault = [] { return FlakyDatabase::Fault::RefuseBefore; };
    // The repository reads through the hold, while its sync engine remains the machine's own.
    HeldReads reads(machine.database, machine.clock);
    AccountingRepository accounts(reads, *machine.local, *machine.sync,
                                  RepositoryEnvironment{&machine.clock, &machine.connectivity});
    RunningTask<QList<Account>> a(accounts.loadAccounts(kShop));
    RunningTask<QList<Account>> b(accounts.loadAccounts(kShop));
    // One held query is enough. The second load may send its own or wait for the first one's
    // result, and the test accepts both.
    machine.runUntil([&] { return reads.waiting > 0; });
    reads.open = true;
    ASSERT_TRUE(machine.runUntil([&] { return a.finished() && b.finished(); }));
    EXPECT_EQ(codesOf(a.result()), defaultCodes());
    EXPECT_EQ(codesOf(b.result()), defaultCodes());
    // Two separate seeds would have queued 2 × 25 = 50 writes.
    EXPECT_EQ(machine.queue->size(), 25) << "one seed of 25, not two";

    machine.flaky.nextFault = [] { return FlakyDatabase::Fault::None; };
    ASSERT_TRUE(machine.runUntil([&] { return machine.queue->size() == 0; }));
    EXPECT_EQ(cloudAccounts().size(), 25);
    EXPECT_EQ(machine.deadBox->size(), 0);
}

TEST_F(AccountingRepositoryTest, TwoMachinesSeedingTheSameEmptyChartLeaveTwentyFiveDocuments)
{
    // A's seed can't reach the cloud yet, so B too finds the chart empty and seeds it.
    AccountingTill a(cloud, kShop, WritePath::faulty);
    bool refusing = true;
    // The lambda captures refusing by reference, so clearing the flag later lets A's writes
    // through without a new handler.
    a.machine.flaky.nextFault = [&] { return refusing ? FlakyDatabase::Fault::RefuseBefore : FlakyDatabase::Fault::None; };
    AccountingTill b(cloud, kShop);
    EXPECT_EQ(a.load().size(), 25);
    // Waits for at least one refused write, so the empty cloud checked next is seen after A has
    // tried to upload.
    a.machine.runUntil([&] { return a.machine.flaky.faults > 0; });
    EXPECT_TRUE(cloudAccounts().isEmpty());
    EXPECT_EQ(b.load().size(), 25);
    ASSERT_TRUE(b.synced());
    EXPECT_EQ(cloudAccounts().size(), 25);

    // A's seed lands on the same 25 documents.
    refusing = false;
    // The document id is the account's code, so A's 25 late writes overwrite B's documents rather
    // than adding up to 50.
    ASSERT_TRUE(a.synced());
    EXPECT_EQ(cloudAccounts().size(), 25);
    EXPECT_EQ(a.machine.deadBox->size(), 0);
    EXPECT_EQ(b.machine.deadBox->size(), 0);
    EXPECT_EQ(idsOf(a.load()), defaultCodes());
    EXPECT_EQ(idsOf(b.load()), defaultCodes());
    EXPECT_EQ(cloudAccounts().size(), 25);
}

TEST_F(AccountingRepositoryTest, OfflineTheStoredChartAnswersFromTheBoxAndWithoutOneTheLoadFails)
{
    AccountingTill till(cloud, kShop);
    till.load();
    // Draining the queue first makes the later count of 0 prove that the offline load queued
    // nothing.
    ASSERT_TRUE(till.synced());

    till.machine.setOnline(false);
    EXPECT_EQ(idsOf(till.load()), defaultCodes());
    EXPECT_EQ(till.machine.queue->size(), 0);

    // Another machine of the shop that never read the chart has nothing true to show.
    AccountingTill fresh(cloud, kShop);
    fresh.machine.setOnline(false);
    EXPECT_EQ(fresh.failureOf(), AccountingRepository::kOfflineEmpty);
    EXPECT_TRUE(fresh.accounts.localAccounts(kShop).isEmpty());
    // Offline, an unread chart can't be told from an empty one, so nothing may be seeded.
    EXPECT_EQ(fresh.machine.queue->size(), 0);
}

TEST_F(AccountingRepositoryTest, AFailedReadIsReportedAndNeverSeedsTheDefaults)
{
    struct Case {
        const char *name;
        QString account;
        QVariantMap document;  // stored under 1000 first; empty: none
    };
    // The first two documents hold a value of the wrong kind, which the reader rejects. The third
    // case has no document at all: the cloud is empty, yet the refused read must end in an error
    // and not count as an empty chart.
    const Case cases[] = {
        {"a number under code", kShop, {{u"code"_s, 1000}, {u"arabicName"_s, u"الأصول"_s}}},
        {"a text under level", kShop, {{u"code"_s, u"1000"_s}, {u"level"_s, u"1"_s}}},
        {"the read refused", u"stranger"_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's cloud lasts through the whole loop, so the previous case's document has to
        // be removed.
        for (const DocumentSnapshot &doc : cloudAccounts())
            norvale::waitFor(cloud.trusted().deleteDocument(doc.path()));
        if (!c.document.isEmpty())
            storeInCloud(u"1000"_s, c.document);
        // A new till for each case starts without a stored chart, so there is no earlier copy to
        // answer from.
        AccountingTill till(cloud, c.account);
        EXPECT_EQ(till.failureOf(), AccountingRepository::kLoadFailed);
        EXPECT_TRUE(till.accounts.localAccounts(kShop).isEmpty());
        EXPECT_EQ(till.machine.queue->size(), 0);
        EXPECT_EQ(cloudAccounts().size(), c.document.isEmpty() ? 0 : 1);
    }
}

TEST_F(AccountingRepositoryTest, OnlineTheBoxFollowsTheCloudAndAFailedReadAnswersFromIt)
{
    AccountingTill till(cloud, kShop);
    till.load();
    ASSERT_TRUE(till.synced());

    // Another machine adds an account and removes one: this machine's chart follows.
    Account extra = DefaultChartOfAccounts::getDefaultAccounts(kShop).at(1);
    // The copied account is the default at index 1. Its new code also becomes the document id
    // below, as it does for seeded accounts.
    extra.code = u"11000"_s;
    extra.arabicName = u"صندوق الفرع"_s;
    storeInCloud(u"11000"_s, extra.toFirestore());
    norvale::waitFor(cloud.trusted().deleteDocument(accountPath(u"5900"_s)));
    const QList<Account> refreshed = till.load();
    // One added and one removed leaves 25 again, so the size alone proves little; the checks on
    // the codes below tell the difference.
    ASSERT_EQ(refreshed.size(), 25);
    // Codes sort as text: a five-digit code beginning with 1 before 1110.
    EXPECT_EQ(codesOf(refreshed).mid(0, 4), (QStringList{u"1000"_s, u"1100"_s, u"11000"_s, u"1110"_s}));
    EXPECT_FALSE(codesOf(refreshed).contains(u"5900"_s));
    EXPECT_EQ(codesOf(till.accounts.localAccounts(kShop)), codesOf(refreshed));

    // A document the reader rejects: the chart last read here is the shop's own.
    storeInCloud(u"4000"_s, {{u"code"_s, 4000}});
    // A single unreadable document fails the whole read. Unlike the tills in the test above, this
    // one has a stored chart, and the load returns that instead of an error.
    EXPECT_EQ(codesOf(till.load()), codesOf(refreshed));
}

TEST_F(AccountingRepositoryTest, SigningOutEmptiesTheChartsBox)
{
    AccountingTill till(cloud, kShop);
    till.load();
    ASSERT_TRUE(till.synced());
    ASSERT_EQ(till.accounts.localAccounts(kShop).size(), 25);
    // Clearing is asynchronous too and must be driven to its end before the box is looked at.
    drive(till.machine.local->clearAllShopData(), till.machine.clock);
    // Reads the box directly, because a load would fetch the chart from the cloud again.
    EXPECT_TRUE(till.accounts.localAccounts(kShop).isEmpty());
}

} // namespace
} // namespace norvale::test
