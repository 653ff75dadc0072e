/*
 * Builds the application's route table from page factories, access sources and two callbacks.
 * Small helpers wrap a factory into a route builder that first checks the IDs in the path or puts
 * a role guard around the page. A factory left empty gives a titled placeholder, so its route
 * still works. The builders run after buildAppRoutes() has returned, so they capture by value; the
 * access sources are captured as pointers and must outlive the table.
 */
#include "core/presentation/app_routes.h"

#include "core/routing/navigator.h"

#include "core/presentation/placeholder_screen.h"
#include "core/routing/route_paths.h"
#include "shared/features/access_sources.h"
#include "shared/features/role_guard.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QWidget *orPlaceholder(const AppPages::Page &page, const QString &title, QWidget *parent)
{
    return page ? page(parent) : new PlaceholderScreen(title, parent);
}

std::optional<QString> nonEmpty(const std::optional<QString> &v)
{
    if (v && !v->isEmpty())
        return v;
    return std::nullopt;
}

} // namespace

// Returns the root path just when a loaded shop has its online store off. With no source, no shop,
// or a state other than loaded it returns nullopt, so a link opened early isn't turned away for
// data still on its way.
std::optional<QString> onlineStoreCheck(const CurrentShopSource *shop)
{
    if (!shop)
        return std::nullopt;
    const ShopState state = shop->shopState();
    if (state.status != LoadStatus::loaded || !state.shop)
        return std::nullopt;
    // A missing key gives an invalid QVariant, which counts as off, and so does a value of another
    // type, such as the string "true".
    const QVariant flag = state.shop->shopFeatures.value(u"onlineStore"_s);
    const bool on = flag.typeId() == QMetaType::Bool && flag.toBool();
    if (on)
        return std::nullopt;
    return RoutePaths::root;
}

// errorPage is called without a test, so it must hold a function; goHome and the page factories
// may be empty.
RouteTable buildAppRoutes(AppPages pages, AppAccess access,
                          std::function<QWidget *(const QString &title, QWidget *parent)> errorPage,
                          std::function<void()> goHome)
{
    using M = const RouteMatch &;
    // Makes a builder that hands the shop ID to the page. The ID is checked before the factory, so
    // a bad link shows the error page even where the page is still a placeholder.
    auto shopPage = [errorPage](std::function<QWidget *(const QString &, QWidget *)> page, QString title) {
        return [errorPage, page, title](M m, QWidget *parent) -> QWidget * {
            const auto shopId = nonEmpty(RouteUtils::extractShopId(m));
            if (!shopId)
                return errorPage(u"معرّف المتجر غير صحيح"_s, parent);
            return page ? page(*shopId, parent) : new PlaceholderScreen(title, parent);
        };
    };
    // Does the same for pages with a second ID, read from the path parameter named by param:
    // "orderId" for track/:orderId. If either ID is missing or empty, the error page is shown.
    auto shopItemPage = [errorPage](std::function<QWidget *(const QString &, const QString &, QWidget *)> page,
                                    QString param, QString title) {
        return [errorPage, page, param, title](M m, QWidget *parent) -> QWidget * {
            const auto shopId = nonEmpty(RouteUtils::extractShopId(m));
            const auto itemId = nonEmpty(m.pathParameter(param));
            if (!shopId || !itemId)
                return errorPage(u"معاملات غير صحيحة"_s, parent);
            return page ? page(*shopId, *itemId, parent) : new PlaceholderScreen(title, parent);
        };
    };
    // The page goes into the RoleGuard as a factory, not as a finished widget, so building it is
    // left to the guard.
    auto guarded = [access, goHome](AppPages::Page page, QString title, QList<EmployeeRole> roles) {
        return [access, goHome, page, title, roles](M, QWidget *parent) -> QWidget * {
            auto *guard = new RoleGuard(
                access.employee, access.account, access.shop, roles,
                [page, title](QWidget *p) { return orPlaceholder(page, title, p); }, parent);
            // The guard is the context object too, so the connection ends with it and the captured
            // pointer can't dangle.
            QObject::connect(guard, &RoleGuard::backRequested, guard, [guard, goHome] {
                Navigator *navigator = Navigator::enclosing(guard);
                // Pops only if this guard is the current page; otherwise a pop would take away
                // some other page. When no pop is possible, goHome is used if given.
                if (navigator && navigator->canPop() && navigator->currentWidget() == guard)
                    navigator->pop();
                else if (goHome)
                    goHome();
            });
            return guard;
        };
    };
    auto ownerOnly = [guarded](AppPages::Page page, QString title) {
        return guarded(std::move(page), std::move(title), {EmployeeRole::owner});
    };

    QList<RouteDefinition> routes;
    routes.append({u"/"_s, [pages](M, QWidget *p) { return orPlaceholder(pages.authGate, u"تسجيل الدخول"_s, p); }, {}, {}});
    routes.append({RoutePaths::login, [pages](M, QWidget *p) { return orPlaceholder(pages.authGate, u"تسجيل الدخول"_s, p); }, {}, {}});
    routes.append({RoutePaths::auth,
                   [pages](M m, QWidget *p) -> QWidget * {
                       if (pages.webDesktopAuth)
                           return pages.webDesktopAuth(m.queryParameter(u"platform"_s), m.queryParameter(u"redirect"_s), p);
                       return new PlaceholderScreen(u"تسجيل الدخول"_s, p);
                   },
                   {}, {}});
    routes.append({RoutePaths::legalPrivacy,
                   [pages](M, QWidget *p) -> QWidget * {
                       // One factory serves both legal pages: true here asks for the privacy
                       // policy, false below for the terms.
                       return pages.legalPages ? pages.legalPages(true, p) : new PlaceholderScreen(u"سياسة الخصوصية"_s, p);
                   },
                   {}, {}});
    routes.append({RoutePaths::legalTerms,
                   [pages](M, QWidget *p) -> QWidget * {
                       return pages.legalPages ? pages.legalPages(false, p) : new PlaceholderScreen(u"شروط الاستخدام"_s, p);
                   },
                   {}, {}});
    routes.append({RoutePaths::deleteAccount, ownerOnly(pages.deleteAccount, u"حذف الحساب"_s), {}, {}});
    routes.append({RoutePaths::featureGate, ownerOnly(pages.featureGateSettings, u"إدارة الميزات"_s), {}, {}});
    routes.append({RoutePaths::aiV2, [pages](M, QWidget *p) { return orPlaceholder(pages.agentChat, u"المساعد الذكي"_s, p); }, {}, {}});
    CurrentShopSource *shop = access.shop;
    routes.append({RoutePaths::onlineOrders,
                   guarded(pages.onlineOrders, u"الطلبات الإلكترونية"_s, {EmployeeRole::owner, EmployeeRole::manager}),
                   [shop](M) { return onlineStoreCheck(shop); },
                   {RouteDefinition{u":orderId"_s, [](M, QWidget *p) { return new PlaceholderScreen(u"تفاصيل الطلب"_s, p); }, {}, {}}}});
    // Child paths have no leading slash because they continue this one: "cart" stands for
    // /shop/:shopId/cart.
    RouteDefinition shopRoute{u"/shop/:shopId"_s,
                              [errorPage, pages](M m, QWidget *p) -> QWidget * {
                                  const auto shopId = nonEmpty(RouteUtils::extractShopId(m));
                                  if (!shopId)
                                      return errorPage(u"رابط المتجر غير صحيح"_s, p);
                                  return pages.shopHome ? pages.shopHome(*shopId, p) : new PlaceholderScreen(u"المتجر"_s, p);
                              },
                              {},
                              {}};
    shopRoute.children.append({u"products"_s, [](M, QWidget *p) { return new PlaceholderScreen(u"منتجات المتجر"_s, p); }, {}, {}});
    shopRoute.children.append({u"product/:productId"_s, shopItemPage(pages.productDetails, u"productId"_s, u"تفاصيل المنتج"_s), {}, {}});
    shopRoute.children.append({u"cart"_s, shopPage(pages.cart, u"سلة التسوق"_s), {}, {}});
    shopRoute.children.append({u"my-orders"_s, shopPage(pages.buyerOrders, u"طلباتي"_s), {}, {}});
    shopRoute.children.append({u"checkout"_s, shopPage(pages.checkout, u"إتمام الطلب"_s), {}, {}});
    shopRoute.children.append({u"order-confirmation/:orderId"_s, shopItemPage(pages.orderConfirmation, u"orderId"_s, u"تأكيد الطلب"_s), {}, {}});
    shopRoute.children.append({u"track/:orderId"_s, shopItemPage(pages.orderTracking, u"orderId"_s, u"تتبع الطلب"_s), {}, {}});
    // append() stores a copy, so the children must be in place first; one added to shopRoute later
    // wouldn't reach the table.
    routes.append(shopRoute);
    return RouteTable(routes);
}

} // namespace norvale
