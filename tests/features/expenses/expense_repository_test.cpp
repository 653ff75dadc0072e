// The expense repository on the embedded backend: where an expense is queued, the Iraq-day
// windows (under several machine zones), the totals' order, and the cloud's expenses brought home.

#include "features/expenses/expense_till.h"

#include "core/base/app_error.h"
#include "core/data/saga_scope.h"
#include "shared/utils/repository_date_helpers.h"
#include "features/expenses/data/expense_local_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// One id stands for the shop, its owner and the user who records the expenses.
const QString kShop = u"owner1"_s;

// An instant named by Iraq's wall clock.
Timestamp iraq(const char *text)
{
    // The result is dereferenced unchecked, so the text must be valid ISO.
    return *Timestamp::fromIso(QString::fromLatin1(text));
}

// Both amounts get the same value, so a test that needs the dinar amount and the primary amount to
// differ sets them afterwards. Pass std::nullopt for an expense without a session; leaving the
// argument out gives it one.
ExpenseRecord expenseOf(const QString &id, const Timestamp &date, ExpenseCategory category = ExpenseCategory::rent,
                        double amount = 100, std::optional<QString> sessionId = u"جلسة-1"_s)
{
    ExpenseRecord e;
    e.id = id;
    e.amountIqd = amount;
    e.amountInPrimaryCurrency = amount;
    e.sessionId = std::move(sessionId);
    e.description = u"d"_s;
    e.category = category;
    e.userId = kShop;
    e.shopId = kShop;
    e.date = date;
    e.createdAt = date;
    return e;
}

// Keeps the order of the list, so comparing ids also checks the order in which the repository
// returned them.
QStringList idsOf(const QList<ExpenseRecord> &expenses)
{
    QStringList ids;
    for (const ExpenseRecord &e : expenses)
        ids.append(e.id);
    return ids;
}

class ExpenseRepositoryTest : public ::testing::Test {
protected:
    // The shop's document naming its owner is written before the till is built on the same cloud.
    // The till starts offline, so a window holds the device's own expenses until a test switches
    // it online.
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<ExpenseTill>(cloud, kShop);
        till->till.machine.setOnline(false);
    }
    ExpenseRepository &repo() { return *till->repository; }
    QList<ExpenseRecord> window(const char *start, const char *end)
    {
        return till->run(repo().getExpensesByDateRange(kShop, iraq(start), iraq(end)));
    }

    // The order of these members matters: the cloud is constructed from the clock, and the till,
    // built on the cloud in SetUp, is destroyed before either.
    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<ExpenseTill> till;
};

TEST_F(ExpenseRepositoryTest, AnExpenseIsQueuedUnderItsSessionOrInTheShopsOwnCollection)
{
    struct Row {
        const char *name;
        std::optional<QString> sessionId;
        QString collection;
    };
    // An empty session id counts as no session; taken literally it would give the path
    // cashDrawerSessions//expenses.
    const Row rows[] = {
        {"with a session", u"جلسة-7"_s, u"cashDrawerSessions/جلسة-7/expenses"_s},
        {"empty session id", u""_s, u"expenses"_s},
        {"no session", std::nullopt, u"expenses"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The queue is emptied for each row so that exactly one entry can be expected, while the
        // stored expenses of earlier rows remain.
        till->till.machine.queueBox->clear();
        // The id is left empty because createExpense makes one and returns it; the queued document
        // must carry that same id.
        ExpenseRecord expense = expenseOf(QString(), iraq("2024-03-05T10:00:00"), ExpenseCategory::rent, 100, row.sessionId);
        const QString id = repo().createExpense(kShop, expense);
        EXPECT_TRUE(id.startsWith(u"مصروف-"_s));
        const QList<SyncTransaction> queued = till->queued();
        ASSERT_EQ(queued.size(), 1);
        EXPECT_EQ(queued[0].collection, row.collection);
        EXPECT_EQ(queued[0].documentId, id);
        EXPECT_EQ(queued[0].operation, SyncOperation::add);
        const QVariantMap data = queued[0].data;
        EXPECT_FALSE(data.contains(u"id"_s));
        EXPECT_EQ(data.value(u"amountInPrimaryCurrency"_s).toDouble(), 100.0);
        EXPECT_EQ(data.value(u"category"_s), u"rent"_s);
        EXPECT_EQ(RepositoryDateHelpers::parseLegacyDate(data.value(u"date"_s)), expense.date) << "as a timestamp";
        // A missing key would also read as null, so its presence is checked as well: the cloud is
        // to receive an explicit null.
        EXPECT_TRUE(data.contains(u"attachmentUrl"_s) && data.value(u"attachmentUrl"_s).isNull());
        // The new expense is the last one, since earlier rows are still stored. It must equal the
        // input in everything but the id.
        EXPECT_EQ(ExpenseLocalRecords(till->local()).getAllExpenses(kShop).last(), expense.copyWith(id));
    }
}

TEST_F(ExpenseRepositoryTest, TheWindowRunsFromTheStartInstantToTheStartOfTheIraqDayAfterTheEnd)
{
    struct Row {
        const char *date;  // without a zone: Iraq's wall clock
        bool inside;
    };
    // The window asked for below starts on 1 March at 10:00 and ends on 31 March at 08:00, Iraq
    // time. The start counts to the second, while the end stretches to midnight on 1 April, which
    // is itself outside. The last three rows give UTC times, where the Iraq day differs from the
    // UTC day.
    const Row rows[] = {
        {"2024-03-01T09:59:00", false},
        {"2024-03-01T10:00:00", true},  // the start instant itself
        {"2024-03-15T12:00:00", true},
        {"2024-03-31T08:00:01", true},  // the end's time of day does not count
        {"2024-03-31T23:59:00", true},
        {"2024-03-31T23:59:59.999999", true},
        {"2024-04-01T00:00:00", false},
        {"2024-02-29T23:00:00+00:00", false},  // 02:00 on 1 March in Iraq, before the start
        {"2024-03-31T20:59:00+00:00", true},   // 23:59 on the 31st in Iraq
        {"2024-03-31T21:00:00+00:00", false},  // midnight in Iraq, still the 31st in UTC
    };
    QStringList expected;
    int n = 0;
    for (const Row &row : rows) {
        // Two-digit ids, e01 to e10, keep text order the same as the order of the rows, so e10
        // does not sort before e02.
        const QString id = u"e%1"_s.arg(++n, 2, 10, QChar(u'0'));
        ExpenseLocalRecords(till->local()).saveExpense(kShop, expenseOf(id, *Timestamp::fromIso(QString::fromLatin1(row.date))));
        if (row.inside)
            expected.append(id);
    }
    EXPECT_EQ(idsOf(window("2024-03-01T10:00:00", "2024-03-31T08:00:00")), expected);
    EXPECT_EQ(ExpenseRepository::windowEnd(iraq("2024-03-31T08:00:00")), iraq("2024-04-01T00:00:00"));
}

TEST_F(ExpenseRepositoryTest, AYearIsItsIraqCalendarYear)
{
    const std::pair<const char *, bool> rows[] = {
        {"2023-12-31T23:59:59", false},
        {"2024-01-01T00:00:00", true},
        {"2024-12-31T23:59:00", true},
        {"2025-01-01T00:00:00", false},
    };
    for (const auto &[date, inside] : rows)
        ExpenseLocalRecords(till->local()).saveExpense(kShop, expenseOf(QString::fromLatin1(date), iraq(date), ExpenseCategory::rent, 10));
    const ExpenseRepository::MonthTotals totals = till->run(repo().getMonthlyExpenseTotals(kShop, 2024));
    // Months are keyed by number without a year, so a leak across the bounds would show in the
    // sums: 31 December 2023 would raise month 12 to 20, and 1 January 2025 would raise month 1 to
    // 20.
    EXPECT_EQ(totals, (ExpenseRepository::MonthTotals{{1, 10}, {12, 10}}));
    EXPECT_TRUE(till->run(repo().getMonthlyExpenseTotals(kShop, 2022)).isEmpty()) << "a year without expenses";
    // The second bound is the first instant of the next year and does not belong to this one.
    const auto [start, next] = ExpenseRepository::yearBounds(2024);
    EXPECT_EQ(start, iraq("2024-01-01T00:00:00"));
    EXPECT_EQ(next, iraq("2025-01-01T00:00:00"));
}

TEST_F(ExpenseRepositoryTest, TotalsStandInTheOrderTheirKeysFirstOccur)
{
    ExpenseLocalRecords(till->local()).saveExpense(kShop, expenseOf(u"e1"_s, iraq("2024-03-02T10:00:00"), ExpenseCategory::rent, 100));
    ExpenseLocalRecords(till->local()).saveExpense(kShop, expenseOf(u"e2"_s, iraq("2024-03-03T10:00:00"), ExpenseCategory::salaries, 70));
    ExpenseLocalRecords(till->local()).saveExpense(kShop, expenseOf(u"e3"_s, iraq("2024-03-04T10:00:00"), ExpenseCategory::rent, 50));
    ExpenseRecord dollars = expenseOf(u"e4"_s, iraq("2024-03-05T10:00:00"), ExpenseCategory::utilities, 0);
    dollars.amountUsd = 10;
    dollars.amountInPrimaryCurrency = 15000;  // the total counts the primary amount
    ExpenseLocalRecords(till->local()).saveExpense(kShop, dollars);
    // The end, 4 March at 00:00, still takes in all of 4 March. e3 therefore counts and rent comes
    // to 100 + 50 = 150, while e4 on 5 March stays out. Adding e3 raises the existing rent entry
    // without moving it behind salaries.
    const auto byCategory =
        till->run(repo().getTotalExpensesByCategory(kShop, iraq("2024-03-01T00:00:00"), iraq("2024-03-04T00:00:00")));
    EXPECT_EQ(byCategory, (ExpenseRepository::CategoryTotals{{ExpenseCategory::rent, 150}, {ExpenseCategory::salaries, 70}}));
    const QList<ExpenseRecord> march =
        till->run(repo().getExpensesByDateRange(kShop, iraq("2024-03-01T00:00:00"), iraq("2024-03-04T00:00:00")));
    // The three expenses inside the window: 100 + 70 + 50 = 220.
    EXPECT_EQ(ExpenseRepository::totalsByMonth(march), (ExpenseRepository::MonthTotals{{3, 220}}));
    // The salaries first: order follows the list, never the enumeration.
    const QList<ExpenseRecord> reordered{expenseOf(u"a"_s, iraq("2024-03-02T10:00:00"), ExpenseCategory::salaries, 70),
                                         expenseOf(u"b"_s, iraq("2024-03-02T10:00:00"), ExpenseCategory::rent, 100)};
    EXPECT_EQ(ExpenseRepository::totalsByCategory(reordered),
              (ExpenseRepository::CategoryTotals{{ExpenseCategory::salaries, 70}, {ExpenseCategory::rent, 100}}));
    // The whole year also includes e4, whose dinar amount is 0 but whose primary amount is 15000:
    // 220 + 15000 = 15220.
    EXPECT_EQ(till->run(repo().getMonthlyExpenseTotals(kShop, 2024)), (ExpenseRepository::MonthTotals{{3, 15220}}));
    EXPECT_TRUE(till->run(repo().getTotalExpensesByCategory(kShop, iraq("2024-05-01T00:00:00"), iraq("2024-05-31T00:00:00")))
                    .isEmpty());
}

TEST_F(ExpenseRepositoryTest, ADamagedEntryHidesNoLaterExpense)
{
    ExpenseLocalRecords(till->local()).saveExpense(kShop, expenseOf(u"e1"_s, iraq("2024-03-02T10:00:00")));
    // Written straight into the box under the shop's key pattern, because saveExpense takes only a
    // proper record. Its amount is text, which the reader rejects; the window must skip this one
    // entry and still return e3 after it.
    till->local().box(u"expenses"_s)->put(kShop + u"_e2"_s, QVariantMap{{u"amountIqd"_s, u"lots"_s}});
    ExpenseLocalRecords(till->local()).saveExpense(kShop, expenseOf(u"e3"_s, iraq("2024-03-03T10:00:00")));
    EXPECT_EQ(idsOf(window("2024-03-01T00:00:00", "2024-03-31T00:00:00")), (QStringList{u"e1"_s, u"e3"_s}));
}

TEST_F(ExpenseRepositoryTest, AQueueThatFailsOnTheExpenseLeavesNoMovementAndNoSessionTotals)
{
    // Kept as a snapshot, to be compared with the stored session after the failed commit.
    const CashDrawerSession session = till->openSession(u"s1"_s);
    const CashMovement movement = CashMovement::create({.shopId = kShop,
                                                        .sessionId = u"s1"_s,
                                                        .employeeId = kShop,
                                                        .type = CashMovementType::expensePayment,
                                                        .amountIqd = 500,
                                                        .reason = u"d"_s});
    ExpenseRecord expense = expenseOf(u"e1"_s, iraq("2024-03-02T10:00:00"), ExpenseCategory::rent, 500, u"s1"_s);
    // The box keeps this value; the queue's JSON can't.
    expense.metadata = QVariantMap{{u"ratio"_s, std::numeric_limits<double>::quiet_NaN()}};
    {
        // The movement and the expense join the same saga, so they must take effect together or
        // not at all. The failure strikes at commit, when both have already been handed over.
        SagaScope saga = repo().beginSaga(u"expense_e1"_s);
        const CashMovement saved = till->till.cash.recordCashMovement(movement, u"s1"_s, kShop, &saga);
        repo().createExpense(kShop, expense, &saga);
        // JSON has no way to write NaN, so the queue entry for the expense cannot be encoded and
        // the commit throws.
        EXPECT_THROW(saga.commit(), FormatError);
        // Checked while the saga is still in scope, so the undoing must have been done by the
        // failing commit and not left to the saga's destructor.
        EXPECT_FALSE(till->till.holdsMovement(*saved.id));
    }
    EXPECT_EQ(till->till.session(u"s1"_s), session) << "no totals raised";
    EXPECT_TRUE(ExpenseLocalRecords(till->local()).getAllExpenses(kShop).isEmpty());
    EXPECT_TRUE(till->queued().isEmpty());
}

TEST_F(ExpenseRepositoryTest, OnlineTheCloudsExpensesOfTheWindowAreStoredHereWithoutBeingQueued)
{
    // Another till's expenses: under a session, in the shop's own collection, outside the window.
    const auto seed = [&](const QString &path, const ExpenseRecord &e) {
        // toFirestore leaves the id out, so an expense read back can get it only from the
        // document's path. The comparison with underSession below depends on that.
        norvale::waitFor(cloud.trusted().set(CloudPath::parse(path), e.toFirestore()));
    };
    const ExpenseRecord underSession = expenseOf(u"c1"_s, iraq("2024-03-10T09:00:00"), ExpenseCategory::rent, 300, u"s9"_s);
    const ExpenseRecord topLevel = expenseOf(u"c2"_s, iraq("2024-03-11T09:00:00"), ExpenseCategory::taxes, 40, std::nullopt);
    // Lies in a collection that is searched, so its April date is what must keep it out.
    const ExpenseRecord outside = expenseOf(u"c3"_s, iraq("2024-04-11T09:00:00"));
    seed(u"shops/owner1/cashDrawerSessions/s9/expenses/c1"_s, underSession);
    seed(u"shops/owner1/expenses/c2"_s, topLevel);
    seed(u"shops/owner1/expenses/c3"_s, outside);
    // The device's own copy of c2 stands against the cloud's.
    ExpenseRecord held = topLevel;
    // Only the description differs from the cloud's copy, which makes visible which of the two
    // survives the merge.
    held.description = u"held here"_s;
    ExpenseLocalRecords(till->local()).saveExpense(kShop, held);

    // Offline, the window shows just what the device holds; c1 is known to the cloud alone at this
    // point.
    EXPECT_EQ(idsOf(window("2024-03-01T00:00:00", "2024-03-31T00:00:00")), (QStringList{u"c2"_s})) << "offline";
    till->till.machine.setOnline(true);
    const QList<ExpenseRecord> merged = window("2024-03-01T00:00:00", "2024-03-31T00:00:00");
    // c1 comes first although c2 was on the device before it. c2 appears once, with the device's
    // description.
    EXPECT_EQ(merged, (QList<ExpenseRecord>{underSession, held}));
    EXPECT_TRUE(till->queued().isEmpty()) << "nothing goes back to the cloud";
    // Going offline again means the next window cannot fetch c1 from the cloud, so finding it
    // proves that the online read stored it here.
    till->till.machine.setOnline(false);
    EXPECT_EQ(window("2024-03-01T00:00:00", "2024-03-31T00:00:00"), merged) << "kept on the device";
}

} // namespace
} // namespace norvale::test
