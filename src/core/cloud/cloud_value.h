#pragma once

#include "core/cloud/field_path.h"

#include <QVariant>
#include <QVariantMap>

#include <optional>

// The values a document holds, as QVariant: null is QVariant::fromValue(nullptr); then bool,
// qint64 (an integer is never turned into a double), double, QString, norvale::Timestamp,
// QByteArray, QVariantMap and QVariantList (which holds no list directly).
namespace norvale::cloud_value {

// The platform's order of value types: a query's orderBy sorts by type first.
enum class TypeOrder : int { Null = 0, Boolean = 1, Number = 2, Timestamp = 3, String = 4, Bytes = 5, Array = 8, Map = 9 };

enum class Kind { Null, Boolean, Integer, Double, String, Timestamp, Bytes, Array, Map, Sentinel, Unsupported };

// Where a value is written decides which sentinels (FieldValue) it may hold.
enum class SentinelUse {
    None,         // query operands and array elements
    Set,          // set(): transforms, no field deletion
    Merge,        // merge-set: transforms and field deletion at any depth of maps
    UpdateField,  // the value of one update() field: transforms, deletion only as the whole value
};

QVariant null();
bool isNull(const QVariant &value);  // null, and an invalid QVariant, which is read as null
Kind kindOf(const QVariant &value);
TypeOrder typeOrder(const QVariant &value);

// Checks a value the application writes or queries with and brings it to the stored types:
// every integer type becomes qint64, float becomes double, QStringList a list, QVariantHash a
// map. Throws CloudError "invalid-argument" for an unsupported type (QDateTime included: use
// Timestamp), an integer beyond qint64, a list inside a list, an empty field name, or a sentinel
// where `use` does not allow it.
QVariant normalize(const QVariant &value, SentinelUse use = SentinelUse::None);
QVariantMap normalizeMap(const QVariantMap &map, SentinelUse use);

// The platform's total order of values: by type, numbers by value (an integer and a double
// compare exactly; NaN below every other number), texts by code points, lists and maps element
// by element. Returns <0, 0 or >0.
int compare(const QVariant &a, const QVariant &b);
inline bool equals(const QVariant &a, const QVariant &b) { return compare(a, b) == 0; }
// Structural equality that, unlike compare(), tells 3 from 3.0: what a listener compares to know
// whether a document changed.
bool identical(const QVariant &a, const QVariant &b);
bool identical(const QVariantMap &a, const QVariantMap &b);

// The value at a field path, or nullopt when a segment is missing or not a map.
std::optional<QVariant> valueAt(const QVariantMap &data, const FieldPath &path);

} // namespace norvale::cloud_value
