#pragma once

#include "features/cash_drawer/domain/cash_movement.h"
#include "features/returns/domain/return_transaction.h"
#include "features/sales/domain/sale.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace norvale {

class CashMovementRepository;
class Clock;
class ProviderContainer;
class ReturnRepository;
class SalesRepository;

// What one employee report is about: the employee, the shop and the range. Two keys with the same
// four values are the same report.
struct EmployeeReportKey {
    QString employeeId;
    QDateTime endDate;
    QString shopId;
    QDateTime startDate;

    friend bool operator==(const EmployeeReportKey &, const EmployeeReportKey &) = default;
};

// Where the three lists of a report come from.
struct EmployeeReportSources {
    std::shared_ptr<SalesRepository> sales;
    std::shared_ptr<ReturnRepository> returns;
    std::shared_ptr<CashMovementRepository> cashMovements;

    // The container's sales, return and cash movement repositories.
    static EmployeeReportSources from(ProviderContainer &container);
};

// The three lists of a report, each read anew at every call: a report opened again, even for the
// same range, shows the sales made since. Ranges end at the Iraq midnight after the end's Iraq
// calendar day, for the three alike.
// The employee's sales of the range, newest first (SalesRepository::getSalesForDateRange).
QCoro::Task<QList<Sale>> salesByEmployeeProvider(EmployeeReportSources sources, EmployeeReportKey key);
// The returns the employee processed in the range, newest first; never throws.
QCoro::Task<QList<ReturnTransaction>> returnsByEmployeeProvider(EmployeeReportSources sources, EmployeeReportKey key);
// The cash movements recorded under the employee's id in the range, from this machine's store
// only, newest first. Movements under another id ("system", "online_order") are never the
// employee's.
QList<CashMovement> cashMovementsByEmployeeProvider(const CashMovementRepository &movements, const EmployeeReportKey &key);

// The report's figures.
struct EmployeeReportStatistics {
    int salesCount = 0;
    double revenue = 0;
    double averageSale = 0;
    int returnsCount = 0;
    double refundedTotal = 0;
    int cashMovementCount = 0;
    // Money in less money out: each movement counts with the sign its type gives it.
    double cashNet = 0;

    static EmployeeReportStatistics compute(const QList<Sale> &sales, const QList<ReturnTransaction> &returns,
                                            const QList<CashMovement> &cash);
};

// One report's lists while the screen that asked for it shows: the sales (loading, then the
// list or an error), the returns and the cash movements (empty until they arrive; a failure
// leaves them empty). Destroyed with its screen, so nothing is kept for the next opening.
class EmployeeSalesReport : public QObject {
    Q_OBJECT
public:
    enum class Status { loading, data, error };

    EmployeeSalesReport(EmployeeReportSources sources, EmployeeReportKey key, QObject *parent = nullptr);

    const EmployeeReportKey &key() const { return m_key; }
    Status salesStatus() const { return m_salesStatus; }
    const QList<Sale> &sales() const { return m_sales; }
    const QList<ReturnTransaction> &returns() const { return m_returns; }
    const QList<CashMovement> &cashMovements() const { return m_cash; }
    bool isSettled() const { return m_salesStatus != Status::loading && m_returnsSettled; }
    EmployeeReportStatistics statistics() const { return EmployeeReportStatistics::compute(m_sales, m_returns, m_cash); }

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> loadSales(QPointer<EmployeeSalesReport> self, EmployeeReportSources sources,
                                       EmployeeReportKey key);
    static QCoro::Task<void> loadReturns(QPointer<EmployeeSalesReport> self, EmployeeReportSources sources,
                                         EmployeeReportKey key);

    EmployeeReportKey m_key;
    Status m_salesStatus = Status::loading;
    bool m_returnsSettled = false;
    QList<Sale> m_sales;
    QList<ReturnTransaction> m_returns;
    QList<CashMovement> m_cash;
};

} // namespace norvale
