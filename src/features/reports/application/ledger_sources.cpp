/*
 * Reads a shop's documents of a period from the cloud and hands each to its journal rule, which
 * appends the lines to the caller's sink. The steps share one course: build a bounded query, await
 * the reader, post in a plain loop, and answer whether a limit was reached. Sales need a second
 * read, of their returns, before they can post, and the drawer reads the movements of one session
 * after another. The sink is held by reference across the awaits, so the caller keeps it alive
 * until the task ends. Nothing is rolled back: a step that throws midway leaves its earlier lines
 * in the sink.
 */
#include "features/reports/application/ledger_sources.h"

#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "features/reports/data/ledger_source_reader.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace norvale::ledger_sources {
namespace {

using Reader = LedgerSourceReader;

CloudPath shopCollection(const QString &shopId, const QString &collection)
{
    return CloudPath::fromSegments({u"shops"_s, shopId, collection});
}

CloudPath returnPath(const QString &shopId, const QString &id)
{
    return CloudPath::fromSegments({u"shops"_s, shopId, u"returns"_s, id});
}

// Has no filter, so the limit alone bounds the read, and picking out the period is left to the
// caller or to the journal rule.
CloudQuery whole(const CloudPath &collection)
{
    return CloudQuery::collection(collection).limit(Reader::kDocumentLimit);
}

// The returned cost of each named return: a sale's returns come after it, so one query from the
// period's start finds them; one that escaped it (a till's clock set back, the query's limit) is
// read by its id.
QCoro::Task<QHash<QString, double>> returnedCosts(Context context, QString shopId, Timestamp start,
                                                  QStringList returnIds)
{
    QHash<QString, double> costs;
    // A period whose sales name no returns costs no query.
    if (returnIds.isEmpty())
        co_return costs;
    // The by-value `context` keeps its share of the database for the coroutine's life, so the
    // reference given to the reader stays valid across the awaits.
    Reader reader(*context.database);
    // There is no upper bound by the period's end: a sale of 31 January returned on 3 February
    // already stores the reduced cost, so January's report must find that later return too.
    const CloudQuery later = CloudQuery::collection(shopCollection(shopId, u"returns"_s))
                                 .where(u"createdAt", FilterOp::GreaterOrEqual, QVariant::fromValue(start))
                                 .limit(Reader::kDocumentLimit);
    const SourceDocuments found = co_await reader.read(later);
    // The query also brings returns of sales outside this read; only the named ones are kept.
    const QSet<QString> wanted(returnIds.begin(), returnIds.end());
    for (const DocumentSnapshot &ret : found.docs) {
        if (wanted.contains(ret.id()))
            costs.insert(ret.id(), ledger_journal::returnedCostOf(ret));
    }
    for (const QString &id : std::as_const(returnIds)) {
        // Skips the returns found above and also an id listed twice, since the first pass over it
        // has stored its cost.
        if (costs.contains(id))
            continue;
        const CloudPath path = returnPath(shopId, id);
        const DocumentSnapshot ret = co_await context.database->get(path);
        // A return that no longer exists adds nothing back. Its 0 is stored all the same, so a
        // repeated id is not fetched again.
        costs.insert(id, ret.exists() ? ledger_journal::returnedCostOf(ret) : 0.0);
    }
    co_return costs;
}

QList<QueryFilter> deliveredOnly()
{
    return {QueryFilter{FieldPath::parse(u"status"), FilterOp::Equal, u"delivered"_s}};
}

// Both ends belong to the period, matching the inclusive bounds of the date filters in the
// queries.
bool inPeriod(Timestamp at, Timestamp start, Timestamp end)
{
    return at >= start && at <= end;
}

} // namespace

// Goes over the sales twice: first to gather the return ids of them all, so that one lookup serves
// the whole period, then to post.
QCoro::Task<bool> sales(Context context, QString shopId, Timestamp start, Timestamp end, JournalSink &sink)
{
    Reader reader(*context.database);
    const SourceDocuments found = co_await reader.readPeriod(shopId, u"sales"_s, u"createdAt"_s, start, end);
    QStringList returnIds;
    for (const DocumentSnapshot &sale : found.docs)
        returnIds += ledger_journal::returnIdsOf(sale);
    // Awaited before the first line is posted, so a failed read of the returns leaves the sink as
    // this step found it.
    const QHash<QString, double> returned = co_await returnedCosts(context, shopId, start, returnIds);
    for (const DocumentSnapshot &sale : found.docs) {
        double returnedCost = 0;
        for (const QString &id : ledger_journal::returnIdsOf(sale))
            returnedCost += returned.value(id);
        // A sale that stores a cost of 70 after returns of 20 and 10 is posted with a returned
        // cost of 30, which makes its cost as sold 100.
        ledger_journal::postSale(sale, returnedCost, sink);
    }
    co_return found.limitReached;
}

// The period is that of the order's creation, not of its delivery: an order created on 30 January
// and delivered on 2 February is gathered by January's read.
QCoro::Task<bool> onlineOrders(Context context, QString shopId, Timestamp start, Timestamp end, JournalSink &sink)
{
    Reader reader(*context.database);
    const QList<QueryFilter> delivered = deliveredOnly();
    const SourceDocuments found =
        co_await reader.readPeriod(shopId, u"online_orders"_s, u"createdAt"_s, start, end, delivered);
    for (const DocumentSnapshot &order : found.docs)
        ledger_journal::postOnlineOrder(order, context.dollarRate, sink);
    co_return found.limitReached;
}

QCoro::Task<bool> expenses(Context context, QString shopId, Timestamp start, Timestamp end, JournalSink &sink)
{
    Reader reader(*context.database);
    // A collection group spans the shops, so the `shopId` filter is what keeps other shops'
    // expenses out of these books.
    const CloudQuery everywhere = CloudQuery::collectionGroup(u"expenses")
                                      .where(u"shopId", FilterOp::Equal, shopId)
                                      .where(u"date", FilterOp::GreaterOrEqual, QVariant::fromValue(start))
                                      .where(u"date", FilterOp::LessOrEqual, QVariant::fromValue(end))
                                      .limit(Reader::kDocumentLimit);
    const SourceDocuments found = co_await reader.read(everywhere);
    for (const DocumentSnapshot &expense : found.docs)
        ledger_journal::postExpense(expense, sink);
    co_return found.limitReached;
}

QCoro::Task<bool> purchaseOrders(Context context, QString shopId, Timestamp start, Timestamp end, JournalSink &sink)
{
    Reader reader(*context.database);
    // Read without a status filter: cancelled orders are dropped by the journal rule, yet they
    // still count towards the limit.
    const SourceDocuments found = co_await reader.readPeriod(shopId, u"purchase_orders"_s, u"orderDate"_s, start, end);
    for (const DocumentSnapshot &order : found.docs)
        ledger_journal::postPurchaseOrder(order, sink);
    co_return found.limitReached;
}

// A return is gathered by its own date, whatever the date of its sale. It is the counterpart of
// the cost that sales() adds back: 100 posted as sold and 30 taken back leave the 70 the sale
// stores, so dropping either step upsets the cost.
QCoro::Task<bool> returns(Context context, QString shopId, Timestamp start, Timestamp end, JournalSink &sink)
{
    Reader reader(*context.database);
    const SourceDocuments found = co_await reader.readPeriod(shopId, u"returns"_s, u"createdAt"_s, start, end);
    for (const DocumentSnapshot &ret : found.docs)
        ledger_journal::postReturn(ret, sink);
    co_return found.limitReached;
}

QCoro::Task<bool> cashDrawer(Context context, QString shopId, Timestamp start, Timestamp end,
                             ledger_journal::CashMovementScope scope, JournalSink &sink)
{
    Reader reader(*context.database);
    const CloudPath sessionsPath = shopCollection(shopId, u"cashDrawerSessions"_s);
    // A session opened before the period may still have been open in it; one that ended before
    // its start is left out below.
    const CloudQuery startedByEnd = CloudQuery::collection(sessionsPath)
                                        .where(u"startedAt", FilterOp::LessOrEqual, QVariant::fromValue(end))
                                        .limit(Reader::kDocumentLimit);
    const SourceDocuments sessions = co_await reader.read(startedByEnd);
    bool limit = sessions.limitReached;
    for (const DocumentSnapshot &session : sessions.docs) {
        // A session without `endedAt` is taken as still open and is kept, as is one that ended
        // exactly at the period's start.
        const std::optional<Timestamp> ended = Reader::date(session, u"endedAt");
        if (ended && *ended < start)
            continue;
        // Dereferenced unchecked on the strength of the query, which matched the session by its
        // `startedAt`.
        const Timestamp sessionStart = *Reader::date(session, u"startedAt");
        const CloudQuery ofSession = whole(sessionsPath.child(session.id()).child(u"cashMovements"_s));
        const SourceDocuments movements = co_await reader.read(ofSession);
        // Each session's query has its own limit; one that is reached anywhere marks the whole
        // step.
        limit = limit || movements.limitReached;
        for (const DocumentSnapshot &movement : movements.docs) {
            const Timestamp at = ledger_journal::movementDate(movement, sessionStart);
            // A session that overlaps the period may hold movements outside it. For a February
            // report on a session open from 31 January 20:00 to 1 February 02:00, a movement at
            // 23:00 is left out and one at 01:00 is posted.
            if (inPeriod(at, start, end))
                ledger_journal::postCashMovement(movement, session.id(), at, scope, sink);
        }
    }
    co_return limit;
}

QCoro::Task<bool> ownerTransactions(Context context, QString shopId, Timestamp start, Timestamp end, JournalSink &sink)
{
    Reader reader(*context.database);
    const CloudQuery all = whole(shopCollection(shopId, u"owner_transactions"_s));
    const SourceDocuments found = co_await reader.read(all);
    for (const DocumentSnapshot &transaction : found.docs) {
        const std::optional<Timestamp> at = ledger_journal::ownerTransactionDate(transaction);
        // A transaction without a readable date cannot be placed in a period and is passed over
        // without failing the step.
        if (at && inPeriod(*at, start, end))
            ledger_journal::postOwnerTransaction(transaction, *at, sink);
    }
    // The limit applies to the whole collection, so it can be reached even when few transactions
    // fall in the period.
    co_return found.limitReached;
}

QCoro::Task<bool> openingBalances(Context context, QString shopId, Timestamp start, Timestamp end, JournalSink &sink)
{
    Reader reader(*context.database);
    const CloudQuery all = whole(shopCollection(shopId, u"clients"_s));
    const SourceDocuments found = co_await reader.read(all);
    // Clients are handed over unfiltered with both ends of the period, because the rule itself
    // leaves out the later ones and sets the date.
    for (const DocumentSnapshot &client : found.docs)
        ledger_journal::postOpeningBalance(client, start, end, sink);
    co_return found.limitReached;
}

} // namespace norvale::ledger_sources
