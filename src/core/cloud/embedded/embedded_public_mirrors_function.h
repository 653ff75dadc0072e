#pragma once

#include "core/cloud/embedded/embedded_functions_server.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>

namespace norvale {

class EmbeddedDatabaseServer;

// The backend function "backfillPublicMirrors" ({"shopId"}), for platform administrators only:
// rebuilds shops/{shopId}/public_products and public_variants, which anyone may read, from the
// shop's products shown in the online store (not deleted, "showInOnlineStore" not false) and
// their active variants. A public copy holds only what a shopper sees: names, selling prices,
// pictures, stock and category; costs, suppliers and notes never leave the shop. Copies of
// products no longer shown are removed. Answers {"stats": {"products", "categories"}}.
class EmbeddedPublicMirrorsFunction {
public:
    static inline const QString kName = QStringLiteral("backfillPublicMirrors");

    explicit EmbeddedPublicMirrorsFunction(EmbeddedDatabaseServer &database) : m_database(database) {}

    void registerOn(EmbeddedFunctionsServer &functions);
    // The rebuild itself, past any caller check.
    QVariantMap rebuild(const QString &shopId);

private:
    QCoro::Task<QVariant> run(std::optional<FunctionCaller> caller, QVariant data);

    EmbeddedDatabaseServer &m_database;
};

} // namespace norvale
