#include "core/services/product_local_storage.h"

#include "core/base/parallel_slices.h"
#include "core/validators/data_validator.h"

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QString storedBarcode(const QVariantMap &stored)
{
    const QVariant barcode = stored.value(u"barcode"_s);
    return barcode.typeId() == QMetaType::QString ? barcode.toString() : QString();
}

QString storedNameKey(const QVariantMap &stored)
{
    const QVariant name = stored.value(u"name"_s);
    return ProductLocalStorage::nameKey(name.typeId() == QMetaType::QString ? name.toString() : u"Unnamed Product"_s);
}

} // namespace

void ProductLocalStorage::FieldIndex::add(const QString &key, const QVariant &stored)
{
    const QString value = valueOf(stored.toMap());
    if (value.isEmpty())
        return;
    keysByValue[value].insert(key);
    valueByKey.insert(key, value);
}

void ProductLocalStorage::FieldIndex::remove(const QString &key)
{
    const auto it = valueByKey.constFind(key);
    if (it == valueByKey.cend())
        return;
    const auto keys = keysByValue.find(*it);
    if (keys != keysByValue.end()) {
        keys->remove(key);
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
    m_decoded.clear();
    m_listed.clear();
    m_wholeShops.clear();
    m_changedKeys.clear();
    m_indexWatch = std::make_unique<QObject>();
    m_indexedBox = current;
    QObject::connect(current.get(), &Box::changed, m_indexWatch.get(), [this](const BoxEvent &event) {
        if (m_indexed) {
            for (FieldIndex *index : {&m_byBarcode, &m_byName}) {
                index->remove(event.key);
                if (!event.deleted)
                    index->add(event.key, event.value);
            }
        }
        m_decoded.remove(event.key);
        if (!m_wholeShops.isEmpty())
            m_changedKeys.insert(event.key);
        for (auto it = m_listed.begin(); it != m_listed.end();) {
            if (event.key.startsWith(it.key() + u'_'))
                it = m_listed.erase(it);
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
    const QMap<QString, QVariant> &entries = box()->entries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        m_byBarcode.add(it.key(), it.value());
        m_byName.add(it.key(), it.value());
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

QList<QMap<QString, QVariant>::const_iterator> ProductLocalStorage::decodedRun(const QString &shopId) const
{
    const std::shared_ptr<Box> current = box();
    const QString prefix = shopId + u'_';
    const QMap<QString, QVariant> &entries = current->entries();
    // Keys are in ascending order: the shop's entries are one run starting at its prefix.
    QList<QMap<QString, QVariant>::const_iterator> run;
    for (auto it = entries.lowerBound(prefix); it != entries.cend() && it.key().startsWith(prefix); ++it)
        run.append(it);

    // The entries not decoded yet become products on several threads: at a start, that is the
    // whole catalogue of the shop.
    QList<qsizetype> missing;
    for (qsizetype i = 0; i < run.size(); ++i) {
        if (!m_decoded.contains(run.at(i).key()))
            missing.append(i);
    }
    const auto decode = [&run, &prefix, &current](qsizetype i) -> std::optional<Product> {
        const auto it = run.at(i);
        try {
            return ProductForm::codec.fromStored(records::copyOf(it.value(), records::CopyForm::shallow),
                                                 it.key().mid(prefix.size()));
        } catch (const std::exception &e) {
            qCWarning(lcLocalRecords) << "left out unreadable entry" << it.key() << "of" << current->name() << ":" << e.what();
            return std::nullopt;
        }
    };
    std::vector<std::optional<Product>> decoded(static_cast<std::size_t>(missing.size()));
    forEachSlice(decoded.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t n = begin; n < end; ++n)
            decoded[n] = decode(missing.at(static_cast<qsizetype>(n)));
    }, kDecodeSlice);
    m_decoded.reserve(m_decoded.size() + missing.size());
    for (qsizetype n = 0; n < missing.size(); ++n)
        m_decoded.emplace(run.at(missing.at(n)).key(), std::move(decoded[static_cast<std::size_t>(n)]));
    m_wholeShops.insert(shopId);
    m_changedKeys.removeIf([&prefix](const QString &key) { return key.startsWith(prefix); });
    return run;
}

QList<Product> ProductLocalStorage::getAll(const QString &shopId) const
{
    ensureWatch();
    if (const auto kept = m_listed.constFind(shopId); kept != m_listed.cend())
        return *kept;
    const QList<QMap<QString, QVariant>::const_iterator> run = decodedRun(shopId);
    QList<Product> listed;
    listed.reserve(run.size());
    for (const auto &it : run) {
        const std::optional<Product> &product = *m_decoded.constFind(it.key());
        if (product && _listed(*product, shopId, {}))
            listed.append(*product);
    }
    m_listed.insert(shopId, listed);
    return listed;
}

void ProductLocalStorage::forEachListedUnordered(const QString &shopId,
                                                 const std::function<void(const Product &)> &visit) const
{
    ensureWatch();
    const QString prefix = shopId + u'_';
    if (!m_wholeShops.contains(shopId)) {
        for (const auto &it : decodedRun(shopId)) {
            const std::optional<Product> &product = *m_decoded.constFind(it.key());
            if (product && _listed(*product, shopId, {}))
                visit(*product);
        }
        return;
    }
    // Only what changed since is read from the box again; a key that left it stays out.
    const std::shared_ptr<Box> current = box();
    const QMap<QString, QVariant> &entries = current->entries();
    for (auto key = m_changedKeys.begin(); key != m_changedKeys.end();) {
        if (!key->startsWith(prefix)) {
            ++key;
            continue;
        }
        if (const auto entry = entries.constFind(*key); entry != entries.cend()) {
            std::optional<Product> product;
            try {
                product = ProductForm::codec.fromStored(records::copyOf(entry.value(), records::CopyForm::shallow),
                                                        key->mid(prefix.size()));
            } catch (const std::exception &e) {
                qCWarning(lcLocalRecords) << "left out unreadable entry" << *key << "of" << current->name() << ":"
                                          << e.what();
            }
            m_decoded.insert(*key, product);
        }
        key = m_changedKeys.erase(key);
    }
    for (auto it = m_decoded.cbegin(); it != m_decoded.cend(); ++it) {
        if (it.value() && it.key().startsWith(prefix) && _listed(*it.value(), shopId, {}))
            visit(*it.value());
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
