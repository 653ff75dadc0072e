/*
 * Gathers the services a product form needs from the provider container and holds them by shared
 * pointer for as long as the form keeps this object. If a shop is known at construction, it also
 * subscribes to that shop's categories and keeps the latest list in shopCategories. The lookups
 * between category id and name read that list, so they find nothing until the first delivery. The
 * access rights and the shop id are worked out again on each call, while the category subscription
 * stays with the shop found at the start.
 */
#pragma once

#include "core/base/clock.h"
#include "core/config/cloud_providers.h"
#include "core/images/local_image_service.h"
#include "core/images_ui/network_image_cache.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "core/sync/sync_components.h"
#include "features/brands/application/brand_controller.h"
#include "features/brands/data/brand_repository.h"
#include "features/categories/data/category_repository.h"
#include "features/employees/application/employee_providers.h"
#include "features/products/application/catalogue_access.h"
#include "features/products/application/product_controller.h"
#include "features/products/application/product_entry_service.h"
#include "features/products/application/product_variant_controller.h"
#include "features/products/application/variant_aggregation_service.h"
#include "features/products/data/product_repository.h"
#include "features/products/presentation/widgets/product_image_widget.h"
#include "features/pos/application/pos_exchange_rate.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/services/image_picker.h"

namespace norvale {

// What the product form reads from the application, taken once when it opens.
struct ProductFormScreen::Services {
    // Members are initialised in the order they are declared, not in the order written here. The
    // body calls shopId(), which needs shop to be set already.
    explicit Services(ProviderContainer &c)
        : container(c), shop(c.read(currentShopSourceProvider)), employee(c.read(currentEmployeeProvider)),
          auth(c.read(firebaseAuthProvider)), products(c.read(productRepositoryProvider)),
          controller(c.read(productControllerProvider)), entry(c.read(productEntryServiceProvider)),
          variants(c.read(productVariantControllerProvider)), brands(c.read(brandControllerProvider)),
          brandRepository(c.read(brandRepositoryProvider)), sync(c.read(syncServiceProvider)),
          images(c.read(localImageServiceProvider)), networkImages(c.read(networkImageCacheProvider)),
          rate(c.read(posExchangeRateProvider)), picker(c.read(imagePickerProvider)),
          categories(c.read(categoryRepositoryProvider)), clock(c.read(clockProvider))
    {
        // Without a shop at this moment no stream is opened and shopCategories stays empty,
        // because nothing here subscribes later.
        if (const std::optional<QString> id = shopId()) {
            categoryStream = categories->getCategories(*id);
            categorySubscription = categoryStream->listen(&anchor, [this](const QList<Category> &list) {
                // The list is replaced before the callback runs, so onCategories already sees the
                // new categories through the lookups below.
                shopCategories = list;
                // The subscription starts inside the constructor, before an owner can assign
                // onCategories, so a delivery may find it empty.
                if (onCategories)
                    onCategories();
            });
        }
    }

    // A missing employee or shop source counts as still loading, and a missing auth service counts
    // as nobody signed in.
    CatalogueAccess access() const
    {
        const std::optional<CloudUser> user = auth ? auth->currentUser() : std::nullopt;
        return CatalogueAccess::resolve(employee ? employee->employeeState() : EmployeeState::loading(),
                                        user ? std::optional<QString>(user->uid) : std::nullopt,
                                        shop ? shop->shopState() : ShopState::loading());
    }
    std::optional<QString> shopId() const
    {
        const ShopState s = shop ? shop->shopState() : ShopState::loading();
        return s.shop ? std::optional<QString>(s.shop->id) : std::nullopt;
    }
    // Lends raw pointers that this object's shared pointers keep alive, so the result must not
    // outlive the Services it came from.
    ProductPictureServices pictures() const { return {images.get(), nullptr, networkImages.get()}; }
    std::optional<QString> categoryNameOf(const QString &id) const
    {
        for (const Category &c : shopCategories)
            if (c.id == id)
                return c.name;
        return std::nullopt;
    }
    // Trims the stored name but not the argument, so callers pass a trimmed name: a stored " Tea "
    // is found by "Tea" but not by "Tea ". The comparison is case sensitive, and of two equal
    // names the first in the list wins.
    std::optional<QString> categoryIdOf(const QString &name) const
    {
        for (const Category &c : shopCategories)
            if (c.name.trimmed() == name)
                return c.id;
        return std::nullopt;
    }
    // Names come trimmed and in list order. Blank ones are dropped and duplicates are kept.
    QStringList shopCategoryNames() const
    {
        QStringList names;
        for (const Category &c : shopCategories)
            if (!c.name.trimmed().isEmpty())
                names.append(c.name.trimmed());
        return names;
    }

    ProviderContainer &container;
    std::shared_ptr<CurrentShopSource> shop;
    std::shared_ptr<CurrentEmployee> employee;
    std::shared_ptr<CloudAuth> auth;
    std::shared_ptr<ProductRepository> products;
    std::shared_ptr<ProductController> controller;
    std::shared_ptr<ProductEntryService> entry;
    std::shared_ptr<ProductVariantController> variants;
    std::shared_ptr<BrandController> brands;
    std::shared_ptr<BrandRepository> brandRepository;
    std::shared_ptr<SyncService> sync;
    std::shared_ptr<LocalImageService> images;
    std::shared_ptr<NetworkImageCache> networkImages;
    std::shared_ptr<PosExchangeRate> rate;
    std::shared_ptr<ImagePicker> picker;
    std::shared_ptr<CategoryRepository> categories;
    std::shared_ptr<Clock> clock;
    QObject anchor;
    std::shared_ptr<ListDeltaStream<Category>> categoryStream;
    // Declared after categoryStream, so it is destroyed before this object lets go of the stream.
    DeltaSubscription categorySubscription;
    QList<Category> shopCategories;
    std::function<void()> onCategories;
};

} // namespace norvale
