/*
 * Draws the trial balance of one Iraq day and connects it to the controller that loads it. The
 * view holds the as-of instant and the last state it was given; reload() sends that instant out
 * through the services, and the answer comes back through setState(), which rebuilds the rows and
 * then picks one of four pages to show. The screen puts the view behind an owner guard and a
 * feature gate, supplies the services from the container and the current shop, and forwards each
 * controller state change to the view. The first load is queued, so it starts after the widgets
 * are in place.
 */
#include "features/reports/presentation/trial_balance/trial_balance_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "core/routing/navigator.h"
#include "features/reports/application/trial_balance_controller.h"
#include "features/reports/presentation/_shared/report_freshness_banner.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "features/reports/presentation/general_ledger/general_ledger_screen.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/features/role_guard.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/kit_dialog.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kIqd = u"IQD"_s;
// The LL suffix makes the whole product 64-bit: the result is 31,536,000,000, far above what a
// 32-bit int holds. The year is a flat 365 days, so a window ending on 31/12/2025 starts on
// 31/12/2024, while one ending on 31/12/2024 starts on 1/1/2024 because of the leap day.
constexpr std::int64_t kYearMillis = 365LL * 24 * 3600 * 1000;

// Converts to Iraq time before formatting, so an instant near midnight prints the shop's day and
// not the day of the device or of UTC. Day and month have no leading zero, as in 5/3/2025.
QString dayText(const Timestamp &at)
{
    return ShopDateUtils::toIraqTime(at.toDateTime()).toString(u"d/M/yyyy"_s);
}

// Only a value above zero is printed as an amount. Zero and negative values both become a dash, so
// an account with a debit balance of 25,000 and a credit of 0 reads as an amount beside a dash.
QString amountOrDash(double value)
{
    return value > 0 ? formatAmount(value, kIqd) : u"-"_s;
}

// Both the opening date and a picked date pass through here, so the same day gives the same
// instant whichever way it was chosen.
Timestamp endOfIraqDay(QDate day)
{
    return Timestamp::fromDateTime(ShopDateUtils::endOfDayIraq(day));
}

QLabel *cell(const QString &text, QWidget *parent, const QString &style = {})
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

} // namespace

// Matches the type strings exactly, case included. An unknown type is returned as it is, so its
// rows still get a band instead of dropping out of the list.
QString TrialBalanceView::groupLabel(const QString &type)
{
    if (type == u"asset"_s)
        return u"الأصول"_s;
    if (type == u"liability"_s)
        return u"الالتزامات"_s;
    if (type == u"equity"_s)
        return u"حقوق الملكية"_s;
    if (type == u"revenue"_s)
        return u"الإيرادات"_s;
    if (type == u"expense"_s)
        return u"المصروفات"_s;
    return type;
}

// Builds all four pages once; later states only switch between them and refill their contents. The
// services need a clock, since it is read here without a check, while the load and ledger
// callbacks may be empty.
TrialBalanceView::TrialBalanceView(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"trialBalanceView"_s);
    setLayoutDirection(Qt::RightToLeft);
    // The end of today's Iraq day: today counts, and a second opening today meets the cached result.
    m_asOf = endOfIraqDay(ShopDateUtils::iraqDate(m_services.clock->now().toDateTime()));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 10, 16, 12);
    outer->setSpacing(8);
    auto *title = new QLabel(kTitle, this);
    title->setProperty("kitRole", u"sectionTitle"_s);
    outer->addWidget(title);

    auto *pagesHolder = new QWidget(this);
    m_pages = new QStackedLayout(pagesHolder);
    m_skeleton = new ReportTableSkeleton(8, pagesHolder);
    m_pages->addWidget(m_skeleton);
    m_errorPage = new QWidget(pagesHolder);
    auto *errorColumn = new QVBoxLayout(m_errorPage);
    // The text given here is only the starting one: redraw() replaces it through m_errorText with
    // the error of the current state.
    auto *error = new ErrorMessageWidget(TrialBalanceState::kError, [this] { reload(); }, m_errorPage);
    m_errorText = error->messageLabel();
    errorColumn->addWidget(error, 0, Qt::AlignCenter);
    m_pages->addWidget(m_errorPage);

    m_emptyPage = new QWidget(pagesHolder);
    auto *empty = new QVBoxLayout(m_emptyPage);
    auto *emptyIcon = new QLabel(m_emptyPage);
    emptyIcon->setPixmap(MaterialIcons::icon(u"assessment"_s, QColor(0x9E, 0x9E, 0x9E), 56).pixmap(56, 56));
    emptyIcon->setAlignment(Qt::AlignCenter);
    auto *emptyText = new QLabel(kNoData, m_emptyPage);
    emptyText->setAlignment(Qt::AlignCenter);
    auto *emptyRetry = new QPushButton(MaterialIcons::icon(u"refresh"_s, Qt::white, 20), u"إعادة المحاولة"_s, m_emptyPage);
    emptyRetry->setObjectName(u"trialBalanceEmptyRetry"_s);
    connect(emptyRetry, &QPushButton::clicked, this, &TrialBalanceView::reload);
    empty->addStretch(1);
    empty->addWidget(emptyIcon);
    empty->addWidget(emptyText);
    empty->addWidget(emptyRetry, 0, Qt::AlignCenter);
    empty->addStretch(2);
    m_pages->addWidget(m_emptyPage);

    m_resultPage = new QWidget(pagesHolder);
    auto *result = new QVBoxLayout(m_resultPage);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(8);
    m_banner = new ReportFreshnessBanner(m_resultPage);
    result->addWidget(m_banner);
    m_limit = ReportFreshnessBanner::limitBanner(m_resultPage);
    result->addWidget(m_limit);
    // This line serves a failure while an earlier result is still present, whereas the full error
    // page is used when there is no result at all. It starts hidden and redraw() decides when it
    // appears.
    m_errorLine = new QFrame(m_resultPage);
    m_errorLine->setObjectName(u"trialBalanceErrorLine"_s);
    m_errorLine->setStyleSheet(u"#trialBalanceErrorLine { background:#FFEBEE; border:1px solid #E57373; border-radius:8px; }"_s);
    auto *errorRow = new QHBoxLayout(m_errorLine);
    errorRow->setContentsMargins(12, 6, 12, 6);
    m_errorLineText = new QLabel(m_errorLine);
    m_errorLineText->setStyleSheet(u"color:#C62828; font-weight:bold;"_s);
    m_errorLineText->setWordWrap(true);
    errorRow->addWidget(m_errorLineText, 1);
    m_errorRetry = new QPushButton(u"إعادة المحاولة"_s, m_errorLine);
    m_errorRetry->setObjectName(u"trialBalanceErrorRetry"_s);
    errorRow->addWidget(m_errorRetry);
    connect(m_errorRetry, &QPushButton::clicked, this, &TrialBalanceView::reload);
    m_errorLine->hide();
    result->addWidget(m_errorLine);

    auto *header = new QHBoxLayout;
    m_asOfButton = new QPushButton(MaterialIcons::icon(u"calendar_today"_s, QColor(0x15, 0x65, 0xC0), 18), QString(),
                                   m_resultPage);
    m_asOfButton->setObjectName(u"trialBalanceAsOf"_s);
    m_asOfButton->setFlat(true);
    m_asOfButton->setStyleSheet(u"QPushButton { color:#1565C0; font-weight:bold; }"_s);
    connect(m_asOfButton, &QPushButton::clicked, this, &TrialBalanceView::openPicker);
    header->addWidget(m_asOfButton);
    header->addStretch(1);
    m_chip = new QLabel(m_resultPage);
    m_chip->setObjectName(u"trialBalanceChip"_s);
    header->addWidget(m_chip);
    result->addLayout(header);
    m_window = new QLabel(m_resultPage);
    m_window->setObjectName(u"trialBalanceWindow"_s);
    m_window->setProperty("kitRole", u"caption"_s);
    result->addWidget(m_window);

    m_status = new QFrame(m_resultPage);
    m_status->setObjectName(u"trialBalanceStatus"_s);
    auto *statusRow = new QHBoxLayout(m_status);
    statusRow->setContentsMargins(12, 10, 12, 10);
    m_statusIcon = new QLabel(m_status);
    statusRow->addWidget(m_statusIcon, 0, Qt::AlignTop);
    auto *statusTexts = new QVBoxLayout;
    m_statusTitle = new QLabel(m_status);
    m_difference = new QLabel(m_status);
    m_link = new QPushButton(kOpenLedger, m_status);
    m_link->setObjectName(u"trialBalanceLedgerLink"_s);
    m_link->setFlat(true);
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setStyleSheet(u"QPushButton { color:#C62828; text-decoration:underline; text-align:right; border:none; }"_s);
    connect(m_link, &QPushButton::clicked, this, [this] {
        if (m_services.openLedger)
            m_services.openLedger();
    });
    statusTexts->addWidget(m_statusTitle);
    statusTexts->addWidget(m_difference);
    statusTexts->addWidget(m_link, 0, Qt::AlignRight);
    statusRow->addLayout(statusTexts, 1);
    result->addWidget(m_status);

    // With a resizable widget the rows take the full width of the viewport, and the minimum of 360
    // makes a narrower one scroll sideways instead of squeezing the amounts. The holder is created
    // without a parent because setWidget() takes ownership of it.
    auto *scroll = new QScrollArea(m_resultPage);
    scroll->setObjectName(u"trialBalanceRows"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::StyledPanel);
    m_rowsHolder = new QWidget;
    m_rowsHolder->setMinimumWidth(360);
    m_grid = new QGridLayout(m_rowsHolder);
    m_grid->setContentsMargins(8, 8, 8, 8);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(4);
    scroll->setWidget(m_rowsHolder);
    result->addWidget(scroll, 1);

    auto *footer = new QFrame(m_resultPage);
    footer->setObjectName(u"trialBalanceFooter"_s);
    footer->setStyleSheet(u"#trialBalanceFooter { background:#ECEFF1; border-radius:8px; }"_s);
    auto *footerRow = new QGridLayout(footer);
    footerRow->setContentsMargins(16, 10, 16, 10);
    footerRow->addWidget(cell(u"المجموع"_s, footer, u"font-weight:bold;"_s), 0, 0);
    m_totalDebits = cell(QString(), footer, u"font-weight:bold;"_s);
    m_totalCredits = cell(QString(), footer, u"font-weight:bold;"_s);
    footerRow->addWidget(m_totalDebits, 0, 1);
    footerRow->addWidget(m_totalCredits, 0, 2);
    // The 3:2:2 shares repeat those of the grid in fillRows(), which keeps the totals roughly
    // under their debit and credit columns. Change both together.
    footerRow->setColumnStretch(0, 3);
    footerRow->setColumnStretch(1, 2);
    footerRow->setColumnStretch(2, 2);
    result->addWidget(footer);
    m_pages->addWidget(m_resultPage);
    outer->addWidget(pagesHolder, 1);
    // Has to come last: redraw() uses the page and label pointers assigned above, and they have no
    // initial value in the class.
    redraw();
}

QWidget *TrialBalanceView::contentWidget() const
{
    return m_pages->currentWidget();
}

// Asks for m_asOf, the day last chosen, not the day of the result on show. A retry after a failed
// pick therefore asks again for the picked day, even if the header still names the older result's
// date.
void TrialBalanceView::reload()
{
    if (m_services.load)
        m_services.load(m_asOf);
}

// Stores the day before loading, since reload() reads it from m_asOf. Picking the day already
// chosen loads again, and the range is limited by the calendar, not here.
void TrialBalanceView::pickDay(QDate day)
{
    m_asOf = endOfIraqDay(day);
    reload();
}

void TrialBalanceView::openPicker()
{
    auto *dialog = new KitDialog(u"اختر التاريخ"_s, this);
    // The dialog deletes itself after closing. Qt defers that deletion to the event loop, so the
    // calendar still exists when the accepted handler reads its date.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setLocale(QLocale(QLocale::Arabic, QLocale::Iraq));
    calendar->setLayoutDirection(Qt::RightToLeft);
    calendar->setMinimumDate(QDate(2020, 1, 1));
    // The latest day on offer is today in Iraq, read from the clock at each opening, so a view
    // left open past midnight offers the new day too.
    calendar->setMaximumDate(ShopDateUtils::iraqDate(m_services.clock->now().toDateTime()));
    calendar->setSelectedDate(ShopDateUtils::iraqDate(m_asOf.toDateTime()));
    column->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(u"تم"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"إلغاء"_s);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    connect(dialog, &QDialog::accepted, this, [this, calendar] { pickDay(calendar->selectedDate()); });
    // open() returns at once and does not block, so the chosen day arrives through the accepted
    // signal. Cancelling leaves m_asOf alone and loads nothing.
    dialog->open();
}

// The state is stored first because both steps read m_state. The rows are rebuilt for every state,
// including one that changes only the loading flag, and a state without a result empties the list.
void TrialBalanceView::setState(const TrialBalanceState &state)
{
    m_state = state;
    fillRows();
    redraw();
}

void TrialBalanceView::fillRows()
{
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // The widget is hidden first because deleteLater() leaves it a child of the holder until the
    // event loop runs, and it would otherwise show behind the new rows.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The previous list's filler row must not stretch a row of this one.
    for (int r = 0; r < m_grid->rowCount(); ++r)
        m_grid->setRowStretch(r, 0);
    m_shownRows.clear();
    const QString headStyle = u"font-weight:bold; color:#37474F; padding:4px 0;"_s;
    m_grid->addWidget(cell(u"الحساب"_s, m_rowsHolder, headStyle), 0, 0);
    m_grid->addWidget(cell(u"مدين"_s, m_rowsHolder, headStyle), 0, 1);
    m_grid->addWidget(cell(u"دائن"_s, m_rowsHolder, headStyle), 0, 2);
    m_grid->setColumnStretch(0, 3);
    m_grid->setColumnStretch(1, 2);
    m_grid->setColumnStretch(2, 2);
    // Row 0 is the heading. For entries asset Cash, revenue Sales, asset Stock, the asset band
    // takes row 1, Cash 2, Stock 3, the revenue band 4 and Sales 5, leaving row at 6.
    int row = 1;
    if (m_state.trialBalance) {
        // Groups in the order their type first occurs; rows keep the entries' order.
        QStringList types;
        for (const TrialBalanceEntry &e : m_state.trialBalance->entries)
            if (!types.contains(e.accountType))
                types.append(e.accountType);
        for (const QString &type : types) {
            auto *band = cell(groupLabel(type), m_rowsHolder,
                              u"background:#E3F2FD; color:#0D47A1; font-weight:bold; padding:4px 8px; border-radius:4px;"_s);
            m_grid->addWidget(band, row++, 0, 1, 3);
            // Kept in step with the grid by hand: each band or account row added to the layout
            // needs its matching entry here. The column headings are not recorded.
            m_shownRows.append({groupLabel(type)});
            for (const TrialBalanceEntry &e : m_state.trialBalance->entries) {
                if (e.accountType != type)
                    continue;
                auto *name = new QWidget(m_rowsHolder);
                auto *texts = new QVBoxLayout(name);
                texts->setContentsMargins(0, 2, 0, 2);
                texts->setSpacing(0);
                texts->addWidget(cell(e.accountName, name));
                // Digits alone would align by their own direction: the code sits under the name.
                QLabel *code = cell(e.accountCode, name, u"color:#757575; font-size:11px;"_s);
                // AlignAbsolute is needed because in a right-to-left layout Qt mirrors a plain
                // AlignRight to the left edge.
                code->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
                texts->addWidget(code);
                m_grid->addWidget(name, row, 0);
                m_grid->addWidget(cell(amountOrDash(e.debitBalance), m_rowsHolder), row, 1);
                m_grid->addWidget(cell(amountOrDash(e.creditBalance), m_rowsHolder), row, 2);
                m_shownRows.append({e.accountName, e.accountCode, amountOrDash(e.debitBalance), amountOrDash(e.creditBalance)});
                ++row;
            }
        }
    }
    // The first unused row absorbs the spare height, so a short list stays packed at the top.
    m_grid->setRowStretch(row, 1);
}

// Chooses the page from m_state. A result wins over everything, so loading and errors then show
// only as banners above it; without one, loading comes before an error, and an error before the
// empty page.
void TrialBalanceView::redraw()
{
    const TrialBalanceState &s = m_state;
    if (!s.trialBalance) {
        if (s.isLoading) {
            m_content = Content::skeleton;
            m_pages->setCurrentWidget(m_skeleton);
        } else if (s.error) {
            m_content = Content::error;
            m_errorText->setText(*s.error);
            m_pages->setCurrentWidget(m_errorPage);
        } else {
            m_content = Content::empty;
            m_pages->setCurrentWidget(m_emptyPage);
        }
        // The result page is left as it was, since everything below needs a trial balance to read.
        return;
    }
    const TrialBalance &tb = *s.trialBalance;
    m_content = Content::rows;
    m_pages->setCurrentWidget(m_resultPage);
    // The clock is read only here, on a redraw; nothing in the view refreshes the banner as time
    // passes.
    m_banner->update(s.servedFromCache, s.isLoading, s.fetchedAt, m_services.clock->now());
    m_limit->setVisible(s.limitExceeded);
    m_errorLine->setVisible(s.error.has_value());
    m_errorLineText->setText(s.error.value_or(QString()));
    m_asOfButton->setText(u"كما في: "_s + dayText(tb.asOfDate));
    // The rows are a year's movement up to the as-of instant, not the balances since the start.
    m_window->setText(u"الفترة: من "_s + dayText(tb.asOfDate.addMillis(-kYearMillis)) + u" إلى "_s + dayText(tb.asOfDate));
    // The verdict comes from isBalanced() alone and drives the chip, the colours, the icon, the
    // title and the visibility of the ledger link. The difference computed below is for display
    // and decides nothing.
    const bool balanced = tb.isBalanced();
    const QColor ink = balanced ? QColor(0x2E, 0x7D, 0x32) : QColor(0xC6, 0x28, 0x28);
    m_chip->setText(balanced ? u"✅ متوازن"_s : u"⚠️ غير متوازن"_s);
    m_chip->setStyleSheet(u"background:%1; color:white; border-radius:12px; padding:4px 12px; font-weight:bold;"_s.arg(ink.name()));
    // The #trialBalanceStatus selector keeps the box on the frame itself; a bare style would pass
    // its background and border on to the labels inside.
    m_status->setStyleSheet(u"#trialBalanceStatus { background:%1; border:1px solid %2; border-radius:10px; }"_s.arg(
        balanced ? u"#E8F5E9"_s : u"#FFEBEE"_s, ink.name()));
    m_statusIcon->setPixmap(MaterialIcons::icon(balanced ? u"check_circle"_s : u"warning"_s, ink, 26).pixmap(26, 26));
    m_statusTitle->setText(balanced ? kBalanced : kUnbalanced);
    m_statusTitle->setStyleSheet(u"font-weight:bold; font-size:15px; color:%1;"_s.arg(ink.name()));
    // The absolute value hides which side is larger: debits of 1,500,000 against credits of
    // 1,450,000 show 50,000, and so does the reverse.
    m_difference->setText(u"الفرق: "_s + formatAmount(std::abs(tb.totalDebits - tb.totalCredits), kIqd));
    m_difference->setVisible(!balanced);
    m_link->setVisible(!balanced);
    m_totalDebits->setText(formatAmount(tb.totalDebits, kIqd));
    m_totalCredits->setText(formatAmount(tb.totalCredits, kIqd));
}

TrialBalanceScreen::TrialBalanceScreen(ProviderContainer &container, AppAccess access, PageFactory ledgerPage,
                                       QWidget *parent)
    : QWidget(parent), m_container(container), m_access(access), m_ledgerPage(std::move(ledgerPage))
{
    setObjectName(u"trialBalanceScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The guard builds its content through buildGated(), which uses the container and access
    // members, so they are set in the initializer list before the guard exists. Until that
    // callback runs, view() returns null.
    m_guard = new RoleGuard(access.employee, access.account, access.shop, {EmployeeRole::owner},
                            [this](QWidget *p) { return buildGated(p); }, this);
    column->addWidget(m_guard);
}

// Does nothing without a page factory. The page is made without a parent, because who will hold it
// depends on whether a navigator encloses this screen.
void TrialBalanceScreen::openLedger()
{
    if (!m_ledgerPage)
        return;
    QWidget *page = m_ledgerPage(nullptr);
    if (Navigator *navigator = Navigator::enclosing(this)) {
        navigator->push(page);
        return;
    }
    // Outside the application's navigator the ledger opens as a window of its own.
    page->setAttribute(Qt::WA_DeleteOnClose);
    // Qt::Window keeps the page a separate window although it has a parent, which also ties its
    // lifetime to the main window. setParent() hides a widget, so show() must come after it.
    page->setParent(window(), Qt::Window);
    page->resize(window()->size());
    page->show();
}

QWidget *TrialBalanceScreen::buildGated(QWidget *parent)
{
    m_controller = m_container.read(trialBalanceControllerProvider);
    TrialBalanceView::Services services;
    services.clock = m_container.read(clockProvider);
    // The callbacks are stored in the view and may be called when this screen is already gone, so
    // they hold a guarded pointer and test it instead of capturing this.
    QPointer<TrialBalanceScreen> self(this);
    services.load = [self](Timestamp asOf) {
        if (!self || !self->m_controller)
            return;
        // The shop is looked up on each call and not captured once, so a load after a change of
        // shop uses the current one. Without a shop the request is dropped silently.
        const std::optional<ShopAccess> shop = self->m_access.shop ? self->m_access.shop->shopState().shop : std::nullopt;
        if (!shop)
            return;
        // The call is started and not waited for; the view learns of progress and outcome through
        // the controller's stateChanged signal.
        startDetached(self->m_controller->generateTrialBalance(asOf, shop->id), u"trial balance"_s);
    };
    services.openLedger = [self] {
        if (self)
            self->openLedger();
    };
    m_view = new TrialBalanceView(std::move(services), nullptr);
    // Shows what the controller already holds, since the signal connected next reports only later
    // changes.
    m_view->setState(m_controller->state());
    connect(m_controller.get(), &TrialBalanceController::stateChanged, m_view, [this] {
        if (m_view && m_controller)
            m_view->setState(m_controller->state());
    });
    auto *gate = new FeatureGate(m_access.shop, AppFeature::accountingModule, m_view,
                                 reportFeatureOffPage(TrialBalanceView::kTitle, nullptr), false, parent);
    // Queued so that the first load starts from the event loop, after the gate has been built and
    // returned. The view is the context object, so the call is discarded if the view is destroyed
    // before then.
    QMetaObject::invokeMethod(m_view, [view = m_view] { if (view) view->reload(); }, Qt::QueuedConnection);
    return gate;
}

} // namespace norvale
