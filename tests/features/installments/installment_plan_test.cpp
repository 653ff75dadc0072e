// The installment plan and payment records: the payment rule with its half-dinar settlement, the
// due dates counted from the start day and the paid installments, and the two stored forms.

#include "features/installments/domain/installment_payment.h"
#include "features/installments/domain/installment_plan.h"

#include "core/base/app_error.h"
#include "core/cloud/document_snapshot.h"
#include "shared/utils/shop_date_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// An instant given on Iraq's clock.
Timestamp iraq(int year, int month, int day, int hour = 0, int minute = 0)
{
    return Timestamp::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute), ShopDateUtils::iraqZone()));
}

// Only the money, the installment count and the due day vary between tests. The financed part is
// total less down, so terms(1200, 200, 3) leaves 1000 to spread over three installments.
InstallmentSaleTerms terms(double total, double down, int count, int day = 1)
{
    return {.clientId = u"c1"_s,
            .clientName = u"أحمد"_s,
            .saleId = u"sale-1"_s,
            .shopId = u"shop1"_s,
            .totalAmount = total,
            .downPayment = down,
            .numberOfInstallments = count,
            .dayOfMonth = day,
            .productNames = {u"ثلاجة"_s, u"غسالة"_s},
            .notes = std::nullopt};
}

// The installment stays at 1000 / 3 = 333.33... unrounded, so whole-dinar payments of 333 fall
// slightly short of it. The plan has no id yet, and its local form leaves that key out.
TEST(InstallmentPlanTest, APlanFromASaleSpreadsTheRemainderUnroundedAndStartsNow)
{
    FakeClock clock(iraq(2026, 3, 10, 9, 30));
    const InstallmentPlan plan = InstallmentPlan::createFromSale(terms(1200, 200, 3, 5), clock);
    EXPECT_FALSE(plan.id);
    EXPECT_EQ(plan.remainingAmount, 1000);
    EXPECT_EQ(plan.paidAmount, 0);
    EXPECT_DOUBLE_EQ(plan.installmentAmount, 1000.0 / 3);
    EXPECT_EQ(plan.status, InstallmentStatus::active);
    EXPECT_EQ(plan.startDate, clock.now());
    EXPECT_EQ(plan.createdAt, clock.now());
    EXPECT_FALSE(plan.endDate);
    EXPECT_FALSE(plan.serialNumbers);
    EXPECT_EQ(plan.dayOfMonth, 5);
    EXPECT_EQ(plan.remainingInstallments(), 3);
    EXPECT_FALSE(plan.toMap().contains(u"id"_s));
}

// The results follow from the sum paid, not from the number of payments. With an installment of
// 333.33, a sum of 333 counts as one although a third of a dinar is missing, and 668 counts as
// two. Once less than 0.5 is left, the remainder becomes 0, the full count is paid and the plan is
// completed.
TEST(InstallmentPlanTest, PaymentsCountWholeInstallmentsAndCompleteOnceLessThanHalfADinarRemains)
{
    struct Row {
        const char *name;
        double total;
        double down;
        int count;
        // Set on the plan before the first payment. A payment that does not finish the plan leaves
        // this state alone; one that does replaces even defaulted.
        InstallmentStatus before;
        std::vector<double> payments;
        double paid;
        double remaining;
        int installmentsPaid;
        InstallmentStatus after;
    };
    const auto active = InstallmentStatus::active;
    const auto completed = InstallmentStatus::completed;
    // Three rows pin the limit on a financed 1000: 999 leaves 1 and 999.5 leaves exactly 0.5, so
    // both stay active with two installments, while 999.6 leaves 0.4, which is dropped. The paid
    // amount keeps the real sum, 999.6 or 1050, and is not trimmed to the financed part.
    const Row rows[] = {
        {"one payment of 334", 1200, 200, 3, active, {334}, 334, 666, 1, active},
        {"an installment short by a third of a dinar", 1000, 0, 3, active, {333}, 333, 667, 1, active},
        {"two of 334", 1200, 200, 3, active, {334, 334}, 668, 332, 2, active},
        {"exactly the financed part", 1200, 200, 3, active, {500, 500}, 1000, 0, 3, completed},
        {"whole dinars short by one", 1000, 0, 3, active, {333, 333, 333}, 999, 1, 2, active},
        {"short by exactly half", 1000, 0, 3, active, {333, 333, 333.5}, 999.5, 0.5, 2, active},
        {"short by less than half", 1000, 0, 3, active, {333, 333, 333.6}, 999.6, 0, 3, completed},
        {"rounded installments", 1000, 0, 3, active, {333, 333, 334}, 1000, 0, 3, completed},
        {"overpayment", 1200, 200, 3, active, {1000, 50}, 1050, 0, 3, completed},
        {"a late plan keeps its state", 1200, 200, 3, InstallmentStatus::overdue, {334}, 334, 666, 1,
         InstallmentStatus::overdue},
        {"a defaulted plan paid off", 1200, 200, 3, InstallmentStatus::defaulted, {1000}, 1000, 0, 3, completed},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeClock clock(iraq(2026, 3, 10, 9));
        InstallmentPlan plan = InstallmentPlan::createFromSale(terms(row.total, row.down, row.count), clock);
        plan.status = row.before;
        std::optional<Timestamp> completedAt;
        for (const double amount : row.payments) {
            // Moving the clock before each payment gives each its own instant, so the checks can
            // tell the latest payment from an earlier one or from the plan's creation.
            clock.advance(std::chrono::hours(24));
            plan = plan.recordPayment(amount, clock);
            // A later payment overwrites this: in the overpayment row 1000 completes the plan on
            // one day and 50 moves its end to the next.
            if (plan.status == completed)
                completedAt = clock.now();
            EXPECT_EQ(plan.updatedAt, clock.now());
        }
        EXPECT_DOUBLE_EQ(plan.paidAmount, row.paid);
        // An absolute tolerance, because sums such as 333 + 333 + 333.6 are not exact in binary
        // and a relative one is of little use near 0.
        EXPECT_NEAR(plan.remainingAmount, row.remaining, 1e-9);
        EXPECT_EQ(plan.paidInstallments, row.installmentsPaid);
        EXPECT_EQ(plan.status, row.after);
        // Only a completed plan has an end date: the moment of its latest payment.
        EXPECT_EQ(plan.endDate, completedAt);
    }
}

// The extra 100 raises paidAmount to 1100, but the remainder stops at 0 instead of going to -100.
TEST(InstallmentPlanTest, AFurtherPaymentKeepsACompletedPlanCompletedAtNothingRemaining)
{
    FakeClock clock(iraq(2026, 3, 10, 9));
    InstallmentPlan plan = InstallmentPlan::createFromSale(terms(1200, 200, 3), clock).recordPayment(1000, clock);
    const Timestamp completedAt = *plan.endDate;
    clock.advance(std::chrono::hours(48));
    plan = plan.recordPayment(100, clock);
    EXPECT_EQ(plan.status, InstallmentStatus::completed);
    EXPECT_EQ(plan.remainingAmount, 0);
    EXPECT_EQ(plan.paidAmount, 1100);
    EXPECT_EQ(plan.endDate, clock.now()) << "the latest payment stamps the end";
    EXPECT_GT(*plan.endDate, completedAt);
}

// The current time does not move the expected day of an unfinished plan: late or early, the payer
// gets the date set by what has been paid.
struct DueCase {
    const char *name;
    Timestamp start;
    int dayOfMonth;
    int paidInstallments;
    Timestamp now;
    QDate expected;  // an Iraq day; the date is its midnight
};

// The first due date is the first dayOfMonth after the start day in Iraq, not the start day
// itself; each paid installment moves it one month on. A plan started on 10 January with day 15 is
// first due on 15 January, so one paid gives 15 February and three paid give 15 April.
TEST(InstallmentPlanTest, TheNextPaymentDateIsTheDueDateOfTheFirstUnpaidInstallment)
{
    // A due day past the end of its month runs into the next: from 31 March the first due date
    // would be 31 April, which becomes 1 May. With one paid it is 31 May, because months are
    // counted from the start month and not from the previous due date.
    const DueCase cases[] = {
        {"made on its due day: a month on", iraq(2026, 6, 15, 10), 15, 0, iraq(2026, 6, 15, 10), QDate(2026, 7, 15)},
        {"made the day before", iraq(2026, 6, 14, 10), 15, 0, iraq(2026, 6, 14, 10), QDate(2026, 6, 15)},
        {"made at midnight of its due day", iraq(2026, 6, 15), 15, 0, iraq(2026, 6, 15), QDate(2026, 7, 15)},
        {"31 December", iraq(2026, 12, 31, 12), 5, 0, iraq(2026, 12, 31, 12), QDate(2027, 1, 5)},
        {"month 13 is January", iraq(2026, 12, 20), 25, 1, iraq(2026, 12, 26), QDate(2027, 1, 25)},
        {"day 31 of a 30-day month", iraq(2026, 3, 31, 8), 31, 0, iraq(2026, 3, 31, 8), QDate(2026, 5, 1)},
        {"day 31 in a 31-day month", iraq(2026, 3, 31, 8), 31, 1, iraq(2026, 5, 2), QDate(2026, 5, 31)},
        {"two installments behind", iraq(2026, 1, 10), 15, 1, iraq(2026, 3, 20), QDate(2026, 2, 15)},
        {"paid ahead", iraq(2026, 1, 10), 15, 3, iraq(2026, 1, 20), QDate(2026, 4, 15)},
        // 22:30 UTC on the 14th is already the 15th in Iraq: the plan was made on its due day.
        {"the start day is Iraq's", Timestamp::fromDateTime(QDateTime(QDate(2026, 6, 14), QTime(22, 30), Qt::UTC)),
         15, 0, iraq(2026, 6, 15, 2), QDate(2026, 7, 15)},
    };
    for (const DueCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock(c.now);
        // The status is left at its default because a completed plan takes its date from endDate
        // or the clock instead.
        InstallmentPlan plan;
        plan.startDate = c.start;
        plan.dayOfMonth = c.dayOfMonth;
        // More than the highest paid count in the table, 3, so each case still has an unpaid
        // installment.
        plan.numberOfInstallments = 6;
        plan.paidInstallments = c.paidInstallments;
        const Timestamp expected = iraq(c.expected.year(), c.expected.month(), c.expected.day());
        EXPECT_EQ(plan.nextPaymentDate(clock), expected)
            << plan.nextPaymentDate(clock).toIso().toStdString() << " expected " << expected.toIso().toStdString();
    }
}

TEST(InstallmentPlanTest, APlanBehindOnItsInstallmentsHasANextDateInThePastAndPayingMovesIt)
{
    // Made on 10 January, due on the 15th: by 20 March three installments have fallen due.
    FakeClock clock(iraq(2026, 1, 10, 11));
    // With nothing down, each installment is 1200 / 6 = 200, so the payments below are worth one
    // and two installments.
    InstallmentPlan plan = InstallmentPlan::createFromSale(terms(1200, 0, 6, 15), clock);
    clock.setNow(iraq(2026, 3, 20, 11));
    // Midnight in Iraq, the same form the due dates have, so a payment due today would compare as
    // equal and not as past.
    const Timestamp today = Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(ShopDateUtils::todayInIraq(clock)));
    EXPECT_EQ(plan.nextPaymentDate(clock), iraq(2026, 1, 15));
    EXPECT_LT(plan.nextPaymentDate(clock), today);
    plan = plan.recordPayment(200, clock);
    EXPECT_EQ(plan.nextPaymentDate(clock), iraq(2026, 2, 15));
    // The sum is now 600, which covers January, February and March.
    plan = plan.recordPayment(400, clock);
    EXPECT_EQ(plan.nextPaymentDate(clock), iraq(2026, 4, 15)) << "caught up: the next one is ahead";
    EXPECT_GT(plan.nextPaymentDate(clock), today);
    EXPECT_EQ(plan.remainingInstallments(), 3);
}

// The schedule no longer applies to a completed plan. Its end is returned with the time of day,
// 09:00 here, and the clock stands in for a missing end.
TEST(InstallmentPlanTest, ACompletedPlanIsNextDueAtItsEndOrNow)
{
    FakeClock clock(iraq(2026, 5, 2, 13));
    InstallmentPlan plan;
    plan.status = InstallmentStatus::completed;
    EXPECT_EQ(plan.nextPaymentDate(clock), clock.now());
    plan.endDate = iraq(2026, 4, 1, 9);
    EXPECT_EQ(plan.nextPaymentDate(clock), iraq(2026, 4, 1, 9));
}

// A readable record for tests to change one key at a time. Money is stored both as whole numbers
// and as doubles, since the reader has to take either. The start is UTC text: 06:30 is 09:30 in
// Iraq.
QVariantMap storedPlan()
{
    return {{u"shopId"_s, u"shop1"_s},
            {u"saleId"_s, u"sale-1"_s},
            {u"clientId"_s, u"c1"_s},
            {u"clientName"_s, u"أحمد"_s},
            {u"totalAmount"_s, 1200},
            {u"downPayment"_s, 200.0},
            {u"remainingAmount"_s, 1000},
            {u"paidAmount"_s, 0},
            {u"numberOfInstallments"_s, 3},
            {u"installmentAmount"_s, 1000.0 / 3},
            {u"startDate"_s, u"2026-03-10T06:30:00.000000Z"_s},
            {u"dayOfMonth"_s, 5},
            {u"status"_s, u"active"_s},
            {u"productNames"_s, QVariantList{u"ثلاجة"_s}}};
}

// Missing values have fallbacks here, whereas those of the wrong kind in the next test throw.
// Counts lose their fraction towards zero: 2.9 reads as 2 and -1.5 as -1.
TEST(InstallmentPlanTest, ReadersFallBackAsTheRecordSaysAndMatchTheStatusExactly)
{
    FakeClock clock(iraq(2026, 3, 12, 12));
    struct Row {
        const char *name;
        QString key;
        QVariant value;  // invalid: the key removed
        std::function<void(const InstallmentPlan &)> check;
    };
    // The number of milliseconds used below is the same instant as the start text in storedPlan.
    const Row rows[] = {
        {"no status", u"status"_s, {}, [](const auto &p) { EXPECT_EQ(p.status, InstallmentStatus::active); }},
        {"capital letters", u"status"_s, u"COMPLETED"_s,
         [](const auto &p) { EXPECT_EQ(p.status, InstallmentStatus::active); }},
        {"a known status", u"status"_s, u"defaulted"_s,
         [](const auto &p) { EXPECT_EQ(p.status, InstallmentStatus::defaulted); }},
        {"no dayOfMonth", u"dayOfMonth"_s, {}, [](const auto &p) { EXPECT_EQ(p.dayOfMonth, 1); }},
        {"a fractional count", u"numberOfInstallments"_s, 2.9,
         [](const auto &p) { EXPECT_EQ(p.numberOfInstallments, 2); }},
        {"a negative fraction", u"overdueInstallments"_s, -1.5,
         [](const auto &p) { EXPECT_EQ(p.overdueInstallments, -1); }},
        {"no start date", u"startDate"_s, {}, [&](const auto &p) { EXPECT_EQ(p.startDate, clock.now()); }},
        {"an unreadable start date", u"startDate"_s, u"soon"_s,
         [&](const auto &p) { EXPECT_EQ(p.startDate, clock.now()); }},
        {"a start date in epoch milliseconds", u"startDate"_s, qint64(1'773'124'200'000),
         [](const auto &p) { EXPECT_EQ(p.startDate, Timestamp::fromMillis(1'773'124'200'000)); }},
        {"no money", u"remainingAmount"_s, {}, [](const auto &p) { EXPECT_EQ(p.remainingAmount, 0); }},
        {"no product names", u"productNames"_s, {}, [](const auto &p) { EXPECT_TRUE(p.productNames.isEmpty()); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QVariantMap map = storedPlan();
        // A row written with {} holds an invalid QVariant, which marks a key to take out, not an
        // empty value to store.
        if (row.value.isValid())
            map.insert(row.key, row.value);
        else
            map.remove(row.key);
        const InstallmentPlan plan = InstallmentPlan::fromMap(map, u"p1"_s, clock);
        EXPECT_EQ(plan.id, u"p1"_s);
        EXPECT_FALSE(plan.endDate);
        EXPECT_FALSE(plan.serialNumbers);
        row.check(plan);
    }
    // Without an id given, the map's own.
    QVariantMap withId = storedPlan();
    withId.insert(u"id"_s, u"own"_s);
    EXPECT_EQ(InstallmentPlan::fromMap(withId, std::nullopt, clock).id, u"own"_s);
    EXPECT_FALSE(InstallmentPlan::fromMap(storedPlan(), std::nullopt, clock).id);
}

// QVariant itself would convert the text 1200 or true to a number without complaint, so the reader
// has to check the stored kind. A damaged record then stops with FormatError instead of yielding a
// wrong amount.
TEST(InstallmentPlanTest, AFieldOfTheWrongKindFailsTheRead)
{
    const std::pair<QString, QVariant> damaged[] = {
        {u"totalAmount"_s, u"1200"_s},  // text in a money field
        {u"paidAmount"_s, true},
        {u"installmentAmount"_s, QVariantList{1}},
        {u"dayOfMonth"_s, u"5"_s},
        {u"clientId"_s, 7},
        {u"productNames"_s, u"ثلاجة"_s},
    };
    for (const auto &[key, value] : damaged) {
        SCOPED_TRACE(key.toStdString());
        QVariantMap map = storedPlan();
        map.insert(key, value);
        EXPECT_THROW(InstallmentPlan::fromMap(map, u"p1"_s), FormatError);
    }
    // A snapshot without data throws too, so it cannot pass for a plan made of defaults.
    EXPECT_THROW(InstallmentPlan::fromFirestore(DocumentSnapshot(CloudPath::parse(u"shops/s/installment_plans/p"), std::nullopt)),
                 FormatError);
}

TEST(InstallmentPlanTest, BothFormsReadBackAndOnlyTheLocalOneCarriesTheId)
{
    FakeClock clock(iraq(2026, 3, 10, 9, 30));
    InstallmentPlan plan = InstallmentPlan::createFromSale(terms(1200, 200, 3, 5), clock);
    plan.id = u"p1"_s;
    plan.serialNumbers = QStringList{u"SN-1"_s};
    plan.notes = u"يدفع أول الشهر"_s;
    // The gap keeps the start and the end apart, so a form that mixed them up would not read back
    // equal.
    clock.advance(std::chrono::hours(5));
    // 1000 is the whole financed part, so this completes the plan and fills endDate, which is
    // dereferenced below.
    plan = plan.recordPayment(1000, clock);

    const QVariantMap local = plan.toMap();
    EXPECT_EQ(local.value(u"id"_s), u"p1"_s);
    EXPECT_EQ(local.value(u"startDate"_s), plan.startDate.toIso());
    EXPECT_TRUE(local.value(u"startDate"_s).toString().endsWith(u'Z'));
    EXPECT_EQ(local.value(u"endDate"_s), plan.endDate->toIso());
    EXPECT_EQ(local.value(u"status"_s), u"completed"_s);
    EXPECT_EQ(InstallmentPlan::fromMap(local, std::nullopt, clock), plan);

    // The cloud form keeps dates as Timestamp values, not text. It drops the id because that is
    // the document's name: fromFirestore takes p1 from the end of the path.
    const QVariantMap cloud = plan.toFirestore();
    EXPECT_FALSE(cloud.contains(u"id"_s));
    EXPECT_EQ(cloud.value(u"createdAt"_s).value<Timestamp>(), plan.createdAt);
    EXPECT_EQ(cloud.value(u"endDate"_s).value<Timestamp>(), *plan.endDate);
    EXPECT_EQ(InstallmentPlan::fromFirestore(DocumentSnapshot(CloudPath::parse(u"shops/shop1/installment_plans/p1"), cloud),
                                             clock),
              plan);

    // A copy, so that clearing the optional fields leaves the completed plan untouched.
    InstallmentPlan open = plan;
    open.endDate.reset();
    open.serialNumbers.reset();
    EXPECT_TRUE(open.toFirestore().value(u"endDate"_s).isNull());
    EXPECT_TRUE(open.toMap().value(u"serialNumbers"_s).isNull());
}

TEST(InstallmentPlanTest, CopyWithReplacesOnlyTheGivenFields)
{
    FakeClock clock(iraq(2026, 3, 10, 9, 30));
    const InstallmentPlan plan = InstallmentPlan::createFromSale(terms(1200, 200, 3, 5), clock);
    const InstallmentPlan copy = plan.copyWith({.id = u"p9"_s, .status = InstallmentStatus::cancelled});
    EXPECT_EQ(copy.id, u"p9"_s);
    EXPECT_EQ(copy.status, InstallmentStatus::cancelled);
    // Changed by hand and compared as a whole, so a copy that altered or lost another field would
    // fail.
    InstallmentPlan expected = plan;
    expected.id = u"p9"_s;
    expected.status = InstallmentStatus::cancelled;
    EXPECT_EQ(copy, expected);
    EXPECT_EQ(plan.copyWith({}), plan);
}

// An empty map is enough for a payment: dates fall back to the clock and the method to cash.
// Defaults cover missing keys only, so an amount stored as text still throws.
TEST(InstallmentPlanTest, APaymentReadsWithItsDefaultsAndBothFormsReadBack)
{
    FakeClock clock(iraq(2026, 3, 12, 12));
    const InstallmentPayment bare = InstallmentPayment::fromMap({}, std::nullopt, clock);
    EXPECT_FALSE(bare.id);
    EXPECT_EQ(bare.planId, QString());
    EXPECT_EQ(bare.amount, 0);
    EXPECT_EQ(bare.paymentDate, clock.now());
    EXPECT_EQ(bare.createdAt, clock.now());
    EXPECT_EQ(bare.paymentMethod, u"cash"_s);
    EXPECT_FALSE(bare.receiptNumber);
    EXPECT_FALSE(bare.notes);

    InstallmentPayment payment{.id = u"pay1"_s, .planId = u"p1"_s, .shopId = u"shop1"_s, .amount = 334,
                               .paymentDate = iraq(2026, 3, 11, 10), .paymentMethod = u"cash"_s,
                               .receiptNumber = u"R-7"_s, .notes = u"دفعة قسط"_s, .createdAt = iraq(2026, 3, 11, 10)};
    const QVariantMap local = payment.toMap();
    EXPECT_EQ(local.value(u"id"_s), u"pay1"_s);
    EXPECT_TRUE(local.value(u"paymentDate"_s).toString().endsWith(u'Z'));
    EXPECT_EQ(InstallmentPayment::fromMap(local, std::nullopt, clock), payment);
    const QVariantMap cloud = payment.toFirestore();
    EXPECT_FALSE(cloud.contains(u"id"_s));
    EXPECT_EQ(cloud.value(u"paymentDate"_s).value<Timestamp>(), payment.paymentDate);
    // The same reader takes ISO text from the local form and Timestamp values from the cloud form,
    // which has no id of its own.
    EXPECT_EQ(InstallmentPayment::fromMap(cloud, u"pay1"_s, clock), payment);

    EXPECT_THROW(InstallmentPayment::fromMap({{u"amount"_s, u"334"_s}}), FormatError);
}

// The name is the stored form and must lead back to the same status; a renamed one would make
// existing records read as active.
TEST(InstallmentPlanTest, EachStatusHasItsStoredTextLabelAndOwnColour)
{
    struct Row {
        InstallmentStatus status;
        QString name;
        QString label;
    };
    const Row rows[] = {
        {InstallmentStatus::active, u"active"_s, u"نشط"_s},
        {InstallmentStatus::overdue, u"overdue"_s, u"متأخر"_s},
        {InstallmentStatus::completed, u"completed"_s, u"مكتمل"_s},
        {InstallmentStatus::cancelled, u"cancelled"_s, u"ملغي"_s},
        {InstallmentStatus::defaulted, u"defaulted"_s, u"متعثر"_s},
    };
    QSet<quint32> colours;
    for (const Row &row : rows) {
        EXPECT_EQ(installmentStatusName(row.status), row.name);
        EXPECT_EQ(installmentStatusLabel(row.status), row.label);
        EXPECT_EQ(installmentStatusFromString(row.name), row.status);
        EXPECT_EQ(installmentStatusColor(row.status) >> 24, 0xFFu) << "opaque";
        colours.insert(installmentStatusColor(row.status));
    }
    // The set holds equal colours once, so five entries mean that no two statuses share one.
    EXPECT_EQ(colours.size(), 5);
    // The match is exact: a capital letter, a leading space or an unknown word gives active, not
    // an error.
    for (const QString &other : {u"Overdue"_s, u" overdue"_s, u""_s, u"paid"_s})
        EXPECT_EQ(installmentStatusFromString(other), InstallmentStatus::active) << other.toStdString();
}

} // namespace
} // namespace norvale::test
