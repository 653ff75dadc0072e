#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace norvale {

// Why a row of a bulk adjustment changes stock. Its wire text is the value's name.
enum class BulkAdjustReasonCode { purchase, stockFound, correction, damage, returnFromCustomer, initialCount };

struct BulkAdjustReasonCodeX {
    static QString wireName(BulkAdjustReasonCode code);
    // An absent text is a purchase (rows typed in the grid carry none). A text that is not a wire
    // name exactly, letter case included, is none: a typo in an imported sheet must not turn a
    // correction into a purchase, which rewrites the product's cost.
    static std::optional<BulkAdjustReasonCode> fromWire(const std::optional<QString> &text);
};

} // namespace norvale
