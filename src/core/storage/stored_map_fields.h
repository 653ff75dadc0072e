#pragma once

#include "core/storage/box_store.h"
#include "core/storage/box_value_codec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>

#include <functional>

namespace norvale {

// Hands each field of a stored map to `visit` as (its name in UTF-8, its value), in stored order,
// without building the map: a reader that turns records into a type of its own skips the map's
// nodes and names, most of what decoding a record costs. `decodeItem` reads one value from its
// own bytes. False when the value is no map with text names (a whole decode then reads what it
// is); `visit` may have been given some fields by then. Throws BoxStoreError (CorruptValue) for
// damaged bytes, as a whole decode does. Safe on several threads when `decodeItem` is.
bool forEachStoredMapField(const QByteArray &bytes, const std::function<QVariant(const QByteArray &item)> &decodeItem,
                           const std::function<void(QByteArrayView name, const QVariant &value)> &visit);

// The same, each value given as its own stored bytes (a whole value that decodeStored, this
// function or forEachStoredListItem reads), so a reader can walk a nested map or list without
// building it. The bytes point into `bytes` and live as long as it does.
bool forEachStoredMapItem(const QByteArray &bytes, const std::function<void(QByteArrayView name, const QByteArray &item)> &visit);

// Hands each element of a stored list to `visit` as its own stored bytes, in order; `begin`, when
// given, learns their count first. False when the value is no list of definite length (nothing
// was visited then). Throws BoxStoreError (CorruptValue) for damaged bytes. Safe on several
// threads.
bool forEachStoredListItem(const QByteArray &bytes, const std::function<void(const QByteArray &item)> &visit,
                           const std::function<void(qsizetype count)> &begin = {});

// The fields of bytes a box's forEachStored gave, each value as the box decodes it.
inline bool forEachStoredField(const Box &box, const QByteArray &encoded,
                               const std::function<void(QByteArrayView name, const QVariant &value)> &visit)
{
    return forEachStoredMapField(encoded, [&box](const QByteArray &item) { return box.decodeStored(item); }, visit);
}

// The same for bytes of this codec.
inline bool forEachStoredField(const BoxValueCodec &codec, const QByteArray &encoded,
                               const std::function<void(QByteArrayView name, const QVariant &value)> &visit)
{
    return forEachStoredMapField(encoded, [&codec](const QByteArray &item) { return codec.decode(item); }, visit);
}

} // namespace norvale
