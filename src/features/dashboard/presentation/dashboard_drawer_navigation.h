#pragma once

#include "core/presentation/main_screen.h"
#include "shared/features/employee_role.h"
#include "shared/features/app_feature.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace norvale {

class CurrentEmployeeSource;
class NavigationNotifier;
class CurrentShopSource;
class SignedInAccountSource;

using DrawerScreenFactory = std::function<QWidget *(QWidget *parent)>;

// The screens the drawer's entries open, given by the application. An entry whose screen is not
// given is not shown.
struct DashboardDrawerScreens {
    DrawerScreenFactory goldPrices;
    DrawerScreenFactory shopSettings;
    // The product list, for every role; its bar opens the brands, bundles and bulk entry.
    DrawerScreenFactory products;
    // The stock overview, for owners and managers.
    DrawerScreenFactory inventory;
    DrawerScreenFactory employees;
    // The cash drawer's dashboard; who may open or close the drawer is the screen's own rule.
    DrawerScreenFactory cashManagement;
    DrawerScreenFactory loyalty;
    // The selling screen, until the main navigation's sell section opens it.
    DrawerScreenFactory pos;
    DrawerScreenFactory expenses;
    DrawerScreenFactory ownerTransactions;
    // The discounts overview, opened by its key "discounts" (the assistant's guide names it so).
    DrawerScreenFactory discounts;
    // The installment dashboard, for shops with the installments feature.
    DrawerScreenFactory installments;
    // The client management screen, for owners and managers.
    DrawerScreenFactory clients;
    // The barcode label screen, for shops that have not switched label printing off.
    DrawerScreenFactory barcodePrinting;
    // The sales history, for owners and managers; the guide opens it by its key "sales_management".
    DrawerScreenFactory salesManagement;
    // The bundle list, for shops with the bundles feature.
    DrawerScreenFactory compositeProducts;
    // Finding a sale to take a return from, for owners and managers of shops with returns on; the
    // guide opens it by its key "returns".
    DrawerScreenFactory returns;
    // The settings page; it turns cashiers away itself.
    DrawerScreenFactory settings;
    // The purchase order list, for owners and managers of shops that have not switched it off.
    DrawerScreenFactory purchaseOrders;
    // The supplier list, for owners and managers; the guide opens it by its key "suppliers".
    DrawerScreenFactory suppliers;
};

// Who is looking: the current shop, the signed-in account and its employee record.
struct DashboardDrawerAccess {
    CurrentShopSource *shop = nullptr;
    CurrentEmployeeSource *employee = nullptr;
    SignedInAccountSource *account = nullptr;
};

// The main screen's drawer entries: the way home and the shop's screens, each for the roles
// allowed to use it. The role is read with the shared role rule, so while the employee record
// loads or after it failed only the entries open to everyone show. The entries follow the shop,
// the account and the record as they change.
class DashboardDrawerNavigation : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString key;
        QString label;
        QString icon;
        // The kind of the screen the main screen's body shows; empty for the way home.
        QString screenKind;
        // Empty: everyone.
        QList<EmployeeRole> roles;
        DrawerScreenFactory build;
        // How the entry's feature decides: shown only while the shop has it on (a feature a shop
        // turns on), or offered unless the loaded shop's map says exactly false (one it has from
        // the start); a missing key, or any other value, leaves the latter offered.
        enum class FeatureRule { whenOn, unlessOff };
        // Set: the entry follows the current shop's feature, by `featureRule`.
        std::optional<AppFeature> feature = std::nullopt;
        FeatureRule featureRule = FeatureRule::whenOn;
        // The title the page shows when the guide opens it by its key; empty: the label.
        QString guideTitle = {};
    };

    // Every entry of the drawer, in order: the one table an entry is added to.
    static QList<Item> items(const DashboardDrawerScreens &screens);

    DashboardDrawerNavigation(DashboardDrawerAccess access, const DashboardDrawerScreens &screens,
                              NavigateCallback onNavigate, QWidget *parent = nullptr);

    // Shows the screen of the entry with this key in the main screen's body under the entry's
    // guide title where it has one, else its label, as pressing the entry does. An entry without its screen shows the body's
    // not-available page under that label. False when the table has no such key.
    static bool openEntry(const DashboardDrawerScreens &screens, const QString &key, NavigationNotifier &navigation);

    // The entry's button, or null when the drawer has no such entry.
    QPushButton *entry(const QString &key) const { return m_buttons.value(key); }
    // The keys of the entries shown now, in order.
    QStringList visibleKeys() const;

private:
    void refresh();

    QList<Item> m_items;
    QMap<QString, QPushButton *> m_buttons;
    QPointer<CurrentShopSource> m_shop;
    QPointer<CurrentEmployeeSource> m_employee;
    QPointer<SignedInAccountSource> m_account;
};

} // namespace norvale
