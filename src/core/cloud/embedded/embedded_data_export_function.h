#pragma once

#include "core/cloud/embedded/embedded_functions_server.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <chrono>
#include <optional>

namespace norvale {

class Clock;
class CloudDatabase;
class EmbeddedDatabaseServer;
class EmbeddedFileStoreServer;

// The backend function "exportUserData" ({"shopId"}): the owner of shops/{shopId} gets a ZIP of
// the shop's documents, one JSON file per collection (the shop's own document in "shop.json"),
// kept in the file store under shops/{shopId}/exports/{milliseconds}.zip and answered as
// {"downloadUrl"}. Only the shop's owner may call it ("permission-denied" otherwise). One export
// a day: a second within 24 hours answers "resource-exhausted". An export older than 24 hours is
// deleted at the next export and when the backend starts, so its link holds for a day only.
class EmbeddedDataExportFunction {
public:
    static inline const QString kName = QStringLiteral("exportUserData");
    static inline const QString kNotAllowed = QStringLiteral("فقط صاحب المتجر يقدر يصدّر البيانات");
    static inline const QString kTooSoon = QStringLiteral("تم التصدير مؤخراً — جرّب بعد 24 ساعة");
    static constexpr std::chrono::hours kLifetime{24};

    EmbeddedDataExportFunction(EmbeddedDatabaseServer &server, CloudDatabase &database, EmbeddedFileStoreServer &files,
                               Clock &clock)
        : m_server(server), m_database(database), m_files(files), m_clock(clock)
    {
    }

    void registerOn(EmbeddedFunctionsServer &functions);
    // Deletes every export older than its lifetime, of every shop.
    void purgeExpired();

    QCoro::Task<QVariant> run(std::optional<FunctionCaller> caller, QVariant data);

private:
    // Deletes the shop's expired exports; true when one younger than its lifetime remains.
    bool purgeShop(const QString &shopId);

    EmbeddedDatabaseServer &m_server;
    CloudDatabase &m_database;
    EmbeddedFileStoreServer &m_files;
    Clock &m_clock;
};

} // namespace norvale
