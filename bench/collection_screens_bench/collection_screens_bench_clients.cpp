// The client management screen over a shop of 50,000 clients, within 16 ms (one frame): one
// applied search (or type chip) filters the list as the screen does (its keys kept from the list's
// last change) and sums up the clients shown. Both run on the interface thread at each redraw.
// The keying after the whole list changed (the first list, or a list from a new stream) is timed
// beside it.

#include "../support/run_figures.h"

#include "features/clients/application/client_list_filter.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;

// Phones written the ways shops type them: with the country code, with the leading 0, spaced.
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

QList<Client> shopOf(int count)
{
    QList<Client> clients;
    clients.reserve(count);
    for (int i = 0; i < count; ++i) {
        Client c(u"shop"_s, u"زبون رقم %1"_s.arg(i));
        c.id = u"c%1"_s.arg(i);
        c.clientType = static_cast<ClientType>(i % 3);
        c.phoneNumber = phoneNumber(i);
        if (i % 4 == 0)
            c.email = u"Client%1@Mail.iq"_s.arg(i);
        c.debtInPrimaryCurrency = (i % 5) * 1250.0 - 1250.0;
        clients.append(c);
    }
    return clients;
}

void filterAndSum(benchmark::State &state, const QString &text, std::optional<ClientType> type)
{
    const QList<Client> clients = shopOf(50'000);
    ClientMatchIndex index;
    index.keysFor(clients);
    std::size_t shown = 0;
    for (auto _ : state) {
        const QList<Client> kept = ClientListFilter(text, type).apply(clients, index.keysFor(clients));
        const ClientsSummary summary = ClientsSummary::of(kept);
        benchmark::DoNotOptimize(summary);
        shown = static_cast<std::size_t>(kept.size());
    }
    state.counters["shown"] = static_cast<double>(shown);
}

const bench::DeclareRunFigure g_FilterAndSummaryByPhone("BM_FilterAndSummaryByPhone", bench::Figure("collection_screens_bench", "the client screen's search by part of a phone with its figures over 50,000 clients", 16, "ms"));

void BM_FilterAndSummaryByPhone(benchmark::State &state)
{
    // Part of a number: every client's phone key is compared.
    filterAndSum(state, u"770 001"_s, std::nullopt);
}
BENCHMARK(BM_FilterAndSummaryByPhone)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRuns);

const bench::DeclareRunFigure g_FilterAndSummaryByName("BM_FilterAndSummaryByName", bench::Figure("collection_screens_bench", "the client screen's search by letters with its figures over 50,000 clients", 16, "ms"));

void BM_FilterAndSummaryByName(benchmark::State &state)
{
    // Letters: names and e-mails are compared, phones not.
    filterAndSum(state, u"رقم 12"_s, std::nullopt);
}
BENCHMARK(BM_FilterAndSummaryByName)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRuns);

const bench::DeclareRunFigure g_FilterAndSummaryByType("BM_FilterAndSummaryByType", bench::Figure("collection_screens_bench", "the client screen's type chip with its figures over 50,000 clients", 16, "ms"));

void BM_FilterAndSummaryByType(benchmark::State &state)
{
    // No search, one chip: a third of the shop shown and summed.
    filterAndSum(state, QString(), ClientType::vip);
}
BENCHMARK(BM_FilterAndSummaryByType)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRuns);

const bench::DeclareRunFigure g_KeyingAWholeNewList("BM_KeyingAWholeNewList", bench::Figure("collection_screens_bench", "the keys of a whole new list of 50,000 clients", bench::kNoTarget, "ms"));

void BM_KeyingAWholeNewList(benchmark::State &state)
{
    const QList<Client> clients = shopOf(50'000);
    for (auto _ : state) {
        ClientMatchIndex index;
        benchmark::DoNotOptimize(index.keysFor(clients));
    }
}
BENCHMARK(BM_KeyingAWholeNewList)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRuns);

const bench::DeclareRunFigure g_KeyingAfterOnePayment("BM_KeyingAfterOnePayment", bench::Figure("collection_screens_bench", "the keys of the next list after one payment", bench::kNoTarget, "ms"));

void BM_KeyingAfterOnePayment(benchmark::State &state)
{
    // The store's next list after one client's debt moved: a new list, every key kept.
    const QList<Client> clients = shopOf(50'000);
    ClientMatchIndex index;
    index.keysFor(clients);
    QList<Client> next = clients;
    for (auto _ : state) {
        state.PauseTiming();
        next = clients;
        next[25'000].debtInPrimaryCurrency += 1000;
        state.ResumeTiming();
        benchmark::DoNotOptimize(index.keysFor(next));
    }
}
BENCHMARK(BM_KeyingAfterOnePayment)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRuns);

} // namespace
