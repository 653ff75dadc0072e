#pragma once

#include "core/presentation/main_screen.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace norvale {

class BroadcastNoticeDialog;
class Clock;
class CloudDatabase;
class ConnectivityOnlineState;
class CrashLog;
class NavigationNotifier;
class Navigator;
class PreferencesStore;
class CurrentShopSource;
class ShopDependentServices;
class SyncService;
class UpdateNotifierService;

// What the running application hands to every main screen it builds. Each pointer may be null,
// which leaves its part out: no database, no shop services; no update notifier, no update check.
struct MainScreenEnvironment {
    CloudDatabase *database = nullptr;
    Clock *clock = nullptr;  // null: the system clock
    PreferencesStore *preferences = nullptr;
    CrashLog *crashLog = nullptr;
    NavigationNotifier *navigation = nullptr;
    // The signed-in account's shop; its reload is the error card's retry.
    CurrentShopSource *shop = nullptr;
    ConnectivityOnlineState *online = nullptr;
    SyncService *sync = nullptr;
    UpdateNotifierService *updates = nullptr;
    Navigator *navigator = nullptr;
    // Starts the shop's product stream (once the catalogue has one).
    std::function<void(const QString &shopId)> warmProducts;
    // The image preloader's run for a shop; started without waiting for it.
    std::function<QCoro::Task<void>(QString shopId)> preloadImages;
    // The screen's pages, drawer, bell and assistant button: passed on as they are.
    MainScreenDeps parts;
};

// The shop-dependent services of one main screen and the notices they ask for. It lives as
// long as its main screen (a child of it): a new main screen, after a sign-out and a sign-in,
// starts them anew, and the screen's end stops them.
class MainScreenServices : public QObject {
    Q_OBJECT
public:
    explicit MainScreenServices(const MainScreenEnvironment &environment, QObject *parent = nullptr);
    ~MainScreenServices() override;

    // Starts the services with the shop id; once only, later calls do nothing.
    void start(const QString &shopId);
    void stop();
    bool isStarted() const;
    ShopDependentServices *shopServices() const { return m_services.get(); }

    // The screen the broadcast notices are laid over.
    void setNoticeContext(QWidget *context) { m_noticeContext = context; }

Q_SIGNALS:
    void noticeShown(norvale::BroadcastNoticeDialog *notice);

private:
    void showNotice(const QVariantMap &data);

    std::unique_ptr<ShopDependentServices> m_services;
    QPointer<QWidget> m_noticeContext;
};

// The main screen's dependencies for the running application: the shop and its reload,
// the services' start, the update check, the sync state and the online state, over `parts`.
// `services` may be null (no shop services).
MainScreenDeps buildMainScreenDeps(const MainScreenEnvironment &environment, MainScreenServices *services);

// A main screen with its own services, which end with it.
MainScreen *createMainScreen(const MainScreenEnvironment &environment, QWidget *parent = nullptr);

} // namespace norvale
