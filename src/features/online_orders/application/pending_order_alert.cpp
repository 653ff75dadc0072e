#include "features/online_orders/application/pending_order_alert.h"

namespace norvale {

std::optional<int> PendingOrderAlert::take(PendingOrdersCount::Phase phase, const QSet<QString> &pendingIds)
{
    using Phase = PendingOrdersCount::Phase;
    switch (phase) {
    case Phase::error:
        return std::nullopt;
    case Phase::loading:
    case Phase::shopless:
        // The shopless 0 counts nobody's orders: the shop that loads next is a baseline, not a rise.
        m_baseline.reset();
        return std::nullopt;
    case Phase::data:
        break;
    }
    if (!m_baseline) {
        m_baseline = pendingIds;
        return std::nullopt;
    }
    int arrived = 0;
    for (const QString &id : pendingIds) {
        if (!m_baseline->contains(id))
            ++arrived;
    }
    m_baseline = pendingIds;
    if (arrived == 0)
        return std::nullopt;
    return arrived;
}

} // namespace norvale
