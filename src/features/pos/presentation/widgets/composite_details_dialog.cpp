/*
 * Shows what a bundle contains, what it costs and what it sells for, and leaves adding it to a
 * callback. The constructor builds the whole view from the dialog's own copy of the bundle, so
 * later changes to the product do not reach an open dialog. Amounts stay doubles until they become
 * text, so rounding happens only for display. The add button runs the callback through addToCart,
 * while the close button rejects the dialog without calling it.
 */
#include "features/pos/presentation/widgets/composite_details_dialog.h"

#include "shared/theme/material_icons.h"
#include "features/pos/presentation/widgets/pos_palette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Rounds to the nearest whole number, halves away from zero: 1250.5 becomes 1251. No thousands
// separator is added, so a million reads 1000000.
QString dinars(double value)
{
    return QString::number(std::llround(value)) + u" د.ع"_s;
}

} // namespace

// The arguments are moved into the members, so the body has to read m_composite; the parameter is
// already moved from.
CompositeDetailsDialog::CompositeDetailsDialog(CompositeProduct composite, double priceIqd,
                                               std::function<void()> onAddToCart, QWidget *parent)
    : KitDialog(parent), m_composite(std::move(composite)), m_price(priceIqd), m_onAddToCart(std::move(onAddToCart))
{
    setObjectName(u"compositeDetailsDialog"_s);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(m_composite.name);
    resize(460, 520);
    auto *outer = new QVBoxLayout(this);
    auto *title = new QHBoxLayout;
    auto *gift = new QLabel(this);
    gift->setPixmap(MaterialIcons::icon(u"card_giftcard"_s, PosPalette::purple(), 28).pixmap(28, 28));
    auto *name = new QLabel(m_composite.name, this);
    name->setStyleSheet(u"font-size:17px; font-weight:bold;"_s);
    title->addWidget(gift);
    title->addWidget(name, 1);
    outer->addLayout(title);

    // Only the middle part scrolls. The title and the buttons sit in the outer layout and stay in
    // reach however many components there are.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    // A missing description and an empty one are treated alike, so no blank label takes up space.
    if (m_composite.description && !m_composite.description->isEmpty()) {
        auto *description = new QLabel(*m_composite.description, content);
        description->setWordWrap(true);
        description->setStyleSheet(PosPalette{}.styled(u"color:{muted};"_s));
        column->addWidget(description);
    }
    auto *components = new QLabel(u"المكونات:"_s, content);
    components->setStyleSheet(u"font-weight:bold;"_s);
    column->addWidget(components);
    for (const CompositeComponent &component : m_composite.components) {
        auto *row = new QHBoxLayout;
        auto *quantity = new QLabel(QString::number(component.quantity), content);
        quantity->setFixedSize(28, 28);
        quantity->setAlignment(Qt::AlignCenter);
        quantity->setStyleSheet(PosPalette{}.styled(u"background:#F3E5F5; color:{purpleFill}; border-radius:6px; font-weight:bold;"_s));
        const QString componentName =
            component.componentName && !component.componentName->isEmpty() ? *component.componentName : u"منتج غير معروف"_s;
        auto *label = new QLabel(componentName, content);
        // This is the cost of one unit, not of the row: quantity 3 at 500 shows 500 here but adds
        // 1500 to the total below. A component with no stored cost shows 0.
        auto *cost = new QLabel(dinars(component.costPriceInPrimaryCurrency.value_or(0)), content);
        cost->setObjectName(u"componentCost"_s);
        row->addWidget(quantity);
        row->addWidget(label, 1);
        row->addWidget(cost);
        column->addLayout(row);
    }
    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    auto *costRow = new QHBoxLayout;
    costRow->addWidget(new QLabel(u"إجمالي الكلفة:"_s, content), 1);
    auto *cost = new QLabel(costText(), content);
    cost->setObjectName(u"compositeTotalCost"_s);
    costRow->addWidget(cost);
    column->addLayout(costRow);
    auto *priceRow = new QHBoxLayout;
    priceRow->addWidget(new QLabel(u"سعر البيع:"_s, content), 1);
    auto *price = new QLabel(priceText(), content);
    price->setObjectName(u"compositeSellingPrice"_s);
    price->setStyleSheet(PosPalette{}.styled(u"color:{green}; font-weight:bold;"_s));
    priceRow->addWidget(price);
    column->addLayout(priceRow);
    // Takes the spare height, so that a short list stays at the top instead of spreading out.
    column->addStretch();
    // Handed over once its layout is filled, as QScrollArea expects; the scroll area then owns the
    // content.
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    auto *close = new QPushButton(u"إغلاق"_s, this);
    close->setObjectName(u"compositeDetailsClose"_s);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *add = new QPushButton(MaterialIcons::icon(u"add_shopping_cart"_s, Qt::white, 18), u"إضافة للسلة"_s, this);
    add->setObjectName(u"compositeDetailsAdd"_s);
    add->setStyleSheet(PosPalette{}.styled(u"QPushButton { background:{purpleFill}; color:white; padding:6px 14px; border-radius:6px; }"_s));
    connect(add, &QPushButton::clicked, this, &CompositeDetailsDialog::addToCart);
    buttons->addStretch();
    // Centred in the row: a row of fixed-height buttons is as tall as the lowest of them.
    buttons->addWidget(close, 0, Qt::AlignVCenter);
    buttons->addWidget(add, 0, Qt::AlignVCenter);
    outer->addLayout(buttons);
}

// A component with no stored cost counts as 0, so it lowers the total without any notice: 2 at
// 1500, 1 unknown and 3 at 500 give 4500. No components give 0. The sum is not rounded, so it can
// differ from adding up displayed costs: three single units at 0.5 each show 1, yet total 1.5 and
// show 2.
double CompositeDetailsDialog::totalCost(const CompositeProduct &composite)
{
    double sum = 0;
    for (const CompositeComponent &component : composite.components)
        sum += component.costPriceInPrimaryCurrency.value_or(0) * component.quantity;
    return sum;
}

QString CompositeDetailsDialog::costText() const
{
    return dinars(totalCost(m_composite));
}

QString CompositeDetailsDialog::priceText() const
{
    return dinars(m_price);
}

void CompositeDetailsDialog::addToCart()
{
    // The callback is copied to the stack because accept closes the dialog, which may be set to
    // delete itself on close; the call below then needs no member.
    const std::function<void()> add = m_onAddToCart;
    accept();
    // Calling an empty std::function would throw, so a dialog opened without a callback just
    // closes.
    if (add)
        add();
}

CompositeDetailsDialog *showCompositeDetailsDialog(QWidget *context, const CompositeProduct &composite, double priceIqd,
                                                   std::function<void()> onAddToCart)
{
    // The dialog copies the bundle, so the caller's reference need not last beyond this call.
    auto *dialog = new CompositeDetailsDialog(composite, priceIqd, std::move(onAddToCart), context);
    // Closing deletes the dialog, so the returned pointer is good only until then; a caller that
    // keeps it needs a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

} // namespace norvale
