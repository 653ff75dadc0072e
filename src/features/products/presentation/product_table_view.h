#pragma once

#include "features/products/application/product_list_columns.h"
#include "features/products/domain/product.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QPushButton;
class QStackedLayout;
class QTableView;

namespace norvale {

class LocalImageService;
class ProductAggregates;

// The products of one page as table rows: the shown columns in their order with the fixed
// "الميزات" column before the actions. The cells of a product with variants read its shared
// aggregate and follow it when it arrives.
class ProductTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static inline const QString kFeaturesKey = QStringLiteral("features");
    static constexpr int kProductIdRole = Qt::UserRole + 1;
    static constexpr int kColumnKeyRole = Qt::UserRole + 2;
    // For the status pill: true when low on stock.
    static constexpr int kLowStockRole = Qt::UserRole + 3;

    ProductTableModel(ProductAggregates *aggregates, QObject *parent = nullptr);

    void setProducts(QList<Product> products, QString shopId);
    void setColumns(const ColumnVisibility &visibility);
    const QList<Product> &products() const { return m_products; }
    const QStringList &columnKeys() const { return m_columns; }
    int columnOf(const QString &key) const { return int(m_columns.indexOf(key)); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The text a cell shows.
    QString cellText(int row, const QString &key) const;

private:
    QVariant cellForeground(const Product &p, const QString &key) const;

    QPointer<ProductAggregates> m_aggregates;
    QList<Product> m_products;
    QString m_shopId;
    QStringList m_columns;
    QHash<QString, int> m_rowOf;
};

// The table of the page in a card, or below 400 wide a note that suggests the cards instead.
class ProductTableView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kNarrowNote = QStringLiteral("استخدم عرض البطاقات على الشاشات الصغيرة");
    static inline const QString kSwitchToCards = QStringLiteral("التبديل إلى البطاقات");
    static constexpr int kRowHeight = 70;
    static constexpr int kHeaderHeight = 60;
    static constexpr int kMinWidth = 400;

    ProductTableView(ProductAggregates *aggregates, LocalImageService *images, QWidget *parent = nullptr);

    ProductTableModel *model() const { return m_model; }
    QTableView *table() const { return m_table; }
    bool showsNote() const;
    QPushButton *switchButton() const { return m_switch; }

Q_SIGNALS:
    void switchToCards();
    void detailsRequested(const Product &product);
    void menuRequested(const Product &product, const QPoint &globalPos);
    void expiryReportRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onClicked(const QModelIndex &index);

    ProductTableModel *m_model;
    QStackedLayout *m_stack;
    QWidget *m_note;
    QPushButton *m_switch;
    QTableView *m_table;
};

} // namespace norvale
