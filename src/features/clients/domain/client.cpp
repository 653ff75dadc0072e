/*
 * Turns a client record into the maps kept on the device and in the cloud, and back. Both public
 * readers end in _fromMap, which is strict about texts but lenient about numbers and dates: a
 * damaged amount costs a default, a damaged name costs the whole record. Both writers share
 * toFirestore; toMap starts from its map, adds the id and replaces the dates. The helpers at the
 * top each hold one reading rule, so a new field should go through them rather than read the map
 * itself.
 */
#include "features/clients/domain/client.h"

#include "core/base/app_error.h"
#include "core/cloud/document_snapshot.h"
#include "shared/utils/json_double_parser.h"
#include "shared/utils/timestamp_converter.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// A missing key gives an invalid variant and a stored null gives a null one. Both count as absent,
// so a field that orNull wrote as null reads back as none.
bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return std::nullopt;
    // Nothing is converted here: a phone stored as the number 7701234 throws instead of becoming
    // the text "7701234".
    if (value.typeId() != QMetaType::QString)
        throw FormatError(u"client: the field "_s + key + u" must be text"_s);
    return value.toString();
}

QString requiredText(const QVariantMap &map, const QString &key)
{
    std::optional<QString> text = optionalText(map, key);
    // Only absence is refused; an empty text passes as a value.
    if (!text)
        throw FormatError(u"client: the field "_s + key + u" is required"_s);
    return *std::move(text);
}

// One rule for every number: a number, or text that parses as one; anything else is none. A
// value that is not finite is none too, so a damaged entry never carries NaN into a debt.
std::optional<double> lenientNumber(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    // A bool is turned away before the parser sees it, so a stored true can't become a debt of 1.
    if (isAbsent(value) || value.typeId() == QMetaType::Bool)
        return std::nullopt;
    const std::optional<double> number = jsonToNullableDouble(value);
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

// Goes through the whole-microsecond count, which drops anything finer, so a date fresh from the
// clock is no more precise than one read from a map.
Timestamp micros(const Timestamp &t)
{
    return Timestamp::fromMicros(t.toMicros());
}

Timestamp dateOrNow(const QVariant &value, const Clock &clock)
{
    try {
        // The parser can answer none or throw; either way control reaches the clock below. Two
        // reads of the same damaged record can therefore give different dates and compare unequal.
        if (const std::optional<std::int64_t> read = timestamp_detail::parseMicros(value))
            return Timestamp::fromMicros(*read);
    } catch (const std::exception &) {
        // a damaged date reads like a missing one
    }
    return micros(clock.now());
}

std::optional<QList<QVariantMap>> openingItems(const QVariantMap &map)
{
    const QVariant value = map.value(u"openingBalanceItems"_s);
    if (isAbsent(value))
        return std::nullopt;
    // A list made only of texts arrives as a QStringList and is accepted as a list. Its elements
    // are not maps, so the loop drops them: ["a", "b"] gives an empty list, not none.
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        throw FormatError(u"client: the field openingBalanceItems must be a list"_s);
    QList<QVariantMap> items;
    for (const QVariant &element : value.toList()) {
        if (element.typeId() == QMetaType::QVariantMap)
            items.append(element.toMap());
        else if (element.typeId() == QMetaType::QVariantHash) {
            const QVariantHash hash = element.toHash();
            QVariantMap item;
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                item.insert(it.key(), it.value());
            items.append(item);
        }
    }
    return items;
}

// Keeps the key in the map with an explicit null instead of leaving it out. An empty text is still
// a text.
QVariant orNull(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

} // namespace

QString clientTypeName(ClientType type)
{
    switch (type) {
    case ClientType::vip:
        return u"vip"_s;
    case ClientType::wholesale:
        return u"wholesale"_s;
    // Leaves the switch for the return below it, so a value outside the enum is also named
    // "normal".
    case ClientType::normal:
        break;
    }
    return u"normal"_s;
}

ClientType clientTypeFromString(const std::optional<QString> &text)
{
    if (!text)
        return ClientType::normal;
    const QString lower = text->toLower();
    if (lower == u"vip")
        return ClientType::vip;
    if (lower == u"wholesale")
        return ClientType::wholesale;
    // The unknown name itself is not kept: a record read with "gold" is written back as "normal".
    return ClientType::normal;
}

// The clock is read once and updatedAt copies createdAt, so a new client's dates are equal. This
// relies on createdAt being declared before updatedAt, because members are initialised in
// declaration order.
Client::Client(QString shopId_, QString name_, const Clock &clock)
    : shopId(std::move(shopId_)), name(std::move(name_)), createdAt(micros(clock.now())), updatedAt(createdAt)
{
}

// The map includes the debt. Whoever queues a whole record for the cloud has to take it out first,
// since the cloud's debt moves by increments only.
QVariantMap Client::toFirestore() const
{
    QVariantMap map{{u"shopId"_s, shopId},
                    {u"name"_s, name},
                    {u"clientType"_s, clientTypeName(clientType)},
                    {u"phone1"_s, orNull(phoneNumber)},
                    {u"phone2"_s, orNull(phone2)},
                    {u"address"_s, orNull(address)},
                    {u"email"_s, orNull(email)},
                    {u"notes"_s, orNull(notes)},
                    {u"debtInPrimaryCurrency"_s, debtInPrimaryCurrency},
                    {u"initialDebtInPrimaryCurrency"_s, initialDebtInPrimaryCurrency},
                    {u"createdAt"_s, QVariant::fromValue(micros(createdAt))},
                    {u"updatedAt"_s, QVariant::fromValue(micros(updatedAt))},
                    {u"ownerId"_s, orNull(ownerId)},
                    {u"primaryCurrency"_s, orNull(primaryCurrency)}};
    // No list leaves the key out, while an empty list is written as an empty list, so the two stay
    // distinct when read back.
    if (openingBalanceItems) {
        QVariantList items;
        for (const QVariantMap &item : *openingBalanceItems)
            items.append(item);
        map.insert(u"openingBalanceItems"_s, items);
    }
    if (openingBalanceDetails)
        map.insert(u"openingBalanceDetails"_s, *openingBalanceDetails);
    return map;
}

QVariantMap Client::toMap() const
{
    QVariantMap map = toFirestore();
    map.insert(u"id"_s, orNull(id));
    // Inserting under an existing key replaces its value, so the ISO text takes the place of the
    // timestamp toFirestore put there.
    map.insert(u"createdAt"_s, createdAt.toIso());
    map.insert(u"updatedAt"_s, updatedAt.toIso());
    return map;
}

Client Client::_fromMap(const QVariantMap &map, const std::optional<QString> &id, const Clock &clock)
{
    Client c(requiredText(map, u"shopId"_s), requiredText(map, u"name"_s), clock);
    c.id = id;
    c.clientType = clientTypeFromString(optionalText(map, u"clientType"_s));
    c.phoneNumber = optionalText(map, u"phone1"_s);
    c.phone2 = optionalText(map, u"phone2"_s);
    c.address = optionalText(map, u"address"_s);
    c.email = optionalText(map, u"email"_s);
    c.notes = optionalText(map, u"notes"_s);
    c.ownerId = optionalText(map, u"ownerId"_s);
    c.primaryCurrency = optionalText(map, u"primaryCurrency"_s);
    c.openingBalanceDetails = optionalText(map, u"openingBalanceDetails"_s);
    // Older versions kept the debt under "currentDebtIqd".
    std::optional<double> debt = lenientNumber(map, u"debtInPrimaryCurrency"_s);
    // Only an unreadable or missing debt falls back. A stored 0 is a value: with
    // debtInPrimaryCurrency 0 and currentDebtIqd 5000 the debt is 0, but with "abc" in the first
    // it is 5000.
    if (!debt)
        debt = lenientNumber(map, u"currentDebtIqd"_s);
    c.debtInPrimaryCurrency = debt.value_or(0.0);
    c.initialDebtInPrimaryCurrency = lenientNumber(map, u"initialDebtInPrimaryCurrency"_s).value_or(0.0);
    c.createdAt = dateOrNow(map.value(u"createdAt"_s), clock);
    c.updatedAt = dateOrNow(map.value(u"updatedAt"_s), clock);
    c.openingBalanceItems = openingItems(map);
    return c;
}

Client Client::fromMap(const QVariantMap &map, const std::optional<QString> &id, const Clock &clock)
{
    return _fromMap(map, id, clock);
}

Client Client::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    if (!document.data())
        throw FormatError(u"Missing data for client "_s + document.id());
    return _fromMap(*document.data(), document.id(), clock);
}

// A change can set a field but not clear it, since an unset member means keep. updatedAt does not
// move by itself; the caller passes it.
Client Client::copyWith(const ClientChanges &changes) const
{
    Client copy = *this;
    if (changes.id)
        copy.id = changes.id;
    if (changes.shopId)
        copy.shopId = *changes.shopId;
    if (changes.debtInPrimaryCurrency)
        copy.debtInPrimaryCurrency = *changes.debtInPrimaryCurrency;
    if (changes.createdAt)
        copy.createdAt = *changes.createdAt;
    if (changes.updatedAt)
        copy.updatedAt = *changes.updatedAt;
    if (changes.openingBalanceDetails)
        copy.openingBalanceDetails = changes.openingBalanceDetails;
    return copy;
}

} // namespace norvale
