/*
 * Checks what the trial balance shows and asks for, at two levels. The first fixture holds a bare
 * view: its load and ledger callbacks just record the call, and the tests hand it finished states
 * through setState. The second opens the whole screen over stored sales, where a picked day leads
 * to a real run whose result comes back to the view, and where the viewer's role and the shop's
 * features decide what is shown. Days are Iraq days throughout, so the dates in the tests are
 * built in that zone.
 */
#include "../expenses/expense_screen_fixture.h"

#include "features/reports/application/trial_balance_controller.h"
#include "features/reports/presentation/_shared/report_freshness_banner.h"
#include "features/reports/presentation/general_ledger/general_ledger_screen.h"
#include "features/reports/presentation/trial_balance/trial_balance_screen.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/features/feature_gate.h"
#include "shared/features/role_guard.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace norvale::test {
namespace {

// 6 December 2025, 08:46:40 in Iraq.
constexpr std::int64_t kNow = 1'765'000'000'000;

TrialBalanceEntry row(const QString &code, const QString &name, const QString &type, double debit, double credit)
{
    return TrialBalanceEntry{code, name, type, debit, credit};
}

// The totals are passed in and not summed from the entries, so a test can pose any pair of totals,
// including an unbalanced one. The as-of instant is the end of 6 December 2025, the same day as
// kNow.
TrialBalanceState shown(QList<TrialBalanceEntry> entries, double debits, double credits)
{
    TrialBalance tb;
    tb.asOfDate = Timestamp::fromDateTime(ShopDateUtils::endOfDayIraq(QDate(2025, 12, 6)));
    tb.entries = std::move(entries);
    tb.totalDebits = debits;
    tb.totalCredits = credits;
    TrialBalanceState s;
    s.trialBalance = tb;
    s.asOfDate = tb.asOfDate;
    s.fetchedAt = Timestamp::fromMillis(kNow);
    return s;
}

class TrialBalanceViewTest : public ::testing::Test {
protected:
    // The callbacks capture the fixture, and the view is a child of the window, which owns and
    // deletes it. Events are drained after show so that layout and visibility are settled before a
    // test looks at them.
    void SetUp() override
    {
        AppFonts::install();
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(900, 760);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        TrialBalanceView::Services services;
        services.clock = clock;
        services.load = [this](Timestamp asOf) { loads.append(asOf); };
        services.openLedger = [this] { ++ledgerOpened; };
        view = new TrialBalanceView(std::move(services), window.get());
        layout->addWidget(view);
        window->show();
        drainEvents();
    }
    // Deletes the view along with the window while the list and counter its callbacks write to
    // still exist.
    void TearDown() override { window.reset(); }
    // The directory is created first because saving an image does not create missing folders.
    static void screenshot(QWidget &widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
    }
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(Timestamp::fromMillis(kNow));
    // Nothing answers these requests, so the view's state changes only when a test calls setState.
    QList<Timestamp> loads;
    int ledgerOpened = 0;
    std::unique_ptr<QWidget> window;
    TrialBalanceView *view = nullptr;
};

// The picked day counts whole: its as-of instant is the end of that Iraq day.
TEST_F(TrialBalanceViewTest, TheAsOfInstantIsTheEndOfTheIraqDay)
{
    // Iraq is three hours ahead of UTC, so this instant is 20:59:59.999 UTC on the same date.
    const Timestamp endOfToday = Timestamp::fromDateTime(
        QDateTime(QDate(2025, 12, 6), QTime(23, 59, 59, 999), ShopDateUtils::iraqZone()));
    EXPECT_EQ(view->asOf(), endOfToday);
    view->reload();
    view->pickDay(QDate(2025, 11, 20));
    // Picking the day already chosen is not ignored: it asks again, which makes three loads with
    // the reload.
    view->pickDay(QDate(2025, 11, 20));
    ASSERT_EQ(loads.size(), 3);
    EXPECT_EQ(loads[0], endOfToday);
    EXPECT_EQ(loads[1].toDateTime(),
              QDateTime(QDate(2025, 11, 20), QTime(23, 59, 59, 999), ShopDateUtils::iraqZone()).toUTC());
    // The same day again asks for the same instant, the cached result's key.
    EXPECT_EQ(loads[1], loads[2]);
}

TEST_F(TrialBalanceViewTest, NoRowsShowsTheHeaderRowOnlyZeroTotalsAndBalanced)
{
    // An empty result is shown as rows, not as the empty view, which is kept for having no result.
    // The totals read 0 with the currency, unlike the dash used for a zero in an account row. The
    // window line starts 365 days back, on 6/12/2024.
    view->setState(shown({}, 0, 0));
    EXPECT_EQ(view->content(), TrialBalanceView::Content::rows);
    EXPECT_TRUE(view->shownRows().isEmpty());
    EXPECT_EQ(view->totalDebits()->text(), u"0 د.ع"_s);
    EXPECT_EQ(view->totalCredits()->text(), u"0 د.ع"_s);
    EXPECT_EQ(view->statusTitle()->text(), TrialBalanceView::kBalanced);
    EXPECT_EQ(view->balanceChip()->text(), u"✅ متوازن"_s);
    EXPECT_FALSE(view->ledgerLink()->isVisible());
    EXPECT_EQ(view->asOfButton()->text(), u"كما في: 6/12/2025"_s);
    EXPECT_EQ(view->windowLine()->text(), u"الفترة: من 6/12/2024 إلى 6/12/2025"_s);
}

TEST_F(TrialBalanceViewTest, GroupsInOrderOfFirstOccurrenceWithDashesForZero)
{
    // Both columns add up to 2000: 1500 + 500 against 300 + 700 + 1000. Account 1100 has 0 on both
    // sides and must keep its row, with two dashes.
    view->setState(shown({row(u"1000"_s, u"النقدية"_s, u"asset"_s, 1500, 0),
                          row(u"1100"_s, u"الذمم المدينة"_s, u"asset"_s, 0, 0),
                          row(u"2000"_s, u"الذمم الدائنة"_s, u"liability"_s, 0, 300),
                          row(u"3000"_s, u"رأس المال"_s, u"equity"_s, 0, 700),
                          row(u"4000"_s, u"إيرادات المبيعات"_s, u"revenue"_s, 0, 1000),
                          row(u"5000"_s, u"تكلفة البضاعة المباعة"_s, u"expense"_s, 500, 0)},
                         2000, 2000));
    // A group's band is a row of one cell, while an account row has four: name, code, debit and
    // credit. Row 0 is therefore the band of the assets, and the accounts start at row 1.
    QStringList bands;
    for (const QStringList &r : view->shownRows())
        if (r.size() == 1)
            bands.append(r.first());
    EXPECT_EQ(bands, (QStringList{u"الأصول"_s, u"الالتزامات"_s, u"حقوق الملكية"_s, u"الإيرادات"_s, u"المصروفات"_s}));
    ASSERT_GE(view->shownRows().size(), 3);
    EXPECT_EQ(view->shownRows().at(1), (QStringList{u"النقدية"_s, u"1000"_s, u"1,500 د.ع"_s, u"-"_s}));
    EXPECT_EQ(view->shownRows().at(2), (QStringList{u"الذمم المدينة"_s, u"1100"_s, u"-"_s, u"-"_s}));
    drainEvents();
    screenshot(*window, u"trial_balance_balanced"_s);
}

TEST_F(TrialBalanceViewTest, UnbalancedTotalsShowTheDifferenceAndTheLinkOpensTheLedger)
{
    // The larger side changes between the two passes, and both must read 500, so the difference is
    // shown without a sign.
    for (const auto &[debits, credits] : {std::pair{1500.0, 1000.0}, std::pair{1000.0, 1500.0}}) {
        view->setState(shown({row(u"1000"_s, u"النقدية"_s, u"asset"_s, debits, 0),
                              row(u"4000"_s, u"إيرادات المبيعات"_s, u"revenue"_s, 0, credits)},
                             debits, credits));
        EXPECT_EQ(view->statusTitle()->text(), TrialBalanceView::kUnbalanced);
        EXPECT_EQ(view->difference()->text(), u"الفرق: 500 د.ع"_s);
        EXPECT_EQ(view->balanceChip()->text(), u"⚠️ غير متوازن"_s);
        EXPECT_TRUE(view->ledgerLink()->isVisible());
    }
    drainEvents();
    screenshot(*window, u"trial_balance_unbalanced"_s);
    // The link is clicked after the window has shrunk to 390 pixels, so it has to work in the
    // narrow layout too.
    window->resize(390, 760);
    drainEvents();
    screenshot(*window, u"trial_balance_unbalanced_narrow"_s);
    QTest::mouseClick(view->ledgerLink(), Qt::LeftButton);
    EXPECT_EQ(ledgerOpened, 1);
}

TEST_F(TrialBalanceViewTest, WithoutAResultTheSkeletonTheErrorOrTheEmptyViewWithItsRetry)
{
    // No state has been set yet, so this is the view as it first appears. Its retry button is
    // looked up and clicked now, while the empty view is the current content.
    EXPECT_EQ(view->content(), TrialBalanceView::Content::empty);
    QPushButton *retry = view->contentWidget()->findChild<QPushButton *>(u"trialBalanceEmptyRetry"_s);
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_EQ(loads.size(), 1);
    TrialBalanceState s;
    s.isLoading = true;
    view->setState(s);
    EXPECT_EQ(view->content(), TrialBalanceView::Content::skeleton);
    // With no result held, the error takes over the whole content. With a result it is only a
    // line, as the next test shows.
    s.isLoading = false;
    s.error = TrialBalanceState::kError;
    view->setState(s);
    EXPECT_EQ(view->content(), TrialBalanceView::Content::error);
    // The freshness banner and the limit band.
    TrialBalanceState cached = shown({}, 0, 0);
    // A cached result that is still refreshing keeps its content in place of the skeleton, and the
    // banner tells that newer figures are on the way.
    cached.servedFromCache = true;
    cached.isLoading = true;
    cached.limitExceeded = true;
    view->setState(cached);
    EXPECT_EQ(view->freshnessBanner()->shownText(), ReportFreshnessBanner::kCachedRefreshing);
    EXPECT_TRUE(view->limitBanner()->isVisible());
}

TEST_F(TrialBalanceViewTest, AFailureWithAResultHeldShowsTheRedLineWithARetry)
{
    // The same state is set twice, without and then with the error, so the red line can be due
    // only to the error. The rows must stay, and the retry on the line must ask for one load.
    TrialBalanceState s = shown({row(u"1000"_s, u"النقدية"_s, u"asset"_s, 1500, 0)}, 1500, 0);
    view->setState(s);
    EXPECT_FALSE(view->errorLine()->isVisible());
    s.error = TrialBalanceState::kError;
    view->setState(s);
    EXPECT_EQ(view->content(), TrialBalanceView::Content::rows);
    EXPECT_TRUE(view->errorLine()->isVisible());
    QTest::mouseClick(view->errorLineRetry(), Qt::LeftButton);
    EXPECT_EQ(loads.size(), 1);
}

class TrialBalanceScreenTest : public ExpenseScreenFixture {
protected:
    // The base fixture's SetUp comes first because the container and the shop are used here. The
    // override must be in place before a screen is opened and reads the provider.
    void SetUp() override
    {
        ExpenseScreenFixture::SetUp();
        // This shared pointer shares ownership with an empty one, so it points at the fixture's
        // shop without ever deleting it.
        container().overrideWithValue<CurrentShopSource>(currentShopSourceProvider,
                                                         std::shared_ptr<CurrentShopSource>(std::shared_ptr<void>(), &shop));
        shop.setShopState(ShopState::of(ShopAccess{shopId, ownerUid, {{u"accountingModule"_s, true}}, u"IQD"_s}));
    }
    // The second callback stands for the navigation to the ledger: it counts each opening and
    // builds the real ledger screen under the parent it is given.
    TrialBalanceScreen *open()
    {
        return show(
            [this](QWidget *parent) {
                return new TrialBalanceScreen(
                    container(), access(),
                    [this](QWidget *p) -> QWidget * {
                        ++ledgerPages;
                        return new GeneralLedgerScreen(container(), access(), p);
                    },
                    parent);
            },
            QSize(900, 760));
    }
    // Total and paid are equal, so nothing is owed and a sale adds its total once to each column.
    // The debit total is then simply the sum of the sales that count.
    void putSale(const QString &id, double total, const QDateTime &at)
    {
        norvale::waitFor(cloud.trustedDatabase().set(
            CloudPath::fromSegments(QStringList{u"shops"_s, shopId, u"sales"_s, id}),
            {{u"createdAt"_s, QVariant::fromValue(Timestamp::fromDateTime(at))},
             {u"totalInPrimaryCurrency"_s, total},
             {u"paidInPrimaryCurrency"_s, total}}));
    }
    int ledgerPages = 0;
};

// A sale at 18:00 Iraq time on the picked day counts; one on the next day does not.
TEST_F(TrialBalanceScreenTest, ASaleLateOnThePickedDayCounts)
{
    putSale(u"S1"_s, 40000, iraqAt(QDate(2025, 11, 20), 18, 0));
    // 00:30 on 21 November in Iraq is 21:30 UTC on 20 November, so cutting the day in UTC would
    // wrongly let this sale into the picked day.
    putSale(u"S2"_s, 7000, iraqAt(QDate(2025, 11, 21), 0, 30));
    TrialBalanceScreen *screen = open();
    ASSERT_NE(screen->view(), nullptr);
    TrialBalanceView *view = screen->view();
    ASSERT_TRUE(waitFor([view] { return view->state().trialBalance && !view->state().isLoading; }));
    // The screen opens on today, 6 December, so both sales count: 40000 + 7000.
    EXPECT_EQ(view->totalDebits()->text(), u"47,000 د.ع"_s);
    view->pickDay(QDate(2025, 11, 20));
    // The earlier result may still be held right after the pick, and it would satisfy the first
    // two conditions. Comparing its as-of instant with the view's makes the wait end on the result
    // for the picked day.
    ASSERT_TRUE(waitFor([view] {
        return view->state().trialBalance && !view->state().isLoading
               && view->state().trialBalance->asOfDate == view->asOf();
    }));
    EXPECT_EQ(view->totalDebits()->text(), u"40,000 د.ع"_s);
    EXPECT_EQ(view->asOfButton()->text(), u"كما في: 20/11/2025"_s);
    EXPECT_EQ(view->windowLine()->text(), u"الفترة: من 20/11/2024 إلى 20/11/2025"_s);
    drainEvents();
    screenshot(*window, u"trial_balance_screen"_s);
}

TEST_F(TrialBalanceScreenTest, TheLinkOpensTheGeneralLedgerOverIt)
{
    TrialBalanceScreen *screen = open();
    ASSERT_NE(screen->view(), nullptr);
    // click() needs the button to be enabled but not visible, so the link works here without an
    // unbalanced result to bring it up.
    screen->view()->ledgerLink()->click();
    drainEvents();
    EXPECT_EQ(ledgerPages, 1);
    // Outside the application's navigator the ledger opens as a window of its own.
    GeneralLedgerScreen *ledger = window->findChild<GeneralLedgerScreen *>();
    ASSERT_NE(ledger, nullptr);
    // The ledger is found as a child of the fixture's window and is still a window itself, since a
    // widget can have a parent and be top-level.
    EXPECT_TRUE(ledger->isWindow());
    EXPECT_EQ(ledger->guard()->decision(), AccessDecision::allow);
}

// Two separate gates are checked. The role guard refuses a manager outright, even with the feature
// on. With the employee record gone and the feature missing from the shop's map, the guard allows
// the viewer, and the feature gate inside shows its fallback instead of the report.
TEST_F(TrialBalanceScreenTest, AManagerIsRefusedAndTheFeatureOffShowsTheLock)
{
    viewer.setEmployeeState(EmployeeState::withRole(u"manager"_s));
    EXPECT_EQ(open()->guard()->decision(), AccessDecision::refuse);
    viewer.setEmployeeState(EmployeeState::noRecord());
    shop.setShopState(ShopState::of(ShopAccess{shopId, ownerUid, {}, u"IQD"_s}));
    TrialBalanceScreen *off = open();
    ASSERT_EQ(off->guard()->decision(), AccessDecision::allow);
    auto *gate = off->findChild<FeatureGate *>();
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->showing(), FeatureGate::Showing::fallback);
}

} // namespace
} // namespace norvale::test
