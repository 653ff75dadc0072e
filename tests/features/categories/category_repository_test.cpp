/*
 * Checks how a shop's categories reach a listener, first from a full cloud collection into an
 * empty device store, then from a device store that holds damaged records. Both tests build a
 * repository over a machine, listen to its stream, and run the machine until the stream's latest
 * value meets a condition. The shop document naming the owner is written before each test body.
 * Records are compared by value, so a field lost on the way between cloud, device and stream shows
 * up.
 */
#include "core/data/repo_test_fixture.h"

#include "core/cloud/write_batch.h"
#include "features/categories/data/category_repository.h"
#include "features/categories/data/category_local_records.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

class CategoryRepositoryTest : public ::testing::Test {
protected:
    static inline const QString kShop = QStringLiteral("owner1");

    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), QVariantMap{{u"ownerId"_s, kShop}}));
    }

    // The same number gives an equal record each time, so a test can rebuild the expected value
    // instead of keeping it. Zero padding makes text order match number order: 7 becomes c007 and
    // is created at second 1,700,000,007.
    static Category category(int i)
    {
        return Category{u"c%1"_s.arg(i, 3, 10, QChar(u'0')), u"فئة %1"_s.arg(i, 3, 10, QChar(u'0')), kShop,
                        Timestamp(1'700'000'000 + i, 0), std::nullopt, 0, {}};
    }

    // The clock must stay declared before the cloud, which is built from it; members are
    // initialised in declaration order.
    FakeClock clock;
    SharedCloud cloud{clock};
};

QStringList idsOf(const QList<Category> &categories)
{
    QStringList ids;
    for (const Category &c : categories)
        ids.append(c.id);
    return ids;
}

TEST_F(CategoryRepositoryTest, AnEmptyBoxIsFilledWithTheWholeCollectionAndFollowsItsChanges)
{
    WriteBatch batch;
    for (int i = 0; i < 250; ++i)
        batch.set(CloudPath::fromSegments({u"shops"_s, kShop, u"categories"_s, category(i).id}), category(i).toFirestore());
    norvale::waitFor(cloud.trusted().commit(batch));

    Machine machine(cloud, kShop);
    CategoryRepository repository(machine.database, *machine.local, *machine.sync, &machine.auth,
                                  RepositoryEnvironment{&machine.clock, &machine.connectivity});
    auto stream = repository.getCategories(kShop);
    QObject view;
    // The callback is empty because the test reads latest(), but the subscription must be kept
    // alive for the stream to have a listener.
    DeltaSubscription sub = stream->listen(&view, [](const QList<Category> &) {});
    // Two separate waits: the device store has to hold the 250 records, and then the stream has to
    // have delivered them.
    ASSERT_TRUE(machine.runUntil([&] { return CategoryLocalRecords(*machine.local).getAllCategories(kShop).size() == 250; }));
    ASSERT_TRUE(machine.runUntil([&] { return stream->latest() && stream->latest()->size() == 250; }));
    EXPECT_EQ(stream->latest()->first().id, u"c000"_s);
    EXPECT_EQ(CategoryLocalRecords(*machine.local).getAllCategories(kShop)[7], category(7));

    // The id stays c003, so this must replace a record in the list. An appended copy would make
    // the final size 251.
    Category renamed = category(3);
    renamed.name = u"ألبان"_s;
    renamed.level = 1;
    norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"categories"_s, renamed.id}),
                                         renamed.toFirestore()));
    // The match is on the whole record, so the new name and the new level must both have arrived.
    ASSERT_TRUE(machine.runUntil([&] {
        return stream->latest() && stream->latest()->contains(renamed);
    }));
    EXPECT_EQ(stream->latest()->size(), 250);
}

TEST_F(CategoryRepositoryTest, TheLocalListLeavesOutRecordsItCannotRead)
{
    Machine machine(cloud, kShop);
    machine.setOnline(false);
    CategoryLocalRecords(*machine.local).saveCategory(kShop, category(1));
    const std::shared_ptr<Box> box = machine.local->store()->openedBox(u"categories"_s);
    // Both maps go straight into the box, past saveCategory: the first has no name and the second
    // no createdAt. Neither may stop the readable record from being listed.
    box->put(kShop + u"_nameless"_s, QVariantMap{{u"shopId"_s, kShop}, {u"createdAt"_s, 5}});
    box->put(kShop + u"_undated"_s, QVariantMap{{u"shopId"_s, kShop}, {u"name"_s, u"x"_s}});
    // This category still carries owner1 in its own shopId; only the shop passed to the call sets
    // it apart, and that must keep it off owner1's list.
    CategoryLocalRecords(*machine.local).saveCategory(u"other"_s, category(2));
    CategoryRepository repository(machine.database, *machine.local, *machine.sync, &machine.auth,
                                  RepositoryEnvironment{&machine.clock, &machine.connectivity});
    auto stream = repository.getCategories(kShop);
    QObject view;
    DeltaSubscription sub = stream->listen(&view, [](const QList<Category> &) {});
    ASSERT_TRUE(machine.runUntil([&] { return stream->latest().has_value(); }));
    EXPECT_EQ(idsOf(*stream->latest()), QStringList{u"c001"_s});
}

} // namespace
} // namespace norvale::test
