#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QMessageLogContext;

namespace norvale {

class CrashLog;

// The hooks for errors outside the event handlers: std::terminate (an exception nobody caught,
// a throw through noexcept) and the toolkit's own messages. Critical messages of the toolkit go
// to the crash log as they come. A fatal one, and a terminate, end the process before a cloud
// write could finish, so their text is kept in a small file beside the shop's data and the next
// start sends it.
class FatalErrorHooks {
public:
    // A crash kept for the next start.
    struct PendingCrash {
        QString error;
        std::optional<QString> stack;
        std::optional<QString> screen;
    };

    // Installs both hooks for the rest of the run. The previous message handler still prints
    // every message first.
    static void install(CrashLog *crashLog, const QString &pendingCrashFile);
    // Restores the previous hooks (tests).
    static void uninstall();

    // The message handler itself, reachable for tests.
    static void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);

    static void writePendingCrash(const QString &file, const PendingCrash &crash);
    // Reads the kept crash and leaves it in place; none when there is none. A file that can't
    // be read is removed.
    static std::optional<PendingCrash> readPendingCrash(const QString &file);
    // Reads and removes the kept crash; none when there is none or it can't be read.
    static std::optional<PendingCrash> takePendingCrash(const QString &file);
    // Sends a crash kept by the previous run to the crash log; does nothing when there is none.
    // The file goes only once the report is written: a start that is offline, or whose write
    // fails, keeps it for the next start.
    static QCoro::Task<void> sendPendingCrash(CrashLog &crashLog, QString file);

private:
    [[noreturn]] static void onTerminate();
};

} // namespace norvale
