// The invoice review page over a large shop: a read invoice of 200 lines against a catalogue of
// 300,000 products, the catalogue in memory as the product list leaves it.
// - from the push to the painted page with its matching done: within 500 ms;
// - one keystroke in a row's quantity field to the repainted page: within 16 ms.

#include "../support/bench_figures.h"

#include "core/routing/navigator.h"
#include "features/ai_assistant/presentation/invoice_review_services.h"
#include "features/products/application/base_products.h"
#include "shared/theme/app_fonts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

constexpr int kProducts = 300'000;
constexpr int kLines = 200;

// Shared by the catalogue and the invoice, so lines can carry the same leading words as products.
// A function-local static is built at first use, which avoids depending on the order of global
// initialisation.
const QStringList &kinds()
{
    static const QStringList list{u"شاي"_s, u"سكر"_s, u"رز بسمتي"_s, u"زيت دوار الشمس"_s, u"معكرونة"_s, u"حليب مجفف"_s};
    return list;
}

QList<Product> catalogue()
{
    QList<Product> products;
    products.reserve(kProducts);
    for (int i = 0; i < kProducts; ++i) {
        Product p;
        p.id = u"p"_s + QString::number(i);
        // The kind repeats every six products and the number makes the name unique: product 7
        // takes the second kind and the number 7.
        p.name = kinds()[i % kinds().size()] + u" رقم "_s + QString::number(i);
        p.stock = i % 23;
        p.costPriceInPrimaryCurrency = 1800;
        products.append(p);
    }
    return products;
}

// A quarter of the lines name a product exactly, a quarter resemble one, a quarter come in packs
// and the rest are new.
ParsedInvoice invoice()
{
    ParsedInvoice read;
    read.currency = u"USD"_s;
    read.supplierName = u"شركة الرافدين"_s;
    read.isCredit = true;
    for (int i = 0; i < kLines; ++i) {
        ParsedInvoiceItem line;
        line.quantity = 1 + i % 9;
        line.unitCost = 1.5 + i % 7;
        switch (i % 4) {
        case 0:
            line.name = kinds()[i % kinds().size()] + u" رقم "_s + QString::number(i * 1'499 % kProducts);
            break;
        case 1:
            // The line opens with a kind from the catalogue, but the word before its number is one
            // no product name contains, so it can't equal a product's name.
            line.name = kinds()[i % kinds().size()] + u" نوع "_s + QString::number(i);
            break;
        case 2:
            line.name = u"عصير برتقال "_s + QString::number(i);
            line.unitsPerPack = 24;
            line.packCount = 2;
            // This replaces the quantity set above the switch, so that it agrees with the packs: 2
            // packs of 24 are 48 units.
            line.quantity = 48;
            break;
        default:
            line.name = u"شاحن سريع موديل "_s + QString::number(i);
        }
        read.items.append(line);
    }
    read.total = 1;
    return read;
}

// Holds what outlives a single page: the catalogue, the read invoice and a window already on
// screen, so a push is measured without their setup.
struct World {
    std::shared_ptr<BaseProducts> products;
    ParsedInvoice read = invoice();
    Navigator navigator;

    World()
    {
        AppFonts::install();
        // The direction is set before the navigator's root and the pages are created, so they are
        // laid out right to left from the start.
        QApplication::setLayoutDirection(Qt::RightToLeft);
        products = BaseProducts::fixed(catalogue());
        navigator.setRoot(new QWidget);
        navigator.resize(1280, 900);
        navigator.show();
        // Lets the first showing of the window finish here, outside the timed push.
        QCoreApplication::processEvents();
    }
    InvoiceReviewScreen *push()
    {
        InvoiceReviewScreen::Services s;
        std::shared_ptr<BaseProducts> list = products;
        // The callback holds its own shared pointer, so the list lives as long as the callback
        // does.
        s.products = [list]() -> std::optional<QList<Product>> { return list->state().products; };
        // Saving completes at once with an empty outcome and stores nothing.
        s.save = [](QList<InvoiceSaveRow>, std::optional<InvoicePurchaseContext>) -> QCoro::Task<InvoiceSaveOutcome> {
            co_return InvoiceSaveOutcome{};
        };
        // The services are moved in, but the invoice is passed without a move, so the next push
        // gets the same 200 lines.
        InvoiceReviewScreen *page = invoiceReviewPage(std::move(s), products.get(), read, std::nullopt);
        navigator.push(page);
        return page;
    }
    void pop()
    {
        navigator.pop();
        QCoreApplication::processEvents();
        // processEvents alone doesn't reliably deliver deferred deletions, so they are sent
        // explicitly; otherwise popped pages could pile up and weigh on later runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

World &world()
{
    static World w;
    return w;
}

void BM_PushToPaintedPage(benchmark::State &state)
{
    World &w = world();
    int linked = 0;
    // The 188 is fixed text, 200 lines less 12, and doesn't follow kLines.
    bench::Figure allCards("invoice_review_screen_bench",
                           "the other 188 cards, made in one go right after the first paint", bench::kNoTarget, "ms");
    bench::Figure figure("invoice_review_screen_bench",
                         "a 200-line invoice from the push to the painted page with its matching done, 300,000 products",
                         500, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        InvoiceReviewScreen *page = w.push();
        // Matching progresses while events are processed, so the loop pumps them until it reports
        // done.
        while (!page->review().matchingDone())
            QCoreApplication::processEvents();
        // repaint paints before it returns, where update would only schedule it, so the time read
        // next includes the painting.
        w.navigator.repaint();
        figure.add(timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        // The remaining cards, made after the first paint, are timed on their own.
        QElapsedTimer rest;
        rest.start();
        while (!page->allCardsMade())
            QCoreApplication::processEvents();
        allCards.add(rest.nsecsElapsed() / 1e6);
        // Reset each run, so the counter shows the rows linked in the last run and not a sum.
        linked = 0;
        for (const invoice_review::Row &row : page->review().rows)
            linked += row.product ? 1 : 0;
        w.pop();
        state.ResumeTiming();
    }
    state.counters["rows_matched"] = linked;
    figure.report();
    allCards.report();
}
BENCHMARK(BM_PushToPaintedPage)->Unit(benchmark::kMillisecond)->Iterations(bench::kRuns);

void BM_KeystrokeInARow(benchmark::State &state)
{
    World &w = world();
    InvoiceReviewScreen *page = w.push();
    while (!page->review().matchingDone())
        QCoreApplication::processEvents();
    // Waiting for the cards as well keeps their creation out of the keystroke times, and the
    // lookup below needs a first card.
    while (!page->allCardsMade())
        QCoreApplication::processEvents();
    w.navigator.repaint();
    auto *quantity = page->findChildren<RowCard *>().at(0)->findChild<QLineEdit *>(u"rowQty"_s);
    quantity->setFocus();
    // The cursor goes to the end with nothing selected, so a digit is appended and Backspace
    // removes just that digit: 1 becomes 17, then 1 again.
    quantity->end(false);
    QCoreApplication::processEvents();
    bench::Figure figure("invoice_review_screen_bench",
                         "one keystroke in a row's quantity field to the repainted page, 200 rows", 16, "ms");
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // A digit, then its removal: the field stays a few characters long.
        if (i++ % 2 == 0)
            QTest::keyClick(quantity, Qt::Key_7);
        else
            QTest::keyClick(quantity, Qt::Key_Backspace);
        w.navigator.repaint();
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
    w.pop();
}
// An even count pairs each digit with its removal, 20 of each.
BENCHMARK(BM_KeystrokeInARow)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
