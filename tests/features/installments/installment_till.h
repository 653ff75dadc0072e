#pragma once

// One till of a shop with the installment repository beside the client repository and the cash
// drawer, as the application assembles them, on the embedded backend.

#include "features/clients/client_till.h"

#include "features/installments/application/installment_service.h"
#include "features/installments/data/installment_repository.h"
#include "shared/features/access_sources.h"

namespace norvale::test {

struct InstallmentTill : ClientTill {
    InstallmentTill(SharedCloud &cloud, const QString &uid)
        : ClientTill(cloud, uid),
          plans(machine.database, *machine.local, *machine.sync, &machine.auth,
                RepositoryEnvironment{&machine.clock, &machine.connectivity})
    {
    }

    std::optional<InstallmentPlan> localPlan(const QString &planId) { return plans.localPlan(shop, planId); }
    int localPayments() { return machine.local->box(InstallmentRepository::kPaymentsBox)->size(); }
    // The cloud answers "unavailable" while the device believes it is online.
    void cloudDown()
    {
        machine.context.setOffline(true);
        machine.connectivity.setOnline(true);
    }

    InstallmentRepository plans;
};

// The till with the installment service over its repositories, signed in as the shop's owner
// (no employee record) unless a test changes the sources.
struct InstallmentServiceTill : InstallmentTill {
    InstallmentServiceTill(SharedCloud &cloud, const QString &uid)
        : InstallmentTill(cloud, uid), shopSource(ShopState::of(ShopAccess{uid, uid, {}, u"IQD"_s})),
          employee(EmployeeState::noRecord()), account(uid),
          service(InstallmentService::Services{
              std::shared_ptr<InstallmentRepository>(std::shared_ptr<void>(), &plans),
              std::shared_ptr<ClientRepository>(std::shared_ptr<void>(), &clients), &shopSource, &employee,
              [this] { return account; }})
    {
    }

    ManualShopSource shopSource;
    ManualEmployeeSource employee;
    std::optional<QString> account;
    InstallmentService service;
};

// An active plan of `clientId` as a sale makes it, with its id.
inline InstallmentPlan planOf(const QString &shop, const QString &id, const QString &clientId, double total,
                              double down, int count, const Clock &clock)
{
    InstallmentPlan plan = InstallmentPlan::createFromSale({.clientId = clientId,
                                                            .clientName = u"زبون"_s,
                                                            .saleId = u"sale-"_s + id,
                                                            .shopId = shop,
                                                            .totalAmount = total,
                                                            .downPayment = down,
                                                            .numberOfInstallments = count,
                                                            .dayOfMonth = 1,
                                                            .productNames = {u"ثلاجة"_s},
                                                            .notes = std::nullopt},
                                                           clock);
    plan.id = id;
    return plan;
}

} // namespace norvale::test
