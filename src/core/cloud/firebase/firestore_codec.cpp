/*
 * Translates values, documents, writes and queries to and from the JSON of the Firestore REST
 * protocol. encodeValue() and decodeValue() recurse through arrays and maps, and the document,
 * write and query functions build on them. Before a write's data is encoded, its FieldValue
 * sentinels are taken out and sent as transforms or as deletions, because encodeValue() refuses
 * them. The functions share no changing state, and a value of an unsupported kind throws a
 * CloudError in either direction.
 */
#include "core/cloud/firebase/firestore_codec.h"

#include "core/base/app_error.h"
#include "core/base/timestamp.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_value.h"
#include "core/cloud/field_path.h"
#include "core/cloud/field_value.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace norvale::firestore_codec {

namespace {
const QString kDocuments = u"/documents"_s;

// JSON numbers can't express NaN or the infinities, so these travel as strings that decodeDouble()
// recognizes.
QJsonValue encodeDouble(double d)
{
    if (std::isnan(d))
        return u"NaN"_s;
    if (std::isinf(d))
        return d > 0 ? u"Infinity"_s : u"-Infinity"_s;
    return d;
}

double decodeDouble(const QJsonValue &v)
{
    if (v.isString()) {
        const QString s = v.toString();
        if (s == u"NaN")
            return std::numeric_limits<double>::quiet_NaN();
        if (s == u"Infinity")
            return std::numeric_limits<double>::infinity();
        if (s == u"-Infinity")
            return -std::numeric_limits<double>::infinity();
        // Other text is read as a number; text that isn't one gives 0.
        return s.toDouble();
    }
    return v.toDouble();
}

// The protocol sends integers as strings to keep all 64 bits; a plain JSON number is accepted too.
qint64 decodeInteger(const QJsonValue &v)
{
    if (v.isString())
        return v.toString().toLongLong();
    return v.toInteger();
}

// Nested maps with every sentinel taken out, and the transforms they stood for.
struct Split {
    // The plain values left for a Set. An Update gathers its own map, because its keys are paths
    // that have to be nested first.
    QVariantMap fields;
    QJsonArray transforms;
    QStringList deletedPaths;  // delete-field sentinels (merge and update only)
};

QJsonObject transformFor(const FieldPath &path, const FieldValue &sentinel)
{
    QJsonObject t;
    t.insert(u"fieldPath"_s, path.toString());
    switch (sentinel.kind()) {
    case FieldValue::Kind::ServerTimestamp: t.insert(u"setToServerValue"_s, u"REQUEST_TIME"_s); break;
    case FieldValue::Kind::Increment: t.insert(u"increment"_s, encodeValue(sentinel.operand())); break;
    case FieldValue::Kind::ArrayUnion:
        // The protocol wants the bare array here, so the "arrayValue" wrapper that encodeValue()
        // adds is taken off again.
        t.insert(u"appendMissingElements"_s, encodeValue(sentinel.elements()).value(u"arrayValue"_s));
        break;
    case FieldValue::Kind::ArrayRemove:
        t.insert(u"removeAllFromArray"_s, encodeValue(sentinel.elements()).value(u"arrayValue"_s));
        break;
    // Callers send deletions to the mask instead of here, since the protocol has no delete
    // transform.
    case FieldValue::Kind::Delete: break;
    }
    return t;
}

// Walks `data` below `prefix`: values stay in `out`, sentinels become transforms or deletions.
// With `leaves`, every plain leaf's path is collected too (a merge's mask).
QVariantMap splitMap(const QVariantMap &data, const QStringList &prefix, Split &split, QStringList *leaves)
{
    QVariantMap out;
    for (auto it = data.begin(); it != data.end(); ++it) {
        QStringList segments = prefix;
        // The key is taken as one segment even when it holds a dot: {"a.b": 1} is a field named
        // "a.b". The top-level keys of an Update are parsed as paths instead.
        segments.append(it.key());
        if (const FieldValue *sentinel = FieldValue::from(it.value())) {
            const FieldPath path = FieldPath::fromSegments(segments);
            // A deletion is expressed by absence: the path stands in the mask while the field is
            // missing from the document, and the server removes it.
            if (sentinel->kind() == FieldValue::Kind::Delete)
                split.deletedPaths.append(path.toString());
            else
                split.transforms.append(transformFor(path, *sentinel));
            continue;
        }
        // An empty map isn't walked but treated as a leaf, so merging {"a": {}} puts "a" in the
        // mask and writes an empty map there.
        if (it.value().metaType().id() == QMetaType::QVariantMap && !it.value().toMap().isEmpty()) {
            // With `leaves`, {"a": {"b": 1, "c": increment}} keeps a.b, collects the leaf "a.b"
            // and makes a transform for "a.c"; with "c" alone, "a" is dropped. Without `leaves` an
            // emptied map stays, because it has to replace whatever the server holds there.
            const QVariantMap nested = splitMap(it.value().toMap(), segments, split, leaves);
            // A map that held only sentinels is written by its transforms alone.
            if (!nested.isEmpty() || !leaves)
                out.insert(it.key(), nested);
            continue;
        }
        // The mask names the leaf and not the maps around it, so a merge leaves sibling fields on
        // the server alone.
        if (leaves)
            leaves->append(FieldPath::fromSegments(segments).toString());
        out.insert(it.key(), it.value());
    }
    return out;
}

// Sets a value deep in nested maps. QVariant gives out a copy of a nested map, so each level takes
// its child out, changes it and puts it back: path a, b with value 1 turns {a: {c: 2}} into {a:
// {b: 1, c: 2}}. A missing child starts as an empty map. The path needs at least one segment.
void insertAt(QVariantMap &root, const QStringList &segments, qsizetype index, const QVariant &value)
{
    if (index == segments.size() - 1) {
        root.insert(segments[index], value);
        return;
    }
    QVariantMap child = root.value(segments[index]).toMap();
    insertAt(child, segments, index + 1, value);
    root.insert(segments[index], child);
}

QJsonObject precondition(const Precondition &p)
{
    QJsonObject c;
    switch (p.kind) {
    // Leaves the object empty, which encodeWrite() takes as no condition at all.
    case Precondition::Kind::None: break;
    case Precondition::Kind::Exists: c.insert(u"exists"_s, true); break;
    case Precondition::Kind::Missing: c.insert(u"exists"_s, false); break;
    // An empty version is taken to mean that there is no document, so it encodes like Missing.
    // Otherwise the stored document's update time must equal the version for the write to go
    // through.
    case Precondition::Kind::Version:
        if (p.version.isEmpty())
            c.insert(u"exists"_s, false);
        else
            c.insert(u"updateTime"_s, p.version);
        break;
    }
    return c;
}

QString opName(FilterOp op)
{
    switch (op) {
    case FilterOp::Equal: return u"EQUAL"_s;
    case FilterOp::NotEqual: return u"NOT_EQUAL"_s;
    case FilterOp::Less: return u"LESS_THAN"_s;
    case FilterOp::LessOrEqual: return u"LESS_THAN_OR_EQUAL"_s;
    case FilterOp::Greater: return u"GREATER_THAN"_s;
    case FilterOp::GreaterOrEqual: return u"GREATER_THAN_OR_EQUAL"_s;
    case FilterOp::In: return u"IN"_s;
    case FilterOp::ArrayContains: return u"ARRAY_CONTAINS"_s;
    }
    return {};
}

QJsonObject fieldRef(const QString &path)
{
    QJsonObject f;
    f.insert(u"fieldPath"_s, path);
    return f;
}

QJsonObject encodeFilter(const QueryFilter &filter)
{
    const bool isNull = cloud_value::isNull(filter.value);
    const bool isNaN = cloud_value::kindOf(filter.value) == cloud_value::Kind::Double && std::isnan(filter.value.toDouble());
    // Firestore tests for null and NaN with unary filters that carry no value: "equal to null"
    // becomes IS_NULL and "not equal to NaN" becomes IS_NOT_NAN. With any other operator such a
    // value goes into an ordinary field filter.
    if ((filter.op == FilterOp::Equal || filter.op == FilterOp::NotEqual) && (isNull || isNaN)) {
        QJsonObject unary;
        const bool eq = filter.op == FilterOp::Equal;
        unary.insert(u"op"_s, isNull ? (eq ? u"IS_NULL"_s : u"IS_NOT_NULL"_s) : (eq ? u"IS_NAN"_s : u"IS_NOT_NAN"_s));
        unary.insert(u"field"_s, fieldRef(filter.field.toString()));
        QJsonObject f;
        f.insert(u"unaryFilter"_s, unary);
        return f;
    }
    QJsonObject field;
    field.insert(u"field"_s, fieldRef(filter.field.toString()));
    field.insert(u"op"_s, opName(filter.op));
    field.insert(u"value"_s, encodeValue(filter.value));
    QJsonObject f;
    f.insert(u"fieldFilter"_s, field);
    return f;
}
} // namespace

QJsonObject encodeValue(const QVariant &value)
{
    QJsonObject v;
    switch (cloud_value::kindOf(value)) {
    case cloud_value::Kind::Null: v.insert(u"nullValue"_s, u"NULL_VALUE"_s); break;
    case cloud_value::Kind::Boolean: v.insert(u"booleanValue"_s, value.toBool()); break;
    // Sent as a string because a reader that holds JSON numbers as doubles is exact only up to
    // 2^53: 9007199254740993 would come out as 9007199254740992.
    case cloud_value::Kind::Integer: v.insert(u"integerValue"_s, QString::number(value.toLongLong())); break;
    case cloud_value::Kind::Double: v.insert(u"doubleValue"_s, encodeDouble(value.toDouble())); break;
    case cloud_value::Kind::String: v.insert(u"stringValue"_s, value.toString()); break;
    case cloud_value::Kind::Timestamp: v.insert(u"timestampValue"_s, value.value<Timestamp>().toIso()); break;
    case cloud_value::Kind::Bytes: v.insert(u"bytesValue"_s, QString::fromLatin1(value.toByteArray().toBase64())); break;
    case cloud_value::Kind::Array: {
        QJsonArray values;
        for (const QVariant &element : value.toList())
            values.append(encodeValue(element));
        QJsonObject array;
        // An empty list is sent without "values", and an empty map below without "fields";
        // decodeValue() reads both back as empty containers.
        if (!values.isEmpty())
            array.insert(u"values"_s, values);
        v.insert(u"arrayValue"_s, array);
        break;
    }
    case cloud_value::Kind::Map: {
        QJsonObject map;
        const QVariantMap m = value.toMap();
        if (!m.isEmpty())
            map.insert(u"fields"_s, encodeFields(m));
        v.insert(u"mapValue"_s, map);
        break;
    }
    // A sentinel gets here when nothing took it out beforehand, for instance inside a list, which
    // splitMap() doesn't walk. It is refused rather than stored as data.
    case cloud_value::Kind::Sentinel:
    case cloud_value::Kind::Unsupported:
        throw CloudError(cloud_codes::invalidArgument, u"A value of this type can't be written: "_s + QString::fromLatin1(value.typeName()));
    }
    return v;
}

QVariant decodeValue(const QJsonObject &value)
{
    if (value.contains(u"nullValue"_s))
        return cloud_value::null();
    if (value.contains(u"booleanValue"_s))
        return value.value(u"booleanValue"_s).toBool();
    if (value.contains(u"integerValue"_s))
        return QVariant::fromValue(decodeInteger(value.value(u"integerValue"_s)));
    if (value.contains(u"doubleValue"_s))
        return decodeDouble(value.value(u"doubleValue"_s));
    if (value.contains(u"stringValue"_s))
        return value.value(u"stringValue"_s).toString();
    if (value.contains(u"timestampValue"_s)) {
        const auto t = Timestamp::fromIso(value.value(u"timestampValue"_s).toString());
        if (!t)
            throw CloudError(cloud_codes::internal, u"Unreadable timestamp from the server"_s);
        return QVariant::fromValue(*t);
    }
    if (value.contains(u"bytesValue"_s))
        return QByteArray::fromBase64(value.value(u"bytesValue"_s).toString().toLatin1(),
                                      QByteArray::Base64Encoding | QByteArray::Base64UrlEncoding);
    // A reference decodes to its plain name as a string. encodeValue() has no reference kind, so
    // writing that string back doesn't restore the reference.
    if (value.contains(u"referenceValue"_s))
        return value.value(u"referenceValue"_s).toString();
    // A geo point becomes an ordinary map of two doubles, and a coordinate left out of the JSON
    // reads as 0.
    if (value.contains(u"geoPointValue"_s)) {
        const QJsonObject g = value.value(u"geoPointValue"_s).toObject();
        QVariantMap m;
        m.insert(u"latitude"_s, g.value(u"latitude"_s).toDouble());
        m.insert(u"longitude"_s, g.value(u"longitude"_s).toDouble());
        return m;
    }
    if (value.contains(u"arrayValue"_s)) {
        QVariantList list;
        for (const QJsonValue &element : value.value(u"arrayValue"_s).toObject().value(u"values"_s).toArray())
            list.append(decodeValue(element.toObject()));
        return list;
    }
    if (value.contains(u"mapValue"_s))
        return decodeFields(value.value(u"mapValue"_s).toObject().value(u"fields"_s).toObject());
    // Throwing fails the whole document, so that a field isn't dropped without notice.
    throw CloudError(cloud_codes::internal, u"A value of an unknown kind came from the server"_s);
}

QJsonObject encodeFields(const QVariantMap &fields)
{
    QJsonObject out;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        out.insert(it.key(), encodeValue(it.value()));
    return out;
}

QVariantMap decodeFields(const QJsonObject &fields)
{
    QVariantMap out;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        out.insert(it.key(), decodeValue(it.value().toObject()));
    return out;
}

QString documentName(const QString &database, const CloudPath &path)
{
    // The root has no path to append, so its name ends at "/documents" without a slash.
    if (path.isRoot())
        return database + kDocuments;
    return database + kDocuments + u'/' + path.toString();
}

std::optional<CloudPath> pathFromName(const QString &database, const QString &name)
{
    // The final slash is part of the prefix, so the bare root and a name such as
    // ".../documentsX/a" don't match. A rest that isn't a valid path gives nullopt too.
    const QString root = database + kDocuments + u'/';
    if (!name.startsWith(root))
        return std::nullopt;
    return CloudPath::tryParse(QStringView(name).mid(root.size()));
}

// The form for request addresses, where the id "a b" becomes "a%20b". Names inside JSON bodies
// come from documentName() and stay unencoded.
QByteArray encodedName(const QString &database, const CloudPath &path)
{
    // The database name holds "(default)", which stays as it is; each path segment is encoded
    // whole, so a "#", "?" or "/" inside an id can't cut the address.
    QByteArray out = database.toUtf8() + "/documents";
    for (const QString &segment : path.segments())
        out += '/' + QUrl::toPercentEncoding(segment);
    return out;
}

DocumentSnapshot decodeDocument(const QString &database, const QJsonObject &document, SnapshotMetadata metadata)
{
    const auto path = pathFromName(database, document.value(u"name"_s).toString());
    if (!path)
        throw CloudError(cloud_codes::internal, u"A document of another database came from the server"_s);
    // The update time is passed on as the server's own text, not through Timestamp, so its digits
    // stay exactly as sent.
    return DocumentSnapshot(*path, decodeFields(document.value(u"fields"_s).toObject()), metadata,
                            document.value(u"updateTime"_s).toString());
}

// The time must be readable and also end in "Z": the same instant written with "+00:00" is
// refused.
bool isPlatformVersion(const QString &version)
{
    return Timestamp::fromIso(version).has_value() && version.endsWith(u'Z');
}

QJsonObject encodeWrite(const QString &database, const CloudWrite &write)
{
    QJsonObject w;
    const QString name = documentName(database, write.path);
    switch (write.kind) {
    case CloudWrite::Kind::Delete: w.insert(u"delete"_s, name); break;
    case CloudWrite::Kind::Verify: w.insert(u"verify"_s, name); break;
    case CloudWrite::Kind::Set: {
        Split split;
        QStringList leaves;
        // Without a merge the collected deletions aren't needed: the whole document is replaced,
        // so a field left out of it is gone.
        split.fields = splitMap(write.data, {}, split, write.merge ? &leaves : nullptr);
        QJsonObject doc;
        doc.insert(u"name"_s, name);
        if (!split.fields.isEmpty())
            doc.insert(u"fields"_s, encodeFields(split.fields));
        w.insert(u"update"_s, doc);
        if (write.merge) {
            // With a mask the server touches the named fields; without one it replaces the
            // document. The mask is therefore sent even when it is empty, or an empty merge would
            // wipe the document. Merging {"a": 1, "b": delete} sends the field a and the mask [a,
            // b].
            QJsonObject mask;
            mask.insert(u"fieldPaths"_s, QJsonArray::fromStringList(leaves + split.deletedPaths));
            w.insert(u"updateMask"_s, mask);
        }
        // The server applies transforms after the update of the same write, so they work on the
        // fields as just written.
        if (!split.transforms.isEmpty())
            w.insert(u"updateTransforms"_s, split.transforms);
        break;
    }
    case CloudWrite::Kind::Update: {
        // Keys are field paths: each names one whole value (a map value replaces the map there).
        Split split;
        QStringList maskPaths;
        QVariantMap fields;
        for (auto it = write.data.begin(); it != write.data.end(); ++it) {
            const FieldPath path = FieldPath::parse(it.key());
            if (const FieldValue *sentinel = FieldValue::from(it.value())) {
                if (sentinel->kind() == FieldValue::Kind::Delete)
                    maskPaths.append(path.toString());
                else
                    split.transforms.append(transformFor(path, *sentinel));
                continue;
            }
            QVariant value = it.value();
            // Takes only the sentinels out of a map value. For key "a" with {"b": 1, "c":
            // increment}, the mask names "a", the fields hold {a: {b: 1}} and the transform goes
            // to "a.c". A deletion inside the map needs no mask entry, because the map is replaced
            // whole.
            if (value.metaType().id() == QMetaType::QVariantMap)
                value = splitMap(value.toMap(), path.segments(), split, nullptr);
            maskPaths.append(path.toString());
            // The keys "a.b" and "a.c" end up in one nested map under "a", as the protocol's
            // fields need, while the mask keeps them as two paths.
            insertAt(fields, path.segments(), 0, value);
        }
        QJsonObject doc;
        doc.insert(u"name"_s, name);
        if (!fields.isEmpty())
            doc.insert(u"fields"_s, encodeFields(fields));
        w.insert(u"update"_s, doc);
        QJsonObject mask;
        // Transformed fields stay out of the mask. Named there without a value they would be
        // deleted first, and an increment would lose the number it should add to.
        mask.insert(u"fieldPaths"_s, QJsonArray::fromStringList(maskPaths));
        w.insert(u"updateMask"_s, mask);
        if (!split.transforms.isEmpty())
            w.insert(u"updateTransforms"_s, split.transforms);
        break;
    }
    }
    // Added for every kind of write alike. An Update gets no implied condition that the document
    // exists; it carries just the one set on the write.
    const QJsonObject current = precondition(write.precondition);
    if (!current.isEmpty())
        w.insert(u"currentDocument"_s, current);
    return w;
}

QJsonObject encodeQuery(const QString &database, const CloudQuery &query)
{
    QJsonObject q;
    QJsonObject from;
    // Only the collection's id goes in here. The document above it isn't part of this object, so
    // the request has to name that parent itself.
    from.insert(u"collectionId"_s, query.collectionId());
    if (query.isCollectionGroup())
        from.insert(u"allDescendants"_s, true);
    q.insert(u"from"_s, QJsonArray{from});

    if (!query.filters().isEmpty()) {
        if (query.filters().size() == 1) {
            q.insert(u"where"_s, encodeFilter(query.filters().first()));
        } else {
            QJsonArray filters;
            for (const QueryFilter &f : query.filters())
                filters.append(encodeFilter(f));
            QJsonObject composite;
            composite.insert(u"op"_s, u"AND"_s);
            composite.insert(u"filters"_s, filters);
            QJsonObject where;
            where.insert(u"compositeFilter"_s, composite);
            q.insert(u"where"_s, where);
        }
    }

    // With a cursor the order is spelled out whole, so the cursor's values line up with it.
    const auto &cursor = query.startAfterCursor();
    // Without a cursor only the orders set on the query are sent.
    QList<QueryOrder> orders = cursor ? query.effectiveOrders() : query.orders();
    QJsonArray orderBy;
    auto addOrder = [&orderBy](const QString &path, Direction direction) {
        QJsonObject o;
        o.insert(u"field"_s, fieldRef(path));
        o.insert(u"direction"_s, direction == Direction::Descending ? u"DESCENDING"_s : u"ASCENDING"_s);
        orderBy.append(o);
    };
    for (const QueryOrder &o : orders)
        addOrder(o.field.toString(), o.direction);
    if (cursor) {
        // The document name breaks ties, so documents with equal values aren't skipped or repeated
        // between pages. It follows the direction of the last order, as Firestore's own implicit
        // ordering does.
        addOrder(u"__name__"_s, orders.isEmpty() ? Direction::Ascending : orders.last().direction);
        QJsonArray values;
        // One value for each order, in the same sequence, with null where the cursor's document
        // lacks the field. Ordered by age, a cursor at users/u7 with age 30 gives [30, reference
        // to users/u7], matching the orders age and __name__.
        for (const QueryOrder &o : orders)
            values.append(encodeValue(cloud_value::valueAt(cursor->data, o.field).value_or(cloud_value::null())));
        QJsonObject reference;
        reference.insert(u"referenceValue"_s, documentName(database, cursor->path));
        values.append(reference);
        QJsonObject startAt;
        startAt.insert(u"values"_s, values);
        // Starts just after the cursor's position, so the cursor's document isn't returned again.
        startAt.insert(u"before"_s, false);
        q.insert(u"startAt"_s, startAt);
    }
    // With neither orders nor a cursor the key is left out, and the server's default order
    // applies.
    if (!orderBy.isEmpty())
        q.insert(u"orderBy"_s, orderBy);
    if (query.limitCount())
        q.insert(u"limit"_s, *query.limitCount());
    return q;
}

} // namespace norvale::firestore_codec
