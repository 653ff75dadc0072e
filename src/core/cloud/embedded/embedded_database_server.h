#pragma once

#include "core/base/clock.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/write_batch.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace norvale {

// The embedded cloud's server: one SQLite file in a data folder holds every document, for every
// client (EmbeddedCloudDatabase) of this process that shares it. A document row keeps its path
// (parent collection and id), its collection id for collection-group queries, its content as
// typed JSON (embedded_value_codec.h) and an update version; a field index of (collection,
// field, type rank, value) rows makes equality and range queries on one field use SQLite's
// B-tree. One connection, WAL, synchronous=FULL; every statement is a fixed text with bound
// values. It applies no access rules: its clients do.
class EmbeddedDatabaseServer : public QObject {
    Q_OBJECT
public:
    static inline const QString kFileName = QStringLiteral("cloud_database.sqlite3");

    struct StoredDocument {
        CloudPath path;
        QVariantMap data;
        qint64 version = 0;
    };

    // Called for every write of a commit with the document before and after it, before anything
    // is stored; it throws to refuse the commit.
    using WriteCheck = std::function<void(const CloudWrite &write, const std::optional<QVariantMap> &before,
                                          const std::optional<QVariantMap> &after)>;

    // Opens or creates the database file in `dataFolder`; throws CloudError "internal" when it
    // cannot. `clock` gives the commit times that serverTimestamp writes.
    explicit EmbeddedDatabaseServer(const QString &dataFolder, Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~EmbeddedDatabaseServer() override;

    Clock &clock() const { return m_clock; }
    QString filePath() const { return m_filePath; }

    std::optional<StoredDocument> read(const CloudPath &documentPath);
    // The query's documents in its order, within its limit.
    QList<StoredDocument> query(const CloudQuery &query);
    qint64 count(const CloudQuery &query);

    // The platform's limit of writes in one commit (kPlatformWritesPerCommit), off until set: with
    // it on, a commit of more writes fails "invalid-argument" and writes nothing, as the
    // platform's would. None switches it off.
    static constexpr int kPlatformWritesPerCommit = 500;
    void setMaxWritesPerCommit(std::optional<int> limit) { m_maxWritesPerCommit = limit; }
    std::optional<int> maxWritesPerCommit() const { return m_maxWritesPerCommit; }

    // Applies the writes in order, all or none: a failed precondition fails with "not-found",
    // "already-exists" or "aborted", a document over 1 MiB (DocumentSize) or more writes than the
    // limit with "invalid-argument", a refusal of `check` with its own error. Listeners hear of
    // the change through committed().
    void commit(const QList<CloudWrite> &writes, const WriteCheck &check = {});

Q_SIGNALS:
    // After every commit, with the paths of the documents it wrote.
    void committed(const QList<norvale::CloudPath> &paths);

private:
    struct Plan;
    class Statement;

    Statement &statement(const QByteArray &sql);
    void exec(const char *sql);
    QList<StoredDocument> runPlan(const Plan &plan, const CloudQuery &query, bool &complete);
    Plan planFor(const CloudQuery &query);
    bool fieldHasUnorderedValues(const CloudQuery &query, const QString &field);
    void writeIndexRows(const CloudPath &path, const std::optional<QVariantMap> &before, const std::optional<QVariantMap> &after);

    Clock &m_clock;
    QString m_filePath;
    sqlite3 *m_db = nullptr;
    std::map<QByteArray, std::unique_ptr<Statement>> m_statements;
    qint64 m_lastVersion = 0;
    std::optional<int> m_maxWritesPerCommit;
};

} // namespace norvale
