/*
 * Stores cloud documents in one SQLite file and answers reads, queries, counts and atomic commits
 * on them. Each document is a row of encoded data, and field_index holds its field values beside
 * it, so planFor() can choose an index lookup and runPlan() can turn it into SQL; what the SQL
 * can't settle, query() filters, sorts and cuts in memory. A commit becomes a CommitJob that
 * apply() checks in full before it opens a transaction, either on the calling thread or on a
 * writer thread with a connection of its own. With a writer thread, reads first wait for the
 * commits posted before them, so a caller sees its own writes. Signals are sent by finish() after
 * the job is done, not from the writer thread.
 */
#include "core/cloud/embedded/embedded_database_server.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_value.h"
#include "core/cloud/document_size.h"
#include "core/cloud/embedded/embedded_value_codec.h"
#include "core/cloud/embedded/embedded_write_applier.h"
#include "core/cloud/query_matcher.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSemaphore>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <coroutine>
#include <set>

Q_LOGGING_CATEGORY(lcEmbeddedServer, "norvale.cloud.embedded.server")

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// The message is taken from the connection before anything else runs on it, since the next SQLite
// call may replace it. It never returns, which is why step() can end with it.
[[noreturn]] void throwSql(sqlite3 *db, const char *what)
{
    const QString message = QString::fromUtf8(what) + u": "_s + QString::fromUtf8(db ? sqlite3_errmsg(db) : "no database");
    qCWarning(lcEmbeddedServer) << message;
    throw CloudError(cloud_codes::internal, message);
}

bool isRange(FilterOp op)
{
    return op == FilterOp::Less || op == FilterOp::LessOrEqual || op == FilterOp::Greater || op == FilterOp::GreaterOrEqual;
}
} // namespace

// A prepared statement, reset after each use.
class EmbeddedDatabaseServer::Statement {
public:
    // The persistent flag tells SQLite that the statement will be kept and reused, as the cache in
    // Connection does.
    Statement(sqlite3 *db, const QByteArray &sql) : m_db(db)
    {
        if (sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
            throwSql(db, "prepare");
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // sqlite3_reset() alone keeps the old bindings; clearing them too makes a parameter that is
    // not bound again NULL instead of the last caller's value.
    Statement &reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        return *this;
    }
    // Parameter indexes count from 1, while the column indexes of text(), bytes() and int64()
    // count from 0. SQLITE_TRANSIENT makes SQLite copy the bytes, which it must, as utf8 is gone
    // when this returns.
    Statement &bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        check(sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement &bind(int index, qint64 value)
    {
        check(sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    Statement &bindBlob(int index, const QByteArray &bytes)
    {
        check(sqlite3_bind_blob(m_stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // Binds an index key in the storage class of its own type, because field_index.v compares by
    // storage class: the text "5" and the integer 5 are different keys. A type without a case here
    // is bound as NULL.
    Statement &bindKey(int index, const QVariant &key)
    {
        switch (key.metaType().id()) {
        case QMetaType::LongLong:
            return bind(index, key.toLongLong());
        case QMetaType::Double:
            check(sqlite3_bind_double(m_stmt, index, key.toDouble()));
            return *this;
        case QMetaType::QString:
            return bind(index, key.toString());
        case QMetaType::QByteArray:
            return bindBlob(index, key.toByteArray());
        default:
            check(sqlite3_bind_null(m_stmt, index));
            return *this;
        }
    }
    // True while a row is there.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throwSql(m_db, "step");
    }
    void run()
    {
        while (step()) {
        }
        sqlite3_reset(m_stmt);
    }
    // The text is fetched before its length, so that the length is that of the UTF-8 form. Both
    // this and bytes() copy, as SQLite's pointer dies with the next step or reset.
    QString text(int column) const
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column));
    }
    QByteArray bytes(int column) const
    {
        const auto *p = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
        return QByteArray(p, sqlite3_column_bytes(m_stmt, column));
    }
    qint64 int64(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            throwSql(m_db, "bind");
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// One SQLite connection to the database file, with its prepared statements; used by one thread.
struct EmbeddedDatabaseServer::Connection {
    sqlite3 *db = nullptr;
    std::map<QByteArray, std::unique_ptr<Statement>> statements;

    explicit Connection(const QString &filePath)
    {
        const QByteArray file = QFile::encodeName(filePath);
        // A failed open can still hand back a handle, and the destructor does not run when the
        // constructor throws, so the handle is closed here.
        if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
            throw CloudError(cloud_codes::internal, u"Cannot open the cloud database "_s + filePath);
        }
        // A reader may meet the writer restarting the log; it waits for that instead of failing.
        sqlite3_busy_timeout(db, 5000);
    }
    ~Connection()
    {
        // Statements must be finalized first: sqlite3_close() refuses to close a connection that
        // still has some.
        statements.clear();
        if (db)
            sqlite3_close(db);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
};

// A commit on its way through the writer thread.
struct EmbeddedDatabaseServer::CommitJob {
    QList<CloudWrite> writes;
    WriteCheck check;
    Timestamp commitTime;
    QList<CloudPath> changed;
    QList<CloudPath> created;  // of those, the documents that did not exist before
    std::exception_ptr error;
};

// How a query finds its candidates: which index rows, in which order, and whether the SQL alone
// answers the query (then its limit goes into the SQL too).
struct EmbeddedDatabaseServer::Plan {
    enum class Source { Scan, Equal, Range, Ordered };
    Source source = Source::Scan;
    QString field;
    bool arrayElement = false;
    int rank = 0;
    // For an In filter each entry is a pair, [rank, key], as its values may differ in type; for
    // the other lookups it is the bare key and the plan's rank applies.
    QList<QVariant> keys;  // Equal: one per value looked up
    std::optional<QueryFilter> lower;
    std::optional<QueryFilter> upper;
    bool descending = false;
    bool complete = false;  // the SQL applies every filter and gives the final order
    // Scan of one collection in id order: only the documents after this id (a page's cursor).
    std::optional<QString> afterId;
};

EmbeddedDatabaseServer::EmbeddedDatabaseServer(const QString &dataFolder, Clock &clock, Commits commits, QObject *parent)
    : QObject(parent), m_clock(clock)
{
    if (!QDir().mkpath(dataFolder))
        throw CloudError(cloud_codes::internal, u"Cannot create the cloud data folder "_s + dataFolder);
    m_filePath = QDir(dataFolder).filePath(kFileName);
    // This connection serves the reads, and the commits as well when there is no writer thread.
    m_reader = std::make_unique<Connection>(m_filePath);
    // WAL lets the reader go on while the writer commits. The mode is stored in the file, so the
    // writer's connection does not set it again; synchronous belongs to a connection and is set on
    // both.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    // shops/s1/customers/c1 is stored with parent "shops/s1/customers", doc_id "c1" and
    // collection_id "customers". Without a rowid the rows lie in key order, so a collection can be
    // read in id order without a sort.
    exec("CREATE TABLE IF NOT EXISTS documents("
         " parent TEXT NOT NULL, doc_id TEXT NOT NULL, collection_id TEXT NOT NULL,"
         " data TEXT NOT NULL, version INTEGER NOT NULL, PRIMARY KEY(parent, doc_id)) WITHOUT ROWID");
    exec("CREATE INDEX IF NOT EXISTS documents_by_group ON documents(collection_id)");
    // v has no declared type, so it keeps each value's own storage class; SQLite orders
    // integers and reals together by value, texts by UTF-8 bytes, blobs by bytes.
    exec("CREATE TABLE IF NOT EXISTS field_index("
         " parent TEXT NOT NULL, field TEXT NOT NULL, kind INTEGER NOT NULL, rank INTEGER NOT NULL, v,"
         " doc_id TEXT NOT NULL, collection_id TEXT NOT NULL,"
         " PRIMARY KEY(parent, field, kind, rank, v, doc_id)) WITHOUT ROWID");
    exec("CREATE INDEX IF NOT EXISTS field_index_by_group ON field_index(collection_id, field, kind, rank, v)");
    // Versions go on from the highest one stored; an empty table gives 0, so its first commit gets
    // version 1.
    Statement &max = statement("SELECT coalesce(max(version), 0) FROM documents");
    max.reset();
    if (max.step())
        m_lastVersion = max.int64(0);
    max.reset();
    if (commits == Commits::OnCallingThread)
        return;
    // The writer's connection is set up here and used only on its thread from then on.
    m_writer = std::make_unique<Connection>(m_filePath);
    if (sqlite3_exec(m_writer->db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK)
        throwSql(m_writer->db, "synchronous");
    m_writerThread = std::make_unique<QThread>();
    m_writerThread->setObjectName(u"cloud database writer"_s);
    // It has no parent because an object with one can't be moved to another thread. Calls queued
    // to it run on the writer thread, one after the other in the order they were posted.
    m_writerContext = new QObject;
    m_writerContext->moveToThread(m_writerThread.get());
    m_writerThread->start();
}

EmbeddedDatabaseServer::~EmbeddedDatabaseServer()
{
    // A commit being written is finished; ones not started yet are dropped with the thread's
    // queue, and no answer of either reaches a caller after this.
    if (m_writerThread) {
        // The wait comes before anything is torn down, as a running job uses this object and the
        // writer's connection. With the thread ended, its context object may be deleted from here.
        m_writerThread->quit();
        m_writerThread->wait();
        delete m_writerContext;
    }
    m_writer.reset();
    m_reader.reset();
}

// Picks the connection by the calling thread, so read(), apply() and statement() work unchanged on
// both threads and neither touches the other's connection.
EmbeddedDatabaseServer::Connection &EmbeddedDatabaseServer::connection()
{
    return m_writerThread && QThread::currentThread() == m_writerThread.get() ? *m_writer : *m_reader;
}

void EmbeddedDatabaseServer::exec(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(connection().db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The text is copied before sqlite3_free() releases it.
        const QString message = QString::fromUtf8(error ? error : "unknown");
        sqlite3_free(error);
        qCWarning(lcEmbeddedServer) << "statement failed:" << message;
        throw CloudError(cloud_codes::internal, u"Cloud database: "_s + message);
    }
}

// Caches by SQL text, per connection. Asking for the same text again returns the same object,
// reset, so a statement still being stepped must not be requested a second time. Values are bound
// rather than put into the text; otherwise the cache would gain an entry for each new value.
EmbeddedDatabaseServer::Statement &EmbeddedDatabaseServer::statement(const QByteArray &sql)
{
    Connection &c = connection();
    auto it = c.statements.find(sql);
    if (it == c.statements.end())
        it = c.statements.emplace(sql, std::make_unique<Statement>(c.db, sql)).first;
    return it->second->reset();
}

// Blocks until the writer has worked through what was posted so far: with 3 posted and 2 done it
// waits for the third. A failed commit counts as done too. Waiting on the writer's own thread
// would be a deadlock, as the job in hand is not counted until it ends.
void EmbeddedDatabaseServer::awaitEarlierCommits()
{
    if (!m_writerThread || QThread::currentThread() == m_writerThread.get())
        return;  // no writer thread, or the writer's own reads inside the commit it is applying
    std::unique_lock lock(m_doneLock);
    m_doneChanged.wait(lock, [this] { return m_done >= m_posted; });
}

std::optional<EmbeddedDatabaseServer::StoredDocument> EmbeddedDatabaseServer::read(const CloudPath &documentPath)
{
    awaitEarlierCommits();
    Statement &s = statement("SELECT data, version FROM documents WHERE parent = ?1 AND doc_id = ?2");
    s.bind(1, documentPath.parent().toString()).bind(2, documentPath.id());
    if (!s.step())
        return std::nullopt;
    StoredDocument doc{documentPath, embedded_codec::decodeDocument(s.bytes(0)), s.int64(1)};
    s.reset();
    return doc;
}

QList<EmbeddedDatabaseServer::StoredDocument> EmbeddedDatabaseServer::descendants(const CloudPath &documentPath)
{
    // The closing slash keeps similar ids apart: "shops/s1/" matches the parent
    // "shops/s1/customers" but not "shops/s10/customers". The document itself is not in the
    // result.
    awaitEarlierCommits();
    // A prefix compared as text, so no character of an id is read as a pattern.
    const QString below = documentPath.toString() + u'/';
    Statement &s = statement("SELECT parent, doc_id, data, version FROM documents"
                             " WHERE substr(parent, 1, length(?1)) = ?1 ORDER BY parent, doc_id");
    s.bind(1, below);
    QList<StoredDocument> out;
    while (s.step()) {
        const QString parent = s.text(0);
        const QString id = s.text(1);
        out.append(StoredDocument{CloudPath::parse(QString(parent + u'/' + id)), embedded_codec::decodeDocument(s.bytes(2)),
                                  s.int64(3)});
    }
    s.reset();
    return out;
}

// Tries an equality lookup, then a range, then the order field and last a plain scan, and returns
// the first that can be used. The plan may find too many documents but has to say so: with
// complete false, query() checks every filter again, so a filter skipped here is still applied.
EmbeddedDatabaseServer::Plan EmbeddedDatabaseServer::planFor(const CloudQuery &query)
{
    Plan plan;
    const QList<QueryFilter> &filters = query.filters();
    const QList<QueryOrder> orders = query.effectiveOrders();
    auto orderedOnlyBy = [&](const FieldPath &field) {
        return orders.isEmpty() || (orders.size() == 1 && orders.first().field == field);
    };
    auto lastDescending = [&] { return !orders.isEmpty() && orders.last().direction == Direction::Descending; };

    // Equality first: it narrows the most.
    for (const QueryFilter &f : filters) {
        if (f.op != FilterOp::Equal && f.op != FilterOp::In && f.op != FilterOp::ArrayContains)
            continue;
        const QVariantList values = f.op == FilterOp::In ? f.value.toList() : QVariantList{f.value};
        QList<QVariant> keys;
        int rank = 0;
        bool indexable = true;
        QList<int> ranks;
        for (const QVariant &v : values) {
            QVariant key;
            // One value that can't be indexed rules out the whole filter, since a lookup without
            // it could miss documents.
            if (!embedded_codec::indexValue(v, rank, key)) {
                indexable = false;
                break;
            }
            keys.append(key);
            ranks.append(rank);
        }
        if (!indexable)
            continue;
        plan.source = Plan::Source::Equal;
        plan.field = f.field.toString();
        plan.arrayElement = f.op == FilterOp::ArrayContains;
        plan.keys = keys;
        // For In, each key carries its own rank: kept in `keys` order through `rank` per value.
        plan.rank = ranks.first();
        if (f.op == FilterOp::In) {
            // Rank per key is stored by encoding it alongside: run one lookup per value.
            plan.keys.clear();
            for (qsizetype i = 0; i < keys.size(); ++i)
                plan.keys.append(QVariant::fromValue(QVariantList{ranks[i], keys[i]}));
        }
        plan.descending = lastDescending();
        // The rows of one Equal filter all hold the same value, so an order by that field leaves
        // only the id to decide, and the SQL sorts by id alone. In needs several lookups, whose
        // joined results have no common order.
        plan.complete = !query.isCollectionGroup() && filters.size() == 1 && f.op != FilterOp::In && orderedOnlyBy(f.field);
        return plan;
    }
    for (const QueryFilter &f : filters) {
        if (!isRange(f.op))
            continue;
        int rank = 0;
        QVariant key;
        if (!embedded_codec::indexValue(f.value, rank, key))
            continue;
        plan.source = Plan::Source::Range;
        plan.field = f.field.toString();
        plan.rank = rank;
        // Counts the filters the two bounds cover. "balance > 0" and "balance <= 100" fill both
        // slots, so 2 of 2 are used and the SQL is enough. With a third filter on another field it
        // is 2 of 3, and query() has to finish the work.
        int used = 0;
        for (const QueryFilter &g : filters) {
            // A bound of another type is left out, because the SQL looks within a single rank and
            // could not apply it.
            if (g.field != f.field || !isRange(g.op) || cloud_value::typeOrder(g.value) != cloud_value::typeOrder(f.value))
                continue;
            const bool isLower = g.op == FilterOp::Greater || g.op == FilterOp::GreaterOrEqual;
            auto &slot = isLower ? plan.lower : plan.upper;
            if (!slot) {
                slot = g;
                ++used;
            }
        }
        plan.descending = lastDescending();
        plan.complete = !query.isCollectionGroup() && used == filters.size() && orderedOnlyBy(f.field);
        return plan;
    }
    if (!orders.isEmpty()) {
        // Documents without the field have no index row and so drop out, in line with the
        // hasOrderFields() check in query().
        plan.source = Plan::Source::Ordered;
        plan.field = orders.first().field.toString();
        plan.descending = orders.first().direction == Direction::Descending;
        // The stored values are looked at last, so the extra lookup runs only for a query that
        // otherwise qualifies; it needs a single collection, which the first test makes sure of.
        plan.complete = !query.isCollectionGroup() && filters.isEmpty() && orders.size() == 1
            && !fieldHasUnorderedValues(query, plan.field);
        return plan;
    }
    plan.source = Plan::Source::Scan;
    plan.complete = !query.isCollectionGroup() && filters.isEmpty();
    return plan;
}

// One value of rank 8 or above in the collection is enough to give up the index order for this
// field and sort in memory.
bool EmbeddedDatabaseServer::fieldHasUnorderedValues(const CloudQuery &query, const QString &field)
{
    Statement &s = statement("SELECT 1 FROM field_index WHERE parent = ?1 AND field = ?2 AND kind = 0 AND rank >= 8 LIMIT 1");
    s.bind(1, query.collectionPath().toString()).bind(2, field);
    const bool found = s.step();
    s.reset();
    return found;
}

QList<EmbeddedDatabaseServer::StoredDocument> EmbeddedDatabaseServer::runPlan(const Plan &plan, const CloudQuery &query,
                                                                              bool &complete)
{
    const bool group = query.isCollectionGroup();
    complete = plan.complete;
    const QByteArray dir = plan.descending ? " DESC" : " ASC";
    // SQLite takes a limit of -1 as no limit. An incomplete plan must read all its candidates: cut
    // at 10 rows, it could lose matches that come after rows the filters remove later.
    const qint64 limit = plan.complete && query.limitCount() ? *query.limitCount() : -1;
    QList<StoredDocument> out;
    std::set<QString> seen;  // In looks up several values; a list field can match more than one

    auto collect = [&](Statement &s) {
        while (s.step()) {
            const QString parent = s.text(0);
            const QString id = s.text(1);
            const CloudPath path = group ? CloudPath::parse(QString(parent + u'/' + id))
                                         : CloudPath::fromSegments(query.collectionPath().segments() + QStringList{id});
            // Duplicates are looked for only when there is more than one key, as one lookup meets
            // each document once.
            if (plan.keys.size() > 1 && !seen.insert(path.toString()).second)
                continue;
            out.append(StoredDocument{path, embedded_codec::decodeDocument(s.bytes(2)), s.int64(3)});
        }
        s.reset();
    };

    const QByteArray select = "SELECT d.parent, d.doc_id, d.data, d.version FROM field_index f"
                              " JOIN documents d ON d.parent = f.parent AND d.doc_id = f.doc_id WHERE ";
    // A collection group spans many parents, so it is found by collection id. Its plans are never
    // complete, which is why the group statements below carry no ORDER BY: query() sorts them.
    const QByteArray scope = group ? "f.collection_id = ?1" : "f.parent = ?1";
    const QString scopeValue = group ? query.collectionId() : query.collectionPath().toString();

    switch (plan.source) {
    case Plan::Source::Scan: {
        QByteArray sql = group ? QByteArray("SELECT parent, doc_id, data, version FROM documents d WHERE collection_id = ?1")
                       : plan.afterId
                           ? QByteArray("SELECT parent, doc_id, data, version FROM documents d WHERE parent = ?1 AND doc_id > ?3 ORDER BY doc_id ASC")
                           : QByteArray("SELECT parent, doc_id, data, version FROM documents d WHERE parent = ?1 ORDER BY doc_id") + dir;
        sql += " LIMIT ?2";
        Statement &s = statement(sql);
        s.bind(1, scopeValue).bind(2, limit);
        // Bound only when the text contains ?3; SQLite rejects a parameter number the statement
        // does not have.
        if (plan.afterId)
            s.bind(3, *plan.afterId);
        collect(s);
        break;
    }
    case Plan::Source::Equal: {
        QByteArray sql = select + scope + " AND f.field = ?2 AND f.kind = ?3 AND f.rank = ?4 AND f.v = ?5";
        if (!group)
            sql += " ORDER BY f.doc_id" + dir;
        sql += " LIMIT ?6";
        // Runs the same statement once per key. An entry that is a list is an In pair and brings
        // its own rank; any other uses the plan's.
        for (const QVariant &entry : plan.keys) {
            int rank = plan.rank;
            QVariant key = entry;
            if (entry.metaType().id() == QMetaType::QVariantList) {
                rank = entry.toList().at(0).toInt();
                key = entry.toList().at(1);
            }
            Statement &s = statement(sql);
            s.bind(1, scopeValue).bind(2, plan.field).bind(3, qint64(plan.arrayElement ? 1 : 0)).bind(4, qint64(rank));
            s.bindKey(5, key).bind(6, limit);
            collect(s);
        }
        break;
    }
    case Plan::Source::Range: {
        QByteArray sql = select + scope + " AND f.field = ?2 AND f.kind = 0 AND f.rank = ?3";
        QVariant lowerKey, upperKey;
        int rank = 0;
        if (plan.lower) {
            sql += plan.lower->op == FilterOp::Greater ? " AND f.v > ?4" : " AND f.v >= ?4";
            // Only the key is wanted here. The rank it writes is a local one; the statement is
            // bound with the plan's.
            embedded_codec::indexValue(plan.lower->value, rank, lowerKey);
        }
        if (plan.upper) {
            sql += plan.upper->op == FilterOp::Less ? " AND f.v < ?5" : " AND f.v <= ?5";
            embedded_codec::indexValue(plan.upper->value, rank, upperKey);
        }
        if (!group)
            sql += " ORDER BY f.v" + dir + ", f.doc_id" + dir;
        sql += " LIMIT ?6";
        Statement &s = statement(sql);
        s.bind(1, scopeValue).bind(2, plan.field).bind(3, qint64(plan.rank));
        if (plan.lower)
            s.bindKey(4, lowerKey);
        if (plan.upper)
            s.bindKey(5, upperKey);
        s.bind(6, limit);
        collect(s);
        break;
    }
    case Plan::Source::Ordered: {
        QByteArray sql = select + scope + " AND f.field = ?2 AND f.kind = 0";
        // Rank comes before the value, so values are grouped by type first and compared by value
        // only inside a group.
        if (!group)
            sql += " ORDER BY f.rank" + dir + ", f.v" + dir + ", f.doc_id" + dir;
        sql += " LIMIT ?3";
        Statement &s = statement(sql);
        s.bind(1, scopeValue).bind(2, plan.field).bind(3, limit);
        collect(s);
        break;
    }
    }
    return out;
}

QList<EmbeddedDatabaseServer::StoredDocument> EmbeddedDatabaseServer::query(const CloudQuery &query)
{
    awaitEarlierCommits();
    Plan plan = planFor(query);
    // A cursor is applied in memory, after the order is known; the SQL then must not cut the
    // result at the limit. A plain listing of one collection in id order is the exception: a
    // page after a document is the rows after its id, which the SQL reads alone (a first fill of
    // 100,000 documents in pages read and decoded the whole collection for every page).
    if (const auto &cursor = query.startAfterCursor()) {
        // With c1, c2 and c3 stored and the cursor at c2, the SQL reads only ids above "c2" and
        // returns c3. The plan stays complete, so the page's limit goes into the SQL as well. An
        // explicit order, a descending one or a cursor from another collection takes the path in
        // memory.
        if (plan.source == Plan::Source::Scan && plan.complete && !plan.descending && query.orders().isEmpty()
            && cursor->path.parent() == query.collectionPath())
            plan.afterId = cursor->path.id();
        else
            plan.complete = false;
    }
    bool complete = false;
    QList<StoredDocument> docs = runPlan(plan, query, complete);
    if (complete)
        return docs;
    const QList<QueryOrder> orders = query.effectiveOrders();
    // The candidates may be too many, so all filters are checked here, including the one that
    // chose the index.
    docs.removeIf([&](const StoredDocument &d) {
        return !query_matcher::matchesFilters(query, d.data) || !query_matcher::hasOrderFields(orders, d.data);
    });
    if (const auto &cursor = query.startAfterCursor()) {
        // Zero is removed too, so the page starts after the cursor document. Only the cursor's
        // path and data are compared; the document need not be stored any more.
        docs.removeIf([&](const StoredDocument &d) {
            return query_matcher::compareResults(orders, d.path, d.data, cursor->path, cursor->data) <= 0;
        });
    }
    std::sort(docs.begin(), docs.end(), [&](const StoredDocument &a, const StoredDocument &b) {
        return query_matcher::compareResults(orders, a.path, a.data, b.path, b.data) < 0;
    });
    // The cut comes last: before the filters, the cursor and the sort it would drop the wrong
    // documents.
    if (query.limitCount() && docs.size() > *query.limitCount())
        docs.resize(*query.limitCount());
    return docs;
}

qint64 EmbeddedDatabaseServer::count(const CloudQuery &query)
{
    awaitEarlierCommits();
    // The result of a complete plan is its index rows, so counting those gives the answer. A
    // cursor or limit would change the number, and ranges, In and ordered queries have no count of
    // their own; these go through query().
    const Plan plan = planFor(query);
    // With every filter in the SQL and no limit, count rows without reading documents.
    if (plan.complete && !query.limitCount() && !query.startAfterCursor()) {
        if (plan.source == Plan::Source::Scan) {
            Statement &s = statement("SELECT count(*) FROM documents WHERE parent = ?1");
            s.bind(1, query.collectionPath().toString());
            const qint64 n = s.step() ? s.int64(0) : 0;
            s.reset();
            return n;
        }
        if (plan.source == Plan::Source::Equal && plan.keys.size() == 1) {
            Statement &s = statement("SELECT count(*) FROM field_index WHERE parent = ?1 AND field = ?2 AND kind = ?3"
                                     " AND rank = ?4 AND v = ?5");
            s.bind(1, query.collectionPath().toString()).bind(2, plan.field).bind(3, qint64(plan.arrayElement ? 1 : 0));
            s.bind(4, qint64(plan.rank)).bindKey(5, plan.keys.first());
            const qint64 n = s.step() ? s.int64(0) : 0;
            s.reset();
            return n;
        }
    }
    // The parameter hides the method of the same name, hence this->.
    return this->query(query).size();
}

// Touches only the index rows that differ. When balance goes from 5 to 7 and name stays, one row
// is deleted and one inserted. No before means a new document, which gets all its rows; no after
// means a deleted one, which loses them all. It must run inside apply()'s transaction, or index
// and documents could part.
void EmbeddedDatabaseServer::writeIndexRows(const CloudPath &path, const std::optional<QVariantMap> &before,
                                            const std::optional<QVariantMap> &after)
{
    const QList<embedded_codec::IndexKey> oldKeys = before ? embedded_codec::indexKeys(*before) : QList<embedded_codec::IndexKey>();
    const QList<embedded_codec::IndexKey> newKeys = after ? embedded_codec::indexKeys(*after) : QList<embedded_codec::IndexKey>();
    const QString parent = path.parent().toString();
    const QString id = path.id();
    for (const auto &k : oldKeys) {
        if (newKeys.contains(k))
            continue;
        Statement &s = statement("DELETE FROM field_index WHERE parent = ?1 AND field = ?2 AND kind = ?3 AND rank = ?4"
                                 " AND v IS ?5 AND doc_id = ?6");
        s.bind(1, parent).bind(2, k.field).bind(3, qint64(k.arrayElement)).bind(4, qint64(k.rank)).bindKey(5, k.value).bind(6, id);
        s.run();
    }
    const QString collectionId = path.parent().id();
    for (const auto &k : newKeys) {
        if (oldKeys.contains(k))
            continue;
        // If the new keys hold the same key twice, the second insert is ignored instead of failing
        // the commit.
        Statement &s = statement("INSERT OR IGNORE INTO field_index(parent, field, kind, rank, v, doc_id, collection_id)"
                                 " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        s.bind(1, parent).bind(2, k.field).bind(3, qint64(k.arrayElement)).bind(4, qint64(k.rank)).bindKey(5, k.value);
        s.bind(6, id).bind(7, collectionId);
        s.run();
    }
}

// Runs on the caller's thread, so a commit with too many writes throws before anything is queued.
// With a limit of 2, two updates and three Verify entries pass, while three updates fail.
std::shared_ptr<EmbeddedDatabaseServer::CommitJob> EmbeddedDatabaseServer::makeJob(QList<CloudWrite> writes, WriteCheck check)
{
    if (m_maxWritesPerCommit) {
        // A transaction's reads travel as checks of what was read; only writes count.
        const auto writeCount = std::count_if(writes.cbegin(), writes.cend(),
                                              [](const CloudWrite &w) { return w.kind != CloudWrite::Kind::Verify; });
        if (writeCount > *m_maxWritesPerCommit)
            throw CloudError(cloud_codes::invalidArgument,
                             u"maximum "_s + QString::number(*m_maxWritesPerCommit) + u" writes allowed per request"_s);
    }
    auto job = std::make_shared<CommitJob>();
    job->writes = std::move(writes);
    job->check = std::move(check);
    // Read here: the clock belongs to the owner thread.
    job->commitTime = m_clock.now();
    return job;
}

void EmbeddedDatabaseServer::post(std::shared_ptr<CommitJob> job, std::function<void()> done)
{
    {
        // Counted before the job is queued, so a read made right after post() already waits for
        // it.
        const std::lock_guard lock(m_doneLock);
        ++m_posted;
    }
    QMetaObject::invokeMethod(
        m_writerContext,
        [this, job = std::move(job), done = std::move(done)] {
            try {
                job->changed = apply(*job);
            } catch (...) {
                job->error = std::current_exception();
            }
            {
                // Raised after a failure as well, or later reads would wait for ever. It comes
                // before done(), so a caller that is woken can read at once without blocking on
                // its own commit.
                const std::lock_guard lock(m_doneLock);
                ++m_done;
            }
            m_doneChanged.notify_all();
            done();
        },
        Qt::QueuedConnection);
}

// A failed job announces nothing, nor does one made only of Verify entries, whose lists stay
// empty. New documents are announced before the general change.
void EmbeddedDatabaseServer::finish(const CommitJob &job)
{
    if (!job.error && !job.created.isEmpty())
        Q_EMIT created(job.created);
    if (!job.error && !job.changed.isEmpty())
        Q_EMIT committed(job.changed);
}

namespace {
// Resumes the awaiting coroutine on the server's thread once the writer thread is done.
template<typename Post>
struct WriterAwaiter {
    Post post;
    bool await_ready() const noexcept { return false; }
    // The job is posted from here, when the coroutine is already suspended, so even a very quick
    // writer can't resume it too early.
    void await_suspend(std::coroutine_handle<> handle) { post(handle); }
    void await_resume() const noexcept {}
};
} // namespace

QCoro::Task<void> EmbeddedDatabaseServer::commitAsync(QList<CloudWrite> writes, WriteCheck check)
{
    // Without a writer thread the commit is done before the first suspension, and an error still
    // reaches the caller through the task.
    if (!m_writerThread) {
        commit(writes, check);
        co_return;
    }
    const std::shared_ptr<CommitJob> job = makeJob(std::move(writes), std::move(check));
    auto handOver = [this, job](std::coroutine_handle<> handle) {
        post(job, [this, job, handle] {
            // Queued to this object: dropped if the server is gone by then, so nothing resumes
            // into a closed server.
            QMetaObject::invokeMethod(
                this,
                [this, job, handle] {
                    // Listeners hear of the commit before the code that awaited it goes on.
                    finish(*job);
                    handle.resume();
                },
                Qt::QueuedConnection);
        });
    };
    // A named awaiter: GCC 12 destroys a braced temporary awaiter twice.
    WriterAwaiter<decltype(handOver)> awaiter{handOver};
    co_await awaiter;
    if (job->error)
        std::rethrow_exception(job->error);
}

// Blocks the caller until the writer is done. A WriteCheck runs on the writer thread when there is
// one and must not call this: it would wait for a job queued behind itself.
void EmbeddedDatabaseServer::commit(const QList<CloudWrite> &writes, const WriteCheck &check)
{
    const std::shared_ptr<CommitJob> job = makeJob(writes, check);
    if (!m_writerThread) {
        job->changed = apply(*job);
        finish(*job);
        return;
    }
    // It may live on the stack because acquire() does not return before the writer has released
    // it.
    QSemaphore done;
    post(job, [&done] { done.release(); });
    done.acquire();
    finish(*job);
    if (job->error)
        std::rethrow_exception(job->error);
}

// Works in three steps: play all writes through in memory, encode the final documents, then store
// them in one transaction. Refusals by a precondition, the check or the size limit happen in the
// first two, when nothing has been written. The stored state is read before the transaction
// begins, so commits must run one at a time.
QList<CloudPath> EmbeddedDatabaseServer::apply(CommitJob &job)
{
    const QList<CloudWrite> &writes = job.writes;
    const WriteCheck &check = job.check;
    // One document's state during the commit: original is what the table holds, current is the
    // result of the writes so far. A later write to the same path thus builds on an earlier one.
    struct Entry {
        std::optional<QVariantMap> original;
        qint64 originalVersion = 0;
        std::optional<QVariantMap> current;
        bool written = false;
        bool changedInBatch = false;
    };
    std::map<CloudPath, Entry> entries;
    // The map sorts by path; this list keeps the order in which the documents first appear in the
    // commit.
    QList<CloudPath> order;
    const Timestamp &commitTime = job.commitTime;

    for (const CloudWrite &w : writes) {
        auto it = entries.find(w.path);
        if (it == entries.end()) {
            Entry e;
            if (auto stored = read(w.path)) {
                e.original = std::move(stored->data);
                e.originalVersion = stored->version;
            }
            e.current = e.original;
            it = entries.emplace(w.path, std::move(e)).first;
            order.append(w.path);
        }
        Entry &e = it->second;
        const Precondition &p = w.precondition;
        switch (p.kind) {
        case Precondition::Kind::None:
            break;
        // Judged by the state inside the commit: a document set by an earlier write of the same
        // commit counts as existing, and one deleted by it does not.
        case Precondition::Kind::Exists:
            if (!e.current)
                throw CloudError(cloud_codes::notFound, u"No document to update: "_s + w.path.toString());
            break;
        case Precondition::Kind::Missing:
            if (e.current)
                throw CloudError(cloud_codes::alreadyExists, u"Document already exists: "_s + w.path.toString());
            break;
        case Precondition::Kind::Version: {
            // An empty version means the reader found no document. With version 7 stored, "7"
            // passes and "6" or an empty one aborts. Once an earlier write of this commit has
            // changed the document the test fails, so a version check has to come before the
            // writes to its path.
            const bool asRead = e.changedInBatch ? false
                : (p.version.isEmpty() ? !e.current : (e.current && QString::number(e.originalVersion) == p.version));
            if (!asRead)
                throw CloudError(cloud_codes::aborted, u"The document changed since the transaction read it: "_s + w.path.toString());
            break;
        }
        }
        if (w.kind == CloudWrite::Kind::Update && !e.current)
            throw CloudError(cloud_codes::notFound, u"No document to update: "_s + w.path.toString());
        std::optional<QVariantMap> after = embedded_write::apply(w, e.current, commitTime);
        // Called for each entry, Verify included, with the document before and after that one
        // write. Throwing from it refuses the whole commit.
        if (check)
            check(w, e.current, after);
        // A Verify only tests its precondition; the entry stays unwritten and gets no new version.
        if (w.kind != CloudWrite::Kind::Verify) {
            e.current = std::move(after);
            e.written = true;
            e.changedInBatch = true;
        }
    }

    QList<QPair<CloudPath, QByteArray>> encoded;
    for (const CloudPath &path : order) {
        const Entry &e = entries.at(path);
        // Must skip just what the storing loop does not insert. That loop takes the encoded
        // documents by position, so a difference would store one document's data under another's
        // path.
        if (!e.written || !e.current)
            continue;
        // Measured as the platform measures it, not by this file's own encoding of the document.
        if (DocumentSize::of(path, *e.current) > DocumentSize::kMaxDocumentBytes)
            throw CloudError(cloud_codes::invalidArgument, u"Document larger than 1 MiB: "_s + path.toString());
        QByteArray json = embedded_codec::encodeDocument(*e.current);
        encoded.append({path, std::move(json)});
    }

    // All documents of a commit share one version: after 41 they all get 42. The counter itself
    // moves only after COMMIT, so a failed commit uses up no number.
    const qint64 version = m_lastVersion + 1;
    // Prepared once, as every statement of a commit is: a remote change costs its own rows, not
    // the parsing of the transaction's two statements.
    statement("BEGIN IMMEDIATE").run();
    QList<CloudPath> changed;
    try {
        qsizetype next = 0;
        for (const CloudPath &path : order) {
            const Entry &e = entries.at(path);
            if (!e.written)
                continue;
            changed.append(path);
            // Compares the first state with the last: a document both created and deleted within
            // the commit is not reported as created.
            if (!e.original && e.current)
                job.created.append(path);
            if (!e.current) {
                // Deleting a document that was never stored has no rows to remove, yet its path
                // stays in the changed list.
                if (!e.original)
                    continue;
                Statement &s = statement("DELETE FROM documents WHERE parent = ?1 AND doc_id = ?2");
                s.bind(1, path.parent().toString()).bind(2, path.id());
                s.run();
            } else {
                // On a conflict only data and version are replaced; the path columns that name the
                // row can't differ.
                Statement &s = statement("INSERT INTO documents(parent, doc_id, collection_id, data, version)"
                                         " VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(parent, doc_id)"
                                         " DO UPDATE SET data = excluded.data, version = excluded.version");
                s.bind(1, path.parent().toString()).bind(2, path.id()).bind(3, path.parent().id());
                s.bindBlob(4, encoded[next++].second).bind(5, version);
                s.run();
            }
            // Compares with what is stored, not with the states in between, as only the original's
            // rows are in the index.
            writeIndexRows(path, e.original, e.current);
        }
        // Inside the try, so a COMMIT that fails is rolled back too.
        statement("COMMIT").run();
    } catch (...) {
        // Called directly because exec() throws, and a failed rollback would then hide the error
        // that caused it.
        sqlite3_exec(connection().db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    m_lastVersion = version;
    return changed;
}

} // namespace norvale
