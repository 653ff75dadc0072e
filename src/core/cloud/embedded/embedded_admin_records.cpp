/*
 * Keeps the platform's administrator rights in step with a list of e-mail addresses and records
 * what administrators need to see. The database's created signal leads to a notification for each
 * new shop, and a sign-in leads to a grant or a revocation when the list and the stored rights
 * disagree. A right is held in two places, a claim on the account and a platform_admins document,
 * which are changed together and followed by an audit entry. Failed notifications and audit
 * entries are logged without failing the action behind them.
 */
#include "core/cloud/embedded/embedded_admin_records.h"

#include "core/cloud/cloud_value.h"
#include "core/cloud/embedded/embedded_auth_server.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/cloud/field_value.h"
#include "core/cloud/write_batch.h"

#include <QLoggingCategory>
#include <QUuid>

Q_LOGGING_CATEGORY(lcEmbeddedAdminRecords, "norvale.embedded.admin")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
const QString kShops = u"shops"_s;
const QString kPlatformAdmins = u"platform_admins"_s;
const QString kAdminClaim = u"admin"_s;

// A missing value or one of another kind counts as empty text, so callers test for emptiness
// alone.
QString textOf(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return cloud_value::kindOf(value) == cloud_value::Kind::String ? value.toString() : QString();
}

QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? cloud_value::null() : QVariant(text);
}

// Id128 gives 32 hexadecimal digits without braces or hyphens; a fresh id for each entry keeps one
// from replacing another.
CloudPath newDocument(const QString &collection)
{
    return CloudPath::fromSegments({collection, QUuid::createUuid().toString(QUuid::Id128)});
}
} // namespace

// Addresses are trimmed and lowercased here, and onSignIn does the same to the one it looks up, so
// case and outer spaces don't matter. Blank entries are dropped.
EmbeddedAdminRecords::EmbeddedAdminRecords(EmbeddedDatabaseServer &database, EmbeddedAuthServer &auth,
                                           QStringList adminEmails, QObject *parent)
    : QObject(parent), m_database(database), m_auth(auth)
{
    for (const QString &email : adminEmails) {
        const QString trimmed = email.trimmed().toLower();
        if (!trimmed.isEmpty())
            m_adminEmails.append(trimmed);
    }
    connect(&m_database, &EmbeddedDatabaseServer::created, this, &EmbeddedAdminRecords::onCreated);
}

void EmbeddedAdminRecords::onCreated(const QList<CloudPath> &paths)
{
    WriteBatch batch;
    for (const CloudPath &path : paths) {
        const QStringList &s = path.segments();
        // Two segments mean the shop document itself; shops/a/employees/b has four and is passed
        // over. The notifications written below are in another collection, so they can't set off
        // further ones.
        if (s.size() != 2 || s[0] != kShops)
            continue;
        const auto shop = m_database.read(path);
        if (!shop)
            continue;
        const QString ownerId = textOf(shop->data, u"ownerId"_s);
        QString ownerEmail = textOf(shop->data, u"email"_s);
        // The address of the owner's account wins over the one in the shop document, which serves
        // when there is no owner id, no such account or no address on it.
        if (const auto owner = ownerId.isEmpty() ? std::nullopt : m_auth.account(ownerId); owner && !owner->email.isEmpty())
            ownerEmail = owner->email;
        batch.set(newDocument(u"admin_notifications"_s),
                  {{u"type"_s, u"shop_created"_s},
                   {u"shopName"_s, textOrNull(textOf(shop->data, u"name"_s))},
                   {u"shopId"_s, s[1]},
                   {u"ownerEmail"_s, textOrNull(ownerEmail)},
                   {u"createdAt"_s, FieldValue::serverTimestamp()}});
    }
    if (batch.isEmpty())
        return;
    // This runs as a slot, and an exception must not escape through Qt's signal delivery.
    try {
        m_database.commit(batch.writes());
    } catch (const std::exception &e) {
        qCWarning(lcEmbeddedAdminRecords) << "the new shop's notification was not written:" << e.what();
    }
}

void EmbeddedAdminRecords::recordAudit(const QString &action, const QString &shopId, const QString &uid)
{
    QString shopName;
    // The id is checked before it goes into a path. An empty or invalid one, or a shop that is
    // gone, leaves the name null, but the entry is still written.
    if (!shopId.isEmpty() && CloudPath::isValidSegment(shopId)) {
        if (const auto shop = m_database.read(CloudPath::fromSegments({kShops, shopId})))
            shopName = textOf(shop->data, u"name"_s);
    }
    WriteBatch batch;
    batch.set(newDocument(u"admin_audit_log"_s), {{u"action"_s, action},
                                                   {u"shopName"_s, textOrNull(shopName)},
                                                   {u"shopId"_s, textOrNull(shopId)},
                                                   {u"uid"_s, textOrNull(uid)},
                                                   {u"timestamp"_s, FieldValue::serverTimestamp()}});
    try {
        m_database.commit(batch.writes());
    } catch (const std::exception &e) {
        qCWarning(lcEmbeddedAdminRecords) << "the audit entry" << action << "was not written:" << e.what();
    }
}

void EmbeddedAdminRecords::grantAdministrator(const QString &uid, const QString &grantedBy)
{
    // The new claim is added to a copy of the present ones, so the account's other claims survive;
    // an unknown account starts from none.
    QVariantMap claims = m_auth.account(uid).value_or(EmbeddedAuthServer::Account()).customClaims;
    claims.insert(kAdminClaim, true);
    m_auth.setCustomClaims(uid, claims);
    WriteBatch batch;
    batch.set(CloudPath::fromSegments({kPlatformAdmins, uid}),
              {{u"isAdmin"_s, true}, {u"grantedBy"_s, grantedBy}, {u"since"_s, FieldValue::serverTimestamp()}});
    m_database.commit(batch.writes());
    recordAudit(u"set_admin_claim"_s, QString(), uid);
    qCInfo(lcEmbeddedAdminRecords) << "account" << uid << "is an administrator now";
}

void EmbeddedAdminRecords::revokeAdministrator(const QString &uid)
{
    // All three claim names go, since any one of them alone is enough for isAdministrator. The
    // claims are changed before the document: if the commit throws, the record remains and the
    // next sign-in of an unlisted account can try again.
    QVariantMap claims = m_auth.account(uid).value_or(EmbeddedAuthServer::Account()).customClaims;
    claims.remove(kAdminClaim);
    claims.remove(u"isAdmin"_s);
    claims.remove(u"isSystemAdmin"_s);
    m_auth.setCustomClaims(uid, claims);
    WriteBatch batch;
    batch.deleteDocument(CloudPath::fromSegments({kPlatformAdmins, uid}));
    m_database.commit(batch.writes());
    recordAudit(u"revoke_claims"_s, QString(), uid);
    qCInfo(lcEmbeddedAdminRecords) << "account" << uid << "is no administrator any more";
}

void EmbeddedAdminRecords::onSignIn(const QString &uid, const QString &email)
{
    if (uid.isEmpty() || !CloudPath::isValidSegment(uid))
        return;
    const bool listed = !email.isEmpty() && m_adminEmails.contains(email.trimmed().toLower());
    const auto record = m_database.read(CloudPath::fromSegments({kPlatformAdmins, uid}));
    // Only "admin" is looked at, the claim that grantAdministrator sets.
    const bool claimed = m_auth.account(uid).value_or(EmbeddedAuthServer::Account()).customClaims.value(kAdminClaim).toBool();
    try {
        // Either half missing brings a new grant, which also completes one that stopped between
        // claim and document. With both present nothing is written, so repeated sign-ins add no
        // audit entries.
        if (listed && (!record || !claimed)) {
            grantAdministrator(uid, kGrantedBySetting);
        } else if (!listed && record && textOf(record->data, u"grantedBy"_s) == kGrantedBySetting) {
            // Only an administrator the setting made is taken back by the setting.
            revokeAdministrator(uid);
        }
    } catch (const std::exception &e) {
        qCWarning(lcEmbeddedAdminRecords) << "the administrator rights of" << uid << "were not brought up to date:" << e.what();
    }
}

} // namespace norvale
