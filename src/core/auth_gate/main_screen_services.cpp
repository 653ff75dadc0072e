/*
 * Joins a main screen to its shop's services, in both directions. createMainScreen makes the
 * MainScreenServices first, because buildMainScreenDeps puts a callback into the screen's
 * dependencies that passes a shop id on to start(). Broadcast notices travel the other way: the
 * services' signal reaches showNotice, which lays a dialog over the screen and announces it with
 * noticeShown. Without a database no inner services exist, and start, stop and isStarted then cope
 * with the null pointer.
 */
#include "core/auth_gate/main_screen_services.h"

#include "core/auth_gate/broadcast_notice_dialog.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/gates/update_prompt.h"
#include "core/shell/shop_dependent_services.h"
#include "shared/features/access_sources.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcMainScreenServices, "norvale.mainscreenservices")

namespace norvale {

MainScreenServices::MainScreenServices(const MainScreenEnvironment &environment, QObject *parent) : QObject(parent)
{
    if (!environment.database) {
        qCWarning(lcMainScreenServices) << "no cloud database: the shop services stay off";
        return;
    }
    ShopDependentServices::Hooks hooks;
    hooks.warmProducts = environment.warmProducts;
    if (environment.preloadImages) {
        // Captures its own copy of the function, so the hook does not depend on the environment
        // outliving this constructor.
        hooks.preloadImages = [preload = environment.preloadImages](const QString &shopId) {
            // The preloading runs to its end on its own, also past this screen.
            startDetached(preload(shopId), u"image preloading"_s);
        };
    }
    Clock &clock = environment.clock ? *environment.clock : Clock::system();
    m_services = std::make_unique<ShopDependentServices>(*environment.database, clock, environment.preferences,
                                                         environment.crashLog, std::move(hooks));
    connect(m_services.get(), &ShopDependentServices::broadcastNoticeRequested, this,
            [this](const QString &, const QVariantMap &data) { showNotice(data); });
}

MainScreenServices::~MainScreenServices()
{
    // Members are destroyed only after this body, so m_services still exists here.
    stop();
}

void MainScreenServices::start(const QString &shopId)
{
    if (m_services)
        m_services->initializeShopDependentServices(shopId);
}

void MainScreenServices::stop()
{
    if (m_services)
        m_services->stop();
}

bool MainScreenServices::isStarted() const
{
    return m_services && m_services->isStarted();
}

void MainScreenServices::showNotice(const QVariantMap &data)
{
    // The services ask only while they run; a screen already gone shows nothing.
    if (!m_noticeContext)
        return;
    if (BroadcastNoticeDialog *notice = BroadcastNoticeDialog::showOver(m_noticeContext, data))
        Q_EMIT noticeShown(notice);
}

MainScreenDeps buildMainScreenDeps(const MainScreenEnvironment &environment, MainScreenServices *services)
{
    // The copy comes first because the assignments below overwrite it: navigation, shop, online
    // and sync replace what `parts` held even when null, whereas a null navigator leaves the one
    // from `parts` in place.
    MainScreenDeps deps = environment.parts;
    deps.navigation = environment.navigation;
    deps.shop = environment.shop;
    deps.online = environment.online;
    deps.sync = environment.sync;
    if (environment.navigator)
        deps.navigator = environment.navigator;
    if (CurrentShopSource *shop = environment.shop) {
        // Guarded, since the callback may outlive the source; a retry then does nothing.
        QPointer<CurrentShopSource> source(shop);
        deps.reloadShop = [source] {
            if (source)
                source->reload();
        };
    }
    if (services) {
        QPointer<MainScreenServices> owner(services);
        deps.startShopServices = [owner](const QString &shopId) {
            if (owner)
                owner->start(shopId);
        };
    }
    if (UpdateNotifierService *updates = environment.updates) {
        // Captured as a plain pointer, so the notifier has to outlive this callback.
        deps.checkForUpdates = [updates](QWidget *context) { runUpdateCheck(*updates, context); };
    }
    return deps;
}

MainScreen *createMainScreen(const MainScreenEnvironment &environment, QWidget *parent)
{
    auto services = std::make_unique<MainScreenServices>(environment);
    auto *screen = new MainScreen(buildMainScreenDeps(environment, services.get()), parent);
    // Only possible now: the services had to exist before the screen they show notices over.
    services->setNoticeContext(screen);
    // The services end with their screen: its destruction stops the presence timer and the
    // broadcast listeners.
    services.release()->setParent(screen);
    return screen;
}

} // namespace norvale
