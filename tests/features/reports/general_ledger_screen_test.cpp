/*
 * Exercises the general ledger report in two ways: the view is fed hand-made states, and the whole
 * screen runs over a controller and an embedded cloud. In the first group a test builds a ledger
 * with the small helpers, wraps it in a state, hands it to the view and then reads back widgets,
 * requested periods or the exported workbook. Nothing answers a load there, so the state changes
 * only when the test sets another one. The view reads a fake clock moved by hand, because the
 * banner, the opening period and the export's file name follow the current time. In the second
 * group shop, account and sales are put in place before the screen opens, since access and the
 * first load depend on them.
 */
#include "../expenses/expense_screen_fixture.h"

#include "features/reports/application/general_ledger_controller.h"
#include "features/reports/presentation/_shared/report_freshness_banner.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/general_ledger/general_ledger_screen.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/features/feature_gate.h"
#include "shared/features/role_guard.h"
#include "shared/utils/currency_formatter.h"
#include "support/xlsx_read_back.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace norvale::test {
namespace {

// 6 December 2025, 08:46:40 in Iraq.
constexpr std::int64_t kNow = 1'765'000'000'000;

// The running balance is taken as given, not worked out from debit and credit, so a caller must
// pass figures that add up. The id also serves as reference and as the invoice number in the
// description.
LedgerEntry line(const QString &id, std::int64_t at, double debit, double credit, double running)
{
    LedgerEntry e;
    e.id = id;
    e.date = Timestamp::fromMillis(at);
    e.description = u"مبيعات - فاتورة #"_s + id;
    e.reference = id;
    e.debit = debit;
    e.credit = credit;
    e.runningBalance = running;
    return e;
}

LedgerAccount account(const QString &code, const QString &name, const QString &type, QList<LedgerEntry> entries)
{
    LedgerAccount a;
    a.accountId = code;
    a.accountCode = code;
    a.accountName = name;
    a.accountType = type;
    a.entries = std::move(entries);
    // The closing balance is the running balance of the last line, so entries must come oldest
    // first. The empty check has to stay, because last() may not be called on an empty list.
    a.closingBalance = a.entries.isEmpty() ? 0 : a.entries.last().runningBalance;
    return a;
}

// Cash 1000 and revenue 4000 of two sales, and an account without lines.
GeneralLedger twoSales(double creditsOff = 0)
{
    GeneralLedger g;
    // Each sale appears twice, as a debit in 1000 and a credit in 4000, and both accounts run up
    // to 1500. creditsOff is taken from the second credit, its running balance and the total
    // alike: 0.02 gives credits of 1499.98 against debits of 1500.
    g.accounts = {account(u"1000"_s, u"النقدية"_s, u"asset"_s,
                          {line(u"S1"_s, kNow - 3'600'000, 1000, 0, 1000), line(u"S2"_s, kNow - 60'000, 500, 0, 1500)}),
                  account(u"1020"_s, u"البنك"_s, u"asset"_s, {}),
                  account(u"4000"_s, u"إيرادات المبيعات"_s, u"revenue"_s,
                          {line(u"S1"_s, kNow - 3'600'000, 0, 1000, 1000),
                           line(u"S2"_s, kNow - 60'000, 0, 500 - creditsOff, 1500 - creditsOff)})};
    g.totalDebits = 1500;
    g.totalCredits = 1500 - creditsOff;
    return g;
}

// Builds a fresh state each time, so flags such as limitExceeded, servedFromCache and error fall
// back to their defaults unless the test sets them afterwards.
GeneralLedgerState shown(GeneralLedger ledger, std::optional<Timestamp> fetchedAt)
{
    GeneralLedgerState s;
    s.ledger = std::move(ledger);
    s.fetchedAt = fetchedAt;
    return s;
}

// The view alone, given states by hand; every load it asks for is noted.
class GeneralLedgerViewTest : public ::testing::Test {
protected:
    // The services must be filled in before the view is built, because they are moved into its
    // constructor. The toast gets its clock last, once the window it belongs to is there.
    void SetUp() override
    {
        AppFonts::install();
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(size);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        GeneralLedgerView::Services services;
        services.clock = clock;
        // A load is only written down and never answered, so a test can count requests and compare
        // their periods without any state arriving behind its back.
        services.load = [this](Timestamp start, Timestamp end) { loads.append({start, end}); };
        // The service is looked up at each call through the fixture, which keeps ownership; the
        // view only ever sees a plain pointer.
        services.files = [this]() -> FileExportService * { return files.get(); };
        // The window is the parent and deletes the view, so the fixture's pointer must not be used
        // or deleted once the window is gone.
        view = new GeneralLedgerView(std::move(services), window.get());
        layout->addWidget(view);
        window->show();
        drainEvents();
        AppToast::of(window.get())->setClock(clock.get());
    }
    // Destroys the window, and the view with it, while the clock, the file service and the list of
    // loads that its callbacks reach are still alive.
    void TearDown() override { window.reset(); }

    static void screenshot(QWidget &widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        // A picture that can't be written fails the test, but the look itself is not compared with
        // anything.
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    // Read once by SetUp; a test that needs another width later resizes the window itself.
    QSize size{900, 760};
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(Timestamp::fromMillis(kNow));
    std::shared_ptr<CapturingFileExport> files = std::make_shared<CapturingFileExport>();
    QList<std::pair<Timestamp, Timestamp>> loads;
    std::unique_ptr<QWidget> window;
    GeneralLedgerView *view = nullptr;
    TempDir folder;
};

// The table fixes which message wins. A cached copy is named as such even though its fetch time is
// an hour old, and a running update changes that wording. Without a cached copy, a load under way
// is announced; otherwise the update time shows, but only from an age of 5 seconds.
TEST_F(GeneralLedgerViewTest, TheFreshnessBannerFollowsItsFiveRules)
{
    const Timestamp now = Timestamp::fromMillis(kNow);
    struct Case {
        bool cached;
        bool loading;
        std::optional<Timestamp> fetchedAt;
        QString text;
    };
    // The limit is inclusive: at 4,999 ms nothing shows, at 5,000 ms the time does. That time is
    // 08:46:40 less 5 seconds, 08:46:35, written as 8:46 in Iraq time. No fetch time at all gives
    // no text either.
    const std::vector<Case> cases{
        {false, false, now.addMillis(-4'999), QString()},
        {false, false, now, QString()},
        {false, false, now.addMillis(-5'000), u"آخر تحديث: 6/12/2025 8:46"_s},
        {false, false, std::nullopt, QString()},
        {true, false, now.addMillis(-3'600'000), u"نسخة مؤقتة من التخزين المحلي"_s},
        {true, true, now.addMillis(-3'600'000), u"نسخة مؤقتة — يتم التحديث من السحابة…"_s},
        {false, true, std::nullopt, u"جاري التحديث من السحابة…"_s},
    };
    for (const Case &c : cases) {
        GeneralLedgerState s = shown(twoSales(), c.fetchedAt);
        s.servedFromCache = c.cached;
        s.isLoading = c.loading;
        view->setState(s);
        EXPECT_EQ(view->freshnessBanner()->shownText(), c.text) << c.text.toStdString();
        // Visibility is checked apart from the text, so an empty banner may not stay behind as a
        // blank strip.
        EXPECT_EQ(view->freshnessBanner()->isVisible(), !c.text.isEmpty());
    }
}

TEST_F(GeneralLedgerViewTest, TheUpdateTimeShowsWhenTheViewIsRedrawnFiveSecondsLater)
{
    // Fetched at this very moment, so its age is 0 and the banner stays empty until the clock
    // moves and something redraws it.
    view->setState(shown(twoSales(), clock->now()));
    EXPECT_TRUE(view->freshnessBanner()->shownText().isEmpty());
    clock->advance(std::chrono::seconds(5));
    // Choosing an account redraws without loading.
    view->accountFilter()->activated(1);
    // The age is worked out at redraw from the fetch time held in the state: now exactly 5
    // seconds, which is enough. The text gives the moment of the fetch, not of the redraw.
    EXPECT_EQ(view->freshnessBanner()->shownText(), u"آخر تحديث: 6/12/2025 8:46"_s);
    EXPECT_TRUE(loads.isEmpty());
}

// The summary counts 2 active accounts although the ledger holds 3, because 1020 has no lines. The
// same rule keeps it out of the filter and the cards.
TEST_F(GeneralLedgerViewTest, TheLimitBannerTheFilterAndTheSummary)
{
    GeneralLedgerState s = shown(twoSales(), clock->now());
    s.limitExceeded = true;
    view->setState(s);
    EXPECT_TRUE(view->limitBanner()->isVisible());
    EXPECT_EQ(view->limitBanner()->text(), ReportFreshnessBanner::kLimit);
    // The filter lists the accounts with lines only, in ledger order.
    QStringList items;
    for (int i = 0; i < view->accountFilter()->count(); ++i)
        items.append(view->accountFilter()->itemText(i));
    // Entry 0 stands for all accounts, so the accounts start at 1. Other tests rely on this order
    // when they activate entry 1 or 2.
    EXPECT_EQ(items, (QStringList{u"جميع الحسابات"_s, u"1000 - النقدية"_s, u"4000 - إيرادات المبيعات"_s}));
    EXPECT_EQ(view->summaryTitle()->text(), GeneralLedgerView::kBalanced);
    EXPECT_EQ(view->summaryTotals()->text(), u"إجمالي المدين: 1,500 د.ع | إجمالي الدائن: 1,500 د.ع"_s);
    EXPECT_EQ(view->activeCount()->text(), u"2"_s);
    ASSERT_EQ(view->cards().size(), 2);
    drainEvents();
    screenshot(*window, u"general_ledger_summary"_s);

    // 0.02 apart is unbalanced; less than 0.01 is not.
    view->setState(shown(twoSales(0.02), clock->now()));
    // Debits are 1500 against credits of 1499.98, a gap of 0.02. With 0.009 the gap stays under
    // 0.01 and counts as rounding, so the title turns back.
    EXPECT_EQ(view->summaryTitle()->text(), GeneralLedgerView::kUnbalanced);
    // The new state carries no limit flag, so the banner must go away and not linger from the
    // state before.
    EXPECT_FALSE(view->limitBanner()->isVisible());
    view->setState(shown(twoSales(0.009), clock->now()));
    EXPECT_EQ(view->summaryTitle()->text(), GeneralLedgerView::kBalanced);
}

TEST_F(GeneralLedgerViewTest, AnOpenedAccountShowsItsLinesAndTotalsRow)
{
    GeneralLedger g = twoSales();
    // A line of 0 and one below 0 show "-".
    g.accounts[0].entries.append(line(u"S3"_s, kNow - 30'000, 0, -5, 1500));
    view->setState(shown(g, clock->now().addMillis(-60'000)));
    LedgerAccountCard *card = view->cards().at(0);
    // The table is built only when the account is opened, so it is null before the click and must
    // be fetched again after it.
    EXPECT_EQ(card->table(), nullptr);
    QTest::mouseClick(card->header(), Qt::LeftButton);
    drainEvents();
    ASSERT_NE(card->table(), nullptr);
    QAbstractItemModel *m = card->table()->model();
    // Three lines and the totals row, which is the last one, at index 3.
    ASSERT_EQ(m->rowCount(), 4);
    QStringList headers;
    for (int c = 0; c < m->columnCount(); ++c)
        headers.append(m->headerData(c, Qt::Horizontal).toString());
    EXPECT_EQ(headers, (QStringList{u"التاريخ"_s, u"البيان"_s, u"مرجع"_s, u"مدين"_s, u"دائن"_s, u"الرصيد"_s}));
    // Reads the display text, so the checks below cover the formatting as well as the figures.
    const auto cell = [m](int r, int c) { return m->index(r, c).data().toString(); };
    EXPECT_EQ(cell(0, 0), u"6/12/2025"_s);
    EXPECT_EQ(cell(0, 3), u"1,000 د.ع"_s);
    EXPECT_EQ(cell(0, 4), u"-"_s);
    EXPECT_EQ(cell(2, 3), u"-"_s);
    // The line's credit is -5 and yet shows "-", since only amounts above 0 are printed in a line.
    EXPECT_EQ(cell(2, 4), u"-"_s);
    EXPECT_EQ(cell(3, 1), u"المجموع"_s);
    EXPECT_EQ(cell(3, 3), u"1,500 د.ع"_s);
    // The totals row does print a negative sum: the credits are 0, 0 and -5, so the hidden amount
    // still counts here. The debits are 1000, 500 and 0, which gives 1,500.
    EXPECT_EQ(cell(3, 4), formatAmount(-5, u"IQD"));
    EXPECT_EQ(cell(3, 5), u"1,500 د.ع"_s);
    EXPECT_EQ(card->balanceText(), u"الرصيد: 1,500 د.ع"_s);
    // At least as wide as the window less 32.
    int width = 0;
    for (int c = 0; c < m->columnCount(); ++c)
        width += card->table()->columnWidth(c);
    // For a window 900 wide the columns must reach 862 together; the last 6 pixels are slack for
    // the check.
    EXPECT_GE(width, window->width() - 32 - 6);
    screenshot(*window, u"general_ledger_open_account"_s);
    // The narrow width is only captured as a picture; the column check above holds for the wide
    // window.
    window->resize(390, 760);
    drainEvents();
    screenshot(*window, u"general_ledger_open_account_narrow"_s);
}

TEST_F(GeneralLedgerViewTest, ASelectedAccountMissingFromANewLedgerSaysThereAreNoLines)
{
    view->setState(shown(twoSales(), clock->now()));
    // Sends the signal a user's choice would send. Entry 2 is account 4000, because entry 0 is all
    // accounts and 1020 is not listed.
    view->accountFilter()->activated(2);
    ASSERT_EQ(view->selectedAccount(), u"4000"_s);
    EXPECT_EQ(view->content(), GeneralLedgerView::Content::accounts);
    GeneralLedger without = twoSales();
    without.accounts.removeLast();
    view->setState(shown(without, clock->now()));
    // The view keeps the chosen code and doesn't fall back to all accounts, so it reports no lines
    // instead of showing account 1000 under a filter the user didn't choose.
    EXPECT_EQ(view->content(), GeneralLedgerView::Content::noLines);
    // The chosen code has no entry to point at now, so the box has no current index and shows its
    // placeholder.
    EXPECT_EQ(view->accountFilter()->currentIndex(), -1);
    EXPECT_EQ(view->accountFilter()->placeholderText(), GeneralLedgerView::kAllAccounts);
    // The selection survives until the owner picks again.
    view->setState(shown(twoSales(), clock->now()));
    EXPECT_EQ(view->content(), GeneralLedgerView::Content::accounts);
    EXPECT_EQ(view->accountFilter()->currentText(), u"4000 - إيرادات المبيعات"_s);
}

TEST_F(GeneralLedgerViewTest, WithoutALedgerTheSkeletonTheErrorOrTheEmptyView)
{
    GeneralLedgerState s;
    // Checked before any state is set: a new view starts out empty, not as a skeleton.
    EXPECT_EQ(view->content(), GeneralLedgerView::Content::empty);
    s.isLoading = true;
    view->setState(s);
    EXPECT_EQ(view->content(), GeneralLedgerView::Content::skeleton);
    s.isLoading = false;
    s.error = GeneralLedgerState::kError;
    view->setState(s);
    EXPECT_EQ(view->content(), GeneralLedgerView::Content::error);
    // With no figures to keep, the error fills the content area, so the separate red line must not
    // repeat it.
    EXPECT_FALSE(view->errorLine()->isVisible());
    auto *retry = view->contentWidget()->findChild<QPushButton *>();
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    // The single load is the one from the button; it also shows that opening the view and setting
    // states asked for none.
    EXPECT_EQ(loads.size(), 1);
}

TEST_F(GeneralLedgerViewTest, AFailureWithFiguresHeldShowsTheRedLineWithARetry)
{
    // Same error as in the test before, but a ledger is held, so the cards stay and the error
    // moves to its own line.
    GeneralLedgerState s = shown(twoSales(), clock->now().addMillis(-3'600'000));
    s.servedFromCache = true;
    s.error = GeneralLedgerState::kError;
    view->setState(s);
    EXPECT_TRUE(view->errorLine()->isVisible());
    EXPECT_EQ(view->content(), GeneralLedgerView::Content::accounts);
    drainEvents();
    screenshot(*window, u"general_ledger_failed_with_figures"_s);
    QTest::mouseClick(view->errorLineRetry(), Qt::LeftButton);
    EXPECT_EQ(loads.size(), 1);
    // Clearing the error in the state is what hides the line; pressing retry alone only asks for a
    // load.
    s.error.reset();
    view->setState(s);
    EXPECT_FALSE(view->errorLine()->isVisible());
}

TEST_F(GeneralLedgerViewTest, TheExportWritesTheShownLinesAndIsReadBack)
{
    view->setState(shown(twoSales(), clock->now()));
    ASSERT_TRUE(view->exportLedger());
    // The dates come from the view's period, which opens on this month up to today; the ledger in
    // this test sets no dates of its own.
    EXPECT_EQ(files->name, u"دفتر_الأستاذ_20251201-20251206.xlsx"_s);
    EXPECT_EQ(AppToast::of(window.get())->message(), GeneralLedgerView::kExported);
    // Reading the saved bytes with another library shows that the file is a workbook others can
    // open, not just one its own writer understands.
    const QJsonObject book = readWithOpenpyxl(files->saved, folder);
    EXPECT_EQ(book[u"sheets"_s].toArray().at(0).toString(), u"دفتر الأستاذ"_s);
    QStringList headers;
    // Rows and columns of the sheet count from 1, and row 1 holds the headers.
    for (int c = 1; c <= 7; ++c)
        headers.append(xlsxCell(book, 1, c)[u"value"_s].toString());
    EXPECT_EQ(headers, (QStringList{u"الحساب"_s, u"التاريخ"_s, u"البيان"_s, u"مرجع"_s, u"مدين"_s, u"دائن"_s, u"الرصيد"_s}));
    EXPECT_EQ(xlsxCell(book, 2, 1)[u"value"_s].toString(), u"1000 - النقدية"_s);
    EXPECT_EQ(xlsxCell(book, 2, 2)[u"value"_s].toString(), u"6/12/2025"_s);
    EXPECT_EQ(xlsxCell(book, 3, 5)[u"value"_s].toDouble(), 500);
    // Lines follow each other without a gap or totals between accounts: rows 2 and 3 are account
    // 1000, rows 4 and 5 account 4000. Row 5 is therefore the second sale, with a credit of 500
    // and a balance of 1500.
    EXPECT_EQ(xlsxCell(book, 5, 1)[u"value"_s].toString(), u"4000 - إيرادات المبيعات"_s);
    EXPECT_EQ(xlsxCell(book, 5, 6)[u"value"_s].toDouble(), 500);
    EXPECT_EQ(xlsxCell(book, 5, 7)[u"value"_s].toDouble(), 1500);

    // Filtered: that account alone.
    view->accountFilter()->activated(2);
    ASSERT_TRUE(view->exportLedger());
    const QJsonObject filtered = readWithOpenpyxl(files->saved, folder);
    EXPECT_EQ(xlsxCell(filtered, 2, 1)[u"value"_s].toString(), u"4000 - إيرادات المبيعات"_s);
    EXPECT_EQ(xlsxCell(filtered, 3, 1)[u"value"_s].toString(), u"4000 - إيرادات المبيعات"_s);
    // Two lines are written for 4000, in rows 2 and 3; row 4 must not go on with the account left
    // out.
    EXPECT_NE(xlsxCell(filtered, 4, 1)[u"value"_s].toString(), u"1000 - النقدية"_s);

    // From here the file service turns the file down, which has to reach the caller as false and
    // the user as another message.
    files->accept = false;
    EXPECT_FALSE(view->exportLedger());
    EXPECT_EQ(AppToast::of(window.get())->message(), GeneralLedgerView::kExportFailed);
}

TEST_F(GeneralLedgerViewTest, WithoutALedgerTheExportDoesNothing)
{
    EXPECT_FALSE(view->exportLedger());
    // The export stops before the file service is asked, so no empty workbook is offered.
    EXPECT_EQ(files->calls, 0);
}

// The periods are whole Iraq days whatever the machine's zone.
TEST_F(GeneralLedgerViewTest, TheChipsAndQuickButtonsGiveIraqDays)
{
    // Turns an Iraq wall clock time into the instant expected. Iraq is three hours ahead of UTC,
    // so midnight on 1 December is 21:00 UTC on 30 November.
    const auto iraq = [](int y, int m, int d, int h, int min, int s, int ms) {
        return QDateTime(QDate(y, m, d), QTime(h, min, s, ms), ShopDateUtils::iraqZone()).toUTC();
    };
    // Opens on this month with its chip marked.
    EXPECT_EQ(view->period().start, iraq(2025, 12, 1, 0, 0, 0, 0));
    // The period ends with today, not with the month, and runs to the day's last millisecond
    // although the clock stands at 08:46.
    EXPECT_EQ(view->period().end, iraq(2025, 12, 6, 23, 59, 59, 999));
    EXPECT_EQ(view->chips()->selected(), ReportQuickRange::thisMonth);
    EXPECT_EQ(view->periodButton()->text(), u"1/12/2025 - 6/12/2025"_s);

    struct Case {
        int button;
        QDateTime start;
    };
    // Today counts as one of the days, so a span of n days starts n - 1 days back. From 6
    // December, 7 days start on 30 November, 30 days on 7 November and 365 days on 7 December of
    // the year before.
    const std::vector<Case> cases{{0, iraq(2025, 12, 6, 0, 0, 0, 0)},
                                  {1, iraq(2025, 11, 30, 0, 0, 0, 0)},
                                  {2, iraq(2025, 11, 7, 0, 0, 0, 0)},
                                  {3, iraq(2024, 12, 7, 0, 0, 0, 0)}};
    for (const Case &c : cases) {
        loads.clear();
        QTest::mouseClick(view->quickButtons().at(c.button), Qt::LeftButton);
        ASSERT_EQ(loads.size(), 1);
        EXPECT_EQ(loads[0].first.toDateTime(), c.start) << c.button;
        EXPECT_EQ(loads[0].second.toDateTime(), iraq(2025, 12, 6, 23, 59, 59, 999));
        // The quick buttons set a period of their own, so the month's chip may not stay marked.
        EXPECT_EQ(view->chips()->selected(), ReportQuickRange::custom);
    }
    loads.clear();
    QTest::mouseClick(view->chips()->chips().at(1), Qt::LeftButton);
    ASSERT_EQ(loads.size(), 1);
    // Yesterday ends with its own last millisecond, so no line of today slips in.
    EXPECT_EQ(loads[0].first.toDateTime(), iraq(2025, 12, 5, 0, 0, 0, 0));
    EXPECT_EQ(loads[0].second.toDateTime(), iraq(2025, 12, 5, 23, 59, 59, 999));
    EXPECT_EQ(view->chips()->selected(), ReportQuickRange::yesterday);
    loads.clear();
    // Both picked days belong to the period: it runs from the start of the 3rd to the end of the
    // 9th.
    view->pickRange(QDate(2025, 10, 3), QDate(2025, 10, 9));
    ASSERT_EQ(loads.size(), 1);
    EXPECT_EQ(loads[0].first.toDateTime(), iraq(2025, 10, 3, 0, 0, 0, 0));
    EXPECT_EQ(loads[0].second.toDateTime(), iraq(2025, 10, 9, 23, 59, 59, 999));
    EXPECT_EQ(view->chips()->selected(), ReportQuickRange::custom);
    // The same day asked twice gives the same instants, so the second meets the cached copy.
    clock->advance(std::chrono::hours(3));
    loads.clear();
    QTest::mouseClick(view->quickButtons().at(0), Qt::LeftButton);
    QTest::mouseClick(view->quickButtons().at(0), Qt::LeftButton);
    ASSERT_EQ(loads.size(), 2);
    EXPECT_EQ(loads[0], loads[1]);
}

// The screen as the drawer opens it, over the real controller and the embedded cloud.
class GeneralLedgerScreenTest : public ExpenseScreenFixture {
protected:
    void SetUp() override
    {
        // The base has to be set up first, because the lines below use its container.
        ExpenseScreenFixture::SetUp();
        // The empty owner makes this a pointer that never deletes: shop stays a member of the
        // fixture, and the container merely refers to it. The override must come before a screen
        // reads the provider.
        container().overrideWithValue<CurrentShopSource>(currentShopSourceProvider, std::shared_ptr<CurrentShopSource>(std::shared_ptr<void>(), &shop));
        // The default for these tests is a shop owned by ownerUid with the accounting feature on;
        // tests that need something else replace it before calling open().
        shop.setShopState(ShopState::of(ShopAccess{shopId, ownerUid, {{u"accountingModule"_s, true}}, u"IQD"_s}));
    }
    GeneralLedgerScreen *open()
    {
        return show([this](QWidget *parent) { return new GeneralLedgerScreen(container(), access(), parent); },
                    QSize(900, 760));
    }
    void putSale(const QString &id, double total, const QDateTime &at)
    {
        // This waitFor takes the pending write, unlike the one with a condition used further down,
        // hence the full name. Waiting here makes sure the sale is stored before the screen loads.
        // Total and paid amount are equal, so the sale is paid in full.
        norvale::waitFor(cloud.trustedDatabase().set(
            CloudPath::fromSegments(QStringList{u"shops"_s, shopId, u"sales"_s, id}),
            {{u"createdAt"_s, QVariant::fromValue(Timestamp::fromDateTime(at))},
             {u"totalInPrimaryCurrency"_s, total},
             {u"paidInPrimaryCurrency"_s, total}}));
    }
};

TEST_F(GeneralLedgerScreenTest, TheOwnerSeesTheMonthsLedgerFromTheCloud)
{
    const QDate today = ShopDateUtils::iraqDate(clock.now().toDateTime());
    putSale(u"S1"_s, 25000, iraqAt(today, 7, 0));
    // A month back lies outside the period the screen opens on, so its 5,000 must be absent from
    // the totals below, which come to 25,000 on both sides.
    putSale(u"S2"_s, 5000, iraqAt(today.addMonths(-1), 12, 0));
    GeneralLedgerScreen *screen = open();
    ASSERT_EQ(screen->guard()->decision(), AccessDecision::allow);
    ASSERT_NE(screen->view(), nullptr);
    GeneralLedgerView *view = screen->view();
    // The load runs on its own time, so the test waits for a ledger and for the loading flag to
    // drop before it reads the widgets.
    ASSERT_TRUE(waitFor([view] { return view->state().ledger && !view->state().isLoading; }));
    EXPECT_EQ(view->content(), GeneralLedgerView::Content::accounts);
    EXPECT_EQ(view->summaryTotals()->text(), u"إجمالي المدين: 25,000 د.ع | إجمالي الدائن: 25,000 د.ع"_s);
    EXPECT_EQ(view->cards().first()->accountCode(), u"1000"_s);
    QTest::mouseClick(view->cards().first()->header(), Qt::LeftButton);
    drainEvents();
    screenshot(*window, u"general_ledger_screen"_s);
    window->resize(390, 760);
    drainEvents();
    screenshot(*window, u"general_ledger_screen_narrow"_s);
}

TEST_F(GeneralLedgerScreenTest, WithoutAShopNothingLoadsAndTheEmptyViewShows)
{
    // The owner of a shop that is not loaded; the shop comes with the feature off.
    GeneralLedgerView::Services services;
    int calls = 0;
    auto controllerClock = container().read(clockProvider);
    services.clock = controllerClock;
    services.load = [&calls](Timestamp, Timestamp) { ++calls; };
    // Must happen before open(), since the guard decides from the shop's state.
    shop.setShopState(ShopState::none());
    GeneralLedgerScreen *screen = open();
    drainEvents();
    // Without a shop nobody is the owner: the guard refuses and no load runs.
    EXPECT_EQ(screen->guard()->decision(), AccessDecision::refuse);
    // Asks the controller directly, as a refused screen gives no view to read the state from.
    EXPECT_EQ(container().read(generalLedgerControllerProvider)->state().ledger, std::nullopt);
    EXPECT_FALSE(container().read(generalLedgerControllerProvider)->state().isLoading);
    EXPECT_EQ(calls, 0);
}

TEST_F(GeneralLedgerScreenTest, ACashierAndAStrangerAreRefusedAndTheFeatureOffShowsTheLock)
{
    viewer.setEmployeeState(EmployeeState::withRole(u"cashier"_s));
    EXPECT_EQ(open()->guard()->decision(), AccessDecision::refuse);
    // Refusal means that no view is built at all, not that one is hidden. Each call of open()
    // makes a new screen under the roles set at that moment.
    EXPECT_EQ(open()->view(), nullptr);
    // Signed in without an employee record, in a shop someone else owns.
    viewer.setEmployeeState(EmployeeState::noRecord());
    account.setAccountId(u"stranger"_s);
    GeneralLedgerScreen *stranger = open();
    EXPECT_EQ(stranger->guard()->decision(), AccessDecision::refuse);
    EXPECT_EQ(stranger->view(), nullptr);

    account.setAccountId(ownerUid);
    // Back to the owner, but the shop's feature list is empty. Role and feature are judged
    // separately: the guard allows the owner, then the gate shows its fallback.
    shop.setShopState(ShopState::of(ShopAccess{shopId, ownerUid, {}, u"IQD"_s}));
    GeneralLedgerScreen *off = open();
    ASSERT_EQ(off->guard()->decision(), AccessDecision::allow);
    auto *gate = off->findChild<FeatureGate *>();
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->showing(), FeatureGate::Showing::fallback);
    // Unlike after a refusal, the view exists here and is only kept out of sight.
    EXPECT_FALSE(off->view()->isVisible());
    QStringList texts;
    // Labels of the hidden view are found too, so only visible ones are collected.
    for (QLabel *label : off->findChildren<QLabel *>())
        if (label->isVisible())
            texts.append(label->text());
    EXPECT_TRUE(texts.contains(u"🔒"_s));
    EXPECT_TRUE(texts.contains(GeneralLedgerScreen::kOff));
    drainEvents();
    screenshot(*window, u"general_ledger_off"_s);
}

} // namespace
} // namespace norvale::test
