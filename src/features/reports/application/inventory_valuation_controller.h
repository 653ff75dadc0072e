#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/inventory/domain/cost_layer.h"
#include "features/inventory/domain/inventory_movement.h"
#include "features/products/domain/product.h"
#include "features/reports/application/inventory_valuation_state.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QVariantList>

#include <functional>
#include <memory>

namespace norvale {

class FileExportService;

// Values the shop's stock at cost from its products, cost layers and recounts, and exports the
// product table as CSV (into Downloads) or as a spreadsheet. Writes nothing back to the shop.
class InventoryValuationController : public QObject {
    Q_OBJECT
public:
    static inline const QString kError = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kNoReport = QStringLiteral("لا يوجد تقرير لتصديره");
    static inline const QString kSheet = QStringLiteral("تقييم المخزون");
    static inline const QString kExcelSuccess = QStringLiteral("✅ انتصدّر تقرير تقييم المخزون");
    static inline const QString kExcelFailure = QStringLiteral("فشل في تصدير تقرير تقييم المخزون");

    using Movements = QList<std::shared_ptr<const InventoryMovement>>;
    // Where a generation reads, one after the other, and where the exports write.
    struct Sources {
        std::function<QCoro::Task<QList<Product>>(QString shopId)> products;
        std::function<QCoro::Task<QList<CostLayer>>(QString shopId)> costLayers;
        std::function<QCoro::Task<Movements>(QString shopId)> movements;
        std::shared_ptr<const Clock> clock;
        // None: the exports fail.
        std::function<FileExportService *()> files;
    };

    // Starts the first generation at once.
    InventoryValuationController(Sources sources, QString shopId, QObject *parent = nullptr);

    const InventoryValuationState &state() const { return m_state; }
    const QString &shopId() const { return m_shopId; }

    // Nothing while a run goes on unless forced. A forced run overlapping another is the newer
    // request: only the latest request's result is kept. Never throws.
    QCoro::Task<void> generateReport(bool forceRefresh = false);
    // Throws "لا يوجد تقرير لتصديره" without a report, and AppError when the file isn't written.
    void exportReportToCSV();
    // Throws without a report; otherwise whether the workbook was saved (false when cancelled).
    bool exportReportToExcel();

    // The seven columns of both exports, and the product rows under them.
    static const QStringList &exportHeaders();
    static QList<QVariantList> exportRows(const InventoryValuationReport &report);
    // The file names, after the Iraq time of `now`.
    static QString csvFileName(const QDateTime &now);
    static QString excelFileName(const QDateTime &now);

    struct Built {
        InventoryValuationReport report;
        QStringList zeroCostProducts;
        QStringList reconciliationIssues;
    };
    static Built buildReport(const QList<Product> &products, const QList<CostLayer> &layers,
                             const Movements &movements, const QDateTime &generatedAt);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(InventoryValuationState state);

    Sources m_sources;
    QString m_shopId;
    InventoryValuationState m_state;
    quint64 m_requests = 0;
};

// One controller per shop id, kept while a viewer holds it: the next read after the last viewer
// let go builds a fresh one, as does a read after any of its three repositories was replaced.
class InventoryValuationControllerFamily {
public:
    explicit InventoryValuationControllerFamily(ProviderContainer &container);
    std::shared_ptr<InventoryValuationController> operator()(const QString &shopId);

private:
    struct Member {
        std::weak_ptr<InventoryValuationController> controller;
        const void *products = nullptr;
        const void *costLayers = nullptr;
        const void *movements = nullptr;
    };
    ProviderContainer &m_container;
    QHash<QString, Member> m_members;
};

extern const Provider<InventoryValuationControllerFamily> inventoryValuationControllerProvider;

} // namespace norvale
