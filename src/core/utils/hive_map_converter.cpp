#include "core/utils/hive_map_converter.h"

#include <QAssociativeIterable>
#include <QCborMap>
#include <QCborValue>
#include <QJsonObject>
#include <QJsonValue>

namespace norvale {

bool HiveMapConverter::isMap(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QJsonObject:
        return true;
    case QMetaType::QCborMap:
        return true;
    case QMetaType::QCborValue:
        return value.value<QCborValue>().isMap();
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return false;
    default:
        return value.isValid() && value.canView<QAssociativeIterable>();
    }
}

bool HiveMapConverter::isList(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList;
}

QString HiveMapConverter::keyText(const QVariant &key)
{
    if (key.typeId() == QMetaType::QString)
        return key.toString();
    if (key.typeId() == QMetaType::QCborValue) {
        const QCborValue cbor = key.value<QCborValue>();
        if (cbor.isString())
            return cbor.toString();
        if (cbor.isInteger())
            return QString::number(cbor.toInteger());
        return cbor.toDiagnosticNotation();
    }
    return key.toString();
}

void HiveMapConverter::forEachEntry(const QVariant &map,
                                    const std::function<void(const QString &, const QVariant &)> &visit)
{
    switch (map.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap source = map.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            visit(it.key(), it.value());
        return;
    }
    case QMetaType::QVariantHash: {
        const QVariantHash source = map.toHash();
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            visit(it.key(), it.value());
        return;
    }
    case QMetaType::QJsonObject: {
        const QJsonObject source = map.toJsonObject();
        for (auto it = source.begin(); it != source.end(); ++it)
            visit(it.key(), it.value().toVariant());
        return;
    }
    case QMetaType::QCborMap:
    case QMetaType::QCborValue: {
        const QCborMap source = map.typeId() == QMetaType::QCborMap ? map.value<QCborMap>()
                                                                    : map.value<QCborValue>().toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            visit(keyText(QVariant::fromValue(it.key())), it.value().toVariant());
        return;
    }
    default:
        break;
    }
    if (!isMap(map))
        return;
    const QAssociativeIterable iterable = map.value<QAssociativeIterable>();
    for (auto it = iterable.begin(); it != iterable.end(); ++it)
        visit(keyText(it.key()), it.value());
}

QVariantMap HiveMapConverter::deepConvert(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    QVariantMap out;
    forEachEntry(value, [&out](const QString &key, const QVariant &entry) {
        if (isMap(entry))
            out.insert(key, deepConvert(entry));
        else if (isList(entry))
            out.insert(key, _convertList(entry.toList()));
        else
            out.insert(key, entry);
    });
    return out;
}

QVariantList HiveMapConverter::_convertList(const QVariantList &list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const QVariant &element : list)
        out.append(isMap(element) ? QVariant(deepConvert(element)) : element);
    return out;
}

} // namespace norvale
