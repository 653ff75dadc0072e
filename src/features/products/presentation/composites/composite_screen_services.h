#pragma once

#include "core/base/clock.h"
#include "core/config/cloud_providers.h"
#include "core/images/local_image_service.h"
#include "core/images_ui/network_image_cache.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "core/sync/sync_components.h"
#include "features/employees/application/employee_providers.h"
#include "features/products/application/catalogue_access.h"
#include "features/products/application/catalogue_providers.h"
#include "features/products/application/composite_product_controller.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/services/image_picker.h"

#include <memory>
#include <optional>

namespace norvale {

// What the bundle list and the bundle editor read from the application, taken once when they
// open. Both read the whole catalogue (baseProductsProvider): a search typed at the till must not
// empty a bundle's figures or the product sheet.
struct CompositeScreenServices {
    explicit CompositeScreenServices(ProviderContainer &c)
        : container(c), shop(c.read(currentShopSourceProvider)), employee(c.read(currentEmployeeProvider)),
          auth(c.read(firebaseAuthProvider)), composites(c.read(compositeProductControllerProvider)),
          products(c.read(baseProductsProvider)), clock(c.read(clockProvider))
    {
    }

    ShopState shopState() const { return shop ? shop->shopState() : ShopState::loading(); }
    std::optional<QString> shopId() const
    {
        const ShopState s = shopState();
        if (!s.shop || s.shop->id.isEmpty())
            return std::nullopt;
        return s.shop->id;
    }
    bool shopFeature(const QString &key) const
    {
        const ShopState s = shopState();
        return s.shop && s.shop->shopFeatures.value(key).toBool();
    }
    CatalogueAccess access() const
    {
        const std::optional<CloudUser> user = auth ? auth->currentUser() : std::nullopt;
        return CatalogueAccess::resolve(employee ? employee->employeeState() : EmployeeState::loading(),
                                        user ? std::optional<QString>(user->uid) : std::nullopt, shopState());
    }
    // Const, so that a loop over it never detaches (and copies) the shared catalogue.
    const QList<Product> productList() const
    {
        return products ? products->state().listOrEmpty() : QList<Product>();
    }

    ProviderContainer &container;
    std::shared_ptr<CurrentShopSource> shop;
    std::shared_ptr<CurrentEmployee> employee;
    std::shared_ptr<CloudAuth> auth;
    std::shared_ptr<CompositeProductController> composites;
    std::shared_ptr<BaseProducts> products;
    std::shared_ptr<Clock> clock;
};

} // namespace norvale
