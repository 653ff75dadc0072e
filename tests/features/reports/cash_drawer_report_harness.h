/*
 * Feeds a real CashDrawerReportController from plain fields, so a test steers it without storage
 * or real time. A test fills the struct, calls controller(), and may go on changing fields
 * afterwards: the callbacks read them when they are called, not when the controller is built. The
 * controller and the delayed session reads share one FakeClock, so a waiting read resumes when the
 * test advances that clock.
 */
#pragma once

// The cash drawer report's controller over fake reads: sessions, sales and employees set by the
// test, reads that fail or wait on the fake clock, and the arguments each read was given.

#include "core/base/async.h"
#include "core/base/clock.h"
#include "features/cash_drawer/domain/cash_drawer_session.h"
#include "features/employees/domain/employee.h"
#include "features/reports/application/cash_drawer_report_controller.h"
#include "features/sales/domain/sale.h"
#include "shared/utils/shop_date_utils.h"

#include <QDateTime>
#include <QTimeZone>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace norvale::test {

using namespace Qt::StringLiterals;

// Sunday 15 March 2026, 12:00 in Iraq.
inline Timestamp aSundayNoonInIraq()
{
    // Built in UTC, where 09:00 plus Iraq's three hours is 12:00, so the machine's own zone plays
    // no part.
    return Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 15), QTime(9, 0), Qt::UTC));
}

inline Timestamp iraqMoment(QDate day, QTime time)
{
    return Timestamp::fromDateTime(QDateTime(day, time, ShopDateUtils::iraqZone()));
}

struct CashReportReads {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(aSundayNoonInIraq());
    QList<CashDrawerSession> sessions;
    QList<Sale> sales;
    std::optional<QList<Employee>> employees = QList<Employee>();
    std::optional<QString> ownerId = u"owner"_s;
    bool online = false;
    // The next session reads fail; a read waits this long on the clock first.
    int failingReads = 0;
    std::chrono::milliseconds sessionsDelay{0};
    // The periods asked for, in order.
    QList<std::pair<QDateTime, QDateTime>> asked;

    static QCoro::Task<QList<CashDrawerSession>> readSessions(CashReportReads *reads, Timestamp start, Timestamp end)
    {
        // Recorded before the wait and the failure, so slow and failed reads appear in `asked`
        // too.
        reads->asked.append({start.toDateTime(), end.toDateTime()});
        // Delay and failure are fixed as the read starts. Changing sessionsDelay later leaves a
        // waiting read alone and applies to the next one.
        const std::chrono::milliseconds delay = reads->sessionsDelay;
        const bool fail = reads->failingReads > 0;
        if (fail)
            --reads->failingReads;
        if (delay.count() > 0)
            co_await reads->clock->sleep(delay);
        if (fail)
            throw std::runtime_error("the sessions could not be read");
        // Both bounds are inclusive and the order is that of insertion. The list is looked at
        // after the wait, so sessions added meanwhile are found.
        QList<CashDrawerSession> found;
        for (const CashDrawerSession &s : reads->sessions)
            if (start <= s.openedAt && s.openedAt <= end)
                found.append(s);
        co_return found;
    }
    // Returns all sales whatever period the controller asks for.
    static QCoro::Task<QList<Sale>> readSales(CashReportReads *reads)
    {
        co_return reads->sales;
    }

    // The callbacks capture `this`, so the struct must stay at its address and outlive the
    // controller and its pending reads.
    std::shared_ptr<CashDrawerReportController> controller(const QString &shopId = u"shop"_s)
    {
        CashDrawerReportController::Services services;
        services.sessions = [this](QString, Timestamp start, Timestamp end) { return readSessions(this, start, end); };
        services.sales = [this](QString, QDateTime, QDateTime) { return readSales(this); };
        services.employees = [this](const QString &) -> CashDrawerReportController::EmployeesNow {
            return [this] { return employees; };
        };
        services.ownerId = [this](const QString &) { return ownerId; };
        services.online = [this] { return online; };
        services.clock = clock;
        return std::make_shared<CashDrawerReportController>(std::move(services), shopId);
    }

    // A difference makes the session closed, ending eight hours after it opened: 08:00 gives
    // 16:00. The returned reference points into `sessions` and may dangle after the next
    // addSession().
    CashDrawerSession &addSession(const QString &id, const QString &openedBy, Timestamp openedAt,
                                  std::optional<double> difference = std::nullopt, double salesCash = 0)
    {
        CashDrawerSession s;
        s.id = id;
        s.shopId = u"shop"_s;
        s.openedByUserId = openedBy;
        s.openedAt = openedAt;
        s.totalSalesCashIqd = salesCash;
        if (difference) {
            s.status = CashDrawerStatus::closed;
            s.endedAt = openedAt.addMillis(8 * 3600 * 1000);
            s.differenceIqd = difference;
        }
        sessions.append(s);
        return sessions.last();
    }
    void addSale(std::optional<QString> sessionId, bool withReturns = false)
    {
        Sale sale;
        sale.id = u"sale"_s + QString::number(sales.size());
        sale.cashDrawerSessionId = std::move(sessionId);
        sale.hasReturns = withReturns;
        sales.append(sale);
    }
    void addEmployee(const QString &id, const QString &name)
    {
        // nullopt employees become an empty list first, so adding works from either state.
        if (!employees)
            employees = QList<Employee>();
        employees->append(Employee{id, u"shop"_s, name, u"Cashier"_s, std::nullopt, true, clock->now()});
    }
};

} // namespace norvale::test
