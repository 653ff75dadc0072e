// Each road's request handed to the real completion on the embedded backend: the drawer's
// movements, the client's debt and the plan come out as the road promised the cashier.

#include "features/sales/sale_fixture.h"

#include "features/cash_drawer/domain/cash_movement.h"
#include "features/installments/application/installment_service.h"
#include "features/pos/application/checkout_payment.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/clients/data/client_local_records.h"
#include "features/sales/data/sale_local_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

using Movements = QList<std::pair<CashMovementType, double>>;

// The helpers read the till's own records after the sale, so the checks see what was stored and
// not what the request asked for.
class CheckoutRequestCompletionTest : public SaleFixture {
protected:
    static Movements movementsOfSale(SaleTill &till, const QString &saleId)
    {
        Movements out;
        for (const CashMovement &m : CashDrawerLocalRecords(*till.machine.local).getAllCashMovements(kShop)) {
            // Keeps movements of other origins out of the comparison, which is against an exact
            // list.
            if (m.relatedDocumentId == saleId)
                out.append({m.type, m.amountIqd});
        }
        // Pairs sort by type and then by amount, so the order of writing does not matter. A row
        // with two movements must list them in that sorted order.
        std::sort(out.begin(), out.end());
        return out;
    }
    static Client stored(SaleTill &till, const QString &id)
    {
        const std::optional<Client> c = ClientLocalRecords(*till.machine.local).getClient(kShop, id);
        // An unknown client comes back with an empty name instead of failing the read.
        return c.value_or(Client(kShop, QString()));
    }
};

// Each row builds one road's request for a single line, completes it on a fresh till and reads
// back four records that must agree: movements, client debt, the sale's due amount and the plan.
TEST_F(CheckoutRequestCompletionTest, EveryRoadsSaleLeavesTheDrawerTheDebtAndThePlanItPromised)
{
    struct Row {
        const char *name;
        double lineTotal;  // one line of this price
        // Called inside the loop, because the client, the cart and the total do not exist yet when
        // the rows are written.
        std::function<SaleCompletionRequest(const Client &, const CartState &, double total)> build;
        Movements movements;
        double debtAdded;  // to the client, who owed nothing
        // Empty means no plan may exist, while zero means a plan without a down payment. The two
        // installment rows are the ones that set it.
        std::optional<double> planDownPayment;
    };
    // Wraps what the cashier typed into a builder. The input is captured by value and copied again
    // inside, since the total and the previous debt are filled in per call.
    const auto checkout = [](CheckoutPaymentInput in) {
        return [in](const Client &c, const CartState &cart, double total) {
            CheckoutPaymentInput typed = in;
            typed.total = total;
            typed.previousDebt = c.debtInPrimaryCurrency;
            return CheckoutRequest::forCheckout(CheckoutPayment::compute(typed), c, cart, total, kShop, std::nullopt);
        };
    };
    CheckoutPaymentInput cash;
    cash.amountText = u"50000"_s;
    // Nothing typed at all: the drawer still gets a movement, of zero, and the whole 45000 becomes
    // debt.
    CheckoutPaymentInput emptied;
    // 20000 in cash and 30000 by card cover half of 100000. The other 50000 goes to the client's
    // debt.
    CheckoutPaymentInput shortSplit;
    shortSplit.method = CheckoutPaymentInput::kSplit;
    shortSplit.cashAmountText = u"20000"_s;
    shortSplit.cardAmountText = u"30000"_s;
    shortSplit.cardNumberText = u"4111111111111234"_s;
    // Typed against 45000.4. The missing 0.4 must not turn into a debt.
    CheckoutPaymentInput asShown;
    asShown.amountText = u"45000"_s;

    const Row rows[] = {
        {"checkout cash 50,000 for 45,000", 45000, checkout(cash), {{CashMovementType::salePayment, 45000}}, 0, {}},
        {"checkout cash emptied", 45000, checkout(emptied), {{CashMovementType::salePayment, 0}}, 45000, {}},
        {"checkout short split", 100000, checkout(shortSplit),
         {{CashMovementType::salePayment, 20000}, {CashMovementType::cardSalePayment, 30000}}, 50000, {}},
        {"checkout of a fractional total paid as shown", 45000.4, checkout(asShown),
         {{CashMovementType::salePayment, 45000}}, 0, {}},
        {"one-tap cash", 45000,
         [](const Client &c, const CartState &cart, double t) { return CheckoutRequest::forFastSale(false, c, cart, t, kShop, std::nullopt); },
         {{CashMovementType::salePayment, 45000}}, 0, {}},
        {"one-tap debt", 45000,
         [](const Client &c, const CartState &cart, double t) { return CheckoutRequest::forFastSale(true, c, cart, t, kShop, std::nullopt); },
         {}, 45000, {}},
        {"installment with no down payment", 120000,
         [](const Client &c, const CartState &cart, double t) {
             return CheckoutRequest::forInstallment({0, 6, 10, t / 6, std::nullopt}, c, cart, t, kShop, std::nullopt);
         },
         {}, 120000, 0},
        {"installment with a down payment", 120000,
         [](const Client &c, const CartState &cart, double t) {
             // The down payment of 40000 leaves 80000, which is four parts of 20000. Only the down
             // payment reaches the drawer at the sale.
             return CheckoutRequest::forInstallment({40000, 4, 10, 20000, std::nullopt}, c, cart, t, kShop,
                                                   std::nullopt);
         },
         {{CashMovementType::salePayment, 40000}}, 80000, 40000},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SaleTill till(cloud, kShop);
        // The cloud object is shared by the rows, so each till is cut off before its stock, client
        // and session are written.
        till.machine.setOnline(false);
        product(till, u"tv"_s, 5);
        client(till, u"c1"_s, 0);
        openSession(till);
        CartState cart;
        cart.items = {line(u"tv"_s, 1, row.lineTotal)};
        const double total = CheckoutAmounts::checkoutTotal(cart, 1500);

        const SaleCompletionRequest request = row.build(stored(till, u"c1"_s), cart, total);
        const std::optional<Sale> sale = till.complete(request);
        // A failure here ends the whole test, later rows included; the trace above names the row.
        ASSERT_TRUE(sale && sale->id);

        EXPECT_EQ(movementsOfSale(till, *sale->id), row.movements);
        EXPECT_EQ(stored(till, u"c1"_s).debtInPrimaryCurrency, row.debtAdded);
        const Sale recorded = *SaleLocalRecords(*till.machine.local).getSale(kShop, *sale->id);
        EXPECT_EQ(recorded.dueInPrimaryCurrency, row.debtAdded);
        // The plan's id is derived from the sale's, so the plan can be looked up without the
        // completion handing it back.
        const std::optional<InstallmentPlan> plan =
            till.plans->localPlan(kShop, InstallmentService::planIdForSale(kShop, *sale->id));
        // Also covers the roads that must leave no plan, and makes the read of the expected down
        // payment below valid.
        ASSERT_EQ(plan.has_value(), row.planDownPayment.has_value());
        if (plan) {
            EXPECT_EQ(plan->downPayment, *row.planDownPayment);
            // The plan keeps the full price, 120000 in both rows, and not what is left after the
            // down payment.
            EXPECT_EQ(plan->totalAmount, total);
            EXPECT_EQ(plan->clientId, u"c1"_s);
        }
    }
}

} // namespace
} // namespace norvale::test
