/*
 * Lets the user find the sale a return starts from, by browsing the sales of a date range or by
 * typing an invoice number, and opens the return page for it. The days, the filter text, the found
 * sale and the sales list live in provider objects that the page reads while it is built; the
 * fields and the search write to them, and change signals redraw the list and the card. Access is
 * worked out again when the shop, account or employee changes. These objects must be read before
 * the widgets that use them are built.
 */
#include "features/returns/presentation/find_sale_for_return_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "core/routing/navigator.h"
#include "features/authentication/application/auth_state_changes.h"
#include "features/clients/application/client_providers.h"
#include "features/employees/application/employee_providers.h"
#include "features/returns/application/can_process_returns.h"
#include "features/returns/application/return_sale_search.h"
#include "features/returns/presentation/return_processing_screen.h"
#include "features/returns/presentation/return_sales_list_model.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/feature_gate.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/unified_loading.h"

#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcFindSaleForReturn, "norvale.returns.find")

namespace norvale {

namespace {

// Serves both refusals, the one by role and the one for a switched-off feature. The parent may be
// null when the widget is handed on to another one, as the feature gate's page is.
QWidget *lockedPage(const QString &title, const QString &message, QWidget *parent)
{
    return new FriendlyEmptyState({u"🔒"_s, title, message, {}, {}, false}, parent);
}

// Makes the field without a day or an upper limit; the caller sets both, the limit first.
QDateEdit *dateField(const QString &objectName, QWidget *parent)
{
    auto *field = new QDateEdit(parent);
    field->setObjectName(objectName);
    field->setCalendarPopup(true);
    // Western digits, as every date of the shop is written, read left to right. The direction
    // comes before the format: a right-to-left date field reverses the order of the format's parts.
    field->setLocale(QLocale::c());
    field->setLayoutDirection(Qt::LeftToRight);
    field->setDisplayFormat(u"yyyy/MM/dd"_s);
    // The field holds its day within the limits, so an earlier day than 1 January 2020 cannot be
    // picked or typed.
    field->setMinimumDate(QDate(2020, 1, 1));
    field->setMinimumHeight(40);
    // Focus comes by click or Tab, not by the mouse wheel passing over the field.
    field->setFocusPolicy(Qt::StrongFocus);
    return field;
}

} // namespace

FindSaleForReturnScreen::FindSaleForReturnScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(u"findSaleForReturnScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    // These four are read before buildSearchPage() runs, because it dereferences them to fill the
    // fields and the card.
    m_start = container.read(returnsStartDateProvider);
    m_end = container.read(returnsEndDateProvider);
    m_query = container.read(returnsQueryProvider);
    m_found = container.read(foundSaleForReturnProvider);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    TavoControlPanel::Settings bar;
    bar.title = kTitle;
    bar.icon = u"assignment_return"_s;
    column->addWidget(new TavoControlPanel(bar, this));

    m_pages = new QStackedWidget(this);
    // The order of the pages matters: refreshAccess() picks index 0 for the refusal and index 1
    // for the gate.
    m_pages->addWidget(lockedPage(kNotAllowedTitle, kNotAllowedMessage, m_pages));
    auto shop = container.read(shopControllerProvider);
    // The search page is built at once, even for a user who is then refused, so its widgets exist
    // whenever access changes and a switch is only a change of index.
    m_gate = new FeatureGate(shop.get(), AppFeature::returnsManagement, buildSearchPage(),
                             lockedPage(kFeatureOffTitle, kFeatureOffMessage, nullptr), false, m_pages);
    m_pages->addWidget(m_gate);
    column->addWidget(m_pages, 1);

    connect(shop.get(), &CurrentShopSource::shopStateChanged, this, &FindSaleForReturnScreen::refreshAccess);
    // The account and the employee source can be null and are then not followed; the shop source
    // is used without such a check.
    if (auto account = container.read(authStateChangesProvider))
        connect(account.get(), &SignedInAccountSource::accountChanged, this, &FindSaleForReturnScreen::refreshAccess);
    if (auto employee = container.read(currentEmployeeProvider))
        connect(employee.get(), &CurrentEmployeeSource::employeeStateChanged, this,
                &FindSaleForReturnScreen::refreshAccess);
    // The signals only tell of later changes, so the first page is chosen here.
    refreshAccess();
}

FindSaleForReturnScreen::~FindSaleForReturnScreen()
{
    // The found sale and the range's stream live only while the page is open; the days and the
    // filter stay for the next visit.
    m_container.invalidate(foundSaleForReturnProvider);
    // The page lets go of its own reference before the provider is invalidated, so that it does
    // not itself keep the list alive past that point.
    m_sales.reset();
    m_container.invalidate(returnsSalesStreamProvider);
}

void FindSaleForReturnScreen::refreshAccess()
{
    // The right is read afresh on each call, not kept. Page::search means only that the role is
    // allowed: with the feature switched off page() still says search, while the gate shows its
    // own locked page.
    const bool allowed = m_container.read(canProcessReturnsProvider)->value();
    m_page = allowed ? Page::search : Page::notAllowed;
    m_pages->setCurrentIndex(allowed ? 1 : 0);
}

// Builds from top to bottom in an order the slots depend on: stored values go into the fields
// before their signals are connected, the model exists before the filter's slot, and the sales
// list comes last because its handler needs the model and the list stack.
QWidget *FindSaleForReturnScreen::buildSearchPage()
{
    auto *page = new QWidget;
    page->setObjectName(u"returnsSearchPage"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    // The two days of the range, each an Iraq calendar day; nothing keeps the start before the end.
    auto *dates = new QHBoxLayout;
    // Worked out once, when the page is built: if the Iraq day is 31 March 2025, both fields
    // accept days up to 1 April 2025.
    const QDate tomorrow = ShopDateUtils::iraqDate(m_container.read(clockProvider)->now().toDateTime()).addDays(1);
    const auto addDate = [&](const QString &label, const QString &name, const std::shared_ptr<ReturnsDate> &state) {
        auto *box = new QVBoxLayout;
        auto *caption = new QLabel(label, page);
        caption->setStyleSheet(u"color: #424242;"_s);
        box->addWidget(caption);
        QDateEdit *field = dateField(name, page);
        // The limit is set before the day, and the signal is connected after both, so filling the
        // field does not write back to the stored day. The slot holds its own shared pointer to
        // that day.
        field->setMaximumDate(tomorrow);
        field->setDate(state->date());
        connect(field, &QDateEdit::dateChanged, this, [state](QDate date) { state->setDate(date); });
        box->addWidget(field);
        dates->addLayout(box, 1);
        return field;
    };
    m_startField = addDate(u"من تاريخ"_s, u"returnsStartDate"_s, m_start);
    m_endField = addDate(u"إلى تاريخ"_s, u"returnsEndDate"_s, m_end);
    column->addLayout(dates);

    m_filter = new QLineEdit(page);
    m_filter->setObjectName(u"returnsFilter"_s);
    m_filter->setPlaceholderText(u"بحث برقم الفاتورة"_s);
    m_filter->addAction(MaterialIcons::icon(u"filter_list"_s, QColor(0x61, 0x61, 0x61), 20), QLineEdit::LeadingPosition);
    m_filter->setMinimumHeight(40);
    // Restored before textChanged is connected: the slot uses m_model and m_sales, and neither is
    // set yet.
    m_filter->setText(m_query->text());
    column->addWidget(m_filter);

    m_model = new ReturnSalesListModel(this);
    // The model starts with the restored filter, so the first sales it receives are already
    // narrowed.
    m_model->setFilter(m_query->text());
    m_listStack = new QStackedWidget(page);
    // The loading page has to stay at index 0, since showListState() selects it by number and the
    // other two by pointer.
    m_listStack->addWidget(new UnifiedLoading(m_listStack));
    m_listMessage = new QLabel(m_listStack);
    m_listMessage->setObjectName(u"returnsListMessage"_s);
    m_listMessage->setAlignment(Qt::AlignCenter);
    m_listMessage->setWordWrap(true);
    m_listMessage->setStyleSheet(u"color: #424242;"_s);
    m_listStack->addWidget(m_listMessage);
    m_list = new QListView(m_listStack);
    m_list->setObjectName(u"returnsSalesList"_s);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ReturnSaleRowDelegate(m_list));
    // The view measures one row and takes its size for the rest, so the delegate must give the
    // same height to each row.
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    // A row acts as a button: a click opens the sale and nothing stays selected.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setStyleSheet(u"QListView { background: white; border: 1px solid #E0E0E0; border-radius: 8px; }"_s);
    // The index belongs to m_model itself, with no proxy between, so its row goes straight to
    // saleAt().
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            openProcessing(m_model->saleAt(index.row()));
    });
    m_listStack->addWidget(m_list);
    column->addWidget(m_listStack, 1);
    // The stored query is trimmed while the model gets the text as typed. The state is worked out
    // again because a new filter can empty the list or fill it.
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_query->setText(text.trimmed());
        m_model->setFilter(text);
        showListState();
    });

    auto *searchRow = new QHBoxLayout;
    m_invoice = new QLineEdit(page);
    m_invoice->setObjectName(u"returnsInvoiceNumber"_s);
    // An id is Latin letters and digits as printed on the receipt.
    m_invoice->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
    m_invoice->setPlaceholderText(u"رقم الفاتورة (Sale ID)"_s);
    m_invoice->addAction(MaterialIcons::icon(u"receipt"_s, QColor(0x61, 0x61, 0x61), 20), QLineEdit::LeadingPosition);
    m_invoice->setMinimumHeight(40);
    // Enter and the button start the same search; _findSale() drops the second start if both come
    // while one runs.
    connect(m_invoice, &QLineEdit::returnPressed, this, [this] { startDetached(_findSale(), u"sale search"_s); });
    searchRow->addWidget(m_invoice, 1);
    m_searchButton = new QPushButton(u"بحث"_s, page);
    m_searchButton->setObjectName(u"returnsSearch"_s);
    m_searchButton->setIcon(MaterialIcons::icon(u"search"_s, Qt::white, 20));
    m_searchButton->setMinimumHeight(40);
    m_searchButton->setStyleSheet(u"QPushButton { background: #1565C0; color: white; border-radius: 8px; padding: 0 16px; }"
                                  " QPushButton:disabled { background: #5C6BC0; color: white; }"_s);
    connect(m_searchButton, &QPushButton::clicked, this, [this] { startDetached(_findSale(), u"sale search"_s); });
    searchRow->addWidget(m_searchButton);
    column->addLayout(searchRow);

    m_card = new QFrame(page);
    m_card->setObjectName(u"returnsFoundCard"_s);
    m_card->setStyleSheet(u"#returnsFoundCard { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"
                          " #returnsFoundCard QLabel { color: #212121; }"_s);
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(14, 12, 14, 12);
    auto *heading = new QLabel(u"الفاتورة موجودة:"_s, m_card);
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    heading->setFont(big);
    card->addWidget(heading);
    m_cardId = new QLabel(m_card);
    m_cardDate = new QLabel(m_card);
    m_cardTotal = new QLabel(m_card);
    m_cardClient = new QLabel(m_card);
    m_cardClient->setObjectName(u"returnsFoundClient"_s);
    for (QLabel *label : {m_cardId, m_cardDate, m_cardTotal, m_cardClient}) {
        label->setWordWrap(true);
        card->addWidget(label);
    }
    m_startButton = new QPushButton(kStartReturn, m_card);
    m_startButton->setObjectName(u"returnsStartReturn"_s);
    m_startButton->setMinimumHeight(40);
    m_startButton->setStyleSheet(u"QPushButton { background: #BF360C; color: white; border-radius: 8px; padding: 0 16px; }"_s);
    // The sale is read at the moment of the click, so the return opens for the sale found last and
    // not for one remembered when the button was made.
    connect(m_startButton, &QPushButton::clicked, this, [this] {
        if (m_found->sale())
            openProcessing(*m_found->sale());
    });
    card->addWidget(m_startButton);
    column->addWidget(m_card);
    connect(m_found.get(), &FoundSaleForReturn::changed, this, &FindSaleForReturnScreen::showFound);
    // Shows or hides the card for what the provider holds now; the labels it fills must exist by
    // this line.
    showFound();

    // Must be set before showListState() can run, as that method reads it without a null check.
    m_sales = m_container.read(returnsSalesStreamProvider);
    connect(m_sales.get(), &ReturnsSalesList::changed, this, [this] {
        m_model->setSales(m_sales->state().sales);
        showListState();
    });
    // The signal covers later changes only, so the sales already there are put in by hand.
    m_model->setSales(m_sales->state().sales);
    showListState();
    return page;
}

// The first case that fits wins: loading, failed, empty, list. Empty is judged by the model's rows
// after filtering, so 12 sales in the range with a filter that matches none show the "no sales"
// message. Rows left from before stay hidden while the state is loading or failed.
void FindSaleForReturnScreen::showListState()
{
    const SalesListState &state = m_sales->state();
    if (state.status == LoadStatus::loading) {
        m_listState = ListState::loading;
        m_listStack->setCurrentIndex(0);
    } else if (state.status == LoadStatus::failed) {
        m_listState = ListState::failed;
        m_listMessage->setText(kFailure);
        m_listStack->setCurrentWidget(m_listMessage);
    } else if (m_model->rowCount() == 0) {
        m_listState = ListState::empty;
        m_listMessage->setText(kNoSales);
        m_listStack->setCurrentWidget(m_listMessage);
    } else {
        m_listState = ListState::list;
        m_listStack->setCurrentWidget(m_list);
    }
}

void FindSaleForReturnScreen::showFound()
{
    const std::optional<Sale> &sale = m_found->sale();
    m_card->setVisible(sale.has_value());
    // Lets go of the previous sale's client before anything else, so showClient() cannot pair an
    // old client with a new sale.
    m_client.reset();
    if (!sale)
        return;
    m_cardId->setText(u"رقم الفاتورة: "_s + sale->id.value_or(QString()));
    // The date is isolated left to right, so its parts keep their order in the Arabic line.
    m_cardDate->setText(u"تاريخ الفاتورة: \u2066"_s +
                        ShopDateUtils::toIraqTime(sale->createdAt.toDateTime()).toString(u"yyyy-MM-dd"_s) + u"\u2069"_s);
    // The amount and its currency are those of the transaction, not the primary currency in which
    // the return page counts.
    m_cardTotal->setText(u"إجمالي الفاتورة: "_s + formatAmount(sale->finalTotalAmount, sale->transactionCurrency));
    // A missing client id and an empty one both mean a sale without a client, and the line is
    // hidden.
    const bool hasClient = sale->clientId && !sale->clientId->isEmpty();
    m_cardClient->setVisible(hasClient);
    if (!hasClient)
        return;
    // Reset for each sale: until the watch has signalled once, a missing client counts as still
    // loading.
    m_clientHeard = false;
    m_client = m_container.read(clientProvider, *sale->clientId);
    connect(m_client.get(), &ClientWatch::changed, this, [this] {
        m_clientHeard = true;
        showClient();
    });
    showClient();
}

// Picks one of three texts. A client with a name shows the name. No client, no signal yet and no
// error shows dots. Otherwise the id is shown: for a blank name, an error, or a client still
// missing after the watch has signalled.
void FindSaleForReturnScreen::showClient()
{
    if (!m_client || !m_found->sale())
        return;
    const QString id = m_found->sale()->clientId.value_or(QString());
    const std::optional<Client> &client = m_client->client();
    if (client && !client->name.trimmed().isEmpty())
        m_cardClient->setText(u"العميل: "_s + client->name);
    else if (!client && !m_clientHeard && !m_client->hasError())
        m_cardClient->setText(u"العميل: ..."_s);
    else
        m_cardClient->setText(u"العميل: "_s + id);
}

// Clears the last result, waits for the search and stores a hit, which brings the card up.
// searchFinished is emitted for blank input and at the end of a search, but not for a call dropped
// because one is running, nor when the page has gone meanwhile.
QCoro::Task<void> FindSaleForReturnScreen::_findSale()
{
    if (m_searching)
        co_return;
    // Turns null if the page is destroyed during the wait; after co_await the page is touched only
    // behind a check of it.
    QPointer<FindSaleForReturnScreen> self(this);
    const QString typed = m_invoice->text().trimmed();
    if (typed.isEmpty()) {
        showSnackBar(this, ReturnSaleSearch::kBlank, ToastKind::error, 4s);
        Q_EMIT searchFinished();
        co_return;
    }
    // Set before the first co_await, so a second Enter during the wait finds it and returns.
    m_searching = true;
    const QIcon idle = MaterialIcons::icon(u"search"_s, Qt::white, 20);
    LoadingSpinner::showOnButton(*m_searchButton, true, idle);
    // Cleared before the search, so that a miss or a failure leaves no earlier sale on the card to
    // start a return from.
    m_found->setSale(std::nullopt);
    // A reference of the coroutine's own: a hit can still be stored after the page and its member
    // have gone.
    std::shared_ptr<FoundSaleForReturn> found = m_found;
    try {
        const ReturnSaleSearch search = ReturnSaleSearch::of(m_container);
        std::optional<Sale> sale = co_await search.find(typed);
        if (sale)
            found->setSale(std::move(sale));
        else if (self)
            showSnackBar(self, ReturnSaleSearch::kNotFound, ToastKind::error, 4s);
    } catch (const std::exception &e) {
        // The technical text goes to the log, even with the page closed; the user gets the general
        // message.
        qCWarning(lcFindSaleForReturn) << "the sale search failed:" << e.what();
        if (self)
            showSnackBar(self, kFailure, ToastKind::error, 4s);
    }
    if (!self)
        co_return;
    // Lowered before searchFinished, so a listener may start the next search from its slot.
    m_searching = false;
    LoadingSpinner::showOnButton(*m_searchButton, false, idle);
    Q_EMIT searchFinished();
}

// Both ways in end here, the clicked row and the card's button. The return page takes the sale by
// value, so it does not depend on the caller's reference.
ReturnProcessingScreen *FindSaleForReturnScreen::openProcessing(const Sale &sale)
{
    auto *page = new ReturnProcessingScreen(m_container, sale);
    if (Navigator *navigator = Navigator::enclosing(this)) {
        navigator->push(page);
    } else {
        // Outside the application's navigator the page opens as a window of its own.
        page->setAttribute(Qt::WA_DeleteOnClose);
        // Changing the parent hides a widget, which is why show() comes after it. The window takes
        // this page's size and frees itself when closed.
        page->setParent(window(), Qt::Window);
        page->resize(size());
        page->show();
    }
    Q_EMIT processingOpened(page);
    return page;
}

} // namespace norvale
