// The receipt page's items table, page info, totals box and payment card.
#include "features/receipt_customizer/presentation/receipt_canvas.h"

#include "features/receipt_customizer/presentation/receipt_canvas_style.h"
#include "shared/widgets/printed_page_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

using namespace receipt_style;
using Rules = ReceiptTextRules;

namespace {

// The A4 table's fixed columns, from the right; the name column takes the rest.
constexpr int kNumberWidth = 28;
// The header cells and the item cells both take these fixed widths, which is what keeps the A4
// columns aligned. itemNameWidth() subtracts their sum, 28 + 56 + 48 + 70 + 78 = 280, so a changed
// width carries over to the name by itself, while an added column has to be entered there too.
constexpr int kUnitWidth = 56;
constexpr int kQuantityWidth = 48;
constexpr int kPriceWidth = 70;
constexpr int kTotalWidth = 78;

// AlignAbsolute holds the text at the physical left. Without it Qt mirrors AlignLeft in a
// right-to-left widget and the amounts would move to the right.
const Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter;

// The text wrapped at `width`, cut after `lines` lines with an ellipsis at the end of the last.
QString elidedToLines(const QString &text, const QFont &font, int width, int lines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    // A long word with no break in it is split inside the word instead of running past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    int lastStart = 0;
    int made = 0;
    bool more = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the next createLine(), because it decides where this line
        // ends and the next one starts.
        line.setLineWidth(width);
        // One line beyond the limit is laid out only to learn that text is left over. With a limit
        // of 3, the fourth valid line sets `more` and leaves the loop before lastStart moves, so
        // lastStart still marks the start of the third line.
        if (made == lines) {
            more = true;
            break;
        }
        lastStart = line.textStart();
        ++made;
    }
    layout.endLayout();
    if (!more)
        return text;
    // Everything from the last kept line to the end of the text is squeezed into one line's width,
    // which brings in the ellipsis. The earlier lines go back without line breaks, so the label
    // wraps them again itself.
    return text.left(lastStart) + QFontMetrics(font).elidedText(text.mid(lastStart), Qt::ElideRight, width);
}

// Measures the text alone, without margins or padding; _itemRow adds the gaps itself when it
// decides where the total goes.
int widthOf(const QLabel *label)
{
    return QFontMetrics(label->font()).horizontalAdvance(label->text());
}

// Setting a style sheet replaces the label's earlier one, so the text colour has to be given here
// along with the background. The same label is returned so that the call can wrap its creation.
QLabel *tag(QLabel *label, const QString &foreground, const QString &background)
{
    label->setStyleSheet(u"color:%1; background:%2; border-radius:6px; padding:0 6px;"_s.arg(foreground, background));
    return label;
}

} // namespace

// Stacks the heading and one _itemRow per item with no space between them. Row numbers are the
// position in m_items plus one, and m_items holds this page's run alone, so the count begins at 1
// on the page.
QWidget *ReceiptCanvas::_buildItemsTable()
{
    auto *table = new QFrame(this);
    table->setObjectName(u"itemsTable"_s);
    // The object name in the selector keeps the borders on this frame; a bare rule would also
    // apply to the labels inside it.
    table->setStyleSheet(u"#itemsTable { border-top:2px solid %1; border-bottom:2px solid %1; }"_s.arg(kBlue));
    auto *rows = new QVBoxLayout(table);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    auto *header = new QFrame(table);
    header->setObjectName(u"itemsHeader"_s);
    header->setStyleSheet(u"#itemsHeader { background:%1; }"_s.arg(kLightBlue));
    auto *cells = new QHBoxLayout(header);
    cells->setContentsMargins(6, 4, 6, 4);
    cells->setSpacing(4);
    // A width of -1 leaves the cell unfixed, and a stretch of 1 gives it the space the other
    // columns leave.
    const auto headerCell = [&](const QString &caption, int width, Qt::Alignment alignment, int stretch = 0) {
        QLabel *cell = text(caption, 10.5, 800, kDarkBlue, header, u"itemsHeaderCell"_s);
        cell->setAlignment(alignment);
        if (width > 0)
            cell->setFixedWidth(width);
        cells->addWidget(cell, stretch);
    };
    if (isRoll()) {
        // The 18 pixels match the number cell of a roll row in _itemRow and the 18 taken off in
        // itemNameWidth(); change the three together.
        headerCell(u"#"_s, 18, Qt::AlignCenter);
        headerCell(u"المنتج · التفاصيل"_s, -1, Qt::AlignLeading | Qt::AlignVCenter, 1);
        // The narrowest roll puts each total on a row of its own, so its heading has no column.
        if (!isNarrow())
            headerCell(u"الإجمالي"_s, -1, kLeft);
    } else {
        headerCell(u"#"_s, kNumberWidth, Qt::AlignCenter);
        headerCell(u"المنتج · التفاصيل"_s, -1, Qt::AlignLeading | Qt::AlignVCenter, 1);
        headerCell(u"الوحدة"_s, kUnitWidth, Qt::AlignCenter);
        headerCell(u"الكمية"_s, kQuantityWidth, Qt::AlignCenter);
        headerCell(u"السعر"_s, kPriceWidth, kLeft);
        headerCell(u"الإجمالي"_s, kTotalWidth, kLeft);
    }
    rows->addWidget(header);
    for (qsizetype i = 0; i < m_items.size(); ++i)
        rows->addWidget(_itemRow(m_items.at(i), int(i) + 1, table));
    return table;
}

// Stacks the name and up to three tags. A tag without a value adds no widget, so a plain item
// keeps a low row.
QWidget *ReceiptCanvas::itemNameCell(const ReceiptItemRow &row, QWidget *parent)
{
    auto *cell = new QWidget(parent);
    cell->setObjectName(u"itemNameCell"_s);
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QLabel *name = text(row.name, 11, 700, kInk, cell, u"itemName"_s);
    name->setWordWrap(true);
    // Keeps the uncut name, since the label's own text may end in an ellipsis.
    name->setToolTip(row.name);
    // At most three lines of name, the third ending in an ellipsis when there is more.
    name->setText(elidedToLines(row.name, name->font(), itemNameWidth() - 2, 3));
    column->addWidget(name);
    // Short tags hug their text at the leading edge; the components box takes the cell's width
    // and wraps.
    const auto addTag = [&](const std::optional<QString> &value, const QString &objectName, const QString &foreground,
                            const QString &background, bool wraps) {
        if (!value)
            return;
        QLabel *label = tag(text(*value, 9.5, 600, foreground, cell, objectName), foreground, background);
        label->setWordWrap(wraps);
        if (wraps)
            column->addWidget(label);
        else
            column->addWidget(label, 0, Qt::AlignLeading);
    };
    // The variant wraps only on a roll, where it then takes the cell's whole width like the
    // components box; at A4 it stays on one line and hugs its text.
    addTag(row.variantTag, u"itemVariant"_s, kDarkBlue, kLightBlue, isRoll());
    addTag(row.components, u"itemComponents"_s, u"#546E7A"_s, u"#F1F3F5"_s, true);
    // The discount's value ("10.0%", "500") reads left to right after the word.
    const QString word = u"خصم "_s;
    // Only the part after the word is turned left to right. For the word followed by "10.0%", the
    // four characters of the prefix stay as they are and "10.0%" is wrapped. A tag that doesn't
    // start with the word, or has nothing after it, is shown unchanged.
    std::optional<QString> discount = row.discountTag;
    if (discount && discount->startsWith(word) && discount->size() > word.size())
        discount = word + PrintedPageParts::leftToRight(discount->mid(word.size()));
    addTag(discount, u"itemDiscount"_s, colourOf(ReceiptTone::red), u"#FFEBEE"_s, false);
    return cell;
}

// Repeats the arithmetic of _itemRow's layouts, so their margins, spacing and widths must change
// together with it. On a roll it takes off the side margins (4 + 4), the number cell (18) and one
// gap (4): a content width of 200 leaves 170. At A4 it takes off the margins (6 + 6), the 280 of
// fixed columns and five gaps of 4: a content width of 550 leaves 238.
int ReceiptCanvas::itemNameWidth() const
{
    if (isRoll())
        return contentWidth() - 8 - 18 - 4;
    return contentWidth() - 12 - (kNumberWidth + kUnitWidth + kQuantityWidth + kPriceWidth + kTotalWidth) - 5 * 4;
}

// Puts the price to pay on top and, when the row has one, the struck price under it. The caller
// picks the alignment: the physical left in the A4 column, the leading edge on a roll, where the
// price follows the multiplication sign.
QWidget *ReceiptCanvas::itemPriceCell(const ReceiptItemRow &row, QWidget *parent, Qt::Alignment alignment)
{
    auto *cell = new QWidget(parent);
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // _itemRow finds this label by its object name to measure it, so the name must stay the same
    // in both places.
    QLabel *price = text(PrintedPageParts::leftToRight(PrintedPageParts::_num(row.shownPrice)), 10.5, 600, kInk, cell,
                         u"itemPrice"_s);
    price->setAlignment(alignment);
    column->addWidget(price);
    if (row.struckPrice) {
        QLabel *struck = text(PrintedPageParts::leftToRight(PrintedPageParts::_num(*row.struckPrice)), 9, 500, kGrey,
                              cell, u"itemStruckPrice"_s);
        // font() gives read-only access, so the strike-out is set on a copy that is then handed
        // back to the label.
        QFont font = struck->font();
        font.setStrikeOut(true);
        struck->setFont(font);
        struck->setAlignment(alignment);
        column->addWidget(struck);
    }
    return cell;
}

// Makes the number, total, unit and quantity labels first, because both layouts use them, then
// arranges them as one A4 row or as the stacked rows of a roll. All of them are children of the
// row's frame, which therefore deletes them.
QWidget *ReceiptCanvas::_itemRow(const CartItem &item, int number, QWidget *parent)
{
    const ReceiptItemRow row = Rules::itemRow(item);
    auto *line = new QFrame(parent);
    line->setObjectName(u"itemRow"_s);
    line->setProperty("rowNumber", number);
    // Rows alternate, starting with white.
    if (number % 2 == 0)
        line->setStyleSheet(u"#itemRow { background:%1; }"_s.arg(kStripe));

    QLabel *numberCell = text(PrintedPageParts::leftToRight(QString::number(number)), 10.5, 700, kGrey, line,
                              u"itemNumber"_s);
    // Held at the top so that the number stays beside the first line of a name that wraps.
    numberCell->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QLabel *total = text(PrintedPageParts::leftToRight(PrintedPageParts::_num(row.total)), 11, 800, kInk, line,
                         u"itemTotal"_s);
    total->setAlignment(kLeft);
    QLabel *unit = text(row.unit, 10, 500, kGrey, line, u"itemUnit"_s);
    QLabel *quantity = text(PrintedPageParts::leftToRight(row.quantity), 10.5, 700, kInk, line, u"itemQuantity"_s);

    // The margins, the spacing and the order of the cells are the same as in the A4 heading of
    // _buildItemsTable(); a difference in any of them would shift the figures away from their
    // captions.
    if (!isRoll()) {
        auto *cells = new QHBoxLayout(line);
        cells->setContentsMargins(6, 4, 6, 4);
        cells->setSpacing(4);
        numberCell->setFixedWidth(kNumberWidth);
        cells->addWidget(numberCell);
        cells->addWidget(itemNameCell(row, line), 1);
        unit->setFixedWidth(kUnitWidth);
        unit->setAlignment(Qt::AlignCenter);
        cells->addWidget(unit);
        quantity->setFixedWidth(kQuantityWidth);
        quantity->setAlignment(Qt::AlignCenter);
        cells->addWidget(quantity);
        QWidget *price = itemPriceCell(row, line, kLeft);
        price->setFixedWidth(kPriceWidth);
        cells->addWidget(price);
        total->setFixedWidth(kTotalWidth);
        cells->addWidget(total);
        return line;
    }

    // The roll: the name over the whole width, then the figures under it.
    auto *rows = new QVBoxLayout(line);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(2);
    auto *first = new QHBoxLayout;
    first->setSpacing(4);
    numberCell->setFixedWidth(18);
    first->addWidget(numberCell, 0, Qt::AlignTop);
    first->addWidget(itemNameCell(row, line), 1);
    rows->addLayout(first);

    auto *figures = new QHBoxLayout;
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(3);
    figures->addWidget(unit, 0, Qt::AlignTop);
    figures->addWidget(quantity, 0, Qt::AlignTop);
    QLabel *times = text(u"×"_s, 10, 500, kGrey, line);
    figures->addWidget(times, 0, Qt::AlignTop);
    QWidget *price = itemPriceCell(row, line, Qt::AlignLeading | Qt::AlignVCenter);
    figures->addWidget(price, 0, Qt::AlignTop);
    // The stretch takes the free space after the price, so a total added behind it lands at the
    // far end of the row.
    figures->addStretch(1);
    // The total shares the figures' row when both fit in it, else it takes a row of its own.
    const int figuresWidth = widthOf(unit) + widthOf(quantity) + widthOf(times)
                             + widthOf(price->findChild<QLabel *>(u"itemPrice"_s)) + widthOf(total) + 4 * 3 + 12;
    // The sum holds the five texts, four gaps of 3 and 12 pixels to spare; the 8 are the row's
    // side margins. Texts of 30, 20, 6, 40 and 50 make 146, and 170 with the extras: a content
    // width of 196 allows 188, so the total stays on the row, while one of 140 allows 132 and the
    // total moves below.
    if (figuresWidth <= contentWidth() - 8) {
        figures->addWidget(total, 0, Qt::AlignTop);
        rows->addLayout(figures);
    } else {
        rows->addLayout(figures);
        rows->addWidget(total);
    }
    return line;
}

// Totals come before payment in both layouts: above it on a roll, to its right at A4.
QWidget *ReceiptCanvas::_buildPaymentAndTotals()
{
    auto *section = new QWidget(this);
    section->setObjectName(u"paymentAndTotals"_s);
    if (isRoll()) {
        auto *column = new QVBoxLayout(section);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(_buildTotalsBox(section));
        column->addWidget(_buildPaymentCard(section));
        return section;
    }
    // Aligned to the top, each box keeps its own height instead of being stretched to match the
    // taller one.
    auto *row = new QHBoxLayout(section);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Totals on the right, five parts of the width; the payment card on the left, four.
    row->addWidget(_buildTotalsBox(section), 5, Qt::AlignTop);
    row->addWidget(_buildPaymentCard(section), 4, Qt::AlignTop);
    return section;
}

// Lists the rows the text rules give for the sale, then closes with the coloured band of the grand
// total, which is there even when no rows come before it.
QWidget *ReceiptCanvas::_buildTotalsBox(QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(u"totalsBox"_s);
    panel->setStyleSheet(u"#totalsBox { background:white; border:1px solid %1; border-radius:12px; }"_s.arg(kHairline));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(2);
    for (const ReceiptAmountRow &row : Rules::totalsRows(m_sale))
        column->addWidget(_totalRow(row, panel));

    auto *band = new QFrame(panel);
    band->setObjectName(u"grandTotal"_s);
    // The same formatted text feeds the band's property and the visible label, so the two can't
    // disagree.
    const QString amount = Rules::_fmt(Rules::grandTotal(m_sale));
    band->setProperty("amount", amount);
    band->setStyleSheet(u"#grandTotal { border-radius:10px; background:qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                        "stop:0 %1, stop:1 %2); }"_s.arg(kBlue, kDarkBlue));
    // On a roll the amount goes under its caption: a large total would not fit beside it.
    QBoxLayout *cells = isRoll() ? static_cast<QBoxLayout *>(new QVBoxLayout(band)) : new QHBoxLayout(band);
    cells->setContentsMargins(10, 6, 10, 6);
    cells->setSpacing(2);
    QLabel *caption = text(u"الإجمالي · د.ع"_s, 12, 700, u"white"_s, band, u"grandTotalLabel"_s);
    cells->addWidget(caption, 1);
    QLabel *value = text(moneyText(amount), 16, 800, u"white"_s, band, u"grandTotalAmount"_s);
    value->setAlignment(kLeft);
    cells->addWidget(value, 0);
    column->addWidget(band);
    return panel;
}

// Differs from _payRow only in the object name it hands to amountRow().
QWidget *ReceiptCanvas::_totalRow(const ReceiptAmountRow &row, QWidget *parent)
{
    return amountRow(row, parent, u"totalRow"_s, 11);
}

// Lists the sale's payment rows under the title. The due pill comes last, and its extra space is
// added only when there is a pill.
QWidget *ReceiptCanvas::_buildPaymentCard(QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(u"paymentCard"_s);
    card->setStyleSheet(u"#paymentCard { background:#F7F9FC; border:1px solid %1; border-radius:12px; }"_s.arg(kHairline));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    column->addWidget(text(u"طرق الدفع"_s, 12, 800, kDarkBlue, card, u"paymentCardTitle"_s));
    for (const ReceiptAmountRow &row : Rules::paymentRows(m_sale))
        column->addWidget(_payRow(row, card));
    if (QWidget *pill = _duePill(card)) {
        column->addSpacing(6);
        column->addWidget(pill);
    }
    return card;
}

QWidget *ReceiptCanvas::_payRow(const ReceiptAmountRow &row, QWidget *parent)
{
    return amountRow(row, parent, u"payRow"_s, 11);
}

// Returns null when the rules give no badge for the sale, so the caller must test the result
// before adding it.
QWidget *ReceiptCanvas::_duePill(QWidget *parent)
{
    const std::optional<ReceiptBadge> badge = Rules::_duePill(m_sale);
    if (!badge)
        return nullptr;
    // Amber means an amount is owed and gets dark text on yellow; any other tone is drawn in white
    // on green.
    const bool owed = badge->tone == ReceiptTone::amber;
    const QString foreground = owed ? u"#5D4037"_s : u"white"_s;
    const QString background = owed ? u"#FFE082"_s : colourOf(ReceiptTone::green);
    auto *pill = new QFrame(parent);
    pill->setObjectName(u"duePill"_s);
    pill->setProperty("label", badge->text);
    pill->setProperty("amount", Rules::duePillAmount(m_sale));
    pill->setStyleSheet(u"#duePill { background:%1; border-radius:10px; }"_s.arg(background));
    // The cast gives both branches one pointer type, which the conditional operator needs. Caption
    // and amount are stacked only below the narrow content width; the wider rolls keep them side
    // by side, unlike the grand total's band.
    QBoxLayout *cells = isNarrow() ? static_cast<QBoxLayout *>(new QVBoxLayout(pill))
                                                        : new QHBoxLayout(pill);
    cells->setContentsMargins(8, 3, 8, 3);
    cells->setSpacing(2);
    QLabel *caption = text(badge->text, 10.5, 800, foreground, pill, u"duePillLabel"_s);
    // A long caption wraps rather than pushing the amount out of the pill.
    caption->setWordWrap(true);
    cells->addWidget(caption, 1);
    QLabel *amount = text(moneyText(Rules::duePillAmount(m_sale)), 11, 800, foreground, pill, u"duePillAmount"_s);
    amount->setAlignment(kLeft);
    cells->addWidget(amount, 0);
    return pill;
}

} // namespace norvale
