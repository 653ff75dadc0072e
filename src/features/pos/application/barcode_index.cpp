#include "features/pos/application/barcode_index.h"

#include "core/data/list_changes.h"
#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_providers.h"

#include <QHashFunctions>

#include <algorithm>

namespace norvale {
namespace {

void prefetch(const void *address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    Q_UNUSED(address);
#endif
}

} // namespace

BarcodeIndex::BarcodeIndex(std::shared_ptr<const BaseProducts> base, QObject *parent)
    : QObject(parent), m_base(std::move(base))
{
    connect(m_base.get(), &BaseProducts::changed, this, &BarcodeIndex::follow);
    follow();
}

BarcodeIndex::~BarcodeIndex() = default;

void BarcodeIndex::follow()
{
    const ProductListState &state = m_base->state();
    if (!state.hasData()) {
        m_hasList = false;
        m_products.clear();
        m_slots.clear();
        m_live = m_used = 0;
        m_edits.clear();
        m_lastIndexed = 0;
        m_built = false;
        return;
    }
    if (!m_built) {
        // Nothing asked yet: the first look-up indexes the list it finds then, so a start (and
        // every delivery before the first scan) pays nothing for it.
        m_hasList = true;
        m_lastIndexed = 0;
        return;
    }
    const ListChanges &changes = m_base->lastChanges();
    if (m_hasList && m_edits.size() >= kMaxEdits)
        compact();
    if (!m_hasList || changes.whole || !applyChanges(state.products, changes))
        rebuild(state.products);
    m_hasList = true;
}

quint32 BarcodeIndex::hashOf(QStringView code)
{
    // Qt's seeded hash, as its own tables use: a catalogue can't be made of codes chosen to fall
    // into one run of slots.
    return quint32(qHash(code, QHashSeed::globalSeed()));
}

qsizetype BarcodeIndex::capacityFor(qsizetype count)
{
    // At most 60% full when made, so there is room to grow before the table is made again.
    qsizetype capacity = 16;
    while (capacity * 3 < count * 5)
        capacity *= 2;
    return capacity;
}

void BarcodeIndex::place(const Slot &slot)
{
    const qsizetype mask = m_slots.size() - 1;
    qsizetype at = slot.hash & mask;
    while (m_slots[at].position < kEmptied)
        at = (at + 1) & mask;
    if (m_slots[at].position == kFree)
        ++m_used;
    m_slots[at] = slot;
    ++m_live;
}

void BarcodeIndex::insert(quint32 hash, quint32 position)
{
    if ((m_used + 1) * 5 > m_slots.size() * 4)
        reorganize(m_live + 1);
    place(Slot{hash, position, quint16(m_generation - m_firstGeneration)});
}

void BarcodeIndex::reorganize(qsizetype count)
{
    QList<Slot> old(capacityFor(count));
    old.swap(m_slots);
    m_live = m_used = 0;
    for (const Slot &slot : std::as_const(old)) {
        if (slot.position < kEmptied)
            place(slot);
    }
}

void BarcodeIndex::compact()
{
    // Moving every stored position once costs far less than hashing every barcode again.
    for (Slot &slot : m_slots) {
        if (slot.position < kEmptied) {
            current(slot);
            slot.age = 0;
        }
    }
    m_edits.clear();
    m_firstGeneration = m_generation;
}

void BarcodeIndex::rebuild(const QList<Product> &products)
{
    m_products = products;
    m_edits.clear();
    m_firstGeneration = ++m_generation;
    // Products and their codes lie all over the heap and the table's slots are met at random, so
    // the build waits on memory, not on the hashing. It goes in two passes, each asking a few
    // steps ahead for what it will read: the codes hashed in catalogue order, then the slots
    // filled.
    constexpr qsizetype kAhead = 8;
    const Product *list = products.constData();
    const qsizetype count = products.size();
    QList<Slot> hashed;
    hashed.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        if (i + 2 * kAhead < count)
            prefetch(&list[i + 2 * kAhead].barcode);
        if (i + kAhead < count && list[i + kAhead].barcode)
            prefetch(list[i + kAhead].barcode->constData());
        const std::optional<QString> &barcode = list[i].barcode;
        if (barcode && !barcode->isEmpty())
            hashed.append(Slot{hashOf(*barcode), quint32(i), 0});
    }
    m_slots = QList<Slot>(capacityFor(hashed.size()));
    m_live = m_used = 0;
    const Slot *slots = m_slots.constData();
    const qsizetype mask = m_slots.size() - 1;
    for (qsizetype i = 0; i < hashed.size(); ++i) {
        if (i + kAhead < hashed.size())
            prefetch(&slots[hashed[i + kAhead].hash & mask]);
        place(hashed[i]);
    }
    m_lastIndexed = count;
    m_built = true;
}

bool BarcodeIndex::applyChanges(const QList<Product> &next, const ListChanges &changes)
{
    Edit edit;
    for (const ListChange &change : changes.changed) {
        edit.removed.append(change.previousPosition);
        edit.inserted.append(change.position);
    }
    for (const ListChange &change : changes.removed)
        edit.removed.append(change.position);
    for (const ListChange &change : changes.added)
        edit.inserted.append(change.position);
    std::sort(edit.removed.begin(), edit.removed.end());
    std::sort(edit.inserted.begin(), edit.inserted.end());
    // A report that doesn't fit the list held is not followed.
    const auto inRange = [](const QList<qsizetype> &positions, qsizetype size) {
        return positions.isEmpty() || (positions.first() >= 0 && positions.last() < size);
    };
    if (m_products.size() - edit.removed.size() + edit.inserted.size() != next.size()
        || !inRange(edit.removed, m_products.size()) || !inRange(edit.inserted, next.size())
        || std::adjacent_find(edit.removed.cbegin(), edit.removed.cend()) != edit.removed.cend()
        || std::adjacent_find(edit.inserted.cbegin(), edit.inserted.cend()) != edit.inserted.cend())
        return false;
    if (edit.removed.isEmpty() && edit.inserted.isEmpty()) {
        m_products = next;
        m_lastIndexed = 0;
        return true;
    }

    const qsizetype mask = m_slots.size() - 1;
    for (qsizetype position : edit.removed) {
        const std::optional<QString> &barcode = m_products.at(position).barcode;
        if (!barcode || barcode->isEmpty())
            continue;
        const quint32 hash = hashOf(*barcode);
        for (qsizetype at = hash & mask; m_slots[at].position != kFree; at = (at + 1) & mask) {
            Slot &slot = m_slots[at];
            if (slot.position != kEmptied && slot.hash == hash && current(slot) == position) {
                slot.position = kEmptied;
                --m_live;
                break;
            }
        }
    }
    m_edits.append(edit);
    ++m_generation;
    m_products = next;
    for (qsizetype position : edit.inserted) {
        const std::optional<QString> &barcode = m_products.at(position).barcode;
        if (barcode && !barcode->isEmpty())
            insert(hashOf(*barcode), quint32(position));
    }
    m_lastIndexed = edit.removed.size() + edit.inserted.size();
    return true;
}

qsizetype BarcodeIndex::moved(qsizetype position, const Edit &edit)
{
    const qsizetype kept =
        position - (std::lower_bound(edit.removed.cbegin(), edit.removed.cend(), position) - edit.removed.cbegin());
    // Put-in positions ahead of the kept product push it one further each: it lands after the
    // first `in` of them, where `in` is the first index whose put-in position lies past it.
    qsizetype low = 0;
    qsizetype high = edit.inserted.size();
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        if (edit.inserted[mid] - mid <= kept)
            low = mid + 1;
        else
            high = mid;
    }
    return kept + low;
}

quint32 BarcodeIndex::current(Slot &slot)
{
    for (; m_firstGeneration + slot.age < m_generation; ++slot.age)
        slot.position = quint32(moved(slot.position, m_edits[slot.age]));
    return slot.position;
}

const Product *BarcodeIndex::find(const QString &code)
{
    if (!m_hasList || code.isEmpty())
        return nullptr;
    if (!m_built)
        rebuild(m_base->state().products);
    const quint32 hash = hashOf(code);
    const qsizetype mask = m_slots.size() - 1;
    // Every product with the code lies in this run of slots; the first in catalogue order wins.
    quint32 first = kFree;
    for (qsizetype at = hash & mask; m_slots[at].position != kFree; at = (at + 1) & mask) {
        Slot &slot = m_slots[at];
        if (slot.position == kEmptied || slot.hash != hash)
            continue;
        const quint32 position = current(slot);
        if (position < first && m_products.at(position).barcode == code)
            first = position;
    }
    return first == kFree ? nullptr : &m_products.at(first);
}

const Product *BarcodeIndex::findById(const QString &id) const
{
    if (!m_hasList)
        return nullptr;
    for (const Product &product : m_built ? m_products : m_base->state().products) {
        if (product.id == id)
            return &product;
    }
    return nullptr;
}

const Provider<BarcodeIndex> barcodeIndexProvider{
    "barcodeIndexProvider", [](ProviderContainer &c) { return std::make_shared<BarcodeIndex>(c.read(baseProductsProvider)); }};

} // namespace norvale
