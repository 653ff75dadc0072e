#pragma once

#include "core/providers/provider_container.h"
#include "features/employees/domain/employee.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace norvale {

class CloudAuth;
class CloudFunctions;
class EmployeeRepository;

// What the three operations give: on success `error` is absent; on failure `success` is false and
// `error` holds the Arabic text for the user.
struct EmployeeAccountCreationResult {
    std::optional<QString> employeeId;
    std::optional<QString> error;
    bool success = false;
};

struct EmployeeLoginResult {
    std::optional<Employee> employee;
    std::optional<QString> error;
    bool success = false;
};

struct PasswordResetResult {
    std::optional<QString> error;
    bool success = false;
};

// Employees' sign-in accounts. The owner makes them through the backend function
// "createEmployeeAccount", so the owner stays signed in on this machine; an employee signs in
// only with an active record of their own. None of the operations throws.
class EmployeeAuthService {
public:
    static inline const QString kCreateAccountFunction = QStringLiteral("createEmployeeAccount");
    static constexpr std::chrono::seconds kCreateAccountTimeout{30};

    EmployeeAuthService(CloudAuth &auth, CloudFunctions &functions, std::shared_ptr<EmployeeRepository> repository);

    // Asks the backend to make the account and its record; this machine writes no record, the
    // shop's employee list shows it once it arrives from the cloud.
    QCoro::Task<EmployeeAccountCreationResult> createEmployeeAccount(QString email, QString name, QString password,
                                                                     QString role, QString shopId);
    // Signs in, then keeps the session only for an account with an active employee record.
    QCoro::Task<EmployeeLoginResult> employeeLogin(QString email, QString password);
    QCoro::Task<PasswordResetResult> resetPassword(QString email);

private:
    QCoro::Task<void> signOutQuietly();

    QPointer<CloudAuth> m_auth;
    QPointer<CloudFunctions> m_functions;
    std::shared_ptr<EmployeeRepository> m_repository;
};

// Built from the container's sign-in client, backend functions and employee repository.
extern const Provider<EmployeeAuthService> employeeAuthServiceProvider;

} // namespace norvale
