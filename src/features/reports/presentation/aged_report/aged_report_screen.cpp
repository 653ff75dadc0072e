/*
 * Shows how old a shop's receivables or payables are, as summary tiles and a table of age buckets.
 * The outer screen follows the current shop, builds a view inside a feature gate for a new shop id
 * and starts the first report from the event loop. In the view, a choice of type or day is stored
 * in the shared controller and a run is started without waiting for it. The controller's
 * stateChanged signal then leads to redraw, which reads the state afresh and picks the loading,
 * error or body page.
 */
#include "features/reports/presentation/aged_report/aged_report_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "features/reports/presentation/report_title_bar.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/features/feature_gate.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/kit_dialog.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Kept as text because they are pasted into style sheets. The title bar uses the same two colours
// as QColor values in redraw, so a change of tone has to be made in both places.
const QString kPink = u"#E91E63"_s;
const QString kOrange = u"#FF6F00"_s;

// Matches the risk by exact, case-sensitive text. Whatever is neither HIGH nor MEDIUM, an empty
// text included, falls through to green, so a new level needs its own branch here to stand out.
QString riskColour(const QString &risk)
{
    if (risk == u"HIGH")
        return u"#D32F2F"_s;
    if (risk == u"MEDIUM")
        return u"#FF6F00"_s;
    return u"#00C853"_s;
}

// The small round mark of an account's risk, before its name.
QIcon riskDot(const QString &colour)
{
    QPixmap dot(12, 12);
    // A new pixmap starts with undefined pixels; without this fill the corners outside the circle
    // could show rubbish.
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(colour));
    // A 10-pixel circle in a 12-pixel square leaves one pixel free on each side, room for the
    // smoothed edge.
    painter.drawEllipse(1, 1, 10, 10);
    return QIcon(dot);
}

// Builds one tile and hands its value label back through the reference parameter, so that the
// caller's member points at the label redraw later fills. The parent owns the tile and the tile
// owns its labels.
QFrame *summaryTile(const QString &icon, const QString &label, QLabel *&value, const QString &colour, QWidget *parent)
{
    auto *tile = new QFrame(parent);
    tile->setObjectName(u"agedTile"_s);
    // The rule is tied to the object name because QLabel is itself a QFrame: a rule for plain
    // QFrame would draw the border around the icon, the caption and the value too.
    tile->setStyleSheet(u"#agedTile { background: #FAFAFA; border: 1px solid #EEEEEE; border-radius: 8px; }"_s);
    tile->setMinimumWidth(100);
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(8, 6, 8, 6);
    auto *iconLabel = new QLabel(tile);
    iconLabel->setPixmap(MaterialIcons::icon(icon, QColor(colour), 22).pixmap(22, 22));
    iconLabel->setAlignment(Qt::AlignCenter);
    auto *caption = new QLabel(label, tile);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(u"color: #757575; font-size: 12px;"_s);
    value = new QLabel(tile);
    value->setAlignment(Qt::AlignCenter);
    value->setStyleSheet(u"color: %1; font-size: 16px; font-weight: bold;"_s.arg(colour));
    column->addWidget(iconLabel);
    column->addWidget(caption);
    column->addWidget(value);
    return tile;
}

// The page handed to the feature gate beside the report. It carries its own title bar because the
// report's bar lives inside the view.
QWidget *offPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new ReportTitleBar(AgedReportScreen::kOffTitle, QColor(0xE9, 0x1E, 0x63), page));
    column->addWidget(new FriendlyEmptyState({u"🔒"_s, AgedReportScreen::kOff, AgedReportScreen::kOffHint, {}, {}, false}, page), 1);
    return page;
}

} // namespace

AgedReportView::AgedReportView(std::shared_ptr<AgedReportController> controller, QString shopId,
                               std::shared_ptr<const Clock> clock, QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller)), m_shopId(std::move(shopId)), m_clock(std::move(clock))
{
    // The order matters: build creates the widgets that redraw writes to without null checks, the
    // connection catches later changes, and the direct redraw shows the state the controller
    // already holds. With the view as context, the connection ends with the view even if the
    // controller lives on.
    build();
    connect(m_controller.get(), &AgedReportController::stateChanged, this, [this] { redraw(); });
    redraw();
}

void AgedReportView::build()
{
    setObjectName(u"agedReportView"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    setStyleSheet(u"#agedReportView { background: #F5F5F5; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new ReportTitleBar(kReceivablesTitle, QColor(0xE9, 0x1E, 0x63), this);
    column->addWidget(m_bar);
    m_pages = new QStackedLayout();
    column->addLayout(m_pages, 1);

    m_loadingPage = new ReportTableSkeleton(6, this);
    m_pages->addWidget(m_loadingPage);
    // Retry reads the day and the type when it is pressed, not when the page is built, so it
    // repeats the latest choice for this view's shop.
    auto *error = new ErrorMessageWidget(QString(), [this] {
        const AgedReportState &s = m_controller->state();
        startDetached(m_controller->generateAgedReport(s.asOfDate, s.reportType, m_shopId), u"aged report retry"_s);
    }, this);
    m_errorPage = error;
    // redraw writes each message into this label, so one error page with one retry action serves
    // for all failures.
    m_errorText = error->messageLabel();
    m_pages->addWidget(m_errorPage);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(12, 12, 12, 12);
    bodyColumn->setSpacing(12);

    auto *controls = new QFrame(body);
    controls->setObjectName(u"agedControls"_s);
    controls->setStyleSheet(u"#agedControls { background: white; border-radius: 10px; border: 1px solid #E0E0E0; }"_s);
    auto *controlsColumn = new QVBoxLayout(controls);
    m_types = new QBoxLayout(QBoxLayout::RightToLeft);
    auto *types = m_types;
    m_receivables = new QPushButton(u"الذمم المدينة (العملاء)"_s, controls);
    m_receivables->setObjectName(u"agedReceivables"_s);
    m_payables = new QPushButton(u"الذمم الدائنة (الموردين)"_s, controls);
    m_payables->setObjectName(u"agedPayables"_s);
    for (QPushButton *b : {m_receivables, m_payables}) {
        b->setFixedHeight(44);
        b->setCursor(Qt::PointingHandCursor);
        types->addWidget(b, 1);
    }
    connect(m_receivables, &QPushButton::clicked, this, [this] { chooseType(AgedReportState::kReceivables); });
    connect(m_payables, &QPushButton::clicked, this, [this] { chooseType(AgedReportState::kPayables); });
    controlsColumn->addLayout(types);
    auto *asOfRow = new QHBoxLayout();
    auto *calendarIcon = new QLabel(controls);
    calendarIcon->setPixmap(MaterialIcons::icon(u"calendar_today"_s, QColor(0x61, 0x61, 0x61), 22).pixmap(22, 22));
    asOfRow->addWidget(calendarIcon);
    auto *asOfTexts = new QVBoxLayout();
    auto *asOfCaption = new QLabel(u"كما في تاريخ"_s, controls);
    asOfCaption->setStyleSheet(u"font-weight: bold;"_s);
    m_asOf = new QLabel(controls);
    m_asOf->setObjectName(u"agedAsOf"_s);
    asOfTexts->addWidget(asOfCaption);
    asOfTexts->addWidget(m_asOf);
    asOfRow->addLayout(asOfTexts, 1);
    m_change = new QPushButton(MaterialIcons::icon(u"edit"_s, QColor(0x19, 0x76, 0xD2), 18), u"تغيير"_s, controls);
    m_change->setObjectName(u"agedChange"_s);
    connect(m_change, &QPushButton::clicked, this, [this] { openPicker(); });
    asOfRow->addWidget(m_change);
    controlsColumn->addLayout(asOfRow);
    bodyColumn->addWidget(controls);

    // No data and an empty report are separate cases. This panel replaces the summary and the
    // table when the state holds no data; data without entries keeps both, and the table then
    // shows a single message row.
    m_noData = new FriendlyEmptyState({u"📊"_s, u"ما في بيانات"_s,
                                       u"ما في ديون مستحقة حتى هذا التاريخ.\nتظهر هنا الديون المتأخرة للزبائن والموردين."_s,
                                       {}, {}, true},
                                      body);
    bodyColumn->addWidget(m_noData);

    m_summary = new QFrame(body);
    m_summary->setObjectName(u"agedSummary"_s);
    m_summary->setStyleSheet(u"#agedSummary { background: white; border-radius: 10px; border: 1px solid #E0E0E0; }"_s);
    auto *summaryColumn = new QVBoxLayout(m_summary);
    auto *heading = new QLabel(u"ملخص التقرير"_s, m_summary);
    heading->setStyleSheet(u"font-size: 15px; font-weight: bold;"_s);
    summaryColumn->addWidget(heading);
    m_tiles = new QGridLayout();
    // placeTiles relies on these positions: 0 is the total, 1 the current share, 2 the overdue
    // share, 3 the number of accounts. Each call also sets the label member passed to it.
    m_tileFrames = {summaryTile(u"account_balance_wallet"_s, u"الإجمالي"_s, m_total, u"#2196F3"_s, m_summary),
                    summaryTile(u"check_circle"_s, u"الحالي (0-30)"_s, m_current, u"#00C853"_s, m_summary),
                    summaryTile(u"warning"_s, u"متأخر (31+)"_s, m_overdue, u"#D32F2F"_s, m_summary),
                    summaryTile(u"people"_s, u"عدد الحسابات"_s, m_count, u"#616161"_s, m_summary)};
    summaryColumn->addLayout(m_tiles);
    // Gives the grid its first layout. It has to come after the type row and the four frames
    // exist, since placeTiles uses both.
    placeTiles();
    bodyColumn->addWidget(m_summary);

    // The column numbers are fixed in fillTable: name, four age buckets, total. A new column means
    // changing the headers, the cells, the blank items and the span of the message row together.
    m_table = new QTableWidget(0, 6, body);
    m_table->setObjectName(u"agedTable"_s);
    m_table->setHorizontalHeaderLabels({u"الاسم"_s, u"0-30 يوم"_s, u"31-60"_s, u"61-90"_s, u"+90"_s, u"الإجمالي"_s});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // The name and the four buckets start at 180 + 4 * 100 = 580 pixels; the total, as the last
    // section, stretches over what is left.
    m_table->setColumnWidth(0, 180);
    for (int c = 1; c <= 4; ++c)
        m_table->setColumnWidth(c, 100);
    m_table->setMinimumHeight(220);
    m_table->setStyleSheet(u"QTableWidget { background: white; border: 1px solid #E0E0E0; border-radius: 8px; }"
                           u"QHeaderView::section { background: #ECEFF1; font-weight: bold; padding: 6px; border: none; }"_s);
    bodyColumn->addWidget(m_table, 1);
    scroll->setWidget(body);
    m_bodyPage = scroll;
    m_pages->addWidget(m_bodyPage);
}

void AgedReportView::placeTiles()
{
    // On a phone's width the total and the count take a whole row each, the two shares half.
    const bool narrow = width() > 0 && width() < kNarrowWidth;
    // Resize events come in bursts, so the layout is touched just when the width crosses the
    // limit: 800 to 700 changes nothing, 601 to 599 does. The stored value is unset at first,
    // which lets the first call through on either side.
    if (m_narrowTiles.has_value() && *m_narrowTiles == narrow)
        return;
    m_narrowTiles = narrow;
    m_types->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::RightToLeft);
    // The frames leave their old cells before they get new ones. removeWidget does not delete
    // them; they remain children of the summary.
    for (QFrame *tile : std::as_const(m_tileFrames))
        m_tiles->removeWidget(tile);
    if (narrow) {
        m_tiles->addWidget(m_tileFrames.at(0), 0, 0, 1, 2);
        m_tiles->addWidget(m_tileFrames.at(1), 1, 0);
        m_tiles->addWidget(m_tileFrames.at(2), 1, 1);
        m_tiles->addWidget(m_tileFrames.at(3), 2, 0, 1, 2);
    } else {
        for (int i = 0; i < m_tileFrames.size(); ++i)
            m_tiles->addWidget(m_tileFrames.at(i), 0, i);
    }
}

void AgedReportView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTiles();
}

// The icon follows from which button is passed, the colours from whether it is selected. The
// colour argument has no effect on an unselected button, which is drawn in greys.
void AgedReportView::styleTypeButton(QPushButton *button, bool selected, const QString &colour)
{
    const QString icon = button == m_receivables ? u"people"_s : u"local_shipping"_s;
    button->setIcon(MaterialIcons::icon(icon, selected ? QColor(colour) : QColor(0x9E, 0x9E, 0x9E), 20));
    // One arg call with two values fills both uses of %1 and the single %2. The fill is a pale
    // tint of the same colour: lighter(185) drives pink past full brightness, and Qt takes the
    // excess out of its saturation.
    button->setStyleSheet(selected ? u"QPushButton { border: 2px solid %1; background: %2; color: %1; font-weight: bold;"
                                     u" border-radius: 8px; min-height: 40px; }"_s.arg(colour, QColor(colour).lighter(185).name())
                                   : u"QPushButton { border: 1px solid #E0E0E0; background: #F5F5F5; color: #757575;"
                                     u" border-radius: 8px; min-height: 40px; }"_s);
}

// Loading is tested before an error and an error before data, so a new run shows the skeleton even
// while the state still holds an earlier result or message.
void AgedReportView::redraw()
{
    const AgedReportState &s = m_controller->state();
    const bool receivables = s.reportType == AgedReportState::kReceivables;
    // The title bar stays visible above the loading and error pages, so it is updated before the
    // early returns below.
    m_bar->setTitle(receivables ? kReceivablesTitle : kPayablesTitle);
    m_bar->setColour(receivables ? QColor(0xE9, 0x1E, 0x63) : QColor(0xFF, 0x6F, 0x00));
    styleTypeButton(m_receivables, receivables, kPink);
    styleTypeButton(m_payables, s.reportType == AgedReportState::kPayables, kOrange);
    // The instant is moved to Iraq time before the day is cut out of it. An instant of 21:30 UTC
    // on the 5th is 00:30 on the 6th there, and the label must name the 6th.
    m_asOf->setText(ShopDateUtils::toIraqTime(s.asOfDate).toString(u"yyyy-MM-dd"_s));
    if (s.isLoading) {
        m_content = Content::loading;
        m_pages->setCurrentWidget(m_loadingPage);
        return;
    }
    if (s.errorMessage) {
        m_content = Content::error;
        m_errorText->setText(*s.errorMessage);
        m_pages->setCurrentWidget(m_errorPage);
        return;
    }
    m_pages->setCurrentWidget(m_bodyPage);
    m_content = s.data ? Content::report : Content::noData;
    m_noData->setVisible(!s.data);
    m_summary->setVisible(s.data.has_value());
    m_table->setVisible(s.data.has_value());
    if (!s.data)
        return;
    const AgedReportData &d = *s.data;
    m_total->setText(formatAmount(d.grandTotal(), d.currency));
    m_current->setText(number_text::fixed(d.percentCurrent(), 1) + u'%');
    m_overdue->setText(number_text::fixed(d.percentOverdue(), 1) + u'%');
    m_count->setText(QString::number(d.entityCount()));
    fillTable(d);
}

// Rewrites the table in place. The table owns the items given to setItem and deletes the one being
// replaced, so repeated calls do not pile up items.
void AgedReportView::fillTable(const AgedReportData &data)
{
    // An earlier empty report leaves row 0 merged over six columns. Without this reset the first
    // account's amounts would stay hidden under its name.
    m_table->clearSpans();
    m_risks.clear();
    const auto item = [](const QString &text, const QString &colour, bool bold) {
        auto *i = new QTableWidgetItem(text);
        i->setForeground(QColor(colour));
        QFont f = i->font();
        f.setBold(bold);
        i->setFont(f);
        i->setTextAlignment(Qt::AlignCenter);
        return i;
    };
    if (data.entries.isEmpty()) {
        m_table->setRowCount(1);
        // Blank items fill the row first; the one in column 0 is then replaced by the message,
        // which is spread over all six columns.
        for (int c = 0; c < 6; ++c)
            m_table->setItem(0, c, new QTableWidgetItem());
        m_table->setItem(0, 0, item(kNoBalances, u"#9E9E9E"_s, false));
        m_table->setSpan(0, 0, 1, 6);
        return;
    }
    // One row more than there are accounts: with 3 entries the table has 4 rows, the accounts in 0
    // to 2, and r ends the loop at 3, the row of the totals.
    m_table->setRowCount(static_cast<int>(data.entries.size()) + 1);
    int r = 0;
    for (const AgingEntry &e : data.entries) {
        const QString risk = e.riskLevel();
        // This list runs parallel to the account rows. The totals row adds nothing to it, so
        // riskOfRow gives an empty text there.
        m_risks.append(risk);
        auto *name = new QTableWidgetItem(riskDot(riskColour(risk)), e.name);
        name->setData(Qt::UserRole, e.name);
        name->setData(Qt::UserRole + 1, risk);
        name->setToolTip(e.name);
        m_table->setItem(r, 0, name);
        m_table->setItem(r, 1, item(formatAmount(e.current, data.currency), u"#212121"_s, false));
        // A late bucket is coloured once it holds more than 0: orange up to 90 days, red and bold
        // beyond. An account with 0, 500 and 0 in the three late buckets shows just the middle one
        // in orange.
        m_table->setItem(r, 2, item(formatAmount(e.days3160, data.currency), e.days3160 > 0 ? u"#FF6F00"_s : u"#212121"_s, false));
        m_table->setItem(r, 3, item(formatAmount(e.days6190, data.currency), e.days6190 > 0 ? u"#FF6F00"_s : u"#212121"_s, false));
        m_table->setItem(r, 4, item(formatAmount(e.over90, data.currency), e.over90 > 0 ? u"#D32F2F"_s : u"#212121"_s, e.over90 > 0));
        auto *total = item(formatAmount(e.total(), data.currency), u"#212121"_s, true);
        // Replaces the centring set by the helper, so the accounts' totals line up on the right.
        total->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_table->setItem(r, 5, total);
        ++r;
    }
    auto *label = item(u"الإجمالي"_s, u"#212121"_s, true);
    label->setData(Qt::UserRole, u"الإجمالي"_s);
    m_table->setItem(r, 0, label);
    // The sums come from the report data, not from adding up the cells, so they do not depend on
    // how amounts are formatted.
    m_table->setItem(r, 1, item(formatAmount(data.totalCurrent(), data.currency), u"#212121"_s, true));
    m_table->setItem(r, 2, item(formatAmount(data.totalDays3160(), data.currency), u"#212121"_s, true));
    m_table->setItem(r, 3, item(formatAmount(data.totalDays6190(), data.currency), u"#212121"_s, true));
    m_table->setItem(r, 4, item(formatAmount(data.totalOver90(), data.currency), u"#D32F2F"_s, true));
    m_table->setItem(r, 5, item(formatAmount(data.grandTotal(), data.currency), u"#2196F3"_s, true));
}

// Column 0 prefers the name stored under UserRole; the message row has none and gives its shown
// text. A cell without an item becomes an empty text, so the list has one entry per column even
// for a row that does not exist.
QStringList AgedReportView::rowTexts(int row) const
{
    QStringList out;
    for (int c = 0; c < m_table->columnCount(); ++c) {
        const QTableWidgetItem *i = m_table->item(row, c);
        if (!i) {
            out.append(QString());
            continue;
        }
        const QVariant name = i->data(Qt::UserRole);
        out.append(c == 0 && name.isValid() ? name.toString() : i->text());
    }
    return out;
}

// The bounds check covers the totals row, the message row of an empty report and a negative index;
// each gives an empty text.
QString AgedReportView::riskOfRow(int row) const { return row >= 0 && row < m_risks.size() ? m_risks.at(row) : QString(); }

void AgedReportView::chooseType(const QString &type)
{
    // The type is stored before the run so that redraw and a later retry see the same choice. The
    // day is kept as it was.
    m_controller->setReportType(type);
    startDetached(m_controller->generateAgedReport(m_controller->state().asOfDate, type, m_shopId), u"aged report"_s);
}

void AgedReportView::pickDay(QDate day)
{
    // The picked day's own sales are 0 days old: the day counts to its last instant.
    const QDateTime asOf = ShopDateUtils::endOfDayIraq(day);
    // Stored as well as passed on: the label, the calendar's selection and a retry read the day
    // back from the controller's state.
    m_controller->setAsOfDate(asOf);
    startDetached(m_controller->generateAgedReport(asOf, m_controller->state().reportType, m_shopId), u"aged report"_s);
}

void AgedReportView::openPicker()
{
    auto *dialog = new KitDialog(u"كما في تاريخ"_s, this);
    // open() returns at once, so the dialog cannot be a local object; it deletes itself after
    // closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setLocale(QLocale(QLocale::Arabic, QLocale::Iraq));
    calendar->setLayoutDirection(Qt::RightToLeft);
    calendar->setMinimumDate(QDate(2020, 1, 1));
    // The last day on offer is today in Iraq by the injected clock, not by the machine's own zone.
    // At 22:30 UTC it is already 01:30 of the next day there, and that day can be picked.
    calendar->setMaximumDate(ShopDateUtils::iraqDate(m_clock->now().toDateTime()));
    calendar->setSelectedDate(ShopDateUtils::iraqDate(m_controller->state().asOfDate));
    column->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(u"تم"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"إلغاء"_s);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    // The calendar belongs to the dialog, whose deletion waits for the event loop, so it still
    // exists when this handler reads the day. Cancel does not come here and leaves the report as
    // it is.
    connect(dialog, &QDialog::accepted, this, [this, calendar] { pickDay(calendar->selectedDate()); });
    dialog->open();
}

AgedReportScreen::AgedReportScreen(CurrentShopSource *shop, std::shared_ptr<AgedReportController> controller,
                                   std::shared_ptr<const Clock> clock, QWidget *parent)
    : QWidget(parent), m_shop(shop), m_controller(std::move(controller)), m_clock(std::move(clock))
{
    setObjectName(u"agedReportScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    m_pages = new QStackedLayout(this);
    m_noShop = new QLabel(kChooseShop, this);
    static_cast<QLabel *>(m_noShop)->setAlignment(Qt::AlignCenter);
    m_pages->addWidget(m_noShop);
    // The shop source is not owned and may be null; without one there is nothing to follow, and
    // followShop shows the text asking for a shop.
    if (m_shop)
        connect(m_shop, &CurrentShopSource::shopStateChanged, this, [this] { followShop(); });
    followShop();
}

// The delegated constructor runs to its end first, so the shop is already being followed when the
// release action is set. That action holds a reference to the container, which must therefore
// outlive the screen.
AgedReportScreen::AgedReportScreen(ProviderContainer &container, QWidget *parent)
    : AgedReportScreen(container.read(currentShopSourceProvider).get(), container.read(agedReportControllerProvider),
                       container.read(clockProvider), parent)
{
    // Released with its viewer: the next opening starts from the initial state.
    m_release = [&container] { container.invalidate(agedReportControllerProvider); };
}

AgedReportScreen::~AgedReportScreen()
{
    // Empty when the screen was built with a controller handed in directly; that controller is
    // left to whoever else holds it.
    if (m_release)
        m_release();
}

void AgedReportScreen::followShop()
{
    const ShopState state = m_shop ? m_shop->shopState() : ShopState::none();
    const QString id = state.shop ? state.shop->id : QString();
    if (id.isEmpty()) {
        m_pages->setCurrentWidget(m_noShop);
        return;
    }
    if (m_view && id == m_shopId)
        return;
    m_shopId = id;
    // Another shop gets a new gate and view. The old gate is deleted from the event loop, so code
    // of its own that may still be running can finish first.
    if (m_gate)
        m_gate->deleteLater();
    // The new view shares the controller with the one before it, so the chosen type and as-of day
    // carry over from shop to shop.
    auto *view = new AgedReportView(m_controller, id, m_clock);
    m_view = view;
    m_gate = new FeatureGate(m_shop, AppFeature::accountingModule, view, offPage(nullptr), false, this);
    m_pages->addWidget(m_gate);
    m_pages->setCurrentWidget(m_gate);
    // The first report, once the page has been drawn.
    QTimer::singleShot(0, view, [this, view] {
        // Day and type are read when the timer fires, so a change made since the view was built is
        // included. The view is the timer's context: once it is destroyed, this no longer runs.
        const AgedReportState &s = m_controller->state();
        startDetached(m_controller->generateAgedReport(s.asOfDate, s.reportType, view == m_view ? m_shopId : QString()),
                      u"aged report"_s);
    });
}

} // namespace norvale
