#pragma once

#include <QPoint>
#include <QRect>
#include <QStyledItemDelegate>

namespace norvale {

// The table's "الإجراءات" cell: edit, delete and the print menu, painted for the rows in view and
// turned into the row's action on a click.
class SaleActionsDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kButton = 36;
    enum class Button { edit, remove, print };
    // The button's place in the cell, from the reading side.
    static QRect buttonRect(const QRect &cell, Button button, Qt::LayoutDirection direction);

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

Q_SIGNALS:
    void editClicked(int row);
    void deleteClicked(int row);
    // Where the print menu opens, in global coordinates.
    void printClicked(int row, QPoint globalAt);
};

// One sale as a card of the narrow view: the id and the amount, the cashier, the client, the date,
// and the menu button.
class SaleCardDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 116;
    static constexpr int kButton = 44;
    static QRect menuButtonRect(const QRect &row, Qt::LayoutDirection direction);

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

Q_SIGNALS:
    void menuClicked(int row, QPoint globalAt);
};

} // namespace norvale
