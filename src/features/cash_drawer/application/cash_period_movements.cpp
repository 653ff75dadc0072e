/*
 * Keeps one filtered list of drawer movements current for a shop and a chosen period. Changes of
 * shop, period or session, and refresh, lead to _fetchByTypes, which picks between two sources:
 * the open session's journal, followed live, or one asynchronous read of a range of dates. Both
 * pass through filtered and end in publish, which stores the list and signals changed. A
 * generation counter, raised by each fetch, ties a range read to the choice that started it, so
 * that a late answer can be told apart.
 */
#include "features/cash_drawer/application/cash_period_movements.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/cash_drawer/application/cash_session_streams.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/access_sources.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCashPeriod, "norvale.cash_drawer.period")

namespace norvale {

namespace {

// A movement without a reason matches no prefix, so it counts as an ordinary payment in keeps.
bool reasonStartsWith(const CashMovement &movement, const QString &prefix)
{
    return movement.reason && movement.reason->startsWith(prefix);
}

} // namespace

// Missing sources are left unconnected. The first fetch runs before a caller can connect to
// changed, so a new listener has to read the current state once by itself.
CashPeriodMovements::CashPeriodMovements(Kind kind, Sources sources, QObject *parent)
    : QObject(parent), m_kind(kind), m_sources(std::move(sources))
{
    if (m_sources.shop)
        connect(m_sources.shop, &CurrentShopSource::shopStateChanged, this, &CashPeriodMovements::_fetchByTypes);
    if (m_sources.period)
        connect(m_sources.period.get(), &CashAnalyticsPeriodState::changed, this, &CashPeriodMovements::_fetchByTypes);
    // The session matters only in the session period; a range of days does not depend on it and is
    // not read again.
    if (m_sources.session)
        connect(m_sources.session.get(), &CurrentSessionStream::changed, this, [this] {
            if (m_sources.period && m_sources.period->period() == CashAnalyticsPeriod::session)
                _fetchByTypes();
        });
    _fetchByTypes();
}

CashPeriodMovements::~CashPeriodMovements() = default;

// The same types go to the range reader and to filtered. Client payments are asked for by two
// kinds, and keeps then splits them by reason.
QList<CashMovementType> CashPeriodMovements::typesOf(Kind kind)
{
    using T = CashMovementType;
    switch (kind) {
    case Kind::salePayments:
        return {T::salePayment};
    case Kind::clientPayments:
        return {T::clientPayment};
    case Kind::installmentPayments:
        return {T::installmentPayment, T::clientPayment};
    case Kind::supplierPayments:
        return {T::purchasePayment};
    case Kind::expenses:
        return {T::expensePayment, T::salaryPayment};
    case Kind::refunds:
        return {T::refundPayment, T::refundToCard};
    }
    return {};
}

// Called for movements that already have one of the kind's types. A client payment whose reason
// begins with the installment prefix is refused by clientPayments and kept by installmentPayments;
// with any other reason it is the reverse, so the two lists never share one.
bool CashPeriodMovements::keeps(Kind kind, const CashMovement &movement)
{
    switch (kind) {
    case Kind::salePayments:
        // Cash of delivered online orders shows on the online sales card, not among the till's sales.
        return !reasonStartsWith(movement, kOnlineOrderReasonPrefix) && movement.employeeId != kOnlineOrderEmployee;
    case Kind::clientPayments:
        return !reasonStartsWith(movement, kInstallmentReasonPrefix);
    case Kind::installmentPayments:
        // An installment paid through the client payment path is told by its reason alone.
        return movement.type == CashMovementType::installmentPayment
               || reasonStartsWith(movement, kInstallmentReasonPrefix);
    case Kind::supplierPayments:
    case Kind::expenses:
    case Kind::refunds:
        return true;
    }
    return true;
}

// The type check is needed for the journal, which is asked for by session alone; a range read was
// already given the types. The order of the input is kept.
QList<CashMovement> CashPeriodMovements::filtered(const QList<CashMovement> &movements) const
{
    const QList<CashMovementType> types = typesOf(m_kind);
    QList<CashMovement> kept;
    for (const CashMovement &m : movements) {
        if (types.contains(m.type) && keeps(m_kind, m))
            kept.append(m);
    }
    return kept;
}

// Once set, m_hasValue stays true, so a later loading phase still has a list to show.
void CashPeriodMovements::publish(QList<CashMovement> movements)
{
    m_movements = std::move(movements);
    m_hasValue = true;
    m_loading = false;
    Q_EMIT changed();
}

void CashPeriodMovements::refresh()
{
    _fetchByTypes();
}

void CashPeriodMovements::_fetchByTypes()
{
    // Raised before any early return, so a running range read is dropped even when this fetch only
    // publishes an empty list or a journal. A read started as generation 4 finds 5 here and gives
    // up.
    ++m_generation;
    const ShopState shop = m_sources.shop ? m_sources.shop->shopState() : ShopState::loading();
    const CashAnalyticsPeriod period = m_sources.period ? m_sources.period->period() : CashAnalyticsPeriod::today;
    if (!shop.shop || shop.shop->id.isEmpty()) {
        // The old journal is let go before the empty list is published, or its next change could
        // bring the former movements back.
        followJournal({});
        publish({});
        return;
    }
    if (period == CashAnalyticsPeriod::session) {
        const std::optional<CashDrawerSession> session = m_sources.session ? m_sources.session->session() : std::nullopt;
        // A session without an id is treated like no session: the empty id drops the journal and
        // the list becomes empty.
        followJournal(session && session->id ? *session->id : QString());
        if (!m_journal) {
            publish({});
            return;
        }
        // The journal's signal covers only later changes, so what it holds now is published at
        // once.
        publish(filtered(m_journal->movements()));
        return;
    }
    followJournal({});
    if (!m_sources.range) {
        publish({});
        return;
    }
    // The bounds are taken from the clock at each fetch; the system clock stands in when no clock
    // was given.
    const auto [start, end] = _rangeForPeriod(period, m_sources.clock ? *m_sources.clock : Clock::system());
    // The previous list stays in place while the read runs; this signal only tells listeners that
    // loading began.
    m_loading = true;
    Q_EMIT changed();
    startDetached(readRange(this, m_generation, m_sources.range, shop.shop->id, start, end, typesOf(m_kind)),
                  u"cash period movements"_s);
}

void CashPeriodMovements::followJournal(const QString &sessionId)
{
    // Nothing to do when this session's journal is already held, or when there was and is no
    // session. The same id without a journal tries the source again.
    if (sessionId == m_journalSession && (m_journal || sessionId.isEmpty()))
        return;
    // Others may share the journal, so resetting the pointer need not end it; the connection must
    // be cut explicitly.
    disconnect(m_journalConnection);
    m_journal.reset();
    m_journalSession = sessionId;
    if (sessionId.isEmpty() || !m_sources.journal)
        return;
    m_journal = m_sources.journal(sessionId);
    if (!m_journal)
        return;
    m_journalConnection = connect(m_journal.get(), &SessionMovementsStream::changed, this, [this] {
        if (m_journal && m_sources.period && m_sources.period->period() == CashAnalyticsPeriod::session)
            publish(filtered(m_journal->movements()));
    });
}

// Static, with its arguments by value, because the list may be destroyed while the read is
// awaited; self is then null.
QCoro::Task<void> CashPeriodMovements::readRange(QPointer<CashPeriodMovements> self, quint64 generation,
                                                 RangeReader range, QString shopId, Timestamp start, Timestamp end,
                                                 QList<CashMovementType> types)
{
    QList<CashMovement> movements;
    try {
        movements = co_await range(shopId, start, end, types);
    } catch (const std::exception &e) {
        // The repository answers failures with an empty list; a reader that throws is treated alike.
        qCWarning(lcCashPeriod) << "movements of the period not read:" << e.what();
    }
    // A read overtaken by a newer one (another period, another shop) is dropped.
    if (!self || self->m_generation != generation)
        co_return;
    self->publish(self->filtered(movements));
}

namespace {

// Sources holds the shop and the clock without owning them, so the deleter keeps them alive until
// the list is gone. The journal source keeps a plain pointer to the container, which must outlive
// the list.
std::shared_ptr<CashPeriodMovements> periodList(ProviderContainer &c, CashPeriodMovements::Kind kind)
{
    auto shop = c.read(shopControllerProvider);
    auto repository = c.read(cashDrawerRepositoryProvider);
    auto clock = c.read(clockProvider);
    ProviderContainer *container = &c;
    CashPeriodMovements::Sources sources{
        shop.get(),
        c.read(cashAnalyticsPeriodProvider),
        c.read(currentSessionStreamProvider),
        [container](const QString &sessionId) { return container->read(sessionMovementsStreamProvider, sessionId); },
        [repository](QString shopId, Timestamp start, Timestamp end, QList<CashMovementType> types) {
            return repository->getCashMovementsByTypesForDateRange(std::move(shopId), start, end, std::move(types));
        },
        clock.get()};
    return std::shared_ptr<CashPeriodMovements>(new CashPeriodMovements(kind, std::move(sources)),
                                                [shop, repository, clock](CashPeriodMovements *p) { delete p; });
}

} // namespace

const Provider<CashPeriodMovements> periodSalePaymentsProvider{
    "periodSalePaymentsProvider", [](ProviderContainer &c) { return periodList(c, CashPeriodMovements::Kind::salePayments); }};
const Provider<CashPeriodMovements> periodClientPaymentsProvider{
    "periodClientPaymentsProvider",
    [](ProviderContainer &c) { return periodList(c, CashPeriodMovements::Kind::clientPayments); }};
const Provider<CashPeriodMovements> periodInstallmentPaymentsProvider{
    "periodInstallmentPaymentsProvider",
    [](ProviderContainer &c) { return periodList(c, CashPeriodMovements::Kind::installmentPayments); }};
const Provider<CashPeriodMovements> periodSupplierPaymentsProvider{
    "periodSupplierPaymentsProvider",
    [](ProviderContainer &c) { return periodList(c, CashPeriodMovements::Kind::supplierPayments); }};
const Provider<CashPeriodMovements> periodExpensesProvider{
    "periodExpensesProvider", [](ProviderContainer &c) { return periodList(c, CashPeriodMovements::Kind::expenses); }};
const Provider<CashPeriodMovements> periodRefundsProvider{
    "periodRefundsProvider", [](ProviderContainer &c) { return periodList(c, CashPeriodMovements::Kind::refunds); }};

} // namespace norvale
