/*
 * Converts a product bundle between its in-memory record and two stored map forms, and works out
 * its price, cost, margin and available stock. The cloud form keeps the id outside the map, leaves
 * out unset values and carries dates as timestamps; the other form holds the id, explicit nulls
 * and dates as Iraq-time text. Both readers go through readCommon and the typed read helpers,
 * which turn a missing value into none or a default but throw FormatError on a value of the wrong
 * type. The readers differ in the component maps they accept, in how they match enum names and in
 * what a bad date does. The calculations read the record and the lookup tables passed in, and
 * change neither.
 */
#include "features/products/domain/composite_product.h"

#include "core/base/app_error.h"
#include "core/base/variant_numbers.h"
#include "core/cloud/document_snapshot.h"
#include "shared/utils/timestamp_converter.h"

#include <QDateTime>
#include <QTimeZone>
#include <QVariantHash>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

// A key that is absent from a map reads as an invalid variant, while optionalValue stores an
// explicit nullptr; both must count as "not set" for the two stored forms to read alike.
bool isNullValue(const QVariant &value)
{
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}



// Never returns, so the readers can call it as their last statement, or before using a value,
// without a return of their own.
[[noreturn]] void wrongKind(const char *record, const QString &key, const char *kind)
{
    throw FormatError(QString::fromLatin1(record) + u": the field "_s + key + u" must be "_s + QString::fromLatin1(kind));
}

// The type is compared exactly rather than converted, so a number stored under a text key throws
// instead of turning into its digits.
std::optional<QString> readText(const char *record, const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isNullValue(value))
        return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        wrongKind(record, key, "text");
    return value.toString();
}

std::optional<double> readNumber(const char *record, const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isNullValue(value))
        return std::nullopt;
    if (!holdsNumber(value))
        wrongKind(record, key, "a number");
    return value.toDouble();
}

// A whole number, also when it was stored as a floating-point value (a JSON round trip turns 2
// into 2.0); a fraction or text is damaged data.
std::optional<int> readWhole(const char *record, const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isNullValue(value))
        return std::nullopt;
    if (holdsInteger(value)) {
        const qlonglong n = value.toLongLong();
        // Checked before the narrowing cast, which would otherwise turn 4294967298 into 2 without
        // notice.
        if (n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min())
            wrongKind(record, key, "a whole number in range");
        return static_cast<int>(n);
    }
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        // Finite, whole and within int, in that order: 2.0 becomes 2, while 2.5, NaN and 1e12 fall
        // through to the throw below. The bound also keeps the cast defined.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) <= std::numeric_limits<int>::max())
            return static_cast<int>(d);
    }
    wrongKind(record, key, "a whole number");
}

// The caller chooses what a missing flag means through absent; a stored 0 or 1 is not taken for a
// flag and throws.
bool readFlag(const QVariantMap &map, const QString &key, bool absent)
{
    const QVariant value = map.value(key);
    if (isNullValue(value))
        return absent;
    if (value.typeId() != QMetaType::Bool)
        wrongKind("composite product", key, "a flag");
    return value.toBool();
}

QStringList readTexts(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isNullValue(value))
        return {};
    // A list still held as QStringList needs no check of its elements; a QVariantList may mix
    // types, so below one element that isn't text rejects the whole list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        wrongKind("composite product", key, "a list of texts");
    QStringList out;
    for (const QVariant &element : value.toList()) {
        if (element.typeId() != QMetaType::QString)
            wrongKind("composite product", key, "a list of texts");
        out.append(element.toString());
    }
    return out;
}

// None becomes an explicit nullptr, so the key stays in the map with a null value, which
// isNullValue recognises on the way back.
QVariant optionalValue(const std::optional<QString> &v)
{
    return v ? QVariant(*v) : QVariant::fromValue(nullptr);
}

QVariant optionalValue(const std::optional<double> &v)
{
    return v ? QVariant(*v) : QVariant::fromValue(nullptr);
}

QVariant optionalValue(const std::optional<int> &v)
{
    return v ? QVariant(*v) : QVariant::fromValue(nullptr);
}

// The instant as Iraq wall-clock time, ISO-8601 with microseconds and no zone: the local form of
// the bundle's dates. Iraq time, not the machine's zone, so a bundle reads back the same instant
// when the machine's zone is set wrong or changes.
QString localIso(const Timestamp &t)
{
    const std::int64_t wall = t.toMicros() + Timestamp::kIraqOffsetSeconds * kMicrosPerSecond;
    std::int64_t wallSeconds = wall / kMicrosPerSecond;
    std::int64_t fraction = wall % kMicrosPerSecond;
    // Division truncates toward zero, so an instant before 1970 leaves a negative remainder. A
    // wall value of -1 gives 0 seconds and -1 microseconds, corrected here to -1 seconds and
    // 999999, that is 23:59:59.999999 of the day before.
    if (fraction < 0) {
        fraction += kMicrosPerSecond;
        --wallSeconds;
    }
    // The offset is already added to the seconds, so they are formatted as UTC; any other zone
    // here would shift the clock a second time.
    const QDateTime clock = QDateTime::fromSecsSinceEpoch(wallSeconds, Qt::UTC);
    // The padding keeps the fraction at six digits: 42 microseconds must read .000042, not .42.
    return clock.toString(u"yyyy-MM-ddTHH:mm:ss"_s) + u'.' + QString::number(fraction).rightJustified(6, u'0');
}

// ISO text as an instant: with a zone as written, without one as Iraq time (the form localIso
// writes). None when it does not parse.
std::optional<Timestamp> parseIso(const QString &text)
{
    return Timestamp::fromIso(text.trimmed());
}

// Matches the whole name, case included. Text that names no value, a missing value and a value
// that isn't text all give the fallback rather than an error.
template<typename Enum, std::size_t N>
Enum byExactName(const QVariant &value, const Enum (&values)[N], QString (*nameOf)(Enum), Enum fallback)
{
    if (value.typeId() != QMetaType::QString)
        return fallback;
    for (Enum e : values)
        if (nameOf(e) == value.toString())
            return e;
    return fallback;
}

// The first value whose full text ("CompositePricingType.SUM") ends with the stored text.
template<typename Enum, std::size_t N>
Enum byEnding(const QVariant &value, const Enum (&values)[N], QString (*nameOf)(Enum), const QString &typeName,
              Enum fallback)
{
    // A missing value is replaced by the fallback's own name and then matched like stored text.
    // Both "SUM" and "CompositePricingType.SUM" are endings of the full text, so either form reads
    // as SUM.
    const QString stored = isNullValue(value) ? nameOf(fallback) : value.toString();
    for (Enum e : values)
        if (QString(typeName + u'.' + nameOf(e)).endsWith(stored))
            return e;
    return fallback;
}

// The enum readers search these arrays, so a value added to an enum but not here would be written
// under its name and read back as the fallback.
constexpr CompositePricingType kPricingTypes[] = {CompositePricingType::FIXED, CompositePricingType::SUM,
                                                  CompositePricingType::DISCOUNTED};
constexpr CompositeStockMode kStockModes[] = {CompositeStockMode::AUTO, CompositeStockMode::MANUAL};

// A hash is copied into a map because CompositeComponent::fromMap takes a QVariantMap; anything
// else, null included, throws.
QVariantMap textKeyed(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    if (value.typeId() == QMetaType::QVariantHash) {
        QVariantMap out;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            out.insert(it.key(), it.value());
        return out;
    }
    throw FormatError(u"composite product: a component must be a map"_s);
}

// With anyMap false an element must already be a QVariantMap; with true a QVariantHash passes too
// and textKeyed converts it. A missing list means no components, but one bad element fails the
// whole record. The stored order is kept.
QList<CompositeComponent> readComponents(const QVariantMap &map, bool anyMap)
{
    const QVariant value = map.value(u"components"_s);
    QList<CompositeComponent> out;
    if (isNullValue(value))
        return out;
    if (value.typeId() != QMetaType::QVariantList)
        wrongKind("composite product", u"components"_s, "a list");
    for (const QVariant &element : value.toList()) {
        if (!anyMap && element.typeId() != QMetaType::QVariantMap)
            throw FormatError(u"composite product: a component must be a map with text keys"_s);
        out.append(CompositeComponent::fromMap(textKeyed(element)));
    }
    return out;
}

// The keys both readers take alike.
void readCommon(CompositeProduct &c, const QVariantMap &map)
{
    c.name = readText("composite product", map, u"name"_s).value_or(QString());
    c.description = readText("composite product", map, u"description"_s);
    c.productId = readText("composite product", map, u"productId"_s).value_or(QString());
    c.shopId = readText("composite product", map, u"shopId"_s).value_or(QString());
    c.fixedPrice = readNumber("composite product", map, u"fixedPrice"_s);
    c.discountPercentage = readNumber("composite product", map, u"discountPercentage"_s);
    c.manualStock = readWhole("composite product", map, u"manualStock"_s);
    c.imageUrl = readText("composite product", map, u"imageUrl"_s);
    c.imageUrls = readTexts(map, u"imageUrls"_s);
    c.category = readText("composite product", map, u"category"_s);
    c.isActive = readFlag(map, u"isActive"_s, true);
    c.showInOnlineStore = readFlag(map, u"showInOnlineStore"_s, true);
}

} // namespace

// These names are the stored form as well as the text the readers compare with; a renamed one
// would make records already stored read as the fallback.
QString compositePricingTypeName(CompositePricingType type)
{
    switch (type) {
    case CompositePricingType::FIXED: return u"FIXED"_s;
    case CompositePricingType::SUM: return u"SUM"_s;
    case CompositePricingType::DISCOUNTED: return u"DISCOUNTED"_s;
    }
    // Reached when the value is none of the enumerators, for example after a cast from a number.
    return u"FIXED"_s;
}

QString compositeStockModeName(CompositeStockMode mode)
{
    return mode == CompositeStockMode::MANUAL ? u"MANUAL"_s : u"AUTO"_s;
}

// ---- components ----

CompositeComponent CompositeComponent::copyWith(int newQuantity) const
{
    CompositeComponent copy = *this;
    copy.quantity = newQuantity;
    return copy;
}

// Unset optional fields get no key at all, in both stored forms of the bundle, unlike the bundle's
// own toMap, which writes nulls.
QVariantMap CompositeComponent::toMap() const
{
    QVariantMap m{{u"componentProductId"_s, componentProductId}, {u"quantity"_s, quantity}};
    if (componentName)
        m.insert(u"componentName"_s, *componentName);
    if (costPriceInPrimaryCurrency)
        m.insert(u"costPriceInPrimaryCurrency"_s, *costPriceInPrimaryCurrency);
    if (variantId)
        m.insert(u"variantId"_s, *variantId);
    return m;
}

CompositeComponent CompositeComponent::fromMap(const QVariantMap &map)
{
    CompositeComponent c;
    c.componentProductId = readText("composite component", map, u"componentProductId"_s).value_or(QString());
    // A missing quantity means one piece. A stored 0 stays 0, and calculateAvailableStock then
    // allows no bundles.
    c.quantity = readWhole("composite component", map, u"quantity"_s).value_or(1);
    c.componentName = readText("composite component", map, u"componentName"_s);
    c.costPriceInPrimaryCurrency = readNumber("composite component", map, u"costPriceInPrimaryCurrency"_s);
    c.variantId = readText("composite component", map, u"variantId"_s);
    return c;
}

// ---- the record ----

CompositeProduct CompositeProduct::copyWith(const Changes &changes) const
{
    CompositeProduct copy = *this;
    if (changes.createdAt)
        copy.createdAt = *changes.createdAt;
    if (changes.id)
        copy.id = *changes.id;
    if (changes.isActive)
        copy.isActive = *changes.isActive;
    if (changes.updatedAt)
        copy.updatedAt = *changes.updatedAt;
    return copy;
}

// The id is not in the map: fromFirestore takes it from the document itself, so the writer must
// use it as the document's id.
QVariantMap CompositeProduct::toFirestore() const
{
    QVariantList componentMaps;
    for (const CompositeComponent &c : components)
        componentMaps.append(c.toMap());
    // The image list is turned into a QVariantList, whose elements readTexts checks one by one on
    // reading. The dates stay Timestamp values, the first kind _parseTimestamp looks for.
    QVariantMap m{{u"name"_s, name},
                  {u"productId"_s, productId},
                  {u"shopId"_s, shopId},
                  {u"components"_s, componentMaps},
                  {u"pricingType"_s, compositePricingTypeName(pricingType)},
                  {u"stockMode"_s, compositeStockModeName(stockMode)},
                  {u"imageUrls"_s, QVariant(imageUrls).toList()},
                  {u"isActive"_s, isActive},
                  {u"showInOnlineStore"_s, showInOnlineStore},
                  {u"createdAt"_s, QVariant::fromValue(createdAt)},
                  {u"updatedAt"_s, QVariant::fromValue(updatedAt)}};
    if (description)
        m.insert(u"description"_s, *description);
    if (fixedPrice)
        m.insert(u"fixedPrice"_s, *fixedPrice);
    if (discountPercentage)
        m.insert(u"discountPercentage"_s, *discountPercentage);
    if (manualStock)
        m.insert(u"manualStock"_s, *manualStock);
    if (imageUrl)
        m.insert(u"imageUrl"_s, *imageUrl);
    if (category)
        m.insert(u"category"_s, *category);
    return m;
}

// Takes a Timestamp, a map of seconds and nanoseconds, or ISO text. Text that doesn't parse and
// other types give none, which the caller replaces, but a map with numbers out of range throws.
std::optional<Timestamp> CompositeProduct::_parseTimestamp(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>();
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = value.toMap();
        const auto part = [&m](const QString &key) -> std::int64_t {
            const QVariant v = m.value(key);
            // A missing or non-numeric part counts as 0, so a map with neither part reads as the
            // epoch rather than as none.
            if (!holdsNumber(v))
                return 0;
            const double d = std::trunc(v.toDouble());
            // The limit lies just under the largest 64-bit integer, about 9.22e18, so the cast of
            // a floating-point value below stays defined.
            if (!std::isfinite(d) || std::abs(d) > 9.2e18)
                throw FormatError(u"composite product: timestamp "_s + key + u" out of range"_s);
            // Integers are read directly because a double holds whole numbers exactly only up to
            // 2^53; a fraction is cut, so 1.9 gives 1.
            return holdsInteger(v) ? v.toLongLong() : static_cast<std::int64_t>(d);
        };
        const std::int64_t seconds = part(u"seconds"_s);
        const std::int64_t nanos = part(u"nanoseconds"_s);
        // Must come before the constructor call, where the nanoseconds are narrowed to 32 bits and
        // a large value would wrap.
        if (!Timestamp::isInRange(seconds, nanos))
            throw FormatError(u"composite product: timestamp out of range"_s);
        return Timestamp(seconds, static_cast<std::int32_t>(nanos));
    }
    if (value.typeId() == QMetaType::QString)
        return parseIso(value.toString());
    return std::nullopt;
}

// A document without data gives a bundle with its id and the defaults, not an error.
CompositeProduct CompositeProduct::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    const QVariantMap map = document.data().value_or(QVariantMap());
    CompositeProduct c;
    c.id = document.id();
    readCommon(c, map);
    c.components = readComponents(map, false);
    c.pricingType = byExactName(map.value(u"pricingType"_s), kPricingTypes, &compositePricingTypeName,
                                CompositePricingType::FIXED);
    c.stockMode = byExactName(map.value(u"stockMode"_s), kStockModes, &compositeStockModeName, CompositeStockMode::AUTO);
    // Read once, so a record that lacks both dates gets the same instant for each.
    const Timestamp now = clock.now();
    c.createdAt = _parseTimestamp(map.value(u"createdAt"_s)).value_or(now);
    c.updatedAt = _parseTimestamp(map.value(u"updatedAt"_s)).value_or(now);
    return c;
}

// Writes every key even when its value is unset, and the dates as localIso text, which goes no
// finer than microseconds.
QVariantMap CompositeProduct::toMap() const
{
    QVariantList componentMaps;
    for (const CompositeComponent &c : components)
        componentMaps.append(c.toMap());
    return {{u"id"_s, id},
            {u"name"_s, name},
            {u"description"_s, optionalValue(description)},
            {u"productId"_s, productId},
            {u"shopId"_s, shopId},
            {u"components"_s, componentMaps},
            {u"pricingType"_s, compositePricingTypeName(pricingType)},
            {u"fixedPrice"_s, optionalValue(fixedPrice)},
            {u"discountPercentage"_s, optionalValue(discountPercentage)},
            {u"stockMode"_s, compositeStockModeName(stockMode)},
            {u"manualStock"_s, optionalValue(manualStock)},
            {u"imageUrl"_s, optionalValue(imageUrl)},
            {u"imageUrls"_s, QVariant(imageUrls).toList()},
            {u"category"_s, optionalValue(category)},
            {u"isActive"_s, isActive},
            {u"showInOnlineStore"_s, showInOnlineStore},
            {u"createdAt"_s, localIso(createdAt)},
            {u"updatedAt"_s, localIso(updatedAt)}};
}

CompositeProduct CompositeProduct::fromMap(const QVariantMap &map, const Clock &clock)
{
    CompositeProduct c;
    c.id = readText("composite product", map, u"id"_s).value_or(QString());
    readCommon(c, map);
    c.components = readComponents(map, true);
    c.pricingType = byEnding(map.value(u"pricingType"_s), kPricingTypes, &compositePricingTypeName,
                             u"CompositePricingType"_s, CompositePricingType::FIXED);
    c.stockMode = byEnding(map.value(u"stockMode"_s), kStockModes, &compositeStockModeName, u"CompositeStockMode"_s,
                           CompositeStockMode::AUTO);
    // Stricter than _parseTimestamp: a missing date becomes the current time, but text that
    // doesn't parse throws instead of being replaced. A Timestamp value is accepted beside text.
    const auto readTime = [&map, &clock](const QString &key) {
        const QVariant value = map.value(key);
        if (isNullValue(value))
            return clock.now();
        if (value.typeId() == QMetaType::QString) {
            if (const auto parsed = parseIso(value.toString()))
                return *parsed;
            throw FormatError(u"composite product: "_s + key + u" is not a date"_s);
        }
        if (value.metaType() != QMetaType::fromType<Timestamp>())
            wrongKind("composite product", key, "a date");
        return value.value<Timestamp>();
    };
    c.createdAt = readTime(u"createdAt"_s);
    c.updatedAt = readTime(u"updatedAt"_s);
    return c;
}

// ---- calculations ----

double CompositeProduct::calculatePrice(const QHash<QString, double> &prices) const
{
    if (pricingType == CompositePricingType::FIXED)
        return fixedPrice.value_or(0);
    double sum = 0;
    for (const CompositeComponent &c : components)
        sum += prices.value(c.componentProductId, 0.0) * c.quantity;
    if (pricingType == CompositePricingType::SUM)
        return sum;
    // A percentage outside 0..100 would price the bundle below nothing or above its parts.
    const double percent = std::clamp(discountPercentage.value_or(0), 0.0, 100.0);
    return sum * (1 - percent / 100);
}

double CompositeProduct::calculateCOGS(const QHash<QString, double> &costs) const
{
    double sum = 0;
    // The cost kept on the component wins over the table, even when it is 0; a component with
    // neither adds nothing.
    for (const CompositeComponent &c : components)
        sum += c.costPriceInPrimaryCurrency.value_or(costs.value(c.componentProductId, 0.0)) * c.quantity;
    return sum;
}

double CompositeProduct::calculateGrossProfit(const QHash<QString, double> &costs,
                                              const QHash<QString, double> &prices) const
{
    return calculatePrice(prices) - calculateCOGS(costs);
}

// The margin is a percentage of the price, not of the cost: a price of 25 and a cost of 20 give
// 20. It turns negative when the parts cost more than the bundle sells for.
double CompositeProduct::calculateProfitMargin(const QHash<QString, double> &costs,
                                               const QHash<QString, double> &prices) const
{
    const double price = calculatePrice(prices);
    // Written as a negation so that NaN is caught together with zero and negative prices, before
    // the division.
    if (!(price > 0))
        return 0;
    return (price - calculateCOGS(costs)) / price * 100;
}

// The scarcest component decides: stock 7 at two per bundle allows 3, stock 5 at one per bundle
// allows 5, so the answer is 3. In manual mode the components and the table are ignored, and an
// unset manual stock counts as 0.
int CompositeProduct::calculateAvailableStock(const QHash<QString, int> &stock) const
{
    if (stockMode == CompositeStockMode::MANUAL)
        return manualStock.value_or(0);
    // Besides giving the answer for an empty bundle, this ensures that fewest holds a value when
    // it is dereferenced at the end.
    if (components.isEmpty())
        return 0;
    std::optional<int> fewest;
    for (const CompositeComponent &c : components) {
        // The table must hold variant ids beside product ids: a component with a variant is looked
        // up by the variant alone, and a key that is missing counts as no stock.
        const QString key = c.variantId ? *c.variantId : c.componentProductId;
        // A component that takes none of a product can't be counted: it allows no bundles
        // rather than any number of them.
        const int allowed = c.quantity > 0 ? stock.value(key, 0) / c.quantity : 0;
        fewest = fewest ? std::min(*fewest, allowed) : allowed;
    }
    return *fewest;
}

// The first entry starting with "http", which covers https too, is preferred over earlier ones
// without it. If none has it, the first entry is used; the single imageUrl counts only when the
// list is empty.
std::optional<QString> CompositeProduct::displayImageUrl() const
{
    if (imageUrls.isEmpty())
        return imageUrl;
    for (const QString &url : imageUrls)
        if (url.startsWith(u"http"_s))
            return url;
    return imageUrls.first();
}

} // namespace norvale
