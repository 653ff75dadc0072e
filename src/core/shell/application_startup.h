#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace norvale {

class CloudDatabase;
class CloudMessaging;
class CrashLog;
class PreferencesStore;
class ProviderContainer;

// Brings the application up in its fixed order over handles the entry point builds: error
// hooks, the backend client and its local persistence, the local store (without which no
// screen may start), notifications, the messaging handler, the order notices, the preferences
// store, and finally the root view with the preferences in the root provider container. Every
// error that escapes a step is recorded by the crash log.
class ApplicationStartup {
public:
    static constexpr qint64 kCacheSizeBytes = 104857600;

    struct Handles {
        CrashLog *crashLog = nullptr;  // required
        // Where a crash that ends the process (std::terminate, a fatal toolkit error) is kept for
        // the next start to send. Empty: no such hooks.
        QString pendingCrashFile;
        // Initialises the backend's client; called a second time for the no-persistence fallback.
        // Absent: nothing to initialise.
        std::function<QCoro::Task<void>()> initializeBackend;
        CloudDatabase *database = nullptr;
        // Opens the local store (LocalStorageService::initialize).
        std::function<QCoro::Task<void>()> openLocalStore;
        // Absent: NotificationService::instance().init.
        std::function<void()> initNotifications;
        CloudMessaging *messaging = nullptr;
        std::function<void()> startOrderNotifications;
        // Loads the preferences store; a throw ends the start.
        std::function<std::shared_ptr<PreferencesStore>()> loadPreferences;
        ProviderContainer *container = nullptr;  // receives the sharedPreferencesProvider override
        std::function<void()> startRootView;
    };

    enum class Outcome {
        started,            // the root view was started
        localStoreFailed,   // the local store didn't open: no screen may start
        preferencesFailed,  // the preferences store didn't load
        failed,             // another step threw
    };

    struct Result {
        Outcome outcome = Outcome::failed;
        bool backendAvailable = false;
        QString error;  // the failure's text when not started
    };

    explicit ApplicationStartup(Handles handles);

    // Sends failures of tasks nobody awaits to the crash log and, with a pending-crash file,
    // installs the terminate and message hooks. The toolkit's own error hook (the application's
    // notify override) records through CrashLog::logGlobalCrash with the context as the screen.
    void installErrorHooks();

    // The whole sequence; never throws. A failed step's crash record is written before it ends.
    QCoro::Task<Result> run();

private:
    QCoro::Task<bool> startBackend();
    QCoro::Task<void> registerMessagingHandler();

    Handles m_handles;
};

} // namespace norvale
