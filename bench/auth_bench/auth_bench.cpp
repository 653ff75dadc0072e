// Sign-in costs: an e-mail sign-in through AuthRepository (cache clearing, cache writes and an
// owner's role lookup) against the bare sign-in client's sign-in of the same account, and the
// desktop browser sign-in from the callback request to the settled credential.
#include "../support/bench_figures.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/config/preferences_store.h"
#include "core/network/connectivity_monitor.h"
#include "core/services/local_storage_service.h"
#include "core/shell/url_opener.h"
#include "core/storage/secure_key_store.h"
#include "core/sync/sync_components.h"
#include "features/authentication/data/auth_repository.h"
#include "features/authentication/data/web_auth_bridge_service.h"
#include "shared/services/callable_function_helper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

const QString kEmail = u"owner@bench.iq"_s;
const QString kPassword = u"bench-secret"_s;

bench::Figure g_added("auth_bench", "an e-mail sign-in through the repository, beyond the bare sign-in", 25, "%");
bench::Figure g_repository("auth_bench", "the e-mail sign-in through the repository", bench::kNoTarget, "ms");
bench::Figure g_bare("auth_bench", "the bare sign-in of the same account", bench::kNoTarget, "ms");
bench::Figure g_callback("auth_bench", "the browser sign-in's callback to the settled credential", 50, "ms");

// Takes the address instead of a browser; the bench plays the browser with it.
class NoBrowser final : public UrlOpener {
public:
    // The address of the latest sign-in attempt; the callback benchmark reads that attempt's state
    // value out of it.
    QUrl last;
    // Answers true, as if a browser had opened, so the sign-in goes on to wait for its callback.
    bool openExternally(const QUrl &url) override
    {
        last = url;
        return true;
    }
};

// Turns the event loop until the condition holds or ten seconds have passed. It doesn't tell the
// caller which of the two happened, so callers check their condition again afterwards.
void runEvents(const std::function<bool()> &done)
{
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One embedded cloud with an owner and a shop, and everything an AuthRepository is built on.
struct World {
    // The order matters: the callback port has to be known before the cloud is given the callback
    // address, the cloud must exist before its web address and client can be taken, and the
    // repository comes after all it refers to.
    World()
    {
        // Listening on port 0 lets the system choose a free port. The number is read before the
        // probe is destroyed, and its destruction frees the port for the sign-in's own listener.
        settings.callbackPort = [] {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            return probe.serverPort();
        }();
        EmbeddedCloud::Options options;
        options.dataFolder = dir.filePath(u"cloud"_s);
        options.desktopCallbackUrl = settings.callbackUrl();
        cloud = std::make_unique<EmbeddedCloud>(options);
        client = cloud->createClient();
        // Known only once the cloud runs, and filled in before the settings are handed to the
        // repository and later to the bridge.
        settings.webBaseUrl = cloud->webBaseUrl();
        local = std::make_unique<LocalStorageService>(
            LocalStorageService::Options{dir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>()});
        norvale::waitFor(local->initialize());
        sync = std::make_unique<SyncComponents>(*local, client->database(), client->auth(), connectivity, Clock::system());
        preferences = std::make_unique<PreferencesStore>(dir.filePath(u"preferences.ini"_s));
        functions = std::make_unique<CallableFunctionHelper>(
            CallableFunctionHelper::Setup{&client->auth(), &network, &Clock::system(), cloud->functionsBaseUrl()});
        repository = std::make_unique<AuthRepository>(
            client->database(), *local, sync->service(), client->auth(),
            AuthRepository::Services{preferences.get(), functions.get(), &browser, settings},
            RepositoryEnvironment{&Clock::system(), &connectivity});
        // The account is made on the server itself, so the client starts signed out.
        uid = norvale::waitFor(cloud->authServer().signUp(kEmail, kPassword)).uid;
        QVariantMap shop;
        shop.insert(u"ownerId"_s, uid);
        // The shop is stored under the user's own id and names that user as its owner; this is the
        // record behind the owner role that the e-mail benchmark checks for.
        norvale::waitFor(cloud->trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, uid}), shop));
    }

    // Members are destroyed in reverse order, so the repository goes before the services it was
    // given, and the folder goes last, after everything that keeps files in it.
    QTemporaryDir dir;
    AuthSettings settings;
    std::unique_ptr<EmbeddedCloud> cloud;
    std::unique_ptr<EmbeddedCloudClient> client;
    FakeConnectivityMonitor connectivity;
    std::unique_ptr<LocalStorageService> local;
    std::unique_ptr<SyncComponents> sync;
    std::unique_ptr<PreferencesStore> preferences;
    QNetworkAccessManager network;
    std::unique_ptr<CallableFunctionHelper> functions;
    NoBrowser browser;
    std::unique_ptr<AuthRepository> repository;
    QString uid;
};

// Built on the first call, which comes from a benchmark and so after main has made the
// QCoreApplication. Both benchmarks share the one account and cloud.
World &world()
{
    static World instance;
    return instance;
}

// The two sign-ins take turns in one loop, so a change of the machine's load during the run
// weighs on both alike (Argon2id dominates both and moves with the load).
void BM_EmailSignIn(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        norvale::waitFor(w.client->auth().signInWithEmailAndPassword(kEmail, kPassword));
        const double bare = double(timer.nsecsElapsed()) / 1e6;
        // Both sign-ins must start signed out. The bare time is already taken and the timer is
        // restarted below, so this sign-out counts for neither.
        norvale::waitFor(w.client->auth().signOut());

        timer.restart();
        norvale::waitFor(w.repository->signInWithEmailAndPassword(kEmail, kPassword));
        const double repository = double(timer.nsecsElapsed()) / 1e6;
        g_bare.add(bare);
        g_repository.add(repository);
        // The added cost in percent: 200 ms bare and 230 ms through the repository give (1.15 - 1)
        // * 100 = 15, within the target of 25.
        g_added.add((repository / bare - 1) * 100);
        // Shows that the repository really looked the role up and cached it; without that work the
        // comparison would flatter it.
        if (w.preferences->getString(AuthRepository::kCachedUserRoleKey) != u"owner"_s)
            state.SkipWithError("the owner's role was not found");
        // Leaves the client signed out for the bare sign-in of the next round.
        norvale::waitFor(w.repository->signOut());
    }
}

// Both references belong to the caller and must outlive the coroutine. The flag is set only when
// the sign-in returns normally; if it throws, the flag stays false and the caller's wait runs to
// its limit.
QCoro::Task<void> waitForBridge(WebAuthBridgeService &bridge, bool &settled)
{
    co_await bridge.signInWithGoogleViaWeb();
    settled = true;
}

void BM_CallbackToCredential(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh bridge for each round, so each one begins a new sign-in with its own state
        // value.
        WebAuthBridgeService bridge(w.client->auth(), w.browser, Clock::system(), w.settings);
        bool settled = false;
        // The coroutine runs at once up to its first suspension. The code below reads the recorded
        // address without turning the event loop, so the sign-in has to have opened its address by
        // then.
        startDetached(waitForBridge(bridge, settled), u"bench sign-in"_s);
        QUrl callback = w.settings.callbackUrl();
        QUrlQuery query;
        query.addQueryItem(u"token"_s, w.cloud->authServer().createCustomToken(w.uid));
        // The callback has to carry the state of this very attempt, so it is copied from the
        // address the sign-in opened.
        query.addQueryItem(u"state"_s, QUrlQuery(w.browser.last).queryItemValue(u"state"_s));
        callback.setQuery(query);
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        // Plays the browser being sent back to the application.
        QNetworkReply *reply = w.network.get(QNetworkRequest(callback));
        runEvents([&] { return settled; });
        g_callback.add(double(timer.nsecsElapsed()) / 1e6);

        state.PauseTiming();
        // The credential can settle before the HTTP answer has fully arrived, so the rest of the
        // answer is awaited outside the measured time.
        runEvents([&] { return reply->isFinished(); });
        // A wait that ran out ends here as well, because the flag is then still false.
        if (!settled || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            state.SkipWithError("the callback did not settle the sign-in");
        // The network manager leaves the deletion of a reply to its caller.
        reply->deleteLater();
        // The next round must again go from signed out to signed in.
        norvale::waitFor(w.client->auth().signOut());
        state.ResumeTiming();
    }
}

} // namespace

// The counts are fixed because each sign-in is slow and each round adds one value to every figure.
BENCHMARK(BM_EmailSignIn)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallbackToCredential)->Iterations(50)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The figures are printed last, when the benchmarks have filled them.
    g_added.report();
    g_repository.report();
    g_bare.report();
    g_callback.report();
    return 0;
}
