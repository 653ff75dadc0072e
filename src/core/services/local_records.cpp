/*
 * Turns records into the maps kept in a box and back. Each codec at the end combines three plain
 * functions: one prepares the map for storing, one rebuilds the record from the stored map and an
 * optional id, and one reads the record's id. The supplier and online order readers also check a
 * required text field and throw when it fails.
 */
#include "core/services/local_records.h"

#include "core/base/app_error.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace norvale {

namespace record_forms {

QVariantMap storedAsIs(const QVariantMap &record)
{
    return record;
}

QVariantMap storedWithoutId(const QVariantMap &record)
{
    QVariantMap stored = record;
    stored.remove(u"id"_s);
    return stored;
}

QVariantMap readAsIs(QVariantMap stored, const std::optional<QString> &)
{
    return stored;
}

QVariantMap readWithId(QVariantMap stored, const std::optional<QString> &id)
{
    // The supplied id wins over a stored one: id "7" over a stored "3" gives "7", where
    // readWithIdWhenMissing would keep "3".
    if (id)
        stored.insert(u"id"_s, *id);
    return stored;
}

QVariantMap readWithIdWhenMissing(QVariantMap stored, const std::optional<QString> &id)
{
    if (id && !stored.contains(u"id"_s))
        stored.insert(u"id"_s, *id);
    return stored;
}

QString idField(const QVariantMap &record)
{
    return record.value(u"id"_s).toString();
}

std::optional<Timestamp> readInstant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().isValid() ? std::optional(Timestamp::fromDateTime(value.toDateTime())) : std::nullopt;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return Timestamp::fromMillis(value.toLongLong());
    case QMetaType::QString:
        return Timestamp::fromIso(value.toString());
    case QMetaType::QVariantMap: {
        const QVariantMap marker = value.toMap();
        if (marker.value(u"@type"_s).toString() == u"Timestamp"_s)
            return Timestamp::fromIso(marker.value(u"value"_s).toString());
        return std::nullopt;
    }
    default:
        // The type id of a custom type is assigned at run time, so it can't be a case label above.
        if (value.metaType() == QMetaType::fromType<Timestamp>())
            return value.value<Timestamp>();
        return std::nullopt;
    }
}

void requireText(const QVariantMap &map, const char16_t *key, const char *kind)
{
    const QVariant value = map.value(QString::fromUtf16(key));
    // A missing key yields an invalid QVariant and is rejected like a wrong type; empty text
    // passes.
    if (value.typeId() != QMetaType::QString)
        throw FormatError(QString::fromLatin1(kind) + u": the field "_s + QString::fromUtf16(key) + u" must be text"_s);
}

} // namespace record_forms

using namespace record_forms;

namespace {
QString mapId(const QVariantMap &record)
{
    return idField(record);
}

QVariantMap readOnlineOrder(QVariantMap stored, const std::optional<QString> &id)
{
    stored = readWithId(std::move(stored), id);
    requireText(stored, u"shopId", "online order");
    return stored;
}

QVariantMap readSupplier(QVariantMap stored, const std::optional<QString> &id)
{
    stored = readWithId(std::move(stored), id);
    requireText(stored, u"name", "supplier");
    return stored;
}
} // namespace

// constinit sets the codecs up before any dynamic initialization, so constants in other source
// files can copy these function pointers while they are being initialized themselves.
constinit const RecordCodec<MapRecord> PlainMapForm::codec{storedAsIs, readAsIs, mapId};
constinit const RecordCodec<MapRecord> PlainMapForm::codecWithIdWhenMissing{storedAsIs, readWithIdWhenMissing, mapId};
constinit const RecordCodec<MapRecord> SupplierForm::codec{storedAsIs, readSupplier, mapId};
// Storing drops "id", so a record read back has one only if the operation supplies it.
constinit const RecordCodec<MapRecord> PurchaseOrderForm::codec{storedWithoutId, readWithId, mapId};
constinit const RecordCodec<MapRecord> OnlineOrderForm::codec{storedWithoutId, readOnlineOrder, mapId};

} // namespace norvale
