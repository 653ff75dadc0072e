// The bundle grid on a till: active bundles only, the card's summary and tooltip, the details
// dialog's totals, one price on the card, in the dialog and on the cart line, and no reloading
// while nobody asks.

#include "features/pos/presentation/widgets/pos_composite_grid.h"

#include "features/pos/presentation/pos_screen.h"
#include "features/pos/presentation/widgets/composite_details_dialog.h"
#include "features/pos/presentation/widgets/pos_composite_card.h"
#include "features/products/application/composite_product_controller.h"
#include "features/products/data/composite_product_repository.h"
#include "pos_counter_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace norvale::test {
namespace {

// Component i has quantity i + 1 and a unit cost of 500 × (i + 1): a count of 3 gives 1×500,
// 2×1000 and 3×1500. The count may be at most 5, the number of names in the list.
CompositeProduct withComponents(int count)
{
    CompositeProduct c = bundle(u"b"_s + QString::number(count), 10000);
    c.components.clear();
    // The empty fifth name becomes nullopt below, to give a component without a name.
    const QStringList names{u"شاي"_s, u"سكر"_s, u"رز"_s, u"عدس"_s, u""_s};
    for (int i = 0; i < count; ++i)
        c.components.append(CompositeComponent{u"p"_s + QString::number(i), i + 1,
                                               names.at(i).isEmpty() ? std::nullopt : std::optional(names.at(i)),
                                               500.0 * (i + 1), std::nullopt});
    return c;
}

// The summary names at most three components and adds "…" only when more follow. The full list
// shows every one with its quantity, and the nameless fifth appears as "منتج".
TEST(PosCompositeGridTest, TheCardSummarisesFiveComponentsAndNone)
{
    const PosCompositeCard five(withComponents(5), 10000, {}, {});
    EXPECT_EQ(five.componentSummary(), u"5 منتجات: شاي، سكر، رز…"_s);
    EXPECT_EQ(five.componentNames(), u"شاي × 1\nسكر × 2\nرز × 3\nعدس × 4\nمنتج × 5"_s);
    EXPECT_EQ(five.tooltipText(), u"المكونات:\nشاي × 1\nسكر × 2\nرز × 3\nعدس × 4\nمنتج × 5"_s);
    const PosCompositeCard three(withComponents(3), 10000, {}, {});
    EXPECT_EQ(three.componentSummary(), u"3 منتجات: شاي، سكر، رز"_s);

    const PosCompositeCard none(withComponents(0), 0, {}, {});
    EXPECT_EQ(none.componentSummary(), QString());
    EXPECT_EQ(none.componentNames(), QString());
    EXPECT_EQ(none.tooltipText(), u"المكونات:\n"_s);
    EXPECT_EQ(none.findChild<QLabel *>(u"compositeBadge"_s)->text(), u"0 منتجات"_s);
    // With no components the summary label isn't created at all, while the badge still says 0.
    EXPECT_EQ(none.findChild<QLabel *>(u"compositeSummary"_s), nullptr);
}

TEST(PosCompositeGridTest, TheDetailsDialogTotalsTheStoredUnitCostsAndAddsAfterClosing)
{
    CompositeProduct c = withComponents(3);  // 1×500 + 2×1000 + 3×1500
    // Neither name nor cost: it must add nothing to the total of 500 + 2000 + 4500 = 7000, and
    // show as an unknown product costing 0.
    c.components.append(CompositeComponent{u"gone"_s, 2, std::nullopt, std::nullopt, std::nullopt});
    int added = 0;
    bool closedFirst = false;
    CompositeDetailsDialog dialog(c, 7250.4, {}, nullptr);
    // The callback needs the address of the dialog it is passed to, so it captures this pointer by
    // reference and the pointer is filled in after construction.
    CompositeDetailsDialog *shown = nullptr;
    CompositeDetailsDialog adding(c, 7250.4, [&] {
        ++added;
        // True only if the dialog is already hidden when the callback runs, which proves the order
        // of closing and adding.
        closedFirst = shown && !shown->isVisible();
    });
    shown = &adding;
    EXPECT_DOUBLE_EQ(CompositeDetailsDialog::totalCost(c), 7000);
    EXPECT_EQ(dialog.costText(), u"7000 د.ع"_s);
    EXPECT_EQ(dialog.priceText(), u"7250 د.ع"_s);
    EXPECT_EQ(dialog.findChild<QLabel *>(u"compositeTotalCost"_s)->text(), u"7000 د.ع"_s);
    QStringList costs;
    for (QLabel *label : dialog.findChildren<QLabel *>(u"componentCost"_s))
        costs.append(label->text());
    // Each row shows the cost of one unit, not of the line: the second says 1000 although its two
    // units add 2000 to the total.
    EXPECT_EQ(costs, (QStringList{u"500 د.ع"_s, u"1000 د.ع"_s, u"1500 د.ع"_s, u"0 د.ع"_s}));
    bool unknown = false;
    for (QLabel *label : dialog.findChildren<QLabel *>())
        unknown = unknown || label->text() == u"منتج غير معروف"_s;
    EXPECT_TRUE(unknown);

    adding.show();
    QTest::mouseClick(adding.findChild<QPushButton *>(u"compositeDetailsAdd"_s), Qt::LeftButton);
    EXPECT_EQ(added, 1);
    EXPECT_TRUE(closedFirst);
}

class PosCompositeGridOnTillTest : public PosCounterFixture {
protected:
    // The screen holds a pointer to the fixture's container, so it has to go before the base class
    // tears down.
    void TearDown() override
    {
        screen.reset();
        PosCounterFixture::TearDown();
    }
    std::unique_ptr<PosScreen> screen;
};

TEST_F(PosCompositeGridOnTillTest, OnlyActiveBundlesShowAndTheGridAsksForThemOnceUntilRetry)
{
    seedCatalogue();
    auto controller = container().read(compositeProductControllerProvider);
    // The controller hasn't loaded yet, so the grid has a reason to ask, and showing it counts as
    // the first request.
    ASSERT_EQ(controller->state().status, CompositeProductController::State::Status::Loading);
    PosCompositeGrid grid({controller.get(), {}, {}, {}}, shopId);
    grid.resize(1280, 700);
    grid.show();
    EXPECT_EQ(grid.loadsRequested(), 1);
    ASSERT_TRUE(waitUntil([&] { return grid.shown() == PosCompositeGrid::Shown::grid; }));
    EXPECT_EQ(grid.cards().size(), 2);
    // The columns follow the width: 4 at 1280, 3 at 700 and 2 at 390.
    EXPECT_EQ(grid.columns(), 4);
    grid.setScreenWidth(700);
    EXPECT_EQ(grid.columns(), 3);
    grid.setScreenWidth(390);
    EXPECT_EQ(grid.columns(), 2);
    // Refreshing and repainting must not start a load, so the count has to stay at 1 through all
    // five rounds.
    for (int i = 0; i < 5; ++i) {
        grid.refresh();
        grid.repaint();
        drainEvents();
    }
    EXPECT_EQ(grid.loadsRequested(), 1);

    // Deactivate both: the grid says there are none.
    auto repository = container().read(compositeProductRepositoryProvider);
    // Each bundle is a copy, changed and saved through the repository; the grid gets its new list
    // with the retry() below.
    for (CompositeProduct c : controller->state().composites) {
        c.isActive = false;
        ASSERT_TRUE(norvale::waitFor(repository->update(c, shopId)));
    }
    grid.retry();
    EXPECT_EQ(grid.loadsRequested(), 2);
    ASSERT_TRUE(waitUntil([&] { return grid.shown() == PosCompositeGrid::Shown::empty; }));
    EXPECT_TRUE(grid.cards().isEmpty());
    auto *title = grid.findChild<QLabel *>(u"compositeGridTitle"_s);
    bool emptyShown = false;
    // More than one label can carry this name, so the check looks for one that is both visible and
    // has the empty text.
    for (QLabel *label : grid.findChildren<QLabel *>(u"compositeGridTitle"_s))
        emptyShown = emptyShown || (label->isVisible() && label->text() == PosCompositeGrid::kEmptyTitle);
    EXPECT_NE(title, nullptr);
    EXPECT_TRUE(emptyShown);
}

TEST_F(PosCompositeGridOnTillTest, ABundleWithoutAFixedPriceSellsAtItsComponentsPriceOnCardDialogAndLine)
{
    seedCatalogue();
    PosScreen::Services services;
    services.container = &container();
    screen = std::make_unique<PosScreen>(std::move(services));
    screen->resize(1280, 800);
    screen->show();
    // Packages mode is what brings up the bundle grid on the screen. The grid may not exist right
    // away, so the wait checks the pointer before asking what it shows.
    container().read(showPackagesModeProvider)->set(true);
    ASSERT_TRUE(waitUntil([&] {
        return screen->compositeGrid() && screen->compositeGrid()->shown() == PosCompositeGrid::Shown::grid;
    }));
    PosCompositeCard *pantry = nullptr;
    for (PosCompositeCard *card : screen->compositeGrid()->cards())
        if (card->composite().id == u"pantry"_s)
            pantry = card;
    ASSERT_NE(pantry, nullptr);
    // Two teas at 2000 and one sugar at 1500, at retail.
    EXPECT_EQ(pantry->priceText(), u"5,500 د.ع"_s);
    EXPECT_DOUBLE_EQ(screen->bundlePrice(pantry->composite()), 5500);

    // A copy, so the later steps don't depend on the card keeping its bundle.
    const CompositeProduct composite = pantry->composite();
    screen->showBundleDetails(composite);
    auto *dialog = screen->findChild<CompositeDetailsDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->priceText(), u"5500 د.ع"_s);
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"compositeDetailsAdd"_s), Qt::LeftButton);
    ASSERT_EQ(cart().state().items.size(), 1);
    EXPECT_DOUBLE_EQ(cart().state().items.first().unitPrice(), 5500);
    EXPECT_EQ(toastText(screen.get()), u"✅ انضافت باقة باقة المطبخ"_s);
    EXPECT_EQ(AppToast::of(screen.get())->kind(), ToastKind::accent);

    // A click on the card adds to the line the dialog made: quantity 2 at 5500 gives 11000. Its
    // toast carries the price, the dialog's doesn't.
    QTest::mouseClick(pantry, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(cart().state().items.first().quantity, 2);
    EXPECT_DOUBLE_EQ(cart().state().grandTotalIqd(), 11000);
    EXPECT_EQ(toastText(screen.get()), u"✅ انضافت باقة باقة المطبخ - 5,500 د.ع"_s);

    // A bundle whose components are gone is priced at nothing: refused, and said why.
    CompositeProduct empty = composite;
    empty.id = u"hollow"_s;
    empty.name = u"باقة فارغة"_s;
    // The component has a stored cost of 100 but no product behind it. The refusal shows that this
    // cost doesn't stand in for a selling price.
    empty.components = {CompositeComponent{u"missing"_s, 1, u"مفقود"_s, 100.0, std::nullopt}};
    screen->quickAddBundle(empty);
    // Still the one line from before, so the refused bundle left nothing in the cart.
    EXPECT_EQ(cart().state().items.size(), 1);
    EXPECT_EQ(toastText(screen.get()), u"⚠️ حدّد سعر هذه الباقة قبل بيعها: باقة فارغة"_s);
}

} // namespace
} // namespace norvale::test
