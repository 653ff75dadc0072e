#include "features/dashboard/presentation/dashboard_drawer_navigation.h"

#include "core/presentation/navigation_notifier.h"
#include "shared/features/access_rules.h"
#include "shared/features/access_sources.h"
#include "shared/theme/material_icons.h"

#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

QList<DashboardDrawerNavigation::Item> DashboardDrawerNavigation::items(const DashboardDrawerScreens &screens)
{
    return {
        {u"home"_s, NavigationNotifier::kHomeTitle, u"today"_s, {}, {}, {}},
        {u"gold_prices"_s, u"أسعار الذهب"_s, u"star"_s, u"GoldPriceScreen"_s,
         {EmployeeRole::owner, EmployeeRole::manager}, screens.goldPrices},
        {u"shop_settings"_s, u"إعدادات المتجر"_s, u"store"_s, u"ModernShopSetupScreen"_s, {EmployeeRole::owner},
         screens.shopSettings},
        {u"products"_s, u"المنتجات"_s, u"inventory_2"_s, u"UnifiedProductsScreen"_s, {}, screens.products},
        {u"inventory"_s, u"حركة المخزون"_s, u"warehouse"_s, u"InventoryManagementScreen"_s,
         {EmployeeRole::owner, EmployeeRole::manager}, screens.inventory},
        {u"employees"_s, u"إدارة الموظفين"_s, u"people"_s, u"EmployeeManagementScreen"_s, {EmployeeRole::owner},
         screens.employees},
        {u"cash_management"_s, u"الصندوق"_s, u"point_of_sale"_s, u"CashManagementDashboardScreen"_s, {},
         screens.cashManagement},
        {u"loyalty"_s, u"برنامج الولاء"_s, u"card_giftcard"_s, u"LoyaltyScreen"_s,
         {EmployeeRole::owner, EmployeeRole::manager}, screens.loyalty, AppFeature::loyalty},
        {u"pos"_s, u"نقطة البيع"_s, u"point_of_sale"_s, u"PosScreen"_s, {}, screens.pos},
        {u"expenses"_s, u"المصاريف"_s, u"receipt"_s, u"ExpensesScreen"_s, {EmployeeRole::owner, EmployeeRole::manager},
         screens.expenses},
        {u"sales_management"_s, u"سجل المبيعات"_s, u"receipt_long"_s, u"SalesManagementScreen"_s,
         {EmployeeRole::owner, EmployeeRole::manager}, screens.salesManagement},
        {u"returns"_s, u"المرتجعات"_s, u"assignment_return"_s, u"FindSaleForReturnScreen"_s,
         {EmployeeRole::owner, EmployeeRole::manager}, screens.returns, AppFeature::returnsManagement},
        {u"owner_transactions"_s, u"إيداع وسحب من الصندوق"_s, u"account_balance_wallet"_s, u"OwnerTransactionsScreen"_s,
         {EmployeeRole::owner}, screens.ownerTransactions,
         AppFeature::depositsAndWithdrawals, Item::FeatureRule::unlessOff},
        {u"discounts"_s, u"الخصومات"_s, u"local_offer"_s, u"DiscountsManagementScreen"_s,
         {EmployeeRole::owner, EmployeeRole::manager}, screens.discounts, AppFeature::discountManagement},
        {u"installments"_s, u"الأقساط"_s, u"payments"_s, u"InstallmentDashboardScreen"_s,
         {EmployeeRole::owner, EmployeeRole::manager}, screens.installments, AppFeature::installments},
        {u"clients"_s, u"الزبائن والديون"_s, u"people"_s, u"ProfessionalClientManagementScreen"_s,
         {EmployeeRole::owner, EmployeeRole::manager}, screens.clients},
        {u"suppliers"_s, u"التجار والموردين"_s, u"business"_s, u"SupplierListScreen"_s,
         {EmployeeRole::owner, EmployeeRole::manager}, screens.suppliers},
        {u"barcode_printing"_s, u"طباعة الباركود"_s, u"print"_s, u"BarcodePrintingScreenLazy"_s, {},
         screens.barcodePrinting, AppFeature::barcodePrinting, Item::FeatureRule::unlessOff},
        {u"composite_products"_s, u"المنتجات المركبة"_s, u"layers"_s, u"CompositeProductsScreen"_s, {},
         screens.compositeProducts, AppFeature::compositeProducts},
        {u"purchase_orders"_s, u"استلام بضاعة"_s, u"local_shipping"_s, u"PurchaseOrderListScreen"_s,
         {EmployeeRole::owner, EmployeeRole::manager}, screens.purchaseOrders, AppFeature::purchaseOrders,
         Item::FeatureRule::unlessOff, u"دخول بضاعة"_s},
        {u"settings"_s, u"الإعدادات"_s, u"settings"_s, u"SettingsScreen"_s, {}, screens.settings},
    };
}

namespace {

bool featureAllows(const DashboardDrawerNavigation::Item &item, const ShopState &shop)
{
    if (!item.feature)
        return true;
    if (item.featureRule == DashboardDrawerNavigation::Item::FeatureRule::whenOn)
        return isFeatureEnabled(shop, *item.feature);
    return isFeatureOffered(shop, *item.feature);
}

} // namespace

bool DashboardDrawerNavigation::openEntry(const DashboardDrawerScreens &screens, const QString &key,
                                          NavigationNotifier &navigation)
{
    for (const Item &item : items(screens)) {
        if (item.key == key) {
            navigation.navigate(ScreenEntry{item.screenKind, item.build},
                                item.guideTitle.isEmpty() ? item.label : item.guideTitle);
            return true;
        }
    }
    return false;
}

DashboardDrawerNavigation::DashboardDrawerNavigation(DashboardDrawerAccess access, const DashboardDrawerScreens &screens,
                                                     NavigateCallback onNavigate, QWidget *parent)
    : QWidget(parent), m_items(items(screens)), m_shop(access.shop), m_employee(access.employee),
      m_account(access.account)
{
    setObjectName(u"dashboardDrawerNavigation"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    for (const Item &item : std::as_const(m_items)) {
        // The way home needs no screen; any other entry is left out until the application gives one.
        if (!item.screenKind.isEmpty() && !item.build)
            continue;
        auto *button = new QPushButton(MaterialIcons::icon(item.icon, QColor(0x19, 0x76, 0xD2), 22), item.label, this);
        button->setObjectName(u"drawerEntry_"_s + item.key);
        button->setFlat(true);
        // Light entries on the white drawer, tinted when pointed at or focused. The alignment is
        // mirrored in a right-to-left layout: "left" puts the entry at the reading side.
        button->setStyleSheet(u"QPushButton { text-align:left; padding:12px; font-size:16px; background:transparent;"
                              " color:#212121; border:none; border-radius:8px; }"
                              " QPushButton:hover, QPushButton:focus { background:#E3F2FD; }"_s);
        connect(button, &QPushButton::clicked, this, [onNavigate, item] {
            if (!onNavigate)
                return;
            onNavigate(item.build ? ScreenEntry{item.screenKind, item.build} : ScreenEntry{}, item.label);
        });
        column->addWidget(button);
        m_buttons.insert(item.key, button);
    }
    column->addStretch();

    if (m_shop)
        connect(m_shop, &CurrentShopSource::shopStateChanged, this, &DashboardDrawerNavigation::refresh);
    if (m_employee)
        connect(m_employee, &CurrentEmployeeSource::employeeStateChanged, this, &DashboardDrawerNavigation::refresh);
    if (m_account)
        connect(m_account, &SignedInAccountSource::accountChanged, this, &DashboardDrawerNavigation::refresh);
    refresh();
}

void DashboardDrawerNavigation::refresh()
{
    const EmployeeState employee = m_employee ? m_employee->employeeState() : EmployeeState::loading();
    const ShopState shop = m_shop ? m_shop->shopState() : ShopState::loading();
    const std::optional<QString> account = m_account ? m_account->accountId() : std::nullopt;
    const std::optional<EmployeeRole> role = resolveEmployeeRole(employee, account, shop);
    for (const Item &item : std::as_const(m_items)) {
        QPushButton *button = m_buttons.value(item.key);
        if (!button)
            continue;
        const bool allowed = (item.roles.isEmpty() || (role && item.roles.contains(*role))) && featureAllows(item, shop);
        // Hidden is not enough: a hidden button still takes a click sent to it.
        button->setVisible(allowed);
        button->setEnabled(allowed);
    }
}

QStringList DashboardDrawerNavigation::visibleKeys() const
{
    QStringList keys;
    for (const Item &item : m_items) {
        if (const QPushButton *button = m_buttons.value(item.key); button && button->isVisibleTo(this))
            keys.append(item.key);
    }
    return keys;
}

} // namespace norvale
