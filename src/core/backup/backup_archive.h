#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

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

    static bool isSafeEntryName(QStringView name);
};

} // namespace norvale
