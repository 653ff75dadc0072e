/*
 * Reads the used and allowed points from the reply as whole numbers and derives what is left and
 * the share used.
 */
#include "features/ai_assistant/domain/quota_info.h"

#include "features/ai_assistant/domain/reply_members.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
int truncated(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return 0;
    // Clamped while still a double, because converting one outside the range of int is undefined.
    const double t = std::trunc(*value);
    return int(std::clamp(t, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}
} // namespace

int QuotaInfo::remaining() const
{
    // A negative cap would put the upper bound below the lower one, hence the max. Used 120 of 100
    // gives 0.
    return std::clamp(cap - used, 0, std::max(cap, 0));
}

double QuotaInfo::fraction() const
{
    if (cap < 1)
        return 0.0;
    return std::clamp(double(used) / double(cap), 0.0, 1.0);
}

QuotaInfo QuotaInfo::fromJson(const QJsonObject &object)
{
    return QuotaInfo{truncated(reply_members::number(object, u"used"_s)), truncated(reply_members::number(object, u"cap"_s))};
}

} // namespace norvale
