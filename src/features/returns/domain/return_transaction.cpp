/*
 * Carries a return between its typed record and the keyed maps kept in the local box and the
 * cloud, and judges whether the record may be stored. Writing starts from toMap, which toFirestore
 * then adjusts; reading goes through fromMap, to which fromFirestore adds the document's id. The
 * small readers at the top settle how strict a read is: an absent or null value is tolerated, a
 * value of the wrong kind throws, and a bad sale line is dropped. validate and the two refund
 * parts work on the finished record and change nothing in it.
 */
#include "features/returns/domain/return_transaction.h"

#include "core/base/app_error.h"
#include "core/base/variant_numbers.h"
#include "core/cloud/document_snapshot.h"
#include "shared/utils/timestamp_converter.h"

#include <QLoggingCategory>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcReturnRecord, "norvale.returns.record")

namespace norvale {

namespace {

// Slack for comparing amounts held as doubles, in whichever currency is being compared. It is also
// the cash part above which a drawer session is required.
constexpr double kTolerance = 0.01;

// None stands for both an absent key and a stored null, so callers can fall back to an older key
// or a default. A value of another kind throws, so a damaged amount is not read as 0.
std::optional<double> numberAt(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (!holdsNumber(value))
        throw FormatError(u"ReturnTransaction: \""_s + key + u"\" is not a number"_s);
    return value.toDouble();
}

std::optional<QString> optionalTextAt(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // The type is checked before toString because QVariant would turn a number such as 12 into
    // "12" and hide the wrong kind.
    if (value.typeId() != QMetaType::QString)
        throw FormatError(u"ReturnTransaction: \""_s + key + u"\" is not text"_s);
    return value.toString();
}

// For fields that are plain text in the record: absent and null become empty, which validate then
// refuses for the required ids.
QString textAt(const QVariantMap &map, const QString &key)
{
    return optionalTextAt(map, key).value_or(QString());
}

// None becomes an invalid QVariant, so the key stays in the written map with a null value, which
// the readers above take back as none.
QVariant orNull(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

QVariant orNull(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// A map whose keys are text: a QVariantMap as it is, a QVariantHash copied.
std::optional<QVariantMap> textKeyedMap(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    if (value.typeId() == QMetaType::QVariantHash) {
        QVariantMap copy;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            copy.insert(it.key(), it.value());
        return copy;
    }
    // Kept apart from an empty map, so that a caller can tell "not a map" and skip the line or
    // throw.
    return std::nullopt;
}

// Anything but a list, an absent key included, gives no lines and no error. The return still
// loads, but validate would refuse it for having none.
QList<CartItem> linesAt(const QVariantMap &map)
{
    QList<CartItem> lines;
    const QVariant value = map.value(u"returnedItems"_s);
    if (value.typeId() != QMetaType::QVariantList)
        return lines;
    for (const QVariant &element : value.toList()) {
        const std::optional<QVariantMap> line = textKeyedMap(element);
        if (!line)
            continue;
        try {
            lines.append(CartItem::fromMap(*line));
        } catch (const std::exception &e) {
            // One line that can't be read costs that line, never the return.
            qCWarning(lcReturnRecord) << "return line dropped:" << e.what();
        }
    }
    return lines;
}

// Unlike numberAt this doesn't throw: validate has to answer with a message, and 0 fails its check
// for a positive rate.
double numberOrZero(const QVariant &value)
{
    return holdsNumber(value) ? value.toDouble() : 0.0;
}

} // namespace

QString refundMethodToString(RefundMethod method)
{
    switch (method) {
    case RefundMethod::cash:
        return u"cash"_s;
    case RefundMethod::storeCredit:
        return u"store_credit"_s;
    case RefundMethod::card:
        return u"card"_s;
    case RefundMethod::other:
        // Leaves the switch for the shared "other" below, which also answers for a value that has
        // no case of its own.
        break;
    }
    return u"other"_s;
}

// A text not known here is not kept: it reads as `other` and is written back as "other".
RefundMethod refundMethodFromString(const QVariant &stored)
{
    const QString text = stored.typeId() == QMetaType::QString ? stored.toString() : QString();
    if (text == u"cash"_s)
        return RefundMethod::cash;
    if (text == u"store_credit"_s)
        return RefundMethod::storeCredit;
    if (text == u"card"_s)
        return RefundMethod::card;
    return RefundMethod::other;
}

// The two refund parts stay unset here and `Changes` doesn't carry them, so until they are set on
// the record itself, cashPart and debtPart go by `refundSettlement`.
ReturnTransaction ReturnTransaction::forController(const ControllerArgs &args)
{
    ReturnTransaction r;
    r.cashDrawerSessionId = args.cashDrawerSessionId;
    r.createdAt = Timestamp::fromMicros(Timestamp::fromDateTime(args.createdAt.toUTC()).toMicros());
    r.exchangeRateUsedForRefund = args.exchangeRateUsedForRefund;
    r.notes = args.notes;
    r.originalSaleId = args.originalSaleId;
    r.originalRefundAmount = args.originalRefundAmount;
    r.refundAmountInPrimaryCurrency = args.refundAmountInPrimaryCurrency;
    r.processedByEmployeeId = args.processedByEmployeeId;
    r.refundSettlement = args.refundSettlement;
    r.returnedItems = args.returnedItems;
    r.shopId = args.shopId;
    r.transactionCurrencyOfRefund = args.transactionCurrencyOfRefund;
    r.refundMethod = RefundMethod::cash;
    return r;
}

// None in `changes` means "keep", so this can set a field but not clear one.
ReturnTransaction ReturnTransaction::copyWith(const Changes &changes) const
{
    ReturnTransaction r = *this;
    if (changes.id)
        r.id = changes.id;
    if (changes.refundedCogsInPrimaryCurrency)
        r.refundedCogsInPrimaryCurrency = changes.refundedCogsInPrimaryCurrency;
    return r;
}

// Equality compares these maps, so a field left out here would be lost on storing and also ignored
// by operator==.
QVariantMap ReturnTransaction::toMap() const
{
    QVariantList lines;
    lines.reserve(returnedItems.size());
    for (const CartItem &line : returnedItems)
        lines.append(line.toMap());
    return {
        {u"id"_s, orNull(id)},
        {u"shopId"_s, shopId},
        {u"originalSaleId"_s, originalSaleId},
        {u"returnedItems"_s, lines},
        {u"reason"_s, orNull(reason)},
        {u"refundAmountInPrimaryCurrency"_s, refundAmountInPrimaryCurrency},
        {u"originalRefundAmount"_s, originalRefundAmount},
        {u"transactionCurrencyOfRefund"_s, transactionCurrencyOfRefund},
        {u"exchangeRateUsedForRefund"_s, exchangeRateUsedForRefund ? QVariant(*exchangeRateUsedForRefund) : QVariant()},
        {u"refundMethod"_s, refundMethodToString(refundMethod)},
        {u"processedByEmployeeId"_s, processedByEmployeeId},
        {u"cashDrawerSessionId"_s, orNull(cashDrawerSessionId)},
        {u"createdAt"_s, QVariant::fromValue(createdAt)},
        {u"notes"_s, orNull(notes)},
        {u"refundSettlement"_s, orNull(refundSettlement)},
        {u"refundedCogsInPrimaryCurrency"_s, orNull(refundedCogsInPrimaryCurrency)},
        {kRefundToDebtKey, orNull(refundToDebtInPrimaryCurrency)},
        {kRefundInCashKey, orNull(refundInCashInPrimaryCurrency)},
    };
}

QVariantMap ReturnTransaction::toFirestore() const
{
    QVariantMap map = toMap();
    // The document's own name holds the id; fromFirestore puts it back on reading.
    map.remove(u"id"_s);
    map.insert(u"status"_s, u"completed"_s);
    map.insert(u"inventoryUpdated"_s, true);
    // A marker in place of a time, asking for the server's clock at the write. "createdAt" still
    // leaves here as the record's own time.
    map.insert(u"timestamp"_s, QVariantMap{{u"@type"_s, u"FieldValue.serverTimestamp"_s}});
    map.insert(u"createdBy"_s, processedByEmployeeId);
    return map;
}

ReturnTransaction ReturnTransaction::fromMap(const QVariantMap &map, const Clock &clock)
{
    ReturnTransaction r;
    // An empty id counts as none, so the record doesn't claim an id it lacks.
    if (const QString id = textAt(map, u"id"_s); !id.isEmpty())
        r.id = id;
    r.shopId = textAt(map, u"shopId"_s);
    r.originalSaleId = textAt(map, u"originalSaleId"_s);
    r.processedByEmployeeId = textAt(map, u"processedByEmployeeId"_s);

    // Example of an older record: "refundAmountIqd" 26000 and "refundAmountUsd" 20, with no newer
    // keys, read as a primary amount of 26000, currency USD and an original amount of 20. Both are
    // read up front, so a wrong kind here throws even when the newer keys are present.
    const std::optional<double> legacyIqd = numberAt(map, u"refundAmountIqd"_s);
    const std::optional<double> legacyUsd = numberAt(map, u"refundAmountUsd"_s);
    r.refundAmountInPrimaryCurrency = numberAt(map, u"refundAmountInPrimaryCurrency"_s).value_or(legacyIqd.value_or(0));
    if (const std::optional<QString> currency = optionalTextAt(map, u"transactionCurrencyOfRefund"_s))
        r.transactionCurrencyOfRefund = *currency;
    else
        r.transactionCurrencyOfRefund = legacyUsd.value_or(0) > 0 ? u"USD"_s : u"IQD"_s;
    // Must follow the currency, which picks the older amount to fall back on. The primary amount
    // is not used as a substitute: with neither key present the result is 0.
    if (const std::optional<double> original = numberAt(map, u"originalRefundAmount"_s))
        r.originalRefundAmount = *original;
    else
        r.originalRefundAmount = (r.transactionCurrencyOfRefund == u"USD"_s ? legacyUsd : legacyIqd).value_or(0);

    r.returnedItems = linesAt(map);

    const QVariant createdAt = map.value(u"createdAt"_s);
    if (createdAt.typeId() == qMetaTypeId<Timestamp>()) {
        // Kept to the nanosecond: a date-time would cut it to the millisecond.
        r.createdAt = createdAt.value<Timestamp>();
    } else {
        // Other forms of time go through the converter. When the clock stands in, reading the same
        // map twice can give two different times.
        const TimestampReading created = TimestampConverter::read(createdAt);
        r.createdAt = created.isRead() ? Timestamp::fromDateTime(created.value) : clock.now();
    }

    r.reason = optionalTextAt(map, u"reason"_s);
    r.cashDrawerSessionId = optionalTextAt(map, u"cashDrawerSessionId"_s);
    r.notes = optionalTextAt(map, u"notes"_s);
    r.refundSettlement = optionalTextAt(map, u"refundSettlement"_s);
    const QVariant rate = map.value(u"exchangeRateUsedForRefund"_s);
    if (rate.isValid() && !rate.isNull()) {
        // A rate that is present must be a map, since validate looks up "usdToIqdRate" inside it;
        // what the map holds is not checked until then.
        r.exchangeRateUsedForRefund = textKeyedMap(rate);
        if (!r.exchangeRateUsedForRefund)
            throw FormatError(u"ReturnTransaction: \"exchangeRateUsedForRefund\" is not a map"_s);
    }
    r.refundedCogsInPrimaryCurrency = numberAt(map, u"refundedCogsInPrimaryCurrency"_s);
    r.refundToDebtInPrimaryCurrency = numberAt(map, kRefundToDebtKey);
    r.refundInCashInPrimaryCurrency = numberAt(map, kRefundInCashKey);
    r.refundMethod = refundMethodFromString(map.value(u"refundMethod"_s));
    return r;
}

ReturnTransaction ReturnTransaction::fromFirestore(const DocumentSnapshot &document, const Clock &clock)
{
    const std::optional<QVariantMap> data = document.data();
    if (!data)
        throw FormatError(u"Missing data for ReturnTransaction.fromFirestore, doc ID: "_s + document.id());
    // The document's id replaces an "id" found in the data.
    return fromMap(*data, clock).copyWith({.id = document.id()});
}

// A stored part wins even when it is 0, because its presence is tested and not its value. Without
// one, a refund of 10000 settled as "debt" gives 0 here and 10000 in debtPart; any other
// settlement, or none recorded, gives 10000 here and 0 there.
double ReturnTransaction::cashPart() const
{
    if (refundInCashInPrimaryCurrency)
        return *refundInCashInPrimaryCurrency;
    return refundSettlement == kSettlementDebt ? 0.0 : refundAmountInPrimaryCurrency;
}

// Falls back independently of cashPart, so store both parts or neither: with just one stored, the
// other is still worked out from the whole refund and the two may not add up to it.
double ReturnTransaction::debtPart() const
{
    if (refundToDebtInPrimaryCurrency)
        return *refundToDebtInPrimaryCurrency;
    return refundSettlement == kSettlementDebt ? refundAmountInPrimaryCurrency : 0.0;
}

std::pair<bool, std::optional<QString>> ReturnTransaction::validate() const
{
    const auto invalid = [](const QString &message) { return std::pair<bool, std::optional<QString>>{false, message}; };
    if (shopId.isEmpty() || originalSaleId.isEmpty() || processedByEmployeeId.isEmpty())
        return invalid(u"Missing required field: shopId, originalSaleId, or processedByEmployeeId"_s);
    // Only money that leaves the drawer needs a session: a refund taken wholly off the client's
    // debt touches no drawer.
    if (refundMethod == RefundMethod::cash && cashPart() > kTolerance
        && (!cashDrawerSessionId || cashDrawerSessionId->isEmpty()))
        return invalid(u"Cash drawer session ID is required for cash refunds"_s);
    if (returnedItems.isEmpty())
        return invalid(u"Return must have at least one item"_s);
    for (const CartItem &line : returnedItems) {
        // Written as a negation so that NaN, which compares false with everything, is refused
        // along with 0 and negatives.
        if (!(line.quantity > 0))
            return invalid(u"Return quantity must be positive for item "_s + line.productId);
    }
    double linesTotal = 0;
    for (const CartItem &line : returnedItems) {
        // A line in another currency is logged and doesn't fail the return; its amount still
        // enters the total below unconverted.
        if (line.selectedCurrency != transactionCurrencyOfRefund)
            qCDebug(lcReturnRecord) << "line" << line.productId << "sold in" << line.selectedCurrency << "of a refund in"
                                    << transactionCurrencyOfRefund;
        // The discount comes off once per line, not per unit: 2 at 1500 with a discount of 500 add
        // 2500.
        linesTotal += line.unitPrice() * line.quantity - line.discountAmount();
    }
    // The total serves the log alone; a refund that differs from its lines is still valid.
    if (std::abs(linesTotal - originalRefundAmount) > kTolerance)
        qCDebug(lcReturnRecord) << "lines add up to" << linesTotal << "against a refund of" << originalRefundAmount;
    if (transactionCurrencyOfRefund == u"USD"_s) {
        const QVariant rateValue =
            exchangeRateUsedForRefund ? exchangeRateUsedForRefund->value(u"usdToIqdRate"_s) : QVariant();
        const double rate = numberOrZero(rateValue);
        if (!(rate > 0))
            return invalid(u"Exchange rate is missing or invalid for USD refund transaction."_s);
        // For example, 20 dollars at a rate of 1310 must be stored as 26200 dinars; 26200.05 is
        // refused.
        if (std::abs(refundAmountInPrimaryCurrency - originalRefundAmount * rate) > kTolerance)
            return invalid(u"Primary refund amount does not match conversion from original USD amount."_s);
    } else if (std::abs(refundAmountInPrimaryCurrency - originalRefundAmount) > kTolerance) {
        // Outside dollar refunds the two amounts may differ, the primary one being what was
        // settled, so a gap is logged and accepted.
        qCDebug(lcReturnRecord) << "refund" << refundAmountInPrimaryCurrency << "confirmed as" << originalRefundAmount;
    }
    return {true, std::nullopt};
}

// Returned quantities are summed under this text, so both sides of a lookup must build it here. A
// line without a variant keeps an empty place between the separators, as in "p1||retail|IQD", so
// the parts hold their positions.
QString ReturnTransaction::lineKey(const CartItem &line)
{
    return line.productId + u'|' + line.variantKey().value_or(QString()) + u'|' + line.selectedPriceTier + u'|'
           + line.selectedCurrency;
}

} // namespace norvale
