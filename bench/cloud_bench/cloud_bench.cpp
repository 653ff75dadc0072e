// The embedded cloud beside raw SQLite doing the same work: 10,000 document writes, an equality
// query with limit 100 over 100,000 documents, and listener latency from write to callback.
// Then the Firebase backend on the Firestore emulator beside the embedded backend in the same run:
// 1,000 writes one by one and as batches of 100, an equality query with limit 100 over 10,000
// documents, and listener latency (polled, and on the Listen stream); each reported as a ratio to
// the embedded backend. The emulator
// is the one NORVALE_FIRESTORE_EMULATOR_HOST names, or one started here and stopped at the end.
#include "../support/bench_figures.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/cloud/embedded/embedded_value_codec.h"
#include "core/cloud/firebase/firebase_http.h"
#include "core/cloud/firebase/firebase_settings.h"
#include "core/cloud/firebase/firestore_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

// 100,000 documents over 100 categories leave 1,000 in each, so a query on one category with limit
// 100 is cut off by the limit.
constexpr int kWrites = 10'000;
constexpr int kQueryDocs = 100'000;
constexpr int kCategories = 100;

// Per benchmark: the seconds of each of its runs.
std::map<std::string, std::vector<double>> g_seconds;

// Derives the fields from i alone, so both sides of a comparison store the same data. Product 142
// gets category "c42", stock 142 and price 1142.0.
QVariantMap product(int i)
{
    return {{u"name"_s, QString(u"Product "_s + QString::number(i))},
            {u"category"_s, QString(u"c"_s + QString::number(i % kCategories))},
            {u"stock"_s, qint64(i % 500)},
            {u"price"_s, 1000.0 + i},
            {u"active"_s, true}};
}

// Pads to seven digits so that text order is number order: 42 gives "p0000042", which sorts before
// "p0000100". This holds up to 9,999,999.
QString docId(int i)
{
    return QStringLiteral("p%1").arg(i, 7, 10, QChar(u'0'));
}

// Raw SQLite with the same file settings as the embedded server and the same JSON text.
class RawStore {
public:
    explicit RawStore(const QString &folder)
    {
        const QByteArray file = QFile::encodeName(QDir(folder).filePath(u"raw.sqlite3"_s));
        sqlite3_open(file.constData(), &m_db);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        // WITHOUT ROWID stores the rows in the primary key's own tree, so there is no second tree
        // for a write to update besides the category index below.
        exec("CREATE TABLE docs(parent TEXT NOT NULL, doc_id TEXT NOT NULL, category TEXT, data TEXT NOT NULL,"
             " PRIMARY KEY(parent, doc_id)) WITHOUT ROWID");
        // Equality on parent and category leaves the entries sorted by doc_id, so the query needs
        // no sort step and can stop at its 100th row.
        exec("CREATE INDEX docs_by_category ON docs(parent, category, doc_id)");
        sqlite3_prepare_v2(m_db, "INSERT OR REPLACE INTO docs(parent, doc_id, category, data) VALUES(?1, ?2, ?3, ?4)", -1, &m_insert, nullptr);
        // INDEXED BY makes the prepare fail if the index can't serve the query, so a schema change
        // can't silently turn this into a table scan.
        sqlite3_prepare_v2(m_db, "SELECT doc_id, data FROM docs INDEXED BY docs_by_category WHERE parent = ?1 AND category = ?2 ORDER BY doc_id LIMIT 100", -1, &m_query, nullptr);
    }
    // Both statements go before the connection: sqlite3_close refuses to close while a prepared
    // statement is still alive.
    ~RawStore()
    {
        sqlite3_finalize(m_insert);
        sqlite3_finalize(m_query);
        sqlite3_close(m_db);
    }
    void exec(const char *sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    // Runs the prepared insert once. Outside a BEGIN each call is a transaction of its own, with
    // its own commit; between BEGIN and COMMIT the calls share one.
    void insert(const QByteArray &parent, const QByteArray &id, const QByteArray &category, const QByteArray &json)
    {
        // SQLITE_TRANSIENT has SQLite copy the bytes during the bind, so callers may pass
        // temporaries.
        sqlite3_bind_text(m_insert, 1, parent.constData(), int(parent.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_insert, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_insert, 3, category.constData(), int(category.size()), SQLITE_TRANSIENT);
        // Bound as a blob, which a TEXT column stores unconverted; query() reads it back with
        // sqlite3_column_blob.
        sqlite3_bind_blob(m_insert, 4, json.constData(), int(json.size()), SQLITE_TRANSIENT);
        sqlite3_step(m_insert);
        // A stepped statement must be reset before its parameters can be bound again by the next
        // call.
        sqlite3_reset(m_insert);
    }
    // Returns the number of rows decoded. The loop ends on any result other than a row, errors
    // included, so the caller compares the count with the one it expects.
    int query(const QByteArray &parent, const QByteArray &category)
    {
        sqlite3_bind_text(m_query, 1, parent.constData(), int(parent.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_query, 2, category.constData(), int(category.size()), SQLITE_TRANSIENT);
        int rows = 0;
        while (sqlite3_step(m_query) == SQLITE_ROW) {
            // Decode as the embedded store does, so both sides hand back maps.
            const auto *p = static_cast<const char *>(sqlite3_column_blob(m_query, 1));
            // The QByteArray copies the column's bytes, because SQLite's pointer is valid only
            // until the next step or reset.
            benchmark::DoNotOptimize(embedded_codec::decodeDocument(QByteArray(p, sqlite3_column_bytes(m_query, 1))));
            ++rows;
        }
        // Ends the read and rewinds the statement for the next call's binds.
        sqlite3_reset(m_query);
        return rows;
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    sqlite3_stmt *m_query = nullptr;
};

// An embedded server and one client of it in a temporary folder. The member order matters: the
// folder must exist before the server and the context take its path, and since members are
// destroyed in reverse, it is removed after everything that uses it.
struct Cloud {
    QTemporaryDir dir;
    EmbeddedDatabaseServer server{dir.path()};
    EmbeddedBackendContext context{dir.path()};
    EmbeddedCloudDatabase db{server, context, Clock::system(), EmbeddedCloudDatabase::Access::Trusted};
};

// Hands one run's time to the benchmark library, and keeps it under a name for main's figures. The
// name must match the one main looks up, or the figure there gets no samples.
void record(benchmark::State &state, const std::string &name, double seconds)
{
    state.SetIterationTime(seconds);
    g_seconds[name].push_back(seconds);
}

// The steady clock doesn't jump when the system time is set, so a difference is the time that
// really passed.
double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each run gets a new store, so no run writes over the documents of the one before. Only the
// writes are timed; creating and removing the store falls outside the measured span.
void BM_Writes_Embedded(benchmark::State &state)
{
    for (auto _ : state) {
        Cloud cloud;
        const CloudPath collection = CloudPath::parse(u"shops/s1/products");
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kWrites; ++i)
            norvale::waitFor(cloud.db.set(collection.child(docId(i)), product(i)));
        record(state, "writes_embedded", since(start));
    }
}

// There is no BEGIN here, so each insert commits by itself, to match the embedded side's writes
// awaited one by one. Building the product and encoding it are inside the timed loop.
void BM_Writes_RawSqlite(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        RawStore raw(dir.path());
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kWrites; ++i) {
            const QVariantMap p = product(i);
            raw.insert("shops/s1/products", docId(i).toUtf8(), p.value(u"category"_s).toString().toUtf8(),
                       embedded_codec::encodeDocument(p));
        }
        record(state, "writes_raw", since(start));
    }
}

// Seeds the store once with 100 batches of 1,000 documents, then times only the queries. Batch b =
// 2 holds products 2,000 to 2,999.
void BM_IndexedQuery_Embedded(benchmark::State &state)
{
    Cloud cloud;
    for (int b = 0; b < kQueryDocs / 1000; ++b) {
        WriteBatch batch;
        for (int i = b * 1000; i < (b + 1) * 1000; ++i)
            batch.set(CloudPath::parse(QString(u"shops/s1/products/"_s + docId(i))), product(i));
        norvale::waitFor(cloud.db.commit(batch));
    }
    const CloudQuery q = CloudQuery::collection(u"shops/s1/products").where(u"category", FilterOp::Equal, u"c42"_s).limit(100);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QuerySnapshot result = norvale::waitFor(cloud.db.get(q));
        // The time is taken before the size check, so the check isn't measured.
        const double s = since(start);
        if (result.size() != 100)
            state.SkipWithError("wrong result size");
        g_seconds["query_embedded"].push_back(s);
        state.SetIterationTime(s);
    }
}

void BM_IndexedQuery_RawSqlite(benchmark::State &state)
{
    QTemporaryDir dir;
    RawStore raw(dir.path());
    // One transaction around the seeding replaces 100,000 commits with one. It isn't part of the
    // measured time.
    raw.exec("BEGIN");
    for (int i = 0; i < kQueryDocs; ++i) {
        const QVariantMap p = product(i);
        raw.insert("shops/s1/products", docId(i).toUtf8(), p.value(u"category"_s).toString().toUtf8(), embedded_codec::encodeDocument(p));
    }
    raw.exec("COMMIT");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Products 42, 142, 242 and so on match, 1,000 in all. In doc_id order the limit keeps
        // those from 42 to 9942.
        const int rows = raw.query("shops/s1/products", "c42");
        const double s = since(start);
        if (rows != 100)
            state.SkipWithError("wrong result size");
        g_seconds["query_raw"].push_back(s);
        state.SetIterationTime(s);
    }
}

// From the moment the commit is done to the listener's callback, and the whole write beside it.
void BM_ListenerLatency(benchmark::State &state)
{
    QTemporaryDir dir;
    EmbeddedDatabaseServer server(dir.path());
    // The two marks of one delivery: the server's signal sets the first, the listener's callback
    // the second. Both lambdas hold these locals by reference, so the locals must outlive the
    // connection and the listener.
    std::chrono::steady_clock::time_point committed;
    std::chrono::steady_clock::time_point delivered;
    // Connected before any client, so it runs first: the moment the commit is on disk.
    QObject::connect(&server, &EmbeddedDatabaseServer::committed, &server,
                     [&] { committed = std::chrono::steady_clock::now(); }, Qt::DirectConnection);
    EmbeddedBackendContext context(dir.path());
    EmbeddedCloudDatabase db(server, context, Clock::system(), EmbeddedCloudDatabase::Access::Trusted);
    struct {
        EmbeddedCloudDatabase &db;
    } cloud{db};
    const CloudPath path = CloudPath::parse(u"shops/s1/products/watched");
    int deliveries = 0;
    // reg is held until the function returns, so it spans the whole loop.
    auto reg = cloud.db.listen(path, [&](const DocumentSnapshot &) {
        delivered = std::chrono::steady_clock::now();
        ++deliveries;
    }, [](const CloudError &) {});
    // Lets events queued by the listen call run before the first count is read, so they aren't
    // taken for the first write's delivery.
    QCoreApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        const int before = deliveries;
        norvale::waitFor(cloud.db.set(path, product(n)));
        // Exactly one callback must have run by the time the awaited write returns. None would
        // leave an old mark in delivered, and two would make it unclear which one was timed.
        if (deliveries != before + 1)
            state.SkipWithError("no delivery");
        const double s = std::chrono::duration<double>(delivered - committed).count();
        g_seconds["listener"].push_back(s);
        ++n;
        state.SetIterationTime(s);
    }
}

// The Firestore emulator for the comparison: its host, empty when it can't be had.
QString g_emulatorHost;
// The process id of the emulator script started here. It stays 0 when the environment names a
// host, so main doesn't stop an emulator it didn't start.
qint64 g_emulatorWatcher = 0;

// Smaller sizes for the runs against the emulator. 10,000 documents over 100 categories leave
// exactly 100 in "c42", just enough for the limit of 100; with fewer documents the size check
// would fail.
constexpr int kCompareWrites = 1'000;
constexpr int kCompareBatch = 100;
constexpr int kCompareQueryDocs = 10'000;

// Sets g_emulatorHost to the host from the environment, or to that of an emulator started on a
// free port. On any failure the host stays empty, which is what makes the Firestore benchmarks
// skip themselves.
void startEmulator()
{
    g_emulatorHost = qEnvironmentVariable("NORVALE_FIRESTORE_EMULATOR_HOST");
    if (!g_emulatorHost.isEmpty())
        return;
    QTcpServer probe;
    // Port 0 asks the system for a free port. The probe then closes, so that the emulator can bind
    // the same number.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return;
    const quint16 port = probe.serverPort();
    probe.close();
    const QString source = QString::fromUtf8(NORVALE_SOURCE_DIR);
    const QStringList args{QString::number(port), source + u"/firestore.rules"_s, QString::number(QCoreApplication::applicationPid())};
    if (!QProcess::startDetached(source + u"/scripts/firestore-emulator"_s, args, QString(), &g_emulatorWatcher))
        return;
    QElapsedTimer waited;
    waited.start();
    // Tries to connect for up to 90 seconds, as the script returns from its start before the port
    // is open. If time runs out the host stays empty, but the process id is kept, so main still
    // stops the script.
    while (waited.elapsed() < 90'000) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(300)) {
            g_emulatorHost = u"127.0.0.1:"_s + QString::number(port);
            return;
        }
        // A refused connection comes back at once; the pause keeps the loop from spinning.
        QThread::msleep(300);
    }
}

// One project of its own on the emulator, past the rules (the emulator's "owner" bearer).
struct FirestoreCloud {
    explicit FirestoreCloud(FirestoreDatabase::Options options = freshProject(false))
        : db(std::move(options), http, [](bool) -> QCoro::Task<QString> { co_return QStringLiteral("owner"); })
    {
    }
    // Declared before db, whose constructor takes it, and therefore destroyed after it.
    FirebaseHttp http;
    FirestoreDatabase db;

    // Listeners poll every 50 ms unless `listenStream`, which takes the Listen stream as the
    // application does (where this build has it).
    static FirestoreDatabase::Options freshProject(bool listenStream = false)
    {
        FirebaseSettings settings;
        // A random 64-bit number in base 36 gives each call a different project, so a run starts
        // with no documents from another. Firebase's tools treat project ids that begin with
        // "demo-" as having no real project behind them.
        settings.projectId = u"demo-bench-"_s + QString::number(QRandomGenerator::global()->generate64(), 36);
        settings.firestoreEmulatorHost = g_emulatorHost;
        return {settings.firestoreBase(), settings.databaseName(), std::chrono::milliseconds(50), listenStream};
    }
};

// Returns false after marking the benchmark as skipped; the caller must then return without
// entering its loop.
bool needEmulator(benchmark::State &state)
{
    if (g_emulatorHost.isEmpty()) {
        state.SkipWithError("Firestore emulator absent (gcloud and google-cloud-cli-firestore-emulator)");
        return false;
    }
    return true;
}

// Times one whole run of 1,000 awaited writes and records it once. The caller owns the benchmark
// loop and passes a new database for each run.
void writeOneByOne(benchmark::State &state, CloudDatabase &db, const std::string &name)
{
    const CloudPath collection = CloudPath::parse(u"shops/s1/products");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCompareWrites; ++i)
        norvale::waitFor(db.set(collection.child(docId(i)), product(i)));
    record(state, name, since(start));
}

// Writes the same documents as writeOneByOne in 10 commits: batch 0 holds products 0 to 99, batch
// 9 holds 900 to 999. Filling the batches is part of the time.
void writeInBatches(benchmark::State &state, CloudDatabase &db, const std::string &name)
{
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < kCompareWrites / kCompareBatch; ++b) {
        WriteBatch batch;
        for (int i = b * kCompareBatch; i < (b + 1) * kCompareBatch; ++i)
            batch.set(CloudPath::parse(QString(u"shops/s1/products/"_s + docId(i))), product(i));
        norvale::waitFor(db.commit(batch));
    }
    record(state, name, since(start));
}

// Unlike the write helpers, this one runs the benchmark loop itself, so that the 20 seeding
// batches of 500 are written once and stay out of the timings.
void queryLimit100(benchmark::State &state, CloudDatabase &db, const std::string &name)
{
    for (int b = 0; b < kCompareQueryDocs / 500; ++b) {
        WriteBatch batch;
        for (int i = b * 500; i < (b + 1) * 500; ++i)
            batch.set(CloudPath::parse(QString(u"shops/s1/products/"_s + docId(i))), product(i));
        norvale::waitFor(db.commit(batch));
    }
    const CloudQuery q = CloudQuery::collection(u"shops/s1/products").where(u"category", FilterOp::Equal, u"c42"_s).limit(100);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QuerySnapshot result = norvale::waitFor(db.get(q));
        if (result.size() != 100)
            state.SkipWithError("wrong result size");
        record(state, name, since(start));
    }
}

// From the start of another client's write to the callback (the embedded backend delivers inside
// the write's commit, so its end can't be the mark).
void listenerLatency(benchmark::State &state, CloudDatabase &writer, CloudDatabase &listener, const std::string &name)
{
    const CloudPath path = CloudPath::parse(u"shops/s1/products/watched");
    // The document exists before the listener starts, so the first snapshot shows stored data.
    norvale::waitFor(writer.set(path, product(0)));
    int deliveries = 0;
    std::chrono::steady_clock::time_point delivered;
    auto reg = listener.listen(path, [&](const DocumentSnapshot &) {
        delivered = std::chrono::steady_clock::now();
        ++deliveries;
    }, [](const CloudError &) {});
    QElapsedTimer first;
    first.start();
    // Waits up to 10 seconds for the first snapshot. Otherwise it could arrive during the loop and
    // be counted as the first write's delivery.
    while (deliveries == 0 && first.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    int n = 0;
    for (auto _ : state) {
        const int before = deliveries;
        const auto written = std::chrono::steady_clock::now();
        // The counter is raised first, so the first timed write stores product(1) and differs from
        // the seeded product(0); each later write changes the data too.
        norvale::waitFor(writer.set(path, product(++n)));
        QElapsedTimer waited;
        waited.start();
        // Events must be processed for a later callback to run. If it already ran during the
        // write, the loop is not entered.
        while (deliveries == before && waited.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (deliveries == before) {
            state.SkipWithError("no delivery");
            // Without a new callback, delivered still holds the time of an earlier one, and the
            // difference below would be negative.
            break;
        }
        const double s = std::chrono::duration<double>(delivered - written).count();
        g_seconds[name].push_back(s);
        state.SetIterationTime(s);
    }
}

void BM_Compare_Writes_Embedded(benchmark::State &state)
{
    for (auto _ : state) {
        Cloud cloud;
        writeOneByOne(state, cloud.db, "cmp_writes_embedded");
    }
}

void BM_Compare_Writes_Firestore(benchmark::State &state)
{
    if (!needEmulator(state))
        return;
    for (auto _ : state) {
        FirestoreCloud cloud;
        writeOneByOne(state, cloud.db, "cmp_writes_firestore");
    }
}

void BM_Compare_Batches_Embedded(benchmark::State &state)
{
    for (auto _ : state) {
        // Created inside the loop but before the helper starts its clock, so setup isn't timed.
        Cloud cloud;
        writeInBatches(state, cloud.db, "cmp_batches_embedded");
    }
}

void BM_Compare_Batches_Firestore(benchmark::State &state)
{
    if (!needEmulator(state))
        return;
    for (auto _ : state) {
        FirestoreCloud cloud;
        writeInBatches(state, cloud.db, "cmp_batches_firestore");
    }
}

void BM_Compare_Query_Embedded(benchmark::State &state)
{
    Cloud cloud;
    queryLimit100(state, cloud.db, "cmp_query_embedded");
}

void BM_Compare_Query_Firestore(benchmark::State &state)
{
    if (!needEmulator(state))
        return;
    FirestoreCloud cloud;
    queryLimit100(state, cloud.db, "cmp_query_firestore");
}

void BM_Compare_Listener_Embedded(benchmark::State &state)
{
    Cloud cloud;
    // A second context on the same folder, and a second database on the same server, make the
    // writer another client than the listener.
    EmbeddedBackendContext other(cloud.dir.path());
    EmbeddedCloudDatabase writer(cloud.server, other, Clock::system(), EmbeddedCloudDatabase::Access::Trusted);
    listenerLatency(state, writer, cloud.db, "cmp_listener_embedded");
}

void BM_Compare_Listener_Firestore(benchmark::State &state)
{
    if (!needEmulator(state))
        return;
    // Both clients get copies of one set of options, so they share a project. Two default-built
    // ones would each make their own random project, and the listener would not see the writes.
    const FirestoreDatabase::Options project = FirestoreCloud::freshProject();
    FirestoreCloud listening(project);
    FirestoreCloud writing(project);
    listenerLatency(state, writing.db, listening.db, "cmp_listener_firestore");
}

void BM_Compare_Listener_FirestoreStream(benchmark::State &state)
{
    if (!needEmulator(state))
        return;
    // Skipping here leaves this benchmark's samples empty, and main then omits its ratio.
    if (!FirestoreDatabase::hasListenStream()) {
        state.SkipWithError("this build has no Listen stream");
        return;
    }
    const FirestoreDatabase::Options project = FirestoreCloud::freshProject(true);
    FirestoreCloud listening(project);
    FirestoreCloud writing(project);
    listenerLatency(state, writing.db, listening.db, "cmp_listener_stream");
}

// Manual time makes the library report what SetIterationTime was given. The iteration counts are
// fixed, so it makes no trial runs that would add samples to g_seconds, and the two sides of a
// ratio have equal counts to be paired by run.
BENCHMARK(BM_Writes_Embedded)->Iterations(bench::kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Writes_RawSqlite)->Iterations(bench::kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexedQuery_Embedded)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexedQuery_RawSqlite)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListenerLatency)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Compare_Writes_Embedded)->Iterations(bench::kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compare_Writes_Firestore)->Iterations(bench::kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compare_Batches_Embedded)->Iterations(bench::kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compare_Batches_Firestore)->Iterations(bench::kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compare_Query_Embedded)->Iterations(50)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Compare_Query_Firestore)->Iterations(50)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Compare_Listener_Embedded)->Iterations(50)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Compare_Listener_Firestore)->Iterations(50)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Compare_Listener_FirestoreStream)->Iterations(50)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Must come after the application object, whose process id it passes on, and before the
    // benchmarks, which read the host it sets.
    startEmulator();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The figures below need only the recorded seconds, so the emulator can be stopped before they
    // are printed.
    if (g_emulatorWatcher)
        ::kill(pid_t(g_emulatorWatcher), SIGTERM);
    // One figure of a backend's own runs, in the unit asked for.
    const auto figure = [](const char *what, const char *name, double target, const char *unit, double scale) {
        bench::Figure f("cloud_bench", what, target, unit);
        // Scales the seconds to the figure's unit: 0.012 with a scale of 1e3 is added as 12 ms. A
        // name with no runs, as when a filter left its benchmark out, yields an empty list.
        for (const double seconds : g_seconds[name])
            f.add(seconds * scale);
        f.report();
    };
    // The ratio of the i-th run of one side to the i-th of the other.
    const auto ratio = [](const std::string &what, const char *a, const char *b, double target) {
        bench::Figure f("cloud_bench", what, target, "x");
        // Either lookup may insert an empty entry. References into a std::map survive insertions,
        // so x stays valid while y is looked up.
        const std::vector<double> &x = g_seconds[a], &y = g_seconds[b];
        // Pairs the runs up to the shorter list and leaves out a pair whose divisor is zero. Runs
        // of 0.030 s and 0.010 s give a ratio of 3.
        for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
            if (y[i] > 0)
                f.add(x[i] / y[i]);
        }
        f.report();
    };
    ratio("10,000 writes on the embedded cloud, against raw SQLite", "writes_embedded", "writes_raw", 3);
    figure("10,000 writes on the embedded cloud", "writes_embedded", bench::kNoTarget, "ms", 1e3);
    figure("the same on raw SQLite", "writes_raw", bench::kNoTarget, "ms", 1e3);
    figure("an equality query with limit 100 over 100,000 documents on the embedded cloud", "query_embedded", 5, "ms", 1e3);
    ratio("the same query, against raw SQLite", "query_embedded", "query_raw", bench::kNoTarget);
    figure("listener latency, commit to callback", "listener", 1000, "us", 1e6);
    // Ends before the comparison ratios, which would have no Firestore samples. A missing emulator
    // is not an error, so the exit code is 0.
    if (g_emulatorHost.isEmpty()) {
        std::printf("\nFirestore emulator absent: no comparison with the Firebase backend (skipped)\n");
        return 0;
    }
    const std::string writes = std::to_string(kCompareWrites);
    // The Firestore side is the dividend here and in the ratios below, so a value above 1 means
    // that the emulator took longer than the embedded backend.
    ratio("Firestore emulator against the embedded cloud: " + writes + " writes one by one", "cmp_writes_firestore",
          "cmp_writes_embedded", bench::kNoTarget);
    ratio("the same: " + writes + " writes in batches of " + std::to_string(kCompareBatch), "cmp_batches_firestore",
          "cmp_batches_embedded", bench::kNoTarget);
    ratio("the same: an equality query with limit 100 over " + std::to_string(kCompareQueryDocs) + " documents",
          "cmp_query_firestore", "cmp_query_embedded", bench::kNoTarget);
    ratio("the same: listener latency, polled every 50 ms", "cmp_listener_firestore", "cmp_listener_embedded", bench::kNoTarget);
    // Empty when the build has no Listen stream or the benchmark wasn't run; the ratio is then
    // left out rather than reported without samples.
    if (!g_seconds["cmp_listener_stream"].empty())
        ratio("the same: listener latency on the Listen stream", "cmp_listener_stream", "cmp_listener_embedded", bench::kNoTarget);
    return 0;
}
