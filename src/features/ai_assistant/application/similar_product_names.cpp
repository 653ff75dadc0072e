/*
 * Ranks stored names by closeness to a typed one and returns at most three. The public searches
 * all end in the template suggest, which asks its caller for a name and a comparison key by index,
 * so one scoring serves products, ready-made keys and bare names. It tries the cheap tests first
 * (containment, then shared start) and fills an edit-distance table only for what is left. Name
 * and key are paired by index alone, so both must follow the same order.
 */
#include "features/ai_assistant/application/similar_product_names.h"

#include "core/base/parallel_slices.h"
#include "features/products/application/product_search_keys.h"
#include "shared/utils/arabic_text_utils.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace norvale {

QString productNameKey(QStringView name)
{
    return normalizeArabicText(name).toLower().trimmed();
}

int _sharedPrefix(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return int(i);
}

// Keeps a single row of the edit-distance table and overwrites it for each unit of the longer
// text; the swap makes that row as long as the shorter one.
int _levenshtein(QStringView a, QStringView b)
{
    if (a.size() < b.size())
        std::swap(a, b);
    std::vector<int> row(size_t(b.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // Holds the previous row's value one column to the left, which row[j - 1] has already lost
        // to this pass.
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[size_t(j)];
            const int substitution = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1, substitution});
            diagonal = above;
        }
    }
    return row[size_t(b.size())];
}

namespace {

template<typename NameOf, typename KeyOf>
QStringList suggest(const QString &query, qsizetype count, NameOf nameOf, KeyOf keyOf)
{
    const QString q = productNameKey(query);
    if (q.isEmpty())
        return {};
    const qsizetype qLength = q.size();
    // A third of the length rounded up, held between 1 and 4: 3 units allow 1 edit, 4 allow 2, and
    // 10 or more allow 4.
    const int limit = std::clamp(int((qLength + 2) / 3), 1, 4);
    struct Scored {
        double score;
        qsizetype index;
    };
    std::vector<Scored> scored;
    for (qsizetype i = 0; i < count; ++i) {
        // A reference, a view or a key made here, whichever the caller hands out.
        const auto &n = keyOf(i);
        // An empty key would count as contained in every query, so it must go before the
        // containment test.
        if (n.isEmpty() || n == q)
            continue;
        if (n.contains(q) || q.contains(n)) {
            scored.push_back({0.0, i});
            continue;
        }
        const int prefix = _sharedPrefix(q, n);
        if (qLength >= 4 && prefix >= 4) {
            // A query of 8 units sharing its first 6 scores 1 + 2/8 = 1.25. The prefix is shorter
            // than the query here, since a full match was caught as containment.
            scored.push_back({1.0 + double(qLength - prefix) / double(qLength), i});
            continue;
        }
        // The distance is at least the difference of the lengths: skip the table when that
        // alone is over the limit.
        if (std::abs(n.size() - qLength) > limit)
            continue;
        const int d = _levenshtein(q, n);
        if (d <= limit)
            scored.push_back({2.0 + d, i});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) { return a.score < b.score; });
    QStringList names;
    QSet<QString> seen;
    for (const Scored &s : scored) {
        const QString name = nameOf(s.index);
        // Compared as stored, before the count of three, so a name held by several products takes
        // one place only.
        if (seen.contains(name))
            continue;
        seen.insert(name);
        names.append(name);
        if (names.size() == 3)
            break;
    }
    return names;
}

} // namespace

QStringList similarProductNames(const QString &query, const QList<Product> &products)
{
    return similarProductNames(query, products, productNameKeys(products));
}

QStringList similarProductNames(const QString &query, const QList<Product> &products, const QStringList &keys)
{
    // Needs at least one key per product, in product order, because keys.at(i) is read for each
    // product index.
    return suggest(
        query, products.size(), [&products](qsizetype i) -> const QString & { return products.at(i).name; },
        [&keys](qsizetype i) -> const QString & { return keys.at(i); });
}

QStringList similarProductNames(const QString &query, const ProductSearchKeys &keys)
{
    const QList<Product> &products = keys.products();
    const QList<ProductSearchKeys::Entry> &entries = keys.entries();
    // The trimmed view points into the entry's own string, so no text is copied while the
    // catalogue is scanned.
    return suggest(
        query, products.size(), [&products](qsizetype i) -> const QString & { return products.at(i).name; },
        [&entries](qsizetype i) { return QStringView(entries.at(i).nameKey).trimmed(); });
}

QStringList productNameKeys(const QList<Product> &products)
{
    QStringList keys(products.size());
    // Detached here, once: the threads write their own elements through the raw pointer.
    QString *out = keys.data();
    const Product *in = products.constData();
    forEachSlice(size_t(products.size()), [out, in](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            out[i] = productNameKey(in[i].name);
    }, 8192);
    return keys;
}

QStringList similarNames(const QString &query, const QStringList &names)
{
    // Each key is a temporary here; the const reference in suggest keeps it alive for its turn of
    // the loop.
    return suggest(
        query, names.size(), [&names](qsizetype i) -> const QString & { return names.at(i); },
        [&names](qsizetype i) { return productNameKey(names.at(i)); });
}

} // namespace norvale
