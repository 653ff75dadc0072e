#pragma once

// One year of a shop, 2025 on the Iraq calendar, recorded through the application's own services on
// the embedded backend with a fake clock walking the days: the till's completions by three
// cashiers and the owner on a drawer session a day, returns, voids, online orders, expenses, stock
// losses and installment payments. Report tests read it as the shop's own books; it is slow to
// record, so a test binary seeds it once and reads every period from the same year.

#include "features/returns/return_fixture.h"

#include "features/expenses/application/expense_service.h"
#include "features/expenses/data/expense_repository.h"
#include "features/online_store/data/online_orders_repository.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace norvale::test {

class ReportYearScenario {
public:
    static inline const QString kShop = QStringLiteral("owner1");
    static inline const QList<QString> kCashiers{QStringLiteral("cashier-ali"), QStringLiteral("cashier-sara"),
                                                 QStringLiteral("cashier-omar")};
    static constexpr int kYear = 2025;
    // The dollar rate the till stores with its sales and orders: until June, then from July.
    static constexpr double kFirstHalfRate = 1310;
    static constexpr double kSecondHalfRate = 1480;
    // The rate of the records that stored none.
    static constexpr double kCurrentRate = 1480;

    ReportYearScenario();
    ~ReportYearScenario();

    // Records the whole year; the clock is left on 10 January of the next year.
    void seed();

    // What the year holds, counted as it was recorded.
    struct Counts {
        int sales = 0;
        int voided = 0;
        int returns = 0;
        int returnsInLaterMonth = 0;
        int returnsAgainstDebt = 0;
        int orders = 0;
        int deliveredOrders = 0;
        int cancelledOrders = 0;
        int pendingOrders = 0;
        int dollarOrders = 0;
        int expenses = 0;
        int supplierPayments = 0;
        int stockOuts = 0;
        int countShortages = 0;
        int installmentPayments = 0;
        int installmentSales = 0;
        int discounted = 0;
        int dollarSales = 0;
        int splitSales = 0;
        int variantSales = 0;
        int bundleSales = 0;
    };
    const Counts &counts() const { return m_counts; }

    // The days the checks single out: a return of an earlier month's sale, a void, a dollar order.
    QDate dayWithEarlierMonthsReturn() const { return m_earlierMonthReturnDay; }
    QDate dayWithVoid() const { return m_voidDay; }
    QDate dayWithDollarOrder() const { return m_dollarOrderDay; }
    // A month whose sales a later month took back in part, and the day of the first such return.
    int monthReturnedLater() const { return m_monthReturnedLater; }
    QDate dayOfLaterReturn() const { return m_laterReturnDay; }
    // The voided sales' ids with their Iraq days.
    const QHash<QString, QDate> &voidedSales() const { return m_voided; }
    // The completions of an Iraq day, voided ones included, and its orders delivered.
    int completedOn(QDate day) const { return m_completedOn.value(day); }
    int deliveredOn(QDate day) const { return m_deliveredOn.value(day); }

    // An instant of an Iraq day, at the hour and minute given.
    static Timestamp iraq(QDate day, int hour, int minute = 0);
    static QDate yearStart() { return QDate(kYear, 1, 1); }
    static QDate yearEnd() { return QDate(kYear, 12, 31); }

    // Called on the day of each return of an earlier month's sale, before it is recorded, with the
    // month of the sale: a test reads that month as it stood before.
    std::function<void(QDate day, int soldMonth)> beforeLaterMonthReturn;

    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<ReturnTill> till;
    std::shared_ptr<ExpenseRepository> expenses;
    std::shared_ptr<OnlineOrdersRepository> orders;
    std::unique_ptr<ExpenseService> expenseService;

private:
    struct PendingReturn {
        QDate day;
        QString saleId;
        bool laterMonth = false;
        bool againstDebt = false;
        int soldMonth = 0;
    };
    struct PendingPayment {
        QDate day;
        QString clientId;
        QString saleId;
    };

    void catalogue();
    void recordDay(QDate day, int dayIndex);
    void sell(QDate day, int saleIndex);
    void storeOrder(QDate day, int orderIndex);
    void giveBack(const PendingReturn &r);
    void payInstallment(const PendingPayment &p);

    Counts m_counts;
    QList<PendingReturn> m_returns;
    QList<PendingPayment> m_payments;
    QHash<QString, QDate> m_voided;
    QHash<QDate, int> m_completedOn;
    QHash<QDate, int> m_deliveredOn;
    QDate m_earlierMonthReturnDay;
    QDate m_voidDay;
    QDate m_dollarOrderDay;
    int m_monthReturnedLater = 0;
    QDate m_laterReturnDay;
    int m_saleIndex = 0;
    int m_orderIndex = 0;
    int m_expenseIndex = 0;
};

} // namespace norvale::test
