/*
 * Builds a client's statement by merging local and cloud records into dated rows that raise or
 * lower the debt. Sales are loaded first, then payments, then the opening balance; the rows are
 * sorted, given running balances and only then cut to the chosen period. A failed cloud read
 * doesn't stop the work: the loader marks its part incomplete, and a warning row goes on top at
 * the end. Sales fetched from the cloud are also saved locally, while fetched payments are used
 * only for the result.
 */
#include "features/clients/application/client_transaction_history.h"

#include "core/base/app_error.h"
#include "core/base/timestamp.h"
#include "core/providers/provider_container.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "features/clients/data/client_repository.h"
#include "features/sales/data/sales_repository.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/utils/shop_date_utils.h"
#include "features/clients/data/client_local_records.h"
#include "features/sales/data/sale_local_records.h"

#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcClientHistory, "norvale.clients.history")

namespace norvale {

namespace {

QDateTime iraqTimeOf(const Timestamp &instant)
{
    return ShopDateUtils::toIraqTime(instant.toDateTime());
}

// The amount is what the sale left owing, not its total: a sale of 100,000 with 60,000 due adds
// 60,000. A fully paid sale gives a row of 0, which leaves the balance unchanged.
ClientTransaction saleRow(const Sale &sale, bool grouped)
{
    ClientTransaction row;
    row.type = ClientTransaction::kSale;
    row.date = iraqTimeOf(sale.createdAt);
    row.amount = sale.dueInPrimaryCurrency;
    row.description = ClientTransactionHistory::saleDescription(sale, grouped);
    row.referenceId = sale.id;
    return row;
}

} // namespace

// The three services are kept by reference and must outlive this object, which in turn must
// outlive any load still running, since the coroutines use its members after they resume.
ClientTransactionHistory::ClientTransactionHistory(LocalStorageService &local, SalesRepository &sales,
                                                   ClientRepository &clients, Options options)
    : m_local(local), m_sales(sales), m_clients(clients), m_options(options)
{
}

ClientTransactionHistory::~ClientTransactionHistory() = default;

std::unique_ptr<ClientTransactionHistory> ClientTransactionHistory::create(ProviderContainer &container, Options options)
{
    return std::make_unique<ClientTransactionHistory>(*container.read(localStorageServiceProvider),
                                                      *container.read(salesRepositoryProvider),
                                                      *container.read(clientRepositoryProvider), options);
}

QString ClientTransactionHistory::saleDescription(const Sale &sale, bool groupedTotal)
{
    const QString total = groupedTotal ? IraqiFormatter::formatIqd(sale.totalInPrimaryCurrency)
                                       : number_text::fixed(sale.totalInPrimaryCurrency, 0) + u" د.ع"_s;
    // A due of up to 0.01 counts as fully paid, so a rounding remainder such as 0.005 doesn't make
    // a settled sale look open.
    const QString status = sale.dueInPrimaryCurrency <= 0.01 ? u"مدفوع بالكامل"_s : u"مدفوع جزئياً"_s;
    return u"مبيعات - فاتورة #"_s + sale.id.value_or(u"غير محدد"_s) + u" ("_s + total + u" - "_s + status + u')';
}

QList<ClientTransaction> ClientTransactionHistory::withRunningBalance(QList<ClientTransaction> rows)
{
    // The sort is stable, so rows of the same instant keep the order they came in, and their
    // balances don't vary between calls.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ClientTransaction &a, const ClientTransaction &b) { return a.date < b.date; });
    double sum = 0;
    for (ClientTransaction &row : rows) {
        // Amounts are signed, so a plain sum is enough: an opening 50,000, a sale of 30,000 and a
        // payment of -20,000 give 50,000, 80,000 and 60,000.
        sum += row.amount;
        row.balance = sum;
    }
    // Reversed only once the sums are done, as each balance builds on the older rows.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

QList<ClientTransaction> ClientTransactionHistory::inPeriod(const QList<ClientTransaction> &rows,
                                                            const StatementPeriod &period)
{
    // Iraq days, whatever the machine's zone: the first day's midnight to the next day's after the last.
    const QDateTime from = ShopDateUtils::startOfDayIraq(period.first);
    const QDateTime until = ShopDateUtils::startOfDayIraq(period.last.addDays(1));
    QList<ClientTransaction> kept;
    for (const ClientTransaction &row : rows) {
        // The end is exclusive: a period from the 5th to the 5th keeps a row at 23:59 on the 5th
        // and drops one at 00:00 on the 6th. A last day before the first keeps nothing.
        if (row.date >= from && row.date < until)
            kept.append(row);
    }
    return kept;
}

// The ids are taken by value, as are those of the other coroutines here, because a reference could
// dangle once the caller's arguments are gone and the task resumes.
QCoro::Task<ClientTransactionHistory::Part<Sale>> ClientTransactionHistory::salesOf(QString shopId, QString clientId)
{
    Part<Sale> part;
    part.items = m_sales.localSalesOfClient(shopId, clientId);
    QSet<QString> held;
    for (const Sale &sale : part.items)
        held.insert(sale.id.value_or(QString()));
    // This machine may hold only part of the client's sales: the cloud is asked every time.
    QList<Sale> fetched;
    // Only the cloud read is inside the try. Its failure leaves the local sales standing, whereas
    // an exception from saving below goes on to the caller and isn't mistaken for an unreachable
    // cloud.
    try {
        fetched = co_await m_sales.getSalesByClientId(shopId, clientId);
    } catch (const std::exception &e) {
        qCInfo(lcClientHistory) << "the client's sales could not be read from the cloud:" << e.what();
        part.complete = false;
    }
    for (const Sale &sale : fetched) {
        // The local copy wins over the cloud's when both have the same id. A cloud sale without an
        // id can't be matched, so it is skipped rather than risk counting it twice.
        if (!sale.id || held.contains(*sale.id))
            continue;
        SaleLocalRecords(m_local).saveSale(shopId, sale);
        // Noted at once, so an id repeated within the fetched list is added only once.
        held.insert(*sale.id);
        part.items.append(sale);
    }
    co_return part;
}

QCoro::Task<ClientTransactionHistory::Part<ClientTransaction>> ClientTransactionHistory::paymentRowsOf(QString shopId,
                                                                                                       QString clientId)
{
    QList<ClientRepository::PaymentRecord> payments = m_clients.localPayments(shopId, clientId);
    Part<ClientTransaction> part;
    // Ids of the local payments, so a payment found in both places lowers the debt once.
    QSet<QString> held;
    for (const ClientRepository::PaymentRecord &p : payments)
        held.insert(p.id);
    try {
        const QList<ClientRepository::PaymentRecord> cloud = co_await m_clients.cloudPayments(shopId, clientId);
        for (const ClientRepository::PaymentRecord &p : cloud) {
            if (!held.contains(p.id))
                payments.append(p);
        }
    } catch (const std::exception &e) {
        qCInfo(lcClientHistory) << "the client's payments could not be read from the cloud:" << e.what();
        part.complete = false;
    }
    for (const ClientRepository::PaymentRecord &p : payments) {
        // Written as a negation so that NaN is dropped along with zero and negative amounts; a NaN
        // would spoil every later balance.
        if (!(p.amount > 0))
            continue;
        ClientTransaction row;
        row.type = ClientTransaction::kPayment;
        row.date = iraqTimeOf(p.paidAt);
        // Negative because a payment lowers the debt: 25,000 paid becomes -25,000.
        row.amount = -p.amount;
        // The notes a payment was given; the repository's own English default says nothing.
        const QString notes = p.notes.value_or(QString()).trimmed();
        // Blank notes and the default ones count as none, and the row then shows just its general
        // label.
        const bool told = !notes.isEmpty() && notes != ClientRepository::kDefaultPaymentNotes;
        // Drawer payments keep the cash label in front of the notes; for others the notes stand
        // alone.
        if (p.intoDrawer)
            row.description = told ? u"دفعة نقدية - "_s + notes : u"دفعة نقدية"_s;
        else
            row.description = told ? notes : u"دفعة"_s;
        row.referenceId = p.id;
        part.items.append(row);
    }
    co_return part;
}

std::optional<ClientTransaction> ClientTransactionHistory::openingRowOf(const QString &shopId,
                                                                        const QString &clientId) const
{
    std::optional<Client> client;
    try {
        client = ClientLocalRecords(m_local).getClient(shopId, clientId);
    } catch (const std::exception &e) {
        // The statement is still worth showing without its opening row.
        qCWarning(lcClientHistory) << "the client could not be read for its opening balance:" << e.what();
        return std::nullopt;
    }
    // Only a positive opening debt makes a row; zero or less gives none, as does a client not
    // found locally.
    if (!client || client->initialDebtInPrimaryCurrency <= 0)
        return std::nullopt;
    ClientTransaction row;
    row.type = ClientTransaction::kOpeningBalance;
    // Dated by the client's creation, so it sorts among the other rows by that time and isn't
    // forced to be the oldest.
    row.date = iraqTimeOf(client->createdAt);
    row.amount = client->initialDebtInPrimaryCurrency;
    const QString details = client->openingBalanceDetails.value_or(QString()).trimmed();
    row.description = details.isEmpty() ? u"رصيد سابق"_s : u"رصيد سابق — "_s + details;
    row.referenceId = client->id.value_or(clientId);
    return row;
}

QCoro::Task<QList<ClientTransaction>> ClientTransactionHistory::_getClientTransactions(QString clientId,
                                                                                      QString shopId)
{
    QList<ClientTransaction> rows;
    bool salesRead = true;
    bool paymentsRead = true;
    try {
        const Part<Sale> sales = co_await salesOf(shopId, clientId);
        salesRead = sales.complete;
        for (const Sale &sale : sales.items) {
            // Dropped only when total, paid and due are all zero or less. A sale of 50,000 paid in
            // full has a due of 0 but stays, because its total is positive.
            if (sale.totalInPrimaryCurrency <= 0 && sale.paidInPrimaryCurrency <= 0 && sale.dueInPrimaryCurrency <= 0)
                continue;
            rows.append(saleRow(sale, m_options.groupedSaleTotals));
        }
        const Part<ClientTransaction> payments = co_await paymentRowsOf(shopId, clientId);
        paymentsRead = payments.complete;
        rows += payments.items;
        if (std::optional<ClientTransaction> opening = openingRowOf(shopId, clientId))
            rows.append(*opening);
    } catch (const std::exception &e) {
        qCWarning(lcClientHistory) << "the client's transactions could not be read:" << e.what();
        // Whatever standard exception ends a load, the caller gets the one message meant for the
        // user, and the cause stays in the log.
        throw AppError(kFailure);
    }
    if (!rows.isEmpty()) {
        // Balances come before the period cut, so the kept rows still count what lies outside it:
        // with an opening 50,000 in January and a sale of 30,000 in March, a March statement shows
        // 80,000.
        rows = withRunningBalance(std::move(rows));
        // The period is read now, after the loads: one chosen meanwhile applies.
        if (m_period)
            rows = inPeriod(rows, *m_period);
    }
    // A part that could not be read is said, never left to look like a smaller debt or a credit.
    if (!salesRead || !paymentsRead) {
        // Added after the balances and the cut, so it takes no part in the sums, can't be dropped
        // by the period, and appears even when there are no other rows.
        ClientTransaction unread;
        unread.type = ClientTransaction::kUnread;
        unread.date = ShopDateUtils::toIraqTime(QDateTime::currentDateTimeUtc());
        unread.description = !salesRead && !paymentsRead ? kUnreadBoth : !salesRead ? kUnreadSales : kUnreadPayments;
        rows.prepend(unread);
    }
    co_return rows;
}

} // namespace norvale
