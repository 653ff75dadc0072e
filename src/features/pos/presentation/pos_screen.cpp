/*
 * Builds the selling screen and keeps it in step with the shop, session, account, cart, client,
 * tier and catalogue providers it reads from the container. Shop, session and account changes go
 * through reconsider(), which asks decidePosGate() for a page and calls rebuild() only when the
 * page, its text or the shop id differs. rebuild() makes a page with named empty slots first, then
 * fillSlots() puts the search, filter and cart widgets into them. Other signals refresh those
 * widgets in place. Function keys go to the shortcut bus and scanner bursts to the search bar.
 */
#include "features/pos/presentation/pos_screen.h"

#include "core/base/async.h"
#include "core/config/shared_preferences_provider.h"
#include "core/providers/clock_provider.h"
#include "features/authentication/application/auth_state_changes.h"
#include "features/cash_drawer/application/cash_session_streams.h"
#include "features/employees/application/employee_providers.h"
#include "features/pos/application/bundle_price.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/filtered_products.h"
#include "features/pos/application/pos_selections.h"
#include "features/pos/application/pos_shortcut_bus.h"
#include "features/pos/application/product_facets.h"
#include "features/pos/application/selected_client.h"
#include "features/pos/presentation/mobile_price_tier_bar.h"
#include "features/pos/presentation/pos_cart_summary_bar.h"
#include "features/pos/presentation/pos_price_tiers.h"
#include "features/pos/presentation/compact_checkout_screen.h"
#include "features/pos/presentation/pos_screen_header.h"
#include "features/pos/presentation/scan_burst_filter.h"
#include "features/pos/presentation/smart_pos_receipt_service.h"
#include "features/pos/presentation/widgets/composite_details_dialog.h"
#ifdef NORVALE_HAS_CAMERA
#include "shared/widgets/camera_frame_source.h"
#endif
#include "features/pos/presentation/widgets/pos_composite_grid.h"
#include "features/pos/presentation/widgets/pos_palette.h"
#include "features/pos/presentation/widgets/pos_products_grid.h"
#include "features/pos/presentation/widgets/variant_selection_dialog.h"
#include "features/products/application/catalogue_providers.h"
#include "features/products/application/composite_product_controller.h"
#include "features/sales/data/sales_repository.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/unified_loading.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcPosScreen, "norvale.pos.screen")

namespace norvale {

namespace {

// The name is what slotWidget() and the sheet functions later search for, so it must match the
// string used there. The layout has no margins, so the hosted widget fills the slot.
QWidget *emptySlot(const QString &name, QWidget *parent)
{
    auto *slot = new QWidget(parent);
    slot->setObjectName(name);
    auto *layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    return slot;
}

QLabel *centredText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(u"posGateText"_s);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

PosScreen::PosScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_container(*m_services.container),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(u"PosScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
#ifdef NORVALE_HAS_CAMERA
    // A factory given by the caller wins; the camera is only the default, and a build without
    // camera support leaves the factory as it came.
    if (!m_services.makeCamera) {
        Clock *clock = m_container.read(clockProvider).get();
        m_services.makeCamera = [clock] { return std::make_unique<CameraFrameSource>(*clock); };
    }
#endif

    m_shop = m_container.read(shopControllerProvider);
    m_session = m_container.read(currentSessionStreamProvider);
    m_account = m_container.read(authStateChangesProvider);
    m_cart = m_container.read(cartNotifierProvider);
    m_client = m_container.read(selectedClientProvider);
    m_filtered = m_container.read(filteredProductsProvider);
    m_bundles = m_container.read(compositeProductControllerProvider);
    m_catalogue = m_container.read(baseProductsProvider);
    m_tier = m_container.read(posSelectedPriceTypeProvider);
    m_dark = m_container.read(posThemeModeProvider);
    m_packages = m_container.read(showPackagesModeProvider);
    m_categoryFacet = m_container.read(productCategoriesProvider);
    m_brandFacet = m_container.read(productBrandsProvider);

    // The client's tier is applied from the first look on.
    if (m_client->value())
        m_lastClient = std::pair(m_client->value()->id.value_or(QString()), int(m_client->value()->clientType));
    connect(m_client.get(), &SelectedClient::changed, this, &PosScreen::followClient);
    connect(m_shop.get(), &ShopController::stateChanged, this, &PosScreen::reconsider);
    connect(m_session.get(), &CurrentSessionStream::changed, this, &PosScreen::followSession);
    connect(m_account.get(), &AuthStateChanges::userChanged, this, &PosScreen::reconsider);
    connect(m_dark.get(), &PosSelectionBase::changed, this, &PosScreen::applyPalette);
    // The handlers test for null because the grids exist only on the selling page, and the bundle
    // grid only once packages have been shown.
    connect(m_tier.get(), &PosSelectionBase::changed, this, [this] {
        if (m_products)
            m_products->setPriceTier(m_tier->value());
        if (m_composites)
            m_composites->refresh();
    });
    connect(m_packages.get(), &PosSelectionBase::changed, this, &PosScreen::refreshProductArea);
    connect(m_filtered.get(), &FilteredProducts::changed, this, &PosScreen::refreshProductArea);
    // The bars are refreshed too, since the categories bar is told whether an active bundle
    // exists.
    connect(m_bundles.get(), &CompositeProductController::stateChanged, this, [this] {
        m_componentsDirty = true;
        refreshBars();
    });
    connect(m_categoryFacet.get(), &ProductFacets::changed, this, &PosScreen::refreshBars);
    connect(m_brandFacet.get(), &ProductFacets::changed, this, &PosScreen::refreshBars);
    // Only the flag is set here; the component map is built again at the next price request, so
    // several catalogue changes in a row cost one rebuild.
    connect(m_catalogue.get(), &BaseProducts::changed, this, [this] { m_componentsDirty = true; });
    applyPalette();
    // The first call always builds, because m_built is not yet set and the comparison in
    // reconsider() cannot succeed.
    reconsider();
    installScanFilter();
}

void PosScreen::installScanFilter()
{
    // If the read throws, the pointer stays null and keyGapFrom() is called with null, so missing
    // preferences do not stop the scanner from working.
    const PreferencesStore *preferences = nullptr;
    try {
        preferences = m_container.read(sharedPreferencesProvider).get();
    } catch (const std::exception &e) {
        qCInfo(lcPosScreen) << "no preferences for the scanner's key gap; the default holds:" << e.what();
    }
    // A scanner's burst is a scan wherever the focus is on this screen and the pages it opens.
    setProperty(ScanBurstFilter::kScopeProperty, u"scan"_s);
    m_scanFilter = new ScanBurstFilter(ScanBurstFilter::keyGapFrom(preferences), this);
    // The filter sits on the application, not on this widget, so that it sees keys typed into
    // other windows as well. As a child of the screen it is destroyed with it, and Qt then drops
    // it from the application.
    qApp->installEventFilter(m_scanFilter);
    connect(m_scanFilter, &ScanBurstFilter::scanned, this, &PosScreen::takeScan);
}

void PosScreen::takeScan(const QString &code, QWidget *scope)
{
    // A dialog in the scanner's way (the choices after a sale) gives way to the next customer.
    if (scope && scope->property(ScanBurstFilter::kScopeProperty).toString() == u"close"_s) {
        // reject() ends a dialog with the Rejected result, so code waiting for its answer sees a
        // refusal; a widget that is not a dialog is simply closed.
        if (auto *dialog = qobject_cast<QDialog *>(scope))
            dialog->reject();
        else
            scope->close();
    }
    // rebuild() clears this pointer, and only the selling page sets it again, so a scan on a
    // loading or message page ends here.
    if (!m_searchBar) {
        qCInfo(lcPosScreen) << "a scan came while the selling page is not built; it is dropped";
        return;
    }
    // The checkout reckons its total at moments of its own: a line scanned into the cart under it
    // is one of them.
    if (QPointer<CompactCheckoutScreen> checkout = qobject_cast<CompactCheckoutScreen *>(scope)) {
        // The connection handle is shared with the lambda so that the lambda can cut its own
        // connection after the first signal. Without that, each scan would leave one more handler
        // behind, and later submits would run the calculation several times.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(m_searchBar.data(), &PosSearchBar::submitHandled, checkout.data(), [checkout, once] {
            QObject::disconnect(*once);
            if (checkout && !checkout->isProcessing())
                checkout->_calculateFinalTotal();
        });
    }
    // This comes after the connection above, so that a submitHandled signal sent during this very
    // call is still caught.
    m_searchBar->submitScan(code);
}

PosScreen::~PosScreen()
{
    // The catalogue's search is shared with other product lists: leave it unnarrowed.
    m_container.read(posSearchQueryProvider)->setText(QString());
}

// A shop counts only in the data state. While the shop is loading or has failed the answer is
// nullopt, even if the state still carries a shop; many callers turn that into an empty string.
std::optional<QString> PosScreen::shopId() const
{
    if (m_shop->state().status == ShopController::Status::data && m_shop->state().shop)
        return m_shop->state().shop->id;
    return std::nullopt;
}

PosGateInput PosScreen::gateInput() const
{
    using Load = PosGateInput::Load;
    PosGateInput input;
    input.signedIn = m_account->user().has_value();
    const ShopController::State &shop = m_shop->state();
    // Any status other than loading or error counts as loaded, including one that holds no shop;
    // hasShop tells those two cases apart.
    input.shop = shop.status == ShopController::Status::loading ? Load::loading
                 : shop.status == ShopController::Status::error ? Load::failed
                                                                 : Load::loaded;
    input.shopError = shop.error;
    input.hasShop = shop.shop.has_value();
    // The session source follows the shop: loading while the shop loads, and failing with the
    // shop's own error.
    input.session = m_session->hasError() ? Load::failed : input.shop == Load::loading ? Load::loading : Load::loaded;
    input.sessionError = shop.error;
    return input;
}

void PosScreen::reconsider()
{
    const PosGateDecision decision = decidePosGate(gateInput());
    const QString id = shopId().value_or(QString());
    const bool same = m_built && decision.page == m_gate.page && decision.text == m_gate.text && id == m_builtShopId;
    // The decision is stored before the early return and before rebuild(), which reads the page,
    // the title and the text from m_gate.
    m_gate = decision;
    if (same) {
        // The same shop changed a field: only its name is shown here.
        if (m_header && m_shop->state().shop)
            m_header->setShopName(m_shop->state().shop->name);
        return;
    }
    rebuild();
}

void PosScreen::followSession()
{
    // This must come first, because it may replace the page and with it m_notice. If the page
    // stays, the line below shows or hides the existing notice, so opening the cash drawer need
    // not rebuild the screen.
    reconsider();
    if (m_notice)
        m_notice->setVisible(!m_session->session().has_value());
}

void PosScreen::rebuild()
{
    if (m_page) {
        m_layout->removeWidget(m_page);
        // The old page is deleted later, not at once, because a rebuild can start from a signal of
        // one of its own children. Hiding it keeps it from showing beside the new page until then.
        m_page->deleteLater();
        m_page->hide();
    }
    // The old widgets live on until the event loop deletes them, so these pointers would still
    // lead to them. Clearing them by hand keeps refreshes during the build away from the old page
    // and makes the null tests elsewhere mean that the widget is not on this page.
    m_header = nullptr;
    m_notice = nullptr;
    m_productArea = nullptr;
    m_products = nullptr;
    m_composites = nullptr;
    m_areaMessage = nullptr;
    m_areaOther = nullptr;
    m_summary = nullptr;
    m_searchBar = nullptr;
    m_categoriesBar = nullptr;
    m_brandsBar = nullptr;
    m_cartPanel = nullptr;
    m_tierBar = nullptr;
    m_builtShopId = shopId().value_or(QString());
    m_built = true;
    // m_page must be set before fillSlots() runs, since slotWidget() searches below m_page.
    m_page = m_gate.page == PosGateDecision::Page::selling ? buildSellingPage() : buildGatePage();
    m_layout->addWidget(m_page);
    if (m_gate.page == PosGateDecision::Page::selling)
        fillSlots();
    // The new widgets start with their default palette and without the notice icon, so the palette
    // is applied again after each build.
    applyPalette();
    // The button is placed from the page's height, which is final only after the layout has run;
    // hence the wait for the next turn of the event loop.
    QTimer::singleShot(0, this, &PosScreen::placeScanButton);
}

QWidget *PosScreen::buildGatePage()
{
    auto *page = new QWidget(this);
    page->setObjectName(u"posGatePage"_s);
    auto *column = new QVBoxLayout(page);
    if (!m_gate.title.isEmpty()) {
        auto *title = new QLabel(m_gate.title, page);
        title->setObjectName(u"posGateTitle"_s);
        title->setStyleSheet(u"font-size:20px; font-weight:bold; padding:12px;"_s);
        column->addWidget(title);
    }
    if (m_gate.page == PosGateDecision::Page::loading) {
        column->addWidget(new UnifiedLoading(page), 1, Qt::AlignCenter);
        return page;
    }
    column->addWidget(centredText(m_gate.text, page), 1);
    return page;
}

QWidget *PosScreen::buildSellingPage()
{
    // The selling page needs a shop: this reads the optional directly, so the function may be
    // called only when the gate has chosen the selling page.
    const Shop shop = *m_shop->state().shop;
    auto *page = new QWidget(this);
    page->setObjectName(m_narrow ? u"posNarrowLayout"_s : u"posWideLayout"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *notice = new QWidget(page);
    notice->setObjectName(u"posNoSessionNotice"_s);
    auto *noticeRow = new QHBoxLayout(notice);
    noticeRow->setContentsMargins(12, 6, 12, 6);
    auto *info = new QLabel(notice);
    info->setObjectName(u"posNoSessionIcon"_s);
    noticeRow->addWidget(info);
    auto *noticeText = new QLabel(kNoSessionNotice, notice);
    noticeText->setObjectName(u"posNoSessionText"_s);
    noticeText->setWordWrap(true);
    noticeRow->addWidget(noticeText, 1);
    auto *open = new QPushButton(u"فتح الصندوق"_s, notice);
    open->setObjectName(u"posOpenDrawer"_s);
    open->setFlat(true);
    open->setAutoDefault(false);
    connect(open, &QPushButton::clicked, this, &PosScreen::_openCashDrawerScreen);
    noticeRow->addWidget(open);
    notice->setVisible(!m_session->session().has_value());
    column->addWidget(notice);
    m_notice = notice;

    PosScreenHeader::Parts parts;
    parts.shopName = shop.name;
    parts.wide = !m_narrow;
    parts.dark = m_dark;
    parts.tier = m_tier;
    // The employee is looked up by the user's id, so without a signed-in user the header part
    // keeps its default.
    if (m_account->user())
        parts.employee = m_container.read(employeeByUserIdProvider, m_account->user()->uid);
    parts.onBack = [this] {
        if (m_services.goBack)
            m_services.goBack();
    };
    parts.onCashDrawer = [this] { _openCashDrawerScreen(); };
    parts.onLastSale = [this] { startDetached(showLastSaleReceipt(), u"last sale's receipt"_s); };
    m_header = new PosScreenHeader(std::move(parts), page);
    column->addWidget(m_header);

    // The wide layout gives the products three parts of the width and the cart one. The narrow one
    // stacks everything in a single column and leaves the cart to a sheet opened from the summary
    // bar. The search, category and brand slots carry the same names in both, so fillSlots() needs
    // no second version.
    if (!m_narrow) {
        auto *content = new QHBoxLayout;
        content->setContentsMargins(8, 0, 8, 8);
        content->setSpacing(8);
        auto *products = new QVBoxLayout;
        products->addWidget(emptySlot(u"posSearchSlot"_s, page));
        products->addWidget(emptySlot(u"posCategoriesSlot"_s, page));
        products->addWidget(emptySlot(u"posBrandsSlot"_s, page));
        products->addWidget(buildProductArea(page), 1);
        content->addLayout(products, 3);
        content->addWidget(emptySlot(u"posCartSlot"_s, page), 1);
        column->addLayout(content, 1);
    } else {
        column->addWidget(emptySlot(u"posSearchSlot"_s, page));
        auto *filters = new QWidget(page);
        filters->setObjectName(u"posNarrowFilterRow"_s);
        auto *row = new QHBoxLayout(filters);
        row->setContentsMargins(8, 4, 8, 4);
        row->addWidget(emptySlot(u"posCategoriesSlot"_s, filters), 3);
        row->addWidget(emptySlot(u"posBrandsSlot"_s, filters), 2);
        m_tierBar = new MobilePriceTierBar(m_tier, filters);
        row->addWidget(m_tierBar, 0, Qt::AlignRight);
        column->addWidget(filters);
        column->addWidget(buildProductArea(page), 1);
        m_summary = new PosCartSummaryBar(*m_cart, [this] { _showCartSheet(); }, page);
        column->addWidget(m_summary);
        auto *scan = new QPushButton(MaterialIcons::icon(u"center_focus_weak"_s, Qt::white, 20), u"مسح"_s, page);
        scan->setObjectName(u"posScanButton"_s);
        connect(scan, &QPushButton::clicked, this, &PosScreen::_showScannerSheet);
        // The button is in no layout, so nothing else gives it a size; placeScanButton() works
        // with the height set here.
        scan->adjustSize();
        m_scan = scan;
    }
    requestBundlesOnce();
    return page;
}

void PosScreen::fillSlots()
{
    PosSearchBar::Services search;
    search.container = &m_container;
    search.phonePlatform = m_services.phonePlatform;
    // The scanner sheet is not part of the page and can outlast a rebuild, so a new search bar has
    // to be told whether one is open.
    search.isScannerOpen = m_scannerSheet != nullptr;
    // Switching off only rejects the sheet; the search bar's open flag is then reset by the
    // sheet's finished signal, the same path as when the user closes the sheet.
    search.onScannerToggle = [this](bool open) {
        if (open)
            _showScannerSheet();
        else if (m_scannerSheet)
            m_scannerSheet->reject();
    };
    m_searchBar = new PosSearchBar(std::move(search));
    m_searchBar->setScreenWidth(width());
    slotWidget(u"posSearchSlot"_s)->layout()->addWidget(m_searchBar);

    // In the phone's filter row the bars sit beside each other and the tier chip: no strips of
    // their own.
    m_categoriesBar = new PosCategoriesBar(m_container, {}, false, m_narrow);
    m_categoriesBar->setScreenWidth(width());
    slotWidget(u"posCategoriesSlot"_s)->layout()->addWidget(m_categoriesBar);
    m_brandsBar = new PosBrandsBar(m_container, {}, m_narrow);
    m_brandsBar->setScreenWidth(width());
    slotWidget(u"posBrandsSlot"_s)->layout()->addWidget(m_brandsBar);
    // The bars come into being empty. Facet signals that came before this point were dropped by
    // the null test in refreshBars(), so the current values are fetched here.
    refreshBars();

    // Beside the products the panel answers the cart's function keys; the narrow layout's panel
    // lives in the cart sheet.
    if (!m_narrow && m_shop->state().shop) {
        m_cartPanel = new PosCartPanel(*m_shop->state().shop, PosCartPanel::Services{&m_container, true});
        slotWidget(u"posCartSlot"_s)->layout()->addWidget(m_cartPanel);
    }
}

PosCartPanel *PosScreen::cartPanel() const
{
    // The panel beside the products comes first, then the one in the cart sheet; the result is
    // null when neither exists.
    return m_cartPanel ? m_cartPanel.data() : m_sheetCartPanel.data();
}

void PosScreen::refreshBars()
{
    if (!m_categoriesBar || !m_brandsBar)
        return;
    bool activeBundle = false;
    // One active bundle is enough: inactive, active, inactive gives true, and an empty list leaves
    // false.
    for (const CompositeProduct &composite : m_bundles->state().composites)
        activeBundle = activeBundle || composite.isActive;
    m_categoriesBar->setCategories(m_categoryFacet->value(), activeBundle);
    const QStringList &brands = m_brandFacet->value();
    m_brandsBar->setBrands(brands);
    // The whole slot is hidden, not just the bar, so that a shop without brands has no empty strip
    // or gap in the filter row.
    if (QWidget *slot = slotWidget(u"posBrandsSlot"_s))
        slot->setVisible(!brands.isEmpty());
}

QWidget *PosScreen::buildProductArea(QWidget *parent)
{
    auto *area = new QWidget(parent);
    area->setObjectName(u"posProductArea"_s);
    auto *stack = new QStackedLayout(area);
    m_productArea = area;
    PosProductsGrid::Services grid;
    grid.cart = m_cart.get();
    grid.viewMode = m_container.read(posViewModeProvider);
    grid.pictures = m_services.pictures;
    ProviderContainer *container = &m_container;
    grid.loadVariants = [container](const VariantQuery &query) {
        return container->read(variantsForProductProvider, query)->value();
    };
    // The tier and the shop id are read when the cashier picks a product, not when the grid is
    // built, so the dialog opens with the tier chosen at that moment.
    grid.chooseVariant = [this](const Product &product) {
        showVariantSelectionDialog(this, product, m_container, m_tier->value(), shopId().value_or(QString()));
    };
    m_products = new PosProductsGrid(std::move(grid), area);
    m_products->setShopId(shopId().value_or(QString()));
    m_products->setPriceTier(m_tier->value());
    m_products->setScreenWidth(width());
    stack->addWidget(m_products);
    // This needs m_productArea, its stacked layout and m_products, which is why it comes last;
    // earlier it would return without doing anything or find no page to show.
    refreshProductArea();
    return area;
}

void PosScreen::refreshProductArea()
{
    if (!m_productArea || !m_products)
        return;
    // The cast relies on buildProductArea() having given the area a QStackedLayout.
    auto *stack = static_cast<QStackedLayout *>(m_productArea->layout());
    // Only the loading, error or empty widget is thrown away on a refresh. The two grids stay in
    // the stack, so switching between products and packages does not build them again.
    if (m_areaOther) {
        stack->removeWidget(m_areaOther);
        m_areaOther->deleteLater();
        m_areaOther = nullptr;
    }
    m_areaMessage = nullptr;
    if (m_packages->value()) {
        // The bundle grid is made the first time packages are shown on a page and then reused. Its
        // callbacks come back to this screen for the price, the quick add and the details.
        if (!m_composites) {
            PosCompositeGrid::Services services;
            services.controller = m_bundles.get();
            services.priceOf = [this](const CompositeProduct &composite) { return bundlePrice(composite); };
            services.onQuickAdd = [this](const CompositeProduct &composite) { quickAddBundle(composite); };
            services.onShowDetails = [this](const CompositeProduct &composite) { showBundleDetails(composite); };
            m_composites = new PosCompositeGrid(std::move(services), shopId().value_or(QString()), m_productArea);
            m_composites->setScreenWidth(width());
            stack->addWidget(m_composites);
        }
        stack->setCurrentWidget(m_composites);
        // In packages mode the product state is not looked at, so a loading or failed product list
        // does not cover the bundles. Leaving the mode runs this function again and shows that
        // state.
        return;
    }
    const FilteredProducts::State &state = m_filtered->state();
    // Data with an empty list does not pass here and falls through to the last branch, which shows
    // the empty state.
    if (state.status == ProductListState::Status::Data && !state.products.isEmpty()) {
        m_products->setProducts(state.products);
        stack->setCurrentWidget(m_products);
        return;
    }
    QWidget *other = nullptr;
    if (state.status == ProductListState::Status::Loading) {
        other = new UnifiedLoading(m_productArea);
    } else if (state.status == ProductListState::Status::Error) {
        auto *label = centredText(u"صار خطأ — حاول مرة ثانية"_s, m_productArea);
        label->setObjectName(u"posProductsFailed"_s);
        m_areaMessage = label;
        other = label;
    } else {
        other = new FriendlyEmptyState({u"🔍"_s, u"ما لقينا منتجات"_s, u"جرب كلمة بحث ثانية أو اختر تصنيف مختلف"_s, {}, {}, false},
                                       m_productArea);
        other->setObjectName(u"posProductsEmpty"_s);
    }
    m_areaOther = other;
    stack->addWidget(other);
    stack->setCurrentWidget(other);
}

void PosScreen::requestBundlesOnce()
{
    if (m_bundlesRequested)
        return;
    // A change between the wide and the narrow layout builds the page again and comes back here;
    // the flag keeps that from loading the bundles a second time.
    m_bundlesRequested = true;
    const QString id = shopId().value_or(QString());
    // After the first frame, and only while the screen is still there.
    QPointer<PosScreen> self(this);
    // The timer has no context object that would cancel it, so the guarded pointer does that job.
    // The id is a copy taken now, and an empty one requests nothing.
    QTimer::singleShot(0, [self, id] {
        if (!self || id.isEmpty())
            return;
        startDetached(self->m_bundles->loadComposites(id), u"selling screen bundles"_s);
    });
}

QWidget *PosScreen::slotWidget(const QString &name) const
{
    // The search stays below the page. The cart sheet has a slot of the same name, posCartSlot,
    // and a search from the screen or the window could find that one instead.
    return m_page ? m_page->findChild<QWidget *>(name) : nullptr;
}

void PosScreen::followClient()
{
    const std::optional<Client> &client = m_client->value();
    // No client is a value of its own here, so taking the client off the sale counts as a change.
    // If a wholesale client is picked, the tier becomes wholesale; a tap on the chip makes it vip,
    // and further signals for that client leave vip alone. Once the client is removed, the tier
    // returns to retail.
    std::optional<std::pair<QString, int>> seen;
    if (client)
        seen = std::pair(client->id.value_or(QString()), int(client->clientType));
    // A tier picked by hand stays while the same client stays.
    if (seen == m_lastClient)
        return;
    m_lastClient = seen;
    const QString tier = PosPriceTiers::forClient(client);
    if (tier != m_tier->value())
        m_tier->set(tier);
}

// Prices a bundle in the cart's bundle tier from a cached map of component products. The map is
// rebuilt only when the bundles or the catalogue have changed since the last price, so a grid
// asking for many prices in a row collects the components once.
double PosScreen::bundlePrice(const CompositeProduct &composite)
{
    if (m_componentsDirty) {
        m_components = bundleComponentProducts(m_bundles->state().composites, m_catalogue->state().listOrEmpty());
        m_componentsDirty = false;
    }
    // The returned pointer leads into m_components and holds only as long as the map is unchanged,
    // so it must not be kept beyond this calculation. A component that is not in the map gives
    // null.
    return bundlePriceIqd(composite, m_cart->compositeTier(), [this](const QString &id) -> const Product * {
        auto it = m_components.constFind(id);
        return it == m_components.cend() ? nullptr : &*it;
    });
}

void PosScreen::quickAddBundle(const CompositeProduct &composite)
{
    // The price is reckoned once and used for both the cart line and the message, so the two
    // cannot differ.
    const double price = bundlePrice(composite);
    // A false result means that nothing went into the cart, and the cashier is told so instead of
    // seeing the success message.
    if (!m_cart->addCompositeDirectly(composite, price)) {
        showSnackBar(this, kBundleUnpriced + composite.name, ToastKind::error, 2s);
        return;
    }
    showSnackBar(this,
                 u"✅ انضافت باقة "_s + composite.name + u" - "_s + IraqiFormatter::formatIqd(price),
                 ToastKind::accent, 1200ms);
}

void PosScreen::showBundleDetails(const CompositeProduct &composite)
{
    // The price is fixed when the dialog opens and copied into its callback. If the tier or the
    // catalogue changes while the dialog is up, the bundle is still added at the price handed to
    // the dialog.
    const double price = bundlePrice(composite);
    QPointer<PosScreen> self(this);
    showCompositeDetailsDialog(this, composite, price, [self, composite, price] {
        // The callback may run after the screen has gone, for example after leaving the page, so
        // it checks before touching the cart.
        if (!self)
            return;
        if (!self->m_cart->addCompositeDirectly(composite, price)) {
            showSnackBar(self, kBundleUnpriced + composite.name, ToastKind::error, 2s);
            return;
        }
        showSnackBar(self, u"✅ انضافت باقة "_s + composite.name, ToastKind::accent, 800ms);
    });
}

namespace {

// A sheet over the screen's window: a title row (its icon, its title and a closing button), a
// divider, and the slot the hosted panel goes into.
struct SheetLook {
    // The callers fill this struct by position, and most fields are strings. Changing the order
    // here would still compile and would swap names, icons and texts without a warning.
    QString name;
    QString icon;
    QColor iconColour;
    QString title;
    QString closeIcon;
    QString closeTooltip;
    QString slot;
    SheetHeights heights;
};

FormBottomSheet *openSheet(QWidget *context, const SheetLook &look)
{
    auto *sheet = new FormBottomSheet(context);
    sheet->setObjectName(look.name);
    sheet->setWindowTitle(look.title);
    // The sheet frees itself on closing, so callers must neither delete it nor keep a plain
    // pointer to it past that point.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *content = new QWidget(sheet);
    auto *column = new QVBoxLayout(content);
    auto *title = new QHBoxLayout;
    auto *icon = new QLabel(content);
    icon->setPixmap(MaterialIcons::icon(look.icon, look.iconColour, 22).pixmap(22, 22));
    title->addWidget(icon);
    title->addWidget(new QLabel(look.title, content), 1);
    auto *close = new QToolButton(content);
    close->setToolTip(look.closeTooltip);
    close->setIcon(MaterialIcons::icon(look.closeIcon, PosPalette{}.muted(), 22));
    QObject::connect(close, &QToolButton::clicked, sheet, &QDialog::reject);
    title->addWidget(close);
    column->addLayout(title);
    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    column->addWidget(emptySlot(look.slot, content), 1);
    sheet->setContent(content);
    sheet->setDragHeights(look.heights);
    // open() returns at once, unlike exec(), so the caller can go on to put its panel into the
    // slot while the sheet is already up.
    sheet->open();
    return sheet;
}

} // namespace

void PosScreen::_showScannerSheet()
{
    if (!m_services.phonePlatform) {
        showSnackBar(this, kScannerOnPhones, ToastKind::warning, 4s);
        return;
    }
    // At most one scanner sheet is open at a time; another tap on the button leaves the present
    // one as it is.
    if (m_scannerSheet)
        return;
    FormBottomSheet *sheet = openSheet(this, {u"posScannerSheet"_s, u"center_focus_weak"_s, PosPalette{}.accent(),
                                              u"مسح الباركود"_s, u"close"_s, u"إغلاق"_s, u"posScannerSlot"_s,
                                              SheetHeights{0.75, 0.40, 0.95}});
    LiveScannerPanel::Services scanner;
    scanner.container = &m_container;
    scanner.makeCamera = m_services.makeCamera;
    auto *panel = new LiveScannerPanel(std::move(scanner));
    panel->setScreenWidth(width());
    sheet->findChild<QWidget *>(u"posScannerSlot"_s)->layout()->addWidget(panel);
    m_scannerSheet = sheet;
    m_scannerPanel = panel;
    if (m_searchBar)
        m_searchBar->setScannerOpen(true);
    // finished is sent for accepting as well as rejecting, so the search bar's flag is reset
    // either way. The bar is looked up when the signal comes, because a rebuild may have replaced
    // the one that was there at opening.
    connect(sheet, &QDialog::finished, this, [this] {
        if (m_searchBar)
            m_searchBar->setScannerOpen(false);
    });
}

void PosScreen::_showCartSheet()
{
    // This test also covers the direct read of the shop further down, since shopId() has a value
    // only when the state holds a shop.
    if (!shopId()) {
        showSnackBar(this, kNoShopForCart, ToastKind::info, 4s);
        return;
    }
    FormBottomSheet *sheet = openSheet(this, {u"posCartSheet"_s, u"shopping_cart"_s, PosPalette{}.accent(), u"السلة والدفع"_s,
                                              u"keyboard_arrow_down"_s, u"لأسفل"_s, u"posCartSlot"_s,
                                              SheetHeights{0.88, 0.40, 0.96}});
    // The panel is remembered so that cartPanel() can find it while there is no panel beside the
    // products. The flag is false here and true in the wide layout, where the panel answers the
    // cart's function keys.
    m_sheetCartPanel = new PosCartPanel(*m_shop->state().shop, PosCartPanel::Services{&m_container, false});
    sheet->findChild<QWidget *>(u"posCartSlot"_s)->layout()->addWidget(m_sheetCartPanel);
}

// Finds the latest sale of the last kLastSaleDays days and offers its receipt. The work is a
// coroutine, so the screen stays usable while the sales are read, and each wait is a point where
// the screen may disappear.
QCoro::Task<void> PosScreen::showLastSaleReceipt()
{
    const std::optional<QString> shop = shopId();
    if (!shop)
        co_return;
    QPointer<PosScreen> self(this);
    ProviderContainer *container = &m_container;
    // The clock is read once, so both ends of the range come from the same moment.
    const QDateTime now = container->read(clockProvider)->now().toDateTime();
    QList<Sale> recent;
    try {
        recent = co_await container->read(salesRepositoryProvider)
                     ->getSalesForDateRange(*shop, now.addDays(-kLastSaleDays), now);
    } catch (const std::exception &e) {
        qCWarning(lcPosScreen) << "the last sale could not be read:" << e.what();
        if (self)
            showSnackBar(this, kLastSaleUnread, ToastKind::error, 3s);
        co_return;
    }
    // The screen can be destroyed during the wait above. Nothing of this object may be touched
    // before this test, which is also why the error branch checks before showing its toast.
    if (!self)
        co_return;
    if (recent.isEmpty()) {
        showSnackBar(this, kNoLastSale, ToastKind::info, 3s);
        co_return;
    }
    // Newest first: the sale the cashier has just made, or the one before a restart.
    co_await container->read(smartPosReceiptServiceProvider)->showSmartReceiptOptions(this, recent.first());
}

void PosScreen::_openCashDrawerScreen()
{
    // The callback is optional; without one, the button and the keys for the cash drawer do
    // nothing.
    if (m_services.openScreen)
        m_services.openScreen(kCashScreenKey);
}

void PosScreen::keyPressEvent(QKeyEvent *event)
{
    // The shortcuts are bare function keys. A combination such as Shift+F8 or Alt+F4 goes to the
    // base class and on to the parents, and does not park a cart or open the drawer.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    const bool selling = m_gate.page == PosGateDecision::Page::selling;
    std::shared_ptr<PosShortcutBus> bus = m_container.read(posShortcutBusProvider);
    // Held keys repeat: every press, repeated or not, is one event. The cart panel's keys reach
    // nothing where no cart panel is shown.
    switch (event->key()) {
    case Qt::Key_F2:
        bus->fire(PosShortcut::focusSearch);
        break;
    // F3, F8 and F9 need the panel beside the products, so they fire only in the wide selling
    // layout. Elsewhere they are still accepted at the end of the function and do not travel on to
    // a parent widget.
    case Qt::Key_F3:
        if (selling && !m_narrow)
            bus->fire(PosShortcut::showSavedCarts);
        break;
    case Qt::Key_F8:
        if (selling && !m_narrow)
            bus->fire(PosShortcut::parkCart);
        break;
    case Qt::Key_F9:
        if (selling && !m_narrow)
            bus->fire(PosShortcut::pickCustomer);
        break;
    case Qt::Key_F4:
    case Qt::Key_F12:
        _openCashDrawerScreen();
        break;
    default:
        QWidget::keyPressEvent(event);
        // An unknown key leaves before accept(), so the base class decides whether it is passed on
        // to the parent.
        return;
    }
    event->accept();
}

void PosScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool narrow = width() < kNarrowWidth;
    // Only crossing kNarrowWidth rebuilds the page; other size changes just pass the new width on.
    // The flag is also updated on a gate page, without a rebuild, so that the selling page later
    // starts in the right layout.
    if (narrow != m_narrow) {
        m_narrow = narrow;
        if (m_gate.page == PosGateDecision::Page::selling)
            rebuild();
    }
    if (m_products)
        m_products->setScreenWidth(width());
    if (m_composites)
        m_composites->setScreenWidth(width());
    if (m_searchBar)
        m_searchBar->setScreenWidth(width());
    if (m_categoriesBar)
        m_categoriesBar->setScreenWidth(width());
    if (m_brandsBar)
        m_brandsBar->setScreenWidth(width());
    // This runs on each resize, since a change of height alone also moves the bottom edge that the
    // button hangs from.
    placeScanButton();
}

void PosScreen::placeScanButton()
{
    // Floats at the bottom end corner, above the cart bar.
    if (!m_scan || !m_summary || !m_page)
        return;
    // With a page 700 high, a summary bar of 60 and a button of 40, the top is at 700 - 60 - 40 -
    // 16 = 584, which leaves 16 pixels above the bar. The size hint is used for the bar, so its
    // height need not be laid out yet. In this right-to-left screen the end side is the left,
    // hence x is 16.
    m_scan->move(16, m_page->height() - m_summary->sizeHint().height() - m_scan->height() - 16);
    // The button overlaps the product area, so it has to be raised above its siblings to be seen
    // and clicked.
    m_scan->raise();
}

void PosScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Key presses go to the widget with the focus and then up through its parents, so the function
    // keys work at once only if the focus starts inside this screen.
    setFocus(Qt::OtherFocusReason);
}

void PosScreen::applyPalette()
{
    const PosPalette palette{m_dark->value()};
    const ColorScheme &c = palette.scheme();
    // The notice is the kit's warning container with its text in the warning colour, deep enough
    // to read on it.
    const QColor noticeInk = readableOn(c.tertiary, c.tertiaryContainer);
    const QString css = PosPalette::css(palette.page());
    // One style sheet on the screen reaches the page widgets by object name, so a renamed widget
    // loses its colours without an error. %4 stands twice, for the notice's text and its button,
    // so there are seven arguments for eight places.
    setStyleSheet(u"QWidget#PosScreen, QWidget#posWideLayout, QWidget#posNarrowLayout, QWidget#posGatePage,"
                  " QWidget#posProductArea, QWidget#posNarrowFilterRow, QWidget#posScreenHeader { background:%1; }"
                  " QLabel#posGateText, QLabel#posGateTitle { color:%2; }"
                  " QWidget#posNoSessionNotice { background:%3; }"
                  " QLabel#posNoSessionText { color:%4; background:transparent; }"
                  " QPushButton#posOpenDrawer { background:transparent; color:%4; border:none; padding:4px 10px;"
                  " min-width:0; min-height:0; font-weight:bold; }"
                  " QPushButton#posOpenDrawer:hover { background:%5; }"
                  " QPushButton#posScanButton { background:%6; color:white; border-radius:20px; padding:10px 18px;"
                  " font-weight:bold; }"
                  " QLabel#posProductsFailed { color:%7; font-size:15px; }"_s.arg(
                      css, PosPalette::css(palette.text()), PosPalette::css(c.tertiaryContainer), PosPalette::css(noticeInk),
                      PosPalette::css(withOpacity(noticeInk, 0.12)), PosPalette::css(PosPalette::blue()),
                      PosPalette::css(palette.ink(c.error))));
    // Icons are pixmaps that the style sheet cannot colour, and the grid, the summary bar and the
    // tier chip keep palettes of their own. Each is therefore updated by hand, if it exists on the
    // current page.
    if (m_notice) {
        if (auto *icon = m_notice->findChild<QLabel *>(u"posNoSessionIcon"_s))
            icon->setPixmap(MaterialIcons::icon(u"info"_s, noticeInk, 18).pixmap(18, 18));
    }
    if (m_products)
        m_products->setDark(palette.dark);
    if (m_summary)
        m_summary->setDark(palette.dark);
    if (m_tierBar)
        m_tierBar->setDark(palette.dark);
}

} // namespace norvale
