#pragma once

#include "core/presentation/app_routes.h"
#include "features/products/domain/product.h"

#include <QWidget>

namespace norvale {

class ProviderContainer;

// The supplier list as the application opens it (the drawer, the guide, the cash dashboard):
// its details pages open an order's detail page. A source `access` does not give is the
// application's own.
QWidget *supplierListPage(ProviderContainer &container, AppAccess access, QWidget *parent);
// The comparison of the product's suppliers.
QWidget *supplierComparisonPage(ProviderContainer &container, AppAccess access, Product product, QWidget *parent);

} // namespace norvale
