#include "core/backup/backup_archive.h"
#include "shared/services/unified_excel_export_service.h"

#include "core/base/clock.h"

#include <QBuffer>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

class KeepBytes final : public FileExportService {
public:
    QByteArray bytes;
    bool exportBytesWithSaveDialog(const QByteArray &data, const QString &, const QString &) override
    {
        bytes = data;
        return true;
    }
    bool exportBytes(const QByteArray &, const QString &) override { return false; }
};

// The entries of a ZIP with their contents, read by QuaZip in this process.
QMap<QString, QByteArray> unzip(QByteArray bytes)
{
    QMap<QString, QByteArray> entries;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip))
        return entries;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        entries.insert(zip.getCurrentFileName(), file.readAll());
    }
    return entries;
}

} // namespace

// A process that holds QuaZip's ZIP code (backups, imports) exports a workbook, and both the
// workbook and a backup archive made afterwards open again.
TEST(UnifiedExcelExportTest, ExportsAndReopensInAProcessThatAlsoUsesQuaZip)
{
    // QuaZip at work before the export, as after a backup made earlier in the same run.
    const QByteArray before = BackupArchive::write({{u"metadata.json"_s, "{}"}});
    ASSERT_FALSE(before.isEmpty());

    KeepBytes files;
    const FakeClock clock(Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 5), QTime(11, 7), Qt::UTC)));
    UnifiedExcelExportService service(files, clock);
    ASSERT_TRUE(service.exportExcel({{u"شاي"_s, 12}}, u"فشل"_s, u"تقرير"_s, {u"المنتج"_s, u"الكمية"_s},
                                    u"المنتجات"_s, u"تم"_s));

    const QMap<QString, QByteArray> workbook = unzip(files.bytes);
    ASSERT_TRUE(workbook.contains(u"xl/workbook.xml"_s)) << workbook.keys().join(u' ').toStdString();
    EXPECT_TRUE(QString::fromUtf8(workbook.value(u"xl/workbook.xml"_s)).contains(u"المنتجات"_s));
    QString parts;
    for (const QByteArray &content : workbook)
        parts += QString::fromUtf8(content);
    EXPECT_TRUE(parts.contains(u"شاي"_s));
    EXPECT_TRUE(parts.contains(u"<v>12</v>"_s));

    const QList<BackupArchive::Entry> after =
        BackupArchive::read(BackupArchive::write({{u"data/products.json"_s, "[1]"}}), BackupLimits{});
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after.first().content, QByteArray("[1]"));
}
