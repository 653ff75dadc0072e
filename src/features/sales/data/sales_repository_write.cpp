// Recording a sale: one saga for the sale, its cost layers and its stock, and the saga dead letters.

#include "features/sales/data/sales_repository.h"

#include "core/base/async.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_deadline.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/field_value.h"
#include "core/services/local_storage_service.h"
#include "core/sync/dead_letter_store.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/data/stock_lock.h"
#include "features/products/data/product_local_records.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSaleRecording, "norvale.sales.recording")

namespace norvale {

namespace {

constexpr std::chrono::milliseconds kDeadLetterCloudLimit{10000};

// The moment as the local date-time, ISO-8601 without a zone designator.
QString localTimeText(const Timestamp &moment)
{
    return moment.toDateTime().toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

QString decimalText(double value)
{
    return QString::number(value, 'g', 15);
}

// The sale with the cost its consumption rows give, line by line: a dry run priced each line
// on its own, while the consumption takes the lines one after another and costs a shortfall at
// the product's cost. A line no row prices (no layer, no cost on the product) keeps the cost it
// was given, which is then the line's own cost.
Sale withConsumedCosts(Sale sale, const QList<double> &lineCosts)
{
    if (sale.consumedCostLayers.size() != lineCosts.size()) {
        double rows = 0;
        for (double cost : lineCosts)
            rows += cost;
        if (rows > 0)
            sale.costInPrimaryCurrency = rows;
        return sale;
    }
    const QString totalCost = u"totalCost"_s;
    double total = 0;
    for (qsizetype i = 0; i < lineCosts.size(); ++i) {
        QVariantMap &audit = sale.consumedCostLayers[i];
        if (lineCosts[i] > 0)
            audit.insert(totalCost, lineCosts[i]);
        total += Sale::getDouble(audit.value(totalCost));
    }
    sale.costInPrimaryCurrency = total;
    return sale;
}

} // namespace

SaleLineQuantityError::SaleLineQuantityError(QString lineName, double quantity)
    : AppError(u"لا يمكن البيع: كمية \""_s + lineName + u"\" ("_s + decimalText(quantity)
                   + u") أقل من وحدة واحدة، والمخزون يُحسب بالوحدات الكاملة."_s,
               Kind::General, QStringLiteral("invalid-argument")),
      m_lineName(std::move(lineName))
{
}

void SalesRepository::setRecordingServices(RecordingServices services)
{
    m_recording = std::move(services);
}

QString SalesRepository::newSaleId() const
{
    if (!m_recording.ids)
        throw AppError(u"the sales repository has no id generator"_s);
    return m_recording.ids->generateId(DocumentType::sale);
}

SagaScope SalesRepository::beginSaleSaga(const QString &saleId, const QString &shopId)
{
    return beginSagaOfSale(saleId, saleId, shopId);
}

SagaScope SalesRepository::beginVoidSaga(const QString &saleId, const QString &shopId)
{
    return beginSagaOfSale(u"void_"_s + saleId, saleId, shopId);
}

SagaScope SalesRepository::beginSagaOfSale(const QString &batchId, const QString &saleId, const QString &shopId)
{
    SagaScope saga = beginSaga(batchId);
    saga.onDiscardFailure([this, batchId, saleId, shopId](const QString &error) {
        _recordSagaDeadLetter({{u"type"_s, u"batch_discard_failure"_s},
                               {u"saleId"_s, saleId},
                               {u"shopId"_s, shopId},
                               {u"batchId"_s, batchId},
                               {u"error"_s, error},
                               {u"timestamp"_s, localTimeText(clock().now())}});
    });
    return saga;
}

int SalesRepository::roundedQuantity(double quantity)
{
    // std::lround rounds halves away from zero, whatever the machine's rounding mode.
    return static_cast<int>(std::lround(quantity));
}

QStringList SalesRepository::stockKeysOf(const QString &shopId, const QList<CartItem> &items)
{
    QStringList keys;
    for (const CartItem &line : items) {
        if (line.sellsComponents()) {
            for (const CompositeComponent &component : *line.compositeComponents)
                keys.append(stockLockKey(shopId, component.componentProductId));
        } else {
            keys.append(stockLockKey(shopId, line.productId));
        }
    }
    return keys;
}

bool SalesRepository::isVariantsEnabledForShop(const QString &shopId) const
{
    return m_recording.costLayers && m_recording.costLayers->_isVariantsEnabledForShop(shopId);
}

void SalesRepository::requireVariants(const QString &shopId, const QList<CartItem> &items) const
{
    if (!isVariantsEnabledForShop(shopId))
        return;
    for (const CartItem &line : items) {
        const std::optional<Product> product = ProductLocalRecords(localStorage()).getProduct(shopId, line.productId);
        if (product && product->hasVariants && !line.variantKey())
            throw AppError(kVariantRequiredPrefix + product->name);
    }
}

QCoro::Task<Sale> SalesRepository::addSale(Sale sale, SagaScope *saga)
{
    if (!m_recording.costLayers || !m_recording.inventory || !m_recording.ids)
        throw AppError(u"the sales repository cannot record sales without its stock services"_s);
    const QString shopId = sale.shopId;
    const QString saleId = sale.id && !sale.id->isEmpty() ? *sale.id : newSaleId();
    Sale working = sale.copyWith({.id = saleId});

    std::optional<SagaScope> own;
    if (!saga)
        saga = &own.emplace(beginSaleSaga(saleId, shopId));
    // Before the first read: what is read below stays true until the saga ends.
    co_await holdKeysInOrder(*saga, m_recording.costLayers->locks(), stockKeysOf(shopId, working.items));

    requireVariants(shopId, working.items);

    // Whole units, then the product's internal unit; a line that rounds to nothing is refused
    // before anything is taken.
    QList<CartItem> converted;
    converted.reserve(working.items.size());
    int movementCount = 0;
    for (const CartItem &line : std::as_const(working.items)) {
        const int whole = roundedQuantity(line.quantity);
        if (whole == 0)
            throw SaleLineQuantityError(line.fullDisplayName(), line.quantity);
        CartItem copy = line;
        // A bundle takes (component quantity x line quantity) rounded once of each component,
        // from the stock and from the layers alike: 1.5 bundles of 2 cups are 3 cups, not 2 x 2.
        if (!line.sellsComponents())
            copy.quantity = m_recording.inventory->convertSaleQuantityToInternal(line.productId, whole, shopId, line.unit);
        converted.append(copy);
        movementCount += line.sellsComponents() ? static_cast<int>(line.compositeComponents->size()) : 1;
    }

    Sale costed = working;
    costed.items = converted;
    const QList<double> consumedCosts = co_await m_recording.costLayers->consumeCostLayersForSale(costed, shopId, saga);
    working = withConsumedCosts(std::move(working), consumedCosts);

    (void)localStorage().box(kCollection);  // opened now: the commit writes inside a write group
    // The sale's stored form is built once: the staged entry and the box share it.
    const QVariantMap stored = working.toMap();
    const QString saleKey = shopId + u'_' + saleId;
    saga->write(SyncOperation::addSale, shopId, kCollection, saleId, working.toFirestore(stored),
                [this, saleKey, stored] { localStorage().box(kCollection)->put(saleKey, stored); }, {},
                {{kCollection, saleKey, stored}});

    // The movements' ids at once: each id taken alone is a durable write of the day's counter.
    const QStringList movementIds = m_recording.ids->generateIds(DocumentType::inventoryMovement, movementCount);
    qsizetype nextId = 0;
    for (qsizetype i = 0; i < working.items.size(); ++i) {
        const CartItem &line = working.items[i];
        InventoryMovementRequest request;
        request.shopId = shopId;
        request.type = InventoryMovementType::sale;
        request.userId = working.employeeId;
        request.relatedSaleId = saleId;
        if (line.sellsComponents()) {
            for (const CompositeComponent &component : *line.compositeComponents) {
                const int quantity = roundedQuantity(component.quantity * line.quantity);
                const QString componentName = component.componentName && !component.componentName->isEmpty()
                                                  ? *component.componentName
                                                  : component.componentProductId;
                request.movementId = movementIds.value(nextId++);
                request.productId = component.componentProductId;
                request.variantId = component.variantId;
                request.quantityChange = -quantity;
                request.notes = u"Composite sale: "_s + line.name + u" (component: "_s + componentName + u")"_s;
                try {
                    co_await m_recording.inventory->addInventoryMovement(request, saga);
                } catch (const StockRecordNotFoundError &e) {
                    // A component whose product is gone (deleted from the catalogue) takes
                    // nothing; a missing variant, or any other failure, ends the sale.
                    if (e.missing() != StockRecordNotFoundError::Missing::product)
                        throw;
                    qCWarning(lcSaleRecording) << "sale" << saleId << "passes over component"
                                               << component.componentProductId << "of" << line.productId << ":"
                                               << e.what();
                }
            }
            continue;
        }
        request.movementId = movementIds.value(nextId++);
        request.productId = line.productId;
        request.variantId = line.variantId;
        request.quantityChange = -static_cast<int>(converted[i].quantity);
        request.notes = u"Sale transaction"_s;
        co_await m_recording.inventory->addInventoryMovement(request, saga);
    }

    if (own)
        own->commit();
    co_return working;
}

void SalesRepository::_recordSagaDeadLetter(const QVariantMap &record)
{
    const QString saleId = record.value(u"saleId"_s).toString();
    QString key;
    try {
        if (!m_recording.deadLetters)
            throw AppError(u"no saga dead-letter store"_s);
        key = m_recording.deadLetters->saveSagaDeadLetter(record);
    } catch (const std::exception &e) {
        // The only trace of the failure must not vanish: the log keeps it, and the cloud copy
        // below still goes out.
        qCCritical(lcSaleRecording) << "saga dead letter of sale" << saleId << "not kept here:" << e.what() << record;
    }
    if (key.isEmpty())
        key = (saleId.isEmpty() ? u"unknown"_s : saleId) + u'_' + QString::number(clock().now().toMillis());
    if (record.value(u"shopId"_s).toString().isEmpty())
        return;
    startDetached(writeCloudDeadLetter(&database(), &clock(), key, record), u"saga dead letter "_s + key);
}

QCoro::Task<void> SalesRepository::writeCloudDeadLetter(CloudDatabase *database, Clock *clock, QString key,
                                                        QVariantMap record)
{
    record.insert(u"reportedAt"_s, FieldValue::serverTimestamp());
    const CloudPath path = CloudPath::fromSegments(kDeadLettersCollectionPath.split(u'/') + QStringList{key});
    try {
        co_await withDeadline<void>(*clock, kDeadLetterCloudLimit, database->set(path, record), u"saga dead letter"_s);
    } catch (const std::exception &e) {
        qCWarning(lcSaleRecording) << "saga dead letter" << key << "not written to the cloud:" << e.what();
    }
}

} // namespace norvale
