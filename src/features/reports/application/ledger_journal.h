#pragma once

#include "core/cloud/document_snapshot.h"
#include "features/cash_drawer/domain/cash_movement.h"
#include "features/reports/application/ledger_working_map.h"
#include "features/reports/domain/ledger_entry.h"

#include <QList>

#include <QString>
#include <QStringList>
#include <QStringView>

// The journal rules that turn one source document into ledger lines on the standard chart. Each
// throws FormatError for a member of the wrong type (LedgerSourceReader's rules).
namespace norvale::ledger_journal {

// A sale: cash and bank for what was paid, the receivable for what is owed, any payment above the
// total back to the customer's account, the revenue, and the cost as sold: the document's cost
// plus `returnedCost`, the cost its returns have taken off it since (their own lines reverse it).
void postSale(const DocumentSnapshot &sale, double returnedCost, JournalSink &map);

// A sale's paid amount divided between the drawer's cash and the bank, in the ratio of its listed
// cash and bank payments (credit and instalment entries count as neither); without entries, by
// its own payment method text. Every report that splits a sale's payment takes this split.
struct PaidSplit {
    double cash = 0;
    double bank = 0;
};
PaidSplit splitPaidAmount(const QVariantList &entries, const QVariant &ownMethod, double paid,
                          const CloudPath &where = {});
// The cost of the goods a return document took back.
double returnedCostOf(const DocumentSnapshot &ret);
// The ids of the returns a sale document names.
QStringList returnIdsOf(const DocumentSnapshot &sale);

// A delivered online order. A dollar order without a total in the primary currency is converted
// at the rate stored with it, else at `currentRate`.
void postOnlineOrder(const DocumentSnapshot &order, double currentRate, JournalSink &map);
// The dinars per dollar stored with an order; none when it holds no positive rate.
std::optional<double> storedRateOf(const DocumentSnapshot &order);

// A return: the revenue reversed, the refund credited where it was settled, the goods and their
// cost taken back.
void postReturn(const DocumentSnapshot &ret, JournalSink &map);
// Where a refund goes by its settlement: to the customer's account when it went against the debt
// or was not paid out at all ("none"), to the bank for a card, to cash otherwise.
QString refundAccount(QStringView settlement);

// The expense account of a stored category, compared whole after lower-casing: the names the
// expense records store ("salaries", "marketing") and the older words alike.
QString expenseAccount(QStringView category);
// An expense: its account (or, for a payment to a supplier, what the shop owes its suppliers)
// against cash. The expense read's date member must be a timestamp.
void postExpense(const DocumentSnapshot &expense, JournalSink &map);

// A purchase order: the goods on inventory, what was paid against cash, the rest owed to the
// supplier, a payment above the total an advance to the supplier. A cancelled order posts nothing.
void postPurchaseOrder(const DocumentSnapshot &order, JournalSink &map);

// A stored movement type, trimmed: the older words "cash_in"/"إضافة" and "cash_out"/"سحب", else
// the type of that exact name, else `other`.
CashMovementType classifyCashMovement(QStringView stored);
// When a movement happened: `createdAt` (a timestamp or milliseconds), else `timestamp`, else
// the start of its session. Throws FormatError for a `timestamp` of another type.
Timestamp movementDate(const DocumentSnapshot &movement, Timestamp sessionStart);
// Which movements a report posts: the general ledger all of them; the trial balance only those
// that move money between the drawer and the customers' accounts or the bank.
enum class CashMovementScope { AllKinds, BetweenAccountsOnly };
bool postsMovement(CashMovementType type, CashMovementScope scope);
// A drawer movement with its counter line, dated `date`, referenced by its session's id. The type
// gives the direction; the stored sign only decides it for `other`.
void postCashMovement(const DocumentSnapshot &movement, const QString &sessionId, Timestamp date,
                      CashMovementScope scope, JournalSink &map);

// When an owner's transaction happened, in any stored date shape (ISO text, a timestamp,
// milliseconds); none when there is no readable date.
std::optional<Timestamp> ownerTransactionDate(const DocumentSnapshot &transaction);
// An owner's deposit to capital or withdrawal to drawings, against cash; other types post nothing.
void postOwnerTransaction(const DocumentSnapshot &transaction, Timestamp date, JournalSink &map);

// A client's opening debt in the ledger of [start, end]: nothing when the debt is not positive or
// the client was created after the period; dated at its creation, the period's start at the
// earliest.
void postOpeningBalance(const DocumentSnapshot &client, Timestamp start, Timestamp end, JournalSink &map);

} // namespace norvale::ledger_journal

namespace norvale {
// The two lines of a client's opening debt, the receivable line (1100) first, then the equity line
// (3300).
QList<LedgerEntry> openingBalanceLedgerEntries(const QString &clientId, const QString &label, Timestamp date,
                                               double amount);
} // namespace norvale
