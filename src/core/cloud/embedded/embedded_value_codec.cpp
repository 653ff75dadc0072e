/*
 * Converts documents to compact JSON and back, and derives the index rows that let them be found
 * and ordered by field. Nulls, booleans, strings and lists are stored as plain JSON. Integers,
 * doubles, timestamps, bytes and maps are wrapped in an object with a single tag key, while the
 * document's root is a bare map. The encoding and decoding functions recurse through each other
 * and must agree on every tag. indexKeys() walks the unencoded values, with indexValue() deciding
 * which of them have an ordered key.
 */
#include "core/cloud/embedded/embedded_value_codec.h"

#include "core/base/app_error.h"
#include "core/base/timestamp.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_value.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QtEndian>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale::embedded_codec {

namespace {
using cloud_value::Kind;

QJsonValue encodeValue(const QVariant &value);

// Field names need no escaping, because a nested map sits inside its own "m" tag. A map whose
// field "i" holds 5 becomes {"m":{"i":{"i":"5"}}}, so the field cannot be mistaken for the tag.
QJsonObject encodeMap(const QVariantMap &map)
{
    QJsonObject out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(it.key(), encodeValue(it.value()));
    return out;
}

QJsonValue encodeValue(const QVariant &value)
{
    switch (cloud_value::kindOf(value)) {
    case Kind::Null:
        return QJsonValue(QJsonValue::Null);
    case Kind::Boolean:
        return value.toBool();
    case Kind::Integer:
        // Written as text because a JSON number read as a double is exact just up to 2^53;
        // 9007199254740993 would lose its last digit. The tag also keeps integer 5, {"i":"5"},
        // apart from double 5.0, {"d":5}.
        return QJsonObject{{u"i"_s, QString::number(value.toLongLong())}};
    case Kind::Double: {
        const double d = value.toDouble();
        // JSON has no number for NaN or the infinities, so they are stored as words under the same
        // tag.
        if (std::isnan(d))
            return QJsonObject{{u"d"_s, u"NaN"_s}};
        if (std::isinf(d))
            return QJsonObject{{u"d"_s, d > 0 ? u"Infinity"_s : u"-Infinity"_s}};
        return QJsonObject{{u"d"_s, d}};
    }
    case Kind::String:
        return value.toString();
    case Kind::Timestamp: {
        const auto t = value.value<Timestamp>();
        return QJsonObject{{u"t"_s, QJsonArray{static_cast<double>(t.seconds()), t.nanos()}}};
    }
    case Kind::Bytes:
        return QJsonObject{{u"b"_s, QString::fromLatin1(value.toByteArray().toBase64())}};
    case Kind::Array: {
        QJsonArray out;
        const QVariantList list = value.toList();
        for (const QVariant &v : list)
            out.append(encodeValue(v));
        return out;
    }
    case Kind::Map:
        return QJsonObject{{u"m"_s, encodeMap(value.toMap())}};
    // Sentinels must have been replaced by real values before encoding; one that gets this far is
    // an error.
    case Kind::Sentinel:
    case Kind::Unsupported:
        break;
    }
    throw CloudError(cloud_codes::internal, u"A value of an unsupported type reached the store"_s);
}

[[noreturn]] void throwCorrupt()
{
    throw CloudError(cloud_codes::internal, u"A stored document could not be read"_s);
}

QVariantMap decodeMap(const QJsonObject &object);

QVariant decodeValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return cloud_value::null();
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList out;
        const QJsonArray array = value.toArray();
        out.reserve(array.size());
        for (const QJsonValue &v : array)
            out.append(decodeValue(v));
        return out;
    }
    case QJsonValue::Object: {
        const QJsonObject o = value.toObject();
        // Below the root the encoder writes objects with exactly one key, so any other size means
        // damaged data.
        if (o.size() != 1)
            throwCorrupt();
        const auto it = o.begin();
        const QString tag = it.key();
        const QJsonValue v = it.value();
        if (tag == u"i") {
            bool ok = false;
            const qint64 i = v.toString().toLongLong(&ok);
            // A value that is not a string reads as empty text, fails to parse and is caught here
            // as well.
            if (!ok)
                throwCorrupt();
            return QVariant::fromValue(i);
        }
        if (tag == u"d") {
            // 5.0 is stored as 5, and the tag is what brings it back as a double.
            if (v.isDouble())
                return QVariant::fromValue(v.toDouble());
            const QString s = v.toString();
            if (s == u"NaN")
                return QVariant::fromValue(std::nan(""));
            if (s == u"Infinity")
                return QVariant::fromValue(HUGE_VAL);
            if (s == u"-Infinity")
                return QVariant::fromValue(-HUGE_VAL);
            throwCorrupt();
        }
        if (tag == u"t") {
            const QJsonArray a = v.toArray();
            if (a.size() != 2)
                throwCorrupt();
            const auto seconds = static_cast<std::int64_t>(a[0].toDouble());
            const auto nanos = static_cast<std::int64_t>(a[1].toDouble());
            // The range is checked on the 64-bit values, before nanos is narrowed. 4294967296
            // would otherwise shrink to 0 and pass.
            if (!Timestamp::isInRange(seconds, nanos))
                throwCorrupt();
            return QVariant::fromValue(Timestamp(seconds, static_cast<std::int32_t>(nanos)));
        }
        if (tag == u"b")
            return QByteArray::fromBase64(v.toString().toLatin1());
        if (tag == u"m")
            return decodeMap(v.toObject());
        throwCorrupt();
    }
    // The encoder wraps every number in a tag, so a bare one is treated as corruption.
    case QJsonValue::Double:
    case QJsonValue::Undefined:
        break;
    }
    throwCorrupt();
}

QVariantMap decodeMap(const QJsonObject &object)
{
    QVariantMap out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(it.key(), decodeValue(it.value()));
    return out;
}

QByteArray timestampKey(const Timestamp &t)
{
    // Big-endian, seconds shifted to unsigned: byte order is time order.
    QByteArray key(12, Qt::Uninitialized);
    // Flipping the top bit makes negative seconds sort first: -1 becomes 7F FF ... FF and 0
    // becomes 80 00 ... 00. The nanos in the last 4 bytes decide between equal seconds.
    qToBigEndian<quint64>(static_cast<quint64>(t.seconds()) ^ (quint64(1) << 63), key.data());
    qToBigEndian<quint32>(static_cast<quint32>(t.nanos()), key.data() + 8);
    return key;
}

// Appends the rows of one map level and recurses into nested maps with the longer path.
// {"a":{"b":1},"tags":["x","x"]} gives a marker row for a, a keyed row for a.b, a marker for tags
// and one element row for "x".
void collectKeys(const QVariantMap &map, const QStringList &prefix, QList<IndexKey> &out)
{
    for (auto it = map.begin(); it != map.end(); ++it) {
        QStringList segments = prefix;
        segments.append(it.key());
        const QString field = FieldPath::fromSegments(segments).toString();
        const QVariant &value = it.value();
        int rank = 0;
        QVariant key;
        if (indexValue(value, rank, key)) {
            out.append(IndexKey{field, false, rank, key});
            continue;
        }
        // NaN comes this way too and gets a marker row but no key.
        const Kind kind = cloud_value::kindOf(value);
        // Lists and maps have no ordered key: their row marks only that the field exists, so
        // an orderBy over it still finds the document.
        out.append(IndexKey{field, false, static_cast<int>(cloud_value::typeOrder(value)), QVariant()});
        if (kind == Kind::Array) {
            const QVariantList elements = value.toList();
            for (const QVariant &e : elements) {
                int elementRank = 0;
                QVariant elementKey;
                // Elements without an ordered key, such as nested lists, maps and NaN, get no row
                // of their own. Repeated elements are dropped, so each value appears once per
                // field.
                if (indexValue(e, elementRank, elementKey)) {
                    IndexKey k{field, true, elementRank, elementKey};
                    if (!out.contains(k))
                        out.append(std::move(k));
                }
            }
        } else if (kind == Kind::Map) {
            collectKeys(value.toMap(), segments, out);
        }
    }
}
} // namespace

QByteArray encodeDocument(const QVariantMap &data)
{
    return QJsonDocument(encodeMap(data)).toJson(QJsonDocument::Compact);
}

QVariantMap decodeDocument(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Valid JSON is not enough: a root that is a list is refused as well.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throwCorrupt();
    return decodeMap(doc.object());
}

bool indexValue(const QVariant &value, int &rank, QVariant &key)
{
    // The rank is set even when the result is false, whereas the key is left untouched.
    rank = static_cast<int>(cloud_value::typeOrder(value));
    switch (cloud_value::kindOf(value)) {
    case Kind::Null:
        // All nulls share one constant key, so they tie with each other and the rank alone places
        // them.
        key = QVariant::fromValue(qint64(0));
        return true;
    case Kind::Boolean:
        key = QVariant::fromValue(qint64(value.toBool() ? 1 : 0));
        return true;
    case Kind::Integer:
        key = QVariant::fromValue(value.toLongLong());
        return true;
    case Kind::Double: {
        const double d = value.toDouble();
        // NaN compares unequal even to itself, so it cannot take a place in an ordered index.
        if (std::isnan(d))
            return false;
        key = QVariant::fromValue(d);
        return true;
    }
    case Kind::String:
        key = value.toString();
        return true;
    case Kind::Timestamp:
        key = timestampKey(value.value<Timestamp>());
        return true;
    case Kind::Bytes:
        key = value.toByteArray();
        return true;
    default:
        return false;
    }
}

QList<IndexKey> indexKeys(const QVariantMap &data)
{
    QList<IndexKey> out;
    // The walk starts with an empty path, so top-level fields are indexed under their own names;
    // an empty document gives no rows.
    collectKeys(data, {}, out);
    return out;
}

} // namespace norvale::embedded_codec
