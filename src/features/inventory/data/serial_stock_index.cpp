/*
 * Keeps two maps per shop: box key to product id, and product id to its serials by box key. A
 * shop's maps are filled by one scan of the box at the first question about it; from then on the
 * box's change signal replaces or drops single entries. A box has to be followed first, because a
 * shop asked about without a live one stays empty until follow takes up a box.
 */
#include "features/inventory/data/serial_stock_index.h"

#include "core/storage/box_store.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSerialIndex, "norvale.inventory.serial_index")

namespace norvale {

SerialStockIndex::SerialStockIndex(const Clock &clock) : m_clock(clock) {}

SerialStockIndex::~SerialStockIndex()
{
    // The lambda connected in follow holds this, so the connection must not outlive the index.
    QObject::disconnect(m_connection);
}

void SerialStockIndex::follow(const std::shared_ptr<Box> &box)
{
    // Following the same box again keeps what is already decoded.
    if (!box || box == m_followed.lock())
        return;
    QObject::disconnect(m_connection);
    m_shops.clear();
    m_followed = box;
    m_connection = QObject::connect(box.get(), &Box::changed, box.get(), [this](const BoxEvent &event) { apply(event); });
}

// The reference holds only until m_shops next changes, since a QHash may move its entries when it
// grows.
SerialStockIndex::Shop &SerialStockIndex::built(const QString &shopId)
{
    if (const auto it = m_shops.find(shopId); it != m_shops.end())
        return *it;
    Shop &shop = m_shops[shopId];
    const std::shared_ptr<Box> box = m_followed.lock();
    if (!box)
        return shop;
    // The underscore keeps shops apart: s12_a does not start with s1_.
    const QString prefix = shopId + u'_';
    for (const QString &key : box->keys()) {
        if (!key.startsWith(prefix))
            continue;
        try {
            insert(shop, shopId, key, box->get(key).toMap());
        } catch (const std::exception &e) {
            qCWarning(lcSerialIndex) << "stored serial" << key << "unreadable:" << e.what();
        }
    }
    return shop;
}

void SerialStockIndex::insert(Shop &shop, const QString &shopId, const QString &key, const QVariantMap &stored)
{
    try {
        // For shop s1 the key s1_a7 gives a7, passed on only when the stored map has no id of its
        // own.
        const QString id = key.mid(shopId.size() + 1);
        SerialNumber serial = SerialNumber::fromMap(stored, stored.contains(u"id"_s) ? std::nullopt : std::optional(id),
                                                    m_clock);
        shop.productOfKey.insert(key, serial.productId);
        shop.byProduct[serial.productId].insert(key, std::move(serial));
    } catch (const std::exception &e) {
        qCWarning(lcSerialIndex) << "stored serial" << key << "left out:" << e.what();
    }
}

void SerialStockIndex::removeKey(Shop &shop, const QString &key)
{
    const auto it = shop.productOfKey.find(key);
    if (it == shop.productOfKey.end())
        return;
    if (const auto product = shop.byProduct.find(*it); product != shop.byProduct.end()) {
        product->remove(key);
        if (product->isEmpty())
            shop.byProduct.erase(product);
    }
    shop.productOfKey.erase(it);
}

void SerialStockIndex::apply(const BoxEvent &event)
{
    // A shop not built yet is passed over; its first question will read the box as it is then.
    for (auto it = m_shops.begin(); it != m_shops.end(); ++it) {
        if (!event.key.startsWith(it.key() + u'_'))
            continue;
        // The old entry goes first because the new value may name another product, and the serial
        // would then be listed under both.
        removeKey(*it, event.key);
        if (!event.deleted)
            insert(*it, it.key(), event.key, event.value.toMap());
        return;
    }
}

qsizetype SerialStockIndex::size(const QString &shopId)
{
    return built(shopId).productOfKey.size();
}

QList<SerialNumber> SerialStockIndex::ofProduct(const QString &shopId, const QString &productId)
{
    const Shop &shop = built(shopId);
    const auto it = shop.byProduct.constFind(productId);
    return it == shop.byProduct.cend() ? QList<SerialNumber>() : it->values();
}

} // namespace norvale
