// The online sales report as the application builds it, on the embedded backend: a machine that
// holds one of the shop's orders opens the report offline, then comes online and reads the orders
// the web store placed in the cloud meanwhile.

#include "features/reports/presentation/online_sales_report/online_sales_report_screen.h"

#include "advanced_sales_report_harness.h"
#include "core/config/preferences_store.h"
#include "core/providers/clock_provider.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/products/data/product_repository.h"
#include "features/reports/application/online_sales_report_controller.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "shared/features/access_sources.h"
#include "shared/theme/app_fonts.h"
#include "shared/utils/iraqi_formatter.h"
#include "support/test_support.h"

#include <QPushButton>
#include <QTest>

namespace norvale::test {
namespace {

// The fixture runs the real screen over an embedded machine, an emulated cloud and a fake clock. A
// test fills the local store and the cloud first, then builds the window, and calls settle() after
// an action that starts a load and before it reads the view.
class OnlineSalesReportJourneyTest : public AdvancedSalesHarness {
protected:
    void SetUp() override
    {
        AdvancedSalesHarness::SetUp();
        AppFonts::install();
        preferences = std::make_shared<PreferencesStore>(machine->storeDir.filePath(u"preferences.ini"_s));
        ids = std::make_unique<UnifiedArabicIdGenerator>(preferences, clock);
        // env carries the addresses of the fake clock and of the machine's connectivity, so time
        // moved or a connection opened later in a test reaches the repository without building it
        // again.
        const RepositoryEnvironment env{&clock, &machine->connectivity};
        products = std::make_shared<ProductRepository>(machine->database, *machine->local, *machine->sync, &machine->auth,
                                                       *ids, nullptr, env);
        // The application's providers over this machine; the report's own provider is the real one.
        container.overrideWithValue(clockProvider, std::shared_ptr<Clock>(&clock, [](Clock *) {}));
        container.overrideWithValue(onlineOrdersRepositoryProvider, orders);
        container.overrideWithValue(productRepositoryProvider, products);
        container.overrideWithValue(financialFactsServiceProvider, facts);
    }

    void TearDown() override
    {
        // The screen is a child of the window and goes with it, so it is gone before the base
        // fixture takes its own parts down.
        window.reset();
        AdvancedSalesHarness::TearDown();
    }

    void settle()
    {
        // 400 rounds of 100 ms give a load at most 40 s of the fake clock; a controller that does
        // not finish ends the wait there instead of hanging the test. A null controller counts as
        // not loaded yet.
        for (int round = 0; round < 400; ++round) {
            QCoreApplication::processEvents();
            clock.advance(std::chrono::milliseconds(100));
            const OnlineSalesReportController *c = screen ? screen->controller() : nullptr;
            if (c && !c->state().isLoading && !c->state().isComputingComparison)
                break;
        }
        drainEvents();
    }

    // An order the web store placed: only the cloud holds it.
    void placeInCloud(const QString &id, int number, const QDateTime &at, double total, const QString &currency,
                      std::optional<double> storedRate)
    {
        OnlineOrder o;
        o.id = id;
        o.shopId = kReportShop;
        o.orderNumber = number;
        o.customer.name = u"زبون المتجر"_s;
        o.status = OrderStatus::delivered;
        o.total = o.subtotal = total;
        o.currency = currency;
        // Without a stored rate the field stays unset, as for the dinar orders, which need no
        // conversion.
        if (storedRate)
            o.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, *storedRate}};
        o.createdAt = o.updatedAt = Timestamp::fromDateTime(at);
        // Delivery comes one hour after placing. WEB0, placed at 23:30 on 30 April, is therefore
        // delivered at 00:30 on 1 May, so its absence from May's count shows that the period goes
        // by the placing time.
        o.deliveredAt = o.createdAt.addMillis(3'600'000);
        // The wait makes sure that the write has ended before the test goes on to open the screen.
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kReportShop, u"online_orders"_s, id}),
                                             o.toMap()));
    }

    ProviderContainer container;
    ManualShopSource shop;
    std::shared_ptr<PreferencesStore> preferences;
    std::unique_ptr<UnifiedArabicIdGenerator> ids;
    std::shared_ptr<ProductRepository> products;
    std::unique_ptr<QWidget> window;
    // Owned by the window through Qt's parent link, so this pointer must not be used once the
    // window is reset.
    OnlineSalesReportScreen *screen = nullptr;
};

TEST_F(OnlineSalesReportJourneyTest, OfflineThenOnlineTheCloudsOrdersAppearTheNoticeGoesAndTheRevenueIsTheSalesFacts)
{
    storeOrder(u"HERE"_s, iraqAt(QDate(2026, 5, 4), 12), 40'000, OrderStatus::delivered);
    placeInCloud(u"WEB1"_s, 501, iraqAt(QDate(2026, 5, 9), 15), 25'000, u"IQD"_s, std::nullopt);
    placeInCloud(u"WEB2"_s, 502, iraqAt(QDate(2026, 5, 11), 19), 20, u"USD"_s, 1'310);
    // Not this period's: placed on the last day of April.
    placeInCloud(u"WEB0"_s, 500, iraqAt(QDate(2026, 4, 30), 23, 30), 99'000, u"IQD"_s, std::nullopt);

    shop.setShopState(ShopState::of(ShopAccess{kReportShop, kReportShop, {}, u"IQD"_s}));
    window = std::make_unique<QWidget>();
    window->resize(900, 900);
    screen = new OnlineSalesReportScreen(container, AppAccess{&shop, nullptr, nullptr}, window.get());
    window->show();
    settle();
    OnlineSalesReportView *view = screen->view();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->content(), OnlineSalesReportView::Content::report);
    EXPECT_NE(view->dataNotice(), nullptr) << "offline: this machine's orders, and the notice";
    EXPECT_EQ(view->tileValues()[2], u"1"_s);
    EXPECT_EQ(view->tileValues()[0], IraqiFormatter::formatIqd(40'000));

    machine->setOnline(true);
    // Going online is followed by a new request for the month, and it is this second read that
    // must bring the cloud's orders.
    QTest::mouseClick(view->chips()->chips()[3], Qt::LeftButton); // هذا الشهر
    settle();
    ASSERT_EQ(view->content(), OnlineSalesReportView::Content::report);
    EXPECT_EQ(view->dataNotice(), nullptr);
    // HERE, WEB1 and WEB2: the order of this machine is still counted beside the two from the
    // cloud.
    EXPECT_EQ(view->tileValues()[2], u"3"_s);
    // 40,000 + 25,000 + 20 $ at the order's 1,310.
    EXPECT_EQ(view->tileValues()[0], IraqiFormatter::formatIqd(91'200));
    const OnlineSalesReportController &c = *screen->controller();
    // The facts service is asked for exactly the bounds the controller used, so both figures cover
    // the same period and can be compared.
    const CoreSalesFacts f = drive(facts->coreSalesFacts(kReportShop, c.state().startDate, c.state().endDate), clock);
    EXPECT_FALSE(f.fromThisMachineOnly);
    EXPECT_DOUBLE_EQ(c.totalRevenue(), f.onlineRevenue);
    EXPECT_EQ(c.deliveredOrders(), f.deliveredOnlineOrderCount);
    // The newest order leads the list: WEB2 of 11 May comes before those of 9 and 4 May.
    EXPECT_EQ(view->orderRows().first().title, u"#502 - زبون المتجر"_s);
}

} // namespace
} // namespace norvale::test
