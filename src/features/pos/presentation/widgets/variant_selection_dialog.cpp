/*
 * Shows a product's variants as rows and puts the tapped one in the cart at the chosen price tier.
 * The constructor builds the frame around a spinner and starts the load, whose result replaces the
 * spinner with either the rows or one centred message. Rows know only their index, so the variant
 * list and the row list have to keep the same order. A tap looks the variant up by that index,
 * checks its stock and price again, and closes the dialog once it is added.
 */
#include "features/pos/presentation/widgets/variant_selection_dialog.h"

#include "core/base/async.h"
#include "features/pos/application/cart_notifier.h"
#include "features/products/application/variant_aggregation_service.h"
#include "features/pos/presentation/widgets/pos_palette.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/loading_spinner.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale {

namespace {

// A row that reports a click, unless it is disabled.
class TappableRow final : public QFrame {
public:
    TappableRow(std::function<void()> onTap, QWidget *parent) : QFrame(parent), m_onTap(std::move(onTap)) {}

protected:
    // A release outside the row does nothing, so a press can be taken back by dragging away. The
    // callback runs before the base handler, so it must not delete the row on the spot.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

QLabel *chipLabel(const QString &text, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // The chip's tint over the dialog's card, its text the meaning's colour deep enough to read on it.
    QColor tint = colour;
    // The tint is the same colour at 40 of 255 alpha, about 16 percent, so what lies behind the
    // chip shows through.
    tint.setAlpha(40);
    label->setStyleSheet(u"QLabel { color:%1; background:%2; border-radius:8px; padding:2px 8px; font-size:12px; }"_s.arg(
        PosPalette::css(PosPalette{}.onTint(colour)), PosPalette::css(tint)));
    return label;
}

} // namespace

VariantSelectionDialog::VariantSelectionDialog(Services services, Product product, QString priceTier, QString shopId,
                                               QWidget *parent)
    : KitDialog(parent), m_services(std::move(services)), m_product(std::move(product)), m_tier(std::move(priceTier)),
      m_shopId(std::move(shopId)), m_bodyLayout(nullptr)
{
    setObjectName(u"variantSelectionDialog"_s);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(m_product.name);
    // The equal minimum and maximum fix the width at 600. The height may vary from 200 to 500, and
    // a longer list scrolls inside the body.
    setMinimumSize(600, 200);
    setMaximumSize(600, 500);
    resize(600, 420);
    // The frame paints the rounded card in the kit's surface colour: a background of the dialog's own
    // would fill its square corners.
    setStyleSheet(PosPalette{}.styled(u"QLabel { color:{text}; }"_s));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(u"اختر المتغير (لون/مقاس) لـ "_s + m_product.name, this);
    title->setObjectName(u"variantSelectionTitle"_s);
    title->setStyleSheet(u"font-size:16px; font-weight:bold;"_s);
    title->setWordWrap(true);
    auto *close = new QToolButton(this);
    close->setObjectName(u"variantSelectionClose"_s);
    close->setIcon(MaterialIcons::icon(u"close"_s, PosPalette{}.muted(), 20));
    close->setAutoRaise(true);
    close->setToolTip(u"إغلاق"_s);
    close->setAccessibleName(u"إغلاق"_s);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(title, 1);
    header->addWidget(close);
    column->addLayout(header);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(PosPalette{}.styled(u"color:{outline};"_s));
    column->addWidget(divider);
    auto *scroll = new QScrollArea(this);
    // The body grows to the size of the viewport, which lets the stretches centre the spinner or a
    // message and gives the rows the full width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background:transparent; }"_s);
    m_bodyWidget = new QWidget(scroll);
    m_bodyLayout = new QVBoxLayout(m_bodyWidget);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    scroll->setWidget(m_bodyWidget);
    column->addWidget(scroll, 1);

    auto *spinner = new LoadingSpinner(m_bodyWidget);
    m_bodyLayout->addStretch();
    m_bodyLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_bodyLayout->addStretch();
    // The load comes last because its result clears and refills the body layout, which must exist
    // by then even if the answer is there at once.
    startDetached(load(), u"variant selection"_s);
}

VariantSelectionDialog::~VariantSelectionDialog()
{
    *m_alive = false;
}

// An entry for the tier wins even when it is 0. With retail at 5000 and the tier at 0 the result
// is 0, not 5000, and tap then refuses the sale. Only a missing entry falls back to retail.
double VariantSelectionDialog::tierPrice(const ProductVariant &variant, const QString &tier)
{
    if (variant.pricesIqd.contains(tier))
        return variant.pricesIqd.value(tier);
    return variant.pricesIqd.value(u"retail"_s, 0.0);
}

bool VariantSelectionDialog::isSellable(const ProductVariant &variant)
{
    return variant.stock >= 1 && variant.isActive;
}

QString VariantSelectionDialog::bodyText() const
{
    return m_message ? m_message->text() : QString();
}

QWidget *VariantSelectionDialog::row(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows.at(index) : nullptr;
}

QCoro::Task<void> VariantSelectionDialog::load()
{
    // The coroutine holds its own copy of the flag, which the destructor sets to false. After the
    // wait the flag has to be read before any member, since the dialog may have closed meanwhile.
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_services.loadVariants)
        co_return;
    // The query lives in the coroutine, so the reference handed to the loader stays valid across
    // the wait. A product without an id is asked for with an empty one.
    const VariantQuery query{m_shopId, m_product.id.value_or(QString())};
    try {
        QList<ProductVariant> variants = co_await m_services.loadVariants(query);
        if (*alive)
            showVariants(std::move(variants));
    } catch (const std::exception &error) {
        if (*alive)
            showMessage(Body::failed, kLoadFailed + QString::fromUtf8(error.what()), PosPalette{}.ink(ColorScheme::light().error));
    }
}

void VariantSelectionDialog::showMessage(Body body, const QString &text, const QColor &colour)
{
    m_body = body;
    // Taking an item out of the layout deletes neither the item nor its widget, so both are
    // deleted here. A stretch has no widget, and deleting null does nothing.
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The row pointers refer to widgets just deleted, so row() must not hand them out any more.
    m_rows.clear();
    m_message = new QLabel(text, m_bodyWidget);
    m_message->setObjectName(u"variantSelectionMessage"_s);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(u"color:%1; font-size:14px;"_s.arg(colour.name()));
    m_bodyLayout->addStretch();
    m_bodyLayout->addWidget(m_message);
    m_bodyLayout->addStretch();
}

void VariantSelectionDialog::showVariants(QList<ProductVariant> variants)
{
    if (variants.isEmpty()) {
        showMessage(Body::empty, kNoVariants, PosPalette{}.muted());
        return;
    }
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // An earlier message label was deleted with the body, and bodyText() reads this pointer.
    m_message = nullptr;
    m_body = Body::list;
    // The variants are stored before the rows are built, so that index i means the same variant in
    // m_variants, in m_rows and in the row's tap.
    m_variants = std::move(variants);
    m_rows.clear();
    for (int i = 0; i < m_variants.size(); ++i) {
        QWidget *row = buildRow(m_variants.at(i), i);
        m_rows.append(row);
        m_bodyLayout->addWidget(row);
    }
    m_bodyLayout->addStretch();
}

QWidget *VariantSelectionDialog::buildRow(const ProductVariant &variant, int index)
{
    auto *row = new TappableRow([this, index] { tap(index); }, m_bodyWidget);
    row->setObjectName(u"variantRow_"_s + QString::number(index));
    row->setCursor(Qt::PointingHandCursor);
    // The object name limits the border to the row itself. QLabel is a QFrame too, so a plain
    // QFrame rule would also underline the labels inside.
    row->setStyleSheet(PosPalette{}.styled(u"QFrame#%1 { border-bottom:1px solid {outline}; } QFrame#%1:hover { background:{page}; }"_s.arg(
        row->objectName())));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 10, 8, 10);
    auto *texts = new QVBoxLayout;
    const QString name = variant.displayName();
    auto *title = new QLabel(name.isEmpty() ? u"بدون اسم"_s : name, row);
    title->setObjectName(u"variantTitle"_s);
    title->setStyleSheet(u"font-size:15px; font-weight:bold;"_s);
    texts->addWidget(title);
    auto *chips = new QHBoxLayout;
    const int stock = variant.stock;
    // Stock below 1 reads as sold out, 1 to 9 takes the tertiary colour and 10 or more the
    // secondary one.
    QLabel *stockChip = stock < 1 ? chipLabel(u"نفد"_s, PosPalette{}.ink(ColorScheme::light().error), row)
                                  : chipLabel(u"مخزون: "_s + QString::number(stock),
                                              stock <= 9 ? PosPalette{}.ink(ColorScheme::light().tertiary) : PosPalette{}.ink(ColorScheme::light().secondary), row);
    stockChip->setObjectName(u"variantStock"_s);
    chips->addWidget(stockChip);
    if (variant.barcode && !variant.barcode->isEmpty()) {
        auto *sku = new QLabel(u"الباركود: "_s + *variant.barcode, row);
        sku->setObjectName(u"variantBarcode"_s);
        sku->setStyleSheet(u"color:%1; font-size:12px;"_s.arg(PosPalette::css(PosPalette{}.muted())));
        chips->addWidget(sku);
    }
    chips->addStretch();
    texts->addLayout(chips);
    line->addLayout(texts, 1);
    // This is the same price that tap checks, at the same tier.
    auto *price = new QLabel(IraqiFormatter::formatProductPrice(tierPrice(variant, m_tier)), row);
    price->setObjectName(u"variantPrice"_s);
    price->setStyleSheet(u"color:%1; font-size:15px; font-weight:bold;"_s.arg(PosPalette::css(PosPalette{}.accent())));
    line->addWidget(price);
    // A disabled row ignores clicks. The cursor and the opacity only show it, and tap tests the
    // variant again because it can also be called directly.
    if (!isSellable(variant)) {
        row->setEnabled(false);
        row->setCursor(Qt::ArrowCursor);
        auto *dim = new QGraphicsOpacityEffect(row);
        dim->setOpacity(0.45);
        row->setGraphicsEffect(dim);
    }
    return row;
}

void VariantSelectionDialog::tap(int index)
{
    if (index < 0 || index >= m_variants.size())
        return;
    // Working on a copy keeps the variant valid to the end, whatever the calls below do to the
    // list.
    const ProductVariant variant = m_variants.at(index);
    // A discontinued variant is refused as surely as one out of stock, whoever calls.
    if (!isSellable(variant))
        return;
    const double price = tierPrice(variant, m_tier);
    // The success message goes to the parent because this dialog is about to close. The price
    // warning below uses the dialog itself, which stays open for another choice.
    QWidget *context = parentWidget() ? parentWidget() : this;
    // Written as a negation, the test refuses zero, negative prices and also NaN, for which every
    // comparison is false.
    if (!(price > 0)) {
        showSnackBar(this, kPriceWarning + variant.displayName(), ToastKind::error, 2s);
        return;
    }
    if (m_services.cart)
        m_services.cart->addVariantProduct(m_product, variant, u"IQD"_s, m_tier);
    showSnackBar(context, u"✅ انضاف "_s + m_product.name + u" - "_s + variant.displayName(), ToastKind::success, 800ms);
    accept();
}

// The dialog holds a plain pointer to the cart notifier, and its loader a reference to the
// container, so both have to outlive their use there. The returned pointer is good only until the
// dialog closes.
VariantSelectionDialog *showVariantSelectionDialog(QWidget *context, const Product &product, ProviderContainer &ref,
                                                   const QString &priceTier, const QString &shopId)
{
    VariantSelectionDialog::Services services;
    services.cart = ref.read(cartNotifierProvider).get();
    services.loadVariants = [&ref](const VariantQuery &query) { return ref.read(variantsForProductProvider, query)->value(); };
    auto *dialog = new VariantSelectionDialog(std::move(services), product, priceTier, shopId, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

} // namespace norvale
