/*
 * Checks that writes made during a WriteGroup appear together at its commit, or not at all when it
 * ends without one. A fixture gives four boxes one entry each and lists their keys twice: from the
 * open boxes, and again after the store has been closed and reopened. Comparing both lists shows
 * whether memory and disk agree. The tests go through rollback, lazy removal, nesting, refused
 * values and opening boxes inside a group, and end with the time at which the log moves into the
 * database.
 */
#include "storage_test_support.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPoint>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using norvale::Box;
using norvale::BoxStore;
using norvale::BoxStoreError;
using norvale::WriteGroup;

namespace {

// The key lists follow this order, and the expected lists in the tests are written out in it.
const QStringList kBoxes{u"sales"_s, u"inventory_movements"_s, u"cash_movements"_s, u"sync_queue"_s};

// A store with four boxes that each hold "base"; reopened on demand to read what the disk holds.
class WriteGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each base entry holds its box's name, so an overwritten value can be told from the
        // original.
        m_store = std::make_unique<BoxStore>(m_dir.path());
        for (const QString &name : kBoxes)
            box(name)->put(u"base"_s, name);
    }

    // Opens by name on each call. Inside a group this works for the boxes that SetUp has already
    // opened, whereas a new box is refused there.
    std::shared_ptr<Box> box(const QString &name) { return m_store->openBox(name, {norvale::test::fixedKey('g'), {}}); }

    // Every box's keys, "box:key" in order, from the mirrors.
    QStringList mirrorKeys()
    {
        QStringList all;
        for (const QString &name : kBoxes) {
            for (const QString &key : box(name)->keys())
                all.append(name + u':' + key);
        }
        return all;
    }

    QStringList diskKeys()
    {
        // The old store must be gone before the new one opens the same folder; assignment alone
        // would build the new one first. Box pointers taken earlier belong to the old store, so
        // fetch them again through box().
        m_store.reset();
        m_store = std::make_unique<BoxStore>(m_dir.path());
        return mirrorKeys();
    }

    static QStringList baseOnly()
    {
        QStringList keys;
        for (const QString &name : kBoxes)
            keys.append(name + u":base"_s);
        return keys;
    }

    // Declared before the store so that it is destroyed after it: the store closes while the
    // folder object still exists.
    norvale::test::TempDir m_dir;
    std::unique_ptr<BoxStore> m_store;
};

// The shape of a sale: one write to each box in a single group.
void writeSale(const std::vector<std::shared_ptr<Box>> &boxes, const QString &id)
{
    for (const auto &b : boxes)
        b->put(id, QVariantMap{{u"sale"_s, id}});
}

} // namespace

TEST_F(WriteGroupTest, CommitMakesTheWritesOfSeveralBoxesVisibleTogether)
{
    std::vector<std::shared_ptr<Box>> boxes;
    for (const QString &name : kBoxes)
        boxes.push_back(box(name));
    {
        WriteGroup group(*m_store);
        writeSale(boxes, u"s1"_s);
        box(u"sales"_s)->remove(u"base"_s);
        // The lists still match the start although four puts and a removal have been made: writes
        // in a group stay out of the mirrors until the commit.
        EXPECT_EQ(mirrorKeys(), baseOnly()) << "a mirror changed before the commit";
        group.commit();
        // A group can be committed once; a second call throws.
        EXPECT_THROW(group.commit(), BoxStoreError);
    }
    // Four base entries and four new ones, less the removed sales:base, leave seven.
    const QStringList expected{u"sales:s1"_s,          u"inventory_movements:base"_s, u"inventory_movements:s1"_s,
                               u"cash_movements:base"_s, u"cash_movements:s1"_s,        u"sync_queue:base"_s,
                               u"sync_queue:s1"_s};
    EXPECT_EQ(mirrorKeys(), expected);
    EXPECT_EQ(diskKeys(), expected);
}

TEST_F(WriteGroupTest, AGroupEndedWithoutCommitChangesNeitherDiskNorMirrors)
{
    std::vector<std::shared_ptr<Box>> boxes;
    for (const QString &name : kBoxes)
        boxes.push_back(box(name));
    {
        WriteGroup group(*m_store);
        writeSale(boxes, u"s1"_s);
        // Each box gets a different kind of change, so overwriting, removing, clearing and
        // removing a list are all rolled back in one test.
        boxes[0]->put(u"base"_s, u"overwritten"_s);
        boxes[1]->remove(u"base"_s);
        boxes[2]->clear();
        boxes[3]->removeAll({u"base"_s});
    }
    EXPECT_EQ(mirrorKeys(), baseOnly());
    // The key lists can't show an overwritten value, so the value itself is checked, in memory
    // here and from disk below.
    EXPECT_EQ(box(u"sales"_s)->get(u"base"_s).toString(), u"sales"_s);
    EXPECT_EQ(diskKeys(), baseOnly());
    EXPECT_EQ(box(u"sales"_s)->get(u"base"_s).toString(), u"sales"_s);

    // After a rollback the store takes ordinary writes again.
    box(u"sales"_s)->put(u"after"_s, 1);
    EXPECT_TRUE(diskKeys().contains(u"sales:after"_s));
}

TEST_F(WriteGroupTest, ALazyRemovalIsACommitOfItsOwnAndPartOfAGroupItIsMadeIn)
{
    auto queue = box(u"sync_queue"_s);
    auto sales = box(u"sales"_s);
    queue->putAll({{u"a"_s, 1}, {u"b"_s, 2}, {u"c"_s, 3}});
    {
        WriteGroup group(*m_store);
        queue->removeAllLazily({u"a"_s});
        sales->put(u"s1"_s, 1);
    }
    EXPECT_TRUE(queue->containsKey(u"a"_s)) << "a group rolled back takes its lazy removal with it";
    // With no group open, the lazy removal shows in the mirror at once.
    queue->removeAllLazily({u"a"_s, u"b"_s});
    EXPECT_FALSE(queue->containsKey(u"a"_s));
    EXPECT_FALSE(queue->containsKey(u"b"_s));
    sales->put(u"s2"_s, 2);
    {
        WriteGroup group(*m_store);
        queue->removeAllLazily({u"c"_s});
        sales->put(u"s3"_s, 3);
        group.commit();
    }
    const QStringList expected{u"sales:base"_s,          u"sales:s2"_s,          u"sales:s3"_s,
                               u"inventory_movements:base"_s, u"cash_movements:base"_s, u"sync_queue:base"_s};
    EXPECT_EQ(mirrorKeys(), expected);
    EXPECT_EQ(diskKeys(), expected);
}

TEST_F(WriteGroupTest, NestedGroupsCommitAsOneAndAnInnerRollbackFailsTheOuterCommit)
{
    {
        WriteGroup outer(*m_store);
        box(u"sales"_s)->put(u"s1"_s, 1);
        {
            WriteGroup inner(*m_store);
            box(u"sync_queue"_s)->put(u"q1"_s, 1);
            inner.commit();
        }
        // The inner commit only hands its writes to the outer group, so the mirror doesn't have q1
        // yet.
        EXPECT_FALSE(box(u"sync_queue"_s)->containsKey(u"q1"_s)) << "an inner commit is not the end of the group";
        outer.commit();
    }
    EXPECT_TRUE(diskKeys().contains(u"sync_queue:q1"_s));
    const QStringList committed = mirrorKeys();

    {
        WriteGroup outer(*m_store);
        box(u"sales"_s)->put(u"s2"_s, 1);
        {
            // Ends without a commit, which dooms the whole outer group.
            WriteGroup inner(*m_store);
            box(u"cash_movements"_s)->put(u"c2"_s, 1);
        }
        // A put after the inner rollback is still accepted, but the failed outer commit drops it
        // with the rest.
        box(u"sync_queue"_s)->put(u"q2"_s, 1);
        try {
            outer.commit();
            FAIL() << "the outer commit succeeded after an inner rollback";
        } catch (const BoxStoreError &e) {
            EXPECT_EQ(e.reason(), BoxStoreError::Reason::WriteGroup);
        }
    }
    EXPECT_EQ(mirrorKeys(), committed);
    EXPECT_EQ(diskKeys(), committed);
}

TEST_F(WriteGroupTest, ARefusedValueFailsItsPutAndAnEscapingErrorRollsTheGroupBack)
{
    const QVariant refused = QVariant::fromValue(QPoint(3, 4));
    try {
        WriteGroup group(*m_store);
        box(u"sales"_s)->put(u"s1"_s, 1);
        // The valid c1 travels with the refused c2. The exception then leaves the block, and the
        // group's destructor rolls back s1 as well.
        box(u"cash_movements"_s)->putAll({{u"c1"_s, 1}, {u"c2"_s, refused}});
        group.commit();
        FAIL() << "the refused value was accepted";
    } catch (const BoxStoreError &e) {
        EXPECT_EQ(e.reason(), BoxStoreError::Reason::InvalidValue);
    }
    EXPECT_EQ(mirrorKeys(), baseOnly());
    EXPECT_EQ(diskKeys(), baseOnly());

    // A caller that handles the refusal itself keeps the rest of its group.
    {
        WriteGroup group(*m_store);
        box(u"sales"_s)->put(u"s1"_s, 1);
        // Here the exception is caught before it can leave the group, so the later commit still
        // stores s1.
        EXPECT_THROW(box(u"cash_movements"_s)->put(u"c1"_s, refused), BoxStoreError);
        group.commit();
    }
    EXPECT_TRUE(diskKeys().contains(u"sales:s1"_s));
    EXPECT_FALSE(mirrorKeys().contains(u"cash_movements:c1"_s));
}

TEST_F(WriteGroupTest, BoxesCannotBeOpenedOrDeletedInsideAGroup)
{
    WriteGroup group(*m_store);
    EXPECT_THROW(m_store->openBox(u"brand_new"_s), BoxStoreError);
    EXPECT_THROW(m_store->deleteBoxFromDisk(u"sales"_s), BoxStoreError);
    EXPECT_FALSE(m_store->boxExists(u"brand_new"_s));
    // Neither refusal spoils the group: it can still commit.
    group.commit();
}

namespace {

qint64 fileSize(const QString &path)
{
    // A new QFileInfo for each call avoids a cached size. A missing file counts as 0.
    return QFileInfo(path).size();
}

// Puts `count` values of 4 KB each into one box in one group: about two log pages each.
void writeLargeGroup(BoxStore &store, const std::shared_ptr<Box> &box, int first, int count)
{
    WriteGroup group(store);
    // Padding to six digits, as in "big000042", keeps key order equal to number order.
    for (int i = first; i < first + count; ++i)
        box->put(u"big"_s + QString::number(i).rightJustified(6, u'0'), QByteArray(4000, static_cast<char>('a' + i % 26)));
    group.commit();
}

} // namespace

// A commit that takes the log past a thousand pages does not also move the log into the database
// (SQLite's own rule would, inside that commit): the store does it once its writes pause, or in
// the commit once the log has grown well past that.
TEST_F(WriteGroupTest, TheLogMovesIntoTheDatabaseWhenWritesPauseOrItGrowsWellPastAThousandPages)
{
    const QString database = m_store->databasePath();
    const auto big = box(u"sales"_s);
    const qint64 before = fileSize(database);
    // 1500 values of 4000 bytes are 6,000,000 bytes, which is where the limits of 4 and 5 million
    // below come from.
    writeLargeGroup(*m_store, big, 0, 1500);
    EXPECT_LT(fileSize(database), before + 1'000'000) << "the commit moved the log itself";
    EXPECT_GT(fileSize(database + u"-wal"_s), 4'000'000);

    QElapsedTimer waited;
    waited.start();
    // No event loop runs in the test, so the loop must process events itself for the store's
    // delayed work to happen. It stops once the file has grown, or after ten seconds.
    while (fileSize(database) < before + 5'000'000 && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GE(fileSize(database), before + 5'000'000) << "the pause did not move the log";
    // The 1500 new entries and the base entry.
    EXPECT_EQ(big->size(), 1501);

    // Writes that never pause: the commit that takes the log far enough moves it.
    const qint64 moved = fileSize(database);
    // The rounds start at 1500, 3000 and 4500, so no key repeats and 6000 are stored in the end.
    // No events are processed between them, so the store gets no pause.
    for (int round = 1; round <= 3; ++round)
        writeLargeGroup(*m_store, big, round * 1500, 1500);
    EXPECT_GE(fileSize(database), moved + 5'000'000);
    EXPECT_EQ(diskKeys().filter(u"sales:big"_s).size(), 6000);
}
