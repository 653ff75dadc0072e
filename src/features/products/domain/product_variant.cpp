/*
 * Converts a product variant between its in-memory value and two map forms: the cloud form carries
 * times as Timestamp values, the local form writes them as wall-clock text in a time zone. Both
 * readers share one step for the common keys and handle the id and the three times themselves,
 * since those differ by form. A value of the wrong kind stops the whole read, while a missing one
 * falls back to a default or stays unset. One optional zone is passed by reference through the
 * reading of a local record, so its times share a single look-up. The text writer and the text
 * parser must agree on zone and layout, because the written text names no offset.
 */
#include "features/products/domain/product_variant.h"

#include "core/base/field_reading.h"
#include "core/cloud/document_snapshot.h"
#include "shared/utils/barcode_utils.h"

#include <QDateTime>
#include <QTimeZone>


using namespace Qt::StringLiterals;

namespace norvale {

namespace {

using field_reading::isAbsent;

// Being noreturn, this lets the readers below check a kind and then carry on with the value
// without an else branch.
[[noreturn]] void wrongKind(const QString &key, const char *kind)
{
    field_reading::wrongKind(u"variant", key, kind);
}

// This and the two readers after it only add the "variant" label to the shared field readers.
// Their result is optional, so each caller decides whether a missing value gets a default or stays
// unset.
std::optional<QString> readText(const QString &key, const QVariant &value)
{
    return field_reading::text(u"variant", key, value);
}

std::optional<double> readNumber(const QString &key, const QVariant &value)
{
    return field_reading::number(u"variant", key, value);
}

std::optional<int> readWhole(const QString &key, const QVariant &value)
{
    return field_reading::whole(u"variant", key, value);
}

// The caller must rule out an absent value first, since anything but a map is refused here. One
// bad tier refuses the whole map, and the error names it by path, such as "pricesIqd.retail".
QMap<QString, double> readPrices(const QString &key, const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        wrongKind(key, "a map");
    QMap<QString, double> prices;
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!holdsNumber(it.value()))
            wrongKind(key + u'.' + it.key(), "a number");
        prices.insert(it.key(), it.value().toDouble());
    }
    return prices;
}

// A QVariantMap iterates in key order, so the attributes come out sorted by name whatever order
// they had when written. displayName shows them in that order.
VariantAttributes readAttributes(const QVariant &value)
{
    if (isAbsent(value))
        return {};
    if (value.typeId() != QMetaType::QVariantMap)
        wrongKind(u"attributes"_s, "a map");
    VariantAttributes attributes;
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            wrongKind(u"attributes."_s + it.key(), "text");
        attributes.append({it.key(), it.value().toString()});
    }
    return attributes;
}

// Two list types are accepted: a QStringList, which is what both writers put in the map, and a
// generic list, whose entries must then be text one by one.
QStringList readImages(const QVariant &value)
{
    if (isAbsent(value))
        return {};
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        wrongKind(u"imageUrls"_s, "a list");
    QStringList urls;
    for (const QVariant &url : value.toList()) {
        if (url.typeId() != QMetaType::QString)
            wrongKind(u"imageUrls"_s, "a list of text");
        urls.append(url.toString());
    }
    return urls;
}

// A variant without the flag counts as active; only a stored false turns it off.
bool readActive(const QVariant &value)
{
    if (isAbsent(value))
        return true;
    if (value.typeId() != QMetaType::Bool)
        wrongKind(u"isActive"_s, "a flag");
    return value.toBool();
}

// A map holding an "@type" key stands in a time field for a time that has no value yet. Both time
// readers treat it as absent instead of refusing it as a wrong kind.
bool isServerTimeMarker(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap && value.toMap().contains(u"@type"_s);
}

// None means absent or still a marker. The caller chooses what that becomes: the current time for
// creation and change, unset for the last purchase.
std::optional<Timestamp> readCloudTime(const QString &key, const QVariant &value)
{
    if (isAbsent(value) || isServerTimeMarker(value))
        return std::nullopt;
    if (value.metaType() != QMetaType::fromType<Timestamp>())
        wrongKind(key, "a timestamp");
    return value.value<Timestamp>();
}

// Declared ahead because readLocalTime calls it, while its body stands further down beside the
// fixed-form reader it uses.
std::optional<Timestamp> parseLocalTime(QStringView text, std::optional<QTimeZone> &machineZone);

// `machineZone` is looked up at the first text that needs it and kept for the record's other
// times: asking the system for its zone costs more than reading the text.
std::optional<Timestamp> readLocalTime(const QString &key, const QVariant &value, bool timestampAllowed,
                                       std::optional<QTimeZone> &machineZone)
{
    if (isAbsent(value) || isServerTimeMarker(value))
        return std::nullopt;
    // Only creation and change times may arrive as a Timestamp in the local form. For the last
    // purchase date the flag is false, so a Timestamp there falls through to the text check and is
    // refused.
    if (timestampAllowed && value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>();
    if (value.typeId() != QMetaType::QString)
        wrongKind(key, "ISO-8601 text");
    const std::optional<Timestamp> parsed = parseLocalTime(value.toString(), machineZone);
    if (!parsed)
        wrongKind(key, "ISO-8601 text");
    return parsed;
}

QVariantMap pricesMap(const QMap<QString, double> &prices)
{
    QVariantMap map;
    for (auto it = prices.cbegin(); it != prices.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// Should a name occur twice in the list, the later value wins, since a map holds one value per
// key.
QVariantMap attributesMap(const VariantAttributes &attributes)
{
    QVariantMap map;
    for (const auto &[key, value] : attributes)
        map.insert(key, value);
    return map;
}

// A QVariant that holds nullptr is valid yet null, so the key is kept with an explicit null,
// unlike a default QVariant, which holds no type at all.
QVariant nullValue()
{
    return QVariant::fromValue(nullptr);
}

template<typename T>
QVariant orNull(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : nullValue();
}

QVariant timeOrNull(const std::optional<Timestamp> &value)
{
    return value ? QVariant::fromValue(*value) : nullValue();
}

// The zone is read only when there is a time to write, which is why toMap may pass an invalid zone
// for a record without times.
QVariant localTimeOrNull(const std::optional<Timestamp> &value, const QTimeZone &machineZone)
{
    return value ? QVariant(variantLocalTimeText(*value, machineZone)) : nullValue();
}

// The keys both forms read alike.
void readCommon(ProductVariant &v, const QVariantMap &m)
{
    // Missing texts become empty strings here, as these three fields are not optional. The id and
    // the times are left to the callers.
    v.productId = readText(u"productId"_s, m.value(u"productId"_s)).value_or(QString());
    v.shopId = readText(u"shopId"_s, m.value(u"shopId"_s)).value_or(QString());
    v.sku = readText(u"sku"_s, m.value(u"sku"_s)).value_or(QString());
    v.attributes = readAttributes(m.value(u"attributes"_s));
    const QVariant prices = m.value(u"pricesIqd"_s);
    if (!isAbsent(prices))
        v.pricesIqd = readPrices(u"pricesIqd"_s, prices);
    v.costPriceInPrimaryCurrency = readNumber(u"costPriceInPrimaryCurrency"_s, m.value(u"costPriceInPrimaryCurrency"_s));
    // Missing margins leave the optional unset, which differs from an empty map: toFirestore omits
    // the key for the first and writes an empty map for the second.
    const QVariant margins = m.value(u"profitMargins"_s);
    if (!isAbsent(margins))
        v.profitMargins = readPrices(u"profitMargins"_s, margins);
    v.lastPurchaseCurrency = readText(u"lastPurchaseCurrency"_s, m.value(u"lastPurchaseCurrency"_s));
    v.lastUnitCostInPurchaseCurrency =
        readNumber(u"lastUnitCostInPurchaseCurrency"_s, m.value(u"lastUnitCostInPurchaseCurrency"_s));
    v.stock = readWhole(u"stock"_s, m.value(u"stock"_s)).value_or(0);
    v.lowStockThreshold = readWhole(u"lowStockThreshold"_s, m.value(u"lowStockThreshold"_s));
    // Both forms normalize the barcode on reading. copyWith and the writers take it as it is, so a
    // barcode changed in memory is not normalized until it is read back.
    v.barcode = BarcodeUtils::normalize(readText(u"barcode"_s, m.value(u"barcode"_s)));
    v.imageUrls = readImages(m.value(u"imageUrls"_s));
    v.isActive = readActive(m.value(u"isActive"_s));
}

} // namespace

QString variantLocalTimeText(const Timestamp &instant)
{
    return variantLocalTimeText(instant, QTimeZone::systemTimeZone());
}

QString variantLocalTimeText(const Timestamp &instant, const QTimeZone &zone)
{
    // The offset is the one in force at this instant, so daylight saving is respected. Adding it
    // to the seconds and formatting as UTC prints the zone's wall clock: second 0 at an offset of
    // 10800 gives 1970-01-01T03:00:00.000000.
    const int offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(instant.seconds(), Qt::UTC));
    const QDateTime wall = QDateTime::fromSecsSinceEpoch(instant.seconds() + offset, Qt::UTC);
    // Six digits of microseconds, padded with zeros: 5000 nanoseconds become "000005". Anything
    // below a microsecond is cut off and cannot be read back.
    return wall.toString(u"yyyy-MM-ddTHH:mm:ss"_s) + u'.'
           + QStringLiteral("%1").arg(instant.nanos() / 1000, 6, 10, QLatin1Char('0'));
}

namespace {

// Exactly "yyyy-MM-ddTHH:mm:ss", the form this store writes, read digit by digit; none for any
// other shape or for fields out of range, which the general reader then decides.
std::optional<std::pair<QDate, QTime>> fixedWallClock(QStringView s)
{
    // The length test must come first, as it keeps the fixed positions below within the text.
    if (s.size() != 19 || s[4] != u'-' || s[7] != u'-' || s[10] != u'T' || s[13] != u':' || s[16] != u':')
        return std::nullopt;
    bool digits = true;
    // A character that is no digit only clears the flag. The number built from it is meaningless,
    // but the check after the date and time are made discards it.
    const auto number = [&](qsizetype at, qsizetype length) {
        int value = 0;
        for (qsizetype i = at; i < at + length; ++i) {
            const char16_t c = s[i].unicode();
            if (c < u'0' || c > u'9')
                digits = false;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    if (!digits || !date.isValid() || !time.isValid())
        return std::nullopt;
    return std::pair(date, time);
}

// Reads text with an explicit offset as that instant, and text without one as wall-clock time in
// the machine's zone. None is returned for a shape it cannot read, including a date without a
// time.
std::optional<Timestamp> parseLocalTime(QStringView text, std::optional<QTimeZone> &machineZone)
{
    const qsizetype t = text.indexOf(u'T');
    if (t < 0)
        return std::nullopt;
    const QStringView clock = text.mid(t + 1);
    // Only the part after the T is searched, because the date itself contains dashes. Such text
    // fixes its own instant, so it leaves before the zone is looked up.
    if (clock.contains(u'Z') || clock.contains(u'z') || clock.contains(u'+') || clock.contains(u'-'))
        return Timestamp::fromIso(text);
    const qsizetype dot = text.indexOf(u'.');
    const QStringView whole = dot < 0 ? text : text.left(dot);
    const QStringView fraction = dot < 0 ? QStringView() : text.mid(dot + 1);
    // Nine digits are whole nanoseconds; a longer fraction is refused, not rounded.
    if (fraction.size() > 9)
        return std::nullopt;
    // isDigit also accepts digits of other scripts, so the upper bound is needed to leave just 0
    // to 9, which the subtraction below relies on.
    for (QChar c : fraction)
        if (!c.isDigit() || c.unicode() > u'9')
            return std::nullopt;
    if (!machineZone)
        machineZone = QTimeZone::systemTimeZone();
    // The general reader first places the text in the machine's local time (a zone-file look-up
    // every call) only to place the same fields in the zone right after; the common form goes
    // straight to the zone. A time the zone skips (or moves) takes the general path as before.
    QDateTime wall;
    if (const auto fields = fixedWallClock(whole)) {
        wall = QDateTime(fields->first, fields->second, *machineZone);
        if (!wall.isValid() || wall.date() != fields->first || wall.time() != fields->second)
            wall = QDateTime();
    }
    // Reached for other ISO shapes, such as a time without seconds, and for a time the zone skips.
    // setTimeZone then keeps the date and time fields and changes the zone they are read in.
    if (!wall.isValid()) {
        wall = QDateTime::fromString(whole.toString(), Qt::ISODate);
        if (!wall.isValid())
            return std::nullopt;
        wall.setTimeZone(*machineZone);
    }
    // Up to nine digits, checked above, read as that many digits of a second.
    std::int32_t nanos = 0;
    // Missing digits count as zeros on the right: "25" becomes 250000000, and no fraction gives 0.
    // The largest result, 999999999, fits in 32 bits.
    for (qsizetype i = 0; i < 9; ++i)
        nanos = nanos * 10 + (i < fraction.size() ? fraction[i].unicode() - u'0' : 0);
    return Timestamp(wall.toSecsSinceEpoch(), nanos);
}

} // namespace

std::optional<Timestamp> parseVariantLocalTime(QStringView text)
{
    std::optional<QTimeZone> machineZone;
    return parseLocalTime(text, machineZone);
}

// Joins the values without their names, in list order: colour Red and size L give "Red - L". No
// attributes give an empty text.
QString ProductVariant::displayName() const
{
    QStringList values;
    for (const auto &attribute : attributes)
        values.append(attribute.second);
    return values.join(u" - "_s);
}

double ProductVariant::price() const
{
    return pricesIqd.value(u"retail"_s, 0.0);
}

// An unset change means "keep", so an optional field cannot be cleared this way. A change that is
// set applies even when it is 0 or empty, so a stock of 0 is taken over. Fields not handled here,
// such as prices and attributes, carry over unchanged.
ProductVariant ProductVariant::copyWith(const VariantChanges &c) const
{
    ProductVariant v = *this;
    if (c.barcode)
        v.barcode = c.barcode;
    if (c.costPriceInPrimaryCurrency)
        v.costPriceInPrimaryCurrency = c.costPriceInPrimaryCurrency;
    if (c.createdAt)
        v.createdAt = c.createdAt;
    if (c.id)
        v.id = c.id;
    if (c.lastPurchaseCurrency)
        v.lastPurchaseCurrency = c.lastPurchaseCurrency;
    if (c.lastUnitCostInPurchaseCurrency)
        v.lastUnitCostInPurchaseCurrency = c.lastUnitCostInPurchaseCurrency;
    if (c.sku)
        v.sku = *c.sku;
    if (c.stock)
        v.stock = *c.stock;
    if (c.updatedAt)
        v.updatedAt = c.updatedAt;
    return v;
}

// The id is not written, since fromFirestore takes it from the document. Unset optional fields are
// left out, except the creation and change times, which are written as null.
QVariantMap ProductVariant::toFirestore() const
{
    QVariantMap m{{u"productId"_s, productId}, {u"shopId"_s, shopId}, {u"sku"_s, sku},
                  {u"attributes"_s, attributesMap(attributes)}, {u"pricesIqd"_s, pricesMap(pricesIqd)}};
    if (costPriceInPrimaryCurrency)
        m.insert(u"costPriceInPrimaryCurrency"_s, *costPriceInPrimaryCurrency);
    if (profitMargins)
        m.insert(u"profitMargins"_s, pricesMap(*profitMargins));
    // The purchase time passes through microseconds, so it carries no finer part into the cloud
    // map.
    if (lastPurchaseDate)
        m.insert(u"lastPurchaseDate"_s, QVariant::fromValue(Timestamp::fromMicros(lastPurchaseDate->toMicros())));
    if (lastPurchaseCurrency)
        m.insert(u"lastPurchaseCurrency"_s, *lastPurchaseCurrency);
    if (lastUnitCostInPurchaseCurrency)
        m.insert(u"lastUnitCostInPurchaseCurrency"_s, *lastUnitCostInPurchaseCurrency);
    m.insert(u"stock"_s, stock);
    if (lowStockThreshold)
        m.insert(u"lowStockThreshold"_s, *lowStockThreshold);
    if (barcode)
        m.insert(u"barcode"_s, *barcode);
    m.insert(u"imageUrls"_s, QVariant(imageUrls));
    m.insert(u"isActive"_s, isActive);
    m.insert(u"createdAt"_s, timeOrNull(createdAt));
    m.insert(u"updatedAt"_s, timeOrNull(updatedAt));
    return m;
}

QVariantMap ProductVariant::toMap() const
{
    // Looked up only for a time to write, as each time's text used to look it up.
    if (!lastPurchaseDate && !createdAt && !updatedAt)
        return toMap(QTimeZone());
    return toMap(QTimeZone::systemTimeZone());
}

// Unlike the cloud form, this one writes each key even when its field is unset, with null as the
// value, and includes the id. All times use the given zone, and fromMap must read them with the
// same one to get the same instants.
QVariantMap ProductVariant::toMap(const QTimeZone &machineZone) const
{
    return {
        {u"id"_s, orNull(id)},
        {u"productId"_s, productId},
        {u"shopId"_s, shopId},
        {u"sku"_s, sku},
        {u"attributes"_s, attributesMap(attributes)},
        {u"pricesIqd"_s, pricesMap(pricesIqd)},
        {u"costPriceInPrimaryCurrency"_s, orNull(costPriceInPrimaryCurrency)},
        {u"profitMargins"_s, profitMargins ? QVariant(pricesMap(*profitMargins)) : nullValue()},
        {u"lastPurchaseDate"_s, localTimeOrNull(lastPurchaseDate, machineZone)},
        {u"lastPurchaseCurrency"_s, orNull(lastPurchaseCurrency)},
        {u"lastUnitCostInPurchaseCurrency"_s, orNull(lastUnitCostInPurchaseCurrency)},
        {u"stock"_s, stock},
        {u"lowStockThreshold"_s, orNull(lowStockThreshold)},
        {u"barcode"_s, orNull(barcode)},
        {u"imageUrls"_s, QVariant(imageUrls)},
        {u"isActive"_s, isActive},
        {u"createdAt"_s, localTimeOrNull(createdAt, machineZone)},
        {u"updatedAt"_s, localTimeOrNull(updatedAt, machineZone)},
    };
}

ProductVariant ProductVariant::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    if (!document.data())
        throw FormatError(u"variant document has no data: "_s + document.id());
    const QVariantMap &m = *document.data();
    ProductVariant v;
    // The document's own id is used; an "id" key inside the data is not looked at.
    v.id = document.id();
    readCommon(v, m);
    v.lastPurchaseDate = readCloudTime(u"lastPurchaseDate"_s, m.value(u"lastPurchaseDate"_s));
    // The clock is read once, so when both times are missing they come out equal.
    const Timestamp now = clock.now();
    v.createdAt = readCloudTime(u"createdAt"_s, m.value(u"createdAt"_s)).value_or(now);
    v.updatedAt = readCloudTime(u"updatedAt"_s, m.value(u"updatedAt"_s)).value_or(now);
    return v;
}

namespace {

// The local form; `machineZone` as readLocalTime keeps it.
ProductVariant readLocalForm(const QVariantMap &m, const Clock &clock, std::optional<QTimeZone> &machineZone)
{
    ProductVariant v;
    // A missing id reads as an empty string, so after a local read the id is set but may be empty.
    v.id = readText(u"id"_s, m.value(u"id"_s)).value_or(QString());
    readCommon(v, m);
    v.lastPurchaseDate = readLocalTime(u"lastPurchaseDate"_s, m.value(u"lastPurchaseDate"_s), false, machineZone);
    const Timestamp now = clock.now();
    v.createdAt = readLocalTime(u"createdAt"_s, m.value(u"createdAt"_s), true, machineZone).value_or(now);
    v.updatedAt = readLocalTime(u"updatedAt"_s, m.value(u"updatedAt"_s), true, machineZone).value_or(now);
    return v;
}

} // namespace

ProductVariant ProductVariant::fromMap(const QVariantMap &m, const Clock &clock)
{
    // Starts empty so that the system zone is asked for only if some time in the record has
    // neither an offset nor a Timestamp.
    std::optional<QTimeZone> machineZone;
    return readLocalForm(m, clock, machineZone);
}

ProductVariant ProductVariant::fromMap(const QVariantMap &m, const Clock &clock, const QTimeZone &machineZone)
{
    // Filled in advance, so the system is not asked at all and one look-up by the caller can serve
    // many records. The zone should be the one the texts were written in.
    std::optional<QTimeZone> zone = machineZone;
    return readLocalForm(m, clock, zone);
}

} // namespace norvale
