#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/clients/domain/client.h"
#include "features/purchase_orders/domain/purchase_order.h"
#include "features/reports/application/report_load_sequence.h"
#include "features/reports/domain/aged_report_model.h"
#include "features/sales/domain/sale.h"
#include "features/suppliers/domain/supplier.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

// The aged report on show: its accounts once made, the run's flags, the mode and the as-of
// instant. A failed run keeps the previous report behind the error.
struct AgedReportState {
    static inline const QString kReceivables = QStringLiteral("receivables");
    static inline const QString kPayables = QStringLiteral("payables");

    std::optional<AgedReportData> data;
    bool isLoading = false;
    std::optional<QString> errorMessage;
    QString reportType = kReceivables;
    QDateTime asOfDate;
};

// Ages what the clients owe the shop (receivables) or what the shop owes its suppliers
// (payables) on an as-of instant, from this machine's records and the sales of the 730 days
// before it.
//
// An account's balance is spread over its unpaid documents, newest first, since payments settle
// the oldest debts first: each sale of a client gives its unpaid part, max(due - refunded, 0);
// each non-cancelled order of a supplier max(total - paid, 0); each part goes into the bucket of
// its document's age until the balance is used up. What the documents do not explain goes into
// the bucket of one document: a client's oldest sale with something due, else its newest sale; a
// supplier's oldest order not paid in full, else its oldest order; current for an account without
// documents. Documents dated after the as-of instant explain nothing. The balances are today's:
// the records keep no past balances.
//
// Runs may overlap (a type tapped or a date picked while one runs): only the latest run
// publishes, so an older mode's or date's figures never show under the newer one.
class AgedReportController : public QObject {
    Q_OBJECT
public:
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static constexpr qint64 kWindowDays = 730;

    // Where the report reads; each may throw, which ends the run in the error.
    struct Sources {
        std::shared_ptr<const Clock> clock;
        // The shop's primary currency; none without a shop record.
        std::function<QCoro::Task<std::optional<QString>>(QString shopId)> shopCurrency;
        std::function<QList<Client>(QString shopId)> clients;
        std::function<QCoro::Task<QList<Sale>>(QString shopId, QDateTime start, QDateTime end)> sales;
        std::function<QCoro::Task<QList<Supplier>>(QString shopId)> suppliers;
        std::function<QList<PurchaseOrder>(QString shopId)> purchaseOrders;
    };

    explicit AgedReportController(Sources sources, QObject *parent = nullptr);

    // Receivables as of the end of today's Iraq day, no report yet.
    static AgedReportState build(const Clock &clock);

    const AgedReportState &state() const { return m_state; }

    QCoro::Task<void> generateAgedReport(QDateTime asOfDate, QString reportType, QString shopId);
    void setAsOfDate(QDateTime date);
    void setReportType(QString type);

    QCoro::Task<QList<AgingEntry>> _calculateReceivables(QString shopId, QDateTime asOfDate);
    QCoro::Task<QList<AgingEntry>> _calculatePayables(QString shopId, QDateTime asOfDate);

    // The ageing itself, over records already read; entries whose four amounts are 0 left out,
    // the largest total first.
    static QList<AgingEntry> ageReceivables(const QList<Client> &clients, const QList<Sale> &sales,
                                            const QDateTime &asOfDate);
    static QList<AgingEntry> agePayables(const QList<Supplier> &suppliers, const QList<PurchaseOrder> &orders,
                                         const QDateTime &asOfDate);
    // Whole 24-hour days from `document` to `asOf`, truncated toward zero.
    static qint64 daysBetween(const QDateTime &document, const QDateTime &asOf);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(AgedReportState state);

    Sources m_sources;
    AgedReportState m_state;
    ReportLoadSequence m_runs;
};

// One controller per opening of the screen: the screen that reads it drops it when it closes, so
// the next opening starts from the initial state.
extern const Provider<AgedReportController> agedReportControllerProvider;

} // namespace norvale
