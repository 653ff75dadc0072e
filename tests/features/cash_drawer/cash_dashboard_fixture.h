/*
 * Signs in an owner, writes the shop's document to an embedded cloud and waits until the shop
 * controller holds that shop, so that a test starts with a working application. Tests then open a
 * session and record movements through the repository, show the dashboard, and poll with waitFor
 * until the cards show the expected figures. Cloud and machine share one fake clock, which moves
 * on while waitFor runs. The window is taken down before the container that its screen refers to.
 */
#pragma once

// The signed-in owner of "متجر النور" on one machine wired as the application wires it, with the
// cash dashboard shown in a window, and helpers to drive the drawer and read the cards.

#include "features/employees/shop_machine.h"

#include "core/config/cloud_providers.h"
#include "core/presentation/app_routes.h"
#include "features/authentication/application/auth_state_changes.h"
#include "features/cash_drawer/application/cash_drawer_controller.h"
#include "features/cash_drawer/application/cash_session_streams.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/cash_drawer/presentation/cash_management_dashboard_screen.h"
#include "features/cash_drawer/presentation/dashboard_summary_tab.h"
#include "features/employees/application/employee_providers.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/theme/app_fonts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>

namespace norvale::test {

class CashDashboardFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        // Set for the whole application and not just for one window, so TearDown has to put it
        // back for the tests that follow in the same process.
        QApplication::setLayoutDirection(Qt::RightToLeft);
        // As the application does: the services below the screens read the shop the controller holds.
        container().overrideWith<CurrentShopSource>(currentShopSourceProvider, [](ProviderContainer &c) {
            return std::static_pointer_cast<CurrentShopSource>(c.read(shopControllerProvider));
        });
        // The free function needs its namespace here, because the member waitFor hides it inside
        // this class.
        ownerUid = norvale::waitFor(machine.client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s))
                       .user.uid;
        // The shop's id is its owner's uid, so the two members hold the same text and tests use
        // whichever fits the meaning.
        shopId = ownerUid;
        norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, shopId}),
                                                     {{u"id"_s, shopId}, {u"ownerId"_s, ownerUid}, {u"name"_s, u"متجر النور"_s},
                                                      {u"businessType"_s, u"retail"_s}}));
        shop = container().read(shopControllerProvider);
        // A failed assertion in SetUp makes GoogleTest skip the test body, so no test runs without
        // a loaded shop. TearDown still runs.
        ASSERT_TRUE(waitFor([&] { return shop->state().status == ShopController::Status::data && shop->state().shop; }));
    }

    void TearDown() override
    {
        // The screen was given the container and the access pointers, so it has to go while they
        // are alive. Draining afterwards lets events that its destruction left behind run before
        // the other members are destroyed.
        window.reset();
        drainEvents();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    ProviderContainer &container() { return *machine.container; }
    CashDrawerRepository &cash() { return *container().read(cashDrawerRepositoryProvider); }
    // Hands out raw pointers. The shop is held by this fixture, but the other two come from
    // temporary shared pointers, so they stay valid only while the container keeps those objects.
    // Use the result within the test.
    AppAccess ownerAccess()
    {
        return AppAccess{shop.get(), container().read(currentEmployeeProvider).get(),
                         container().read(authStateChangesProvider).get()};
    }

    // The window owns the layout and the screen. The returned pointer is valid until the next
    // call, which replaces the window, or until TearDown.
    CashManagementDashboardScreen *showScreen(AppAccess access, QSize size = QSize(520, 900))
    {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(size);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new CashManagementDashboardScreen(container(), access, window.get());
        layout->addWidget(screen);
        window->show();
        drainEvents();
        return screen;
    }

    // Real time passes for the password hashes; the fake clock creeps for the debounces.
    bool waitFor(const std::function<bool()> &condition, int limitMs = 30'000)
    {
        QElapsedTimer spent;
        spent.start();
        // The limit counts real time, not the fake clock. A turn moves the fake clock by 2 ms, so
        // a debounce of 300 ms, for example, needs 150 turns.
        while (spent.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (condition())
                return true;
            clock.advance(std::chrono::milliseconds(2));
            QThread::msleep(1);
        }
        // One last look after the limit, for a condition that became true in the final turn.
        return condition();
    }

    CashDrawerSession openSession(double opening)
    {
        return norvale::waitFor(cash().openSession(shopId, ownerUid, opening));
    }
    // Needs a session with an id, as it is dereferenced. The time is passed in apart from the
    // clock, so a test can place a movement at any moment. The amount in dinars also serves as the
    // amount in the primary currency, while dollars are given separately.
    void record(const CashDrawerSession &session, CashMovementType type, double amount, Timestamp at,
                std::optional<QString> reason = std::nullopt, std::optional<QString> related = std::nullopt,
                double usd = 0)
    {
        CashMovement::Args args;
        args.shopId = shopId;
        args.sessionId = *session.id;
        args.employeeId = ownerUid;
        args.type = type;
        args.amountIqd = amount;
        args.amountUsd = usd;
        args.amountInPrimaryCurrency = amount;
        args.reason = std::move(reason);
        args.relatedDocumentId = std::move(related);
        args.createdAt = at;
        cash().recordCashMovement(CashMovement::create(args, clock), *session.id, shopId);
    }

    // The value shown beside a figure row's label in a card.
    static QString valueOf(QWidget *card, const QString &label)
    {
        // A missing card or row gives a text of its own instead of an empty one, so a failed
        // comparison tells which of the two was not there.
        if (!card)
            return u"<no card>"_s;
        for (QLabel *l : card->findChildren<QLabel *>(u"detailValue"_s)) {
            if (l->property("rowLabel").toString() == label)
                return l->text();
        }
        return u"<no row>"_s;
    }
    // Unlike valueOf it does not check the card, which must not be null. An empty result means
    // there is no such row or it has no colour.
    static QString colourOf(QWidget *card, const QString &label)
    {
        for (QLabel *l : card->findChildren<QLabel *>(u"detailValue"_s)) {
            if (l->property("rowLabel").toString() == label)
                return l->property("valueColor").toString();
        }
        return {};
    }
    static QStringList labelTexts(QWidget *w, const QString &name)
    {
        QStringList out;
        for (QLabel *l : w->findChildren<QLabel *>(name))
            out.append(l->text());
        return out;
    }

    static void screenshot(QWidget &widget, const QString &name)
    {
        // The directory is a macro that the build has to define. An image that can't be saved
        // fails the test but does not stop it.
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    // The order of these members matters. The cloud takes a path in the folder and the clock's
    // address, and the machine takes cloud and clock, so they are built in this order and
    // destroyed in reverse, with the folder going last.
    TempDir folder;
    // Wednesday 11 March 2026, 12:00 in Iraq.
    FakeClock clock{Timestamp::fromMillis(1'773'219'600'000)};
    EmbeddedCloud cloud{EmbeddedCloud::Options{folder.filePath(u"cloud"_s), &clock}};
    ShopMachine machine{cloud, clock};
    QString ownerUid;
    QString shopId;
    std::shared_ptr<ShopController> shop;
    std::unique_ptr<QWidget> window;
};

} // namespace norvale::test
