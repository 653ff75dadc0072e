// The return controller's rules without a store: the refund of a selection, the selection itself,
// the state's copy, and who may confirm.

#include "features/returns/return_fixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Works up from plain arithmetic to a whole till. The first two tests build sale lines with the
// helpers and hand them to a controller that knows only an exchange rate: one calls the
// calculation directly with a selection and a sale, the other goes through setOriginalSale and
// updateReturnQuantity, in that order, because a selection needs a sale. The copy test touches the
// state value alone. The last test sells, selects and confirms on a ReturnTill, and compares what
// the till holds before and after.
CartItem saleLine(const QString &productId, double quantity, double price)
{
    CartItem item;
    item.productId = productId;
    item.name = u"منتج "_s + productId;
    item.quantity = quantity;
    item.pricesIqd = {{u"retail"_s, price}};
    return item;
}

Discount percent(double value)
{
    Discount d;
    d.type = DiscountType::percentage;
    d.value = value;
    return d;
}

Discount fixed(double value)
{
    Discount d;
    d.type = DiscountType::fixedAmount;
    d.value = value;
    return d;
}

struct RefundCase {
    const char *name;
    QList<CartItem> lines;
    std::optional<double> cartDiscount;
    std::optional<double> saleRate;
    // The index points into lines, so two lines of one product can be told apart.
    QList<std::pair<int, double>> selected;  // sale line index, quantity
    double refund;
};

// Only the exchange rate is supplied, so this controller suits calculation and selection but not
// processReturn, which works with the stores. The lambda keeps its own copy of shopRate and can
// outlive this call.
ReturnController bareController(std::optional<double> shopRate = 1600)
{
    ReturnController::Services services;
    services.exchangeRate = [shopRate] { return shopRate; };
    return ReturnController(std::move(services));
}

TEST_F(ReturnControllerTest, TheRefundOfASelectionFollowsThePricesDiscountsAndRates)
{
    CartItem tenPercent = saleLine(u"P"_s, 4, 2500);
    tenPercent.appliedDiscount = percent(10);
    // The fixed 5000 is more than the 2000 price; the refund must stop at 0 and not become -3000.
    CartItem aboveItsPrice = saleLine(u"P"_s, 1, 2000);
    aboveItsPrice.appliedDiscount = fixed(5000);
    // The dinar price is 0, so a refund can only come from the 10 dollar price times a rate.
    CartItem dollars = saleLine(u"U"_s, 2, 0);
    dollars.pricesUsd = {{u"retail"_s, 10}};
    dollars.selectedCurrency = u"USD"_s;
    // Red and blue share the product id and differ in variant and price, so matching by product
    // alone would refund the wrong amount.
    CartItem red = saleLine(u"S"_s, 1, 5000);
    red.variantId = u"v0"_s;
    CartItem blue = saleLine(u"S"_s, 1, 7000);
    blue.variantId = u"v1"_s;

    // The cart discount is spread by value: the lines come to 2 x 5000 + 10000 = 20000, 2000 is 10
    // % of that, and one A gives back 5000 - 500 = 4500. With 10 % off the line, two of four give
    // 2 x 2250 = 4500.
    const RefundCase cases[] = {
        {"one of 4 x 2500", {saleLine(u"P"_s, 4, 2500)}, std::nullopt, std::nullopt, {{0, 1}}, 2500},
        {"all 4 x 2500", {saleLine(u"P"_s, 4, 2500)}, std::nullopt, std::nullopt, {{0, 4}}, 10000},
        {"10 % off, 2 returned", {tenPercent}, std::nullopt, std::nullopt, {{0, 2}}, 4500},
        {"cart discount 2000, one A", {saleLine(u"A"_s, 2, 5000), saleLine(u"B"_s, 1, 10000)}, 2000, std::nullopt,
         {{0, 1}}, 4500},
        {"a discount above the price", {aboveItsPrice}, std::nullopt, std::nullopt, {{0, 1}}, 0},
        {"10 $ at the sale's 1450", {dollars}, std::nullopt, 1450, {{0, 1}}, 14500},
        {"10 $ at the shop's rate without the sale's", {dollars}, std::nullopt, std::nullopt, {{0, 1}}, 16000},
        {"the blue variant", {red, blue}, std::nullopt, std::nullopt, {{1, 1}}, 7000},
        {"the red variant", {red, blue}, std::nullopt, std::nullopt, {{0, 1}}, 5000},
        {"nothing selected", {saleLine(u"P"_s, 4, 2500)}, std::nullopt, std::nullopt, {}, 0},
    };
    const ReturnController controller = bareController();
    for (const RefundCase &c : cases) {
        SCOPED_TRACE(c.name);
        Sale sale;
        sale.id = u"S1"_s;
        sale.items = c.lines;
        sale.cartLevelDiscountInPrimaryCurrency = c.cartDiscount;
        // Without a rate of its own the sale leaves the field unset, and the shop's 1600 applies:
        // 10 x 1600 = 16000 against 10 x 1450 = 14500.
        if (c.saleRate)
            sale.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, *c.saleRate}};
        QList<CartItem> selection;
        // A selected item is the sale line with another quantity, so its prices, discount,
        // currency and variant come along.
        for (const auto &[index, quantity] : c.selected)
            selection.append(c.lines[index].copyWith({.quantity = quantity}));
        EXPECT_NEAR(controller._calculateAccurateRefundTotalIQD(selection, sale), c.refund, 1e-6);
    }
}

TEST_F(ReturnControllerTest, TheSelectionHoldsOneEntryPerSaleLineAndTheRefundFollowsItUntilTyped)
{
    ReturnController controller = bareController();
    CartItem missing = saleLine(u"X"_s, 1, 1);
    controller.updateReturnQuantity(missing, 1);  // no sale yet: nothing happens
    EXPECT_TRUE(controller.state().itemsToReturn.isEmpty());

    CartItem red = saleLine(u"S"_s, 2, 5000);
    red.variantId = u"v0"_s;
    CartItem blue = saleLine(u"S"_s, 1, 7000);
    blue.variantId = u"v1"_s;
    Sale sale;
    sale.id = u"S1"_s;
    sale.items = {red, blue};
    controller.setOriginalSale(sale);
    // Blue is chosen before red, though red comes first in the sale, so the check below shows that
    // entries stand in the order they were chosen.
    controller.updateReturnQuantity(blue, 1);
    controller.updateReturnQuantity(red, 1);
    // The quantity is the new total for the line, not an addition: red ends at 2, not 3.
    controller.updateReturnQuantity(red, 2);
    ASSERT_EQ(controller.state().itemsToReturn.size(), 2);
    EXPECT_EQ(controller.state().itemsToReturn[0].variantId, u"v1"_s);
    EXPECT_DOUBLE_EQ(controller.state().itemsToReturn[1].quantity, 2);
    // One blue at 7000 and two red at 5000 make 17000.
    EXPECT_DOUBLE_EQ(controller.state().totalRefundAmount, 17000);
    // A quantity of 0 removes the entry instead of keeping an empty one, which leaves the two red,
    // 10000.
    controller.updateReturnQuantity(blue, 0);
    EXPECT_EQ(controller.state().itemsToReturn.size(), 1);
    EXPECT_DOUBLE_EQ(controller.state().totalRefundAmount, 10000);

    controller.setManualRefundAmount(3000);
    // The selection is worth 17000 again, but the typed 3000 must stand.
    controller.updateReturnQuantity(blue, 1);
    EXPECT_DOUBLE_EQ(controller.state().totalRefundAmount, 3000);
    EXPECT_TRUE(controller.state().isRefundAmountManuallyEdited);
    // With a sale set, a line that is not part of it is an error, unlike the silent return before
    // there was a sale.
    EXPECT_THROW(controller.updateReturnQuantity(missing, 1), AppError);

    // Setting a sale starts afresh, even when it is the same one: the selection and the typed mark
    // are dropped.
    controller.setOriginalSale(sale);
    EXPECT_TRUE(controller.state().itemsToReturn.isEmpty());
    EXPECT_FALSE(controller.state().isRefundAmountManuallyEdited);
}

TEST_F(ReturnControllerTest, CopyWithClearsTheErrorUnlessGivenAndKeepsTheRest)
{
    ReturnState state;
    state.error = u"خطأ"_s;
    state.notes = u"مكسور"_s;
    state.totalRefundAmount = 500;
    state.originalSale = Sale{};
    const ReturnState next = state.copyWith({.isLoading = true});
    EXPECT_FALSE(next.error);
    EXPECT_TRUE(next.isLoading);
    EXPECT_EQ(next.notes, u"مكسور"_s);
    EXPECT_DOUBLE_EQ(next.totalRefundAmount, 500);
    EXPECT_TRUE(next.originalSale);
    // An error passed in replaces the old one, so clearing happens only when none is given.
    EXPECT_EQ(state.copyWith({.error = u"ثاني"_s}).error, u"ثاني"_s);
    EXPECT_EQ(next.refundMethod, RefundMethod::cash);
}

struct RightCase {
    const char *name;
    EmployeeState employee;
    // The uid named as the shop's owner; the till is signed in as kShop, so only that value makes
    // its user the owner.
    QString owner;
    bool allowed;
};

TEST_F(ReturnControllerTest, OnlyTheOwnerAndManagersMayConfirmAReturn)
{
    const RightCase cases[] = {
        {"the owner without a record", EmployeeState::noRecord(), kShop, true},
        {"a manager", EmployeeState::withRole(u"manager"_s), u"someone-else"_s, true},
        {"a cashier", EmployeeState::withRole(u"cashier"_s), u"someone-else"_s, false},
        {"no record, not the owner", EmployeeState::noRecord(), u"someone-else"_s, false},
    };
    for (const RightCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own cloud and till, so the count of stored returns starts at zero.
        SharedCloud own{clock};
        ReturnTill till(own, kShop);
        till.machine.setOnline(false);
        product(till, u"P"_s, 10);
        openSession(till);
        const Sale sale = sellAndOpen(till, request({line(u"P"_s, 2)}, 5000, 5000, {payment(u"cash"_s, 5000)}));
        till.returnController->updateReturnQuantity(sale.items[0], 1);
        // The role and owner are set after the sale and the selection, so they bear on the
        // confirmation alone. The controller's service reads both when it is called, not when the
        // till is built.
        till.employee.setEmployeeState(c.employee);
        till.shopSource.setShopState(ShopState::of(ShopAccess{kShop, c.owner, {}}));
        const QString before = everything(till);
        EXPECT_EQ(till.process(), c.allowed) << till.returnController->state().error.value_or(QString()).toStdString();
        if (!c.allowed) {
            EXPECT_EQ(till.returnController->state().error, ReturnController::kNotAllowed);
            // A refusal must leave the records and the queue exactly as they were, not merely
            // report an error.
            EXPECT_EQ(everything(till), before);
        } else {
            EXPECT_EQ(storedReturns(till).size(), 1);
        }
    }
}

} // namespace
} // namespace norvale::test
