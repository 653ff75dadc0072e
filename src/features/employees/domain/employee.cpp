#include "features/employees/domain/employee.h"

#include "core/base/app_error.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

bool isNull(const QVariant &v)
{
    return !v.isValid() || v.metaType().id() == QMetaType::Nullptr;
}

QString requiredText(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (v.metaType().id() != QMetaType::QString)
        throw FormatError(u"Employee record without the text %1"_s.arg(key));
    return v.toString();
}

std::optional<Timestamp> readCreatedAt(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        try {
            return Timestamp::fromMillis(v.toLongLong());
        } catch (const std::out_of_range &) {
            return std::nullopt;
        }
    case QMetaType::QDateTime:
        // The local store hands dates back as date-times when they were saved as such.
        return v.toDateTime().isValid() ? std::optional<Timestamp>(Timestamp::fromDateTime(v.toDateTime()))
                                        : std::nullopt;
    default:
        if (v.metaType().id() == qMetaTypeId<Timestamp>())
            return v.value<Timestamp>();
        return std::nullopt;
    }
}

} // namespace

Employee Employee::fromMap(const QVariantMap &map, const QString &id, const Clock &clock)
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
    e.createdAt = readCreatedAt(map.value(u"createdAt"_s)).value_or(clock.now());
    return e;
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

} // namespace norvale
