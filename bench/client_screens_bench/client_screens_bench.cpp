// The client screens' searches over a large shop, each within 16 ms (one frame):
// - the customer hub's buyers found by the client's phone among 20,000 online buyers;
// - the client form's duplicate-name check among 50,000 clients.
// Both run on the interface thread when a tab is shown or a client is saved.

#include "../support/bench_figures.h"

#include "features/clients/presentation/add_edit_client_screen.h"
#include "features/clients/presentation/customer_hub_tabs.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;

// Phones written the ways buyers type them: with the country code, with the leading 0, spaced.
QString phoneNumber(int i)
{
    const QString digits = u"77%1"_s.arg(i, 8, 10, QLatin1Char('0'));
    switch (i % 3) {
    case 0:
        return u"+964 "_s + digits;
    case 1:
        return u"0"_s + digits;
    default:
        return u"0"_s + digits.left(3) + u' ' + digits.mid(3, 3) + u' ' + digits.mid(6);
    }
}

void BM_FindBuyersByPhone(benchmark::State &state)
{
    QList<BuyerProfile> buyers;
    for (int i = 0; i < 20'000; ++i) {
        BuyerProfile b;
        b.uid = u"b%1"_s.arg(i);
        b.name = u"مشتري %1"_s.arg(i);
        b.phone = phoneNumber(i);
        buyers.append(b);
    }
    const QString clientPhone = u"0770 001 2345"_s;
    bench::Figure figure("client_screens_bench", "the customer hub's buyers found by phone among 20,000 buyers", 16, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QList<BuyerProfile> found = OnlineTab::_findBuyersByPhone(buyers, clientPhone);
        figure.add(timer.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(found);
    }
    figure.report();
}
BENCHMARK(BM_FindBuyersByPhone)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_DuplicateNameCheck(benchmark::State &state)
{
    QList<Client> clients;
    for (int i = 0; i < 50'000; ++i) {
        Client c(u"shop"_s, u"زبون رقم %1 "_s.arg(i));
        c.id = u"c%1"_s.arg(i);
        clients.append(c);
    }
    // A new name: every stored client is compared.
    const QString name = u"Store الجديد"_s;
    bench::Figure figure("client_screens_bench", "the client form's duplicate-name check among 50,000 clients", 16, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bool taken = AddEditClientScreen::isNameTaken(clients, name, std::nullopt);
        figure.add(timer.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(taken);
    }
    figure.report();
}
BENCHMARK(BM_DuplicateNameCheck)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
