/*
 * Loads a shop's sales for a period, turns them into figures per product and shows them as sorted
 * cards under the totals of revenue and profit. A chip, the calendar, the retry button and the
 * first sight of a loaded shop all lead to loadData(), which starts runLoad() with a load number.
 * runLoad() writes its result into the members only if the screen still exists and the sequence
 * accepts that number. redraw() then chooses the page from the loading flag, the error and the
 * figures, so those members must be set before it is called. Cards are added in pages as the list
 * is scrolled.
 */
#include "features/reports/presentation/product_profitability/product_profitability_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/reports/application/product_sales_figures.h"
#include "features/reports/presentation/_shared/report_data_notice.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "shared/features/access_sources.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/error_mapper.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/friendly_empty_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

Q_LOGGING_CATEGORY(lcProductProfitability, "norvale.reports.product_profitability")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kGreen = u"#2E7D32"_s;
const QString kRed = u"#E53935"_s;
const QString kOrange = u"#EF6C00"_s;
const QString kGrey = u"#757575"_s;
const QString kTeal = u"#00897B"_s;

QString money(double value)
{
    return formatAmount(value, u"IQD");
}

// The day is taken through iraqDate() and not from the QDateTime's own zone, so the chip names the
// same days that startOfDayIraq() and endOfDayIraq() were given.
QString dayText(const QDateTime &instant)
{
    return ShopDateUtils::iraqDate(instant).toString(u"d/M/yyyy"_s);
}

QLabel *rightLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Digits and Latin names would otherwise pull a line to the left of a right-to-left page.
    l->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    l->setStyleSheet(style);
    return l;
}

// The colour mixed with mostly white: a light tint that keeps its hue.
QString tintOf(const QString &colour)
{
    // Each channel keeps 12% of its value and gets 88% of white, cut to a whole number: #2E7D32 is
    // (46, 125, 50), which gives (229, 239, 230), or #e5efe6.
    const QColor c(colour);
    const auto mix = [](int v) { return static_cast<int>(v * 0.12 + 255 * 0.88); };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue())).name();
}

ReportDateRange thisIraqMonth(const Clock &clock)
{
    const QDate today = ShopDateUtils::iraqDate(clock.now().toDateTime());
    // The last day is found by stepping to the first of the next month and one day back: from 1
    // February 2024 to 1 March, then 29 February, so month lengths and leap years need no table.
    // The range runs to the end of the month even when today is earlier.
    const QDate first(today.year(), today.month(), 1);
    return {ShopDateUtils::startOfDayIraq(first), ShopDateUtils::endOfDayIraq(first.addMonths(1).addDays(-1)),
            ReportQuickRange::thisMonth};
}

} // namespace

// The card copies the figures into labels once and keeps no link to the stats, so a new order or a
// new load needs new cards. fillList() makes them afresh for that reason.
ProductProfitCard::ProductProfitCard(int position, const ProductStats &stats, QWidget *parent) : QFrame(parent)
{
    setObjectName(u"productProfitCard"_s);
    setStyleSheet(u"#productProfitCard { background: white; border-radius: 12px; border: 1px solid #EEEEEE; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    m_position = new QLabel(QString::number(position), this);
    m_position->setAlignment(Qt::AlignCenter);
    m_position->setFixedSize(28, 28);
    m_position->setStyleSheet(u"background: #E8F5E9; color: %1; border-radius: 14px; font-weight: bold;"_s.arg(kGreen));
    top->addWidget(m_position);
    m_name = rightLabel(QString(), u"font-weight: bold; font-size: 14px;"_s, this);
    m_name->setText(stats.name);
    m_name->setToolTip(stats.name);
    // With the Ignored policy below, a long name does not widen the card: the label takes the
    // width the row has left, never under 40 pixels, and the tooltip carries the whole name.
    m_name->setMinimumWidth(40);
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(m_name, 1);
    m_qty = new QLabel(quantityOf(stats.qty) + u" وحدة"_s, this);
    m_qty->setStyleSheet(u"color: %1;"_s.arg(kGrey));
    top->addWidget(m_qty);
    column->addLayout(top);

    // Only a profit below 0 counts as a loss and turns both the profit and the margin red; a
    // product sold exactly at cost keeps green and teal.
    const bool loss = stats.profit() < 0;
    const struct {
        QString label;
        QString value;
        QString colour;
    } boxes[] = {
        {u"إيرادات"_s, money(stats.revenue), kOrange},
        {u"تكلفة"_s, money(stats.cost), kGrey},
        {u"ربح"_s, money(stats.profit()), loss ? kRed : kGreen},
        {u"هامش"_s, QString::number(stats.margin(), 'f', 1) + u'%', loss ? kRed : kTeal},
    };
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    for (const auto &b : boxes) {
        auto *box = new QFrame(this);
        box->setObjectName(u"productProfitBox"_s);
        // The selector names the box alone, so the background and the rounded corners are not
        // inherited by the two labels inside it.
        box->setStyleSheet(u"#productProfitBox { background: %1; border-radius: 8px; }"_s.arg(tintOf(b.colour)));
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(6, 4, 6, 4);
        auto *caption = new QLabel(b.label, box);
        caption->setAlignment(Qt::AlignCenter);
        caption->setStyleSheet(u"color: %1; font-size: 11px;"_s.arg(kGrey));
        auto *value = new QLabel(b.value, box);
        value->setAlignment(Qt::AlignCenter);
        value->setStyleSheet(u"color: %1; font-weight: bold; font-size: 12px;"_s.arg(b.colour));
        boxColumn->addWidget(caption);
        boxColumn->addWidget(value);
        row->addWidget(box, 1);
        // Both lists grow together in the order of the boxes, so index 2 is the profit in m_values
        // and its colour in m_colours.
        m_values.append(value);
        m_colours.append(b.colour);
    }
    column->addLayout(row);
}

QString ProductProfitCard::positionText() const { return m_position->text(); }
QString ProductProfitCard::name() const { return m_name->text(); }
QString ProductProfitCard::quantityText() const { return m_qty->text(); }

// The texts are read back from the labels, so the result is what is on screen, in the order
// revenue, cost, profit, margin.
QStringList ProductProfitCard::values() const
{
    QStringList out;
    for (const QLabel *v : m_values)
        out << v->text();
    return out;
}

// Whole quantities lose their decimals and others are rounded to one: 3.0 gives "3", 2.5 gives
// "2.5", and 0.96 gives "1.0" because the test looks at the value before rounding.
QString ProductProfitCard::quantityOf(double qty)
{
    return qty == std::trunc(qty) ? QString::number(qty, 'f', 0) : QString::number(qty, 'f', 1);
}

ProductProfitabilityScreen::ProductProfitabilityScreen(ProviderContainer &container, CurrentShopSource *shop,
                                                       QWidget *parent)
    : ProductProfitabilityScreen(
          [&container, shop] {
              // The services are put together inside the delegating call, since no member exists
              // yet at this point. Both callbacks share ownership of the facts service, so they
              // stay usable without the container, even in a load that outlives the screen.
              Services s;
              s.shop = shop;
              s.clock = container.read(clockProvider);
              const std::shared_ptr<const FinancialFactsService> facts = container.read(financialFactsServiceProvider);
              s.period = [facts](QString shopId, QDateTime start, QDateTime end) {
                  return facts->loadSalesPeriod(std::move(shopId), std::move(start), std::move(end));
              };
              s.currentRate = [facts] { return facts->currentRate(); };
              return s;
          }(),
          parent)
{
}

ProductProfitabilityScreen::ProductProfitabilityScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    // The clock is dereferenced here and again in build(), so the services must bring one. A null
    // shop is accepted: loadData() then returns at its shop check and no load starts.
    const ReportDateRange month = thisIraqMonth(*m_services.clock);
    m_startDate = month.start;
    m_endDate = month.end;
    build();
    // The shop may still be loading when the screen opens, so each change of its state tries the
    // first load again. The queued call below covers a shop that was loaded before this connection
    // and may have nothing more to signal.
    if (m_services.shop)
        connect(m_services.shop, &CurrentShopSource::shopStateChanged, this, &ProductProfitabilityScreen::onShop);
    // The first load once the screen has been drawn.
    QMetaObject::invokeMethod(this, [self = QPointer<ProductProfitabilityScreen>(this)] {
        if (self)
            self->onShop();
    }, Qt::QueuedConnection);
    // This runs before the queued onShop(), which waits for the event loop, so the screen has a
    // page chosen before any load begins.
    redraw();
}

ProductProfitabilityScreen::~ProductProfitabilityScreen() = default;

// Creates the widgets once; redraw() and fillList() use them without null checks, so this must
// come before either.
void ProductProfitabilityScreen::build()
{
    setObjectName(u"productProfitabilityScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    setStyleSheet(u"#productProfitabilityScreen { background: #F8F9FA; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QFrame(this);
    bar->setObjectName(u"profitabilityAppBar"_s);
    bar->setStyleSheet(u"#profitabilityAppBar { background: %1; } #profitabilityAppBar QLabel, #profitabilityAppBar "
                       u"QToolButton { color: white; font-weight: bold; font-size: 16px; border: none; }"_s.arg(kGreen));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 10, 16, 10);
    // Room on the reading side for the navigator's back button, laid over this page's top corner.
    barRow->addSpacing(40);
    barRow->addWidget(new QLabel(kTitle, bar), 1);
    m_rangeButton = new QToolButton(bar);
    m_rangeButton->setIcon(MaterialIcons::icon(u"calendar_today"_s, Qt::white, 22));
    m_rangeButton->setIconSize(QSize(22, 22));
    m_rangeButton->setToolTip(u"تغيير الفترة"_s);
    m_rangeButton->setCursor(Qt::PointingHandCursor);
    connect(m_rangeButton, &QToolButton::clicked, this, &ProductProfitabilityScreen::openPicker);
    barRow->addWidget(m_rangeButton);
    column->addWidget(bar);

    // The callback uses m_chips, which is assigned only when this constructor returns, so it must
    // not be called during construction. It stores the whole range before loadData(), because the
    // load copies the dates when it starts.
    m_chips = new ReportQuickRangeChips(
        m_selectedRange,
        [this](const ReportDateRange &range) {
            m_selectedRange = range.preset;
            m_chips->setSelected(range.preset);
            m_startDate = range.start;
            m_endDate = range.end;
            loadData();
        },
        true, *m_services.clock, this);
    column->addWidget(m_chips);
    m_notice = new ReportDataNotice(this);
    m_notice->hide();
    column->addWidget(m_notice);

    m_pages = new QStackedWidget(this);
    m_skeleton = new ReportTableSkeleton(6, m_pages);
    m_pages->addWidget(m_skeleton);

    m_errorPage = new QWidget(m_pages);
    auto *errorColumn = new QVBoxLayout(m_errorPage);
    errorColumn->addStretch(1);
    auto *icon = new QLabel(m_errorPage);
    icon->setPixmap(MaterialIcons::icon(u"error_outline"_s, QColor(kRed), 48).pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(icon);
    m_errorText = new QLabel(m_errorPage);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    errorColumn->addWidget(m_errorText);
    m_retry = new QPushButton(kRetry, m_errorPage);
    m_retry->setCursor(Qt::PointingHandCursor);
    // The dates are left as they were, so the retry asks for the same period that failed.
    connect(m_retry, &QPushButton::clicked, this, &ProductProfitabilityScreen::loadData);
    errorColumn->addWidget(m_retry, 0, Qt::AlignCenter);
    errorColumn->addStretch(1);
    m_pages->addWidget(m_errorPage);

    m_reportPage = new QWidget(m_pages);
    auto *reportColumn = new QVBoxLayout(m_reportPage);
    reportColumn->setContentsMargins(0, 0, 0, 0);
    reportColumn->setSpacing(0);
    auto *header = new QFrame(m_reportPage);
    header->setObjectName(u"profitabilityHeader"_s);
    header->setStyleSheet(u"#profitabilityHeader { background: white; border-bottom: 1px solid #EEEEEE; }"_s);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 12, 16, 12);
    headerColumn->setSpacing(10);
    m_periodChip = new QLabel(header);
    m_periodChip->setStyleSheet(u"background: #E8F5E9; color: %1; border-radius: 12px; padding: 4px 10px;"_s.arg(kGreen));
    // AlignAbsolute keeps the chip on the right: without it, Qt mirrors AlignRight to the left in
    // a right-to-left layout. The alignment also keeps the chip as wide as its text instead of the
    // full header.
    headerColumn->addWidget(m_periodChip, 0, Qt::AlignRight | Qt::AlignAbsolute);
    auto *totals = new QHBoxLayout;
    totals->setSpacing(10);
    // The second parameter refers to the member pointer itself, so the label made here is the one
    // redraw() later fills. Its text and style stay unset until there are figures.
    const auto summaryBox = [header, totals](const QString &caption, QLabel *&value) {
        auto *box = new QFrame(header);
        box->setObjectName(u"profitabilityTotal"_s);
        box->setStyleSheet(u"#profitabilityTotal { background: #FAFAFA; border-radius: 10px; border: 1px solid #EEEEEE; }"_s);
        auto *boxColumn = new QVBoxLayout(box);
        auto *title = new QLabel(caption, box);
        title->setStyleSheet(u"color: #757575;"_s);
        title->setAlignment(Qt::AlignCenter);
        value = new QLabel(box);
        value->setAlignment(Qt::AlignCenter);
        boxColumn->addWidget(title);
        boxColumn->addWidget(value);
        totals->addWidget(box, 1);
    };
    summaryBox(u"إجمالي الإيرادات"_s, m_totalRevenueLabel);
    summaryBox(u"إجمالي الأرباح"_s, m_totalProfitLabel);
    headerColumn->addLayout(totals);
    // The chips sit in their own scroll area of fixed height, so on a narrow window they scroll
    // sideways instead of forcing the page wider.
    auto *sortScroll = new QScrollArea(header);
    sortScroll->setFrameShape(QFrame::NoFrame);
    sortScroll->setWidgetResizable(true);
    sortScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sortScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sortScroll->setFixedHeight(44);
    sortScroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto *sortRowWidget = new QWidget(sortScroll);
    sortRowWidget->setAutoFillBackground(false);
    auto *sortRow = new QHBoxLayout(sortRowWidget);
    sortRow->setContentsMargins(0, 0, 0, 0);
    sortRow->addWidget(new QLabel(u"ترتيب: "_s, sortRowWidget));
    // The chips are made in the order of sortFieldOrder(), and redraw() pairs the two by index.
    // Adding or moving a chip apart from that list would mark the wrong one.
    for (const SortField field : sortFieldOrder()) {
        auto *chip = new QPushButton(sortFieldLabel(field), sortRowWidget);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(u"QPushButton { border: 1px solid #BDBDBD; border-radius: 14px; padding: 4px 12px; background: white; }"
                            u"QPushButton:checked { background: #C8E6C9; border-color: %1; color: %1; font-weight: bold; }"_s.arg(kGreen));
        // A click on a checkable button flips its own state first, so a click on the active chip
        // unchecks it; the redraw() at the end of setSortField() checks it again. It listens to
        // clicked, which setChecked() does not emit, so redrawing cannot start another sort.
        connect(chip, &QPushButton::clicked, this, [this, field] { setSortField(field); });
        sortRow->addWidget(chip);
        m_sortChips.append(chip);
    }
    sortRow->addStretch(1);
    sortScroll->setWidget(sortRowWidget);
    headerColumn->addWidget(sortScroll);
    reportColumn->addWidget(header);
    auto *listScroll = new QScrollArea(m_reportPage);
    m_listScroll = listScroll;
    // More cards are made once the bar is within 200 pixels of its end: with a maximum of 1000,
    // from 800 on. The body check keeps bar movements on the other pages from adding cards, and
    // the size check ends the paging when each product has one.
    connect(listScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_body == Body::report && m_cards.size() < m_stats.size()
            && value >= m_listScroll->verticalScrollBar()->maximum() - 200)
            showMoreCards();
    });
    listScroll->setFrameShape(QFrame::NoFrame);
    listScroll->setWidgetResizable(true);
    auto *listWidget = new QWidget(listScroll);
    m_list = new QVBoxLayout(listWidget);
    m_list->setContentsMargins(12, 12, 12, 12);
    m_list->setSpacing(10);
    // The stretch stays the last item and pushes a short list to the top; showMoreCards() relies
    // on it when it inserts before the last place.
    m_list->addStretch(1);
    listScroll->setWidget(listWidget);
    reportColumn->addWidget(listScroll, 1);
    m_pages->addWidget(m_reportPage);

    m_emptyPage = new FriendlyEmptyState({u"📊"_s, u"ما في مبيعات"_s, u"ما سُجلت أي مبيعات في هذه الفترة"_s}, m_pages);
    m_pages->addWidget(m_emptyPage);
    column->addWidget(m_pages, 1);
}

// Serves the first load only. The flag is set when a load starts, not when it succeeds, so after a
// failure a change of shop state does not load again; the retry button, a chip or the calendar
// does.
void ProductProfitabilityScreen::onShop()
{
    if (m_firstLoadDone)
        return;
    const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::none();
    if (shop.status == LoadStatus::loaded && shop.shop)
        loadData();
}

// Both days are included: the same day given twice covers that day from its start to its end.
void ProductProfitabilityScreen::pickDays(QDate first, QDate last)
{
    m_selectedRange = ReportQuickRange::custom;
    m_chips->setSelected(ReportQuickRange::custom);
    m_startDate = ShopDateUtils::startOfDayIraq(first);
    m_endDate = ShopDateUtils::endOfDayIraq(last);
    loadData();
}

void ProductProfitabilityScreen::openPicker()
{
    const QDate today = ShopDateUtils::iraqDate(m_services.clock->now().toDateTime());
    // The default period ends with the month, which can lie after the last day the calendar
    // allows, so the shown end is cut to today: on 10 March, a period to 31 March opens with 10
    // March. The stored period changes only when the dialog is accepted.
    DateRangePickerDialog picker(QDate(2020, 1, 1), today, ShopDateUtils::iraqDate(m_startDate),
                                 std::min(today, ShopDateUtils::iraqDate(m_endDate)), this);
    if (picker.exec() == QDialog::Accepted)
        pickDays(picker.startDate(), picker.endDate());
}

// Reorders the figures already loaded, without a new read, and starts the list again from its
// first page. A field chosen while a load is running also holds for its result, since runLoad()
// reads m_sortField after its wait.
void ProductProfitabilityScreen::setSortField(SortField field)
{
    m_sortField = field;
    QList<ProductStats> sorted = m_stats;
    applySort(sorted, m_sortField);
    m_stats = std::move(sorted);
    redraw();
}

void ProductProfitabilityScreen::loadData()
{
    // Without a loaded shop nothing changes on screen, but a range picked beforehand is already
    // stored, so the first load that does start uses it.
    const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::none();
    if (shop.status != LoadStatus::loaded || !shop.shop)
        return;
    m_firstLoadDone = true;
    m_isLoading = true;
    m_error.reset();
    // The number identifies this load in the sequence. A user can pick another range before the
    // answer arrives, and runLoad() hands the number back to learn whether its result may still be
    // shown.
    const int load = m_loads.begin();
    redraw();
    // Everything the load needs is passed by value, so a later change of dates cannot alter a
    // running load, and its callbacks stay alive if the screen is closed meanwhile.
    startDetached(runLoad(QPointer<ProductProfitabilityScreen>(this), load, m_services, shop.shop->id, m_startDate,
                          m_endDate),
                  u"product profitability"_s);
}

QCoro::Task<void> ProductProfitabilityScreen::runLoad(QPointer<ProductProfitabilityScreen> self, int load,
                                                      Services services, QString shopId, QDateTime start,
                                                      QDateTime end)
{
    try {
        const SalesPeriodData period = co_await services.period(shopId, start, end);
        // The screen can be destroyed during the wait, so the pointer is tested before m_loads is
        // touched. A result that finish() turns down is dropped without changing the page.
        if (!self || !self->m_loads.finish(load))
            co_return;
        // Without a currentRate callback the figures are worked out with a rate of 0. The rate is
        // read after the wait, so it is the one in force when the data arrived.
        QList<ProductStats> stats =
            productStatsOf(ProductSalesFigures::of(period, services.currentRate ? services.currentRate() : 0));
        applySort(stats, self->m_sortField);
        // The totals are summed over the whole list, not just the cards made so far, and losses
        // reduce the profit: products at 500 and -200 give 300.
        double revenue = 0;
        double profit = 0;
        for (const ProductStats &s : std::as_const(stats)) {
            revenue += s.revenue;
            profit += s.profit();
        }
        self->m_stats = std::move(stats);
        self->m_totalRevenue = revenue;
        self->m_totalProfit = profit;
        self->m_fromThisMachineOnly = period.fromThisMachineOnly;
        self->m_isLoading = false;
        self->redraw();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The failure is logged before the checks below, so it leaves a trace even when the screen
        // is gone or the load no longer counts. Only the shop id and the exception are used,
        // neither of which needs the screen.
        qCWarning(lcProductProfitability).noquote()
            << "the product profitability of" << shopId << "was not loaded:" << describeException(error);
        if (!self || !self->m_loads.finish(load))
            co_return;
        // The figures of the last successful load stay in m_stats; they do not show, because
        // redraw() looks at the error first.
        self->m_error = ErrorMapper::getFriendlyMessage(error);
        self->m_isLoading = false;
        self->redraw();
    }
}

// The order of the tests matters: m_stats keeps the previous figures during a reload and after a
// failure, so loading and error have to be ruled out before the figures are shown. The empty page
// is left for a finished load without products.
void ProductProfitabilityScreen::redraw()
{
    m_notice->setVisible(!m_isLoading && !m_error && m_fromThisMachineOnly);
    for (qsizetype i = 0; i < m_sortChips.size(); ++i)
        m_sortChips[i]->setChecked(sortFieldOrder()[i] == m_sortField);
    if (m_isLoading) {
        m_body = Body::loading;
        m_pages->setCurrentWidget(m_skeleton);
    } else if (m_error) {
        m_body = Body::error;
        m_errorText->setText(*m_error);
        m_pages->setCurrentWidget(m_errorPage);
    } else if (!m_stats.isEmpty()) {
        // Set before fillList(), because moving the scroll bar there can call the scroll handler,
        // which reads m_body.
        m_body = Body::report;
        m_periodChip->setText(u"📅  "_s + dayText(m_startDate) + u" — "_s + dayText(m_endDate));
        m_totalRevenueLabel->setText(money(m_totalRevenue));
        m_totalRevenueLabel->setStyleSheet(u"color: %1; font-weight: bold; font-size: 16px;"_s.arg(kOrange));
        m_totalProfitLabel->setText(money(m_totalProfit));
        m_totalProfitLabel->setStyleSheet(
            u"color: %1; font-weight: bold; font-size: 16px;"_s.arg(m_totalProfit >= 0 ? kGreen : kRed));
        fillList();
        m_pages->setCurrentWidget(m_reportPage);
    } else {
        m_body = Body::empty;
        m_pages->setCurrentWidget(m_emptyPage);
    }
}

void ProductProfitabilityScreen::fillList()
{
    // Deleting a card also takes it out of the layout, so only the closing stretch remains. The
    // delete is immediate, so old and new cards are never in the list together.
    for (ProductProfitCard *card : std::as_const(m_cards))
        delete card;
    // Cleared before the bar moves: setValue() can run the scroll handler at once, and
    // showMoreCards() takes the next product's index from the size of this list, which must not
    // count deleted cards.
    m_cards.clear();
    m_listScroll->verticalScrollBar()->setValue(0);
    showMoreCards();
}

void ProductProfitabilityScreen::showMoreCards()
{
    // A shop's year can hold thousands of products: the cards are made a page at a time, as the
    // list is scrolled to its end, never all at once.
    QWidget *holder = m_list->parentWidget();
    // The cards made so far tell where to go on, and the end is capped at the number of products.
    // If a page were 30 cards, 70 products would come as 30, 30 and 10, and a further call would
    // add none.
    const qsizetype until = std::min(m_stats.size(), m_cards.size() + kCardsPerPage);
    for (qsizetype i = m_cards.size(); i < until; ++i) {
        auto *card = new ProductProfitCard(static_cast<int>(i) + 1, m_stats[i], holder);
        // The place before the stretch: with the stretch alone the count is 1 and the first card
        // goes to index 0, the next to index 1, so the cards keep the order of m_stats.
        m_list->insertWidget(m_list->count() - 1, card);
        m_cards.append(card);
    }
}

} // namespace norvale
