/*
 * Seals bytes under a passphrase and opens them again, as a stream of encrypted chunks behind a
 * plain header. A sealed file is a 37-byte header with the key cost and salt, a 24-byte stream
 * header, then chunks of at most 65,553 bytes, the last one tagged as final. BackupSealWriter
 * writes the headers in its constructor, seals chunks as data arrives and needs finish() for the
 * last one. seal() drives it over a memory buffer, and open() returns the payload once the final
 * tag was seen.
 */
#include "core/backup/backup_cipher.h"

#include "core/backup/backup_error.h"

#include <QBuffer>
#include <QtEndian>

#include <sodium.h>

#include <algorithm>
#include <array>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr char kMagic[] = {'N', 'V', 'B', 'K', 1};
constexpr qsizetype kMagicSize = sizeof(kMagic);
constexpr qsizetype kSaltSize = crypto_pwhash_SALTBYTES;
constexpr qsizetype kStreamHeaderSize = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
// The layout is 5 magic bytes, opsLimit at offset 5, memLimit at 13 and the 16-byte salt at 21, so
// 37 in all. open() reads by these offsets.
constexpr qsizetype kFileHeaderSize = kMagicSize + 8 + 8 + kSaltSize;
// Sealing adds 17 bytes to a chunk, so a full one takes 65,553 bytes in the file. open() cuts the
// file by that size, so another value here would misread longer files already written.
constexpr qsizetype kChunkPlainSize = 64 * 1024;
constexpr qsizetype kChunkCipherSize = kChunkPlainSize + crypto_secretstream_xchacha20poly1305_ABYTES;

// sodium_init() returns 1 when the library is already set up, so this can run before each use;
// just a negative result is a failure.
void ensureSodium()
{
    if (sodium_init() < 0)
        throw BackupError(BackupError::Reason::Failed, u"تعذر تهيئة التشفير"_s);
}

BackupError corrupt()
{
    return BackupError(BackupError::Reason::Corrupt, u"ملف النسخة الاحتياطية تالف أو ليس نسخة احتياطية"_s);
}

// The derived key, wiped when it goes out of scope.
struct Key {
    std::array<unsigned char, crypto_secretstream_xchacha20poly1305_KEYBYTES> bytes{};
    ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

// The UTF-8 copy of the passphrase is wiped before the result is looked at, so a failure doesn't
// leave it in this buffer either. Sealing and opening must pass the same passphrase, salt and
// limits, or the keys differ.
void deriveKey(Key &key, const QString &passphrase, const unsigned char *salt, BackupKdfLimits limits)
{
    QByteArray secret = passphrase.toUtf8();
    const int rc = crypto_pwhash(key.bytes.data(), key.bytes.size(), secret.constData(),
                                 static_cast<unsigned long long>(secret.size()), salt, limits.opsLimit, limits.memLimit,
                                 crypto_pwhash_ALG_ARGON2ID13);
    sodium_memzero(secret.data(), static_cast<size_t>(secret.size()));
    if (rc != 0)
        throw BackupError(BackupError::Reason::Failed, u"تعذر تجهيز مفتاح النسخة الاحتياطية (الذاكرة غير كافية)"_s);
}

const unsigned char *bytes(const QByteArray &data, qsizetype offset = 0)
{
    return reinterpret_cast<const unsigned char *>(data.constData()) + offset;
}

} // namespace

BackupKdfLimits BackupKdfLimits::interactive()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

// Its memory cost is the highest open() accepts, so a higher one here would write files that
// open() refuses.
BackupKdfLimits BackupKdfLimits::moderate()
{
    return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
}

// Defined here so that the header needs no libsodium types. The stream state holds key material,
// so it is wiped on destruction.
struct BackupSealWriter::State {
    QByteArray fileHeader;
    crypto_secretstream_xchacha20poly1305_state stream;
    QByteArray chunk = QByteArray(kChunkCipherSize, Qt::Uninitialized);
    ~State() { sodium_memzero(&stream, sizeof stream); }
};

BackupSealWriter::BackupSealWriter(QIODevice &out, const QString &passphrase, BackupKdfLimits limits)
    : m_out(out), m_state(std::make_unique<State>())
{
    ensureSodium();
    // size() counts UTF-16 units. The test comes before the key derivation, so a refused
    // passphrase costs no time and writes nothing to the device.
    if (passphrase.size() < BackupCipher::kMinPassphraseLength)
        throw BackupError(BackupError::Reason::WeakPassphrase,
                          u"كلمة مرور النسخة الاحتياطية يجب أن تكون 8 أحرف على الأقل"_s);
    QByteArray &header = m_state->fileHeader;
    header.append(kMagic, kMagicSize);
    char number[8];
    // A fixed byte order lets the file open on a machine of the other endianness.
    qToLittleEndian<quint64>(limits.opsLimit, number);
    header.append(number, 8);
    qToLittleEndian<quint64>(limits.memLimit, number);
    header.append(number, 8);
    QByteArray salt(kSaltSize, Qt::Uninitialized);
    randombytes_buf(salt.data(), static_cast<size_t>(salt.size()));
    header.append(salt);

    Key key;
    deriveKey(key, passphrase, bytes(salt), limits);
    QByteArray streamHeader(kStreamHeaderSize, Qt::Uninitialized);
    crypto_secretstream_xchacha20poly1305_init_push(&m_state->stream, reinterpret_cast<unsigned char *>(streamHeader.data()),
                                                    key.bytes.data());
    if (m_out.write(header) != header.size() || m_out.write(streamHeader) != streamHeader.size())
        throw BackupError(BackupError::Reason::Failed, u"فشل إنشاء ملف النسخة الاحتياطية"_s);
    m_pending.reserve(kChunkPlainSize + 1);
    // Opened last: both headers are out by now, so what write() seals lands behind them.
    open(QIODevice::WriteOnly);
}

BackupSealWriter::~BackupSealWriter()
{
    sodium_memzero(m_pending.data(), static_cast<size_t>(m_pending.size()));
}

// Seals up to one chunk from the front of m_pending and writes it out. An empty m_pending still
// gives a chunk of 17 bytes, which is how an empty payload gets its final tag. The file header
// goes in as associated data each time, so open() has to pass the same bytes.
bool BackupSealWriter::push(bool last)
{
    const qsizetype length = std::min(kChunkPlainSize, m_pending.size());
    unsigned long long written = 0;
    crypto_secretstream_xchacha20poly1305_push(
        &m_state->stream, reinterpret_cast<unsigned char *>(m_state->chunk.data()), &written, bytes(m_pending),
        static_cast<unsigned long long>(length), bytes(m_state->fileHeader),
        static_cast<unsigned long long>(m_state->fileHeader.size()),
        last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : 0);
    m_pending.remove(0, length);
    // A short write leaves a gap in the file, so the failure sticks, and later writes and finish()
    // report it too.
    if (m_out.write(m_state->chunk.constData(), static_cast<qint64>(written)) != static_cast<qint64>(written))
        m_failed = true;
    return !m_failed;
}

qint64 BackupSealWriter::writeData(const char *data, qint64 length)
{
    if (m_failed)
        return -1;
    // After 65,536 bytes nothing is sealed yet; one more byte seals the first chunk and leaves
    // that byte pending.
    m_pending.append(data, static_cast<qsizetype>(length));
    // A full chunk is sealed only once more follows: the last one must carry the final tag.
    while (m_pending.size() > kChunkPlainSize) {
        if (!push(false))
            return -1;
    }
    return length;
}

bool BackupSealWriter::finish()
{
    if (m_failed)
        return false;
    // writeData() leaves at most one full chunk behind, so a single push empties m_pending.
    const bool ok = push(true);
    close();
    return ok;
}

QByteArray BackupCipher::seal(const QByteArray &payload, const QString &passphrase, BackupKdfLimits limits)
{
    QByteArray out;
    out.reserve(kFileHeaderSize + kStreamHeaderSize + payload.size() + (payload.size() / kChunkPlainSize + 1) * 24);
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    BackupSealWriter writer(buffer, passphrase, limits);
    if (writer.write(payload) != payload.size() || !writer.finish())
        throw BackupError(BackupError::Reason::Failed, u"فشل إنشاء ملف النسخة الاحتياطية"_s);
    return out;
}

QByteArray BackupCipher::open(const QByteArray &sealed, const QString &passphrase, qint64 maxPayloadBytes)
{
    QByteArray copy = sealed;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return open(buffer, passphrase, maxPayloadBytes);
}

QByteArray BackupCipher::open(QIODevice &sealed, const QString &passphrase, qint64 maxPayloadBytes)
{
    ensureSodium();
    const QByteArray head = sealed.read(kFileHeaderSize + kStreamHeaderSize);
    if (head.size() < kFileHeaderSize + kStreamHeaderSize || !head.startsWith(QByteArray(kMagic, kMagicSize)))
        throw corrupt();
    const BackupKdfLimits limits{qFromLittleEndian<quint64>(head.constData() + kMagicSize),
                                 static_cast<std::size_t>(qFromLittleEndian<quint64>(head.constData() + kMagicSize + 8))};
    // The file names its own cost; a crafted one must not make us spend minutes or gigabytes.
    if (limits.opsLimit < crypto_pwhash_OPSLIMIT_MIN || limits.opsLimit > crypto_pwhash_OPSLIMIT_SENSITIVE
        || limits.memLimit < crypto_pwhash_MEMLIMIT_MIN || limits.memLimit > crypto_pwhash_MEMLIMIT_MODERATE)
        throw corrupt();
    const QByteArray fileHeader = head.first(kFileHeaderSize);

    Key key;
    deriveKey(key, passphrase, bytes(head, kMagicSize + 16), limits);

    crypto_secretstream_xchacha20poly1305_state state;
    if (crypto_secretstream_xchacha20poly1305_init_pull(&state, bytes(head, kFileHeaderSize), key.bytes.data()) != 0)
        throw corrupt();

    QByteArray plain;
    QByteArray chunk(kChunkPlainSize, Qt::Uninitialized);
    bool first = true;
    bool finished = false;
    for (;;) {
        // Relies on read() returning a whole sealed chunk except at the end, as a file or a
        // QBuffer does. An empty read, also one caused by a read error, ends the loop, and the
        // check after it tells whether the final chunk was seen.
        const QByteArray cipher = sealed.read(kChunkCipherSize);
        if (cipher.isEmpty())
            break;
        if (finished)
            throw corrupt();  // bytes after the final chunk
        unsigned long long produced = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(&state, reinterpret_cast<unsigned char *>(chunk.data()), &produced,
                                                       &tag, bytes(cipher), static_cast<unsigned long long>(cipher.size()),
                                                       bytes(fileHeader), static_cast<unsigned long long>(fileHeader.size()))
            != 0) {
            sodium_memzero(&state, sizeof state);
            // The first chunk fails to open under a wrong key; a later one only when the file changed.
            if (first)
                throw BackupError(BackupError::Reason::WrongPassphrase,
                                  u"كلمة مرور النسخة الاحتياطية غير صحيحة، أو أن الملف تالف"_s);
            throw corrupt();
        }
        if (plain.size() + static_cast<qint64>(produced) > maxPayloadBytes)
            throw BackupError(BackupError::Reason::TooLarge, u"ملف النسخة الاحتياطية أكبر من الحد المسموح"_s);
        plain.append(chunk.constData(), static_cast<qsizetype>(produced));
        finished = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
        first = false;
    }
    sodium_memzero(&state, sizeof state);
    if (!finished)
        throw corrupt();  // cut off before the final chunk
    return plain;
}

} // namespace norvale
