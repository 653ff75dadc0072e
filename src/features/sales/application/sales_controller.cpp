/*
 * Turns a checkout request into one recorded sale, and reads a recorded sale back by id.
 * completeSale checks the shop, the user and the items, then hands over to runCompletion, which
 * reads what it needs from the cloud, opens a saga, locks the goods, checks and costs them, stages
 * the sale with its serials, drawer movements, debts, plan and points, and commits once at the
 * end. A failure before that commit reaches the caller as an exception and listeners as an error
 * state; a failure after it is merely logged.
 */
#include "features/sales/application/sales_controller.h"

#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/config/cloud_providers.h"
#include "core/data/saga_scope.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/clients/data/client_repository.h"
#include "features/installments/application/installment_service.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/data/serial_number_repository.h"
#include "features/loyalty/application/loyalty_controller.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/current_shop.h"
#include "features/pos/application/pos_sound_service.h"
#include "features/returns/application/can_process_returns.h"
#include "features/sales/application/sale_lookup.h"
#include "features/sales/application/serial_sale_ops.h"
#include "features/sales/data/sales_repository.h"
#include "features/sales/domain/cost_audit_entry.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/clients/data/client_local_records.h"
#include "features/employees/data/employee_local_records.h"
#include "features/products/data/product_local_records.h"

#include <QHash>
#include <QLoggingCategory>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSalesController, "norvale.sales.controller")

namespace norvale {

namespace {

QString wholeText(qint64 value)
{
    return QString::number(value);
}

QString quoted(const QString &text)
{
    return u"\""_s + text + u"\""_s;
}

// One step after a sale's commit: a failure is logged, never passed on.
template<typename Step>
void afterCommit(const char *what, Step step)
{
    try {
        step();
    } catch (const std::exception &e) {
        qCWarning(lcSalesController) << "the sale is recorded, but" << what << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcSalesController) << "the sale is recorded, but" << what << "failed";
    }
}

// An AppError carries its text for the user as a QString; for other exceptions what() is read as
// UTF-8.
QString messageOf(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppError *>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

} // namespace

NoCostBasisException::NoCostBasisException(const QString &lineName)
    : AppError(u"لا يمكن إتمام البيع: المنتج "_s + quoted(lineName)
               + u" بدون سعر تكلفة. حدّث سعر الشراء من شاشة المنتج أولاً."_s)
{
}

SalesController::SalesController(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
}

SalesController::~SalesController() = default;

// The new state is stored before the signal goes out, so a directly connected slot already reads
// it. Such a slot may also destroy the controller, which is why completeSale looks at its guard
// again afterwards.
void SalesController::setState(SalesState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

// Runs the optional hook just before the named stage. An exception from the hook leaves
// runCompletion as one from the stage itself would, so commit() is not reached.
void SalesController::step(const QString &name, SagaScope &saga) const
{
    if (m_services.beforeStep)
        m_services.beforeStep(name, saga);
}

// Gives the recorded sale, or none when a completion is already running. Any std::exception before
// the commit sets SalesError and is then thrown on, so a caller has to handle the exception as
// well as the state.
QCoro::Task<std::optional<Sale>> SalesController::completeSale(SaleCompletionRequest request)
{
    // A second press while the first completion runs does nothing: one checkout, one sale.
    if (m_completing)
        co_return std::nullopt;
    // Set before the first co_await: a second press can arrive while this coroutine is suspended,
    // and it has to find the flag already up.
    m_completing = true;
    setState(SalesLoading{});
    // The controller can be destroyed while the completion is suspended. The pointer then turns
    // null, and the code after the await uses it to decide whether members may still be touched.
    QPointer<SalesController> self(this);
    try {
        const std::optional<Shop> shop = m_services.currentShop ? m_services.currentShop() : std::nullopt;
        // These refusals are thrown inside the try, so they too lower m_completing and show as
        // SalesError.
        if (!shop || shop->id.isEmpty())
            throw AppError(kNoShop);
        const std::optional<CloudUser> user = m_services.auth ? m_services.auth->currentUser() : std::nullopt;
        if (!user || user->uid.isEmpty())
            throw AppError(kNotSignedIn);
        if (request.items.isEmpty())
            throw AppError(kEmptyCart);
        Sale recorded = co_await runCompletion(std::move(request), *shop, user->uid, user->displayName);
        if (!self)
            co_return recorded;
        // Lowered before the success state is announced, so a slot that starts the next sale from
        // that signal is not turned away as a second press.
        m_completing = false;
        // The sale is committed: whatever fails from here on (a tone, a slot of the state
        // change, the cart's own listeners) is logged and the sale still answers as recorded, or
        // the cashier would be told to try again and record it twice.
        afterCommit("the success tone", [] { PosSoundService::instance().play(PosSoundType::success); });
        afterCommit("the success state", [&] { setState(SalesSuccess{recorded}); });
        // Checked again because a slot of the success state may have destroyed the controller. The
        // cart is emptied after that state, so its slots still find the sold lines in the cart.
        if (self && m_services.cart)
            afterCommit("emptying the cart", [&] { m_services.cart->clearCart(); });
        co_return recorded;
    } catch (const std::exception &e) {
        // With the controller gone there is no state left to set, and the exception simply travels
        // on to the awaiting caller.
        if (self) {
            m_completing = false;
            qCWarning(lcSalesController) << "sale not completed:" << e.what();
            setState(SalesError{messageOf(e)});
        }
        throw;
    }
}

// The parameters are taken by value so that they live in the coroutine's frame across its
// suspensions. Checks and cloud reads come first, then the saga with its locks, then the staged
// writes in the order of the named steps.
QCoro::Task<Sale> SalesController::runCompletion(SaleCompletionRequest request, Shop shop, QString uid,
                                                 QString displayName)
{
    const QString shopId = shop.id;
    Clock &clock = *m_services.clock;
    const double total = request.total;
    const double paid = request.paid;
    // What the client still owes, cut off at 0: a total of 50,000 with 30,000 paid leaves 20,000,
    // while 60,000 paid leaves 0 and not a negative debt.
    const double due = std::max(total - paid, 0.0);
    if (request.debtPayment)
        checkDebtPayment(*request.debtPayment, request.clientId, shopId);
    // Held points are the client's they were reserved for: never spent on another's sale.
    if (request.loyaltyRedemption && (!request.clientId || request.loyaltyRedemption->clientId != *request.clientId))
        throw AppError(kRedemptionFailed);

    // Drawn before anything is staged, because the award, the saga, the serials, the drawer
    // movements, the debt and the plan all refer to the sale by this id.
    const QString saleId = m_services.sales->newSaleId();
    // An empty id counts as no client here, so neither an award nor a debt is booked under a blank
    // id.
    const std::optional<QString> clientId =
        request.clientId && !request.clientId->isEmpty() ? request.clientId : std::nullopt;
    // What the sale reads from the cloud it reads now: once its saga stages a write nothing waits
    // until the commit, or a write made meanwhile by this till would meet the saga's stale copy.
    std::optional<QString> debtPaymentSession;
    if (request.debtPayment && request.debtPayment->intoDrawer)
        debtPaymentSession = co_await m_services.clients->openSessionId(shopId);
    std::optional<LoyaltyController::PreparedAward> award;
    // Only prepared here, since this call is awaited; stageAward puts the result into the saga
    // near the end, and the saga must not wait on such reads once it has staged a write.
    if (clientId && request.loyaltyAwardPoints)
        award = co_await m_services.loyalty->prepareAward(*clientId, *request.loyaltyAwardPoints, saleId, shopId);

    // Each write below is passed this saga, and commit() is the last thing done with it. An
    // exception on the way leaves the function before that call, so the sale is not committed in
    // part.
    SagaScope saga = m_services.sales->beginSaleSaga(saleId, shopId);
    // Taken before the stock check and kept by the saga to its end: the check, the costing and
    // the consumption see one stock, and another sale of these goods waits.
    co_await holdKeysInOrder(saga, m_services.costLayers->locks(), SalesRepository::stockKeysOf(shopId, request.items));

    step(u"stock"_s, saga);
    // Refused before any cost is worked out, so the cashier hears what is missing, not a cost.
    m_services.sales->requireVariants(shopId, request.items);
    checkStock(shop, request.items);

    step(u"cost"_s, saga);
    double saleCost = 0;
    QList<QVariantMap> audits;
    audits.reserve(request.items.size());
    // Lines are costed one after the other, so audits keeps one entry per line in the order of the
    // request's items, and saleCost is the sum of the same costs.
    for (const CartItem &line : std::as_const(request.items)) {
        std::pair<double, QVariantMap> costed = co_await costLine(line, shopId);
        saleCost += costed.first;
        audits.append(std::move(costed.second));
    }

    // The discounts as the cart holds them: the lines' dinar discounts and the cart's own.
    double itemDiscount = 0;
    double cartDiscount = 0;
    std::optional<QVariantMap> cartDiscountMeta;
    if (m_services.cart) {
        const CartState &cart = m_services.cart->state();
        for (const CartItem &line : cart.items) {
            // Only dinar lines are summed: a line discounted in another currency would add an
            // amount of a different unit to itemDiscount.
            if (line.selectedCurrency == u"IQD"_s)
                itemDiscount += line.discountAmount();
        }
        cartDiscount = cart.cartLevelDiscountIqd();
        if (cart.cartDiscount) {
            // A failure here costs the sale just the description of the discount; its dinar amount
            // was already taken into cartDiscount.
            try {
                cartDiscountMeta = cart.cartDiscount->toJson();
            } catch (const std::exception &e) {
                qCWarning(lcSalesController) << "cart discount not recorded with the sale:" << e.what();
            }
        }
    }

    const Payments payments = sumPayments(request.paymentMethods);
    std::optional<QString> sessionId;
    // The drawer matters only when cash or card was taken, and a plan's down payment counts as
    // cash. Without an open session sessionId stays empty: the sale is still recorded, but the
    // cash and card steps are skipped.
    if (payments.cashTaken || payments.cardTaken) {
        const std::optional<CashDrawerSession> session = co_await m_services.cashDrawer->getCurrentOpenSession(shopId);
        if (session && session->id && !session->id->isEmpty())
            sessionId = session->id;
    }

    std::optional<QVariantMap> rate;
    // The rate is kept with the moment it was read, so the sale shows which rate held then even
    // after the shop's rate changes. Without a known rate the field stays unset.
    if (const std::optional<double> usdToIqd = m_services.exchangeRate ? m_services.exchangeRate() : std::nullopt)
        rate = QVariantMap{{u"usdToIqdRate"_s, *usdToIqd}, {u"timestamp"_s, clock.now().toDateTime().toString(Qt::ISODateWithMs)}};

    std::optional<QString> cashierName = displayName.isEmpty() ? std::nullopt : std::optional<QString>(displayName);
    // The employee record's name wins over the account's display name. An unreadable record must
    // not stop the sale, so the name already chosen stays.
    try {
        if (const std::optional<Employee> employee = EmployeeLocalRecords(*m_services.local).getEmployee(shopId, uid))
            cashierName = employee->name;
    } catch (const std::exception &e) {
        qCWarning(lcSalesController) << "cashier's record unreadable, the account's name is used:" << e.what();
    }

    SaleInput input;
    input.shopId = shopId;
    input.employeeId = uid;
    input.items = request.items;
    input.createdAt = clock.now().toDateTime();
    input.clientId = request.clientId;
    input.paymentMethods = request.paymentMethods;
    input.finalTotalAmount = total;
    input.exchangeRateUsed = rate;
    input.totalInPrimaryCurrency = total;
    input.paidInPrimaryCurrency = paid;
    input.dueInPrimaryCurrency = due;
    input.costInPrimaryCurrency = saleCost;
    input.consumedCostLayers = audits;
    // A discount of 0 leaves the field unset, so no discount and a discount of nothing are
    // recorded alike.
    if (cartDiscount > 0)
        input.cartLevelDiscountInPrimaryCurrency = cartDiscount;
    input.cartLevelDiscountMeta = cartDiscountMeta;
    if (itemDiscount > 0)
        input.itemLevelDiscountInPrimaryCurrency = itemDiscount;
    input.cashierName = cashierName;
    // The sale keeps what it took on the old debt, so its receipt can show the client's balance
    // before it, the payment and the balance after.
    if (request.debtPayment)
        input.oldDebtPaidInPrimaryCurrency = request.debtPayment->amount;
    // The id drawn earlier and the session found above are put on the built sale here, so the
    // stored sale points to the same drawer session as its movements.
    Sale sale = Sale::forController(input).copyWith({.id = saleId, .cashDrawerSessionId = sessionId});

    step(u"record"_s, saga);
    // The repository's answer, not the sale passed in, is what the function returns and what the
    // success state shows.
    const Sale recorded = co_await m_services.sales->addSale(sale, &saga);

    step(u"serials"_s, saga);
    // Each serial number sold is marked with this sale and client through the same saga, so the
    // marks stand or fall with the sale.
    for (const SerialSaleOp &op : serialSaleOps(request.items)) {
        co_await m_services.serials->markAsSold(request.clientId, saleId, op.serialId, shopId, op.warrantyMonths,
                                                op.salePrice, &saga);
    }

    // One movement carries the whole cash sum: 20,000 in cash and a down payment of 5,000 are
    // booked as 25,000.
    if (sessionId && payments.cashTaken) {
        step(u"cash"_s, saga);
        bookDrawerPayment(saga, *sessionId, shopId, uid, saleId, CashMovementType::salePayment, payments.cash,
                          u"Sale payment"_s);
    }
    // Unlike cash, which is booked whenever a cash entry exists, card needs a sum above 0.
    if (sessionId && payments.cardTaken && payments.card > 0) {
        step(u"card"_s, saga);
        bookDrawerPayment(saga, *sessionId, shopId, uid, saleId, CashMovementType::cardSalePayment, payments.card,
                          u"Card sale payment"_s);
    }

    if (request.debtPayment) {
        step(u"debt payment"_s, saga);
        // Booked before the sale's remainder, against the debt as it stood: the payment operation
        // takes at most that debt, so it never takes part of the remainder.
        ClientRepository::PaymentRequest payment;
        // Reading the optional without a test relies on checkDebtPayment, which has already
        // refused a payment whose client is absent or empty.
        payment.clientId = *clientId;
        payment.shopId = shopId;
        payment.amount = request.debtPayment->amount;
        payment.notes = kDebtPaymentNotesPrefix + saleId.toUpper();
        payment.employeeName = cashierName;
        payment.recordCashMovement = request.debtPayment->intoDrawer;
        // The session read before the saga was opened; it stays empty when the payment does not go
        // into the drawer.
        payment.sessionId = debtPaymentSession;
        const QString paymentId = (co_await m_services.clients->recordPayment(std::move(payment), &saga)).paymentId;
        qCDebug(lcSalesController) << "old-debt payment" << paymentId << "staged with sale" << saleId;
    }
    // Debt needs a client to stand against. A fully paid sale has a due of 0 and books none.
    if (clientId && due > 0) {
        step(u"debt"_s, saga);
        bookDebt(saga, *clientId, saleId, shopId, paid, due, total);
    }

    if (request.installmentTerms) {
        step(u"plan"_s, saga);
        // The terms are copied so that the sale's own id and shop replace whatever the request
        // carried, which ties the plan to this sale.
        InstallmentSaleTerms terms = *request.installmentTerms;
        terms.saleId = saleId;
        terms.shopId = shopId;
        m_services.installments->createInstallmentFromSale(terms, &saga);
    }

    // Spending points and earning them fail differently: a redemption that can't be recorded
    // throws and stops the sale, as its discount would otherwise be given for nothing, whereas a
    // missing award is passed over.
    if (request.loyaltyRedemption || (clientId && request.loyaltyAwardPoints)) {
        step(u"loyalty"_s, saga);
        if (request.loyaltyRedemption
            && !m_services.loyalty->recordRedemption(*request.loyaltyRedemption, saleId, shopId, &saga))
            throw AppError(kRedemptionFailed);
        // An award the client can't take (no account, no whole point) leaves the sale as it is.
        if (award)
            m_services.loyalty->stageAward(*award, shopId, saga);
    }

    step(u"commit"_s, saga);
    // Has to stay last: a stage added after it would fall outside the saga, and its failure would
    // be reported as a sale not completed although the sale is recorded.
    saga.commit();
    co_return recorded;
}

// Works in two passes: the first adds up what the lines take from each product or variant, the
// second compares the sums with the stock. Two lines of 3 and 2 of one product need 5 and are
// refused against a stock of 4, though each alone would fit.
void SalesController::checkStock(const Shop &shop, const QList<CartItem> &items) const
{
    const QString shopId = shop.id;
    struct Need {
        QString name;
        QString productId;
        std::optional<QString> variantId;
        qint64 required = 0;
    };
    QList<Need> needs;
    QHash<QString, qsizetype> at;  // "<productId>|<variant>" to its place in needs
    const auto add = [&](const QString &productId, const std::optional<QString> &variantId, const QString &name,
                         qint64 quantity) {
        // A line without a variant gets an empty last part, so the product itself and each of its
        // variants are summed apart.
        const QString key = productId + u'|' + variantId.value_or(QString());
        const auto found = at.constFind(key);
        if (found != at.cend()) {
            // The first line's name stays with the sum, and a refusal shows that name with the
            // joint quantity.
            needs[*found].required += quantity;
            return;
        }
        at.insert(key, needs.size());
        needs.append({name, productId, variantId, quantity});
    };

    for (const CartItem &line : items) {
        // Stock is counted in whole units, so a quantity that rounds to 0 would be sold without
        // taking anything and is refused.
        const int whole = SalesRepository::roundedQuantity(line.quantity);
        if (whole == 0)
            throw SaleLineQuantityError(line.fullDisplayName(), line.quantity);
        // A line that sells its components takes stock from them and not from the product itself,
        // hence the continue at the end of this branch.
        if (line.sellsComponents()) {
            for (const CompositeComponent &component : *line.compositeComponents) {
                // Multiplied first and rounded afterwards: 0.5 of a component in each of 4 sets
                // gives 2, where rounding the 0.5 first would distort the result.
                const int quantity = SalesRepository::roundedQuantity(component.quantity * line.quantity);
                if (quantity == 0)
                    throw SaleLineQuantityError(line.fullDisplayName(), line.quantity);
                // A component no longer in the catalogue takes nothing from stock.
                if (!ProductLocalRecords(*m_services.local).getProduct(shopId, component.componentProductId))
                    continue;
                add(component.componentProductId, CostLayerRepository::_variantKey(component.variantId),
                    component.componentName.value_or(component.componentProductId), quantity);
            }
            continue;
        }
        // The sold unit is converted to the internal one in which stock is kept, so that lines
        // sold in different units can be added and compared.
        add(line.productId, line.variantKey(), line.fullDisplayName(),
            m_services.inventory->convertSaleQuantityToInternal(line.productId, whole, shopId, line.unit));
    }

    // Stands after the first pass, so quantities that round to 0 are refused even in a shop that
    // allows negative stock.
    if (shop.allowNegativeStock)
        return;
    for (const Need &need : std::as_const(needs)) {
        // Stays 0 when the variant or the product is not in local storage, so goods that can't be
        // found count as out of stock.
        qint64 available = 0;
        if (need.variantId) {
            for (const QVariantMap &variant : m_services.local->getProductVariants(shopId, need.productId)) {
                if (variant.value(u"id"_s).toString() == *need.variantId) {
                    available = variant.value(u"stock"_s).toLongLong();
                    break;
                }
            }
        } else if (const std::optional<Product> product = ProductLocalRecords(*m_services.local).getProduct(shopId, need.productId)) {
            available = product->stock;
        }
        // Taking exactly what is left is allowed: a need of 5 against a stock of 5 passes.
        if (need.required > available)
            throw AppError(u"لا يمكن البيع: الكمية المطلوبة من "_s + quoted(need.name) + u" ("_s
                           + wholeText(need.required) + u") أكبر من المخزون المتاح ("_s + wholeText(available)
                           + u"). فعّل "_s + quoted(u"السماح بالبيع بالسالب"_s) + u" من الإعدادات إذا كنت تريد ذلك."_s);
    }
}

// Gives a line's cost in dinars with the audit entry that explains it. A plain line is costed from
// its layers, then from its own cost price, and is refused when neither is above 0.
QCoro::Task<std::pair<double, QVariantMap>> SalesController::costLine(CartItem line, QString shopId) const
{
    const Timestamp now = m_services.clock->now();
    const QString name = line.fullDisplayName();
    // This branch lies outside the try below: a component whose costing throws stops the sale,
    // with no fallback to the composite's own cost.
    if (line.isComposite && line.compositeComponents) {
        CompositeCostAudit audit{line.productId, name, SalesRepository::roundedQuantity(line.quantity), 0, {}, now};
        for (const CompositeComponent &component : *line.compositeComponents) {
            // The quantity used for costing is not rounded: 2 sets with 1.5 of a component each
            // are costed as 3.
            const double totalQuantity = line.quantity * component.quantity;
            const FifoConsumptionResult result = co_await m_services.costLayers->calculateCostOfGoodsSoldWithValidation(
                component.componentProductId, shopId, component.variantId, totalQuantity);
            audit.totalCost += result.totalCost;
            audit.componentCosts.append({component.componentProductId,
                                         component.componentName.value_or(component.componentProductId),
                                         component.quantity, totalQuantity, result.totalCost});
        }
        const double cost = audit.totalCost;
        co_return std::pair<double, QVariantMap>{cost, costAuditMap(audit)};
    }

    std::optional<QString> fallbackError;
    try {
        // The layers are asked in internal units, while the audit's quantityConsumed keeps the
        // quantity as sold.
        const int internal = m_services.inventory->convertSaleQuantityToInternal(
            line.productId, SalesRepository::roundedQuantity(line.quantity), shopId, line.unit);
        const FifoConsumptionResult result = co_await m_services.costLayers->calculateCostOfGoodsSoldWithValidation(
            line.productId, shopId, line.variantId, internal);
        double cost = result.totalCost;
        // Written as a negated comparison so that NaN counts as no cost too. If the layers give 0
        // and the line's own cost is 12,000, totalCost becomes 12,000 and fifoRawCost keeps the 0,
        // which shows where the cost came from.
        if (!(cost > 0)) {
            cost = line.totalCostPriceInPrimaryCurrency();
            if (!(cost > 0))
                throw NoCostBasisException(name);
        }
        LayerCostAudit audit;
        audit.productId = line.productId;
        audit.productName = name;
        audit.quantityConsumed = line.quantity;
        audit.totalCost = cost;
        audit.layersConsumed = static_cast<int>(result.consumedLayers.size());
        audit.fullyConsumed = result.fullyConsumed;
        audit.hasValidationErrors = result.hasValidationErrors;
        audit.shortfall = result.shortfall;
        audit.validationMessages = result.validationMessages;
        audit.fifoRawCost = result.totalCost;
        audit.validationTimestamp = now;
        // The variant's id and name are recorded only when the line has a variant key, so a plain
        // product's audit carries no variant.
        if (line.variantKey()) {
            audit.variantId = line.variantId;
            audit.variantDisplayName = line.variantDisplayName;
        }
        if (line.selectedModifiers && !line.selectedModifiers->isEmpty())
            audit.modifierCount = static_cast<int>(line.selectedModifiers->size());
        co_return std::pair<double, QVariantMap>{cost, costAuditMap(audit)};
    } catch (const NoCostBasisException &) {
        // Caught ahead of the general handler, which would take this refusal for a failed costing
        // and try the line's own cost again.
        throw;
    } catch (const std::exception &e) {
        fallbackError = messageOf(e);
    }
    // The costing itself failed: the line's own cost, when it has one, stands in.
    const double own = line.totalCostPriceInPrimaryCurrency();
    if (!(own > 0))
        throw NoCostBasisException(name);
    qCWarning(lcSalesController) << "line" << line.productId << "costed at its own cost:" << *fallbackError;
    co_return std::pair<double, QVariantMap>{
        own, costAuditMap(FallbackCostAudit{line.productId, name, line.quantity, own, *fallbackError, now})};
}

// Sums the payment entries by where the money goes; other types are ignored. Cash of 10,000, a
// down payment of 5,000 and a card payment of 20,000 give 15,000 cash and 20,000 card. The taken
// flags note that an entry exists, even one of 0, except that a down payment has to be above 0.
SalesController::Payments SalesController::sumPayments(const QList<QVariantMap> &entries)
{
    Payments sums;
    for (const QVariantMap &entry : entries) {
        const QString type = entry.value(u"type"_s).toString();
        const double amount = Sale::getDouble(entry.value(u"amount"_s));
        if (type == u"cash"_s) {
            sums.cash += amount;
            sums.cashTaken = true;
        } else if (type == u"card"_s) {
            sums.card += amount;
            sums.cardTaken = true;
        } else if (type == u"installment"_s && amount > 0) {
            // The down payment of a plan is cash in the drawer.
            sums.cash += amount;
            sums.cashTaken = true;
        }
    }
    return sums;
}

// The movement names the sale as its related document and joins the sale's saga, so the drawer
// does not show money for a sale that was not committed.
void SalesController::bookDrawerPayment(SagaScope &saga, const QString &sessionId, const QString &shopId,
                                        const QString &uid, const QString &saleId, CashMovementType type,
                                        double amount, const QString &reason) const
{
    const CashMovement movement = CashMovement::create({.shopId = shopId,
                                                        .sessionId = sessionId,
                                                        .employeeId = uid,
                                                        .type = type,
                                                        .amountIqd = amount,
                                                        .reason = reason,
                                                        .relatedDocumentId = saleId},
                                                       *m_services.clock);
    m_services.cashDrawer->recordCashMovement(movement, sessionId, shopId, &saga);
}

// Runs before the sale has an id or a saga, so a refusal here leaves nothing to undo. The debt
// compared is the one in this machine's record of the client, and without such a record the
// payment is refused.
void SalesController::checkDebtPayment(const SaleDebtPayment &payment, const std::optional<QString> &clientId,
                                       const QString &shopId) const
{
    if (!clientId || clientId->isEmpty())
        throw AppError(kDebtPaymentNeedsClient);
    // Both tests are needed: infinity is above 0, so the comparison alone would let it through.
    if (!std::isfinite(payment.amount) || !(payment.amount > 0))
        throw AppError(kDebtPaymentInvalid);
    const std::optional<Client> client = ClientLocalRecords(*m_services.local).getClient(shopId, *clientId);
    if (!client)
        throw AppError(kDebtPaymentClientUnknown);
    // Whole-dinar amounts against a debt summed from them: a hair's tolerance, no more.
    if (payment.amount - client->debtInPrimaryCurrency > 0.005)
        throw AppError(kDebtPaymentAboveDebt + u" ("_s + QString::number(payment.amount, 'f', 0)
                       + u") أكبر من دين العميل ("_s + QString::number(client->debtInPrimaryCurrency, 'f', 0) + u")."_s);
}

// Books only the unpaid part against the client, by one of two ways depending on whether this
// machine holds the client's record.
void SalesController::bookDebt(SagaScope &saga, const QString &clientId, const QString &saleId, const QString &shopId,
                               double paid, double due, double total) const
{
    if (ClientLocalRecords(*m_services.local).getClient(shopId, clientId)) {
        m_services.clients->recordSaleTransaction(clientId, saleId, shopId, paid, due, total, &saga);
        return;
    }
    // A client this machine doesn't hold (made on another till, not synced yet): the cloud's debt
    // is raised alone, under the same queue id a local booking uses, so it is booked once.
    SyncService::QueueOptions options;
    options.queueIdOverride = ClientRepository::_stableIncrementKey(saleId, u"debt_add"_s);
    options.firestoreDocumentId = clientId;
    saga.write(SyncOperation::update, shopId, ClientRepository::kCollection, clientId,
               ClientRepository::debtChange(due), {}, options);
}

// Looks at the shop as it is at the call. Without one the state passed on is loading, for which
// the lookup answers none.
QCoro::Task<std::optional<Sale>> SalesController::getSaleById(QString saleId)
{
    const std::optional<Shop> shop = m_services.currentShop ? m_services.currentShop() : std::nullopt;
    const ShopState state = shop ? ShopState::of(ShopAccess{shop->id, shop->ownerId}) : ShopState::loading();
    co_return co_await saleOfCurrentShop(state, *m_services.sales, std::move(saleId));
}

// Gathers the collaborators from the container. Those passed by get() come without ownership, so
// their objects have to stay alive as long as the controller uses them.
SalesController::Services SalesController::applicationServices(ProviderContainer &c)
{
    auto currentShop = c.read(currentShopProvider);
    auto rates = c.read(exchangeRateControllerProvider);
    auto cart = c.read(cartNotifierProvider);
    SalesController::Services services;
    services.sales = c.read(salesRepositoryProvider);
    services.costLayers = c.read(costLayerRepositoryProvider);
    services.inventory = c.read(inventoryRepositoryProvider);
    services.clients = c.read(clientRepositoryProvider);
    services.cashDrawer = c.read(cashDrawerRepositoryProvider);
    services.serials = c.read(serialNumberRepositoryProvider);
    services.installments = c.read(installmentServiceProvider);
    services.loyalty = c.read(loyaltyControllerProvider);
    services.local = c.read(localStorageServiceProvider).get();
    services.clock = c.read(clockProvider).get();
    services.auth = c.read(firebaseAuthProvider).get();
    // The lambdas hold the shared objects and read them at each call, so a shop, a rate or a
    // permission that changes later is seen without building the controller again.
    services.currentShop = [currentShop] { return currentShop->value(); };
    services.exchangeRate = [rates]() -> std::optional<double> {
        const std::optional<ExchangeRate> rate = rates->currentRate();
        // No current rate gives none, and the sale is then recorded without a rate.
        return rate ? std::optional<double>(rate->usdToIqdRate) : std::nullopt;
    };
    services.cart = cart.get();
    auto canProcessReturns = c.read(canProcessReturnsProvider);
    services.canVoidSales = [canProcessReturns] { return canProcessReturns->value(); };
    return services;
}

const Provider<SalesController> salesControllerProvider{"salesControllerProvider", [](ProviderContainer &c) {
    return std::make_shared<SalesController>(SalesController::applicationServices(c));
}};

} // namespace norvale
