// The whole engine under faults: two tills of one shop queue adds, updates, deletes, stock changes
// and sale batches at random while commits are refused or their answers lost, the engines restart
// mid-pass, passes are triggered over each other, the network comes and goes and time jumps. When
// the faults stop and both tills have drained, the cloud must hold exactly what the tills
// committed: every document as the model beside the run says, every increment once, nothing of a
// discarded batch, no record left queued and no dead letter.

#include "two_till_harness.h"

#include "core/base/async.h"
#include "core/cloud/cloud_path.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <iostream>
#include <map>
#include <random>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;
using norvale::test::FlakyDatabase;
using norvale::test::Till;

namespace {

constexpr std::uint64_t kDefaultSeed = 20260517;
constexpr int kSteps = 3000;
constexpr int kProducts = 4;
constexpr qint64 kStartStock = 100000;
const QString kShop = u"shop1"_s;

std::uint64_t seedFromEnvironment()
{
    const QByteArray text = qgetenv("NORVALE_SYNC_SEED");
    if (text.isEmpty())
        return kDefaultSeed;
    bool ok = false;
    const auto seed = text.toULongLong(&ok);
    if (!ok)
        ADD_FAILURE() << "NORVALE_SYNC_SEED is not a number: " << text.toStdString();
    return ok ? seed : kDefaultSeed;
}

QVariantMap incrementMarker(qint64 amount)
{
    return {{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, amount}};
}

std::string json(const QVariantMap &map)
{
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact).toStdString();
}

QString productId(int k)
{
    return u"P"_s + QString::number(k);
}

// One queued change as the till made it locally.
struct ModelOp {
    enum class Kind { Add, Update, Delete };
    std::optional<QString> batch;
    QString path;  // "<collection>/<document>"
    Kind kind = Kind::Add;
    QVariantMap fields;                // plain fields: set whole
    QMap<QString, qint64> increments;  // counters: added to
    bool bumpsRevision = false;
};

// What the tills committed: the changes in the order each till queued them. Only products are
// written by both tills, and only through increments, so the order between tills does not matter.
class Model {
public:
    void record(ModelOp op) { m_ops.push_back(std::move(op)); }
    void discard(const QString &batch) { m_discarded.insert(batch); }
    void touch(const QString &path) { m_paths.insert(path); }

    // Every document ever named, with its expected content (nullopt: must not exist).
    std::map<QString, std::optional<QVariantMap>> expected(const std::map<QString, QVariantMap> &seeded) const
    {
        std::map<QString, std::optional<QVariantMap>> docs;
        for (const QString &path : m_paths)
            docs[path] = std::nullopt;
        for (const auto &[path, fields] : seeded)
            docs[path] = fields;
        for (const ModelOp &op : m_ops) {
            if (op.batch && m_discarded.contains(*op.batch))
                continue;
            auto &doc = docs[op.path];
            switch (op.kind) {
            case ModelOp::Kind::Add:
                doc = op.fields;
                if (op.bumpsRevision)
                    doc->insert(u"_revision"_s, qint64{1});
                break;
            case ModelOp::Kind::Update:
                if (!doc)
                    doc = QVariantMap{};
                for (auto it = op.fields.cbegin(); it != op.fields.cend(); ++it)
                    doc->insert(it.key(), it.value());
                for (auto it = op.increments.cbegin(); it != op.increments.cend(); ++it)
                    doc->insert(it.key(), doc->value(it.key()).toLongLong() + it.value());
                if (op.bumpsRevision)
                    doc->insert(u"_revision"_s, doc->value(u"_revision"_s).toLongLong() + 1);
                break;
            case ModelOp::Kind::Delete:
                doc.reset();
                break;
            }
        }
        return docs;
    }

    // The sum of committed increments of one counter, for the exactly-once check in plain words.
    qint64 committedIncrements(const QString &path, const QString &field) const
    {
        qint64 sum = 0;
        for (const ModelOp &op : m_ops) {
            if (op.path == path && !(op.batch && m_discarded.contains(*op.batch)))
                sum += op.increments.value(field);
        }
        return sum;
    }

    int discardedCount() const { return static_cast<int>(m_discarded.size()); }
    int opCount() const { return static_cast<int>(m_ops.size()); }

private:
    std::vector<ModelOp> m_ops;
    QSet<QString> m_discarded;
    QSet<QString> m_paths;
};

// What one till keeps locally beside its engine: the documents it owns, its id counters and the
// sale it is in the middle of. It survives restarts, as the local store does.
struct TillState {
    int nextClient = 0;
    int nextSale = 0;
    int nextMovement = 0;
    QStringList liveClients;
    struct Saga {
        SyncBatch batch;
        QString saleId;
        int members = 0;
    };
    std::optional<Saga> saga;
    double faultRate = 0.0;
};

class SyncPropertyRun {
public:
    explicit SyncPropertyRun(std::uint64_t seed) : m_rng(seed)
    {
        m_server = std::make_unique<EmbeddedDatabaseServer>(m_cloudDir.path(), m_clock);
        for (int i = 0; i < 2; ++i) {
            m_tills.push_back(std::make_unique<Till>(i, *m_server, m_cloudDir.path(), m_storeDirs[i].path(), m_clock,
                                                     static_cast<unsigned>(seed + i)));
            // Each call of the till's client waits on the clock, so a pass is mid-write whenever the
            // run does something else; the tills' waits differ so their commits interleave.
            m_tills[i]->database().setSimulatedLatency(std::chrono::milliseconds(2 + i));
            auto faults = std::make_shared<std::mt19937_64>(seed * 31 + i);
            TillState *state = &m_states[i];
            m_tills[i]->flaky().nextFault = [faults, state] {
                std::uniform_real_distribution<double> u(0.0, 1.0);
                if (u(*faults) >= state->faultRate)
                    return FlakyDatabase::Fault::None;
                return u(*faults) < 0.5 ? FlakyDatabase::Fault::RefuseBefore : FlakyDatabase::Fault::LoseAnswerAfter;
            };
        }
        EmbeddedBackendContext seeder(m_cloudDir.path());
        EmbeddedCloudDatabase direct(*m_server, seeder, m_clock, EmbeddedCloudDatabase::Access::Trusted);
        for (int k = 0; k < kProducts; ++k) {
            const QVariantMap product{{u"name"_s, QString(u"منتج "_s + QString::number(k))},
                                      {u"stock"_s, kStartStock},
                                      {u"_revision"_s, qint64{0}}};
            m_seeded[u"products/"_s + productId(k)] = product;
            const CloudPath path = CloudPath::fromSegments({u"shops"_s, kShop, u"products"_s, productId(k)});
            norvale::waitFor(direct.set(path, product));
        }
    }

    ~SyncPropertyRun()
    {
        m_tills.clear();
        // Frames of passes cut off by a restart may still wait on the clock; let them end.
        m_clock.advance(1h);
        test::drainEvents();
    }

    void run(int steps)
    {
        for (int step = 0; step < steps; ++step)
            randomStep();
        finish();
    }

    // Faults off, sales closed, network up: then time runs until both tills have sent everything.
    void finish()
    {
        for (int i = 0; i < 2; ++i) {
            m_states[i].faultRate = 0.0;
            if (m_states[i].saga)
                endSaga(i, chance(0.5));
            m_tills[i]->setNetwork(true);
        }
        for (int round = 0; round < 20000 && !drained(); ++round) {
            test::drainEvents();
            const auto next = m_clock.millisUntilNext();
            m_clock.advance(std::chrono::milliseconds(next >= 0 ? std::max<std::int64_t>(next, 1) : 1000));
        }
    }

    bool drained()
    {
        for (auto &till : m_tills) {
            if (till->queue().size() > 0 || till->engine().isSyncing())
                return false;
        }
        return true;
    }

    void check()
    {
        for (auto &till : m_tills) {
            EXPECT_EQ(till->queue().size(), 0) << "till " << till->index() << " still has queued records";
            for (const QVariantMap &dead : till->deadLetters().deadLetters())
                ADD_FAILURE() << "till " << till->index() << " dead-lettered " << dead.value(u"operation"_s).toString().toStdString()
                              << " of " << dead.value(u"collection"_s).toString().toStdString() << "/"
                              << dead.value(u"documentId"_s).toString().toStdString() << ": "
                              << dead.value(u"failureReason"_s).toString().toStdString();
            EXPECT_TRUE(till->reports().mirrored.isEmpty());
        }

        EmbeddedBackendContext reader(m_cloudDir.path());
        EmbeddedCloudDatabase cloud(*m_server, reader, m_clock, EmbeddedCloudDatabase::Access::Trusted);
        const auto expected = m_model.expected(m_seeded);
        int present = 0, mismatches = 0;
        for (const auto &[path, want] : expected) {
            const CloudPath at = CloudPath::parse(QString(u"shops/"_s + kShop + u'/' + path));
            std::optional<QVariantMap> got = norvale::waitFor(cloud.get(at)).data();
            if (got) {
                got->remove(u"lastSyncedAt"_s);
                got->remove(u"syncedFromPlatform"_s);
                ++present;
            }
            const bool same = got.has_value() == want.has_value()
                              && (!got || CloudSyncWriter::_deepEquals(QVariant(*got), QVariant(*want)));
            if (!same && ++mismatches <= 10) {
                ADD_FAILURE() << path.toStdString() << ": the cloud holds "
                              << (got ? json(*got) : "nothing")
                              << ", the tills committed "
                              << (want ? json(*want) : "nothing");
            }
        }
        EXPECT_EQ(mismatches, 0);
        for (int k = 0; k < kProducts; ++k) {
            const QString path = u"products/"_s + productId(k);
            const auto doc = norvale::waitFor(cloud.get(CloudPath::parse(QString(u"shops/"_s + kShop + u'/' + path)))).data();
            ASSERT_TRUE(doc.has_value());
            EXPECT_EQ(doc->value(u"stock"_s).toLongLong(), kStartStock + m_model.committedIncrements(path, u"stock"_s))
                << path.toStdString();
        }
        // The run must have exercised what it claims to, or a green result says nothing.
        int faults = 0;
        for (auto &till : m_tills)
            faults += till->flaky().faults;
        EXPECT_GT(faults, 50);
        EXPECT_GT(m_restarts, 5);
        EXPECT_GT(m_model.discardedCount(), 3);
        EXPECT_GT(present, 200);
        std::cout << "  " << m_model.opCount() << " changes, " << present << " documents, " << faults << " faults, "
                  << m_restarts << " restarts, " << m_model.discardedCount() << " discarded batches, fake time "
                  << m_clock.now().millisSince(m_startedAt) / 1000 << " s\n";
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(m_rng) < p; }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    SyncTransaction queue(int i, SyncOperation op, const QString &collection, const QString &doc, const QVariantMap &data,
                          ModelOp modelOp)
    {
        SyncService::QueueOptions options;
        if (m_states[i].saga)
            options.batch = m_states[i].saga->batch;
        modelOp.batch = options.batch ? std::optional<QString>(options.batch->id) : std::nullopt;
        modelOp.path = collection + u'/' + doc;
        m_model.touch(modelOp.path);
        m_model.record(std::move(modelOp));
        return m_tills[i]->engine().queueTransaction(op, kShop, collection, doc, data, options);
    }

    void addClient(int i)
    {
        TillState &s = m_states[i];
        const QString id = u"t%1-c%2"_s.arg(i).arg(s.nextClient++);
        const QVariantMap fields{{u"name"_s, QString(u"زبون "_s + id)}, {u"till"_s, i}, {u"v"_s, pick(1000)}};
        queueOutsideSaga(i, [&] {
            queue(i, SyncOperation::add, u"clients"_s, id, fields,
                  ModelOp{std::nullopt, {}, ModelOp::Kind::Add, fields, {}, true});
        });
        s.liveClients.append(id);
    }

    void updateClient(int i)
    {
        TillState &s = m_states[i];
        if (s.liveClients.isEmpty())
            return addClient(i);
        const QString id = s.liveClients.at(pick(static_cast<int>(s.liveClients.size())));
        const QVariantMap fields{{u"v"_s, pick(1000)}, {u"note"_s, QString(u"n"_s + QString::number(pick(100)))}};
        QVariantMap data = fields;
        QMap<QString, qint64> increments;
        if (chance(0.5)) {
            increments.insert(u"visits"_s, 1);
            data.insert(u"visits"_s, incrementMarker(1));
        }
        queueOutsideSaga(i, [&] {
            queue(i, SyncOperation::update, u"clients"_s, id, data,
                  ModelOp{std::nullopt, {}, ModelOp::Kind::Update, fields, increments, true});
        });
    }

    void deleteClient(int i)
    {
        TillState &s = m_states[i];
        if (s.liveClients.isEmpty())
            return;
        const QString id = s.liveClients.takeAt(pick(static_cast<int>(s.liveClients.size())));
        queueOutsideSaga(i, [&] {
            queue(i, SyncOperation::delete_, u"clients"_s, id, {}, ModelOp{std::nullopt, {}, ModelOp::Kind::Delete, {}, {}, false});
        });
    }

    void changeStock(int i)
    {
        const qint64 amount = chance(0.7) ? -(1 + pick(5)) : 1 + pick(20);
        const SyncOperation op = chance(0.5) ? SyncOperation::update : SyncOperation::updateProductStock;
        queueOutsideSaga(i, [&] {
            queue(i, op, u"products"_s, productId(pick(kProducts)), {{u"stock"_s, incrementMarker(amount)}},
                  ModelOp{std::nullopt, {}, ModelOp::Kind::Update, {}, {{u"stock"_s, amount}}, true});
        });
    }

    // Changes made by other screens while a sale is open are not part of its batch.
    template<typename F>
    void queueOutsideSaga(int i, F &&queueIt)
    {
        auto saga = std::exchange(m_states[i].saga, std::nullopt);
        queueIt();
        m_states[i].saga = saga;
    }

    // One step of a sale: open it with its sale document, add a stock change, a movement or the
    // client's debt, or close it by commit or discard.
    void sagaStep(int i)
    {
        TillState &s = m_states[i];
        if (!s.saga) {
            const QString saleId = u"t%1-s%2"_s.arg(i).arg(s.nextSale++);
            s.saga = TillState::Saga{m_tills[i]->engine().beginBatch(u"sale-"_s + saleId), saleId, 0};
            const QVariantMap fields{{u"total"_s, 1000 * (1 + pick(50))}, {u"till"_s, i}};
            queue(i, SyncOperation::addSale, u"sales"_s, saleId, fields, ModelOp{{}, {}, ModelOp::Kind::Add, fields, {}, false});
            ++s.saga->members;
            return;
        }
        if (s.saga->members >= 2 && chance(0.3))
            return endSaga(i, chance(0.75));
        const int kind = pick(3);
        if (kind == 0) {
            const qint64 q = 1 + pick(4);
            queue(i, SyncOperation::update, u"products"_s, productId(pick(kProducts)), {{u"stock"_s, incrementMarker(-q)}},
                  ModelOp{{}, {}, ModelOp::Kind::Update, {}, {{u"stock"_s, -q}}, false});
        } else if (kind == 1) {
            const QString id = u"t%1-m%2"_s.arg(i).arg(s.nextMovement++);
            const QVariantMap fields{{u"productId"_s, productId(pick(kProducts))}, {u"quantity"_s, -(1 + pick(4))},
                                     {u"saleId"_s, s.saga->saleId}};
            queue(i, SyncOperation::addInventoryMovement, u"inventoryMovements"_s, id, fields,
                  ModelOp{{}, {}, ModelOp::Kind::Add, fields, {}, false});
        } else {
            if (s.liveClients.isEmpty() || chance(0.3))
                addClient(i);  // a new customer made during the sale, outside its batch
            const QString client = s.liveClients.at(pick(static_cast<int>(s.liveClients.size())));
            const qint64 debt = 250 * (1 + pick(8));
            const QVariantMap fields{{u"lastSaleId"_s, s.saga->saleId}};
            QVariantMap data = fields;
            data.insert(u"debt"_s, incrementMarker(debt));
            queue(i, SyncOperation::update, u"clients"_s, client, data,
                  ModelOp{{}, {}, ModelOp::Kind::Update, fields, {{u"debt"_s, debt}}, false});
        }
        ++s.saga->members;
    }

    void endSaga(int i, bool commit)
    {
        TillState &s = m_states[i];
        if (commit) {
            m_tills[i]->engine().commitBatch(s.saga->batch);
        } else {
            m_tills[i]->engine().discardBatch(s.saga->batch.id);
            m_model.discard(s.saga->batch.id);
        }
        s.saga.reset();
    }

    void restart(int i)
    {
        ++m_restarts;
        m_tills[i]->restart();
        // A sale open when the till went down can't be committed any more: its recovery rolls
        // it back, batch records included.
        if (m_states[i].saga) {
            m_tills[i]->engine().discardBatch(m_states[i].saga->batch.id);
            m_model.discard(m_states[i].saga->batch.id);
            m_states[i].saga.reset();
        }
    }

    void randomStep()
    {
        const int i = pick(2);
        Till &till = *m_tills[i];
        const int roll = pick(1000);
        if (roll < 170)
            addClient(i);
        else if (roll < 300)
            updateClient(i);
        else if (roll < 350)
            deleteClient(i);
        else if (roll < 520)
            changeStock(i);
        else if (roll < 640)
            sagaStep(i);
        else if (roll < 700)
            startDetached([](SyncService &engine) -> QCoro::Task<void> { co_await engine.syncNow(); }(till.engine()),
                          u"test: sync now"_s);
        else if (roll < 850)
            m_clock.advance(std::chrono::milliseconds(1 + pick(30)));
        else if (roll < 870)
            m_clock.advance(std::chrono::seconds(30 + pick(170)));
        else if (roll < 890)
            till.setNetwork(!till.networkUp() || chance(0.3));
        else if (roll < 920)
            m_states[i].faultRate = std::array<double, 4>{0.0, 0.1, 0.3, 0.6}[static_cast<size_t>(pick(4))];
        else if (roll < 935)
            restart(i);
        // The event loop runs between the till's actions, as it does between a cashier's clicks.
        if (chance(0.5))
            QCoreApplication::processEvents();
    }

    FakeClock m_clock;
    Timestamp m_startedAt = m_clock.now();
    std::mt19937_64 m_rng;
    test::FastTempDir m_cloudDir;
    std::array<test::FastTempDir, 2> m_storeDirs;
    std::unique_ptr<EmbeddedDatabaseServer> m_server;
    std::array<TillState, 2> m_states;
    std::vector<std::unique_ptr<Till>> m_tills;
    std::map<QString, QVariantMap> m_seeded;
    Model m_model;
    int m_restarts = 0;
};

} // namespace

TEST(SyncPropertyTest, TwoTillsUnderFaultsReachTheCloudExactlyOnce)
{
    const std::uint64_t seed = seedFromEnvironment();
    std::cout << "sync property seed " << seed << " (replay another with NORVALE_SYNC_SEED=<n>)\n";
    SCOPED_TRACE("NORVALE_SYNC_SEED=" + std::to_string(seed));
    SyncPropertyRun run(seed);
    run.run(kSteps);
    ASSERT_TRUE(run.drained()) << "the tills never finished sending";
    run.check();
}
