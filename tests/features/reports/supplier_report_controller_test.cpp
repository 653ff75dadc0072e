/*
 * Checks the report's state and its controller with neither a database nor a network behind them.
 * The state tests fill in rows by hand and read back their order and the search's hits. The
 * controller tests pass in a loader that notes the period it was asked for, then waits, throws or
 * answers as the fixture's fields say. Time comes from a fake clock, so a load of 30 seconds is
 * played through by advancing that clock.
 */
#include "features/reports/application/supplier_report_controller.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "support/drive.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

using namespace Qt::StringLiterals;

const Timestamp kNow = Timestamp::fromMillis(1'765'000'000'000);

// Without lastDaysAgo the last purchase date stays unset, which is a different thing from an old
// date and sorts by its own rule. The name doubles as the id.
SupplierReportModel row(const QString &name, double total, int orders, int products, double outstanding,
                        std::optional<qint64> lastDaysAgo, std::optional<QString> phone = std::nullopt,
                        std::optional<QString> address = std::nullopt)
{
    SupplierReportModel r;
    r.supplier.id = name;
    r.supplier.name = name;
    r.supplier.phoneNumber = std::move(phone);
    r.supplier.address = std::move(address);
    r.totalPurchasesInPrimaryCurrency = total;
    r.purchaseOrderCount = orders;
    r.productCount = products;
    r.outstandingAmountInPrimaryCurrency = outstanding;
    if (lastDaysAgo)
        r.lastPurchaseDate = kNow.addSeconds(-*lastDaysAgo * 86400);
    return r;
}

QStringList namesOf(const QList<SupplierReportModel> &rows)
{
    QStringList names;
    for (const SupplierReportModel &r : rows)
        names.append(r.supplier.name);
    return names;
}

QList<SupplierReportModel> fourSuppliers()
{
    // The figures pull against each other so that the sorts disagree: ب has the largest purchases,
    // 300, but a single order and no last purchase, while أ has the largest debt, 900, and the
    // fewest products.
    return {row(u"أ"_s, 100, 5, 1, 900, 3, u"07701234567"_s, u"بغداد - الكرادة"_s),
            row(u"ب"_s, 300, 1, 7, 10, std::nullopt, std::nullopt, u"Basra Port"_s),
            row(u"ج"_s, 200, 9, 3, 50, 1, u"+964 780 000 1111"_s),
            row(u"Dijla Co"_s, 50, 2, 2, 400, 10)};
}

TEST(SupplierReportStateTest, TheFiveSortsLargestFirstWithoutALastPurchaseAfterAllOthers)
{
    struct Case {
        SupplierSortOption option;
        QStringList order;
    };
    // Worked for the last purchase: ج bought 1 day ago, أ 3 days ago, Dijla Co 10 days ago and ب
    // has no date, so ب closes the list although it leads by value.
    const Case cases[] = {
        {SupplierSortOption::purchaseValue, {u"ب"_s, u"ج"_s, u"أ"_s, u"Dijla Co"_s}},
        {SupplierSortOption::purchaseCount, {u"ج"_s, u"أ"_s, u"Dijla Co"_s, u"ب"_s}},
        {SupplierSortOption::productCount, {u"ب"_s, u"ج"_s, u"Dijla Co"_s, u"أ"_s}},
        {SupplierSortOption::lastPurchase, {u"ج"_s, u"أ"_s, u"Dijla Co"_s, u"ب"_s}},
        {SupplierSortOption::outstandingAmount, {u"أ"_s, u"Dijla Co"_s, u"ج"_s, u"ب"_s}},
    };
    for (const Case &c : cases) {
        SupplierReportState s;
        s.reportData = fourSuppliers();
        s.currentSortOption = c.option;
        EXPECT_EQ(namesOf(s.filteredAndSortedReportData()), c.order) << supplierSortLabel(c.option).toStdString();
    }
    EXPECT_EQ(supplierSortLabel(supplierSortOptions().at(3)), u"آخر عملية شراء"_s);
}

TEST(SupplierReportStateTest, TheSearchMatchesNameAddressAndPhoneInAnyWriting)
{
    struct Case {
        const char *name;
        QString text;
        QStringList found;
    };
    // Blanks are left out on both sides of a phone comparison: "0770 123 4567" meets the stored
    // 07701234567, and "0001111" runs across a blank of the stored "780 000 1111". A text like "x"
    // has no digits left to look for, and since an empty string is contained in any string, that
    // case must not count as a hit. The last case also shows that a fresh state sorts by purchase
    // value.
    const Case cases[] = {
        {"name, letter case aside", u"dijla"_s, {u"Dijla Co"_s}},
        {"address", u"الكرادة"_s, {u"أ"_s}},
        {"address, letter case aside", u"basra"_s, {u"ب"_s}},
        {"a phone typed with blanks finds the stored digits", u"0770 123 4567"_s, {u"أ"_s}},
        {"a part of a phone", u"0001111"_s, {u"ج"_s}},
        {"no digits never matches a phone", u"x"_s, {}},
        {"an empty text shows all", QString(), {u"ب"_s, u"ج"_s, u"أ"_s, u"Dijla Co"_s}},
    };
    for (const Case &c : cases) {
        SupplierReportState s;
        s.reportData = fourSuppliers();
        s.filterText = c.text;
        EXPECT_EQ(namesOf(s.filteredAndSortedReportData()), c.found) << c.name;
    }
}

class SupplierReportControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loader is a coroutine, so it takes its arguments by value: they live in its frame
        // and are still there after the sleep. The request is noted before the wait, while the
        // failure flag is read after it.
        controller = std::make_unique<SupplierReportController>(
            u"shop"_s,
            [this](QString shop, Timestamp start, Timestamp end) -> QCoro::Task<QList<SupplierReportModel>> {
                asked.append({start, end});
                EXPECT_EQ(shop, u"shop"_s);
                if (delays.contains(end.toMicros())) {
                    const std::chrono::milliseconds wait = delays.value(end.toMicros());
                    co_await clock->sleep(wait);
                }
                if (failing)
                    throw AppError(u"صار خطأ — حاول مرة ثانية"_s);
                co_return answers.value(end.toMicros(), fourSuppliers());
            },
            clock);
        settle();
    }
    // Gives the load started by the constructor 100 turns of 100 ms, 10 seconds of fake time, with
    // the event loop run before each step.
    void settle()
    {
        for (int i = 0; i < 100; ++i) {
            QCoreApplication::processEvents();
            clock->advance(std::chrono::milliseconds(100));
        }
    }
    void load(Timestamp start, Timestamp end) { drive(controller->setDateRange(start, end), *clock); }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kNow);
    QList<std::pair<Timestamp, Timestamp>> asked;
    QHash<qint64, std::chrono::milliseconds> delays;  // by the end's microseconds
    QHash<qint64, QList<SupplierReportModel>> answers;
    bool failing = false;
    // Declared last and therefore destroyed first, while the clock and the fields that the loader
    // reads through this still exist.
    std::unique_ptr<SupplierReportController> controller;
};

TEST_F(SupplierReportControllerTest, LoadsTheYearBeforeNowAtOnce)
{
    ASSERT_EQ(asked.size(), 1);
    // The end is the instant at which the controller was built, although settle has since moved
    // the clock on. The length is 365 days of 86,400 seconds, 31,536,000.
    EXPECT_EQ(asked.at(0).second, kNow);
    EXPECT_EQ(asked.at(0).second.seconds() - asked.at(0).first.seconds(), 31'536'000);
    EXPECT_FALSE(controller->state().isLoading);
    EXPECT_EQ(controller->state().reportData.size(), 4);
}

TEST_F(SupplierReportControllerTest, AFailedLoadKeepsTheRowsBehindTheError)
{
    failing = true;
    load(kNow.addSeconds(-86400), kNow);
    EXPECT_TRUE(controller->state().error.has_value());
    // These four rows are from the load in SetUp. The start date has already moved to the period
    // asked for, so after a failure the rows and the dates belong to different periods.
    EXPECT_EQ(controller->state().reportData.size(), 4);
    EXPECT_EQ(controller->state().startDate, kNow.addSeconds(-86400));
}

TEST_F(SupplierReportControllerTest, ALoadKeepsTheSearchAndTheSortAndAPickedRangeStartsAfresh)
{
    controller->setFilterText(u"zzz"_s);
    controller->setSortOption(SupplierSortOption::productCount);
    EXPECT_TRUE(controller->state().filteredAndSortedReportData().isEmpty());
    load(kNow.addSeconds(-86400), kNow);
    EXPECT_EQ(controller->state().filterText, u"zzz"_s);
    EXPECT_EQ(controller->state().currentSortOption, SupplierSortOption::productCount);
    drive(controller->startAfresh(kNow.addSeconds(-7 * 86400), kNow), *clock);
    EXPECT_FALSE(controller->state().filterText.has_value());
    EXPECT_EQ(controller->state().currentSortOption, SupplierSortOption::purchaseValue);
    EXPECT_EQ(controller->state().filteredAndSortedReportData().size(), 4);
    // An emptied search field hands over an empty text, which has to be stored as no filter rather
    // than as a filter of no characters.
    controller->setFilterText(QString());
    EXPECT_FALSE(controller->state().filterText.has_value());
}

TEST_F(SupplierReportControllerTest, TheLatestPeriodWinsOverASlowerEarlierLoad)
{
    const Timestamp slowEnd = kNow.addSeconds(-86400);
    delays.insert(slowEnd.toMicros(), std::chrono::seconds(30));
    answers.insert(slowEnd.toMicros(), {row(u"قديم"_s, 1, 1, 1, 1, 1)});
    answers.insert(kNow.toMicros(), {row(u"جديد"_s, 1, 1, 1, 1, 1)});
    bool slowDone = false;
    // The lambda captures nothing, because captures live in the lambda object and not in the
    // coroutine's frame. The controller and the flag come in as references, so both must outlive
    // the slow load.
    auto slow = [](SupplierReportController &c, Timestamp s, Timestamp e, bool &done) -> QCoro::Task<void> {
        co_await c.setDateRange(s, e);
        done = true;
    };
    startDetached(slow(*controller, slowEnd.addSeconds(-86400), slowEnd, slowDone), u"slow load"_s);
    load(kNow.addSeconds(-86400), kNow);
    // The slow load sleeps for 30 seconds and 400 steps of 100 ms give it 40, so it wakes after
    // the newer load has finished. Its rows must then be dropped, leaving the newer rows and end
    // date in place.
    for (int i = 0; i < 400 && !slowDone; ++i) {
        clock->advance(std::chrono::milliseconds(100));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(slowDone);
    EXPECT_EQ(namesOf(controller->state().reportData), QStringList{u"جديد"_s});
    EXPECT_EQ(controller->state().endDate, kNow);
    EXPECT_FALSE(controller->state().isLoading);
}

} // namespace
} // namespace norvale::test
