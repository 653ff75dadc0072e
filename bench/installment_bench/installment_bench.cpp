// The installment plans, local, in one run, over 5,000 plans of 2,000 clients:
// - effectiveRemainingBatch of every plan (the installment dashboard's figures), within 200 ms
//   here (the dashboard allows it 5 s);
// - getPlans of one client (what the customer hub asks before it offers a quick payment), within
//   16 ms.

#include "../support/bench_figures.h"

#include "features/products/product_store_machine.h"

#include "features/cash_drawer/data/cash_movement_repository.h"
#include "core/storage/box_store.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/clients/data/client_repository.h"
#include "features/installments/application/installment_service.h"
#include "features/installments/data/installment_repository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace norvale;
using norvale::test::StoreMachine;

// Times two local reads over 5,000 installment plans: the remaining amounts of all plans in one
// batch, and the plans of a single client. World stacks the repositories on an offline till,
// writes clients and plans straight into their boxes, and keeps the same plans in a list for the
// batch call. Each benchmark builds its own World before its loop, so seeding stays out of the
// figures. Both add up the sizes of the answers, so a run that found nothing is marked as an
// error.
const QString kShop = StoreMachine::kShop;
constexpr int kClients = 2000;
constexpr int kPlans = 5000;

// Later members are built on earlier ones, and the reverse order of destruction takes the service
// and the repositories down before the till they refer to.
struct World {
    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock;
    std::unique_ptr<StoreMachine> till;
    std::shared_ptr<CashMovementRepository> movements;
    std::shared_ptr<CashDrawerRepository> cash;
    std::shared_ptr<ClientRepository> clients;
    std::shared_ptr<InstallmentRepository> plans;
    std::unique_ptr<InstallmentService> service;
    QList<InstallmentPlan> all;

    World()
    {
        till = std::make_unique<StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        // The order follows the dependencies: the cash drawer takes the movements, and the clients
        // take the cash drawer.
        movements = std::make_shared<CashMovementRepository>(till->database, *till->local, *till->sync, *till->queue,
                                                             *till->ids, &till->auth, environment);
        cash = std::make_shared<CashDrawerRepository>(till->database, *till->local, *till->sync, &till->auth, *till->ids,
                                                      movements, environment);
        clients = std::make_shared<ClientRepository>(till->database, *till->local, *till->sync, &till->auth, *till->ids,
                                                     cash, environment);
        plans = std::make_shared<InstallmentRepository>(till->database, *till->local, *till->sync, &till->auth,
                                                        environment);
        // Only the plans and the clients are handed over; a benchmark that reaches the null
        // services would have to supply them first.
        service = std::make_unique<InstallmentService>(InstallmentService::Services{plans, clients, nullptr, nullptr, {}});
        seed();
    }

    // The clients with debts and the plans written straight to their boxes: two or three plans
    // per client, a tenth of them completed.
    void seed()
    {
        QMap<QString, QVariant> clientEntries;
        for (int i = 0; i < kClients; ++i) {
            Client c(kShop, u"زبون "_s + QString::number(i), clock);
            c.id = u"c"_s + QString::number(i);
            // Debts run from 0 to 19,500 in steps of 500; clients 0, 40, 80 and so on, 50 in all,
            // owe nothing.
            c.debtInPrimaryCurrency = 500.0 * (i % 40);
            clientEntries.insert(kShop + u'_' + *c.id, c.toMap());
        }
        till->local->box(u"clients"_s)->putAll(clientEntries);
        QMap<QString, QVariant> planEntries;
        for (int i = 0; i < kPlans; ++i) {
            // Plan i goes to client i % 2,000, so c0 to c999 get three plans and c1000 to c1999
            // two. Plan 30 belongs to c30, has 7 installments and falls due on day 3. Days stop at
            // 28, which each month has.
            InstallmentPlan p = InstallmentPlan::createFromSale({.clientId = u"c"_s + QString::number(i % kClients),
                                                                 .clientName = u"زبون"_s,
                                                                 .saleId = u"sale-"_s + QString::number(i),
                                                                 .shopId = kShop,
                                                                 .totalAmount = 1200.0 + i,
                                                                 .downPayment = 200,
                                                                 .numberOfInstallments = 1 + i % 12,
                                                                 .dayOfMonth = 1 + i % 28,
                                                                 .productNames = {u"ثلاجة"_s, u"مكيف"_s},
                                                                 .notes = std::nullopt},
                                                                clock);
            // Set before the plan is stored, as the box key is made from it. The sale ids all
            // differ, so each plan has its own source for an id.
            p.id = InstallmentService::planIdForSale(kShop, p.saleId);
            // As 2,000 is a multiple of 10, the completed plans gather on the clients whose number
            // ends in 0: c10 holds plans 10, 2010 and 4010, all completed, while c11 has none
            // completed.
            if (i % 10 == 0)
                p.status = InstallmentStatus::completed;
            // Moves the clock on so that the next plan is created one second later than this one.
            clock.advance(std::chrono::seconds(1));
            planEntries.insert(kShop + u'_' + *p.id, p.toMap());
            // The batch call takes the plans themselves, so the list must match what the box
            // holds, ids and statuses included.
            all.append(p);
        }
        till->local->box(InstallmentRepository::kPlansBox)->putAll(planEntries);
    }
};

void BM_EffectiveRemainingOfFiveThousandPlans(benchmark::State &state)
{
    World w;
    qsizetype answered = 0;
    bench::Figure figure("installment_bench", "the effective remaining amounts of 5,000 plans of 2,000 clients", 200, "ms");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The whole list goes in at once and the call is awaited, so a sample covers all 5,000
        // plans, not one.
        answered += norvale::waitFor(w.service->effectiveRemainingBatch(w.all, kShop)).size();
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
    // An empty answer would give a very good time, so it is turned into an error.
    if (answered == 0)
        state.SkipWithError("no plan was answered");
    state.counters["plans"] = static_cast<double>(kPlans);
}
BENCHMARK(BM_EffectiveRemainingOfFiveThousandPlans)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PlansOfOneClientAmongFiveThousand(benchmark::State &state)
{
    World w;
    int n = 0;
    qsizetype found = 0;
    bench::Figure figure("installment_bench", "one client's plans among them", 16, "ms");
    for (auto _ : state) {
        // Steps through the clients by 37: c0, c37, c74, and at n = 55 round to c35. As 37 and
        // 2,000 share no factor, the 200 rounds ask for 200 different clients. The id is made
        // before the timer starts.
        const QString clientId = u"c"_s + QString::number((n++ * 37) % kClients);
        QElapsedTimer timer;
        timer.start();
        found += norvale::waitFor(w.plans->getPlans(clientId, kShop)).size();
        figure.add(timer.nsecsElapsed() / 1e6);
    }
    figure.report();
    if (found == 0)
        state.SkipWithError("no plan was found");
    // Here n equals the number of rounds, so this is the average per client asked, between 2 and 3
    // by the way the plans are dealt out.
    state.counters["plans_per_client"] = static_cast<double>(found) / static_cast<double>(n);
}
BENCHMARK(BM_PlansOfOneClientAmongFiveThousand)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

// The application object has to exist before the benchmarks run, since they await their answers on
// Qt's event loop. Each benchmark reports its own figure, so nothing is left to print here.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
