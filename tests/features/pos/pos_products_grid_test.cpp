// The selling grid: its column table, its cards' chips and price labels, what a tap and the add
// button do, the list rows, and the variant queries behind the price ranges.

#include "features/pos/presentation/widgets/pos_products_grid.h"

#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/selected_client.h"
#include "features/pos/presentation/widgets/pos_grid_shape.h"
#include "features/pos/presentation/widgets/pos_products_model.h"
#include "features/pos/presentation/widgets/pos_products_view.h"
#include "features/pos/presentation/widgets/product_card.h"
#include "features/pos/presentation/widgets/product_card_delegate.h"
#include "pos_fixtures.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/app_toast.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QPainter>
#include <QTest>

namespace norvale::test {
namespace {

// ---- the column and shape table ----

struct ShapeCase {
    // Becomes part of the test's name through caseName, so it has to stay unique within the suite
    // even after punctuation turns into underscores.
    const char *name;
    int width;
    bool narrow;
    PosGridShape shape;
};

class PosProductsGridShapes : public ::testing::TestWithParam<ShapeCase> {};

// The widths sit on both sides of each step: 549 and 550, 799 and 800, 1099 and 1100. The narrow
// flag is tried at 549, where it changes the second number from 0.82 to 0.75 and leaves the two
// columns alone.
INSTANTIATE_TEST_SUITE_P(PosProductsGridTest, PosProductsGridShapes,
                         ::testing::Values(ShapeCase{"w549_phone", 549, true, {2, 0.75}},
                                           ShapeCase{"w549_wider", 549, false, {2, 0.82}},
                                           ShapeCase{"w550", 550, false, {3, 1.0}},
                                           ShapeCase{"w799", 799, false, {3, 1.0}},
                                           ShapeCase{"w800", 800, false, {4, 0.85}},
                                           ShapeCase{"w1099", 1099, false, {4, 0.85}},
                                           ShapeCase{"w1100", 1100, false, {5, 0.85}}),
                         caseName<ShapeCase>);

TEST_P(PosProductsGridShapes, CountsColumnsFromTheGivenWidth)
{
    EXPECT_EQ(posProductsGridShape(GetParam().width, GetParam().narrow), GetParam().shape);
}

// ---- the stock chip ----

struct ChipCase {
    const char *name;
    int stock;
    // Text, colour and icon name are compared together, so a chip with the right words in the
    // wrong colour fails.
    PosChip chip;
};

class PosProductsGridStockChips : public ::testing::TestWithParam<ChipCase> {};

// Stock below zero reads as unavailable, just like zero, and shows no number. Nine and ten stand
// on either side of the step from the orange warning to the green check.
INSTANTIATE_TEST_SUITE_P(
    PosProductsGridTest, PosProductsGridStockChips,
    ::testing::Values(ChipCase{"negative", -3, {u"غير متوفر"_s, PosPalette::red(), u"close"_s}},
                      ChipCase{"zero", 0, {u"غير متوفر"_s, PosPalette::red(), u"close"_s}},
                      ChipCase{"nine", 9, {u"9 قطعة"_s, PosPalette::orange(), u"warning"_s}},
                      ChipCase{"ten", 10, {u"10 قطعة"_s, PosPalette::green(), u"check_circle"_s}}),
    caseName<ChipCase>);

TEST_P(PosProductsGridStockChips, ColoursTheStock)
{
    EXPECT_EQ(ProductCard::stockChip(GetParam().stock), GetParam().chip);
}

// ---- the price label ----

Product withVariants(const QString &id, double tierPrice = 0)
{
    // The product's own stock of 7 lets a tap on its card through; tests of sold-out goods set it
    // to 0 themselves.
    Product p = plainProduct(id, 0, 7);
    p.name = u"قميص "_s + id;
    p.hasVariants = true;
    // Retail is the one tier present. At its default of 0 it does not count as a price, which
    // leaves the label to the variants.
    p.pricesIqd = {{u"retail"_s, tierPrice}};
    return p;
}

ProductVariant pricedVariant(const QString &id, PriceMap prices)
{
    ProductVariant v = variantOf(u"shirt"_s, id);
    // Replaces variantOf's three tiers altogether, so an empty map makes a variant with no price
    // at all.
    v.pricesIqd = std::move(prices);
    return v;
}

struct LabelCase {
    const char *name;
    Product product;
    QString tier;
    // No value means the variants are still loading, which differs from a loaded list that is
    // empty.
    std::optional<QList<ProductVariant>> variants;
    QString label;
};

class PosProductsGridPriceLabels : public ::testing::TestWithParam<LabelCase> {};

// The range runs from the lowest to the highest price whatever the order of the variants. Each
// variant picks its own price first: at wholesale, one has just its retail 9000 and the other its
// wholesale 8000, so the label is 8,000 - 9,000 and the second one's retail 9500 plays no part. A
// missing price and a price of 0 both count as unpriced. A positive price on the product itself is
// shown without waiting for variants.
INSTANTIATE_TEST_SUITE_P(
    PosProductsGridTest, PosProductsGridPriceLabels,
    ::testing::Values(
        LabelCase{"plain_at_its_tier", plainProduct(u"tea"_s, 4500, 3), u"wholesale"_s, std::nullopt, u"4,050 د.ع"_s},
        LabelCase{"plain_without_the_tier", [] { Product p = plainProduct(u"tea"_s, 4500, 3); p.pricesIqd = {}; return p; }(),
                  u"vip"_s, std::nullopt, u"0 د.ع"_s},
        LabelCase{"a_range", withVariants(u"a"_s), u"retail"_s,
                  QList<ProductVariant>{pricedVariant(u"s"_s, {{u"retail"_s, 15000}}), pricedVariant(u"m"_s, {{u"retail"_s, 12000}})},
                  u"12,000 - 15,000 د.ع"_s},
        LabelCase{"one_price_with_separators", withVariants(u"b"_s), u"retail"_s,
                  QList<ProductVariant>{pricedVariant(u"s"_s, {{u"retail"_s, 15000}}), pricedVariant(u"m"_s, {{u"retail"_s, 15000}})},
                  u"15,000 د.ع"_s},
        LabelCase{"tier_missing_takes_retail", withVariants(u"c"_s), u"wholesale"_s,
                  QList<ProductVariant>{pricedVariant(u"s"_s, {{u"retail"_s, 9000}}),
                                        pricedVariant(u"m"_s, {{u"wholesale"_s, 8000}, {u"retail"_s, 9500}})},
                  u"8,000 - 9,000 د.ع"_s},
        LabelCase{"all_unpriced", withVariants(u"d"_s), u"retail"_s,
                  QList<ProductVariant>{pricedVariant(u"s"_s, {}), pricedVariant(u"m"_s, {{u"retail"_s, 0}})},
                  ProductCard::kChooseVariant},
        LabelCase{"still_loading", withVariants(u"e"_s), u"retail"_s, std::nullopt, ProductCard::kChooseVariant},
        LabelCase{"positive_tier_price", withVariants(u"f"_s, 20000), u"retail"_s, std::nullopt, u"20,000 د.ع"_s}),
    caseName<LabelCase>);

TEST_P(PosProductsGridPriceLabels, ReadsTheTierPriceOrTheVariantRange)
{
    EXPECT_EQ(ProductCard::priceLabel(GetParam().product, GetParam().tier, GetParam().variants), GetParam().label);
}

// ---- the grid on screen ----

class PosProductsGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
    void TearDown() override
    {
        // The window owns the grid, so this deletes both while the cart and the view mode that the
        // grid was given still exist. The events drained next find no widget left.
        window.reset();
        drainEvents();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    PosProductsGrid &show(QList<Product> products, QSize size = QSize(1100, 700))
    {
        // A second call in one test destroys the earlier window and its grid, so a reference
        // returned before is dead; the member grid points to the new one.
        window = std::make_unique<QWidget>();
        window->resize(size);
        PosProductsGrid::Services services;
        services.cart = &cart;
        services.viewMode = viewMode;
        // Notes the product asked for and answers at once from variantsOf. The coroutine has no
        // point where it suspends, so the query reference and the captured this are used up before
        // the call returns.
        services.loadVariants = [this](const VariantQuery &query) -> QCoro::Task<QList<ProductVariant>> {
            asked.append(query.productId);
            co_return variantsOf.value(query.productId);
        };
        // Stands in for the variant dialog: the test sees which product would have opened it, and
        // nothing waits for an answer.
        services.chooseVariant = [this](const Product &p) { dialogsFor.append(p.id.value_or(QString())); };
        grid = new PosProductsGrid(std::move(services), window.get());
        grid->setGeometry(QRect(QPoint(0, 0), size));
        grid->setShopId(u"u1"_s);
        grid->setScreenWidth(size.width());
        // Products come last, when the shop id and the screen width are in place. The events
        // drained below let layout, painting and variant loads settle before the test looks.
        grid->setProducts(ProductListView(std::move(products)));
        window->show();
        drainEvents();
        return *grid;
    }

    QString toast() const
    {
        AppToast *t = AppToast::of(window.get());
        return t && t->isShowing() ? t->message() : QString();
    }

    // The point is in the viewport's coordinates, which is why the clicks go to the viewport and
    // not to the view. The row has to be scrolled into sight for a click there to reach it.
    QPoint centreOf(int row) const { return grid->view()->visualRect(grid->model()->index(row, 0)).center(); }

    // Declared before the cart, which keeps its address.
    FakeClock clock{kPosNow};
    CartNotifier cart{CartNotifier::Services{std::make_shared<SelectedClient>(), nullptr, nullptr, nullptr, &clock}};
    // Shared with the grid: setting it from a test is how the grid is switched between cards and
    // list rows.
    std::shared_ptr<PosSelection<QString>> viewMode = std::make_shared<PosSelection<QString>>(u"grid"_s);
    // Answers for loadVariants by product id; an id that is not here gets an empty list.
    QHash<QString, QList<ProductVariant>> variantsOf;
    // One entry for each load, repeats included, so counting an id tells how often it was queried.
    QStringList asked;
    QStringList dialogsFor;
    std::unique_ptr<QWidget> window;
    // Owned by window; valid from show() until the next show() or TearDown.
    PosProductsGrid *grid = nullptr;
};

TEST_F(PosProductsGridTest, TheViewLaysOutColumnsByItsWidthAndTheEmptyListShowsTheHint)
{
    show({plainProduct(u"tea"_s, 2000, 5)}, QSize(1100, 600));
    EXPECT_EQ(grid->view()->shape().columns, 5);
    // Just the grid is resized and the screen width stays at 1100, so the three columns can come
    // only from the view's own width.
    grid->resize(799, 600);
    drainEvents();
    EXPECT_EQ(grid->view()->shape(), (PosGridShape{3, 1.0}));
    grid->setProducts(ProductListView());
    EXPECT_TRUE(grid->showsEmptyState());
}

TEST_F(PosProductsGridTest, ACardTapIsRefusedWithoutStockWhileItsAddButtonStillAddsTheProduct)
{
    Product sugar = plainProduct(u"sugar"_s, 1500, 0);
    sugar.name = u"سكر"_s;
    show({sugar, plainProduct(u"tea"_s, 2000, 5)});
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, centreOf(0));
    EXPECT_EQ(toast(), u"سكر غير متوفر في المخزون"_s);
    EXPECT_TRUE(cart.state().items.isEmpty());

    // The same sold-out product through its button: the cart takes it, so the refusal above
    // belongs to the card's tap and not to the cart.
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, grid->view()->addButtonRect(0).center());
    ASSERT_EQ(cart.state().items.size(), 1);
    EXPECT_EQ(cart.state().items.first().productId, u"sugar"_s);
    EXPECT_EQ(toast(), u"✅ انضاف سكر"_s);

    // items holds one entry per product, so tea makes a second line beside the sugar.
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, centreOf(1));
    EXPECT_EQ(cart.state().items.size(), 2);
}

// What the platform delivers for a double press: a click, then the double-click event in place of
// the second press, then its release.
void doublePress(QWidget *viewport, QPoint point)
{
    QTest::mouseClick(viewport, Qt::LeftButton, {}, point);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, point);
}

// A double press, on the add button or on the card, is one add; a later press adds again.
TEST_F(PosProductsGridTest, ADoublePressAddsOnce)
{
    // A stock of 20 leaves room for every press here, so a unit that is missing from the count
    // cannot be the cart refusing for lack of stock.
    show({plainProduct(u"tea"_s, 2000, 20), withVariants(u"shirt"_s)});
    struct Press {
        const char *where;
        QPoint point;
        double unitsAfter;
    };
    // The counts run on from press to press: one unit after the button, two after the card, both
    // of the same tea. Both points are taken before the first press.
    const QList<Press> presses{
        {"add button", grid->view()->addButtonRect(0).center(), 1},
        {"card", centreOf(0), 2},
    };
    for (const Press &press : presses) {
        SCOPED_TRACE(press.where);
        doublePress(grid->view()->viewport(), press.point);
        drainEvents();
        EXPECT_DOUBLE_EQ(cart.state().totalItems(), press.unitsAfter);
    }
    // A single click right after the double presses counts again: the third unit shows that
    // nothing stays blocked once the double press is over.
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, centreOf(0));
    EXPECT_DOUBLE_EQ(cart.state().totalItems(), 3);
    // A product with variants opens its dialog once.
    doublePress(grid->view()->viewport(), centreOf(1));
    EXPECT_EQ(dialogsFor, QStringList{u"shirt"_s});
}

// A card is drawn from the picture kept of it only while it shows the same: a new stock, name or
// price tier paints it again, exactly as it is painted without any picture kept.
TEST_F(PosProductsGridTest, AKeptCardIsDrawnOnlyWhileItShowsTheSame)
{
    Product tea = plainProduct(u"tea"_s, 2000, 12);
    tea.pricesIqd.insert(u"wholesale"_s, 1800.0);
    show({tea});
    // Moved to the origin but kept at the size on screen, so that the image holds exactly one card
    // and its size matches the picture already kept.
    const QRect cell(QPoint(0, 0), grid->view()->visualRect(grid->model()->index(0, 0)).size());
    // Paints through the delegate, which may use its kept picture. direct below paints the card
    // afresh from a product and a label. Both start from a transparent image of the same size,
    // format and font, so comparing the two images compares every pixel.
    const auto drawn = [&] {
        QImage image(cell.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setFont(grid->view()->viewport()->font());
        QStyleOptionViewItem option;
        option.rect = cell;
        grid->delegate()->paint(&painter, option, grid->model()->index(0, 0));
        return image;
    };
    const auto direct = [&](const Product &p, const QString &label) {
        QImage image(cell.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setFont(grid->view()->viewport()->font());
        ProductCard::paintCard(painter, cell, p, label, {}, PosPalette{}, false, false);
        return image;
    };
    const QFont font = grid->view()->viewport()->font();
    // The card on screen is kept already; one of another size is painted once.
    EXPECT_FALSE(grid->delegate()->prepareCard(0, cell.size(), font, 1.0));
    EXPECT_TRUE(grid->delegate()->prepareCard(0, cell.size() - QSize(10, 10), font, 1.0));
    // prepareCard answers whether it had to paint: true for a size seen for the first time, false
    // when the same size is asked for again.
    EXPECT_FALSE(grid->delegate()->prepareCard(0, cell.size() - QSize(10, 10), font, 1.0));
    EXPECT_EQ(drawn(), direct(tea, u"2,000 د.ع"_s));

    struct Change {
        const char *what;
        std::function<void(Product &)> edit;
        QString tier;
        QString label;
    };
    const QList<Change> changes{
        {"stock", [](Product &p) { p.stock = 3; }, u"retail"_s, u"2,000 د.ع"_s},
        {"name", [](Product &p) { p.name = u"شاي أخضر"_s; }, u"retail"_s, u"2,000 د.ع"_s},
        {"on sale", [](Product &p) { p.isOnSale = true; }, u"retail"_s, u"2,000 د.ع"_s},
        {"tier", [](Product &) {}, u"wholesale"_s, u"1,800 د.ع"_s},
    };
    // The edits add up on one product: the stock of 3 is still there when the name changes, and
    // the last step has all three edits. The tier step leaves the product as it is, so it is
    // setPriceTier alone that must make the kept picture out of date.
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        change.edit(tea);
        grid->setProducts(ProductListView(QList<Product>{tea}));
        grid->setPriceTier(change.tier);
        EXPECT_EQ(drawn(), direct(tea, change.label));
    }
}

TEST_F(PosProductsGridTest, ALongListIsPaintedOnceAtTheWidthLeftBesideItsScrollBar)
{
    // A short list: no scroll bar, the cells take the whole width.
    show({plainProduct(u"tea"_s, 2000, 5)});
    // Kept as a size and not as a rectangle, because the window it was measured in is replaced by
    // the next show().
    const QSize wide = grid->view()->visualRect(grid->model()->index(0, 0)).size();
    ASSERT_FALSE(grid->view()->verticalScrollBar()->isVisible());

    // A grid of the same size shown empty, and then the catalogue arrives, as on the selling
    // screen's opening.
    show({});
    ASSERT_TRUE(grid->showsEmptyState());
    QList<Product> many;
    for (int i = 0; i < 200; ++i)
        many.append(plainProduct(u"p%1"_s.arg(i), 1000 + i, 5));
    // The list arrives in a turn of the event loop with a repaint of the screen already asked for.
    window->update();
    // The lambda holds many by reference, which is fine because drainEvents runs it while this
    // function is still on that line.
    QMetaObject::invokeMethod(grid, [&] { grid->setProducts(ProductListView(many)); }, Qt::QueuedConnection);
    drainEvents();
    ASSERT_TRUE(grid->view()->verticalScrollBar()->isVisible());
    const QSize narrow = grid->view()->visualRect(grid->model()->index(0, 0)).size();
    // If the scroll bar took no width, the two sizes would be equal and the checks below could not
    // both hold.
    ASSERT_NE(narrow, wide);
    const QFont font = grid->view()->viewport()->font();
    // Both ends are rows to be visited, hence the loop's "less than or equal".
    const auto [first, last] = grid->view()->rowsNear(0);
    ASSERT_GT(last, first);
    for (int row = first; row <= last; ++row) {
        SCOPED_TRACE(row);
        // Painted where it shows, and never at the width the cells had before the scroll bar came.
        EXPECT_FALSE(grid->delegate()->prepareCard(row, narrow, font, 1.0));
        // Asking paints and keeps the card at the wide size, so the answer means something just
        // once for each row; the loop asks once.
        EXPECT_TRUE(grid->delegate()->prepareCard(row, wide, font, 1.0));
    }
}

TEST_F(PosProductsGridTest, AProductTheCartDeclinesIsNotAnnouncedAsAdded)
{
    Product unpriced = plainProduct(u"soap"_s, 0, 5);
    unpriced.name = u"صابون"_s;
    unpriced.pricesIqd = {};
    // One unit in stock, so that the first tap succeeds and the second goes past it.
    Product scarce = plainProduct(u"oil"_s, 3000, 1);
    scarce.name = u"زيت"_s;
    show({unpriced, scarce});

    // tapCell takes the row directly, with no mouse event or position on screen involved.
    grid->tapCell(0);
    EXPECT_TRUE(cart.state().items.isEmpty());
    EXPECT_EQ(toast(), u"⚠️ حدّد سعر هذا المنتج قبل بيعه: صابون"_s);
    EXPECT_EQ(AppToast::of(window.get())->kind(), ToastKind::error);

    grid->tapCell(1);
    EXPECT_EQ(toast(), u"✅ انضاف زيت"_s);
    // A second unit beyond the one in stock: the cart's own message, not "added".
    grid->tapCell(1);
    EXPECT_DOUBLE_EQ(cart.state().totalItems(), 1);
    // The toast has to repeat the cart's message word for word, so its wording is left to the cart
    // and not fixed here.
    EXPECT_EQ(toast(), *cart.state().errorMessage);
    EXPECT_EQ(AppToast::of(window.get())->kind(), ToastKind::error);
}

TEST_F(PosProductsGridTest, AProductWithVariantsOpensTheDialogEvenWithAPositiveTierPrice)
{
    Product priced = withVariants(u"shirt"_s, 20000);
    // Built with a tier price of 0 and then emptied of stock, so the card's refusal and the
    // button's dialog can be told apart on one product.
    Product soldOut = withVariants(u"coat"_s);
    soldOut.stock = 0;
    show({priced, soldOut});
    EXPECT_EQ(grid->delegate()->priceLabel(0), u"20,000 د.ع"_s);
    grid->tapCell(0);
    EXPECT_EQ(dialogsFor, QStringList{u"shirt"_s});
    // The card refuses a tap without stock, whatever the product; its button opens the dialog.
    grid->tapCell(1);
    // The list is unchanged from the first tap, which shows that the refused one opened no dialog.
    EXPECT_EQ(dialogsFor, QStringList{u"shirt"_s});
    EXPECT_EQ(toast(), u"قميص coat غير متوفر في المخزون"_s);
    grid->pressAdd(1);
    EXPECT_EQ(dialogsFor, (QStringList{u"shirt"_s, u"coat"_s}));
    EXPECT_TRUE(cart.state().items.isEmpty());
}

TEST_F(PosProductsGridTest, ListRowsShowTheirChipsAndRefuseOnlyPlainProductsWithoutStock)
{
    Product soldOutShirt = withVariants(u"shirt"_s);
    soldOutShirt.stock = 0;
    Product sugar = plainProduct(u"sugar"_s, 1500, 0);
    sugar.name = u"سكر"_s;
    Product tea = plainProduct(u"tea"_s, 2000, 9);
    show({soldOutShirt, sugar, tea});
    // Set through the shared selection and read back with no events drained between, so the grid
    // has to switch as part of this call.
    viewMode->set(u"list"_s);
    EXPECT_TRUE(grid->view()->isListMode());
    EXPECT_EQ(grid->view()->shape().columns, 1);

    // The list says it in other words than the grid's chip, and its chips carry no icon.
    EXPECT_EQ(ProductCard::listStockChip(soldOutShirt), (PosChip{u"نفد"_s, PosPalette::red(), {}}));
    Product stockedShirt = withVariants(u"polo"_s);
    // The number is the stock of 7 that withVariants gives the product, not a count of its
    // variants. Nine and ten mark the step from orange to green, as on the cards.
    EXPECT_EQ(ProductCard::listStockChip(stockedShirt), (PosChip{u"متغيرات: 7 🎨"_s, PosPalette::purple(), {}}));
    EXPECT_EQ(ProductCard::listStockChip(tea), (PosChip{u"المخزون: 9"_s, PosPalette::orange(), {}}));
    EXPECT_EQ(ProductCard::listStockChip(plainProduct(u"x"_s, 1, 10)).colour, PosPalette::green());
    EXPECT_EQ(ProductCard::listStockChip(sugar).colour, PosPalette::red());
    EXPECT_EQ(ProductCard::listPriceText(soldOutShirt, u"retail"_s), u"🎨 اختر"_s);
    // Tea's wholesale price is nine tenths of 2000.
    EXPECT_EQ(ProductCard::listPriceText(tea, u"wholesale"_s), u"1,800 د.ع"_s);

    // Row 0 is the sold-out shirt. As a card it would refuse this tap; as a list row it opens the
    // dialog.
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, centreOf(0));
    EXPECT_EQ(dialogsFor, QStringList{u"shirt"_s});
    // In the list the add button refuses sold-out sugar too, whereas the button on a card adds it.
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, grid->view()->addButtonRect(1).center());
    EXPECT_EQ(toast(), u"سكر غير متوفر في المخزون"_s);
    EXPECT_TRUE(cart.state().items.isEmpty());
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, centreOf(2));
    EXPECT_EQ(cart.state().items.size(), 1);
}

TEST_F(PosProductsGridTest, VariantQueriesAreSharedPerProductAndReleasedWhenNoCellNeedsThem)
{
    QList<Product> shelf;
    for (int i = 0; i < 300; ++i) {
        Product p = withVariants(u"p"_s + QString::number(i));
        shelf.append(p);
        // Each product gets a price of its own, 1000 plus its number, so a label shows whose
        // variants it was made from.
        variantsOf.insert(*p.id, {pricedVariant(u"s"_s, {{u"retail"_s, 1000.0 + i}})});
    }
    // The same product twice on screen needs one query.
    shelf.insert(1, shelf.at(0));
    show(shelf, QSize(1100, 600));
    // repaint() paints at once and does not wait for the next turn of the loop; the events drained
    // after it let the loads finish.
    grid->view()->viewport()->repaint();
    drainEvents();
    EXPECT_EQ(asked.count(u"p0"_s), 1);
    EXPECT_EQ(grid->delegate()->priceLabel(0), u"1,000 د.ع"_s);
    // Of 301 rows fewer than 100 queries are held, so what is held follows the part of the list in
    // view and not its length.
    const qsizetype nearTop = grid->summaries()->heldQueries();
    EXPECT_GT(nearTop, 0);
    EXPECT_LT(nearTop, 100);

    grid->view()->verticalScrollBar()->setValue(grid->view()->verticalScrollBar()->maximum());
    grid->view()->viewport()->repaint();
    drainEvents();
    // The same limit after a jump to the far end: the queries for the top have to be let go as
    // those for the bottom come in.
    EXPECT_LT(grid->summaries()->heldQueries(), 100);
    // The repeated first product moves the others down by one, so row 300 is p299, with a price of
    // 1000 + 299.
    EXPECT_EQ(grid->delegate()->priceLabel(300), u"1,299 د.ع"_s);
    // Scrolled away and back: the first product is asked for anew, once.
    grid->view()->verticalScrollBar()->setValue(0);
    grid->view()->viewport()->repaint();
    drainEvents();
    // One load from the opening and one from coming back. A count of 1 would mean that the first
    // query had been held all along.
    EXPECT_EQ(asked.count(u"p0"_s), 2);
}

} // namespace
} // namespace norvale::test
