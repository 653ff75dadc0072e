/*
 * Gives report tests a live CashierPerformanceController whose inputs they control. Sales and
 * returns go into the machine's local store and reach the controller through the facts and
 * storedSale sources, while sessions and employees come from plain lists in the fixture. Session
 * reads pass through readSessions, which can delay or fail them by the counters a test sets. Data
 * for the first load has to be in place before openCashier, and settleCashier then turns the event
 * loop and the fake clock until loading ends.
 */
#pragma once

// The employee performance report over one offline machine of the embedded backend (its sales
// and returns in the local store, read through the sales facts) with drawer sessions and
// employees set by the test, and session reads that fail or wait on the fake clock.

#include "features/reports/application/cashier_performance_controller.h"

#include "advanced_sales_report_harness.h"
#include "core/base/async.h"
#include "features/cash_drawer/domain/cash_drawer_session.h"
#include "features/employees/domain/employee.h"

#include <chrono>
#include <memory>
#include <stdexcept>

namespace norvale::test {

class CashierPerformanceHarness : public AdvancedSalesHarness {
protected:
    void TearDown() override
    {
        // The controller goes first, since its sources hold callbacks into this fixture and a
        // pointer to its clock, which the base may take down next.
        cashier.reset();
        AdvancedSalesHarness::TearDown();
    }

    // The repository's rule: opened strictly after start less a second and strictly before end
    // plus a second.
    static QCoro::Task<QList<CashDrawerSession>> readSessions(CashierPerformanceHarness *self, Timestamp start,
                                                              Timestamp end)
    {
        // The index is the count of reads before this one, and value() gives zero for an index
        // past the end, so reads without an entry do not wait.
        const std::chrono::milliseconds delay = self->sessionWaits.value(self->sessionReads, std::chrono::milliseconds(0));
        ++self->sessionReads;
        // Whether this read fails is settled before it waits, so overlapping reads take the
        // failures in the order they started, not the order they finish.
        const bool fail = self->failingSessionReads > 0;
        if (fail)
            --self->failingSessionReads;
        FakeClock *clock = &self->clock;
        // The list is copied before the wait, so a session added while the read sleeps is not in
        // its result.
        const QList<CashDrawerSession> all = self->sessions;
        if (delay.count() > 0)
            co_await clock->sleep(delay);
        // A read set to both wait and fail throws only after its delay.
        if (fail)
            throw std::runtime_error("the sessions could not be read");
        QList<CashDrawerSession> found;
        for (const CashDrawerSession &s : all) {
            if (s.openedAt > start.addSeconds(-1) && s.openedAt < end.addSeconds(1))
                found.append(s);
        }
        co_return found;
    }

    CashierPerformanceController::Sources cashierSources()
    {
        CashierPerformanceController::Sources s;
        s.facts = facts;
        // A plain lambda that passes the fixture on to a static coroutine: the pointer is copied
        // into the coroutine as an argument, so a waiting read does not rely on the lambda's
        // capture.
        s.sessions = [this](QString, Timestamp start, Timestamp end) { return readSessions(this, start, end); };
        s.employees = [this](const QString &) { return employees; };
        // Reads the store at each call, so it finds the seller of any sale stored so far, whatever
        // period it belongs to.
        s.storedSale = [this](const QString &shop, const QString &saleId) {
            return SaleLocalRecords(*machine->local).getSale(shop, saleId);
        };
        // The clock is a member of the fixture, so the shared pointer gets a deleter that does
        // nothing; the default one would delete a member.
        s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
        return s;
    }

    // Runs the loop on the fake clock until the controller has no load running.
    void settleCashier(CashierPerformanceController &c)
    {
        // Events run before the check, and the clock moves only while a load is still going. The
        // limit of 2000 rounds is 200 seconds of fake time, after which the test fails instead of
        // hanging.
        for (int round = 0; round < 2000; ++round) {
            QCoreApplication::processEvents();
            if (!c.state().isLoading)
                return;
            clock.advance(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "the report never finished loading";
    }

    // Constructing the controller starts its first load, which this waits for. A second call
    // replaces the earlier controller, so references from the first call no longer hold.
    CashierPerformanceController &openCashier()
    {
        cashier = std::make_shared<CashierPerformanceController>(kReportShop, cashierSources());
        settleCashier(*cashier);
        return *cashier;
    }

    // Changes the given sale in place and returns the same object, so the result lives only as
    // long as the sale passed in.
    Sale &sold(Sale &sale, const QString &employeeId, std::optional<QString> cashierName = std::nullopt)
    {
        sale.employeeId = employeeId;
        sale.cashierName = std::move(cashierName);
        return sale;
    }

    // A sale of `employeeId` stored on the machine.
    void storeSaleOf(const QString &id, const QString &employeeId, const QDateTime &at, double total, double cost,
                     std::optional<QString> cashierName = std::nullopt)
    {
        Sale s = makeSale(id, at, total, cost);
        store(sold(s, employeeId, std::move(cashierName)));
    }

    // Saves only the return and leaves the stored sale as it is. The seller is not recorded here:
    // processedBy is whoever took the goods back, and the seller has to be found through saleId.
    void storeReturnBy(const QString &id, const QString &saleId, const QString &processedBy, const QDateTime &at,
                       double refund, double cost)
    {
        ReturnTransaction r;
        r.id = id;
        r.shopId = kReportShop;
        r.originalSaleId = saleId;
        r.processedByEmployeeId = processedBy;
        r.refundAmountInPrimaryCurrency = r.originalRefundAmount = refund;
        r.refundedCogsInPrimaryCurrency = cost;
        r.createdAt = Timestamp::fromDateTime(at);
        CartItem line;
        line.productId = u"P1"_s;
        line.name = u"P1"_s;
        r.returnedItems = {line};
        machine->local->saveReturn(kReportShop, r.toMap());
    }

    // Without a length the session is left open, and the difference is ignored. The returned
    // reference points into the list, so use it before the next session is added.
    CashDrawerSession &addSession(const QString &id, const QString &openedBy, const QDateTime &openedAt,
                                  std::optional<std::chrono::minutes> length, std::optional<double> difference = std::nullopt)
    {
        CashDrawerSession s;
        s.id = id;
        s.shopId = kReportShop;
        s.openedByUserId = openedBy;
        s.openedAt = Timestamp::fromDateTime(openedAt);
        if (length) {
            s.status = CashDrawerStatus::closed;
            s.endedAt = s.openedAt.addMillis(std::chrono::duration_cast<std::chrono::milliseconds>(*length).count());
            s.differenceIqd = difference;
        }
        sessions.append(s);
        return sessions.last();
    }

    void addEmployee(const QString &id, const QString &name, const QString &role = u"Cashier"_s)
    {
        employees.append(Employee{id, kReportShop, name, role, std::nullopt, true, clock.now()});
    }

    // Returns null for a missing row, so a test can also check that someone has no row. The
    // pointer leads into the report and must not be used after that report is replaced.
    static const CashierPerformance *rowOf(const CashierPerformanceReportModel &report, const QString &key)
    {
        for (const CashierPerformance &row : report.employees) {
            if (row.employeeId == key)
                return &row;
        }
        return nullptr;
    }

    std::shared_ptr<CashierPerformanceController> cashier;
    QList<CashDrawerSession> sessions;
    QList<Employee> employees;
    // Counts every read since the fixture was made, failed ones included, and serves as the index
    // into sessionWaits.
    int sessionReads = 0;
    // The number of coming reads that will fail; each one takes one off, and at zero reads succeed
    // again.
    int failingSessionReads = 0;
    QList<std::chrono::milliseconds> sessionWaits;
};

} // namespace norvale::test
