#include "features/pos/application/barcode_index.h"

#include "core/data/list_changes.h"
#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_providers.h"

#include <algorithm>

namespace norvale {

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
        m_byBarcode.clear();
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

void BarcodeIndex::compact()
{
    // Moving every stored position once costs far less than hashing every barcode again.
    for (Entry &entry : m_byBarcode)
        current(entry);
    m_edits.clear();
    m_firstGeneration = m_generation;
}

void BarcodeIndex::rebuild(const QList<Product> &products)
{
    m_products = products;
    m_byBarcode.clear();
    m_byBarcode.reserve(products.size());
    m_edits.clear();
    m_firstGeneration = ++m_generation;
    for (qsizetype i = 0; i < products.size(); ++i) {
        const std::optional<QString> &barcode = products[i].barcode;
        if (!barcode || barcode->isEmpty())
            continue;
        Entry &entry = m_byBarcode[*barcode];
        entry.generation = m_generation;
        entry.positions.append(i);
    }
    m_lastIndexed = products.size();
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

    for (qsizetype position : edit.removed) {
        const std::optional<QString> &barcode = m_products.at(position).barcode;
        if (!barcode || barcode->isEmpty())
            continue;
        auto it = m_byBarcode.find(*barcode);
        if (it == m_byBarcode.end())
            continue;
        QList<qsizetype> &positions = current(*it).positions;
        positions.removeOne(position);
        if (positions.isEmpty())
            m_byBarcode.erase(it);
    }
    m_edits.append(edit);
    ++m_generation;
    m_products = next;
    for (qsizetype position : edit.inserted) {
        const std::optional<QString> &barcode = m_products.at(position).barcode;
        if (!barcode || barcode->isEmpty())
            continue;
        auto it = m_byBarcode.find(*barcode);
        if (it == m_byBarcode.end())
            it = m_byBarcode.insert(*barcode, Entry{m_generation, {}});
        QList<qsizetype> &positions = current(*it).positions;
        positions.insert(std::lower_bound(positions.begin(), positions.end(), position), position);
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

BarcodeIndex::Entry &BarcodeIndex::current(Entry &entry)
{
    if (entry.generation < m_firstGeneration) {
        // Older than the edits kept: can't happen while the index rebuilds with its edits.
        entry.generation = m_generation;
        return entry;
    }
    for (; entry.generation < m_generation; ++entry.generation) {
        const Edit &edit = m_edits[qsizetype(entry.generation - m_firstGeneration)];
        for (qsizetype &position : entry.positions)
            position = moved(position, edit);
    }
    return entry;
}

const Product *BarcodeIndex::find(const QString &code)
{
    if (!m_hasList || code.isEmpty())
        return nullptr;
    if (!m_built)
        rebuild(m_base->state().products);
    auto it = m_byBarcode.find(code);
    if (it == m_byBarcode.end())
        return nullptr;
    const QList<qsizetype> &positions = current(*it).positions;
    if (positions.isEmpty())
        return nullptr;
    return &m_products.at(positions.first());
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
