// The serial entry dialog over 10,000 units of one product in stock: one keystroke in the entry
// field, to the list filtered and the dialog painted. A digit narrows the list, Backspace brings
// every unit back; both are measured.
// Target: at most 16 ms.

#include "../support/bench_figures.h"

#include "core/base/clock.h"
#include "features/inventory/domain/serial_number.h"
#include "features/pos/presentation/serial_entry_dialog.h"
#include "features/products/domain/product.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

constexpr int kSerials = 10'000;

QList<SerialNumber> inStock(const QString &productId)
{
    QList<SerialNumber> serials;
    serials.reserve(kSerials);
    for (int i = 0; i < kSerials; ++i) {
        SerialNumber s;
        s.id = u"serial-"_s + QString::number(i);
        s.shopId = u"shop"_s;
        s.productId = productId;
        // Numbers spread so that a typed digit keeps a part of the list, never all or none.
        s.serialNumber = u"SN"_s + QString::number(10'000'000 + (i * 7919) % 90'000'000);
        s.purchaseCost = 310000;
        serials.append(s);
    }
    return serials;
}

void BM_SerialDialogOneKeystrokeOfFilteringOverTenThousandUnits(benchmark::State &state)
{
    FakeClock clock;
    Product phone;
    phone.id = u"phone"_s;
    phone.shopId = u"shop"_s;
    phone.name = u"هاتف سامسونج"_s;
    phone.trackSerial = true;
    const QList<SerialNumber> stock = inStock(*phone.id);
    SerialEntryDialog::Services services;
    services.loadSerials = [&stock](QString, QString, std::optional<QString>) -> QCoro::Task<QList<SerialNumber>> {
        co_return QList<SerialNumber>(stock);
    };
    services.clock = &clock;
    SerialEntryDialog dialog(services, phone, u"shop"_s, 2);
    dialog.show();
    QCoreApplication::processEvents();
    if (dialog.availableSerials().size() != kSerials) {
        state.SkipWithError("the dialog does not offer the ten thousand units");
        return;
    }
    QLineEdit *field = dialog.entryField();
    field->setFocus();
    dialog.repaint();

    const char digits[] = "0123456789";
    bench::Figure figure("checkout_blocks_bench",
                         "one keystroke of the serial dialog's filter over 10,000 units to the painted dialog", 16, "ms");
    double filtering = 0;
    double painting = 0;
    int at = 0;
    for (auto _ : state) {
        const bool narrowing = field->text().isEmpty();
        QElapsedTimer frame;
        frame.start();
        if (narrowing)
            QTest::keyClick(field, digits[at++ % 10]);
        else
            QTest::keyClick(field, Qt::Key_Backspace);
        QCoreApplication::processEvents();
        const qint64 filtered = frame.nsecsElapsed();
        dialog.repaint();
        const double seconds = double(frame.nsecsElapsed()) / 1e9;
        filtering += double(filtered) / 1e6;
        painting += seconds * 1000 - double(filtered) / 1e6;
        state.SetIterationTime(seconds);
        figure.add(seconds * 1000);
        const qsizetype shown = dialog.shownNumbers().size();
        if (narrowing ? (shown == 0 || shown == kSerials) : shown != kSerials) {
            state.SkipWithError("the keystroke did not filter the list");
            return;
        }
    }
    figure.report();
    // Where the time goes: the keystroke with the filter and the list's new rows, then the paint.
    const double n = double(state.iterations());
    state.counters["filter_ms"] = filtering / n;
    state.counters["paint_ms"] = painting / n;
}
BENCHMARK(BM_SerialDialogOneKeystrokeOfFilteringOverTenThousandUnits)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(400);

} // namespace
