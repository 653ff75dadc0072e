/*
 * Groups a shop's clients by how recently, how often and for how much they bought, and shows
 * segment chips above one card per client. buildRfmRows folds the sales into one accumulator per
 * client id, joins them to the client list and lets rfmSegmentOf choose the segment. The screen
 * keeps its period in m_start and m_end: load draws a new number from m_loads, run fetches clients
 * and then sales, and just the newest run may store its outcome. redraw turns m_loading, m_error
 * and m_rows, in that order of precedence, into one page of the stacked body.
 */
#include "features/reports/presentation/customer_rfm/customer_rfm_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "features/clients/data/client_repository.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "features/reports/presentation/report_title_bar.h"
#include "features/sales/data/sales_repository.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/utils/currency_formatter.h"
#include "shared/widgets/friendly_empty_state.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
// 90 days of 86'400 seconds each.
constexpr qint64 kNinetyDaysSeconds = 7'776'000;
}

// Built once and kept until the program ends, so the reference stays valid. The order here is the
// order of the chips, and a segment left out would get no chip even if rows carried it.
const QList<RfmSegment> &rfmSegments()
{
    static const QList<RfmSegment> all{RfmSegment::champion, RfmSegment::loyal, RfmSegment::recentBuyer,
                                       RfmSegment::atRisk,   RfmSegment::lost,  RfmSegment::occasional};
    return all;
}

// The switch has no default, so a compiler can warn when an enumerator lacks a case; the empty
// string is for a value outside the enum.
QString rfmSegmentLabel(RfmSegment segment)
{
    switch (segment) {
    case RfmSegment::champion: return u"بطل"_s;
    case RfmSegment::loyal: return u"وفي"_s;
    case RfmSegment::recentBuyer: return u"جديد"_s;
    case RfmSegment::atRisk: return u"في خطر"_s;
    case RfmSegment::lost: return u"منقطع"_s;
    case RfmSegment::occasional: return u"متقطع"_s;
    }
    return {};
}

QString rfmSegmentEmoji(RfmSegment segment)
{
    switch (segment) {
    case RfmSegment::champion: return u"🏆"_s;
    case RfmSegment::loyal: return u"⭐"_s;
    case RfmSegment::recentBuyer: return u"🆕"_s;
    case RfmSegment::atRisk: return u"⚠️"_s;
    case RfmSegment::lost: return u"💤"_s;
    case RfmSegment::occasional: return u"🔄"_s;
    }
    return {};
}

// Gives an invalid QColor for a value outside the enum. Chips and cards both take their colours
// from here, so a change reaches the two alike.
QColor rfmSegmentColour(RfmSegment segment)
{
    switch (segment) {
    case RfmSegment::champion: return QColor(0xF9, 0xA8, 0x25);
    case RfmSegment::loyal: return QColor(0x2E, 0x7D, 0x32);
    case RfmSegment::recentBuyer: return QColor(0x15, 0x65, 0xC0);
    case RfmSegment::atRisk: return QColor(0xEF, 0x6C, 0x00);
    case RfmSegment::lost: return QColor(0x75, 0x75, 0x75);
    case RfmSegment::occasional: return QColor(0x6A, 0x1B, 0x9A);
    }
    return {};
}

// A client falls through from the strictest test to the looser ones, so their order is part of the
// rule. With r = 10, c = 5, s = 0 the champion test fails on spend and loyal takes the client; r =
// 10, c = 2 ends as recentBuyer.
RfmSegment rfmSegmentOf(int r, int c, double s)
{
    if (r <= 14 && c >= 5 && s > 0)
        return RfmSegment::champion;
    if (r <= 30 && c >= 3)
        return RfmSegment::loyal;
    if (r <= 14)
        return RfmSegment::recentBuyer;
    // The purchase count splits the long absent: r = 70 with c = 3 is atRisk, r = 70 with c = 2 is
    // lost.
    if (r > 60 && c >= 3)
        return RfmSegment::atRisk;
    if (r > 60)
        return RfmSegment::lost;
    // What remains is r from 31 to 60 with any c, and r from 15 to 30 with c below 3. So r = 45, c
    // = 10 lands here despite the many purchases.
    return RfmSegment::occasional;
}

// The first pass folds the sales by client id, the second looks up each client, so no nested
// search is needed. Nothing is filtered by date here; the caller hands in the sales of the period
// it wants.
QList<RfmRow> buildRfmRows(const QList<Client> &clients, const QList<Sale> &sales, Timestamp now)
{
    QHash<QString, RfmAccumulator> acc;
    for (const Sale &sale : sales) {
        if (!sale.clientId || sale.clientId->isEmpty())
            continue;
        // The floor keeps an excess refund from eating into the client's other sales: total 50
        // with refund 70 adds 0 to the spend, yet still counts as a purchase below.
        const double amount = std::max(0.0, sale.totalInPrimaryCurrency - sale.refundedInPrimaryCurrency);
        auto it = acc.find(*sale.clientId);
        if (it == acc.end()) {
            acc.insert(*sale.clientId, RfmAccumulator{sale.createdAt, 1, amount});
            continue;
        }
        // Sales may come in any order, so the latest date is found by comparison.
        if (sale.createdAt > it->lastPurchase)
            it->lastPurchase = sale.createdAt;
        it->purchaseCount += 1;
        it->spend += amount;
    }
    QList<RfmRow> rows;
    for (const Client &client : clients) {
        if (!client.id)
            continue;
        const auto it = acc.constFind(*client.id);
        if (it == acc.cend())
            continue;
        const qint64 elapsedMs = now.toMillis() - it->lastPurchase.toMillis();
        // Integer division drops the started day: 14 days and 23 hours give 14 and still pass the
        // r <= 14 tests. A purchase later than now gives 0 or less and passes them too.
        const int recency = static_cast<int>(elapsedMs / 86'400'000);
        rows.append({client.name, recency, it->purchaseCount, it->spend, client.debtInPrimaryCurrency,
                     rfmSegmentOf(recency, it->purchaseCount, it->spend)});
    }
    // Stable, so clients with equal spend stay in the order of the client list.
    std::stable_sort(rows.begin(), rows.end(), [](const RfmRow &a, const RfmRow &b) { return a.spend > b.spend; });
    return rows;
}

// m_start reads the clock through m_services because the parameter has been moved from by then;
// this needs m_services to be declared before m_start in the class. The start is fixed here, while
// m_end stays unset until a chip is chosen.
CustomerRfmScreen::CustomerRfmScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)),
      m_start(m_services.clock->now().addSeconds(-kNinetyDaysSeconds))
{
    setObjectName(u"customerRfmScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ReportTitleBar(kTitle, QColor(0x15, 0x65, 0xC0), this));
    auto *page = new QWidget(this);
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(12, 8, 12, 8);
    // No chip is marked at opening: the first load covers the 90 days before it.
    m_chips = new ReportQuickRangeChips(ReportQuickRange::custom,
                                        [this](const ReportDateRange &range) { choosePreset(range); }, false,
                                        *m_services.clock, page);
    pageColumn->addWidget(m_chips);
    auto *body = new QWidget(page);
    m_body = new QStackedLayout(body);
    m_skeleton = new ReportSkeleton(3, body);
    m_body->addWidget(m_skeleton);
    m_errorPage = new QWidget(body);
    {
        auto *l = new QVBoxLayout(m_errorPage);
        auto *icon = new QLabel(u"⛔"_s, m_errorPage);
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(u"color: #D32F2F; font-size: 40px;"_s);
        m_errorText = new QLabel(m_errorPage);
        m_errorText->setAlignment(Qt::AlignCenter);
        m_retry = new QPushButton(u"إعادة المحاولة"_s, m_errorPage);
        // Retry repeats load with the m_start and m_end in force, so a chosen chip keeps its
        // period.
        connect(m_retry, &QPushButton::clicked, this, [this] { load(); });
        l->addStretch();
        l->addWidget(icon);
        l->addWidget(m_errorText);
        l->addWidget(m_retry, 0, Qt::AlignCenter);
        l->addStretch();
    }
    m_body->addWidget(m_errorPage);
    auto *empty = new FriendlyEmptyState({u"👥"_s, u"ما في بيانات"_s, emptyMessage(), {}, {}, false}, body);
    m_emptyPage = empty;
    // The message label is found by its text, which works because m_preset doesn't change between
    // the two emptyMessage() calls. Without a match m_emptyMessage stays null and redraw skips it.
    for (QLabel *l : empty->findChildren<QLabel *>())
        if (l->text() == emptyMessage())
            m_emptyMessage = l;
    m_body->addWidget(m_emptyPage);
    auto *scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listPage = new QWidget(scroll);
    auto *list = new QVBoxLayout(m_listPage);
    m_header = new QLabel(m_listPage);
    m_header->setObjectName(u"rfmHeader"_s);
    m_header->setStyleSheet(u"font-weight: bold; color: #0D47A1;"_s);
    list->addWidget(m_header);
    m_segmentRow = new QWidget(m_listPage);
    new QHBoxLayout(m_segmentRow);
    list->addWidget(m_segmentRow);
    // Holds cards and nothing else, because cardCount returns its item count; the stretch
    // therefore goes into the outer layout.
    m_cards = new QVBoxLayout();
    list->addLayout(m_cards);
    list->addStretch();
    scroll->setWidget(m_listPage);
    m_listScroll = scroll;
    m_body->addWidget(scroll);
    pageColumn->addWidget(body, 1);
    column->addWidget(page, 1);
    redraw();
    // The first load after the first frame: the first frame shows the empty view.
    QMetaObject::invokeMethod(this, [this] { load(); }, Qt::QueuedConnection);
}

CustomerRfmScreen::CustomerRfmScreen(ProviderContainer &container, QWidget *parent)
    : CustomerRfmScreen(servicesOf(container), parent)
{
}

// The shop source is held as a raw pointer, so it has to outlive the screen. The lambdas capture
// the repositories and don't go back to the container.
CustomerRfmScreen::Services CustomerRfmScreen::servicesOf(ProviderContainer &container)
{
    Services s;
    s.shop = container.read(currentShopSourceProvider).get();
    // getClients hands back its list directly; the coroutine wraps it in a task so that run can
    // await clients and sales in the same way.
    s.clients = [clients = container.read(clientRepositoryProvider)](QString shopId) -> QCoro::Task<QList<Client>> {
        co_return clients->getClients(shopId);
    };
    s.sales = [sales = container.read(salesRepositoryProvider)](QString shopId, Timestamp start, Timestamp end) {
        return sales->getSalesForDateRange(std::move(shopId), start.toDateTime(), end.toDateTime());
    };
    s.clock = container.read(clockProvider);
    return s;
}

QString CustomerRfmScreen::headerText() const
{
    return m_preset ? u"الفترة: "_s + reportQuickRangeLabel(*m_preset) : u"الفترة: آخر 90 يوم"_s;
}

QString CustomerRfmScreen::emptyMessage() const
{
    return m_preset ? u"لا توجد مشتريات مرتبطة بزبائن خلال الفترة: "_s + reportQuickRangeLabel(*m_preset)
                    : u"لا توجد مشتريات مرتبطة بزبائن خلال آخر 90 يوم"_s;
}

// The fields are set before load, which reads m_start and m_end and whose redraw reads m_preset
// for the empty message.
void CustomerRfmScreen::choosePreset(const ReportDateRange &range)
{
    m_preset = range.preset;
    m_chips->setSelected(range.preset);
    m_start = Timestamp::fromDateTime(range.start);
    m_end = Timestamp::fromDateTime(range.end);
    load();
}

// Starts a fetch and returns without waiting for it. With no shop or an empty shop id the present
// page stays and no load number is used up.
void CustomerRfmScreen::load()
{
    const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::none();
    if (!shop.shop || shop.shop->id.isEmpty())
        return;
    m_loading = true;
    m_error.reset();
    redraw();
    const Timestamp now = m_services.clock->now();
    // While m_end is unset the period runs up to this moment, so a retry an hour later covers that
    // hour as well.
    startDetached(run(++m_loads, shop.shop->id, m_start, m_end.value_or(now)), u"customer segments"_s);
}

// The parameters are taken by value because the coroutine can go on after load has returned and
// its locals are gone. A std::exception from either fetch, or from building the rows, leads to the
// error page.
QCoro::Task<void> CustomerRfmScreen::run(int load, QString shopId, Timestamp start, Timestamp end)
{
    // The screen can be deleted while a fetch is suspended, so self is tested after each co_await
    // before m_services or another member is touched.
    QPointer<CustomerRfmScreen> self(this);
    std::optional<QList<RfmRow>> rows;
    try {
        const QList<Client> clients = co_await m_services.clients(shopId);
        if (!self)
            co_return;
        const QList<Sale> sales = co_await m_services.sales(shopId, start, end);
        if (!self)
            co_return;
        // Recency counts to the moment of loading, whatever the period's end.
        rows = buildRfmRows(clients, sales, m_services.clock->now());
    } catch (const std::exception &) {
        rows.reset();
    }
    // The catch path arrives without a test of its own, so self comes before m_loads. If load 1
    // ends after load 2 was started, 1 != 2 drops its result and leaves m_loading to load 2.
    if (!self || load != m_loads)
        co_return;  // a later load supersedes this one
    m_loading = false;
    // A failure leaves m_rows at the last good result, hidden behind the error page.
    if (rows)
        m_rows = std::move(*rows);
    else
        m_error = kFailed;
    redraw();
}

QList<std::pair<RfmSegment, int>> CustomerRfmScreen::segmentChips() const { return m_segmentChips; }

// Counts the cards of the last list drawn; the loading, error and empty pages leave them in place.
int CustomerRfmScreen::cardCount() const { return m_cards->count(); }

// Each branch sets m_content together with the visible page, so the two stay in step. Callers
// change the state first and then call this.
void CustomerRfmScreen::redraw()
{
    if (m_emptyMessage)
        m_emptyMessage->setText(emptyMessage());
    if (m_loading) {
        m_content = Content::loading;
        m_body->setCurrentWidget(m_skeleton);
        return;
    }
    if (m_error) {
        m_content = Content::error;
        m_errorText->setText(*m_error);
        m_body->setCurrentWidget(m_errorPage);
        return;
    }
    if (m_rows.isEmpty()) {
        m_content = Content::empty;
        m_body->setCurrentWidget(m_emptyPage);
        return;
    }
    m_content = Content::list;
    m_header->setText(headerText());
    QLayout *segments = m_segmentRow->layout();
    // takeAt passes ownership of the item to the caller, so item and widget are both deleted here.
    // The trailing stretch has no widget, and deleting null does nothing.
    while (QLayoutItem *item = segments->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_segmentChips.clear();
    for (const RfmSegment segment : rfmSegments()) {
        // Counted from m_rows, so the chip numbers add up to the number of cards.
        const int count = static_cast<int>(
            std::count_if(m_rows.cbegin(), m_rows.cend(), [segment](const RfmRow &r) { return r.segment == segment; }));
        if (count == 0)
            continue;
        m_segmentChips.append({segment, count});
        const QColor colour = rfmSegmentColour(segment);
        auto *chip = new QLabel(rfmSegmentEmoji(segment) + u" "_s + rfmSegmentLabel(segment) + u": "_s
                                    + QString::number(count),
                                m_segmentRow);
        chip->setStyleSheet(u"background: rgba(%1,%2,%3,40); color: %4; border-radius: 12px; padding: 4px 10px;"_s
                                .arg(colour.red())
                                .arg(colour.green())
                                .arg(colour.blue())
                                .arg(colour.name()));
        segments->addWidget(chip);
    }
    static_cast<QHBoxLayout *>(segments)->addStretch();
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const RfmRow &row : std::as_const(m_rows)) {
        const QColor colour = rfmSegmentColour(row.segment);
        auto *card = new QFrame(m_listPage);
        card->setObjectName(u"rfmCard"_s);
        // The #rfmCard selector keeps the border on the card; a rule without a selector would
        // reach the labels inside as well.
        card->setStyleSheet(u"#rfmCard { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }"_s);
        auto *cardColumn = new QVBoxLayout(card);
        auto *top = new QHBoxLayout();
        auto *avatar = new QLabel(rfmSegmentEmoji(row.segment), card);
        // A side of 40 with the radius of 20 set below makes a circle.
        avatar->setFixedSize(40, 40);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setStyleSheet(u"background: rgba(%1,%2,%3,40); border-radius: 20px; font-size: 18px;"_s.arg(colour.red())
                                  .arg(colour.green())
                                  .arg(colour.blue()));
        top->addWidget(avatar);
        auto *names = new QVBoxLayout();
        auto *name = new QLabel(row.clientName, card);
        name->setStyleSheet(u"font-weight: bold;"_s);
        auto *label = new QLabel(rfmSegmentLabel(row.segment), card);
        label->setStyleSheet(u"color: %1;"_s.arg(colour.name()));
        names->addWidget(name);
        names->addWidget(label);
        top->addLayout(names, 1);
        // A zero or negative balance gets no badge.
        if (row.debt > 0) {
            auto *debt = new QLabel(u"دين: "_s + formatAmount(row.debt, u"IQD"), card);
            debt->setStyleSheet(u"background: #FFEBEE; color: #D32F2F; border-radius: 8px; padding: 2px 8px;"_s);
            top->addWidget(debt);
        }
        cardColumn->addLayout(top);
        auto *figures = new QHBoxLayout();
        // Adds a caption above its value. The equal stretch gives the three figures the same share
        // of the width.
        const auto figure = [&](const QString &caption, const QString &value, const QString &colourName) {
            auto *box = new QVBoxLayout();
            auto *c = new QLabel(caption, card);
            c->setStyleSheet(u"color: #757575; font-size: 12px;"_s);
            auto *v = new QLabel(value, card);
            v->setStyleSheet(u"color: %1; font-weight: bold;"_s.arg(colourName));
            box->addWidget(c);
            box->addWidget(v);
            figures->addLayout(box, 1);
        };
        figure(u"🕒 آخر شراء"_s, QString::number(row.recency) + u" يوم"_s, u"#616161"_s);
        figure(u"🔁 تكرار"_s, QString::number(row.purchaseCount) + u" مرة"_s, u"#1565C0"_s);
        figure(u"💵 إنفاق"_s, formatAmount(row.spend, u"IQD"), u"#2E7D32"_s);
        cardColumn->addLayout(figures);
        m_cards->addWidget(card);
    }
    m_body->setCurrentWidget(m_listScroll);
}

} // namespace norvale
