/*
 * Sums the stock a shop lost through downward adjustments over a range of Iraq days and shows it
 * as three tiles above a ranked list of products. The retry button, a new range and the queued
 * first load go through _loadData, which sends a detached coroutine off with copies of what it
 * needs. Its answer passes through computeShrinkage into the members, and redraw then picks one of
 * four stacked pages from those members alone. The request counter ties an answer to the load that
 * asked for it, so a late one is dropped.
 */
#include "features/reports/presentation/inventory_shrinkage/inventory_shrinkage_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/products/data/product_repository.h"
#include "features/reports/presentation/report_title_bar.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/unified_loading.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcShrinkage, "norvale.reports.inventory_shrinkage")

namespace norvale {

namespace {

const QString kIqd = u"IQD"_s;
// Both the earliest day the picker offers and the lower bound used when the stored range is
// clamped for it.
const QDate kFirstSelectable(2020, 1, 1);

QString dayText(QDate day)
{
    return day.toString(u"d/M/yyyy"_s);
}

// Carries the finished figures out of the coroutine in one piece, so the screen's members change
// only once the whole sum has succeeded.
struct Computed {
    QList<ShrinkageRow> rows;
    double totalValue = 0;
    int totalUnits = 0;
};

// Filters, groups by product id, then ranks by value. Two movements of -3 and -2 for a product
// costing 500 become one row of 5 units worth 2500.
Computed computeShrinkage(const QList<Product> &products, const InventoryShrinkageScreen::Movements &movements,
                          const Timestamp &from, const Timestamp &before)
{
    // Bare pointers into the shared movements: they stay valid because the caller's list outlives
    // this call. Null entries are dropped by the filter below.
    QList<const InventoryMovement *> kept;
    for (const auto &m : movements) {
        // Only downward adjustments, whatever their reason: sales and the rest are not shrinkage.
        if (m && m->type == InventoryMovementType::adjustmentOut && m->timestamp >= from && m->timestamp < before)
            kept.append(m.get());
    }
    // Newest first decides which product gets the earlier slot in accs. The stable sort by value
    // further down keeps that order for ties, so of two products with equal loss the more recently
    // adjusted one ranks higher.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const InventoryMovement *a, const InventoryMovement *b) { return a->timestamp > b->timestamp; });
    // Today's cost and name by product id. A product without a stored cost counts as 0, so its
    // units still reach the totals while its value stays 0. Should an id occur twice, the later
    // entry replaces the earlier.
    QHash<QString, QPair<double, QString>> costAndName;
    costAndName.reserve(products.size());
    for (const Product &p : products) {
        if (p.id)
            costAndName.insert(*p.id, {p.costPriceInPrimaryCurrency.value_or(0), p.name});
    }
    QHash<QString, qsizetype> at;
    QList<ShrinkageAcc> accs;
    for (const InventoryMovement *m : std::as_const(kept)) {
        // The sign is dropped, so a change stored as -3 or as 3 adds 3 lost units.
        const int units = std::abs(m->quantityChange);
        const auto known = costAndName.constFind(m->productId);
        // A movement may name a product that is not in the list. It is still counted, at cost 0
        // and with its id standing in for the name.
        const double unitCost = known != costAndName.cend() ? known->first : 0;
        // The hash holds an index into accs, not a pointer, because a later append may move the
        // elements.
        auto slot = at.constFind(m->productId);
        if (slot == at.cend()) {
            slot = at.insert(m->productId, accs.size());
            accs.append({known != costAndName.cend() ? known->second : m->productId, 0, 0});
        }
        // Taken after the append above; a reference taken before it could be left dangling when
        // the list grows.
        ShrinkageAcc &acc = accs[*slot];
        acc.units += units;
        acc.value += units * unitCost;
    }
    Computed out;
    for (const ShrinkageAcc &acc : std::as_const(accs))
        out.rows.append({acc.productName, acc.units, acc.value});
    // Largest loss first; the cards take their rank number straight from this order.
    std::stable_sort(out.rows.begin(), out.rows.end(),
                     [](const ShrinkageRow &a, const ShrinkageRow &b) { return a.value > b.value; });
    // The totals come from the finished rows, so the tiles agree with the cards below them.
    for (const ShrinkageRow &r : std::as_const(out.rows)) {
        out.totalValue += r.value;
        out.totalUnits += r.units;
    }
    return out;
}

} // namespace

// Builds the services from the container and delegates to the other constructor. The lambdas
// capture the repositories as shared pointers, which keeps them alive as long as some copy of the
// services exists. The shop source is a bare pointer, so it has to outlive the screen.
InventoryShrinkageScreen::InventoryShrinkageScreen(ProviderContainer &container, QWidget *parent)
    : InventoryShrinkageScreen(
          [&container] {
              Services s;
              s.shop = container.read(currentShopSourceProvider).get();
              const std::shared_ptr<ProductRepository> products = container.read(productRepositoryProvider);
              s.products = [products](QString shopId) { return products->getProducts(std::move(shopId)); };
              const std::shared_ptr<InventoryRepository> inventory = container.read(inventoryRepositoryProvider);
              s.movements = [inventory](QString shopId) {
                  return inventory->getAllInventoryMovementsShared(std::move(shopId));
              };
              s.clock = container.read(clockProvider);
              return s;
          }(),
          parent)
{
}

// Builds the widget tree once; later loads replace only the tiles and the cards. The clock must be
// set, as it is read right away for the default range.
InventoryShrinkageScreen::InventoryShrinkageScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"InventoryShrinkageScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    // The current Iraq month, first to last day.
    const QDate today = ShopDateUtils::todayInIraq(*m_services.clock).date();
    m_startDate = QDate(today.year(), today.month(), 1);
    // The last day comes from the month itself, so in February 2024 the range is 1 to 29.
    m_endDate = QDate(today.year(), today.month(), today.daysInMonth());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new ReportTitleBar(kTitle, QColor(0xB7, 0x1C, 0x1C), this);
    m_dateButton = new QToolButton(bar);
    m_dateButton->setObjectName(u"shrinkageDateButton"_s);
    m_dateButton->setIcon(MaterialIcons::icon(u"date_range"_s, Qt::white, 22));
    m_dateButton->setIconSize(QSize(22, 22));
    m_dateButton->setToolTip(u"تحديد نطاق التاريخ"_s);
    m_dateButton->setAutoRaise(true);
    m_dateButton->setMinimumSize(40, 40);
    connect(m_dateButton, &QToolButton::clicked, this, &InventoryShrinkageScreen::_pickDateRange);
    bar->actions()->addWidget(m_dateButton);
    column->addWidget(bar);

    // The order of the addWidget calls fixes the page indices: spinner 0, error 1, rows 2, empty
    // 3. redraw selects the last two by number, so a page inserted earlier would shift them.
    m_stack = new QStackedWidget(this);
    m_spinner = new UnifiedLoading(m_stack);
    m_stack->addWidget(m_spinner);

    m_errorPage = new QWidget(m_stack);
    {
        auto *c = new QVBoxLayout(m_errorPage);
        c->addStretch(1);
        c->addWidget(MaterialIcons::label(u"error_outline"_s, QColor(0xC6, 0x28, 0x28), 56, m_errorPage), 0,
                     Qt::AlignHCenter);
        m_errorText = new QLabel(m_errorPage);
        m_errorText->setAlignment(Qt::AlignCenter);
        m_errorText->setWordWrap(true);
        c->addWidget(m_errorText);
        m_retry = new QPushButton(u"إعادة المحاولة"_s, m_errorPage);
        connect(m_retry, &QPushButton::clicked, this, &InventoryShrinkageScreen::_loadData);
        c->addWidget(m_retry, 0, Qt::AlignHCenter);
        c->addStretch(1);
    }
    m_stack->addWidget(m_errorPage);

    auto *scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rowsPage = new QWidget(scroll);
    auto *page = new QVBoxLayout(m_rowsPage);
    page->setContentsMargins(14, 12, 14, 14);
    page->setSpacing(10);
    m_rangeChip = new QLabel(m_rowsPage);
    m_rangeChip->setObjectName(u"shrinkageRangeChip"_s);
    m_rangeChip->setStyleSheet(u"background:#FFEBEE; color:#B71C1C; border-radius:12px; padding:4px 12px;"_s);
    page->addWidget(m_rangeChip, 0, Qt::AlignRight);
    m_tilesHost = new QVBoxLayout();
    page->addLayout(m_tilesHost);
    m_list = new QVBoxLayout();
    m_list->setSpacing(8);
    page->addLayout(m_list);
    page->addStretch(1);
    scroll->setWidget(m_rowsPage);
    m_stack->addWidget(scroll);

    auto *emptyPage = new QWidget(m_stack);
    m_emptyHost = new QVBoxLayout(emptyPage);
    // The title is fixed here, while the message is left for redraw because it names the current
    // range.
    m_empty = new FriendlyEmptyState({u"✅"_s, kEmptyTitle, QString(), QString(), {}, false}, emptyPage);
    m_emptyHost->addWidget(m_empty);
    m_stack->addWidget(emptyPage);
    column->addWidget(m_stack, 1);
    // Nothing is loaded yet, so this shows the empty page. It stays up when there is no shop,
    // since _loadData then returns without changing anything.
    redraw();

    // The first load once the first frame is on screen.
    QMetaObject::invokeMethod(this, &InventoryShrinkageScreen::_loadData, Qt::QueuedConnection);
}

// Days and months are not padded: March 2024 reads "1/3/2024 — 31/3/2024".
QString InventoryShrinkageScreen::rangeText() const
{
    return dayText(m_startDate) + u" — "_s + dayText(m_endDate);
}

// A reversed range shrinks to its first day: 10 March to 5 March is stored as 10 March alone. The
// order is thus settled before the range reaches the time bounds.
void InventoryShrinkageScreen::setRange(QDate first, QDate last)
{
    m_startDate = first;
    m_endDate = last < first ? first : last;
    _loadData();
}

void InventoryShrinkageScreen::_pickDateRange()
{
    const QDate today = ShopDateUtils::todayInIraq(*m_services.clock).date();
    // The month's end lies after today on all but its last day: the dialog offers up to today.
    const QDate start = std::clamp(m_startDate, kFirstSelectable, today);
    // std::clamp needs its bounds in order, which holds because start was limited to today just
    // above. On 15 March the default range of 1 to 31 March opens as 1 to 15.
    const QDate end = std::clamp(m_endDate, start, today);
    auto *picker = new DateRangePickerDialog(kFirstSelectable, today, start, end, this);
    // The dialog deletes itself when closed. m_picker is a QPointer and turns null by itself then,
    // so picker() does not return a dead dialog.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    m_picker = picker;
    // Only acceptance is connected, so a cancelled dialog leaves the range and the rows as they
    // were.
    connect(picker, &QDialog::accepted, this, [this, picker] { setRange(picker->startDate(), picker->endDate()); });
    // open() returns at once, so the outcome arrives through the signal connected above.
    picker->open();
}

// Overlapping calls are allowed: an earlier load is not cancelled but finds itself outdated when
// it resumes.
void InventoryShrinkageScreen::_loadData()
{
    const std::optional<QString> shopId = currentShopId(m_services.shop);
    if (!shopId)
        return;
    // If load 1 is still waiting when a new range starts load 2, load 1 wakes up holding 1 against
    // a counter of 2 and ends without touching the screen.
    const quint64 request = ++m_requests;
    ++m_loads;
    m_isLoading = true;
    // The old error goes now, but the old rows stay in the members behind the spinner until a new
    // answer replaces them.
    m_error.reset();
    redraw();
    // Whole Iraq days: from the first day's midnight to before the midnight after the last day,
    // so a movement in the last second's fractions still counts.
    const Timestamp from = Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(m_startDate));
    const Timestamp before =
        Timestamp::fromDateTime(ShopDateUtils::startOfNextDayIraq(ShopDateUtils::startOfDayIraq(m_endDate)));
    // The lambda captures nothing and takes its data as parameters. A coroutine copies its
    // parameters into its own frame, whereas captures would live in the closure, which is gone
    // once this statement ends. The QPointer lets the coroutine notice that the screen was
    // destroyed, and the copied services remain usable after that.
    startDetached(
        [](QPointer<InventoryShrinkageScreen> self, Services services, QString shop, Timestamp start, Timestamp end,
           quint64 asked) -> QCoro::Task<void> {
            // Success is told by this optional being filled, not by the failure text, because an
            // exception's text may be empty.
            std::optional<Computed> computed;
            QString failure;
            try {
                const Movements movements = co_await services.movements(shop);
                // The screen can be destroyed or a newer load begun while the coroutine is
                // suspended, so self is tested after each wait before it is used. Leaving here
                // also spares the product read.
                if (!self || asked != self->m_requests)
                    co_return;
                const QList<Product> products = co_await services.products(shop);
                if (!self || asked != self->m_requests)
                    co_return;
                computed = computeShrinkage(products, movements, start, end);
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
                qCWarning(lcShrinkage) << "shrinkage not read:" << e.what();
            }
            // A closed screen or a newer load: this answer is no longer wanted.
            if (!self || asked != self->m_requests)
                co_return;
            // Reached by the newest load alone, so an outdated answer cannot take down the spinner
            // of the load that replaced it.
            self->m_isLoading = false;
            if (computed) {
                self->m_rows = std::move(computed->rows);
                self->m_totalValue = computed->totalValue;
                self->m_totalUnits = computed->totalUnits;
            } else {
                // Even an empty text fills the optional, so redraw still chooses the error page.
                self->m_error = failure;
            }
            self->redraw();
            // Sent after redraw, so a listener finds the new page in place. It follows a failed
            // load too, but not a superseded one.
            Q_EMIT self->loaded();
        }(QPointer<InventoryShrinkageScreen>(this), m_services, *shopId, from, before, request),
        u"shrinkage"_s);
}

// Also appends the value label to m_tileValues, so the order of calls sets the order that
// tileValues() reports. The caller places the returned tile in a layout.
QWidget *InventoryShrinkageScreen::_summaryTile(const QString &label, const QString &value, const QString &icon,
                                               const QColor &colour)
{
    auto *tile = new QFrame(m_rowsPage);
    tile->setObjectName(u"summaryTile"_s);
    QColor tint = colour;
    tint.setAlpha(30);
    // The "#summaryTile" selector limits the tinted background to the frame; a bare rule would
    // pass to the labels inside it.
    tile->setStyleSheet(u"#summaryTile { background:rgba(%1,%2,%3,%4); border-radius:12px; }"_s.arg(tint.red())
                            .arg(tint.green())
                            .arg(tint.blue())
                            .arg(tint.alpha()));
    auto *c = new QVBoxLayout(tile);
    c->setContentsMargins(10, 10, 10, 10);
    c->addWidget(MaterialIcons::label(icon, colour, 24, tile), 0, Qt::AlignHCenter);
    auto *valueLabel = new QLabel(value, tile);
    valueLabel->setObjectName(u"tileValue"_s);
    valueLabel->setAlignment(Qt::AlignCenter);
    valueLabel->setStyleSheet(u"font-weight:bold; font-size:15px;"_s);
    // Ignoring the width hint keeps a long amount from widening its tile and upsetting the equal
    // thirds; the tooltip holds the full text.
    valueLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    valueLabel->setToolTip(value);
    c->addWidget(valueLabel);
    auto *labelText = new QLabel(label, tile);
    labelText->setAlignment(Qt::AlignCenter);
    labelText->setStyleSheet(u"color:#757575; font-size:12px;"_s);
    c->addWidget(labelText);
    m_tileValues.append(valueLabel);
    return tile;
}

// Read from the live labels: the list is empty until rows have been shown once, and afterwards
// gives the last drawn tiles.
QStringList InventoryShrinkageScreen::tileValues() const
{
    QStringList out;
    for (QLabel *l : m_tileValues)
        out.append(l->text());
    return out;
}

QStringList InventoryShrinkageScreen::rowLines() const { return m_rowLines; }

// Throws away the previous tiles and cards and builds new ones from the members, so it can be
// called repeatedly.
void InventoryShrinkageScreen::showRows()
{
    m_rangeChip->setText(u"📅 "_s + rangeText());
    // takeAt hands the item over to the caller. The tiles sit one level down in a row layout, and
    // deleting a layout does not delete its widgets, so they are deleted first.
    while (QLayoutItem *item = m_tilesHost->takeAt(0)) {
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *inner = row->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item;
    }
    // The labels died with their tiles, so these pointers have to go before _summaryTile appends
    // new ones.
    m_tileValues.clear();
    auto *tiles = new QHBoxLayout();
    tiles->addWidget(_summaryTile(u"قيمة الهدر"_s, formatAmount(m_totalValue, kIqd), u"money_off"_s,
                                  QColor(0xC6, 0x28, 0x28)),
                     1);
    tiles->addWidget(_summaryTile(u"وحدات مفقودة"_s, QString::number(m_totalUnits) + u" وحدة"_s,
                                  u"remove_shopping_cart"_s, QColor(0xEF, 0x6C, 0x00)),
                     1);
    tiles->addWidget(_summaryTile(u"منتجات متأثرة"_s, QString::number(m_rows.size()), u"inventory"_s,
                                  QColor(0x15, 0x65, 0xC0)),
                     1);
    m_tilesHost->addLayout(tiles);

    // The cards lie directly in this layout, so one level is enough; deleting a card takes its
    // labels and inner layout with it.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rowLines.clear();
    for (int i = 0; i < m_rows.size(); ++i) {
        const ShrinkageRow &r = m_rows.at(i);
        auto *card = new QFrame(m_rowsPage);
        card->setObjectName(u"shrinkageCard"_s);
        card->setStyleSheet(u"#shrinkageCard { background:#FFFFFF; border:1px solid #E0E0E0; border-radius:10px; }"_s);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(10, 8, 10, 8);
        auto *badge = new QLabel(QString::number(i + 1), card);
        badge->setFixedSize(34, 34);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(u"background:#FFCDD2; color:#B71C1C; border-radius:17px; font-weight:bold;"_s);
        row->addWidget(badge);
        auto *text = new QVBoxLayout();
        auto *name = new QLabel(r.productName, card);
        // A Latin name (or an id) still starts on the right, like the Arabic ones.
        name->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
        text->addWidget(name);
        const QString units = QString::number(r.units) + u" وحدة"_s;
        auto *unitsLabel = new QLabel(units, card);
        unitsLabel->setStyleSheet(u"color:#757575;"_s);
        unitsLabel->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
        text->addWidget(unitsLabel);
        row->addLayout(text, 1);
        const QString value = formatAmount(r.value, kIqd);
        auto *valueLabel = new QLabel(value, card);
        valueLabel->setStyleSheet(u"font-weight:bold; color:#C62828;"_s);
        row->addWidget(valueLabel);
        m_list->addWidget(card);
        // Joined from the same strings the card displays, so rowLines() matches what is on screen.
        m_rowLines.append(r.productName + u" | "_s + units + u" | "_s + value);
    }
}

// The order of the tests matters: old rows survive a reload and a failure, so loading and error
// have to be asked about before the rows.
void InventoryShrinkageScreen::redraw()
{
    if (m_isLoading) {
        m_body = Body::loading;
        m_stack->setCurrentWidget(m_spinner);
    } else if (m_error) {
        m_body = Body::error;
        m_errorText->setText(*m_error);
        m_stack->setCurrentWidget(m_errorPage);
    } else if (!m_rows.isEmpty()) {
        m_body = Body::rows;
        showRows();
        // The scroll area is not kept in a member, hence the index.
        m_stack->setCurrentIndex(2);
    } else {
        m_body = Body::empty;
        m_empty->messageLabel()->setText(u"ما سُجلت أي خسائر في الفترة "_s + rangeText());
        m_stack->setCurrentIndex(3);
    }
}

} // namespace norvale
