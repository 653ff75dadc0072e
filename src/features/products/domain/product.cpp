/*
 * Turns loosely typed cloud or map data into a Product and writes a Product back as a cloud
 * document. Reading goes through ProductFieldReader: each field name is looked up in one key
 * table, its value is checked and converted by the small read helpers, and finish settles the id
 * and the two record times once the fields are in. The map and cloud entry points end in that same
 * path, so one set of defaults and errors serves them. Price lists pass through a per-thread store
 * that lets products with equal lists share one map. A separate factory fills a Product straight
 * from typed input, without the reader.
 */
#include "features/products/domain/product.h"
#include "features/products/domain/product_field_reader.h"

#include "core/base/app_error.h"
#include "core/base/field_reading.h"
#include "core/base/variant_numbers.h"
#include "core/cloud/document_snapshot.h"
#include "shared/utils/barcode_utils.h"
#include "shared/utils/repository_date_helpers.h"

#include <QHash>
#include <QTimeZone>
#include <QVariantHash>

#include <array>
#include <bit>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

bool isNullValue(const QVariant &value)
{
    return field_reading::isAbsent(value);
}

// Must not return: readMarginMap ends on this call with no return statement after it, and the
// other readers carry on as if the value had passed the check.
[[noreturn]] void wrongKind(const QString &key, const char *kind)
{
    field_reading::wrongKind(u"product", key, kind);
}

std::optional<QString> readText(const QString &key, const QVariant &value)
{
    return field_reading::text(u"product", key, value);
}

std::optional<double> readNumber(const QString &key, const QVariant &value)
{
    return field_reading::number(u"product", key, value);
}

std::optional<int> readWhole(const QString &key, const QVariant &value)
{
    return field_reading::whole(u"product", key, value);
}

// Gives nullopt for an absent value, so the caller picks the default: apply uses true for
// showInOnlineStore and false for the other flags.
std::optional<bool> readFlag(const QString &key, const QVariant &value)
{
    if (isNullValue(value))
        return std::nullopt;
    // The type is checked before toBool because QVariant would convert other kinds without
    // complaint: the text "no" would come out as true.
    if (value.typeId() != QMetaType::Bool)
        wrongKind(key, "a flag");
    return value.toBool();
}

// Any value in its text form (numbers in their shortest decimal form).
std::optional<QString> readAnyAsText(const QVariant &value)
{
    if (isNullValue(value))
        return std::nullopt;
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 17);
    return value.toString();
}

// Never reports a bad date to the caller: an absent value and one that cannot be parsed both give
// nullopt. For createdAt and updatedAt that makes finish fall back to the clock; for the expiry
// and sale dates the field simply stays unset.
std::optional<Timestamp> readInstant(const QVariant &value)
{
    // A value that already is a Timestamp is handed back as it is, so documents written by
    // toFirestore skip the legacy parser.
    if (value.metaType() == QMetaType::fromType<Timestamp>())
        return value.value<Timestamp>();
    if (isNullValue(value))
        return std::nullopt;
    try {
        return RepositoryDateHelpers::parseLegacyDate(value);
    } catch (const AppError &) {
        return std::nullopt;  // a damaged date reads like an unreadable one
    }
}

// Strict, unlike readTextList: a single element that is not text rejects the whole product instead
// of being converted or dropped. An absent value is allowed and gives an empty list.
QStringList readImageList(const QString &key, const QVariant &value)
{
    if (isNullValue(value))
        return {};
    // Qt holds a QStringList and a QVariantList as different types in a variant, so both are
    // accepted; the first needs no check of its elements.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        wrongKind(key, "a list of texts");
    QStringList out;
    const QVariantList list = value.toList();
    out.reserve(list.size());
    for (const QVariant &element : list) {
        if (element.typeId() != QMetaType::QString)
            wrongKind(key, "a list of texts");
        out.append(element.toString());
    }
    return out;
}

// Not a list gives an empty list; every element in its text form, empty texts dropped.
QStringList readTextList(const QVariant &value)
{
    QStringList out;
    if (value.typeId() == QMetaType::QStringList) {
        for (const QString &text : value.toStringList())
            if (!text.isEmpty())
                out.append(text);
        return out;
    }
    if (value.typeId() != QMetaType::QVariantList)
        return out;
    for (const QVariant &element : value.toList()) {
        // A null element becomes an empty text here and is then dropped, so the list 12, null, "A"
        // reads as "12", "A".
        const QString text = readAnyAsText(element).value_or(QString());
        if (!text.isEmpty())
            out.append(text);
    }
    return out;
}

// A template so that QVariantMap and QVariantHash run through the same rules. A null tier becomes
// 0.0, an integer is widened to double, and anything else, even a text such as "500", goes to
// wrongKind under the name of the whole field, not of the tier.
template<typename Map>
PriceMap readTierValues(const QString &key, const Map &map)
{
    PriceMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (isNullValue(it.value()))
            out.insert(it.key(), 0.0);
        else if (holdsNumber(it.value()))
            out.insert(it.key(), it.value().toDouble());
        else
            wrongKind(key, "a map of numbers");
    }
    return out;
}

// Equal tiers with bit-equal values (a price of -0 is not one of 0).
bool samePrices(const PriceMap &a, const PriceMap &b)
{
    // Besides being a quick way out, this keeps the loop below in bounds: it tests only x against
    // its end and moves y along with it.
    if (a.size() != b.size())
        return false;
    for (auto x = a.cbegin(), y = b.cbegin(); x != a.cend(); ++x, ++y) {
        // Comparing bits rather than using == also lets a NaN match the same NaN. The two maps are
        // walked in step, so a different key order would only miss a match, never produce a false
        // one.
        if (x.key() != y.key() || std::bit_cast<quint64>(x.value()) != std::bit_cast<quint64>(y.value()))
            return false;
    }
    return true;
}

// A catalogue repeats a few price lists over thousands of products: a list equal to one read
// lately on the same thread is handed out as that one (shared, copy on write), so a catalogue
// of 300,000 holds a price map per distinct list, not per product. The few lists remembered are
// kept per thread, as the catalogue is read on several at once.
PriceMap sharedPrices(PriceMap prices)
{
    // Slots start out as empty maps, so an empty list has nothing to gain from being remembered.
    if (prices.isEmpty())
        return prices;
    constexpr std::size_t kRemembered = 256;
    // One array per thread means no lock is needed. A remembered map stays alive until its slot is
    // overwritten or the thread ends.
    thread_local std::array<PriceMap, kRemembered> remembered;
    std::size_t hash = 0;
    for (auto it = prices.cbegin(); it != prices.cend(); ++it)
        hash = hash * 31 + qHash(it.key()) + std::bit_cast<quint64>(it.value());
    // Prices are round numbers, whose low bits are all zero: mixed, so every bit picks the slot.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    // With 256 slots the remainder keeps only the lowest eight bits. The doubles 500.0 and 750.0
    // both have zeros there, so without the mixing two lists with the same tiers at those prices
    // would compete for one slot.
    PriceMap &slot = remembered[hash % kRemembered];
    // The hash only chooses where to look; the full comparison decides. Two different lists that
    // fall into one slot therefore never get each other's prices.
    if (samePrices(slot, prices))
        return slot;
    // The newcomer replaces whatever was in the slot. Products already holding the old list keep
    // it through their own reference; only later equal lists stop being shared with them.
    slot = prices;
    return prices;
}

// Not a map gives an empty map; null tiers read 0.
PriceMap readPriceMap(const QString &key, const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return sharedPrices(readTierValues(key, value.toMap()));
    if (value.typeId() == QMetaType::QVariantHash)
        return sharedPrices(readTierValues(key, value.toHash()));
    return {};
}

// Keeps "no margins" (nullopt) apart from an empty map, since toFirestore writes the key only when
// the optional is set. For the same reason a value that is neither absent nor a map is an error
// here, while readPriceMap turns it into an empty map.
std::optional<PriceMap> readMarginMap(const QString &key, const QVariant &value)
{
    if (isNullValue(value))
        return std::nullopt;
    if (value.typeId() == QMetaType::QVariantMap)
        return sharedPrices(readTierValues(key, value.toMap()));
    if (value.typeId() == QMetaType::QVariantHash)
        return sharedPrices(readTierValues(key, value.toHash()));
    wrongKind(key, "a map");
}

QVariantMap priceMapValue(const PriceMap &prices)
{
    QVariantMap out;
    for (auto it = prices.cbegin(); it != prices.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// Stores the Timestamp itself in the variant, not a text or number, which is the form readInstant
// recognises first.
QVariant timestampValue(const Timestamp &t)
{
    return QVariant::fromValue(t);
}

// One enumerator per field that can be read. A new field needs an enumerator, a row in keyTable
// and a case in apply; without the row its name is ignored like an unknown one. Writing it is
// separate work in toFirestore.
enum class Key {
    id, name, description, categoryId, category, action, existingProductId, existingStock, barcode, unit,
    expiryDate, location, batchNumber, enableExpiryAlerts, alertBeforeDays, useFEFO, brandId, brand, model,
    material, purchaseUnit, saleUnit, conversionFactor, hasUnitConversion, imageUrls, pricesIqd, pricesUsd,
    costPriceInPrimaryCurrency, lastPurchaseCurrency, lastUnitCostInPurchaseCurrency, profitMargins, hasVariants,
    trackSerial, defaultWarrantyMonths, shopId, createdAt, updatedAt, stock, lowStockThreshold, showInOnlineStore,
    isOnSale, discountPercentage, discountReason, onlineOnlyDiscount, saleStartDate, saleEndDate, isDeleted, notes,
    partNumber, alternateNumbers, fitment,
};

// Built on first use and only read afterwards. C++ guarantees that the initialisation of a
// function's static runs once even when several threads arrive together, so readers on different
// threads can share it.
const QHash<QString, Key> &keyTable()
{
    static const QHash<QString, Key> table{
        {u"id"_s, Key::id},
        {u"name"_s, Key::name},
        {u"description"_s, Key::description},
        {u"categoryId"_s, Key::categoryId},
        {u"category"_s, Key::category},
        {u"action"_s, Key::action},
        {u"existingProductId"_s, Key::existingProductId},
        {u"existingStock"_s, Key::existingStock},
        {u"barcode"_s, Key::barcode},
        {u"unit"_s, Key::unit},
        {u"expiryDate"_s, Key::expiryDate},
        {u"location"_s, Key::location},
        {u"batchNumber"_s, Key::batchNumber},
        {u"enableExpiryAlerts"_s, Key::enableExpiryAlerts},
        {u"alertBeforeDays"_s, Key::alertBeforeDays},
        {u"useFEFO"_s, Key::useFEFO},
        {u"brandId"_s, Key::brandId},
        {u"brand"_s, Key::brand},
        {u"model"_s, Key::model},
        {u"material"_s, Key::material},
        {u"purchaseUnit"_s, Key::purchaseUnit},
        {u"saleUnit"_s, Key::saleUnit},
        {u"conversionFactor"_s, Key::conversionFactor},
        {u"hasUnitConversion"_s, Key::hasUnitConversion},
        {u"imageUrls"_s, Key::imageUrls},
        {u"pricesIqd"_s, Key::pricesIqd},
        {u"pricesUsd"_s, Key::pricesUsd},
        {u"costPriceInPrimaryCurrency"_s, Key::costPriceInPrimaryCurrency},
        {u"lastPurchaseCurrency"_s, Key::lastPurchaseCurrency},
        {u"lastUnitCostInPurchaseCurrency"_s, Key::lastUnitCostInPurchaseCurrency},
        {u"profitMargins"_s, Key::profitMargins},
        {u"hasVariants"_s, Key::hasVariants},
        {u"trackSerial"_s, Key::trackSerial},
        {u"defaultWarrantyMonths"_s, Key::defaultWarrantyMonths},
        {u"shopId"_s, Key::shopId},
        {u"createdAt"_s, Key::createdAt},
        {u"updatedAt"_s, Key::updatedAt},
        {u"stock"_s, Key::stock},
        {u"lowStockThreshold"_s, Key::lowStockThreshold},
        {u"showInOnlineStore"_s, Key::showInOnlineStore},
        {u"isOnSale"_s, Key::isOnSale},
        {u"discountPercentage"_s, Key::discountPercentage},
        {u"discountReason"_s, Key::discountReason},
        {u"onlineOnlyDiscount"_s, Key::onlineOnlyDiscount},
        {u"saleStartDate"_s, Key::saleStartDate},
        {u"saleEndDate"_s, Key::saleEndDate},
        {u"isDeleted"_s, Key::isDeleted},
        {u"notes"_s, Key::notes},
        {u"partNumber"_s, Key::partNumber},
        {u"alternateNumbers"_s, Key::alternateNumbers},
        {u"fitment"_s, Key::fitment},
    };
    return table;
}

// An unset text is never written. An empty one is written only with evenWhenEmpty, which
// toFirestore asks for on categoryId, brandId and lastPurchaseCurrency: an empty brandId is stored
// as "", while empty notes leave no key at all.
void putText(QVariantMap &map, const QString &key, const std::optional<QString> &text, bool evenWhenEmpty)
{
    if (text && (evenWhenEmpty || !text->isEmpty()))
        map.insert(key, *text);
}

} // namespace

// Accepts the two map kinds a variant can carry and passes both to the QVariantMap overload,
// copying a hash entry by entry first. Anything else, an empty variant included, throws
// FormatError.
Product Product::fromMap(const QVariant &data, const std::optional<QString> &id, const Clock &clock)
{
    if (data.typeId() == QMetaType::QVariantMap)
        return fromMap(data.toMap(), id, clock);
    if (data.typeId() == QMetaType::QVariantHash) {
        QVariantMap copy;
        const QVariantHash hash = data.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            copy.insert(it.key(), it.value());
        return fromMap(copy, id, clock);
    }
    throw FormatError(u"Invalid data type: "_s + QString::fromLatin1(data.metaType().name()));
}

// The order of the fields does not matter, because each name sets its own member and the parts
// that depend on one another wait until finish. One value of the wrong kind throws out of the
// loop, so no half-read product is returned.
Product Product::fromMap(const QVariantMap &data, const std::optional<QString> &id, const Clock &clock)
{
    ProductFieldReader reader;
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        reader.field(it.key(), it.value());
    return reader.finish(id, clock);
}

// The placeholder name is needed here as well as in apply: a missing "name" never reaches apply,
// while a null one does. Other missing fields keep what a new Product starts with.
ProductFieldReader::ProductFieldReader()
{
    m_product.name = u"منتج بدون اسم"_s;
}

// Unknown names are skipped silently, so extra keys in a document do no harm, but a misspelt one
// gives no error either.
void ProductFieldReader::field(const QString &name, const QVariant &value)
{
    const QHash<QString, Key> &table = keyTable();
    if (const auto found = table.constFind(name); found != table.cend())
        apply(static_cast<int>(*found), name, value);
}

// The same lookup for callers that hold the name as UTF-8 bytes, sparing them a QString per field.
// It ends in the same apply, so both overloads treat a value alike.
void ProductFieldReader::field(QByteArrayView utf8Name, const QVariant &value)
{
    // The names in UTF-8 beside their text: the text is shared, never made per field.
    static const QHash<QByteArray, std::pair<Key, QString>> byUtf8 = [] {
        QHash<QByteArray, std::pair<Key, QString>> out;
        const QHash<QString, Key> &table = keyTable();
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            out.insert(it.key().toUtf8(), {it.value(), it.key()});
        return out;
    }();
    // fromRawData wraps the caller's bytes without copying them. The wrapper is used for this one
    // lookup only, so the bytes need to stay valid just for the call, and they need no terminating
    // zero.
    const auto found = byUtf8.constFind(QByteArray::fromRawData(utf8Name.data(), utf8Name.size()));
    if (found != byUtf8.cend())
        apply(static_cast<int>(found->first), found->second, value);
}

// The key arrives as an int and is cast back to Key, so it must come from keyTable. Each case
// assigns outright, which means a field given twice keeps the later value. The value_or defaults
// cover a key that is present but null; a missing key never gets here.
void ProductFieldReader::apply(int key, const QString &k, const QVariant &v)
{
    switch (static_cast<Key>(key)) {
    // Kept apart from the product because finish prefers the id passed to it.
    case Key::id: m_mapId = readText(k, v); break;
    case Key::name: m_product.name = readText(k, v).value_or(u"منتج بدون اسم"_s); break;
    case Key::description: m_product.description = readText(k, v); break;
    case Key::categoryId: m_product.categoryId = readText(k, v); break;
    case Key::category: m_product.category = readAnyAsText(v); break;
    case Key::action: m_product.action = readText(k, v); break;
    case Key::existingProductId: m_product.existingProductId = readText(k, v); break;
    case Key::existingStock: m_product.existingStock = readWhole(k, v); break;
    case Key::barcode: m_product.barcode = BarcodeUtils::normalize(readText(k, v)); break;
    case Key::unit: m_product.unit = readText(k, v); break;
    case Key::expiryDate: m_product.expiryDate = readInstant(v); break;
    case Key::location: m_product.location = readText(k, v); break;
    case Key::batchNumber: m_product.batchNumber = readText(k, v); break;
    case Key::enableExpiryAlerts: m_product.enableExpiryAlerts = readFlag(k, v).value_or(false); break;
    case Key::alertBeforeDays: m_product.alertBeforeDays = readWhole(k, v).value_or(30); break;
    case Key::useFEFO: m_product.useFEFO = readFlag(k, v).value_or(false); break;
    case Key::brandId: m_product.brandId = readText(k, v); break;
    case Key::brand: m_product.brand = readText(k, v); break;
    case Key::model: m_product.model = readText(k, v); break;
    case Key::material: m_product.material = readText(k, v); break;
    case Key::purchaseUnit: m_product.purchaseUnit = readText(k, v); break;
    case Key::saleUnit: m_product.saleUnit = readText(k, v); break;
    case Key::conversionFactor: m_product.conversionFactor = readNumber(k, v); break;
    case Key::hasUnitConversion: m_product.hasUnitConversion = readFlag(k, v).value_or(false); break;
    case Key::imageUrls: m_product.imageUrls = readImageList(k, v); break;
    case Key::pricesIqd: m_product.pricesIqd = readPriceMap(k, v); break;
    case Key::pricesUsd: m_product.pricesUsd = readPriceMap(k, v); break;
    case Key::costPriceInPrimaryCurrency: m_product.costPriceInPrimaryCurrency = readNumber(k, v); break;
    case Key::lastPurchaseCurrency: m_product.lastPurchaseCurrency = readText(k, v); break;
    case Key::lastUnitCostInPurchaseCurrency: m_product.lastUnitCostInPurchaseCurrency = readNumber(k, v); break;
    case Key::profitMargins: m_product.profitMargins = readMarginMap(k, v); break;
    case Key::hasVariants: m_product.hasVariants = readFlag(k, v).value_or(false); break;
    case Key::trackSerial: m_product.trackSerial = readFlag(k, v).value_or(false); break;
    case Key::defaultWarrantyMonths: m_product.defaultWarrantyMonths = readWhole(k, v); break;
    // Like category, this accepts any kind of value in its text form, so a shop id stored as the
    // number 7 reads "7" instead of failing; null gives an empty text.
    case Key::shopId: m_product.shopId = readAnyAsText(v).value_or(QString()); break;
    // The two record times are held as optionals so that finish can tell a missing or unreadable
    // one from one that was read.
    case Key::createdAt: m_createdAt = readInstant(v); break;
    case Key::updatedAt: m_updatedAt = readInstant(v); break;
    case Key::stock: m_product.stock = readWhole(k, v).value_or(0); break;
    case Key::lowStockThreshold: m_product.lowStockThreshold = readWhole(k, v); break;
    case Key::showInOnlineStore: m_product.showInOnlineStore = readFlag(k, v).value_or(true); break;
    case Key::isOnSale: m_product.isOnSale = readFlag(k, v).value_or(false); break;
    case Key::discountPercentage: m_product.discountPercentage = readNumber(k, v); break;
    case Key::discountReason: m_product.discountReason = readText(k, v); break;
    case Key::onlineOnlyDiscount: m_product.onlineOnlyDiscount = readFlag(k, v).value_or(false); break;
    case Key::saleStartDate: m_product.saleStartDate = readInstant(v); break;
    case Key::saleEndDate: m_product.saleEndDate = readInstant(v); break;
    case Key::isDeleted: m_product.isDeleted = readFlag(k, v).value_or(false); break;
    case Key::notes: m_product.notes = readText(k, v); break;
    case Key::partNumber: m_product.partNumber = readText(k, v); break;
    case Key::alternateNumbers: m_product.alternateNumbers = readTextList(v); break;
    case Key::fitment: m_product.fitment = readTextList(v); break;
    }
}

// Call once, after the last field: the product is moved out, so the reader is not fit for a second
// product, and even its placeholder name is gone.
Product ProductFieldReader::finish(const std::optional<QString> &id, const Clock &clock)
{
    Product p = std::move(m_product);
    // A given id wins over the "id" field, even when it is an empty text; the field counts only
    // when the argument is nullopt.
    p.id = id ? id : m_mapId;
    // The clock is asked only when a time is missing, and only once, so a record lacking both gets
    // createdAt equal to updatedAt. If just updatedAt is missing, createdAt keeps its own value
    // and updatedAt becomes now.
    if (!m_createdAt || !m_updatedAt) {
        const Timestamp now = clock.now();
        p.createdAt = m_createdAt.value_or(now);
        p.updatedAt = m_updatedAt.value_or(now);
    } else {
        p.createdAt = *m_createdAt;
        p.updatedAt = *m_updatedAt;
    }
    return p;
}

// The data is checked for null before anything looks inside it. The name check asks only whether
// the key is there: a name that is present but null passes and reads as the placeholder.
Product Product::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    if (!document.data())
        throw CloudError(u"unknown"_s, u"Product data is null for document "_s + document.id());
    // Every product the app writes carries its name. A document without one is made of a few
    // changed fields (a stock change that reached the cloud before the product did): read as a
    // product it would be an unnamed one at price 0 over the till's real record.
    if (!document.data()->contains(u"name"_s))
        throw FormatError(u"product document without a name: "_s + document.id());
    // The document's own id is passed in, so an "id" field inside the data cannot override it.
    return fromMap(*document.data(), document.id(), clock);
}

// Leaves out id, which fromFirestore takes from the document, and also action, existingProductId
// and existingStock, which the reader accepts but which are not written back. Flags, stock, prices
// and record times are always written; most optional fields appear only when set.
QVariantMap Product::toFirestore() const
{
    QVariantMap m;
    m.insert(u"name"_s, name);
    putText(m, u"description"_s, description, false);
    putText(m, u"categoryId"_s, categoryId, true);
    putText(m, u"category"_s, category, false);
    putText(m, u"barcode"_s, barcode, false);
    putText(m, u"unit"_s, unit, false);
    putText(m, u"location"_s, location, false);
    if (expiryDate)
        m.insert(u"expiryDate"_s, timestampValue(*expiryDate));
    putText(m, u"batchNumber"_s, batchNumber, false);
    m.insert(u"enableExpiryAlerts"_s, enableExpiryAlerts);
    m.insert(u"alertBeforeDays"_s, alertBeforeDays);
    m.insert(u"useFEFO"_s, useFEFO);
    putText(m, u"brandId"_s, brandId, true);
    putText(m, u"brand"_s, brand, false);
    putText(m, u"model"_s, model, false);
    putText(m, u"material"_s, material, false);
    putText(m, u"purchaseUnit"_s, purchaseUnit, false);
    putText(m, u"saleUnit"_s, saleUnit, false);
    if (conversionFactor)
        m.insert(u"conversionFactor"_s, *conversionFactor);
    m.insert(u"hasUnitConversion"_s, hasUnitConversion);
    // Converted to a list of variants, one of the two list forms readImageList takes. The key is
    // written even when there are no images, unlike alternateNumbers and fitment below.
    m.insert(u"imageUrls"_s, QVariant(imageUrls).toList());
    m.insert(u"pricesIqd"_s, priceMapValue(pricesIqd));
    m.insert(u"pricesUsd"_s, priceMapValue(pricesUsd));
    // Unlike the other optional numbers, an unset cost is written as an explicit null, so this key
    // is always in the document.
    m.insert(u"costPriceInPrimaryCurrency"_s,
             costPriceInPrimaryCurrency ? QVariant(*costPriceInPrimaryCurrency) : QVariant::fromValue(nullptr));
    putText(m, u"lastPurchaseCurrency"_s, lastPurchaseCurrency, true);
    if (lastUnitCostInPurchaseCurrency)
        m.insert(u"lastUnitCostInPurchaseCurrency"_s, *lastUnitCostInPurchaseCurrency);
    // Tests whether margins are set, not whether there are any: an empty map is still written.
    if (profitMargins)
        m.insert(u"profitMargins"_s, priceMapValue(*profitMargins));
    m.insert(u"hasVariants"_s, hasVariants);
    m.insert(u"trackSerial"_s, trackSerial);
    if (defaultWarrantyMonths)
        m.insert(u"defaultWarrantyMonths"_s, *defaultWarrantyMonths);
    m.insert(u"shopId"_s, shopId);
    m.insert(u"createdAt"_s, timestampValue(createdAt));
    m.insert(u"updatedAt"_s, timestampValue(updatedAt));
    m.insert(u"stock"_s, stock);
    if (lowStockThreshold)
        m.insert(u"lowStockThreshold"_s, *lowStockThreshold);
    m.insert(u"showInOnlineStore"_s, showInOnlineStore);
    m.insert(u"isOnSale"_s, isOnSale);
    if (discountPercentage)
        m.insert(u"discountPercentage"_s, *discountPercentage);
    putText(m, u"discountReason"_s, discountReason, false);
    m.insert(u"onlineOnlyDiscount"_s, onlineOnlyDiscount);
    if (saleStartDate)
        m.insert(u"saleStartDate"_s, timestampValue(*saleStartDate));
    if (saleEndDate)
        m.insert(u"saleEndDate"_s, timestampValue(*saleEndDate));
    m.insert(u"isDeleted"_s, isDeleted);
    putText(m, u"notes"_s, notes, false);
    putText(m, u"partNumber"_s, partNumber, false);
    if (!alternateNumbers.isEmpty())
        m.insert(u"alternateNumbers"_s, QVariant(alternateNumbers).toList());
    if (!fitment.isEmpty())
        m.insert(u"fitment"_s, QVariant(fitment).toList());
    return m;
}

// Copies typed input as given, with none of the reader's checks, defaults or barcode normalising.
// The id is not set here. Times arrive as QDateTime and are converted to Timestamp, the form the
// other members and toFirestore work with.
Product Product::forController(const ControllerInput &in)
{
    Product p;
    p.alternateNumbers = in.alternateNumbers;
    p.barcode = in.barcode;
    p.batchNumber = in.batchNumber;
    p.costPriceInPrimaryCurrency = in.costPriceInPrimaryCurrency;
    p.createdAt = Timestamp::fromDateTime(in.createdAt);
    p.updatedAt = Timestamp::fromDateTime(in.updatedAt);
    if (in.expiryDate)
        p.expiryDate = Timestamp::fromDateTime(*in.expiryDate);
    p.fitment = in.fitment;
    p.imageUrls = in.imageUrls;
    p.lowStockThreshold = in.lowStockThreshold;
    p.name = in.name;
    p.partNumber = in.partNumber;
    p.pricesIqd = in.pricesIqd;
    p.pricesUsd = in.pricesUsd;
    p.shopId = in.shopId;
    p.stock = in.stock;
    p.unit = in.unit;
    p.category = in.category;
    p.conversionFactor = in.conversionFactor;
    p.defaultWarrantyMonths = in.defaultWarrantyMonths;
    p.hasUnitConversion = in.hasUnitConversion;
    p.lastPurchaseCurrency = in.lastPurchaseCurrency;
    p.lastUnitCostInPurchaseCurrency = in.lastUnitCostInPurchaseCurrency;
    p.material = in.material;
    p.model = in.model;
    p.purchaseUnit = in.purchaseUnit;
    p.saleUnit = in.saleUnit;
    p.trackSerial = in.trackSerial;
    // The rest keep the defaults of a new product: no expiry alerts, 30 days, FIFO, listed online.
    return p;
}

// No expiry date stays nullopt rather than becoming an invalid QDateTime, so callers test the
// optional.
std::optional<QDateTime> Product::expiryDateTime() const
{
    if (!expiryDate)
        return std::nullopt;
    return expiryDate->toDateTime();
}

QDateTime Product::createdAtDateTime() const
{
    return createdAt.toDateTime();
}

// The main part number comes first when there is one, then the alternates in their stored order.
// Nothing is merged: "A1" with alternates "A1" and "B2" gives three entries.
QStringList Product::allPartNumbers() const
{
    QStringList out;
    if (partNumber && !partNumber->isEmpty())
        out.append(*partNumber);
    out.append(alternateNumbers);
    return out;
}

} // namespace norvale
