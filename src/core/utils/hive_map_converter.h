#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace norvale {

// Turns stored maps into the text-keyed maps that record readers expect. A map here is any
// associative value a QVariant can hold (QVariantMap, QVariantHash, QCborMap, QJsonObject, a QMap
// with integer keys, ...); a list is a QVariantList.
class HiveMapConverter {
public:
    HiveMapConverter() = delete;

    // A QVariantMap (text keys, values of any type, as the application builds them) comes back
    // as it is, sharing its data; any other map becomes a new text-keyed map whose nested maps go
    // through deepConvert and whose lists go through _convertList; anything that is not a map,
    // an invalid value included, gives an empty map. Never throws.
    static QVariantMap deepConvert(const QVariant &value);

    // True for every associative value (see above).
    static bool isMap(const QVariant &value);
    static bool isList(const QVariant &value);
    // Calls `visit` with each entry of a map value, the key in its text form. Does nothing for a
    // value that is not a map.
    static void forEachEntry(const QVariant &map, const std::function<void(const QString &, const QVariant &)> &visit);
    // The text form of a map key: text as it is, integers in decimal.
    static QString keyText(const QVariant &key);

private:
    // Maps inside the list are converted; every other element, nested lists included, stays.
    static QVariantList _convertList(const QVariantList &list);
};

} // namespace norvale
