/*
 * Works out one shop day's sales, payment shares, instalment payments and opening and closing
 * drawer cash, and publishes them as one state. fetchSummaryForDate awaits the sales and then the
 * drawer sessions, has drawerCashAt replay movements for two instants, and feeds the results to a
 * builder. A failed read of sales, sessions or movements fails the whole day. Reads go through the
 * Sources functions, which Sources::of binds to the services and repositories. Because fetches can
 * overlap, each takes a load number and publishes its outcome only while that number is the
 * latest.
 */
#include "features/reports/application/daily_sales_summary_controller.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service_provider.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/installments/data/installment_repository.h"
#include "features/reports/application/signed_movement_amount.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>
#include <QSet>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcDailySummary, "norvale.reports.daily_summary")

namespace norvale {

namespace {

// Whether the session's running totals say cash passed through it.
bool tookCash(const CashDrawerSession &s)
{
    // The opening balance is not among these totals, so a session that merely started with cash in
    // the drawer does not count.
    for (const double total : {s.totalSalesCashIqd, s.totalRefundsIqd, s.totalDepositsIqd, s.totalWithdrawalsIqd,
                               s.totalExpensesIqd, s.totalSalariesIqd, s.totalPurchasePaymentsIqd,
                               s.totalClientPaymentsIqd}) {
        if (total != 0)
            return true;
    }
    return false;
}

bool openAt(const CashDrawerSession &s, const Timestamp &at)
{
    // The session covers its opening instant but not its end: one from 09:00 to 17:00 is open at
    // 09:00 and no longer at 17:00. With no end recorded, isOpen decides.
    if (at < s.openedAt)
        return false;
    if (s.endedAt)
        return at < *s.endedAt;
    return s.isOpen();
}

} // namespace

DailySalesSummaryController::DailySalesSummaryController(Sources sources, QString shopId, QObject *parent)
    : QObject(parent), m_sources(std::move(sources)), m_shopId(std::move(shopId))
{
    const Clock &clock = m_sources.clock ? *m_sources.clock : Clock::system();
    m_state.selectedDate = ShopDateUtils::iraqDate(clock.now().toDateTime());
    // A constructor cannot await, so the fetch runs detached; it reports its own failures through
    // the state.
    startDetached(fetchSummaryForDate(m_state.selectedDate), u"daily sales summary"_s);
}

void DailySalesSummaryController::setState(DailySalesSummaryState state)
{
    // An equal state sends no signal, so listeners cannot count on one for each call.
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

QString DailySalesSummaryController::bucketKeyOf(const QString &kind)
{
    if (kind == PaymentSplit::kTransfer)
        return u"online"_s;
    return kind;
}

QList<PaymentShare> DailySalesSummaryController::sharesOf(const PaymentSplit &split)
{
    // A card part of 300 with three entries becomes 300, 0 and 0: the bucket counts three entries
    // while its sum stays 300.
    QList<PaymentShare> shares;
    for (const PaymentSplit::Part &part : split.parts) {
        // A part of several entries is one bucket entry per entry; the amount goes in with the first.
        for (int i = 0; i < part.entries; ++i)
            shares.append({bucketKeyOf(part.kind), i == 0 ? part.amount : 0.0});
    }
    return shares;
}

DailySalesSummaryController::DrawerCash DailySalesSummaryController::drawerCashAt(
    const QList<CashDrawerSession> &sessions, const Timestamp &at) const
{
    // Both point into sessions and are valid only while that list is. If several sessions qualify,
    // the one opened last wins among the open, and the one ended last among the closed.
    const CashDrawerSession *open = nullptr;
    const CashDrawerSession *lastClosed = nullptr;
    for (const CashDrawerSession &s : sessions) {
        if (openAt(s, at)) {
            if (!open || open->openedAt < s.openedAt)
                open = &s;
        } else if (s.endedAt && *s.endedAt < at) {
            if (!lastClosed || *lastClosed->endedAt < *s.endedAt)
                lastClosed = &s;
        }
    }
    // With no session open and none closed before the instant, the amount stays 0.
    DrawerCash cash;
    if (!open) {
        // The cash counted at the close; a session closed without a count holds what it should.
        if (lastClosed)
            cash.amount = lastClosed->closingCashIqd.value_or(lastClosed->expectedIqd());
        return cash;
    }
    // A failed read throws through to the fetch: a closing balance is never the opening one by
    // default.
    const QList<CashMovement> movements = m_sources.sessionMovements(open->id.value_or(QString()), m_shopId);
    // From an opening balance of 100, with +50 at 10:00 and -20 at 15:00, the cash at 12:00 is
    // 150. A movement made exactly at the instant is included.
    cash.amount = open->openingBalanceIqd;
    bool anyHere = false;
    for (const CashMovement &m : movements) {
        if (m.type != CashMovementType::initial)
            anyHere = true;
        if (!(at < m.createdAt))
            cash.amount += signedMovementAmount(m);
    }
    // The session's totals show cash, yet no movement beyond the initial one is held here, so the
    // amount rests on incomplete records and is flagged. Movements after the instant also count as
    // held.
    cash.fromThisMachineOnly = !anyHere && tookCash(*open);
    return cash;
}

QCoro::Task<void> DailySalesSummaryController::fetchSummaryForDate(QDate date)
{
    // Taken before the first co_await, so a fetch started during any wait below gets a later
    // number and makes this one stale.
    const int load = m_loads.begin();
    // Set at once, unlike the selected date, which changes only on success; a retry therefore
    // knows which day failed.
    m_requested = date;
    setState(m_state.copyWith(true));
    const QDateTime start = ShopDateUtils::startOfDayIraq(date);
    const QDateTime end = ShopDateUtils::endOfDayIraq(date);
    std::optional<DailySalesSummary> summary;
    try {
        const SalesPeriodData day = co_await m_sources.salesPeriod(m_shopId, start, end);
        const Timestamp first = Timestamp::fromDateTime(start);
        const Timestamp last = Timestamp::fromDateTime(end);
        const QList<CashDrawerSession> sessions = co_await m_sources.sessions(m_shopId, first, last);
        // Today closes now.
        const Timestamp now = m_sources.clock ? m_sources.clock->now() : Clock::system().now();
        // A past day closes at its last instant. For a day still ahead, max keeps the closing from
        // falling before the day's start, so closing equals opening.
        const Timestamp closingAt = now < last ? std::max(now, first) : last;
        const DrawerCash opening = drawerCashAt(sessions, first);
        const DrawerCash closing = drawerCashAt(sessions, closingAt);

        DailySalesSummaryBuilder builder(date, opening.amount, closing.amount);
        const CoreSalesFacts &f = day.facts;
        builder.setSalesFigures(f.posSaleCount + f.deliveredOnlineOrderCount, f.grossPosRevenue + f.onlineRevenue,
                                f.totalCogs, f.refundsUsed);
        // One incomplete source is enough to mark the whole day.
        builder.setFromThisMachineOnly(day.fromThisMachineOnly || opening.fromThisMachineOnly
                                       || closing.fromThisMachineOnly);
        for (const Sale &sale : day.sales)
            builder.addSale(sharesOf(paymentSplitOf(sale)));
        // Read once, so all orders of the day are split at the same rate; without a source it is
        // 0.
        const double rate = m_sources.currentRate ? m_sources.currentRate() : 0;
        for (const OnlineOrder &order : day.orders) {
            // The sale count and revenue above take in delivered orders only, so the payment
            // shares have to leave out the others too.
            if (order.status == OrderStatus::delivered)
                builder.addSale(sharesOf(paymentSplitOf(order, rate)));
        }

        // Instalment payments are shown apart: a failure to read them leaves them out and the rest
        // of the day stands.
        try {
            // The whole list is read before the first payment is added, so a failed read adds none
            // rather than some.
            const QList<InstallmentPayment> payments = co_await m_sources.installmentPayments(m_shopId, first, last);
            for (const InstallmentPayment &p : payments)
                builder.addInstallmentPayment(p.paymentMethod, p.amount);
        } catch (const std::exception &e) {
            qCWarning(lcDailySummary) << "the instalment payments of" << m_shopId << date
                                      << "could not be read:" << e.what();
        }
        // Built last: if anything above throws, summary stays empty, and that is how the code
        // below recognises a failure.
        summary = builder.build();
    } catch (const std::exception &e) {
        qCWarning(lcDailySummary) << "the daily summary of" << m_shopId << date << "failed:" << e.what();
    }
    // Stale failures stop here as well, so an older fetch cannot put its error over a newer day's
    // figures.
    if (!m_loads.finish(load))
        co_return;
    if (summary)
        setState(m_state.copyWith(false, std::nullopt, summary, date));
    else
        setState(m_state.copyWith(false, kError));
}

DailySalesSummaryController::Sources DailySalesSummaryController::Sources::of(
    std::shared_ptr<FinancialFactsService> facts, std::shared_ptr<CashDrawerRepository> cash, LocalStorageService &local,
    std::shared_ptr<InstallmentRepository> installments, std::shared_ptr<const Clock> clock)
{
    Sources s;
    s.salesPeriod = [facts](QString shopId, QDateTime start, QDateTime end) {
        return facts->loadSalesPeriod(std::move(shopId), std::move(start), std::move(end));
    };
    // The lambda keeps a plain pointer, so the store must outlive these sources; the services and
    // repositories are held by shared pointer.
    LocalStorageService *store = &local;
    s.sessions = [cash, store](QString shopId, Timestamp start, Timestamp end) -> QCoro::Task<QList<CashDrawerSession>> {
        // The day's sessions from the cloud are stored here on the way; the instants need every
        // session, those opened before the day too.
        const QList<CashDrawerSession> ofDay = co_await cash->getSessionsForDateRange(shopId, start, end);
        // This read has to follow the await above, or sessions just stored from the cloud would be
        // missing from it.
        QList<CashDrawerSession> all = CashDrawerLocalRecords(*store).getAllCashDrawerSessions(shopId);
        QSet<QString> held;
        for (const CashDrawerSession &session : std::as_const(all))
            held.insert(session.id.value_or(QString()));
        // Adds the day's sessions whose id the local list lacks; for an id in both, the local copy
        // is used, so no session appears twice on that account.
        for (const CashDrawerSession &session : ofDay) {
            if (!held.contains(session.id.value_or(QString())))
                all.append(session);
        }
        co_return all;
    };
    s.sessionMovements = [cash](QString sessionId, QString shopId) {
        return cash->getSessionCashMovements(sessionId, shopId);
    };
    s.installmentPayments = [installments](QString shopId, Timestamp start, Timestamp end) {
        return installments->getPaymentsForDateRange(std::move(shopId), start, end);
    };
    s.currentRate = [facts] { return facts->currentRate(); };
    s.clock = std::move(clock);
    return s;
}

const ProviderFamily<DailySalesSummaryController, QString> dailySalesSummaryControllerProvider{
    "dailySalesSummaryControllerProvider", [](ProviderContainer &c, const QString &shopId) {
        // Construction starts today's fetch, so the first read of this provider for a shop already
        // begins loading.
        return std::make_shared<DailySalesSummaryController>(
            DailySalesSummaryController::Sources::of(c.read(financialFactsServiceProvider),
                                                     c.read(cashDrawerRepositoryProvider),
                                                     *c.read(localStorageServiceProvider),
                                                     c.read(installmentRepositoryProvider), c.read(clockProvider)),
            shopId);
    }};

} // namespace norvale
