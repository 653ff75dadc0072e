/*
 * Runs the cloud's access rules against a seeded set of shops, accounts and broadcasts, on the
 * embedded backend and on the Firestore emulator, so that both must give the same verdicts except
 * where a test says otherwise. Fixtures are written through the trusted client, past the rules;
 * then tables of cases act as one account each, and the failure code is compared with
 * permission-denied. Cases in a table share one database and run in order, so an allowed write is
 * visible to the rows after it. After the tables, stored() reads back through the trusted client
 * to confirm that refused writes left no trace. File objects and live listeners have their own
 * tests, since they report refusals differently.
 */
#include "cloud_test_fixture.h"

#include "core/cloud/embedded/embedded_file_store.h"
#include "core/cloud/embedded/embedded_file_store_server.h"
#include "core/cloud/embedded/embedded_http_server.h"

using namespace Qt::StringLiterals;
using namespace norvale;
using namespace norvale::test;

namespace {

// Accounts: owner1 owns shops/owner1; emp1 is its active employee, gone an inactive one; adm1 is
// an administrator; stranger belongs to no shop; "" is signed out.
class AccessRulesTest : public CloudFixture {
protected:
    // Seeds one small world that the tests build on. It goes through the trusted client because no
    // single account could write all of it under the rules.
    void SetUp() override
    {
        // The base must run first: it finds the emulator and picks the project that trusted()
        // connects to.
        CloudFixture::SetUp();
        // GTEST_SKIP in the base leaves only the base function, so without this check the seeding
        // would go on with no emulator to talk to.
        if (IsSkipped())
            return;
        seed(u"shops/owner1", {{u"ownerId"_s, u"owner1"_s}, {u"name"_s, u"A"_s}});
        seed(u"shops/owner1/employees/emp1", {{u"id"_s, u"emp1"_s}, {u"shopId"_s, u"owner1"_s}, {u"isActive"_s, true}});
        // The record exists and differs from emp1's in isActive, so a refusal of gone shows that
        // the flag is checked, not just the presence of a record.
        seed(u"shops/owner1/employees/gone", {{u"id"_s, u"gone"_s}, {u"shopId"_s, u"owner1"_s}, {u"isActive"_s, false}});
        seed(u"shops/owner1/products/p1", {{u"name"_s, u"Tea"_s}});
        seed(u"shops/owner1/public_products/p1", {{u"name"_s, u"Tea"_s}});
        seed(u"shops/other", {{u"ownerId"_s, u"other"_s}});
        // An employee of a second shop, so that a collection group query over employees without a
        // filter reaches beyond owner1's shop.
        seed(u"shops/other/employees/x", {{u"id"_s, u"x"_s}, {u"isActive"_s, true}});
        seed(u"public_shops/owner1", {{u"name"_s, u"A"_s}});
        seed(u"config/migration", {{u"version"_s, 2}});
        seed(u"users/owner1", {{u"name"_s, u"O"_s}});
        seed(u"platform_admins/adm1", {{u"isAdmin"_s, true}, {u"since"_s, 1}});
        // b1 has no shopId field at all, while mine and theirs each name a shop; the rules have to
        // cope with both forms.
        seed(u"admin_broadcasts/b1", {{u"title"_s, u"Hello"_s}, {u"readBy"_s, QVariantList{}}});
        seed(u"admin_broadcasts/mine", {{u"title"_s, u"A"_s}, {u"shopId"_s, u"owner1"_s}, {u"readBy"_s, QVariantList{}}});
        seed(u"admin_broadcasts/theirs", {{u"title"_s, u"B"_s}, {u"shopId"_s, u"other"_s}, {u"readBy"_s, QVariantList{u"other"_s}}});
        seed(u"admin_broadcasts/all", {{u"title"_s, u"C"_s}, {u"shopId"_s, QString()}});
        seed(u"system_logs/crashes/reports/r1", {{u"message"_s, u"boom"_s}});
    }
};

// Runs each TEST_P of this suite once per backend; without an instantiation their bodies would not
// run.
NORVALE_CLOUD_BACKENDS(AccessRulesTest);

// One row of a rule table: who acts, what they do, and whether it must pass. An empty account
// means signed out. call is a function and not a Task because a QCoro task starts as soon as it is
// created; a table of tasks would run them together instead of one after another.
struct RuleCase {
    const char *name;
    QString account;
    std::function<QCoro::Task<void>(CloudDatabase &)> call;
    bool allowed;
};

// Drops the snapshot so that reads fit RuleCase::call. The path is taken by value so that the
// coroutine frame owns it; a reference could dangle once the coroutine suspends and its caller has
// returned.
QCoro::Task<void> read(CloudDatabase &db, QString path)
{
    co_await db.get(P(path));
}

// Overload resolution picks the query form of get() here; the result is dropped, as only success
// or refusal matters.
QCoro::Task<void> query(CloudDatabase &db, CloudQuery q)
{
    co_await db.get(std::move(q));
}

// Kept apart from query() because the rules can treat counting and listing differently, as the
// administrator's tests show.
QCoro::Task<void> countOf(CloudDatabase &db, CloudQuery q)
{
    co_await db.count(std::move(q));
}

// Returns a closure for a table row. It captures copies, since the arguments are temporaries that
// are gone before the loop calls it; the builders below do the same.
auto reads(const QString &path)
{
    return [path](CloudDatabase &db) { return read(db, path); };
}

// With default options the write replaces the document, and with SetOptions::merge() it touches
// only the given fields. Rows use both, because a rule may allow one and refuse the other.
auto sets(const QString &path, const QVariantMap &data, SetOptions options = {})
{
    return [path, data, options](CloudDatabase &db) { return db.set(P(path), data, options); };
}

// Keys are field paths, so a dotted key such as shopFeatures.loyalty changes one entry inside a
// map, and values may be sentinels.
auto updates(const QString &path, const QVariantMap &fields)
{
    return [path, fields](CloudDatabase &db) { return db.update(P(path), fields); };
}

auto queries(const CloudQuery &q)
{
    return [q](CloudDatabase &db) { return query(db, q); };
}

// Walks the rules one area at a time. Most areas pair an allowed call with a near copy that must
// fail, so that a rule which is too loose and one which is too strict both show up.
TEST_P(AccessRulesTest, EachRuleRefusesWhatItMustAndAllowsItsCase)
{
    const CloudQuery products = CloudQuery::collection(u"shops/owner1/products");
    // Spans the employees collections of all shops. Unfiltered, it matches x of the other shop and
    // must be refused to emp1; narrowed to one's own id it is allowed, because each possible
    // result is then the caller's own record.
    const CloudQuery employees = CloudQuery::collectionGroup(u"employees");
    // Order matters where rows touch the same document: p1 is read by several accounts before the
    // owner deletes it, and that deletion closes its group. A new row that needs p1 belongs before
    // it.
    const RuleCase cases[] = {
        // A shop's tree: its owner and active employees.
        {"owner reads a product", u"owner1"_s, reads(u"shops/owner1/products/p1"_s), true},
        {"active employee reads a product", u"emp1"_s, reads(u"shops/owner1/products/p1"_s), true},
        {"inactive employee reads a product", u"gone"_s, reads(u"shops/owner1/products/p1"_s), false},
        {"stranger reads a product", u"stranger"_s, reads(u"shops/owner1/products/p1"_s), false},
        {"signed-out reads a product", QString(), reads(u"shops/owner1/products/p1"_s), false},
        {"employee queries the products", u"emp1"_s, queries(products), true},
        {"stranger queries the products", u"stranger"_s, queries(products), false},
        {"employee counts the products", u"emp1"_s, [products](auto &db) { return countOf(db, products); }, true},
        {"stranger counts the products", u"stranger"_s, [products](auto &db) { return countOf(db, products); }, false},
        {"employee writes a product", u"emp1"_s, sets(u"shops/owner1/products/p2"_s, {{u"n"_s, 1}}), true},
        {"stranger writes a product", u"stranger"_s, sets(u"shops/owner1/products/p2"_s, {{u"n"_s, 1}}), false},
        {"employee merges into the shop", u"emp1"_s, sets(u"shops/owner1"_s, {{u"name"_s, u"B"_s}}, SetOptions::merge()), true},
        {"employee makes itself the owner", u"emp1"_s, updates(u"shops/owner1"_s, {{u"ownerId"_s, u"emp1"_s}}), false},
        {"owner deletes a product", u"owner1"_s, [](auto &db) { return db.deleteDocument(P(u"shops/owner1/products/p1")); }, true},
        // Creating a shop: only under one's own id, and owned by oneself.
        {"new owner creates its shop with its first employee record in one batch", u"newbie"_s, [](auto &db) {
             // The employee record depends on a shop that does not exist until this same commit,
             // so both writes have to be judged together; written alone beforehand, the record
             // would have no shop document to refer to.
             WriteBatch b;
             b.set(P(u"shops/newbie"), {{u"ownerId"_s, u"newbie"_s}}).set(P(u"shops/newbie/employees/newbie"), {{u"id"_s, u"newbie"_s}, {u"isActive"_s, true}});
             return db.commit(b);
         }, true},
        {"new owner reads under its own id before the shop exists", u"newbie"_s, reads(u"shops/newbie/_sync_ids/m1"_s), true},
        {"reading under another id where no shop exists", u"stranger"_s, reads(u"shops/elsewhere/_sync_ids/m1"_s), false},
        {"creating a shop under another id", u"stranger"_s, sets(u"shops/elsewhere"_s, {{u"ownerId"_s, u"stranger"_s}}), false},
        {"creating one's shop owned by another", u"stranger"_s, sets(u"shops/stranger"_s, {{u"ownerId"_s, u"owner1"_s}}), false},
        {"enrolling oneself as an employee", u"stranger"_s, sets(u"shops/owner1/employees/stranger"_s, {{u"isActive"_s, true}}), false},
        // One's own employee record, and collection-group queries over records.
        {"inactive employee reads its own record", u"gone"_s, reads(u"shops/owner1/employees/gone"_s), true},
        {"inactive employee reads another record", u"gone"_s, reads(u"shops/owner1/employees/emp1"_s), false},
        {"own record by collection group", u"gone"_s, queries(employees.where(u"id", FilterOp::Equal, u"gone"_s).limit(1)), true},
        {"collection group reaching another shop", u"emp1"_s, queries(employees), false},
        {"own shops by owner query", u"owner1"_s, queries(CloudQuery::collection(u"shops").where(u"ownerId", FilterOp::Equal, u"owner1"_s)), true},
        {"every shop", u"owner1"_s, queries(CloudQuery::collection(u"shops")), false},
        // Public copies and config: everyone, signed out included; writes are not.
        {"signed-out reads a public product", QString(), reads(u"shops/owner1/public_products/p1"_s), true},
        {"signed-out queries public products", QString(), queries(CloudQuery::collection(u"shops/owner1/public_products")), true},
        {"signed-out reads a public shop", QString(), reads(u"public_shops/owner1"_s), true},
        {"signed-out reads config", QString(), reads(u"config/migration"_s), true},
        {"stranger writes a public product", u"stranger"_s, sets(u"shops/owner1/public_products/p9"_s, {{u"n"_s, 1}}), false},
        {"owner writes config", u"owner1"_s, sets(u"config/migration"_s, {{u"version"_s, 3}}), false},
        {"admin writes config", u"adm1"_s, sets(u"config/migration"_s, {{u"version"_s, 3}}), true},
        // users/{uid}.
        {"own user document", u"owner1"_s, reads(u"users/owner1"_s), true},
        {"another's user document", u"stranger"_s, reads(u"users/owner1"_s), false},
        {"writing one's own user document", u"stranger"_s, sets(u"users/stranger"_s, {{u"n"_s, 1}}), true},
        // Administrators.
        {"own admin record (absent)", u"owner1"_s, reads(u"platform_admins/owner1"_s), true},
        {"another's admin record", u"owner1"_s, reads(u"platform_admins/adm1"_s), false},
        {"admin reads admin records", u"adm1"_s, queries(CloudQuery::collection(u"platform_admins")), true},
        {"making oneself an admin", u"owner1"_s, sets(u"platform_admins/owner1"_s, {{u"since"_s, 1}}), false},
        // Broadcasts: read by the signed in; readBy grows by one's own shops only.
        {"owner reads a broadcast", u"owner1"_s, reads(u"admin_broadcasts/b1"_s), true},
        {"signed-out reads a broadcast", QString(), reads(u"admin_broadcasts/b1"_s), false},
        {"marking a broadcast read for one's shop", u"emp1"_s, updates(u"admin_broadcasts/b1"_s, {{u"readBy"_s, FieldValue::arrayUnion({u"owner1"_s})}}), true},
        {"marking it read for another shop", u"owner1"_s, updates(u"admin_broadcasts/b1"_s, {{u"readBy"_s, FieldValue::arrayUnion({u"other"_s})}}), false},
        {"replacing readBy", u"owner1"_s, updates(u"admin_broadcasts/b1"_s, {{u"readBy"_s, QVariantList{u"owner1"_s}}}), false},
        {"changing a broadcast's title", u"owner1"_s, updates(u"admin_broadcasts/b1"_s, {{u"title"_s, u"x"_s}}), false},
        {"admin edits a broadcast", u"adm1"_s, updates(u"admin_broadcasts/b1"_s, {{u"title"_s, u"x"_s}}), true},
        // Broadcasts aimed at one shop: read by that shop's accounts and administrators only.
        {"employee reads its shop's broadcast", u"emp1"_s, reads(u"admin_broadcasts/mine"_s), true},
        {"stranger reads a broadcast with an empty shop id", u"stranger"_s, reads(u"admin_broadcasts/all"_s), true},
        {"owner reads another shop's broadcast", u"owner1"_s, reads(u"admin_broadcasts/theirs"_s), false},
        {"stranger reads a shop's broadcast", u"stranger"_s, reads(u"admin_broadcasts/mine"_s), false},
        {"admin reads a shop's broadcast", u"adm1"_s, reads(u"admin_broadcasts/theirs"_s), true},
        {"owner queries every broadcast", u"owner1"_s, queries(CloudQuery::collection(u"admin_broadcasts")), false},
        {"owner queries its shop's broadcasts", u"owner1"_s, queries(CloudQuery::collection(u"admin_broadcasts").where(u"shopId", FilterOp::Equal, u"owner1"_s)), true},
        {"owner queries another shop's broadcasts", u"owner1"_s, queries(CloudQuery::collection(u"admin_broadcasts").where(u"shopId", FilterOp::Equal, u"other"_s)), false},
        {"owner queries the broadcasts for every shop", u"owner1"_s, queries(CloudQuery::collection(u"admin_broadcasts").where(u"shopId", FilterOp::Equal, QVariant::fromValue(nullptr))), true},
        {"marking another shop's broadcast read", u"owner1"_s, updates(u"admin_broadcasts/theirs"_s, {{u"readBy"_s, FieldValue::arrayUnion({u"owner1"_s})}}), false},
        // Crash reports of the crash log's shape may come before anyone signs in; nothing else.
        {"signed-out files a crash log report", QString(), [](auto &db) { return discard(db.add(P(u"system_logs/crashes/reports"), {
             {u"shopId"_s, u"UNKNOWN_SHOP"_s}, {u"errorMessage"_s, u"boom"_s}, {u"stackTrace"_s, u"No StackTrace"_s},
             {u"platform"_s, u"windows"_s}, {u"osVersion"_s, u"os"_s}, {u"appVersion"_s, u"1.0.0"_s},
             {u"screen"_s, u"unknown"_s}, {u"timestamp"_s, FieldValue::serverTimestamp()}})); }, true},
        {"signed-out report with a field of its own", QString(), [](auto &db) { return discard(db.add(P(u"system_logs/crashes/reports"), {{u"errorMessage"_s, u"boom"_s}, {u"blob"_s, u"x"_s}})); }, false},
        {"signed-out report past its size", QString(), [](auto &db) { return discard(db.add(P(u"system_logs/crashes/reports"), {{u"errorMessage"_s, QString(2001, u'x')}})); }, false},
        {"signed-out report with its own time", QString(), [](auto &db) { return discard(db.add(P(u"system_logs/crashes/reports"), {{u"errorMessage"_s, u"boom"_s}, {u"timestamp"_s, 5}})); }, false},
        {"signed-out report elsewhere in the logs", QString(), [](auto &db) { return discard(db.add(P(u"system_logs/other/reports"), {{u"errorMessage"_s, u"boom"_s}})); }, false},
        {"signed-out overwrites a report", QString(), sets(u"system_logs/crashes/reports/r1"_s, {{u"errorMessage"_s, u"x"_s}}), false},
        // System logs: created by any signed-in account, read by administrators only.
        {"stranger files a crash report", u"stranger"_s, [](auto &db) { return discard(db.add(P(u"system_logs/crashes/reports"), {{u"m"_s, 1}})); }, true},
        {"signed-out files any other record", QString(), [](auto &db) { return discard(db.add(P(u"system_logs/crashes/reports"), {{u"m"_s, 1}})); }, false},
        {"stranger overwrites a report", u"stranger"_s, sets(u"system_logs/crashes/reports/r1"_s, {{u"m"_s, 2}}), false},
        {"stranger reads a report", u"stranger"_s, reads(u"system_logs/crashes/reports/r1"_s), false},
        {"admin reads a report", u"adm1"_s, reads(u"system_logs/crashes/reports/r1"_s), true},
        // Anything else.
        {"an unknown top-level collection", u"owner1"_s, sets(u"buyers/owner1"_s, {{u"n"_s, 1}}), false},
    };
    // failureCode() waits for each call, so a row is finished before the next begins. client()
    // keeps one client per account and reuses it for later rows of that account.
    for (const RuleCase &c : cases) {
        const QString code = failureCode(c.call(c.account.isEmpty() ? signedOut() : client(c.account)));
        // The code must match exactly. A call that fails for another reason, such as a missing
        // document, does not count as a refusal.
        EXPECT_EQ(code, c.allowed ? QString() : u"permission-denied"_s) << c.name;
    }
    // emp1's merge into this document was allowed, but its attempt to take over ownerId must have
    // left no mark.
    EXPECT_EQ(stored(u"shops/owner1")->value(u"ownerId"_s), QVariant(u"owner1"_s));
    // Integers are stored as 64-bit, hence the qint64 in the expected value.
    EXPECT_EQ(stored(u"config/migration")->value(u"version"_s), QVariant(qint64(3)));
    // Only the union made by emp1 for its own shop may be present; the attempt to add other must
    // not be.
    EXPECT_EQ(stored(u"admin_broadcasts/b1")->value(u"readBy"_s).toList(), QVariantList{u"owner1"_s});
    // The seeded entry is alone in the list, so the refused union did not append owner1.
    EXPECT_EQ(stored(u"admin_broadcasts/theirs")->value(u"readBy"_s).toList(), QVariantList{u"other"_s});
}

// The assistant's month of points and the shop's allowance: read by the shop's members, written
// by the backend alone, so no till can give itself more turns.
TEST_P(AccessRulesTest, TheAssistantsUsageAndAllowanceAreWrittenByTheBackendOnly)
{
    // Merged, because a plain seed() replaces the document and would drop ownerId, and owner1
    // would then no longer count as the shop's owner.
    norvale::waitFor(trusted().set(P(u"shops/owner1"), {{u"aiMonthlyPointCap"_s, 600}}, SetOptions::merge()));
    seed(u"shops/owner1/ai_usage/2026-03", {{u"points"_s, 3}});
    // The allowance is attacked in each shape a write can take: an update, a merge, a delete
    // sentinel and a value given when the shop is created. The rename must still pass while the
    // field is present, so the rule has to look at what a write changes and not at what the
    // document holds.
    const RuleCase cases[] = {
        {"employee reads the month's points", u"emp1"_s, reads(u"shops/owner1/ai_usage/2026-03"_s), true},
        {"owner reads the shop with its allowance", u"owner1"_s, reads(u"shops/owner1"_s), true},
        {"stranger reads the month's points", u"stranger"_s, reads(u"shops/owner1/ai_usage/2026-03"_s), false},
        {"owner resets the month's points", u"owner1"_s, sets(u"shops/owner1/ai_usage/2026-03"_s, {{u"points"_s, 0}}), false},
        {"employee takes points off", u"emp1"_s, updates(u"shops/owner1/ai_usage/2026-03"_s, {{u"points"_s, FieldValue::increment(-3)}}), false},
        {"owner starts next month's points", u"owner1"_s, sets(u"shops/owner1/ai_usage/2026-04"_s, {{u"points"_s, 0}}), false},
        {"owner removes the month", u"owner1"_s, [](auto &db) { return db.deleteDocument(P(u"shops/owner1/ai_usage/2026-03")); }, false},
        {"owner raises the allowance", u"owner1"_s, updates(u"shops/owner1"_s, {{u"aiMonthlyPointCap"_s, 100000}}), false},
        {"employee merges an allowance", u"emp1"_s, sets(u"shops/owner1"_s, {{u"aiMonthlyPointCap"_s, 9000}}, SetOptions::merge()), false},
        {"owner deletes the allowance", u"owner1"_s, updates(u"shops/owner1"_s, {{u"aiMonthlyPointCap"_s, FieldValue::deleteField()}}), false},
        {"owner renames the shop, the allowance untouched", u"owner1"_s, updates(u"shops/owner1"_s, {{u"name"_s, u"B"_s}}), true},
        {"a new shop made with an allowance", u"newbie"_s, sets(u"shops/newbie"_s, {{u"ownerId"_s, u"newbie"_s}, {u"aiMonthlyPointCap"_s, 5000}}), false},
    };
    for (const RuleCase &c : cases) {
        // The table only uses signed-in accounts at present, but the loop keeps the signed-out
        // branch so that a row with an empty account works here too.
        const QString code = failureCode(c.call(c.account.isEmpty() ? signedOut() : client(c.account)));
        EXPECT_EQ(code, c.allowed ? QString() : u"permission-denied"_s) << c.name;
    }
    // A reset would leave 0, and so would the increment, as 3 - 3 = 0; still reading 3 rules out
    // both, and the deletion as well.
    EXPECT_EQ(stored(u"shops/owner1/ai_usage/2026-03")->value(u"points"_s).toLongLong(), 3);
    // Neither 100000 nor 9000 got in, and the field was not removed.
    EXPECT_EQ(stored(u"shops/owner1")->value(u"aiMonthlyPointCap"_s).toLongLong(), 600);
    // stored() gives an empty optional for a document that doesn't exist, so this shows that the
    // next month was not started.
    EXPECT_FALSE(stored(u"shops/owner1/ai_usage/2026-04"));
}

// The chart of accounts: read by the shop's members, written by its owner alone, so an employee's
// till can't rewrite the owner's books.
TEST_P(AccessRulesTest, TheChartOfAccountsIsWrittenByTheOwnerAlone)
{
    // The only account present at the start. Its Arabic name is checked again at the end, so no
    // allowed row may change it.
    seed(u"shops/owner1/accounts/1000", {{u"code"_s, u"1000"_s}, {u"arabicName"_s, u"الأصول"_s}});
    // Shared by the writing rows, so that they differ only in who writes and where; a refusal then
    // can't be due to the data.
    const QVariantMap cash{{u"code"_s, u"1100"_s}, {u"arabicName"_s, u"النقدية"_s}};
    // Employees may do nearly everything else in the shop's tree, so the rows that refuse emp1
    // show that this collection is an exception to the general rule. The last row relies on no
    // earlier row creating shops/newbie: the account's id equals the shop id, which is enough
    // before the shop document exists.
    const RuleCase cases[] = {
        {"owner reads an account", u"owner1"_s, reads(u"shops/owner1/accounts/1000"_s), true},
        {"employee reads an account", u"emp1"_s, reads(u"shops/owner1/accounts/1000"_s), true},
        {"employee lists the chart", u"emp1"_s, queries(CloudQuery::collection(u"shops/owner1/accounts").orderBy(u"code")), true},
        {"stranger reads an account", u"stranger"_s, reads(u"shops/owner1/accounts/1000"_s), false},
        {"owner writes an account", u"owner1"_s, sets(u"shops/owner1/accounts/1100"_s, cash), true},
        {"owner rewrites an account", u"owner1"_s, sets(u"shops/owner1/accounts/1000"_s, {{u"code"_s, u"1000"_s}}, SetOptions::merge()), true},
        {"employee writes an account", u"emp1"_s, sets(u"shops/owner1/accounts/1200"_s, cash), false},
        {"employee changes an account", u"emp1"_s, updates(u"shops/owner1/accounts/1000"_s, {{u"arabicName"_s, u"x"_s}}), false},
        {"employee deletes an account", u"emp1"_s, [](auto &db) { return db.deleteDocument(P(u"shops/owner1/accounts/1000")); }, false},
        {"stranger writes an account", u"stranger"_s, sets(u"shops/owner1/accounts/1300"_s, cash), false},
        {"an account writes its own shop's chart before the shop exists", u"newbie"_s, sets(u"shops/newbie/accounts/1000"_s, cash), true},
    };
    for (const RuleCase &c : cases) {
        // Each test starts from its own database, so clients and writes of the other tables play
        // no part here.
        const QString code = failureCode(c.call(c.account.isEmpty() ? signedOut() : client(c.account)));
        EXPECT_EQ(code, c.allowed ? QString() : u"permission-denied"_s) << c.name;
    }
    // Proves two things: the employee's update and deletion had no effect, and the owner's merge
    // of code alone left the other field in place.
    EXPECT_EQ(stored(u"shops/owner1/accounts/1000")->value(u"arabicName"_s).toString(), u"الأصول"_s);
    // The refused 1200 is absent, whereas 1100, written by the owner with the same data, was
    // allowed.
    EXPECT_FALSE(stored(u"shops/owner1/accounts/1200"));
}

// An assistant conversation is its own account's alone, within a shop that account belongs to.
TEST_P(AccessRulesTest, AssistantConversationsAreTheirOwnAccountsAlone)
{
    // Three chats in one shop, each with a different userId, so that belonging to the shop and
    // owning the chat can be told apart.
    seed(u"shops/owner1/ai_chats/c-emp"_s, {{u"userId"_s, u"emp1"_s}, {u"title"_s, u"سؤال"_s}});
    seed(u"shops/owner1/ai_chats/c-own"_s, {{u"userId"_s, u"owner1"_s}, {u"title"_s, u"جرد"_s}});
    seed(u"shops/owner1/ai_chats/c-gone"_s, {{u"userId"_s, u"gone"_s}});
    // The unfiltered base query. where() returns a narrowed query and leaves this one as it is, so
    // both forms can be used below.
    const CloudQuery chats = CloudQuery::collection(P(u"shops/owner1/ai_chats"));
    // Rules do not filter results: a list passes only if its own conditions guarantee that each
    // match is allowed, so emp1 must ask for its own userId and the owner can't list everything.
    // Taking over a chat and starting one in another's name check the userId before and after the
    // write. The owner's deletion of c-own stays last, since earlier rows are refused on that very
    // document.
    const RuleCase cases[] = {
        {"employee reads his chat", u"emp1"_s, reads(u"shops/owner1/ai_chats/c-emp"_s), true},
        {"employee lists his chats", u"emp1"_s, queries(chats.where(u"userId", FilterOp::Equal, u"emp1"_s)), true},
        {"employee reads the owner's chat", u"emp1"_s, reads(u"shops/owner1/ai_chats/c-own"_s), false},
        {"owner reads the employee's chat", u"owner1"_s, reads(u"shops/owner1/ai_chats/c-emp"_s), false},
        {"owner lists every chat", u"owner1"_s, queries(chats), false},
        {"employee writes into the owner's chat", u"emp1"_s,
         sets(u"shops/owner1/ai_chats/c-own"_s, {{u"title"_s, u"x"_s}}, SetOptions::merge()), false},
        {"employee takes the owner's chat over", u"emp1"_s,
         sets(u"shops/owner1/ai_chats/c-own"_s, {{u"userId"_s, u"emp1"_s}}), false},
        {"employee deletes the owner's chat", u"emp1"_s,
         [](auto &db) { return db.deleteDocument(P(u"shops/owner1/ai_chats/c-own")); }, false},
        {"employee starts a chat in the owner's name", u"emp1"_s,
         sets(u"shops/owner1/ai_chats/c-new"_s, {{u"userId"_s, u"owner1"_s}}), false},
        {"stranger starts a chat in his own name", u"stranger"_s,
         sets(u"shops/owner1/ai_chats/c-x"_s, {{u"userId"_s, u"stranger"_s}}), false},
        {"inactive employee reads his old chat", u"gone"_s, reads(u"shops/owner1/ai_chats/c-gone"_s), false},
        {"employee starts his own chat", u"emp1"_s, sets(u"shops/owner1/ai_chats/c-mine"_s, {{u"userId"_s, u"emp1"_s}}), true},
        {"employee saves his chat again", u"emp1"_s,
         sets(u"shops/owner1/ai_chats/c-emp"_s, {{u"userId"_s, u"emp1"_s}, {u"title"_s, u"ب"_s}}, SetOptions::merge()), true},
        {"owner deletes his chat", u"owner1"_s, [](auto &db) { return db.deleteDocument(P(u"shops/owner1/ai_chats/c-own")); }, true},
    };
    for (const RuleCase &c : cases) {
        const QString code = failureCode(c.call(c.account.isEmpty() ? signedOut() : client(c.account)));
        EXPECT_EQ(code, c.allowed ? QString() : u"permission-denied"_s) << c.name;
    }
    // The chat in the owner's name must not exist, although emp1 may create chats of its own in
    // the same collection.
    EXPECT_FALSE(stored(u"shops/owner1/ai_chats/c-new"));
    // Here absence is the expected success: the owner's own deletion, the final row, took effect.
    EXPECT_FALSE(stored(u"shops/owner1/ai_chats/c-own"));
}

// The platform administrator's dashboard: every shop document, a shop's sales counted (never
// read), its app logs, the backend's notifications and audit log, broadcasts, and single feature
// entries of a shop; nothing else of a shop, and none of it for anyone else.
class AdministratorRulesTest : public AccessRulesTest {
protected:
    // Adds the administrator's data on top of the parent's seeds, which stay in place except for
    // the two shop documents replaced here.
    void SetUp() override
    {
        AccessRulesTest::SetUp();
        // The parent returns early on a skip but can't stop this function, so the check is
        // repeated.
        if (IsSkipped())
            return;
        // A fixed moment, not the clock's, so that it stays on the right side of the test's
        // dayStart whenever the test runs.
        const QVariant now = QVariant::fromValue(Timestamp::fromMillis(1'765'000'000'000));
        // Dated, as registration writes them: the dashboard lists shops ordered by createdAt.
        seed(u"shops/owner1", {{u"ownerId"_s, u"owner1"_s}, {u"name"_s, u"A"_s}, {u"createdAt"_s, now}});
        // Rewritten with a date as well; a query ordered by createdAt leaves out documents that
        // lack the field.
        seed(u"shops/other", {{u"ownerId"_s, u"other"_s}, {u"createdAt"_s, now}});
        // Dated after dayStart, so the count of today's sales has a document to match.
        seed(u"shops/owner1/sales/x1", {{u"createdAt"_s, now}, {u"total"_s, 5000}});
        // Carries the type and a time within the day, so it meets both conditions of the crash
        // count.
        seed(u"shops/owner1/app_logs/l1", {{u"type"_s, u"crash"_s}, {u"timestamp"_s, now}});
        seed(u"admin_notifications/n1", {{u"type"_s, u"shop_created"_s}, {u"createdAt"_s, now}});
        seed(u"admin_audit_log/a1", {{u"action"_s, u"set_admin_claim"_s}, {u"timestamp"_s, now}});
        // A message to every shop as the administrator writes it.
        seed(u"admin_broadcasts/fresh", {{u"shopId"_s, QVariant::fromValue(nullptr)}, {u"title"_s, u"T"_s}, {u"body"_s, QString()},
                                         {u"type"_s, u"update"_s}, {u"createdAt"_s, now}, {u"readBy"_s, QVariantList{}}});
    }
};

// The derived suite needs an instantiation of its own. The parent's TEST_P cases are registered
// under the parent's name and are not repeated here.
NORVALE_CLOUD_BACKENDS(AdministratorRulesTest);

// Uses the same queries for the administrator and for the other accounts, so a differing verdict
// can come only from who is asking.
TEST_P(AdministratorRulesTest, TheDashboardsReadsAndWritesAreTheAdministratorsAlone)
{
    // 10,000,000 ms before the seeded time, that is 2 hours 46 minutes 40 seconds, so the seeded
    // sale and log fall inside the range.
    const QVariant dayStart = QVariant::fromValue(Timestamp::fromMillis(1'764'990'000'000));
    // Has no condition on ownerId, so only a rule about the account itself, and not about the
    // matching shops, can let it through.
    const CloudQuery shops = CloudQuery::collection(u"shops").orderBy(u"createdAt", Direction::Descending);
    const CloudQuery todaysSales = CloudQuery::collection(u"shops/owner1/sales")
                                       .where(u"createdAt", FilterOp::GreaterOrEqual, dayStart);
    // Equality on the type together with a range on the time: the count must be allowed for this
    // combination, not only for a plain collection.
    const CloudQuery crashes = CloudQuery::collection(u"shops/owner1/app_logs")
                                   .where(u"type", FilterOp::Equal, u"crash"_s)
                                   .where(u"timestamp", FilterOp::GreaterOrEqual, dayStart);
    const CloudQuery logs = CloudQuery::collection(u"shops/owner1/app_logs").orderBy(u"timestamp", Direction::Descending).limit(10);
    const CloudQuery audit = CloudQuery::collection(u"admin_audit_log").orderBy(u"timestamp", Direction::Descending).limit(30);
    const CloudQuery notes = CloudQuery::collection(u"admin_notifications").orderBy(u"createdAt", Direction::Descending).limit(30);
    // The inner closure copies the query, because it is called long after the outer one has
    // returned.
    const auto counts = [](const CloudQuery &q) { return [q](CloudDatabase &db) { return countOf(db, q); }; };
    // add() yields a result that the table has no use for; discard() drops it so that the call
    // fits Task<void>.
    const auto adds = [](const QString &collection, const QVariantMap &data) {
        return [collection, data](CloudDatabase &db) { return discard(db.add(P(collection), data)); };
    };
    // Allowed from adm1 and refused from owner1 with identical content, so the refusal is about
    // the sender. The null shopId addresses every shop, and createdAt is filled in by the server.
    const QVariantMap broadcast{{u"shopId"_s, QVariant::fromValue(nullptr)}, {u"title"_s, u"T"_s}, {u"body"_s, QString()},
                                {u"type"_s, u"announcement"_s}, {u"createdAt"_s, FieldValue::serverTimestamp()},
                                {u"readBy"_s, QVariantList{}}};
    // The administrator's rights on a shop document go no further than single entries of
    // shopFeatures: the same feature change is refused once the write also carries name, as a
    // write is judged whole. The rows on the fresh message come last and separate changing its
    // text, which is refused, from adding one's own shop to readBy, which is allowed.
    const RuleCase cases[] = {
        // What the dashboard does, for the administrator.
        {"admin lists every shop", u"adm1"_s, queries(shops), true},
        {"admin reads a shop", u"adm1"_s, reads(u"shops/owner1"_s), true},
        {"admin counts today's sales", u"adm1"_s, counts(todaysSales), true},
        {"admin counts crashes", u"adm1"_s, counts(crashes), true},
        {"admin reads a shop's logs", u"adm1"_s, queries(logs), true},
        {"admin reads the audit log", u"adm1"_s, queries(audit), true},
        {"admin reads the notifications", u"adm1"_s, queries(notes), true},
        {"admin sends a broadcast", u"adm1"_s, adds(u"admin_broadcasts"_s, broadcast), true},
        {"admin switches a feature", u"adm1"_s, updates(u"shops/owner1"_s, {{u"shopFeatures.loyalty"_s, true}}), true},
        // Nothing more of a shop.
        {"admin reads a sale", u"adm1"_s, reads(u"shops/owner1/sales/x1"_s), false},
        {"admin reads a product", u"adm1"_s, reads(u"shops/owner1/products/p1"_s), false},
        {"admin lists the products", u"adm1"_s, queries(CloudQuery::collection(u"shops/owner1/products")), false},
        {"admin writes a shop's name", u"adm1"_s, updates(u"shops/owner1"_s, {{u"name"_s, u"X"_s}}), false},
        {"admin writes a feature and the name", u"adm1"_s, updates(u"shops/owner1"_s, {{u"shopFeatures.loyalty"_s, true}, {u"name"_s, u"X"_s}}), false},
        {"admin replaces a shop", u"adm1"_s, sets(u"shops/owner1"_s, {{u"ownerId"_s, u"owner1"_s}}), false},
        {"admin writes a product", u"adm1"_s, sets(u"shops/owner1/products/p9"_s, {{u"n"_s, 1}}), false},
        {"admin writes a notification", u"adm1"_s, adds(u"admin_notifications"_s, {{u"type"_s, u"x"_s}}), false},
        {"admin writes the audit log", u"adm1"_s, adds(u"admin_audit_log"_s, {{u"action"_s, u"x"_s}}), false},
        // None of it for anyone else.
        {"owner lists every shop", u"owner1"_s, queries(shops), false},
        {"stranger reads a shop", u"stranger"_s, reads(u"shops/owner1"_s), false},
        {"stranger counts a shop's sales", u"stranger"_s, counts(todaysSales), false},
        {"stranger counts a shop's crashes", u"stranger"_s, counts(crashes), false},
        {"stranger reads a shop's logs", u"stranger"_s, queries(logs), false},
        {"owner reads the audit log", u"owner1"_s, queries(audit), false},
        {"owner reads the notifications", u"owner1"_s, queries(notes), false},
        {"signed-out reads the notifications", QString(), queries(notes), false},
        {"owner sends a broadcast", u"owner1"_s, adds(u"admin_broadcasts"_s, broadcast), false},
        {"stranger switches a feature", u"stranger"_s, updates(u"shops/owner1"_s, {{u"shopFeatures.loyalty"_s, true}}), false},
        // A shop and the administrator's new message.
        {"owner rewrites the message's title", u"owner1"_s, updates(u"admin_broadcasts/fresh"_s, {{u"title"_s, u"حملة"_s}}), false},
        {"owner marks it read for another shop", u"owner1"_s, updates(u"admin_broadcasts/fresh"_s, {{u"readBy"_s, FieldValue::arrayUnion({u"other"_s})}}), false},
        {"owner marks it read for its shop", u"owner1"_s, updates(u"admin_broadcasts/fresh"_s, {{u"readBy"_s, FieldValue::arrayUnion({u"owner1"_s})}}), true},
    };
    for (const RuleCase &c : cases) {
        const QString code = failureCode(c.call(c.account.isEmpty() ? signedOut() : client(c.account)));
        EXPECT_EQ(code, c.allowed ? QString() : u"permission-denied"_s) << c.name;
    }
    // A count query needs "list" on the platform, which can't tell one from the other: there the
    // administrator may list a shop's sales; the embedded backend counts them only.
    EXPECT_EQ(failureCode(query(client(u"adm1"_s), todaysSales)), onFirestore() ? QString() : u"permission-denied"_s);
    // The seeded name survived both of the administrator's updates that carried a new one.
    EXPECT_EQ(stored(u"shops/owner1")->value(u"name"_s), QVariant(u"A"_s));
    // The dotted key must have become an entry in a map and not a field whose name contains a dot.
    // Equality with the whole map also rules out stray entries.
    EXPECT_EQ(stored(u"shops/owner1")->value(u"shopFeatures"_s).toMap(), (QVariantMap{{u"loyalty"_s, true}}));
    EXPECT_EQ(stored(u"admin_broadcasts/fresh")->value(u"title"_s), QVariant(u"T"_s));
    // Holds the one permitted union; the attempt to add other, made just before it, left nothing.
    EXPECT_EQ(stored(u"admin_broadcasts/fresh")->value(u"readBy"_s).toList(), QVariantList{u"owner1"_s});
}

// The file store's objects follow the documents' membership: the shop the object path names.
TEST_P(AccessRulesTest, FileObjectsAreTheirShopsMembersAlone)
{
    // Everything after this line may assume the embedded backend, including the cast in storeOf.
    if (onFirestore())
        GTEST_SKIP() << "these are the embedded file store's rules; no Storage emulator runs offline";
    // Declared before the file server and the stores that use it, so it is destroyed after them.
    EmbeddedHttpServer http;
    http.listen();
    EmbeddedFileStoreServer files(EmbeddedFileStoreServer::Options{m_dir.filePath(u"files"_s), &m_clock}, http);
    // One store per account, kept so that repeated rows reuse it. Being declared last, the stores
    // go before the server they refer to.
    std::map<QString, std::unique_ptr<EmbeddedFileStore>> stores;
    // Builds the store on the context of the account's database client, so both share one sign-in.
    // For an empty account, client() sets no account on the context, which gives the signed-out
    // store. m_server is passed along because membership is looked up in the shop documents.
    const auto storeOf = [&](const QString &account) -> EmbeddedFileStore & {
        auto &slot = stores[account];
        if (!slot)
            slot = std::make_unique<EmbeddedFileStore>(static_cast<EmbeddedCloudDatabase &>(client(account)).context(), files, *m_server);
        return *slot;
    };
    const QString logo = u"shops/owner1/logo/logo.png"_s;
    // The owner uploads through its own store, under the rules, so this also shows that an owner
    // may write. The later reads need the object to exist.
    norvale::waitFor(storeOf(u"owner1"_s).putData(logo, "logo", u"image/png"_s));

    enum class Op { Upload, Delete, Read, Address, Metadata };
    // Holds the expected code and not a flag, because refusals differ here: a signed-in account
    // gets permission-denied and a signed-out one gets unauthenticated, whereas the document
    // tables expect permission-denied for both.
    struct FileCase {
        const char *name;
        QString account;
        Op op;
        QString path;
        QString code;  // empty when allowed
    };
    const QString picture = u"shops/owner1/product_images/p1/a.jpg"_s;
    const QString denied = u"permission-denied"_s;
    const QString noAccount = u"unauthenticated"_s;
    // The employee's upload comes first and its deletion of the same picture last, so the object
    // exists when it is deleted. The logo has no permitted write or deletion in the table, so its
    // reads do not depend on row order.
    const FileCase cases[] = {
        {"employee uploads a product picture", u"emp1"_s, Op::Upload, picture, {}},
        {"stranger overwrites the logo", u"stranger"_s, Op::Upload, logo, denied},
        {"inactive employee uploads", u"gone"_s, Op::Upload, picture, denied},
        {"other shop's owner uploads", u"other"_s, Op::Upload, picture, denied},
        {"new owner uploads under its own id before its shop exists", u"newbie"_s, Op::Upload, u"shops/newbie/logo/l.png"_s, {}},
        {"an object outside every shop", u"owner1"_s, Op::Upload, u"public/logo.png"_s, denied},
        {"signed-out uploads", QString(), Op::Upload, picture, noAccount},
        {"stranger reads the logo", u"stranger"_s, Op::Read, logo, denied},
        {"stranger asks the logo's address", u"stranger"_s, Op::Address, logo, denied},
        {"stranger asks the logo's metadata", u"stranger"_s, Op::Metadata, logo, denied},
        {"signed-out reads the logo", QString(), Op::Read, logo, noAccount},
        {"signed-out asks the logo's address", QString(), Op::Address, logo, noAccount},
        {"employee reads the logo", u"emp1"_s, Op::Read, logo, {}},
        {"employee asks the logo's address", u"emp1"_s, Op::Address, logo, {}},
        {"stranger deletes the logo", u"stranger"_s, Op::Delete, logo, denied},
        {"signed-out deletes the logo", QString(), Op::Delete, logo, noAccount},
        {"employee deletes the product picture", u"emp1"_s, Op::Delete, picture, {}},
    };
    for (const FileCase &c : cases) {
        EmbeddedFileStore &store = storeOf(c.account);
        // Called on the spot to turn the operation into one task. It has no co_await or co_return,
        // so it is an ordinary function that passes the store's task on, and its captures need not
        // outlive the call.
        QCoro::Task<void> call = [&]() -> QCoro::Task<void> {
            switch (c.op) {
            case Op::Upload:
                return discard(store.putData(c.path, "x", u"image/jpeg"_s));
            case Op::Delete:
                return store.deleteObject(c.path);
            case Op::Read:
                return discard(store.getData(c.path, 100));
            case Op::Address:
                return discard(store.downloadUrl(c.path));
            case Op::Metadata:
                return discard(store.getMetadata(c.path));
            }
            // Reached only if op holds none of the listed values; it gives the lambda a return on
            // each path while leaving the switch without a default.
            return discard(store.getData(c.path, 100));
        }();
        // Reads of the signed-out and of strangers must fail even though the object exists, so the
        // code shows a refusal and not a missing object.
        EXPECT_EQ(failureCode(std::move(call)), c.code) << c.name;
    }
    // The refused writes changed nothing.
    EXPECT_EQ(norvale::waitFor(storeOf(u"owner1"_s).getData(logo, 100)), "logo");
}

TEST_P(AccessRulesTest, ListenersAreHeldToTheRulesAndFollowTheAccount)
{
    // Values and error codes go into one list, so the checks below cover their order as well as
    // their content. Declared before the registration, it outlives the callbacks that write to it.
    QStringList events;
    // The client is tied to a machine named stranger and stays so when the account on it changes,
    // which lets one listener live through a sign-in.
    CloudDatabase &db = client(u"stranger"_s);
    auto reg = db.listen(P(u"shops/owner1/products/p1"), [&](const DocumentSnapshot &s) { events.append(s.get(u"name").toString()); },
                         [&](const CloudError &e) { events.append(e.code()); });
    // ASSERT ends the test if the event never arrives, since the steps after it build on the
    // earlier ones.
    ASSERT_TRUE(processEventsUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QStringList{u"permission-denied"_s});

    // Signing in as an employee on the same machine lets the listener deliver.
    signIn(db, u"emp1"_s);
    // No new listen() call is made: the existing registration has to notice the new account and
    // retry by itself.
    ASSERT_TRUE(processEventsUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (QStringList{u"permission-denied"_s, u"Tea"_s}));
    // The first refusal must not have ended the registration.
    EXPECT_TRUE(reg->isActive());

    // The employee is switched off: the next change is refused, not delivered.
    norvale::waitFor(trusted().update(P(u"shops/owner1/employees/emp1"), {{u"isActive"_s, false}}));
    // The order of these two updates is the point. Had the product changed first, emp1 would still
    // have been active and Coffee would have been delivered.
    norvale::waitFor(trusted().update(P(u"shops/owner1/products/p1"), {{u"name"_s, u"Coffee"_s}}));
    // Waits for exactly three events, so a delivery followed by a refusal would fail the check on
    // the last event or the count.
    ASSERT_TRUE(processEventsUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events.last(), u"permission-denied"_s);
}

TEST_P(AccessRulesTest, TheTrustedServerClientBypassesTheRules)
{
    CloudDatabase &functions = trusted();
    // A public copy in a shop, a write that the tables above refuse even to a signed-in stranger.
    EXPECT_EQ(failureCode(functions.set(P(u"shops/other/public_products/p1"), {{u"name"_s, u"Copy"_s}})), QString());
    // The same unfiltered collection group query that emp1 is refused, here reaching the employees
    // of both shops.
    EXPECT_EQ(failureCode(discard(functions.get(CloudQuery::collectionGroup(u"employees")))), QString());
}

} // namespace
