/*
 * Answers both requests to change a completed sale by throwing a SaleStateError at once, without
 * looking at the arguments; the provider builds the service over the container's sales repository.
 */
#include "features/sales/application/sale_editing_service.h"

#include "features/sales/data/sales_repository.h"

namespace norvale {

void SaleEditingService::editCompletedSale(const Sale &, const QString &) const
{
    throw SaleStateError(kEditRefused);
}

void SaleEditingService::deleteCompletedSale(const QString &, const Sale &, const QString &) const
{
    throw SaleStateError(kDeleteRefused);
}

const Provider<SaleEditingService> saleEditingServiceProvider{"saleEditingServiceProvider", [](ProviderContainer &c) {
    return std::make_shared<SaleEditingService>(c.read(salesRepositoryProvider));
}};

} // namespace norvale
