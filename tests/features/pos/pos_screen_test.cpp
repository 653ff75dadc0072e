// The selling screen on a till wired as the application wires it: the gate, the two layouts,
// the function keys, the tier and the narrow layout's tier chip and cart bar.

#include "features/pos/presentation/pos_screen.h"

#include "features/clients/domain/client.h"
#include "features/pos/application/pos_shortcut_bus.h"
#include "features/pos/presentation/mobile_price_tier_bar.h"
#include "features/pos/presentation/pos_cart_summary_bar.h"
#include "features/pos/presentation/pos_screen_header.h"
#include "features/pos/presentation/saved_carts_dialog.h"
#include "features/pos/presentation/widgets/pos_cart_panel_row.h"
#include "shared/widgets/barcode_frame_source.h"
#include "features/pos/presentation/widgets/pos_products_grid.h"
#include "features/pos/presentation/widgets/pos_products_model.h"
#include "features/pos/presentation/widgets/pos_search_bar.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "features/products/application/pos_search_query.h"
#include "pos_counter_fixture.h"

#include <QComboBox>
#include <QPushButton>
#include <QToolButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace norvale::test {
namespace {

// ---- the gate, as a table: the session source is asked before the shop ----

struct GateCase {
    // Passed to caseName to label the generated test. GoogleTest accepts only letters, digits and
    // underscores there and wants each label unique within the suite, hence the snake_case.
    const char *name;
    // Filled by position in the table: signed in or not, the session's load state and error text,
    // the shop's load state and error text, and last whether there is a shop. Both error texts are
    // strings and both states share a type, so a swapped pair would still compile.
    PosGateInput input;
    PosGateDecision::Page page;
    // Left as {} in the table where the page has no heading. The test then demands an empty title
    // rather than skipping the check, and the same goes for text.
    QString title;
    QString text;
};

using Load = PosGateInput::Load;
using Page = PosGateDecision::Page;

// Needs no till, container or widget: the gate is a plain function from input to decision, so
// these cases run without the counter fixture.
class PosScreenGateCases : public ::testing::TestWithParam<GateCase> {};

// Several rows set up two steps at once to pin the order. In signed_out both sources are loaded
// and a shop exists, yet the refusal wins; in session_loading the shop is already there and the
// page still waits. Only the last row, with both sources loaded and a shop present, reaches the
// selling page.
INSTANTIATE_TEST_SUITE_P(
    PosScreenTest, PosScreenGateCases,
    ::testing::Values(
        GateCase{"signed_out", {false, Load::loaded, {}, Load::loaded, {}, true}, Page::signedOut, u"الكاشير"_s,
                 u"المستخدم مو مصرح له — سجّل الدخول"_s},
        GateCase{"session_loading", {true, Load::loading, {}, Load::loaded, {}, true}, Page::loading, {}, {}},
        GateCase{"session_failed", {true, Load::failed, u"انقطع"_s, Load::loaded, {}, true}, Page::sessionFailed, {},
                 u"خطأ في تحميل الجلسة: انقطع"_s},
        // The session source fails with the shop's own error: the session's text wins.
        GateCase{"shop_failed_through_the_session", {true, Load::failed, u"ما وصلنا"_s, Load::failed, u"ما وصلنا"_s, false},
                 Page::sessionFailed, {}, u"خطأ في تحميل الجلسة: ما وصلنا"_s},
        GateCase{"shop_failed_alone", {true, Load::loaded, {}, Load::failed, u"ما وصلنا"_s, false}, Page::shopFailed, {},
                 u"خطأ في تحميل بيانات المتجر: ما وصلنا"_s},
        GateCase{"shop_loading", {true, Load::loaded, {}, Load::loading, {}, false}, Page::loading, {}, {}},
        GateCase{"no_shop", {true, Load::loaded, {}, Load::loaded, {}, false}, Page::noShop, u"الكاشير"_s,
                 u"تعذّر تحميل بيانات المتجر."_s},
        GateCase{"shop", {true, Load::loaded, {}, Load::loaded, {}, true}, Page::selling, {}, {}}),
    caseName<GateCase>);

TEST_P(PosScreenGateCases, ShowsThePageOfTheFirstFailingStep)
{
    const PosGateDecision decision = decidePosGate(GetParam().input);
    EXPECT_EQ(decision.page, GetParam().page);
    EXPECT_EQ(decision.title, GetParam().title);
    EXPECT_EQ(decision.text, GetParam().text);
}

// Runs the real screen over the fixture's container and records what the screen asks of its host.
// The cart, client, tier, filters and search text are read from the container, not from the
// screen, which is how a test can check them after a layout change or after the screen is gone.
class PosScreenTest : public PosCounterFixture {
protected:
    void SetUp() override
    {
        PosCounterFixture::SetUp();
        // Must be done before a test calls open(), which waits for a grid that has products to
        // show.
        seedCatalogue();
    }
    void TearDown() override
    {
        // The screen was handed the container's address and callbacks that capture this fixture,
        // so it is destroyed before the base class takes its own state down.
        screen.reset();
        PosCounterFixture::TearDown();
    }

    // Shows a screen of the given size and returns once the grid has products. It suits only a
    // signed-in till with a catalogue; a test of another gate page has to build the screen itself.
    // No phonePlatform is set, so a screen opened here behaves as a desktop one even at 390
    // pixels.
    PosScreen &open(int width, int height = 800)
    {
        PosScreen::Services services;
        services.container = &container();
        services.openScreen = [this](const QString &key) { opened.append(key); };
        services.goBack = [this] { ++backs; };
        // The new screen is constructed before the assignment destroys a previous one, so for a
        // moment both would exist. A test that needs the old one gone first resets the pointer
        // itself.
        screen = std::make_unique<PosScreen>(std::move(services));
        screen->resize(width, height);
        screen->show();
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function
        // returning a reference can't do. After a time-out the test therefore carries on with the
        // screen as it is.
        EXPECT_TRUE(waitUntil([&] { return screen->productsGrid() && !screen->productsGrid()->showsEmptyState(); }));
        return *screen;
    }

    // Delivers the key straight to the screen, whatever widget has the focus. sendEvent is
    // synchronous, so the direct effects of the key can be checked on the next line. No release
    // event follows.
    void press(Qt::Key key, bool repeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(screen.get(), &event);
    }

    // The id is overwritten after construction so that a test decides whether two clients count as
    // the same one: equal ids stand for a repeated choice, different ids for a change of customer.
    Client client(ClientType type, const QString &id)
    {
        Client c(shopId, u"زبون "_s + id, clock);
        c.id = id;
        c.clientType = type;
        return c;
    }

    std::unique_ptr<PosScreen> screen;
    // Keys passed to the openScreen callback, in order. The target screens are not built; a test
    // checks only what was asked for.
    QStringList opened;
    int backs = 0;
};

TEST_F(PosScreenTest, ASignedOutTillShowsTheCashierRefusal)
{
    // The sign-out comes before the screen exists, so the gate meets a signed-out till from the
    // start. open() would not do here: it waits for a products grid, and this page has none.
    norvale::waitFor(till.client->auth().signOut());
    PosScreen::Services services;
    services.container = &container();
    screen = std::make_unique<PosScreen>(std::move(services));
    screen->resize(1280, 800);
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return screen->gate().page == Page::signedOut; }));
    auto *text = screen->findChild<QLabel *>(u"posGateText"_s);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), u"المستخدم مو مصرح له — سجّل الدخول"_s);
    EXPECT_EQ(screen->findChild<QLabel *>(u"posGateTitle"_s)->text(), u"الكاشير"_s);
    EXPECT_EQ(screen->productsGrid(), nullptr);
}

TEST_F(PosScreenTest, WidthsSplitAtSixHundredAndResizingKeepsTheCartClientAndFilters)
{
    // 599 is the last narrow width and 600 the first wide one, so the resizes below cross the
    // split by a single pixel each way.
    open(599);
    EXPECT_TRUE(screen->isNarrow());
    EXPECT_NE(screen->summaryBar(), nullptr);
    EXPECT_NE(screen->findChild<MobilePriceTierBar *>(), nullptr);
    EXPECT_EQ(screen->slotWidget(u"posCartSlot"_s), nullptr);
    // The two layouts offer the tier through different controls: the chip here, the header's
    // drop-down in the wide layout. Each is absent from the other.
    EXPECT_EQ(screen->header()->tierDropDown(), nullptr);

    // The shop has no open drawer session: the notice shows, and selling goes on.
    ASSERT_NE(screen->noSessionNotice(), nullptr);
    EXPECT_TRUE(screen->noSessionNotice()->isVisible());
    EXPECT_EQ(screen->header()->shopName(), u"متجر النور"_s);

    // One value of each kind is put in place before the resize: a cart line, a client and a brand
    // filter. The tier is not set by hand; the VIP client brings it, and it is checked with the
    // others below.
    Product tea = container().read(baseProductsProvider)->state().products.at(0);
    cart().addProduct(tea, u"IQD"_s, u"retail"_s);
    container().read(selectedClientProvider)->set(client(ClientType::vip, u"c1"_s));
    container().read(selectedBrandsProvider)->set({u"ليبتون"_s});

    screen->resize(600, 800);
    // The header is part of the condition because the checks below go through it. Widgets are
    // asked from the screen again after each resize; a pointer taken before it may belong to the
    // layout that was replaced.
    ASSERT_TRUE(waitUntil([&] { return !screen->isNarrow() && screen->header(); }));
    EXPECT_EQ(screen->summaryBar(), nullptr);
    EXPECT_NE(screen->slotWidget(u"posCartSlot"_s), nullptr);
    ASSERT_NE(screen->header()->tierDropDown(), nullptr);
    EXPECT_EQ(cart().state().items.size(), 1);
    ASSERT_TRUE(container().read(selectedClientProvider)->value());
    EXPECT_EQ(container().read(selectedClientProvider)->value()->id, u"c1"_s);
    EXPECT_EQ(container().read(selectedBrandsProvider)->value(), QStringList{u"ليبتون"_s});
    EXPECT_EQ(container().read(posSelectedPriceTypeProvider)->value(), u"vip"_s);
    EXPECT_EQ(screen->header()->tierDropDown()->currentText(), u"مميز"_s);

    screen->resize(599, 800);
    ASSERT_TRUE(waitUntil([&] { return screen->isNarrow() && screen->summaryBar(); }));
    EXPECT_EQ(screen->summaryBar()->linesText(), u"1 صنف"_s);
}

TEST_F(PosScreenTest, EachFunctionKeyPressIsOneBusEventAndTheCashKeysOpenTheSameScreen)
{
    open(1280);
    auto bus = container().read(posShortcutBusProvider);
    QList<PosShortcut> fired;
    // The handler runs in the emitting thread, so the list is already filled when press() returns
    // and no wait is needed.
    QObject::connect(bus.get(), &PosShortcutBus::fired, bus.get(), [&](PosShortcutEvent e) { fired.append(e.shortcut); });

    press(Qt::Key_F2);
    press(Qt::Key_F2);
    press(Qt::Key_F2, true);  // held: the key repeats
    press(Qt::Key_F3);
    press(Qt::Key_F8);
    press(Qt::Key_F9);
    press(Qt::Key_F9);
    // Seven events for seven presses: three F2, one F3, one F8 and two F9. The auto-repeated F2
    // counts like a fresh press.
    EXPECT_EQ(fired, (QList<PosShortcut>{PosShortcut::focusSearch, PosShortcut::focusSearch, PosShortcut::focusSearch,
                                         PosShortcut::showSavedCarts, PosShortcut::parkCart, PosShortcut::pickCustomer,
                                         PosShortcut::pickCustomer}));

    // These two keys go to the openScreen callback and leave no trace on the bus; the count of
    // seven checked further down would rise if they did.
    press(Qt::Key_F4);
    press(Qt::Key_F12);
    QTest::mouseClick(screen->header()->cashButton(), Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{PosScreen::kCashScreenKey, PosScreen::kCashScreenKey, PosScreen::kCashScreenKey}));
    EXPECT_EQ(PosScreen::kCashScreenKey, u"cash_management"_s);

    // A modifier makes it another key.
    QKeyEvent withShift(QEvent::KeyPress, Qt::Key_F2, Qt::ShiftModifier);
    QCoreApplication::sendEvent(screen.get(), &withShift);
    EXPECT_EQ(fired.size(), 7);

    // In the narrow layout F3, F8 and F9 fire nothing, while F2 still asks for the search field.
    screen->resize(390, 800);
    ASSERT_TRUE(waitUntil([&] { return screen->isNarrow(); }));
    fired.clear();
    press(Qt::Key_F3);
    press(Qt::Key_F8);
    press(Qt::Key_F9);
    EXPECT_TRUE(fired.isEmpty());
    press(Qt::Key_F2);
    EXPECT_EQ(fired, QList<PosShortcut>{PosShortcut::focusSearch});
}

struct ClientTierCase {
    const char *name;
    // Empty stands for no client selected, which is expected to give the retail tier.
    std::optional<ClientType> type;
    QString tier;
};

TEST_F(PosScreenTest, TheTierFollowsTheClientAndAHandPickedTierStaysWithTheSameClient)
{
    open(1280);
    auto tier = container().read(posSelectedPriceTypeProvider);
    auto selected = container().read(selectedClientProvider);
    const QList<ClientTierCase> cases = {
        {"wholesale", ClientType::wholesale, u"wholesale"_s}, {"normal", ClientType::normal, u"retail"_s},
        {"vip", ClientType::vip, u"vip"_s}, {"none", std::nullopt, u"retail"_s}};
    int n = 0;
    for (const ClientTierCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each client a new id, c1 to c3, so every step is a change of customer.
        // A repeated id would count as the same client, for whom the tier is not chosen afresh.
        // The last case clears the selection and leaves the counter alone.
        selected->set(c.type ? std::optional(client(*c.type, u"c"_s + QString::number(++n))) : std::nullopt);
        EXPECT_EQ(tier->value(), c.tier);
    }

    selected->set(client(ClientType::wholesale, u"w1"_s));
    ASSERT_EQ(tier->value(), u"wholesale"_s);
    // The cashier picks VIP by hand from the drop-down.
    QComboBox *drop = screen->header()->tierDropDown();
    drop->setCurrentIndex(2);
    // QComboBox emits activated only when a user picks an entry, not on setCurrentIndex, so the
    // signal is raised by hand to act out the cashier's choice. Index 2 is the VIP entry.
    Q_EMIT drop->activated(2);
    EXPECT_EQ(tier->value(), u"vip"_s);
    // A newly built client with the same id: setting it again must not bring wholesale back over
    // the hand-picked VIP. The next client, n1, has another id, so the pick is dropped and the
    // tier becomes retail.
    selected->set(client(ClientType::wholesale, u"w1"_s));
    EXPECT_EQ(tier->value(), u"vip"_s);
    selected->set(client(ClientType::normal, u"n1"_s));
    EXPECT_EQ(tier->value(), u"retail"_s);
}

TEST_F(PosScreenTest, TheNarrowTierChipCyclesRetailWholesaleVipRetail)
{
    open(390);
    auto *chip = screen->findChild<MobilePriceTierBar *>();
    ASSERT_NE(chip, nullptr);
    auto tier = container().read(posSelectedPriceTypeProvider);
    // Both lists start with the state before any click, so three clicks give four entries and the
    // last must equal the first.
    QStringList seen{chip->text()};
    QStringList tiers{tier->value()};
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(chip, Qt::LeftButton);
        seen.append(chip->text());
        tiers.append(tier->value());
    }
    EXPECT_EQ(tiers, (QStringList{u"retail"_s, u"wholesale"_s, u"vip"_s, u"retail"_s}));
    EXPECT_EQ(seen, (QStringList{u"السعر: مفرد"_s, u"السعر: جملة"_s, u"السعر: مميز"_s, u"السعر: مفرد"_s}));
    // A tier outside the cycle is labelled as retail while the stored value stays as set. Cycling
    // from it lands on retail, not on wholesale as it would from a real retail tier.
    tier->set(u"gold"_s);
    EXPECT_EQ(chip->text(), u"السعر: مفرد"_s);
    chip->cycle();
    EXPECT_EQ(tier->value(), u"retail"_s);
}

TEST_F(PosScreenTest, TheSummaryBarCountsUnitsAndLinesAndTotalsInTheShopsDinarText)
{
    open(390);
    PosCartSummaryBar *bar = screen->summaryBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->linesText(), u"السلة فارغة"_s);
    EXPECT_FALSE(bar->isBadgeShown());
    EXPECT_FALSE(bar->payButton()->isEnabled());

    const QList<Product> shelf = container().read(baseProductsProvider)->state().products;
    // Looks a product up by id instead of by position, so the test doesn't depend on the
    // catalogue's order. The id must be one of the seeded products, as the result is dereferenced
    // directly.
    const auto find = [&](const QString &id) {
        return *std::find_if(shelf.cbegin(), shelf.cend(), [&](const Product &p) { return p.id == id; });
    };
    // Two taps on tea merge into one line of two units, which is why the bar later reports two
    // lines, tea and rice, and not three.
    cart().addProduct(find(u"tea"_s), u"IQD"_s, u"retail"_s);
    cart().addProduct(find(u"tea"_s), u"IQD"_s, u"retail"_s);
    cart().addProduct(find(u"rice"_s), u"IQD"_s, u"retail"_s);
    // The line is addressed by product, tier, currency and variant together, here with no variant.
    // The quantity replaces the old one: rice goes from 1 to 0.5, so the badge reads 2 + 0.5 =
    // 2.5, where adding would have given 3.5.
    cart().updateItemQuantity(u"rice"_s, u"retail"_s, u"IQD"_s, std::nullopt, 0.5);
    EXPECT_EQ(bar->badge(), u"2.5"_s);
    EXPECT_EQ(bar->linesText(), u"2 صنف"_s);
    // 2 × 2000 + 0.5 × 9000 = 8,500 in the Arabic locale's digits.
    EXPECT_EQ(bar->total(), u"8,500 د.ع"_s);
    EXPECT_TRUE(bar->payButton()->isEnabled());
    // A whole count keeps its one decimal place, and the total below is rounded to whole dinars:
    // 1,234,567.6 becomes 1,234,568.
    EXPECT_EQ(PosCartSummaryBar::badgeText(3), u"3.0"_s);
    EXPECT_EQ(PosCartSummaryBar::totalText(1234567.6), u"1,234,568 د.ع"_s);
}

TEST_F(PosScreenTest, LeavingEmptiesTheSearchTextButKeepsTheCart)
{
    open(1280);
    auto query = container().read(posSearchQueryProvider);
    query->setText(u"شاي"_s);
    const QList<Product> shelf = container().read(baseProductsProvider)->state().products;
    cart().addProduct(shelf.at(0), u"IQD"_s, u"retail"_s);
    // Destroying the screen is what clears the query. The handle taken earlier from the container
    // stays usable, so the text can be read after the screen has gone.
    screen.reset();
    EXPECT_EQ(query->text(), QString());
    EXPECT_EQ(cart().state().items.size(), 1);
}

TEST_F(PosScreenTest, TheScannerOnADesktopOnlyShowsTheOrangeMessageAndTheBackButtonLeaves)
{
    open(390);
    auto *scan = screen->findChild<QPushButton *>(u"posScanButton"_s);
    ASSERT_NE(scan, nullptr);
    QTest::mouseClick(scan, Qt::LeftButton);
    // The narrow width doesn't make this a phone: the platform flag was left unset, so the button
    // answers with a warning toast.
    EXPECT_EQ(toastText(screen.get()), PosScreen::kScannerOnPhones);
    EXPECT_EQ(AppToast::of(screen.get())->kind(), ToastKind::warning);
    QTest::mouseClick(screen->header()->backButton(), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
}

TEST_F(PosScreenTest, TheCartBarOpensTheCartSheetOnlyWithLinesAtItsDragHeights)
{
    open(390);
    // The cart is still empty, so this tap must open nothing. The same tap is repeated below once
    // there is a line.
    QTest::mouseClick(screen->summaryBar(), Qt::LeftButton);
    EXPECT_EQ(screen->findChild<FormBottomSheet *>(u"posCartSheet"_s), nullptr);

    cart().addProduct(container().read(baseProductsProvider)->state().products.at(0), u"IQD"_s, u"retail"_s);
    QTest::mouseClick(screen->summaryBar(), Qt::LeftButton);
    auto *sheet = screen->findChild<FormBottomSheet *>(u"posCartSheet"_s);
    ASSERT_NE(sheet, nullptr);
    // Fatal on purpose, as the three checks that follow dereference the optional.
    ASSERT_TRUE(sheet->dragHeights().has_value());
    EXPECT_DOUBLE_EQ(sheet->dragHeights()->initial, 0.88);
    EXPECT_DOUBLE_EQ(sheet->dragHeights()->minimum, 0.40);
    EXPECT_DOUBLE_EQ(sheet->dragHeights()->maximum, 0.96);
    bool titled = false;
    for (QLabel *label : sheet->findChildren<QLabel *>())
        titled = titled || label->text() == u"السلة والدفع"_s;
    EXPECT_TRUE(titled);
    EXPECT_NE(sheet->findChild<QWidget *>(u"posCartSlot"_s), nullptr);
    sheet->reject();
}

TEST_F(PosScreenTest, TheCartPanelSitsInTheWideSlotOrInTheCartSheetAndOnlyTheWideOneTakesTheKeys)
{
    open(1280);
    PosCartPanel *wide = screen->cartPanel();
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->parentWidget(), screen->slotWidget(u"posCartSlot"_s));
    press(Qt::Key_F3);
    drainEvents();
    // Dialogs open over the panel's window, as every dialog of the selling screen does.
    auto *saved = wide->window()->findChild<SavedCartsDialog *>();
    ASSERT_NE(saved, nullptr) << "F3 beside the products opens the parked carts";
    saved->reject();

    // The panel belongs to the wide page, so the pointer in wide is not used again after this
    // resize.
    screen->resize(390, 800);
    ASSERT_TRUE(waitUntil([&] { return screen->isNarrow() && screen->summaryBar(); }));
    EXPECT_EQ(screen->cartPanel(), nullptr) << "no panel on the narrow page until its sheet opens";
    cart().addProduct(container().read(baseProductsProvider)->state().products.at(0), u"IQD"_s, u"retail"_s);
    QTest::mouseClick(screen->summaryBar(), Qt::LeftButton);
    auto *sheet = screen->findChild<FormBottomSheet *>(u"posCartSheet"_s);
    ASSERT_NE(sheet, nullptr);
    // The same accessor that gave the wide panel now finds the one inside the sheet, and it
    // already shows the line added before the sheet opened.
    PosCartPanel *inSheet = screen->cartPanel();
    ASSERT_NE(inSheet, nullptr);
    EXPECT_EQ(inSheet->parentWidget(), sheet->findChild<QWidget *>(u"posCartSlot"_s));
    EXPECT_EQ(inSheet->rows().size(), 1);
    // Fired on the bus by anyone, the keys still reach no panel in the sheet.
    container().read(posShortcutBusProvider)->fire(PosShortcut::showSavedCarts);
    // Events are run first so that a dialog opened with a delay would be there to find; otherwise
    // its absence would prove little.
    drainEvents();
    EXPECT_EQ(inSheet->window()->findChild<SavedCartsDialog *>(), nullptr);
    // The panel's window and the screen's are both searched. This also requires the dialog
    // rejected earlier in the test to be gone, since it was a child of the screen's window.
    EXPECT_EQ(screen->window()->findChild<SavedCartsDialog *>(), nullptr);
    sheet->reject();
}

// ---- the search bar, the bars and the scanner sheet in their slots ----

TEST_F(PosScreenTest, TheSlotsHoldTheSearchBarAndTheBarsInBothLayouts)
{
    open(1280);
    ASSERT_NE(screen->searchBar(), nullptr);
    EXPECT_TRUE(screen->slotWidget(u"posSearchSlot"_s)->isAncestorOf(screen->searchBar()));
    ASSERT_NE(screen->categoriesBar(), nullptr);
    EXPECT_FALSE(screen->categoriesBar()->embedded()) << "a strip of its own in the wide layout";
    EXPECT_TRUE(screen->slotWidget(u"posCategoriesSlot"_s)->isAncestorOf(screen->categoriesBar()));
    // No product has a brand: the brand bar is not shown.
    EXPECT_FALSE(screen->slotWidget(u"posBrandsSlot"_s)->isVisible());
    // The shop sells bundles: the packages chip leads, and switches the grid.
    ASSERT_TRUE(waitUntil([&] { return screen->categoriesBar()->chip(PosCategoriesBar::kPackages) != nullptr; }));
    QTest::mouseClick(screen->categoriesBar()->chip(PosCategoriesBar::kPackages), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return screen->compositeGrid() && screen->compositeGrid()->isVisible(); }));
    // Returns to the full list, so the narrow layout below is not entered with the packages grid
    // switched on.
    QTest::mouseClick(screen->categoriesBar()->chip(PosCategoriesBar::kAll), Qt::LeftButton);

    screen->resize(599, 800);
    ASSERT_TRUE(waitUntil([&] { return screen->isNarrow() && screen->categoriesBar(); }));
    ASSERT_NE(screen->searchBar(), nullptr);
    EXPECT_TRUE(screen->categoriesBar()->embedded()) << "inside the phone's filter row";
    EXPECT_TRUE(screen->slotWidget(u"posNarrowFilterRow"_s)->isAncestorOf(screen->categoriesBar()));
    EXPECT_EQ(screen->searchBar()->scanButton(), nullptr);
}

TEST_F(PosScreenTest, ACodeScannedWhileASearchNarrowsTheGridIsAddedFromTheScreen)
{
    open(1280);
    QLineEdit *field = screen->searchBar()->field();
    field->setFocus();
    // keyClicks carries only Latin-1 characters, so each Arabic letter is sent as the text of an
    // event with an unknown key.
    for (QChar c : u"رز"_s)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    ASSERT_TRUE(waitUntil([&] { return screen->productsGrid()->model()->rowCount() == 1; }));
    // The reader's code, sent while the grid shows only the rice.
    field->setText(u"6281000000017"_s);
    QTest::keyClick(field, Qt::Key_Return);
    // Tea is not among the rows now shown, so a line for it proves the code was looked up beyond
    // the narrowed grid. The field is then emptied, ready for the next code.
    ASSERT_TRUE(waitUntil([&] { return cart().state().items.size() == 1; }));
    EXPECT_EQ(cart().state().items.first().name, u"شاي ليبتون"_s);
    EXPECT_EQ(toastText(screen.get()), PosSearchBar::kAdded);
    EXPECT_EQ(field->text(), QString());
}

TEST_F(PosScreenTest, OnPhonesTheScanButtonsOpenTheScannerSheetAndOnDesktopsTheyWarn)
{
    open(1280);
    ASSERT_NE(screen->searchBar()->scanButton(), nullptr);
    QTest::mouseClick(screen->searchBar()->scanButton(), Qt::LeftButton);
    EXPECT_EQ(toastText(screen.get()), PosSearchBar::kScannerOnPhones);
    EXPECT_EQ(screen->scannerPanel(), nullptr);
    screen.reset();

    PosScreen::Services services;
    services.container = &container();
    // The phone flag is set on a wide, 800-pixel screen: the platform, not the width, decides
    // whether the scan button opens the sheet or warns.
    services.phonePlatform = true;
    // An image-backed frame source stands in for the camera, so the sheet can open on a machine
    // without one.
    services.makeCamera = [] { return std::make_unique<ImageFrameSource>(); };
    screen = std::make_unique<PosScreen>(std::move(services));
    screen->resize(800, 900);
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return screen->searchBar() != nullptr; }));
    QTest::mouseClick(screen->searchBar()->scanButton(), Qt::LeftButton);
    ASSERT_NE(screen->scannerPanel(), nullptr);
    auto *sheet = screen->findChild<FormBottomSheet *>(u"posScannerSheet"_s);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isAncestorOf(screen->scannerPanel()));
    // The bar's button asks for the opposite of what is shown: a second press closes the sheet.
    QTest::mouseClick(screen->searchBar()->scanButton(), Qt::LeftButton);
    // Closing may finish only after events have run, so the test waits for the panel to disappear
    // instead of checking at once.
    EXPECT_TRUE(waitUntil([&] { return screen->scannerPanel() == nullptr; }));
}

} // namespace
} // namespace norvale::test
