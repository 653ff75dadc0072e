#pragma once

#include "features/clients/domain/client.h"

#include <QColor>
#include <QRect>
#include <QStyledItemDelegate>

namespace norvale {

// Paints one client card of the management screen's list, for the rows in view only, and turns a
// click on it into the card's action: "دفع" (only while the client owes), the more button, or the
// client's details anywhere else.
class ClientCardDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 92;
    // The touch target of each small button.
    static constexpr int kButtonSize = 48;

    static QColor typeColor(ClientType type);

    // The buttons' places inside a row's rectangle, mirrored for a right-to-left layout.
    static QRect payButtonRect(const QRect &row, Qt::LayoutDirection direction);
    static QRect moreButtonRect(const QRect &row, Qt::LayoutDirection direction);

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

Q_SIGNALS:
    void payClicked(int row);
    void moreClicked(int row);
    void cardClicked(int row);

private:
    void _buildProfessionalClientCard(QPainter *painter, const QStyleOptionViewItem &option, const Client &client) const;
    void _buildClientCardContent(QPainter *painter, const QRect &area, const QStyleOptionViewItem &option,
                                 const Client &client) const;
    void _buildClientAvatar(QPainter *painter, const QRect &area, const Client &client) const;
    void _buildClientTypeChip(QPainter *painter, const QRect &area, ClientType type, const QFont &font) const;
    void _buildMiniPayButton(QPainter *painter, const QRect &area) const;
    void _buildMoreButton(QPainter *painter, const QRect &area) const;
};

} // namespace norvale
