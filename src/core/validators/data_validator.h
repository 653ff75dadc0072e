#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace norvale {

// Recognises ids that have the UUID shape: records under such ids are ghosts (left over from an
// earlier id scheme) and no listing shows them.
class DataValidator {
public:
    DataValidator() = delete;

    // False for none and for the empty text; otherwise true exactly when the whole text is
    // 8-4-4-4-12 hexadecimal digits, in any letter case.
    static bool isUuidFormat(const std::optional<QString> &text);
    static bool isUuidFormat(const QString &text) { return isUuidFormat(std::optional<QString>(text)); }

private:
    static const QRegularExpression &_uuidRegex();
};

} // namespace norvale
