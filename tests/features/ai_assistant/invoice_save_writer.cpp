// The child of the power-cut test: an endless stream of invoices saved offline, each number
// printed once its save has returned (committed). The test kills it at random.

#include "features/ai_assistant/invoice_store_machine.h"

#include "features/products/data/product_local_records.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

// Takes the store folder, the cloud folder and a run name. The run name goes into the names,
// invoice numbers and save keys, because the counter starts at 0 again in every process.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: invoice_save_writer STORE_DIR CLOUD_DIR RUN\n");
        return 2;
    }
    norvale::FakeClock clock;
    norvale::test::InvoiceStoreMachine till(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), clock);
    till.setOnline(false);
    const QString run = QString::fromLocal8Bit(argv[3]);
    const QString shop = norvale::test::StoreMachine::kShop;
    // An earlier run over the same folder may have left the product behind; the stored one is then
    // used as it is.
    std::optional<norvale::Product> oil = norvale::ProductLocalRecords(*till.local).getProduct(shop, u"oil"_s);
    if (!oil) {
        norvale::Product p;
        p.id = u"oil"_s;
        p.name = u"زيت محرك"_s;
        p.shopId = shop;
        p.pricesIqd = {{u"retail"_s, 8000.0}};
        norvale::ProductLocalRecords(*till.local).saveProduct(shop, p);
        oil = p;
    }
    // A drawer session that outlived the last kill is taken up again; a new one is opened only
    // when none is found.
    if (!norvale::waitFor(till.cash->getCurrentOpenSession(shop)))
        norvale::waitFor(till.cash->openSession(shop, shop, 0));
    for (int i = 0;; ++i) {
        norvale::waitFor(till.executor->saveInvoice(norvale::test::invoiceRows(run, i, *oil),
                                                    norvale::test::invoiceContext(run, i)));
        std::printf("%d\n", i);
        // Output to a pipe is buffered, so without the flush a kill could swallow numbers whose
        // saves had already returned.
        std::fflush(stdout);
        clock.advance(std::chrono::milliseconds(10));
    }
}
