#pragma once

#include "core/base/clock.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/write_batch.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QThread;
struct sqlite3;
struct sqlite3_stmt;

namespace norvale {

// The embedded cloud's server: one SQLite file in a data folder holds every document, for every
// client (EmbeddedCloudDatabase) of this process that shares it. A document row keeps its path
// (parent collection and id), its collection id for collection-group queries, its content as
// typed JSON (embedded_value_codec.h) and an update version; a field index of (collection,
// field, type rank, value) rows makes equality and range queries on one field use SQLite's
// B-tree. WAL, synchronous=FULL; every statement is a fixed text with bound values. It applies
// no access rules: its clients do.
//
// With Commits::OnWriterThread (the application's), commits run on the server's own writer
// thread with a connection of their own, one after the other in the order they were asked for:
// a durable commit waits on the disk for tens of milliseconds, and a client awaits it as it
// would await the platform over the network, with its thread free meanwhile. Reads (and the
// listeners' reads) use the owner thread's connection; a read sees every commit asked for
// before it, waiting for the writer thread only while such a commit is still being written.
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

    // Where commits are written. OnCallingThread keeps a commit inside the call that asks for
    // it, so a test driving a fake clock finds it done as soon as the call returns.
    enum class Commits { OnCallingThread, OnWriterThread };

    // Opens or creates the database file in `dataFolder`; throws CloudError "internal" when it
    // cannot. `clock` gives the commit times that serverTimestamp writes.
    explicit EmbeddedDatabaseServer(const QString &dataFolder, Clock &clock = Clock::system(),
                                    Commits commits = Commits::OnCallingThread, QObject *parent = nullptr);
    ~EmbeddedDatabaseServer() override;

    Clock &clock() const { return m_clock; }
    QString filePath() const { return m_filePath; }

    std::optional<StoredDocument> read(const CloudPath &documentPath);
    // The query's documents in its order, within its limit.
    QList<StoredDocument> query(const CloudQuery &query);
    qint64 count(const CloudQuery &query);
    // Every document below a document (in its subcollections, to any depth), the document itself
    // not included, in path order. For the backend's own functions, which clear or copy a whole
    // shop; no client query reaches this.
    QList<StoredDocument> descendants(const CloudPath &documentPath);

    // The platform's limit of writes in one commit (kPlatformWritesPerCommit), off until set: with
    // it on, a commit of more writes fails "invalid-argument" and writes nothing, as the
    // platform's would. None switches it off.
    static constexpr int kPlatformWritesPerCommit = 500;
    void setMaxWritesPerCommit(std::optional<int> limit) { m_maxWritesPerCommit = limit; }
    std::optional<int> maxWritesPerCommit() const { return m_maxWritesPerCommit; }

    // Applies the writes in order, all or none: a failed precondition fails with "not-found",
    // "already-exists" or "aborted", a document over 1 MiB (DocumentSize) or more writes than the
    // limit with "invalid-argument", a refusal of `check` with its own error. On the writer
    // thread the commit runs there (and `check` with it, where its reads of this server see the
    // state the commit starts from) and the task ends on the calling thread, after committed()
    // was emitted there. Commits are applied in the order they were asked for.
    QCoro::Task<void> commitAsync(QList<CloudWrite> writes, WriteCheck check = {});
    // The same, done when it returns: the calling thread waits for the writer thread, if any.
    void commit(const QList<CloudWrite> &writes, const WriteCheck &check = {});

Q_SIGNALS:
    // After every commit, with the paths of the documents it wrote.
    void committed(const QList<norvale::CloudPath> &paths);
    // Just before committed(), with the documents of the commit that did not exist before it: what
    // the platform's creation triggers would fire on.
    void created(const QList<norvale::CloudPath> &paths);

private:
    struct Plan;
    class Statement;
    struct Connection;
    struct CommitJob;

    // The connection of the calling thread: the writer's on the writer thread, the readers' on
    // any other.
    Connection &connection();
    Statement &statement(const QByteArray &sql);
    void exec(const char *sql);
    QList<StoredDocument> runPlan(const Plan &plan, const CloudQuery &query, bool &complete);
    Plan planFor(const CloudQuery &query);
    bool fieldHasUnorderedValues(const CloudQuery &query, const QString &field);
    void writeIndexRows(const CloudPath &path, const std::optional<QVariantMap> &before, const std::optional<QVariantMap> &after);
    std::shared_ptr<CommitJob> makeJob(QList<CloudWrite> writes, WriteCheck check);
    // Hands the job to the writer thread; `done` is called there once it is applied or failed.
    void post(std::shared_ptr<CommitJob> job, std::function<void()> done);
    // On the writer thread: the commit itself. Answers the paths it wrote.
    QList<CloudPath> apply(CommitJob &job);
    // On the owner thread, after the writer thread is done with the job.
    void finish(const CommitJob &job);
    // On the owner thread: waits until every commit handed to the writer thread so far is done.
    void awaitEarlierCommits();

    Clock &m_clock;
    QString m_filePath;
    std::unique_ptr<Connection> m_reader;
    std::unique_ptr<Connection> m_writer;
    std::unique_ptr<QThread> m_writerThread;  // none when commits run on the calling thread
    QObject *m_writerContext = nullptr;  // lives on the writer thread; its queued calls are the commits
    qint64 m_lastVersion = 0;            // the writer thread's once it runs
    quint64 m_posted = 0;                // commits handed to the writer thread (owner thread)
    quint64 m_done = 0;                  // of those, the ones it has finished (under m_doneLock)
    std::mutex m_doneLock;
    std::condition_variable m_doneChanged;
    std::optional<int> m_maxWritesPerCommit;
};

} // namespace norvale
