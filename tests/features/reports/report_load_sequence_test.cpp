/*
 * Checks that when loads of a report overlap, just the one begun last may publish its result. Each
 * begin gives a number, and finish says whether that number is still the latest; loading goes off
 * when the latest one ends and stays on when an older one does.
 */
#include "features/reports/application/report_load_sequence.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>

using namespace norvale;

namespace {

// What a report shows, published only through its load sequence.
struct ShownReport {
    ReportLoadSequence loads;
    std::optional<int> figures;
    QString error;

    // Asks finish before touching anything, so an outdated load leaves both figures and error as
    // they were, and the two always come from the same load.
    void end(int load, std::optional<int> result, const QString &failure)
    {
        if (!loads.finish(load))
            return;
        figures = result;
        error = failure;
    }
};

TEST(ReportLoadSequenceTest, TheLaterLoadWinsWhateverOrderTheyEndIn)
{
    ShownReport report;
    // March begins first and April second, so April is the latest even though it ends first below.
    const int march = report.loads.begin();
    const int april = report.loads.begin();
    EXPECT_TRUE(report.loads.isLoading());

    report.end(april, 400, QStringLiteral("April failed partly"));
    EXPECT_FALSE(report.loads.isLoading());
    // March ends last: neither its figures nor its error reach the screen.
    report.end(march, 300, QString());
    EXPECT_EQ(report.figures, 400);
    EXPECT_EQ(report.error, QStringLiteral("April failed partly"));
    EXPECT_FALSE(report.loads.isLoading());
}

TEST(ReportLoadSequenceTest, LoadingStaysOnUntilTheLatestLoadEnds)
{
    ShownReport report;
    const int first = report.loads.begin();
    const int second = report.loads.begin();
    report.end(first, 1, QStringLiteral("first"));
    EXPECT_TRUE(report.loads.isLoading()) << "the older load ending does not end the loading";
    EXPECT_FALSE(report.figures.has_value());
    EXPECT_TRUE(report.error.isEmpty());
    EXPECT_FALSE(report.loads.isLatest(first));
    EXPECT_TRUE(report.loads.isLatest(second));
    report.end(second, 2, QString());
    EXPECT_FALSE(report.loads.isLoading());
    EXPECT_EQ(report.figures, 2);
}

} // namespace
