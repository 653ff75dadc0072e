/*
 * Tests how sales and delivered online orders are split over payment buckets, and how the screen
 * loads, fails, retries and switches periods. Tests store records through the fixture, open the
 * screen on the harness's period read and compare its buckets, shares and invoice count. A payment
 * bucket counts the payments in it, while the invoice count takes a sale once however it was paid.
 * Records must be stored before the load that should see them, and the harness's clock must run
 * before a delayed read can end. The last tests hold the buckets against the daily summary and
 * open the screen from the hub.
 */
#include "features/reports/presentation/payment_method_report/payment_method_report_screen.h"

#include "period_screen_harness.h"

#include "features/dashboard/wiring/app_report_screens.h"
#include "features/reports/application/daily_sales_summary_controller.h"

#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/colored_report_bar.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/friendly_empty_state.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <numeric>

namespace norvale::test {
namespace {

using Screen = PaymentMethodReportScreen;

// Builds one payment as a sale stores it. The method is passed on unchanged, so tests can give it
// odd case or spaces.
QVariantMap entry(const QString &method, double amount)
{
    return {{u"method"_s, method}, {u"amount"_s, amount}};
}

// The members are public because the store functions of BucketCase are lambdas outside the class
// and call them on the fixture they are given.
class PaymentMethodReportScreenTest : public PeriodScreenHarness {
public:
    Screen *open(int width = 900)
    {
        Screen::Sources s;
        s.period = periodRead();
        s.currentRate = [this] { return rate; };
        s.clock = sharedClock();
        auto *screen = new Screen(std::move(s), &shop);
        // Returns when the load has ended in a list, an empty state or an error alike, so a test
        // has to check the content itself.
        return showInWindow(screen, width, [screen] { return !screen->isLoading() && screen->content() != Screen::Content::loading; });
    }

    // due is the part left on credit and is taken off the paid amount: 100,000 with 10,000 due
    // stores 90,000 as paid. The entries are not checked against that sum, which lets a test hand
    // over more than the price.
    void storePaid(const QString &id, const QDateTime &at, double total, QList<QVariantMap> entries, double due = 0)
    {
        Sale s = makeSale(id, at, total, 0);
        s.paymentMethods = std::move(entries);
        s.dueInPrimaryCurrency = due;
        s.paidInPrimaryCurrency = total - due;
        store(s);
    }

    void storeOrderPaid(const QString &id, const QDateTime &at, double total, PaymentMethod method,
                        OrderStatus status = OrderStatus::delivered, const QString &currency = u"IQD"_s)
    {
        OnlineOrder o;
        o.id = id;
        o.shopId = kReportShop;
        // The same number serves for each order stored here; the orders are told apart by their
        // id.
        o.orderNumber = 7;
        o.status = status;
        o.paymentMethod = method;
        o.total = o.subtotal = total;
        // No exchange rate is stored with the order, so one in dollars is converted at the shop's
        // current rate.
        o.currency = currency;
        o.createdAt = o.updatedAt = Timestamp::fromDateTime(at);
        orders->storeLocally(o);
    }

    // Gives the buckets by label and loses their order; a test of the order reads shownBuckets()
    // instead.
    static QMap<QString, Screen::MethodStats> byLabel(const Screen &screen)
    {
        QMap<QString, Screen::MethodStats> out;
        for (const auto &[label, stats] : screen.stats())
            out.insert(label, stats);
        return out;
    }

    // Adds the shares before they are rounded for display, so the sum does not carry the rounding
    // of the shown percentages.
    static double shareSum(const Screen &screen)
    {
        double sum = 0;
        for (const auto &[label, stats] : screen.stats())
            sum += Screen::shareOf(stats.total, screen.grandTotal());
        return sum;
    }

    // Noon on a day well inside the default period, far from both of its bounds.
    const QDateTime may3 = iraqAt(QDate(2026, 5, 3), 12);
};

// The 10,000 still due forms a credit bucket of its own, so the three buckets add up to the sale's
// 100,000. Each counts 1, yet the invoice count is 1 and not 3.
TEST_F(PaymentMethodReportScreenTest, ASplitSaleFillsCashCardAndCreditOnceEachAndCountsOneInvoice)
{
    storePaid(u"S1"_s, may3, 100'000, {entry(u"cash"_s, 60'000), entry(u"card"_s, 30'000)}, 10'000);
    Screen *screen = open();
    ASSERT_EQ(screen->content(), Screen::Content::list);
    EXPECT_DOUBLE_EQ(screen->grandTotal(), 100'000);
    EXPECT_EQ(screen->invoiceCount(), 1);
    const QList<QStringList> expected{{u"نقد"_s, u"60,000 د.ع"_s, u"1 فاتورة  •  60.0%"_s},
                                      {u"بطاقة"_s, u"30,000 د.ع"_s, u"1 فاتورة  •  30.0%"_s},
                                      {u"آجل"_s, u"10,000 د.ع"_s, u"1 فاتورة  •  10.0%"_s}};
    EXPECT_EQ(screen->shownBuckets(), expected) << "largest first, each counting its one payment";
    EXPECT_EQ(screen->revenueLabel()->text(), u"100,000 د.ع"_s);
    EXPECT_EQ(screen->invoicesLabel()->text(), u"1"_s);
    EXPECT_EQ(screen->periodChip()->text(), u"1/5/2026 — 20/5/2026"_s);
    EXPECT_TRUE(screen->quickChips()->isVisible());
}

// One record and the single bucket it must fill. total is the expected amount in dinars, which
// differs from the stored one when the record is in dollars.
struct BucketCase {
    const char *name;
    friend void PrintTo(const BucketCase &c, std::ostream *os) { *os << c.name; }
    // Stores the period's one record.
    std::function<void(PaymentMethodReportScreenTest &, const QDateTime &)> store;
    QString label;
    double total;
};

class PaymentMethodBucketTest : public PaymentMethodReportScreenTest,
                                public ::testing::WithParamInterface<BucketCase> {};

// With a single record, a list of exactly one bucket shows that nothing of the amount was split
// off or counted elsewhere.
TEST_P(PaymentMethodBucketTest, TheRecordGoesWholeToItsBucket)
{
    GetParam().store(*this, may3);
    Screen *screen = open();
    ASSERT_EQ(screen->content(), Screen::Content::list);
    ASSERT_EQ(screen->stats().size(), 1);
    EXPECT_EQ(screen->stats()[0].first, GetParam().label);
    EXPECT_DOUBLE_EQ(screen->stats()[0].second.total, GetParam().total);
    EXPECT_EQ(screen->stats()[0].second.count, 1);
    EXPECT_DOUBLE_EQ(screen->grandTotal(), GetParam().total);
    EXPECT_EQ(screen->invoiceCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Records, PaymentMethodBucketTest,
    ::testing::Values(
        BucketCase{"SaleWithoutEntriesIsCash",
                   [](PaymentMethodReportScreenTest &fx, const QDateTime &at) {
                       // With no entries at all, the whole total goes to cash.
                       fx.storePaid(u"S1"_s, at, 25'000, {});
                   },
                   u"نقد"_s, 25'000},
        BucketCase{"AnUnknownMethodIsItsOwnBucket",
                   [](PaymentMethodReportScreenTest &fx, const QDateTime &at) {
                       // The method is trimmed and put in lower case, and having no label of its
                       // own it is shown by that key: " FIB " becomes fib.
                       fx.storePaid(u"S1"_s, at, 25'000,
                                                                          {entry(u" FIB "_s, 25'000)});
                   },
                   u"fib"_s, 25'000},
        BucketCase{"AnInstallmentDownPaymentIsCash",
                   [](PaymentMethodReportScreenTest &fx, const QDateTime &at) {
                       // The entry's method is installment, but the money taken at the sale lands
                       // in the cash bucket.
                       fx.storePaid(u"S1"_s, at, 25'000,
                                                                          {entry(u"installment"_s, 25'000)});
                   },
                   u"نقد"_s, 25'000},
        BucketCase{"AQrPaymentIsElectronic",
                   [](PaymentMethodReportScreenTest &fx, const QDateTime &at) {
                       // Case does not matter for the known methods either: QR in capitals is
                       // recognised as electronic.
                       fx.storePaid(u"S1"_s, at, 25'000,
                                                                          {entry(u"QR"_s, 25'000)});
                   },
                   u"إلكتروني"_s, 25'000},
        BucketCase{"AnOrderPaidOnDeliveryIsCash",
                   [](PaymentMethodReportScreenTest &fx, const QDateTime &at) {
                       fx.storeOrderPaid(u"O1"_s, at, 40'000,
                                                                               PaymentMethod::cashOnDelivery);
                   },
                   u"نقد"_s, 40'000},
        BucketCase{"AnOrderPaidByTransferIsElectronic",
                   [](PaymentMethodReportScreenTest &fx, const QDateTime &at) {
                       fx.storeOrderPaid(u"O1"_s, at, 40'000,
                                                                               PaymentMethod::bankTransfer);
                   },
                   u"إلكتروني"_s, 40'000},
        BucketCase{"ADollarOrderCountsAtTheShopsRate",
                   [](PaymentMethodReportScreenTest &fx, const QDateTime &at) {
                       // 20 dollars at the harness's rate of 1,500 make 30,000 dinars.
                       fx.storeOrderPaid(
                           u"O1"_s, at, 20, PaymentMethod::online, OrderStatus::delivered, u"USD"_s);
                   },
                   u"إلكتروني"_s, 30'000}),
    [](const ::testing::TestParamInfo<BucketCase> &param) { return std::string(param.param.name); });

TEST_F(PaymentMethodReportScreenTest, TheBucketsAddUpToTheRevenueWhateverWasTendered)
{
    // 150,000 handed over for 100,000: the change is no takings.
    storePaid(u"S1"_s, may3, 100'000, {entry(u"cash"_s, 150'000)});
    // 60,000 was handed over for 50,000, so both entries are scaled by 50/60. The excess is not
    // taken from the cash alone, which would leave 30,000 in cash and 20,000 in fib.
    storePaid(u"S2"_s, may3.addSecs(60), 50'000, {entry(u"cash"_s, 40'000), entry(u"fib"_s, 20'000)});
    // A sale and a delivered order that came to 0 count as invoices and fill no bucket.
    storePaid(u"S3"_s, may3.addSecs(120), 0, {});
    // A delivered order of 0 still adds to the invoice count.
    storeOrderPaid(u"O1"_s, may3, 0, PaymentMethod::online);
    // Orders not delivered are no takings.
    storeOrderPaid(u"O2"_s, may3, 70'000, PaymentMethod::cashOnDelivery, OrderStatus::pending);
    storeOrderPaid(u"O3"_s, may3, 70'000, PaymentMethod::cashOnDelivery, OrderStatus::cancelled);
    Screen *screen = open();
    ASSERT_EQ(screen->content(), Screen::Content::list);
    const QMap<QString, Screen::MethodStats> buckets = byLabel(*screen);
    // 100,000 from S1 and 33,333.33 from S2. The remaining 16,666.67 of S2 goes to fib, and the
    // two buckets make up the 150,000 of revenue.
    EXPECT_NEAR(buckets.value(u"نقد"_s).total, 100'000 + 50'000 * 40.0 / 60.0, 1e-6);
    // S1 and S2. S3 has no entries and would be cash, but a total of 0 adds no payment to the
    // bucket.
    EXPECT_EQ(buckets.value(u"نقد"_s).count, 2);
    EXPECT_EQ(buckets.value(u"fib"_s).count, 1);
    EXPECT_NEAR(buckets.value(u"fib"_s).total, 50'000 * 20.0 / 60.0, 1e-6);
    EXPECT_EQ(buckets.size(), 2);
    EXPECT_DOUBLE_EQ(screen->grandTotal(), 150'000);
    // S1, S2, S3 and O1; the pending and the cancelled order are left out.
    EXPECT_EQ(screen->invoiceCount(), 4);
    EXPECT_NEAR(shareSum(*screen), 100.0, 0.1);
    // 133,333.33 of 150,000 is 88.9%. value() returns an empty string for a row or column that
    // does not exist, so a short list fails the comparison instead of reading out of range.
    EXPECT_EQ(screen->shownBuckets().value(0).value(2), u"2 فاتورة  •  88.9%"_s);
}

TEST_F(PaymentMethodReportScreenTest, NoSalesAndNoOrdersShowTheEmptyStateWithoutTheChips)
{
    // The one record is a pending order, so a period with orders but no delivered one also counts
    // as empty.
    storeOrderPaid(u"O2"_s, may3, 70'000, PaymentMethod::cashOnDelivery, OrderStatus::pending);
    Screen *screen = open();
    EXPECT_EQ(screen->content(), Screen::Content::empty);
    EXPECT_TRUE(screen->emptyState()->isVisible());
    EXPECT_EQ(screen->emptyState()->titleLabel()->text(), u"ما في مبيعات"_s);
    EXPECT_EQ(screen->emptyState()->messageLabel()->text(), u"ما سُجلت أي مبيعات في هذه الفترة"_s);
    EXPECT_FALSE(screen->quickChips()->isVisible());
    EXPECT_TRUE(screen->bar()->pickButton()->isVisible()) << "the bar's period button still changes the range";
}

// The bounds of the period are Iraq days whatever the machine's zone (run under several zones).
TEST_F(PaymentMethodReportScreenTest, ThePickedRangeIsWholeIraqDaysAndMarksCustom)
{
    // Iraq is three hours ahead of UTC, and the four times lie within an hour of midnight on
    // either side of the range's two bounds: OUT_AFTER is 21:30 UTC on 5 May and IN_EARLY is 21:15
    // UTC on 2 May.
    storePaid(u"IN_LATE"_s, iraqAt(QDate(2026, 5, 5), 23, 30), 10'000, {entry(u"card"_s, 10'000)});
    storePaid(u"IN_EARLY"_s, iraqAt(QDate(2026, 5, 3), 0, 15), 5'000, {});
    storePaid(u"OUT_AFTER"_s, iraqAt(QDate(2026, 5, 6), 0, 30), 7'000, {});
    storePaid(u"OUT_BEFORE"_s, iraqAt(QDate(2026, 5, 2), 23, 45), 3'000, {});
    Screen *screen = open();
    EXPECT_EQ(screen->selectedRange(), ReportQuickRange::thisMonth);
    EXPECT_EQ(screen->startDate(), iraqAt(QDate(2026, 5, 1), 0));
    EXPECT_EQ(screen->endDate(), ShopDateUtils::endOfDayIraq(QDate(2026, 5, 20)));
    // The default month holds all four records, so the later count of 2 comes from the picked
    // range.
    EXPECT_EQ(screen->invoiceCount(), 4);

    screen->pickRange(QDate(2026, 5, 3), QDate(2026, 5, 5));
    runUntil([screen] { return !screen->isLoading(); });
    EXPECT_EQ(screen->selectedRange(), ReportQuickRange::custom);
    EXPECT_TRUE(ReportQuickRangeChips::isChipSelected(screen->quickChips()->chips().last())) << "مخصص is marked";
    EXPECT_EQ(screen->invoiceCount(), 2);
    // The total tells the days apart where the count cannot: UTC days would take OUT_AFTER in
    // place of IN_EARLY, again two invoices but 17,000 instead of 15,000.
    EXPECT_DOUBLE_EQ(screen->grandTotal(), 15'000);
    EXPECT_EQ(screen->periodChip()->text(), u"3/5/2026 — 5/5/2026"_s);

    // A chip takes its own period and unmarks the custom one.
    QTest::mouseClick(screen->quickChips()->chips().at(0), Qt::LeftButton);
    runUntil([screen] { return !screen->isLoading(); });
    EXPECT_EQ(screen->selectedRange(), ReportQuickRange::today);
    EXPECT_EQ(screen->startDate(), iraqAt(QDate(2026, 5, 20), 0));
    // Nothing was sold on 20 May, so the chip's period ends in the empty state.
    EXPECT_EQ(screen->content(), Screen::Content::empty);
}

// Reads can end in another order than they were asked for. Two overlapping pairs are run: in the
// first the older request ends last, in the second it ends first, and in both just the newer one
// may publish.
TEST_F(PaymentMethodReportScreenTest, OnlyTheLastRequestedPeriodPublishesItsFigures)
{
    storePaid(u"MONTH"_s, may3, 10'000, {});
    storePaid(u"YESTERDAY"_s, iraqAt(kToday.addDays(-1), 15), 6'000, {});
    storePaid(u"TODAY"_s, iraqAt(kToday, 9), 4'000, {entry(u"card"_s, 4'000)});
    Screen *screen = open();
    ASSERT_EQ(screen->invoiceCount(), 3);
    const auto chip = [screen](int i) { QTest::mouseClick(screen->quickChips()->chips().at(i), Qt::LeftButton); };
    // Handles events without moving the fake clock, so reads with no wait can finish while the
    // delayed ones stay pending.
    const auto spin = [] {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    };

    // "اليوم" is slow to read; "هذا الشهر", asked for after it, comes back first and stays.
    readWaits = {std::chrono::milliseconds(0), std::chrono::milliseconds(3000), std::chrono::milliseconds(0),
                 std::chrono::milliseconds(0), std::chrono::milliseconds(2000)};
    // The waits go by the number of the read, with open()'s own read as the first. This click
    // makes the second read, which takes 3,000 ms, and the next click the third, which takes none.
    chip(0);
    chip(3);
    spin();
    EXPECT_FALSE(screen->isLoading());
    EXPECT_EQ(screen->invoiceCount(), 3);
    Timestamp asked = clock.now();
    // Runs 4,000 ms, past the 3,000 ms of the slow read, so its late result has arrived and must
    // have been dropped.
    runUntil([this, asked] { return asked.addMillis(4000) < clock.now(); });
    EXPECT_EQ(screen->selectedRange(), ReportQuickRange::thisMonth);
    EXPECT_EQ(screen->invoiceCount(), 3) << "the month's figures, not the day's that ended last";
    // The month's three sales: 10,000, 6,000 and 4,000.
    EXPECT_DOUBLE_EQ(screen->grandTotal(), 20'000);

    // "أمس" comes back at once, but "اليوم" was asked for after it: the screen waits for the day.
    chip(1);
    chip(0);
    spin();
    // The fourth read has ended, but it belongs to a period no longer asked for, so it must not
    // clear the loading state of the fifth.
    EXPECT_TRUE(screen->isLoading());
    EXPECT_EQ(screen->content(), Screen::Content::loading) << "yesterday's figures never show under today";
    asked = clock.now();
    runUntil([this, asked] { return asked.addMillis(3000) < clock.now(); });
    // One read for open() and one for each of the four clicks: a request that was overtaken is
    // still read, and its result is ignored.
    EXPECT_EQ(periodReads, 5);
    EXPECT_FALSE(screen->isLoading());
    EXPECT_EQ(screen->content(), Screen::Content::list);
    EXPECT_EQ(screen->invoiceCount(), 1);
    EXPECT_DOUBLE_EQ(screen->grandTotal(), 4'000);
}

TEST_F(PaymentMethodReportScreenTest, AFailedReadShowsItsTextAndTheRetryLoadsAgain)
{
    storePaid(u"S1"_s, may3, 10'000, {});
    // Set before open(), whose first load must be the one to fail. It affects one read, so the
    // retry succeeds without the test resetting it.
    failNextRead = true;
    Screen *screen = open();
    ASSERT_EQ(screen->content(), Screen::Content::error);
    EXPECT_EQ(screen->error(), std::optional<QString>(u"تعذرت قراءة المبيعات"_s));
    EXPECT_EQ(screen->errorView()->messageLabel()->text(), u"تعذرت قراءة المبيعات"_s);
    EXPECT_FALSE(screen->quickChips()->isVisible());
    ASSERT_NE(screen->errorView()->retryButton(), nullptr);
    QTest::mouseClick(screen->errorView()->retryButton(), Qt::LeftButton);
    runUntil([screen] { return !screen->isLoading(); });
    EXPECT_EQ(screen->content(), Screen::Content::list);
    EXPECT_FALSE(screen->error()) << "a new load clears the error";
    EXPECT_DOUBLE_EQ(screen->grandTotal(), 10'000);
}

// Stands for a day without drawer sessions. The task ends without waiting on the clock, so it adds
// no delay to the summary's load.
QCoro::Task<QList<CashDrawerSession>> noSessions()
{
    co_return QList<CashDrawerSession>{};
}

QCoro::Task<QList<InstallmentPayment>> noInstallments()
{
    co_return QList<InstallmentPayment>{};
}

// The day's buckets are the daily summary's of the same day, amount for amount and count for count.
TEST_F(PaymentMethodReportScreenTest, TodaysBucketsAreTheDailySummarysBuckets)
{
    const QDateTime morning = iraqAt(kToday, 8);
    // Today's records cover the cases in which the two reports could differ: a split with credit,
    // a method without a label, no entries, change given back, a dollar order and one paid on
    // delivery.
    storePaid(u"SPLIT"_s, morning, 100'000, {entry(u"cash"_s, 60'000), entry(u"card"_s, 30'000)}, 10'000);
    storePaid(u"FIB"_s, morning.addSecs(60), 45'000, {entry(u"fib"_s, 45'000)});
    storePaid(u"PLAIN"_s, morning.addSecs(120), 12'500, {});
    storePaid(u"CHANGE"_s, morning.addSecs(180), 20'000, {entry(u"cash"_s, 25'000)});
    storeOrderPaid(u"USD"_s, morning, 20, PaymentMethod::bankTransfer, OrderStatus::delivered, u"USD"_s);
    storeOrderPaid(u"COD"_s, morning, 35'000, PaymentMethod::cashOnDelivery);
    storePaid(u"YESTERDAY"_s, iraqAt(kToday.addDays(-1), 20), 99'000, {});

    Screen *screen = open();
    // The screen opens on the month; the summary covers one day, so without this click YESTERDAY's
    // 99,000 would be in the screen's figures alone.
    QTest::mouseClick(screen->quickChips()->chips().at(0), Qt::LeftButton);
    runUntil([screen] { return !screen->isLoading(); });
    ASSERT_EQ(screen->selectedRange(), ReportQuickRange::today);

    DailySalesSummaryController::Sources d;
    // Both sides use the harness's period read, rate and clock, so a difference can only come from
    // the way they sort the payments.
    d.salesPeriod = periodRead();
    // Sessions, cash movements and installment payments are left empty, so the summary rests on
    // the same sales and orders as the screen.
    d.sessions = [](QString, Timestamp, Timestamp) { return noSessions(); };
    d.sessionMovements = [](QString, QString) { return QList<CashMovement>{}; };
    d.installmentPayments = [](QString, Timestamp, Timestamp) { return noInstallments(); };
    d.currentRate = [this] { return rate; };
    d.clock = sharedClock();
    DailySalesSummaryController daily(std::move(d), kReportShop);
    runUntil([&daily] { return daily.state().summary.has_value() && !daily.state().isLoading; });
    ASSERT_TRUE(daily.state().summary);
    const DailySalesSummary &summary = *daily.state().summary;

    EXPECT_NEAR(screen->grandTotal(), summary.totalSalesInPrimaryCurrency, 0.01);
    EXPECT_EQ(screen->invoiceCount(), summary.transactionCount);
    // The screen names its buckets by Arabic label and the summary by key. A label not listed
    // here, such as fib, is its own key and is looked up unchanged.
    const QHash<QString, QString> keyOf{{u"نقد"_s, u"cash"_s}, {u"بطاقة"_s, u"card"_s},
                                        {u"إلكتروني"_s, u"online"_s}, {u"آجل"_s, u"credit"_s}};
    // The sizes are compared first, because the loop goes over the screen's buckets and would not
    // notice one that only the summary has.
    ASSERT_EQ(screen->stats().size(), summary.paymentMethods.size());
    for (const auto &[label, stats] : screen->stats()) {
        const std::optional<PaymentMethodSummary> bucket = summary.paymentMethod(keyOf.value(label, label));
        ASSERT_TRUE(bucket) << label.toStdString();
        EXPECT_NEAR(stats.total, bucket->totalAmountInPrimaryCurrency, 0.01) << label.toStdString();
        EXPECT_EQ(stats.count, bucket->transactionCount) << label.toStdString();
    }
    // The cash of SPLIT, PLAIN, CHANGE and COD, 127,500 in all. CHANGE counts with its price of
    // 20,000 and not with the 25,000 handed over.
    EXPECT_NEAR(byLabel(*screen).value(u"نقد"_s).total, 60'000 + 12'500 + 20'000 + 35'000, 0.01);
    EXPECT_NEAR(byLabel(*screen).value(u"إلكتروني"_s).total, 30'000, 0.01);
}

TEST_F(PaymentMethodReportScreenTest, TheBucketsShowWideAndNarrowFromTheHubsRow)
{
    storePaid(u"S1"_s, may3, 1'250'000, {entry(u"cash"_s, 900'000), entry(u"card"_s, 200'000)}, 150'000);
    storePaid(u"S2"_s, may3.addSecs(600), 300'000, {entry(u"fib"_s, 300'000)});
    storePaid(u"S3"_s, may3.addSecs(900), 85'000, {});
    storeOrderPaid(u"O1"_s, may3, 40, PaymentMethod::bankTransfer, OrderStatus::delivered, u"USD"_s);
    // The screen is built by the application's own wiring here, which takes its sources from the
    // container, so the facts and the clock must be overridden before it is asked for.
    container.overrideWithValue(financialFactsServiceProvider, facts);
    container.overrideWithValue(clockProvider, std::shared_ptr<Clock>(&clock, [](Clock *) {}));
    for (const int width : {900, 390}) {
        // Takes the factory registered under the row's key, so the test also covers that the
        // application wires this screen to that key. A new one is fetched for each width.
        shootFromHub(
            u"payment_methods"_s,
            appReportScreens(container, AppAccess{&shop, nullptr, nullptr}).byKey.value(u"payment_methods"_s), width,
            [](QWidget *w) {
                // The picture is held back until the list stands; a widget of another type or one
                // still loading does not pass.
                auto *screen = qobject_cast<Screen *>(w);
                return screen && screen->content() == Screen::Content::list;
            },
            u"payment_methods_%1"_s.arg(width));
    }
}

} // namespace
} // namespace norvale::test
