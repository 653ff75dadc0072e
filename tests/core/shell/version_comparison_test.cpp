#include "core/shell/version_comparison.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

TEST(VersionComparisonTest, ForceUpdatePartsAndComparison)
{
    EXPECT_EQ(forceUpdateVersionParts(u"1.4.2+17"), (QList<qint64>{1, 4, 2}));
    EXPECT_EQ(forceUpdateVersionParts(u"2.0.0-beta.3"), (QList<qint64>{2, 0, 0}));
    EXPECT_EQ(forceUpdateVersionParts(u"ver1.2"), (QList<qint64>{1, 2}));
    EXPECT_EQ(forceUpdateVersionParts(u""), (QList<qint64>{0}));
    // A part that is not a number becomes 0 but keeps its place, so 7 stays third.
    EXPECT_EQ(forceUpdateVersionParts(u" 3.x.7 "), (QList<qint64>{3, 0, 7}));

    struct Case {
        QString a, b;
        int sign;
    };
    const QList<Case> cases{
        {u"1.2.0"_s, u"1.2"_s, 0},     {u"1.2.0+5"_s, u"1.2.0"_s, 0}, {u"1.9.0"_s, u"1.10.0"_s, -1},
        {u"1.10"_s, u"1.9"_s, 1},      {u"2.0.0-beta"_s, u"2.0.0"_s, 0}, {u"1.2.3"_s, u"1.2.3.1"_s, -1},
        {u"0.9"_s, u"0.0.0"_s, 1},     {u""_s, u"0"_s, 0},
    };
    for (const Case &c : cases) {
        const qint64 r = compareForceUpdateVersions(c.a, c.b);
        // Reduces the result to -1, 0 or 1, as the size of the difference is not promised: 1.9.0
        // against 1.10.0 just has to be negative.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.toStdString() << " vs " << c.b.toStdString();
    }
}

TEST(VersionComparisonTest, UpdateNoticeComparesThreePlainPositions)
{
    struct Case {
        QString current, latest;
        bool newer;
    };
    const QList<Case> cases{
        {u"1.2.3"_s, u"1.2.3.1"_s, false},  // only three positions count
        {u"1.2"_s, u"1.2.1"_s, true},
        {u"1.2.3"_s, u"1.2.3"_s, false},
        {u"1.2.4"_s, u"1.2.3"_s, false},
        {u"1.9.9"_s, u"1.10.0"_s, true},
        {u"2.0.0"_s, u"1.99.99"_s, false},
        {u"1.2.3+4"_s, u"1.2.3"_s, false},  // build metadata is not a lower version
        {u"1.2.3+4"_s, u"1.2.4"_s, true},
        {u"1.2.3"_s, u"1.2.3+9"_s, false},
        {u"1.2.2-beta"_s, u"1.2.1"_s, true},  // "2-beta" is not a number and counts as 0
    };
    for (const Case &c : cases)
        EXPECT_EQ(isNewerVersion(c.current, c.latest), c.newer) << c.current.toStdString() << " -> " << c.latest.toStdString();
}
