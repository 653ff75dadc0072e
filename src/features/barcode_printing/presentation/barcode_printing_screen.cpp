/*
 * Shows a product search beside the list of labels to print, and starts the printing. Tapping a
 * result sends the product with the typed count to the controller; the controller's stateChanged
 * then brings refreshFromController, which redraws the title bar, the message bands and the whole
 * print list from the state. Search results take another path: they are filtered from the
 * catalogue on each text change and turned into tiles in batches. The layout follows the width,
 * with the search row and the two panels each deciding for themselves. All widgets must be built
 * before the first refresh, search or placement.
 */
#include "features/barcode_printing/presentation/barcode_printing_screen.h"

#include "features/barcode_printing/application/barcode_printing_controller.h"
#include "features/barcode_printing/presentation/barcode_printing_tiles.h"
#include "features/products/application/catalogue_providers.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/features/feature_gate.h"
#include "shared/theme/material_icons.h"
#include "shared/theme/unified_responsive.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/unified_text_field.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <chrono>
#include <exception>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcBarcodeScreen, "norvale.barcode_printing.screen")

namespace norvale {

namespace {

// Tiles are widgets: a catalogue of many thousand products is listed a batch at a time as the
// list is scrolled towards its end.
constexpr qsizetype kResultBatch = 100;

// The name serves as object name and as style selector, so the border applies to this frame and
// not to the widgets inside it. The layout must stay a QVBoxLayout, because the panel builders
// cast it back to one; its one-pixel margins keep the contents off the border.
QFrame *card(QWidget *parent, const QString &name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(u"#"_s + name + u" { background:white; border:1px solid #E0E0E0; border-radius:12px; }"_s);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    return frame;
}

// A light band with an icon and a wrapping text in the icon's colour.
QFrame *messageBand(QWidget *parent, const QString &name, const QString &background, const QString &icon,
                    const QColor &color, QLabel **text)
{
    // The text label starts empty and goes back through `text`, so that refreshFromController can
    // fill it later.
    auto *band = new QFrame(parent);
    band->setObjectName(name);
    band->setStyleSheet(u"#"_s + name + u" { background:"_s + background + u"; border-radius:8px; }"_s);
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(12, 8, 12, 8);
    auto *iconLabel = new QLabel(band);
    iconLabel->setPixmap(MaterialIcons::icon(icon, color, 20).pixmap(20, 20));
    row->addWidget(iconLabel);
    *text = new QLabel(band);
    (*text)->setStyleSheet(u"color:"_s + color.name() + u"; font-size:14px;"_s);
    (*text)->setWordWrap(true);
    (*text)->setTextFormat(Qt::PlainText);
    // The text takes the width left beside the icon and wraps within it.
    row->addWidget(*text, 1);
    return band;
}

QLabel *greyNote(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(u"color:#616161; font-size:14px; padding:24px;"_s);
    return label;
}

// Takes every item out of the layout; widgets go later, since the one whose action rebuilt the
// layout may still be in its click.
void clearLayout(QLayout *layout)
{
    // takeAt hands the item over to the caller, so it is deleted here; deleting it does not delete
    // its widget.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Until the event loop gets to the deferred deletion the old widget still exists, and
            // without hiding it would show among the new rows.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// A scrolling list on the card's white, not the window's grey.
QScrollArea *whiteScrollList(QWidget *parent, const QString &name, QVBoxLayout **rows)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Window, Qt::white);
    list->setPalette(palette);
    list->setAutoFillBackground(true);
    // The viewport is a widget of its own behind the list, so it needs the same fill.
    scroll->viewport()->setPalette(palette);
    scroll->viewport()->setAutoFillBackground(true);
    *rows = new QVBoxLayout(list);
    (*rows)->setContentsMargins(0, 0, 0, 0);
    (*rows)->setSpacing(0);
    // The list already has its layout at this point, which QScrollArea needs in order to size and
    // show it.
    scroll->setWidget(list);
    return scroll;
}

// Made once for a batch of tiles and handed to each of them.
QFont tileTextStyle()
{
    QFont font;
    font.setPixelSize(14);
    return font;
}

} // namespace

BarcodePrintingScreen::BarcodePrintingScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_controller(container.read(barcodePrintingControllerProvider)),
      m_products(container.read(baseProductsProvider)), m_shop(container.read(currentShopSourceProvider))
{
    setObjectName(u"barcodePrintingScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The drawer offers the screen unless the shop switched the feature off; the screen follows
    // the same rule, so it never opens locked from the drawer.
    m_gate = new FeatureGate(m_shop.get(), AppFeature::barcodePrinting, FeatureGate::Rule::unlessOff, buildContent(),
                             buildLockedPage(), this);
    column->addWidget(m_gate);
    // The controller can outlive the screen; with `this` as receiver the connection ends when the
    // screen is destroyed.
    connect(m_controller.get(), &BarcodePrintingController::stateChanged, this,
            &BarcodePrintingScreen::refreshFromController);
    // The three calls below use widgets that buildContent made while the gate was being
    // constructed. The first shows a list kept from an earlier visit, the second lists the whole
    // catalogue because its text is empty, and the third puts the search fields into their still
    // empty grid.
    refreshFromController();
    _searchProducts(QString());
    placeSearchBar();
}

BarcodePrintingScreen::~BarcodePrintingScreen() = default;

// The button is there only while there is something to open: an empty function hides it again. The
// screen must be fully built, since the button comes from buildTitleBar.
void BarcodePrintingScreen::setReceiptPrinterSettings(std::function<void(QWidget *parent)> open)
{
    m_openReceiptPrinter = std::move(open);
    m_receiptPrinter->setVisible(bool(m_openReceiptPrinter));
}

QWidget *BarcodePrintingScreen::buildLockedPage()
{
    auto *page = new QWidget;
    page->setObjectName(u"barcodeLockedPage"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    // Asks for the bare bar without its row, so the locked page has a title but none of the print
    // actions.
    column->addWidget(barcodePrintingTitleBar(page));
    auto *empty = new FriendlyEmptyState({u"🔒"_s, lockedTitle(), lockedMessage(), {}, {}, false}, page);
    empty->setObjectName(u"barcodeLockedState"_s);
    column->addWidget(empty, 1);
    return page;
}

QWidget *BarcodePrintingScreen::buildTitleBar(QWidget *parent)
{
    // Filled in by the call below, so the count and the buttons can be added behind the title.
    // Except for the receipt printer button, refreshFromController decides which of them show.
    QHBoxLayout *row = nullptr;
    QFrame *bar = barcodePrintingTitleBar(parent, &row);
    m_pill = new QLabel(bar);
    m_pill->setObjectName(u"barcodeCountPill"_s);
    m_pill->setStyleSheet(u"QLabel#barcodeCountPill { background:white; color:#1976D2; border-radius:10px;"
                          " padding:1px 8px; font-size:12px; font-weight:bold; }"_s);
    row->addWidget(m_pill);
    // Keeps the count next to the title and pushes the actions to the far end, the left one in
    // this right-to-left screen.
    row->addStretch();
    m_printSpinner = new LoadingSpinner(bar);
    m_printSpinner->setDiameter(16);
    m_printSpinner->setColor(Qt::white);
    row->addWidget(m_printSpinner);
    m_print = new QPushButton(MaterialIcons::icon(u"print"_s, Qt::white, 18), u"طباعة"_s, bar);
    m_print->setObjectName(u"barcodePrintButton"_s);
    m_print->setCursor(Qt::PointingHandCursor);
    m_print->setStyleSheet(u"QPushButton { color:white; background:transparent; border:1px solid white; border-radius:8px;"
                           " padding:4px 12px; font-size:14px; } QPushButton:disabled { color:#BBDEFB; border-color:#BBDEFB; }"_s);
    // The returned task is dropped and the coroutine runs on by itself, so _printBarcodes has to
    // handle its own errors.
    connect(m_print, &QPushButton::clicked, this, [this] { _printBarcodes(); });
    row->addWidget(m_print);
    m_receiptPrinter = new QToolButton(bar);
    m_receiptPrinter->setObjectName(u"barcodeReceiptPrinterButton"_s);
    m_receiptPrinter->setIcon(MaterialIcons::icon(u"settings"_s, Qt::white, 22));
    m_receiptPrinter->setToolTip(u"إعدادات طابعة الإيصالات"_s);
    m_receiptPrinter->setAutoRaise(true);
    m_receiptPrinter->setCursor(Qt::PointingHandCursor);
    // Hidden until setReceiptPrinterSettings provides an action.
    m_receiptPrinter->hide();
    connect(m_receiptPrinter, &QToolButton::clicked, this, [this] {
        if (m_openReceiptPrinter)
            m_openReceiptPrinter(window());
    });
    row->addWidget(m_receiptPrinter);
    m_clear = new QToolButton(bar);
    m_clear->setObjectName(u"barcodeClearButton"_s);
    m_clear->setIcon(MaterialIcons::icon(u"delete"_s, Qt::white, 22));
    m_clear->setToolTip(u"مسح القائمة"_s);
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    // No refresh is needed here: the controller's stateChanged brings it.
    connect(m_clear, &QToolButton::clicked, this, [this] { m_controller->clearPrintList(); });
    row->addWidget(m_clear);
    return bar;
}

QWidget *BarcodePrintingScreen::buildContent()
{
    auto *content = new QWidget;
    content->setObjectName(u"barcodeContent"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTitleBar(content));

    auto *top = new QWidget(content);
    auto *topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(12, 12, 12, 0);
    topColumn->setSpacing(8);

    // Both bands are built once and stay in the layout; a refresh only changes their text and
    // visibility.
    m_errorBand = messageBand(top, u"barcodeErrorBand"_s, u"#FFEBEE"_s, u"error"_s, QColor(0xD3, 0x2F, 0x2F), &m_errorText);
    m_errorText->setObjectName(u"barcodeErrorText"_s);
    topColumn->addWidget(m_errorBand);
    m_withoutBarcodeBand = messageBand(top, u"barcodeWithoutBarsBand"_s, u"#FFF8E1"_s, u"warning"_s,
                                       QColor(0xE6, 0x51, 0x00), &m_withoutBarcodeText);
    m_withoutBarcodeText->setObjectName(u"barcodeWithoutBarsText"_s);
    topColumn->addWidget(m_withoutBarcodeBand);

    // Left empty here. The two fields and the result count are created as children of `top`, and
    // placeSearchBar puts them into the grid once the arrangement is known.
    m_searchBar = new QGridLayout;
    m_searchBar->setHorizontalSpacing(8);
    m_searchBar->setVerticalSpacing(8);
    UnifiedTextField::Options searchOptions;
    searchOptions.hint = u"الاسم أو الباركود"_s;
    searchOptions.prefixIcon = u"search"_s;
    searchOptions.onChanged = [this](const QString &text) { _searchProducts(text); };
    m_search = new UnifiedTextField(u"بحث المنتجات"_s, searchOptions, top);
    m_search->setObjectName(u"barcodeSearchField"_s);
    UnifiedTextField::Options quantityOptions;
    quantityOptions.hint = u"الكمية"_s;
    // The text is still parsed and checked when a product is added.
    quantityOptions.keyboardType = KeyboardType::number;
    m_quantity = new UnifiedTextField(u"الكمية"_s, quantityOptions, top);
    m_quantity->setObjectName(u"barcodeQuantityField"_s);
    // Starts at 1, so a tap on a result adds one label without any typing.
    m_quantity->setText(u"1"_s);
    m_resultCount = new QLabel(top);
    m_resultCount->setObjectName(u"barcodeResultCount"_s);
    m_resultCount->setStyleSheet(u"color:#616161; font-size:13px; padding-bottom:8px;"_s);
    topColumn->addLayout(m_searchBar);
    column->addWidget(top);

    m_panels = new QWidget(content);
    m_panels->setObjectName(u"barcodePanels"_s);
    // Stacked to begin with; placePanels turns the direction once the panels get their width.
    m_panelsLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_panels);
    m_panelsLayout->setContentsMargins(12, 12, 12, 12);
    m_panelsLayout->setSpacing(12);
    m_resultsPanel = card(m_panels, u"barcodeResultsPanel"_s);
    m_listPanel = card(m_panels, u"barcodePrintListPanel"_s);
    m_panelsLayout->addWidget(m_resultsPanel, 1);
    m_panelsLayout->addWidget(m_listPanel, 1);
    // The width of the panels themselves decides their direction, so their resize events are
    // watched rather than the screen's. The layout has to exist before the first such event.
    m_panels->installEventFilter(this);
    column->addWidget(m_panels, 1);
    return content;
}

// Reads the arrangement in place rather than comparing the width again.
bool BarcodePrintingScreen::panelsSideBySide() const
{
    return m_panelsLayout->direction() == QBoxLayout::LeftToRight;
}

void BarcodePrintingScreen::placePanels()
{
    const bool side = m_panels->width() >= kSideBySideWidth;
    // Left to right is mirrored in this right-to-left screen: the results stand on the right.
    const QBoxLayout::Direction direction = side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Skipped when nothing changes, so dragging the window edge does not cause a new layout at
    // each step.
    if (m_panelsLayout->direction() != direction)
        m_panelsLayout->setDirection(direction);
}

// Arranges the search row in one of two ways: on a mobile width the search field has a line of its
// own with the count fields below, otherwise all three share one line. Called again with the same
// arrangement, it does nothing.
void BarcodePrintingScreen::placeSearchBar()
{
    const bool alone = UnifiedResponsive::isMobile(this);
    // An empty grid means the first call, when m_searchAlone does not describe an arrangement yet
    // and must not be compared.
    if (m_searchBar->count() > 0 && alone == m_searchAlone)
        return;
    m_searchAlone = alone;
    // Only takes the widgets out of the grid; they remain children of `top` and keep their text.
    for (QWidget *widget : {static_cast<QWidget *>(m_search), static_cast<QWidget *>(m_quantity),
                            static_cast<QWidget *>(m_resultCount)})
        m_searchBar->removeWidget(widget);
    // Stretch belongs to the grid's columns and outlives the widgets in them, so it is reset by
    // hand.
    m_searchBar->setColumnStretch(0, 0);
    m_searchBar->setColumnStretch(1, 0);
    if (alone) {
        // Undoes setFixedWidth of the other arrangement, which sets both the minimum and the
        // maximum to 90.
        m_quantity->setMinimumWidth(0);
        m_quantity->setMaximumWidth(QWIDGETSIZE_MAX);
        // Spans both columns, with the quantity and the result count sharing the row beneath.
        m_searchBar->addWidget(m_search, 0, 0, 1, 2);
        m_searchBar->addWidget(m_quantity, 1, 0);
        m_searchBar->addWidget(m_resultCount, 1, 1, Qt::AlignBottom);
        m_searchBar->setColumnStretch(0, 1);
    } else {
        // With the quantity fixed, the search field in the stretched first column takes the width
        // that is left.
        m_quantity->setFixedWidth(90);
        m_searchBar->addWidget(m_search, 0, 0);
        m_searchBar->addWidget(m_quantity, 0, 1);
        m_searchBar->addWidget(m_resultCount, 0, 2, Qt::AlignBottom);
        m_searchBar->setColumnStretch(0, 1);
    }
}

void BarcodePrintingScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The panels are not placed here: they have their own resize filter.
    placeSearchBar();
}

bool BarcodePrintingScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panels && event->type() == QEvent::Resize)
        placePanels();
    // The event is only observed; passing it on lets the panels handle their resize as usual.
    return QWidget::eventFilter(watched, event);
}

// Derives everything from the controller's state and m_printing, so it can run at any time after
// construction and in any number. It runs on each stateChanged and also at both ends of a print,
// because m_printing is the screen's own flag and its change sends no signal.
void BarcodePrintingScreen::refreshFromController()
{
    const BarcodePrintingState &state = m_controller->state();
    const bool any = !state.printItems.isEmpty();
    m_pill->setText(QString::number(state.printItems.size()));
    m_pill->setVisible(any);
    m_print->setVisible(any);
    // Only the print button is blocked during a print; the list can still be edited.
    m_print->setEnabled(!m_printing);
    m_print->setText(m_printing ? u"جاري الطباعة..."_s : u"طباعة"_s);
    m_print->setIcon(m_printing ? QIcon() : MaterialIcons::icon(u"print"_s, Qt::white, 18));
    // Tied to the list as well: clearing it during a print hides the spinner along with the
    // button.
    m_printSpinner->setVisible(any && m_printing);
    m_clear->setVisible(any);
    m_errorBand->setVisible(state.printerError.has_value());
    m_errorText->setText(u"خطأ: "_s + state.printerError.value_or(QString()));
    m_withoutBarcodeBand->setVisible(!state.labelsWithoutBarcode.isEmpty());
    m_withoutBarcodeText->setText(u"انطبعت بدون باركود لأن رمزها فيه حروف ما تنكتب بالباركود: "_s
                                  + state.labelsWithoutBarcode.join(u"، "_s));
    // The tiles are rebuilt on every refresh, even when only a message changed.
    _buildPrintList();
}

void BarcodePrintingScreen::_searchProducts(const QString &text)
{
    m_searching = true;
    // Read once, not watched: the results change with the search text only. The whole catalogue,
    // not the selling screen's list narrowed by its own search text.
    const ProductListState &catalogue = m_products->state();
    QList<Product> results;
    // Without catalogue data the results stay empty and the panel shows its no-results note.
    if (catalogue.hasData()) {
        const QString needle = text.toLower();
        if (needle.isEmpty()) {
            results = catalogue.products;
        } else {
            for (const Product &product : catalogue.products) {
                // Matches anywhere in the name or the barcode, ignoring case: "45" finds the
                // barcode 12345. A product without a barcode is matched by name alone.
                if (product.name.toLower().contains(needle)
                    || (product.barcode && product.barcode->toLower().contains(needle)))
                    results.append(product);
            }
        }
    }
    m_results = std::move(results);
    m_searching = false;
    // Counts all matches, not just the tiles made so far.
    m_resultCount->setText(QString::number(m_results.size()) + u" منتج"_s);
    _buildSearchResults();
}

void BarcodePrintingScreen::_buildSearchResults()
{
    auto *column = static_cast<QVBoxLayout *>(m_resultsPanel->layout());
    clearLayout(column);
    // clearLayout has sent the old list to deletion, so these must not point to it any longer;
    // appendResultTiles takes a null body as nothing to fill.
    m_resultsScroll = nullptr;
    m_resultsBody = nullptr;
    column->addWidget(new PanelHeader(u"search"_s, u"نتائج البحث"_s, int(m_results.size()), m_resultsPanel));
    if (m_searching) {
        column->addWidget(new LoadingSpinner(m_resultsPanel), 1, Qt::AlignCenter);
        return;
    }
    if (m_results.isEmpty()) {
        column->addWidget(greyNote(noResultsText(), u"barcodeResultsEmpty"_s, m_resultsPanel), 1);
        return;
    }
    m_resultsScroll = whiteScrollList(m_resultsPanel, u"barcodeResultsList"_s, &m_resultsBody);
    // This stretch stays the last item and holds the tiles at the top; new tiles go in before it.
    m_resultsBody->addStretch();
    m_resultTilesShown = 0;
    // The next batch comes 200 pixels before the end, so with a maximum of 3000 it is added from
    // 2800 on.
    connect(m_resultsScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_resultsScroll && value >= m_resultsScroll->verticalScrollBar()->maximum() - 200)
            appendResultTiles();
    });
    column->addWidget(m_resultsScroll, 1);
    // The first batch cannot wait for scrolling, as an empty list has nothing to scroll.
    appendResultTiles();
}

// Adds the next batch and remembers how far it got: 250 results appear as 100, then 200, then 250
// tiles, after which further calls return at once.
void BarcodePrintingScreen::appendResultTiles()
{
    if (!m_resultsBody || m_resultTilesShown >= m_results.size())
        return;
    const QFont style = tileTextStyle();
    const qsizetype end = std::min(m_results.size(), m_resultTilesShown + kResultBatch);
    for (qsizetype i = m_resultTilesShown; i < end; ++i) {
        const Product &product = m_results.at(i);
        // The tile's action holds its own copy of the product, because a new search replaces
        // m_results while an old tile may still be waiting for its deletion.
        auto *tile = new ProductSearchTile(product, style, [this, product] { _addProductToPrintList(product); },
                                           m_resultsBody->parentWidget());
        // The index before the last item, which is the stretch, keeps the tiles in result order.
        m_resultsBody->insertWidget(m_resultsBody->count() - 1, tile);
    }
    m_resultTilesShown = end;
}

void BarcodePrintingScreen::_buildPrintList()
{
    auto *column = static_cast<QVBoxLayout *>(m_listPanel->layout());
    clearLayout(column);
    const QList<BarcodePrintItem> &items = m_controller->state().printItems;
    column->addWidget(new PanelHeader(u"print"_s, u"قائمة الطباعة"_s, int(items.size()), m_listPanel));
    if (items.isEmpty()) {
        column->addWidget(greyNote(emptyListText(), u"barcodePrintListEmpty"_s, m_listPanel), 1);
        return;
    }
    QVBoxLayout *rows = nullptr;
    QScrollArea *scroll = whiteScrollList(m_listPanel, u"barcodePrintList"_s, &rows);
    QWidget *list = rows->parentWidget();
    const QFont style = tileTextStyle();
    for (const BarcodePrintItem &item : items) {
        // Copied out of the entry because the actions run later, when the list this reference
        // points into may have been replaced. The copied quantity stays right, since a change of
        // count rebuilds the tiles: at 3, minus asks for 2 and plus for 4.
        const QString id = item.productId();
        const int quantity = item.quantity;
        // Each action shares ownership of the controller and does not touch the screen. A typed
        // value goes on unchanged, and the controller removes the entry for 0 or less.
        auto controller = m_controller;
        rows->addWidget(new PrintItemTile(
            item, style,
            // At 1 the minus does nothing: an entry leaves only through its close icon or the
            // clear action.
            [controller, id, quantity] {
                if (quantity > 1)
                    controller->updateQuantity(id, quantity - 1);
            },
            [controller, id, quantity] { controller->updateQuantity(id, quantity + 1); },
            [controller, id](int value) { controller->updateQuantity(id, value); },
            [controller, id] { controller->removeProduct(id); }, list));
    }
    // Keeps a short list at the top of the panel.
    rows->addStretch();
    column->addWidget(scroll, 1);
}

void BarcodePrintingScreen::_addProductToPrintList(const Product &product)
{
    const int quantity = parseLabelCount(m_quantity->text());
    // Refused here because addProduct takes the count as it is given.
    if (quantity < 1) {
        showSnackBar(this, quantityMessage(), ToastKind::error, 4s);
        return;
    }
    // The print list is rebuilt through stateChanged. For a product already listed, this count
    // replaces the old one.
    m_controller->addProduct(product, quantity);
    showSnackBar(this, u"تمت إضافة "_s + product.name, ToastKind::success, 1s);
}

QCoro::Task<void> BarcodePrintingScreen::_printBarcodes()
{
    // A second request during a running print is dropped.
    if (m_printing)
        co_return;
    // The screen can be destroyed during the wait below; this pointer lives in the coroutine and
    // turns null when that happens.
    QPointer<BarcodePrintingScreen> self(this);
    // Keeps the controller alive until its own coroutine has finished, even if the screen and its
    // reference go first.
    const std::shared_ptr<BarcodePrintingController> controller = m_controller;
    m_printing = true;
    refreshFromController();
    bool printed = false;
    // Errors end here so that the code below still runs and resets m_printing; otherwise the
    // button would stay disabled.
    try {
        printed = co_await controller->printBarcodes();
    } catch (const std::exception &error) {
        qCWarning(lcBarcodeScreen) << "the label print ended with an error:" << error.what();
    } catch (...) {
        qCWarning(lcBarcodeScreen) << "the label print ended with an unknown error";
    }
    // No member may be touched between the wait and this check.
    if (!self)
        co_return;
    // Reset before the refresh, which reads it to bring the button back.
    m_printing = false;
    refreshFromController();
    // On failure the toast repeats the controller's message, such as the one for a cancelled
    // print; the screen's general text steps in when the state holds none.
    if (printed)
        showSnackBar(this, printedMessage(), ToastKind::success, 4s);
    else
        showSnackBar(this, controller->state().printerError.value_or(printFailedMessage()), ToastKind::error);
}

} // namespace norvale
