/*
 * Serves the supplier report of a shop and period from a kept entry when it may, and otherwise
 * from the cloud. getSupplierReport decides between the two. Cloud documents go through
 * _generateSupplierReportsFromFirestore, which groups the orders by supplier and lets rowOf fold
 * each group into a row. _cacheReport writes the rows as maps with a time stamp, and cachedEntry,
 * ageInMinutes and rebuild turn them back. When a read fails, _generateReportFromLocalData makes
 * one more pass over the same steps, and a failure there reaches the caller as kFailed.
 */
#include "features/reports/data/supplier_report_repository.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_components.h"
#include "features/purchase_orders/domain/purchase_order.h"
#include "features/reports/domain/report_id.h"
#include "shared/utils/shop_date_utils.h"

#include <QHash>
#include <QLoggingCategory>
#include <QVariantList>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSupplierReport, "norvale.reports.supplier")

namespace norvale {

namespace {

CloudPath shopCollection(const QString &shopId, const QString &collection)
{
    return CloudPath::fromSegments({u"shops"_s, shopId, collection});
}

// What rowOf knows so far about one product while it walks the supplier's orders.
struct ProductSeen {
    // Date of the order that gave `detail` its present name and cost; a later line is measured
    // against it.
    Timestamp date;
    int order = 0;  // its place among the products, first met first
    SupplierProductDetail detail;
};

// Folds one supplier's orders into a row in a single pass. The orders may come in any date order:
// it affects just the sequence of the products and which line wins a tie. With no orders the
// totals stay zero and the first and last dates stay unset.
SupplierReportModel rowOf(const Supplier &supplier, const QList<PurchaseOrder> &orders)
{
    SupplierReportModel row;
    row.supplier = supplier;
    // Taken from the supplier's own document, so it is the debt as it stands there and does not
    // depend on the chosen period.
    row.outstandingAmountInPrimaryCurrency = supplier.debtInPrimaryCurrency;
    QHash<QString, ProductSeen> products;
    // QHash iterates in no dependable order, so the first-met sequence of the products is kept
    // beside it.
    QList<QString> productOrder;
    QList<PurchaseOrder> counted;
    for (const PurchaseOrder &order : orders) {
        // A cancelled order bought nothing.
        if (order.status == PurchaseOrderStatus::cancelled)
            continue;
        counted.append(order);
        row.totalPurchasesInPrimaryCurrency += order.totalInPrimaryCurrency;
        ++row.purchaseOrderCount;
        // An unset date takes the first order's; after that only a strictly earlier one replaces
        // it, so the orders need no sorting.
        if (!row.firstPurchaseDate || order.orderDate < *row.firstPurchaseDate)
            row.firstPurchaseDate = order.orderDate;
        if (!row.lastPurchaseDate || order.orderDate > *row.lastPurchaseDate)
            row.lastPurchaseDate = order.orderDate;
        row.monthlyPurchasesInPrimaryCurrency[SupplierReportModel::monthKey(order.orderDate)] +=
            order.totalInPrimaryCurrency;
        for (const PurchaseOrderItem &line : order.items) {
            // With orders met as 3 May at cost 10, 7 May at 12 and 5 May at 11, the first inserts
            // 10, the second is later and sets 12, and the third is not later than 7 May, so 12
            // stays.
            auto seen = products.find(line.productId);
            if (seen == products.end()) {
                productOrder.append(line.productId);
                products.insert(line.productId,
                                {order.orderDate, static_cast<int>(productOrder.size()),
                                 {line.productId, line.productName, line.costPriceInPrimaryCurrency}});
            } else if (order.orderDate > seen->date) {
                // Only a strictly later order replaces the cost: among equal dates, and among the
                // lines of one order, the first met stands.
                seen->date = order.orderDate;
                seen->detail.name = line.productName;
                seen->detail.latestCostPriceInPrimaryCurrency = line.costPriceInPrimaryCurrency;
            }
        }
    }
    for (const QString &productId : productOrder)
        row.productDetails.append(products.value(productId).detail);
    row.productCount = static_cast<int>(row.productDetails.size());
    row.totalPaymentsInPrimaryCurrency = SupplierReportRepository::_calculatePeriodPayments(counted);
    return row;
}

} // namespace

// getSupplierReport and its fallback both derive the id here from the same unrounded start and
// end, so they reach the same kept entry.
QString SupplierReportRepository::_generateReportId(const QString &shopId, Timestamp start, Timestamp end)
{
    return cachedReportId(kIdPrefix, shopId, start, end);
}

// An `end` of 10 March 14:30 in Iraq gives 11 March 00:00 there. The queries compare with Less, so
// an order at 23:59 on the 10th is in and one at midnight is out.
Timestamp SupplierReportRepository::upperBound(Timestamp end)
{
    return Timestamp::fromDateTime(ShopDateUtils::startOfNextDayIraq(end.toDateTime()));
}

// Tests the status itself, although rowOf passes a list already without cancelled orders, because
// it can be called with any list. An empty list gives 0.
double SupplierReportRepository::_calculatePeriodPayments(const QList<PurchaseOrder> &periodOrders)
{
    double paid = 0.0;
    for (const PurchaseOrder &order : periodOrders) {
        if (order.status != PurchaseOrderStatus::cancelled)
            paid += order.paidInPrimaryCurrency;
    }
    return paid;
}

// Every supplier document gets a row, even with no orders in the period. Orders naming a supplier
// that has no document appear in no row.
QList<SupplierReportModel> SupplierReportRepository::_generateSupplierReportsFromFirestore(const QuerySnapshot &suppliers,
                                                                                           const QuerySnapshot &orders)
{
    QHash<QString, QList<PurchaseOrder>> bySupplier;
    for (const DocumentSnapshot &doc : orders.docs()) {
        // Has to come before data() is dereferenced below.
        if (!doc.exists())
            continue;
        const QVariant supplierId = doc.data()->value(u"supplierId"_s);
        // Without this, orders lacking a supplier would be gathered under an empty id.
        if (!supplierId.isValid() || supplierId.isNull())
            continue;
        // Parsing happens before the status is looked at, so even a cancelled order that can't be
        // read fails the whole report.
        bySupplier[supplierId.toString()].append(PurchaseOrder::fromFirestore(doc));
    }
    QList<SupplierReportModel> rows;
    rows.reserve(suppliers.size());
    for (const DocumentSnapshot &doc : suppliers.docs())
        rows.append(rowOf(Supplier::fromFirestore(doc), bySupplier.value(doc.id())));
    return rows;
}

std::optional<QVariantMap> SupplierReportRepository::cachedEntry(const QString &shopId, const QString &reportId) const
{
    return localStorage().getSupplierReport(shopId, reportId);
}

// Whole minutes by integer division: 299,999 ms gives 4 and is still fresh, 300,000 ms gives 5 and
// is not.
std::optional<qint64> SupplierReportRepository::ageInMinutes(const QVariantMap &entry) const
{
    const QVariant stamp = entry.value(u"timestamp"_s);
    // A missing key yields an invalid variant, which fails this test as well as a value of another
    // type does.
    if (stamp.typeId() != qMetaTypeId<Timestamp>())
        return std::nullopt;
    return clock().now().millisSince(stamp.value<Timestamp>()) / 60'000;
}

// The reverse of _cacheReport. One malformed element rejects the whole entry, so a partly read
// list is never returned.
QList<SupplierReportModel> SupplierReportRepository::rebuild(const QVariantMap &entry)
{
    const QVariant reports = entry.value(u"reports"_s);
    // An empty list passes: it is the valid report of a shop without suppliers.
    if (reports.typeId() != QMetaType::QVariantList)
        throw FormatError(u"supplier report: the kept entry has no list of reports"_s);
    QList<SupplierReportModel> rows;
    for (const QVariant &r : reports.toList()) {
        if (r.typeId() != QMetaType::QVariantMap)
            throw FormatError(u"supplier report: a kept report is not a map"_s);
        rows.append(SupplierReportModel::fromMap(r.toMap()));
    }
    return rows;
}

// A failed write is logged and swallowed, because the rows are already built and the caller can
// still return them.
void SupplierReportRepository::_cacheReport(const QString &shopId, const QString &reportId,
                                            const QList<SupplierReportModel> &reports) const
{
    QVariantList maps;
    maps.reserve(reports.size());
    for (const SupplierReportModel &r : reports)
        maps.append(r.toMap());
    try {
        // These two keys are the ones rebuild and ageInMinutes read, so a renamed key must change
        // there too.
        localStorage().saveSupplierReport(shopId, reportId,
                                          {{u"reports"_s, maps}, {u"timestamp"_s, QVariant::fromValue(clock().now())}});
    } catch (const std::exception &e) {
        qCWarning(lcSupplierReport) << "the supplier report was not kept:" << e.what();
    }
}

// The fallback's cloud read; it catches nothing and keeps nothing, leaving both to its caller. The
// parameters are taken by value because the coroutine suspends, and a reference could outlive the
// caller's object.
QCoro::Task<QList<SupplierReportModel>> SupplierReportRepository::buildFromCloud(QString shopId, Timestamp start,
                                                                                  Timestamp end) const
{
    const QuerySnapshot suppliers = co_await database().get(CloudQuery::collection(shopCollection(shopId, u"suppliers"_s)));
    const CloudQuery ordersQuery = CloudQuery::collection(shopCollection(shopId, u"purchase_orders"_s))
                                       .where(u"orderDate", FilterOp::GreaterOrEqual, QVariant::fromValue(start))
                                       .where(u"orderDate", FilterOp::Less, QVariant::fromValue(upperBound(end)));
    const QuerySnapshot orders = co_await database().get(ordersQuery);
    co_return _generateSupplierReportsFromFirestore(suppliers, orders);
}

QCoro::Task<QList<SupplierReportModel>> SupplierReportRepository::getSupplierReport(QString shopId, Timestamp start,
                                                                                     Timestamp end) const
{
    const QString reportId = _generateReportId(shopId, start, end);
    const bool online = co_await isOnlineQuick();
    // True only while documents are being turned into rows, which lets the handler tell an
    // unreadable document from a failed read.
    bool building = false;
    try {
        if (const std::optional<QVariantMap> entry = cachedEntry(shopId, reportId)) {
            const std::optional<qint64> age = ageInMinutes(*entry);
            // An entry without a usable time stamp is still served offline, but online it counts
            // as stale.
            if (!online || (age && *age < kFreshMinutes))
                co_return rebuild(*entry);
        }
        if (!online)
            co_return co_await _generateReportFromLocalData(shopId, start, end);
        const QuerySnapshot suppliers =
            co_await database().get(CloudQuery::collection(shopCollection(shopId, u"suppliers"_s)));
        const QuerySnapshot orders = co_await database().get(
            CloudQuery::collection(shopCollection(shopId, u"purchase_orders"_s))
                .where(u"orderDate", FilterOp::GreaterOrEqual, QVariant::fromValue(start))
                .where(u"orderDate", FilterOp::Less, QVariant::fromValue(upperBound(end))));
        // A document that can't be read fails the report: it is not kept, and the caller shows
        // the failure instead of a list that leaves the supplier out.
        building = true;
        QList<SupplierReportModel> rows = _generateSupplierReportsFromFirestore(suppliers, orders);
        // Cleared as soon as the rows exist, so the flag covers nothing but the conversion.
        building = false;
        _cacheReport(shopId, reportId, rows);
        co_return rows;
    } catch (const std::exception &e) {
        // A failed conversion ends here and does not go to the fallback.
        if (building) {
            qCWarning(lcSupplierReport) << "the supplier report could not be built:" << e.what();
            throw AppError(kFailed);
        }
        // A cloud read, the box or a kept entry failed: the fallback tries once more.
        qCWarning(lcSupplierReport) << "the supplier report falls back:" << e.what();
    }
    // C++ forbids co_await inside a catch handler, so the handler just logs and the fallback is
    // awaited here.
    co_return co_await _generateReportFromLocalData(shopId, start, end);
}

// Stricter than getSupplierReport about kept entries: the five-minute limit holds offline too, and
// an entry without a time stamp is not used.
QCoro::Task<QList<SupplierReportModel>> SupplierReportRepository::_generateReportFromLocalData(QString shopId,
                                                                                                Timestamp start,
                                                                                                Timestamp end) const
{
    const QString reportId = _generateReportId(shopId, start, end);
    try {
        if (const std::optional<QVariantMap> entry = cachedEntry(shopId, reportId)) {
            const std::optional<qint64> age = ageInMinutes(*entry);
            if (age && *age < kFreshMinutes)
                co_return rebuild(*entry);
        }
        // Connectivity is asked again, since it may have changed since the caller's check. The
        // empty list is not kept, so it can't pass for a fresh report later.
        if (!co_await isOnlineQuick())
            co_return QList<SupplierReportModel>();
        QList<SupplierReportModel> rows = co_await buildFromCloud(shopId, start, end);
        _cacheReport(shopId, reportId, rows);
        co_return rows;
    } catch (const std::exception &e) {
        qCWarning(lcSupplierReport) << "the supplier report's fallback failed:" << e.what();
    }
    // Reached only through the handler above, as the other paths return. The cause stays in the
    // log and the caller gets the general message.
    throw AppError(kFailed);
}

// The clock and the connectivity monitor go in as raw pointers, so both objects must outlive the
// repository.
const Provider<SupplierReportRepository> supplierReportRepositoryProvider{
    "supplierReportRepositoryProvider", [](ProviderContainer &c) {
        return std::make_shared<SupplierReportRepository>(
            *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider), nullptr,
            RepositoryEnvironment{c.read(clockProvider).get(), c.read(connectivityMonitorProvider).get()});
    }};

} // namespace norvale
