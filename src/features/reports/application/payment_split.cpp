/*
 * Divides the money of a sale or an online order into parts by payment kind. For a sale, the
 * credit part comes from the due amount alone; the payment entries decide only how the rest is
 * shared, so the parts add up to the sale's total up to rounding. Each stored entry is reduced to
 * a kind and an amount, unusable ones are dropped, and the amounts then serve as weights. An
 * online order skips all this and becomes a single part. Both paths build their result through
 * add, which keeps one part per kind.
 */
#include "features/reports/application/payment_split.h"

#include "features/online_store/domain/online_order.h"
#include "features/reports/application/report_currency.h"
#include "features/sales/domain/sale.h"
#include "shared/utils/payment_method_matcher.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcPaymentSplit, "norvale.reports.payment_split")

namespace norvale {

namespace {

// The keys PaymentMethodMatcher::extractMethod reads the method from, in its order.
const QStringList &methodKeys()
{
    static const QStringList keys{u"method"_s, u"type"_s, u"paymentMethod"_s, u"payment_method"_s, u"paymentType"_s};
    return keys;
}

// Tried in this order: the first key holding a non-null value gives the amount, even when that
// value is 0, and later keys are not read.
const QStringList &amountKeys()
{
    static const QStringList keys{u"amountInPrimaryCurrency"_s, u"amount"_s, u"amountIqd"_s, u"amountPaid"_s};
    return keys;
}

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isOneOf(const QString &text, std::initializer_list<QStringView> words)
{
    return std::any_of(words.begin(), words.end(), [&text](QStringView w) { return text == w; });
}

// Merges into the part of the same kind, so a kind occurs once in the list and the lookups below
// can stop at their first match. A new kind goes to the end, which keeps the order of first
// meeting.
void add(PaymentSplit &split, const QString &kind, double amount, int entries)
{
    for (PaymentSplit::Part &part : split.parts) {
        if (part.kind == kind) {
            part.amount += amount;
            part.entries += entries;
            return;
        }
    }
    split.parts.append({kind, amount, entries});
}

// The amount here is only a weight against the sale's other entries, not the money finally booked.
struct Entry {
    QString kind;
    double amount = 0;
};

// The entry's kind and amount; none for an entry that can take no share.
std::optional<Entry> entryOf(const QVariant &value, const QString &saleId)
{
    if (value.typeId() != QMetaType::QVariantMap) {
        qCWarning(lcPaymentSplit) << "sale" << saleId << "has a payment entry that is no map; it takes no share";
        return std::nullopt;
    }
    const QVariantMap entry = value.toMap();
    for (const QString &key : methodKeys()) {
        const QVariant method = entry.value(key);
        if (!method.isValid() || method.isNull())
            continue;
        if (method.typeId() != QMetaType::QString) {
            qCWarning(lcPaymentSplit) << "sale" << saleId << "has a payment entry whose" << key
                                      << "is not text; it takes no share";
            return std::nullopt;
        }
        // The first key with a value settles the check, so a wrongly typed value under a later key
        // does not reject the entry.
        break;
    }
    // Stays 0 when no amount key has a value; the entry is still returned, and paymentSplitOf then
    // leaves it out.
    double amount = 0;
    for (const QString &key : amountKeys()) {
        const QVariant raw = entry.value(key);
        if (!raw.isValid() || raw.isNull())
            continue;
        if (!isNumber(raw)) {
            qCWarning(lcPaymentSplit) << "sale" << saleId << "has a payment entry whose" << key
                                      << "is not a number; it takes no share";
            return std::nullopt;
        }
        amount = raw.toDouble();
        break;
    }
    return Entry{PaymentSplit::kindOf(PaymentMethodMatcher::extractMethod(entry)), amount};
}

} // namespace

double PaymentSplit::amountOf(QStringView kind) const
{
    for (const Part &part : parts) {
        if (part.kind == kind)
            return part.amount;
    }
    return 0;
}

int PaymentSplit::entriesOf(QStringView kind) const
{
    for (const Part &part : parts) {
        if (part.kind == kind)
            return part.entries;
    }
    return 0;
}

double PaymentSplit::paid() const
{
    double sum = 0;
    for (const Part &part : parts) {
        if (part.kind != kCredit)
            sum += part.amount;
    }
    return sum;
}

// The tests run from cash to credit and the first match wins. An entry with no method text counts
// as cash, and an unknown text is returned unchanged, so it gets a part of its own that paid()
// includes.
QString PaymentSplit::kindOf(const QString &method)
{
    // An instalment sale's entry is the down payment, which the till took in cash.
    if (PaymentMethodMatcher::isCash(method) || method.isEmpty() || method == u"null"_s
        || isOneOf(method, {u"installment", u"تقسيط", u"أقساط"}))
        return kCash;
    if (PaymentMethodMatcher::isCard(method) || isOneOf(method, {u"visa", u"mastercard"}))
        return kCard;
    if (PaymentMethodMatcher::isQr(method) || isOneOf(method, {u"online", u"bank_transfer", u"transfer", u"bank", u"بنك"}))
        return kTransfer;
    if (PaymentMethodMatcher::isCredit(method) || method == u"deferred"_s)
        return kCredit;
    return method;
}

PaymentSplit paymentSplitOf(const Sale &sale)
{
    const QString saleId = sale.id.value_or(QString());
    const double total = sale.totalInPrimaryCurrency;
    // With a total of 100, a due of 130 gives credit 100 and paid 0, while a due of -20 gives
    // credit 0 and paid 100. The inner max keeps the upper bound at 0 or more, since std::clamp is
    // undefined when its bounds are reversed; a total of -50 therefore gives credit 0 and paid
    // -50.
    const double credit = std::clamp(sale.dueInPrimaryCurrency, 0.0, std::max(total, 0.0));
    const double paid = total - credit;

    QList<Entry> shares;
    double weight = 0;
    for (const QVariantMap &raw : sale.paymentMethods) {
        const std::optional<Entry> entry = entryOf(QVariant(raw), saleId);
        // A credit entry is the unpaid remainder, which the due amount already counts.
        if (!entry || entry->kind == PaymentSplit::kCredit || !(entry->amount > 0))
            continue;
        // Only amounts above 0 get here (the negated test also drops NaN), so the weight is
        // positive whenever there is a share to divide.
        shares.append(*entry);
        weight += entry->amount;
    }

    PaymentSplit split;
    // A total of 80 with 100 tendered in cash books 80 * 100 / 100 = 80. With 75 paid and entries
    // of cash 60 and card 40, cash gets 45 and card 30.
    if (weight > 0 && paid != 0) {
        for (const Entry &entry : std::as_const(shares))
            add(split, entry.kind, paid * entry.amount / weight, 1);
    } else if (paid != 0) {
        // No entry could take a share, so the whole paid part is cash rather than missing from the
        // split.
        add(split, PaymentSplit::kCash, paid, 1);
    }
    // Credit entries were skipped above, so this is the only place credit is added, which keeps it
    // single and last.
    if (credit > 0)
        add(split, PaymentSplit::kCredit, credit, 1);
    return split;
}

// The status is not looked at, so the caller must pass delivered orders only. Unlike a sale, an
// order with a total of 0 still yields one part.
PaymentSplit paymentSplitOf(const OnlineOrder &order, double rate)
{
    PaymentSplit split;
    const double total = ReportCurrency::orderAmountInPrimaryCurrency(order, order.total, rate);
    add(split, order.paymentMethod == PaymentMethod::cashOnDelivery ? PaymentSplit::kCash : PaymentSplit::kTransfer,
        total, 1);
    return split;
}

} // namespace norvale
