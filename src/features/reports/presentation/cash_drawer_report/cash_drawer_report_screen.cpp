/*
 * Shows one shop's cash drawer sessions over a range of days, with summary figures in a grid that
 * reflows by width. A shop change picks the controller, whose state signal drives the redraw: the
 * state chooses skeleton, error page or report, and a report rebuilds the figure cards and session
 * cards from scratch. Chips, the calendar and retry only ask the controller to load; none of them
 * writes to the report widgets. All widgets must exist before the shop is first followed, because
 * binding a controller redraws at once.
 */
#include "features/reports/presentation/cash_drawer_report/cash_drawer_report_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "features/reports/presentation/colored_report_bar.h"
#include "shared/features/access_sources.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/unified_loading.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// These captions are also the keys of m_metricValues, so they have to stay distinct: two equal
// ones would leave only the later card reachable through metricValue() and metricIconColor().
const QString kSales = u"إجمالي المبيعات"_s;
const QString kSessions = u"عدد الجلسات"_s;
const QString kOperations = u"عدد العمليات"_s;
const QString kDifferences = u"الفروقات"_s;

// The instant is moved to Iraq time before formatting, so the printed day is the Iraqi one
// whatever the machine's zone. At UTC+3, 22:30 UTC on 3 March prints as 4 March.
QString dayText(const QDateTime &instant)
{
    return ShopDateUtils::toIraqTime(instant).toString(u"yyyy/MM/dd"_s);
}

QString momentText(const Timestamp &instant)
{
    return ShopDateUtils::toIraqTime(instant.toDateTime()).toString(u"yyyy/MM/dd HH:mm"_s);
}

QLabel *styled(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

// One figure of a card: a small grey label over its value in the figure's colour.
QWidget *figure(const QString &label, const QString &value, const QColor &color, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(styled(label, u"color:#757575; font-size:12px;"_s, box));
    QLabel *shown = styled(value, u"color:%1; font-weight:bold; font-size:15px;"_s.arg(color.name()), box);
    // Digits alone would align by their own direction: the value sits under its label.
    shown->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    column->addWidget(shown);
    return box;
}

} // namespace

CashDrawerMetricsGrid::CashDrawerMetricsGrid(QWidget *parent) : QWidget(parent), m_grid(new QGridLayout(this))
{
    setObjectName(u"cashDrawerMetrics"_s);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(10);
}

// The limits are strict: 801 pixels give 4 columns, 800 give 3, and 600 give 2. The result is at
// least 2, which place() relies on when it divides by it.
int CashDrawerMetricsGrid::columnsForWidth(int width)
{
    if (width > 800)
        return 4;
    if (width > 600)
        return 3;
    return 2;
}

// Replaces the cards and takes ownership of the new ones by reparenting them. The old ones go
// through deleteLater(), so they are destroyed only once control is back in the event loop.
void CashDrawerMetricsGrid::setCards(const QList<QWidget *> &cards)
{
    for (QWidget *card : std::as_const(m_cards)) {
        m_grid->removeWidget(card);
        card->deleteLater();
    }
    m_cards = cards;
    for (QWidget *card : cards)
        card->setParent(this);
    // No real layout has 0 columns, so this defeats the early return in place(). Without it, new
    // cards arriving at an unchanged width would never enter the grid.
    m_columns = 0;
    place(columnsForWidth(width()));
}

void CashDrawerMetricsGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(columnsForWidth(event->size().width()));
}

// Lays the cards out row by row, and only when the column count changes, so most steps of a window
// resize cost nothing.
void CashDrawerMetricsGrid::place(int columns)
{
    if (columns == m_columns)
        return;
    for (QWidget *card : std::as_const(m_cards))
        m_grid->removeWidget(card);
    // All 4 possible columns are set, not just those in use. After going from 4 to 2, columns 2
    // and 3 would otherwise keep their stretch and hold empty space.
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    // Index 3 of four cards lands in row 1, column 0 with 3 columns, and in row 1, column 1 with
    // 2.
    for (int i = 0; i < m_cards.size(); ++i) {
        m_grid->addWidget(m_cards.at(i), i / columns, i % columns);
        // Reparenting in setCards() hides a widget, so each card has to be shown explicitly.
        m_cards.at(i)->show();
    }
    m_columns = columns;
}

// The lambda keeps a reference to the container and runs again at each change of shop, so the
// container must outlive the screen.
CashDrawerReportScreen::CashDrawerReportScreen(ProviderContainer &container, CurrentShopSource *shop, QWidget *parent)
    : CashDrawerReportScreen(
          [&container](const QString &shopId) { return container.read(cashDrawerReportControllerProvider, shopId); },
          shop, container.read(clockProvider), parent)
{
}

// Builds the whole widget tree, then follows the shop. The clock must not be null, as it is
// dereferenced here for the chips and later in openPicker(); a null shop is accepted and leaves
// the spinner showing.
CashDrawerReportScreen::CashDrawerReportScreen(ControllerFor controllerFor, CurrentShopSource *shop,
                                               std::shared_ptr<const Clock> clock, QWidget *parent)
    : QWidget(parent), m_controllerFor(std::move(controllerFor)), m_shop(shop), m_clock(std::move(clock))
{
    setObjectName(u"cashDrawerReportScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    setStyleSheet(u"#cashDrawerReportScreen { background: #F5F5F5; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new ColoredReportBar(kTitle, kBlue, true, this);
    connect(m_bar->pickButton(), &QToolButton::clicked, this, &CashDrawerReportScreen::openPicker);
    column->addWidget(m_bar);

    auto *outerHolder = new QWidget(this);
    m_outer = new QStackedLayout(outerHolder);
    m_spinner = new UnifiedLoading(outerHolder);
    m_outer->addWidget(m_spinner);

    m_reportPage = new QWidget(outerHolder);
    auto *page = new QVBoxLayout(m_reportPage);
    page->setContentsMargins(0, 8, 0, 0);
    page->setSpacing(8);
    // The callback marks the tapped range as selected and hands its bounds to the controller. The
    // load is started without waiting; its outcome reaches the screen through stateChanged and
    // redraw().
    m_chips = new ReportQuickRangeChips(
        ReportQuickRange::thisMonth,
        [this](const ReportDateRange &range) {
            m_chips->setSelected(range.preset);
            if (m_controller)
                startDetached(m_controller->loadReport(range.start, range.end), u"cash drawer report"_s);
        },
        true, *m_clock, m_reportPage);
    page->addWidget(m_chips);

    auto *bodyHolder = new QWidget(m_reportPage);
    m_body = new QStackedLayout(bodyHolder);
    m_skeleton = new ReportSkeleton(3, bodyHolder);
    m_body->addWidget(m_skeleton);
    m_errorPage = new QWidget(bodyHolder);
    auto *errorColumn = new QVBoxLayout(m_errorPage);
    // The state's own text is for the log; the person is told what to check.
    auto *error = new ErrorMessageWidget(kErrorText, [this] {
        if (m_controller)
            m_controller->reload();
    }, m_errorPage);
    m_retry = error->retryButton();
    errorColumn->addWidget(error, 0, Qt::AlignCenter);
    m_body->addWidget(m_errorPage);

    // The scroll area is the third page added to m_body, after the skeleton and the error page.
    // redraw() selects it by index 2, so a page inserted before it means changing that index too.
    auto *scroll = new QScrollArea(bodyHolder);
    scroll->setObjectName(u"cashDrawerReportScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    m_listPage = new QWidget;
    m_listPage->setObjectName(u"cashDrawerReportList"_s);
    auto *list = new QVBoxLayout(m_listPage);
    list->setContentsMargins(16, 8, 16, 16);
    list->setSpacing(12);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    // Each chip is paired with the controller method it runs. The click handler copies the method
    // pointer, as this list is gone once the constructor returns, and looks up m_controller at
    // click time, so a chip acts on whichever shop is bound then.
    const QList<std::pair<QString, void (CashDrawerReportController::*)()>> presets{
        {u"اليوم"_s, &CashDrawerReportController::loadToday},
        {u"هذا الأسبوع"_s, &CashDrawerReportController::loadThisWeek},
        {u"هذا الشهر"_s, &CashDrawerReportController::loadThisMonth},
    };
    for (const auto &[label, run] : presets) {
        auto *chip = new QPushButton(label, m_listPage);
        chip->setObjectName(u"cashDrawerActionChip"_s);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(u"QPushButton { background:#E3F2FD; color:#1565C0; border:1px solid #90CAF9;"
                            " border-radius:14px; padding:5px 14px; }"_s);
        connect(chip, &QPushButton::clicked, this, [this, run = run] {
            if (m_controller)
                (m_controller.get()->*run)();
        });
        actions->addWidget(chip);
        m_actions.append(chip);
    }
    actions->addStretch(1);
    list->addLayout(actions);

    auto *header = new QFrame(m_listPage);
    header->setObjectName(u"cashDrawerHeader"_s);
    header->setStyleSheet(u"#cashDrawerHeader { background:white; border-radius:12px; }"_s);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 12, 16, 12);
    headerColumn->addWidget(styled(u"ملخص جلسات الصندوق"_s, u"font-weight:bold; font-size:16px;"_s, header));
    m_period = styled(QString(), u"color:#616161;"_s, header);
    m_period->setObjectName(u"cashDrawerPeriod"_s);
    headerColumn->addWidget(m_period);
    list->addWidget(header);

    m_grid = new CashDrawerMetricsGrid(m_listPage);
    list->addWidget(m_grid);
    m_sessionsHolder = new QWidget(m_listPage);
    m_sessions = new QVBoxLayout(m_sessionsHolder);
    m_sessions->setContentsMargins(0, 0, 0, 0);
    m_sessions->setSpacing(10);
    list->addWidget(m_sessionsHolder);
    list->addStretch(1);
    scroll->setWidget(m_listPage);
    m_body->addWidget(scroll);
    page->addWidget(bodyHolder, 1);
    m_outer->addWidget(m_reportPage);
    column->addWidget(outerHolder, 1);

    if (m_shop)
        connect(m_shop, &CurrentShopSource::shopStateChanged, this, &CashDrawerReportScreen::followShop);
    // Covers a shop that is already known, for which no signal need arrive. It comes last because
    // bind() and redraw() touch the pages built above.
    followShop();
}

// Binds a controller when the shop's id changes. If the shop is absent or has an empty id, the
// spinner shows only when nothing was bound before; otherwise the last shop's report stays up. A
// signal that repeats the same id is ignored, so the range being viewed is not reset to the month.
void CashDrawerReportScreen::followShop()
{
    const std::optional<ShopAccess> shop = m_shop ? m_shop->shopState().shop : std::nullopt;
    if (!shop || shop->id.isEmpty()) {
        if (!m_controller) {
            m_content = Content::noShop;
            m_outer->setCurrentWidget(m_spinner);
        }
        return;
    }
    if (m_controller && m_controller->shopId() == shop->id)
        return;
    bind(shop->id);
}

// Switches the screen to the controller of the given shop. The factory must not return null, since
// the result is connected and drawn straight away.
void CashDrawerReportScreen::bind(const QString &shopId)
{
    // The former controller may live on elsewhere; still connected, its changes would trigger
    // redraws for a shop that is no longer shown.
    if (m_stateConnection)
        disconnect(m_stateConnection);
    m_controller = m_controllerFor(shopId);
    m_stateConnection = connect(m_controller.get(), &CashDrawerReportController::stateChanged, this,
                                &CashDrawerReportScreen::redraw);
    m_outer->setCurrentWidget(m_reportPage);
    redraw();
    // After the first frame: the month, the chips' default.
    QPointer<CashDrawerReportScreen> self(this);
    // The weak pointer keeps the queued call from prolonging the controller's life, and the
    // comparison drops an outdated one. If shop A is bound and then B before the event loop runs,
    // A's call finds B in m_controller and loads nothing.
    QMetaObject::invokeMethod(this, [self, controller = std::weak_ptr(m_controller)] {
        const std::shared_ptr<CashDrawerReportController> c = controller.lock();
        if (self && c && self->m_controller == c)
            c->loadThisMonth();
    }, Qt::QueuedConnection);
}

// Maps the controller's state to one page. Loading wins over an error, and an error over a report,
// so a reload after a failure shows the skeleton even if the old message is still set.
void CashDrawerReportScreen::redraw()
{
    if (!m_controller)
        return;
    const CashDrawerReportState &s = m_controller->state();
    if (s.isLoading) {
        m_content = Content::loading;
        m_body->setCurrentWidget(m_skeleton);
        return;
    }
    if (s.errorMessage) {
        m_content = Content::error;
        m_body->setCurrentWidget(m_errorPage);
        return;
    }
    m_content = Content::report;
    m_period->setText(u"من "_s + dayText(s.startDate) + u" إلى "_s + dayText(s.endDate));
    // With neither a load, an error nor a report, the list page still appears with its chips and
    // period line; only the figures and sessions are hidden.
    m_grid->setVisible(s.report.has_value());
    m_sessionsHolder->setVisible(s.report.has_value());
    if (s.report)
        fillReport(*s.report);
    m_body->setCurrentIndex(2);
}

// The card starts without a parent and is adopted by setCards(). Its value label is recorded under
// the caption, so metricValue() reads the text actually on display.
QWidget *CashDrawerReportScreen::metricCard(const QString &label, const QString &value, const QString &icon,
                                            const QColor &color)
{
    auto *card = new QFrame;
    card->setObjectName(u"cashDrawerMetric"_s);
    card->setStyleSheet(u"#cashDrawerMetric { background:white; border-radius:12px; }"_s);
    card->setProperty("iconColor", color);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    column->addWidget(MaterialIcons::label(icon, color, 26, card));
    column->addWidget(styled(label, u"color:#757575; font-size:12px;"_s, card));
    QLabel *shown = styled(value, u"font-weight:bold; font-size:17px;"_s, card);
    shown->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    column->addWidget(shown);
    m_metricValues.insert(label, {shown, color});
    return card;
}

void CashDrawerReportScreen::fillReport(const CashDrawerReportModel &report)
{
    // The entries point at labels inside the cards that setCards() is about to delete. Clearing
    // has to come before the metricCard() calls, which fill the map again.
    m_metricValues.clear();
    // The colour follows the number of sessions with a discrepancy, not the total: a shortage and
    // a surplus that cancel out to 0 still show red.
    const QColor differenceColor = report.sessionsWithDiscrepancy() > 0 ? kRed : kGreen;
    m_grid->setCards({
        metricCard(kSales, IraqiFormatter::formatIqd(report.totals.totalSalesCash), u"payments"_s, kGreen),
        metricCard(kSessions, QString::number(report.sessions.size()), u"point_of_sale"_s, kBlue),
        metricCard(kOperations, QString::number(report.totals.totalTransactions), u"receipt_long"_s, kOrange),
        metricCard(kDifferences, IraqiFormatter::formatIqd(report.totals.totalDifference), u"warning"_s, differenceColor),
    });

    // takeAt() hands over the layout item but not its widget, so both are disposed of separately.
    // The widget is hidden first because deleteLater() leaves it alive for now, and it would still
    // be drawn among the new cards.
    while (QLayoutItem *item = m_sessions->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The former box, if there was one, has just been scheduled for deletion, so the pointer that
    // emptySessions() returns must not keep it.
    m_emptySessions = nullptr;
    if (report.sessions.isEmpty()) {
        auto *box = new QFrame(m_sessionsHolder);
        box->setObjectName(u"cashDrawerNoSessions"_s);
        box->setStyleSheet(u"#cashDrawerNoSessions { background:white; border-radius:12px; }"_s);
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(16, 28, 16, 28);
        QLabel *icon = MaterialIcons::label(u"inbox"_s, QColor(0x9E, 0x9E, 0x9E), 48, box);
        icon->setAlignment(Qt::AlignCenter);
        boxColumn->addWidget(icon, 0, Qt::AlignHCenter);
        QLabel *text = styled(kNoSessions, u"color:#9E9E9E;"_s, box);
        text->setAlignment(Qt::AlignCenter);
        boxColumn->addWidget(text);
        m_sessions->addWidget(box);
        m_emptySessions = box;
        return;
    }
    m_sessions->addWidget(styled(u"سجل الجلسات"_s, u"font-weight:bold; font-size:16px;"_s, m_sessionsHolder));
    // Cards keep the order of the report's list; nothing is sorted here, so newest first depends
    // on the report.
    for (const CashDrawerSessionSummary &s : report.sessions)
        m_sessions->addWidget(sessionCard(s));
}

// Builds one card, computing each text once so that the labels and the properties read by callers
// cannot differ. The lock and badge follow isClosed, while the closing line depends on endedAt.
QFrame *CashDrawerReportScreen::sessionCard(const CashDrawerSessionSummary &s)
{
    auto *card = new QFrame(m_sessionsHolder);
    card->setObjectName(u"cashSessionCard"_s);
    // A rounding residue marks nothing: only a real shortage or surplus draws the eye.
    const bool discrepancy = s.hasDiscrepancy();
    // The rule is tied to the object name so that the border stays on the card; an unqualified one
    // would also apply to the labels inside.
    card->setStyleSheet(discrepancy
                            ? u"#cashSessionCard { background:white; border-radius:12px; border:2px solid %1; }"_s.arg(kOrange.name())
                            : u"#cashSessionCard { background:white; border-radius:12px; }"_s);
    const QString name = s.employeeName.value_or(kUnknownEmployee);
    const QString opened = u"الفتح: "_s + momentText(s.startedAt);
    const QString closed = s.endedAt ? u"الإغلاق: "_s + momentText(*s.endedAt) : QString();
    const QString sales = IraqiFormatter::formatIqd(s.salesCash);
    const QString operations = QString::number(s.salesCount);
    // The difference is dereferenced only behind this flag, so hasDiscrepancy() may be true only
    // for a session that has a difference.
    const QString difference = discrepancy ? IraqiFormatter::formatIqd(*s.difference) : QString();
    card->setProperty("discrepancy", discrepancy);
    card->setProperty("employeeName", name);
    card->setProperty("opened", opened);
    card->setProperty("closed", closed);
    card->setProperty("sales", sales);
    card->setProperty("operations", operations);
    card->setProperty("difference", difference);

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    const QColor lockColor = s.isClosed ? kGreen : kOrange;
    top->addWidget(MaterialIcons::label(s.isClosed ? u"lock"_s : u"lock_open"_s, lockColor, 24, card));
    top->addWidget(styled(name, u"font-weight:bold; font-size:15px;"_s, card), 1);
    top->addWidget(styled(s.isClosed ? u"مغلقة"_s : u"مفتوحة"_s,
                          u"background:%1; color:white; border-radius:10px; padding:2px 10px;"_s.arg(lockColor.name()),
                          card));
    column->addLayout(top);
    column->addWidget(styled(opened, u"color:#616161;"_s, card));
    if (s.endedAt)
        column->addWidget(styled(closed, u"color:#616161;"_s, card));
    auto *line = new QFrame(card);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(u"color:#E0E0E0;"_s);
    column->addWidget(line);
    auto *figures = new QHBoxLayout;
    figures->addWidget(figure(u"المبيعات"_s, sales, kGreen, card), 1);
    figures->addWidget(figure(u"العمليات"_s, operations, kBlue, card), 1);
    if (discrepancy)
        figures->addWidget(figure(u"الفرق"_s, difference, kOrange, card), 1);
    column->addLayout(figures);
    return card;
}

// Gives an empty string for an unknown caption, and for all captions until a first report has been
// filled in.
QString CashDrawerReportScreen::metricValue(const QString &label) const
{
    const auto it = m_metricValues.constFind(label);
    return it == m_metricValues.constEnd() ? QString() : it->first->text();
}

// An unknown caption yields a default-constructed, hence invalid, QColor.
QColor CashDrawerReportScreen::metricIconColor(const QString &label) const
{
    return m_metricValues.value(label).second;
}

QList<QFrame *> CashDrawerReportScreen::sessionCards() const
{
    QList<QFrame *> cards;
    for (int i = 0; i < m_sessions->count(); ++i) {
        // QLabel derives from QFrame, so the heading passes this cast, as does the box for an
        // empty period. The object name is what singles out the session cards.
        auto *card = qobject_cast<QFrame *>(m_sessions->itemAt(i)->widget());
        if (card && card->objectName() == u"cashSessionCard"_s)
            cards.append(card);
    }
    return cards;
}

// Both days count in full: 3 to 5 March runs from the start of the 3rd to the end of the 5th, Iraq
// time. Nothing happens before a shop is bound.
void CashDrawerReportScreen::pickRange(QDate first, QDate last)
{
    if (!m_controller)
        return;
    // A period picked by hand is no quick range: the custom chip says so.
    m_chips->setSelected(ReportQuickRange::custom);
    startDetached(m_controller->loadReport(ShopDateUtils::startOfDayIraq(first), ShopDateUtils::endOfDayIraq(last)),
                  u"cash drawer report"_s);
}

void CashDrawerReportScreen::openPicker()
{
    if (!m_controller)
        return;
    const QDate today = ShopDateUtils::todayInIraq(*m_clock).date();
    const CashDrawerReportState &s = m_controller->state();
    QDate first = ShopDateUtils::iraqDate(s.startDate);
    QDate last = ShopDateUtils::iraqDate(s.endDate);
    // The end is clamped first because the start is then clamped to it. On 12 March, a range of 1
    // to 31 March opens as 1 to 12; one lying wholly in the future collapses to today.
    last = std::min(last, today);
    first = std::min(first, last);
    auto *dialog = new DateRangePickerDialog(QDate(2020, 1, 1), today, first, last, this);
    // open() returns at once, so the dialog lives on the heap and deletes itself on closing. It
    // still exists when accepted is emitted, which lets the handler read its dates.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { pickRange(dialog->startDate(), dialog->endDate()); });
    dialog->open();
}

} // namespace norvale
