#pragma once

#include "core/base/clock.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace norvale {

class CloudAuth;
class CloudDatabase;

// Records the application's uncaught errors in the cloud: one report under
// system_logs/crashes/reports and, once the shop is known, a short entry in the shop's own
// shops/{shopId}/app_logs. A run sends at most 20 reports, and one error on one screen at most
// once in 5 minutes, so a failure in a loop can't flood the cloud or the shop's quota.
class CrashLog : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxReportsPerRun = 20;
    static constexpr std::chrono::seconds kSignatureWindow{300};
    static constexpr qsizetype kSignatureTextLength = 200;
    static constexpr qsizetype kReportTextLength = 2000;
    static constexpr qsizetype kShopEntryTextLength = 500;
    static inline const QString kUnknownShop = QStringLiteral("UNKNOWN_SHOP");

    struct Environment {
        // The operating system's version text.
        std::function<QString()> osVersion;
        // The application's version; empty or a throw gives "unknown".
        std::function<QString()> appVersion;

        // QSysInfo's product name and QCoreApplication's version.
        static Environment system();
    };

    // `database` may be null (the backend didn't come up): reports are then only logged.
    CrashLog(CloudDatabase *database, Clock &clock, Environment environment = Environment::system(),
             QObject *parent = nullptr);
    ~CrashLog() override;

    // Starts recording one crash and returns at once; never throws. Every error hook calls this.
    void logGlobalCrash(const QString &error, const std::optional<QString> &stack = std::nullopt,
                        const std::optional<QString> &screen = std::nullopt);
    // The same, awaitable, for callers that want to know the write has ended: true when the
    // report reached the cloud. Never throws.
    QCoro::Task<bool> _logGlobalCrash(QString error, std::optional<QString> stack, std::optional<QString> screen);

    // The signature the limiter counts: the error text (its first 200 characters), "|", the
    // screen (empty when none).
    static QString crashSignature(const QString &error, const std::optional<QString> &screen);

    std::optional<QString> crashShopId() const { return m_crashShopId; }
    void setCrashShopId(const QString &shopId);
    void clearCrashShopId();
    // Forgets the shop id whenever the signed-in account signs out or changes, so the next
    // account's crashes never land in the previous shop's logs.
    void followSignIn(CloudAuth &auth);

    // How many reports this run has admitted.
    int reportsSent() const { return m_crashReportsSent; }

private:
    bool _shouldReportCrashNow(const QString &signature);

    CloudDatabase *m_database;
    Clock &m_clock;
    Environment m_environment;
    std::optional<QString> m_crashShopId;
    bool m_authSeen = false;
    std::optional<QString> m_lastAccountId;
    int m_crashReportsSent = 0;
    QMap<QString, Timestamp> m_recentCrashSignatures;
};

} // namespace norvale
