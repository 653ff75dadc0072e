// The cash management dashboard over a year of a busy shop's drawer: 200,000 cash movements of
// every kind the cards sum, spread over 365 days, the open session holding today's 500, offline
// on the embedded backend as the application wires it.
// Timed: from building the screen to the first full paint of the open view with every period
// list delivered (the journal box opened again, nothing decoded yet); and switching the period
// between today, the week, the month and the session until the cards are painted anew.
// Targets: the first paint at most 1 s, a period switch at most 200 ms.

#include "core/base/async.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/config/cloud_providers.h"
#include "core/config/preferences_store.h"
#include "core/config/shared_preferences_provider.h"
#include "core/data/application_wiring.h"
#include "core/network/connectivity_monitor.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/box_store.h"
#include "core/storage/secure_key_store.h"
#include "features/authentication/application/auth_state_changes.h"
#include "features/cash_drawer/application/cash_analytics_period.h"
#include "features/cash_drawer/application/cash_period_movements.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/cash_drawer/presentation/cash_management_dashboard_screen.h"
#include "features/cash_drawer/presentation/dashboard_summary_tab.h"
#include "features/employees/application/employee_providers.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/widgets/segmented_control.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "../support/bench_figures.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;

constexpr int kMovements = 200'000;
// The last 500 of the 200,000 movements belong to the open session; the others are older.
constexpr int kSessionMovements = 500;
constexpr qint64 kDayMs = 86'400'000;
// Wednesday 11 March 2026, 12:00 in Iraq.
const Timestamp kNow = Timestamp::fromMillis(1'773'219'600'000LL);

// The kinds are dealt out by index modulo the length of this table. Three of the twelve entries
// are salePayment, so a quarter of the movements are cash sales and each other kind gets a
// twelfth. Adding or removing an entry shifts the whole mix.
const CashMovementType kKinds[] = {
    CashMovementType::salePayment,   CashMovementType::salePayment,    CashMovementType::salePayment,
    CashMovementType::clientPayment, CashMovementType::installmentPayment, CashMovementType::purchasePayment,
    CashMovementType::expensePayment, CashMovementType::salaryPayment, CashMovementType::refundPayment,
    CashMovementType::refundToCard,  CashMovementType::ownerDeposit,   CashMovementType::cardSalePayment,
};

// Runs the event loop until the condition holds, or for about 60 seconds at most. It returns
// nothing and does not tell a met condition from a spent limit, so a caller that depends on the
// outcome has to look at the state again, as firstPaint does.
void settle(const std::function<bool()> &done)
{
    QElapsedTimer limit;
    limit.start();
    // The condition is tested before each turn, so one that already holds returns without
    // processing any events. A turn is limited to 1 ms, so the condition is looked at again soon
    // after it comes true.
    while (!done() && limit.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// The order of the members carries the lifetimes. The cloud is built from the directory and the
// clock, the client from the cloud, and the container is declared after all of them, so it is
// destroyed before the objects it is lent through non-owning pointers.
struct World {
    QTemporaryDir dir;
    FakeClock clock{kNow};
    EmbeddedCloud cloud{EmbeddedCloud::Options{dir.filePath(u"cloud"_s), &clock}};
    std::unique_ptr<EmbeddedCloudClient> client = cloud.createClient();
    std::shared_ptr<FakeConnectivityMonitor> connectivity = std::make_shared<FakeConnectivityMonitor>();
    QSettings settings{dir.filePath(u"app.conf"_s), QSettings::IniFormat};
    std::shared_ptr<LocalStorageService> local;
    std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>();
    QString shopId;
    CashDrawerSession session;

    // The steps build on each other: storage is initialized, the container gets its overrides, the
    // application is wired, then come the account, its shop and the session. Going offline and
    // seeding are last, because the earlier steps talk to the embedded cloud and the seed needs
    // the session's id.
    World()
    {
        local = std::make_shared<LocalStorageService>(
            LocalStorageService::Options{dir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &clock});
        norvale::waitFor(local->initialize());
        // The clock is a member of this World, so the shared pointer gets a deleter that does
        // nothing; a normal one would delete a member. The cloud's database, auth and functions
        // are lent the same way below.
        container->overrideWithValue<Clock>(clockProvider, std::shared_ptr<Clock>(&clock, [](Clock *) {}));
        container->overrideWithValue<ConnectivityMonitor>(connectivityMonitorProvider, connectivity);
        container->overrideWithValue(localStorageServiceProvider, local);
        container->overrideWithValue(sharedPreferencesProvider,
                                     std::make_shared<PreferencesStore>(dir.filePath(u"preferences.ini"_s)));
        wireApplication(*container,
                        ApplicationCloud{std::shared_ptr<CloudDatabase>(&client->database(), [](CloudDatabase *) {}),
                                         std::shared_ptr<CloudAuth>(&client->auth(), [](CloudAuth *) {}), u"127.0.0.1"_s,
                                         std::shared_ptr<CloudFunctions>(&client->functions(), [](CloudFunctions *) {})},
                        settings);
        // The current shop is taken from the shop controller held by this container, so both
        // providers refer to one object and cannot disagree about the shop.
        container->overrideWith<CurrentShopSource>(currentShopSourceProvider, [](ProviderContainer &c) {
            return std::static_pointer_cast<CurrentShopSource>(c.read(shopControllerProvider));
        });
        // The uid of the new account also serves as the shop's id, which is why the document below
        // has the same value for its id and its ownerId.
        shopId = norvale::waitFor(client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s)).user.uid;
        // The shop document is written on the cloud's side and not through the client; the shop
        // controller picks it up from there.
        norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, shopId}),
                                                     {{u"id"_s, shopId}, {u"ownerId"_s, shopId}, {u"name"_s, u"متجر النور"_s},
                                                      {u"businessType"_s, u"retail"_s}}));
        auto shop = container->read(shopControllerProvider);
        // Waits until the controller has data and a shop in it, so the session is opened with the
        // shop already loaded.
        settle([&] { return shop->state().status == ShopController::Status::data && shop->state().shop; });
        session = norvale::waitFor(container->read(cashDrawerRepositoryProvider)->openSession(shopId, shopId, 50'000));
        // Offline from here: the year is on this machine only.
        connectivity->setOnline(false);
        // The connectivity monitor is a fake that stands apart from the client, so switching it
        // off does not cut the connection; the client is taken offline as well.
        client->setOffline(true);
        seed();
    }

    // Writes the movements straight into the local box, without the repository, so no queue
    // records or session totals are made for them.
    void seed()
    {
        const std::shared_ptr<Box> box = local->box(u"cash_movements"_s);
        QMap<QString, QVariant> batch;
        for (int i = 0; i < kMovements; ++i) {
            // True from i = 199,500 on. Those movements lie one minute apart, from 500 minutes
            // before noon (03:40) to one minute before it, all on the same day. The others step
            // back 157,248 ms per index (364 days divided by 200,000), starting one day before
            // now, so a higher index is older and the oldest lies about 364 days back.
            const bool inSession = i >= kMovements - kSessionMovements;
            CashMovement m;
            m.id = u"m"_s + QString::number(i);
            m.shopId = shopId;
            // Older movements are grouped by 600 under made-up session ids, from old-0 to old-332;
            // the session's own movements carry the id of the session really opened.
            m.sessionId = inSession ? *session.id : u"old-"_s + QString::number(i / 600);
            // One movement in fifty, 4,000 in all, is recorded under online_order instead of the
            // cashier.
            m.employeeId = i % 50 == 0 ? u"online_order"_s : u"cashier"_s;
            m.type = kKinds[i % std::size(kKinds)];
            // The amounts run from 1,000 to 25,000 in steps of 250 and repeat every 97 movements;
            // i = 100 gives 1000 + 3 * 250 = 1,750.
            m.amountIqd = 1000 + (i % 97) * 250;
            m.amountInPrimaryCurrency = m.amountIqd;
            m.reason = m.type == CashMovementType::clientPayment && i % 3 == 0 ? u"دفعة قسط - ثلاجة"_s : u"حركة"_s;
            // The session's movements are today's; the rest spread over the year before.
            m.createdAt = inSession ? kNow.addMillis(-(kMovements - i) * 60'000LL)
                                    : kNow.addMillis(-kDayMs - static_cast<qint64>(i) * (364 * kDayMs / kMovements));
            batch.insert(*m.id, m.toMap());
            // Writes in ten batches of 20,000, which bounds the size of the map. The second
            // condition writes what is left when the total is not a multiple of the batch size.
            if (batch.size() >= 20'000 || i == kMovements - 1) {
                box->putAll(batch);
                batch.clear();
            }
        }
    }

    // As after a start: the journal box closed; the timed part opens it again, none of its entries
    // decoded, as the screen's first read would.
    void close() { local->store()->closeBox(u"cash_movements"_s); }
    // The call is made for its effect of opening the box; the returned handle is not needed.
    void open() { (void)local->box(u"cash_movements"_s); }

    // Hands out raw pointers to objects kept by the container, so the result must not be used
    // after the container is gone.
    AppAccess access()
    {
        return AppAccess{container->read(shopControllerProvider).get(), container->read(currentEmployeeProvider).get(),
                         container->read(authStateChangesProvider).get()};
    }

    // True when all six period lists have a value and none is loading. The second test matters for
    // a list that has a value but is still loading: painting then would end the timing too early.
    bool listsSettled()
    {
        for (const auto *p : {&periodSalePaymentsProvider, &periodClientPaymentsProvider, &periodInstallmentPaymentsProvider,
                              &periodSupplierPaymentsProvider, &periodExpensesProvider, &periodRefundsProvider}) {
            const auto list = container->read(*p);
            if (!list->hasValue() || list->isLoading())
                return false;
        }
        return true;
    }
};

// Built on the first call and shared by both benchmarks, so the costly seeding happens once. The
// first call has to come after main has created the application, because the constructor runs the
// event loop.
World &world()
{
    static World w;
    return w;
}

bench::Figure g_firstPaint("cash_dashboard_bench",
                           "the cash dashboard's first full paint over 200,000 movements after a start (the box opened inside)",
                           1000, "ms");
bench::Figure g_switch("cash_dashboard_bench", "a period switch on the cash dashboard", 200, "ms");

// Shows the screen and waits for the open view with every list delivered, then paints it.
QWidget *firstPaint(World &w, benchmark::State &state)
{
    auto *window = new QWidget;
    // A fixed size keeps the painted area the same in each sample.
    window->resize(560, 1000);
    auto *layout = new QVBoxLayout(window);
    auto *screen = new CashManagementDashboardScreen(*w.container, w.access(), window);
    layout->addWidget(screen);
    window->show();
    // The tab is tested for existence before anything uses it, and the lists are asked last, once
    // the open view is there.
    settle([&] {
        return screen->view() == CashManagementDashboardScreen::View::open && screen->summaryTab() && w.listsSettled();
    });
    QCoreApplication::processEvents();
    // repaint() paints before it returns, unlike update(), which would leave the painting to a
    // later turn outside the caller's timer.
    window->repaint();
    // Waiting may have ended at its limit, so the tab and its sales card are checked here. The
    // window is returned in either case and the caller has to delete it.
    if (!screen->summaryTab() || !screen->summaryTab()->card(u"salesCard"_s))
        state.SkipWithError("the open view never showed");
    return window;
}

void BM_DashboardFirstPaintAfterAStart(benchmark::State &state)
{
    World &w = world();
    // The month is chosen before the loop, so each first paint loads the same span of movements.
    w.container->read(cashAnalyticsPeriodProvider)->setPeriod(CashAnalyticsPeriod::month);
    for (auto _ : state) {
        state.PauseTiming();
        // Closing the box is not timed, while opening it again is: a start pays for opening the
        // journal.
        w.close();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        w.open();
        QWidget *window = firstPaint(w, state);
        g_firstPaint.add(timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        // Removes the screen and handles the events this leaves behind outside the measured time,
        // so the next iteration starts without the old window.
        delete window;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["median_ms"] = g_firstPaint.median();
}
BENCHMARK(BM_DashboardFirstPaintAfterAStart)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

// Uses one window for all switches. Its first paint happens before the loop and does not enter the
// figure.
void BM_DashboardPeriodSwitch(benchmark::State &state)
{
    World &w = world();
    QWidget *window = firstPaint(w, state);
    auto *screen = window->findChild<CashManagementDashboardScreen *>();
    int next = 0;
    // Neighbouring entries differ, the last and the first too, so from the second iteration on
    // each click really changes the period.
    const CashAnalyticsPeriod order[] = {CashAnalyticsPeriod::today, CashAnalyticsPeriod::week, CashAnalyticsPeriod::month,
                                         CashAnalyticsPeriod::session};
    for (auto _ : state) {
        const CashAnalyticsPeriod period = order[next++ % 4];
        QElapsedTimer timer;
        timer.start();
        // The selector is looked up again in each iteration, so no pointer to it is kept across a
        // rebuild of the tab.
        auto *selector = screen->summaryTab()->card(u"periodHeader"_s)->findChild<SegmentedControl *>(u"periodSelector"_s);
        // The enum's value is used as the segment's index, so the segments must stand in the order
        // of CashAnalyticsPeriod.
        selector->segment(static_cast<int>(period))->click();
        bool rebuilt = false;
        QObject::connect(screen->summaryTab(), &DashboardSummaryTab::rebuilt, window, [&rebuilt] { rebuilt = true; },
                         Qt::SingleShotConnection);
        // Both conditions are needed: the tab has to be built again, and the lists of the new
        // period have to be complete.
        settle([&] { return rebuilt && w.listsSettled(); });
        QCoreApplication::processEvents();
        window->repaint();
        g_switch.add(timer.nsecsElapsed() / 1e6);
    }
    state.counters["median_ms"] = g_switch.median();
    delete window;
}
// Eight iterations go through the four periods twice.
BENCHMARK(BM_DashboardPeriodSwitch)->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nOver a year of %d drawer movements\n", kMovements);
    g_firstPaint.report();
    g_switch.report();
    return 0;
}
