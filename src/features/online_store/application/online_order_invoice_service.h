#pragma once

#include "core/providers/provider_container.h"
#include "features/online_store/domain/online_order.h"
#include "features/sales/domain/sale.h"

#include <QString>

#include <optional>

namespace norvale {

// An online order printed or shared through the point-of-sale receipt: the order as an in-memory
// sale, never stored, queued or counted anywhere; and the status text of the order's message to
// its customer. Holds no state.
class OnlineOrderInvoiceService {
public:
    static inline const QString kEmployeeId = QStringLiteral("online");
    static inline const QString kSaleType = QStringLiteral("online");

    // The order as a sale: one cart line per order line, priced in the order's currency (a dollar
    // order's lines in `pricesUsd`, a dinar order's in `pricesIqd`), one payment of the whole total
    // by the order's method, nothing due, no client. A dollar order's totals in dinars are its total
    // at `usdToIqdRate` (the rate its cash is booked at), which the sale carries as its rate; without
    // a rate they stay the total, with no rate carried.
    Sale convertToSale(const OnlineOrder &order, std::optional<double> usdToIqdRate = std::nullopt) const;
    // The status as the customer's message words it.
    QString getStatusArabic(const OnlineOrder &order) const;
};

extern const Provider<OnlineOrderInvoiceService> onlineOrderInvoiceServiceProvider;

} // namespace norvale
