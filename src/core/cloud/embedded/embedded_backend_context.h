#pragma once

#include "core/base/app_error.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// What every part of the embedded backend shares: its data folder, the offline switch, and the
// account currently signed in (whose rights the access rules check).
class EmbeddedBackendContext : public QObject {
    Q_OBJECT
public:
    struct SignedInAccount {
        QString uid;
        QString email;
        bool isAnonymous = false;
        QVariantMap customClaims;
    };

    explicit EmbeddedBackendContext(QString dataFolder, QObject *parent = nullptr)
        : QObject(parent), m_dataFolder(std::move(dataFolder)) {}

    const QString &dataFolder() const { return m_dataFolder; }

    // While offline every call fails at once with "unavailable"; listeners report the error and
    // resume when the switch goes back.
    bool isOffline() const { return m_offline; }
    void setOffline(bool offline)
    {
        if (m_offline == offline)
            return;
        m_offline = offline;
        Q_EMIT offlineChanged(offline);
    }
    // Throws the platform's "unavailable" error while offline.
    void ensureOnline() const
    {
        if (m_offline)
            throw CloudError(QStringLiteral("unavailable"), QStringLiteral("The service is currently unavailable (offline)."));
    }

    const std::optional<SignedInAccount> &account() const { return m_account; }
    void setAccount(std::optional<SignedInAccount> account)
    {
        m_account = std::move(account);
        Q_EMIT accountChanged();
    }

Q_SIGNALS:
    void offlineChanged(bool offline);
    void accountChanged();

private:
    QString m_dataFolder;
    bool m_offline = false;
    std::optional<SignedInAccount> m_account;
};

} // namespace norvale
