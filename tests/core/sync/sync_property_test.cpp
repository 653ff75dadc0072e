// The whole engine under faults: two tills of one shop queue adds, updates, deletes, stock changes
// and sale batches at random (two sales of one till open at once over the same products, sale
// names used again) while commits are refused, answered late or their answers lost, the engines
// restart mid-pass and with sales open, passes are triggered over each other, the network comes
// and goes and time jumps, backwards too. Dead letters are requeued as the sync screen does. When
// the faults stop and both tills have drained, the cloud must hold exactly what the tills
// committed: every document as the model beside the run says, every increment once, nothing of a
// discarded or abandoned batch; the only records left queued are those of the sales a restart left
// open, each shown with its batch, and discarding them empties the queue.
//
// The same run goes once against the Firestore emulator, with fewer steps: both tills' engines
// write through the Firebase backend as the shop's owner, under the project's firestore.rules.
//
// Outside CI, run it over many seeds:
// scripts/sync-seeds (see the README).

#include "two_till_harness.h"

#include "core/base/async.h"
#include "core/cloud/cloud_path.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;
using norvale::test::FlakyDatabase;
using norvale::test::Till;
using norvale::test::TillCloud;

namespace {

constexpr std::uint64_t kDefaultSeed = 20260517;
constexpr int kSteps = 3000;
// Every emulator call takes real milliseconds; a run this long still meets every fault.
constexpr int kEmulatorSteps = 1000;
constexpr int kProducts = 4;
constexpr qint64 kStartStock = 100000;
// Ten attempts with their back-off fit well within this much of refusals.
constexpr std::chrono::hours kRefusalBound{2};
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
    QString path;  // "<collection>/<document>"
    Kind kind = Kind::Add;
    QVariantMap fields;                // plain fields: set whole
    QMap<QString, qint64> increments;  // counters: added to
    bool bumpsRevision = false;
};

// What the tills committed: the changes in the order each till made them, a sale's changes all at
// its commit (as the sale saga writes them). Only products are written by both tills, and only
// through increments, so the order between tills does not matter.
class Model {
public:
    void record(ModelOp op) { m_ops.push_back(std::move(op)); }
    void discarded() { ++m_discarded; }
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
            if (op.path == path)
                sum += op.increments.value(field);
        }
        return sum;
    }

    int discardedCount() const { return m_discarded; }
    int opCount() const { return static_cast<int>(m_ops.size()); }

private:
    std::vector<ModelOp> m_ops;
    int m_discarded = 0;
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
        std::vector<ModelOp> ops;  // recorded in the model at the commit
    };
    std::vector<Saga> sagas;  // at most two open at once
    QSet<QString> abandoned;  // tokens of the sales a restart left open
    double faultRate = 0.0;
    bool refuseAll = false;   // the cloud refuses every write of this till for a while
    bool hangNext = false;    // the till's next commit gets no answer
};

class SyncPropertyRun {
public:
    // On the embedded backend, or on the Firestore emulator at `emulatorHost`.
    explicit SyncPropertyRun(std::uint64_t seed, const QString &emulatorHost = {})
        : m_rng(seed),
          m_cloud(emulatorHost.isEmpty() ? std::make_unique<TillCloud>(m_clock) : std::make_unique<TillCloud>(m_clock, emulatorHost))
    {
        for (int i = 0; i < 2; ++i) {
            m_tills.push_back(std::make_unique<Till>(i, *m_cloud, m_storeDirs[i].path(), m_clock, static_cast<unsigned>(seed + i)));
            // Each call of the till's client waits on the clock, so a pass is mid-write whenever the
            // run does something else; the tills' waits differ so their commits interleave.
            m_tills[i]->setSimulatedLatency(std::chrono::milliseconds(2 + i));
            auto faults = std::make_shared<std::mt19937_64>(seed * 31 + i);
            TillState *state = &m_states[i];
            m_tills[i]->flaky().clock = &m_clock;
            m_tills[i]->flaky().nextFault = [this, faults, state] {
                std::uniform_real_distribution<double> u(0.0, 1.0);
                if (state->refuseAll)
                    return FlakyDatabase::Fault::Refuse;
                if (std::exchange(state->hangNext, false)) {
                    ++m_hangs;
                    return FlakyDatabase::Fault::Hang;
                }
                if (u(*faults) >= state->faultRate)
                    return FlakyDatabase::Fault::None;
                const double kind = u(*faults);
                if (kind < 0.08) {
                    ++m_hangs;
                    return FlakyDatabase::Fault::Hang;
                }
                if (kind < 0.2)
                    return FlakyDatabase::Fault::Refuse;
                return kind < 0.6 ? FlakyDatabase::Fault::RefuseBefore : FlakyDatabase::Fault::LoseAnswerAfter;
            };
        }
        CloudDatabase &direct = m_cloud->trusted();
        // The shop document makes the tills' account its owner under the rules.
        norvale::waitFor(direct.set(CloudPath::fromSegments({u"shops"_s, kShop}),
                                    {{u"ownerId"_s, QString::fromLatin1(TillCloud::kOwner)}}));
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
        letCallsAnswer();
        m_tills.clear();
        // Frames of passes cut off by a restart may still wait on the clock; let them end.
        m_clock.advance(1h);
        test::drainEvents();
    }

    void run(int steps)
    {
        m_steps = steps;
        for (int step = 0; step < steps; ++step) {
            randomStep();
            // Every run has a refusal phase on each till, whatever the seed draws.
            if (step == steps / 3 || step == 2 * steps / 3)
                refuseEverything(step == steps / 3 ? 0 : 1);
            // And a commit left unanswered, which a short run may not draw.
            if (step == steps / 2)
                m_states[0].hangNext = true;
        }
        finish();
    }

    // Faults off, sales closed, network up: then time runs until both tills have sent everything
    // they can, the dead letters requeued as the sync screen does.
    void finish()
    {
        for (int i = 0; i < 2; ++i) {
            m_states[i].faultRate = 0.0;
            m_states[i].refuseAll = false;
            while (!m_states[i].sagas.empty())
                endSaga(i, 0, chance(0.5));
            m_tills[i]->setNetwork(true);
        }
        for (int round = 0; round < 20000 && !drained(); ++round) {
            for (int i = 0; i < 2; ++i)
                requeueDeadLetters(i);
            runToNextTimer();
        }
    }

    // Lets the tills run as fast as their calls answer: the events they queued, then time up to
    // the next wait that ends.
    void runToNextTimer()
    {
        test::drainSyncEngines({&m_tills[0]->engine(), &m_tills[1]->engine()});
        letCallsAnswer();
        const auto next = m_clock.millisUntilNext();
        m_clock.advance(std::chrono::milliseconds(next >= 0 ? std::max<std::int64_t>(next, 1) : 1000));
    }

    // The emulator answers in real time while the engines wait on the fake clock: time moves on
    // only once the calls on the wire have answered, or each of them would meet the engine's write
    // time-out (the run's own jumps of the clock still cut some off, as a slow network would).
    void letCallsAnswer()
    {
        if (!m_cloud->onEmulator())
            return;
        const auto onTheWire = [this] {
            int calls = 0;
            for (const auto &till : m_tills)
                calls += till->flaky().onTheWire();
            return calls;
        };
        QElapsedTimer waited;
        waited.start();
        while (onTheWire() > 0 && waited.elapsed() < 120000) {
            QEventLoop loop;
            QTimer::singleShot(2, &loop, &QEventLoop::quit);
            loop.exec();
        }
        EXPECT_EQ(onTheWire(), 0) << "the emulator left calls unanswered for two minutes";
    }

    // Records of a sale a restart left open: they wait until someone discards them.
    bool abandoned(int i, const SyncTransaction &t) const
    {
        return t.batchToken && !t.batchCommitted && m_states[i].abandoned.contains(*t.batchToken);
    }

    bool drained()
    {
        for (int i = 0; i < 2; ++i) {
            Till &till = *m_tills[i];
            if (till.engine().isSyncing() || !till.deadLetters().deadLetters().isEmpty())
                return false;
            for (const SyncTransaction &t : till.queue().list().records) {
                if (!abandoned(i, t))
                    return false;
            }
        }
        return true;
    }

    void check()
    {
        for (auto &till : m_tills) {
            for (const QVariantMap &dead : till->deadLetters().deadLetters())
                ADD_FAILURE() << "till " << till->index() << " dead-lettered " << dead.value(u"operation"_s).toString().toStdString()
                              << " of " << dead.value(u"collection"_s).toString().toStdString() << "/"
                              << dead.value(u"documentId"_s).toString().toStdString() << ": "
                              << dead.value(u"failureReason"_s).toString().toStdString();
            for (const auto &mirror : till->reports().mirrored) {
                EXPECT_EQ(mirror.record.value(u"failureReason"_s).toString(), DeadLetterStore::kRetriesExhausted)
                    << "only refused writes become dead letters";
            }
            // What a restart left open shows on the sync screen with its batch; discarding it there
            // leaves nothing queued.
            QSet<QString> waiting;
            for (const SyncTransaction &t : till->queue().list().records)
                waiting.insert(t.batchToken.value_or(t.id));
            QSet<QString> shown;
            for (const QVariantMap &entry : till->deadLetters().sagaDeadLetters()) {
                if (entry.value(u"type"_s).toString() != SyncService::kAbandonedBatchType)
                    continue;
                const QString token = entry.value(u"batchToken"_s).toString();
                shown.insert(token);
                till->engine().discardBatch(SyncBatch{entry.value(u"batchId"_s).toString(), token});
            }
            EXPECT_TRUE(shown.contains(waiting)) << "a sale left open waits unseen on till " << till->index();
            EXPECT_EQ(till->queue().size(), 0) << "till " << till->index() << " still has queued records";
        }

        CloudDatabase &cloud = m_cloud->trusted();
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
        // The run must have exercised what it claims to, or a green result says nothing. A shorter
        // run is held to its share of what the full one must meet.
        int faults = 0, commits = 0;
        for (auto &till : m_tills) {
            faults += till->flaky().faults;
            commits += till->flaky().commits;
        }
        const auto share = [this](int full) { return full * m_steps / kSteps; };
        EXPECT_GT(faults, share(50));
        EXPECT_GT(m_restarts, share(5));
        EXPECT_GT(m_model.discardedCount(), share(3));
        EXPECT_GT(present, share(200));
        EXPECT_GT(m_clockSetBack, 0);
        EXPECT_GE(m_refusals, 2);
        EXPECT_GT(m_requeued, 0);
        EXPECT_GT(m_reusedNames, 0);
        EXPECT_GT(m_abandonedSales, 0);
        EXPECT_GT(m_hangs, 0);
        EXPECT_GT(m_twoSalesOpen, 0);
        std::cout << "  " << m_model.opCount() << " changes, " << present << " documents, " << commits << " commits, " << faults << " faults ("
                  << m_hangs << " unanswered), " << m_restarts << " restarts (" << m_abandonedSales
                  << " sales left open), " << m_model.discardedCount() << " discarded batches, " << m_requeued
                  << " dead letters requeued, " << m_reusedNames << " sale names used again, " << m_twoSalesOpen
                  << " times two sales open, clock set back " << m_clockSetBack << " times, fake time "
                  << m_clock.now().millisSince(m_startedAt) / 1000 << " s\n";
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(m_rng) < p; }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    SyncTransaction queue(int i, SyncOperation op, const QString &collection, const QString &doc, const QVariantMap &data,
                          ModelOp modelOp, TillState::Saga *saga = nullptr)
    {
        SyncService::QueueOptions options;
        if (saga)
            options.batch = saga->batch;
        modelOp.path = collection + u'/' + doc;
        m_model.touch(modelOp.path);
        if (saga)
            saga->ops.push_back(std::move(modelOp));
        else
            m_model.record(std::move(modelOp));
        return m_tills[i]->engine().queueTransaction(op, kShop, collection, doc, data, options);
    }

    void addClient(int i)
    {
        TillState &s = m_states[i];
        const QString id = u"t%1-c%2"_s.arg(i).arg(s.nextClient++);
        const QVariantMap fields{{u"name"_s, QString(u"زبون "_s + id)}, {u"till"_s, i}, {u"v"_s, pick(1000)}};
        queue(i, SyncOperation::add, u"clients"_s, id, fields,
              ModelOp{{}, ModelOp::Kind::Add, fields, {}, true});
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
        queue(i, SyncOperation::update, u"clients"_s, id, data,
              ModelOp{{}, ModelOp::Kind::Update, fields, increments, true});
    }

    void deleteClient(int i)
    {
        TillState &s = m_states[i];
        if (s.liveClients.isEmpty())
            return;
        const QString id = s.liveClients.takeAt(pick(static_cast<int>(s.liveClients.size())));
        queue(i, SyncOperation::delete_, u"clients"_s, id, {}, ModelOp{{}, ModelOp::Kind::Delete, {}, {}, false});
    }

    void changeStock(int i)
    {
        const qint64 amount = chance(0.7) ? -(1 + pick(5)) : 1 + pick(20);
        const SyncOperation op = chance(0.5) ? SyncOperation::update : SyncOperation::updateProductStock;
        queue(i, op, u"products"_s, productId(pick(kProducts)), {{u"stock"_s, incrementMarker(amount)}},
              ModelOp{{}, ModelOp::Kind::Update, {}, {{u"stock"_s, amount}}, true});
    }


    // One step of a sale: open one (a second may be open beside the first, a cart left while a
    // quick sale is rung up), add a stock change, a movement or the client's debt, or close it by
    // commit or discard.
    void sagaStep(int i)
    {
        TillState &s = m_states[i];
        if (s.sagas.empty() || (s.sagas.size() < 2 && chance(0.25))) {
            const QString saleId = u"t%1-s%2"_s.arg(i).arg(s.nextSale);
            // Sale names repeat, as a caller that numbers its sales per day would reuse them.
            const QString name = u"sale-t%1-%2"_s.arg(i).arg(s.nextSale % 4);
            if (m_tills[i]->engine().isBatchOpen(name))
                return;
            if (s.nextSale >= 4)
                ++m_reusedNames;
            ++s.nextSale;
            s.sagas.push_back(TillState::Saga{m_tills[i]->engine().beginBatch(name), saleId, {}});
            if (s.sagas.size() == 2)
                ++m_twoSalesOpen;
            const QVariantMap fields{{u"total"_s, 1000 * (1 + pick(50))}, {u"till"_s, i}};
            queue(i, SyncOperation::addSale, u"sales"_s, saleId, fields, ModelOp{{}, ModelOp::Kind::Add, fields, {}, false},
                  &s.sagas.back());
            return;
        }
        const int which = pick(static_cast<int>(s.sagas.size()));
        TillState::Saga &saga = s.sagas[static_cast<size_t>(which)];
        if (saga.ops.size() >= 2 && chance(0.3))
            return endSaga(i, which, chance(0.75));
        const int kind = pick(3);
        if (kind == 0) {
            const qint64 q = 1 + pick(4);
            queue(i, SyncOperation::update, u"products"_s, productId(pick(kProducts)), {{u"stock"_s, incrementMarker(-q)}},
                  ModelOp{{}, ModelOp::Kind::Update, {}, {{u"stock"_s, -q}}, false}, &saga);
        } else if (kind == 1) {
            const QString id = u"t%1-m%2"_s.arg(i).arg(s.nextMovement++);
            const QVariantMap fields{{u"productId"_s, productId(pick(kProducts))}, {u"quantity"_s, -(1 + pick(4))},
                                     {u"saleId"_s, saga.saleId}};
            queue(i, SyncOperation::addInventoryMovement, u"inventoryMovements"_s, id, fields,
                  ModelOp{{}, ModelOp::Kind::Add, fields, {}, false}, &saga);
        } else {
            if (s.liveClients.isEmpty() || chance(0.3))
                addClient(i);  // a new customer made during the sale, outside its batch
            const QString client = s.liveClients.at(pick(static_cast<int>(s.liveClients.size())));
            const qint64 debt = 250 * (1 + pick(8));
            const QVariantMap fields{{u"lastSaleId"_s, saga.saleId}};
            QVariantMap data = fields;
            data.insert(u"debt"_s, incrementMarker(debt));
            queue(i, SyncOperation::update, u"clients"_s, client, data,
                  ModelOp{{}, ModelOp::Kind::Update, fields, {{u"debt"_s, debt}}, false}, &saga);
        }
    }

    void endSaga(int i, int which, bool commit)
    {
        TillState &s = m_states[i];
        TillState::Saga saga = std::move(s.sagas[static_cast<size_t>(which)]);
        s.sagas.erase(s.sagas.begin() + which);
        if (commit) {
            m_tills[i]->engine().commitBatch(saga.batch);
            for (ModelOp &op : saga.ops)
                m_model.record(std::move(op));
        } else {
            m_tills[i]->engine().discardBatch(saga.batch);
            m_model.discarded();
        }
    }

    void restart(int i)
    {
        ++m_restarts;
        m_tills[i]->restart();
        // A sale open when the till went down can't be committed any more; nobody here rolls it
        // back: the restarted engine must show it on its own.
        for (const TillState::Saga &saga : m_states[i].sagas) {
            m_states[i].abandoned.insert(saga.batch.token);
            ++m_abandonedSales;
        }
        m_states[i].sagas.clear();
    }

    // What the sync screen's requeue does for every dead letter of the till.
    void requeueDeadLetters(int i)
    {
        Till &till = *m_tills[i];
        const auto dead = till.deadLetters().deadLetters();
        if (dead.isEmpty())
            return;
        for (const QVariantMap &letter : dead) {
            till.deadLetters().requeueFromDeadLetter(letter.value(u"id"_s).toString());
            ++m_requeued;
        }
        startDetached([](SyncService &engine) -> QCoro::Task<void> { co_await engine.triggerRetryProcessing(); }(till.engine()),
                      u"test: requeue"_s);
    }

    // The cloud refuses every write of the till until a record made in that time has run out of
    // attempts and become a dead letter, as an account whose rights were lost for a while sees.
    // A record refused at every attempt that never becomes a dead letter is an engine fault.
    void refuseEverything(int i)
    {
        Till &till = *m_tills[i];
        till.setNetwork(true);
        m_states[i].refuseAll = true;
        addClient(i);
        const QString client = m_states[i].liveClients.last();
        changeStock(i);
        const auto deadLettered = [&] {
            for (const QVariantMap &letter : till.deadLetters().deadLetters()) {
                if (letter.value(u"documentId"_s).toString() == client)
                    return true;
            }
            return false;
        };
        const Timestamp since = m_clock.now();
        while (!deadLettered() && m_clock.now().millisSince(since) < std::chrono::milliseconds(kRefusalBound).count())
            runToNextTimer();
        EXPECT_TRUE(deadLettered()) << "client " << client.toStdString() << " refused at every attempt for "
                                    << m_clock.now().millisSince(since) / 1000 << " s is no dead letter";
        m_states[i].refuseAll = false;
        ++m_refusals;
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
        else if (roll < 945) {
            // The till's clock is set back (a wrong date corrected, a dead clock battery).
            m_clock.setNow(m_clock.now().addSeconds(-(60 + pick(3600))));
            ++m_clockSetBack;
        } else if (roll < 955)
            requeueDeadLetters(i);
        else if (roll < 956)
            refuseEverything(i);
        // The event loop runs between the till's actions, as it does between a cashier's clicks.
        if (chance(0.5))
            QCoreApplication::processEvents();
    }

    FakeClock m_clock;
    Timestamp m_startedAt = m_clock.now();
    std::mt19937_64 m_rng;
    std::unique_ptr<TillCloud> m_cloud;
    std::array<test::FastTempDir, 2> m_storeDirs;
    std::array<TillState, 2> m_states;
    std::vector<std::unique_ptr<Till>> m_tills;
    std::map<QString, QVariantMap> m_seeded;
    Model m_model;
    int m_steps = kSteps;
    int m_restarts = 0;
    int m_clockSetBack = 0;
    int m_requeued = 0;
    int m_refusals = 0;
    int m_reusedNames = 0;
    int m_abandonedSales = 0;
    int m_hangs = 0;
    int m_twoSalesOpen = 0;
};

} // namespace

void runTwoTills(int steps, const QString &emulatorHost = {})
{
    const std::uint64_t seed = seedFromEnvironment();
    std::cout << "sync property seed " << seed << " (replay another with NORVALE_SYNC_SEED=<n>)\n";
    SCOPED_TRACE("NORVALE_SYNC_SEED=" + std::to_string(seed));
    SyncPropertyRun run(seed, emulatorHost);
    run.run(steps);
    ASSERT_TRUE(run.drained()) << "the tills never finished sending";
    run.check();
}

TEST(SyncPropertyTest, TwoTillsUnderFaultsReachTheCloudExactlyOnce)
{
    runTwoTills(kSteps);
}

TEST(SyncPropertyTest, TwoTillsUnderFaultsReachTheFirestoreEmulatorExactlyOnce)
{
    const test::EmulatorHost emulator = test::firestoreEmulator();
    if (emulator.host.isEmpty())
        GTEST_SKIP() << "Firestore emulator absent: " << emulator.whyNot.toStdString();
    runTwoTills(kEmulatorSteps, emulator.host);
}
