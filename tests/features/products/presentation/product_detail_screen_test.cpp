/*
 * Checks what a product's detail page shows, first as plain values and then as widgets. The first
 * group of tests calls the rules directly with small products and cost layers built by the helpers
 * at the top. The second builds the real screen over the fixture's shop and reads its labels and
 * buttons by name. Each call to the fixture's open() replaces the shared window, so a test has to
 * take the new screen pointer every time. The last test walks from the product list through a
 * row's menu to the variant manager.
 */
#include "../../dashboard/drawer_screens_machine.h"
#include "../zone_guard.h"

#include "features/barcode_printing/application/barcode_printing_controller.h"
#include "features/inventory/data/inventory_local_records.h"
#include "shared/utils/shop_date_utils.h"
#include "features/inventory/presentation/serial_intake_button.h"
#include "features/products/application/product_detail_rules.h"
#include "features/products/application/product_variant_controller.h"
#include "features/products/presentation/product_detail_screen.h"
#include "features/products/presentation/product_detail_wiring.h"
#include "features/products/presentation/product_table_view.h"
#include "features/products/presentation/variant_manager_screen.h"
#include "../products_from_drawer.h"
#include "core/routing/navigator.h"
#include "features/authentication/application/auth_state_changes.h"
#include "shared/theme/theme_controller.h"
#include "shared/widgets/side_panel.h"

#include <QDir>
#include <QMenu>
#include <QTableView>

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace norvale::test {
namespace {

using Rules = ProductDetailRules;
using Tone = ProductDetailRules::Tone;

// Cost and threshold stay optional because a missing one is a case of its own in the tables below.
Product priced(double retail, std::optional<double> cost, int stock = 5, std::optional<int> threshold = std::nullopt)
{
    Product p;
    p.id = u"p9"_s;
    p.name = u"حذاء رياضي"_s;
    p.pricesIqd = {{u"retail"_s, retail}};
    p.costPriceInPrimaryCurrency = cost;
    p.stock = stock;
    p.lowStockThreshold = threshold;
    return p;
}

// The shop's id and owner are both owner1, so the account owner1 is the shop's own, while a
// stranger's account or no account is not.
CatalogueAccess accessOf(EmployeeState employee, std::optional<QString> account = std::nullopt)
{
    ShopAccess shop;
    shop.id = u"owner1"_s;
    shop.ownerId = u"owner1"_s;
    return CatalogueAccess::resolve(employee, account, ShopState::of(shop));
}

// The cards grow with the role: price and stock by default, cost for the two manager roles, profit
// for the owner. A missing employee record gives four cards to the shop's own account but two to a
// stranger, so a missing record alone does not reveal the cost.
TEST(ProductDetailRulesTest, KeyFiguresFollowTheRole)
{
    struct Case {
        const char *who;
        CatalogueAccess access;
        QStringList keys;
    };
    const QStringList two{u"price"_s, u"stock"_s};
    const QStringList three{u"price"_s, u"stock"_s, u"cost"_s};
    const QStringList four{u"price"_s, u"stock"_s, u"cost"_s, u"profit"_s};
    const QList<Case> cases{
        {"cashier", accessOf(EmployeeState::withRole(u"Cashier"_s)), two},
        {"unknown role: record loading", accessOf(EmployeeState::loading()), two},
        {"unknown role: another account without a record", accessOf(EmployeeState::noRecord(), u"stranger"_s), two},
        {"manager", accessOf(EmployeeState::withRole(u"Manager"_s)), three},
        {"inventory manager", accessOf(EmployeeState::withRole(u"Inventory Manager"_s)), three},
        {"owner with a record", accessOf(EmployeeState::withRole(u"Owner"_s, u"owner1"_s), u"owner1"_s), four},
        {"the shop's own account without a record", accessOf(EmployeeState::noRecord(), u"owner1"_s), four},
    };
    for (const Case &c : cases) {
        QStringList keys;
        for (const Rules::StatCard &card : Rules::keyFigures(priced(1500, 1000), c.access))
            keys.append(card.key);
        EXPECT_EQ(keys, c.keys) << c.who;
    }
}

// The margin is profit divided by the selling price, not by the cost: 1500 - 1000 = 500, and 500 /
// 1500 gives 33%, where the cost as divisor would give 50%. A loss keeps its sign, -500 / 1000 =
// -50%. A price of 0 has to give 0% without dividing by it. With fractions, 1500.9 - 999.9 = 501,
// which is again 33%.
TEST(ProductDetailRulesTest, ProfitAndMarginOnTheSellingPrice)
{
    struct Case {
        double retail;
        std::optional<double> cost;
        QString value;
        QString margin;
        Tone tone;
    };
    const QList<Case> cases{
        {0, std::nullopt, u"0 د.ع"_s, u"0%"_s, Tone::pink},
        {1500, 1000, u"500 د.ع"_s, u"33%"_s, Tone::green},
        {1000, 1500, u"-500 د.ع"_s, u"-50%"_s, Tone::pink},
        {1500.9, 999.9, u"501 د.ع"_s, u"33%"_s, Tone::green},
    };
    const CatalogueAccess owner(CatalogueAccess::Role::owner, false);
    for (const Case &c : cases) {
        const QList<Rules::StatCard> cards = Rules::keyFigures(priced(c.retail, c.cost), owner);
        // Asserted and not just expected, because index 3 is read next and would run past a
        // shorter list.
        ASSERT_EQ(cards.size(), 4);
        EXPECT_EQ(cards[3].value, c.value) << c.retail;
        EXPECT_EQ(cards[3].footnote, c.margin) << c.retail;
        EXPECT_EQ(cards[3].tone, c.tone) << c.retail;
    }
    EXPECT_EQ(Rules::keyFigures(priced(1500, 1000), owner)[0].value, u"1500 دينار"_s);
}

// The limit itself counts as low: 5 pieces at a threshold of 5 are low, 6 are not. Without a
// threshold the product is measured against 10, so 10 is low and 11 is not.
TEST(ProductDetailRulesTest, StockAtTheThresholdIsLow)
{
    struct Case {
        int stock;
        std::optional<int> threshold;
        bool low;
    };
    for (const Case &c : QList<Case>{{5, 5, true}, {6, 5, false}, {10, std::nullopt, true}, {11, std::nullopt, false}}) {
        const Rules::StatCard stock = Rules::keyFigures(priced(100, 50, c.stock, c.threshold), CatalogueAccess())[1];
        EXPECT_EQ(stock.footnote, c.low ? u"مخزون منخفض!"_s : u"متوفر"_s) << c.stock;
        EXPECT_EQ(stock.tone, c.low ? Tone::pink : Tone::green) << c.stock;
    }
}

// The creation time is given in seconds and stored from milliseconds, so small numbers such as 100
// and 300 are enough to order the layers.
CostLayer layer(int remaining, std::optional<Timestamp> expiry, qint64 createdSeconds,
                std::optional<QString> batch = std::nullopt)
{
    CostLayer l;
    l.remainingQuantity = remaining;
    l.expiryDate = expiry;
    l.createdAt = Timestamp::fromMillis(createdSeconds * 1000);
    l.batchNumber = batch;
    return l;
}

Timestamp iraq(int year, int month, int day, int hour, int minute = 0)
{
    return Timestamp::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute), ShopDateUtils::iraqZone()));
}

// Dated layers come first, soonest expiry on top, then undated ones by creation time. The
// remaining quantity identifies each layer in the checks: the input 3, 0, 2, 4, 1 loses the 0 and
// comes out as 1, 2, 4, 3. The 0 layer has the earliest expiry of the five, so it would take the
// top row if it were not dropped.
TEST(ProductDetailRulesTest, BatchesAreSortedAndUsedUpLayersHidden)
{
    const Timestamp now = iraq(2026, 3, 10, 12);
    const QList<CostLayer> layers{
        layer(3, std::nullopt, 300),
        layer(0, iraq(2026, 3, 11, 9), 100),
        layer(2, iraq(2026, 5, 1, 9), 200, u"B-7"_s),
        layer(4, std::nullopt, 100),
        layer(1, iraq(2026, 3, 20, 9), 400),
    };
    const QList<Rules::BatchRow> rows = Rules::batchRows(layers, now);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].remaining, 1);
    EXPECT_EQ(rows[1].remaining, 2);
    EXPECT_EQ(rows[1].batchText, u"رقم الدفعة: B-7"_s);
    EXPECT_EQ(rows[2].remaining, 4) << "without expiry, oldest first";
    EXPECT_EQ(rows[3].remaining, 3);
    EXPECT_EQ(rows[2].expiryText, u"بدون تاريخ صلاحية"_s);
    EXPECT_EQ(rows[0].remainingText, u"1 متبقّي"_s);
    EXPECT_TRUE(Rules::batchRows({layer(0, std::nullopt, 1), layer(0, now, 2)}, now).isEmpty());
}

// Days are counted between calendar dates, not in spans of 24 hours. From 23:59 on 9 March to
// 00:30 on 10 March is 31 minutes and still one day expired, while an expiry at 01:00 today has 0
// days left even at 23:30. The colour turns after 30 days: 30 is orange, 31 is green, and a passed
// date is red.
TEST(ProductDetailRulesTest, DaysToExpiryAreIraqCalendarDays)
{
    struct Case {
        const char *what;
        Timestamp now;
        Timestamp expiry;
        QString text;
        Tone tone;
    };
    // Instants on both sides of Iraq's midnight (21:00 UTC).
    const QList<Case> cases{
        {"expired twelve hours ago", iraq(2026, 3, 10, 9), iraq(2026, 3, 9, 21), u"9/3/2026  •  منتهي منذ 1 يوم"_s, Tone::red},
        {"expired yesterday, just after midnight", iraq(2026, 3, 10, 0, 30), iraq(2026, 3, 9, 23, 59),
         u"9/3/2026  •  منتهي منذ 1 يوم"_s, Tone::red},
        {"expires today, just before midnight", iraq(2026, 3, 10, 23, 30), iraq(2026, 3, 10, 1),
         u"10/3/2026  •  باقي 0 يوم"_s, Tone::orange},
        {"expires at the start of tomorrow", iraq(2026, 3, 10, 23, 59), iraq(2026, 3, 11, 0, 1),
         u"11/3/2026  •  باقي 1 يوم"_s, Tone::orange},
        {"in 30 days", iraq(2026, 3, 10, 2), iraq(2026, 4, 9, 1), u"9/4/2026  •  باقي 30 يوم"_s, Tone::orange},
        {"in 31 days", iraq(2026, 3, 10, 2), iraq(2026, 4, 10, 1), u"10/4/2026  •  باقي 31 يوم"_s, Tone::green},
    };
    for (const char *zone : {"UTC", "Asia/Baghdad"}) {
        ZoneGuard guard(zone);
        for (const Case &c : cases) {
            const QList<Rules::BatchRow> rows = Rules::batchRows({layer(1, c.expiry, 1)}, c.now);
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(rows[0].expiryText, c.text) << c.what << " in " << zone;
            EXPECT_EQ(rows[0].tone, c.tone) << c.what << " in " << zone;
        }
        // 01:00 on 5 March in Iraq is 22:00 on 4 March in UTC, so a date formatted in UTC would
        // read 4/3/2026.
        EXPECT_EQ(Rules::formatDate(iraq(2026, 3, 5, 1)), u"5/3/2026"_s) << "an Iraq morning is not the UTC day before";
    }
}

// Size and colour are found by attribute name, in English or Arabic; Size and size both match. A
// column without a matching attribute shows a dash. The purchase line depends on the recorded
// purchase currency, not on the cost price, which is set from the start.
TEST(ProductDetailRulesTest, VariantColumnsAndPurchaseLine)
{
    ProductVariant v;
    v.attributes = {{u"Size"_s, u"M"_s}};
    EXPECT_EQ(Rules::sizeOf(v), u"M"_s);
    EXPECT_EQ(Rules::colourOf(v), u"-"_s);
    v.attributes = {{u"اللون"_s, u"أحمر"_s}, {u"مقاس"_s, u"42"_s}, {u"size"_s, u"L"_s}};
    EXPECT_EQ(Rules::sizeOf(v), u"L"_s) << "\"size\" comes first whatever the attribute order";
    EXPECT_EQ(Rules::colourOf(v), u"أحمر"_s);

    const CatalogueAccess manager(CatalogueAccess::Role::manager, false);
    const CatalogueAccess cashier(CatalogueAccess::Role::cashier, false);
    Product p = priced(100, 50);
    EXPECT_EQ(Rules::purchaseLine(p, manager), u"ما في مشتريات مسجّلة لهذا المنتج"_s);
    p.lastPurchaseCurrency = u"USD"_s;
    p.lastUnitCostInPurchaseCurrency = 12.5;
    EXPECT_EQ(Rules::purchaseLine(p, manager), u"آخر شراء بعملة USD — كلفة الوحدة: $12.50"_s);
    EXPECT_EQ(Rules::purchaseLine(p, cashier), u"آخر شراء بعملة USD"_s) << "no cost figure for a cashier";
}

// The screen itself, over the drawer's shop on the embedded cloud.
class ProductDetailScreenTest : public DrawerScreensMachine {
protected:
    QVariantMap shopFeatures() const override
    {
        return {{u"expiryTracking"_s, true}, {u"batchAndSerialTracking"_s, true}, {u"advancedVariants"_s, true}};
    }

    void shoot(QWidget *widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget->grab().save(QDir(dir).filePath(name + u".png"_s)));
    }
    void TearDown() override
    {
        theme.follow(nullptr);
        DrawerScreensMachine::TearDown();
    }
    ThemeController theme;

    // Returns the screen once it has settled. The window owns it, so the next call destroys the
    // former screen and pointers into that one must not be kept. Without an employee source the
    // owner's is used; the account stays the owner's in both cases.
    ProductDetailScreen *open(const Product &product, CurrentEmployeeSource *employee = nullptr)
    {
        ProductDetailServices services = productDetailServices(
            container(), shop.get(), employee ? employee : ownerAccess().employee, ownerAccess().account);
        // The two page factories count their calls and hand back no page, so a test can see that
        // an action got this far without building the next screen.
        services.barcodePrintingPage = [this](QWidget *) -> QWidget * {
            ++printPages;
            return nullptr;
        };
        services.editPage = [this](Product, QWidget *) -> QWidget * {
            ++editPages;
            return nullptr;
        };
        window = std::make_unique<QWidget>();
        window->resize(560, 1500);
        theme.follow(window.get());
        auto *screen = new ProductDetailScreen(std::move(services), product, window.get());
        screen->resize(window->size());
        window->show();
        EXPECT_TRUE(waitFor([&] { return screen->isSettled(); }));
        return screen;
    }

    QStringList texts(QWidget *root, const QString &name)
    {
        QStringList out;
        for (QLabel *l : root->findChildren<QLabel *>(name))
            out.append(l->text());
        return out;
    }

    // Carries a barcode and tracks serials, so the print action and the serial intake are present;
    // a test takes away what it wants to see disappear.
    Product shoe()
    {
        Product p = priced(21500, 15000, 7);
        p.id = u"shoe"_s;
        p.barcode = u"2000000000077"_s;
        p.trackSerial = true;
        return p;
    }

    int printPages = 0;
    int editPages = 0;
};

// Opens the same product as owner and then as cashier. Printing is checked by both its effects:
// the page is asked for once, and the product enters the print list with a quantity of 1.
TEST_F(ProductDetailScreenTest, TheOwnerSeesFourCardsAndTheCashierTwo)
{
    ProductDetailScreen *screen = open(shoe());
    EXPECT_EQ(screen->statCardKeys(), (QStringList{u"price"_s, u"stock"_s, u"cost"_s, u"profit"_s}));
    settle(50);
    shoot(window.get(), u"product_detail_owner"_s);
    EXPECT_TRUE(screen->actionButton(u"تعديل المنتج"_s));
    ASSERT_TRUE(screen->actionButton(u"طباعة الباركود"_s));
    QTest::mouseClick(screen->actionButton(u"طباعة الباركود"_s), Qt::LeftButton);
    EXPECT_EQ(printPages, 1);
    const auto printList = container().read(barcodePrintingControllerProvider)->state().printItems;
    ASSERT_EQ(printList.size(), 1);
    EXPECT_EQ(printList[0].quantity, 1);

    // The account is still the owner's here. Two cards in place of four show that a loaded role
    // decides over ownership of the account.
    ManualEmployeeSource cashier(EmployeeState::withRole(u"Cashier"_s, ownerUid));
    screen = open(shoe(), &cashier);
    EXPECT_EQ(screen->statCardKeys(), (QStringList{u"price"_s, u"stock"_s}));
    settle(50);
    shoot(window.get(), u"product_detail_cashier"_s);
    EXPECT_FALSE(screen->actionButton(u"تعديل المنتج"_s)) << "a cashier does not change the catalogue";
    // Called directly because the button is gone: the action has to check the role itself and not
    // rely on the layout.
    screen->editProduct();
    EXPECT_EQ(editPages, 0);
    EXPECT_FALSE(texts(screen->body(), u"detailValue"_s).contains(u"15000 دينار"_s)) << "no cost row";
}

// A layer with nothing left still brings up the section, with one grey line in place of rows. Once
// a second layer with 2 pieces is stored there is exactly one row, because the empty layer stays
// hidden.
TEST_F(ProductDetailScreenTest, BatchesShowByIraqDaysAndAUsedUpProductShowsTheGreyLine)
{
    InventoryLocalRecords records(*machine.local);
    CostLayer gone = layer(0, std::nullopt, 1);
    gone.id = u"l0"_s;
    gone.productId = u"shoe"_s;
    gone.shopId = ownerUid;
    gone.purchaseOrderId = u"po"_s;
    records.saveCostLayer(ownerUid, gone);
    ProductDetailScreen *screen = open(shoe());
    ASSERT_TRUE(screen->batchesSection());
    EXPECT_EQ(texts(screen->batchesSection(), u"noBatches"_s), QStringList{u"ما في دفعات بمخزون متبقّي"_s});

    CostLayer old = gone;
    old.id = u"l1"_s;
    old.remainingQuantity = 2;
    // A minute before today's Iraq midnight: yesterday, however few hours ago.
    old.expiryDate = Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(ShopDateUtils::todayInIraq(clock)).addSecs(-60));
    records.saveCostLayer(ownerUid, old);
    screen = open(shoe());
    const QStringList expiry = texts(screen->batchesSection(), u"batchExpiry"_s);
    ASSERT_EQ(expiry.size(), 1);
    EXPECT_TRUE(expiry[0].endsWith(u"منتهي منذ 1 يوم"_s)) << expiry[0].toStdString();
    EXPECT_EQ(texts(screen->batchesSection(), u"batchRemaining"_s), QStringList{u"2 متبقّي"_s});
    settle(50);
    shoot(screen->batchesSection(), u"product_detail_batches"_s);
}

// One variant names its attributes in English, the other in Arabic, and both land in the same
// columns. The price is shown without its fraction, 11500.7 as 11500, and the footer adds the
// stock of both, 2 + 3 = 5.
TEST_F(ProductDetailScreenTest, VariantTableHasItsRowsAndFooter)
{
    auto controller = container().read(productVariantControllerProvider);
    Product shirt = shoe();
    shirt.id = u"p1"_s;
    shirt.hasVariants = true;
    ProductDetailScreen *screen = open(shirt);
    EXPECT_FALSE(screen->variantsSection() && screen->variantsSection()->isVisible())
        << "no section while the product has no variant";

    ProductVariant m;
    m.sku = u"m"_s;
    m.attributes = {{u"Size"_s, u"M"_s}};
    m.pricesIqd = {{u"retail"_s, 11500.7}};
    m.stock = 2;
    ProductVariant red = m;
    red.sku = u"r"_s;
    red.attributes = {{u"المقاس"_s, u"L"_s}, {u"اللون"_s, u"أحمر"_s}};
    red.stock = 3;
    red.isActive = false;
    const VariantBatchResult seeded = norvale::waitFor(controller->addVariants(u"p1"_s, ownerUid, {m, red}));
    ASSERT_EQ(seeded.createdCount(), 2);
    screen = open(shirt);
    ASSERT_TRUE(screen->variantsSection());
    QWidget *section = screen->variantsSection();
    const auto cell = [section](int row, int column) {
        return section->findChild<QLabel *>(u"variantCell_%1_%2"_s.arg(row).arg(column))->text();
    };
    // The rows come in the store's order.
    const int mRow = cell(0, 0) == u"M"_s ? 0 : 1;
    EXPECT_EQ(cell(mRow, 0), u"M"_s);
    EXPECT_EQ(cell(mRow, 1), u"-"_s);
    EXPECT_EQ(cell(mRow, 2), u"11500 د.ع"_s);
    EXPECT_EQ(cell(1 - mRow, 0), u"L"_s);
    EXPECT_EQ(cell(1 - mRow, 1), u"أحمر"_s);
    EXPECT_EQ(section->findChild<QLabel *>(u"variantFooter_3"_s)->text(), u"5"_s) << "inactive variants count too";
}

TEST_F(ProductDetailScreenTest, SectionsFollowTheShopAndTheProduct)
{
    Product plain = shoe();
    plain.barcode.reset();
    plain.trackSerial = false;
    ProductDetailScreen *screen = open(plain);
    EXPECT_FALSE(screen->actionButton(u"طباعة الباركود"_s)) << "no label without a barcode";
    EXPECT_TRUE(screen->actionButton(u"مقارنة الموردين"_s));
    // isHidden reads the widget's own flag, so the result does not depend on whether its parents
    // are shown.
    EXPECT_TRUE(screen->serialIntake()->isHidden()) << "the product does not track serials";
    EXPECT_EQ(texts(screen->purchaseSection(), u"purchaseLine"_s), QStringList{u"ما في مشتريات مسجّلة لهذا المنتج"_s});
    auto *history = screen->purchaseSection()->findChild<QCheckBox *>(u"purchaseHistorySwitch"_s);
    ASSERT_TRUE(history);
    history->click();
    EXPECT_FALSE(screen->purchaseHistoryOpen());

    screen = open(shoe());
    EXPECT_FALSE(screen->serialIntake()->isHidden());
}

// Built by hand because open() wires in the fixture's shop, and this test needs a source whose
// state it can change.
TEST_F(ProductDetailScreenTest, NoBatchSectionWithoutExpiryTracking)
{
    ManualShopSource plainShop(ShopState::of(ShopAccess{ownerUid, ownerUid, {}, u"IQD"_s}));
    ProductDetailServices services = productDetailServices(container(), &plainShop, ownerAccess().employee,
                                                           ownerAccess().account);
    window = std::make_unique<QWidget>();
    auto *screen = new ProductDetailScreen(std::move(services), shoe(), window.get());
    EXPECT_FALSE(screen->batchesSection());
    EXPECT_TRUE(screen->serialIntake()->isHidden()) << "the shop does not track serials";

    // A failed shop and a missing one both take the body away. The event loop does not run between
    // the change and the check, so the screen has to react inside the call.
    plainShop.setShopState(ShopState::failed());
    EXPECT_FALSE(screen->body());
    plainShop.setShopState(ShopState::none());
    EXPECT_FALSE(screen->body());
}

// As a person reaches it: the drawer's "المنتجات", a row's details in the side panel, then
// "إدارة المتغيرات" pushes the manager with the product's variants.
TEST_F(ProductDetailScreenTest, FromTheDrawerThroughARowsDetailsToTheVariantManager)
{
    // The stored product gets its flag and one variant before the list opens, so that the detail
    // page has a variants section to wait for.
    Product tea = *ProductLocalRecords(*machine.local).getProduct(ownerUid, u"p1"_s);
    tea.hasVariants = true;
    ProductLocalRecords(*machine.local).saveProduct(ownerUid, tea);
    ProductVariant big;
    big.sku = u"tea-big"_s;
    big.attributes = {{u"المقاس"_s, u"كبير"_s}};
    big.pricesIqd = {{u"retail"_s, 12500}};
    big.stock = 4;
    ASSERT_EQ(norvale::waitFor(container().read(productVariantControllerProvider)->addVariants(u"p1"_s, ownerUid, {big}))
                  .createdCount(),
              1);

    auto navigator = std::make_unique<Navigator>();
    navigator->resize(1280, 800);
    theme.follow(navigator.get());
    ProductsFromDrawer fromDrawer;
    UnifiedProductsScreen *list = fromDrawer.open({&container(), &machine.client->fileStore(), ownerAccess(), u"store.norvale.iq"_s},
                                                  navigator.get(), [&](UnifiedProductsScreen *built) { navigator->setRoot(built); });
    ASSERT_TRUE(list);
    navigator->show();
    ASSERT_TRUE(waitFor([&] { return list->filteredCount() == 1; }));
    ProductTableView *table = list->tableView();
    const int actions = table->model()->columnOf(u"actions"_s);
    const QModelIndex cell = table->model()->index(0, actions);
    // visualRect is in the viewport's coordinates, so the click goes to the viewport and not to
    // the table.
    QTest::mouseClick(table->table()->viewport(), Qt::LeftButton, {}, table->table()->visualRect(cell).center());
    QMenu *menu = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"productRowMenu"_s && w->isVisible())
                menu = static_cast<QMenu *>(w);
        return menu != nullptr;
    }, 5000));
    QAction *view = nullptr;
    for (QAction *a : menu->actions())
        if (a->data().toString() == u"view"_s)
            view = a;
    ASSERT_TRUE(view);
    view->trigger();
    menu->close();
    ProductDetailScreen *detail = nullptr;
    // The search is repeated on each pass because the page may appear some time after the action
    // is triggered.
    ASSERT_TRUE(waitFor([&] {
        detail = navigator->findChild<ProductDetailScreen *>();
        return detail && detail->isSettled() && detail->variantsSection();
    }));
    EXPECT_TRUE(qobject_cast<SidePanel *>(list->openPanel()));
    auto *manage = detail->findChild<QPushButton *>(u"manageVariants"_s);
    ASSERT_TRUE(manage);
    settle(100);
    QTest::mouseClick(manage, Qt::LeftButton);
    auto *manager = qobject_cast<VariantManagerScreen *>(navigator->topPage());
    ASSERT_TRUE(manager) << "the manager is pushed over the list";
    ASSERT_TRUE(waitFor([&] { return manager->areaState() == u"list"_s; }));
    ASSERT_EQ(manager->listed().size(), 1);
    EXPECT_EQ(manager->listed()[0].displayName(), u"كبير"_s);
    settle(100);
    shoot(navigator.get(), u"variant_manager_list"_s);
    // The pages are replaced while the drawer helper that opened the list still exists.
    navigator->setRoot(new QWidget);
    settle(50);
}

} // namespace
} // namespace norvale::test
