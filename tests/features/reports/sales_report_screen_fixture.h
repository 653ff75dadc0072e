/*
 * Prepares a right-to-left window with an empty layout that a test fills with its screen before
 * calling showWindow(). The clock, shop and file saver are members, so a test can hand them to its
 * screen and steer or inspect them afterwards. shootFromHub() leaves that window alone: it builds
 * its own navigator, walks from the hub's row to the screen and saves a picture.
 */
#pragma once

// A window, the owner's shop, the fake clock and the file saver the two evening reports' screen
// tests share, and the reports hub over a given factory for the screenshots reached from its rows.

#include "core/routing/navigator.h"
#include "features/reports/presentation/comprehensive_reports_screen.h"
#include "features/reports/presentation/hub/report_section.h"
#include "shared/features/access_sources.h"
#include "shared/features/role_guard.h"
#include "shared/theme/app_fonts.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "support/capturing_file_export.h"
#include "support/test_support.h"
#include "support/xlsx_read_back.h"

#include <QDir>
#include <QTimeZone>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace norvale::test {

using namespace Qt::StringLiterals;

// Uses a fixed offset of three hours, independent of the machine's zone: 00:30 becomes 21:30 UTC
// of the day before.
inline QDateTime iraqTime(QDate date, int hour, int minute = 0)
{
    return QDateTime(date, QTime(hour, minute), QTimeZone(3 * 3600)).toUTC();
}

class SalesReportScreenFixture : public ::testing::Test {
protected:
    static inline const QString kShop = u"owner1"_s;

    void SetUp() override
    {
        AppFonts::install();
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(900, 900);
        layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Destroys the window and the screens in it while a derived fixture's members still exist;
    // those would be gone by the time this class's own members are destroyed.
    void TearDown() override { window.reset(); }

    void showWindow()
    {
        window->show();
        drainEvents();
        // The toast follows the fake clock, so a test decides when its time passes.
        AppToast::of(window.get())->setClock(clock.get());
    }
    QString toast() const { return AppToast::of(window.get())->message(); }

    static void screenshot(QWidget &widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    // The hub as the owner sees it, over `factory` for `key`; the row pressed, its screen on top.
    void shootFromHub(const QString &key, const ReportScreenFactory &factory, int width,
                      const std::function<void(QWidget *screen)> &ready, const QString &name)
    {
        // The sources are declared before the navigator, so they outlive it and the pages it
        // holds.
        ManualEmployeeSource employee(EmployeeState::noRecord());
        ManualAccountSource account(kShop);
        ReportScreens screens;
        screens.byKey.insert(key, factory);
        Navigator navigator;
        navigator.setLayoutDirection(Qt::RightToLeft);
        navigator.setRoot(new QWidget);
        auto *hub = new ComprehensiveReportsScreen({&shop, &employee, &account}, screens);
        navigator.push(hub);
        navigator.resize(width, 900);
        navigator.show();
        drainEvents();
        ReportRow *row = hub->findChild<ReportRow *>(u"reportRow_"_s + key);
        ASSERT_NE(row, nullptr);
        row->click();
        // Root, hub and the opened screen make three. A failed ASSERT leaves only this helper, not
        // the test that called it.
        ASSERT_EQ(navigator.depth(), 3);
        auto *guard = qobject_cast<RoleGuard *>(navigator.topPage());
        ASSERT_NE(guard, nullptr);
        ASSERT_NE(guard->screen(), nullptr);
        // Lets the caller bring the screen to the state wanted in the picture.
        ready(guard->screen());
        drainEvents();
        screenshot(navigator, name);
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {}, u"IQD"_s})};
    std::shared_ptr<CapturingFileExport> files = std::make_shared<CapturingFileExport>();
    std::unique_ptr<QWidget> window;
    // Owned by the window, so it must not be used after TearDown().
    QVBoxLayout *layout = nullptr;
    TempDir folder;
};

} // namespace norvale::test
