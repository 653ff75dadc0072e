/*
 * Runs an event delivery inside a catch-all, so an escaping exception becomes a console line and a
 * crash record, and the caller gets false.
 */
#include "core/shell/event_error_guard.h"

#include "core/shell/crash_log.h"

#include <QLoggingCategory>
#include <QObject>

#include <exception>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcEventGuard, "norvale.eventguard")

namespace norvale {

namespace {

void record(const QString &error, const QObject *receiver, CrashLog *crashLog)
{
    qCCritical(lcEventGuard).noquote() << "uncaught error in an event handler:" << error;
    // The class name comes from the receiver's meta-object at run time. No receiver means no
    // screen, and without a crash log the console line is the only trace.
    if (crashLog)
        crashLog->logGlobalCrash(error, std::nullopt,
                                 receiver ? std::optional(QString::fromUtf8(receiver->metaObject()->className()))
                                          : std::nullopt);
}

} // namespace

bool deliverGuarded(const std::function<bool()> &deliver, const QObject *receiver, CrashLog *crashLog)
{
    try {
        return deliver();
    } catch (const std::exception &e) {
        record(QString::fromUtf8(e.what()), receiver, crashLog);
    } catch (...) {
        record(u"unknown exception"_s, receiver, crashLog);
    }
    return false;
}

} // namespace norvale
