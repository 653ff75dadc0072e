/*
 * Gives a test a working cloud database in a temporary directory, on the test's own clock. Its
 * writers build paths under shops/<shop>/<collection>/<id> and wait for each write to finish, so a
 * read that follows sees the data.
 */
#pragma once

// The embedded cloud of one shop, with the ledger's source documents written straight into it.

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/cloud/write_batch.h"
#include "support/test_support.h"

#include <QVariantMap>

#include <utility>

namespace norvale::test {

using namespace Qt::StringLiterals;

struct LedgerCloud {
    static inline const QString kShop = QStringLiteral("shop1");

    explicit LedgerCloud(FakeClock &c) : clock(c) {}

    static CloudPath path(const QString &collection, const QString &id, const QString &shop = kShop)
    {
        return CloudPath::fromSegments({u"shops"_s, shop, collection, id});
    }
    void put(const QString &collection, const QString &id, const QVariantMap &data, const QString &shop = kShop)
    {
        norvale::waitFor(db.set(path(collection, id, shop), data));
    }
    void putMany(const QString &collection, const QList<std::pair<QString, QVariantMap>> &docs)
    {
        // At most 500 writes go into one batch: 9999 documents make 20 commits, the last of 499.
        // Batches are committed one after another, so a failure midway would leave the earlier
        // ones written.
        for (qsizetype from = 0; from < docs.size(); from += 500) {
            WriteBatch batch;
            for (qsizetype i = from; i < std::min(docs.size(), from + 500); ++i)
                batch.set(path(collection, docs[i].first), docs[i].second);
            norvale::waitFor(db.commit(std::move(batch)));
        }
    }
    void remove(const QString &collection, const QString &id) { norvale::waitFor(db.deleteDocument(path(collection, id))); }

    // Declared in the order of construction: the server and the context need the directory, and
    // the database needs the server, the context and the clock. The clock is borrowed, so the
    // caller must keep it alive longer than this struct.
    FakeClock &clock;
    TempDir dir;
    EmbeddedDatabaseServer server{dir.path(), clock};
    EmbeddedBackendContext context{dir.path()};
    EmbeddedCloudDatabase db{server, context, clock, EmbeddedCloudDatabase::Access::Trusted};
};

inline QVariant at(std::int64_t millis) { return QVariant::fromValue(Timestamp::fromMillis(millis)); }

} // namespace norvale::test
