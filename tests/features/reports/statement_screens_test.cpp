/*
 * Opens the income statement, cash flow and balance sheet screens as real widgets and checks who
 * is let in, what the figures look like and how period changes behave. The fixture replaces the
 * three controllers' calculations with coroutines that return plain structs held by the test, so
 * no repository is read. A test sets access states and figures, calls open(), and reads the screen
 * through its accessors or object names. Later changes to the figures reach the screen only
 * through a recalculation such as reload(), and events must be drained before the result is read.
 * The gates sit in front of the view, so view() is null where access is denied, and the shared
 * computed counter shows whether any figures were asked for.
 */
#include "core/providers/clock_provider.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/balance_sheet/balance_sheet_screen.h"
#include "features/reports/presentation/cash_flow/cash_flow_screen.h"
#include "features/reports/presentation/income_statement/income_statement_screen.h"
#include "features/reports/presentation/statements/statement_page.h"
#include "shared/features/feature_gate.h"
#include "shared/features/role_guard.h"
#include "shared/features/unauthorized_screen.h"
#include "shared/theme/app_fonts.h"
#include "shared/utils/shop_date_utils.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace norvale::test {
namespace {

using namespace Qt::StringLiterals;

// One id fills both ids of ShopAccess and is the signed-in account as well. Together with an empty
// employee record, this is the state the tests treat as the owner.
const QString kShop = u"owner1"_s;

// Takes wall-clock time in Iraq and stores it as UTC, so expected dates can be written as the shop
// sees them. With Iraq at UTC+3, 10:00 on 15 March becomes 07:00 UTC on the same day, while
// midnight there still falls on the previous UTC day.
Timestamp iraq(int y, int m, int d, int hour = 0)
{
    return Timestamp::fromDateTime(QDateTime(QDate(y, m, d), QTime(hour, 0), ShopDateUtils::iraqZone()).toUTC());
}

// Renders the widget in its current size and layout, so callers drain events after a resize before
// they call this. A failed save fails the test but lets it run on.
void screenshot(QWidget &widget, const QString &name)
{
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
}

// A null root or an absent label gives an empty string, so a comparison with expected text fails
// cleanly instead of crashing. An absent label and a label without text look the same to the
// caller.
QString labelText(QWidget *root, const QString &objectName)
{
    auto *label = root ? root->findChild<QLabel *>(objectName) : nullptr;
    return label ? label->text() : QString();
}

// The gates' sources, a container whose statement controllers answer what the test sets, and
// the window the screen stands in.
class StatementScreenFixture : public ::testing::Test {
protected:
    // The factories capture the fixture and read its members when a calculation runs, not when
    // they are registered. That is why a test may change cashData or sheetData after the screen is
    // open and see the new figures on the next reload.
    void SetUp() override
    {
        AppFonts::install();
        container.overrideWithValue<Clock>(clockProvider, clock);
        container.overrideWith<IncomeStatementController>(incomeStatementControllerProvider, [this](ProviderContainer &) {
            IncomeStatementController::Services s;
            s.clock = clock;
            // The shop argument is dropped, but the range is passed on, because the income
            // statement has to carry back the dates it was asked for.
            s.compute = [this](QString, Timestamp start, Timestamp end) { return income(start, end); };
            return std::make_shared<IncomeStatementController>(s);
        });
        container.overrideWith<CashFlowController>(cashFlowControllerProvider, [this](ProviderContainer &) {
            CashFlowController::Services s;
            s.clock = clock;
            s.compute = [this](QString, Timestamp, Timestamp) { return cash(); };
            return std::make_shared<CashFlowController>(s);
        });
        container.overrideWith<BalanceSheetController>(balanceSheetControllerProvider, [this](ProviderContainer &) {
            BalanceSheetController::Services s;
            s.clock = clock;
            s.compute = [this](QString, Timestamp asOf) { return sheet(asOf); };
            return std::make_shared<BalanceSheetController>(s);
        });
        // The starting state is an owner with the accounting feature on, so a test that says
        // nothing about access gets straight to the statement.
        withShop(true);
        employee.setEmployeeState(EmployeeState::noRecord());
        account.setAccountId(kShop);
    }
    // Closes the screen while everything it points at is alive. Members are destroyed in reverse
    // order of declaration, so without this the figures, sheetAsOf and computed, which are
    // declared after the window, would go before it.
    void TearDown() override { window.reset(); }

    // Works on a copy of incomeData and stamps the requested range on it, so the dates in the
    // result come from the chips or picker that asked, while the figures stay as the test set
    // them.
    QCoro::Task<IncomeStatementData> income(Timestamp start, Timestamp end)
    {
        ++computed;
        IncomeStatementData d = incomeData;
        d.startDate = start;
        d.endDate = end;
        co_return d;
    }
    // Keeps the instant it was asked for, which lets tests check how a calendar day was turned
    // into a moment. The returned sheet is the test's own and is not adjusted to that instant.
    QCoro::Task<BalanceSheetData> sheet(Timestamp asOf)
    {
        ++computed;
        sheetAsOf = asOf;
        co_return sheetData;
    }
    QCoro::Task<CashFlowData> cash()
    {
        ++computed;
        co_return cashData;
    }

    // With accounting off, the key is left out of the map altogether rather than stored as false.
    // Calling this again on an open fixture replaces the whole shop state.
    void withShop(bool accounting)
    {
        QVariantMap features;
        if (accounting)
            features.insert(u"accountingModule"_s, true);
        shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, features, u"IQD"_s}));
    }
    // Hands out pointers to the fixture's sources, so a state set after open() belongs to the same
    // object the screen was given.
    AppAccess access() { return AppAccess{&shop, &employee, &account}; }

    // Builds the screen in a right-to-left window, shows it and drains events, so the first
    // calculation has been delivered when it returns. The window owns the screen. A second call
    // destroys the earlier window, and pointers to the earlier screen or its children must not be
    // used after it. The computed counter is not reset between calls.
    template <typename Screen>
    Screen *open(int width = 900)
    {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(width, 1400);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new Screen(container, access(), window.get());
        layout->addWidget(screen);
        window->show();
        drainEvents();
        return screen;
    }

    // Fixed at 15 March 2026, 10:00 in Iraq, and the expected dates follow from it: today is
    // 2026-03-15, yesterday 2026-03-14, the month runs from the 1st to the 31st, and last year is
    // 2025.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(iraq(2026, 3, 15, 10));
    ProviderContainer container;
    ManualShopSource shop;
    ManualEmployeeSource employee;
    ManualAccountSource account;
    std::unique_ptr<QWidget> window;
    IncomeStatementData incomeData;
    CashFlowData cashData;
    BalanceSheetData sheetData;
    // Empty until a balance sheet is first calculated, then holds the latest requested instant.
    std::optional<Timestamp> sheetAsOf;
    // Counts calculations of all three statements together. A value of 0 proves that a refused or
    // waiting screen asked for no figures.
    int computed = 0;
};

// ---- The income statement ------------------------------------------------------------------

class IncomeStatementScreenTest : public StatementScreenFixture {};

// The cashier role would be refused on its own, so a null guard here shows that the shop is
// checked first and the role check is not even built.
TEST_F(IncomeStatementScreenTest, WithoutAShopOnlyTheShopPromptShowsWhateverTheRoleAndFeature)
{
    shop.setShopState(ShopState::none());
    employee.setEmployeeState(EmployeeState::withRole(u"cashier"_s));
    IncomeStatementScreen *screen = open<IncomeStatementScreen>();
    EXPECT_TRUE(screen->gates()->showsNoShop());
    EXPECT_EQ(screen->gates()->guard(), nullptr);
    EXPECT_EQ(screen->view(), nullptr);
    EXPECT_EQ(computed, 0);
    EXPECT_EQ(labelText(screen, u"statementNoShop"_s), u"اختار متجر"_s);
}

// Tells the two denials apart. A wrong role makes the guard refuse, whereas an owner without the
// feature passes the guard and meets the fallback page of the FeatureGate behind it.
TEST_F(IncomeStatementScreenTest, ACashierAndAManagerAreRefusedAndAnOwnerWithoutTheFeatureSeesTheLock)
{
    for (const QString &role : {u"cashier"_s, u"manager"_s}) {
        employee.setEmployeeState(EmployeeState::withRole(role, kShop));
        IncomeStatementScreen *screen = open<IncomeStatementScreen>();
        ASSERT_NE(screen->gates()->guard(), nullptr);
        EXPECT_EQ(screen->gates()->guard()->decision(), AccessDecision::refuse) << role.toStdString();
        EXPECT_EQ(screen->view(), nullptr);
    }
    employee.setEmployeeState(EmployeeState::noRecord());
    withShop(false);
    IncomeStatementScreen *off = open<IncomeStatementScreen>();
    ASSERT_EQ(off->gates()->guard()->decision(), AccessDecision::allow);
    auto *gate = off->findChild<FeatureGate *>();
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->showing(), FeatureGate::Showing::fallback);
    EXPECT_NE(off->findChild<QWidget *>(u"reportFeatureOffPage"_s), nullptr);
}

// Zero revenue must not reach a division: the margins read 0.0% and the average sale 0. A net of
// exactly zero counts as positive, hence the upward trend mark. The other-items and installment
// sections are left out when they have nothing to show, while the no-expenses line stays with a
// bracketed zero.
TEST_F(IncomeStatementScreenTest, AStatementOfZerosShowsEverySectionWithZeroMarginsAndAGreenBand)
{
    IncomeStatementScreen *screen = open<IncomeStatementScreen>();
    ASSERT_NE(screen->view(), nullptr);
    IncomeStatementView *view = screen->view();
    ASSERT_EQ(view->content(), IncomeStatementView::Content::statement);
    EXPECT_EQ(computed, 1) << "the first frame computes the current month once";
    StatementCard *card = view->statementCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->amountOf(IncomeStatementView::kNoExpenses), u"(0 د.ع)"_s);
    for (const QString &margin : {u"هامش مجمل الربح"_s, u"هامش الربح التشغيلي"_s})
        EXPECT_EQ(card->amountOf(margin), u"0.0%"_s);
    ASSERT_NE(view->netBand(), nullptr);
    EXPECT_TRUE(view->netBand()->property("positive").toBool());
    EXPECT_NE(view->netBand()->findChild<QWidget *>(u"trendUp"_s), nullptr);
    // Joins each chip's name to its value and compares the whole list, so a missing, extra or
    // reordered chip fails as well as a wrong figure.
    QStringList metrics;
    for (QWidget *chip : view->netBand()->findChildren<QWidget *>(u"metricChip"_s))
        metrics.append(chip->accessibleName() + u"="_s + labelText(chip, u"metricValue"_s));
    EXPECT_EQ(metrics, (QStringList{u"هامش صافي الربح=0.0%"_s, u"المعاملات=0"_s, u"متوسط المعاملة=0 د.ع"_s}));
    EXPECT_EQ(card->sectionOf(u"بنود أخرى"_s), nullptr);
    EXPECT_EQ(card->sectionOf(u"تحصيل نقدي من الأقساط (للعلم فقط)"_s), nullptr);
    EXPECT_EQ(view->periodCard()->periodText(), u"2026-03-01 إلى 2026-03-31"_s);
}

// Gross profit is 100,000 - 60,000 = 40,000, a margin of 40.0%. Taking off expenses of 50,000 and
// losses of 5,000 gives the net of -15,000. The 12,500 collected from installments is shown but
// stays out of that sum; adding it would give -2,500.
TEST_F(IncomeStatementScreenTest, ANegativeNetIsRedAndLossesAndInstallmentsShowOnlyWithFigures)
{
    incomeData.netPosRevenue = 100'000;
    incomeData.posCogs = 60'000;
    incomeData.operatingExpenses = 50'000;
    // The rent line is read from this breakdown, while the total comes from operatingExpenses, so
    // the two are set to the same 50,000.
    incomeData.expensesByCategory = {{u"إيجار"_s, 50'000}};
    incomeData.inventoryLosses = 5'000;
    incomeData.posSaleCount = 4;
    incomeData.installmentCollections = 12'500;
    incomeData.installmentPaymentCount = 3;
    IncomeStatementScreen *screen = open<IncomeStatementScreen>(1100);
    IncomeStatementView *view = screen->view();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->statementCard(), nullptr);
    StatementCard *card = view->statementCard();
    EXPECT_EQ(card->amountOf(u"إيجار"_s), u"(50,000 د.ع)"_s);
    EXPECT_EQ(card->amountOf(u"مجمل الربح"_s), u"40,000 د.ع"_s);
    EXPECT_EQ(card->amountOf(u"هامش مجمل الربح"_s), u"40.0%"_s);
    EXPECT_EQ(card->amountOf(u"خسائر المخزون (تلف/سرقة)"_s), u"(5,000 د.ع)"_s);
    EXPECT_EQ(card->amountOf(u"مدفوعات الأقساط المحصّلة"_s), u"12,500 د.ع"_s);
    EXPECT_EQ(card->amountOf(u"عدد الدفعات"_s), u"3"_s);
    ASSERT_NE(view->netBand(), nullptr);
    EXPECT_FALSE(view->netBand()->property("positive").toBool());
    EXPECT_NE(view->netBand()->findChild<QWidget *>(u"trendDown"_s), nullptr);
    EXPECT_EQ(labelText(view->netBand(), u"netProfit"_s), u"-15,000 د.ع"_s);
    screenshot(*window, u"income_statement_loss"_s);
    // The same screen is narrowed in place, which exercises relayout of a live view rather than a
    // fresh one.
    window->resize(390, 1700);
    drainEvents();
    screenshot(*window, u"income_statement_loss_narrow"_s);
}

// A range that begins and ends on one day is written as a single date, whether it comes from a
// chip or from the picker. The year chips belong to the period card and change the period without
// touching the selection of the quick chips.
TEST_F(IncomeStatementScreenTest, OneDayShowsOneDateAndTheYearChipsLeaveTheQuickChipAlone)
{
    IncomeStatementScreen *screen = open<IncomeStatementScreen>();
    IncomeStatementView *view = screen->view();
    ASSERT_NE(view, nullptr);
    view->chips()->chips().at(0)->click();  // "اليوم"
    drainEvents();
    EXPECT_EQ(view->periodCard()->periodText(), u"2026-03-15"_s);
    EXPECT_EQ(view->chips()->selected(), ReportQuickRange::today);

    // Moves the quick selection to this month first, so the checks below have a definite chip that
    // must still be selected after the year chip is clicked.
    view->chips()->chips().at(3)->click();  // "هذا الشهر"
    drainEvents();
    view->periodCard()->chips().at(3)->click();  // "السنة الماضية"
    drainEvents();
    EXPECT_EQ(view->periodCard()->periodText(), u"2025-01-01 إلى 2025-12-31"_s);
    EXPECT_EQ(view->chips()->selected(), ReportQuickRange::thisMonth);
    EXPECT_TRUE(ReportQuickRangeChips::isChipSelected(view->chips()->chips().at(3)));
    ASSERT_NE(view->statementCard(), nullptr);
    view->pickRange(QDate(2026, 2, 3), QDate(2026, 2, 3));
    drainEvents();
    EXPECT_EQ(view->periodCard()->periodText(), u"2026-02-03"_s);
}

// Both openings share one container. If the period chosen on the first screen were carried over,
// the second would show 2025 instead of March 2026.
TEST_F(IncomeStatementScreenTest, EachOpeningStartsFromTheCurrentMonth)
{
    IncomeStatementScreen *first = open<IncomeStatementScreen>();
    ASSERT_NE(first->view(), nullptr);
    first->view()->periodCard()->chips().at(3)->click();
    drainEvents();
    IncomeStatementScreen *second = open<IncomeStatementScreen>();
    ASSERT_NE(second->view(), nullptr);
    EXPECT_EQ(second->view()->periodCard()->periodText(), u"2026-03-01 إلى 2026-03-31"_s);
}

// ---- The cash flow -------------------------------------------------------------------------

class CashFlowScreenTest : public StatementScreenFixture {};

// One screen is kept open while the employee state changes, so the guard has to follow its source.
// Loading gives wait, a failed read gives refuse and not allow, and a cashier is refused with the
// screen's own message. No figures are calculated at any of these stages.
TEST_F(CashFlowScreenTest, ACashierIsRefusedAlsoWhileTheEmployeeRecordLoads)
{
    employee.setEmployeeState(EmployeeState::loading());
    CashFlowScreen *screen = open<CashFlowScreen>();
    ASSERT_NE(screen->gates()->guard(), nullptr);
    EXPECT_EQ(screen->gates()->guard()->decision(), AccessDecision::wait);
    EXPECT_EQ(screen->view(), nullptr);
    EXPECT_EQ(computed, 0);

    employee.setEmployeeState(EmployeeState::failed());
    drainEvents();
    EXPECT_EQ(screen->gates()->guard()->decision(), AccessDecision::refuse);

    employee.setEmployeeState(EmployeeState::withRole(u"Cashier"_s, kShop));
    drainEvents();
    EXPECT_EQ(screen->gates()->guard()->decision(), AccessDecision::refuse);
    EXPECT_EQ(screen->view(), nullptr);
    ASSERT_NE(screen->gates()->guard()->unauthorizedScreen(), nullptr);
    EXPECT_EQ(screen->gates()->guard()->unauthorizedScreen()->message(), CashFlowScreen::kRefused);
    EXPECT_EQ(computed, 0);
}

// The cash flow admits managers, unlike the income statement and the balance sheet, whose tests
// expect the same role to be refused.
TEST_F(CashFlowScreenTest, AManagerAndAnOwnerAreAdmitted)
{
    for (const EmployeeState &state : {EmployeeState::withRole(u"Manager"_s, kShop), EmployeeState::noRecord()}) {
        employee.setEmployeeState(state);
        CashFlowScreen *screen = open<CashFlowScreen>();
        EXPECT_EQ(screen->gates()->guard()->decision(), AccessDecision::allow);
        ASSERT_NE(screen->view(), nullptr);
        EXPECT_EQ(screen->view()->content(), CashFlowView::Content::statement);
    }
}

TEST_F(CashFlowScreenTest, TheFinancingSectionShowsOnlyTheLinesThatHaveFigures)
{
    CashFlowScreen *screen = open<CashFlowScreen>();
    ASSERT_NE(screen->view(), nullptr);
    ASSERT_NE(screen->view()->statementCard(), nullptr);
    EXPECT_EQ(screen->view()->statementCard()->sectionOf(CashFlowView::kFinancing), nullptr);

    // Only the withdrawal has a figure, so the investment line is expected to be absent while the
    // section's net line stays. The net change becomes -20,000, which turns the banner negative.
    cashData.ownerWithdrawals = 20'000;
    screen->view()->reload();
    drainEvents();
    StatementCard *card = screen->view()->statementCard();
    ASSERT_NE(card, nullptr);
    QWidget *financing = card->sectionOf(CashFlowView::kFinancing);
    ASSERT_NE(financing, nullptr);
    QStringList lines;
    for (QWidget *line : financing->findChildren<QWidget *>(u"statementLine"_s))
        lines.append(line->accessibleName());
    EXPECT_EQ(lines, (QStringList{u"مسحوبات المالك"_s, u"صافي التدفق النقدي التمويلي"_s}));
    EXPECT_EQ(card->amountOf(u"مسحوبات المالك"_s), u"(20,000 د.ع)"_s);
    EXPECT_FALSE(screen->view()->netBanner()->property("positive").toBool());
}

// With no flows set, the whole gap comes from the closing cash: 1,000.02 against 1,000 warns and
// 1,000.01 does not. In doubles, 1,000.01 - 1,000 comes out slightly below 0.01, so the boundary
// case passes without rounding trouble. The negative cases show that the size of the gap counts,
// not its direction.
TEST_F(CashFlowScreenTest, TheWarningShowsOnlyBeyondAHundredth)
{
    struct Case {
        double difference;
        bool warned;
    };
    CashFlowScreen *screen = open<CashFlowScreen>();
    ASSERT_NE(screen->view(), nullptr);
    for (const Case c : {Case{0.01, false}, Case{-0.01, false}, Case{0.02, true}, Case{-0.02, true}, Case{0, false}}) {
        cashData = CashFlowData{};
        cashData.openingCash = 1'000;
        cashData.closingCash = 1'000 + c.difference;
        screen->view()->reload();
        drainEvents();
        EXPECT_EQ(screen->view()->warning() != nullptr, c.warned) << c.difference;
        if (c.warned) {
            // The sign is printed for positive gaps too, directly after the label, so the reader
            // can tell too much cash from too little.
            const QString sign = c.difference > 0 ? u"+"_s : u"-"_s;
            EXPECT_TRUE(screen->view()->warning()->text().contains(CashFlowView::kDifference + sign));
        }
    }
}

// This year runs to 31 December even though the clock stands in March, and yesterday's chip stays
// selected after the period has moved on.
TEST_F(CashFlowScreenTest, OneDayShowsOneDateAndThisYearLeavesTheQuickChipAlone)
{
    CashFlowScreen *screen = open<CashFlowScreen>();
    CashFlowView *view = screen->view();
    ASSERT_NE(view, nullptr);
    view->chips()->chips().at(1)->click();  // "أمس"
    drainEvents();
    EXPECT_EQ(view->periodCard()->periodText(), u"2026-03-14"_s);
    view->periodCard()->chips().at(2)->click();  // "هذه السنة"
    drainEvents();
    EXPECT_EQ(view->periodCard()->periodText(), u"2026-01-01 إلى 2026-12-31"_s);
    EXPECT_EQ(view->chips()->selected(), ReportQuickRange::yesterday);
    EXPECT_TRUE(ReportQuickRangeChips::isChipSelected(view->chips()->chips().at(1)));
}

// Operating cash is 420,000 + 30,000 - 150,000 - 90,000 = 210,000, and financing adds 100,000 -
// 40,000 = 60,000, which makes 270,000. From an opening 250,000 that leads to 520,000, and the
// closing cash is set 500 lower so that the warning is in the picture.
TEST_F(CashFlowScreenTest, AStatementWithFiguresScreenshots)
{
    cashData.cashFromCustomers = 420'000;
    cashData.cashFromOnlineStore = 30'000;
    cashData.cashToSuppliers = 150'000;
    cashData.operatingExpenses = 90'000;
    cashData.ownerInvestments = 100'000;
    cashData.ownerWithdrawals = 40'000;
    cashData.openingCash = 250'000;
    cashData.closingCash = 519'500;
    CashFlowScreen *screen = open<CashFlowScreen>(1100);
    ASSERT_NE(screen->view(), nullptr);
    ASSERT_NE(screen->view()->warning(), nullptr);
    EXPECT_EQ(screen->view()->statementCard()->amountOf(u"صافي التدفق النقدي التشغيلي"_s), u"210,000 د.ع"_s);
    EXPECT_EQ(labelText(screen->view()->netBanner(), u"netCashChange"_s), u"270,000 د.ع"_s);
    screenshot(*window, u"cash_flow_statement"_s);
    window->resize(390, 1700);
    drainEvents();
    screenshot(*window, u"cash_flow_statement_narrow"_s);
}

// ---- The balance sheet ---------------------------------------------------------------------

class BalanceSheetScreenTest : public StatementScreenFixture {};

TEST_F(BalanceSheetScreenTest, WithoutAShopOnlyTheShopPromptAndOnlyTheOwnerIsAdmitted)
{
    // A shop state is present here, unlike ShopState::none(), but its first id is a default
    // QString, and the screen must still show only the prompt.
    shop.setShopState(ShopState::of(ShopAccess{QString(), kShop, {}, u"IQD"_s}));
    BalanceSheetScreen *screen = open<BalanceSheetScreen>();
    EXPECT_TRUE(screen->gates()->showsNoShop());
    EXPECT_EQ(screen->view(), nullptr);

    withShop(true);
    for (const QString &role : {u"Cashier"_s, u"Manager"_s}) {
        employee.setEmployeeState(EmployeeState::withRole(role, kShop));
        BalanceSheetScreen *refused = open<BalanceSheetScreen>();
        ASSERT_NE(refused->gates()->guard(), nullptr) << role.toStdString();
        EXPECT_EQ(refused->gates()->guard()->decision(), AccessDecision::refuse) << role.toStdString();
        EXPECT_EQ(refused->view(), nullptr);
    }
    // Covers the prompt and both refusals above, so the count of 1 further down belongs to the
    // owner's opening alone.
    EXPECT_EQ(computed, 0);
    employee.setEmployeeState(EmployeeState::noRecord());
    BalanceSheetScreen *owner = open<BalanceSheetScreen>();
    ASSERT_NE(owner->view(), nullptr);
    EXPECT_EQ(owner->view()->content(), BalanceSheetView::Content::sheet);
    EXPECT_EQ(computed, 1);
    ASSERT_TRUE(sheetAsOf);
    // The default sheet is taken at the end of the current Iraqi day, not at the clock's 10:00, so
    // the rest of the day's records fall inside it.
    EXPECT_EQ(*sheetAsOf, BalanceSheetController::endOfIraqDay(QDate(2026, 3, 15)));
}

// Both ratios have a zero denominator. Plain floating-point 0/0 would be NaN, so the text Infinity
// shows that this case is handled separately. An infinite liquidity ratio is good and green, an
// infinite debt ratio is bad and red, and working capital of exactly 0 is red as well.
TEST_F(BalanceSheetScreenTest, ASheetOfZerosIsBalancedWithInfiniteRatios)
{
    BalanceSheetScreen *screen = open<BalanceSheetScreen>();
    BalanceSheetView *view = screen->view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->dateLabel()->text(), u"2026-03-15"_s);
    ASSERT_NE(view->badge(), nullptr);
    EXPECT_EQ(view->badge()->text(), BalanceSheetView::kBalanced);
    EXPECT_EQ(view->imbalanceBanner(), nullptr);
    EXPECT_EQ(view->pastDayNotice(), nullptr);
    for (const QString &line : {u"الصندوق"_s, u"المخزون"_s, u"معدات وأجهزة"_s, u"قروض طويلة الأجل"_s,
                                u"الأرباح المحتجزة"_s, u"إجمالي الخصوم + حقوق الملكية"_s})
        EXPECT_EQ(view->sheetCard()->amountOf(line), u"0 د.ع"_s) << line.toStdString();
    const QColor green = StatementCard::kGreen;
    const QColor red = StatementCard::kRed;
    ASSERT_NE(view->ratioValue(u"نسبة السيولة"_s), nullptr);
    EXPECT_EQ(view->ratioValue(u"نسبة السيولة"_s)->text(), u"Infinity"_s);
    EXPECT_EQ(view->ratioValue(u"نسبة السيولة"_s)->property("colour").toString(), green.name());
    EXPECT_EQ(view->ratioValue(u"نسبة المديونية"_s)->text(), u"Infinity"_s);
    EXPECT_EQ(view->ratioValue(u"نسبة المديونية"_s)->property("colour").toString(), red.name());
    EXPECT_EQ(view->ratioValue(u"رأس المال العامل"_s)->text(), u"0 د.ع"_s);
    EXPECT_EQ(view->ratioValue(u"رأس المال العامل"_s)->property("colour").toString(), red.name());
}

// The first two cases are 10,000 / 20,000 = 0.50, green, and 20,000 / 20,000 = 1.00, red, so the
// limit itself is excluded. The sign of the equity has to be checked too, because a test for below
// one alone would let a negative ratio through as green.
TEST_F(BalanceSheetScreenTest, TheDebtRatioIsGreenOnlyOverPositiveEquityBelowOne)
{
    struct Case {
        double payable;
        double capital;
        double retained;
        QString text;
        QColor colour;
    };
    BalanceSheetScreen *screen = open<BalanceSheetScreen>();
    ASSERT_NE(screen->view(), nullptr);
    for (const Case &c : {Case{10'000, 20'000, 0, u"0.50"_s, StatementCard::kGreen},
                          Case{20'000, 20'000, 0, u"1.00"_s, StatementCard::kRed},
                          // Equity of -5,000: the ratio reads -2.00, small, yet nothing good.
                          Case{10'000, 5'000, -10'000, u"-2.00"_s, StatementCard::kRed}}) {
        sheetData = BalanceSheetData{};
        sheetData.accountsPayable = c.payable;
        sheetData.ownerCapital = c.capital;
        sheetData.retainedEarnings = c.retained;
        // Keeps assets equal to liabilities plus equity in each case, for example 10,000 + 5,000 -
        // 10,000 = 5,000, so the ratio is the only thing out of the ordinary on the sheet.
        sheetData.cash = c.payable + c.capital + c.retained;
        screen->view()->reload();
        drainEvents();
        QLabel *debt = screen->view()->ratioValue(u"نسبة المديونية"_s);
        ASSERT_NE(debt, nullptr);
        EXPECT_EQ(debt->text(), c.text);
        EXPECT_EQ(debt->property("colour").toString(), c.colour.name()) << c.text.toStdString();
    }
}

// A gap of exactly 0.01 already counts as unbalanced here, whereas the cash flow's warning leaves
// 0.01 alone. The banner still reads 0 because the amount is shown in whole units. At 0.009 the
// sheet is balanced again and the banner goes away.
TEST_F(BalanceSheetScreenTest, ADifferenceOfACentShowsTheBannerAndTheOrangeBadge)
{
    BalanceSheetScreen *screen = open<BalanceSheetScreen>();
    BalanceSheetView *view = screen->view();
    ASSERT_NE(view, nullptr);
    sheetData = BalanceSheetData{};
    sheetData.cash = 0.01;
    view->reload();
    drainEvents();
    ASSERT_NE(view->imbalanceBanner(), nullptr);
    EXPECT_EQ(labelText(view->imbalanceBanner(), u"imbalanceLine"_s),
              u"فرق الموازنة: 0 — الأصول ≠ الخصوم + حقوق الملكية. راجع القيود المحاسبية."_s);
    EXPECT_FALSE(view->badge()->property("balanced").toBool());
    EXPECT_TRUE(view->badge()->text().contains(u"فرق الموازنة: "_s));

    sheetData.cash = 0.009;
    view->reload();
    drainEvents();
    EXPECT_EQ(view->imbalanceBanner(), nullptr);
    EXPECT_TRUE(view->badge()->property("balanced").toBool());
}

// Assets are 1,250,000 + 3,400,000 + 600,000 = 5,250,000. Liabilities of 1,150,000 and equity of
// 4,100,000 add up to the same, so the sheet balances. Liquidity is 5,250,000 / 1,150,000, which
// rounds to 4.57.
TEST_F(BalanceSheetScreenTest, APastDayIsTheWholeOfItsDayAndSaysWhatIsTodays)
{
    sheetData.cash = 1'250'000;
    sheetData.inventoryValue = 3'400'000;
    sheetData.accountsReceivable = 600'000;
    sheetData.accountsPayable = 900'000;
    sheetData.shortTermLoans = 250'000;
    sheetData.ownerCapital = 3'000'000;
    sheetData.retainedEarnings = 1'100'000;
    BalanceSheetScreen *screen = open<BalanceSheetScreen>(1100);
    BalanceSheetView *view = screen->view();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->badge()->property("balanced").toBool());
    EXPECT_EQ(view->sheetCard()->amountOf(u"إجمالي الأصول"_s), u"5,250,000 د.ع"_s);
    EXPECT_EQ(view->ratioValue(u"نسبة السيولة"_s)->text(), u"4.57"_s);
    screenshot(*window, u"balance_sheet"_s);
    window->resize(390, 2000);
    drainEvents();
    screenshot(*window, u"balance_sheet_narrow"_s);

    sheetData.isPastDate = true;
    view->pickDay(QDate(2026, 2, 28));
    drainEvents();
    ASSERT_TRUE(sheetAsOf);
    EXPECT_EQ(*sheetAsOf, BalanceSheetController::endOfIraqDay(QDate(2026, 2, 28)));
    EXPECT_EQ(view->dateLabel()->text(), u"2026-02-28"_s);
    ASSERT_NE(view->pastDayNotice(), nullptr);
    EXPECT_EQ(view->pastDayNotice()->text(), BalanceSheetView::kPastDay);
    window->resize(1100, 1600);
    drainEvents();
    screenshot(*window, u"balance_sheet_past_day"_s);
    window->resize(390, 2000);
    drainEvents();
    screenshot(*window, u"balance_sheet_past_day_narrow"_s);
}

} // namespace
} // namespace norvale::test
