#include "features/products/data/product_local_storage.h"

#include "core/base/clock.h"
#include "core/base/parallel_slices.h"
#include "core/storage/stored_map_fields.h"
#include "core/validators/data_validator.h"
#include "features/products/domain/product_field_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QVariantMap storedProduct(const Product &product)
{
    return product.toFirestore();
}

Product readProduct(QVariantMap stored, const std::optional<QString> &id)
{
    return Product::fromMap(stored, id);
}

QString productId(const Product &product)
{
    return product.id.value_or(QString());
}

} // namespace

constinit const RecordCodec<Product> ProductForm::codec{storedProduct, readProduct, productId};

namespace {

QString storedBarcode(const QVariantMap &stored)
{
    const QVariant barcode = stored.value(u"barcode"_s);
    return barcode.typeId() == QMetaType::QString ? barcode.toString() : QString();
}

QString storedNameKey(const QVariantMap &stored)
{
    const QVariant name = stored.value(u"name"_s);
    return ProductLocalStorage::nameKey(name.typeId() == QMetaType::QString ? name.toString() : u"منتج بدون اسم"_s);
}

// The listing's order: the latest creation first, equal times by id (the order of their keys).
bool newerFirst(const Product &a, const Product &b)
{
    if (a.createdAt != b.createdAt)
        return a.createdAt > b.createdAt;
    return a.id < b.id;
}

std::optional<Product> decodeEntry(const Box &box, const QString &key, const QVariant &stored, qsizetype prefixSize)
{
    try {
        return ProductForm::codec.fromStored(records::copyOf(stored, records::CopyForm::shallow), key.mid(prefixSize));
    } catch (const std::exception &e) {
        qCWarning(lcLocalRecords) << "left out unreadable entry" << key << "of" << box.name() << ":" << e.what();
        return std::nullopt;
    }
}

// An entry as the box holds it: its value when read before, else its stored bytes.
struct StoredEntry {
    QString key;
    QVariant value;
    QByteArray encoded;
};

// `count` default products. A catalogue's list is hundreds of megabytes of fresh memory, and the
// kernel zeroes each page where it is first touched: the decoding threads touch it first, so that
// work is spread over them instead of falling on the interface thread, which then only fills
// pages already there.
QList<Product> listOfDefaults(qsizetype count)
{
    QList<Product> products;
    products.reserve(count);
    auto *storage = reinterpret_cast<unsigned char *>(products.data());
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(Product);
    constexpr std::size_t kSlice = 2 * 1024 * 1024;
    if (storage && bytes > kSlice) {
        forEachSlice((bytes + kSlice - 1) / kSlice, [storage, bytes](std::size_t begin, std::size_t end) {
            const std::size_t from = begin * kSlice;
            std::memset(storage + from, 0, std::min(bytes, end * kSlice) - from);
        }, 1);
    }
    products.resize(count);
    return products;
}

// Lets go of a list of products. When nothing else holds it, what its products hold is given
// back on several threads first: a catalogue's listing is millions of strings and maps, and
// freeing them one by one held the store's thread for about as long as decoding them took.
void releaseOnThreads(QList<Product> &&leaving)
{
    QList<Product> products = std::move(leaving);
    if (products.size() <= 1024 || !products.isDetached())
        return;
    Product *slots = products.data();
    forEachSlice(static_cast<std::size_t>(products.size()), [slots](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            slots[i] = Product();
    }, 512);
}

// The value under `key`, invalid (with a log line) when absent or unreadable.
QVariant storedValue(const Box &box, const QString &key)
{
    try {
        return box.get(key);
    } catch (const std::exception &e) {
        qCWarning(lcLocalRecords) << "left out unreadable entry" << key << "of" << box.name() << ":" << e.what();
        return {};
    }
}

// The entries whose keys start with `prefix`, in key order, none of them decoded.
std::vector<StoredEntry> storedEntries(const Box &box, const QString &prefix)
{
    std::vector<StoredEntry> run;
    run.reserve(static_cast<std::size_t>(box.size()));
    box.forEachStored([&](const QString &key, const QVariant &value, const QByteArray &encoded) {
        if (key.startsWith(prefix))
            run.push_back(StoredEntry{key, value, encoded});
    });
    return run;
}

// The creation time as stored, read without building the record; none when it is stored
// otherwise (the record then tells it).
std::optional<Timestamp> storedCreatedAt(const Box &box, const StoredEntry &entry)
{
    static const QStringList kCreatedAt{u"createdAt"_s};
    QVariant createdAt;
    if (entry.encoded.isNull()) {
        if (entry.value.typeId() == QMetaType::QVariantMap)
            createdAt = entry.value.toMap().value(kCreatedAt.first());
    } else {
        try {
            if (const std::optional<QVariantMap> fields = box.decodeStoredFields(entry.encoded, kCreatedAt))
                createdAt = fields->value(kCreatedAt.first());
        } catch (const std::exception &) {
            // Damaged bytes: the whole decode that follows says so, once.
        }
    }
    if (createdAt.metaType() == QMetaType::fromType<Timestamp>())
        return createdAt.value<Timestamp>();
    return std::nullopt;
}

// The entry's product, read straight from its bytes where it has them; none (with a log line)
// when it can't be read. Safe on several threads.
std::optional<Product> decodeStoredEntry(const Box &box, const StoredEntry &entry, qsizetype prefixSize)
{
    if (entry.encoded.isNull())
        return decodeEntry(box, entry.key, entry.value, prefixSize);
    try {
        ProductFieldReader reader;
        if (forEachStoredField(box, entry.encoded, [&reader](QByteArrayView name, const QVariant &value) {
                reader.field(name, value);
            }))
            return reader.finish(entry.key.mid(prefixSize));
        // Not a plain map: read as the box reads it, and refused as any listing refuses it.
        return decodeEntry(box, entry.key, box.decodeStored(entry.encoded), prefixSize);
    } catch (const std::exception &e) {
        qCWarning(lcLocalRecords) << "left out unreadable entry" << entry.key << "of" << box.name() << ":" << e.what();
        return std::nullopt;
    }
}

} // namespace

void ProductLocalStorage::FieldIndex::add(const QString &key, const QVariant &stored)
{
    const QString value = valueOf(stored.toMap());
    if (value.isEmpty())
        return;
    QStringList &keys = keysByValue[value];
    if (!keys.contains(key))
        keys.append(key);
    valueByKey.insert(key, value);
}

void ProductLocalStorage::FieldIndex::remove(const QString &key)
{
    const auto it = valueByKey.constFind(key);
    if (it == valueByKey.cend())
        return;
    const auto keys = keysByValue.find(*it);
    if (keys != keysByValue.end()) {
        keys->removeAll(key);
        if (keys->isEmpty())
            keysByValue.erase(keys);
    }
    valueByKey.erase(it);
}

ProductLocalStorage::ProductLocalStorage(BoxSource box)
    : TypedBoxStorage(std::move(box), ProductForm::codec, records::CopyForm::shallow, &ProductLocalStorage::_listed),
      m_byBarcode{&storedBarcode, {}, {}}, m_byName{&storedNameKey, {}, {}}
{
}

ProductLocalStorage::~ProductLocalStorage() = default;

namespace {
// The system clock, noting whether a reading asked it the time.
class WatchedClock final : public Clock {
public:
    Timestamp now() const override
    {
        asked = true;
        return Clock::system().now();
    }
    TimerHandle callAfter(std::chrono::milliseconds delay, QObject *context, std::function<void()> callback) override
    {
        return Clock::system().callAfter(delay, context, std::move(callback));
    }
    mutable bool asked = false;
};
} // namespace

std::optional<Product> ProductLocalStorage::get(const QString &shopId, const QString &id) const
{
    try {
        ensureWatch();
        const QString key = records::buildKey(records::KeyRule::shopAndId, shopId, id);
        if (const auto kept = m_recent.constFind(key); kept != m_recent.cend() && kept->first == id)
            return kept->second;
        const QVariant stored = box()->get(key);
        if (!stored.isValid())
            return std::nullopt;
        WatchedClock clock;
        Product product = Product::fromMap(records::copyOf(stored, records::CopyForm::shallow), id, clock);
        if (!clock.asked) {
            if (m_recent.size() >= kRecentProducts)
                m_recent.clear();
            m_recent.insert(key, {id, product});
        }
        return product;
    } catch (const std::exception &e) {
        qCWarning(lcLocalRecords) << "read of" << id << "failed:" << e.what();
        return std::nullopt;
    }
}

bool ProductLocalStorage::_listed(const ProductForm::Record &product, const QString &, const QString &)
{
    return !DataValidator::isUuidFormat(ProductForm::id(product)) && !ProductForm::isDeleted(product);
}

void ProductLocalStorage::ensureWatch() const
{
    const std::shared_ptr<Box> current = box();
    if (m_indexWatch && m_indexedBox.lock() == current)
        return;
    // A reopened box is another object: nothing kept of the previous one holds.
    for (FieldIndex *index : {&m_byBarcode, &m_byName}) {
        index->keysByValue.clear();
        index->valueByKey.clear();
    }
    m_indexed = false;
    for (ShopListing &listing : m_listings)
        releaseOnThreads(std::move(listing.current.products));
    m_listings.clear();
    for (QList<Product> &products : m_keyOrdered)
        releaseOnThreads(std::move(products));
    m_keyOrdered.clear();
    m_recent.clear();
    m_indexWatch = std::make_unique<QObject>();
    m_indexedBox = current;
    QObject::connect(current.get(), &Box::changed, m_indexWatch.get(), [this](const BoxEvent &event) {
        m_recent.remove(event.key);
        if (m_indexed) {
            for (FieldIndex *index : {&m_byBarcode, &m_byName}) {
                index->remove(event.key);
                if (!event.deleted)
                    index->add(event.key, event.value);
            }
        }
        // Only noted here: a batch writes many entries, and the listing takes them all at once
        // when it is next asked for.
        for (auto it = m_listings.begin(); it != m_listings.end(); ++it) {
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
    ensureWatch();
    if (m_indexed)
        return;
    // The two fields alone, read from the stored bytes of the entries not read yet: the indexes
    // never make the box decode its records.
    static const QStringList kIndexed{u"barcode"_s, u"name"_s};
    const std::shared_ptr<Box> current = box();
    std::vector<StoredEntry> entries = storedEntries(*current, QString());
    forEachSlice(entries.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            StoredEntry &entry = entries[i];
            if (entry.encoded.isNull())
                continue;
            try {
                entry.value = current->decodeStoredFields(entry.encoded, kIndexed).value_or(QVariantMap());
            } catch (const std::exception &e) {
                qCWarning(lcLocalRecords) << "left out unreadable entry" << entry.key << "of" << current->name() << ":"
                                          << e.what();
            }
        }
    }, kDecodeSlice);
    for (const StoredEntry &entry : entries) {
        if (!entry.value.isValid())
            continue;  // unreadable: no listing holds it either
        m_byBarcode.add(entry.key, entry.value);
        m_byName.add(entry.key, entry.value);
    }
    m_indexed = true;
}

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
    std::sort(keys.begin(), keys.end());
    for (const QString &key : std::as_const(keys)) {
        const std::optional<Product> product = get(shopId, key.mid(prefix.size()));
        if (product && _listed(*product, shopId, {}))
            return product;
    }
    return std::nullopt;
}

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

void ProductLocalStorage::makeWhole(const QString &shopId, ShopListing &listing) const
{
    const std::shared_ptr<Box> current = box();
    const QString prefix = shopId + u'_';
    // The shop's entries as the box holds them: the ones not read yet stay bytes in the box, and
    // are read here straight into their products, so the box never builds a map of them (a map
    // per product cost several times the product, and a start after 300,000 of them spent its
    // time making and zeroing that memory).
    const std::vector<StoredEntry> run = storedEntries(*current, prefix);

    // The order comes first, from the creation times as stored (an entry whose time is stored
    // otherwise is decoded for it); each entry is then decoded straight into its place, on
    // several threads. A catalogue of 300,000 is hundreds of megabytes of records: they are
    // written once, where they stay.
    struct Place {
        qsizetype entry;
        Timestamp createdAt;
    };
    std::vector<std::optional<Timestamp>> storedTimes(run.size());
    forEachSlice(run.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            storedTimes[i] = storedCreatedAt(*current, run[i]);
    }, kDecodeSlice);
    std::vector<Place> places;
    places.reserve(run.size());
    QHash<qsizetype, Product> decodedEarly;
    for (std::size_t i = 0; i < run.size(); ++i) {
        const auto n = static_cast<qsizetype>(i);
        if (storedTimes[i]) {
            places.push_back(Place{n, *storedTimes[i]});
            continue;
        }
        std::optional<Product> product = decodeStoredEntry(*current, run[i], prefix.size());
        if (!product || !_listed(*product, shopId, {}))
            continue;
        places.push_back(Place{n, product->createdAt});
        decodedEarly.insert(n, std::move(*product));
    }
    // Taken in key order, so equal creation times stay in id order.
    std::stable_sort(places.begin(), places.end(),
                     [](const Place &a, const Place &b) { return a.createdAt > b.createdAt; });
    QList<Product> products = listOfDefaults(static_cast<qsizetype>(places.size()));
    std::vector<char> kept(places.size(), 0);
    Product *slots = products.data();
    forEachSlice(places.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t n = begin; n < end; ++n) {
            const qsizetype i = places[n].entry;
            if (const auto early = decodedEarly.constFind(i); early != decodedEarly.cend()) {
                slots[n] = *early;
                kept[n] = 1;
                continue;
            }
            std::optional<Product> product =
                decodeStoredEntry(*current, run[static_cast<std::size_t>(i)], prefix.size());
            if (product && _listed(*product, shopId, {})) {
                slots[n] = std::move(*product);
                kept[n] = 1;
            }
        }
    }, kDecodeSlice);
    // Deleted and unreadable entries leave their places; the others keep their order. Where each
    // entry of the run landed gives the key order for free: the run came in key order.
    listing.placed.clear();
    listing.placed.reserve(products.size());
    std::vector<qsizetype> positionOfEntry(run.size(), -1);
    qsizetype out = 0;
    for (qsizetype n = 0; n < products.size(); ++n) {
        if (!kept[static_cast<std::size_t>(n)])
            continue;
        const auto entry = static_cast<std::size_t>(places[static_cast<std::size_t>(n)].entry);
        listing.placed.insert(run[entry].key, slots[n].createdAt);
        positionOfEntry[entry] = out;
        if (out != n)
            slots[out] = std::move(slots[n]);
        ++out;
    }
    products.resize(out);
    listing.keyOrder.clear();
    listing.keyOrder.reserve(static_cast<std::size_t>(out));
    for (const qsizetype position : positionOfEntry) {
        if (position >= 0)
            listing.keyOrder.push_back(position);
    }
    listing.keyOrderKnown = true;
    listing.current = Listing{std::move(products), m_nextVersion++, std::nullopt, {}};
    listing.changedKeys.clear();
}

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
    listing.keyOrderKnown = false;
    listing.keyOrder = {};

    // Where each changed entry stood, found by its creation time and id in the ordered listing.
    QList<ListedMove> moves;
    QList<qsizetype> leaving;
    QList<Product> arriving;
    for (const QString &key : std::as_const(listing.changedKeys)) {
        ListedMove move{key.mid(prefix.size()), -1, -1};
        if (const auto placed = listing.placed.constFind(key); placed != listing.placed.cend()) {
            Product probe;
            probe.createdAt = *placed;
            probe.id = move.id;
            const auto at = std::lower_bound(before.cbegin(), before.cend(), probe, newerFirst);
            if (at != before.cend() && at->id == move.id) {
                move.previousPosition = at - before.cbegin();
                leaving.append(move.previousPosition);
            }
            listing.placed.erase(placed);
        }
        if (const QVariant stored = storedValue(*current, key); stored.isValid()) {
            std::optional<Product> product = decodeEntry(*current, key, stored, prefix.size());
            if (product && _listed(*product, shopId, {})) {
                listing.placed.insert(key, product->createdAt);
                arriving.append(std::move(*product));
            }
        }
        if (move.previousPosition >= 0 || listing.placed.contains(key))
            moves.append(std::move(move));
    }
    listing.changedKeys.clear();
    std::sort(leaving.begin(), leaving.end());
    std::sort(arriving.begin(), arriving.end(), newerFirst);

    // One pass: the unchanged entries are copied in their order, the arriving ones merged in.
    QList<Product> after;
    after.reserve(before.size() - leaving.size() + arriving.size());
    QHash<QString, qsizetype> arrivedAt;
    arrivedAt.reserve(arriving.size());
    qsizetype next = 0;
    qsizetype skip = 0;
    for (qsizetype i = 0; i <= before.size(); ++i) {
        while (next < arriving.size() && (i == before.size() || newerFirst(arriving[next], before[i]))) {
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
    listing.current = Listing{std::move(after), m_nextVersion++, previous, std::move(moves)};
}

ProductLocalStorage::Listing ProductLocalStorage::listedNewestFirst(const QString &shopId) const
{
    return upToDate(shopId).current;
}

QList<Product> ProductLocalStorage::getAll(const QString &shopId) const
{
    ensureWatch();
    if (const auto kept = m_keyOrdered.constFind(shopId); kept != m_keyOrdered.cend())
        return *kept;
    const ShopListing &shop = upToDate(shopId);
    const QList<Product> &listed = shop.current.products;
    // A listing made whole knows its key order; after changes it is sorted again, by id, which is
    // the key order within one shop.
    std::vector<qsizetype> order;
    if (shop.keyOrderKnown && shop.keyOrder.size() == static_cast<std::size_t>(listed.size())) {
        order = shop.keyOrder;
    } else {
        order.resize(static_cast<std::size_t>(listed.size()));
        for (qsizetype i = 0; i < listed.size(); ++i)
            order[static_cast<std::size_t>(i)] = i;
        std::sort(order.begin(), order.end(), [&listed](qsizetype a, qsizetype b) { return listed[a].id < listed[b].id; });
    }
    // Copied on several threads, into places made first, as the listing itself is made.
    QList<Product> byKey = listOfDefaults(listed.size());
    Product *into = byKey.data();
    forEachSlice(order.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            into[i] = listed[order[i]];
    }, kDecodeSlice);
    m_keyOrdered.insert(shopId, byKey);
    return byKey;
}

void ProductLocalStorage::forEachListedUnordered(const QString &shopId,
                                                 const std::function<void(const Product &)> &visit) const
{
    for (const Product &product : upToDate(shopId).current.products)
        visit(product);
}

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
    // Four fields of each entry, read from its stored bytes where the box has not read it, on
    // several threads; an entry whose keys don't read plainly is decoded whole.
    static const QStringList kKeyFields{u"barcode"_s, u"createdAt"_s, u"isDeleted"_s, u"name"_s};
    std::vector<StoredEntry> run = storedEntries(*current, prefix);
    std::vector<std::optional<ListedKeys>> found(run.size());
    forEachSlice(run.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            StoredEntry &entry = run[i];
            ListedKeys keys;
            keys.id = entry.key.mid(prefix.size());
            if (DataValidator::isUuidFormat(keys.id))
                continue;
            QVariantMap stored;
            if (!entry.encoded.isNull()) {
                try {
                    stored = current->decodeStoredFields(entry.encoded, kKeyFields).value_or(QVariantMap());
                } catch (const std::exception &) {
                    // Damaged bytes: the whole decode below leaves the entry out with its reason.
                }
            } else if (entry.value.typeId() == QMetaType::QVariantMap) {
                // The stored map shares its data with the box: reading four of its values copies nothing.
                stored = entry.value.toMap();
            }
            const QVariant name = stored.value(u"name"_s);
            const QVariant barcode = stored.value(u"barcode"_s);
            const QVariant createdAt = stored.value(u"createdAt"_s);
            const QVariant deleted = stored.value(u"isDeleted"_s);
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
                const std::optional<Product> product = decodeStoredEntry(*current, entry, prefix.size());
                if (!product || !_listed(*product, shopId, {}))
                    continue;
                keys = ListedKeys{keys.id, product->name, product->barcode, product->createdAt};
            }
            found[i] = std::move(keys);
        }
    }, kDecodeSlice);
    for (const std::optional<ListedKeys> &keys : found) {
        if (keys)
            visit(*keys);
    }
}

std::optional<Product> ProductLocalStorage::findByBarcode(const QString &shopId, const QString &barcode) const
{
    if (barcode.isEmpty())
        return std::nullopt;
    ensureIndexes();
    return firstListed(m_byBarcode, shopId, barcode);
}

bool ProductLocalStorage::hasListedName(const QString &shopId, const QString &name) const
{
    ensureIndexes();
    return firstListed(m_byName, shopId, nameKey(name)).has_value();
}

} // namespace norvale
