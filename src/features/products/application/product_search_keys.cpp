#include "features/products/application/product_search_keys.h"

#include "features/products/application/base_products.h"
#include "shared/utils/arabic_text_utils.h"

#include <QSet>

#include <algorithm>
#include <cstring>

namespace norvale {

namespace {

// A new product comes first in the list and a deleted one leaves a gap: looking a few places
// ahead keeps the walk in step with the previous list without a look-up per product.
constexpr qsizetype kLookAhead = 8;

// Ends each key in the laid-out text. A noncharacter: no name or barcode holds it.
constexpr char16_t kSeparator = 0xFFFF;

bool sameKeys(const Product &a, const Product &b)
{
    return a.id == b.id && a.name == b.name && a.barcode == b.barcode;
}

ProductSearchKeys::Entry makeEntry(const Product &product, std::vector<quint32> &counts)
{
    ProductSearchKeys::Entry entry{ProductSearchKeys::searchKey(product.name),
                                   product.barcode.value_or(QString()).toLower()};
    for (const QString *key : {&entry.nameKey, &entry.barcodeKey}) {
        for (const QChar c : *key)
            ++counts[c.unicode()];
    }
    return entry;
}

bool entryContains(const ProductSearchKeys::Entry &entry, QStringView key)
{
    return entry.nameKey.contains(key) || entry.barcodeKey.contains(key);
}

} // namespace

ProductSearchKeys::ProductSearchKeys(std::shared_ptr<BaseProducts> base, QObject *parent)
    : QObject(parent), m_base(std::move(base))
{
    connect(m_base.get(), &BaseProducts::changed, this, &ProductSearchKeys::follow);
    follow();
}

ProductSearchKeys::~ProductSearchKeys() = default;

QString ProductSearchKeys::searchKey(QStringView text)
{
    return normalizeArabicText(text).toLower();
}

std::optional<QString> ProductSearchKeys::keyOf(const QString &id) const
{
    const auto it = m_byId.constFind(id);
    if (it == m_byId.cend())
        return std::nullopt;
    return it->entry.nameKey;
}

QHash<QString, QString> ProductSearchKeys::keys() const
{
    QHash<QString, QString> keys;
    keys.reserve(m_byId.size());
    for (auto it = m_byId.cbegin(); it != m_byId.cend(); ++it)
        keys.insert(it.key(), it->entry.nameKey);
    return keys;
}

void ProductSearchKeys::follow()
{
    // Loading and failed states hold no products: the keys are those of no product.
    update(m_base->state().listOrEmpty());
    Q_EMIT updated();
}

void ProductSearchKeys::update(const QList<Product> &next)
{
    const QList<Product> previous = std::exchange(m_products, next);
    const QList<Entry> previousEntries = std::exchange(m_entries, {});
    m_entries.reserve(next.size());
    m_lastRecomputed = 0;

    // Positions of the previous list that the walk passed over, and the ids it met by look-up:
    // a passed product that is not met again has left the list.
    QList<qsizetype> passed;
    QSet<QString> lookedUp;
    qsizetype j = 0;
    // Leading positions whose entry is the one already laid out there.
    qsizetype keptPrefix = 0;
    bool inPlace = true;
    for (const Product &product : next) {
        if (j < previous.size() && sameKeys(product, previous[j])) {
            m_entries.append(previousEntries[j]);
            if (inPlace && j == keptPrefix)
                ++keptPrefix;
            ++j;
            continue;
        }
        inPlace = false;
        bool inStep = false;
        for (qsizetype k = 1; k <= kLookAhead && j + k < previous.size(); ++k) {
            if (!sameKeys(product, previous[j + k]))
                continue;
            for (qsizetype skipped = j; skipped < j + k; ++skipped)
                passed.append(skipped);
            m_entries.append(previousEntries[j + k]);
            j += k + 1;
            inStep = true;
            break;
        }
        if (inStep)
            continue;
        if (!product.id) {
            m_entries.append(makeEntry(product, m_counts));
            ++m_lastRecomputed;
            continue;
        }
        lookedUp.insert(*product.id);
        const auto made = m_byId.constFind(*product.id);
        if (made != m_byId.cend() && made->name == product.name && made->barcode == product.barcode) {
            m_entries.append(made->entry);
            continue;
        }
        Entry entry = makeEntry(product, m_counts);
        ++m_lastRecomputed;
        m_byId.insert(*product.id, Made{product.name, product.barcode, entry});
        m_entries.append(std::move(entry));
    }
    for (qsizetype rest = j; rest < previous.size(); ++rest)
        passed.append(rest);
    for (qsizetype position : std::as_const(passed)) {
        const std::optional<QString> &id = previous[position].id;
        if (id && !lookedUp.contains(*id))
            m_byId.remove(*id);
    }
    if (previous.size() != next.size() || keptPrefix != next.size())
        layOut(std::min(keptPrefix, previous.size()));
    ++m_generation;
}

void ProductSearchKeys::layOut(qsizetype keptPrefix)
{
    if (m_starts.isEmpty())
        m_starts.append(0);
    m_starts.resize(keptPrefix + 1);
    m_text.truncate(m_starts.last());
    qsizetype length = m_text.size();
    for (qsizetype i = keptPrefix; i < m_entries.size(); ++i)
        length += m_entries[i].nameKey.size() + m_entries[i].barcodeKey.size() + 2;
    m_text.reserve(length);
    m_starts.reserve(m_entries.size() + 1);
    for (qsizetype i = keptPrefix; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries[i];
        m_text.append(entry.nameKey);
        m_text.append(QChar(kSeparator));
        m_text.append(entry.barcodeKey);
        m_text.append(QChar(kSeparator));
        m_starts.append(m_text.size());
    }
}

QList<qsizetype> ProductSearchKeys::positionsContaining(QStringView key) const
{
    QList<qsizetype> found;
    if (key.isEmpty())
        return found;
    if (key.contains(QChar(kSeparator))) {
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (entryContains(m_entries[i], key))
                found.append(i);
        }
        return found;
    }
    qsizetype anchor = 0;
    for (qsizetype i = 1; i < key.size(); ++i) {
        if (m_counts[key[i].unicode()] < m_counts[key[anchor].unicode()])
            anchor = i;
    }
    const QChar anchorChar = key[anchor];
    const QStringView text(m_text);
    const char16_t *chars = text.utf16();
    const auto keyBytes = static_cast<std::size_t>(key.size()) * sizeof(char16_t);
    qsizetype product = 0;
    qsizetype from = anchor;
    while (from < text.size()) {
        const qsizetype hit = text.indexOf(anchorChar, from);
        if (hit < 0)
            break;
        const qsizetype start = hit - anchor;
        if (start + key.size() > text.size() || std::memcmp(chars + start, key.utf16(), keyBytes) != 0) {
            from = hit + 1;
            continue;
        }
        // A match lies inside one key (the key holds no separator): whose is it?
        product = std::upper_bound(m_starts.cbegin() + product, m_starts.cend(), start) - m_starts.cbegin() - 1;
        found.append(product);
        from = m_starts[product + 1] + anchor;
    }
    return found;
}

QList<qsizetype> ProductSearchKeys::positionsContaining(QStringView key, const QList<qsizetype> &candidates) const
{
    QList<qsizetype> found;
    for (qsizetype i : candidates) {
        if (i < m_entries.size() && entryContains(m_entries[i], key))
            found.append(i);
    }
    return found;
}

} // namespace norvale
