#pragma once

#include "core/presentation/main_screen.h"
#include "shared/features/access_sources.h"
#include "shared/features/app_feature.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class CurrentEmployeeSource;
class NavigationNotifier;
class CurrentShopSource;
class PendingOrdersCount;
class SignedInAccountSource;

using DrawerScreenFactory = std::function<QWidget *(QWidget *parent)>;

// The screens the drawer's entries open, given by the application. An entry whose screen is not
// given is not shown.
struct DashboardDrawerScreens {
    DrawerScreenFactory goldPrices;
    // The shop's information editor: no drawer row of its own (the settings page opens it), but
    // the guide's store-link card shows it in the body.
    DrawerScreenFactory shopSettings;
    // The product list, for every role; its bar opens the brands, bundles and bulk entry.
    DrawerScreenFactory products;
    // The stock overview.
    DrawerScreenFactory inventory;
    // The stock counts, for owners and managers of shops that have not switched them off.
    DrawerScreenFactory inventoryCount;
    DrawerScreenFactory employees;
    // The cash drawer's dashboard; who may open or close the drawer is the screen's own rule.
    DrawerScreenFactory cashManagement;
    DrawerScreenFactory loyalty;
    // The selling screen.
    DrawerScreenFactory pos;
    DrawerScreenFactory expenses;
    DrawerScreenFactory ownerTransactions;
    // The discounts overview.
    DrawerScreenFactory discounts;
    // The installment dashboard, for shops with the installments feature.
    DrawerScreenFactory installments;
    // The client management screen.
    DrawerScreenFactory clients;
    // The barcode label screen, for shops that have not switched label printing off.
    DrawerScreenFactory barcodePrinting;
    // The sales history.
    DrawerScreenFactory salesManagement;
    // The bundle list.
    DrawerScreenFactory compositeProducts;
    // Finding a sale to take a return from, for shops with returns on.
    DrawerScreenFactory returns;
    // The settings page; it turns cashiers away itself.
    DrawerScreenFactory settings;
    // The purchase order list, for shops that have not switched it off.
    DrawerScreenFactory purchaseOrders;
    // The online store's order inbox.
    DrawerScreenFactory onlineOrders;
    // The supplier list, for owners and managers; the guide opens it by its key "suppliers".
    DrawerScreenFactory suppliers;
    DrawerScreenFactory reports;
    DrawerScreenFactory chartOfAccounts;
    DrawerScreenFactory generalLedger;
    DrawerScreenFactory trialBalance;
    DrawerScreenFactory incomeStatement;
    DrawerScreenFactory cashFlow;
    DrawerScreenFactory balanceSheet;
};

// What the footer's sign-out runs on: how many records of this shop still wait for the cloud,
// the sign-out itself (which keeps them queued) and what follows it.
struct DashboardDrawerSignOut {
    std::function<int()> unsentRecords;
    std::function<QCoro::Task<void>()> signOut;
    std::function<void()> afterSignOut;
};

// What the header and the gold section read beyond the gates' sources: the current shop's name
// and business type (its stored value, "jewelry"), and the employee record's name.
struct DashboardDrawerProfile {
    QString shopName;
    QString businessType;
    QString employeeName;
};

// Who is looking: the current shop, the signed-in account and its employee record; the count of
// the shop's pending online orders for the badge, and the footer's sign-out.
struct DashboardDrawerAccess {
    CurrentShopSource *shop = nullptr;
    CurrentEmployeeSource *employee = nullptr;
    SignedInAccountSource *account = nullptr;
    PendingOrdersCount *pendingOrders = nullptr;
    DashboardDrawerSignOut signOut = {};
    // Read again whenever the shop or the record changes; empty: nothing known.
    std::function<DashboardDrawerProfile()> profile = {};
};

// The sections of the drawer, in the order they are laid out.
enum class DrawerSection { sell, inventory, people, records, reports, financial, gold, system };

// One entry of the drawer: a fixed constant of the application, nothing of it is stored.
struct NavigationItem {
    // How the entry's feature decides: shown only while the shop has it exactly true, or offered
    // unless the loaded shop's map says exactly false (a missing key, any other value and no shop
    // yet leave it offered).
    enum class FeatureRule { whenOn, unlessOff };

    QString id;
    QString title;
    QString titleEn;
    QString icon;
    QString selectedIcon;
    QColor color;
    // The screen's kind and how to build it; no build: the application has no screen for it.
    ScreenEntry screen;
    bool isEnabled = true;
    // A short text in an orange pill after the title (the pending online orders).
    std::optional<QString> badge = std::nullopt;
    // The stored role texts that may see the entry, compared lower-cased; empty: every role.
    QStringList allowedRoles = {};
    // Shown only inside the advanced section.
    bool isAdvanced = false;
    DrawerSection section = DrawerSection::system;
    // Set: the entry follows the current shop's feature, by `featureRule`.
    std::optional<AppFeature> feature = std::nullopt;
    FeatureRule featureRule = FeatureRule::whenOn;
};

// The main screen's side drawer: the shop's screens grouped in sections, filtered by the shop's
// features and the user's role, the less common ones tucked into a collapsible advanced section,
// the header naming the shop and the user, and the sign-out at the foot. The role is read with
// the shared role rule, so while the employee record loads or after it failed only the entries
// open to every role show. It follows the shop, the account, the record and the pending-order
// count as they change.
class DashboardDrawerNavigation : public QWidget {
    Q_OBJECT
public:
    static inline const QString kSignOutText = QStringLiteral("تسجيل الخروج");
    static inline const QString kSignOutQuestion = QStringLiteral("هل تريد تسجيل الخروج من الحساب؟");
    static inline const QString kSavedInCloud = QStringLiteral("بياناتك محفوظة في السحابة.");
    static inline const QString kVersion = QStringLiteral("الإصدار 1.0.0");
    static inline const QString kHideAdvanced = QStringLiteral("إخفاء الميزات المتقدمة");
    static constexpr int kArrowTurnMs = 250;
    static constexpr int kFadeMs = 300;

    // Every entry of the drawer, in order: the one table an entry is added to.
    static QList<NavigationItem> items(const DashboardDrawerScreens &screens);

    DashboardDrawerNavigation(DashboardDrawerAccess access, const DashboardDrawerScreens &screens,
                              NavigateCallback onNavigate, QWidget *parent = nullptr);

    // Shows the screen of the entry with this key in the main screen's body under `title`, or the
    // entry's own title when none is given, as pressing the entry does. An entry without its
    // screen shows the body's not-available page under that title. The key "shop_settings" opens
    // the shop editor, which has no row. False when there is no such key.
    static bool openEntry(const DashboardDrawerScreens &screens, const QString &key, NavigationNotifier &navigation,
                          const QString &title = {});
    // Whether the drawer shows the entry with this key to this user now: its screen given, its
    // feature condition and its role test. Pages without a row take the rule of the page that
    // opens them: "home" is everyone's, "shop_settings" the owner's and the manager's.
    static bool allowsNow(const DashboardDrawerScreens &screens, const QString &key, const DashboardDrawerAccess &access);

    // The role text the entries are tested against: the shared rule's owner and manager, else a
    // loaded record's stored role text (lower-cased), else "cashier"; none while the record
    // loads or after its lookup failed.
    static std::optional<QString> currentRoleText(const DashboardDrawerAccess &access);
    static bool _isItemAllowedForRole(const NavigationItem &item, const std::optional<QString> &role);
    // "صاحب العمل", "مدير" or "كاشير".
    static QString _translateRole(const QString &roleText);

    // Entries of each section whose feature condition holds, in table order.
    QList<NavigationItem> _getSellItems() const;
    QList<NavigationItem> _getInventoryItems() const;
    QList<NavigationItem> _getPeopleItems() const;
    QList<NavigationItem> _getRecordsItems() const;
    QList<NavigationItem> _getReportsItems() const;
    QList<NavigationItem> _getFinancialItems() const;
    QList<NavigationItem> _getGoldItems() const;
    QList<NavigationItem> _getSystemItems() const;

    // The entry's button, or null when the drawer shows no such entry now.
    QPushButton *entry(const QString &key) const { return m_buttons.value(key); }
    // The keys of the entries shown now, in order (the advanced ones only while expanded).
    QStringList visibleKeys() const;
    // The keys of the advanced section's entries, expanded or not.
    QStringList advancedKeys() const { return m_advancedKeys; }
    // The section headings shown now, in order.
    QStringList sectionHeadings() const;
    // The advanced section's bar; null when there is no advanced entry.
    QPushButton *advancedBar() const { return m_advancedBar; }
    bool isAdvancedShown() const { return _showAdvanced; }
    QLabel *shopNameLabel() const { return m_shopName; }
    QLabel *userChip() const { return m_userChip; }
    QPushButton *signOutButton() const { return m_signOut; }

protected:
    // The drawer starts collapsed each time it opens.
    void showEvent(QShowEvent *event) override;

private:
    QList<NavigationItem> sectionItems(DrawerSection section) const;
    void rebuild();
    void _buildDrawerHeader(QVBoxLayout *column);
    void _buildDrawerFooter(QVBoxLayout *column);
    void _buildAdvancedSection(QVBoxLayout *column, const QList<NavigationItem> &advanced);
    QPushButton *_buildNavigationItem(const NavigationItem &item, QWidget *parent);
    QPushButton *_buildOnlineOrdersItemWithBadge(const NavigationItem &item, QWidget *parent);
    void _navigateToScreen(const NavigationItem &item);
    void toggleAdvanced();
    void askSignOut();

    QList<NavigationItem> m_items;
    DashboardDrawerAccess m_access;
    NavigateCallback m_onNavigate;
    QPointer<CurrentShopSource> m_shop;
    QPointer<CurrentEmployeeSource> m_employee;
    QPointer<SignedInAccountSource> m_account;
    QPointer<PendingOrdersCount> m_pending;
    bool _showAdvanced = false;
    bool m_signingOut = false;

    QWidget *m_body = nullptr;
    QMap<QString, QPushButton *> m_buttons;
    QStringList m_advancedKeys;
    QList<QLabel *> m_headings;
    QPushButton *m_advancedBar = nullptr;
    QLabel *m_advancedArrow = nullptr;
    QWidget *m_advancedBox = nullptr;
    QLabel *m_shopName = nullptr;
    QLabel *m_userChip = nullptr;
    QPushButton *m_signOut = nullptr;
};

} // namespace norvale
