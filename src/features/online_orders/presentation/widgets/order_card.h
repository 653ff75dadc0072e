#pragma once

#include "features/online_store/domain/online_order.h"

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

#include <chrono>
#include <functional>

namespace norvale {

class Clock;

// One tab's orders as rows of a list view.
class OrderListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void setOrders(QList<OnlineOrder> orders);
    const QList<OnlineOrder> &orders() const { return m_orders; }
    const OnlineOrder *orderAt(int row) const;

private:
    QList<OnlineOrder> m_orders;
};

// The summary card of one order, drawn only for the rows in sight: "#N", the time since the
// order, the customer's name with a call button, the items, the total, and for a pending order
// older than 15 minutes the urgent warning. A press on the call button asks to call; a press
// anywhere else on the card is the view's click.
class OrderCard final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static inline const QString kUrgent = QStringLiteral("طلب عاجل - يحتاج انتباه فوري!");
    static constexpr std::chrono::minutes kUrgentAfter{15};

    OrderCard(const OrderListModel *model, const Clock &clock, QObject *parent = nullptr);

    static bool isUrgent(const OnlineOrder &order, const Clock &clock);
    // Where the call button of a card drawn in `rect` stands.
    static QRect callButtonRect(const QRect &rect, Qt::LayoutDirection direction);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

Q_SIGNALS:
    void callRequested(const norvale::OnlineOrder &order);

private:
    const OrderListModel *m_model;
    const Clock &m_clock;
};

} // namespace norvale
