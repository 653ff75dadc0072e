#pragma once

#include "core/base/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace norvale {

class CloudDatabase;
class UrlOpener;
enum class LinkOpenResult;

enum class UpdateSeverity { none, recommended, required };

struct ForceUpdateStatus {
    UpdateSeverity severity = UpdateSeverity::none;
    QString currentVersion;
    QString minVersion;
    QString recommendedVersion;
    QString message;
    std::optional<QString> storeUrl;

    // The neutral status: nothing to do. The gate starts with it and every failure gives it.
    static ForceUpdateStatus neutral() { return {}; }
    friend bool operator==(const ForceUpdateStatus &, const ForceUpdateStatus &) = default;
};

// Compares the running version with the versions the cloud publishes in the `forceUpdate` map of
// the configuration document (config/migration unless the settings name another): below
// `minVersion` the application is locked, below `recommendedVersion` a banner suggests the update.
// Advisory in failure: any error, missing data or time-out gives the neutral status.
class ForceUpdateService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kReadLimit{5};
    static inline const QString kDefaultMessage = QStringLiteral("يرجى تحديث التطبيق");

    ForceUpdateService(CloudDatabase &database, Clock &clock, std::function<QString()> currentVersion,
                       QString configDocument, QObject *parent = nullptr);

    // Never throws; keeps what it returns.
    QCoro::Task<ForceUpdateStatus> check();
    const ForceUpdateStatus &lastStatus() const { return m_lastStatus; }

    // The gate's "update" action: opens the status's download page when it is an https link.
    // Nothing for an absent or empty address.
    static std::optional<LinkOpenResult> _openStore(UrlOpener &opener, const ForceUpdateStatus &status);

private:
    QCoro::Task<ForceUpdateStatus> read();

    CloudDatabase &m_database;
    Clock &m_clock;
    std::function<QString()> m_currentVersion;
    QString m_configDocument;
    ForceUpdateStatus m_lastStatus;
};

} // namespace norvale
