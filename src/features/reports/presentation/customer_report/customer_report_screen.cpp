/*
 * Shows one shop's customer report and keeps it in step with a controller held per shop id. A shop
 * change runs followShop, which swaps the controller when the id differs; each state change of
 * that controller runs redraw, which updates the menus and the search field and then picks one
 * page. User input travels the other way: the widgets only set ranges, filters and sort on the
 * controller, and the table changes when its signal comes back. The table, the details dialog and
 * the spreadsheet all read the controller's current report list, so a row index means the same
 * client in each. build must run before anything that shows content, since the pages and buttons
 * are created there.
 */
#include "features/reports/presentation/customer_report/customer_report_screen.h"

#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "features/reports/presentation/customer_report/customer_details_dialog.h"
#include "features/reports/presentation/report_title_bar.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/services/file_export_service_provider.h"
#include "shared/services/unified_excel_export_service.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/file_name_utils.h"
#include "shared/utils/number_text.h"
#include "shared/utils/phone_utils.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/friendly_empty_state.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCustomerReportScreen, "norvale.reports.customer.screen")

namespace norvale {

namespace {

// Gives the calendar day in Iraq rather than in UTC: a purchase at 22:30 UTC on 1 March is already
// 01:30 on 2 March there, so it is written as the 2nd.
QString iraqDay(Timestamp t) { return ShopDateUtils::toIraqTime(t.toDateTime()).toString(u"yyyy-MM-dd"_s); }

// Phone text for the spreadsheet. A missing or empty number gives an empty cell.
QString shownPhone(const std::optional<QString> &phone)
{
    if (!phone || phone->isEmpty())
        return {};
    if (const std::optional<QString> canonical = PhoneUtils::canonical(phone); canonical && !canonical->isEmpty())
        return PhoneUtils::display(*canonical);
    // A number with no canonical form is shown as it was stored, so it still reaches the
    // spreadsheet instead of vanishing.
    return *phone;
}

// The button carries an icon and no text, so the tooltip is its only wording. The icon is white to
// stand out on the coloured title bar.
QPushButton *barButton(const QString &icon, const QString &tip, QWidget *parent)
{
    auto *button = new QPushButton(MaterialIcons::icon(icon, QColor(Qt::white), 22), QString(), parent);
    button->setToolTip(tip);
    button->setFlat(true);
    button->setFixedSize(40, 36);
    return button;
}

// The type menu shows these strings and also sends them as the category filter. Their order fixes
// the menu indexes: each sits one place later in the menu, after the "الكل" entry.
const QStringList kTypes{u"normal"_s, u"vip"_s, u"wholesale"_s};

// The search and the two menus: on one line, or (top to bottom) the search over the menus' line.
// It asks for no more width than the two lines need, so a window opened or dragged narrow reaches
// the width where they go onto two lines instead of stopping at the one line's width.
class ToolsRow : public QWidget {
public:
    // m_row becomes this widget's own layout at once. m_menus starts without a parent and gets its
    // owner when build adds it to the row.
    explicit ToolsRow(QWidget *parent)
        : QWidget(parent), m_row(new QBoxLayout(QBoxLayout::LeftToRight, this)), m_menus(new QHBoxLayout)
    {
        m_row->setContentsMargins(0, 0, 0, 0);
    }

    QBoxLayout *row() const { return m_row; }
    QHBoxLayout *menus() const { return m_menus; }

    QSize minimumSizeHint() const override
    {
        // When stacked, the layout's own hint already is the width of the wider line, so it is
        // returned unchanged.
        QSize size = QWidget::minimumSizeHint();
        if (m_row->direction() == QBoxLayout::TopToBottom)
            return size;
        // On one line the layout would ask for the sum of its parts. With a search needing 120 and
        // menus needing 200, that is at least 320; this answers 200, the wider of the two.
        int widest = m_menus->minimumSize().width();
        for (int i = 0; i < m_row->count(); ++i) {
            // The menus sit in the row as a nested layout, for which widget() is null. The loop
            // therefore skips them, and their width is the starting value above.
            if (const QWidget *w = m_row->itemAt(i)->widget())
                widest = std::max(widest, w->minimumSizeHint().width());
        }
        size.setWidth(widest);
        return size;
    }

private:
    QBoxLayout *m_row;
    QHBoxLayout *m_menus;
};

} // namespace

CustomerReportScreen::CustomerReportScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    // build dereferences the clock service for the period chips, so services.clock must be set
    // even when the other services are left empty.
    build();
    if (m_services.shop)
        connect(m_services.shop, &CurrentShopSource::shopStateChanged, this, [this] { followShop(); });
    // The signal reports only later changes, so the state the shop already has is read once here.
    followShop();
}

CustomerReportScreen::CustomerReportScreen(ProviderContainer &container, QWidget *parent)
    : CustomerReportScreen(servicesOf(container), parent)
{
}

// Binds the screen to the app's providers. Several of these functions keep a reference to the
// container and run as late as the destructor, so the container must outlive the screen. notify is
// left unset, which makes notices go to the snack bar.
CustomerReportScreen::Services CustomerReportScreen::servicesOf(ProviderContainer &container)
{
    Services s;
    s.shop = container.read(currentShopSourceProvider).get();
    // A weak pointer lets the name lookup use the shop controller without keeping it alive.
    const std::weak_ptr<ShopController> shops = container.read(shopControllerProvider);
    s.shopName = [shops](const QString &shopId) {
        const std::shared_ptr<ShopController> c = shops.lock();
        // The name is given only while the loaded shop is the one asked for; for a different id
        // the answer is an empty string, not another shop's name.
        if (c && c->state().shop && c->state().shop->id == shopId)
            return c->state().shop->name;
        return QString();
    };
    s.controller = [&container](const QString &shopId) {
        return container.read(customerReportControllerProvider, shopId);
    };
    s.release = [&container](const QString &shopId, std::shared_ptr<CustomerReportController> &held) {
        releaseCustomerReportController(container, shopId, held);
    };
    s.files = [&container]() -> FileExportService * { return container.read(fileExportServiceProvider).get(); };
    s.clock = container.read(clockProvider);
    s.pickRange = [](QWidget *over, QDate first, QDate last) -> std::optional<std::pair<QDate, QDate>> {
        // exec blocks until the dialog closes, so the dialog can live on the stack. Cancelling
        // returns no range, which openPicker takes as no change.
        DateRangePickerDialog dialog(first, last, QDate(), QDate(), over);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return std::pair{dialog.startDate(), dialog.endDate()};
    };
    return s;
}

CustomerReportScreen::~CustomerReportScreen()
{
    // The connection is cut before the controller is released, so a state change during the
    // release cannot call redraw on a screen being destroyed.
    disconnect(m_controllerConnection);
    if (m_controller && m_services.release) {
        // The id is copied first because release takes m_controller by reference and may empty it.
        const QString shopId = m_controller->shopId();
        m_services.release(shopId, m_controller);
    }
}

// An injected notify replaces the snack bar altogether; it does not run beside it.
void CustomerReportScreen::notify(const QString &text, bool isError)
{
    if (m_services.notify)
        m_services.notify(this, text, isError);
    else
        showSnackBar(this, text, isError ? ToastKind::error : ToastKind::success, std::chrono::seconds(4));
}

void CustomerReportScreen::build()
{
    setObjectName(u"customerReportScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    setStyleSheet(u"#customerReportScreen { background: #F5F5F5; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new ReportTitleBar(kTitle, QColor(0x15, 0x65, 0xC0), this);
    m_rangeButton = barButton(u"date_range"_s, u"تحديد الفترة"_s, m_bar);
    m_rangeButton->setObjectName(u"customerRangeButton"_s);
    m_exportButton = barButton(u"download"_s, u"تصدير Excel"_s, m_bar);
    m_exportButton->setObjectName(u"customerExportButton"_s);
    m_bar->actions()->addWidget(m_rangeButton);
    m_bar->actions()->addWidget(m_exportButton);
    connect(m_rangeButton, &QPushButton::clicked, this, [this] { openPicker(); });
    connect(m_exportButton, &QPushButton::clicked, this, [this] { exportReport(); });
    column->addWidget(m_bar);

    // Two stacks are nested. This outer one holds the three shop pages and the report page;
    // m_body, inside the report page, switches between skeleton, error, empty view and table. That
    // way the chips, search and menus stay visible while the report loads or fails.
    m_pages = new QStackedLayout();
    column->addLayout(m_pages, 1);
    m_shopLoadingPage = new QWidget(this);
    {
        auto *l = new QVBoxLayout(m_shopLoadingPage);
        auto *busy = new QProgressBar(m_shopLoadingPage);
        // An equal minimum and maximum of 0 turns the bar into a busy indicator with no
        // percentage.
        busy->setRange(0, 0);
        busy->setMaximumWidth(200);
        l->addWidget(busy, 0, Qt::AlignCenter);
    }
    m_pages->addWidget(m_shopLoadingPage);
    // Retrying here reloads the shop itself. The similar widget inside the report body retries
    // only the report, through the controller.
    m_shopFailedPage = new ErrorMessageWidget(kLoadError, [this] {
        if (m_services.shop)
            m_services.shop->reload();
    }, this);
    m_pages->addWidget(m_shopFailedPage);
    m_noShopPage = new QWidget(this);
    {
        auto *l = new QVBoxLayout(m_noShopPage);
        auto *label = new QLabel(kNoShop, m_noShopPage);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(u"color: #616161; font-size: 16px;"_s);
        l->addWidget(label);
    }
    m_pages->addWidget(m_noShopPage);

    m_reportPage = new QWidget(this);
    auto *report = new QVBoxLayout(m_reportPage);
    report->setContentsMargins(12, 8, 12, 8);
    report->setSpacing(8);
    m_chips = new ReportQuickRangeChips(m_preset, [this](const ReportDateRange &range) { chooseRange(range); }, true,
                                        *m_services.clock, m_reportPage);
    report->addWidget(m_chips);
    auto *toolsRow = new ToolsRow(m_reportPage);
    m_tools = toolsRow->row();
    QBoxLayout *tools = m_tools;
    m_search = new QLineEdit(m_reportPage);
    m_search->setObjectName(u"customerSearch"_s);
    m_search->setPlaceholderText(u"بحث بالاسم أو رقم الهاتف أو العنوان"_s);
    m_search->addAction(MaterialIcons::icon(u"search"_s, QColor(0x75, 0x75, 0x75), 18), QLineEdit::LeadingPosition);
    // textChanged also fires when redraw sets the text from the controller. In that case both
    // texts are equal and nothing is sent back, which stops a loop between field and controller.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_controller && text != m_controller->filterText())
            m_controller->setFilterText(text);
    });
    tools->addWidget(m_search, 2);
    QHBoxLayout *menus = toolsRow->menus();
    tools->addLayout(menus, 2);
    m_sort = new QComboBox(m_reportPage);
    m_sort->setObjectName(u"customerSort"_s);
    m_sort->setPlaceholderText(u"الترتيب"_s);
    // Entries are added in the order of customerSortOptions(), because the handler below and
    // redraw both translate between menu index and option by position in that list.
    for (const CustomerSortOption option : customerSortOptions())
        m_sort->addItem(customerSortLabel(option), customerSortKey(option));
    // activated fires only on a user's choice, unlike currentIndexChanged, so redraw can set the
    // index without writing it back to the controller.
    connect(m_sort, &QComboBox::activated, this, [this](int index) {
        if (m_controller && index >= 0)
            m_controller->setSortOption(customerSortOptions().at(index));
    });
    menus->addWidget(m_sort, 1);
    m_type = new QComboBox(m_reportPage);
    m_type->setObjectName(u"customerType"_s);
    m_type->setPlaceholderText(u"نوع العميل"_s);
    // Index 0 means no type filter. The types follow from index 1, so "vip" is menu index 2 and is
    // read back as kTypes.at(1).
    m_type->addItem(u"الكل"_s);
    for (const QString &t : kTypes)
        m_type->addItem(t, t);
    connect(m_type, &QComboBox::activated, this, [this](int index) {
        if (!m_controller)
            return;
        m_controller->setCategoryFilter(index <= 0 ? std::nullopt : std::optional<QString>(kTypes.at(index - 1)));
    });
    menus->addWidget(m_type, 1);
    report->addWidget(toolsRow);
    // Sets a first direction for the row; later ones come from resizeEvent.
    placeTools();

    auto *body = new QWidget(m_reportPage);
    m_body = new QStackedLayout(body);
    m_skeleton = new ReportTableSkeleton(6, body);
    m_body->addWidget(m_skeleton);
    auto *error = new ErrorMessageWidget(kLoadError, [this] {
        if (m_controller)
            m_controller->retry();
    }, body);
    m_error = error;
    m_retry = error->retryButton();
    m_body->addWidget(m_error);
    m_empty = new FriendlyEmptyState({u"📊"_s, u"ما في بيانات"_s, kEmptyMessage, {}, {}, false}, body);
    m_body->addWidget(m_empty);
    // The eight columns must match the header labels below and the column numbers used in
    // fillTable; column 7 holds a button instead of an item.
    m_table = new QTableWidget(0, 8, body);
    m_table->setObjectName(u"customerTable"_s);
    m_table->setHorizontalHeaderLabels({u"العميل"_s, u"إجمالي المبيعات"_s, u"الربح"_s, u"نسبة الربح %"_s,
                                        u"عدد الفواتير"_s, u"الديون الحالية"_s, u"آخر عملية شراء"_s, u"التفاصيل"_s});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setStyleSheet(u"QTableWidget { background: white; border: 1px solid #E0E0E0; border-radius: 8px; }"
                           u"QHeaderView::section { background: #ECEFF1; font-weight: bold; padding: 6px; border: none; }"_s);
    m_body->addWidget(m_table);
    report->addWidget(body, 1);
    m_pages->addWidget(m_reportPage);
}

// A width of 599 stacks the tools and 600 keeps them on one line. A width of 0 counts as not yet
// laid out and keeps the one-line form.
void CustomerReportScreen::placeTools()
{
    // On a phone's width the search takes a line of its own and the two menus share the next.
    const bool narrow = width() > 0 && width() < kNarrowWidth;
    m_tools->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void CustomerReportScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTools();
}

// Brings the screen in line with the shop's state. While the shop is loading or has failed, the
// held controller is left alone, so if the same id comes back the report is redrawn from it rather
// than from a new one.
void CustomerReportScreen::followShop()
{
    const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::none();
    if (shop.status == LoadStatus::loading) {
        showContent(Content::shopLoading);
        return;
    }
    if (shop.status == LoadStatus::failed) {
        showContent(Content::shopFailed);
        return;
    }
    // A loaded state without a shop, or with an empty id, has nothing to report on, so the
    // controller is given up.
    if (!shop.shop || shop.shop->id.isEmpty()) {
        disconnect(m_controllerConnection);
        if (m_controller && m_services.release) {
            const QString shopId = m_controller->shopId();
            m_services.release(shopId, m_controller);
        }
        // Drops the hold in the case where no release service is set as well; redraw then returns
        // at once.
        m_controller.reset();
        showContent(Content::noShop);
        return;
    }
    // The controller is replaced only when the id differs. A shop change that keeps the id, such
    // as a new name, goes straight to redraw with the same controller and its filters.
    if (!m_controller || m_controller->shopId() != shop.shop->id) {
        disconnect(m_controllerConnection);
        if (m_controller && m_services.release) {
            const QString shopId = m_controller->shopId();
            m_services.release(shopId, m_controller);
        }
        m_controller = m_services.controller(shop.shop->id);
        // The connection is stored so that it can be cut on its own when the shop changes. The old
        // controller may have other holders and keep emitting after this screen has let go of it.
        m_controllerConnection =
            connect(m_controller.get(), &CustomerReportController::stateChanged, this, [this] { redraw(); });
    }
    // A controller obtained here may already hold a state it will not signal again, so it is drawn
    // now.
    redraw();
}

// The single place where the visible page changes, which keeps m_content equal to what is shown.
void CustomerReportScreen::showContent(Content content)
{
    m_content = content;
    // The range and export buttons are hidden without a shop but stay during loading, error and
    // empty content. Exporting an empty report then ends in a notice.
    const bool withShop = content != Content::shopLoading && content != Content::shopFailed && content != Content::noShop;
    m_rangeButton->setVisible(withShop);
    m_exportButton->setVisible(withShop);
    switch (content) {
    case Content::shopLoading: m_pages->setCurrentWidget(m_shopLoadingPage); break;
    case Content::shopFailed: m_pages->setCurrentWidget(m_shopFailedPage); break;
    case Content::noShop: m_pages->setCurrentWidget(m_noShopPage); break;
    // The report states set both stacks: the outer one to the report page, the inner one to the
    // matching view.
    case Content::loading: m_pages->setCurrentWidget(m_reportPage); m_body->setCurrentWidget(m_skeleton); break;
    case Content::error: m_pages->setCurrentWidget(m_reportPage); m_body->setCurrentWidget(m_error); break;
    case Content::empty: m_pages->setCurrentWidget(m_reportPage); m_body->setCurrentWidget(m_empty); break;
    case Content::table: m_pages->setCurrentWidget(m_reportPage); m_body->setCurrentWidget(m_table); break;
    }
}

// Copies the controller's state into the widgets. The menus and search are updated before any
// early return, so they are right even while rows are loading.
void CustomerReportScreen::redraw()
{
    if (!m_controller)
        return;
    const CustomerReportState &s = m_controller->state();
    // An option missing from the list gives -1, which clears the choice and shows the placeholder.
    m_sort->setCurrentIndex(static_cast<int>(customerSortOptions().indexOf(m_controller->sortOption())));
    const std::optional<QString> &type = m_controller->categoryFilter();
    // The +1 skips the "الكل" entry. A type not in kTypes gives -1 + 1 = 0 and so also shows
    // "الكل".
    m_type->setCurrentIndex(type && !type->isEmpty() ? static_cast<int>(kTypes.indexOf(*type)) + 1 : 0);
    // Text is written only when it differs, because setText moves the cursor to the end and would
    // disturb someone typing in the middle.
    if (m_search->text() != m_controller->filterText())
        m_search->setText(m_controller->filterText());
    // The order of these checks matters: an unloaded report also has no rows, and testing for
    // emptiness first would show the "no data" view during loading.
    if (s.status == CustomerReportStatus::loading || s.status == CustomerReportStatus::initial) {
        showContent(Content::loading);
        return;
    }
    if (s.error) {
        showContent(Content::error);
        return;
    }
    if (s.reports.isEmpty()) {
        showContent(Content::empty);
        return;
    }
    fillTable(s.reports);
    showContent(Content::table);
}

// Rebuilds all rows from scratch, in the order of the list. The table takes ownership of the items
// and of the cell buttons, so nothing is deleted here.
void CustomerReportScreen::fillTable(const QList<CustomerReportModel> &rows)
{
    m_table->clearContents();
    m_table->setRowCount(static_cast<int>(rows.size()));
    const QLocale locale;
    for (int r = 0; r < rows.size(); ++r) {
        const CustomerReportModel &row = rows.at(r);
        auto *name = new QTableWidgetItem(row.client.name);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        m_table->setItem(r, 0, name);
        m_table->setItem(r, 1, new QTableWidgetItem(CustomerDetailsDialog::decimal(row.totalSalesInPrimaryCurrency)));
        m_table->setItem(r, 2, new QTableWidgetItem(CustomerDetailsDialog::decimal(row.profitInPrimaryCurrency)));
        auto *margin = new QTableWidgetItem(QString::number(row.profitMarginPercentage, 'f', 1) + u"%"_s);
        // Only a margin above zero is blue; exactly 0 is red, the same as a loss.
        margin->setForeground(row.profitMarginPercentage > 0 ? QColor(0x15, 0x65, 0xC0) : QColor(0xD3, 0x2F, 0x2F));
        m_table->setItem(r, 3, margin);
        m_table->setItem(r, 4, new QTableWidgetItem(QString::number(row.salesCount)));
        auto *debt = new QTableWidgetItem(CustomerDetailsDialog::decimal(row.client.debtInPrimaryCurrency));
        // Red marks money owed. Zero or a negative balance is grey.
        debt->setForeground(row.client.debtInPrimaryCurrency > 0 ? QColor(0xD3, 0x2F, 0x2F) : QColor(0x75, 0x75, 0x75));
        m_table->setItem(r, 5, debt);
        m_table->setItem(r, 6, new QTableWidgetItem(
                                   row.lastPurchaseDate
                                       ? locale.toString(ShopDateUtils::toIraqTime(row.lastPurchaseDate->toDateTime()).date(),
                                                         u"MMM d, yyyy"_s)
                                       : u"N/A"_s));
        auto *details = new QPushButton(MaterialIcons::icon(u"bar_chart"_s, QColor(0x15, 0x65, 0xC0), 18), QString());
        details->setObjectName(u"customerDetailsButton"_s);
        details->setToolTip(u"عرض التفاصيل"_s);
        details->setFlat(true);
        // The button captures the row number, not the client. openDetails looks it up in the
        // controller's list at the time of the click; this matches because each state change that
        // brings rows also rebuilds the buttons.
        connect(details, &QPushButton::clicked, this, [this, r] {
            if (CustomerDetailsDialog *dialog = openDetails(r))
                dialog->open();
        });
        m_table->setCellWidget(r, 7, details);
    }
}

void CustomerReportScreen::chooseRange(const ReportDateRange &range)
{
    if (range.preset == ReportQuickRange::custom)
        return;  // shown, but does nothing
    // The chip is marked even when there is no controller to receive the range.
    m_preset = range.preset;
    m_chips->setSelected(range.preset);
    if (m_controller)
        m_controller->setDateRange(Timestamp::fromDateTime(range.start), Timestamp::fromDateTime(range.end));
}

// The range runs to the end of the last day, so picking the same day twice covers that whole day
// instead of an empty span.
void CustomerReportScreen::pickRange(QDate first, QDate last)
{
    if (m_controller)
        m_controller->setDateRange(Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(first)),
                                   Timestamp::fromDateTime(ShopDateUtils::endOfDayIraq(last)));
}

void CustomerReportScreen::openPicker()
{
    if (!m_services.pickRange)
        return;
    // Today is taken in Iraq time, so the upper date does not depend on the time zone of the
    // device.
    const QDate today = ShopDateUtils::iraqDate(m_services.clock->now().toDateTime());
    const std::optional<std::pair<QDate, QDate>> picked = m_services.pickRange(this, QDate(2020, 1, 1), today);
    if (picked)
        pickRange(picked->first, picked->second);
}

QString CustomerReportScreen::twoDecimals(double value)
{
    if (std::isnan(value))
        return u"NaN"_s;
    return number_text::fixed(value, 2);
}

// The order must match the cells built in exportRows, since the two lists are paired only by
// position.
QStringList CustomerReportScreen::exportHeaders()
{
    return {u"اسم العميل"_s,
            u"رقم الهاتف"_s,
            u"العنوان"_s,
            u"نوع العميل"_s,
            u"المبيعات (العملة الأساسية)"_s,
            u"الربح (العملة الأساسية)"_s,
            u"نسبة الربح %"_s,
            u"عدد الفواتير"_s,
            u"الديون الحالية (العملة الأساسية)"_s,
            u"أول عملية شراء"_s,
            u"آخر عملية شراء"_s,
            u"متوسط قيمة الفاتورة (العملة الأساسية)"_s,
            u"القيمة المستقبلية للعميل (العملة الأساسية)"_s};
}

// Takes the rows as the controller holds them, so the sheet has the same clients in the same order
// as the table. Amounts go out as text with two decimals, while the invoice count stays a number.
// A missing address or date becomes an empty cell, where the table shows "N/A" for the last
// purchase.
QList<QVariantList> CustomerReportScreen::exportRows() const
{
    QList<QVariantList> rows;
    if (!m_controller)
        return rows;
    for (const CustomerReportModel &r : m_controller->state().reports) {
        const Client &c = r.client;
        rows.append({c.name, shownPhone(c.phoneNumber), c.address.value_or(QString()), clientTypeName(c.clientType),
                     twoDecimals(r.totalSalesInPrimaryCurrency), twoDecimals(r.profitInPrimaryCurrency),
                     twoDecimals(r.profitMarginPercentage), r.salesCount, twoDecimals(c.debtInPrimaryCurrency),
                     r.firstPurchaseDate ? iraqDay(*r.firstPurchaseDate) : QString(),
                     r.lastPurchaseDate ? iraqDay(*r.lastPurchaseDate) : QString(),
                     twoDecimals(r.averagePurchaseValueInPrimaryCurrency),
                     twoDecimals(r.customerLifetimeValueInPrimaryCurrency)});
    }
    return rows;
}

// Joins the report name, the shop name and a time stamp such as 20240305_140709. The stamp uses
// the device's local time, not Iraq time. Without a shop or a name lookup the shop part is empty.
QString CustomerReportScreen::exportFileName() const
{
    const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::none();
    const QString shopName = shop.shop && m_services.shopName ? m_services.shopName(shop.shop->id) : QString();
    const QString stamp = m_services.clock->now().toDateTime().toLocalTime().toString(u"yyyyMMdd_HHmmss"_s);
    return sanitizeFileName(QString(u"تقرير_العملاء_"_s + shopName + u"_"_s + stamp), u"تقرير_العملاء"_s);
}

bool CustomerReportScreen::exportReport()
{
    if (!m_controller || m_controller->state().reports.isEmpty()) {
        notify(kNothingToExport, true);
        return false;
    }
    // A second call while an export is running ends quietly, without a notice.
    if (m_exporting)
        return false;
    m_exporting = true;
    // Becomes null if the screen is destroyed while exportExcel runs, so it is checked before each
    // later notice and before the flag is cleared. The result is kept in a local variable for the
    // same reason.
    QPointer<CustomerReportScreen> self(this);
    bool saved = false;
    try {
        FileExportService *files = m_services.files ? m_services.files() : nullptr;
        // A missing file service is thrown so that it takes the same path as any failed export: a
        // log line and the kFailed notice.
        if (!files)
            throw std::runtime_error("no file saver");
        UnifiedExcelExportService excel(*files, *m_services.clock);
        saved = excel.exportExcel(exportRows(), u"فشل في تصدير تقرير العملاء"_s, exportFileName(), exportHeaders(),
                                  u"تقرير العملاء"_s, u"✅ انتصدّر تقرير الزبائن"_s);
        // A false result without an exception means no file was saved, and gets its own text,
        // kNotSaved, though it is still shown as an error.
        if (self)
            notify(saved ? kExported : kNotSaved, !saved);
    } catch (const std::exception &e) {
        qCWarning(lcCustomerReportScreen) << "the customer report export failed:" << e.what();
        if (self)
            notify(kFailed, true);
    }
    if (self)
        m_exporting = false;
    return saved;
}

// Returns the dialog without showing it, so the caller decides when to open it, or null for a row
// outside the current list.
CustomerDetailsDialog *CustomerReportScreen::openDetails(int row)
{
    if (!m_controller || row < 0 || row >= m_controller->state().reports.size())
        return nullptr;
    auto *dialog = new CustomerDetailsDialog(m_controller->state().reports.at(row), this);
    // The dialog deletes itself when closed, so callers must not keep the pointer after that. One
    // never opened stays a child of the screen and goes with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

} // namespace norvale
