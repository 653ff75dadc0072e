// The employee record controller over a machine's repository: its result and the states the
// screens see on the way.

#include "core/data/repo_test_fixture.h"
#include "core/sync/sync_queue.h"
#include "features/employees/application/employee_controller.h"
#include "features/employees/data/employee_repository.h"
#include "features/employees/data/employee_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"shopA"_s;
const QString kCashier = u"cashier1"_s;
using State = EmployeeController::EmployeeState;

class EmployeeControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        repository = std::make_shared<EmployeeRepository>(machine.database, *machine.local, *machine.sync, &machine.auth,
                                                          RepositoryEnvironment{&clock, &machine.connectivity});
        controller = std::make_unique<EmployeeController>(repository);
        QObject::connect(controller.get(), &EmployeeController::stateChanged, [this] { seen.append(controller->state()); });
        // Offline: the writes stay in the queue, where the test reads them.
        machine.setOnline(false);
    }

    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    SharedCloud cloud{clock};
    Machine machine{cloud, kShop};
    std::shared_ptr<EmployeeRepository> repository;
    std::unique_ptr<EmployeeController> controller;
    QList<State> seen;
    const Employee cashier{kCashier, kShop, u"علي"_s, u"Cashier"_s, std::nullopt, true, clock.now()};
};

TEST_F(EmployeeControllerTest, WritesReportLoadingThenTheirOutcome)
{
    EXPECT_EQ(controller->state(), State{});
    EXPECT_TRUE(controller->updateEmployee(kShop, cashier));
    EXPECT_EQ(EmployeeLocalRecords(*machine.local).getEmployee(kShop, kCashier), cashier);
    EXPECT_TRUE(controller->deleteEmployee(kShop, kCashier));
    EXPECT_FALSE(EmployeeLocalRecords(*machine.local).getEmployee(kShop, kCashier));
    EXPECT_EQ(machine.queue->list().records.size(), 2);
    const QList<State> expected{{true, std::nullopt}, {false, std::nullopt}, {true, std::nullopt}, {false, std::nullopt}};
    EXPECT_EQ(seen, expected);
}

TEST_F(EmployeeControllerTest, AFailedWriteEndsWithTheErrorAndTheNextOneClearsIt)
{
    // A closed box can't reopen inside the write group: the local write fails.
    machine.local->store()->closeBox(u"employees"_s);
    EXPECT_FALSE(controller->updateEmployee(kShop, cashier));
    EXPECT_EQ(controller->state(), (State{false, u"صار خطأ — حاول مرة ثانية"_s}));
    EXPECT_FALSE(controller->deleteEmployee(kShop, kCashier));
    EXPECT_EQ(controller->state().error, u"صار خطأ — حاول مرة ثانية"_s);
    EXPECT_TRUE(machine.queue->list().records.isEmpty());

    // The next write starts without the old error, also while it runs.
    seen.clear();
    // A read outside a write group opens the box again.
    EmployeeLocalRecords(*machine.local).getEmployee(kShop, kCashier);
    EXPECT_TRUE(controller->updateEmployee(kShop, cashier));
    const QList<State> expected{{true, std::nullopt}, {false, std::nullopt}};
    EXPECT_EQ(seen, expected);
}

} // namespace
} // namespace norvale::test
