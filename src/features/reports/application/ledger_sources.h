#pragma once

#include "core/base/timestamp.h"
#include "core/cloud/cloud_database.h"
#include "features/reports/application/ledger_journal.h"
#include "features/reports/application/ledger_working_map.h"

#include <QCoroTask>
#include <QString>

#include <memory>

// How the computed books gather a shop's documents of a period from the cloud and hand each to its
// journal rule. The general ledger and the trial balance run the same steps into their own sink
// (lines, or accounts' totals), so the two reports read and post every document alike. Each step
// answers whether one of its queries reached the document limit; a refused query or a member of
// the wrong type fails it.
namespace norvale::ledger_sources {

struct Context {
    std::shared_ptr<CloudDatabase> database;
    // Dinars per dollar for a dollar online order that carries no rate of its own.
    double dollarRate = 0;
};

// Sales by `createdAt`, each with the cost its returns have taken off it since.
QCoro::Task<bool> sales(Context context, QString shopId, Timestamp start, Timestamp end, JournalSink &sink);
// Delivered online orders by `createdAt`.
QCoro::Task<bool> onlineOrders(Context context, QString shopId, Timestamp start, Timestamp end, JournalSink &sink);
// Every expense of the shop by its own `date`, wherever it is kept (a drawer session's or the
// shop's own): one read over every collection named "expenses".
QCoro::Task<bool> expenses(Context context, QString shopId, Timestamp start, Timestamp end, JournalSink &sink);
// Purchase orders by `orderDate`.
QCoro::Task<bool> purchaseOrders(Context context, QString shopId, Timestamp start, Timestamp end, JournalSink &sink);
// Returns by `createdAt`.
QCoro::Task<bool> returns(Context context, QString shopId, Timestamp start, Timestamp end, JournalSink &sink);
// The movements dated in the period of every drawer session open at some time in it (started by
// its end and not ended before its start), the sessions one after another.
QCoro::Task<bool> cashDrawer(Context context, QString shopId, Timestamp start, Timestamp end,
                             ledger_journal::CashMovementScope scope, JournalSink &sink);
// The owner's deposits and withdrawals whose date, in whatever shape it is stored, is in the
// period. Their dates are stored as text, which a timestamp range never matches, so the
// collection is read whole (under the document limit) and filtered here.
QCoro::Task<bool> ownerTransactions(Context context, QString shopId, Timestamp start, Timestamp end, JournalSink &sink);
// The opening debts of the clients that existed by the period's end.
QCoro::Task<bool> openingBalances(Context context, QString shopId, Timestamp start, Timestamp end, JournalSink &sink);

} // namespace norvale::ledger_sources
