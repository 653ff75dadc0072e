#pragma once

#include "features/inventory/domain/serial_number.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QString>

#include <memory>
#include <optional>

namespace norvale {

class Box;
struct BoxEvent;
class Clock;

// The shop's stored serials by product, decoded once and kept in step with the box "serial_numbers"
// entry by entry as it changes, so the point-of-sale dialog finds a product's units without
// decoding every serial of the shop.
class SerialStockIndex {
public:
    explicit SerialStockIndex(const Clock &clock);
    ~SerialStockIndex();
    SerialStockIndex(const SerialStockIndex &) = delete;
    SerialStockIndex &operator=(const SerialStockIndex &) = delete;

    // Follows `box` from now on; a box other than the one followed so far (reopened, say) starts
    // the index afresh. A shop is read whole from the box at its first question.
    void follow(const std::shared_ptr<Box> &box);
    // How many serials the shop holds here.
    qsizetype size(const QString &shopId);
    // The product's serials in the box's key order.
    QList<SerialNumber> ofProduct(const QString &shopId, const QString &productId);

private:
    struct Shop {
        QHash<QString, QString> productOfKey;
        QHash<QString, QMap<QString, SerialNumber>> byProduct;
    };

    Shop &built(const QString &shopId);
    void apply(const BoxEvent &event);
    void insert(Shop &shop, const QString &shopId, const QString &key, const QVariantMap &stored);
    void removeKey(Shop &shop, const QString &key);

    const Clock &m_clock;
    QHash<QString, Shop> m_shops;
    std::weak_ptr<Box> m_followed;
    QMetaObject::Connection m_connection;
};

} // namespace norvale
