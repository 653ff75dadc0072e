// The selling screen end to end on the embedded backend: a product tapped on the grid and a
// variant chosen in the dialog become cart lines, the cart outlives the screen and the search
// text does not; and the screenshots of the screen, its grids and its dialogs.

#include "features/pos/presentation/pos_screen.h"

#include "features/pos/presentation/compact_checkout_screen.h"
#include "features/pos/presentation/post_sale_receipt_dialog.h"
#include "features/pos/presentation/scan_burst_filter.h"
#include "features/pos/presentation/widgets/checkout_payment_form.h"
#include "features/pos/presentation/widgets/pos_search_bar.h"
#include "features/pos/presentation/widgets/pos_composite_grid.h"
#include "features/pos/presentation/widgets/pos_products_grid.h"
#include "features/pos/presentation/widgets/pos_products_model.h"
#include "features/pos/presentation/widgets/pos_products_view.h"
#include "features/pos/presentation/widgets/variant_selection_dialog.h"
#include "features/pos/presentation/widgets/variant_selector_dialog.h"
#include "features/products/application/pos_search_query.h"
#include "features/products/application/product_variant_controller.h"
#include "pos_counter_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace norvale::test {
namespace {

class PosScreenEndToEndTest : public PosCounterFixture {
protected:
    void SetUp() override
    {
        PosCounterFixture::SetUp();
        seedCatalogue();
    }
    void TearDown() override
    {
        screen.reset();
        PosCounterFixture::TearDown();
    }

    void open(int width, int height = 800)
    {
        PosScreen::Services services;
        services.container = &container();
        screen = std::make_unique<PosScreen>(std::move(services));
        screen->resize(width, height);
        screen->show();
        ASSERT_TRUE(waitUntil([&] { return screen->productsGrid() && !screen->productsGrid()->showsEmptyState(); }));
    }

    int rowOf(const QString &productId)
    {
        PosProductsModel *model = screen->productsGrid()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->productAt(row).id == productId)
                return row;
        return -1;
    }

    void tapProduct(const QString &productId)
    {
        PosProductsView *view = screen->productsGrid()->view();
        const int row = rowOf(productId);
        ASSERT_GE(row, 0);
        view->scrollTo(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
    }

    // A reader's burst, then Enter. The keys go back to back: a pause taken by the test would be
    // stretched past the reader's key gap on a loaded machine and split the burst.
    void scanInto(QWidget *target, const QString &code)
    {
        // A customer later than the reader's repeat window: the same code is a new unit.
        clock.advance(std::chrono::seconds(1));
        QTest::keyClicks(target, code);
        QTest::keyClick(target, Qt::Key_Return);
    }

    double teaUnits()
    {
        for (const CartItem &line : cart().state().items)
            if (line.productId == u"tea"_s)
                return line.quantity;
        return 0;
    }

    // The widest gap the setting takes: a test machine running four cases a core never splits a
    // 2 ms burst, and the human-speed typing below (220 ms a key) stays typing.
    static constexpr std::chrono::milliseconds kTestGap = ScanBurstFilter::kMaxKeyGap;
    static inline const QString kTea = QStringLiteral("6281000000017");

    std::unique_ptr<PosScreen> screen;
};

TEST_F(PosScreenEndToEndTest, AGridTapAndAChosenVariantAreCartLinesThatOutliveTheScreen)
{
    open(1280);
    tapProduct(u"tea"_s);
    tapProduct(u"shirt"_s);
    VariantSelectionDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = screen->findChild<VariantSelectionDialog *>();
        return dialog && dialog->body() == VariantSelectionDialog::Body::list;
    }));
    EXPECT_EQ(dialog->variants().size(), 3);
    int small = -1;
    for (int i = 0; i < dialog->variants().size(); ++i)
        if (dialog->variants().at(i).id == variantIds[u"s"_s])
            small = i;
    ASSERT_GE(small, 0);
    QTest::mouseClick(dialog->row(small), Qt::LeftButton);

    ASSERT_EQ(cart().state().items.size(), 2);
    EXPECT_EQ(cart().state().items.at(0).productId, u"tea"_s);
    EXPECT_EQ(cart().state().items.at(1).productId, u"shirt"_s);
    EXPECT_EQ(cart().state().items.at(1).variantId, variantIds[u"s"_s]);
    EXPECT_DOUBLE_EQ(cart().state().grandTotalIqd(), 2000 + 12000);

    container().read(posSearchQueryProvider)->setText(u"شاي"_s);
    screen.reset();
    EXPECT_EQ(container().read(posSearchQueryProvider)->text(), QString());
    open(1280);
    EXPECT_EQ(cart().state().items.size(), 2);
    EXPECT_EQ(screen->productsGrid()->model()->rowCount(), 4);
}

TEST_F(PosScreenEndToEndTest, AScannersBurstGoesToTheCartWhereverTheFocusIs)
{
    open(1280);
    screen->scanFilter()->setKeyGap(kTestGap);
    QLineEdit *search = screen->searchBar()->field();
    const QList<QWidget *> targets{static_cast<QWidget *>(screen->productsGrid()->view()),
                                   screen->cartPanel()->savedCartsButton(), search};
    double units = 0;
    for (QWidget *target : targets) {
        SCOPED_TRACE(target->metaObject()->className());
        scanInto(target, kTea);
        ++units;
        ASSERT_TRUE(waitUntil([&] { return teaUnits() == units; }));
        EXPECT_TRUE(search->text().isEmpty()) << search->text().toStdString();
    }
    EXPECT_EQ(screen->findChildren<QDialog *>().size(), 0) << "the scan's Enter opened a dialog";

    // A person typing in the search field at a person's speed types there; nothing is scanned.
    QTest::keyClicks(search, u"6281"_s, Qt::NoModifier, 220);
    QTest::qWait(200);
    EXPECT_EQ(search->text(), u"6281"_s);
    EXPECT_EQ(teaUnits(), units);
}

TEST_F(PosScreenEndToEndTest, AScanOnTheCheckoutGoesToTheCartNotIntoTheAmountTyped)
{
    open(1280);
    screen->scanFilter()->setKeyGap(kTestGap);
    scanInto(screen->productsGrid()->view(), kTea);
    ASSERT_TRUE(waitUntil([&] { return teaUnits() == 1; }));
    QPointer<CompactCheckoutScreen> checkout = CompactCheckoutScreen::open(screen.get(), container());
    ASSERT_TRUE(waitUntil([&] { return checkout && checkout->finalTotal() == 2000; }));
    QLineEdit *amount = checkout->paymentForm()->amountField();

    scanInto(amount, kTea);
    ASSERT_TRUE(waitUntil([&] { return teaUnits() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return checkout->finalTotal() == 4000; })) << "the checkout's total follows the scan";
    EXPECT_FALSE(amount->text().contains(u"628"_s)) << amount->text().toStdString();

    // The cashier typing the amount paid types it.
    amount->clear();
    QTest::keyClicks(amount, u"5000"_s, Qt::NoModifier, 220);
    QTest::qWait(200);
    EXPECT_EQ(QString(amount->text()).remove(u','), u"5000"_s);
    EXPECT_EQ(teaUnits(), 2);
    checkout->close();
}

TEST_F(PosScreenEndToEndTest, TheNextCustomersScanClosesThePostSaleChoicesAndGoesToTheCart)
{
    open(1280);
    screen->scanFilter()->setKeyGap(kTestGap);
    // Kept after it closes, as the receipt service keeps it until its choice is read.
    auto *choices = new PostSaleReceiptDialog(u"25 ألف"_s, std::nullopt, screen->window());
    QPointer<PostSaleReceiptDialog> guard(choices);
    choices->show();
    QList<QPushButton *> buttons = choices->findChildren<QPushButton *>();
    ASSERT_FALSE(buttons.isEmpty());
    // Each choice button, focused as the first one is when the dialog opens, takes no Enter.
    for (QPushButton *button : buttons) {
        QTest::keyClick(button, Qt::Key_Return);
        ASSERT_TRUE(guard && guard->isVisible()) << button->text().toStdString();
        EXPECT_EQ(guard->choice(), ReceiptChoice::none);
    }

    scanInto(buttons.first(), kTea);
    ASSERT_TRUE(waitUntil([&] { return guard && !guard->isVisible(); }));
    EXPECT_EQ(guard->choice(), ReceiptChoice::none) << "the scan chose a receipt";
    ASSERT_TRUE(waitUntil([&] { return teaUnits() == 1; })) << "the scan's code reached the cart whole";
}

TEST_F(PosScreenEndToEndTest, Screenshots)
{
    struct Shot {
        const char *name;
        int width;
        bool dark;
        QString mode;
        bool bundles;
    };
    const QList<Shot> shots = {{"pos_wide_1280_dark_grid", 1280, true, u"grid"_s, false},
                               {"pos_wide_1280_light_list", 1280, false, u"list"_s, false},
                               {"pos_narrow_390_dark_grid", 390, true, u"grid"_s, false},
                               {"pos_narrow_390_light_list", 390, false, u"list"_s, false},
                               {"pos_wide_1280_light_grid", 1280, false, u"grid"_s, false},
                               {"pos_wide_1280_dark_bundles", 1280, true, u"grid"_s, true},
                               {"pos_narrow_390_dark_bundles", 390, true, u"grid"_s, true}};
    Product tea = container().read(baseProductsProvider)->state().products.at(0);
    for (const Shot &shot : shots) {
        SCOPED_TRACE(shot.name);
        container().read(posThemeModeProvider)->set(shot.dark);
        container().read(posViewModeProvider)->set(shot.mode);
        container().read(showPackagesModeProvider)->set(false);
        open(shot.width, shot.width < 600 ? 780 : 800);
        if (shot.width < 600 && cart().state().items.isEmpty())
            cart().addProduct(tea, u"IQD"_s, u"retail"_s);
        if (shot.bundles) {
            container().read(showPackagesModeProvider)->set(true);
            ASSERT_TRUE(waitUntil([&] {
                return screen->compositeGrid() && screen->compositeGrid()->shown() == PosCompositeGrid::Shown::grid;
            }));
        }
        screen->productsGrid()->view()->viewport()->repaint();
        // The grid's debounced loads and fades run out on the fake clock before the picture is
        // taken; a wait for a condition that never holds would spend its whole time-out instead.
        for (int tick = 0; tick < 2000; ++tick) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            clock.advance(std::chrono::milliseconds(2));
        }
        screenshot(*screen, QString::fromUtf8(shot.name));
        screen.reset();
    }

    container().read(posThemeModeProvider)->set(true);
    container().read(showPackagesModeProvider)->set(false);
    open(1280);
    tapProduct(u"shirt"_s);
    VariantSelectionDialog *selection = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        selection = screen->findChild<VariantSelectionDialog *>();
        return selection && selection->body() == VariantSelectionDialog::Body::list;
    }));
    screenshot(*selection, u"pos_variant_selection_dialog"_s);

    Product shirt = screen->productsGrid()->model()->productAt(rowOf(u"shirt"_s));
    VariantSelectorDialog picker(*container().read(productVariantControllerProvider), shirt, shopId, false, u"اختيار"_s);
    picker.show();
    ASSERT_TRUE(waitUntil([&] { return picker.body() == VariantSelectorDialog::Body::list; }));
    picker.select(0);
    drainEvents();
    screenshot(picker, u"pos_variant_selector_dialog"_s);
}

} // namespace
} // namespace norvale::test
