#pragma once

#include "features/products/domain/product.h"
#include "features/suppliers/application/supplier_product_info.h"
#include "features/suppliers/presentation/supplier_screens_services.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedWidget;
#include <QToolButton>

namespace norvale {

class RoleGuard;

// Compares, for one product, the suppliers the shop has ordered it from: best and average cost
// in the product's stock unit, quantity, number of orders, the latest order's Iraq day and the
// supplier's debt, with a badge for a recommended supplier and a summary over all of them. Read
// once at opening; sorted by price, latest purchase or quantity. Only the shop's owners and
// managers see it.
class SupplierComparisonScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("مقارنة الموردين");
    static inline const QString kEmptyTitle = QStringLiteral("ما في موردين لهذا المنتج");

    SupplierComparisonScreen(SupplierScreensServices services, Product product, QWidget *parent = nullptr);
    ~SupplierComparisonScreen() override;

    const Product &product() const { return m_product; }
    const QList<SupplierProductInfo> &supplierInfos() const { return m_supplierInfos; }
    bool isLoading() const { return m_isLoading; }
    QString sortKey() const { return m_sortBy; }
    RoleGuard *roleGuard() const { return m_guard; }
    QToolButton *sortButton() const { return m_sort; }
    // The texts of the page shown now, for tests and the walker.
    QStringList shownTexts() const;

    // Sets the key and sorts, as the menu's entries do.
    void sortBy(const QString &key);

    // The money and quantity texts of the tiles.
    static QString moneyText(double amount);
    QString quantityText(double quantity) const;

Q_SIGNALS:
    void loaded();

private:
    QWidget *_buildSupplierComparisonScreen(QWidget *parent);
    void _loadSupplierComparison();
    QCoro::Task<void> load(QString shopId);
    QCoro::Task<QList<SupplierProductInfo>> _fetchSupplierProductInfo(QString shopId);
    void _sortSupplierInfo();
    void showList();
    QWidget *_buildSupplierComparisonList(QWidget *parent);
    QWidget *_buildSummaryStats(QWidget *parent);
    QWidget *_buildStatCard(const QString &label, const QString &value, const QString &icon, const QColor &colour,
                            QWidget *parent);
    QWidget *_buildSupplierComparisonCard(const SupplierProductInfo &info, QWidget *parent);
    QWidget *_buildInfoItem(const QString &label, const QString &value, const QString &icon, const QColor &colour,
                            QWidget *parent);
    QWidget *_buildEmptyState(QWidget *parent);

    SupplierScreensServices m_services;
    Product m_product;
    QList<SupplierProductInfo> m_supplierInfos;
    bool m_isLoading = true;
    QString m_sortBy = SupplierComparison::kByPrice;
    RoleGuard *m_guard = nullptr;
    QStackedWidget *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_empty = nullptr;
    QPointer<QToolButton> m_sort;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
