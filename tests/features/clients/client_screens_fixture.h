/*
 * Sets up one till on an embedded cloud and fills a provider container, so that a widget test can
 * put a screen in `window` and drive it with `until`. SetUp writes the shop document, stays online
 * until the shop controller holds it, then goes offline before the container is filled, so a test
 * body starts without a connection. The container and the services point into objects the fixture
 * owns, which makes the order of its members matter. A test can seed clients into the local
 * records and look up the visible widgets with `shown`.
 */
#pragma once

// A signed-in shop owner's till with the client services as the screens read them from their
// container, on the embedded backend: the shop (loaded through the shop controller, as the drawer
// prompt needs it), the client repository and controller, the live client and the drawer.

#include "features/clients/client_till.h"
#include "features/clients/typing.h"

#include "core/config/cloud_providers.h"
#include "core/providers/provider_container.h"
#include "features/cash_drawer/presentation/cash_session_prompt_dialog.h"
#include "features/clients/application/client_controller.h"
#include "features/clients/application/client_providers.h"
#include "features/employees/data/employee_repository.h"
#include "features/pos/application/current_shop.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/shop_setup/data/shop_repository.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "features/clients/data/client_local_records.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QWidget>

namespace norvale::test {

template<typename T>
std::shared_ptr<T> borrowed(T &value)
{
    // The aliasing constructor with an empty owner gives a pointer that never deletes anything, so
    // `value` must outlive every copy of it.
    return std::shared_ptr<T>(std::shared_ptr<void>(), &value);
}

class ClientScreensFixture : public ::testing::Test {
protected:
    static inline const QString kShop = QStringLiteral("owner1");

    void SetUp() override
    {
        // The document must be in the cloud before the controller is created, because the wait
        // below ends only when the controller reaches `data`.
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({QStringLiteral("shops"), kShop}),
                                             {{QStringLiteral("ownerId"), kShop},
                                              {QStringLiteral("name"), QStringLiteral("متجر النور")}}));
        till = std::make_unique<ClientTill>(cloud, kShop);
        Machine &m = till->machine;
        m.setOnline(true);
        const RepositoryEnvironment environment{&m.clock, &m.connectivity};
        shops = std::make_shared<ShopRepository>(m.database, *m.local, *m.sync, &m.auth, environment);
        employees = std::make_shared<EmployeeRepository>(m.database, *m.local, *m.sync, &m.auth, environment);
        shopController =
            std::make_unique<ShopController>(ShopController::Services{shops, employees, &m.auth, &m.clock, nullptr});
        // A fatal failure here leaves SetUp early, and GoogleTest then skips the test body, so no
        // test runs on a half-filled container.
        ASSERT_TRUE(m.runUntil([&] { return shopController->state().status == ShopController::Status::data; },
                               std::chrono::seconds(30)));
        m.setOnline(false);
        repository = borrowed(till->clients);
        controller = std::make_shared<ClientController>(ClientController::Services{
            repository, &shop, &employee,
            [] { return std::optional<ClientController::Account>(ClientController::Account{kShop, QStringLiteral("أم علي")}); },
            [] {}});
        container.overrideWithValue(currentShopProvider, std::make_shared<CurrentShop>(*shopController));
        container.overrideWithValue(firebaseAuthProvider, borrowed<CloudAuth>(m.auth));
        container.overrideWithValue(cashDrawerRepositoryProvider, borrowed(till->cash));
        container.overrideWithValue(clientRepositoryProvider, repository);
        container.overrideWithValue(clientControllerProvider, controller);
        // This provider gives the hand-set `shop`, a separate object from the loaded
        // `shopController` behind `currentShopProvider`. A test that changes one has to set the
        // other itself if both matter.
        container.overrideWithValue<CurrentShopSource>(currentShopSourceProvider, borrowed<CurrentShopSource>(shop));
        container.overrideWith<ClientWatch, QString>(clientProvider, [this](ProviderContainer &, const QString &id) {
            return std::make_shared<ClientWatch>(id, &shop, [this](const QString &shopId, const QString &clientId) {
                return repository->getClientStream(shopId, clientId);
            });
        });
        window.resize(1000, 800);
        window.show();
    }

    // Runs the event loop (and the fake clock) until `done`, for at most ten seconds of fake time.
    bool until(const std::function<bool()> &done) { return till->machine.runUntil(done, std::chrono::seconds(10)); }

    template<typename W>
    W *shown()
    {
        // `isVisible` is true only when the ancestors are shown too, so this depends on SetUp
        // having shown `window`. Widgets on hidden pages are passed over, and null means no match.
        for (W *w : window.findChildren<W *>()) {
            if (w->isVisible())
                return w;
        }
        return nullptr;
    }

    Client seed(const QString &id, const QString &name, double debt, std::optional<QString> phone = std::nullopt)
    {
        Client c = clientOf(kShop, id, name, debt, std::move(phone));
        // Written straight to the local records, without going through the repository's own calls
        // for adding a client.
        ClientLocalRecords(*till->machine.local).saveClient(kShop, c);
        return c;
    }

    // Saves a picture of `widget` in the build folder's screenshots, for a person to look at.
    static void screenshot(QWidget *widget, const QString &name)
    {
        QDir().mkpath(QStringLiteral(NORVALE_SCREENSHOT_DIR));
        widget->grab().save(QStringLiteral(NORVALE_SCREENSHOT_DIR) + u'/' + name + QStringLiteral(".png"));
    }

    FakeClock clock;
    SharedCloud cloud{clock};
    // Members are destroyed from the bottom up: window and container go before the services they
    // use, and those go before the till and its cloud. A new member belongs below whatever it
    // points to.
    std::unique_ptr<ClientTill> till;
    std::shared_ptr<ShopRepository> shops;
    std::shared_ptr<EmployeeRepository> employees;
    std::unique_ptr<ShopController> shopController;
    std::shared_ptr<ClientRepository> repository;
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {}})};
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    std::shared_ptr<ClientController> controller;
    ProviderContainer container;
    QWidget window;
};

} // namespace norvale::test
