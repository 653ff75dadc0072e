#pragma once

#include "core/base/async.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "features/admin/data/super_admin_repository.h"
#include "support/drive.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace norvale::test {

using namespace Qt::StringLiterals;

// One embedded cloud with the platform's administrator signed in on its own machine, and the
// administrator's repository there as the application builds it. The clock stands at
// 2026-12-15 22:30 UTC: 01:30 of 16 December in Iraq, still the 15th in UTC and New York.
class AdminCloudFixture : public ::testing::Test {
protected:
    static inline const QString kAdminEmail = u"admin@norvale.iq"_s;
    static inline const QString kPassword = u"secret-123"_s;
    static inline const Timestamp kStart = *Timestamp::fromIso(u"2026-12-15T22:30:00Z");

    void SetUp() override
    {
        adminUid = norvale::waitFor(cloud.createAdministrator(kAdminEmail, kPassword));
        norvale::waitFor(admin->auth().signInWithEmailAndPassword(kAdminEmail, kPassword));
    }

    CloudPath path(QStringView p) { return CloudPath::parse(p); }

    // Runs the event loop, moving the fake clock in small steps, until `condition` holds.
    bool waitUntil(const std::function<bool()> &condition)
    {
        for (int round = 0; round < 400; ++round) {
            drainEvents();
            if (condition())
                return true;
            clock.advance(std::chrono::milliseconds(50));
        }
        return condition();
    }

    void seed(QStringView p, const QVariantMap &data) { norvale::waitFor(cloud.trustedDatabase().set(path(p), data)); }
    void seed(const QString &p, const QVariantMap &data) { seed(QStringView(p), data); }
    std::optional<QVariantMap> stored(QStringView p) { return norvale::waitFor(cloud.trustedDatabase().get(path(p))).data(); }
    std::optional<QVariantMap> stored(const QString &p) { return stored(QStringView(p)); }

    // A shop as registration writes it, made `minutesOld` minutes before the clock's time.
    void seedShop(const QString &id, const QString &name, int minutesOld, QVariantMap extra = {})
    {
        QVariantMap shop{{u"ownerId"_s, id}, {u"name"_s, name},
                         {u"createdAt"_s, QVariant::fromValue(clock.now().addSeconds(-60 * minutesOld))}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            shop.insert(it.key(), it.value());
        seed(u"shops/"_s + id, shop);
    }

    FakeClock clock{kStart};
    TempDir folder;
    EmbeddedCloud cloud{EmbeddedCloud::Options{folder.filePath(u"cloud"_s), &clock}};
    std::unique_ptr<EmbeddedCloudClient> admin = cloud.createClient();
    QString adminUid;
    SuperAdminRepository repository{admin->database(), clock};
};

} // namespace norvale::test
