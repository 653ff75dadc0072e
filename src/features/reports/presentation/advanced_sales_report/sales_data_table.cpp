/*
 * Shows the report's sales one page at a time, with search, sorting, payment chips, paging and a
 * receipt print per row. User actions go one way: a widget calls the controller, and its
 * stateChanged signal brings redraw(), which reads the state back into the widgets, so the
 * report's choices live in the controller and not here. The build methods run once, in the
 * constructor, and must all have run before the first redraw(), which touches widgets from each of
 * them. Printing and opening the management screen go through the Services functions, which may be
 * unset.
 */
#include "features/reports/presentation/advanced_sales_report/sales_data_table.h"

#include "core/base/async.h"
#include "core/routing/navigator.h"
#include "features/brands/data/brand_repository.h"
#include "features/clients/data/client_repository.h"
#include "features/pos/presentation/smart_pos_receipt_service.h"
#include "features/reports/application/advanced_sales_report_controller.h"
#include "features/reports/presentation/advanced_sales_report/sales_table_model.h"
#include "features/sales/presentation/sales_management_screen.h"
#include "shared/theme/material_icons.h"
#include "shared/theme/unified_responsive.h"
#include "shared/widgets/app_toast.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcSalesDataTable, "norvale.reports.advanced_sales.table")

namespace norvale {

namespace {

const QColor kBlue(0x19, 0x76, 0xD2);
// The sizes offered in the pager. A page size in the state that isn't listed here, say 20, isn't
// found by _buildPagination() and leaves the combo box with nothing selected.
const QList<int> kPageSizes{10, 25, 50, 100};

// One choice of the sort box. The field travels as the item's data, so the order of the list is
// free and needn't follow the enum's values.
struct SortEntry {
    SortableField field;
    QString label;
};

const QList<SortEntry> &sortEntries()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const QList<SortEntry> entries{{SortableField::date, u"التاريخ"_s},
                                          {SortableField::total, u"الإجمالي"_s},
                                          {SortableField::profit, u"الربح"_s},
                                          {SortableField::client, u"العميل"_s}};
    return entries;
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(u"color: #455A64;"_s);
    return l;
}

} // namespace

// Binds the table's services to the application's providers. Each repository or receipt lambda
// holds its own shared_ptr, so what it calls lives at least as long as the lambda, even when a
// print outlasts the table.
SalesDataTable::Services SalesDataTable::applicationServices(ProviderContainer &container, const AppAccess &access)
{
    Services s;
    const std::shared_ptr<BrandRepository> brands = container.read(brandRepositoryProvider);
    s.getBrand = [brands](QString shopId, QString brandId) { return brands->getBrand(std::move(shopId), std::move(brandId)); };
    const std::shared_ptr<ClientRepository> clients = container.read(clientRepositoryProvider);
    s.getClient = [clients](QString shopId, QString clientId) { return clients->getClient(shopId, clientId); };
    const std::shared_ptr<SmartPosReceiptService> receipts = container.read(smartPosReceiptServiceProvider);
    s.printReceipt = [receipts](QPointer<QWidget> context, Sale sale, std::optional<Client> client) {
        return receipts->printReceipt(std::move(context), std::move(sale), std::move(client));
    };
    // Captured as a bare pointer, unlike the services above: the container must outlive every copy
    // of these Services. The access rights are copied into the lambda.
    ProviderContainer *c = &container;
    // A new screen on every call, given no parent here; whoever calls the function has to take it
    // over.
    s.salesManagementPage = [c, access]() -> QWidget * { return new SalesManagementScreen(*c, access); };
    return s;
}

// The controller is held by address and must be there throughout construction; the later handlers
// test the pointer before they use it. The shop gives the id for the brand lookup and the currency
// for the model.
SalesDataTable::SalesDataTable(AdvancedSalesReportController &controller, Shop shop, Services services, QWidget *parent)
    : QWidget(parent), m_controller(&controller), m_shop(std::move(shop)), m_services(std::move(services))
{
    setObjectName(u"salesDataTable"_s);
    m_brands = new ProductBrandNames(m_services.getBrand, this);
    // The order of the build calls is the order on screen. The body has stretch 1, so spare height
    // goes to the table while the heading, toolbar and pager keep theirs.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(buildHeading());
    column->addWidget(buildToolbar());
    column->addWidget(buildBody(), 1);
    column->addWidget(buildPager());

    // Needs the model that buildBody() creates, so it can't move above the build calls. Brand
    // names that arrive after a redraw reach the rows through this signal.
    connect(m_brands, &ProductBrandNames::namesChanged, m_model, &SalesTableModel::brandsChanged);
    connect(&controller, &AdvancedSalesReportController::stateChanged, this, &SalesDataTable::redraw);
    // The field shows the query the report holds, so a table built anew filters as it reads.
    m_search->setText(controller.state().searchQuery);
    redraw();
}

SalesDataTable::~SalesDataTable() = default;

// Builds the title and the search field in a box layout whose direction applySizes() later
// switches between a row and a column.
QWidget *SalesDataTable::buildHeading()
{
    auto *box = new QWidget(this);
    m_headingLayout = new QBoxLayout(QBoxLayout::LeftToRight, box);
    m_headingLayout->setContentsMargins(0, 0, 0, 0);
    m_headingLayout->setSpacing(8);
    auto *title = new QLabel(kTitle, box);
    title->setStyleSheet(u"font-size: 18px; font-weight: bold; color: #263238;"_s);
    m_headingLayout->addWidget(title);
    m_headingLayout->addStretch(1);
    m_search = new QLineEdit(box);
    m_search->setObjectName(u"salesTableSearch"_s);
    m_search->setPlaceholderText(kSearchHint);
    m_search->addAction(MaterialIcons::icon(u"search"_s, QColor(0x75, 0x75, 0x75), 18), QLineEdit::LeadingPosition);
    m_search->setStyleSheet(u"QLineEdit { border: 1px solid #B0BEC5; border-radius: 8px; padding: 6px; background: white; }"_s);
    m_search->setClearButtonEnabled(true);
    // textEdited fires for the user's edits and not for setText(), so writing the state's query
    // into the field in redraw() can't send it back to the controller.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_controller)
            m_controller->setSearchQuery(text);
    });
    m_headingLayout->addWidget(m_search);
    return box;
}

// Builds the sort box, direction button and payment chips inside a scroll area, so that a narrow
// window scrolls the row sideways instead of squeezing it.
QWidget *SalesDataTable::buildToolbar()
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"salesTableToolbar"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *row = new QWidget(scroll);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(caption(u"ترتيب حسب:"_s, row));
    m_sort = new QComboBox(row);
    m_sort->setObjectName(u"salesTableSort"_s);
    for (const SortEntry &e : sortEntries())
        m_sort->addItem(e.label, static_cast<int>(e.field));
    // The field already chosen, chosen again, flips the direction: the controller decides.
    connect(m_sort, &QComboBox::activated, this, [this](int i) {
        if (m_controller)
            m_controller->setSortField(static_cast<SortableField>(m_sort->itemData(i).toInt()));
    });
    line->addWidget(m_sort);
    m_direction = new QToolButton(row);
    m_direction->setObjectName(u"salesTableDirection"_s);
    m_direction->setAutoRaise(true);
    // Only the controller is told; the arrow itself changes when _buildTableHeader() next reads
    // sortAscending.
    connect(m_direction, &QToolButton::clicked, this, [this] {
        if (m_controller)
            m_controller->toggleSortDirection();
    });
    line->addWidget(m_direction);
    line->addSpacing(16);
    line->addWidget(caption(u"إظهار:"_s, row));
    const QList<std::pair<PaymentMethodFilter, QString>> chips{
        {PaymentMethodFilter::all, u"الكل"_s}, {PaymentMethodFilter::cash, u"نقداً"_s}, {PaymentMethodFilter::credit, u"آجل"_s}};
    for (const auto &[filter, label] : chips) {
        auto *chip = new QPushButton(label, row);
        chip->setObjectName(u"salesTableChip_"_s + paymentMethodFilterName(filter));
        // Qt flips a checkable button before it emits clicked. With cash chosen, a tap on the cash
        // chip has already unchecked it when the handler runs; the state doesn't change, so the
        // handler calls redraw() itself to check it again.
        chip->setCheckable(true);
        chip->setStyleSheet(u"QPushButton { border: 1px solid #B0BEC5; border-radius: 14px; padding: 4px 14px; background: white; }"
                            u"QPushButton:checked { background: #D6E6F8; border-color: #1976D2; color: #0D47A1; }"_s);
        // A plain copy for the lambda, since a structured binding can't be captured before C++20.
        const PaymentMethodFilter value = filter;
        connect(chip, &QPushButton::clicked, this, [this, value] {
            // Tapping the chosen chip again changes nothing: a chip is chosen, never cleared.
            if (m_controller && m_controller->state().paymentMethodFilter != value)
                m_controller->setPaymentMethodFilter(value);
            else
                redraw();
        });
        m_chips.insert(static_cast<int>(filter), chip);
        line->addWidget(chip);
    }
    line->addStretch(1);
    scroll->setWidget(row);
    // The vertical bar is off, so a height below the row's would cut the controls with no way to
    // reach them. The extra pixels count because the horizontal bar, when shown, takes its height
    // from this same area.
    scroll->setFixedHeight(row->sizeHint().height() + 14);
    return scroll;
}

// Builds the two pages of the body, the "no match" text and the card with the table, and wires the
// row actions.
QWidget *SalesDataTable::buildBody()
{
    // The order of addWidget matters: _buildSalesTable() picks the pages by number, 0 for the
    // empty text and 1 for the card.
    m_body = new QStackedWidget(this);
    m_empty = new QLabel(kNoMatch, m_body);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(u"color: #757575; font-size: 15px;"_s);
    m_body->addWidget(m_empty);

    auto *card = new QFrame(m_body);
    card->setObjectName(u"salesTableCard"_s);
    card->setStyleSheet(u"#salesTableCard { background: white; border-radius: 12px; }"_s);
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 40));
    card->setGraphicsEffect(shadow);
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(4, 4, 4, 4);
    m_table = new QTableView(card);
    m_table->setObjectName(u"salesTableView"_s);
    // A view doesn't own its model or its delegates, so each gets the table as parent and is
    // deleted with it.
    m_model = new SalesTableModel(m_table);
    // Looked up when the model asks and not stored per row, so a name that loads later is found
    // without building the page again.
    m_model->setBrandOf([this](const QString &productId) { return m_brands->brandOf(productId); });
    m_table->setModel(m_model);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setWordWrap(false);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The rows arrive already ordered by the controller, and the model holds one page. Sorting in
    // the view would shuffle just those rows, so the headers aren't clickable either.
    m_table->setSortingEnabled(false);
    m_table->verticalHeader()->hide();
    // Rows take the height of their contents, within the minimum and maximum that applySizes()
    // sets for the screen.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionsClickable(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The columns fill the card, which spans the page: the last one takes what is left.
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignVCenter | Qt::AlignLeading);
    m_table->setStyleSheet(u"QTableView { gridline-color: #EEEEEE; background: white; }"
                           u"QHeaderView::section { background: #F5F7FA; border: none; border-bottom: 1px solid #E0E0E0;"
                           u" padding: 0 8px; font-weight: bold; color: #37474F; }"_s);
    m_table->setItemDelegateForColumn(SalesTableModel::invoice, new SalesInvoiceDelegate(m_table));
    m_table->setItemDelegateForColumn(SalesTableModel::products, new SalesProductsDelegate(m_table));
    // One delegate serves both the status and the method columns.
    auto *badges = new SalesBadgeDelegate(m_table);
    m_table->setItemDelegateForColumn(SalesTableModel::status, badges);
    m_table->setItemDelegateForColumn(SalesTableModel::method, badges);
    // The flag tells the delegate whether there is a management screen to open;
    // openSalesManagement() checks the same function again before it calls it.
    m_actions = new SalesActionsDelegate(static_cast<bool>(m_services.salesManagementPage), m_table);
    m_table->setItemDelegateForColumn(SalesTableModel::actions, m_actions);
    // The row number is checked against the present page before saleAt() uses it. Printing is
    // started detached because a signal handler can't wait for the coroutine.
    connect(m_actions, &SalesActionsDelegate::triggered, this, [this](int row, SalesActionsDelegate::Action action) {
        if (row < 0 || row >= m_model->rowCount())
            return;
        if (action == SalesActionsDelegate::Action::open)
            openSalesManagement();
        else
            startDetached(printSale(m_model->saleAt(row)), u"receipt print from the sales table"_s);
    });
    inner->addWidget(m_table);
    m_body->addWidget(card);
    return m_body;
}

// Builds the page size group and the paging group as separate layouts, so that applySizes() can
// stack them without splitting either one.
QWidget *SalesDataTable::buildPager()
{
    auto *box = new QWidget(this);
    m_pagerLayout = new QBoxLayout(QBoxLayout::LeftToRight, box);
    m_pagerLayout->setContentsMargins(0, 0, 0, 0);
    m_pagerLayout->setSpacing(6);
    auto *sizes = new QHBoxLayout;
    sizes->setSpacing(6);
    auto *paging = new QHBoxLayout;
    paging->setSpacing(2);
    m_pagerLayout->addLayout(sizes);
    m_pagerLayout->addStretch(1);
    m_pagerLayout->addLayout(paging);
    QHBoxLayout *line = sizes;
    line->addWidget(caption(u"صفوف في الصفحة:"_s, box));
    m_pageSize = new QComboBox(box);
    m_pageSize->setObjectName(u"salesTablePageSize"_s);
    // The number is stored as data beside its text, so the handler and findData() work with the
    // int and never parse the label.
    for (int size : kPageSizes)
        m_pageSize->addItem(QString::number(size), size);
    connect(m_pageSize, &QComboBox::activated, this, [this](int i) {
        if (m_controller)
            m_controller->setPageSize(m_pageSize->itemData(i).toInt());
    });
    line->addWidget(m_pageSize);
    line->addStretch(1);
    line = paging;
    m_pageLabel = new QLabel(box);
    m_pageLabel->setObjectName(u"salesTablePage"_s);
    line->addWidget(m_pageLabel);
    struct Look {
        PagerButton button;
        QString icon;
        QString tip;
    };
    // The icons point along the reading direction: "first" is at the right in Arabic.
    const QList<Look> looks{{PagerButton::first, u"last_page"_s, u"الصفحة الأولى"_s},
                            {PagerButton::previous, u"chevron_right"_s, u"الصفحة السابقة"_s},
                            {PagerButton::next, u"chevron_left"_s, u"الصفحة التالية"_s},
                            {PagerButton::last, u"first_page"_s, u"الصفحة الأخيرة"_s}};
    for (const Look &look : looks) {
        auto *b = new QToolButton(box);
        b->setIcon(MaterialIcons::icon(look.icon, QColor(0x37, 0x47, 0x4F), 22));
        b->setToolTip(look.tip);
        b->setAutoRaise(true);
        const PagerButton which = look.button;
        connect(b, &QToolButton::clicked, this, [this, which] {
            if (!m_controller)
                return;
            // Read at the time of the click, since the page and the page count change after the
            // buttons are built. Page 3 of 7 gives 2 for previous, 4 for next and 7 for last.
            // Nothing is clamped here: _buildPagination() disables the buttons that would step
            // outside the range.
            const int page = m_controller->state().currentPage;
            const int pages = m_controller->totalPages();
            switch (which) {
            case PagerButton::first:
                m_controller->setCurrentPage(1);
                break;
            case PagerButton::previous:
                m_controller->setCurrentPage(page - 1);
                break;
            case PagerButton::next:
                m_controller->setCurrentPage(page + 1);
                break;
            case PagerButton::last:
                m_controller->setCurrentPage(pages);
                break;
            }
        });
        m_pager.insert(static_cast<int>(look.button), b);
        line->addWidget(b);
    }
    return box;
}

QAbstractButton *SalesDataTable::chip(PaymentMethodFilter filter) const
{
    // Gives null for a filter that has no chip.
    return m_chips.value(static_cast<int>(filter));
}

// Null for a button that wasn't built; _buildPagination() uses the result unchecked, relying on
// buildPager() having inserted all four it asks for.
QToolButton *SalesDataTable::pagerButton(PagerButton button) const
{
    return m_pager.value(static_cast<int>(button));
}

bool SalesDataTable::searchUnderTitle() const
{
    // Reads the layout's direction, so the answer is what applySizes() last decided and not a
    // fresh measurement.
    return m_headingLayout->direction() == QBoxLayout::TopToBottom;
}

// Brings every part in line with the controller's state. It is the one place that tests the
// controller for the _build methods below, which use it unchecked and so must be called from here.
void SalesDataTable::redraw()
{
    if (!m_controller)
        return;
    const AdvancedSalesReportState &s = m_controller->state();
    // A cleared query (the panel's "مسح الفلاتر") empties the field; typing never moves the cursor.
    if (m_search->text() != s.searchQuery) {
        const QSignalBlocker block(m_search);
        m_search->setText(s.searchQuery);
    }
    // Asked on every redraw with the data's generation number, and before the rows are set, so the
    // lookup knows the current products when the model asks for brands.
    m_brands->refresh(m_shop.id, s.products, m_controller->dataGeneration());
    _buildTableHeader();
    _buildSalesTable();
    _buildPagination();
}

void SalesDataTable::_buildTableHeader()
{
    const AdvancedSalesReportState &s = m_controller->state();
    {
        // Choosing the same field again flips the direction, so a redraw must never look like a
        // choice. The handler listens to activated, which setCurrentIndex() doesn't emit, and the
        // blocker silences the index signals as well.
        const QSignalBlocker block(m_sort);
        m_sort->setCurrentIndex(m_sort->findData(static_cast<int>(s.sortField)));
    }
    m_direction->setIcon(MaterialIcons::icon(s.sortAscending ? u"arrow_upward"_s : u"arrow_downward"_s, kBlue, 20));
    m_direction->setToolTip(s.sortAscending ? u"تصاعدي"_s : u"تنازلي"_s);
    // setChecked() doesn't emit clicked, so this can't set the filter again. The chips are in no
    // exclusive group; comparing each key with the state is what keeps a single one checked.
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it)
        it.value()->setChecked(it.key() == static_cast<int>(s.paymentMethodFilter));
}

// Turns the controller's current page into model rows, working out profit and margin once per sale
// here instead of each time a cell is painted.
void SalesDataTable::_buildSalesTable()
{
    const AdvancedSalesReportState &s = m_controller->state();
    const QList<Sale> page = m_controller->paginatedSales();
    QList<SalesTableModel::Row> rows;
    rows.reserve(page.size());
    // The margin is scaled to a percentage for the model: 0.25 becomes 25.
    for (const Sale &sale : page)
        rows.append({sale, m_controller->saleProfit(sale), m_controller->saleMargin(sale) * 100});
    m_model->setPage(std::move(rows), s.clients, m_shop.primaryCurrency);
    m_body->setCurrentIndex(page.isEmpty() ? 0 : 1);
    // Repeated on each redraw so the sizes are also set when no resize has come, as in the
    // constructor.
    applySizes();
}

// Pages count from 1. On page 1 of 5, first and previous are off and the other two on; on page 5
// it is the reverse. With a single page, or a count of 0, all four are off while the current page
// is 1.
void SalesDataTable::_buildPagination()
{
    const AdvancedSalesReportState &s = m_controller->state();
    const int pages = m_controller->totalPages();
    {
        const QSignalBlocker block(m_pageSize);
        m_pageSize->setCurrentIndex(m_pageSize->findData(s.pageSize));
    }
    m_pageLabel->setText(u"صفحة "_s + QString::number(s.currentPage) + u" من "_s + QString::number(pages));
    pagerButton(PagerButton::first)->setEnabled(s.currentPage > 1);
    pagerButton(PagerButton::previous)->setEnabled(s.currentPage > 1);
    pagerButton(PagerButton::next)->setEnabled(s.currentPage < pages);
    pagerButton(PagerButton::last)->setEnabled(s.currentPage < pages);
}

// Fits the table, heading and pager to the screen. It needs the widgets of the heading, body and
// pager, and calling it again with the same width gives the same result.
void SalesDataTable::applySizes()
{
    const ScreenType type = UnifiedResponsive::getScreenType(this);
    const int header = UnifiedResponsive::responsive<int>(type, 40, 44, 48);
    // The limits for rows sized by their contents. With the first figures, a row that needs 40
    // pixels gets 60 and one that needs 300 gets 150, so a sale with many products can't fill the
    // view.
    const int minRow = UnifiedResponsive::responsive<int>(type, 60, 65, 70);
    const int maxRow = UnifiedResponsive::responsive<int>(type, 150, 160, 180);
    m_table->horizontalHeader()->setFixedHeight(header);
    m_table->verticalHeader()->setMinimumSectionSize(minRow);
    m_table->verticalHeader()->setMaximumSectionSize(maxRow);

    const bool narrow = UnifiedResponsive::isMobile(this);
    m_headingLayout->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // A phone's width holds the two groups of the pager one above the other.
    m_pagerLayout->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // setFixedWidth() sets both the minimum and the maximum, so both must be released here, or a
    // field once shown wide would keep that width after the window narrows.
    if (narrow) {
        m_search->setMinimumWidth(0);
        m_search->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        m_search->setFixedWidth(kSearchWidth);
    }
}

// A resize changes no report state and so brings no redraw(); the sizes and the stacking have to
// be worked out here.
void SalesDataTable::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applySizes();
}

void SalesDataTable::openSalesManagement()
{
    if (!m_services.salesManagementPage)
        return;
    // Checked before the page is made, so that no screen is created without a navigator to push it
    // on.
    Navigator *navigator = Navigator::enclosing(this);
    if (!navigator) {
        qCWarning(lcSalesDataTable) << "the sales table stands in no navigator: the sales management screen can't open";
        return;
    }
    navigator->push(m_services.salesManagementPage());
}

// Prints one sale's receipt as a coroutine. The sale is taken by value because the model's rows
// may be replaced while the print is awaited, and a reference to one would dangle.
QCoro::Task<void> SalesDataTable::printSale(Sale sale)
{
    // After the wait, members may be reached only through this guarded pointer: it turns null when
    // the table is deleted.
    QPointer<SalesDataTable> self(this);
    // Copied: the table may go while the print runs.
    const auto getClient = m_services.getClient;
    const auto print = m_services.printReceipt;
    try {
        // Stays empty for a sale with no client id, a blank one, or no lookup service; the receipt
        // is then printed without a client. A lookup that throws ends in the catch below and
        // nothing is printed.
        std::optional<Client> client;
        if (sale.clientId && !sale.clientId->isEmpty() && getClient)
            client = getClient(sale.shopId, *sale.clientId);
        if (!self || !print)
            co_return;
        co_await print(QPointer<QWidget>(self.data()), sale, client);
    } catch (const std::exception &e) {
        // Logged even when the table is gone; the toast needs a living widget to stand on.
        qCWarning(lcSalesDataTable) << "the receipt of" << sale.id.value_or(QString()) << "was not printed:" << e.what();
        if (self)
            showSnackBar(self, kPrintFailed, ToastKind::error, 4s);
    }
    // Reached after a print and after a caught failure alike, so the signal means that the attempt
    // is over and not that it succeeded. The co_return above, taken when there is no print
    // service, skips it.
    if (self)
        Q_EMIT self->receiptFinished();
}

} // namespace norvale
