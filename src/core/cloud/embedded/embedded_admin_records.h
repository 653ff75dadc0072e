#pragma once

#include "core/cloud/cloud_path.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace norvale {

class EmbeddedAuthServer;
class EmbeddedDatabaseServer;

// What the platform's backend triggers write for its administrator, played in process:
// - admin_notifications {"type": "shop_created", "shopName", "shopId", "ownerEmail", "createdAt"}
//   when a shop document is created;
// - admin_audit_log {"action", "shopName", "shopId", "uid", "timestamp"} where claims are set or
//   taken back;
// - the operator's administrators: an account whose address is in `adminEmails` gets the claim
//   "admin" and platform_admins/{uid} when it signs in; one made so whose address has left the
//   list loses both at its next sign-in.
// Nobody else writes these collections: the access rules refuse every client.
class EmbeddedAdminRecords : public QObject {
    Q_OBJECT
public:
    static inline const QString kSettingsKey = QStringLiteral("embedded/adminEmails");
    static inline const QString kGrantedBySetting = QStringLiteral("embedded/adminEmails");

    EmbeddedAdminRecords(EmbeddedDatabaseServer &database, EmbeddedAuthServer &auth, QStringList adminEmails,
                         QObject *parent = nullptr);

    void recordAudit(const QString &action, const QString &shopId, const QString &uid);
    // The claim "admin" and platform_admins/{uid} {"isAdmin": true}, with its audit entry.
    void grantAdministrator(const QString &uid, const QString &grantedBy);
    void revokeAdministrator(const QString &uid);
    // Called for every password or Google sign-in and sign-up, before the session's token is minted.
    void onSignIn(const QString &uid, const QString &email);

private:
    void onCreated(const QList<CloudPath> &paths);

    EmbeddedDatabaseServer &m_database;
    EmbeddedAuthServer &m_auth;
    QStringList m_adminEmails;  // lower-cased
};

} // namespace norvale
