// An expense from one till to the cloud and back down on another, on the embedded backend: the
// drawer's session, the expense under it and the session's total all arrive once.

#include "features/expenses/expense_till.h"

#include "core/cloud/cloud_query.h"
#include "shared/utils/shop_date_utils.h"
#include "features/expenses/data/expense_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Serves as both shop id and owner id. The check of the shop's own expenses below spells the value
// out in its path, so the two must change together.
const QString kShop = u"owner1"_s;

TEST(ExpenseEndToEndTest, AnExpenseRecordedOfflineReachesTheCloudOnceAndAnotherTillReadsIt)
{
    FakeClock clock;
    SharedCloud cloud{clock};
    norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));

    ExpenseTill first(cloud, kShop);
    first.till.machine.setOnline(false);
    // Opened while offline, yet the session already has its id, which is used below to find its
    // document in the cloud.
    const CashDrawerSession session = first.run(first.till.cash.openSession(kShop, kShop, 100000));
    first.run(first.service->recordExpense(ExpenseCategory::rent, u"إيجار آذار"_s, kShop, 25000));
    // value(0) yields an empty record if nothing was stored, which the id comparison below would
    // then expose.
    const ExpenseRecord recorded = ExpenseLocalRecords(first.local()).getAllExpenses(kShop).value(0);

    first.till.machine.setOnline(true);
    ASSERT_TRUE(first.till.machine.runUntil([&] { return first.queued().isEmpty(); }));
    // A second connection replays nothing again.
    first.till.machine.setOnline(false);
    first.till.machine.setOnline(true);
    // The condition is never true, so this runs for its full five seconds on purpose and the
    // result is ignored. It gives a wrongly repeated replay time to show up.
    first.till.machine.runUntil([] { return false; }, std::chrono::seconds(5));

    const CloudPath sessionPath = CloudPath::fromSegments({u"shops"_s, kShop, u"cashDrawerSessions"_s, *session.id});
    const QuerySnapshot underSession =
        norvale::waitFor(cloud.trusted().get(CloudQuery::collection(sessionPath.child(u"expenses"_s))));
    ASSERT_EQ(underSession.size(), 1);
    EXPECT_EQ(underSession.docs().first().id(), recorded.id);
    // The expense must live under its session alone, with no second copy in the shop's own
    // collection.
    EXPECT_EQ(norvale::waitFor(cloud.trusted().get(CloudQuery::collection(u"shops/owner1/expenses"))).size(), 0);
    const std::optional<QVariantMap> cloudSession = norvale::waitFor(cloud.trusted().get(sessionPath)).data();
    ASSERT_TRUE(cloudSession);
    // Replaying the expense twice would raise the total to 50000.
    EXPECT_EQ(cloudSession->value(u"totalExpensesIqd"_s).toDouble(), 25000.0) << "raised once";

    ExpenseTill second(cloud, kShop);
    second.till.machine.setOnline(true);
    // The day is taken from the record's date in Iraq time, and the same start of day serves as
    // both ends of the range.
    const Timestamp today = Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(
        ShopDateUtils::iraqDate(recorded.date.toDateTime())));
    const QList<ExpenseRecord> read = second.run(second.repository->getExpensesByDateRange(kShop, today, today));
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.first(), recorded) << "field for field, as the first till recorded it";
}

} // namespace
} // namespace norvale::test
