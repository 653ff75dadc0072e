/*
 * Builds the shop's navigation drawer from one fixed table of entries and answers, without any
 * widget, whether an entry may be opened and opens it. An entry passes three tests before it gets
 * a row: the shop's features, the employee's role, and a screen factory being given. The
 * constructor keeps the table and listens to the shop, employee, account and pending-order
 * sources; a signal from one of them throws the whole body away and builds it again. The button,
 * heading and advanced-key collections describe the body built last, so they are emptied and
 * refilled together with it. A click hands the entry's screen and title to the navigation
 * callback, while signing out goes through a question first.
 */
#include "features/dashboard/presentation/dashboard_drawer_navigation.h"

#include "core/base/async.h"
#include "core/presentation/navigation_notifier.h"
#include "features/authentication/application/sign_out_check.h"
#include "features/online_orders/application/pending_orders_count.h"
#include "shared/features/access_rules.h"
#include "shared/features/employee_role.h"
#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/kit_message_dialog.h"

#include <QGraphicsOpacityEffect>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QTransform>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

using Rule = NavigationItem::FeatureRule;

// Takes the colour as 0xRRGGBB with no alpha byte; QColor::fromRgb ignores alpha and yields an
// opaque colour, so 0x2E7D32 becomes red 46, green 125, blue 50. An entry that names no feature
// leaves `feature` empty, and its rule is then not looked at.
NavigationItem row(DrawerSection section, QString id, QString title, QString titleEn, QString icon, QString selectedIcon,
                   QRgb color, QString kind, DrawerScreenFactory build, QStringList roles, bool advanced,
                   std::optional<AppFeature> feature = std::nullopt, Rule rule = Rule::whenOn)
{
    NavigationItem item;
    item.id = std::move(id);
    item.title = std::move(title);
    item.titleEn = std::move(titleEn);
    item.icon = std::move(icon);
    item.selectedIcon = std::move(selectedIcon);
    item.color = QColor::fromRgb(color);
    item.screen = ScreenEntry{std::move(kind), std::move(build)};
    item.allowedRoles = std::move(roles);
    item.isAdvanced = advanced;
    item.section = section;
    item.feature = feature;
    item.featureRule = rule;
    return item;
}

// Calls the callback at each use rather than keeping its result, so a rebuild shows the names and
// business type as they are at that moment. With no callback the fields are those of a default
// profile.
DashboardDrawerProfile profileOf(const DashboardDrawerAccess &access)
{
    return access.profile ? access.profile() : DashboardDrawerProfile{};
}

// Tells whether the shop itself has the entry, whatever the employee's role. The section is tested
// before the feature, so for a gold entry only the loaded shop and the "jewelry" business type
// count.
bool featureHolds(const NavigationItem &item, const ShopState &shop, const QString &businessType)
{
    // While the shop is still loading the gold entries stay out, even if the profile already gives
    // the business type.
    if (item.section == DrawerSection::gold)
        return shop.status == LoadStatus::loaded && shop.shop && businessType == u"jewelry"_s;
    if (!item.feature)
        return true;
    // The two rules ask different questions of the shared access rules: whenOn needs the feature
    // enabled, unlessOff is content with it being offered. Swapping them changes which shops see
    // the row.
    if (item.featureRule == Rule::whenOn)
        return isFeatureEnabled(shop, *item.feature);
    return isFeatureOffered(shop, *item.feature);
}

// Judges by the window colour actually in the palette, on a lightness scale of 0 to 255: a window
// of #202020 has lightness 32 and counts as dark, a white one has 255 and counts as light.
bool isDark(const QWidget *widget)
{
    return widget->palette().color(QPalette::Window).lightness() < 128;
}

// The entry's glyph on a rounded tile tinted with its colour.
QIcon tileIcon(const QString &name, const QColor &color, bool dark)
{
    // Sizes are logical pixels. At a ratio of 2 the pixmap holds 72 by 72 real pixels while the
    // painter still works in a 36 by 36 space, so the tile stays sharp on dense screens. The 24
    // pixel glyph sits at 6, which is (36 - 24) / 2, to be centred.
    const int size = 36;
    const qreal dpr = 2.0;
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, size, size), 10, 10);
    painter.fillPath(tile, withOpacity(color, dark ? 0.28 : 0.14));
    const QColor ink = dark ? color.lighter(150) : color;
    painter.drawPixmap(6, 6, MaterialIcons::icon(name, ink, 24).pixmap(24, 24));
    painter.end();
    return QIcon(pixmap);
}

// The order in which advanced entries are gathered, which differs from the order of the headed
// sections. Sell and gold are absent: an entry there marked advanced would get no row at all,
// since the headed part skips advanced entries and this list would not collect them.
const QList<DrawerSection> kAdvancedOrder = {DrawerSection::inventory, DrawerSection::records, DrawerSection::people,
                                              DrawerSection::financial, DrawerSection::reports, DrawerSection::system};

// The system section has no heading text because its rows are placed without a heading. The return
// after the switch covers a value outside the listed ones.
QString headingOf(DrawerSection section)
{
    switch (section) {
    case DrawerSection::sell:
        return u"البيع"_s;
    case DrawerSection::inventory:
        return u"المخزن"_s;
    case DrawerSection::people:
        return u"الأشخاص"_s;
    case DrawerSection::records:
        return u"السجلات"_s;
    case DrawerSection::financial:
        return u"المالية"_s;
    case DrawerSection::reports:
        return u"التقارير والإحصاء"_s;
    case DrawerSection::gold:
        return u"الذهب"_s;
    case DrawerSection::system:
        return {};
    }
    return {};
}

} // namespace

// The ids are the keys used everywhere else: openEntry and allowsNow look them up, the buttons are
// stored and named by them, and the online orders row gets its badge by its id. They must stay
// unique, because the lookups stop at the first match. Within a section the rows appear in the
// table's order, so moving a line here moves the row in the drawer.
QList<NavigationItem> DashboardDrawerNavigation::items(const DashboardDrawerScreens &s)
{
    using S = DrawerSection;
    // An empty role list means no limit, and it lets the entry through even while the role is not
    // known.
    const QStringList every;
    // Roles are compared without regard to case, so both spellings of a name grant the same thing,
    // and this list admits the same roles as ownerAndManager below. "Inventory Manager" is matched
    // through the stored role text that currentRoleText can pass on.
    const QStringList sameFour{u"Owner"_s, u"owner"_s, u"Manager"_s, u"manager"_s};
    const QStringList asInventory = sameFour + QStringList{u"Inventory Manager"_s};
    const QStringList owners{u"Owner"_s, u"owner"_s};
    const QStringList ownerAndManager{u"Owner"_s, u"owner"_s, u"Manager"_s};
    // A basic entry stands under its section's heading; an advanced one waits in the collapsible
    // part at the end of the list.
    const bool basic = false;
    const bool advanced = true;
    // One row per entry, in the drawer's order.
    return {
        row(S::sell, u"pos"_s, u"الكاشير"_s, u"Point of Sale"_s, u"point_of_sale"_s, u"point_of_sale"_s, 0x2E7D32,
            u"PosScreen"_s, s.pos, every, basic),
        row(S::sell, u"cash_management"_s, u"الصندوق"_s, u"Cash Management"_s, u"account_balance_wallet"_s,
            u"account_balance_wallet"_s, 0x00897B, u"CashManagementDashboardScreen"_s, s.cashManagement, every, basic),
        row(S::sell, u"online_orders"_s, u"الطلبات الإلكترونية"_s, u"Online Orders"_s, u"shopping_bag"_s,
            u"shopping_bag"_s, 0xE65100, u"OnlineOrdersScreen"_s, s.onlineOrders, sameFour, basic, AppFeature::onlineStore,
            Rule::unlessOff),
        row(S::inventory, u"products"_s, u"المنتجات"_s, u"Products"_s, u"inventory_2"_s, u"inventory_2"_s, 0x1565C0,
            u"UnifiedProductsScreen"_s, s.products, every, basic),
        row(S::inventory, u"inventory"_s, u"حركة المخزون"_s, u"Stock Movements"_s, u"warehouse"_s, u"warehouse"_s,
            0x6D4C41, u"InventoryManagementScreen"_s, s.inventory, asInventory, basic),
        row(S::inventory, u"purchase_orders"_s, u"استلام بضاعة"_s, u"Receive Stock"_s, u"add_shopping_cart"_s,
            u"add_shopping_cart"_s, 0x3949AB, u"PurchaseOrderListScreen"_s, s.purchaseOrders, asInventory, basic,
            AppFeature::purchaseOrders, Rule::unlessOff),
        row(S::inventory, u"composite_products"_s, u"الباقات والمنتجات المركبة"_s, u"Composite Products"_s,
            u"card_giftcard"_s, u"card_giftcard"_s, 0xAD1457, u"CompositeProductsScreen"_s, s.compositeProducts,
            asInventory, advanced, AppFeature::compositeProducts, Rule::unlessOff),
        row(S::inventory, u"inventory_count"_s, u"جرد المخزون"_s, u"Inventory Count"_s, u"fact_check"_s,
            u"fact_check"_s, 0x00838F, u"InventoryCountScreen"_s, s.inventoryCount, asInventory, advanced,
            AppFeature::inventoryCounts, Rule::unlessOff),
        row(S::inventory, u"barcode_printing"_s, u"طباعة الباركود"_s, u"Barcode Printing"_s, u"print"_s, u"print"_s,
            0x546E7A, u"BarcodePrintingScreenLazy"_s, s.barcodePrinting, every, advanced, AppFeature::barcodePrinting,
            Rule::unlessOff),
        row(S::people, u"clients"_s, u"الزبائن والديون"_s, u"Customers"_s, u"people_outline"_s, u"people"_s, 0x6A1B9A,
            u"ProfessionalClientManagementScreen"_s, s.clients, sameFour, basic),
        row(S::people, u"suppliers"_s, u"التجار والموردين"_s, u"Suppliers"_s, u"local_shipping"_s, u"local_shipping"_s,
            0x5D4037, u"SupplierListScreen"_s, s.suppliers, asInventory, basic),
        row(S::people, u"employees"_s, u"إدارة الموظفين"_s, u"Employees"_s, u"badge"_s, u"badge"_s, 0x283593,
            u"EmployeeManagementScreen"_s, s.employees, owners, basic),
        row(S::records, u"sales_management"_s, u"سجل المبيعات"_s, u"Sales Management"_s, u"receipt_long"_s,
            u"receipt_long"_s, 0x1976D2, u"SalesManagementScreen"_s, s.salesManagement, sameFour, basic),
        row(S::records, u"returns"_s, u"المرتجعات"_s, u"Returns"_s, u"keyboard_return"_s, u"keyboard_return"_s, 0xEF6C00,
            u"FindSaleForReturnScreen"_s, s.returns, sameFour, basic, AppFeature::returnsManagement, Rule::whenOn),
        row(S::records, u"expenses"_s, u"المصاريف"_s, u"Expenses"_s, u"money_off"_s, u"money_off"_s, 0xC62828,
            u"ExpensesScreen"_s, s.expenses, sameFour, basic),
        row(S::records, u"discounts"_s, u"الخصومات"_s, u"Discounts"_s, u"discount"_s, u"discount"_s, 0xD81B60,
            u"DiscountsManagementScreen"_s, s.discounts, sameFour, basic, AppFeature::discountManagement, Rule::unlessOff),
        row(S::reports, u"reports"_s, u"التقارير"_s, u"Comprehensive Reports"_s, u"bar_chart"_s, u"bar_chart"_s, 0x4527A0,
            u"ComprehensiveReportsScreen"_s, s.reports, sameFour, basic),
        row(S::reports, u"chart_of_accounts"_s, u"دليل الحسابات"_s, u"Chart of Accounts"_s, u"account_tree"_s,
            u"account_tree"_s, 0x455A64, u"ChartOfAccountsScreen"_s, s.chartOfAccounts, owners, advanced,
            AppFeature::accountingModule, Rule::whenOn),
        row(S::reports, u"general_ledger"_s, u"دفتر الأستاذ العام"_s, u"General Ledger"_s, u"menu_book"_s, u"menu_book"_s,
            0x37474F, u"GeneralLedgerScreen"_s, s.generalLedger, owners, advanced, AppFeature::accountingModule,
            Rule::whenOn),
        row(S::reports, u"trial_balance"_s, u"ميزان المراجعة"_s, u"Trial Balance"_s, u"balance"_s, u"balance"_s, 0x00695C,
            u"TrialBalanceScreen"_s, s.trialBalance, owners, advanced, AppFeature::accountingModule, Rule::whenOn),
        row(S::reports, u"income_statement"_s, u"قائمة الدخل"_s, u"Income Statement"_s, u"account_balance"_s,
            u"account_balance"_s, 0x1565C0, u"IncomeStatementScreen"_s, s.incomeStatement, owners, advanced,
            AppFeature::accountingModule, Rule::whenOn),
        row(S::reports, u"cash_flow"_s, u"التدفقات النقدية"_s, u"Cash Flow"_s, u"account_balance_wallet"_s,
            u"account_balance_wallet"_s, 0x4CAF50, u"CashFlowScreen"_s, s.cashFlow, ownerAndManager, advanced,
            AppFeature::accountingModule, Rule::whenOn),
        row(S::reports, u"balance_sheet"_s, u"المركز المالي"_s, u"Balance Sheet"_s, u"account_balance"_s,
            u"account_balance"_s, 0x1565C0, u"BalanceSheetScreen"_s, s.balanceSheet, owners, advanced,
            AppFeature::accountingModule, Rule::whenOn),
        row(S::financial, u"owner_transactions"_s, u"إيداع وسحب من الصندوق"_s, u"Owner Transactions"_s,
            u"account_balance"_s, u"account_balance"_s, 0x2E7D32, u"OwnerTransactionsScreen"_s, s.ownerTransactions, owners,
            advanced, AppFeature::depositsAndWithdrawals, Rule::unlessOff),
        row(S::financial, u"installments"_s, u"الأقساط"_s, u"Installments"_s, u"credit_score"_s, u"credit_score"_s,
            0x0277BD, u"InstallmentDashboardScreen"_s, s.installments, ownerAndManager, advanced, AppFeature::installments,
            Rule::whenOn),
        row(S::financial, u"loyalty"_s, u"برنامج الولاء"_s, u"Loyalty Program"_s, u"card_giftcard"_s, u"card_giftcard"_s,
            0xC2185B, u"LoyaltyScreen"_s, s.loyalty, ownerAndManager, advanced, AppFeature::loyalty, Rule::whenOn),
        row(S::gold, u"gold_prices"_s, u"أسعار الذهب"_s, u"Gold Prices"_s, u"diamond"_s, u"diamond"_s, 0xB8860B,
            u"GoldPriceScreen"_s, s.goldPrices, ownerAndManager, basic),
        row(S::system, u"settings"_s, u"الإعدادات"_s, u"Settings"_s, u"settings"_s, u"settings"_s, 0x616161,
            u"SettingsScreen"_s, s.settings, every, basic),
    };
}

// Gives the text that role lists are matched against, or nothing while the shared rule cannot
// settle a role. Owner and manager come back as the standard role name; the stored text of the
// record is considered only when the rule has settled on cashier. allowsNow compares the result
// exactly with "owner" and "manager", so those names have to stay in lower case.
std::optional<QString> DashboardDrawerNavigation::currentRoleText(const DashboardDrawerAccess &access)
{
    // A source that was not given reads as still loading, and the shared rule decides what that
    // means for the role.
    const EmployeeState employee = access.employee ? access.employee->employeeState() : EmployeeState::loading();
    const ShopState shop = access.shop ? access.shop->shopState() : ShopState::loading();
    const std::optional<QString> account = access.account ? access.account->accountId() : std::nullopt;
    const std::optional<EmployeeRole> role = resolveEmployeeRole(employee, account, shop);
    if (!role)
        return std::nullopt;
    if (*role != EmployeeRole::cashier)
        return employeeRoleName(*role);
    // The least rights by the shared rule: a loaded record of this shop still keeps its stored
    // role text for the entries granted by text ("Inventory Manager"); a stored "Owner" on another
    // account does not.
    const bool otherShopsRecord = employee.shopId && shop.shop && *employee.shopId != shop.shop->id;
    // The stored text passes only if it reads as cashier-level itself. " Inventory Manager " in
    // this shop's record would come back as "inventory manager" and match the stock entries, while
    // a text that reads as a higher role than the rule granted is dropped for the plain cashier
    // name.
    if (employee.roleText && !otherShopsRecord && employeeRoleFromString(*employee.roleText) == EmployeeRole::cashier)
        return employee.roleText->trimmed().toLower();
    return employeeRoleName(EmployeeRole::cashier);
}

// The empty list is tested before the missing role, so open entries such as the point of sale stay
// usable while the role is unresolved and restricted ones are refused. The whole text must match
// apart from case: "manager" matches "Manager", but "inventory manager" does not.
bool DashboardDrawerNavigation::_isItemAllowedForRole(const NavigationItem &item, const std::optional<QString> &role)
{
    if (item.allowedRoles.isEmpty())
        return true;
    if (!role)
        return false;
    const QString current = role->toLower();
    for (const QString &allowed : item.allowedRoles) {
        if (allowed.toLower() == current)
            return true;
    }
    return false;
}

// For display only. A stored text that reads as neither owner nor manager is shown as cashier,
// even when it opens more entries than a plain cashier has.
QString DashboardDrawerNavigation::_translateRole(const QString &roleText)
{
    switch (employeeRoleFromString(roleText)) {
    case EmployeeRole::owner:
        return u"صاحب العمل"_s;
    case EmployeeRole::manager:
        return u"مدير"_s;
    case EmployeeRole::cashier:
        break;
    }
    return u"كاشير"_s;
}

// Opens an entry by key and returns false, with nothing opened, for a key it does not know. It
// does not weigh role or features: that is allowsNow's answer, to be asked beforehand where access
// matters. An empty title falls back to the entry's own Arabic title.
bool DashboardDrawerNavigation::openEntry(const DashboardDrawerScreens &screens, const QString &key,
                                          NavigationNotifier &navigation, const QString &title)
{
    // "home" and "shop_settings" are not rows of the table, so they are handled before the search;
    // both here and in allowsNow.
    if (key == u"home"_s) {
        navigation.goHome();
        return true;
    }
    if (key == u"shop_settings"_s) {
        navigation.navigate(ScreenEntry{u"ModernShopSetupScreen"_s, screens.shopSettings},
                            title.isEmpty() ? u"إعدادات المتجر"_s : title);
        return true;
    }
    for (const NavigationItem &item : items(screens)) {
        if (item.id == key) {
            navigation.navigate(item.screen, title.isEmpty() ? item.title : title);
            return true;
        }
    }
    return false;
}

// Applies the drawer's own tests to one key, from the state at the moment of the call. For
// "general_ledger" with the role "manager", the screen may be given and the accounting feature on,
// yet the answer is false because the entry lists owners alone. An unknown key is refused.
bool DashboardDrawerNavigation::allowsNow(const DashboardDrawerScreens &screens, const QString &key,
                                          const DashboardDrawerAccess &access)
{
    if (key == u"home"_s)
        return true;
    const std::optional<QString> role = currentRoleText(access);
    if (key == u"shop_settings"_s) {
        // The settings page is where the shop editor opens from, and it admits owners and managers.
        return screens.shopSettings && role && (*role == u"owner"_s || *role == u"manager"_s);
    }
    const ShopState shop = access.shop ? access.shop->shopState() : ShopState::loading();
    for (const NavigationItem &item : items(screens)) {
        if (item.id == key)
            return item.screen.build && featureHolds(item, shop, profileOf(access).businessType)
                   && _isItemAllowedForRole(item, role);
    }
    return false;
}

// The source pointers are read from m_access because the parameter has been moved from by then.
// Members are initialised in the order the class declares them, so m_access has to be declared
// before those four.
DashboardDrawerNavigation::DashboardDrawerNavigation(DashboardDrawerAccess access, const DashboardDrawerScreens &screens,
                                                     NavigateCallback onNavigate, QWidget *parent)
    : QWidget(parent), m_items(items(screens)), m_access(std::move(access)), m_onNavigate(std::move(onNavigate)),
      m_shop(m_access.shop), m_employee(m_access.employee), m_account(m_access.account), m_pending(m_access.pendingOrders)
{
    setObjectName(u"dashboardDrawerNavigation"_s);
    setLayoutDirection(Qt::RightToLeft);
    // This outer layout holds the body and nothing else of its own; rebuild adds each new body to
    // it, so it must exist before the first rebuild at the end of the constructor.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Each source is optional. A missing one is simply not listened to, and the places that read
    // it fall back to a loading state or to no count.
    if (m_shop)
        connect(m_shop, &CurrentShopSource::shopStateChanged, this, &DashboardDrawerNavigation::rebuild);
    if (m_employee)
        connect(m_employee, &CurrentEmployeeSource::employeeStateChanged, this, &DashboardDrawerNavigation::rebuild);
    if (m_account)
        connect(m_account, &SignedInAccountSource::accountChanged, this, &DashboardDrawerNavigation::rebuild);
    if (m_pending)
        connect(m_pending, &PendingOrdersCount::changed, this, &DashboardDrawerNavigation::rebuild);
    rebuild();
}

// Filters by section and by the shop, not by role or by a missing screen; rebuild applies those
// two afterwards. Keeping the steps apart lets the gold heading depend on the shop alone.
QList<NavigationItem> DashboardDrawerNavigation::sectionItems(DrawerSection section) const
{
    const ShopState shop = m_shop ? m_shop->shopState() : ShopState::loading();
    const QString businessType = profileOf(m_access).businessType;
    QList<NavigationItem> kept;
    for (const NavigationItem &item : m_items) {
        if (item.section == section && featureHolds(item, shop, businessType))
            kept.append(item);
    }
    return kept;
}

QList<NavigationItem> DashboardDrawerNavigation::_getSellItems() const { return sectionItems(DrawerSection::sell); }
QList<NavigationItem> DashboardDrawerNavigation::_getInventoryItems() const { return sectionItems(DrawerSection::inventory); }
QList<NavigationItem> DashboardDrawerNavigation::_getPeopleItems() const { return sectionItems(DrawerSection::people); }
QList<NavigationItem> DashboardDrawerNavigation::_getRecordsItems() const { return sectionItems(DrawerSection::records); }
QList<NavigationItem> DashboardDrawerNavigation::_getReportsItems() const { return sectionItems(DrawerSection::reports); }
QList<NavigationItem> DashboardDrawerNavigation::_getFinancialItems() const { return sectionItems(DrawerSection::financial); }
QList<NavigationItem> DashboardDrawerNavigation::_getGoldItems() const { return sectionItems(DrawerSection::gold); }
QList<NavigationItem> DashboardDrawerNavigation::_getSystemItems() const { return sectionItems(DrawerSection::system); }

// Replaces the whole content instead of patching it, so a change in any source needs no
// bookkeeping about which rows it touches. _showAdvanced is not reset here, which keeps an opened
// advanced section open when, say, the pending count changes.
void DashboardDrawerNavigation::rebuild()
{
    // The old content goes after the event that asked for the rebuild: a click may still be
    // running inside one of its buttons.
    if (m_body) {
        // The old body lives until control returns to the event loop, so it is hidden at once;
        // otherwise it would share the layout with the new one for that time.
        m_body->hide();
        m_body->deleteLater();
    }
    // These collections and pointers refer to widgets of the old body and must be cleared before
    // the new rows register themselves. If no advanced section is built this time, the null
    // pointers make toggleAdvanced return without doing anything.
    m_buttons.clear();
    m_advancedKeys.clear();
    m_headings.clear();
    m_advancedBar = nullptr;
    m_advancedArrow = nullptr;
    m_advancedBox = nullptr;

    const bool dark = isDark(this);
    const ColorScheme &c = ColorScheme::forMode(dark ? ThemeMode::dark : ThemeMode::light);
    m_body = new QWidget(this);
    m_body->setObjectName(u"drawerBody"_s);
    auto *outer = new QVBoxLayout(m_body);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _buildDrawerHeader(outer);

    auto *scroll = new QScrollArea(m_body);
    scroll->setObjectName(u"drawerScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    list->setObjectName(u"drawerList"_s);
    // A plain QWidget needs this attribute to have its style sheet background painted. The rule is
    // tied to the object name so that the rows inside do not inherit the background.
    list->setAttribute(Qt::WA_StyledBackground);
    list->setStyleSheet(u"#drawerList { background:%1; }"_s.arg(c.surface.name()));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);

    const std::optional<QString> role = currentRoleText(m_access);
    // The second filter, after the shop's. The role is read once above, so all sections of one
    // build are judged by the same role.
    const auto allowed = [&](const QList<NavigationItem> &entries) {
        QList<NavigationItem> kept;
        for (const NavigationItem &item : entries) {
            // An entry whose screen the application does not build stays out.
            if (item.screen.build && _isItemAllowedForRole(item, role))
                kept.append(item);
        }
        return kept;
    };
    // Gold is left out of this map because its heading must not depend on what the role filter
    // leaves.
    QMap<DrawerSection, QList<NavigationItem>> kept;
    kept.insert(DrawerSection::sell, allowed(_getSellItems()));
    kept.insert(DrawerSection::inventory, allowed(_getInventoryItems()));
    kept.insert(DrawerSection::people, allowed(_getPeopleItems()));
    kept.insert(DrawerSection::records, allowed(_getRecordsItems()));
    kept.insert(DrawerSection::reports, allowed(_getReportsItems()));
    kept.insert(DrawerSection::financial, allowed(_getFinancialItems()));
    kept.insert(DrawerSection::system, allowed(_getSystemItems()));

    // The labels are also remembered in drawing order, and sectionHeadings reads its answer back
    // from them.
    const auto heading = [&](DrawerSection section) {
        auto *label = new QLabel(headingOf(section), list);
        label->setObjectName(u"drawerHeading"_s);
        const QColor blue = readableOn(QColor(0x1565C0), c.surface);
        label->setStyleSheet(u"color:%1; font-weight:bold; font-size:14px; padding:10px 8px 4px 8px;"_s.arg(blue.name()));
        column->addWidget(label);
        m_headings.append(label);
    };
    // Advanced entries are passed over here and collected further down; placing them here as well
    // would draw them twice and overwrite their buttons in m_buttons.
    const auto addRows = [&](const QList<NavigationItem> &entries) {
        for (const NavigationItem &item : entries) {
            if (!item.isAdvanced)
                column->addWidget(item.id == u"online_orders"_s ? _buildOnlineOrdersItemWithBadge(item, list)
                                                                : _buildNavigationItem(item, list));
        }
    };
    // A section whose remaining entries are all advanced gets no heading. With the present table
    // that is the case for the financial section: its three entries are all advanced, so they show
    // up only in the collapsible part.
    const auto hasVisible = [](const QList<NavigationItem> &entries) {
        return std::any_of(entries.begin(), entries.end(), [](const NavigationItem &i) { return !i.isAdvanced; });
    };
    // This order, followed by gold, system and the advanced entries, is repeated in visibleKeys.
    // The two have to be changed together, or the reported keys stop matching what is on screen.
    for (DrawerSection section : {DrawerSection::sell, DrawerSection::inventory, DrawerSection::people,
                                  DrawerSection::records, DrawerSection::financial, DrawerSection::reports}) {
        if (!hasVisible(kept.value(section)))
            continue;
        heading(section);
        addRows(kept.value(section));
        column->addSpacing(8);
    }
    // The gold heading belongs to a jewelry shop whatever the role: the board under it is the
    // owner's and the manager's.
    const QList<NavigationItem> gold = _getGoldItems();
    // For a cashier in a jewelry shop the role filter drops the gold price row, and the heading
    // then stands by itself.
    if (!gold.isEmpty()) {
        heading(DrawerSection::gold);
        addRows(allowed(gold));
        column->addSpacing(8);
    }
    addRows(kept.value(DrawerSection::system));
    column->addSpacing(4);

    // Taken from the lists already filtered by role, so the number shown on the bar counts the
    // rows this employee can really open.
    QList<NavigationItem> advancedItems;
    for (DrawerSection section : kAdvancedOrder) {
        for (const NavigationItem &item : kept.value(section)) {
            if (item.isAdvanced)
                advancedItems.append(item);
        }
    }
    if (!advancedItems.isEmpty())
        _buildAdvancedSection(column, advancedItems);
    // The stretch takes up the spare height and keeps the rows at the top of a tall drawer. The
    // list goes into the scroll area after its layout is in place, as QScrollArea::setWidget
    // expects.
    column->addStretch();
    scroll->setWidget(list);
    outer->addWidget(scroll, 1);
    _buildDrawerFooter(outer);
    layout()->addWidget(m_body);
}

// Shows the shop's name and a chip with the person's name and role. Both are plain texts computed
// at build time, so they follow a change of shop or employee through the rebuild that the change
// triggers.
void DashboardDrawerNavigation::_buildDrawerHeader(QVBoxLayout *column)
{
    auto *header = new QWidget(m_body);
    header->setObjectName(u"drawerHeader"_s);
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(u"#drawerHeader { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #0D47A1,"
                          " stop:1 #1976D2); }"_s);
    auto *box = new QVBoxLayout(header);
    box->setContentsMargins(16, 20, 16, 16);
    box->setSpacing(10);

    // Three cases for the name: the loading text while the shop loads, the profile's name once
    // there is a shop and the name is not empty, and a neutral placeholder otherwise, which
    // includes a finished load without a shop.
    const ShopState shop = m_shop ? m_shop->shopState() : ShopState::loading();
    QString name;
    if (shop.status == LoadStatus::loading)
        name = u"جاري التحميل..."_s;
    else if (shop.shop && !profileOf(m_access).shopName.isEmpty())
        name = profileOf(m_access).shopName;
    else
        name = u"اسم المتجر"_s;
    m_shopName = new ElidedLabel(name, header);
    m_shopName->setObjectName(u"drawerShopName"_s);
    m_shopName->setStyleSheet(u"color:white; font-size:20px; font-weight:bold;"_s);
    box->addWidget(m_shopName);

    const EmployeeState employee = m_employee ? m_employee->employeeState() : EmployeeState::loading();
    // The record counts as this shop's unless both ids are known and differ, so a record without a
    // shop id is still shown. The chip is display only: rights come from currentRoleText, not from
    // this text.
    const bool ownRecord =
        employee.status == LoadStatus::loaded && employee.roleText
        && !(employee.shopId && shop.shop && *employee.shopId != shop.shop->id);
    QString chip;
    if (ownRecord)
        chip = profileOf(m_access).employeeName + u" ("_s + _translateRole(*employee.roleText) + u")"_s;
    else
        chip = (shop.shop ? u"المالك"_s : u"المستخدم"_s) + u" (صاحب العمل)"_s;
    auto *chipBox = new QFrame(header);
    chipBox->setObjectName(u"drawerUserChip"_s);
    chipBox->setStyleSheet(u"#drawerUserChip { background: rgba(0,0,0,64); border:1px solid rgba(255,255,255,110);"
                           " border-radius:14px; }"_s);
    auto *chipRow = new QHBoxLayout(chipBox);
    chipRow->setContentsMargins(10, 4, 10, 4);
    chipRow->setSpacing(6);
    chipRow->addWidget(MaterialIcons::label(u"person"_s, Qt::white, 18, chipBox));
    m_userChip = new QLabel(chip, chipBox);
    m_userChip->setObjectName(u"drawerUserChipText"_s);
    m_userChip->setStyleSheet(u"color:white; font-size:13px; font-weight:600; background:transparent; border:none;"_s);
    chipRow->addWidget(m_userChip);
    // The extra row with a stretch keeps the chip as wide as its text; placed straight in the
    // vertical box it would spread over the header's width.
    auto *chipLine = new QHBoxLayout;
    chipLine->addWidget(chipBox);
    chipLine->addStretch();
    box->addLayout(chipLine);
    column->addWidget(header);
}

// The button draws the tile and the title itself, and a layout laid over it holds the badge and
// the chevron at the far end. The finished button is registered under the entry's id, which is how
// visibleKeys knows the row exists.
QPushButton *DashboardDrawerNavigation::_buildNavigationItem(const NavigationItem &item, QWidget *parent)
{
    const bool dark = isDark(this);
    const ColorScheme &c = ColorScheme::forMode(dark ? ThemeMode::dark : ThemeMode::light);
    auto *button = new QPushButton(tileIcon(item.icon, item.color, dark), item.title, parent);
    button->setObjectName(u"drawerEntry_"_s + item.id);
    button->setFlat(true);
    button->setIconSize({36, 36});
    // Agrees with the style sheet below: 40 pixels of content plus 6 of padding above and below
    // make 52. Change one and the other has to follow.
    button->setFixedHeight(52);
    button->setCursor(Qt::PointingHandCursor);
    // Light rows on the drawer's surface, tinted when pointed at or focused. The alignment is
    // mirrored in a right-to-left layout: "left" puts the title at the reading side.
    // The kit's button height would squeeze the row: its own holds (the style sheet's wins over a
    // size set in code).
    button->setStyleSheet(u"QPushButton { text-align:left; padding:6px 36px 6px 8px; font-size:15px; font-weight:bold;"
                          " min-height:40px; max-height:40px; background:transparent; color:%1; border:none; border-radius:10px; }"
                          " QPushButton:hover, QPushButton:focus { background:%2; }"_s
                              .arg(c.onSurface.name(), withOpacity(c.primary, dark ? 0.22 : 0.10).name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(button);
    // The row's own height holds: the pill and chevron inside must not shrink it to theirs.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    button->setFixedHeight(52);
    row->setContentsMargins(8, 0, 8, 0);
    row->addStretch();
    if (item.badge) {
        auto *badge = new QLabel(*item.badge, button);
        badge->setObjectName(u"drawerBadge"_s);
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedHeight(20);
        badge->setMinimumWidth(24);
        badge->setStyleSheet(u"background:#D84315; color:white; font-size:12px; font-weight:bold; border-radius:10px;"
                             " padding:0 8px;"_s);
        row->addWidget(badge, 0, Qt::AlignVCenter);
    }
    // The font mirrors its chevrons in right-to-left text: this one points left, away from the title.
    row->addWidget(MaterialIcons::label(u"chevron_right"_s, c.secondaryText, 20, button), 0, Qt::AlignVCenter);
    // The entry is captured by value. The reference passed in may point to a local copy, such as
    // the one made for the badge, that is gone long before the click.
    connect(button, &QPushButton::clicked, this, [this, item] { _navigateToScreen(item); });
    m_buttons.insert(item.id, button);
    return button;
}

// An unknown count and a count of zero both give the plain row. A new count needs no update of the
// label, since the source's signal rebuilds the drawer.
QPushButton *DashboardDrawerNavigation::_buildOnlineOrdersItemWithBadge(const NavigationItem &item, QWidget *parent)
{
    const std::optional<int> count = m_pending ? m_pending->count() : std::nullopt;
    if (!count || *count < 1)
        return _buildNavigationItem(item, parent);
    // The number goes on a copy, so the entry in the table never carries a count that could
    // outlive its moment; a count of 3 gives the badge text "3".
    NavigationItem counted = item;
    counted.badge = QString::number(*count);
    return _buildNavigationItem(counted, parent);
}

// Adds the bar that opens and closes the section, and below it the box with the advanced rows. The
// rows are built even when collapsed, so toggling shows or hides the box without creating widgets.
// Called only with a list that is not empty.
void DashboardDrawerNavigation::_buildAdvancedSection(QVBoxLayout *column, const QList<NavigationItem> &advanced)
{
    const bool dark = isDark(this);
    const ColorScheme &c = ColorScheme::forMode(dark ? ThemeMode::dark : ThemeMode::light);
    // The column is already installed on the list widget, so its parent widget is that list, and
    // the bar and box belong to the body and go with it at the next rebuild.
    QWidget *list = column->parentWidget();
    const QString more = u"المزيد من الميزات (%1)"_s.arg(advanced.size());
    m_advancedBar = new QPushButton(_showAdvanced ? kHideAdvanced : more, list);
    m_advancedBar->setObjectName(u"drawerAdvancedBar"_s);
    m_advancedBar->setFlat(true);
    m_advancedBar->setFixedHeight(44);
    m_advancedBar->setCursor(Qt::PointingHandCursor);
    m_advancedBar->setStyleSheet(u"QPushButton { text-align:left; padding:6px 12px; font-size:14px;"
                                 " font-weight:bold; min-height:30px; color:%1; background:%2; border:1px solid %3; border-radius:10px; }"_s
                                     .arg(readableOn(QColor(0x1565C0), c.surface).name(),
                                          withOpacity(c.primary, dark ? 0.16 : 0.06).name(QColor::HexArgb),
                                          c.outline.name()));
    auto *barRow = new QHBoxLayout(m_advancedBar);
    barRow->setSizeConstraint(QLayout::SetNoConstraint);
    m_advancedBar->setFixedHeight(44);
    barRow->setContentsMargins(10, 0, 10, 0);
    m_advancedArrow = new QLabel(m_advancedBar);
    // A pixmap turned part of the way has a larger bounding box: 22 pixels become about 31 at 45
    // degrees. The fixed size keeps the bar's layout still during the turn.
    m_advancedArrow->setFixedSize(22, 22);
    const QPixmap arrow = MaterialIcons::icon(u"expand_more"_s, readableOn(QColor(0x1565C0), c.surface), 22).pixmap(22, 22);
    m_advancedArrow->setProperty("angle", _showAdvanced ? 180 : 0);
    // Turns the untouched arrow to an absolute angle each time instead of turning the last result
    // further, so smoothing losses do not pile up over an animation.
    const auto turnArrow = [label = m_advancedArrow, arrow](qreal angle) {
        label->setPixmap(arrow.transformed(QTransform().rotate(angle), Qt::SmoothTransformation));
    };
    turnArrow(_showAdvanced ? 180 : 0);
    barRow->addStretch();
    barRow->addWidget(m_advancedArrow, 0, Qt::AlignVCenter);
    column->addWidget(m_advancedBar);

    m_advancedBox = new QWidget(list);
    m_advancedBox->setObjectName(u"drawerAdvancedBox"_s);
    auto *rows = new QVBoxLayout(m_advancedBox);
    rows->setContentsMargins(0, 4, 0, 0);
    rows->setSpacing(2);
    // The ids are noted in the order the rows are drawn; visibleKeys relies on that order and uses
    // the same list to tell advanced rows from the others.
    for (const NavigationItem &item : advanced) {
        rows->addWidget(item.id == u"online_orders"_s ? _buildOnlineOrdersItemWithBadge(item, m_advancedBox)
                                                      : _buildNavigationItem(item, m_advancedBox));
        m_advancedKeys.append(item.id);
    }
    m_advancedBox->setVisible(_showAdvanced);
    column->addWidget(m_advancedBox);
    connect(m_advancedBar, &QPushButton::clicked, this, &DashboardDrawerNavigation::toggleAdvanced);
    // Keeps the text with the count, for toggleAdvanced to put back after the "hide" text has
    // replaced it.
    m_advancedBar->setProperty("moreText", more);

    // The animation belongs to the bar and is found again by its object name in toggleAdvanced, so
    // the two names must match. Using the arrow label as the connection's context ends the updates
    // when the label is destroyed.
    auto *turn = new QVariantAnimation(m_advancedBar);
    turn->setObjectName(u"drawerAdvancedArrowTurn"_s);
    turn->setDuration(kArrowTurnMs);
    connect(turn, &QVariantAnimation::valueChanged, m_advancedArrow,
            [turnArrow](const QVariant &value) { turnArrow(value.toReal()); });
}

// Flips the state first, so each later test of _showAdvanced in this method means the state being
// moved to. Opening turns the arrow from 0 to 180 degrees and fades the rows from 0 to 1; closing
// runs both the other way.
void DashboardDrawerNavigation::toggleAdvanced()
{
    if (!m_advancedBar || !m_advancedBox)
        return;
    _showAdvanced = !_showAdvanced;
    m_advancedBar->setText(_showAdvanced ? kHideAdvanced : m_advancedBar->property("moreText").toString());
    if (auto *turn = m_advancedBar->findChild<QVariantAnimation *>(u"drawerAdvancedArrowTurn"_s)) {
        turn->stop();
        turn->setStartValue(_showAdvanced ? 0.0 : 180.0);
        turn->setEndValue(_showAdvanced ? 180.0 : 0.0);
        turn->start();
    }
    // The rows fade in or out; the effect goes once they are fully shown, so they draw plainly.
    auto *effect = new QGraphicsOpacityEffect(m_advancedBox);
    // The box takes ownership of the effect and deletes the one it had, so a click during a
    // running fade still leaves a single effect in place.
    m_advancedBox->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", m_advancedBox);
    fade->setDuration(kFadeMs);
    fade->setStartValue(_showAdvanced ? 0.0 : 1.0);
    fade->setEndValue(_showAdvanced ? 1.0 : 0.0);
    QPointer<QWidget> box = m_advancedBox;
    const bool showing = _showAdvanced;
    // Hiding waits for the end of the fade, since a box hidden at once would leave nothing to
    // fade. The direction is captured when the fade starts rather than read from _showAdvanced at
    // the end, when it may have changed.
    connect(fade, &QPropertyAnimation::finished, m_advancedBox, [box, showing] {
        if (!box)
            return;
        box->setGraphicsEffect(nullptr);
        box->setVisible(showing);
    });
    // When opening, the box must be visible before the fade starts or the rows would appear only
    // at its end.
    if (showing)
        m_advancedBox->show();
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// The footer is added to the outer column, not to the scrolled list, so signing out stays in reach
// however long the list is.
void DashboardDrawerNavigation::_buildDrawerFooter(QVBoxLayout *column)
{
    const bool dark = isDark(this);
    const ColorScheme &c = ColorScheme::forMode(dark ? ThemeMode::dark : ThemeMode::light);
    auto *footer = new QWidget(m_body);
    footer->setObjectName(u"drawerFooter"_s);
    footer->setAttribute(Qt::WA_StyledBackground);
    footer->setStyleSheet(u"#drawerFooter { background:%1; border-top:1px solid %2; }"_s.arg(c.surface.name(),
                                                                                             c.outline.name()));
    auto *box = new QVBoxLayout(footer);
    box->setContentsMargins(8, 6, 8, 8);
    box->setSpacing(2);
    const QColor red = readableOn(QColor(0xC62828), c.surface);
    m_signOut = new QPushButton(MaterialIcons::icon(u"logout"_s, red, 22), kSignOutText, footer);
    m_signOut->setObjectName(u"drawerSignOut"_s);
    m_signOut->setFlat(true);
    m_signOut->setCursor(Qt::PointingHandCursor);
    m_signOut->setStyleSheet(u"QPushButton { text-align:left; padding:10px 12px; font-size:15px; font-weight:bold;"
                             " min-height:24px;"
                             " color:%1; background:transparent; border:none; border-radius:10px; }"
                             " QPushButton:hover, QPushButton:focus { background:%2; }"_s
                                 .arg(red.name(), withOpacity(red, 0.10).name(QColor::HexArgb)));
    connect(m_signOut, &QPushButton::clicked, this, &DashboardDrawerNavigation::askSignOut);
    box->addWidget(m_signOut);
    auto *version = new QLabel(kVersion, footer);
    version->setObjectName(u"drawerVersion"_s);
    version->setAlignment(Qt::AlignCenter);
    version->setStyleSheet(u"color:%1; font-size:12px;"_s.arg(c.secondaryText.name()));
    box->addWidget(version);
    column->addWidget(footer);
}

// No access test is repeated here. A row exists only for an entry that passed the tests when the
// body was built, and a change of shop, employee or account builds the body again. Without a
// callback the click does nothing.
void DashboardDrawerNavigation::_navigateToScreen(const NavigationItem &item)
{
    // The main screen's callback closes the drawer before it switches its body.
    if (m_onNavigate)
        m_onNavigate(item.screen, item.title);
}

// Asks before signing out and returns at once; the work goes on in the dialog's finished handler.
// The flag is set on confirmation, so a further click cannot start a second sign-out beside the
// first.
void DashboardDrawerNavigation::askSignOut()
{
    if (m_signingOut)
        return;
    // Counted when the question is put. With no counter given it is 0, and the text then takes the
    // form that says the records are saved.
    const int unsent = m_access.signOut.unsentRecords ? m_access.signOut.unsentRecords() : 0;
    // Records still queued here are not in the cloud yet: the question says so instead of
    // promising they are saved there.
    const QString text = unsent > 0 ? kSignOutQuestion : kSignOutQuestion + u"\n"_s + kSavedInCloud;
    // Parented to the window instead of the drawer's body, because a rebuild may discard the body
    // while the question is open. It deletes itself once closed.
    auto *dialog = new KitMessageDialog(kSignOutText, text, window());
    dialog->setObjectName(u"drawerSignOutQuestion"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setIconPixmap(MaterialIcons::icon(u"logout"_s, QColor(0xC6, 0x28, 0x28), 32).pixmap(32, 32));
    if (unsent > 0)
        dialog->setInformativeText(SignOutCheck::unsentWarning(unsent));
    dialog->addButton(u"إلغاء"_s, KitMessageDialog::Role::reject);
    QPushButton *confirm = dialog->addButton(kSignOutText, KitMessageDialog::Role::accept);
    confirm->setObjectName(u"drawerSignOutConfirm"_s);
    confirm->setProperty("kitVariant", u"danger"_s);
    QPointer<DashboardDrawerNavigation> self(this);
    // finished comes for every way of closing the dialog, Escape included, so the clicked button
    // is compared and anything but the confirm button leaves the session alone.
    connect(dialog, &QDialog::finished, this, [self, dialog, confirm] {
        if (!self || dialog->clickedButton() != confirm)
            return;
        self->m_signingOut = true;
        // The drawer closes first if it is still on screen.
        for (QWidget *w = self->parentWidget(); w; w = w->parentWidget()) {
            // The main screen is looked for among the ancestors, so the drawer can also live in a
            // window without one; then there is no drawer to close and the sign-out goes ahead.
            if (auto *main = qobject_cast<MainScreen *>(w)) {
                main->closeDrawer();
                break;
            }
        }
        // The callbacks come in as a parameter by value, which is copied into the coroutine's
        // frame. A capture would live in the lambda object, which is destroyed when this handler
        // returns, possibly while the coroutine is still suspended. afterSignOut runs after
        // signOut has completed, and is not reached if signOut throws.
        auto run = [](DashboardDrawerSignOut signOut) -> QCoro::Task<void> {
            if (signOut.signOut)
                co_await signOut.signOut();
            if (signOut.afterSignOut)
                signOut.afterSignOut();
        };
        startDetached(run(self->m_access.signOut), u"the drawer's sign-out"_s);
    });
    dialog->open();
}

// A spontaneous show comes from the window system, for example when a minimised window is
// restored. The drawer was not reopened in that case, so an expanded section is left as it is.
void DashboardDrawerNavigation::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Opened again, the drawer starts collapsed as a new one would.
    if (_showAdvanced && !event->spontaneous()) {
        // The state is reset before the rebuild, which reads it for the bar's text, the arrow and
        // the box. Rebuilding gives the collapsed look at once, without the animation of
        // toggleAdvanced.
        _showAdvanced = false;
        rebuild();
    }
}

// Reports the rows a person can currently see, in drawing order. It starts from the buttons that
// were really built, so the shop, role and screen tests are not run a second time and cannot
// disagree with the drawer.
QStringList DashboardDrawerNavigation::visibleKeys() const
{
    QStringList keys;
    for (const NavigationItem &item : m_items) {
        if (!m_buttons.contains(item.id))
            continue;
        if (m_advancedKeys.contains(item.id) && !_showAdvanced)
            continue;
        keys.append(item.id);
    }
    // In the drawer's order: sections first, then the advanced section.
    QStringList ordered;
    // The keys come from m_items, so the search finds each of them; the value after the loop only
    // completes the function.
    const auto sectionOf = [this](const QString &id) {
        for (const NavigationItem &item : m_items) {
            if (item.id == id)
                return item.section;
        }
        return DrawerSection::system;
    };
    // Same section order as in rebuild. Advanced keys are held back here and follow at the end, so
    // with the section open "inventory_count" comes after "settings" although it belongs to the
    // inventory section.
    for (DrawerSection section : {DrawerSection::sell, DrawerSection::inventory, DrawerSection::people,
                                  DrawerSection::records, DrawerSection::financial, DrawerSection::reports,
                                  DrawerSection::gold, DrawerSection::system}) {
        for (const QString &key : keys) {
            if (sectionOf(key) == section && !m_advancedKeys.contains(key))
                ordered.append(key);
        }
    }
    for (const QString &key : m_advancedKeys) {
        if (keys.contains(key))
            ordered.append(key);
    }
    return ordered;
}

// Read from the labels of the current body, so a section with no basic row for this role is
// missing, while gold appears whenever the shop qualifies for it.
QStringList DashboardDrawerNavigation::sectionHeadings() const
{
    QStringList headings;
    for (const QLabel *label : m_headings)
        headings.append(label->text());
    return headings;
}

} // namespace norvale
