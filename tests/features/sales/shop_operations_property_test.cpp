// Two tills of one shop on one embedded cloud, each running the shop's real operations two at a
// time over shared records: sales (cash, on the client's account, with an old-debt payment, of
// bundles), expenses, drawer closes, client payments, plan payments, product edits, bundle
// deletions and stock counts. A second operation of a till starts before the first has ended: in
// the middle of a sale's saga (at one of its steps, so its writes land between the saga's staging
// and its commit, and its waits outlast the sale), or while the first waits on the cloud or on the
// stock lock. Meanwhile each till's network drops and comes back, and its sync engine's commits
// are refused, left unanswered or applied with the answer lost.
//
// Beside the run a model keeps what every operation that reported success must have done. Once
// the faults stop and both tills have sent everything and read the cloud back: every shared
// record is the same on both tills and in the cloud, every effect is counted once (stock, debt,
// plan payments, drawer cash, expenses, sales), each drawer session's totals and expected cash
// are the sum of its movements, each plan's paid amount is the sum of its payments, each sale's
// stored cost is what its consumption rows say, and the layers of a product hold its stock.
//
// It prints its seed; NORVALE_SYNC_SEED=<n> replays one with the full number of steps. Without it
// a short run of a few seeds goes, as in CI. Outside CI, scripts/sync-seeds runs 50 seeds.

#include "features/sales/sale_till.h"

#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "features/cash_drawer/domain/cash_movement.h"
#include "features/expenses/application/expense_service.h"
#include "features/expenses/data/expense_repository.h"
#include "features/inventory/application/inventory_count_controller.h"
#include "features/inventory/data/inventory_count_repository.h"
#include "features/inventory/domain/cost_layer.h"
#include "features/products/data/composite_product_repository.h"
#include "features/products/data/product_repository.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"
#include "features/clients/data/client_local_records.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <random>
#include <set>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;
constexpr int kProducts = 3;
constexpr int kBundles = 5;
constexpr int kClients = 2;
constexpr int kStartStock = 1000;
constexpr double kUnitCost = 1000;
constexpr double kPrice = 2500;
constexpr double kBundlePrice = 9000;
constexpr double kStartDebt = 10'000'000;
constexpr double kPlanTotal = 1'000'000;
// A seed given replays the full run; without one CI runs a few short ones.
constexpr int kFullSteps = 1500;
constexpr int kShortSteps = 250;
constexpr std::uint64_t kShortSeeds[] = {1, 2};

QString productId(int k) { return u"P"_s + QString::number(k); }
QString bundleId(int k) { return u"K"_s + QString::number(k); }
QString clientId(int k) { return u"C"_s + QString::number(k); }
// Bundle k takes one of product k and two of the next.
QList<std::pair<QString, int>> bundleParts(int k)
{
    return {{productId(k % kProducts), 1}, {productId((k + 1) % kProducts), 2}};
}

CloudPath shopPath(const QStringList &below) { return CloudPath::fromSegments(QStringList{u"shops"_s, kShop} + below); }

bool same(double a, double b) { return std::abs(a - b) < 0.005; }

// One till with every service the run's operations use, assembled as the application assembles
// them over the sale's stack. Its sync engine writes through the machine's fault wrapper.
struct OpsTill : SaleTill {
    OpsTill(SharedCloud &cloud, int index)
        : SaleTill(cloud, kShop, WritePath::faulty), index(index),
          expenses(std::make_shared<ExpenseRepository>(machine.database, *machine.local, *machine.sync, &machine.auth,
                                                       ids, env)),
          expenseService(ExpenseService::Services{expenses, cash, &machine.auth, &shopSource, &employee, {}}),
          products(std::make_shared<ProductRepository>(machine.database, *machine.local, *machine.sync, &machine.auth,
                                                       ids, nullptr, env)),
          composites(std::make_shared<CompositeProductRepository>(machine.database, *machine.local, *machine.sync,
                                                                  &machine.auth, env)),
          counts(std::make_shared<InventoryCountRepository>(
              machine.database, *machine.local, *machine.sync, &machine.auth, inventory,
              std::shared_ptr<KeyedLock>(std::shared_ptr<void>(), &layers->locks()), ids, env)),
          count(std::make_unique<InventoryCountController>(InventoryCountController::Services{counts, &machine.clock}))
    {
        beforeStep = [this](const QString &step, SagaScope &) {
            if (secondAt && *secondAt == step && startSecond) {
                secondAt.reset();
                startSecond();
            }
        };
    }

    bool idle() const
    {
        return machine.queue->size() == 0 && !machine.sync->isSyncing() && machine.deadLetters->deadLetters().isEmpty();
    }

    int index;
    std::shared_ptr<ExpenseRepository> expenses;
    ExpenseService expenseService;
    std::shared_ptr<ProductRepository> products;
    std::shared_ptr<CompositeProductRepository> composites;
    std::shared_ptr<InventoryCountRepository> counts;
    std::unique_ptr<InventoryCountController> count;
    bool counting = false;  // one count at a time on a till: its controller holds one
    bool selling = false;  // one sale at a time: the checkout's controller takes one
    // The step of the running sale's saga at which a second operation of the till starts, and
    // what starts it.
    std::optional<QString> secondAt;
    std::function<void()> startSecond;
    int running = 0;
    double faultRate = 0.2;
};

// What the operations that reported success must have done, summed.
struct Model {
    std::map<QString, qint64> stock;  // product: change
    std::map<QString, double> debt;  // client: change
    std::map<QString, double> planPaid;  // plan: paid
    std::map<QString, std::set<QString>> names;  // product: every name it was given
    std::set<QString> deletedBundles;
    double salesCash = 0;
    double clientCash = 0;  // client payments and old-debt payments into the drawer
    double planCash = 0;
    double expenses = 0;
    int expenseCount = 0;
    int sales = 0;
    int salesWithoutDrawer = 0;
    int closes = 0;
    int counts = 0;
    int edits = 0;
    std::map<QString, int> done;  // operation: how many succeeded
    std::map<QString, int> refused;  // operation: how many failed (and must have left nothing)
};

// One operation a till has started, until it ends.
struct Flight {
    QString what;
    bool done = false;
};

class ShopOperationsRun {
public:
    explicit ShopOperationsRun(std::uint64_t seed) : m_rng(seed)
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}),
                                             {{u"ownerId"_s, kShop}, {u"name"_s, u"متجر النور"_s}}));
        for (int i = 0; i < 2; ++i) {
            tills[i] = std::make_unique<OpsTill>(cloud, i);
            // Each cloud call waits on the clock, so an operation that reads the cloud is still
            // running when the next one starts; the tills' waits differ so their calls interleave.
            tills[i]->machine.database.setSimulatedLatency(std::chrono::milliseconds(3 + 2 * i));
            auto faults = std::make_shared<std::mt19937_64>(seed * 31 + static_cast<std::uint64_t>(i));
            OpsTill *till = tills[i].get();
            till->startSecond = [this, till] {
                ++m_insideSaga;
                startOperation(*till, true);
            };
            tills[i]->machine.flaky.nextFault = [this, faults, till] {
                std::uniform_real_distribution<double> u(0.0, 1.0);
                if (u(*faults) >= till->faultRate)
                    return FlakyDatabase::Fault::None;
                ++m_faults;
                const double kind = u(*faults);
                if (kind < 0.05)
                    return FlakyDatabase::Fault::Hang;
                return kind < 0.5 ? FlakyDatabase::Fault::RefuseBefore : FlakyDatabase::Fault::LoseAnswerAfter;
            };
        }
        seed_();
    }

    ~ShopOperationsRun()
    {
        for (auto &till : tills)
            till->machine.setOnline(false);
        clock.advance(1h);
        drainEvents();
    }

    void run(int steps)
    {
        m_steps = steps;
        for (int step = 0; step < steps; ++step)
            randomStep();
        finish();
    }

    bool finished() const { return m_finished; }

    // ---- the checks ----

    void check()
    {
        CloudDatabase &cloudDb = cloud.trusted();
        for (auto &till : tills) {
            for (const QVariantMap &dead : till->machine.deadLetters->deadLetters())
                ADD_FAILURE() << "till " << till->index << " dead-lettered "
                              << dead.value(u"collection"_s).toString().toStdString() << "/"
                              << dead.value(u"documentId"_s).toString().toStdString() << ": "
                              << dead.value(u"failureReason"_s).toString().toStdString();
            EXPECT_EQ(till->machine.queue->size(), 0) << "till " << till->index << " still has queued records";
        }

        // Products: stock counted once, edits the same everywhere, layers holding the stock.
        for (int k = 0; k < kProducts; ++k) {
            const QString id = productId(k);
            const QVariantMap doc = cloudDoc({u"products"_s, id});
            const qint64 stock = doc.value(u"stock"_s).toLongLong();
            EXPECT_EQ(stock, kStartStock + model.stock[id])
                << id.toStdString() << ": the cloud's stock is not the start plus every sale and count";
            const QString name = doc.value(u"name"_s).toString();
            EXPECT_TRUE(model.names[id].count(name))
                << id.toStdString() << ": the cloud's name " << name.toStdString() << " was never given";
            const double price = doc.value(u"pricesIqd"_s).toMap().value(u"retail"_s).toDouble();
            double layered = 0;
            std::map<QString, double> cloudLayers;
            for (const DocumentSnapshot &d : cloudDocs({u"products"_s, id, u"cost_layers"_s})) {
                const double remaining = d.data()->value(u"remainingQuantity"_s).toDouble();
                cloudLayers[d.id()] = remaining;
                layered += remaining;
            }
            EXPECT_TRUE(same(layered, static_cast<double>(stock)))
                << id.toStdString() << ": the layers hold " << layered << ", the stock is " << stock;
            for (auto &till : tills) {
                const std::optional<Product> local = ProductLocalRecords(*till->machine.local).getProduct(kShop, id);
                ASSERT_TRUE(local) << id.toStdString() << " gone from till " << till->index;
                EXPECT_EQ(local->stock, stock) << id.toStdString() << " on till " << till->index;
                EXPECT_EQ(local->name, name) << id.toStdString() << " on till " << till->index;
                EXPECT_TRUE(same(local->retailPriceIqd(), price)) << id.toStdString() << " on till " << till->index;
                std::map<QString, double> localLayers;
                for (const CostLayer &l : InventoryLocalRecords(*till->machine.local).getAllCostLayers(kShop)) {
                    if (l.productId == id)
                        localLayers[l.id.value_or(QString())] = l.remainingQuantity;
                }
                EXPECT_EQ(localLayers, cloudLayers) << id.toStdString() << "'s layers on till " << till->index;
            }
        }

        // Clients: every sale's due and every payment once.
        for (int k = 0; k < kClients; ++k) {
            const QString id = clientId(k);
            const double debt = cloudDoc({u"clients"_s, id}).value(u"debtInPrimaryCurrency"_s).toDouble();
            EXPECT_TRUE(same(debt, kStartDebt + model.debt[id]))
                << id.toStdString() << ": the cloud's debt " << debt << ", the operations say "
                << kStartDebt + model.debt[id];
            for (auto &till : tills) {
                const std::optional<Client> local = ClientLocalRecords(*till->machine.local).getClient(kShop, id);
                ASSERT_TRUE(local) << id.toStdString() << " gone from till " << till->index;
                EXPECT_TRUE(same(local->debtInPrimaryCurrency, debt))
                    << id.toStdString() << " owes " << local->debtInPrimaryCurrency << " on till " << till->index
                    << ", " << debt << " in the cloud";
            }
        }

        // Plans: the paid amount is the sum of the payments, here and in the cloud.
        for (const QString &planId : m_plans) {
            const QVariantMap doc = cloudDoc({InstallmentRepository::kPlansCollection, planId});
            const double paid = doc.value(u"paidAmount"_s).toDouble();
            double payments = 0;
            for (const DocumentSnapshot &d : cloudDocs(
                     {InstallmentRepository::kPlansCollection, planId, InstallmentRepository::kPaymentsCollection}))
                payments += d.data()->value(u"amount"_s).toDouble();
            EXPECT_TRUE(same(paid, payments))
                << planId.toStdString() << ": paid " << paid << ", its payments " << payments;
            EXPECT_TRUE(same(paid, model.planPaid[planId]))
                << planId.toStdString() << ": paid " << paid << ", the operations paid " << model.planPaid[planId];
            EXPECT_TRUE(same(doc.value(u"remainingAmount"_s).toDouble(), kPlanTotal - paid)) << planId.toStdString();
            for (auto &till : tills) {
                const std::optional<InstallmentPlan> local = till->plans->localPlan(kShop, planId);
                ASSERT_TRUE(local) << planId.toStdString() << " gone from till " << till->index;
                EXPECT_TRUE(same(local->paidAmount, paid))
                    << planId.toStdString() << " paid " << local->paidAmount << " on till " << till->index;
            }
        }

        // Drawer sessions: totals and expected cash from the movements; the cash of every operation once.
        std::map<CashMovementType, double> byType;
        int expenseDocs = 0;
        for (const DocumentSnapshot &s : cloudDocs({CashDrawerRepository::kSessionsCollection})) {
            const CashDrawerSession session = CashDrawerSession::fromFirestore(s, clock);
            CashDrawerSession summed = session;
            for (double CashDrawerSession::*total : allTotals())
                summed.*total = 0;
            for (const DocumentSnapshot &m :
                 cloudDocs({CashDrawerRepository::kSessionsCollection, s.id(), u"cashMovements"_s})) {
                const CashMovement movement = CashMovement::fromFirestore(m, clock);
                byType[movement.type] += std::abs(movement.amountIqd);
                summed = CashDrawerRepository::_calculateUpdatedSession(summed, movement);
            }
            for (double CashDrawerSession::*total : allTotals())
                EXPECT_TRUE(same(session.*total, summed.*total))
                    << "session " << s.id().toStdString() << ": a total is " << session.*total << ", its movements say "
                    << summed.*total;
            if (!session.isOpen()) {
                const double expected
                    = *CashDrawerRepository::closedCopy(summed, kShop, clock.now(), 0, std::nullopt).expectedCashIqd;
                EXPECT_TRUE(same(session.expectedCashIqd.value_or(-1), expected))
                    << "session " << s.id().toStdString() << " closed expecting "
                    << session.expectedCashIqd.value_or(-1) << ", its movements make " << expected;
            }
            expenseDocs += static_cast<int>(
                cloudDocs({CashDrawerRepository::kSessionsCollection, s.id(), u"expenses"_s}).size());
            for (auto &till : tills) {
                const std::optional<CashDrawerSession> local = CashDrawerLocalRecords(*till->machine.local).getCashDrawerSession(kShop, s.id());
                if (!local)
                    continue;
                EXPECT_EQ(local->status, session.status)
                    << "session " << s.id().toStdString() << " on till " << till->index;
                for (double CashDrawerSession::*total : allTotals())
                    EXPECT_TRUE(same((*local).*total, session.*total))
                        << "session " << s.id().toStdString() << " on till " << till->index << ": " << (*local).*total
                        << " against the cloud's " << session.*total;
            }
        }
        EXPECT_TRUE(same(byType[CashMovementType::salePayment], model.salesCash))
            << "sales cash " << byType[CashMovementType::salePayment] << " of " << model.salesCash;
        EXPECT_TRUE(same(byType[CashMovementType::clientPayment], model.clientCash))
            << "client payments " << byType[CashMovementType::clientPayment] << " of " << model.clientCash;
        EXPECT_TRUE(same(byType[CashMovementType::installmentPayment], model.planCash))
            << "plan payments " << byType[CashMovementType::installmentPayment] << " of " << model.planCash;
        EXPECT_TRUE(same(byType[CashMovementType::expensePayment], model.expenses))
            << "expenses " << byType[CashMovementType::expensePayment] << " of " << model.expenses;
        EXPECT_EQ(expenseDocs, model.expenseCount);

        // Sales: each once, each costed as its consumption rows.
        std::map<QString, double> rowsCost;
        for (const DocumentSnapshot &d : cloudDocs({ConsumedCostLayerRepository::kCollection})) {
            const QVariantMap row = *d.data();
            rowsCost[row.value(u"saleId"_s).toString()]
                += row.value(u"quantityConsumed"_s).toDouble() * row.value(u"costAtTimeOfConsumption"_s).toDouble();
        }
        const QList<DocumentSnapshot> sales = cloudDocs({u"sales"_s});
        EXPECT_EQ(sales.size(), model.sales);
        for (const DocumentSnapshot &d : sales) {
            const double cost = d.data()->value(u"costInPrimaryCurrency"_s).toDouble();
            EXPECT_TRUE(same(cost, rowsCost[d.id()]))
                << "sale " << d.id().toStdString() << " stored cost " << cost << ", its rows " << rowsCost[d.id()];
        }

        // Bundles: a deletion reaches the cloud and both tills, and nothing else goes.
        for (int k = 0; k < kBundles; ++k) {
            const QString id = bundleId(k);
            const bool deleted = model.deletedBundles.count(id) > 0;
            EXPECT_EQ(norvale::waitFor(cloudDb.get(shopPath({CompositeProductRepository::kCollection, id}))).exists(),
                      !deleted)
                << id.toStdString() << " in the cloud";
            for (auto &till : tills) {
                bool listed = false;
                for (const CompositeProduct &c : m_listedBundles[till->index])
                    listed = listed || c.id == id;
                EXPECT_EQ(listed, !deleted) << id.toStdString() << " on till " << till->index;
            }
        }

        // A green run must have met what it claims to.
        EXPECT_GT(m_twoAtOnce, 0);
        EXPECT_GT(m_insideSaga, 0);
        // A full run meets every kind in the middle of a sale.
        for (const char *op : {"expense", "close", "client payment", "plan payment", "product edit", "stock count"}) {
            if (m_steps >= kFullSteps) {
                EXPECT_GT(m_duringSale[QString::fromLatin1(op)], 0) << "no " << op << " started while a sale ran";
            }
        }
        EXPECT_GT(m_faults, 0);
        EXPECT_GT(m_drops, 0);
        for (const char *op :
             {"sale", "expense", "close", "client payment", "plan payment", "product edit", "stock count"})
            EXPECT_GT(model.done[QString::fromLatin1(op)], 0) << "no " << op << " succeeded";
        std::cout << "  " << model.sales << " sales (" << model.salesWithoutDrawer << " with no open drawer), "
                  << model.expenseCount << " expenses, " << model.closes << " closes, "
                  << model.done[u"client payment"_s] << " client payments, " << model.done[u"plan payment"_s]
                  << " plan payments, " << model.edits << " edits, " << model.deletedBundles.size()
                  << " bundles deleted, " << model.counts << " counts; " << m_twoAtOnce << " times two at once ("
                  << m_insideSaga << " inside a sale's saga), " << m_faults << " write faults, " << m_drops
                  << " network drops; refused:";
        for (const auto &[op, n] : model.refused)
            std::cout << " " << op.toStdString() << " " << n;
        std::cout << "\n  started while a sale of the till ran:";
        for (const auto &[what, n] : m_duringSale)
            std::cout << " " << what.toStdString() << " " << n << ";";
        std::cout << "\n  overlaps:";
        for (const auto &[pair, n] : m_overlaps)
            std::cout << " " << pair.toStdString() << " " << n << ";";
        std::cout << "\n";
    }

private:
    // ---- the shared records every till starts with ----

    void seed_()
    {
        OpsTill &first = *tills[0];
        OpsTill &second = *tills[1];
        for (int k = 0; k < kProducts; ++k) {
            Product p;
            p.id = productId(k);
            p.name = u"منتج "_s + *p.id;
            p.shopId = kShop;
            p.stock = kStartStock;
            p.pricesIqd = {{u"retail"_s, kPrice}};
            p.costPriceInPrimaryCurrency = kUnitCost;
            CostLayer l;
            l.id = u"L-"_s + *p.id;
            l.productId = *p.id;
            l.shopId = kShop;
            l.purchaseOrderId = u"manual_adjustment"_s;
            l.costInPrimaryCurrency = kUnitCost;
            l.purchaseCurrency = u"IQD"_s;
            l.initialQuantity = kStartStock;
            l.remainingQuantity = kStartStock;
            l.createdAt = Timestamp(1'700'000'000, 0);
            norvale::waitFor(cloud.trusted().set(shopPath({u"products"_s, *p.id}), p.toFirestore()));
            norvale::waitFor(
                cloud.trusted().set(shopPath({u"products"_s, *p.id, u"cost_layers"_s, *l.id}), l.toFirestore()));
            for (auto &till : tills) {
                ProductLocalRecords(*till->machine.local).saveProduct(kShop, p);
                InventoryLocalRecords(*till->machine.local).saveCostLayer(kShop, l);
            }
            model.names[*p.id].insert(p.name);
        }
        for (int k = 0; k < kBundles; ++k) {
            CompositeProduct c;
            c.id = bundleId(k);
            c.name = u"سلة "_s + c.id;
            c.shopId = kShop;
            c.fixedPrice = kBundlePrice;
            for (const auto &[part, quantity] : bundleParts(k)) {
                CompositeComponent component;
                component.componentProductId = part;
                component.quantity = quantity;
                component.componentName = u"منتج "_s + part;
                c.components.append(component);
            }
            c.createdAt = c.updatedAt = clock.now();
            norvale::waitFor(
                cloud.trusted().set(shopPath({CompositeProductRepository::kCollection, c.id}), c.toFirestore()));
        }
        for (int k = 0; k < kClients; ++k) {
            Client c(kShop, u"زبون "_s + clientId(k));
            c.id = clientId(k);
            c.debtInPrimaryCurrency = kStartDebt;
            norvale::waitFor(cloud.trusted().set(shopPath({u"clients"_s, clientId(k)}), c.toFirestore()));
            for (auto &till : tills)
                ClientLocalRecords(*till->machine.local).saveClient(kShop, c);
        }

        for (auto &till : tills)
            till->machine.setOnline(true);
        // A plan per client, made on the first till and read by the second; the drawer opened on
        // the first and taken up by the second.
        for (int k = 0; k < kClients; ++k) {
            const InstallmentSaleTerms terms{
                clientId(k),  u"زبون"_s, u"seed-sale-"_s + QString::number(k), kShop, kPlanTotal, 0, 10, 1,
                {u"ثلاجة"_s}, {}};
            m_plans.append(*first.installments->createInstallmentFromSale(terms).id);
        }
        first.run(first.cash->openSession(kShop, kShop, 0));
        settle();
        for (const QString &planId : m_plans)
            EXPECT_TRUE(second.run(second.plans->getPlan(planId, kShop)))
                << "the second till never read plan " << planId.toStdString();
        second.run(second.cash->openSession(kShop, kShop, 0));
        for (auto &till : tills) {
            EXPECT_EQ(till->run(till->composites->getAll(kShop)).size(), kBundles);
            till->machine.runUntil([&] { return !till->composites->isMerging(); });
        }
        settle();
    }

    // Both tills send everything they hold, waiting out hung commits and back-offs.
    void settle()
    {
        for (int round = 0; round < 20000; ++round) {
            drainEvents();
            bool quiet = true;
            for (auto &till : tills) {
                quiet = quiet && till->running == 0 && till->idle();
                if (!till->machine.deadLetters->deadLetters().isEmpty() && round % 50 == 49) {
                    // What the sync screen's requeue does.
                    for (const QVariantMap &letter : till->machine.deadLetters->deadLetters())
                        till->machine.deadLetters->requeueFromDeadLetter(letter.value(u"id"_s).toString());
                    startDetached(
                        [](SyncService &engine) -> QCoro::Task<void> {
                            co_await engine.triggerRetryProcessing();
                        }(*till->machine.sync),
                        u"test: requeue"_s);
                }
            }
            if (quiet)
                return;
            const auto next = clock.millisUntilNext();
            clock.advance(std::chrono::milliseconds(next >= 0 ? std::clamp<std::int64_t>(next, 1, 60000) : 100));
        }
        ADD_FAILURE() << "the tills never went quiet";
    }

    // Faults off, network up: every operation ends, both tills send everything, then each reads
    // the shared records back as its screens do (the product, client and plan lists, the bundles,
    // the layers, the drawer's sessions).
    void finish()
    {
        for (auto &till : tills) {
            till->faultRate = 0;
            till->machine.setOnline(true);
        }
        settle();
        std::vector<std::shared_ptr<void>> streams;
        std::vector<DeltaSubscription> listening;
        QObject context;
        for (auto &till : tills) {
            const auto products = till->products->getProductsStream(kShop);
            const auto clients = till->clients->getClientsStream(kShop);
            const auto plans = till->plans->watchPlansStream(kShop);
            streams.insert(streams.end(), {products, clients, plans});
            listening.push_back(products->listen(&context, [](const QList<Product> &) {}));
            listening.push_back(clients->listen(&context, [](const QList<Client> &) {}));
            listening.push_back(plans->listen(&context, [](const QList<InstallmentPlan> &) {}));
        }
        for (auto &till : tills) {
            for (int k = 0; k < kProducts; ++k)
                (void)till->run(till->layers->getCostLayersForProduct(kShop, productId(k)));
            (void)till->run(till->cash->getSessionsForDateRange(kShop, m_startedAt.addSeconds(-86400),
                                                                clock.now().addSeconds(86400)));
            (void)till->run(till->composites->getAll(kShop));
            till->machine.runUntil([&] { return !till->composites->isMerging(); });
        }
        settle();
        for (int k = 0; k < 40; ++k) {
            drainEvents();
            clock.advance(250ms);
        }
        for (auto &till : tills)
            m_listedBundles[till->index] = till->run(till->composites->getAll(kShop));
        m_finished = true;
    }

    // ---- the run ----

    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(m_rng) < p; }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    void randomStep()
    {
        const int i = pick(2);
        OpsTill &till = *tills[i];
        const int roll = pick(100);
        if (roll < 45) {
            if (till.running < 2) {
                if (till.running == 1)
                    ++m_twoAtOnce;
                startOperation(till);
                // Often the second starts at once, before the first has given the event loop back.
                if (till.running < 2 && chance(0.3)) {
                    ++m_twoAtOnce;
                    startOperation(till);
                }
            }
        } else if (roll < 53) {
            const bool up = !ConnectivityMonitor::isOnline(till.machine.connectivity.current());
            till.machine.setOnline(up || chance(0.3));
            m_drops += !up;
        } else if (roll < 60) {
            till.faultRate = std::array<double, 4>{0.0, 0.2, 0.4, 0.7}[static_cast<size_t>(pick(4))];
        } else if (roll < 67) {
            clock.advance(std::chrono::milliseconds(200 + pick(3000)));
        }
        drainEvents();
        clock.advance(std::chrono::milliseconds(1 + pick(15)));
    }

    // One of the operations, at random; a sale only when the till's checkout is free (it takes one
    // sale at a time), and a count only when its count screen is. In the middle of a sale's saga
    // every other kind is as likely.
    void startOperation(OpsTill &till, bool insideSale = false)
    {
        QString what;
        if (insideSale) {
            static const QStringList others{u"expense"_s,      u"close"_s,        u"client payment"_s,
                                            u"plan payment"_s, u"product edit"_s, u"bundle deletion"_s,
                                            u"stock count"_s};
            what = others.at(pick(static_cast<int>(others.size())));
        } else {
            const int roll = pick(100);
            what = roll < 34 ? u"sale"_s
                : roll < 44  ? u"expense"_s
                : roll < 50  ? u"close"_s
                : roll < 60  ? u"client payment"_s
                : roll < 70  ? u"plan payment"_s
                : roll < 82  ? u"product edit"_s
                : roll < 86  ? u"bundle deletion"_s
                             : u"stock count"_s;
        }
        if (what == u"sale"_s && till.selling)
            what = u"product edit"_s;
        if (what == u"stock count"_s && till.counting)
            what = u"bundle deletion"_s;
        if (till.selling)
            ++m_duringSale[what];
        launch(till, what, operation(till, what));
    }

    QCoro::Task<void> operation(OpsTill &till, const QString &what)
    {
        if (what == u"sale"_s)
            return sale(till);
        if (what == u"expense"_s)
            return expense(till, 1000 * (1 + pick(8)));
        if (what == u"close"_s)
            return closeDrawer(till, 1000 * pick(100));
        if (what == u"client payment"_s)
            return clientPayment(till, clientId(pick(kClients)), 500 * (1 + pick(10)));
        if (what == u"plan payment"_s)
            return planPayment(till, m_plans.at(pick(static_cast<int>(m_plans.size()))), 250 * (1 + pick(8)));
        if (what == u"product edit"_s)
            return editProduct(till, productId(pick(kProducts)));
        if (what == u"bundle deletion"_s)
            return deleteBundle(till, bundleId(pick(kBundles)));
        return stockCount(till, productId(pick(kProducts)), pick(7) - 3);
    }

    // Runs the operation beside whatever the till runs already; a failure is a refusal, which
    // the checks hold to having left nothing behind.
    void launch(OpsTill &till, const QString &what, QCoro::Task<void> operation)
    {
        ++till.running;
        auto flight = std::make_shared<Flight>(Flight{what, false});
        m_flights[till.index].push_back(flight);
        startDetached(guarded(&till, flight, std::move(operation)), u"test: "_s + what);
    }
    QCoro::Task<void> guarded(OpsTill *till, std::shared_ptr<Flight> flight, QCoro::Task<void> operation)
    {
        const QString what = flight->what;
        try {
            co_await std::move(operation);
            ++model.done[what];
        } catch (const std::exception &e) {
            ++model.refused[what];
            m_reasons[what + u": "_s + QString::fromUtf8(e.what()).left(60)]++;
        }
        flight->done = true;
        // Every operation of this till started earlier and still running waited while this one ran.
        auto &flights = m_flights[till->index];
        for (const auto &earlier : flights) {
            if (earlier == flight)
                break;
            if (!earlier->done)
                ++m_overlaps[earlier->what + u" waiting while a "_s + what + u" ran"_s];
        }
        flights.erase(std::remove_if(flights.begin(), flights.end(), [](const auto &f) { return f->done; }),
                      flights.end());
        --till->running;
    }

    static CartItem cartLine(const QString &id, int quantity)
    {
        CartItem item;
        item.productId = id;
        item.name = u"منتج "_s + id;
        item.quantity = quantity;
        item.pricesIqd = {{u"retail"_s, kPrice}};
        return item;
    }
    static CartItem bundleLine(int k, double quantity)
    {
        CartItem item;
        item.productId = bundleId(k);
        item.name = u"سلة "_s + bundleId(k);
        item.quantity = quantity;
        item.pricesIqd = {{u"retail"_s, kBundlePrice}};
        item.isComposite = true;
        QList<CompositeComponent> components;
        for (const auto &[part, count] : bundleParts(k)) {
            CompositeComponent c;
            c.componentProductId = part;
            c.quantity = count;
            c.componentName = u"منتج "_s + part;
            components.append(c);
        }
        item.compositeComponents = components;
        return item;
    }

    // A sale of one to three lines (a bundle among them at times), paid in cash, or partly on a
    // client's account, with an old-debt payment at times.
    QCoro::Task<void> sale(OpsTill &till)
    {
        SaleCompletionRequest r;
        std::map<QString, qint64> taken;
        double total = 0;
        const int lines = 1 + pick(3);
        for (int n = 0; n < lines; ++n) {
            const int quantity = 1 + pick(3);
            if (chance(0.25)) {
                // Half a bundle at times: stock and layers both take the rounded share of each part.
                const int k = pick(kBundles);
                const double bundles = chance(0.3) ? quantity - 0.5 : quantity;
                r.items.append(bundleLine(k, bundles));
                for (const auto &[part, count] : bundleParts(k))
                    taken[part] += SalesRepository::roundedQuantity(count * bundles);
                total += kBundlePrice * bundles;
            } else {
                const QString id = productId(pick(kProducts));
                r.items.append(cartLine(id, quantity));
                taken[id] += quantity;
                total += kPrice * quantity;
            }
        }
        r.total = total;
        r.paid = total;
        std::optional<QString> client;
        if (chance(0.4)) {
            client = clientId(pick(kClients));
            r.clientId = client;
            r.paid = std::floor(total * pick(3) / 4 / 250) * 250;
        }
        if (r.paid > 0)
            r.paymentMethods = {{{u"type"_s, u"cash"_s}, {u"amount"_s, r.paid}, {u"currency"_s, u"IQD"_s}}};
        else
            r.paymentMethods = {{{u"type"_s, u"credit"_s}, {u"amount"_s, total}, {u"currency"_s, u"IQD"_s}}};
        double oldDebt = 0;
        if (client && chance(0.3)) {
            oldDebt = 500.0 * (1 + pick(6));
            r.debtPayment = SaleDebtPayment{oldDebt, true};
        }
        const double paid = r.paid;
        till.selling = true;
        // Often a second operation of the till starts in the middle of the sale's saga: after its
        // stock check, its costing, its sale record, its drawer cash or its debt, or just before
        // its commit, so its own writes of the drawer, the client, the plan or the products land
        // between the saga's staging and its commit.
        if (chance(0.6)) {
            static const QStringList steps{u"stock"_s, u"cost"_s, u"record"_s, u"cash"_s, u"debt"_s, u"commit"_s};
            till.secondAt = steps.at(pick(static_cast<int>(steps.size())));
        }
        struct Done {
            OpsTill &till;
            ~Done()
            {
                till.selling = false;
                till.secondAt.reset();
            }
        } done{till};
        const std::optional<Sale> recorded = co_await till.controller->completeSale(std::move(r));
        if (!recorded || !recorded->id)
            throw std::runtime_error("no sale recorded");
        ++model.sales;
        for (const auto &[id, quantity] : taken)
            model.stock[id] -= quantity;
        if (client) {
            model.debt[*client] += total - paid - oldDebt;
            model.clientCash += oldDebt;
        }
        if (recorded->cashDrawerSessionId)
            model.salesCash += paid;
        else if (paid > 0)
            ++model.salesWithoutDrawer;
    }

    QCoro::Task<void> expense(OpsTill &till, double amount)
    {
        co_await till.expenseService.recordExpense(ExpenseCategory::utilities, u"كهرباء"_s, kShop, amount);
        model.expenses += amount;
        ++model.expenseCount;
    }

    // The drawer counted and closed, and the next session opened at once (or the cloud's open one
    // taken up), as the close dialog and the payment prompt do one after the other.
    QCoro::Task<void> closeDrawer(OpsTill &till, double counted)
    {
        const std::optional<CashDrawerSession> open = CashDrawerLocalRecords(*till.machine.local).getCurrentOpenSession(kShop);
        if (open && open->isOpen() && open->id) {
            till.cash->closeSession(*open->id, kShop, kShop, counted);
            ++model.closes;
        }
        (void)co_await till.cash->openSession(kShop, kShop, 0);
    }

    QCoro::Task<void> clientPayment(OpsTill &till, QString client, double amount)
    {
        ClientRepository::PaymentRequest request;
        request.clientId = client;
        request.shopId = kShop;
        request.amount = amount;
        const ClientRepository::RecordedPayment paid = co_await till.clients->recordPayment(request);
        model.debt[client] -= paid.amount;
        model.clientCash += paid.amount;
    }

    QCoro::Task<void> planPayment(OpsTill &till, QString planId, double amount)
    {
        const QString client = till.plans->localPlan(kShop, planId)->clientId;
        co_await till.installments->recordInstallmentPayment(planId, kShop, amount);
        model.planPaid[planId] += amount;
        model.debt[client] -= amount;
        model.planCash += amount;
    }

    // The product form: the record as the device holds it, renamed and repriced, saved whole.
    QCoro::Task<void> editProduct(OpsTill &till, QString id)
    {
        std::optional<Product> product = ProductLocalRecords(*till.machine.local).getProduct(kShop, id);
        if (!product)
            throw std::runtime_error("product not on the till");
        const int edit = ++m_edits;
        product->name = u"منتج "_s + id + u" ن"_s + QString::number(edit);
        product->pricesIqd = {{u"retail"_s, kPrice + 50.0 * edit}};
        const QString name = product->name;
        co_await till.products->updateProduct(kShop, *product);
        model.names[id].insert(name);
        ++model.edits;
    }

    QCoro::Task<void> deleteBundle(OpsTill &till, QString id)
    {
        if (!co_await till.composites->remove(id, kShop))
            throw std::runtime_error("bundle not deleted");
        model.deletedBundles.insert(id);
    }

    // A count of the shop started, one product found `variance` away from what the count read,
    // and the count completed.
    QCoro::Task<void> stockCount(OpsTill &till, QString id, int variance)
    {
        till.counting = true;
        struct Done {
            OpsTill &till;
            ~Done() { till.counting = false; }
        } done{till};
        const std::optional<QString> started = co_await till.count->startNewSession(u"جرد "_s + id, kShop);
        if (!started)
            throw std::runtime_error("count not started");
        std::optional<double> system;
        for (const InventoryCountItem &item : till.count->state().activeSession->items) {
            if (item.productId == id && !item.variantId)
                system = item.systemStock;
        }
        if (!system)
            throw std::runtime_error("no count line");
        till.count->updateItemCount(id, std::nullopt, *system + variance);
        if (!co_await till.count->completeAndApplyAdjustments(kShop))
            throw std::runtime_error("count not applied");
        model.stock[id] += variance;
        ++model.counts;
    }

    QVariantMap cloudDoc(const QStringList &below)
    {
        return norvale::waitFor(cloud.trusted().get(shopPath(below))).data().value_or(QVariantMap{});
    }
    QList<DocumentSnapshot> cloudDocs(const QStringList &below)
    {
        return norvale::waitFor(cloud.trusted().get(CloudQuery::collection(shopPath(below)))).docs();
    }
    static QList<double CashDrawerSession::*> allTotals()
    {
        return {&CashDrawerSession::totalSalesCashIqd,        &CashDrawerSession::totalRefundsIqd,
                &CashDrawerSession::totalDepositsIqd,         &CashDrawerSession::totalWithdrawalsIqd,
                &CashDrawerSession::totalExpensesIqd,         &CashDrawerSession::totalSalariesIqd,
                &CashDrawerSession::totalPurchasePaymentsIqd, &CashDrawerSession::totalClientPaymentsIqd};
    }

public:
    FakeClock clock;
    SharedCloud cloud{clock};
    Model model;
    std::array<std::unique_ptr<OpsTill>, 2> tills;
    std::map<QString, int> m_reasons;

private:
    std::mt19937_64 m_rng;
    Timestamp m_startedAt = clock.now();
    QStringList m_plans;
    std::array<QList<CompositeProduct>, 2> m_listedBundles;
    std::array<std::vector<std::shared_ptr<Flight>>, 2> m_flights;
    std::map<QString, int> m_overlaps;  // "<operation> waiting while a <operation> ran": how often
    std::map<QString, int> m_duringSale;  // operations started while a sale of their till ran
    int m_steps = 0;
    int m_edits = 0;
    int m_twoAtOnce = 0;
    int m_insideSaga = 0;  // operations started in the middle of a sale's saga
    int m_faults = 0;
    int m_drops = 0;
    bool m_finished = false;
};

void runSeed(std::uint64_t seed, int steps)
{
    std::cout << "shop operations seed " << seed << ", " << steps << " steps (replay with NORVALE_SYNC_SEED=" << seed
              << ")\n";
    SCOPED_TRACE("NORVALE_SYNC_SEED=" + std::to_string(seed));
    ShopOperationsRun run(seed);
    run.run(steps);
    ASSERT_TRUE(run.finished());
    run.check();
    if (::testing::Test::HasFailure()) {
        std::cout << "  refusals seen:\n";
        for (const auto &[reason, n] : run.m_reasons)
            std::cout << "    " << n << " x " << reason.toStdString() << "\n";
        std::cout << "  replay: NORVALE_SYNC_SEED=" << seed
                  << " build/dev/tests/features/sales/norvale_features_sales_property_test\n";
    }
}

TEST(ShopOperationsPropertyTest, TwoTillsRunningOperationsTwoAtATimeUnderFaultsAgreeAndCountEveryEffectOnce)
{
    const QByteArray given = qgetenv("NORVALE_SYNC_SEED");
    if (!given.isEmpty()) {
        bool ok = false;
        const std::uint64_t seed = given.toULongLong(&ok);
        ASSERT_TRUE(ok) << "NORVALE_SYNC_SEED is not a number: " << given.toStdString();
        runSeed(seed, kFullSteps);
        return;
    }
    for (const std::uint64_t seed : kShortSeeds) {
        runSeed(seed, kShortSteps);
        if (HasFailure())
            return;
    }
}

}  // namespace
}  // namespace norvale::test
