/*
 * Checks when a preference reaches the disk as well as what the store answers from memory. The
 * counter tests compare getInt on the live store with fileLine, which reads the ini text directly.
 * Posted events are run by hand, so each test decides when a deferred write takes place.
 */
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
        // The '=' belongs to the prefix, so a longer key that begins with the same text does not
        // match.
        if (line.startsWith(QByteArray(kCounter.toUtf8() + '=')))
            return QString::fromUtf8(line).trimmed();
    }
    return {};
}

// Takes the next number. A counter not stored yet reaches the lambda as 0, so the first call
// returns 1.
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

        // These two calls change only memory: the store answers 3 while the file still says 1,
        // until the posted events run.
        EXPECT_EQ(next(store), 2);
        EXPECT_EQ(next(store), 3);
        EXPECT_EQ(store.getInt(kCounter), 3);
        EXPECT_EQ(fileLine(path), kCounter + u"=1"_s);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(fileLine(path), kCounter + u"=3"_s);

        // No events are run after this call, so the 4 can reach the file only through the store's
        // destruction.
        EXPECT_EQ(next(store), 4);
    }
    EXPECT_EQ(fileLine(path), kCounter + u"=4"_s);
    PreferencesStore again(path);
    EXPECT_EQ(next(again), 5);
}

TEST(PreferencesStoreTest, RealNumbersReadBackExactlyAfterTheStoreReopens)
{
    test::TempDir dir;
    const QString path = dir.filePath(u"preferences.ini"_s);
    // EXPECT_EQ compares doubles exactly, so values like 0.1 and 1/3 must be written with enough
    // digits to give the same double back.
    const QList<double> values{0.0, 1.0, 0.1, 0.92, -0.2, 1.7, 1.0 / 3.0, 123456.789};
    {
        PreferencesStore store(path);
        for (int i = 0; i < values.size(); ++i)
            store.setDouble(u"real_%1"_s.arg(i), values[i]);
        store.setString(u"not_a_number"_s, u"abc"_s);
        store.setString(u"infinite"_s, u"inf"_s);
    }
    PreferencesStore again(path);
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(again.getDouble(u"real_%1"_s.arg(i)), values[i]) << i;
    EXPECT_EQ(again.getDouble(u"absent"_s), std::nullopt);
    EXPECT_EQ(again.getDouble(u"not_a_number"_s), std::nullopt);
    EXPECT_EQ(again.getDouble(u"infinite"_s), std::nullopt);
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
    // The number 2 is handed out before its write is tried. The write fails when the events run,
    // and the error is kept for the next call.
    EXPECT_EQ(next(store), 2);
    QCoreApplication::sendPostedEvents();
    EXPECT_THROW(next(store), PreferencesError);
    // The call that threw used up no number: the counter stays at 2, and the next successful call
    // gives 3.
    EXPECT_EQ(store.getInt(kCounter), 2);

    ASSERT_TRUE(QDir(path).removeRecursively());
    EXPECT_EQ(next(store), 3);
    EXPECT_EQ(fileLine(path), kCounter + u"=3"_s);
}

} // namespace
} // namespace norvale
