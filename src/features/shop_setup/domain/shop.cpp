/*
 * Turns loosely typed variant maps into a Shop and back, and defines the record's equality, hash
 * and log text. A cloud document passes through fromFirestore into fromMap, where small readers
 * pull out one key at a time: an absent or null value gives the fallback, and a text, number,
 * flag, hour or list of the wrong kind ends in typeFailure, which throws. Dates and the two
 * feature containers are more lenient and fall back to nothing instead. Writing goes through
 * toMap, whose value shapes the readers accept again, and toJson changes one entry of that result.
 * The defaults passed in fromMap repeat the member initialisers of Shop, so the two must change
 * together.
 */
#include "features/shop_setup/domain/shop.h"

#include "core/base/app_error.h"
#include "core/cloud/document_snapshot.h"

#include <QDateTime>
#include <QVariantHash>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// QVariantMap::value gives an invalid variant for an absent key, while toMap writes a null pointer
// for an unset value; both count as null here, so the two forms read alike.
bool isNull(const QVariant &v)
{
    return !v.isValid() || v.metaType().id() == QMetaType::Nullptr;
}

// Bool is left out on purpose of the type list's rule: true is not accepted as the integer 1, nor
// as a number in isNumber.
bool isInteger(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isNumber(const QVariant &v)
{
    const int id = v.metaType().id();
    return isInteger(v) || id == QMetaType::Double || id == QMetaType::Float;
}

// The two-argument arg fills both places in one pass, so a percent sign inside a key taken from
// the data is not treated as a placeholder. A double under "name" gives "Invalid data type for
// Shop.name: double". Because it never returns, hour can end with this call and no return value.
[[noreturn]] void typeFailure(const QString &key, const QVariant &value)
{
    throw FormatError(u"Invalid data type for Shop.%1: %2"_s.arg(key, QString::fromLatin1(value.metaType().name())));
}

// The type is compared exactly, as QVariant would otherwise turn a number into text without
// complaint. An empty string is a set value and stays distinct from nullopt.
std::optional<QString> optionalText(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (isNull(v))
        return std::nullopt;
    if (v.metaType().id() != QMetaType::QString)
        typeFailure(key, v);
    return v.toString();
}

// The fallback stands in for an absent or null value only; a stored empty string is returned as it
// is.
QString text(const QVariantMap &map, const QString &key, const QString &fallback)
{
    return optionalText(map, key).value_or(fallback);
}

// Integers are widened, so 1500 is read as 1500.0, but the text "1500" is a type failure.
std::optional<double> optionalNumber(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (isNull(v))
        return std::nullopt;
    if (!isNumber(v))
        typeFailure(key, v);
    return v.toDouble();
}

// Only a real boolean passes; 0, 1 and "true" are type failures.
bool flag(const QVariantMap &map, const QString &key, bool fallback)
{
    const QVariant v = map.value(key);
    if (isNull(v))
        return fallback;
    if (v.metaType().id() != QMetaType::Bool)
        typeFailure(key, v);
    return v.toBool();
}

int hour(const QVariantMap &map, const QString &key, int fallback)
{
    const QVariant v = map.value(key);
    if (isNull(v))
        return fallback;
    if (isInteger(v))
        return v.toInt();
    // A whole number that went through JSON or another client may come back as 8.0; reading it
    // as 8 keeps the shop readable. A fraction is still a type failure.
    if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float) {
        const double d = v.toDouble();
        // The bound keeps the cast to int well within range, since converting a double that
        // doesn't fit is undefined behaviour. 8.0 passes and gives 8; 8.5, 2000000.0 and NaN fall
        // through to typeFailure.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e6)
            return static_cast<int>(d);
    }
    typeFailure(key, v);
}

// An empty map and a value that is no map both return an empty result, so the caller has to look
// at isMap to tell them apart. It is set on every call, which lets one variable serve several
// calls.
QVariantMap asMap(const QVariant &v, bool &isMap)
{
    isMap = true;
    switch (v.metaType().id()) {
    case QMetaType::QVariantMap:
        return v.toMap();
    case QMetaType::QVariantHash: {
        QVariantMap out;
        const QVariantHash hash = v.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            out.insert(it.key(), it.value());
        return out;
    }
    default:
        isMap = false;
        return {};
    }
}

// Accepts a string list as well as the variant list that toMap writes. The fallback is for an
// absent or null key only: a stored empty list stays empty, and a null element inside a list is a
// type failure.
QStringList textList(const QVariantMap &map, const QString &key, const QStringList &fallback)
{
    const QVariant v = map.value(key);
    if (isNull(v))
        return fallback;
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList();
    if (v.metaType().id() != QMetaType::QVariantList)
        typeFailure(key, v);
    QStringList out;
    for (const QVariant &element : v.toList()) {
        if (element.metaType().id() != QMetaType::QString)
            typeFailure(key, element);
        out.append(element.toString());
    }
    return out;
}

// The record's own date rule: a timestamp, milliseconds (as a number or as text), ISO-8601 text
// or a date-time value; anything else is no date.
std::optional<Timestamp> readDate(const QVariant &v)
{
    if (isNull(v))
        return std::nullopt;
    const int id = v.metaType().id();
    try {
        // The first match is the form toMap writes, which comes back without any conversion.
        if (id == qMetaTypeId<Timestamp>())
            return v.value<Timestamp>();
        if (isInteger(v))
            return Timestamp::fromMillis(v.toLongLong());
        if (id == QMetaType::QDateTime) {
            const QDateTime dt = v.toDateTime();
            return dt.isValid() ? std::optional<Timestamp>(Timestamp::fromDateTime(dt)) : std::nullopt;
        }
        if (id == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            bool ok = false;
            // Whole-number text is tried before ISO, so "2024" means 2024 milliseconds after the
            // epoch, not a year. Text such as "2024-01-05" fails the number conversion and goes on
            // to fromIso.
            const qint64 millis = s.toLongLong(&ok);
            if (ok)
                return Timestamp::fromMillis(millis);
            return Timestamp::fromIso(s);
        }
    } catch (const std::out_of_range &) {
        // A moment outside the years 1 to 9999 counts as no date.
    }
    return std::nullopt;
}

// The explicit null keeps the key present in the written map, and isNull turns it back into
// nullopt on reading.
QVariant nullable(const std::optional<QString> &v)
{
    return v ? QVariant(*v) : QVariant::fromValue(nullptr);
}

QString shown(const std::optional<QString> &v)
{
    return v ? *v : u"null"_s;
}

} // namespace

// The first value of the wrong kind throws out of the function, so a caller gets either a complete
// shop or none.
Shop Shop::fromMap(const QVariantMap &map, const QString &id, const Clock &clock)
{
    Shop s;
    s.id = id;
    s.name = text(map, u"name"_s, QString());
    s.ownerId = text(map, u"ownerId"_s, QString());
    s.primaryCurrency = text(map, u"primaryCurrency"_s, u"IQD"_s);
    s.businessType = businessTypeFromValue(text(map, u"businessType"_s, u"retail"_s));
    s.address = optionalText(map, u"address"_s);
    s.phone1 = optionalText(map, u"phone1"_s);
    s.phone2 = optionalText(map, u"phone2"_s);
    s.email = optionalText(map, u"email"_s);
    s.taxNumber = optionalText(map, u"taxNumber"_s);
    s.commercialRegister = optionalText(map, u"commercialRegister"_s);
    s.website = optionalText(map, u"website"_s);
    s.websiteSlug = optionalText(map, u"websiteSlug"_s);
    s.whatsapp = optionalText(map, u"whatsapp"_s);
    s.facebook = optionalText(map, u"facebook"_s);
    s.instagram = optionalText(map, u"instagram"_s);
    s.tiktok = optionalText(map, u"tiktok"_s);
    s.logoUrl = optionalText(map, u"logoUrl"_s);
    s.description = optionalText(map, u"description"_s);
    s.exchangeRate = optionalNumber(map, u"exchangeRate"_s);
    // A missing tax rate becomes 0 and is written back as 0, whereas a missing exchange rate stays
    // unset and is written back as null.
    s.taxRate = optionalNumber(map, u"taxRate"_s).value_or(0.0);
    s.enableMultiCurrency = flag(map, u"enableMultiCurrency"_s, true);
    s.allowNegativeStock = flag(map, u"allowNegativeStock"_s, false);
    s.enableReceiptPrinting = flag(map, u"enableReceiptPrinting"_s, true);
    s.is24Hours = flag(map, u"is24Hours"_s, false);
    s.openingHour = hour(map, u"openingHour"_s, 8);
    s.closingHour = hour(map, u"closingHour"_s, 22);

    bool isMap = false;
    // A value that is no map is dropped here without a failure, and the same goes for shopFeatures
    // below as a whole.
    const QVariantMap config = asMap(map.value(u"featuresConfig"_s), isMap);
    s.featuresConfig = isMap ? config : QVariantMap();

    const QVariantMap features = asMap(map.value(u"shopFeatures"_s), isMap);
    if (isMap) {
        for (auto it = features.begin(); it != features.end(); ++it) {
            const QVariant &value = it.value();
            // A null entry is stored as off and not skipped. That matters for "barcodePrinting",
            // whose accessor answers true when the key is missing: null gives false, absence gives
            // true.
            if (isNull(value))
                s.shopFeatures.insert(it.key(), false);
            else if (value.metaType().id() == QMetaType::Bool)
                s.shopFeatures.insert(it.key(), value.toBool());
            else
                typeFailure(u"shopFeatures."_s + it.key(), value);
        }
    }

    s.paymentMethods = textList(map, u"paymentMethods"_s, {u"نقد"_s});
    s.closedPeriods = textList(map, u"closedPeriods"_s, {});

    // Without a readable date the clock supplies the moment of reading, so reading the same map
    // twice can give two shops that differ in createdAt and so compare unequal.
    s.createdAt = readDate(map.value(u"createdAt"_s)).value_or(clock.now());
    s.updatedAt = readDate(map.value(u"updatedAt"_s));
    s.closedThrough = readDate(map.value(u"closedThrough"_s));
    return s;
}

Shop Shop::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    // The data is optional and has to be checked before it is dereferenced below.
    if (!document.data())
        throw AppError(u"Missing data for ShopId: "_s + document.id());
    return fromMap(*document.data(), document.id(), clock);
}

// For key "u1" with "_shopId" set to "s9" the result is "s9". A reference that is missing, empty
// or not text falls back to the key.
QString Shop::storedEntryId(const QString &key, const QVariantMap &entry)
{
    const QVariant ref = entry.value(kCrossReferenceKey);
    if (ref.metaType().id() == QMetaType::QString && !ref.toString().isEmpty())
        return ref.toString();
    return key;
}

// The id is left out, so whoever reads the map back must pass it to fromMap again. The carried
// fields come back at their defaults after such a round trip: empty featuresConfig and
// closedPeriods, no closedThrough.
QVariantMap Shop::toMap() const
{
    QVariantMap m;
    m.insert(u"name"_s, name);
    m.insert(u"ownerId"_s, ownerId);
    m.insert(u"primaryCurrency"_s, primaryCurrency);
    m.insert(u"businessType"_s, businessTypeValue(businessType));
    m.insert(u"address"_s, nullable(address));
    m.insert(u"phone1"_s, nullable(phone1));
    m.insert(u"phone2"_s, nullable(phone2));
    m.insert(u"email"_s, nullable(email));
    m.insert(u"taxNumber"_s, nullable(taxNumber));
    m.insert(u"commercialRegister"_s, nullable(commercialRegister));
    m.insert(u"website"_s, nullable(website));
    m.insert(u"websiteSlug"_s, nullable(websiteSlug));
    m.insert(u"whatsapp"_s, nullable(whatsapp));
    m.insert(u"facebook"_s, nullable(facebook));
    m.insert(u"instagram"_s, nullable(instagram));
    m.insert(u"tiktok"_s, nullable(tiktok));
    m.insert(u"logoUrl"_s, nullable(logoUrl));
    m.insert(u"exchangeRate"_s, exchangeRate ? QVariant(*exchangeRate) : QVariant::fromValue(nullptr));
    m.insert(u"enableMultiCurrency"_s, enableMultiCurrency);
    m.insert(u"allowNegativeStock"_s, allowNegativeStock);
    m.insert(u"enableReceiptPrinting"_s, enableReceiptPrinting);
    m.insert(u"taxRate"_s, taxRate);
    m.insert(u"shopFeatures"_s, shopFeaturesMap());
    m.insert(u"openingHour"_s, openingHour);
    m.insert(u"closingHour"_s, closingHour);
    m.insert(u"is24Hours"_s, is24Hours);
    m.insert(u"description"_s, nullable(description));
    // Each string becomes its own variant in a plain list, which textList reads element by
    // element.
    m.insert(u"paymentMethods"_s, QVariant(QVariantList(paymentMethods.begin(), paymentMethods.end())));
    m.insert(u"createdAt"_s, QVariant::fromValue(createdAt));
    m.insert(u"updatedAt"_s, updatedAt ? QVariant::fromValue(*updatedAt) : QVariant::fromValue(nullptr));
    return m;
}

// Inserting under an existing key replaces the Timestamp from toMap; the other entries keep their
// form. readDate takes the integer as milliseconds, so any finer part of the creation time is lost
// on the way back.
QVariantMap Shop::toJson() const
{
    QVariantMap m = toMap();
    m.insert(u"createdAt"_s, qint64(createdAt.toMillis()));
    return m;
}

QVariantMap Shop::shopFeaturesMap() const
{
    QVariantMap features;
    for (auto it = shopFeatures.begin(); it != shopFeatures.end(); ++it)
        features.insert(it.key(), it.value());
    return features;
}

// Unset optionals print as null, which looks the same as a field holding the text "null". Some
// fields are left out, among them websiteSlug, tiktok and the opening hours.
QString Shop::toString() const
{
    const auto b = [](bool v) { return v ? u"true"_s : u"false"_s; };
    QString s = u"Shop(id: "_s + id;
    const auto add = [&s](const QString &field, const QString &value) { s += u", "_s + field + u": "_s + value; };
    add(u"name"_s, name);
    add(u"businessType"_s, businessTypeArabicName(businessType));
    add(u"ownerId"_s, ownerId);
    add(u"primaryCurrency"_s, primaryCurrency);
    add(u"address"_s, shown(address));
    add(u"phone1"_s, shown(phone1));
    add(u"phone2"_s, shown(phone2));
    add(u"email"_s, shown(email));
    add(u"website"_s, shown(website));
    add(u"whatsapp"_s, shown(whatsapp));
    add(u"facebook"_s, shown(facebook));
    add(u"instagram"_s, shown(instagram));
    add(u"logoUrl"_s, shown(logoUrl));
    add(u"taxNumber"_s, shown(taxNumber));
    add(u"commercialRegister"_s, shown(commercialRegister));
    add(u"description"_s, shown(description));
    add(u"paymentMethods"_s, u"["_s + paymentMethods.join(u", "_s) + u"]"_s);
    add(u"enableMultiCurrency"_s, b(enableMultiCurrency));
    add(u"enableReceiptPrinting"_s, b(enableReceiptPrinting));
    add(u"createdAt"_s, createdAt.toIso());
    return s + u")"_s;
}

// websiteSlug, description and the tax number are not compared either: two shops that differ only
// in their slug are equal, so this can't serve as a check for unsaved changes.
bool operator==(const Shop &a, const Shop &b)
{
    return a.id == b.id && a.name == b.name && a.ownerId == b.ownerId && a.primaryCurrency == b.primaryCurrency
        && a.address == b.address && a.phone1 == b.phone1 && a.phone2 == b.phone2 && a.email == b.email
        && a.website == b.website && a.whatsapp == b.whatsapp && a.facebook == b.facebook
        && a.instagram == b.instagram && a.logoUrl == b.logoUrl && a.createdAt == b.createdAt;
}

// Uses the same fields as operator==, because equal shops must have equal hashes in a QHash or
// QSet. A field added here but not there would break that rule.
size_t qHash(const Shop &shop, size_t seed)
{
    // An unset text always gives the same constant, so two shops that both lack a field still
    // agree.
    const auto h = [](const std::optional<QString> &v) { return v ? qHash(*v) : size_t(0x9e3779b9); };
    return qHashMulti(seed, shop.id, shop.name, shop.ownerId, shop.primaryCurrency, h(shop.address), h(shop.phone1),
                      h(shop.phone2), h(shop.email), h(shop.website), h(shop.whatsapp), h(shop.facebook),
                      h(shop.instagram), h(shop.logoUrl), shop.createdAt.seconds(), shop.createdAt.nanos());
}

} // namespace norvale
