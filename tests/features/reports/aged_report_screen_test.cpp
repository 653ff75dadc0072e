// The aged report's page: over the application's providers on an owner's machine, and over
// sources the test controls for the cases the records can't easily be made to show.

#include "../suppliers/supplier_screens_machine.h"

#include "features/reports/presentation/aged_report/aged_report_screen.h"
#include "features/reports/presentation/report_title_bar.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/utils/shop_date_utils.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace norvale::test {
namespace {

class AgedReportScreenTest : public SupplierScreensMachine {
protected:
    // Without accountingModule the gate shows its fallback, and there would be no report to wait
    // for.
    QVariantMap shopFeatures() const override { return {{u"accountingModule"_s, true}}; }

    // The view may be missing or still loading just after the screen opens, so all three
    // conditions are polled together. A timeout is reported with EXPECT, because ASSERT can't be
    // used in a function that returns a value; the caller may then get a null view.
    AgedReportView *waitForReport(AgedReportScreen *screen)
    {
        EXPECT_TRUE(waitFor([screen] {
            return screen->view() && screen->view()->content() != AgedReportView::Content::loading &&
                   screen->controller()->state().data.has_value();
        }));
        settle(100);
        return screen->view();
    }
    // isVisible() needs the widget and its ancestors to be shown, so the text of a hidden part of
    // the page is left out.
    static QStringList visibleTexts(QWidget *w)
    {
        QStringList out;
        for (QLabel *l : w->findChildren<QLabel *>())
            if (l->isVisible())
                out.append(l->text());
        return out;
    }
};

TEST_F(AgedReportScreenTest, BothModesOverTheApplicationsRecords)
{
    saveSupplier(u"s1"_s, u"شركة الرافدين"_s, 90000);
    // 150,000 less the 60,000 paid leaves 90,000, the supplier's whole debt, so this one order
    // explains all of it. The age is in minutes: 45 × 24 × 60 = 64,800.
    saveOrder(u"o1"_s, u"s1"_s, 150000, 60000, PurchaseOrderStatus::received, 45LL * 24 * 60);
    auto *screen = show<AgedReportScreen>([this](QWidget *parent) { return new AgedReportScreen(container(), parent); },
                                          QSize(1000, 760));
    AgedReportView *view = waitForReport(screen);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->titleBar()->title(), u"📅 أعمار الذمم المدينة"_s);
    // The sample client owes 25,000 and has no sale: current.
    EXPECT_EQ(view->rowTexts(0), (QStringList{u"أبو حسين"_s, u"25,000 د.ع"_s, u"0 د.ع"_s, u"0 د.ع"_s, u"0 د.ع"_s,
                                              u"25,000 د.ع"_s}));
    EXPECT_EQ(view->riskOfRow(0), u"LOW"_s);
    EXPECT_EQ(view->countTile()->text(), u"1"_s);
    EXPECT_EQ(view->currentTile()->text(), u"100.0%"_s);
    shoot(window.get(), u"aged_report_receivables"_s);

    const QDateTime asOf = screen->controller()->state().asOfDate;
    QTest::mouseClick(view->payablesButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !screen->controller()->state().isLoading; }));
    settle(100);
    EXPECT_EQ(screen->controller()->state().asOfDate, asOf);
    EXPECT_EQ(view->titleBar()->title(), u"📅 أعمار الذمم الدائنة"_s);
    // The order 45 days old explains its 90,000 unpaid.
    EXPECT_EQ(view->rowTexts(0), (QStringList{u"شركة الرافدين"_s, u"0 د.ع"_s, u"90,000 د.ع"_s, u"0 د.ع"_s, u"0 د.ع"_s,
                                              u"90,000 د.ع"_s}));
    // The one supplier fills row 0, so the total follows in row 1.
    EXPECT_EQ(view->rowTexts(1).at(0), u"الإجمالي"_s);
    EXPECT_EQ(view->overdueTile()->text(), u"100.0%"_s);
    shoot(window.get(), u"aged_report_payables"_s);
    window->resize(390, 760);
    settle(100);
    shoot(window.get(), u"aged_report_payables_narrow"_s);
}

// The view over sources the test sets.
class AgedReportViewTest : public AgedReportScreenTest {
protected:
    void SetUp() override
    {
        AgedReportScreenTest::SetUp();
        source.setShopState(ShopState::of(ShopAccess{u"shop"_s, u"owner"_s, {{u"accountingModule"_s, true}}, u"IQD"_s}));
        AgedReportController::Sources s;
        // An aliasing shared_ptr with an empty owner: it neither deletes clock nor keeps it alive,
        // so the fixture's clock has to outlive whatever holds this pointer.
        s.clock = std::shared_ptr<const Clock>(std::shared_ptr<void>(), &clock);
        s.shopCurrency = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        s.clients = [this](QString) { return clients; };
        s.sales = [this](QString, QDateTime start, QDateTime end) -> QCoro::Task<QList<Sale>> {
            windows.append({start, end});
            co_return sales;
        };
        s.suppliers = [](QString) -> QCoro::Task<QList<Supplier>> { co_return QList<Supplier>(); };
        s.purchaseOrders = [](QString) { return QList<PurchaseOrder>(); };
        // openView() hands this same controller to the screen, so a test can read the state behind
        // the view.
        controller = std::make_shared<AgedReportController>(std::move(s));
    }
    // Opening the screen starts the first report by itself, so a test sets clients, sales and any
    // other shop state before this call.
    AgedReportScreen *openView()
    {
        return show<AgedReportScreen>([this](QWidget *parent) {
            return new AgedReportScreen(&source, controller, std::shared_ptr<const Clock>(std::shared_ptr<void>(), &clock), parent);
        }, QSize(1000, 760));
    }

    ManualShopSource source;
    std::shared_ptr<AgedReportController> controller;
    QList<Client> clients;
    QList<Sale> sales;
    QList<std::pair<QDateTime, QDateTime>> windows;
};

// With no balances the page still counts as a report: the table holds one row with the text and no
// total row. The percentages must show 0.0 although the total is zero.
TEST_F(AgedReportViewTest, NoBalancesShowsItsTextAndZeroSummary)
{
    AgedReportScreen *screen = openView();
    AgedReportView *view = waitForReport(screen);
    EXPECT_EQ(view->content(), AgedReportView::Content::report);
    EXPECT_EQ(view->rowTexts(0).at(0), u"ما في أرصدة"_s);
    EXPECT_EQ(view->table()->rowCount(), 1);
    EXPECT_EQ(view->totalTile()->text(), u"0 د.ع"_s);
    EXPECT_EQ(view->currentTile()->text(), u"0.0%"_s);
    EXPECT_EQ(view->overdueTile()->text(), u"0.0%"_s);
    EXPECT_EQ(view->countTile()->text(), u"0"_s);
}

// The sale is made at 22:30 Iraq time, 40 days back. At the end of today it is 40 days and about
// an hour and a half old, so it shows in column 2, 31–60 days. At the end of its own day only that
// hour and a half is left, 0 full days, and the amount moves to column 1, current.
TEST_F(AgedReportViewTest, APickedDayKeepsTheTypeAndAgesItsOwnSalesZeroDays)
{
    Client c(u"shop"_s, u"زبون"_s, clock);
    c.id = u"c1"_s;
    c.debtInPrimaryCurrency = 40000;
    clients = {c};
    const QDate day = ShopDateUtils::iraqDate(clock.now().toDateTime()).addDays(-40);
    Sale s;
    s.id = u"s1"_s;
    s.clientId = u"c1"_s;
    s.createdAt = Timestamp::fromDateTime(QDateTime(day, QTime(22, 30), ShopDateUtils::iraqZone()));
    s.dueInPrimaryCurrency = 40000;
    sales = {s};
    AgedReportScreen *screen = openView();
    AgedReportView *view = waitForReport(screen);
    // As of today the sale is 40 days old.
    EXPECT_EQ(view->rowTexts(0).at(2), u"40,000 د.ع"_s);

    view->chooseType(AgedReportState::kPayables);
    ASSERT_TRUE(waitFor([&] { return !controller->state().isLoading; }));
    view->chooseType(AgedReportState::kReceivables);
    ASSERT_TRUE(waitFor([&] { return !controller->state().isLoading; }));
    view->pickDay(day);
    ASSERT_TRUE(waitFor([&] { return !controller->state().isLoading; }));
    drainEvents();
    EXPECT_EQ(controller->state().reportType, AgedReportState::kReceivables);
    EXPECT_EQ(controller->state().asOfDate, ShopDateUtils::endOfDayIraq(day));
    EXPECT_EQ(view->asOfLabel()->text(), day.toString(u"yyyy-MM-dd"_s));
    // The window given to the sales source must end with the picked day and not with today, or
    // later sales would be read too.
    EXPECT_EQ(windows.last().second, ShopDateUtils::endOfDayIraq(day));
    // Made that evening, it is 0 days old at the end of that day.
    EXPECT_EQ(view->rowTexts(0).at(1), u"40,000 د.ع"_s);
}

TEST_F(AgedReportViewTest, TheFeatureOffShowsTheLockAndNoShopAsksForOne)
{
    // SetUp() gave a shop with the feature on; this one has an empty feature map and must be in
    // place before the screen opens.
    source.setShopState(ShopState::of(ShopAccess{u"shop"_s, u"owner"_s, {}, u"IQD"_s}));
    AgedReportScreen *screen = openView();
    ASSERT_NE(screen->gate(), nullptr);
    EXPECT_EQ(screen->gate()->showing(), FeatureGate::Showing::fallback);
    const QStringList texts = visibleTexts(screen);
    EXPECT_TRUE(texts.contains(u"هذه الميزة غير مفعّلة"_s));
    EXPECT_TRUE(texts.contains(u"تقرير أعمار الديون"_s));
    EXPECT_TRUE(texts.contains(u"🔒"_s));
    shoot(window.get(), u"aged_report_off"_s);

    // The shop goes away while the screen is open, so the page has to follow its source and put
    // the prompt to choose a shop in view.
    source.setShopState(ShopState::none());
    drainEvents();
    EXPECT_TRUE(visibleTexts(screen).contains(u"اختار متجر"_s));
}

} // namespace
} // namespace norvale::test
