#pragma once

#include <QVariant>
#include <QVariantMap>

namespace norvale {

// A picture reference that only this machine can open: text beginning with "local://",
// "file://" or "/data/". Such a value never goes into a queued shop write; the picture's own
// upload puts the download address in the cloud.
bool isLocalReference(const QVariant &value);
// The map without the keys whose value is such a reference, and with such references dropped
// from list values.
QVariantMap withoutLocalReferences(QVariantMap map);

} // namespace norvale
