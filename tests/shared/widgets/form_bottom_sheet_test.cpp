/*
 * Opens form sheets over a host window and checks their height, their place on the window's bottom
 * edge and the answer they give back. Where a sheet is really opened, the window is shown first,
 * showFormBottomSheet returns a task, and the sheet is then looked up among the window's children
 * and measured after the events are drained. The task is kept to the end: finish gives it a value,
 * reject leaves it empty. The height limits are checked on a sheet that is never shown.
 */
#include "core/base/async.h"
#include "kit_test_theme.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "support/test_support.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

class FormBottomSheetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::installKitTheme(); }
};

// Drags the handle by dy pixels (negative raises) with real mouse events in global coordinates.
void dragHandle(FormBottomSheet *sheet, int dy)
{
    QWidget *handle = sheet->dragHandle();
    const QPointF local(handle->width() / 2.0, handle->height() / 2.0);
    // Taken once, before the sheet moves. The later points are offsets from this one, so the
    // pointer's path stays right while the handle travels with the sheet.
    const QPointF global = handle->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &press);
    // Two steps: the sheet moves under the pointer after the first one.
    for (const int step : {dy / 2, dy}) {
        // Both steps count from the start, not from each other: a dy of -80 puts the pointer at
        // -40 and then at -80.
        const QPointF at = global + QPointF(0, step);
        // The local position is worked out anew here because the handle may have moved since the
        // press.
        QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(at), at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
    }
    const QPointF end = global + QPointF(0, dy);
    // The left button is named as the cause but is absent from the held buttons, which is how Qt
    // reports a release.
    QMouseEvent release(QEvent::MouseButtonRelease, handle->mapFromGlobal(end), end, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &release);
}

} // namespace

TEST_F(FormBottomSheetTest, DraggableSheetOpensAtItsShareAndStaysBetweenItsBounds)
{
    QWidget window;
    window.setGeometry(100, 50, 1000, 800);
    window.show();
    auto task = showFormBottomSheet(&window, SheetHeights{}, [](FormBottomSheet *sheet) -> QWidget * {
        auto *done = new QPushButton(u"حفظ"_s);
        // finish(7) ends the sheet with a value; the click near the end of the test sets it off.
        QObject::connect(done, &QPushButton::clicked, sheet, [sheet] { sheet->finish(7); });
        return done;
    });
    auto *sheet = window.findChild<FormBottomSheet *>();
    ASSERT_NE(sheet, nullptr);
    test::drainEvents();
    // 0.7 of the window's 800 px is 560.
    EXPECT_EQ(sheet->height(), 560) << "opens at 70 % of the window although its content is short";
    EXPECT_EQ(sheet->geometry().bottom(), window.geometry().bottom());

    struct Drag {
        int dy;
        int height;
        const char *why;
    };
    // The drags build on one another: 560 + 80 = 640, then 1040 is cut to 720 (0.9 of 800), 720 -
    // 160 = 560, and -40 is lifted to 400 (0.5 of 800). Changing the order changes the expected
    // heights.
    const Drag drags[] = {
        {-80, 640, "raised by 80 px"},
        {-400, 720, "held at 90 %"},
        {160, 560, "lowered by 160 px"},
        {600, 400, "held at 50 %"},
    };
    for (const Drag &d : drags) {
        dragHandle(sheet, d.dy);
        EXPECT_EQ(sheet->height(), d.height) << d.why;
        EXPECT_EQ(sheet->geometry().bottom(), window.geometry().bottom()) << d.why;
        EXPECT_TRUE(sheet->isVisible()) << "dragging down to the smallest height does not dismiss";
    }

    QTest::mouseClick(qobject_cast<QPushButton *>(sheet->content()), Qt::LeftButton);
    const std::optional<QVariant> answer = norvale::waitFor(std::move(task));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->toInt(), 7);
}

TEST_F(FormBottomSheetTest, HeightsAreClampedAndOrdered)
{
    struct Case {
        SheetHeights given;
        double initial;
        double minimum;
        double maximum;
    };
    // Initial, minimum and maximum, in that order. The fourth row gives the bounds the wrong way
    // round and gets them swapped; in the fifth, 3.0 is cut to 1.0, and the initial 1.5 then
    // follows it down to 1.0.
    const Case cases[] = {
        {{0.7, 0.5, 0.9}, 0.7, 0.5, 0.9},
        {{0.95, 0.5, 0.9}, 0.9, 0.5, 0.9},
        {{0.2, 0.5, 0.9}, 0.5, 0.5, 0.9},
        {{0.6, 0.9, 0.5}, 0.6, 0.5, 0.9},
        {{1.5, 0.5, 3.0}, 1.0, 0.5, 1.0},
    };
    for (const Case &c : cases) {
        QWidget window;
        FormBottomSheet sheet(&window);
        sheet.setDragHeights(c.given);
        ASSERT_TRUE(sheet.dragHeights().has_value());
        EXPECT_DOUBLE_EQ(sheet.heightFraction(), c.initial);
        EXPECT_DOUBLE_EQ(sheet.dragHeights()->minimum, c.minimum);
        EXPECT_DOUBLE_EQ(sheet.dragHeights()->maximum, c.maximum);
        // Zero lies below every minimum in the table, so a later change of height must be clamped
        // as well as the first one.
        sheet.setHeightFraction(0.0);
        EXPECT_DOUBLE_EQ(sheet.heightFraction(), c.minimum);
    }
}

TEST_F(FormBottomSheetTest, SheetWithoutDragHeightsKeepsItsContentHeightAndIgnoresDrags)
{
    QWidget window;
    window.setGeometry(100, 50, 1000, 800);
    window.show();
    auto task = showFormBottomSheet(&window, [](FormBottomSheet *) -> QWidget * {
        auto *label = new QLabel(u"نص"_s);
        label->setFixedHeight(100);
        return label;
    });
    auto *sheet = window.findChild<FormBottomSheet *>();
    ASSERT_NE(sheet, nullptr);
    test::drainEvents();
    const int height = sheet->height();
    // 400 is half the window, the least a draggable sheet had above, so a smaller height shows
    // that no share of the window was applied.
    EXPECT_LT(height, 400) << "as tall as its content";
    EXPECT_FALSE(sheet->dragHeights().has_value());
    dragHandle(sheet, -200);
    EXPECT_EQ(sheet->height(), height);
    sheet->reject();
    // A rejected sheet still completes its task, with no value in it.
    EXPECT_FALSE(norvale::waitFor(std::move(task)).has_value());
}
