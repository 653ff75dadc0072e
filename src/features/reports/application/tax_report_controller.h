#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/providers/provider_container.h"
#include "features/categories/domain/category.h"
#include "features/installments/domain/installment_payment.h"
#include "features/online_store/domain/online_order.h"
#include "features/products/domain/product.h"
#include "features/reports/application/report_load_sequence.h"
#include "features/reports/domain/tax_report_state.h"
#include "features/returns/domain/return_transaction.h"
#include "features/sales/domain/sale.h"

#include <QCoroTask>
#include <QDate>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class FinancialFactsService;

// The sales-and-tax report of one shop, the one handed to the tax office: the period's invoices,
// its sales before and after discounts, the tax they carried and the tax their refunds gave back,
// the sales by how they were paid, by category and by day, and beside them the instalment
// payments received. The period is read through loadSalesPeriod and every sale divided by the
// payment split, so each figure is the other reports' figure of the same period. It only reads.
class TaxReportController : public QObject {
    Q_OBJECT
public:
    struct Sources {
        std::shared_ptr<const FinancialFactsService> facts;
        std::function<QCoro::Task<QList<Product>>(QString)> products;
        // The shop's categories as this machine holds them.
        std::function<QList<Category>(QString)> categories;
        std::function<QCoro::Task<QList<InstallmentPayment>>(QString, Timestamp, Timestamp)> installmentPayments;
        // The current shop's tax rate in percent; none while that shop is not loaded.
        std::function<std::optional<double>(const QString &shopId)> taxRate;
        std::shared_ptr<const Clock> clock;
    };

    // What one report is computed from.
    struct Inputs {
        QList<Sale> sales;
        // Of every status: only delivered orders count.
        QList<OnlineOrder> orders;
        QList<ReturnTransaction> returns;
        QList<Product> products;
        QList<Category> categories;
        // The shop's rate in percent; tax applies only above 0.
        double taxRate = 0;
        // The dollar rate for records that stored none.
        double currentRate = 0;
        bool fromThisMachineOnly = false;
    };

    // Starts on the 30 Iraq days up to today, without a report: the screen asks for its month.
    TaxReportController(QString shopId, Sources sources, QObject *parent = nullptr);
    ~TaxReportController() override;

    const TaxReportState &state() const { return m_state; }

    // The Iraq days of the instants `startDate` and `endDate` (the state's when absent), both
    // whole, the start capped at 365 days before the end's day. Completes once the state is
    // published; never fails.
    QCoro::Task<void> loadReport(std::optional<QDateTime> startDate = std::nullopt,
                                 std::optional<QDateTime> endDate = std::nullopt);
    // The Iraq calendar days `first` to `last`, as a date picker gives them.
    QCoro::Task<void> loadDays(QDate first, QDate last);
    // The first Iraq day of this month to the end of today.
    QCoro::Task<void> loadThisMonth();
    // The first Iraq day of this quarter (January, April, July or October) to the end of today.
    QCoro::Task<void> loadThisQuarter();

    static TaxReportModel buildReport(const Inputs &inputs);
    // The tax part of a tax-inclusive amount at `rate` percent; 0 when the rate is not above 0.
    static double taxPartOf(double amount, double rate);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(TaxReportState state);
    QDate today() const;

    QString m_shopId;
    Sources m_sources;
    TaxReportState m_state;
    ReportLoadSequence m_loads;
};

// One controller per shop, kept for the run: a screen opened again first shows the last report.
extern const ProviderFamily<TaxReportController, QString> taxReportControllerProvider;

} // namespace norvale
