/*
 * Builds the pieces the barcode pages are assembled from: the title bar, panel headers, search
 * result rows and print list rows. The tiles take a product or print item at construction, draw it
 * once and keep no link back to the list it came from. User actions leave through std::function
 * callbacks, each checked for being empty before it is called. In a print row the callbacks pass
 * from PrintItemTile into QuantityControl and on to its two QBtn buttons, while typed quantities
 * go through parseLabelCount first.
 */
#include "features/barcode_printing/presentation/barcode_printing_tiles.h"

#include "shared/theme/material_icons.h"
#include "shared/utils/arabic_digit_input_formatter.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Blue marks header and add icons, red the decrement and remove actions, green the increment.
const QColor kBlue(0x19, 0x76, 0xD2);
const QColor kRed(0xD3, 0x2F, 0x2F);
const QColor kGreen(0x38, 0x8E, 0x3C);

QLabel *iconLabel(const QString &name, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(MaterialIcons::icon(name, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// The name over the code, as both tiles show them.
QWidget *nameAndCode(const Product &product, const QFont &textStyle, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *name = new QLabel(product.name, box);
    name->setObjectName(u"tileName"_s);
    QFont nameFont = textStyle;
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    // Names and codes are data, so plain text keeps QLabel from interpreting any markup-like
    // characters in them.
    name->setTextFormat(Qt::PlainText);
    // Ignoring the width hint lets a long name be cut off instead of pushing the row wider than
    // its panel.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The dash appears only when the product has no barcode value; a value that is present but
    // empty is shown as it is.
    auto *code = new QLabel(product.barcode.value_or(u"—"_s), box);
    code->setObjectName(u"tileBarcode"_s);
    code->setTextFormat(Qt::PlainText);
    code->setStyleSheet(u"color:#757575; font-size:11px;"_s);
    column->addWidget(name);
    column->addWidget(code);
    return box;
}

} // namespace

QFrame *barcodePrintingTitleBar(QWidget *parent, QHBoxLayout **rowOut)
{
    auto *bar = new QFrame(parent);
    bar->setObjectName(u"barcodeTitleBar"_s);
    bar->setStyleSheet(u"#barcodeTitleBar { background:#1976D2; } #barcodeTitleBar QLabel { color:white; }"_s);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    row->addWidget(iconLabel(u"qr_code"_s, Qt::white, 24, bar));
    auto *title = new QLabel(QStringLiteral("طباعة الباركود"), bar);
    title->setObjectName(u"barcodeTitle"_s);
    title->setStyleSheet(u"font-size:19px; font-weight:bold;"_s);
    row->addWidget(title);
    // A caller that asks for the row gets it without the trailing stretch, so it can place its own
    // widgets straight after the title. Otherwise the stretch holds icon and title at the start.
    if (rowOut)
        *rowOut = row;
    else
        row->addStretch();
    return bar;
}

int parseLabelCount(const QString &text)
{
    // Text that does not parse as an int falls back to 1: an empty field gives 1, and so does
    // "3000000000", which overflows. A parsed "0" is returned as 0, so callers have to check the
    // range themselves.
    bool ok = false;
    const int value = ArabicDigitInputFormatter::normalize(text.trimmed()).toInt(&ok);
    return ok ? value : 1;
}

PanelHeader::PanelHeader(const QString &icon, const QString &title, int count, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"panelHeader"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->addWidget(iconLabel(icon, kBlue, 20, this));
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(u"panelHeaderTitle"_s);
    titleLabel->setStyleSheet(u"font-weight:bold; font-size:15px;"_s);
    row->addWidget(titleLabel);
    row->addStretch();
    // The pill is created only for a positive count; an empty panel shows its title alone.
    if (count > 0) {
        m_pill = new QLabel(QString::number(count), this);
        m_pill->setObjectName(u"panelHeaderCount"_s);
        m_pill->setStyleSheet(u"background:#E3F2FD; color:#0D47A1; border-radius:9px; padding:1px 8px; font-size:12px;"_s);
        row->addWidget(m_pill);
    }
}

ProductSearchTile::ProductSearchTile(const Product &product, const QFont &textStyle, std::function<void()> onTap,
                                     QWidget *parent)
    : QFrame(parent), m_onTap(std::move(onTap))
{
    setObjectName(u"productSearchTile"_s);
    setCursor(Qt::PointingHandCursor);
    // Strong focus lets the tile be reached by Tab as well as by click, which keyPressEvent and
    // the :focus style depend on.
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(u"#productSearchTile { border-bottom:1px solid #EEEEEE; }"
                  " #productSearchTile:hover, #productSearchTile:focus { background:#F5F9FF; }"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(nameAndCode(product, textStyle, this), 1);
    row->addWidget(iconLabel(u"add_circle_outline"_s, kBlue, 22, this));
}

void ProductSearchTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt delivers the release to the widget that was pressed even when the pointer has moved away,
    // so the rect check lets the user cancel by dragging off the tile.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        // The action may rebuild the list this tile belongs to.
        const auto onTap = m_onTap;
        // Calling the local copy keeps the function and its captures alive even if the tile, and
        // m_onTap with it, is destroyed during the call. Nothing after it may touch a member,
        // hence the immediate return.
        onTap();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void ProductSearchTile::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap) {
        // Copied for the same reason as in mouseReleaseEvent: the callback may outlast the tile
        // that holds it.
        const auto onTap = m_onTap;
        onTap();
        return;
    }
    QFrame::keyPressEvent(event);
}

QBtn::QBtn(const QString &icon, std::function<void()> onTap, bool isDecrement, QWidget *parent) : QToolButton(parent)
{
    setObjectName(isDecrement ? u"qBtnDecrement"_s : u"qBtnIncrement"_s);
    setFixedSize(24, 28);
    setIcon(MaterialIcons::icon(icon, isDecrement ? kRed : kGreen, 16));
    setIconSize(QSize(16, 16));
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
    // The outer side is the start for minus and the end for plus, mirrored right to left.
    const bool roundLeft = isDecrement == (layoutDirection() == Qt::LeftToRight);
    // A decrement button rounds its left corners in a left-to-right layout (true == true) and its
    // right ones in right-to-left (true == false); an increment button does the opposite. The
    // direction is read once, here, so a later change of layout direction does not move the
    // corners.
    setStyleSheet(QStringLiteral("QToolButton { border:none; background:%1; %2 }")
                      .arg(isDecrement ? u"#FFEBEE"_s : u"#E8F5E9"_s,
                           roundLeft ? u"border-top-left-radius:6px; border-bottom-left-radius:6px;"_s
                                     : u"border-top-right-radius:6px; border-bottom-right-radius:6px;"_s));
    connect(this, &QToolButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

QuantityControl::QuantityControl(int quantity, std::function<void()> onDecrement, std::function<void()> onIncrement,
                                 std::function<void(int)> onSubmitted, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"quantityControl"_s);
    // The height matches the 28-pixel buttons, and the 26-pixel field leaves one pixel above and
    // below for the border.
    setFixedHeight(28);
    setStyleSheet(u"#quantityControl { border:1px solid #BDBDBD; border-radius:6px; }"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Both buttons only forward to their callbacks. Neither changes m_field, whose text starts
    // from the quantity given at construction.
    m_decrement = new QBtn(u"remove"_s, std::move(onDecrement), true, this);
    m_field = new QLineEdit(QString::number(quantity), this);
    m_field->setObjectName(u"quantityControlField"_s);
    m_field->setFixedSize(36, 26);
    m_field->setAlignment(Qt::AlignCenter);
    // This is a hint for on-screen keyboards and does not filter typed characters, so the text is
    // still parsed on submit.
    m_field->setInputMethodHints(Qt::ImhDigitsOnly);
    m_field->setFrame(false);
    m_increment = new QBtn(u"add"_s, std::move(onIncrement), false, this);
    row->addWidget(m_decrement);
    row->addWidget(m_field);
    row->addWidget(m_increment);
    connect(m_field, &QLineEdit::returnPressed, this, [this, onSubmitted = std::move(onSubmitted)] {
        // Only Return or Enter submits; leaving the field does not. Typing "12" submits 12 and
        // clearing the field submits 1, while "0" submits nothing and stays visible in the field.
        const int value = parseLabelCount(m_field->text());
        if (value > 0 && onSubmitted)
            onSubmitted(value);
    });
}

PrintItemTile::PrintItemTile(const BarcodePrintItem &item, const QFont &textStyle, std::function<void()> onDecrement,
                             std::function<void()> onIncrement, std::function<void(int)> onSubmitted,
                             std::function<void()> onRemove, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"printItemTile"_s);
    // A dynamic property ties the row to its product, so it can be identified from outside without
    // a dedicated accessor.
    setProperty("productId", item.productId());
    setStyleSheet(u"#printItemTile { border-bottom:1px solid #EEEEEE; }"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    // The stretch factor of 1 gives all spare width to the name, keeping the quantity control and
    // remove button at the row's end.
    row->addWidget(nameAndCode(item.product, textStyle, this), 1);
    m_quantity = new QuantityControl(item.quantity, std::move(onDecrement), std::move(onIncrement),
                                     std::move(onSubmitted), this);
    row->addWidget(m_quantity);
    m_remove = new QToolButton(this);
    m_remove->setObjectName(u"printItemRemove"_s);
    m_remove->setIcon(MaterialIcons::icon(u"close"_s, kRed, 20));
    m_remove->setAutoRaise(true);
    m_remove->setCursor(Qt::PointingHandCursor);
    // The tile does not remove itself; it only reports the click, and taking the item off the list
    // is up to the callback.
    connect(m_remove, &QToolButton::clicked, this, [onRemove = std::move(onRemove)] {
        if (onRemove)
            onRemove();
    });
    row->addWidget(m_remove);
}

} // namespace norvale
