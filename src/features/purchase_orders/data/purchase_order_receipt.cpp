// Receiving goods against a purchase order: the receipt's one saga.

#include "features/purchase_orders/data/purchase_order_repository.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_deadline.h"
#include "core/data/saga_scope.h"
#include "core/services/local_storage_service.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/data/stock_lock.h"
#include "features/products/data/product_local_records.h"
#include "features/products/data/product_repository.h"
#include "features/products/domain/product.h"

#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcReceipt, "norvale.purchaseorders.receipt")

namespace norvale {

namespace {

constexpr std::chrono::milliseconds kCloudStatusLimit{5000};

QVariantMap serverTimeMarker()
{
    return {{u"@type"_s, u"FieldValue.serverTimestamp"_s}};
}

// The product and variant a line key names: the part before the first "__", and the rest (none
// when empty or absent).
std::pair<QString, std::optional<QString>> splitLineKey(const QString &key)
{
    // Only the first "__" separates: "p1__red" gives p1 and red, "p1__a__b" gives p1 and a__b, and
    // "p1__" gives p1 with no variant.
    const qsizetype at = key.indexOf(u"__"_s);
    if (at < 0)
        return {key, std::nullopt};
    const QString variant = key.mid(at + 2).trimmed();
    return {key.left(at), variant.isEmpty() ? std::nullopt : std::optional<QString>(variant)};
}

bool open(PurchaseOrderStatus status)
{
    return status == PurchaseOrderStatus::pending || status == PurchaseOrderStatus::partial;
}

// The order's lock key beside the products' keys: two receipts of one order run one after the other.
QString orderLockKey(const QString &shopId, const QString &orderId)
{
    return u"purchase_order_"_s + shopId + u'_' + orderId;
}

} // namespace

QString PurchaseOrderRepository::aboveRemainingMessage(const QString &productName, int remaining)
{
    return u"الكمية المستلمة للمنتج "_s + productName + u" أكبر من المتبقية ("_s + QString::number(remaining) + u')';
}

QString PurchaseOrderRepository::receiptBatchId(const QString &orderId, const Timestamp &at)
{
    return u"po_receipt_"_s + orderId + u'_' + QString::number(at.toDateTime().toMSecsSinceEpoch());
}

SagaScope PurchaseOrderRepository::beginReceipt(const QString &orderId) const
{
    // A second receipt of the order begun in the same millisecond takes the next free one: it then
    // waits for the first under the order's key instead of failing on the batch's name.
    const Timestamp now = clock().now();
    // The first try uses the current millisecond and each refused name moves one further, so the
    // tries run from now to now + 1000. After that the AppError reaches the caller, which keeps a
    // failure with another cause from looping forever.
    for (int later = 0;; ++later) {
        try {
            return beginSaga(receiptBatchId(orderId, Timestamp::fromMillis(now.toDateTime().toMSecsSinceEpoch() + later)));
        } catch (const AppError &) {
            if (later >= 1000)
                throw;
        }
    }
}

// Set after construction and needed only for receiving: holdReceiptKeys and _processReceiptLocally
// throw when a service they check for is not there, while orders can be added, edited and paid
// without them.
void PurchaseOrderRepository::setStockServices(StockServices services)
{
    m_stock = std::move(services);
}

int PurchaseOrderRepository::_calculateInternalReceivedQuantity(const PurchaseOrderItem &line, const Product &product,
                                                                int raw)
{
    if (raw < 1)
        return 0;
    return InventoryRepository::quantityInInternalUnit(product, raw, line.unit);
}

bool PurchaseOrderRepository::_isVariantsEnabledForShop(const QString &shopId) const
{
    return m_stock.inventory && m_stock.inventory->_isVariantsEnabledForShop(shopId);
}

// The dinars per dollar to book with a movement, or none. A rate recorded on the order wins;
// otherwise it follows from the line's two costs, so 131000 dinars against 100 dollars gives 1310.
std::optional<double> PurchaseOrderRepository::receiptRate(const PurchaseOrder &order, double dinarCost,
                                                           double dollarCost)
{
    if (order.exchangeRateUsed) {
        for (const QString &key : {u"usdToIqd"_s, u"usdToIqdRate"_s, u"rate"_s}) {
            const QVariant value = order.exchangeRateUsed->value(key);
            // A missing or null key passes the search to the next one. The first key that holds a
            // value settles the answer, even when that value turns out not to be a number.
            if (!value.isValid() || value.isNull())
                continue;
            bool number = false;
            const double rate = value.toDouble(&number);
            // QVariant would convert the text "1310" to a number, so text is ruled out by its
            // type. NaN and infinity are ruled out as well.
            const bool numeric = value.typeId() != QMetaType::QString && number && std::isfinite(rate);
            return numeric ? std::optional<double>(rate) : std::nullopt;
        }
    }
    if (dollarCost > 0 && dinarCost > 0)
        return dinarCost / dollarCost;
    return std::nullopt;
}

// Makes the saga hold the order's key and the stock key of each product, which keeps out other
// receipts of the order and other holders of those stock keys. The caller must do this before it
// reads the order it will change.
QCoro::Task<void> PurchaseOrderRepository::holdReceiptKeys(SagaScope &saga, QString shopId, QString orderId,
                                                           QStringList productIds) const
{
    if (!m_stock.costLayers)
        throw AppError(u"the purchase order repository cannot receive goods without its stock services"_s);
    QStringList keys{orderLockKey(shopId, orderId)};
    for (const QString &productId : std::as_const(productIds))
        keys.append(stockLockKey(shopId, productId));
    // Two variants of one product give the same stock key, and it must be asked for once.
    keys.removeDuplicates();
    co_await holdKeysInOrder(saga, m_stock.costLayers->locks(), keys);
}

// Asks the cloud for the order's status there. None means the cloud has no say: an id that can't
// be a path segment, no connection, no document or a failed read. The caller then goes by the
// stored status.
QCoro::Task<std::optional<PurchaseOrderStatus>> PurchaseOrderRepository::cloudStatus(QString shopId,
                                                                                     QString orderId) const
{
    try {
        if (!CloudPath::isValidSegment(shopId) || !CloudPath::isValidSegment(orderId) || !co_await isOnlineQuick())
            co_return std::nullopt;
        const DocumentSnapshot doc = co_await withDeadline<DocumentSnapshot>(
            clock(), kCloudStatusLimit, database().get(orderPath(shopId, orderId)), u"purchase order"_s);
        if (!doc.exists() || !doc.data())
            co_return std::nullopt;
        co_return PurchaseOrder::fromFirestore(doc, clock()).status;
    } catch (const std::exception &e) {
        qCInfo(lcReceipt) << "cloud copy of order" << orderId << "not read; the stored one decides:" << e.what();
    }
    co_return std::nullopt;
}

// Books one receipt, in the caller's saga or in one of its own. With the caller's saga nothing is
// committed here, and the caller has to commit for the receipt to count.
QCoro::Task<bool> PurchaseOrderRepository::receivePartialPurchaseOrder(QMap<QString, QString> batchNumbers,
                                                                      QMap<QString, Timestamp> expiryDates,
                                                                      QMap<QString, int> receivedQuantities,
                                                                      QString orderId, QString shopId, QString userId,
                                                                      SagaScope *saga, ReceiptStep step) const
{
    const Timestamp receiptTime = clock().now();
    std::optional<SagaScope> own;
    if (!saga)
        saga = &own.emplace(beginReceipt(orderId));
    co_await _processReceiptLocally(std::move(batchNumbers), std::move(expiryDates), std::move(receivedQuantities),
                                    orderId, receiptTime, shopId, userId, *saga, step);
    // A throw from the processing skips this block, so the receipt's own saga is left without its
    // commit. The step callback runs before the commit and can stop it by throwing.
    if (own) {
        if (step)
            step(u"commit"_s);
        own->commit();
        qCInfo(lcReceipt) << "receipt of order" << orderId << "booked";
    }
    co_return true;
}

// Stages a whole receipt in the saga: it takes the locks, reads the order again, matches the
// entries to its lines, reads the products, then stages the stock movements line by line and last
// the changed order. A refusal is thrown, and the caller must not commit the saga after one.
QCoro::Task<void> PurchaseOrderRepository::_processReceiptLocally(QMap<QString, QString> batchNumbers,
                                                                  QMap<QString, Timestamp> expiryDates,
                                                                  QMap<QString, int> receivedQuantities, QString orderId,
                                                                  Timestamp receiptTime, QString shopId, QString userId,
                                                                  SagaScope &saga, ReceiptStep step) const
{
    if (!m_stock.inventory || !m_stock.costLayers || !m_stock.products)
        throw AppError(u"the purchase order repository cannot receive goods without its stock services"_s);
    const auto at = [&step](const QString &name) {
        if (step)
            step(name);
    };

    // Cloud reads first: nothing is staged before the last of them.
    const std::optional<PurchaseOrderStatus> inCloud = co_await cloudStatus(shopId, orderId);
    QStringList productIds;
    for (auto it = receivedQuantities.cbegin(); it != receivedQuantities.cend(); ++it) {
        if (it.value() > 0)
            productIds.append(splitLineKey(it.key()).first);
    }
    // The wait for the locks comes before the order is read. Read earlier, the order could miss
    // what another receipt booked during the wait, and the same goods could be received twice.
    co_await holdReceiptKeys(saga, shopId, orderId, productIds);

    // The order as stored now, under its lock: what an earlier receipt booked counts.
    const std::optional<PurchaseOrder> stored = storedOrder(shopId, orderId, &saga);
    if (!stored)
        throw AppError(kNotFoundPrefix + orderId, AppError::Kind::General, u"not-found"_s);
    // Either copy being closed refuses the receipt. With no answer from the cloud only the stored
    // status counts.
    if (!open(stored->status) || (inCloud && !open(*inCloud)))
        throw AppError(kClosedOrder, AppError::Kind::General, u"failed-precondition"_s);

    PurchaseOrder order = *stored;
    // Each key's lines, in the order's order; the keys in the order of their first line.
    QStringList keysInOrder;
    QHash<QString, QList<qsizetype>> linesOfKey;
    for (qsizetype i = 0; i < order.items.size(); ++i) {
        const QString key = order.items[i].lineKey();
        auto found = linesOfKey.find(key);
        if (found == linesOfKey.end()) {
            keysInOrder.append(key);
            found = linesOfKey.insert(key, {});
        }
        found->append(i);
    }
    // The entries as their lines' keys: "p" and "p__" name the same line.
    QMap<QString, int> wanted;
    // Batch numbers and expiry dates are looked up under the key as the caller wrote it, which can
    // differ from the line's key.
    QMap<QString, QString> entryKeyOf;
    for (auto it = receivedQuantities.cbegin(); it != receivedQuantities.cend(); ++it) {
        if (it.value() <= 0)
            continue;
        const auto [productId, variantId] = splitLineKey(it.key());
        const QString key = PurchaseOrderItem::lineKey(productId, variantId);
        if (!linesOfKey.contains(key))
            throw AppError(kLineNotInOrder + productId, AppError::Kind::General, u"invalid-argument"_s);
        // Spellings of one line add up: 2 for "p" and 3 for "p__" ask for 5.
        wanted[key] += it.value();
        entryKeyOf.insert(key, it.key());
    }

    // Every product first, the local record else the cloud's (kept here, so the movement reads it
    // at once): the saga never waits on the cloud between its writes.
    QHash<QString, std::optional<Product>> productsRead;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        const QString productId = splitLineKey(it.key()).first;
        if (productsRead.contains(productId))
            continue;
        std::optional<Product> product;
        // A product already staged in this saga, as one with new prices can be, is taken from
        // there: local storage doesn't have the staged record before the commit.
        if (saga.isStaged(ProductRepository::kBox, shopId + u'_' + productId)) {
            const QVariant entry = saga.read(ProductRepository::kBox, shopId + u'_' + productId);
            if (entry.isValid())
                product = Product::fromMap(entry.toMap(), productId, clock());
        }
        if (!product)
            product = ProductLocalRecords(localStorage()).getProduct(shopId, productId);
        if (!product) {
            try {
                product = co_await m_stock.products->getProduct(shopId, productId);
            } catch (const std::exception &e) {
                // Not here, and the cloud can't say: nothing is booked on a product unknown here.
                qCWarning(lcReceipt) << "product" << productId << "not read from the cloud:" << e.what();
            }
            if (product)
                ProductLocalRecords(localStorage()).saveProduct(shopId, *product);
        }
        // A product found nowhere is kept as none, and the loop below refuses the receipt when it
        // comes to it.
        productsRead.insert(productId, product);
    }

    const bool variantsOn = _isVariantsEnabledForShop(shopId);
    const QString notes = kReceiptNotePrefix
                          + (order.internalReferenceNumber && !order.internalReferenceNumber->isEmpty()
                                 ? *order.internalReferenceNumber
                                 : orderId);
    int movementIndex = 0;
    for (const QString &key : std::as_const(keysInOrder)) {
        const int quantity = wanted.value(key);
        if (quantity <= 0)
            continue;
        const auto [productId, variantId] = splitLineKey(key);
        const QString entryKey = entryKeyOf.value(key);
        const QList<qsizetype> lines = linesOfKey.value(key);
        // The limit is for all lines of the key together: with 6 and 5 remaining, 11 can be booked
        // and 12 is refused.
        int remaining = 0;
        for (const qsizetype i : lines)
            remaining += order.items[i].remainingQuantity();
        const QString name = order.items[lines.first()].productName;
        // Checked against the order read under the lock. Movements of earlier keys may be staged
        // by now, and the throw keeps receivePartialPurchaseOrder from reaching its commit.
        if (quantity > remaining)
            throw AppError(aboveRemainingMessage(name, remaining), AppError::Kind::General, u"failed-precondition"_s);

        const std::optional<Product> product = productsRead.value(productId);
        if (!product)
            throw AppError(kProductMissing + name, AppError::Kind::General, u"not-found"_s);
        // The line names no variant though the product has them and the shop uses them, so there
        // is no telling which one's stock to raise. With variants off in the shop, the product
        // itself is booked.
        if (!variantId && product->hasVariants && variantsOn)
            throw AppError(kVariantRequired + product->name, AppError::Kind::General, u"failed-precondition"_s);

        const std::optional<Timestamp> expiry =
            expiryDates.contains(entryKey) ? std::optional<Timestamp>(expiryDates.value(entryKey)) : std::nullopt;
        const QString batchText = batchNumbers.value(entryKey).trimmed();
        const std::optional<QString> batch = batchText.isEmpty() ? std::nullopt : std::optional<QString>(batchText);

        // The lines of the key fill in the order's order.
        int left = quantity;
        // For 8 received on lines with 6 and 5 remaining, the first takes 6 and the second 2, each
        // at its own cost.
        for (const qsizetype index : std::as_const(lines)) {
            if (left <= 0)
                break;
            PurchaseOrderItem &line = order.items[index];
            const int portion = std::min(left, line.remainingQuantity());
            if (portion <= 0)
                continue;
            left -= portion;
            // portion counts in the line's unit and q in stock units: 2 boxes of 12 give a portion
            // of 2 and a q of 24.
            const int q = _calculateInternalReceivedQuantity(line, *product, portion);
            if (q > 0) {
                const bool dollars = order.transactionCurrency == u"USD"_s;
                const double dollarCost = dollars ? line.costPriceInTransactionCurrency : 0.0;
                double dinarCost = line.costPriceInPrimaryCurrency;
                const std::optional<double> rate = receiptRate(order, dinarCost, dollarCost);
                // Written as a negation so that a NaN cost counts as missing too. Only a rate
                // recorded on the order can help here, since two costs are needed to derive one.
                // With 10 dollars and a rate of 1310 the dinar cost becomes 13100.
                if (!(dinarCost > 0) && dollarCost > 0) {
                    // An older line stored with its dollar cost alone.
                    if (!rate || !(*rate > 0))
                        throw AppError(kNoLineCost + name, AppError::Kind::General, u"failed-precondition"_s);
                    dinarCost = dollarCost * *rate;
                }
                // What arrived costs what the order charges for it, spread over the stock units it made.
                const double perUnit = static_cast<double>(portion) / q;
                InventoryMovementRequest request;
                request.shopId = shopId;
                request.productId = productId;
                request.variantId = variantId;
                request.type = InventoryMovementType::purchase;
                request.quantityChange = q;
                request.notes = notes;
                request.userId = userId.isEmpty() ? std::nullopt : std::optional<QString>(userId);
                request.relatedPurchaseOrderId = orderId;
                request.purchaseCurrency = order.transactionCurrency;
                // perUnit turns a cost per line unit into a cost per stock unit. With 2 boxes
                // making 24 pieces it is 2 / 24, so a box at 12000 dinars books each piece at
                // 1000.
                request.unitCostInPrimaryCurrency = dinarCost * perUnit;
                if (dollars && dollarCost > 0) {
                    request.costInSecondaryCurrency = dollarCost * perUnit;
                    request.unitCostInPurchaseCurrency = dollarCost * perUnit;
                } else {
                    request.unitCostInPurchaseCurrency = dinarCost * perUnit;
                }
                request.exchangeRate = rate;
                request.expiryDate = expiry;
                request.batchNumber = batch;
                at(u"movement "_s + QString::number(movementIndex++));
                try {
                    co_await m_stock.inventory->addInventoryMovement(request, &saga);
                } catch (const StockRecordNotFoundError &e) {
                    qCWarning(lcReceipt) << "receipt of order" << orderId << "refused:" << e.what();
                    if (e.missing() == StockRecordNotFoundError::Missing::variant)
                        throw AppError(kVariantMissing + product->name, AppError::Kind::General, u"not-found"_s);
                    throw AppError(kProductMissing + name, AppError::Kind::General, u"not-found"_s);
                }
            }
            // Counted in the line's unit, as quantity is, not in the stock units booked above.
            line.receivedQuantity += portion;
            if (expiry)
                line.expiryDate = expiry;
            if (batch)
                line.batchNumber = batch;
        }
    }

    // The status comes from all lines of the order, earlier receipts included: lines at 10 of 10
    // and 2 of 5 make it partial, and the last 3 make it received. If nothing has arrived yet, the
    // status stays.
    bool all = true;
    bool some = false;
    for (const PurchaseOrderItem &line : std::as_const(order.items)) {
        all = all && line.receivedQuantity >= line.quantity;
        some = some || line.receivedQuantity > 0;
    }
    if (all)
        order.status = PurchaseOrderStatus::received;
    else if (some)
        order.status = PurchaseOrderStatus::partial;
    at(u"order"_s);
    _queueReceiptSyncTransactions(saga, shopId, order, receiptTime);
}

// Stages the order's new lines and status for the cloud and for the device. Only these fields and
// the update time are carried, so the rest of the order, such as what was paid, is not overwritten
// from the copy read earlier.
void PurchaseOrderRepository::_queueReceiptSyncTransactions(SagaScope &saga, const QString &shopId,
                                                            const PurchaseOrder &received,
                                                            const Timestamp &receiptTime) const
{
    const QVariantMap whole = received.toFirestore();
    QVariantMap fields{{u"items"_s, whole.value(u"items"_s)},
                       {u"status"_s, whole.value(u"status"_s)},
                       {u"updatedAt"_s, QVariant::fromValue(receiptTime)}};
    QVariantMap data = fields;
    data.insert(u"updatedAt"_s, serverTimeMarker());
    stageOrderChange(saga, shopId, *received.id, data, fields);
}

} // namespace norvale
