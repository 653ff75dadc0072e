#pragma once

#include "features/sales/data/sales_repository.h"
#include "features/sales/domain/sale.h"
#include "shared/features/access_sources.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace norvale {

// The sale controller's read of one sale: the sale of the current shop by id, as the repository
// answers it (this machine's copy at once, else none while the cloud's copy is fetched behind).
// None while the shop loads, after it failed, without a shop, and on any failure. The shop's state
// is taken as it is when called.
QCoro::Task<std::optional<Sale>> saleOfCurrentShop(ShopState shop, SalesRepository &repository, QString saleId);

} // namespace norvale
