/*
 * Routes errors that bypass the event handlers along two paths: a critical toolkit message is
 * queued to the crash log while the program runs, and a fatal message or a terminate is written to
 * a local file at once. At a later start that file is read back, sent, and deleted when the crash
 * log confirms the report. Both hooks are plain function pointers without an object, so they share
 * one process-wide state that installing fills and uninstalling resets.
 */
#include "core/shell/fatal_error_hooks.h"

#include "core/base/async.h"
#include "core/shell/crash_log.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>

#include <cstdio>
#include <exception>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// The crash log is borrowed, not owned. The previous handlers are kept for chaining messages and
// for restoring both hooks.
struct HookState {
    CrashLog *crashLog = nullptr;
    QString pendingCrashFile;
    QtMessageHandler previousHandler = nullptr;
    std::terminate_handler previousTerminate = nullptr;
    bool installed = false;
};

HookState &state()
{
    static HookState s;
    return s;
}

// A message about a failed crash write must not become a crash of its own.
thread_local bool t_inHandler = false;

bool isOwnCategory(const char *category)
{
    // The 8 characters compared include the dot, so a category that merely starts with the same
    // word doesn't match.
    return category && qstrncmp(category, "norvale.", 8) == 0;
}

QString describeContext(const QMessageLogContext &context)
{
    QString where = context.category ? QString::fromUtf8(context.category) : QString();
    if (context.function) {
        if (!where.isEmpty())
            where += u' ';
        where += QString::fromUtf8(context.function);
    }
    return where;
}

} // namespace

void FatalErrorHooks::install(CrashLog *crashLog, const QString &pendingCrashFile)
{
    HookState &s = state();
    s.crashLog = crashLog;
    s.pendingCrashFile = pendingCrashFile;
    // A second call only replaces the crash log and the file. Registering again would save our own
    // handler as the previous one, and it would then call itself without end.
    if (s.installed)
        return;
    s.installed = true;
    s.previousHandler = qInstallMessageHandler(&FatalErrorHooks::handleMessage);
    s.previousTerminate = std::set_terminate(&FatalErrorHooks::onTerminate);
}

void FatalErrorHooks::uninstall()
{
    HookState &s = state();
    if (!s.installed)
        return;
    // The hooks go back before the state is reset, because the reset also wipes the saved
    // pointers.
    qInstallMessageHandler(s.previousHandler);
    std::set_terminate(s.previousTerminate);
    s = HookState();
}

void FatalErrorHooks::handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    HookState &s = state();
    // The console shows every message the usual way first.
    if (s.previousHandler)
        s.previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());

    // The flag is per thread: a message logged while this thread is handling another is printed
    // above but goes no further.
    if (t_inHandler || (type != QtCriticalMsg && type != QtFatalMsg))
        return;
    // Our own components log their handled failures at the critical level; only the toolkit's
    // own errors are crashes here.
    if (type == QtCriticalMsg && isOwnCategory(context.category))
        return;
    t_inHandler = true;
    const QString screen = describeContext(context);
    // Written synchronously, since the toolkit aborts the process once the handler returns. Our
    // own categories count here too, as only their critical messages are skipped.
    if (type == QtFatalMsg) {
        if (!s.pendingCrashFile.isEmpty())
            writePendingCrash(s.pendingCrashFile, {message, std::nullopt, screen.isEmpty() ? std::nullopt : std::optional(screen)});
    } else if (QCoreApplication *app = QCoreApplication::instance(); app && s.crashLog) {
        // The message may come from any thread; the crash log lives on the event loop.
        QPointer<CrashLog> crashLog(s.crashLog);
        // Queued even when already on the application's thread, so the crash log never runs inside
        // the code that logged the message. The pointer is tested when the call runs, as the crash
        // log may be gone by then.
        QMetaObject::invokeMethod(
            app,
            [crashLog, message, screen] {
                if (crashLog)
                    crashLog->logGlobalCrash(message, std::nullopt, screen.isEmpty() ? std::nullopt : std::optional(screen));
            },
            Qt::QueuedConnection);
    }
    t_inHandler = false;
}

void FatalErrorHooks::onTerminate()
{
    HookState &s = state();
    QString error = u"std::terminate without an active exception"_s;
    // Inside a terminate handler this is the uncaught exception; it is null when std::terminate
    // was called with none in flight.
    if (std::exception_ptr current = std::current_exception())
        error = describeException(current);
    std::fprintf(stderr, "terminate: %s\n", error.toLocal8Bit().constData());
    if (!s.pendingCrashFile.isEmpty())
        writePendingCrash(s.pendingCrashFile, {error, std::nullopt, std::nullopt});
    std::abort();
}

void FatalErrorHooks::writePendingCrash(const QString &file, const PendingCrash &crash)
{
    QJsonObject object{{u"error"_s, crash.error}};
    if (crash.stack)
        object.insert(u"stack"_s, *crash.stack);
    if (crash.screen)
        object.insert(u"screen"_s, *crash.screen);
    // The new content replaces the file only at commit, so a write cut short leaves an earlier
    // kept crash whole. One file holds one crash, and a later one overwrites it.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    out.commit();
}

std::optional<FatalErrorHooks::PendingCrash> FatalErrorHooks::takePendingCrash(const QString &file)
{
    std::optional<PendingCrash> crash = readPendingCrash(file);
    QFile::remove(file);
    return crash;
}

std::optional<FatalErrorHooks::PendingCrash> FatalErrorHooks::readPendingCrash(const QString &file)
{
    QFile in(file);
    if (!in.exists() || !in.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most 65,536 bytes are read. Content that doesn't parse gives an empty object, which fails
    // the check for an error text and is removed.
    const QJsonDocument document = QJsonDocument::fromJson(in.read(64 * 1024));
    // Closed before any removal, because Windows won't delete a file that is still open here.
    in.close();
    const QJsonObject object = document.object();
    if (!object.value(u"error"_s).isString()) {
        QFile::remove(file);
        return std::nullopt;
    }
    PendingCrash crash{object.value(u"error"_s).toString(), std::nullopt, std::nullopt};
    if (object.value(u"stack"_s).isString())
        crash.stack = object.value(u"stack"_s).toString();
    if (object.value(u"screen"_s).isString())
        crash.screen = object.value(u"screen"_s).toString();
    return crash;
}

QCoro::Task<void> FatalErrorHooks::sendPendingCrash(CrashLog &crashLog, QString file)
{
    const std::optional<PendingCrash> crash = readPendingCrash(file);
    // A false result also covers a refusal by the rate limiter, so the file stays in that case as
    // well. The crash log is held by reference across this wait and must outlive it.
    if (crash && co_await crashLog._logGlobalCrash(crash->error, crash->stack, crash->screen))
        QFile::remove(file);
}

} // namespace norvale
