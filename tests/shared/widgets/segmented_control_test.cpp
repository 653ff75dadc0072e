/*
 * Checks a SegmentedControl's choice, its change signal, its arrow keys and the edge property of
 * its segments. The tests share one three-segment control built by periods(), and set the layout
 * direction on the parent window, from which the control inherits it. Indexes follow the order of
 * adding, whichever side the first segment is drawn on.
 */
#include "kit_test_theme.h"
#include "shared/widgets/segmented_control.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

class SegmentedControlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::installKitTheme(); }
};

// The parent owns the control. Index 0 is "session", 1 is "today" and 2 is "week"; the tests rely
// on this order.
SegmentedControl *periods(QWidget *parent)
{
    auto *control = new SegmentedControl(parent);
    control->addSegment(u"الجلسة"_s, u"session"_s);
    control->addSegment(u"اليوم"_s, u"today"_s);
    control->addSegment(u"الأسبوع"_s, u"week"_s);
    return control;
}

} // namespace

TEST_F(SegmentedControlTest, OneSegmentIsChosenAndAClickMovesTheChoice)
{
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    // With no segments there is no choice: the index is -1 and the value is an invalid QVariant.
    SegmentedControl empty(&window);
    EXPECT_EQ(empty.currentIndex(), -1);
    EXPECT_FALSE(empty.currentValue().isValid());

    SegmentedControl *control = periods(&window);
    window.show();
    // The spy starts after the segments are added, so the automatic choice of the first one is not
    // counted in the sizes checked below.
    QSignalSpy changes(control, &SegmentedControl::currentIndexChanged);
    EXPECT_EQ(control->currentIndex(), 0) << "the first segment is chosen at once";
    EXPECT_EQ(control->currentValue().toString(), u"session"_s);

    QTest::mouseClick(control->segment(1), Qt::LeftButton);
    EXPECT_EQ(control->currentValue().toString(), u"today"_s);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).at(0).toInt(), 1);
    int checked = 0;
    for (int i = 0; i < control->count(); ++i)
        checked += control->segment(i)->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1);

    QTest::mouseClick(control->segment(1), Qt::LeftButton);
    EXPECT_EQ(changes.size(), 1) << "the chosen segment clicked again changes nothing";
    EXPECT_TRUE(control->segment(1)->isChecked()) << "a click never leaves no choice";

    EXPECT_TRUE(control->setCurrentValue(u"week"_s));
    EXPECT_EQ(control->currentIndex(), 2);
    // An unknown value returns false and index 7 is out of range for three segments; both leave
    // "week" chosen. The signal count stays at 2: one for the click on "today", one for setting
    // "week".
    EXPECT_FALSE(control->setCurrentValue(u"year"_s));
    control->setCurrentIndex(7);
    EXPECT_EQ(control->currentIndex(), 2);
    EXPECT_EQ(changes.size(), 2);
}

TEST_F(SegmentedControlTest, ArrowsFollowTheReadingDirection)
{
    struct Case {
        Qt::LayoutDirection direction;
        Qt::Key key;
        int from;
        int to;
    };
    // The left arrow moves forward in right-to-left and back in left-to-right. The ends do not
    // wrap: from 2 a forward key stays at 2, and from 0 a backward key stays at 0.
    const Case cases[] = {
        {Qt::RightToLeft, Qt::Key_Left, 0, 1},
        {Qt::RightToLeft, Qt::Key_Right, 1, 0},
        {Qt::RightToLeft, Qt::Key_Left, 2, 2},
        {Qt::LeftToRight, Qt::Key_Right, 0, 1},
        {Qt::LeftToRight, Qt::Key_Left, 0, 0},
    };
    for (const Case &c : cases) {
        QWidget window;
        window.setLayoutDirection(c.direction);
        SegmentedControl *control = periods(&window);
        control->setCurrentIndex(c.from);
        QTest::keyClick(control, c.key);
        EXPECT_EQ(control->currentIndex(), c.to) << int(c.direction) << " " << c.key << " from " << c.from;
    }
}

TEST_F(SegmentedControlTest, OnlyTheOuterEdgesAreRoundedOnTheReadingSide)
{
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    SegmentedControl *control = periods(&window);
    window.resize(600, 60);
    window.show();
    EXPECT_EQ(control->segment(0)->property("segmentEdge").toString(), u"right"_s);
    EXPECT_EQ(control->segment(1)->property("segmentEdge").toString(), u"none"_s);
    EXPECT_EQ(control->segment(2)->property("segmentEdge").toString(), u"left"_s);
    EXPECT_GT(control->segment(0)->geometry().x(), control->segment(2)->geometry().x())
        << "the first segment sits on the right in Arabic";
    // Turning the direction of a shown window must refresh the edges too: the first segment goes
    // from "right" to "left" without being rebuilt.
    window.setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(control->segment(0)->property("segmentEdge").toString(), u"left"_s);
}
