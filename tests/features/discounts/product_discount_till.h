/*
 * Puts a product discount repository, service and screen on top of the stores, sync and locks that
 * InventoryTill already has. A discount goes from the screen to the service, which is given the
 * shop, the employee and the account to judge by, and on to the repository. The rows come back
 * through the till's own product stream.
 */
#pragma once

// One till of the shop "owner1" with its products, stock movements and the product discount
// screen as the application assembles them, on the embedded backend, signed in as `uid` with the
// given employee record.

#include "features/inventory/inventory_till.h"

#include "features/discounts/application/product_discount_service.h"
#include "features/discounts/data/product_discount_repository.h"
#include "features/discounts/presentation/product_discount_management_screen.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"

#include <memory>

namespace norvale::test {

struct ProductDiscountTill : InventoryTill {
    static inline const QString kShop = QStringLiteral("owner1");

    // The lock is wrapped in a shared_ptr without an owner: it is the till's own lock object,
    // which the repository neither deletes nor keeps alive. It stays valid because the base class
    // is destroyed after these members.
    ProductDiscountTill(SharedCloud &cloud, const QString &uid, EmployeeState employeeState = EmployeeState::noRecord())
        : InventoryTill(cloud, uid), account(uid),
          shopSource(std::make_shared<ManualShopSource>(
              ShopState::of(ShopAccess{kShop, kShop, {{u"discountManagement"_s, true}}}))),
          employee(employeeState),
          repository(std::make_shared<ProductDiscountRepository>(
              machine.database, *machine.local, *machine.sync, &machine.auth,
              std::shared_ptr<KeyedLock>(std::shared_ptr<void>(), &layers.locks()),
              RepositoryEnvironment{&machine.clock, &machine.connectivity})),
          service(std::make_shared<ProductDiscountService>(ProductDiscountService::Services{
              repository, shopSource.get(), &employee, [this] { return std::optional<QString>(account); }}))
    {
    }

    // The screen's callbacks capture this till, so the till has to outlive the screen; the tests
    // declare it first.
    std::unique_ptr<ProductDiscountManagementScreen> openScreen()
    {
        auto screen = std::make_unique<ProductDiscountManagementScreen>(
            service, [this](const QString &shopId) { return products.getProductsStream(shopId); }, shopSource,
            [this] { return currentShopId(shopSource.get()); });
        screen->resize(480, 760);
        screen->show();
        return screen;
    }

    // Members are built in this order, and the service needs it: it takes raw pointers to the two
    // sources and reads `account` through `this`.
    QString account;
    std::shared_ptr<ManualShopSource> shopSource;
    ManualEmployeeSource employee;
    std::shared_ptr<ProductDiscountRepository> repository;
    std::shared_ptr<ProductDiscountService> service;
};

} // namespace norvale::test
