// Recording an expense: who may, in which order the refusals come, the one saga of the cash
// movement and the expense, and the expense views that read anew.

#include "features/expenses/expense_till.h"

#include "core/base/app_error.h"
#include "features/expenses/application/expense_providers.h"
#include "shared/utils/shop_date_utils.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/expenses/data/expense_local_records.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The shop id is also the uid of its owner, so both userId and shopId of a record are compared
// with this one string.
const QString kShop = u"owner1"_s;

// Each test gets a cloud that holds the shop's document and one offline till of its owner. Tests
// change the account, role or shop through the till's sources, record through its service, and
// then read the local boxes and the sync queue directly.
class ExpenseServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<ExpenseTill>(cloud, kShop);
        till->till.machine.setOnline(false);
    }

    // What a refused recording must not have touched.
    void expectNothingWritten(const std::optional<CashDrawerSession> &session)
    {
        // Expenses, cash movements, the sync queue and the recorded callback are looked at
        // separately, because a refusal that came too late could leave a trace in just one of
        // them. Pass the session as it was when opened; without one, the comparison of totals is
        // skipped.
        EXPECT_TRUE(ExpenseLocalRecords(till->local()).getAllExpenses(kShop).isEmpty());
        EXPECT_TRUE(CashDrawerLocalRecords(till->local()).getAllCashMovements(kShop).isEmpty());
        EXPECT_TRUE(till->queued().isEmpty());
        if (session) {
            EXPECT_EQ(till->till.session(*session->id), *session) << "session totals unchanged";
        }
        EXPECT_TRUE(till->recordedShops.isEmpty());
    }

    // Turns the outcome into a string that a table row can compare. A recording that goes through
    // answers "recorded", which matches none of the refusal messages, so a missing refusal shows
    // up as a plain mismatch. An exception other than AppError is not caught here and fails the
    // test.
    QString refusal(double amountIqd, std::optional<double> primary = std::nullopt)
    {
        ExpenseRecordingOptions options;
        options.amountInPrimaryCurrency = primary;
        try {
            // Category, description and shop stay fixed, so the amounts, the session and the
            // account are what decide between refusals.
            till->run(till->service->recordExpense(ExpenseCategory::rent, u"إيجار"_s, kShop, amountIqd, options));
        } catch (const AppError &e) {
            return e.message();
        }
        return u"recorded"_s;
    }

    // The declaration order matters: the cloud is built from the clock and the till from the
    // cloud, and they are destroyed in reverse.
    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<ExpenseTill> till;
};

TEST_F(ExpenseServiceTest, RefusalsComeInTheirOrderAndWriteNothing)
{
    enum class Account { signedOut, owner, manager, cashier, roleLoading, roleFailed, otherShop };
    struct Row {
        const char *name;
        Account account;
        bool session;
        double amountIqd;
        std::optional<double> primary;
        QString message;
    };
    // Rows with several faults at once pin the order of the checks. Signed out with no session and
    // 0 answers kNotAllowed, so permission comes first; an owner with no session and 0 answers
    // kNoSession, so the session is checked before the amount. A primary amount of 0 is refused
    // even though the dinar amount is 500.
    const Row rows[] = {
        {"signed out, whatever the amount", Account::signedOut, true, 500, {}, ExpenseService::kNotAllowed},
        {"signed out, no session, 0", Account::signedOut, false, 0, {}, ExpenseService::kNotAllowed},
        {"no session with 0: the session message", Account::owner, false, 0, {}, ExpenseService::kNoSession},
        {"0 with a session", Account::owner, true, 0, {}, ExpenseService::kAmountNotPositive},
        {"-5 with a session", Account::owner, true, -5, {}, ExpenseService::kAmountNotPositive},
        {"primary amount 0 with 500 dinars", Account::owner, true, 500, 0.0, ExpenseService::kAmountNotPositive},
        {"a cashier", Account::cashier, true, 500, {}, ExpenseService::kNotAllowed},
        {"a role still loading", Account::roleLoading, true, 500, {}, ExpenseService::kNotAllowed},
        {"a role that failed to load", Account::roleFailed, true, 500, {}, ExpenseService::kNotAllowed},
        {"the role of another shop", Account::otherShop, true, 500, {}, ExpenseService::kNotAllowed},
        {"a manager with no session", Account::manager, false, 500, {}, ExpenseService::kNoSession},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new till for each row puts the shop and employee sources back to the owner without a
        // record and empties recordedShops, so no row inherits the account state of the one
        // before. It has to be taken offline again, since SetUp did that only for the till it
        // replaces.
        till = std::make_unique<ExpenseTill>(cloud, kShop);
        till->till.machine.setOnline(false);
        std::optional<CashDrawerSession> session;
        // The counter gives every opened session its own id, s1, s2 and so on, across the rows.
        if (row.session)
            session = till->openSession(u"s%1"_s.arg(++n));
        switch (row.account) {
        case Account::signedOut: till->till.machine.auth.signOutNow(); break;
        case Account::owner: break;
        // The capital M is deliberate input: this row expects kNoSession, which it can reach only
        // if "Manager" passes the permission check, while the next test uses "manager".
        case Account::manager: till->employee.setEmployeeState(EmployeeState::withRole(u"Manager"_s)); break;
        case Account::cashier: till->employee.setEmployeeState(EmployeeState::withRole(u"cashier"_s)); break;
        case Account::roleLoading: till->employee.setEmployeeState(EmployeeState::loading()); break;
        case Account::roleFailed: till->employee.setEmployeeState(EmployeeState::failed()); break;
        // The account owns shop2 here, but the recording names owner1. Being an owner somewhere is
        // not enough: the loaded shop must be the one recorded for.
        case Account::otherShop: till->shop.setShopState(ShopState::of(ShopAccess{u"shop2"_s, kShop, {}, u"IQD"_s})); break;
        }
        EXPECT_EQ(refusal(row.amountIqd, row.primary), row.message);
        expectNothingWritten(session);
    }
}

TEST_F(ExpenseServiceTest, TheMovementAndTheExpenseAreRecordedTogetherAndReadBackFieldForField)
{
    const CashDrawerSession session = till->openSession(u"جلسة-1"_s);
    till->employee.setEmployeeState(EmployeeState::withRole(u"manager"_s));
    // The clock's fraction is finer than a microsecond. Passing it through toMicros and fromMicros
    // gives the precision the stored expense is expected to keep.
    till->till.machine.clock.setNow(Timestamp(1'711'900'000, 123'456'789));
    const Timestamp now = Timestamp::fromMicros(till->till.machine.clock.now().toMicros());
    till->run(till->service->recordExpense(ExpenseCategory::utilities, u"  كهرباء  "_s, kShop, 25000));

    const QList<ExpenseRecord> expenses = ExpenseLocalRecords(till->local()).getAllExpenses(kShop);
    ASSERT_EQ(expenses.size(), 1);
    // The record is compared as a whole, so fields not set here must still hold their defaults.
    // The id is generated, so it is taken from the result and only its prefix is checked. No
    // primary amount was passed, so the dinar amount, 25000, is expected in its place.
    ExpenseRecord expected;
    expected.id = expenses[0].id;
    expected.amountIqd = 25000;
    expected.amountInPrimaryCurrency = 25000;
    expected.sessionId = u"جلسة-1"_s;
    expected.description = u"  كهرباء  "_s;  // as typed
    expected.category = ExpenseCategory::utilities;
    expected.userId = kShop;
    expected.shopId = kShop;
    expected.date = now;
    expected.createdAt = now;
    EXPECT_EQ(expenses[0], expected);
    EXPECT_TRUE(expected.id.startsWith(u"مصروف-"_s));
    const QVariantMap stored = till->local().box(u"expenses"_s)->get(kShop + u'_' + expected.id).toMap();
    // Both halves are needed: value() also answers a null QVariant for a key that is absent, so
    // isNull alone could not tell a stored null from a missing field.
    EXPECT_TRUE(stored.contains(u"attachmentUrl"_s) && stored.value(u"attachmentUrl"_s).isNull());

    const QList<CashMovement> movements = CashDrawerLocalRecords(till->local()).getAllCashMovements(kShop);
    ASSERT_EQ(movements.size(), 1);
    EXPECT_EQ(movements[0].type, CashMovementType::expensePayment);
    EXPECT_EQ(movements[0].amountIqd, 25000);
    EXPECT_EQ(movements[0].amountUsd, 0);
    EXPECT_EQ(movements[0].reason, u"  كهرباء  "_s);
    EXPECT_EQ(movements[0].employeeId, kShop);
    EXPECT_EQ(movements[0].createdAt.toMillis(), now.toMillis());
    // The session variable is the copy made at opening, so it still holds the total from before
    // the recording.
    EXPECT_EQ(till->till.session(u"جلسة-1"_s).totalExpensesIqd, session.totalExpensesIqd + 25000);

    // The movement, its totals and the expense: one batch, so the cloud gets all or none.
    const QList<SyncTransaction> queued = till->queued();
    ASSERT_EQ(queued.size(), 3);
    QSet<QString> batches;
    // Collecting the batch ids in a set leaves one element only if all three entries share it. An
    // entry without a batch adds an empty string and breaks the comparison.
    for (const SyncTransaction &t : queued)
        batches.insert(t.batchId.value_or(QString()));
    EXPECT_EQ(batches, QSet<QString>{u"expense_"_s + expected.id});
    const auto expenseRecord = std::find_if(queued.cbegin(), queued.cend(), [&](const SyncTransaction &t) {
        return t.documentId == expected.id;
    });
    // This must be an ASSERT, because the iterator is dereferenced on the next lines.
    ASSERT_NE(expenseRecord, queued.cend());
    EXPECT_EQ(expenseRecord->collection, u"cashDrawerSessions/جلسة-1/expenses"_s);
    EXPECT_TRUE(expenseRecord->data.contains(u"attachmentUrl"_s) && expenseRecord->data.value(u"attachmentUrl"_s).isNull());
    EXPECT_EQ(till->recordedShops, QStringList{kShop});
}

TEST_F(ExpenseServiceTest, TheFormsValuesAreKept)
{
    till->openSession(u"s1"_s);
    ExpenseRecordingOptions options;
    // The primary amount, 30000, differs from the dinar amount, 29000, so a swap of the two or a
    // fall back to the dinar amount would be noticed.
    options.amountInPrimaryCurrency = 30000;
    options.attachmentUrl = u"https://files/r.jpg"_s;
    // The odd single microsecond shows that the chosen date is neither cut to milliseconds nor
    // replaced by the clock's time.
    options.date = *Timestamp::fromIso(u"2024-03-01T10:00:00.000001");
    options.isRecurring = true;
    till->run(till->service->recordExpense(ExpenseCategory::rent, u"r"_s, kShop, 29000, options));
    const ExpenseRecord e = ExpenseLocalRecords(till->local()).getAllExpenses(kShop).value(0);
    EXPECT_EQ(e.amountIqd, 29000);
    EXPECT_EQ(e.amountInPrimaryCurrency, 30000);
    EXPECT_EQ(e.attachmentUrl, u"https://files/r.jpg"_s);
    EXPECT_EQ(e.date, *options.date);
    EXPECT_TRUE(e.isRecurring);
    EXPECT_EQ(CashDrawerLocalRecords(till->local()).getAllCashMovements(kShop).value(0).amountInPrimaryCurrency, 30000);
}

TEST_F(ExpenseServiceTest, AMovementThatFailsLeavesNoExpense)
{
    // The device names an open session it does not hold: the movement can't be recorded.
    CashDrawerSession ghost;
    ghost.id = u"ghost"_s;
    ghost.shopId = kShop;
    ghost.openedByUserId = kShop;
    ghost.openedAt = till->till.machine.clock.now();
    // Only the shop's current-session entry is written, not a session saved through the local
    // records. The service therefore finds a session and gets past its own check, and the failure
    // comes from the later step that records the movement.
    till->local().box(u"cash_drawer_sessions"_s)->put(kShop + u"_current_session"_s, ghost.toJson());
    try {
        till->run(till->service->recordExpense(ExpenseCategory::rent, u"r"_s, kShop, 500));
        FAIL() << "the movement's failure must reach the caller";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), u"Session not found for cash movement: ghost"_s);
    }
    // There is no stored session to compare totals with, hence nullopt.
    expectNothingWritten(std::nullopt);
}

TEST_F(ExpenseServiceTest, ARecordingDropsTheViewsOfItsShopSoTheyAnswerTheNewList)
{
    ProviderContainer container;
    // The service is rebuilt so that its recorded callback invalidates the views in this container
    // instead of filling recordedShops. The shared_ptr made from an empty owner only points at the
    // till's drawer and never deletes it.
    till->service = std::make_unique<ExpenseService>(ExpenseService::Services{
        till->repository, std::shared_ptr<CashDrawerRepository>(std::shared_ptr<void>(), &till->till.cash),
        &till->till.machine.auth, &till->shop, &till->employee,
        [&container](const QString &shopId) { invalidateExpenseViews(container, shopId); }});
    // The views must read through the same service that records, again without taking ownership,
    // since the till holds it.
    container.overrideWithValue(expenseServiceProvider,
                                std::shared_ptr<ExpenseService>(std::shared_ptr<void>(), till->service.get()));
    till->openSession(u"s1"_s);
    const Timestamp now = till->till.machine.clock.now();
    // The key takes the end before the start. One day (86400 seconds) either side of now keeps an
    // expense dated now well inside the range.
    const ExpenseRangeKey range{now.addSeconds(86400), kShop, now.addSeconds(-86400)};
    const ExpenseYearKey year{kShop, ShopDateUtils::iraqDate(now.toDateTime()).year()};

    const auto list = [&](const ExpenseRangeKey &key) {
        return till->run(container.read(expensesByDateRangeProvider, key)->value());
    };
    // All three views are read before the recording so that each holds an empty answer. Without
    // these reads, the ones after it would be first reads and would prove nothing about
    // invalidation.
    EXPECT_TRUE(list(range).isEmpty());
    EXPECT_TRUE(till->run(container.read(expenseAnalyticsByCategoryProvider, range)->value()).isEmpty());
    EXPECT_TRUE(till->run(container.read(monthlyExpenseTotalsProvider, year)->value()).isEmpty());
    const auto before = container.read(expensesByDateRangeProvider, range);
    // The pointers are compared, not the contents: until something invalidates it, the same kept
    // value is handed out.
    EXPECT_EQ(container.read(expensesByDateRangeProvider, range), before) << "a second read answers the kept value";

    till->run(till->service->recordExpense(ExpenseCategory::rent, u"r"_s, kShop, 500));
    EXPECT_EQ(list(range).size(), 1) << "the range family answers the new list";
    EXPECT_EQ(till->run(container.read(expenseAnalyticsByCategoryProvider, range)->value()),
              (ExpenseRepository::CategoryTotals{{ExpenseCategory::rent, 500}}));
    EXPECT_EQ(till->run(container.read(monthlyExpenseTotalsProvider, year)->value()).size(), 1);
}

} // namespace
} // namespace norvale::test
