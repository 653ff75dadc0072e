/*
 * Shows a shop's products as a paged table, read-only cards or editable cards, and runs the
 * actions on them: search, filter, delete, price change, batch edit and export. State flows one
 * way: handlers change a member such as the query, filter, page or view flag and call refresh,
 * which reads the shop, access and catalogue sources again and picks what to display. buildPage
 * must run before any refresh, because refresh uses the widgets it creates. Work that has to wait
 * runs in detached coroutines that hold the screen through a QPointer and check it after each
 * wait. Flags such as m_deleting and m_saving keep a second run of the same work from starting.
 */
#include "features/products/presentation/unified_products_screen.h"

#include "core/base/async.h"
#include "core/images/local_image_service.h"
#include "core/images_ui/network_image_cache.h"
#include "core/presentation/placeholder_screen.h"
#include "core/providers/clock_provider.h"
#include "core/routing/navigator.h"
#include "features/products/application/catalogue_providers.h"
#include "features/products/application/product_controller.h"
#include "features/products/data/product_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "features/products/presentation/editable_product_cards.h"
#include "features/products/presentation/pagination_bar.h"
#include "features/products/presentation/product_cards_view.h"
#include "features/products/presentation/product_delete_dialog.h"
#include "features/products/presentation/product_table_view.h"
#include "features/products/presentation/quick_price_dialog.h"
#include "features/products/presentation/widgets/column_settings_dialog.h"
#include "features/products/presentation/widgets/product_aggregates.h"
#include "shared/features/access_rules.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/theme/material_icons.h"
#include "shared/theme/unified_responsive.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/side_panel.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/tavo_filter_bar.h"
#include "shared/widgets/tavo_kanban_counter.h"
#include "shared/widgets/tavo_search_box.h"
#include "shared/widgets/unified_loading.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Exceptions caught in the coroutines below are logged here with their text, while the screen
// shows a general message at most.
Q_LOGGING_CATEGORY(lcProductsScreen, "norvale.products.list")

namespace norvale {

namespace {

// These texts are used as tooltips, and barButton finds a button by its tooltip. Several also
// serve as menu labels or as titles of placeholder pages, so rewording one changes it in all those
// places.
const QString kViewCards = u"عرض البطاقات"_s;
const QString kViewTable = u"عرض الجدول"_s;
const QString kEditMode = u"وضع التعديل"_s;
const QString kSaveEdits = u"حفظ التعديلات"_s;
const QString kColumns = u"إعدادات الأعمدة"_s;
const QString kBulk = u"إضافة موحّدة"_s;
const QString kBrands = u"إدارة العلامات التجارية"_s;
const QString kComposites = u"المنتجات المركبة (الباقات)"_s;
const QString kExport = u"تصدير إلى Excel"_s;
const QString kMore = u"المزيد"_s;
const QString kNewProduct = u"منتج جديد"_s;
const QString kReorder = u"طلب شراء للمخزون الناقص"_s;

QWidget *placeholderPage(const QString &title, QWidget *parent)
{
    return new PlaceholderScreen(title, parent);
}

} // namespace

// Fills the services from the container, but sets neither the employee and account sources nor the
// page factories. Until those factories are filled in, the screen opens placeholders in their
// stead. Most services are kept as plain pointers, so the objects behind them must outlive the
// screen that uses them.
UnifiedProductsServices UnifiedProductsServices::from(ProviderContainer &container, CloudFileStore *fileStore)
{
    UnifiedProductsServices s;
    s.shop = container.read(currentShopSourceProvider).get();
    s.products = container.read(baseProductsProvider).get();
    s.searchKeys = container.read(normalizedProductNamesProvider).get();
    s.controller = container.read(productControllerProvider).get();
    std::shared_ptr<ProductRepository> repository = container.read(productRepositoryProvider);
    // The lambda captures the shared pointer by value, so the repository stays alive as long as
    // this callback does, unlike the services stored above as plain pointers.
    s.storedProduct = [repository](QString shopId, QString productId) {
        return repository->getProduct(std::move(shopId), std::move(productId));
    };
    std::shared_ptr<ProductVariantRepository> variants = container.read(productVariantRepositoryProvider);
    s.variantCount = [variants](QString productId, QString shopId) -> QCoro::Task<int> {
        // The coroutine is an inner lambda without captures that gets everything as by-value
        // parameters, which are copied into the coroutine frame. A coroutine lambda with captures
        // would read them through the lambda object, which may be gone by the time the wait ends.
        // The outer lambda is no coroutine: it only starts the task and returns it.
        return [](std::shared_ptr<ProductVariantRepository> repo, QString product, QString shop) -> QCoro::Task<int> {
            const QList<ProductVariant> list = co_await repo->getVariantsByProduct(product, shop);
            co_return int(list.size());
        }(variants, std::move(productId), std::move(shopId));
    };
    s.aggregate = ProductAggregates::fromContainer(container);
    s.images = container.read(localImageServiceProvider).get();
    s.networkImages = container.read(networkImageCacheProvider).get();
    s.fileStore = fileStore;
    s.clock = container.read(clockProvider).get();
    return s;
}

// The loader is built from m_services and not from the parameter, which has already been moved
// from; m_services must therefore be declared before m_aggregates in the class.
UnifiedProductsScreen::UnifiedProductsScreen(UnifiedProductsServices services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)),
      m_aggregates(new ProductAggregates(
          m_services.aggregate ? ProductAggregates::Loader(m_services.aggregate)
                               : ProductAggregates::Loader([](Product product, QString) -> QCoro::Task<ProductAggregatedData> {
                                     // Without an aggregate service, the total is the product's
                                     // own stock figure: a product with stock 12 gets totalStock
                                     // 12 and the other fields keep their defaults.
                                     ProductAggregatedData data;
                                     data.totalStock = product.stock;
                                     co_return data;
                                 }),
          this))
{
    setObjectName(u"UnifiedProductsScreen"_s);
    buildPage();
    // Each source may be null, and then its signal is simply not connected. A shop change calls
    // refresh itself, because refreshAccess redraws only when the access differs, and two shops
    // can give the same access.
    if (m_services.shop)
        connect(m_services.shop, &CurrentShopSource::shopStateChanged, this, [this] {
            refreshAccess();
            refresh();
        });
    if (m_services.employee)
        connect(m_services.employee, &CurrentEmployeeSource::employeeStateChanged, this,
                &UnifiedProductsScreen::refreshAccess);
    if (m_services.account)
        connect(m_services.account, &SignedInAccountSource::accountChanged, this, &UnifiedProductsScreen::refreshAccess);
    if (m_services.products)
        connect(m_services.products, &BaseProducts::changed, this, [this] {
            // The generation must go up before refresh runs: the filter cache and the statistics
            // band both compare it, and with the old number they would go on showing the old
            // catalogue.
            ++m_listGeneration;
            refresh();
        });
    // The second call is needed as well, since refreshAccess does not redraw when the access found
    // equals the initial value of m_access.
    refreshAccess();
    refresh();
}

UnifiedProductsScreen::~UnifiedProductsScreen()
{
    // deleteLater leaves the deletion to the event loop, so the panel is not destroyed in the
    // middle of handling one of its own events.
    if (m_panel)
        m_panel->deleteLater();
}

// ---- building ----

void UnifiedProductsScreen::buildPage()
{
    // Three stacks are nested here. m_shopPages chooses between shop loading, a shop message and
    // the products page; m_content, inside that page, between loading, error, empty catalogue, no
    // match and the list; m_views, inside the list, between table, cards and editable cards.
    // refresh sets them from the outside in and returns at the first level that has no list to
    // show.
    m_shopPages = new QStackedLayout(this);
    m_shopLoading = new UnifiedLoading(this);
    m_shopMessage = new QLabel(this);
    m_shopMessage->setObjectName(u"productsShopMessage"_s);
    m_shopMessage->setAlignment(Qt::AlignCenter);
    m_shopMessage->setWordWrap(true);
    m_productsPage = new QWidget(this);
    m_shopPages->addWidget(m_shopLoading);
    m_shopPages->addWidget(m_shopMessage);
    m_shopPages->addWidget(m_productsPage);

    auto *column = new QVBoxLayout(m_productsPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_barHolder = new QWidget(m_productsPage);
    auto *barLayout = new QVBoxLayout(m_barHolder);
    barLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_barHolder);

    auto *searchSection = new QWidget(m_productsPage);
    auto *searchLayout = new QVBoxLayout(searchSection);
    searchLayout->setContentsMargins(12, 0, 12, 0);
    searchLayout->setSpacing(6);
    // Typing and clearing both end in setSearchText, so the query has a single place where it
    // changes.
    m_search = new TavoSearchBox(
        kSearchHint, [this](const QString &text) { setSearchText(text); }, [this] { setSearchText(QString()); },
        searchSection);
    searchLayout->addWidget(m_search);
    m_filters = new TavoFilterBar(TavoFilterItem::productListFilters(), m_selectedFilter,
                                  [this](const QString &key) { setFilter(key); }, searchSection);
    searchLayout->addWidget(m_filters);
    column->addWidget(searchSection);

    m_band = new QWidget(m_productsPage);
    m_band->setObjectName(u"productsStatsBand"_s);
    auto *bandLayout = new QVBoxLayout(m_band);
    bandLayout->setContentsMargins(12, 0, 12, 0);
    column->addWidget(m_band);

    m_content = new QStackedWidget(m_productsPage);
    m_contentLoading = new UnifiedLoading(m_content);
    m_contentError = new QLabel(kFailed, m_content);
    m_contentError->setObjectName(u"productsListError"_s);
    m_contentError->setAlignment(Qt::AlignCenter);
    m_emptyCatalogue = new QWidget(m_content);
    auto *emptyLayout = new QVBoxLayout(m_emptyCatalogue);
    emptyLayout->addWidget(FriendlyEmptyState::products([this] { openAddForm(); }, m_emptyCatalogue));

    m_noMatch = new QWidget(m_content);
    m_noMatch->setObjectName(u"productsNoMatch"_s);
    auto *noMatch = new QVBoxLayout(m_noMatch);
    noMatch->addStretch();
    auto *searchOff = new QLabel(m_noMatch);
    searchOff->setPixmap(MaterialIcons::icon(u"search_off"_s, QColor(0xFF9E'9E9Eu), 72).pixmap(72, 72));
    searchOff->setAlignment(Qt::AlignCenter);
    noMatch->addWidget(searchOff);
    m_noMatchText = new QLabel(m_noMatch);
    m_noMatchText->setObjectName(u"productsNoMatchText"_s);
    m_noMatchText->setAlignment(Qt::AlignCenter);
    m_noMatchText->setWordWrap(true);
    noMatch->addWidget(m_noMatchText);
    m_noMatchAdd = new QPushButton(m_noMatch);
    m_noMatchAdd->setObjectName(u"productsNoMatchAdd"_s);
    noMatch->addWidget(m_noMatchAdd, 0, Qt::AlignCenter);
    m_noMatchClear = new QPushButton(u"مسح البحث"_s, m_noMatch);
    m_noMatchClear->setObjectName(u"productsNoMatchClear"_s);
    m_noMatchClear->setProperty("kitVariant", u"text"_s);
    noMatch->addWidget(m_noMatchClear, 0, Qt::AlignCenter);
    noMatch->addStretch();
    connect(m_noMatchAdd, &QPushButton::clicked, this, [this] { openAddForm(m_searchQuery); });
    // The box is emptied first and setSearchText is then called directly, so the query is reset
    // whether or not the box reports the change itself. If it does, the second call finds the
    // query already empty and returns.
    connect(m_noMatchClear, &QPushButton::clicked, this, [this] {
        m_search->lineEdit()->clear();
        setSearchText(QString());
    });

    m_listPage = new QWidget(m_content);
    auto *list = new QVBoxLayout(m_listPage);
    list->setContentsMargins(8, 0, 8, 0);
    list->setSpacing(4);
    // Both bars send their requests to setPage and get the same count and page from refresh, so
    // they cannot drift apart.
    m_topBar = new PaginationBar(m_listPage);
    m_topBar->setObjectName(u"paginationBarTop"_s);
    m_bottomBar = new PaginationBar(m_listPage);
    m_bottomBar->setObjectName(u"paginationBarBottom"_s);
    connect(m_topBar, &PaginationBar::pageRequested, this, &UnifiedProductsScreen::setPage);
    connect(m_bottomBar, &PaginationBar::pageRequested, this, &UnifiedProductsScreen::setPage);
    m_views = new QStackedWidget(m_listPage);
    m_table = new ProductTableView(m_aggregates, m_services.images, m_views);
    const CardPictures pictures{m_services.images, m_services.fileStore, m_services.networkImages};
    m_cards = new ProductCardsView(m_aggregates, pictures, m_views);
    m_editable = new EditableProductCards(
        pictures,
        [this](const Product &listed, const QString &field, const QString &text) {
            // The first change to a card creates its pending entry, and later changes find the
            // same one. Nothing is sent from here; the entries wait until edit mode is switched
            // off. A field name outside the five tested ones is passed on to setPrice as the name
            // of the price to change, so a new field that is no price needs its own branch above
            // the last else.
            PendingProductEdit &edit = pendingEdit(listed);
            if (field == u"name"_s)
                edit.setName(text);
            else if (field == u"category"_s)
                edit.setCategory(text);
            else if (field == u"brand"_s)
                edit.setBrand(text);
            else if (field == u"location"_s)
                edit.setLocation(text);
            else if (field == u"threshold"_s)
                edit.setLowStockThreshold(text);
            else
                edit.setPrice(field, text);
        },
        m_views);
    m_views->addWidget(m_table);
    m_views->addWidget(m_cards);
    m_views->addWidget(m_editable);
    list->addWidget(m_topBar);
    list->addWidget(m_views, 1);
    list->addWidget(m_bottomBar);

    connect(m_table, &ProductTableView::switchToCards, this, [this] {
        m_isTableView = false;
        refresh();
    });
    connect(m_table, &ProductTableView::detailsRequested, this, &UnifiedProductsScreen::_showQuickDetails);
    connect(m_table, &ProductTableView::expiryReportRequested, this, &UnifiedProductsScreen::openExpiryReport);
    // The menu is built anew for each request, so it follows the access of that moment. popup
    // returns at once, hence each action holds its own copy of the product and not the signal's
    // reference. The delete action reads the shop id only when it is chosen. The handlers that
    // change the catalogue check the access again, as it may change while the menu is open.
    connect(m_table, &ProductTableView::menuRequested, this, [this](const Product &product, const QPoint &at) {
        auto *menu = new QMenu(this);
        menu->setObjectName(u"productRowMenu"_s);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const bool changes = m_access.changesCatalogue();
        auto add = [&](const QString &value, const QString &text, const QString &icon, const QColor &color,
                       std::function<void()> run) {
            QAction *a = menu->addAction(icon.isEmpty() ? QIcon() : MaterialIcons::icon(icon, color, 18), text);
            a->setData(value);
            connect(a, &QAction::triggered, this, std::move(run));
        };
        add(u"duplicate"_s, u"نسخ المنتج"_s, u"content_copy"_s, QColor(0xFF6A'1B9Au), [this, product] { _duplicateProduct(product); });
        if (changes)
            add(u"edit_price"_s, u"تعديل السعر"_s, u"price_change"_s, QColor(0xFFBF'360Cu), [this, product] { _quickEditPrice(product); });
        add(u"view"_s, u"عرض التفاصيل"_s, u"visibility"_s, QColor(0xFF42'4242u), [this, product] { _showQuickDetails(product); });
        add(u"compare"_s, u"مقارنة الموردين"_s, u"compare_arrows"_s, QColor(0xFF15'65C0u), [this, product] { _compareSuppliers(product); });
        if (changes) {
            add(u"edit"_s, u"تعديل"_s, u"edit"_s, QColor(0xFF42'4242u), [this, product] { _editProduct(product); });
            add(u"delete"_s, u"حذف"_s, u"delete"_s, QColor(0xFFAD'1457u), [this, product] { _deleteProduct(product, shopId()); });
        }
        m_dialog = menu;
        menu->popup(at);
    });
    connect(m_cards, &ProductCardsView::detailsRequested, this, &UnifiedProductsScreen::_showQuickDetails);
    connect(m_cards, &ProductCardsView::editRequested, this, &UnifiedProductsScreen::_editProduct);
    // The cards send the action as a text value, and these must match the strings compared here; a
    // value that matches none of them is ignored.
    connect(m_cards, &ProductCardsView::actionRequested, this, [this](const QString &value, const Product &product) {
        if (value == u"view"_s)
            _showQuickDetails(product);
        else if (value == u"edit"_s)
            _editProduct(product);
        else if (value == u"duplicate"_s)
            _duplicateProduct(product);
        else if (value == u"edit_price"_s)
            _quickEditPrice(product);
        else if (value == u"delete"_s)
            _deleteProduct(product, shopId());
    });

    m_content->addWidget(m_contentLoading);
    m_content->addWidget(m_contentError);
    m_content->addWidget(m_emptyCatalogue);
    m_content->addWidget(m_noMatch);
    m_content->addWidget(m_listPage);
    column->addWidget(m_content, 1);

    // The button is a child of the screen and belongs to no layout, so placeFab has to position
    // it. The filter is read at the moment of the click, in step with the text refresh gave the
    // button: with the low-stock filter it starts a purchase order, otherwise the add form.
    m_fab = new QPushButton(this);
    m_fab->setObjectName(u"productsFab"_s);
    m_fab->setCursor(Qt::PointingHandCursor);
    connect(m_fab, &QPushButton::clicked, this, [this] {
        if (m_selectedFilter == ProductListRules::kLowStock)
            _createPOFromLowStock();
        else
            openAddForm();
    });
}

// Finds a button of the current bar by its exact tooltip and returns null when there is none.
// Below the desktop width the screen actions are menu entries and not buttons, so looking for one
// of them gives null; the button that opens the menu is skipped on purpose.
QToolButton *UnifiedProductsScreen::barButton(const QString &tooltip) const
{
    if (!m_actions)
        return nullptr;
    for (QToolButton *b : m_actions->findChildren<QToolButton *>()) {
        if (b->toolTip() == tooltip && b != m_more)
            return b;
    }
    return nullptr;
}

void UnifiedProductsScreen::rebuildBar()
{
    const double width = UnifiedResponsive::windowWidth(this);
    const bool viewSwitch = width >= kViewSwitchWidth;
    const bool desktop = width >= UnifiedResponsive::kDesktopMinWidth;
    // Editing works on the cards only, so the toggle is left out in the table view.
    const bool edit = !m_isTableView && m_access.changesCatalogue();
    // Packs what the bar depends on into one number, so that an unchanged bar is not rebuilt. The
    // five flags take bits 0 to 4, the role bits 5 to 8 and the bulk entry decision the bits from
    // 9 up; a role value must stay below 16 or it would run into the decision. With view switch,
    // desktop and table view on, the flags give 1 + 2 + 8 = 11. A new condition in the bar needs
    // its own bits here, or the bar will not follow it.
    const int layoutKey = int(viewSwitch) | int(desktop) << 1 | int(edit) << 2 | int(m_isTableView) << 3
                          | int(m_isEditMode) << 4 | int(m_access.role()) << 5 | int(m_access.bulkEntry()) << 9;
    if (layoutKey == m_barLayout)
        return;
    m_barLayout = layoutKey;
    QLayout *holder = m_barHolder->layout();
    while (QLayoutItem *item = holder->takeAt(0)) {
        // A layout item does not own its widget, so both have to be deleted.
        delete item->widget();
        delete item;
    }
    // Only the narrow layout below sets these again, so on a desktop width both stay null.
    m_more = nullptr;
    m_moreMenu = nullptr;

    m_actions = new QWidget;
    auto *row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    if (viewSwitch) {
        row->addWidget(TavoControlPanel::actionButton(m_isTableView ? u"view_module"_s : u"table_chart"_s,
                                                      m_isTableView ? kViewCards : kViewTable, [this] { toggleView(); },
                                                      m_actions));
    }
    if (edit) {
        auto *toggle = TavoControlPanel::actionButton(m_isEditMode ? u"check"_s : u"edit"_s,
                                                      m_isEditMode ? kSaveEdits : kEditMode, [this] { toggleEditMode(); },
                                                      m_actions);
        // The cast is unchecked and holds only as long as actionButton really creates a
        // QToolButton.
        if (m_isEditMode)
            static_cast<QToolButton *>(toggle)->setIcon(MaterialIcons::icon(u"check"_s, QColor(0xFFB9'F6CAu), 22));
        row->addWidget(toggle);
    }
    // The five screen actions, each for whom it is: the settings for everyone, the bulk entry and
    // the others for those who may change the catalogue or see its costs.
    struct Entry {
        QString value;
        QString label;
        QString icon;
        std::function<void()> run;
    };
    // One list feeds both the row of buttons and the menu, so access rules applied here hold at
    // every width.
    QList<Entry> entries{{u"settings"_s, kColumns, u"view_column"_s, [this] { _showColumnSettings(); }}};
    if (m_access.bulkEntry() == AccessDecision::allow)
        entries.append({u"add"_s, kBulk, u"playlist_add"_s, [this] { openBulkEntry(); }});
    if (m_access.changesCatalogue()) {
        entries.append({u"brands"_s, kBrands, u"branding_watermark"_s, [this] { openBrands(); }});
        entries.append({u"composites"_s, kComposites, u"inventory"_s, [this] { openComposites(); }});
    }
    if (m_access.seesCostFigures())
        entries.append({u"export"_s, kExport, u"file_download"_s, [this] { _exportToExcel(); }});
    if (desktop) {
        for (const Entry &e : entries)
            row->addWidget(TavoControlPanel::actionButton(e.icon, e.label, e.run, m_actions));
    } else {
        // The button gets an empty callback because InstantPopup makes a press open the menu
        // directly.
        m_more = static_cast<QToolButton *>(TavoControlPanel::actionButton(u"more_vert"_s, kMore, {}, m_actions));
        m_more->setObjectName(u"productsMoreButton"_s);
        m_moreMenu = new QMenu(m_more);
        m_moreMenu->setObjectName(u"productsMoreMenu"_s);
        for (const Entry &e : entries) {
            QAction *a = m_moreMenu->addAction(e.label);
            a->setData(e.value);
            connect(a, &QAction::triggered, this, e.run);
        }
        m_more->setMenu(m_moreMenu);
        m_more->setPopupMode(QToolButton::InstantPopup);
        row->addWidget(m_more);
    }
    TavoControlPanel::Settings settings;
    settings.title = kTitle;
    settings.icon = u"inventory_2"_s;
    settings.actions = {m_actions};
    holder->addWidget(new TavoControlPanel(settings, m_barHolder));
}

// Draws the row of figures above the list, computed from the whole catalogue and not from the
// current search or filter. It runs on each refresh and resize, so a text key made of the list
// generation, the status, the wide flag and the cost access decides whether there is anything to
// redraw. Going from page 1 to page 2 leaves the key as it was and returns early; crossing
// kRowCardsWidth changes its third part and rebuilds the row.
void UnifiedProductsScreen::rebuildBand()
{
    const ProductListState &current = m_services.products ? m_services.products->state() : ProductListState();
    const bool wideNow = m_band->width() >= kRowCardsWidth || width() >= kRowCardsWidth;
    const QString key = QString::number(m_listGeneration) + u'/' + QString::number(int(current.status)) + u'/'
                        + QString::number(int(wideNow)) + u'/' + QString::number(int(m_access.seesCostFigures()));
    if (key == m_bandKey)
        return;
    // The key is stored before the early returns below, so the loading row and the empty band
    // after an error are remembered too and not rebuilt each time.
    m_bandKey = key;
    QLayout *layout = m_band->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ProductListState &state = m_services.products ? m_services.products->state() : ProductListState();
    if (state.status == ProductListState::Status::Loading) {
        auto *loading = new UnifiedLoading(m_band);
        loading->setFixedHeight(60);
        layout->addWidget(loading);
        return;
    }
    if (state.status == ProductListState::Status::Error)
        return;
    const auto figures = ProductListRules::stockFigures(state.products);
    const bool wide = m_band->width() >= kRowCardsWidth || width() >= kRowCardsWidth;
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    // In the wide form each counter gets stretch 1 and they share the width; in the narrow form
    // they keep their own size and the row scrolls sideways. An empty tap function gives a counter
    // with no action.
    auto counter = [&](const QString &icon, const QString &value, const QString &label, QColor color,
                       std::function<void()> tap, const QString &name) {
        TavoKanbanCounter::Settings s{icon, value, label, color, std::move(tap), !wide};
        auto *c = new TavoKanbanCounter(s, row);
        c->setObjectName(name);
        h->addWidget(c, wide ? 1 : 0);
    };
    counter(u"inventory_2"_s, QString::number(figures.count), wide ? u"إجمالي المنتجات"_s : u"منتج"_s,
            QColor(0xFF15'65C0u), [this] { setFilter(ProductListRules::kAll); }, u"statCount"_s);
    // The stock value reveals costs, so it is added only for those who may see them; the same
    // right is part of the key above, so a change of access redraws the band.
    if (m_access.seesCostFigures())
        counter(u"payments"_s, ProductListRules::stockValueText(figures.stockValue, wide), u"قيمة المخزون"_s,
                QColor(0xFF2E'7D32u), {}, u"statValue"_s);
    // With no low product the counter is green and has no action; from one upwards it turns red
    // and a tap sets the low-stock filter.
    counter(u"trending_down"_s, QString::number(figures.low), wide ? u"مخزون منخفض"_s : u"منخفض"_s,
            figures.low >= 1 ? QColor(0xFFAD'1457u) : QColor(0xFF2E'7D32u),
            figures.low >= 1 ? std::function<void()>([this] { setFilter(ProductListRules::kLowStock); })
                             : std::function<void()>(),
            u"statLow"_s);
    if (figures.withVariants >= 1)
        counter(u"palette"_s, QString::number(figures.withVariants), wide ? u"منتجات بمتغيرات"_s : u"بمتغيرات"_s,
                QColor(0xFF6A'1B9Au), {}, u"statVariants"_s);
    if (wide) {
        layout->addWidget(row);
        return;
    }
    h->addStretch();
    auto *scroll = new QScrollArea(m_band);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(row);
    // The height is fixed to the row's preferred height plus 14, so the scroll area takes no more
    // room from the list: a row that asks for 56 gives 70.
    scroll->setFixedHeight(row->sizeHint().height() + 14);
    layout->addWidget(scroll);
}

// ---- state ----

QString UnifiedProductsScreen::shopId() const
{
    return currentShopId(m_services.shop).value_or(QString());
}

bool UnifiedProductsScreen::partNumberSearch() const
{
    return m_services.shop && isFeatureEnabled(m_services.shop->shopState(), AppFeature::autoPartsCatalog);
}

// Stores the new access before redrawing, because refresh and the bar read m_access. Losing the
// right to change the catalogue also ends edit mode, without the save that toggleEditMode would
// start; edits already typed stay in m_editedProducts. The redraw is skipped when the access is
// the same as before.
void UnifiedProductsScreen::refreshAccess()
{
    const CatalogueAccess access = CatalogueAccess::current(m_services.employee, m_services.account, m_services.shop);
    const bool changed = !(access == m_access);
    m_access = access;
    _applyRoleColumnVisibility();
    if (!m_access.changesCatalogue())
        m_isEditMode = false;
    if (changed)
        refresh();
}

void UnifiedProductsScreen::_applyRoleColumnVisibility()
{
    ProductListColumns::applyRoleColumnVisibility(m_columnVisibility, m_access);
}

ProductListView UnifiedProductsScreen::_applySmartFilter(const QList<Product> &products) const
{
    return ProductListRules::applySmartFilter(products, {m_searchQuery, m_selectedFilter, partNumberSearch()},
                                              m_services.searchKeys);
}

// Copies the products of the current page out of the filtered view. The range includes start and
// leaves out end: 20 to 40 gives the items 20 to 39. It is not const because the page number that
// applyPagination settles on is written back to m_currentPage.
QList<Product> UnifiedProductsScreen::_applyPagination(const ProductListView &filtered)
{
    const auto page = ProductListRules::applyPagination(filtered.size(), m_currentPage);
    // The reset past the end needs no second drawing: this drawing shows page 1 already.
    m_currentPage = page.page;
    QList<Product> products;
    products.reserve(page.end - page.start);
    for (qsizetype i = page.start; i < page.end; ++i)
        products.append(filtered.at(i));
    return products;
}

// Takes the query from the box, from the clear buttons and from callers. An empty text also
// empties the box, so the two agree. Should the box report that change back at once, the inner
// call does the refresh and the outer one stops at the comparison. The page number is not touched:
// _applyPagination corrects it when the new result is too short for it.
void UnifiedProductsScreen::setSearchText(const QString &text)
{
    if (text.isEmpty() && !m_search->text().isEmpty())
        m_search->lineEdit()->clear();
    if (m_searchQuery == text)
        return;
    m_searchQuery = text;
    refresh();
}

void UnifiedProductsScreen::setFilter(const QString &key)
{
    m_selectedFilter = key;
    // The bar is told as well, because the filter can also be set by tapping a counter in the
    // band, where the filter bar took no part.
    m_filters->setSelectedKey(key);
    refresh();
}

void UnifiedProductsScreen::setPage(int page)
{
    // Only the lower bound is checked here. A number past the last page is accepted and then set
    // back to page 1 by _applyPagination during the refresh.
    if (page < 1 || page == m_currentPage)
        return;
    m_currentPage = page;
    refresh();
}

// Edit mode is left as it is: someone who goes to the table while editing returns to the editable
// cards, with the pending edits still shown.
void UnifiedProductsScreen::toggleView()
{
    // A light tap on a phone; the desktop has none.
    m_isTableView = !m_isTableView;
    refresh();
}

// Leaving edit mode is what starts the save; entering it sends nothing. If a save fails, its
// entries stay pending and are shown again the next time edit mode is entered.
void UnifiedProductsScreen::toggleEditMode()
{
    if (!m_access.changesCatalogue())
        return;
    m_isEditMode = !m_isEditMode;
    if (!m_isEditMode)
        _saveAllEditedProducts();
    refresh();
}

// Returns the pending entry for this product, adding one at the end on first use. Products are
// told apart by id, a missing id counting as an empty one. The reference points into
// m_editedProducts, so use it at once: a later append or erase can make it invalid.
PendingProductEdit &UnifiedProductsScreen::pendingEdit(const Product &listed)
{
    const QString id = listed.id.value_or(QString());
    for (PendingProductEdit &edit : m_editedProducts) {
        if (edit.productId() == id)
            return edit;
    }
    m_editedProducts.append(PendingProductEdit(listed));
    return m_editedProducts.last();
}

// Looks in the whole catalogue and not just the page shown. A product without an id never matches,
// since an empty optional is not equal to any string.
std::optional<Product> UnifiedProductsScreen::listedProduct(const QString &id) const
{
    if (!m_services.products)
        return std::nullopt;
    for (const Product &p : m_services.products->state().products) {
        if (p.id == id)
            return p;
    }
    return std::nullopt;
}

// Redraws everything from the present state and is meant to be called after any change. The shop
// is settled first: without one, neither the bar nor the list makes sense and the button is
// hidden. Then come columns, bar, band and button, and last the list with its own loading, error,
// empty and no-match cases. Calling it again with nothing changed is cheap for the bar, the band
// and the filter, which each compare with what they did last.
void UnifiedProductsScreen::refresh()
{
    const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::loading();
    if (shop.status == LoadStatus::loading) {
        m_shopPages->setCurrentWidget(m_shopLoading);
        m_fab->hide();
        return;
    }
    // A loaded state without a shop is a case of its own, with a different message from a failed
    // load.
    if (shop.status == LoadStatus::failed || !shop.shop) {
        m_shopMessage->setText(shop.status == LoadStatus::failed ? kFailed : kNoShop);
        m_shopPages->setCurrentWidget(m_shopMessage);
        m_fab->hide();
        return;
    }
    m_shopPages->setCurrentWidget(m_productsPage);
    _applyRoleColumnVisibility();
    rebuildBar();
    rebuildBand();

    const bool reorder = m_selectedFilter == ProductListRules::kLowStock;
    m_fab->setText(reorder ? kReorder : kNewProduct);
    m_fab->setIcon(MaterialIcons::icon(reorder ? u"add_shopping_cart"_s : u"add"_s, Qt::white, 22));
    m_fab->setStyleSheet(reorder ? u"QPushButton { background: #BF360C; color: white; border-radius: 24px; padding: 12px 20px; }"_s
                                 : u"QPushButton { background: #1565C0; color: white; border-radius: 24px; padding: 12px 20px; }"_s);
    // The size must follow the new text and icon before placeFab runs, because the position is
    // worked out from the button's width. raise keeps it above the pages, which are its siblings.
    m_fab->adjustSize();
    m_fab->show();
    m_fab->raise();
    placeFab();

    const ProductListState &state = m_services.products ? m_services.products->state() : ProductListState();
    if (state.status == ProductListState::Status::Loading) {
        m_content->setCurrentWidget(m_contentLoading);
        return;
    }
    if (state.status == ProductListState::Status::Error) {
        m_content->setCurrentWidget(m_contentError);
        return;
    }
    if (state.products.isEmpty()) {
        // Page and count are emptied along with the display, so that nothing reads the products of
        // an earlier list.
        m_page.clear();
        m_filteredCount = 0;
        m_content->setCurrentWidget(m_emptyCatalogue);
        return;
    }
    const bool partNumbers = partNumberSearch();
    // The filter runs again only when the list generation, query, filter key or part-number
    // setting differs from the cached run. Turning a page or switching the view keeps all four and
    // reuses the result. Anything else that comes to influence _applySmartFilter has to join this
    // comparison, or old results will be shown.
    if (!m_filterCache || m_filterCache->generation != m_listGeneration || m_filterCache->query != m_searchQuery
        || m_filterCache->filter != m_selectedFilter || m_filterCache->partNumbers != partNumbers)
        m_filterCache = FilterCache{m_listGeneration, m_searchQuery, m_selectedFilter, partNumbers,
                                    _applySmartFilter(state.products)};
    const ProductListView &filtered = m_filterCache->view;
    m_filteredCount = filtered.size();
    if (filtered.isEmpty()) {
        m_page.clear();
        // An empty result has two causes. After a search the texts quote the query, the add button
        // offers it as the new name and the clear button appears; with only a filter in force
        // there is nothing to clear and the form opens with an empty name.
        const bool searched = !m_searchQuery.isEmpty();
        m_noMatchText->setText(searched ? u"ما في منتجات مطابقة لـ «"_s + m_searchQuery + u"»"_s
                                        : u"ما في منتجات في هذه التصنيفة"_s);
        m_noMatchAdd->setText(searched ? u"إضافة «"_s + m_searchQuery + u"» كمنتج جديد"_s : u"إضافة منتج جديد"_s);
        m_noMatchClear->setVisible(searched);
        m_content->setCurrentWidget(m_noMatch);
        return;
    }
    m_page = _applyPagination(filtered);
    const bool bars = ProductListRules::showsPaginationBar(m_filteredCount);
    m_topBar->setVisible(bars);
    m_bottomBar->setVisible(bars);
    if (bars) {
        m_topBar->setState(m_filteredCount, m_currentPage);
        m_bottomBar->setState(m_filteredCount, m_currentPage);
    }
    const QString shop_ = shop.shop->id;
    if (m_isTableView) {
        m_table->model()->setColumns(m_columnVisibility);
        m_table->model()->setProducts(m_page, shop_);
        m_views->setCurrentWidget(m_table);
    } else if (m_isEditMode && m_access.changesCatalogue()) {
        // Lays the pending edits over the page, so that typed values survive a redraw. The shown
        // list has the same length and order as m_page: with A, B and C on the page and B edited,
        // it holds A, the edited B and C. The cards get both lists, the listed products and what
        // to display for them.
        QList<Product> shown;
        shown.reserve(m_page.size());
        for (const Product &p : std::as_const(m_page)) {
            const Product *pending = nullptr;
            for (const PendingProductEdit &edit : std::as_const(m_editedProducts)) {
                if (edit.productId() == p.id.value_or(QString()))
                    pending = &edit.shown();
            }
            shown.append(pending ? *pending : p);
        }
        m_editable->setProducts(m_page, shown);
        m_views->setCurrentWidget(m_editable);
    } else {
        m_cards->setProducts(m_page, shop_, m_access);
        m_views->setCurrentWidget(m_cards);
    }
    m_content->setCurrentWidget(m_listPage);
}

// The shop level is asked first, because the inner stack keeps its last page even while the shop
// message covers it. Loading, the empty catalogue and the list itself give an empty string.
QString UnifiedProductsScreen::contentMessage() const
{
    if (m_shopPages->currentWidget() == m_shopMessage)
        return m_shopMessage->text();
    if (m_content->currentWidget() == m_contentError)
        return m_contentError->text();
    if (m_content->currentWidget() == m_noMatch)
        return m_noMatchText->text();
    return QString();
}

// A panel or sheet that exists but is hidden does not count as open; a visible side panel comes
// before a sheet.
QWidget *UnifiedProductsScreen::openPanel() const
{
    if (m_panel && m_panel->isVisible())
        return m_panel;
    if (m_sheet && m_sheet->isVisible())
        return m_sheet;
    return nullptr;
}

void UnifiedProductsScreen::placeFab()
{
    if (!m_fab->isVisible())
        return;
    const int margin = 16;
    // The end of the reading line: the left side of a right-to-left screen.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // For example, a screen 1000 wide and 700 high with a button of 160 by 48 puts it at x 824
    // from left to right, or x 16 from right to left, and at y 636 in both.
    const int x = rtl ? margin : width() - m_fab->width() - margin;
    m_fab->move(x, height() - m_fab->height() - margin);
}

void UnifiedProductsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Band and bar are rebuilt only while the products page is showing; when it comes back,
    // refresh does it. Both compare their keys first, so most steps of a drag change nothing.
    if (m_shopPages->currentWidget() == m_productsPage)
        rebuildBand();
    if (m_shopPages->currentWidget() == m_productsPage)
        rebuildBar();
    placeFab();
}

void UnifiedProductsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The check is made once, on the first show, so a later show does not override the view the
    // user chose. Below this width the bar has no button for switching views, so the table could
    // not be left from there. The timer has the screen as its context and is dropped if the screen
    // is deleted first.
    if (m_firstFrameSeen)
        return;
    m_firstFrameSeen = true;
    // After the first frame: a window narrower than the view switch opens on the cards.
    QTimer::singleShot(0, this, [this] {
        if (UnifiedResponsive::windowWidth(this) < kViewSwitchWidth) {
            m_isTableView = false;
            refresh();
        }
    });
}

// ---- pages ----

void UnifiedProductsScreen::openPageWidget(QWidget *page)
{
    if (auto *placeholder = qobject_cast<PlaceholderScreen *>(page)) {
        QPointer<QWidget> shown(page);
        placeholder->setBackAction([shown] {
            if (!shown)
                return;
            if (Navigator *navigator = Navigator::enclosing(shown); navigator && navigator->topPage() == shown)
                navigator->pop();
            else
                shown->close();
        });
    }
    if (Navigator *navigator = Navigator::enclosing(this)) {
        navigator->push(page);
        return;
    }
    // Outside the application's navigator the page opens as a window of its own.
    page->setAttribute(Qt::WA_DeleteOnClose);
    // setParent hides the widget, so show has to come after it. With WA_DeleteOnClose set, closing
    // the window also frees the page.
    page->setParent(window(), Qt::Window);
    page->resize(window()->size());
    page->show();
}

// An empty factory opens a placeholder with the given title. The parent is null because
// openPageWidget decides where the page will live.
void UnifiedProductsScreen::openPage(const UnifiedProductsServices::Page &page, const QString &title)
{
    openPageWidget(page ? page(nullptr) : placeholderPage(title, nullptr));
}

// The three ways into the form differ in their arguments: adding passes no product, false and a
// name to start with; editing passes the product and true; duplicating passes a copy and false, so
// that it is entered as a new product.
void UnifiedProductsScreen::openAddForm(const QString &initialName)
{
    openPageWidget(m_services.formPage ? m_services.formPage(std::nullopt, false, initialName, nullptr)
                                       : placeholderPage(u"إضافة منتج جديد"_s, nullptr));
}

void UnifiedProductsScreen::openBrands()
{
    openPage(m_services.brandsPage, kBrands);
}

void UnifiedProductsScreen::openBulkEntry()
{
    // The bar already hides this action without the right, but the method can be called by other
    // routes, so it checks for itself.
    if (m_access.bulkEntry() != AccessDecision::allow)
        return;
    openPage(m_services.bulkEntryPage, kBulk);
}

void UnifiedProductsScreen::openComposites()
{
    openPage(m_services.compositesPage, kComposites);
}

void UnifiedProductsScreen::openExpiryReport()
{
    openPage(m_services.expiryReportPage, u"تقرير الصلاحية"_s);
}

QWidget *UnifiedProductsScreen::detailWidget(const Product &product, QWidget *parent)
{
    if (m_services.detailPage)
        return m_services.detailPage(product, parent);
    auto *page = new PlaceholderScreen(u"تفاصيل المنتج — "_s + product.name, parent);
    page->setObjectName(u"productDetailPlaceholder"_s);
    return page;
}

// On a window of at least kSidePanelWidth the details open beside the list, otherwise in a sheet
// from below. The detail widget is made without a parent in both cases and handed to its
// container. The sheet deletes itself on closing.
void UnifiedProductsScreen::_showQuickDetails(const Product &product)
{
    if (UnifiedResponsive::windowWidth(this) >= kSidePanelWidth) {
        m_panel = SidePanel::open(this, detailWidget(product, nullptr), m_services.clock);
        return;
    }
    auto *sheet = new FormBottomSheet(this);
    sheet->setObjectName(u"productDetailSheet"_s);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    if (m_services.clock)
        sheet->setClock(m_services.clock);
    sheet->setDragHeights(SheetHeights{0.75, 0.5, 0.9});
    sheet->setContent(detailWidget(product, nullptr));
    m_sheet = sheet;
    sheet->open();
}

void UnifiedProductsScreen::_editProduct(const Product &product)
{
    if (!m_access.changesCatalogue())
        return;
    openPageWidget(m_services.formPage ? m_services.formPage(product, true, QString(), nullptr)
                                       : placeholderPage(u"تعديل المنتج"_s, nullptr));
}

void UnifiedProductsScreen::_duplicateProduct(const Product &product)
{
    // duplicateForForm prepares the copy, and nothing is stored by this step; the form only opens
    // with its values.
    const Product copy = ProductListRules::duplicateForForm(product);
    openPageWidget(m_services.formPage ? m_services.formPage(copy, false, QString(), nullptr)
                                       : placeholderPage(u"إضافة منتج جديد"_s, nullptr));
}

void UnifiedProductsScreen::_compareSuppliers(const Product &product)
{
    openPageWidget(m_services.supplierComparisonPage ? m_services.supplierComparisonPage(product, nullptr)
                                                     : placeholderPage(u"مقارنة الموردين"_s, nullptr));
}

void UnifiedProductsScreen::_createPOFromLowStock()
{
    // The whole catalogue, whatever the search, the filter and the till's search leave.
    const QList<Product> all = m_services.products ? m_services.products->state().listOrEmpty() : QList<Product>();
    // The items are checked before they are moved into the page, so an order form never opens
    // without a line.
    QList<PurchaseOrderItem> items = ProductListRules::reorderItems(all);
    if (items.isEmpty()) {
        showSnackBar(this, u"لا توجد منتجات ناقصة حالياً"_s, ToastKind::info, kMessageFor);
        return;
    }
    openPageWidget(m_services.purchaseOrderPage ? m_services.purchaseOrderPage(std::move(items), nullptr)
                                                : placeholderPage(u"طلب شراء جديد"_s, nullptr));
}

// QDialog::open returns at once instead of waiting for an answer, so callers must connect to the
// dialog's signals before coming here. Dialogs delete themselves on closing; code that keeps one
// across a wait needs a QPointer.
void UnifiedProductsScreen::openModal(QWidget *dialog)
{
    m_dialog = dialog;
    if (auto *d = qobject_cast<QDialog *>(dialog)) {
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->open();
    } else {
        dialog->show();
    }
}

// ---- delete ----

void UnifiedProductsScreen::_deleteProduct(const Product &product, const QString &shopId_)
{
    if (m_deleting || !m_access.changesCatalogue() || !product.id)
        return;
    m_deleting = true;
    startDetached(runDelete(QPointer<UnifiedProductsScreen>(this), product, shopId_), u"product delete"_s);
}

// A static coroutine with by-value parameters, so that neither the caller's references nor a
// destroyed screen is used after the wait. The variant count only serves the text of the question;
// if it cannot be read, the question is still asked with 0.
QCoro::Task<void> UnifiedProductsScreen::runDelete(QPointer<UnifiedProductsScreen> self, Product product, QString shop)
{
    int variants = 0;
    if (product.hasVariants && self->m_services.variantCount) {
        try {
            variants = co_await self->m_services.variantCount(product.id.value_or(QString()), shop);
        } catch (const std::exception &e) {
            qCWarning(lcProductsScreen) << "variant count failed:" << e.what();
            variants = 0;
        }
    }
    // The screen may have been closed during the wait, and the dialog needs it as a parent.
    if (!self)
        co_return;
    auto *dialog = new ProductDeleteDialog(ProductListRules::deleteConfirmation(product, variants), self);
    connect(dialog, &QDialog::finished, self, [self, product](int result) {
        if (!self)
            return;
        if (result != QDialog::Accepted) {
            self->m_deleting = false;
            return;
        }
        startDetached(confirmedDelete(self, product), u"product delete"_s);
    });
    self->openModal(dialog);
}

// A missing controller, a false answer and an exception all end in the same failure message. The
// list is not redrawn here; that happens when the catalogue reports a change. The flag is cleared
// before the signal goes out, so a listener may start the next deletion right away.
QCoro::Task<void> UnifiedProductsScreen::confirmedDelete(QPointer<UnifiedProductsScreen> self, Product product)
{
    bool deleted = false;
    try {
        deleted = self->m_services.controller
                  && co_await self->m_services.controller->deleteProduct(product.id.value_or(QString()));
    } catch (const std::exception &e) {
        qCWarning(lcProductsScreen) << "delete failed:" << e.what();
        deleted = false;
    }
    if (!self)
        co_return;
    self->m_deleting = false;
    if (deleted)
        showSnackBar(self, u"🗑️ انمسح \""_s + product.name + u"\""_s, ToastKind::success, kMessageFor);
    else
        showSnackBar(self, kFailed, ToastKind::error, kMessageFor);
    Q_EMIT self->deleteFinished(deleted);
}

// ---- export ----

void UnifiedProductsScreen::_exportToExcel()
{
    if (m_exporting || !m_access.seesCostFigures())
        return;
    // The flag must be set before the coroutine is called. QCoro tasks start running at once, and
    // without a controller runExport finishes and clears the flag before this call returns;
    // setting it afterwards would block every later export.
    m_exporting = true;
    startDetached(runExport(QPointer<UnifiedProductsScreen>(this)), u"product export"_s);
}

QCoro::Task<void> UnifiedProductsScreen::runExport(QPointer<UnifiedProductsScreen> self)
{
    std::optional<QString> error;
    try {
        // Throwing inside the try sends a missing controller down the same path as a failed
        // export. In the result, an empty optional means success and a text is the message to
        // show.
        if (!self->m_services.controller)
            throw std::runtime_error("no product controller");
        error = co_await self->m_services.controller->exportProductsToExcel();
    } catch (const std::exception &e) {
        qCWarning(lcProductsScreen) << "export failed:" << e.what();
        error = kFailed;
    }
    if (!self)
        co_return;
    self->m_exporting = false;
    if (!error)
        showSnackBar(self, u"✅ انصدّرت قائمة المنتجات"_s, ToastKind::success, kMessageFor);
    else
        showSnackBar(self, *error, ToastKind::error, kMessageFor);
    Q_EMIT self->exportFinished();
}

// ---- edits ----

void UnifiedProductsScreen::_saveAllEditedProducts()
{
    if (m_saving || m_editedProducts.isEmpty())
        return;
    // Set before the call for the same reason as in the export: a refused name makes runSave clear
    // the flag before it first waits.
    m_saving = true;
    startDetached(runSave(QPointer<UnifiedProductsScreen>(this)), u"product edits"_s);
}

// Saves the pending edits one after another. It works on a copy of the list, because cards can
// still be typed into while it waits, and reads the shop id once, so a change of shop halfway does
// not split the batch over two shops.
QCoro::Task<void> UnifiedProductsScreen::runSave(QPointer<UnifiedProductsScreen> self)
{
    const QList<PendingProductEdit> edits = self->m_editedProducts;
    const QString shop = self->shopId();
    // Every name first: a refused card stops the save before anything is sent.
    for (const PendingProductEdit &edit : edits) {
        if (const std::optional<QString> error = edit.nameError()) {
            self->m_saving = false;
            showSnackBar(self, *error, ToastKind::error, kMessageFor);
            Q_EMIT self->editsSaved(0);
            co_return;
        }
    }
    int saved = 0;
    bool failed = false;
    // Each edit is applied to the product as stored now, not to the listed copy it was typed on.
    // The first failure stops the run, and what was already sent is not taken back: if the second
    // of three fails, the first is stored, the signal still reports 0 and all three stay pending
    // for the next attempt.
    for (const PendingProductEdit &edit : edits) {
        try {
            std::optional<Product> stored;
            if (self->m_services.storedProduct)
                stored = co_await self->m_services.storedProduct(shop, edit.productId());
            if (!self)
                co_return;
            // The exception turns a missing product into a failed save, so an edit never goes out
            // on the basis of old listed data.
            if (!stored)
                throw std::runtime_error("the product is no longer stored");
            const bool ok = self->m_services.controller && co_await self->m_services.controller->updateProduct(edit.applyTo(*stored));
            if (!ok) {
                failed = true;
                break;
            }
            ++saved;
        } catch (const std::exception &e) {
            // The handler uses nothing of the screen, which may be gone at this point; the check
            // after the loop comes before the next use.
            qCWarning(lcProductsScreen) << "saving an edited product failed:" << e.what();
            failed = true;
            break;
        }
        if (!self)
            co_return;
    }
    if (!self)
        co_return;
    self->m_saving = false;
    if (failed) {
        showSnackBar(self, kFailed, ToastKind::error, kMessageFor);
        Q_EMIT self->editsSaved(0);
        co_return;
    }
    // Only what was saved leaves the pending list; a card typed into meanwhile stays.
    self->m_editedProducts.erase(self->m_editedProducts.begin(), self->m_editedProducts.begin() + edits.size());
    showSnackBar(self, u"✅ انحفظت "_s + QString::number(saved) + u" منتج"_s, ToastKind::success, kMessageFor);
    Q_EMIT self->editsSaved(saved);
}

void UnifiedProductsScreen::_quickEditPrice(const Product &product)
{
    if (!m_access.changesCatalogue())
        return;
    auto *dialog = new QuickPriceDialog(product, this);
    QPointer<QuickPriceDialog> guarded(dialog);
    // The dialog can ask to save more than once, for instance after a refused price, so the flag
    // is tested on each request. The QPointer is needed because the dialog deletes itself on
    // closing, possibly while the save is still running.
    connect(dialog, &QuickPriceDialog::saveRequested, this, [this, guarded, product] {
        if (m_savingPrice || !guarded)
            return;
        m_savingPrice = true;
        guarded->setBusy(true);
        startDetached(runQuickPrice(QPointer<UnifiedProductsScreen>(this), guarded, product), u"quick price"_s);
    });
    openModal(dialog);
}

QCoro::Task<void> UnifiedProductsScreen::runQuickPrice(QPointer<UnifiedProductsScreen> self,
                                                       QPointer<QuickPriceDialog> dialog, Product product)
{
    // The entered prices are read before the first wait, while the dialog is certain to exist;
    // from then on it is checked before each use, separately from the screen.
    const QuickPriceEdit edit = dialog->edit();
    bool saved = false;
    std::optional<QString> refusal;
    try {
        std::optional<Product> stored;
        if (self->m_services.storedProduct)
            stored = co_await self->m_services.storedProduct(self->shopId(), product.id.value_or(QString()));
        if (!self)
            co_return;
        // If the stored product cannot be found, the listed one serves as the base, whereas the
        // batch save treats that case as a failure. The entered prices are checked against this
        // base, so the check and the update see the same values.
        const Product base = stored ? *stored : product;
        refusal = edit.error(base);
        if (!refusal)
            saved = self->m_services.controller && co_await self->m_services.controller->updateProduct(edit.applyTo(base));
    } catch (const std::exception &e) {
        qCWarning(lcProductsScreen) << "quick price failed:" << e.what();
        saved = false;
    }
    if (!self)
        co_return;
    self->m_savingPrice = false;
    if (dialog)
        dialog->setBusy(false);
    // There are three endings: a refusal shows its reason inside the dialog, which stays open for
    // correction; success closes the dialog and shows a message; any other failure leaves the
    // dialog open and reports on the screen. Each of them emits quickPriceFinished.
    if (refusal) {
        if (dialog)
            dialog->showError(*refusal);
        Q_EMIT self->quickPriceFinished(false);
        co_return;
    }
    if (saved) {
        if (dialog)
            dialog->accept();
        showSnackBar(self, u"✅ انحدّثت الأسعار"_s, ToastKind::success, kMessageFor);
    } else {
        showSnackBar(self, kFailed, ToastKind::error, kMessageFor);
    }
    Q_EMIT self->quickPriceFinished(saved);
}

// The dialog edits a copy, so closing it without applying leaves the table's columns alone. The
// access is read again when the choice is applied, since it may have changed while the dialog was
// open. The refresh then hands the new columns to the table.
void UnifiedProductsScreen::_showColumnSettings()
{
    const ColumnVisibility copy = ProductListColumns::forSettings(m_columnVisibility, m_access);
    QPointer<UnifiedProductsScreen> self(this);
    auto *dialog = new ColumnSettingsDialog(copy, [self](const ColumnVisibility &applied) {
        if (!self)
            return;
        ProductListColumns::applySettings(self->m_columnVisibility, applied, self->m_access);
        self->refresh();
    }, this);
    openModal(dialog);
}

} // namespace norvale
