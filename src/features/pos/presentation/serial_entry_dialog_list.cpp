/*
 * Feeds and paints the rows of a serial-number list. The model holds the serials and, apart from
 * them, a list of positions into them, so filtering swaps the positions and leaves the serials
 * alone. The delegate reads number, cost and chosen state back through the model's roles and draws
 * each row as a card. The "اختر" pill is only painted here, and no click is handled in this code.
 */
#include "features/pos/presentation/serial_entry_dialog_list.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/material_icons.h"
#include "features/pos/presentation/widgets/pos_palette.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// A whole number of dinars without separators, as every amount of the dialog.
QString costText(double cost)
{
    // Halves round away from zero, so 1250.5 shows as 1251.
    return u"التكلفة: "_s + QString::number(std::llround(cost)) + u" د.ع"_s;
}

} // namespace

SerialEntryListModel::SerialEntryListModel(const QList<SerialNumber> &available, QObject *parent)
    : QAbstractListModel(parent), m_available(available)
{
}

int SerialEntryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

// Goes from row to position to serial: with rows {4, 7}, row 1 reads the serial at position 7.
// Each position must lie within m_available, as only the row is checked here.
QVariant SerialEntryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const int position = m_rows.at(index.row());
    const SerialNumber &serial = m_available.at(position);
    switch (role) {
    case Qt::DisplayRole:
        return serial.serialNumber;
    case costRole:
        // An empty text means no cost is recorded, and paint then gives the number the full
        // height. A recorded cost of 0 still shows.
        return serial.purchaseCost ? costText(*serial.purchaseCost) : QString();
    case chosenRole:
        // Matched by number, not by position, so rows with equal numbers are marked together.
        return m_chosen.contains(serial.serialNumber);
    case positionRole:
        return position;
    default:
        return {};
    }
}

// The full reset makes attached views drop their selection and current row.
void SerialEntryListModel::setRows(QList<int> positions)
{
    beginResetModel();
    m_rows = std::move(positions);
    endResetModel();
}

void SerialEntryListModel::setChosen(QSet<QString> numbers)
{
    m_chosen = std::move(numbers);
    // With no rows there is no valid first or last index to announce. The rows themselves stay, so
    // a repaint is enough and no reset is needed.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1), {chosenRole});
}

SerialEntryRowDelegate::SerialEntryRowDelegate(QObject *parent)
    : QStyledItemDelegate(parent), m_numberFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)),
      m_costFont(AppFonts::uiFont(12)), m_buttonFont(AppFonts::uiFont(13, 600))
{
    m_numberFont.setPixelSize(15);
    m_numberFont.setBold(true);
}

QSize SerialEntryRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kRowHeight};
}

void SerialEntryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool chosen = index.data(SerialEntryListModel::chosenRole).toBool();
    const QString cost = index.data(SerialEntryListModel::costRole).toString();
    const Qt::LayoutDirection direction = option.direction;
    // The 3 px taken off top and bottom leave a 6 px gap between neighbouring cards.
    const QRect card = option.rect.adjusted(2, 3, -2, -3);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), 10, 10);
    painter->fillPath(shape, chosen ? QColor(0xE8, 0xF5, 0xE9) : PosPalette{}.page());
    painter->setPen(QPen(chosen ? PosPalette{}.ink(ColorScheme::light().secondary) : PosPalette{}.outline(), 1));
    painter->drawPath(shape);

    // The mark at the leading edge, the button at the trailing one, the texts between.
    const QRect mark = QStyle::alignedRect(direction, Qt::AlignLeading | Qt::AlignVCenter, QSize(28, 28),
                                           card.adjusted(10, 0, -10, 0));
    painter->setFont(AppFonts::iconFont(24));
    painter->setPen(chosen ? PosPalette{}.ink(ColorScheme::light().secondary) : PosPalette{}.muted());
    painter->drawText(mark, Qt::AlignCenter, MaterialIcons::glyph(chosen ? u"check_circle"_s : u"local_offer"_s));

    // Width kept free of text at the trailing edge: 10 for a chosen row, 10 + 64 + 8 = 82 when the
    // button is drawn.
    int trailingSpace = 10;
    if (!chosen) {
        const QRect button = QStyle::alignedRect(direction, Qt::AlignTrailing | Qt::AlignVCenter, QSize(64, 30),
                                                 card.adjusted(10, 0, -10, 0));
        QPainterPath pill;
        pill.addRoundedRect(QRectF(button), 15, 15);
        painter->fillPath(pill, PosPalette{}.accent());
        painter->setFont(m_buttonFont);
        painter->setPen(Qt::white);
        painter->drawText(button, Qt::AlignCenter, u"اختر"_s);
        trailingSpace += button.width() + 8;
    }

    // The leading side gives up 10 + 28 + 10 = 48 px for the mark. QRect::adjusted knows only left
    // and right, so right-to-left needs the two insets swapped by hand.
    QRect texts = card.adjusted(10 + mark.width() + 10, 6, -trailingSpace, -6);
    if (direction == Qt::RightToLeft)
        texts = card.adjusted(trailingSpace, 6, -(10 + mark.width() + 10), -6);
    // Beside the mark on the leading side; absolute, or the painter would mirror it once more.
    const int align = Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    painter->setPen(PosPalette{}.text());
    painter->setFont(m_numberFont);
    if (cost.isEmpty()) {
        painter->drawText(texts, align, index.data(Qt::DisplayRole).toString());
    } else {
        // The number gets slightly more than half: of 40 px, 22 go to it and 18 to the cost.
        const QRect top(texts.left(), texts.top(), texts.width(), texts.height() / 2 + 2);
        const QRect bottom(texts.left(), top.bottom(), texts.width(), texts.bottom() - top.bottom());
        painter->drawText(top, align, index.data(Qt::DisplayRole).toString());
        painter->setFont(m_costFont);
        painter->setPen(PosPalette{}.muted());
        painter->drawText(bottom, align, cost);
    }
    // The view paints its other rows with the same painter, so pen, font and render hint must not
    // carry over.
    painter->restore();
}

} // namespace norvale
