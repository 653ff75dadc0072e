/*
 * Turns sales, orders, returns, expenses, cash movements, owner transactions and opening debts
 * into journal lines, each appended to the sink under an account code. A post function handles one
 * document: it reads the amounts, picks the accounts and appends debits and credits with equal
 * sums, or nothing at all. Figures from outside the document come from the caller, such as the
 * cost of a sale's returns or the current exchange rate. Nothing is kept between calls, and a
 * document without its required date throws before any of its lines is appended.
 */
#include "features/reports/application/ledger_journal.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_value.h"
#include "features/reports/data/ledger_source_reader.h"
#include "features/reports/application/payment_split.h"
#include "shared/utils/payment_method_matcher.h"
#include "shared/utils/timestamp_converter.h"

#include <cmath>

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

    // The reference is appended to the description, which is why the texts passed in end with a #
    // sign. The suffix is the only input to the id that differs within a document, so two lines of
    // one document must not share a suffix.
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

LedgerEntry plainLine(const DocumentSnapshot &doc, QStringView suffix, Timestamp date, const QString &description,
                      const QString &reference, const QString &sourceType, double debit, double credit)
{
    LedgerEntry e;
    e.id = Reader::lineId(doc, suffix);
    e.date = date;
    e.description = description;
    e.reference = reference;
    e.debit = debit;
    e.credit = credit;
    e.sourceType = sourceType;
    e.sourceId = doc.id();
    return e;
}

QString shortId(const QString &id)
{
    return id.left(8);
}

Timestamp requiredDate(const DocumentSnapshot &doc, QStringView member)
{
    // The period query finds only documents whose date member is a timestamp.
    const std::optional<Timestamp> date = Reader::date(doc, member);
    if (!date)
        throw FormatError(doc.path().toString() + u": no \""_s + member.toString() + u"\""_s);
    return *date;
}

// A card or a transfer reaches the bank; the kinds are the payment split's, so the ledger's cash and
// bank lines are the split's cash and card-with-transfer parts.
bool isBankWord(const QString &method)
{
    const QString kind = PaymentSplit::kindOf(method);
    return kind == PaymentSplit::kCard || kind == PaymentSplit::kTransfer;
}

} // namespace

// The paid amount divided between cash and bank in the ratio of the listed cash and bank
// payments (credit entries and kinds of their own count as neither).
PaidSplit splitPaidAmount(const QVariantList &entries, const QVariant &ownMethod, double paid, const CloudPath &where)
{
    // Without listed payments the document's own method decides for the whole amount: a card or
    // transfer is all bank, and every other kind is all cash.
    if (entries.isEmpty()) {
        const QString method = PaymentMethodMatcher::extractMethod(
            QVariantMap{{u"method"_s, cloud_value::isNull(ownMethod) ? QVariant() : ownMethod}});
        if (isBankWord(method))
            return {0, paid};
        return {paid, 0};
    }
    double cash = 0;
    double bank = 0;
    for (const QVariant &entry : entries) {
        if (cloud_value::kindOf(entry) != cloud_value::Kind::Map)
            continue;
        const DocumentSnapshot payment(where, entry.toMap());
        const QString method = PaymentMethodMatcher::extractMethod(entry.toMap());
        const double amount = Reader::amount(payment, {u"amountInPrimaryCurrency", u"amount"});
        if (PaymentSplit::kindOf(method) == PaymentSplit::kCash)
            cash += amount;
        else if (isBankWord(method))
            bank += amount;
    }
    const double listedSum = cash + bank;
    if (listedSum > 0) {
        // Only the ratio comes from the list, the size from `paid`: listed cash 30 and bank 10
        // with 80 paid give 30 / 40 * 80 = 60 cash and 20 bank. The bank part is the remainder, so
        // the two aren't rounded apart from each other.
        const double cashPart = cash / listedSum * paid;
        return {cashPart, paid - cashPart};
    }
    // A list with no positive cash or bank sum gives no ratio to go by, so the whole payment
    // counts as cash.
    return {paid, 0};
}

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
        // A repeated id is kept once, in its first place, so that summing over the list doesn't
        // count a return twice.
        if (cloud_value::kindOf(id) == cloud_value::Kind::String && !id.toString().isEmpty() && !ids.contains(id.toString()))
            ids.append(id.toString());
    }
    return ids;
}

void postSale(const DocumentSnapshot &sale, double returnedCost, JournalSink &map)
{
    const LineMaker make{sale, requiredDate(sale, u"createdAt"), Reader::reference(sale, u"invoiceNumber"), u"sale"_s};
    const double total = Reader::amount(sale, {u"totalInPrimaryCurrency", u"totalPriceIqd", u"finalTotalAmount"});
    // The stored cost is raised by the returned cost because postReturn takes that part off again.
    // With 70 stored and 30 returned, the sale debits 5000 with 100 and the return credits it with
    // 30, leaving 70.
    const double cost = Reader::amount(sale, {u"costInPrimaryCurrency", u"totalCostPriceIqd", u"totalCost"}) + returnedCost;
    const double paid = Reader::amount(sale, {u"paidInPrimaryCurrency", u"amountPaidIqd", u"paidAmount"});
    const QVariant listed = sale.data()->value(u"paymentMethods"_s);
    const PaidSplit split =
        splitPaidAmount(cloud_value::kindOf(listed) == cloud_value::Kind::Array ? listed.toList() : QVariantList(),
                        sale.data()->value(u"paymentMethod"_s), paid, sale.path());

    // The debits make up the total: 100 sold with 60 paid posts 60 to cash or bank and 40 to 1100,
    // against revenue of 100. With 120 paid the money lines take 120 and 1100 is credited with 20
    // instead.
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
    // The rate saved with the order is looked for in the nested map and then in the plain field.
    // Only a positive one counts, as a rate of 0 would wipe out the order's total; with no usable
    // rate, nullopt lets the caller choose its own.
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

void postOnlineOrder(const DocumentSnapshot &order, double currentRate, JournalSink &map)
{
    const LineMaker make{order, requiredDate(order, u"createdAt"), Reader::reference(order, u"orderNumber"),
                         u"online_order"_s};
    double total = 0;
    if (Reader::has(order, u"totalInPrimaryCurrency")) {
        total = Reader::amount(order, {u"totalInPrimaryCurrency"});
    } else {
        // This figure is in the order's own currency. An order of 10 with currency usd and a
        // stored rate of 1300 becomes 13000; without a stored rate the caller's current rate
        // applies, and any other currency text leaves the figure as it is.
        total = Reader::amount(order, {u"totalAmount", u"total"});
        // A dollar is never added as a dinar.
        if (Reader::text(order, u"currency") == u"usd"_s)
            total *= storedRateOf(order).value_or(currentRate);
    }
    const double cost = Reader::amount(order, {u"costInPrimaryCurrency", u"totalCost"});
    const QString method = Reader::text(order, u"paymentMethod");
    bool electronic = false;
    // A word anywhere in the method is enough, so bank_transfer matches. The whole total goes to
    // one account, with no receivable line; a method containing none of the words, or an empty
    // one, lands in cash.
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
    // With debt and none no money is handed back: the refund lowers the customer's receivable on
    // 1100. A card refund leaves through the bank, and everything else, an empty settlement
    // included, leaves through cash.
    const QString s = settlement.toString().toLower().trimmed();
    if (s == u"debt"_s || s == u"none"_s)
        return u"1100"_s;
    if (s == u"card"_s)
        return u"1020"_s;
    return u"1000"_s;
}

void postReturn(const DocumentSnapshot &ret, JournalSink &map)
{
    const LineMaker make{ret, requiredDate(ret, u"createdAt"), Reader::reference(ret, u"returnNumber"), u"return"_s};
    const double refund = Reader::amount(ret, {u"refundAmountInPrimaryCurrency", u"refundAmount"});
    const double returnedCost = returnedCostOf(ret);
    const QString settlement = Reader::text(ret, u"refundSettlement");

    // The refund undoes revenue on 4000, the account postSale credited, and the second line
    // credits the account that bears it. These two are posted even for a refund of 0, while the
    // cost pair needs a positive cost.
    map.append(u"4000"_s, make.line(u"_return", u"مرتجع مبيعات #"_s, refund, 0));
    map.append(refundAccount(settlement), make.line(u"_credit", u"استرداد مرتجع #"_s, 0, refund));
    if (returnedCost > 0) {
        map.append(u"1200"_s, make.line(u"_inv_return", u"إرجاع بضاعة للمخزون #"_s, returnedCost, 0));
        map.append(u"5000"_s, make.line(u"_cogs_return", u"عكس تكلفة مرتجع #"_s, 0, returnedCost));
    }
}

QString expenseAccount(QStringView category)
{
    // Case is ignored but the whole text has to match, so a category such as "office rent" ends in
    // 5900 with the unknown ones.
    const QString c = category.toString().toLower();
    if (c == u"salary"_s || c == u"salaries"_s || c == u"رواتب"_s)
        return u"5100"_s;
    if (c == u"rent"_s || c == u"إيجار"_s)
        return u"5200"_s;
    if (c == u"utilities"_s || c == u"مرافق"_s)
        return u"5300"_s;
    if (c == u"advertising"_s || c == u"marketing"_s || c == u"إعلان"_s)
        return u"5400"_s;
    if (c == u"supplies"_s || c == u"مستلزمات"_s)
        return u"5500"_s;
    return u"5900"_s;
}

void postExpense(const DocumentSnapshot &expense, JournalSink &map)
{
    const Timestamp date = requiredDate(expense, u"date");
    const double amount = Reader::amount(expense, {u"amountInPrimaryCurrency", u"amount", u"amountIqd"});
    QString category = Reader::text(expense, u"category");
    if (category.isEmpty())
        category = u"other"_s;
    QString description = Reader::storedText(expense, u"description");
    if (description.trimmed().isEmpty())
        description = u"مصروف"_s;
    // Paying a supplier settles what the shop owes; it is no operating cost.
    const bool toSupplier = Reader::storedText(expense, u"expenseType").trimmed() == u"purchasePayment"_s;
    // A supplier payment of 500 debits 2000 and credits 1000 with 500, so it reaches no expense
    // account whatever its category says.
    const QString account = toSupplier ? u"2000"_s : expenseAccount(category);
    const QString ref = shortId(expense.id());
    map.append(account, plainLine(expense, u"_exp", date, description, ref, u"expense"_s, amount, 0));
    map.append(u"1000"_s, plainLine(expense, u"_cash", date, u"دفع مصروف: "_s + description, ref, u"expense"_s, 0, amount));
}

void postPurchaseOrder(const DocumentSnapshot &order, JournalSink &map)
{
    // Tested before the date is read, so a cancelled order posts nothing and can't throw for a
    // missing date.
    if (Reader::text(order, u"status") == u"cancelled"_s)
        return;
    const LineMaker make{order, requiredDate(order, u"orderDate"), Reader::reference(order, u"poNumber"),
                         u"purchase_order"_s};
    const double total = Reader::amount(order, {u"totalCostInPrimaryCurrency", u"totalInPrimaryCurrency", u"totalCost"});
    const double paid = Reader::amount(order, {u"paidInPrimaryCurrency", u"paidAmount"});
    // The full total enters stock whatever was paid. A total of 1000 with 400 paid credits 1000
    // with 400 and 2000 with 600; with 1200 paid, 1000 is credited with 1200 and 2000 debited with
    // 200.
    map.append(u"1200"_s, make.line(u"_inv", u"شراء بضاعة - أمر شراء #"_s, total, 0));
    if (paid > 0)
        map.append(u"1000"_s, make.line(u"_cash", u"دفع للمورد - أمر شراء #"_s, 0, paid));
    if (total - paid > 0)
        map.append(u"2000"_s, make.line(u"_ap", u"مستحق للمورد - أمر شراء #"_s, 0, total - paid));
    // Paid above the total: the excess is an advance the supplier owes in goods, so the order
    // still balances.
    if (paid - total > 0)
        map.append(u"2000"_s, make.line(u"_advance", u"دفعة مقدمة للمورد - أمر شراء #"_s, paid - total, 0));
}

CashMovementType classifyCashMovement(QStringView stored)
{
    const QString t = stored.trimmed().toString();
    if (t.isEmpty())
        return CashMovementType::other;
    if (t == u"cash_in"_s || t == u"إضافة"_s)
        return CashMovementType::cashIn;
    if (t == u"cash_out"_s || t == u"سحب"_s)
        return CashMovementType::cashOut;
    return cashMovementTypeFromString(t);
}

Timestamp movementDate(const DocumentSnapshot &movement, Timestamp sessionStart)
{
    // createdAt may be a timestamp or an integer of milliseconds; any other kind, a missing value
    // included, moves on to the timestamp member and then to the session's start.
    const QVariant created = movement.data() ? movement.data()->value(u"createdAt"_s) : QVariant();
    switch (cloud_value::kindOf(created)) {
    case cloud_value::Kind::Timestamp:
        return created.value<Timestamp>();
    case cloud_value::Kind::Integer:
        return Timestamp::fromMillis(created.toLongLong());
    default:
        break;
    }
    // Never "now": a movement without its own time belongs to its session.
    return Reader::date(movement, u"timestamp").value_or(sessionStart);
}

bool postsMovement(CashMovementType type, CashMovementScope scope)
{
    // Gate for postCashMovement. A type let through here without a case of its own there falls
    // into that switch's default and is posted by its sign, so a new type has to be added to both.
    // The first four are posted in every scope, the next three only for AllKinds.
    switch (type) {
    case CashMovementType::clientPayment:
    case CashMovementType::installmentPayment:
    case CashMovementType::bankDeposit:
    case CashMovementType::bankWithdrawal:
        return true;
    case CashMovementType::cashIn:
    case CashMovementType::cashOut:
    case CashMovementType::other:
        return scope == CashMovementScope::AllKinds;
    default:
        // The sale, refund, expense, purchase and owner movements are posted from their own
        // documents.
        return false;
    }
}

void postCashMovement(const DocumentSnapshot &movement, const QString &sessionId, Timestamp date,
                      CashMovementScope scope, JournalSink &map)
{
    const CashMovementType type = classifyCashMovement(Reader::storedText(movement, u"type"));
    if (!postsMovement(type, scope))
        return;
    const double stored = Reader::amount(movement, {u"amountInPrimaryCurrency", u"amountIqd", u"amount"});
    // For a classified movement the type alone sets the direction, so a withdrawal stored as -50
    // or as 50 posts the same two lines. `stored` is kept for the default case, which has only the
    // sign to go by.
    const double m = std::abs(stored);
    const QString reason = Reader::storedText(movement, u"reason");
    const QString ref = shortId(sessionId);
    const auto line = [&](QStringView suffix, const QString &description, double debit, double credit) {
        return plainLine(movement, suffix, date, description + reason, ref, u"cash_movement"_s, debit, credit);
    };
    switch (type) {
    case CashMovementType::clientPayment:
    case CashMovementType::installmentPayment:
        // Both kinds of payment reduce what customers owe on 1100. There is no revenue line,
        // because postSale credits the whole total at the time of the sale.
        map.append(u"1010"_s, line(u"_cash", u"تسديد دين عميل: "_s, m, 0));
        map.append(u"1100"_s, line(u"_ar", u"تسديد دين عميل: "_s, 0, m));
        return;
    case CashMovementType::bankDeposit:
        map.append(u"1020"_s, line(u"_bank", u"إيداع بنكي: "_s, m, 0));
        map.append(u"1010"_s, line(u"_cd", u"إيداع بنكي: "_s, 0, m));
        return;
    case CashMovementType::bankWithdrawal:
        map.append(u"1010"_s, line(u"_cd", u"سحب بنكي: "_s, m, 0));
        map.append(u"1020"_s, line(u"_bank", u"سحب بنكي: "_s, 0, m));
        return;
    case CashMovementType::cashIn:
        map.append(u"1010"_s, line(u"", u"إضافة نقدية: "_s, m, 0));
        map.append(u"4900"_s, line(u"_income", u"إضافة نقدية: "_s, 0, m));
        return;
    case CashMovementType::cashOut:
        map.append(u"1010"_s, line(u"", u"سحب نقدي: "_s, 0, m));
        map.append(u"5900"_s, line(u"_expense", u"سحب نقدي: "_s, m, 0));
        return;
    default:
        // An unclassified movement goes by its stored sign.
        if (stored > 0) {
            map.append(u"1010"_s, line(u"", u"حركة صندوق: "_s, m, 0));
            map.append(u"4900"_s, line(u"_income", u"حركة صندوق: "_s, 0, m));
        } else if (stored < 0) {
            // A stored -25 has m = 25, so 1010 is credited and 5900 debited with 25. A stored 0
            // matches neither branch and posts nothing.
            map.append(u"1010"_s, line(u"", u"حركة صندوق: "_s, 0, m));
            map.append(u"5900"_s, line(u"_expense", u"حركة صندوق: "_s, m, 0));
        }
        return;
    }
}

std::optional<Timestamp> ownerTransactionDate(const DocumentSnapshot &transaction)
{
    const QVariant stored = transaction.data() ? transaction.data()->value(u"date"_s) : QVariant();
    const std::optional<QDateTime> at = _parseTimestamp(stored);
    // No fallback date is made up here: a value that can't be parsed gives nullopt, and the caller
    // decides what becomes of the transaction.
    if (!at)
        return std::nullopt;
    return Timestamp::fromDateTime(*at);
}

void postOwnerTransaction(const DocumentSnapshot &transaction, Timestamp date, JournalSink &map)
{
    const QString type = Reader::storedText(transaction, u"type");
    const bool toCapital = type == u"deposit"_s || type == u"investment"_s || type == u"استثمار"_s;
    const bool toDrawings = type == u"withdrawal"_s || type == u"سحب"_s;
    // Types are compared exactly as stored; one in neither group has no known direction, so
    // nothing is posted.
    if (!toCapital && !toDrawings)
        return;
    const double amount = Reader::has(transaction, u"amountInPrimaryCurrency")
                              ? Reader::amount(transaction, {u"amountInPrimaryCurrency"})
                              : Reader::amount(transaction, {u"amount"});
    QString note = Reader::storedText(transaction, u"description");
    if (note.isEmpty())
        note = Reader::storedText(transaction, u"note");
    const QString ref = shortId(transaction.id());
    const auto line = [&](QStringView suffix, const QString &description, double debit, double credit) {
        return plainLine(transaction, suffix, date, description + note, ref, u"owner_transaction"_s, debit, credit);
    };
    if (toCapital) {
        map.append(u"1000"_s, line(u"_cash", u"استثمار المالك: "_s, amount, 0));
        map.append(u"3000"_s, line(u"_capital", u"استثمار المالك: "_s, 0, amount));
    } else {
        map.append(u"3100"_s, line(u"_drawings", u"مسحوبات المالك: "_s, amount, 0));
        map.append(u"1000"_s, line(u"_cash", u"مسحوبات المالك: "_s, 0, amount));
    }
}

void postOpeningBalance(const DocumentSnapshot &client, Timestamp start, Timestamp end, JournalSink &map)
{
    const double debt = Reader::amount(client, {u"initialDebtInPrimaryCurrency"});
    if (debt <= 0)
        return;
    const std::optional<Timestamp> created = Reader::date(client, u"createdAt");
    if (created && *created > end)
        return;
    // A debt older than the period is dated at its start, and one from inside the period keeps its
    // own time. A client with no creation time counts as older. One created after the end was
    // dropped above, so the date falls inside the period as long as its start isn't after its end.
    const Timestamp date = created && *created > start ? *created : start;
    QString label = Reader::storedText(client, u"name").trimmed();
    if (label.isEmpty())
        label = client.id();
    const QList<LedgerEntry> lines = openingBalanceLedgerEntries(client.id(), label, date, debt);
    map.append(u"1100"_s, lines[0]);
    map.append(u"3300"_s, lines[1]);
}

} // namespace norvale::ledger_journal

namespace norvale {

// Makes the two lines of an opening debt from plain values, both for the same amount. They carry
// no account code, so their position matters: postOpeningBalance posts the first, the debit, to
// 1100 and the second, the credit, to 3300.
QList<LedgerEntry> openingBalanceLedgerEntries(const QString &clientId, const QString &label, Timestamp date,
                                               double amount)
{
    const auto line = [&](const QString &suffix, const QString &description, double debit, double credit) {
        LedgerEntry e;
        // The id is built from the client's id and the suffix, so a client gets the same two ids
        // on each run, and posting one client twice into a journal would repeat them.
        e.id = clientId + suffix;
        e.date = date;
        e.description = description;
        e.reference = label;
        e.debit = debit;
        e.credit = credit;
        e.sourceType = u"opening_balance"_s;
        e.sourceId = clientId;
        return e;
    };
    return {line(u"_opening_ar"_s, u"رصيد افتتاحي للعميل "_s + label, amount, 0),
            line(u"_opening_eq"_s, u"رصيد افتتاحي - حقوق ملكية ("_s + label + u")"_s, 0, amount)};
}

} // namespace norvale
