// The dashboard's rules over plans on Iraq's calendar: late plans by the next due day, the four
// figures, the alert box's active-only list, the listed plans, the payment prefill and the
// export rows. Run under several machine zones.

#include "features/installments/application/installment_dashboard_rules.h"

#include "shared/utils/shop_date_utils.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTime>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The zone is given explicitly, so a wall time means the same instant whatever zone the machine
// runs in.
Timestamp iraqAt(QDate day, QTime time)
{
    return Timestamp::fromDateTime(QDateTime(day, time, ShopDateUtils::iraqZone()));
}

// A plan of 900 over 3 from a sale on `start` (Iraq, noon), due on `dayOfMonth`.
InstallmentPlan plan(const QString &id, QDate start, int dayOfMonth, int paid = 0,
                     InstallmentStatus status = InstallmentStatus::active, int overdue = 0)
{
    // This clock serves the creation alone. The tests judge the plan later with a clock of their
    // own, which may stand weeks after the sale.
    FakeClock at(iraqAt(start, QTime(12, 0)));
    InstallmentPlan p = InstallmentPlan::createFromSale({.clientId = u"c-"_s + id,
                                                         .clientName = u"زبون "_s + id,
                                                         .saleId = u"s-"_s + id,
                                                         .shopId = u"shop"_s,
                                                         .totalAmount = 1000,
                                                         .downPayment = 100,
                                                         .numberOfInstallments = 3,
                                                         .dayOfMonth = dayOfMonth,
                                                         .productNames = {u"ثلاجة"_s},
                                                         .notes = std::nullopt},
                                                        at);
    p.id = id;
    // Set directly and not through recordPayment, so the amounts stay as the sale left them: a
    // plan with one installment paid here still has 900 stored as remaining.
    p.paidInstallments = paid;
    p.status = status;
    p.overdueInstallments = overdue;
    return p;
}

TEST(InstallmentDashboardRulesTest, APlanIsLateOnceItsNextDueDayHasPassedOnIraqsCalendar)
{
    // Sold on 10 January with the 1st as due day: due 1 February, 1 March, 1 April.
    const QDate sold(2026, 1, 10);
    struct Row {
        const char *name;
        Timestamp now;
        int paid;
        InstallmentStatus status;
        int overdue;
        bool late;
        int days;
    };
    // Days run from the next unpaid due day: 1 February to 15 March is 28 + 14 = 42, and with one
    // paid, 1 March to 15 March is 14. A due day still ahead gives 0, not a negative number.
    const Row rows[] = {
        {"the due day itself, late evening", iraqAt(QDate(2026, 2, 1), QTime(23, 59)), 0, InstallmentStatus::active, 0,
         false, 0},
        {"the first minute after the due day", iraqAt(QDate(2026, 2, 2), QTime(0, 1)), 0, InstallmentStatus::active, 0,
         true, 1},
        {"six weeks after the first due day", iraqAt(QDate(2026, 3, 15), QTime(10, 0)), 0, InstallmentStatus::active, 0,
         true, 42},
        {"one paid: the second due day counts", iraqAt(QDate(2026, 3, 15), QTime(10, 0)), 1, InstallmentStatus::active,
         0, true, 14},
        {"two paid: due in April", iraqAt(QDate(2026, 3, 15), QTime(10, 0)), 2, InstallmentStatus::active, 0, false, 0},
        {"a defaulted plan is not late by its date", iraqAt(QDate(2026, 3, 15), QTime(10, 0)), 0,
         InstallmentStatus::defaulted, 0, false, 42},
        {"recorded late installments count whatever the date", iraqAt(QDate(2026, 1, 20), QTime(10, 0)), 0,
         InstallmentStatus::overdue, 1, true, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeClock clock(row.now);
        const InstallmentDashboardRules rules(clock);
        const InstallmentPlan p = plan(u"p"_s, sold, 1, row.paid, row.status, row.overdue);
        // The two answers are checked apart because they can disagree. The defaulted plan has 42
        // days but isn't late, and the plan with a recorded late installment is late with 0 days.
        EXPECT_EQ(rules.isLate(p), row.late);
        EXPECT_EQ(rules.daysLate(p), row.days);
    }
}

TEST(InstallmentDashboardRulesTest, TheFiguresCoverAllPlansAndTheEffectiveAmountsWhereKnown)
{
    FakeClock clock(iraqAt(QDate(2026, 3, 15), QTime(10, 0)));
    const InstallmentDashboardRules rules(clock);
    EXPECT_EQ(rules._statsFromPlans({}, {}), InstallmentStats{}) << "no plans: four zeros";

    // Due on the 31st from 5 March: first due on 31 March, the month's last day.
    InstallmentPlan monthEnd = plan(u"end"_s, QDate(2026, 3, 5), 31);
    // With one installment paid the next due day is 1 March, so this plan is both late and due in
    // the current month.
    InstallmentPlan lateOne = plan(u"late"_s, QDate(2026, 1, 10), 1, 1);
    // Sold after the 1st of March, so its first due day is 1 April: active, but neither late nor
    // due this month.
    InstallmentPlan april = plan(u"april"_s, QDate(2026, 3, 5), 1);
    InstallmentPlan overdueStatus = plan(u"ov"_s, QDate(2026, 1, 10), 1, 0, InstallmentStatus::overdue, 2);
    InstallmentPlan done = plan(u"done"_s, QDate(2025, 10, 1), 1, 3, InstallmentStatus::completed);
    const QList<InstallmentPlan> plans{monthEnd, lateOne, april, overdueStatus, done};

    // An entry of 0 is a known amount and must not fall back to the stored 900. The other three
    // plans have no entry at all.
    const QHash<QString, double> effective{{u"end"_s, 250}, {u"late"_s, 0}};
    const InstallmentStats stats = rules._statsFromPlans(plans, effective);
    // The month-end, late and April plans. Neither the one with the status "overdue" nor the
    // completed one counts as active.
    EXPECT_EQ(stats.activeCount, 3);
    EXPECT_EQ(stats.overdueCount, 2) << "the late active plan and the plan with late installments";
    // An installment is 900 / 3 = 300, so two of them make 600.
    EXPECT_DOUBLE_EQ(stats.dueThisMonth, 600) << "31 March and the late plan's 1 March, not 1 April";
    // The known amounts where there are entries, the stored 900 of the April plan where there is none.
    EXPECT_DOUBLE_EQ(stats.totalRemaining, 250 + 0 + 900);

    // The alert box lists active plans only: the plan with the status "overdue" is left out.
    const QList<InstallmentPlan> alert = rules._getOverduePlans(plans);
    ASSERT_EQ(alert.size(), 1);
    EXPECT_EQ(alert.first().id, u"late"_s);
}

TEST(InstallmentDashboardRulesTest, TheListKeepsTheStreamsOrderUnderTheFilterAndTheSearch)
{
    // Built through plan() so that the dates are the same throughout, and then renamed: name and
    // status are what the rows tell apart.
    auto named = [](const QString &id, const QString &name, InstallmentStatus status) {
        InstallmentPlan p = plan(id, QDate(2026, 1, 10), 1, 0, status);
        p.clientName = name;
        return p;
    };
    const QList<InstallmentPlan> plans{named(u"1"_s, u"Ali Hassan"_s, InstallmentStatus::active),
                                       named(u"2"_s, u"ALIYA"_s, InstallmentStatus::overdue),
                                       named(u"3"_s, u"أحمد علي"_s, InstallmentStatus::active),
                                       named(u"4"_s, u"Sali"_s, InstallmentStatus::completed)};
    struct Row {
        const char *name;
        std::optional<InstallmentStatus> status;
        QString search;
        QStringList ids;
    };
    // The search looks anywhere in the name, so "ali" also finds "Sali". With the blank kept, "ali
    // " finds "Ali Hassan" alone: in "ALIYA" a letter follows, and "Sali" ends there. Trimming the
    // search text would break that row.
    const Row rows[] = {
        {"everything", std::nullopt, u""_s, {u"1"_s, u"2"_s, u"3"_s, u"4"_s}},
        {"small letters find capitals", std::nullopt, u"ali"_s, {u"1"_s, u"2"_s, u"4"_s}},
        {"a trailing blank must be in the name", std::nullopt, u"ali "_s, {u"1"_s}},
        {"the status alone", InstallmentStatus::overdue, u""_s, {u"2"_s}},
        {"status and search together", InstallmentStatus::active, u"ALI"_s, {u"1"_s}},
        {"Arabic names", std::nullopt, u"علي"_s, {u"3"_s}},
        {"nothing matches", InstallmentStatus::cancelled, u""_s, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QStringList ids;
        for (const InstallmentPlan &p : InstallmentDashboardRules::_buildPlansList(plans, row.status, row.search))
            ids.append(*p.id);
        // The lists are compared unsorted, so a change of order fails as well as a wrong choice.
        EXPECT_EQ(ids, row.ids);
    }
}

TEST(InstallmentDashboardRulesTest, PaidAsPrefilledAPlanOfAThousandOverThreeCompletes)
{
    FakeClock clock(iraqAt(QDate(2026, 1, 10), QTime(12, 0)));
    InstallmentPlan p = InstallmentPlan::createFromSale({.clientId = u"c"_s,
                                                         .clientName = u"زبون"_s,
                                                         .saleId = u"s"_s,
                                                         .shopId = u"shop"_s,
                                                         .totalAmount = 1000,
                                                         .downPayment = 0,
                                                         .numberOfInstallments = 3,
                                                         .dayOfMonth = 1,
                                                         .productNames = {},
                                                         .notes = std::nullopt},
                                                        clock);
    QList<double> offered;
    // The count limits the loop, so a plan that never completes ends in a failed check and not in
    // an endless run. The status stops it early if the plan completes too soon.
    for (int i = 0; i < 3 && p.status == InstallmentStatus::active; ++i) {
        // The effective amount as the dashboard has it: the stored remainder of a client who owes it.
        const std::optional<double> amount = InstallmentDashboardRules::paymentPrefill(p, p.remainingAmount);
        ASSERT_TRUE(amount);
        offered.append(*amount);
        p = p.recordPayment(*amount, clock);
    }
    // 1000 / 3 is 333.33, offered as 333 twice. That leaves 1000 - 666 = 334, which the last
    // payment takes whole. A third 333 would leave one dinar open and the plan would not complete.
    EXPECT_EQ(offered, (QList<double>{333, 333, 334}));
    EXPECT_EQ(p.status, InstallmentStatus::completed);
    EXPECT_EQ(p.paidInstallments, 3);

    // The last installment waits for the effective amount; a client who paid elsewhere owes less.
    InstallmentPlan last = p;
    // The plan completed above is put back to active with two of three paid, so the next payment
    // is its last. Its stored remainder is already 0, so the amounts offered below come from the
    // argument.
    last.status = InstallmentStatus::active;
    last.paidInstallments = 2;
    EXPECT_FALSE(InstallmentDashboardRules::paymentPrefill(last, std::nullopt));
    // A fraction owed is rounded up, since 120 would leave 0.2 unpaid. The next check sets the
    // limit: an excess as small as 0.0000000001 adds nothing.
    EXPECT_EQ(InstallmentDashboardRules::paymentPrefill(last, 120.2), 121);
    EXPECT_EQ(InstallmentDashboardRules::paymentPrefill(last, 120.0000000001), 120) << "no dinar for a rounding error";
    // Earlier installments: the installment rounded, unless less than that is owed.
    InstallmentPlan first = last;
    first.paidInstallments = 0;
    first.installmentAmount = 333.5;
    // The 1000.4 owed is more than one installment, so the installment of 333.5 decides and
    // becomes 334. Below, 200.5 is less than that, so the debt decides.
    EXPECT_EQ(InstallmentDashboardRules::paymentPrefill(first, 1000.4), 334) << "the installment rounded";
    EXPECT_EQ(InstallmentDashboardRules::paymentPrefill(first, 200.5), 201) << "what is owed, when less";
}

TEST(InstallmentDashboardRulesTest, ProgressIsWholePercentsOfTheTotal)
{
    InstallmentPlan p = plan(u"p"_s, QDate(2026, 1, 10), 1);
    // The down payment counts as paid: 333.4 of 1000 is 33.34 %, shown as 33. With 900 paid on top
    // of the 100 it is exactly 100.
    p.paidAmount = 233.4;  // (100 + 233.4) / 1000
    EXPECT_EQ(InstallmentDashboardRules::progressPercent(p), 33);
    p.paidAmount = 900;
    EXPECT_EQ(InstallmentDashboardRules::progressPercent(p), 100);
    // A total of zero must give 0 and not a division by zero, even with 900 recorded as paid.
    p.totalAmount = 0;
    EXPECT_EQ(InstallmentDashboardRules::progressPercent(p), 0);
}

TEST(InstallmentDashboardRulesTest, AnExportRowHoldsTheStoredAmountsAndIraqsStartDay)
{
    // Sold at 01:30 on 1 February in Iraq: still 31 January in UTC and west of it.
    FakeClock clock(iraqAt(QDate(2026, 2, 1), QTime(1, 30)));
    InstallmentPlan p = plan(u"p"_s, QDate(2026, 1, 10), 1);
    // Replaces the start day that plan() set, so the row must show the day of this instant. Read
    // in UTC, it would come out as 2026-01-31.
    p.startDate = clock.now();
    p.remainingAmount = 700;
    p.paidAmount = 200;
    p.paidInstallments = 1;
    const InstallmentDashboardRules rules(clock);
    const QVariantList row = InstallmentDashboardRules::exportRow(p);
    // Headers and cells are matched by position, so a column added to one must be added to the
    // other. The indexes below depend on the same order.
    ASSERT_EQ(row.size(), InstallmentDashboardRules::exportHeaders().size());
    EXPECT_EQ(row.at(4).toDouble(), 700);
    EXPECT_EQ(row.at(9).toString(), u"active"_s);
    EXPECT_EQ(row.at(10).toString(), u"2026-02-01"_s);
    // A plan without notes gets a dash, so the cell is not left blank.
    EXPECT_EQ(row.at(11).toString(), u"-"_s);
    p.notes = u"=SUM(A1)"_s;
    // Text that starts like a formula must stay a plain string value in the row; the check is on
    // the variant's type.
    EXPECT_EQ(InstallmentDashboardRules::exportRow(p).at(11).typeId(), QMetaType::QString);
    // The name takes its day from the rules' clock, read in Iraq: at 01:30 on 1 February it must
    // already say 20260201. That need for the current time is why it is asked of an instance,
    // while the row is static.
    EXPECT_EQ(rules.exportFileName(), u"الأقساط_20260201"_s);
}

} // namespace
} // namespace norvale::test
