// The expenses screen over a range holding 10,000 expenses of one shop's local store, offline, on
// a machine wired as the application wires it (the embedded cloud, a signed-in owner):
// - the transactions tab shown: the screen opened, its range read and totalled, the list filled
//   and painted; target within 200 ms;
// - the export of that range to a spreadsheet; target within 2 s.
// Each shown range is read anew (the kept answers are dropped first), as after a new range or a
// recording.

#include "../support/bench_figures.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/config/cloud_providers.h"
#include "core/config/preferences_store.h"
#include "core/config/shared_preferences_provider.h"
#include "core/data/application_wiring.h"
#include "core/data/base_repository.h"
#include "core/data/non_blocking_connectivity.h"
#include "core/network/connectivity_monitor.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/secure_key_store.h"
#include "features/expenses/application/expense_providers.h"
#include "features/expenses/presentation/expense_list_model.h"
#include "features/expenses/presentation/expenses_screen.h"
#include "shared/features/access_sources.h"
#include "shared/services/callable_function_helper.h"
#include "shared/services/callable_function_helper_provider.h"
#include "shared/services/file_export_service.h"
#include "shared/services/file_export_service_provider.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;

// Measures opening the expenses screen on its list of 10,000 expenses, and exporting that range.
// World wires a container over an embedded cloud, goes offline and seeds the expense box; each
// benchmark builds its own World and hosts the screen in a plain window. The screen finishes its
// work through the event loop, so a benchmark starts it, spins in World::settle until the screen's
// state says it is done, and records its own timer in a bench::Figure. The window is declared
// after the World in both, so the screen goes while the container and the access sources it points
// at still stand.
constexpr int kExpenses = 10'000;
constexpr qint64 kDayMs = 86'400'000;
const Timestamp kNow = Timestamp::fromMillis(1'765'000'000'000LL);

// Both save calls overwrite the same buffer and return true without opening a dialog, so an export
// can finish with nobody at the machine. Only the last export is held.
class CapturingFileExport final : public FileExportService {
public:
    bool exportBytesWithSaveDialog(const QByteArray &bytes, const QString &, const QString &) override
    {
        saved = bytes;
        return true;
    }
    bool exportBytes(const QByteArray &bytes, const QString &) override
    {
        saved = bytes;
        return true;
    }
    QByteArray saved;
};

// Much here is lent, not owned: the container's services get pointers to the clock, the client and
// the network manager, and the screen gets pointers to the three sources. Whatever is lent has to
// outlive its borrower, so mind the order of members and the destructor when adding one.
struct World {
    QTemporaryDir dir;
    FakeClock clock{kNow};
    std::unique_ptr<EmbeddedCloud> cloud;
    std::unique_ptr<EmbeddedCloudClient> client;
    std::shared_ptr<FakeConnectivityMonitor> connectivity = std::make_shared<FakeConnectivityMonitor>();
    std::shared_ptr<LocalStorageService> local;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<ProviderContainer> container;
    QNetworkAccessManager network;
    std::shared_ptr<CapturingFileExport> files = std::make_shared<CapturingFileExport>();
    ManualShopSource shop;
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    ManualAccountSource account;
    QString shopId;

    World()
    {
        cloud = std::make_unique<EmbeddedCloud>(EmbeddedCloud::Options{dir.filePath(u"cloud"_s), &clock});
        client = cloud->createClient();
        // The account is made before the client goes offline. Its uid becomes the shopId that the
        // shop source, the account source and each seeded row share.
        shopId = norvale::waitFor(client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s))
                     .user.uid;
        shop.setShopState(ShopState::of(ShopAccess{shopId, shopId, {}, u"IQD"_s}));
        account.setAccountId(shopId);
        local = std::make_shared<LocalStorageService>(LocalStorageService::Options{
            dir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &clock});
        norvale::waitFor(local->initialize());
        settings = std::make_unique<QSettings>(dir.filePath(u"app.conf"_s), QSettings::IniFormat);
        container = std::make_unique<ProviderContainer>();
        // The empty deleter lets a shared_ptr refer to a member without owning it; the default one
        // would free a clock that was not allocated by itself. The cloud's database, auth and
        // functions are lent the same way below.
        container->overrideWithValue<Clock>(clockProvider, std::shared_ptr<Clock>(&clock, [](Clock *) {}));
        container->overrideWithValue<ConnectivityMonitor>(connectivityMonitorProvider, connectivity);
        container->overrideWithValue(localStorageServiceProvider, local);
        container->overrideWithValue(sharedPreferencesProvider,
                                     std::make_shared<PreferencesStore>(dir.filePath(u"preferences.ini"_s)));
        wireApplication(*container,
                        ApplicationCloud{std::shared_ptr<CloudDatabase>(&client->database(), [](CloudDatabase *) {}),
                                         std::shared_ptr<CloudAuth>(&client->auth(), [](CloudAuth *) {}), u"127.0.0.1"_s,
                                         std::shared_ptr<CloudFunctions>(&client->functions(), [](CloudFunctions *) {})},
                        *settings);
        container->overrideWithValue(callableFunctionHelperProvider,
                                     std::make_shared<CallableFunctionHelper>(CallableFunctionHelper::Setup{
                                         &client->auth(), &network, &clock, cloud->functionsBaseUrl()}));
        container->overrideWithValue<FileExportService>(fileExportServiceProvider, files);
        // Offline: the range is the device's alone, as on a till without network.
        connectivity->setOnline(false);
        client->setOffline(true);
        // Seeding needs shopId and the initialized local store, so it comes after both.
        seed();
    }

    ~World()
    {
        // The container goes first by hand. Left to the reverse order of declaration, it would go
        // after the network manager and the sources, while the callable helper in it still held a
        // pointer to the former.
        container.reset();
        local.reset();
        // These two settings are static and would outlast this World; clearing them keeps the next
        // benchmark's World from starting with pointers into this one.
        BaseRepository::setDefaultAuth(nullptr);
        NonBlockingConnectivity::setSharedMonitor(nullptr);
    }

    // The 10,000 expenses spread over the screen's default range (the last 30 days).
    void seed()
    {
        const std::shared_ptr<Box> box = local->box(u"expenses"_s);
        const ExpenseCategory kinds[] = {ExpenseCategory::rent, ExpenseCategory::salaries, ExpenseCategory::utilities,
                                         ExpenseCategory::supplies, ExpenseCategory::transportation};
        const Timestamp first = kNow.addMillis(-29 * kDayMs);
        QMap<QString, QVariant> entries;
        for (int i = 0; i < kExpenses; ++i) {
            ExpenseRecord e;
            // The number is padded to five digits, so 42 becomes 00042 and the keys sort in the
            // same order as the dates.
            e.id = u"مصروف-%1"_s.arg(i, 5, 10, QChar(u'0'));
            e.amountIqd = 1000.0 + i % 97;
            e.amountInPrimaryCurrency = e.amountIqd;
            e.sessionId = u"s"_s + QString::number(i / 500);
            e.description = u"مصروف تشغيلي رقم "_s + QString::number(i);
            e.category = kinds[i % 5];
            e.userId = shopId;
            e.shopId = shopId;
            // The step is 29 days / 10,000 = 250,560 ms, so the last expense (i = 9,999) falls
            // 250,560 ms before kNow and none lies in the future. The offset passes 2.5 billion
            // ms, more than 32 bits hold.
            e.date = first.addMillis(static_cast<qint64>(i) * (29 * kDayMs / kExpenses));
            e.createdAt = e.date;
            entries.insert(shopId + u'_' + e.id, e.toMap());
        }
        // One write for the whole map instead of 10,000 single puts.
        box->putAll(entries);
    }

    void dropKeptAnswers() { invalidateExpenseViews(*container, shopId); }

    // Runs the event loop in slices of at most 5 ms until done() holds. There is no time limit, so
    // the condition must be one that the pending events bring about.
    static void settle(const std::function<bool()> &done)
    {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

// The screen opened on its transactions tab until the list stands painted.
void BM_TransactionsTabOfTenThousand(benchmark::State &state)
{
    World w;
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(520, 820);
    auto *layout = new QVBoxLayout(&window);
    window.show();
    // The window's own first show is handled here, outside the measured time.
    QCoreApplication::processEvents();
    bench::Figure figure("expense_screen_bench",
                         "the expenses screen's transactions tab over 10,000 expenses, opened, read, listed and painted", 200, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        w.dropKeptAnswers();
        auto *screen = new ExpensesScreen(*w.container, AppAccess{&w.shop, &w.employee, &w.account},
                                          ExpensesScreen::Services{}, &window);
        layout->addWidget(screen);
        // The tab is changed before the wait, so the list's filling counts towards the figure.
        screen->tabs()->setCurrentIndex(1);
        World::settle([screen] { return screen->isLoaded(); });
        // grab() renders the window and its children at once, which puts the painting inside the
        // measured time instead of leaving it to a later paint event.
        benchmark::DoNotOptimize(window.grab());
        figure.add(timer.nsecsElapsed() / 1e6);
        // Checked after the timer is read: a quick result over a short or empty list would say
        // nothing about 10,000 rows.
        if (screen->listModel()->rowCount() != kExpenses)
            state.SkipWithError("the list did not hold the range's expenses");
        state.PauseTiming();
        // Each round needs a new screen, so the old one is removed from the window here, with the
        // benchmark's clock paused and the figure already taken.
        delete screen;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    figure.report();
}
BENCHMARK(BM_TransactionsTabOfTenThousand)->Unit(benchmark::kMillisecond)->Iterations(10);

// The export of the range the screen shows, from the press to the saved bytes.
void BM_ExportOfTenThousand(benchmark::State &state)
{
    World w;
    QWidget window;
    window.resize(520, 820);
    auto *layout = new QVBoxLayout(&window);
    auto *screen = new ExpensesScreen(*w.container, AppAccess{&w.shop, &w.employee, &w.account},
                                      ExpensesScreen::Services{}, &window);
    layout->addWidget(screen);
    window.show();
    // The screen is loaded once before the loop, so the rounds measure the export and not the
    // first reading of the range.
    World::settle([screen] { return screen->isLoaded(); });
    bench::Figure figure("expense_screen_bench", "the export of that range", 2000, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Without this, bytes left from the round before would pass the check below even if this
        // export saved nothing.
        w.files->saved.clear();
        screen->_exportToExcel();
        // The export is taken as finished when the exporting flag falls; the wait relies on the
        // flag being raised by the time _exportToExcel returns.
        World::settle([screen] { return !screen->state().exporting; });
        figure.add(timer.nsecsElapsed() / 1e6);
        if (w.files->saved.isEmpty())
            state.SkipWithError("nothing was saved");
    }
    // Size of the last export only: 512,000 bytes show as 500.
    state.counters["file_kb"] = w.files->saved.size() / 1024.0;
    figure.report();
}
BENCHMARK(BM_ExportOfTenThousand)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
