#pragma once

#include "features/products/domain/product.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace norvale {

class ProductAggregates;

// The product stock cards of the overview as one model: only the cards on screen are painted,
// and a product's variant figures are asked for when its card is first painted.
class ProductStockCardModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ProductRole = Qt::UserRole + 1 };

    ProductStockCardModel(ProductAggregates *aggregates, QObject *parent = nullptr);

    // The cards of `rows`, positions in `all`, in that order.
    void setProducts(QList<Product> all, QList<int> rows, QString shopId, QString currency);
    const Product &productAt(int row) const { return m_all.at(m_rows.at(row)); }
    // The shown products, copied out (for a look at a short list).
    QList<Product> products() const;
    const QString &shopId() const { return m_shopId; }
    const QString &currency() const { return m_currency; }
    ProductAggregates *aggregates() const { return m_aggregates; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The card's texts as painted: the stock figure, the status label, the cost line and the
    // variants tag (empty for a product without variants).
    struct Texts {
        QString stock;
        QString status;
        QString cost;
        QString variants;
        QString brand;
    };
    Texts texts(int row) const;

private:
    ProductAggregates *m_aggregates;
    QList<Product> m_all;
    QList<int> m_rows;
    // Cards of products with variants only: the ones whose figures arrive later.
    QHash<QString, int> m_rowOf;
    QString m_shopId;
    QString m_currency;
};

class ProductStockCardDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 102;
    using PictureFile = std::function<std::optional<QString>(const QString &reference)>;

    ProductStockCardDelegate(PictureFile pictureFile, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    // Where a card's edit button is drawn inside its row.
    static QRect editButtonRect(const QRect &card);

Q_SIGNALS:
    void editRequested(int row);

private:
    QPixmap picture(const QString &reference) const;

    PictureFile m_pictureFile;
    mutable QHash<QString, QPixmap> m_pictures;
};

} // namespace norvale
