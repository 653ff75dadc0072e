/*
 * Classifies, normalizes, orders and compares the QVariant values that documents hold. kindOf() is
 * the base of it all: normalization, ordering and equality each branch on its answer.
 * Normalization recurses through maps, lists and sentinels, carrying along the SentinelUse that
 * says which markers are allowed at that depth. compare() ranks by type first and then by content,
 * while identical() is stricter and keeps integers apart from doubles.
 */
#include "core/cloud/cloud_value.h"

#include "core/base/app_error.h"
#include "core/base/timestamp.h"
#include "core/base/variant_numbers.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/field_value.h"

#include <QStringList>
#include <QVariantHash>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace norvale::cloud_value {

namespace {
[[noreturn]] void throwInvalid(const QString &why)
{
    throw CloudError(cloud_codes::invalidArgument, why);
}

QVariant normalizeList(const QVariantList &list, bool insideList)
{
    if (insideList)
        throwInvalid(u"A list cannot hold a list directly"_s);
    QVariantList out;
    out.reserve(list.size());
    for (const QVariant &element : list) {
        // The check looks at direct elements only: [[1]] is refused, but [{a: [1]}] passes, since
        // the inner list lies in a map.
        const Kind k = kindOf(element);
        if (k == Kind::Array || element.metaType() == QMetaType::fromType<QStringList>())
            throwInvalid(u"A list cannot hold a list directly"_s);
        if (k == Kind::Sentinel)
            throwInvalid(u"A list cannot hold a FieldValue"_s);
        // SentinelUse::None travels down into maps, so a FieldValue buried in a map inside a list
        // is refused as well.
        out.append(normalize(element, SentinelUse::None));
    }
    return out;
}

// Rebuilds the marker around a normalized operand, so what it carries has the stored types too.
QVariant normalizeSentinel(const FieldValue &sentinel, SentinelUse use, bool topOfUpdate)
{
    if (use == SentinelUse::None)
        throwInvalid(u"A FieldValue is not allowed here"_s);
    if (sentinel.kind() == FieldValue::Kind::Delete) {
        // In update(), a = deleteField() passes, but a = {b: deleteField()} is refused, because
        // the map step has already changed the use to Set. In a merge-set both forms pass.
        const bool allowed = use == SentinelUse::Merge || (use == SentinelUse::UpdateField && topOfUpdate);
        if (!allowed)
            throwInvalid(u"deleteField() is allowed only in update() or a merge-set, as a field's whole value"_s);
        return FieldValue::deleteField();
    }
    if (sentinel.kind() == FieldValue::Kind::Increment) {
        // The operand's kind is kept: an integer increment stays qint64 and is never turned into a
        // double.
        const Kind k = kindOf(sentinel.operand());
        if (k == Kind::Integer)
            return FieldValue::increment(sentinel.operand().toLongLong());
        if (k == Kind::Double)
            return FieldValue::increment(sentinel.operand().toDouble());
        throwInvalid(u"increment() needs a number"_s);
    }
    if (sentinel.kind() == FieldValue::Kind::ArrayUnion || sentinel.kind() == FieldValue::Kind::ArrayRemove) {
        const QVariantList elements = normalizeList(sentinel.elements(), false).toList();
        return sentinel.kind() == FieldValue::Kind::ArrayUnion ? FieldValue::arrayUnion(elements)
                                                               : FieldValue::arrayRemove(elements);
    }
    // Any kind not handled above ends here, so a new FieldValue kind needs its own branch before
    // this line.
    return FieldValue::serverTimestamp();
}

// The flag topOfUpdate is true only for the value handed to normalize() itself; it matters only
// for deleteField().
QVariant normalizeAt(const QVariant &value, SentinelUse use, bool topOfUpdate)
{
    switch (kindOf(value)) {
    case Kind::Null:
        return null();
    case Kind::Boolean:
        return value.toBool();
    case Kind::Integer: {
        // Only the unsigned 64-bit types can exceed qint64. They are tested before the conversion,
        // which would turn 9223372036854775808 into a negative number.
        if (value.metaType().id() == QMetaType::ULongLong || value.metaType().id() == QMetaType::ULong) {
            const qulonglong u = value.toULongLong();
            if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
                throwInvalid(u"An integer beyond the 64-bit signed range"_s);
        }
        return QVariant::fromValue(value.toLongLong());
    }
    case Kind::Double:
        return QVariant::fromValue(value.toDouble());
    case Kind::String:
        return value.toString();
    case Kind::Timestamp:
    case Kind::Bytes:
        return value;
    case Kind::Array:
        return normalizeList(value.toList(), false);
    case Kind::Map: {
        QVariantMap source = value.metaType() == QMetaType::fromType<QVariantHash>()
            ? [&] {
                  QVariantMap m;
                  const QVariantHash h = value.toHash();
                  for (auto it = h.begin(); it != h.end(); ++it)
                      m.insert(it.key(), it.value());
                  return m;
              }()
            : value.toMap();
        // Below the top of an update() field, a map holds ordinary fields of a set.
        const SentinelUse inner = use == SentinelUse::UpdateField ? SentinelUse::Set : use;
        return normalizeMap(source, inner);
    }
    case Kind::Sentinel:
        return normalizeSentinel(*FieldValue::from(value), use, topOfUpdate);
    case Kind::Unsupported:
        break;
    }
    throwInvalid(u"Unsupported value type "_s + QString::fromLatin1(value.metaType().name()));
}

// Compares instead of subtracting, since a difference of two qint64 values can overflow.
int compareInts(qint64 a, qint64 b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Exact comparison of an integer with a double, without rounding the integer.
int compareIntDouble(qint64 i, double d)
{
    if (std::isnan(d))
        return 1;
    // This bound is 2^63, one above the largest qint64. Together with the next test it keeps the
    // cast below within range; -2^63 itself fits, hence the strict comparison there.
    if (d >= 9223372036854775808.0)
        return -1;
    if (d < -9223372036854775808.0)
        return 1;
    // Comparing with the floor leaves the fraction to decide ties: 3 against 3.5 gives floor 3, a
    // tie, so -1; -3 against -3.5 gives floor -4, so 1. 9007199254740993 stays above
    // 9007199254740992.0, though as a double it would round to the same value.
    const double fl = std::floor(d);
    const auto t = static_cast<qint64>(fl);
    if (i != t)
        return i < t ? -1 : 1;
    return d > fl ? -1 : 0;
}

int compareNumbers(const QVariant &a, const QVariant &b)
{
    const bool ai = kindOf(a) == Kind::Integer;
    const bool bi = kindOf(b) == Kind::Integer;
    if (ai && bi)
        return compareInts(a.toLongLong(), b.toLongLong());
    if (ai)
        return compareIntDouble(a.toLongLong(), b.toDouble());
    // The operands are swapped for the call, so the sign is turned back.
    if (bi)
        return -compareIntDouble(b.toLongLong(), a.toDouble());
    const double x = a.toDouble();
    const double y = b.toDouble();
    // Each comparison with NaN is false, so without this step NaN would come out equal to every
    // double. Two NaNs compare as 0, and so do 0.0 and -0.0 below.
    if (std::isnan(x) || std::isnan(y))
        return std::isnan(x) ? (std::isnan(y) ? 0 : -1) : 1;
    return x < y ? -1 : (x > y ? 1 : 0);
}
} // namespace

QVariant null()
{
    return QVariant::fromValue(nullptr);
}

bool isNull(const QVariant &value)
{
    return !value.isValid() || value.metaType().id() == QMetaType::Nullptr;
}

Kind kindOf(const QVariant &value)
{
    if (isNull(value))
        return Kind::Null;
    if (holdsInteger(value))
        return Kind::Integer;
    if (holdsFloating(value))
        return Kind::Double;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return Kind::Boolean;
    case QMetaType::Char:
        return Kind::Integer;
    case QMetaType::QString:
        return Kind::String;
    case QMetaType::QByteArray:
        return Kind::Bytes;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return Kind::Array;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return Kind::Map;
    default:
        break;
    }
    // Ids of custom types are assigned at run time and cannot be case labels, so these two are
    // compared after the switch.
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return Kind::Timestamp;
    if (value.metaType() == QMetaType::fromType<FieldValue>())
        return Kind::Sentinel;
    return Kind::Unsupported;
}

TypeOrder typeOrder(const QVariant &value)
{
    switch (kindOf(value)) {
    case Kind::Null:
        return TypeOrder::Null;
    case Kind::Boolean:
        return TypeOrder::Boolean;
    // Both kinds share one rank, so that 3 and 3.5 are ordered by value and not by type.
    case Kind::Integer:
    case Kind::Double:
        return TypeOrder::Number;
    case Kind::Timestamp:
        return TypeOrder::Timestamp;
    case Kind::String:
        return TypeOrder::String;
    case Kind::Bytes:
        return TypeOrder::Bytes;
    case Kind::Array:
        return TypeOrder::Array;
    case Kind::Map:
    case Kind::Sentinel:
    case Kind::Unsupported:
        break;
    }
    return TypeOrder::Map;
}

QVariant normalize(const QVariant &value, SentinelUse use)
{
    return normalizeAt(value, use, true);
}

QVariantMap normalizeMap(const QVariantMap &map, SentinelUse use)
{
    QVariantMap out;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.key().isEmpty())
            throwInvalid(u"A field name is empty"_s);
        // Passing false marks the value as nested. The key is taken whole: a dot in it does not
        // split it into a path.
        out.insert(it.key(), normalizeAt(it.value(), use, false));
    }
    return out;
}

int compare(const QVariant &a, const QVariant &b)
{
    const TypeOrder ta = typeOrder(a);
    const TypeOrder tb = typeOrder(b);
    if (ta != tb)
        return static_cast<int>(ta) < static_cast<int>(tb) ? -1 : 1;
    switch (ta) {
    case TypeOrder::Null:
        return 0;
    case TypeOrder::Boolean:
        return compareInts(a.toBool(), b.toBool());
    case TypeOrder::Number:
        return compareNumbers(a, b);
    case TypeOrder::Timestamp: {
        const auto x = a.value<Timestamp>();
        const auto y = b.value<Timestamp>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case TypeOrder::String:
        return compareCodePoints(a.toString(), b.toString());
    case TypeOrder::Bytes: {
        const QByteArray x = a.toByteArray();
        const QByteArray y = b.toByteArray();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case TypeOrder::Array: {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        // The first differing element decides, and after a common prefix the shorter list comes
        // first: [1, 2] < [1, 3] and [1] < [1, 0].
        const qsizetype n = std::min(x.size(), y.size());
        for (qsizetype i = 0; i < n; ++i) {
            if (const int c = compare(x[i], y[i]))
                return c;
        }
        return compareInts(x.size(), y.size());
    }
    case TypeOrder::Map: {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        auto ix = x.begin();
        auto iy = y.begin();
        // Entries are paired in the maps' key order, key before value: {a: 1, b: 2} < {a: 2} is
        // settled at a, and the size counts only when all pairs agree.
        for (; ix != x.end() && iy != y.end(); ++ix, ++iy) {
            if (const int c = compareCodePoints(ix.key(), iy.key()))
                return c;
            if (const int c = compare(ix.value(), iy.value()))
                return c;
        }
        return compareInts(x.size(), y.size());
    }
    }
    return 0;
}

bool identical(const QVariant &a, const QVariant &b)
{
    const Kind ka = kindOf(a);
    if (ka != kindOf(b))
        return false;
    // Lists and maps recurse here instead of going to compare(), which would call [3] and [3.0]
    // equal.
    switch (ka) {
    case Kind::Array: {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!identical(x[i], y[i]))
                return false;
        }
        return true;
    }
    case Kind::Map:
        return identical(a.toMap(), b.toMap());
    case Kind::Double: {
        const double x = a.toDouble();
        const double y = b.toDouble();
        // NaN equals NaN, so an unchanged NaN is no change, while 0.0 and -0.0 differ.
        return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
    }
    case Kind::Sentinel:
        return *FieldValue::from(a) == *FieldValue::from(b);
    default:
        return compare(a, b) == 0;
    }
}

bool identical(const QVariantMap &a, const QVariantMap &b)
{
    if (a.size() != b.size())
        return false;
    // The equal sizes checked above keep ib from running past its end. Both maps are sorted by
    // key, so equal maps have equal keys at each position.
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia.key() != ib.key() || !identical(ia.value(), ib.value()))
            return false;
    }
    return true;
}

// A stored null comes back as a value, distinct from nullopt. In {a: {b: 1}}, the path a.b gives 1
// and a.b.c gives nullopt, as 1 is not a map.
std::optional<QVariant> valueAt(const QVariantMap &data, const FieldPath &path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QVariantMap *current = &data;
    QVariantMap holder;
    const QStringList &segments = path.segments();
    for (qsizetype i = 0; i < segments.size(); ++i) {
        auto it = current->constFind(segments[i]);
        if (it == current->constEnd())
            return std::nullopt;
        if (i + 1 == segments.size())
            return it.value();
        if (kindOf(it.value()) != Kind::Map)
            return std::nullopt;
        // toMap() returns by value, so holder keeps the nested map alive while current points to
        // it.
        holder = it.value().toMap();
        current = &holder;
    }
    return std::nullopt;
}

} // namespace norvale::cloud_value
