/*
 * Drives a shop's product list screen through its widgets and checks what it shows, stores and
 * sends to the cloud. The base fixture sets up a till on an embedded cloud with a fake clock,
 * signs an owner in and seeds products. A test then opens the screen, usually through the drawer,
 * and polls until the list has loaded before it acts. The polling loop runs Qt's events and moves
 * the fake clock, so asynchronous work advances there. Some tests build the screen by hand to swap
 * in other products, roles or an export controller. The last fixture adds a second till.
 */
#include "features/dashboard/wiring/app_drawer_screens.h"

#include "products_from_drawer.h"

#include "features/employees/shop_machine.h"

#include "core/images/local_image_service.h"
#include "core/presentation/placeholder_screen.h"
#include "features/purchase_orders/presentation/add_edit_purchase_order_screen.h"
#include "features/authentication/application/auth_state_changes.h"
#include "features/employees/application/employee_providers.h"
#include "core/sync/sync_components.h"
#include "core/sync/sync_service.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/products/application/catalogue_providers.h"
#include "features/products/application/product_controller.h"
#include "features/products/data/product_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "features/products/presentation/editable_product_cards.h"
#include "features/products/presentation/pagination_bar.h"
#include "features/products/presentation/product_cards_view.h"
#include "features/products/presentation/product_delete_dialog.h"
#include "features/products/presentation/product_table_view.h"
#include "features/products/presentation/quick_price_dialog.h"
#include "features/products/presentation/product_form_screen.h"
#include "features/products/presentation/unified_products_screen.h"
#include "features/products/presentation/widgets/column_settings_dialog.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/theme_controller.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/side_panel.h"
#include "shared/widgets/tavo_search_box.h"
#include "support/capturing_file_export.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Paints a white circle on a 120 by 120 square of the given colour, so pictures in the screenshots
// can be told apart by colour. Returns the path it was given, ready to pass on to the image
// service.
QString pngFile(const QString &path, const QColor &colour)
{
    QImage image(120, 120, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setBrush(Qt::white);
    painter.drawEllipse(30, 30, 60, 60);
    // Painting ends before the save, so the image is no longer in use by the painter when it is
    // written out.
    painter.end();
    image.save(path, "PNG");
    return path;
}

// Types text as a keyboard does, Arabic letters and digits included (QTest's key clicks know
// only ASCII).
void type(QWidget *widget, const QString &text)
{
    // One click event goes out per UTF-16 unit, with the text carrying the character and the key
    // code left unknown. The text lands at the cursor or replaces the selection, which is why
    // callers select all first to overwrite a field.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Holds one till with its own provider container, the embedded cloud behind it and the window
// under test. The helpers below seed through the till's repositories, so products take the same
// way in as in the app.
class UnifiedProductsScreenTest : public ::testing::Test {
protected:
    // The order matters: the provider is overridden before the screen can read it, the account
    // gives the id under which the shop is stored, and the controller is read once the shop
    // exists. A fatal failure here makes gtest skip the test body, though TearDown still runs.
    void SetUp() override
    {
        AppFonts::install();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        // Lets whatever asks for the current shop get the till's own shop controller, so a shop
        // loaded there is the one the screen works with.
        container().overrideWith<CurrentShopSource>(currentShopSourceProvider, [](ProviderContainer &c) {
            return std::static_pointer_cast<CurrentShopSource>(c.read(shopControllerProvider));
        });
        // The namespace is spelled out because the fixture's own waitFor, which polls a condition,
        // hides the free function that waits for a result.
        ownerUid = norvale::waitFor(machine.client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s))
                       .user.uid;
        // The shop document's id is the owner's uid, so ownerUid doubles as the shop id in the
        // rest of these tests. It is written straight to the cloud, before the shop controller is
        // read.
        norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, ownerUid}),
                                                     {{u"id"_s, ownerUid}, {u"ownerId"_s, ownerUid}, {u"name"_s, u"متجر النور"_s},
                                                      {u"businessType"_s, u"retail"_s}}));
        shop = container().read(shopControllerProvider);
        ASSERT_TRUE(waitFor([&] { return shop->state().status == ShopController::Status::data && shop->state().shop; }));
        // The till goes offline after its shop has loaded, since the shop document was written in
        // the cloud and has to be fetched first. A derived fixture that needs the cloud must clear
        // the flag before SetUp runs.
        if (offlineTill)
            machine.setOnline(false);
    }

    // The window goes first, while the container and the sources its screen points at still exist.
    // The style sheet and layout direction belong to the whole application, so they are put back
    // for the tests that run next in the process.
    void TearDown() override
    {
        window.reset();
        drainEvents();
        qApp->setStyleSheet(QString());
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    ProviderContainer &container() { return *machine.container; }
    std::shared_ptr<ProductRepository> products() { return container().read(productRepositoryProvider); }
    // Passes raw pointers, so the container and the shop controller must outlive the screen that
    // receives them.
    AppAccess ownerAccess()
    {
        return AppAccess{shop.get(), container().read(currentEmployeeProvider).get(),
                         container().read(authStateChangesProvider).get()};
    }

    // Stores a product and returns the stored copy, whose id later steps rely on. With the
    // defaults it sells at 25000 retail and 23000 wholesale and costs 17500; no VIP price is set.
    Product seed(const QString &name, int stock = 40, double retail = 25000)
    {
        // A second between products gives them different creation times, so newest first is a
        // definite order that tests can name.
        clock.advance(std::chrono::seconds(1));
        Product p;
        p.name = name;
        p.shopId = ownerUid;
        p.stock = stock;
        p.pricesIqd = {{u"retail"_s, retail}, {u"wholesale"_s, retail - 2000}};
        p.costPriceInPrimaryCurrency = retail * 0.7;
        p.createdAt = p.updatedAt = clock.now();
        return machine.run(products()->addProduct(ownerUid, p));
    }
    // Stores a product flagged as having variants, then adds that many. The flag is set even for a
    // count of zero, which the delete test uses to tell the flag from the stored variants.
    Product seedWithVariants(const QString &name, int variants)
    {
        clock.advance(std::chrono::seconds(1));
        Product p;
        p.name = name;
        p.shopId = ownerUid;
        p.hasVariants = true;
        p.pricesIqd = {{u"retail"_s, 30000}};
        p.createdAt = p.updatedAt = clock.now();
        // The returned copy replaces the local one because the variants need the id it carries.
        p = machine.run(products()->addProduct(ownerUid, p));
        auto repo = container().read(productVariantRepositoryProvider);
        const QStringList sizes{u"صغير"_s, u"وسط"_s, u"كبير"_s, u"كبير جداً"_s};
        for (int i = 0; i < variants; ++i) {
            ProductVariant v;
            v.productId = *p.id;
            v.shopId = ownerUid;
            // Sizes repeat after the fourth variant: index 4 gives 4 % 4 = 0, the first size
            // again.
            v.attributes = {{u"المقاس"_s, sizes.at(i % sizes.size())}};
            // Retail prices climb by 1000 a variant, so three variants sell at 30000, 31000 and
            // 32000.
            v.pricesIqd = {{u"retail"_s, 30000.0 + 1000 * i}};
            v.stock = 0;
            machine.run(repo->addVariant(*p.id, ownerUid, v));
        }
        return p;
    }
    // The product is stored first because the picture is saved under its id. The reference that
    // comes back is then written to the product in a second update.
    Product seedWithPicture(const QString &name, const QColor &colour)
    {
        Product p = seed(name);
        auto images = container().read(localImageServiceProvider);
        const QString file = pngFile(folder.filePath(name + u".png"_s), colour);
        const QString reference = machine.run(images->saveProductImageLocally(file, *p.id, ownerUid));
        p.imageUrls = {reference};
        machine.run(products()->updateProduct(ownerUid, p));
        return p;
    }
    // Numbers the names from 1 to n, so a search for a number finds a count that can be worked out
    // beforehand. The highest number is the newest product.
    void seedMany(int n)
    {
        for (int i = 1; i <= n; ++i)
            seed(u"منتج رقم %1"_s.arg(i));
    }

    // The product list as the drawer opens it, in a window of the given size.
    UnifiedProductsScreen *openFromDrawer(QSize size, ThemeMode mode = ThemeMode::light)
    {
        // Replacing the window destroys the previous one together with the screen in it, so a
        // pointer from an earlier call must not be used after this line.
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(size);
        // The mode is set before the theme follows the window and before the window shows, so the
        // first paint already has the right colours.
        theme.setMode(mode);
        theme.follow(window.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The drawer's route builds the screen and hands it to the callback, which puts it in the
        // window's layout. The window owns it from then on, and the returned pointer lasts as long
        // as the window does.
        UnifiedProductsScreen *screen = fromDrawer.open(
            {&container(), &machine.client->fileStore(), ownerAccess(), u"store.norvale.iq"_s}, window.get(),
            [&](UnifiedProductsScreen *built) { layout->addWidget(built); });
        window->show();
        settle();
        return screen;
    }

    // Polls until the condition holds and returns whether it did. The limit counts real
    // milliseconds, while the fake clock moves on 2 ms for each failed look, so work timed by that
    // clock can come due during the wait.
    bool waitFor(const std::function<bool()> &condition, int limitMs = 30'000)
    {
        QElapsedTimer spent;
        spent.start();
        while (spent.elapsed() < limitMs) {
            // Events run before the condition is looked at, so even one that already holds lets
            // pending work proceed first.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (condition())
                return true;
            clock.advance(std::chrono::milliseconds(2));
            QThread::msleep(1);
        }
        // One last look after the limit, for a condition that came true during the final sleep.
        return condition();
    }
    // Lets real time pass while events keep running, for animations and Qt timers that have no
    // condition to poll. It goes through waitFor, so the fake clock moves too and the 30 second
    // limit applies.
    void settle(int ms = 300)
    {
        QElapsedTimer spent;
        spent.start();
        waitFor([&] { return spent.elapsed() > ms; });
    }
    QString toast() { return AppToast::of(window.get())->message(); }
    // Saves a picture of what is in front: the active modal dialog if there is one, otherwise the
    // whole window. Nothing is compared with an earlier picture, and a failed save counts as a
    // test failure. Callers settle first so that animations have ended.
    void shoot(const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/products"_s;
        QDir().mkpath(dir);
        QWidget *top = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : window.get();
        EXPECT_TRUE(top->grab().toImage().save(QDir(dir).filePath(name + u".png"_s)));
    }
    // Finds a screen that opened as its own top-level window and returns the first visible one of
    // type T, or null. The visibility check passes over windows that are closed but not yet
    // deleted.
    template<typename T>
    T *openTop()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
                return t;
        }
        return nullptr;
    }
    QWidget *topWindowNamed(const QString &name)
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w != window.get() && (w->objectName() == name || w->findChild<QWidget *>(name)))
                return w;
        }
        return nullptr;
    }

    // One till alone works offline; tills that meet in the cloud stay online.
    bool offlineTill = true;
    // The declaration order is a rule here. The cloud stores its data in the folder and holds the
    // clock's address, and the till uses both; members are destroyed in reverse, so the till goes
    // before the cloud, the clock and the folder.
    TempDir folder;
    // Starts from a fixed instant; the seeding helpers and the wait loop move it forward.
    FakeClock clock{Timestamp::fromMillis(1'773'219'600'000)};
    EmbeddedCloud cloud{EmbeddedCloud::Options{folder.filePath(u"cloud"_s), &clock}};
    ShopMachine machine{cloud, clock};
    QString ownerUid;
    std::shared_ptr<ShopController> shop;
    ThemeController theme;
    ProductsFromDrawer fromDrawer;
    std::unique_ptr<QWidget> window;
};

// 101 products are one more than a page of 100, so the second page holds a single row and the ends
// of both pages can be checked.
TEST_F(UnifiedProductsScreenTest, PagesAHundredAndOneProductsWithABarAboveAndBelow)
{
    seedMany(101);
    UnifiedProductsScreen *screen = openFromDrawer({1280, 800});
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return screen->filteredCount() == 101; }));
    EXPECT_TRUE(screen->topPagination()->isVisible());
    EXPECT_TRUE(screen->bottomPagination()->isVisible());
    EXPECT_EQ(screen->topPagination()->summary(), u"عرض 1-100 من أصل 101 منتج"_s);
    EXPECT_EQ(screen->bottomPagination()->summary(), u"عرض 1-100 من أصل 101 منتج"_s);
    EXPECT_EQ(screen->topPagination()->pageLabel(), u"صفحة 1 من 2"_s);
    EXPECT_EQ(screen->tableView()->model()->rowCount(), 100);
    EXPECT_FALSE(screen->topPagination()->previousButton()->isEnabled());
    // The lower bar is pressed and the upper one is read, which shows that both follow the same
    // page.
    QTest::mouseClick(screen->bottomPagination()->nextButton(), Qt::LeftButton);
    EXPECT_EQ(screen->topPagination()->summary(), u"عرض 101-101 من أصل 101 منتج"_s);
    EXPECT_EQ(screen->bottomPagination()->pageLabel(), u"صفحة 2 من 2"_s);
    EXPECT_EQ(screen->tableView()->model()->rowCount(), 1);
    // A search that leaves a page or less shows all of it, with no bar; the page number stays.
    type(screen->searchBox()->lineEdit(), u"رقم 10"_s);
    EXPECT_EQ(screen->_searchQuery(), u"رقم 10"_s);
    EXPECT_FALSE(screen->topPagination()->isVisible());
    // The three rows are products 10, 100 and 101, whose names contain the typed text.
    EXPECT_EQ(screen->tableView()->model()->rowCount(), 3);
    EXPECT_EQ(screen->_currentPage(), 2);
}

// Stocks of 4 and 2 count as low and 90 does not. The till's search, set before the screen opens,
// and the screen's own search must both leave the purchase order alone, so it lists the two low
// products.
TEST_F(UnifiedProductsScreenTest, ATillsSearchNarrowsNothingHere)
{
    seed(u"شاي محمود"_s, 4);
    seed(u"سكر الأسرة"_s, 2);
    seed(u"رز بسمتي"_s, 90);
    // The till's own search holds one product.
    container().read(posSearchQueryProvider)->setText(u"رز"_s);
    UnifiedProductsScreen *screen = openFromDrawer({1280, 800});
    ASSERT_TRUE(waitFor([&] { return screen->filteredCount() == 3; }));
    // Waits until the till's search has really cut the till's list to one product; otherwise the
    // count of three above would prove nothing.
    ASSERT_TRUE(waitFor([&] { return container().read(productsProvider)->state().products.size() == 1; }));
    screen->setFilter(u"low_stock"_s);
    type(screen->searchBox()->lineEdit(), u"شاي"_s);
    // The search leaves the tea alone in the list, yet the order opened below must still have the
    // sugar as well.
    EXPECT_EQ(screen->filteredCount(), 1);
    EXPECT_EQ(screen->floatingButton()->text(), u"طلب شراء للمخزون الناقص"_s);
    QTest::mouseClick(screen->floatingButton(), Qt::LeftButton);
    settle();
    auto *order = openTop<AddEditPurchaseOrderScreen>();
    ASSERT_NE(order, nullptr);
    QStringList names;
    for (const PurchaseOrderItem &item : order->items())
        names.append(item.productName);
    // Newest first: the sugar was seeded after the tea.
    EXPECT_EQ(names, (QStringList{u"سكر الأسرة"_s, u"شاي محمود"_s}));
    // Seeding sets the cost to 70% of the retail price, so the order line must carry 17500.
    EXPECT_DOUBLE_EQ(order->items().at(0).costPriceInTransactionCurrency, 25000 * 0.7);
    EXPECT_TRUE(order->isAdmitted());
    EXPECT_NE(order->saveButton(), nullptr) << "the low-stock order is a form that saves";
    // The order is a top-level window of its own, so it is closed here rather than left for the
    // fixture's window to take down.
    order->close();
}

// A window width and what the screen must look like when it opens at it: whether it starts as a
// table, whether the button that switches to cards is on the bar, and whether actions fold into a
// "more" menu.
struct WidthCase {
    const char *name;
    int width;
    bool table;
    bool viewSwitch;
    bool moreMenu;
};

class UnifiedProductsScreenWidths : public UnifiedProductsScreenTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(UnifiedProductsScreenWidths, TheBarAndTheViewFollowTheWindow)
{
    const WidthCase &c = GetParam();
    seed(u"شاي محمود"_s);
    UnifiedProductsScreen *screen = openFromDrawer({c.width, 800});
    ASSERT_TRUE(waitFor([&] { return screen->filteredCount() == 1; }));
    EXPECT_EQ(screen->_isTableView(), c.table);
    EXPECT_EQ(screen->barButton(u"عرض البطاقات"_s) != nullptr, c.viewSwitch);
    // Fatal on a mismatch, because the branch below goes through the menu and would meet a null
    // pointer.
    ASSERT_EQ(screen->moreButton() != nullptr, c.moreMenu);
    if (c.moreMenu) {
        QStringList values;
        for (QAction *a : screen->moreMenu()->actions())
            values.append(a->data().toString());
        // Both the set of actions and their order are fixed by this comparison.
        EXPECT_EQ(values, (QStringList{u"settings"_s, u"add"_s, u"brands"_s, u"composites"_s, u"export"_s}));
        // An action that moved into the menu must not stay on the bar too; column settings stand
        // for the group.
        EXPECT_EQ(screen->barButton(u"إعدادات الأعمدة"_s), nullptr);
    } else {
        for (const QString &tip : {u"إعدادات الأعمدة"_s, u"إضافة موحّدة"_s, u"إدارة العلامات التجارية"_s,
                                   u"المنتجات المركبة (الباقات)"_s, u"تصدير إلى Excel"_s})
            EXPECT_NE(screen->barButton(tip), nullptr) << tip.toStdString();
    }
}

// The rows sit on both sides of each limit: 699 and 700 for the table and the view switch, 1023
// and 1024 for the "more" menu. The last argument names the cases, so a failure shows its width.
INSTANTIATE_TEST_SUITE_P(Rows, UnifiedProductsScreenWidths,
                         ::testing::Values(WidthCase{"w699", 699, false, false, true},
                                           WidthCase{"w700", 700, true, true, true},
                                           WidthCase{"w1023", 1023, true, true, true},
                                           WidthCase{"w1024", 1024, true, true, false}),
                         [](const auto &row) { return std::string(row.param.name); });

// The same call is made on both sides of the limit, and the type of the opened panel tells which
// form was chosen. Each round gets a fresh window.
TEST_F(UnifiedProductsScreenTest, QuickDetailsOpenASheetBelow800AndAPanelFrom800)
{
    const Product tea = seed(u"شاي محمود"_s);
    for (int width : {799, 800}) {
        SCOPED_TRACE(width);
        UnifiedProductsScreen *screen = openFromDrawer({width, 800});
        ASSERT_TRUE(waitFor([&] { return screen->filteredCount() == 1; }));
        screen->_showQuickDetails(screen->pageProducts().first());
        settle(400);
        QWidget *opened = screen->openPanel();
        ASSERT_NE(opened, nullptr);
        if (width < 800) {
            auto *sheet = qobject_cast<FormBottomSheet *>(opened);
            ASSERT_NE(sheet, nullptr);
            EXPECT_DOUBLE_EQ(sheet->heightFraction(), 0.75);
            shoot(u"sheet_light"_s);
            sheet->close();
        } else {
            auto *panel = qobject_cast<SidePanel *>(opened);
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(panel->panel()->width(), SidePanel::kWidth);
            EXPECT_EQ(panel->panel()->height(), window->height());
            // It slides in over 280 ms, which a loaded machine stretches past any fixed wait.
            EXPECT_TRUE(waitFor([&] { return panel->panel()->geometry().right() == window->width() - 1; }))
                << "the panel stops at " << panel->panel()->geometry().right();
            shoot(u"side_panel_light"_s);
            // A tap on the dimmed part closes it.
            QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(10, 10));
            settle();
            EXPECT_EQ(screen->openPanel(), nullptr);
        }
        // The window is dropped before the next width, so the panel and screen of this round
        // cannot be mistaken for those of the next.
        window.reset();
        drainEvents();
    }
}

// The screen opens wide because one opened below 700 starts with the cards. Narrowing it
// afterwards keeps the table, which is how its note can be reached. Both limits are measured on
// the view's own width, not the window's.
TEST_F(UnifiedProductsScreenTest, TheTableGivesWayToANoteBelow400AndTheCardsToAGridBelow600)
{
    seed(u"شاي محمود"_s);
    UnifiedProductsScreen *screen = openFromDrawer({1280, 800});
    ASSERT_TRUE(waitFor([&] { return screen->filteredCount() == 1; }));
    // The window is sized so that the area itself has the width under test.
    auto areaWidth = [&](QWidget *area, int wanted) {
        // Each try changes the window by what the area still lacks: with an area of 1240 in a
        // window of 1280, a wish for 400 gives 1280 + 400 - 1240 = 440. The layout may then share
        // out the space differently, so up to four tries are made and the width reached is
        // returned for the caller to check.
        for (int i = 0; i < 4 && area->width() != wanted; ++i) {
            window->resize(window->width() + wanted - area->width(), 800);
            settle(50);
        }
        return area->width();
    };
    ASSERT_EQ(areaWidth(screen->tableView(), 400), 400);
    EXPECT_FALSE(screen->tableView()->showsNote());
    ASSERT_EQ(areaWidth(screen->tableView(), 399), 399);
    EXPECT_TRUE(screen->tableView()->showsNote());
    shoot(u"table_note_399_light"_s);
    // The note's button goes to the cards.
    QTest::mouseClick(screen->tableView()->switchButton(), Qt::LeftButton);
    EXPECT_FALSE(screen->_isTableView());
    ASSERT_EQ(areaWidth(screen->cardsView(), 600), 600);
    EXPECT_FALSE(screen->cardsView()->isGrid());
    ASSERT_EQ(areaWidth(screen->cardsView(), 599), 599);
    EXPECT_TRUE(screen->cardsView()->isGrid());
}

// The confirmation counts stored variants and falls back to the product's name when there are
// none. The second product carries the variants flag with nothing stored, so its message shows
// that the flag alone does not decide.
TEST_F(UnifiedProductsScreenTest, DeleteAsksWithTheVariantCountOrTheNameAndKeepsTheHistory)
{
    const Product shirt = seedWithVariants(u"قميص قطن"_s, 3);
    const Product flagged = seedWithVariants(u"بنطرون"_s, 0);
    UnifiedProductsScreen *screen = openFromDrawer({1280, 800});
    ASSERT_TRUE(waitFor([&] { return screen->filteredCount() == 2; }));
    const struct {
        Product product;
        QString message;
    } rows[] = {{shirt, u"سيتم حذف هذا المنتج و3 متغير مرتبط به. هل أنت متأكد؟"_s},
                {flagged, u"هل أنت متأكد من حذف \"بنطرون\"؟"_s}};
    for (const auto &row : rows) {
        screen->_deleteProduct(row.product, ownerUid);
        // The dialog does not have to be there when the call returns, so the test polls for it.
        ASSERT_TRUE(waitFor([&] { return qobject_cast<ProductDeleteDialog *>(screen->openDialog()) != nullptr; }));
        auto *dialog = qobject_cast<ProductDeleteDialog *>(screen->openDialog());
        EXPECT_EQ(dialog->messageLabel()->text(), row.message);
        EXPECT_EQ(dialog->windowTitle(), u"🗑️ تأكيد الحذف"_s);
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        settle(100);
        // Cancelling must clear the busy mark, or the next delete would be taken for a second
        // start and ignored.
        EXPECT_FALSE(screen->isDeleting());
    }
    screen->_deleteProduct(shirt, ownerUid);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<ProductDeleteDialog *>(screen->openDialog()) != nullptr; }));
    // A second start while the first runs does nothing.
    QPointer<QWidget> first = screen->openDialog();
    screen->_deleteProduct(shirt, ownerUid);
    settle(100);
    EXPECT_EQ(screen->openDialog(), first.data());
    QTest::mouseClick(qobject_cast<ProductDeleteDialog *>(screen->openDialog())->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->filteredCount() == 1; }));
    EXPECT_EQ(toast(), u"🗑️ انمسح \"قميص قطن\""_s);
    // The variants stay stored for the sales and reports that point at them.
    const auto variants = machine.run(container().read(productVariantRepositoryProvider)->getVariantsByProduct(*shirt.id, ownerUid));
    EXPECT_EQ(variants.size(), 3);
}

// Uses a list with one product that was not stored and has a slash in its id, and counts on both
// its delete and its save failing. Each failure must end the busy state, show an error and leave
// the data on screen as it was.
TEST_F(UnifiedProductsScreenTest, AFailedDeleteShowsTheFailureAndTheProductStays)
{
    // The screen is built by hand here because the drawer offers no way to replace the product
    // list. The other services come from the till, with the owner's employee and account sources
    // set as the drawer would receive them.
    UnifiedProductsServices services = UnifiedProductsServices::from(container(), &machine.client->fileStore());
    services.employee = container().read(currentEmployeeProvider).get();
    services.account = container().read(authStateChangesProvider).get();
    Product broken;
    broken.id = u"bad/id"_s;
    broken.name = u"منتج تالف"_s;
    auto fixed = BaseProducts::fixed({broken});
    services.products = fixed.get();
    window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    auto *screen = new UnifiedProductsScreen(services, window.get());
    (new QVBoxLayout(window.get()))->addWidget(screen);
    window->show();
    settle();
    screen->_deleteProduct(broken, ownerUid);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<ProductDeleteDialog *>(screen->openDialog()) != nullptr; }));
    QTest::mouseClick(qobject_cast<ProductDeleteDialog *>(screen->openDialog())->deleteButton(), Qt::LeftButton);
    // The end of the busy state is the signal to wait for: after a failure neither the count nor
    // the list changes.
    ASSERT_TRUE(waitFor([&] { return !screen->isDeleting(); }));
    EXPECT_EQ(toast(), u"صار خطأ — حاول مرة ثانية"_s);
    EXPECT_EQ(AppToast::of(window.get())->kind(), ToastKind::error);
    EXPECT_EQ(screen->filteredCount(), 1);

    // A failed save of an edited card keeps every pending copy.
    screen->toggleView();
    screen->toggleEditMode();
    ASSERT_TRUE(screen->_isEditMode());
    QLineEdit *name = screen->editableCards()->field(0, u"name"_s);
    ASSERT_NE(name, nullptr);
    name->selectAll();
    type(name, u"منتج سليم"_s);
    // Leaving edit mode is what starts the save; there is no separate call for it.
    screen->toggleEditMode();
    ASSERT_TRUE(waitFor([&] { return !screen->isSaving(); }));
    EXPECT_EQ(toast(), u"صار خطأ — حاول مرة ثانية"_s);
    ASSERT_EQ(screen->_editedProducts().size(), 1);
    // The typed name is still in the pending copy, so the user can try again without typing it
    // anew.
    EXPECT_EQ(screen->_editedProducts().first().shown().name, u"منتج سليم"_s);
}

// Runs the export with a missing product, a missing shop, a refused file and an accepted one. The
// rows depend on their order: the one without products comes first, because a product seeded for a
// later row stays in the shop.
TEST_F(UnifiedProductsScreenTest, ExportShowsWhatTheControllerAnswers)
{
    auto files = std::make_shared<CapturingFileExport>();
    ManualShopSource noShop(ShopState::none());
    const struct {
        const char *name;
        bool shopGiven;
        bool products;
        bool accept;
        QString message;
        ToastKind kind;
    } rows[] = {
        {"no products", true, false, true, u"ما في منتجات للتصدير"_s, ToastKind::error},
        {"no shop", false, true, true, u"ما في محل محدد للتصدير"_s, ToastKind::error},
        {"not saved", true, true, false, u"ما انحفظ ملف التصدير."_s, ToastKind::error},
        {"saved", true, true, true, u"✅ انصدّرت قائمة المنتجات"_s, ToastKind::success},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Seeds once, in the first row that needs a product; later rows find it in the store.
        if (row.products && machine.run(products()->getProducts(ownerUid)).isEmpty())
            seed(u"شاي محمود"_s);
        files->accept = row.accept;
        // The cast gives both sides of the choice the common base type, as two unrelated derived
        // pointers would not compile. The controller lives for this round only, so the window
        // using it is reset before the round ends.
        ProductController controller(products(), row.shopGiven ? static_cast<CurrentShopSource *>(shop.get()) : &noShop,
                                     files, clock);
        UnifiedProductsServices services = UnifiedProductsServices::from(container(), &machine.client->fileStore());
        services.employee = container().read(currentEmployeeProvider).get();
        services.account = container().read(authStateChangesProvider).get();
        services.controller = &controller;
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        auto *screen = new UnifiedProductsScreen(services, window.get());
        (new QVBoxLayout(window.get()))->addWidget(screen);
        window->show();
        settle(100);
        // The dialog runs its own loop: a second press meanwhile starts nothing.
        const int calls = files->calls;
        bool startedWhileAsking = false;
        // Runs while the file dialog is asking, when the first export is still open. The nested
        // call must return without asking again, which the count below confirms.
        files->whileAsking = [&] {
            EXPECT_TRUE(screen->isExporting());
            screen->_exportToExcel();
            startedWhileAsking = true;
        };
        QTest::mouseClick(screen->barButton(u"تصدير إلى Excel"_s), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !screen->isExporting(); }));
        // Without a shop or products the controller answers before a file is asked for, so the
        // count stays at 0 and the hook does not run.
        EXPECT_EQ(files->calls - calls, row.shopGiven && row.products ? 1 : 0);
        EXPECT_EQ(startedWhileAsking, row.shopGiven && row.products);
        EXPECT_EQ(toast(), row.message);
        EXPECT_EQ(AppToast::of(window.get())->kind(), row.kind);
        // The hook refers to locals of this round, so it is cleared before they go out of scope.
        files->whileAsking = {};
        window.reset();
        drainEvents();
    }
}

// At 390 the screen starts with a grid of cards. The shirt was seeded last, so it is the newest
// product and the first card.
TEST_F(UnifiedProductsScreenTest, AGridCardOpensTheFormOnALongPressAndTheDetailsOnATap)
{
    seedWithPicture(u"شاي محمود"_s, QColor(0xFF2E'7D32u));
    seedWithVariants(u"قميص قطن"_s, 2);
    UnifiedProductsScreen *screen = openFromDrawer({390, 800});
    ASSERT_TRUE(waitFor([&] { return screen->filteredCount() == 2; }));
    ASSERT_FALSE(screen->_isTableView());
    ASSERT_TRUE(screen->cardsView()->isGrid());
    settle(400);
    shoot(u"grid_390_light"_s);
    QWidget *card = screen->cardsView()->cardAt(0);
    ASSERT_NE(card, nullptr);
    // Press and release are sent apart, with 700 ms of real time in between, so the card's
    // long-press timer can fire while the button is down.
    QTest::mousePress(card, Qt::LeftButton, {}, QPoint(20, 20));
    settle(700);
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(20, 20));
    settle();
    bool editOpened = false;
    // The form opens as a window of its own, so it is looked for among the top-level widgets.
    // Whether it is editing is read before it is closed, and closing it leaves the card free for
    // the tap.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *form = qobject_cast<ProductFormScreen *>(w); form && form->isVisible()) {
            editOpened = form->isEditing();
            form->close();
        }
    }
    EXPECT_TRUE(editOpened) << "the long press opens the product form on the product";
    // The release that ends a long press must not count as a tap as well.
    EXPECT_EQ(screen->openPanel(), nullptr);
    // The card is looked up again, in case the view has rebuilt its cards since the first look.
    QTest::mouseClick(screen->cardsView()->cardAt(0), Qt::LeftButton, {}, QPoint(20, 20));
    settle();
    EXPECT_NE(qobject_cast<FormBottomSheet *>(screen->openPanel()), nullptr);
}

// Follows one card through two saves: a good one, during which another change reaches the store,
// and one refused for its name. The stored product is read back after each.
TEST_F(UnifiedProductsScreenTest, EditableCardsSaveTheTypedFieldsAsOneUpdateAndRefuseABlankName)
{
    const Product tea = seed(u"شاي محمود"_s);
    seed(u"سكر الأسرة"_s);
    UnifiedProductsScreen *screen = openFromDrawer({1280, 800});
    ASSERT_TRUE(waitFor([&] { return screen->filteredCount() == 2; }));
    screen->toggleView();
    screen->toggleEditMode();
    ASSERT_TRUE(screen->_isEditMode());
    settle();
    shoot(u"editable_cards_light"_s);
    // The cards list newest first: the sugar, then the tea.
    const int teaCard = screen->pageProducts().at(0).id == tea.id ? 0 : 1;
    QLineEdit *name = screen->editableCards()->field(teaCard, u"name"_s);
    QLineEdit *retail = screen->editableCards()->field(teaCard, u"retail"_s);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(retail, nullptr);
    name->selectAll();
    type(name, u"شاي محمود الأصلي"_s);
    retail->selectAll();
    // An Arabic keyboard's digits reach the field as digits.
    type(retail, u"٢٧٠٠٠"_s);
    EXPECT_EQ(retail->text(), u"27000"_s);
    // Two fields of one card were typed in, yet they make a single pending edit.
    ASSERT_EQ(screen->_editedProducts().size(), 1);
    // Meanwhile another till set the VIP price: the save does not write it back.
    Product meanwhile = *machine.run(products()->getProduct(ownerUid, *tea.id));
    meanwhile.pricesIqd.insert(u"vip"_s, 21000);
    machine.run(products()->updateProduct(ownerUid, meanwhile));
    // Starts at -1 because 0 is a real answer: a save that ran and stored nothing.
    int saved = -1;
    QObject::connect(screen, &UnifiedProductsScreen::editsSaved, screen, [&](int n) { saved = n; });
    screen->toggleEditMode();
    ASSERT_TRUE(waitFor([&] { return saved >= 0; }));
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(toast(), u"✅ انحفظت 1 منتج"_s);
    EXPECT_TRUE(screen->_editedProducts().isEmpty());
    const Product stored = *machine.run(products()->getProduct(ownerUid, *tea.id));
    EXPECT_EQ(stored.name, u"شاي محمود الأصلي"_s);
    EXPECT_DOUBLE_EQ(stored.pricesIqd.value(u"retail"_s), 27000);
    EXPECT_DOUBLE_EQ(stored.pricesIqd.value(u"vip"_s), 21000);

    // A blank name is refused with the form's message and nothing is sent.
    screen->toggleEditMode();
    settle();
    // The field is fetched again after edit mode was left and entered anew; the earlier pointer
    // belongs to the first round of editing.
    name = screen->editableCards()->field(teaCard, u"name"_s);
    name->selectAll();
    type(name, u" "_s);
    saved = -1;
    screen->toggleEditMode();
    ASSERT_TRUE(waitFor([&] { return saved >= 0; }));
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(toast(), u"يجب إدخال اسم المنتج"_s);
    // The refused edit stays pending, so what was typed is not thrown away.
    EXPECT_EQ(screen->_editedProducts().size(), 1);
    EXPECT_EQ(machine.run(products()->getProduct(ownerUid, *tea.id))->name, u"شاي محمود الأصلي"_s);
}

// Saves twice in one dialog: first with the retail price empty, which is refused, then with the
// VIP price empty, which is stored as zero.
TEST_F(UnifiedProductsScreenTest, TheQuickPriceDialogOpensOnTheStoredPricesAndRefusesAnEmptyRetailPrice)
{
    const Product tea = seed(u"شاي محمود"_s);
    UnifiedProductsScreen *screen = openFromDrawer({1280, 800});
    ASSERT_TRUE(waitFor([&] { return screen->filteredCount() == 1; }));
    screen->_quickEditPrice(screen->pageProducts().first());
    auto *dialog = qobject_cast<QuickPriceDialog *>(screen->openDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field(u"retail"_s)->text(), u"25000.0"_s);
    EXPECT_EQ(dialog->field(u"wholesale"_s)->text(), u"23000.0"_s);
    // The seeded product has no VIP price, and a missing price shows as zero.
    EXPECT_EQ(dialog->field(u"vip"_s)->text(), u"0.0"_s);
    settle(100);
    shoot(u"quick_price_light"_s);
    dialog->field(u"retail"_s)->clear();
    bool finished = false;
    // The signal comes after a refusal as well as after a save, so the dialog and the toast have
    // to tell which it was.
    QObject::connect(screen, &UnifiedProductsScreen::quickPriceFinished, screen, [&] { finished = true; });
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    // A refused save leaves the dialog open with its message, and the same dialog is used for the
    // second try.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->errorLabel()->text(), u"يجب أن يكون السعر أكبر من صفر"_s);
    QTest::keyClicks(dialog->field(u"retail"_s), u"26000"_s);
    dialog->field(u"vip"_s)->clear();
    finished = false;
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_EQ(toast(), u"✅ انحدّثت الأسعار"_s);
    const Product stored = *machine.run(products()->getProduct(ownerUid, *tea.id));
    // The typed retail price and the emptied VIP price are stored, while the untouched wholesale
    // price comes back as it was.
    EXPECT_EQ(stored.pricesIqd, (PriceMap{{u"retail"_s, 26000}, {u"wholesale"_s, 23000}, {u"vip"_s, 0}}));
    // The store is updated before the list has to be, so the test polls until the screen shows the
    // new price.
    ASSERT_TRUE(waitFor([&] { return screen->pageProducts().first().retailPriceIqd() == 26000; }));
    const int vip = screen->tableView()->model()->columnOf(u"wholesalePrice"_s);
    EXPECT_GE(vip, 0);
}

// The employee and account are set by hand, so the role can be chosen and then changed while the
// screen is open. The checks go past hidden buttons: methods are called directly and must refuse
// too.
TEST_F(UnifiedProductsScreenTest, ACashierSeesNoCostsAndCannotChangeTheCatalogue)
{
    seed(u"شاي محمود"_s);
    ManualEmployeeSource cashier(EmployeeState::withRole(u"Cashier"_s, ownerUid));
    ManualAccountSource account(u"cashier-account"_s);
    UnifiedProductsServices services = UnifiedProductsServices::from(container(), &machine.client->fileStore());
    services.employee = &cashier;
    services.account = &account;
    window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    auto *screen = new UnifiedProductsScreen(services, window.get());
    (new QVBoxLayout(window.get()))->addWidget(screen);
    window->show();
    ASSERT_TRUE(waitFor([&] { return screen->filteredCount() == 1; }));
    const QStringList columns = screen->tableView()->model()->columnKeys();
    EXPECT_FALSE(columns.contains(u"costPrice"_s));
    EXPECT_FALSE(columns.contains(u"lastPurchaseUnitCost"_s));
    EXPECT_TRUE(columns.contains(u"features"_s));
    EXPECT_EQ(screen->statsBand()->findChild<QWidget *>(u"statValue"_s), nullptr);
    EXPECT_EQ(screen->barButton(u"تصدير إلى Excel"_s), nullptr);
    EXPECT_EQ(screen->barButton(u"إضافة موحّدة"_s), nullptr);
    screen->toggleView();
    EXPECT_EQ(screen->barButton(u"وضع التعديل"_s), nullptr);
    // The button is absent, so the method is called directly to show that the role is checked
    // there as well.
    screen->toggleEditMode();
    EXPECT_FALSE(screen->_isEditMode());
    screen->_showColumnSettings();
    auto *dialog = qobject_cast<ColumnSettingsDialog *>(screen->openDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->rowCount(), 14);
    // Resetting the columns and applying the result must not bring the cost columns back for this
    // role.
    QTest::mouseClick(dialog->resetButton(), Qt::LeftButton);
    QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
    EXPECT_FALSE(screen->_columnVisibility().isShown(u"costPrice"_s));
    // The record loads as an inventory manager: the costs show.
    cashier.setEmployeeState(EmployeeState::withRole(u"Inventory Manager"_s, ownerUid));
    EXPECT_TRUE(screen->_columnVisibility().isShown(u"costPrice"_s));
    EXPECT_NE(screen->statsBand()->findChild<QWidget *>(u"statValue"_s), nullptr);
}

// A theme and the word for it, which ends up both in the test's name and in the names of the saved
// pictures.
struct ShotCase {
    const char *name;
    ThemeMode mode;
};

class UnifiedProductsScreenShots : public UnifiedProductsScreenTest, public ::testing::WithParamInterface<ShotCase> {};

// Mainly takes pictures, at 1280, 800 and 390, in one theme per run. The four products give them
// variety: one with a picture, one with variants, one with a stock of 3 and one with plenty.
TEST_P(UnifiedProductsScreenShots, SavesTheScreenAsPeopleSeeIt)
{
    const ShotCase &c = GetParam();
    const QString mode = QString::fromUtf8(c.name);
    seedWithPicture(u"شاي محمود"_s, QColor(0xFF2E'7D32u));
    seedWithVariants(u"قميص قطن مقلم"_s, 3);
    seed(u"سكر الأسرة"_s, 3);
    seed(u"زيت زهرة الخريف"_s, 60);
    UnifiedProductsScreen *screen = openFromDrawer({1280, 800}, c.mode);
    ASSERT_TRUE(waitFor([&] { return screen->filteredCount() == 4; }));
    settle(400);
    // The mode closes the file name, as in table_1280_light, so the two themes do not overwrite
    // each other.
    shoot(u"table_1280_"_s + mode);
    screen->_showColumnSettings();
    settle(100);
    shoot(u"column_settings_"_s + mode);
    // Each dialog is closed before the next step, so that openDialog and the next picture refer to
    // the new one.
    screen->openDialog()->close();
    // The last product on the page is the oldest, the tea that was seeded first with a picture.
    screen->_quickEditPrice(screen->pageProducts().last());
    settle(100);
    shoot(u"quick_price_"_s + mode);
    screen->openDialog()->close();
    screen->_showQuickDetails(screen->pageProducts().first());
    settle(400);
    shoot(u"side_panel_"_s + mode);
    // The cast relies on the window being 1280 wide; below 800 the details would be a sheet.
    static_cast<SidePanel *>(screen->openPanel())->closePanel();
    screen->toggleView();
    screen->toggleEditMode();
    settle();
    shoot(u"editable_cards_"_s + mode);
    window.reset();
    drainEvents();

    // A window of 800 starts with the table, so the view is switched; its cards are wide enough to
    // lie in rows instead of a grid.
    screen = openFromDrawer({800, 800}, c.mode);
    ASSERT_TRUE(waitFor([&] { return screen->filteredCount() == 4; }));
    screen->toggleView();
    settle(400);
    EXPECT_FALSE(screen->cardsView()->isGrid());
    shoot(u"row_cards_800_"_s + mode);
    window.reset();
    drainEvents();

    // At 390 the screen starts with the grid, so no switch is needed, and the details open as a
    // sheet.
    screen = openFromDrawer({390, 800}, c.mode);
    ASSERT_TRUE(waitFor([&] { return screen->filteredCount() == 4; }));
    settle(400);
    shoot(u"grid_390_"_s + mode);
    screen->_showQuickDetails(screen->pageProducts().first());
    settle(400);
    shoot(u"sheet_"_s + mode);
}

INSTANTIATE_TEST_SUITE_P(Themes, UnifiedProductsScreenShots,
                         ::testing::Values(ShotCase{"light", ThemeMode::light}, ShotCase{"dark", ThemeMode::dark}),
                         [](const auto &row) { return std::string(row.param.name); });


// Two tills of one shop on one embedded cloud: A edits cards while B changes a price and sells.
class UnifiedProductsScreenTwoTillsTest : public UnifiedProductsScreenTest {
protected:
    // Set in the constructor because the base SetUp reads the flag, and that runs before any test
    // body could change it.
    UnifiedProductsScreenTwoTillsTest() { offlineTill = false; }
    void SetUp() override
    {
        // The base comes first: it creates the account and the shop that the second till signs in
        // to.
        UnifiedProductsScreenTest::SetUp();
        b = std::make_unique<ShopMachine>(cloud, clock);
        // The second till has a container of its own, so the override made for the first does not
        // reach it.
        b->container->overrideWith<CurrentShopSource>(currentShopSourceProvider, [](ProviderContainer &c) {
            return std::static_pointer_cast<CurrentShopSource>(c.read(shopControllerProvider));
        });
        norvale::waitFor(b->client->auth().signInWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s));
        auto shopB = b->container->read(shopControllerProvider);
        // Both tills must have the shop loaded before a test starts, or the first sync could run
        // without one.
        ASSERT_TRUE(waitFor([&] { return shopB->state().status == ShopController::Status::data && shopB->state().shop; }));
    }
    // The second till uses the cloud and the clock of the base fixture, so it is destroyed while
    // they are still there, and after the window.
    void TearDown() override
    {
        window.reset();
        drainEvents();
        b.reset();
        UnifiedProductsScreenTest::TearDown();
    }

    // Goes through the call that also records the opening stock, unlike the plain seeding of the
    // base, because the test later looks for cost layers and movements. The till is a parameter,
    // and without a threshold the product falls under the default rule for low stock.
    Product stocked(ShopMachine &till, const QString &name, int stock, std::optional<int> threshold = std::nullopt)
    {
        clock.advance(std::chrono::seconds(1));
        Product p;
        p.name = name;
        p.shopId = ownerUid;
        p.stock = stock;
        p.lowStockThreshold = threshold;
        p.pricesIqd = {{u"retail"_s, 25000}, {u"vip"_s, 24000}};
        p.costPriceInPrimaryCurrency = 1000;
        p.createdAt = p.updatedAt = clock.now();
        return till.run(till.container->read(productRepositoryProvider)->createProductWithInitialStock(ownerUid, p, 1000));
    }
    // Runs one sync round for the given till and waits for it. The shop is set on the service
    // first, so the round knows whose data to exchange.
    void sync(ShopMachine &till)
    {
        auto service = till.container->read(syncServiceProvider);
        service->setSignedInShop(ownerUid);
        till.run(service->syncNow());
    }
    // Reads the document straight from the cloud, past both tills, so it shows what was really
    // sent. The result is empty while no such document exists.
    std::optional<QVariantMap> cloudProduct(const QString &id)
    {
        return norvale::waitFor(cloud.trustedDatabase().get(CloudPath::fromSegments({u"shops"_s, ownerUid, u"products"_s, id})))
            .data();
    }
    // Counts the documents in a collection below the product, such as its cost layers.
    qsizetype cloudCount(const QString &productId, const QString &collection)
    {
        return norvale::waitFor(cloud.trustedDatabase().get(CloudQuery::collection(
                                    CloudPath::fromSegments({u"shops"_s, ownerUid, u"products"_s, productId, collection}))))
            .size();
    }

    std::unique_ptr<ShopMachine> b;
};

// The first till starts editing, the second changes the price and stock of the same product, then
// the first saves. Later the test checks the reorder list and a delete, each time against the
// other till or the cloud.
TEST_F(UnifiedProductsScreenTwoTillsTest, ASavedCardKeepsTheOtherTillsPriceAndSaleAndADeleteKeepsTheHistory)
{
    const Product p = stocked(machine, u"شاي محمود"_s, 10, 3);
    const Product low = stocked(machine, u"سكر الأسرة"_s, 2);
    const Product gone = stocked(machine, u"زيت زهرة"_s, 5);
    sync(machine);
    ASSERT_TRUE(waitFor([&] { return cloudProduct(*gone.id).has_value(); }));
    auto baseB = b->container->read(baseProductsProvider);
    // The second till must have received the three products before it can change one of them.
    ASSERT_TRUE(waitFor([&] { return baseB->state().products.size() == 3; }));

    // Till A opens edit mode on the cards.
    UnifiedProductsScreen *screen = openFromDrawer({1280, 800});
    ASSERT_TRUE(waitFor([&] { return screen->filteredCount() == 3; }));
    screen->toggleView();
    // Edit mode opens before the other till acts, so these cards were made from the old VIP price
    // of 24000 and the old stock of 10.
    screen->toggleEditMode();
    settle();

    // Till B changes P's VIP price and sells two of it.
    auto repoB = b->container->read(productRepositoryProvider);
    Product onB = *b->run(repoB->getProduct(ownerUid, *p.id));
    onB.pricesIqd.insert(u"vip"_s, 21000);
    b->run(repoB->updateProduct(ownerUid, onB));
    InventoryMovementRequest sale;
    sale.shopId = ownerUid;
    sale.productId = *p.id;
    sale.type = InventoryMovementType::sale;
    // A sale is a negative change: 10 - 2 leaves the 8 expected in the cloud below.
    sale.quantityChange = -2;
    b->run(b->container->read(inventoryRepositoryProvider)->addInventoryMovement(sale));
    sync(*b);

    // Till A changes P's name and retail price and saves.
    int card = -1;
    // The card is found by the product's id, as its place depends on the order of the list.
    for (int i = 0; i < screen->pageProducts().size(); ++i) {
        if (screen->pageProducts().at(i).id == p.id)
            card = i;
    }
    ASSERT_GE(card, 0);
    QLineEdit *name = screen->editableCards()->field(card, u"name"_s);
    name->selectAll();
    type(name, u"شاي محمود الأصلي"_s);
    QLineEdit *retail = screen->editableCards()->field(card, u"retail"_s);
    retail->selectAll();
    type(retail, u"27000"_s);
    int saved = -1;
    QObject::connect(screen, &UnifiedProductsScreen::editsSaved, screen, [&](int n) { saved = n; });
    screen->toggleEditMode();
    ASSERT_TRUE(waitFor([&] { return saved >= 0; }));
    EXPECT_EQ(saved, 1);
    // The first till sends its edit, then the second syncs, so both sides have exchanged their
    // changes before the cloud is read.
    sync(machine);
    sync(*b);
    ASSERT_TRUE(waitFor([&] {
        const auto doc = cloudProduct(*p.id);
        return doc && doc->value(u"name"_s).toString() == u"شاي محمود الأصلي"_s;
    }));
    const QVariantMap doc = *cloudProduct(*p.id);
    EXPECT_EQ(doc.value(u"pricesIqd"_s).toMap().value(u"retail"_s).toDouble(), 27000);
    // Had the save written the whole card, the old 24000 would be here, and the stock below would
    // be 10 again.
    EXPECT_EQ(doc.value(u"pricesIqd"_s).toMap().value(u"vip"_s).toDouble(), 21000);
    EXPECT_EQ(doc.value(u"stock"_s).toInt(), 8);

    // The till's search and a search here narrow nothing of the reorder.
    container().read(posSearchQueryProvider)->setText(u"x"_s);
    screen->setFilter(u"low_stock"_s);
    type(screen->searchBox()->lineEdit(), u"سكر"_s);
    EXPECT_EQ(screen->filteredCount(), 1);
    QTest::mouseClick(screen->floatingButton(), Qt::LeftButton);
    settle();
    auto *order = openTop<AddEditPurchaseOrderScreen>();
    ASSERT_NE(order, nullptr);
    QStringList ordered;
    for (const PurchaseOrderItem &item : order->items())
        ordered.append(item.productId);
    // With 8 left, the first product is above its own threshold of 3 and stays out. The other two
    // have no threshold, and stocks of 5 and 2 count as low. Newest come first.
    EXPECT_EQ(ordered, (QStringList{*gone.id, *low.id}));
    order->close();
    // The search and the filter are cleared so that the count after the delete covers the whole
    // list, 3 going down to 2.
    screen->searchBox()->clearButton()->click();
    screen->setFilter(u"all"_s);

    // A deleted product leaves every list; its layers and movements stay.
    screen->_deleteProduct(gone, ownerUid);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<ProductDeleteDialog *>(screen->openDialog()) != nullptr; }));
    QTest::mouseClick(qobject_cast<ProductDeleteDialog *>(screen->openDialog())->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->filteredCount() == 2; }));
    sync(machine);
    // The second till drops the product too, once the first has synced its delete.
    ASSERT_TRUE(waitFor([&] { return baseB->state().products.size() == 2; }));
    EXPECT_FALSE(machine.run(container().read(costLayerRepositoryProvider)->getCostLayersForProduct(ownerUid, *gone.id)).isEmpty());
    const auto movements = machine.run(container().read(inventoryRepositoryProvider)->getAllInventoryMovements(ownerUid));
    EXPECT_TRUE(std::any_of(movements.cbegin(), movements.cend(), [&](const InventoryMovement &m) { return m.productId == *gone.id; }));
    // The document is still in the cloud and is marked as deleted; the delete does not remove it.
    EXPECT_TRUE(cloudProduct(*gone.id)->value(u"isDeleted"_s).toBool());
    EXPECT_GE(cloudCount(*gone.id, u"cost_layers"_s), 1);
    EXPECT_GE(cloudCount(*gone.id, u"inventoryMovements"_s), 1);
}

} // namespace
} // namespace norvale::test
