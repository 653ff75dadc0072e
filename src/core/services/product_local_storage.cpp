#include "core/services/product_local_storage.h"

#include "core/validators/data_validator.h"

#include <algorithm>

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

void ProductLocalStorage::ensureIndexes() const
{
    const std::shared_ptr<Box> current = box();
    if (m_indexWatch && m_indexedBox.lock() == current)
        return;
    // A reopened box is another object: index it afresh.
    for (FieldIndex *index : {&m_byBarcode, &m_byName}) {
        index->keysByValue.clear();
        index->valueByKey.clear();
    }
    m_decoded.clear();
    m_listed.clear();
    m_indexWatch = std::make_unique<QObject>();
    m_indexedBox = current;
    const QMap<QString, QVariant> &entries = current->entries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        m_byBarcode.add(it.key(), it.value());
        m_byName.add(it.key(), it.value());
    }
    QObject::connect(current.get(), &Box::changed, m_indexWatch.get(), [this](const BoxEvent &event) {
        for (FieldIndex *index : {&m_byBarcode, &m_byName}) {
            index->remove(event.key);
            if (!event.deleted)
                index->add(event.key, event.value);
        }
        m_decoded.remove(event.key);
        for (auto it = m_listed.begin(); it != m_listed.end();) {
            if (event.key.startsWith(it.key() + u'_'))
                it = m_listed.erase(it);
            else
                ++it;
        }
    });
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

QList<Product> ProductLocalStorage::getAll(const QString &shopId) const
{
    ensureIndexes();
    if (const auto kept = m_listed.constFind(shopId); kept != m_listed.cend())
        return *kept;
    const std::shared_ptr<Box> current = box();
    const QString prefix = shopId + u'_';
    QList<Product> listed;
    const QMap<QString, QVariant> &entries = current->entries();
    // Keys are in ascending order: the shop's entries are one run starting at its prefix.
    for (auto it = entries.lowerBound(prefix); it != entries.cend() && it.key().startsWith(prefix); ++it) {
        auto decoded = m_decoded.find(it.key());
        if (decoded == m_decoded.end()) {
            std::optional<Product> product;
            try {
                product = ProductForm::codec.fromStored(records::copyOf(it.value(), records::CopyForm::shallow),
                                                        it.key().mid(prefix.size()));
            } catch (const std::exception &e) {
                qCWarning(lcLocalRecords) << "left out unreadable entry" << it.key() << "of" << current->name() << ":" << e.what();
            }
            decoded = m_decoded.insert(it.key(), std::move(product));
        }
        if (*decoded && _listed(**decoded, shopId, {}))
            listed.append(**decoded);
    }
    m_listed.insert(shopId, listed);
    return listed;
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
