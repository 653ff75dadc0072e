#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>

class QuaZip;

namespace norvale {

// Bounds on what a restore will unpack, so a crafted file can't fill the disk or the memory.
struct BackupLimits {
    qint64 maxPayloadBytes = qint64(1) << 30;   // the decrypted archive
    qint64 maxEntries = 50'000;
    qint64 maxUnpackedBytes = qint64(2) << 30;  // all entries together, uncompressed
};

// The ZIP inside a backup: UTF-8 names, "/" separators, Deflate. Reading is strict: one unsafe
// entry refuses the whole archive before anything is used.
class BackupArchive {
public:
    struct Entry {
        QString name;
        QByteArray content;
    };

    // Throws BackupError (Failed).
    static QByteArray write(const QList<Entry> &entries);
    // Throws BackupError: UnsafeEntry for a name with "..", ".", an empty segment, a leading "/",
    // a drive letter, a backslash or a control character, and for links; TooLarge past the limits;
    // Corrupt for an archive that can't be read or whose checksums don't match. Directory entries
    // are checked and left out.
    static QList<Entry> read(const QByteArray &zip, const BackupLimits &limits);
    // The same checks, handing each entry over as soon as it is read and checked, so only one
    // entry is held at a time. An entry is handed over only after its checksum matched.
    static void forEachEntry(const QByteArray &zip, const BackupLimits &limits,
                             const std::function<void(const QString &name, const QByteArray &content)> &visit);

    static bool isSafeEntryName(QStringView name);
};

// Writes a backup's ZIP entry by entry into a device (which may be sequential), so no entry has
// to be held beyond the one being written. Throws BackupError (Failed).
class BackupArchiveWriter {
public:
    explicit BackupArchiveWriter(QIODevice &out);
    ~BackupArchiveWriter();
    BackupArchiveWriter(const BackupArchiveWriter &) = delete;
    BackupArchiveWriter &operator=(const BackupArchiveWriter &) = delete;

    void add(const QString &name, const QByteArray &content);
    // Writes the central directory; nothing may be added afterwards.
    void finish();

private:
    std::unique_ptr<QuaZip> m_zip;
};

} // namespace norvale
