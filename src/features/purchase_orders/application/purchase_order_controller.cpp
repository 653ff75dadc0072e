/*
 * Saves purchase orders with their amounts converted to the primary currency, and books received
 * goods together with optional price changes. Both operations share one busy flag, so neither
 * starts while the other runs, and both report through the state: loading at the start, then
 * cleared or holding a message. A receipt is checked in full against the stored order before its
 * saga begins, and is committed at the end as one unit. A save can instead join a saga of its
 * caller, and then failures are thrown and not just reported as false.
 */
#include "features/purchase_orders/application/purchase_order_controller.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_auth.h"
#include "core/config/cloud_providers.h"
#include "core/data/saga_scope.h"
#include "features/pos/application/current_shop_id.h"
#include "features/products/data/product_repository.h"
#include "features/products/domain/product.h"
#include "features/purchase_orders/data/purchase_order_repository.h"
#include "features/settings/data/exchange_rate_repository.h"
#include "shared/utils/error_mapper.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPointer>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcPurchaseOrderController, "norvale.purchaseorders.controller")

namespace norvale {

namespace {

// What the screens show: a refusal's Arabic message as it stands, a cloud or network failure its
// mapped sentence, anything else the general one.
QString messageOf(const std::exception &e)
{
    return ErrorMapper::getMessageAsShown(e, u"صار خطأ — حاول مرة ثانية"_s);
}

// The part of a line key before its first "__".
QString productOfKey(const QString &key)
{
    const qsizetype at = key.indexOf(u"__"_s);
    return at < 0 ? key : key.left(at);
}

// Rebuilds a caller's key with the same function the order lines use, so the two can be compared.
// "p1", "p1__" and "p1__ " all become the key of p1 without a variant, while "p1__ v2 " becomes
// that of p1 with v2.
QString normalisedKey(const QString &key)
{
    const qsizetype at = key.indexOf(u"__"_s);
    if (at < 0)
        return PurchaseOrderItem::lineKey(key, std::nullopt);
    const QString variant = key.mid(at + 2).trimmed();
    return PurchaseOrderItem::lineKey(key.left(at), variant.isEmpty() ? std::nullopt : std::optional<QString>(variant));
}

// Keeps the busy flag up for one run, whatever way it ends.
struct BusyFlag {
    // Create it only after m_busy was found false: a second flag ending first would clear m_busy
    // under the run that is still going.
    explicit BusyFlag(bool &flag) : m_flag(flag) { m_flag = true; }
    ~BusyFlag() { m_flag = false; }
    bool &m_flag;
};

} // namespace

PurchaseOrderController::PurchaseOrderController(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
}

void PurchaseOrderController::setState(PurchaseOrderControllerState state)
{
    // The state is stored before the signal, so a listener that reads it back gets the new one.
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

// An optional hook called ahead of named stages of a receipt. The calls sit inside the try block
// there, so a hook that throws makes the receipt fail before its commit.
void PurchaseOrderController::step(const QString &name) const
{
    if (m_services.beforeStep)
        m_services.beforeStep(name);
}

// Without an id the order is added, otherwise updated; documentId matters only when adding. When a
// saga is passed, the caller owns its commit and learns of a refusal or failure by exception;
// without one the result is false.
QCoro::Task<bool> PurchaseOrderController::upsertPurchaseOrder(PurchaseOrder order, SagaScope *saga,
                                                              std::optional<QString> documentId)
{
    // A refusal for being busy leaves the state alone, because it belongs to the save or receipt
    // that is running.
    if (m_busy) {
        if (saga)
            throw AppError(kBusy);
        co_return false;
    }
    const std::optional<QString> shopId = m_services.currentShopId ? m_services.currentShopId() : std::nullopt;
    if (!shopId || shopId->isEmpty()) {
        setState({false, kNoShop});
        if (saga)
            throw AppError(kNoShop);
        co_return false;
    }
    BusyFlag busy(m_busy);
    // The controller can be destroyed while a call below is awaited; the state is then left unset.
    QPointer<PurchaseOrderController> alive(this);
    setState({true, std::nullopt});
    try {
        // Stays 1 for an order that is not in USD, so its amounts carry over unchanged.
        double multiplier = 1;
        if (order.transactionCurrency == u"USD"_s) {
            std::optional<double> kept;
            if (order.id && !order.id->isEmpty()) {
                // An edit keeps the rate the order was priced at: unchanged lines keep their cost.
                const std::optional<PurchaseOrder> stored = m_services.orders->storedOrder(*shopId, *order.id);
                // An order stored in another currency, or without a usable rate, has nothing to
                // keep and gets a current rate below.
                if (stored && stored->transactionCurrency == u"USD"_s && stored->exchangeRateUsed) {
                    bool ok = false;
                    const double rate = stored->exchangeRateUsed->value(u"usdToIqdRate"_s).toDouble(&ok);
                    if (ok && std::isfinite(rate) && rate > 0) {
                        kept = rate;
                        // The whole stored map is taken over, its timestamp included, in place of
                        // whatever the caller passed.
                        order.exchangeRateUsed = stored->exchangeRateUsed;
                    }
                }
            }
            if (!kept) {
                const ExchangeRate rate = co_await m_services.rates->getExchangeRate(*shopId);
                // A fallback rate is refused, as costs fixed at a guessed rate would stay with the
                // order through later edits. The negated comparison also catches NaN, which a
                // plain "<= 0" would let through.
                if (rate.isFallback || !(rate.usdToIqdRate > 0) || !std::isfinite(rate.usdToIqdRate))
                    throw AppError(kNoRate, AppError::Kind::General, u"failed-precondition"_s);
                kept = rate.usdToIqdRate;
                // This snapshot is what a later edit reads back, so the key must match the one
                // looked up above.
                order.exchangeRateUsed = QVariantMap{
                    {u"usdToIqdRate"_s, rate.usdToIqdRate},
                    {u"timestamp"_s, rate.lastUpdated.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
            }
            multiplier = *kept;
        }
        // At a rate of 1,500 a total of 200 USD becomes 300,000 and a line cost of 20 USD becomes
        // 30,000. An order first priced at 1,500 keeps these figures on edit even if the current
        // rate is 1,520.
        order.totalInPrimaryCurrency = order.totalAmount * multiplier;
        for (PurchaseOrderItem &line : order.items)
            line.costPriceInPrimaryCurrency = line.costPriceInTransactionCurrency * multiplier;
        if (!order.id || order.id->isEmpty())
            (void)co_await m_services.orders->addPurchaseOrder(*shopId, order, saga, documentId);
        else
            co_await m_services.orders->updatePurchaseOrder(*shopId, order, saga);
    } catch (const std::exception &e) {
        qCWarning(lcPurchaseOrderController) << "purchase order not saved:" << e.what();
        if (alive)
            setState({false, messageOf(e)});
        // Rethrown so that the owner of the saga does not commit the rest without this order.
        if (saga)
            throw;
        co_return false;
    }
    if (alive)
        setState({false, std::nullopt});
    co_return true;
}

// Only the id of `order` is used; quantities and names come from the stored order, as the copy on
// screen may be out of date. The result is false for a refusal or failure, with the reason in the
// state, except when another run is busy and the state stays as it is.
QCoro::Task<bool> PurchaseOrderController::receiveItems(PurchaseOrder order, QMap<QString, int> receivedQuantities,
                                                        QMap<QString, QString> batchNumbers,
                                                        QMap<QString, Timestamp> expiryDates,
                                                        std::optional<QMap<QString, QVariantMap>> priceUpdates)
{
    // A second press while the first receipt runs books nothing.
    if (m_busy)
        co_return false;
    const std::optional<QString> shopId = m_services.currentShopId ? m_services.currentShopId() : std::nullopt;
    const std::optional<QString> userId = m_services.currentUserId ? m_services.currentUserId() : std::nullopt;
    if (!shopId || shopId->isEmpty() || !userId || userId->isEmpty() || !order.id || order.id->isEmpty()) {
        setState({false, kMissingIds});
        co_return false;
    }
    BusyFlag busy(m_busy);
    QPointer<PurchaseOrderController> alive(this);
    const QString orderId = *order.id;
    setState({true, std::nullopt});
    try {
        const std::optional<PurchaseOrder> stored = co_await m_services.orders->getPurchaseOrderById(*shopId, orderId);
        if (!stored)
            throw AppError(kNoStoredOrder);
        // The check against the stored order: the sum of what remains of a key's lines.
        QMap<QString, int> asked;
        // Keys that differ only in spelling are added up before the check: "p1" with 2 and "p1__"
        // with 3 ask for 5 together. Checked one by one, each could pass while the sum exceeds
        // what remains.
        for (auto it = receivedQuantities.cbegin(); it != receivedQuantities.cend(); ++it)
            asked[normalisedKey(it.key())] += it.value();
        // What remains of each key's lines, and the name of its first line.
        QHash<QString, std::pair<int, QString>> left;
        // Lines with the same key pool their remainders: one with 4 and one with 6 left allow a
        // receipt of 10.
        for (const PurchaseOrderItem &line : stored->items) {
            auto at = left.find(line.lineKey());
            if (at == left.end())
                at = left.insert(line.lineKey(), {0, line.productName});
            at->first += line.remainingQuantity();
        }
        // One bad key refuses the entire receipt. A key unknown to the order is refused even with
        // quantity 0, while asking for exactly what remains is accepted.
        for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
            const auto at = left.constFind(it.key());
            const bool found = at != left.cend();
            const int remaining = found ? at->first : 0;
            const QString name = found ? at->second : QString();
            if (!found)
                throw AppError(PurchaseOrderRepository::kLineNotInOrder + productOfKey(it.key()));
            if (it.value() > remaining) {
                qCInfo(lcPurchaseOrderController) << "receipt of" << it.value() << "of" << it.key() << "refused;"
                                                  << remaining << "remain";
                throw AppError(PurchaseOrderRepository::aboveRemainingMessage(name, remaining));
            }
        }

        // Opened only after the checks, so a refused receipt never starts a saga.
        SagaScope saga = m_services.orders->beginReceipt(orderId);
        QStringList productIds;
        // Lines with quantity 0 bring no product into the list, but a product with a new price is
        // included even if none of it arrives. The same id can appear more than once, for example
        // for two variants of one product.
        for (auto it = receivedQuantities.cbegin(); it != receivedQuantities.cend(); ++it) {
            if (it.value() > 0)
                productIds.append(productOfKey(it.key()));
        }
        if (priceUpdates)
            productIds += priceUpdates->keys();
        // Comes before the first staged write, so the list must already cover the products changed
        // by both the prices and the goods.
        co_await m_services.orders->holdReceiptKeys(saga, *shopId, orderId, productIds);
        if (priceUpdates && !priceUpdates->isEmpty()) {
            step(u"prices"_s);
            co_await _updateProductPrices(*shopId, *priceUpdates, saga);
        }
        // Gets the quantities under the caller's own keys; the merged map serves only the check
        // above.
        co_await m_services.orders->receivePartialPurchaseOrder(batchNumbers, expiryDates, receivedQuantities, orderId,
                                                                *shopId, *userId, &saga,
                                                                [this](const QString &name) { step(name); });
        // The last point at which a throwing hook can still stop the receipt; after the commit,
        // prices and goods stand together.
        step(u"commit"_s);
        saga.commit();
    } catch (const std::exception &e) {
        qCWarning(lcPurchaseOrderController) << "receipt of order" << orderId << "not booked:" << e.what();
        if (alive)
            setState({false, messageOf(e)});
        co_return false;
    }
    if (alive)
        setState({false, std::nullopt});
    co_return true;
}

// Stages new retail, wholesale and VIP prices in the receipt's saga, so they take effect only if
// the goods are booked too.
QCoro::Task<void> PurchaseOrderController::_updateProductPrices(QString shopId, QMap<QString, QVariantMap> priceUpdates,
                                                                SagaScope &saga)
{
    // Every product is read before the first price is staged: the saga never waits on the cloud
    // between its writes.
    QList<Product> priced;
    for (auto it = priceUpdates.cbegin(); it != priceUpdates.cend(); ++it) {
        std::optional<Product> product = co_await m_services.products->getProduct(shopId, it.key());
        // A product that is not found loses only its price change; the other products and the
        // receipt go on.
        if (!product) {
            qCInfo(lcPurchaseOrderController) << "prices of" << it.key() << "not changed: no such product";
            continue;
        }
        const QVariantMap &prices = it.value();
        for (const QString &needed : {u"retailPrice"_s, u"wholesalePrice"_s, u"vipPrice"_s}) {
            // An incomplete update throws and so fails the whole receipt. No price has been staged
            // by then, as the writes wait for the loop below.
            if (!prices.contains(needed))
                throw AppError(u"a price update lacks "_s + needed);
        }
        // Only these three entries are replaced; other fields and other price entries go back as
        // they were read.
        product->pricesIqd.insert(u"retail"_s, prices.value(u"retailPrice"_s).toDouble());
        product->pricesIqd.insert(u"wholesale"_s, prices.value(u"wholesalePrice"_s).toDouble());
        product->pricesIqd.insert(u"vip"_s, prices.value(u"vipPrice"_s).toDouble());
        priced.append(*product);
    }
    for (const Product &product : std::as_const(priced))
        co_await m_services.products->updateProduct(shopId, product, &saga);
}

// Leaves beforeStep unset, so step() does nothing in a controller built from these services.
PurchaseOrderController::Services PurchaseOrderController::applicationServices(ProviderContainer &c)
{
    auto shopId = c.read(currentShopIdProvider);
    auto auth = c.read(firebaseAuthProvider);
    Services services;
    services.orders = c.read(purchaseOrderRepositoryProvider);
    services.products = c.read(productRepositoryProvider);
    services.rates = c.read(exchangeRateRepositoryProvider);
    // Both lambdas ask at the moment of use and hold a shared pointer, so a later change of shop
    // or user is seen by the next operation.
    services.currentShopId = [shopId] { return shopId->value(); };
    services.currentUserId = [auth]() -> std::optional<QString> {
        const std::optional<CloudUser> user = auth->currentUser();
        // With nobody signed in there is no user id, and receiveItems refuses with kMissingIds;
        // saving an order does not ask for one.
        return user ? std::optional<QString>(user->uid) : std::nullopt;
    };
    return services;
}

const Provider<PurchaseOrderController> purchaseOrderControllerProvider{
    "purchaseOrderControllerProvider",
    [](ProviderContainer &c) {
        auto controller = std::make_shared<PurchaseOrderController>(PurchaseOrderController::applicationServices(c));
        // Another shop is another controller: the next reader gets a fresh one, with no state of the last shop.
        auto shopId = c.read(currentShopIdProvider);
        // The controller is the connection's context, so the connection ends when it is destroyed.
        // The lambda holds the container by reference, which must therefore outlive the
        // connection.
        QObject::connect(shopId.get(), &CurrentShopId::changed, controller.get(),
                         [&c] { c.invalidate(purchaseOrderControllerProvider); });
        return controller;
    }};

} // namespace norvale
