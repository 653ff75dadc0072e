#include "core/config/preferences_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

const QString kCounter = u"sequence_sale_20261214"_s;

// What the file itself says of the counter, not what the store's memory holds.
QString fileLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(QByteArray(kCounter.toUtf8() + '=')))
            return QString::fromUtf8(line).trimmed();
    }
    return {};
}

qint64 next(PreferencesStore &store)
{
    return store.updateIntDeferred(kCounter, [](qint64 n) { return n + 1; });
}

TEST(PreferencesStoreTest, ADeferredCounterReachesTheFileAtTheNextTurnOfTheLoopAndWhenTheStoreCloses)
{
    test::TempDir dir;
    const QString path = dir.filePath(u"preferences.ini"_s);
    {
        PreferencesStore store(path);
        EXPECT_EQ(next(store), 1);
        EXPECT_EQ(fileLine(path), kCounter + u"=1"_s);  // the first write of a run is durable

        EXPECT_EQ(next(store), 2);
        EXPECT_EQ(next(store), 3);
        EXPECT_EQ(store.getInt(kCounter), 3);
        EXPECT_EQ(fileLine(path), kCounter + u"=1"_s);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(fileLine(path), kCounter + u"=3"_s);

        EXPECT_EQ(next(store), 4);
    }
    EXPECT_EQ(fileLine(path), kCounter + u"=4"_s);
    PreferencesStore again(path);
    EXPECT_EQ(next(again), 5);
}

TEST(PreferencesStoreTest, AFailedDeferredWriteFailsTheNextCallAndNoNumberIsHandedOutTwice)
{
    test::TempDir dir;
    const QString path = dir.filePath(u"preferences.ini"_s);
    PreferencesStore store(path);
    EXPECT_EQ(next(store), 1);

    // A folder where the file belongs: the file can no longer be replaced.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_EQ(next(store), 2);
    QCoreApplication::sendPostedEvents();
    EXPECT_THROW(next(store), PreferencesError);
    EXPECT_EQ(store.getInt(kCounter), 2);

    ASSERT_TRUE(QDir(path).removeRecursively());
    EXPECT_EQ(next(store), 3);
    EXPECT_EQ(fileLine(path), kCounter + u"=3"_s);
}

} // namespace
} // namespace norvale
