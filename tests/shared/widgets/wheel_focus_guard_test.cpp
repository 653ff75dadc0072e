/*
 * Sends wheel events to value controls inside a scrolling form while a WheelFocusGuard filters the
 * whole application. Each kind of control goes through the same two steps: a notch without focus
 * must scroll the page and leave the value alone, and a notch with focus must change the value. A
 * table supplies the way to build each control and to read its value as text, so one loop serves
 * them all.
 */
#include "shared/widgets/wheel_focus_guard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <functional>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// One wheel notch down over the widget's middle.
void wheelDown(QWidget *w)
{
    // The event needs the same point twice, in the widget's coordinates and in the screen's.
    const QPointF at = QRectF(w->rect()).center();
    // Qt counts angles in eighths of a degree, so 120 is the usual 15-degree notch; the minus sign
    // turns it towards the user, which scrolls down.
    QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(w, &wheel);
}

TEST(WheelFocusGuardTest, AValueControlTurnsOnlyWithTheFocusAndOtherwiseThePageScrolls)
{
    WheelFocusGuard guard;
    // Installed on the application, the filter sees events for widgets made later, so the controls
    // need no setup. Qt drops the filter when the guard is destroyed at the end of the test.
    qApp->installEventFilter(&guard);
    struct Row {
        const char *name;
        std::function<QWidget *(QWidget *)> make;
        // Casts without a check to the type that the same row's make returns, so the two functions
        // of a row must be changed together.
        std::function<QString(QWidget *)> value;
    };
    const Row rows[] = {
        {"a drop-down",
         [](QWidget *p) {
             auto *c = new QComboBox(p);
             c->addItems({u"مفرد"_s, u"جملة"_s, u"خدمات"_s});
             return c;
         },
         [](QWidget *w) { return static_cast<QComboBox *>(w)->currentText(); }},
        {"a spin box",
         [](QWidget *p) {
             auto *s = new QSpinBox(p);
             s->setRange(0, 100);
             // The middle of the range leaves room for a step, so a value that stays put is not
             // merely stuck at a limit.
             s->setValue(50);
             return s;
         },
         [](QWidget *w) { return QString::number(static_cast<QSpinBox *>(w)->value()); }},
        {"a decimal spin box",
         [](QWidget *p) {
             auto *s = new QDoubleSpinBox(p);
             s->setRange(0, 100);
             s->setValue(50);
             return s;
         },
         [](QWidget *w) { return QString::number(static_cast<QDoubleSpinBox *>(w)->value()); }},
        {"a date field", [](QWidget *p) { return new QDateEdit(QDate(2026, 3, 11), p); },
         [](QWidget *w) { return static_cast<QDateEdit *>(w)->date().toString(Qt::ISODate); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QScrollArea area;
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        // The form's first field has the focus, as it would while the user scrolls on.
        auto *first = new QLineEdit(content);
        column->addWidget(first);
        column->addSpacing(400);
        QWidget *control = row.make(content);
        column->addWidget(control);
        // The spacing alone makes the content at least 1600 pixels high in an area of 500, so the
        // bar can go well past the 200 set below and has room to move on.
        column->addSpacing(1200);
        area.setWidget(content);
        area.resize(300, 500);
        area.show();
        // hasFocus() is true only in the active window, so the area is made active before any
        // focus is set.
        QApplication::setActiveWindow(&area);
        first->setFocus();
        area.verticalScrollBar()->setValue(200);
        QApplication::processEvents();
        ASSERT_FALSE(control->hasFocus());
        const QString before = row.value(control);

        wheelDown(control);
        EXPECT_EQ(row.value(control), before) << "the value stays while the control has no focus";
        EXPECT_FALSE(control->hasFocus()) << "the wheel gives no focus";
        EXPECT_GT(area.verticalScrollBar()->value(), 200) << "the page scrolls on";

        // Only the focus changes between the two notches; the value is still compared with the one
        // read before the first.
        control->setFocus();
        wheelDown(control);
        EXPECT_NE(row.value(control), before) << "with the focus the wheel turns the value";
    }
}

} // namespace
} // namespace norvale
