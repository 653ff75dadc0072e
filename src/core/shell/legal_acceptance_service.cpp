/*
 * Compares the versions of the terms and privacy policy stored in an account's users document with
 * the current ones, and writes the current ones on acceptance. A failed check is answered with the
 * neutral status, whereas a failed write reaches the caller. The sign-up flag and the list of
 * running writes together answer isRecording: recording clears the flag, holds a list entry while
 * it writes, and signals the outcome after removing it.
 */
#include "core/shell/legal_acceptance_service.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_database.h"

#include <QLoggingCategory>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcLegal, "norvale.legalacceptance")

namespace norvale {

namespace {

// A present version must be a number; a fraction is dropped (1.0 and 1.7 are version 1).
std::optional<qint64> version(const QVariantMap &data, const QString &key)
{
    const QVariant v = data.value(key);
    // A missing key and a stored null both mean that no version was accepted.
    if (!v.isValid() || v.metaType().id() == QMetaType::Nullptr)
        return std::nullopt;
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Up to 9e15 a double still holds whole numbers exactly and the cast below can't overflow.
        // NaN and the infinities fail the first test.
        if (!std::isfinite(d) || std::abs(d) > 9e15)
            throw FormatError(key + u" is not a usable number"_s);
        return static_cast<qint64>(std::trunc(d));
    }
    default:
        throw FormatError(key + u" is not a number"_s);
    }
}

std::optional<QString> askableAccount(const CloudAuth &auth)
{
    const std::optional<CloudUser> user = auth.currentUser();
    if (!user || user->isAnonymous || user->uid.isEmpty())
        return std::nullopt;
    return user->uid;
}

} // namespace

LegalAcceptanceService::LegalAcceptanceService(CloudDatabase &database, CloudAuth &auth, QObject *parent)
    : QObject(parent), m_database(database), m_auth(auth)
{
}

QCoro::Task<LegalAcceptanceStatus> LegalAcceptanceService::read(QString uid)
{
    const CloudPath path = CloudPath::fromSegments({u"users"_s, uid});
    const DocumentSnapshot doc = co_await m_database.get(path);
    const QVariantMap data = doc.data().value_or(QVariantMap());
    LegalAcceptanceStatus status;
    status.legalAcceptedTosVersion = version(data, kTosField);
    status.legalAcceptedPrivacyVersion = version(data, kPrivacyField);
    // The first two tests guard the dereferences after them. With current version 1, a stored 1 or
    // 2 passes, while 0 or a missing value in either field asks again.
    status.needsAcceptance = !status.legalAcceptedTosVersion || !status.legalAcceptedPrivacyVersion
                          || *status.legalAcceptedTosVersion < kTermsVersion
                          || *status.legalAcceptedPrivacyVersion < kPrivacyVersion;
    co_return status;
}

QCoro::Task<LegalAcceptanceStatus> LegalAcceptanceService::currentStatus()
{
    const std::optional<QString> uid = askableAccount(m_auth);
    if (!uid)
        co_return LegalAcceptanceStatus::neutral();
    LegalAcceptanceStatus status;
    try {
        status = co_await read(*uid);
    } catch (...) {
        qCDebug(lcLegal).noquote() << "acceptance not read, nothing asked:" << describeException(std::current_exception());
        status = LegalAcceptanceStatus::neutral();
    }
    co_return status;
}

void LegalAcceptanceService::dropSignUpAcceptance()
{
    if (!m_signUpAcceptance)
        return;
    // Cleared before the signal, so a slot that calls isRecording no longer sees the sign-up as
    // pending.
    m_signUpAcceptance = false;
    if (const std::optional<QString> uid = askableAccount(m_auth))
        Q_EMIT acceptanceFailed(*uid);
}

QCoro::Task<void> LegalAcceptanceService::recordAcceptance()
{
    const std::optional<QString> uid = askableAccount(m_auth);
    // The write below, or none, is the sign-up's record.
    m_signUpAcceptance = false;
    if (!uid)
        co_return;
    const CloudPath path = CloudPath::fromSegments({u"users"_s, *uid});
    QVariantMap fields{
        {kTosField, kTermsVersion},
        {kPrivacyField, kPrivacyVersion},
        {kAcceptedAtField, FieldValue::serverTimestamp()},
    };
    const QString account = *uid;
    // Overlapping writes for one account each add an entry, and removeOne takes away a single one,
    // so isRecording stays true until the last of them ends.
    m_recording.append(account);
    try {
        co_await m_database.set(path, std::move(fields), SetOptions::merge());
    } catch (...) {
        m_recording.removeOne(account);
        Q_EMIT acceptanceFailed(account);
        throw;
    }
    m_recording.removeOne(account);
    Q_EMIT acceptanceRecorded(account);
}

} // namespace norvale
