// The purchase order screens over a large shop, on the offscreen platform:
// - the order list's first painted cards with 5,000 stored orders of 20 lines each: from the
//   screen's construction (its stream's first listing included) to the first cards painted;
//   target 300 ms;
// - one keystroke in the order form's product sheet over 300,000 products: the filter through
//   the catalogue's search keys and the list repainted; target 16 ms.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "core/storage/box_store.h"
#include "features/products/application/base_products.h"
#include "features/products/application/product_search_keys.h"
#include "features/purchase_orders/data/purchase_order_repository.h"
#include "features/purchase_orders/presentation/purchase_order_list_screen.h"
#include "features/purchase_orders/presentation/widgets/purchase_order_product_sheet.h"
#include "features/suppliers/data/supplier_repository.h"
#include "shared/features/access_sources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

const QString kShop = StoreMachine::kShop;

// The machine borrows the clock and the directories, and the supplier repository borrows the
// machine's parts, so the order of declaration matters: members are destroyed from the last to the
// first.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<SupplierRepository> suppliers;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        suppliers = std::make_shared<SupplierRepository>(till->database, *till->local, *till->sync, *till->ids,
                                                         RepositoryEnvironment{&clock, &till->connectivity});
    }

    void seedOrders(int count, int lines)
    {
        const std::shared_ptr<Box> box = till->local->box(u"purchase_orders"_s);
        QMap<QString, QVariant> entries;
        for (int i = 0; i < count; ++i) {
            PurchaseOrder o;
            o.id = u"po"_s + QString::number(i);
            o.orderNumber = u"PO-"_s + QString::number(10000 + i);
            o.supplierId = u"s"_s + QString::number(i % 40);
            o.supplierName = u"شركة التوريد رقم "_s + QString::number(i % 40);
            o.shopId = kShop;
            // Cycles through the four values 0 to 3, while the paid amount below cycles through
            // three (0, 5000 and 10000). Together they give twelve combinations, repeating every
            // twelve orders.
            o.status = static_cast<PurchaseOrderStatus>(i % 4);
            // Each order is one hour later than the one before, so no two dates are equal and the
            // highest id is the newest order.
            o.orderDate = Timestamp::fromMillis(1'700'000'000'000 + qint64(i) * 3'600'000);
            o.createdAt = o.orderDate;
            o.updatedAt = o.orderDate;
            o.notes = u"ملاحظة الطلب"_s;
            o.paidInPrimaryCurrency = (i % 3) * 5000;
            for (int l = 0; l < lines; ++l) {
                PurchaseOrderItem item;
                item.productId = u"p"_s + QString::number((i + l) % 3000);
                item.productName = u"منتج رقم "_s + QString::number((i + l) % 3000);
                item.quantity = 10 + l;
                item.receivedQuantity = l % 3;
                item.costPriceInTransactionCurrency = 1250;
                item.costPriceInPrimaryCurrency = 1250;
                item.unit = u"كرتون"_s;
                o.items.append(item);
                o.totalAmount += item.lineTotal();
            }
            o.totalInPrimaryCurrency = o.totalAmount;
            entries.insert(kShop + u'_' + *o.id, o.toFirestore());
            // The last order forces a write, so a count that is not a multiple of 1,000 loses
            // nothing. A count of zero never enters the loop and writes nothing.
            if (entries.size() >= 1000 || i == count - 1) {
                box->putAll(entries);
                entries.clear();
            }
        }
    }
};

void BM_OrderListFirstPaintedCards(benchmark::State &state)
{
    World w;
    w.seedOrders(5000, 20);
    // The three sources are handed to each screen by address. They are declared outside the loop
    // and so outlive every screen, which is destroyed at the end of its iteration.
    ManualShopSource shop(ShopState::of({kShop, kShop, {}}));
    ManualEmployeeSource employee(EmployeeState::noRecord());
    ManualAccountSource account(kShop);
    bench::Figure figure("purchase_order_screens_bench",
                         "the order list's first painted cards, 5,000 orders of 20 lines, its stream's first listing included", 300, "ms");
    for (auto _ : state) {
        // A repository of its own each time: what the first opening after a start meets.
        auto orders = std::make_shared<PurchaseOrderRepository>(w.till->database, *w.till->local, *w.till->sync,
                                                                w.suppliers, *w.till->ids,
                                                                RepositoryEnvironment{&w.clock, &w.till->connectivity});
        // Started after the repository is built, so its construction is not counted, while filling
        // the services and building the screen are.
        QElapsedTimer t;
        t.start();
        PurchaseOrderListScreen::Services services;
        services.orders = orders;
        services.currentShopId = [] { return std::optional<QString>(kShop); };
        services.shop = &shop;
        services.employee = &employee;
        services.account = &account;
        services.clock = &w.clock;
        PurchaseOrderListScreen screen(std::move(services));
        screen.resize(1280, 800);
        screen.show();
        // The view may not exist yet, so it is tested before its model is asked for rows. The 5000
        // must match the seeded count: with fewer orders stored the wait would not end.
        while (!screen.listView() || screen.listView()->model()->rowCount() < 5000)
            QCoreApplication::processEvents();
        // Unlike update, repaint draws before it returns, so the painting falls inside the
        // measured time. The viewport gets its own call because an item view draws its rows there.
        screen.repaint();
        screen.listView()->viewport()->repaint();
        figure.add(t.nsecsElapsed() / 1e6);
        // Checked after the sample is taken, so the check costs the figure nothing. A mismatch
        // returns before the report.
        if (screen.shownOrders().size() != 5000) {
            state.SkipWithError("the list did not hold every order");
            return;
        }
    }
    figure.report();
}
BENCHMARK(BM_OrderListFirstPaintedCards)->Unit(benchmark::kMillisecond)->Iterations(5);

// Builds every field from the index, so each run gets the same products. For i = 4 the kind is
// index 4, the brand is index 0 (4 % 4), the barcode is 2000000000004 and the stock is 4. Each
// third product, from i = 0, has no brand.
QList<Product> catalogue(int count)
{
    const QStringList kinds{u"شاي"_s, u"سكر"_s, u"رز بسمتي"_s, u"زيت دوار الشمس"_s, u"معكرونة"_s, u"حليب مجفف"_s};
    const QStringList brands{u"العلامة الذهبية"_s, u"Alwazir"_s, u"ABC Trading"_s, u"الكوثر"_s};
    QList<Product> products;
    products.reserve(count);
    for (int i = 0; i < count; ++i) {
        Product p;
        p.id = u"p"_s + QString::number(i);
        p.name = kinds[i % kinds.size()] + u" رقم "_s + QString::number(i);
        // Thirteen digits for each product: the index fills the last six places, up to
        // 2000000299999. The LL suffix keeps the sum in 64 bits, as the number does not fit in 32.
        p.barcode = QString::number(2'000'000'000'000LL + i);
        if (i % 3 != 0)
            p.brand = brands[i % brands.size()];
        // Runs from 0 to 22, so one product in twenty-three has no stock.
        p.stock = i % 23;
        products.append(p);
    }
    return products;
}

// The catalogue, its search keys, the model and the view are built once, before the loop, so the
// figure holds only filtering and repainting. Each text is a sample of its own: fourteen texts in
// five iterations give 70.
void BM_ProductSheetKeystroke(benchmark::State &state)
{
    auto base = BaseProducts::fixed(catalogue(300'000));
    auto keys = std::make_shared<ProductSearchKeys>(base);
    PurchaseOrderProductSheetModel model(keys);
    // Declared after the model and so destroyed before it. setModel does not take ownership, so
    // the model must stay alive while the view uses it.
    QListView view;
    view.setModel(&model);
    // Lets the view take one row's size for all, instead of asking for the size of each of 300,000
    // rows during layout.
    view.setUniformItemSizes(true);
    view.resize(720, 640);
    view.show();
    // Handles the events left by showing the view, so that work does not fall into the first
    // keystroke.
    QCoreApplication::processEvents();
    // What a person types, a key at a time, and takes back again.
    const QStringList typed{u"ش"_s, u"شا"_s, u"شاي"_s, u"شاي "_s, u"شاي ر"_s, u"شاي رقم 1"_s, u"شاي رقم 12"_s,
                            u"a"_s, u"ab"_s, u"abc"_s, u"2000000"_s, u"20000001234"_s, u"الكو"_s, u""_s};
    bench::Figure figure("purchase_order_screens_bench", "one keystroke in the order form's product sheet over 300,000 products",
                         16, "ms");
    for (auto _ : state) {
        for (const QString &text : typed) {
            QElapsedTimer t;
            t.start();
            // The repaint follows directly and draws at once, so one sample covers both the new
            // filter and the rows it leaves visible.
            model.setFilter(text);
            view.viewport()->repaint();
            figure.add(t.nsecsElapsed() / 1e6);
        }
    }
    figure.report();
}
BENCHMARK(BM_ProductSheetKeystroke)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
