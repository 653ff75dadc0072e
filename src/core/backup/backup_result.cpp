/*
 * Turns a backup's totals into a map, giving the size also as text in units of 1024 * 1024 bytes:
 * 1,572,864 reads "1.50".
 */
#include "core/backup/backup_result.h"

using namespace Qt::StringLiterals;

namespace norvale {

QVariantMap BackupStats::toJson() const
{
    return {
        {u"totalDocuments"_s, totalDocuments},
        {u"totalImages"_s, totalImages},
        {u"totalSizeBytes"_s, totalSizeBytes},
        {u"totalSizeMB"_s, QString::number(double(totalSizeBytes) / 1024.0 / 1024.0, 'f', 2)},
        {u"createdAt"_s, createdAt.toIso()},
    };
}

} // namespace norvale
