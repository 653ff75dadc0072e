/*
 * Splits a shop's takings over a period by payment method and shows each method as a card with its
 * amount, count and share. The quick ranges, the date dialog and the error view's retry all lead
 * to startLoad(), which runs _loadData() detached. That reads the period, lets figuresOf() add up
 * the buckets, stores the result in the members and has showFigures() rebuild the cards from them.
 * setContent() shows one of four pages: loading, error, empty or list. Loads are numbered, so when
 * two overlap only the newest reaches the page.
 */
#include "features/reports/presentation/payment_method_report/payment_method_report_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/reports/application/payment_split.h"
#include "features/reports/presentation/_shared/report_data_notice.h"
#include "features/reports/presentation/_shared/report_first_load.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "features/reports/presentation/colored_report_bar.h"
#include "shared/features/access_sources.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/error_mapper.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/friendly_empty_state.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcPaymentMethodReport, "norvale.reports.payment_methods")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kIqd = u"IQD"_s;
const QColor kIndigo(0x3F, 0x51, 0xB5);

struct BucketLook {
    QString icon;
    QColor colour;
};

// Chosen by the label on the card, not by the stored kind, so it must know the same labels
// _localizeMethod() gives out. A method shown under its own text, or as unknown, gets the grey
// look.
BucketLook lookOf(const QString &label)
{
    if (label == PaymentMethodReportScreen::kCash)
        return {u"payments"_s, QColor(0x43, 0xA0, 0x47)};
    if (label == PaymentMethodReportScreen::kCard)
        return {u"credit_card"_s, kIndigo};
    if (label == PaymentMethodReportScreen::kCredit)
        return {u"schedule"_s, QColor(0xFB, 0x8C, 0x00)};
    if (label == PaymentMethodReportScreen::kElectronic)
        return {u"public"_s, QColor(0x64, 0xDD, 0x17)};
    return {u"attach_money"_s, QColor(0x75, 0x75, 0x75)};
}

QString dayText(const QDateTime &instant)
{
    return ShopDateUtils::iraqDate(instant).toString(u"d/M/yyyy"_s);
}

QLabel *styled(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

// Works for layouts that hold widgets directly, as m_buckets does; the contents of a nested layout
// would not be removed.
void clearLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater() waits for the event loop, so without hiding them the old cards could
            // still be painted among the new ones.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace

// A kind without a label of its own is returned as it is, so it gets a bucket under its own text;
// only an empty kind becomes kUnknown.
QString PaymentMethodReportScreen::_localizeMethod(const QString &kind)
{
    if (kind == PaymentSplit::kCash)
        return kCash;
    if (kind == PaymentSplit::kCard)
        return kCard;
    if (kind == PaymentSplit::kTransfer)
        return kElectronic;
    if (kind == PaymentSplit::kCredit)
        return kCredit;
    return kind.isEmpty() ? kUnknown : kind;
}

// Trimming and lower-casing come first, so " CASH " and "cash" end up in the same bucket.
QString PaymentMethodReportScreen::_bucketFor(const QString &method)
{
    return _localizeMethod(PaymentSplit::kindOf(method.trimmed().toLower()));
}

// A percentage with one decimal: 1 of 3 gives 333.33, rounded to 333, then 33.3.
double PaymentMethodReportScreen::shareOf(double total, double grandTotal)
{
    // Written as a negation so that a total that is not a number also gives 0, as zero and
    // negative totals do.
    if (!(grandTotal > 0))
        return 0;
    return std::round(total / grandTotal * 1000) / 10;
}

// The buckets are summed from the payment splits, while the total and the invoice count are taken
// from the period's facts. A sale split into a cash part and a card part adds to two buckets but
// is one invoice, so the bucket counts can add up to more than invoiceCount.
PaymentMethodReportScreen::Figures PaymentMethodReportScreen::figuresOf(const SalesPeriodData &period,
                                                                        double currentRate)
{
    Figures f;
    const auto add = [&f](const PaymentSplit &split) {
        for (const PaymentSplit::Part &part : split.parts) {
            // A part that holds nothing (an order of total 0) is no payment.
            if (part.amount == 0)
                continue;
            // Buckets are matched by label, so kinds that share a label are added together.
            const QString label = _localizeMethod(part.kind);
            auto it = std::find_if(f.stats.begin(), f.stats.end(),
                                   [&label](const std::pair<QString, MethodStats> &b) { return b.first == label; });
            // The first part with a label opens its bucket at the end of the list, so before
            // sorting the buckets stand in the order they were first met.
            if (it == f.stats.end())
                f.stats.append({label, {part.amount, part.entries}});
            else {
                it->second.total += part.amount;
                it->second.count += part.entries;
            }
        }
    };
    // The revenue and the count are the sales facts' own: sales before refunds with the delivered
    // orders, every one of them counted whatever its total.
    f.grandTotal = period.facts.grossPosRevenue + period.facts.onlineRevenue;
    f.invoiceCount = period.facts.posSaleCount + period.facts.deliveredOnlineOrderCount;
    for (const Sale &sale : period.sales)
        add(paymentSplitOf(sale));
    for (const OnlineOrder &order : period.orders) {
        // Orders in another status are left out, in line with the total and count above, which
        // take in delivered orders only.
        if (order.status == OrderStatus::delivered)
            add(paymentSplitOf(order, currentRate));
    }
    // Largest total first. The sort is stable, so equal totals keep the order they were met in:
    // cash 50,000, card 80,000, credit 50,000 becomes card, cash, credit.
    std::stable_sort(f.stats.begin(), f.stats.end(),
                     [](const std::pair<QString, MethodStats> &a, const std::pair<QString, MethodStats> &b) {
                         return a.second.total > b.second.total;
                     });
    return f;
}

PaymentMethodReportScreen::PaymentMethodReportScreen(ProviderContainer &container, CurrentShopSource *shop,
                                                     QWidget *parent)
    : PaymentMethodReportScreen(
          [&container] {
              Sources s;
              // The functions below each hold a copy of this pointer, so the service lives as long
              // as the sources do. The container itself is used only during construction.
              const std::shared_ptr<FinancialFactsService> facts = container.read(financialFactsServiceProvider);
              s.period = [facts](QString shopId, QDateTime start, QDateTime end) {
                  return facts->loadSalesPeriod(std::move(shopId), std::move(start), std::move(end));
              };
              s.currentRate = [facts] { return facts->currentRate(); };
              s.clock = container.read(clockProvider);
              return s;
          }(),
          shop, parent)
{
}

PaymentMethodReportScreen::PaymentMethodReportScreen(Sources sources, CurrentShopSource *shop, QWidget *parent)
    : QWidget(parent), m_sources(std::move(sources)), m_shop(shop)
{
    // Without a given clock the system clock is used. It is not owned here, hence the deleter that
    // does nothing.
    if (!m_sources.clock)
        m_sources.clock = std::shared_ptr<const Clock>(&Clock::system(), [](const Clock *) {});
    setObjectName(u"paymentMethodReportScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    setStyleSheet(u"#paymentMethodReportScreen { background: #F5F5F5; }"_s);
    // From the first of this Iraq month to the end of today.
    const QDate today = ShopDateUtils::todayInIraq(*m_sources.clock).date();
    // On 14 March this gives the start of 1 March up to the end of 14 March, both in Iraq time.
    m_startDate = ShopDateUtils::startOfDayIraq(QDate(today.year(), today.month(), 1));
    m_endDate = ShopDateUtils::endOfDayIraq(today);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new ColoredReportBar(kTitle, kIndigo, true, this);
    connect(m_bar->pickButton(), &QToolButton::clicked, this, &PaymentMethodReportScreen::_pickDateRange);
    column->addWidget(m_bar);
    m_chips = new ReportQuickRangeChips(
        m_selectedRange,
        [this](const ReportDateRange &range) {
            // The preset and both bounds are stored before the load starts, because _loadData()
            // takes its period from the members.
            m_selectedRange = range.preset;
            m_chips->setSelected(range.preset);
            m_startDate = range.start;
            m_endDate = range.end;
            startLoad();
        },
        true, *m_sources.clock, this);
    m_chips->setContentsMargins(0, 8, 0, 0);
    column->addWidget(m_chips);

    auto *holder = new QWidget(this);
    m_pages = new QStackedLayout(holder);
    m_loadingPage = new ReportTableSkeleton(6, holder);
    m_pages->addWidget(m_loadingPage);
    m_errorPage = new QWidget(holder);
    auto *errorColumn = new QVBoxLayout(m_errorPage);
    // Retrying loads the period held in the members, so the error view needs no dates of its own.
    m_errorView = new ErrorMessageWidget(kFallbackError, [this] { startLoad(); }, m_errorPage);
    errorColumn->addWidget(m_errorView, 0, Qt::AlignCenter);
    m_pages->addWidget(m_errorPage);
    m_empty = new FriendlyEmptyState({u"💳"_s, kEmptyTitle, kEmptyMessage, {}, {}, false}, holder);
    m_pages->addWidget(m_empty);

    auto *scroll = new QScrollArea(holder);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent; the scroll area takes ownership in setWidget() below.
    m_listPage = new QWidget;
    m_listPage->setObjectName(u"paymentMethodList"_s);
    m_listColumn = new QVBoxLayout(m_listPage);
    m_listColumn->setContentsMargins(16, 12, 16, 16);
    m_listColumn->setSpacing(12);

    auto *periodRow = new QHBoxLayout;
    auto *periodPill = new QFrame(m_listPage);
    periodPill->setObjectName(u"paymentPeriodPill"_s);
    periodPill->setStyleSheet(u"#paymentPeriodPill { background:#E8EAF6; border-radius:14px; }"_s);
    auto *pillRow = new QHBoxLayout(periodPill);
    pillRow->setContentsMargins(12, 4, 12, 4);
    pillRow->addWidget(MaterialIcons::label(u"calendar_today"_s, kIndigo, 18, periodPill));
    m_periodChip = styled(QString(), u"color:#283593; font-weight:bold;"_s, periodPill);
    m_periodChip->setObjectName(u"paymentPeriodChip"_s);
    pillRow->addWidget(m_periodChip);
    // Equal stretches on both sides keep the pill centred and only as wide as its text.
    periodRow->addStretch(1);
    periodRow->addWidget(periodPill);
    periodRow->addStretch(1);
    m_listColumn->addLayout(periodRow);

    auto *header = new QFrame(m_listPage);
    header->setObjectName(u"paymentHeaderCard"_s);
    header->setStyleSheet(u"#paymentHeaderCard { background:%1; border-radius:14px; } #paymentHeaderCard QLabel "
                          u"{ color:white; }"_s.arg(kIndigo.name()));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 16, 18, 16);
    // Besides returning the box, this stores the new value label in the member passed as value.
    // m_revenue and m_invoices are therefore usable only after the two calls below.
    const auto headerBox = [header](const QString &caption, QLabel *&value) {
        auto *box = new QVBoxLayout;
        box->addWidget(styled(caption, u"font-size:13px;"_s, header), 0, Qt::AlignHCenter);
        value = styled(QString(), u"font-size:22px; font-weight:bold;"_s, header);
        box->addWidget(value, 0, Qt::AlignHCenter);
        return box;
    };
    headerRow->addLayout(headerBox(kRevenueLabel, m_revenue), 1);
    headerRow->addLayout(headerBox(kInvoicesLabel, m_invoices), 1);
    m_revenue->setObjectName(u"paymentRevenue"_s);
    m_invoices->setObjectName(u"paymentInvoiceCount"_s);
    m_listColumn->addWidget(header);

    // The cards have their own layout so that each report can clear them without touching the
    // period and the header above.
    m_buckets = new QVBoxLayout;
    m_buckets->setSpacing(10);
    m_listColumn->addLayout(m_buckets);
    // Takes up the spare height, so a few cards stay at the top instead of spreading out.
    m_listColumn->addStretch(1);
    scroll->setWidget(m_listPage);
    // Added last of the four pages, which makes it index 3. setContent() selects it by that
    // number, so a page added before it would shift it.
    m_pages->addWidget(scroll);
    column->addWidget(holder, 1);
    // Has to come after the chips and all four pages exist, since setContent() uses them. This is
    // what shows until a load begins.
    setContent(Content::empty);

    // The first function tells whether a load has already got past the shop check, the second
    // starts one.
    startFirstLoad(this, m_shop, [this] { return m_loadedOnce; }, [this] { startLoad(); });
}

// Running loads hold their own pointer to this flag, so it can still be read after the screen is
// gone.
PaymentMethodReportScreen::~PaymentMethodReportScreen()
{
    *m_alive = false;
}

void PaymentMethodReportScreen::startLoad()
{
    startDetached(_loadData(), u"payment methods report"_s);
}

void PaymentMethodReportScreen::setContent(Content content)
{
    m_content = content;
    // The chips sit above the placeholder and the list; the error and the empty state stand alone.
    m_chips->setVisible(content == Content::loading || content == Content::list);
    switch (content) {
    case Content::loading:
        m_pages->setCurrentWidget(m_loadingPage);
        break;
    case Content::error:
        m_pages->setCurrentWidget(m_errorPage);
        break;
    case Content::empty:
        m_pages->setCurrentWidget(m_empty);
        break;
    case Content::list:
        m_pages->setCurrentIndex(3);
        break;
    }
}

// Does nothing without a shop: the page stays as it was and m_loadedOnce stays false. Otherwise it
// shows the loading page, waits for the period and ends in either the error page or showFigures().
// The outcome is gathered in local variables and reaches the members only if this load is still
// the newest.
QCoro::Task<void> PaymentMethodReportScreen::_loadData()
{
    const std::optional<ShopAccess> shop = m_shop ? m_shop->shopState().shop : std::nullopt;
    if (!shop || shop->id.isEmpty())
        co_return;
    m_loadedOnce = true;
    // The copy lives in the coroutine itself and so keeps the flag readable when m_alive is
    // destroyed with the screen.
    const std::shared_ptr<bool> alive = m_alive;
    // The number identifies this load; finish() below uses it to tell whether a later one has
    // begun.
    const int load = m_loads.begin();
    m_error.reset();
    setContent(Content::loading);
    // Copied before the wait, because another range may be picked while the read is running.
    const QDateTime start = m_startDate;
    const QDateTime end = m_endDate;
    std::optional<Figures> made;
    bool fromThisMachineOnly = false;
    QString failure;
    try {
        const SalesPeriodData period = co_await m_sources.period(shop->id, start, end);
        made = figuresOf(period, m_sources.currentRate ? m_sources.currentRate() : 0);
        fromThisMachineOnly = period.fromThisMachineOnly;
    } catch (const std::exception &e) {
        qCWarning(lcPaymentMethodReport) << "the period of" << shop->id << "could not be read:" << e.what();
        // The log gets the raw reason, the screen a mapped message. It is only remembered here: a
        // load that has been overtaken must not show its error.
        failure = ErrorMapper::getMessageAsShown(e, kFallbackError);
    }
    // A newer period's load owns the screen now.
    if (!*alive || !m_loads.finish(load))
        co_return;
    if (!made) {
        // The previous buckets stay; the error is what shows.
        m_error = failure;
        m_errorView->messageLabel()->setText(failure);
        setContent(Content::error);
        co_return;
    }
    // All four are replaced together, so the total, the count, the buckets and the notice come
    // from one load.
    m_stats = made->stats;
    m_grandTotal = made->grandTotal;
    m_invoiceCount = made->invoiceCount;
    m_fromThisMachineOnly = fromThisMachineOnly;
    showFigures();
}

// Draws from the members alone, without reading data. The old cards and the notice are removed
// first, also when the period turns out to be empty.
void PaymentMethodReportScreen::showFigures()
{
    clearLayout(m_buckets);
    m_shown.clear();
    // The notice sits in m_listColumn, not in m_buckets, so clearing the cards does not reach it.
    if (m_notice) {
        m_notice->hide();
        m_notice->deleteLater();
        m_notice = nullptr;
    }
    // A period with no sale and no delivered order; one whose every sale came to 0 still shows
    // its count.
    if (m_invoiceCount == 0) {
        setContent(Content::empty);
        return;
    }
    if (m_fromThisMachineOnly) {
        m_notice = new ReportDataNotice(m_listPage);
        // Position 0 puts it above the period.
        m_listColumn->insertWidget(0, m_notice);
    }
    m_periodChip->setText(dayText(m_startDate) + u" — "_s + dayText(m_endDate));
    m_revenue->setText(formatAmount(m_grandTotal, kIqd));
    m_invoices->setText(QString::number(m_invoiceCount));
    // Already sorted by figuresOf(), so the cards follow the list. as_const keeps the loop from
    // detaching the list.
    for (const auto &[label, stats] : std::as_const(m_stats)) {
        const BucketLook look = lookOf(label);
        // A share of the facts' total, not of the sum of the buckets, so the shares need not add
        // up to exactly 100.
        const double share = shareOf(stats.total, m_grandTotal);
        auto *card = new QFrame(m_listPage);
        card->setObjectName(u"paymentBucketCard"_s);
        card->setStyleSheet(u"#paymentBucketCard { background:white; border-radius:12px; }"_s);
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(14, 12, 14, 12);
        cardColumn->setSpacing(8);
        auto *row = new QHBoxLayout;
        auto *circle = MaterialIcons::label(look.icon, look.colour, 22, card);
        circle->setFixedSize(40, 40);
        circle->setAlignment(Qt::AlignCenter);
        QColor tint = look.colour;
        // The circle is a pale wash of the icon's own colour. HexArgb is needed below because it
        // writes the alpha too: #43A047 at 0.15 becomes #2643a047.
        tint.setAlphaF(0.15);
        // Added to the label's existing style, since setStyleSheet() replaces the whole sheet and
        // would drop what the icon was given.
        circle->setStyleSheet(circle->styleSheet() + u" background:%1; border-radius:20px;"_s.arg(tint.name(QColor::HexArgb)));
        row->addWidget(circle);
        row->addSpacing(8);
        QLabel *name = styled(label, u"font-weight:bold; font-size:15px;"_s, card);
        // A method's own text may be Latin ("fib"): it still starts on the reading side.
        name->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(name, 1);
        auto *figures = new QVBoxLayout;
        const QString amountText = formatAmount(stats.total, kIqd);
        const QString countText = QString::number(stats.count) + u" فاتورة  •  "_s + QString::number(share, 'f', 1) + u'%';
        QLabel *amount = styled(amountText, u"color:%1; font-weight:bold; font-size:15px;"_s.arg(look.colour.name()), card);
        // In a right-to-left layout Qt mirrors a plain AlignLeft; AlignAbsolute keeps the figures
        // on the left edge.
        amount->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter);
        QLabel *count = styled(countText, u"color:#757575; font-size:12px;"_s, card);
        count->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter);
        figures->addWidget(amount);
        figures->addWidget(count);
        row->addLayout(figures);
        cardColumn->addLayout(row);
        auto *bar = new QProgressBar(card);
        // A thousand steps, so that the share's one decimal fits in a whole number: 33.3 becomes
        // 333.
        bar->setRange(0, 1000);
        // Rounded because 33.3 * 10 may come out just under 333. The clamp keeps the value in
        // range when a bucket is negative or larger than the facts' total.
        bar->setValue(std::clamp(static_cast<int>(std::lround(share * 10)), 0, 1000));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        bar->setStyleSheet(u"QProgressBar { background:#EEEEEE; border:none; border-radius:3px; }"
                           " QProgressBar::chunk { background:%1; border-radius:3px; }"_s.arg(look.colour.name()));
        cardColumn->addWidget(bar);
        m_buckets->addWidget(card);
        // Keeps the same texts the labels were given, in the order of the cards.
        m_shown.append({label, amountText, countText});
    }
    // Turned to only after the cards are in place, so the list page does not appear half filled.
    setContent(Content::list);
}

// Both days count in full: the same day given twice covers that whole day.
void PaymentMethodReportScreen::pickRange(QDate first, QDate last)
{
    m_startDate = ShopDateUtils::startOfDayIraq(first);
    m_endDate = ShopDateUtils::endOfDayIraq(last);
    // A period picked by hand is no quick range: the custom chip says so.
    m_selectedRange = ReportQuickRange::custom;
    m_chips->setSelected(m_selectedRange);
    startLoad();
}

void PaymentMethodReportScreen::_pickDateRange()
{
    const QDate today = ShopDateUtils::todayInIraq(*m_sources.clock).date();
    // The stored period may end after today, and a dialog that stops at today could not show that.
    // The end is cut to today and the start to that end, so first <= last <= today: on 14 March a
    // period of 1 to 31 March opens as 1 to 14 March.
    const QDate last = std::min(ShopDateUtils::iraqDate(m_endDate), today);
    const QDate first = std::min(ShopDateUtils::iraqDate(m_startDate), last);
    auto *dialog = new DateRangePickerDialog(QDate(2020, 1, 1), today, first, last, this);
    // The dialog deletes itself once closed. That deletion is deferred, so the accepted handler
    // can still read its dates.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { pickRange(dialog->startDate(), dialog->endDate()); });
    // open() returns at once, so the dialog must not be a local object; the chosen range arrives
    // through the connection above.
    dialog->open();
}

} // namespace norvale
