#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <initializer_list>

struct sqlite3;
struct sqlite3_stmt;

namespace norvale::embedded_services {

// A small wrapper over one SQLite connection for the sign-in and file-store tables. Values are
// always bound, never spliced into the SQL text. Failures throw AppError.
class ServicesSqlite {
public:
    class Statement {
    public:
        Statement(Statement &&other) noexcept;
        Statement(const Statement &) = delete;
        Statement &operator=(const Statement &) = delete;
        ~Statement();

        // True while a row is available.
        bool next();
        QVariant value(int column) const;  // NULL gives an invalid QVariant
        QString text(int column) const;
        qint64 integer(int column) const;

    private:
        friend class ServicesSqlite;
        Statement(ServicesSqlite *db, sqlite3_stmt *statement) : m_db(db), m_statement(statement) {}
        ServicesSqlite *m_db;
        sqlite3_stmt *m_statement;
    };

    // Opens (creating) the file in WAL mode with full durability.
    explicit ServicesSqlite(const QString &path);
    ServicesSqlite(const ServicesSqlite &) = delete;
    ServicesSqlite &operator=(const ServicesSqlite &) = delete;
    ~ServicesSqlite();

    void exec(const char *sql);
    // Runs `sql` with `values` bound in order (QString, QByteArray, integers, bool, invalid for NULL).
    Statement query(const char *sql, std::initializer_list<QVariant> values = {});
    // Runs a statement that returns no rows; gives the number of rows changed.
    int run(const char *sql, std::initializer_list<QVariant> values = {});
    // The extended code of the last failure (SQLITE_CONSTRAINT_UNIQUE, ...).
    int lastErrorCode() const { return m_lastError; }

private:
    [[noreturn]] void fail(const char *what);

    sqlite3 *m_db = nullptr;
    int m_lastError = 0;
};

} // namespace norvale::embedded_services
