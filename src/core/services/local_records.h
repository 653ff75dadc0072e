#pragma once

#include "core/base/timestamp.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace norvale {

// How one kind of record is written to its box and read back. `fromStored` receives the
// text-keyed copy of the stored map and the id the operation supplies (none when the stored map
// carries its own), and throws to reject an entry it can't read.
template<typename Record>
struct RecordCodec {
    QVariantMap (*toStored)(const Record &record);
    Record (*fromStored)(QVariantMap stored, const std::optional<QString> &id);
    QString (*idOf)(const Record &record);
};

// The record forms of the kinds that travel as maps. A feature whose records have a type of their
// own keeps that type's form (XxxForm: `Record` and its codec) in its data layer, beside the
// operations that use it; the building blocks below are shared by both.
namespace record_forms {
// Shared building blocks of the map forms.
QVariantMap storedAsIs(const QVariantMap &record);
QVariantMap storedWithoutId(const QVariantMap &record);
QVariantMap readAsIs(QVariantMap stored, const std::optional<QString> &id);
QVariantMap readWithId(QVariantMap stored, const std::optional<QString> &id);
QVariantMap readWithIdWhenMissing(QVariantMap stored, const std::optional<QString> &id);
QString idField(const QVariantMap &record);

// The instant of a stored date: a Timestamp, a QDateTime, integer milliseconds since the epoch,
// ISO-8601 text or the {"@type": "Timestamp", "value": ISO} marker; none when unreadable.
std::optional<Timestamp> readInstant(const QVariant &value);
// Throws FormatError unless `key` holds text.
void requireText(const QVariantMap &map, const char16_t *key, const char *kind);
} // namespace record_forms

using MapRecord = QVariantMap;

struct PlainMapForm {
    using Record = MapRecord;
    static const RecordCodec<Record> codec;                 // copies as stored
    static const RecordCodec<Record> codecWithIdWhenMissing;  // "id" from the key when absent
};

struct SupplierForm {
    using Record = MapRecord;  // Supplier.toMap
    static const RecordCodec<Record> codec;
};

struct PurchaseOrderForm {
    using Record = MapRecord;  // PurchaseOrder.toFirestore: no "id"
    static const RecordCodec<Record> codec;
};

struct OnlineOrderForm {
    using Record = MapRecord;  // OnlineOrder.toLocalStorageMap: no "id"
    static const RecordCodec<Record> codec;
    static QString id(const Record &r) { return record_forms::idField(r); }
    static QString shopId(const Record &r) { return r.value(QStringLiteral("shopId")).toString(); }
    static std::optional<Timestamp> createdAt(const Record &r)
    {
        return record_forms::readInstant(r.value(QStringLiteral("createdAt")));
    }
};

} // namespace norvale
