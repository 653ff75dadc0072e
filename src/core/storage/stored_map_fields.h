#pragma once

#include "core/storage/box_store.h"
#include "core/storage/box_value_codec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>

#include <functional>
#include <optional>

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

// Reads stored bytes (as a box's forEachStored gives them, or this codec's) item by item, in one
// pass: a record's reader walks its map's fields in stored order, reads the values it needs where
// they lie and steps over the others, so no byte is walked twice and no map of the record is built
// on the way. A value read is the one decodeStored gives for that item's own bytes. Each form
// asked for that is not the next item's answers none and reads nothing, so the reader can take the
// item another way. Throws BoxStoreError (CorruptValue) for damaged bytes. One per thread; any
// number may read at once. The bytes must outlive it.
class StoredItemReader {
public:
    StoredItemReader(const BoxValueCodec &codec, const QByteArray &bytes);
    StoredItemReader(const Box &box, const QByteArray &bytes) : StoredItemReader(box.codec(), bytes) {}

    // Where the next item starts, to come back to it with rewind.
    qsizetype position() const { return m_pos - m_begin; }
    void rewind(qsizetype position) { m_pos = m_begin + position; }

    // A map (its entry count) or a list (its element count) of definite length, its head read: the
    // entries or elements come next.
    std::optional<qsizetype> enterMap();
    std::optional<qsizetype> enterList();
    // A definite text, as a map's name: its UTF-8 bytes, checked. They point into the bytes read.
    std::optional<QByteArrayView> name();
    // An integer of 64 bits or a float, as a double (as decodeStored's number would give it).
    std::optional<double> number();
    // The next item whole, as decodeStored reads it.
    QVariant value();
    // Steps over the next item.
    void skip();

    // The text of a name, shared with the names of the maps this thread decodes.
    static QString sharedName(QByteArrayView utf8);

private:
    std::optional<qsizetype> enter(int major);

    const BoxValueCodec *m_codec;
    const char *m_begin;
    const char *m_pos;
    const char *m_end;
};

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
