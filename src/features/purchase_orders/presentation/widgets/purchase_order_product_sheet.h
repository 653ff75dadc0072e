#pragma once

#include "features/products/domain/product.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace norvale {

class ProductSearchKeys;

// The catalogue as the order form's product sheet lists it, filtered as the person types: the
// products whose name, barcode or brand, lower-cased, holds the trimmed text lower-cased. It reads
// the catalogue's shared search keys, so a keystroke is one scan of their laid-out texts and never
// a walk over the products; rows are positions in the keys' list, painted only when seen.
class PurchaseOrderProductSheetModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { DetailRole = Qt::UserRole + 1, StockRole };

    explicit PurchaseOrderProductSheetModel(std::shared_ptr<const ProductSearchKeys> keys, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void setFilter(const QString &text);
    const QString &filter() const { return m_filter; }
    const Product &productAt(int row) const;
    // The grey line of a row: the brand and "باركود: " with the barcode, each only when set.
    static QString detailOf(const Product &product);

private:
    void refilter();

    std::shared_ptr<const ProductSearchKeys> m_keys;
    QString m_filter;
    QList<qsizetype> m_rows;
};

// The sheet of "إضافة منتج": 80 % of the window's height with a drag handle, a search field
// focused at once, and the product list; answers the product tapped, none when it was left.
QCoro::Task<std::optional<Product>> showPurchaseOrderProductSheet(QWidget *context,
                                                                  std::shared_ptr<const ProductSearchKeys> keys);

} // namespace norvale
