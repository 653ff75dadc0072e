// The category and brand bars: the chips in order, the selection and tap tables, the "الكل"
// badges and icons, the dots on several chosen categories, the sizes by screen, the embedded
// look, the sideways drag with the mouse and a finger, and the chips' 200 ms change.

#include "features/pos/presentation/widgets/pos_brands_bar.h"
#include "features/pos/presentation/widgets/pos_categories_bar.h"

#include "features/pos/application/filtered_products.h"
#include "features/pos/application/pos_selections.h"
#include "features/products/application/pos_search_query.h"
#include "pos_bar_fixture.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTouchEvent>
#include <QVBoxLayout>

namespace norvale::test {
namespace {

// The three categories categories() offers, in this order. Expected chip lists follow this order
// whatever order the chips are tapped in.
const QString kFood = u"مواد غذائية"_s;
const QString kClean = u"منظفات"_s;
const QString kToys = u"ألعاب"_s;

// Keeps the order of bar.chips(), so comparing the result with a list checks the order of the
// chips as well as their labels.
QStringList texts(const PosChipBar &bar)
{
    QStringList out;
    for (PosFilterChip *chip : bar.chips())
        out.append(chip->look().text);
    return out;
}

// Lists the selected chips in the bar's order, not the order of the taps: after tapping kToys and
// then kFood it gives kFood, kToys.
QStringList selected(const PosChipBar &bar)
{
    QStringList out;
    for (PosFilterChip *chip : bar.chips()) {
        if (chip->look().selected)
            out.append(chip->look().text);
    }
    return out;
}

// Bars and tests share the fixture's container, so a tap on a bar can be checked through the
// providers and not only by what the chips show.
class PosChipBarsTest : public PosBarFixture {
protected:
    // Each call replaces the bar of the call before, which is destroyed, so a reference returned
    // earlier must not be used after calling this again.
    PosCategoriesBar &categories(bool packages = true, bool embedded = false)
    {
        m_categories = std::make_unique<PosCategoriesBar>(container, QStringList{kFood, kClean, kToys}, packages, embedded);
        m_categories->resize(900, 64);
        return *m_categories;
    }
    // As with categories(), a second call destroys the first brand bar and ends the life of
    // references to it.
    PosBrandsBar &brands(QStringList offered = {u"أحمد"_s, u"ليبتون"_s})
    {
        m_brands = std::make_unique<PosBrandsBar>(container, std::move(offered), false);
        m_brands->resize(900, 60);
        return *m_brands;
    }
    // ASSERT_NE leaves only this helper when the chip is missing: the test is marked failed, but
    // its later lines still run.
    void tap(PosChipBar &bar, const QString &text)
    {
        PosFilterChip *chip = bar.chip(text);
        ASSERT_NE(chip, nullptr) << text.toStdString();
        QTest::mouseClick(chip, Qt::LeftButton);
    }
    // Read from the provider, so the names come in the order they were chosen, unlike selected().
    QStringList chosenCategories() { return container.read(selectedMultiCategoriesProvider)->value(); }
    bool packagesMode() { return container.read(showPackagesModeProvider)->value(); }

    std::unique_ptr<PosCategoriesBar> m_categories;
    std::unique_ptr<PosBrandsBar> m_brands;
};

// The second categories() call replaces the first bar, so the last two checks look at the bar
// without the packages chip. Nothing has been chosen, and the "الكل" chip therefore counts as
// selected.
TEST_F(PosChipBarsTest, ChipsComeInOrderWithThePackagesChipOnlyWhenABundleIsActive)
{
    EXPECT_EQ(texts(categories(true)), (QStringList{u"الباقات"_s, u"الكل"_s, kFood, kClean, kToys}));
    EXPECT_EQ(texts(categories(false)), (QStringList{u"الكل"_s, kFood, kClean, kToys}));
    EXPECT_EQ(texts(brands()), (QStringList{u"الكل"_s, u"أحمد"_s, u"ليبتون"_s}));
    EXPECT_EQ(selected(*m_categories), QStringList{u"الكل"_s});
    EXPECT_EQ(m_categories->chip(u"الكل"_s)->look().icon, u"grid_view"_s);
}

// ---- the categories' taps, one sequence per row ----

struct TapCase {
    const char *name;
    QStringList taps;
    // The provider's value after the last tap, in the order of choosing.
    QStringList chosen;
    bool packages;
    // The selected chips in the bar's order, which can differ from the order in chosen.
    QStringList selectedChips;
};

// Each row runs on a fixture object of its own, so its taps start from a newly built bar.
class PosCategoriesTapCases : public PosChipBarsTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(PosCategoriesTapCases, LeaveTheSelectionsAndTheChipsAsTheTableSays)
{
    const TapCase &c = GetParam();
    // Built with the default packages chip, which the rows that tap "الباقات" need.
    PosCategoriesBar &bar = categories();
    for (const QString &text : c.taps)
        tap(bar, text);
    // Checked once, after the last tap. The provider, the packages flag and the chips are compared
    // separately, because the chips could look right while the shared state is wrong.
    EXPECT_EQ(chosenCategories(), c.chosen);
    EXPECT_EQ(packagesMode(), c.packages);
    EXPECT_EQ(selected(bar), c.selectedChips);
}

// Categories and packages mode exclude each other, and with neither chosen the selection falls
// back to "الكل". For example, kFood, kClean, "الباقات" ends with no categories and packages on,
// while "الباقات", kClean ends with kClean and packages off. A second tap on a chosen category
// takes it out again.
INSTANTIATE_TEST_SUITE_P(
    PosChipBarsTest, PosCategoriesTapCases,
    ::testing::Values(
        TapCase{"select", {kFood}, {kFood}, false, {kFood}},
        TapCase{"select_then_deselect", {kFood, kFood}, {}, false, {u"الكل"_s}},
        TapCase{"all_after_deselecting_changes_nothing", {kFood, kFood, u"الكل"_s}, {}, false, {u"الكل"_s}},
        TapCase{"two_in_the_order_chosen", {kToys, kFood}, {kToys, kFood}, false, {kFood, kToys}},
        TapCase{"all_clears_the_categories", {kFood, kClean, u"الكل"_s}, {}, false, {u"الكل"_s}},
        TapCase{"packages_clears_the_categories", {kFood, kClean, u"الباقات"_s}, {}, true, {u"الباقات"_s}},
        TapCase{"a_category_leaves_packages", {u"الباقات"_s, kClean}, {kClean}, false, {kClean}},
        TapCase{"all_leaves_packages", {u"الباقات"_s, u"الكل"_s}, {}, false, {u"الكل"_s}}),
    caseName<TapCase>);

// The badge on "الكل" counts from the first category, but dots start with the second: one tap
// gives badge 1 and no dot, two taps give badge 2 and a dot on both chosen chips.
TEST_F(PosChipBarsTest, TwoChosenCategoriesCarryDotsAndTheAllChipTheirCount)
{
    PosCategoriesBar &bar = categories();
    tap(bar, kFood);
    EXPECT_FALSE(bar.chip(kFood)->look().dot) << "one category alone has no dot";
    EXPECT_EQ(bar.chip(u"الكل"_s)->look().badge, 1);
    tap(bar, kClean);
    EXPECT_TRUE(bar.chip(kFood)->look().dot);
    EXPECT_TRUE(bar.chip(kClean)->look().dot);
    EXPECT_FALSE(bar.chip(kToys)->look().dot);
    EXPECT_EQ(bar.chip(u"الكل"_s)->look().badge, 2);
    EXPECT_EQ(bar.chip(u"الكل"_s)->look().icon, u"clear_all"_s);
    EXPECT_EQ(bar.chip(u"الباقات"_s)->look().icon, u"card_giftcard"_s);
    EXPECT_EQ(bar.chip(kFood)->look().icon, u"category"_s);

    // The grid keeps products of either category.
    Product tea = plainProduct(u"tea"_s, 2000, 5);
    tea.category = kFood;
    Product soap = plainProduct(u"soap"_s, 1000, 5);
    soap.category = kClean;
    Product ball = plainProduct(u"ball"_s, 5000, 5);
    ball.category = kToys;
    // Tea and soap match one chosen category each and ball matches none, so 2 of 3 stay. A filter
    // asking for both categories would leave 0, since each product has only one.
    catalogue->setFixedList({tea, soap, ball});
    EXPECT_EQ(container.read(filteredProductsProvider)->state().products.size(), 2);
}

TEST_F(PosChipBarsTest, ABrandHiddenByASearchStaysChosenFilteringAndCounted)
{
    Product tea = plainProduct(u"tea"_s, 2000, 5);
    tea.name = u"شاي"_s;
    tea.brand = u"أحمد"_s;
    Product coffee = plainProduct(u"coffee"_s, 3000, 5);
    coffee.name = u"قهوة"_s;
    coffee.brand = u"نسكافيه"_s;
    catalogue->setFixedList({tea, coffee});
    PosBrandsBar &bar = brands({u"أحمد"_s, u"نسكافيه"_s});
    tap(bar, u"أحمد"_s);
    tap(bar, u"نسكافيه"_s);
    // The second tap undoes the first, leaving "أحمد" as the only chosen brand.
    tap(bar, u"نسكافيه"_s);
    EXPECT_EQ(container.read(selectedBrandsProvider)->value(), QStringList{u"أحمد"_s});

    // A search that no "أحمد" product matches: the bar no longer offers the brand.
    container.read(posSearchQueryProvider)->setText(u"قهوة"_s);
    // Offering fewer brands must not touch the selection: the chosen brand loses its chip but
    // stays in the provider.
    bar.setBrands({u"نسكافيه"_s});
    EXPECT_EQ(container.read(selectedBrandsProvider)->value(), QStringList{u"أحمد"_s});
    // The search drops the tea by its name and the brand still chosen drops the coffee, so nothing
    // is left. One product here would mean the hidden brand had stopped filtering.
    EXPECT_EQ(container.read(filteredProductsProvider)->state().products.size(), 0);
    // The "الكل" chip goes by the selection, not by the chips on show: with one hidden brand it
    // still offers clearing, counts 1 and isn't selected.
    EXPECT_EQ(bar.chip(u"الكل"_s)->look().icon, u"clear"_s);
    EXPECT_EQ(bar.chip(u"الكل"_s)->look().badge, 1);
    EXPECT_FALSE(bar.chip(u"الكل"_s)->look().selected);

    // "أحمد" has no chip to tap any more, so clearing goes through "الكل".
    tap(bar, u"الكل"_s);
    EXPECT_TRUE(container.read(selectedBrandsProvider)->value().isEmpty());
    EXPECT_EQ(bar.chip(u"الكل"_s)->look().icon, u"grid_view"_s);
    EXPECT_EQ(bar.chip(u"نسكافيه"_s)->look().icon, u"branding_watermark"_s);
}

TEST_F(PosChipBarsTest, SizesFollowTheScreenAndEmbeddedBarsDrawNoBackground)
{
    // Expected bar heights at one screen width, with the narrowest and widest a category chip may
    // be there.
    struct Size {
        int width;
        int categories;
        int brands;
        int minimum;
        int maximum;
    };
    PosCategoriesBar &bar = categories();
    // A one-letter brand narrower than the floor in the interface font: it sits at the minimum.
    PosBrandsBar &brandBar = brands({u"ا"_s, u"اسم طويل جداً لعلامة تجارية لا تنتهي أبداً ولا تقف عند حد"_s});
    // 599 and 600 lie on either side of the step between the small and the large sizes.
    for (const Size &s : {Size{599, 40, 36, 52, 140}, Size{600, 64, 60, 80, 200}}) {
        bar.setScreenWidth(s.width);
        brandBar.setScreenWidth(s.width);
        EXPECT_EQ(bar.height(), s.categories) << s.width;
        EXPECT_EQ(brandBar.height(), s.brands) << s.width;
        // The width of this chip depends on the font, so only its bounds are checked. The brand
        // chips below are short and long enough to land exactly on their limits.
        EXPECT_GE(bar.chip(kFood)->sizeHint().width(), s.minimum);
        EXPECT_LE(bar.chip(kFood)->sizeHint().width(), s.maximum);
    }
    brandBar.setScreenWidth(599);
    EXPECT_EQ(brandBar.chip(u"ا"_s)->sizeHint().width(), 60);
    // The last chip is the long name, as the chips follow the order the brands were offered in.
    EXPECT_EQ(brandBar.chips().last()->sizeHint().width(), 140);
    brandBar.setScreenWidth(1200);
    EXPECT_EQ(brandBar.chip(u"ا"_s)->sizeHint().width(), 72);
    EXPECT_EQ(brandBar.chips().last()->sizeHint().width(), 180);

    // A strip of its own paints a background; inside the phone's filter row it doesn't.
    container.read(posThemeModeProvider)->set(false);
    // This destroys the bar that the earlier reference points to; from here on only this new one
    // may be used.
    PosCategoriesBar &own = categories(true, false);
    own.setScreenWidth(1200);
    const QImage ownPicture = own.grab().toImage();
    PosCategoriesBar embedded(container, {kFood}, false, true);
    embedded.resize(900, 64);
    EXPECT_TRUE(embedded.embedded());
    QWidget host;
    // A loud colour behind the embedded bar: if the bar painted a background of its own, the pixel
    // checked below would no longer be magenta.
    host.setStyleSheet(u"background:#FF00FF;"_s);
    host.setAutoFillBackground(true);
    embedded.setParent(&host);
    host.resize(900, 64);
    const QImage embeddedPicture = host.grab().toImage();
    EXPECT_EQ(ownPicture.pixelColor(5, 2), QColor(Qt::white));
    EXPECT_EQ(embeddedPicture.pixelColor(5, 2), QColor(0xFF, 0x00, 0xFF));
    // The bar is a local variable declared before its host, so the host is destroyed first and
    // would delete it as a child. Taking it out of the host prevents a second destruction.
    embedded.setParent(nullptr);
}

TEST_F(PosChipBarsTest, ADragSidewaysScrollsTheRowAndTapsNoChip)
{
    QStringList many;
    for (int i = 0; i < 30; ++i)
        many.append(u"تصنيف رقم "_s + QString::number(i));
    // Thirty chips in 400 px overflow the row, which the check on the scroll bar's maximum
    // confirms before anything is dragged.
    PosCategoriesBar bar(container, many, false, false);
    bar.resize(400, 64);
    showActive(bar);
    QScrollBar *sideways = bar.scrollArea()->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0);
    const int start = sideways->value();

    // With the mouse: press on a chip, move 150 px, release.
    PosFilterChip *chip = bar.chip(many.at(2));
    const QPoint at = chip->rect().center();
    QTest::mousePress(chip, Qt::LeftButton, Qt::NoModifier, at);
    // Sent by hand so that the left button counts as held during the move. The button that caused
    // the event is none, as for any mouse move.
    QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(150, 0)), chip->mapToGlobal(QPointF(at + QPoint(150, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chip, &move);
    QTest::mouseRelease(chip, Qt::LeftButton, Qt::NoModifier, at + QPoint(150, 0));
    EXPECT_NE(sideways->value(), start);
    EXPECT_TRUE(chosenCategories().isEmpty()) << "a drag is no tap";

    // With a finger: the same drag, and a finger lifted where it landed taps.
    const int afterMouse = sideways->value();
    // Static, so the device is made once and the lambda below can use it without capturing it.
    static QPointingDevice *screen = QTest::createTouchDevice();
    // Sends one touch point straight to the chip. The id stays 1, so successive events belong to
    // the same finger, and the global position is worked out at each call from where the chip is
    // by then.
    const auto touch = [](QWidget *target, QEvent::Type type, QEventPoint::State state, QPoint local) {
        const QPointF global = target->mapToGlobal(QPointF(local));
        QTouchEvent event(type, screen, Qt::NoModifier, {QEventPoint(1, state, global, global)});
        QCoreApplication::sendEvent(target, &event);
    };
    PosFilterChip *other = bar.chip(many.at(4));
    const QPoint from = other->rect().center();
    // The mouse dragged right, so the finger drags left and the row has room to go back the way it
    // came.
    touch(other, QEvent::TouchBegin, QEventPoint::State::Pressed, from);
    touch(other, QEvent::TouchUpdate, QEventPoint::State::Updated, from - QPoint(100, 0));
    touch(other, QEvent::TouchEnd, QEventPoint::State::Released, from - QPoint(100, 0));
    EXPECT_NE(sideways->value(), afterMouse);
    EXPECT_TRUE(chosenCategories().isEmpty());
    // Created after the drag, so it counts only the clicks of the tap that follows.
    QSignalSpy clicks(other, &QAbstractButton::clicked);
    touch(other, QEvent::TouchBegin, QEventPoint::State::Pressed, from);
    // Lifting 2 px from where it landed still counts as a tap, and gives exactly one click.
    touch(other, QEvent::TouchEnd, QEventPoint::State::Released, from + QPoint(2, 0));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(chosenCategories(), QStringList{many.at(4)});

    // A mouse press without a move is a tap too.
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_TRUE(chosenCategories().isEmpty());
}

TEST_F(PosChipBarsTest, AChipTakesItsNewLookOver200Ms)
{
    PosCategoriesBar &bar = categories();
    tap(bar, kFood);
    PosFilterChip *chip = bar.chip(kFood);
    // No time has been advanced since the tap, so the change has barely begun.
    EXPECT_LT(chip->selectedShare(), 0.2);
    // 96 of 200 ms is just under half way, and the limits 0.3 and 0.7 leave room around it. The
    // next step brings the total to 208 ms, past the end, where the share must be exactly 1.
    advance(96);
    EXPECT_GT(chip->selectedShare(), 0.3);
    EXPECT_LT(chip->selectedShare(), 0.7);
    advance(112);
    EXPECT_DOUBLE_EQ(chip->selectedShare(), 1.0);
}

TEST_F(PosChipBarsTest, ScreenshotsOfBothPalettesWithSelections)
{
    for (bool dark : {true, false}) {
        container.read(posThemeModeProvider)->set(dark);
        QWidget page;
        page.setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(&page);
        column->setContentsMargins(0, 0, 0, 0);
        // Both bars are children of the page, which deletes them at the end of each turn of the
        // loop.
        auto *cats = new PosCategoriesBar(container, {kFood, kClean, kToys}, true, false, &page);
        auto *brandBar = new PosBrandsBar(container, {u"أحمد"_s, u"ليبتون"_s, u"نسكافيه"_s}, false, &page);
        column->addWidget(cats);
        column->addWidget(brandBar);
        // The selections are set through the providers and not by taps, so the check on the
        // selected chips also shows that the bar follows changes made elsewhere.
        container.read(selectedMultiCategoriesProvider)->set({kFood, kClean});
        container.read(selectedBrandsProvider)->set({u"ليبتون"_s});
        page.resize(900, 124);
        showActive(page);
        // Longer than the 200 ms change, so the picture shows the chips settled.
        advance(250);
        EXPECT_EQ(selected(*cats), (QStringList{kFood, kClean}));
        screenshot(page, dark ? u"pos_chip_bars_dark"_s : u"pos_chip_bars_light"_s);
    }
}

} // namespace
} // namespace norvale::test
