#pragma once

#include "core/base/timestamp.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace norvale {

class RepositoryDateHelpers {
public:
    static std::optional<QDateTime> timestampToDateTime(const std::optional<Timestamp> &timestamp);
    // "2024-05-01T07:00:00.000Z", with three more digits when the microseconds are not zero.
    static std::optional<QString> timestampToIso8601(const std::optional<Timestamp> &timestamp);
    // The same rendering in the machine's local time and without a zone designator:
    // "2024-05-01T10:00:00.000".
    static QString timestampToLocalIso8601(const Timestamp &timestamp);
    // The same rendering in Iraq time: what a shop's clock showed, read back as the same instant
    // by parseLegacyDate whatever zone the machine is set to.
    static QString timestampToIraqIso8601(const Timestamp &timestamp);
    // Any stored date shape (see _parseTimestamp) as a Timestamp of microsecond precision.
    static std::optional<Timestamp> parseLegacyDate(const QVariant &value);
};

} // namespace norvale
