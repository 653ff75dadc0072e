/*
 * Writes the five counters as one line of text; each arg() call fills the lowest-numbered
 * placeholder still left.
 */
#include "core/images/image_migration_report.h"

using namespace Qt::StringLiterals;

namespace norvale {

QString ImageMigrationReport::toString() const
{
    return u"ImageMigrationReport(products=%1, composites=%2, logo=%3, missingFiles=%4, orphans=%5)"_s.arg(products)
        .arg(composites)
        .arg(logo)
        .arg(missingFiles)
        .arg(orphans);
}

} // namespace norvale
