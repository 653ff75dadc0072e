// The comparison of one product's suppliers driven on the offscreen platform: the cards and the
// summary over stored orders, the badge, the sort menu, stock units and the empty page; and the
// purchase order detail's line opening it.

#include "features/suppliers/supplier_screens_machine.h"

#include "features/products/data/product_local_records.h"
#include "features/purchase_orders/presentation/purchase_order_detail_screen.h"
#include "features/purchase_orders/presentation/purchase_order_screens_wiring.h"
#include "features/suppliers/presentation/supplier_comparison_screen.h"

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace norvale::test {
namespace {

// The tests store suppliers and orders, open the comparison and read its result through the
// screen's accessors. line() makes order lines for product p1, so the orders differ by supplier,
// status, quantity, cost and unit, while cartonTea() gives that product a carton of 12 pieces.
// open() returns after loading has ended, so the cards can be read at once. The second test also
// reaches the screen from a purchase order's detail page.
class SupplierComparisonScreenTest : public SupplierScreensMachine {
protected:
    SupplierComparisonScreen *open(const Product &product, QSize size = {1280, 900})
    {
        SupplierScreensServices s = services();
        auto *screen = show<SupplierComparisonScreen>(
            [s, product](QWidget *p) { return new SupplierComparisonScreen(s, product, p); }, size);
        // A non-fatal check, because GoogleTest's ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(waitFor([&] { return !screen->isLoading(); }));
        settle(100);
        return screen;
    }
    static PurchaseOrderItem line(int quantity, double cost, std::optional<QString> unit = std::nullopt)
    {
        PurchaseOrderItem item;
        item.productId = u"p1"_s;
        item.productName = u"شاي محمود"_s;
        item.quantity = quantity;
        item.costPriceInPrimaryCurrency = cost;
        item.unit = std::move(unit);
        return item;
    }
    Product cartonTea()
    {
        // Product p1 must already be stored, as the optional is dereferenced directly.
        Product p = *ProductLocalRecords(*machine.local).getProduct(ownerUid, u"p1"_s);
        p.hasUnitConversion = true;
        p.conversionFactor = 12;
        p.purchaseUnit = u"كرتون"_s;
        p.saleUnit = u"قطعة"_s;
        // Saved as well as returned, so the store and the copy given to the screen agree on the
        // factor.
        ProductLocalRecords(*machine.local).saveProduct(ownerUid, p);
        return p;
    }
    QStringList cardIds(SupplierComparisonScreen *screen)
    {
        QStringList ids;
        // The ids come in the order shown, so one list comparison checks both which suppliers
        // appear and how they are sorted.
        for (const SupplierProductInfo &info : screen->supplierInfos())
            ids.append(info.supplier.id.value_or(QString()));
        return ids;
    }
};

TEST_F(SupplierComparisonScreenTest, TheCardsTheSummaryTheBadgeAndTheSorts)
{
    const Product tea = cartonTea();
    saveSupplier(u"s1"_s, u"شركة الرافدين"_s, 99999, u"07701112233"_s);
    saveSupplier(u"s2"_s, u"مخازن بغداد"_s, 100000);
    saveOrder(u"o1"_s, u"s1"_s, 12000, 0, PurchaseOrderStatus::received, 300, {line(1, 12000, u"كرتون"_s)});
    // Already in pieces, so 1100 is compared as it stands with the carton's 12000 / 12 = 1000, and
    // the carton keeps the best price.
    saveOrder(u"o2"_s, u"s1"_s, 6600, 0, PurchaseOrderStatus::pending, 200, {line(6, 1100, u"قطعة"_s)});
    // A line without a unit is read in pieces: its 900 is not divided by 12.
    saveOrder(u"o3"_s, u"s2"_s, 9000, 0, PurchaseOrderStatus::received, 100, {line(10, 900)});
    saveOrder(u"o4"_s, u"s2"_s, 500, 0, PurchaseOrderStatus::cancelled, 10, {line(1, 500)});
    // At 100 this would be the cheapest offer, so a card for the unknown supplier would come first
    // and be noticed.
    saveOrder(u"o5"_s, u"ghost"_s, 100, 0, PurchaseOrderStatus::received, 10, {line(1, 100)});
    SupplierComparisonScreen *screen = open(tea);
    ASSERT_EQ(cardIds(screen), (QStringList{u"s2"_s, u"s1"_s})) << "by price; the supplier not stored here is skipped";
    const SupplierProductInfo rafidain = screen->supplierInfos().at(1);
    EXPECT_DOUBLE_EQ(rafidain.bestPrice, 1000) << "a carton of 12 at 12000 is 1000 a piece";
    // One carton of 12 plus 6 pieces; the pending order counts as well as the received one.
    EXPECT_DOUBLE_EQ(rafidain.totalQuantity, 18);
    EXPECT_TRUE(rafidain.isRecommended);
    const SupplierProductInfo baghdad = screen->supplierInfos().at(0);
    EXPECT_DOUBLE_EQ(baghdad.bestPrice, 900) << "the cancelled order's 500 is left out";
    EXPECT_EQ(baghdad.purchaseCount, 1);
    EXPECT_FALSE(baghdad.isRecommended);
    EXPECT_EQ(screen->quantityText(18), u"18 قطعة"_s);
    const QStringList texts = screen->shownTexts();
    EXPECT_TRUE(texts.contains(u"18 قطعة"_s));
    EXPECT_TRUE(texts.contains(u"★ موصى به"_s));
    // The debt is written without grouping here, unlike supplierMoney(), which would put a comma
    // in it.
    EXPECT_TRUE(texts.contains(u"الدين الحالي: 99999 د.ع"_s));
    shoot(window.get(), u"comparison"_s);
    for (const ScreenFault &fault : ScreenWalker().walk(window.get(), u"supplier comparison"_s))
        ADD_FAILURE() << fault.describe().toStdString();

    const QList<QAction *> entries = screen->sortButton()->menu()->actions();
    ASSERT_EQ(entries.size(), 3);
    // Entries are picked by position, 0 for price, 1 for latest purchase and 2 for quantity, so a
    // reordered menu needs these indexes changed. By quantity s1 leads with 18 against 10.
    entries.at(2)->trigger();  // quantity
    EXPECT_EQ(cardIds(screen), (QStringList{u"s1"_s, u"s2"_s}));
    entries.at(1)->trigger();  // latest purchase
    EXPECT_EQ(cardIds(screen), (QStringList{u"s2"_s, u"s1"_s}));
    entries.at(0)->trigger();
    // Price and latest purchase give the same card order with this data, so the sort key is
    // checked instead of the cards.
    EXPECT_EQ(screen->sortKey(), SupplierComparison::kByPrice);
}

TEST_F(SupplierComparisonScreenTest, AProductNobodySoldIsTheEmptyPageAndTheOrderDetailsLineOpensTheComparison)
{
    const Product tea = *ProductLocalRecords(*machine.local).getProduct(ownerUid, u"p1"_s);
    SupplierComparisonScreen *screen = open(tea);
    // No order holds the product yet; the supplier and its order are stored only after this first
    // page was checked.
    EXPECT_TRUE(screen->supplierInfos().isEmpty());
    EXPECT_TRUE(screen->shownTexts().contains(SupplierComparisonScreen::kEmptyTitle));

    saveSupplier(u"s1"_s, u"شركة الرافدين"_s, 0);
    const PurchaseOrder order = saveOrder(u"o1"_s, u"s1"_s, 9000, 0, PurchaseOrderStatus::pending, 10, {line(10, 900)});
    // The page is built by the purchase order wiring from the container, so the click below goes
    // through that wiring and not through open().
    auto *detail = show<PurchaseOrderDetailScreen>([this, order](QWidget *p) {
        return purchaseOrderDetailPage(container(), {ownerAccess().shop, ownerAccess().employee, ownerAccess().account},
                                       order, p);
    });
    auto *compare = detail->findChild<QToolButton *>(u"purchaseOrderCompare"_s);
    ASSERT_NE(compare, nullptr);
    EXPECT_EQ(compare->text(), u"مقارنة الموردين"_s);
    QTest::mouseClick(compare, Qt::LeftButton);
    // The page has to be pushed before its pointer can be taken, and only then can its own loading
    // be waited for.
    ASSERT_TRUE(waitFor([&] { return top<SupplierComparisonScreen>() != nullptr; }));
    SupplierComparisonScreen *opened = top<SupplierComparisonScreen>();
    ASSERT_TRUE(waitFor([&] { return !opened->isLoading(); }));
    EXPECT_EQ(opened->product().name, u"شاي محمود"_s);
    EXPECT_EQ(cardIds(opened), QStringList{u"s1"_s});
}

} // namespace
} // namespace norvale::test
