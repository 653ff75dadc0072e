// The suggestions of similar product names when a name matches none.

#include "features/ai_assistant/application/similar_product_names.h"

#include "core/data/list_changes.h"
#include "features/products/application/base_products.h"
#include "features/products/application/product_search_keys.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// The plain table of edit distances, to check the kept-row version against.
int referenceDistance(const QString &a, const QString &b)
{
    // d[i][j] is the distance between the first i letters of a and the first j of b; the extra row
    // and column stand for the empty start.
    std::vector<std::vector<int>> d(size_t(a.size()) + 1, std::vector<int>(size_t(b.size()) + 1));
    // Reaching an empty text from i letters takes i removals; the first row holds the j insertions
    // in the same way.
    for (size_t i = 0; i <= size_t(a.size()); ++i)
        d[i][0] = int(i);
    for (size_t j = 0; j <= size_t(b.size()); ++j)
        d[0][j] = int(j);
    for (size_t i = 1; i <= size_t(a.size()); ++i) {
        for (size_t j = 1; j <= size_t(b.size()); ++j) {
            const int cost = a[qsizetype(i - 1)] == b[qsizetype(j - 1)] ? 0 : 1;
            // The cheapest of removing a letter, inserting one, and replacing or keeping one. For
            // "ab" and "xb" the first letters cost 1 and the second 0, so the distance is 1.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
        }
    }
    return d[size_t(a.size())][size_t(b.size())];
}

// The distance allowed grows with the query: 1 for two letters, 4 for twelve. In the twelve-letter
// case the first name differs in four places and is suggested, the second in five and is not. At
// most three names come back, which is why the fourth name containing شاي is missing. Spelling is
// folded before comparing, so "  أرز " equals ارز and that name is left out.
TEST(SimilarProductNamesTest, SuggestionsComeByScoreThenInTheCataloguesOrder)
{
    struct Case {
        const char *name;
        QString query;
        QStringList names;
        QStringList expected;
    };
    const std::vector<Case> cases{
        // Containment first (0), a name one letter shorter next (distance 1 within 2), a far one never.
        {"five letters", u"كولاس"_s, {u"بيبسي"_s, u"كلاس"_s, u"كولاس كبير"_s, u"مكولاس"_s},
         {u"كولاس كبير"_s, u"مكولاس"_s, u"كلاس"_s}},
        {"one letter shorter", u"abcde"_s, {u"zzzzz"_s, u"abde"_s}, {u"abde"_s}},
        {"two characters allow one", u"ab"_s, {u"xb"_s, u"xy"_s, u"abc"_s}, {u"abc"_s, u"xb"_s}},
        {"twelve allow four", u"abcdefghijkl"_s, {u"zbcdxfghyjkw"_s, u"zbcdxfghyjww"_s},
         {u"zbcdxfghyjkw"_s}},
        {"a shared start of four", u"سيراميك"_s, {u"سيرا"_s, u"سيراجك"_s}, {u"سيرا"_s, u"سيراجك"_s}},
        {"equal scores keep the order", u"شاي"_s, {u"شاي احمر"_s, u"شاي اخضر"_s, u"كوب شاي"_s, u"شاي كرك"_s},
         {u"شاي احمر"_s, u"شاي اخضر"_s, u"كوب شاي"_s}},
        {"a shared name once", u"سكر"_s, {u"سكر ناعم"_s, u"سكر ناعم"_s, u"سكر خشن"_s}, {u"سكر ناعم"_s, u"سكر خشن"_s}},
        {"an exact match is no suggestion", u"  أرز "_s, {u"ارز"_s, u"ارزة"_s}, {u"ارزة"_s}},
        {"an empty query", u"  "_s, {u"شاي"_s}, {}},
        // A mark dropped at the end leaves a blank there: the name is still the exact match.
        {"a blank left by a dropped mark", u"ارز"_s, {u"أرز َ"_s, u"ارزة"_s}, {u"ارزة"_s}},
    };
    for (const Case &c : cases) {
        // The same cases go through plain names, products and prepared search keys, so the three
        // ways in cannot drift apart.
        EXPECT_EQ(similarNames(c.query, c.names), c.expected) << c.name;
        QList<Product> products;
        for (const QString &name : c.names) {
            Product p;
            p.name = name;
            products.append(p);
        }
        EXPECT_EQ(similarProductNames(c.query, products), c.expected) << c.name;
        const ProductSearchKeys keys(BaseProducts::fixed(products));
        EXPECT_EQ(similarProductNames(c.query, keys), c.expected) << c.name << " (through the search keys)";
    }
}

// The catalogue's search keys follow its deliveries by their change reports; the suggestions read
// from them are after every delivery the suggestions made afresh from the list itself.
TEST(SimilarProductNamesTest, SuggestionsFromKeysFollowingReportedDeliveriesMatchThePlainList)
{
    // A fixed seed repeats the same names and edits on each run, so a failing round can be
    // reproduced.
    QRandomGenerator random(20261218);
    // Several pieces are one word spelled with other vowel marks, another hamza or another letter
    // case, and one is a lone mark, so that names often meet once they are folded.
    const QStringList pieces{u"شاي"_s, u"شَاي"_s, u"سكر"_s, u"سُكَّر"_s, u"أرز"_s, u"ارز"_s, u"زيت"_s, u"Tea"_s,
                             u"TEA"_s, u"كبير"_s, u"صغير"_s, u"ً"_s, u" "_s, u"ة"_s, u"ى"_s, u"1"_s};
    const auto name = [&] {
        QString n;
        // The upper bound is left out, so a name has one to three pieces.
        const int parts = int(random.bounded(1, 4));
        for (int i = 0; i < parts; ++i) {
            if (i > 0 || random.bounded(4) == 0)
                n.append(u' ');
            n.append(pieces.at(random.bounded(pieces.size())));
        }
        return n;
    };
    int nextId = 0;
    const auto fresh = [&] {
        Product p;
        p.id = u"p"_s + QString::number(nextId++);
        p.name = name();
        return p;
    };
    QList<Product> listed;
    for (int i = 0; i < 200; ++i)
        listed.append(fresh());
    const std::shared_ptr<BaseProducts> base = BaseProducts::fixed(listed);
    const ProductSearchKeys keys(base);
    for (int round = 0; round < 200; ++round) {
        // The state before the edits is needed to work out the change report below.
        const QList<Product> before = listed;
        QSet<QString> touched;
        for (int e = int(random.bounded(1, 4)); e > 0; --e) {
            const auto at = [&] { return qsizetype(random.bounded(int(listed.size()))); };
            const qsizetype i = at();
            // Noted before the edit, because after a removal or a move index i no longer holds
            // this product.
            touched.insert(*listed[i].id);
            switch (random.bounded(4)) {
            case 0: {
                const Product added = fresh();
                touched.insert(*added.id);
                // One more than the last index is allowed, so a product can also be added at the
                // end.
                listed.insert(random.bounded(int(listed.size()) + 1), added);
                break;
            }
            case 1:
                // Keeps at least one product, since the next edit picks an index into the list and
                // reads the id found there.
                if (listed.size() > 1)
                    listed.removeAt(i);
                break;
            case 2: listed.move(i, at()); break;
            default: listed[i].name = name(); break;
            }
        }
        // Reports the round's one to three edits as a single delivery, matching products by id.
        base->setFixedList(listed, list_changes::between<Product>(before, listed, touched, [](const Product &p) {
            return p.id.value_or(QString());
        }));
        // Keys rebuilt from the whole list would give the right suggestions too; this check makes
        // sure that the change report was what brought them up to date.
        ASSERT_TRUE(keys.lastEdit().has_value()) << "round " << round << ": the delivery was walked, not followed";
        for (int q = 0; q < 4; ++q) {
            const QString query = name();
            ASSERT_EQ(similarProductNames(query, keys), similarProductNames(query, listed))
                << "round " << round << " / " << query.toStdString();
        }
    }
}

TEST(SimilarProductNamesTest, TheDistanceAgreesWithThePlainTableOnRandomPairs)
{
    QRandomGenerator random(20261217);
    const QString letters = u"ابتثجحخدذرزسشصضطظعغفقكلمنهويءآأإىةabcdeXYZ0"_s;
    const auto word = [&] {
        QString w;
        // Lengths run from 0 to 13, so empty words are compared as well.
        const int length = int(random.bounded(0, 14));
        for (int i = 0; i < length; ++i)
            w.append(letters.at(random.bounded(letters.size())));
        return w;
    };
    for (int i = 0; i < 1000; ++i) {
        const QString a = word();
        const QString b = word();
        ASSERT_EQ(_levenshtein(a, b), referenceDistance(a, b)) << a.toStdString() << " / " << b.toStdString();
        // The distance is the same in both directions, so one reference value serves for both,
        // while the kept-row version gets its arguments the other way round.
        ASSERT_EQ(_levenshtein(b, a), referenceDistance(a, b));
    }
    EXPECT_EQ(_sharedPrefix(u"سيراميك", u"سيرا"), 4);
    // Counting stops at the first difference; the "bc" both words end in adds nothing.
    EXPECT_EQ(_sharedPrefix(u"abc", u"xbc"), 0);
}

} // namespace
} // namespace norvale
