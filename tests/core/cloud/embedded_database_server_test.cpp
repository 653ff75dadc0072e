/*
 * Exercises the embedded document server in two ways: commits handed to its writer thread, and
 * cursor paging through a collection. The writer-thread tests start several commitAsync tasks on a
 * WriterThreadServer without awaiting them, then let outcomes() under waitFor turn each into an
 * error code. What was really applied is judged by reading documents back and by the paths the
 * committed signal carried. The paging test commits one batch with a plain commit and compares the
 * joined pages with the unpaged query. Each test has its own temporary directory and clock, so no
 * state passes between them.
 */
#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/cloud/field_value.h"
#include "core/cloud/write_batch.h"

#include "support/test_support.h"

#include <QThread>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

CloudPath path(const QString &text)
{
    return CloudPath::parse(text);
}

CloudWrite set(const QString &at, const QVariantMap &data, SetOptions options = {})
{
    return WriteBatch::makeSet(path(at), data, options);
}

// Awaits the tasks in the order they were started and answers each one's error code ("" when
// it succeeded).
QCoro::Task<QStringList> outcomes(std::vector<QCoro::Task<void>> &tasks)
{
    QStringList codes;
    // The try sits inside the loop so that one failed commit does not hide the results of those
    // after it. Only AppError becomes a code; another exception leaves the coroutine and fails the
    // test. The vector is taken by reference, so it has to live until this coroutine ends.
    for (auto &task : tasks) {
        try {
            co_await std::move(task);
            codes.append(QString());
        } catch (const AppError &e) {
            codes.append(e.code());
        }
    }
    co_return codes;
}

// The member order matters: dir and clock are built before the server that is constructed from
// them, and destroyed after it.
struct WriterThreadServer {
    test::TempDir dir;
    FakeClock clock;
    EmbeddedDatabaseServer server{dir.path(), clock, EmbeddedDatabaseServer::Commits::OnWriterThread};
    QStringList committedPaths;
    QList<QThread *> committedOn;

    WriterThreadServer()
    {
        // Connected without a context object, the lambda runs directly on whichever thread emits
        // the signal, which is what makes committedOn a record of the emitting thread. It captures
        // this, so the fixture must stay where it was built.
        QObject::connect(&server, &EmbeddedDatabaseServer::committed, [this](const QList<CloudPath> &paths) {
            for (const CloudPath &p : paths)
                committedPaths.append(p.toString());
            // One entry per signal, while committedPaths grows by one entry per written path.
            committedOn.append(QThread::currentThread());
        });
    }
};

} // namespace

TEST(EmbeddedDatabaseServerTest, CommitsOnTheWriterThreadAreAppliedOnceEachInTheOrderAsked)
{
    WriterThreadServer f;
    constexpr int kCommits = 40;
    std::vector<QCoro::Task<void>> tasks;
    QStringList expectedPaths;
    for (int i = 0; i < kCommits; ++i) {
        const QString log = u"shops/s1/log/d"_s + QString::number(i);
        // Each commit pairs a document of its own with a shared counter, so a lost, repeated or
        // reordered commit shows up in the counter as well as in the signalled paths.
        tasks.push_back(f.server.commitAsync({set(log, {{u"i"_s, i}}),
                                              set(u"shops/s1/counters/c"_s,
                                                  {{u"n"_s, FieldValue::increment(qint64{1})}, {u"last"_s, i}},
                                                  SetOptions::merge())}));
        expectedPaths << log << u"shops/s1/counters/c"_s;
    }
    // The caller runs on while the commits are written: none has answered before the event loop runs.
    EXPECT_TRUE(f.committedPaths.isEmpty());

    const QStringList codes = norvale::waitFor(outcomes(tasks));
    EXPECT_EQ(codes, QStringList(kCommits, QString()));
    // 80 paths for 40 commits: d0, c, d1, c and so on. Comparing the whole list checks the order
    // within a commit as well as between commits.
    EXPECT_EQ(f.committedPaths, expectedPaths);
    for (QThread *thread : std::as_const(f.committedOn))
        EXPECT_EQ(thread, QThread::currentThread());
    const auto counter = f.server.read(path(u"shops/s1/counters/c"_s));
    ASSERT_TRUE(counter.has_value());
    // The counter starts out missing, so 40 increments of 1 give 40; one lost would give 39, one
    // applied twice 41. The last value, 39, can only come from the final commit being applied
    // last.
    EXPECT_EQ(counter->data.value(u"n"_s).toLongLong(), kCommits);
    EXPECT_EQ(counter->data.value(u"last"_s).toLongLong(), kCommits - 1);
}

TEST(EmbeddedDatabaseServerTest, AReadSeesEveryCommitAskedBeforeIt)
{
    WriterThreadServer f;
    std::vector<QCoro::Task<void>> tasks;
    for (int i = 0; i < 5; ++i)
        tasks.push_back(f.server.commitAsync({set(u"shops/s1/products/p1"_s, {{u"stock"_s, i}})}));
    // Not awaited yet: the read waits for the writer thread instead of answering an older state.
    const auto read = f.server.read(path(u"shops/s1/products/p1"_s));
    // Nothing has run the event loop yet, so this result cannot depend on the commits' answers
    // having been delivered.
    ASSERT_TRUE(read.has_value());
    // The five commits write 0 to 4 over the same document; a smaller number would mean the read
    // overtook a commit.
    EXPECT_EQ(read->data.value(u"stock"_s).toLongLong(), 4);
    EXPECT_EQ(norvale::waitFor(outcomes(tasks)), QStringList(5, QString()));
}

TEST(EmbeddedDatabaseServerTest, AFailedCommitWritesNothingAndTheCommitsAfterItStillGo)
{
    WriterThreadServer f;
    CloudWrite late = set(u"shops/s1/products/p2"_s, {{u"n"_s, 2}});
    // Nothing writes p2 before this commit, so no stored version can match and the commit ends as
    // aborted.
    late.precondition = Precondition::atVersion(u"999"_s);
    std::vector<QCoro::Task<void>> tasks;
    tasks.push_back(f.server.commitAsync({set(u"shops/s1/products/p1"_s, {{u"n"_s, 1}})}));
    // All or none: the update of a missing document fails its commit, the set beside it too.
    tasks.push_back(f.server.commitAsync({set(u"shops/s1/products/p3"_s, {{u"n"_s, 3}}),
                                          WriteBatch::makeUpdate(path(u"shops/s1/products/missing"_s), {{u"n"_s, 0}})}));
    tasks.push_back(f.server.commitAsync({late}));
    tasks.push_back(f.server.commitAsync({set(u"shops/s1/products/p4"_s, {{u"n"_s, 4}})}));

    // The codes stand in the order asked: p1 written, the batch with the missing document
    // notFound, the stale version aborted, p4 written.
    EXPECT_EQ(norvale::waitFor(outcomes(tasks)), QStringList({QString(), cloud_codes::notFound, cloud_codes::aborted, QString()}));
    EXPECT_TRUE(f.server.read(path(u"shops/s1/products/p1"_s)).has_value());
    EXPECT_FALSE(f.server.read(path(u"shops/s1/products/p2"_s)).has_value());
    EXPECT_FALSE(f.server.read(path(u"shops/s1/products/p3"_s)).has_value());
    EXPECT_TRUE(f.server.read(path(u"shops/s1/products/p4"_s)).has_value());
    // Failed commits must stay out of the signal too: p3 was a valid write in itself but is not
    // announced, as its batch failed.
    EXPECT_EQ(f.committedPaths, QStringList({u"shops/s1/products/p1"_s, u"shops/s1/products/p4"_s}));
}

TEST(EmbeddedDatabaseServerTest, TheWriteCheckRunsWithItsCommitAndSeesTheStateTheCommitStartsFrom)
{
    WriterThreadServer f;
    // The check fills these three by reference from another thread. They are read only after
    // waitFor has returned, when the commits have answered.
    std::optional<QVariantMap> seenBefore;
    std::optional<EmbeddedDatabaseServer::StoredDocument> seenShop;
    QThread *checkedOn = nullptr;
    std::vector<QCoro::Task<void>> tasks;
    tasks.push_back(f.server.commitAsync({set(u"shops/s1"_s, {{u"ownerId"_s, u"owner1"_s}}),
                                          set(u"shops/s1/products/p1"_s, {{u"stock"_s, 1}})}));
    // Asked before the first commit answered: its check, as the access rules do, reads the server.
    tasks.push_back(f.server.commitAsync(
        {set(u"shops/s1/products/p1"_s, {{u"stock"_s, 2}})},
        [&](const CloudWrite &, const std::optional<QVariantMap> &before, const std::optional<QVariantMap> &) {
            seenBefore = before;
            // This read comes from inside a running commit. If it waited for pending commits, as a
            // read from the test's thread does, it would wait for the very commit it is part of.
            seenShop = f.server.read(path(u"shops/s1"_s));
            checkedOn = QThread::currentThread();
        }));
    // A refusal of the check refuses its whole commit.
    tasks.push_back(f.server.commitAsync(
        {set(u"shops/s1/products/p1"_s, {{u"stock"_s, 3}})},
        [](const CloudWrite &, const std::optional<QVariantMap> &, const std::optional<QVariantMap> &) {
            throw CloudError(cloud_codes::permissionDenied, u"refused"_s);
        }));

    EXPECT_EQ(norvale::waitFor(outcomes(tasks)), QStringList({QString(), QString(), cloud_codes::permissionDenied}));
    ASSERT_TRUE(seenBefore.has_value());
    // 1 is the value from the first commit, so the check saw the state that commit left and not
    // the one at the time of asking.
    EXPECT_EQ(seenBefore->value(u"stock"_s).toLongLong(), 1);
    ASSERT_TRUE(seenShop.has_value());
    EXPECT_EQ(seenShop->data.value(u"ownerId"_s).toString(), u"owner1"_s);
    // Null would mean that the check never ran, and would also pass the comparison below.
    EXPECT_NE(checkedOn, nullptr);
    EXPECT_NE(checkedOn, QThread::currentThread());
    // The refused commit would have left 3.
    EXPECT_EQ(f.server.read(path(u"shops/s1/products/p1"_s))->data.value(u"stock"_s).toLongLong(), 2);
}

// Paging through a collection with a limit and the last document of each page as the cursor, as a
// first fill does: the plain listing (read after the cursor by its id) and a filtered one (the
// cursor applied after the filter) each give every document of the collection once, in order,
// whatever lies in the neighbouring collections and below the documents.
TEST(EmbeddedDatabaseServerTest, PagesAfterACursorGiveEveryDocumentOnceInOrder)
{
    test::TempDir dir;
    FakeClock clock;
    EmbeddedDatabaseServer server(dir.path(), clock);
    QList<CloudWrite> writes;
    QStringList ids;
    // 7 and 57 share no factor, so i * 7 % 57 takes each number from 0 to 56 once, in scrambled
    // order: i = 0, 1, 2 give 0, 7, 14. Documents are thus not written in the order the listing
    // must return.
    for (int i = 0; i < 57; ++i) {
        // Latin, Arabic and Arabic-Indic digits, so the order is more than plain ASCII.
        const QString id = (i % 3 == 0 ? u"منتج-"_s : i % 3 == 1 ? u"p-"_s : u"٣-"_s) + QString::number(i * 7 % 57);
        ids.append(id);
        writes.append(set(u"shops/s1/products/"_s + id, {{u"n"_s, i}, {u"even"_s, i % 2 == 0}}));
        // A document below each product: if the listing went deeper than its collection, the id
        // "v" would turn up in it.
        writes.append(set(u"shops/s1/products/"_s + id + u"/variants/v"_s, {{u"n"_s, i}}));
    }
    writes.append(set(u"shops/s0/products/zz"_s, {{u"n"_s, 1}}));
    // "productsx" begins with "products", so matching the collection by bare text prefix would let
    // this one in.
    writes.append(set(u"shops/s1/productsx/a"_s, {{u"n"_s, 1}}));
    writes.append(set(u"shops/s2/products/0"_s, {{u"n"_s, 1}}));
    server.commit(writes);

    const auto pagedIds = [&](const CloudQuery &base, int pageSize) {
        QStringList seen;
        std::optional<EmbeddedDatabaseServer::StoredDocument> last;
        // The bound ends the loop if a cursor fails to advance. The longest proper run is page
        // size 1 over 57 documents: 57 full pages and an empty one, 58 queries.
        for (int guard = 0; guard < 100; ++guard) {
            CloudQuery page = base.limit(pageSize);
            if (last)
                page = page.startAfter(last->path, last->data);
            const QList<EmbeddedDatabaseServer::StoredDocument> docs = server.query(page);
            for (const auto &d : docs)
                seen.append(d.path.id());
            // A short page is the last. When the total is a multiple of the page size, one more
            // query returns an empty page: size 57 takes two queries, size 10 takes six.
            if (docs.size() < pageSize)
                break;
            // Reached only with a full page, so the list is not empty as long as pageSize is at
            // least 1.
            last = docs.last();
        }
        return seen;
    };
    const CloudQuery all = CloudQuery::collection(u"shops/s1/products");
    QStringList whole;
    for (const auto &d : server.query(all))
        whole.append(d.path.id());
    QStringList sorted = ids;
    // The expected order is that of the UTF-8 bytes: the "p-" ids come first, then the two Arabic
    // prefixes. Numbers compare as text, so "p-10" stands before "p-4".
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    ASSERT_EQ(whole, sorted);
    for (int pageSize : {1, 5, 10, 57, 100})
        EXPECT_EQ(pagedIds(all, pageSize), whole) << pageSize;

    const CloudQuery evens = all.where(u"even"_s, FilterOp::Equal, true);
    QStringList evenIds;
    for (const auto &d : server.query(evens))
        evenIds.append(d.path.id());
    // The even values of i from 0 to 56 are 29. The fixed count keeps the paging comparison from
    // passing on two empty lists.
    EXPECT_EQ(evenIds.size(), 29);
    for (int pageSize : {1, 4, 50})
        EXPECT_EQ(pagedIds(evens, pageSize), evenIds) << pageSize;
}
