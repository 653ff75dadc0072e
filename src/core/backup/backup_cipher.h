#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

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
    // The same, reading the sealed file chunk by chunk from `sealed`.
    static QByteArray open(QIODevice &sealed, const QString &passphrase, qint64 maxPayloadBytes);
};

// Seals what is written into it chunk by chunk into `out`, so a payload never has to be held
// whole: at most one chunk is buffered. The file is complete only after finish(). Throws
// BackupError from the constructor (weak passphrase, key derivation).
class BackupSealWriter final : public QIODevice {
public:
    BackupSealWriter(QIODevice &out, const QString &passphrase, BackupKdfLimits limits);
    ~BackupSealWriter() override;

    bool isSequential() const override { return true; }
    // Seals the rest as the final chunk; false when `out` refused a write.
    bool finish();

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override;

private:
    struct State;
    bool push(bool last);

    QIODevice &m_out;
    std::unique_ptr<State> m_state;
    QByteArray m_pending;
    bool m_failed = false;
};

} // namespace norvale
