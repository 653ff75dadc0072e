#pragma once

#include "features/clients/domain/client_transaction.h"
#include "features/sales/domain/sale.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace norvale {

class ClientRepository;
class LocalStorageService;
class ProviderContainer;
class SalesRepository;

// The statement's period: whole Iraq days from `first` to `last`, both included.
struct StatementPeriod {
    QDate first;
    QDate last;
    friend bool operator==(const StatementPeriod &, const StatementPeriod &) = default;
};

// A client's statement rows: every record that moves the client's debt — the sales with their
// dues, the client's payment documents (cash, installments, debts paid by card, plan write-offs)
// and the opening balance — each with the running balance after it over the client's whole
// history, newest first. With every part read, the newest balance is the client's debt. Each
// client screen keeps one, with its statement period: the client management screen one for all
// its clients, the customer hub one for its client.
class ClientTransactionHistory {
public:
    struct Options {
        // The sale total inside a sale's description: "1,250,000 د.ع" (grouped) or "1250000 د.ع".
        bool groupedSaleTotals = true;
    };
    static Options managementScreen() { return Options{false}; }
    static Options customerHub() { return Options{true}; }

    static inline const QString kFailure = QStringLiteral("صار خطأ — حاول مرة ثانية");

    static inline const QString kUnreadSales = QStringLiteral("⚠️ ما انقرت مبيعات الزبون من السحابة — الأرصدة ناقصة");
    static inline const QString kUnreadPayments = QStringLiteral("⚠️ ما انقرت دفعات الزبون من السحابة — الأرصدة ناقصة");
    static inline const QString kUnreadBoth =
        QStringLiteral("⚠️ ما انقرت مبيعات ودفعات الزبون من السحابة — الأرصدة ناقصة");

    ClientTransactionHistory(LocalStorageService &local, SalesRepository &sales, ClientRepository &clients,
                             Options options);
    ~ClientTransactionHistory();
    // Over the container's local store, sales repository and client repository.
    static std::unique_ptr<ClientTransactionHistory> create(ProviderContainer &container, Options options);

    const std::optional<StatementPeriod> &statementPeriod() const { return m_period; }
    void setStatementPeriod(StatementPeriod period) { m_period = period; }
    const Options &options() const { return m_options; }

    // The rows of the client in the shop, newest first; with a statement period, only the rows
    // dated inside it (read once all loads are done), each keeping its whole-history balance.
    // The sales and payments are this machine's together with the cloud's (the cloud's sales not
    // held here are stored). When the cloud can't be read (offline included) the list leads with
    // a kUnread row naming the part it lacks (kUnreadSales, kUnreadPayments, kUnreadBoth); a
    // failed client read leaves it without the opening row. Any other failure throws AppError
    // with kFailure.
    QCoro::Task<QList<ClientTransaction>> _getClientTransactions(QString clientId, QString shopId);

    // "مبيعات - فاتورة #<id> (<total> د.ع - <status>)"
    static QString saleDescription(const Sale &sale, bool groupedTotal);
    // Oldest first by date, the running balance filled in, then newest first.
    static QList<ClientTransaction> withRunningBalance(QList<ClientTransaction> rows);
    // The rows dated from the start of the period's first Iraq day to the end of its last.
    static QList<ClientTransaction> inPeriod(const QList<ClientTransaction> &rows, const StatementPeriod &period);

private:
    // One part of the history: this machine's records with the cloud's, `complete` when the
    // cloud's were read.
    template<typename T>
    struct Part {
        QList<T> items;
        bool complete = true;
    };
    QCoro::Task<Part<Sale>> salesOf(QString shopId, QString clientId);
    QCoro::Task<Part<ClientTransaction>> paymentRowsOf(QString shopId, QString clientId);
    std::optional<ClientTransaction> openingRowOf(const QString &shopId, const QString &clientId) const;

    LocalStorageService &m_local;
    SalesRepository &m_sales;
    ClientRepository &m_clients;
    Options m_options;
    std::optional<StatementPeriod> m_period;
};

} // namespace norvale
