#pragma once

#include "features/sales/domain/sale.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStyledItemDelegate>

#include <vector>

namespace norvale {

// The range's sales as the returns' search page lists them, narrowed by its filter. Each sale's
// lowered id and invoice number are worked out once when the list arrives, so a keystroke of the
// filter only compares texts.
class ReturnSalesListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { subtitleRole = Qt::UserRole + 1, paintedTitleRole };

    using QAbstractListModel::QAbstractListModel;

    void setSales(QList<Sale> sales);
    void setFilter(const QString &text);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const Sale &saleAt(int row) const { return m_sales[m_shown[row]]; }

    // "#" + the invoice number + " • " + the sale's time on Iraq's clock.
    static QString titleOf(const Sale &sale);
    // The same as painted in the right-to-left row: the number and the time each isolated, so an
    // Arabic or a Latin number and the time keep their own order.
    static QString paintedTitleOf(const Sale &sale);
    // "الإجمالي: " + the total in dinars.
    static QString subtitleOf(const Sale &sale);

private:
    void refilter();

    QList<Sale> m_sales;
    std::vector<std::pair<QString, QString>> m_keys;
    std::vector<int> m_shown;
    QString m_filter;
};

// A row of the list: the receipt icon, the title, the grey total under it and the chevron.
class ReturnSaleRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace norvale
