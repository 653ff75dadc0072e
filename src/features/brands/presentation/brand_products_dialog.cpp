/*
 * Lists the catalogue's products that match one brand, as cards in a modal right-to-left dialog.
 * The constructor builds the header and a stack of four pages once; after that refresh only picks
 * the page, from the catalogue's state and the number of matches. It runs at the end of
 * construction and again on each changed signal, filters with belongsTo and replaces the cards as
 * a whole. The page pointers are shared: refresh switches between them and shownPage compares the
 * current page against them.
 */
#include "features/brands/presentation/brand_products_dialog.h"

#include "features/brands/presentation/brand_card_parts.h"

#include "features/products/application/base_products.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/white_space.h"
#include "shared/widgets/icon_label.h"
#include "shared/widgets/loading_spinner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kGreen(0xFF4CAF50u);
// Doubles as a marker: buildMessagePage compares its colour with this one to choose the text
// colour.
const QColor kGrey(0xFF9E9E9Eu);

// One detail line of a card. The lines share class and style, so the object name is what tells
// them apart.
QLabel *line(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    brand_cards::alignToStart(label);
    label->setObjectName(name);
    label->setStyleSheet(u"color:#616161; font-size:13px; background:transparent;"_s);
    return label;
}

} // namespace

BrandProductsDialog::BrandProductsDialog(const Brand &brand, BaseProducts *catalogue, QWidget *parent)
    : KitDialog(parent), m_brand(brand), m_catalogue(catalogue)
{
    setObjectName(u"brandProductsDialog"_s);
    setModal(true);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(u"منتجات "_s + m_brand.name);
    // Multiplying before dividing keeps the integer arithmetic from truncating the factor to zero:
    // a window of 1000 by 800 gives a dialog of 900 by 640. Without a parent no size is set here.
    if (parent && parent->window())
        resize(parent->window()->width() * 9 / 10, parent->window()->height() * 8 / 10);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->addWidget(new IconLabel(u"branding_watermark"_s, 26, QColor(0xFF1976D2u), this));
    m_title = new QLabel(windowTitle(), this);
    m_title->setObjectName(u"brandProductsTitle"_s);
    m_title->setProperty("kitRole", u"dialogTitle"_s);
    head->addWidget(m_title, 1);
    m_close = new QToolButton(this);
    m_close->setObjectName(u"brandProductsClose"_s);
    m_close->setIcon(MaterialIcons::icon(u"close"_s, QColor(0xFF616161u), 22));
    m_close->setIconSize(QSize(22, 22));
    m_close->setAutoRaise(true);
    m_close->setToolTip(kClose);
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    head->addWidget(m_close);
    column->addLayout(head);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color:#E0E0E0;"_s);
    column->addWidget(divider);

    m_body = new QStackedWidget(this);
    m_loading = new QWidget(m_body);
    auto *loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->addWidget(new LoadingSpinner(m_loading), 0, Qt::AlignCenter);
    m_body->addWidget(m_loading);
    m_error = buildMessagePage(u"error"_s, QColor(0xFFF44336u), kLoadFailed, nullptr);
    // Of the two message pages only this one asks for a hint label. The label exists once the call
    // returns, so its text with the brand's name is set afterwards.
    m_empty = buildMessagePage(u"inventory_2"_s, kGrey, kNoProducts, &m_emptyHint);
    m_emptyHint->setText(u"قم بإضافة منتجات وربطها بعلامة \""_s + m_brand.name + u"\" التجارية"_s);

    auto *scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page is the scroll area itself, since that is what the stack holds and switches to; the
    // cards sit two levels below it, in the layout of its inner widget.
    m_list = scroll;
    auto *cards = new QWidget(scroll);
    m_cards = new QVBoxLayout(cards);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(8);
    // The cards keep their own height; the rest of the page stays empty under them.
    m_cards->addStretch(1);
    scroll->setWidget(cards);
    m_body->addWidget(scroll);
    column->addWidget(m_body, 1);

    // A null catalogue is allowed: nothing is connected and refresh shows the error page. The
    // pointer is guarded, so a catalogue destroyed before the dialog reads as null too.
    if (m_catalogue)
        connect(m_catalogue, &BaseProducts::changed, this, &BrandProductsDialog::refresh);
    refresh();
}

BrandProductsDialog::~BrandProductsDialog() = default;

// An equal id is enough by itself. With a missing or different id the text decides, so a product
// with brand text "  Alpha " belongs to the brand "alpha" whatever its id. A product with neither
// an equal id nor any brand text is left out.
bool BrandProductsDialog::belongsTo(const Product &product, const Brand &brand)
{
    // An empty brand id is no id: without this check it would match products whose own brand id is
    // an empty string.
    if (product.brandId && !brand.id.isEmpty() && *product.brandId == brand.id)
        return true;
    return product.brand && white_space::trim(*product.brand).toLower() == white_space::trim(brand.name).toLower();
}

// Builds a centred icon and text and adds the page to m_body, which must therefore exist before
// the call. A non-null hint receives a second, still empty label that the page owns.
QWidget *BrandProductsDialog::buildMessagePage(const QString &icon, const QColor &color, const QString &text,
                                               QLabel **hint)
{
    auto *page = new QWidget(m_body);
    auto *column = new QVBoxLayout(page);
    column->addStretch();
    column->addWidget(new IconLabel(icon, 56, color, page), 0, Qt::AlignCenter);
    auto *message = new QLabel(text, page);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    // The text takes the icon's colour, except beside a grey icon, where it gets a darker grey.
    message->setStyleSheet(u"font-size:16px; color:%1;"_s.arg(color == kGrey ? u"#616161"_s : color.name()));
    column->addWidget(message);
    if (hint) {
        *hint = new QLabel(page);
        (*hint)->setAlignment(Qt::AlignCenter);
        (*hint)->setWordWrap(true);
        (*hint)->setStyleSheet(u"font-size:13px; color:#9E9E9E;"_s);
        column->addWidget(*hint);
    }
    column->addStretch();
    m_body->addWidget(page);
    return page;
}

// The card starts without a parent and gets one when refresh inserts it into the layout. Its
// object name, built from the product's id, serves two ends: card() finds it by that name, and the
// style selector uses it to keep the border off the labels inside.
QWidget *BrandProductsDialog::buildCard(const Product &product)
{
    auto *card = new QFrame;
    card->setObjectName(u"brandProduct_"_s + product.id.value_or(QString()));
    card->setStyleSheet(u"#%1 { background:white; border:1px solid #E0E0E0; border-radius:10px; }"_s.arg(card->objectName()));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(brand_cards::roundIcon(u"inventory_2"_s, Qt::white, kGreen, 40, card), 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new QLabel(product.name, card);
    name->setObjectName(u"productName"_s);
    name->setWordWrap(true);
    brand_cards::alignToStart(name);
    name->setStyleSheet(u"font-weight:bold; font-size:15px; background:transparent;"_s);
    texts->addWidget(name);
    if (product.category)
        texts->addWidget(line(u"الفئة: "_s + *product.category, u"productCategory"_s, card));
    if (product.barcode && !product.barcode->isEmpty())
        texts->addWidget(line(u"الباركود: "_s + *product.barcode, u"productBarcode"_s, card));
    auto *stockRow = new QHBoxLayout;
    stockRow->setSpacing(16);
    stockRow->addWidget(line(u"المخزون: "_s + QString::number(product.stock), u"productStock"_s, card));
    // A missing cost and a cost of zero are treated alike: neither gets a line.
    if (product.costPriceInPrimaryCurrency.value_or(0) > 0)
        stockRow->addWidget(line(u"التكلفة: "_s + formatAmount(product.costPriceInPrimaryCurrency, u"IQD"),
                                 u"productCost"_s, card));
    stockRow->addStretch();
    texts->addLayout(stockRow);
    texts->addStretch();
    row->addLayout(texts, 1);

    auto *end = new QVBoxLayout;
    end->setSpacing(4);
    auto *price = new QLabel(formatAmount(product.retailPriceIqd(), u"IQD"), card);
    price->setObjectName(u"productPrice"_s);
    price->setStyleSheet(u"font-weight:bold; font-size:15px; background:transparent;"_s);
    end->addWidget(price, 0, Qt::AlignLeft);
    // Stock equal to the threshold already counts as low: with a threshold of 5 the badge shows at
    // 5 but not at 6. A product without a threshold never gets one.
    if (product.lowStockThreshold && product.stock <= *product.lowStockThreshold) {
        auto *badge = new QLabel(kLowStock, card);
        badge->setObjectName(u"productLowStock"_s);
        badge->setStyleSheet(u"background:#FF9800; color:white; border-radius:8px; padding:2px 8px; font-size:12px;"_s);
        end->addWidget(badge, 0, Qt::AlignLeft);
    }
    end->addStretch();
    row->addLayout(end);
    return card;
}

void BrandProductsDialog::refresh()
{
    if (!m_catalogue) {
        m_body->setCurrentWidget(m_error);
        return;
    }
    const ProductListState &state = m_catalogue->state();
    // Loading and error only switch the page and leave m_shown and the cards as last filled; the
    // next data state replaces both.
    switch (state.status) {
    case ProductListState::Status::Loading:
        m_body->setCurrentWidget(m_loading);
        return;
    case ProductListState::Status::Error:
        m_body->setCurrentWidget(m_error);
        return;
    case ProductListState::Status::Data:
        break;
    }
    m_shown.clear();
    for (const Product &product : state.products)
        if (belongsTo(product, m_brand))
            m_shown.append(product);
    // The last layout item is the stretch added by the constructor, so clearing stops at one:
    // three cards make a count of four and take three passes. Deleting a layout item does not
    // delete its widget, hence the two deletes.
    while (m_cards->count() > 1) {
        QLayoutItem *item = m_cards->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Inserting at the product's index keeps the catalogue's order and leaves the stretch last.
    for (qsizetype i = 0; i < m_shown.size(); ++i)
        m_cards->insertWidget(int(i), buildCard(m_shown.at(i)));
    m_body->setCurrentWidget(m_shown.isEmpty() ? m_empty : m_list);
}

// The search by object name goes through all levels under the scroll area, and gives null when no
// card has that id.
QWidget *BrandProductsDialog::card(const QString &productId) const
{
    return m_list->findChild<QWidget *>(u"brandProduct_"_s + productId);
}

QString BrandProductsDialog::shownPage() const
{
    QWidget *page = m_body->currentWidget();
    if (page == m_loading)
        return u"loading"_s;
    if (page == m_error)
        return u"error"_s;
    if (page == m_empty)
        return u"empty"_s;
    // The scroll area is the one page left once the other three are ruled out.
    return u"list"_s;
}

} // namespace norvale
