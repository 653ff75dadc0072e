#pragma once

#include <QString>
#include <QStringView>

namespace norvale {

// A file name built from outside text (a shop name, a caller's proposal) made safe to join to a
// folder: no path separators, no "..", no control characters and none of the characters Windows
// refuses in names. A name with nothing left becomes `fallback`.
QString sanitizeFileName(QStringView name, QStringView fallback);

} // namespace norvale
