/*
 * Builds the one-line text form of the report, each chained arg() filling the lowest-numbered
 * placeholder still left.
 */
#include "core/images/orphan_cleanup_report.h"

using namespace Qt::StringLiterals;

namespace norvale {

QString OrphanCleanupReport::toString() const
{
    return u"OrphanCleanupReport(products=%1, composites=%2, subdocs=%3, errors=%4)"_s.arg(products)
        .arg(composites)
        .arg(subdocs)
        .arg(errors);
}

} // namespace norvale
