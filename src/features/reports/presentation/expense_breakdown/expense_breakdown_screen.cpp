/*
 * Shows what a shop spent in a period: a total and one card per expense category with its share.
 * The period lives in m_startDate and m_endDate, which the constructor sets to the current month
 * and which the chips and the date picker replace before they start a load. A load reads the
 * expenses, sums them by category label and ends on the list, empty or error page. Loads can
 * overlap and can outlast the screen, so after its wait a load checks a shared alive flag and its
 * own number before it touches a widget.
 */
#include "features/reports/presentation/expense_breakdown/expense_breakdown_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/expenses/data/expense_repository.h"
#include "features/expenses/domain/expense_category.h"
#include "features/reports/presentation/_shared/report_first_load.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "features/reports/presentation/colored_report_bar.h"
#include "shared/features/access_sources.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/friendly_empty_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcExpenseBreakdown, "norvale.reports.expense_breakdown")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kIqd = u"IQD"_s;

// The instant is moved to Iraq time before its date is taken; in another zone the start or end of
// an Iraq day could fall on a neighbouring date.
QString dayText(const QDateTime &instant)
{
    return ShopDateUtils::toIraqTime(instant).toString(u"d/M/yyyy"_s);
}

QLabel *styled(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

} // namespace

// Purchase payments count neither in a category nor in the total. Lines are merged by label and
// not by category value, so two categories with the same label share a line. For A 300, B 500, A
// 200 the result is A 500, B 500 and a total of 1000.
ExpenseBreakdownScreen::Breakdown ExpenseBreakdownScreen::breakdownOf(const QList<ExpenseRecord> &expenses)
{
    Breakdown b;
    for (const ExpenseRecord &e : expenses) {
        if (e.expenseType == ExpenseType::purchasePayment)
            continue;
        const QString label = expenseCategoryLabel(e.category);
        auto it = std::find_if(b.categories.begin(), b.categories.end(),
                               [&](const std::pair<QString, double> &line) { return line.first == label; });
        if (it == b.categories.end())
            b.categories.append({label, e.amountInPrimaryCurrency});
        else
            it->second += e.amountInPrimaryCurrency;
        b.total += e.amountInPrimaryCurrency;
    }
    // The sort must be stable: equal amounts then keep the order in which their labels first came,
    // so A stays before B at 500 each.
    std::stable_sort(b.categories.begin(), b.categories.end(),
                     [](const std::pair<QString, double> &a, const std::pair<QString, double> &c) {
                         return a.second > c.second;
                     });
    return b;
}

// Gives a fraction, not a percentage: 250 of 1000 is 0.25. A total of zero or less gives 0, which
// avoids a division by zero.
double ExpenseBreakdownScreen::shareOf(double amount, double total)
{
    return total > 0 ? amount / total : 0;
}

// Always one decimal: 250 of 1000 reads 25.0%, and 1 of 3 reads 33.3%.
QString ExpenseBreakdownScreen::shareText(double amount, double total)
{
    return QString::number(shareOf(amount, total) * 100, 'f', 1) + u'%';
}

// Reads the repository and the clock from the container at once and does not keep the container.
// The read function holds its own copy of the repository handle, so it stays usable for later
// loads.
ExpenseBreakdownScreen::ExpenseBreakdownScreen(ProviderContainer &container, CurrentShopSource *shop, QWidget *parent)
    : ExpenseBreakdownScreen(
          [repository = container.read(expenseRepositoryProvider)](QString shopId, Timestamp start, Timestamp end) {
              return repository->getExpensesByDateRange(std::move(shopId), start, end);
          },
          shop, container.read(clockProvider), parent)
{
}

// The clock must not be null, because the default period is worked out from it right here. A null
// shop is allowed for in _loadData, which then loads nothing.
ExpenseBreakdownScreen::ExpenseBreakdownScreen(ExpensesRead read, CurrentShopSource *shop,
                                               std::shared_ptr<const Clock> clock, QWidget *parent)
    : QWidget(parent), m_read(std::move(read)), m_shop(shop), m_clock(std::move(clock))
{
    setObjectName(u"expenseBreakdownScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    setStyleSheet(u"#expenseBreakdownScreen { background: #F5F5F5; }"_s);
    // The whole current month of Iraq's calendar, days still to come included.
    const QDate today = ShopDateUtils::todayInIraq(*m_clock).date();
    const QDate first(today.year(), today.month(), 1);
    m_startDate = ShopDateUtils::startOfDayIraq(first);
    // The last day is found by going to the first of the next month and one day back, which fits
    // any month length: from 1 February 2024 to 1 March, then to 29 February.
    m_endDate = ShopDateUtils::endOfDayIraq(first.addMonths(1).addDays(-1));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new ColoredReportBar(kTitle, kOrange, true, this);
    connect(m_bar->pickButton(), &QToolButton::clicked, this, &ExpenseBreakdownScreen::_pickDateRange);
    column->addWidget(m_bar);
    // The callback uses m_chips itself, so it can only run once this assignment is done. It stores
    // both ends of the period before it starts the load, since _loadData reads them from the
    // members.
    m_chips = new ReportQuickRangeChips(
        ReportQuickRange::thisMonth,
        [this](const ReportDateRange &range) {
            m_chips->setSelected(range.preset);
            m_startDate = range.start;
            m_endDate = range.end;
            startDetached(_loadData(), u"expense breakdown"_s);
        },
        true, *m_clock, this);
    column->addSpacing(8);
    column->addWidget(m_chips);

    auto *holder = new QWidget(this);
    m_pages = new QStackedLayout(holder);
    m_skeleton = new ReportSkeleton(3, holder);
    m_pages->addWidget(m_skeleton);
    m_errorPage = new QWidget(holder);
    auto *errorColumn = new QVBoxLayout(m_errorPage);
    errorColumn->addWidget(new ErrorMessageWidget(kError, [this] { startDetached(_loadData(), u"expense breakdown"_s); },
                                                  m_errorPage),
                           0, Qt::AlignCenter);
    m_pages->addWidget(m_errorPage);
    m_empty = new FriendlyEmptyState({u"💸"_s, kEmptyTitle, kEmptyMessage, {}, {}, false}, holder);
    m_pages->addWidget(m_empty);

    auto *scroll = new QScrollArea(holder);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listPage = new QWidget;
    m_listPage->setObjectName(u"expenseBreakdownList"_s);
    auto *list = new QVBoxLayout(m_listPage);
    list->setContentsMargins(16, 12, 16, 16);
    list->setSpacing(12);
    m_periodChip = styled(QString(), u"background:#FFF3E0; color:#E65100; border-radius:14px; padding:5px 14px;"_s,
                          m_listPage);
    m_periodChip->setObjectName(u"expensePeriodChip"_s);
    auto *periodRow = new QHBoxLayout;
    periodRow->addStretch(1);
    periodRow->addWidget(MaterialIcons::label(u"calendar_today"_s, QColor(0xE6, 0x51, 0x00), 18, m_listPage));
    periodRow->addWidget(m_periodChip);
    periodRow->addStretch(1);
    list->addLayout(periodRow);
    auto *totalCard = new QFrame(m_listPage);
    totalCard->setObjectName(u"expenseTotalCard"_s);
    totalCard->setStyleSheet(u"#expenseTotalCard { background:%1; border-radius:14px; }"_s.arg(kOrange.name()));
    auto *totalColumn = new QVBoxLayout(totalCard);
    totalColumn->setContentsMargins(18, 16, 18, 16);
    totalColumn->addWidget(styled(kTotalLabel, u"color:white; font-size:14px;"_s, totalCard));
    m_total = styled(QString(), u"color:white; font-size:26px; font-weight:bold;"_s, totalCard);
    m_total->setObjectName(u"expenseTotal"_s);
    totalColumn->addWidget(m_total);
    list->addWidget(totalCard);
    m_lines = new QVBoxLayout;
    m_lines->setSpacing(10);
    list->addLayout(m_lines);
    list->addStretch(1);
    scroll->setWidget(m_listPage);
    // The list page sits inside the scroll area, so the scroll area is what the stack holds. It is
    // the fourth page added, and setContent selects it by that position.
    m_pages->addWidget(scroll);
    column->addWidget(holder, 1);
    // Needs the pages to be in the stack already. This page stays up until a load starts, so it is
    // also what shows while no shop is known.
    setContent(Content::empty);

    startFirstLoad(this, m_shop, [this] { return m_loadedOnce; },
                   [this] { startDetached(_loadData(), u"expense breakdown"_s); });
}

// A load still waiting holds its own reference to this flag and learns from it that the members
// are gone.
ExpenseBreakdownScreen::~ExpenseBreakdownScreen()
{
    *m_alive = false;
}

// Keeps m_content and the visible page in step, so a page change made directly on m_pages would
// leave m_content wrong.
void ExpenseBreakdownScreen::setContent(Content content)
{
    m_content = content;
    switch (content) {
    case Content::loading:
        m_pages->setCurrentWidget(m_skeleton);
        break;
    case Content::error:
        m_pages->setCurrentWidget(m_errorPage);
        break;
    case Content::empty:
        m_pages->setCurrentWidget(m_empty);
        break;
    case Content::list:
        // Index 3 is the scroll area around the list. A page inserted before it in the constructor
        // would shift this number.
        m_pages->setCurrentIndex(3);
        break;
    }
}

// Without a shop it returns before changing anything, so the current page stays and m_loadedOnce
// remains unset, leaving the first load still to be made.
QCoro::Task<void> ExpenseBreakdownScreen::_loadData()
{
    const std::optional<ShopAccess> shop = m_shop ? m_shop->shopState().shop : std::nullopt;
    if (!shop || shop->id.isEmpty())
        co_return;
    m_loadedOnce = true;
    // This copy lives in the coroutine's own frame, so it can be read after the wait even when the
    // screen has been destroyed.
    const std::shared_ptr<bool> alive = m_alive;
    const int load = m_loads.begin();
    setContent(Content::loading);
    // Stays unset when the read throws, which tells a failure from a period without expenses: that
    // one gives a breakdown with no categories and leads to the empty page.
    std::optional<Breakdown> made;
    try {
        const QList<ExpenseRecord> expenses =
            co_await m_read(shop->id, Timestamp::fromDateTime(m_startDate), Timestamp::fromDateTime(m_endDate));
        made = breakdownOf(expenses);
    } catch (const std::exception &e) {
        if (*alive)
            qCWarning(lcExpenseBreakdown) << "expenses of" << shop->id << "not read:" << e.what();
    }
    // A newer period's load owns the screen now.
    if (!*alive || !m_loads.finish(load))
        co_return;
    if (!made) {
        setContent(Content::error);
        co_return;
    }
    m_breakdown = *made;
    showBreakdown(m_breakdown);
}

// The period text comes from the members, not from the load that made the figures. Code that
// changes the dates must therefore start a load as well, so that an older result is dropped and
// not shown under the new dates.
void ExpenseBreakdownScreen::showBreakdown(const Breakdown &b)
{
    while (QLayoutItem *item = m_lines->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater acts only when control returns to the event loop, so the old card is
            // hidden now to keep it from showing among the new ones.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_shown.clear();
    if (b.categories.isEmpty()) {
        setContent(Content::empty);
        return;
    }
    m_periodChip->setText(dayText(m_startDate) + u" — "_s + dayText(m_endDate));
    m_total->setText(formatAmount(b.total, kIqd));
    for (const auto &[label, amount] : b.categories) {
        auto *card = new QFrame(m_listPage);
        card->setObjectName(u"expenseCategoryCard"_s);
        card->setStyleSheet(u"#expenseCategoryCard { background:white; border-radius:12px; }"_s);
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(14, 12, 14, 12);
        cardColumn->setSpacing(6);
        auto *row = new QHBoxLayout;
        row->addWidget(styled(label, u"font-weight:bold; font-size:15px;"_s, card), 1);
        auto *figures = new QVBoxLayout;
        const QString amountText = formatAmount(amount, kIqd);
        const QString share = shareText(amount, b.total);
        QLabel *amountLabel = styled(amountText, u"color:%1; font-weight:bold;"_s.arg(kOrange.name()), card);
        amountLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QLabel *shareLabel = styled(share, u"color:#757575; font-size:12px;"_s, card);
        shareLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        figures->addWidget(amountLabel);
        figures->addWidget(shareLabel);
        row->addLayout(figures);
        cardColumn->addLayout(row);
        auto *bar = new QProgressBar(card);
        bar->setRange(0, 1000);
        // Adding 0.5 before the cut to int rounds to the nearest thousandth: 2 of 3 gives 667, in
        // line with the 66.7% beside it.
        bar->setValue(int(shareOf(amount, b.total) * 1000 + 0.5));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        bar->setStyleSheet(u"QProgressBar { background:#EEEEEE; border:none; border-radius:3px; }"
                           " QProgressBar::chunk { background:%1; border-radius:3px; }"_s.arg(kOrange.name()));
        cardColumn->addWidget(bar);
        m_lines->addWidget(card);
        m_shown.append({label, amountText, share});
    }
    setContent(Content::list);
}

// Both days count in full, so the same day given twice covers that whole day.
void ExpenseBreakdownScreen::pickRange(QDate first, QDate last)
{
    m_startDate = ShopDateUtils::startOfDayIraq(first);
    m_endDate = ShopDateUtils::endOfDayIraq(last);
    // A period picked by hand is no quick range: the custom chip says so.
    m_chips->setSelected(ReportQuickRange::custom);
    startDetached(_loadData(), u"expense breakdown"_s);
}

void ExpenseBreakdownScreen::_pickDateRange()
{
    const QDate today = ShopDateUtils::todayInIraq(*m_clock).date();
    // The default period runs to the month's end; the picker offers no day after today.
    const QDate last = std::min(ShopDateUtils::iraqDate(m_endDate), today);
    // Limited by the end day, not by today, so the start never falls after the end. On 10 June the
    // default period of 1 to 30 June opens as 1 to 10 June.
    const QDate first = std::min(ShopDateUtils::iraqDate(m_startDate), last);
    auto *dialog = new DateRangePickerDialog(QDate(2020, 1, 1), today, first, last, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { pickRange(dialog->startDate(), dialog->endDate()); });
    // open() returns at once, so the chosen days arrive through the accepted signal; cancelling
    // leaves the period and the list as they are.
    dialog->open();
}

} // namespace norvale
