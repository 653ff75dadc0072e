/*
 * Reads one sale for the shop state it is handed, and folds an unusable shop and a thrown
 * std::exception into the same empty answer.
 */
#include "features/sales/application/sale_lookup.h"

#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcSaleLookup, "norvale.sales.lookup")

namespace norvale {

QCoro::Task<std::optional<Sale>> saleOfCurrentShop(ShopState shop, SalesRepository &repository, QString saleId)
{
    if (shop.status != LoadStatus::loaded || !shop.shop || shop.shop->id.isEmpty())
        co_return std::nullopt;
    // The await stays inside the try, so a failure after suspension is caught too.
    try {
        co_return co_await repository.getSaleById(shop.shop->id, saleId);
    } catch (const std::exception &e) {
        qCWarning(lcSaleLookup) << "sale" << saleId << "not read:" << e.what();
    }
    co_return std::nullopt;
}

} // namespace norvale
