/*
 * Fetches a shop's category totals for one period and its month totals for one year, and turns
 * each into the contents of a card. The constructor lays out both cards with loading placeholders,
 * then starts load() if there is a shop id. load() awaits the two providers in turn and hands each
 * outcome to its builder, with an empty optional standing for failure. A builder empties the
 * card's body layout, refills it, and sets the message, rows or chart that the accessors report.
 * The view can be destroyed while load() is suspended, so load() tests its QPointer after each
 * await.
 */
#include "features/expenses/presentation/expense_analytics.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/providers/clock_provider.h"
#include "features/expenses/application/expense_providers.h"
#include "features/expenses/presentation/monthly_expense_chart.h"
#include "shared/features/access_sources.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/plain_text_label.h"
#include "shared/widgets/unified_loading.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcExpenseAnalytics, "norvale.expenses.analytics")

namespace norvale {

// Shop and period are fixed for the life of the view, because load() runs once, from here. Showing
// another period takes a new view.
ExpenseAnalytics::ExpenseAnalytics(ProviderContainer &container, CurrentShopSource *shop, QString shopId,
                                   Timestamp startDate, Timestamp endDate, QWidget *parent)
    : QWidget(parent), m_container(container), m_shop(shop), m_shopId(std::move(shopId)), m_start(startDate),
      m_end(endDate)
{
    setObjectName(u"expenseAnalytics"_s);
    // The chart always shows the current Iraq year, whatever period the screen has chosen.
    m_year = ShopDateUtils::iraqDate(container.read(clockProvider)->now().toDateTime()).year();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget(scroll);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(card(u"المصروفات حسب الفئة"_s, m_categoryBody));
    layout->addWidget(card(u"اتجاهات المصروفات الشهرية"_s, m_monthlyBody));
    layout->addStretch();
    scroll->setWidget(column);
    outer->addWidget(scroll);

    // The placeholders go in before load() starts: a QCoro task runs at once up to its first
    // suspension, and the builders expect body layouts they can empty.
    m_categoryBody->addWidget(new UnifiedLoading(column));
    m_monthlyBody->addWidget(new UnifiedLoading(column));
    // Without a shop yet both cards keep loading; the screen gives a new view once it knows it.
    if (!m_shopId.isEmpty())
        startDetached(load(this), u"expense analytics"_s);
}

QWidget *ExpenseAnalytics::card(const QString &title, QVBoxLayout *&body)
{
    auto *frame = new QFrame(this);
    frame->setObjectName(u"analyticsCard"_s);
    frame->setStyleSheet(u"QFrame#analyticsCard { background:white; border:1px solid #E0E0E0; border-radius:12px; }"_s);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(plainTextLabel(title, u"font-size:20px; font-weight:bold; border:none;"_s, frame));
    body = new QVBoxLayout;
    body->setSpacing(10);
    // Joining the card's layout gives `body` the frame as its parentWidget(). The builders take
    // that widget as the parent of what they add.
    layout->addLayout(body);
    return frame;
}

// Empties a layout for refilling. Taking an item out does not delete its widget, so both are
// deleted here, or old rows would stay on the card.
void ExpenseAnalytics::clear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        // A category row is a nested QHBoxLayout, whose label and amount belong to the card and
        // not to the layout. They have to be cleared first, since deleting the layout alone would
        // leave them visible. For such an item widget() is null, and deleting null does nothing.
        if (QLayout *l = item->layout())
            clear(l);
        delete item->widget();
        delete item;
    }
}

// Static, with a QPointer in place of `this`, because the coroutine can outlast the view. The
// pointer turns null when the view is destroyed.
QCoro::Task<void> ExpenseAnalytics::load(QPointer<ExpenseAnalytics> self)
{
    ProviderContainer &container = self->m_container;
    // Filled by position: end, shop, start. Both ends are Timestamps, so swapping them would still
    // compile.
    const ExpenseRangeKey range{self->m_end, self->m_shopId, self->m_start};
    const ExpenseYearKey year{self->m_shopId, self->m_year};
    auto categories = container.read(expenseAnalyticsByCategoryProvider, range);
    auto months = container.read(monthlyExpenseTotalsProvider, year);

    // Each card fails on its own: the other one still shows what it has.
    std::optional<ExpenseRepository::CategoryTotals> byCategory;
    try {
        byCategory = co_await categories->value();
    } catch (const std::exception &e) {
        qCWarning(lcExpenseAnalytics) << "category totals failed:" << e.what();
    }
    // Tested after success and failure alike, since either may arrive when the view is gone.
    if (!self)
        co_return;
    self->_buildCategoryBreakdown(byCategory);

    std::optional<ExpenseRepository::MonthTotals> byMonth;
    try {
        byMonth = co_await months->value();
    } catch (const std::exception &e) {
        qCWarning(lcExpenseAnalytics) << "month totals failed:" << e.what();
    }
    if (!self)
        co_return;
    self->_buildMonthlyTrends(byMonth);
    // Sent once both cards have their final content, even if one or both of them show the failure
    // text.
    Q_EMIT self->loaded();
}

double ExpenseAnalytics::share(double value, double total)
{
    // A map whose values sum to 0 (or less) has nothing to share out: every share is 0.
    if (!(total > 0))
        return 0;
    // For 250,000 of 750,000 this gives 0.3333, which the row prints as "33.3%".
    return value / total;
}

// Each share is rounded on its own, so the printed shares need not add up to 100: three equal
// categories read 33.3% each, 99.9% together.
QString ExpenseAnalytics::shareText(double value, double total)
{
    return QString::number(share(value, total) * 100, 'f', 1) + u"%"_s;
}

void ExpenseAnalytics::_buildCategoryBreakdown(const std::optional<ExpenseRepository::CategoryTotals> &totals)
{
    m_categoryLoading = false;
    clear(m_categoryBody);
    // The rows are a copy of what the card shows, for categoryRows(). They are dropped before the
    // failure and empty returns, so old rows never stand beside a new message.
    m_categoryRows.clear();
    QWidget *parent = m_categoryBody->parentWidget();
    if (!totals) {
        m_categoryMessage = kFailure;
        m_categoryBody->addWidget(plainTextLabel(kFailure, u"color:#C62828; border:none;"_s, parent));
        return;
    }
    if (totals->isEmpty()) {
        m_categoryMessage = kNoPeriodData;
        m_categoryBody->addWidget(plainTextLabel(kNoPeriodData, u"color:#757575; border:none;"_s, parent));
        return;
    }
    // The currency is looked up when the card is built, and the texts keep it from then on.
    // Without a shop source or a current shop, the formatter gets no currency.
    const std::optional<ShopAccess> shop = m_shop ? m_shop->shopState().shop : std::nullopt;
    const std::optional<QString> currency = shop ? std::optional<QString>(shop->primaryCurrency) : std::nullopt;
    // Summed before any row is made, because each row's share needs the full total.
    double total = 0;
    for (const auto &[category, value] : *totals)
        total += value;
    m_categoryMessage = u"الإجمالي: "_s + formatPrimaryCurrency(total, currency);
    m_categoryBody->addWidget(plainTextLabel(m_categoryMessage, u"font-size:16px; font-weight:bold; border:none;"_s, parent));
    // In the map's own order: the order the categories first occur in the period.
    for (const auto &[category, value] : *totals) {
        const CategoryRow row{expenseCategoryLabel(category),
                              formatPrimaryCurrency(value, currency) + u" ("_s + shareText(value, total) + u")"_s,
                              share(value, total)};
        m_categoryRows.append(row);
        auto *line = new QHBoxLayout;
        auto *label = new ElidedLabel(row.label, parent);
        label->setObjectName(u"categoryRowLabel"_s);
        line->addWidget(label, 1);
        auto *amount = plainTextLabel(row.amount, u"font-weight:bold; border:none;"_s, parent);
        amount->setObjectName(u"categoryRowAmount"_s);
        line->addWidget(amount);
        m_categoryBody->addLayout(line);
        auto *bar = new QProgressBar(parent);
        bar->setObjectName(u"categoryRowBar"_s);
        bar->setRange(0, 1000);
        // The bar counts in thousandths, the same step as one decimal of a percent: a share of
        // 0.3333 sets 333 of 1000.
        bar->setValue(static_cast<int>(std::lround(row.share * 1000)));
        bar->setTextVisible(false);
        bar->setFixedHeight(8);
        bar->setStyleSheet(u"QProgressBar { background:#EEEEEE; border:none; border-radius:4px; }"
                           " QProgressBar::chunk { background:#2196F3; border-radius:4px; }"_s);
        m_categoryBody->addWidget(bar);
    }
}

void ExpenseAnalytics::_buildMonthlyTrends(const std::optional<ExpenseRepository::MonthTotals> &totals)
{
    m_monthlyLoading = false;
    clear(m_monthlyBody);
    // clear() has just deleted the chart, so the pointer is reset before the early returns;
    // chart() then gives null unless a new one is made below.
    m_chart = nullptr;
    QWidget *parent = m_monthlyBody->parentWidget();
    if (!totals) {
        m_monthlyMessage = kFailure;
        m_monthlyBody->addWidget(plainTextLabel(kFailure, u"color:#C62828; border:none;"_s, parent));
        return;
    }
    if (totals->isEmpty()) {
        m_monthlyMessage = kNoMonthData;
        m_monthlyBody->addWidget(plainTextLabel(kNoMonthData, u"color:#757575; border:none;"_s, parent));
        return;
    }
    // With a chart on the card there is no message, so monthlyMessage() reads empty.
    m_monthlyMessage.clear();
    m_chart = new MonthlyExpenseChart(*totals, parent);
    m_monthlyBody->addWidget(m_chart);
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background:#BDBDBD; border:none;"_s);
    m_monthlyBody->addWidget(line);
    m_monthlyBody->addWidget(plainTextLabel(QString::number(m_year), u"color:#616161; font-size:12px; border:none;"_s, parent));
}

} // namespace norvale
