/*
 * Builds a right-to-left sales history page and keeps it in step with the current shop, a live
 * stream of sales, and the client and employee lookups. Shop changes go through followShop, which
 * picks the body page and opens the streams; each batch of sales goes into one model, which feeds
 * both a table and a card list. Search text and payment method live in the model's criteria and
 * narrow the rows without reopening a stream, while the date range decides which stream is opened.
 * m_listState guards which page may show, so it has to be set before showList or placeView is
 * called.
 */
#include "features/sales/presentation/sales_management_screen.h"

#include "core/base/async.h"
#include "core/routing/navigator.h"
#include "features/clients/application/client_providers.h"
#include "features/employees/application/employee_providers.h"
#include "features/sales/presentation/sales_history_delegates.h"
#include "features/sales/presentation/sales_history_model.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/unified_loading.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSalesHistory, "norvale.sales.history")

namespace norvale {

namespace {

// Gives the "no method" case a key of its own, so the chip that clears the filter can sit in
// m_chips beside the others.
QString methodKey(const std::optional<QString> &method)
{
    return method.value_or(QString());
}

// An exception_ptr can't be inspected directly, so it is rethrown and caught to reach its message.
// The pointer must not be null. Anything not derived from std::exception gives an empty text.
QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return {};
    }
}

} // namespace

// Order matters here: the model comes before the views that show it, and followClients and
// followShop run last because they write to the model, the stacks and the labels at once.
SalesManagementScreen::SalesManagementScreen(ProviderContainer &container, AppAccess access, QWidget *parent)
    : QWidget(parent), m_container(container), m_access(access)
{
    setObjectName(u"salesManagementScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_rangeButton = new QToolButton(this);
    m_rangeButton->setObjectName(u"salesRange"_s);
    m_rangeButton->setToolTip(u"نطاق التاريخ"_s);
    m_rangeButton->setAutoRaise(true);
    m_rangeButton->setIcon(MaterialIcons::icon(u"date_range"_s, Qt::white, 22));
    connect(m_rangeButton, &QToolButton::clicked, this, [this] { _showDateRangePicker(); });
    m_exportButton = new QToolButton(this);
    m_exportButton->setObjectName(u"salesExport"_s);
    m_exportButton->setToolTip(u"تنزيل"_s);
    m_exportButton->setAutoRaise(true);
    m_exportButton->setIcon(MaterialIcons::icon(u"file_download"_s, Qt::white, 22));
    connect(m_exportButton, &QToolButton::clicked, this, &SalesManagementScreen::_exportSales);
    TavoControlPanel::Settings bar;
    bar.title = kTitle;
    bar.icon = u"point_of_sale"_s;
    bar.actions = {m_rangeButton, m_exportButton};
    column->addWidget(new TavoControlPanel(bar, this));

    // Cashiers are resolved on demand: the model calls back into cashierOf, so employees are
    // looked up only for the user ids it asks about.
    m_model = new SalesHistoryModel([this](const QString &userId) { return cashierOf(userId); }, this);
    // The order of addWidget fixes the page numbers used by followShop and
    // _buildSalesManagementScreen: 0 is loading, 1 the message, 2 the header with the list. A page
    // inserted before these would shift them.
    m_body = new QStackedWidget(this);
    m_body->addWidget(new UnifiedLoading(m_body));
    m_bodyMessage = new QLabel(m_body);
    m_bodyMessage->setObjectName(u"salesBodyMessage"_s);
    m_bodyMessage->setAlignment(Qt::AlignCenter);
    m_bodyMessage->setWordWrap(true);
    m_body->addWidget(m_bodyMessage);
    m_content = new QWidget(m_body);
    m_body->addWidget(m_content);
    column->addWidget(m_body, 1);

    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(12, 12, 12, 12);
    content->setSpacing(10);
    auto *header = new QFrame(m_content);
    header->setObjectName(u"salesHeaderCard"_s);
    // The id selector keeps the border and rounded corners on the card itself; a bare declaration
    // would also reach the widgets inside it.
    header->setStyleSheet(u"#salesHeaderCard { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"_s);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(12, 10, 12, 10);
    auto *searchRow = new QHBoxLayout;
    m_search = new QLineEdit(header);
    m_search->setObjectName(u"salesSearch"_s);
    m_search->setPlaceholderText(kSearchHint);
    m_search->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(40);
    connect(m_search, &QLineEdit::textChanged, this, &SalesManagementScreen::setSearch);
    searchRow->addWidget(m_search, 1);
    m_helpButton = new QToolButton(header);
    m_helpButton->setObjectName(u"salesSearchHelp"_s);
    m_helpButton->setToolTip(u"ضبط"_s);
    m_helpButton->setIcon(MaterialIcons::icon(u"tune"_s, QColor(0x15, 0x65, 0xC0), 22));
    m_helpButton->setMinimumSize(40, 40);
    connect(m_helpButton, &QToolButton::clicked, this, [this] { _showAdvancedSearchDialog(); });
    searchRow->addWidget(m_helpButton);
    headerColumn->addLayout(searchRow);
    headerColumn->addWidget(_buildFilterChips());
    content->addWidget(header);

    m_list = new QStackedWidget(m_content);
    m_loading = new UnifiedLoading(m_list);
    m_list->addWidget(m_loading);
    // Also creates m_errorText, which the stream's error handler writes to, so this has to run
    // before a stream is opened.
    m_error = _buildErrorState(QString());
    m_list->addWidget(m_error);
    m_empty = new FriendlyEmptyState({u"💰"_s, kEmptyTitle, kEmptyMessage, {}, {}, false}, m_list);
    m_list->addWidget(m_empty);

    m_table = new QTableView(m_list);
    m_table->setObjectName(u"salesTable"_s);
    m_table->setModel(m_model);
    m_table->setSortingEnabled(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(48);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setMinimumSectionSize(110);
    // One width for each model column. The loop reads up to columnCount_, so a new column needs an
    // entry here too. The last width gives way to the stretched last section.
    const int widths[] = {190, 150, 160, 150, 120, 150};
    for (int c = 0; c < SalesHistoryModel::columnCount_; ++c)
        m_table->setColumnWidth(c, widths[c]);
    m_table->setStyleSheet(u"QTableView { background: white; color: #212121; gridline-color: #EEEEEE; }"
                           " QHeaderView::section { background: #F5F5F5; color: #212121; font-weight: bold;"
                           " padding: 8px; border: none; border-bottom: 1px solid #E0E0E0; }"_s);
    auto *actions = new SaleActionsDelegate(m_table);
    m_table->setItemDelegateForColumn(SalesHistoryModel::actionsColumn, actions);
    // Without tracking, the table would get mouse moves only while a button is held down, and the
    // delegate in the actions column is drawn and driven by the mouse.
    m_table->setMouseTracking(true);
    connect(actions, &SaleActionsDelegate::editClicked, this, [this](int row) { _editSale(m_model->saleAt(row)); });
    // Voiding is a coroutine, so it is started detached and the click returns at once; the label
    // names the task.
    connect(actions, &SaleActionsDelegate::deleteClicked, this, [this](int row) {
        startDetached(_deleteSale(m_model->saleAt(row)), u"sale void"_s);
    });
    connect(actions, &SaleActionsDelegate::printClicked, this,
            [this](int row, QPoint at) { showRowMenu(row, at, true); });
    m_list->addWidget(m_table);

    m_cards = new QListView(m_list);
    m_cards->setObjectName(u"salesCards"_s);
    m_cards->setModel(m_model);
    // A list view shows a single column of its model, so the card delegate gets one index for each
    // sale, in the invoice column.
    m_cards->setModelColumn(SalesHistoryModel::invoiceColumn);
    // Lets the view measure one card and reuse its size for the rest, which holds only while the
    // delegate gives every card the same size.
    m_cards->setUniformItemSizes(true);
    m_cards->setSelectionMode(QAbstractItemView::NoSelection);
    m_cards->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_cards->setStyleSheet(u"QListView { background: transparent; border: none; }"_s);
    auto *cardDelegate = new SaleCardDelegate(m_cards);
    m_cards->setItemDelegate(cardDelegate);
    connect(cardDelegate, &SaleCardDelegate::menuClicked, this,
            [this](int row, QPoint at) { showRowMenu(row, at, false); });
    m_list->addWidget(m_cards);
    content->addWidget(m_list, 1);

    // The signal reports later changes only; the state the shop already has is picked up by the
    // direct followShop call below. Without a shop source there is nothing to connect.
    if (m_access.shop)
        connect(m_access.shop, &CurrentShopSource::shopStateChanged, this, &SalesManagementScreen::followShop);
    followClients();
    followShop();
}

SalesManagementScreen::~SalesManagementScreen() = default;

// Gives null for a method that has no chip.
QAbstractButton *SalesManagementScreen::chip(const std::optional<QString> &method) const
{
    return m_chips.value(methodKey(method));
}

bool SalesManagementScreen::showsCards() const
{
    return m_list->currentWidget() == m_cards;
}

// The model holds the only copy of the criteria; the screen reads them from there and changes them
// by handing back a modified copy.
const SalesHistoryCriteria &SalesManagementScreen::criteria() const
{
    return m_model->criteria();
}

// Gives an id only when the shop is loaded, present and has a non-empty id, so callers can pass
// the result straight to the repository.
std::optional<QString> SalesManagementScreen::currentShopId() const
{
    if (!m_access.shop)
        return std::nullopt;
    const ShopState state = m_access.shop->shopState();
    if (state.status != LoadStatus::loaded || !state.shop || state.shop->id.isEmpty())
        return std::nullopt;
    return state.shop->id;
}

void SalesManagementScreen::followShop()
{
    const ShopState state = m_access.shop ? m_access.shop->shopState() : ShopState::none();
    if (state.status == LoadStatus::loading) {
        m_listState = ListState::shopLoading;
        m_body->setCurrentIndex(0);
        return;
    }
    const std::optional<QString> shopId = currentShopId();
    // A state without an id is let through even when the last one had none either, because a
    // failed load and an absent shop both lack an id but show different messages.
    if (m_shopLooked && shopId == m_followedShop && shopId)
        return;
    m_shopLooked = true;
    // A failed load is recorded as no shop, so when the same shop loads afterwards it counts as a
    // change and its streams are opened again.
    m_followedShop = shopId;
    if (state.status == LoadStatus::failed) {
        m_subscription.cancel();
        m_listState = ListState::shopFailed;
        m_bodyMessage->setText(kFailure);
        m_body->setCurrentIndex(1);
        return;
    }
    _buildSalesManagementScreen(shopId);
}

void SalesManagementScreen::_buildSalesManagementScreen(const std::optional<QString> &shopId)
{
    // Without a shop both streams are dropped, so sales of the previous shop can no longer reach
    // the model or the export.
    if (!shopId) {
        m_subscription.cancel();
        m_stream.reset();
        m_localSubscription.cancel();
        m_localSales.reset();
        m_listState = ListState::noShop;
        m_bodyMessage->setText(kNoShop);
        m_body->setCurrentIndex(1);
        return;
    }
    m_body->setCurrentIndex(2);
    m_localSubscription.cancel();
    try {
        // The listener does nothing on purpose: the subscription is what keeps the local stream
        // followed. A failure here is logged and the visible list is still built, since it opens
        // its own stream.
        m_localSales = m_container.read(salesRepositoryProvider)->getSalesStream(*shopId);
        if (m_localSales)
            m_localSubscription = m_localSales->listen(this, [](const QList<Sale> &) {});
    } catch (const std::exception &e) {
        qCWarning(lcSalesHistory) << "the shop's local sales could not be followed:" << e.what();
        m_localSales.reset();
    }
    _buildSalesDataTable(*shopId);
}

void SalesManagementScreen::_buildSalesDataTable(const QString &shopId)
{
    // The old subscription goes first, so a late batch from the previous shop or range can't
    // overwrite the list being loaded.
    m_subscription.cancel();
    m_stream.reset();
    m_listState = ListState::loading;
    m_list->setCurrentWidget(m_loading);
    // The range is read once, when the stream is chosen, so a new range takes effect only when
    // this method runs again. Search and payment method need no new stream.
    const std::optional<std::pair<QDate, QDate>> range = m_model->criteria().range;
    try {
        std::shared_ptr<SalesRepository> sales = m_container.read(salesRepositoryProvider);
        if (range) {
            // The stream adds a day to the end it is given, so 86,400 seconds are taken off first.
            // If the end bound is the midnight that opens 11 March, the stream receives 10 March
            // and stops at that same midnight; passing the bound itself would let in a day too
            // many.
            const auto [from, to] = SalesHistoryFilter::rangeBounds(range->first, range->second);
            // The range stream ends its range at the Iraq midnight after the day it is given.
            m_stream = sales->getSalesForDateRangeStream(shopId, from.toDateTime(),
                                                         to.addSeconds(-24 * 3600).toDateTime());
        } else {
            m_stream = sales->getSalesStream(shopId);
        }
    } catch (const std::exception &e) {
        qCWarning(lcSalesHistory) << "the sales list could not be set up:" << e.what();
        m_stream.reset();
    }
    // With no stream the model is emptied, so the rows of an earlier shop or range don't stay
    // behind the empty state.
    if (!m_stream) {
        m_model->setSales({});
        m_listState = ListState::empty;
        showList();
        return;
    }
    // A stream that already holds sales fills the list at once, without leaving the loading page
    // up until the next batch.
    if (const auto &latest = m_stream->latest()) {
        m_model->setSales(*latest);
        m_listState = ListState::list;
        showList();
    }
    m_subscription = m_stream->listen(
        this,
        [this](const QList<Sale> &sales) {
            m_model->setSales(sales);
            // Set before showList, which ignores every state but list and empty. This also lets a
            // batch that arrives after an error bring the list back.
            m_listState = ListState::list;
            showList();
        },
        [this](std::exception_ptr error) {
            const QString text = describe(error);
            qCWarning(lcSalesHistory) << "the sales list failed:" << text;
            // The error page replaces the list, but the model keeps its rows. The subscription is
            // not cancelled here.
            m_errorText->setText(text);
            m_listState = ListState::failed;
            m_list->setCurrentWidget(m_error);
        });
}

// Keeps the model's map of client ids to names current, which the search by client name relies on.
// The signal covers changes only, so publish is also called once by hand.
void SalesManagementScreen::followClients()
{
    m_clients = m_container.read(_baseClientsProvider);
    const auto publish = [this] {
        const ClientListState &state = m_clients->state();
        QHash<QString, QString> names;
        names.reserve(state.clients.size());
        // Clients without an id can't be matched to a sale and are left out. If an id occurs
        // twice, the later name wins.
        for (const Client &client : state.clients)
            if (client.id)
                names.insert(*client.id, client.name);
        // The loading flag goes along with the names, so the model can tell a name that is still
        // on its way from one that doesn't exist.
        m_model->setClientNames(std::move(names), state.status == LoadStatus::loading);
    };
    connect(m_clients.get(), &ShopClientsList::changed, this, publish);
    publish();
}

// Returns the employee, if known, and whether the lookup is still running. A sale without a user
// id gives none and not loading, so its row doesn't wait for an answer that won't come.
std::pair<std::optional<Employee>, bool> SalesManagementScreen::cashierOf(const QString &userId)
{
    if (userId.isEmpty())
        return {std::nullopt, false};
    auto it = m_employees.find(userId);
    if (it == m_employees.end()) {
        // One lookup per employee, however many of his sales are shown.
        std::shared_ptr<EmployeeByUserId> lookup = m_container.read(employeeByUserIdProvider, userId);
        // Queued, because the model calls this method while it is producing data; a direct call
        // could make it announce changes in the middle of its own read.
        connect(lookup.get(), &EmployeeByUserId::changed, this, [this] { m_model->cashiersChanged(); },
                Qt::QueuedConnection);
        it = m_employees.insert(userId, lookup);
    }
    return {(*it)->value(), (*it)->isLoading()};
}

// Applies the criteria and client names held by the model to a given list, so a list from another
// source is narrowed by the same rules as the one on screen.
QList<Sale> SalesManagementScreen::_filterSales(const QList<Sale> &sales) const
{
    return SalesHistoryFilter::filtered(sales, m_model->criteria(), m_model->clientNames());
}

QWidget *SalesManagementScreen::_buildErrorState(const QString &text)
{
    auto *box = new QWidget(this);
    box->setObjectName(u"salesErrorState"_s);
    auto *column = new QVBoxLayout(box);
    column->addStretch();
    auto *title = new QLabel(kLoadError, box);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(u"font-weight: bold; font-size: 17px; color: #B71C1C;"_s);
    column->addWidget(title);
    m_errorText = new QLabel(text, box);
    m_errorText->setObjectName(u"salesErrorText"_s);
    // Error messages come from exceptions and may contain angle brackets; as plain text they are
    // shown literally and not parsed as rich text.
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    m_errorText->setStyleSheet(u"color: #424242;"_s);
    column->addWidget(m_errorText);
    column->addStretch();
    return box;
}

QWidget *SalesManagementScreen::_buildFilterChips()
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"salesChips"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *row = new QWidget(scroll);
    auto *chips = new QHBoxLayout(row);
    chips->setContentsMargins(0, 4, 0, 4);
    chips->setSpacing(8);
    const std::pair<QString, std::optional<QString>> entries[] = {
        {u"الكل"_s, std::nullopt}, {u"نقدي"_s, u"cash"_s}, {u"بطاقة"_s, u"card"_s}, {u"QR كود"_s, u"qr"_s}};
    for (const auto &[label, value] : entries)
        chips->addWidget(_buildFilterChip(label, value));
    chips->addStretch();
    scroll->setWidget(row);
    // Measured after the chips are in the row, because the size hint depends on them. The vertical
    // scroll bar is off, so content taller than this would be cut.
    scroll->setFixedHeight(row->sizeHint().height() + 14);
    return scroll;
}

// Creates one checkable chip and registers it in m_chips. There is no button group: setMethod
// keeps a single chip checked.
QAbstractButton *SalesManagementScreen::_buildFilterChip(const QString &label, const std::optional<QString> &value)
{
    auto *chip = new QPushButton(label, this);
    chip->setObjectName(u"salesChip_"_s + (value ? *value : u"all"_s));
    chip->setCheckable(true);
    chip->setChecked(!value);
    chip->setMinimumHeight(34);
    chip->setStyleSheet(u"QPushButton { background: #F5F5F5; color: #212121; border: 1px solid #BDBDBD;"
                        " border-radius: 16px; padding: 4px 14px; }"
                        " QPushButton:checked { background: #1565C0; color: white; border-color: #1565C0; }"_s);
    // Uses clicked and not toggled, so the setChecked calls in setMethod don't come back here. The
    // value is captured by copy because the table of entries is gone once the chips are built.
    connect(chip, &QPushButton::clicked, this, [this, value](bool checked) {
        // Deselecting the selected chip clears the method, so "الكل" always clears it.
        setMethod(checked ? value : std::nullopt);
    });
    m_chips.insert(methodKey(value), chip);
    return chip;
}

void SalesManagementScreen::setSearch(const QString &text)
{
    SalesHistoryCriteria criteria = m_model->criteria();
    if (criteria.query == text)
        return;
    criteria.query = text;
    m_model->setCriteria(std::move(criteria));
    showList();
}

void SalesManagementScreen::setMethod(const std::optional<QString> &method)
{
    SalesHistoryCriteria criteria = m_model->criteria();
    criteria.method = method;
    m_model->setCriteria(std::move(criteria));
    // A click has already flipped the chip by itself, so all of them are set again from the chosen
    // method. Clicking a checked "cash" passes none, which unchecks it and checks "الكل"; clicking
    // a checked "الكل" checks it again.
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it)
        it.value()->setChecked(it.key() == methodKey(method));
    showList();
}

// Chooses between the empty state and the rows after the sales or criteria change. Loading and
// failed states are left alone, so typing in the search field can't hide them. The empty state is
// let through, so clearing a search that matched nothing brings the rows back.
void SalesManagementScreen::showList()
{
    if (m_listState != ListState::list && m_listState != ListState::empty)
        return;
    m_listState = m_model->rowCount() == 0 ? ListState::empty : ListState::list;
    if (m_listState == ListState::empty) {
        m_list->setCurrentWidget(m_empty);
        return;
    }
    placeView();
}

void SalesManagementScreen::placeView()
{
    if (m_listState != ListState::list)
        return;
    // The width is that of the whole screen: at 599 the cards show, at 600 the table. The cast
    // gives both branches one type, as the two view classes don't convert to each other.
    m_list->setCurrentWidget(width() < kCardsBelow ? static_cast<QWidget *>(m_cards) : m_table);
}

void SalesManagementScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Runs on every resize, but placeView does nothing unless rows are showing, so a resize while
    // loading leaves the loading page up.
    placeView();
}

void SalesManagementScreen::showRowMenu(int row, QPoint globalAt, bool withPdf)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The menu stays open after this method returns, and a new batch may move the rows meanwhile.
    // The actions therefore hold a copy of the sale, not its row number.
    const Sale sale = m_model->saleAt(row);
    auto *menu = new QMenu(this);
    menu->setObjectName(withPdf ? u"salesPrintMenu"_s : u"salesCardMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setLayoutDirection(Qt::RightToLeft);
    QPointer<SalesManagementScreen> self(this);
    // The cards have no action column, so their menu carries edit and delete as well as the two
    // print entries. The table's menu has the same two plus the PDF export.
    if (!withPdf) {
        menu->addAction(MaterialIcons::icon(u"edit"_s, QColor(0x15, 0x65, 0xC0), 18), u"تعديل"_s,
                        this, [self, sale] { if (self) self->_editSale(sale); })->setData(u"edit"_s);
        menu->addAction(MaterialIcons::icon(u"delete"_s, QColor(0xC6, 0x28, 0x28), 18), u"حذف"_s, this, [self, sale] {
            if (self)
                startDetached(self->_deleteSale(sale), u"sale void"_s);
        })->setData(u"delete"_s);
    }
    // Captures by reference, which is fine because it is called only within this method; the
    // action it creates outlives the method and so captures by value. kind goes to _printReceipt,
    // data only marks the action.
    const auto print = [&](const QString &label, const QString &kind, const QString &data) {
        menu->addAction(MaterialIcons::icon(u"print"_s, QColor(0x42, 0x42, 0x42), 18), label, this, [self, sale, kind] {
            if (self)
                startDetached(self->_printReceipt(sale, kind), u"sale receipt"_s);
        })->setData(data);
    };
    print(u"طابعة حرارية"_s, u"thermal"_s, withPdf ? u"thermal"_s : u"print_thermal"_s);
    print(u"طباعة A4"_s, u"a4"_s, withPdf ? u"a4"_s : u"print_a4"_s);
    if (withPdf)
        print(u"تصدير PDF"_s, u"export"_s, u"export"_s);
    menu->popup(globalAt);
}

void SalesManagementScreen::openPage(QWidget *page)
{
    if (Navigator *navigator = Navigator::enclosing(this)) {
        navigator->push(page);
        return;
    }
    // Outside the application's navigator the page opens as a window of its own.
    page->setAttribute(Qt::WA_DeleteOnClose);
    // The window flag keeps the page a separate window although it has a parent; without it the
    // page would be embedded in the parent. Setting a parent hides the widget, so show has to come
    // after.
    page->setParent(window(), Qt::Window);
    page->resize(size());
    page->show();
}

void SalesManagementScreen::closePage(QWidget *page)
{
    // pop removes whatever page is on top, so it is used only when that is this page. Otherwise
    // the page is closed, which also deletes it if openPage gave it a window of its own.
    if (Navigator *navigator = Navigator::enclosing(page); navigator && navigator->topPage() == page) {
        navigator->pop();
        return;
    }
    page->close();
}

} // namespace norvale
