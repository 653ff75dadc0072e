#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/providers/provider_container.h"
#include "features/products/domain/product.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace norvale {

class LocalStorageService;

// One batch (or one undated product) of the expiry scan.
struct ExpiringProduct {
    QString productId;
    QString productName;
    Timestamp expiryDate;
    // Whole days from the scan to the expiry, counted down: an expiry any time yesterday is -1.
    int daysUntilExpiry = 0;
    int quantity = 0;
    std::optional<QString> batchNumber;
    double unitCost = 0;
    int alertBeforeDays = 0;

    bool isNearExpiry() const { return daysUntilExpiry >= 0 && daysUntilExpiry <= alertBeforeDays; }
    QString status() const;
};

struct ExpiryAlertReport {
    int totalProducts = 0;
    QList<ExpiringProduct> expired;
    QList<ExpiringProduct> nearExpiry;
    QList<ExpiringProduct> safe;
};

// Lists the shop's stock that has expired or soon will: batch by batch from the layers that still
// hold stock, else once from the product's own date.
class ExpiryAlertService {
public:
    // Reads the shop's products and throws when that fails.
    using ProductReader = std::function<QCoro::Task<QList<Product>>(QString shopId)>;

    ExpiryAlertService(ProductReader products, LocalStorageService &localStorage, const Clock &clock = Clock::system());

    // Throws AppError "صار خطأ — حاول مرة ثانية" on any failure, never an empty report instead.
    QCoro::Task<ExpiryAlertReport> scanExpiringProducts(int daysThreshold, QString shopId) const;

    // Whole days from `now` to `expiry`, rounded down.
    static int daysBetween(const Timestamp &now, const Timestamp &expiry);

private:
    ProductReader m_products;
    LocalStorageService &m_localStorage;
    const Clock &m_clock;
};

extern const Provider<ExpiryAlertService> expiryAlertServiceProvider;

} // namespace norvale
