/*
 * Converts a Category to and from its two map forms and checks each field's kind on the way in.
 * The cloud form keeps the full Timestamp and omits a missing parent, while the local form stores
 * milliseconds and an explicit null. Both fromMap overloads, and fromDocument when there is data,
 * end in the same field-by-field reader, which takes either form of date.
 */
#include "features/categories/domain/category.h"

#include "core/base/app_error.h"
#include "core/base/field_reading.h"
#include "core/base/variant_numbers.h"
#include "core/cloud/document_snapshot.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr QStringView kRecord = u"category";

QString requiredText(const QVariantMap &m, const QString &key)
{
    // A missing key yields an invalid QVariant, which fails the type test just as a number would;
    // an empty string passes.
    const QVariant value = m.value(key);
    if (value.typeId() != QMetaType::QString)
        field_reading::wrongKind(kRecord, key, "text");
    return value.toString();
}

Timestamp readCreatedAt(const QVariant &value)
{
    // Tested apart from the switch because a custom type's id is known only at run time and cannot
    // be a case label. A double falls to the default branch and is refused, even when it holds a
    // whole value.
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Turns the range error into a FormatError, so callers meet the same error type here as
        // for a field of the wrong kind.
        try {
            return Timestamp::fromMillis(value.toLongLong());
        } catch (const std::out_of_range &) {
            throw FormatError(u"category: createdAt outside the years a timestamp holds"_s);
        }
    default:
        field_reading::wrongKind(kRecord, u"createdAt"_s, "a timestamp or whole milliseconds");
    }
}

QStringList readPath(const QVariant &value)
{
    if (field_reading::isAbsent(value))
        return {};
    // toFirestore and toMap put the path in as a QStringList, so that kind must be accepted beside
    // QVariantList. toList() turns either into variants, and one loop checks the elements.
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        field_reading::wrongKind(kRecord, u"path"_s, "a list");
    QStringList path;
    for (const QVariant &element : value.toList()) {
        if (element.typeId() != QMetaType::QString)
            field_reading::wrongKind(kRecord, u"path"_s, "a list of text");
        path.append(element.toString());
    }
    return path;
}

} // namespace

QVariantMap Category::toFirestore() const
{
    QVariantMap m{{u"name"_s, name},
                  {u"shopId"_s, shopId},
                  {u"createdAt"_s, QVariant::fromValue(createdAt)},
                  {u"level"_s, level},
                  {u"path"_s, path}};
    if (parentId)
        m.insert(u"parentId"_s, *parentId);
    return m;
}

// A createdAt of 12 s and 345,678,901 ns is stored as 12345, so a category read back from this
// form can differ from the original under operator==.
QVariantMap Category::toMap() const
{
    // Whole milliseconds: the nanoseconds below a millisecond are dropped.
    const qint64 millis = createdAt.seconds() * 1000 + createdAt.nanos() / 1'000'000;
    return {{u"id"_s, id},
            {u"name"_s, name},
            {u"shopId"_s, shopId},
            {u"createdAt"_s, millis},
            {u"parentId"_s, parentId ? QVariant(*parentId) : QVariant::fromValue(nullptr)},
            {u"level"_s, level},
            {u"path"_s, path}};
}

Category Category::fromMap(const QString &id, const QVariantMap &m)
{
    // The first bad field throws, so a partly filled category never reaches the caller.
    Category c;
    c.id = id;
    c.name = requiredText(m, u"name"_s);
    c.shopId = requiredText(m, u"shopId"_s);
    c.createdAt = readCreatedAt(m.value(u"createdAt"_s));
    c.parentId = field_reading::text(kRecord, u"parentId"_s, m.value(u"parentId"_s));
    // A missing level counts as 0, the same as the struct's default.
    c.level = field_reading::whole(kRecord, u"level"_s, m.value(u"level"_s)).value_or(0);
    c.path = readPath(m.value(u"path"_s));
    return c;
}

Category Category::fromMap(const QVariantMap &map)
{
    return fromMap(requiredText(map, u"id"_s), map);
}

Category Category::fromDocument(const DocumentSnapshot &document, const Clock &clock)
{
    if (!document.data()) {
        Category blank;
        blank.id = document.id();
        blank.createdAt = clock.now();
        return blank;
    }
    QVariantMap data = *document.data();
    // Replaces any "id" inside the data, so the document's own id always wins.
    data.insert(u"id"_s, document.id());
    return fromMap(data);
}

} // namespace norvale
