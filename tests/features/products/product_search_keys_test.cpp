/*
 * Checks that ProductSearchKeys holds one up-to-date search entry per listed product, and that
 * searches over those entries find what a plain scan of the list finds. A test edits its own list,
 * hands it to BaseProducts through setFixedList, with or without a change report, and then
 * compares the keys with values worked out from the list. The keys object stays subscribed to the
 * same base throughout, so each step starts from the state the previous one left. Where a
 * CatalogueSearch is involved, it sits on the same base and keys and is compared with one built
 * from nothing over the same list.
 */
#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_search.h"
#include "features/products/application/pos_search_query.h"
#include "features/products/application/product_search_keys.h"

#include <QHash>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Sets only id, name and barcode. Tests that need a brand, stock or prices put them on the
// returned product, and the unset fields stay equal between copies.
Product named(const QString &id, const QString &name, std::optional<QString> barcode = std::nullopt)
{
    Product p;
    p.id = id;
    p.name = name;
    p.barcode = std::move(barcode);
    return p;
}

// Every entry is the key of the product at its position, and the map holds exactly the listed ids.
void expectInStep(const ProductSearchKeys &keys, const QList<Product> &listed)
{
    // ASSERT leaves this helper only, not the calling test. The size check has to come before the
    // loop, which reads entries() by the positions of the listed products.
    ASSERT_EQ(keys.products(), listed);
    ASSERT_EQ(keys.entries().size(), listed.size());
    QHash<QString, QString> expected;
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const Product &p = listed[i];
        EXPECT_EQ(keys.entries()[i].nameKey, ProductSearchKeys::searchKey(p.name)) << i;
        // A product without a barcode is expected to have an empty barcode key, so the entries
        // stay aligned with the products. Barcodes are only lowercased, not passed through
        // searchKey: ABC9 becomes abc9.
        EXPECT_EQ(keys.entries()[i].barcodeKey, p.barcode.value_or(QString()).toLower()) << i;
        // A product without an id still has its entry checked above but gets no place in the map.
        // When an id is listed twice, the later insert overwrites the earlier one, so the last
        // product's key is expected.
        if (p.id)
            expected.insert(*p.id, ProductSearchKeys::searchKey(p.name));
    }
    // Comparing whole maps also catches a key left behind by a product that is no longer listed.
    EXPECT_EQ(keys.keys(), expected);
}

TEST(ProductSearchKeysTest, ANameThatIsItsOwnKeySharesItsTextAndEachSearchReadsItsOwnText)
{
    // ownKey only picks the rows for the first pass. The sharing check below works out again from
    // searchKey whether a name is its own key.
    struct Row {
        QString name;
        bool ownKey;
    };
    const QList<Row> rows{{u"شاي رقم 5"_s, true}, {u"pepsi"_s, true}, {u"أحمد"_s, false},
                          {u"Pepsi"_s, false},     {u"سُكَّر"_s, false}, {u"رز بسمتي"_s, true}};
    // All names their own keys, and the same with the others among them.
    for (const bool mixed : {false, true}) {
        SCOPED_TRACE(mixed ? "mixed" : "own keys only");
        QList<Product> listed;
        for (const Row &row : rows) {
            if (mixed || row.ownKey) {
                // A name as read from the store: in memory of its own.
                const QString name(row.name.constData(), row.name.size());
                listed.append(named(u"p%1"_s.arg(listed.size()), name));
            }
        }
        // The base takes copies of the listed names, which share their text with the originals, so
        // a key can be compared by memory as well as by value.
        ProductSearchKeys keys(BaseProducts::fixed(listed));
        expectInStep(keys, listed);
        for (qsizetype i = 0; i < listed.size(); ++i) {
            const bool own = ProductSearchKeys::searchKey(listed[i].name) == listed[i].name;
            // Checked in both directions: a name equal to its key must share one buffer with it,
            // and a name that differs, such as Pepsi with the key pepsi, must not.
            EXPECT_EQ(keys.entries()[i].nameKey.isSharedWith(keys.products()[i].name), own) << i;
        }
        // Each search finds exactly the names its own text holds.
        for (const QString &query : {u"رز"_s, u"pep"_s, u"أحمد"_s, u"احمد"_s, u"سكر"_s, u"سُكَّر"_s}) {
            SCOPED_TRACE(query.toStdString());
            QList<qsizetype> byKey;
            QList<qsizetype> asTyped;
            for (qsizetype i = 0; i < listed.size(); ++i) {
                // Names alone are enough for the expected positions because these products have no
                // barcodes.
                if (ProductSearchKeys::searchKey(listed[i].name).contains(ProductSearchKeys::searchKey(query)))
                    byKey.append(i);
                if (listed[i].name.toLower().contains(query.toLower()))
                    asTyped.append(i);
            }
            EXPECT_EQ(keys.positionsContaining(ProductSearchKeys::searchKey(query)), byKey);
            // A limit of -1 asks for every match.
            EXPECT_EQ(keys.positionsContainingAsTyped(query.toLower(), -1), asTyped);
        }
    }
}

// Each step gives the base a whole new list without a report, so the keys must work out by
// themselves which products changed. lastRecomputed tells how many entries had to be made again.
TEST(ProductSearchKeysTest, KeysAreMadeOnlyForNewAndRenamedProducts)
{
    QList<Product> listed{named(u"a"_s, u"شاي أحمد"_s, u"111"_s), named(u"b"_s, u"Pepsi"_s),
                          named(u"c"_s, u"قهوة"_s), named(u"d"_s, u"سُكَّر"_s)};
    auto base = BaseProducts::fixed(listed);
    ProductSearchKeys keys(base);
    int updates = 0;
    QObject::connect(&keys, &ProductSearchKeys::updated, [&] { ++updates; });
    EXPECT_EQ(keys.keyOf(u"a"_s), u"شاي احمد"_s);
    EXPECT_EQ(keys.keyOf(u"b"_s), u"pepsi"_s);
    EXPECT_EQ(keys.keyOf(u"d"_s), u"سكر"_s);
    // An id that isn't listed gives no value, which differs from a product whose key is empty.
    EXPECT_EQ(keys.keyOf(u"zz"_s), std::nullopt);
    expectInStep(keys, listed);

    struct Step {
        const char *what;
        std::function<void(QList<Product> &)> edit;
        qsizetype recomputed;
    };
    const QList<Step> steps{
        {"a price and the stock change: the key stays",
         [](QList<Product> &l) {
             l[1].stock = 40;
             l[1].pricesIqd = {{u"retail"_s, 750.0}};
         },
         0},
        {"a rename", [](QList<Product> &l) { l[2].name = u"قهوة تركية"_s; }, 1},
        {"a new barcode", [](QList<Product> &l) { l[0].barcode = u"ABC9"_s; }, 1},
        {"a new product first", [](QList<Product> &l) { l.prepend(named(u"e"_s, u"إبريق"_s)); }, 1},
        {"a product leaves", [](QList<Product> &l) { l.removeAt(2); }, 0},
        {"the order turns round", [](QList<Product> &l) { std::reverse(l.begin(), l.end()); }, 0},
        {"a product comes back after leaving", [](QList<Product> &l) { l.append(named(u"b"_s, u"Pepsi"_s)); }, 1},
        {"everything leaves", [](QList<Product> &l) { l.clear(); }, 0},
    };
    for (const Step &step : steps) {
        step.edit(listed);
        const int before = updates;
        base->setFixedList(listed);
        // One signal is expected per new list, even when no key was made again, because positions
        // or other product fields may have changed. The checks run straight after setFixedList, so
        // the keys must be in step by the time it returns.
        EXPECT_EQ(updates, before + 1) << step.what;
        EXPECT_EQ(keys.lastRecomputed(), step.recomputed) << step.what;
        expectInStep(keys, listed);
    }
}

TEST(ProductSearchKeysTest, RandomEditsKeepEveryKeyInStepAndRemakeOnlyChangedOnes)
{
    // A fixed seed lets a failing round be reached again with the same build.
    QRandomGenerator random(20261215);
    QList<Product> listed;
    int nextId = 0;
    // Ids only count upwards, so a removed product never comes back under its old id. Names come
    // from just 50 values, which makes equal names on different products common.
    const auto fresh = [&] {
        const QString id = u"p"_s + QString::number(nextId++);
        return named(id, u"منتج "_s + QString::number(random.bounded(50)),
                     random.bounded(3) ? std::optional<QString>(QString::number(random.bounded(1000))) : std::nullopt);
    };
    for (int i = 0; i < 200; ++i)
        listed.append(fresh());
    auto base = BaseProducts::fixed(listed);
    ProductSearchKeys keys(base);
    // The first build counts every product as made.
    EXPECT_EQ(keys.lastRecomputed(), listed.size());

    for (int round = 0; round < 300; ++round) {
        // Taken before the edits and looked up by id, so moving a product doesn't make it look
        // changed.
        QHash<QString, Product> before;
        for (const Product &p : std::as_const(listed))
            before.insert(*p.id, p);
        const int edits = 1 + random.bounded(4);
        for (int e = 0; e < edits; ++e) {
            // Needs a list that isn't empty, so each case that calls it checks the size first.
            const auto at = [&] { return static_cast<qsizetype>(random.bounded(static_cast<int>(listed.size()))); };
            switch (random.bounded(6)) {
            case 0:
                // The extra 1 allows an insert at the very end, and keeps the bound above zero
                // when the list is empty.
                listed.insert(random.bounded(static_cast<int>(listed.size()) + 1), fresh());
                break;
            case 1:
                if (!listed.isEmpty())
                    listed.removeAt(at());
                break;
            case 2:
                if (!listed.isEmpty())
                    listed[at()].name = u"اسم "_s + QString::number(random.bounded(50));
                break;
            case 3:
                if (!listed.isEmpty())
                    listed[at()].stock = random.bounded(100);
                break;
            case 4:
                if (listed.size() > 1)
                    listed.move(at(), at());
                break;
            default:
                if (!listed.isEmpty())
                    listed[at()].barcode = QString::number(random.bounded(1000));
                break;
            }
        }
        // Compares the start and end of the round rather than counting edits. A product renamed
        // and given a new barcode counts once, a rename that draws the same name counts as
        // nothing, and stock, moves and removals don't count.
        qsizetype changed = 0;
        for (const Product &p : std::as_const(listed)) {
            const auto old = before.constFind(*p.id);
            // The check for a missing id must come first, since old can't be dereferenced at the
            // end of the map.
            if (old == before.cend() || old->name != p.name || old->barcode != p.barcode)
                ++changed;
        }
        base->setFixedList(listed);
        ASSERT_EQ(keys.lastRecomputed(), changed) << "round " << round;
        expectInStep(keys, listed);
        // The helper's failures don't end the test by themselves. Stopping here names the first
        // bad round instead of letting later rounds repeat the failure.
        if (::testing::Test::HasFailure())
            FAIL() << "round " << round;
    }
}


// What the product stream reports for a step from one list to the next, given the ids written.
ListChanges reportOf(const QList<Product> &before, const QList<Product> &after, const QSet<QString> &touched)
{
    // Products are identified by id, the same strings that touched holds.
    return list_changes::between<Product>(before, after, touched,
                                          [](const Product &p) { return p.id.value_or(QString()); });
}

// Returns ids, not display names, in the order the search shows them. Every product shown must
// have an id, as it is dereferenced unchecked.
QStringList namesOf(const CatalogueSearch &search)
{
    QStringList names;
    for (qsizetype i = 0; i < search.state().products.size(); ++i)
        names.append(*search.state().products.at(i).id);
    return names;
}

// The filter over a list that came with change reports shows what a filter made afresh over the
// same list shows, for texts the reports' products match and texts they don't.
void expectSameAsFresh(const CatalogueSearch &followed, const QList<Product> &listed, const QString &text,
                       const char *what)
{
    // Only the list's final state goes in, with no report, so nothing from the earlier steps can
    // reach the fresh search. The text must be the one the followed search already has, because
    // its query isn't changed here.
    auto base = BaseProducts::fixed(listed);
    auto keys = std::make_shared<ProductSearchKeys>(base);
    auto query = std::make_shared<PosSearchQuery>();
    query->setText(text);
    CatalogueSearch fresh(base, keys, query);
    // Lists of ids are compared, so a product in the wrong place fails just as a missing one does.
    EXPECT_EQ(namesOf(followed), namesOf(fresh)) << what << " / " << text.toStdString();
}

// The steps build on one another, and each index refers to the order the earlier steps left. A
// report that covers the change should be applied directly, and one that doesn't should lead to a
// full walk with the same result.
TEST(ProductSearchKeysTest, ChangeReportsAreFollowedEntryByEntry)
{
    QList<Product> listed{named(u"a"_s, u"شاي أحمد"_s, u"111"_s), named(u"b"_s, u"Pepsi"_s),
                          named(u"c"_s, u"قهوة"_s), named(u"d"_s, u"سُكَّر"_s), named(u"e"_s, u"شاي لبتون"_s)};
    auto base = BaseProducts::fixed(listed);
    auto keys = std::make_shared<ProductSearchKeys>(base);
    auto query = std::make_shared<PosSearchQuery>();
    // At the start only a and e have this text in their names, so the steps can move products into
    // and out of the filter.
    query->setText(u"شاي"_s);
    CatalogueSearch filtered(base, keys, query);

    struct Step {
        const char *what;
        std::function<void(QList<Product> &)> edit;
        QSet<QString> touched;
        qsizetype recomputed;
        bool followed;  // whether the keys moved by the report rather than by a walk
    };
    const QList<Step> steps{
        {"a rename in place", [](QList<Product> &l) { l[2].name = u"شاي قهوة"_s; }, {u"c"_s}, 1, true},
        {"a stock change in place", [](QList<Product> &l) { l[0].stock = 9; }, {u"a"_s}, 0, true},
        {"an added product first", [](QList<Product> &l) { l.prepend(named(u"f"_s, u"شاي أخضر"_s)); }, {u"f"_s}, 1,
         true},
        {"a removal", [](QList<Product> &l) { l.removeAt(1); }, {u"a"_s}, 0, true},
        {"a product that moves with a new name",
         [](QList<Product> &l) {
             // Index 3 is product d, which goes to the end with a new name. The one report has to
             // carry both the move and the new key.
             Product moved = l.takeAt(3);
             moved.name = u"Pepsi Max"_s;
             l.append(moved);
         },
         {u"d"_s}, 1, true},
        {"a batch: one added, one removed, one renamed",
         [](QList<Product> &l) {
             // Starting from f, b, c, e, d, this removes f, renames c, then at index 1, and puts g
             // after it, leaving b, c, g, e, d. Only c and g need keys, hence 2.
             l.removeAt(0);
             l[1].name = u"شاي مهيل"_s;
             l.insert(2, named(u"g"_s, u"سكر شاي"_s, u"SHY5"_s));
         },
         {u"f"_s, u"g"_s, u"c"_s}, 2, true},
        {"a report that misses an added product is not trusted",
         [](QList<Product> &l) { l.insert(1, named(u"h"_s, u"شاي كرك"_s)); }, {}, 1, false},
        {"a report naming a product the list never held changes nothing else",
         [](QList<Product> &l) { l[0].name = u"شاي جديد"_s; }, {u"b"_s, u"zz"_s}, 1, true},
    };
    for (const Step &step : steps) {
        // Copied before the edit because the report is made from both the old and the new list.
        const QList<Product> before = listed;
        step.edit(listed);
        base->setFixedList(listed, reportOf(before, listed, step.touched));
        EXPECT_EQ(keys->lastRecomputed(), step.recomputed) << step.what;
        // lastEdit holds a value only when the keys moved by the report. Without this check, a
        // walk giving the same keys would pass unnoticed.
        EXPECT_EQ(keys->lastEdit().has_value(), step.followed) << step.what;
        expectInStep(*keys, listed);
        expectSameAsFresh(filtered, listed, u"شاي"_s, step.what);
    }
}

// Every edit records the id it touches, so the report always covers the change and no round may
// fall back to a walk.
TEST(ProductSearchKeysTest, RandomEditsFollowedByReportsMatchAFreshIndex)
{
    QRandomGenerator random(20261216);
    QList<Product> listed;
    int nextId = 0;
    const auto fresh = [&] {
        const QString id = u"p"_s + QString::number(nextId++);
        return named(id, u"منتج "_s + QString::number(random.bounded(50)),
                     random.bounded(3) ? std::optional<QString>(QString::number(random.bounded(1000))) : std::nullopt);
    };
    for (int i = 0; i < 300; ++i)
        listed.append(fresh());
    auto base = BaseProducts::fixed(listed);
    auto keys = std::make_shared<ProductSearchKeys>(base);
    auto query = std::make_shared<PosSearchQuery>();
    // Names end in 0 to 49, so 11 of the 50 contain this text: 1 and 10 to 19. Renames therefore
    // often move products into or out of the filter.
    query->setText(u"منتج 1"_s);
    CatalogueSearch filtered(base, keys, query);

    for (int round = 0; round < 300; ++round) {
        const QList<Product> before = listed;
        QSet<QString> touched;
        const int edits = 1 + random.bounded(5);
        for (int e = 0; e < edits; ++e) {
            const auto at = [&] { return static_cast<qsizetype>(random.bounded(static_cast<int>(listed.size()))); };
            // Drawn before the switch and -1 for an empty list, which the cases below check before
            // using it.
            qsizetype i = listed.isEmpty() ? -1 : at();
            switch (random.bounded(5)) {
            case 0: {
                const Product added = fresh();
                // If a later edit in the same round removes this product, its id stays in touched
                // although neither list holds it. The report must cope with that.
                touched.insert(*added.id);
                listed.insert(random.bounded(static_cast<int>(listed.size()) + 1), added);
                break;
            }
            case 1:
                if (i >= 0) {
                    // Recorded before the removal, because afterwards index i belongs to another
                    // product or lies past the end.
                    touched.insert(*listed[i].id);
                    listed.removeAt(i);
                }
                break;
            case 2:
                if (i >= 0) {
                    touched.insert(*listed[i].id);
                    listed[i].name = u"منتج "_s + QString::number(random.bounded(50));
                }
                break;
            case 3:
                if (listed.size() > 1) {
                    // May equal i, in which case the id is reported as touched although nothing
                    // moved.
                    const qsizetype to = at();
                    touched.insert(*listed[i].id);
                    listed.move(i, to);
                }
                break;
            default:
                if (i >= 0) {
                    touched.insert(*listed[i].id);
                    listed[i].barcode = QString::number(random.bounded(1000));
                }
                break;
            }
        }
        base->setFixedList(listed, reportOf(before, listed, touched));
        ASSERT_TRUE(keys->lastEdit().has_value()) << "round " << round;
        expectInStep(*keys, listed);
        expectSameAsFresh(filtered, listed, u"منتج 1"_s, "random edits");
        if (::testing::Test::HasFailure())
            FAIL() << "round " << round;
    }
}

TEST(ProductSearchKeysTest, AFirstLargeListIsKeyedAndSearchedAsEachProductAlone)
{
    // Large enough to be keyed in several slices and laid out in several blocks at once.
    const QStringList names{u"شاي أحمد"_s, u"شاي احمد الأخضر"_s, u"سُكَّر ناعم"_s, u"قهوة مُحمّصة"_s,
                            u"Pepsi Max"_s, u"PEPSI light"_s, u"  رز   بسمتي "_s, u"مكرونة إيطالية"_s};
    QList<Product> listed;
    for (int i = 0; i < 20'000; ++i) {
        Product p = named(u"p"_s + QString::number(i), names[i % names.size()] + u' ' + QString::number(i),
                          i % 3 ? std::optional<QString>(u"AB"_s + QString::number(i * 7)) : std::nullopt);
        // Takes the id from 21 products, at 0, 997 and so on up to 19940. They keep their
        // positions and can be searched, but have no entry in the id map.
        if (i % 997 == 0)
            p.id.reset();
        listed.append(p);
    }
    // An id listed twice: the later product's key is the one kept for it.
    listed.append(named(u"p5"_s, u"اسم آخر"_s));
    auto base = BaseProducts::fixed(listed);
    ProductSearchKeys keys(base);
    expectInStep(keys, listed);
    // The product at position 5 has the same id and a Pepsi name. Its entry stays searchable by
    // position, while the lookup by id gives the last product's key.
    EXPECT_EQ(keys.keyOf(u"p5"_s), u"اسم اخر"_s);

    // Chosen so that the two searches differ. For example, احمد matches two of the eight names by
    // key but only one as typed, and 1999 also reaches product 2857 through its barcode AB19999.
    for (const QString &text : {u"احمد"_s, u"سكر"_s, u"قهوه محمصه"_s, u"pepsi"_s, u"ab7"_s, u"1999"_s, u"رز بسمتي"_s,
                                u"لا يوجد"_s}) {
        const QString key = ProductSearchKeys::searchKey(text);
        QList<qsizetype> expected;
        QList<qsizetype> expectedTyped;
        for (qsizetype i = 0; i < listed.size(); ++i) {
            const QString barcode = listed[i].barcode.value_or(QString()).toLower();
            if (ProductSearchKeys::searchKey(listed[i].name).contains(key) || barcode.contains(key))
                expected.append(i);
            if (listed[i].name.toLower().contains(text.toLower()) || barcode.contains(text.toLower()))
                expectedTyped.append(i);
        }
        EXPECT_EQ(keys.positionsContaining(key), expected) << text.toStdString();
        EXPECT_EQ(keys.positionsContainingAsTyped(text.toLower(), -1), expectedTyped) << text.toStdString();
        // A limit must give the first matches in list order. The min keeps first() within range
        // when fewer than 5 are expected.
        EXPECT_EQ(keys.positionsContainingAsTyped(text.toLower(), 5), expectedTyped.first(std::min<qsizetype>(5, expectedTyped.size())))
            << text.toStdString();
    }
}

TEST(ProductSearchKeysTest, TheBrandIsFoundBesideNameAndBarcodeAndFollowsItsEdits)
{
    const auto branded = [](const QString &id, const QString &name, std::optional<QString> brand,
                            std::optional<QString> barcode = std::nullopt) {
        Product p = named(id, name, std::move(barcode));
        p.brand = std::move(brand);
        return p;
    };
    QList<Product> listed{branded(u"a"_s, u"شاي محمود"_s, u"ABC Trading"_s, u"629"_s),
                          branded(u"b"_s, u"Abc biscuits"_s, std::nullopt),
                          branded(u"c"_s, u"سكر"_s, u"الأسرة"_s),
                          branded(u"d"_s, u"رز"_s, std::nullopt, u"XABC1"_s)};
    auto base = BaseProducts::fixed(listed);
    ProductSearchKeys keys(base);
    // Each match comes from a different field: position 0 by brand, 1 by name and 3 by the barcode
    // XABC1.
    EXPECT_EQ(keys.positionsContainingAsTypedOrBrand(u"abc"_s, -1), (QList<qsizetype>{0, 1, 3}));
    EXPECT_EQ(keys.positionsContainingAsTypedOrBrand(u"abc"_s, 2), (QList<qsizetype>{0, 1}));
    EXPECT_EQ(keys.positionsContainingAsTypedOrBrand(u"الأسرة"_s, -1), (QList<qsizetype>{2}));
    // The other searches do not take the brand.
    EXPECT_EQ(keys.positionsContainingAsTyped(u"abc"_s, -1), (QList<qsizetype>{1, 3}));
    EXPECT_EQ(keys.positionsContaining(ProductSearchKeys::searchKey(u"الأسرة"_s)), QList<qsizetype>{});

    // A brand changed in place, or by a walk, is found by its new name only.
    QList<Product> before = listed;
    listed[2].brand = u"Alwazir"_s;
    base->setFixedList(listed, reportOf(before, listed, {u"c"_s}));
    // The name and barcode are unchanged, so a new brand alone is enough to have the entry made
    // again.
    EXPECT_EQ(keys.lastRecomputed(), 1);
    EXPECT_EQ(keys.positionsContainingAsTypedOrBrand(u"alwaz"_s, -1), (QList<qsizetype>{2}));
    EXPECT_TRUE(keys.positionsContainingAsTypedOrBrand(u"الأسرة"_s, -1).isEmpty());
    listed[0].brand.reset();
    // The order becomes d, c, b, a. With its brand gone, a no longer matches at position 3, which
    // leaves d at 0 and b at 2.
    std::reverse(listed.begin(), listed.end());
    base->setFixedList(listed);
    EXPECT_EQ(keys.positionsContainingAsTypedOrBrand(u"abc"_s, -1), (QList<qsizetype>{0, 2}));
    expectInStep(keys, listed);
}

TEST(ProductSearchKeysTest, ABlockThatGrowsPastTwiceItsSizeIsSplitAndStillFound)
{
    // Products put in, one report at a time, at the front of a catalogue of several blocks.
    QList<Product> listed;
    for (int i = 0; i < 5000; ++i)
        listed.append(named(u"old"_s + QString::number(i), u"صنف قديم "_s + QString::number(i)));
    auto base = BaseProducts::fixed(listed);
    auto keys = std::make_shared<ProductSearchKeys>(base);
    auto query = std::make_shared<PosSearchQuery>();
    // Matches the new names numbered 7, 70 to 79, 700 to 799 and 7000 to 7199. They arrive in the
    // first, second and last batches, so the filter has to take in matches and also shift those it
    // already holds.
    query->setText(u"جديد 7"_s);
    CatalogueSearch filtered(base, keys, query);
    for (int batch = 0; batch < 12; ++batch) {
        const QList<Product> before = listed;
        QSet<QString> touched;
        QList<Product> front;
        for (int i = 0; i < 600; ++i) {
            const QString id = u"new"_s + QString::number(batch * 600 + i);
            touched.insert(id);
            front.append(named(id, u"صنف جديد "_s + QString::number(batch * 600 + i)));
        }
        // Each batch pushes every earlier product 600 places on, while the inserts all land at the
        // front. After 12 batches the list holds 12200 products.
        listed = front + listed;
        base->setFixedList(listed, reportOf(before, listed, touched));
        ASSERT_TRUE(keys->lastEdit().has_value()) << "batch " << batch;
    }
    expectInStep(*keys, listed);
    expectSameAsFresh(filtered, listed, u"جديد 7"_s, "after the splits");
    // A name near the end of the list is still found where it stands.
    const QList<qsizetype> found = keys->positionsContaining(ProductSearchKeys::searchKey(u"قديم 4999"_s));
    // Only one old name contains 4999, and it has moved from position 4999 to 12199. A wrong count
    // of the products in the blocks before it would show up here.
    EXPECT_EQ(found, QList<qsizetype>{listed.size() - 1});
}

} // namespace
} // namespace norvale
