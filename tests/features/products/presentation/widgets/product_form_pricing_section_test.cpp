// The pricing section: the price checks, the cost field by the catalogue's cost rule, the locked
// cost of a stored product following the cost currency, the unit block's subtitle and summary,
// the wholesale gate and the variant card.

#include "features/products/presentation/widgets/product_form_pricing_section.h"

#include "core/presentation/placeholder_screen.h"
#include "core/routing/navigator.h"
#include "features/products/application/catalogue_access.h"
#include "features/products/presentation/widgets/product_form_price_field.h"
#include "features/products/presentation/widgets/simple_currency_selector.h"
#include "features/products/presentation/widgets/unit_conversion_section.h"
#include "form_sections_fixture.h"
#include "shared/features/feature_gate.h"
#include "shared/widgets/text_controller.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace norvale::test {
namespace {

// Checks pricing from a single price field up to the whole section with its gates, unit block and
// variant card. The section tests share one fixture whose inputs() points the section at the
// fixture's own controllers and shop source, so a test can set a value before hosting, type into a
// field, or change the shop afterwards and see the result on either side. Tables of cases cover
// the price check, the cost by role and the unit texts. Where a choice belongs to the owner, as
// with the cost currency, the test plays that owner and rebuilds the section.
struct PriceCase {
    const char *name;
    QString text;
    bool required;
    std::optional<QString> message;
};

class ProductFormPriceFieldTest : public FormSectionsTest, public ::testing::WithParamInterface<PriceCase> {};

// Runs each row through the field and through the static check(). Both must agree, which holds
// because the rows contain nothing but digits and points, so the field keeps the text exactly as
// typed.
TEST_P(ProductFormPriceFieldTest, Check)
{
    const PriceCase &c = GetParam();
    TextController holder;
    int changes = 0;
    auto *field = host(new ProductFormPriceField(&holder, u"سعر البيع"_s,
                                                 {u"0"_s, u"sell"_s, QColor(0x21, 0x96, 0xF3), c.required,
                                                  u"السعر للزبائن (الافتراضي)"_s, [&] { ++changes; }}));
    field->lineEdit()->setFocus();
    typeText(field->lineEdit(), c.text);
    EXPECT_EQ(field->validate(), c.message);
    EXPECT_EQ(ProductFormPriceField::check(c.text, c.required), c.message);
    // The callback fires for each character that gets in: "1500" gives four calls and the blank
    // row none.
    EXPECT_EQ(changes, field->lineEdit()->text().size()) << "one call per accepted character";
}

// For a required price an empty text has its own message, while "0", "0.0", "." and "1..5" share
// the greater-than-zero one, so a text that is no number is treated like zero. An optional price
// passes both when empty and when "0".
INSTANTIATE_TEST_SUITE_P(
    Rows, ProductFormPriceFieldTest,
    ::testing::Values(PriceCase{"Zero", u"0"_s, true, u"يجب أن يكون السعر أكبر من صفر"_s},
                      PriceCase{"ZeroPointZero", u"0.0"_s, true, u"يجب أن يكون السعر أكبر من صفر"_s},
                      PriceCase{"LonePoint", u"."_s, true, u"يجب أن يكون السعر أكبر من صفر"_s},
                      PriceCase{"TwoPoints", u"1..5"_s, true, u"يجب أن يكون السعر أكبر من صفر"_s},
                      PriceCase{"Blank", u""_s, true, u"هذا الحقل مطلوب"_s},
                      PriceCase{"Price", u"1500"_s, true, std::nullopt},
                      PriceCase{"EmptyOptional", u""_s, false, std::nullopt},
                      PriceCase{"ZeroOptional", u"0"_s, false, std::nullopt}),
    [](const ::testing::TestParamInfo<PriceCase> &row) { return std::string(row.param.name); });

// A plain TEST_F on a parameterised fixture: it runs once with no row set, so GetParam() must not
// be called in it.
TEST_F(ProductFormPriceFieldTest, ArabicDigitsEnterAsWesternAndOtherCharactersAreDropped)
{
    TextController holder;
    auto *field = host(new ProductFormPriceField(&holder, u"سعر البيع"_s,
                                                 {u"0"_s, u"sell"_s, QColor(0x21, 0x96, 0xF3), true, {}, {}}));
    field->lineEdit()->setFocus();
    // The Arabic decimal sign becomes a point and the Persian five becomes 5; the space and the
    // letters are dropped, but the point inside the currency sign is kept. That is why the result
    // ends in a point: "1500.5.". The field filters characters and leaves judging the number to
    // its check.
    typeText(field->lineEdit(), u"١٥٠٠٫۵ د.ع"_s);
    EXPECT_EQ(holder.text(), u"1500.5."_s);
    holder.setText(u"250"_s);
    EXPECT_EQ(field->lineEdit()->text(), u"250"_s) << "the holder reaches the field too";
}

// Holds the controllers and the shop source that the section is given by address, so what is typed
// in a field can be read from these members and the other way round.
class ProductFormPricingSectionTest : public FormSectionsTest {
protected:
    // Returns a filled Inputs by value, so a test can still change it, for example by setting
    // hasVariants, before building the section. The product id is set just when editing, since a
    // product being added has none yet.
    ProductFormPricingSection::Inputs inputs(bool editing, const QString &currency, bool canTypeCost = true)
    {
        ProductFormPricingSection::Inputs in;
        in.editing = editing;
        in.productId = editing ? std::optional<QString>(u"p1"_s) : std::nullopt;
        in.salePrice = &sale;
        in.wholesalePrice = &wholesale;
        in.vipPrice = &vip;
        in.costIqd = &costIqd;
        in.costUsd = &costUsd;
        in.purchaseUnit = &purchaseUnit;
        in.saleUnit = &saleUnit;
        in.conversionFactor = &factor;
        in.costCurrency = currency;
        in.canTypeCost = canTypeCost;
        in.shop = &shop;
        return in;
    }

    TextController sale, wholesale, vip, costIqd, costUsd, purchaseUnit, saleUnit, factor;
    // Both gated features are on at the start, so the wholesale field and the unit block are
    // reachable; a test for a closed gate replaces the state with setShopState().
    ManualShopSource shop{shopWith({u"wholesalePricing"_s, u"unitConversion"_s})};
};

// One employee and signed-in account, with whether the cost field must be there.
struct RoleCase {
    const char *name;
    EmployeeState employee;
    std::optional<QString> account;
    bool seesCost;
};

class ProductFormPricingSectionRoleTest : public ProductFormPricingSectionTest,
                                          public ::testing::WithParamInterface<RoleCase> {};

// The host resolves the catalogue's rights and passes its cost rule on: only the owner and
// managers type a cost, and a record still loading counts as no rights.
TEST_P(ProductFormPricingSectionRoleTest, CostFieldByRole)
{
    const RoleCase &c = GetParam();
    // The role reaches the section as a plain flag: resolve() weighs employee, account and shop,
    // and the section receives no more than the answer of typesCost().
    const CatalogueAccess access = CatalogueAccess::resolve(c.employee, c.account, shop.shopState());
    auto *section = host(new ProductFormPricingSection(inputs(false, u"IQD"_s, access.typesCost())));
    ASSERT_EQ(section->costField() != nullptr, c.seesCost);
    ASSERT_NE(section->salePriceField(), nullptr);
    if (c.seesCost) {
        EXPECT_TRUE(section->costLabel()->text().startsWith(u"سعر التكلفة (دينار)"_s));
        // Half the window with 20 pixels of slack: beside the cost the sale price must stay within
        // about half the width, and without the cost it must go beyond half.
        EXPECT_LT(section->salePriceField()->width(), window->width() / 2 + 20) << "cost and sale share the row";
    } else {
        EXPECT_GT(section->salePriceField()->width(), window->width() / 2) << "the sale price takes the whole row";
    }
}

// The role name has to match as a whole, so "Inventory Manager" gets no cost although it contains
// "Manager". Without an employee record the account decides: "owner-1" sees the cost and "someone"
// does not. A record that is loading or has failed denies it, even for the owner's account.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProductFormPricingSectionRoleTest,
    ::testing::Values(
        RoleCase{"Cashier", EmployeeState::withRole(u"Cashier"_s, u"shop-1"_s), u"emp-1"_s, false},
        RoleCase{"InventoryManager", EmployeeState::withRole(u"Inventory Manager"_s, u"shop-1"_s), u"emp-1"_s, false},
        RoleCase{"LowerCaseCashier", EmployeeState::withRole(u"cashier"_s, u"shop-1"_s), u"emp-1"_s, false},
        RoleCase{"Manager", EmployeeState::withRole(u"Manager"_s, u"shop-1"_s), u"emp-1"_s, true},
        RoleCase{"OwnerWithoutRecord", EmployeeState::noRecord(), u"owner-1"_s, true},
        RoleCase{"NoRecordNotTheOwner", EmployeeState::noRecord(), u"someone"_s, false},
        RoleCase{"RecordLoading", EmployeeState::loading(), u"owner-1"_s, false},
        RoleCase{"RecordFailed", EmployeeState::failed(), u"emp-1"_s, false}),
    [](const ::testing::TestParamInfo<RoleCase> &row) { return std::string(row.param.name); });

// Makes one picture with the cost field and one without; it asserts nothing itself.
TEST_F(ProductFormPricingSectionTest, ScreenshotsWithAndWithoutTheCost)
{
    host(new ProductFormPricingSection(inputs(false, u"IQD"_s, true)));
    save(u"product_form_pricing_add"_s);
    host(new ProductFormPricingSection(inputs(false, u"IQD"_s, false)));
    save(u"product_form_pricing_no_cost"_s);
}

TEST_F(ProductFormPricingSectionTest, AddingTypesTheCostInTheChosenCurrencyHolder)
{
    auto *section = host(new ProductFormPricingSection(inputs(false, u"USD"_s)));
    ASSERT_NE(section->costEdit(), nullptr);
    section->costEdit()->setFocus();
    typeText(section->costEdit(), u"١٠.٥"_s);
    // The currency code selects the controller behind the cost field. With USD the typed "10.5"
    // goes to costUsd, and costIqd must stay empty.
    EXPECT_EQ(costUsd.text(), u"10.5"_s);
    EXPECT_TRUE(costIqd.text().isEmpty());
    EXPECT_NE(section->findChild<QLabel *>(), nullptr);
    // Looks through the labels for the currency help by its text, so the check does not depend on
    // where that label sits in the section.
    bool help = false;
    for (QLabel *label : section->findChildren<QLabel *>())
        help = help || label->text() == u"السعر بـ USD ($)"_s;
    EXPECT_TRUE(help);
}

TEST_F(ProductFormPricingSectionTest, EditingLocksTheCostAndTheCurrencySwitchMovesItBetweenHolders)
{
    // The two holders get unrelated numbers, so the test can tell that switching currency shows
    // the other stored value rather than a conversion of the first.
    costIqd.setText(u"15000"_s);
    costUsd.setText(u"10.00"_s);
    // The host: the top bar's selector rebuilds the section with the new code.
    QString currency = u"IQD"_s;
    auto holderWidget = new QWidget;
    auto *column = new QVBoxLayout(holderWidget);
    SimpleCurrencySelector *selector = nullptr;
    ProductFormPricingSection *section = nullptr;
    // Needs `selector` to exist, so the first call comes after it is created. Deleting a widget
    // also removes it from its layout, which keeps a single section in the column.
    std::function<void()> rebuild = [&] {
        delete section;
        section = new ProductFormPricingSection(inputs(true, currency));
        column->addWidget(section);
        selector->setSelectedCode(currency);
    };
    // The rebuild can run directly inside this callback because it deletes the section, not the
    // selector that is reporting.
    selector = new SimpleCurrencySelector(currency, [&](const QString &code) {
        currency = code;
        rebuild();
    });
    column->addWidget(selector);
    host(holderWidget);
    rebuild();
    drainEvents();

    ASSERT_NE(section->costEdit(), nullptr);
    EXPECT_EQ(section->costEdit()->text(), u"15000"_s);
    // The locked cost is both read-only and disabled, and its label carries the locked suffix as
    // well.
    EXPECT_TRUE(section->costEdit()->isReadOnly());
    EXPECT_FALSE(section->costEdit()->isEnabled());
    EXPECT_EQ(section->costLabel()->text(), u"سعر التكلفة (دينار) (مقفل)"_s);
    save(u"product_form_pricing_edit"_s);

    // Emitting activated() reports a choice without moving the box's own index. That the box shows
    // USD afterwards comes from rebuild() calling setSelectedCode().
    selector->dropDown()->activated(selector->dropDown()->findData(u"USD"_s));
    drainEvents();
    EXPECT_EQ(section->costEdit()->text(), u"10.00"_s);
    EXPECT_EQ(section->costLabel()->text(), u"سعر التكلفة (دولار) (مقفل)"_s);
    EXPECT_EQ(selector->dropDown()->currentData().toString(), u"USD"_s);

    selector->dropDown()->activated(selector->dropDown()->findData(u"IQD"_s));
    drainEvents();
    EXPECT_EQ(section->costEdit()->text(), u"15000"_s);
    EXPECT_EQ(section->costLabel()->text(), u"سعر التكلفة (دينار) (مقفل)"_s);
}

TEST_F(ProductFormPricingSectionTest, ShopWithoutWholesaleLeavesItsHalfEmpty)
{
    shop.setShopState(shopWith({}));
    auto *section = host(new ProductFormPricingSection(inputs(false, u"IQD"_s)));
    // The VIP price does not belong to the wholesale feature: it stays visible and keeps to its
    // half of the row while the gate beside it is closed.
    EXPECT_TRUE(section->vipPriceField()->isVisible());
    EXPECT_LT(section->vipPriceField()->width(), window->width() / 2 + 20);
    EXPECT_NE(section->wholesaleGate()->showing(), FeatureGate::Showing::child);
    EXPECT_NE(section->unitGate()->showing(), FeatureGate::Showing::child);
    // The section is not rebuilt here: the gate follows the shop source and opens once the pending
    // events have run.
    shop.setShopState(shopWith({u"wholesalePricing"_s}));
    drainEvents();
    EXPECT_EQ(section->wholesaleGate()->showing(), FeatureGate::Showing::child);
}

TEST_F(ProductFormPricingSectionTest, VariantCardHasTheManagerButtonOnlyForAStoredProduct)
{
    auto in = inputs(false, u"IQD"_s);
    in.hasVariants = true;
    auto *adding = host(new ProductFormPricingSection(in));
    EXPECT_EQ(adding->manageVariantsButton(), nullptr);
    // With variants, prices belong to the variants, so the card replaces the cost and sale price
    // fields whether or not the product is stored.
    EXPECT_EQ(adding->costField(), nullptr);
    EXPECT_EQ(adding->salePriceField(), nullptr);

    in.productId = u"p1"_s;
    in.editing = true;
    std::optional<std::pair<QString, QString>> opened;
    // The test passes no shop id of its own, so the "shop-1" checked below has to come through the
    // shop source in the inputs.
    in.openVariantManager = [&](const QString &product, const QString &shopId) { opened = {product, shopId}; };
    auto *editing = host(new ProductFormPricingSection(in));
    save(u"product_form_pricing_variants"_s);
    ASSERT_NE(editing->manageVariantsButton(), nullptr);
    EXPECT_EQ(editing->manageVariantsButton()->text(), u"إدارة المتغيرات والأسعار"_s);
    QTest::mouseClick(editing->manageVariantsButton(), Qt::LeftButton);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->first, u"p1"_s);
    EXPECT_EQ(opened->second, u"shop-1"_s);
}

TEST_F(ProductFormPricingSectionTest, WithoutAVariantManagerTheShellsPlaceholderOpens)
{
    auto in = inputs(true, u"IQD"_s);
    in.hasVariants = true;
    auto *navigator = new Navigator;
    // The section must sit inside a Navigator for its page to open, so the navigator takes the
    // place of the window that host() would set up, and the fixture's pointer owns it.
    window.reset(navigator);
    navigator->resize(700, 500);
    auto *section = new ProductFormPricingSection(in);
    navigator->setRoot(section);
    navigator->show();
    drainEvents();
    ASSERT_NE(section->manageVariantsButton(), nullptr);
    QTest::mouseClick(section->manageVariantsButton(), Qt::LeftButton);
    drainEvents();
    // The section itself is the root page, so a depth of 2 means that exactly one page was opened
    // above it.
    EXPECT_EQ(navigator->depth(), 2);
    auto *page = qobject_cast<PlaceholderScreen *>(navigator->topPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), u"إدارة المتغيرات"_s);
}

// The texts to type into the unit block and what it must then show. An empty summary also stands
// for "no conversion" in the check of _hasConversion().
struct UnitBlockCase {
    const char *name;
    QString purchase;
    QString sale;
    QString factor;
    QString subtitle;
    QString summary;  // empty: no summary box
};

class UnitConversionSectionTest : public ProductFormPricingSectionTest,
                                  public ::testing::WithParamInterface<UnitBlockCase> {};

TEST_P(UnitConversionSectionTest, SubtitleAndSummary)
{
    const UnitBlockCase &c = GetParam();
    auto *section = host(new ProductFormPricingSection(inputs(false, u"IQD"_s)));
    UnitConversionSection *units = section->unitSection();
    ASSERT_NE(units, nullptr);
    // Opened before anything is typed, because the block starts closed and has no summary widget
    // until then.
    units->setExpanded(true);
    drainEvents();
    // Typed in the tile's own fields, as a person would.
    typeText(units->purchaseUnitField(), c.purchase);
    typeText(units->saleUnitField(), c.sale);
    typeText(units->factorField(), c.factor);
    drainEvents();
    EXPECT_EQ(factor.text(), c.factor);
    EXPECT_EQ(units->subtitle()->text(), c.subtitle);
    EXPECT_EQ(units->_hasConversion(), !c.summary.isEmpty());
    ASSERT_NE(units->summary(), nullptr);
    // In the open block the summary exists in every row and is merely hidden when there is no
    // conversion, so the test checks visibility, not null.
    EXPECT_EQ(units->summary()->isVisible(), !c.summary.isEmpty());
    if (!c.summary.isEmpty()) {
        EXPECT_EQ(units->summary()->text(), c.summary);
    }
}

// A factor of 1 or one that is no number, such as "1..5", counts as no conversion, and the
// subtitle falls back to its example with 24. The subtitle writes whole factors with one decimal
// while the summary drops it: 24 gives "24.0" in the first and "24" in the second, but 2.5 reads
// the same in both. Empty unit names are replaced by the general words for purchase and sale unit.
INSTANTIATE_TEST_SUITE_P(
    Rows, UnitConversionSectionTest,
    ::testing::Values(
        UnitBlockCase{"FactorOneIsNoConversion", u"كرتون"_s, u"حبة"_s, u"1"_s, u"مثال: كرتون ← حبة (معامل 24)"_s, {}},
        UnitBlockCase{"WholeFactor", u"كرتون"_s, u"حبة"_s, u"24"_s, u"1 كرتون = 24.0 حبة"_s,
                      u"1 كرتون = 24 حبة  •  سعر حبة = سعر كرتون ÷ 24"_s},
        UnitBlockCase{"FractionalFactor", u"كرتون"_s, u"حبة"_s, u"2.5"_s, u"1 كرتون = 2.5 حبة"_s,
                      u"1 كرتون = 2.5 حبة  •  سعر حبة = سعر كرتون ÷ 2.5"_s},
        UnitBlockCase{"TwoPointsIsNoNumber", u"كرتون"_s, u"حبة"_s, u"1..5"_s, u"مثال: كرتون ← حبة (معامل 24)"_s, {}},
        UnitBlockCase{"EmptyUnitsShowTheirNames", u""_s, u""_s, u"12"_s, u"1 وحدة الشراء = 12.0 وحدة البيع"_s,
                      u"1 وحدة الشراء = 12 وحدة البيع  •  سعر وحدة البيع = سعر وحدة الشراء ÷ 12"_s}),
    [](const ::testing::TestParamInfo<UnitBlockCase> &row) { return std::string(row.param.name); });

TEST_F(ProductFormPricingSectionTest, UnitBlockFollowsHoldersChangedElsewhere)
{
    auto *section = host(new ProductFormPricingSection(inputs(false, u"IQD"_s)));
    UnitConversionSection *units = section->unitSection();
    EXPECT_FALSE(units->isExpanded());
    EXPECT_EQ(units->summary(), nullptr) << "closed at first";
    // The two literals are different characters, so the comparison is false and the holder gets
    // "12".
    factor.setText(u"١٢"_s == u"12"_s ? QString() : u"12"_s);
    saleUnit.setText(u"علبة"_s);
    // The subtitle is kept up to date while the block is closed. The purchase unit is still empty,
    // so its general name is shown beside the sale unit that was set.
    EXPECT_EQ(units->subtitle()->text(), u"1 وحدة الشراء = 12.0 علبة"_s);
    units->setExpanded(true);
    drainEvents();
    EXPECT_EQ(units->saleUnitField()->text(), u"علبة"_s);
    // Empties the "12" taken from the holder first, so that the typed "٦" leaves exactly "6".
    units->factorField()->clear();
    typeText(units->factorField(), u"٦"_s);
    EXPECT_EQ(factor.text(), u"6"_s);
    save(u"product_form_pricing_units"_s);
}

} // namespace
} // namespace norvale::test
