/*
 * Computes the size in bytes charged for a document by adding up its path segments, field names
 * and values. ofValue() recurses through maps and lists, which add nothing of their own beyond
 * their contents.
 */
#include "core/cloud/document_size.h"

#include "core/base/timestamp.h"
#include "core/cloud/field_value.h"

namespace norvale {

qint64 DocumentSize::ofValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Bool:
        return 1;
    case QMetaType::QString:
        return ofText(value.toString());
    case QMetaType::QByteArray:
        return value.toByteArray().size();
    case QMetaType::QVariantMap: {
        qint64 size = 0;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            size += ofText(it.key()) + ofValue(it.value());
        return size;
    }
    // A list costs the sum of its elements: [1, true, null] gives 8 + 1 + 1 = 10, and an empty
    // list 0.
    case QMetaType::QVariantList: {
        qint64 size = 0;
        for (const QVariant &element : value.toList())
            size += ofValue(element);
        return size;
    }
    default:
        // Numbers, timestamps and the value markers that become one of them.
        return 8;
    }
}

qint64 DocumentSize::of(const CloudPath &path, const QVariantMap &data)
{
    // Every document starts at 48, so one without fields costs 48 plus its path segments.
    qint64 size = 16 + 32;
    for (const QString &segment : path.segments())
        size += ofText(segment);
    return size + ofValue(QVariant(data));
}

} // namespace norvale
