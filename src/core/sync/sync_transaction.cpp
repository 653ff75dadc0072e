#include "core/sync/sync_transaction.h"

#include "core/base/app_error.h"
#include "core/base/timestamp.h"
#include "core/storage/box_value_codec.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Queued data as compact JSON text, written straight into its UTF-8 bytes: building a QJsonObject
// tree first, and QJsonDocument's pass over it, cost a sale's commit more than sealing and storing
// all its records. The text is exactly the one QJsonDocument writes for the same tree (numbers,
// key order, escapes), so a record reads back as it always did.
class JsonTextWriter {
    static constexpr double kLargestExactInteger = 9007199254740992.0;  // 2^53

public:
    // Room for a usual record's data from the start, rather than growing to it in steps.
    JsonTextWriter() { m_out.reserve(256); }
    QByteArray take() { return std::move(m_out); }

    void object(const QVariantMap &map, int depth)
    {
        m_out.append('{');
        bool first = true;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!first)
                m_out.append(',');
            first = false;
            text(it.key());
            m_out.append(':');
            value(it.value(), depth + 1);
        }
        m_out.append('}');
    }

    void value(const QVariant &value, int depth)
    {
        if (depth > 64)
            throw FormatError(u"queued data nests too deeply"_s);
        if (value.metaType() == QMetaType::fromType<Timestamp>()) {
            timestamp(value.value<Timestamp>());
            return;
        }
        switch (value.metaType().id()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            m_out.append("null");
            return;
        case QMetaType::Bool:
            m_out.append(value.toBool() ? "true" : "false");
            return;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort:
            m_out.append(QByteArray::number(value.toLongLong()));
            return;
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = value.toDouble();
            if (!std::isfinite(d))
                throw FormatError(u"queued data holds a number JSON can't keep"_s);
            // A whole number a double holds exactly is kept as an integer, as QJsonValue keeps it.
            if (d == std::trunc(d) && std::abs(d) <= kLargestExactInteger)
                m_out.append(QByteArray::number(static_cast<qint64>(d)));
            else
                m_out.append(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
            return;
        }
        case QMetaType::QString:
            text(*static_cast<const QString *>(value.constData()));
            return;
        case QMetaType::QDateTime:
            timestamp(Timestamp::fromDateTime(value.toDateTime()));
            return;
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            m_out.append('[');
            const QVariantList list = value.toList();
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (i > 0)
                    m_out.append(',');
                this->value(list.at(i), depth + 1);
            }
            m_out.append(']');
            return;
        }
        case QMetaType::QVariantMap:
            object(*static_cast<const QVariantMap *>(value.constData()), depth);
            return;
        case QMetaType::QVariantHash:
            object(value.toMap(), depth);
            return;
        default:
            throw FormatError(u"queued data holds a value JSON can't keep: "_s + QString::fromUtf8(value.metaType().name()));
        }
    }

private:
    void timestamp(const Timestamp &moment)
    {
        m_out.append("{\"@type\":\"Timestamp\",\"value\":");
        text(moment.toIso());
        m_out.append('}');
    }

    // A JSON string: quotes, backslashes and control characters escaped, the rest as UTF-8; a
    // surrogate without its pair, which UTF-8 cannot carry, as a six-character escape.
    void text(QStringView s)
    {
        static constexpr char kHex[] = "0123456789abcdef";
        m_out.append('"');
        const char16_t *at = s.utf16();
        const char16_t *const end = at + s.size();
        while (at != end) {
            // A run of characters that stand for themselves goes in at once: ids, field names and
            // times are nearly all of a queued record's text, and one append per character was
            // a tenth of a sale's commit.
            const char16_t *plain = at;
            while (plain != end && *plain < 0x80 && *plain >= 0x20 && *plain != u'"' && *plain != u'\\')
                ++plain;
            if (plain - at >= 64) {
                m_out.append(QStringView(at, plain).toLatin1());
                at = plain;
                continue;
            }
            if (plain != at) {
                const qsizetype from = m_out.size();
                m_out.resize(from + (plain - at));
                char *out = m_out.data() + from;
                while (at != plain)
                    *out++ = static_cast<char>(*at++);
                continue;
            }
            const char16_t u = *at++;
            if (u < 0x80) {
                m_out.append('\\');
                switch (u) {
                case u'"': m_out.append('"'); break;
                case u'\\': m_out.append('\\'); break;
                case 0x08: m_out.append('b'); break;
                case 0x0c: m_out.append('f'); break;
                case 0x0a: m_out.append('n'); break;
                case 0x0d: m_out.append('r'); break;
                case 0x09: m_out.append('t'); break;
                default: {
                    const char escape[] = {'u', '0', '0', kHex[u >> 4], kHex[u & 0xf]};
                    m_out.append(escape, sizeof escape);
                }
                }
                continue;
            }
            if (u < 0x800) {
                const char bytes[] = {static_cast<char>(0xc0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3f))};
                m_out.append(bytes, sizeof bytes);
                continue;
            }
            if (QChar::isHighSurrogate(u) && at != end && QChar::isLowSurrogate(*at)) {
                const char32_t c = QChar::surrogateToUcs4(u, *at++);
                const char bytes[] = {static_cast<char>(0xf0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3f)),
                                      static_cast<char>(0x80 | ((c >> 6) & 0x3f)), static_cast<char>(0x80 | (c & 0x3f))};
                m_out.append(bytes, sizeof bytes);
                continue;
            }
            if (QChar::isSurrogate(u)) {
                const char escape[] = {'\\', 'u', kHex[u >> 12], kHex[(u >> 8) & 0xf], kHex[(u >> 4) & 0xf], kHex[u & 0xf]};
                m_out.append(escape, sizeof escape);
                continue;
            }
            const char bytes[] = {static_cast<char>(0xe0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3f)),
                                  static_cast<char>(0x80 | (u & 0x3f))};
            m_out.append(bytes, sizeof bytes);
        }
        m_out.append('"');
    }

    QByteArray m_out;
};

QString requiredText(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (v.metaType().id() != QMetaType::QString)
        throw FormatError(u"queue record without "_s + key);
    return v.toString();
}

std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (v.metaType().id() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

bool isInteger(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    case QMetaType::Double: {
        // A whole double beyond qint64's range has no integer to read back.
        const double d = v.toDouble();
        return std::floor(d) == d && std::abs(d) < 9223372036854775808.0;  // 2^63
    }
    default:
        return false;
    }
}

// Queueing times are milliseconds since 1970 and before the year 10000. A stored time outside is
// a damaged record: refused, never carried into the arithmetic that orders older records.
constexpr qint64 kLatestQueueTime = 253'402'300'799'999;  // 9999-12-31T23:59:59.999Z

} // namespace

QString SyncTransaction::documentKey() const
{
    // A picture upload belongs to the record that shows the picture: it waits behind that record's
    // own writes, so it never runs before the record exists in the cloud.
    if (operation == SyncOperation::uploadProductImage)
        return shopId + u"/products/"_s + data.value(u"productId"_s, id).toString();
    if (operation == SyncOperation::uploadCompositeImage)
        return shopId + u"/composite_products/"_s + data.value(u"compositeId"_s, id).toString();
    if (operation == SyncOperation::uploadShopLogo)
        return shopId + u"/shops/"_s + data.value(u"shopId"_s, shopId).toString();
    return shopId + u'/' + collection + u'/' + targetDocumentId();
}

qint64 SyncTransaction::nextRetryAt() const
{
    const QVariant v = data.value(sync_keys::nextRetryAt);
    return isInteger(v) ? v.toLongLong() : 0;
}

QString SyncTransaction::encodeData(const QVariantMap &data)
{
    JsonTextWriter writer;
    writer.object(data, 0);
    return QString::fromUtf8(writer.take());
}

QVariantMap SyncTransaction::decodeData(const QString &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw FormatError(u"queued data is not a JSON object"_s);
    return doc.object().toVariantMap();
}

QVariantMap SyncTransaction::toMap() const
{
    return storedForm(nullptr);
}

QVariantMap SyncTransaction::toStored(QByteArray &encoded) const
{
    return storedForm(&encoded);
}

QVariantMap SyncTransaction::storedForm(QByteArray *encoded) const
{
    JsonTextWriter json;
    json.object(data, 0);
    const QByteArray dataUtf8 = json.take();
    const QString operationText = operation ? syncOperationName(*operation) : operationName;

    // Put in key order, each at the end: every sale writes hundreds of these, and a search down
    // the map for each key cost more than the values themselves. The bytes, when asked for, are
    // laid out beside the map in the same order; the data text goes in from its UTF-8 bytes.
    QVariantMap map;
    std::optional<BoxMapWriter> bytes;
    if (encoded)
        bytes.emplace(320 + dataUtf8.size());
    const auto key = [&map, &bytes](const QString &name, QVariant value) {
        if (bytes)
            bytes->key(name);
        map.insert(map.cend(), name, std::move(value));
    };
    const auto text = [&](const QString &name, const QString &value) {
        key(name, value);
        if (bytes)
            bytes->text(value);
    };
    const auto integer = [&](const QString &name, qint64 value) {
        key(name, QVariant::fromValue<qint64>(value));
        if (bytes)
            bytes->integer(value);
    };
    const auto smallInteger = [&](const QString &name, int value) {
        key(name, value);
        if (bytes)
            bytes->integer(value);
    };
    if (batchCommitted) {
        key(u"batchCommitted"_s, true);
        if (bytes)
            bytes->boolean(true);
    }
    if (batchId) {
        text(u"batchId"_s, *batchId);
    } else {
        key(u"batchId"_s, QVariant::fromValue(nullptr));
        if (bytes)
            bytes->null();
    }
    if (batchToken)
        text(u"batchToken"_s, *batchToken);
    text(u"collection"_s, collection);
    if (commitSequence != 0)
        integer(u"commitSequence"_s, commitSequence);
    key(u"data"_s, QString::fromUtf8(dataUtf8));
    if (bytes)
        bytes->utf8Text(dataUtf8);
    if (documentId)
        text(u"documentId"_s, *documentId);
    if (fieldPaths) {
        key(u"fieldPaths"_s, true);
        if (bytes)
            bytes->boolean(true);
    }
    text(u"id"_s, id);
    text(u"operation"_s, operationText);
    if (requeuedAt)
        integer(u"requeuedAt"_s, *requeuedAt);
    smallInteger(u"retryCount"_s, retryCount);
    integer(u"sequence"_s, sequence);
    text(u"shopId"_s, shopId);
    text(u"syncId"_s, syncId);
    integer(u"timestamp"_s, timestamp);
    if (unansweredCount != 0)
        smallInteger(u"unansweredCount"_s, unansweredCount);
    if (encoded)
        *encoded = bytes->take();
    return map;
}

SyncTransaction SyncTransaction::fromMap(const QVariantMap &map)
{
    SyncTransaction t;
    t.id = requiredText(map, u"id"_s);
    t.collection = requiredText(map, u"collection"_s);
    t.shopId = requiredText(map, u"shopId"_s);
    t.data = decodeData(requiredText(map, u"data"_s));
    const QVariant timestamp = map.value(u"timestamp"_s);
    if (!isInteger(timestamp))
        throw FormatError(u"queue record without timestamp"_s);
    t.timestamp = timestamp.toLongLong();
    if (t.timestamp < 0 || t.timestamp > kLatestQueueTime)
        throw FormatError(u"queue record with a time out of range"_s);
    t.documentId = optionalText(map, u"documentId"_s);
    t.batchId = optionalText(map, u"batchId"_s);
    t.operationName = map.value(u"operation"_s).toString();
    t.operation = syncOperationFromName(t.operationName);
    const QVariant retry = map.value(u"retryCount"_s);
    t.retryCount = isInteger(retry) ? static_cast<int>(retry.toLongLong()) : 0;
    // Records written before these keys existed fall back to their key and timestamp.
    t.syncId = optionalText(map, u"syncId"_s).value_or(t.id + u'@' + QString::number(t.timestamp));
    const QVariant sequence = map.value(u"sequence"_s);
    // The counter started at the clock's microseconds, so an older record without one keeps its
    // place among the others.
    t.sequence = isInteger(sequence) ? sequence.toLongLong() : t.timestamp * 1000;
    t.batchToken = optionalText(map, u"batchToken"_s);
    t.batchCommitted = map.value(u"batchCommitted"_s).toBool();
    t.fieldPaths = map.value(u"fieldPaths"_s).toBool();
    if (const QVariant committedAt = map.value(u"commitSequence"_s); isInteger(committedAt))
        t.commitSequence = committedAt.toLongLong();
    if (const QVariant unanswered = map.value(u"unansweredCount"_s); isInteger(unanswered))
        t.unansweredCount = static_cast<int>(unanswered.toLongLong());
    if (const QVariant requeued = map.value(u"requeuedAt"_s); isInteger(requeued))
        t.requeuedAt = requeued.toLongLong();
    return t;
}

} // namespace norvale
