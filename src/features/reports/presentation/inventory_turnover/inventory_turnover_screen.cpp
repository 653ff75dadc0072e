/*
 * Rates how fast a shop's stock sells by dividing the cost of goods sold in a period by the value
 * of the stock now held, per product and overall. The chips, the date dialog and the retry button
 * lead to _loadData, whose detached coroutine reads sales and then products, hands both to
 * computeRows and stores rows and totals in the members. From those members redraw chooses among
 * four stacked pages. The period lives in m_start and m_end as points in time, and a request
 * counter discards answers that a newer load has overtaken.
 */
#include "features/reports/presentation/inventory_turnover/inventory_turnover_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/products/data/product_repository.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "features/reports/presentation/report_title_bar.h"
#include "features/sales/data/sales_repository.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/friendly_empty_state.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcTurnover, "norvale.reports.inventory_turnover")

namespace norvale {

namespace {

const QString kIqd = u"IQD"_s;
const QDate kFirstSelectable(2020, 1, 1);
constexpr qint64 kDayMs = 86'400'000;

// The label belongs to the given parent and is deleted with it, which is how the cards free their
// boxes.
QLabel *boxLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(style);
    return label;
}

} // namespace

// Counts the full days elapsed and adds one for the day in progress. From 1 March 00:00 to 31
// March 23:59:59 there are 30 full days, giving 31; a single day gives 0 + 1. The end must lie
// inside the last day, as the following midnight would count one day more.
int InventoryTurnoverScreen::daysInPeriod(const QDateTime &start, const QDateTime &end)
{
    return int(start.msecsTo(end) / kDayMs) + 1;
}

QString InventoryTurnoverScreen::quantityText(double value)
{
    return value == std::floor(value) ? QString::number(qint64(value)) : QString::number(value, 'f', 1);
}

// Works on its arguments alone. Selling 10 units that cost 500 gives a cost of 5000; with 4 units
// in stock at 500, worth 2000, the turnover is 2.5, and over 30 days that makes 30 / 2.5 = 12 days
// of stock. A product without a sale line in the period gets no row.
QList<TurnoverRow> InventoryTurnoverScreen::computeRows(const QList<Sale> &sales, const QList<Product> &products,
                                                        int days)
{
    QHash<QString, qsizetype> at;
    // Grows in step with accs, so order.at(i) is the product id of accs.at(i).
    QStringList order;
    QList<TurnoverAccumulator> accs;
    for (const Sale &sale : sales) {
        for (const CartItem &line : sale.items) {
            // The cost recorded on the sale line, not today's price. A line without one adds its
            // units but no cost.
            const double cost = line.costInPrimaryCurrency.value_or(0);
            auto slot = at.constFind(line.productId);
            if (slot == at.cend()) {
                slot = at.insert(line.productId, accs.size());
                // The name comes from the first sale line seen for the product, so a product that
                // is not in the list still has one.
                accs.append({line.name, 0, 0});
                order.append(line.productId);
            }
            TurnoverAccumulator &acc = accs[*slot];
            acc.cogs += line.quantity * cost;
            acc.unitsSold += line.quantity;
        }
    }
    // Points into the caller's list, which is not modified here, so the addresses hold until the
    // rows are built.
    QHash<QString, const Product *> byId;
    for (const Product &p : products) {
        if (p.id)
            byId.insert(*p.id, &p);
    }
    QList<TurnoverRow> rows;
    for (qsizetype i = 0; i < accs.size(); ++i) {
        TurnoverRow row;
        row.productId = order.at(i);
        row.productName = accs.at(i).productName;
        row.cogs = accs.at(i).cogs;
        row.unitsSold = accs.at(i).unitsSold;
        // A sold product missing from the list keeps the row's initial stock figures and still
        // gets a row.
        if (const Product *p = byId.value(row.productId, nullptr)) {
            // The stock is stored with its sign for display, and only the value below is floored:
            // -3 units show as -3 but are worth 0.
            row.stock = p->stock;
            // A negative stock is no stock held: it neither has value nor lowers the total.
            row.stockValue = std::max(0, p->stock) * p->costPriceInPrimaryCurrency.value_or(0);
        }
        // Without stock value there is nothing to divide by, so the row gets the infinite marker,
        // which the sort and the cards detect with std::isinf.
        row.turnover = row.stockValue > 0 ? row.cogs / row.stockValue : TurnoverRow::kInfinite;
        // Two cases have no day count. A turnover of 0 would divide by zero, and an infinite one
        // would give 0 days, a plausible-looking but meaningless number. Both get the marker and
        // are shown as a dash.
        row.daysOfStock = row.turnover > 0 && std::isfinite(row.turnover) ? days / row.turnover : TurnoverRow::kInfinite;
        rows.append(row);
    }
    // Infinite turnovers come first and the rest follow from high to low, such as ∞, 2.5, 0.4. Two
    // infinite rows compare as equal, and the stable sort leaves them in the order their products
    // first appeared in the sales.
    std::stable_sort(rows.begin(), rows.end(), [](const TurnoverRow &a, const TurnoverRow &b) {
        const bool ai = std::isinf(a.turnover);
        const bool bi = std::isinf(b.turnover);
        if (ai != bi)
            return ai;
        return !ai && a.turnover > b.turnover;
    });
    return rows;
}

// Unlike the product read, the sales read takes the period, so choosing the sales that fall in it
// is left to the repository. The captured shared pointers keep both repositories alive while a
// load is running; the bare shop pointer must outlive the screen.
InventoryTurnoverScreen::InventoryTurnoverScreen(ProviderContainer &container, QWidget *parent)
    : InventoryTurnoverScreen(
          [&container] {
              Services s;
              s.shop = container.read(currentShopSourceProvider).get();
              const std::shared_ptr<SalesRepository> sales = container.read(salesRepositoryProvider);
              s.sales = [sales](QString shopId, QDateTime start, QDateTime end) {
                  return sales->getSalesForDateRange(std::move(shopId), std::move(start), std::move(end));
              };
              const std::shared_ptr<ProductRepository> products = container.read(productRepositoryProvider);
              s.products = [products](QString shopId) { return products->getProducts(std::move(shopId)); };
              s.clock = container.read(clockProvider);
              return s;
          }(),
          parent)
{
}

// Creates the pages, the three tiles and the chips once. Later loads only change the tile texts
// and rebuild the cards.
InventoryTurnoverScreen::InventoryTurnoverScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"InventoryTurnoverScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    // The marked chip's own period: the 1st of this Iraq month to today.
    const ReportDateRange month = ReportDateRange::forPreset(ReportQuickRange::thisMonth, *m_services.clock);
    m_start = month.start;
    m_end = month.end;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new ReportTitleBar(kTitle, QColor(0x00, 0x79, 0x6B), this);
    m_dateButton = new QToolButton(bar);
    m_dateButton->setIcon(MaterialIcons::icon(u"date_range"_s, Qt::white, 22));
    m_dateButton->setIconSize(QSize(22, 22));
    m_dateButton->setToolTip(u"تحديد نطاق التاريخ"_s);
    m_dateButton->setAutoRaise(true);
    m_dateButton->setMinimumSize(40, 40);
    connect(m_dateButton, &QToolButton::clicked, this, &InventoryTurnoverScreen::_pickDateRange);
    bar->actions()->addWidget(m_dateButton);
    column->addWidget(bar);

    // The callback goes through m_chips, which is assigned when this constructor call returns, so
    // it relies on being called later than that.
    m_chips = new ReportQuickRangeChips(
        ReportQuickRange::thisMonth,
        [this](const ReportDateRange &range) {
            // Marks the chosen chip and stores its period before loading, because _loadData copies
            // m_start and m_end when it starts.
            m_chips->setSelected(range.preset);
            m_start = range.start;
            m_end = range.end;
            _loadData();
        },
        true, *m_services.clock, this);
    column->addWidget(m_chips);

    m_stack = new QStackedWidget(this);
    // Pages are selected by number in redraw, so this order is fixed: skeleton 0, error 1, rows 2,
    // empty 3.
    m_stack->addWidget(new ReportTableSkeleton(6, m_stack));
    auto *errorPage = new QWidget(m_stack);
    {
        auto *c = new QVBoxLayout(errorPage);
        c->addStretch(1);
        c->addWidget(MaterialIcons::label(u"error_outline"_s, QColor(0xC6, 0x28, 0x28), 56, errorPage), 0, Qt::AlignHCenter);
        m_errorText = new QLabel(errorPage);
        m_errorText->setAlignment(Qt::AlignCenter);
        m_errorText->setWordWrap(true);
        c->addWidget(m_errorText);
        m_retry = new QPushButton(u"إعادة المحاولة"_s, errorPage);
        connect(m_retry, &QPushButton::clicked, this, &InventoryTurnoverScreen::_loadData);
        c->addWidget(m_retry, 0, Qt::AlignHCenter);
        c->addStretch(1);
    }
    m_stack->addWidget(errorPage);
    auto *scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rowsPage = new QWidget(scroll);
    auto *page = new QVBoxLayout(m_rowsPage);
    page->setContentsMargins(14, 12, 14, 14);
    page->setSpacing(10);
    m_periodChip = new QLabel(m_rowsPage);
    m_periodChip->setStyleSheet(u"background:#E0F2F1; color:#004D40; border-radius:12px; padding:4px 12px;"_s);
    page->addWidget(m_periodChip, 0, Qt::AlignRight);
    auto *tiles = new QHBoxLayout();
    // showRows fills the tiles by position, so this order has to stay cost of sales, stock value,
    // turnover.
    const struct {
        QString label;
        QColor colour;
    } tileLooks[] = {{u"تكلفة المبيعات"_s, QColor(0x00, 0x79, 0x6B)},
                     {u"قيمة المخزون"_s, QColor(0x39, 0x49, 0xAB)},
                     {u"معدل الدوران"_s, QColor(0xEF, 0x6C, 0x00)}};
    for (const auto &look : tileLooks) {
        auto *tile = new QFrame(m_rowsPage);
        tile->setObjectName(u"turnoverTile"_s);
        tile->setStyleSheet(u"#turnoverTile { background:rgba(%1,%2,%3,30); border-radius:12px; }"_s.arg(look.colour.red())
                                .arg(look.colour.green())
                                .arg(look.colour.blue()));
        auto *c = new QVBoxLayout(tile);
        auto *value = boxLabel(QString(), u"font-weight:bold; font-size:15px; color:%1;"_s.arg(look.colour.name()), tile);
        // The width hint is ignored so that a long amount cannot push the three tiles out of their
        // equal widths.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        c->addWidget(value);
        c->addWidget(boxLabel(look.label, u"color:#616161; font-size:12px;"_s, tile));
        m_tileValues.append(value);
        tiles->addWidget(tile, 1);
    }
    page->addLayout(tiles);
    auto *note = new QLabel(u"معدل الدوران = تكلفة المبيعات ÷ قيمة المخزون الحالي. كلما زاد المعدل كلما تسارع بيع المخزون."_s,
                            m_rowsPage);
    note->setWordWrap(true);
    note->setStyleSheet(u"color:#616161; font-size:12px;"_s);
    page->addWidget(note);
    m_list = new QVBoxLayout();
    m_list->setSpacing(8);
    page->addLayout(m_list);
    page->addStretch(1);
    scroll->setWidget(m_rowsPage);
    m_stack->addWidget(scroll);
    auto *emptyPage = new QWidget(m_stack);
    auto *emptyColumn = new QVBoxLayout(emptyPage);
    m_empty = new FriendlyEmptyState({u"📦"_s, u"ما في بيانات"_s, u"ما سُجلت أي مبيعات في هذه الفترة"_s, QString(), {}, false},
                                     emptyPage);
    emptyColumn->addWidget(m_empty);
    m_stack->addWidget(emptyPage);
    column->addWidget(m_stack, 1);
    // Puts the empty page up before the first load, and it remains when the shop is not known.
    redraw();
    // Queued, so the load starts from the event loop after the constructor has returned, and
    // whoever created the screen can connect to loaded() first.
    QMetaObject::invokeMethod(this, &InventoryTurnoverScreen::_loadData, Qt::QueuedConnection);
}

// Covers both days whole, from the start of the first to the end of the last. A last day before
// the first is replaced by the first, leaving one day.
void InventoryTurnoverScreen::setDays(QDate first, QDate last)
{
    m_start = ShopDateUtils::startOfDayIraq(first);
    m_end = ShopDateUtils::endOfDayIraq(last < first ? first : last);
    _loadData();
}

void InventoryTurnoverScreen::_pickDateRange()
{
    const QDate today = ShopDateUtils::todayInIraq(*m_services.clock).date();
    // The stored moments are turned into Iraq dates first, so the dialog shows the shop's calendar
    // day whatever the device's time zone.
    const QDate first = std::clamp(ShopDateUtils::iraqDate(m_start), kFirstSelectable, today);
    // Uses the clamped first day as its lower bound, which keeps the bounds in order and the two
    // dates of the dialog too.
    const QDate last = std::clamp(ShopDateUtils::iraqDate(m_end), first, today);
    auto *picker = new DateRangePickerDialog(kFirstSelectable, today, first, last, this);
    // Closing deletes the dialog, and the QPointer in m_picker clears itself, so no cleanup is
    // needed here.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    m_picker = picker;
    // The screen is the context object, so the connection ends with it and the lambda cannot run
    // on a destroyed screen.
    connect(picker, &QDialog::accepted, this, [this, picker] { setDays(picker->startDate(), picker->endDate()); });
    picker->open();
}

// Returns before touching state when there is no shop. Otherwise it shows the skeleton at once and
// finishes later in the coroutine.
void InventoryTurnoverScreen::_loadData()
{
    const std::optional<QString> shopId = currentShopId(m_services.shop);
    if (!shopId)
        return;
    // A load remembers its number and compares it after every wait. With a second chip pressed
    // during load 4, the counter is at 5 and load 4 gives up.
    const quint64 request = ++m_requests;
    ++m_loads;
    m_isLoading = true;
    m_error.reset();
    redraw();
    // The period, shop and services travel as parameters, which the coroutine keeps in its frame;
    // a capture would be lost with the temporary lambda at the first suspension.
    startDetached(
        [](QPointer<InventoryTurnoverScreen> self, Services services, QString shop, QDateTime start, QDateTime end,
           quint64 asked) -> QCoro::Task<void> {
            // An unset optional means failure, while a set but empty list is a good answer that
            // leads to the empty page.
            std::optional<QList<TurnoverRow>> rows;
            QString failure;
            try {
                const QList<Sale> sales = co_await services.sales(shop, start, end);
                // self may be null or the period changed by the time the read returns, so this
                // test precedes further use of the screen.
                if (!self || asked != self->m_requests)
                    co_return;
                const QList<Product> products = co_await services.products(shop);
                if (!self || asked != self->m_requests)
                    co_return;
                rows = computeRows(sales, products, daysInPeriod(start, end));
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
                qCWarning(lcTurnover) << "turnover not read:" << e.what();
            }
            // Repeated because an exception from either read skips the checks inside the try
            // block.
            if (!self || asked != self->m_requests)
                co_return;
            self->m_isLoading = false;
            if (rows) {
                self->m_rows = std::move(*rows);
                self->m_totalCost = 0;
                self->m_totalStockValue = 0;
                // Summed over the rows, so the stock value covers just the products sold in the
                // period and not the whole catalogue.
                for (const TurnoverRow &r : std::as_const(self->m_rows)) {
                    self->m_totalCost += r.cogs;
                    self->m_totalStockValue += r.stockValue;
                }
                // The ratio of the totals, not the mean of the rows' rates: 9000 of cost over 3000
                // of stock gives 3. Without stock value it is 0, where a single row would be
                // infinite.
                self->m_overall = self->m_totalStockValue > 0 ? self->m_totalCost / self->m_totalStockValue : 0;
            } else {
                self->m_error = failure;
            }
            self->redraw();
            // Comes after the members and the page are up to date, for a failure as well as a
            // success.
            Q_EMIT self->loaded();
        }(QPointer<InventoryTurnoverScreen>(this), m_services, *shopId, m_start, m_end, request),
        u"turnover"_s);
}

// The tiles exist from construction on, so there are three entries even before a load, then with
// empty texts.
QStringList InventoryTurnoverScreen::tileValues() const
{
    QStringList out;
    for (QLabel *l : m_tileValues)
        out.append(l->text());
    return out;
}

// Called from redraw when there are rows. It refreshes the texts of the lasting widgets and
// rebuilds the cards from scratch.
void InventoryTurnoverScreen::showRows()
{
    // Counted with the same function the load used, so the days shown match those behind the
    // days-of-stock figures.
    const int days = daysInPeriod(m_start, m_end);
    m_periodChip->setText(u"📅 "_s + ShopDateUtils::iraqDate(m_start).toString(u"d/M/yyyy"_s) + u" — "_s
                          + ShopDateUtils::iraqDate(m_end).toString(u"d/M/yyyy"_s) + u"  ("_s + QString::number(days)
                          + u" يوم)"_s);
    m_tileValues.at(0)->setText(formatAmount(m_totalCost, kIqd));
    m_tileValues.at(1)->setText(formatAmount(m_totalStockValue, kIqd));
    m_tileValues.at(2)->setText(QString::number(m_overall, 'f', 2));
    // Each card is deleted along with its child labels, then the layout item that takeAt released
    // to us.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_cardLines.clear();
    for (int i = 0; i < m_rows.size(); ++i) {
        const TurnoverRow &r = m_rows.at(i);
        auto *card = new QFrame(m_rowsPage);
        card->setObjectName(u"turnoverCard"_s);
        card->setStyleSheet(u"#turnoverCard { background:#FFFFFF; border:1px solid #E0E0E0; border-radius:10px; }"_s);
        auto *c = new QVBoxLayout(card);
        auto *top = new QHBoxLayout();
        auto *rank = boxLabel(QString::number(i + 1), u"background:#B2DFDB; color:#004D40; border-radius:14px; font-weight:bold;"_s, card);
        rank->setFixedSize(28, 28);
        top->addWidget(rank);
        auto *name = new QLabel(r.productName, card);
        name->setStyleSheet(u"font-weight:bold;"_s);
        name->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
        top->addWidget(name, 1);
        // The same test that makes the turnover infinite in computeRows, so the badge and the ∞
        // text appear together. It holds when the stock is zero or negative as well as when the
        // cost is missing.
        const bool noCost = !(r.stockValue > 0);
        if (noCost)
            top->addWidget(boxLabel(u"بدون تكلفة"_s, u"background:#FFE0B2; color:#E65100; border-radius:8px; padding:1px 8px; font-size:12px;"_s, card));
        c->addLayout(top);
        // Five entries in the order of the labels below, as the loop pairs them by index. The
        // infinite cases are caught before the numbers are formatted, because std::llround has no
        // meaningful result for infinity.
        const QStringList values{quantityText(r.unitsSold), quantityText(r.stock), formatAmount(r.cogs, kIqd),
                                 std::isinf(r.turnover) ? u"∞ (لا مخزون)"_s : QString::number(r.turnover, 'f', 2),
                                 std::isinf(r.daysOfStock) ? u"—"_s
                                                           : QString::number(qint64(std::llround(r.daysOfStock))) + u" يوم"_s};
        const QStringList labels{u"مباع"_s, u"مخزون"_s, u"تكلفة"_s, u"دوران"_s, u"أيام"_s};
        auto *boxes = new QGridLayout();
        for (int b = 0; b < 5; ++b) {
            boxes->addWidget(boxLabel(labels.at(b), u"color:#757575; font-size:11px;"_s, card), 0, b);
            boxes->setColumnStretch(b, 1);
            auto *value = boxLabel(values.at(b), u"font-weight:bold; font-size:13px;"_s, card);
            // Narrow cards wrap a long amount instead of cutting it; a signed stock keeps its
            // minus sign in front.
            value->setWordWrap(true);
            value->setLayoutDirection(Qt::LeftToRight);
            value->setToolTip(values.at(b));
            boxes->addWidget(value, 1, b);
        }
        c->addLayout(boxes);
        m_list->addWidget(card);
        // Built from the strings in the boxes, with the badge text added when the card has one, so
        // the line mirrors the card.
        m_cardLines.append(r.productName + (noCost ? u" | بدون تكلفة"_s : QString()) + u" | "_s + values.join(u" | "_s));
    }
}

// Loading is tested first and the error second, because rows from an earlier load are still in
// m_rows during both.
void InventoryTurnoverScreen::redraw()
{
    if (m_isLoading) {
        m_body = Body::loading;
        m_stack->setCurrentIndex(0);
    } else if (m_error) {
        m_body = Body::error;
        m_errorText->setText(*m_error);
        m_stack->setCurrentIndex(1);
    } else if (!m_rows.isEmpty()) {
        m_body = Body::rows;
        showRows();
        m_stack->setCurrentIndex(2);
    } else {
        m_body = Body::empty;
        m_stack->setCurrentIndex(3);
    }
}

} // namespace norvale
