#pragma once

#include "core/providers/provider_container.h"
#include "features/products/presentation/product_detail_screen.h"

namespace norvale {

// The detail screen's services from the application's container, over the given sources (the
// container's own where one is null); the pages it opens are left to the caller.
ProductDetailServices productDetailServices(ProviderContainer &container, CurrentShopSource *shop,
                                            CurrentEmployeeSource *employee, SignedInAccountSource *account);

} // namespace norvale
