/*
 * Holds the expenses of one range as a flat list and draws them as rows. The screen hands a whole
 * new list to setExpenses(), the view then asks data() for texts by role, and the delegate's
 * paint() fetches those same roles, so formatting lives in the model and layout in the delegate.
 * subtitle() and amountText() serve both the visible roles and the spoken text, which keeps the
 * two in step. A row's height is fixed, and long texts are wrapped or cut to fit it.
 */
#include "features/expenses/presentation/expense_list_model.h"

#include "shared/utils/iraqi_formatter.h"
#include "shared/utils/shop_date_utils.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

ExpenseListModel::ExpenseListModel(QObject *parent) : QAbstractListModel(parent) {}

void ExpenseListModel::setExpenses(QList<ExpenseRecord> expenses)
{
    // The swap has to sit between begin and end: the view drops its indexes and asks for the row
    // count afresh, so it cannot reach into the old list.
    beginResetModel();
    m_expenses = std::move(expenses);
    endResetModel();
}

int ExpenseListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means the view asks for the children of a row, and a flat list has none.
    return parent.isValid() ? 0 : static_cast<int>(m_expenses.size());
}

QString ExpenseListModel::subtitle(const ExpenseRecord &expense)
{
    // The day is taken in Iraq time before formatting: an expense at 22:30 UTC already belongs to
    // the next day there, three hours ahead.
    const QDate day = ShopDateUtils::iraqDate(expense.date.toDateTime());
    return expenseCategoryLabel(expense.category) + u" - "_s + day.toString(u"d/M/yyyy"_s);
}

QString ExpenseListModel::amountText(double amount)
{
    return IraqiFormatter::formatIqd(amount);
}

QVariant ExpenseListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index or a row past the end gives an empty value instead of reading outside the
    // list.
    if (!index.isValid() || index.row() >= m_expenses.size())
        return {};
    const ExpenseRecord &expense = m_expenses.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return expense.description;
    case SubtitleRole:
        return subtitle(expense);
    case AmountRole:
        return amountText(expense.amountInPrimaryCurrency);
    case Qt::AccessibleTextRole:
        return QString(expense.description + u", "_s + subtitle(expense) + u", "_s
                       + amountText(expense.amountInPrimaryCurrency));
    default:
        return {};
    }
}

namespace {

// Up to two lines of the text in `rect`, the second cut with an ellipsis.
void drawTwoLines(QPainter *painter, const QRect &rect, const QString &text, const QFont &font, Qt::LayoutDirection dir)
{
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(dir);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return;
    }
    // The width must be set before the next line is asked for, as it decides where this line
    // breaks and so where the second starts.
    first.setLineWidth(rect.width());
    QTextLine second = layout.createLine();
    if (second.isValid())
        second.setLineWidth(rect.width());
    layout.endLayout();
    painter->setFont(font);
    // AlignAbsolute stops Qt from mirroring left and right once more in a right-to-left layout;
    // the side is already chosen here.
    const Qt::Alignment align = Qt::AlignVCenter | Qt::AlignAbsolute | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    const QString firstText = text.mid(first.textStart(), first.textLength()).trimmed();
    painter->drawText(QRect(rect.left(), rect.top(), rect.width(), metrics.height()), align, firstText);
    if (second.isValid()) {
        // Takes all the text from the second line on, not just that line, so a description of five
        // lines ends in an ellipsis. simplified() turns line breaks into spaces, since this is
        // drawn as one line.
        const QString rest = text.mid(second.textStart()).simplified();
        painter->drawText(QRect(rect.left(), rect.top() + metrics.height(), rect.width(), metrics.height()), align,
                          metrics.elidedText(rest, Qt::ElideRight, rect.width()));
    }
}

} // namespace

void ExpenseRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    // A row of 400 x 72 leaves 368 x 56 for the texts.
    const QRect r = option.rect.adjusted(16, 8, -16, -8);
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, QColor(0xF5, 0xF5, 0xF5));
    painter->setPen(QColor(0xEE, 0xEE, 0xEE));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());

    const bool rtl = option.direction == Qt::RightToLeft;
    QFont amountFont = option.font;
    amountFont.setBold(true);
    const QString amount = index.data(ExpenseListModel::AmountRole).toString();
    // Measured in the bold font it is drawn with. An amount 80 wide takes 92, and the texts get
    // the other 276 of 368.
    const int amountWidth = QFontMetrics(amountFont).horizontalAdvance(amount) + 12;
    const QRect amountRect = rtl ? QRect(r.left(), r.top(), amountWidth, r.height())
                                 : QRect(r.right() - amountWidth, r.top(), amountWidth, r.height());
    const QRect textRect = rtl ? r.adjusted(amountWidth, 0, 0, 0) : r.adjusted(0, 0, -amountWidth, 0);

    painter->setPen(QColor(0x21, 0x21, 0x21));
    QFont titleFont = option.font;
    titleFont.setPixelSize(15);
    const QString title = index.data(ExpenseListModel::TitleRole).toString();
    const int titleHeight = 2 * QFontMetrics(titleFont).height();
    drawTwoLines(painter, QRect(textRect.left(), textRect.top(), textRect.width(), titleHeight), title, titleFont,
                 option.direction);

    QFont subtitleFont = option.font;
    subtitleFont.setPixelSize(12);
    painter->setFont(subtitleFont);
    painter->setPen(QColor(0x75, 0x75, 0x75));
    const QString subtitle = index.data(ExpenseListModel::SubtitleRole).toString();
    // Anchored to the bottom edge, so the subtitle keeps its place whether the title takes one
    // line or two.
    const QRect subtitleRect(textRect.left(), textRect.bottom() - QFontMetrics(subtitleFont).height(), textRect.width(),
                             QFontMetrics(subtitleFont).height());
    painter->drawText(subtitleRect, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                      QFontMetrics(subtitleFont).elidedText(subtitle, Qt::ElideRight, subtitleRect.width()));

    painter->setFont(amountFont);
    painter->setPen(QColor(0x21, 0x21, 0x21));
    painter->drawText(amountRect, Qt::AlignCenter, amount);
    painter->restore();
}

QSize ExpenseRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), kRowHeight);
}

} // namespace norvale
