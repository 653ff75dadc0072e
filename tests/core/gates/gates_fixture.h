#pragma once

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/shell/url_opener.h"
#include "support/fake_url_opener.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>

#include <chrono>
#include <stdexcept>

namespace norvale::test {

// One embedded cloud on a fake clock: `trusted` seeds and reads past the access rules; `client`
// is the application's database, under the rules, for the account its context holds.
struct CloudFixture {
    TempDir dir;
    FakeClock clock;
    EmbeddedDatabaseServer server{dir.path(), clock};
    EmbeddedBackendContext trustedContext{dir.path()};
    EmbeddedCloudDatabase trusted{server, trustedContext, clock, EmbeddedCloudDatabase::Access::Trusted};
    EmbeddedBackendContext clientContext{dir.path()};
    EmbeddedCloudDatabase client{server, clientContext, clock};

    void seed(const QString &path, const QVariantMap &data) { norvale::waitFor(trusted.set(CloudPath::parse(path), data)); }
    std::optional<QVariantMap> stored(const QString &path)
    {
        return norvale::waitFor(trusted.get(CloudPath::parse(path))).data();
    }
    // Moves the fake clock and lets whatever became due run.
    void advance(std::chrono::milliseconds by)
    {
        clock.advance(by);
        drainEvents();
    }
};

// Runs the deletions widgets asked for with deleteLater (processEvents alone leaves them).
inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace norvale::test
