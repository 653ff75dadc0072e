#pragma once

#include "core/providers/provider_container.h"
#include "features/products/presentation/product_detail_screen.h"
#include "features/products/presentation/variant_manager_screen.h"

namespace norvale {

// The variant manager's services from the application's container, over the given sources.
VariantManagerServices variantManagerServices(ProviderContainer &container, CurrentShopSource *shop,
                                              CurrentEmployeeSource *employee, SignedInAccountSource *account);
// The variant manager page of a product, as the detail screen and the form open it.
QWidget *variantManagerPage(ProviderContainer &container, CurrentShopSource *shop, CurrentEmployeeSource *employee,
                            SignedInAccountSource *account, const Product &product, const QString &shopId,
                            QWidget *parent = nullptr);

// The detail screen's services from the application's container, over the given sources (the
// container's own where one is null); the variant manager is wired, the other pages it opens are
// left to the caller.
ProductDetailServices productDetailServices(ProviderContainer &container, CurrentShopSource *shop,
                                            CurrentEmployeeSource *employee, SignedInAccountSource *account);

} // namespace norvale
