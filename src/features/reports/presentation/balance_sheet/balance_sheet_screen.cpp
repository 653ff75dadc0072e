/*
 * Draws a shop's balance sheet for one day: a date card, warnings, the statement itself and a row
 * of ratios. The screen's gates call a builder that makes a fresh controller and view and queues
 * the first run. Picking a day stores it in the controller and calls reload, which starts a run
 * without waiting; stateChanged then leads to redraw. Unlike the fixed date card, the part below
 * it is thrown away and rebuilt for each finished state.
 */
#include "features/reports/presentation/balance_sheet/balance_sheet_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/constrained_report_layout.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/icon_label.h"
#include "shared/widgets/kit_dialog.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

// Spells out the values that are not finite, which QString::number would write as inf and nan.
// Finite ratios get two decimals, so 1.5 becomes 1.50. Infinity is tested by sign, as a ratio can
// be infinite in either direction.
QString balanceRatioText(double ratio)
{
    if (std::isinf(ratio))
        return ratio > 0 ? u"Infinity"_s : u"-Infinity"_s;
    if (std::isnan(ratio))
        return u"NaN"_s;
    return QString::number(ratio, 'f', 2);
}

BalanceSheetView::BalanceSheetView(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"balanceSheetView"_s);
    setLayoutDirection(Qt::RightToLeft);
    // A QWidget subclass does not paint its style sheet background unless this attribute is set;
    // the grey page colour depends on it.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(u"#balanceSheetView { background:#F5F5F5; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(statementAppBar(u"📊 قائمة المركز المالي"_s, this));

    m_pages = new QStackedLayout;
    column->addLayout(m_pages, 1);
    m_skeleton = new ReportSkeleton(3, this);
    m_pages->addWidget(m_skeleton);
    m_errorPage = new QWidget(this);
    // Left empty here: redraw puts a new error widget into this column for each failure.
    m_errorColumn = new QVBoxLayout(m_errorPage);
    m_pages->addWidget(m_errorPage);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    auto *innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(16, 16, 16, 16);
    innerColumn->setSpacing(12);

    auto *dateCard = new QFrame(inner);
    dateCard->setObjectName(u"balanceDateCard"_s);
    dateCard->setStyleSheet(u"#balanceDateCard { background:#FFFFFF; border:1px solid #E0E0E0; border-radius:12px; }"_s);
    auto *dateRow = new QHBoxLayout(dateCard);
    dateRow->setContentsMargins(12, 12, 12, 12);
    dateRow->addWidget(new IconLabel(u"calendar_today"_s, 24, StatementCard::kBlue, dateCard));
    auto *dateText = new QVBoxLayout;
    auto *title = new QLabel(u"كما في تاريخ"_s, dateCard);
    title->setStyleSheet(u"font-weight:bold;"_s);
    dateText->addWidget(title);
    m_date = new QLabel(dateCard);
    m_date->setObjectName(u"balanceAsOf"_s);
    m_date->setStyleSheet(u"color:#616161;"_s);
    // A date is left-to-right text; it still sits under the title, at the start of the line.
    m_date->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    dateText->addWidget(m_date);
    dateRow->addLayout(dateText, 1);
    m_change = new QPushButton(MaterialIcons::icon(u"edit"_s, StatementCard::kBlue, 18), u"تغيير"_s, dateCard);
    m_change->setFlat(true);
    m_change->setStyleSheet(u"color:#1565C0;"_s);
    connect(m_change, &QPushButton::clicked, this, &BalanceSheetView::openPicker);
    dateRow->addWidget(m_change);
    innerColumn->addWidget(dateCard);

    // Holds one widget at a time, the body made by redraw. It is a layout of its own so that the
    // body can be replaced without moving the date card above or the stretch below.
    m_body = new QVBoxLayout;
    m_body->setSpacing(12);
    innerColumn->addLayout(m_body);
    // Takes up the spare height, so a short body stays at the top instead of being pulled apart.
    innerColumn->addStretch();
    scroll->setWidget(new ConstrainedReportLayout(inner));
    m_contentPage = scroll;
    m_pages->addWidget(m_contentPage);

    // Connected once the pages exist, since redraw uses them straight away. The direct call after
    // it shows the state the controller holds already, for which no signal would come.
    connect(m_services.controller.get(), &BalanceSheetController::stateChanged, this, [this] { redraw(); });
    redraw();
}

// Runs for the day held in the controller's state, so the first run, a retry and a newly picked
// day can share it. The result is not read here; it arrives through redraw.
void BalanceSheetView::reload()
{
    startDetached(m_services.controller->generateBalanceSheet(m_services.shopId,
                                                              m_services.controller->state().asOfDate),
                  u"balance sheet"_s);
}

void BalanceSheetView::pickDay(QDate day)
{
    // Must come before reload, which takes the day from the state; the other way round would run
    // the previous day again. The end of the day is used so that the whole picked day counts.
    m_services.controller->setAsOfDate(BalanceSheetController::endOfIraqDay(day));
    reload();
}

void BalanceSheetView::openPicker()
{
    auto *dialog = new KitDialog(u"اختر التاريخ"_s, this);
    // The dialog outlives this method because open() does not block; it deletes itself after
    // closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setLocale(QLocale(QLocale::Arabic, QLocale::Iraq));
    calendar->setLayoutDirection(Qt::RightToLeft);
    calendar->setMinimumDate(QDate(2020, 1, 1));
    // The range ends with today in Iraq by the injected clock. It is set before the selection,
    // which the calendar then keeps within these limits.
    calendar->setMaximumDate(ShopDateUtils::iraqDate(m_services.clock->now().toDateTime()));
    calendar->setSelectedDate(ShopDateUtils::iraqDate(m_services.controller->state().asOfDate.toDateTime()));
    column->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(u"تم"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"إلغاء"_s);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    // Reached through the OK button, not through cancel. The calendar is a child of the dialog and
    // still exists at this point, as the deletion on close waits for the event loop.
    connect(dialog, &QDialog::accepted, this, [this, calendar] { pickDay(calendar->selectedDate()); });
    dialog->open();
}

// Loading comes before an error and an error before data, so a new run shows the skeleton whatever
// the state still holds from the last one. Those first two cases return early and leave the old
// body untouched on its hidden page.
void BalanceSheetView::redraw()
{
    const BalanceSheetState &s = m_services.controller->state();
    if (s.isLoading) {
        m_content = Content::skeleton;
        m_pages->setCurrentWidget(m_skeleton);
        return;
    }
    if (s.errorMessage) {
        m_content = Content::error;
        // takeAt gives up the layout item but not the widget inside it, so both are deleted.
        // Without this, messages from earlier failures would stack up on the page.
        while (QLayoutItem *item = m_errorColumn->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_errorColumn->addWidget(new ErrorMessageWidget(*s.errorMessage, [this] { reload(); }, m_errorPage));
        m_pages->setCurrentWidget(m_errorPage);
        return;
    }
    // The instant is turned into its Iraq day for display: 20:59 UTC on the 5th is 23:59 there and
    // still reads as the 5th, while 21:30 UTC already reads as the 6th.
    m_date->setText(ShopDateUtils::iraqDate(s.asOfDate.toDateTime()).toString(u"yyyy-MM-dd"_s));
    // Deleted at once rather than later, so the old and the new body never stand in the column
    // together. Deleting the widget also takes it out of the layout.
    if (m_bodyWidget)
        delete m_bodyWidget;
    m_bodyWidget = new QWidget(m_contentPage);
    auto *column = new QVBoxLayout(m_bodyWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (!s.data) {
        m_content = Content::empty;
        column->addWidget(new FriendlyEmptyState(
            {u"📊"_s, u"ما في بيانات"_s,
             u"ما في معاملات مسجلة حتى هذا التاريخ.\nجرب تغيير التاريخ أو إضافة مبيعات ومصروفات."_s},
            m_bodyWidget));
    } else {
        m_content = Content::sheet;
        // fillSheet adds to the layout placed on the new body just above, so it cannot run before
        // that layout exists.
        fillSheet(*s.data);
    }
    m_body->addWidget(m_bodyWidget);
    m_pages->setCurrentWidget(m_contentPage);
}

// Builds one ratio tile without a parent; the row it is added to takes it over. Caption, text and
// colour come from the caller, so the rule for good and bad values stays in fillSheet.
QWidget *BalanceSheetView::ratioCard(const QString &caption, const QString &icon, const QString &value,
                                     const QColor &colour)
{
    auto *card = new QFrame;
    card->setObjectName(u"ratioCard"_s);
    // Serves as the key by which ratioValue finds this card again, since the three cards share one
    // object name.
    card->setAccessibleName(caption);
    QColor tint = colour;
    // An alpha of 25 out of 255 is about a tenth. HexArgb writes it in front of the colour, so
    // #2E7D32 becomes #192e7d32 for the fill, while the border uses the plain name without alpha.
    tint.setAlpha(25);
    card->setStyleSheet(u"#ratioCard { background:%1; border:1px solid %2; border-radius:8px; }"_s
                            .arg(tint.name(QColor::HexArgb), colour.name()));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);
    column->addWidget(new IconLabel(icon, 22, colour, card), 0, Qt::AlignHCenter);
    auto *label = new QLabel(caption, card);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(u"color:#757575; font-size:11px;"_s);
    column->addWidget(label);
    auto *amount = new QLabel(value, card);
    amount->setObjectName(u"ratioValue"_s);
    amount->setAlignment(Qt::AlignCenter);
    // Keeps the colour readable from outside without having to parse the style sheet.
    amount->setProperty("colour", colour.name());
    amount->setStyleSheet(u"font-weight:bold; color:%1;"_s.arg(colour.name()));
    column->addWidget(amount);
    return card;
}

// Finds a ratio's value label by its caption, which must match the text given to ratioCard
// exactly. Gives null before the first sheet and for an unknown caption.
QLabel *BalanceSheetView::ratioValue(const QString &caption) const
{
    if (!m_card)
        return nullptr;
    // The search goes through all levels below the statement card, as the ratio cards sit inside a
    // row widget and not directly in it.
    for (QFrame *card : m_card->findChildren<QFrame *>(u"ratioCard"_s)) {
        if (card->accessibleName() == caption)
            return card->findChild<QLabel *>(u"ratioValue"_s);
    }
    return nullptr;
}

// Fills the new body from top to bottom: notice for a past day, imbalance banner, then the
// statement card. Totals and ratios are asked from the data and not added up here, so a new line
// on the sheet does not change a total by itself.
void BalanceSheetView::fillSheet(const BalanceSheetData &d)
{
    auto money = [&](double v) { return formatAmount(v, d.currency); };
    // The cast is unchecked and relies on redraw having given the body a QVBoxLayout.
    QVBoxLayout *column = static_cast<QVBoxLayout *>(m_bodyWidget->layout());

    if (d.isPastDate) {
        // The stock and the debts are today's balances; the badge below proves nothing for that day.
        auto *notice = new QLabel(kPastDay, m_bodyWidget);
        notice->setObjectName(u"pastDayNotice"_s);
        notice->setWordWrap(true);
        notice->setStyleSheet(u"background:#FFF3E0; color:#E65100; border-radius:8px; padding:8px;"_s);
        column->addWidget(notice);
        m_notice = notice;
    }
    // The banner and the badge further down both go by isBalanced, so they cannot disagree about
    // whether the sheet balances.
    if (!d.isBalanced()) {
        auto *banner = new QFrame(m_bodyWidget);
        banner->setObjectName(u"imbalanceBanner"_s);
        banner->setStyleSheet(u"#imbalanceBanner { background:#FFEBEE; border:1px solid #C62828; border-radius:8px; }"_s);
        auto *row = new QHBoxLayout(banner);
        row->addWidget(new IconLabel(u"error"_s, 24, StatementCard::kRed, banner), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        auto *title = new QLabel(kImbalanced, banner);
        title->setStyleSheet(u"font-weight:bold; color:#C62828;"_s);
        texts->addWidget(title);
        // The difference is shown without sign and without decimals: a check of -1250.4 reads 1250
        // here. The badge passes the signed value to the currency formatter instead.
        auto *line = new QLabel(u"فرق الموازنة: "_s + QString::number(std::abs(d.balanceCheck()), 'f', 0)
                                    + u" — الأصول ≠ الخصوم + حقوق الملكية. راجع القيود المحاسبية."_s,
                                banner);
        line->setObjectName(u"imbalanceLine"_s);
        line->setWordWrap(true);
        line->setStyleSheet(u"color:#C62828;"_s);
        texts->addWidget(line);
        row->addLayout(texts, 1);
        column->addWidget(banner);
        m_banner = banner;
    }

    auto *card = new StatementCard(m_bodyWidget);
    m_card = card;
    card->header(u"account_balance"_s, kTitle, QColor(0xE3, 0xF2, 0xFD));
    const bool balanced = d.isBalanced();
    // The property carries the result next to the text, so it can be read without comparing Arabic
    // strings.
    auto *badge = new QLabel(balanced ? kBalanced : u"⚠ فرق الموازنة: "_s + money(d.balanceCheck()));
    badge->setObjectName(u"balanceBadge"_s);
    badge->setProperty("balanced", balanced);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(u"background:%1; color:white; font-weight:bold; border-radius:12px; padding:4px 12px;"_s
                             .arg(balanced ? u"#2E7D32"_s : u"#E65100"_s));
    card->section(QString(), QString(), StatementCard::kGrey);
    // The stretches on both sides keep the badge at its natural width in the middle; added
    // directly, its coloured background could spread over the full row.
    auto *badgeRow = new QWidget;
    auto *badgeLayout = new QHBoxLayout(badgeRow);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addStretch();
    badgeLayout->addWidget(badge);
    badgeLayout->addStretch();
    card->add(badgeRow);
    m_badge = badge;

    // Rows follow the section call they belong to, so the order of these calls is the order of the
    // printed statement. Each group closes with its subtotal and each side with a highlighted
    // total.
    card->section(u"account_balance_wallet"_s, u"الأصول"_s, StatementCard::kGreen);
    card->subheader(u"الأصول المتداولة"_s);
    card->plain(u"الصندوق"_s, money(d.cash));
    card->plain(u"المخزون"_s, money(d.inventoryValue));
    card->plain(u"الذمم المدينة (العملاء)"_s, money(d.accountsReceivable));
    card->thinRule();
    card->bold(u"إجمالي الأصول المتداولة"_s, money(d.currentAssets()));
    card->subheader(u"الأصول الثابتة"_s);
    card->plain(u"معدات وأجهزة"_s, money(d.equipment));
    card->plain(u"أثاث"_s, money(d.furniture));
    card->plain(u"أصول ثابتة أخرى"_s, money(d.otherFixedAssets));
    card->bold(u"إجمالي الأصول الثابتة"_s, money(d.fixedAssets()));
    card->thickRule();
    card->highlighted(u"إجمالي الأصول"_s, money(d.totalAssets()), StatementCard::kGreen);

    card->section(u"credit_card"_s, u"الخصوم"_s, StatementCard::kRed);
    card->subheader(u"الخصوم المتداولة"_s);
    card->plain(u"الذمم الدائنة (الموردين)"_s, money(d.accountsPayable));
    card->plain(u"قروض قصيرة الأجل"_s, money(d.shortTermLoans));
    card->plain(u"خصوم متداولة أخرى"_s, money(d.otherCurrentLiabilities));
    card->bold(u"إجمالي الخصوم المتداولة"_s, money(d.currentLiabilities()));
    card->subheader(u"الخصوم طويلة الأجل"_s);
    card->plain(u"قروض طويلة الأجل"_s, money(d.longTermLoans));
    card->bold(u"إجمالي الخصوم طويلة الأجل"_s, money(d.longTermLiabilities()));
    card->thickRule();
    card->highlighted(u"إجمالي الخصوم"_s, money(d.totalLiabilities()), StatementCard::kRed);

    card->section(u"person"_s, u"حقوق الملكية"_s, StatementCard::kBlue);
    card->plain(u"رأس المال"_s, money(d.ownerCapital));
    card->plain(u"الأرباح المحتجزة"_s, money(d.retainedEarnings));
    card->thickRule();
    card->highlighted(u"إجمالي حقوق الملكية"_s, money(d.totalEquity()), StatementCard::kBlue);

    // The returned widget gets its own name so that the gradient can be bound to it alone and does
    // not reach the labels inside.
    QWidget *total = card->section(QString(), QString(), StatementCard::kBlue);
    total->setObjectName(u"totalBand"_s);
    total->setStyleSheet(u"#totalBand { background:qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #E3F2FD, stop:1 #BBDEFB); }"_s);
    card->highlighted(u"إجمالي الخصوم + حقوق الملكية"_s, money(d.totalLiabilitiesAndEquity()), QColor(0x0D, 0x47, 0xA1));

    QWidget *ratios = card->section(u"analytics"_s, u"النسب المالية"_s, StatementCard::kGrey);
    ratios->setObjectName(u"ratiosBlock"_s);
    ratios->setStyleSheet(u"#ratiosBlock { background:#FAFAFA; }"_s);
    auto *ratioRow = new QWidget;
    auto *ratioLayout = new QHBoxLayout(ratioRow);
    ratioLayout->setContentsMargins(0, 0, 0, 0);
    // Liquidity turns green from 2 upwards: 2.00 is green, 1.99 orange. An infinite ratio passes
    // the test, while NaN fails the comparison and comes out orange.
    const double current = d.currentRatio();
    ratioLayout->addWidget(ratioCard(u"نسبة السيولة"_s, u"water_drop"_s, balanceRatioText(current),
                                     current >= 2 ? StatementCard::kGreen : StatementCard::kOrange));
    // A ratio over equity of 0 or below says nothing good, however small it reads.
    const double debt = d.debtToEquityRatio();
    // Equity is tested first because a negative ratio would pass as a small one: -0.5 is below 1,
    // yet with equity of -600 the card has to be red. NaN needs its own test, since it is not >= 1
    // either. A ratio of exactly 1 counts as bad.
    const bool debtBad = d.totalEquity() <= 0 || std::isnan(debt) || debt >= 1;
    ratioLayout->addWidget(ratioCard(u"نسبة المديونية"_s, u"credit_score"_s, balanceRatioText(debt),
                                     debtBad ? StatementCard::kRed : StatementCard::kGreen));
    // Working capital of exactly 0 is shown in red; green needs a surplus.
    ratioLayout->addWidget(ratioCard(u"رأس المال العامل"_s, u"account_balance_wallet"_s, money(d.workingCapital()),
                                     d.workingCapital() > 0 ? StatementCard::kGreen : StatementCard::kRed));
    card->add(ratioRow);
    column->addWidget(card);
}

BalanceSheetScreen::BalanceSheetScreen(ProviderContainer &container, AppAccess access, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(u"balanceSheetScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The owner is the one role listed for this report. The view is made inside the builder, which
    // receives the shop id and the host widget that becomes its parent.
    m_gates = new StatementGates(
        access, {EmployeeRole::owner}, BalanceSheetView::kTitle,
        [this](const QString &shopId, QWidget *host) -> QWidget * {
            // Each opening starts at the end of today with nothing computed.
            m_container.invalidate(balanceSheetControllerProvider);
            // Filled after the invalidation above, so the read creates a new controller; reading
            // first would hand the view the one from the previous opening.
            BalanceSheetView::Services services;
            services.controller = m_container.read(balanceSheetControllerProvider);
            services.shopId = shopId;
            services.clock = m_container.read(clockProvider);
            m_view = new BalanceSheetView(std::move(services), host);
            // Queued so that the builder can return the view before the first run changes the
            // state. Called directly, the run would start while the view is not yet in its place.
            QMetaObject::invokeMethod(m_view, [view = m_view] { if (view) view->reload(); }, Qt::QueuedConnection);
            return m_view;
        },
        this);
    column->addWidget(m_gates);
}

} // namespace norvale
