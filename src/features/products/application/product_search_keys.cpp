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

// Lists delivered one after the other share the records' texts, so a comparison is mostly one of
// two pointers.
bool sameText(const QString &a, const QString &b)
{
    return a.isSharedWith(b) || a == b;
}

bool sameText(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
}

bool sameKeys(const Product &a, const Product &b)
{
    return sameText(a.id, b.id) && sameText(a.name, b.name) && sameText(a.barcode, b.barcode);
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

bool ProductSearchKeys::updateInPlace(const QList<Product> &next)
{
    // The common delivery after an edit: the same products at the same places, one or a few
    // of them changed.
    if (next.size() != m_products.size() || m_blocks.isEmpty())
        return false;
    QList<qsizetype> changed;
    const QList<Product> &previous = m_products;
    for (qsizetype i = 0; i < next.size(); ++i) {
        const Product &now = next[i];
        const Product &before = previous[i];
        if (sameKeys(now, before))
            continue;
        if (!sameText(now.id, before.id))
            return false;
        changed.append(i);
    }
    m_lastRecomputed = 0;
    qsizetype laidOut = -1;
    for (qsizetype i : std::as_const(changed)) {
        const Product &product = next[i];
        Entry entry = makeEntry(product, m_counts);
        ++m_lastRecomputed;
        if (product.id)
            m_byId.insert(*product.id, Made{product.name, product.barcode, entry});
        m_entries[i] = std::move(entry);
    }
    m_products = next;
    for (qsizetype i : std::as_const(changed)) {
        if (i / kBlock != laidOut)
            layOutBlock(laidOut = i / kBlock);
    }
    return true;
}

void ProductSearchKeys::update(const QList<Product> &next)
{
    if (updateInPlace(next)) {
        ++m_generation;
        return;
    }
    const QList<Product> previous = std::exchange(m_products, next);
    const QList<Entry> previousEntries = std::exchange(m_entries, {});
    m_entries.reserve(next.size());
    m_lastRecomputed = 0;

    // Positions of the previous list that the walk passed over, and the ids it met by look-up:
    // a passed product that is not met again has left the list.
    QList<qsizetype> passed;
    QSet<QString> lookedUp;
    qsizetype j = 0;
    for (const Product &product : next) {
        if (j < previous.size() && sameKeys(product, previous[j])) {
            m_entries.append(previousEntries[j]);
            ++j;
            continue;
        }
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
    layOutAll();
    ++m_generation;
}

void ProductSearchKeys::layOutAll()
{
    m_blocks.resize((m_entries.size() + kBlock - 1) / kBlock);
    for (qsizetype b = 0; b < m_blocks.size(); ++b)
        layOutBlock(b);
}

void ProductSearchKeys::layOutBlock(qsizetype block)
{
    const qsizetype first = block * kBlock;
    const qsizetype end = std::min(first + kBlock, m_entries.size());
    Block &laid = m_blocks[block];
    qsizetype length = 0;
    for (qsizetype i = first; i < end; ++i)
        length += m_entries[i].nameKey.size() + m_entries[i].barcodeKey.size() + 2;
    laid.text.clear();
    laid.text.reserve(length);
    laid.starts.clear();
    laid.starts.reserve(end - first + 1);
    laid.starts.append(0);
    for (qsizetype i = first; i < end; ++i) {
        const Entry &entry = m_entries[i];
        laid.text.append(entry.nameKey);
        laid.text.append(QChar(kSeparator));
        laid.text.append(entry.barcodeKey);
        laid.text.append(QChar(kSeparator));
        laid.starts.append(laid.text.size());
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
    const auto keyBytes = static_cast<std::size_t>(key.size()) * sizeof(char16_t);
    for (qsizetype b = 0; b < m_blocks.size(); ++b) {
        const Block &laid = m_blocks[b];
        const QStringView text(laid.text);
        const char16_t *chars = text.utf16();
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
            product = std::upper_bound(laid.starts.cbegin() + product, laid.starts.cend(), start)
                      - laid.starts.cbegin() - 1;
            found.append(b * kBlock + product);
            from = laid.starts[product + 1] + anchor;
        }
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
