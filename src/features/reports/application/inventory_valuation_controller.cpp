/*
 * Values one shop's stock at cost and formats the result for export. A generation reads products,
 * cost layers and movements in turn through the source functions, passes them to the static
 * buildReport and publishes the outcome through setState, which signals viewers. A request number
 * decides whether a finished read may still publish. The exports read no stock anew: they format
 * the report already held in the state, so one must exist first. The family hands out one
 * controller per shop and builds another when none is alive or a repository object changed.
 */
#include "features/reports/application/inventory_valuation_controller.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/products/data/product_repository.h"
#include "shared/services/file_export_service.h"
#include "shared/services/file_export_service_provider.h"
#include "shared/services/unified_excel_export_service.h"
#include "shared/utils/csv_helper.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcValuation, "norvale.reports.inventory_valuation")

namespace norvale {

namespace {

QString unitTextOf(const Product &p)
{
    if (p.saleUnit && !p.saleUnit->isEmpty())
        return *p.saleUnit;
    if (p.purchaseUnit && !p.purchaseUnit->isEmpty())
        return *p.purchaseUnit;
    return p.unit.value_or(QString());
}

QString money(double value)
{
    return QString::number(value, 'f', 2);
}

QString stamp(const QDateTime &now)
{
    return ShopDateUtils::toIraqTime(now).toString(u"yyyyMMdd_HHmmss"_s);
}

} // namespace

InventoryValuationController::InventoryValuationController(Sources sources, QString shopId, QObject *parent)
    : QObject(parent), m_sources(std::move(sources)), m_shopId(std::move(shopId))
{
    // The coroutine starts eagerly, so the loading state is set before the constructor returns.
    // Its signal goes out before a caller can connect, so a new viewer has to read state() first.
    startDetached(generateReport(), u"inventory valuation"_s);
}

void InventoryValuationController::setState(InventoryValuationState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

QCoro::Task<void> InventoryValuationController::generateReport(bool forceRefresh)
{
    if (m_state.isLoading && !forceRefresh)
        co_return;
    // Each await is followed by a check of this number. If run 1 waits for the layers when a
    // forced run 2 starts, m_requests becomes 2 and run 1 stops at its next check, leaving the
    // loading flag to run 2.
    const quint64 request = ++m_requests;
    QPointer<InventoryValuationController> self(this);
    setState(m_state.copyWith(true, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true));
    // The frame keeps its own copies: the controller may be gone when a read ends.
    const Sources sources = m_sources;
    const QString shopId = m_shopId;
    // The guarded pointer turns null when the controller is destroyed and is tested first, because
    // m_requests may not be touched after that.
    const auto superseded = [&self, request] { return !self || request != self->m_requests; };
    try {
        // One after the other, as the catalogue, then the layers, then the movements.
        const QList<Product> products = co_await sources.products(shopId);
        if (superseded())
            co_return;
        const QList<CostLayer> layers = co_await sources.costLayers(shopId);
        if (superseded())
            co_return;
        const Movements movements = co_await sources.movements(shopId);
        if (superseded())
            co_return;
        // No await lies between the last check and setState, so the controller found alive above
        // is still there when the result is stored.
        Built built = buildReport(products, layers, movements, sources.clock->now().toDateTime());
        setState(m_state.copyWith(false, std::move(built.report), std::nullopt, std::move(built.zeroCostProducts),
                                  std::move(built.reconciliationIssues)));
    } catch (const std::exception &e) {
        qCWarning(lcValuation) << "valuation failed:" << e.what();
        if (superseded())
            co_return;
        setState(m_state.copyWith(false, std::nullopt, kError));
    }
}

InventoryValuationController::Built InventoryValuationController::buildReport(const QList<Product> &products,
                                                                              const QList<CostLayer> &layers,
                                                                              const Movements &movements,
                                                                              const QDateTime &generatedAt)
{
    QHash<QString, QList<const CostLayer *>> layersByProduct;
    layersByProduct.reserve(products.size());
    for (const CostLayer &layer : layers)
        layersByProduct[layer.productId].append(&layer);

    // Names are gathered before the main loop so that a product with only a category id can borrow
    // the name another product carries for it. Where two products spell the name of one id
    // differently, the later one in the list wins for both.
    QHash<QString, QString> categoryNames;
    for (const Product &p : products) {
        if (p.categoryId && p.category)
            categoryNames.insert(*p.categoryId, *p.category);
    }

    QHash<QString, int> recountDelta;
    for (const auto &m : movements) {
        if (m && m->type == InventoryMovementType::recount)
            recountDelta[m->productId] += m->quantityChange;
    }

    Built built;
    InventoryValuationReport &report = built.report;
    QHash<QString, qsizetype> categoryAt;
    QList<const CostLayer *> live;
    for (const Product &p : products) {
        if (!p.id)
            continue;
        const QString &id = *p.id;
        live.clear();
        int layerUnits = 0;
        for (const CostLayer *layer : layersByProduct.value(id)) {
            if (layer->remainingQuantity > 0) {
                live.append(layer);
                layerUnits += layer->remainingQuantity;
            }
        }
        // A product with variants takes its quantity from its live layers, any other from its own
        // stock. A product with variants and no live layer therefore has quantity 0 and is
        // skipped, as is a negative stock.
        const int quantity = p.hasVariants ? layerUnits : p.stock;
        if (quantity < 1)
            continue;
        // Oldest first, which the dropping of excess units below depends on; layers created at the
        // same instant keep the order they were read in.
        std::stable_sort(live.begin(), live.end(),
                         [](const CostLayer *a, const CostLayer *b) { return a->createdAt < b->createdAt; });

        ProductValuation entry;
        entry.productId = id;
        entry.productName = p.name;
        entry.barcode = p.barcode;
        entry.quantity = quantity;
        const QString unit = unitTextOf(p);
        if (!unit.isEmpty())
            entry.unit = unit;

        // Units the shelf no longer holds are the oldest ones, which the sales took first: they
        // come off the oldest layers, so the value is that of the newest layers up to the stock.
        int excess = std::max(0, layerUnits - quantity);
        // Layers of 5 at 100 and then 7 at 120 with a stock of 10 have an excess of 2: the first
        // gives (5 - 2) * 100 = 300, the second 7 * 120 = 840, so the value is 1140 and the
        // average 114.
        double value = 0;
        for (const CostLayer *layer : live) {
            double unitCost = layer->costInPrimaryCurrency;
            if (unitCost <= 0 && p.costPriceInPrimaryCurrency)
                unitCost = *p.costPriceInPrimaryCurrency;
            // The entry lists the layer's full remaining quantity, before the excess comes off, so
            // the listed quantities can add up to more than entry.quantity.
            entry.costLayers.append({layer->remainingQuantity, entry.unit, unitCost, layer->createdAt});
            const int dropped = std::min(excess, layer->remainingQuantity);
            excess -= dropped;
            value += double(layer->remainingQuantity - dropped) * unitCost;
        }
        const double costPrice = p.costPriceInPrimaryCurrency.value_or(0);
        // Only products without variants get here with no layer, since the others would have
        // quantity 0. With no positive cost price either, the product stays in the report at value
        // 0 and is named in the warning list.
        if (entry.costLayers.isEmpty()) {
            if (costPrice > 0) {
                value = costPrice * quantity;
            } else {
                built.zeroCostProducts.append(u"%1 (ID: %2) - Stock: %3, No cost layers."_s.arg(p.name, id).arg(quantity));
            }
        } else {
            // Units no layer covers are valued at the product's own cost price.
            if (layerUnits < quantity && costPrice > 0)
                value += double(quantity - layerUnits) * costPrice;
            // Recounts explain a gap between stock and layers: 12 layer units with a recount sum
            // of -2 agree with a stock of 10, while a sum of 0 would be reported. The issue is a
            // warning only and changes no value.
            const int delta = recountDelta.value(id);
            if (quantity != layerUnits + delta) {
                built.reconciliationIssues.append(
                    u"%1 (ID: %2) - Stock: %3, Layer Qty Sum: %4, Net Movements Delta: %5, Adjusted Layers: %6. Data inconsistency detected."_s
                        .arg(p.name, id)
                        .arg(p.stock)
                        .arg(layerUnits)
                        .arg(delta)
                        .arg(layerUnits + delta));
            }
        }
        entry.totalValue = value;
        // Quantity is at least 1 here, so this can't divide by zero.
        entry.averageCost = value / quantity;

        QString key;
        QString name;
        // The group key is the category id when its name is known, else one made from the name, so
        // "Soft Drinks" becomes soft_drinks. An id that no product gives a name for ends in the
        // uncategorised group.
        if (p.categoryId && categoryNames.contains(*p.categoryId)) {
            key = *p.categoryId;
            name = categoryNames.value(key);
        } else if (p.category && !p.category->isEmpty()) {
            key = p.category->toLower().replace(u' ', u'_');
            name = *p.category;
        } else {
            key = InventoryValuationReport::kUncategorisedKey;
            name = InventoryValuationReport::kUncategorisedName;
        }
        entry.categoryName = name;
        // The hash stores positions, not pointers, because appending to the category list may move
        // its elements.
        auto at = categoryAt.constFind(key);
        if (at == categoryAt.cend()) {
            at = categoryAt.insert(key, report.categories.size());
            report.categories.append({key, name, 0, 0, 0});
        }
        CategoryValuation &category = report.categories[*at];
        category.totalValue += value;
        category.productCount += 1;
        category.totalQuantity += quantity;

        report.totalValue += value;
        report.totalQuantity += quantity;
        report.products.append(std::move(entry));
    }
    report.productCount = int(report.products.size());
    report.generatedAt = generatedAt;
    return built;
}

const QStringList &InventoryValuationController::exportHeaders()
{
    // The order here is that of the values in exportRows; a column added, removed or moved has to
    // change in both.
    static const QStringList headers{u"معرف المنتج"_s,
                                     u"اسم المنتج"_s,
                                     u"الباركود"_s,
                                     u"الفئة"_s,
                                     u"الكمية"_s,
                                     u"متوسط التكلفة (العملة الأساسية)"_s,
                                     u"القيمة الإجمالية (العملة الأساسية)"_s};
    return headers;
}

QList<QVariantList> InventoryValuationController::exportRows(const InventoryValuationReport &report)
{
    QList<QVariantList> rows;
    rows.reserve(report.products.size());
    for (const ProductValuation &p : report.products)
        rows.append({p.productId, p.productName, p.barcode.value_or(QString()), p.categoryName, p.quantity,
                     money(p.averageCost), money(p.totalValue)});
    return rows;
}

QString InventoryValuationController::csvFileName(const QDateTime &now)
{
    return u"inventory_valuation_"_s + stamp(now) + u".csv"_s;
}

QString InventoryValuationController::excelFileName(const QDateTime &now)
{
    return u"تقييم_المخزون_"_s + stamp(now);
}

void InventoryValuationController::exportReportToCSV()
{
    if (!m_state.report)
        throw AppError(kNoReport);
    QList<QVariantList> rows;
    QVariantList header;
    for (const QString &h : exportHeaders())
        header.append(h);
    rows.append(header);
    rows += exportRows(*m_state.report);
    const QByteArray bytes = CsvHelper::convertToCsvBytes(rows, CsvOptions{true, false});
    FileExportService *files = m_sources.files ? m_sources.files() : nullptr;
    if (!files || !files->exportBytesToDownloads(bytes, csvFileName(m_sources.clock->now().toDateTime())))
        throw AppError(kError);
}

bool InventoryValuationController::exportReportToExcel()
{
    if (!m_state.report)
        throw AppError(kNoReport);
    FileExportService *files = m_sources.files ? m_sources.files() : nullptr;
    // A missing service is reported as false here, not thrown as in the CSV export.
    if (!files)
        return false;
    UnifiedExcelExportService excel(*files, *m_sources.clock);
    return excel.exportExcel(exportRows(*m_state.report), kExcelFailure,
                             excelFileName(m_sources.clock->now().toDateTime()), exportHeaders(), kSheet,
                             kExcelSuccess, {});
}

// ---- the family ------------------------------------------------------------------------------

InventoryValuationControllerFamily::InventoryValuationControllerFamily(ProviderContainer &container)
    : m_container(container)
{
}

std::shared_ptr<InventoryValuationController> InventoryValuationControllerFamily::operator()(const QString &shopId)
{
    const std::shared_ptr<ProductRepository> products = m_container.read(productRepositoryProvider);
    const std::shared_ptr<CostLayerRepository> costLayers = m_container.read(costLayerRepositoryProvider);
    const std::shared_ptr<InventoryRepository> movements = m_container.read(inventoryRepositoryProvider);
    // The reference points into the hash, so nothing may be inserted into m_members until the
    // assignment below.
    Member &member = m_members[shopId];
    if (std::shared_ptr<InventoryValuationController> kept = member.controller.lock()) {
        // Comparing bare addresses works because the kept controller's source functions own the
        // three repositories: while it lives, a new repository can't have the address of an old
        // one.
        if (member.products == products.get() && member.costLayers == costLayers.get()
            && member.movements == movements.get())
            return kept;
    }
    InventoryValuationController::Sources sources;
    sources.products = [products](QString shop) { return products->getProducts(std::move(shop)); };
    sources.costLayers = [costLayers](QString shop) { return costLayers->getAllCostLayers(std::move(shop)); };
    sources.movements = [movements](QString shop) { return movements->getAllInventoryMovementsShared(std::move(shop)); };
    sources.clock = m_container.read(clockProvider);
    ProviderContainer *container = &m_container;
    sources.files = [container]() -> FileExportService * { return container->read(fileExportServiceProvider).get(); };
    auto controller = std::make_shared<InventoryValuationController>(std::move(sources), shopId);
    // Only a weak pointer is stored, so the returned one keeps the controller alive. A controller
    // replaced here goes on working, with its old repositories, for whoever still holds it.
    member = {controller, products.get(), costLayers.get(), movements.get()};
    return controller;
}

const Provider<InventoryValuationControllerFamily> inventoryValuationControllerProvider{
    "inventoryValuationControllerProvider", [](ProviderContainer &c) {
        return std::make_shared<InventoryValuationControllerFamily>(c);
    }};

} // namespace norvale
