// The checkout's checks before a sale: the cost check judged against what completion then does
// with the same lines, who sees the cost warning, the dollar-rate refusal and the failure texts.

#include "features/sales/sale_fixture.h"

#include "core/base/app_error.h"
#include "features/pos/application/checkout_payment_checks.h"
#include "shared/utils/error_mapper.h"
#include "features/sales/data/sale_local_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Runs the cost check against a till that a test has stocked. The tests put products and layers on
// the till, ask for the findings, and compare them with the expected names and texts or with what
// a real completion records.
class CheckoutCostCheckTest : public SaleFixture {
protected:
    // Builds the checker on the till's own layers and inventory, so it sees exactly the stock the
    // test has just set up, and runs the check to its end before returning.
    CheckoutCostFindings check(SaleTill &till, const QList<CartItem> &lines)
    {
        const CheckoutCostCheck checker(CheckoutCostCheck::Services{till.layers, till.inventory});
        return till.run(checker.check(kShop, lines));
    }
};

// The fixture's catalogue helpers, for the table of cases.
struct Stock : SaleFixture {
    using SaleFixture::bundleLine;
    using SaleFixture::kShop;
    using SaleFixture::line;
    using SaleFixture::product;
    using SaleFixture::productWithVariants;
    using SaleFixture::variantLine;
};

// The three outcomes for one line. Costed from layers shows as findings with neither a note nor a
// refusal, noted puts the line's display name in the list, and refused fills the refusal text.
enum class Verdict { costedFromLayers, noted, refused };

struct CostCase {
    const char *name;
    // A function and not ready data, because the table is built before any till exists; the test
    // calls it on the row's own till.
    std::function<void(SaleTill &)> catalogue;
    CartItem line;
    Verdict verdict;
};

// The last argument of product is the cost of its stock layer: a number makes a layer at that
// cost, 0 a free one, and nullopt none. The last argument of line is the cost the line itself
// carries. A free layer counts as no cost, so the gift is refused just like the salt, while the
// pen's own 300 turns the same situation into a note.
const CostCase kCostCases[] = {
    {"a line with a layer in stock", [](SaleTill &t) { Stock::product(t, u"tea"_s, 5, 1000); },
     Stock::line(u"tea"_s, 2), Verdict::costedFromLayers},
    {"a line with no layer but its own cost", [](SaleTill &t) { Stock::product(t, u"bread"_s, 5, std::nullopt); },
     Stock::line(u"bread"_s, 2, 2500, 1500), Verdict::noted},
    {"a line with no layer and no cost", [](SaleTill &t) { Stock::product(t, u"salt"_s, 5, std::nullopt); },
     Stock::line(u"salt"_s, 1), Verdict::refused},
    {"a line whose only layer is a free one", [](SaleTill &t) { Stock::product(t, u"gift"_s, 5, 0); },
     Stock::line(u"gift"_s, 1), Verdict::refused},
    {"a free layer and the line's own cost", [](SaleTill &t) { Stock::product(t, u"pen"_s, 5, 0); },
     Stock::line(u"pen"_s, 1, 2500, 300), Verdict::noted},
    {"a bundle whose own id has no layers",
     [](SaleTill &t) {
         // Only the cup has a layer. Two kits of three cups take 6 of the 10 cups, and the kit
         // must get its cost from them although it has no layer itself.
         Stock::product(t, u"cup"_s, 10, 700);
         Stock::product(t, u"kit"_s, 10, std::nullopt);
     },
     Stock::bundleLine(u"kit"_s, 2, {{u"cup"_s, 3}}), Verdict::costedFromLayers},
    {"a variant costed from its own layer",
     [](SaleTill &t) { Stock::productWithVariants(t, u"shirt"_s, {4, 3}); },
     Stock::variantLine(u"shirt"_s, u"v1"_s, 1), Verdict::costedFromLayers},
    {"a variant with no layer of its own",
     [](SaleTill &t) {
         // v9 gets a record and a stock of 2 but no layer. The shirt's other variant has stock of
         // its own, which must not be used to cost this one.
         Stock::productWithVariants(t, u"shirt"_s, {4});
         ProductVariant v;
         v.id = u"v9"_s;
         v.productId = u"shirt"_s;
         v.shopId = Stock::kShop;
         v.sku = u"shirt-v9"_s;
         v.stock = 2;
         t.machine.local->saveProductVariant(Stock::kShop, *v.id, v.toMap());
     },
     [] {
         // Built in a lambda called on the spot, because the line's own cost has to be set after
         // the helper returns. The 800 is what makes this row a note and not a refusal.
         CartItem item = Stock::variantLine(u"shirt"_s, u"v9"_s, 1);
         item.costInPrimaryCurrency = 800;
         return item;
     }(),
     Verdict::noted},
};

// The row's name, so the test's name stays the same from one run to the next.
void PrintTo(const CostCase &c, std::ostream *out)
{
    *out << c.name;
}

// Adds the parameter through WithParamInterface because the base is already a gtest fixture;
// TestWithParam would bring in a second Test base.
class CheckoutCostCheckCases : public CheckoutCostCheckTest, public ::testing::WithParamInterface<CostCase> {};

// The check promises what completion does: a noted line is recorded at its own cost, a refused
// line is refused by completion with the same text, and every other line is costed from layers.
TEST_P(CheckoutCostCheckCases, TheVerdictIsWhatCompletionThenDoes)
{
    const CostCase &c = GetParam();
    SCOPED_TRACE(c.name);
    SaleTill till(cloud, kShop);
    // Offline, so the check and the completion both have to work from what this till holds
    // locally.
    till.machine.setOnline(false);
    c.catalogue(till);

    // The check has to come first: the sale consumes layers, and a check after it would judge a
    // different stock.
    const CheckoutCostFindings findings = check(till, {c.line});
    EXPECT_EQ(findings.notedLines.isEmpty(), c.verdict != Verdict::noted);
    if (c.verdict == Verdict::noted) {
        EXPECT_EQ(findings.notedLines, QStringList{c.line.fullDisplayName()});
    }
    EXPECT_EQ(findings.refusal.has_value(), c.verdict == Verdict::refused);

    // Paid in full with cash, so no row needs a client or leaves a debt and only the cost can
    // decide the outcome. The bread row, for example, pays 2 * 2500 = 5000.
    const double price = c.line.unitPrice() * c.line.quantity;
    // Completion either returns a sale or throws the missing-cost refusal, and both ways out are
    // held against the verdict. An exception of another type is not caught here and fails the test
    // through gtest.
    try {
        const std::optional<Sale> sale = till.complete(request({c.line}, price, price, {payment(u"cash"_s, price)}));
        ASSERT_NE(c.verdict, Verdict::refused) << "completion recorded a line the check refused";
        ASSERT_TRUE(sale);
        // Read back from the local records, so the assertions are on what was stored and not on
        // the returned object.
        const Sale stored = *SaleLocalRecords(*till.machine.local).getSale(kShop, *sale->id);
        // The cost that came out of the layers, taken from the first consumed entry, which is
        // enough because each row sells a single line.
        const double fifo = stored.consumedCostLayers.first().value(u"fifoRawCost"_s).toDouble();
        // A noted line took nothing from layers, so its whole recorded cost must be the one the
        // line carried.
        if (c.verdict == Verdict::noted) {
            EXPECT_EQ(fifo, 0);
            EXPECT_EQ(stored.costInPrimaryCurrency, c.line.totalCostPriceInPrimaryCurrency());
        } else {
            // Only a cost above zero is required; the row is about where the cost comes from, not
            // its exact amount.
            EXPECT_GT(stored.costInPrimaryCurrency, 0);
        }
    } catch (const NoCostBasisException &e) {
        EXPECT_EQ(c.verdict, Verdict::refused) << "completion refused a line the check let through";
        // The cashier must read the same refusal before the sale as completion would give.
        EXPECT_EQ(findings.refusal, e.message());
    }
}

// Without a name generator gtest numbers the rows, so the readable name in a failure comes from
// PrintTo and the trace.
INSTANTIATE_TEST_SUITE_P(Lines, CheckoutCostCheckCases, ::testing::ValuesIn(kCostCases));

TEST_F(CheckoutCostCheckTest, LinesAreNotedInCartOrderUntilTheFirstWithNoCost)
{
    SaleTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"bread"_s, 5, std::nullopt);
    product(till, u"tea"_s, 5, 1000);
    productWithVariants(till, u"shirt"_s, {4});
    product(till, u"salt"_s, 5, std::nullopt);
    product(till, u"rice"_s, 5, std::nullopt);
    // The shirt has no layer for this variant, so its line is noted at the 800 set below.
    CartItem shirt = variantLine(u"shirt"_s, u"v7"_s, 1);
    shirt.costInPrimaryCurrency = 800;

    const CheckoutCostFindings findings =
        check(till, {line(u"bread"_s, 1, 2500, 1500), line(u"tea"_s, 1), shirt, line(u"salt"_s, 1),
                     line(u"rice"_s, 1, 2500, 900)});
    // The bread and the shirt are noted in cart order, and the tea between them is left out
    // because its layer costs it. The rice has its own cost of 900 and would be noted too, but it
    // stands after the salt, where the check stops.
    EXPECT_EQ(findings.notedLines, (QStringList{u"منتج bread"_s, u"قميص (أحمر)"_s}));
    // The refusal names the salt alone and does not erase the notes collected before it.
    EXPECT_EQ(findings.refusal, NoCostBasisException(u"منتج salt"_s).message());
}

TEST_F(CheckoutCostCheckTest, NothingIsLookedAtWithoutAShop)
{
    SaleTill till(cloud, kShop);
    // Built here because the fixture's helper passes its fixed shop, and this test needs an empty
    // one.
    const CheckoutCostCheck checker(CheckoutCostCheck::Services{till.layers, till.inventory});
    // With a shop, a line without layers or cost would be refused, so empty findings show that the
    // check returned before looking at it.
    const CheckoutCostFindings findings = till.run(checker.check(QString(), {line(u"unknown"_s, 1)}));
    EXPECT_TRUE(findings.notedLines.isEmpty());
    EXPECT_FALSE(findings.refusal);
}

TEST(CheckoutCostWarningTest, TheWarningNamesTheLinesAndSaysWhereTheirCostComesFrom)
{
    const QString text = CheckoutCostCheck::warningText({u"منتج bread"_s, u"قميص (أحمر)"_s});
    // Each name becomes a bullet on its own line, in the order given, with a blank line before and
    // after the list.
    EXPECT_TRUE(text.startsWith(u"المنتجات التالية ليس لها سعر شراء مسجل:\n\n• منتج bread\n• قميص (أحمر)\n\n"_s));
    EXPECT_TRUE(text.endsWith(u"\nهل تريد المتابعة؟"_s));
    EXPECT_FALSE(text.contains(u"75%"_s));
    // The heading checked above has these words without the article, so this match has to come
    // from the explanation between the list and the closing question.
    EXPECT_TRUE(text.contains(u"سعر الشراء"_s));
}

TEST(CheckoutCostWarningTest, OnlyTheOwnerIsWarned)
{
    // The shop belongs to owner1; the rows below vary who is at the till and what is known about
    // them.
    const ShopState shop = ShopState::of(ShopAccess{u"owner1"_s, u"owner1"_s, {}, u"IQD"_s});
    // An Owner role is not enough by itself: the account must also own the shop, which is why emp4
    // is not warned. Where there is no employee record, owning the shop decides alone. While the
    // record or the shop is loading, or after the record failed to load, nobody is warned, so a
    // cost notice is not shown to someone who may turn out to be staff.
    const struct {
        const char *name;
        EmployeeState employee;
        std::optional<QString> account;
        ShopState shop;
        bool warned;
    } rows[] = {
        {"the owner's record", EmployeeState::withRole(u"Owner"_s), u"owner1"_s, shop, true},
        {"a manager", EmployeeState::withRole(u"Manager"_s), u"emp1"_s, shop, false},
        {"a cashier", EmployeeState::withRole(u"Cashier"_s), u"emp2"_s, shop, false},
        {"no record, owning the shop", EmployeeState::noRecord(), u"owner1"_s, shop, true},
        {"no record, not owning the shop", EmployeeState::noRecord(), u"emp3"_s, shop, false},
        {"an Owner record of another account", EmployeeState::withRole(u"Owner"_s), u"emp4"_s, shop, false},
        {"the record still loading", EmployeeState::loading(), u"owner1"_s, shop, false},
        {"the record failed to load", EmployeeState::failed(), u"owner1"_s, shop, false},
        {"the shop still loading", EmployeeState::noRecord(), u"owner1"_s, ShopState::loading(), false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(CheckoutCostCheck::warnsOwner(row.employee, row.account, row.shop), row.warned) << row.name;
}

// ---- the dollar rate ----

TEST(CheckoutRateCheckTest, ADollarLineIsNotPaidAtARateThatIsNotTheShops)
{
    // The currency is left at its default here, and the price in the dinar map makes this the line
    // that needs no rate.
    CartItem dinar;
    dinar.productId = u"p1"_s;
    dinar.pricesIqd = {{u"retail"_s, 40000}};
    CartItem dollar;
    dollar.productId = u"p2"_s;
    dollar.selectedCurrency = u"USD"_s;
    dollar.pricesUsd = {{u"retail"_s, 10}};
    CartState dinarsOnly;
    dinarsOnly.items = {dinar};
    CartState mixed;
    mixed.items = {dinar, dollar};
    CartState empty;

    // A refusal needs both conditions at once: a dollar line in the cart and a rate that is not
    // the shop's. Dinar lines and an empty cart pass at any rate.
    const struct {
        const char *name;
        // A reference, so the carts have to be declared before the table and outlive it, as they
        // do here.
        const CartState &cart;
        bool shopRate;
        bool refused;
    } rows[] = {
        {"dinars at a made-up rate", dinarsOnly, false, false},
        {"dinars at the shop's rate", dinarsOnly, true, false},
        {"a dollar line at a made-up rate", mixed, false, true},
        {"a dollar line at the shop's rate", mixed, true, false},
        {"an empty cart", empty, false, false},
    };
    for (const auto &row : rows) {
        const std::optional<QString> refusal = CheckoutRateCheck::refusal(row.cart, row.shopRate);
        EXPECT_EQ(refusal.has_value(), row.refused) << row.name;
        if (refusal) {
            EXPECT_EQ(*refusal, CheckoutRateCheck::kNoShopRate);
        }
    }
}

// ---- failure texts ----

TEST(CheckoutFailureTest, CompletionsArabicIsShownAsItIsAndEnglishNever)
{
    const QString fallback = CheckoutFailure::kFastSaleFailed;
    // Built from the exception itself, so the expected text follows completion's wording if that
    // changes.
    const QString longArabic = NoCostBasisException(u"منتج ذو اسم طويل جداً حتى يتجاوز الحد"_s).message();
    const struct {
        const char *name;
        // Held as exception_ptr because the failure can be anything that was thrown, even the
        // plain 42 in one row. The null pointer has its own row since rethrowing one is undefined
        // and it must be handled first.
        std::exception_ptr error;
        // Arabic comes through with the prefix and the blanks around it removed. If nothing is
        // left, or the text is English, the fallback is shown, while network and cloud errors get
        // their translated text.
        QString shown;
    } rows[] = {
        {"a message after Exception:", std::make_exception_ptr(AppError(u"Exception:   المخزون غير كافٍ "_s)),
         u"المخزون غير كافٍ"_s},
        {"Exception: alone", std::make_exception_ptr(AppError(u"Exception:   "_s)), fallback},
        {"an empty message", std::make_exception_ptr(AppError(QString())), fallback},
        {"completion's long refusal", std::make_exception_ptr(NoCostBasisException(u"منتج ذو اسم طويل جداً حتى يتجاوز الحد"_s)),
         longArabic},
        {"an English programming error", std::make_exception_ptr(AppError(u"an installment plan needs at least one installment"_s)),
         fallback},
        {"a standard library error", std::make_exception_ptr(std::out_of_range("QList::at: index out of range")), fallback},
        {"something that is no exception", std::make_exception_ptr(42), fallback},
        {"no error at all", std::exception_ptr(), fallback},
        {"a network failure gets its Arabic", std::make_exception_ptr(NetworkError(u"connection refused"_s)),
         ErrorMapper::getFriendlyMessage(NetworkError(u"connection refused"_s))},
        {"a cloud refusal gets its Arabic", std::make_exception_ptr(CloudError(u"permission-denied"_s, u"denied"_s)),
         u"ليس لديك الصلاحية الكافية لإتمام هذه العملية."_s},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(CheckoutFailure::text(row.error, fallback), row.shown) << row.name;
        // Asked of every row, the fallback included, so the technical prefix can't reach the
        // cashier by another way.
        EXPECT_FALSE(CheckoutFailure::text(row.error, fallback).contains(u"Exception"_s)) << row.name;
    }
    EXPECT_GE(longArabic.size(), 50);  // longer than the general mapper lets through
}

} // namespace
} // namespace norvale::test
