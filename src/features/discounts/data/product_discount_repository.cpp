/*
 * Puts a standing discount on a list of products, or takes it off, in one saga. applyDiscount
 * checks its input before it takes a lock, holds the stock keys of all the products, then reads
 * each local copy and hands the saga a new local record together with a partial cloud update. The
 * keys must be held before the first read, because the saved record is built from that read. The
 * commit comes after the loop, so a product that is not found throws before it.
 */
#include "features/discounts/data/product_discount_repository.h"

#include "core/base/app_error.h"
#include "core/config/cloud_providers.h"
#include "core/data/saga_scope.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_components.h"
#include "features/inventory/data/stock_lock.h"
#include "features/products/domain/product.h"
#include "features/products/data/product_local_records.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Builds the one-entry map that stands in the queued fields where a plain value cannot say what is
// meant: a server-side timestamp or the deletion of a field.
QVariantMap queueMarker(const QString &type)
{
    return {{u"@type"_s, type}};
}

// A reason of blanks alone counts as none and so leads to the field's deletion, while " clearance
// " is kept as "clearance".
std::optional<QString> trimmedReason(const std::optional<QString> &reason)
{
    if (!reason)
        return std::nullopt;
    const QString trimmed = reason->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

ProductDiscountRepository::ProductDiscountRepository(CloudDatabase &database, LocalStorageService &localStorage,
                                                     SyncService &sync, CloudAuth *auth,
                                                     std::shared_ptr<KeyedLock> stockLock,
                                                     RepositoryEnvironment environment)
    : OfflineBaseRepository(database, localStorage, sync, auth, environment), m_stockLock(std::move(stockLock))
{
}

// The parameters are taken by value because the coroutine can suspend at the lock, when a caller's
// own strings may be gone.
QCoro::Task<void> ProductDiscountRepository::applyDiscount(QString shopId, QStringList productIds,
                                                           ProductDiscountChange change) const
{
    if (shopId.isEmpty())
        throw AppError(u"a product discount needs a shop"_s);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too; 0 is
    // refused and 100 passes.
    if (change.percentage && !(*change.percentage > 0 && *change.percentage <= 100))
        throw AppError(u"a product discount lies above 0 and at most 100"_s);
    // Keeps the first of equal ids, so no lock key is listed twice and no product gets two writes.
    productIds.removeDuplicates();
    if (productIds.isEmpty())
        co_return;

    const std::optional<QString> reason = change.isRemoval() ? std::nullopt : trimmedReason(change.reason);
    SagaScope saga = beginSaga(u"product_discount_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces));
    QStringList keys;
    for (const QString &id : std::as_const(productIds))
        keys.append(stockLockKey(shopId, id));
    co_await holdKeysInOrder(saga, *m_stockLock, keys);

    const Timestamp now = clock().now();
    for (const QString &id : std::as_const(productIds)) {
        std::optional<Product> stored = ProductLocalRecords(localStorage()).getProduct(shopId, id);
        if (!stored)
            throw AppError(u"Product with ID "_s + id + u" not found locally."_s);
        Product updated = *stored;
        updated.isOnSale = !change.isRemoval();
        updated.discountPercentage = change.percentage;
        updated.discountReason = reason;
        updated.onlineOnlyDiscount = change.isRemoval() ? false : change.onlineOnly;
        updated.updatedAt = now;

        // The two sides get different times: the local copy carries this machine's clock, the
        // cloud document the server's.
        QVariantMap fields{{u"isOnSale"_s, updated.isOnSale},
                           {u"onlineOnlyDiscount"_s, updated.onlineOnlyDiscount},
                           {u"updatedAt"_s, queueMarker(u"FieldValue.serverTimestamp"_s)}};
        fields.insert(u"discountPercentage"_s,
                      change.percentage ? QVariant(*change.percentage) : QVariant(queueMarker(u"FieldValue.delete"_s)));
        fields.insert(u"discountReason"_s, reason ? QVariant(*reason) : QVariant(queueMarker(u"FieldValue.delete"_s)));
        // The callback captures the record by value, since `updated` ends with this pass of the
        // loop.
        saga.write(
            SyncOperation::update, shopId, kCollection, id, fields,
            [this, shopId, updated] { ProductLocalRecords(localStorage()).saveProduct(shopId, updated); }, {},
            {{kBox, shopId + u'_' + id, updated.toFirestore()}});
    }
    saga.commit();
}

const Provider<ProductDiscountRepository> productDiscountRepositoryProvider{
    "productDiscountRepositoryProvider", [](ProviderContainer &c) {
        return std::make_shared<ProductDiscountRepository>(
            *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider),
            c.read(firebaseAuthProvider).get(), c.read(stockLockProvider));
    }};

} // namespace norvale
