#pragma once

#include "core/shell/event_error_guard.h"

#include <QApplication>

#include <functional>

class QElapsedTimer;

namespace norvale {

class CloudClient;
class CrashLog;
class NorvaleApp;
class ProviderContainer;

// Every error that escapes an event handler reaches the crash log, with the receiver's class as
// the screen, instead of ending the shop's day.
class NorvaleApplication final : public QApplication {
public:
    using QApplication::QApplication;
    void setCrashLog(CrashLog *crashLog) { m_crashLog = crashLog; }

    bool notify(QObject *receiver, QEvent *event) override
    {
        return deliverGuarded([&] { return QApplication::notify(receiver, event); }, receiver, m_crashLog);
    }

private:
    CrashLog *m_crashLog = nullptr;
};

// The application once it has started: its container, its backend's client and its window.
struct RunningApplication {
    ProviderContainer *container = nullptr;
    CloudClient *client = nullptr;
    NorvaleApp *window = nullptr;
};

// What a program running the application may add to it; the shipped program adds nothing.
struct ApplicationHooks {
    // Called on the empty container, before anything is built from it.
    std::function<void(ProviderContainer &)> beforeWiring;
    // Called once the window is shown, before the event loop starts.
    std::function<void(const RunningApplication &)> started;
};

// The whole application on `app`: the backend the settings choose, the local store and the data
// folder of this user, the providers, the gates and the window; then the event loop until the
// application ends. The exit code.
int runApplication(NorvaleApplication &app, const QElapsedTimer &sinceStart, const ApplicationHooks &hooks = {});

} // namespace norvale
