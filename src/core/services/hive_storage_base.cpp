/*
 * Selects a shop's keys from a sorted box and rebuilds stored maps with text keys. deepCastMap and
 * _deepCastValue call each other until they reach values that are neither map nor list.
 */
#include "core/services/hive_storage_base.h"

#include "core/base/app_error.h"
#include "core/utils/hive_map_converter.h"

using namespace Qt::StringLiterals;

namespace norvale {

QStringList HiveStorageBase::keysForShop(const Box &box, const QString &shopId)
{
    // For shop "ab" the prefix is "ab_": the run takes "ab_1" and "ab_2" and ends at "abc_1",
    // which sorts after them.
    const QString prefix = shopId + u"_"_s;
    QStringList keys;
    const QMap<QString, QVariant> &entries = box.entries();
    // Keys are kept in ascending order, so the shop's keys are one run starting at the prefix.
    for (auto it = entries.lowerBound(prefix); it != entries.cend() && it.key().startsWith(prefix); ++it)
        keys.append(it.key());
    return keys;
}

QVariantMap HiveStorageBase::deepCastMap(const QVariant &map)
{
    // Only the outermost value can fail here, since _deepCastValue tests nested values before
    // passing them on.
    if (!HiveMapConverter::isMap(map))
        throw FormatError(u"expected a map, found "_s + QString::fromLatin1(map.typeName() ? map.typeName() : "nothing"));
    QVariantMap out;
    HiveMapConverter::forEachEntry(map, [&out](const QString &key, const QVariant &value) {
        out.insert(key, _deepCastValue(value));
    });
    return out;
}

QVariant HiveStorageBase::_deepCastValue(const QVariant &value)
{
    if (HiveMapConverter::isMap(value))
        return deepCastMap(value);
    if (HiveMapConverter::isList(value)) {
        const QVariantList source = value.toList();
        QVariantList out;
        out.reserve(source.size());
        for (const QVariant &element : source)
            out.append(_deepCastValue(element));
        return out;
    }
    return value;
}

} // namespace norvale
