// One receipt page of twelve lines, built, laid out and rendered to an image, as the receipt
// renderer does for every page: at A4 with a pixel ratio of 3 and on the 80 mm roll with a
// ratio of 4. Target: at most 100 ms a page.

#include "features/discounts/domain/discount.h"
#include "features/receipt_customizer/presentation/receipt_canvas.h"
#include "features/receipt_customizer/presentation/widget_capture_service.h"
#include "features/receipt_customizer/receipt_fixtures.h"
#include "shared/theme/app_fonts.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;

void renderPage(benchmark::State &state, double width, double ratio)
{
    QList<CartItem> lines = test::receiptLines(ReceiptCanvas::kMaxItemsPerPage);
    lines[0].name = u"مكيف هواء سبليت انفرتر ١٨ ألف وحدة مع التركيب المجاني والضمان لمدة سنتين"_s;
    lines[1].appliedDiscount = Discount::percentage(false, u"عرض"_s, std::nullopt, u"shop-42"_s, 10);
    lines[2].variantDisplayName = u"أزرق · XL"_s;
    Sale sale = test::receiptSale(lines, 11900, 5000);
    sale.paymentMethods = {test::entryOf(u"cash"_s, 5000), test::entryOf(u"credit"_s, 6900)};
    Shop shop = test::receiptShop();
    shop.email = u"info@alnoor.example"_s;
    shop.whatsapp = u"07713334444"_s;
    qint64 pixels = 0;
    for (auto _ : state) {
        ReceiptCanvas page(sale, shop, test::receiptClient(6900), u"سارة"_s, lines, 1, 1, width);
        const QImage image = WidgetCaptureService::renderOffscreen(page, int(std::lround(width)), ratio);
        pixels = qint64(image.width()) * image.height();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["megapixels"] = double(pixels) / 1e6;
}

void BM_ReceiptPageA4(benchmark::State &state)
{
    renderPage(state, ReceiptCanvas::kA4Width, 3);
}
BENCHMARK(BM_ReceiptPageA4)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ReceiptPageRoll80(benchmark::State &state)
{
    renderPage(state, ReceiptCanvas::kRollWidth, 4);
}
BENCHMARK(BM_ReceiptPageRoll80)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AppFonts::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
