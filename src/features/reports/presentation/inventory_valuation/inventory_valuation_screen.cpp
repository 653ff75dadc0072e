/*
 * Shows what a shop's stock is worth as a summary, a searchable product list and categories, with
 * pages for loading, errors and missing data. The constructor builds the widgets once; two signals
 * drive them afterwards. A shop change runs followShop, which fetches that shop's controller. A
 * controller state change runs fillReport, which puts the report into the widgets, and then
 * redraw, which picks the visible page. Buttons look up the shop id when clicked and pass it on,
 * and a refresh or export is dropped if the current controller belongs to another shop by then.
 */
#include "features/reports/presentation/inventory_valuation/inventory_valuation_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/brands/data/brand_repository.h"
#include "features/products/data/product_repository.h"
#include "features/reports/application/inventory_valuation_controller.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/report_date_text.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/kit_dialog.h"
#include "shared/widgets/unified_loading.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Failed exports are logged here as warnings, while a failed brand lookup is only a debug line
// because the lists can do without the name.
Q_LOGGING_CATEGORY(lcValuationScreen, "norvale.reports.inventory_valuation.screen")

namespace norvale {

namespace {

const QString kIqd = u"IQD"_s;
// Earliest day the range picker offers. It is also the lower bound of the clamps in
// _selectDateRange, so it must not lie after today: std::clamp is undefined when its bounds are
// reversed.
const QDate kFirstSelectable(2020, 1, 1);

// A finished task without a name. The brand lookups return it when the screen is gone, so both
// branches of their conditional have the same task type and the caller can await either one.
QCoro::Task<std::optional<QString>> noName()
{
    co_return std::nullopt;
}

// The icon is drawn white to stand out on the dark bar. setSearching later replaces the toggle's
// icon at the same 22 pixels, so change both sizes together.
QToolButton *barButton(const QString &icon, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(MaterialIcons::icon(icon, Qt::white, 22));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setMinimumSize(40, 40);
    return button;
}

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("kitRole", u"sectionTitle"_s);
    return label;
}

// The style is bound to the object name because a bare rule would also reach the labels inside,
// which are frames too, and draw a border around each. The name must therefore be usable as a
// style sheet id and differ from the names of the widgets within.
QFrame *noticeBox(const QString &name, const QString &background, const QString &border, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(name);
    box->setStyleSheet(u"#%1 { background:%2; border:1px solid %3; border-radius:10px; }"_s.arg(name, background, border));
    return box;
}

} // namespace

// The lambda runs at once, before the other constructor, so holding the container by reference is
// fine here. The functions stored in the services outlive this call, so they capture shared
// pointers by value and keep the controller family and the repositories alive. The shop source is
// passed as a bare pointer, which does not keep it alive.
InventoryValuationScreen::InventoryValuationScreen(ProviderContainer &container, QWidget *parent)
    : InventoryValuationScreen(
          [&container] {
              Services s;
              s.shop = container.read(currentShopSourceProvider).get();
              const std::shared_ptr<InventoryValuationControllerFamily> family =
                  container.read(inventoryValuationControllerProvider);
              s.controller = [family](const QString &shopId) { return (*family)(shopId); };
              const std::shared_ptr<ProductRepository> products = container.read(productRepositoryProvider);
              s.product = [products](QString shopId, QString productId) {
                  return products->getProduct(std::move(shopId), std::move(productId));
              };
              const std::shared_ptr<BrandRepository> brands = container.read(brandRepositoryProvider);
              s.brand = [brands](QString shopId, QString brandId) {
                  return brands->getBrand(std::move(shopId), std::move(brandId));
              };
              s.clock = container.read(clockProvider);
              return s;
          }(),
          parent)
{
}

// Builds the bar, the stacked pages and the tabs, then follows the shop. The clock is dereferenced
// straight away and must not be null; a missing shop source is allowed and leads to the page that
// says there is no shop.
InventoryValuationScreen::InventoryValuationScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"InventoryValuationScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    const QDateTime now = ShopDateUtils::todayInIraq(*m_services.clock);
    // The first range covers the last 30 days: 2,592,000 seconds is 30 times 86,400. On 31 March
    // it starts on 1 March. The shifted moment is converted to Iraq time again before its date is
    // taken, so both ends are Iraq days.
    m_rangeStart = ShopDateUtils::toIraqTime(now.addSecs(-2'592'000)).date();
    m_rangeEnd = now.date();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(column);

    m_stack = new QStackedWidget(this);
    // One spinner serves two bodies, the loading shop and the loading report. That is why setBody
    // takes the body separately from the page: the visible widget alone does not tell which of
    // them is loading.
    m_spinner = new UnifiedLoading(m_stack);
    m_stack->addWidget(m_spinner);
    m_shopErrorPage = new ErrorMessageWidget(kLoadError, [this] {
        if (m_services.shop)
            m_services.shop->reload();
    }, m_stack);
    m_stack->addWidget(m_shopErrorPage);
    // The two error pages differ in what a retry does: the one above reloads the shop source, this
    // one regenerates the report for the shop that is current when the button is pressed.
    m_reportErrorPage = new ErrorMessageWidget(kLoadError, [this] {
        if (const auto id = shopId())
            _refreshReport(*id);
    }, m_stack);
    m_stack->addWidget(m_reportErrorPage);
    m_noShop = new QLabel(kNoShop, m_stack);
    m_noShop->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_noShop);

    m_noReportPage = new QWidget(m_stack);
    {
        auto *c = new QVBoxLayout(m_noReportPage);
        c->addStretch(1);
        auto *text = new QLabel(kNotYet, m_noReportPage);
        text->setAlignment(Qt::AlignCenter);
        c->addWidget(text);
        m_generateButton = new QPushButton(u"إنشاء التقرير"_s, m_noReportPage);
        m_generateButton->setStyleSheet(u"padding:6px 18px;"_s);
        c->addWidget(m_generateButton, 0, Qt::AlignHCenter);
        c->addStretch(1);
        connect(m_generateButton, &QPushButton::clicked, this, [this] {
            if (const auto id = shopId())
                _refreshReport(*id);
        });
    }
    m_stack->addWidget(m_noReportPage);

    m_emptyPage = new QWidget(m_stack);
    {
        auto *c = new QVBoxLayout(m_emptyPage);
        c->addStretch(1);
        c->addWidget(MaterialIcons::label(u"inventory_2"_s, QColor(0x90, 0xA4, 0xAE), 72, m_emptyPage), 0, Qt::AlignHCenter);
        auto *title = new QLabel(kEmptyTitle, m_emptyPage);
        title->setAlignment(Qt::AlignCenter);
        title->setStyleSheet(u"font-weight:bold; font-size:17px;"_s);
        c->addWidget(title);
        auto *text = new QLabel(u"جميع المنتجات مخزونها صفر أو فارغ.\nأضف مخزوناً لمنتجاتك عبر أوامر الشراء أو تعديل المخزون، ثم أعد تحديث التقرير."_s,
                                m_emptyPage);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setStyleSheet(u"color:#757575;"_s);
        c->addWidget(text);
        m_refreshButton = new QPushButton(MaterialIcons::icon(u"refresh"_s, QColor(0x00, 0x69, 0x5C), 18), u"تحديث التقرير"_s,
                                          m_emptyPage);
        m_refreshButton->setStyleSheet(u"padding:6px 18px;"_s);
        c->addWidget(m_refreshButton, 0, Qt::AlignHCenter);
        c->addStretch(1);
        connect(m_refreshButton, &QPushButton::clicked, this, [this] {
            if (const auto id = shopId())
                _refreshReport(*id);
        });
    }
    m_stack->addWidget(m_emptyPage);

    m_tabPages = new QStackedWidget(m_stack);
    m_tabPages->addWidget(buildSummary(m_tabPages));
    // The lookup may be called after the screen has been destroyed, so it holds a guarded pointer
    // and answers with noName in that case instead of calling into a dead object.
    QPointer<InventoryValuationScreen> self(this);
    const BrandNameLookup lookup = [self](QString productId) {
        return self ? self->_getProductBrandName(std::move(productId)) : noName();
    };
    m_products = new ValuationProductsPage(lookup, m_tabPages);
    m_tabPages->addWidget(m_products);
    m_categories = new ValuationCategoriesPage(m_tabPages);
    m_tabPages->addWidget(m_categories);
    m_stack->addWidget(m_tabPages);
    column->addWidget(m_stack, 1);
    // Tab and page are matched by index alone, so the pages must be added in the order buildHeader
    // adds its tabs: summary, products, categories. The connection is made here because the bar is
    // built before the tab pages exist.
    connect(m_tabBar, &QTabBar::currentChanged, m_tabPages, &QStackedWidget::setCurrentIndex);

    if (m_services.shop)
        connect(m_services.shop, &CurrentShopSource::shopStateChanged, this, &InventoryValuationScreen::followShop);
    // The signal reports later changes only, so the present shop is taken up by hand. This has to
    // stay last, since it may fill and show any of the widgets built above.
    followShop();
}

// Builds the title row and the tab bar. It runs before the stacked pages are created, so nothing
// here may touch them directly; the handlers connected here reach them only once the user acts.
void InventoryValuationScreen::buildHeader(QVBoxLayout *column)
{
    auto *bar = new QFrame(this);
    bar->setObjectName(u"valuationBar"_s);
    bar->setStyleSheet(u"#valuationBar { background:#00695C; } #valuationBar QLabel { color:white; }"
                       "#valuationBar QLineEdit { border:none; background:rgba(255,255,255,40); color:white; padding:4px 8px; }"_s);
    auto *barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(12, 6, 12, 0);
    auto *row = new QHBoxLayout();
    m_title = new QLabel(kTitle, bar);
    m_title->setStyleSheet(u"font-size:19px; font-weight:bold;"_s);
    row->addWidget(m_title, 1);
    m_search = new QLineEdit(bar);
    m_search->setObjectName(u"valuationSearch"_s);
    m_search->setPlaceholderText(u"بحث عن منتج..."_s);
    m_search->setFrame(false);
    // The field shares the row with the title and has the same stretch, and setSearching swaps the
    // two, so one of them is visible at a time.
    m_search->hide();
    row->addWidget(m_search, 1);
    connect(m_search, &QLineEdit::textChanged, this, &InventoryValuationScreen::applySearch);

    m_searchToggle = barButton(u"search"_s, u"إغلاق"_s, bar);
    m_searchToggle->setObjectName(u"searchToggle"_s);
    connect(m_searchToggle, &QToolButton::clicked, this, [this] { setSearching(!m_searching); });
    row->addWidget(m_searchToggle);
    m_dateButton = barButton(u"date_range"_s, u"تحديد نطاق التاريخ"_s, bar);
    m_dateButton->setObjectName(u"dateRangeButton"_s);
    connect(m_dateButton, &QToolButton::clicked, this, [this] {
        if (const auto id = shopId())
            _selectDateRange(*id);
    });
    row->addWidget(m_dateButton);
    m_exportButton = barButton(u"file_download"_s, u"تصدير التقرير"_s, bar);
    m_exportButton->setObjectName(u"exportButton"_s);
    m_exportButton->setPopupMode(QToolButton::InstantPopup);
    m_exportMenu = new QMenu(m_exportButton);
    QAction *excel = m_exportMenu->addAction(u"تصدير إلى Excel"_s);
    QAction *csv = m_exportMenu->addAction(u"تصدير CSV (متقدم)"_s);
    connect(excel, &QAction::triggered, this, [this] {
        if (const auto id = shopId())
            _exportReportExcel(*id);
    });
    connect(csv, &QAction::triggered, this, [this] {
        if (const auto id = shopId())
            _exportReport(*id);
    });
    m_exportButton->setMenu(m_exportMenu);
    row->addWidget(m_exportButton);
    barColumn->addLayout(row);

    m_tabBar = new QTabBar(bar);
    m_tabBar->setObjectName(u"valuationTabs"_s);
    m_tabBar->setExpanding(true);
    m_tabBar->setDrawBase(false);
    m_tabBar->setStyleSheet(u"QTabBar::tab { color:rgba(255,255,255,190); padding:8px 14px; background:transparent; }"
                            "QTabBar::tab:selected { color:white; border-bottom:3px solid white; font-weight:bold; }"_s);
    m_tabBar->addTab(u"الملخص"_s);
    m_tabBar->addTab(u"المنتجات"_s);
    m_tabBar->addTab(u"الفئات"_s);
    barColumn->addWidget(m_tabBar);
    column->addWidget(bar);
}

// Lays out the summary without any figures. Both notice boxes and the three host layouts wait for
// fillReport, and redraw keeps the tabs hidden until there is a report, so the unfilled state is
// not seen.
QWidget *InventoryValuationScreen::buildSummary(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget(scroll);
    auto *c = new QVBoxLayout(page);
    c->setContentsMargins(14, 12, 14, 14);
    c->setSpacing(10);

    m_generated = new QLabel(page);
    m_generated->setObjectName(u"generatedChip"_s);
    m_generated->setStyleSheet(u"background:#E0F2F1; color:#004D40; border-radius:12px; padding:4px 12px;"_s);
    c->addWidget(m_generated, 0, Qt::AlignRight);

    QFrame *zero = noticeBox(u"zeroCostBox"_s, u"#FFF8E1"_s, u"#FFB300"_s, page);
    {
        auto *row = new QHBoxLayout(zero);
        row->addWidget(MaterialIcons::label(u"warning"_s, QColor(0xFF, 0x8F, 0x00), 26, zero), 0, Qt::AlignTop);
        auto *text = new QVBoxLayout();
        m_zeroCostLine = new QLabel(zero);
        m_zeroCostLine->setStyleSheet(u"font-weight:bold; color:#E65100;"_s);
        text->addWidget(m_zeroCostLine);
        auto *hint = new QLabel(u"تأكد من تحديث تكلفة هذه المنتجات لدقة التقييم"_s, zero);
        hint->setWordWrap(true);
        text->addWidget(hint);
        row->addLayout(text, 1);
    }
    m_zeroCostBox = zero;
    c->addWidget(zero);

    QFrame *recon = noticeBox(u"reconciliationBox"_s, u"#F3E5F5"_s, u"#8E24AA"_s, page);
    {
        auto *row = new QHBoxLayout(recon);
        row->addWidget(MaterialIcons::label(u"sync_problem"_s, QColor(0x8E, 0x24, 0xAA), 26, recon), 0, Qt::AlignTop);
        auto *text = new QVBoxLayout();
        m_reconciliationLine = new QLabel(recon);
        m_reconciliationLine->setStyleSheet(u"font-weight:bold; color:#6A1B9A;"_s);
        text->addWidget(m_reconciliationLine);
        auto *hint = new QLabel(u"هناك اختلافات بين المخزون والطبقات المستهلكة. انقر على (i) للتفاصيل."_s, recon);
        hint->setWordWrap(true);
        text->addWidget(hint);
        row->addLayout(text, 1);
        m_reconciliationInfo = new QToolButton(recon);
        m_reconciliationInfo->setObjectName(u"reconciliationInfo"_s);
        m_reconciliationInfo->setIcon(MaterialIcons::icon(u"info"_s, QColor(0x8E, 0x24, 0xAA), 22));
        m_reconciliationInfo->setToolTip(u"معلومات"_s);
        m_reconciliationInfo->setAutoRaise(true);
        m_reconciliationInfo->setMinimumSize(36, 36);
        connect(m_reconciliationInfo, &QToolButton::clicked, this, &InventoryValuationScreen::openReconciliationDetails);
        row->addWidget(m_reconciliationInfo, 0, Qt::AlignTop);
    }
    m_reconciliationBox = recon;
    c->addWidget(recon);

    c->addWidget(heading(u"قيمة المخزون"_s, page));
    // The hosts mark fixed places between the headings. fillReport can drop and recreate their
    // contents for a new report without disturbing the order of the page.
    m_metricsHost = new QVBoxLayout();
    c->addLayout(m_metricsHost);
    c->addWidget(heading(u"المنتجات الأعلى قيمة"_s, page));
    m_topValueHost = new QVBoxLayout();
    c->addLayout(m_topValueHost);
    c->addWidget(heading(u"منتجات منخفضة المخزون، عالية القيمة"_s, page));
    m_lowStockHost = new QVBoxLayout();
    c->addLayout(m_lowStockHost);
    c->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

std::optional<QString> InventoryValuationScreen::shopId() const
{
    return currentShopId(m_services.shop);
}

// The controller is replaced only when a shop is present and its id differs from the controller's.
// If the shop goes away, the old controller stays and redraw covers it with the no-shop page; when
// the same shop returns, its controller and report are still there.
void InventoryValuationScreen::followShop()
{
    const std::optional<QString> id = shopId();
    if (id && (!m_controller || m_controller->shopId() != *id)) {
        // Without this, a report still running for the previous shop would keep triggering
        // fillReport and redraw on this screen.
        if (m_controller)
            disconnect(m_controller.get(), nullptr, this, nullptr);
        m_controller = m_services.controller ? m_services.controller(*id) : nullptr;
        if (m_controller) {
            connect(m_controller.get(), &InventoryValuationController::stateChanged, this, [this] {
                fillReport();
                redraw();
            });
            // A controller may already hold a report when it arrives, and no signal would announce
            // that, so the widgets are filled now.
            fillReport();
        }
    }
    redraw();
}

void InventoryValuationScreen::setBody(Body body, QWidget *page)
{
    m_body = body;
    m_stack->setCurrentWidget(page);
}

QWidget *InventoryValuationScreen::currentBodyWidget() const { return m_stack->currentWidget(); }

// The casts rely on the constructor having created both pages as ErrorMessageWidget. Outside the
// two error bodies there is no retry button and the result is null.
QWidget *InventoryValuationScreen::retryButton() const
{
    if (m_body == Body::shopError)
        return static_cast<ErrorMessageWidget *>(m_shopErrorPage)->retryButton();
    if (m_body == Body::reportError)
        return static_cast<ErrorMessageWidget *>(m_reportErrorPage)->retryButton();
    return nullptr;
}

// Picks the page by the first condition that holds, so the order of the tests matters. The shop's
// state comes before the report's, because a controller kept from earlier may still hold a report
// while no shop is loaded.
void InventoryValuationScreen::redraw()
{
    const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::none();
    const bool withShop = shop.status == LoadStatus::loaded && shop.shop.has_value();
    m_dateButton->setVisible(withShop);
    m_exportButton->setVisible(withShop);
    m_actionButton = nullptr;
    if (shop.status == LoadStatus::loading)
        return setBody(Body::shopLoading, m_spinner);
    if (shop.status == LoadStatus::failed)
        return setBody(Body::shopError, m_shopErrorPage);
    if (!withShop || !m_controller)
        return setBody(Body::noShop, m_noShop);
    const InventoryValuationState &s = m_controller->state();
    // Loading and error are tested before the report: during a refresh the state may still carry
    // the previous report, and the spinner or the message must win over it.
    if (s.isLoading)
        return setBody(Body::reportLoading, m_spinner);
    if (s.errorMessage)
        return setBody(Body::reportError, m_reportErrorPage);
    if (!s.report) {
        m_actionButton = m_generateButton;
        return setBody(Body::noReport, m_noReportPage);
    }
    // A report without products gets its own page with a refresh button instead of tabs full of
    // empty lists.
    if (s.report->products.isEmpty()) {
        m_actionButton = m_refreshButton;
        return setBody(Body::emptyReport, m_emptyPage);
    }
    setBody(Body::tabs, m_tabPages);
}

// Rewrites the widgets from the controller's report. Without a report it leaves them as they are,
// which does no harm because redraw then shows another page. It does not choose the page itself,
// so callers follow it with redraw.
void InventoryValuationScreen::fillReport()
{
    if (!m_controller || !m_controller->state().report)
        return;
    const InventoryValuationState &s = m_controller->state();
    const InventoryValuationReport &r = *s.report;
    m_generated->setText(u"✅ انتسجّل التقرير في "_s + ReportDateText::yMMMEd(r.generatedAt));
    m_zeroCostBox->setVisible(!s.zeroCostProducts.isEmpty());
    m_zeroCostLine->setText(u"تنبيه: يوجد %1 من المنتجات بتكلفة صفرية"_s.arg(s.zeroCostProducts.size()));
    m_reconciliationBox->setVisible(!s.reconciliationIssues.isEmpty());
    m_reconciliationLine->setText(u"مشكلات في المطابقة: %1 من المنتجات"_s.arg(s.reconciliationIssues.size()));

    // Deleting a card also takes it out of its layout. What remains in the host is the nested row
    // that held two of the cards; the loop below removes it, otherwise one empty row would be
    // added with each refill. Deleting layout items does not delete widgets, so both steps are
    // needed.
    for (CompactMetricCard *card : std::as_const(m_metrics))
        delete card;
    m_metrics.clear();
    QWidget *page = m_generated->parentWidget();
    m_metrics.append(new CompactMetricCard(u"قيمة المخزون (د.ع)"_s, formatAmount(r.totalValue, kIqd),
                                           u"account_balance"_s, QColor(0x2E, 0x7D, 0x32), page));
    m_metrics.append(new CompactMetricCard(u"عدد المنتجات"_s, QString::number(r.productCount), u"category"_s,
                                           QColor(0x15, 0x65, 0xC0), page));
    m_metrics.append(new CompactMetricCard(u"إجمالي الكمية (وحدات مخزون)"_s, QString::number(r.totalQuantity),
                                           u"inventory"_s, QColor(0xEF, 0x6C, 0x00), page));
    while (QLayoutItem *old = m_metricsHost->takeAt(0))
        delete old;
    m_metricsHost->addWidget(m_metrics.at(0));
    auto *pair = new QHBoxLayout();
    pair->addWidget(m_metrics.at(1), 1);
    pair->addWidget(m_metrics.at(2), 1);
    m_metricsHost->addLayout(pair);

    QPointer<InventoryValuationScreen> self(this);
    const BrandNameLookup lookup = [self](QString productId) {
        return self ? self->_getProductBrandName(std::move(productId)) : noName();
    };
    delete m_topValue;
    delete m_lowStock;
    m_topValue = new ValuationTopList(r.products, lookup, page);
    m_topValue->setObjectName(u"topValueList"_s);
    m_topValueHost->addWidget(m_topValue);
    // Only the quantity decides here: a product with 4 goes in, one with 5 stays out, and zero or
    // negative quantities go in as well. The products keep the report's order.
    QList<ProductValuation> low;
    for (const ProductValuation &p : r.products) {
        if (p.quantity < 5)
            low.append(p);
    }
    m_lowStock = new ValuationTopList(low, lookup, page);
    m_lowStock->setObjectName(u"lowStockList"_s);
    m_lowStockHost->addWidget(m_lowStock);

    m_categories->show(r.categories);
    // The product page is filled through the search, so a filter that is in use survives a refresh
    // of the report.
    applySearch();
}

// The flag is set first because clearing the field emits textChanged, which runs applySearch at
// once and must already see the new mode.
void InventoryValuationScreen::setSearching(bool searching)
{
    m_searching = searching;
    m_title->setVisible(!searching);
    m_search->setVisible(searching);
    m_searchToggle->setIcon(MaterialIcons::icon(searching ? u"close"_s : u"search"_s, Qt::white, 22));
    if (searching) {
        m_search->setFocus();
    } else {
        // Off clears the text, so the next search starts empty.
        m_search->clear();
    }
    // Needed although textChanged also leads here: when the field was already empty, clearing it
    // emits nothing.
    applySearch();
}

// Filters the product page only; the summary and the categories keep showing the whole report.
// With the search closed or the field empty the full list is shown. Typing "TEA" gives the key
// "tea", which finds a product named "Green Tea".
void InventoryValuationScreen::applySearch()
{
    if (!m_controller || !m_controller->state().report)
        return;
    const QList<ProductValuation> &all = m_controller->state().report->products;
    const QString key = m_search->text().toLower();
    if (!m_searching || key.isEmpty()) {
        m_products->show(all);
        return;
    }
    QList<ProductValuation> matching;
    for (const ProductValuation &p : all) {
        // Names fold case; barcodes are compared as stored.
        if (p.productName.toLower().contains(key) || (p.barcode && p.barcode->contains(key)))
            matching.append(p);
    }
    m_products->show(matching);
}

// Starts the report without waiting for it; the outcome comes back through the controller's
// stateChanged signal. The id check matters for callers that held on to an id for a while, such as
// the date picker: if the shop has changed since, nothing is started.
void InventoryValuationScreen::_refreshReport(const QString &shopId)
{
    if (m_controller && m_controller->shopId() == shopId)
        startDetached(m_controller->generateReport(true), u"inventory valuation"_s);
}

void InventoryValuationScreen::_selectDateRange(const QString &shopId)
{
    const QDate today = ShopDateUtils::todayInIraq(*m_services.clock).date();
    // The start is clamped first because it becomes the lower bound of the end, which keeps the
    // range in order and within the picker's limits. With today the 10th, a stored range from the
    // 5th to the 20th opens as the 5th to the 10th.
    const QDate start = std::clamp(m_rangeStart, kFirstSelectable, today);
    const QDate end = std::clamp(m_rangeEnd, start, today);
    auto *picker = new DateRangePickerDialog(kFirstSelectable, today, start, end, this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    m_picker = picker;
    // The dialog does not block, so the shop can change while it is open; the id is captured by
    // value to tie the choice to the shop it was opened for. Deletion on close is deferred to the
    // event loop, so the picker's dates can still be read here.
    connect(picker, &QDialog::accepted, this, [this, picker, shopId] {
        // The valuation has no period: a new range only regenerates the present stock.
        m_rangeStart = picker->startDate();
        m_rangeEnd = picker->endDate();
        _refreshReport(shopId);
    });
    picker->open();
}

// Offers three outcomes: a returned true or false chooses between the done and failed messages,
// and an exception is logged and shown as an export error.
void InventoryValuationScreen::_exportReportExcel(const QString &shopId)
{
    // The local copy keeps the controller alive until the export returns, even if events handled
    // meanwhile switch the shop and replace m_controller. The guarded pointer below covers the
    // other case, the screen being closed, where no message may be shown on it.
    const std::shared_ptr<InventoryValuationController> controller = m_controller;
    if (!controller || controller->shopId() != shopId)
        return;
    QPointer<InventoryValuationScreen> self(this);
    try {
        const bool saved = controller->exportReportToExcel();
        if (!self)
            return;
        showSnackBar(this, saved ? kExcelDone : kExcelFailed, saved ? ToastKind::success : ToastKind::error);
    } catch (const std::exception &e) {
        qCWarning(lcValuationScreen) << "spreadsheet export failed:" << e.what();
        if (self)
            showSnackBar(this, kExportError, ToastKind::error, std::chrono::seconds(4));
    }
}

// Holds the controller and guards the screen in the same way as the spreadsheet export. Here the
// done message follows whenever the call returns without an exception.
void InventoryValuationScreen::_exportReport(const QString &shopId)
{
    const std::shared_ptr<InventoryValuationController> controller = m_controller;
    if (!controller || controller->shopId() != shopId)
        return;
    QPointer<InventoryValuationScreen> self(this);
    try {
        controller->exportReportToCSV();
        if (self)
            showSnackBar(this, kCsvDone, ToastKind::success, std::chrono::seconds(4));
    } catch (const std::exception &e) {
        qCWarning(lcValuationScreen) << "CSV export failed:" << e.what();
        if (self)
            showSnackBar(this, kExportError, ToastKind::error, std::chrono::seconds(4));
    }
}

// Reads the product, then the brand its brandId points to. A missing shop, reader, product,
// brandId or brand gives no name, and so does a failed read, so callers need not handle exceptions
// from the reads. The id is taken by value because the coroutine outlives the call that started
// it.
QCoro::Task<std::optional<QString>> InventoryValuationScreen::_getProductBrandName(QString productId)
{
    const std::optional<QString> shop = shopId();
    if (!shop || !m_services.product || !m_services.brand)
        co_return std::nullopt;
    // Copies: the screen may close while the reads run.
    const auto readProduct = m_services.product;
    const auto readBrand = m_services.brand;
    const QString shopCopy = *shop;
    try {
        // From the first co_await on, the screen may be gone, so no member may be used below this
        // point, only the copies and the coroutine's own parameter.
        const std::optional<Product> product = co_await readProduct(shopCopy, productId);
        if (!product || !product->brandId || product->brandId->isEmpty())
            co_return std::nullopt;
        const std::optional<Brand> brand = co_await readBrand(shopCopy, *product->brandId);
        if (!brand)
            co_return std::nullopt;
        co_return brand->name;
    } catch (const std::exception &e) {
        qCDebug(lcValuationScreen) << "no brand for" << productId << e.what();
    }
    co_return std::nullopt;
}

// Lists the issues as they stand when the dialog opens; a report that arrives later does not
// change an open dialog. The dialog opens without blocking and deletes itself when closed.
void InventoryValuationScreen::openReconciliationDetails()
{
    if (!m_controller)
        return;
    auto *dialog = new KitDialog(u"تفاصيل مشكلات المطابقة"_s, this);
    dialog->setObjectName(u"reconciliationDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    auto *titleRow = new QHBoxLayout();
    titleRow->addWidget(MaterialIcons::label(u"sync_problem"_s, QColor(0x8E, 0x24, 0xAA), 24, dialog));
    auto *title = new QLabel(u"تفاصيل مشكلات المطابقة"_s, dialog);
    title->setProperty("kitRole", u"dialogTitle"_s);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    auto *lines = new QVBoxLayout(list);
    for (const QString &issue : m_controller->state().reconciliationIssues) {
        // The texts are English: a left-to-right mark keeps them in reading order even where
        // they start with an Arabic name.
        auto *line = new QLabel(QChar(0x200E) + issue, list);
        line->setObjectName(u"reconciliationIssue"_s);
        // Qt mirrors AlignLeft in a right-to-left widget, so the direction is set as well to make
        // the alignment below mean the real left edge.
        line->setLayoutDirection(Qt::LeftToRight);
        line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(line);
    }
    // The stretch takes up the spare height, so a few issues stay together at the top instead of
    // spreading over the whole area.
    lines->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    auto *close = new QPushButton(u"إغلاق"_s, dialog);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addWidget(close, 0, Qt::AlignLeft);
    dialog->resize(560, 380);
    m_reconciliationDialog = dialog;
    dialog->open();
}

} // namespace norvale
