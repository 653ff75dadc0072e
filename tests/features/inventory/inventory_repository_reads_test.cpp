/*
 * Tests how quantities and movements are read through the repository: unit conversion, the merge
 * of local and cloud movements, full and shared reads, time windows, and entries that can't be
 * decoded. Most tests seed local records, cloud documents or both, switch the till online or
 * offline, and compare the result as short "id:quantity" texts. Where an entry could not be
 * written through the local records, it is put straight into the movements box. Closing and
 * reopening that box makes the next read start from the stored bytes, as it does after a start.
 */
#include "features/inventory/inventory_till.h"

#include "core/cloud/document_snapshot.h"
#include "features/inventory/data/inventory_local_records.h"
#include "features/products/data/product_local_records.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The quantity is also what tells two versions of one movement apart in the tests, such as -2 here
// and -20 in the cloud. The stock after follows from it: 10 before and -3 give 7.
InventoryMovement movementOf(const QString &id, int quantity, Timestamp at, const QString &productId = u"p1"_s)
{
    InventoryMovement m;
    m.id = id;
    m.productId = productId;
    m.shopId = u"owner1"_s;
    m.type = InventoryMovementType::sale;
    m.quantityChange = quantity;
    m.stockBefore = 10;
    m.stockAfter = 10 + quantity;
    m.timestamp = at;
    return m;
}

// Keeps the list's order, so a comparison checks the order as well as the content. A movement
// without an id shows as "-".
QStringList described(const QList<InventoryMovement> &movements)
{
    QStringList out;
    for (const InventoryMovement &m : movements)
        out.append(m.id.value_or(u"-"_s) + u':' + QString::number(m.quantityChange));
    return out;
}

QStringList described(const InventoryRepository::SharedMovements &movements)
{
    QList<InventoryMovement> copied;
    // Copies the shared movements so that both kinds of read are compared through the same text
    // form.
    for (const auto &m : movements)
        copied.append(*m);
    return described(copied);
}

// Global because a Qt message handler is a plain function pointer and can't carry an object with
// it.
QStringList g_logged;

void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logged.append(message);
}

// Collects the log lines written while it lives.
struct LogCapture {
    QtMessageHandler previous;
    LogCapture()
    {
        // Drops the lines of an earlier capture, which would otherwise satisfy a check in this
        // one.
        g_logged.clear();
        // While the capture lives, messages go only to the list and are not printed, which is why
        // the checks print the list when they fail. The destructor puts the former handler back.
        previous = qInstallMessageHandler(recordMessage);
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
    bool names(const QString &text) const
    {
        return std::any_of(g_logged.cbegin(), g_logged.cend(), [&](const QString &line) { return line.contains(text); });
    }
};

class InventoryRepositoryReadsTest : public InventoryRepositoryTest {
protected:
    CloudPath movementPath(const QString &id, const QString &productId = u"p1"_s)
    {
        return productPath(productId, u"inventoryMovements/"_s + id);
    }
    void seedCloudMovement(const InventoryMovement &m)
    {
        // The movement must have an id, as it names the document. The write is finished before the
        // test goes on, so the next read can see it.
        norvale::waitFor(cloud.trusted().set(movementPath(*m.id, m.productId), m.toFirestore()));
    }
    DocumentSnapshot doc(const QString &id, std::optional<QVariantMap> data)
    {
        // No data stands for a document that can't be turned into a movement.
        return DocumentSnapshot(movementPath(id), std::move(data));
    }
};

// ---- unit conversion ----

TEST_F(InventoryRepositoryReadsTest, ALineInThePurchaseUnitIsCountedInSaleUnits)
{
    InventoryTill till(cloud, kShop);
    struct Case {
        const char *name;
        std::optional<double> factor;
        bool conversion;
        std::optional<QString> saleUnit;
        int quantity;
        std::optional<QString> unit;
        int expected;
    };
    const std::optional<QString> piece = u"حبة"_s;
    const std::optional<QString> carton = u"كرتون"_s;
    // A quantity converts only when conversion is on, the factor is above zero, a sale unit is set
    // and the line's unit is exactly the purchase unit; otherwise it comes back unchanged. The
    // result is rounded, with 1 × 2.5 giving 3 and -1 × 2.5 giving -3. A line that isn't zero
    // never becomes zero: 0.3 would round to 0 and is raised to 1, or lowered to -1 for a return.
    const Case cases[] = {
        {"2 cartons of 24", 24, true, piece, 2, carton, 48},
        {"-2 cartons of 24", 24, true, piece, -2, carton, -48},
        {"3 pieces", 24, true, piece, 3, piece, 3},
        {"no unit", 24, true, piece, 2, std::nullopt, 2},
        {"an empty unit", 24, true, piece, 2, u""_s, 2},
        {"factor 0.3 gives at least 1", 0.3, true, piece, 1, carton, 1},
        {"factor 0.3 keeps the sign", 0.3, true, piece, -1, carton, -1},
        {"factor 2.5 rounds half away from zero", 2.5, true, piece, 1, carton, 3},
        {"factor 2.5 of -1", 2.5, true, piece, -1, carton, -3},
        {"conversion off", 24, false, piece, 2, carton, 2},
        {"factor 0", 0, true, piece, 2, carton, 2},
        {"no factor", std::nullopt, true, piece, 2, carton, 2},
        {"another unit", 24, true, piece, 2, u"علبة"_s, 2},
        {"units compare as exact text", 24, true, piece, 2, u" كرتون"_s, 2},
        {"no sale unit: the carton is the internal unit", 24, true, std::nullopt, 2, carton, 2},
        {"zero", 24, true, piece, 0, carton, 0},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh product per case, so no settings carry over from the one before.
        const QString id = u"u"_s + QString::number(index++);
        Product p = sellable(u"علبة "_s + id);
        p.id = id;
        p.purchaseUnit = carton;
        p.saleUnit = c.saleUnit;
        p.conversionFactor = c.factor;
        p.hasUnitConversion = c.conversion;
        ProductLocalRecords(*till.machine.local).saveProduct(kShop, p);
        EXPECT_EQ(till.inventory.convertSaleQuantityToInternal(id, c.quantity, kShop, c.unit), c.expected);
    }
    // An unknown product gives the quantity back instead of failing.
    EXPECT_EQ(till.inventory.convertSaleQuantityToInternal(u"absent"_s, 2, kShop, carton), 2);
}

// ---- the merge ----

TEST_F(InventoryRepositoryReadsTest, TheMergeKeepsLocalPlacesLetsTheCloudWinAndSkipsWhatItCannotRead)
{
    FakeClock clock;
    const Timestamp at(1'700'000'000, 0);
    InventoryMovement idless = movementOf(QString(), -9, at);
    // An empty id is still an id, so it is reset to make a movement that has none.
    idless.id.reset();
    const QList<InventoryMovement> local{movementOf(u"owner1_A"_s, -1, at), idless, movementOf(u"B"_s, -2, at),
                                         movementOf(u"owner1_B"_s, -3, at), movementOf(u"C"_s, -4, at)};
    QVariantMap textQuantity = movementOf(u"D"_s, -5, at).toFirestore();
    // Text where a number is needed, so this document fails to decode. Together with E, which has
    // no data, it checks that a bad cloud document is skipped without ending the merge.
    textQuantity.insert(u"quantityChange"_s, u"-5"_s);
    const QList<DocumentSnapshot> cloudDocs{doc(u"A"_s, movementOf(u"A"_s, -10, at).toFirestore()),
                                            doc(u"E"_s, std::nullopt), doc(u"D"_s, textQuantity),
                                            doc(u"F"_s, movementOf(u"F"_s, -6, at).toFirestore()),
                                            doc(u"C"_s, movementOf(u"C"_s, -40, at).toFirestore())};
    const QList<InventoryMovement> merged = InventoryRepository::mergeMovements(kShop, local, cloudDocs, clock);
    // "owner1_A" and cloud "A" are one movement; the later local "owner1_B" replaces "B" in its place.
    EXPECT_EQ(described(merged), (QStringList{u"A:-10"_s, u"owner1_B:-3"_s, u"C:-40"_s, u"F:-6"_s, u"-:-9"_s}));
}

TEST_F(InventoryRepositoryReadsTest, TheFullReadMergesTheCloudAndFallsBackToTheLocalList)
{
    InventoryTill till(cloud, kShop);
    const Timestamp at(1'700'000'000, 0);
    InventoryLocalRecords(*till.machine.local).saveInventoryMovement(kShop, movementOf(u"L1"_s, -1, at));
    InventoryLocalRecords(*till.machine.local).saveInventoryMovement(kShop, movementOf(u"S"_s, -2, at));
    // The same id as a local movement but another quantity, which shows which side won: -20 from
    // the cloud, -2 from here.
    seedCloudMovement(movementOf(u"S"_s, -20, at));
    // Under another product, because the full read covers the whole shop.
    seedCloudMovement(movementOf(u"X"_s, -7, at, u"p2"_s));
    // Another shop's movements stay out.
    InventoryMovement foreign = movementOf(u"Z"_s, -8, at);
    foreign.shopId = u"other"_s;
    norvale::waitFor(cloud.trusted().set(
        CloudPath::fromSegments({u"shops"_s, u"other"_s, u"products"_s, u"p1"_s, u"inventoryMovements"_s, u"Z"_s}),
        foreign.toFirestore()));

    till.machine.setOnline(true);
    EXPECT_EQ(described(till.run(till.inventory.getAllInventoryMovements(kShop))),
              (QStringList{u"L1:-1"_s, u"S:-20"_s, u"X:-7"_s}));
    EXPECT_EQ(described(till.run(till.inventory.getAllInventoryMovementsShared(kShop))),
              (QStringList{u"L1:-1"_s, u"S:-20"_s, u"X:-7"_s}));

    till.machine.setOnline(false);
    // S is -2 again and X is gone: the online reads did not write what they merged into the local
    // records.
    const QStringList local{u"L1:-1"_s, u"S:-2"_s};
    EXPECT_EQ(described(till.run(till.inventory.getAllInventoryMovements(kShop))), local);
    EXPECT_EQ(described(till.run(till.inventory.getAllInventoryMovementsShared(kShop))), local);

    // A cloud that doesn't answer within 8 s leaves the local list.
    till.machine.setOnline(true);
    // Longer than the read is willing to wait, so the answer can't arrive in time.
    till.machine.database.setSimulatedLatency(std::chrono::seconds(30));
    const Timestamp started = till.machine.clock.now();
    EXPECT_EQ(described(till.run(till.inventory.getAllInventoryMovements(kShop))), local);
    // Measured on the till's own clock: 8 s of waiting plus a margin of one, far below the 30 s
    // the cloud would take.
    EXPECT_LT(till.machine.clock.now().millisSince(started), 9000);
}

TEST_F(InventoryRepositoryReadsTest, TheSharedReadHandsOutTheKeysIdsAndMovementsThatNeverChangeUnderTheCaller)
{
    InventoryTill till(cloud, kShop);
    till.machine.setOnline(false);
    const Timestamp at(1'700'000'000, 0);
    InventoryLocalRecords(*till.machine.local).saveInventoryMovement(kShop, movementOf(u"L1"_s, -1, at));
    InventoryLocalRecords(*till.machine.local).saveInventoryMovement(kShop, movementOf(u"S"_s, -2, at.addSeconds(5)));
    // Stored under this shop's key by a writer that named another shop in the movement.
    InventoryMovement odd = movementOf(u"K"_s, -3, at);
    odd.shopId = u"other"_s;
    // Put straight into the box because the key and the shop inside the movement have to disagree.
    // The key decides: the movement is listed under owner1.
    till.machine.local->store()->openedBox(InventoryRepository::kMovementsBox)->put(u"owner1_K"_s, odd.toFirestore());
    // As after a start: the box opened again, nothing decoded.
    till.machine.local->store()->closeBox(InventoryRepository::kMovementsBox);
    (void)till.machine.local->box(InventoryRepository::kMovementsBox);

    // Ordered by id and not by when they were saved, since K was stored last.
    const QStringList expected{u"K:-3"_s, u"L1:-1"_s, u"S:-2"_s};
    // Kept across the changes below, to prove that a later write does not reach movements already
    // handed out.
    const InventoryRepository::SharedMovements held = till.run(till.inventory.getAllInventoryMovementsShared(kShop));
    EXPECT_EQ(described(held), expected);
    EXPECT_EQ(described(till.run(till.inventory.getAllInventoryMovements(kShop))), expected);

    // A later change reaches the next read and leaves the movements already handed out alone.
    InventoryLocalRecords(*till.machine.local).saveInventoryMovement(kShop, movementOf(u"L1"_s, -9, at));
    // One movement is changed and one removed, so both kinds of change are tried against the list
    // still held.
    InventoryLocalRecords(*till.machine.local).deleteInventoryMovement(kShop, u"S"_s);
    EXPECT_EQ(described(held), expected);
    EXPECT_EQ(described(till.run(till.inventory.getAllInventoryMovementsShared(kShop))),
              (QStringList{u"K:-3"_s, u"L1:-9"_s}));
    // The window read has to follow the same changes as the full read. K and L1 lie exactly on its
    // start, which counts as inside.
    EXPECT_EQ(described(till.run(till.inventory.getInventoryMovements(kShop, at.toDateTime(), at.addSeconds(5).toDateTime()))),
              (QStringList{u"K:-3"_s, u"L1:-9"_s}));
}

TEST_F(InventoryRepositoryReadsTest, AWindowHoldsBothEndsAndOnlineAlsoTheCloudsMovementsOfIt)
{
    InventoryTill till(cloud, kShop);
    const Timestamp start(1'700'000'000, 0);
    // 86,400 seconds after the start, a window of one day.
    const Timestamp end(1'700'086'400, 0);
    // One millisecond outside, as is the movement after the end, so a bound that is off by the
    // smallest step is noticed.
    InventoryLocalRecords(*till.machine.local).saveInventoryMovement(kShop, movementOf(u"before"_s, -1, start.addMillis(-1)));
    InventoryLocalRecords(*till.machine.local).saveInventoryMovement(kShop, movementOf(u"atStart"_s, -2, start));
    InventoryLocalRecords(*till.machine.local).saveInventoryMovement(kShop, movementOf(u"atEnd"_s, -3, end));
    InventoryLocalRecords(*till.machine.local).saveInventoryMovement(kShop, movementOf(u"after"_s, -4, end.addMillis(1)));
    // What another till recorded, or this one before a sign-in emptied its boxes.
    seedCloudMovement(movementOf(u"cloudInside"_s, -5, start.addSeconds(3600)));
    seedCloudMovement(movementOf(u"cloudOutside"_s, -6, end.addSeconds(3600)));

    // The window given in another zone is the same instants.
    const QDateTime from = start.toDateTime().toOffsetFromUtc(3 * 3600);
    const QDateTime to = end.toDateTime().toOffsetFromUtc(-5 * 3600);
    till.machine.setOnline(false);
    // Offline, so only the local movements are listed, both bounds included.
    EXPECT_EQ(described(till.run(till.inventory.getInventoryMovements(kShop, from, to))),
              (QStringList{u"atEnd:-3"_s, u"atStart:-2"_s}));
    till.machine.setOnline(true);
    // The cloud adds the movement one hour after the start and leaves out the one an hour past the
    // end.
    EXPECT_EQ(described(till.run(till.inventory.getInventoryMovements(kShop, from, to))),
              (QStringList{u"atEnd:-3"_s, u"atStart:-2"_s, u"cloudInside:-5"_s}));

    // Recorded, moved and removed after the reads: the next read follows the box.
    till.machine.setOnline(false);
    InventoryLocalRecords(*till.machine.local).saveInventoryMovement(kShop, movementOf(u"later"_s, -7, start.addSeconds(60)));
    // Saved under an id that exists, so it replaces the movement and shifts it from just past the
    // end onto the end itself. The window must now include it.
    InventoryLocalRecords(*till.machine.local).saveInventoryMovement(kShop, movementOf(u"after"_s, -4, end));
    InventoryLocalRecords(*till.machine.local).deleteInventoryMovement(kShop, u"atStart"_s);
    // The cloud's movement is missing again: the online read before did not store it here.
    EXPECT_EQ(described(till.run(till.inventory.getInventoryMovements(kShop, from, to))),
              (QStringList{u"after:-4"_s, u"atEnd:-3"_s, u"later:-7"_s}));
}

TEST_F(InventoryRepositoryReadsTest, ADamagedLocalMovementIsLeftOutAndTheOthersStillRead)
{
    InventoryTill till(cloud, kShop);
    till.machine.setOnline(false);
    const Timestamp at(1'700'000'000, 0);
    InventoryLocalRecords(*till.machine.local).saveInventoryMovement(kShop, movementOf(u"a"_s, -1, at));
    InventoryLocalRecords(*till.machine.local).saveInventoryMovement(kShop, movementOf(u"c"_s, -3, at));
    QVariantMap damaged = movementOf(u"b"_s, -2, at).toFirestore();
    // A movement's quantity is an int, so a damaged one can't be saved through the local records
    // and is put into the box as a raw map.
    damaged.insert(u"quantityChange"_s, u"two"_s);
    till.machine.local->store()->openedBox(InventoryRepository::kMovementsBox)->put(u"owner1_b"_s, damaged);

    EXPECT_EQ(described(InventoryLocalRecords(*till.machine.local).getAllInventoryMovements(kShop)), (QStringList{u"a:-1"_s, u"c:-3"_s}));
    // Start and end are the same instant, which is still a valid window and holds the movements at
    // exactly that time.
    EXPECT_EQ(described(till.run(till.inventory.getInventoryMovements(kShop, at.toDateTime(), at.toDateTime()))),
              (QStringList{u"a:-1"_s, u"c:-3"_s}));
}

// After a start the movements are read straight from their stored bytes: an entry that can't be
// read is still left out with a log line naming it, and the others read as they were saved.
TEST_F(InventoryRepositoryReadsTest, AfterAStartAnUnreadableMovementIsLeftOutWithALogLineAndTheOthersReadAsSaved)
{
    InventoryTill till(cloud, kShop);
    till.machine.setOnline(false);
    const Timestamp at(1'700'000'000, 123'456'000);
    // Carries a variant, notes and other optional fields, so reading from the bytes is checked for
    // more than the required ones.
    InventoryMovement full = movementOf(u"a"_s, -1, at);
    full.variantId = u"v1"_s;
    full.type = InventoryMovementType::returnIn;
    full.userId = u"emp1"_s;
    full.notes = u"إرجاع"_s;
    full.relatedReturnId = u"r1"_s;
    full.unitCostInPrimaryCurrency = 2250;
    full.unit = u"حبة"_s;
    const InventoryMovement plain = movementOf(u"e"_s, -5, at.addSeconds(60));
    // An hour before the window used below, so it may appear only in the full reads.
    const InventoryMovement earlier = movementOf(u"f"_s, -6, at.addSeconds(-3600));
    InventoryLocalRecords(*till.machine.local).saveInventoryMovement(kShop, full);
    InventoryLocalRecords(*till.machine.local).saveInventoryMovement(kShop, plain);
    InventoryLocalRecords(*till.machine.local).saveInventoryMovement(kShop, earlier);
    const std::shared_ptr<Box> box = till.machine.local->store()->openedBox(InventoryRepository::kMovementsBox);
    // Three entries that are no readable movement, each in its own way: a quantity that is text, a
    // map without its shop, and a value that is not a map at all.
    QVariantMap textQuantity = movementOf(u"b"_s, -2, at).toFirestore();
    textQuantity.insert(u"quantityChange"_s, u"two"_s);
    box->put(u"owner1_b"_s, textQuantity);
    QVariantMap noShop = movementOf(u"c"_s, -3, at).toFirestore();
    noShop.remove(u"shopId"_s);
    box->put(u"owner1_c"_s, noShop);
    box->put(u"owner1_d"_s, QVariantList{1, 2});
    // As after a start: the box opened again, nothing decoded.
    till.machine.local->store()->closeBox(InventoryRepository::kMovementsBox);
    (void)till.machine.local->box(InventoryRepository::kMovementsBox);

    // Started after the entries are written and the box is reopened, so only lines logged by the
    // reads are collected.
    LogCapture log;
    // A window first: only the entries of its time are read.
    EXPECT_EQ(described(till.run(till.inventory.getInventoryMovements(kShop, at.toDateTime(), at.addSeconds(120).toDateTime()))),
              (QStringList{u"a:-1"_s, u"e:-5"_s}));
    // The full read must also return what the window passed over, and report the damaged entries
    // instead of failing on them.
    const QList<InventoryMovement> read = till.run(till.inventory.getAllInventoryMovements(kShop));
    ASSERT_EQ(read.size(), 3);
    // Compares whole maps, so a field lost in the bytes shows even though the short texts would
    // still match.
    EXPECT_EQ(read[0].toMap(), full.toMap());
    EXPECT_EQ(read[1].toMap(), plain.toMap());
    // The earliest in time but last in the list, as the order follows the ids.
    EXPECT_EQ(read[2].toMap(), earlier.toMap());
    EXPECT_TRUE(log.names(u"owner1_b"_s)) << g_logged.join(u'\n').toStdString();
    EXPECT_TRUE(log.names(u"owner1_c"_s)) << g_logged.join(u'\n').toStdString();
    // A list is no movement: passed over, not damaged.
    EXPECT_FALSE(log.names(u"owner1_d"_s));
    EXPECT_EQ(described(till.run(till.inventory.getAllInventoryMovementsShared(kShop))), (QStringList{u"a:-1"_s, u"e:-5"_s, u"f:-6"_s}));
}

} // namespace
} // namespace norvale::test
