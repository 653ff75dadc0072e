/*
 * Checks who may open the sale edit screen and how its total follows the edited lines. The access
 * rights come from three manual sources for shop, employee and account, which the tests change to
 * move the screen between editing and denial, even while it is open. The second test presses the
 * quantity buttons or sets quantities directly, then compares the modified sale, the total text
 * and the sale sent out by the saved signal. Both tests also save pictures of the screen.
 */
#include "features/sales/presentation/sale_edit_screen.h"

#include "shared/features/access_sources.h"
#include "shared/theme/app_fonts.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kOwner = u"owner-uid"_s;

// The price goes into the map of the line's own currency, so a dollar line has no dinar price
// here. Every id other than "tea" is named as sugar, which is why the bundle below sets its own
// name.
CartItem line(const QString &id, double price, double quantity, const QString &currency = u"IQD"_s, double cost = 0)
{
    CartItem item;
    item.productId = id;
    item.name = id == u"tea"_s ? u"شاي محمود"_s : u"سكر"_s;
    item.quantity = quantity;
    if (currency == u"USD"_s)
        item.pricesUsd = {{u"retail"_s, price}};
    else
        item.pricesIqd = {{u"retail"_s, price}};
    item.selectedCurrency = currency;
    item.costInPrimaryCurrency = cost;
    return item;
}

// The due amount is the total less the paid amount, never below 0: 2500 with 1000 paid gives 1500.
// The rate of 1400 is set on every sale but matters only for dollar lines.
Sale saleOf(QList<CartItem> items, double total, double paid, std::optional<double> cartDiscount = std::nullopt)
{
    Sale sale;
    sale.id = u"s-42"_s;
    sale.shopId = kOwner;
    sale.employeeId = kOwner;
    sale.items = std::move(items);
    sale.totalInPrimaryCurrency = total;
    sale.paidInPrimaryCurrency = paid;
    sale.dueInPrimaryCurrency = std::max(0.0, total - paid);
    sale.cartLevelDiscountInPrimaryCurrency = cartDiscount;
    sale.exchangeRateUsed = QVariantMap{{u"usdToIqdRate"_s, 1400.0}};
    return sale;
}

class SaleEditScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        // The direction belongs to the whole application, so TearDown has to put it back for the
        // tests that follow.
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
    void TearDown() override { QApplication::setLayoutDirection(Qt::LeftToRight); }

    // Hands out pointers to the fixture's sources. They outlive the screens, which are locals of
    // the tests, and later changes to them reach a screen that is already open.
    AppAccess access() { return {&shop, &employee, &account}; }

    ManualShopSource shop{ShopState::of({kOwner, kOwner, {}, u"IQD"_s})};
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    // By default the owner is signed in without an employee record. That is enough to edit, and
    // the second test relies on it.
    ManualAccountSource account{kOwner};
};

TEST_F(SaleEditScreenTest, OnlyTheOwnerAndManagersEditAndEveryoneElseSeesTheDenial)
{
    // Ownership is decided by the account: the owner edits even with a Cashier record, while a
    // stored Owner role on another account does not help. A record still loading denies even the
    // owner, and so does a failed load for an account that would otherwise need its role.
    const struct {
        const char *name;
        std::optional<QString> account;
        EmployeeState employee;
        bool edits;
    } cases[] = {
        {"the owner without a record", kOwner, EmployeeState::noRecord(), true},
        {"the owner whose record says Cashier", kOwner, EmployeeState::withRole(u"Cashier"_s, kOwner), true},
        {"a manager", u"m1"_s, EmployeeState::withRole(u"Manager"_s, kOwner), true},
        {"a cashier", u"c1"_s, EmployeeState::withRole(u"Cashier"_s, kOwner), false},
        {"an account without a record that does not own the shop", u"x1"_s, EmployeeState::noRecord(), false},
        {"a stored Owner on another account", u"x2"_s, EmployeeState::withRole(u"Owner"_s, kOwner), false},
        {"the record still loading", kOwner, EmployeeState::loading(), false},
        {"the record failed to load", u"m1"_s, EmployeeState::failed(), false},
        {"nobody signed in", std::nullopt, EmployeeState::noRecord(), false},
    };
    const Sale sale = saleOf({line(u"tea"_s, 2500, 2)}, 5000, 5000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both sources are set before the screen is built, so this loop tests the state it starts
        // in; changes during its life come after the loop.
        account.setAccountId(c.account);
        employee.setEmployeeState(c.employee);
        SaleEditScreen screen(access(), sale);
        EXPECT_EQ(screen.isDenied(), !c.edits);
    }
    // The gate follows the record as it loads.
    employee.setEmployeeState(EmployeeState::loading());
    account.setAccountId(u"m1"_s);
    SaleEditScreen screen(access(), sale);
    EXPECT_TRUE(screen.isDenied());
    employee.setEmployeeState(EmployeeState::withRole(u"Manager"_s, kOwner));
    EXPECT_FALSE(screen.isDenied());
    // Access is also taken away from an open screen when the role drops, not just granted.
    employee.setEmployeeState(EmployeeState::withRole(u"Cashier"_s, kOwner));
    EXPECT_TRUE(screen.isDenied());

    // The denial's "رجوع" leaves without a result.
    int backs = 0, saves = 0;
    QObject::connect(&screen, &SaleEditScreen::backRequested, [&] { ++backs; });
    QObject::connect(&screen, &SaleEditScreen::saved, [&] { ++saves; });
    screen.resize(390, 700);
    screen.show();
    // The last role set was Cashier, so the screen is still showing the denial and its button.
    QTest::mouseClick(screen.denialBackButton(), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(saves, 0);
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(screen.grab().save(QDir(dir).filePath(u"sale_edit_denial.png"_s)));
}

TEST_F(SaleEditScreenTest, TheNewTotalFollowsTheQuantitiesInDinarsAndNothingIsStored)
{
    // A sale, one action on its screen, and the expected number of lines, total and due after it.
    struct Case {
        const char *name;
        Sale sale;
        std::function<void(SaleEditScreen &)> act;
        int lines;
        double total;
        double due;
    };
    // The first sale stores 4800 though its line comes to 5000, so recalculating on opening would
    // show. With the discount, 1 × 2500 + 1 × 1000 = 3500 less 4000 stops at 0. The dollar line
    // gives 2 × 1400 = 2800, and the sugar 2 × 1000, in all 4800. Minus turns 1.5 into 0.5, which
    // keeps the line and costs 500; a quantity that reaches 0 removes it.
    const Case cases[] = {
        {"before any change the stored total shows", saleOf({line(u"tea"_s, 2500, 2)}, 4800, 4800),
         [](SaleEditScreen &) {}, 1, 4800, 0},
        {"minus on a quantity of 1 removes the line",
         saleOf({line(u"tea"_s, 2500, 1), line(u"sugar"_s, 1000, 3)}, 5500, 5500),
         [](SaleEditScreen &s) { QTest::mouseClick(s.minusButton(0), Qt::LeftButton); }, 1, 3000, 0},
        {"plus raises the quantity by one", saleOf({line(u"tea"_s, 2500, 1)}, 2500, 1000),
         [](SaleEditScreen &s) { QTest::mouseClick(s.plusButton(0), Qt::LeftButton); }, 1, 5000, 4000},
        {"no lines give 0", saleOf({line(u"tea"_s, 2500, 1)}, 2500, 0),
         [](SaleEditScreen &s) { QTest::mouseClick(s.minusButton(0), Qt::LeftButton); }, 0, 0, 0},
        {"a cart discount above the subtotal gives 0",
         saleOf({line(u"tea"_s, 2500, 2), line(u"sugar"_s, 1000, 1)}, 2000, 2000, 4000),
         [](SaleEditScreen &s) { s._updateItemQuantity(0, 1); }, 2, 0, 0},
        {"a total below the paid amount leaves no due", saleOf({line(u"tea"_s, 2500, 4)}, 10000, 10000),
         [](SaleEditScreen &s) { s._updateItemQuantity(0, 2); }, 1, 5000, 0},
        {"a dollar line counts at the sale's rate",
         saleOf({line(u"tea"_s, 2, 1, u"USD"_s), line(u"sugar"_s, 1000, 1)}, 3800, 0),
         [](SaleEditScreen &s) { s._updateItemQuantity(1, 2); }, 2, 2 * 1400 + 2000, 4800},
        {"a fraction moves by whole units", saleOf({line(u"tea"_s, 1000, 1.5)}, 1500, 0),
         [](SaleEditScreen &s) { QTest::mouseClick(s.minusButton(0), Qt::LeftButton); }, 1, 500, 500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SaleEditScreen screen(access(), c.sale);
        screen.show();
        c.act(screen);
        EXPECT_EQ(screen.editableItems().size(), c.lines);
        EXPECT_DOUBLE_EQ(screen.modifiedSale().totalInPrimaryCurrency, c.total);
        // The due amount is worked out again from the new total: two at 2500 with 1000 paid leave
        // 4000. When the total falls to 5000 against 10000 paid, it is 0 and not negative.
        EXPECT_DOUBLE_EQ(screen.modifiedSale().dueInPrimaryCurrency, c.due);
        // Editing quantities must not touch what the customer has already paid.
        EXPECT_DOUBLE_EQ(screen.modifiedSale().paidInPrimaryCurrency, c.sale.paidInPrimaryCurrency);
        EXPECT_EQ(screen.totalText(), u"الإجمالي الجديد: "_s + QString::number(c.total, 'f', 2));
        std::optional<Sale> saved;
        QObject::connect(&screen, &SaleEditScreen::saved, [&](const Sale &s) { saved = s; });
        QTest::mouseClick(screen.saveButton(), Qt::LeftButton);
        // The click must have delivered the signal by now. It is an ASSERT because the next lines
        // read the saved sale.
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->items.size(), c.lines);
        EXPECT_EQ(saved->id, c.sale.id);
    }
    // The picture of a sale with a bundle line.
    CartItem bundle = line(u"gift"_s, 9000, 1);
    bundle.name = u"سلة رمضان"_s;
    bundle.isComposite = true;
    CompositeComponent tea;
    tea.componentName = u"شاي"_s;
    tea.quantity = 2;
    CompositeComponent unnamed;
    unnamed.quantity = 1;
    // Four components against a title that lists three and counts the rest as +1. The one without
    // a name gets a general word, and repeated teas are not merged.
    bundle.compositeComponents = QList<CompositeComponent>{tea, unnamed, tea, tea};
    EXPECT_EQ(SaleEditScreen::lineTitle(bundle), u"سلة رمضان\n[شاي ×2، منتج ×1، شاي ×2 +1]"_s);
    // The total matches the lines: 2 × 2500 + 9000 = 14000.
    SaleEditScreen screen(access(), saleOf({line(u"tea"_s, 2500, 2), bundle}, 14000, 14000));
    screen.resize(1280, 720);
    screen.show();
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(screen.grab().save(QDir(dir).filePath(u"sale_edit_screen.png"_s)));
}

} // namespace
} // namespace norvale::test
