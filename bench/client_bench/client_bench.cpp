// The clients, local, in one run:
// - the client list filtered for one search text among 50,000 clients (what a keystroke in a
//   client search costs) within 16 ms;
// - recordPayment offline (the cash movement with the session's totals, the client's debt, the
//   payment document and the decrement, one saga) within twice one write group of the same
//   records written directly; both are reported, and the ratio as `ratio`; beside them the cost of
//   the payment's two new ids, which the write group of the same records does not take.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "features/cash_drawer/data/cash_movement_repository.h"
#include "core/data/saga_scope.h"
#include "core/storage/box_store.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/clients/application/client_providers.h"
#include "features/clients/data/client_repository.h"
#include "shared/features/access_sources.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/clients/data/client_local_records.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

const QString kShop = StoreMachine::kShop;
const QString kSession = u"جلسة-1"_s;

struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<CashMovementRepository> movements;
    std::shared_ptr<CashDrawerRepository> cash;
    std::shared_ptr<ClientRepository> clients;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        movements = std::make_shared<CashMovementRepository>(till->database, *till->local, *till->sync, *till->queue,
                                                             *till->ids, &till->auth, environment);
        cash = std::make_shared<CashDrawerRepository>(till->database, *till->local, *till->sync, &till->auth, *till->ids,
                                                      movements, environment);
        clients = std::make_shared<ClientRepository>(till->database, *till->local, *till->sync, &till->auth, *till->ids,
                                                     cash, environment);
        CashDrawerSession session;
        session.id = kSession;
        session.shopId = kShop;
        session.openedByUserId = kShop;
        session.openedAt = clock.now();
        CashDrawerLocalRecords(*till->local).saveCashDrawerSession(session);
    }

    // `count` clients written straight to the box; names of three words, most with a phone.
    void seedClients(int count)
    {
        const std::shared_ptr<Box> box = till->local->box(u"clients"_s);
        const QStringList first{u"أحمد"_s, u"سارة"_s, u"علي"_s, u"زينب"_s, u"حسين"_s, u"مريم"_s, u"Omar"_s};
        const QStringList family{u"الكاظمي"_s, u"العبيدي"_s, u"الجبوري"_s, u"التميمي"_s, u"Hassan"_s};
        QMap<QString, QVariant> entries;
        for (int i = 0; i < count; ++i) {
            Client c(kShop, first[i % first.size()] + u' ' + family[(i / 7) % family.size()] + u' '
                                + QString::number(i), clock);
            c.id = u"c"_s + QString::number(i);
            if (i % 5 != 0)
                c.phoneNumber = u"07"_s + QString::number(700000000 + i * 37 % 99999999);
            c.debtInPrimaryCurrency = 1000.0 * (i % 50);
            entries.insert(kShop + u'_' + *c.id, c.toMap());
            if (entries.size() >= 10000 || i == count - 1) {
                box->putAll(entries);
                entries.clear();
            }
        }
    }
};

void BM_SearchFiftyThousandClients(benchmark::State &state)
{
    World w;
    w.seedClients(50000);
    ManualShopSource shop(ShopState::of(ShopAccess{kShop, kShop, {}}));
    auto base = std::make_shared<ShopClientsList>(
        &shop, [&w](const QString &shopId) { return w.clients->getClientsStream(shopId); });
    auto query = std::make_shared<ClientSearchQuery>();
    FilteredClients filtered(base, query);
    w.till->runUntil([&] { return filtered.state().clients.size() == 50000; });
    if (filtered.state().clients.size() != 50000) {
        state.SkipWithError("the list never loaded");
        return;
    }
    // Two texts in turn, so every step filters anew: a name part and a phone part.
    const QString texts[] = {u"زينب الجبوري"_s, u"0770 01"_s};
    int n = 0;
    qsizetype found = 0;
    bench::Figure figure("client_bench", "a search among 50,000 clients", 16, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        query->setText(texts[n++ % 2]);
        found += filtered.state().clients.size();
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
    if (found == 0)
        state.SkipWithError("the search found nothing");
    state.counters["found_per_search"] = static_cast<double>(found) / static_cast<double>(n);
}
BENCHMARK(BM_SearchFiftyThousandClients)->Unit(benchmark::kMillisecond)->Iterations(200);

// One payment through the repository, then the same records written by hand in one write group:
// the movement, the session, the client, and the four queue records of the saga.
void BM_RecordPaymentAgainstOneWriteGroup(benchmark::State &state)
{
    World w;
    w.seedClients(1000);
    std::vector<double> paymentMs;
    int payments = 0;
    for (auto _ : state) {
        // Every fiftieth client owes nothing and would refuse a payment.
        int client = 1 + payments % 999;
        if (client % 50 == 0)
            ++client;
        QElapsedTimer t;
        t.start();
        norvale::waitFor(w.clients->recordPayment(
            {.clientId = u"c"_s + QString::number(client), .shopId = kShop, .amount = 500, .notes = std::nullopt}));
        paymentMs.push_back(t.nsecsElapsed() / 1e6);
        ++payments;
    }

    const std::shared_ptr<Box> movementsBox = w.till->local->box(u"cash_movements"_s);
    const std::shared_ptr<Box> sessionsBox = w.till->local->box(u"cash_drawer_sessions"_s);
    const std::shared_ptr<Box> clientsBox = w.till->local->box(u"clients"_s);
    const QVariant session = sessionsBox->get(kShop + u'_' + kSession);
    const Client client = *ClientLocalRecords(*w.till->local).getClient(kShop, u"c1"_s);
    const QList<SyncTransaction> saga = w.till->queue->list().records.mid(0, 4);
    bench::Figure ratio("client_bench", "a client payment offline, against one write group of the same records", 2, "x");
    bench::Figure payment("client_bench", "the client payment", bench::kNoTarget, "ms");
    bench::Figure direct("client_bench", "the write group of the same records", bench::kNoTarget, "ms");
    for (int i = 0; i < payments; ++i) {
        QElapsedTimer t;
        t.start();
        WriteGroup group(*w.till->local->store());
        const QString suffix = QString::number(i);
        movementsBox->put(u"direct-"_s + suffix,
                          CashMovement::create({.shopId = kShop, .sessionId = kSession, .employeeId = u"system"_s,
                                                .type = CashMovementType::clientPayment, .amountIqd = 500},
                                               w.clock)
                              .toMap());
        sessionsBox->put(kShop + u'_' + kSession, session);
        clientsBox->put(kShop + u"_c1"_s, client.toMap());
        for (SyncTransaction record : saga) {
            record.id = record.id + u"-direct-"_s + suffix;
            record.syncId.clear();
            record.sequence = 0;
            w.till->queue->add(record);
        }
        group.commit();
        const double directMs = t.nsecsElapsed() / 1e6;
        payment.add(paymentMs[i]);
        direct.add(directMs);
        ratio.add(paymentMs[i] / directMs);
    }
    ratio.report();
    payment.report();
    direct.report();
}
BENCHMARK(BM_RecordPaymentAgainstOneWriteGroup)->Unit(benchmark::kMillisecond)->Iterations(100);

// What a payment takes beside its write group: its two new ids (the payment's and its cash
// movement's), each a durable write of the id generator's daily counter.
void BM_TheTwoIdsOfAPayment(benchmark::State &state)
{
    World w;
    bench::Figure figure("client_bench", "a payment's two new ids", bench::kNoTarget, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(w.till->ids->generateId(DocumentType::ownerTransaction));
        benchmark::DoNotOptimize(w.till->ids->generateId(DocumentType::cashMovement));
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
}
BENCHMARK(BM_TheTwoIdsOfAPayment)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
