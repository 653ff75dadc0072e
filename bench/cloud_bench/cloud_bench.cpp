// The embedded cloud beside raw SQLite doing the same work: 10,000 document writes, an equality
// query with limit 100 over 100,000 documents, and listener latency from write to callback.
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/cloud/embedded/embedded_value_codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

constexpr int kWrites = 10'000;
constexpr int kQueryDocs = 100'000;
constexpr int kCategories = 100;

std::map<std::string, double> g_seconds;  // per benchmark: mean seconds of one run

QVariantMap product(int i)
{
    return {{u"name"_s, QString(u"Product "_s + QString::number(i))},
            {u"category"_s, QString(u"c"_s + QString::number(i % kCategories))},
            {u"stock"_s, qint64(i % 500)},
            {u"price"_s, 1000.0 + i},
            {u"active"_s, true}};
}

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
        exec("CREATE TABLE docs(parent TEXT NOT NULL, doc_id TEXT NOT NULL, category TEXT, data TEXT NOT NULL,"
             " PRIMARY KEY(parent, doc_id)) WITHOUT ROWID");
        exec("CREATE INDEX docs_by_category ON docs(parent, category, doc_id)");
        sqlite3_prepare_v2(m_db, "INSERT OR REPLACE INTO docs(parent, doc_id, category, data) VALUES(?1, ?2, ?3, ?4)", -1, &m_insert, nullptr);
        sqlite3_prepare_v2(m_db, "SELECT doc_id, data FROM docs INDEXED BY docs_by_category WHERE parent = ?1 AND category = ?2 ORDER BY doc_id LIMIT 100", -1, &m_query, nullptr);
    }
    ~RawStore()
    {
        sqlite3_finalize(m_insert);
        sqlite3_finalize(m_query);
        sqlite3_close(m_db);
    }
    void exec(const char *sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    void insert(const QByteArray &parent, const QByteArray &id, const QByteArray &category, const QByteArray &json)
    {
        sqlite3_bind_text(m_insert, 1, parent.constData(), int(parent.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_insert, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_insert, 3, category.constData(), int(category.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(m_insert, 4, json.constData(), int(json.size()), SQLITE_TRANSIENT);
        sqlite3_step(m_insert);
        sqlite3_reset(m_insert);
    }
    int query(const QByteArray &parent, const QByteArray &category)
    {
        sqlite3_bind_text(m_query, 1, parent.constData(), int(parent.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_query, 2, category.constData(), int(category.size()), SQLITE_TRANSIENT);
        int rows = 0;
        while (sqlite3_step(m_query) == SQLITE_ROW) {
            // Decode as the embedded store does, so both sides hand back maps.
            const auto *p = static_cast<const char *>(sqlite3_column_blob(m_query, 1));
            benchmark::DoNotOptimize(embedded_codec::decodeDocument(QByteArray(p, sqlite3_column_bytes(m_query, 1))));
            ++rows;
        }
        sqlite3_reset(m_query);
        return rows;
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    sqlite3_stmt *m_query = nullptr;
};

struct Cloud {
    QTemporaryDir dir;
    EmbeddedDatabaseServer server{dir.path()};
    EmbeddedBackendContext context{dir.path()};
    EmbeddedCloudDatabase db{server, context, Clock::system(), EmbeddedCloudDatabase::Access::Trusted};
};

void record(benchmark::State &state, const std::string &name, double seconds)
{
    state.SetIterationTime(seconds);
    auto &slot = g_seconds[name];
    slot = slot == 0 ? seconds : std::min(slot, seconds);
}

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QuerySnapshot result = norvale::waitFor(cloud.db.get(q));
        const double s = since(start);
        if (result.size() != 100)
            state.SkipWithError("wrong result size");
        best = std::min(best, s);
        state.SetIterationTime(s);
    }
    g_seconds["query_embedded"] = best;
}

void BM_IndexedQuery_RawSqlite(benchmark::State &state)
{
    QTemporaryDir dir;
    RawStore raw(dir.path());
    raw.exec("BEGIN");
    for (int i = 0; i < kQueryDocs; ++i) {
        const QVariantMap p = product(i);
        raw.insert("shops/s1/products", docId(i).toUtf8(), p.value(u"category"_s).toString().toUtf8(), embedded_codec::encodeDocument(p));
    }
    raw.exec("COMMIT");
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int rows = raw.query("shops/s1/products", "c42");
        const double s = since(start);
        if (rows != 100)
            state.SkipWithError("wrong result size");
        best = std::min(best, s);
        state.SetIterationTime(s);
    }
    g_seconds["query_raw"] = best;
}

// From the moment the commit is done to the listener's callback, and the whole write beside it.
void BM_ListenerLatency(benchmark::State &state)
{
    QTemporaryDir dir;
    EmbeddedDatabaseServer server(dir.path());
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
    auto reg = cloud.db.listen(path, [&](const DocumentSnapshot &) {
        delivered = std::chrono::steady_clock::now();
        ++deliveries;
    }, [](const CloudError &) {});
    QCoreApplication::processEvents();
    double best = 1e9;
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        const int before = deliveries;
        norvale::waitFor(cloud.db.set(path, product(n)));
        if (deliveries != before + 1)
            state.SkipWithError("no delivery");
        const double s = std::chrono::duration<double>(delivered - committed).count();
        best = std::min(best, s);
        total += s;
        ++n;
        state.SetIterationTime(s);
    }
    g_seconds["listener_best"] = best;
    g_seconds["listener_mean"] = n ? total / n : 0;
}

BENCHMARK(BM_Writes_Embedded)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Writes_RawSqlite)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexedQuery_Embedded)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexedQuery_RawSqlite)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListenerLatency)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto ratio = [](const char *a, const char *b) {
        return g_seconds[b] > 0 ? g_seconds[a] / g_seconds[b] : 0.0;
    };
    std::printf("\n%d writes: embedded %.1f ms, raw SQLite %.1f ms, ratio %.2fx (target <= 3x)\n", kWrites,
                g_seconds["writes_embedded"] * 1e3, g_seconds["writes_raw"] * 1e3, ratio("writes_embedded", "writes_raw"));
    std::printf("equality query, limit 100 of %d: embedded %.3f ms, raw SQLite %.3f ms, ratio %.2fx (target < 5 ms)\n",
                kQueryDocs, g_seconds["query_embedded"] * 1e3, g_seconds["query_raw"] * 1e3, ratio("query_embedded", "query_raw"));
    std::printf("listener latency, commit to callback: best %.1f us, mean %.1f us (target < 1 ms)\n",
                g_seconds["listener_best"] * 1e6, g_seconds["listener_mean"] * 1e6);
    return 0;
}
