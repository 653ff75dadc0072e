/*
 * Packs named byte blocks into a zip and unpacks them again under limits, reporting failures as
 * BackupError. Writing goes through BackupArchiveWriter: construct, add for each entry, then
 * finish, which completes the archive; BackupArchive::write runs that sequence in memory. Reading
 * goes through forEachEntry, which checks an entry's name, type and claimed size before inflating
 * it and hands the content to a visitor; read is the variant that collects everything into a list.
 */
#include "core/backup/backup_archive.h"

#include "core/backup/backup_error.h"

#include <QBuffer>
#include <QLoggingCategory>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

#include <zlib.h>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcBackupArchive, "norvale.backup.archive")

namespace norvale {

namespace {

constexpr quint32 kUnixTypeMask = 0170000;
// A link stored with mode 0120777 leaves 0120000 under the mask, while a regular file with 0100644
// leaves 0100000.
constexpr quint32 kUnixLink = 0120000;
constexpr int kDeflateLevel = 6;

BackupError unreadable()
{
    return BackupError(BackupError::Reason::Corrupt, u"ملف النسخة الاحتياطية تالف ولا يمكن قراءته"_s);
}

BackupError unsafe(const QString &name)
{
    qCWarning(lcBackupArchive) << "refused archive entry" << name;
    return BackupError(BackupError::Reason::UnsafeEntry,
                       u"ملف النسخة الاحتياطية يحتوي على مسار غير آمن ولن تتم استعادته: "_s + name);
}

BackupError tooLarge()
{
    return BackupError(BackupError::Reason::TooLarge, u"ملف النسخة الاحتياطية أكبر من الحد المسموح"_s);
}

} // namespace

bool BackupArchive::isSafeEntryName(QStringView name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\'))
        return false;
    if (name.size() >= 2 && name[1] == u':')
        return false;  // a drive letter
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    // A directory entry ends in "/"; every segment before that must be a plain name.
    const QStringView body = name.endsWith(u'/') ? name.chopped(1) : name;
    // Empty segments count as unsafe too: "a//b" and "a/../b" are refused, while "a/b/" passes
    // because its final slash was cut off above.
    for (const QStringView segment : body.split(u'/')) {
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            return false;
    }
    return true;
}

QByteArray BackupArchive::write(const QList<Entry> &entries)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    BackupArchiveWriter writer(buffer);
    for (const Entry &entry : entries)
        writer.add(entry.name, entry.content);
    // The zip's central directory is written on closing, so the bytes are complete only after this
    // call.
    writer.finish();
    if (bytes.isEmpty())
        throw BackupError(BackupError::Reason::Failed, u"فشل إنشاء ملف النسخة الاحتياطية"_s);
    return bytes;
}

// The archive is written straight to `out`, which must therefore outlive the writer.
BackupArchiveWriter::BackupArchiveWriter(QIODevice &out) : m_zip(std::make_unique<QuaZip>(&out))
{
    m_zip->setUtf8Enabled(true);
    if (!m_zip->open(QuaZip::mdCreate))
        throw BackupError(BackupError::Reason::Failed, u"فشل إنشاء ملف النسخة الاحتياطية"_s);
}

BackupArchiveWriter::~BackupArchiveWriter() = default;

void BackupArchiveWriter::add(const QString &name, const QByteArray &content)
{
    QuaZipFile file(m_zip.get());
    QuaZipNewInfo info(name);
    info.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write counts as a failure, just like an entry that cannot be opened.
    if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, kDeflateLevel)
        || file.write(content) != content.size()) {
        throw BackupError(BackupError::Reason::Failed, u"فشل إنشاء ملف النسخة الاحتياطية"_s);
    }
    file.close();
    // Closing flushes the remaining compressed data, so an error can still surface after every
    // write succeeded.
    if (file.getZipError() != ZIP_OK)
        throw BackupError(BackupError::Reason::Failed, u"فشل إنشاء ملف النسخة الاحتياطية"_s);
}

void BackupArchiveWriter::finish()
{
    m_zip->close();
    if (m_zip->getZipError() != ZIP_OK)
        throw BackupError(BackupError::Reason::Failed, u"فشل إنشاء ملف النسخة الاحتياطية"_s);
}

QList<BackupArchive::Entry> BackupArchive::read(const QByteArray &zipBytes, const BackupLimits &limits)
{
    QList<Entry> entries;
    forEachEntry(zipBytes, limits, [&entries](const QString &name, const QByteArray &content) {
        entries.append({name, content});
    });
    return entries;
}

// Entries are visited as they are unpacked, so a bad entry throws after earlier ones have already
// reached `visit`. A caller that needs all or nothing must hold back its effects until this
// returns, as read does by returning its list only at the end.
void BackupArchive::forEachEntry(const QByteArray &zipBytes, const BackupLimits &limits,
                                 const std::function<void(const QString &name, const QByteArray &content)> &visit)
{
    // QBuffer takes a pointer to a non-const array; this copy shares its data with the original.
    QByteArray data = zipBytes;
    QBuffer buffer(&data);
    QuaZip zip(&buffer);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdUnzip))
        throw unreadable();
    // Refuses early by the count the archive states; the loop counts again as it walks.
    if (zip.getEntriesCount() > limits.maxEntries)
        throw tooLarge();

    // Runs across all entries, so the limit holds for the whole archive and not for each file.
    qint64 unpacked = 0;
    qint64 seen = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (++seen > limits.maxEntries)
            throw tooLarge();
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            throw unreadable();
        if (!isSafeEntryName(info.name))
            throw unsafe(info.name);
        // Archives made on Unix keep the file type in the upper half of the external attributes.
        if (((info.externalAttr >> 16) & kUnixTypeMask) == kUnixLink)
            throw unsafe(info.name);
        if (info.name.endsWith(u'/'))
            continue;
        // Subtracting avoids the overflow that adding a huge claimed size could cause, and the
        // difference cannot go negative because `unpacked` never passes the limit here. With a
        // limit of 100 and 70 unpacked, a claim of 30 passes and 31 is refused.
        if (info.uncompressedSize > static_cast<quint64>(limits.maxUnpackedBytes - unpacked))
            throw tooLarge();

        QuaZipFile file(&zip);
        if (!file.open(QIODevice::ReadOnly))
            throw unreadable();
        // The sizes in the archive are only claims: count what inflating really yields.
        QByteArray content;
        char chunk[64 * 1024];
        for (;;) {
            const qint64 got = file.read(chunk, sizeof chunk);
            if (got < 0)
                throw unreadable();
            if (got == 0)
                break;
            unpacked += got;
            // Checked before appending, so the content kept in memory never exceeds the limit.
            if (unpacked > limits.maxUnpackedBytes)
                throw tooLarge();
            content.append(chunk, static_cast<qsizetype>(got));
        }
        file.close();
        if (file.getZipError() != UNZ_OK)
            throw unreadable();  // a checksum that does not match
        visit(info.name, content);
    }
    // The loop ends both after the last entry and when moving on fails; only the error code tells
    // the two apart.
    if (zip.getZipError() != UNZ_OK)
        throw unreadable();
}

} // namespace norvale
