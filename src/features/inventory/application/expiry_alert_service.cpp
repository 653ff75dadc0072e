/*
 * Sorts a shop's stock into expired, near-expiry and safe entries by comparing expiry dates with a
 * single reading of the clock. The scan awaits the products, groups the cost layers from local
 * storage by product, and turns each dated layer that still holds stock into an entry. A product
 * without such a layer falls back to its own date, so it gives at most one entry. Failures are
 * logged and rethrown as one AppError, and callers never get a partial report.
 */
#include "features/inventory/application/expiry_alert_service.h"

#include "core/base/app_error.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/products/data/product_repository.h"
#include "features/inventory/data/inventory_local_records.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcExpiry, "norvale.inventory.expiry")

namespace norvale {

namespace {
constexpr std::int64_t kDayMillis = 24LL * 3600 * 1000;

bool sooner(const ExpiringProduct &a, const ExpiringProduct &b)
{
    return a.daysUntilExpiry < b.daysUntilExpiry;
}
} // namespace

QString ExpiringProduct::status() const
{
    if (daysUntilExpiry < 0)
        return u"منتهي الصلاحية"_s;
    if (isNearExpiry())
        return u"قريب من الانتهاء"_s;
    return u"آمن"_s;
}

ExpiryAlertService::ExpiryAlertService(ProductReader products, LocalStorageService &localStorage, const Clock &clock)
    : m_products(std::move(products)), m_localStorage(localStorage), m_clock(clock)
{
}

// Integer division truncates toward zero, so a negative remainder takes one more day off. Ten
// hours past expiry divides to 0 with a negative remainder and gives -1; exactly 24 hours past
// gives -1 with no remainder; 25 hours past gives -2. Ten hours ahead stays 0.
int ExpiryAlertService::daysBetween(const Timestamp &now, const Timestamp &expiry)
{
    const std::int64_t millis = expiry.millisSince(now);
    // Down, not toward zero: stock that expired ten hours ago is expired, not "0 days left".
    std::int64_t days = millis / kDayMillis;
    if (millis % kDayMillis < 0)
        --days;
    return static_cast<int>(days);
}

QCoro::Task<ExpiryAlertReport> ExpiryAlertService::scanExpiringProducts(int daysThreshold, QString shopId) const
{
    try {
        const QList<Product> products = co_await m_products(shopId);
        QHash<QString, QList<CostLayer>> layersByProduct;
        for (const CostLayer &layer : InventoryLocalRecords(m_localStorage).getAllCostLayers(shopId))
            layersByProduct[layer.productId].append(layer);
        // Read once, after the products have arrived, so every entry of a report is measured
        // against the same moment.
        const Timestamp now = m_clock.now();

        ExpiryAlertReport report;
        QSet<QString> counted;
        // The larger of the product's own alert period and the caller's threshold decides, so the
        // threshold can widen the near-expiry window but not narrow it. With an alert period of 7
        // and a threshold of 30, 20 days left is near expiry and 31 is safe. The id goes into a
        // set because a product with several batches counts once in the total.
        const auto place = [&](ExpiringProduct entry) {
            counted.insert(entry.productId);
            if (entry.daysUntilExpiry < 0)
                report.expired.append(std::move(entry));
            else if (entry.daysUntilExpiry > std::max(entry.alertBeforeDays, daysThreshold))
                report.safe.append(std::move(entry));
            else
                report.nearExpiry.append(std::move(entry));
        };
        for (const Product &product : products) {
            if (!product.id || product.id->isEmpty())
                continue;
            const QList<CostLayer> layers = layersByProduct.value(*product.id);
            bool dated = false;
            for (const CostLayer &layer : layers) {
                if (layer.remainingQuantity < 1 || !layer.expiryDate)
                    continue;
                dated = true;
                place({*product.id, product.name, *layer.expiryDate, daysBetween(now, *layer.expiryDate),
                       layer.remainingQuantity, layer.batchNumber, layer.costInPrimaryCurrency, product.alertBeforeDays});
            }
            // One dated layer with stock is enough to leave the product's own date out; otherwise
            // the same stock could be listed twice.
            if (dated || !product.expiryDate)
                continue;
            // Without layers the product's stock figure is used. With layers their positive
            // remainders are summed instead: 5, 0 and -2 give 5.
            int quantity = product.stock;
            if (!layers.isEmpty()) {
                quantity = 0;
                for (const CostLayer &layer : layers)
                    quantity += layer.remainingQuantity >= 1 ? layer.remainingQuantity : 0;
            }
            if (quantity < 1)
                continue;
            place({*product.id, product.name, *product.expiryDate, daysBetween(now, *product.expiryDate), quantity,
                   product.batchNumber, product.costPriceInPrimaryCurrency.value_or(0), product.alertBeforeDays});
        }
        // The sort is stable, so entries with equal days keep product and layer order. The safe
        // list stays in that order throughout.
        std::stable_sort(report.expired.begin(), report.expired.end(), sooner);
        std::stable_sort(report.nearExpiry.begin(), report.nearExpiry.end(), sooner);
        report.totalProducts = static_cast<int>(counted.size());
        co_return report;
    } catch (const std::exception &e) {
        qCWarning(lcExpiry) << "expiry scan of" << shopId << "failed:" << e.what();
        throw AppError(u"صار خطأ — حاول مرة ثانية"_s);
    }
}

const Provider<ExpiryAlertService> expiryAlertServiceProvider{
    "expiryAlertServiceProvider", [](ProviderContainer &c) {
        std::shared_ptr<ProductRepository> products = c.read(productRepositoryProvider);
        c.read(costLayerRepositoryProvider);
        return std::make_shared<ExpiryAlertService>(
            [products](QString shopId) { return products->readProducts(std::move(shopId)); },
            *c.read(localStorageServiceProvider), *c.read(clockProvider));
    }};

} // namespace norvale
