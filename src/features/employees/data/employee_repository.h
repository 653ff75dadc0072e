#pragma once

#include "core/data/list_delta_stream.h"
#include "core/data/offline_base_repository.h"
#include "core/cloud/listener_registration.h"
#include "core/data/read_report.h"
#include "core/providers/provider_container.h"
#include "features/employees/domain/employee.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace norvale {

// Employee records between the cloud collections shops/{shopId}/employees, the local box
// "employees" (keys "<shopId>_<uid>") and the sync queue. Keeps no state of its own.
class EmployeeRepository : public OfflineBaseRepository {
public:
    static constexpr std::chrono::seconds kGroupQueryLimit{10};
    static inline const QString kShopIdClaim = QStringLiteral("shopId");
    static inline const QString kCollection = QStringLiteral("employees");

    using OfflineBaseRepository::OfflineBaseRepository;

    // The record of a person whose shop is not known. For the signed-in account the token's
    // "shopId" claim (force-refreshed, within 10 s) names the shop first; otherwise, or when that document is
    // missing, the collection-group query on "id", bounded by 10 s. A record found in the cloud is
    // kept locally. When the cloud can't answer (offline, a refused or failed token refresh, the
    // bound), the person's last known local record answers instead of none, so an employee who
    // loses the network keeps their role instead of passing for the owner. None only when the
    // cloud answered that there is no record, or nothing is known locally; in that last case, and
    // when the record found can't be read, `report` is marked undecided. Never throws.
    QCoro::Task<std::optional<Employee>> getEmployeeById(QString uid, ReadReport *report = nullptr);

    // Follows the record shops/{shopId}/employees/{uid} in the cloud: `onRecord` hears each state
    // (none once the document is gone), and the local copy is kept in step, so the offline answer
    // of getEmployeeById never outlives a dismissal this machine has seen. Failures (offline, a
    // record of the wrong shape) are logged and change nothing; the listener goes on.
    std::unique_ptr<ListenerRegistration> watchEmployee(const QString &shopId, const QString &uid,
                                                        std::function<void(const std::optional<Employee> &)> onRecord);

    // The local record first; without one, and online, the cloud document (kept locally).
    // Offline without a local copy: none. Failures of the cloud read reach the caller.
    QCoro::Task<std::optional<Employee>> getEmployee(QString shopId, QString employeeId);
    QCoro::Task<std::optional<Employee>> getEmployeeByUserId(QString shopId, QString userId);

    // The shop's employees: the local list at once, then again after the cloud's changes are
    // merged into the box; a first run with an empty box fetches the whole collection.
    std::shared_ptr<ListDeltaStream<Employee>> getEmployees(const QString &shopId);

    // The local change and its queue record in one write group: a failure of either (a local
    // write included) writes nothing and reaches the caller.
    void updateEmployee(const QString &shopId, const Employee &employee);
    void deleteEmployee(const QString &shopId, const QString &employeeId);

private:
    enum class CloudAnswer { found, none, unreachable };

    QCoro::Task<std::optional<Employee>> fromClaim(QString uid);
    std::optional<Employee> lastKnownLocally(const QString &uid);
    void keepLocally(const Employee &employee);
};

// Built from the cloud database, the local store, the sync service, the sign-in, the clock and
// the connectivity service of the container.
extern const Provider<EmployeeRepository> employeeRepositoryProvider;

} // namespace norvale
