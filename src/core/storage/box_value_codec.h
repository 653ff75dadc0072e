#pragma once

#include <QByteArray>
#include <QCborArray>
#include <QCborStreamWriter>
#include <QCborValue>
#include <QVariant>

#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace norvale {

// Turns a stored value of a custom type into plain CBOR and back. An adapter is registered under
// a numeric type id; the id is what the file keeps, so it never changes once data exists.
class BoxValueAdapter {
public:
    virtual ~BoxValueAdapter() = default;
    virtual int typeId() const = 0;          // the id kept on disk
    virtual int metaTypeId() const = 0;      // the QMetaType of the values it handles
    virtual QCborArray write(const QVariant &value) const = 0;
    // Throws BoxStoreError (InvalidValue) when the fields are not a valid value.
    virtual QVariant read(const QCborArray &fields) const = 0;
};

// Lays out a map of plain fields (text, integers, bools, null) as the bytes BoxValueCodec::encode
// gives for the same map, one field at a time: a writer of many records of one shape (the sync
// queue writes hundreds per sale) spares the codec's walk over a map it has just built, and can
// hand in text it already holds as UTF-8. The fields must come in the map's order (ascending keys),
// each as its key() and then one value.
class BoxMapWriter {
public:
    explicit BoxMapWriter(qsizetype reserve = 256);
    // The next field's name.
    void key(QStringView name);
    void text(QStringView text);
    // Text given as its UTF-8 bytes, which must be valid UTF-8.
    void utf8Text(QByteArrayView utf8);
    void integer(qint64 n);
    void boolean(bool b);
    void null();
    // The map's bytes, its head counting the fields written.
    QByteArray take();

private:
    QByteArray m_bytes;
    quint64 m_fields = 0;
};

// Encodes box values (maps, lists, text, integers, doubles, bools, null, bytes and adapted types)
// as CBOR. Integers stay integers and doubles stay doubles: 1 and 1.0 read back as they were.
class BoxValueCodec {
public:
    // CBOR tag of an adapted value is kAdapterTagBase + its type id.
    static constexpr quint64 kAdapterTagBase = 0x4E560000;  // "NV" in the high bytes

    void registerAdapter(std::shared_ptr<const BoxValueAdapter> adapter);
    bool isAdapterRegistered(int typeId) const;

    // Throws BoxStoreError (InvalidValue) for a value it can't encode.
    QByteArray encode(const QVariant &value) const;
    // Throws BoxStoreError (CorruptValue) for bytes that are not a value it wrote.
    QVariant decode(const QByteArray &bytes) const;
    // decode() of the one item that starts at `begin`, with no more than the bytes up to `end`
    // to read it from; `itemEnd` learns where the item ends.
    QVariant decodeItem(const char *begin, const char *end, const char **itemEnd) const;
    // Only the named fields of a stored map, each as decode() would give it; the other fields are
    // passed over in the bytes without being built, so a listing that needs two fields of a large
    // record pays for those two. None when the value is not a map. Throws BoxStoreError
    // (CorruptValue) for bytes that are not a value it wrote, as far as it reads them. Safe to call
    // from several threads at once while no adapter is being registered.
    std::optional<QVariantMap> decodeFields(const QByteArray &bytes, const QStringList &names) const;

private:
    // decode() through QCborValue's tree, which knows every form: what decode() hands the rarer
    // forms its own reading leaves.
    QVariant decodeThroughTree(const QByteArray &bytes) const;
    void write(QCborStreamWriter &writer, const QVariant &value, int depth) const;
    QCborValue toCbor(const QVariant &value, int depth) const;
    QVariant fromCbor(const QCborValue &value, int depth) const;

    std::map<int, std::shared_ptr<const BoxValueAdapter>> m_byTypeId;
    std::map<int, std::shared_ptr<const BoxValueAdapter>> m_byMetaType;
};

} // namespace norvale
