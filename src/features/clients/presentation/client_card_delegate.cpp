/*
 * Draws a client as a rounded card straight through QPainter, with no widgets per row, and maps
 * mouse releases on it back to signals. Painting goes from paint() to the card builder, which
 * splits the card into avatar, content and end column and hands each to a helper. Drawing and
 * clicking share no stored state: both work out the button rectangles from the row rectangle with
 * the same static functions, so what is drawn and what reacts stay together. Geometry is worked
 * out left to right first and mirrored within the card afterwards.
 */
#include "features/clients/presentation/client_card_delegate.h"

#include "features/clients/presentation/client_list_model.h"
#include "shared/theme/material_icons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Halved above and below each card, so two neighbouring cards stand 6 pixels apart.
constexpr int kMargin = 6;
constexpr int kStripe = 5;
constexpr int kAvatar = 46;
const QColor kRed(0xE5, 0x39, 0x35);
const QColor kGreen(0x43, 0xA0, 0x47);
const QColor kGrey(0x75, 0x75, 0x75);

// The card's frame inside the row, leaving a gap between cards.
QRect cardRect(const QRect &row)
{
    // A 400 by 92 row at the origin gives a card at x 12, y 3, sized 376 by 86. Clicks are tested
    // against this rectangle too, so the gap between cards does not react.
    return row.adjusted(12, kMargin / 2, -12, -kMargin / 2);
}

// A rectangle given from the left mirrored for the layout direction.
QRect placed(const QRect &card, const QRect &fromLeft, Qt::LayoutDirection direction)
{
    return QStyle::visualRect(direction, card, fromLeft);
}

// Returns the unmirrored column; callers must pass what they derive from it through placed(). With
// the card from x 12 to 387, the column is 104 wide and runs from 275 to 378.
QRect endColumn(const QRect &card)
{
    // The end side holds the debt (or the check) above the two buttons.
    const int width = 2 * ClientCardDelegate::kButtonSize + 8;
    return {card.right() - width - 8, card.top(), width, card.height()};
}

const ClientListModel *modelOf(const QModelIndex &index)
{
    return qobject_cast<const ClientListModel *>(index.model());
}

} // namespace

QColor ClientCardDelegate::typeColor(ClientType type)
{
    switch (type) {
    case ClientType::vip:
        return {0xFB, 0x8C, 0x00};
    case ClientType::wholesale:
        return kGreen;
    case ClientType::normal:
        break;
    }
    return {0x1E, 0x88, 0xE5};
}

// Takes the whole row, not the card, because painting and hit testing both start from option.rect.
// In a 400 by 92 row the button covers x 275 to 322 and y 40 to 87, or x 77 to 124 once mirrored.
QRect ClientCardDelegate::payButtonRect(const QRect &row, Qt::LayoutDirection direction)
{
    const QRect card = cardRect(row);
    const QRect column = endColumn(card);
    return placed(card, {column.left(), card.bottom() - kButtonSize, kButtonSize, kButtonSize}, direction);
}

QRect ClientCardDelegate::moreButtonRect(const QRect &row, Qt::LayoutDirection direction)
{
    const QRect card = cardRect(row);
    const QRect column = endColumn(card);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. With the column ending
    // at 378 the button covers 331 to 378, which leaves 8 pixels after the pay button.
    return placed(card, {column.right() - kButtonSize + 1, card.bottom() - kButtonSize, kButtonSize, kButtonSize},
                  direction);
}

QSize ClientCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The width never drops below 320, which keeps room for the name between the fixed-width
    // avatar and end column.
    return {std::max(option.rect.width(), 320), kCardHeight};
}

void ClientCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ClientListModel *model = modelOf(index);
    // The cast gives null for an index of another model type, a proxy included, and for an invalid
    // index. Such rows stay blank.
    if (!model || index.row() >= model->rowCount())
        return;
    // The helpers leave their pen, brush and font set on the painter; this save and the restore
    // below keep those changes from reaching the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    _buildProfessionalClientCard(painter, option, model->clientAt(index.row()));
    painter->restore();
}

void ClientCardDelegate::_buildProfessionalClientCard(QPainter *painter, const QStyleOptionViewItem &option,
                                                      const Client &client) const
{
    const Qt::LayoutDirection direction = option.direction;
    const QRect card = cardRect(option.rect);
    // A zero or negative balance counts as not owing. editorEvent() tests the same condition, so
    // the pay button reacts only when it is drawn.
    const bool owes = client.debtInPrimaryCurrency > 0;
    const bool hovered = option.state & QStyle::State_MouseOver;

    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    painter->fillPath(shape, hovered ? QColor(0xF5, 0xF9, 0xFF) : QColor(Qt::white));
    painter->setPen(QColor(0xE0, 0xE0, 0xE0));
    painter->drawPath(shape);
    // The stripe along the start edge tells at a glance who owes.
    painter->save();
    // Clipping to the rounded outline cuts the square stripe to the card's corners. The inner save
    // and restore drop the clip again before the rest is painted.
    painter->setClipPath(shape);
    painter->fillRect(placed(card, {card.left(), card.top(), kStripe, card.height()}, direction), owes ? kRed : kGreen);
    painter->restore();

    const QRect avatar = placed(card, {card.left() + kStripe + 10, card.center().y() - kAvatar / 2, kAvatar, kAvatar},
                                direction);
    _buildClientAvatar(painter, avatar, client);

    const QRect column = endColumn(card);
    // The content starts 73 pixels into the card, past stripe, avatar and gaps, and stops 8 short
    // of the end column: 85 to 266 in a 400-wide row.
    const QRect content = placed(card,
                                 {card.left() + kStripe + 10 + kAvatar + 12, card.top(),
                                  column.left() - (card.left() + kStripe + 10 + kAvatar + 12) - 8, card.height()},
                                 direction);
    _buildClientCardContent(painter, content, option, client);

    // The end column: the debt in red or a green check, then the buttons.
    const QRect figure = placed(card, {column.left(), card.top() + 6, column.width(), 26}, direction);
    if (owes) {
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(kRed);
        const QString text = option.fontMetrics.elidedText(ClientListModel::debtText(client.debtInPrimaryCurrency),
                                                           Qt::ElideRight, figure.width());
        painter->drawText(figure, Qt::AlignCenter, text);
        _buildMiniPayButton(painter, payButtonRect(option.rect, direction));
    } else {
        MaterialIcons::icon(u"check_circle"_s, kGreen, 24)
            .paint(painter, QRect(figure.center().x() - 12, figure.top(), 24, 24));
    }
    _buildMoreButton(painter, moreButtonRect(option.rect, direction));
}

void ClientCardDelegate::_buildClientCardContent(QPainter *painter, const QRect &area, const QStyleOptionViewItem &option,
                                                 const Client &client) const
{
    const bool rtl = option.direction == Qt::RightToLeft;
    // The rectangles are already mirrored here, so the painter must not mirror the alignment again.
    const int startAlign = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    // A missing number and an empty one are treated alike: the phone line is left out and the name
    // is centred alone.
    const bool hasPhone = client.phoneNumber && !client.phoneNumber->isEmpty();
    const int lineHeight = option.fontMetrics.height() + 4;
    // With a line height of 20 and the centre at y 45, name and phone start at 25 and 45; a name
    // without a phone starts at 35.
    const int top = area.center().y() - (hasPhone ? lineHeight : lineHeight / 2);
    QRect nameLine(area.left(), top, area.width(), lineHeight);

    QFont small = option.font;
    // pointSizeF() is -1 for a font sized in pixels, so the floor of 6 also keeps the size passed
    // on positive.
    small.setPointSizeF(std::max(6.0, option.font.pointSizeF() * 0.8));
    const QString chipLabel = ClientListModel::typeLabel(client.clientType);
    // An empty label, as a normal client has, gives width 0, which below means no chip and no
    // space reserved for it.
    const int chipWidth = chipLabel.isEmpty() ? 0 : QFontMetrics(small).horizontalAdvance(chipLabel) + 14;

    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(QColor(0x21, 0x21, 0x21));
    const QFontMetrics boldMetrics(bold);
    // The chip's room is taken off before the name is shortened, so a long name is elided and the
    // chip stays whole. With 182 pixels and a 50-pixel chip the name gets 126.
    const int nameWidth = std::max(0, nameLine.width() - (chipWidth ? chipWidth + 6 : 0));
    const QString name = boldMetrics.elidedText(client.name, Qt::ElideRight, nameWidth);
    // The width the name really takes, not the width allowed, so the chip sits right after a short
    // name.
    const int drawn = std::min(boldMetrics.horizontalAdvance(name), nameWidth);
    painter->drawText(rtl ? QRect(nameLine.right() - drawn, nameLine.top(), drawn + 1, lineHeight)
                          : QRect(nameLine.left(), nameLine.top(), drawn + 1, lineHeight),
                      startAlign | Qt::AlignVCenter | Qt::TextSingleLine, name);
    if (chipWidth) {
        // The chip follows the name on the reading side.
        const int chipTop = nameLine.top() + 3;
        _buildClientTypeChip(painter,
                             rtl ? QRect(nameLine.right() - drawn - 6 - chipWidth, chipTop, chipWidth, lineHeight - 6)
                                 : QRect(nameLine.left() + drawn + 6, chipTop, chipWidth, lineHeight - 6),
                             client.clientType, small);
    }
    if (hasPhone) {
        painter->setFont(option.font);
        painter->setPen(kGrey);
        const QRect phoneLine(area.left(), top + lineHeight, area.width(), lineHeight);
        // A number reads left to right inside the right-to-left card.
        painter->drawText(phoneLine, startAlign | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextForceLeftToRight,
                          option.fontMetrics.elidedText(*client.phoneNumber, Qt::ElideRight, phoneLine.width()));
    }
}

void ClientCardDelegate::_buildClientTypeChip(QPainter *painter, const QRect &area, ClientType type,
                                              const QFont &font) const
{
    const QColor color = typeColor(type);
    QColor fill = color;
    fill.setAlphaF(0.15);
    QPainterPath pill;
    pill.addRoundedRect(area, 6, 6);
    painter->fillPath(pill, fill);
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(area, Qt::AlignCenter, ClientListModel::typeLabel(type));
}

void ClientCardDelegate::_buildClientAvatar(QPainter *painter, const QRect &area, const Client &client) const
{
    const QColor color = typeColor(client.clientType);
    QColor fill = color;
    fill.setAlphaF(0.15);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawEllipse(area);
    // These two types show an icon instead of a letter, matching ClientListModel::avatarText(),
    // which returns an empty text for them. Insetting the 46-pixel circle by 11 leaves 24, the
    // icon's size.
    if (client.clientType == ClientType::vip || client.clientType == ClientType::wholesale) {
        const QString icon = client.clientType == ClientType::vip ? u"star"_s : u"business"_s;
        MaterialIcons::icon(icon, color, 24).paint(painter, area.adjusted(11, 11, -11, -11));
        return;
    }
    QFont font = painter->font();
    font.setBold(true);
    font.setPixelSize(20);
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(area, Qt::AlignCenter, ClientListModel::avatarText(client));
}

void ClientCardDelegate::_buildMiniPayButton(QPainter *painter, const QRect &area) const
{
    // The visible pill is 40 by 28 inside the 48 by 48 target, so a click slightly beside it still
    // counts.
    const QRect face = area.adjusted(4, 10, -4, -10);
    QPainterPath pill;
    pill.addRoundedRect(face, 8, 8);
    painter->fillPath(pill, kGreen);
    QFont font = painter->font();
    font.setBold(true);
    font.setPixelSize(13);
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(face, Qt::AlignCenter, u"دفع"_s);
}

void ClientCardDelegate::_buildMoreButton(QPainter *painter, const QRect &area) const
{
    MaterialIcons::icon(u"more_vert"_s, kGrey, 22).paint(painter, QRect(area.center().x() - 11, area.center().y() - 11, 22, 22));
}

bool ClientCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    // Acting on the release gives one signal per click. Other events go to the base class, and
    // this check is also what makes the cast to QMouseEvent below valid.
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const auto *clients = qobject_cast<const ClientListModel *>(model);
    if (mouse->button() != Qt::LeftButton || !clients || index.row() >= clients->rowCount())
        return false;
    const QPoint at = mouse->position().toPoint();
    if (!cardRect(option.rect).contains(at))
        return false;
    const int row = index.row();
    // The buttons are tested before the card because they lie inside it. Without a debt the pay
    // area is ordinary card surface, and a click there emits cardClicked().
    if (clients->clientAt(row).debtInPrimaryCurrency > 0 && payButtonRect(option.rect, option.direction).contains(at)) {
        Q_EMIT payClicked(row);
        return true;
    }
    if (moreButtonRect(option.rect, option.direction).contains(at)) {
        Q_EMIT moreClicked(row);
        return true;
    }
    Q_EMIT cardClicked(row);
    return true;
}

} // namespace norvale
