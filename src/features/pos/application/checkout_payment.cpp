#include "features/pos/application/checkout_payment.h"

#include "features/sales/domain/payment_entry.h"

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
        return m_controller->completeSale(std::move(request));
    }
    bool isCompleting() const override { return m_controller->isCompleting(); }

private:
    std::shared_ptr<SalesController> m_controller;
};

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

bool CheckoutPayment::hasDrawerEntry() const
{
    return std::any_of(entries.cbegin(), entries.cend(), [](const QVariantMap &entry) {
        const QString type = entry.value(u"type"_s).toString();
        return type == u"cash"_s || type == u"card"_s;
    });
}

CheckoutPayment CheckoutPayment::compute(const CheckoutPaymentInput &input)
{
    CheckoutPayment payment;
    const bool split = input.method == CheckoutPaymentInput::kSplit;
    const CheckoutSplit parts = CheckoutSplit::parse(input.cashAmountText, input.cardAmountText);
    const double typed = split ? parts.paid() : CheckoutAmounts::parseAmount(input.amountText);
    payment.amounts = CheckoutAmounts::compute(input.total, typed, input.previousDebt);
    CheckoutAmounts &amounts = payment.amounts;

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
        const double cash = a - card;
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
        payment.entries.append(PaymentEntry::cash(a, input.currency).toMap());
    }
    if (amounts.remainder > 0)
        payment.entries.append(PaymentEntry::credit(amounts.remainder).toMap());
    payment.paid = a;

    if (amounts.debtPart > 0) {
        if (excessIsCash && !input.drawerSessionOpen) {
            // The cash can't be booked on the debt without a session: it is handed back instead.
            payment.debtPaymentNeedsSession = true;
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

SaleCompletionRequest CheckoutRequest::forCheckout(const CheckoutPayment &payment, const std::optional<Client> &client,
                                                   const CartState &cart, double total, const QString &shopId,
                                                   const std::optional<LoyaltyProgram> &program)
{
    SaleCompletionRequest request;
    request.clientId = clientIdOf(client);
    request.paymentMethods = payment.entries;
    request.items = cart.items;
    request.total = CheckoutAmounts::whole(total);
    request.paid = payment.paid;
    request.loyaltyAwardPoints = awardPoints(request.total, client, shopId, program);
    request.loyaltyRedemption = cart.loyaltyRedemption;
    // An old-debt payment needs the client it is booked on.
    if (request.clientId)
        request.debtPayment = payment.debtPayment;
    return request;
}

SaleCompletionRequest CheckoutRequest::forFastSale(bool debt, const std::optional<Client> &client,
                                                   const CartState &cart, double total)
{
    SaleCompletionRequest request;
    request.clientId = clientIdOf(client);
    request.total = CheckoutAmounts::whole(total);
    request.paymentMethods = {fastSaleEntry(debt, request.total)};
    request.items = cart.items;
    request.paid = debt ? 0 : request.total;
    request.loyaltyRedemption = cart.loyaltyRedemption;
    return request;
}

SaleCompletionRequest CheckoutRequest::forInstallment(const CheckoutInstallment &installment, const Client &client,
                                                      const CartState &cart, double total)
{
    SaleCompletionRequest request;
    request.clientId = clientIdOf(client);
    request.total = CheckoutAmounts::whole(total);
    // The down payment is cash taken now, in whole dinars and never above the total, so the entry
    // and the plan together are the total.
    CheckoutInstallment terms = installment;
    terms.downPayment = std::min(CheckoutAmounts::whole(installment.downPayment), request.total);
    request.paymentMethods = {installmentEntry(terms)};
    request.items = cart.items;
    request.paid = terms.downPayment;
    request.loyaltyRedemption = cart.loyaltyRedemption;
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

std::optional<int> CheckoutRequest::awardPoints(double total, const std::optional<Client> &client,
                                                const QString &shopId, const std::optional<LoyaltyProgram> &program)
{
    if (!clientIdOf(client) || shopId.isEmpty() || !program || !program->isActive)
        return std::nullopt;
    const int points = program->pointsForSale(total);
    if (points < 1)
        return std::nullopt;
    return points;
}

} // namespace norvale
