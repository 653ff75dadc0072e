/*
 * Shows the profit report of a shop for a chosen period and exports it to Excel. A period from the
 * chips or the picker is stored by setPeriod and sent to the controller by request; the
 * controller's stateChanged then brings the figures back through redraw, which picks the page to
 * show and has fillReport write the values. The card table drives both the building of the cards
 * and their filling, with m_values linking a field name to its label. build must run before any of
 * the others, as they use its widgets without checking them.
 */
#include "features/reports/presentation/profit_report/profit_report_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "core/routing/navigator.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "shared/features/access_sources.h"
#include "shared/services/file_export_service_provider.h"
#include "shared/services/unified_excel_export_service.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/report_date_text.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/constrained_report_layout.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/error_message_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcProfitScreen, "norvale.reports.profit.screen")

namespace norvale {

namespace {

// Blue marks plain figures, orange costs, and green or red a result by its sign.
const QColor kBlue(0x19, 0x76, 0xD2);
const QColor kOrange(0xF5, 0x7C, 0x00);
const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kRed(0xC6, 0x28, 0x28);

// Chooses a card's number format and colour together in fillReport. The net kinds are green from
// zero up and red below it; grossPercent is blue instead of green.
enum class Kind { amount, cost, percent, count, net, netPercent, grossPercent };

struct Card {
    QString title;
    QString explanation;
    // Names the figure in three places that must agree: the reader in fieldOf, the key in m_values
    // and the value label's object name.
    QString field;
    Kind kind;
};

struct Section {
    QString header;
    QList<Card> cards;
};

// The fixed cards in the order they appear on screen, built on first use and shared by build and
// fillReport. The instalment cards are left out because their section can be hidden. A new card
// needs a field name that no other card uses and a matching reader in fieldOf.
const QList<Section> &sections()
{
    static const QList<Section> all{
        {u"💰 الإيرادات"_s,
         {{u"📈 إجمالي الإيرادات"_s, u"مجموع قيمة جميع المبيعات"_s, u"totalRevenueInPrimaryCurrency"_s, Kind::amount}}},
        {u"📦 تكلفة البضاعة المباعة"_s,
         {{u"🛒 تكلفة البضاعة المباعة"_s, u"التكلفة المباشرة للمنتجات المباعة"_s, u"totalCogsInPrimaryCurrency"_s,
           Kind::cost}}},
        {u"💎 الربح الإجمالي"_s,
         {{u"💰 الربح الإجمالي"_s, u"الإيرادات - تكلفة البضاعة المباعة"_s, u"grossProfitInPrimaryCurrency"_s, Kind::amount},
          {u"📊 هامش الربح الإجمالي"_s, u"نسبة الربح الإجمالي من الإيرادات"_s, u"grossMargin"_s, Kind::grossPercent}}},
        {u"💸 المصروفات التشغيلية"_s,
         {{u"🏢 المصروفات التشغيلية"_s, u"الإيجار، الرواتب، الكهرباء، والمصروفات الأخرى"_s,
           u"totalExpensesInPrimaryCurrency"_s, Kind::cost},
          {u"📄 عدد المصروفات"_s, u"إجمالي عدد المصروفات المسجلة"_s, u"numberOfExpenses"_s, Kind::count}}},
        {u"⚠️ التلف والفقدان"_s,
         {{u"💔 تكلفة التلف والفقدان"_s, u"قيمة المنتجات التالفة، المنتهية الصلاحية، والمفقودة"_s,
           u"totalDamageCostInPrimaryCurrency"_s, Kind::cost},
          {u"🚨 عدد حوادث التلف"_s, u"إجمالي حوادث التلف والفقدان المسجلة"_s, u"numberOfDamageIncidents"_s, Kind::count}}},
        {u"🎯 صافي الربح"_s,
         {{u"🏆 صافي الربح"_s, u"الربح الإجمالي - المصروفات - التلف والفقدان"_s, u"netProfitInPrimaryCurrency"_s, Kind::net},
          {u"📈 هامش صافي الربح"_s, u"نسبة صافي الربح من الإيرادات"_s, u"netMargin"_s, Kind::netPercent}}},
        {u"📊 ملخص المعاملات"_s,
         {{u"🛍️ عدد المبيعات"_s, u"إجمالي عدد المبيعات المسجلة"_s, u"numberOfSales"_s, Kind::count}}},
    };
    return all;
}

// Looks up the reader for a field name and applies it to the state; counts are widened to double
// so that one return type serves all cards. A name without an entry yields an empty std::function,
// and calling that throws std::bad_function_call.
double fieldOf(const ProfitReportState &s, const QString &field)
{
    static const QHash<QString, std::function<double(const ProfitReportState &)>> read{
        {u"totalRevenueInPrimaryCurrency"_s, [](const ProfitReportState &x) { return x.totalRevenueInPrimaryCurrency; }},
        {u"totalCogsInPrimaryCurrency"_s, [](const ProfitReportState &x) { return x.totalCogsInPrimaryCurrency; }},
        {u"grossProfitInPrimaryCurrency"_s, [](const ProfitReportState &x) { return x.grossProfitInPrimaryCurrency; }},
        {u"grossMargin"_s, [](const ProfitReportState &x) { return x.grossMargin; }},
        {u"totalExpensesInPrimaryCurrency"_s, [](const ProfitReportState &x) { return x.totalExpensesInPrimaryCurrency; }},
        {u"numberOfExpenses"_s, [](const ProfitReportState &x) { return double(x.numberOfExpenses); }},
        {u"totalDamageCostInPrimaryCurrency"_s, [](const ProfitReportState &x) { return x.totalDamageCostInPrimaryCurrency; }},
        {u"numberOfDamageIncidents"_s, [](const ProfitReportState &x) { return double(x.numberOfDamageIncidents); }},
        {u"netProfitInPrimaryCurrency"_s, [](const ProfitReportState &x) { return x.netProfitInPrimaryCurrency; }},
        {u"netMargin"_s, [](const ProfitReportState &x) { return x.netMargin; }},
        {u"numberOfSales"_s, [](const ProfitReportState &x) { return double(x.numberOfSales); }},
        {u"totalInstallmentPaymentsInPrimaryCurrency"_s,
         [](const ProfitReportState &x) { return x.totalInstallmentPaymentsInPrimaryCurrency; }},
        {u"installmentPaymentCount"_s, [](const ProfitReportState &x) { return double(x.installmentPaymentCount); }},
    };
    return read.value(field)(s);
}

// Plain digits with a point and no grouping or currency, whatever the locale: 1234567.5 becomes
// "1234567.50".
QString twoDecimals(double v)
{
    return QString::number(v, 'f', 2);
}

// Takes a value already scaled to a hundred, not a fraction: 12.5 becomes "12.50%".
QString percent(double v)
{
    return QString(twoDecimals(v) + u"%"_s);
}

// A share of revenue as the export writes it.
QString shareOf(double amount, double revenue)
{
    // The check avoids dividing by zero in a period without sales. 250 of 1000 gives "25.00%",
    // while zero or negative revenue gives "0%" with no decimals.
    return revenue > 0 ? percent(amount / revenue * 100) : u"0%"_s;
}

// Wraps by default so long Arabic text fits a narrow window; the bar title and the card values
// turn it off to stay on one line.
QLabel *label(const QString &text, const QString &style, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(style);
    l->setWordWrap(true);
    return l;
}

QToolButton *barButton(const QString &icon, const QString &tooltip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setIcon(MaterialIcons::icon(icon, Qt::white, 22));
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    return b;
}

} // namespace

// Collects the services from the container and delegates to the constructor below. The container
// must outlive the screen, because the files function keeps a pointer to it and reads the export
// service at each export rather than here.
ProfitReportScreen::ProfitReportScreen(ProviderContainer &container, CurrentShopSource *shop, QWidget *parent)
    : ProfitReportScreen(
          [&container, shop] {
              Services s;
              s.shop = shop;
              s.controller = container.read(profitReportControllerProvider)->watch();
              s.clock = container.read(clockProvider);
              ProviderContainer *c = &container;
              s.files = [c]() -> FileExportService * { return c->read(fileExportServiceProvider).get(); };
              return s;
          }(),
          parent)
{
}

// Needs a clock and a controller, which are used without a null check. The shop source may be
// null; redraw then works from ShopState::none().
ProfitReportScreen::ProfitReportScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"profitReportScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    // Set before build, which gives this period's preset to the chips as their first selection.
    m_period = ReportDateRange::forPreset(ReportQuickRange::thisMonth, *m_services.clock);
    build();
    if (m_services.shop)
        connect(m_services.shop, &CurrentShopSource::shopStateChanged, this, &ProfitReportScreen::redraw);
    connect(m_services.controller.get(), &ProfitReportController::stateChanged, this, &ProfitReportScreen::redraw);
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, &ProfitReportScreen::refresh);
    // Comes last because it needs the widgets from build, and it shows the right page without
    // waiting for a first signal.
    redraw();
}

// Creates the widgets once; later changes just switch pages and texts. Two stacks are nested:
// m_pages chooses between the shop's states and the report page, and m_content, inside that page,
// between loading, error, pick-a-period and the figures. The chips and the period line sit outside
// m_content, so they stay visible while a report loads or fails.
void ProfitReportScreen::build()
{
    setAutoFillBackground(true);
    setStyleSheet(u"#profitReportScreen { background: #F5F5F5; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QFrame(this);
    bar->setObjectName(u"profitReportBar"_s);
    bar->setStyleSheet(u"#profitReportBar { background: #1976D2; }"_s);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 8, 8);
    QToolButton *back = barButton(MaterialIcons::directional(u"arrow_back"_s, Qt::RightToLeft), u"رجوع"_s, bar);
    back->setObjectName(u"profitReportBack"_s);
    back->setProperty("navigatorBack", true);
    connect(back, &QToolButton::clicked, this, [this] {
        // The navigator is looked up at the click, when the screen has its place in the window;
        // without one the button does nothing.
        if (Navigator *navigator = Navigator::enclosing(this))
            navigator->goBack();
    });
    barRow->addWidget(back);
    auto *title = label(kTitle, u"color: white; font-size: 18px; font-weight: bold;"_s, bar);
    title->setWordWrap(false);
    barRow->addWidget(title, 1);
    m_rangeButton = barButton(u"date_range"_s, u"تحديد نطاق التاريخ"_s, bar);
    m_rangeButton->setObjectName(u"profitReportRange"_s);
    connect(m_rangeButton, &QToolButton::clicked, this, &ProfitReportScreen::openPicker);
    barRow->addWidget(m_rangeButton);
    m_exportButton = barButton(u"file_download"_s, u"تصدير إلى إكسل"_s, bar);
    m_exportButton->setObjectName(u"profitReportExport"_s);
    connect(m_exportButton, &QToolButton::clicked, this, [this] { exportReport(); });
    barRow->addWidget(m_exportButton);
    column->addWidget(bar);

    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);
    m_shopLoading = new ReportSkeleton(3, m_pages);
    m_pages->addWidget(m_shopLoading);
    m_shopFailed = new ErrorMessageWidget(kShopFailed + u"تعذر الوصول إلى المتجر"_s, nullptr, m_pages);
    m_pages->addWidget(m_shopFailed);
    m_noShop = label(kNoShop, u"font-size: 15px; color: #424242;"_s, m_pages);
    static_cast<QLabel *>(m_noShop)->setAlignment(Qt::AlignCenter);
    m_pages->addWidget(m_noShop);

    auto *scroll = new QScrollArea(m_pages);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    auto *innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(12, 10, 12, 16);
    innerColumn->setSpacing(10);
    // A chip stores its period before asking for the report, since request reads m_period.
    m_chips = new ReportQuickRangeChips(
        m_period.preset, [this](const ReportDateRange &range) {
            setPeriod(range);
            request();
        },
        true, *m_services.clock, inner);
    innerColumn->addWidget(m_chips);
    m_periodLine = label(QString(), u"color: #546E7A; font-size: 13px;"_s, inner);
    m_periodLine->setObjectName(u"profitReportPeriod"_s);
    innerColumn->addWidget(m_periodLine);

    m_content = new QStackedWidget(inner);
    m_loading = new ReportSkeleton(3, m_content);
    m_content->addWidget(m_loading);
    m_errorPage = new QWidget(m_content);
    // Left empty here; redraw puts a new message widget in it for each error.
    auto *errorColumn = new QVBoxLayout(m_errorPage);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    m_content->addWidget(m_errorPage);
    m_pickPage = label(kPickPeriod, u"font-size: 15px; color: #424242;"_s, m_content);
    static_cast<QLabel *>(m_pickPage)->setAlignment(Qt::AlignCenter);
    m_content->addWidget(m_pickPage);

    m_reportBody = new QWidget(m_content);
    auto *body = new QVBoxLayout(m_reportBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);
    m_banner = new QFrame(m_reportBody);
    m_banner->setObjectName(u"profitBanner"_s);
    m_banner->setLayoutDirection(Qt::RightToLeft);
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(16, 14, 16, 14);
    auto *bannerText = new QVBoxLayout;
    bannerText->addWidget(label(u"صافي الربح"_s, u"color: white; font-size: 15px;"_s, m_banner));
    m_bannerAmount = label(QString(), u"color: white; font-size: 28px; font-weight: bold;"_s, m_banner);
    m_bannerAmount->setObjectName(u"profitBannerAmount"_s);
    bannerText->addWidget(m_bannerAmount);
    m_bannerMargin = label(QString(), u"color: white; font-size: 14px;"_s, m_banner);
    m_bannerMargin->setObjectName(u"profitBannerMargin"_s);
    bannerText->addWidget(m_bannerMargin);
    bannerRow->addLayout(bannerText, 1);
    m_bannerIcon = new QLabel(m_banner);
    bannerRow->addWidget(m_bannerIcon);
    body->addWidget(m_banner);

    // Lays out one section inside holder and appends it to the report body. Each value label
    // starts blank and is registered in m_values for fillReport. Adding the same field twice would
    // replace the first label there, and the first card would stay blank.
    auto addSection = [this, body](const QString &header, const QList<Card> &cards, QWidget *holder) {
        auto *cardsColumn = new QVBoxLayout(holder);
        cardsColumn->setContentsMargins(0, 0, 0, 0);
        cardsColumn->setSpacing(6);
        auto *head = label(header, u"background: #E3F2FD; color: #0D47A1; font-weight: bold; font-size: 15px;"
                                   u" padding: 8px; border-radius: 6px;"_s,
                           holder);
        cardsColumn->addWidget(head);
        for (const Card &card : cards) {
            auto *frame = new QFrame(holder);
            frame->setObjectName(u"profitCard"_s);
            frame->setStyleSheet(u"#profitCard { background: white; border: 1px solid #E0E0E0; border-radius: 8px; }"_s);
            auto *row = new QHBoxLayout(frame);
            row->setContentsMargins(12, 10, 12, 10);
            auto *texts = new QVBoxLayout;
            texts->addWidget(label(card.title, u"font-weight: bold; font-size: 14px; color: #212121;"_s, frame));
            texts->addWidget(label(card.explanation, u"color: #757575; font-size: 12px;"_s, frame));
            row->addLayout(texts, 1);
            auto *value = label(QString(), QString(), frame);
            value->setWordWrap(false);
            value->setObjectName(card.field);
            row->addWidget(value);
            m_values.insert(card.field, value);
            cardsColumn->addWidget(frame);
        }
        body->addWidget(holder);
    };
    for (const Section &section : sections())
        addSection(section.header, section.cards, new QWidget(m_reportBody));
    // Kept in a member, unlike the other sections' holders, so that fillReport can hide header and
    // cards together.
    m_installments = new QWidget(m_reportBody);
    m_installments->setObjectName(u"profitInstallments"_s);
    addSection(u"📅 مدفوعات الأقساط"_s,
               {{u"💵 مدفوعات الأقساط (تحصيل نقدي للفترة)"_s, u"تدفق نقدي فقط — ليس جزءاً من الإيرادات أو صافي الربح"_s,
                 u"totalInstallmentPaymentsInPrimaryCurrency"_s, Kind::amount},
                {u"🔢 عدد دفعات الأقساط"_s, u"إجمالي عدد الدفعات المحصّلة في الفترة"_s, u"installmentPaymentCount"_s,
                 Kind::count}},
               m_installments);
    // The value label's parent is its card frame, so the tooltip covers the whole card. The
    // section must have been added first, or the lookup would give null.
    if (QWidget *amountCard = m_values.value(u"totalInstallmentPaymentsInPrimaryCurrency"_s)->parentWidget())
        amountCard->setToolTip(kInstallmentTooltip);
    body->addStretch(1);
    m_content->addWidget(m_reportBody);
    innerColumn->addWidget(m_content, 1);
    scroll->setWidget(new ConstrainedReportLayout(inner));
    m_reportPage = scroll;
    m_pages->addWidget(m_reportPage);
}

// Empty when there is no shop source or no current shop; money passes that on to the formatter as
// it is.
std::optional<QString> ProfitReportScreen::primaryCurrency() const
{
    const std::optional<ShopAccess> shop = m_services.shop ? m_services.shop->shopState().shop : std::nullopt;
    return shop ? std::optional<QString>(shop->primaryCurrency) : std::nullopt;
}

QString ProfitReportScreen::money(double amount) const
{
    return formatPrimaryCurrency(amount, primaryCurrency());
}

// Null for a field that has no card.
QLabel *ProfitReportScreen::cardValue(const QString &field) const
{
    return m_values.value(field);
}

// Stores the period and marks its chip, but loads nothing: callers follow it with request.
void ProfitReportScreen::setPeriod(const ReportDateRange &period)
{
    m_period = period;
    m_chips->setSelected(period.preset);
}

// Sends the current shop and m_period to the controller and returns without waiting; the outcome
// arrives through stateChanged. With no shop it does nothing, which is why F5 and the retry button
// can call it in any state.
void ProfitReportScreen::request()
{
    const std::optional<ShopAccess> shop = m_services.shop ? m_services.shop->shopState().shop : std::nullopt;
    if (!shop)
        return;
    startDetached(m_services.controller->generateReport(shop->id, m_period.start, m_period.end), u"profit report"_s);
}

// Asks again for the period already set, as F5 does.
void ProfitReportScreen::refresh()
{
    request();
}

void ProfitReportScreen::pickRange(QDate first, QDate last)
{
    setPeriod(ReportDateRange::forDays(first, last));
    request();
}

// Offers days from the start of 2020 up to today, opened on the current period. Nothing changes
// unless the dialog is accepted.
void ProfitReportScreen::openPicker()
{
    if (!m_services.shop || !m_services.shop->shopState().shop)
        return;
    // Today is the day in Iraq, not on the machine: at 22:00 UTC it is already the next day there,
    // and that day must be selectable.
    const QDate today = ShopDateUtils::iraqDate(m_services.clock->now().toDateTime());
    auto *dialog = new DateRangePickerDialog(QDate(2020, 1, 1), today, m_period.firstDay(), m_period.lastDay(), this);
    // The dialog frees itself on closing. That deletion is deferred to the event loop, so the
    // accepted handler can still read its dates.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { pickRange(dialog->startDate(), dialog->endDate()); });
    m_picker = dialog;
    dialog->open();
}

// The one place that picks the visible page, run at construction and on each change of the shop or
// the controller. It settles the shop's state first and returns early unless there is a shop;
// after that the controller's state decides. m_body is set beside each page switch so that it
// names what is shown.
void ProfitReportScreen::redraw()
{
    const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::none();
    // The range and export buttons need a shop that has finished loading, so they are set before
    // the early returns below.
    const bool present = shop.status == LoadStatus::loaded && shop.shop;
    m_rangeButton->setEnabled(present);
    m_exportButton->setEnabled(present);
    // Loading and failure are tested before the missing shop; otherwise a shop still on its way
    // would be reported as no shop.
    if (shop.status == LoadStatus::loading) {
        m_body = Body::shopLoading;
        m_pages->setCurrentWidget(m_shopLoading);
        return;
    }
    if (shop.status == LoadStatus::failed) {
        m_body = Body::shopFailed;
        m_pages->setCurrentWidget(m_shopFailed);
        return;
    }
    if (!shop.shop) {
        m_body = Body::noShop;
        m_pages->setCurrentWidget(m_noShop);
        return;
    }
    m_pages->setCurrentWidget(m_reportPage);
    const ProfitReportState &s = m_services.controller->state();
    // Skipped when the controller already holds a report or is loading one, so those figures are
    // used instead. m_firstAsked is set before the call is queued, so another redraw in between
    // does not queue a second one. It also stops a failure that leaves startDate empty from being
    // asked again at every redraw.
    if (!s.startDate && !s.isLoading && !m_firstAsked) {
        // The first report once the screen has been drawn.
        m_firstAsked = true;
        // Queued so that the request starts from the event loop, after this redraw and the
        // constructor that may be running it have returned.
        QMetaObject::invokeMethod(this, [self = QPointer<ProfitReportScreen>(this)] {
            if (self)
                self->request();
        }, Qt::QueuedConnection);
    }
    // The period the figures cover: the capped one once a report was asked for.
    const QDateTime from = s.startDate.value_or(m_period.start);
    const QDateTime to = s.endDate.value_or(m_period.end);
    const QString first = ReportDateText::yMMMd(from);
    const QString last = ReportDateText::yMMMd(to);
    // Compares Iraq days rather than instants, so a period from 00:00 to 23:59 of one Iraq day
    // shows a single date instead of the same date twice.
    m_periodLine->setText(ShopDateUtils::iraqDate(from) == ShopDateUtils::iraqDate(to) ? first
                                                                                      : first + u" - "_s + last);

    // Loading is tested first so that an earlier error or older figures do not show during a new
    // request. An error comes before the missing start date, so a failed first report shows its
    // message and not the prompt to pick a period.
    if (s.isLoading) {
        m_body = Body::loading;
        m_content->setCurrentWidget(m_loading);
    } else if (s.errorMessage) {
        m_body = Body::error;
        QLayout *holder = m_errorPage->layout();
        // Removes the previous error before adding the new one. The widget is deleted separately
        // because deleting a layout item does not delete the widget it holds.
        while (QLayoutItem *item = holder->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        holder->addWidget(new ErrorMessageWidget(*s.errorMessage, [this] { request(); }, m_errorPage));
        m_content->setCurrentWidget(m_errorPage);
    } else if (!s.startDate) {
        m_body = Body::pickPeriod;
        m_content->setCurrentWidget(m_pickPage);
    } else {
        m_body = Body::report;
        // Filled before the page is switched, so the previous figures are not shown under the new
        // period.
        fillReport(s);
        m_content->setCurrentWidget(m_reportBody);
    }
}

// Writes a finished report into the banner and the cards. A net profit of exactly zero counts as
// profit.
void ProfitReportScreen::fillReport(const ProfitReportState &s)
{
    const bool profit = s.netProfitInPrimaryCurrency >= 0;
    const QColor tone = profit ? kGreen : kRed;
    m_banner->setStyleSheet(u"#profitBanner { background: %1; border-radius: 12px; }"_s.arg(tone.name()));
    m_bannerIcon->setPixmap(
        MaterialIcons::icon(profit ? u"trending_up"_s : u"trending_down"_s, Qt::white, 40).pixmap(40, 40));
    // The banner drops the minus sign and shows a loss by its red background, falling arrow and
    // wording. A net result of -1500 appears here as 1500, while the net profit card below is
    // given -1500.
    m_bannerAmount->setText(money(std::abs(s.netProfitInPrimaryCurrency)));
    // Isolated left to right inside the Arabic line, so "-15.0%" is not turned into "%15.0-".
    const QString margin = QChar(0x2066) + QString::number(s.netMargin, 'f', 1) + u"%"_s + QChar(0x2069);
    m_bannerMargin->setText(profit ? u"هامش "_s + margin : u"خسارة — هامش "_s + margin);

    auto paint = [](QLabel *value, const QString &text, const QColor &colour) {
        // A left-to-right mark first: the figure reads left to right, so a loss keeps its minus
        // sign in front of the digits.
        value->setText(QChar(0x200E) + text);
        value->setStyleSheet(u"font-size: 16px; font-weight: bold; color: %1;"_s.arg(colour.name()));
    };
    // Gathers the table's cards and adds the two instalment cards, which sections() does not hold.
    // Their titles stay empty because just the field and the kind are read below.
    const QList<Section> &all = sections();
    QList<Card> cards;
    for (const Section &section : all)
        cards += section.cards;
    cards.append({QString(), QString(), u"totalInstallmentPaymentsInPrimaryCurrency"_s, Kind::amount});
    cards.append({QString(), QString(), u"installmentPaymentCount"_s, Kind::count});
    for (const Card &card : std::as_const(cards)) {
        // paint uses this label unchecked, so each field listed here must have been given a card
        // by build.
        QLabel *value = m_values.value(card.field);
        const double v = fieldOf(s, card.field);
        switch (card.kind) {
        case Kind::amount: paint(value, money(v), kBlue); break;
        case Kind::cost: paint(value, money(v), kOrange); break;
        case Kind::net: paint(value, money(v), v >= 0 ? kGreen : kRed); break;
        case Kind::percent: paint(value, percent(v), kBlue); break;
        case Kind::grossPercent: paint(value, percent(v), v >= 0 ? kBlue : kRed); break;
        case Kind::netPercent: paint(value, percent(v), v >= 0 ? kGreen : kRed); break;
        // fieldOf returned the count as a double; rounding it back to an integer prints 7 rather
        // than a decimal form.
        case Kind::count: paint(value, QString::number(qint64(std::llround(v))), kBlue); break;
        }
    }
    // The instalment cards were painted above even when hidden, so they hold this period's values
    // whenever the section shows.
    m_installments->setVisible(s.installmentPaymentCount > 0);
}

// One header for each of the three values in a row of exportRows; a change to one needs the same
// change in the other.
const QStringList &ProfitReportScreen::exportHeaders()
{
    static const QStringList headers{u"المقياس"_s, u"القيمة (العملة الأساسية)"_s, u"النسبة المئوية"_s};
    return headers;
}

// Builds the sheet from the controller's current state without checking that a report is ready,
// which exportReport does first. Amounts are plain two-decimal text without a currency. Gross and
// net margins come from the state, while the other shares are worked out here: revenue 2000 with
// cost of goods 1200 gives "1200.00" and "60.00%". Counts have "-" for their share, and the
// instalment figures are not exported.
QList<QVariantList> ProfitReportScreen::exportRows() const
{
    const ProfitReportState &s = m_services.controller->state();
    const double r = s.totalRevenueInPrimaryCurrency;
    return {
        {u"إجمالي الإيرادات"_s, twoDecimals(r), u"100%"_s},
        {u"تكلفة البضاعة المباعة"_s, twoDecimals(s.totalCogsInPrimaryCurrency), shareOf(s.totalCogsInPrimaryCurrency, r)},
        {u"الربح الإجمالي"_s, twoDecimals(s.grossProfitInPrimaryCurrency), percent(s.grossMargin)},
        {u"المصروفات التشغيلية"_s, twoDecimals(s.totalExpensesInPrimaryCurrency),
         shareOf(s.totalExpensesInPrimaryCurrency, r)},
        {u"تكلفة التلف والفقدان"_s, twoDecimals(s.totalDamageCostInPrimaryCurrency),
         shareOf(s.totalDamageCostInPrimaryCurrency, r)},
        {u"صافي الربح"_s, twoDecimals(s.netProfitInPrimaryCurrency), percent(s.netMargin)},
        {u"عدد المبيعات"_s, QString::number(s.numberOfSales), u"-"_s},
        {u"عدد المصروفات"_s, QString::number(s.numberOfExpenses), u"-"_s},
        {u"عدد حوادث التلف"_s, QString::number(s.numberOfDamageIncidents), u"-"_s},
    };
}

// Returns false when no finished report is held, when there is no export service or when an
// exception is caught; otherwise it passes on the export service's own result.
bool ProfitReportScreen::exportReport()
{
    const ProfitReportState &s = m_services.controller->state();
    // The same three conditions under which redraw shows something other than the figures.
    if (s.isLoading || s.errorMessage || !s.startDate) {
        showSnackBar(this, kNotReady, ToastKind::info, std::chrono::seconds(4));
        return false;
    }
    // The messenger holds a QPointer, so a message that comes after the screen is destroyed is
    // dropped.
    QPointer<ProfitReportScreen> self(this);
    const ExportMessenger messenger = [self](const QString &text, bool isError) {
        if (self)
            showSnackBar(self, text, isError ? ToastKind::error : ToastKind::success);
    };
    // Both an unset function and a null service end in the failure message.
    FileExportService *files = m_services.files ? m_services.files() : nullptr;
    if (!files) {
        messenger(kExportFailed, true);
        return false;
    }
    // Iraq time to the minute, for the file name: an export at 14:07 there ends in "_1407", and a
    // second one in that minute asks for the same name.
    const QString stamp = ShopDateUtils::toIraqTime(m_services.clock->now().toDateTime()).toString(u"yyyyMMdd_HHmm"_s);
    try {
        UnifiedExcelExportService excel(*files, *m_services.clock);
        return excel.exportExcel(exportRows(), kExportFailed, u"تقرير_الأرباح_"_s + stamp, exportHeaders(), kSheet,
                                 kExported, messenger);
    } catch (const std::exception &e) {
        // The exception text goes to the log alone; the user sees the general failure message.
        qCWarning(lcProfitScreen) << "the profit report export failed:" << e.what();
        messenger(kExportFailed, true);
        return false;
    }
}

} // namespace norvale
