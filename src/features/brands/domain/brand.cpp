/*
 * Converts a brand to and from its two stored shapes. The cloud record holds Timestamp values and
 * leaves out the id and empty optional texts; the local map holds the id, times as text and
 * explicit nulls. Both are read back by fromMap, which takes the id from its caller and fills in
 * missing fields, while fromFirestore first makes sure the document has data.
 */
#include "features/brands/domain/brand.h"

#include "core/base/app_error.h"
#include "core/base/field_reading.h"
#include "core/cloud/document_snapshot.h"
#include "shared/utils/repository_date_helpers.h"

#include <QCborMap>
#include <QHash>
#include <QVariantHash>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr QStringView kRecord = u"brand";

// Text-keyed maps as they are; other maps with their keys turned to text.
QVariantMap asTextKeyedMap(const QVariant &value)
{
    // Anything that is not a map throws, naming its type or "null", so a broken record is not read
    // as an empty brand.
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return value.toMap();
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    case QMetaType::QCborMap:
        return value.value<QCborMap>().toVariantMap();
    default:
        throw FormatError(u"Invalid data type: "_s
                          + QString::fromLatin1(value.isValid() ? value.metaType().name() : "null"));
    }
}

// A missing or unreadable time becomes now, so a bad date doesn't cost the whole brand. Such an
// updatedAt makes the brand count as just changed when deduplicate compares it.
Timestamp readTime(const QVariant &value, const Timestamp &now)
{
    try {
        const std::optional<Timestamp> read = RepositoryDateHelpers::parseLegacyDate(value);
        // Microseconds are what the cloud keeps; anything finer is dropped.
        return read ? Timestamp::fromMicros(read->toMicros()) : now;
    } catch (const std::exception &) {
        return now;
    }
}

// Stores a null under the key instead of dropping the key, so the local map has the same keys for
// every brand.
QVariant optionalText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant::fromValue(nullptr);
}

} // namespace

Brand Brand::copyWith(const Changes &c) const
{
    Brand b = *this;
    if (c.id)
        b.id = *c.id;
    if (c.name)
        b.name = *c.name;
    // An unset value means "keep", so a description can be replaced here but not removed; passing
    // an empty text is the nearest thing, as toFirestore leaves that out.
    if (c.description)
        b.description = c.description;
    // Since an unset logoUrl already means "keep", removing the logo needs a flag of its own, and
    // the flag wins when both are given.
    if (c.clearLogoUrl)
        b.logoUrl.reset();
    else if (c.logoUrl)
        b.logoUrl = c.logoUrl;
    if (c.createdAt)
        b.createdAt = *c.createdAt;
    if (c.updatedAt)
        b.updatedAt = *c.updatedAt;
    if (c.isActive)
        b.isActive = *c.isActive;
    return b;
}

Brand Brand::forController(const QString &name, const std::optional<QString> &description,
                           const std::optional<QString> &logoUrl, const QString &shopId, const QDateTime &createdAt,
                           const QDateTime &updatedAt)
{
    // The id stays empty here; addBrand assigns it.
    Brand b;
    b.name = name;
    b.description = description;
    b.logoUrl = logoUrl;
    b.shopId = shopId;
    b.createdAt = Timestamp::fromDateTime(createdAt.toUTC());
    b.updatedAt = Timestamp::fromDateTime(updatedAt.toUTC());
    b.isActive = true;
    return b;
}

QVariantMap Brand::toFirestore() const
{
    // The id is not among the fields because the document's path carries it, and fromFirestore
    // takes it from there.
    QVariantMap m{{u"name"_s, name},
                  {u"shopId"_s, shopId},
                  {u"createdAt"_s, QVariant::fromValue(createdAt)},
                  {u"updatedAt"_s, QVariant::fromValue(updatedAt)},
                  {u"isActive"_s, isActive}};
    // Empty text is treated like none: a description typed as blanks is trimmed to "" by the
    // controller and gets no field.
    if (description && !description->isEmpty())
        m.insert(u"description"_s, *description);
    if (logoUrl && !logoUrl->isEmpty())
        m.insert(u"logoUrl"_s, *logoUrl);
    return m;
}

QVariantMap Brand::toMap() const
{
    // Times go out as ISO text in Iraq time; readTime turns them back into Timestamps.
    return {{u"id"_s, id},
            {u"name"_s, name},
            {u"description"_s, optionalText(description)},
            {u"logoUrl"_s, optionalText(logoUrl)},
            {u"shopId"_s, shopId},
            {u"createdAt"_s, RepositoryDateHelpers::timestampToIraqIso8601(createdAt)},
            {u"updatedAt"_s, RepositoryDateHelpers::timestampToIraqIso8601(updatedAt)},
            {u"isActive"_s, isActive}};
}

Brand Brand::fromMap(const QVariant &value, const QString &id, const Clock &clock)
{
    using namespace field_reading;
    const QVariantMap m = asTextKeyedMap(value);
    Brand b;
    b.id = id;
    // A record without a name still loads, under kUnknownName, so it can be shown and renamed.
    b.name = text(kRecord, u"name"_s, m.value(u"name"_s)).value_or(kUnknownName);
    b.description = text(kRecord, u"description"_s, m.value(u"description"_s));
    b.logoUrl = text(kRecord, u"logoUrl"_s, m.value(u"logoUrl"_s));
    b.shopId = text(kRecord, u"shopId"_s, m.value(u"shopId"_s)).value_or(QString());
    // Read once, so a record lacking both times gets the same value for each.
    const Timestamp now = clock.now();
    b.createdAt = readTime(m.value(u"createdAt"_s), now);
    b.updatedAt = readTime(m.value(u"updatedAt"_s), now);
    const QVariant active = m.value(u"isActive"_s);
    // A record without the field counts as active; otherwise it would drop out of the local
    // listing.
    if (isAbsent(active))
        b.isActive = true;
    else if (active.typeId() == QMetaType::Bool)
        b.isActive = active.toBool();
    else
        wrongKind(kRecord, u"isActive"_s, "a boolean");
    return b;
}

Brand Brand::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    // A snapshot can come without data, for instance for a document that doesn't exist, so this is
    // checked before the data is dereferenced.
    if (!document.data())
        throw CloudError(u"unknown"_s, u"Brand data is null for document "_s + document.id());
    return fromMap(*document.data(), document.id(), clock);
}

QString Brand::toString() const
{
    return u"Brand{id: "_s + id + u", name: "_s + name + u", shopId: "_s + shopId + u", isActive: "_s
           + (isActive ? u"true"_s : u"false"_s) + u'}';
}

// Equal brands must have equal hashes, so only fields that equality compares may take part. Adding
// one that equality ignores would make hashed lookups miss.
std::size_t qHash(const Brand &brand, std::size_t seed) noexcept
{
    return qHash(brand.id, seed) ^ qHash(brand.name, seed) ^ qHash(brand.shopId, seed);
}

} // namespace norvale
