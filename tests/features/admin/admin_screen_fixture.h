/*
 * Opens the administrator's dashboard in a right-to-left window over the embedded cloud and gives
 * tests the steps to drive it: search, reach the open dialog, read the toast, save a picture. A
 * test calls open() first, which builds the window and waits for the first load; those helpers
 * work on the widgets it made. One fake clock drives the dashboard, its toasts and the waits.
 */
#pragma once

#include "admin_cloud_fixture.h"

#include "features/admin/application/super_admin_controller.h"
#include "features/admin/presentation/super_admin_dashboard.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/kit_dialog.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace norvale::test {

// The dashboard on the administrator's machine, in a window of the given size.
class AdminScreenFixture : public AdminCloudFixture {
protected:
    // Works also when open() was never called, since both pointers are then null. Deleting the
    // window deletes the dashboard, its child.
    void TearDown() override
    {
        if (dashboard)
            dashboard->close();
        delete window;
        drainEvents();
    }

    void open(int width = 1100, int height = 820)
    {
        window = new QWidget;
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(width, height);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        SuperAdminDashboard::Services services;
        services.controller = controller;
        services.clock = &clock;
        services.signOut = [this]() -> QCoro::Task<void> {
            ++signOuts;
            co_return;
        };
        dashboard = new SuperAdminDashboard(std::move(services), window);
        layout->addWidget(dashboard);
        window->show();
        AppToast::of(window)->setClock(&clock);
        // isLoading can be false before the first load has begun, so a state change outside
        // loading must have been counted as well.
        ASSERT_TRUE(waitUntil([&] { return !controller->state().isLoading && loadsSeen() > 0; }));
        settle();
    }

    int loadsSeen() const { return m_loads; }

    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            drainEvents();
            clock.advance(std::chrono::milliseconds(10));
        }
        drainEvents();
    }

    // The search as typed, applied after the debounce.
    void search(const QString &text)
    {
        dashboard->searchField()->setText(text);
        // 300 ms here plus 5 steps of 10 ms in settle() make 350 ms in all.
        clock.advance(std::chrono::milliseconds(300));
        settle();
    }

    template<typename T>
    T *dialog()
    {
        settle();
        return qobject_cast<T *>(dashboard->openDialog());
    }

    QString toastText() const
    {
        AppToast *toast = AppToast::of(window);
        return toast->isShowing() ? toast->message() : QString();
    }

    void screenshot(QWidget &widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    std::shared_ptr<SuperAdminController> controller = [this] {
        auto c = std::make_shared<SuperAdminController>(
            std::shared_ptr<SuperAdminRepository>(&repository, [](SuperAdminRepository *) {}), &admin->functions());
        // Captures the raw pointer, because a shared one held by the controller's own connection
        // would keep it alive for good. Each state change outside loading raises the count, so it
        // can exceed the number of loads.
        QObject::connect(c.get(), &SuperAdminController::stateChanged, [this, raw = c.get()] {
            if (!raw->state().isLoading)
                ++m_loads;
        });
        return c;
    }();
    QWidget *window = nullptr;
    QPointer<SuperAdminDashboard> dashboard;
    int signOuts = 0;

private:
    int m_loads = 0;
};

} // namespace norvale::test
