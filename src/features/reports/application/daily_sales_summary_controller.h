#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/providers/provider_container.h"
#include "features/cash_drawer/domain/cash_drawer_session.h"
#include "features/cash_drawer/domain/cash_movement.h"
#include "features/installments/domain/installment_payment.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/payment_split.h"
#include "features/reports/application/report_load_sequence.h"
#include "features/reports/domain/daily_sales_summary.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace norvale {

class CashDrawerRepository;
class InstallmentRepository;
class LocalStorageService;

// A shop's figures of one Iraq day: the day's sales facts (the profit report of that day shows the
// same count, sales, refunds, cost and profit), the payment buckets of the one payment split, the
// instalment payments, and the cash the drawer should hold at the day's first and last instants.
// Only the latest fetch publishes, so `selectedDate` and `summary` always belong together.
class DailySalesSummaryController : public QObject {
    Q_OBJECT
public:
    static inline const QString kError = QStringLiteral("صار خطأ — حاول مرة ثانية");

    struct Sources {
        std::function<QCoro::Task<SalesPeriodData>(QString shopId, QDateTime start, QDateTime end)> salesPeriod;
        // Every drawer session of the shop this machine knows, the day's from the cloud included.
        std::function<QCoro::Task<QList<CashDrawerSession>>(QString shopId, Timestamp start, Timestamp end)> sessions;
        // A session's movements on this machine.
        std::function<QList<CashMovement>(QString sessionId, QString shopId)> sessionMovements;
        std::function<QCoro::Task<QList<InstallmentPayment>>(QString shopId, Timestamp start, Timestamp end)>
            installmentPayments;
        // The shop's dollar rate, for orders that stored none.
        std::function<double()> currentRate;
        std::shared_ptr<const Clock> clock;

        // The application's sources over its repositories.
        static Sources of(std::shared_ptr<FinancialFactsService> facts, std::shared_ptr<CashDrawerRepository> cash,
                          LocalStorageService &local, std::shared_ptr<InstallmentRepository> installments,
                          std::shared_ptr<const Clock> clock);
    };

    // Starts in the initial state on today's Iraq date and fetches today at once.
    DailySalesSummaryController(Sources sources, QString shopId, QObject *parent = nullptr);

    const DailySalesSummaryState &state() const { return m_state; }
    // The date of the latest fetch: the one a retry after a failure fetches again.
    QDate requestedDate() const { return m_requested; }

    // Completes once the day's outcome is in the state; never throws.
    QCoro::Task<void> fetchSummaryForDate(QDate date);

    // The bucket key of a split's kind: "cash", "card", "online" for transfers, "credit", any other
    // kind under its own text.
    static QString bucketKeyOf(const QString &kind);
    static QList<PaymentShare> sharesOf(const PaymentSplit &split);

Q_SIGNALS:
    void stateChanged();

private:
    struct DrawerCash {
        double amount = 0;
        bool fromThisMachineOnly = false;
    };
    // The cash the drawer should hold at `at`: the session open then, its opening cash and its
    // movements up to `at`; with none open, the counted cash of the last session closed before.
    DrawerCash drawerCashAt(const QList<CashDrawerSession> &sessions, const Timestamp &at) const;
    void setState(DailySalesSummaryState state);

    Sources m_sources;
    QString m_shopId;
    DailySalesSummaryState m_state;
    QDate m_requested;
    ReportLoadSequence m_loads;
};

// One controller per shop id, kept for the run: reopening the screen shows the day chosen last.
extern const ProviderFamily<DailySalesSummaryController, QString> dailySalesSummaryControllerProvider;

} // namespace norvale
