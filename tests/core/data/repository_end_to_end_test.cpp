// A feature repository on the embedded cloud, end to end: offline writes, their one-time replay,
// and a second machine that fills its empty box through the delta stream.

#include "note_repository.h"
#include "repo_test_fixture.h"

#include "core/cloud/write_batch.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The shop's id is also the uid its machines sign in with, and SetUp stores it as the shop's
// ownerId.
const QString kShop = u"owner1"_s;

class RepositoryEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QVariantMap shop{{u"ownerId"_s, kShop}, {u"name"_s, u"متجر النور"_s}};
        norvale::waitFor(cloud.trusted().set(CloudPath::parse(QString(u"shops/" + kShop)), shop));
    }

    // The repository refers to the machine's own database, store and sync service, so the machine
    // must be declared before it and destroyed after it.
    std::unique_ptr<NoteRepository> repositoryOf(Machine &machine)
    {
        return std::make_unique<NoteRepository>(machine.database, *machine.local, *machine.sync,
                                                openExtraBox(*machine.local, NoteRepository::kBox), &machine.auth,
                                                RepositoryEnvironment{&clock, &machine.connectivity});
    }

    // Reads through the trusted client, which has a context of its own, so the answer shows what
    // the server holds even while a machine is offline.
    std::optional<DocumentSnapshot> cloudNote(const QString &id)
    {
        DocumentSnapshot doc = norvale::waitFor(cloud.trusted().get(CloudPath::parse(QString(u"shops/" + kShop + u"/notes/" + id))));
        if (!doc.exists())
            return std::nullopt;
        return doc;
    }

    void seedNotes(int count)
    {
        // Commits at most 100 notes per batch: a count of 500 gives five batches, starting at 1,
        // 101, 201, 301 and 401.
        for (int first = 1; first <= count; first += 100) {
            WriteBatch batch;
            for (int i = first; i < first + 100 && i <= count; ++i) {
                // Padding to three digits makes path order equal number order: 7 becomes n007,
                // which sorts before n010. Each note's time is 1 ms later than that of the one
                // before.
                const Note note{u"n%1"_s.arg(i, 3, 10, QChar(u'0')), u"ملاحظة %1"_s.arg(i), {}, false,
                                Timestamp::fromMillis(1'700'000'000'000 + i)};
                batch.set(CloudPath::parse(QString(u"shops/" + kShop + u"/notes/" + note.id)), note.toFirestore());
            }
            norvale::waitFor(cloud.trusted().commit(batch));
        }
    }

    FakeClock clock;
    SharedCloud cloud{clock};
};

TEST_F(RepositoryEndToEnd, OfflineSaveIsLocalAtOnceAndReachesTheCloudExactlyOnce)
{
    Machine till(cloud, kShop);
    auto notes = repositoryOf(till);
    till.setOnline(false);

    const Note note{u"n1"_s, u"طلبية الأسبوع"_s, u"عشرة كراتين"_s, true, clock.now()};
    notes->save(kShop, note);

    EXPECT_EQ(notes->find(kShop, u"n1"_s), note) << "the saved note is in the box at once";
    ASSERT_EQ(till.queue->size(), 1);
    // Copied while the write is still queued, because the replay below needs the very same
    // transaction after the engine has removed it.
    const SyncTransaction queued = till.queue->list().records.first();
    EXPECT_EQ(queued.operation, SyncOperation::add);
    EXPECT_EQ(queued.collection, u"notes"_s);
    // Gives the engine its chance to run first; without this, the missing cloud note would only
    // show that nothing had been tried yet.
    till.settle();
    EXPECT_FALSE(cloudNote(u"n1"_s)) << "nothing reaches the cloud while offline";

    till.setOnline(true);
    ASSERT_TRUE(till.runUntil([&] { return till.queue->size() == 0; }));
    const std::optional<DocumentSnapshot> written = cloudNote(u"n1"_s);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->get(u"title"), u"طلبية الأسبوع"_s);
    EXPECT_EQ(written->get(u"_revision").toLongLong(), 1) << "written exactly once";
    const QString version = written->version();

    // The same queued write again, as after a crash between the cloud write and its removal.
    SyncTransaction replay = queued;
    till.queue->add(replay);
    norvale::waitFor(till.sync->syncNow());
    till.settle();
    EXPECT_EQ(till.queue->size(), 0);
    // Comparing versions is stricter than comparing fields, which would look the same after a
    // second write of equal content.
    EXPECT_EQ(cloudNote(u"n1"_s)->version(), version) << "a replay writes nothing more";
}

TEST_F(RepositoryEndToEnd, SecondMachineGetsTheWholeCollectionAndLaterRemoteChanges)
{
    seedNotes(500);
    Machine first(cloud, kShop);
    Machine second(cloud, kShop);
    auto firstNotes = repositoryOf(first);
    auto secondNotes = repositoryOf(second);
    ASSERT_TRUE(secondNotes->all(kShop).isEmpty());

    auto stream = secondNotes->watchAll(kShop);
    QList<int> sizes;
    // Declared after sizes and so destroyed before it, since the callback bound to this object
    // writes to that list.
    QObject view;
    DeltaSubscription subscription = stream->listen(&view, [&](const QList<Note> &list) { sizes.append(list.size()); });

    ASSERT_TRUE(second.runUntil([&] { return secondNotes->all(kShop).size() == 500 && stream->isLive(); }))
        << "box holds " << secondNotes->all(kShop).size();
    ASSERT_FALSE(sizes.isEmpty());
    EXPECT_EQ(sizes.first(), 0) << "the empty local list comes first";
    // The box can be full before the view has been told, so the last delivered list is awaited
    // separately.
    ASSERT_TRUE(second.runUntil([&] { return sizes.last() == 500; }));

    // The first machine (filled the same way) renames a note far beyond any first page and adds one.
    auto firstStream = firstNotes->watchAll(kShop);
    DeltaSubscription firstSubscription = firstStream->listen(&view, [](const QList<Note> &) {});
    // Waits until this machine's own box is filled, so the rename starts from a local copy of
    // n300.
    ASSERT_TRUE(first.runUntil([&] { return firstNotes->all(kShop).size() == 500; }));
    firstNotes->rename(kShop, u"n300"_s, u"اسم جديد"_s);
    firstNotes->save(kShop, Note{u"n501"_s, u"ملاحظة جديدة"_s, {}, false, clock.now()});
    // An empty queue means both writes have left the first machine; only then is the second one
    // expected to see them.
    ASSERT_TRUE(first.runUntil([&] { return first.queue->size() == 0; }));

    ASSERT_TRUE(second.runUntil([&] {
        const auto renamed = secondNotes->find(kShop, u"n300"_s);
        return renamed && renamed->title == u"اسم جديد"_s && secondNotes->find(kShop, u"n501"_s).has_value();
    }));
    // 500 seeded notes plus n501; the rename changes n300 in place and adds no entry.
    EXPECT_EQ(secondNotes->all(kShop).size(), 501);
    ASSERT_TRUE(second.runUntil([&] { return sizes.last() == 501; })) << "the view sees the merged changes";
    EXPECT_EQ(second.queue->size(), 0) << "merging remote changes queues nothing";
}

} // namespace
} // namespace norvale::test
