#pragma once

#include "core/cloud/embedded/embedded_auth_server.h"
#include "core/cloud/embedded/embedded_functions_server.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>

namespace norvale {

class CloudDatabase;
class EmbeddedAdminRecords;

// The backend function "createEmployeeAccount" ({"shopId", "name", "email", "password", "role"}):
// the shop's owner makes a sign-in account for an employee without leaving their own session.
// Only the account named as "ownerId" of shops/{shopId} may call it ("permission-denied" for
// anyone else, signed out included). The role must be "Manager" or "Cashier": an employee made
// "Owner" would pass every owner screen. The account, its "shopId" claim and the active record
// shops/{shopId}/employees/{uid} are made together: when a later step fails the account is
// removed again. Refusals carry Arabic messages, which the application shows as they are.
class EmbeddedEmployeeAccountFunction {
public:
    static inline const QString kName = QStringLiteral("createEmployeeAccount");
    static constexpr int kMinPasswordLength = 6;

    // `database` is the trusted database (past the access rules), as a server function sees it.
    EmbeddedEmployeeAccountFunction(EmbeddedAuthServer &auth, CloudDatabase &database) : m_auth(auth), m_database(database) {}

    // Registers the function on `functions` (replacing one of that name).
    void registerOn(EmbeddedFunctionsServer &functions);
    // Where the claim it sets is recorded for the platform's administrator.
    void setAuditLog(EmbeddedAdminRecords *records) { m_audit = records; }

private:
    QCoro::Task<QVariant> create(std::optional<FunctionCaller> caller, QVariant data);

    EmbeddedAuthServer &m_auth;
    CloudDatabase &m_database;
    EmbeddedAdminRecords *m_audit = nullptr;
};

} // namespace norvale
