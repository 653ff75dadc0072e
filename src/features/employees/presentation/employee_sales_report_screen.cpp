/*
 * Builds the page that shows one employee's sales figures over a date range. refresh() is the
 * gate: it reads the viewer, the account and the shop, then puts up a spinner or a message, or
 * makes a report for the current key and hands on to showReport(). showReport() turns the report's
 * state into widgets and runs again at each changed signal. Each new body goes through setBody(),
 * which first clears the labels and lists that the read-only accessors answer from. Picking a
 * range drops the report and starts again at refresh().
 */
#include "features/employees/presentation/employee_sales_report_screen.h"

#include "core/base/clock.h"
#include "core/providers/clock_provider.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "features/employees/presentation/employee_role_style.h"
#include "shared/features/access_rules.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/formatters.h"
#include "shared/utils/report_date_text.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/icon_label.h"
#include "shared/widgets/unified_loading.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kGreen(0x38, 0x8E, 0x3C);
const QColor kRed(0xD3, 0x2F, 0x2F);
const QColor kBlue(0x19, 0x76, 0xD2);

// The name serves as object name and as the style sheet's # selector, so the border is drawn on
// this frame and not on the labels inside it. Several cards may share one name, as the sale rows
// do.
QFrame *card(const QString &name, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(u"#"_s + name + u" { background:white; border:1px solid #E0E0E0; border-radius:12px; }"_s);
    return frame;
}

// The number is the enumerator's position: salesCount gives "stat_0" and cashNet "stat_6".
// Reordering Stat therefore renames the cards.
QString statName(EmployeeSalesReportScreen::Stat stat)
{
    return u"stat_"_s + QString::number(static_cast<int>(stat));
}

} // namespace

// The employee parameter is moved into m_employee, so the body below must read the member and not
// the parameter.
EmployeeSalesReportScreen::EmployeeSalesReportScreen(ProviderContainer &container, AppAccess access, Employee employee,
                                                     QWidget *parent)
    : QWidget(parent), m_container(container), m_access(access), m_employee(std::move(employee)),
      m_clock(container.read(clockProvider))
{
    setObjectName(u"employeeSalesReportScreen"_s);
    // Child widgets inherit this direction, so the first widget added to the bar's row, the back
    // button, stands at the right edge.
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    setStyleSheet(u"#employeeSalesReportScreen { background:#F5F5F5; }"_s);
    // The moment of opening, with its clock time: a fresh range at every opening.
    m_end = m_clock->now().toDateTime();
    // 30 * 24 * 3600 is 2,592,000 seconds, so the range starts at the same clock time 30 days
    // earlier and not at a midnight.
    m_start = m_end.addSecs(-kInitialRangeSeconds);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QFrame(this);
    bar->setObjectName(u"employeeReportBar"_s);
    bar->setStyleSheet(u"#employeeReportBar { background:#1976D2; }"_s);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 12, 8);
    auto *back = new QToolButton(bar);
    back->setObjectName(u"employeeReportBack"_s);
    // The navigator offers no second back button over this page.
    back->setProperty("navigatorBack", true);
    back->setAutoRaise(true);
    back->setIcon(MaterialIcons::icon(MaterialIcons::directional(u"arrow_back"_s, Qt::RightToLeft), Qt::white, 24));
    connect(back, &QToolButton::clicked, this, &EmployeeSalesReportScreen::backRequested);
    barRow->addWidget(back);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto *title = new ElidedLabel(u"مبيعات "_s + m_employee.name, bar);
    title->setObjectName(u"employeeReportTitle"_s);
    title->setStyleSheet(u"color:white; font-size:18px; font-weight:bold;"_s);
    titles->addWidget(title);
    auto *role = new QLabel(employeeRoleLabel(m_employee.role), bar);
    role->setObjectName(u"employeeReportRole"_s);
    role->setStyleSheet(u"color:#E3F2FD; font-size:13px;"_s);
    titles->addWidget(role);
    barRow->addLayout(titles, 1);
    m_rangeButton = new QToolButton(bar);
    m_rangeButton->setObjectName(u"employeeReportRangeButton"_s);
    m_rangeButton->setToolTip(u"اختر الفترة"_s);
    m_rangeButton->setAutoRaise(true);
    m_rangeButton->setIcon(MaterialIcons::icon(u"date_range"_s, Qt::white, 24));
    connect(m_rangeButton, &QToolButton::clicked, this, [this] { _selectDateRange(); });
    barRow->addWidget(m_rangeButton);
    column->addWidget(bar);

    m_body = new QStackedWidget(this);
    column->addWidget(m_body, 1);

    // A change in the shop, the viewer's employee record or the signed-in account can grant or
    // withdraw access, so each one runs the whole gate again. A source may be absent, and then
    // there is nothing to connect.
    if (m_access.shop)
        connect(m_access.shop, &CurrentShopSource::shopStateChanged, this, &EmployeeSalesReportScreen::refresh);
    if (m_access.employee)
        connect(m_access.employee, &CurrentEmployeeSource::employeeStateChanged, this, &EmployeeSalesReportScreen::refresh);
    if (m_access.account)
        connect(m_access.account, &SignedInAccountSource::accountChanged, this, &EmployeeSalesReportScreen::refresh);
    // Comes last because refresh() fills m_body and builds its key from m_start and m_end.
    refresh();
}

// The report is a child of this widget and is deleted with the other children. The QPointer that
// watches it owns nothing.
EmployeeSalesReportScreen::~EmployeeSalesReportScreen() = default;

void EmployeeSalesReportScreen::refresh()
{
    // An absent employee or shop source reads as still loading, and an absent account source as
    // nobody signed in. None of them counts as permission.
    const EmployeeState viewer = m_access.employee ? m_access.employee->employeeState() : EmployeeState::loading();
    const ShopState shop = m_access.shop ? m_access.shop->shopState() : ShopState::loading();
    const std::optional<QString> account = m_access.account ? m_access.account->accountId() : std::nullopt;
    // The record still on its way grants nothing: a cashier must not see the figures meanwhile.
    const std::optional<EmployeeRole> role = resolveEmployeeRole(viewer, account, shop);
    // The wait applies only while no role can be told. If the role resolves although the employee
    // record is still loading, the page goes on without a spinner at this step.
    if (!role && viewer.status == LoadStatus::loading) {
        // showReport() does not check the role, so a report left alive could put the figures back
        // at its next changed signal. Deleting it clears the QPointer too, and deleting a null one
        // does nothing.
        delete m_report;
        showSpinner();
        return;
    }
    // A role that could not be resolved after loading is refused just like a role other than owner
    // or manager.
    if (!role || (*role != EmployeeRole::owner && *role != EmployeeRole::manager)) {
        delete m_report;
        showMessage(kRefused, u"employeeReportRefused"_s);
        return;
    }
    // The viewer is already accepted here, so the report is kept. If the shop comes back with the
    // same id and the range has not moved, the key still matches and the lists need no new read.
    if (shop.status == LoadStatus::loading) {
        showSpinner();
        return;
    }
    if (shop.status == LoadStatus::failed) {
        delete m_report;
        showMessage(kFailure, u"employeeReportError"_s);
        return;
    }
    // The shop was read without an error but there is none. This has to be settled before the key
    // below takes the shop's id.
    if (!shop.shop) {
        delete m_report;
        showMessage(kNoShop, u"employeeReportNoShop"_s);
        return;
    }
    // The fields are filled by position: employee, end of range, shop, start of range. The end
    // stands before the start, and since both are QDateTime a swap would still compile.
    const EmployeeReportKey key{m_employee.id, m_end, shop.shop->id, m_start};
    // An equal key keeps the running report, so a signal that changes neither the shop's id nor
    // the range does not start the reads again. A different key replaces the report, and its
    // connection goes with it.
    if (!m_report || !(m_report->key() == key)) {
        delete m_report;
        m_report = new EmployeeSalesReport(EmployeeReportSources::from(m_container), key, this);
        connect(m_report, &EmployeeSalesReport::changed, this, &EmployeeSalesReportScreen::showReport);
    }
    // Draws the report's present state at once, whether it is new or kept, instead of waiting for
    // its next changed signal.
    showReport();
}

// Replaces whatever the body shows with one new page. The message is stored for bodyMessage() and
// is empty for pages that are not a plain message.
void EmployeeSalesReportScreen::setBody(QWidget *content, const QString &message)
{
    m_message = message;
    // These point into the page about to go, so they are cleared before it is removed. Otherwise
    // statValue() or salesHeading() could read a deleted label.
    m_stats.clear();
    m_saleRows.clear();
    m_rangeLabel = nullptr;
    m_salesHeading = nullptr;
    // removeWidget() takes the page out of the stack but does not delete it. Deletion waits for
    // the event loop, in case the page is still handling an event. After the loop the stack is
    // empty, so the new page becomes the current one.
    while (m_body->count() > 0) {
        QWidget *old = m_body->widget(0);
        m_body->removeWidget(old);
        old->deleteLater();
    }
    m_body->addWidget(content);
}

void EmployeeSalesReportScreen::showMessage(const QString &text, const QString &name)
{
    auto *label = new QLabel(text, m_body);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setMargin(24);
    label->setStyleSheet(u"font-size:15px; color:#424242;"_s);
    setBody(label, text);
}

void EmployeeSalesReportScreen::showSpinner()
{
    setBody(new UnifiedLoading(m_body), QString());
}

bool EmployeeSalesReportScreen::isLoading() const
{
    // setBody() keeps exactly one page in the stack, so the type of page 0 tells whether the
    // spinner is up.
    return m_body->count() > 0 && qobject_cast<UnifiedLoading *>(m_body->widget(0)) != nullptr;
}

QString EmployeeSalesReportScreen::bodyMessage() const
{
    return m_message;
}

bool EmployeeSalesReportScreen::isShowingReport() const
{
    // m_rangeLabel is set only while the full report is built, and setBody() clears it. The page
    // for a range without sales therefore does not count as a shown report.
    return m_rangeLabel != nullptr;
}

QWidget *EmployeeSalesReportScreen::statCard(Stat stat, const QString &icon, const QString &title, const QString &value,
                                             const QColor &color, QWidget *parent)
{
    QFrame *frame = card(statName(stat), parent);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(4);
    column->addWidget(new IconLabel(icon, 26, color, frame), 0, Qt::AlignHCenter);
    auto *valueLabel = new QLabel(value, frame);
    valueLabel->setObjectName(u"statValue"_s);
    valueLabel->setAlignment(Qt::AlignCenter);
    valueLabel->setStyleSheet(u"font-size:20px; font-weight:bold; color:%1; border:none;"_s.arg(color.name()));
    // Kept as a property so that statColor() can return the colour without parsing the style
    // sheet.
    valueLabel->setProperty("statColor", color);
    column->addWidget(valueLabel);
    auto *titleLabel = new QLabel(title, frame);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    titleLabel->setStyleSheet(u"color:#757575; font-size:13px; border:none;"_s);
    column->addWidget(titleLabel);
    // Stored under its own key for statValue() and statColor(). This is why setBody() must run
    // before the cards are made: it empties the map.
    m_stats.insert(stat, valueLabel);
    return frame;
}

void EmployeeSalesReportScreen::showReport()
{
    if (!m_report)
        return;
    // Only the state of the sales list chooses between spinner, error and figures. The statistics
    // are taken afresh on each call, so each changed signal redraws the page with the numbers as
    // they stand then.
    if (m_report->salesStatus() == EmployeeSalesReport::Status::loading) {
        showSpinner();
        return;
    }
    if (m_report->salesStatus() == EmployeeSalesReport::Status::error) {
        showMessage(kFailure, u"employeeReportError"_s);
        return;
    }
    if (m_report->sales().isEmpty()) {
        // Returns or cash without a sale are not shown at all.
        auto *empty = new QWidget(m_body);
        auto *emptyColumn = new QVBoxLayout(empty);
        emptyColumn->addStretch();
        emptyColumn->addWidget(new IconLabel(u"receipt"_s, 72, QColor(0xBD, 0xBD, 0xBD), empty), 0, Qt::AlignHCenter);
        auto *text = new QLabel(kNoSales, empty);
        text->setObjectName(u"employeeReportNoSales"_s);
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(u"font-size:16px; color:#757575;"_s);
        emptyColumn->addWidget(text);
        emptyColumn->addStretch();
        setBody(empty, kNoSales);
        return;
    }

    const ShopState shop = m_access.shop ? m_access.shop->shopState() : ShopState::none();
    // Without a shop the formatter receives no currency. The lambda below holds this local by
    // reference, so it must not outlive this call.
    const std::optional<QString> currency = shop.shop ? std::optional<QString>(shop.shop->primaryCurrency) : std::nullopt;
    const auto money = [&currency](double v) { return formatPrimaryCurrency(v, currency); };
    const EmployeeReportStatistics s = m_report->statistics();

    auto *scroll = new QScrollArea(m_body);
    // Installed before it is filled. Calling setBody() after the cards exist would wipe the stat
    // labels, range label and sale rows they have just registered.
    setBody(scroll, QString());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget(scroll);
    inner->setObjectName(u"employeeReportContent"_s);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    QFrame *range = card(u"employeeReportRange"_s, inner);
    auto *rangeRow = new QHBoxLayout(range);
    rangeRow->setContentsMargins(12, 10, 12, 10);
    rangeRow->addWidget(new IconLabel(u"calendar_today"_s, 20, kBlue, range));
    m_rangeLabel = new QLabel(rangeText(), range);
    m_rangeLabel->setObjectName(u"employeeReportRangeText"_s);
    m_rangeLabel->setStyleSheet(u"border:none; font-size:14px;"_s);
    rangeRow->addWidget(m_rangeLabel, 1);
    column->addWidget(range);

    // Puts two cards side by side at equal width. They get their parent from statCard(), and the
    // row is appended to the column in call order.
    const auto pair = [&](QWidget *first, QWidget *second) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        // In a right-to-left row the first widget stands at the start side, the right.
        row->addWidget(first, 1);
        row->addWidget(second, 1);
        column->addLayout(row);
    };
    pair(statCard(Stat::salesCount, u"shopping_cart"_s, u"إجمالي المبيعات"_s, QString::number(s.salesCount), kBlue, inner),
         statCard(Stat::revenue, u"attach_money"_s, u"إجمالي الإيرادات"_s, money(s.revenue), kGreen, inner));
    column->addWidget(statCard(Stat::averageSale, u"bar_chart"_s, u"متوسط قيمة البيعة"_s, money(s.averageSale),
                               QColor(0x7B, 0x1F, 0xA2), inner));
    pair(statCard(Stat::returnsCount, u"assignment_return"_s, u"عدد المرتجعات"_s, QString::number(s.returnsCount),
                  QColor(0xEF, 0x6C, 0x00), inner),
         statCard(Stat::refundedTotal, u"money_off"_s, u"إجمالي المبالغ المرتجعة"_s, money(s.refundedTotal), kRed, inner));
    // The colour of the net follows its sign, and zero counts as positive: 0 is shown in green,
    // -5000 in red.
    pair(statCard(Stat::cashMovementCount, u"payments"_s, u"عدد الحركات النقدية"_s, QString::number(s.cashMovementCount),
                  QColor(0x00, 0x79, 0x6B), inner),
         statCard(Stat::cashNet, u"account_balance_wallet"_s, u"صافي الحركة النقدية"_s, money(s.cashNet),
                  s.cashNet >= 0 ? kGreen : kRed, inner));

    m_salesHeading = new QLabel(u"قائمة المبيعات ("_s + QString::number(s.salesCount) + u")"_s, inner);
    m_salesHeading->setObjectName(u"employeeReportSalesHeading"_s);
    m_salesHeading->setStyleSheet(u"font-size:17px; font-weight:bold; padding-top:8px;"_s);
    column->addWidget(m_salesHeading);

    // One card for each sale, in the order the report gives them. The three texts are made first
    // so that the labels and the entry in m_saleRows hold the same strings.
    for (const Sale &sale : m_report->sales()) {
        QFrame *row = card(u"employeeReportSale"_s, inner);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->setSpacing(12);
        layout->addWidget(new IconLabel(u"shopping_cart"_s, 24, kBlue, row));
        auto *texts = new QVBoxLayout;
        const QString titleText = u"فاتورة #"_s + sale.invoiceNumber();
        const QString timeText = formatSaleTime(sale.createdAt);
        const QString totalText = money(sale.totalInPrimaryCurrency);
        auto *title = new QLabel(titleText, row);
        title->setStyleSheet(u"border:none; font-weight:bold;"_s);
        auto *time = new QLabel(timeText, row);
        time->setStyleSheet(u"border:none; color:#757575; font-size:12px;"_s);
        // Digits alone would start at the left; the card reads from the right.
        time->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
        // In a right-to-left layout Qt mirrors a plain AlignRight to the left side. AlignAbsolute
        // switches that mirroring off.
        title->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
        texts->addWidget(title);
        texts->addWidget(time);
        layout->addLayout(texts, 1);
        auto *total = new QLabel(totalText, row);
        total->setStyleSheet(u"border:none; color:%1; font-weight:bold; font-size:15px;"_s.arg(kGreen.name()));
        layout->addWidget(total);
        column->addWidget(row);
        m_saleRows.append({titleText, timeText, totalText});
    }
    column->addStretch();
    // Handed over after its layout is in place, as QScrollArea requires. The scroll area then owns
    // the content.
    scroll->setWidget(inner);
}

QString EmployeeSalesReportScreen::rangeText() const
{
    return u"من "_s + AppFormatters::formatDate(m_start) + u" إلى "_s + AppFormatters::formatDate(m_end);
}

QString EmployeeSalesReportScreen::statValue(Stat stat) const
{
    // A card not on screen has no entry and the map gives null, so the answer is an empty text
    // here and an invalid colour in statColor().
    const QLabel *label = m_stats.value(stat);
    return label ? label->text() : QString();
}

QColor EmployeeSalesReportScreen::statColor(Stat stat) const
{
    const QLabel *label = m_stats.value(stat);
    return label ? label->property("statColor").value<QColor>() : QColor();
}

QString EmployeeSalesReportScreen::salesHeading() const
{
    return m_salesHeading ? m_salesHeading->text() : QString();
}

QList<QStringList> EmployeeSalesReportScreen::saleRows() const
{
    return m_saleRows;
}

QString EmployeeSalesReportScreen::formatSaleTime(const Timestamp &at)
{
    return ReportDateText::dateTimeWithMarker(at.toDateTime());
}

DateRangePickerDialog *EmployeeSalesReportScreen::_selectDateRange()
{
    // Days are counted on Iraq's calendar and not on the device's, so the latest day offered and
    // the two preselected days follow the same rule.
    const QDate today = ShopDateUtils::iraqDate(m_clock->now().toDateTime());
    auto *picker = new DateRangePickerDialog(QDate(2020, 1, 1), today, ShopDateUtils::iraqDate(m_start),
                                             ShopDateUtils::iraqDate(m_end), this);
    // The dialog deletes itself once closed, so a caller may use the returned pointer only until
    // then. The deletion is deferred, which leaves the dates readable in the accepted handler.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &QDialog::accepted, this, [this, picker] { setPickedRange(picker->startDate(), picker->endDate()); });
    // open() returns at once, so the result arrives through the accepted signal and not here.
    picker->open();
    return picker;
}

void EmployeeSalesReportScreen::setPickedRange(QDate first, QDate last)
{
    // An invalid date leaves the range and the report as they are.
    if (!first.isValid() || !last.isValid())
        return;
    // Dates in reverse order are accepted: 10 May to 3 May becomes 3 May to 10 May.
    if (last < first)
        std::swap(first, last);
    m_start = ShopDateUtils::startOfDayIraq(first);
    m_end = ShopDateUtils::startOfDayIraq(last);
    // A range picked again, even the one shown, is read again: sales made since must show.
    delete m_report;
    // Goes through refresh() instead of making the report here, so access and shop are checked
    // again first.
    refresh();
}

} // namespace norvale
