/*
 * Computes what a document becomes under one write, from the arguments alone; nothing is stored
 * and the caller's map stays as it was. A plain set resolves the new data by itself, a merge walks
 * it into a copy of the current document, and an update sets each field path in such a copy.
 * Values end up in resolve(), which passes a sentinel to applyTransform() together with what the
 * same place held before. The merge and update walks handle a delete themselves, by removing the
 * key.
 */
#include "core/cloud/embedded/embedded_write_applier.h"

#include "core/cloud/cloud_value.h"
#include "core/cloud/field_path.h"
#include "core/cloud/field_value.h"

#include <limits>

namespace norvale::embedded_write {

namespace {
using cloud_value::Kind;

QVariant applyTransform(const FieldValue &sentinel, const std::optional<QVariant> &previous, const Timestamp &commitTime)
{
    switch (sentinel.kind()) {
    case FieldValue::Kind::ServerTimestamp:
        return QVariant::fromValue(commitTime);
    case FieldValue::Kind::Increment: {
        const QVariant &by = sentinel.operand();
        const Kind prevKind = previous ? cloud_value::kindOf(*previous) : Kind::Null;
        // An absent field counts as Null, so absent, null and text all end here: "abc" incremented
        // by 5 gives 5.
        if (prevKind != Kind::Integer && prevKind != Kind::Double)
            return by;
        if (prevKind == Kind::Integer && cloud_value::kindOf(by) == Kind::Integer) {
            const qint64 a = previous->toLongLong();
            const qint64 b = by.toLongLong();
            constexpr qint64 kMax = std::numeric_limits<qint64>::max();
            constexpr qint64 kMin = std::numeric_limits<qint64>::min();
            // The limit is tested by subtraction because a signed overflow in a + b would be
            // undefined. With a = kMax - 2 and b = 5, a is greater than kMax - 5, so the result
            // stays at kMax.
            if (b > 0 && a > kMax - b)
                return QVariant::fromValue(kMax);
            if (b < 0 && a < kMin - b)
                return QVariant::fromValue(kMin);
            return QVariant::fromValue(a + b);
        }
        // Reached when at least one side is a double: 2 and 0.5 give 2.5.
        return QVariant::fromValue(previous->toDouble() + by.toDouble());
    }
    case FieldValue::Kind::ArrayUnion: {
        QVariantList list;
        if (previous && cloud_value::kindOf(*previous) == Kind::Array)
            list = previous->toList();
        // The search covers elements appended in this same loop, so a repeated operand goes in
        // once: [1] with [2, 2] gives [1, 2]. Duplicates the list already had remain.
        for (const QVariant &e : sentinel.elements()) {
            bool present = false;
            for (const QVariant &x : list) {
                if (cloud_value::equals(x, e)) {
                    present = true;
                    break;
                }
            }
            if (!present)
                list.append(e);
        }
        return list;
    }
    case FieldValue::Kind::ArrayRemove: {
        QVariantList list;
        if (previous && cloud_value::kindOf(*previous) == Kind::Array)
            list = previous->toList();
        // Every match goes, not just the first: [1, 2, 1] without 1 gives [2]. An absent field
        // yields an empty list.
        list.removeIf([&](const QVariant &x) {
            for (const QVariant &e : sentinel.elements()) {
                if (cloud_value::equals(x, e))
                    return true;
            }
            return false;
        });
        return list;
    }
    // The invalid value returned for a delete does not take a key out of a map, which is why
    // mergeInto() and setAtPath() test for it before they call resolve().
    case FieldValue::Kind::Delete:
        break;
    }
    return {};
}

// Resolves every sentinel of `value` against what the same place held before.
QVariant resolve(const QVariant &value, const std::optional<QVariant> &previous, const Timestamp &commitTime)
{
    if (const FieldValue *sentinel = FieldValue::from(value))
        return applyTransform(*sentinel, previous, commitTime);
    // A list is returned whole, without a look at its elements; only map fields are searched
    // further.
    if (cloud_value::kindOf(value) != Kind::Map)
        return value;
    const QVariantMap map = value.toMap();
    const QVariantMap before = previous && cloud_value::kindOf(*previous) == Kind::Map ? previous->toMap() : QVariantMap();
    QVariantMap out;
    // The result holds just the keys of the new value: {a: increment 1} over {a: 1, b: 2} gives
    // {a: 2}. The earlier map serves as input to transforms and nothing is carried over from it.
    for (auto it = map.begin(); it != map.end(); ++it) {
        auto prev = before.constFind(it.key());
        out.insert(it.key(), resolve(it.value(), prev == before.constEnd() ? std::nullopt : std::optional<QVariant>(*prev), commitTime));
    }
    return out;
}

// Changes `target` in place and keeps every key that `source` does not name: {a: {x: increment 3}}
// merged into {a: {x: 1, y: 2}} gives {a: {x: 4, y: 2}}.
void mergeInto(QVariantMap &target, const QVariantMap &source, const Timestamp &commitTime)
{
    for (auto it = source.begin(); it != source.end(); ++it) {
        const FieldValue *sentinel = FieldValue::from(it.value());
        if (sentinel && sentinel->kind() == FieldValue::Kind::Delete) {
            target.remove(it.key());
            continue;
        }
        auto existing = target.find(it.key());
        const bool sourceIsMap = !sentinel && cloud_value::kindOf(it.value()) == Kind::Map;
        // An empty map in a merge sets the field to an empty map, as the platform does.
        if (sourceIsMap && !it.value().toMap().isEmpty() && existing != target.end()
            && cloud_value::kindOf(existing.value()) == Kind::Map) {
            // toMap() hands out a copy, so the merged map has to be written back. The iterator
            // stays valid meanwhile, since the recursion touches only the copy.
            QVariantMap nested = existing.value().toMap();
            mergeInto(nested, it.value().toMap(), commitTime);
            existing.value() = nested;
            continue;
        }
        if (sourceIsMap && !it.value().toMap().isEmpty()) {
            // Merging into an empty map, rather than calling resolve(), lets nested deletes drop
            // out: {a: {b: delete}} on a document without `a` leaves a = {}.
            QVariantMap nested;
            mergeInto(nested, it.value().toMap(), commitTime);
            target.insert(it.key(), nested);
            continue;
        }
        const std::optional<QVariant> previous = existing == target.end() ? std::nullopt : std::optional<QVariant>(existing.value());
        target.insert(it.key(), resolve(it.value(), previous, commitTime));
    }
}

// Descends one segment per call and needs `index` to be within `segments`.
void setAtPath(QVariantMap &target, const QStringList &segments, qsizetype index, const QVariant &value,
               const Timestamp &commitTime)
{
    const QString &key = segments[index];
    if (index + 1 == segments.size()) {
        const FieldValue *sentinel = FieldValue::from(value);
        if (sentinel && sentinel->kind() == FieldValue::Kind::Delete) {
            target.remove(key);
            return;
        }
        // At the last segment the value replaces the field whole; a map given here is not merged
        // with the old one, which only feeds the transforms.
        auto existing = target.constFind(key);
        const std::optional<QVariant> previous = existing == target.constEnd() ? std::nullopt : std::optional<QVariant>(*existing);
        target.insert(key, resolve(value, previous, commitTime));
        return;
    }
    // A field on the way that is absent or not a map gives way to a new map: setting a.b to 1 in
    // {a: 5} gives {a: {b: 1}}.
    QVariantMap nested;
    auto existing = target.constFind(key);
    if (existing != target.constEnd() && cloud_value::kindOf(*existing) == Kind::Map)
        nested = existing->toMap();
    else if (FieldValue::from(value) && FieldValue::from(value)->kind() == FieldValue::Kind::Delete)
        return;  // deleting beneath a field that holds no map changes nothing
    setAtPath(nested, segments, index + 1, value, commitTime);
    target.insert(key, nested);
}
} // namespace

std::optional<QVariantMap> apply(const CloudWrite &write, const std::optional<QVariantMap> &current,
                                 const Timestamp &commitTime)
{
    switch (write.kind) {
    case CloudWrite::Kind::Delete:
        return std::nullopt;
    case CloudWrite::Kind::Verify:
        return current;
    case CloudWrite::Kind::Set: {
        if (write.merge) {
            // An absent document merges as an empty one, so this write can create it.
            QVariantMap result = current.value_or(QVariantMap());
            mergeInto(result, write.data, commitTime);
            return result;
        }
        // A plain set replaces the document: its transforms see no earlier value.
        return resolve(write.data, std::nullopt, commitTime).toMap();
    }
    case CloudWrite::Kind::Update: {
        QVariantMap result = current.value_or(QVariantMap());
        // Paths are applied in the map's key order, each to the result of those before it.
        for (auto it = write.data.begin(); it != write.data.end(); ++it)
            setAtPath(result, FieldPath::parse(it.key()).segments(), 0, it.value(), commitTime);
        return result;
    }
    }
    return current;
}

} // namespace norvale::embedded_write
