#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace norvale {

// Cost of turning a passphrase into a key (Argon2id). The limits travel in the sealed file, so a
// file made with one setting opens with any other.
struct BackupKdfLimits {
    std::uint64_t opsLimit = 0;
    std::size_t memLimit = 0;

    static BackupKdfLimits interactive();
    static BackupKdfLimits moderate();
};

// Seals a backup payload under an owner's passphrase: Argon2id derives the key from the passphrase
// and a random salt, and XChaCha20-Poly1305 (libsodium's secret stream) encrypts the payload in
// chunks, so a changed, reordered or cut-off byte anywhere makes opening fail. The file's header
// (format, limits, salt) is bound into every chunk as associated data.
class BackupCipher {
public:
    static constexpr int kMinPassphraseLength = 8;

    // Throws BackupError.
    static QByteArray seal(const QByteArray &payload, const QString &passphrase, BackupKdfLimits limits);
    // Throws BackupError: WrongPassphrase when the passphrase does not open the file, Corrupt when
    // the file is not one of ours, damaged or cut off, TooLarge past `maxPayloadBytes`.
    static QByteArray open(const QByteArray &sealed, const QString &passphrase, qint64 maxPayloadBytes);
};

} // namespace norvale
