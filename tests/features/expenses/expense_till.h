#pragma once

// One till of a shop with the expense repository and service as the application assembles them,
// on the embedded backend, over the drawer of cash_till.h. The account is the shop's owner unless
// a test says otherwise through `shop` and `employee`.

#include "features/cash_drawer/cash_till.h"

#include "features/expenses/application/expense_service.h"
#include "features/expenses/data/expense_repository.h"
#include "features/cash_drawer/data/cash_drawer_local_records.h"

#include <memory>

namespace norvale::test {

struct ExpenseTill {
    ExpenseTill(SharedCloud &cloud, const QString &uid)
        : till(cloud, uid),
          repository(std::make_shared<ExpenseRepository>(
              till.machine.database, *till.machine.local, *till.machine.sync, &till.machine.auth, till.ids,
              RepositoryEnvironment{&till.machine.clock, &till.machine.connectivity})),
          shop(ShopState::of(ShopAccess{uid, uid, {}, u"IQD"_s})), employee(EmployeeState::noRecord())
    {
        service = std::make_unique<ExpenseService>(ExpenseService::Services{
            repository, std::shared_ptr<CashDrawerRepository>(std::shared_ptr<void>(), &till.cash), &till.machine.auth,
            &shop, &employee, [this](const QString &shopId) { recordedShops.append(shopId); }});
    }

    template<typename T>
    T run(QCoro::Task<T> task) { return till.run(std::move(task)); }
    void run(QCoro::Task<void> task) { drive(std::move(task), till.machine.clock); }

    LocalStorageService &local() { return *till.machine.local; }
    QList<SyncTransaction> queued() { return till.queued(); }
    // An open session of the shop held by the device.
    CashDrawerSession openSession(const QString &id)
    {
        CashDrawerSession s;
        s.id = id;
        s.shopId = till.shop;
        s.openedByUserId = till.shop;
        s.openedAt = till.machine.clock.now();
        s.openingBalanceIqd = 100000;
        CashDrawerLocalRecords(local()).saveCashDrawerSession(s);
        return s;
    }

    CashTill till;
    std::shared_ptr<ExpenseRepository> repository;
    ManualShopSource shop;
    ManualEmployeeSource employee;
    std::unique_ptr<ExpenseService> service;
    QStringList recordedShops;
};

} // namespace norvale::test
