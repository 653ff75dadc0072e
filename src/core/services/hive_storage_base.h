#pragma once

#include "core/storage/box_store.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace norvale {

// Helpers of the typed stores: key selection by shop and deep casting of stored maps.
class HiveStorageBase {
public:
    HiveStorageBase() = delete;

    // The box's keys that begin with the shop id followed by "_", in ascending order. The "_" is
    // part of the test, so shop "ab" never sees the keys of shop "abc".
    static QStringList keysForShop(const Box &box, const QString &shopId);

    // A new text-keyed map: every key in its text form, every value through _deepCastValue, so
    // maps inside lists inside lists come out text-keyed too. Throws FormatError when `map` is not
    // a map.
    static QVariantMap deepCastMap(const QVariant &map);

private:
    static QVariant _deepCastValue(const QVariant &value);
};

} // namespace norvale
