#pragma once

// One till of a shop with the owner transaction repository and service as the application
// assembles them, on the embedded backend; its cloud reads pass through a recorder, so a test can
// tell which queries a stream fetched. The account is the shop's owner.

#include "features/cash_drawer/cash_till.h"

#include "features/deposits/application/owner_transaction_service.h"
#include "features/deposits/data/owner_transaction_repository.h"
#include "support/forwarding_database.h"

#include <memory>

namespace norvale::test {

// Every one-off query read, as "<type or all> limit <n>".
class RecordingDatabase final : public ForwardingDatabase {
public:
    using ForwardingDatabase::ForwardingDatabase;
    using ForwardingDatabase::get;
    QCoro::Task<QuerySnapshot> get(CloudQuery query) override
    {
        QString type = QStringLiteral("all");
        for (const QueryFilter &filter : query.filters())
            type = filter.value.toString();
        reads.append(type + QStringLiteral(" limit ") + QString::number(query.limitCount().value_or(0)));
        co_return co_await ForwardingDatabase::get(std::move(query));
    }
    QStringList reads;
};

struct OwnerTransactionTill {
    OwnerTransactionTill(SharedCloud &cloud, const QString &uid)
        : till(cloud, uid), recorder(till.machine.database),
          repository(std::make_shared<OwnerTransactionRepository>(
              &till.machine.auth, std::shared_ptr<CashDrawerRepository>(std::shared_ptr<void>(), &till.cash), recorder,
              *till.machine.local, *till.machine.sync, till.ids,
              RepositoryEnvironment{&till.machine.clock, &till.machine.connectivity})),
          shop(ShopState::of(ShopAccess{uid, uid, {}, QStringLiteral("IQD")})), employee(EmployeeState::noRecord()),
          service(OwnerTransactionService::Services{
              repository, &till.machine.auth, std::shared_ptr<CashDrawerRepository>(std::shared_ptr<void>(), &till.cash),
              &shop, &employee})
    {
    }

    void run(QCoro::Task<void> task) { drive(std::move(task), till.machine.clock); }
    LocalStorageService &local() { return *till.machine.local; }

    CashTill till;
    RecordingDatabase recorder;
    std::shared_ptr<OwnerTransactionRepository> repository;
    ManualShopSource shop;
    ManualEmployeeSource employee;
    OwnerTransactionService service;
};

} // namespace norvale::test
