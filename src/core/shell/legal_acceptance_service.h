#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace norvale {

class CloudAuth;
class CloudDatabase;

struct LegalAcceptanceStatus {
    bool needsAcceptance = false;
    std::optional<qint64> legalAcceptedTosVersion;
    std::optional<qint64> legalAcceptedPrivacyVersion;

    static LegalAcceptanceStatus neutral() { return {}; }
    friend bool operator==(const LegalAcceptanceStatus &, const LegalAcceptanceStatus &) = default;
};

// Whether the signed-in account has accepted the current terms of use and privacy policy, kept
// in its own users/{uid} document so it follows the account from machine to machine. Signed-out
// and anonymous accounts (store visitors) are never asked.
class LegalAcceptanceService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kTermsVersion = 1;
    static constexpr qint64 kPrivacyVersion = 1;
    static inline const QString kTosField = QStringLiteral("legalAcceptedTosVersion");
    static inline const QString kPrivacyField = QStringLiteral("legalAcceptedPrivacyVersion");
    static inline const QString kAcceptedAtField = QStringLiteral("legalAcceptedAt");

    LegalAcceptanceService(CloudDatabase &database, CloudAuth &auth, QObject *parent = nullptr);

    // Never throws: a read error or a malformed value gives the neutral status (nothing asked).
    QCoro::Task<LegalAcceptanceStatus> currentStatus();
    // Merges the current versions and the server's time into users/{uid}, keeping its other
    // fields. Writes nothing for a signed-out or anonymous account. Throws the write's error.
    QCoro::Task<void> recordAcceptance();

private:
    QCoro::Task<LegalAcceptanceStatus> read(QString uid);

    CloudDatabase &m_database;
    CloudAuth &m_auth;
};

} // namespace norvale
