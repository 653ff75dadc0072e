// The general ledger screen over a cached ledger of 20,000 lines: from the cached copy's text to
// the painted screen (target 150 ms), and one account of 10,000 lines opened and painted (target
// 100 ms).

#include "../support/bench_figures.h"

#include "core/base/clock.h"
#include "features/reports/presentation/general_ledger/general_ledger_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

constexpr std::int64_t kNow = 1'765'000'000'000;

// Cash and revenue of 10,000 sales: 20,000 lines in two accounts.
QByteArray cachedText()
{
    GeneralLedger g;
    // Thirty days are 2,592,000,000 ms, more than a 32-bit int can hold, so the LL has to stay.
    g.startDate = Timestamp::fromMillis(kNow - 30LL * 86'400'000);
    g.endDate = Timestamp::fromMillis(kNow);
    LedgerAccount cash;
    cash.accountId = cash.accountCode = u"1000"_s;
    cash.accountName = u"النقدية"_s;
    cash.accountType = u"asset"_s;
    LedgerAccount revenue;
    revenue.accountId = revenue.accountCode = u"4000"_s;
    revenue.accountName = u"إيرادات المبيعات"_s;
    revenue.accountType = u"revenue"_s;
    for (int i = 0; i < 10'000; ++i) {
        LedgerEntry e;
        e.id = u"S%1_cash"_s.arg(i);
        // One sale every 250 seconds, oldest first. The last falls 2,499,750,000 ms after the
        // start, about 28.9 days, and so inside the 30-day period. This product needs 64 bits as
        // well.
        e.date = Timestamp::fromMillis(kNow - 30LL * 86'400'000 + i * 250'000LL);
        e.description = u"مبيعات نقدية - فاتورة #%1"_s.arg(i);
        e.reference = QString::number(i);
        e.debit = 1000 + i % 500;
        e.runningBalance = (i + 1) * 1000.0;
        cash.entries.append(e);
        // The same entry becomes the revenue side: it keeps the date, description and reference,
        // and its amount moves from debit to credit. The cash account already holds its own copy,
        // so that line is unaffected.
        e.id = u"S%1_revenue"_s.arg(i);
        e.credit = e.debit;
        e.debit = 0;
        revenue.entries.append(e);
        // The amount is read from credit because debit has just been set to zero. Over the 10,000
        // sales the total comes to 12,495,000.
        g.totalDebits += e.credit;
    }
    g.totalCredits = g.totalDebits;
    cash.closingBalance = revenue.closingBalance = g.totalDebits;
    g.accounts = {cash, revenue};
    return g.toJsonText();
}

// The state of a screen that shows an hour-old copy while a refresh is still under way. The text
// is parsed in here, so a caller that runs this under its timer measures the parsing too.
GeneralLedgerState cachedState(const QByteArray &text)
{
    GeneralLedgerState s;
    s.ledger = GeneralLedger::fromJsonText(text);
    s.isLoading = true;
    s.servedFromCache = true;
    s.fetchedAt = Timestamp::fromMillis(kNow - 3'600'000);
    return s;
}

GeneralLedgerView *openView(QWidget &window, QVBoxLayout *layout, std::shared_ptr<FakeClock> clock)
{
    GeneralLedgerView::Services services;
    services.clock = std::move(clock);
    // Loading does nothing, so what the view shows comes only from setState.
    services.load = [](Timestamp, Timestamp) {};
    auto *view = new GeneralLedgerView(std::move(services), &window);
    layout->addWidget(view);
    return view;
}

void BM_OpenToThePaintedCachedCopy(benchmark::State &state)
{
    const QByteArray text = cachedText();
    auto clock = std::make_shared<FakeClock>(Timestamp::fromMillis(kNow));
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(900, 760);
    auto *layout = new QVBoxLayout(&window);
    // The window is shown and its events are handled before the loop, which keeps the cost of its
    // first appearance out of the first sample.
    window.show();
    QCoreApplication::processEvents();
    bench::Figure figure("ledger_screen_bench", "the general ledger screen on a cached ledger of 20,000 lines, shown and painted",
                         150, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        // Started before the view exists, so the figure covers building it, parsing the text,
        // laying it out and painting it.
        timer.start();
        GeneralLedgerView *view = openView(window, layout, clock);
        view->setState(cachedState(text));
        QCoreApplication::processEvents();
        // Rendering into a pixmap forces the painting to happen here, within the timing, without
        // waiting for the platform to ask for it.
        benchmark::DoNotOptimize(window.grab());
        figure.add(timer.nsecsElapsed() / 1e6);
        if (view->cards().size() != 2)
            state.SkipWithError("the cached copy did not show its two accounts");
        state.PauseTiming();
        // Deleting the view also takes it out of the window and its layout, so the next iteration
        // starts from an empty window.
        delete view;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    figure.report();
}
BENCHMARK(BM_OpenToThePaintedCachedCopy)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OpenAnAccountOfTenThousandLines(benchmark::State &state)
{
    const QByteArray text = cachedText();
    auto clock = std::make_shared<FakeClock>(Timestamp::fromMillis(kNow));
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(900, 760);
    auto *layout = new QVBoxLayout(&window);
    window.show();
    bench::Figure figure("ledger_screen_bench", "an account of 10,000 lines opened and painted", 100, "ms");
    for (auto _ : state) {
        // Building the view and parsing the ledger are left out here; only the click and what
        // follows from it are measured.
        state.PauseTiming();
        GeneralLedgerView *view = openView(window, layout, clock);
        view->setState(cachedState(text));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        // Both accounts hold 10,000 lines, so the first card is a fair choice whichever of them it
        // shows.
        view->cards().first()->header()->click();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.grab());
        figure.add(timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        delete view;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    figure.report();
}
BENCHMARK(BM_OpenAnAccountOfTenThousandLines)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
} // namespace norvale
