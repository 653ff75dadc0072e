#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/products/domain/product.h"
#include "features/products/domain/product_variant.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/report_load_sequence.h"
#include "features/reports/domain/variant_performance_state.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class ProductSalesFigures;

// The variant performance of one shop: for every product with variants, what each variant sold
// in a period against its stock, and all variants grouped by size and by colour. A variant's
// figures are its part of ProductSalesFigures, so a product's row here is the product
// profitability report's figures for it. It only reads.
class VariantPerformanceController : public QObject {
    Q_OBJECT
public:
    struct Sources {
        // The shop's products; a failure fails the load.
        std::function<QCoro::Task<QList<Product>>(QString shopId)> products;
        // loadSalesPeriod of the period (Iraq-day bounds).
        std::function<QCoro::Task<SalesPeriodData>(QString shopId, QDateTime start, QDateTime end)> period;
        std::function<double()> currentRate;
        // A product's variants in the local store.
        std::function<QList<ProductVariant>(QString productId, QString shopId)> localVariants;
        // A product's variants as the repository answers them (the cloud's when none is local).
        std::function<QCoro::Task<QList<ProductVariant>>(QString productId, QString shopId)> variants;
        std::shared_ptr<const Clock> clock;
    };

    // Starts with the 30 Iraq days up to the end of today and loads nothing: the screen does.
    VariantPerformanceController(QString shopId, Sources sources, QObject *parent = nullptr);
    ~VariantPerformanceController() override;

    const VariantPerformanceState &state() const { return m_state; }

    // The whole Iraq days of `startDate` and `endDate` (the state's when absent). Completes once
    // the state is published; never fails.
    QCoro::Task<void> loadReport(std::optional<QDateTime> startDate = std::nullopt,
                                 std::optional<QDateTime> endDate = std::nullopt);
    // The Iraq calendar days `first` to `last`, as a date picker gives them.
    QCoro::Task<void> loadDays(QDate first, QDate last);

    // The report of the products (those with variants are kept, in order), their variants by
    // product id and the period's figures.
    static VariantPerformanceReportModel buildReport(const QList<Product> &products,
                                                     const QHash<QString, QList<ProductVariant>> &variants,
                                                     const ProductSalesFigures &figures);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(VariantPerformanceState state);

    QString m_shopId;
    Sources m_sources;
    VariantPerformanceState m_state;
    ReportLoadSequence m_loads;
};

// One controller per shop, kept for the run.
extern const ProviderFamily<VariantPerformanceController, QString> variantPerformanceControllerProvider;

} // namespace norvale
