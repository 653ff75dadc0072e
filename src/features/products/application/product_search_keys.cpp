#include "features/products/application/product_search_keys.h"

#include "core/base/parallel_slices.h"
#include "features/products/application/base_products.h"
#include "shared/utils/arabic_text_utils.h"

#include <QThread>

#include <algorithm>
#include <iterator>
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
    return sameText(a.id, b.id) && sameText(a.name, b.name) && sameText(a.barcode, b.barcode)
           && sameText(a.brand, b.brand);
}

// Whether the entry made from `before` is the entry of `now`: the texts it is made of are equal.
bool sameEntryTexts(const Product &before, const Product &now)
{
    return sameText(before.name, now.name) && sameText(before.barcode, now.barcode) && sameText(before.brand, now.brand);
}

ProductSearchKeys::Entry makeEntry(const Product &product, std::vector<quint32> &counts)
{
    ProductSearchKeys::Entry entry{ProductSearchKeys::searchKey(product.name),
                                   product.barcode.value_or(QString()).toLower(),
                                   product.brand.value_or(QString()).toLower()};
    // Most names are their own key already: the key then shares the name's text.
    if (entry.nameKey == product.name)
        entry.nameKey = product.name;
    for (const QString *key : {&entry.nameKey, &entry.barcodeKey, &entry.brandKey}) {
        for (const QChar c : *key)
            ++counts[c.unicode()];
    }
    return entry;
}

bool entryContains(const ProductSearchKeys::Entry &entry, QStringView key)
{
    return entry.nameKey.contains(key) || entry.barcodeKey.contains(key);
}

// The first `c` in `text` at or after `from`, or -1. A common letter mostly stands a few places
// on, where a library search costs more in its call than in its looking: the first places are
// looked at here.
qsizetype findChar(QStringView text, char16_t c, qsizetype from)
{
    const char16_t *chars = text.utf16();
    const qsizetype near = std::min(text.size(), from + 24);
    for (qsizetype i = from; i < near; ++i) {
        if (chars[i] == c)
            return i;
    }
    return near < text.size() ? text.indexOf(QChar(c), near) : -1;
}

} // namespace

ProductSearchKeys::ProductSearchKeys(std::shared_ptr<const BaseProducts> base, QObject *parent)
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
    // The last product with the id, as keys() files them.
    for (qsizetype i = m_products.size() - 1; i >= 0; --i) {
        if (m_products[i].id == id)
            return m_entries[i].nameKey;
    }
    return std::nullopt;
}

QHash<QString, QString> ProductSearchKeys::keys() const
{
    QHash<QString, QString> keys;
    keys.reserve(m_products.size());
    for (qsizetype i = 0; i < m_products.size(); ++i) {
        if (const std::optional<QString> &id = m_products[i].id)
            keys.insert(*id, m_entries[i].nameKey);
    }
    return keys;
}

void ProductSearchKeys::follow()
{
    // Loading and failed states hold no products: the keys are those of no product.
    const QList<Product> next = m_base->state().listOrEmpty();
    if (!applyChanges(next, m_base->lastChanges()))
        update(next);
    Q_EMIT updated();
}

bool ProductSearchKeys::matches(qsizetype position, QStringView key) const
{
    return position >= 0 && position < m_entries.size() && entryContains(m_entries[position], key);
}

std::pair<qsizetype, qsizetype> ProductSearchKeys::blockOf(qsizetype position) const
{
    qsizetype first = 0;
    for (qsizetype b = 0; b < m_blocks.size(); ++b) {
        const qsizetype end = first + m_blocks[b].count;
        if (position < end || b + 1 == m_blocks.size())
            return {b, first};
        first = end;
    }
    return {-1, 0};
}

bool ProductSearchKeys::applyInPlace(const QList<Product> &next, const ListChanges &changes)
{
    // Products edited where they stand, the common report after an edit: entries are replaced.
    QList<qsizetype> dirtyBlocks;
    QList<qsizetype> positions;
    m_lastRecomputed = 0;
    for (const ListChange &change : changes.changed) {
        const Product &product = next[change.position];
        positions.append(change.position);
        // Read through at(): the list held shares its records with the stream's lists, and a
        // non-const [] would copy all 300,000 of them to look at one.
        if (sameEntryTexts(m_products.at(change.position), product))
            continue;  // a price or stock change: the texts stay
        Entry entry = makeEntry(product, m_counts);
        ++m_lastRecomputed;
        m_entries[change.position] = std::move(entry);
        const qsizetype block = blockOf(change.position).first;
        if (!dirtyBlocks.contains(block))
            dirtyBlocks.append(block);
    }
    m_products = next;
    for (qsizetype block : std::as_const(dirtyBlocks)) {
        qsizetype first = 0;
        for (qsizetype b = 0; b < block; ++b)
            first += m_blocks[b].count;
        layOutBlock(block, first);
    }
    m_lastEdit = Edit{positions, positions};
    ++m_generation;
    return true;
}

bool ProductSearchKeys::applyChanges(const QList<Product> &next, const ListChanges &changes)
{
    m_lastEdit.reset();
    // A report larger than a slice of the list costs more entry by entry than one walk.
    if (changes.whole || m_blocks.isEmpty() || changes.size() > std::max<qsizetype>(64, m_entries.size() / 8))
        return false;
    const auto idAt = [](const QList<Product> &list, qsizetype position) {
        return position >= 0 && position < list.size() ? list[position].id.value_or(QString()) : QString();
    };
    // The report must describe the step from the list held to `next`; anything else is walked.
    if (m_entries.size() != m_products.size()
        || next.size() != m_products.size() + changes.added.size() - changes.removed.size())
        return false;
    bool inPlace = changes.added.isEmpty() && changes.removed.isEmpty();
    for (const ListChange &change : changes.changed) {
        if (change.id.isEmpty() || idAt(next, change.position) != change.id
            || idAt(m_products, change.previousPosition) != change.id)
            return false;
        inPlace = inPlace && change.position == change.previousPosition;
    }
    for (const ListChange &change : changes.added) {
        if (change.id.isEmpty() || idAt(next, change.position) != change.id)
            return false;
    }
    for (const ListChange &change : changes.removed) {
        if (change.id.isEmpty() || idAt(m_products, change.position) != change.id)
            return false;
    }
    if (inPlace)
        return applyInPlace(next, changes);

    QList<qsizetype> out;
    QList<qsizetype> in;
    for (const ListChange &change : changes.removed)
        out.append(change.position);
    for (const ListChange &change : changes.changed) {
        out.append(change.previousPosition);
        in.append(change.position);
    }
    for (const ListChange &change : changes.added)
        in.append(change.position);
    std::sort(out.begin(), out.end());
    std::sort(in.begin(), in.end());
    if (std::adjacent_find(out.cbegin(), out.cend()) != out.cend()
        || std::adjacent_find(in.cbegin(), in.cend()) != in.cend())
        return false;

    QList<bool> dirty(m_blocks.size(), false);
    // A changed product whose texts stayed keeps its entry at its new place.
    QHash<qsizetype, Entry> kept;
    for (const ListChange &change : changes.changed) {
        if (sameEntryTexts(m_products.at(change.previousPosition), next[change.position]))
            kept.insert(change.position, m_entries[change.previousPosition]);
    }
    // Highest first, so the positions still to take out stay where they were.
    for (auto it = out.crbegin(); it != out.crend(); ++it) {
        const qsizetype block = blockOf(*it).first;
        --m_blocks[block].count;
        dirty[block] = true;
        m_entries.remove(*it);
    }
    // Lowest first: each position is then final.
    m_lastRecomputed = 0;
    for (qsizetype position : std::as_const(in)) {
        const Product &product = next[position];
        Entry entry;
        if (const auto carried = kept.constFind(position); carried != kept.cend()) {
            entry = *carried;
        } else {
            entry = makeEntry(product, m_counts);
            ++m_lastRecomputed;
        }
        const qsizetype block = blockOf(position).first;
        ++m_blocks[block].count;
        dirty[block] = true;
        m_entries.insert(position, std::move(entry));
    }
    m_products = next;

    // A block that grew past twice its size is split; an emptied one goes.
    QList<Block> blocks;
    QList<bool> relay;
    for (qsizetype b = 0; b < m_blocks.size(); ++b) {
        Block &block = m_blocks[b];
        if (block.count == 0)
            continue;
        if (block.count <= 2 * kBlock) {
            blocks.append(std::move(block));
            relay.append(dirty[b]);
            continue;
        }
        for (qsizetype left = block.count; left > 0; left -= kBlock) {
            Block part;
            part.count = std::min(left, kBlock);
            blocks.append(std::move(part));
            relay.append(true);
        }
    }
    m_blocks = std::move(blocks);
    qsizetype first = 0;
    for (qsizetype b = 0; b < m_blocks.size(); ++b) {
        if (relay[b])
            layOutBlock(b, first);
        first += m_blocks[b].count;
    }
    m_lastEdit = Edit{out, in};
    ++m_generation;
    return true;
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
        m_entries[i] = makeEntry(product, m_counts);
        ++m_lastRecomputed;
    }
    m_products = next;
    for (qsizetype i : std::as_const(changed)) {
        const auto [block, first] = blockOf(i);
        if (block != laidOut)
            layOutBlock(laidOut = block, first);
    }
    return true;
}

void ProductSearchKeys::update(const QList<Product> &next)
{
    if (updateInPlace(next)) {
        ++m_generation;
        return;
    }
    if (m_products.isEmpty()) {
        makeFresh(next);
        ++m_generation;
        return;
    }
    const QList<Product> previous = std::exchange(m_products, next);
    const QList<Entry> previousEntries = std::exchange(m_entries, {});
    m_entries.reserve(next.size());
    m_lastRecomputed = 0;

    // Where each id stood in the previous list (the last place of an id given twice), made when the
    // walk first falls out of step.
    std::optional<QHash<QString, qsizetype>> previousAt;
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
        if (!previousAt) {
            previousAt.emplace();
            previousAt->reserve(previous.size());
            for (qsizetype p = 0; p < previous.size(); ++p) {
                if (const std::optional<QString> &id = previous[p].id)
                    previousAt->insert(*id, p);
            }
        }
        const auto at = previousAt->constFind(*product.id);
        if (at != previousAt->cend() && sameEntryTexts(previous[*at], product)) {
            m_entries.append(previousEntries[*at]);
            continue;
        }
        m_entries.append(makeEntry(product, m_counts));
        ++m_lastRecomputed;
    }
    layOutAll();
    ++m_generation;
}

void ProductSearchKeys::makeFresh(const QList<Product> &next)
{
    // The first list after a start is the whole catalogue: its keys are made on several threads,
    // each slice counting its characters apart.
    m_products = next;
    m_entries = QList<Entry>(next.size());
    m_lastRecomputed = next.size();
    const auto count = static_cast<std::size_t>(next.size());
    const auto threads = static_cast<std::size_t>(std::max(1, QThread::idealThreadCount()));
    const std::size_t slice = std::max<std::size_t>(kBlock, (count + threads - 1) / threads);
    const std::size_t slices = (count + slice - 1) / slice;
    std::vector<std::vector<quint32>> counts(std::max<std::size_t>(1, slices));
    Entry *entries = m_entries.data();
    forEachSlice(count, [&](std::size_t begin, std::size_t end) {
        std::vector<quint32> &own = counts[begin / slice];
        own.assign(m_counts.size(), 0);
        for (std::size_t i = begin; i < end; ++i)
            entries[i] = makeEntry(next[static_cast<qsizetype>(i)], own);
    }, slice);
    for (const std::vector<quint32> &own : counts) {
        for (std::size_t c = 0; c < own.size(); ++c)
            m_counts[c] += own[c];
    }
    layOutAll();
}

void ProductSearchKeys::layOutAll()
{
    m_blocks.clear();
    for (qsizetype first = 0; first < m_entries.size(); first += kBlock) {
        Block block;
        block.count = std::min(kBlock, m_entries.size() - first);
        m_blocks.append(std::move(block));
    }
    // The blocks share nothing but what they read: each is laid out on its own.
    Block *blocks = m_blocks.data();
    forEachSlice(static_cast<std::size_t>(m_blocks.size()), [&](std::size_t begin, std::size_t end) {
        for (std::size_t b = begin; b < end; ++b)
            layOutBlock(blocks[b], static_cast<qsizetype>(b) * kBlock);
    }, 1);
}

void ProductSearchKeys::layOutBlock(qsizetype block, qsizetype first)
{
    layOutBlock(m_blocks[block], first);
}

void ProductSearchKeys::layOutBlock(Block &laid, qsizetype first) const
{
    const qsizetype end = first + laid.count;
    qsizetype length = 0;
    for (qsizetype i = first; i < end; ++i)
        length += m_entries[i].nameKey.size() + m_entries[i].barcodeKey.size() + 2;
    qsizetype brands = 0;
    for (qsizetype i = first; i < end; ++i)
        brands += m_entries[i].brandKey.size() + 1;
    for (Laid *text : {&laid.keys, &laid.typed, &laid.brands}) {
        text->text.clear();
        text->text.reserve(text == &laid.brands ? brands : length + length / 8);
        text->starts.clear();
        text->starts.reserve(laid.count + 1);
        text->starts.append(0);
    }
    for (qsizetype i = first; i < end; ++i) {
        const Entry &entry = m_entries[i];
        laid.keys.text.append(entry.nameKey);
        laid.keys.text.append(QChar(kSeparator));
        laid.keys.text.append(entry.barcodeKey);
        laid.keys.text.append(QChar(kSeparator));
        laid.keys.starts.append(laid.keys.text.size());
        // The picker's text: the name lower-cased only; the barcode's key is already that.
        laid.typed.text.append(m_products.at(i).name.toLower());
        laid.typed.text.append(QChar(kSeparator));
        laid.typed.text.append(entry.barcodeKey);
        laid.typed.text.append(QChar(kSeparator));
        laid.typed.starts.append(laid.typed.text.size());
        laid.brands.text.append(entry.brandKey);
        laid.brands.text.append(QChar(kSeparator));
        laid.brands.starts.append(laid.brands.text.size());
    }
    // A block whose names are all their own keys lays out one text for both searches.
    if (laid.typed.text == laid.keys.text)
        laid.typed = laid.keys;
}

QList<qsizetype> ProductSearchKeys::positionsContaining(QStringView key) const
{
    if (key.contains(QChar(kSeparator))) {
        QList<qsizetype> found;
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (entryContains(m_entries[i], key))
                found.append(i);
        }
        return found;
    }
    return scan(&Block::keys, key, -1);
}

QList<qsizetype> ProductSearchKeys::positionsContainingAsTyped(QStringView lowered, qsizetype limit) const
{
    if (lowered.contains(QChar(kSeparator))) {
        QList<qsizetype> found;
        for (qsizetype i = 0; i < m_products.size() && (limit < 0 || found.size() < limit); ++i) {
            if (m_products[i].name.toLower().contains(lowered) || m_entries[i].barcodeKey.contains(lowered))
                found.append(i);
        }
        return found;
    }
    return scan(&Block::typed, lowered, limit);
}

QList<qsizetype> ProductSearchKeys::positionsContainingAsTypedOrBrand(QStringView lowered, qsizetype limit) const
{
    if (lowered.contains(QChar(kSeparator))) {
        QList<qsizetype> found;
        for (qsizetype i = 0; i < m_products.size() && (limit < 0 || found.size() < limit); ++i) {
            if (m_products[i].name.toLower().contains(lowered) || m_entries[i].barcodeKey.contains(lowered)
                || m_entries[i].brandKey.contains(lowered))
                found.append(i);
        }
        return found;
    }
    // Each scan holds the first `limit` hits of its own text, so the first `limit` of their
    // union are the first `limit` hits of either.
    const QList<qsizetype> typed = scan(&Block::typed, lowered, limit);
    const QList<qsizetype> brands = scan(&Block::brands, lowered, limit);
    if (brands.isEmpty())
        return typed;
    QList<qsizetype> found;
    found.reserve(typed.size() + brands.size());
    std::set_union(typed.cbegin(), typed.cend(), brands.cbegin(), brands.cend(), std::back_inserter(found));
    if (limit >= 0 && found.size() > limit)
        found.resize(limit);
    return found;
}

QList<qsizetype> ProductSearchKeys::scan(const Laid Block::*which, QStringView key, qsizetype limit) const
{
    QList<qsizetype> found;
    if (key.isEmpty() || limit == 0)
        return found;
    qsizetype anchor = 0;
    for (qsizetype i = 1; i < key.size(); ++i) {
        if (m_counts[key[i].unicode()] < m_counts[key[anchor].unicode()])
            anchor = i;
    }
    const QChar anchorChar = key[anchor];
    const auto keyBytes = static_cast<std::size_t>(key.size()) * sizeof(char16_t);
    qsizetype first = 0;
    for (const Block &block : m_blocks) {
        const Laid &laid = block.*which;
        const QStringView text(laid.text);
        const char16_t *chars = text.utf16();
        const qsizetype *starts = laid.starts.constData();
        qsizetype product = 0;
        qsizetype from = anchor;
        while (from < text.size()) {
            const qsizetype hit = findChar(text, anchorChar.unicode(), from);
            if (hit < 0)
                break;
            const qsizetype start = hit - anchor;
            if (start + key.size() > text.size() || std::memcmp(chars + start, key.utf16(), keyBytes) != 0) {
                from = hit + 1;
                continue;
            }
            // A match lies inside one key (the key holds no separator): whose is it? Matches come
            // in text order, so the owner is found by stepping on from the last one: a scan then
            // steps over each product once, where a search per match would cost most when nearly
            // every product matches (a first letter).
            while (starts[product + 1] <= start)
                ++product;
            found.append(first + product);
            if (limit > 0 && found.size() >= limit)
                return found;
            from = starts[product + 1] + anchor;
        }
        first += block.count;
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
