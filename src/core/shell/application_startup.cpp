/*
 * Runs the application's start as one coroutine: backend, local store, notifications, messaging,
 * order notices, preferences, then the root view. Backend, notification and messaging failures are
 * absorbed so that the start goes on, while a failing local store, preferences or root view ends
 * it with an outcome naming the step. The steps share the handles given at construction, most of
 * which may be left unset. Error hooks are installed by a separate call, which run does not make.
 */
#include "core/shell/application_startup.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_messaging.h"
#include "core/config/preferences_store.h"
#include "core/config/shared_preferences_provider.h"
#include "core/providers/provider_container.h"
#include "core/shell/audio_service.h"
#include "core/shell/crash_log.h"
#include "core/shell/fatal_error_hooks.h"
#include "core/shell/fcm_service.h"
#include "core/shell/notification_service.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcStartup, "norvale.startup")

namespace norvale {

ApplicationStartup::ApplicationStartup(Handles handles) : m_handles(std::move(handles))
{
    // The crash log is the one handle checked here, because the error hooks and run's failure path
    // use it without a null test.
    if (!m_handles.crashLog)
        throw AppError(u"ApplicationStartup needs a crash log"_s);
}

void ApplicationStartup::installErrorHooks()
{
    CrashLog *crashLog = m_handles.crashLog;
    // The handler captures the crash log pointer rather than this object, so it doesn't depend on
    // the startup object's lifetime, but the crash log must outlive the handler.
    setUnhandledTaskErrorHandler([crashLog](const QString &what, std::exception_ptr error) {
        crashLog->logGlobalCrash(describeException(error), u"in "_s + what, std::nullopt);
    });
    if (!m_handles.pendingCrashFile.isEmpty())
        FatalErrorHooks::install(crashLog, m_handles.pendingCrashFile);
}

// Answers whether the backend can be used. A failed initialisation is tried once more, and after
// that second attempt the database runs without its local persistence. Failing to apply settings
// doesn't change the answer; a null database makes it false.
QCoro::Task<bool> ApplicationStartup::startBackend()
{
    CloudDatabase *db = m_handles.database;
    std::exception_ptr initFailure;
    try {
        if (m_handles.initializeBackend)
            co_await m_handles.initializeBackend();
    } catch (...) {
        // The error is kept for later because a coroutine can't co_await inside a catch block, and
        // the retry has to await.
        initFailure = std::current_exception();
    }

    if (!initFailure) {
        if (db) {
            try {
                co_await db->enableNetwork();
            } catch (...) {
                // Switching the network on is best effort: the client retries by itself.
            }
            try {
                // Differs from the retry path's settings only in the first flag, which is true
                // here and false there.
                const DatabaseSettings settings{true, kCacheSizeBytes, true};
                co_await db->applySettings(settings);
            } catch (...) {
                qCWarning(lcStartup).noquote() << "cloud database settings not applied:"
                                               << describeException(std::current_exception());
            }
        }
        co_return db != nullptr;
    }

    qCWarning(lcStartup).noquote() << "backend initialisation failed, retrying without local persistence:"
                                   << describeException(initFailure);
    try {
        if (m_handles.initializeBackend)
            co_await m_handles.initializeBackend();
    } catch (...) {
        qCCritical(lcStartup).noquote() << "Fatal Firebase initialization error: "
                                        << describeException(std::current_exception());
        co_return false;
    }
    if (!db)
        co_return false;
    try {
        // Clearing comes before the new settings are applied; if it fails, the settings are still
        // tried.
        co_await db->clearPersistence();
    } catch (...) {
        qCWarning(lcStartup).noquote() << "local persistence not cleared:" << describeException(std::current_exception());
    }
    try {
        const DatabaseSettings settings{false, kCacheSizeBytes, true};
        co_await db->applySettings(settings);
    } catch (...) {
        qCWarning(lcStartup).noquote() << "no-persistence settings not applied:"
                                       << describeException(std::current_exception());
    }
    co_return true;
}

// Catches its own errors, so run can await it without a guard and a failed registration never
// stops the start.
QCoro::Task<void> ApplicationStartup::registerMessagingHandler()
{
    if (!m_handles.messaging)
        co_return;
    try {
        co_await m_handles.messaging->registerBackgroundHandler(&FcmService::_fcmBackgroundHandler);
    } catch (...) {
        qCWarning(lcStartup).noquote() << "FCM background handler registration failed: "
                                       << describeException(std::current_exception());
    }
}

// Reports a failed step through the result instead of throwing it to the caller. An unavailable
// backend is recorded in backendAvailable and the remaining steps still run.
QCoro::Task<ApplicationStartup::Result> ApplicationStartup::run()
{
    Result result;
    // Names the outcome to report if the next step throws. It is set just before a step with its
    // own outcome and put back to failed afterwards, so a later error isn't blamed on that step.
    // If openLocalStore throws, for instance, the result is localStoreFailed.
    Outcome failedAs = Outcome::failed;
    std::exception_ptr failure;
    try {
        result.backendAvailable = co_await startBackend();
        // What ended the previous run goes out now that the backend is up; nobody waits for it.
        if (!m_handles.pendingCrashFile.isEmpty())
            startDetached(FatalErrorHooks::sendPendingCrash(*m_handles.crashLog, m_handles.pendingCrashFile),
                          u"pending crash"_s);

        failedAs = Outcome::localStoreFailed;
        if (m_handles.openLocalStore)
            co_await m_handles.openLocalStore();
        failedAs = Outcome::failed;

        try {
            if (m_handles.initNotifications)
                m_handles.initNotifications();
            else
                NotificationService::instance().init();
        } catch (...) {
            // Notices are a convenience; the start goes on without them.
        }

        co_await registerMessagingHandler();

        try {
            if (m_handles.startOrderNotifications)
                m_handles.startOrderNotifications();
        } catch (...) {
            // The order inbox works without its notices.
        }

        failedAs = Outcome::preferencesFailed;
        std::shared_ptr<PreferencesStore> preferences;
        if (m_handles.loadPreferences)
            preferences = m_handles.loadPreferences();
        // A missing loader and a loader that returns null both end here, and are reported as
        // preferencesFailed.
        if (!preferences)
            throw AppError(u"the preferences store could not be loaded"_s);
        failedAs = Outcome::failed;

        // The container and the audio service get the preferences before the root view starts, so
        // what it builds can already read them.
        if (m_handles.container)
            m_handles.container->overrideWithValue(sharedPreferencesProvider, preferences);
        AudioService::instance().setPreferences(preferences.get());
        if (m_handles.startRootView)
            m_handles.startRootView();
        result.outcome = Outcome::started;
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        result.outcome = failedAs;
        result.error = describeException(failure);
        qCCritical(lcStartup).noquote() << "start stopped:" << result.error;
        // Awaited outside the catch block, as co_await requires, so the result is returned only
        // once this logging call has finished.
        co_await m_handles.crashLog->_logGlobalCrash(result.error, std::nullopt, std::nullopt);
    }
    co_return result;
}

} // namespace norvale
