// The expiry report over a fake expiry scan, and the serial number and warranty reports over a
// fake list of serials, on the offscreen platform with the fake clock.

#include "cash_drawer_report_harness.h"
#include "navigator_back_harness.h"

#include "features/reports/presentation/expiry_report_screen.h"
#include "features/reports/presentation/serial_tracking/serial_tracking_screen.h"
#include "features/reports/presentation/warranty_expiry_report_screen.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/app_toast.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace norvale::test {
namespace {

// Milliseconds, as Timestamp::addMillis takes them. The type has to be 64 bits wide: 30 * kDay is
// 2,592,000,000, more than a 32-bit int can hold.
constexpr qint64 kHour = 3'600'000;
constexpr qint64 kDay = 24 * kHour;

// Shared by the three report fixtures and used directly by the last test. Derived fixtures put
// their screen into `widget` and hand it the fake `clock`, so time passes only when a test
// advances it.
class StockReportsScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
    void TearDown() override
    {
        // The screen is destroyed while the derived fixture's lists still exist, since its reader
        // holds a pointer to that fixture. Draining afterwards lets events left behind by the
        // screen run before the next test.
        widget.reset();
        drainEvents();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }
    // Resizes the real widget, so the size stays changed for whatever the test does next. A failed
    // save is reported but does not stop the test.
    void shoot(const QString &name, int width, int height = 820)
    {
        widget->resize(width, height);
        widget->show();
        drainEvents();
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget->grab().save(QDir(dir).filePath(name + u".png"_s)));
    }
    // Moves the fake clock in steps of 100 ms, so the default of 20 steps is 2 seconds and
    // advance(40) is 4 seconds. Events are processed after every step, which lets a coroutine
    // woken by the clock go on before time moves again.
    void advance(int steps = 20)
    {
        for (int i = 0; i < steps; ++i) {
            clock->advance(std::chrono::milliseconds(100));
            QCoreApplication::processEvents();
        }
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(aSundayNoonInIraq());
    std::unique_ptr<QWidget> widget;
};

// ---- the expiry report ----

ExpiringProduct entry(const QString &name, int days, int quantity, double unitCost, std::optional<QString> batch = {})
{
    // The name also serves as the product id, so entries within one test need different names.
    ExpiringProduct e;
    e.productId = name;
    e.productName = name;
    e.daysUntilExpiry = days;
    e.quantity = quantity;
    e.unitCost = unitCost;
    e.batchNumber = std::move(batch);
    // The date is counted from 15 March 2026 at 10:00 Iraq time: -3 days gives 12 March, the date
    // its card shows. daysUntilExpiry is set separately from the same number, so the screen is
    // given a ready count together with a matching date.
    e.expiryDate = iraqMoment(QDate(2026, 3, 15).addDays(days), QTime(10, 0));
    return e;
}

class ExpiryReportScreenTest : public StockReportsScreens {
protected:
    // A static coroutine that takes the fixture as a parameter. Parameters are copied into the
    // coroutine's frame, whereas captures of a coroutine lambda live in the lambda object and
    // could be gone when the scan resumes after its sleep.
    static QCoro::Task<ExpiryAlertReport> scan(ExpiryReportScreenTest *t, int windowDays)
    {
        // Recorded before any wait or failure, so `windows` lists every scan that was started, in
        // order.
        t->windows.append(windowDays);
        // The delay is copied at the start, so a test can change it for the next scan while this
        // one sleeps. `failing` and the reports are read only after the sleep, with the values
        // they have by then.
        const std::chrono::milliseconds delay = t->delay;
        if (delay.count() > 0)
            co_await t->clock->sleep(delay);
        if (t->failing)
            throw std::runtime_error("the scan failed");
        // A report registered for this window wins; without one, the scan gives the common
        // `report`.
        co_return t->reports.value(windowDays, t->report);
    }
    ExpiryReportScreen *open()
    {
        // `widget` takes ownership, and the returned pointer is for the test's use only. With no
        // delay set, one drain of the events is enough for the opening scan to reach the screen.
        auto *screen = new ExpiryReportScreen([this](int days) { return scan(this, days); });
        widget.reset(screen);
        widget->resize(900, 800);
        widget->show();
        drainEvents();
        return screen;
    }

    ExpiryAlertReport report;
    QHash<int, ExpiryAlertReport> reports;
    QList<int> windows;
    bool failing = false;
    std::chrono::milliseconds delay{0};
};

TEST_F(ExpiryReportScreenTest, TheChipsBannerAndCardsFollowTheScan)
{
    // Expired hours ago: 0 days, on the near page, deep orange.
    report.expired = {entry(u"حليب المراعي"_s, -3, 4, 1500, u"B-7"_s)};
    // Two edge cases share the near page: a batch number that is present but empty, and a unit
    // cost of 0.
    report.nearExpiry = {entry(u"لبن أربيل"_s, 0, 6, 1000, u""_s), entry(u"جبن كرافت"_s, 20, 2, 0)};
    report.safe = {entry(u"عسل سدر"_s, 120, 3, 25000)};
    ExpiryReportScreen *screen = open();
    ASSERT_EQ(screen->content(), ExpiryReportScreen::Content::report);
    // Opening starts exactly one scan, with the default window of 30 days.
    EXPECT_EQ(windows, QList<int>{30});
    // The fourth chip, at risk, adds the expired and the near entries: 1 + 2 = 3. The entry on the
    // third page is not part of it.
    const QList<QStringList> chips{{u"1"_s, u"منتهي"_s}, {u"2"_s, u"قريب (30 يوم)"_s}, {u"1"_s, u"سليم"_s}, {u"3"_s, u"في خطر"_s}};
    EXPECT_EQ(screen->shownChips(), chips);
    EXPECT_EQ(screen->atRiskColor(), ExpiryReportScreen::kDarkRed);
    EXPECT_EQ(screen->tabs()->tabText(0), u"منتهي (1)"_s);
    EXPECT_EQ(screen->tabs()->tabText(1), u"قريب (2)"_s);
    EXPECT_EQ(screen->tabs()->tabText(2), u"سليم (1)"_s);
    // The loss is 4 x 1,500 = 6,000. The near risk is 6 x 1,000 + 2 x 0 = 6,000, so the two equal
    // amounts come from different entries.
    EXPECT_EQ(screen->bannerLines(),
              (QStringList{u"💸 خسائر المنتهية: 6,000 د.ع"_s, u"⚠️ مخاطر القريبة: 6,000 د.ع"_s}));

    const QList<QStringList> expired = screen->shownPage(0);
    ASSERT_EQ(expired.size(), 1);
    // A card gives five texts in fixed places: name, quantity with date, days, value and batch. A
    // line that is not shown keeps its place as an empty string, so the later checks can go by
    // index.
    EXPECT_EQ(expired[0], (QStringList{u"حليب المراعي"_s, u"📦 كمية: 4  •  📅 2026/03/12"_s, u"منتهي منذ 3 يوم"_s,
                                       u"💸 خسارة: 6,000 د.ع"_s, u"🔢 دفعة: B-7"_s}));
    EXPECT_EQ(screen->badgeColor(0, 0), ExpiryReportScreen::kRed);
    const QList<QStringList> near = screen->shownPage(1);
    ASSERT_EQ(near.size(), 2);
    EXPECT_EQ(near[0].at(2), u"ينتهي بعد 0 يوم"_s);
    EXPECT_EQ(screen->badgeColor(1, 0), ExpiryReportScreen::kDeepOrange);
    // An empty batch shows no batch line; a unit cost of 0 no value line.
    EXPECT_TRUE(near[0].at(4).isEmpty());
    EXPECT_TRUE(near[1].at(3).isEmpty());
    EXPECT_EQ(screen->badgeColor(1, 1), ExpiryReportScreen::kOrange);
    const QList<QStringList> safe = screen->shownPage(2);
    // 3 x 25,000 = 75,000. A card on the third page words its value as a risk; the expired card
    // calls it a loss.
    EXPECT_EQ(safe[0].at(3), u"⚠️ مخاطر: 75,000 د.ع"_s);

    for (int tab = 0; tab < 3; ++tab) {
        screen->tabs()->setCurrentIndex(tab);
        shoot(u"expiry_report_tab%1_wide"_s.arg(tab), 1000);
    }
    shoot(u"expiry_report_narrow"_s, 390);
}

TEST_F(ExpiryReportScreenTest, AWindowChangesOnlyTheChipsLabelAndTheScan)
{
    // A 30-day alert period keeps an entry 20 days out on the near page at window 7.
    reports.insert(7, ExpiryAlertReport{1, {}, {entry(u"لبن"_s, 20, 1, 100)}, {}});
    ExpiryReportScreen *screen = open();
    // The first entry of the menu is the 7-day window, as the list of labels at the end of this
    // test confirms.
    screen->windowMenu()->actions().at(0)->trigger();
    drainEvents();
    EXPECT_EQ(windows, (QList<int>{30, 7}));
    EXPECT_EQ(screen->windowDays(), 7);
    EXPECT_EQ(screen->shownChips().at(1), (QStringList{u"1"_s, u"قريب (7 يوم)"_s}));
    // The screen shows the lists as the scan sorted them and does not filter by the window itself;
    // if it did, the entry 20 days out would be missing here.
    EXPECT_EQ(screen->shownPage(1).size(), 1);
    EXPECT_EQ(screen->windowButton()->toolTip(), u"نطاق التنبيه"_s);
    const QStringList labels{u"7 أيام"_s, u"14 يوم"_s, u"30 يوم"_s, u"60 يوم"_s, u"90 يوم"_s};
    QStringList shown;
    for (QAction *a : screen->windowMenu()->actions())
        shown.append(a->text());
    EXPECT_EQ(shown, labels);
}

TEST_F(ExpiryReportScreenTest, EmptyListsShowZerosAGreyRiskNoBannerAndThreeMessages)
{
    ExpiryReportScreen *screen = open();
    ASSERT_EQ(screen->content(), ExpiryReportScreen::Content::report);
    // With nothing set, the scan returns a default report, so this is a successful scan of empty
    // lists and not an error.
    for (const QStringList &chip : screen->shownChips())
        EXPECT_EQ(chip.first(), u"0"_s);
    EXPECT_EQ(screen->atRiskColor(), ExpiryReportScreen::kGrey);
    EXPECT_TRUE(screen->bannerLines().isEmpty());
    // An empty page is reported as one row with a single text, its message, in place of the five
    // texts of a card.
    EXPECT_EQ(screen->shownPage(0), (QList<QStringList>{{u"ما في منتجات منتهية الصلاحية ✓"_s}}));
    EXPECT_EQ(screen->shownPage(1), (QList<QStringList>{{u"ما في منتجات قريبة من الانتهاء"_s}}));
    EXPECT_EQ(screen->shownPage(2), (QList<QStringList>{{u"ما في منتجات مسجلة بتاريخ صلاحية"_s}}));
}

TEST_F(ExpiryReportScreenTest, OnlyANearRiskStillOpensTheBannerWithAZeroLoss)
{
    // The risk is 5 x 200 = 1,000. One amount above zero is enough to open the banner, and the
    // other line is then written with 0.
    report.nearExpiry = {entry(u"لبن"_s, 2, 5, 200)};
    ExpiryReportScreen *screen = open();
    EXPECT_EQ(screen->bannerLines(), (QStringList{u"💸 خسائر المنتهية: 0 د.ع"_s, u"⚠️ مخاطر القريبة: 1,000 د.ع"_s}));
    shoot(u"expiry_report_banner"_s, 1000, 500);
}

TEST_F(ExpiryReportScreenTest, AWindowChosenDuringASlowScanShowsTheNewerWindow)
{
    // The older scan would show one expired entry and the newer one shows none, so the first chip
    // tells which result is on the screen.
    report.expired = {entry(u"قديم"_s, -1, 1, 1)};
    reports.insert(90, ExpiryAlertReport{1, {}, {entry(u"جديد"_s, 60, 1, 1)}, {}});
    delay = std::chrono::milliseconds(3000);
    ExpiryReportScreen *screen = open();
    EXPECT_EQ(screen->content(), ExpiryReportScreen::Content::loading);
    // The first scan has already copied its 3 seconds and goes on sleeping; only the scan for 90
    // days answers at once.
    delay = std::chrono::milliseconds(0);
    screen->chooseWindow(90);
    drainEvents();
    ASSERT_EQ(screen->content(), ExpiryReportScreen::Content::report);
    // 40 steps of 100 ms make 4 seconds, past the 3 seconds of the first scan. Its late result
    // does arrive, and the screen must drop it. Without this step the test would pass even if an
    // old result could overwrite a new one.
    advance(40);
    EXPECT_EQ(screen->shownChips().at(1), (QStringList{u"1"_s, u"قريب (90 يوم)"_s}));
    EXPECT_EQ(screen->shownChips().at(0).first(), u"0"_s);
}

TEST_F(ExpiryReportScreenTest, AFailingScanShowsTheErrorAndItsRetryScansAgain)
{
    failing = true;
    ExpiryReportScreen *screen = open();
    ASSERT_EQ(screen->content(), ExpiryReportScreen::Content::error);
    // findChild returns the first push button it meets under the screen, so this relies on the
    // retry button coming before any other in the error view.
    auto *retry = screen->findChild<QPushButton *>();
    ASSERT_TRUE(retry);
    // Cleared before the click, because the retry starts a new scan that reads the flag again. Two
    // entries in `windows` then show that the button scanned once.
    failing = false;
    QTest::mouseClick(retry, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(screen->content(), ExpiryReportScreen::Content::report);
    EXPECT_EQ(windows.size(), 2);
}

// ---- the serial numbers ----

SerialNumber serial(const QString &number, SerialStatus status, Timestamp updatedAt, const QString &productId = u"p1"_s)
{
    // The number is also the id. The warranty, purchase and sale dates are not set here, so a test
    // that needs them fills them in on the returned copy.
    SerialNumber s;
    s.id = number;
    s.shopId = u"shop"_s;
    s.productId = productId;
    s.serialNumber = number;
    s.status = status;
    s.createdAt = updatedAt;
    s.updatedAt = updatedAt;
    return s;
}

class SerialTrackingScreenTest : public StockReportsScreens {
protected:
    // Returns the list as it stands at the moment of the read, so a test that changes `serials` or
    // `failing` must call reload() to see the effect.
    static QCoro::Task<QList<SerialNumber>> read(SerialTrackingScreenTest *t)
    {
        if (t->failing)
            throw std::runtime_error("no shop loaded");
        co_return t->serials;
    }
    SerialTrackingScreen *open()
    {
        auto *screen = new SerialTrackingScreen([this] { return read(this); }, clock);
        widget.reset(screen);
        widget->resize(900, 800);
        widget->show();
        drainEvents();
        return screen;
    }
    // A moment relative to the fake clock; a negative offset lies in the past.
    Timestamp at(qint64 offsetMs) const { return clock->now().addMillis(offsetMs); }

    QList<SerialNumber> serials;
    bool failing = false;
};

TEST_F(SerialTrackingScreenTest, TheChipsCountEverySerialAndFilterByStatus)
{
    // The ages are out of step with the order of the list, so the expected order can only come
    // from sorting by updatedAt, newest first.
    serials = {serial(u"S-1"_s, SerialStatus::inStock, at(-5 * kDay)), serial(u"S-2"_s, SerialStatus::sold, at(-1 * kDay)),
               serial(u"S-3"_s, SerialStatus::sold, at(-3 * kDay)), serial(u"S-4"_s, SerialStatus::reserved, at(-2 * kDay)),
               serial(u"S-5"_s, SerialStatus::inRepair, at(-4 * kDay))};
    SerialTrackingScreen *screen = open();
    ASSERT_EQ(screen->content(), SerialTrackingScreen::Content::list);
    // Newest change first.
    EXPECT_EQ(screen->shownSerials(), (QStringList{u"S-2"_s, u"S-4"_s, u"S-3"_s, u"S-5"_s, u"S-1"_s}));
    // The chips are all, in stock, sold and two statuses with no units here. The reserved S-4 and
    // the S-5 in repair have no chip of their own, so the four status chips add up to 3 while the
    // first one counts 5.
    const QStringList counts{u"5"_s, u"1"_s, u"2"_s, u"0"_s, u"0"_s};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(screen->chipCount(i), counts[i]) << i;
    EXPECT_TRUE(screen->chipSelected(0));

    QTest::mouseClick(screen->chips().at(2), Qt::LeftButton);
    EXPECT_EQ(screen->shownSerials(), (QStringList{u"S-2"_s, u"S-3"_s}));
    EXPECT_TRUE(screen->chipSelected(2));
    // Tapped again: back to all.
    QTest::mouseClick(screen->chips().at(2), Qt::LeftButton);
    EXPECT_FALSE(screen->statusFilter().has_value());
    EXPECT_EQ(screen->shownSerials().size(), 5);
    // The first chip clears any chosen status. Tapping it again while nothing is chosen must leave
    // the filter empty, since it does not toggle as the status chips do.
    QTest::mouseClick(screen->chips().at(1), Qt::LeftButton);
    QTest::mouseClick(screen->chips().at(0), Qt::LeftButton);
    EXPECT_FALSE(screen->statusFilter().has_value());
    QTest::mouseClick(screen->chips().at(0), Qt::LeftButton);
    EXPECT_FALSE(screen->statusFilter().has_value());
    // Nothing writes defective or returned units yet: their chips count 0 and show nothing.
    QTest::mouseClick(screen->chips().at(3), Qt::LeftButton);
    EXPECT_EQ(screen->emptyMessage(), SerialTrackingScreen::kNoMatch);
    // The counts are taken over every serial, so choosing a chip does not change the number on any
    // of them.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(screen->chipCount(i), counts[i]) << i;
}

TEST_F(SerialTrackingScreenTest, TheSearchLooksInNumbersAndProductIdsWhateverTheCase)
{
    // Three ways to match "abc": the start of a number in capitals, the middle of a number in
    // mixed case, and the product id only. Q-7 matches in neither field and must drop out.
    serials = {serial(u"ABC-1"_s, SerialStatus::sold, at(-1 * kDay)), serial(u"xAbCx"_s, SerialStatus::inStock, at(-2 * kDay)),
               serial(u"Z-9"_s, SerialStatus::inStock, at(-3 * kDay), u"prod-abc"_s),
               serial(u"Q-7"_s, SerialStatus::inStock, at(-4 * kDay), u"p2"_s)};
    SerialTrackingScreen *screen = open();
    EXPECT_TRUE(screen->clearButton()->isHidden());
    // The spaces around the word are typed on purpose. No serial contains them, so the matches
    // show that the search trims its text.
    QTest::keyClicks(screen->searchField(), u"  abc "_s);
    EXPECT_EQ(screen->shownSerials(), (QStringList{u"ABC-1"_s, u"xAbCx"_s, u"Z-9"_s}));
    EXPECT_FALSE(screen->clearButton()->isHidden());
    EXPECT_EQ(screen->clearButton()->toolTip(), u"مسح"_s);
    // With "مباع" chosen and a search that matches nothing, the chips keep their counts.
    QTest::mouseClick(screen->chips().at(2), Qt::LeftButton);
    screen->searchField()->setText(u"nothing"_s);
    EXPECT_EQ(screen->emptyMessage(), SerialTrackingScreen::kNoMatch);
    // All four serials are still counted, although the chosen status and the search together leave
    // the list empty.
    EXPECT_EQ(screen->chipCount(0), u"4"_s);
    EXPECT_EQ(screen->chipCount(2), u"1"_s);
    QTest::mouseClick(screen->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->searchField()->text().isEmpty());
    // The clear button empties the search only. The chosen status stays in force, so the sold
    // ABC-1 is the single row and not all four.
    EXPECT_EQ(screen->shownSerials(), QStringList{u"ABC-1"_s});
}

TEST_F(SerialTrackingScreenTest, TheWarrantyLinesWarnOnlySoldUnitsBeforeTheirEnd)
{
    struct Row {
        const char *name;
        SerialStatus status;
        qint64 endIn;
        // An empty value stands for the plain case: the line only has to start with the date
        // wording and be green. Rows with a text are compared in full, without a colour check.
        QString line;
    };
    const Timestamp now = clock->now();
    // The lambda is called on the spot with 20 hours to give the expected end date as an Iraq
    // calendar day. That day has to be worked out, because adding 20 hours can cross midnight.
    const QString endDate = [&](qint64 ms) {
        return ShopDateUtils::toIraqTime(now.addMillis(ms).toDateTime()).toString(u"yyyy/MM/dd"_s);
    }(20 * kHour);
    // The countdown covers whole days: 30 days and an hour reads as 30 and warns, 31 days and an
    // hour does not. With 20 hours left there are 0 whole days, and the plain date line is used. A
    // returned unit whose warranty ended gets no warning, where a sold one does.
    const Row rows[] = {
        {"sold, ending in under a day", SerialStatus::sold, 20 * kHour, u"🛡️ ضمان: "_s + endDate},
        {"sold, 30 whole days left", SerialStatus::sold, 30 * kDay + kHour, u"⏰ الضمان ينتهي (30 يوم)"_s},
        {"sold, 31 days left", SerialStatus::sold, 31 * kDay + kHour, {}},
        {"sold, ended", SerialStatus::sold, -kHour, u"⚠️ الضمان انتهى"_s},
        {"returned, ended", SerialStatus::returned, -10 * kDay, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SerialNumber s = serial(u"S"_s, row.status, now);
        s.warrantyEndDate = now.addMillis(row.endIn);
        // warrantyLine is called directly with a serial and the clock, so these rows need no open
        // screen.
        const auto [line, colour] = SerialTrackingScreen::warrantyLine(s, *clock);
        if (row.line.isEmpty()) {
            EXPECT_TRUE(line.startsWith(u"🛡️ ضمان: "_s)) << line.toStdString();
            EXPECT_EQ(colour, QColor(0x38, 0x8E, 0x3C));
        } else {
            EXPECT_EQ(line, row.line);
        }
    }
    // Without a warranty end date the text is empty, even for a sold unit.
    SerialNumber none = serial(u"N"_s, SerialStatus::sold, now);
    EXPECT_TRUE(SerialTrackingScreen::warrantyLine(none, *clock).first.isEmpty());
}

TEST_F(SerialTrackingScreenTest, TheCardsShowIraqDatesAndCopyTheirNumber)
{
    SerialNumber sold = serial(u"IMEI-356938035643809"_s, SerialStatus::sold, at(-kHour));
    // 22:30 UTC is already the next day in Iraq.
    sold.purchaseDate = Timestamp::fromDateTime(QDateTime(QDate(2026, 2, 1), QTime(22, 30), Qt::UTC));
    // Iraq is three hours ahead of UTC, so 22:30 on 10 March is 01:30 on the 11th, the day the
    // card must show.
    sold.saleDate = Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 10), QTime(22, 30), Qt::UTC));
    SerialNumber stocked = serial(u"IMEI-2"_s, SerialStatus::inStock, at(-2 * kHour));
    // The unit in stock is given a sale date on purpose, so its missing sale line can only be due
    // to its status.
    stocked.saleDate = sold.saleDate;
    serials = {sold, stocked};
    SerialTrackingScreen *screen = open();
    const QList<QStringList> lines = screen->shownLines();
    ASSERT_EQ(lines.size(), 2);
    // The sold unit changed one hour ago and the other two hours ago, so it comes first, and copy
    // button 0 belongs to it.
    EXPECT_EQ(lines[0], (QStringList{u"📅 2026/02/02"_s, u"🛒 بيع: 2026/03/11"_s}));
    // An in-stock unit shows no sale line.
    EXPECT_TRUE(lines[1].isEmpty());
    QTest::mouseClick(screen->copyButtons().at(0), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"IMEI-356938035643809"_s);
    // The toast is looked up through the screen it was shown on, and it confirms the copy to the
    // user after the clipboard has been set.
    EXPECT_EQ(AppToast::of(screen)->message(), u"✅ اننسخ الرقم"_s);
    shoot(u"serial_tracking_list_wide"_s, 1000);
    shoot(u"serial_tracking_list_narrow"_s, 390);
}

TEST_F(SerialTrackingScreenTest, NoSerialsAndAFailureHaveTheirOwnViews)
{
    SerialTrackingScreen *screen = open();
    EXPECT_EQ(screen->emptyMessage(), SerialTrackingScreen::kNoSerials);
    shoot(u"serial_tracking_empty"_s, 1000);
    failing = true;
    // A failed reload replaces the view with the error although the first read had succeeded. The
    // next good reload must leave the error view and show the list again.
    screen->reload();
    drainEvents();
    EXPECT_EQ(screen->content(), SerialTrackingScreen::Content::error);
    failing = false;
    serials = {serial(u"S-1"_s, SerialStatus::inStock, clock->now())};
    screen->reload();
    drainEvents();
    EXPECT_EQ(screen->shownSerials(), QStringList{u"S-1"_s});
}

// ---- the warranties ----

class WarrantyExpiryReportScreenTest : public StockReportsScreens {
protected:
    // Reads `failing` on every call, so a test can open the screen on a good read and make a later
    // reload() fail.
    static QCoro::Task<QList<SerialNumber>> read(WarrantyExpiryReportScreenTest *t)
    {
        if (t->failing)
            throw std::runtime_error("no shop loaded");
        co_return t->serials;
    }
    WarrantyExpiryReportScreen *open()
    {
        auto *screen = new WarrantyExpiryReportScreen([this] { return read(this); }, clock);
        widget.reset(screen);
        widget->resize(900, 800);
        widget->show();
        drainEvents();
        return screen;
    }
    // A sold unit whose warranty ends `endIn` milliseconds from now. The default product id is
    // longer than the eight characters a card shows, so its title is cut.
    SerialNumber sold(const QString &number, qint64 endIn, const QString &productId = u"p-12345678-xyz"_s)
    {
        SerialNumber s = serial(number, SerialStatus::sold, clock->now(), productId);
        s.warrantyEndDate = clock->now().addMillis(endIn);
        s.saleDate = clock->now().addMillis(-100 * kDay);
        return s;
    }

    QList<SerialNumber> serials;
    bool failing = false;
};

TEST_F(WarrantyExpiryReportScreenTest, EveryEndDateFallsInExactlyOneClass)
{
    using C = WarrantyExpiryReportScreen::WarrantyClass;
    struct Row {
        const char *name;
        qint64 endIn;
        C cls;
        QString pill;
    };
    // The limits are exact to the moment and not to the day. An end at or before now is expired,
    // one up to and including now + 30 days is ending soon, and anything later is valid. The pill
    // counts whole days only, so 30 days exactly and 30 days with 5 hours both say 30 but fall in
    // different classes, and an end 5 hours ago says 0.
    const Row rows[] = {
        {"ended hours ago", -5 * kHour, C::expired, u"منتهية منذ 0 يوم"_s},
        {"ended days ago", -3 * kDay - kHour, C::expired, u"منتهية منذ 3 يوم"_s},
        {"exactly now", 0, C::expired, u"منتهية منذ 0 يوم"_s},
        {"in an hour", kHour, C::expiringSoon, u"تنتهي خلال 0 يوم"_s},
        {"now + 30 days exactly", 30 * kDay, C::expiringSoon, u"تنتهي خلال 30 يوم"_s},
        {"30 days and some hours", 30 * kDay + 5 * kHour, C::valid, u"سارية (30 يوم)"_s},
        {"31 days", 31 * kDay, C::valid, u"سارية (31 يوم)"_s},
    };
    const Timestamp now = clock->now();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Timestamp end = now.addMillis(row.endIn);
        // The class and the pill are asked for separately with the same two moments, so each row
        // also checks that they agree.
        EXPECT_EQ(WarrantyExpiryReportScreen::classOf(end, now), row.cls);
        EXPECT_EQ(WarrantyExpiryReportScreen::pillOf(end, now).first, row.pill);
    }
}

TEST_F(WarrantyExpiryReportScreenTest, TheCountsAddUpToTheListAndEachFilterShowsItsClass)
{
    serials = {sold(u"RUN31"_s, 31 * kDay), sold(u"SOON30"_s, 30 * kDay), sold(u"NOW"_s, 0),
               sold(u"HOURS"_s, -5 * kHour), sold(u"RUN30H"_s, 30 * kDay + 5 * kHour, u"abcde"_s)};
    // Of the eight serials, two must be left out: this sold unit has no warranty end, and the next
    // one has an end date but was not sold. The other six make up the report.
    SerialNumber noEnd = serial(u"NOEND"_s, SerialStatus::sold, clock->now());
    SerialNumber stocked = serial(u"STOCK"_s, SerialStatus::inStock, clock->now());
    stocked.warrantyEndDate = clock->now().addMillis(kDay);
    // Sold but with no sale date, which the card shows as "-". It is also the one with a client.
    SerialNumber noSale = sold(u"NOSALE"_s, 10 * kDay);
    noSale.saleDate.reset();
    noSale.clientId = u"c1"_s;
    serials += {noEnd, stocked, noSale};
    WarrantyExpiryReportScreen *screen = open();
    ASSERT_EQ(screen->content(), WarrantyExpiryReportScreen::Content::list);
    // Expired holds HOURS and NOW, ending soon holds NOSALE at 10 days and SOON30, and valid holds
    // RUN30H and RUN31.
    EXPECT_EQ(screen->shownCounts(), (QStringList{u"2"_s, u"2"_s, u"2"_s}));
    QStringList serialsShown;
    for (const QStringList &c : screen->shownCards())
        serialsShown.append(c.at(2));
    // By end date: the ended first.
    EXPECT_EQ(serialsShown, (QStringList{u"HOURS"_s, u"NOW"_s, u"NOSALE"_s, u"SOON30"_s, u"RUN30H"_s, u"RUN31"_s}));
    EXPECT_EQ(screen->shownPillColours().first(), QColor(0xD3, 0x2F, 0x2F));
    const QList<QStringList> cards = screen->shownCards();
    EXPECT_EQ(cards[2].at(3), u"-"_s);
    EXPECT_EQ(cards[2].at(5), u"العميل: c1"_s);
    // The id is cut after eight characters, so "p-12345678-xyz" becomes "p-123456...". A shorter
    // id such as "abcde" is kept whole but still gets the dots.
    EXPECT_EQ(cards[4].at(0), u"منتج #abcde..."_s);
    EXPECT_EQ(cards[0].at(0), u"منتج #p-123456..."_s);

    const std::pair<QString, QStringList> filters[] = {
        {u"expired"_s, {u"HOURS"_s, u"NOW"_s}},
        {u"expiring_soon"_s, {u"NOSALE"_s, u"SOON30"_s}},
        {u"valid"_s, {u"RUN30H"_s, u"RUN31"_s}},
    };
    int shownInFilters = 0;
    for (int i = 0; i < 3; ++i) {
        // Chip 0 shows all, so the chip of filter i sits at i + 1.
        QTest::mouseClick(screen->chips().at(i + 1), Qt::LeftButton);
        EXPECT_EQ(screen->filterKey(), filters[i].first);
        QStringList inFilter;
        for (const QStringList &c : screen->shownCards())
            inFilter.append(c.at(2));
        EXPECT_EQ(inFilter, filters[i].second);
        shownInFilters += int(inFilter.size());
    }
    // Each of the six belongs to one class, so the three filters together show six cards, none
    // twice and none lost.
    EXPECT_EQ(shownInFilters, 6);
    QTest::mouseClick(screen->chips().at(1), Qt::LeftButton);
    shoot(u"warranty_expiry_filter"_s, 1000);
    QTest::mouseClick(screen->chips().at(0), Qt::LeftButton);
    shoot(u"warranty_expiry_list_wide"_s, 1000);
    shoot(u"warranty_expiry_list_narrow"_s, 390);
}

TEST_F(WarrantyExpiryReportScreenTest, NoWarrantiesGiveZerosAndTheEmptyLine)
{
    WarrantyExpiryReportScreen *screen = open();
    // This is a successful read of no serials, so the zeros and the message appear in the list
    // view; the error view comes only after the failing reload below.
    EXPECT_EQ(screen->shownCounts(), (QStringList{u"0"_s, u"0"_s, u"0"_s}));
    EXPECT_EQ(screen->emptyMessage(), u"ما في ضمانات في هذي الفئة"_s);
    failing = true;
    screen->reload();
    drainEvents();
    EXPECT_EQ(screen->content(), WarrantyExpiryReportScreen::Content::error);
}

// ---- the bars under the navigator's back button ----

QCoro::Task<QList<SerialNumber>> noSerials()
{
    // The answer is ready without any wait. As a free function it captures nothing, and both
    // serial reports can take it as their reader.
    co_return QList<SerialNumber>{};
}

QCoro::Task<ExpiryAlertReport> nothingExpires(int)
{
    // Ignores the window it is asked for, so the expiry report opens on three empty lists.
    co_return ExpiryAlertReport{};
}

// Each page's title starts clear of the navigator's back button that lies over its corner, wide
// and on a phone's width.
TEST_F(StockReportsScreens, TheNavigatorsBackButtonLeavesEveryTitleClear)
{
    struct Page {
        const char *name;
        QString title;
        // A factory and not a widget, because the page is built anew for every width. The expiry
        // report takes no clock and ignores the one offered.
        std::function<QWidget *(std::shared_ptr<FakeClock>)> make;
    };
    const QList<Page> pages{
        {"serial_tracking", SerialTrackingScreen::kTitle,
         [](std::shared_ptr<FakeClock> c) { return new SerialTrackingScreen(noSerials, std::move(c)); }},
        {"warranty_expiry", WarrantyExpiryReportScreen::kTitle,
         [](std::shared_ptr<FakeClock> c) { return new WarrantyExpiryReportScreen(noSerials, std::move(c)); }},
        {"expiry_report", ExpiryReportScreen::kTitle,
         [](std::shared_ptr<FakeClock>) { return new ExpiryReportScreen(nothingExpires); }},
    };
    for (const Page &page : pages) {
        for (const int width : {1000, 390}) {
            SCOPED_TRACE(std::string(page.name) + ", " + std::to_string(width));
            // Each page and width gets a window of its own, so no earlier layout or pushed page
            // affects the measured positions.
            QWidget window;
            const BackButtonOverTitle seen = pushUnderTheBackButton(
                window, page.make(clock), page.title, Qt::RightToLeft, width,
                QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/%1_under_back_%2.png"_s.arg(
                    QString::fromUtf8(page.name), QString::number(width)));
            ASSERT_TRUE(seen.backShown);
            // Both parts must have been found before their rectangles are compared. An empty
            // rectangle intersects nothing, so a missing title would otherwise pass the check
            // below.
            ASSERT_TRUE(seen.titleFound);
            EXPECT_FALSE(seen.title.intersects(seen.back)) << describe(seen);
        }
    }
}

} // namespace
} // namespace norvale::test
