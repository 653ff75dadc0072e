// Undoing a recorded sale (the delete with its stock and cost layers given back) and marking a
// sale after a return.

#include "features/sales/data/sales_repository.h"

#include "core/services/local_storage_service.h"
#include "core/sync/sync_service.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/sales/data/sale_local_records.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSaleDelete, "norvale.sales.delete")

namespace norvale {

namespace {

QVariantMap queuedIncrement(double by)
{
    return {{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, by}};
}

QVariantMap queuedArrayUnion(const QVariantList &elements)
{
    return {{u"@type"_s, u"FieldValue.arrayUnion"_s}, {u"value"_s, elements}};
}

QVariantMap queuedServerTime()
{
    return {{u"@type"_s, u"FieldValue.serverTimestamp"_s}};
}

} // namespace

QCoro::Task<void> SalesRepository::deleteSale(QString shopId, QString saleId, SagaScope *saga)
{
    if (!m_recording.costLayers || !m_recording.inventory || !m_recording.ids)
        throw AppError(u"the sales repository cannot delete sales without its stock services"_s);
    std::optional<SagaScope> own;
    if (!saga)
        saga = &own.emplace(beginVoidSaga(saleId, shopId));

    const QString key = shopId + u'_' + saleId;
    (void)localStorage().box(kCollection);  // opened now: the commit writes inside a write group
    const auto queueDelete = [&] {
        saga->write(SyncOperation::delete_, shopId, kCollection, saleId, {{u"id"_s, saleId}},
                    [this, shopId, saleId] { SaleLocalRecords(localStorage()).deleteSale(shopId, saleId); }, {},
                    {{kCollection, key, std::nullopt}});
    };

    std::optional<Sale> sale = SaleLocalRecords(localStorage()).getSale(shopId, saleId);
    if (sale) {
        co_await holdKeysInOrder(*saga, m_recording.costLayers->locks(), stockKeysOf(shopId, sale->items));
        // Read again under the keys: another void of the same sale may have ended meanwhile.
        const QVariant held = saga->read(kCollection, key);
        sale = held.isValid() ? SaleLocalRecords(localStorage()).getSale(shopId, saleId) : std::nullopt;
    }
    if (!sale) {
        queueDelete();
        if (own)
            own->commit();
        co_return;
    }

    co_await m_recording.costLayers->returnCostLayersForSale(saleId, shopId, saga);

    // The quantities recording took out, line by line: whole units, then the internal unit.
    int movementCount = 0;
    for (const CartItem &line : std::as_const(sale->items))
        movementCount += line.sellsComponents() ? static_cast<int>(line.compositeComponents->size()) : 1;
    const QStringList movementIds = m_recording.ids->generateIds(DocumentType::inventoryMovement, movementCount);
    qsizetype nextId = 0;
    InventoryMovementRequest request;
    request.shopId = shopId;
    request.type = InventoryMovementType::returnIn;
    request.userId = sale->employeeId;
    request.relatedSaleId = saleId;
    request.notes = kDeletedSaleNotesPrefix + saleId;
    for (const CartItem &line : std::as_const(sale->items)) {
        if (line.sellsComponents()) {
            for (const CompositeComponent &component : *line.compositeComponents) {
                request.movementId = movementIds.value(nextId++);
                const int quantity = roundedQuantity(component.quantity * line.quantity);
                if (quantity == 0)
                    continue;
                request.productId = component.componentProductId;
                request.variantId = component.variantId;
                request.quantityChange = quantity;
                try {
                    co_await m_recording.inventory->addInventoryMovement(request, saga);
                } catch (const StockRecordNotFoundError &e) {
                    // Recording passed over a component whose product was gone; there is nothing
                    // to give back to it either.
                    if (e.missing() != StockRecordNotFoundError::Missing::product)
                        throw;
                    qCWarning(lcSaleDelete) << "deleted sale" << saleId << "passes over component"
                                          << component.componentProductId << ":" << e.what();
                }
            }
            continue;
        }
        request.movementId = movementIds.value(nextId++);
        const int whole = roundedQuantity(line.quantity);
        const int internal =
            whole == 0 ? 0 : m_recording.inventory->convertSaleQuantityToInternal(line.productId, whole, shopId, line.unit);
        if (internal == 0)
            continue;
        request.productId = line.productId;
        request.variantId = line.variantId;
        request.quantityChange = internal;
        co_await m_recording.inventory->addInventoryMovement(request, saga);
    }

    queueDelete();
    if (own)
        own->commit();
}

void SalesRepository::updateSaleForReturn(const QString &returnId, const QString &saleId, const QString &shopId,
                                          double refund, double refundedCost, SagaScope *saga)
{
    const QString queueId = returnQueueId(returnId);
    // Its local change landed with the queued update in one commit: while the update waits, the
    // sale here already holds this return.
    const bool appliedHere = syncService().isQueued(queueId);
    const QVariantMap data{{u"hasReturns"_s, true},
                           {u"returnIds"_s, queuedArrayUnion({returnId})},
                           {u"refundedInPrimaryCurrency"_s, queuedIncrement(refund)},
                           // The cloud's cost drops by the whole refunded cost: only this
                           // machine's copy stops at 0.
                           {u"costInPrimaryCurrency"_s, queuedIncrement(-refundedCost)},
                           {u"returnedAmountInPrimaryCurrency"_s, queuedIncrement(refund)},
                           {u"updatedAt"_s, queuedServerTime()}};
    SyncService::QueueOptions options;
    options.queueIdOverride = queueId;
    options.firestoreDocumentId = saleId;
    (void)localStorage().box(kCollection);
    std::optional<SagaScope> own;
    if (!saga)
        saga = &own.emplace(beginSaga(u"sale_return_"_s + queueId));
    if (appliedHere) {
        saga->write(SyncOperation::update, shopId, kCollection, saleId, data, {}, options);
    } else {
        // Applied at the commit to the sale as stored then: a change made meanwhile (a cloud
        // merge, another return's) stays, and this return's figures are added to it.
        SagaScope::RecordChange change;
        change.box = kCollection;
        change.key = shopId + u'_' + saleId;
        change.apply = [saleId, refund, refundedCost](const QVariant &record) -> QVariant {
            if (!record.isValid() || record.typeId() != QMetaType::QVariantMap)
                return QVariant();
            QVariantMap stored = record.toMap();
            stored.insert(u"id"_s, saleId);
            const Sale sale = Sale::fromMap(stored);
            const Sale updated =
                sale.copyWith({.costInPrimaryCurrency = std::max(sale.costInPrimaryCurrency - refundedCost, 0.0),
                               .refundedInPrimaryCurrency = sale.refundedInPrimaryCurrency + refund,
                               .hasReturns = true});
            return updated.toMap();
        };
        change.save = [this, shopId, saleId](const QVariant &changed) {
            QVariantMap stored = changed.toMap();
            stored.insert(u"id"_s, saleId);
            SaleLocalRecords(localStorage()).saveSale(shopId, Sale::fromMap(stored));
        };
        saga->writeChange(SyncOperation::update, shopId, kCollection, saleId, data, std::move(change), options);
    }
    if (own)
        own->commit();
}

} // namespace norvale
