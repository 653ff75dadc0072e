// The child of the power-cut test: an endless stream of sales completed offline, each number
// printed once its completion has returned (committed). The test kills it at random.

#include "features/products/product_store_machine.h"
#include "features/sales/sale_stack.h"
#include "features/products/data/product_local_records.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

// Sets up a shop with five products and an open cash session, then sells the same shape of basket
// until the process dies or a sale fails. Setup looks at what the store already holds, so a later
// run on the same directories carries on from there. p0 to p2 take turns as plain lines, while p3
// and p4 are sold as parts of the bundle.
const QStringList kProducts{u"p0"_s, u"p1"_s, u"p2"_s, u"p3"_s, u"p4"_s};
// Large enough for a long run: p4 loses two units a sale, so this covers 500,000 sales.
constexpr int kStartingStock = 1000000;

CartItem lineOf(const QString &productId, double quantity)
{
    CartItem item;
    item.productId = productId;
    item.name = productId;
    item.quantity = quantity;
    item.pricesIqd = {{u"retail"_s, 1000}};
    item.costInPrimaryCurrency = 700;
    return item;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: sale_writer STORE_DIR CLOUD_DIR\n");
        return 2;
    }
    FakeClock clock;
    test::StoreMachine till(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), clock);
    till.setOnline(false);
    const QString shop = test::StoreMachine::kShop;
    test::SaleStack stack({till.database, *till.local, *till.sync, *till.queue, *till.deadLetters, till.auth, clock,
                           till.connectivity, *till.ids, shop});
    // A run killed while it set the shop up finishes it here.
    for (const QString &id : kProducts) {
        // Checked product by product, since a kill can leave only some of them saved. Saving an
        // existing one again would also put back the stock that earlier sales took.
        if (ProductLocalRecords(*till.local).getProduct(shop, id))
            continue;
        Product p;
        p.id = id;
        p.name = id;
        p.shopId = shop;
        p.stock = kStartingStock;
        p.costPriceInPrimaryCurrency = 700;
        p.pricesIqd = {{u"retail"_s, 1000}};
        ProductLocalRecords(*till.local).saveProduct(shop, p);
    }
    std::optional<CashDrawerSession> session = norvale::waitFor(stack.cash->getCurrentOpenSession(shop));
    if (!session)
        norvale::waitFor(stack.cash->openSession(shop, shop, 0));

    for (int i = 0;; ++i) {
        CartItem bundle = lineOf(u"kit"_s, 1);
        bundle.isComposite = true;
        CompositeComponent a;
        a.componentProductId = kProducts[3];
        CompositeComponent b;
        b.componentProductId = kProducts[4];
        b.quantity = 2;
        bundle.compositeComponents = QList<CompositeComponent>{a, b};
        SaleCompletionRequest request;
        request.items = {lineOf(kProducts[i % 3], 1), lineOf(kProducts[(i + 1) % 3], 2), bundle};
        // Four units at 1000: one of the first product, two of the second and one bundle, paid in
        // full.
        request.total = 4000;
        request.paid = 4000;
        request.paymentMethods = {{{u"type"_s, u"cash"_s}, {u"amount"_s, 4000}}};
        const std::optional<Sale> sale = stack.complete(request);
        if (!sale)
            return 3;
        // Printed after complete() returns, so a kill in between can leave a stored sale without
        // its number, but not a number without its sale. The flush matters because output to a
        // pipe is buffered and would be lost with the process.
        std::printf("%d\n", i);
        std::fflush(stdout);
        clock.advance(std::chrono::milliseconds(10));
    }
}
