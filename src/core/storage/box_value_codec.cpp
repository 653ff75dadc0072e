#include "core/storage/box_value_codec.h"

#include "core/storage/box_store_error.h"

#include <QCborMap>
#include <QCborStreamWriter>
#include <QDateTime>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
constexpr int kMaxDepth = 64;
}

void BoxValueCodec::registerAdapter(std::shared_ptr<const BoxValueAdapter> adapter)
{
    m_byMetaType[adapter->metaTypeId()] = adapter;
    m_byTypeId[adapter->typeId()] = std::move(adapter);
}

bool BoxValueCodec::isAdapterRegistered(int typeId) const
{
    return m_byTypeId.count(typeId) > 0;
}

QByteArray BoxValueCodec::encode(const QVariant &value) const
{
    // Written straight to the stream: building a QCborValue tree first cost more than sealing
    // and storing the value together. The bytes are those the tree would give.
    QByteArray bytes;
    QCborStreamWriter writer(&bytes);
    write(writer, value, 0);
    return bytes;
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
    QCborParserError error;
    const QCborValue cbor = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError)
        throw BoxStoreError(BoxStoreError::Reason::CorruptValue, u"stored value is not valid CBOR"_s);
    return fromCbor(cbor, 0);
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
