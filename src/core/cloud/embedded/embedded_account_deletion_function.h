#pragma once

#include "core/cloud/embedded/embedded_functions_server.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>

namespace norvale {

class CloudDatabase;
class EmbeddedAuthServer;
class EmbeddedDatabaseServer;
class EmbeddedFileStoreServer;

// The backend function "deleteUserAccount" ({"shopId", "reason", "reasonText"}): the owner of
// shops/{shopId} deletes the shop for good. Only the account named as the shop's "ownerId" may
// call it ("permission-denied" for everyone else, its managers included). It deletes every
// document under the shop (subcollections to any depth), the shop's public copy, its files in the
// file store, its employees' sign-in accounts and, last, the owner's own account. It answers
// {"ok": true, "deletedDocCount"}, or {"ok": false, "partial": true, "message"} when a step failed
// after earlier ones had deleted something.
class EmbeddedAccountDeletionFunction {
public:
    static inline const QString kName = QStringLiteral("deleteUserAccount");
    static inline const QString kNotAllowed = QStringLiteral("فقط صاحب المتجر يقدر يحذف الحساب");

    // `database` is the trusted database (past the access rules), as a server function sees it.
    EmbeddedAccountDeletionFunction(EmbeddedAuthServer &auth, EmbeddedDatabaseServer &server, CloudDatabase &database,
                                    EmbeddedFileStoreServer &files)
        : m_auth(auth), m_server(server), m_database(database), m_files(files)
    {
    }

    void registerOn(EmbeddedFunctionsServer &functions);

    QCoro::Task<QVariant> run(std::optional<FunctionCaller> caller, QVariant data);

private:
    EmbeddedAuthServer &m_auth;
    EmbeddedDatabaseServer &m_server;
    CloudDatabase &m_database;
    EmbeddedFileStoreServer &m_files;
};

} // namespace norvale
