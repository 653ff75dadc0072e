#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace norvale {

// The answer of every input validator: the cleaned value, or the Arabic text to show.
struct ValidationResult {
    bool isValid = false;
    std::optional<QString> errorMessage;
    // A double for prices, a qint64 for quantities, text for the others; invalid on error.
    QVariant value;

    static ValidationResult success(QVariant value) { return {true, std::nullopt, std::move(value)}; }
    static ValidationResult error(QString message) { return {false, std::move(message), {}}; }
};

} // namespace norvale
