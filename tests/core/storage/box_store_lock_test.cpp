/*
 * Checks that one folder serves one open BoxStore at a time. While the first store lives, using a
 * second must fail with an Io error and leave the first working; once the first is destroyed, the
 * folder opens again with its data.
 */
#include "storage_test_support.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;
using norvale::BoxStore;
using norvale::BoxStoreError;

TEST(BoxStoreLockTest, ASecondStoreOnTheSameFolderFailsWhileTheFirstIsOpen)
{
    for (const bool firstHasWritten : {false, true}) {
        SCOPED_TRACE(firstHasWritten ? "after a write" : "right after opening");
        norvale::test::TempDir dir;
        { BoxStore(dir.path()).openBox(u"sales"_s)->put(u"s0"_s, 0); }  // an existing store, as after a restart

        BoxStore first(dir.path());
        auto sales = first.openBox(u"sales"_s);
        if (firstHasWritten)
            sales->put(u"s1"_s, 1);

        // The try spans opening the store, opening the box and writing, so any of these steps may
        // be the one refused. An empty optional afterwards means that none was.
        std::optional<BoxStoreError::Reason> failure;
        try {
            BoxStore second(dir.path());
            second.openBox(u"sales"_s)->put(u"from-second"_s, 2);
        } catch (const BoxStoreError &e) {
            failure = e.reason();
        }
        EXPECT_EQ(failure, BoxStoreError::Reason::Io) << "two stores ran on one folder";

        // The first store goes on as if nothing happened.
        sales->put(u"s2"_s, 2);
        EXPECT_FALSE(sales->containsKey(u"from-second"_s));
    }
}

TEST(BoxStoreLockTest, TheFolderOpensAgainOnceTheFirstStoreIsGone)
{
    norvale::test::TempDir dir;
    {
        BoxStore first(dir.path());
        first.openBox(u"sales"_s)->put(u"s1"_s, 1);
    }
    BoxStore second(dir.path());
    EXPECT_EQ(second.openBox(u"sales"_s)->keys(), QStringList{u"s1"_s});
    EXPECT_EQ(second.boxNamesOnDisk(), QStringList{u"sales"_s});
    // Deleted as SALES and looked up as sales: both spellings reach one box.
    second.deleteBoxFromDisk(u"SALES"_s);
    EXPECT_FALSE(second.boxExists(u"sales"_s));
    EXPECT_TRUE(second.openBox(u"sales"_s)->isEmpty());
}
