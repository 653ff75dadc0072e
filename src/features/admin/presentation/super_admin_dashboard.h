#pragma once

#include "core/base/clock.h"
#include "features/admin/application/super_admin_state.h"
#include "shared/widgets/kit_dialog.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class LoadingSpinner;
class NetworkImageCache;
class ShopCard;
class ShopCardList;
class SuperAdminController;

// The platform administrator's one screen, shown by the auth gate in place of a shop: every shop
// as a card with a search, the number of shops, the latest audit entries, and in the app bar the
// reload, the platform's notifications, a message to every shop and the sign-out. Its dark
// palette is its own, whatever the shop theme.
class SuperAdminDashboard : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSearchDebounce{300};
    static constexpr int kAuditShown = 10;
    static constexpr std::chrono::milliseconds kErrorDuration{8000};

    struct Services {
        std::shared_ptr<SuperAdminController> controller;
        Clock *clock = nullptr;
        // Signs the account out; the gate then shows the sign-in screen.
        std::function<QCoro::Task<void>()> signOut;
        NetworkImageCache *images = nullptr;
    };

    explicit SuperAdminDashboard(Services services, QWidget *parent = nullptr);
    ~SuperAdminDashboard() override;

    // Whether a shop matches a search as typed (not trimmed): an empty search, or the search in
    // small letters within the name, the e-mail or the id in small letters.
    static bool matches(const AdminShopSummary &shop, const QString &search);
    static QString auditLabel(const QString &action);
    static QString auditIcon(const QString &action);

    // For tests and screenshots.
    QLineEdit *searchField() const { return m_searchField; }
    QLabel *totalLabel() const { return m_total; }
    QLabel *unreadableLabel() const { return m_unreadable; }
    QLabel *heading() const { return m_heading; }
    ShopCardList *shopList() const { return m_list; }
    QWidget *auditSection() const { return m_audit; }
    QList<QLabel *> auditRows() const;
    QToolButton *refreshButton() const { return m_refresh; }
    QToolButton *notificationsButton() const { return m_notifications; }
    QToolButton *broadcastButton() const { return m_broadcast; }
    QToolButton *signOutButton() const { return m_signOut; }
    LoadingSpinner *appBarSpinner() const { return m_barSpinner; }
    bool showsFullScreenProgress() const;
    // The dialog the screen opened last, while it is open.
    KitDialog *openDialog() const { return m_dialog; }
    int listRebuilds() const { return m_rebuilds; }
    const QString &appliedSearch() const { return m_search; }

    // The card actions, as the cards run them.
    void openShopLogs(const AdminShopSummary &shop);
    void openShopMessage(const AdminShopSummary &shop);
    void openShopFeatures(const AdminShopSummary &shop);
    void openGlobalBroadcast();
    void openNotifications();
    void confirmSignOut();

Q_SIGNALS:
    void shopListRebuilt();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildAppBar();
    QWidget *buildHeader();
    void onState();
    void rebuildList();
    void rebuildAudit();
    void onSearchEdited();
    void run(QCoro::Task<void> task, const QString &what);
    void present(KitDialog *dialog);
    static QCoro::Task<void> showLogsWhenLoaded(QPointer<SuperAdminDashboard> self, AdminShopSummary shop);

    Services m_services;
    SuperAdminState m_shown;
    std::optional<QString> m_previousSuccess;
    std::optional<QString> m_previousError;
    QString m_search;
    TimerHandle m_searchTimer;
    bool m_opened = false;
    int m_rebuilds = 0;
    QPointer<KitDialog> m_dialog;

    QToolButton *m_refresh;
    QToolButton *m_notifications;
    QToolButton *m_broadcast;
    QToolButton *m_signOut;
    LoadingSpinner *m_barSpinner;
    QStackedWidget *m_body;
    ShopCardList *m_list;
    QLineEdit *m_searchField;
    QLabel *m_total;
    QLabel *m_unreadable;
    QLabel *m_heading;
    QWidget *m_audit;
    QVBoxLayout *m_auditRows;
};

} // namespace norvale
