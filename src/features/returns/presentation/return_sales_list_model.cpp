/*
 * Feeds the returns search list and paints its rows. Sales sit in m_sales in arrival order, m_keys
 * holds their lowered search texts at the same indices, and m_shown lists the indices that pass
 * the filter. A new list or a changed filter rebuilds m_shown inside a model reset, and the
 * delegate then draws each row from the texts that data() gives for its roles.
 */
#include "features/returns/presentation/return_sales_list_model.h"

#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/shop_date_utils.h"

#include <QPainter>
#include <QTextOption>

using namespace Qt::StringLiterals;

namespace norvale {

// A filter set earlier stays in force: refilter() applies it to the new sales before the reset
// ends.
void ReturnSalesListModel::setSales(QList<Sale> sales)
{
    beginResetModel();
    m_sales = std::move(sales);
    m_keys.clear();
    m_keys.reserve(m_sales.size());
    for (const Sale &sale : std::as_const(m_sales))
        m_keys.emplace_back(sale.id.value_or(QString()).toLower(), sale.invoiceNumber().toLower());
    refilter();
    endResetModel();
}

void ReturnSalesListModel::setFilter(const QString &text)
{
    const QString lowered = text.trimmed().toLower();
    // The same text after trimming and lowering causes no reset, so a typed trailing space leaves
    // the view's selection alone.
    if (lowered == m_filter)
        return;
    beginResetModel();
    m_filter = lowered;
    refilter();
    endResetModel();
}

// Callers run this between beginResetModel() and endResetModel(), since it changes the row count
// without any signal of its own.
void ReturnSalesListModel::refilter()
{
    m_shown.clear();
    m_shown.reserve(m_sales.size());
    for (int i = 0; i < int(m_keys.size()); ++i) {
        if (m_filter.isEmpty() || m_keys[i].first.contains(m_filter) || m_keys[i].second.contains(m_filter))
            m_shown.push_back(i);
    }
}

int ReturnSalesListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QString ReturnSalesListModel::titleOf(const Sale &sale)
{
    const QDateTime at = ShopDateUtils::toIraqTime(sale.createdAt.toDateTime());
    return u"#"_s + sale.invoiceNumber() + u" • "_s + at.toString(u"yyyy/MM/dd - HH:mm"_s);
}

QString ReturnSalesListModel::paintedTitleOf(const Sale &sale)
{
    // U+2068 takes its direction from the number's first strong letter, U+2066 forces the time
    // left to right, and U+2069 closes each.
    const QDateTime at = ShopDateUtils::toIraqTime(sale.createdAt.toDateTime());
    return u"#\u2068"_s + sale.invoiceNumber() + u"\u2069 • \u2066"_s + at.toString(u"yyyy/MM/dd - HH:mm"_s) + u"\u2069"_s;
}

QString ReturnSalesListModel::subtitleOf(const Sale &sale)
{
    return u"الإجمالي: "_s + formatAmount(sale.totalInPrimaryCurrency, u"IQD");
}

QVariant ReturnSalesListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    // saleAt() indexes without a check, so the bounds test above has to come first.
    const Sale &sale = saleAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return titleOf(sale);
    case subtitleRole:
        return subtitleOf(sale);
    case paintedTitleRole:
        return paintedTitleOf(sale);
    case Qt::AccessibleTextRole:
        return QString(titleOf(sale) + u" — "_s + subtitleOf(sale));
    default:
        return {};
    }
}

void ReturnSaleRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QRect r = option.rect;
    const bool hovered = option.state & QStyle::State_MouseOver;
    painter->fillRect(r, hovered ? QColor(0xF5, 0xF5, 0xF5) : QColor(Qt::white));
    painter->setPen(QColor(0xE0, 0xE0, 0xE0));
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    // Right to left: the icon at the right edge, the chevron at the left.
    const int pad = 12;
    const QRect iconRect(r.right() - pad - 24, r.center().y() - 12, 24, 24);
    MaterialIcons::icon(u"receipt"_s, QColor(0x15, 0x65, 0xC0), 24).paint(painter, iconRect);
    const QRect chevronRect(r.left() + pad, r.center().y() - 10, 20, 20);
    MaterialIcons::icon(u"chevron_left"_s, QColor(0x61, 0x61, 0x61), 20).paint(painter, chevronRect);
    // In a row 400 wide from x 0 the icon starts at 363 and the chevron ends at 31, so the text
    // gets x 43 to 350, 12 pixels clear of each.
    const QRect text(chevronRect.right() + pad, r.top() + 6, iconRect.left() - pad - chevronRect.right() - pad,
                     r.height() - 12);
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(QColor(0x21, 0x21, 0x21));
    const int half = text.height() / 2;
    QTextOption titleOption(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    titleOption.setTextDirection(Qt::RightToLeft);
    titleOption.setWrapMode(QTextOption::NoWrap);
    painter->drawText(QRectF(text.left(), text.top(), text.width(), half),
                      index.data(ReturnSalesListModel::paintedTitleRole).toString(), titleOption);
    painter->setFont(option.font);
    painter->setPen(QColor(0x61, 0x61, 0x61));
    painter->drawText(QRect(text.left(), text.top() + half, text.width(), text.height() - half),
                      Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter, index.data(ReturnSalesListModel::subtitleRole).toString());
    painter->restore();
}

QSize ReturnSaleRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // paint() keeps 12 of the 24 extra pixels as margins: a font height of 16 gives a row of 56
    // and two text halves of 22.
    return {option.rect.width(), 2 * option.fontMetrics.height() + 24};
}

} // namespace norvale
