#pragma once

#include "core/cloud/document_snapshot.h"
#include "features/reports/application/ledger_working_map.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// The journal rules that turn one source document into ledger lines on the standard chart. Each
// throws FormatError for a member of the wrong type (LedgerSourceReader's rules).
namespace norvale::ledger_journal {

// A sale: cash and bank for what was paid, the receivable for what is owed, any payment above the
// total back to the customer's account, the revenue, and the cost as sold: the document's cost
// plus `returnedCost`, the cost its returns have taken off it since (their own lines reverse it).
void postSale(const DocumentSnapshot &sale, double returnedCost, LedgerWorkingMap &map);
// The cost of the goods a return document took back.
double returnedCostOf(const DocumentSnapshot &ret);
// The ids of the returns a sale document names.
QStringList returnIdsOf(const DocumentSnapshot &sale);

// A delivered online order. A dollar order without a total in the primary currency is converted
// at the rate stored with it, else at `currentRate`.
void postOnlineOrder(const DocumentSnapshot &order, double currentRate, LedgerWorkingMap &map);
// The dinars per dollar stored with an order; none when it holds no positive rate.
std::optional<double> storedRateOf(const DocumentSnapshot &order);

// A return: the revenue reversed, the refund credited where it was settled, the goods and their
// cost taken back.
void postReturn(const DocumentSnapshot &ret, LedgerWorkingMap &map);
// Where a refund goes by its settlement: to the customer's account when it went against the debt
// or was not paid out at all ("none"), to the bank for a card, to cash otherwise.
QString refundAccount(QStringView settlement);

} // namespace norvale::ledger_journal
