#pragma once

#include "features/online_orders/application/pending_orders_count.h"

#include <QSet>
#include <QString>

#include <optional>

namespace norvale {

// When the bell rings. It compares the sets of pending order ids, not their counts, so an update
// that brings one order while another is accepted still rings. The first list of a shop is the
// baseline and rings nothing; no shop, a loading shop or a new shop starts a new baseline; an error
// changes nothing.
class PendingOrderAlert {
public:
    // The number of pending orders this state holds that the one before did not; none when
    // nothing rings.
    std::optional<int> take(PendingOrdersCount::Phase phase, const QSet<QString> &pendingIds);
    bool hasBaseline() const { return m_baseline.has_value(); }

private:
    std::optional<QSet<QString>> m_baseline;
};

} // namespace norvale
