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
    // Any stored date shape (see _parseTimestamp) as a Timestamp of microsecond precision.
    static std::optional<Timestamp> parseLegacyDate(const QVariant &value);
};

} // namespace norvale
