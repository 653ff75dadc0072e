/*
 * Takes an uncaught error through a rate limiter and then up to two cloud writes: a full report,
 * and a shorter entry for the shop when its id is known. The detached and the awaitable entry
 * points share one coroutine, whose result tells whether the full report was written. The
 * limiter's counters and the shop id are plain members without locks, so calls belong on one
 * thread. Following the sign-in state keeps the shop id tied to the account it was set for.
 */
#include "core/shell/crash_log.h"

#include "core/base/async.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_database.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSysInfo>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCrashLog, "norvale.crashlog")

namespace norvale {

namespace {

QString orUnknown(const std::optional<QString> &screen)
{
    return screen ? *screen : u"unknown"_s;
}

// Drops the result so the task can be started detached; the parameter keeps the inner task alive
// in this coroutine's frame until it ends.
QCoro::Task<void> ignoringOutcome(QCoro::Task<bool> task)
{
    co_await std::move(task);
}

} // namespace

CrashLog::Environment CrashLog::Environment::system()
{
    return {[] { return QSysInfo::prettyProductName(); }, [] { return QCoreApplication::applicationVersion(); }};
}

CrashLog::CrashLog(CloudDatabase *database, Clock &clock, Environment environment, QObject *parent)
    : QObject(parent), m_database(database), m_clock(clock), m_environment(std::move(environment))
{
}

CrashLog::~CrashLog() = default;

QString CrashLog::crashSignature(const QString &error, const std::optional<QString> &screen)
{
    // A 300-character error is cut to 200, so errors that differ only after that point count as
    // one. No screen and an empty screen also give the same signature.
    return error.left(kSignatureTextLength) + u'|' + screen.value_or(QString());
}

void CrashLog::setCrashShopId(const QString &shopId)
{
    // An empty id must become absent, because only an absent one falls back to the unknown shop
    // when a crash is recorded.
    m_crashShopId = shopId.isEmpty() ? std::nullopt : std::optional<QString>(shopId);
}

void CrashLog::clearCrashShopId()
{
    m_crashShopId.reset();
}

void CrashLog::followSignIn(CloudAuth &auth)
{
    auth.subscribeAuthState(this, [this](const std::optional<CloudUser> &user) {
        const std::optional<QString> uid = user ? std::optional<QString>(user->uid) : std::nullopt;
        // The first callback only notes the account, so a shop id set before it survives. Later,
        // going from account A to none or to B clears the id, while a repeat of A keeps it.
        if (m_authSeen && uid != m_lastAccountId)
            clearCrashShopId();
        m_authSeen = true;
        m_lastAccountId = uid;
    });
}

bool CrashLog::_shouldReportCrashNow(const QString &signature)
{
    if (m_crashReportsSent >= kMaxReportsPerRun)
        return false;
    const Timestamp now = m_clock.now();
    const qint64 windowMillis = std::chrono::milliseconds(kSignatureWindow).count();
    for (auto it = m_recentCrashSignatures.begin(); it != m_recentCrashSignatures.end();) {
        if (now.millisSince(it.value()) > windowMillis)
            it = m_recentCrashSignatures.erase(it);
        else
            ++it;
    }
    const auto seen = m_recentCrashSignatures.constFind(signature);
    // A dropped repeat doesn't renew the stored time, so the window runs from the last admitted
    // report: a repeat after 299,999 ms is dropped, one after 300,000 ms is admitted.
    if (seen != m_recentCrashSignatures.constEnd() && now.millisSince(seen.value()) < windowMillis)
        return false;
    m_recentCrashSignatures.insert(signature, now);
    // Counted before anything is written: a report whose write fails still uses up its place.
    ++m_crashReportsSent;
    return true;
}

void CrashLog::logGlobalCrash(const QString &error, const std::optional<QString> &stack,
                              const std::optional<QString> &screen)
{
    startDetached(ignoringOutcome(_logGlobalCrash(error, stack, screen)), u"crash log"_s);
}

QCoro::Task<bool> CrashLog::_logGlobalCrash(QString error, std::optional<QString> stack, std::optional<QString> screen)
{
    // The limiter runs before the first wait, so concurrent calls see each other's admissions.
    if (!_shouldReportCrashNow(crashSignature(error, screen))) {
        qCDebug(lcCrashLog) << "crash dropped by the rate limiter";
        co_return false;
    }
    // Copied before the first wait, so a sign-out during the write can't move this crash to
    // another shop.
    const QString shopId = m_crashShopId.value_or(kUnknownShop);
    qCWarning(lcCrashLog).noquote() << "uncaught error" << (screen ? u"on "_s + *screen : QString()) << ":"
                                    << error.left(kShopEntryTextLength);
    if (!m_database) {
        qCWarning(lcCrashLog) << "Failed to log global crash to cloud: no backend";
        co_return false;
    }

    std::exception_ptr failure;
    QString appVersion;
    try {
        const QString osVersion = m_environment.osVersion ? m_environment.osVersion() : QString();
        // A failing version lookup costs only that field, whereas a throw from the system version
        // above abandons the report.
        try {
            appVersion = m_environment.appVersion ? m_environment.appVersion() : QString();
        } catch (...) {
            appVersion.clear();
        }
        if (appVersion.isEmpty())
            appVersion = u"unknown"_s;

        const QString stackText = stack && !stack->isEmpty() ? *stack : u"No StackTrace"_s;
        QVariantMap report{
            {u"shopId"_s, shopId},
            {u"errorMessage"_s, error.left(kReportTextLength)},
            {u"stackTrace"_s, stackText.left(kReportTextLength)},
            {u"platform"_s, u"windows"_s},
            {u"osVersion"_s, osVersion},
            {u"appVersion"_s, appVersion},
            {u"screen"_s, orUnknown(screen)},
            {u"timestamp"_s, FieldValue::serverTimestamp()},
        };
        const CloudPath reports = CloudPath::fromSegments({u"system_logs"_s, u"crashes"_s, u"reports"_s});
        co_await m_database->add(reports, std::move(report));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcCrashLog).noquote() << "Failed to log global crash to cloud: " << describeException(failure);
        co_return false;
    }

    if (shopId == kUnknownShop)
        co_return true;
    try {
        QVariantMap entry{
            {u"type"_s, u"crash"_s},
            {u"message"_s, error.left(kShopEntryTextLength)},
            {u"screen"_s, orUnknown(screen)},
            {u"platform"_s, u"windows"_s},
            {u"appVersion"_s, appVersion},
            {u"timestamp"_s, FieldValue::serverTimestamp()},
        };
        const CloudPath logs = CloudPath::fromSegments({u"shops"_s, shopId, u"app_logs"_s});
        co_await m_database->add(logs, std::move(entry));
    } catch (...) {
        // The result stays true here because the full report is already written; a kept crash
        // would otherwise be sent again at the next start.
        qCDebug(lcCrashLog).noquote() << "shop crash entry not written:" << describeException(std::current_exception());
    }
    co_return true;
}

} // namespace norvale
