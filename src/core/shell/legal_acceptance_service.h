#pragma once

#include <QCoroTask>
#include <QObject>
#include <QList>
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
    // True while an acceptance of this account is being written, or while a sign-up whose
    // acceptance is recorded next is under way (the new account is not known before it ends).
    bool isRecording(const QString &uid) const { return m_signUpAcceptance || m_recording.contains(uid); }
    // The registration's sign-up carries the acceptance its check box gave: from here until the
    // acceptance is recorded, a check of the new account waits for that record instead of asking.
    void expectSignUpAcceptance() { m_signUpAcceptance = true; }
    // The sign-up failed: nothing will be recorded, and a check that waited is answered as it read.
    void dropSignUpAcceptance();

Q_SIGNALS:
    // The current versions were written for this account (by the registration or the acceptance
    // screen), so whatever asked for them before the write knows it need not ask again.
    void acceptanceRecorded(const QString &uid);
    // Writing them failed: the account is still to be asked.
    void acceptanceFailed(const QString &uid);

private:
    QCoro::Task<LegalAcceptanceStatus> read(QString uid);

    CloudDatabase &m_database;
    CloudAuth &m_auth;
    QList<QString> m_recording;  // one entry per write under way
    bool m_signUpAcceptance = false;
};

} // namespace norvale
