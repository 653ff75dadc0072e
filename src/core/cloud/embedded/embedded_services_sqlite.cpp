/*
 * Opens a SQLite connection, prepares statements with bound values and steps through their rows,
 * reporting failures as AppError. query() prepares and binds, but the SQL takes effect when next()
 * first steps it; run() does that step itself. Column readers are meaningful after next() has
 * returned true. A Statement points back to its ServicesSqlite, which must outlive any stepping.
 */
#include "core/cloud/embedded/embedded_services_sqlite.h"

#include "core/base/app_error.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace norvale::embedded_services {

ServicesSqlite::ServicesSqlite(const QString &path)
{
    const QByteArray file = path.toUtf8();
    if (sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails. Its message must be read
        // before the close, and a null handle means there was no memory for one.
        const QString why = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : u"out of memory"_s;
        sqlite3_close(m_db);
        m_db = nullptr;
        throw AppError(u"Could not open "_s + path + u": "_s + why);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 5000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
}

ServicesSqlite::~ServicesSqlite()
{
    // With close_v2, a Statement that is still alive keeps the connection open underneath until it
    // is finalized.
    sqlite3_close_v2(m_db);
}

void ServicesSqlite::fail(const char *what)
{
    m_lastError = sqlite3_extended_errcode(m_db);
    throw AppError(QString::fromUtf8(what) + u": "_s + QString::fromUtf8(sqlite3_errmsg(m_db)));
}

void ServicesSqlite::exec(const char *sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail("SQLite statement failed");
}

ServicesSqlite::Statement ServicesSqlite::query(const char *sql, std::initializer_list<QVariant> values)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
        fail("SQLite prepare failed");
    // Takes ownership before binding, so a throw from a failed bind still finalizes the statement.
    Statement result(this, statement);
    int index = 1;
    for (const QVariant &value : values) {
        int rc = SQLITE_OK;
        // In Qt 6 a QVariant holding a null QString is not itself null, so it is bound as empty
        // text; pass an invalid QVariant for NULL.
        if (!value.isValid() || value.isNull()) {
            rc = sqlite3_bind_null(statement, index);
        } else if (value.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which are gone at the end of this
            // branch.
            rc = sqlite3_bind_blob64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        } else if (value.typeId() == QMetaType::QString) {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        } else {
            rc = sqlite3_bind_int64(statement, index, value.toLongLong());
        }
        if (rc != SQLITE_OK)
            fail("SQLite bind failed");
        ++index;
    }
    return result;
}

int ServicesSqlite::run(const char *sql, std::initializer_list<QVariant> values)
{
    Statement statement = query(sql, values);
    statement.next();
    // SQLite counts rows for INSERT, UPDATE and DELETE; another kind of statement leaves the
    // earlier count standing.
    return sqlite3_changes(m_db);
}

ServicesSqlite::Statement::Statement(Statement &&other) noexcept
    : m_db(other.m_db), m_statement(std::exchange(other.m_statement, nullptr))
{
}

ServicesSqlite::Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

bool ServicesSqlite::Statement::next()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_db->fail("SQLite step failed");
}

QVariant ServicesSqlite::Statement::value(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return QVariant::fromValue<qint64>(sqlite3_column_int64(m_statement, column));
    case SQLITE_BLOB: {
        // The pointer is fetched before the size, the order SQLite advises. QByteArray copies the
        // data, which SQLite may discard at the next step.
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
        return QByteArray(data, sqlite3_column_bytes(m_statement, column));
    }
    default: return text(column);
    }
}

QString ServicesSqlite::Statement::text(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column)) : QString();
}

qint64 ServicesSqlite::Statement::integer(int column) const
{
    // NULL reads as 0 here; use value() where the difference matters.
    return sqlite3_column_int64(m_statement, column);
}

} // namespace norvale::embedded_services
