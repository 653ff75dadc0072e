// The child of the kill test: an endless stream of products created offline with opening stock,
// each number printed once its creation has returned (committed). The test kills it at random.

#include "product_store_machine.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: product_creation_writer STORE_DIR CLOUD_DIR RUN\n");
        return 2;
    }
    norvale::FakeClock clock;
    norvale::test::StoreMachine till(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), clock);
    till.setOnline(false);
    const QString run = QString::fromLocal8Bit(argv[3]);
    for (int i = 0;; ++i) {
        norvale::Product product;
        product.name = u"منتج "_s + run + u'-' + QString::number(i);
        product.shopId = till.kShop;
        product.stock = i % 7 + 1;
        product.pricesIqd = {{u"retail"_s, 2500.0}};
        norvale::waitFor(till.products->createProductWithInitialStock(till.kShop, product, 1000));
        std::printf("%d\n", i);
        std::fflush(stdout);
        clock.advance(std::chrono::milliseconds(10));
    }
}
