#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace norvale {

// The two version comparisons of the update mechanisms.

// Forced update: the text before the first "+", of that the text before the first "-", trimmed,
// split on "."; each piece keeps only its digits 0-9 (a piece without any counts as 0).
// "1.4.2+17" -> 1 4 2, "2.0.0-beta.3" -> 2 0 0, "ver1.2" -> 1 2, "" -> 0.
QList<qint64> forceUpdateVersionParts(QStringView version);
// Negative, zero or positive as a is below, equal to or above b; a missing part counts as 0, so
// 1.2 equals 1.2.0 and 1.10 is above 1.9.
qint64 compareForceUpdateVersions(QStringView a, QStringView b);

// Update notice: true when `latest` is newer than `current` in their first three dot-separated
// whole numbers (a piece that is not one counts as 0, a missing one as 0). Build metadata after
// "+" is not part of the version: "1.2.3+4" is 1.2.3.
bool isNewerVersion(QStringView current, QStringView latest);

} // namespace norvale
