// The back-navigation table: every page the application pushes over another (the router's pushed
// routes, the main screen's bar buttons, the sign-in screen's links, and the pages the drawer
// screens open), opened the way its own screen opens it, and left by each way a person tries.

#include "drawer_screens_machine.h"

#include "core/presentation/app_routes.h"
#include "core/presentation/main_screen.h"
#include "core/presentation/navigation_notifier.h"
#include "core/routing/navigator.h"
#include "core/routing/route_paths.h"
#include "core/routing/router.h"
#include "core/routing/router_error_page.h"
#include "features/authentication/application/auth_controller.h"
#include "features/authentication/presentation/login_screen.h"
#include "features/authentication/presentation/registration_screen.h"
#include "features/clients/presentation/professional_client_management_screen.h"
#include "features/employees/application/employee_auth_service.h"
#include "features/employees/presentation/employee_login_screen.h"
#include "features/employees/presentation/employee_management_screen.h"
#include "features/sales/presentation/sales_management_screen.h"
#include "features/pos/presentation/compact_checkout_screen.h"
#include "features/settings/presentation/legal_pages_screen.h"
#include "features/suppliers/presentation/supplier_screens_wiring.h"

#include <QAbstractButton>
#include <QLabel>
#include "shared/widgets/kit_message_dialog.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Where a key goes: the widget that has the focus on the top page, else the page itself.
QWidget *keyTarget(Navigator *navigator)
{
    QWidget *focus = QApplication::focusWidget();
    QWidget *top = navigator->topPage();
    return focus && top->isAncestorOf(focus) ? focus : top;
}

// The visible back button over the top page: the page's own, marked for the navigator, or the
// navigator's.
QAbstractButton *visibleBackButton(Navigator *navigator)
{
    for (auto *button : navigator->topPage()->findChildren<QAbstractButton *>()) {
        if (button->property("navigatorBack").toBool() && button->isVisible())
            return button;
    }
    return navigator->backButton()->isVisible() ? navigator->backButton() : nullptr;
}

// Answers a question the page asked before it leaves with its confirming button; false when none
// was asked.
bool confirmLeaving(QWidget *window)
{
    for (auto *box : window->findChildren<KitMessageDialog *>()) {
        if (!box->isVisible())
            continue;
        for (QAbstractButton *button : box->buttons()) {
            if (box->buttonRole(button) == KitMessageDialog::Role::accept) {
                QTest::mouseClick(button, Qt::LeftButton);
                return true;
            }
        }
    }
    return false;
}

class NavigatorBackTest : public DrawerScreensMachine {
protected:
    // The online orders are pushed only for a shop with its online store.
    QVariantMap shopFeatures() const override { return {{u"onlineStore"_s, true}}; }

    struct PushedPage {
        QString name;
        // The page the push starts from, at the bottom of the navigator.
        std::function<QWidget *(Navigator *)> from;
        // Opens the page over it, as its screen does.
        std::function<void(QWidget *from, Navigator *)> push;
    };

    QList<PushedPage> pushedPages()
    {
        QList<PushedPage> pages;
        // The router's routes that screens push over the current page (the legal texts from the
        // registration, the settings pages, the assistant, the online orders); "/", "/login",
        // "/auth" and the public store's pages are only ever locations, never pushed.
        const RouteTable routes = appRoutes();
        for (const RouteDefinition &route : routes.routes()) {
            const QString path = route.path;
            if (path == RoutePaths::root || path == RoutePaths::login || path == RoutePaths::auth || path.contains(u':'))
                continue;
            pages.append({u"the route "_s + path, [](Navigator *n) -> QWidget * { return new QLabel(u"الصفحة"_s, n); },
                          [this, path](QWidget *, Navigator *n) {
                              router = std::make_unique<Router>(appRoutes(), [] { return true; }, n);
                              ASSERT_TRUE(router->push(path));
                          }});
        }
        // The main screen's bar buttons.
        for (const char *button : {"guideButton", "settingsButton"}) {
            pages.append({u"the main screen's "_s + QString::fromUtf8(button),
                          [this](Navigator *n) -> QWidget * {
                              MainScreenDeps deps;
                              deps.navigation = container().read(navigationProvider).get();
                              deps.shop = shop.get();
                              deps.navigator = n;
                              // The guide as the application builds it, over the drawer's table.
                              deps.guidePage = appGuidePage(container(), table, appDrawerAccess(container(), ownerAccess()));
                              return new MainScreen(deps, n);
                          },
                          [name = QString::fromUtf8(button)](QWidget *from, Navigator *) { click(from, name); }});
        }
        // The sign-in screen's links.
        for (const char *button : {"loginRegister", "loginEmployee"}) {
            pages.append({u"the sign-in screen's "_s + QString::fromUtf8(button),
                          [this](Navigator *n) -> QWidget * { return loginScreen(n); },
                          [name = QString::fromUtf8(button)](QWidget *from, Navigator *) { click(from, name); }});
        }
        // The drawer screens' pages.
        auto clients = [](QWidget *w) { return static_cast<ProfessionalClientManagementScreen *>(w); };
        const Client sample = sampleClient();
        pages.append({u"a client's page"_s, table->clients,
                      [=](QWidget *from, Navigator *) { clients(from)->_showClientDetails(sample); }});
        pages.append({u"the new client form"_s, table->clients,
                      [=](QWidget *from, Navigator *) { clients(from)->_addNewClient(); }});
        pages.append({u"the client edit form"_s, table->clients,
                      [=](QWidget *from, Navigator *) { clients(from)->_editClient(sample); }});
        pages.append({u"an employee's sales report"_s, table->employees, [this](QWidget *from, Navigator *) {
                          Employee cashier;
                          cashier.id = u"e1"_s;
                          cashier.shopId = ownerUid;
                          cashier.name = u"علي"_s;
                          cashier.role = u"Cashier"_s;
                          ASSERT_NE(static_cast<EmployeeManagementScreen *>(from)->openSalesReport(cashier), nullptr);
                      }});
        // The cash dashboard's buttons on a client's and a supplier's payment open these screens.
        pages.append({u"the cash dashboard's client list"_s, table->cashManagement, [this](QWidget *, Navigator *n) {
                          n->push(new ProfessionalClientManagementScreen(container(), n));
                      }});
        pages.append({u"the cash dashboard's supplier list"_s, table->cashManagement,
                      [this](QWidget *, Navigator *n) { n->push(supplierListPage(container(), ownerAccess(), n)); }});
        pages.append({u"the sale edit page"_s, table->salesManagement, [this](QWidget *from, Navigator *) {
                          Sale sale;
                          sale.id = u"بيع-0001"_s;
                          sale.shopId = ownerUid;
                          sale.totalInPrimaryCurrency = 11500;
                          ASSERT_NE(static_cast<SalesManagementScreen *>(from)->_editSale(sale), nullptr);
                      }});
        pages.append({u"the checkout"_s, table->pos, [this](QWidget *from, Navigator *) {
                          ASSERT_NE(CompactCheckoutScreen::open(from, container()), nullptr);
                      }});
        return pages;
    }

    RouteTable appRoutes()
    {
        AppPages pages;
        pages.legalPages = [](bool privacy, QWidget *parent) -> QWidget * {
            return new LegalPagesScreen(privacy ? LegalPage::privacy : LegalPage::terms,
                                        {nullptr, nullptr, u"help@shop.iq"_s, u"https://norvale.app"_s}, parent);
        };
        return buildAppRoutes(pages, ownerAccess(),
                              [](const QString &title, QWidget *p) { return new RouterErrorPage(title, {}, p); });
    }

    QWidget *loginScreen(Navigator *n)
    {
        LoginScreen::Services login{container().read(authControllerProvider).get(), nullptr, nullptr, &clock, {}, {}};
        login.registration = [this](QWidget *p) -> QWidget * {
            return new RegistrationScreen({container().read(authControllerProvider).get(), {}, {}, {}}, p);
        };
        login.employeeLogin = [this](QWidget *p) -> QWidget * {
            return new EmployeeLoginScreen(
                {container().read(employeeAuthServiceProvider).get(), container().read(authControllerProvider).get()}, p);
        };
        return new LoginScreen(std::move(login), n);
    }

    static void click(QWidget *root, const QString &name)
    {
        auto *button = root->findChild<QAbstractButton *>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isVisible()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    std::unique_ptr<Router> router;
};

TEST_F(NavigatorBackTest, EveryPushedPageShowsABackButtonAndGoesBackEveryWay)
{
    const struct {
        const char *name;
        std::function<void(Navigator *)> goBack;
    } ways[] = {
        {"Escape", [](Navigator *n) { QTest::keyClick(keyTarget(n), Qt::Key_Escape); }},
        {"Alt+Right", [](Navigator *n) { QTest::keyClick(keyTarget(n), Qt::Key_Right, Qt::AltModifier); }},
        {"Alt+Left", [](Navigator *n) { QTest::keyClick(keyTarget(n), Qt::Key_Left, Qt::AltModifier); }},
        {"the mouse's back button",
         [](Navigator *n) {
             // Pressed over whatever lies in the middle of the page.
             QWidget *top = n->topPage();
             QWidget *under = top->childAt(top->rect().center());
             QWidget *target = under ? under : top;
             QTest::mouseClick(target, Qt::BackButton, {}, target->mapFrom(top, top->rect().center()));
         }},
        {"the visible back button",
         [](Navigator *n) {
             QAbstractButton *back = visibleBackButton(n);
             ASSERT_NE(back, nullptr);
             QTest::mouseClick(back, Qt::LeftButton);
         }},
    };
    QHash<QString, QStringList> askingWays;  // by page, the ways that asked before leaving
    const QList<PushedPage> pages = pushedPages();
    EXPECT_GE(pages.size(), 17) << "six routes, two bar buttons, two sign-in links, seven drawer pages";
    for (const PushedPage &page : pages) {
        for (const auto &way : ways) {
            SCOPED_TRACE(QString(page.name + u" left by "_s + QString::fromUtf8(way.name)).toStdString());
            window = std::make_unique<QWidget>();
            window->setLayoutDirection(Qt::RightToLeft);
            window->resize(1366, 768);
            auto *layout = new QVBoxLayout(window.get());
            layout->setContentsMargins(0, 0, 0, 0);
            auto *navigator = new Navigator(window.get());
            layout->addWidget(navigator);
            QWidget *from = page.from(navigator);
            navigator->setRoot(from);
            window->show();
            QApplication::setActiveWindow(window.get());
            settle(200);
            page.push(from, navigator);
            settle(200);
            ASSERT_EQ(navigator->depth(), 2) << "the page is pushed over its screen";
            QWidget *pushed = navigator->topPage();
            EXPECT_TRUE(pushed->isVisible());
            QAbstractButton *back = visibleBackButton(navigator);
            ASSERT_NE(back, nullptr) << "a visible back button";
            EXPECT_TRUE(window->rect().contains(QRect(back->mapTo(window.get(), QPoint()), back->size())))
                << "the back button lies inside the window";
            way.goBack(navigator);
            settle(200);
            // A page that would lose what was typed asks first; its confirming button leaves.
            const bool asked = confirmLeaving(window.get());
            if (asked) {
                settle(200);
                askingWays[page.name].append(QString::fromUtf8(way.name));
            }
            EXPECT_EQ(navigator->depth(), 1);
            EXPECT_EQ(navigator->topPage(), from) << "back on the screen the page was opened from";
            router.reset();
            window.reset();
            drainEvents();
        }
        // Every way back is the same way back: a page that asks, asks whichever way is taken.
        const QStringList asking = askingWays.value(page.name);
        EXPECT_TRUE(asking.isEmpty() || asking.size() == int(std::size(ways)))
            << page.name.toStdString() << " asks only when left by " << asking.join(u", "_s).toStdString();
    }
}

} // namespace
} // namespace norvale::test
