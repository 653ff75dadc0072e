/*
 * Turns what the cashier typed into payment entries, and those entries into the request that a
 * SaleCompleter records as one sale. CheckoutPayment::compute comes first on the checkout road: it
 * refuses amounts that can't be money, shares the rest out through CheckoutAmounts, and fills the
 * entries, the paid part and the old-debt payment. The roads of CheckoutRequest then pass their
 * entries through build and add what is theirs alone, a debt payment or a plan. Apart from the
 * completer, which forwards to the sales controller, the code works from its arguments and keeps
 * nothing between calls.
 */
#include "features/pos/application/checkout_payment.h"

#include "features/sales/domain/payment_entry.h"
#include "shared/utils/arabic_digit_input_formatter.h"
#include "shared/utils/number_text.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// The application's completer: the sales controller of the container.
class ControllerCompleter final : public SaleCompleter {
public:
    explicit ControllerCompleter(std::shared_ptr<SalesController> controller) : m_controller(std::move(controller)) {}

    QCoro::Task<std::optional<Sale>> completeSale(SaleCompletionRequest request) override
    {
        // This is not a coroutine: the controller's own task is handed back, so the request is
        // moved on at once and no second frame has to keep it.
        return m_controller->completeSale(std::move(request));
    }
    bool isCompleting() const override { return m_controller->isCompleting(); }

private:
    // Shared ownership keeps the controller alive for as long as the completer is.
    std::shared_ptr<SalesController> m_controller;
};

// A client whose id is missing or empty counts as no client, so such a sale earns no points and
// carries no old-debt payment.
std::optional<QString> clientIdOf(const std::optional<Client> &client)
{
    if (!client || !client->id || client->id->isEmpty())
        return std::nullopt;
    return client->id;
}

QStringList productNamesOf(const CartState &cart)
{
    QStringList names;
    names.reserve(cart.items.size());
    for (const CartItem &line : cart.items)
        names.append(line.fullDisplayName());
    return names;
}

} // namespace

SaleCompleter::~SaleCompleter() = default;

const Provider<SaleCompleter> saleCompleterProvider{
    "saleCompleterProvider", [](ProviderContainer &c) -> std::shared_ptr<SaleCompleter> {
        return std::make_shared<ControllerCompleter>(c.read(salesControllerProvider));
    }};

// False on an empty list, which is what compute leaves when it refuses a payment.
bool CheckoutPayment::hasDrawerEntry() const
{
    return std::any_of(entries.cbegin(), entries.cend(), [](const QVariantMap &entry) {
        const QString type = entry.value(u"type"_s).toString();
        return type == u"cash"_s || type == u"card"_s;
    });
}

std::optional<double> CheckoutPayment::shopPaidLimit(const std::optional<Shop> &shop)
{
    if (!shop)
        return std::nullopt;
    const QVariant limit = shop->featuresConfig.value(u"maxPaidAmount"_s);
    bool ok = false;
    const double value = limit.toDouble(&ok);
    if (!ok || limit.typeId() == QMetaType::QString || !std::isfinite(value) || !(value > 0))
        return std::nullopt;
    return value;
}

std::optional<QString> CheckoutPayment::amountRefusalOf(QStringView text, std::optional<double> limit)
{
    const QString normal = ArabicDigitInputFormatter::normalize(text).trimmed();
    int digits = 0;
    // Counting stops at the decimal point and passes over other signs, so "1234.567" counts as 4
    // digits.
    for (const QChar c : normal) {
        if (c == u'.')
            break;
        if (c.isDigit())
            ++digits;
    }
    // Tested before the limit: an 11-digit barcode is reported as implausible even when it is
    // above the shop's limit too.
    if (digits > kMaxAmountDigits)
        return kImplausibleAmount;
    // An amount equal to the limit passes; only more than it is refused. A limit that is absent or
    // not above 0 checks nothing.
    const double amount = CheckoutAmounts::parseAmount(text);
    if (limit && *limit > 0 && amount > *limit)
        return kAboveShopLimit + u" ("_s + number_text::wholeGrouped(*limit) + u" د.ع)."_s;
    return std::nullopt;
}

// Look at amountRefusal and refusal before using the rest: both early exits leave entries empty
// and paid at 0. After a method refusal the amounts are already filled; after an amount refusal
// they still hold their defaults.
CheckoutPayment CheckoutPayment::compute(const CheckoutPaymentInput &input)
{
    CheckoutPayment payment;
    const bool split = input.method == CheckoutPaymentInput::kSplit;
    // Each part of a split is held against the limit by itself, not their sum, and the first
    // refusal ends the work.
    for (const QString *text : split ? QList<const QString *>{&input.cashAmountText, &input.cardAmountText}
                                     : QList<const QString *>{&input.amountText}) {
        if ((payment.amountRefusal = amountRefusalOf(*text, input.maxPaidAmount)))
            return payment;
    }
    const CheckoutSplit parts = CheckoutSplit::parse(input.cashAmountText, input.cardAmountText);
    // A split's card part counts only up to what the sale takes: the card is never charged for
    // change, which only cash gives.
    const double splitPaid = std::min(parts.paid(), CheckoutAmounts::whole(parts.cash)
                                                         + std::min(CheckoutAmounts::whole(parts.card),
                                                                    CheckoutAmounts::whole(input.total)));
    // For a total of 10,000 with 4,000 cash and 12,000 card, the capped sum is 4,000 + 10,000 =
    // 14,000, so what lies above the sale is the 4,000 of cash.
    const double typed = split ? splitPaid : CheckoutAmounts::parseAmount(input.amountText);
    CheckoutShare share;
    share.payOldDebt = input.payOldDebt;
    // Only cash gives change: a card or a transfer is taken for what the sale and the chosen
    // debt part need, and no more.
    share.givesChange = input.method == CheckoutPaymentInput::kCash || split;
    payment.amounts = CheckoutAmounts::compute(input.total, typed, input.previousDebt, share);
    CheckoutAmounts &amounts = payment.amounts;

    // The test reads the shared-out paid amount, so it has to follow the call above. Writing it as
    // a negated comparison refuses NaN as well as 0.
    if (input.method == CheckoutPaymentInput::kCard
        && (!(amounts.paid > 0) || input.cardNumberText.trimmed().isEmpty())) {
        payment.refusal = kCardIncomplete;
        return payment;
    }
    if (input.method == CheckoutPaymentInput::kQr && (!(amounts.paid > 0) || input.referenceText.trimmed().isEmpty())) {
        payment.refusal = kTransferIncomplete;
        return payment;
    }

    const double a = amounts.salePart;
    // Whether the money above the sale's part is cash, which goes into the drawer.
    bool excessIsCash = input.method == CheckoutPaymentInput::kCash;
    if (split) {
        // The card part is capped first, at what the sale takes; the cash part pays the rest of
        // it. Both are whole dinars and add up to the sale's part exactly.
        const double card = std::min(CheckoutAmounts::whole(parts.card), a);
        // With a sale part of 10,000, card 7,000 and cash 5,000, the entries are card 7,000 and
        // cash 3,000; since 5,000 is more than 3,000, the excess is cash.
        const double cash = a - card;
        // A part of 0 leaves no entry in a split.
        if (cash > 0)
            payment.entries.append(PaymentEntry::cash(cash, input.currency).toMap());
        if (card > 0)
            payment.entries.append(PaymentEntry::card(card, input.currency, input.cardNumberText).toMap());
        // Money above the sale comes out of the cash part unless all of the cash went into it.
        excessIsCash = CheckoutAmounts::whole(parts.cash) > cash;
    } else if (input.method == CheckoutPaymentInput::kCard) {
        payment.entries.append(PaymentEntry::card(a, input.currency, input.cardNumberText).toMap());
    } else if (input.method == CheckoutPaymentInput::kQr) {
        payment.entries.append(PaymentEntry::qr(a, input.currency, input.referenceText).toMap());
    } else {
        // Appended without a test for 0, unlike a split's parts.
        payment.entries.append(PaymentEntry::cash(a, input.currency).toMap());
    }
    // Comes last, after the method's entries: 6,000 paid on a total of 10,000 is stored as 6,000
    // and a credit of 4,000.
    if (amounts.remainder > 0)
        payment.entries.append(PaymentEntry::credit(amounts.remainder).toMap());
    payment.paid = a;

    if (amounts.debtPart > 0) {
        // Only cash needs the session; a debt part paid by card or transfer goes through without
        // one.
        if (excessIsCash && !input.drawerSessionOpen) {
            // The cash can't be booked on the debt without a session: it is handed back instead.
            payment.debtPaymentNeedsSession = true;
            // Added to the change already due, and debtPart is then cleared so the money isn't
            // counted twice. With a debt part of 3,000 and change of 2,000, the change becomes
            // 5,000.
            amounts.change += amounts.debtPart;
            amounts.debtPart = 0;
        } else {
            payment.debtPayment = SaleDebtPayment{amounts.debtPart, excessIsCash};
        }
    }
    return payment;
}

QVariantMap fastSaleEntry(bool debt, double total)
{
    const double amount = CheckoutAmounts::whole(total);
    return (debt ? PaymentEntry::credit(amount) : PaymentEntry::cash(amount)).toMap();
}

QVariantMap installmentEntry(const CheckoutInstallment &installment)
{
    return PaymentEntry::installment(installment.downPayment,
                                     PaymentInstallmentConfig{installment.numberOfInstallments, installment.dayOfMonth,
                                                       installment.installmentAmount})
        .toMap();
}

// Doesn't check that the entries add up to the total: each road must see to that before calling.
SaleCompletionRequest CheckoutRequest::build(QList<QVariantMap> entries, double paid,
                                             const std::optional<Client> &client, const CartState &cart, double total,
                                             const QString &shopId, const std::optional<LoyaltyProgram> &program)
{
    SaleCompletionRequest request;
    request.clientId = clientIdOf(client);
    request.total = CheckoutAmounts::whole(total);
    request.paymentMethods = std::move(entries);
    request.items = cart.items;
    request.paid = paid;
    // Reads request.total, so it must stay after that assignment for the points to come from the
    // whole-dinar total.
    request.loyaltyAwardPoints = awardPoints(request.total, client, shopId, program);
    request.loyaltyRedemption = cart.loyaltyRedemption;
    return request;
}

SaleCompletionRequest CheckoutRequest::forCheckout(const CheckoutPayment &payment, const std::optional<Client> &client,
                                                   const CartState &cart, double total, const QString &shopId,
                                                   const std::optional<LoyaltyProgram> &program)
{
    // Expects a payment without refusals, as neither refusal is looked at here.
    SaleCompletionRequest request = build(payment.entries, payment.paid, client, cart, total, shopId, program);
    // An old-debt payment needs the client it is booked on.
    if (request.clientId)
        request.debtPayment = payment.debtPayment;
    return request;
}

SaleCompletionRequest CheckoutRequest::forFastSale(bool debt, const std::optional<Client> &client,
                                                   const CartState &cart, double total, const QString &shopId,
                                                   const std::optional<LoyaltyProgram> &program)
{
    // Rounded once and used for the entry, paid and total alike, so the three can't differ.
    const double whole = CheckoutAmounts::whole(total);
    return build({fastSaleEntry(debt, whole)}, debt ? 0 : whole, client, cart, whole, shopId, program);
}

SaleCompletionRequest CheckoutRequest::forInstallment(const CheckoutInstallment &installment, const Client &client,
                                                      const CartState &cart, double total, const QString &shopId,
                                                      const std::optional<LoyaltyProgram> &program)
{
    const double whole = CheckoutAmounts::whole(total);
    // The down payment is cash taken now, in whole dinars and never above the total, so the entry
    // and the plan together are the total.
    CheckoutInstallment terms = installment;
    // A down payment of 120,000 on a total of 100,000 becomes 100,000. The number and size of the
    // installments are taken as given, not worked out again.
    terms.downPayment = std::min(CheckoutAmounts::whole(installment.downPayment), whole);
    SaleCompletionRequest request =
        build({installmentEntry(terms)}, terms.downPayment, client, cart, whole, shopId, program);
    // The plan copies the client id and total from the finished request, so it must be filled
    // after build. A client without an id gives the plan an empty one.
    InstallmentSaleTerms plan;
    plan.clientId = request.clientId.value_or(QString());
    plan.clientName = client.name;
    plan.totalAmount = request.total;
    plan.downPayment = terms.downPayment;
    plan.numberOfInstallments = terms.numberOfInstallments;
    plan.dayOfMonth = terms.dayOfMonth;
    plan.productNames = productNamesOf(cart);
    plan.notes = terms.notes;
    request.installmentTerms = plan;
    return request;
}

// Differs from hasDrawerEntry in working on any road's request and in counting a plan's down
// payment, but only when it is above 0.
bool CheckoutRequest::asksAboutDrawer(const SaleCompletionRequest &request)
{
    return std::any_of(request.paymentMethods.cbegin(), request.paymentMethods.cend(), [](const QVariantMap &entry) {
        const QString type = entry.value(u"type"_s).toString();
        if (type == u"cash"_s || type == u"card"_s)
            return true;
        // A plan's down payment is cash in the drawer.
        return type == u"installment"_s && Sale::getDouble(entry.value(u"amount"_s)) > 0;
    });
}

std::optional<int> CheckoutRequest::awardPoints(double total, const std::optional<Client> &client,
                                                const QString &shopId, const std::optional<LoyaltyProgram> &program)
{
    // The id is tested, not just the client's presence, and the programme is checked before it is
    // used below.
    if (!clientIdOf(client) || shopId.isEmpty() || !program || !program->isActive)
        return std::nullopt;
    const int points = program->pointsForSale(total);
    if (points < 1)
        return std::nullopt;
    return points;
}

} // namespace norvale
