/*
 * Checks the screen that manages one product's variants, and the rules behind it. The rules tests
 * call static functions on hand-made variants and need no window. The screen tests write variants
 * through the fixture's till and controller, open the screen on that same controller, and pump the
 * event loop until the area leaves loading. Controller work has to be pumped for, while searches
 * and filter chips must take effect at once, so the tests read the list straight after them.
 * Dialogs open without blocking; the tests fetch them from the screen and answer them in code.
 */
#include "variant_ui_fixture.h"

#include "features/products/application/variant_manager_rules.h"
#include "features/products/presentation/variant_manager_screen.h"
#include "features/products/presentation/widgets/variant_form_dialog.h"
#include "shared/features/feature_gate.h"
#include "shared/widgets/kit_message_dialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <random>

namespace norvale::test {
namespace {

using Rules = VariantManagerRules;

// The name doubles as id, size attribute and SKU suffix, so one string identifies a variant in an
// expectation. The default barcode keeps a variant out of the missing-barcode checks unless a test
// passes its own.
ProductVariant variant(const QString &name, double retail, int stock, bool active = true,
                       std::optional<QString> barcode = u"2000000000015"_s)
{
    ProductVariant v;
    v.id = name;
    v.sku = u"sku-"_s + name;
    v.attributes = {{u"المقاس"_s, name}};
    v.pricesIqd = {{u"retail"_s, retail}};
    v.stock = stock;
    v.isActive = active;
    v.barcode = barcode;
    return v;
}

TEST(VariantManagerRulesTest, StatisticsAndThePriceRange)
{
    // Active stock is 11 + 4 + 20 = 35. M with 4 and XL with 3 are low, while S with 11 sits just
    // above the default limit. The 0 of S and the inactive 99000 are both left out of the prices,
    // and the 15000 that remains prints as a single price, not as a range.
    const QList<ProductVariant> list{variant(u"S"_s, 0, 11), variant(u"M"_s, 15000, 4), variant(u"L"_s, 15000, 20),
                                     variant(u"XL"_s, 99000, 3, false)};
    const Rules::Statistics s = Rules::statistics(list);
    EXPECT_EQ(s.total, 4);
    EXPECT_EQ(s.active, 3);
    EXPECT_EQ(s.activeStock, 35) << "the inactive variant's stock is left out";
    EXPECT_EQ(s.lowStock, 2) << "the inactive low variant counts";
    EXPECT_EQ(Rules::_formatPriceRange(s.activePrices), u"15000 د.ع"_s);
    // The range cuts the fraction off, 12500.9 becoming 12500, whereas the card text in the next
    // test rounds 12500.6 up to 12501.
    EXPECT_EQ(Rules::_formatPriceRange({12500.9, 30000}), u"12500 - 30000 د.ع"_s);
    EXPECT_EQ(Rules::_formatPriceRange({}), QString());
    EXPECT_TRUE(Rules::statistics({variant(u"S"_s, 0, 1)}).activePrices.isEmpty());

    ProductVariant own = variant(u"T"_s, 1, 5);
    // A variant's own threshold replaces the default of 10, and both are inclusive: 5 is low and 6
    // is not, though 6 would be low under the default.
    own.lowStockThreshold = 5;
    EXPECT_TRUE(Rules::isLowStock(own));
    own.stock = 6;
    EXPECT_FALSE(Rules::isLowStock(own));
    EXPECT_TRUE(Rules::isLowStock(variant(u"A"_s, 1, 10)));
    EXPECT_FALSE(Rules::isLowStock(variant(u"A"_s, 1, 11)));
}

TEST(VariantManagerRulesTest, CardTextsFiltersBarcodesAndDuplicates)
{
    ProductVariant v = variant(u"XL"_s, 12500.6, 3);
    EXPECT_EQ(Rules::retailText(v), u"12501 د.ع"_s);
    // There is no wholesale price here, so the wholesale text falls back to the retail 20000. With
    // no prices at all, both texts show 0.
    v.pricesIqd = {{u"retail"_s, 20000}};
    EXPECT_EQ(Rules::wholesaleText(v), u"جملة: 20000 د.ع"_s);
    v.pricesIqd.clear();
    EXPECT_EQ(Rules::retailText(v), u"0 د.ع"_s);
    EXPECT_EQ(Rules::wholesaleText(v), u"جملة: 0 د.ع"_s);

    // The filters split these three differently: XL is active with its own barcode, M is inactive,
    // low and without a barcode, and L is inactive with plenty of stock.
    const QList<ProductVariant> list{variant(u"XL"_s, 1, 50, true, u"2001234567890"_s), variant(u"M"_s, 1, 2, false, std::nullopt),
                                     variant(u"L"_s, 1, 50, false)};
    const auto names = [](const QList<ProductVariant> &l) {
        QStringList out;
        for (const ProductVariant &x : l)
            out.append(x.displayName());
        return out;
    };
    // The search ignores case and accepts a part of the text: 34567 lies inside the barcode
    // 2001234567890, and sku-m finds sku-M. The two flags keep inactive and low-stock variants;
    // set together, both must hold, so L with 50 in stock drops out and M stays.
    EXPECT_EQ(names(Rules::_filterVariants(list, u"xl"_s, false, false)), QStringList{u"XL"_s});
    EXPECT_EQ(names(Rules::_filterVariants(list, u"34567"_s, false, false)), QStringList{u"XL"_s});
    EXPECT_EQ(names(Rules::_filterVariants(list, u"sku-m"_s, false, false)), QStringList{u"M"_s});
    EXPECT_EQ(names(Rules::_filterVariants(list, QString(), true, false)), (QStringList{u"M"_s, u"L"_s}));
    EXPECT_EQ(names(Rules::_filterVariants(list, QString(), true, true)), QStringList{u"M"_s});

    EXPECT_TRUE(Rules::anyLacksBarcode(list));
    EXPECT_TRUE(Rules::lacksBarcode(variant(u"A"_s, 1, 1, true, u"   "_s)));
    EXPECT_FALSE(Rules::anyLacksBarcode({list[0], list[2]}));

    // A copy keeps the stock but drops the id and the barcode, which belong to the source variant.
    // The suffix is added to the source's SKU, or to the word variant when that SKU is empty.
    ProductVariant blank = variant(u"S"_s, 100, 4);
    blank.sku.clear();
    const ProductVariant copy = Rules::duplicateOf(blank);
    EXPECT_EQ(copy.sku, u"variant_copy"_s);
    EXPECT_FALSE(copy.id);
    EXPECT_FALSE(copy.barcode);
    EXPECT_EQ(copy.stock, 4);
    EXPECT_EQ(Rules::duplicateOf(variant(u"S"_s, 1, 1)).sku, u"sku-S_copy"_s);
}

class VariantManagerScreenTest : public VariantUiFixture {
protected:
    // A source left null falls back to the fixture's owner, or to its shop with the feature
    // switched on. The screen is a child of the host window, which deletes it in TearDown. The
    // result of the wait is not checked, so a test that needs the list has to check the state
    // itself.
    VariantManagerScreen *open(CurrentEmployeeSource *employee = nullptr, CurrentShopSource *shop = nullptr)
    {
        VariantManagerServices services;
        services.shop = shop ? shop : &shopSource;
        services.employee = employee ? employee : &owner;
        services.account = &account;
        services.controller = controller;
        services.form.usdRate = 1480;
        auto *screen = new VariantManagerScreen(services, product, kShop, host());
        screen->resize(900, 700);
        screen->show();
        pump([screen] { return screen->areaState() != u"loading"_s; });
        return screen;
    }

    QStringList listedNames(VariantManagerScreen *screen)
    {
        QStringList out;
        for (const ProductVariant &v : screen->listed())
            out.append(v.displayName());
        return out;
    }
};

TEST_F(VariantManagerScreenTest, BehindItsGate)
{
    // This shop has an empty feature map, unlike the fixture's shop, so the gate has to show its
    // fallback.
    ManualShopSource off(ShopState::of(ShopAccess{kShop, kShop, {}, u"IQD"_s}));
    VariantManagerScreen *screen = open(nullptr, &off);
    EXPECT_EQ(screen->gate()->showing(), FeatureGate::Showing::fallback);
    bool found = false;
    // A label can exist while hidden, so the text counts only if it would be visible once the
    // screen is.
    for (QLabel *l : screen->findChildren<QLabel *>())
        found = found || (l->isVisibleTo(screen) && l->text() == u"هذه الميزة غير مفعّلة"_s);
    EXPECT_TRUE(found);
    shoot(screen, u"variant_manager_gate"_s);
}

TEST_F(VariantManagerScreenTest, EmptyListNoResultsAndClearingTheFilters)
{
    VariantManagerScreen *screen = open();
    EXPECT_EQ(screen->areaState(), u"empty"_s);
    shoot(screen, u"variant_manager_empty"_s);
    // With no variants the area must stay empty rather than report no results, as there is nothing
    // a filter could have hidden. The second click below switches the filter off again before
    // variants are added.
    screen->inactiveChip()->click();
    EXPECT_EQ(screen->areaState(), u"empty"_s) << "no variant at all, whatever the filters";
    screen->inactiveChip()->click();

    ProductVariant xl = sized(u"XL"_s, 40);
    xl.barcode = u"2001234567890"_s;
    // The screen is already open here, so the new variants must reach it through the shared
    // controller.
    added(xl);
    added(sized(u"M"_s, 2));
    pump([screen] { return screen->areaState() == u"list"_s; });
    EXPECT_EQ(screen->listed().size(), 2);
    QTest::keyClicks(screen->searchField(), u"xl"_s);
    EXPECT_EQ(listedNames(screen), QStringList{u"XL"_s});
    screen->searchField()->setText(u"zzz"_s);
    EXPECT_EQ(screen->areaState(), u"noResults"_s);
    shoot(screen, u"variant_manager_no_results"_s);
    // This puts a second filter beside the search text, so that clearing has to reset both.
    screen->lowStockChip()->click();
    auto *clear = screen->findChild<QPushButton *>(u"clearFilters"_s);
    ASSERT_TRUE(clear);
    clear->click();
    EXPECT_EQ(screen->areaState(), u"list"_s);
    EXPECT_TRUE(screen->searchField()->text().isEmpty());
    EXPECT_FALSE(screen->lowStockChip()->isChecked());
    EXPECT_EQ(screen->listed().size(), 2);
    // The figures are total 2, active 2, active stock 40 + 2 = 42, and one low variant, M.
    EXPECT_EQ(screen->statisticFigures(), (QStringList{u"2"_s, u"2"_s, u"42"_s, u"1"_s}));
    EXPECT_EQ(screen->priceRangeLabel()->text(), u"نطاق السعر: 15000 د.ع"_s);
}

TEST_F(VariantManagerScreenTest, TheBackfillActionGoesOnceEveryBarcodeIsSet)
{
    VariantManagerScreen *screen = open();
    added(sized(u"M"_s));
    pump([screen] { return screen->areaState() == u"list"_s; });
    EXPECT_FALSE(screen->actionButton(u"توليد باركود للناقص"_s)) << "the controller gave it a barcode";

    // Adding fills in a barcode, so a missing one can only be set up here by an update, which
    // leaves the spaces as they were given.
    ProductVariant spaces = stored(*controller->state().variants.value(0).id);
    spaces.barcode = u"   "_s;
    ASSERT_TRUE(till.run(controller->updateVariant(productId, kShop, spaces)));
    pump([screen] { return screen->areaState() == u"list"_s; });
    ASSERT_TRUE(screen->actionButton(u"توليد باركود للناقص"_s)) << "a barcode of spaces is missing";

    screen->_backfillBarcodes();
    auto *confirm = qobject_cast<KitMessageDialog *>(screen->openDialog());
    ASSERT_TRUE(confirm);
    // Button 1 is the one that confirms. The wait also asks for the list state, so that an action
    // absent for want of a list is not taken for a finished backfill.
    confirm->buttons().value(1)->click();
    pump([&] { return screen->areaState() == u"list"_s && !screen->actionButton(u"توليد باركود للناقص"_s); });
    EXPECT_FALSE(screen->actionButton(u"توليد باركود للناقص"_s));
    EXPECT_FALSE(Rules::lacksBarcode(controller->state().variants.value(0)));
}

TEST_F(VariantManagerScreenTest, DeletingAsksAndNeverDeletesStock)
{
    const ProductVariant withStock = added(sized(u"M"_s, 3));
    const ProductVariant empty = added(sized(u"L"_s, 0));
    VariantManagerScreen *screen = open();

    screen->_confirmDelete(withStock);
    EXPECT_FALSE(screen->openDialog()) << "a variant with stock is refused before any question";
    EXPECT_EQ(till.machine.local->getProductVariants(kShop, productId).size(), 2);

    screen->_confirmDelete(empty);
    auto *confirm = qobject_cast<KitMessageDialog *>(screen->openDialog());
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text(), u"هل تريد حذف المتغير \"L\"؟"_s);
    confirm->reject();
    // The condition never holds, so this is a fixed wait of 50 rounds, or 250 ms on the till's
    // clock. It gives a deletion started by mistake time to reach the store before the count is
    // read.
    pump([] { return false; }, 50);
    EXPECT_EQ(till.machine.local->getProductVariants(kShop, productId).size(), 2) << "closing the question deletes nothing";

    screen->_confirmDelete(empty);
    confirm = qobject_cast<KitMessageDialog *>(screen->openDialog());
    ASSERT_TRUE(confirm);
    confirm->buttons().value(1)->click();
    EXPECT_TRUE(pump([&] { return till.machine.local->getProductVariants(kShop, productId).size() == 1; }));
}

TEST_F(VariantManagerScreenTest, AnotherProductLoadedElsewhereLeavesThisProductsList)
{
    added(sized(u"M"_s));
    added(sized(u"L"_s));
    const QString other = seedParent(till);
    // This goes through the same controller, whose state covers one product at a time, so opening
    // the screen afterwards must bring it back to the screen's own product.
    ASSERT_EQ(till.run(controller->addVariants(other, kShop, {sized(u"XXL"_s)})).createdCount(), 1);
    VariantManagerScreen *screen = open();
    ASSERT_TRUE(pump([&] { return screen->areaState() == u"list"_s && screen->listed().size() == 2; }));

    // Another screen reads product Q through the one shared controller.
    till.run(controller->loadVariants(other, kShop));
    // Waiting for the list state alone could succeed too early. The controller must also belong to
    // this product again, which shows that the screen asked for its own variants anew.
    EXPECT_TRUE(pump([&] {
        return controller->state().belongsTo(productId, kShop) && screen->areaState() == u"list"_s;
    }));
    // Sorted because the test is about which variants are listed, not their order.
    QStringList names = listedNames(screen);
    names.sort();
    EXPECT_EQ(names, (QStringList{u"L"_s, u"M"_s})) << "never Q's variants under P's name";
}

TEST_F(VariantManagerScreenTest, ACashierSeesTheListWithoutWrites)
{
    added(sized(u"M"_s));
    // The services are built by hand because open() passes the fixture's account, whose id is the
    // shop's, and this test needs a different one.
    ManualEmployeeSource cashier(EmployeeState::withRole(u"Cashier"_s, kShop));
    ManualAccountSource stranger(u"emp1"_s);
    VariantManagerServices services;
    services.shop = &shopSource;
    services.employee = &cashier;
    services.account = &stranger;
    services.controller = controller;
    auto *screen = new VariantManagerScreen(services, product, kShop, host());
    screen->show();
    pump([screen] { return screen->areaState() == u"list"_s; });
    EXPECT_EQ(screen->listed().size(), 1);
    EXPECT_FALSE(screen->actionButton(u"إضافة متغير"_s));
    EXPECT_FALSE(screen->actionButton(u"قوالب سريعة"_s));
    // The handler is called directly because a missing button does not prove that the action
    // behind it refuses this role.
    screen->_showVariantDialog();
    EXPECT_FALSE(screen->openDialog());
    screen->_confirmDelete(controller->state().variants.value(0));
    EXPECT_FALSE(screen->openDialog());
}

TEST_F(VariantManagerScreenTest, ADuplicateProposesACopySku)
{
    ProductVariant blank = sized(u"M"_s, 2);
    // The SKU must still be blank after saving for the dialog to propose variant_copy. The dialog
    // is not in editing mode, since a copy is a new variant and must not overwrite its source.
    blank.sku.clear();
    const ProductVariant made = added(blank);
    VariantManagerScreen *screen = open();
    screen->_duplicateVariant(made);
    auto *dialog = qobject_cast<VariantFormDialog *>(screen->openDialog());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->skuField()->text(), u"variant_copy"_s);
    EXPECT_FALSE(dialog->isEditing());
}

TEST_F(VariantManagerScreenTest, CardsFollowTheScroll)
{
    QList<ProductVariant> many;
    for (int i = 0; i < 100; ++i)
        many.append(sized(u"N"_s + QString::number(i)));
    ASSERT_EQ(till.run(controller->addVariants(productId, kShop, many)).createdCount(), 100);
    VariantManagerScreen *screen = open();
    ASSERT_TRUE(pump([&] { return screen->areaState() == u"list"_s; }));
    EXPECT_EQ(screen->listed().size(), 100);
    // All 100 variants are listed, but cards are built in batches, so the list and the card count
    // are checked apart.
    EXPECT_EQ(screen->builtCards(), VariantManagerScreen::kCardBatch);
    // QScrollArea places its widget inside a viewport, so the scroll area is the list's
    // grandparent.
    auto *area = screen->listArea()->parentWidget()->parentWidget();
    auto *scroll = qobject_cast<QScrollArea *>(area);
    ASSERT_TRUE(scroll);
    // The layout needs these rounds to settle. Before that the scroll bar's maximum may still be
    // 0, and setting the value would then move nothing and request no batch.
    pump([] { return false; }, 20);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    EXPECT_EQ(screen->builtCards(), 2 * VariantManagerScreen::kCardBatch);
    // The search is narrower than a batch, so the card count must drop to the 11 matches instead
    // of staying at two batches.
    screen->searchField()->setText(u"n9"_s);
    EXPECT_EQ(screen->listed().size(), 11) << "N9 and N90 to N99";
    EXPECT_EQ(screen->builtCards(), 11);
}

// Cards kept from one list to the next show what new cards would: through a run of searches and
// filters the list holds, in order, the first listed variants, each card once, with its own
// variant's name and stock, and no card of an earlier list shows; a changed variant is drawn anew.
TEST_F(VariantManagerScreenTest, KeptCardsAnswerAsNewCardsThroughSearchesAndFilters)
{
    QList<ProductVariant> many;
    // Stock cycles through 0 to 6 and every fifth variant is inactive, 12 of 60, so neighbouring
    // cards differ and a card kept for the wrong variant is likely to show.
    for (int i = 0; i < 60; ++i) {
        ProductVariant v = sized(u"N"_s + QString::number(i), i % 7);
        v.isActive = i % 5 != 0;
        many.append(v);
    }
    ASSERT_EQ(till.run(controller->addVariants(productId, kShop, many)).createdCount(), 60);
    VariantManagerScreen *screen = open();
    ASSERT_TRUE(pump([&] { return screen->areaState() == u"list"_s; }));
    // Reads the cards from the layout, because the order of child widgets need not be the order on
    // screen. Layout items without a widget are skipped.
    const auto cardsInOrder = [&] {
        QList<QWidget *> out;
        QLayout *column = screen->listArea()->layout();
        for (int i = 0; i < column->count(); ++i)
            if (QWidget *w = column->itemAt(i)->widget())
                out.append(w);
        return out;
    };
    // A failed ASSERT leaves only this lambda, so the run carries on and the step text tells which
    // step broke.
    const auto check = [&](const std::string &step) {
        if (screen->areaState() != u"list"_s) {
            EXPECT_TRUE(screen->listed().isEmpty()) << step;
            return;
        }
        const QList<QWidget *> cards = cardsInOrder();
        ASSERT_EQ(cards.size(), screen->builtCards()) << step;
        // Fewer cards than variants is valid, since later batches wait for a scroll. More would
        // mean that cards were left over.
        ASSERT_LE(cards.size(), screen->listed().size()) << step;
        QSet<QWidget *> seen;
        for (qsizetype i = 0; i < cards.size(); ++i) {
            const ProductVariant &v = screen->listed()[i];
            EXPECT_FALSE(seen.contains(cards[i])) << step;
            seen.insert(cards[i]);
            EXPECT_TRUE(cards[i]->isVisibleTo(screen)) << step;
            EXPECT_EQ(cards[i]->findChild<QLabel *>(u"variantName"_s)->text(), v.displayName()) << step;
            EXPECT_TRUE(cards[i]->findChild<QLabel *>(u"variantStock"_s)->text().endsWith(QString::number(v.stock))) << step;
        }
        // A card taken out of the layout can remain a visible child of the list area. The layout
        // walk above would miss it, so visible cards are counted among the children too.
        int shown = 0;
        for (QWidget *w : screen->listArea()->findChildren<QWidget *>(u"variantCard"_s, Qt::FindDirectChildrenOnly))
            shown += w->isVisibleTo(screen) ? 1 : 0;
        EXPECT_EQ(shown, cards.size()) << step << ": no card of an earlier list still shows";
    };
    // A fixed run drawn once from a seeded generator: narrowing, widening, no result, and back.
    std::mt19937 random(7);
    // The empty text lists everything, n12 leaves N12 alone, n5 leaves N5 and N50 to N59, and zz
    // matches nothing. The jumps between them make the list shrink, grow and vanish.
    const QStringList texts{u""_s, u"n"_s, u"n1"_s, u"n12"_s, u"n5"_s, u"zz"_s, u"3"_s};
    for (int step = 0; step < 40; ++step) {
        // Two of the five cases toggle a chip and the other three set a text. Chips stay as they
        // were left, so filters pile up from step to step.
        switch (random() % 5) {
        case 0:
            screen->inactiveChip()->click();
            break;
        case 1:
            screen->lowStockChip()->click();
            break;
        default:
            screen->searchField()->setText(texts[random() % texts.size()]);
        }
        check("step " + std::to_string(step));
    }
    screen->clearFilters();
    check("cleared");

    // A stock changed through the controller is shown on the variant's card.
    ProductVariant first = screen->listed().first();
    // The stocks above end at 6, so a label ending in 77 cannot be left over from before the
    // change.
    first.stock = 77;
    ASSERT_TRUE(till.run(controller->updateVariant(productId, kShop, first)));
    ASSERT_TRUE(pump([&] { return screen->areaState() == u"list"_s && screen->listed().first().stock == 77; }));
    check("after the change");
    EXPECT_TRUE(cardsInOrder().first()->findChild<QLabel *>(u"variantStock"_s)->text().endsWith(u"77"_s));
    // Narrowing and widening again without a wait checks that the changed card does not come back
    // with its old stock.
    screen->searchField()->setText(u"n1"_s);
    screen->searchField()->setText(QString());
    check("back from a search");
    shoot(screen, u"variant_manager_list_wide"_s);
    // Repeats the round trip at a narrow width, with some rounds first for the layout to follow
    // the resize.
    screen->resize(390, 800);
    pump([] { return false; }, 20);
    screen->searchField()->setText(u"n2"_s);
    screen->searchField()->setText(QString());
    check("narrow");
    shoot(screen, u"variant_manager_list_390"_s);
}

// A tall window whose first batch of cards does not reach its bottom gets the next batches at
// once, since no scroll would ask for them.
TEST_F(VariantManagerScreenTest, ATallWindowIsFilledWithCards)
{
    QList<ProductVariant> many;
    for (int i = 0; i < 100; ++i)
        many.append(sized(u"T"_s + QString::number(i)));
    ASSERT_EQ(till.run(controller->addVariants(productId, kShop, many)).createdCount(), 100);
    VariantManagerScreen *screen = open();
    screen->resize(900, 4000);
    ASSERT_TRUE(pump([&] { return screen->areaState() == u"list"_s; }));
    // Each new batch changes the height of the list, so several rounds are allowed for the filling
    // to come to rest.
    pump([] { return false; }, 40);
    auto *scroll = qobject_cast<QScrollArea *>(screen->listArea()->parentWidget()->parentWidget());
    ASSERT_TRUE(scroll);
    EXPECT_GT(screen->builtCards(), VariantManagerScreen::kCardBatch);
    // Once the scroll bar has a range, scrolling can ask for the rest. Without one, the variants
    // not yet built could never be reached, unless all 100 are there.
    EXPECT_TRUE(screen->builtCards() == 100 || scroll->verticalScrollBar()->maximum() > 0)
        << "the cards reach past the bottom, or all of them are there";
}

TEST_F(VariantManagerScreenTest, ComingBackToTheForegroundReadsItsOwnProductAgain)
{
    added(sized(u"M"_s));
    VariantManagerScreen *screen = open();
    ASSERT_TRUE(pump([&] { return screen->areaState() == u"list"_s && screen->listed().size() == 1; }));
    const QString other = seedParent(till);
    // Written behind the controller's back, as a sync from another till would.
    ASSERT_TRUE(till.run(till.variants->addVariant(productId, kShop, sized(u"L"_s))));
    ASSERT_TRUE(till.run(till.variants->addVariant(other, kShop, sized(u"XS"_s))));
    // The writes bypassed the controller, so the open screen cannot know of them yet. This makes
    // the later count of 2 proof of a fresh read.
    EXPECT_EQ(screen->listed().size(), 1);
    // Emits the application's own signal by hand, so the test does not depend on the platform
    // giving the window focus. The direct connection delivers it within this call.
    QMetaObject::invokeMethod(qGuiApp, "applicationStateChanged", Qt::DirectConnection,
                              Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
    // M and L make 2. The XS written to the other product must not be counted.
    EXPECT_TRUE(pump([&] { return screen->areaState() == u"list"_s && screen->listed().size() == 2; }));
    EXPECT_TRUE(controller->state().belongsTo(productId, kShop));
}

} // namespace
} // namespace norvale::test
