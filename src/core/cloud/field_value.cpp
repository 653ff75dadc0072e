/*
 * Wraps each database-computed operation in a QVariant, so that it can sit in a written map beside
 * plain values, and from() finds it again.
 */
#include "core/cloud/field_value.h"

namespace norvale {

QVariant FieldValue::serverTimestamp()
{
    return QVariant::fromValue(FieldValue(Kind::ServerTimestamp, {}, {}));
}

QVariant FieldValue::increment(qint64 by)
{
    return QVariant::fromValue(FieldValue(Kind::Increment, QVariant::fromValue(by), {}));
}

QVariant FieldValue::increment(double by)
{
    return QVariant::fromValue(FieldValue(Kind::Increment, QVariant::fromValue(by), {}));
}

QVariant FieldValue::arrayUnion(QVariantList elements)
{
    return QVariant::fromValue(FieldValue(Kind::ArrayUnion, {}, std::move(elements)));
}

QVariant FieldValue::arrayRemove(QVariantList elements)
{
    return QVariant::fromValue(FieldValue(Kind::ArrayRemove, {}, std::move(elements)));
}

QVariant FieldValue::deleteField()
{
    return QVariant::fromValue(FieldValue(Kind::Delete, {}, {}));
}

// Returns a pointer into the variant's own storage, usable only while that variant lives
// unchanged. The exact type comparison is what makes the cast valid.
const FieldValue *FieldValue::from(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<FieldValue>())
        return nullptr;
    return static_cast<const FieldValue *>(value.constData());
}

} // namespace norvale
