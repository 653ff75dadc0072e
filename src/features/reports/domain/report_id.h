#pragma once

#include "core/base/timestamp.h"

#include <QString>
#include <QStringView>

namespace norvale {

// The id of a cached report of a shop and an exact period: `prefix` followed by the first 10
// lower-case hexadecimal digits of the SHA-256 of "<shop>-<start>-<end>", each instant as UTC
// ISO-8601 text with "Z", milliseconds always and microseconds when they are not zero. Two
// requests share an entry exactly when both instants are equal.
QString cachedReportId(QStringView prefix, QStringView shopId, Timestamp start, Timestamp end);
// "2024-02-29T21:00:00.000Z", "…:00.000001Z".
QString reportIsoText(Timestamp instant);

} // namespace norvale
