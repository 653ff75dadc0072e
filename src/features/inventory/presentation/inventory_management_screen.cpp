/*
 * Shows a shop's stock in two tabs, one with totals and alerts and one with a searchable,
 * filterable product list, under an app bar and a floating button for damage and increases. The
 * constructor builds the lasting widgets once; refresh() then chooses a frame from the shop and
 * product states and fills both tabs only when both are ready. Changes in either source, and stock
 * changes reported by the dialogs, come back through refresh(), while search text and filter chips
 * redo only the product list. Pages, sources and exports come from the services struct, and many
 * of its members may be left out.
 */
#include "features/inventory/presentation/inventory_management_screen.h"

#include "core/base/async.h"
#include "core/routing/navigator.h"
#include "features/barcode_printing/application/barcode_printing_controller.h"
#include "features/inventory/presentation/barcode_multi_select_dialog.h"
#include "features/inventory/presentation/damage_spoilage_form/damage_spoilage_form.h"
#include "features/inventory/presentation/product_stock_adjustment_dialog.h"
#include "features/inventory/presentation/product_stock_cards.h"
#include "features/inventory/presentation/stock_form_parts.h"
#include "features/products/application/base_products.h"
#include "features/products/presentation/widgets/product_aggregates.h"
#include "shared/features/access_sources.h"
#include "shared/features/role_guard.h"
#include "shared/services/unified_excel_export_service.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/unified_loading.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcInventoryScreen, "norvale.inventory.screen")

namespace norvale {

namespace {

// Applies to the notice about missing barcodes; the export messages pass their own three seconds.
constexpr std::chrono::seconds kNoticeFor{4};

// The digits are grouped without their sign, so a comma cannot land next to the minus: -1234567 is
// cut to 1234567, gets commas at positions 4 and 1, and returns as -1,234,567.
QString grouped(qint64 value)
{
    // "#,###": thousands separated by commas, the sign kept.
    QString digits = QString::number(value < 0 ? -value : value);
    // Working from the right keeps the positions still to come unshifted by earlier insertions.
    // With three digits or fewer i starts at zero or below, so 123 gets no comma.
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return value < 0 ? u"-"_s + digits : digits;
}

// A px of 0 leaves the font size as inherited. A later setStyleSheet() on the label replaces this
// sheet as a whole, so callers that add a colour have to repeat the bold weight, and the size if
// they want one.
QLabel *bold(const QString &text, QWidget *parent, int px = 0)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(px > 0 ? u"font-weight: bold; font-size: %1px;"_s.arg(px) : u"font-weight: bold;"_s);
    label->setWordWrap(true);
    return label;
}

} // namespace

// m_clock reads m_services and not the services argument, which has been moved from by then. This
// relies on m_services being declared before m_clock in the class, since members are initialised
// in declaration order.
InventoryManagementScreen::InventoryManagementScreen(InventoryScreensServices services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_clock(m_services.clock ? *m_services.clock : Clock::system())
{
    setObjectName(u"InventoryManagementScreen"_s);
    // Without an aggregate service the fallback loader answers from the product itself, so the
    // total is simply its stored stock and no further source is read.
    m_aggregates = new ProductAggregates(
        m_services.aggregate ? ProductAggregates::Loader(m_services.aggregate)
                             : ProductAggregates::Loader([](Product product, QString) -> QCoro::Task<ProductAggregatedData> {
                                   ProductAggregatedData data;
                                   data.totalStock = product.stock;
                                   co_return data;
                               }),
        this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_buildModernAppBar());

    auto *frameHost = new QWidget(this);
    // refresh() uses the integer value of Frame as the page index here, so the pages must be added
    // in the order of that enum: loading, failed, no shop, tabs.
    m_frames = new QStackedLayout(frameHost);
    auto *loading = new QWidget(frameHost);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch();
    auto *spinner = new UnifiedLoading(loading);
    spinner->setFixedHeight(60);
    loadingColumn->addWidget(spinner);
    m_frameMessage = new QLabel(kLoading, loading);
    m_frameMessage->setAlignment(Qt::AlignCenter);
    loadingColumn->addWidget(m_frameMessage);
    loadingColumn->addStretch();
    m_frames->addWidget(loading);
    auto *failed = new QWidget(frameHost);
    auto *failedColumn = new QVBoxLayout(failed);
    failedColumn->addStretch();
    auto *icon = MaterialIcons::label(u"error_outline"_s, QColor(0xC6, 0x28, 0x28), 48, failed);
    failedColumn->addWidget(icon, 0, Qt::AlignHCenter);
    auto *failedText = new QLabel(kFailed, failed);
    failedText->setAlignment(Qt::AlignCenter);
    failedText->setStyleSheet(u"color: #C62828;"_s);
    failedColumn->addWidget(failedText);
    failedColumn->addStretch();
    m_frames->addWidget(failed);
    m_frameNoShop = new FriendlyEmptyState(
        FriendlyEmptyState::Settings{u"📦"_s, u"ما انتحمّلت بيانات المحل"_s, u"افتح المحل وزيد منتجات لتبدأ"_s, {}, {}, false},
        frameHost);
    m_frames->addWidget(m_frameNoShop);
    // The page order has to match the tab bar, whose index is passed on unchanged: 0 is the
    // overview and 1 the products.
    m_tabs = new QStackedWidget(frameHost);
    m_tabs->addWidget(_buildOverviewTab());
    m_tabs->addWidget(_buildProductsTab());
    m_frames->addWidget(m_tabs);
    layout->addWidget(frameHost, 1);
    // Built last and kept out of the layout, so that it floats over the content in place of taking
    // up room in it.
    _buildDamageSpoilageFAB();

    // Both sources are optional. With either one missing, refresh() stays on the loading frame.
    if (m_services.products)
        connect(m_services.products, &BaseProducts::changed, this, &InventoryManagementScreen::refresh);
    if (m_services.shop)
        connect(m_services.shop, &CurrentShopSource::shopStateChanged, this, &InventoryManagementScreen::refresh);
    // The signals tell only of later changes, so the state that already exists has to be read once
    // here.
    refresh();
}

InventoryManagementScreen::~InventoryManagementScreen()
{
    // A search still waiting for its delay would otherwise call back into a screen that is being
    // destroyed.
    m_debounce.cancel();
}

// Wraps the screen so that it is built by the guard, which is given the owner and manager roles.
// The builder captures the services by value, because it can run after this function and its
// parameter are gone.
RoleGuard *InventoryManagementScreen::guarded(InventoryScreensServices services, QWidget *parent)
{
    CurrentEmployeeSource *employee = services.employee;
    SignedInAccountSource *account = services.account;
    CurrentShopSource *shop = services.shop;
    return new RoleGuard(employee, account, shop, {EmployeeRole::owner, EmployeeRole::manager},
                         [services](QWidget *p) -> QWidget * { return new InventoryManagementScreen(services, p); },
                         parent);
}

// ---- app bar ----

QWidget *InventoryManagementScreen::_buildModernAppBar()
{
    // Kept as a member because barButton() looks through the children of this widget, so an action
    // placed elsewhere would not be found.
    m_actions = new QWidget(this);
    auto *row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The cast holds only as long as actionButton() really creates a QToolButton; static_cast does
    // not check it. The object name set below is what setSearchVisible() uses to find the button
    // again.
    auto *searchButton = static_cast<QToolButton *>(
        TavoControlPanel::actionButton(u"search"_s, u"بحث"_s, [this] { setSearchVisible(!m_searchVisible); }, m_actions));
    searchButton->setObjectName(u"searchToggle"_s);
    row->addWidget(searchButton);
    // The bulk edit action appears only when a page for it was supplied, so the position of the
    // later buttons in the row is not fixed.
    if (m_services.bulkPage)
        row->addWidget(TavoControlPanel::actionButton(u"edit_note"_s, u"تعديل المخزون الجماعي"_s, [this] { openBulk(); },
                                                      m_actions));
    m_exportButton = static_cast<QToolButton *>(
        TavoControlPanel::actionButton(u"table_chart"_s, u"تصدير Excel"_s, [this] { _exportToExcel(); }, m_actions));
    row->addWidget(m_exportButton);
    row->addWidget(TavoControlPanel::actionButton(u"qr_code"_s, u"طباعة باركود المنتجات"_s,
                                                  [this] { _showBarcodeMultiSelectDialog(); }, m_actions));

    auto *bottom = new QWidget(this);
    auto *column = new QVBoxLayout(bottom);
    column->setContentsMargins(8, 0, 8, 0);
    column->setSpacing(4);
    m_searchRow = new QWidget(bottom);
    auto *searchLayout = new QHBoxLayout(m_searchRow);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->addWidget(MaterialIcons::label(u"search"_s, Qt::white, 20, m_searchRow));
    m_search = new QLineEdit(m_searchRow);
    m_search->setObjectName(u"inventorySearch"_s);
    m_search->setPlaceholderText(u"بحث عن منتج..."_s);
    m_search->setStyleSheet(u"QLineEdit { background: white; color: #212121; border-radius: 8px; padding: 6px 10px; }"_s);
    searchLayout->addWidget(m_search, 1);
    m_searchRow->hide();
    column->addWidget(m_searchRow);
    m_tabBar = new QTabBar(bottom);
    m_tabBar->setObjectName(u"inventoryTabs"_s);
    m_tabBar->addTab(MaterialIcons::icon(u"dashboard"_s, Qt::white, 18), u"نظرة عامة"_s);
    m_tabBar->addTab(MaterialIcons::icon(u"inventory"_s, Qt::white, 18), u"المنتجات"_s);
    m_tabBar->setExpanding(true);
    m_tabBar->setDrawBase(false);
    m_tabBar->setStyleSheet(u"QTabBar::tab { color: white; background: transparent; padding: 8px 18px; }"
                            "QTabBar::tab:selected { border-bottom: 3px solid white; font-weight: bold; }"_s);
    column->addWidget(m_tabBar);
    // The bar is built before the tab pages, hence the test of m_tabs. This connection is also
    // what keeps the pages in step with the bar, whether the tab was clicked or set by code.
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int tab) {
        if (m_tabs)
            m_tabs->setCurrentIndex(tab);
    });
    // Each edit cancels the waiting rebuild and starts the delay afresh. Typing three letters
    // faster than the delay filters the list once, with all three letters, and not three times.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        m_debounce.cancel();
        m_debounce = m_clock.callAfter(kSearchDebounce, this, [this] { rebuildProducts(); });
    });

    TavoControlPanel::Settings settings;
    settings.title = kTitle;
    settings.icon = u"inventory"_s;
    settings.actions = {m_actions};
    settings.bottom = bottom;
    // The back arrow exists only when the host gave a way back, and its direction is chosen for
    // the layout direction in force while the bar is built.
    if (m_services.goBack) {
        settings.leading = TavoControlPanel::actionButton(MaterialIcons::directional(u"arrow_back"_s, layoutDirection()),
                                                          u"رجوع"_s, [this] { m_services.goBack(); }, this);
    }
    return new TavoControlPanel(settings, this);
}

// Compares the whole tooltip, so the search button has to be asked for by the text it shows at
// that moment, which changes when the search row opens or closes. Gives null when nothing matches.
QToolButton *InventoryManagementScreen::barButton(const QString &tooltip) const
{
    for (QToolButton *button : m_actions->findChildren<QToolButton *>()) {
        if (button->toolTip() == tooltip)
            return button;
    }
    return nullptr;
}

// Opening only shows the row and moves the focus. Closing also drops the search text, so the list
// cannot stay narrowed by a search that is no longer visible.
void InventoryManagementScreen::setSearchVisible(bool visible)
{
    if (visible == m_searchVisible)
        return;
    m_searchVisible = visible;
    m_searchRow->setVisible(visible);
    if (QToolButton *toggle = findChild<QToolButton *>(u"searchToggle"_s))
        toggle->setToolTip(visible ? u"إغلاق"_s : u"بحث"_s);
    if (visible) {
        m_search->setFocus();
        return;
    }
    // Closing should rebuild once and at once. Cancelling removes a rebuild already waiting, and
    // the blocker keeps clear() from emitting textChanged and scheduling another.
    m_debounce.cancel();
    const QSignalBlocker blocker(m_search);
    m_search->clear();
    rebuildProducts();
}

int InventoryManagementScreen::currentTab() const
{
    return m_tabBar->currentIndex();
}

// Only the bar is moved; the page follows through its currentChanged signal.
void InventoryManagementScreen::setCurrentTab(int tab)
{
    m_tabBar->setCurrentIndex(tab);
}

// ---- data ----

QList<Product> InventoryManagementScreen::catalogue() const
{
    // A missing product source gives an empty list, so callers can loop over the result or test it
    // without a null check.
    return m_services.products ? m_services.products->state().listOrEmpty() : QList<Product>();
}

// Empty both when there is no shop source and when its state holds no shop.
QString InventoryManagementScreen::shopId() const
{
    if (!m_services.shop)
        return {};
    const ShopState state = m_services.shop->shopState();
    return state.shop ? state.shop->id : QString();
}

QString InventoryManagementScreen::currency() const
{
    return StockFormParts::primaryCurrency(m_services.shop);
}

// The shop is judged first and the products only once there is a shop. A loaded shop whose
// products are still loading therefore shows the loading frame, and a failed shop shows the
// failure whatever the products say.
void InventoryManagementScreen::refresh()
{
    const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::loading();
    Frame frame = Frame::tabs;
    if (shop.status == LoadStatus::loading)
        frame = Frame::loading;
    else if (shop.status == LoadStatus::failed)
        frame = Frame::failed;
    else if (!shop.shop)
        frame = Frame::noShop;
    else if (!m_services.products || m_services.products->state().status == ProductListState::Status::Loading)
        frame = Frame::loading;
    else if (m_services.products->state().status == ProductListState::Status::Error)
        frame = Frame::failed;
    // Has to be set before the rebuilds below, because rebuildProducts() returns early unless
    // m_frame is tabs.
    m_frame = frame;
    m_frames->setCurrentIndex(int(frame));
    // The hidden tabs keep their earlier content; they are filled again at the next refresh that
    // ends on the tabs frame.
    if (frame != Frame::tabs)
        return;
    rebuildOverview();
    rebuildProducts();
}

// ---- overview ----

QWidget *InventoryManagementScreen::_buildOverviewTab()
{
    // The area stays empty until rebuildOverview() gives it a body.
    m_overviewScroll = new QScrollArea(this);
    m_overviewScroll->setWidgetResizable(true);
    m_overviewScroll->setFrameShape(QFrame::NoFrame);
    return m_overviewScroll;
}

void InventoryManagementScreen::rebuildOverview()
{
    // A new body each time: the old one, its cards and their layouts go with it.
    m_overviewBody = new QWidget(m_overviewScroll);
    auto *column = new QVBoxLayout(m_overviewBody);
    // The deeper bottom margin leaves space under the last card, where the floating button lies
    // over the corner of the screen.
    column->setContentsMargins(16, 16, 16, 96);
    column->setSpacing(12);
    // These pointers lead into the old body, which setWidget() deletes at the end, so they are
    // reset before the builders run. An alert that is not needed this time then stays null and
    // does not dangle.
    m_metricValues.clear();
    m_outAlert = nullptr;
    m_lowAlert = nullptr;
    m_movements = nullptr;
    // The figures cover the whole catalogue; neither the search text nor the chip affects them.
    const StockOverviewRules::Metrics metrics = StockOverviewRules::metrics(catalogue());
    _buildInventoryMetrics(column, metrics);
    _buildStockAlerts(column, metrics);
    _buildMovementViewPrompt(column);
    column->addStretch();
    // The scroll area takes ownership of the new body and deletes the previous one. It comes last
    // so that the swap happens with the cards already in place.
    m_overviewScroll->setWidget(m_overviewBody);
}

// The order of the card list decides both the place in the grid and the order of metricTexts(), so
// a new card changes what callers find at each index.
void InventoryManagementScreen::_buildInventoryMetrics(QVBoxLayout *into, const StockOverviewRules::Metrics &m)
{
    auto *grid = new QGridLayout();
    grid->setSpacing(12);
    struct Card {
        QString icon;
        QColor colour;
        QString title;
        QString subtitle;
        QString value;
    };
    const QString money = currency();
    const QList<Card> cards{
        {u"account_balance_wallet"_s, QColor(0x2E, 0x7D, 0x32), u"إجمالي قيمة المخزون"_s, {},
         formatPrimaryCurrency(m.totalValue, money)},
        {u"inventory"_s, QColor(0x15, 0x65, 0xC0), u"إجمالي الكمية"_s, u"قطعة"_s, grouped(m.totalQuantity)},
        {u"category"_s, QColor(0xB2, 0x4A, 0x00), u"عدد المنتجات"_s, u"منتج فريد"_s, QString::number(m.productCount)},
        {u"analytics"_s, QColor(0x6A, 0x1B, 0x9A), u"متوسط قيمة المنتج"_s, {}, formatPrimaryCurrency(m.averageValue, money)},
    };
    for (int i = 0; i < cards.size(); ++i) {
        const Card &c = cards.at(i);
        auto *card = new QFrame(m_overviewBody);
        card->setObjectName(u"metricCard"_s);
        // The selector names the card, because QLabel is a QFrame too and a plain QFrame rule
        // would draw the border and background around each label inside.
        card->setStyleSheet(u"QFrame#metricCard { background: white; border: 1px solid %1; border-radius: 12px; }"_s.arg(
            c.colour.lighter(160).name()));
        auto *v = new QVBoxLayout(card);
        auto *top = new QHBoxLayout();
        top->addWidget(MaterialIcons::label(c.icon, c.colour, 24, card));
        auto *title = new QLabel(c.title, card);
        title->setStyleSheet(u"color: #424242;"_s);
        title->setWordWrap(true);
        top->addWidget(title, 1);
        v->addLayout(top);
        auto *value = bold(c.value, card, 18);
        value->setObjectName(u"metricValue"_s);
        // Replaces the sheet set by bold(), so the weight and the size of 18 are stated again next
        // to the colour.
        value->setStyleSheet(u"font-weight: bold; font-size: 18px; color: %1;"_s.arg(c.colour.name()));
        v->addWidget(value);
        m_metricValues.append(value);
        if (!c.subtitle.isEmpty()) {
            auto *sub = new QLabel(c.subtitle, card);
            sub->setStyleSheet(u"color: #555555; font-size: 12px;"_s);
            v->addWidget(sub);
        }
        // Two cards to a row: the third card, with i = 2, goes to row 1, column 0.
        grid->addWidget(card, i / 2, i % 2);
    }
    into->addLayout(grid);
}

// An alert is added only for a count above zero, so a catalogue with nothing out or low gets no
// alert cards and both pointers stay null.
void InventoryManagementScreen::_buildStockAlerts(QVBoxLayout *into, const StockOverviewRules::Metrics &m)
{
    const auto alert = [this](const QString &objectName, const QString &icon, const QColor &colour, const QColor &tint,
                              const QString &title, const QString &text, const QString &keyword) {
        auto *card = new QFrame(m_overviewBody);
        card->setObjectName(objectName);
        card->setStyleSheet(u"QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }"_s.arg(
            objectName, tint.name(), colour.name()));
        auto *row = new QHBoxLayout(card);
        row->addWidget(MaterialIcons::label(icon, colour, 28, card));
        auto *texts = new QVBoxLayout();
        auto *heading = bold(title, card);
        heading->setStyleSheet(u"font-weight: bold; color: %1;"_s.arg(colour.name()));
        texts->addWidget(heading);
        auto *line = new QLabel(text, card);
        line->setWordWrap(true);
        line->setStyleSheet(u"color: #212121;"_s);
        texts->addWidget(line);
        row->addLayout(texts, 1);
        auto *show = new QPushButton(u"عرض"_s, card);
        show->setObjectName(u"alertShow"_s);
        show->setStyleSheet(u"QPushButton { color: %1; background: white; border: 1px solid %1; border-radius: 8px;"
                            " padding: 4px 14px; }"_s.arg(colour.name()));
        // The keyword is captured by value, since the button outlives this call and the string
        // passed to it.
        connect(show, &QPushButton::clicked, this, [this, keyword] { showAlertList(keyword); });
        row->addWidget(show);
        return card;
    };
    if (m.outCount > 0) {
        m_outAlert = alert(u"outAlert"_s, u"error"_s, QColor(0xC6, 0x28, 0x28), QColor(0xFF, 0xEB, 0xEE), u"نفد من المخزون"_s,
                           QString::number(m.outCount) + u" منتج نفد من المخزون ويحتاج تموين عاجل"_s,
                           StockOverviewRules::kOutKeyword);
        into->addWidget(m_outAlert);
    }
    if (m.lowFixedCount > 0) {
        m_lowAlert = alert(u"lowAlert"_s, u"warning"_s, QColor(0xB2, 0x4A, 0x00), QColor(0xFF, 0xF3, 0xE0), u"مخزون منخفض"_s,
                           QString::number(m.lowFixedCount) + u" منتج يحتاج إعادة تموين"_s,
                           StockOverviewRules::kLowKeyword);
        into->addWidget(m_lowAlert);
    }
}

void InventoryManagementScreen::_buildMovementViewPrompt(QVBoxLayout *into)
{
    auto *card = new QFrame(m_overviewBody);
    card->setObjectName(u"movementPrompt"_s);
    card->setStyleSheet(u"QFrame#movementPrompt { background: white; border: 1px solid #BBDEFB; border-radius: 12px; }"_s);
    auto *column = new QVBoxLayout(card);
    auto *top = new QHBoxLayout();
    top->addWidget(MaterialIcons::label(u"timeline"_s, QColor(0x15, 0x65, 0xC0), 24, card));
    top->addWidget(bold(u"تتبع حركة المخزون"_s, card), 1);
    column->addLayout(top);
    auto *text = new QLabel(u"لرؤية جميع حركات المخزون والبحث باسم المنتج، انتقل إلى تبويب \"الحركات\""_s, card);
    text->setWordWrap(true);
    text->setStyleSheet(u"color: #424242;"_s);
    column->addWidget(text);
    m_movements = new QPushButton(u"عرض الحركات"_s, card);
    m_movements->setObjectName(u"movementsButton"_s);
    m_movements->setIcon(MaterialIcons::icon(MaterialIcons::directional(u"arrow_forward"_s, layoutDirection()), Qt::white, 18));
    m_movements->setStyleSheet(u"QPushButton { background: #1565C0; color: white; border-radius: 8px; padding: 6px 14px; }"_s);
    connect(m_movements, &QPushButton::clicked, this, &InventoryManagementScreen::openMovements);
    column->addWidget(m_movements, 0, Qt::AlignLeading);
    into->addWidget(card);
}

// Returns the texts as formatted for display, with separators and currency, in card order: total
// value, total quantity, product count, average value.
QStringList InventoryManagementScreen::metricTexts() const
{
    QStringList out;
    for (const QLabel *label : m_metricValues)
        out.append(label->text());
    return out;
}

// Leads from an alert to its products by typing the keyword into the search. Setting the text goes
// through the same delay as typing, so the list narrows shortly afterwards. The filter chip is
// left as it was and still narrows the result.
void InventoryManagementScreen::showAlertList(const QString &keyword)
{
    setCurrentTab(1);
    setSearchVisible(true);
    m_search->setText(keyword);
}

// ---- products ----

QWidget *InventoryManagementScreen::_buildProductsTab()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 8, 0, 0);
    m_chipRow = new QWidget(page);
    auto *chips = new QHBoxLayout(m_chipRow);
    chips->setContentsMargins(12, 0, 12, 0);
    // The position in these lists is cast to StockOverviewRules::Chip and also indexes the counts
    // and colours in _buildStockFilterChips(), so the order all, low, out must be the same in each
    // place.
    const QStringList labels{u"الكل"_s, u"منخفض"_s, u"نفد"_s};
    const QStringList icons{QString(), u"warning"_s, u"error"_s};
    for (int i = 0; i < 3; ++i) {
        auto *chip = new QPushButton(m_chipRow);
        chip->setObjectName(u"stockChip_"_s + StockOverviewRules::chipKey(StockOverviewRules::Chip(i)));
        chip->setCheckable(true);
        if (!icons.at(i).isEmpty())
            chip->setIcon(MaterialIcons::icon(icons.at(i), i == 1 ? QColor(0xB2, 0x4A, 0x00) : QColor(0xC6, 0x28, 0x28), 16));
        // Keeps the bare label apart from the visible text, to which the count is added at each
        // rebuild; reading the visible text back would pile one count on another.
        chip->setProperty("label", labels.at(i));
        connect(chip, &QPushButton::clicked, this, [this, i] { setStockFilter(StockOverviewRules::Chip(i)); });
        chips->addWidget(chip);
        m_chips[i] = chip;
    }
    chips->addStretch();
    column->addWidget(m_chipRow);
    auto *stackHost = new QWidget(page);
    m_productsStack = new QStackedLayout(stackHost);
    m_emptyHolder = new QWidget(stackHost);
    // The holder gets its layout now and its message later, as rebuildProducts() expects layout()
    // to be there.
    new QVBoxLayout(m_emptyHolder);
    m_productsStack->addWidget(m_emptyHolder);
    m_cards = new QListView(stackHost);
    m_cards->setObjectName(u"stockCards"_s);
    // Lets the view measure one item and use that size for the others, so the delegate has to give
    // the same height to each card.
    m_cards->setUniformItemSizes(true);
    m_cards->setFrameShape(QFrame::NoFrame);
    m_cards->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_cards->setSelectionMode(QAbstractItemView::NoSelection);
    m_cards->setStyleSheet(u"QListView { background: #F5F7FA; }"_s);
    // Takes m_aggregates, which the constructor therefore has to create before it builds this tab.
    m_model = new ProductStockCardModel(m_aggregates, this);
    m_delegate = new ProductStockCardDelegate(m_services.pictureFile, this);
    m_cards->setModel(m_model);
    m_cards->setItemDelegate(m_delegate);
    // The row comes from the delegate, while the model's rows are replaced at each rebuild, so it
    // is checked against the present count before use.
    connect(m_delegate, &ProductStockCardDelegate::editRequested, this, [this](int row) {
        if (row >= 0 && row < m_model->rowCount())
            openStockDialog(m_model->productAt(row));
    });
    m_productsStack->addWidget(m_cards);
    column->addWidget(stackHost, 1);
    return page;
}

// Applies the search text but not the chip, so it can return more products than the list shows.
QList<Product> InventoryManagementScreen::_getFilteredProducts() const
{
    return StockOverviewRules::search(catalogue(), m_search->text());
}

void InventoryManagementScreen::_buildStockFilterChips(const StockOverviewRules::ChipCounts &counts)
{
    const int values[3] = {counts.all, counts.low, counts.out};
    const QString colours[3] = {u"#1565C0"_s, u"#B24A00"_s, u"#C62828"_s};
    for (int i = 0; i < 3; ++i) {
        QPushButton *chip = m_chips[i];
        const bool on = int(m_chip) == i;
        // A checkable button flips itself when clicked, so pressing the chip that is already on
        // would leave it unchecked. Setting the state from m_chip on each rebuild keeps exactly
        // one chip checked.
        chip->setChecked(on);
        chip->setText(chip->property("label").toString() + u"  "_s + QString::number(values[i]));
        chip->setStyleSheet(on ? u"QPushButton { background: %1; color: white; border-radius: 16px; padding: 6px 14px;"
                                 " font-weight: bold; }"_s.arg(colours[i])
                               : u"QPushButton { background: white; color: %1; border: 1px solid %1; border-radius: 16px;"
                                 " padding: 6px 14px; }"_s.arg(colours[i]));
    }
}

QPushButton *InventoryManagementScreen::chip(StockOverviewRules::Chip which) const
{
    return m_chips[int(which)];
}

// Rebuilds at once, without the delay used for typing, since a click is a single finished choice.
void InventoryManagementScreen::setStockFilter(StockOverviewRules::Chip chip)
{
    m_chip = chip;
    rebuildProducts();
}

// m_emptyTitle keeps its last text after products appear again, so it is reported only while the
// empty page is the one on show.
QString InventoryManagementScreen::emptyTitle() const
{
    return m_productsStack->currentWidget() == m_emptyHolder ? m_emptyTitle : QString();
}

void InventoryManagementScreen::rebuildProducts()
{
    // A chip or a delayed search can lead here while another frame is up. The choice is not lost:
    // m_chip and the search text stay, and the next refresh to the tabs uses them.
    if (m_frame != Frame::tabs)
        return;
    // One pass of the search over the catalogue: the chips count its result whichever chip is
    // on, and the chip narrows it.
    const QList<Product> all = catalogue();
    // An empty text needs no name index, so a catalogue that changes while nobody searches costs
    // no lower-casing.
    const QString text = m_search->text();
    // The lower-cased names are made at the first typed search of a list and kept until it changes.
    if (!text.isEmpty() && m_searchIndexFor.constData() != all.constData()) {
        m_searchIndex = StockOverviewRules::searchIndex(all);
        // Keeping the list, and not just its address, makes the pointer comparison sound. QList
        // shares its data until one side writes, so while this copy is held the block cannot be
        // freed and reused, and a changed list ends up in another block.
        m_searchIndexFor = all;
    }
    // The index is passed only if it was made from this very list; otherwise null is given, as
    // when the catalogue has changed and the search text is empty.
    const QList<int> searched = StockOverviewRules::searchRows(
        all, text, m_searchIndexFor.constData() == all.constData() ? &m_searchIndex : nullptr);
    _buildStockFilterChips(StockOverviewRules::chipCounts(all, searched));
    // Both lists hold row numbers into all and not products, so they are meaningful only together
    // with that same list.
    QList<int> shown = StockOverviewRules::applyChip(all, searched, m_chip);
    if (shown.isEmpty()) {
        m_emptyTitle = StockOverviewRules::emptyTitle(m_chip);
        QLayout *layout = m_emptyHolder->layout();
        // takeAt() hands over the layout item but does not delete its widget, so both are deleted
        // here; otherwise old messages would pile up in the holder.
        while (QLayoutItem *item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        layout->addWidget(new FriendlyEmptyState(
            FriendlyEmptyState::Settings{u"📦"_s, m_emptyTitle, u"افتح المحل وزيد منتجات لتبدأ"_s, {}, {}, false},
            m_emptyHolder));
        m_productsStack->setCurrentWidget(m_emptyHolder);
        // Empties the model as well, so that no cards of the previous result remain behind the
        // message.
        m_model->setProducts({}, {}, shopId(), currency());
    } else {
        // The model gets the full list plus the rows to show, and shown is moved from, so it must
        // not be read after this call.
        m_model->setProducts(all, std::move(shown), shopId(), currency());
        m_productsStack->setCurrentWidget(m_cards);
    }
    // Sent for an empty result too, but not when the early return above was taken.
    Q_EMIT productsRebuilt();
}

// ---- actions ----

void InventoryManagementScreen::pushPage(QWidget *page)
{
    // A page factory may return null, in which case nothing opens.
    if (!page)
        return;
    if (Navigator *navigator = Navigator::enclosing(this)) {
        navigator->push(page);
        return;
    }
    // Outside the application's navigator the page opens as a window of its own.
    page->setAttribute(Qt::WA_DeleteOnClose);
    // Giving a parent together with Qt::Window makes the page a separate window that is still
    // owned by this one. setParent() also hides the widget, so show() has to follow it.
    page->setParent(window(), Qt::Window);
    page->resize(window()->size());
    page->show();
}

// Without a movements page in the services this does nothing.
void InventoryManagementScreen::openMovements()
{
    if (m_services.movementsPage)
        pushPage(m_services.movementsPage(this));
}

void InventoryManagementScreen::openBulk()
{
    if (m_services.bulkPage)
        pushPage(m_services.bulkPage(this));
}

void InventoryManagementScreen::onStockChanged(const QString &productId)
{
    // The variant figures of the changed product are read again; the rest stay as read.
    m_aggregates->forget(productId);
    // Has to follow forget(), or the cards could be drawn again from the figures read before the
    // change.
    refresh();
}

// open() returns at once, unlike exec(), so the dialog lives on the heap and deletes itself when
// closed. Its effect on the screen arrives later, through stockChanged.
void InventoryManagementScreen::openStockDialog(const Product &product)
{
    auto *dialog = new ProductStockAdjustmentDialog(m_services, product, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &ProductStockAdjustmentDialog::stockChanged, this, &InventoryManagementScreen::onStockChanged);
    m_dialog = dialog;
    dialog->open();
}

// No product is passed, so it has to be chosen inside the form. Its changes reach the same slot as
// those of the adjustment dialog.
void InventoryManagementScreen::_showDamageSpoilageForm()
{
    auto *form = new DamageSpoilageForm(m_services, std::nullopt, this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    connect(form, &DamageSpoilageForm::stockChanged, this, &InventoryManagementScreen::onStockChanged);
    m_dialog = form;
    form->open();
}

void InventoryManagementScreen::_showBarcodeMultiSelectDialog()
{
    QList<Product> withBarcodes;
    for (const Product &p : catalogue()) {
        // The barcode is optional and can also be present but empty; both cases leave the product
        // out of the selection.
        if (p.barcode && !p.barcode->isEmpty())
            withBarcodes.append(p);
    }
    // With nothing to choose from, a notice is shown and no dialog is created.
    if (withBarcodes.isEmpty()) {
        showSnackBar(this, kNoBarcodes, ToastKind::info, kNoticeFor);
        return;
    }
    auto *dialog = new BarcodeMultiSelectDialog(withBarcodes, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    // Runs only on acceptance, so cancelling adds nothing and opens no page. The signal is emitted
    // while the dialog still exists, which is why the selection can be read from it here.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const QList<Product> chosen = dialog->chosenProducts();
        if (m_services.barcodes) {
            for (const Product &p : chosen)
                m_services.barcodes->addProduct(p, 1);
        }
        // Opened after the products have been added, so the page starts with them in the
        // controller.
        if (m_services.barcodePage)
            pushPage(m_services.barcodePage(this));
    });
    dialog->open();
}

// Returns without exportFinished when an export is already under way or the catalogue is empty, so
// a caller must not wait for the signal in those cases.
void InventoryManagementScreen::_exportToExcel()
{
    if (m_exporting)
        return;
    if (catalogue().isEmpty())
        return;
    // The flag and the disabled button last until the end of runExport(), which resets both.
    m_exporting = true;
    m_exportButton->setEnabled(false);
    // The export runs from the event loop, so a second press meanwhile finds it running.
    QTimer::singleShot(0, this, &InventoryManagementScreen::runExport);
}

// Reads the catalogue afresh when it runs, so a change since the press is included. exportFinished
// carries false when no file service exists or an exception was caught, otherwise the result of
// the export service.
void InventoryManagementScreen::runExport()
{
    bool saved = false;
    try {
        const bool dollars = currency().compare(u"USD"_s, Qt::CaseInsensitive) == 0;
        const QString code = dollars ? u"(USD)"_s : u"(IQD)"_s;
        // Headings and row values are matched by position, seven of each, so a column has to be
        // added or moved in both places.
        const QStringList headers{u"المنتج"_s,        u"الباركود"_s,           u"الفئة"_s,           u"الوحدة"_s,
                                  u"المخزون الحالي"_s, u"سعر التكلفة "_s + code, u"سعر البيع "_s + code};
        QList<QVariantList> rows;
        const QList<Product> products = catalogue();
        rows.reserve(products.size());
        for (const Product &p : products) {
            // A missing barcode, category or unit is written as a dash and a missing cost price as
            // 0, which keeps the later values in their columns.
            rows.append(QVariantList{p.name, p.barcode.value_or(u"-"_s), p.category.value_or(u"-"_s),
                                     p.unit.value_or(u"-"_s), p.stock, p.costPriceInPrimaryCurrency.value_or(0),
                                     p.retailPriceIqd()});
        }
        // The day is taken in Iraq time from the screen's clock and not from the computer's time
        // zone, so an export near midnight carries the shop's day.
        const QString fileName =
            u"المخزون_"_s + ShopDateUtils::todayInIraq(m_clock).date().toString(u"yyyyMMdd"_s);
        if (m_services.files) {
            UnifiedExcelExportService service(*m_services.files, m_clock);
            // The message callback holds a guarded pointer, so a message arriving after the screen
            // is deleted is dropped.
            QPointer<InventoryManagementScreen> self(this);
            saved = service.exportExcel(rows, u"فشل تصدير المخزون"_s, fileName, headers, u"المخزون"_s,
                                        u"تم تصدير المخزون بنجاح"_s, [self](const QString &text, bool isError) {
                                            if (self)
                                                showSnackBar(self, text, isError ? ToastKind::error : ToastKind::success,
                                                             std::chrono::seconds(3));
                                        });
        }
    } catch (const std::exception &e) {
        // Catching here lets the lines below still run, so a failed export does not leave the
        // button disabled and later presses ignored.
        qCWarning(lcInventoryScreen) << "stock export failed:" << e.what();
    }
    m_exporting = false;
    m_exportButton->setEnabled(true);
    Q_EMIT exportFinished(saved);
}

// ---- damage button ----

QWidget *InventoryManagementScreen::_buildDamageSpoilageFAB()
{
    // A direct child of the screen without a layout, so its size and place are set by hand in
    // placeFab().
    m_fab = new QPushButton(u"تلف/زياده"_s, this);
    m_fab->setObjectName(u"damageButton"_s);
    m_fab->setIcon(MaterialIcons::icon(u"swap_vert"_s, Qt::white, 20));
    m_fab->setCursor(Qt::PointingHandCursor);
    m_fab->setStyleSheet(u"QPushButton { background: #C62828; color: white; border-radius: 24px; padding: 12px 20px;"
                         " font-weight: bold; }"_s);
    m_fab->adjustSize();
    connect(m_fab, &QPushButton::clicked, this, &InventoryManagementScreen::_showDamageSpoilageForm);
    placeFab();
    return m_fab;
}

// Keeps a gap of 16 to the bottom and to the trailing side, which is the left edge in a
// right-to-left layout. Left to right, a screen 800 wide with a button 140 wide gives x = 800 -
// 140 - 16 = 644.
void InventoryManagementScreen::placeFab()
{
    // A resize can arrive before the button has been built.
    if (!m_fab)
        return;
    // The position depends on the button's own width and height, so these are brought up to date
    // first.
    m_fab->adjustSize();
    const int x = layoutDirection() == Qt::RightToLeft ? 16 : width() - m_fab->width() - 16;
    m_fab->move(x, height() - m_fab->height() - 16);
    // Puts the button above its sibling widgets, which would otherwise be able to cover it.
    m_fab->raise();
}

// No layout manages the floating button, so each resize has to move it back to its corner.
void InventoryManagementScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFab();
}

} // namespace norvale
