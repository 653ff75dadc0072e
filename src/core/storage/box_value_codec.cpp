#include "core/storage/box_value_codec.h"

#include "core/base/timestamp.h"
#include "core/storage/box_store_error.h"
#include "core/storage/stored_map_fields.h"
#include "core/storage/timestamp_adapter.h"

#include <QCborMap>
#include <QCborStreamWriter>
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
constexpr int kMaxDepth = 64;

[[noreturn]] void throwCorrupt()
{
    throw BoxStoreError(BoxStoreError::Reason::CorruptValue, u"stored value is not valid CBOR"_s);
}

// Walks the items of CBOR bytes by their heads alone, building nothing: enough to find a map's
// fields and to step over the values of the others.
class CborWalker {
public:
    enum Major { kUnsigned, kNegative, kBytes, kText, kArray, kMap, kTag, kSimple };
    static constexpr quint64 kIndefinite = ~quint64(0);

    CborWalker(const char *begin, const char *end) : m_pos(reinterpret_cast<const uchar *>(begin)),
        m_end(reinterpret_cast<const uchar *>(end))
    {
    }

    const char *position() const { return reinterpret_cast<const char *>(m_pos); }
    bool atBreak() const { return m_pos < m_end && *m_pos == 0xff; }
    qsizetype remaining() const { return m_end - m_pos; }
    void takeBreak() { ++m_pos; }

    // Reads the head of the next item: its major type and its argument (a length, a count, a
    // value or kIndefinite for the streamed forms).
    void head(int &major, quint64 &argument)
    {
        if (m_pos >= m_end)
            throwCorrupt();
        const uchar initial = *m_pos++;
        major = initial >> 5;
        const int info = initial & 0x1f;
        m_info = info;
        if (info < 24) {
            argument = static_cast<quint64>(info);
            return;
        }
        if (info == 31) {
            if (major != kBytes && major != kText && major != kArray && major != kMap)
                throwCorrupt();
            argument = kIndefinite;
            return;
        }
        if (info > 27)
            throwCorrupt();
        const int size = 1 << (info - 24);
        if (m_end - m_pos < size)
            throwCorrupt();
        argument = 0;
        for (int i = 0; i < size; ++i)
            argument = (argument << 8) | *m_pos++;
    }

    // Steps over a definite string's bytes, answering where they start.
    const char *skipBytes(quint64 length)
    {
        if (static_cast<quint64>(m_end - m_pos) < length)
            throwCorrupt();
        const char *start = position();
        m_pos += length;
        return start;
    }

    // Steps over one whole item, nested ones included. Containers of definite length are counted
    // through rather than recursed into: a record's reader steps over most of its bytes here. It
    // refuses exactly what skipNested refuses.
    void skip(int depth)
    {
        // What is left to step over on each level below the item.
        quint64 left[kMaxDepth + 2];
        int level = 0;
        left[0] = 1;
        for (;;) {
            while (left[level] == 0) {
                if (level == 0)
                    return;
                --level;
            }
            --left[level];
            const int at = depth + level;
            if (at > kMaxDepth)
                throwCorrupt();
            const uchar *start = m_pos;
            int major = 0;
            quint64 argument = 0;
            head(major, argument);
            switch (major) {
            case kBytes:
            case kText:
                if (argument != kIndefinite) {
                    skipBytes(argument);
                    break;
                }
                m_pos = start;
                skipNested(at);
                break;
            case kArray:
            case kMap:
                if (argument == kIndefinite) {
                    m_pos = start;
                    skipNested(at);
                    break;
                }
                // Every item takes at least one byte: a count beyond the bytes left is damage.
                if (argument > static_cast<quint64>(m_end - m_pos))
                    throwCorrupt();
                if (argument > 0)
                    left[++level] = major == kMap ? argument * 2 : argument;
                break;
            case kTag:
                left[++level] = 1;
                break;
            default:
                // Integers, simple values and floats are whole with their head.
                break;
            }
        }
    }

    // skip() by recursion: the streamed forms, whose items are not counted.
    void skipNested(int depth)
    {
        if (depth > kMaxDepth)
            throwCorrupt();
        int major = 0;
        quint64 argument = 0;
        head(major, argument);
        switch (major) {
        case kBytes:
        case kText:
            if (argument != kIndefinite) {
                skipBytes(argument);
                return;
            }
            // Chunks of the same kind until the break.
            while (!atBreak()) {
                int chunkMajor = 0;
                quint64 chunk = 0;
                head(chunkMajor, chunk);
                if (chunkMajor != major || chunk == kIndefinite)
                    throwCorrupt();
                skipBytes(chunk);
            }
            takeBreak();
            return;
        case kArray:
        case kMap: {
            const quint64 perEntry = major == kMap ? 2 : 1;
            if (argument == kIndefinite) {
                while (!atBreak()) {
                    for (quint64 i = 0; i < perEntry; ++i)
                        skipNested(depth + 1);
                }
                takeBreak();
                return;
            }
            // Every item takes at least one byte: a count beyond the bytes left is damage.
            if (argument > static_cast<quint64>(m_end - m_pos))
                throwCorrupt();
            for (quint64 i = 0; i < argument * perEntry; ++i)
                skipNested(depth + 1);
            return;
        }
        case kTag:
            skipNested(depth + 1);
            return;
        default:
            // Integers, simple values and floats are whole with their head.
            return;
        }
    }

    // The additional information of the last head read: tells a float's width.
    int info() const { return m_info; }
    void rewind(const char *to) { m_pos = reinterpret_cast<const uchar *>(to); }

private:
    const uchar *m_pos;
    const uchar *m_end;
    int m_info = 0;
};

// Names are ASCII as a rule, which is valid UTF-8 at a glance: eight bytes at a time.
bool isAscii(QByteArrayView utf8)
{
    const char *at = utf8.data();
    qsizetype left = utf8.size();
    quint64 seen = 0;
    for (; left >= 8; at += 8, left -= 8) {
        quint64 word = 0;
        std::memcpy(&word, at, sizeof word);
        seen |= word;
    }
    for (; left > 0; ++at, --left)
        seen |= static_cast<uchar>(*at);
    return (seen & 0x8080808080808080ULL) == 0;
}

// An IEEE half-precision float, from its bits.
double halfFloat(quint16 bits)
{
    const int exponent = (bits >> 10) & 0x1f;
    const int mantissa = bits & 0x3ff;
    double value = 0;
    if (exponent == 0)
        value = std::ldexp(mantissa, -24);
    else if (exponent == 31)
        value = mantissa ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    else
        value = std::ldexp(mantissa + 1024, exponent - 25);
    return bits & 0x8000 ? -value : value;
}

// The text of UTF-8 bytes, read as Latin-1 when they are ASCII (the same text, made faster).
QString textOfUtf8(QByteArrayView utf8)
{
    return isAscii(utf8) ? QString::fromLatin1(utf8) : QString::fromUtf8(utf8);
}

// Texts that recur from record to record of a box, made once per thread and shared, so that each
// record holds the text instead of making its own: the names of their maps (a product has about
// forty, and 300,000 products are decoded at a start), and the short values that repeat (a
// currency, a price tier, a unit, the shop, the seller). A table of places chosen by the bytes,
// each holding the last text that fell there: a text that is data (an id, a time) only passes
// through. Longer texts are made as they come.
class SharedTexts {
public:
    // The text of the bytes; unless `checked`, bytes that are no UTF-8 are damage.
    QString textOf(QByteArrayView utf8, bool checked)
    {
        const qsizetype size = utf8.size();
        if (size == 0 || size > kLongest) {
            if (!checked && !isAscii(utf8) && !utf8.isValidUtf8())
                throwCorrupt();
            return textOfUtf8(utf8);
        }
        Place &place = m_places[spot(utf8) % kPlaces];
        // Bytes equal to a kept text's were valid when it was kept.
        if (place.size == size && std::memcmp(place.bytes, utf8.data(), static_cast<std::size_t>(size)) == 0)
            return place.text;
        if (!checked && !isAscii(utf8) && !utf8.isValidUtf8())
            throwCorrupt();
        place.text = textOfUtf8(utf8);
        place.size = static_cast<int>(size);
        std::memcpy(place.bytes, utf8.data(), static_cast<std::size_t>(size));
        return place.text;
    }

private:
    static constexpr qsizetype kLongest = 48;
    static constexpr std::size_t kPlaces = 1024;

    struct Place {
        int size = 0;
        char bytes[kLongest];
        QString text;
    };

    // From the length and the first and last eight bytes, which tell names and short values apart.
    static std::size_t spot(QByteArrayView utf8)
    {
        const qsizetype size = utf8.size();
        quint64 first = 0;
        quint64 last = 0;
        if (size >= 8) {
            std::memcpy(&first, utf8.data(), 8);
            std::memcpy(&last, utf8.data() + size - 8, 8);
        } else {
            std::memcpy(&first, utf8.data(), static_cast<std::size_t>(size));
        }
        quint64 h = (first * 0x9E3779B97F4A7C15ULL) ^ (last * 0xC2B2AE3D27D4EB4FULL) ^ static_cast<quint64>(size);
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ULL;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }

    std::array<Place, kPlaces> m_places;
};

// The text of a map's name, valid UTF-8, shared with the other records' same name.
QString mapKeyText(QByteArrayView utf8)
{
    thread_local SharedTexts names;
    return names.textOf(utf8, true);
}

// The text of a text value's bytes, shared with the other records' same value; damage when the
// bytes are no UTF-8.
QString valueText(QByteArrayView utf8)
{
    thread_local SharedTexts values;
    return values.textOf(utf8, false);
}

// Reads one item straight into its value, as the decode through QCborValue's tree reads it: the
// tree in between cost as many allocations again, and a box of a few hundred thousand records is
// decoded on several threads that then spend their time growing their heaps. The rarer forms
// (tags, streamed strings and containers, keys that are not text, integers beyond 64 bits) are
// read through the tree, item by item, by `throughTree`.
template<typename ThroughTree>
QVariant readItem(CborWalker &walker, int depth, const ThroughTree &throughTree)
{
    if (depth > kMaxDepth)
        throw BoxStoreError(BoxStoreError::Reason::CorruptValue, u"stored value nests too deeply"_s);
    const char *start = walker.position();
    const auto viaTree = [&]() {
        walker.rewind(start);
        walker.skip(depth);
        return throughTree(QByteArray::fromRawData(start, static_cast<qsizetype>(walker.position() - start)));
    };
    int major = 0;
    quint64 argument = 0;
    walker.head(major, argument);
    constexpr quint64 kLargest = static_cast<quint64>(std::numeric_limits<qint64>::max());
    switch (major) {
    case CborWalker::kUnsigned:
        if (argument > kLargest)
            return viaTree();
        return QVariant::fromValue<qint64>(static_cast<qint64>(argument));
    case CborWalker::kNegative:
        if (argument > kLargest)
            return viaTree();
        return QVariant::fromValue<qint64>(-1 - static_cast<qint64>(argument));
    case CborWalker::kBytes:
        if (argument == CborWalker::kIndefinite)
            return viaTree();
        return QByteArray(walker.skipBytes(argument), static_cast<qsizetype>(argument));
    case CborWalker::kText: {
        if (argument == CborWalker::kIndefinite)
            return viaTree();
        const char *text = walker.skipBytes(argument);
        return valueText(QByteArrayView(text, static_cast<qsizetype>(argument)));
    }
    case CborWalker::kArray: {
        if (argument == CborWalker::kIndefinite)
            return viaTree();
        if (argument > static_cast<quint64>(walker.remaining()))
            throwCorrupt();
        QVariantList list;
        list.reserve(static_cast<qsizetype>(argument));
        for (quint64 i = 0; i < argument; ++i)
            list.append(readItem(walker, depth + 1, throughTree));
        return list;
    }
    case CborWalker::kMap: {
        if (argument == CborWalker::kIndefinite || argument > static_cast<quint64>(walker.remaining()))
            return viaTree();
        QVariantMap map;
        for (quint64 i = 0; i < argument; ++i) {
            int keyMajor = 0;
            quint64 keyLength = 0;
            walker.head(keyMajor, keyLength);
            if (keyMajor != CborWalker::kText || keyLength == CborWalker::kIndefinite)
                return viaTree();
            const char *text = walker.skipBytes(keyLength);
            const QByteArrayView utf8(text, static_cast<qsizetype>(keyLength));
            if (!isAscii(utf8) && !utf8.isValidUtf8())
                throwCorrupt();
            QString key = mapKeyText(utf8);
            map.insert(map.cend(), std::move(key), readItem(walker, depth + 1, throughTree));  // written in key order
        }
        return map;
    }
    case CborWalker::kTag: {
        // An adapted value made of a few plain integers (a timestamp is two) is read straight into
        // its fields: a start reads two of them per product. Anything else goes through the tree.
        const BoxValueAdapter *adapter =
            argument >= BoxValueCodec::kAdapterTagBase ? throughTree.adapterFor(argument) : nullptr;
        if (!adapter)
            return viaTree();
        int fieldsMajor = 0;
        quint64 count = 0;
        walker.head(fieldsMajor, count);
        if (fieldsMajor != CborWalker::kArray || count > 4)
            return viaTree();
        qint64 fields[4] = {};
        for (quint64 i = 0; i < count; ++i) {
            int fieldMajor = 0;
            quint64 field = 0;
            walker.head(fieldMajor, field);
            if ((fieldMajor != CborWalker::kUnsigned && fieldMajor != CborWalker::kNegative) || field > kLargest)
                return viaTree();
            fields[i] = fieldMajor == CborWalker::kUnsigned ? static_cast<qint64>(field) : -1 - static_cast<qint64>(field);
        }
        // A timestamp, the adapted value every record holds, is made here: no array for each.
        if (const auto *timestamps = dynamic_cast<const TimestampAdapter *>(adapter); timestamps && count == 2) {
            if (!Timestamp::isInRange(fields[0], fields[1]))
                throw BoxStoreError(BoxStoreError::Reason::CorruptValue, u"stored timestamp is out of range"_s);
            return QVariant::fromValue(Timestamp(fields[0], static_cast<std::int32_t>(fields[1])));
        }
        QCborArray array;
        for (quint64 i = 0; i < count; ++i)
            array.append(fields[i]);
        return adapter->read(array);
    }
    default:
        break;
    }
    // Simple values and floats.
    switch (walker.info()) {
    case 20:
        return false;
    case 21:
        return true;
    case 22:
    case 23:
        return QVariant::fromValue(nullptr);
    case 25:
        return halfFloat(static_cast<quint16>(argument));
    case 26: {
        const auto bits = static_cast<quint32>(argument);
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return static_cast<double>(value);
    }
    case 27: {
        double value = 0;
        std::memcpy(&value, &argument, sizeof value);
        return value;
    }
    default:
        throw BoxStoreError(BoxStoreError::Reason::CorruptValue, u"stored value has an unknown CBOR type"_s);
    }
}

} // namespace

void BoxValueCodec::registerAdapter(std::shared_ptr<const BoxValueAdapter> adapter)
{
    m_byMetaType[adapter->metaTypeId()] = adapter;
    m_byTypeId[adapter->typeId()] = std::move(adapter);
}

bool BoxValueCodec::isAdapterRegistered(int typeId) const
{
    return m_byTypeId.count(typeId) > 0;
}

namespace {

// From this length on a text is encoded through Qt's conversions rather than the plain loop.
constexpr qsizetype kLongText = 64;

// The shortest head for `argument`, as QCborStreamWriter writes it.
void appendHead(QByteArray &bytes, int major, quint64 argument)
{
    const auto initial = static_cast<char>(major << 5);
    if (argument < 24) {
        bytes.append(static_cast<char>(initial | static_cast<char>(argument)));
        return;
    }
    int size = 8;
    char info = 27;
    if (argument <= 0xff) {
        size = 1;
        info = 24;
    } else if (argument <= 0xffff) {
        size = 2;
        info = 25;
    } else if (argument <= 0xffffffffU) {
        size = 4;
        info = 26;
    }
    char out[9];
    out[0] = static_cast<char>(initial | info);
    for (int i = 0; i < size; ++i)
        out[size - i] = static_cast<char>((argument >> (8 * i)) & 0xff);
    bytes.append(out, size + 1);
}

void appendInteger(QByteArray &bytes, qint64 n)
{
    if (n >= 0)
        appendHead(bytes, 0, static_cast<quint64>(n));
    else
        appendHead(bytes, 1, static_cast<quint64>(-(n + 1)));
}

void appendUtf8Text(QByteArray &bytes, QByteArrayView utf8)
{
    appendHead(bytes, 3, static_cast<quint64>(utf8.size()));
    bytes.append(utf8);
}

void appendText(QByteArray &bytes, QStringView text)
{
    // A long text (a queued record's data, a note) is checked and narrowed by Qt's vector loops;
    // a unit at a time, those texts were most of the encoding of a sale's records.
    if (text.size() >= kLongText) {
        appendUtf8Text(bytes, QtPrivate::isAscii(text) ? text.toLatin1() : text.toUtf8());
        return;
    }
    // Field names and ids, nearly all the short texts, are ASCII: narrowed and checked in one
    // pass, and written again as UTF-8 only when a unit is not ASCII.
    const qsizetype start = bytes.size();
    appendHead(bytes, 3, static_cast<quint64>(text.size()));
    const qsizetype at = bytes.size();
    bytes.resize(at + text.size());
    char *out = bytes.data() + at;
    const char16_t *units = text.utf16();
    char16_t seen = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        seen |= units[i];
        out[i] = static_cast<char>(units[i]);
    }
    if (seen < 0x80)
        return;
    bytes.truncate(start);
    appendUtf8Text(bytes, text.toUtf8());
}

} // namespace

QByteArray BoxValueCodec::encode(const QVariant &value) const
{
    // The common kinds are written straight into the bytes as QCborStreamWriter lays them out (the
    // shortest head for every length and integer, doubles in 64 bits, maps and arrays of definite
    // length): the stream writer goes through a QBuffer, one virtual write per item, and that cost
    // a sale's commit as much as sealing its records. The rarer kinds go through the stream writer.
    // The bytes are those the tree would give.
    QByteArray bytes;
    bytes.reserve(256);
    const auto head = [&bytes](int major, quint64 argument) { appendHead(bytes, major, argument); };
    const auto text = [&bytes](QStringView s) { appendText(bytes, s); };
    const auto put = [&](const auto &self, const QVariant &v, int depth) -> void {
        if (depth > kMaxDepth)
            throw BoxStoreError(BoxStoreError::Reason::InvalidValue, u"value nests too deeply"_s);
        switch (v.metaType().id()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            bytes.append(static_cast<char>(0xf6));
            return;
        case QMetaType::Bool:
            bytes.append(static_cast<char>(v.toBool() ? 0xf5 : 0xf4));
            return;
        case QMetaType::Int:
        case QMetaType::LongLong:
            appendInteger(bytes, v.toLongLong());
            return;
        case QMetaType::Double: {
            const double d = v.toDouble();
            quint64 bits = 0;
            std::memcpy(&bits, &d, sizeof bits);
            char out[9];
            out[0] = static_cast<char>(0xfb);
            for (int i = 0; i < 8; ++i)
                out[8 - i] = static_cast<char>((bits >> (8 * i)) & 0xff);
            bytes.append(out, sizeof out);
            return;
        }
        case QMetaType::QString:
            text(*static_cast<const QString *>(v.constData()));
            return;
        case QMetaType::QVariantList: {
            const auto &list = *static_cast<const QVariantList *>(v.constData());
            head(4, static_cast<quint64>(list.size()));
            for (const QVariant &element : list)
                self(self, element, depth + 1);
            return;
        }
        case QMetaType::QVariantMap: {
            const auto &map = *static_cast<const QVariantMap *>(v.constData());
            head(5, static_cast<quint64>(map.size()));
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                text(it.key());
                self(self, it.value(), depth + 1);
            }
            return;
        }
        default: {
            QByteArray rare;
            QCborStreamWriter writer(&rare);
            write(writer, v, depth);
            bytes.append(rare);
        }
        }
    };
    put(put, value, 0);
    return bytes;
}

BoxMapWriter::BoxMapWriter(qsizetype reserve)
{
    m_bytes.reserve(reserve);
}

void BoxMapWriter::key(QStringView name)
{
    ++m_fields;
    appendText(m_bytes, name);
}

void BoxMapWriter::text(QStringView text)
{
    appendText(m_bytes, text);
}

void BoxMapWriter::utf8Text(QByteArrayView utf8)
{
    appendUtf8Text(m_bytes, utf8);
}

void BoxMapWriter::integer(qint64 n)
{
    appendInteger(m_bytes, n);
}

void BoxMapWriter::boolean(bool b)
{
    m_bytes.append(static_cast<char>(b ? 0xf5 : 0xf4));
}

void BoxMapWriter::null()
{
    m_bytes.append(static_cast<char>(0xf6));
}

QByteArray BoxMapWriter::take()
{
    QByteArray head;
    appendHead(head, 5, m_fields);
    m_bytes.prepend(head);
    m_fields = 0;
    return std::move(m_bytes);
}

void BoxValueCodec::write(QCborStreamWriter &writer, const QVariant &value, int depth) const
{
    if (depth > kMaxDepth)
        throw BoxStoreError(BoxStoreError::Reason::InvalidValue, u"value nests too deeply"_s);
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        writer.append(nullptr);
        return;
    case QMetaType::Bool:
        writer.append(value.toBool());
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
        writer.append(value.toLongLong());
        return;
    case QMetaType::Double:
        writer.append(value.toDouble());
        return;
    case QMetaType::QString:
        writer.append(value.toString());
        return;
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        writer.startArray(static_cast<quint64>(list.size()));
        for (const QVariant &element : list)
            write(writer, element, depth + 1);
        writer.endArray();
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        writer.startMap(static_cast<quint64>(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            writer.append(it.key());
            write(writer, it.value(), depth + 1);
        }
        writer.endMap();
        return;
    }
    default:
        // The rarer kinds (adapted values, dates, bytes, small integer types, string lists) go
        // through the tree, which knows them all.
        toCbor(value, depth).toCbor(writer);
        return;
    }
}

QVariant BoxValueCodec::decode(const QByteArray &bytes) const
{
    const char *end = nullptr;
    return decodeItem(bytes.constData(), bytes.constData() + bytes.size(), &end);
}

QVariant BoxValueCodec::decodeItem(const char *begin, const char *end, const char **itemEnd) const
{
    // What the direct read hands to the codec: the rarer forms, and the adapters by their tags.
    struct Reads {
        const BoxValueCodec &codec;
        QVariant operator()(const QByteArray &item) const { return codec.decodeThroughTree(item); }
        const BoxValueAdapter *adapterFor(quint64 tag) const
        {
            const auto it = codec.m_byTypeId.find(static_cast<int>(tag - kAdapterTagBase));
            return it == codec.m_byTypeId.end() ? nullptr : it->second.get();
        }
    };
    CborWalker walker(begin, end);
    QVariant value = readItem(walker, 0, Reads{*this});
    *itemEnd = walker.position();
    return value;
}

QVariant BoxValueCodec::decodeThroughTree(const QByteArray &bytes) const
{
    QCborParserError error;
    const QCborValue cbor = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError)
        throw BoxStoreError(BoxStoreError::Reason::CorruptValue, u"stored value is not valid CBOR"_s);
    return fromCbor(cbor, 0);
}

std::optional<QVariantMap> BoxValueCodec::decodeFields(const QByteArray &bytes, const QStringList &names) const
{
    CborWalker walker(bytes.constData(), bytes.constData() + bytes.size());
    int major = 0;
    quint64 count = 0;
    walker.head(major, count);
    if (major != CborWalker::kMap)
        return std::nullopt;
    // The names as UTF-8, made once per value only when one of them is not ASCII: the listings ask
    // for the same few plain names of every record of a box.
    const bool ascii = std::all_of(names.cbegin(), names.cend(), [](const QString &name) {
        return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
    });
    QVarLengthArray<QByteArray, 4> wanted;
    if (!ascii) {
        for (const QString &name : names)
            wanted.append(name.toUtf8());
    }
    const auto isName = [&](qsizetype n, const char *key, quint64 keyLength) {
        if (!ascii)
            return static_cast<quint64>(wanted[n].size()) == keyLength && std::memcmp(wanted[n].constData(), key, keyLength) == 0;
        const QString &name = names[n];
        if (static_cast<quint64>(name.size()) != keyLength)
            return false;
        for (qsizetype i = 0; i < name.size(); ++i) {
            if (name[i].unicode() != static_cast<uchar>(key[i]))
                return false;
        }
        return true;
    };
    QVariantMap fields;
    for (quint64 i = 0; count == CborWalker::kIndefinite ? !walker.atBreak() : i < count; ++i) {
        int keyMajor = 0;
        quint64 keyLength = 0;
        walker.head(keyMajor, keyLength);
        if (keyMajor != CborWalker::kText || keyLength == CborWalker::kIndefinite) {
            // A key of another kind is named by its text form, which only the whole decode
            // gives: the rare map with one is read whole.
            const QVariant whole = decode(bytes);
            QVariantMap picked;
            const QVariantMap map = whole.toMap();
            for (const QString &name : names) {
                if (const auto it = map.constFind(name); it != map.cend())
                    picked.insert(name, it.value());
            }
            return picked;
        }
        const char *key = walker.skipBytes(keyLength);
        const char *valueStart = walker.position();
        walker.skip(1);
        for (qsizetype n = 0; n < names.size(); ++n) {
            if (isName(n, key, keyLength)) {
                const QByteArray value =
                    QByteArray::fromRawData(valueStart, static_cast<qsizetype>(walker.position() - valueStart));
                fields.insert(names[n], decode(value));  // its own bytes alone
                break;
            }
        }
    }
    return fields;
}

bool forEachStoredMapField(const QByteArray &bytes, const std::function<QVariant(const QByteArray &item)> &decodeItem,
                           const std::function<void(QByteArrayView name, const QVariant &value)> &visit)
{
    return forEachStoredMapItem(bytes, [&](QByteArrayView name, const QByteArray &item) { visit(name, decodeItem(item)); });
}

bool forEachStoredMapItem(const QByteArray &bytes, const std::function<void(QByteArrayView name, const QByteArray &item)> &visit)
{
    CborWalker walker(bytes.constData(), bytes.constData() + bytes.size());
    int major = 0;
    quint64 count = 0;
    walker.head(major, count);
    if (major != CborWalker::kMap || count == CborWalker::kIndefinite)
        return false;
    // Every entry takes at least two bytes: a count beyond the bytes left is damage.
    if (count > static_cast<quint64>(walker.remaining()))
        throwCorrupt();
    for (quint64 i = 0; i < count; ++i) {
        int keyMajor = 0;
        quint64 keyLength = 0;
        walker.head(keyMajor, keyLength);
        if (keyMajor != CborWalker::kText || keyLength == CborWalker::kIndefinite)
            return false;
        const QByteArrayView name(walker.skipBytes(keyLength), static_cast<qsizetype>(keyLength));
        if (!name.isValidUtf8())
            throwCorrupt();
        const char *valueStart = walker.position();
        walker.skip(1);
        visit(name, QByteArray::fromRawData(valueStart, static_cast<qsizetype>(walker.position() - valueStart)));
    }
    return true;
}

bool forEachStoredListItem(const QByteArray &bytes, const std::function<void(const QByteArray &item)> &visit,
                           const std::function<void(qsizetype count)> &begin)
{
    CborWalker walker(bytes.constData(), bytes.constData() + bytes.size());
    int major = 0;
    quint64 count = 0;
    walker.head(major, count);
    if (major != CborWalker::kArray || count == CborWalker::kIndefinite)
        return false;
    // Every element takes at least one byte.
    if (count > static_cast<quint64>(walker.remaining()))
        throwCorrupt();
    if (begin)
        begin(static_cast<qsizetype>(count));
    for (quint64 i = 0; i < count; ++i) {
        const char *start = walker.position();
        walker.skip(1);
        visit(QByteArray::fromRawData(start, static_cast<qsizetype>(walker.position() - start)));
    }
    return true;
}

StoredItemReader::StoredItemReader(const BoxValueCodec &codec, const QByteArray &bytes)
    : m_codec(&codec), m_begin(bytes.constData()), m_pos(m_begin), m_end(m_begin + bytes.size())
{
}

std::optional<qsizetype> StoredItemReader::enterMap()
{
    return enter(CborWalker::kMap);
}

std::optional<qsizetype> StoredItemReader::enterList()
{
    return enter(CborWalker::kArray);
}

std::optional<qsizetype> StoredItemReader::enter(int wanted)
{
    CborWalker walker(m_pos, m_end);
    int major = 0;
    quint64 count = 0;
    walker.head(major, count);
    if (major != wanted || count == CborWalker::kIndefinite)
        return std::nullopt;
    // Every entry or element takes at least one byte: a count beyond the bytes left is damage.
    if (count > static_cast<quint64>(walker.remaining()))
        throwCorrupt();
    m_pos = walker.position();
    return static_cast<qsizetype>(count);
}

std::optional<QByteArrayView> StoredItemReader::name()
{
    CborWalker walker(m_pos, m_end);
    int major = 0;
    quint64 length = 0;
    walker.head(major, length);
    if (major != CborWalker::kText || length == CborWalker::kIndefinite)
        return std::nullopt;
    const QByteArrayView utf8(walker.skipBytes(length), static_cast<qsizetype>(length));
    if (!isAscii(utf8) && !utf8.isValidUtf8())
        throwCorrupt();
    m_pos = walker.position();
    return utf8;
}

QString StoredItemReader::sharedName(QByteArrayView utf8)
{
    return mapKeyText(utf8);
}

QVariant StoredItemReader::value()
{
    const char *next = nullptr;
    QVariant read = m_codec->decodeItem(m_pos, m_end, &next);
    m_pos = next;
    return read;
}

std::optional<double> StoredItemReader::number()
{
    // The forms readItem turns into a number, each converted as it converts it.
    CborWalker walker(m_pos, m_end);
    int major = 0;
    quint64 argument = 0;
    walker.head(major, argument);
    constexpr quint64 kLargest = static_cast<quint64>(std::numeric_limits<qint64>::max());
    std::optional<double> read;
    if (major == CborWalker::kUnsigned && argument <= kLargest) {
        read = static_cast<double>(static_cast<qint64>(argument));
    } else if (major == CborWalker::kNegative && argument <= kLargest) {
        read = static_cast<double>(-1 - static_cast<qint64>(argument));
    } else if (major == CborWalker::kSimple && walker.info() == 25) {
        read = halfFloat(static_cast<quint16>(argument));
    } else if (major == CborWalker::kSimple && walker.info() == 26) {
        const auto bits = static_cast<quint32>(argument);
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        read = static_cast<double>(value);
    } else if (major == CborWalker::kSimple && walker.info() == 27) {
        double value = 0;
        std::memcpy(&value, &argument, sizeof value);
        read = value;
    }
    if (read)
        m_pos = walker.position();
    return read;
}

void StoredItemReader::skip()
{
    CborWalker walker(m_pos, m_end);
    walker.skip(1);
    m_pos = walker.position();
}

QCborValue BoxValueCodec::toCbor(const QVariant &value, int depth) const
{
    if (depth > kMaxDepth)
        throw BoxStoreError(BoxStoreError::Reason::InvalidValue, u"value nests too deeply"_s);
    const int type = value.metaType().id();
    if (auto it = m_byMetaType.find(type); it != m_byMetaType.end())
        return QCborValue(QCborTag(kAdapterTagBase + it->second->typeId()), it->second->write(value));

    switch (type) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QCborValue(nullptr);
    case QMetaType::Bool:
        return QCborValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
        return QCborValue(value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong v = value.toULongLong();
        if (v > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            throw BoxStoreError(BoxStoreError::Reason::InvalidValue, u"unsigned integer too large"_s);
        return QCborValue(static_cast<qint64>(v));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return QCborValue(value.toDouble());
    case QMetaType::QString:
        return QCborValue(value.toString());
    case QMetaType::QByteArray:
        return QCborValue(value.toByteArray());
    case QMetaType::QDateTime:
        return QCborValue(value.toDateTime());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QCborArray array;
        const QVariantList list = value.toList();
        for (const QVariant &element : list)
            array.append(toCbor(element, depth + 1));
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QCborMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            map.insert(it.key(), toCbor(it.value(), depth + 1));
        return map;
    }
    default:
        throw BoxStoreError(BoxStoreError::Reason::InvalidValue,
                            u"a box can't keep values of type "_s + QString::fromUtf8(value.metaType().name()));
    }
}

QVariant BoxValueCodec::fromCbor(const QCborValue &value, int depth) const
{
    if (depth > kMaxDepth)
        throw BoxStoreError(BoxStoreError::Reason::CorruptValue, u"stored value nests too deeply"_s);
    switch (value.type()) {
    case QCborValue::Null:
    case QCborValue::Undefined:
        return QVariant::fromValue(nullptr);
    case QCborValue::False:
        return false;
    case QCborValue::True:
        return true;
    case QCborValue::Integer:
        return QVariant::fromValue<qint64>(value.toInteger());
    case QCborValue::Double:
        return value.toDouble();
    case QCborValue::String:
        return value.toString();
    case QCborValue::ByteArray:
        return value.toByteArray();
    case QCborValue::DateTime:
        return value.toDateTime();
    case QCborValue::Array: {
        QVariantList list;
        const QCborArray array = value.toArray();
        list.reserve(array.size());
        for (const QCborValue &element : array)
            list.append(fromCbor(element, depth + 1));
        return list;
    }
    case QCborValue::Map: {
        QVariantMap map;
        const QCborMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            const QCborValue key = it.key();
            const QString text = key.isString() ? key.toString()
                                 : key.isInteger() ? QString::number(key.toInteger())
                                                   : key.toDiagnosticNotation();
            map.insert(map.cend(), text, fromCbor(it.value(), depth + 1));  // written in key order
        }
        return map;
    }
    case QCborValue::Tag: {
        const quint64 tag = static_cast<quint64>(value.tag());
        if (tag >= kAdapterTagBase) {
            const auto it = m_byTypeId.find(static_cast<int>(tag - kAdapterTagBase));
            if (it != m_byTypeId.end() && value.taggedValue().isArray())
                return it->second->read(value.taggedValue().toArray());
        }
        throw BoxStoreError(BoxStoreError::Reason::CorruptValue,
                            u"stored value has a type with no adapter: tag "_s + QString::number(tag));
    }
    default:
        throw BoxStoreError(BoxStoreError::Reason::CorruptValue, u"stored value has an unknown CBOR type"_s);
    }
}

} // namespace norvale
