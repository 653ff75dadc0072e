// Every drop-down and spin box of every drawer screen turns only under the wheel while it has the
// focus, with the application's guard in place: scrolling a long page never changes a value the
// pointer passes over.

#include "drawer_screens_machine.h"

#include "core/routing/navigator.h"
#include "features/clients/presentation/professional_client_management_screen.h"
#include "shared/theme/theme_controller.h"
#include "shared/widgets/wheel_focus_guard.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// What a person reads as the control's value.
QString valueOf(QWidget *control)
{
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return QString::number(combo->currentIndex()) + u':' + combo->currentText();
    return static_cast<QAbstractSpinBox *>(control)->text();
}

// One notch of the wheel over the middle of the control, towards a value it can still take.
void turnWheel(QWidget *control)
{
    int notch = -120;  // down: the next item, a smaller number
    if (auto *combo = qobject_cast<QComboBox *>(control); combo && combo->currentIndex() == combo->count() - 1)
        notch = 120;
    if (auto *spin = qobject_cast<QSpinBox *>(control); spin && spin->value() == spin->minimum())
        notch = 120;
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(control); spin && spin->value() == spin->minimum())
        notch = 120;
    const QPoint centre = control->rect().center();
    QWidget *under = control->childAt(centre);
    QWidget *target = under ? under : control;
    const QPointF local = target->mapFrom(control, centre);
    QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

class WheelFocusGuardScreensTest : public DrawerScreensMachine {
protected:
    void SetUp() override
    {
        DrawerScreensMachine::SetUp();
        // As the application installs it, for the whole application.
        qApp->installEventFilter(&guard);
    }
    void TearDown() override
    {
        qApp->removeEventFilter(&guard);
        DrawerScreensMachine::TearDown();
    }
    WheelFocusGuard guard;
};

TEST_F(WheelFocusGuardScreensTest, EveryDropDownAndSpinBoxOfEveryDrawerScreenTurnsOnlyWhenFocused)
{
    ThemeController theme;
    int controls = 0;
    int turnedWhenFocused = 0;
    // Every drop-down and spin box on the window, turned once without the focus and once with it.
    const auto check = [&](QWidget *shown) {
        QList<QWidget *> found;
        for (QWidget *w : shown->findChildren<QWidget *>()) {
            if ((qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)) && w->isVisible() && w->isEnabled())
                found.append(w);
        }
        for (QWidget *control : found) {
            const QString name = QString::fromUtf8(control->metaObject()->className()) + u' ' + control->objectName();
            SCOPED_TRACE(name.toStdString());
            ++controls;
            EXPECT_NE(control->focusPolicy(), Qt::WheelFocus) << "the wheel never gives it the focus";
            shown->setFocus(Qt::OtherFocusReason);
            ASSERT_FALSE(control->hasFocus());
            const QString before = valueOf(control);
            turnWheel(control);
            settle(20);
            EXPECT_EQ(valueOf(control).toStdString(), before.toStdString()) << "turned by the wheel without the focus";
            EXPECT_FALSE(control->hasFocus()) << "the wheel gave it the focus";

            // Focused, the wheel is its own again.
            control->setFocus(Qt::MouseFocusReason);
            turnWheel(control);
            settle(20);
            if (valueOf(control) != before)
                ++turnedWhenFocused;
        }
    };
    // Every drawer row's screen, and the shop's editor, which has no row of its own (the settings
    // page opens it) but is a screen of the table all the same.
    QList<std::pair<QString, DrawerScreenFactory>> screens;
    for (const auto &item : DashboardDrawerNavigation::items(*table))
        screens.append({item.id, item.screen.build});
    screens.append({u"shop_settings"_s, table->shopSettings});
    for (const auto &[id, build] : screens) {
        if (!build)
            continue;
        SCOPED_TRACE(id.toStdString());
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(1366, 768);
        theme.follow(window.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        QWidget *screen = build(navigator);
        navigator->setRoot(screen);
        window->show();
        QApplication::setActiveWindow(window.get());
        settle();
        check(window.get());
        // The forms the client screen opens as pages over itself.
        if (id == u"clients"_s) {
            auto *clients = static_cast<ProfessionalClientManagementScreen *>(screen);
            const Client sample = sampleClient();
            for (const auto &open : {std::function<void()>([clients] { clients->_addNewClient(); }),
                                     std::function<void()>([clients, sample] { clients->_editClient(sample); })}) {
                open();
                settle();
                EXPECT_EQ(navigator->depth(), 2);
                check(window.get());
                navigator->pop();
                settle(50);
            }
        }
        theme.follow(nullptr);
        window.reset();
        drainEvents();
    }
    EXPECT_GE(controls, 4) << "the drawer screens' and the client forms' drop-downs and spin boxes were reached";
    EXPECT_GT(turnedWhenFocused, 0) << "a focused control still takes the wheel";
}

} // namespace
} // namespace norvale::test
