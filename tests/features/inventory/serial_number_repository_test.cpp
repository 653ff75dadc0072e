// Serial-tracked units on the embedded backend: intake as one commit without duplicates, one sale
// per unit, returns back in stock, and the cloud's units in stock offered here.

#include "features/products/product_repository_fixture.h"

#include "core/base/app_error.h"
#include "core/data/saga_scope.h"
#include "features/inventory/application/serial_tracking_rules.h"
#include "features/inventory/data/serial_number_repository.h"

#include <gtest/gtest.h>

#include <QUuid>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// A fixed instant, 2025-12-06 05:46:40 UTC, so every unit built by the helpers below carries the
// same intake time on any run.
const Timestamp kIntake = Timestamp::fromMillis(1'765'000'000'000);

// Pairs one simulated machine with a repository built over that machine's own database, local
// store, sync and auth. The machine must stay declared before the repository: members are
// initialised in declaration order, and the repository's constructor arguments come from the
// machine.
struct SerialTill {
    SerialTill(SharedCloud &cloud, const QString &uid)
        : machine(cloud, uid),
          serials(machine.database, *machine.local, *machine.sync, &machine.auth,
                  RepositoryEnvironment{&machine.clock, &machine.connectivity})
    {
    }
    // Drives the coroutine to its end on the machine's clock and hands back its result. An
    // AppError thrown inside the task comes out of this call, which the try blocks and
    // EXPECT_THROW checks rely on.
    template<typename T>
    T run(QCoro::Task<T> task) { return drive(std::move(task), machine.clock); }
    QList<SyncTransaction> queued() { return machine.queue->list().records; }
    // Becomes true once the queue has drained, so the machine has to be online and its queue able
    // to send before this is called.
    bool synced() { return machine.runUntil([&] { return machine.queue->size() == 0; }); }

    Machine machine;
    SerialNumberRepository serials;
};

class SerialNumberRepositoryTest : public ProductCloudFixture {
protected:
    // Takes typed text the whole way: parse it into numbers, build the units, then save them in
    // one batch call. Spaces and newlines both separate numbers. A refusal reaches the caller as
    // an AppError.
    QList<SerialNumber> intake(SerialTill &till, const QString &text, const QString &productId = u"phone"_s,
                               std::optional<QString> variant = std::nullopt)
    {
        QList<SerialNumber> built = buildIntakeSerials(parseSerialInput(text), kIntake, productId, kShop);
        // The builder is given no variant, so it is stamped on each unit here, before the save.
        // The default std::nullopt leaves the units without one.
        for (SerialNumber &s : built)
            s.variantId = variant;
        return till.run(till.serials.addSerialNumbersBatch(built, kShop));
    }
    static QStringList numbersOf(const QList<SerialNumber> &serials)
    {
        QStringList out;
        for (const SerialNumber &s : serials)
            out.append(s.serialNumber);
        return out;
    }
    // With no variant given, the query covers the product's units of every variant as well as
    // those without one.
    QStringList available(SerialTill &till, const QString &productId = u"phone"_s,
                          std::optional<QString> variant = std::nullopt)
    {
        return numbersOf(till.run(till.serials.getAvailableSerialNumbers(productId, kShop, variant)));
    }
    std::optional<QVariantMap> cloudSerial(const QString &id)
    {
        return cloudDoc(CloudPath::fromSegments({u"shops"_s, kShop, u"serial_numbers"_s, id}));
    }
    // Writes straight to the cloud without passing through any till's queue, as if another machine
    // had already synced the unit. The id lives only in the document path, because toFirestore()
    // leaves it out of the map.
    void seedCloudSerial(const QString &id, const QString &number, SerialStatus status,
                         const QString &productId = u"phone"_s)
    {
        SerialNumber s = buildIntakeSerials({number}, kIntake, productId, kShop).constFirst();
        s.status = status;
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"serial_numbers"_s, id}),
                                             s.toFirestore()));
    }
};

// The till stays offline so that the queued entries remain there to be inspected.
TEST_F(SerialNumberRepositoryTest, ABatchIsSavedAndQueuedAsOneCommitWithTheFullCloudMaps)
{
    SerialTill till(cloud, kShop);
    till.machine.setOnline(false);
    const QList<SerialNumber> saved = intake(till, u"IMEI-1 IMEI-2"_s);
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(numbersOf(saved), (QStringList{u"IMEI-1"_s, u"IMEI-2"_s}));
    const QList<SyncTransaction> queued = till.queued();
    ASSERT_EQ(queued.size(), 2);
    for (const SerialNumber &s : saved) {
        ASSERT_TRUE(s.id && !s.id->isEmpty());
        // QUuid::fromString gives a null UUID for text it can't parse, so this checks the form of
        // the generated id and not just its presence.
        EXPECT_FALSE(QUuid::fromString(*s.id).isNull()) << s.id->toStdString();
        // The queue entry is looked up by the unit's own id, which also serves as the cloud
        // document id.
        const std::optional<SyncTransaction> t = till.machine.queue->find(*s.id);
        ASSERT_TRUE(t) << s.id->toStdString();
        EXPECT_EQ(t->operation, SyncOperation::add);
        EXPECT_EQ(t->collection, u"serial_numbers"_s);
        EXPECT_EQ(t->documentId, *s.id);
        // The full record, every key present, read back as saved.
        EXPECT_EQ(QStringList(t->data.keys()), QStringList(s.toFirestore().keys()));
        EXPECT_EQ(SerialNumber::fromMap(t->data, *s.id), s);
        EXPECT_EQ(SerialNumber::fromMap(*till.machine.local->getSerialNumberById(kShop, *s.id)), s);
    }
    // Equality alone would also hold for two entries with no batch id, so the next check that one
    // is present is needed to prove a shared commit.
    EXPECT_EQ(queued[0].batchId, queued[1].batchId);
    EXPECT_TRUE(queued[0].batchId.has_value());

    // An empty batch is a valid call: it returns an empty list and leaves the queue at the two
    // entries from before.
    EXPECT_TRUE(till.run(till.serials.addSerialNumbersBatch({}, kShop)).isEmpty());
    EXPECT_EQ(till.queued().size(), 2);
}

TEST_F(SerialNumberRepositoryTest, AnIntakeHoldingANumberAlreadyInStockIsRefusedNamingItAndSavesNothing)
{
    SerialTill till(cloud, kShop);
    till.machine.setOnline(false);
    intake(till, u"IMEI-1 IMEI-2"_s);
    // The exception is caught by hand because its text matters: the duplicates are named in the
    // order they were typed, IMEI-2 before IMEI-1, and the new IMEI-3 is not mentioned.
    try {
        intake(till, u"IMEI-3 IMEI-2 IMEI-1"_s);
        FAIL() << "a duplicate intake was accepted";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), u"هذي الأرقام التسلسلية موجودة بالمخزون: IMEI-2، IMEI-1"_s);
    }
    // Both counts stay at 2, so IMEI-3 was held back too: one duplicate refuses the whole intake,
    // not just its own number.
    EXPECT_EQ(till.queued().size(), 2);
    EXPECT_EQ(till.machine.local->getAllSerialNumbers(kShop).size(), 2);
    // The same number of another product, or the number of a unit sold, is a new unit.
    EXPECT_EQ(intake(till, u"IMEI-1"_s, u"tablet"_s).size(), 1);
}

TEST_F(SerialNumberRepositoryTest, AUnitIsSoldOnceAndASecondSaleIsRefusedLeavingTheFirstAsItWas)
{
    SerialTill till(cloud, kShop);
    till.machine.setOnline(false);
    const QString id = *intake(till, u"IMEI-1"_s).constFirst().id;
    // The arguments run client, sale, unit id, shop, warranty months, price. The returned record
    // must equal the one in the local store, which is compared below.
    const SerialNumber sold = till.run(till.serials.markAsSold(u"client1"_s, u"sale1"_s, id, kShop, 12, 650000));
    EXPECT_EQ(sold.status, SerialStatus::sold);
    EXPECT_EQ(sold.saleId, u"sale1"_s);
    EXPECT_EQ(SerialNumber::fromMap(*till.machine.local->getSerialNumberById(kShop, id)), sold);
    // The intake queued an add for this same unit, so the updates are picked out to look at the
    // sale alone.
    QList<SyncTransaction> updates;
    for (const SyncTransaction &t : till.queued()) {
        if (t.operation == SyncOperation::update)
            updates.append(t);
    }
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0].collection, u"serial_numbers"_s);
    EXPECT_EQ(updates[0].documentId, id);
    EXPECT_EQ(QStringList(updates[0].data.keys()), QStringList(sold.toFirestore().keys()));
    // A sale sends the full record, all 23 keys without the id, and not only the fields it
    // changed.
    EXPECT_EQ(updates[0].data.size(), 23);
    EXPECT_EQ(SerialNumber::fromMap(updates[0].data, id), sold);
    EXPECT_TRUE(available(till).isEmpty());

    const qsizetype queuedBefore = till.queued().size();
    try {
        till.run(till.serials.markAsSold(u"client2"_s, u"sale2"_s, id, kShop, 6, 600000));
        FAIL() << "a sold unit was sold again";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), u"الرقم التسلسلي مو متوفر بالمخزون"_s);
    }
    // Comparing the whole record shows that the refused sale left client1, sale1, the 12 months
    // and the 650000 untouched.
    EXPECT_EQ(SerialNumber::fromMap(*till.machine.local->getSerialNumberById(kShop, id)), sold);
    EXPECT_EQ(till.queued().size(), queuedBefore);

    // An id that matches no unit is refused with the same exception type as a sold one.
    EXPECT_THROW(till.run(till.serials.markAsSold(std::nullopt, u"s"_s, u"nowhere"_s, kShop, 0, 1)), AppError);
}

TEST_F(SerialNumberRepositoryTest, InASaleSagaAUnitIsSoldOnlyByTheCommitAndOnlyOnceWithinIt)
{
    SerialTill till(cloud, kShop);
    till.machine.setOnline(false);
    const QList<SerialNumber> units = intake(till, u"IMEI-1\nIMEI-2"_s);
    const QString first = *units[0].id;
    const QString second = *units[1].id;
    const qsizetype queuedBefore = till.queued().size();
    // The sagas work on the same database, store and queue as the till's repository, so their
    // effects show up in the reads below.
    const RepositoryHandles handles{till.machine.database, *till.machine.local, *till.machine.sync, till.machine.clock};

    // A discarded sale leaves the unit in stock, here and in the queue.
    {
        // The saga ends with this block without a commit(), and that is what discards the sale
        // marked inside it.
        SagaScope saga(handles, u"sale-a"_s);
        till.run(till.serials.markAsSold(u"c1"_s, u"sale-a"_s, first, kShop, 12, 650000, &saga));
        // A mark made with a saga is held by the saga, so the local store still reports the unit
        // in stock. The second mark below is refused all the same, because it takes the saga's
        // pending change into account.
        EXPECT_EQ(SerialNumber::fromMap(*till.machine.local->getSerialNumberById(kShop, first)).status,
                  SerialStatus::inStock);
        // The same unit twice in one sale: the second mark sees it sold.
        try {
            till.run(till.serials.markAsSold(u"c1"_s, u"sale-a"_s, first, kShop, 12, 650000, &saga));
            // ADD_FAILURE records the failure and carries on, where FAIL would return from the
            // test and skip the committed half.
            ADD_FAILURE() << "one unit was sold twice in one sale";
        } catch (const AppError &e) {
            EXPECT_EQ(e.message(), SerialNumberRepository::kNotInStock);
        }
    }
    EXPECT_EQ(SerialNumber::fromMap(*till.machine.local->getSerialNumberById(kShop, first)).status, SerialStatus::inStock);
    EXPECT_EQ(till.queued().size(), queuedBefore);
    EXPECT_EQ(available(till), (QStringList{u"IMEI-1"_s, u"IMEI-2"_s}));

    // A committed one writes both units with their queued updates.
    SagaScope saga(handles, u"sale-b"_s);
    till.run(till.serials.markAsSold(u"c1"_s, u"sale-b"_s, first, kShop, 12, 650000, &saga));
    till.run(till.serials.markAsSold(u"c1"_s, u"sale-b"_s, second, kShop, std::nullopt, 640000, &saga));
    // Both marks are written together here. Each sold unit adds one update to the queue, so it
    // grows by exactly two.
    saga.commit();
    for (const QString &id : {first, second}) {
        const SerialNumber stored = SerialNumber::fromMap(*till.machine.local->getSerialNumberById(kShop, id));
        EXPECT_EQ(stored.status, SerialStatus::sold);
        EXPECT_EQ(stored.saleId, u"sale-b"_s);
    }
    EXPECT_EQ(till.queued().size(), queuedBefore + 2);
    EXPECT_TRUE(available(till).isEmpty());
}

TEST_F(SerialNumberRepositoryTest, AReturnedUnitIsBackInStockWithItsReturnAndCanBeSoldAgain)
{
    SerialTill till(cloud, kShop);
    till.machine.setOnline(false);
    const QString id = *intake(till, u"IMEI-7"_s).constFirst().id;
    // A unit that was never sold can't be returned. The refusal leaves it in stock, so the sale on
    // the next line still goes through.
    EXPECT_THROW(till.run(till.serials.markAsReturned(id, u"ret0"_s, std::nullopt, kShop)), AppError);
    till.run(till.serials.markAsSold(u"client1"_s, u"sale1"_s, id, kShop, 12, 650000));

    const SerialNumber back = till.run(till.serials.markAsReturned(id, u"ret1"_s, u"شاشة مكسورة"_s, kShop));
    EXPECT_EQ(back.status, SerialStatus::inStock);
    EXPECT_EQ(back.returnId, u"ret1"_s);
    EXPECT_EQ(back.returnReason, u"شاشة مكسورة"_s);
    EXPECT_EQ(back.returnDate, till.machine.clock.now());
    EXPECT_EQ(available(till), QStringList{u"IMEI-7"_s});
    const qsizetype queuedAfterReturn = till.queued().size();
    // The same return again changes nothing.
    EXPECT_EQ(till.run(till.serials.markAsReturned(id, u"ret1"_s, u"شاشة مكسورة"_s, kShop)), back);
    EXPECT_EQ(till.queued().size(), queuedAfterReturn);

    // The second sale names no buyer and no warranty. The first sale's client1 and its 12-month
    // end date must be cleared, not carried over to the new sale.
    const SerialNumber again = till.run(till.serials.markAsSold(std::nullopt, u"sale2"_s, id, kShop, std::nullopt, 600000));
    EXPECT_EQ(again.saleId, u"sale2"_s);
    EXPECT_FALSE(again.clientId.has_value());
    EXPECT_FALSE(again.warrantyEndDate.has_value());
}

TEST_F(SerialNumberRepositoryTest, AvailableUnitsAreTheProductsInStockOnesOfTheGivenVariant)
{
    SerialTill till(cloud, kShop);
    till.machine.setOnline(false);
    intake(till, u"A1 A2"_s);
    intake(till, u"R1"_s, u"phone"_s, u"red"_s);
    // A product whose id equals the variant name used above. B1 must not turn up among the red
    // phones, which shows that product and variant are matched separately.
    intake(till, u"B1"_s, u"red"_s, u"red"_s);
    const QString soldId = *intake(till, u"A3"_s).constFirst().id;
    till.run(till.serials.markAsSold(std::nullopt, u"sale"_s, soldId, kShop, std::nullopt, 1));

    // Sorted first, so the check doesn't depend on the order in which the repository returns
    // units. A3 is missing from the expected list because it was sold.
    QStringList all = available(till);
    all.sort();
    EXPECT_EQ(all, (QStringList{u"A1"_s, u"A2"_s, u"R1"_s}));
    EXPECT_EQ(available(till, u"phone"_s, u"red"_s), QStringList{u"R1"_s});
    // A variant without units gives an empty list and doesn't fall back to A1 and A2, which have
    // no variant.
    EXPECT_TRUE(available(till, u"phone"_s, u"blue"_s).isEmpty());
    EXPECT_TRUE(available(till, u"nothing"_s).isEmpty());
}

TEST_F(SerialNumberRepositoryTest, OnlineTheCloudsUnitsInStockAreOfferedButNeverOverALocalChangeStillQueued)
{
    SerialTill till(cloud, kShop);
    till.machine.setOnline(true);
    const QString localId = *intake(till, u"HERE-1"_s).constFirst().id;
    // The queue must drain first, so that the cloud really holds HERE-1 as in stock before the
    // local sale makes the two sides differ.
    ASSERT_TRUE(till.synced());
    ASSERT_EQ(cloudSerial(localId)->value(u"status"_s), u"inStock"_s);
    // Sold here while the queue can't be sent (another shop is signed in): the cloud still holds
    // the unit in stock.
    till.machine.sync->setSignedInShop(u"someone-else"_s);
    till.run(till.serials.markAsSold(std::nullopt, u"sale1"_s, localId, kShop, std::nullopt, 1));
    // Taken in on another machine.
    seedCloudSerial(u"other-1"_s, u"THERE-1"_s, SerialStatus::inStock);
    seedCloudSerial(u"other-2"_s, u"THERE-2"_s, SerialStatus::sold);

    // HERE-1 is in stock in the cloud but sold here with its update still queued, so the local
    // state wins. THERE-2 is left out as sold. This online read also stores THERE-1 locally, which
    // the offline checks below depend on.
    EXPECT_EQ(available(till), QStringList{u"THERE-1"_s});
    EXPECT_EQ(SerialNumber::fromMap(*till.machine.local->getSerialNumberById(kShop, localId)).status,
              SerialStatus::sold);
    // Offline, the unit brought here is still offered, and an intake of its number is refused.
    till.machine.setOnline(false);
    EXPECT_EQ(available(till), QStringList{u"THERE-1"_s});
    EXPECT_THROW(intake(till, u"THERE-1"_s), AppError);
}

TEST_F(SerialNumberRepositoryTest, AllSerialsAreTheLocalOnesElseTheCloudsKeptHere)
{
    seedCloudSerial(u"c1"_s, u"C-1"_s, SerialStatus::inStock);
    seedCloudSerial(u"c2"_s, u"C-2"_s, SerialStatus::sold);
    SerialTill fresh(cloud, kShop);
    QStringList fetched = numbersOf(fresh.run(fresh.serials.getAllSerials(kShop)));
    fetched.sort();
    EXPECT_EQ(fetched, (QStringList{u"C-1"_s, u"C-2"_s}));
    EXPECT_EQ(fresh.machine.local->getAllSerialNumbers(kShop).size(), 2);
    // Units fetched from the cloud are stored without being queued, since the cloud already has
    // them.
    EXPECT_TRUE(fresh.queued().isEmpty());

    // This till already holds L-1 when it asks, so it gets only that unit although C-1 and C-2 are
    // in the cloud. The cloud is a source only for an empty local store, and the two lists are not
    // merged.
    SerialTill other(cloud, u"owner1"_s);
    other.machine.setOnline(false);
    intake(other, u"L-1"_s);
    other.machine.setOnline(true);
    EXPECT_EQ(numbersOf(other.run(other.serials.getAllSerials(kShop))), QStringList{u"L-1"_s});
}

TEST_F(SerialNumberRepositoryTest, AnIntakeAndASaleReachTheCloudOnce)
{
    SerialTill till(cloud, kShop);
    till.machine.setOnline(false);
    // Intake and sale both happen offline, so an add and an update for one document wait together.
    // The cloud must end up with the sold state, which requires the update to take effect after
    // the add.
    const QString id = *intake(till, u"IMEI-9"_s).constFirst().id;
    const SerialNumber sold = till.run(till.serials.markAsSold(u"c"_s, u"sale9"_s, id, kShop, 3, 1000));
    till.machine.setOnline(true);
    ASSERT_TRUE(till.synced());
    const std::optional<QVariantMap> doc = cloudSerial(id);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->value(u"status"_s), u"sold"_s);
    EXPECT_EQ(doc->value(u"saleId"_s), u"sale9"_s);
    EXPECT_EQ(SerialNumber::fromMap(*doc, id).warrantyEndDate, sold.warrantyEndDate);
}

} // namespace
} // namespace norvale::test
