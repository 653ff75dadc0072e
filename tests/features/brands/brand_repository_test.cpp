/*
 * Drives the brand repository on one or two tills that share a cloud, and checks what it leaves in
 * the local records, the sync queue and the cloud document. The tests usually go offline first, so
 * that a queue record stays put to be inspected, then go online and run the machine until the
 * queue is empty before they look at the cloud. Cloud brands are seeded directly, and local ones
 * are either written through BrandLocalRecords, when a test needs chosen ids, or added through the
 * repository. A closed box stands for a failing store and shows that a write is kept whole or not
 * at all.
 */
#include "brand_fixture.h"
#include "features/brands/data/brand_local_records.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

class BrandRepositoryTest : public BrandCloudFixture {};

// The queue holds createdAt and updatedAt as this marker map and not as a time, so the add test
// compares the queued values with the map itself. The local record gets the machine's clock
// instead.
const QVariantMap kServerTime{{u"@type"_s, u"FieldValue.serverTimestamp"_s}};

// Keeps the order and any duplicates of the list, so a comparison with its result also checks the
// sorting.
QStringList idsOf(const QList<Brand> &brands)
{
    QStringList ids;
    for (const Brand &b : brands)
        ids.append(b.id);
    return ids;
}

TEST_F(BrandRepositoryTest, DeduplicationKeepsOneBrandPerNormalisedName)
{
    const Timestamp t(1'700'000'000, 0);
    struct Row {
        const char *name;
        QList<Brand> input;
        QStringList survivors;
    };
    // The rows go down the order of precedence: a generated id beats a temp_ one even when it is
    // older, then the later change wins by seconds, then by nanoseconds, and a full tie goes to
    // the brand later in the list. In the third row "Sony  Music" and " sony music" both fold to
    // "sony music", and b2, one second younger, survives.
    const Row rows[] = {
        {"a generated id beats a newer temporary one",
         {brand(u"temp_1"_s, u"Sony"_s, t.addSeconds(60)), brand(u"b1"_s, u"sony"_s, t)}, {u"b1"_s}},
        {"the same when the generated one comes first",
         {brand(u"b1"_s, u"sony"_s, t), brand(u"temp_1"_s, u" Sony "_s, t.addSeconds(60))}, {u"b1"_s}},
        {"two generated ids: the later change by seconds",
         {brand(u"b2"_s, u"Sony  Music"_s, t.addSeconds(1)), brand(u"b1"_s, u" sony music"_s, t)}, {u"b2"_s}},
        {"equal seconds: the later change by nanoseconds",
         {brand(u"b1"_s, u"LG"_s, Timestamp(1'700'000'000, 7)), brand(u"b2"_s, u"lg"_s, Timestamp(1'700'000'000, 6))},
         {u"b1"_s}},
        {"equal times: the later in the list", {brand(u"b1"_s, u"LG"_s, t), brand(u"b2"_s, u"lg"_s, t)}, {u"b2"_s}},
        {"two temporary ids: the later change", {brand(u"temp_a"_s, u"LG"_s, t), brand(u"temp_b"_s, u"lg"_s, t.addSeconds(-1))},
         {u"temp_a"_s}},
        {"unicode blanks fold like blanks",
         {brand(u"b1"_s, u"Sony\u00A0Music"_s, t.addSeconds(5)), brand(u"b2"_s, u"sony\u3000 music"_s, t)}, {u"b1"_s}},
        {"survivors sorted by lower-cased code units",
         {brand(u"b1"_s, u"سامسونج"_s, t), brand(u"b2"_s, u"banana"_s, t), brand(u"b3"_s, u"Apple"_s, t),
          brand(u"b4"_s, u"Zeta"_s, t)},
         {u"b3"_s, u"b2"_s, u"b4"_s, u"b1"_s}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The survivors are compared in order. In the last row "apple", "banana" and "zeta" come
        // before the Arabic name because its code units are higher, which gives b3, b2, b4, b1.
        EXPECT_EQ(idsOf(BrandRepository::deduplicate(row.input)), row.survivors);
    }
    // The two leading blanks and the trailing U+00A0 are dropped, the run of blank, tab and U+2003
    // becomes one blank, and the letters are lower-cased.
    EXPECT_EQ(BrandRepository::normalizeBrandName(u"  Sony \t\u2003 MUSIC\u00A0"), u"sony music"_s);
}

TEST_F(BrandRepositoryTest, TheStreamShowsTheLocalAndCloudBrandsDeduplicatedAndFollowsADeleteElsewhere)
{
    seedBrand(u"c1"_s, u"Nokia"_s);
    seedBrand(u"c2"_s, u"Philips"_s);
    BrandTill till(cloud, kShop);
    // Both local names fold to "sony music" and l2 is 50 seconds younger, so the four brands of
    // cloud and device come out as three.
    BrandLocalRecords(*till.machine.local).saveBrand(kShop, brand(u"l1"_s, u"sony  music"_s, Timestamp(1'700'000'000, 0)));
    BrandLocalRecords(*till.machine.local).saveBrand(kShop, brand(u"l2"_s, u"Sony Music  "_s, Timestamp(1'700'000'050, 0)));

    auto stream = till.brands->getBrands(kShop);
    QObject view;
    // The listener does nothing because the test polls latest() instead. The subscription is held
    // in a local so that it lasts to the end of the test.
    DeltaSubscription sub = stream->listen(&view, [](const QList<Brand> &) {});
    // latest() may hold nothing until a first list has arrived, so it is tested before its size is
    // read. The assertion stops the test here, as the next line dereferences it.
    ASSERT_TRUE(till.machine.runUntil([&] { return stream->latest() && stream->latest()->size() == 3; }));
    EXPECT_EQ(idsOf(*stream->latest()), (QStringList{u"c1"_s, u"c2"_s, u"l2"_s}));

    // Another machine deletes a brand: it leaves this machine's list too.
    seedBrand(u"c2"_s, u"Philips"_s, false, Timestamp(1'700'000'900, 0));
    // The delete is the same document written again as inactive with a later time. The document
    // itself stays in the cloud, and the shrinking list is the sign that the till has taken it in.
    ASSERT_TRUE(till.machine.runUntil([&] { return stream->latest() && stream->latest()->size() == 2; }));
    EXPECT_EQ(idsOf(*stream->latest()), (QStringList{u"c1"_s, u"l2"_s}));
}

TEST_F(BrandRepositoryTest, AnAddIsTheLocalRecordAndItsQueueRecordOrNothingAtAll)
{
    BrandTill till(cloud, kShop);
    // Offline, the queue record can't be sent, so its contents can be checked before the queue
    // drains further down.
    till.machine.setOnline(false);
    const std::optional<QString> id = till.brands->addBrand(brand(u"ignored"_s, u"Sony"_s));
    ASSERT_TRUE(id);
    // The id passed in is not used: the returned one contains this word, which "ignored" does not.
    EXPECT_TRUE(id->contains(u"علامة"_s)) << id->toStdString();
    const std::optional<Brand> stored = BrandLocalRecords(*till.machine.local).getBrand(kShop, *id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->createdAt, clock.now());
    const QList<SyncTransaction> queued = till.machine.queue->list().records;
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].operation, SyncOperation::add);
    EXPECT_EQ(queued[0].collection, u"brands"_s);
    EXPECT_EQ(queued[0].data.value(u"createdAt"_s).toMap(), kServerTime);
    EXPECT_EQ(queued[0].data.value(u"updatedAt"_s).toMap(), kServerTime);
    EXPECT_FALSE(queued[0].data.contains(u"id"_s));

    // The box can't be reopened inside the write group: the add fails whole.
    till.machine.local->store()->closeBox(u"brands"_s);
    EXPECT_FALSE(till.brands->addBrand(brand(QString(), u"LG"_s)));
    // Still the one record of the first add. A second would send a brand to the cloud that this
    // device does not hold.
    EXPECT_EQ(till.machine.queue->size(), 1);
    EXPECT_EQ(idsOf(BrandLocalRecords(*till.machine.local).getAllBrands(kShop)), QStringList{*id});

    till.machine.setOnline(true);
    ASSERT_TRUE(till.machine.runUntil([&] { return till.machine.queue->size() == 0; }));
    // The document is looked up under the id made on the device, so the brand keeps that id when
    // it reaches the cloud.
    const std::optional<QVariantMap> doc = cloudDoc(brandPath(*id));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->value(u"name"_s).toString(), u"Sony"_s);
    EXPECT_EQ(doc->value(u"isActive"_s).toBool(), true);
}

TEST_F(BrandRepositoryTest, AnUpdateQueuesOnlyWhatChangedAndNeverUndoesAnotherMachinesChange)
{
    BrandTill a(cloud, kShop);
    BrandTill b(cloud, kShop);
    const QString id = *a.brands->addBrand(brand(QString(), u"Sony"_s));
    // Machine B can only read the brand from the cloud once A's queue has been sent.
    ASSERT_TRUE(a.machine.runUntil([&] { return a.machine.queue->size() == 0; }));
    // Both edits below start from this one copy, so neither contains the other's change.
    const Brand original = *b.run(b.brands->getBrand(kShop, id));

    // Machine A changes the description, machine B (with the old copy) the name.
    Brand described = original;
    described.description = u"إلكترونيات"_s;
    ASSERT_TRUE(a.brands->updateBrand(described));
    Brand renamed = original;
    renamed.name = u"Sony Electronics"_s;
    ASSERT_TRUE(b.brands->updateBrand(renamed));
    const QList<SyncTransaction> queuedB = b.machine.queue->list().records;
    ASSERT_EQ(queuedB.size(), 1);
    EXPECT_EQ(queuedB[0].operation, SyncOperation::update);
    // QVariantMap returns its keys sorted, so the exact list can be compared. A description in
    // this record would write B's old value over the one A has just set.
    EXPECT_EQ(QStringList(queuedB[0].data.keys()), (QStringList{u"name"_s, u"updatedAt"_s}));

    ASSERT_TRUE(a.machine.runUntil([&] { return a.machine.queue->size() == 0; }));
    ASSERT_TRUE(b.machine.runUntil([&] { return b.machine.queue->size() == 0; }));
    // Both queues are empty by now, so the document must show both edits: the name from B and the
    // description from A.
    const QVariantMap doc = *cloudDoc(brandPath(id));
    EXPECT_EQ(doc.value(u"name"_s).toString(), u"Sony Electronics"_s);
    EXPECT_EQ(doc.value(u"description"_s).toString(), u"إلكترونيات"_s);

    // A queue record that can't be written fails the update, and its local change is undone.
    b.machine.setOnline(false);
    b.machine.local->store()->closeBox(u"sync_queue"_s);
    renamed.name = u"Sony Group"_s;
    EXPECT_FALSE(b.brands->updateBrand(renamed));
    // The local name is that of the last update that succeeded. "Sony Group" would otherwise show
    // on this machine without a queue record to carry it to the cloud.
    EXPECT_EQ(BrandLocalRecords(*b.machine.local).getBrand(kShop, id)->name, u"Sony Electronics"_s);
}

TEST_F(BrandRepositoryTest, ASoftDeletedBrandLeavesListsAndNameLookupsButIsStillFoundById)
{
    BrandTill till(cloud, kShop);
    till.machine.setOnline(false);
    const QString id = *till.brands->addBrand(brand(QString(), u"Nokia"_s));
    EXPECT_TRUE(till.run(till.brands->deleteBrand(kShop, id)));

    EXPECT_TRUE(BrandLocalRecords(*till.machine.local).getAllBrands(kShop).isEmpty());
    EXPECT_FALSE(till.run(till.brands->getBrandByName(kShop, u"nokia"_s)));
    const std::optional<Brand> found = till.run(till.brands->getBrand(kShop, id));
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->isActive);
    const QList<SyncTransaction> queued = till.machine.queue->list().records;
    // The add comes first and the delete second. The delete is a change of isActive on the kept
    // record, which is why getBrand still finds it.
    ASSERT_EQ(queued.size(), 2);
    // Compared as a QVariant on purpose: toBool() on a missing key would also give false and let a
    // record without the field pass.
    EXPECT_EQ(queued[1].data.value(u"isActive"_s), QVariant(false));

    // An id that is nowhere to be found gives false and must not queue anything, so the size stays
    // at 2.
    EXPECT_FALSE(till.run(till.brands->deleteBrand(kShop, u"nowhere"_s)));
    EXPECT_EQ(till.machine.queue->size(), 2);
}

TEST_F(BrandRepositoryTest, GetOrCreateFoldsWhiteSpaceKeepsCaseAndFindsTheBrandAgainInOtherCase)
{
    BrandTill till(cloud, kShop);
    till.machine.setOnline(false);
    // The outer blanks and the tab go, and the run of blank, U+00A0 and two blanks becomes one,
    // which leaves "Sony Music". Unlike the key used for lookups, the stored name keeps its
    // capitals.
    const Brand created = till.run(till.brands->getOrCreateByName(u"  Sony \u00A0  Music\t"_s, kShop));
    EXPECT_EQ(created.name, u"Sony Music"_s);
    EXPECT_FALSE(created.id.isEmpty());
    EXPECT_EQ(BrandLocalRecords(*till.machine.local).getBrand(kShop, created.id)->name, u"Sony Music"_s);

    const std::optional<Brand> byName = till.run(till.brands->getBrandByName(kShop, u"SONY   music"_s));
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->id, created.id);
    EXPECT_EQ(till.run(till.brands->getOrCreateByName(u"sony music"_s, kShop)).id, created.id);
    // Only the first call created a brand. The second matched "sony music" and returned the
    // existing id without queueing another add.
    EXPECT_EQ(till.machine.queue->size(), 1);

    // A brand that failed to store comes back without an id, and nothing of it is kept.
    till.machine.local->store()->closeBox(u"sync_queue"_s);
    const Brand failed = till.run(till.brands->getOrCreateByName(u"Philips"_s, kShop));
    // An empty id is how a caller learns that the store failed, since the returned brand still
    // carries the name.
    EXPECT_TRUE(failed.id.isEmpty());
    EXPECT_EQ(failed.name, u"Philips"_s);
    EXPECT_FALSE(till.run(till.brands->getBrandByName(kShop, u"philips"_s)));
}

TEST_F(BrandRepositoryTest, ALocalMissIsLookedUpInTheCloudOnlyWhenOnline)
{
    seedBrand(u"c1"_s, u"Philips"_s);
    // Inactive from the start, to tell the two lookups apart: by name it must not match, by id it
    // must be found.
    seedBrand(u"c2"_s, u"Old Brand"_s, false);
    BrandTill till(cloud, kShop);
    till.machine.setOnline(false);
    // The brand is in the cloud, but offline the miss in the local records is the final answer, by
    // name as well as by id.
    EXPECT_FALSE(till.run(till.brands->getBrandByName(kShop, u"philips"_s)));
    EXPECT_FALSE(till.run(till.brands->getBrand(kShop, u"c1"_s)));

    till.machine.setOnline(true);
    const std::optional<Brand> found = till.run(till.brands->getBrandByName(kShop, u" PHILIPS "_s));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, u"c1"_s);
    // After the lookup the cloud's brand is in the local records too.
    EXPECT_TRUE(BrandLocalRecords(*till.machine.local).getBrand(kShop, u"c1"_s));
    EXPECT_FALSE(till.run(till.brands->getBrandByName(kShop, u"old brand"_s))) << "inactive brands match no name";
    const std::optional<Brand> old = till.run(till.brands->getBrand(kShop, u"c2"_s));
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->isActive);
}

} // namespace
} // namespace norvale::test
