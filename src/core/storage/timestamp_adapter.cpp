/*
 * Stores a Timestamp as a two-element CBOR array and rebuilds it, refusing damaged data on the way
 * back.
 */
#include "core/storage/timestamp_adapter.h"

#include "core/base/timestamp.h"
#include "core/storage/box_store_error.h"

using namespace Qt::StringLiterals;

namespace norvale {

int TimestampAdapter::metaTypeId() const
{
    return QMetaType::fromType<Timestamp>().id();
}

QCborArray TimestampAdapter::write(const QVariant &value) const
{
    const auto t = value.value<Timestamp>();
    return QCborArray{QCborValue(static_cast<qint64>(t.seconds())), QCborValue(static_cast<qint64>(t.nanos()))};
}

QVariant TimestampAdapter::read(const QCborArray &fields) const
{
    // The range is checked on the full 64-bit integers, before the nanoseconds are narrowed to 32
    // bits: narrowed first, an oversized value could wrap into a valid one.
    if (fields.size() != 2 || !fields.at(0).isInteger() || !fields.at(1).isInteger()
        || !Timestamp::isInRange(fields.at(0).toInteger(), fields.at(1).toInteger()))
        throw BoxStoreError(BoxStoreError::Reason::CorruptValue, u"stored timestamp is out of range"_s);
    return QVariant::fromValue(Timestamp(fields.at(0).toInteger(), static_cast<std::int32_t>(fields.at(1).toInteger())));
}

} // namespace norvale
