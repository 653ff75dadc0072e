#include "features/products/application/base_products.h"
#include "features/products/application/product_search_keys.h"

#include <QHash>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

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
    ASSERT_EQ(keys.products(), listed);
    ASSERT_EQ(keys.entries().size(), listed.size());
    QHash<QString, QString> expected;
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const Product &p = listed[i];
        EXPECT_EQ(keys.entries()[i].nameKey, ProductSearchKeys::searchKey(p.name)) << i;
        EXPECT_EQ(keys.entries()[i].barcodeKey, p.barcode.value_or(QString()).toLower()) << i;
        if (p.id)
            expected.insert(*p.id, ProductSearchKeys::searchKey(p.name));
    }
    EXPECT_EQ(keys.keys(), expected);
}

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
        EXPECT_EQ(updates, before + 1) << step.what;
        EXPECT_EQ(keys.lastRecomputed(), step.recomputed) << step.what;
        expectInStep(keys, listed);
    }
}

TEST(ProductSearchKeysTest, RandomEditsKeepEveryKeyInStepAndRemakeOnlyChangedOnes)
{
    QRandomGenerator random(20261215);
    QList<Product> listed;
    int nextId = 0;
    const auto fresh = [&] {
        const QString id = u"p"_s + QString::number(nextId++);
        return named(id, u"منتج "_s + QString::number(random.bounded(50)),
                     random.bounded(3) ? std::optional<QString>(QString::number(random.bounded(1000))) : std::nullopt);
    };
    for (int i = 0; i < 200; ++i)
        listed.append(fresh());
    auto base = BaseProducts::fixed(listed);
    ProductSearchKeys keys(base);
    EXPECT_EQ(keys.lastRecomputed(), listed.size());

    for (int round = 0; round < 300; ++round) {
        QHash<QString, Product> before;
        for (const Product &p : std::as_const(listed))
            before.insert(*p.id, p);
        const int edits = 1 + random.bounded(4);
        for (int e = 0; e < edits; ++e) {
            const auto at = [&] { return static_cast<qsizetype>(random.bounded(static_cast<int>(listed.size()))); };
            switch (random.bounded(6)) {
            case 0:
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
        qsizetype changed = 0;
        for (const Product &p : std::as_const(listed)) {
            const auto old = before.constFind(*p.id);
            if (old == before.cend() || old->name != p.name || old->barcode != p.barcode)
                ++changed;
        }
        base->setFixedList(listed);
        ASSERT_EQ(keys.lastRecomputed(), changed) << "round " << round;
        expectInStep(keys, listed);
        if (::testing::Test::HasFailure())
            FAIL() << "round " << round;
    }
}

} // namespace
} // namespace norvale
