#pragma once

#include "core/data/decoded_box_index.h"
#include "features/clients/domain/client_transaction.h"
#include "features/sales/domain/sale.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace norvale {

class CashMovementRepository;
class LocalStorageService;
class ProviderContainer;
class SalesRepository;

// The statement's period: whole Iraq days from `first` to `last`, both included.
struct StatementPeriod {
    QDate first;
    QDate last;
    friend bool operator==(const StatementPeriod &, const StatementPeriod &) = default;
};

// A client's statement rows: the client's sales, the client's payments booked through the cash
// drawer (client payments and installment payments both: each lowers the debt), and the opening
// balance, each with the running balance after it over the client's whole history, newest first.
// Each client screen keeps one, with its statement period: the client management screen one for
// all its clients, the customer hub one for its client.
class ClientTransactionHistory {
public:
    struct Options {
        // The sale total inside a sale's description: "1,250,000 د.ع" (grouped) or "1250000 د.ع".
        bool groupedSaleTotals = true;
    };
    static Options managementScreen() { return Options{false}; }
    static Options customerHub() { return Options{true}; }

    static inline const QString kFailure = QStringLiteral("صار خطأ — حاول مرة ثانية");

    ClientTransactionHistory(LocalStorageService &local, SalesRepository &sales, CashMovementRepository &cash,
                             Options options);
    ~ClientTransactionHistory();
    // Over the container's local store, sales repository and cash movement repository.
    static std::unique_ptr<ClientTransactionHistory> create(ProviderContainer &container, Options options);

    const std::optional<StatementPeriod> &statementPeriod() const { return m_period; }
    void setStatementPeriod(StatementPeriod period) { m_period = period; }
    const Options &options() const { return m_options; }

    // The rows of the client in the shop, newest first; with a statement period, only the rows
    // dated inside it (read once all loads are done), each keeping its whole-history balance.
    // When this machine holds no sale of the client, the cloud's are fetched and stored here; a
    // failed cloud read leaves the list without sales, a failed client read without the opening
    // row. Any other failure throws AppError with kFailure.
    QCoro::Task<QList<ClientTransaction>> _getClientTransactions(QString clientId, QString shopId);

    // "مبيعات - فاتورة #<id> (<total> د.ع - <status>)"
    static QString saleDescription(const Sale &sale, bool groupedTotal);
    // Oldest first by date, the running balance filled in, then newest first.
    static QList<ClientTransaction> withRunningBalance(QList<ClientTransaction> rows);
    // The rows dated from the start of the period's first Iraq day to the end of its last.
    static QList<ClientTransaction> inPeriod(const QList<ClientTransaction> &rows, const StatementPeriod &period);

private:
    QList<Sale> localSalesOf(const QString &shopId, const QString &clientId) const;
    QList<ClientTransaction> paymentRowsOf(const QString &shopId, const QString &clientId) const;
    std::optional<ClientTransaction> openingRowOf(const QString &shopId, const QString &clientId) const;
    const DecodedBoxIndex<Sale> &decodedSales() const;

    LocalStorageService &m_local;
    SalesRepository &m_sales;
    CashMovementRepository &m_cash;
    Options m_options;
    std::optional<StatementPeriod> m_period;
    mutable std::unique_ptr<DecodedBoxIndex<Sale>> m_decodedSales;
};

} // namespace norvale
