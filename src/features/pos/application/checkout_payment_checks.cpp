/*
 * Finds what should stop or question a sale before it is recorded, and words failures for the
 * cashier. The cost check looks up each line's cost in the stock layers and falls back to the
 * line's own cost, which gives a refusal or a list of noted lines; warningText turns that list
 * into a question, and warnsOwner tells whether the current user is the owner. The rate check
 * needs only the cart and whether the rate is the shop's own. The failure texts come from
 * ErrorMapper.
 */
#include "features/pos/application/checkout_payment_checks.h"

#include "core/cloud/cloud_auth.h"
#include "core/config/cloud_providers.h"
#include "features/employees/application/employee_providers.h"
#include "features/employees/application/current_employee.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/pos/application/pos_exchange_rate.h"
#include "features/sales/application/sales_controller.h"
#include "features/sales/data/sales_repository.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/access_rules.h"
#include "shared/utils/error_mapper.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCheckoutChecks, "norvale.pos.checkout.checks")

namespace norvale {

CheckoutCostCheck::Services CheckoutCostCheck::Services::of(ProviderContainer &container)
{
    return {container.read(costLayerRepositoryProvider), container.read(inventoryRepositoryProvider)};
}

CheckoutCostCheck::CheckoutCostCheck(Services services) : m_services(std::move(services)) {}

// The arguments are taken by value because the coroutine still reads them after it suspends. The
// first line without any cost ends the check, so later lines are not looked at; an empty shop id
// gives empty findings.
QCoro::Task<CheckoutCostFindings> CheckoutCostCheck::check(QString shopId, QList<CartItem> lines) const
{
    CheckoutCostFindings findings;
    if (shopId.isEmpty())
        co_return findings;
    // Kept in the frame: the check may outlive the caller that started it.
    const Services services = m_services;
    for (const CartItem &line : std::as_const(lines)) {
        // Completion costs a bundle through its components, never under the bundle's own id.
        if (line.isComposite && line.compositeComponents)
            continue;
        double layerCost = 0;
        // The conversion is inside the try too, so a failure of either call leaves layerCost at 0
        // and the line goes on to the test of its own cost.
        try {
            // The quantity and the layers completion takes, so the figure is the one it records.
            const int internal = services.inventory->convertSaleQuantityToInternal(
                line.productId, SalesRepository::roundedQuantity(line.quantity), shopId, line.unit);
            const FifoConsumptionResult result = co_await services.costLayers->calculateCostOfGoodsSoldWithValidation(
                line.productId, shopId, line.variantId, internal);
            layerCost = result.totalCost;
        } catch (const std::exception &e) {
            // Completion falls back to the line's own cost then, as it does for no layer cost.
            qCWarning(lcCheckoutChecks) << "layers of" << line.productId << "not read:" << e.what();
        }
        if (layerCost > 0)
            continue;
        const QString name = line.fullDisplayName();
        // A line with no layer cost but an own cost of 500 is noted and the check goes on; with an
        // own cost of 0 it is refused.
        if (line.totalCostPriceInPrimaryCurrency() > 0) {
            findings.notedLines.append(name);
            continue;
        }
        // The exception is built for its message alone and isn't thrown, so the refusal reads the
        // same as that error.
        findings.refusal = NoCostBasisException(name).message();
        co_return findings;
    }
    co_return findings;
}

// An empty list still gives the heading and the question, so call it only with names to show.
QString CheckoutCostCheck::warningText(const QStringList &names)
{
    QString text = u"المنتجات التالية ليس لها سعر شراء مسجل:"_s + u"\n\n"_s;
    for (const QString &name : names)
        text += u"• "_s + name + u'\n';
    text += u"\n"_s + u"تكلفتها راح تنحسب من سعر الشراء المسجّل بالمنتج."_s + u'\n' + u"هل تريد المتابعة؟"_s;
    return text;
}

bool CheckoutCostCheck::warnsOwner(const EmployeeState &employee, const std::optional<QString> &accountId,
                                   const ShopState &shop)
{
    return resolveEmployeeRole(employee, accountId, shop) == EmployeeRole::owner;
}

// Gathers the current state and leaves the decision to the overload above. With nobody signed in,
// the account id stays empty.
bool CheckoutCostCheck::warnsOwner(ProviderContainer &container)
{
    const ShopState shop = container.read(shopControllerProvider)->shopState();
    const EmployeeState employee = container.read(currentEmployeeProvider)->employeeState();
    std::optional<QString> accountId;
    if (const std::optional<CloudUser> user = container.read(firebaseAuthProvider)->currentUser())
        accountId = user->uid;
    return warnsOwner(employee, accountId, shop);
}

bool CheckoutRateCheck::hasDollarLines(const CartState &cart)
{
    // One such line is enough; an empty cart has none.
    return std::any_of(cart.items.cbegin(), cart.items.cend(),
                       [](const CartItem &line) { return line.selectedCurrency == u"USD"_s; });
}

std::optional<QString> CheckoutRateCheck::refusal(const CartState &cart, bool isShopRate)
{
    // A shop rate settles it without looking at the lines, and a cart without dollar lines needs
    // no rate.
    if (isShopRate || !hasDollarLines(cart))
        return std::nullopt;
    return kNoShopRate;
}

std::optional<QString> CheckoutRateCheck::refusal(const CartState &cart, const PosExchangeRate &rate)
{
    return refusal(cart, rate.isShopRate());
}

QString CheckoutFailure::text(const std::exception &error, const QString &fallback)
{
    return ErrorMapper::getMessageAsShown(error, fallback);
}

// For an error held as a pointer, so the caller needn't rethrow it to get its text.
QString CheckoutFailure::text(const std::exception_ptr &error, const QString &fallback)
{
    return ErrorMapper::getMessageAsShown(error, fallback);
}

} // namespace norvale
