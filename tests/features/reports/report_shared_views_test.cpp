/*
 * Checks the small widgets that report screens share: the row of period chips, the loading
 * skeletons and the notice about local figures. The chip tests click real buttons and collect the
 * reported ranges in a list, against a fake clock fixed on an Iraq date. Layout is checked at
 * several widths by the chips' geometry once they are shown. Pictures are saved along the way, and
 * for them the check is that the file could be written.
 */
#include "features/reports/presentation/_shared/report_data_notice.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/_shared/report_skeleton.h"

#include "shared/theme/app_fonts.h"
#include "shared/widgets/unified_shimmer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>

using namespace norvale;
using namespace Qt::StringLiterals;

namespace {

// A wall time on Iraq's clock turned to UTC, so the fake clock starts at the same instant in
// whatever zone the machine runs.
QDateTime iraq(QDate date, int hour, int minute)
{
    return QDateTime(date, QTime(hour, minute), QTimeZone(3 * 3600)).toUTC();
}

QStringList labels(const ReportQuickRangeChips &chips)
{
    QStringList out;
    for (const QPushButton *chip : chips.chips())
        out.append(chip->text());
    return out;
}

// Returns a list and not a single label, so a test also notices when no chip, or more than one, is
// selected.
QStringList selectedLabels(const ReportQuickRangeChips &chips)
{
    QStringList out;
    for (const QPushButton *chip : chips.chips()) {
        if (ReportQuickRangeChips::isChipSelected(chip))
            out.append(chip->text());
    }
    return out;
}

// Grabs the widget at the given width into the build's screenshots folder.
void shoot(QWidget &widget, int width, const QString &name)
{
    // A widget that wraps has no single right height, so it is asked for the height at this width;
    // the others take their size hint.
    widget.resize(width, widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height());
    widget.show();
    // Lets the layout and painting that show has queued take place before the picture is grabbed.
    QApplication::processEvents();
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    // Saving a picture does not create its folder, so the path is made first.
    QDir().mkpath(dir);
    EXPECT_TRUE(widget.grab().save(dir + u"/"_s + name + u".png"_s)) << name.toStdString();
}

class ReportQuickRangeChipsTest : public ::testing::Test {
protected:
    // Loaded once for the whole suite, before any chip is built: the family is compared in one
    // test, and the chips' widths depend on the font.
    static void SetUpTestSuite() { AppFonts::loadCairo(); }

    FakeClock clock{Timestamp::fromDateTime(iraq(QDate(2026, 12, 17), 10, 0))};
    QList<ReportDateRange> changes;
    // Appends each reported range to changes, so the tests see both how many clicks were reported
    // and in what order.
    ReportQuickRangeChips::OnChanged record = [this](const ReportDateRange &range) { changes.append(range); };
};

TEST_F(ReportQuickRangeChipsTest, FourChipsInOrderAndCustomOnlyWhenShown)
{
    ReportQuickRangeChips plain(ReportQuickRange::today, record, false, clock);
    EXPECT_EQ(labels(plain), (QStringList{u"اليوم"_s, u"أمس"_s, u"هذا الأسبوع"_s, u"هذا الشهر"_s}));
    ReportQuickRangeChips withCustom(ReportQuickRange::custom, record, true, clock);
    EXPECT_EQ(labels(withCustom), (QStringList{u"اليوم"_s, u"أمس"_s, u"هذا الأسبوع"_s, u"هذا الشهر"_s, u"مخصص"_s}));
    EXPECT_EQ(selectedLabels(withCustom), QStringList{u"مخصص"_s});
    EXPECT_EQ(withCustom.chips().first()->font().family(), AppFonts::cairoFamily());
}

TEST_F(ReportQuickRangeChipsTest, TappingTheSelectedChipAgainGivesFreshBounds)
{
    ReportQuickRangeChips chips(ReportQuickRange::today, record, false, clock);
    // This chip is already the selected one, yet the click must still report a range.
    QTest::mouseClick(chips.chips().at(0), Qt::LeftButton);
    // A day later the same chip gives the new day's bounds.
    clock.advance(std::chrono::hours(24));
    QTest::mouseClick(chips.chips().at(0), Qt::LeftButton);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.at(0).preset, ReportQuickRange::today);
    // The expected bounds are built from plain dates and not from the clock, which has moved on
    // since the first click. The second click gives the next day, so the clock is read at the
    // click and not when the row is built.
    EXPECT_EQ(changes.at(0).start, ReportDateRange::forPreset(ReportQuickRange::today, QDate(2026, 12, 17)).start);
    EXPECT_EQ(changes.at(1).start, ReportDateRange::forPreset(ReportQuickRange::today, QDate(2026, 12, 18)).start);

    QTest::mouseClick(chips.chips().at(2), Qt::LeftButton);
    ASSERT_EQ(changes.size(), 3);
    // The clock now stands on Friday 18 December, so this week began on Saturday 12 December.
    EXPECT_EQ(changes.at(2), ReportDateRange::forPreset(ReportQuickRange::thisWeek, clock));
    // The row keeps no state: the selection moves only when the screen says so.
    EXPECT_EQ(selectedLabels(chips), QStringList{u"اليوم"_s});
    chips.setSelected(ReportQuickRange::thisWeek);
    EXPECT_EQ(selectedLabels(chips), QStringList{u"هذا الأسبوع"_s});
}

TEST_F(ReportQuickRangeChipsTest, CustomWithoutItsChipSelectsNothingAndItsChipDoesNothing)
{
    // With the custom chip left out, no other chip may light up in its place, or the row would
    // name a period that is not the one shown.
    ReportQuickRangeChips hidden(ReportQuickRange::custom, record, false, clock);
    EXPECT_TRUE(selectedLabels(hidden).isEmpty());

    ReportQuickRangeChips shown(ReportQuickRange::custom, record, true, clock);
    QTest::mouseClick(shown.chips().last(), Qt::LeftButton);
    EXPECT_TRUE(changes.isEmpty()) << "the custom chip only shows that the period was picked by hand";
    EXPECT_EQ(selectedLabels(shown), QStringList{u"مخصص"_s});
}

// The row sits in a column as a screen puts it: the column gives it the height of its lines at the
// width it has.
TEST_F(ReportQuickRangeChipsTest, TheChipsRunOntoMoreLinesAndKeepTheirWholeWidth)
{
    // A width to try and whether the five chips are expected to need more than one line there: 900
    // holds them all, 390 and 200 do not.
    struct Row {
        int width;
        bool severalLines;
    };
    for (const Row row : {Row{900, false}, Row{390, true}, Row{200, true}}) {
        SCOPED_TRACE(row.width);
        QWidget column;
        // Right to left, as the Arabic labels are read; the check on the first two chips' x
        // positions rests on this.
        column.setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(&column);
        // The column is the row's parent and frees it at the end of each pass.
        auto *chips = new ReportQuickRangeChips(ReportQuickRange::thisMonth, record, true, clock, &column);
        layout->addWidget(chips);
        // The stretch takes up what is left of the 400 pixels, so the row keeps its own height and
        // the check for an empty band means something.
        layout->addStretch(1);
        column.resize(row.width, 400);
        column.show();
        QApplication::processEvents();
        QApplication::processEvents();
        // Chips on the same line share their y, so the number of different values is the number of
        // lines.
        QSet<int> lines;
        int lowest = 0;
        for (const QPushButton *chip : chips->chips()) {
            lines.insert(chip->y());
            lowest = std::max(lowest, chip->geometry().bottom());
            // A chip narrower than its size hint would have its label cut.
            EXPECT_GE(chip->width(), chip->sizeHint().width()) << chip->text().toStdString();
            // Every line is inside the row: nothing hides below it or scrolls sideways.
            EXPECT_LE(chip->mapTo(chips, QPoint(0, chip->height())).y(), chips->height()) << chip->text().toStdString();
            EXPECT_GE(chip->mapTo(chips, QPoint(0, 0)).x(), 0) << chip->text().toStdString();
            EXPECT_LE(chip->mapTo(chips, QPoint(chip->width(), 0)).x(), chips->width()) << chip->text().toStdString();
        }
        EXPECT_EQ(lines.size() > 1, row.severalLines) << lines.size() << " lines";
        // No empty band under the last line.
        EXPECT_LE(chips->height(), lowest + 1 + 4) << chips->height();
        // The first chip, "اليوم", leads the first line at the reading side.
        EXPECT_GT(chips->chips().first()->x(), chips->chips().at(1)->x());
        shoot(column, row.width, u"report-chips-wrapped-"_s + QString::number(row.width));
    }
}

TEST_F(ReportQuickRangeChipsTest, Screenshots)
{
    // Each widget is drawn at a wide and a narrow width, and the suffix keeps the two pictures
    // from overwriting each other.
    for (const int width : {900, 390}) {
        const QString suffix = width == 390 ? u"-narrow"_s : u"-wide"_s;
        ReportQuickRangeChips week(ReportQuickRange::thisWeek, record, false, clock);
        shoot(week, width, u"report-chips-this-week"_s + suffix);
        ReportQuickRangeChips custom(ReportQuickRange::custom, record, true, clock);
        shoot(custom, width, u"report-chips-custom"_s + suffix);
        ReportSkeleton cards;
        shoot(cards, width, u"report-skeleton"_s + suffix);
        ReportTableSkeleton table;
        shoot(table, width, u"report-table-skeleton"_s + suffix);
        ReportDataNotice notice;
        shoot(notice, width, u"report-data-notice"_s + suffix);
    }
}

TEST(ReportSkeletonTest, CardsAndRowsShimmer)
{
    ReportSkeleton cards;
    EXPECT_EQ(cards.cardCount(), 3);
    ASSERT_EQ(cards.shimmers().size(), 3);
    ReportTableSkeleton table;
    EXPECT_EQ(table.rowCount(), 6);
    // The header bar comes first in the list and the rows follow, so first() and last() below
    // measure two different heights: 40 for the bar and 32 for a row.
    const QList<UnifiedShimmer *> rows = table.shimmers();
    ASSERT_EQ(rows.size(), 7) << "the header bar and six rows";
    EXPECT_EQ(rows.first()->child()->height(), 40);
    EXPECT_EQ(rows.last()->child()->height(), 32);
    // The animation is checked after the widget has been shown and its events handled.
    cards.show();
    QApplication::processEvents();
    EXPECT_TRUE(cards.shimmers().first()->isAnimating());
    EXPECT_EQ(cards.shimmers().first()->child()->height(), 96);
}

TEST(ReportDataNoticeTest, SaysTheFiguresCameFromThisMachine)
{
    ReportDataNotice notice;
    EXPECT_EQ(notice.text(),
              u"الأرقام من هذا الجهاز فقط — ما قدرنا نتأكد من السحابة، فممكن تنقص مبيعات أو طلبات من أجهزة ثانية"_s);
}

} // namespace
