#pragma once

#include "features/products/domain/product.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <optional>

namespace norvale {

// Reads a stored product map one field at a time, as Product::fromMap reads it whole, for a
// reader that walks the stored bytes without building the map: the same rules and errors, field
// by field. A name given twice counts with its last value, as in a map.
class ProductFieldReader {
public:
    ProductFieldReader();
    // A name that is no field of a product is passed over. Throws FormatError as fromMap.
    void field(const QString &name, const QVariant &value);
    // The same, the name given as its UTF-8 bytes (nothing is made of a name passed over).
    void field(QByteArrayView utf8Name, const QVariant &value);
    // `id` wins over the map's "id"; missing creation and change times read as `clock`'s now.
    Product finish(const std::optional<QString> &id = std::nullopt, const Clock &clock = Clock::system());

private:
    void apply(int key, const QString &name, const QVariant &value);

    Product m_product;
    std::optional<Timestamp> m_createdAt;
    std::optional<Timestamp> m_updatedAt;
    std::optional<QString> m_mapId;
};

} // namespace norvale
