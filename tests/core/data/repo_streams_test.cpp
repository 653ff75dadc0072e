/*
 * Runs a delta stream against an embedded cloud database in a temporary folder, with a QMap as the
 * local box. Sales are added to the cloud, the stream calls back into the fixture to load and
 * save, and the lists it emits are recorded. The test pumps events until the box has the expected
 * size.
 */
#include "core/base/async.h"
#include "core/cloud/embedded/embedded_backend_context.h"
#include "core/cloud/embedded/embedded_cloud_database.h"
#include "core/cloud/embedded/embedded_database_server.h"
#include "core/data/repo_streams.h"

#include "support/test_support.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;

namespace {
// Declaration order matters: the server needs the folder and the clock, and the cloud needs the
// server and the context, so these are built after what they use.
struct Sales {
    test::TempDir dir;
    FakeClock clock;
    EmbeddedDatabaseServer server{dir.path(), clock};
    EmbeddedBackendContext context{dir.path()};
    EmbeddedCloudDatabase cloud{server, context, clock, EmbeddedCloudDatabase::Access::Trusted};
    QMap<QString, QVariantMap> box;  // the local box of the report
    QList<QList<QVariantMap>> emitted;

    void addSale(const QString &id, Timestamp createdAt)
    {
        const CloudPath path = CloudPath::parse(QString(u"shops/s1/sales/"_s + id));
        QVariantMap data{{u"total"_s, qint64{1000}}, {u"createdAt"_s, QVariant::fromValue(createdAt)}};
        norvale::waitFor(cloud.set(path, data));
    }

    RepoStreamArgs<QVariantMap> args()
    {
        RepoStreamArgs<QVariantMap> a;
        a.label = u"sales_s1"_s;
        a.query = CloudQuery::collection(u"shops/s1/sales");
        a.fromDoc = [](const DocumentSnapshot &doc) {
            QVariantMap item = *doc.data();
            item.insert(u"id"_s, doc.id());
            return item;
        };
        a.loadLocal = [this] { return box.values(); };
        a.saveLocal = [this](QList<QVariantMap> remote, QList<QVariantMap>) -> QCoro::Task<void> {
            // Inserting by id means a sale delivered twice replaces itself, which keeps the box
            // size an exact count of different sales.
            for (const QVariantMap &item : remote)
                box.insert(item.value(u"id"_s).toString(), item);
            co_return;
        };
        a.timestampOf = [](const QVariantMap &item) -> std::optional<Timestamp> {
            const QVariant v = item.value(u"createdAt"_s);
            // Checks the stored type first, since value<Timestamp>() on a missing value would give
            // a default time instead of no time.
            if (v.metaType() == QMetaType::fromType<Timestamp>())
                return v.value<Timestamp>();
            return std::nullopt;
        };
        return a;
    }
};
} // namespace

// The older report stream fills an empty box with the whole collection, not its first 200, and a
// burst of new sales larger than the old 25-document window all arrive.
TEST(RepoStreamsTest, FillsTheWholeCollectionAndMergesEveryNewSale)
{
    Sales s;
    const Timestamp start = s.clock.now();
    // These sales are dated from 3600 to 4049 seconds before the start, one second apart.
    for (int i = 0; i < 450; ++i)
        s.addSale(u"old%1"_s.arg(i, 3, 10, QChar(u'0')), start.addSeconds(-3600 - i));

    auto stream = RepoStreams::deltaStream<QVariantMap>(s.cloud, s.clock, s.args(),
                                                        [&](const QList<QVariantMap> &list) { s.emitted.append(list); });
    ASSERT_TRUE(test::processEventsUntil([&] { return s.box.size() == 450; }));
    ASSERT_FALSE(s.emitted.isEmpty());
    EXPECT_TRUE(s.emitted.first().isEmpty());  // the local list comes first
    test::drainEvents();

    for (int i = 0; i < 40; ++i)
        s.addSale(u"new%1"_s.arg(i, 2, 10, QChar(u'0')), s.clock.now());
    ASSERT_TRUE(test::processEventsUntil([&] { return s.box.size() == 490; }));
    EXPECT_EQ(s.emitted.last().size(), 490);

    // A sale dated before the listened window is not merged by the live query.
    s.addSale(u"late"_s, start.addSeconds(-86400));
    // There is no condition to wait for when nothing should happen, so pending events are run
    // before the check.
    test::drainEvents();
    EXPECT_FALSE(s.box.contains(u"late"_s));

    // Dropping the handle ends the stream, so a sale added afterwards must not reach the box.
    stream.reset();
    s.addSale(u"after-close"_s, s.clock.now());
    test::drainEvents();
    EXPECT_FALSE(s.box.contains(u"after-close"_s));
}
