/*
 * Reads sales from stored maps, Firestore documents and fields handed over one at a time, and
 * writes them back as a plain map or as a Firestore document. The reading paths meet in
 * Sale::readFields, which takes the source of fields, lines and older cost as callables, so the
 * same defaults, older money keys and errors apply to each. SaleFieldReader collects its input
 * first: beginLines must come before line or lineValue, and finish then builds the sale. Shop,
 * employee and lines are required, while a missing date, amount or currency gets a fallback. Card
 * numbers are masked both on reading and on writing.
 */
#include "features/sales/domain/sale.h"

#include "core/base/app_error.h"
#include "core/base/field_name_index.h"
#include "core/base/field_reading.h"
#include "core/base/variant_numbers.h"
#include "core/cloud/document_snapshot.h"
#include "features/sales/domain/payment_entry.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/utils/timestamp_converter.h"


#include <initializer_list>
#include <iterator>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kRecord = u"sale"_s;

using field_reading::isAbsent;
using field_reading::textKeyedMap;

[[noreturn]] void wrongKind(const QString &key, const char *kind)
{
    field_reading::wrongKind(kRecord, key, kind);
}

// An absent value fails as well, since an invalid QVariant is not of the text kind.
QString requiredText(const QVariant &value, const QString &key)
{
    if (value.typeId() != QMetaType::QString)
        wrongKind(key, "text");
    return value.toString();
}

std::optional<QString> optionalText(const QVariant &value, const QString &key)
{
    return field_reading::text(kRecord, key, value);
}

bool flag(const QVariant &value, const QString &key)
{
    return field_reading::flag(kRecord, key, value).value_or(false);
}

// Absent gives none, but a value that is present and not a map raises an error rather than being
// dropped.
std::optional<QVariantMap> optionalMap(const QVariant &value, const QString &key)
{
    if (isAbsent(value))
        return std::nullopt;
    std::optional<QVariantMap> read = textKeyedMap(value);
    if (!read)
        wrongKind(key, "a map");
    return read;
}

QVariantList requiredList(const QVariant &value, const QString &key)
{
    if (value.typeId() != QMetaType::QVariantList)
        wrongKind(key, "a list");
    return value.toList();
}

// The map elements of an optional list; other elements are passed over.
QList<QVariantMap> mapsOf(const QVariant &value, const QString &key)
{
    QList<QVariantMap> out;
    if (isAbsent(value))
        return out;
    // Only the elements are treated leniently; a present value that is no list at all is an error.
    if (value.typeId() != QMetaType::QVariantList)
        wrongKind(key, "a list");
    for (const QVariant &element : value.toList()) {
        if (std::optional<QVariantMap> read = textKeyedMap(element))
            out.append(*std::move(read));
    }
    return out;
}

QMap<QString, int> returnedQuantities(const QVariant &value)
{
    QMap<QString, int> out;
    if (isAbsent(value))
        return out;
    const std::optional<QVariantMap> read = textKeyedMap(value);
    if (!read)
        wrongKind(u"returnedItemQuantities"_s, "a map");
    for (auto it = read->cbegin(); it != read->cend(); ++it) {
        // The error names the entry and not just the map, as in "returnedItemQuantities.abc" for
        // the key "abc".
        const QString key = u"returnedItemQuantities."_s + it.key();
        const std::optional<int> quantity = field_reading::whole(kRecord, key, it.value());
        // Unlike the elements in mapsOf, a bad quantity is not passed over: skipping it would make
        // returned goods look as if they had not been returned.
        if (!quantity)
            wrongKind(key, "a number");
        out.insert(it.key(), *quantity);
    }
    return out;
}

// Cuts a time to whole microseconds, so that a sale made here holds the same createdAt as one read
// back through dateOrNow, which also works in microseconds.
Timestamp micros(const Timestamp &t)
{
    return Timestamp::fromMicros(t.toMicros());
}

// The fallback is the clock's time at reading, so a sale stored without a readable date can get a
// different createdAt each time it is read.
Timestamp dateOrNow(const QVariant &value, const Clock &clock)
{
    try {
        if (const std::optional<std::int64_t> read = timestamp_detail::parseMicros(value))
            return Timestamp::fromMicros(*read);
    } catch (const std::exception &) {
        // a damaged date reads like a missing one
    }
    return micros(clock.now());
}

// Gives an explicit null instead of an invalid QVariant, so the key stays in the map with a null
// value.
QVariant orNull(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

QVariant orNull(const std::optional<QVariantMap> &value)
{
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

QVariant orNull(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

// Masks on the way out too, because paymentMethods can be filled without passing through
// readFields or forController.
QVariantList maskedPayments(const QList<QVariantMap> &entries)
{
    QVariantList out;
    out.reserve(entries.size());
    for (const QVariantMap &entry : entries)
        out.append(withMaskedCardNumber(entry));
    return out;
}

QVariantList mapList(const QList<QVariantMap> &maps)
{
    QVariantList out;
    out.reserve(maps.size());
    for (const QVariantMap &map : maps)
        out.append(map);
    return out;
}

// Rebuilt with QVariant values so that it can stand inside a stored map; returnedQuantities is its
// counterpart on reading.
QVariantMap quantitiesMap(const QMap<QString, int> &quantities)
{
    QVariantMap out;
    for (auto it = quantities.cbegin(); it != quantities.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// The stored names a sale is read from, the older money keys of earlier versions among them.
enum class SaleKey {
    id, shopId, employeeId, items, createdAt, clientId, cashDrawerSessionId, cashierName, transactionCurrency,
    saleType, hasReturns, paymentMethods, consumedCostLayers, exchangeRateUsed, cartLevelDiscountMeta, customerInfo,
    returnedItemQuantities, finalTotalAmount, cartLevelDiscountInPrimaryCurrency, itemLevelDiscountInPrimaryCurrency,
    oldDebtPaidInPrimaryCurrency,
    totalInPrimaryCurrency, totalIqd, totalAmount, total,
    paidInPrimaryCurrency, amountPaidIqd, amountPaid, paid,
    dueInPrimaryCurrency, amountDueIqd, amountDue, due,
    costInPrimaryCurrency, totalCostPriceIqd, totalCostPrice, cost,
    refundedInPrimaryCurrency, totalRefundedAmountIqd, totalRefunded, refunded,
};

// The position in this array is the number of the SaleKey, so a new key must be added at the same
// place in both lists.
const QString kSaleNames[] = {
    u"id"_s, u"shopId"_s, u"employeeId"_s, u"items"_s, u"createdAt"_s, u"clientId"_s, u"cashDrawerSessionId"_s,
    u"cashierName"_s, u"transactionCurrency"_s, u"saleType"_s, u"hasReturns"_s, u"paymentMethods"_s,
    u"consumedCostLayers"_s, u"exchangeRateUsed"_s, u"cartLevelDiscountMeta"_s, u"customerInfo"_s,
    u"returnedItemQuantities"_s, u"finalTotalAmount"_s, u"cartLevelDiscountInPrimaryCurrency"_s,
    u"itemLevelDiscountInPrimaryCurrency"_s, u"oldDebtPaidInPrimaryCurrency"_s,
    u"totalInPrimaryCurrency"_s, u"totalIqd"_s, u"totalAmount"_s, u"total"_s,
    u"paidInPrimaryCurrency"_s, u"amountPaidIqd"_s, u"amountPaid"_s, u"paid"_s,
    u"dueInPrimaryCurrency"_s, u"amountDueIqd"_s, u"amountDue"_s, u"due"_s,
    u"costInPrimaryCurrency"_s, u"totalCostPriceIqd"_s, u"totalCostPrice"_s, u"cost"_s,
    u"refundedInPrimaryCurrency"_s, u"totalRefundedAmountIqd"_s, u"totalRefunded"_s, u"refunded"_s,
};
// This checks the number of names only. Two names swapped against the enum would still compile and
// make fields read from each other's keys.
static_assert(std::size(kSaleNames) == SaleFieldReader::kKeptFields);

const QString &nameOf(SaleKey key)
{
    return kSaleNames[static_cast<int>(key)];
}

// Built from kSaleNames, so it must stay below it: objects in one source file are initialised in
// the order they are defined.
const FieldNameIndex kSaleNameIndex(kSaleNames, SaleFieldReader::kKeptFields);

// An older sale's cost on one stored line, `value` giving the line's fields by name: quantity (1
// when no number) times the first unit cost of "costPrice", "cost" (each when not 0) and
// "costPriceIqd".
template<typename Value>
double legacyLineCost(const Value &value)
{
    // With a quantity of 3, a "costPrice" of 0 and a "cost" of 2.5, the unit cost becomes 2.5 and
    // the line costs 7.5. A line without a quantity counts as one piece, but a stored quantity of
    // 0 stays 0 and costs nothing.
    const double quantity = Sale::getDouble(value(u"quantity"_s), 1);
    double unitCost = Sale::getDouble(value(u"costPrice"_s));
    if (unitCost == 0)
        unitCost = Sale::getDouble(value(u"cost"_s));
    if (unitCost == 0)
        unitCost = Sale::getDouble(value(u"costPriceIqd"_s));
    return quantity * unitCost;
}

// The lines of a stored "items" value: each map element read as a line, the others passed over.
QList<CartItem> linesOf(const QVariant &items)
{
    QList<CartItem> lines;
    // An absent "items" raises an error here, since requiredList accepts nothing but a list; an
    // empty list gives a sale without lines.
    for (const QVariant &element : requiredList(items, nameOf(SaleKey::items))) {
        if (const std::optional<QVariantMap> line = textKeyedMap(element))
            lines.append(CartItem::fromMap(*line));
    }
    return lines;
}

// The first key of `keys` whose number is not 0, else 0.
template<typename Value>
double migratedAmount(const Value &value, std::initializer_list<SaleKey> keys)
{
    // The order of the keys is their precedence. A stored 0 cannot be told from a missing key:
    // with totalInPrimaryCurrency 0, no totalIqd and totalAmount 15000, the result is 15000.
    for (const SaleKey key : keys) {
        const double amount = Sale::getDouble(value(key));
        if (amount != 0)
            return amount;
    }
    return 0;
}

} // namespace

// The one reader behind fromMap, fromFirestore and the field reader: `value` gives a stored
// field by its key (invalid when absent), `readLines` the lines, `legacyCost` an older sale's cost
// from its lines (asked only for a sale without a cost).
template<typename Value, typename Lines, typename LegacyCost>
Sale Sale::readFields(const Value &value, const std::optional<QString> &id, const Clock &clock, const Lines &readLines,
                      const LegacyCost &legacyCost)
{
    // The order of the reads decides which error is raised when several fields are damaged: shop,
    // then employee, then the lines, then the rest. SaleFieldReader holds back the errors of its
    // lines to keep to this order.
    Sale sale;
    sale.id = id;
    sale.shopId = requiredText(value(SaleKey::shopId), nameOf(SaleKey::shopId));
    sale.employeeId = requiredText(value(SaleKey::employeeId), nameOf(SaleKey::employeeId));
    sale.items = readLines();
    const auto text = [&value](SaleKey key) { return optionalText(value(key), nameOf(key)); };
    const auto map = [&value](SaleKey key) { return optionalMap(value(key), nameOf(key)); };
    sale.createdAt = dateOrNow(value(SaleKey::createdAt), clock);
    sale.clientId = text(SaleKey::clientId);
    sale.cashDrawerSessionId = text(SaleKey::cashDrawerSessionId);
    sale.cashierName = text(SaleKey::cashierName);
    sale.transactionCurrency = text(SaleKey::transactionCurrency).value_or(u"IQD"_s);
    sale.saleType = text(SaleKey::saleType).value_or(u"local"_s);
    sale.hasReturns = flag(value(SaleKey::hasReturns), nameOf(SaleKey::hasReturns));
    // Sales stored before card numbers were cut still hold them whole.
    for (const QVariantMap &entry : mapsOf(value(SaleKey::paymentMethods), nameOf(SaleKey::paymentMethods)))
        sale.paymentMethods.append(withMaskedCardNumber(entry));
    sale.consumedCostLayers = mapsOf(value(SaleKey::consumedCostLayers), nameOf(SaleKey::consumedCostLayers));
    sale.exchangeRateUsed = map(SaleKey::exchangeRateUsed);
    sale.cartLevelDiscountMeta = map(SaleKey::cartLevelDiscountMeta);
    sale.customerInfo = map(SaleKey::customerInfo);
    sale.returnedItemQuantities = returnedQuantities(value(SaleKey::returnedItemQuantities));
    sale.finalTotalAmount = getDouble(value(SaleKey::finalTotalAmount));
    // These two discounts become 0 and not none when nothing is stored, so toFirestore writes
    // their keys for a sale that was read even if they were absent before.
    sale.cartLevelDiscountInPrimaryCurrency = getDouble(value(SaleKey::cartLevelDiscountInPrimaryCurrency));
    sale.itemLevelDiscountInPrimaryCurrency = getDouble(value(SaleKey::itemLevelDiscountInPrimaryCurrency));
    // Zero and negative amounts leave the field as it was, so toMap and toFirestore add no key for
    // them.
    if (const double oldDebtPaid = getDouble(value(SaleKey::oldDebtPaidInPrimaryCurrency)); oldDebtPaid > 0)
        sale.oldDebtPaidInPrimaryCurrency = oldDebtPaid;

    // Earlier versions of the format kept the money under other keys.
    sale.totalInPrimaryCurrency = migratedAmount(
        value, {SaleKey::totalInPrimaryCurrency, SaleKey::totalIqd, SaleKey::totalAmount, SaleKey::total,
                SaleKey::finalTotalAmount});
    // The final total is the last resort for the total above; the amount paid has no such
    // substitute and reads 0 when none of its keys holds a non-zero number.
    sale.paidInPrimaryCurrency = migratedAmount(
        value, {SaleKey::paidInPrimaryCurrency, SaleKey::amountPaidIqd, SaleKey::amountPaid, SaleKey::paid});
    sale.dueInPrimaryCurrency =
        migratedAmount(value, {SaleKey::dueInPrimaryCurrency, SaleKey::amountDueIqd, SaleKey::amountDue, SaleKey::due});
    // Also runs when 0 was stored. A total of 10000 with 4000 paid gives 6000 due; with 12000 paid
    // the difference of -2000 is raised to 0. It needs the total and the paid amount, so it must
    // stay after both.
    if (sale.dueInPrimaryCurrency == 0)
        sale.dueInPrimaryCurrency = std::max(sale.totalInPrimaryCurrency - sale.paidInPrimaryCurrency, 0.0);
    sale.costInPrimaryCurrency = migratedAmount(
        value, {SaleKey::costInPrimaryCurrency, SaleKey::totalCostPriceIqd, SaleKey::totalCostPrice, SaleKey::cost});
    // Called only at this point because it may walk through all the lines again. A sale whose cost
    // really is 0 comes here too and takes whatever its lines add up to.
    if (sale.costInPrimaryCurrency == 0)
        sale.costInPrimaryCurrency = legacyCost();
    sale.refundedInPrimaryCurrency =
        migratedAmount(value, {SaleKey::refundedInPrimaryCurrency, SaleKey::totalRefundedAmountIqd,
                               SaleKey::totalRefunded, SaleKey::refunded});
    return sale;
}

// Builds a new sale from the checkout's input. No id or cash drawer session is taken over, and
// amounts are copied as given, without the fallbacks of readFields: a due amount of 0 stays 0 even
// when less than the total was paid.
Sale Sale::forController(const SaleInput &input)
{
    Sale sale;
    sale.shopId = input.shopId;
    sale.employeeId = input.employeeId;
    sale.items = input.items;
    // Converted to UTC first and then cut to microseconds, so the stored moment does not depend on
    // the time zone the input was given in.
    sale.createdAt = micros(Timestamp::fromDateTime(input.createdAt.toUTC()));
    sale.clientId = input.clientId;
    for (const QVariantMap &entry : input.paymentMethods)
        sale.paymentMethods.append(withMaskedCardNumber(entry));
    sale.finalTotalAmount = input.finalTotalAmount;
    sale.exchangeRateUsed = input.exchangeRateUsed;
    sale.totalInPrimaryCurrency = input.totalInPrimaryCurrency;
    sale.paidInPrimaryCurrency = input.paidInPrimaryCurrency;
    sale.dueInPrimaryCurrency = input.dueInPrimaryCurrency;
    sale.costInPrimaryCurrency = input.costInPrimaryCurrency;
    sale.consumedCostLayers = input.consumedCostLayers;
    sale.cartLevelDiscountInPrimaryCurrency = input.cartLevelDiscountInPrimaryCurrency;
    sale.cartLevelDiscountMeta = input.cartLevelDiscountMeta;
    sale.itemLevelDiscountInPrimaryCurrency = input.itemLevelDiscountInPrimaryCurrency;
    sale.cashierName = input.cashierName;
    sale.oldDebtPaidInPrimaryCurrency = input.oldDebtPaidInPrimaryCurrency;
    return sale;
}

// Convenience form for callers that do not already hold the map; it builds it once and passes it
// on.
QVariantMap Sale::toFirestore() const
{
    return toFirestore(toMap());
}

// `stored` must be the toMap() of this same sale. The lines, payments, returned quantities and
// cost layers are taken from it to avoid building them twice, and the other fields come from the
// sale itself, so a map of another sale would give a mixed document. Payments are already masked
// there, and this function does not mask them again.
QVariantMap Sale::toFirestore(const QVariantMap &stored) const
{
    // A list of its own: taking pictures out of its lines leaves the caller's map as it was.
    QVariantList lines = stored.value(u"items"_s).toList();
    for (QVariant &line : lines) {
        // Removing from a shared map copies it even when the key is absent: only lines with a
        // picture are copied.
        if (QVariantMap map = line.toMap(); map.contains(u"imageUrl"_s)) {
            map.remove(u"imageUrl"_s);
            line = map;
        }
    }
    QVariantMap map{{u"shopId"_s, shopId},
                    {u"employeeId"_s, employeeId},
                    {u"items"_s, lines},
                    {u"createdAt"_s, QVariant::fromValue(micros(createdAt))},
                    {u"paymentMethods"_s, stored.value(u"paymentMethods"_s)},
                    {u"transactionCurrency"_s, transactionCurrency},
                    {u"finalTotalAmount"_s, finalTotalAmount},
                    {u"exchangeRateUsed"_s, orNull(exchangeRateUsed)},
                    {u"totalInPrimaryCurrency"_s, totalInPrimaryCurrency},
                    {u"paidInPrimaryCurrency"_s, paidInPrimaryCurrency},
                    {u"dueInPrimaryCurrency"_s, dueInPrimaryCurrency},
                    {u"costInPrimaryCurrency"_s, costInPrimaryCurrency},
                    {u"refundedInPrimaryCurrency"_s, refundedInPrimaryCurrency},
                    {u"hasReturns"_s, hasReturns},
                    {u"returnedItemQuantities"_s, stored.value(u"returnedItemQuantities"_s)},
                    {u"consumedCostLayers"_s, stored.value(u"consumedCostLayers"_s)},
                    {u"saleType"_s, saleType}};
    // Unset fields from here on are left out of the document, whereas toMap writes most of them as
    // null. The exchange rate above is the exception and is written as null. The id is not written
    // at all, as fromFirestore takes it from the document.
    if (clientId)
        map.insert(u"clientId"_s, *clientId);
    if (cashDrawerSessionId)
        map.insert(u"cashDrawerSessionId"_s, *cashDrawerSessionId);
    if (cartLevelDiscountInPrimaryCurrency)
        map.insert(u"cartLevelDiscountInPrimaryCurrency"_s, *cartLevelDiscountInPrimaryCurrency);
    if (cartLevelDiscountMeta)
        map.insert(u"cartLevelDiscountMeta"_s, *cartLevelDiscountMeta);
    if (itemLevelDiscountInPrimaryCurrency)
        map.insert(u"itemLevelDiscountInPrimaryCurrency"_s, *itemLevelDiscountInPrimaryCurrency);
    if (customerInfo)
        map.insert(u"customerInfo"_s, *customerInfo);
    if (cashierName)
        map.insert(u"cashierName"_s, *cashierName);
    if (oldDebtPaidInPrimaryCurrency)
        map.insert(u"oldDebtPaidInPrimaryCurrency"_s, *oldDebtPaidInPrimaryCurrency);
    return map;
}

// The plain form, which fromMap reads back. It differs from the Firestore form in carrying the id,
// writing createdAt as ISO text instead of a Timestamp value, and keeping the lines' pictures.
QVariantMap Sale::toMap() const
{
    QVariantList lines;
    lines.reserve(items.size());
    for (const CartItem &item : items)
        lines.append(item.toMap());
    QVariantMap map{{u"id"_s, orNull(id)},
                    {u"shopId"_s, shopId},
                    {u"employeeId"_s, employeeId},
                    {u"items"_s, lines},
                    {u"createdAt"_s, createdAt.toIso()},
                    {u"clientId"_s, orNull(clientId)},
                    {u"paymentMethods"_s, maskedPayments(paymentMethods)},
                    {u"transactionCurrency"_s, transactionCurrency},
                    {u"finalTotalAmount"_s, finalTotalAmount},
                    {u"exchangeRateUsed"_s, orNull(exchangeRateUsed)},
                    {u"totalInPrimaryCurrency"_s, totalInPrimaryCurrency},
                    {u"paidInPrimaryCurrency"_s, paidInPrimaryCurrency},
                    {u"dueInPrimaryCurrency"_s, dueInPrimaryCurrency},
                    {u"costInPrimaryCurrency"_s, costInPrimaryCurrency},
                    {u"refundedInPrimaryCurrency"_s, refundedInPrimaryCurrency},
                    {u"hasReturns"_s, hasReturns},
                    {u"returnedItemQuantities"_s, quantitiesMap(returnedItemQuantities)},
                    {u"cashDrawerSessionId"_s, orNull(cashDrawerSessionId)},
                    {u"consumedCostLayers"_s, mapList(consumedCostLayers)},
                    {u"cartLevelDiscountInPrimaryCurrency"_s, orNull(cartLevelDiscountInPrimaryCurrency)},
                    {u"cartLevelDiscountMeta"_s, orNull(cartLevelDiscountMeta)},
                    {u"itemLevelDiscountInPrimaryCurrency"_s, orNull(itemLevelDiscountInPrimaryCurrency)},
                    {u"saleType"_s, saleType},
                    {u"customerInfo"_s, orNull(customerInfo)}};
    // These last two keys are left out when unset, unlike the optional fields above, which are
    // written as null.
    if (cashierName)
        map.insert(u"cashierName"_s, *cashierName);
    if (oldDebtPaidInPrimaryCurrency)
        map.insert(u"oldDebtPaidInPrimaryCurrency"_s, *oldDebtPaidInPrimaryCurrency);
    return map;
}

Sale Sale::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    // A document without data raises an error naming its id, rather than failing later on a
    // missing shop.
    if (!document.data())
        throw FormatError(u"Missing data for sale "_s + document.id());
    // The id comes from the document itself; an "id" among its fields is ignored.
    return _fromMap(*document.data(), document.id(), clock);
}

Sale Sale::fromMap(const QVariantMap &map, const Clock &clock)
{
    return _fromMap(map, optionalText(map.value(u"id"_s), u"id"_s), clock);
}

Sale Sale::_fromMap(const QVariantMap &map, const std::optional<QString> &id, const Clock &clock)
{
    // Each callable looks into `map` by reference, which is enough because readFields uses them
    // only during the call.
    return readFields([&map](SaleKey key) { return map.value(nameOf(key)); }, id, clock,
                      [&map] { return linesOf(map.value(nameOf(SaleKey::items))); },
                      [&map] { return _calculateLegacyCost(map); });
}

double Sale::_getMigratedAmount(const QVariantMap &map, const QString &key, const QStringList &legacyKeys)
{
    const double current = getDouble(map.value(key));
    if (current != 0)
        return current;
    for (const QString &legacy : legacyKeys) {
        const double value = getDouble(map.value(legacy));
        if (value != 0)
            return value;
    }
    return 0;
}

// Passes over elements that are not maps, as linesOf does, so the cost covers the same lines the
// sale gets. An "items" that is absent or no list adds up to 0 here without an error.
double Sale::_calculateLegacyCost(const QVariantMap &map)
{
    double total = 0;
    for (const QVariant &element : map.value(u"items"_s).toList()) {
        if (const std::optional<QVariantMap> line = textKeyedMap(element))
            total += legacyLineCost([&line](const QString &name) { return line->value(name); });
    }
    return total;
}

// Gives the number to hand to field(), so a caller can look a name up once and work with the
// number from then on.
int SaleFieldReader::keyOf(QByteArrayView utf8Name)
{
    return kSaleNameIndex.indexOf(utf8Name);
}

void SaleFieldReader::field(int key, QVariant value)
{
    // A number outside the kept fields is dropped silently, so callers may pass on fields a sale
    // does not use; without the check the write would land outside m_values.
    if (key < 0 || key >= kKeptFields)
        return;
    m_values[static_cast<std::size_t>(key)] = std::move(value);
    // Lines given as a value take the place of lines given one by one, as a later key would.
    if (key == static_cast<int>(SaleKey::items))
        m_lines.reset();
}

bool SaleFieldReader::isLines(int key)
{
    return key == static_cast<int>(SaleKey::items);
}

bool SaleFieldReader::isId(int key)
{
    return key == static_cast<int>(SaleKey::id);
}

// Starts the lines afresh, dropping an "items" value or lines given before. Together with the
// reset in field() this makes the last "items" win, as it does in a map where a repeated key
// replaces the earlier one.
void SaleFieldReader::beginLines(qsizetype expected)
{
    m_values[static_cast<std::size_t>(SaleKey::items)] = QVariant();
    m_lines.emplace();
    m_lines->reserve(expected);
    // The running cost and a held-back error belong to the lines just dropped, so both must go
    // with them.
    m_legacyCost = 0;
    m_lineError = nullptr;
}

void SaleFieldReader::line(const CartItemFieldReader &line)
{
    // Does nothing before beginLines, or once a line has failed: finish will raise that first
    // error anyway, so later lines need no reading.
    if (!m_lines || m_lineError)
        return;
    try {
        m_lines->append(line.finish());
        // The cost is summed while the line's raw fields are at hand, since the reader keeps only
        // the finished CartItem. Lines of 7.5 and 2 leave 9.5 for finish to use if the sale has no
        // cost of its own.
        m_legacyCost += legacyLineCost([&line](const QString &name) { return line.value(name); });
    } catch (...) {
        // Raised where the whole map's reading meets it: after the fields read before the lines.
        m_lineError = std::current_exception();
    }
}

// Takes a line that arrives as one whole value instead of field by field. It shares the list,
// running cost and held-back error with line(), so both can be mixed within one sale and the order
// of the calls is the order of the lines.
void SaleFieldReader::lineValue(const QVariant &element)
{
    if (!m_lines || m_lineError)
        return;
    const std::optional<QVariantMap> read = textKeyedMap(element);
    // Passed over without an error, like a non-map element in linesOf.
    if (!read)
        return;
    try {
        m_lines->append(CartItem::fromMap(*read));
        m_legacyCost += legacyLineCost([&read](const QString &name) { return read->value(name); });
    } catch (...) {
        // Held back for the same reason as in line().
        m_lineError = std::current_exception();
    }
}

// Hands the collected fields to the shared reader. It changes nothing in this object, and the
// lines are copied out rather than moved.
Sale SaleFieldReader::finish(const std::optional<QString> &id, const Clock &clock) const
{
    const auto value = [this](SaleKey key) -> const QVariant & { return m_values[static_cast<std::size_t>(key)]; };
    const auto lines = [&] {
        // Without beginLines, the lines can only have come as one value through field(); if they
        // never came, linesOf raises the error for a missing list.
        if (!m_lines)
            return linesOf(value(SaleKey::items));
        // readFields asks for the lines after the shop and the employee, so a sale with a bad line
        // and no shop reports the shop, just as fromMap does.
        if (m_lineError)
            std::rethrow_exception(m_lineError);
        return *m_lines;
    };
    const auto legacyCost = [&] {
        // Already summed while the lines came in; their raw fields are no longer available here.
        if (m_lines)
            return m_legacyCost;
        // Wrapped in a map of one key because _calculateLegacyCost looks for the lines under
        // "items".
        QVariantMap items;
        items.insert(nameOf(SaleKey::items), value(SaleKey::items));
        return Sale::_calculateLegacyCost(items);
    };
    return Sale::readFields(value, id, clock, lines, legacyCost);
}

// An unset change means "keep", so a field cannot be cleared this way. Nothing is worked out again
// either: changing the total or the lines leaves the due amount and the cost as they were unless
// they are given too.
Sale Sale::copyWith(const SaleChanges &changes) const
{
    Sale copy = *this;
    // The id and the cash drawer session are optional in the sale as well, so they are assigned
    // whole rather than unwrapped.
    if (changes.id)
        copy.id = changes.id;
    if (changes.items)
        copy.items = *changes.items;
    if (changes.totalInPrimaryCurrency)
        copy.totalInPrimaryCurrency = *changes.totalInPrimaryCurrency;
    if (changes.dueInPrimaryCurrency)
        copy.dueInPrimaryCurrency = *changes.dueInPrimaryCurrency;
    if (changes.costInPrimaryCurrency)
        copy.costInPrimaryCurrency = *changes.costInPrimaryCurrency;
    if (changes.refundedInPrimaryCurrency)
        copy.refundedInPrimaryCurrency = *changes.refundedInPrimaryCurrency;
    if (changes.hasReturns)
        copy.hasReturns = *changes.hasReturns;
    if (changes.cashDrawerSessionId)
        copy.cashDrawerSessionId = changes.cashDrawerSessionId;
    return copy;
}

// A stored 0 counts as a number and is returned as 0; the fallback is only for values that
// holdsNumber turns down.
double Sale::getDouble(const QVariant &value, double fallback)
{
    return holdsNumber(value) ? value.toDouble() : fallback;
}

// Looks at the first entry only, so a sale paid partly in cash and then by card reports "cash".
// None can mean no payments or a first entry without a kind.
std::optional<QString> Sale::paymentMethod() const
{
    if (paymentMethods.isEmpty())
        return std::nullopt;
    return paymentKindOf(paymentMethods.first());
}

// Derived from the id and not stored: "ab12" shows as "AB12", and a sale without an id yet shows
// "N/A".
QString Sale::invoiceNumber() const
{
    return id ? id->toUpper() : u"N/A"_s;
}

// For display and for grouping by the shop's day; createdAt itself is not changed.
QDateTime Sale::createdAtDate() const
{
    return ShopDateUtils::toIraqTime(createdAt.toDateTime());
}

} // namespace norvale
