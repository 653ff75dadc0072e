#pragma once

#include <QStyledItemDelegate>

namespace norvale {

// The invoice cell: the invoice number in bold, the short id below it in small grey type.
class SalesInvoiceDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// A rounded badge: the text in its colour on the colour at 20 %, 11 px type.
class SalesBadgeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The products cell, at most 200 wide: the count in bold, the first lines each on one line cut
// with an ellipsis and followed by its brand badge, then the grey italic rest.
class SalesProductsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 200;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The actions cell: the open button (when the application has the sales management screen) and
// the print button, drawn as icons; a click on one tells its row.
class SalesActionsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Action { open, print };
    static inline const QString kOpenTip = QStringLiteral("فتح إدارة المبيعات (تحرير/حذف الفاتورة)");
    static inline const QString kPrintTip = QStringLiteral("طباعة الإيصال");

    SalesActionsDelegate(bool withOpen, QObject *parent = nullptr);

    // Where the action's button stands inside the cell; an empty rect when it is not shown.
    QRect buttonRect(const QRect &cell, Action action, Qt::LayoutDirection direction) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

Q_SIGNALS:
    void triggered(int row, norvale::SalesActionsDelegate::Action action);

private:
    std::optional<Action> actionAt(const QRect &cell, const QPoint &point, Qt::LayoutDirection direction) const;

    bool m_withOpen;
};

} // namespace norvale
