#pragma once

#include "core/providers/provider_container.h"
#include "features/discounts/data/product_discount_repository.h"
#include "shared/features/access_sources.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

// The rule above the product discount write: only the current shop's owner account or a manager
// sets or removes a standing discount, and only on the current shop.
class ProductDiscountService {
public:
    static inline const QString kNotAllowed = QStringLiteral("ما عندك صلاحية تطبيق خصومات على المنتجات");

    struct Services {
        std::shared_ptr<ProductDiscountRepository> repository;
        QPointer<CurrentShopSource> shop;
        QPointer<CurrentEmployeeSource> employee;
        // The signed-in account's id; none while nobody is signed in.
        std::function<std::optional<QString>()> accountId;
    };

    explicit ProductDiscountService(Services services) : m_services(std::move(services)) {}

    // Throws AppError kNotAllowed before anything is read unless the resolved role is owner or
    // manager in the shop `shopId`, which must be the current shop; then writes the change onto
    // every product (all of them or none).
    QCoro::Task<void> applyDiscount(QString shopId, QStringList productIds, ProductDiscountChange change) const;

    bool mayApply(const QString &shopId) const;

private:
    Services m_services;
};

// Over the container's product discount repository, shop controller, the account's employee
// record and sign-in.
extern const Provider<ProductDiscountService> productDiscountServiceProvider;

} // namespace norvale
