/*
 * Lets the user pick one variant of a product and confirm it, working from a variant list that the
 * controller shares with others. The dialog asks the controller to load, then follow turns the
 * controller's state into the offered variants, the selection and the kind of body. Every change
 * ends in render, which rebuilds the whole body from those members. Selecting a card only records
 * the choice; the confirm button accepts the dialog, and chosen gives the variant out after that.
 */
#include "features/pos/presentation/widgets/variant_selector_dialog.h"

#include "core/base/async.h"
#include "features/products/application/product_variant_controller.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/loading_spinner.h"
#include "features/pos/presentation/widgets/pos_palette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// A frame that reports a left click released inside it.
class SelectableCard final : public QFrame {
public:
    SelectableCard(std::function<void()> onTap, QWidget *parent) : QFrame(parent), m_onTap(std::move(onTap)) {}

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The base handler runs first, so nothing here touches the event after the callback. The
        // callback must still not delete the card directly, as it is itself stored in the card.
        QFrame::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

VariantSelectorDialog::VariantSelectorDialog(ProductVariantController &controller, Product product, QString shopId,
                                             bool onlyInStock, QString confirmLabel, QWidget *parent)
    : KitDialog(parent), m_controller(&controller), m_product(std::move(product)), m_shopId(std::move(shopId)),
      m_onlyInStock(onlyInStock)
{
    setObjectName(u"variantSelectorDialog"_s);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(m_product.name);
    setMaximumWidth(600);
    resize(560, 460);
    auto *column = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    if (!m_product.imageUrls.isEmpty()) {
        auto *image = new QLabel(this);
        image->setFixedSize(60, 60);
        image->setAlignment(Qt::AlignCenter);
        image->setStyleSheet(PosPalette{}.styled(u"background:{outline}; border-radius:8px;"_s));
        image->setPixmap(MaterialIcons::icon(u"image"_s, PosPalette{}.muted(), 32).pixmap(32, 32));
        header->addWidget(image);
    }
    auto *titles = new QVBoxLayout;
    auto *name = new QLabel(m_product.name, this);
    name->setStyleSheet(u"font-size:16px; font-weight:bold;"_s);
    titles->addWidget(name);
    titles->addWidget(new QLabel(u"اختار المتغير"_s, this));
    header->addLayout(titles, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(u"variantSelectorClose"_s);
    close->setToolTip(u"إغلاق"_s);
    close->setIcon(MaterialIcons::icon(u"close"_s, PosPalette{}.muted(), 20));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);
    auto *top = new QFrame(this);
    top->setFrameShape(QFrame::HLine);
    column->addWidget(top);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_bodyWidget = new QWidget(scroll);
    m_bodyLayout = new QVBoxLayout(m_bodyWidget);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(m_bodyWidget);
    column->addWidget(scroll, 1);
    auto *bottom = new QFrame(this);
    bottom->setFrameShape(QFrame::HLine);
    column->addWidget(bottom);
    auto *footer = new QHBoxLayout;
    m_back = new QPushButton(u"ارجع"_s, this);
    m_back->setFlat(true);
    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
    m_confirm = new QPushButton(confirmLabel, this);
    m_confirm->setObjectName(u"variantSelectorConfirm"_s);
    m_confirm->setEnabled(false);
    // The button is enabled only with a selection, and the test here keeps the rule that an
    // accepted dialog always has one, on which chosen relies.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (m_selected)
            accept();
    });
    footer->addStretch();
    footer->addWidget(m_back);
    footer->addWidget(m_confirm);
    column->addLayout(footer);

    // The spinner from the first moment: what the shared list holds now may be another product's.
    render();
    // The connection is made before the load starts, but follow ignores every change until this
    // dialog's own load has ended. The empty qOverload picks the version without arguments, which
    // counts the change as someone else's.
    connect(m_controller, &ProductVariantController::stateChanged, this, qOverload<>(&VariantSelectorDialog::follow));
    startDetached(load(), u"variant picker"_s);
}

VariantSelectorDialog::~VariantSelectorDialog()
{
    *m_alive = false;
}

// A variant that was selected and then abandoned with the back or close button is not returned.
// Before the dialog ends the result is not Accepted either, so this gives nothing.
std::optional<ProductVariant> VariantSelectorDialog::chosen() const
{
    if (result() != QDialog::Accepted)
        return std::nullopt;
    return m_selected;
}

QCoro::Task<void> VariantSelectorDialog::load()
{
    // Everything needed up to the end of the wait is held in locals, since the dialog may be
    // destroyed meanwhile. The flag is tested before any member is touched.
    const std::shared_ptr<bool> alive = m_alive;
    QPointer<ProductVariantController> controller = m_controller;
    const QString productId = m_product.id.value_or(QString());
    const QString shopId = m_shopId;
    co_await controller->loadVariants(productId, shopId);
    if (!*alive)
        co_return;
    // This must be set before the call below, as follow returns at once without it. It is the one
    // call that passes true, so a spinner, a failure or an empty list can come only from here.
    m_loaded = true;
    follow(true);
}

void VariantSelectorDialog::follow()
{
    follow(false);
}

// Takes the controller's state over if it concerns this product, and otherwise leaves the body as
// it is.
void VariantSelectorDialog::follow(bool ownLoad)
{
    if (!m_loaded || !m_controller)
        return;
    const ProductVariantController::State &state = m_controller->state();
    const QString productId = m_product.id.value_or(QString());
    using Status = ProductVariantController::State::Status;
    // Later changes of the shared list may be another product's load: only this dialog's own
    // load may show a spinner, a failure or an empty list.
    if (state.status != Status::Data && !ownLoad)
        return;
    if (state.status == Status::Loading) {
        m_body = Body::loading;
        render();
        return;
    }
    if (state.status == Status::Error) {
        m_body = Body::failed;
        render();
        return;
    }
    // An empty list carries no product id, so after a foreign change there is no telling whose it
    // is. Only the dialog's own load may be believed when it says there are none.
    if (!ownLoad && state.variants.isEmpty())
        return;
    // One variant of another product turns the whole list down. If another dialog loads product B
    // while this one shows A, the first B variant ends the call and A's cards stay.
    for (const ProductVariant &variant : state.variants) {
        if (variant.productId != productId)
            return;
    }
    // Inactive variants are always left out, and those with stock 0 or less only when
    // m_onlyInStock is set. The rest keep the controller's order, and card indexes count in this
    // filtered list.
    QList<ProductVariant> offered;
    for (const ProductVariant &variant : state.variants) {
        if (!variant.isActive || (m_onlyInStock && variant.stock <= 0))
            continue;
        offered.append(variant);
    }
    m_offered = std::move(offered);
    // The selection is a copy, so it is matched by id and replaced with the fresh variant, which
    // brings its new price and stock. If it is no longer offered it is dropped, and render then
    // disables the confirm button.
    if (m_selected) {
        const auto still = std::find_if(m_offered.cbegin(), m_offered.cend(),
                                        [this](const ProductVariant &v) { return v.id == m_selected->id; });
        if (still == m_offered.cend())
            m_selected.reset();
        else
            m_selected = *still;
    }
    m_body = m_offered.isEmpty() ? Body::empty : Body::list;
    render();
}

// Deletes the body's widgets at once, so it must not run inside a mouse handler of one of the
// cards. The card pointers are dropped with them.
void VariantSelectorDialog::clearBody()
{
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_cards.clear();
}

// Draws the body from m_body, m_offered and m_selected, so callers set these first.
void VariantSelectorDialog::render()
{
    clearBody();
    // A selection can outlast a change to a spinner or a message, so having one is not enough: the
    // list has to be on show too.
    m_confirm->setEnabled(m_body == Body::list && m_selected.has_value());
    if (m_body == Body::loading) {
        m_bodyLayout->addStretch();
        m_bodyLayout->addWidget(new LoadingSpinner(m_bodyWidget), 0, Qt::AlignCenter);
        m_bodyLayout->addStretch();
        return;
    }
    if (m_body == Body::failed || m_body == Body::empty) {
        m_bodyLayout->addStretch();
        if (m_body == Body::empty) {
            auto *icon = new QLabel(m_bodyWidget);
            icon->setPixmap(MaterialIcons::icon(u"inbox"_s, PosPalette{}.muted(), 56).pixmap(56, 56));
            icon->setAlignment(Qt::AlignCenter);
            m_bodyLayout->addWidget(icon);
        }
        auto *text = new QLabel(m_body == Body::failed ? kFailed : kEmpty, m_bodyWidget);
        text->setObjectName(u"variantSelectorMessage"_s);
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(PosPalette{}.styled(m_body == Body::failed ? u"color:{red};"_s : u"color:{muted};"_s));
        m_bodyLayout->addWidget(text);
        m_bodyLayout->addStretch();
        return;
    }
    for (int i = 0; i < m_offered.size(); ++i) {
        QWidget *card = buildCard(m_offered.at(i), i);
        m_cards.append(card);
        m_bodyLayout->addWidget(card);
    }
    m_bodyLayout->addStretch();
}

// Builds one card, marked as selected by comparing ids, not positions, so the mark follows the
// variant when the list is reordered. The queued call has the dialog as its context, and Qt drops
// it if the dialog is destroyed first.
QWidget *VariantSelectorDialog::buildCard(const ProductVariant &variant, int index)
{
    const bool selected = m_selected && m_selected->id == variant.id;
    // Selecting rebuilds the cards, so it runs after the click that asked for it has ended.
    auto *card = new SelectableCard(
        [this, index] { QMetaObject::invokeMethod(this, [this, index] { select(index); }, Qt::QueuedConnection); },
        m_bodyWidget);
    card->setObjectName(u"variantCard_"_s + QString::number(index));
    card->setProperty("selected", selected);
    // The rule names this card's own object, because the labels inside are QFrames as well and
    // would otherwise get the border and background too.
    card->setStyleSheet(PosPalette{}.styled(selected ? u"QFrame#%1 { background:{blueTint}; border:2px solid {accent}; border-radius:10px; }"_s.arg(
                                       card->objectName())
                                 : u"QFrame#%1 { background:{card}; border:1px solid {outline}; border-radius:10px; }"_s.arg(
                                       card->objectName())));
    auto *row = new QHBoxLayout(card);
    auto *mark = new QLabel(card);
    mark->setFixedSize(40, 40);
    mark->setAlignment(Qt::AlignCenter);
    mark->setStyleSheet(PosPalette{}.styled(selected ? u"background:{accent}; border-radius:20px; border:none;"_s : u"border:none;"_s));
    mark->setPixmap(MaterialIcons::icon(selected ? u"check"_s : u"radio_button_unchecked"_s,
                                        selected ? QColor(Qt::white) : PosPalette{}.muted(), 24)
                        .pixmap(24, 24));
    row->addWidget(mark);
    auto *texts = new QVBoxLayout;
    auto *name = new QLabel(variant.displayName(), card);
    name->setObjectName(u"variantCardName"_s);
    name->setStyleSheet(selected ? u"font-weight:bold; border:none;"_s : u"border:none;"_s);
    texts->addWidget(name);
    auto *chips = new QHBoxLayout;
    for (const auto &[attribute, value] : variant.attributes) {
        auto *chip = new QLabel(attribute + u": "_s + value, card);
        chip->setStyleSheet(PosPalette{}.styled(u"background:{page}; border:none; border-radius:6px; padding:1px 6px; font-size:11px;"_s));
        chips->addWidget(chip);
    }
    chips->addStretch();
    texts->addLayout(chips);
    row->addLayout(texts, 1);
    auto *prices = new QVBoxLayout;
    // The price is rounded to a whole number with halves going away from zero, so 1499.5 shows as
    // 1500. No thousands separator is added.
    auto *price = new QLabel(QString::number(std::llround(variant.price())) + u" د.ع"_s, card);
    price->setObjectName(u"variantCardPrice"_s);
    price->setStyleSheet(u"font-weight:bold; border:none;"_s);
    prices->addWidget(price);
    // Without a threshold of its own a variant counts as low at 10 or less: 10 is orange and 11 is
    // muted. A threshold of 0 is respected and marks only stock of 0 or less.
    const bool low = variant.stock <= variant.lowStockThreshold.value_or(10);
    auto *stock = new QLabel(u"المخزون: "_s + QString::number(variant.stock), card);
    stock->setStyleSheet(PosPalette{}.styled(low ? u"color:{orange}; border:none;"_s : u"color:{muted}; border:none;"_s));
    prices->addWidget(stock);
    row->addLayout(prices);
    return card;
}

// The call arrives queued, so the list may have become shorter since the click. An index past its
// end is ignored.
void VariantSelectorDialog::select(int index)
{
    if (index < 0 || index >= m_offered.size())
        return;
    m_selected = m_offered.at(index);
    render();
}

// The pointer is good only until the next render, which deletes every card. While a spinner or a
// message is shown there are no cards, and the result is null.
QWidget *VariantSelectorDialog::card(int index) const
{
    return index >= 0 && index < m_cards.size() ? m_cards.at(index) : nullptr;
}

} // namespace norvale
