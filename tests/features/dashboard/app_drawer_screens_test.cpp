#include "features/dashboard/wiring/app_drawer_screens.h"

#include "features/employees/shop_machine.h"

#include "core/config/cloud_providers.h"
#include "features/authentication/application/auth_state_changes.h"
#include "core/routing/navigator.h"
#include "features/clients/domain/client.h"
#include "features/clients/presentation/professional_client_management_screen.h"
#include "features/employees/application/employee_providers.h"
#include "features/products/domain/product.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/services/callable_function_helper.h"
#include "shared/services/callable_function_helper_provider.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/theme_controller.h"
#include "support/screen_walker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTest>
#include <QToolButton>
#include <QThread>
#include <QVBoxLayout>

#include <vector>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Faults already known on screens this pass could not mend, each naming the screen (its drawer
// key), the kind of fault and a piece of the text or widget it is seen on. An entry that no
// longer matches anything fails the test, so the list only shrinks.
struct KnownFault {
    const char *screen;
    ScreenFault::Kind kind;
    const char *seenOn;
};
const std::vector<KnownFault> kKnownFaults = {
    // The selling screen, mended in its own pass.
    {"pos", ScreenFault::Kind::contrast, "يمكنك البيع الآن — افتح الصندوق لاحقاً لمتابعة تقارير النقد"},  // #e65100 on #fff3e0 is 3.46:1
    {"pos", ScreenFault::Kind::latin, "posCurrencyChip"},  // IQD
    {"pos", ScreenFault::Kind::contrast, "السلة فارغة"},  // #2c3e50 on #0b1220 is 1.70:1
    {"pos", ScreenFault::Kind::contrast, "السعر: مفرد"},  // #2e7d32 on #14272b is 3.02:1
    {"pos", ScreenFault::Kind::contrast, "اضغط على أي مادة من اليسار لإضافتها"},  // #616161 on #0b1220 is 3.02:1
    // The other screens, still to mend.
    {"shop_settings", ScreenFault::Kind::latin, "websiteSlugField"},  // al-noor-market
};

bool isKnown(const ScreenFault &fault, QSet<int> &used)
{
    for (int i = 0; i < int(kKnownFaults.size()); ++i) {
        const KnownFault &k = kKnownFaults[i];
        if (fault.screen.section(u'@', 0, 0) != QString::fromUtf8(k.screen) || fault.kind != k.kind)
            continue;
        const QString seen = QString::fromUtf8(k.seenOn);
        if (fault.text.contains(seen) || fault.widget.contains(seen)) {
            used.insert(i);
            return true;
        }
    }
    return false;
}

class AppDrawerScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        container().overrideWith<CurrentShopSource>(currentShopSourceProvider, [](ProviderContainer &c) {
            return std::static_pointer_cast<CurrentShopSource>(c.read(shopControllerProvider));
        });
        ownerUid = norvale::waitFor(machine.client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s))
                       .user.uid;
        norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, ownerUid}),
                                                     {{u"id"_s, ownerUid}, {u"ownerId"_s, ownerUid}, {u"name"_s, u"متجر النور"_s},
                                                      {u"businessType"_s, u"retail"_s}}));
        // The backend's functions, at its own address, as the application wires them.
        container().overrideWithValue(callableFunctionHelperProvider,
                                      std::make_shared<CallableFunctionHelper>(CallableFunctionHelper::Setup{
                                          &machine.client->auth(), &network, &clock, cloud.functionsBaseUrl()}));
        shop = container().read(shopControllerProvider);
        ASSERT_TRUE(waitFor([&] { return shop->state().status == ShopController::Status::data && shop->state().shop; }));
        seedSampleData();
    }

    void TearDown() override
    {
        window.reset();
        drainEvents();
        qApp->setStyleSheet(QString());
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void seedSampleData()
    {
        Product product;
        product.id = u"p1"_s;
        product.name = u"شاي محمود"_s;
        product.barcode = u"2000000000015"_s;
        product.pricesIqd = {{u"retail"_s, 11500}, {u"wholesale"_s, 10000}};
        product.stock = 24;
        machine.local->saveProduct(ownerUid, product);
        Client client(ownerUid, u"أبو حسين"_s, clock);
        client.id = u"c1"_s;
        client.phoneNumber = u"07701234567"_s;
        client.debtInPrimaryCurrency = 25000;
        machine.local->saveClient(ownerUid, client);
    }

    struct OpenedPage {
        const char *name;
        std::function<void(QWidget *screen)> open;
    };
    // The pages a drawer screen opens over the sample data, by the screen's drawer key.
    QList<OpenedPage> pagesOf(const QString &key)
    {
        if (key != u"clients"_s)
            return {};
        Client sample(ownerUid, u"أبو حسين"_s, clock);
        sample.id = u"c1"_s;
        sample.phoneNumber = u"07701234567"_s;
        sample.debtInPrimaryCurrency = 25000;
        auto clients = [](QWidget *w) { return static_cast<ProfessionalClientManagementScreen *>(w); };
        return {{"client_page", [=](QWidget *w) { clients(w)->_showClientDetails(sample); }},
                {"new_client", [=](QWidget *w) { clients(w)->_addNewClient(); }},
                {"edit_client", [=](QWidget *w) { clients(w)->_editClient(sample); }}};
    }

    ProviderContainer &container() { return *machine.container; }
    AppAccess ownerAccess()
    {
        return AppAccess{shop.get(), container().read(currentEmployeeProvider).get(),
                         container().read(authStateChangesProvider).get()};
    }

    bool waitFor(const std::function<bool()> &condition, int limitMs = 30'000)
    {
        QElapsedTimer spent;
        spent.start();
        while (spent.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (condition())
                return true;
            clock.advance(std::chrono::milliseconds(2));
            QThread::msleep(1);
        }
        return condition();
    }
    // Lets the screen's loads and debounces finish.
    void settle()
    {
        QElapsedTimer spent;
        spent.start();
        waitFor([&] { return spent.elapsed() > 400; });
    }

    TempDir folder;
    FakeClock clock{Timestamp::fromMillis(1'773'219'600'000)};
    EmbeddedCloud cloud{EmbeddedCloud::Options{folder.filePath(u"cloud"_s), &clock}};
    ShopMachine machine{cloud, clock};
    QNetworkAccessManager network;
    QString ownerUid;
    std::shared_ptr<ShopController> shop;
    std::unique_ptr<QWidget> window;
};

TEST_F(AppDrawerScreensTest, EveryDrawerScreenReadsInArabicUnclippedAndLegibleAtBothWidths)
{
    const auto table = appDrawerScreens({&container(), &machine.client->fileStore(), ownerAccess(), u"store.norvale.iq"_s});
    const QList<DashboardDrawerNavigation::Item> items = DashboardDrawerNavigation::items(*table);
    const ScreenWalker walker;
    ThemeController theme;
    const struct {
        const char *name;
        QSize size;
    } sizes[] = {{"1366x768", {1366, 768}}, {"narrow", {560, 900}}};

    QList<QPair<QString, QImage>> shots;
    QList<ScreenFault> unknown;
    QSet<int> used;
    int walked = 0;
    for (const auto &item : items) {
        if (!item.build)
            continue;
        for (const auto &size : sizes) {
            const QString screen = item.key + u'@' + QString::fromUtf8(size.name);
            SCOPED_TRACE(screen.toStdString());
            window = std::make_unique<QWidget>();
            window->setLayoutDirection(Qt::RightToLeft);
            window->resize(size.size);
            theme.follow(window.get());
            auto *layout = new QVBoxLayout(window.get());
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(item.build(window.get()));
            window->show();
            settle();
            for (const ScreenFault &fault : walker.walk(window.get(), screen)) {
                if (!isKnown(fault, used))
                    unknown.append(fault);
            }
            const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/screens"_s;
            QDir().mkpath(dir);
            shots.append({screen, window->grab().toImage()});
            EXPECT_TRUE(shots.back().second.save(QDir(dir).filePath(screen + u".png"_s)));
            ++walked;
            // The pages the screen opens, with the sample data: outside a navigator each opens
            // as a window of its own, walked the same way.
            for (const auto &opened : pagesOf(item.key)) {
                const QString pageScreen = item.key + u'>' + QString::fromUtf8(opened.name) + u'@' + QString::fromUtf8(size.name);
                const QList<QWidget *> before = QApplication::topLevelWidgets();
                opened.open(window->layout()->itemAt(0)->widget());
                settle();
                for (QWidget *top : QApplication::topLevelWidgets()) {
                    if (before.contains(top) || !top->isVisible())
                        continue;
                    top->resize(size.size);
                    settle();
                    for (const ScreenFault &fault : walker.walk(top, pageScreen)) {
                        if (!isKnown(fault, used))
                            unknown.append(fault);
                    }
                    shots.append({pageScreen, top->grab().toImage()});
                    EXPECT_TRUE(shots.back().second.save(QDir(dir).filePath(pageScreen + u".png"_s)));
                    ++walked;
                    top->close();
                    top->deleteLater();
                }
                drainEvents();
            }
            theme.follow(nullptr);
            window.reset();
            drainEvents();
        }
    }
    ScreenWalker::saveContactSheet(shots, QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/screens/contact_sheet.png"_s);
    EXPECT_GE(walked, 2 * 13) << "every drawer entry's screen is walked at both sizes";
    for (const ScreenFault &fault : unknown)
        ADD_FAILURE() << fault.describe().toStdString();
    for (int i = 0; i < int(kKnownFaults.size()); ++i) {
        if (!used.contains(i))
            ADD_FAILURE() << "a known fault is no longer seen, take it off the list: " << kKnownFaults[i].screen << " "
                          << kindName(kKnownFaults[i].kind).toStdString() << " " << kKnownFaults[i].seenOn;
    }
}

// Every page a drawer screen pushes goes back by each way a person tries, and shows a back button
// while it is open.
TEST_F(AppDrawerScreensTest, EveryPushedPageGoesBackEveryWay)
{
    const auto table = appDrawerScreens({&container(), &machine.client->fileStore(), ownerAccess(), u"store.norvale.iq"_s});
    Client sample(ownerUid, u"أبو حسين"_s, clock);
    sample.id = u"c1"_s;
    const struct {
        const char *name;
        std::function<void(QWidget *root)> open;
    } pages[] = {
        {"a client's page",
         [&](QWidget *root) { static_cast<ProfessionalClientManagementScreen *>(root)->_showClientDetails(sample); }},
        {"the new client form", [](QWidget *root) { static_cast<ProfessionalClientManagementScreen *>(root)->_addNewClient(); }},
        {"the client edit form",
         [&](QWidget *root) { static_cast<ProfessionalClientManagementScreen *>(root)->_editClient(sample); }},
    };
    const struct {
        const char *name;
        std::function<void(Navigator *)> goBack;
    } ways[] = {
        {"Escape", [](Navigator *n) { QTest::keyClick(n->topPage(), Qt::Key_Escape); }},
        {"Alt+Right", [](Navigator *n) { QTest::keyClick(n->topPage(), Qt::Key_Right, Qt::AltModifier); }},
        {"Alt+Left", [](Navigator *n) { QTest::keyClick(n->topPage(), Qt::Key_Left, Qt::AltModifier); }},
        {"the mouse's back button", [](Navigator *n) { QTest::mouseClick(n->topPage(), Qt::BackButton); }},
        {"the visible back button",
         [](Navigator *n) {
             QAbstractButton *back = n->backButton()->isVisible() ? n->backButton() : nullptr;
             for (auto *b : n->topPage()->findChildren<QAbstractButton *>()) {
                 if (!back && b->property("navigatorBack").toBool() && b->isVisible())
                     back = b;
             }
             ASSERT_NE(back, nullptr);
             QTest::mouseClick(back, Qt::LeftButton);
         }},
    };
    for (const auto &page : pages) {
        for (const auto &way : ways) {
            SCOPED_TRACE(std::string(page.name) + " by " + way.name);
            window = std::make_unique<QWidget>();
            window->setLayoutDirection(Qt::RightToLeft);
            window->resize(1366, 768);
            auto *layout = new QVBoxLayout(window.get());
            layout->setContentsMargins(0, 0, 0, 0);
            auto *navigator = new Navigator(window.get());
            layout->addWidget(navigator);
            QWidget *root = table->clients(navigator);
            navigator->setRoot(root);
            window->show();
            QApplication::setActiveWindow(window.get());
            settle();
            page.open(root);
            settle();
            ASSERT_EQ(navigator->depth(), 2);
            way.goBack(navigator);
            settle();
            EXPECT_EQ(navigator->depth(), 1);
            window.reset();
            drainEvents();
        }
    }
}

} // namespace
} // namespace norvale::test
