#pragma once

// One machine of an embedded cloud as the application assembles it, for the end-to-end tests.

#include "core/base/async.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/config/cloud_providers.h"
#include "core/config/preferences_store.h"
#include "core/config/shared_preferences_provider.h"
#include "core/data/application_wiring.h"
#include "core/data/base_repository.h"
#include "core/data/non_blocking_connectivity.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/secure_key_store.h"
#include "features/employees/application/employee_auth_service.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace norvale::test {

using namespace Qt::StringLiterals;

// One machine: its own cloud client (which keeps its session across restarts, as the
// application's does), local store and application container.
class ShopMachine {
public:
    ShopMachine(EmbeddedCloud &cloud, FakeClock &clock) : m_clock(clock), m_cloud(cloud), client(cloud.createClient())
    {
        client->auth().keepSessionIn(keys.get());
        start();
    }
    ~ShopMachine() { stop(); }

    // The application ends and starts again on the same local store.
    void restart()
    {
        stop();
        start();
    }
    // The process ends and starts again: a new sign-in client, which takes up the session it
    // finds in the machine's key store, over the same local store and preferences.
    void relaunch()
    {
        stop();
        client.reset();
        client = m_cloud.createClient();
        client->auth().keepSessionIn(keys.get());
        norvale::waitFor(client->auth().restoreSession());
        start();
    }
    void setOnline(bool online)
    {
        connectivity->setOnline(online);
        client->setOffline(!online);
    }
    EmployeeAuthService &accounts() { return *container->read(employeeAuthServiceProvider); }

    // Runs `task` to its end while the fake clock moves on in small steps and real work (the
    // password hashing of a sign-in) runs in real time, for at most a minute; its value, or its
    // failure rethrown.
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        auto state = std::make_shared<std::pair<std::optional<T>, std::exception_ptr>>();
        auto done = std::make_shared<bool>(false);
        auto wrap = [](QCoro::Task<T> t, auto outcome, std::shared_ptr<bool> ended) -> QCoro::Task<void> {
            try {
                outcome->first.emplace(co_await std::move(t));
            } catch (...) {
                outcome->second = std::current_exception();
            }
            *ended = true;
        };
        startDetached(wrap(std::move(task), state, done), u"test task"_s);
        QElapsedTimer elapsed;
        elapsed.start();
        while (!*done && elapsed.elapsed() < 60000) {
            m_clock.advance(std::chrono::milliseconds(50));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (!*done)
            throw std::runtime_error("the task never ended");
        if (state->second)
            std::rethrow_exception(state->second);
        return std::move(*state->first);
    }
    void run(QCoro::Task<void> task)
    {
        auto wrap = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        };
        run(wrap(std::move(task)));
    }

    FakeClock &m_clock;
    EmbeddedCloud &m_cloud;
    TempDir dir;
    std::unique_ptr<EmbeddedCloudClient> client;
    std::shared_ptr<MemoryKeyStore> keys = std::make_shared<MemoryKeyStore>();
    std::shared_ptr<FakeConnectivityMonitor> connectivity = std::make_shared<FakeConnectivityMonitor>();
    QSettings settings{dir.filePath(u"app.conf"_s), QSettings::IniFormat};
    std::shared_ptr<LocalStorageService> local;
    std::unique_ptr<ProviderContainer> container;

private:
    void start()
    {
        local = std::make_shared<LocalStorageService>(
            LocalStorageService::Options{dir.filePath(u"hive"_s), keys, &m_clock});
        norvale::waitFor(local->initialize());
        container = std::make_unique<ProviderContainer>();
        container->overrideWithValue<Clock>(clockProvider, std::shared_ptr<Clock>(&m_clock, [](Clock *) {}));
        container->overrideWithValue<ConnectivityMonitor>(connectivityMonitorProvider, connectivity);
        container->overrideWithValue(localStorageServiceProvider, local);
        // The machine's preferences outlive its restarts, as the application's file does.
        container->overrideWithValue(sharedPreferencesProvider,
                                     std::make_shared<PreferencesStore>(dir.filePath(u"preferences.ini"_s)));
        wireApplication(*container,
                        ApplicationCloud{std::shared_ptr<CloudDatabase>(&client->database(), [](CloudDatabase *) {}),
                                         std::shared_ptr<CloudAuth>(&client->auth(), [](CloudAuth *) {}), u"127.0.0.1"_s,
                                         std::shared_ptr<CloudFunctions>(&client->functions(), [](CloudFunctions *) {})},
                        settings);
    }
    void stop()
    {
        container.reset();
        drainEvents();
        local.reset();
        BaseRepository::setDefaultAuth(nullptr);
        NonBlockingConnectivity::setSharedMonitor(nullptr);
    }
};

} // namespace norvale::test
