/*
 * Gives a test of an employee screen a shop to run against. SetUp registers an account, stores a
 * shop whose id is that account's uid, and sets the shop, viewer and account sources to agree with
 * it. A test then hands access() and container() to a screen, puts it in a window with show(), and
 * polls with waitFor() until queued work and delayed timers have taken effect. TearDown closes the
 * window while the cloud and the machine still exist.
 */
#pragma once

#include "shop_machine.h"
#include "shared/utils/qt_printers.h"

#include "core/presentation/app_routes.h"
#include "core/services/local_storage_service.h"
#include "features/employees/domain/employee.h"
#include "shared/features/access_sources.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/app_toast.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

namespace norvale::test {

// A signed-in owner of the shop "متجر النور" on one machine wired as the application wires it
// (the embedded cloud with its real backend functions), and who is looking, set by hand.
class EmployeeScreenFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        ownerUid = norvale::waitFor(owner.client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s))
                       .user.uid;
        shopId = ownerUid;
        norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, shopId}),
                                                     {{u"id"_s, shopId}, {u"ownerId"_s, ownerUid}, {u"name"_s, u"متجر النور"_s},
                                                      {u"businessType"_s, u"retail"_s}}));
        shop.setShopState(ShopState::of(ShopAccess{shopId, ownerUid, {}, u"IQD"_s}));
        account.setAccountId(ownerUid);
        // The viewer starts without an employee record because the account is the shop's owner; a
        // test for another viewer sets this state itself.
        viewer.setEmployeeState(EmployeeState::noRecord());
    }

    void TearDown() override
    {
        // The window goes first and the events it leaves behind are drained here, because the
        // container and cloud are destroyed only after TearDown returns.
        window.reset();
        drainEvents();
        // The direction belongs to the whole application, so it would otherwise carry over into
        // the next test.
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    AppAccess access() { return AppAccess{&shop, &viewer, &account}; }
    ProviderContainer &container() { return *owner.container; }
    LocalStorageService &local() { return *owner.local; }

    Employee employee(const QString &id, const QString &name, const QString &role,
                      std::optional<QString> email = std::nullopt)
    {
        Employee e;
        e.id = id;
        e.shopId = shopId;
        e.name = name;
        e.role = role;
        e.email = std::move(email);
        e.createdAt = clock.now();
        return e;
    }

    // A window of the given size holding what `build` makes, shown.
    template<typename Build>
    auto *show(Build build, QSize size = QSize(480, 760))
    {
        // A second call deletes the earlier window and its children, so pointers returned by an
        // earlier show() must not be used after it.
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(size);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *widget = build(window.get());
        layout->addWidget(widget);
        window->show();
        drainEvents();
        return widget;
    }

    // Real time passes (the backend hashes passwords for real) and the fake clock creeps along
    // for the debounces, slowly enough that no time-out of a call fires meanwhile.
    bool waitFor(const std::function<bool()> &condition)
    {
        QElapsedTimer spent;
        spent.start();
        while (spent.elapsed() < 30'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (condition())
                return true;
            // Each pass adds 2 ms to the fake clock, so a 300 ms delay on it needs 150 passes. The
            // 30 second limit is real time, and running out returns false instead of failing the
            // test, so callers must check the result.
            clock.advance(std::chrono::milliseconds(2));
            QThread::msleep(1);
        }
        return condition();
    }

    static QString toastText(QWidget *context)
    {
        AppToast *toast = AppToast::of(context);
        return toast->isShowing() ? toast->message() : QString();
    }

    static void screenshot(QWidget &widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    // Declaration order matters: the cloud takes the folder's path and the clock's address, and
    // the machine takes both cloud and clock. Destruction runs the other way round.
    TempDir folder;
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    EmbeddedCloud cloud{EmbeddedCloud::Options{folder.filePath(u"cloud"_s), &clock}};
    ShopMachine owner{cloud, clock};
    QString ownerUid;
    QString shopId;
    ManualShopSource shop;
    ManualEmployeeSource viewer;
    ManualAccountSource account;
    std::unique_ptr<QWidget> window;
};

} // namespace norvale::test
