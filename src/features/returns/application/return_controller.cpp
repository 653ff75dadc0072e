/*
 * Holds the state of one return and books it. The screen picks a sale, sets quantities, notes and
 * perhaps a typed amount, and each change replaces the state and emits stateChanged. processReturn
 * checks permission, user, shop and sale, then runReturn asks the repositories, takes the stock
 * locks, checks the selection again against local records, and writes the return, the sale, the
 * debt payment and the cash movement into one saga that is committed last. Preview and booking
 * share settle() for the split between debt and cash.
 */
#include "features/returns/application/return_controller.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/base/variant_numbers.h"
#include "core/cloud/cloud_auth.h"
#include "core/config/cloud_providers.h"
#include "core/data/saga_scope.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "features/cash_drawer/application/cash_session_streams.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/clients/data/client_local_records.h"
#include "features/clients/data/client_repository.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/pos/application/current_shop_id.h"
#include "features/returns/application/can_process_returns.h"
#include "features/returns/data/return_repository.h"
#include "features/sales/data/sale_local_records.h"
#include "features/sales/data/sales_repository.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "shared/utils/error_mapper.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcReturnController, "norvale.returns.controller")

namespace norvale {

namespace {

// In dinars: a sale total of 5000 refunded against local records summing to 4999.995 counts as
// explained, while 5000 against 3000 does not.
constexpr double kTolerance = 0.01;
// Quantities of one line compared with room for the sums of fractions.
constexpr double kQuantityRoom = 1e-9;

// The result points into sale.items, so it is valid only while that sale is neither changed nor
// replaced. The first equal line wins, and null means the sale has no such line.
const CartItem *saleLineOf(const Sale &sale, const CartItem &line)
{
    for (const CartItem &candidate : sale.items) {
        if (candidate == line)
            return &candidate;
    }
    return nullptr;
}

// The match is exact and case-sensitive; any other code is calculated as dinars, without
// conversion.
bool isDollar(const QString &currency)
{
    return currency == u"USD"_s;
}

} // namespace

// Fields left unset in the changes keep their value, with two exceptions: the error and the refund
// method.
ReturnState ReturnState::copyWith(const Changes &changes) const
{
    ReturnState next = *this;
    // The error is taken over even when unset, so any update that names none clears the message
    // shown before.
    next.error = changes.error;
    if (changes.isLoading)
        next.isLoading = *changes.isLoading;
    if (changes.isRefundAmountManuallyEdited)
        next.isRefundAmountManuallyEdited = *changes.isRefundAmountManuallyEdited;
    if (changes.isSuccess)
        next.isSuccess = *changes.isSuccess;
    if (changes.itemsToReturn)
        next.itemsToReturn = *changes.itemsToReturn;
    if (changes.notes)
        next.notes = *changes.notes;
    if (changes.totalRefundAmount)
        next.totalRefundAmount = *changes.totalRefundAmount;
    next.refundMethod = RefundMethod::cash;
    return next;
}

ReturnController::ReturnController(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
}

ReturnController::~ReturnController() = default;

// The state is replaced before the signal goes out, so a listener reading it in its slot sees the
// new one.
void ReturnController::setState(ReturnState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

// Runs the optional hook ahead of each named write in runReturn. An exception thrown by it leaves
// runReturn before the commit.
void ReturnController::step(const QString &name, SagaScope &saga) const
{
    if (m_services.beforeStep)
        m_services.beforeStep(name, saga);
}

// Starts from a default state, so the selection, notes, typed amount, error and success flag of an
// earlier sale do not carry over.
void ReturnController::setOriginalSale(const Sale &sale)
{
    ReturnState fresh;
    fresh.originalSale = sale;
    setState(std::move(fresh));
}

// Sets the quantity to return for one line; it replaces the earlier quantity and does not add to
// it. No upper limit is applied here, since what remains of the line is compared in runReturn
// under the locks.
void ReturnController::updateReturnQuantity(const CartItem &line, double quantity)
{
    if (!m_state.originalSale)
        return;
    const CartItem *saleLine = saleLineOf(*m_state.originalSale, line);
    if (!saleLine)
        throw AppError(u"Product "_s + line.productId + u" not found in original sale — cannot update return quantity"_s);
    QList<CartItem> selection = m_state.itemsToReturn;
    // Selection entries are copies of sale lines with another quantity, so this lookup depends on
    // CartItem equality holding when only the quantity differs.
    const auto at = std::find(selection.begin(), selection.end(), *saleLine);
    // Zero, negative and NaN quantities all fail this test and take the line out of the selection.
    if (quantity > 0) {
        if (at != selection.end())
            *at = at->copyWith({.quantity = quantity});
        else
            selection.append(saleLine->copyWith({.quantity = quantity}));
    } else {
        selection.removeIf([saleLine](const CartItem &entry) { return entry == *saleLine; });
    }
    // A typed amount outranks the computed one: later quantity changes update the selection but
    // leave the amount as typed.
    if (m_state.isRefundAmountManuallyEdited) {
        setState(m_state.copyWith({.itemsToReturn = selection}));
        return;
    }
    const double refund = _calculateAccurateRefundTotalIQD(selection, *m_state.originalSale);
    setState(m_state.copyWith({.itemsToReturn = selection, .totalRefundAmount = refund}));
}

// Stores the amount as given. runReturn refuses a negative or non-finite one and lowers one that
// exceeds what is left of the sale.
void ReturnController::setManualRefundAmount(double amount)
{
    setState(m_state.copyWith({.isRefundAmountManuallyEdited = true, .totalRefundAmount = amount}));
}

void ReturnController::setNotes(const QString &notes)
{
    setState(m_state.copyWith({.notes = notes}));
}

// Dinars per dollar for this sale. The rate stored with the sale comes first, so a sale made at
// 1500 is refunded at 1500 even when the current rate is 1520. The current rate is used only when
// the stored one is absent, not a number or not positive; with neither, the result is empty.
std::optional<double> ReturnController::rateOf(const Sale &sale) const
{
    if (sale.exchangeRateUsed) {
        const QVariant stored = sale.exchangeRateUsed->value(u"usdToIqdRate"_s);
        if (holdsNumber(stored) && stored.toDouble() > 0)
            return stored.toDouble();
    }
    if (m_services.exchangeRate) {
        if (const std::optional<double> now = m_services.exchangeRate(); now && *now > 0)
            return now;
    }
    return std::nullopt;
}

// Refund in dinars after line discounts and a proportional share of the cart discount. Example: a
// sale of 2 units at 10 dollars with a line discount of 4 and a rate of 1500 nets 8 dollars, or
// 12000 dinars, a unit. Returning one gives 12000 of a sale value of 24000; a cart discount of
// 2000 takes off half, 1000, leaving 11000.
double ReturnController::_calculateAccurateRefundTotalIQD(const QList<CartItem> &selection, const Sale &sale) const
{
    if (selection.isEmpty())
        return 0;
    const std::optional<double> rate = rateOf(sale);
    // A dollar line without any known rate adds nothing rather than a dollar counted as a dinar;
    // the confirmation refuses such a sale.
    const auto netUnit = [&rate](const CartItem &line) {
        const double price = line.unitPrice();
        const double discount = line.discountAmount();
        // The discount belongs to the whole line, so it is spread over the line's quantity; the
        // quantity test avoids a division by zero.
        const double perUnit = discount > 0 && line.quantity > 0 ? discount / line.quantity : 0.0;
        const double net = std::max(price - perUnit, 0.0);
        if (isDollar(line.selectedCurrency))
            return rate ? net * *rate : 0.0;
        return net;
    };
    double returned = 0;
    for (const CartItem &entry : selection) {
        // The unit price comes from the sale line, because entry.quantity is the number returned
        // and not the number the line discount was given on.
        if (const CartItem *saleLine = saleLineOf(sale, entry))
            returned += netUnit(*saleLine) * entry.quantity;
    }
    double saleValue = 0;
    for (const CartItem &line : sale.items)
        saleValue += netUnit(line) * line.quantity;
    const double cartDiscount = sale.cartLevelDiscountInPrimaryCurrency.value_or(0);
    double share = 0;
    // The clamp keeps the share within the cart discount even if more is selected than was sold. A
    // sale value of zero skips the division.
    if (cartDiscount > 0 && saleValue > 0)
        share = cartDiscount * std::clamp(returned / saleValue, 0.0, 1.0);
    return std::max(returned - share, 0.0);
}

// The debt part is the smallest of the refund, what this sale still owes and what the client owes
// in total. Example: refund 50000, due 40000 with 10000 already settled by earlier returns, so the
// sale owes 30000; with a client debt of 20000, 20000 goes to debt and 30000 is cash. An unknown
// client debt counts as zero, and a sale without a client is refunded wholly in cash.
ReturnController::Settlement ReturnController::settle(double refund, const Sale &sale, double debtPartsBefore,
                                                     std::optional<double> clientDebt)
{
    Settlement split;
    if (sale.clientId && !sale.clientId->isEmpty()) {
        const double saleOwes = std::max(sale.dueInPrimaryCurrency - debtPartsBefore, 0.0);
        split.toDebt = std::max(std::min({refund, saleOwes, std::max(clientDebt.value_or(0.0), 0.0)}), 0.0);
    }
    split.inCash = std::max(refund - split.toDebt, 0.0);
    return split;
}

// Works out the split for a given refund without writing anything. It prefers the locally stored
// sale to the one passed in, whose amounts may be older, and subtracts the debt parts of earlier
// returns just as runReturn does.
ReturnController::Settlement ReturnController::settlementOf(const Sale &sale, double refund) const
{
    const std::optional<QString> shopId = m_services.currentShopId ? m_services.currentShopId() : std::nullopt;
    // Without a shop or local storage no client debt can be looked up, so the whole refund is
    // reported as cash.
    if (!shopId || shopId->isEmpty() || !m_services.local)
        return settle(refund, sale, 0, std::nullopt);
    const QString saleId = sale.id.value_or(QString());
    Sale held = sale;
    double debtPartsBefore = 0;
    std::optional<double> clientDebt;
    try {
        if (const std::optional<Sale> stored = SaleLocalRecords(*m_services.local).getSale(*shopId, saleId))
            held = *stored;
        if (m_services.returns)
            m_services.returns->forEachLocalReturnOfSale(*shopId, saleId,
                                                         [&](const ReturnTransaction &r) { debtPartsBefore += r.debtPart(); });
        if (held.clientId && !held.clientId->isEmpty()) {
            if (const std::optional<Client> client = ClientLocalRecords(*m_services.local).getClient(*shopId, *held.clientId))
                clientDebt = client->debtInPrimaryCurrency;
        }
    } catch (const std::exception &e) {
        qCWarning(lcReturnController) << "the settlement was worked out from the sale alone:" << e.what();
    }
    return settle(refund, held, debtPartsBefore, clientDebt);
}

// Called after the commit and outside the try block of processReturn. An exception escaping from
// here would skip the final state change and leave isLoading set, so it is logged and dropped.
void ReturnController::_refreshCashDrawerSession()
{
    if (!m_services.refreshSession)
        return;
    try {
        m_services.refreshSession();
    } catch (const std::exception &e) {
        qCWarning(lcReturnController) << "the return is booked, but the session was not read again:" << e.what();
    }
}

// Resolves to true once the return is booked and to false when it was refused or failed, with the
// reason in the state's error.
QCoro::Task<bool> ReturnController::processReturn()
{
    // A second press while the first runs does nothing: one confirmation, one return.
    if (m_state.isLoading)
        co_return false;
    // Set before the first suspension, so the check above already sees it if the user presses
    // again. It also clears the previous error.
    setState(m_state.copyWith({.isLoading = true, .isSuccess = false}));
    // Each refusal must drop isLoading as well, or every later press would be ignored.
    const auto refuse = [this](const QString &message) {
        setState(m_state.copyWith({.error = message, .isLoading = false}));
        return false;
    };
    // The right is asked for again at the moment of confirmation, and a missing callback refuses.
    if (!m_services.canProcessReturns || !m_services.canProcessReturns())
        co_return refuse(kNotAllowed);
    const std::optional<CloudUser> user = m_services.auth ? m_services.auth->currentUser() : std::nullopt;
    if (!user || user->uid.isEmpty())
        co_return refuse(kNoUser);
    const std::optional<QString> shopId = m_services.currentShopId ? m_services.currentShopId() : std::nullopt;
    if (!shopId || shopId->isEmpty())
        co_return refuse(kNoShop);
    if (!m_state.originalSale || !m_state.originalSale->id || m_state.originalSale->id->isEmpty())
        co_return refuse(kNoSale);

    // The controller may be destroyed while the coroutine is suspended, so the state is touched
    // afterwards only if this pointer is still set.
    QPointer<ReturnController> self(this);
    try {
        // The sale and the ids are passed by value, which gives the suspended coroutine its own
        // copies whatever happens to the state meanwhile.
        co_await runReturn(*m_state.originalSale, *shopId, user->uid);
    } catch (const std::exception &e) {
        qCWarning(lcReturnController) << "return not booked:" << e.what();
        if (self)
            setState(m_state.copyWith({.error = ErrorMapper::getMessageAsShown(e, ErrorMapper::getFriendlyMessage(e)),
                                       .isLoading = false}));
        co_return false;
    }
    // The return is booked even though no controller is left to show it, so the answer is still
    // true.
    if (!self)
        co_return true;
    // The return is committed: the session's figures are read again, and nothing after it may
    // tell the user to try again.
    _refreshCashDrawerSession();
    setState(m_state.copyWith({.isLoading = false, .isSuccess = true}));
    co_return true;
}

// Books the return or throws; each exception is turned into a message by processReturn. Everything
// is checked before the first write, and the writes share one saga.
QCoro::Task<void> ReturnController::runReturn(Sale sale, QString shopId, QString uid)
{
    ReturnRepository &returns = *m_services.returns;
    const QString saleId = *sale.id;
    // Selection, amount and notes are copied before the first co_await, so edits made while it
    // waits do not alter what is being booked.
    const QList<CartItem> selection = m_state.itemsToReturn;
    const bool typed = m_state.isRefundAmountManuallyEdited;
    const double typedAmount = m_state.totalRefundAmount;
    const QString notes = m_state.notes.trimmed();
    if (selection.isEmpty())
        throw AppError(kNothingToReturn);
    // Only a typed amount needs this test, as the computed one is calculated again below. Zero is
    // accepted. NaN has to be stopped here because the later std::min would not reliably do so.
    if (typed && !(std::isfinite(typedAmount) && typedAmount >= 0))
        throw AppError(kInvalidAmount);

    // The cloud is asked first, before the saga stages anything: the returns of the sale made on
    // other machines, and the open session as it stands at this moment.
    (void)co_await returns.getReturnedQuantitiesForSale(shopId, saleId);
    const std::optional<CashDrawerSession> session = co_await m_services.cashDrawer->getCurrentOpenSession(shopId);
    // A session with an empty id is treated as no open session.
    const std::optional<QString> sessionId =
        session && session->id && !session->id->isEmpty() ? session->id : std::nullopt;

    // The id is drawn before anything is written, because the saga's name and the return record
    // both carry it.
    const QString returnId = returns.newReturnId();
    SagaScope saga = returns.beginSaga(u"return_"_s + returnId);
    // Held from before the first local read to the commit: the remaining quantities, the stock and
    // the layers this return reads are the ones it changes, and another return or sale of these
    // goods on this machine waits.
    co_await holdKeysInOrder(saga, returns.stockServices().costLayers->locks(),
                             SalesRepository::stockKeysOf(shopId, selection));

    // The sale as this machine holds it now (a return made meanwhile counts).
    if (const std::optional<Sale> held = SaleLocalRecords(*m_services.local).getSale(shopId, saleId))
        sale = *held;
    // Sums over the returns held locally: the total refunded is compared with the sale's own
    // figure, and the debt parts later reduce what the sale still owes.
    double refundedHere = 0;
    double debtPartsBefore = 0;
    returns.forEachLocalReturnOfSale(shopId, saleId, [&](const ReturnTransaction &r) {
        refundedHere += r.refundAmountInPrimaryCurrency;
        debtPartsBefore += r.debtPart();
    });
    // The sale counts refunds that no return here explains: a return made on another machine has
    // not arrived, and what is left of the sale is not known here.
    if (sale.refundedInPrimaryCurrency - refundedHere > kTolerance)
        throw AppError(kReturnsElsewhere);

    // Keyed by line, so two lines of the same product are counted apart if their keys differ. A
    // line with no earlier return reads as zero.
    const QMap<QString, double> returnedBefore = returns.localReturnedQuantities(shopId, saleId);
    // The selection was made against the sale on the screen, so each entry is looked up again in
    // the stored one. With 5 sold and 2 already returned, 3 are left and a request for 4 is
    // refused.
    for (const CartItem &entry : selection) {
        const CartItem *saleLine = saleLineOf(sale, entry);
        if (!saleLine)
            throw AppError(u"Product "_s + entry.productId + u" not found in original sale — cannot update return quantity"_s);
        const double left = saleLine->quantity - returnedBefore.value(ReturnTransaction::lineKey(*saleLine));
        if (entry.quantity > left + kQuantityRoom)
            throw AppError(kAboveRemaining + u" «"_s + saleLine->fullDisplayName() + u"» ("_s
                           + QString::number(std::max(left, 0.0), 'g', 6) + u")."_s);
    }

    // One dollar line is enough to need a rate, even in a dinar sale. Past this check the rate is
    // present for every dollar sale, which the dereferences of rate below rely on.
    bool needsRate = isDollar(sale.transactionCurrency);
    for (const CartItem &line : std::as_const(sale.items))
        needsRate = needsRate || isDollar(line.selectedCurrency);
    const std::optional<double> rate = rateOf(sale);
    if (needsRate && !rate)
        throw AppError(kNoRate);

    // The amount confirmed on the screen, in dinars: the computed refund until another was
    // typed, never above what is left of the sale.
    const double computed = _calculateAccurateRefundTotalIQD(selection, sale);
    // With a total of 100000 and 70000 already refunded, a typed 50000 becomes 30000. The outer
    // max keeps an over-refunded sale at zero.
    const double left = std::max(sale.totalInPrimaryCurrency - sale.refundedInPrimaryCurrency, 0.0);
    const double refund = std::min(typed ? typedAmount : computed, left);

    // What the sale still owes goes first against the client's debt as this machine holds it; the
    // rest is paid back in cash.
    const std::optional<QString> clientId = sale.clientId && !sale.clientId->isEmpty() ? sale.clientId : std::nullopt;
    std::optional<double> clientDebt;
    if (clientId) {
        if (const std::optional<Client> client = ClientLocalRecords(*m_services.local).getClient(shopId, *clientId))
            clientDebt = client->debtInPrimaryCurrency;
    }
    // Calculated from the capped refund, so the debt and cash parts together do not exceed what is
    // left of the sale.
    const Settlement split = settle(refund, sale, debtPartsBefore, clientDebt);
    const double debtPart = split.toDebt;
    const double cashPart = split.inCash;
    if (cashPart > kTolerance && !sessionId)
        throw AppError(ClientRepository::kNoOpenSession);

    ReturnTransaction::ControllerArgs args;
    args.cashDrawerSessionId = sessionId;
    args.createdAt = m_services.clock->now().toDateTime();
    args.exchangeRateUsedForRefund = sale.exchangeRateUsed;
    // A dollar sale that carries no rate gets the one used here written into the return; otherwise
    // the record would hold a dollar amount without the rate it was divided by.
    if (isDollar(sale.transactionCurrency) && (!sale.exchangeRateUsed || !sale.exchangeRateUsed->contains(u"usdToIqdRate"_s)))
        args.exchangeRateUsedForRefund = QVariantMap{{u"usdToIqdRate"_s, *rate}};
    args.notes = notes;
    args.originalSaleId = saleId;
    args.refundAmountInPrimaryCurrency = refund;
    // The refund is held in dinars and converted back for a dollar sale: 150000 at 1500 is
    // recorded as 100 dollars.
    args.originalRefundAmount = isDollar(sale.transactionCurrency) ? refund / *rate : refund;
    args.processedByEmployeeId = uid;
    // Any debt part, however small, marks the return as settled by debt; the exact split is in the
    // two amounts set below.
    args.refundSettlement = debtPart > 0 ? ReturnTransaction::kSettlementDebt : ReturnTransaction::kSettlementCash;
    args.returnedItems = selection;
    args.shopId = shopId;
    args.transactionCurrencyOfRefund = sale.transactionCurrency;
    ReturnTransaction record = ReturnTransaction::forController(args);
    record.id = returnId;
    record.refundToDebtInPrimaryCurrency = debtPart;
    record.refundInCashInPrimaryCurrency = cashPart;

    SagaScope *scope = &saga;
    // Comes before the sale update, which needs the id and the refunded cost it returns. The
    // lambda passes step() on, so the hook also runs for the steps inside addReturn.
    const ReturnRepository::AddedReturn added =
        co_await returns.addReturn(record, scope, [this, scope](const QString &name) { step(name, *scope); });

    step(u"sale update"_s, saga);
    // Takes the whole refund, not just the cash part, since both parts reduce what can still be
    // refunded on the sale.
    m_services.sales->updateSaleForReturn(added.id, saleId, shopId, refund, added.refundedCogs, &saga);

    // A positive debt part implies a non-empty client id, because settle() leaves it at zero
    // otherwise; hence clientId can be dereferenced.
    if (debtPart > 0) {
        step(u"debt payment"_s, saga);
        ClientRepository::PaymentRequest payment;
        payment.clientId = *clientId;
        payment.shopId = shopId;
        payment.amount = debtPart;
        payment.currency = u"IQD"_s;
        payment.notes = kDebtNotesPrefix + saleId.toUpper();
        // No money enters the drawer for this payment. Recording a movement would count the debt
        // part as cash received.
        payment.recordCashMovement = false;
        (void)co_await m_services.clients->recordPayment(std::move(payment), &saga);
    }
    if (cashPart > 0) {
        step(u"refund movement"_s, saga);
        // The drawer movement is in the sale's currency, so just one of the two currency amounts
        // is filled, while the primary amount stays in dinars. A cash part of 30000 at 1500 for a
        // dollar sale is 20 dollars and 0 dinars.
        const bool dollars = isDollar(sale.transactionCurrency);
        const CashMovement movement = CashMovement::create({.shopId = shopId,
                                                            .sessionId = *sessionId,
                                                            .employeeId = uid,
                                                            .type = CashMovementType::refundPayment,
                                                            .amountIqd = dollars ? 0.0 : cashPart,
                                                            .amountUsd = dollars ? cashPart / *rate : 0.0,
                                                            .amountInPrimaryCurrency = cashPart,
                                                            .reason = kCashReasonPrefix + saleId.toUpper()},
                                                           *m_services.clock);
        m_services.cashDrawer->recordCashMovement(movement, *sessionId, shopId, &saga);
    }

    step(u"commit"_s, saga);
    // Must stay after all the writes above: an exception in any of them skips it, and none may be
    // added later outside the saga.
    saga.commit();
    qCInfo(lcReturnController) << "return" << added.id << "of sale" << saleId << "booked:" << refund << "(debt"
                               << debtPart << ", cash" << cashPart << ")";
}

// Shop, permission and rate are wrapped in lambdas that ask at each call, so a controller that
// lives long follows their changes. The captured pointers keep those sources alive.
ReturnController::Services ReturnController::applicationServices(ProviderContainer &c)
{
    auto shopId = c.read(currentShopIdProvider);
    auto rates = c.read(exchangeRateControllerProvider);
    auto canProcess = c.read(canProcessReturnsProvider);
    Services services;
    services.returns = c.read(returnRepositoryProvider);
    services.sales = c.read(salesRepositoryProvider);
    services.cashDrawer = c.read(cashDrawerRepositoryProvider);
    services.clients = c.read(clientRepositoryProvider);
    // Local storage, clock and auth are handed over with get(), which shares no ownership, so they
    // must be kept alive elsewhere for as long as the controller uses them.
    services.local = c.read(localStorageServiceProvider).get();
    services.clock = c.read(clockProvider).get();
    services.auth = c.read(firebaseAuthProvider).get();
    services.currentShopId = [shopId] { return shopId->value(); };
    services.canProcessReturns = [canProcess] { return canProcess->value(); };
    services.exchangeRate = [rates]() -> std::optional<double> {
        const std::optional<ExchangeRate> rate = rates->currentRate();
        return rate ? std::optional<double>(rate->usdToIqdRate) : std::nullopt;
    };
    // The next reader of the session stream gets a fresh one; the screens' own copy follows the
    // sessions box, which the commit changed.
    services.refreshSession = [&c] { c.invalidate(currentSessionStreamProvider); };
    return services;
}

const Provider<ReturnController> returnControllerProvider{"returnControllerProvider", [](ProviderContainer &c) {
    return std::make_shared<ReturnController>(ReturnController::applicationServices(c));
}};

} // namespace norvale
