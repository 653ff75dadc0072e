// The employee repository and the signed-in account's record on machines of one embedded cloud.

#include "core/data/repo_test_fixture.h"
#include "core/sync/sync_queue.h"
#include "features/employees/application/current_employee.h"
#include "features/employees/data/employee_repository.h"
#include "support/drive.h"
#include "support/forwarding_database.h"
#include "features/employees/data/employee_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The shop's id and its owner's uid are the same text, so a check that mixes up the two would not
// show in these tests.
const QString kShop = u"shopA"_s;
const QString kOwner = u"shopA"_s;
const QString kCashier = u"cashier1"_s;

// Counts the queries it passes on, and can hold every query back for good, as a network that
// never answers would.
class CountingDatabase final : public ForwardingDatabase {
public:
    // Only queries are counted; a read of a single document by its path goes through another
    // overload and leaves the count alone. That is how a test can tell the claim's direct lookup
    // from the group query.
    CountingDatabase(CloudDatabase &inner, Clock &clock) : ForwardingDatabase(inner), m_clock(clock) {}
    using CloudDatabase::get;
    QCoro::Task<QuerySnapshot> get(CloudQuery query) override
    {
        // Counted before any waiting, so a query that is held back still shows in the count.
        ++queries;
        // The hour passes on the injected clock, so it costs the test no real time. It only has to
        // be longer than the repository's own time limit, which must give up on the query first.
        if (silent)
            co_await m_clock.sleep(std::chrono::hours(1));
        co_return co_await m_inner.get(std::move(query));
    }
    int queries = 0;
    bool silent = false;

private:
    // Held by reference: the clock has to outlive this database, as the fixture's clock does.
    Clock &m_clock;
};

QVariantMap employeeDoc(const QString &uid, const QString &shopId, const QString &role, bool active = true)
{
    return {{u"id"_s, uid},         {u"shopId"_s, shopId}, {u"name"_s, u"علي"_s},
            {u"role"_s, role},      {u"email"_s, QString(uid + u"@shop.iq"_s)},
            {u"isActive"_s, active}, {u"createdAt"_s, QVariant::fromValue(Timestamp(1'700'000'000, 0))}};
}

// Holds one cloud and one clock for a test, and builds repositories on separate machines over
// them. A test seeds the cloud first, then creates a machine and a repository on it.
class EmployeeRepositoryTest : public ::testing::Test {
protected:
    // Writes to the cloud directly and not through a machine, so the record reaches no machine's
    // local store or queue until a repository fetches it.
    void seedCloud(const QString &path, const QVariantMap &data)
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::parse(path), data));
    }
    void seedShopWithCashier(bool active = true)
    {
        seedCloud(u"shops/"_s + kShop, {{u"id"_s, kShop}, {u"ownerId"_s, kOwner}, {u"name"_s, u"متجر"_s}});
        seedCloud(u"shops/"_s + kShop + u"/employees/"_s + kCashier, employeeDoc(kCashier, kShop, u"Cashier"_s, active));
    }
    // The database is passed apart from the machine so that a test can choose the machine's own,
    // which goes offline with it, or one wrapped in a counter. The repository is given pointers
    // into the machine, so the machine must be declared before it and outlive it.
    std::unique_ptr<EmployeeRepository> repositoryOn(Machine &machine, CloudDatabase &database)
    {
        return std::make_unique<EmployeeRepository>(database, *machine.local, *machine.sync, &machine.auth,
                                                    RepositoryEnvironment{&machine.clock, &machine.connectivity});
    }

    // The clock is declared before the cloud because members are initialised in declaration order
    // and the cloud is built from it.
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    SharedCloud cloud{clock};
};

TEST_F(EmployeeRepositoryTest, TheClaimFindsTheRecordWithoutTheGroupQueryAndAMissFallsBack)
{
    seedShopWithCashier();
    // The same uid now has a record in two shops. The group query may return either, which is why
    // the rows that fall back leave the shop open and only the claim's row names it.
    seedCloud(u"shops/other/employees/"_s + kCashier, employeeDoc(kCashier, u"other"_s, u"Manager"_s));
    struct Row {
        const char *why;
        QVariantMap claims;
        QString asked;  // the uid looked up
        int queries;
        std::optional<QString> shopFound;
    };
    const Row rows[] = {
        {"the claim names the shop of the record", {{u"shopId"_s, kShop}}, kCashier, 0, kShop},
        {"no claim: the group query", {}, kCashier, 1, std::nullopt /* first of the group */},
        {"a claim naming a shop without the record", {{u"shopId"_s, u"nowhere"_s}}, kCashier, 1, std::nullopt},
        {"an empty claim", {{u"shopId"_s, QString()}}, kCashier, 1, std::nullopt},
        {"another user's id skips the claim", {{u"shopId"_s, kShop}}, u"stranger"_s, 1, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        // A new machine for each row starts with an empty local store, so no row can be answered
        // by a record found in an earlier one.
        Machine machine(cloud, kCashier);
        machine.auth.signIn(kCashier, row.claims);
        CountingDatabase counting(cloud.trusted(), clock);
        auto repository = repositoryOn(machine, counting);
        const std::optional<Employee> found = drive(repository->getEmployeeById(row.asked), clock);
        EXPECT_EQ(counting.queries, row.queries);
        // The stranger has no record anywhere, so the answer is none. The single query shows that
        // the signed-in user's claim was not used for someone else's id.
        if (row.asked != kCashier) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(found->id, kCashier);
        if (row.shopFound) {
            EXPECT_EQ(found->shopId, *row.shopFound);
        }
    }
}

TEST_F(EmployeeRepositoryTest, AnUnreachableCloudAnswersTheLastKnownRecordWithinTheBound)
{
    seedShopWithCashier();
    Machine machine(cloud, kCashier);
    machine.auth.signIn(kCashier, QVariantMap{{u"shopId"_s, kShop}});
    // Wraps the machine's own database, so that setOnline() cuts the lookups off; the cloud's
    // direct access would go on answering.
    CountingDatabase counting(machine.database, clock);
    auto repository = repositoryOn(machine, counting);

    // Nothing known yet, and the network gone: none, at once.
    machine.setOnline(false);
    machine.auth.setTokenFails(true);
    EXPECT_FALSE(drive(repository->getEmployeeById(kCashier), clock));

    // Found once online; from then on an offline lookup keeps the cashier a cashier.
    machine.setOnline(true);
    machine.auth.setTokenFails(false);
    // This successful lookup leaves the local record that both later stages fall back on.
    ASSERT_TRUE(drive(repository->getEmployeeById(kCashier), clock));
    machine.setOnline(false);
    machine.auth.setTokenFails(true);
    const Timestamp before = clock.now();
    std::optional<Employee> offline = drive(repository->getEmployeeById(kCashier), clock);
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->role, u"Cashier"_s);
    // Measured on the fake clock: offline, the lookup must answer within a second and not sit out
    // the query's time limit.
    EXPECT_LE(clock.now().toMillis() - before.toMillis(), 1'000);

    // A cloud that never answers: the group query's 10 s bound, then the local record.
    machine.setOnline(true);
    // The token still fails from the step before, so the lookup cannot use the claim and goes to
    // the group query, which is now held back.
    counting.silent = true;
    const Timestamp slowStart = clock.now();
    offline = drive(repository->getEmployeeById(kCashier), clock);
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->shopId, kShop);
    const qint64 waited = clock.now().toMillis() - slowStart.toMillis();
    // The lower bound shows that the query was really waited for, and the upper one allows a
    // second on top of the 10 s limit.
    EXPECT_GE(waited, 10'000);
    EXPECT_LE(waited, 11'000);
}

// An empty answer from the cloud is not the same as no answer. Only a lookup that could not be
// completed may use the local copy; otherwise a removed employee would keep the role on every
// machine that had seen it.
TEST_F(EmployeeRepositoryTest, ADefiniteNoRecordIsNoneEvenWithALocalCopy)
{
    seedShopWithCashier();
    Machine machine(cloud, kCashier);
    auto repository = repositoryOn(machine, cloud.trusted());
    ASSERT_TRUE(drive(repository->getEmployeeById(kCashier), clock));
    // The record is gone from the cloud: the group query answers, and its answer holds.
    norvale::waitFor(cloud.trusted().deleteDocument(CloudPath::parse(QString(u"shops/"_s + kShop + u"/employees/"_s + kCashier))));
    EXPECT_FALSE(drive(repository->getEmployeeById(kCashier), clock));
}

TEST_F(EmployeeRepositoryTest, LocalFirstReadsAndOfflineWrites)
{
    seedShopWithCashier();
    Machine machine(cloud, kOwner);
    auto repository = repositoryOn(machine, machine.database);

    // Online without a local copy: the cloud's, kept locally; offline afterwards the local one.
    const std::optional<Employee> first = drive(repository->getEmployee(kShop, kCashier), clock);
    ASSERT_TRUE(first);
    machine.setOnline(false);
    // Compares the whole employee, not just the id, so the local copy must keep every field that
    // takes part in the comparison.
    EXPECT_EQ(drive(repository->getEmployeeByUserId(kShop, kCashier), clock), first);
    // Offline with no local copy there is nothing to answer from, and the result is none, not an
    // error.
    EXPECT_FALSE(drive(repository->getEmployee(kShop, u"unknown"_s), clock));

    // An offline change and delete: the local record at once, one queue record each.
    Employee promoted = first->copyWith(first->email, first->name, u"Manager"_s);
    // The call is not awaited: the local record is already changed when it returns, and the cloud
    // is left to the queue.
    repository->updateEmployee(kShop, promoted);
    EXPECT_EQ(EmployeeLocalRecords(*machine.local).getEmployee(kShop, kCashier)->role, u"Manager"_s);
    repository->deleteEmployee(kShop, kCashier);
    EXPECT_FALSE(EmployeeLocalRecords(*machine.local).getEmployee(kShop, kCashier));
    const QList<SyncTransaction> queued = machine.queue->list().records;
    // The two changes stay separate and in order. A delete overtaking the update would let the
    // update arrive for a record that is already gone.
    ASSERT_EQ(queued.size(), 2);
    EXPECT_EQ(queued[0].operation, SyncOperation::update);
    EXPECT_EQ(queued[0].data.value(u"role"_s).toString(), u"Manager"_s);
    EXPECT_EQ(queued[1].operation, SyncOperation::delete_);
    // A delete carries only the id, while the update before it carries the record's fields.
    EXPECT_EQ(queued[1].data, (QVariantMap{{u"id"_s, kCashier}}));
    EXPECT_EQ(queued[1].id, kCashier);
}

TEST_F(EmployeeRepositoryTest, AFailedLocalWriteFailsTheCallAndQueuesNothing)
{
    Machine machine(cloud, kOwner);
    auto repository = repositoryOn(machine, machine.database);
    const Employee cashier{kCashier, kShop, u"علي"_s, u"Cashier"_s, std::nullopt, true, clock.now()};
    // A closed box can't reopen inside the write group: the local write fails.
    machine.local->store()->closeBox(u"employees"_s);
    EXPECT_ANY_THROW(repository->updateEmployee(kShop, cashier));
    EXPECT_ANY_THROW(repository->deleteEmployee(kShop, kCashier));
    // The local write has to come first or take the queue entry down with it. An entry left behind
    // would send the cloud a change this machine never kept.
    EXPECT_TRUE(machine.queue->list().records.isEmpty());
}

TEST_F(EmployeeRepositoryTest, TheEmployeesStreamFillsTheWholeCollection)
{
    seedShopWithCashier();
    // Sixty records, e0 to e59, on top of the seeded cashier make the 61 expected below.
    for (int i = 0; i < 60; ++i)
        seedCloud(u"shops/"_s + kShop + u"/employees/e"_s + QString::number(i),
                  employeeDoc(u"e"_s + QString::number(i), kShop, u"Cashier"_s));
    Machine machine(cloud, kOwner);
    auto repository = repositoryOn(machine, machine.database);
    auto stream = repository->getEmployees(kShop);
    QList<Employee> last;
    QObject context;
    // The callback writes to a local variable by reference. That variable is declared before the
    // context and the subscription, so it is destroyed after both.
    const DeltaSubscription subscription = stream->listen(&context, [&](const QList<Employee> &list) { last = list; });
    // The stream may report shorter lists on the way, so the wait is for the newest list to reach
    // full size and not for the first report.
    EXPECT_TRUE(machine.runUntil([&] { return last.size() == 61; }, std::chrono::seconds(30))) << last.size();
    EXPECT_EQ(EmployeeLocalRecords(*machine.local).getAllEmployees(kShop).size(), 61);
}

TEST_F(EmployeeRepositoryTest, TheCurrentEmployeeFollowsTheSignedInAccount)
{
    seedShopWithCashier();
    // An inactive record with a strong role: if the active flag were ignored, this account would
    // come out as a manager.
    seedCloud(u"shops/"_s + kShop + u"/employees/gone"_s, employeeDoc(u"gone"_s, kShop, u"Manager"_s, false));
    Machine machine(cloud, kCashier);
    auto repository = std::shared_ptr<EmployeeRepository>(repositoryOn(machine, cloud.trusted()));
    CurrentEmployee current(repository, machine.auth);
    EXPECT_TRUE(machine.runUntil([&] { return !current.isLoading(); }));
    EXPECT_EQ(current.employeeState().roleText, u"Cashier"_s);

    // A record that is not active grants nothing; no record leaves it to the role resolution.
    machine.auth.signIn(u"gone"_s);
    EXPECT_TRUE(machine.runUntil([&] { return !current.isLoading(); }));
    // An inactive record is reported as failed, not as loaded without a role. The difference
    // matters because an account with no record may still be the owner, while a failed one is
    // refused.
    EXPECT_EQ(current.employeeState().status, LoadStatus::failed);
    machine.auth.signIn(u"nobody"_s);
    EXPECT_TRUE(machine.runUntil([&] { return !current.isLoading(); }));
    EXPECT_EQ(current.employeeState().status, LoadStatus::loaded);
    EXPECT_FALSE(current.employeeState().roleText);

    machine.auth.signOutNow();
    // Signing out is checked without waiting: the employee must be gone by the time the call
    // returns, so the next user never sees the last one's role.
    EXPECT_FALSE(current.employee());
    EXPECT_EQ(current.employeeState().status, LoadStatus::loaded);
    EXPECT_FALSE(current.employeeState().roleText);
}

} // namespace
} // namespace norvale::test
