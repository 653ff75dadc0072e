#pragma once

// One till holding a busy shop's year (bench/report_year_fixture) in its local store, offline, with
// the sales, online orders and returns repositories and the sales facts over them, for the benches
// of the reports that read that year. Beside a report's own figure these benches time a plain
// decode of the records the report reads: the same boxes read into records and nothing more.

#include "features/products/product_store_machine.h"

#include "core/storage/box_store.h"
#include "features/online_store/data/online_orders_repository.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/returns/data/return_repository.h"
#include "features/sales/data/sales_repository.h"
#include "report_year_fixture.h"
#include "shared/utils/shop_date_utils.h"

#include "bench_figures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace norvale::bench {

struct ReportYearTill {
    // Reads one record of a box the till does not decode itself; answers what it counts of it.
    using Decode = std::function<qsizetype(const QString &box, const QVariantMap &map, const QString &id)>;

    QTemporaryDir storeDir;
    QTemporaryDir cloudDir;
    FakeClock clock{ReportYearFixture::now()};
    std::unique_ptr<norvale::test::StoreMachine> till;
    std::shared_ptr<SalesRepository> sales;
    std::shared_ptr<OnlineOrdersRepository> orders;
    std::shared_ptr<ReturnRepository> returns;
    std::shared_ptr<FinancialFactsService> facts;

    ReportYearTill()
    {
        using namespace Qt::StringLiterals;
        till = std::make_unique<norvale::test::StoreMachine>(storeDir.path(), cloudDir.path(), clock);
        till->setOnline(false);
        const RepositoryEnvironment environment{&clock, &till->connectivity};
        sales = std::make_shared<SalesRepository>(till->database, *till->local, *till->sync, &till->auth, environment);
        orders = std::make_shared<OnlineOrdersRepository>(till->database, *till->local, *till->sync, &till->auth, environment);
        returns = std::make_shared<ReturnRepository>(till->database, *till->local, *till->sync, &till->auth, environment);
        FinancialFactsService::Sources s{sales, orders, returns, till->local.get(), [] { return 1500.0; }, {}};
        facts = std::make_shared<FinancialFactsService>(std::move(s));
        ReportYearFixture::seed(
            *till->local, [](const OnlineOrder &o) -> QString { return u"order_"_s + o.shopId + u'_' + o.id; },
            [](const OnlineOrder &o) { return o.toLocalStorageMap(); });
        sales->markSalesBoxWhole(ReportYearFixture::kShop);
    }

    // Runs a load to its end, the application's events turning meanwhile.
    static void wait(QCoro::Task<void> task)
    {
        bool done = false;
        auto run = [](QCoro::Task<void> t, bool &d) -> QCoro::Task<void> {
            co_await std::move(t);
            d = true;
        };
        startDetached(run(std::move(task), done), QStringLiteral("bench load"));
        while (!done)
            QCoreApplication::processEvents();
    }

    // The last Iraq day of the year.
    static QDate last() { return ShopDateUtils::iraqDate(ReportYearFixture::now().toDateTime()); }

    // Every record of the named boxes read: sales, returns and online orders by the till, any other
    // box by `other`.
    qsizetype plainDecode(const QStringList &boxes, const Decode &other = {})
    {
        using namespace Qt::StringLiterals;
        qsizetype read = 0;
        for (const QString &name : boxes) {
            const std::shared_ptr<Box> box = till->local->box(name);
            for (auto it = box->entries().constBegin(); it != box->entries().constEnd(); ++it) {
                const QVariantMap map = it.value().toMap();
                const QString id = it.key().mid(it.key().lastIndexOf(u'_') + 1);
                if (name == u"sales"_s)
                    read += Sale::fromMap(map).items.size();
                else if (name == u"returns"_s)
                    read += ReturnTransaction::fromMap(map).returnedItems.size();
                else if (name == u"online_orders"_s)
                    read += OnlineOrder::fromMap(map, id).items.size();
                else
                    read += other(name, map, id);
            }
        }
        return read;
    }

};

// The body of a bench's plain-decode benchmark: each iteration's decode timed into `figure`.
inline void timePlainDecode(benchmark::State &state, Figure &figure, const std::function<qsizetype()> &decode)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(decode());
        figure.add(timer.nsecsElapsed() / 1e6);
    }
}

} // namespace norvale::bench
