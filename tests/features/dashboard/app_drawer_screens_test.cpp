#include "drawer_screens_machine.h"

#include "core/routing/navigator.h"
#include "features/clients/domain/client.h"
#include "features/clients/presentation/professional_client_management_screen.h"
#include "features/pos/application/cart_notifier.h"
#include "features/products/domain/product.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/theme_controller.h"
#include "features/products/data/product_local_records.h"
#include "support/screen_walker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QToolButton>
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
// None today; a screen that lands with a fault it can't mend yet lists it here.
const std::vector<KnownFault> kKnownFaults = {};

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

class AppDrawerScreensTest : public DrawerScreensMachine {
protected:
    struct OpenedPage {
        const char *name;
        std::function<void(QWidget *screen)> open;
    };
    // The pages a drawer screen opens over the sample data, by the screen's drawer key.
    QList<OpenedPage> pagesOf(const QString &key)
    {
        if (key != u"clients"_s)
            return {};
        const Client sample = sampleClient();
        auto clients = [](QWidget *w) { return static_cast<ProfessionalClientManagementScreen *>(w); };
        return {{"client_page", [=](QWidget *w) { clients(w)->_showClientDetails(sample); }},
                {"new_client", [=](QWidget *w) { clients(w)->_addNewClient(); }},
                {"edit_client", [=](QWidget *w) { clients(w)->_editClient(sample); }}};
    }
};

TEST_F(AppDrawerScreensTest, EveryDrawerScreenReadsInArabicUnclippedAndLegibleAtBothWidths)
{
    const QList<NavigationItem> items = DashboardDrawerNavigation::items(*table);
    ScreenWalker::Options walkerOptions;
    // The settings page's own Latin words: the backup's file kind, the export's legal name and the
    // version line with the product's name.
    walkerOptions.allowedTokens << u"ZIP"_s << u"GDPR"_s << u"Norvale"_s << u"v1.0.0"_s << u"build"_s;
    const ScreenWalker walker(walkerOptions);
    ThemeController theme;
    // The selling screen is walked on the large desktop too, where its grid and cart widen.
    const struct {
        const char *name;
        QSize size;
        const char *onlyFor;
    } sizes[] = {{"1366x768", {1366, 768}, nullptr}, {"narrow", {560, 900}, nullptr}, {"1920x1080", {1920, 1080}, "pos"}};

    QList<QPair<QString, QImage>> shots;
    QList<ScreenFault> unknown;
    QSet<int> used;
    int walked = 0;
    for (const auto &item : items) {
        if (!item.screen.build)
            continue;
        // The selling screen with a line in its cart, so its rows and summary are walked too.
        if (item.id == u"pos"_s && container().read(cartNotifierProvider)->state().items.isEmpty()) {
            const std::optional<Product> tea = ProductLocalRecords(*machine.local).getProduct(ownerUid, u"p1"_s);
            ASSERT_TRUE(tea.has_value());
            container().read(cartNotifierProvider)->addProduct(*tea, u"IQD"_s, u"retail"_s);
        }
        for (const auto &size : sizes) {
            if (size.onlyFor && item.id != QString::fromUtf8(size.onlyFor))
                continue;
            const QString screen = item.id + u'@' + QString::fromUtf8(size.name);
            SCOPED_TRACE(screen.toStdString());
            window = std::make_unique<QWidget>();
            window->setLayoutDirection(Qt::RightToLeft);
            window->resize(size.size);
            theme.follow(window.get());
            auto *layout = new QVBoxLayout(window.get());
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(item.screen.build(window.get()));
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
            for (const auto &opened : pagesOf(item.id)) {
                const QString pageScreen = item.id + u'>' + QString::fromUtf8(opened.name) + u'@' + QString::fromUtf8(size.name);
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
