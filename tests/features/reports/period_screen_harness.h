#pragma once

// The payment methods report's and the sales forecast's tests: the offline machine of the advanced
// sales harness, its facts service read through a wrapper that can hold a read back on the fake
// clock or fail it, and the reports hub for the screenshots reached from a row.

#include "advanced_sales_report_harness.h"

#include "core/providers/clock_provider.h"
#include "core/routing/navigator.h"
#include "features/reports/presentation/comprehensive_reports_screen.h"
#include "features/reports/presentation/hub/report_section.h"
#include "shared/features/access_sources.h"
#include "shared/features/role_guard.h"
#include "shared/theme/app_fonts.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <functional>
#include <stdexcept>

namespace norvale::test {

class PeriodScreenHarness : public AdvancedSalesHarness {
protected:
    void SetUp() override
    {
        AdvancedSalesHarness::SetUp();
        AppFonts::install();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        shop.setShopState(ShopState::of(ShopAccess{kReportShop, kReportShop, {}, u"IQD"_s}));
    }

    void TearDown() override
    {
        window.reset();
        drainEvents();
        QApplication::setLayoutDirection(Qt::LeftToRight);
        AdvancedSalesHarness::TearDown();
    }

    static QCoro::Task<SalesPeriodData> readPeriod(PeriodScreenHarness *t, QString shopId, QDateTime start,
                                                   QDateTime end)
    {
        const int call = t->periodReads++;
        t->readStarts.append(start);
        const std::chrono::milliseconds wait = t->readWaits.value(call, std::chrono::milliseconds(0));
        if (wait.count() > 0)
            co_await t->clock.sleep(wait);
        if (t->failNextRead) {
            t->failNextRead = false;
            throw std::runtime_error("تعذرت قراءة المبيعات");
        }
        SalesPeriodData data = co_await t->facts->loadSalesPeriod(std::move(shopId), std::move(start), std::move(end));
        co_return data;
    }

    std::function<QCoro::Task<SalesPeriodData>(QString, QDateTime, QDateTime)> periodRead()
    {
        return [this](QString shopId, QDateTime start, QDateTime end) {
            return readPeriod(this, std::move(shopId), std::move(start), std::move(end));
        };
    }

    std::shared_ptr<const Clock> sharedClock()
    {
        return std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
    }

    // A window of `width` holding the screen `make` builds, shown and run until `done` holds.
    template <typename Screen>
    Screen *showInWindow(Screen *screen, int width, const std::function<bool()> &done)
    {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(width, 860);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen->setParent(window.get());
        layout->addWidget(screen);
        window->show();
        runUntil(done);
        return screen;
    }

    // Runs the loop, moving the fake clock, until `done` holds.
    void runUntil(const std::function<bool()> &done)
    {
        for (int round = 0; round < 500; ++round) {
            QCoreApplication::processEvents();
            if (round > 0 && done())
                break;
            clock.advance(std::chrono::milliseconds(100));
        }
        drainEvents();
    }

    static void screenshot(QWidget &widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    // The hub as the owner sees it, with `factory` under `key`: the row pressed, its screen run
    // until `done` holds, the navigator shot.
    void shootFromHub(const QString &key, const ReportScreenFactory &factory, int width,
                      const std::function<bool(QWidget *screen)> &done, const QString &name)
    {
        ManualEmployeeSource employee(EmployeeState::noRecord());
        ManualAccountSource account(kReportShop);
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
        ASSERT_NE(row, nullptr) << "the hub shows the row " << key.toStdString();
        row->click();
        ASSERT_EQ(navigator.depth(), 3);
        auto *guard = qobject_cast<RoleGuard *>(navigator.topPage());
        ASSERT_NE(guard, nullptr);
        QWidget *screen = guard->screen();
        ASSERT_NE(screen, nullptr);
        runUntil([&] { return done(screen); });
        ASSERT_TRUE(done(screen)) << "the screen reached from the hub shows its figures";
        screenshot(navigator, name);
    }

    ProviderContainer container;
    ManualShopSource shop;
    std::unique_ptr<QWidget> window;
    int periodReads = 0;
    QList<QDateTime> readStarts;
    QList<std::chrono::milliseconds> readWaits;
    bool failNextRead = false;
};

} // namespace norvale::test
