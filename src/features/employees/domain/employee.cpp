/*
 * Converts employees to and from maps, checking the type of each field it reads. Cloud documents
 * and plain maps go through the same reader, which differs between them only in the forms of
 * createdAt it accepts. A wrong type fails the whole read with FormatError, while a missing or
 * null email, isActive or createdAt is tolerated.
 */
#include "features/employees/domain/employee.h"

#include "core/base/app_error.h"
#include "core/base/variant_numbers.h"
#include "core/cloud/document_snapshot.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

bool isNull(const QVariant &v)
{
    // toFirestore writes an absent email as a nullptr variant, which is valid, so isValid() alone
    // would miss it.
    return !v.isValid() || v.metaType().id() == QMetaType::Nullptr;
}

QString requiredText(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    // The type is checked first because toString() would quietly turn a number such as 42 into
    // "42". An absent key fails too; an empty text passes.
    if (v.metaType().id() != QMetaType::QString)
        throw FormatError(u"Employee record without the text %1"_s.arg(key));
    return v.toString();
}

enum class Source { map, document };

// A timestamp or none; in a map also milliseconds since the epoch (the queued form) and the
// date-time a store may hand back. Any other kind fails the read.
std::optional<Timestamp> readCreatedAt(const QVariant &v, Source source)
{
    if (isNull(v))
        return std::nullopt;
    if (v.metaType().id() == qMetaTypeId<Timestamp>())
        return v.value<Timestamp>();
    if (source == Source::map) {
        if (holdsInteger(v)) {
            try {
                return Timestamp::fromMillis(v.toLongLong());
            } catch (const std::out_of_range &) {
                // Rethrown as FormatError so that a bad number fails like other malformed fields.
                throw FormatError(u"Employee record with a createdAt out of range"_s);
            }
        }
        if (v.metaType().id() == QMetaType::QDateTime && v.toDateTime().isValid())
            return Timestamp::fromDateTime(v.toDateTime());
    }
    throw FormatError(u"Employee record with a createdAt that is not a timestamp"_s);
}

Employee read(const QVariantMap &map, const QString &id, Source source, const Clock &clock)
{
    Employee e;
    e.id = id;
    e.shopId = requiredText(map, u"shopId"_s);
    e.name = requiredText(map, u"name"_s);
    e.role = requiredText(map, u"role"_s);
    const QVariant email = map.value(u"email"_s);
    if (!isNull(email)) {
        if (email.metaType().id() != QMetaType::QString)
            throw FormatError(u"Employee record with an email that is not text"_s);
        e.email = email.toString();
    }
    const QVariant active = map.value(u"isActive"_s);
    if (!isNull(active)) {
        if (active.metaType().id() != QMetaType::Bool)
            throw FormatError(u"Employee record with an isActive that is not a boolean"_s);
        e.isActive = active.toBool();
    }
    // A record without createdAt takes the time of this read, so reading it again later gives
    // another value.
    e.createdAt = readCreatedAt(map.value(u"createdAt"_s), source).value_or(clock.now());
    return e;
}

} // namespace

Employee Employee::fromMap(const QVariantMap &map, const QString &id, const Clock &clock)
{
    return read(map, id, Source::map, clock);
}

Employee Employee::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    if (!document.data())
        throw AppError(u"Missing data for Employee.fromFirestore, doc ID: "_s + document.id());
    const QVariantMap &data = *document.data();
    const QVariant ownId = data.value(u"id"_s);
    // The id inside the record wins: document "d1" holding the id "u7" is read as "u7". If that
    // field is missing or not text, the id is "d1".
    const QString id = ownId.metaType().id() == QMetaType::QString ? ownId.toString() : document.id();
    return read(data, id, Source::document, clock);
}

QVariantMap Employee::toFirestore() const
{
    return {
        {u"id"_s, id},
        {u"shopId"_s, shopId},
        {u"name"_s, name},
        {u"role"_s, role},
        {u"email"_s, email ? QVariant(*email) : QVariant::fromValue(nullptr)},
        {u"isActive"_s, isActive},
        {u"createdAt"_s, QVariant::fromValue(createdAt)},
    };
}

QVariantMap Employee::toJson() const
{
    QVariantMap m = toFirestore();
    // Replaces the Timestamp with plain milliseconds, so one second after the epoch becomes 1000.
    // Of the two readers, only fromMap accepts this form.
    m.insert(u"createdAt"_s, qint64(createdAt.toMillis()));
    return m;
}

Employee Employee::copyWith(std::optional<QString> newEmail, QString newName, QString newRole) const
{
    Employee e = *this;
    // The email is replaced even by none, so callers must pass the current one to keep it.
    e.email = std::move(newEmail);
    e.name = std::move(newName);
    e.role = std::move(newRole);
    return e;
}

} // namespace norvale
