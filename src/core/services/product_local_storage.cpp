/*
 * Answers listings, barcode lookups and name checks from caches laid over the box of products.
 * Every path runs through ensureWatch, which drops the caches when the box object changes and
 * connects to its change signal. From then on a write updates the two field indexes at once, while
 * a shop's listing only collects the changed keys. upToDate later settles that debt, decoding the
 * whole shop at first use and afterwards merging in just the changed entries. The caches are
 * mutable and filled by const methods, so even a read may rewrite them.
 */
#include "core/services/product_local_storage.h"

#include "core/base/parallel_slices.h"
#include "core/validators/data_validator.h"

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// A barcode stored as anything but text, a number for example, counts as empty and is therefore
// left out of the index.
QString storedBarcode(const QVariantMap &stored)
{
    const QVariant barcode = stored.value(u"barcode"_s);
    return barcode.typeId() == QMetaType::QString ? barcode.toString() : QString();
}

// An entry without a text name is filed under "unnamed product", so a test for that name finds it.
// A name of spaces alone trims to an empty key, which add() does not index.
QString storedNameKey(const QVariantMap &stored)
{
    const QVariant name = stored.value(u"name"_s);
    return ProductLocalStorage::nameKey(name.typeId() == QMetaType::QString ? name.toString() : u"Unnamed Product"_s);
}

} // namespace

// Files the entry under its value in both directions. Deleted products and ghosts are filed too;
// firstListed sorts them out at lookup. The key must not be filed already under another value, or
// the old set would keep it, which is why the watcher calls remove() first.
void ProductLocalStorage::FieldIndex::add(const QString &key, const QVariant &stored)
{
    const QString value = valueOf(stored.toMap());
    if (value.isEmpty())
        return;
    keysByValue[value].insert(key);
    valueByKey.insert(key, value);
}

// Finds the old value through valueByKey, since a change event is read only for the new one. An
// unknown key is ignored, which covers entries that had no value to index.
void ProductLocalStorage::FieldIndex::remove(const QString &key)
{
    const auto it = valueByKey.constFind(key);
    if (it == valueByKey.cend())
        return;
    const auto keys = keysByValue.find(*it);
    if (keys != keysByValue.end()) {
        keys->remove(key);
        // Dropping emptied sets keeps values that no entry uses any more from piling up.
        if (keys->isEmpty())
            keysByValue.erase(keys);
    }
    // Erased last, because the iterator supplies the value looked up above.
    valueByKey.erase(it);
}

ProductLocalStorage::ProductLocalStorage(BoxSource box)
    : TypedBoxStorage(std::move(box), ProductForm::codec, records::CopyForm::shallow, &ProductLocalStorage::_listed),
      m_byBarcode{&storedBarcode, {}, {}}, m_byName{&storedNameKey, {}, {}}
{
}

ProductLocalStorage::~ProductLocalStorage() = default;

bool ProductLocalStorage::_listed(const ProductForm::Record &product, const QString &, const QString &)
{
    return !DataValidator::isUuidFormat(ProductForm::id(product)) && !ProductForm::isDeleted(product);
}

// Must run before any cache is read: it is what notices that box() now returns another object. The
// version counter is left alone here, so listings made after a reopening do not reuse earlier
// version numbers.
void ProductLocalStorage::ensureWatch() const
{
    const std::shared_ptr<Box> current = box();
    // The box is held weakly, so these caches do not keep a closed one alive; once it is gone,
    // lock() gives null and the comparison fails.
    if (m_indexWatch && m_indexedBox.lock() == current)
        return;
    // A reopened box is another object: nothing kept of the previous one holds.
    for (FieldIndex *index : {&m_byBarcode, &m_byName}) {
        index->keysByValue.clear();
        index->valueByKey.clear();
    }
    m_indexed = false;
    m_listings.clear();
    m_keyOrdered.clear();
    // Replacing the context object destroys the former one and with it the connection to the
    // previous box. As a member it also ends the connection when this storage goes, so the
    // captured `this` cannot dangle.
    m_indexWatch = std::make_unique<QObject>();
    m_indexedBox = current;
    QObject::connect(current.get(), &Box::changed, m_indexWatch.get(), [this](const BoxEvent &event) {
        // Before the first build there is nothing to maintain, as ensureIndexes reads the box as
        // it then stands.
        if (m_indexed) {
            for (FieldIndex *index : {&m_byBarcode, &m_byName}) {
                // Removed under its old value before being added under the new one: a barcode
                // changed from "111" to "222" must stop answering to "111".
                index->remove(event.key);
                if (!event.deleted)
                    index->add(event.key, event.value);
            }
        }
        // Only noted here: a batch writes many entries, and the listing takes them all at once
        // when it is next asked for.
        for (auto it = m_listings.begin(); it != m_listings.end(); ++it) {
            // The underscore keeps shop "1" apart from shop "12": the key "12_7" does not start
            // with "1_".
            if (event.key.startsWith(it.key() + u'_'))
                it->changedKeys.insert(event.key);
        }
        for (auto it = m_keyOrdered.begin(); it != m_keyOrdered.end();) {
            if (event.key.startsWith(it.key() + u'_'))
                it = m_keyOrdered.erase(it);
            else
                ++it;
        }
    });
}

void ProductLocalStorage::ensureIndexes() const
{
    // Comes before the test of m_indexed, which a reopened box resets to false.
    ensureWatch();
    if (m_indexed)
        return;
    const QMap<QString, QVariant> &entries = box()->entries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        m_byBarcode.add(it.key(), it.value());
        m_byName.add(it.key(), it.value());
    }
    m_indexed = true;
}

// The index covers all shops and unlisted entries, so candidates are narrowed by prefix, then read
// and tested one at a time until one is listed. If "s_3" is deleted and "s_5" has the same
// barcode, the answer is "s_5".
std::optional<Product> ProductLocalStorage::firstListed(const FieldIndex &index, const QString &shopId,
                                                        const QString &value) const
{
    const auto found = index.keysByValue.constFind(value);
    if (found == index.keysByValue.cend())
        return std::nullopt;
    const QString prefix = shopId + u'_';
    QStringList keys;
    for (const QString &key : *found)
        if (key.startsWith(prefix))
            keys.append(key);
    // A set has no order of its own; sorting makes the answer the same each time. Keys compare as
    // text, so "s_10" comes before "s_9".
    std::sort(keys.begin(), keys.end());
    for (const QString &key : std::as_const(keys)) {
        const std::optional<Product> product = get(shopId, key.mid(prefix.size()));
        if (product && _listed(*product, shopId, {}))
            return product;
    }
    return std::nullopt;
}

namespace {

// The listing's order: the latest creation first, equal times by id (the order of their keys).
bool newerFirst(const Product &a, const Product &b)
{
    if (a.createdAt != b.createdAt)
        return a.createdAt > b.createdAt;
    return a.id < b.id;
}

// Turns a decoding failure into a logged gap, so one bad entry costs only itself. It also runs on
// the worker threads of makeWhole, where the exception is thus caught before it leaves the slice.
std::optional<Product> decodeEntry(const Box &box, const QString &key, const QVariant &stored, qsizetype prefixSize)
{
    try {
        return ProductForm::codec.fromStored(records::copyOf(stored, records::CopyForm::shallow), key.mid(prefixSize));
    } catch (const std::exception &e) {
        qCWarning(lcLocalRecords) << "left out unreadable entry" << key << "of" << box.name() << ":" << e.what();
        return std::nullopt;
    }
}

} // namespace

// Creates, patches or simply returns the shop's listing. The reference points into m_listings: it
// holds only until another shop's listing is added or the listings are cleared, so callers use it
// at once or copy from it.
const ProductLocalStorage::ShopListing &ProductLocalStorage::upToDate(const QString &shopId) const
{
    ensureWatch();
    auto it = m_listings.find(shopId);
    if (it == m_listings.end()) {
        it = m_listings.insert(shopId, ShopListing{});
        makeWhole(shopId, *it);
    } else if (!it->changedKeys.isEmpty()) {
        applyChanges(shopId, *it);
    }
    return *it;
}

// Rebuilds the listing from the box alone, whatever it held before. The collected iterators point
// into the box's map, so the box must not be written to until this returns.
void ProductLocalStorage::makeWhole(const QString &shopId, ShopListing &listing) const
{
    const std::shared_ptr<Box> current = box();
    const QString prefix = shopId + u'_';
    const QMap<QString, QVariant> &entries = current->entries();
    // Keys are in ascending order: the shop's entries are one run starting at its prefix.
    QList<QMap<QString, QVariant>::const_iterator> run;
    for (auto it = entries.lowerBound(prefix); it != entries.cend() && it.key().startsWith(prefix); ++it)
        run.append(it);

    // The order comes first, from the creation times as stored (an entry whose time is stored
    // otherwise is decoded for it); each entry is then decoded straight into its place, on
    // several threads. A catalogue of 300,000 is hundreds of megabytes of records: they are
    // written once, where they stay.
    struct Place {
        qsizetype entry;
        Timestamp createdAt;
    };
    std::vector<Place> places;
    places.reserve(static_cast<std::size_t>(run.size()));
    QHash<qsizetype, Product> decodedEarly;
    for (qsizetype i = 0; i < run.size(); ++i) {
        const auto entry = run.at(i);
        const QVariant createdAt = entry.value().typeId() == QMetaType::QVariantMap
                                       ? entry.value().toMap().value(u"createdAt"_s)
                                       : QVariant();
        // Such an entry gets a place before it is known to be listed; the deleted ones and ghosts
        // among them are dropped after decoding. An entry that is not a map has an invalid time
        // here and takes the decoding path below.
        if (createdAt.metaType() == QMetaType::fromType<Timestamp>()) {
            places.push_back(Place{i, createdAt.value<Timestamp>()});
            continue;
        }
        std::optional<Product> product = decodeEntry(*current, entry.key(), entry.value(), prefix.size());
        if (!product || !_listed(*product, shopId, {}))
            continue;
        places.push_back(Place{i, product->createdAt});
        // Kept so that the parallel pass does not decode it a second time.
        decodedEarly.insert(i, std::move(*product));
    }
    // Taken in key order, so equal creation times stay in id order.
    std::stable_sort(places.begin(), places.end(),
                     [](const Place &a, const Place &b) { return a.createdAt > b.createdAt; });
    QList<Product> products(static_cast<qsizetype>(places.size()));
    // One char per flag rather than vector<bool>, whose flags share bytes: threads setting
    // neighbouring flags would then write to the same memory.
    std::vector<char> kept(places.size(), 0);
    // Taken once before the threads start, so any detaching of the list happens here. Each thread
    // then writes only to the slots of its own slice.
    Product *slots = products.data();
    forEachSlice(places.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t n = begin; n < end; ++n) {
            const qsizetype i = places[n].entry;
            if (const auto early = decodedEarly.constFind(i); early != decodedEarly.cend()) {
                slots[n] = *early;
                kept[n] = 1;
                continue;
            }
            const auto entry = run.at(i);
            std::optional<Product> product = decodeEntry(*current, entry.key(), entry.value(), prefix.size());
            if (product && _listed(*product, shopId, {})) {
                slots[n] = std::move(*product);
                kept[n] = 1;
            }
        }
    }, kDecodeSlice);
    // Deleted and unreadable entries leave their places; the others keep their order.
    listing.placed.clear();
    listing.placed.reserve(products.size());
    qsizetype out = 0;
    for (qsizetype n = 0; n < products.size(); ++n) {
        if (!kept[static_cast<std::size_t>(n)])
            continue;
        // Records the creation time before the product may be moved out of its slot. applyChanges
        // needs it to find the entry again once the box holds newer values.
        listing.placed.insert(run.at(places[static_cast<std::size_t>(n)].entry).key(), slots[n].createdAt);
        // Closes the gaps in place: with slots 0 and 2 kept out of three, slot 2 moves to 1 and
        // the list is cut to two.
        if (out != n)
            slots[out] = std::move(slots[n]);
        ++out;
    }
    products.resize(out);
    // A rebuilt listing names no previous version and carries no moves, as nothing was compared
    // with what stood before.
    listing.current = Listing{std::move(products), m_nextVersion++, std::nullopt, {}};
    listing.changedKeys.clear();
}

// Brings the listing up to date from its changed keys and notes for each where it stood and where
// it now stands, -1 meaning not listed. Positions before refer to the old list, positions after to
// the new one.
void ProductLocalStorage::applyChanges(const QString &shopId, ShopListing &listing) const
{
    const QList<Product> &before = listing.current.products;
    // Entry by entry costs a search per key; past a slice of the shop one decoding pass is cheaper.
    if (listing.changedKeys.size() > std::max<qsizetype>(64, before.size() / 8)) {
        makeWhole(shopId, listing);
        return;
    }
    const std::shared_ptr<Box> current = box();
    const QString prefix = shopId + u'_';
    const QMap<QString, QVariant> &entries = current->entries();

    // Where each changed entry stood, found by its creation time and id in the ordered listing.
    QList<ListedMove> moves;
    QList<qsizetype> leaving;
    QList<Product> arriving;
    for (const QString &key : std::as_const(listing.changedKeys)) {
        ListedMove move{key.mid(prefix.size()), -1, -1};
        // The box already holds the new values, so the old creation time comes from `placed`. With
        // the id it forms a probe that binary search can compare by newerFirst.
        if (const auto placed = listing.placed.constFind(key); placed != listing.placed.cend()) {
            Product probe;
            probe.createdAt = *placed;
            probe.id = move.id;
            const auto at = std::lower_bound(before.cbegin(), before.cend(), probe, newerFirst);
            if (at != before.cend() && at->id == move.id) {
                move.previousPosition = at - before.cbegin();
                leaving.append(move.previousPosition);
            }
            // Forgotten first and put back below only if the entry is still listed, so that
            // `placed` then tells whether the key belongs to the new listing.
            listing.placed.erase(placed);
        }
        if (const auto entry = entries.constFind(key); entry != entries.cend()) {
            std::optional<Product> product = decodeEntry(*current, key, entry.value(), prefix.size());
            if (product && _listed(*product, shopId, {})) {
                listing.placed.insert(key, product->createdAt);
                arriving.append(std::move(*product));
            }
        }
        // An entry listed neither before nor now, such as a product added and deleted between two
        // calls, leaves no move.
        if (move.previousPosition >= 0 || listing.placed.contains(key))
            moves.append(std::move(move));
    }
    listing.changedKeys.clear();
    // Both lists must follow the order of `before`, because the merge walks each with a single
    // cursor.
    std::sort(leaving.begin(), leaving.end());
    std::sort(arriving.begin(), arriving.end(), newerFirst);

    // One pass: the unchanged entries are copied in their order, the arriving ones merged in.
    QList<Product> after;
    after.reserve(before.size() - leaving.size() + arriving.size());
    QHash<QString, qsizetype> arrivedAt;
    arrivedAt.reserve(arriving.size());
    qsizetype next = 0;
    qsizetype skip = 0;
    // Runs one step past the end so that arrivals older than every remaining entry are still
    // appended. With A, B, C created at 5, 3, 1 and C changed to 4, C is inserted before B and its
    // old place is skipped: A, C, B, a move from 2 to 1.
    for (qsizetype i = 0; i <= before.size(); ++i) {
        while (next < arriving.size() && (i == before.size() || newerFirst(arriving[next], before[i]))) {
            // The id and position are noted before the product is moved away; the current size is
            // the index it is about to take.
            arrivedAt.insert(*arriving[next].id, after.size());
            after.append(std::move(arriving[next++]));
        }
        if (i == before.size())
            break;
        if (skip < leaving.size() && leaving[skip] == i) {
            ++skip;
            continue;
        }
        after.append(before[i]);
    }
    for (ListedMove &move : moves)
        move.position = arrivedAt.value(move.id, -1);
    const quint64 previous = listing.current.version;
    // Assigned last, since `before` refers to the list being replaced here.
    listing.current = Listing{std::move(after), m_nextVersion++, previous, std::move(moves)};
}

ProductLocalStorage::Listing ProductLocalStorage::listedNewestFirst(const QString &shopId) const
{
    return upToDate(shopId).current;
}

// Derived from the newest-first listing by sorting on id, which within one shop is the order of
// the keys. The result stays in m_keyOrdered until the watcher sees a change under the shop's
// prefix.
QList<Product> ProductLocalStorage::getAll(const QString &shopId) const
{
    ensureWatch();
    if (const auto kept = m_keyOrdered.constFind(shopId); kept != m_keyOrdered.cend())
        return *kept;
    const QList<Product> &listed = upToDate(shopId).current.products;
    std::vector<qsizetype> order(static_cast<std::size_t>(listed.size()));
    for (qsizetype i = 0; i < listed.size(); ++i)
        order[static_cast<std::size_t>(i)] = i;
    // Sorts positions rather than products, so each record is copied once, straight into its final
    // place.
    std::sort(order.begin(), order.end(), [&listed](qsizetype a, qsizetype b) { return listed[a].id < listed[b].id; });
    QList<Product> byKey;
    byKey.reserve(listed.size());
    for (qsizetype i : order)
        byKey.append(listed[i]);
    m_keyOrdered.insert(shopId, byKey);
    return byKey;
}

void ProductLocalStorage::forEachListedUnordered(const QString &shopId,
                                                 const std::function<void(const Product &)> &visit) const
{
    for (const Product &product : upToDate(shopId).current.products)
        visit(product);
}

// Uses the shop's listing if there is one, else reads the few fields from the stored maps without
// building one. The visiting order differs accordingly, newest first or by key, so callers cannot
// rely on it.
void ProductLocalStorage::forEachListedKeys(const QString &shopId,
                                            const std::function<void(const ListedKeys &)> &visit) const
{
    ensureWatch();
    if (const auto listing = m_listings.constFind(shopId); listing != m_listings.cend()) {
        for (const Product &product : upToDate(shopId).current.products)
            visit(ListedKeys{product.id.value_or(QString()), product.name, product.barcode, product.createdAt});
        return;
    }
    const std::shared_ptr<Box> current = box();
    const QString prefix = shopId + u'_';
    const QMap<QString, QVariant> &entries = current->entries();
    for (auto it = entries.lowerBound(prefix); it != entries.cend() && it.key().startsWith(prefix); ++it) {
        ListedKeys keys;
        keys.id = it.key().mid(prefix.size());
        // Ghosts are recognised by the key alone, before their map is touched.
        if (DataValidator::isUuidFormat(keys.id))
            continue;
        // The stored map shares its data with the box: reading four of its values copies nothing.
        const QVariantMap stored = it.value().typeId() == QMetaType::QVariantMap ? it.value().toMap() : QVariantMap();
        const QVariant name = stored.value(u"name"_s);
        const QVariant barcode = stored.value(u"barcode"_s);
        const QVariant createdAt = stored.value(u"createdAt"_s);
        const QVariant deleted = stored.value(u"isDeleted"_s);
        // Only fields of exactly the expected types are read directly; a missing barcode or
        // deletion mark is accepted. Anything else goes through the full decoder, which decides
        // how such values read.
        const bool plain = name.typeId() == QMetaType::QString
                           && createdAt.metaType() == QMetaType::fromType<Timestamp>()
                           && (!barcode.isValid() || barcode.typeId() == QMetaType::QString)
                           && (!deleted.isValid() || deleted.typeId() == QMetaType::Bool);
        if (plain) {
            if (deleted.toBool())
                continue;
            keys.name = name.toString();
            if (barcode.isValid())
                keys.barcode = barcode.toString();
            keys.createdAt = createdAt.value<Timestamp>();
        } else {
            const std::optional<Product> product = decodeEntry(*current, it.key(), it.value(), prefix.size());
            if (!product || !_listed(*product, shopId, {}))
                continue;
            keys = ListedKeys{keys.id, product->name, product->barcode, product->createdAt};
        }
        visit(keys);
    }
}

std::optional<Product> ProductLocalStorage::findByBarcode(const QString &shopId, const QString &barcode) const
{
    // Entries without a barcode are not indexed, so an empty search can be answered before the
    // indexes are built.
    if (barcode.isEmpty())
        return std::nullopt;
    ensureIndexes();
    return firstListed(m_byBarcode, shopId, barcode);
}

// The searched name passes through the same nameKey as the indexed ones, so " Milk " finds "milk".
bool ProductLocalStorage::hasListedName(const QString &shopId, const QString &name) const
{
    ensureIndexes();
    return firstListed(m_byName, shopId, nameKey(name)).has_value();
}

} // namespace norvale
