#pragma once

// A shop's cloud on the embedded backend, with a local store and the report cache beside it, for
// the benches of the accounting statements: their documents are written straight into the cloud,
// in batches, as the application's sync would have left them.

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/cloud/write_batch.h"
#include "core/services/local_storage_service.h"
#include "core/storage/secure_key_store.h"
#include "features/reports/data/report_cache_service.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace norvale::bench {

struct EmbeddedReportWorld {
    static inline const QString kShop = QStringLiteral("shop1");
    static constexpr std::int64_t kDayMs = 86'400'000;

    QTemporaryDir cloudDir;
    QTemporaryDir storeDir;
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    EmbeddedDatabaseServer server{cloudDir.path(), clock};
    EmbeddedBackendContext context{cloudDir.path()};
    EmbeddedCloudDatabase db{server, context, clock, EmbeddedCloudDatabase::Access::Trusted};
    std::unique_ptr<LocalStorageService> local;
    std::shared_ptr<ReportCacheService> cache;

    EmbeddedReportWorld()
    {
        local = std::make_unique<LocalStorageService>(
            LocalStorageService::Options{storeDir.filePath(QStringLiteral("hive")), std::make_shared<MemoryKeyStore>(), &clock});
        norvale::waitFor(local->initialize());
        cache = std::make_shared<ReportCacheService>(*local, clock);
    }

    // shops/<kShop>/<segments...>
    static CloudPath at(const QStringList &segments)
    {
        return CloudPath::fromSegments(QStringList{QStringLiteral("shops"), kShop} + segments);
    }

    void commitAll(const QList<std::pair<CloudPath, QVariantMap>> &docs)
    {
        for (qsizetype from = 0; from < docs.size(); from += 500) {
            WriteBatch batch;
            for (qsizetype i = from; i < std::min(docs.size(), from + 500); ++i)
                batch.set(docs[i].first, docs[i].second);
            norvale::waitFor(db.commit(std::move(batch)));
        }
    }

    // A statement controller's services over this world, at 1,500 dinars a dollar.
    template<typename Services>
    Services services()
    {
        Services s;
        s.database = std::shared_ptr<CloudDatabase>(&db, [](CloudDatabase *) {});
        s.cache = cache;
        s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
        s.currentRate = [] { return std::optional<double>(1500); };
        return s;
    }
};

} // namespace norvale::bench
