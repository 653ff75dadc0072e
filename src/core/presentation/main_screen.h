#pragma once

#include "core/presentation/navigation_notifier.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QProgressBar;
class QStackedLayout;
class QToolButton;

namespace norvale {

class ConnectivityOnlineState;
class ElidedLabel;
class CurrentShopSource;
class MainDrawer;
class Navigator;
class SyncService;
class SyncStatusIndicator;

using NavigateCallback = std::function<void(ScreenEntry screen, const QString &title)>;

// What the main screen is built from. Everything but `navigation` and `shop` may be left empty:
// an empty page factory shows a placeholder page, an empty hook does nothing.
struct MainScreenDeps {
    NavigationNotifier *navigation = nullptr;
    CurrentShopSource *shop = nullptr;
    ConnectivityOnlineState *online = nullptr;
    SyncService *sync = nullptr;
    // The navigator the settings and guide pages are pushed on (the router's).
    Navigator *navigator = nullptr;
    // Throws away the shop record's state so it loads again (the error card's retry).
    std::function<void()> reloadShop;
    // Starts the shop-dependent services, once, when the shop id becomes known.
    std::function<void(const QString &shopId)> startShopServices;
    // The once-per-process update check, asked once per main screen.
    std::function<void(QWidget *context)> checkForUpdates;
    std::function<QWidget *(QWidget *parent)> settingsPage;
    std::function<QWidget *(QWidget *parent)> guidePage;
    std::function<QWidget *(QWidget *parent)> orderBell;
    // The assistant's button, made over the body area it is given as parent.
    std::function<QWidget *(QWidget *body)> assistantButton;
    // The drawer's entries; each pick calls the callback.
    std::function<QWidget *(QWidget *parent, NavigateCallback onNavigate)> drawerContent;
    // The account menu's "تسجيل الخروج"; the entry is left out without it.
    std::function<void(QWidget *context)> signOut;
    // The "إغلاق التطبيق" question; true to close. The default asks with a dialog.
    std::function<bool(QWidget *context)> confirmExit;
    // Ends the process; the default quits the event loop with code 0.
    std::function<void()> exitApplication;
};

// The signed-in shell of a shop: the blue app bar, the drawer and a body that shows one feature
// screen at a time (the navigation state), the shop's loading bar, loading view and error card.
class MainScreen : public QWidget {
    Q_OBJECT
public:
    explicit MainScreen(MainScreenDeps deps, QWidget *parent = nullptr);
    ~MainScreen() override;

    enum class Content { loading, failed, screen };
    Content content() const { return m_content; }
    bool _isLoading() const { return m_isLoading; }
    QWidget *currentScreen() const { return m_screen; }

    // The app bar: no title and the drawer button on the dashboard, the title and a back arrow
    // ("العودة للرئيسية") elsewhere.
    QString appBarTitle() const;
    bool appBarTitleVisible() const;
    QToolButton *backButton() const { return m_back; }
    QToolButton *menuButton() const { return m_menu; }
    QToolButton *helpButton() const { return m_help; }
    QToolButton *settingsButton() const { return m_settings; }
    // The account menu of the app bar; its "تسجيل الخروج" is signOutAction.
    QToolButton *accountButton() const { return m_account; }
    QAction *signOutAction() const { return m_signOut; }
    SyncStatusIndicator *syncIndicator() const { return m_indicator; }
    MainDrawer *drawer() const { return m_drawer; }

    void openDrawer();
    void closeDrawer();
    bool isDrawerOpen() const;

    // A back attempt on the shell: home from a feature screen; on the dashboard, asks before
    // closing the application.
    void handleBack();
    // The error card's "إعادة المحاولة".
    void retryShopLoad();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildAppBar();
    QWidget *buildLoadingView();
    QWidget *buildErrorCard();
    void onNavigationChanged();
    void onShopChanged();
    void pushPage(const std::function<QWidget *(QWidget *)> &factory, const QString &title);

    MainScreenDeps m_deps;
    QPointer<NavigationNotifier> m_navigation;
    QPointer<CurrentShopSource> m_shop;
    QProgressBar *m_progress = nullptr;
    QStackedLayout *m_body = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorCard = nullptr;
    QWidget *m_screenHolder = nullptr;
    QPointer<QWidget> m_screen;
    ElidedLabel *m_title = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_menu = nullptr;
    QToolButton *m_help = nullptr;
    QToolButton *m_settings = nullptr;
    QToolButton *m_account = nullptr;
    QAction *m_signOut = nullptr;
    SyncStatusIndicator *m_indicator = nullptr;
    MainDrawer *m_drawer = nullptr;
    QWidget *m_scrim = nullptr;
    QPointer<QWidget> m_assistant;
    Content m_content = Content::loading;
    bool m_isLoading = false;
    bool _shopServicesStarted = false;
    bool m_updateAsked = false;
};

} // namespace norvale
