#pragma once

#include <QJsonObject>

namespace norvale {

// The shop's assistant usage in the current month, in points.
struct QuotaInfo {
    int used = 0;
    int cap = 0;

    // cap − used, never below 0 nor above cap.
    int remaining() const;
    // used / cap within 0.0 to 1.0; 0 when cap is below 1.
    double fraction() const;

    // {"used", "cap"}: numbers truncated to integers, 0 when absent. Throws FormatError for a
    // member that is not a number.
    static QuotaInfo fromJson(const QJsonObject &object);

    friend bool operator==(const QuotaInfo &, const QuotaInfo &) = default;
};

} // namespace norvale
