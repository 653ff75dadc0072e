#pragma once

#include "recording_database.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "support/drive.h"
#include "support/test_support.h"

#include <QCoreApplication>

#include <memory>

namespace norvale::test {

// One embedded cloud on a fake clock: `trusted` reads and seeds past the access rules; `client`
// is the database of one machine, under the rules, for the account its context holds.
struct ShellFixture {
    TempDir dir;
    FakeClock clock;
    EmbeddedDatabaseServer server{dir.path(), clock};
    EmbeddedBackendContext trustedContext{dir.path()};
    EmbeddedCloudDatabase trusted{server, trustedContext, clock, EmbeddedCloudDatabase::Access::Trusted};
    EmbeddedBackendContext clientContext{dir.path()};
    EmbeddedCloudDatabase client{server, clientContext, clock};

    void signInClient(const QString &uid)
    {
        clientContext.setAccount(EmbeddedBackendContext::SignedInAccount{uid, uid + QStringLiteral("@example.com"), false, {}});
    }
    void seed(const QString &path, const QVariantMap &data) { norvale::waitFor(trusted.set(CloudPath::parse(path), data)); }
    std::optional<QVariantMap> stored(const QString &path)
    {
        return norvale::waitFor(trusted.get(CloudPath::parse(path))).data();
    }
    QList<QVariantMap> storedIn(const QString &collection)
    {
        QList<QVariantMap> out;
        const QuerySnapshot snapshot = norvale::waitFor(trusted.get(CloudQuery::collection(collection)));
        for (const DocumentSnapshot &d : snapshot.docs())
            out.append(d.data().value_or(QVariantMap()));
        return out;
    }
    // Lets detached writes and queued calls finish.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            clock.advance(std::chrono::milliseconds(0));
            drainEvents();
        }
    }
};

} // namespace norvale::test
