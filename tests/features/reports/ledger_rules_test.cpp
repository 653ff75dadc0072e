// The journal rules of expenses, purchase orders, drawer movements, the owner's transactions and
// the clients' opening debts, as one table over fixture documents on the embedded backend: all the
// documents go into one shop's cloud, the controller computes one ledger, and the lines of each
// document are compared with the expected ones. The whole ledger must balance.

#include "features/deposits/domain/owner_transaction.h"
#include "features/expenses/domain/expense_record.h"
#include "features/reports/application/ledger_journal.h"
#include "features/reports/ledger_harness.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Times are built from these so that a fixture can sit exactly where a rule changes: kEnd + 1 is
// one millisecond after the period and kStart - 1 one millisecond before it.
constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kDayMs = 24 * kHour;
constexpr std::int64_t kStart = 1'765'000'000'000;
constexpr std::int64_t kEnd = kStart + 7 * kDayMs;
constexpr std::int64_t kDay = kStart + kDayMs;

Timestamp ms(std::int64_t v) { return Timestamp::fromMillis(v); }

// What one document must post. An entry with no lines still gets checked: it claims that the
// document left no trace in the ledger.
struct Expected {
    QString sourceId;
    QList<Posting> lines;
};

// Puts lines in order of account and then id, the order in which the ledger's postings are
// compared.
QList<Posting> sorted(QList<Posting> lines)
{
    std::sort(lines.begin(), lines.end(),
              [](const Posting &x, const Posting &y) { return std::tie(x.account, x.id) < std::tie(y.account, y.id); });
    return lines;
}

// Puts documents anywhere below the shop and keeps the expected lines of each.
struct Shop {
    // A reference, not a copy: the harness has to exist before the Shop and outlive it.
    LedgerHarness &h;
    QList<Expected> expected;

    // The path is relative to the test shop and can go down into subcollections, such as a
    // session's movements. Waiting for each write means that all documents are stored before the
    // ledger is computed.
    void put(const QString &path, const QVariantMap &data)
    {
        norvale::waitFor(h.cloud.db.set(CloudPath::parse(QString(u"shops/"_s + LedgerCloud::kShop + u"/"_s + path)), data));
    }
    // Sorting here lets fill() write the lines in bookkeeping order, debit or credit first,
    // without regard to account numbers.
    void expect(const QString &sourceId, QList<Posting> lines) { expected.append({sourceId, sorted(std::move(lines))}); }
};

// Both amount fields get the same figure, so the expected lines hold whichever of them is read.
// The session also decides where putExpense stores the record.
ExpenseRecord expense(const QString &id, ExpenseCategory category, double amount, std::int64_t when,
                      std::optional<QString> session = std::nullopt)
{
    ExpenseRecord e;
    e.id = id;
    e.amountIqd = amount;
    e.amountInPrimaryCurrency = amount;
    e.sessionId = session;
    // The id is part of the description, so a line's text shows which expense it came from.
    e.description = u"وصف "_s + id;
    e.category = category;
    e.userId = u"u1"_s;
    e.shopId = LedgerCloud::kShop;
    e.date = ms(when);
    e.createdAt = ms(when);
    return e;
}

// An expense debits its category's account and is always expected to be paid from account 1000,
// also when it was recorded in a drawer session.
QList<Posting> expenseLines(const QString &id, const QString &account, double amount)
{
    return {{account, id + u"_exp"_s, amount, 0}, {u"1000"_s, id + u"_cash"_s, 0, amount}};
}

// An expense with a session goes below it, for example
// cashDrawerSessions/SESSIONBBBB/expenses/EXPSB1; one without goes to the shop's own expenses. The
// ledger has to read both places.
void putExpense(Shop &shop, const ExpenseRecord &e)
{
    const QString where = e.sessionId ? u"cashDrawerSessions/"_s + *e.sessionId + u"/expenses/"_s : u"expenses/"_s;
    shop.put(where + e.id, e.toFirestore());
}

// A session that is still open keeps the endedAt field with a null value, and its status follows
// from the same argument, so the two cannot disagree.
QVariantMap session(std::int64_t started, std::optional<std::int64_t> ended)
{
    return {{u"shopId"_s, LedgerCloud::kShop}, {u"startedAt"_s, at(started)},
            {u"endedAt"_s, ended ? at(*ended) : QVariant::fromValue(nullptr)},
            {u"status"_s, ended ? u"closed"_s : u"open"_s}};
}

// The time is stored as plain milliseconds, unlike the timestamps of the other fixtures. Passing
// std::nullopt leaves it out, either to test its absence or to insert another form. The amount
// keeps its sign.
QVariantMap movement(const QString &type, double amount, std::optional<std::int64_t> createdAtMs = kDay + kHour)
{
    QVariantMap m{{u"type"_s, type}, {u"amountInPrimaryCurrency"_s, amount}, {u"amountIqd"_s, amount},
                  {u"reason"_s, u"سبب"_s}};
    if (createdAtMs)
        m.insert(u"createdAt"_s, QVariant::fromValue<qint64>(*createdAtMs));
    return m;
}

// The two lines a movement of each kind makes (none for those posted from their own documents).
QList<Posting> movementLines(const QString &id, CashMovementType kind, double m)
{
    // Here m is a size without sign; callers with a negative stored amount pass the positive
    // figure.
    switch (kind) {
    // Money from a client lowers the debt: the drawer account 1010 is debited and the receivable
    // credited. Drawer movements use 1010, while sales and expenses use 1000.
    case CashMovementType::clientPayment:
    case CashMovementType::installmentPayment:
        return {{u"1010"_s, id + u"_cash"_s, m, 0}, {u"1100"_s, id + u"_ar"_s, 0, m}};
    case CashMovementType::bankDeposit:
        return {{u"1020"_s, id + u"_bank"_s, m, 0}, {u"1010"_s, id + u"_cd"_s, 0, m}};
    case CashMovementType::bankWithdrawal:
        return {{u"1010"_s, id + u"_cd"_s, m, 0}, {u"1020"_s, id + u"_bank"_s, 0, m}};
    // The drawer line of a cash-in, cash-out or other movement has the bare document id, without a
    // suffix; line() later looks up MVT18 and MVT23 by it.
    case CashMovementType::cashIn:
        return {{u"1010"_s, id, m, 0}, {u"4900"_s, id + u"_income"_s, 0, m}};
    case CashMovementType::cashOut:
        return {{u"1010"_s, id, 0, m}, {u"5900"_s, id + u"_expense"_s, m, 0}};
    // An unclassified movement of a positive amount posts like a cash-in. The negative one, MVNEG,
    // is written out in fill() because its direction turns round.
    case CashMovementType::other:
        return {{u"1010"_s, id, m, 0}, {u"4900"_s, id + u"_income"_s, 0, m}};
    // Ten of the seventeen kinds listed in fill() end here, among them the opening amount, sale
    // payments, refunds and the owner's movements. Their documents must post nothing.
    default:
        return {};
    }
}

// All orders share the number PO-1, so a text that names an order by its document id can be told
// apart from one that uses the number.
QVariantMap purchaseOrder(const QString &status, double total, double paid, std::int64_t when = kDay)
{
    return {{u"orderDate"_s, at(when)}, {u"status"_s, status}, {u"totalInPrimaryCurrency"_s, total},
            {u"paidInPrimaryCurrency"_s, paid}, {u"orderNumber"_s, u"PO-1"_s}};
}

// Goes through OwnerTransaction's own toMap(), so the fields have the form the application stores.
// Fixtures in other forms are built by hand in fill().
QVariantMap ownerTransaction(const QString &type, double amount, std::int64_t when)
{
    OwnerTransaction t;
    t.shopId = LedgerCloud::kShop;
    t.userId = u"owner"_s;
    t.amountIqd = amount;
    t.amountInPrimaryCurrency = amount;
    t.date = ms(when);
    t.type = type;
    t.note = u"ملاحظة"_s;
    return t.toMap();
}

// Name and creation time can each be left out, which is different from storing them empty.
QVariantMap client(std::optional<QString> name, double debt, std::optional<std::int64_t> created)
{
    QVariantMap m{{u"initialDebtInPrimaryCurrency"_s, debt}};
    if (name)
        m.insert(u"name"_s, *name);
    if (created)
        m.insert(u"createdAt"_s, at(*created));
    return m;
}

// Every fixture of the table, with its expected lines.
void fill(Shop &shop)
{
    // Expenses: every category name the expense records store, the older words, letter case.
    const std::pair<ExpenseCategory, const char *> categories[] = {
        {ExpenseCategory::rent, "5200"},        {ExpenseCategory::utilities, "5300"},
        {ExpenseCategory::salaries, "5100"},    {ExpenseCategory::inventory, "5900"},
        {ExpenseCategory::marketing, "5400"},   {ExpenseCategory::maintenance, "5900"},
        {ExpenseCategory::insurance, "5900"},   {ExpenseCategory::taxes, "5900"},
        {ExpenseCategory::supplies, "5500"},    {ExpenseCategory::transportation, "5900"},
        {ExpenseCategory::other, "5900"},
    };
    // Numbers the ids and also sets the amounts: the first category is EXP1 with 1001 and the last
    // EXP11 with 1011, so a line in the wrong place shows by its amount. The word loop goes on
    // from there with EXPW12.
    int n = 0;
    for (const auto &[category, account] : categories) {
        const QString id = u"EXP%1"_s.arg(++n);
        putExpense(shop, expense(id, category, 1000 + n, kDay));
        shop.expect(id, expenseLines(id, QString::fromLatin1(account), 1000 + n));
    }
    const std::pair<const char16_t *, const char *> words[] = {
        {u"Rent", "5200"},     {u"salary", "5100"},    {u"رواتب", "5100"},      {u"إيجار", "5200"},
        {u"مرافق", "5300"},    {u"advertising", "5400"}, {u"إعلان", "5400"},    {u"مستلزمات", "5500"},
        {u"SALARIES", "5100"}, {u"غير معروف", "5900"},
    };
    // ExpenseCategory cannot hold these words, so each is written over the category of a finished
    // record. "SALARIES" shows that letter case is ignored, and a word nobody knows goes to 5900.
    for (const auto &[word, account] : words) {
        const QString id = u"EXPW%1"_s.arg(++n);
        QVariantMap data = expense(id, ExpenseCategory::other, 500, kDay).toFirestore();
        data.insert(u"category"_s, QString::fromUtf16(word));
        shop.put(u"expenses/"_s + id, data);
        shop.expect(id, expenseLines(id, QString::fromLatin1(account), 500));
    }
    // The record starts as rent, which would be 5200; with the category removed it has to fall
    // back to 5900.
    QVariantMap bare = expense(u"EXPBARE"_s, ExpenseCategory::rent, 700, kDay).toFirestore();
    bare.remove(u"description"_s);
    bare.remove(u"category"_s);
    shop.put(u"expenses/EXPBARE"_s, bare);
    shop.expect(u"EXPBARE"_s, expenseLines(u"EXPBARE"_s, u"5900"_s, 700));
    // The expense type wins over the category: an inventory expense goes to 5900, but as a payment
    // to a supplier it lowers the payable on 2000.
    ExpenseRecord supplier = expense(u"EXPSUP"_s, ExpenseCategory::inventory, 9000, kDay);
    supplier.expenseType = ExpenseType::purchasePayment;
    putExpense(shop, supplier);
    shop.expect(u"EXPSUP"_s, expenseLines(u"EXPSUP"_s, u"2000"_s, 9000));

    // Drawer sessions: opened in the period, opened the day before it and closed in it, closed
    // before it, opened after it.
    shop.put(u"cashDrawerSessions/SESSIONAAAA"_s, session(kDay, std::nullopt));
    // This session overlaps the period although it began before it, so choosing sessions by their
    // start alone would lose its documents.
    shop.put(u"cashDrawerSessions/SESSIONBBBB"_s, session(kStart - kDayMs, kStart + 2 * kHour));
    shop.put(u"cashDrawerSessions/SESSIONCCCC"_s, session(kStart - 3 * kDayMs, kStart - 2 * kDayMs));
    shop.put(u"cashDrawerSessions/SESSIONDDDD"_s, session(kEnd + kHour, std::nullopt));
    // A session's expenses count by their own date.
    putExpense(shop, expense(u"EXPSB1"_s, ExpenseCategory::rent, 300, kStart + kHour, u"SESSIONBBBB"_s));
    shop.expect(u"EXPSB1"_s, expenseLines(u"EXPSB1"_s, u"5200"_s, 300));
    // The session reaches into the period but the expense is dated an hour after its end, so it
    // must stay out.
    putExpense(shop, expense(u"EXPSB2"_s, ExpenseCategory::rent, 301, kEnd + kHour, u"SESSIONBBBB"_s));
    shop.expect(u"EXPSB2"_s, {});
    putExpense(shop, expense(u"EXPSA1"_s, ExpenseCategory::salaries, 302, kDay, u"SESSIONAAAA"_s));
    shop.expect(u"EXPSA1"_s, expenseLines(u"EXPSA1"_s, u"5100"_s, 302));
    // One millisecond after the end is already outside.
    putExpense(shop, expense(u"EXPLATE"_s, ExpenseCategory::rent, 303, kEnd + 1));
    shop.expect(u"EXPLATE"_s, {});
    // Another shop's expense, kept under a collection of the same name.
    ExpenseRecord foreign = expense(u"EXPOTHER"_s, ExpenseCategory::rent, 304, kDay);
    // Both the record's shopId and its path name shop2, so the expense is foreign by either
    // measure.
    foreign.shopId = u"shop2"_s;
    // Written to the database directly, since Shop::put would place it under the test shop.
    norvale::waitFor(shop.h.cloud.db.set(CloudPath::parse(u"shops/shop2/expenses/EXPOTHER"_s), foreign.toFirestore()));
    shop.expect(u"EXPOTHER"_s, {});

    // Every movement type by name, amount 100, in the open session.
    const CashMovementType kinds[] = {
        CashMovementType::initial,        CashMovementType::salePayment,     CashMovementType::cardSalePayment,
        CashMovementType::clientPayment,  CashMovementType::installmentPayment, CashMovementType::refundPayment,
        CashMovementType::refundToCard,   CashMovementType::expensePayment,  CashMovementType::purchasePayment,
        CashMovementType::salaryPayment,  CashMovementType::ownerWithdrawal, CashMovementType::ownerDeposit,
        CashMovementType::cashIn,         CashMovementType::cashOut,         CashMovementType::bankDeposit,
        CashMovementType::bankWithdrawal, CashMovementType::other,
    };
    // Starts again for the movements: the kinds take MV1 to MV17 with amounts 101 to 117, and the
    // texts below go on as MVT18 to MVT25. LinesCarryTheirDatesDescriptionsAndReferences looks up
    // MVT18 and MVT23, so adding or moving a row in either list shifts those ids.
    n = 0;
    for (const CashMovementType kind : kinds) {
        const QString id = u"MV%1"_s.arg(++n);
        shop.put(u"cashDrawerSessions/SESSIONAAAA/cashMovements/"_s + id,
                 movement(cashMovementTypeToString(kind), 100 + n));
        // A kind that posts nothing is still recorded, with an empty list, so a line appearing for
        // it would fail.
        shop.expect(id, movementLines(id, kind, 100 + n));
    }
    // The older words, spaces around a name, an unknown word, stored signs.
    const std::tuple<const char16_t *, double, CashMovementType, double> texts[] = {
        {u"cash_in", 50, CashMovementType::cashIn, 50},
        {u"إضافة", 51, CashMovementType::cashIn, 51},
        {u"cash_out", 52, CashMovementType::cashOut, 52},
        {u"سحب", 53, CashMovementType::cashOut, 53},
        {u" clientPayment ", 54, CashMovementType::clientPayment, 54},
        {u"خربطة", 55, CashMovementType::other, 55},
        {u"cashOut", -56, CashMovementType::cashOut, 56},
        {u"CashIn", 57, CashMovementType::other, 57},
    };
    // The tuple holds the stored amount and the posted size apart. A cash-out of -56 posts 56 as a
    // cash-out, because the word gives the direction. "CashIn" differs from the known name in
    // letter case and so counts as other.
    for (const auto &[text, amount, kind, magnitude] : texts) {
        const QString id = u"MVT%1"_s.arg(++n);
        shop.put(u"cashDrawerSessions/SESSIONAAAA/cashMovements/"_s + id, movement(QString::fromUtf16(text), amount));
        shop.expect(id, movementLines(id, kind, magnitude));
    }
    shop.put(u"cashDrawerSessions/SESSIONAAAA/cashMovements/MVNEG"_s, movement(u"other"_s, -58));
    // For an unclassified movement the sign decides: -58 leaves the drawer and becomes an expense
    // on 5900, where a positive amount would be income on 4900.
    shop.expect(u"MVNEG"_s, {{u"1010"_s, u"MVNEG"_s, 0, 58}, {u"5900"_s, u"MVNEG_expense"_s, 58, 0}});
    // A movement without its own time belongs to its session's start; one stamped as a timestamp.
    shop.put(u"cashDrawerSessions/SESSIONAAAA/cashMovements/MVNOTIME"_s, movement(u"cashIn"_s, 59, std::nullopt));
    shop.expect(u"MVNOTIME"_s, movementLines(u"MVNOTIME"_s, CashMovementType::cashIn, 59));
    // The time is first left out and then inserted as a timestamp, so both stored forms of
    // createdAt are covered.
    QVariantMap stamped = movement(u"bankDeposit"_s, 60, std::nullopt);
    stamped.insert(u"createdAt"_s, at(kDay + 2 * kHour));
    shop.put(u"cashDrawerSessions/SESSIONAAAA/cashMovements/MVSTAMP"_s, stamped);
    shop.expect(u"MVSTAMP"_s, movementLines(u"MVSTAMP"_s, CashMovementType::bankDeposit, 60));
    // The session opened the day before: its movement in the period counts, its earlier one not.
    shop.put(u"cashDrawerSessions/SESSIONBBBB/cashMovements/MVB1"_s, movement(u"cashIn"_s, 61, kStart + kHour));
    shop.expect(u"MVB1"_s, movementLines(u"MVB1"_s, CashMovementType::cashIn, 61));
    // Its session overlaps the period, but the movement came an hour before the start, so each
    // movement needs its own date check.
    shop.put(u"cashDrawerSessions/SESSIONBBBB/cashMovements/MVB2"_s, movement(u"cashIn"_s, 62, kStart - kHour));
    shop.expect(u"MVB2"_s, {});
    // The session and its movement both lie before the period.
    shop.put(u"cashDrawerSessions/SESSIONCCCC/cashMovements/MVC1"_s,
             movement(u"cashIn"_s, 63, kStart - 3 * kDayMs + kHour));
    shop.expect(u"MVC1"_s, {});
    // The session and its movement both lie after the period.
    shop.put(u"cashDrawerSessions/SESSIONDDDD/cashMovements/MVD1"_s, movement(u"cashIn"_s, 64, kEnd + 2 * kHour));
    shop.expect(u"MVD1"_s, {});
    // A movement of the open session after the period's end.
    shop.put(u"cashDrawerSessions/SESSIONAAAA/cashMovements/MVLATE"_s, movement(u"cashIn"_s, 65, kEnd + 1));
    shop.expect(u"MVLATE"_s, {});

    // Purchase orders.
    shop.put(u"purchase_orders/POPEND"_s, purchaseOrder(u"pending"_s, 1000, 400));
    // An order counts from its date even while pending: 1000 of inventory stands against 400 paid
    // and 600 still payable.
    shop.expect(u"POPEND"_s, {{u"1200"_s, u"POPEND_inv"_s, 1000, 0},
                              {u"1000"_s, u"POPEND_cash"_s, 0, 400},
                              {u"2000"_s, u"POPEND_ap"_s, 0, 600}});
    // Paid in full, so there is no payable line, not even one of zero.
    shop.put(u"purchase_orders/PORECV"_s, purchaseOrder(u"received"_s, 500, 500));
    shop.expect(u"PORECV"_s, {{u"1200"_s, u"PORECV_inv"_s, 500, 0}, {u"1000"_s, u"PORECV_cash"_s, 0, 500}});
    // A cancelled order posts nothing, although its total is 2000.
    shop.put(u"purchase_orders/POCANC"_s, purchaseOrder(u"cancelled"_s, 2000, 0));
    shop.expect(u"POCANC"_s, {});
    shop.put(u"purchase_orders/POOVER"_s, purchaseOrder(u"partiallyReceived"_s, 800, 1000));
    // Paying 1000 for an order of 800 leaves the supplier owing 200, which is a debit on the
    // payable account under the suffix _advance.
    shop.expect(u"POOVER"_s, {{u"1200"_s, u"POOVER_inv"_s, 800, 0},
                              {u"1000"_s, u"POOVER_cash"_s, 0, 1000},
                              {u"2000"_s, u"POOVER_advance"_s, 200, 0}});
    // Without a payment there is no cash line and the whole 700 is payable.
    shop.put(u"purchase_orders/POUNPAID"_s, purchaseOrder(u"pending"_s, 700, 0));
    shop.expect(u"POUNPAID"_s, {{u"1200"_s, u"POUNPAID_inv"_s, 700, 0}, {u"2000"_s, u"POUNPAID_ap"_s, 0, 700}});

    // The owner's transactions as the owner's records store them (ISO text dates).
    shop.put(u"owner_transactions/OTDEP"_s, ownerTransaction(OwnerTransaction::kDeposit, 250000, kDay));
    // A deposit raises capital on 3000, while a withdrawal is collected on the separate drawings
    // account 3100.
    shop.expect(u"OTDEP"_s, {{u"1000"_s, u"OTDEP_cash"_s, 250000, 0}, {u"3000"_s, u"OTDEP_capital"_s, 0, 250000}});
    shop.put(u"owner_transactions/OTWD"_s, ownerTransaction(OwnerTransaction::kWithdrawal, 40000, kDay + kHour));
    shop.expect(u"OTWD"_s, {{u"3100"_s, u"OTWD_drawings"_s, 40000, 0}, {u"1000"_s, u"OTWD_cash"_s, 0, 40000}});
    // Built by hand to cover another stored form: an Arabic type, a plain amount field and a
    // timestamp as the date.
    shop.put(u"owner_transactions/OTINV"_s,
             {{u"type"_s, u"استثمار"_s}, {u"amount"_s, 1500}, {u"date"_s, at(kDay)}});
    shop.expect(u"OTINV"_s, {{u"1000"_s, u"OTINV_cash"_s, 1500, 0}, {u"3000"_s, u"OTINV_capital"_s, 0, 1500}});
    // The same form with the date as milliseconds and the Arabic word for a withdrawal.
    shop.put(u"owner_transactions/OTMS"_s,
             {{u"type"_s, u"سحب"_s}, {u"amount"_s, 1600}, {u"date"_s, QVariant::fromValue<qint64>(kDay)}});
    shop.expect(u"OTMS"_s, {{u"3100"_s, u"OTMS_drawings"_s, 1600, 0}, {u"1000"_s, u"OTMS_cash"_s, 0, 1600}});
    // An unknown type is left out entirely, unlike an unknown drawer movement, which is posted as
    // other.
    shop.put(u"owner_transactions/OTLOAN"_s, ownerTransaction(u"loan"_s, 1700, kDay));
    shop.expect(u"OTLOAN"_s, {});
    // The type has to match in letter case as well: "Deposit" with a capital posts nothing.
    shop.put(u"owner_transactions/OTCASE"_s, ownerTransaction(u"Deposit"_s, 1800, kDay));
    shop.expect(u"OTCASE"_s, {});
    // One millisecond before the start; the owner's transactions of earlier periods are not
    // carried over.
    shop.put(u"owner_transactions/OTOLD"_s, ownerTransaction(OwnerTransaction::kDeposit, 1900, kStart - 1));
    shop.expect(u"OTOLD"_s, {});

    // Clients' opening debts.
    shop.put(u"clients/C1"_s, client(u" أبو علي "_s, 500, kStart - 10 * kDayMs));
    // The client was created ten days before the period and still posts, unlike the other kinds of
    // document, because an opening debt remains part of the balance.
    shop.expect(u"C1"_s, {{u"1100"_s, u"C1_opening_ar"_s, 500, 0}, {u"3300"_s, u"C1_opening_eq"_s, 0, 500}});
    // A client created after the end must not bring its debt into this period.
    shop.put(u"clients/C2"_s, client(u"بعد"_s, 600, kEnd + 1));
    shop.expect(u"C2"_s, {});
    // A zero debt makes no lines, whereas a sale of 0 still lists its revenue.
    shop.put(u"clients/C3"_s, client(u"صفر"_s, 0, kStart - kDayMs));
    shop.expect(u"C3"_s, {});
    shop.put(u"clients/C4"_s, client(std::nullopt, 700, kDay));
    shop.expect(u"C4"_s, {{u"1100"_s, u"C4_opening_ar"_s, 700, 0}, {u"3300"_s, u"C4_opening_eq"_s, 0, 700}});
}

// GoogleTest builds a new fixture object for each TEST_F, so each of them fills its own cloud and
// computes its own ledger.
class LedgerRulesTest : public ::testing::Test {
protected:
    FakeClock clock;
    // Members are initialised in the order they are declared: the harness needs the clock, and the
    // Shop below needs the harness, so this order has to stay.
    LedgerHarness h{clock};
    Shop shop{h, {}};
    GeneralLedger ledger;

    void SetUp() override
    {
        // The documents must be stored before the ledger is computed; a later put would not change
        // the ledger kept here.
        fill(shop);
        ledger = h.ledger(ms(kStart), ms(kEnd));
    }
    // Finds a line by account and id together, so a line posted to the wrong account counts as
    // missing. Callers check for null before they read it.
    const LedgerEntry *line(const QString &code, const QString &id) const
    {
        const LedgerAccount *a = accountOf(ledger, code);
        if (!a)
            return nullptr;
        for (const LedgerEntry &e : a->entries) {
            if (e.id == id)
                return &e;
        }
        return nullptr;
    }
};

TEST_F(LedgerRulesTest, EachDocumentPostsItsLinesAndTheLedgerBalances)
{
    // Covers the documents that must post nothing too, since their expected lists are empty.
    for (const Expected &e : shop.expected) {
        SCOPED_TRACE(e.sourceId.toStdString());
        EXPECT_EQ(postingsOf(ledger, e.sourceId), e.lines);
    }
    // With all documents in one ledger, this also catches an uneven entry from a source that the
    // table does not list.
    EXPECT_TRUE(ledger.isBalanced()) << ledger.totalDebits << " against " << ledger.totalCredits;
}

TEST_F(LedgerRulesTest, LinesCarryTheirDatesDescriptionsAndReferences)
{
    const LedgerEntry *bareExp = line(u"5900"_s, u"EXPBARE_exp"_s);
    const LedgerEntry *bareCash = line(u"1000"_s, u"EXPBARE_cash"_s);
    ASSERT_TRUE(bareExp && bareCash);
    // With no description stored, the general word for an expense takes its place, and the cash
    // line puts its own prefix before that word.
    EXPECT_EQ(bareExp->description, u"مصروف"_s);
    EXPECT_EQ(bareCash->description, u"دفع مصروف: مصروف"_s);
    EXPECT_EQ(bareCash->reference, u"EXPBARE"_s);
    EXPECT_EQ(bareCash->sourceType, u"expense"_s);
    const LedgerEntry *rent = line(u"5200"_s, u"EXPSB1_exp"_s);
    ASSERT_TRUE(rent);
    // The date is the expense's own, an hour into the period, and not the start of its session,
    // which lies a day before the period.
    EXPECT_EQ(rent->date, ms(kStart + kHour));
    EXPECT_EQ(rent->description, u"وصف EXPSB1"_s);

    const LedgerEntry *po = line(u"2000"_s, u"POOVER_advance"_s);
    ASSERT_TRUE(po);
    // The text names the order by its document id and not by the stored number PO-1.
    EXPECT_EQ(po->description, u"دفعة مقدمة للمورد - أمر شراء #POOVER"_s);
    EXPECT_EQ(po->date, ms(kDay));
    EXPECT_EQ(po->sourceType, u"purchase_order"_s);

    // Milliseconds, a timestamp, and no time at all (the session's start).
    const LedgerEntry *inMs = line(u"1010"_s, u"MVT18"_s);
    const LedgerEntry *stamped = line(u"1020"_s, u"MVSTAMP_bank"_s);
    const LedgerEntry *untimed = line(u"4900"_s, u"MVNOTIME_income"_s);
    ASSERT_TRUE(inMs && stamped && untimed);
    EXPECT_EQ(inMs->date, ms(kDay + kHour));
    EXPECT_EQ(inMs->description, u"إضافة نقدية: سبب"_s);
    // The reference is the first eight characters of the session id, SESSIONAAAA; the sourceId
    // keeps the movement's full id.
    EXPECT_EQ(inMs->reference, u"SESSIONA"_s);
    EXPECT_EQ(inMs->sourceId, u"MVT18"_s);
    EXPECT_EQ(inMs->sourceType, u"cash_movement"_s);
    EXPECT_EQ(stamped->date, ms(kDay + 2 * kHour));
    // The movement has no time, and kDay is when SESSIONAAAA started.
    EXPECT_EQ(untimed->date, ms(kDay));
    EXPECT_EQ(untimed->description, u"إضافة نقدية: سبب"_s);
    const LedgerEntry *unknown = line(u"1010"_s, u"MVT23"_s);
    ASSERT_TRUE(unknown);
    // An unknown word posts to the same accounts as a cash-in but gets the general movement text,
    // so the two can be told apart in the ledger.
    EXPECT_EQ(unknown->description, u"حركة صندوق: سبب"_s);

    const LedgerEntry *deposit = line(u"3000"_s, u"OTDEP_capital"_s);
    ASSERT_TRUE(deposit);
    EXPECT_EQ(deposit->date, ms(kDay));
    // The stored note follows the fixed text after a colon.
    EXPECT_EQ(deposit->description, u"استثمار المالك: ملاحظة"_s);
    EXPECT_EQ(deposit->sourceType, u"owner_transaction"_s);

    // An opening debt from before the period sits at its start; one made in it at its creation.
    const LedgerEntry *ar = line(u"1100"_s, u"C1_opening_ar"_s);
    const LedgerEntry *eq = line(u"3300"_s, u"C1_opening_eq"_s);
    const LedgerEntry *unnamed = line(u"1100"_s, u"C4_opening_ar"_s);
    ASSERT_TRUE(ar && eq && unnamed);
    // The client dates from ten days earlier; moving the line to the start keeps its date within
    // the period.
    EXPECT_EQ(ar->date, ms(kStart));
    EXPECT_EQ(eq->date, ms(kStart));
    // The name was stored with a space at each end, and the texts and the reference have to use it
    // trimmed.
    EXPECT_EQ(ar->description, u"رصيد افتتاحي للعميل أبو علي"_s);
    EXPECT_EQ(eq->description, u"رصيد افتتاحي - حقوق ملكية (أبو علي)"_s);
    EXPECT_EQ(ar->reference, u"أبو علي"_s);
    EXPECT_EQ(eq->sourceId, u"C1"_s);
    // The client has no name, so its document id stands in for it.
    EXPECT_EQ(unnamed->description, u"رصيد افتتاحي للعميل C4"_s);
    EXPECT_EQ(unnamed->date, ms(kDay));
}

// The rules table cannot show the order in which the function returns its lines, because it
// compares them sorted. This test calls the function directly for that.
TEST(LedgerRulesFunctionsTest, OpeningBalanceLinesComeReceivableFirst)
{
    const QList<LedgerEntry> lines = openingBalanceLedgerEntries(u"C9"_s, u"سعاد"_s, ms(kDay), 1250);
    // ASSERT stops the test on a wrong count, before the lines are read by index.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].id, u"C9_opening_ar"_s);
    EXPECT_EQ(lines[0].debit, 1250);
    EXPECT_EQ(lines[0].credit, 0);
    EXPECT_EQ(lines[1].id, u"C9_opening_eq"_s);
    EXPECT_EQ(lines[1].credit, 1250);
    EXPECT_EQ(lines[1].debit, 0);
    EXPECT_EQ(lines[1].sourceType, u"opening_balance"_s);
}

// Spaces and tabs around a word are dropped, but letter case counts: "CLIENTPAYMENT" is other.
// Empty and blank texts are other as well. "salePayment" keeps its own kind even though such a
// movement posts no lines.
TEST(LedgerRulesFunctionsTest, MovementWordsAreClassified)
{
    const std::pair<const char16_t *, CashMovementType> cases[] = {
        {u"", CashMovementType::other},           {u"   ", CashMovementType::other},
        {u"cash_in", CashMovementType::cashIn},   {u"إضافة", CashMovementType::cashIn},
        {u"cash_out", CashMovementType::cashOut}, {u"سحب", CashMovementType::cashOut},
        {u" bankDeposit\t", CashMovementType::bankDeposit},
        {u"CLIENTPAYMENT", CashMovementType::other}, {u"salePayment", CashMovementType::salePayment},
    };
    // The text is added to the failure message because the enum value alone would not show which
    // row went wrong.
    for (const auto &[text, kind] : cases)
        EXPECT_EQ(ledger_journal::classifyCashMovement(QStringView(text)), kind) << QString::fromUtf16(text).toStdString();
}

} // namespace
} // namespace norvale::test
