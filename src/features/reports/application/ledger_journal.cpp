#include "features/reports/application/ledger_journal.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_value.h"
#include "features/reports/data/ledger_source_reader.h"
#include "shared/utils/payment_method_matcher.h"

using namespace Qt::StringLiterals;

namespace norvale::ledger_journal {
namespace {

using Reader = LedgerSourceReader;

// Lines of one document: its date, reference, source kind and id, and the suffix naming the line.
struct LineMaker {
    const DocumentSnapshot &doc;
    Timestamp date;
    QString reference;
    QString sourceType;

    LedgerEntry line(QStringView suffix, const QString &description, double debit, double credit) const
    {
        LedgerEntry e;
        e.id = Reader::lineId(doc, suffix);
        e.date = date;
        e.description = description + reference;
        e.reference = reference;
        e.debit = debit;
        e.credit = credit;
        e.sourceType = sourceType;
        e.sourceId = doc.id();
        return e;
    }
};

Timestamp requiredDate(const DocumentSnapshot &doc, QStringView member)
{
    // The period query finds only documents whose date member is a timestamp.
    const std::optional<Timestamp> date = Reader::date(doc, member);
    if (!date)
        throw FormatError(doc.path().toString() + u": no \""_s + member.toString() + u"\""_s);
    return *date;
}

bool isBankWord(const QString &method)
{
    return PaymentMethodMatcher::isCard(method) || method.contains(u"qr"_s) || method.contains(u"تحويل"_s);
}

struct Split {
    double cash = 0;
    double bank = 0;
};

// The paid amount divided between cash and bank in the ratio of the listed cash and bank
// payments (credit and instalment entries count as neither).
Split splitPaid(const DocumentSnapshot &sale, double paid)
{
    const QVariant listed = sale.data()->value(u"paymentMethods"_s);
    const QVariantList entries =
        cloud_value::kindOf(listed) == cloud_value::Kind::Array ? listed.toList() : QVariantList();
    if (entries.isEmpty()) {
        const QVariant own = sale.data()->value(u"paymentMethod"_s);
        const QString method = PaymentMethodMatcher::extractMethod(
            QVariantMap{{u"method"_s, cloud_value::isNull(own) ? QVariant() : own}});
        if (isBankWord(method))
            return {0, paid};
        return {paid, 0};
    }
    double cash = 0;
    double bank = 0;
    for (const QVariant &entry : entries) {
        if (cloud_value::kindOf(entry) != cloud_value::Kind::Map)
            continue;
        const DocumentSnapshot payment(sale.path(), entry.toMap());
        const QString method = PaymentMethodMatcher::extractMethod(entry.toMap());
        const double amount = Reader::amount(payment, {u"amountInPrimaryCurrency", u"amount"});
        if (PaymentMethodMatcher::isCash(method))
            cash += amount;
        else if (isBankWord(method))
            bank += amount;
    }
    const double listedSum = cash + bank;
    if (listedSum > 0) {
        const double cashPart = cash / listedSum * paid;
        return {cashPart, paid - cashPart};
    }
    return {paid, 0};
}

} // namespace

double returnedCostOf(const DocumentSnapshot &ret)
{
    return Reader::amount(ret, {u"refundedCogsInPrimaryCurrency"});
}

QStringList returnIdsOf(const DocumentSnapshot &sale)
{
    QStringList ids;
    const QVariant listed = sale.data() ? sale.data()->value(u"returnIds"_s) : QVariant();
    if (cloud_value::kindOf(listed) != cloud_value::Kind::Array)
        return ids;
    for (const QVariant &id : listed.toList()) {
        if (cloud_value::kindOf(id) == cloud_value::Kind::String && !id.toString().isEmpty() && !ids.contains(id.toString()))
            ids.append(id.toString());
    }
    return ids;
}

void postSale(const DocumentSnapshot &sale, double returnedCost, LedgerWorkingMap &map)
{
    const LineMaker make{sale, requiredDate(sale, u"createdAt"), Reader::reference(sale, u"invoiceNumber"), u"sale"_s};
    const double total = Reader::amount(sale, {u"totalInPrimaryCurrency", u"totalPriceIqd", u"finalTotalAmount"});
    const double cost = Reader::amount(sale, {u"costInPrimaryCurrency", u"totalCostPriceIqd", u"totalCost"}) + returnedCost;
    const double paid = Reader::amount(sale, {u"paidInPrimaryCurrency", u"amountPaidIqd", u"paidAmount"});
    const Split split = splitPaid(sale, paid);

    if (split.cash != 0)
        map.append(u"1000"_s, make.line(u"_cash", u"مبيعات نقدية - فاتورة #"_s, split.cash, 0));
    if (split.bank != 0)
        map.append(u"1020"_s, make.line(u"_bank", u"مبيعات بالبطاقة/تحويل - فاتورة #"_s, split.bank, 0));
    if (total - paid > 0)
        map.append(u"1100"_s, make.line(u"_ar", u"مبيعات آجلة - فاتورة #"_s, total - paid, 0));
    // The drawer took the whole payment; what exceeds the total is owed back to the customer, so
    // the sale still balances.
    if (paid - total > 0)
        map.append(u"1100"_s, make.line(u"_overpaid", u"دفعة زائدة - فاتورة #"_s, 0, paid - total));
    map.append(u"4000"_s, make.line(u"_revenue", u"إيرادات المبيعات - فاتورة #"_s, 0, total));
    if (cost > 0) {
        map.append(u"5000"_s, make.line(u"_cogs", u"تكلفة البضاعة المباعة - فاتورة #"_s, cost, 0));
        map.append(u"1200"_s, make.line(u"_inv", u"خصم المخزون - فاتورة #"_s, 0, cost));
    }
}

std::optional<double> storedRateOf(const DocumentSnapshot &order)
{
    const QVariant used = order.data()->value(u"exchangeRateUsed"_s);
    if (cloud_value::kindOf(used) == cloud_value::Kind::Map) {
        const DocumentSnapshot rate(order.path(), used.toMap());
        const double r = Reader::amount(rate, {u"usdToIqdRate", u"usdToIqd", u"rate"});
        if (r > 0)
            return r;
    }
    const double r = Reader::amount(order, {u"exchangeRate"});
    if (r > 0)
        return r;
    return std::nullopt;
}

void postOnlineOrder(const DocumentSnapshot &order, double currentRate, LedgerWorkingMap &map)
{
    const LineMaker make{order, requiredDate(order, u"createdAt"), Reader::reference(order, u"orderNumber"),
                         u"online_order"_s};
    double total = 0;
    if (Reader::has(order, u"totalInPrimaryCurrency")) {
        total = Reader::amount(order, {u"totalInPrimaryCurrency"});
    } else {
        total = Reader::amount(order, {u"totalAmount", u"total"});
        // A dollar is never added as a dinar.
        if (Reader::text(order, u"currency") == u"usd"_s)
            total *= storedRateOf(order).value_or(currentRate);
    }
    const double cost = Reader::amount(order, {u"costInPrimaryCurrency", u"totalCost"});
    const QString method = Reader::text(order, u"paymentMethod");
    bool electronic = false;
    for (const QString &word : {u"online"_s, u"bank"_s, u"transfer"_s, u"تحويل"_s, u"card"_s, u"بطاقة"_s})
        electronic = electronic || method.contains(word);

    if (electronic)
        map.append(u"1020"_s, make.line(u"_bank", u"طلب إلكتروني #"_s, total, 0));
    else
        map.append(u"1000"_s, make.line(u"_cash", u"طلب إلكتروني #"_s, total, 0));
    map.append(u"4010"_s, make.line(u"_revenue", u"إيرادات الطلب الإلكتروني #"_s, 0, total));
    if (cost > 0) {
        map.append(u"5000"_s, make.line(u"_cogs", u"تكلفة الطلب الإلكتروني #"_s, cost, 0));
        map.append(u"1200"_s, make.line(u"_inventory", u"خصم المخزون - طلب إلكتروني #"_s, 0, cost));
    }
}

QString refundAccount(QStringView settlement)
{
    const QString s = settlement.toString().toLower().trimmed();
    if (s == u"debt"_s || s == u"none"_s)
        return u"1100"_s;
    if (s == u"card"_s)
        return u"1020"_s;
    return u"1000"_s;
}

void postReturn(const DocumentSnapshot &ret, LedgerWorkingMap &map)
{
    const LineMaker make{ret, requiredDate(ret, u"createdAt"), Reader::reference(ret, u"returnNumber"), u"return"_s};
    const double refund = Reader::amount(ret, {u"refundAmountInPrimaryCurrency", u"refundAmount"});
    const double returnedCost = returnedCostOf(ret);
    const QString settlement = Reader::text(ret, u"refundSettlement");

    map.append(u"4000"_s, make.line(u"_return", u"مرتجع مبيعات #"_s, refund, 0));
    map.append(refundAccount(settlement), make.line(u"_credit", u"استرداد مرتجع #"_s, 0, refund));
    if (returnedCost > 0) {
        map.append(u"1200"_s, make.line(u"_inv_return", u"إرجاع بضاعة للمخزون #"_s, returnedCost, 0));
        map.append(u"5000"_s, make.line(u"_cogs_return", u"عكس تكلفة مرتجع #"_s, 0, returnedCost));
    }
}

} // namespace norvale::ledger_journal
