#include "core/sync/sync_transaction.h"

#include "core/base/app_error.h"
#include "core/base/timestamp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QJsonValue toJson(const QVariant &value, int depth);

QJsonObject toJsonObject(const QVariantMap &map, int depth)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), toJson(it.value(), depth + 1));
    return object;
}

QJsonValue toJson(const QVariant &value, int depth)
{
    if (depth > 64)
        throw FormatError(u"queued data nests too deeply"_s);
    if (value.metaType() == QMetaType::fromType<Timestamp>()) {
        return QJsonObject{{u"@type"_s, u"Timestamp"_s}, {u"value"_s, value.value<Timestamp>().toIso()}};
    }
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QJsonValue(QJsonValue::Null);
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QJsonValue(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            throw FormatError(u"queued data holds a number JSON can't keep"_s);
        return d;
    }
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QDateTime:
        return QJsonObject{{u"@type"_s, u"Timestamp"_s},
                           {u"value"_s, Timestamp::fromDateTime(value.toDateTime()).toIso()}};
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray array;
        const QVariantList list = value.toList();
        for (const QVariant &element : list)
            array.append(toJson(element, depth + 1));
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return toJsonObject(value.toMap(), depth);
    default:
        throw FormatError(u"queued data holds a value JSON can't keep: "_s + QString::fromUtf8(value.metaType().name()));
    }
}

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
    case QMetaType::Double:
        return std::floor(v.toDouble()) == v.toDouble();
    default:
        return false;
    }
}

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
    return QString::fromUtf8(QJsonDocument(toJsonObject(data, 0)).toJson(QJsonDocument::Compact));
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
    QVariantMap map;
    map.insert(u"id"_s, id);
    if (documentId)
        map.insert(u"documentId"_s, *documentId);
    map.insert(u"operation"_s, operation ? syncOperationName(*operation) : operationName);
    map.insert(u"collection"_s, collection);
    map.insert(u"shopId"_s, shopId);
    map.insert(u"data"_s, encodeData(data));
    map.insert(u"timestamp"_s, QVariant::fromValue<qint64>(timestamp));
    map.insert(u"retryCount"_s, retryCount);
    map.insert(u"batchId"_s, batchId ? QVariant(*batchId) : QVariant::fromValue(nullptr));
    map.insert(u"syncId"_s, syncId);
    map.insert(u"sequence"_s, QVariant::fromValue<qint64>(sequence));
    if (batchToken)
        map.insert(u"batchToken"_s, *batchToken);
    if (batchCommitted)
        map.insert(u"batchCommitted"_s, true);
    if (commitSequence != 0)
        map.insert(u"commitSequence"_s, QVariant::fromValue<qint64>(commitSequence));
    if (unansweredCount != 0)
        map.insert(u"unansweredCount"_s, unansweredCount);
    if (requeuedAt)
        map.insert(u"requeuedAt"_s, QVariant::fromValue<qint64>(*requeuedAt));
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
    if (const QVariant committedAt = map.value(u"commitSequence"_s); isInteger(committedAt))
        t.commitSequence = committedAt.toLongLong();
    if (const QVariant unanswered = map.value(u"unansweredCount"_s); isInteger(unanswered))
        t.unansweredCount = static_cast<int>(unanswered.toLongLong());
    if (const QVariant requeued = map.value(u"requeuedAt"_s); isInteger(requeued))
        t.requeuedAt = requeued.toLongLong();
    return t;
}

} // namespace norvale
