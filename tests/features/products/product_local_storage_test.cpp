/*
 * Holds a shop's product storage to what its box really contains: the newest-first listing, the
 * key-ordered list, the visits, the barcode and name lookups and single reads must all follow
 * every kind of write tried here. Writes go through the storage or straight into the box under the
 * key shop_id, and the main checks compare the result with a plain decoding of the box done by the
 * test. The listing also reports its version and the moves from the version before, which are
 * replayed to prove them. Closing and opening the service makes the same reads start again from
 * stored bytes.
 */
#include "core/services/local_store_fixture.h"
#include "features/products/data/product_local_records.h"

#include <QRandomGenerator>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The other shop is mostly called "shop10", which starts with this name. The underscore after the
// shop in a key is what keeps the two apart.
const QString kShop = u"shop1"_s;

// The barcode is "2" followed by the id, so products differ in it unless a test sets it; "older"
// has "2older". Both times are set alike.
Product productAt(const QString &id, const QString &name, qint64 createdMillis, int stock = 1)
{
    Product p = Product::fromMap(QVariantMap{{u"id"_s, id}, {u"name"_s, name}});
    p.createdAt = p.updatedAt = Timestamp::fromMillis(createdMillis);
    p.stock = stock;
    p.barcode = u"2"_s + id;
    return p;
}

class ProductLocalStorageTest : public LocalStoreFixture {
protected:
    void SetUp() override { openService(); }

    // Asked for anew at each call, because tests close and open the service and a reference kept
    // across that could be stale. The records object ends with the statement, so the storage has
    // to belong to something that lives longer.
    ProductLocalStorage &products() { return *ProductLocalRecords(*m_service).storage(); }
    // Looked up at each call for the same reason: one test closes the box and opens it again.
    std::shared_ptr<Box> box() { return m_service->store()->openedBox(u"products"_s); }

    // The listing read afresh from the box: every readable, listed entry of the shop in key
    // order, then ordered by creation time, newest first (a stable sort keeps equal times in id
    // order). What a listing kept in step must always equal.
    QStringList freshListing()
    {
        QList<Product> all;
        const QString prefix = kShop + u'_';
        const QMap<QString, QVariant> &entries = box()->entries();
        // The map is sorted by key, so the shop's entries lie together: the walk starts at the
        // first key with the prefix and stops at the first without it. "shop10_" sorts before
        // "shop1_", as '0' comes before '_', and so is skipped by the lower bound.
        for (auto it = entries.lowerBound(prefix); it != entries.cend() && it.key().startsWith(prefix); ++it) {
            try {
                // The id is what follows the prefix, "p3" for "shop1_p3". A value that isn't a
                // product map makes this throw, and the empty catch then leaves the entry out.
                Product p = Product::fromMap(it.value(), it.key().mid(prefix.size()));
                // An id that parses as a UUID marks a ghost, which isn't listed; any other text
                // gives a null UUID and passes.
                if (!p.isDeleted && QUuid::fromString(*p.id).isNull())
                    all.append(p);
            } catch (const std::exception &) {
            }
        }
        std::stable_sort(all.begin(), all.end(), [](const Product &a, const Product &b) { return a.createdAt > b.createdAt; });
        QStringList rows;
        for (const Product &p : all)
            rows.append(*p.id + u':' + p.name + u':' + QString::number(p.stock));
        return rows;
    }

    // Two products whose keys don't read plainly: "text-time" (named `name`) with its creation
    // time as text, 2025-03-01T10:00:00Z, and "unnamed" (created at 500 ms) with no name.
    void putOddlyStored(const QString &name)
    {
        // Starts from a properly stored product and changes a single key, so whatever is odd in
        // reading it comes from that key.
        QVariantMap textTime = productAt(u"text-time"_s, name, 0).toFirestore();
        textTime.insert(u"createdAt"_s, u"2025-03-01T10:00:00Z"_s);
        box()->put(u"shop1_text-time"_s, textTime);
        // The name key is taken out altogether; reading must then supply the placeholder name that
        // the key test expects.
        QVariantMap unnamed = productAt(u"unnamed"_s, QString(), 500).toFirestore();
        unnamed.remove(u"name"_s);
        box()->put(u"shop1_unnamed"_s, unnamed);
    }

    // Uses the same id:name:stock form as freshListing, so the two can be compared as text.
    static QStringList rowsOf(const QList<Product> &list)
    {
        QStringList rows;
        for (const Product &p : list)
            rows.append(*p.id + u':' + p.name + u':' + QString::number(p.stock));
        return rows;
    }

    // Reads the ids without a check, so it suits lists from the storage, whose products carry one.
    static QStringList idsOf(const QList<Product> &list)
    {
        QStringList ids;
        for (const Product &p : list)
            ids.append(*p.id);
        return ids;
    }
};

// Replays the reported moves on the previous ids: the named entries taken out, the others kept
// in their order, the named ones put at their new places. It must give the new listing's ids.
QStringList replayed(const QStringList &previous, const QList<ProductLocalStorage::ListedMove> &moves, qsizetype size)
{
    // For [a, b, c] with c moved from 2 to 0, `out` holds 2, the kept ids are a and b, and c is
    // put in at 0, which gives c, a, b. A negative previous position means the product wasn't
    // listed before, a negative new one that it no longer is.
    QSet<qsizetype> out;
    QList<std::pair<qsizetype, QString>> in;
    for (const auto &move : moves) {
        if (move.previousPosition >= 0) {
            EXPECT_EQ(previous.value(move.previousPosition), move.id) << "previous place of " << move.id.toStdString();
            out.insert(move.previousPosition);
        }
        if (move.position >= 0)
            in.append({move.position, move.id});
    }
    QStringList kept;
    for (qsizetype i = 0; i < previous.size(); ++i) {
        if (!out.contains(i))
            kept.append(previous[i]);
    }
    // Sorted by new position, so the loop below needs to look at the first waiting entry alone.
    std::sort(in.begin(), in.end());
    QStringList next;
    qsizetype k = 0;
    for (qsizetype position = 0; position < size; ++position) {
        // Places that no move names are filled by the kept ids in turn. If those run out nothing
        // is added, so wrong moves give a list that is too short and the comparison fails.
        if (!in.isEmpty() && in.first().first == position)
            next.append(in.takeFirst().second);
        else if (k < kept.size())
            next.append(kept[k++]);
    }
    return next;
}

TEST_F(ProductLocalStorageTest, TheListingKeptInStepEqualsAFreshOneAndItsMovesLeadFromTheOneBefore)
{
    for (int i = 0; i < 6; ++i)
        products().save(kShop, productAt(u"p"_s + QString::number(i), u"صنف "_s + QString::number(i), 1000 + i * 10));
    // This product is newer than those of the first shop, so it would head the listing if the
    // shops were mixed up.
    products().save(u"shop10"_s, productAt(u"p9"_s, u"another shop"_s, 5000));

    struct Step {
        const char *what;
        std::function<void()> change;
        // Marks a change too large to be followed by moves, after which the listing is expected
        // without a previous version.
        bool madeAnew = false;
    };
    // The steps build on each other, so their order matters. "p8" at 1015 lands between p1 at 1010
    // and p2 at 1020; "p25" shares 1020 with p2 and comes after it, because its key sorts later.
    const QList<Step> steps{
        {"nothing changed", [] {}},
        {"a newest product", [&] { products().save(kShop, productAt(u"p7"_s, u"قهوة"_s, 2000)); }},
        {"an older one, between two", [&] { products().save(kShop, productAt(u"p8"_s, u"رز"_s, 1015)); }},
        {"the same time as another, placed by id", [&] { products().save(kShop, productAt(u"p25"_s, u"سكر"_s, 1020)); }},
        {"stock changed where it stands", [&] { products().save(kShop, productAt(u"p3"_s, u"صنف 3"_s, 1030, 40)); }},
        {"renamed by another writer", [&] { box()->put(u"shop1_p1"_s, productAt(u"p1"_s, u"شاي"_s, 1010).toFirestore()); }},
        {"created again later, so it moves", [&] { products().save(kShop, productAt(u"p0"_s, u"صنف 0"_s, 3000)); }},
        {"removed", [&] { box()->remove(u"shop1_p2"_s); }},
        {"soft-deleted", [&] {
             Product p = productAt(u"p4"_s, u"صنف 4"_s, 1040);
             p.isDeleted = true;
             products().save(kShop, p);
         }},
        {"a ghost", [&] { products().save(kShop, productAt(QUuid::createUuid().toString(QUuid::WithoutBraces), u"ghost"_s, 4000)); }},
        {"unreadable", [&] { box()->put(u"shop1_p5"_s, QVariantList{1, 2}); }},
        {"readable again", [&] { products().save(kShop, productAt(u"p5"_s, u"صنف 5"_s, 1050)); }},
        {"several at once", [&] {
             products().save(kShop, productAt(u"p10"_s, u"عدس"_s, 900));
             box()->remove(u"shop1_p7"_s);
             products().save(kShop, productAt(u"p1"_s, u"شاي"_s, 1010, 3));
         }},
        {"a burst larger than a slice of the shop", [&] {
             // Seven products are listed by now, so 80 more outweigh what was there. Their times
             // run from 500 to 506, so eleven or twelve share each one and the ids decide their
             // order.
             for (int i = 0; i < 80; ++i)
                 products().save(kShop, productAt(u"b"_s + QString::number(i), u"دفعة"_s, 500 + i % 7));
         }, true},
        {"one more after the burst", [&] { products().save(kShop, productAt(u"p11"_s, u"ملح"_s, 999)); }},
    };

    // Has to be read before the first step, since every later listing is checked against the one
    // before it.
    ProductLocalStorage::Listing before = products().listedNewestFirst(kShop);
    EXPECT_EQ(rowsOf(before.products), freshListing());
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const ProductLocalStorage::Listing after = products().listedNewestFirst(kShop);
        EXPECT_EQ(rowsOf(after.products), freshListing());
        if (after.version == before.version) {
            // The same version must hand out the same shared data, not just an equal copy.
            EXPECT_TRUE(after.products.isSharedWith(before.products));
        } else if (step.madeAnew) {
            EXPECT_FALSE(after.previousVersion);
        } else {
            ASSERT_TRUE(after.previousVersion);
            // Positions in the moves count within the version named here, so it must be the one
            // just held; replayed on another listing they would point at the wrong products.
            EXPECT_EQ(*after.previousVersion, before.version);
            EXPECT_EQ(replayed(idsOf(before.products), after.moves, after.products.size()), idsOf(after.products));
        }
        before = after;
    }
    // p0 was created again at 3000; p7 at 2000 is removed and p4 at 1040 soft-deleted, which
    // leaves p5 at 1050 and p3 at 1030 to follow.
    EXPECT_EQ(idsOf(before.products).mid(0, 3), (QStringList{u"p0"_s, u"p5"_s, u"p3"_s}));
}

TEST_F(ProductLocalStorageTest, TheKeyOrderedListAndTheVisitFollowTheListing)
{
    // The creation times order the products b, c, a and the keys a, b, c, so neither order can
    // pass for the other.
    products().save(kShop, productAt(u"b"_s, u"ب"_s, 300));
    products().save(kShop, productAt(u"a"_s, u"أ"_s, 100));
    products().save(kShop, productAt(u"c"_s, u"ج"_s, 200));
    EXPECT_EQ(idsOf(products().listedNewestFirst(kShop).products), (QStringList{u"b"_s, u"c"_s, u"a"_s}));
    EXPECT_EQ(idsOf(products().getAll(kShop)), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    // Saved after both lists were read: it is the oldest product but belongs second in key order,
    // so a new product simply added at an end would show.
    products().save(kShop, productAt(u"aa"_s, u"د"_s, 50));
    EXPECT_EQ(idsOf(products().getAll(kShop)), (QStringList{u"a"_s, u"aa"_s, u"b"_s, u"c"_s}));
    QStringList visited;
    products().forEachListedUnordered(kShop, [&visited](const Product &p) { visited.append(*p.id); });
    // The visit promises no order, so it is sorted before comparing.
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, (QStringList{u"a"_s, u"aa"_s, u"b"_s, u"c"_s}));
}

// The keys are read from the stored values while the shop has no listing, and from the listing
// once it has one: both give the same keys, for every kind of entry.
TEST_F(ProductLocalStorageTest, TheKeysReadWithoutDecodingAreThoseOfTheListing)
{
    products().save(kShop, productAt(u"plain"_s, u"شاي"_s, 100));
    Product noBarcode = productAt(u"no-code"_s, u"سكر"_s, 200);
    // No barcode at all, which must come back as unset; the rows below print that as "-".
    noBarcode.barcode.reset();
    products().save(kShop, noBarcode);
    Product deleted = productAt(u"gone"_s, u"قديم"_s, 300);
    deleted.isDeleted = true;
    products().save(kShop, deleted);
    products().save(kShop, productAt(QUuid::createUuid().toString(QUuid::WithoutBraces), u"ghost"_s, 400));
    box()->put(u"shop1_broken"_s, QVariantList{1, 2});
    // Keys that don't read plainly are taken from the decoded product.
    putOddlyStored(u"رز"_s);
    products().save(u"shop10"_s, productAt(u"other"_s, u"another"_s, 600));

    // One text row per visit, sorted so that the result doesn't hang on the order of the visit.
    const auto keys = [this] {
        QStringList rows;
        products().forEachListedKeys(kShop, [&rows](const ProductLocalStorage::ListedKeys &k) {
            rows.append(k.id + u'|' + k.name + u'|' + k.barcode.value_or(u"-"_s) + u'|'
                        + QString::number(k.createdAt.toMicros()));
        });
        rows.sort();
        return rows;
    };
    // Must come before the listing is asked for, as the keys are read from the stored values just
    // until then.
    const QStringList fromStored = keys();
    // Times are in microseconds, so 100 ms reads as 100000. The soft-deleted product, the ghost,
    // the broken entry and the other shop's product are missing from the rows on purpose.
    const QStringList expected{
        u"no-code|سكر|-|200000"_s,
        u"plain|شاي|2plain|100000"_s,
        u"text-time|رز|2text-time|"_s + QString::number(Timestamp::fromMillis(1740823200000).toMicros()),
        u"unnamed|منتج بدون اسم|2unnamed|500000"_s,
    };
    EXPECT_EQ(fromStored, expected);
    // Called for its effect: the shop now has a listing, and the next reading of the keys goes
    // through it.
    products().listedNewestFirst(kShop);
    EXPECT_EQ(keys(), expected);
}

TEST_F(ProductLocalStorageTest, AfterAStartTheStoredBytesListAsTheDecodedValuesList)
{
    // Fills price maps, text lists, an expiry date and optional values, so that comparing whole
    // products later covers many kinds of stored field.
    Product full = productAt(u"full"_s, u"زيت دوار الشمس"_s, 100, 7);
    full.pricesIqd = {{u"retail"_s, 2500.0}, {u"wholesale"_s, 2250.0}};
    full.pricesUsd = {{u"retail"_s, 2.0}};
    full.imageUrls = {u"https://img.example/a.jpg"_s};
    full.alternateNumbers = {u"A-1"_s, u"B-2"_s};
    full.expiryDate = Timestamp::fromMillis(9000);
    full.description = u"وصف"_s;
    full.profitMargins = PriceMap{{u"retail"_s, 0.25}};
    products().save(kShop, full);
    products().save(kShop, productAt(u"older"_s, u"شاي"_s, 50));
    products().save(kShop, productAt(u"same-time"_s, u"سكر"_s, 100));
    Product deleted = productAt(u"gone"_s, u"قديم"_s, 300);
    deleted.isDeleted = true;
    products().save(kShop, deleted);
    products().save(kShop, productAt(QUuid::createUuid().toString(QUuid::WithoutBraces), u"ghost"_s, 400));
    products().save(u"shop10"_s, productAt(u"other"_s, u"متجر ثاني"_s, 600));
    box()->put(u"shop1_not-a-map"_s, QVariantList{1, 2});
    QVariantMap wrongKind = productAt(u"wrong-kind"_s, u"رز"_s, 700).toFirestore();
    // Stock as text keeps the product from being decoded, while its id, name, barcode and time
    // still read plainly. That is why it turns up among the keys read first but not in the
    // listing.
    wrongKind.insert(u"stock"_s, u"خمسة"_s);
    box()->put(u"shop1_wrong-kind"_s, wrongKind);
    putOddlyStored(u"طحين"_s);

    // Everything a start reads first: the listing in full, the keys, and the two indexes.
    struct Reads {
        QList<Product> listing;
        QStringList keys;
        std::optional<Product> byBarcode;
        bool hasName = false;
        bool hasUnreadableName = false;
    };
    const auto read = [this] {
        Reads r;
        r.listing = products().listedNewestFirst(kShop).products;
        // Asks for the other shop, whose listing this function doesn't request, so the keys come
        // from the stored values.
        products().forEachListedKeys(u"shop10"_s, [&r](const ProductLocalStorage::ListedKeys &k) {
            r.keys.append(k.id + u'|' + k.name + u'|' + k.barcode.value_or(u"-"_s));
        });
        r.byBarcode = products().findByBarcode(kShop, u"2older"_s);
        // The spaces around the name must not matter: the stored name has none and must still be
        // found.
        r.hasName = products().hasListedName(kShop, u"  زيت دوار الشمس "_s);
        // Belongs just to the product whose stock can't be read, so the name must count as not in
        // use.
        r.hasUnreadableName = products().hasListedName(kShop, u"رز"_s);
        return r;
    };
    // Once from the values the box decoded, once from a store opened again, where every entry is
    // still its stored bytes, and once more there with the keys read before the listing.
    closeService();
    openService();
    // Makes the box decode its entries before the first reading; the two later openings leave this
    // out and so begin from bytes.
    box()->entries();
    const Reads decoded = read();
    closeService();
    openService();
    const Reads fromBytes = read();
    closeService();
    openService();
    QStringList keysFirst;
    products().forEachListedKeys(kShop, [&keysFirst](const ProductLocalStorage::ListedKeys &k) { keysFirst.append(k.id); });
    // Here the keys were visited before any listing was made, which must not change what the
    // listing and the lookups give afterwards.
    const Reads afterKeys = read();

    // "full" and "same-time" were both created at 100 ms and follow their keys. The product with
    // unreadable stock, created at 700 ms, would stand second if it were listed.
    EXPECT_EQ(idsOf(decoded.listing),
              (QStringList{u"text-time"_s, u"unnamed"_s, u"full"_s, u"same-time"_s, u"older"_s}));
    for (const Reads *reads : {&fromBytes, &afterKeys}) {
        // Checked first and fatally, since the loop reads both lists by the same index.
        ASSERT_EQ(reads->listing.size(), decoded.listing.size());
        for (qsizetype i = 0; i < decoded.listing.size(); ++i)
            EXPECT_TRUE(reads->listing[i] == decoded.listing[i]) << "product " << decoded.listing[i].id->toStdString();
        EXPECT_EQ(reads->keys, (QStringList{u"other|متجر ثاني|2other"_s}));
        ASSERT_TRUE(reads->byBarcode.has_value());
        EXPECT_EQ(reads->byBarcode->id, u"older"_s);
        EXPECT_TRUE(reads->hasName);
        EXPECT_FALSE(reads->hasUnreadableName);
    }
    keysFirst.sort();
    EXPECT_EQ(keysFirst, (QStringList{u"full"_s, u"older"_s, u"same-time"_s, u"text-time"_s, u"unnamed"_s,
                                      u"wrong-kind"_s}));
}

// getAll hands out the key order the listing learnt while it was made, and sorts only after changes;
// either way it must be the plain walk of the box in key order, on a shop large enough to be
// decoded, copied and let go of on several threads.
TEST_F(ProductLocalStorageTest, TheKeyOrderedListIsThePlainWalkOfTheBoxAfterAStartAndAfterChanges)
{
    // A fixed seed gives the same ids, times and deletions in each run, so a failure can be
    // repeated.
    QRandomGenerator random(20261218);
    const auto randomId = [&random] {
        QString id;
        // Eight letters allow about 209 billion ids, so a repeat among some 3000 is very unlikely.
        for (int i = 0; i < 8; ++i)
            id.append(QChar(u'a' + static_cast<char16_t>(random.bounded(26))));
        return id;
    };
    QMap<QString, QVariant> entries;
    QStringList ids;
    for (int i = 0; i < 3000; ++i) {
        const QString id = randomId();
        ids.append(id);
        // Few distinct times, so that many products share one and their order is the ids'.
        Product p = productAt(id, u"صنف "_s + id, 1000 + random.bounded(40), i);
        // Roughly one product in twenty is soft-deleted, about 150 of the 3000, so the listed
        // entries have gaps throughout.
        p.isDeleted = random.bounded(20) == 0;
        entries.insert(kShop + u'_' + id, p.toFirestore());
    }
    // Mixes in entries that must not be listed: ghosts, values that aren't maps and products of
    // the other shop.
    for (int i = 0; i < 30; ++i) {
        const QString ghost = QUuid::createUuid().toString(QUuid::WithoutBraces);
        entries.insert(kShop + u'_' + ghost, productAt(ghost, u"ghost"_s, 900).toFirestore());
        entries.insert(kShop + u"_bad-"_s + QString::number(i), QVariantList{i});
        entries.insert(u"shop10_"_s + randomId(), productAt(u"x"_s, u"متجر ثاني"_s, 800).toFirestore());
    }
    box()->putAll(entries);
    putOddlyStored(u"طحين"_s);

    // Every readable, listed entry of the shop as the box holds it, in key order.
    const auto plainWalk = [this] {
        QList<Product> all;
        const QString prefix = kShop + u'_';
        const QMap<QString, QVariant> &stored = box()->entries();
        for (auto it = stored.lowerBound(prefix); it != stored.cend() && it.key().startsWith(prefix); ++it) {
            try {
                Product p = Product::fromMap(it.value(), it.key().mid(prefix.size()));
                if (!p.isDeleted && QUuid::fromString(*p.id).isNull())
                    all.append(p);
            } catch (const std::exception &) {
            }
        }
        return all;
    };
    // The fatal checks leave just this lambda, so the later stages still run; the trace tells
    // which stage failed.
    const auto expectPlain = [&](const char *when) {
        SCOPED_TRACE(when);
        const QList<Product> listed = products().getAll(kShop);
        const QList<Product> plain = plainWalk();
        // Comparing the ids first settles length and order, so the loop can go through both lists
        // by index and compare whole products.
        ASSERT_EQ(idsOf(listed), idsOf(plain));
        for (qsizetype i = 0; i < plain.size(); ++i)
            ASSERT_TRUE(listed[i] == plain[i]) << "product " << plain[i].id->toStdString();
    };

    closeService();
    openService();
    expectPlain("after a start");
    const QList<Product> keptByACaller = products().getAll(kShop);
    // Taken as text before the changes, so that it can't change along with the list it describes.
    const QStringList keptRows = rowsOf(keptByACaller);

    // Adds one product ahead of the random ids in key order and one about at their end, then
    // removes an entry and soft-deletes another, so the key order needs more than additions at one
    // side.
    products().save(kShop, productAt(u"aaaa"_s, u"أول"_s, 5000));
    products().save(kShop, productAt(u"zzzz"_s, u"آخر"_s, 10));
    box()->remove(kShop + u'_' + ids[0]);
    Product deleted = productAt(ids[1], u"محذوف"_s, 1001);
    deleted.isDeleted = true;
    products().save(kShop, deleted);
    expectPlain("after a few changes");

    closeService();
    openService();
    expectPlain("after another start");
    // What a caller still held when the listing was let go of stays as it was handed out.
    EXPECT_EQ(rowsOf(keptByACaller), keptRows);
}

// Two holders of one value are the hard case: when one gives it up the other must still be found,
// and the value may vanish just with the last holder.
TEST_F(ProductLocalStorageTest, TheBarcodeAndNameIndexesFollowEveryWriteOfProductsSharingAValue)
{
    // Two products of the shop and one of another shop share a code and a name; the indexes are
    // made from the stored entries first, then kept in step with the writes below.
    Product first = productAt(u"a"_s, u"شاي"_s, 100);
    Product second = productAt(u"b"_s, u"شاي"_s, 200);
    Product elsewhere = productAt(u"c"_s, u"شاي"_s, 300);
    first.barcode = second.barcode = elsewhere.barcode = u"2000000000015"_s;
    products().save(kShop, first);
    products().save(kShop, second);
    products().save(u"shop10"_s, elsewhere);
    // Gives the id of the product found, or an empty text when none has the code.
    const auto holder = [this] {
        const std::optional<Product> found = products().findByBarcode(kShop, u"2000000000015"_s);
        return found ? *found->id : QString();
    };
    const auto named = [this] { return products().hasListedName(kShop, u"شاي"_s); };

    struct Step {
        const char *what;
        std::function<void()> write;
        QString holder;
        bool named;
    };
    // Each step starts from what the last one left. Once the first product has moved away, the
    // lookup must turn to "b" and the name must still count as used; with "b" gone too, both are
    // free.
    const QList<Step> steps{
        {"as stored", [] {}, u"a"_s, true},
        {"the first saved again unchanged", [&] { products().save(kShop, first); }, u"a"_s, true},
        {"the first takes another code and name",
         [&] {
             Product moved = first;
             moved.barcode = u"2000000000022"_s;
             moved.name = u"قهوة"_s;
             products().save(kShop, moved);
         },
         u"b"_s, true},
        {"the second goes", [&] { products().remove(kShop, u"b"_s); }, QString(), false},
        {"the first comes back to the shared ones", [&] { products().save(kShop, first); }, u"a"_s, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.write();
        EXPECT_EQ(holder(), step.holder);
        EXPECT_EQ(named(), step.named);
    }
    // The first product carried this code for a while and then took back the shared one, so its
    // old entry must be gone.
    EXPECT_FALSE(products().findByBarcode(kShop, u"2000000000022"_s).has_value());
    // All the changes were made in the first shop and must leave the other shop's holder of the
    // same code as it was.
    const std::optional<Product> other = products().findByBarcode(u"shop10"_s, u"2000000000015"_s);
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->id, u"c"_s);
}

TEST_F(ProductLocalStorageTest, AProductReadAgainIsWhatTheBoxHoldsAfterEveryChange)
{
    products().save(kShop, productAt(u"a"_s, u"شاي"_s, 1000, 5));
    // An unset result means that no product was found, which differs from a stock of 0.
    const auto stock = [&]() -> std::optional<int> {
        const std::optional<Product> p = products().get(kShop, u"a"_s);
        return p ? std::optional<int>(p->stock) : std::nullopt;
    };
    ASSERT_EQ(stock(), 5);  // read once: the next reads may be answered from what was read

    struct Step {
        const char *what;
        std::function<void()> write;
        std::optional<int> expected;
    };
    const QList<Step> steps{
        {"saved through the store", [&] { products().save(kShop, productAt(u"a"_s, u"شاي"_s, 1000, 6)); }, 6},
        {"put straight into the box", [&] { box()->put(u"shop1_a"_s, productAt(u"a"_s, u"شاي"_s, 1000, 7).toFirestore()); }, 7},
        {"a write group rolled back",
         [&] {
             // The group ends with the block without a commit, so its write is dropped: 99 must
             // not be read inside the group or after it.
             WriteGroup group(*m_service->store());
             box()->put(u"shop1_a"_s, productAt(u"a"_s, u"شاي"_s, 1000, 99).toFirestore());
             EXPECT_EQ(stock(), 7) << "a write of an open group is not read";
         },
         7},
        {"a write group committed",
         [&] {
             WriteGroup group(*m_service->store());
             box()->put(u"shop1_a"_s, productAt(u"a"_s, u"شاي"_s, 1000, 8).toFirestore());
             EXPECT_EQ(stock(), 7) << "a write of an open group is not read";
             // Until this call a read still gives 7; after it the new stock of 8 must appear, even
             // though the old product has just been read.
             group.commit();
         },
         8},
        {"removed", [&] { products().remove(kShop, u"a"_s); }, std::nullopt},
        {"saved again", [&] { products().save(kShop, productAt(u"a"_s, u"شاي"_s, 1000, 9)); }, 9},
        {"the box closed, opened again and written",
         [&] {
             // What was read through the closed box must not answer for the one opened next, which
             // gets a stock of 10.
             m_service->store()->closeBox(u"products"_s);
             m_service->box(u"products"_s)->put(u"shop1_a"_s, productAt(u"a"_s, u"شاي"_s, 1000, 10).toFirestore());
         },
         10},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.write();
        EXPECT_EQ(stock(), step.expected);
        // The first read may go to the box and leave its product to answer this one, so both are
        // checked.
        EXPECT_EQ(stock(), step.expected) << "read a second time";
    }
}

TEST_F(ProductLocalStorageTest, AProductReadAgainKeepsTheIdItIsAskedWithAndAProductWithoutDatesReadsAsEachReadsTime)
{
    // "shop1_a_b" is the key of product "a_b" of shop1 and of product "b" of shop "shop1_a".
    box()->put(u"shop1_a_b"_s, productAt(u"x"_s, u"شاي"_s, 1000).toFirestore());
    // The ids alternate and the second round may be answered from what the first one read, so a
    // remembered product must not bring along the id it was last asked with. The stored id, "x",
    // must not show either.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(products().get(kShop, u"a_b"_s)->id, u"a_b"_s);
        EXPECT_EQ(products().get(u"shop1_a"_s, u"b"_s)->id, u"b"_s);
    }

    QVariantMap undated = productAt(u"u"_s, u"قهوة"_s, 0).toFirestore();
    // With both dates gone the change time has to come from the moment of reading, so remembering
    // the decoded product would wrongly repeat the first time.
    undated.remove(u"createdAt"_s);
    undated.remove(u"updatedAt"_s);
    box()->put(u"shop1_u"_s, undated);
    const Timestamp first = products().get(kShop, u"u"_s)->updatedAt;
    // Gives the clock time to move on, so that two separate readings can't share the same time.
    QThread::msleep(5);
    const Timestamp second = products().get(kShop, u"u"_s)->updatedAt;
    EXPECT_GT(second, first) << "a product without its change time reads as the time of each read";
}

} // namespace
} // namespace norvale::test
