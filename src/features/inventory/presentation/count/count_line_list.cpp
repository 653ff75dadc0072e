/*
 * Shows the lines of the active stock count as painted cards and opens a real text input over a
 * card for typing. The model holds only positions into the active session's items and reads each
 * item through the controller, so its rows mean nothing without a session. The delegate paints
 * from the model's texts and places the input over the box it drew, both from the same geometry.
 * Typed text leaves through the delegate's callback with the line's position; the usual write-back
 * to the model is empty.
 */
#include "features/inventory/presentation/count/count_line_list.h"

#include "features/inventory/application/inventory_count_controller.h"
#include "shared/utils/arabic_digit_validator.h"
#include "shared/utils/character_filter.h"
#include "shared/utils/number_text.h"

#include <QApplication>

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kRed(0xC6, 0x28, 0x28);
const QColor kGrey(0x75, 0x75, 0x75);

// Zero takes the plus sign too, so a line whose count matches the system still shows a signed
// figure.
QString varianceText(double variance)
{
    const QString figure = number_text::wholeGrouped(variance);
    return variance >= 0 ? u"+"_s + figure : figure;
}

QColor varianceColour(double variance)
{
    return variance > 0 ? kGreen : variance < 0 ? kRed : kGrey;
}

// The font at `factor` of its size, whether it was given in points or (as the theme's are) in pixels.
QFont scaled(const QFont &font, double factor)
{
    // QFont reports -1 for whichever size unit is not in use, so the unit that is set gets scaled.
    // A 13 pixel font at 0.85 gives 11.05 and becomes 11. The floor of 1 is there because Qt
    // refuses a pixel size of zero.
    QFont out = font;
    if (font.pointSizeF() > 0)
        out.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        out.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * factor))));
    return out;
}

QColor tintOf(const InventoryCountItem &item)
{
    // Tested before the variance, so an uncounted line stays white whatever its variance holds.
    // Grey then means counted with no difference.
    if (!item.isCounted())
        return Qt::white;
    if (item.variance > 0)
        return QColor(0xE8, 0xF5, 0xE9);
    if (item.variance < 0)
        return QColor(0xFF, 0xEB, 0xEE);
    return QColor(0xEE, 0xEE, 0xEE);
}

} // namespace

// ---- model ----

CountLineModel::CountLineModel(const InventoryCountController *controller, QObject *parent)
    : QAbstractListModel(parent), m_controller(controller)
{
}

void CountLineModel::setLines(QList<qsizetype> lines)
{
    beginResetModel();
    m_lines = std::move(lines);
    // The reverse lookup belongs to the old list; emptying it makes rowOfLine build a new one on
    // its next call.
    m_rowOf.clear();
    endResetModel();
}

// Needs an active session and a row within m_lines; neither is checked here. rowCount reports 0
// without a session, which keeps views from asking. The result is a reference, so use it at once
// rather than keep it across a change of the count.
const InventoryCountItem &CountLineModel::itemAt(int row) const
{
    return m_controller->state().activeSession->items.at(m_lines.at(row));
}

int CountLineModel::rowOfLine(qsizetype line) const
{
    if (m_rowOf.isEmpty() && !m_lines.isEmpty()) {
        m_rowOf.reserve(m_lines.size());
        for (int row = 0; row < m_lines.size(); ++row)
            m_rowOf.insert(m_lines[row], row);
    }
    return m_rowOf.value(line, -1);
}

void CountLineModel::lineChanged(qsizetype line)
{
    const int row = rowOfLine(line);
    // A line that is not in the current list has nothing to repaint. For a listed one the view
    // also calls setEditorData if its input is open.
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
}

// Variants of one product get separate keys, and a product without a variant ends in the
// underscore: "p1_v2" against "p1_". Unlike a row, the key stays the same when the list is
// replaced.
QString CountLineModel::lineKey(const InventoryCountItem &item)
{
    return item.productId + u'_' + item.variantId.value_or(QString());
}

QString CountLineModel::inputText(const InventoryCountItem &item) const
{
    // Text held for the line wins over the stored count, even when it is empty, so a cleared input
    // does not jump back to the old number. Without such text a count of 12 shows as "12" and an
    // uncounted line shows nothing.
    const auto it = m_inputs.constFind(lineKey(item));
    if (it != m_inputs.constEnd())
        return *it;
    return item.countedStock ? number_text::fixed(*item.countedStock, 0) : QString();
}

int CountLineModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children. When the session is gone the answer is 0 even if m_lines still
    // has entries, since itemAt could not resolve them.
    if (parent.isValid() || !m_controller || !m_controller->state().activeSession)
        return 0;
    return int(m_lines.size());
}

QVariant CountLineModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return itemAt(index.row()).productName;
    // The position in the session's items, not the row; createEditor reads it to know which line
    // is being typed in.
    if (role == Qt::UserRole)
        return QVariant::fromValue(m_lines.at(index.row()));
    return {};
}

Qt::ItemFlags CountLineModel::flags(const QModelIndex &index) const
{
    // Without the editable flag the view would not open the input.
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

CountLineModel::Texts CountLineModel::texts(int row) const
{
    const InventoryCountItem &item = itemAt(row);
    Texts t;
    t.name = item.productName;
    t.variant = item.variantName.value_or(QString());
    t.barcode = item.barcode.value_or(QString());
    t.system = number_text::wholeGrouped(item.systemStock);
    t.input = inputText(item);
    // Left empty for an uncounted line, which is how paint knows to leave the difference out.
    if (item.isCounted())
        t.variance = varianceText(item.variance);
    return t;
}

// ---- delegate ----

CountLineDelegate::CountLineDelegate(Typed typed, QObject *parent) : QStyledItemDelegate(parent), m_typed(std::move(typed))
{
}

// Takes 4 pixels off the top and bottom, so neighbouring cards stand 8 apart. Painting and input
// placement both start from here and must keep doing so to line up.
QRect CountLineDelegate::cardRect(const QRect &row)
{
    return row.adjusted(10, 4, -10, -4);
}

// Gives four rectangles in a fixed order: name, system stock, counted input, difference. Callers
// index them by position, so both arrangements must keep that order.
QList<QRect> CountLineDelegate::parts(const QRect &card, Qt::LayoutDirection direction)
{
    const QRect inner = card.adjusted(12, 6, -12, -6);
    constexpr int kGap = 8;
    QList<QRect> out;
    // The row laid out from the start of the reading direction, each part by its share.
    const auto row = [&](const QRect &band, std::initializer_list<int> shares) {
        int total = 0;
        for (int share : shares)
            total += share;
        const int count = int(shares.size());
        const int width = band.width() - (count - 1) * kGap;
        int x = band.left();
        int i = 0;
        for (int share : shares) {
            // The last part takes what is left, so rounding down leaves no gap at the edge. An
            // inner width of 700 has 676 to share after three gaps: 289, 96 and 193 by shares 3, 1
            // and 2, then 98 instead of 96. The +1 is needed because QRect::right() is the last
            // pixel inside.
            const int w = i == count - 1 ? band.right() + 1 - x : width * share / total;
            // Positions are worked out left to right and mirrored here, so in a right-to-left
            // layout the first share lands on the right.
            out.append(QStyle::visualRect(direction, band, QRect(x, band.top(), std::max(0, w), band.height())));
            x += w + kGap;
            ++i;
        }
    };
    // The card's height alone picks the arrangement. The 8 matches what cardRect took off the row
    // height given by sizeHint.
    if (card.height() >= kNarrowCardHeight - 8) {
        // Name, variant and barcode on three short lines, the figures below.
        constexpr int kNameBand = 54;
        out.append(QRect(inner.left(), inner.top(), inner.width(), kNameBand));
        row(QRect(inner.left(), inner.top() + kNameBand + 4, inner.width(), inner.height() - kNameBand - 4), {1, 2, 1});
        return out;
    }
    row(inner, {3, 1, 2, 1});
    return out;
}

// The top 20 pixels stay free for the 18 pixel label that paint draws above the box. A part 60
// high gets a box 38 high.
QRect CountLineDelegate::inputBox(const QRect &part)
{
    return QRect(part.left(), part.top() + 20, part.width(), std::max(0, part.height() - 22));
}

void CountLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const CountLineModel *>(index.model());
    if (!model)
        return;
    const InventoryCountItem &item = model->itemAt(index.row());
    const CountLineModel::Texts t = model->texts(index.row());
    const Qt::LayoutDirection direction = option.direction;
    const Qt::Alignment start = direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect(option.rect);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), 10, 10);
    painter->fillPath(shape, tintOf(item));
    painter->setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
    painter->drawPath(shape);

    const QList<QRect> p = parts(card, direction);
    QFont base = option.font;
    QFont boldFont = base;
    boldFont.setBold(true);
    const QFont small = scaled(base, 0.85);
    const QFont smaller = scaled(base, 0.75);

    // The name, its variant and its barcode.
    QRect name = p[0];
    painter->setFont(boldFont);
    painter->setPen(QColor(0x21, 0x21, 0x21));
    const QFontMetrics boldMetrics(boldFont);
    const int nameHeight = boldMetrics.height();
    const int subLines = (t.variant.isEmpty() ? 0 : 1) + (t.barcode.isEmpty() ? 0 : 1);
    // Centres the name together with the lines below it; when they are taller than the space, they
    // start at the top instead of above the card.
    int y = name.top() + std::max(0, (name.height() - nameHeight - subLines * QFontMetrics(small).height()) / 2);
    painter->drawText(QRect(name.left(), y, name.width(), nameHeight), (start | Qt::AlignVCenter).toInt(),
                      boldMetrics.elidedText(t.name, Qt::ElideRight, name.width()));
    y += nameHeight;
    if (!t.variant.isEmpty()) {
        painter->setFont(small);
        painter->setPen(kGrey);
        const QFontMetrics m(small);
        painter->drawText(QRect(name.left(), y, name.width(), m.height()), (start | Qt::AlignVCenter).toInt(),
                          m.elidedText(t.variant, Qt::ElideRight, name.width()));
        y += m.height();
    }
    if (!t.barcode.isEmpty()) {
        painter->setFont(smaller);
        painter->setPen(QColor(0x9E, 0x9E, 0x9E));
        const QFontMetrics m(smaller);
        painter->drawText(QRect(name.left(), y, name.width(), m.height()), (start | Qt::AlignVCenter).toInt(),
                          m.elidedText(t.barcode, Qt::ElideRight, name.width()));
    }

    // Leaves its own font and pen set on the painter, so whatever is drawn after it has to choose
    // both again.
    const auto figure = [&](const QRect &part, const QString &label, const QString &value, const QColor &colour) {
        painter->setFont(small);
        painter->setPen(kGrey);
        const QFontMetrics m(small);
        const QFontMetrics b(boldFont);
        const int top = part.top() + std::max(0, (part.height() - m.height() - b.height()) / 2);
        painter->drawText(QRect(part.left(), top, part.width(), m.height()), Qt::AlignCenter, label);
        painter->setFont(boldFont);
        painter->setPen(colour);
        // A signed figure reads left to right ("+4", "-2") inside the right-to-left card.
        painter->setLayoutDirection(Qt::LeftToRight);
        painter->drawText(QRect(part.left(), top + m.height(), part.width(), b.height()), Qt::AlignCenter,
                          b.elidedText(value, Qt::ElideLeft, part.width()));
        painter->setLayoutDirection(direction);
    };
    figure(p[1], u"النظام"_s, t.system, QColor(0x21, 0x21, 0x21));

    // The counted input, drawn as its box; tapping the line opens the real input over it.
    painter->setFont(small);
    painter->setPen(kGrey);
    painter->drawText(QRect(p[2].left(), p[2].top(), p[2].width(), 18), Qt::AlignCenter, u"العد الفعلي"_s);
    const QRect box = inputBox(p[2]);
    QPainterPath boxShape;
    // The half-pixel inset puts the middle of the 1 pixel outline on pixel centres, which keeps
    // its straight edges sharp under antialiasing.
    boxShape.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter->fillPath(boxShape, Qt::white);
    painter->setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 1));
    painter->drawPath(boxShape);
    painter->setFont(boldFont);
    painter->setPen(QColor(0x21, 0x21, 0x21));
    painter->drawText(box, Qt::AlignCenter, t.input);

    if (!t.variance.isEmpty())
        figure(p[3], u"الفرق"_s, t.variance, varianceColour(item.variance));
    painter->restore();
}

QSize CountLineDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // This height also decides how parts arranges the card, so it has to be one of these two
    // constants.
    return QSize(option.rect.width(), m_narrow ? kNarrowCardHeight : kCardHeight);
}

QWidget *CountLineDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *editor = new QLineEdit(parent);
    editor->setObjectName(u"countedInput"_s);
    editor->setAlignment(Qt::AlignCenter);
    editor->setStyleSheet(u"QLineEdit { background: white; color: #212121; border: 2px solid #00796B; border-radius: 6px; "
                          "font-weight: bold; }"_s);
    // Whole pieces only: Arabic-Indic digits turn into 0 to 9 as they are typed, anything else
    // (a decimal point included) is dropped.
    auto *digits = new CharacterFilter(u"0-9"_s, editor);
    editor->setValidator(new ArabicDigitValidator(editor, digits));
    // Captured when the input opens, so typing reports the line's position in the session and does
    // not depend on its row.
    const qsizetype line = index.data(Qt::UserRole).value<qsizetype>();
    // textEdited fires for the user's edits but not for setText, so filling the field in
    // setEditorData is not reported as typing.
    connect(editor, &QLineEdit::textEdited, this, [this, line](const QString &text) {
        if (m_typed)
            m_typed(line, text);
    });
    m_editor = editor;
    return editor;
}

void CountLineDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *field = qobject_cast<QLineEdit *>(editor);
    const auto *model = qobject_cast<const CountLineModel *>(index.model());
    if (!field || !model)
        return;
    // A repaint of the line while its input is being typed in leaves the text and caret alone.
    const QString wanted = model->inputText(model->itemAt(index.row()));
    // The view fills a new input before giving it focus, so the starting text still gets in.
    if (field->text() != wanted && !field->hasFocus())
        field->setText(wanted);
}

// Stays empty so that the base class does not write the field to the model on closing. Leaving
// with Escape therefore does not take back what was already reported.
void CountLineDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const
{
    // Every edit reached the count as it was typed.
}

void CountLineDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Repeats paint's steps with the same row and direction, so the input covers the drawn box in
    // both arrangements.
    const QList<QRect> p = parts(cardRect(option.rect), option.direction);
    editor->setGeometry(inputBox(p[2]));
}

} // namespace norvale
