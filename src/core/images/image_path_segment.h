#pragma once

#include <QStringView>

namespace norvale {

// Whether one segment of a picture reference or of a store object path may become one component
// of a path under the pictures folder. Such text arrives from cloud documents, backups and
// download addresses, so anything that could climb out of the folder, name a root or a drive,
// or change meaning on another platform is refused: empty, ".", "..", a segment of only dots and
// spaces (Windows trims those to ".."), "/", "\", ":" (drive letters and alternate streams) and
// control characters.
bool isSafePathSegment(QStringView segment);

} // namespace norvale
