/*
 * Forecasts next month's revenue and order count from the three full calendar months before the
 * current one, weighting recent months more. _loadData reads the months one after another, oldest
 * first, computes the two means and hands over to showMonths, which fills the forecast card and
 * rebuilds the month cards. setContent switches between the loading, error, empty and list pages.
 * Loads run as detached coroutines, so a shared alive flag and a load number decide whether a
 * result may still reach the screen.
 */
#include "features/reports/presentation/sales_forecast/sales_forecast_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/reports/presentation/_shared/report_first_load.h"
#include "features/reports/presentation/colored_report_bar.h"
#include "shared/features/access_sources.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/error_mapper.h"
#include "shared/utils/report_date_text.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/unified_loading.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcSalesForecast, "norvale.reports.sales_forecast")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kIqd = u"IQD"_s;
const QColor kAccent(0x67, 0x3A, 0xB7);
const QColor kPaleAccent(0xD1, 0xC4, 0xE9);

QLabel *styled(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

// takeAt hands each item to the caller, and deleting a widget's item leaves the widget itself
// alive, so both are disposed of. The widget is hidden at once because deleteLater waits for the
// event loop, and the old card would otherwise stay visible beside the new ones.
void clearLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace

// Counts months from year zero so that crossing a year needs no special case. January 2025 with n
// = 3 gives 2025 * 12 + 0 - 3 = 24297, which is year 2024 with remainder 9, so October 2024. A
// negative n goes forward: December 2024 with -1 gives January 2025.
std::pair<int, int> SalesForecastScreen::monthBefore(QDate day, int n)
{
    const int index = day.year() * 12 + (day.month() - 1) - n;
    // Integer division rounds towards zero, so a negative index is shifted by 11 first to round
    // down. Index -1 gives year -1 and month 12, where plain division would give year 0 and month
    // 0.
    const int year = index >= 0 ? index / 12 : (index - 11) / 12;
    return {year, index - year * 12 + 1};
}

// The weight is the position counted from one, so the values must come oldest first for the newest
// to count most. 100, 200 and 300 give (100 + 400 + 900) / 6, about 233.3. An empty list gives 0.
double SalesForecastScreen::weightedMean(const QList<double> &values)
{
    double sum = 0;
    double weights = 0;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const double weight = static_cast<double>(i + 1);
        sum += weight * values[i];
        weights += weight;
    }
    return weights > 0 ? sum / weights : 0;
}

QString SalesForecastScreen::monthTitle(int year, int month)
{
    return ReportDateText::monthName(month) + u' ' + QString::number(year);
}

// Wraps the container's facts service as a plain function and passes it to the other constructor,
// which does all the building. The function holds a shared pointer to the service, so the service
// lives as long as the function does.
SalesForecastScreen::SalesForecastScreen(ProviderContainer &container, CurrentShopSource *shop, QWidget *parent)
    : SalesForecastScreen(
          [&container] {
              Sources s;
              const std::shared_ptr<FinancialFactsService> facts = container.read(financialFactsServiceProvider);
              s.period = [facts](QString shopId, QDateTime start, QDateTime end) {
                  return facts->loadSalesPeriod(std::move(shopId), std::move(start), std::move(end));
              };
              s.clock = container.read(clockProvider);
              return s;
          }(),
          shop, parent)
{
}

SalesForecastScreen::SalesForecastScreen(Sources sources, CurrentShopSource *shop, QWidget *parent)
    : QWidget(parent), m_sources(std::move(sources)), m_shop(shop)
{
    // The system clock is not this screen's to delete, so the shared pointer gets a deleter that
    // does nothing.
    if (!m_sources.clock)
        m_sources.clock = std::shared_ptr<const Clock>(&Clock::system(), [](const Clock *) {});
    setObjectName(u"salesForecastScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    setStyleSheet(u"#salesForecastScreen { background: #F5F5F5; }"_s);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ColoredReportBar(kTitle, kAccent, false, this));

    auto *holder = new QWidget(this);
    // The order in which pages are added matters: the scroll area comes fourth, and setContent
    // reaches it by index 3.
    m_pages = new QStackedLayout(holder);
    m_loadingPage = new UnifiedLoading(holder);
    m_pages->addWidget(m_loadingPage);
    m_errorPage = new QWidget(holder);
    auto *errorColumn = new QVBoxLayout(m_errorPage);
    // The retry button starts a whole new load of all three months, not just the one that failed.
    m_errorView = new ErrorMessageWidget(kFallbackError, [this] { startLoad(); }, m_errorPage);
    errorColumn->addWidget(m_errorView, 0, Qt::AlignCenter);
    m_pages->addWidget(m_errorPage);
    m_empty = new FriendlyEmptyState({u"📈"_s, kEmptyTitle, kEmptyMessage, {}, {}, false}, holder);
    m_pages->addWidget(m_empty);

    auto *scroll = new QScrollArea(holder);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listPage = new QWidget;
    m_listPage->setObjectName(u"salesForecastList"_s);
    auto *list = new QVBoxLayout(m_listPage);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(12);

    auto *note = new QFrame(m_listPage);
    note->setObjectName(u"forecastNote"_s);
    note->setStyleSheet(u"#forecastNote { background:#EDE7F6; border-radius:10px; }"_s);
    auto *noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(12, 10, 12, 10);
    noteRow->addWidget(MaterialIcons::label(u"info"_s, kAccent, 20, note), 0, Qt::AlignTop);
    QLabel *noteText = styled(kNote, u"color:#4527A0; font-size:13px;"_s, note);
    noteText->setWordWrap(true);
    noteRow->addWidget(noteText, 1);
    list->addWidget(note);

    auto *card = new QFrame(m_listPage);
    card->setObjectName(u"forecastCard"_s);
    card->setStyleSheet(u"#forecastCard { background:qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 #9575CD);"
                        u" border-radius:16px; } #forecastCard QLabel { color:white; }"_s.arg(kAccent.name()));
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(20, 18, 20, 18);
    cardColumn->setSpacing(6);
    m_forecastTitle = styled(QString(), u"font-size:15px;"_s, card);
    m_forecastTitle->setObjectName(u"forecastTitle"_s);
    m_forecastRevenueLabel = styled(QString(), u"font-size:30px; font-weight:bold;"_s, card);
    m_forecastRevenueLabel->setObjectName(u"forecastRevenue"_s);
    m_forecastCountLabel = styled(QString(), u"font-size:15px;"_s, card);
    m_forecastCountLabel->setObjectName(u"forecastCount"_s);
    cardColumn->addWidget(m_forecastTitle, 0, Qt::AlignHCenter);
    cardColumn->addWidget(m_forecastRevenueLabel, 0, Qt::AlignHCenter);
    cardColumn->addWidget(m_forecastCountLabel, 0, Qt::AlignHCenter);
    list->addWidget(card);

    list->addWidget(styled(kMonthsHeading, u"font-weight:bold; font-size:16px;"_s, m_listPage));
    m_monthCards = new QVBoxLayout;
    m_monthCards->setSpacing(10);
    list->addLayout(m_monthCards);
    list->addStretch(1);
    scroll->setWidget(m_listPage);
    m_pages->addWidget(scroll);
    column->addWidget(holder, 1);
    // Until a load starts, and for as long as there is no shop to load for, the empty page is what
    // shows.
    setContent(Content::empty);

    startFirstLoad(this, m_shop, [this] { return m_loadedOnce; }, [this] { startLoad(); });
}

// A running load has its own share of this flag, so it can still read it after the screen is
// destroyed.
SalesForecastScreen::~SalesForecastScreen()
{
    *m_alive = false;
}

void SalesForecastScreen::startLoad()
{
    startDetached(_loadData(), u"sales forecast"_s);
}

void SalesForecastScreen::setContent(Content content)
{
    m_content = content;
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
        // The scroll area has no member pointer, and m_listPage is the widget inside it rather
        // than a page of the stack, so the page is chosen by its position.
        m_pages->setCurrentIndex(3);
        break;
    }
}

// Gathers the months in local variables and copies them to the members only after the whole load
// succeeds, so a failed load leaves the previous months and forecast values in place.
QCoro::Task<void> SalesForecastScreen::_loadData()
{
    const std::optional<ShopAccess> shop = m_shop ? m_shop->shopState().shop : std::nullopt;
    // Returning before m_loadedOnce is set leaves the first load still to be done once a shop is
    // there.
    if (!shop || shop->id.isEmpty())
        co_return;
    // Set before the first wait, so it means that a load has begun, not that it succeeded.
    m_loadedOnce = true;
    const std::shared_ptr<bool> alive = m_alive;
    // Numbers this load, so that its result can be told from that of another load started while it
    // waits.
    const int load = m_loads.begin();
    m_error.reset();
    setContent(Content::loading);
    // The months of Iraq's calendar, whatever zone the machine keeps.
    const QDate today = ShopDateUtils::todayInIraq(*m_sources.clock).date();
    QList<MonthlyData> months;
    QString failure;
    bool failed = false;
    try {
        // Goes from three months back to one, which gives weightedMean its oldest-first order. The
        // current month is left out because it is still incomplete: on 15 March the months are
        // December, January and February.
        for (int n = 3; n >= 1; --n) {
            const auto [year, month] = monthBefore(today, n);
            const QDate first(year, month, 1);
            const QDateTime start = ShopDateUtils::startOfDayIraq(first);
            // The last day is the first plus the month's length less one, so a leap February adds
            // 28 days and ends on the 29th.
            const QDateTime end = ShopDateUtils::endOfDayIraq(first.addDays(first.daysInMonth() - 1));
            const SalesPeriodData period = co_await m_sources.period(shop->id, start, end);
            const CoreSalesFacts &f = period.facts;
            // Revenue and count both join shop sales with online ones, so the two forecasts cover
            // the same kinds of order.
            months.append({year, month, f.grossPosRevenue + f.onlineRevenue,
                           f.posSaleCount + f.deliveredOnlineOrderCount});
        }
    } catch (const std::exception &e) {
        qCWarning(lcSalesForecast) << "the months of" << shop->id << "could not be read:" << e.what();
        failure = ErrorMapper::getMessageAsShown(e, kFallbackError);
        failed = true;
    }
    // The flag is tested first because m_loads belongs to the screen. A load that finish turns
    // down leaves the page and the figures as they are.
    if (!*alive || !m_loads.finish(load))
        co_return;
    if (failed) {
        m_error = failure;
        m_errorView->messageLabel()->setText(failure);
        setContent(Content::error);
        co_return;
    }
    QList<double> revenues;
    QList<double> counts;
    for (const MonthlyData &m : std::as_const(months)) {
        revenues.append(m.revenue);
        counts.append(m.salesCount);
    }
    m_months = months;
    m_forecastRevenue = weightedMean(revenues);
    m_forecastCount = weightedMean(counts);
    // Uses the same day as the loop above, so the forecast month stays in step with the months
    // read even if midnight passes during the load.
    m_nextMonth = monthBefore(today, -1);
    showMonths();
}

// Draws from the members alone, and rebuilds the cards from nothing each time. m_shown is cleared
// along with them, so it lists just the cards now on the page.
void SalesForecastScreen::showMonths()
{
    clearLayout(m_monthCards);
    m_shown.clear();
    if (m_months.isEmpty()) {
        setContent(Content::empty);
        return;
    }
    m_forecastTitle->setText(u"توقع "_s + monthTitle(m_nextMonth.first, m_nextMonth.second));
    m_forecastRevenueLabel->setText(formatAmount(m_forecastRevenue, kIqd));
    // The mean count is rarely whole, so it is rounded and marked as approximate: counts of 10, 20
    // and 40 give 170 / 6 = 28.3, shown as 28.
    m_forecastCountLabel->setText(u"≈ "_s + QString::number(std::lround(m_forecastCount)) + u" طلب"_s);

    double highest = 0;
    for (const MonthlyData &m : std::as_const(m_months))
        highest = std::max(highest, m.revenue);
    for (qsizetype i = 0; i < m_months.size(); ++i) {
        const MonthlyData &m = m_months[i];
        const bool latest = i == m_months.size() - 1;
        // The bar is measured against the best month in thousandths: 250,000 beside a best of
        // 400,000 gives 625. With no positive revenue the division is skipped and every bar stays
        // empty; a negative month is held at 0.
        const int fill = highest > 0 ? std::clamp(static_cast<int>(std::lround(m.revenue / highest * 1000)), 0, 1000) : 0;
        auto *card = new QFrame(m_listPage);
        card->setObjectName(u"forecastMonthCard"_s);
        card->setStyleSheet(u"#forecastMonthCard { background:white; border-radius:12px; }"_s);
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(14, 12, 14, 12);
        cardColumn->setSpacing(8);
        auto *row = new QHBoxLayout;
        const QString title = monthTitle(m.year, m.month);
        row->addWidget(styled(title, u"font-weight:bold; font-size:15px; color:%1;"_s.arg(latest ? kAccent.name() : u"#212121"_s),
                              card));
        if (latest) {
            QLabel *tag = styled(kLatestTag, u"background:%1; color:white; border-radius:8px; padding:2px 8px;"
                                             u" font-size:11px;"_s.arg(kAccent.name()),
                                 card);
            tag->setObjectName(u"forecastLatestTag"_s);
            tag->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            row->addWidget(tag, 0, Qt::AlignVCenter);
        }
        row->addStretch(1);
        auto *figures = new QVBoxLayout;
        const QString revenueText = formatAmount(m.revenue, kIqd);
        const QString countText = QString::number(m.salesCount) + u" طلب"_s;
        QLabel *revenue = styled(revenueText, u"font-weight:bold; font-size:15px;"_s, card);
        // In a right-to-left page Qt mirrors AlignLeft to the right; AlignAbsolute keeps these
        // figures on the true left edge.
        revenue->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter);
        QLabel *count = styled(countText, u"color:#757575; font-size:12px;"_s, card);
        count->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter);
        figures->addWidget(revenue);
        figures->addWidget(count);
        row->addLayout(figures);
        cardColumn->addLayout(row);
        auto *bar = new QProgressBar(card);
        bar->setRange(0, 1000);
        bar->setValue(fill);
        bar->setTextVisible(false);
        bar->setFixedHeight(8);
        bar->setStyleSheet(u"QProgressBar { background:#EEEEEE; border:none; border-radius:4px; }"
                           " QProgressBar::chunk { background:%1; border-radius:4px; }"_s.arg(
                               (latest ? kAccent : kPaleAccent).name()));
        cardColumn->addWidget(bar);
        m_monthCards->addWidget(card);
        // Keeps the texts as drawn, with the bar's fill in thousandths and an empty tag for months
        // other than the latest.
        m_shown.append({title, revenueText, countText, QString::number(fill), latest ? kLatestTag : QString()});
    }
    setContent(Content::list);
}

} // namespace norvale
