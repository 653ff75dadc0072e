/*
 * Drives the product discount screen by clicks and typing and checks what a discount leaves behind
 * in the till's own records and in the cloud. The usual path is to seed products on both sides,
 * open the screen, wait until its list has the expected rows, tick some, go through the dialog,
 * then read the toast and the local product. The cloud is read after synced(), because a change
 * lands in the local records first and is sent from a queue. The dialog also gets a test by
 * itself, without a till.
 */
#include "features/discounts/product_discount_till.h"

#include "core/base/app_error.h"
#include "shared/widgets/app_toast.h"
#include "features/products/data/product_local_records.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

// Has to be the role under which the screen stores a product's id in its rows; with another value
// rowOf() finds no row.
constexpr int kIdRole = Qt::UserRole + 1;

class ProductDiscountManagementScreenTest : public ProductCloudFixture {
protected:
    // The product on this till and in the cloud, as a synced product is.
    void stocked(ProductDiscountTill &till, const QString &id, const QString &name, int stock,
                 std::optional<QString> barcode = std::nullopt)
    {
        Product p = sellable(name, stock);
        p.id = id;
        p.barcode = barcode;
        p.costPriceInPrimaryCurrency = 1000;
        // Saved straight into the local records, so nothing waits to be sent: the cashier's test
        // seeds a product this way and still expects an empty queue.
        ProductLocalRecords(*till.machine.local).saveProduct(kShop, p);
        QVariantMap fields = p.toFirestore();
        seedProduct(id, fields);
    }

    // The list owns its items and their number changes with the search, so look a row up again
    // instead of keeping the pointer. Null means that the product isn't listed now.
    static QListWidgetItem *rowOf(ProductDiscountManagementScreen &screen, const QString &id)
    {
        for (int row = 0; row < screen.productList()->count(); ++row) {
            if (screen.productList()->item(row)->data(kIdRole).toString() == id)
                return screen.productList()->item(row);
        }
        return nullptr;
    }

    // Ticks the rows as a person does.
    static void tick(ProductDiscountManagementScreen &screen, const QStringList &ids)
    {
        // The order of the ids is the order in which the screen records the selection. A missing
        // row ends this helper but not the test that called it.
        for (const QString &id : ids) {
            QListWidgetItem *row = rowOf(screen, id);
            ASSERT_NE(row, nullptr) << id.toStdString();
            row->setCheckState(Qt::Checked);
        }
    }

    // The number has to match exactly, so count all the products the till will show, those it gets
    // from the cloud included.
    static bool listed(ProductDiscountTill &till, ProductDiscountManagementScreen &screen, int count)
    {
        return till.machine.runUntil([&] { return screen.productList()->count() == count; }, std::chrono::seconds(5));
    }

    // Opens the dialog from the floating button, fills it and presses its main button.
    static void applyThroughDialog(ProductDiscountTill &till, ProductDiscountManagementScreen &screen,
                                   const QString &percentage, const QString &reason = {}, bool remove = false)
    {
        QTest::mouseClick(screen.applyButton(), Qt::LeftButton);
        ProductDiscountDialog *dialog = screen.discountDialog();
        ASSERT_NE(dialog, nullptr);
        // The box goes first because ticking it hides the percentage field. A removal passes an
        // empty percentage, for which keyClicks() sends no keys.
        if (remove)
            dialog->removeBox()->setChecked(true);
        QTest::keyClicks(dialog->percentageField(), percentage);
        // QTest types only Latin keys: the Arabic reason goes in as pasted text.
        dialog->reasonField()->insert(reason);
        QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
        // The condition also holds when the press started no work, as after a refusal, so callers
        // have to check the outcome themselves.
        ASSERT_TRUE(till.machine.runUntil([&] { return !screen.isApplying(); }, std::chrono::seconds(5)));
    }

    static QString toast(QWidget &screen) { return AppToast::of(&screen)->message(); }

    // Reads the cloud's document itself, not the till's copy; an empty result means that there is
    // none.
    std::optional<QVariantMap> cloudProduct(const QString &id) { return cloudDoc(productPath(id)); }

    static void saveScreenshot(QWidget &widget, const QString &name)
    {
        const QString dir = QStringLiteral(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget.grab().save(dir + u'/' + name));
    }
};

TEST_F(ProductDiscountManagementScreenTest, ADiscountOnThreeProductsIsStoredAsTypedAndReportedRounded)
{
    ProductDiscountTill till(cloud, kShop);
    stocked(till, u"p1"_s, u"شاي أحمد"_s, 5);
    stocked(till, u"p2"_s, u"سكر"_s, 8);
    stocked(till, u"p3"_s, u"رز"_s, 4);
    stocked(till, u"p4"_s, u"زيت"_s, 9);
    auto screen = till.openScreen();
    ASSERT_TRUE(listed(till, *screen, 4));
    // The third product is ticked before the second, and the selection has to keep that order.
    tick(*screen, {u"p1"_s, u"p3"_s, u"p2"_s});
    EXPECT_EQ(screen->_selectedProductIds(), (QStringList{u"p1"_s, u"p3"_s, u"p2"_s}));
    EXPECT_EQ(screen->selectionBadge()->text(), u"3 محدد"_s);
    EXPECT_EQ(screen->applyButton()->text(), u"تطبيق خصم (3)"_s);
    saveScreenshot(*screen, u"product_discount_management_screen.png"_s);

    QTest::mouseClick(screen->applyButton(), Qt::LeftButton);
    ASSERT_NE(screen->discountDialog(), nullptr);
    EXPECT_EQ(screen->discountDialog()->windowTitle(), u"تطبيق خصم على 3 منتج"_s);
    screen->discountDialog()->resize(420, 520);
    saveScreenshot(*screen->discountDialog(), u"product_discount_dialog.png"_s);
    screen->discountDialog()->reject();
    // The closed dialog goes away while events run; without the wait the next step could still get
    // this one from discountDialog(). The selection outlives the cancel, so the next application
    // covers the same three products without new ticks.
    till.machine.runUntil([&] { return screen->discountDialog() == nullptr; }, std::chrono::seconds(1));

    // 12.6 is stored as it is and shown as 13% in the toast. The spaces around the reason are cut
    // off.
    applyThroughDialog(till, *screen, u"12.6"_s, u"  عيد  "_s);
    EXPECT_EQ(toast(*screen), u"✅ انطبّق خصم 13% على 3 منتج"_s);
    EXPECT_TRUE(screen->_selectedProductIds().isEmpty());
    for (const QString &id : {u"p1"_s, u"p2"_s, u"p3"_s}) {
        SCOPED_TRACE(id.toStdString());
        const std::optional<Product> local = till.product(id);
        ASSERT_TRUE(local);
        EXPECT_TRUE(local->isOnSale);
        EXPECT_EQ(local->discountPercentage, 12.6);
        EXPECT_EQ(local->discountReason, u"عيد"_s);
    }
    // The product that wasn't ticked has to stay as it was, here and in the cloud.
    EXPECT_FALSE(till.product(u"p4"_s)->isOnSale);

    ASSERT_TRUE(till.synced());
    for (const QString &id : {u"p1"_s, u"p2"_s, u"p3"_s}) {
        const std::optional<QVariantMap> doc = cloudProduct(id);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->value(u"discountPercentage"_s).toDouble(), 12.6);
        EXPECT_TRUE(doc->value(u"isOnSale"_s).toBool());
        EXPECT_EQ(doc->value(u"discountReason"_s).toString(), u"عيد"_s);
    }
    EXPECT_FALSE(cloudProduct(u"p4"_s)->value(u"isOnSale"_s).toBool());
}

TEST_F(ProductDiscountManagementScreenTest, PercentagesOutsideOneToAHundredAreRefusedAndKeepTheDialogOpen)
{
    struct Case {
        const char *typed;
        bool accepted;
    };
    // 0.5 passes, so the lower limit lies above 0 and not at 1; 100 itself still counts. The
    // refused cases come first, while the product has no discount yet.
    const Case cases[] = {{"0", false}, {"101", false}, {"0.5", true}, {"100", true}};
    ProductDiscountTill till(cloud, kShop);
    stocked(till, u"p1"_s, u"شاي"_s, 5);
    auto screen = till.openScreen();
    ASSERT_TRUE(listed(till, *screen, 1));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // One screen serves all four cases. The old toast is dismissed, the row is ticked again
        // because a success empties the selection, and the queue is drained so that the check for
        // an empty queue sees this case alone.
        AppToast::of(screen.get())->dismiss();
        tick(*screen, {u"p1"_s});
        ASSERT_TRUE(till.synced());
        const std::optional<double> before = till.product(u"p1"_s)->discountPercentage;
        QTest::mouseClick(screen->applyButton(), Qt::LeftButton);
        ProductDiscountDialog *dialog = screen->discountDialog();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->percentageField(), QString::fromLatin1(c.typed));
        QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
        ASSERT_TRUE(till.machine.runUntil([&] { return !screen->isApplying(); }, std::chrono::seconds(5)));
        if (c.accepted) {
            EXPECT_EQ(screen->discountDialog(), nullptr);
            EXPECT_EQ(till.product(u"p1"_s)->discountPercentage, QString::fromLatin1(c.typed).toDouble());
            ASSERT_TRUE(till.synced());
            EXPECT_EQ(cloudProduct(u"p1"_s)->value(u"discountPercentage"_s).toDouble(), QString::fromLatin1(c.typed).toDouble());
        } else {
            // A refusal must leave no trace: nothing queued, the product unchanged, the dialog
            // still up for another try. The test then closes it, so that the next case starts with
            // a fresh dialog.
            EXPECT_EQ(toast(*screen), u"اكتب نسبة خصم صحيحة (1-100)"_s);
            ASSERT_NE(screen->discountDialog(), nullptr);
            EXPECT_TRUE(screen->discountDialog()->isVisible());
            EXPECT_TRUE(till.queued().isEmpty());
            EXPECT_EQ(till.product(u"p1"_s)->discountPercentage, before);
            screen->discountDialog()->reject();
            till.machine.runUntil([&] { return screen->discountDialog() == nullptr; }, std::chrono::seconds(1));
        }
    }
}

TEST_F(ProductDiscountManagementScreenTest, TheQuickChipsWriteDecimalTextAndOnlyAnEqualTextHighlightsOne)
{
    // No till is needed: the dialog gets the number of products and a callback, which here ignores
    // the request.
    ProductDiscountDialog dialog(2, [](const ProductDiscountRequest &) {}, nullptr);
    // Shown because isVisible() is false for any child of a hidden window, which would let the
    // last check pass by itself.
    dialog.show();
    ASSERT_EQ(dialog.chips().size(), 5);
    QPushButton *twenty = dialog.chips().at(1);
    EXPECT_EQ(twenty->text(), u"20%"_s);
    QTest::mouseClick(twenty, Qt::LeftButton);
    EXPECT_EQ(dialog.percentageField()->text(), u"20.0"_s);
    EXPECT_EQ(dialog.highlightedChip(), twenty);
    dialog.percentageField()->clear();
    // A chip writes a decimal, as in "20.0", and is highlighted by comparing text, so a typed "10"
    // lights none.
    QTest::keyClicks(dialog.percentageField(), u"10"_s);
    EXPECT_EQ(dialog.highlightedChip(), nullptr);
    // Three decimals or letters are never typed in.
    dialog.percentageField()->clear();
    QTest::keyClicks(dialog.percentageField(), u"12.345x"_s);
    EXPECT_EQ(dialog.percentageField()->text(), u"12.34"_s);

    EXPECT_EQ(dialog.mainButton()->text(), u"تطبيق الخصم"_s);
    dialog.removeBox()->setChecked(true);
    EXPECT_EQ(dialog.mainButton()->text(), u"إلغاء الخصم"_s);
    EXPECT_FALSE(dialog.percentageField()->isVisible());
}

TEST_F(ProductDiscountManagementScreenTest, ARemovalDeletesThePercentageAndTheReasonInTheCloud)
{
    ProductDiscountTill till(cloud, kShop);
    stocked(till, u"p1"_s, u"شاي"_s, 5);
    auto screen = till.openScreen();
    ASSERT_TRUE(listed(till, *screen, 1));
    tick(*screen, {u"p1"_s});
    applyThroughDialog(till, *screen, u"25"_s, u"تصفية"_s);
    ASSERT_TRUE(till.synced());
    // If the cloud had no reason now, its absence at the end would prove nothing.
    ASSERT_TRUE(cloudProduct(u"p1"_s)->contains(u"discountReason"_s));
    EXPECT_NE(rowOf(*screen, u"p1"_s), nullptr);
    // The new discount comes back to the row through the product stream. The row is looked up anew
    // at each try, with a null check for a moment when it isn't in the list.
    ASSERT_TRUE(till.machine.runUntil(
        [&] { return rowOf(*screen, u"p1"_s) && rowOf(*screen, u"p1"_s)->text().contains(u"خصم حالي: 25%"_s); },
        std::chrono::seconds(5)));

    tick(*screen, {u"p1"_s});
    applyThroughDialog(till, *screen, {}, {}, true);
    EXPECT_EQ(toast(*screen), u"✅ انلغى الخصم من 1 منتج"_s);
    const std::optional<Product> local = till.product(u"p1"_s);
    EXPECT_FALSE(local->isOnSale);
    EXPECT_FALSE(local->discountPercentage.has_value());
    EXPECT_FALSE(local->discountReason.has_value());
    ASSERT_TRUE(till.synced());
    const std::optional<QVariantMap> doc = cloudProduct(u"p1"_s);
    ASSERT_TRUE(doc);
    // The keys themselves have to be gone; a null or a zero left in their place would fail here.
    EXPECT_FALSE(doc->contains(u"discountPercentage"_s));
    EXPECT_FALSE(doc->contains(u"discountReason"_s));
    EXPECT_FALSE(doc->value(u"isOnSale"_s).toBool());
    EXPECT_FALSE(doc->value(u"onlineOnlyDiscount"_s).toBool());
}

TEST_F(ProductDiscountManagementScreenTest, AStockSoldAfterTheListWasLoadedStaysAsTheSaleLeftIt)
{
    ProductDiscountTill till(cloud, kShop);
    stocked(till, u"p1"_s, u"شاي"_s, 5);
    auto screen = till.openScreen();
    ASSERT_TRUE(listed(till, *screen, 1));
    tick(*screen, {u"p1"_s});

    // A sale of two on this till after the screen read the product.
    InventoryMovementRequest sale;
    sale.shopId = kShop;
    sale.productId = u"p1"_s;
    sale.type = InventoryMovementType::sale;
    // 5 - 2 = 3. If the discount wrote back the whole product as the screen had read it, the stock
    // would return to 5.
    sale.quantityChange = -2;
    till.move(sale);
    ASSERT_EQ(till.product(u"p1"_s)->stock, 3);

    applyThroughDialog(till, *screen, u"10"_s);
    EXPECT_EQ(till.product(u"p1"_s)->stock, 3);
    EXPECT_EQ(till.product(u"p1"_s)->discountPercentage, 10.0);
    ASSERT_TRUE(till.synced());
    const std::optional<QVariantMap> doc = cloudProduct(u"p1"_s);
    EXPECT_EQ(doc->value(u"stock"_s).toLongLong(), 3);
    EXPECT_EQ(doc->value(u"discountPercentage"_s).toDouble(), 10.0);
}

TEST_F(ProductDiscountManagementScreenTest, AnOfflineApplicationReachesTheCloudOnceOnline)
{
    ProductDiscountTill till(cloud, kShop);
    stocked(till, u"p1"_s, u"شاي"_s, 5);
    stocked(till, u"p2"_s, u"سكر"_s, 5);
    auto screen = till.openScreen();
    ASSERT_TRUE(listed(till, *screen, 2));
    till.machine.setOnline(false);
    tick(*screen, {u"p1"_s, u"p2"_s});
    applyThroughDialog(till, *screen, u"20"_s);
    EXPECT_EQ(toast(*screen), u"✅ انطبّق خصم 20% على 2 منتج"_s);
    EXPECT_EQ(till.product(u"p2"_s)->discountPercentage, 20.0);
    // Two full seconds of events give the sync time to run, so an unchanged cloud shows that the
    // discount really was held back.
    till.machine.runUntil([] { return false; }, std::chrono::seconds(2));
    EXPECT_FALSE(cloudProduct(u"p1"_s)->value(u"isOnSale"_s).toBool());

    till.machine.setOnline(true);
    // Asks for a round at once instead of waiting for one to come by itself.
    till.machine.sync->syncNow();
    ASSERT_TRUE(till.synced());
    EXPECT_EQ(cloudProduct(u"p1"_s)->value(u"discountPercentage"_s).toDouble(), 20.0);
    EXPECT_EQ(cloudProduct(u"p2"_s)->value(u"discountPercentage"_s).toDouble(), 20.0);
}

TEST_F(ProductDiscountManagementScreenTest, AManagersApplicationLandsOnTheShopAndACashiersIsRefused)
{
    // The employee's record is in the cloud before the till of that account is built. The
    // account's id differs from the shop's, so a product written under the wrong one would show in
    // the checks below.
    norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"employees"_s, u"emp1"_s}),
                                         {{u"id"_s, u"emp1"_s}, {u"shopId"_s, kShop}, {u"isActive"_s, true}}));
    ProductDiscountTill manager(cloud, u"emp1"_s, EmployeeState::withRole(u"manager"_s));
    stocked(manager, u"p1"_s, u"شاي"_s, 5);
    auto screen = manager.openScreen();
    ASSERT_TRUE(listed(manager, *screen, 1));
    tick(*screen, {u"p1"_s});
    applyThroughDialog(manager, *screen, u"15"_s);
    ASSERT_TRUE(manager.synced());
    EXPECT_EQ(cloudProduct(u"p1"_s)->value(u"discountPercentage"_s).toDouble(), 15.0);
    // Nothing under a shop named after the employee's account.
    EXPECT_FALSE(cloudDoc(CloudPath::fromSegments({u"shops"_s, u"emp1"_s, u"products"_s, u"p1"_s})).has_value());

    norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"employees"_s, u"emp2"_s}),
                                         {{u"id"_s, u"emp2"_s}, {u"shopId"_s, kShop}, {u"isActive"_s, true}}));
    ProductDiscountTill cashier(cloud, u"emp2"_s, EmployeeState::withRole(u"cashier"_s));
    stocked(cashier, u"p2"_s, u"سكر"_s, 5);
    auto refused = cashier.openScreen();
    // The cloud's p1 joins this till's list.
    ASSERT_TRUE(listed(cashier, *refused, 2));
    tick(*refused, {u"p2"_s});
    applyThroughDialog(cashier, *refused, u"15"_s);
    // The refusal leaves the product unchanged and the queue empty, and the selection stays,
    // unlike after a success.
    EXPECT_EQ(toast(*refused), ProductDiscountService::kNotAllowed);
    EXPECT_FALSE(cashier.product(u"p2"_s)->isOnSale);
    EXPECT_TRUE(cashier.queued().isEmpty());
    EXPECT_EQ(refused->_selectedProductIds(), QStringList{u"p2"_s});
}

TEST_F(ProductDiscountManagementScreenTest, SelectAllTakesExactlyWhatTheSearchShows)
{
    ProductDiscountTill till(cloud, kShop);
    stocked(till, u"p1"_s, u"Tea Box"_s, 5, u"ABC123"_s);
    stocked(till, u"p2"_s, u"tea bags"_s, 5, u"x-1"_s);
    stocked(till, u"p3"_s, u"Sugar"_s, 5, u"abc999"_s);
    auto screen = till.openScreen();
    ASSERT_TRUE(listed(till, *screen, 3));
    tick(*screen, {u"p3"_s});

    // Names match whatever the case: "TEA" finds "Tea Box" and "tea bags".
    QTest::keyClicks(screen->searchField(), u"TEA"_s);
    EXPECT_EQ(screen->productList()->count(), 2);
    EXPECT_TRUE(screen->clearSearchButton()->isVisibleTo(screen.get()));
    QTest::mouseClick(screen->selectAllButton(), Qt::LeftButton);
    QStringList selected = screen->_selectedProductIds();
    // The order in which the button adds the rows isn't part of the check.
    selected.sort();
    // The earlier pick the search hides is dropped.
    EXPECT_EQ(selected, (QStringList{u"p1"_s, u"p2"_s}));

    // Barcodes match only as typed.
    QTest::mouseClick(screen->clearSearchButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->_searchQuery().isEmpty());
    EXPECT_EQ(screen->productList()->count(), 3);
    // The selection outlives the search: Sugar is listed again but stays unselected.
    EXPECT_EQ(screen->_selectedProductIds().size(), 2);
    QTest::keyClicks(screen->searchField(), u"ABC"_s);
    ASSERT_EQ(screen->productList()->count(), 1);
    EXPECT_EQ(screen->productList()->item(0)->data(kIdRole).toString(), u"p1"_s);
    screen->searchField()->clear();
    QTest::keyClicks(screen->searchField(), u"nothing"_s);
    EXPECT_EQ(screen->productList()->count(), 0);
}

} // namespace
} // namespace norvale::test
