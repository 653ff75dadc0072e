// The delta streams against a scripted cloud (one suite against the embedded cloud) and a real local
// store, time on the fake clock.

#include "repo_test_fixture.h"
#include "scripted_cloud.h"

#include "core/cloud/write_batch.h"
#include "core/data/doc_delta_stream.h"
#include "core/data/list_delta_stream.h"
#include "core/data/single_delta_stream.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

using Item = QVariantMap;

// Builds a snapshot below shops/s1/items, the collection that args() queries. Passing nullopt as
// data gives a document that doesn't exist, which is different from an empty map. Raise the
// version together with the data when a later snapshot has to count as changed.
DocumentSnapshot doc(const QString &id, std::optional<QVariantMap> data, const QString &version = u"1"_s,
                     SnapshotMetadata metadata = {})
{
    return DocumentSnapshot(CloudPath::parse(QString(u"shops/s1/items/" + id)), std::move(data), metadata, version);
}

// Holds no id: fromDoc in args() adds it from the document's path, so an item put straight into
// the box must be given its id by the caller.
QVariantMap named(const QString &name)
{
    return {{u"name"_s, name}};
}

// An item without an id gives an empty string instead of being left out, so the result is as long
// as the list.
QStringList idsOf(const QList<Item> &items)
{
    QStringList ids;
    for (const Item &item : items)
        ids.append(item.value(u"id"_s).toString());
    return ids;
}

class DeltaStreamTest : public ::testing::Test {
protected:
    // The two lists handed to one saveLocal call, recorded as they came.
    struct Save {
        QList<Item> remote;
        QList<Item> local;
    };
    // atMs counts from the start of the test, so a test can check when a list came as well as what
    // it held.
    struct Emission {
        QList<Item> items;
        qint64 atMs;
    };

    void SetUp() override
    {
        // The store takes the same fake clock as the stream, so a single advance() moves both.
        local = std::make_unique<LocalStorageService>(
            LocalStorageService::Options{dir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &clock});
        norvale::waitFor(local->initialize());
        box = openExtraBox(*local, u"items"_s);
        // Taken after the store is up; listenRecording subtracts it from the clock to get atMs.
        start = clock.now().toMillis();
    }

    void TearDown() override
    {
        // Listeners go first, then the stream. The lists that the listeners write into are
        // declared after the subscriptions and so are destroyed before them, which is why this
        // can't be left to the destructor. One test also calls this in its loop to start afresh.
        subscriptions.clear();
        stream.reset();
    }

    // Hands out plain pointers to the fixture's members, so a stream built from it has to be gone
    // before the fixture is.
    DeltaStreamContext context() { return DeltaStreamContext{&cloud, local.get(), &clock}; }

    // The common configuration, which tests change before opening. It sets no shopId, idOf,
    // idOfKey or ghost filter, so a test that depends on one of them adds it. A bootstrapLimit of
    // 0 asks for the whole collection in one read.
    DeltaStreamArgs<Item> args(int bootstrapLimit = 50)
    {
        DeltaStreamArgs<Item> a;
        a.label = u"items_s1"_s;
        a.boxName = u"items"_s;
        a.query = CloudQuery::collection(u"shops/s1/items");
        a.bootstrapLimit = bootstrapLimit;
        a.collectionName = u"items"_s;
        // Dereferences the data unchecked, so it relies on being called only for documents that
        // have some. The counter lets a test prove that a document was dropped before it got here.
        a.fromDoc = [this](const DocumentSnapshot &d) {
            ++fromDocCalls;
            QVariantMap item = *d.data();
            item.insert(u"id"_s, d.id());
            return item;
        };
        // Reads the box anew on each call, so a list emitted after a write shows that write.
        a.loadLocal = [this] {
            QList<Item> items;
            for (const QVariant &v : box->entries())
                items.append(v.toMap());
            return items;
        };
        a.saveLocal = [this](QList<Item> remote, QList<Item> localItems) -> QCoro::Task<void> {
            // Recorded before the sleep, so a test sees that a merge has begun while its box write
            // is still to come.
            saves.append(Save{remote, localItems});
            // With the default of zero the save runs through without suspending. Otherwise it
            // stays open until the test advances the clock, which is how a merge is kept running
            // while more snapshots arrive.
            if (saveDelay > 0ms)
                co_await clock.sleep(saveDelay);
            QMap<QString, QVariant> writes;
            for (const Item &item : remote)
                writes.insert(item.value(u"id"_s).toString(), item);
            // One write for the whole batch, keyed by id: an item fetched again replaces its entry
            // and adds no second one.
            box->putAll(writes);
        };
        return a;
    }

    // Stores the item under its own id, the key saveLocal uses too, so a remote document with that
    // id overwrites it.
    void putLocal(const QString &id)
    {
        QVariantMap item = named(id);
        item.insert(u"id"_s, id);
        box->put(id, item);
    }

    // Leaves a delete waiting in the store's sync queue. The queue object is only a means of
    // writing: the entry stays in the box after it is gone. Collection and shop match the items of
    // args(), so the stream can relate the delete to its own box.
    void queuePendingDelete(const QString &id)
    {
        SyncQueue queue([this] { return local->store()->openedBox(u"sync_queue"_s); }, clock);
        SyncTransaction t;
        t.id = id;
        t.operation = SyncOperation::delete_;
        t.operationName = u"delete"_s;
        t.collection = u"items"_s;
        t.shopId = u"s1"_s;
        t.timestamp = clock.now().toMillis();
        queue.add(t);
    }

    // Creates the stream, attaches the first listener and drains the event loop, so a fill that
    // doesn't wait on the clock has ended on return. Set the cloud's documents and failures before
    // calling it.
    void open(DeltaStreamArgs<Item> a)
    {
        stream = ListDeltaStream<Item>::create(context(), std::move(a));
        subscriptions.push_back(listenRecording(emissions));
        drainEvents();
    }

    // Keeps a reference to the list, so that list must still exist whenever an emission can
    // arrive.
    DeltaSubscription listenRecording(QList<Emission> &into)
    {
        return stream->listen(&view, [this, &into](const QList<Item> &items) {
            into.append(Emission{items, clock.now().toMillis() - start});
        });
    }

    // The clock moves first and the loop is drained after it, so work that became due has finished
    // before the test looks.
    void advance(std::chrono::milliseconds by)
    {
        clock.advance(by);
        drainEvents();
    }

    // Declared first and therefore destroyed last: the store and the streams hold its address.
    FakeClock clock;
    TempDir dir;
    ScriptedCloud cloud;
    std::unique_ptr<LocalStorageService> local;
    std::shared_ptr<Box> box;
    qint64 start = 0;
    QObject view;
    std::shared_ptr<ListDeltaStream<Item>> stream;
    std::vector<DeltaSubscription> subscriptions;
    QList<Emission> emissions;
    QList<Save> saves;
    int fromDocCalls = 0;
    // Used by the saveLocal of args() only; a test that replaces saveLocal is not slowed by it.
    std::chrono::milliseconds saveDelay{0};
};

TEST_F(DeltaStreamTest, EmptyBoxEmitsEmptyThenTheFetchedListThenTheBoxAfterTheDebounce)
{
    cloud.documents = {doc(u"a"_s, named(u"a"_s)), doc(u"b"_s, named(u"b"_s)), doc(u"c"_s, named(u"c"_s))};
    open(args());

    ASSERT_EQ(cloud.queries.size(), 1) << "three documents end the fill at its first page";
    EXPECT_EQ(cloud.queries.first().limitCount(), 50);
    EXPECT_EQ(cloud.countCalls, 0) << "an empty box is filled without asking for the count";
    ASSERT_EQ(saves.size(), 1);
    EXPECT_TRUE(saves.first().local.isEmpty());
    // The empty box and the fetched list arrive without the clock moving. The box change that the
    // save caused is still held by the debounce.
    ASSERT_EQ(emissions.size(), 2);
    EXPECT_TRUE(emissions[0].items.isEmpty());
    EXPECT_EQ(idsOf(emissions[1].items), (QStringList{u"a"_s, u"b"_s, u"c"_s}));

    // Stopping at 149 ms and then adding 1 ms pins the debounce from both sides.
    advance(149ms);
    EXPECT_EQ(emissions.size(), 2);
    advance(1ms);
    ASSERT_EQ(emissions.size(), 3) << "the box's content 150 ms after the last save";
    EXPECT_EQ(emissions[2].items.size(), 3);
    EXPECT_EQ(cloud.activeQueryListeners(), 1);
}

TEST_F(DeltaStreamTest, FillPagesThroughTheWholeCollectionByCursor)
{
    for (int i = 1; i <= 120; ++i) {
        // Padded to three digits so that text order and number order agree up to 120.
        const QString id = u"d%1"_s.arg(i, 3, 10, QChar(u'0'));
        cloud.documents.append(doc(id, named(id)));
    }
    open(args(50));

    // 120 documents in pages of 50 come as 50, 50 and 20, and the short third page ends the fill.
    ASSERT_EQ(cloud.queries.size(), 3);
    EXPECT_FALSE(cloud.queries[0].startAfterCursor());
    ASSERT_TRUE(cloud.queries[1].startAfterCursor());
    // The cursor is the last document of the page before: d050 after the first fifty, d100 after
    // the next.
    EXPECT_EQ(cloud.queries[1].startAfterCursor()->path.id(), u"d050"_s);
    EXPECT_EQ(cloud.queries[2].startAfterCursor()->path.id(), u"d100"_s);
    EXPECT_EQ(box->size(), 120);
    EXPECT_EQ(emissions.last().items.size(), 120) << "the fetched list grows page by page";
}

// A pageLimit of 0 keeps the pages at their first size, because the limit can raise a page but not
// lower it.
struct FillCase {
    const char *name;
    int documents;
    int page;
    int pageLimit = 0;
};

class DeltaStreamFill : public DeltaStreamTest, public ::testing::WithParamInterface<FillCase> {
protected:
    // Six digits keep text order equal to number order for the largest case, 27,000 documents.
    static QString idOf(int i) { return u"d%1"_s.arg(i, 6, 10, QChar(u'0')); }
};

// A first fill into an empty box takes each document once, in the cloud's order, and hands the
// listeners the growing list: whole when the fill ends, and a long fill only a few times on the
// way (each delivery of the list costs a copy of all of it).
TEST_P(DeltaStreamFill, AnEmptyBoxGetsEveryDocumentOnceAndTheWholeListWhenTheFillEnds)
{
    const FillCase c = GetParam();
    QStringList ids;
    for (int i = 0; i < c.documents; ++i) {
        ids.append(idOf(i));
        cloud.documents.append(doc(ids.last(), named(ids.last())));
    }
    DeltaStreamArgs<Item> a = args(c.page);
    a.fillPageLimit = c.pageLimit;
    open(std::move(a));

    // Joined over the pages in the order they were saved, so a repeated, missing or misplaced
    // document makes the comparison fail.
    QStringList saved;
    for (const Save &save : saves)
        saved += idsOf(save.remote);
    EXPECT_EQ(saved, ids) << "each document saved once, page after page";
    EXPECT_EQ(box->size(), c.documents);
    // The pages: the first of `page`, each later one twice the one before up to the limit.
    int asked = 0;
    int expected = c.page;
    for (int q = 0; q < cloud.queries.size(); ++q) {
        ASSERT_TRUE(cloud.queries[q].limitCount());
        EXPECT_EQ(*cloud.queries[q].limitCount(), expected) << "page " << q;
        asked += expected;
        // The outer max keeps a limit below the first page from shrinking it. From 50 with limit
        // 400 the pages are 50, 100, 200, 400, 400; with limit 20 they stay at 50.
        expected = std::max(expected, std::min(2 * expected, c.pageLimit));
    }
    // Strictly more than the collection holds, since a full page can't tell that it was the last.
    // 200 documents in pages of 50 need a fifth, empty page: 250 asked, and 200 without the last
    // one, which the next check still allows.
    EXPECT_GT(asked, c.documents) << "a page short of its size tells the end";
    EXPECT_LE(asked - cloud.queries.last().limitCount().value_or(0), c.documents) << "no page asked after the end";

    ASSERT_GE(emissions.size(), 2);
    EXPECT_TRUE(emissions.first().items.isEmpty()) << "the empty box first";
    EXPECT_EQ(idsOf(emissions.last().items), ids) << "the whole list once the fill has ended";
    // Starts at zero because the first emission, the empty box, is skipped by the loop; each later
    // list must be strictly longer than the one before it.
    qsizetype before = 0;
    for (int e = 1; e < emissions.size(); ++e) {
        const QStringList got = idsOf(emissions[e].items);
        EXPECT_GT(got.size(), before) << "emission " << e << " is a longer list than the one before";
        // The extra page is there because a delivery can only happen at the end of a page, so the
        // list may pass the doubling or the step by up to that much.
        EXPECT_LE(got.size() - before, std::max<qsizetype>(before, 10'000) + c.page)
            << "emission " << e << " came late: the list at most doubled, or grew by a step, since the one before";
        EXPECT_EQ(got, ids.mid(0, got.size())) << "emission " << e << " is the documents fetched so far";
        before = got.size();
    }
    EXPECT_EQ(emissions[1].items.size(), std::min(c.documents, c.page)) << "the first page is shown at once";
    // Doubling to the delivery step, then once a step, and once at the end.
    const int doublings = std::max(0, static_cast<int>(std::ceil(std::log2(double(c.documents) / c.page))));
    // The 2 stands for the empty box and the final list. For 27,000 documents in pages of 500,
    // log2(54) is rounded up to 6, and two full steps of 10,000 make the bound 10. A collection
    // smaller than a page has a negative logarithm, which the max above turns into 0.
    EXPECT_LE(emissions.size(), 2 + doublings + c.documents / 10'000) << cloud.queries.size() << " pages";

    // The clock has stood still until here, so the emissions counted above came from the fill
    // alone and none from the debounced box.
    advance(150ms);
    EXPECT_EQ(emissions.last().items.size(), c.documents) << "then the box read whole";
}

// The sizes cover the ways a fill can end: 3 within the first page, 120 on a short page, 200 on an
// empty one. The names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DeltaStreamFill,
                         ::testing::Values(FillCase{"one_short_page", 3, 50}, FillCase{"short_last_page", 120, 50},
                                           FillCase{"empty_last_page", 200, 50},
                                           FillCase{"many_pages", 2'000, 20}, FillCase{"past_the_delivery_step", 27'000, 500},
                                           FillCase{"pages_grow_to_their_limit", 3'000, 50, 400},
                                           FillCase{"a_limit_below_the_first_page", 300, 50, 20}),
                         [](const ::testing::TestParamInfo<FillCase> &param) { return std::string(param.param.name); });

// A fill cut off by the network delivers what it had fetched; the next start finds the box short
// of the cloud's count and completes it, with no document held twice.
TEST_F(DeltaStreamTest, AFillCutOffShowsWhatItFetchedAndTheNextStartCompletesIt)
{
    QStringList ids;
    for (int i = 0; i < 250; ++i) {
        ids.append(u"d%1"_s.arg(i, 3, 10, QChar(u'0')));
        cloud.documents.append(doc(ids.last(), named(ids.last())));
    }
    // Five pages of 20 are answered and the sixth fails, which leaves a hundred documents in the
    // box.
    cloud.queriesAnsweredBeforeFailing = 5;
    open(args(20));

    EXPECT_EQ(box->size(), 100);
    ASSERT_FALSE(emissions.isEmpty());
    EXPECT_EQ(idsOf(emissions.last().items), ids.mid(0, 100)) << "the hundred fetched before the failure";

    // Only the stream and what was recorded are dropped. The box keeps its hundred items, which is
    // what makes the next open() a restart on a partly filled box.
    subscriptions.clear();
    stream.reset();
    emissions.clear();
    cloud.queriesAnsweredBeforeFailing.reset();
    cloud.queries.clear();
    open(args(20));
    // Passes the debounce, so the last emission is the box read back and not the list the fill had
    // fetched.
    advance(150ms);

    // The counter was not reset between the two starts, so this also shows that the first one, on
    // an empty box, did not ask.
    EXPECT_EQ(cloud.countCalls, 1) << "a box with items is counted against the cloud";
    // Sorted because the order of the box's keys is not under test. Equality with ids then rules
    // out both missing and extra entries.
    QStringList keys = box->keys();
    keys.sort();
    EXPECT_EQ(keys, ids);
    ASSERT_FALSE(emissions.isEmpty());
    QStringList shown = idsOf(emissions.last().items);
    shown.sort();
    EXPECT_EQ(shown, ids);
}

// The box is taken as complete when localItems plus pendingDeletes reach serverCount. The last two
// fields say whether a fetch and a count are expected.
struct CompletenessCase {
    const char *name;
    int bootstrapLimit;
    int localItems;
    int pendingDeletes;
    qint64 serverCount;
    bool fetches;
    bool counts;
};

class DeltaStreamCompleteness : public DeltaStreamTest, public ::testing::WithParamInterface<CompletenessCase> {};

TEST_P(DeltaStreamCompleteness, FetchesOnlyWhenTheBoxLacksRemoteItems)
{
    const CompletenessCase c = GetParam();
    for (int i = 0; i < c.localItems; ++i)
        putLocal(u"l%1"_s.arg(i, 3, 10, QChar(u'0')));
    // A delete still queued here is a document that the cloud goes on counting, so it must not
    // look like one the box lacks.
    for (int i = 0; i < c.pendingDeletes; ++i)
        queuePendingDelete(u"gone%1"_s.arg(i));
    cloud.documents = {doc(u"r1"_s, named(u"r1"_s))};
    // Replaces the real count, so the cloud can claim 120 documents while holding only the one
    // that a fetch would bring.
    cloud.countAnswer = c.serverCount;

    open(args(c.bootstrapLimit));

    EXPECT_EQ(!cloud.queries.isEmpty(), c.fetches);
    EXPECT_EQ(cloud.countCalls > 0, c.counts);
    if (c.fetches && c.bootstrapLimit == 0) {
        EXPECT_FALSE(cloud.queries.first().limitCount()) << "the whole collection in one read";
    }
    // The live query starts whether or not the box had to be filled.
    EXPECT_EQ(cloud.activeQueryListeners(), 1);
}

// With 100 items, 10 queued deletes give 110, short of 120, so the collection is fetched; 25 give
// 125 and it is not. An empty box skips the count because it has to be filled anyway.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeltaStreamCompleteness,
    ::testing::Values(CompletenessCase{"local110_below_remote120", 0, 100, 10, 120, true, true},
                      CompletenessCase{"local125_covers_remote120", 0, 100, 25, 120, false, true},
                      CompletenessCase{"empty_box_unlimited", 0, 0, 0, 120, true, false},
                      // A partly filled box is completed whatever the page size.
                      CompletenessCase{"three_items_of_ten", 50, 3, 0, 10, true, true},
                      CompletenessCase{"three_items_of_three", 50, 3, 0, 3, false, true}),
    [](const ::testing::TestParamInfo<CompletenessCase> &param) { return std::string(param.param.name); });

// The cloud counts every document of the collection; the box must be counted the same way, or a
// collection with one deleted product is read whole again at every start.
TEST_F(DeltaStreamTest, CompletenessCountsWhatTheBoxHoldsForTheShop)
{
    // Makes fresh arguments for each start, with several shops sharing one box and the shop's
    // entries keyed by the prefix s1_.
    const auto shopArgs = [this] {
        DeltaStreamArgs<Item> a = args(50);
        a.shopId = u"s1"_s;
        a.ghostFilter = true;
        // The listing of the shop's live items, as a repository shows them.
        a.loadLocal = [this] {
            QList<Item> items;
            for (auto it = box->entries().cbegin(); it != box->entries().cend(); ++it) {
                // Hides the deleted entry from the listing. Counting this list would give 2 where
                // the box holds 3, which is the difference the test is after.
                if (it.key().startsWith(u"s1_"_s) && !it.value().toMap().value(u"isDeleted"_s).toBool())
                    items.append(it.value().toMap());
            }
            return items;
        };
        // Writes under the shop's prefix and records nothing in saves; this test judges by the
        // queries made and by the box.
        a.saveLocal = [this](QList<Item> remote, QList<Item>) -> QCoro::Task<void> {
            for (const Item &item : remote)
                box->put(u"s1_"_s + item.value(u"id"_s).toString(), item);
            co_return;
        };
        return a;
    };
    // Restarts the stream on the box as the previous call left it and tells whether the start read
    // the collection. The queries are cleared first, so only the new start counts.
    const auto fetchesAtStart = [&](qint64 serverCount) {
        cloud.queries.clear();
        cloud.countAnswer = serverCount;
        subscriptions.clear();
        stream.reset();
        open(shopArgs());
        return !cloud.queries.isEmpty();
    };

    // Three products, one of them deleted: the box holds all three.
    box->put(u"s1_a"_s, QVariantMap{{u"id"_s, u"a"_s}});
    box->put(u"s1_b"_s, QVariantMap{{u"id"_s, u"b"_s}});
    box->put(u"s1_c"_s, QVariantMap{{u"id"_s, u"c"_s}, {u"isDeleted"_s, true}});
    box->put(u"s2_x"_s, QVariantMap{{u"id"_s, u"x"_s}});
    EXPECT_FALSE(fetchesAtStart(3)) << "a soft-deleted entry is held";
    // The box has four entries, but s2_x belongs to another shop, so three are held against a
    // count of four.
    EXPECT_TRUE(fetchesAtStart(4)) << "another shop's entry counts for nothing";

    // The fill met a ghost and an empty document: it stored neither, and remembers both.
    cloud.documents = {doc(u"a"_s, named(u"a"_s)), doc(u"b"_s, named(u"b"_s)), doc(u"c"_s, named(u"c"_s)),
                       doc(u"d"_s, named(u"d"_s)), doc(u"0b6f8a4e-3c1d-4e2a-9f7b-1a2b3c4d5e6f"_s, named(u"g"_s)),
                       doc(u"e"_s, QVariantMap())};
    // Three held against six starts a fill. It stores d and rewrites a, b and c, but skips the
    // UUID-named document and the empty one. That leaves four held and two remembered, so the next
    // start reaches six, and a count of seven is again one too many.
    EXPECT_TRUE(fetchesAtStart(6));
    EXPECT_TRUE(box->containsKey(u"s1_d"_s));
    EXPECT_FALSE(box->containsKey(u"s1_e"_s));
    EXPECT_FALSE(fetchesAtStart(6)) << "the next start takes the box as complete";
    EXPECT_TRUE(fetchesAtStart(7));
    // Kept in the store, so a later run of the application counts them too.
    EXPECT_EQ(local->box(QString::fromUtf16(delta_streams::kSkippedDocumentsBox))->size(), 1);
}

// A caller may take the box as the whole collection once told so: only after a fill that reached
// the query's end or a count that found nothing missing, never after one that failed.
TEST_F(DeltaStreamTest, TheBoxIsReportedWholeOnlyAfterAFillOrCountThatSucceeded)
{
    // A case begins with localItems in the box and remoteItems in the cloud; reports is how many
    // times onWhole must be called.
    struct Case {
        const char *name;
        int localItems;
        int remoteItems;
        bool countFails;
        bool queriesFail;
        int reports;
    };
    const Case cases[] = {
        {"empty box paged to the end", 0, 120, false, false, 1},
        {"box complete by the count", 3, 3, false, false, 1},
        {"box completed by a fill", 3, 10, false, false, 1},
        {"count failed", 3, 10, true, false, 0},
        {"fill failed", 0, 10, false, true, 0},
        {"fill of a partial box failed", 3, 10, false, true, 0},
    };
    // The cases share one fixture. The old stream is dropped before the box is cleared, so that it
    // doesn't take the clearing for a change.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        subscriptions.clear();
        stream.reset();
        box->clear();
        cloud.documents.clear();
        cloud.queries.clear();
        for (int i = 0; i < c.localItems; ++i)
            putLocal(u"d%1"_s.arg(i, 3, 10, QChar(u'0')));
        for (int i = 0; i < c.remoteItems; ++i) {
            // Named like the local items, so those are the first of the remote ones. Filling a box
            // of 3 from a cloud of 10 ends with 10 entries, not 13.
            const QString id = u"d%1"_s.arg(i, 3, 10, QChar(u'0'));
            cloud.documents.append(doc(id, named(id)));
        }
        cloud.countFails = c.countFails;
        cloud.queriesFail = c.queriesFail;
        int reports = 0;
        DeltaStreamArgs<Item> a = args(50);
        a.onWhole = [&reports] { ++reports; };
        open(std::move(a));
        // Goes well past the debounce, so a late or repeated report would be counted too.
        advance(1s);
        EXPECT_EQ(reports, c.reports);
        if (c.reports > 0) {
            EXPECT_EQ(box->size(), c.remoteItems);
        }
    }
}

// Without a count the stream can't tell whether the box lacks anything, and it doesn't read the
// collection on a guess. The live query still brings later changes.
TEST_F(DeltaStreamTest, FailedCountMeansNoFetchButTheLiveQueryStarts)
{
    putLocal(u"x"_s);
    cloud.countFails = true;
    open(args(0));
    EXPECT_TRUE(cloud.queries.isEmpty());
    EXPECT_EQ(cloud.activeQueryListeners(), 1);
}

TEST_F(DeltaStreamTest, CacheSnapshotIsMergedOnlyWithPendingWrites)
{
    // With an item in the box and no documents in the cloud, opening saves nothing, so what is
    // recorded later comes from the pushed snapshots.
    putLocal(u"x"_s);
    open(args());
    cloud.push(QuerySnapshot({doc(u"a"_s, named(u"a"_s))}, SnapshotMetadata{true, false}));
    drainEvents();
    EXPECT_TRUE(saves.isEmpty()) << "a cache answer without pending writes is ignored";
    // Same document and still from the cache, but now with pending writes, so it carries a change
    // made on this machine and has to be merged.
    cloud.push(QuerySnapshot({doc(u"a"_s, named(u"a"_s))}, SnapshotMetadata{true, true}));
    drainEvents();
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(idsOf(saves.first().remote), QStringList{u"a"_s});
}

TEST_F(DeltaStreamTest, GateMergesTheNewestSnapshotAfterTheRunningMergeAndNeverHoldsOneBack)
{
    putLocal(u"x"_s);
    open(args());
    // Set after open(), so that only the merges of the pushed snapshots are slow.
    saveDelay = 100ms;
    cloud.push(QuerySnapshot({doc(u"a"_s, named(u"a"_s))}));
    drainEvents();
    // These three arrive while the merge of a is asleep in its save. Each holds a different
    // document, so the ids saved next tell which snapshot was taken.
    cloud.push(QuerySnapshot({doc(u"b"_s, named(u"b"_s))}));
    cloud.push(QuerySnapshot({doc(u"c"_s, named(u"c"_s))}));
    cloud.push(QuerySnapshot({doc(u"d"_s, named(u"d"_s))}));
    drainEvents();
    ASSERT_EQ(saves.size(), 1);

    advance(100ms);
    ASSERT_EQ(saves.size(), 2) << "only the last of the three waiting snapshots is merged";
    EXPECT_EQ(idsOf(saves[1].remote), QStringList{u"d"_s});

    // One that comes during that second merge is the newest state: merged without a later one.
    cloud.push(QuerySnapshot({doc(u"e"_s, named(u"e"_s))}));
    // The first step ends the merge of d and lets the one of e begin; the second lets the save of
    // e reach the box.
    advance(100ms);
    advance(100ms);
    ASSERT_EQ(saves.size(), 3);
    EXPECT_EQ(idsOf(saves[2].remote), QStringList{u"e"_s});
    EXPECT_TRUE(box->containsKey(u"e"_s));
}

TEST_F(DeltaStreamTest, OnlyChangedDocumentsOfALiveSnapshotAreMerged)
{
    putLocal(u"x"_s);
    open(args());
    cloud.push(QuerySnapshot({doc(u"a"_s, named(u"a"_s), u"1"_s), doc(u"b"_s, named(u"b"_s), u"1"_s)}));
    drainEvents();
    // Document a repeats its version and data while b brings new ones, so the second merge must
    // hold b alone.
    cloud.push(QuerySnapshot({doc(u"a"_s, named(u"a"_s), u"1"_s), doc(u"b"_s, named(u"b2"_s), u"2"_s)}));
    drainEvents();
    ASSERT_EQ(saves.size(), 2);
    EXPECT_EQ(idsOf(saves[1].remote), QStringList{u"b"_s});
    EXPECT_EQ(box->get(u"b"_s).toMap().value(u"name"_s), u"b2"_s);
}

TEST_F(DeltaStreamTest, EmptySnapshotsAndEmptyDocumentsChangeNothing)
{
    putLocal(u"x"_s);
    open(args());
    // An empty live snapshot must not be read as the collection having been emptied; the local
    // item stays.
    cloud.push(QuerySnapshot(QList<DocumentSnapshot>()));
    cloud.push(QuerySnapshot({doc(u"phantom"_s, QVariantMap())}));
    drainEvents();
    EXPECT_TRUE(saves.isEmpty());
    EXPECT_EQ(fromDocCalls, 0) << "a document with empty data never reaches fromDoc";
}

// The filter drops UUID-named documents from the remote side in both passes. For local items it
// has to learn their ids through idOf, so without that function the UUID item stays in the local
// list.
TEST_F(DeltaStreamTest, GhostFilterDropsUuidDocumentsAndLocalItemsOnlyWithIdOf)
{
    // Upper-case hex digits, so the match can't depend on lower case.
    const QString uuid = u"A1B2C3D4-1111-2222-3333-444455556666"_s;
    putLocal(u"x"_s);
    putLocal(uuid);
    // Equals the two items put in the box, so opening finds nothing missing and the only save is
    // that of the pushed snapshot.
    cloud.countAnswer = 2;
    for (const bool withIdOf : {true, false}) {
        SCOPED_TRACE(withIdOf ? "with idOf" : "without idOf");
        saves.clear();
        auto a = args();
        a.ghostFilter = true;
        if (withIdOf)
            a.idOf = [](const Item &item) { return item.value(u"id"_s).toString(); };
        open(std::move(a));
        cloud.push(QuerySnapshot({doc(uuid, named(u"ghost"_s)), doc(u"y"_s, named(u"y"_s))}));
        drainEvents();
        ASSERT_EQ(saves.size(), 1);
        EXPECT_EQ(idsOf(saves[0].remote), QStringList{u"y"_s});
        const QStringList localIds = idsOf(saves[0].local);
        EXPECT_EQ(localIds.contains(uuid), !withIdOf);
        EXPECT_TRUE(localIds.contains(u"x"_s));
        subscriptions.clear();
        stream.reset();
        // Takes out what this pass merged, so the next one starts again with x and the UUID item.
        box->remove(u"y"_s);
        drainEvents();
    }
}

TEST_F(DeltaStreamTest, BurstOfBoxChangesGivesOneEmission150MsAfterTheLast)
{
    putLocal(u"x"_s);
    open(args());
    // Lets anything still waiting from the opening come out before the count is taken.
    advance(1000ms);
    const int before = static_cast<int>(emissions.size());
    const qint64 burstStart = clock.now().toMillis() - start;
    for (int i = 0; i < 5; ++i) {
        putLocal(u"burst%1"_s.arg(i));
        // No step after the fifth write, so the writes fall at 0, 25, 50, 75 and 100 ms. The
        // single emission is due at 250 ms, and its list holds x and the five new items.
        if (i < 4)
            advance(25ms);
    }
    advance(149ms);
    EXPECT_EQ(emissions.size(), before);
    advance(1ms);
    ASSERT_EQ(emissions.size(), before + 1);
    EXPECT_EQ(emissions.last().atMs, burstStart + 100 + 150);
    EXPECT_EQ(emissions.last().items.size(), 6);
}

// A long list is decoded once on opening: the fill's decision reuses the first emission's read
// unless the box was written after it.
TEST_F(DeltaStreamTest, OpeningReadsTheBoxOnceUnlessItWasWrittenAfterTheFirstRead)
{
    struct Case {
        const char *name;
        bool writeAfterFirstRead;
        int readsOnOpening;
        // An empty box is filled without asking the count; one that holds an item asks it.
        int countCalls;
    };
    const Case cases[] = {
        {"untouched box", false, 1, 0},
        {"written after the first read", true, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the stream of the previous case, so that clearing the box and the records starts
        // this one afresh.
        TearDown();
        box->clear();
        emissions.clear();
        saves.clear();
        cloud.documents = {doc(u"a"_s, named(u"a"_s))};
        cloud.queries.clear();
        cloud.countCalls = 0;
        int reads = 0;
        DeltaStreamArgs<Item> a = args();
        auto load = a.loadLocal;
        a.loadLocal = [this, load, &reads, &c] {
            QList<Item> items = load();
            // Writes once the list has been taken, so the first read is out of date as soon as it
            // returns. The stream must read again, finds one item, and so asks for the count
            // instead of filling an empty box.
            if (++reads == 1 && c.writeAfterFirstRead)
                putLocal(u"late"_s);
            return items;
        };
        open(std::move(a));
        // Checked before the clock moves, so the read that follows the debounce is not among them.
        EXPECT_EQ(reads, c.readsOnOpening);
        ASSERT_FALSE(emissions.isEmpty());
        EXPECT_TRUE(emissions.first().items.isEmpty());
        EXPECT_EQ(cloud.countCalls, c.countCalls);
    }
}

TEST_F(DeltaStreamTest, ListenersArrivingLaterAndComingBack)
{
    putLocal(u"x"_s);
    open(args());
    ASSERT_EQ(emissions.size(), 1);

    QList<Emission> second;
    subscriptions.push_back(listenRecording(second));
    drainEvents();
    EXPECT_TRUE(second.isEmpty()) << "a second listener while the first is there gets nothing extra";

    // Ends both listeners. The stream object is kept, since the test goes on to listen to it
    // again.
    subscriptions.clear();
    EXPECT_EQ(cloud.activeQueryListeners(), 0) << "the last listener leaving ends the live query";
    EXPECT_FALSE(stream->isWatchingBox());

    QList<Emission> late;
    subscriptions.push_back(listenRecording(late));
    // Checked without draining events: the list is handed over within the call to listen.
    ASSERT_EQ(late.size(), 1) << "a listener after the others left gets the local list at once";
    EXPECT_EQ(idsOf(late.first().items), QStringList{u"x"_s});

    // It keeps hearing changes: the box watch and the live query come back with it.
    EXPECT_EQ(cloud.activeQueryListeners(), 1);
    putLocal(u"y"_s);
    advance(150ms);
    ASSERT_EQ(late.size(), 2);
    EXPECT_EQ(late.last().items.size(), 2);
}

// The single stream wraps a list stream. It sets the box name itself, whatever the arguments say,
// and turns an empty list into nullopt, so a listener can tell that there is no item.
TEST_F(DeltaStreamTest, SingleStreamEmitsNoneForAnEmptyList)
{
    auto a = args();
    a.boxName = u"ignored"_s;
    auto single = SingleDeltaStream<Item>::create(context(), std::move(a));
    EXPECT_EQ(single->inner().config().boxName, u"cash_drawer_sessions"_s);
    QList<std::optional<Item>> values;
    DeltaSubscription s = single->listen(&view, [&](const std::optional<Item> &v) { values.append(v); });
    // The fill reads the cash session box, which is empty here; the cloud has nothing either.
    drainEvents();
    ASSERT_FALSE(values.isEmpty());
    EXPECT_FALSE(values.first().has_value());
    EXPECT_LE(cloud.queries.size(), 1);
    if (!cloud.queries.isEmpty()) {
        // One document is enough for a single value, so the limit of 50 from args() is not used.
        EXPECT_EQ(cloud.queries.first().limitCount(), 1);
    }
}

TEST_F(DeltaStreamTest, DocumentStreamEmitsNoneForAMissingDocumentAfterTheLocalItem)
{
    putLocal(u"x"_s);
    DocDeltaStreamArgs<Item> a;
    a.documentPath = CloudPath::parse(u"shops/s1/items/x");
    a.boxName = u"items"_s;
    a.fromDoc = [](const DocumentSnapshot &d) { return *d.data(); };
    // An absent key gives an invalid variant, which becomes nullopt and not an empty item.
    a.loadLocal = [this]() -> std::optional<Item> {
        const QVariant v = box->get(u"x"_s);
        return v.isValid() ? std::optional<Item>(v.toMap()) : std::nullopt;
    };
    // Writes nothing: the test follows only what the listener is given.
    a.saveLocal = [](Item, std::optional<Item>) -> QCoro::Task<void> { co_return; };
    auto docStream = DocDeltaStream<Item>::create(context(), std::move(a));

    QList<std::optional<Item>> values;
    DeltaSubscription s = docStream->listen(&view, [&](const std::optional<Item> &v) { values.append(v); });
    ASSERT_EQ(values.size(), 1) << "the local item, kept for the listener";
    EXPECT_EQ(values.first()->value(u"id"_s), u"x"_s);

    // Data of nullopt says that the document does not exist. The listener gets nullopt although
    // the box still holds x, so here the cloud's answer outweighs the local item.
    cloud.pushDocument(DocumentSnapshot(CloudPath::parse(u"shops/s1/items/x"), std::nullopt));
    drainEvents();
    ASSERT_EQ(values.size(), 2);
    EXPECT_FALSE(values[1].has_value());
    // The first subscription is still held in s, so a second listen is refused with an AppError.
    EXPECT_THROW((void)docStream->listen(&view, [](const std::optional<Item> &) {}), AppError) << "one listener";
}

// A list stream whose items are named by their box keys, ordered by name, so an entry can move.
class DeltaStreamChangesTest : public DeltaStreamTest {
protected:
    // One call of a change listener: the ids of the full list, and what the stream says was
    // different from the list before.
    struct Delivery {
        QStringList ids;
        ListChanges changes;
    };

    DeltaStreamArgs<Item> namedArgs()
    {
        DeltaStreamArgs<Item> a = args();
        auto load = a.loadLocal;
        a.loadLocal = [load] {
            QList<Item> items = load();
            // Entries without an id belong to another stream that shares the box; the step with
            // other_x writes one.
            items.removeIf([](const Item &item) { return !item.contains(u"id"_s); });
            // A stable sort keeps items of equal name in the order they were read, so they don't
            // change places between two reads.
            std::stable_sort(items.begin(), items.end(), [](const Item &x, const Item &y) {
                return x.value(u"name"_s).toString() < y.value(u"name"_s).toString();
            });
            return items;
        };
        a.idOf = [](const Item &item) { return item.value(u"id"_s).toString(); };
        // Maps a changed box key to the id of its item, which lets the stream name what a write
        // touched. Returning nullopt says that the key is not one of its items.
        a.idOfKey = [](const QString &key) -> std::optional<QString> {
            if (key.startsWith(u"other_"_s))
                return std::nullopt;  // another stream's entry in the same box
            return key;
        };
        return a;
    }

    // Takes id and name separately, so a test can move an entry in the order by renaming it under
    // the same key.
    void put(const QString &id, const QString &name)
    {
        QVariantMap item = named(name);
        item.insert(u"id"_s, id);
        box->put(id, item);
    }

    DeltaSubscription listenChanges(QList<Delivery> &into)
    {
        return stream->listenChanges(&view, [&into](const QList<Item> &items, const ListChanges &changes) {
            into.append(Delivery{idsOf(items), changes});
        });
    }

    // Builds a report that is not whole. An added entry has its new index and -1, a changed one
    // its new and then its old index, and a removed one the index it had and -1. So {d, 2, 0}
    // means that d moved from the front to the third place.
    static ListChanges report(QList<ListChange> added, QList<ListChange> changed, QList<ListChange> removed)
    {
        return ListChanges{false, std::move(added), std::move(changed), std::move(removed)};
    }
};

TEST_F(DeltaStreamChangesTest, EachBoxChangeComesWithTheEntriesItTouched)
{
    put(u"a"_s, u"1 apple"_s);
    put(u"b"_s, u"2 bread"_s);
    put(u"c"_s, u"3 corn"_s);
    stream = ListDeltaStream<Item>::create(context(), namedArgs());
    QList<Delivery> seen;
    subscriptions.push_back(listenChanges(seen));
    drainEvents();
    // Uses up the debounce left from the opening, so the steps start with nothing pending.
    advance(1000ms);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.first().changes.whole) << "a listener's first list is whole";

    // Steps run in order on the same box, each building on the list the one before left. The write
    // is kept as a function so that it happens at its turn, not while the table is built.
    struct Step {
        const char *what;
        std::function<void()> write;
        QStringList ids;
        ListChanges changes;
    };
    const QList<Step> steps{
        {"a change in place", [this] { put(u"b"_s, u"2 brown bread"_s); }, {u"a"_s, u"b"_s, u"c"_s},
         report({}, {{u"b"_s, 1, 1}}, {})},
        {"an add", [this] { put(u"d"_s, u"0 dates"_s); }, {u"d"_s, u"a"_s, u"b"_s, u"c"_s},
         report({{u"d"_s, 0, -1}}, {}, {})},
        {"a removal", [this] { box->remove(u"a"_s); }, {u"d"_s, u"b"_s, u"c"_s}, report({}, {}, {{u"a"_s, 1, -1}})},
        {"a change that moves the entry", [this] { put(u"d"_s, u"9 dates"_s); }, {u"b"_s, u"c"_s, u"d"_s},
         report({}, {{u"d"_s, 2, 0}}, {})},
        {"a batch inside one debounce",
         [this] {
             // The list before is b, c, d. Removing b at 0 moves c from 1 to 0, and e enters at 1.
             // The three writes come out as one report, in which d is not named because it stays
             // at 2.
             put(u"e"_s, u"5 eggs"_s);
             box->remove(u"b"_s);
             put(u"c"_s, u"3 sweet corn"_s);
         },
         {u"c"_s, u"e"_s, u"d"_s}, report({{u"e"_s, 1, -1}}, {{u"c"_s, 0, 1}}, {{u"b"_s, 0, -1}})},
        {"another stream's key", [this] { box->put(u"other_x"_s, QVariantMap{{u"name"_s, u"zz"_s}}); },
         {u"c"_s, u"e"_s, u"d"_s}, ListChanges::none()},
    };
    for (const Step &step : steps) {
        const qsizetype before = seen.size();
        step.write();
        advance(150ms);
        // Exactly one delivery per step. Another stream's key causes one too, since the box did
        // change, but its report is empty.
        ASSERT_EQ(seen.size(), before + 1) << step.what;
        EXPECT_EQ(seen.last().ids, step.ids) << step.what;
        EXPECT_EQ(seen.last().changes, step.changes) << step.what;
    }
}

TEST_F(DeltaStreamChangesTest, ALateListenerGetsItsFirstListWholeWhileTheOthersGetTheChanges)
{
    put(u"a"_s, u"1 apple"_s);
    stream = ListDeltaStream<Item>::create(context(), namedArgs());
    QList<Delivery> early;
    subscriptions.push_back(listenChanges(early));
    drainEvents();
    advance(1000ms);
    put(u"b"_s, u"2 bread"_s);
    advance(150ms);

    // It joins while the first listener is there, so it is handed nothing until the next change;
    // that change can't be applied to a list it never had.
    QList<Delivery> late;
    // Joins after the list with b has gone out, so the write of c is the first thing it hears of.
    subscriptions.push_back(listenChanges(late));
    QList<QList<Item>> plain;
    subscriptions.push_back(stream->listen(&view, [&plain](const QList<Item> &items) { plain.append(items); }));
    drainEvents();
    put(u"c"_s, u"3 corn"_s);
    advance(150ms);

    ASSERT_EQ(late.size(), 1);
    EXPECT_TRUE(late.first().changes.whole);
    EXPECT_EQ(late.first().ids, (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    // The same write reaches the first listener as a single add at index 2, so how a change is
    // reported depends on what each listener already has.
    EXPECT_EQ(early.last().changes, report({{u"c"_s, 2, -1}}, {}, {}));
    ASSERT_EQ(plain.size(), 1) << "a listener without changes still gets each list";
    EXPECT_EQ(idsOf(plain.first()), (QStringList{u"a"_s, u"b"_s, u"c"_s}));

    // Now the late listener has a list to compare with, so it gets the change and not a whole
    // list.
    put(u"a"_s, u"1 green apple"_s);
    advance(150ms);
    ASSERT_EQ(late.size(), 2);
    EXPECT_EQ(late.last().changes, report({}, {{u"a"_s, 0, 0}}, {}));
}

TEST_F(DeltaStreamChangesTest, ListsTheStreamCannotCompareComeWhole)
{
    // A fill's fetched list is not the box's order; what follows it is whole once.
    cloud.documents = {doc(u"a"_s, named(u"1 apple"_s)), doc(u"b"_s, named(u"2 bread"_s))};
    stream = ListDeltaStream<Item>::create(context(), namedArgs());
    QList<Delivery> seen;
    subscriptions.push_back(listenChanges(seen));
    drainEvents();
    advance(150ms);
    // At least the empty box, the fetched list and the box after the debounce.
    ASSERT_GE(seen.size(), 3);
    for (const Delivery &d : seen)
        EXPECT_TRUE(d.changes.whole);
    EXPECT_EQ(seen.last().ids, (QStringList{u"a"_s, u"b"_s}));

    // Changes made while nobody listened are not known: the list that comes back is whole.
    subscriptions.clear();
    put(u"c"_s, u"3 corn"_s);
    QList<Delivery> back;
    subscriptions.push_back(listenChanges(back));
    put(u"d"_s, u"4 dates"_s);
    advance(150ms);
    // The list handed over on listening already holds c, so the write made before it causes no
    // delivery of its own. The add of d at index 3 counts from that list.
    ASSERT_EQ(back.size(), 2);
    EXPECT_TRUE(back[0].changes.whole);
    EXPECT_EQ(back[1].changes, report({{u"d"_s, 3, -1}}, {}, {}));

    // A stream that can't name its keys' items reports every list whole.
    auto a = namedArgs();
    // Without this function a written key can't be matched to an item, so the stream can't say
    // what changed.
    a.idOfKey = nullptr;
    stream = ListDeltaStream<Item>::create(context(), std::move(a));
    QList<Delivery> unnamed;
    subscriptions.push_back(listenChanges(unnamed));
    drainEvents();
    put(u"e"_s, u"5 eggs"_s);
    advance(150ms);
    ASSERT_FALSE(unnamed.isEmpty());
    EXPECT_TRUE(unnamed.last().changes.whole);
    EXPECT_EQ(unnamed.last().ids.size(), 5);
}

// A list stream over the embedded cloud, whose listener reports each commit's documents: a box
// that holds the whole collection takes exactly the documents a remote change wrote.
class ListDeltaStreamTest : public DeltaStreamChangesTest {
protected:
    // One document as saveLocal received it, kept in order of arrival across calls.
    struct Write {
        QString id;
        QVariant rank;
    };

    void SetUp() override
    {
        DeltaStreamChangesTest::SetUp();
        const QList<std::pair<QString, qint64>> seeds{{u"a"_s, 10}, {u"b"_s, 20}, {u"c"_s, 30}, {u"d"_s, 40}};
        for (const auto &[id, rank] : seeds) {
            const QVariantMap data{{u"name"_s, id}, {u"rank"_s, rank}};
            // The cloud and the box get the same four documents, so the stream starts on a
            // complete box. Only the box copy has the id, as fromDoc would have added it.
            norvale::waitFor(cloudDb.set(pathOf(id), data));
            QVariantMap item = data;
            item.insert(u"id"_s, id);
            box->put(id, item);
        }
    }

    static CloudPath pathOf(const QString &id) { return CloudPath::parse(QString(u"shops/s1/items/" + id)); }

    DeltaStreamArgs<Item> rankedArgs()
    {
        DeltaStreamArgs<Item> a = namedArgs();
        a.query = CloudQuery::collection(u"shops/s1/items").orderBy(u"rank");
        // The saveLocal below makes no use of its local list, so the merge needn't read the box
        // for it.
        a.mergeReadsLocal = false;
        auto load = a.loadLocal;
        a.loadLocal = [load] {
            QList<Item> items = load();
            // The order here has to agree with the query's orderBy. Being stable, the sort leaves
            // items of equal rank in the name order that namedArgs() gave them.
            std::stable_sort(items.begin(), items.end(), [](const Item &x, const Item &y) {
                return x.value(u"rank"_s).toLongLong() < y.value(u"rank"_s).toLongLong();
            });
            return items;
        };
        a.saveLocal = [this](QList<Item> remote, QList<Item>) -> QCoro::Task<void> {
            QMap<QString, QVariant> puts;
            for (const Item &item : remote) {
                // Records each document, so a test can tell a merge of one document from a rewrite
                // of the whole collection.
                writes.append(Write{item.value(u"id"_s).toString(), item.value(u"rank"_s)});
                puts.insert(item.value(u"id"_s).toString(), item);
            }
            box->putAll(puts);
            co_return;
        };
        return a;
    }

    // Members of a derived class are destroyed before those of its base. The stream, which points
    // at this cloud, must therefore be gone already; the inherited TearDown sees to that.
    SharedCloud shared{clock};
    // Refers into shared, so it must stay declared after it.
    EmbeddedCloudDatabase &cloudDb = shared.trusted();
    QList<Write> writes;
};

TEST_F(ListDeltaStreamTest, AStreamStartedOfflineFollowsTheCloudOnceTheMachineIsOnline)
{
    shared.trustedContext.setOffline(true);
    // Builds its own context because context() would give the stream the scripted cloud.
    stream = ListDeltaStream<Item>::create(DeltaStreamContext{&cloudDb, local.get(), &clock}, rankedArgs());
    QList<Delivery> seen;
    subscriptions.push_back(listenChanges(seen));
    drainEvents();
    advance(1000ms);
    shared.trustedContext.setOffline(false);
    drainEvents();
    // Gives the stream time on the fake clock to get back to the cloud before the new document is
    // written.
    advance(1000ms);
    norvale::waitFor(cloudDb.set(pathOf(u"e"_s), QVariantMap{{u"name"_s, u"e"_s}, {u"rank"_s, qint64(27)}}));
    drainEvents();
    advance(1000ms);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.last().ids.contains(u"e"_s)) << seen.last().ids.join(u","_s).toStdString();
    // The items already in the box must still be listed, so coming online may not reduce the list
    // to what arrived last.
    EXPECT_TRUE(seen.last().ids.contains(u"a"_s)) << seen.last().ids.join(u","_s).toStdString();
}

TEST_F(ListDeltaStreamTest, ARemoteChangeWritesItsDocumentAloneAndTheListShowsItInOrder)
{
    stream = ListDeltaStream<Item>::create(DeltaStreamContext{&cloudDb, local.get(), &clock}, rankedArgs());
    QList<Delivery> seen;
    subscriptions.push_back(listenChanges(seen));
    drainEvents();
    advance(1000ms);
    // The steps need the live query running, so that each remote change comes as the documents of
    // its commit.
    ASSERT_TRUE(stream->isLive());
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last().ids, (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
    // Drops whatever the opening saved, so that the steps see only their own writes.
    writes.clear();

    // Returns the update as a function for the step table. Id and rank are captured by copy,
    // because the parameters are gone by the time the step runs.
    const auto update = [this](const QString &id, qint64 rank) {
        return [this, id, rank] { norvale::waitFor(cloudDb.update(pathOf(id), QVariantMap{{u"rank"_s, rank}})); };
    };
    struct Step {
        const char *what;
        std::function<void()> write;
        QStringList written;  // the ids saveLocal got, in order; the box holds the cloud's data for them
        QStringList ids;      // the list delivered after the debounce; empty: nothing delivered
        ListChanges changes;
    };
    // The ranks explain the orders. With b at 25 and a at 35 the list is b, c, a, d; e at 27 falls
    // between b and c. Once c is deleted, d at 5 moves from index 3 to 0 and f at 50 goes to the
    // end, at index 4.
    const QList<Step> steps{
        {"a modification in place", update(u"b"_s, 25), {u"b"_s}, {u"a"_s, u"b"_s, u"c"_s, u"d"_s},
         report({}, {{u"b"_s, 1, 1}}, {})},
        {"a modification that moves the entry", update(u"a"_s, 35), {u"a"_s}, {u"b"_s, u"c"_s, u"a"_s, u"d"_s},
         report({}, {{u"a"_s, 2, 0}}, {})},
        {"an addition in the middle of the order",
         [this] { norvale::waitFor(cloudDb.set(pathOf(u"e"_s), QVariantMap{{u"name"_s, u"e"_s}, {u"rank"_s, qint64(27)}})); },
         {u"e"_s}, {u"b"_s, u"e"_s, u"c"_s, u"a"_s, u"d"_s}, report({{u"e"_s, 1, -1}}, {}, {})},
        // Deleted in the cloud (on another till): it leaves the box and the list.
        {"a removal", [this] { norvale::waitFor(cloudDb.deleteDocument(pathOf(u"c"_s))); }, {},
         {u"b"_s, u"e"_s, u"a"_s, u"d"_s}, report({}, {}, {{u"c"_s, 2, -1}})},
        {"a change to an equal value", update(u"d"_s, 40), {}, {}, {}},
        {"one commit that moves one entry to the front and adds another at the end",
         [this] {
             // Both writes are in one commit, so they must reach the box together and come out as
             // one delivery.
             WriteBatch batch;
             batch.update(pathOf(u"d"_s), QVariantMap{{u"rank"_s, qint64(5)}});
             batch.set(pathOf(u"f"_s), QVariantMap{{u"name"_s, u"f"_s}, {u"rank"_s, qint64(50)}});
             norvale::waitFor(cloudDb.commit(std::move(batch)));
         },
         {u"d"_s, u"f"_s}, {u"d"_s, u"b"_s, u"e"_s, u"a"_s, u"f"_s}, report({{u"f"_s, 4, -1}}, {{u"d"_s, 0, 3}}, {})},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        writes.clear();
        const qsizetype before = seen.size();
        step.write();
        // The save needs no time on the clock, so the written ids are checked before the debounce
        // is passed.
        drainEvents();
        QStringList written;
        for (const Write &w : writes)
            written.append(w.id);
        EXPECT_EQ(written, step.written);
        for (const QString &id : step.written) {
            // Compared with what the cloud holds now and not with a number in the table, so the
            // box has to match the source.
            const DocumentSnapshot remote = norvale::waitFor(cloudDb.get(pathOf(id)));
            EXPECT_EQ(box->get(id).toMap().value(u"rank"_s), remote.get(u"rank")) << id.toStdString();
        }
        advance(150ms);
        // An empty id list marks a step that must deliver nothing. Setting d to the 40 it already
        // has writes no document, and so leaves the box untouched.
        if (step.ids.isEmpty()) {
            EXPECT_EQ(seen.size(), before) << "the box did not change";
            continue;
        }
        ASSERT_EQ(seen.size(), before + 1);
        EXPECT_EQ(seen.last().ids, step.ids);
        EXPECT_EQ(seen.last().changes, step.changes);
    }
    // The removed document has left the box and did not come back with the later commits; d, b, e,
    // a and f remain.
    EXPECT_FALSE(box->containsKey(u"c"_s));
    EXPECT_EQ(box->size(), 5);
}

} // namespace
} // namespace norvale::test
