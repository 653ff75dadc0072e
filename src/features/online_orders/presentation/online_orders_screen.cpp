/*
 * Builds the owner's order inbox and keeps it in step with a live list of orders. The widgets are
 * built once; after that a change of the orders, the tab or the search text ends in refresh, which
 * picks the body's page, recounts the tab pills and fills the floating bar. The tab index and the
 * applied search text are the state that decides which orders are listed. Beside the display runs
 * the linking of orders to clients: one pass over the old orders per screen, then one attempt for
 * each later arrival that has no client.
 */
#include "features/online_orders/presentation/online_orders_screen.h"

#include "core/base/async.h"
#include "features/online_orders/presentation/online_order_texts.h"
#include "features/online_orders/presentation/widgets/order_card.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/tavo_control_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLoggingCategory>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcOrdersScreen, "norvale.online_orders.screen")

namespace norvale {

namespace {

// The block under the bar that holds the search and the tabs: 110 high, which the bar reads
// from its size hint.
class SearchAndTabsBlock final : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {QWidget::sizeHint().width(), 110}; }
};

// A tab's number is its index here, and m_tabs, m_pills and the labels in buildContent follow the
// same order. A new or moved tab must change in both this array and the labels, or a button would
// filter and count by another tab's rule.
constexpr OrdersTab kTabs[] = {OrdersTab::all, OrdersTab::pending, OrdersTab::inProgress, OrdersTab::delivered};

// The page the gate shows in place of the inbox when the store feature is off: the same title bar,
// with the text centred in all the room below it.
QWidget *plainScreen(const QString &title, const QString &text, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new TavoControlPanel({title, {}, u"shopping_bag"_s, {}, nullptr, QColor(0xFF0D47A1u), nullptr}, page));
    auto *label = new QLabel(text, page);
    label->setObjectName(u"featureOffText"_s);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(u"font-size:16px; color:#616161;"_s);
    column->addWidget(label, 1);
    return page;
}

} // namespace

OnlineOrdersScreen::OnlineOrdersScreen(Services services, QWidget *parent) : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"OnlineOrdersScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    // The default must be in place before buildContent, which dereferences the clock for the
    // cards; the search delay and today's figures use it later without a check.
    if (!m_services.clock)
        m_services.clock = &Clock::system();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QWidget *content = buildContent();
    m_gate = new FeatureGate(m_services.shop, AppFeature::onlineStore, FeatureGate::Rule::unlessOff, content,
                             plainScreen(kTitle, kFeatureOff, nullptr), this);
    column->addWidget(m_gate);
    // Without an orders source the screen still works, as an empty inbox: refresh checks for the
    // null itself, and linkArrivals can run only through this connection.
    if (m_services.orders) {
        connect(m_services.orders.get(), &ShopOnlineOrders::changed, this, &OnlineOrdersScreen::refresh);
        connect(m_services.orders.get(), &ShopOnlineOrders::ordersArrived, this, &OnlineOrdersScreen::linkArrivals);
    }
    // The signal reports later changes only, so whatever the source already holds is drawn here.
    refresh();
    // After the first frame, as the screen's own start.
    QTimer::singleShot(0, this, &OnlineOrdersScreen::_runCustomerLinking);
}

OnlineOrdersScreen::~OnlineOrdersScreen()
{
    *m_alive = false;
    // A search still waiting for its delay must not run on a screen that is being destroyed, since
    // its callback writes the search text and calls refresh.
    _debounce.cancel();
}

// Builds what the gate guards: the title bar with search and tabs, a stack of four body pages, and
// the floating bar over them. The page pointers stored here are what refresh switches between and
// what bodyState compares, so every page must be in the stack before the first refresh.
QWidget *OnlineOrdersScreen::buildContent()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bottom = new SearchAndTabsBlock;
    bottom->setFixedHeight(110);
    auto *bottomColumn = new QVBoxLayout(bottom);
    bottomColumn->setContentsMargins(12, 6, 12, 0);
    m_search = new QLineEdit(bottom);
    m_search->setObjectName(u"ordersSearch"_s);
    m_search->setPlaceholderText(kSearchHint);
    m_search->addAction(MaterialIcons::icon(u"search"_s, QColor(0xFF757575u), 20), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(42);
    m_search->setStyleSheet(u"QLineEdit { background:white; border:none; border-radius:10px; padding:0 8px; font-size:14px; }"_s);
    // textEdited fires for the user's typing only; a setText from code changes the field without
    // starting a search.
    connect(m_search, &QLineEdit::textEdited, this, &OnlineOrdersScreen::onSearchEdited);
    bottomColumn->addWidget(m_search);
    auto *tabRow = new QHBoxLayout;
    tabRow->setSpacing(4);
    const QStringList labels{u"الكل"_s, u"قيد الانتظار"_s, u"قيد المعالجة"_s, u"موصّل"_s};
    // The index passed on becomes the tab's number, and _buildTab appends to m_tabs and m_pills,
    // so the tabs must be built in ascending order.
    for (int i = 0; i < labels.size(); ++i)
        tabRow->addWidget(_buildTab(labels[i], i, bottom), 1);
    bottomColumn->addLayout(tabRow);

    column->addWidget(new TavoControlPanel({kTitle, u"إدارة طلبات المتجر الإلكتروني"_s, u"shopping_bag"_s, {}, nullptr,
                                            QColor(0xFF0D47A1u), bottom},
                                           content));

    m_body = new QStackedWidget(content);
    m_loading = new QWidget(m_body);
    auto *loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->addStretch(1);
    auto *spinner = new LoadingSpinner(m_loading);
    spinner->setObjectName(u"ordersSpinner"_s);
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    loadingColumn->addStretch(1);
    m_body->addWidget(m_loading);
    m_error = _buildErrorState();
    m_body->addWidget(m_error);
    m_empty = new FriendlyEmptyState({u"🛍️"_s, u"ما في طلبات بعد"_s, u"سيظهر هنا جميع الطلبات الواردة من المتجر الإلكتروني"_s,
                                      {}, {}, false},
                                     m_body);
    m_body->addWidget(m_empty);
    // The list page has a stack of its own, so a search without matches swaps only the list for a
    // hint, while m_empty stands for a shop with no orders at all.
    m_listPage = new QWidget(m_body);
    auto *listColumn = new QVBoxLayout(m_listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    m_listStack = new QStackedWidget(m_listPage);
    m_list = new QListView(m_listStack);
    m_list->setObjectName(u"ordersList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Clicks need no selection here: the clicked signal is still emitted and carries the index.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Uniform sizes would let the view apply one card's height to all rows, while cards may differ
    // in height.
    m_list->setUniformItemSizes(false);
    m_list->setStyleSheet(u"QListView { background:#F5F5F5; }"_s);
    m_model = new OrderListModel(m_list);
    m_list->setModel(m_model);
    // The delegate is given the model and the clock, so both must exist before it.
    m_card = new OrderCard(m_model, *m_services.clock, m_list);
    m_list->setItemDelegate(m_card);
    // The row is looked up in the model at the time of the click, and a row with no order is
    // ignored.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (const OnlineOrder *order = m_model->orderAt(index.row()))
            _showOrderDetails(*order);
    });
    connect(m_card, &OrderCard::callRequested, this, [this](const OnlineOrder &order) {
        OrderDetailsDialog::openCall(m_services.dialog.urlOpener, this, order.customer.phone);
    });
    m_listStack->addWidget(m_list);
    m_noResults = new FriendlyEmptyState({u"🔍"_s, u"ما في نتائج"_s, u"جرب البحث بكلمات أخرى"_s, {}, {}, true}, m_listStack);
    m_listStack->addWidget(m_noResults);
    listColumn->addWidget(m_listStack);
    // Room under the last card for the floating bar.
    listColumn->addSpacing(84);
    m_body->addWidget(m_listPage);
    column->addWidget(m_body, 1);

    // The bar belongs to no layout, so that it can float over the list. It is therefore parented
    // and raised by hand, and the event filter on the content is what moves it when the content is
    // resized or shown.
    m_stats = _buildFloatingStats();
    m_stats->setParent(content);
    m_stats->raise();
    content->installEventFilter(this);
    return content;
}

// Builds one tab and registers its button and count pill under the next free index, which must
// equal the number passed as tab. The pill starts hidden; refresh gives it a count.
QPushButton *OnlineOrdersScreen::_buildTab(const QString &label, int tab, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(u"ordersTab%1"_s.arg(tab));
    button->setCheckable(true);
    button->setChecked(tab == m_tab);
    button->setMinimumHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QPushButton { background:transparent; border:none; border-bottom:3px solid transparent; }"
                          " QPushButton:checked { border-bottom:3px solid white; }"_s);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(4);
    row->addStretch(1);
    auto *text = new ElidedLabel(label, button);
    text->setStyleSheet(u"color:white; font-weight:bold; font-size:13px; background:transparent;"_s);
    text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The label and the pill cover part of the button, so mouse events pass through them;
    // otherwise a click on the text would not reach the tab.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text);
    auto *pill = new QLabel(button);
    pill->setObjectName(u"tabPill"_s);
    pill->setAlignment(Qt::AlignCenter);
    pill->setMinimumWidth(22);
    pill->setStyleSheet(u"QLabel { background:white; color:#0D47A1; border-radius:9px; padding:0 5px; font-size:11px;"
                        " font-weight:bold; }"_s);
    pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    pill->hide();
    row->addWidget(pill);
    row->addStretch(1);
    // A checkable button toggles itself when clicked. setCurrentTab then sets the checked state of
    // all tabs again, so a click on the current tab leaves it checked.
    connect(button, &QPushButton::clicked, this, [this, tab] { setCurrentTab(tab); });
    m_tabs.append(button);
    m_pills.append(pill);
    return button;
}

// Builds the page with an empty message label; refresh fills in the source's error text just
// before it shows the page.
QWidget *OnlineOrdersScreen::_buildErrorState()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(MaterialIcons::label(u"error_outline"_s, QColor(0xFFE53935u), 64, page), 0, Qt::AlignCenter);
    auto *title = new QLabel(u"صار خطأ — جرب مرة ثانية"_s, page);
    title->setStyleSheet(u"font-weight:bold; font-size:17px;"_s);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    m_errorMessage = new QLabel(page);
    m_errorMessage->setObjectName(u"ordersErrorMessage"_s);
    m_errorMessage->setStyleSheet(u"color:#757575;"_s);
    m_errorMessage->setAlignment(Qt::AlignCenter);
    m_errorMessage->setWordWrap(true);
    column->addWidget(m_errorMessage);
    m_retry = new QPushButton(MaterialIcons::icon(u"refresh"_s, Qt::white, 20), u"إعادة المحاولة"_s, page);
    m_retry->setObjectName(u"ordersRetry"_s);
    m_retry->setStyleSheet(u"QPushButton { background:#1976D2; color:white; border:none; border-radius:8px; padding:8px 18px;"
                           " font-weight:bold; }"_s);
    // Only asks the source again. The screen does not switch pages here: it follows when the
    // source signals a change.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_services.orders)
            m_services.orders->retry();
    });
    column->addWidget(m_retry, 0, Qt::AlignCenter);
    column->addStretch(1);
    return page;
}

QWidget *OnlineOrdersScreen::_buildFloatingStats()
{
    auto *bar = new QFrame;
    bar->setObjectName(u"floatingStats"_s);
    bar->setStyleSheet(u"QFrame#floatingStats { background:white; border:1px solid #E0E0E0; border-radius:16px; }"
                       " QLabel { border:none; background:transparent; }"_s);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(_buildStatItem(QColor(0xFFFB8C00u), u"pending_actions"_s, u"قيد الانتظار"_s, &m_statPending, bar), 1);
    const auto line = [bar] {
        auto *divider = new QFrame(bar);
        divider->setFrameShape(QFrame::VLine);
        divider->setStyleSheet(u"color:#E0E0E0;"_s);
        return divider;
    };
    row->addWidget(line());
    row->addWidget(_buildStatItem(QColor(0xFF1E88E5u), u"today"_s, u"طلبات اليوم"_s, &m_statToday, bar), 1);
    row->addWidget(line());
    row->addWidget(_buildStatItem(QColor(0xFF43A047u), u"payments"_s, u"إيرادات اليوم"_s, &m_statRevenue, bar), 1);
    return bar;
}

// Builds one figure with its caption and hands the number's label back through value, so that
// refresh can rewrite it. The pointer must not be null. The number's colour is derived from the
// icon's colour for reading on white.
QWidget *OnlineOrdersScreen::_buildStatItem(const QColor &colour, const QString &icon, const QString &caption,
                                            QLabel **value, QWidget *parent)
{
    auto *item = new QWidget(parent);
    auto *column = new QVBoxLayout(item);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(MaterialIcons::label(icon, colour, 18, item));
    *value = new QLabel(u"0"_s, item);
    (*value)->setStyleSheet(u"font-weight:bold; font-size:17px; color:%1;"_s.arg(readableOn(colour, Qt::white).name()));
    top->addWidget(*value);
    top->addStretch(1);
    column->addLayout(top);
    auto *label = new QLabel(caption, item);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(u"color:#757575; font-size:12px;"_s);
    column->addWidget(label);
    return item;
}

// Redraws everything that depends on the orders, the tab or the search, from the source's present
// state. It keeps no record of what was drawn before, so it can be called again at any time after
// buildContent.
void OnlineOrdersScreen::refresh()
{
    // No source counts as loaded data with no orders, which leads to the empty page rather than an
    // endless spinner.
    const ShopOnlineOrders::Status status = m_services.orders ? m_services.orders->status() : ShopOnlineOrders::Status::data;
    const QList<OnlineOrder> orders = m_services.orders ? m_services.orders->orders() : QList<OnlineOrder>{};
    const bool hasData = status == ShopOnlineOrders::Status::data;
    for (int i = 0; i < m_pills.size(); ++i) {
        // The pills count the whole list and ignore the search. While loading or after an error
        // the count is 0, which hides the pill, so no old number stays beside the spinner.
        const int count = hasData ? OnlineOrdersFigures::tabCount(orders, kTabs[i]) : 0;
        m_pills[i]->setText(QString::number(count));
        m_pills[i]->setVisible(count > 0);
    }
    if (status == ShopOnlineOrders::Status::loading) {
        m_body->setCurrentWidget(m_loading);
    } else if (status == ShopOnlineOrders::Status::error) {
        // No null check is needed: without a source the status is data, so this branch implies
        // that one exists.
        m_errorMessage->setText(m_services.orders->errorMessage());
        m_body->setCurrentWidget(m_error);
    } else if (orders.isEmpty()) {
        m_body->setCurrentWidget(m_empty);
    } else {
        m_body->setCurrentWidget(m_listPage);
        _buildOrdersList();
    }
    m_stats->setVisible(hasData);
    if (hasData) {
        // Without a rate source a dollar counts as 1500 dinars, so a delivered 10 dollar order
        // made today adds 15000 to the revenue.
        const double rate = m_services.usdToIqdRate ? m_services.usdToIqdRate() : 1500.0;
        const OrdersTodayFigures figures = OnlineOrdersFigures::today(orders, *m_services.clock, rate);
        m_statPending->setText(QString::number(figures.pending));
        m_statToday->setText(QString::number(figures.createdToday));
        m_statRevenue->setText(QString::number(std::llround(figures.revenueIqd)) + u" د"_s);
        // Placed after the texts are set, because the bar's height is taken from its size hint.
        placeStats();
    }
}

// Fills the list with the current tab's orders that match the applied search. It dereferences the
// source unchecked, so call it only when there is one; refresh gets here only with a list that is
// not empty.
void OnlineOrdersScreen::_buildOrdersList()
{
    const QList<OnlineOrder> &orders = m_services.orders->orders();
    QList<OnlineOrder> shown = OnlineOrdersFigures::tabOrders(orders, kTabs[m_tab], _searchQuery);
    if (shown.isEmpty()) {
        // The model is emptied as well, so it does not go on holding the orders of the previous
        // filter behind the hint.
        m_model->setOrders({});
        m_listStack->setCurrentWidget(m_noResults);
        return;
    }
    m_model->setOrders(std::move(shown));
    m_listStack->setCurrentWidget(m_list);
}

void OnlineOrdersScreen::setCurrentTab(int tab)
{
    // A number outside the tabs changes nothing, which keeps m_tab a valid index into kTabs.
    if (tab < 0 || tab >= m_tabs.size())
        return;
    m_tab = tab;
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setChecked(i == tab);
    refresh();
}

int OnlineOrdersScreen::tabPillCount(int tab) const
{
    // isVisibleTo asks whether the pill would show if its tab did, so the count is right even
    // while the screen itself is hidden; isVisible would report false then.
    if (tab < 0 || tab >= m_pills.size() || !m_pills[tab]->isVisibleTo(m_tabs[tab]))
        return 0;
    return m_pills[tab]->text().toInt();
}

QPushButton *OnlineOrdersScreen::tabButton(int tab) const { return tab >= 0 && tab < m_tabs.size() ? m_tabs[tab] : nullptr; }

QLineEdit *OnlineOrdersScreen::searchField() const { return m_search; }

QString OnlineOrdersScreen::bodyState() const
{
    // The gate comes first, because the body's stack keeps its current page even when the gate
    // shows the other screen.
    if (m_gate->showing() != FeatureGate::Showing::child)
        return u"featureOff"_s;
    QWidget *current = m_body->currentWidget();
    if (current == m_loading)
        return u"loading"_s;
    if (current == m_error)
        return u"error"_s;
    if (current == m_empty)
        return u"empty"_s;
    return m_listStack->currentWidget() == m_list ? u"list"_s : u"noResults"_s;
}

QStringList OnlineOrdersScreen::statValues() const
{
    return {m_statPending->text(), m_statToday->text(), m_statRevenue->text()};
}

// Each edit cancels the waiting search and starts the delay anew. With edits at 0, 100 and 250 ms,
// a single search runs at about 550 ms, with the last text. Until then _searchQuery holds the old
// text, so a refresh caused by new orders still filters by it.
void OnlineOrdersScreen::onSearchEdited(const QString &text)
{
    _debounce.cancel();
    _debounce = m_services.clock->callAfter(kSearchDebounce, this, [this, text] {
        _searchQuery = text;
        refresh();
    });
}

void OnlineOrdersScreen::_showOrderDetails(const OnlineOrder &order)
{
    // One dialog at a time: a second click is ignored while the first is open. The dialog deletes
    // itself on close, which clears the QPointer and lets the next card open.
    if (m_dialog)
        return;
    auto *dialog = new OrderDetailsDialog(m_services.dialog, order, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    dialog->open();
}

// Starts the backfill of the shop's old orders, at most once per screen. It needs a shop with an
// id and the service; without either nothing is started, and m_backfillRuns counts only the real
// starts.
void OnlineOrdersScreen::_runCustomerLinking()
{
    if (_hasRunLinking)
        return;
    _hasRunLinking = true;
    const ShopState state = m_services.shop ? m_services.shop->shopState() : ShopState::none();
    if (!state.shop || state.shop->id.isEmpty() || !m_services.backfillExistingOrders)
        return;
    ++m_backfillRuns;
    const auto backfill = m_services.backfillExistingOrders;
    const QString shopId = state.shop->id;
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // its parameters into its own frame, while captures would vanish with the temporary lambda at
    // the first suspension. It uses nothing of the screen, so it does not depend on the screen
    // staying open.
    startDetached(
        [](std::function<QCoro::Task<int>(QString)> run, QString shop) -> QCoro::Task<void> {
            try {
                const int linked = co_await run(shop);
                qCInfo(lcOrdersScreen) << "orders linked to clients:" << linked;
            } catch (const std::exception &e) {
                // A failed backfill is only logged; the inbox works without the links.
                qCInfo(lcOrdersScreen) << "linking the old orders failed:" << e.what();
            }
        }(backfill, shopId),
        u"the online orders' client backfill"_s);
}

// Runs for each list that arrives and starts a link for the orders not seen before. If the first
// list holds A and B and the next one A, B and C, only C is considered. The source is used
// unchecked, since this is called by its own signal.
void OnlineOrdersScreen::linkArrivals()
{
    const QList<OnlineOrder> &orders = m_services.orders->orders();
    const QString shopId = m_services.orders->shopId();
    if (!m_seenFirstList) {
        // The first list is the backfill's to link.
        m_seenFirstList = true;
        for (const OnlineOrder &order : orders)
            m_seen.insert(order.id);
        return;
    }
    for (const OnlineOrder &order : orders) {
        if (m_seen.contains(order.id))
            continue;
        // Marked before the link starts and whatever its outcome, so later lists with the same
        // order start no second attempt, even after a failure.
        m_seen.insert(order.id);
        // Orders that already have a client need no link, but they were marked above and are not
        // looked at again.
        if (order.clientId || !m_services.tryLinkOrder || shopId.isEmpty())
            continue;
        // As in the backfill, the coroutine takes copies: the order refers into the source's list,
        // which may be replaced while the link is awaited.
        startDetached(
            [](auto link, QString shop, OnlineOrder arrived) -> QCoro::Task<void> {
                try {
                    co_await link(shop, arrived);
                } catch (const std::exception &e) {
                    qCInfo(lcOrdersScreen) << "linking order" << arrived.id << "failed:" << e.what();
                }
            }(m_services.tryLinkOrder, shopId, order),
            u"an arriving online order's client link"_s);
    }
}

// Centres the bar 14 above the content's bottom edge, at most 460 wide and with at least 12 free
// on each side. In a content of 800 by 600 a bar 60 high is 460 wide at x 170, y 526; in one 400
// wide it is 376 wide at x 12.
void OnlineOrdersScreen::placeStats()
{
    if (!m_stats || !m_stats->parentWidget())
        return;
    QWidget *host = m_stats->parentWidget();
    const int width = std::min(host->width() - 24, 460);
    const int height = m_stats->sizeHint().height();
    m_stats->setGeometry((host->width() - width) / 2, host->height() - height - 14, width, height);
    m_stats->raise();
}

bool OnlineOrdersScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Show is handled besides Resize so that the bar is also placed when the content appears
    // without a change of size. The event is then passed on, not consumed, so the content still
    // handles it.
    if (m_stats && watched == m_stats->parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeStats();
    return QWidget::eventFilter(watched, event);
}

} // namespace norvale
