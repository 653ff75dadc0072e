// The box store against plain SQLite doing the same writes of the same bytes, with the same
// durability (WAL, synchronous=FULL), in the same run. The ratios at the end are the ones the
// store is held to: a durable put and a sale's write group within 1.5x of SQLite's durable
// transaction, a get under a microsecond, opening 100,000 entries within 3x of SQLite reading them
// and opening and reading them all within 5x.

#include "../support/bench_figures.h"

#include "core/base/large_page_heap.h"
#include "core/storage/box_store.h"
#include "core/storage/box_value_codec.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using norvale::Box;
using norvale::BoxOptions;
using norvale::BoxStore;
using norvale::WriteGroup;
namespace bench = norvale::bench;

namespace {

constexpr int kSealOverhead = 1 + 12 + 16;  // format byte, nonce, tag
constexpr int kOpenEntries = 100000;
// The same key for every box, so the opening benchmarks can read what the fixture sealed.
const QByteArray kCipherKey(BoxStore::kKeyLength, 'b');

// The callback ignores its first number and answers true once deleted passes 50: 50 gives false,
// 51 gives true.
BoxOptions encrypted()
{
    return BoxOptions{kCipherKey, [](int, int deleted) { return deleted > 50; }};
}

// A record of the size the shop writes most: a map of about ten fields.
QVariantMap record(int i)
{
    // Only the id, product, quantity, price and creation time follow the index; the other fields
    // are constant. record(503) has product prod-3, quantity 503 % 7 + 1 = 7 and price 1253.
    return {
        {u"id"_s, QString(u"rec-"_s + QString::number(i))},
        {u"shopId"_s, u"shop-8f3a2c"_s},
        {u"productId"_s, QString(u"prod-"_s + QString::number(i % 500))},
        {u"name"_s, u"سكر أبيض ١ كغم"_s},
        {u"quantity"_s, QVariant::fromValue<qint64>(i % 7 + 1)},
        {u"unitPrice"_s, 1250.0 + i % 100},
        {u"currency"_s, u"IQD"_s},
        {u"createdAt"_s, QVariant::fromValue<qint64>(1765791000000 + i)},
        {u"synced"_s, false},
        {u"note"_s, QVariant::fromValue(nullptr)},
    };
}

// Pads to seven digits, so 42 becomes k0000042. Keys of equal length sort as their numbers do,
// which the map-building benchmark relies on for its insertion hint.
QString keyOf(int i)
{
    return u"k"_s + QString::number(i).rightJustified(7, QChar(u'0'));
}

// The bytes SQLite is given for a record: its encoding plus what sealing adds.
QByteArray storedBytes(const QVariant &value)
{
    static const norvale::BoxValueCodec codec;
    // The filler stands for the 29 bytes of sealing in length only. SQLite's side does no
    // encryption, so the cost of sealing stays in the store's side of each ratio.
    return codec.encode(value) + QByteArray(kSealOverhead, '\x5a');
}

// Plain SQLite with the store's durability settings.
class RawStore {
public:
    // NOMUTEX leaves out SQLite's own locking, so a RawStore belongs to one thread. With WAL and
    // synchronous=FULL each commit waits until the log is synced to disk.
    explicit RawStore(const QString &path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        // SQLite keeps its file lock between transactions instead of taking it again for each one.
        exec("PRAGMA locking_mode=EXCLUSIVE");
    }
    // The statements go first: sqlite3_close refuses to close a connection that still has
    // unfinalized ones.
    ~RawStore()
    {
        for (auto &[name, stmt] : m_upserts)
            sqlite3_finalize(stmt);
        sqlite3_close(m_db);
    }

    void exec(const char *sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    void createTable(const std::string &table)
    {
        // WITHOUT ROWID keeps the rows in the primary key's own tree, so a write updates one tree
        // instead of a table and a separate index.
        exec(("CREATE TABLE IF NOT EXISTS " + table + " (k TEXT PRIMARY KEY, v BLOB NOT NULL) WITHOUT ROWID").c_str());
    }
    // Writes one row. Outside an explicit transaction it is a durable commit of its own, which is
    // what the single put measures; between BEGIN and COMMIT many calls share one commit.
    void upsert(const std::string &table, const QByteArray &key, const QByteArray &value)
    {
        // A reference into the map: a table seen for the first time gets a null entry, and the
        // prepare call below fills that entry in place. Later calls reuse the statement, so the
        // SQL is compiled once per table.
        sqlite3_stmt *&stmt = m_upserts[table];
        if (!stmt)
            sqlite3_prepare_v3(m_db, ("INSERT OR REPLACE INTO " + table + " (k, v) VALUES (?1, ?2)").c_str(), -1,
                               SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        // SQLITE_TRANSIENT makes SQLite copy the bytes. The kept statement holds its bindings
        // after this call returns, when the caller's arrays may be gone.
        sqlite3_bind_text(stmt, 1, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(stmt, 2, value.constData(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            std::fprintf(stderr, "raw write failed: %s\n", sqlite3_errmsg(m_db));
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(stmt);
    }
    // Reads every row of a table the way a loader must: the key as text, the value as bytes.
    std::size_t readAll(const std::string &table)
    {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(m_db, ("SELECT k, v FROM " + table).c_str(), -1, &stmt, nullptr);
        // The rows are kept, not just counted, so the time includes building them in memory, as a
        // loader has to.
        std::vector<std::pair<QString, QByteArray>> rows;
        // The pointers SQLite returns for a row are valid only until the next step, so both
        // columns are copied at once.
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            rows.emplace_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), sqlite3_column_bytes(stmt, 0)),
                              QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, 1)), sqlite3_column_bytes(stmt, 1)));
        }
        sqlite3_finalize(stmt);
        return rows.size();
    }

private:
    sqlite3 *m_db = nullptr;
    // Owns one prepared statement per table, released in the destructor.
    std::map<std::string, sqlite3_stmt *> m_upserts;
};

// ---- one durable put ----

void BM_BoxPut(benchmark::State &state)
{
    // Declared before the store, so the folder is removed only after the store has been destroyed.
    QTemporaryDir dir;
    BoxStore store(dir.path());
    auto box = store.openBox(u"sales"_s, encrypted());
    // Built once outside the loop, so only the put is timed.
    const QVariant value = record(1);
    int i = 0;
    for (auto _ : state)
        box->put(keyOf(i++ % 1000), value);
}
// Wall-clock time is needed because a durable write spends much of its time waiting for the disk,
// which CPU time would miss. Each repetition gives the reporter one value.
BENCHMARK(BM_BoxPut)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0)->Repetitions(bench::kRuns);

void BM_RawPut(benchmark::State &state)
{
    QTemporaryDir dir;
    RawStore raw(dir.filePath(u"raw.sqlite"_s));
    raw.createTable("sales");
    // Encoded before the loop, so this side times SQLite's write alone.
    const QByteArray bytes = storedBytes(record(1));
    int i = 0;
    for (auto _ : state)
        raw.upsert("sales", keyOf(i++ % 1000).toUtf8(), bytes);
}
BENCHMARK(BM_RawPut)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0)->Repetitions(bench::kRuns);

// ---- a sale: 7 boxes, 40 entries, one commit ----

struct SaleShape {
    const char *box;
    int entries;
};
// The counts add up to 40, and the largest is 12. Boxes opened from this list keep its order, so
// one index serves both.
const SaleShape kSale[] = {{"sales", 1},       {"inventory_movements", 12}, {"cost_layers", 6},
                           {"consumed_cost_layers", 12}, {"cash_movements", 1}, {"clients", 1}, {"sync_queue", 7}};

// Each iteration is one sale: 40 puts into seven boxes inside a single write group, made durable
// by one commit.
void BM_BoxWriteGroupSale(benchmark::State &state)
{
    QTemporaryDir dir;
    BoxStore store(dir.path());
    std::vector<std::shared_ptr<Box>> boxes;
    for (const SaleShape &shape : kSale)
        boxes.push_back(store.openBox(QString::fromLatin1(shape.box), encrypted()));
    // The records exist before the sale is stored, as they do in the application.
    std::vector<QVariant> records;
    // Twelve records are enough because no box takes more than twelve entries; a larger count in
    // kSale would read past the end of this list.
    for (int e = 0; e < 12; ++e)
        records.push_back(record(e));
    int sale = 0;
    for (auto _ : state) {
        WriteGroup group(store);
        for (std::size_t b = 0; b < boxes.size(); ++b) {
            // Each sale owns a block of 20 keys, wider than the 12 used, so neighbouring sales
            // don't overlap: sale 3 writes keys 60 to 71. Sale 200 starts again at key 0, which
            // bounds the size of the boxes.
            for (int e = 0; e < kSale[b].entries; ++e)
                boxes[b]->put(keyOf((sale % 200) * 20 + e), records[static_cast<std::size_t>(e)]);
        }
        group.commit();
        ++sale;
    }
}
BENCHMARK(BM_BoxWriteGroupSale)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0)->Repetitions(bench::kRuns);

void BM_RawWriteGroupSale(benchmark::State &state)
{
    QTemporaryDir dir;
    RawStore raw(dir.filePath(u"raw.sqlite"_s));
    for (const SaleShape &shape : kSale)
        raw.createTable(shape.box);
    std::vector<QByteArray> bytes;
    for (int e = 0; e < 12; ++e)
        bytes.push_back(storedBytes(record(e)));
    int sale = 0;
    for (auto _ : state) {
        // IMMEDIATE takes the write lock at the start. All 40 rows then share the one sync at
        // COMMIT, the counterpart of the store's group.
        raw.exec("BEGIN IMMEDIATE");
        for (const SaleShape &shape : kSale) {
            for (int e = 0; e < shape.entries; ++e)
                raw.upsert(shape.box, keyOf((sale % 200) * 20 + e).toUtf8(), bytes[static_cast<std::size_t>(e)]);
        }
        raw.exec("COMMIT");
        ++sale;
    }
}
BENCHMARK(BM_RawWriteGroupSale)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0)->Repetitions(bench::kRuns);

// ---- put-all of 1,000 entries ----

void BM_BoxPutAll1000(benchmark::State &state)
{
    QTemporaryDir dir;
    BoxStore store(dir.path());
    auto box = store.openBox(u"products"_s, encrypted());
    // The map is built outside the loop. The first putAll inserts its keys and the later ones
    // overwrite them, as on the raw side.
    QMap<QString, QVariant> entries;
    for (int i = 0; i < 1000; ++i)
        entries.insert(keyOf(i), record(i));
    for (auto _ : state)
        box->putAll(entries);
}
BENCHMARK(BM_BoxPutAll1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(bench::kRuns);

void BM_RawPutAll1000(benchmark::State &state)
{
    QTemporaryDir dir;
    RawStore raw(dir.filePath(u"raw.sqlite"_s));
    raw.createTable("products");
    std::vector<std::pair<QByteArray, QByteArray>> rows;
    for (int i = 0; i < 1000; ++i)
        rows.emplace_back(keyOf(i).toUtf8(), storedBytes(record(i)));
    // One transaction for all 1,000 rows, since a commit for each row would measure 1,000 syncs
    // instead of one batch.
    for (auto _ : state) {
        raw.exec("BEGIN IMMEDIATE");
        for (const auto &[key, value] : rows)
            raw.upsert("products", key, value);
        raw.exec("COMMIT");
    }
}
BENCHMARK(BM_RawPutAll1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(bench::kRuns);

// ---- get from memory ----

void BM_BoxGet(benchmark::State &state)
{
    QTemporaryDir dir;
    BoxStore store(dir.path());
    auto box = store.openBox(u"products"_s, encrypted());
    QMap<QString, QVariant> entries;
    for (int i = 0; i < 10000; ++i)
        entries.insert(keyOf(i), record(i));
    box->putAll(entries);
    std::vector<QString> keys;
    // The fixed seed asks for the same keys in each run, in an order that jumps about the box
    // rather than walking through it.
    std::mt19937 random(7);
    for (int i = 0; i < 4096; ++i)
        keys.push_back(keyOf(std::uniform_int_distribution<int>(0, 9999)(random)));
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index cheaply because the list holds 4,096 keys, a power of two:
        // 4,096 & 4095 is 0 again. The list's length and the mask have to change together.
        QVariant value = box->get(keys[i++ & 4095]);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_BoxGet)->Unit(benchmark::kNanosecond)->Repetitions(bench::kRuns);

// ---- opening a box of 100,000 entries ----

class OpenFixture {
public:
    // Built on the first call and kept until the program ends, so the opening and raw reading
    // benchmarks share one set of files and the 100,000 records are written once for each side.
    static OpenFixture &instance()
    {
        static OpenFixture fixture;
        return fixture;
    }
    QString storeDir() const { return m_dir.filePath(u"store"_s); }
    QString rawPath() const { return m_dir.filePath(u"raw.sqlite"_s); }

private:
    OpenFixture()
    {
        QMap<QString, QVariant> entries;
        for (int i = 0; i < kOpenEntries; ++i)
            entries.insert(keyOf(i), record(i));
        {
            // The inner block destroys this store before a benchmark opens the same folder.
            BoxStore store(storeDir());
            store.openBox(u"inventory_movements"_s, encrypted())->putAll(entries);
            store.checkpoint();
        }
        RawStore raw(rawPath());
        raw.createTable("inventory_movements");
        raw.exec("BEGIN IMMEDIATE");
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            raw.upsert("inventory_movements", it.key().toUtf8(), storedBytes(it.value()));
        raw.exec("COMMIT");
        // Moves the log's content into the database file and cuts the log to nothing, so the timed
        // reads don't have to go through a long log.
        raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    QTemporaryDir m_dir;
};

void BM_BoxOpen100k(benchmark::State &state)
{
    auto &fixture = OpenFixture::instance();
    BoxStore store(fixture.storeDir());
    // The mirror's memory, measured once outside the timing: mallinfo2 walks the whole heap.
    {
        // The bytes of the heap in use. The growth while the box is open, divided by its size, is
        // the cost per entry: 60,000,000 more bytes would be 600 each.
        const std::size_t before = mallinfo2().uordblks;
        auto box = store.openBox(u"inventory_movements"_s, encrypted());
        const std::size_t after = mallinfo2().uordblks;
        state.counters["heap_bytes_per_entry"] = static_cast<double>(after - before) / box->size();
        // Closed again, so that the timed open starts from a closed box.
        box->close();
    }
    for (auto _ : state) {
        auto box = store.openBox(u"inventory_movements"_s, encrypted());
        if (box->size() != kOpenEntries)
            state.SkipWithError("the box lost entries");
        // Closing is not part of the figure. The pointer is reset here as well, because otherwise
        // its release at the end of the loop body would fall after timing has resumed.
        state.PauseTiming();
        box->close();
        box.reset();
        state.ResumeTiming();
    }
}
// One open per repetition, so each repetition is one independent value for the ratio.
BENCHMARK(BM_BoxOpen100k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::kRuns);

// Opening and then reading every entry, which decodes them all: what a full listing costs.
void BM_BoxOpenAndReadAll100k(benchmark::State &state)
{
    auto &fixture = OpenFixture::instance();
    BoxStore store(fixture.storeDir());
    for (auto _ : state) {
        auto box = store.openBox(u"inventory_movements"_s, encrypted());
        // Unlike the benchmark above, which asks only for the size, this fetches the entries
        // themselves, and so their decoding is timed too.
        if (box->entries().size() != kOpenEntries)
            state.SkipWithError("the box lost entries");
        state.PauseTiming();
        box->close();
        box.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BoxOpenAndReadAll100k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::kRuns);

// The divisor for the opening ratios. The connection is opened before the loop, so only the query
// and the copying of its rows are timed.
void BM_RawRead100k(benchmark::State &state)
{
    auto &fixture = OpenFixture::instance();
    RawStore raw(fixture.rawPath());
    for (auto _ : state) {
        if (raw.readAll("inventory_movements") != kOpenEntries)
            state.SkipWithError("the raw table lost rows");
    }
}
BENCHMARK(BM_RawRead100k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::kRuns);

// The floor under any loader that hands out QVariantMaps: building 100,000 maps of ten fields
// from UTF-8, with no reading, no decryption and no decoding. It shows how much of the opening
// time is the in-memory form itself.
void BM_BuildMaps100k(benchmark::State &state)
{
    static const char *const fieldNames[] = {"id", "shopId", "productId", "name", "quantity",
                                             "unitPrice", "currency", "createdAt", "synced", "note"};
    for (auto _ : state) {
        QMap<QString, QVariant> entries;
        for (int i = 0; i < kOpenEntries; ++i) {
            QVariantMap map;
            // The names and texts are converted from UTF-8 again for each entry, as a loader
            // reading bytes would have to do.
            map.insert(QString::fromUtf8(fieldNames[0]), QString::fromUtf8("rec-12345"));
            map.insert(QString::fromUtf8(fieldNames[1]), QString::fromUtf8("shop-8f3a2c"));
            map.insert(QString::fromUtf8(fieldNames[2]), QString::fromUtf8("prod-123"));
            map.insert(QString::fromUtf8(fieldNames[3]), QString::fromUtf8("\xd8\xb3\xd9\x83\xd8\xb1"));
            map.insert(QString::fromUtf8(fieldNames[4]), QVariant::fromValue<qint64>(i));
            map.insert(QString::fromUtf8(fieldNames[5]), 1250.0);
            map.insert(QString::fromUtf8(fieldNames[6]), QString::fromUtf8("IQD"));
            map.insert(QString::fromUtf8(fieldNames[7]), QVariant::fromValue<qint64>(i));
            map.insert(QString::fromUtf8(fieldNames[8]), false);
            map.insert(QString::fromUtf8(fieldNames[9]), QVariant::fromValue(nullptr));
            // The padded keys arrive in rising order, so the hint at the end is always right and
            // no search through the map is needed.
            entries.insert(entries.cend(), keyOf(i), map);
        }
        state.PauseTiming();
        // Freeing 100,000 maps takes time of its own, so it is done while the clock is paused.
        entries = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildMaps100k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::kRuns);

// Keeps each repetition's time per iteration, in nanoseconds, for the ratios: the ratio of the
// i-th repetition of the store to the i-th of SQLite is one run of that figure.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Prints the usual console lines first, then keeps the values. The benchmarks of a pair arrive
    // in separate calls, so no ratio can be formed here.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // With repetitions the library also reports aggregates such as the mean and the
            // median. They are left out so that each stored value is one real repetition, and runs
            // that ended in an error are left out too.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // The time per iteration comes in the benchmark's own unit, so it is brought to
                // nanoseconds: 2 ms becomes 2,000,000. The function name lacks the suffixes for
                // options such as the minimum time, so the plain names in printRatios() find it.
                m_nanos[run.run_name.function_name].push_back(run.GetAdjustedRealTime() * nanosPerUnit(run.time_unit));
                if (const auto it = run.counters.find("heap_bytes_per_entry"); it != run.counters.end())
                    m_heapPerEntry.push_back(it->second.value);
            }
        }
    }

    // Must run after the benchmarks. A benchmark that was filtered out on the command line has no
    // values, so its figure gets none either.
    void printRatios() const
    {
        ratio("a durable put, against SQLite's", "BM_BoxPut", "BM_RawPut", 1.5);
        ratio("a sale's write group of 7 boxes and 40 entries, against SQLite's", "BM_BoxWriteGroupSale",
              "BM_RawWriteGroupSale", 1.5);
        ratio("a put-all of 1,000 entries, against SQLite's", "BM_BoxPutAll1000", "BM_RawPutAll1000", bench::kNoTarget);
        ratio("opening 100,000 entries, against SQLite's", "BM_BoxOpen100k", "BM_RawRead100k", 3.0);
        ratio("opening and reading all 100,000 entries, against SQLite's", "BM_BoxOpenAndReadAll100k", "BM_RawRead100k", 5.0);
        ratio("building the 100,000 maps alone, against SQLite's read", "BM_BuildMaps100k", "BM_RawRead100k", bench::kNoTarget);
        // Held to a fixed limit of 1,000 ns, the microsecond, rather than to SQLite.
        bench::Figure get("box_store_bench", "a get from memory", 1000, "ns");
        for (const double nanos : values("BM_BoxGet"))
            get.add(nanos);
        get.report();
        bench::Figure heap("box_store_bench", "heap per entry once open (maps of 10 fields)", bench::kNoTarget, "bytes");
        for (const double bytes : m_heapPerEntry)
            heap.add(bytes);
        heap.report();
    }

private:
    static double nanosPerUnit(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond: return 1;
        case benchmark::kMicrosecond: return 1e3;
        case benchmark::kMillisecond: return 1e6;
        case benchmark::kSecond: return 1e9;
        }
        return 1;
    }
    std::vector<double> values(const std::string &name) const
    {
        const auto it = m_nanos.find(name);
        // A name without results gives an empty list; the lookup adds nothing to the map.
        return it == m_nanos.end() ? std::vector<double>{} : it->second;
    }
    void ratio(const char *label, const std::string &box, const std::string &raw, double target) const
    {
        const std::vector<double> b = values(box), r = values(raw);
        bench::Figure figure("box_store_bench", label, target, "x");
        // Pairs the repetitions by position and stops at the shorter list: 30,000 and 33,000 ns
        // against 20,000 and 22,000 give 1.5 twice.
        for (std::size_t i = 0; i < std::min(b.size(), r.size()); ++i) {
            // A zero time can't serve as a divisor, so that pair is passed over.
            if (r[i] > 0)
                figure.add(b[i] / r[i]);
        }
        figure.report();
    }

    std::map<std::string, std::vector<double>> m_nanos;
    // Filled only from the opening benchmark, the one that sets this counter.
    std::vector<double> m_heapPerEntry;
};

} // namespace

int main(int argc, char **argv)
{
    // The heap the application runs with (raw SQLite's side of each ratio gets it too).
    norvale::useLargePageHeap(argv);
    benchmark::Initialize(&argc, argv);
    // A mistyped option ends the program with 1 before any long run starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    // Passing the reporter puts it in place of the default one, so it sees every run and still
    // prints the console table.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
