/*
 * Lets a product discount through to the repository only when the signed-in account's role in the
 * current shop permits it. applyDiscount asks mayApply first, and mayApply weighs the shop state,
 * the employee state and the account id together. The provider at the end supplies those sources
 * and ties their lifetime to the service's.
 */
#include "features/discounts/application/product_discount_service.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_auth.h"
#include "core/config/cloud_providers.h"
#include "features/employees/application/employee_providers.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/access_rules.h"

namespace norvale {

bool ProductDiscountService::mayApply(const QString &shopId) const
{
    // The role is known only for the current shop; a missing source counts as not known.
    const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::loading();
    // The role resolved below belongs to the current shop, so it would prove nothing about another
    // shop's id.
    if (!shop.shop || shop.shop->id != shopId)
        return false;
    const EmployeeState employee = m_services.employee ? m_services.employee->employeeState() : EmployeeState::failed();
    const std::optional<QString> account = m_services.accountId ? m_services.accountId() : std::nullopt;
    if (!account)
        return false;
    const std::optional<EmployeeRole> role = resolveEmployeeRole(employee, account, shop);
    // An unresolved role is an empty optional, which equals neither value, so it refuses.
    return role == EmployeeRole::owner || role == EmployeeRole::manager;
}

// The arguments are taken by value because the coroutine may suspend in the write after the
// caller's own strings are gone. A refusal travels in the task and surfaces where the caller
// awaits it.
QCoro::Task<void> ProductDiscountService::applyDiscount(QString shopId, QStringList productIds,
                                                        ProductDiscountChange change) const
{
    if (!mayApply(shopId))
        throw AppError(kNotAllowed);
    co_await m_services.repository->applyDiscount(std::move(shopId), std::move(productIds), std::move(change));
}

const Provider<ProductDiscountService> productDiscountServiceProvider{
    "productDiscountServiceProvider", [](ProviderContainer &c) {
        auto shop = c.read(shopControllerProvider);
        auto employee = c.read(currentEmployeeProvider);
        auto auth = c.read(firebaseAuthProvider);
        ProductDiscountService::Services services{c.read(productDiscountRepositoryProvider), shop.get(), employee.get(),
                                                  [auth]() -> std::optional<QString> {
                                                      // Asked anew at each check, so a sign-out or a
                                                      // change of account counts at the next call.
                                                      const std::optional<CloudUser> user = auth->currentUser();
                                                      if (!user)
                                                          return std::nullopt;
                                                      return user->uid;
                                                  }};
        // Services holds the shop and employee sources only as QPointer, which keeps nothing
        // alive. The deleter's captured handles do that for as long as the service exists.
        return std::shared_ptr<ProductDiscountService>(new ProductDiscountService(std::move(services)),
                                                       [shop, employee](ProductDiscountService *p) { delete p; });
    }};

} // namespace norvale
