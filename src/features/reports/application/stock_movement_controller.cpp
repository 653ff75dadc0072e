/*
 * Loads a shop's stock movements into a report and writes that report out as CSV or a spreadsheet.
 * A fetch reads the movements, then the products, then the variants, turns each movement inside
 * the filter's window into a display entry, and publishes the result through setState, which
 * listeners hear as stateChanged. Fetches may overlap, so each takes a number from m_requests and
 * drops its result once a newer one has started. The exports take their rows from the report in
 * the state, so a fetch has to finish first.
 */
#include "features/reports/application/stock_movement_controller.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/products/data/product_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "shared/services/file_export_service.h"
#include "shared/services/file_export_service_provider.h"
#include "shared/services/unified_excel_export_service.h"
#include "shared/utils/csv_helper.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcStockMovementReport, "norvale.reports.stock_movement")

namespace norvale {

namespace {

// The 64-bit type matters: 30 days are 2,592,000,000 ms, more than a 32-bit int holds.
constexpr qint64 kDayMs = 86'400'000;

// An empty text counts as absent, so the fallbacks below treat both alike.
bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

QString cut(const QString &text, int length)
{
    return text.size() <= length ? text : text.left(length);
}

} // namespace

StockMovementController::StockMovementController(Sources sources, QString shopId, QObject *parent)
    : QObject(parent), m_sources(std::move(sources)), m_shopId(std::move(shopId))
{
}

void StockMovementController::setState(StockMovementControllerState state)
{
    // Stored before the signal, so a directly connected slot already reads the new state.
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

std::pair<QDateTime, QDateTime> StockMovementController::windowOf(const StockMovementFilter &filter) const
{
    // The clock is read once for both default bounds, so they can't fall on different days around
    // midnight. A bound given by the filter is used as it stands, not widened to a whole day.
    const QDateTime today = ShopDateUtils::todayInIraq(*m_sources.clock);
    const QDateTime start = filter.startDate ? *filter.startDate
                                             : ShopDateUtils::startOfDayIraq(today).addMSecs(-30 * kDayMs);
    const QDateTime end = filter.endDate ? *filter.endDate : ShopDateUtils::endOfDayIraq(today);
    return {start, end};
}

QString StockMovementController::displayName(const InventoryMovement &movement, const Product *product,
                                             const QHash<QString, ProductVariant> &variants)
{
    QString name = product ? product->name : u"منتج غير معروف ("_s + cut(movement.productId, 8) + u"…)"_s;
    if (!present(movement.variantId))
        return name;
    // The lookup misses when the variant's read failed or it is no longer listed. The name then
    // falls through to the clipped id: "abcdef123" is shown as "abcdef…".
    const auto variant = variants.constFind(*movement.variantId);
    if (variant != variants.cend() && !variant->attributes.isEmpty()) {
        QStringList values;
        for (const auto &attribute : variant->attributes)
            values.append(attribute.second);
        return name + u" — "_s + values.join(u"، "_s);
    }
    if (variant != variants.cend() && !variant->sku.isEmpty())
        return name + u" — "_s + variant->sku;
    return name + u" — متغير ("_s + cut(*movement.variantId, 6) + u"…)"_s;
}

std::optional<QString> StockMovementController::unitOf(const Product *product)
{
    if (!product)
        return std::nullopt;
    // The sale unit wins over the purchase unit, and the general unit comes last.
    if (present(product->saleUnit))
        return product->saleUnit;
    if (present(product->purchaseUnit))
        return product->purchaseUnit;
    if (present(product->unit))
        return product->unit;
    return std::nullopt;
}

QCoro::Task<void> StockMovementController::fetchStockMovements()
{
    // Numbered before the first wait, so an older fetch still waiting sees that it has been
    // overtaken.
    const quint64 request = ++m_requests;
    QPointer<StockMovementController> self(this);
    // Clears the report and the error and raises the loading flag, so figures of an earlier filter
    // aren't shown while this fetch runs.
    setState(m_state.copyWith(std::nullopt, true, std::nullopt, std::nullopt, true, true));
    // Local copies live in the coroutine's frame; the members would be gone if the controller were
    // destroyed during a wait.
    const Sources sources = m_sources;
    const QString shopId = m_shopId;
    // To be asked after a wait and before touching a member. `self` is tested first because the
    // request count can't be read from a destroyed controller.
    const auto superseded = [&self, request] { return !self || request != self->m_requests; };
    try {
        const auto [start, end] = windowOf(m_state.filter);
        const Timestamp from = Timestamp::fromDateTime(start);
        const Timestamp to = Timestamp::fromDateTime(end);
        Movements movements = co_await sources.movements(shopId);
        if (superseded())
            co_return;
        // Gives the report its newest-first order, since entries are added in this sequence below.
        // The stable sort keeps movements with equal times in the order they were read.
        std::stable_sort(movements.begin(), movements.end(),
                         [](const auto &a, const auto &b) { return a->timestamp > b->timestamp; });
        const QList<Product> products = co_await sources.products(shopId);
        if (superseded())
            co_return;
        // Points into `products`, so that list must stay unchanged until the entries are built.
        QHash<QString, const Product *> byId;
        byId.reserve(products.size());
        for (const Product &p : products) {
            if (p.id)
                byId.insert(*p.id, &p);
        }
        // Variants only for the products that moved by variant, each once, all asked at once.
        QStringList variantProducts;
        QSet<QString> asked;
        for (const auto &m : std::as_const(movements)) {
            if (present(m->variantId) && !asked.contains(m->productId)) {
                asked.insert(m->productId);
                variantProducts.append(m->productId);
            }
        }
        // QCoro tasks start when called, so filling this list sets all reads going before the
        // first is awaited. A read and its product share the same index.
        std::vector<QCoro::Task<QList<ProductVariant>>> reads;
        reads.reserve(variantProducts.size());
        for (const QString &productId : std::as_const(variantProducts))
            reads.push_back(sources.variants(productId, shopId));
        QHash<QString, ProductVariant> variants;
        for (std::size_t i = 0; i < reads.size(); ++i) {
            // Caught for each read on its own: one product's failure costs only its variants'
            // names, and the report is still built.
            try {
                const QList<ProductVariant> found = co_await std::move(reads[i]);
                for (const ProductVariant &v : found) {
                    if (v.id)
                        variants.insert(*v.id, v);
                }
            } catch (const std::exception &e) {
                qCWarning(lcStockMovementReport).noquote()
                    << u"variant fetch failed for "_s + variantProducts.at(qsizetype(i)) << e.what();
            }
        }
        // One check after the loop is enough, because the loop touches only locals.
        if (superseded())
            co_return;
        StockMovementReportBuilder builder = StockMovementReport::builder();
        for (const auto &m : std::as_const(movements)) {
            // Both bounds belong to the window: a movement exactly at `from` or `to` is kept.
            if (m->timestamp < from || m->timestamp > to)
                continue;
            const Product *product = byId.value(m->productId, nullptr);
            StockMovementEntry e;
            e.id = m->id.value_or(QString());
            e.productId = m->productId;
            e.productName = displayName(*m, product, variants);
            e.barcode = product && present(product->barcode) ? product->barcode : std::nullopt;
            // A product that is missing or has an empty category is filed under kNoCategory, so
            // each entry has a category to group by.
            e.category = product && present(product->category) ? *product->category : StockMovementEntry::kNoCategory;
            e.type = m->type;
            e.quantityChange = m->quantityChange;
            e.stockBefore = m->stockBefore;
            e.stockAfter = m->stockAfter;
            e.unit = unitOf(product);
            e.timestamp = m->timestamp;
            e.userId = m->userId.value_or(u"N/A"_s);
            e.notes = m->notes;
            e.relatedSaleId = m->relatedSaleId;
            e.relatedPurchaseOrderId = m->relatedPurchaseOrderId;
            e.relatedReturnId = m->relatedReturnId;
            e.reasonCode = m->reasonCode;
            builder.addMovement(std::move(e));
        }
        setState(m_state.copyWith(builder.build(), false));
    } catch (const std::exception &e) {
        qCWarning(lcStockMovementReport) << "stock movements not read:" << e.what();
        // An overtaken fetch only logs its failure; the newer fetch's state stays as it is.
        if (superseded())
            co_return;
        setState(m_state.copyWith(std::nullopt, false, kError, std::nullopt, true));
    }
}

void StockMovementController::updateFilter(StockMovementFilter filter)
{
    // The filter has to be in the state first, because the fetch takes its window from there.
    // Listeners hear the new filter before the fetch clears the old report.
    setState(m_state.copyWith(std::nullopt, std::nullopt, std::nullopt, std::move(filter)));
    startDetached(fetchStockMovements(), u"stock movements"_s);
}

QString StockMovementController::exportTime(const Timestamp &instant)
{
    return ShopDateUtils::toIraqTime(instant.toDateTime()).toString(u"yyyy-MM-dd HH:mm"_s);
}

QString StockMovementController::exportBaseName() const
{
    const QDate today = ShopDateUtils::todayInIraq(*m_sources.clock).date();
    // The instant is converted to Iraq's date first: a bound of 2025-02-28 21:00 UTC is midnight
    // there at UTC+3 and gives 20250301.
    const auto day = [&today](const std::optional<QDateTime> &bound) {
        return (bound ? ShopDateUtils::iraqDate(*bound) : today).toString(u"yyyyMMdd"_s);
    };
    return u"حركة_المخزون_"_s + day(m_state.filter.startDate) + u"_إلى_"_s + day(m_state.filter.endDate);
}

const QStringList &StockMovementController::csvHeaders()
{
    // The order must match the values in csvRows, column by column; nothing else ties the two
    // together.
    static const QStringList headers{u"التاريخ"_s,    u"المنتج"_s,     u"نوع الحركة"_s, u"المرجع"_s,
                                     u"الكمية قبل"_s, u"الكمية بعد"_s, u"التغيير"_s};
    return headers;
}

const QStringList &StockMovementController::excelHeaders()
{
    // These eleven columns must keep the order of the values in excelRows.
    static const QStringList headers{u"التاريخ"_s,    u"المنتج"_s,     u"الباركود"_s, u"الفئة"_s,
                                     u"نوع الحركة"_s, u"مرجع"_s,       u"الكمية قبل"_s, u"الكمية بعد"_s,
                                     u"التغيير"_s,    u"المستخدم"_s,   u"ملاحظات"_s};
    return headers;
}

QList<QVariantList> StockMovementController::csvRows() const
{
    QList<QVariantList> rows;
    if (!m_state.report)
        return rows;
    for (const StockMovementEntry &e : m_state.report->movements)
        rows.append({exportTime(e.timestamp), e.productName, e.csvLabel(), e.reference(), e.stockBefore, e.stockAfter,
                     e.quantityChange});
    return rows;
}

QList<QVariantList> StockMovementController::excelRows() const
{
    QList<QVariantList> rows;
    if (!m_state.report)
        return rows;
    for (const StockMovementEntry &e : m_state.report->movements)
        rows.append({exportTime(e.timestamp), e.productName, e.barcode.value_or(u"-"_s), e.category,
                     e.typeDescription(), e.reference(), e.stockBefore, e.stockAfter, e.quantityChange, e.userId,
                     e.notes.value_or(u"-"_s)});
    return rows;
}

bool StockMovementController::exportReportToCSV()
{
    if (!m_state.report)
        return false;
    // Only the loading flag changes; the report stays, as csvRows reads it from the state.
    setState(m_state.copyWith(std::nullopt, true));
    QByteArray bytes;
    QString name;
    try {
        QList<QVariantList> rows;
        QVariantList header;
        for (const QString &h : csvHeaders())
            header.append(h);
        // The CSV helper takes a single list, so the headings go in as its first row; the
        // spreadsheet export is given them separately.
        rows.append(header);
        rows += csvRows();
        bytes = CsvHelper::convertToCsvBytes(rows, CsvOptions{true, true});
        name = exportBaseName() + u".csv"_s;
    } catch (const std::exception &e) {
        qCWarning(lcStockMovementReport) << "CSV not made:" << e.what();
        setState(m_state.copyWith(std::nullopt, false, kError));
        return false;
    }
    // With no saver, or one that doesn't write the file, the result is false and no error message
    // is set.
    FileExportService *files = m_sources.files ? m_sources.files() : nullptr;
    const bool written = files && files->exportBytes(bytes, name);
    qCInfo(lcStockMovementReport) << (written ? "CSV written:" : "CSV not written:") << name;
    setState(m_state.copyWith(std::nullopt, false));
    return written;
}

bool StockMovementController::exportReportToExcel()
{
    if (!m_state.report)
        return false;
    setState(m_state.copyWith(std::nullopt, true));
    try {
        FileExportService *files = m_sources.files ? m_sources.files() : nullptr;
        // Thrown so that a missing saver ends in the catch below, with the loading flag cleared
        // and kError shown.
        if (!files)
            throw std::runtime_error("no file saver");
        UnifiedExcelExportService excel(*files, *m_sources.clock);
        const bool saved = excel.exportExcel(excelRows(), u"فشل في تصدير تقرير حركة المخزون"_s, exportBaseName(),
                                             excelHeaders(), kSheet, u"✅ انتصدّر تقرير حركة المخزون"_s, {});
        setState(m_state.copyWith(std::nullopt, false));
        return saved;
    } catch (const std::exception &e) {
        qCWarning(lcStockMovementReport) << "spreadsheet not made:" << e.what();
        setState(m_state.copyWith(std::nullopt, false, kError));
        return false;
    }
}

// ---- the family ------------------------------------------------------------------------------

StockMovementControllerFamily::StockMovementControllerFamily(ProviderContainer &container) : m_container(container) {}

std::shared_ptr<StockMovementController> StockMovementControllerFamily::operator()(const QString &shopId)
{
    // Empty when the shop has no entry or its controller has been released; a new one is then
    // made.
    if (std::shared_ptr<StockMovementController> kept = m_members.value(shopId).lock())
        return kept;
    const std::shared_ptr<InventoryRepository> inventory = m_container.read(inventoryRepositoryProvider);
    const std::shared_ptr<ProductRepository> products = m_container.read(productRepositoryProvider);
    const std::shared_ptr<ProductVariantRepository> variants = m_container.read(productVariantRepositoryProvider);
    StockMovementController::Sources sources;
    // Each function holds its own share of a repository, so copies of the sources taken by a
    // running fetch keep it alive.
    sources.movements = [inventory](QString shop) { return inventory->getAllInventoryMovementsShared(std::move(shop)); };
    sources.products = [products](QString shop) { return products->getProducts(std::move(shop)); };
    sources.variants = [variants](QString productId, QString shop) {
        return variants->getVariantsByProduct(std::move(productId), std::move(shop));
    };
    sources.clock = m_container.read(clockProvider);
    ProviderContainer *container = &m_container;
    // The saver is looked up at each export, not when the controller is made. The container is
    // held by plain pointer and must outlive the controller.
    sources.files = [container]() -> FileExportService * { return container->read(fileExportServiceProvider).get(); };
    auto controller = std::make_shared<StockMovementController>(std::move(sources), shopId);
    // Kept as a weak reference, so the family doesn't prolong the controller's life; the insert
    // replaces an expired entry for the same shop.
    m_members.insert(shopId, controller);
    return controller;
}

const Provider<StockMovementControllerFamily> stockMovementControllerProvider{
    "stockMovementControllerProvider",
    [](ProviderContainer &c) { return std::make_shared<StockMovementControllerFamily>(c); }};

} // namespace norvale
