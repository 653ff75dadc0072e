#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/inventory/domain/inventory_movement.h"
#include "features/products/domain/product.h"
#include "features/products/domain/product_variant.h"
#include "features/reports/domain/stock_movement_report_model.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class FileExportService;

struct StockMovementControllerState {
    std::optional<StockMovementReport> report;
    bool isLoading = false;
    std::optional<QString> errorMessage;
    StockMovementFilter filter;

    // Given fields replace; `clearReport` and `clearErrorMessage` empty theirs whatever is given.
    StockMovementControllerState copyWith(std::optional<StockMovementReport> newReport = std::nullopt,
                                          std::optional<bool> loading = std::nullopt,
                                          std::optional<QString> newError = std::nullopt,
                                          std::optional<StockMovementFilter> newFilter = std::nullopt,
                                          bool clearReport = false, bool clearErrorMessage = false) const
    {
        StockMovementControllerState next = *this;
        if (clearReport)
            next.report.reset();
        else if (newReport)
            next.report = std::move(newReport);
        if (clearErrorMessage)
            next.errorMessage.reset();
        else if (newError)
            next.errorMessage = std::move(newError);
        if (loading)
            next.isLoading = *loading;
        if (newFilter)
            next.filter = std::move(*newFilter);
        return next;
    }
};

// The shop's stock movements of a window, newest first, with the products' display names, the
// window's four figures and its groupings by product and by type; exported as CSV into the
// documents folder or as a spreadsheet. Quantities only, no money.
class StockMovementController : public QObject {
    Q_OBJECT
public:
    static inline const QString kError = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kSheet = QStringLiteral("حركة المخزون");

    using Movements = QList<std::shared_ptr<const InventoryMovement>>;
    struct Sources {
        std::function<QCoro::Task<Movements>(QString shopId)> movements;
        std::function<QCoro::Task<QList<Product>>(QString shopId)> products;
        std::function<QCoro::Task<QList<ProductVariant>>(QString productId, QString shopId)> variants;
        std::shared_ptr<const Clock> clock;
        // None: the exports fail.
        std::function<FileExportService *()> files;
    };

    // Fetches nothing by itself.
    StockMovementController(Sources sources, QString shopId, QObject *parent = nullptr);

    const StockMovementControllerState &state() const { return m_state; }
    const QString &shopId() const { return m_shopId; }

    // Rebuilds the report for the filter; a newer fetch supersedes it. Never throws.
    QCoro::Task<void> fetchStockMovements();
    // Stores the filter, then fetches.
    void updateFilter(StockMovementFilter filter);
    // False without a report (the state untouched) and when the file isn't written.
    bool exportReportToCSV();
    bool exportReportToExcel();

    // The window of a filter: its bounds, else from the Iraq day 30 days before today to the end
    // of today.
    std::pair<QDateTime, QDateTime> windowOf(const StockMovementFilter &filter) const;
    // "حركة_المخزون_yyyyMMdd_إلى_yyyyMMdd" after the filter's Iraq dates (today for an absent one).
    QString exportBaseName() const;
    QList<QVariantList> csvRows() const;
    QList<QVariantList> excelRows() const;
    static const QStringList &csvHeaders();
    static const QStringList &excelHeaders();
    // "yyyy-MM-dd HH:mm" on Iraq's clock.
    static QString exportTime(const Timestamp &instant);

    // The display name of a movement's product and variant, as the report writes it.
    static QString displayName(const InventoryMovement &movement, const Product *product,
                               const QHash<QString, ProductVariant> &variants);
    static std::optional<QString> unitOf(const Product *product);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(StockMovementControllerState state);

    Sources m_sources;
    QString m_shopId;
    StockMovementControllerState m_state;
    quint64 m_requests = 0;
};

// One controller per shop id while something holds it.
class StockMovementControllerFamily {
public:
    explicit StockMovementControllerFamily(ProviderContainer &container);
    std::shared_ptr<StockMovementController> operator()(const QString &shopId);

private:
    ProviderContainer &m_container;
    QHash<QString, std::weak_ptr<StockMovementController>> m_members;
};

extern const Provider<StockMovementControllerFamily> stockMovementControllerProvider;

} // namespace norvale
