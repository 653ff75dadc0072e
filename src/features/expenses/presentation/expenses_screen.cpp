/*
 * Runs a shop's expenses screen: an overview, a list and an analytics tab over one date range,
 * with export, a range picker and an add button. Shop id and range live in m_state, and a change
 * to either goes through refresh(), which starts a load() that fills the overview first and the
 * list second. start() finds the shop id and then looks up the open cash drawer session, without
 * which the add form does not open. The slow work runs in detached coroutines that hold the screen
 * through a QPointer and test it after waiting, since the screen can be closed meanwhile. A
 * generation number lets a load notice that a newer one has replaced it.
 */
#include "features/expenses/presentation/expenses_screen.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/images/local_image_service.h"
#include "core/images_ui/network_image_cache.h"
#include "core/images_ui/smart_image_widget.h"
#include "core/providers/clock_provider.h"
#include "features/authentication/data/auth_repository.h"
#include "features/authentication/data/auth_repository_provider.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/expenses/application/expense_providers.h"
#include "features/expenses/presentation/expense_analytics.h"
#include "features/expenses/presentation/expense_form_dialog.h"
#include "features/expenses/presentation/expense_list_model.h"
#include "shared/features/access_rules.h"
#include "shared/features/access_sources.h"
#include "shared/services/file_export_service_provider.h"
#include "shared/services/unified_excel_export_service.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/formatters.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/plain_text_label.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/unified_loading.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcExpensesScreen, "norvale.expenses.screen")

namespace norvale {

namespace {

QLabel *centredMessage(QWidget *parent)
{
    auto *label = plainTextLabel(QString(), u"color:#616161; font-size:15px;"_s, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// Gives the colour of both the bar and the share text on a category card. There is no default
// branch, so a compiler can warn about a category added without a colour; `other` falls through to
// the grey at the end.
QColor categoryColour(ExpenseCategory category)
{
    switch (category) {
    case ExpenseCategory::rent: return QColor(0xF4, 0x43, 0x36);
    case ExpenseCategory::utilities: return QColor(0x21, 0x96, 0xF3);
    case ExpenseCategory::salaries: return QColor(0x4C, 0xAF, 0x50);
    case ExpenseCategory::inventory: return QColor(0xFF, 0xC1, 0x07);
    case ExpenseCategory::marketing: return QColor(0x9C, 0x27, 0xB0);
    case ExpenseCategory::maintenance: return QColor(0x00, 0x96, 0x88);
    case ExpenseCategory::insurance: return QColor(0xE9, 0x1E, 0x63);
    case ExpenseCategory::taxes: return QColor(0x79, 0x55, 0x48);
    case ExpenseCategory::supplies: return QColor(0xFF, 0x98, 0x00);
    case ExpenseCategory::transportation: return QColor(0x3F, 0x51, 0xB5);
    case ExpenseCategory::other: break;
    }
    return QColor(0x9E, 0x9E, 0x9E);
}

QString wholeIqd(double amount)
{
    return IraqiFormatter::formatIqd(amount);
}

// The range's ends as Iraq calendar days, in the shop's date form.
QString chipDate(const Timestamp &at)
{
    return AppFormatters::formatDate(at.toDateTime());
}

} // namespace

// Builds the widgets first and starts reading last, because refresh() switches pages of the stacks
// and fills the analytics layout that the tab builders create. The add button belongs to no
// layout: it floats over the tabs and is placed by hand.
ExpensesScreen::ExpensesScreen(ProviderContainer &container, AppAccess access, Services services, QWidget *parent)
    : QWidget(parent), m_container(container), m_access(access), m_services(std::move(services)),
      m_clock(container.read(clockProvider))
{
    setObjectName(u"expensesScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    // The clock is read once, so both ends of the first range come from the same instant and its
    // length is exact.
    const Timestamp now = m_clock->now();
    m_state.startDate = Timestamp::fromMillis(now.toMillis() - kInitialRangeSeconds * 1000);
    m_state.endDate = now;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_exportButton = new QToolButton(this);
    m_exportButton->setObjectName(u"expensesExport"_s);
    m_exportButton->setToolTip(u"تصدير Excel"_s);
    m_exportButton->setAutoRaise(true);
    m_exportButton->setIcon(MaterialIcons::icon(u"file_download"_s, Qt::white, 22));
    connect(m_exportButton, &QToolButton::clicked, this, &ExpensesScreen::_exportToExcel);
    m_rangeButton = new QToolButton(this);
    m_rangeButton->setObjectName(u"expensesRange"_s);
    m_rangeButton->setToolTip(u"اختر نطاق التاريخ"_s);
    m_rangeButton->setAutoRaise(true);
    m_rangeButton->setIcon(MaterialIcons::icon(u"date_range"_s, Qt::white, 22));
    connect(m_rangeButton, &QToolButton::clicked, this, [this] { _showDateRangePicker(); });
    TavoControlPanel::Settings bar;
    bar.title = kTitle;
    bar.icon = u"receipt"_s;
    bar.actions = {m_exportButton, m_rangeButton};
    column->addWidget(new TavoControlPanel(bar, this));

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(u"expensesTabs"_s);
    m_tabs->setDocumentMode(true);
    m_tabs->addTab(_buildOverviewTab(), u"نظرة عامة"_s);
    m_tabs->addTab(_buildExpenseListTab(), u"المعاملات"_s);
    m_tabs->addTab(_buildAnalyticsTab(), u"تحليلات"_s);
    column->addWidget(m_tabs, 1);

    m_addButton = new QToolButton(this);
    m_addButton->setObjectName(u"expensesAdd"_s);
    m_addButton->setToolTip(u"إضافة مصروف جديد"_s);
    m_addButton->setIcon(MaterialIcons::icon(u"add"_s, Qt::white, 28));
    m_addButton->setIconSize(QSize(28, 28));
    m_addButton->setFixedSize(56, 56);
    m_addButton->setStyleSheet(u"QToolButton { background:#1976D2; border:none; border-radius:28px; }"
                               " QToolButton:hover { background:#1565C0; }"_s);
    connect(m_addButton, &QToolButton::clicked, this, [this] { _showAddExpenseDialog(); });

    // The add button follows who is looking: the shop, the account and its employee record.
    if (m_access.shop)
        connect(m_access.shop, &CurrentShopSource::shopStateChanged, this, &ExpensesScreen::updateAddButton);
    if (m_access.employee)
        connect(m_access.employee, &CurrentEmployeeSource::employeeStateChanged, this, &ExpensesScreen::updateAddButton);
    if (m_access.account)
        connect(m_access.account, &SignedInAccountSource::accountChanged, this, &ExpensesScreen::updateAddButton);
    updateAddButton();
    // There is no shop id yet, so this shows the loading pages and creates the first analytics
    // view without reading expenses.
    refresh();
    // Comes last because a QCoro task runs at once up to its first wait: when the shop is already
    // known, the id is set and refresh() runs again before the constructor returns.
    startDetached(start(this), u"expenses screen start"_s);
}

ExpensesScreen::~ExpensesScreen() = default;

// The order of adding matters, as refresh() and fillOverview() pick pages by number: 0 is loading,
// 1 the message, 2 the scrolled content.
QWidget *ExpensesScreen::_buildOverviewTab()
{
    m_overviewStack = new QStackedWidget(this);
    m_overviewStack->setObjectName(u"expensesOverview"_s);
    m_overviewStack->addWidget(new UnifiedLoading(m_overviewStack));
    m_overviewMessage = centredMessage(m_overviewStack);
    m_overviewStack->addWidget(m_overviewMessage);
    auto *scroll = new QScrollArea(m_overviewStack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_overviewContent = new QWidget(scroll);
    // Left empty here. fillOverview() fetches this layout back from the widget and casts it to
    // QVBoxLayout, so its kind must not change without that cast.
    new QVBoxLayout(m_overviewContent);
    scroll->setWidget(m_overviewContent);
    m_overviewStack->addWidget(scroll);
    return m_overviewStack;
}

// Pages are numbered by the order of adding: 0 loading, 1 the failure message, 2 the empty view,
// then the list itself, which fillList() selects by widget.
QWidget *ExpensesScreen::_buildExpenseListTab()
{
    m_listStack = new QStackedWidget(this);
    m_listStack->setObjectName(u"expensesList"_s);
    m_listStack->addWidget(new UnifiedLoading(m_listStack));
    m_listMessageLabel = centredMessage(m_listStack);
    m_listStack->addWidget(m_listMessageLabel);
    m_listEmpty = new FriendlyEmptyState(
        {u"💸"_s, u"ما في مصروفات لهذه الفترة"_s, u"اضغط على \"+\" لتسجيل مصروف جديد"_s, {}, {}, false}, m_listStack);
    m_listStack->addWidget(m_listEmpty);
    m_list = new QListView(m_listStack);
    m_list->setObjectName(u"expensesListView"_s);
    // Lets the view measure one row and reuse the result. It holds because ExpenseRowDelegate
    // gives each row the same height.
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_model = new ExpenseListModel(m_list);
    m_list->setModel(m_model);
    // The view does not take ownership of a delegate, so the parent given here is what frees it.
    m_list->setItemDelegate(new ExpenseRowDelegate(m_list));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { _showExpenseDetail(index.row()); });
    m_listStack->addWidget(m_list);
    return m_listStack;
}

// Gives just an empty page; refresh() puts a fresh ExpenseAnalytics into its layout.
QWidget *ExpensesScreen::_buildAnalyticsTab()
{
    auto *page = new QWidget(this);
    m_analyticsLayout = new QVBoxLayout(page);
    m_analyticsLayout->setContentsMargins(0, 0, 0, 0);
    return page;
}

// The object is replaced on each refresh(), so a caller should ask again rather than keep the
// pointer.
ExpenseAnalytics *ExpensesScreen::analytics() const
{
    return m_analytics;
}

// Empty after the totals failed, since fillOverview() then clears the chip pointer. While a new
// range loads it still gives the old text.
QString ExpensesScreen::rangeChipText() const
{
    return m_rangeChip ? m_rangeChip->text() : QString();
}

// Nothing when there is no shop source or it has no shop yet; the detail sheet passes that on to
// the currency formatter as it is.
std::optional<QString> ExpensesScreen::shopCurrency() const
{
    const std::optional<ShopAccess> shop = m_access.shop ? m_access.shop->shopState().shop : std::nullopt;
    return shop ? std::optional<QString>(shop->primaryCurrency) : std::nullopt;
}

// Works out from scratch who may add expenses, so it can be called from any of the three sources
// in any order. A missing employee or shop source counts as still loading.
void ExpensesScreen::updateAddButton()
{
    const EmployeeState employee = m_access.employee ? m_access.employee->employeeState() : EmployeeState::loading();
    const ShopState shop = m_access.shop ? m_access.shop->shopState() : ShopState::loading();
    const std::optional<QString> account = m_access.account ? m_access.account->accountId() : std::nullopt;
    // The shared role rule: while the record loads or after its lookup failed there is no role,
    // and the button stays away.
    const std::optional<EmployeeRole> role = resolveEmployeeRole(employee, account, shop);
    // The role is tested for presence before it is read. Owners and managers get the button; other
    // roles, and no role, do not.
    const bool allowed = role && (*role == EmployeeRole::owner || *role == EmployeeRole::manager);
    m_addButton->setVisible(allowed);
    m_addButton->setEnabled(allowed);
    placeAddButton();
}

// Has to run again after each resize, because no layout moves the button. In a right-to-left
// screen of 1000 x 700 the 56-wide button lands at x = 1000 - 56 - 16 = 928 and y = 700 - 56 - 16
// = 628. raise() keeps it above the tabs.
void ExpensesScreen::placeAddButton()
{
    // At the start side, which is the right in Arabic.
    const int margin = 16;
    const int x = isRightToLeft() ? width() - m_addButton->width() - margin : margin;
    m_addButton->move(x, height() - m_addButton->height() - margin);
    m_addButton->raise();
}

void ExpensesScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

// Finds the shop id, looking at most twice, and then starts the reads that depend on it. It is
// static and takes a QPointer, so the coroutine can outlive the screen and notice it.
QCoro::Task<void> ExpensesScreen::start(QPointer<ExpensesScreen> self)
{
    std::shared_ptr<AuthRepository> auth = self->m_container.read(authRepositoryProvider);
    if (!auth->auth().currentUser())
        co_return;
    // Asks the source anew on each call, so the second look sees a shop that arrived during the
    // wait. It reads through `self`, which therefore has to be tested before it is called again.
    const auto shopId = [&self]() -> QString {
        const std::optional<ShopAccess> shop = self->m_access.shop ? self->m_access.shop->shopState().shop
                                                                   : std::nullopt;
        return shop ? shop->id : QString();
    };
    QString id = shopId();
    if (id.isEmpty()) {
        // The shop may still be arriving right after the screen opens: one more look.
        co_await self->m_clock->sleep(kShopIdRetry);
        if (!self)
            co_return;
        id = shopId();
        if (id.isEmpty())
            co_return;
    }
    // The id goes in first, since _fetchActiveSession() returns at once while it is empty.
    self->setShopId(id);
    self->_fetchActiveSession();
}

void ExpensesScreen::setShopId(const QString &shopId)
{
    m_state.shopId = shopId;
    refresh();
}

void ExpensesScreen::_fetchActiveSession()
{
    if (m_state.shopId.isEmpty())
        return;
    startDetached(fetchSession(this), u"expenses screen session"_s);
}

// Looks up the shop's open drawer session and keeps its id for _showAddExpenseDialog(). A failed
// lookup is just logged, while a lookup that finds no session warns the user, so the two are not
// confused on screen.
QCoro::Task<void> ExpensesScreen::fetchSession(QPointer<ExpensesScreen> self)
{
    // The shared pointer is held in the coroutine, so the repository stays alive over the wait.
    std::shared_ptr<CashDrawerRepository> cash = self->m_container.read(cashDrawerRepositoryProvider);
    std::optional<CashDrawerSession> session;
    try {
        session = co_await cash->getCurrentOpenSession(self->m_state.shopId);
    } catch (const std::exception &e) {
        // The add flow then refuses with its own message.
        qCWarning(lcExpensesScreen) << "open session lookup failed:" << e.what();
        co_return;
    }
    if (!self)
        co_return;
    if (session) {
        self->m_state.activeSessionId = session->id;
    } else {
        showSnackBar(self, kNoSessionAtStart, ToastKind::warning, std::chrono::seconds(4));
    }
}

// The one way to reload, used for a new shop, a new range and a recorded expense. It shows the
// loading pages, replaces the analytics view and starts a load for the current state.
void ExpensesScreen::refresh()
{
    // Raised before anything else, so that loads still running become stale. If a load started as
    // number 4 wakes up and finds 5 here, it stops without touching the screen.
    ++m_generation;
    m_loaded = false;
    // The old range's view goes at once, its reads with it.
    delete m_analytics;
    // Built anew because shop and range are given in the constructor; it is also created while the
    // shop id is still empty.
    m_analytics = new ExpenseAnalytics(m_container, m_access.shop, m_state.shopId, m_state.startDate, m_state.endDate,
                                       m_analyticsLayout->parentWidget());
    m_analyticsLayout->addWidget(m_analytics);
    // Without a shop there is nothing to read, so both tabs stay on loading until setShopId()
    // calls again. The raised generation still stops an older load.
    if (m_state.shopId.isEmpty()) {
        m_overviewStack->setCurrentIndex(0);
        m_listStack->setCurrentIndex(0);
        m_listMessage.clear();
        return;
    }
    m_overviewStack->setCurrentIndex(0);
    m_listStack->setCurrentIndex(0);
    startDetached(load(this, m_generation), u"expenses screen load"_s);
}

// Reads totals and list for one range and shows each as it arrives. A failure of one is logged and
// shown in its own tab, and does not keep the other from loading.
QCoro::Task<void> ExpensesScreen::load(QPointer<ExpensesScreen> self, int generation)
{
    // The key is copied from the state before the first wait and used for both reads, so totals
    // and list describe the same range even if the user picks another one meanwhile.
    const ExpenseRangeKey key{self->m_state.endDate, self->m_state.shopId, self->m_state.startDate};
    auto totals = self->m_container.read(expenseAnalyticsByCategoryProvider, key);
    auto list = self->m_container.read(expensesByDateRangeProvider, key);
    std::optional<ExpenseRepository::CategoryTotals> byCategory;
    try {
        byCategory = co_await totals->value();
    } catch (const std::exception &e) {
        qCWarning(lcExpensesScreen) << "category totals failed:" << e.what();
    }
    // `self` is tested first, because the generation is read through it. The test is repeated
    // after the second wait for the same reasons.
    if (!self || self->m_generation != generation)
        co_return;
    self->fillOverview(byCategory);
    std::optional<QList<ExpenseRecord>> expenses;
    try {
        expenses = co_await list->value();
    } catch (const std::exception &e) {
        qCWarning(lcExpensesScreen) << "expense list failed:" << e.what();
    }
    if (!self || self->m_generation != generation)
        co_return;
    self->fillList(expenses);
    // Means that the load has ended, not that it succeeded: a failed read also leads here, and
    // refreshed() is emitted for it too. A load that was replaced emits nothing.
    self->m_loaded = true;
    Q_EMIT self->refreshed();
}

// Rebuilds the overview from the totals; no value means the read failed. The range shown comes
// from m_state, which still matches these totals because load() checked the generation just
// before.
void ExpensesScreen::fillOverview(const std::optional<ExpenseRepository::CategoryTotals> &totals)
{
    m_overviewCards.clear();
    m_overviewTotal.clear();
    // Cleared before the old widgets are deleted below, so rangeChipText() cannot reach a chip
    // that is gone.
    m_rangeChip = nullptr;
    if (!totals) {
        m_overviewMessage->setText(kFailure);
        m_overviewStack->setCurrentIndex(1);
        return;
    }
    QVBoxLayout *column = static_cast<QVBoxLayout *>(m_overviewContent->layout());
    // takeAt() hands over the layout item but leaves its widget alive, so both are deleted. The
    // closing stretch has no widget, and deleting null does nothing.
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(plainTextLabel(u"ملخص المصروفات"_s, u"font-size:20px; font-weight:bold;"_s, m_overviewContent));
    m_rangeChip = plainTextLabel(chipDate(m_state.startDate) + u" - "_s + chipDate(m_state.endDate),
                             u"background:#E3F2FD; color:#1565C0; border-radius:12px; padding:4px 12px;"_s,
                             m_overviewContent);
    m_rangeChip->setObjectName(u"expensesRangeChip"_s);
    column->addWidget(m_rangeChip, 0, Qt::AlignLeading);

    // Sums all categories, not just those that get a card, so the shares relate to the whole
    // range. With 600, 300, 100 and 1000 the total is 2000, though the 1000 in fourth place has no
    // card.
    double total = 0;
    for (const auto &[category, value] : *totals)
        total += value;
    m_overviewTotal = wholeIqd(total);
    auto *totalCard = new QFrame(m_overviewContent);
    totalCard->setObjectName(u"expensesTotalCard"_s);
    totalCard->setStyleSheet(u"QFrame#expensesTotalCard { background:#FFEBEE; border-radius:12px; }"_s);
    auto *totalColumn = new QVBoxLayout(totalCard);
    totalColumn->addWidget(plainTextLabel(u"إجمالي المصروفات"_s, u"color:#B71C1C; font-size:14px;"_s, totalCard));
    totalColumn->addWidget(plainTextLabel(m_overviewTotal, u"color:#B71C1C; font-size:26px; font-weight:bold;"_s, totalCard));
    column->addWidget(totalCard);

    column->addWidget(plainTextLabel(u"أهم فئات المصروفات"_s, u"font-size:17px; font-weight:bold;"_s, m_overviewContent));
    // The first three in the map's own order (first occurrence in the range), not by amount.
    for (qsizetype i = 0; i < std::min<qsizetype>(3, totals->size()); ++i) {
        const auto &[category, value] = totals->at(i);
        column->addWidget(_buildCategorySummaryCard(category, value, total, m_overviewContent));
    }
    column->addStretch();
    m_overviewStack->setCurrentIndex(2);
}

// Builds one card and also appends its texts to m_overviewCards, so that list follows the cards on
// screen. fillOverview() empties it before the first call.
QWidget *ExpensesScreen::_buildCategorySummaryCard(ExpenseCategory category, double amount, double total,
                                                   QWidget *parent)
{
    const QString share = ExpenseAnalytics::shareText(amount, total);
    m_overviewCards.append({expenseCategoryLabel(category), wholeIqd(amount), share});
    auto *card = new QFrame(parent);
    card->setObjectName(u"expenseCategoryCard"_s);
    card->setStyleSheet(u"QFrame#expenseCategoryCard { background:white; border:1px solid #E0E0E0; border-radius:10px; }"_s);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 12, 0);
    auto *bar = new QFrame(card);
    bar->setFixedWidth(6);
    // name() writes the colour as a style sheet takes it, for example #f44336 for rent.
    bar->setStyleSheet(u"background:%1; border:none; border-radius:3px;"_s.arg(categoryColour(category).name()));
    row->addWidget(bar);
    auto *text = new QVBoxLayout;
    text->setContentsMargins(12, 10, 0, 10);
    auto *label = new ElidedLabel(expenseCategoryLabel(category), card);
    label->setStyleSheet(u"font-weight:bold; border:none;"_s);
    text->addWidget(label);
    text->addWidget(plainTextLabel(wholeIqd(amount), u"color:#424242; border:none;"_s, card));
    row->addLayout(text, 1);
    row->addWidget(plainTextLabel(share, u"color:%1; font-weight:bold; border:none;"_s.arg(categoryColour(category).name()),
                              card));
    return card;
}

// Tells three outcomes apart: no value means the read failed, an empty list means the range has no
// expenses, and otherwise the rows are shown.
void ExpensesScreen::fillList(const std::optional<QList<ExpenseRecord>> &expenses)
{
    if (!expenses) {
        m_listMessage = kFailure;
        m_listMessageLabel->setText(kFailure);
        // Old rows are dropped on failure as well, so no expense of the previous range can still
        // be opened.
        m_model->setExpenses({});
        m_listStack->setCurrentIndex(1);
        return;
    }
    // Set before the empty check, so an empty range clears the model too.
    m_model->setExpenses(*expenses);
    if (expenses->isEmpty()) {
        m_listMessage = u"ما في مصروفات لهذه الفترة"_s;
        m_listStack->setCurrentIndex(2);
        return;
    }
    m_listMessage.clear();
    m_listStack->setCurrentWidget(m_list);
}

QWidget *ExpensesScreen::_detailRow(const QString &icon, const QString &label, const QString &value, bool highlight,
                                    QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(u"expenseDetailRow"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    auto *glyph = new QLabel(row);
    glyph->setPixmap(MaterialIcons::icon(icon, QColor(0x75, 0x75, 0x75), 20).pixmap(20, 20));
    line->addWidget(glyph);
    auto *name = plainTextLabel(label + u": "_s, u"color:#616161;"_s, row);
    name->setObjectName(u"expenseDetailLabel"_s);
    line->addWidget(name);
    auto *shown = new ElidedLabel(value, row);
    shown->setObjectName(u"expenseDetailValue"_s);
    shown->setStyleSheet(highlight ? u"color:#1976D2; font-weight:bold; font-size:16px;"_s : u"color:#212121;"_s);
    line->addWidget(shown, 1);
    return row;
}

// Opens a sheet with the details of one row and returns it, or null when the row is outside the
// model. Rows for dollars, type, recurrence, notes and receipt appear just when the expense has
// them.
FormBottomSheet *ExpensesScreen::_showExpenseDetail(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    // A copy, as expenseAt() returns a reference into the model's list, which the next refresh
    // replaces.
    const ExpenseRecord expense = m_model->expenseAt(row);
    auto *sheet = new FormBottomSheet(this);
    // The sheet frees itself on closing, so the returned pointer is good only until then.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setObjectName(u"expenseDetailSheet"_s);
    sheet->setWindowTitle(expense.description);
    auto *content = new QWidget(sheet);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(content);
    icon->setPixmap(MaterialIcons::icon(u"receipt"_s, QColor(0x19, 0x76, 0xD2), 24).pixmap(24, 24));
    header->addWidget(icon);
    auto *title = new ElidedLabel(expense.description, content);
    title->setObjectName(u"expenseDetailTitle"_s);
    title->setStyleSheet(u"font-size:18px; font-weight:bold;"_s);
    header->addWidget(title, 1);
    column->addLayout(header);

    column->addWidget(_detailRow(u"category"_s, u"الفئة"_s, expenseCategoryLabel(expense.category), false, content));
    column->addWidget(_detailRow(u"payments"_s, u"المبلغ"_s,
                                 formatPrimaryCurrency(expense.amountInPrimaryCurrency, shopCurrency()), true, content));
    if (expense.amountUsd > 0)
        column->addWidget(_detailRow(u"attach_money"_s, u"المبلغ بالدولار"_s,
                                     u"$"_s + QString::number(expense.amountUsd, 'f', 2), false, content));
    // Converted once and used for both day and hour, so the two cannot fall on different sides of
    // midnight.
    const QDateTime at = ShopDateUtils::toIraqTime(expense.date.toDateTime());
    column->addWidget(_detailRow(u"event"_s, u"التاريخ"_s,
                                 at.toString(u"yyyy/MM/dd"_s) + u" – "_s + at.toString(u"HH:mm"_s), false, content));
    if (expense.expenseType == ExpenseType::purchasePayment)
        column->addWidget(_detailRow(u"shopping_cart"_s, u"النوع"_s, u"دفعة مشتريات"_s, false, content));
    if (expense.isRecurring)
        column->addWidget(_detailRow(u"repeat"_s, u"متكرر"_s, u"نعم — متكرر"_s, false, content));
    if (expense.metadata) {
        const QVariant notes = expense.metadata->value(u"notes"_s);
        // The type is checked because a QVariant would turn a number into text as well; anything
        // but a non-empty string gives no row.
        if (notes.typeId() == QMetaType::QString && !notes.toString().isEmpty())
            column->addWidget(_detailRow(u"notes"_s, u"ملاحظات"_s, notes.toString(), false, content));
    }
    // The image widget takes the file store by reference, so without a store the receipt is left
    // out along with its heading.
    if (expense.attachmentUrl && !expense.attachmentUrl->isEmpty() && m_services.fileStore) {
        column->addWidget(plainTextLabel(u"الإيصال / المرفق"_s, u"font-weight:bold; margin-top:8px;"_s, content));
        SmartImageOptions options;
        options.height = 180;
        options.cornerRadius = 12;
        auto *image = new SmartImageWidget(*m_container.read(localImageServiceProvider), *m_services.fileStore,
                                           *m_container.read(networkImageCacheProvider), *expense.attachmentUrl,
                                           options, content);
        image->setObjectName(u"expenseDetailReceipt"_s);
        image->setFixedHeight(180);
        column->addWidget(image);
    }
    // No edit button: nothing changes a stored expense, and a form that saved a second one took
    // its cash out of the drawer twice.
    sheet->setContent(content);
    // open() returns at once instead of waiting for the sheet to close, which lets the caller
    // receive the pointer.
    sheet->open();
    return sheet;
}

// Opens the expense form, or returns null and explains why when there is no known session or no
// file store. The session id is a condition here and is not handed to the form.
ExpenseFormDialog *ExpensesScreen::_showAddExpenseDialog()
{
    if (!m_state.activeSessionId || m_state.activeSessionId->isEmpty() || !m_services.fileStore) {
        if (AppToast *toast = AppToast::of(this)) {
            // The callback is copied into the action, so a press on the toast does not depend on
            // the screen still being there. An empty callback makes the press do nothing.
            toast->showWithAction(kCannotAdd, kGoToDrawer, [open = m_services.openCashDashboard] {
                if (open)
                    open();
            }, ToastKind::warning, std::chrono::seconds(4));
        }
        return nullptr;
    }
    auto *dialog = new ExpenseFormDialog(m_container, *m_services.fileStore, m_state.shopId, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The service dropped the kept answers of the shop when it recorded: read the range again.
    connect(dialog, &QDialog::accepted, this, &ExpensesScreen::refresh);
    // Does not block: control comes back while the form is open, and the outcome arrives through
    // the accepted signal.
    dialog->open();
    return dialog;
}

// Lets the user pick a range that starts from the current one and cannot be set past today.
DateRangePickerDialog *ExpensesScreen::_showDateRangePicker()
{
    // Today by the Iraq calendar: from 21:00 UTC on, the next day can already be picked.
    const QDate today = ShopDateUtils::iraqDate(m_clock->now().toDateTime());
    auto *picker = new DateRangePickerDialog(QDate(2020, 1, 1), today, ShopDateUtils::iraqDate(m_state.startDate.toDateTime()),
                                             ShopDateUtils::iraqDate(m_state.endDate.toDateTime()), this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    // The dates are read inside the accepted signal, while the picker still exists; it deletes
    // itself after closing.
    connect(picker, &QDialog::accepted, this, [this, picker] { setPickedRange(picker->startDate(), picker->endDate()); });
    picker->open();
    return picker;
}

// Takes the days in either order: the 9th and then the 3rd becomes 3rd to 9th, and the same day
// twice is a range of one day. An invalid day leaves the range as it was and starts no load.
void ExpensesScreen::setPickedRange(QDate first, QDate last)
{
    if (!first.isValid() || !last.isValid())
        return;
    if (last < first)
        std::swap(first, last);
    // Iraq midnight of both days; the repository counts the last one's whole day.
    m_state.startDate = Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(first));
    m_state.endDate = Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(last));
    refresh();
}

// Writes the days as bare digits, because slashes as in the list's subtitle would split a path.
QString ExpensesScreen::exportFileName(const Timestamp &start, const Timestamp &end)
{
    const auto day = [](const Timestamp &at) { return ShopDateUtils::iraqDate(at.toDateTime()).toString(u"yyyyMMdd"_s); };
    return u"المصروفات_"_s + day(start) + u"_إلى_"_s + day(end);
}

// The order is tied to the cells in exportRows(): a column added or moved here needs the same
// change there.
QStringList ExpensesScreen::exportHeaders()
{
    return {u"التاريخ"_s, u"الوصف"_s, u"الفئة"_s, u"النوع"_s, u"المبلغ (د.ع)"_s, u"المبلغ (USD)"_s};
}

QList<QVariantList> ExpensesScreen::exportRows(const QList<ExpenseRecord> &expenses)
{
    QList<QVariantList> rows;
    rows.reserve(expenses.size());
    for (const ExpenseRecord &e : expenses) {
        // Six cells in the order of the headers. Amounts go in as they are, without the formatter
        // used on screen, and the time is Iraq time.
        rows.append({ShopDateUtils::toIraqTime(e.date.toDateTime()).toString(u"yyyy-MM-dd HH:mm"_s), e.description,
                     expenseCategoryName(e.category), expenseTypeName(e.expenseType), e.amountIqd, e.amountUsd});
    }
    return rows;
}

// Changes the flag and the button's spinner together, so the button shows a running export exactly
// while _exportToExcel() refuses another.
void ExpensesScreen::showExporting(bool exporting)
{
    m_state.exporting = exporting;
    LoadingSpinner::showOnButton(*m_exportButton, exporting, MaterialIcons::icon(u"file_download"_s, Qt::white, 22));
}

void ExpensesScreen::_exportToExcel()
{
    if (m_state.exporting || m_state.shopId.isEmpty())
        return;
    // Set before the coroutine starts, since it may finish without ever waiting; set afterwards,
    // the flag would stay on and block later exports.
    showExporting(true);
    startDetached(exportRange(this), u"expenses export"_s);
}

// Exports the range held when it starts, reading it through the same provider as the list tab.
// Success and failure both run down to the end, where the button is released.
QCoro::Task<void> ExpensesScreen::exportRange(QPointer<ExpensesScreen> self)
{
    const ExpenseRangeKey key{self->m_state.endDate, self->m_state.shopId, self->m_state.startDate};
    auto list = self->m_container.read(expensesByDateRangeProvider, key);
    bool saved = false;
    try {
        const QList<ExpenseRecord> expenses = co_await list->value();
        // The wait may have outlived the screen, and everything below reads through `self`.
        if (!self)
            co_return;
        std::shared_ptr<FileExportService> files = self->m_container.read(fileExportServiceProvider);
        // The service gets the file service and the clock as references; `files` keeps the first
        // alive until the export is done.
        UnifiedExcelExportService excel(*files, *self->m_clock);
        QPointer<ExpensesScreen> context = self;
        // The outcome is told in the screen's toast.
        const ExportMessenger messenger = [context](const QString &text, bool isError) {
            if (context)
                showSnackBar(context, text, isError ? ToastKind::error : ToastKind::success);
        };
        saved = excel.exportExcel(exportRows(expenses), kExportFailed,
                                  exportFileName(self->m_state.startDate, self->m_state.endDate), exportHeaders(),
                                  kSheetName, kExported, messenger);
    } catch (const std::exception &e) {
        // `saved` is still false when the read throws, so the signal at the end reports a failure.
        qCWarning(lcExpensesScreen) << "export failed:" << e.what();
        if (self)
            showSnackBar(self, kExportFailed, ToastKind::error);
    }
    // Tested again because the catch branch arrives here too, possibly after the screen was closed
    // during the wait.
    if (!self)
        co_return;
    // Released before the signal goes out, so whoever listens can start the next export right
    // away.
    self->showExporting(false);
    Q_EMIT self->exportFinished(saved);
}

} // namespace norvale
