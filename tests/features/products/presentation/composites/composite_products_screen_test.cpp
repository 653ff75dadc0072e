/*
 * Drives the bundle list of CompositeProductsScreen through its widgets and checks what a shop
 * sees: prices, availability, search, filters, switching off, deletion, access rights and the
 * feature gate. Bundles seeded before open() arrive with the screen's first load, while a later
 * change needs a new load to show. The helpers then read cards, counters and the details sheet by
 * object name, so those names and the "bundleId" property are a contract between screen and tests.
 * The shared controller carries switches that hold, fail or throw a write, and counts the writes
 * it receives. The shared clock decides when a typed search takes effect, so a test must advance
 * it before expecting filtered cards.
 */
#include "composite_screen_machine.h"

#include "features/dashboard/wiring/app_drawer_screens.h"
#include "features/products/application/catalogue_providers.h"
#include "features/products/presentation/composites/composite_manager_screen.h"
#include "features/products/presentation/composites/composite_products_screen.h"
#include "features/products/presentation/composites/composite_variant_stocks.h"
#include "shared/features/feature_gate.h"
#include "shared/features/unauthorized_screen.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/kit_message_dialog.h"
#include "shared/widgets/tavo_kanban_counter.h"
#include "features/employees/application/current_employee.h"
#include "features/products/data/product_local_records.h"

#include "support/screen_walker.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <random>

namespace norvale::test {
namespace {

// Types text as a keyboard does (QTest's key clicks know only ASCII).
void type(QWidget *widget, const QString &text)
{
    // A line edit inserts the text an event carries, so Key_unknown is enough for Arabic letters.
    // The loop goes by UTF-16 unit, so a character outside the basic plane would go out as two
    // events.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Adds to the machine the means to open the list and to read it as text. The readers take a null
// card and answer with a fallback, so a lookup that finds nothing shows up as a failed comparison
// instead of a crash.
class CompositeProductsScreenTest : public CompositeScreenMachine {
protected:
    CompositeProductsScreen *open()
    {
        auto *screen = new CompositeProductsScreen(container());
        navigator->push(screen);
        // Both halves are needed: before the first load begins, the status alone could already
        // read as not Loading. The result is not asserted, so a load that never ends shows in the
        // calling test's own expectations.
        waitFor([&] { return screen->loadCount() > 0 && controller->state().status != CompositeProductController::State::Status::Loading; });
        settle(100);
        return screen;
    }
    // Waits until the list has stopped drawing itself again (the catalogue's stream and the
    // bundles' load each redraw it once they answer).
    void quiet(CompositeProductsScreen *screen)
    {
        // The count goes up with each redrawn signal, and the loop below compares it from one
        // pause to the next.
        int draws = 0;
        const QMetaObject::Connection counting =
            QObject::connect(screen, &CompositeProductsScreen::redrawn, screen, [&draws] { ++draws; });
        // Starts at a value no count can have, so the loop runs at least once even when nothing
        // has been drawn yet.
        int seen = -1;
        // Ends after the first pause without a redraw. If two redraws come in round 0, seen is 0
        // and draws 2, so round 1 notes 2, waits again and stops if the count is still 2. The
        // limit of 20 rounds keeps a list that redraws without end from hanging the test.
        for (int round = 0; round < 20 && seen != draws; ++round) {
            seen = draws;
            settle(150);
        }
        // The lambda holds a reference to the local draws, so a redraw after the return would
        // write to a variable that no longer exists.
        QObject::disconnect(counting);
    }
    // Finds cards that have been made, not bundles that exist: one further down a long list gives
    // null until the list is scrolled to it. A pointer from here should not be kept across a
    // reload, which may replace the card.
    QWidget *cardOf(CompositeProductsScreen *screen, const QString &id)
    {
        for (QWidget *card : screen->cards())
            if (card->property("bundleId").toString() == id)
                return card;
        return nullptr;
    }
    static QString textIn(QWidget *card, const QString &name)
    {
        auto *l = card ? card->findChild<QLabel *>(name) : nullptr;
        return l ? l->text() : u"<none>"_s;
    }
    // A missing label gives an empty style, in which no colour is found. A check that a colour is
    // absent therefore says something only next to a check of the label's text.
    static QString styleIn(QWidget *card, const QString &name)
    {
        auto *l = card ? card->findChild<QLabel *>(name) : nullptr;
        return l ? l->styleSheet() : QString();
    }
    static QString stat(CompositeProductsScreen *screen, const char *key)
    {
        auto *tile = screen->statsRow()
                         ? screen->statsRow()->findChild<TavoKanbanCounter *>(u"compositeStat_"_s + QString::fromUtf8(key))
                         : nullptr;
        return tile ? tile->valueLabel()->text() : u"<none>"_s;
    }
    // Follows the order of cards(), so a comparison with a list checks order as well as content.
    QStringList shownNames(CompositeProductsScreen *screen)
    {
        QStringList names;
        for (QWidget *card : screen->cards())
            names.append(textIn(card, u"compositeCardName"_s));
        return names;
    }
    // The sheet is a window of its own, so it is looked up among the application's top-level
    // widgets and not under the screen. Visibility is part of the test because a closed sheet may
    // still exist for a while.
    FormBottomSheet *detailsSheet()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *s = qobject_cast<FormBottomSheet *>(w); s && s->isVisible() && s->objectName() == u"compositeDetailsSheet"_s)
                return s;
        return nullptr;
    }
    // Returns once the sheet is up and has had time to settle. A failed ASSERT leaves this helper
    // but not the test that called it, as GoogleTest returns from the current function only.
    void tapCard(QWidget *card)
    {
        ASSERT_NE(card, nullptr);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
        ASSERT_TRUE(waitFor([&] { return detailsSheet() != nullptr; }, 5000));
        settle(100);
    }
    // Looks the sheet up at the moment of the press, so a pointer from an earlier opening is never
    // used.
    void pressInSheet(const QString &name)
    {
        FormBottomSheet *sheet = detailsSheet();
        ASSERT_NE(sheet, nullptr);
        auto *button = sheet->findChild<QPushButton *>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

// Checks each pricing rule and its edge cases in one table, one bundle per row, and then the
// totals over all of them.
TEST_F(CompositeProductsScreenTest, TheCardsShowEachBundlesFiguresAndAvailability)
{
    // After the name come stock, price and cost. Two of this and one of the next sell for 2 ×
    // 1,000 + 500 = 2,500 and cost 2 × 600 + 200 = 1,400, which leaves 1,100 or 44.0%. With 10 off
    // in a hundred the price is 2,250, the profit 850 and the margin 37.8%. Seven in stock make
    // three pairs, fewer than the five of the other, so 3 bundles are available.
    const Product a = seed(u"شاي"_s, 7, 1000, 600);
    const Product b = seed(u"سكر"_s, 5, 500, 200);
    const Product empty = seed(u"هيل"_s, 0, 300, 100);
    // The bundle with the large variant sells for 40,000 against the product's cost of 18,000,
    // which gives 55.0%. A cost of 17,000, the figure passed with the variant, would give 57.5%.
    const Product shirt = seed(u"قميص"_s, 0, 30000, 18000, true);
    const ProductVariant large = seedVariant(shirt, u"كبير"_s, 4, 17000);
    seedVariant(shirt, u"وسط"_s, 10, 17000);
    // The product's own figure reads 0, as a product with variants often does.
    Product shown = *ProductLocalRecords(*machine.local).getProduct(ownerUid, *shirt.id);
    // With the product itself at 0, an available count of 4 can come from nowhere but the variant
    // that the line names.
    shown.stock = 0;
    ProductLocalRecords(*machine.local).saveProduct(ownerUid, shown);
    // Sits exactly on a limit: a profit of 200 on 1,000 is 20.0%, which still has the lower margin
    // colour, while the profit itself is green.
    const Product cheap = seed(u"كيس"_s, 50, 1000, 800);
    // Price and cost are equal, so the profit is 0 and takes the red colour: green needs a profit
    // above zero.
    const Product even = seed(u"علبة"_s, 50, 700, 700);
    // A component whose product is not stored adds neither price nor cost, so the bundle keeps the
    // 1,000 and 40.0% of its other line. It does bring availability down to 0.
    Product gone = a;
    gone.id = u"no-such-product"_s;
    // Holds what a card must show for each bundle. The last row is a fixed bundle without a price:
    // it sells for 0 at a cost of 600, so the profit is red, and the margin reads 0.0% because
    // there is no price to divide by. The bundle without components has 0 available, not an
    // unlimited number.
    const struct {
        const char *name;
        CompositeProduct bundle;
        QString price;
        QString available;
        bool availableRed;
        QString margin;
        QString marginColour;
        QString profitColour;
    } rows[] = {
        {"fixed", seedBundle(u"ثابتة"_s, CompositePricingType::FIXED, {line(a, 1)}, 15000), u"15,000"_s, u"7"_s, false,
         u"96.0%"_s, u"#1b5e20"_s, u"#1b5e20"_s},
        {"sum", seedBundle(u"مجموع"_s, CompositePricingType::SUM, {line(a, 2), line(b, 1)}), u"2,500"_s, u"3"_s, false,
         u"44.0%"_s, u"#1b5e20"_s, u"#1b5e20"_s},
        {"discounted", seedBundle(u"مخفضة"_s, CompositePricingType::DISCOUNTED, {line(a, 2), line(b, 1)}, std::nullopt, 10),
         u"2,250"_s, u"3"_s, false, u"37.8%"_s, u"#1b5e20"_s, u"#1b5e20"_s},
        {"stock 0", seedBundle(u"هيل وشاي"_s, CompositePricingType::SUM, {line(a, 1), line(empty, 1)}), u"1,300"_s, u"0"_s,
         true, u"46.2%"_s, u"#1b5e20"_s, u"#1b5e20"_s},
        {"missing", seedBundle(u"ناقصة"_s, CompositePricingType::SUM, {line(a, 1), line(gone, 1)}), u"1,000"_s, u"0"_s, true,
         u"40.0%"_s, u"#1b5e20"_s, u"#1b5e20"_s},
        {"no component", seedBundle(u"فارغة"_s, CompositePricingType::SUM, {}), u"0"_s, u"0"_s, true, u"0.0%"_s,
         u"#bf360c"_s, u"#b71c1c"_s},
        {"variant", seedBundle(u"قميص كبير"_s, CompositePricingType::FIXED, {line(shirt, 1, large.id)}, 40000), u"40,000"_s,
         u"4"_s, false, u"55.0%"_s, u"#1b5e20"_s, u"#1b5e20"_s},
        {"margin 20", seedBundle(u"عشرين"_s, CompositePricingType::SUM, {line(cheap, 1)}), u"1,000"_s, u"50"_s, false,
         u"20.0%"_s, u"#bf360c"_s, u"#1b5e20"_s},
        {"profit 0", seedBundle(u"بلا ربح"_s, CompositePricingType::SUM, {line(even, 1)}), u"700"_s, u"50"_s, false,
         u"0.0%"_s, u"#bf360c"_s, u"#b71c1c"_s},
        {"priced 0", seedBundle(u"مجانية"_s, CompositePricingType::FIXED, {line(a, 1)}), u"0"_s, u"7"_s, false, u"0.0%"_s,
         u"#bf360c"_s, u"#b71c1c"_s},
    };
    CompositeProductsScreen *screen = open();
    // Variant stocks are read apart from the bundles and may answer later. Without this wait the
    // variant row could be compared before its 4 has arrived.
    waitFor([&] { return !screen->variantStocks()->isLoading(); });
    drain();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Relies on all ten bundles fitting into the first batch of cards, as nothing here
        // scrolls.
        QWidget *card = cardOf(screen, row.bundle.id);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(textIn(card, u"compositeFigure_price"_s), row.price);
        EXPECT_EQ(textIn(card, u"compositeCardAvailableCount"_s), row.available);
        EXPECT_EQ(styleIn(card, u"compositeCardAvailableCount"_s).contains(u"#b71c1c"_s), row.availableRed);
        EXPECT_EQ(textIn(card, u"compositeFigure_margin"_s), row.margin);
        EXPECT_TRUE(styleIn(card, u"compositeFigure_margin"_s).contains(row.marginColour))
            << styleIn(card, u"compositeFigure_margin"_s).toStdString();
        EXPECT_TRUE(styleIn(card, u"compositeFigure_profit"_s).contains(row.profitColour))
            << styleIn(card, u"compositeFigure_profit"_s).toStdString();
    }
    // The variant line's product shows 0 itself: the variant's own 4 count.
    EXPECT_EQ(screen->_stockMap().value(*shirt.id), 0);
    // The stock map holds products and variants side by side, each under its own id.
    EXPECT_EQ(screen->_stockMap().value(*large.id), 4);
    EXPECT_EQ(stat(screen, "total"), u"10"_s);
    // The value is the sum of one price per bundle, 63,750 here, not multiplied by the number
    // available. The bundle priced 0 adds nothing and is left out of the sum.
    EXPECT_EQ(stat(screen, "value"), CompositeProductsScreen::formatAmount(15000 + 2500 + 2250 + 1300 + 1000 + 0 + 40000 + 1000 + 700));
    EXPECT_EQ(textIn(cardOf(screen, rows[0].bundle.id), u"compositeCardType"_s), u"ثابت"_s);
    EXPECT_EQ(textIn(cardOf(screen, rows[1].bundle.id), u"compositeCardType"_s), u"مجموع"_s);
    EXPECT_EQ(textIn(cardOf(screen, rows[2].bundle.id), u"compositeCardType"_s), u"مخفّض"_s);
}

// Covers the limit on chips and a component whose product cannot be found.
TEST_F(CompositeProductsScreenTest, SixComponentsShowFourChipsAndTheRestCounted)
{
    QList<CompositeComponent> lines;
    // Each line's quantity equals its number, so a chip with the wrong quantity or out of order is
    // noticed.
    for (int i = 1; i <= 6; ++i)
        lines.append(line(seed(u"مادة %1"_s.arg(i), 10, 1000, 500), i));
    // The quantity is left at its default, which the chip shows as ×1.
    CompositeComponent unknown;
    unknown.componentProductId = u"gone"_s;
    const CompositeProduct six = seedBundle(u"ستة"_s, CompositePricingType::SUM, lines);
    const CompositeProduct lost = seedBundle(u"مفقودة"_s, CompositePricingType::SUM, {unknown});
    CompositeProductsScreen *screen = open();
    QWidget *card = cardOf(screen, six.id);
    ASSERT_NE(card, nullptr);
    QStringList chips;
    for (QLabel *chip : card->findChildren<QLabel *>(u"compositeCardChip"_s))
        chips.append(chip->text());
    EXPECT_EQ(chips, (QStringList{u"مادة 1 ×1"_s, u"مادة 2 ×2"_s, u"مادة 3 ×3"_s, u"مادة 4 ×4"_s}));
    EXPECT_EQ(textIn(card, u"compositeCardMore"_s), u"+2 أخرى"_s);
    EXPECT_EQ(textIn(cardOf(screen, lost.id), u"compositeCardChip"_s), u"غير معروف ×1"_s);
    EXPECT_EQ(textIn(cardOf(screen, lost.id), u"compositeCardMore"_s), u"<none>"_s);
}

// Covers the wait after typing, the reach of the search into descriptions, and the counters, which
// ignore both search and filter.
TEST_F(CompositeProductsScreenTest, SearchWaitsForTheTypingToStopAndTheFiguresCountEveryBundle)
{
    const Product a = seed(u"شاي"_s, 7, 1000, 600);
    seedBundle(u"Breakfast Box"_s, CompositePricingType::SUM, {line(a, 1)});
    // This bundle is inactive and has the searched word in its description but not in its name.
    // Search and the "active" filter together therefore leave nothing.
    seedBundle(u"عيد"_s, CompositePricingType::FIXED, {line(a, 1)}, 5000, std::nullopt, false, u"hamper for eid"_s);
    seedBundle(u"رمضان"_s, CompositePricingType::FIXED, {line(a, 1)}, 9000);
    CompositeProductsScreen *screen = open();
    ASSERT_EQ(screen->cards().size(), 3);

    type(screen->searchField(), u"EID"_s);
    drain(50);
    EXPECT_EQ(screen->cards().size(), 3) << "nothing is filtered before the typing stops";
    // The wait runs on the test's clock, not on real time: 299 ms leave the list whole, and the 2
    // ms more below bring it to 301, when the filter applies.
    clock.advance(std::chrono::milliseconds(299));
    drain(50);
    EXPECT_EQ(screen->cards().size(), 3);
    clock.advance(std::chrono::milliseconds(2));
    drain(50);
    EXPECT_EQ(shownNames(screen), QStringList{u"عيد"_s}) << "capitals find the description in small letters";
    EXPECT_EQ(stat(screen, "total"), u"3"_s);
    EXPECT_EQ(stat(screen, "active"), u"2"_s);
    EXPECT_EQ(stat(screen, "inactive"), u"1"_s);

    screen->setStatusFilter(u"active"_s);
    EXPECT_NE(screen->listArea()->objectName(), u"compositeProductsEmpty"_s);
    // No match and no bundles are different states with different pages, and this one offers a
    // button to clear the filters.
    ASSERT_EQ(screen->listArea()->objectName(), u"compositeProductsNoResults"_s);
    EXPECT_EQ(stat(screen, "total"), u"3"_s) << "the figures count every bundle under a filter and a search";
    auto *clear = screen->listArea()->findChild<QPushButton *>(u"compositeProductsClearFilters"_s);
    ASSERT_NE(clear, nullptr);
    // Clearing takes effect without advancing the clock and resets both the typed text and the
    // status filter.
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(screen->cards().size(), 3);
    EXPECT_TRUE(screen->searchField()->text().isEmpty());
    EXPECT_EQ(screen->statusFilter(), u"all"_s);

    screen->setStatusFilter(u"inactive"_s);
    EXPECT_EQ(shownNames(screen), QStringList{u"عيد"_s});
    screen->setStatusFilter(u"all"_s);
    // The field was emptied by the clearing above, so the search is just "box" and not the earlier
    // word with more letters.
    type(screen->searchField(), u"box"_s);
    clock.advance(std::chrono::milliseconds(301));
    drain(50);
    EXPECT_EQ(shownNames(screen), QStringList{u"Breakfast Box"_s});
}

TEST_F(CompositeProductsScreenTest, AShopWithoutBundlesShowsZerosAndTheEmptyState)
{
    CompositeProductsScreen *screen = open();
    for (const char *key : {"total", "active", "inactive", "value"})
        EXPECT_EQ(stat(screen, key), u"0"_s) << key;
    EXPECT_EQ(screen->listArea()->objectName(), u"compositeProductsEmpty"_s);
    EXPECT_TRUE(screen->newButton()->isVisible());
}

TEST_F(CompositeProductsScreenTest, ATillsSearchNarrowsNeitherTheFiguresNorTheNames)
{
    const Product a = seed(u"شاي"_s, 7, 1000, 600);
    const Product b = seed(u"سكر"_s, 5, 500, 200);
    const CompositeProduct sum = seedBundle(u"فطور"_s, CompositePricingType::SUM, {line(a, 2), line(b, 1)});
    // This search belongs to the till and matches neither product. If the list took its products
    // through it, the components would be unknown, the price would drop to 0 and the chip would
    // lose its name.
    container().read(posSearchQueryProvider)->setText(u"قهوة"_s);
    CompositeProductsScreen *screen = open();
    drain();
    QWidget *card = cardOf(screen, sum.id);
    EXPECT_EQ(textIn(card, u"compositeFigure_price"_s), u"2,500"_s);
    EXPECT_EQ(textIn(card, u"compositeCardAvailableCount"_s), u"3"_s);
    EXPECT_EQ(textIn(card, u"compositeCardChip"_s), u"شاي ×2"_s);
    EXPECT_EQ(stat(screen, "value"), u"2,500"_s);
}

// Follows one bundle through off and on again, from the sheet's button to the counters.
TEST_F(CompositeProductsScreenTest, TheDetailsSheetSwitchesABundleOffAndTheFiguresFollowAfterTheReload)
{
    const Product a = seed(u"شاي"_s, 7, 1000, 600);
    const Product b = seed(u"سكر"_s, 5, 500, 200);
    const CompositeProduct sum = seedBundle(u"فطور"_s, CompositePricingType::SUM, {line(a, 2), line(b, 1)});
    CompositeProductsScreen *screen = open();
    EXPECT_EQ(stat(screen, "active"), u"1"_s);
    tapCard(cardOf(screen, sum.id));
    FormBottomSheet *sheet = detailsSheet();
    // The heights are optional, so they must be known to exist before they are read.
    ASSERT_TRUE(sheet->dragHeights().has_value());
    EXPECT_DOUBLE_EQ(sheet->dragHeights()->initial, 0.6);
    EXPECT_DOUBLE_EQ(sheet->dragHeights()->minimum, 0.4);
    EXPECT_DOUBLE_EQ(sheet->dragHeights()->maximum, 0.9);
    EXPECT_EQ(sheet->findChild<QLabel *>(u"compositeDetailsPrice"_s)->text(), u"2,500"_s);
    EXPECT_EQ(sheet->findChild<QLabel *>(u"compositeDetailsCost"_s)->text(), u"1,400"_s);
    EXPECT_EQ(sheet->findChild<QLabel *>(u"compositeDetailsProfit"_s)->text(), u"1,100"_s);
    QStringList amounts;
    // Each amount is price times quantity, 2 × 1,000 and 1 × 500, in the order of the bundle's
    // lines.
    for (QLabel *l : sheet->findChildren<QLabel *>(u"compositeDetailsLineAmount"_s))
        amounts.append(l->text());
    EXPECT_EQ(amounts, (QStringList{u"2,000"_s, u"500"_s}));
    shoot(u"details_sheet"_s, sheet);
    // Each fault is added as a failure of its own, so one run lists them all instead of stopping
    // at the first.
    for (const ScreenFault &fault : ScreenWalker().walk(sheet, u"composite_details"_s))
        ADD_FAILURE() << fault.describe().toStdString();
    pressInSheet(u"compositeDetailsToggle"_s);
    // The message and the new figures are awaited separately, because the counters change only
    // after the reload.
    ASSERT_TRUE(waitFor([&] { return !screen->shownMessages().isEmpty(); }, 5000));
    EXPECT_EQ(screen->shownMessages().last(), CompositeProductsScreen::kDeactivated);
    ASSERT_TRUE(waitFor([&] { return stat(screen, "inactive") == u"1"_s; }, 5000));
    EXPECT_EQ(stat(screen, "active"), u"0"_s);
    EXPECT_EQ(textIn(cardOf(screen, sum.id), u"compositeCardStatus"_s), u"متوقف"_s);

    // The card is looked up again, since the reload may have put a new one in its place.
    tapCard(cardOf(screen, sum.id));
    // The button names the action it would take, so an inactive bundle offers to switch on.
    EXPECT_EQ(detailsSheet()->findChild<QPushButton *>(u"compositeDetailsToggle"_s)->text(), u"تفعيل"_s);
    pressInSheet(u"compositeDetailsToggle"_s);
    ASSERT_TRUE(waitFor([&] { return stat(screen, "active") == u"1"_s; }, 5000));
    EXPECT_EQ(screen->shownMessages().last(), CompositeProductsScreen::kActivated);
}

// Checks that a switch which fails leaves the bundle active, and that two quick presses make one
// write.
TEST_F(CompositeProductsScreenTest, AFailedSwitchSaysSoAndASecondPressWaitsForTheFirst)
{
    const Product a = seed(u"شاي"_s, 7, 1000, 600);
    const CompositeProduct sum = seedBundle(u"فطور"_s, CompositePricingType::SUM, {line(a, 1)});
    CompositeProductsScreen *screen = open();
    controller->failUpdate = true;
    // Keeps the first update unfinished while the second press is made. Without the hold the first
    // could be over by then, and the second would rightly start an update of its own.
    controller->hold = true;
    startDetached(screen->_toggleActive(sum), u"first"_s);
    startDetached(screen->_toggleActive(sum), u"second"_s);
    drain(50);
    controller->hold = false;
    ASSERT_TRUE(waitFor([&] { return !screen->shownMessages().isEmpty(); }, 5000));
    drain(50);
    EXPECT_EQ(controller->updates, 1) << "the second press did nothing while the first ran";
    EXPECT_EQ(screen->shownMessages(), QStringList{CompositeProductsScreen::kFailed});
    EXPECT_EQ(stat(screen, "active"), u"1"_s);
}

// Takes one bundle through four answers in turn: the question refused, an exception, a plain
// failure and success. The list must keep both cards until the last of them.
TEST_F(CompositeProductsScreenTest, DeletingAsksThenRemovesOrSaysWhyNot)
{
    const Product a = seed(u"شاي"_s, 7, 1000, 600);
    const CompositeProduct keep = seedBundle(u"باقية"_s, CompositePricingType::SUM, {line(a, 1)});
    const CompositeProduct doomed = seedBundle(u"زائلة"_s, CompositePricingType::SUM, {line(a, 1)});
    CompositeProductsScreen *screen = open();

    tapCard(cardOf(screen, doomed.id));
    pressInSheet(u"compositeDetailsDelete"_s);
    KitMessageDialog *question = nullptr;
    ASSERT_TRUE(waitFor([&] { return (question = openTop<KitMessageDialog>()) != nullptr; }, 5000));
    EXPECT_EQ(question->windowTitle(), u"حذف الباقة نهائياً؟"_s);
    EXPECT_EQ(question->text(), u"هل أنت متأكد من حذف \"زائلة\"؟\n\nهذا الإجراء لا يمكن التراجع عنه."_s);
    shoot(u"delete_question"_s, question);
    // A second press while the first deletion runs does nothing.
    startDetached(screen->_confirmDelete(doomed), u"again"_s);
    drain(50);
    // Counts the visible questions, because a second one could otherwise lie hidden behind the
    // first. An open question already counts as a running deletion.
    int questions = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        questions += qobject_cast<KitMessageDialog *>(w) && w->isVisible() ? 1 : 0;
    EXPECT_EQ(questions, 1);
    // Refusing ends that deletion, so the later calls to _confirmDelete can ask again.
    question->reject();
    drain(100);
    EXPECT_EQ(controller->deletes, 0);

    // A thrown error appears in the message with its own text, while a plain failure below gives
    // the fixed message.
    controller->throwDelete = true;
    startDetached(screen->_confirmDelete(doomed), u"delete"_s);
    ASSERT_TRUE(waitFor([&] { return (question = openTop<KitMessageDialog>()) != nullptr; }, 5000));
    QTest::mouseClick(question->findChild<QPushButton *>(u"compositeDeleteConfirm"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !screen->shownMessages().isEmpty(); }, 5000));
    EXPECT_EQ(screen->shownMessages().last(), u"فشل الحذف: disk full"_s);
    EXPECT_EQ(screen->cards().size(), 2);

    controller->throwDelete = false;
    controller->failDelete = true;
    startDetached(screen->_confirmDelete(doomed), u"delete"_s);
    ASSERT_TRUE(waitFor([&] { return (question = openTop<KitMessageDialog>()) != nullptr; }, 5000));
    QTest::mouseClick(question->findChild<QPushButton *>(u"compositeDeleteConfirm"_s), Qt::LeftButton);
    // Waits for two messages, as the one from the thrown error is still in the list and a check
    // for any message would pass at once.
    ASSERT_TRUE(waitFor([&] { return screen->shownMessages().size() == 2; }, 5000));
    EXPECT_EQ(screen->shownMessages().last(), CompositeProductsScreen::kDeleteFailed);

    controller->failDelete = false;
    startDetached(screen->_confirmDelete(doomed), u"delete"_s);
    ASSERT_TRUE(waitFor([&] { return (question = openTop<KitMessageDialog>()) != nullptr; }, 5000));
    QTest::mouseClick(question->findChild<QPushButton *>(u"compositeDeleteConfirm"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->cards().size() == 1; }, 5000));
    EXPECT_EQ(screen->shownMessages().last(), CompositeProductsScreen::kDeleted);
    EXPECT_EQ(screen->cards().first()->property("bundleId").toString(), keep.id);
    // The exception, the failure and the success each reached the controller. The refused question
    // and the blocked second press did not.
    EXPECT_EQ(controller->deletes, 3);
}

// Opens the screen through the drawer's own table and not through open(), so the entry's key,
// title and builder are checked together.
TEST_F(CompositeProductsScreenTest, TheDrawerEntryOpensTheBundleList)
{
    const auto table = appDrawerScreens({&container(), &machine.client->fileStore(), ownerAccess(), u"store.norvale.iq"_s});
    const AppAccess access = ownerAccess();
    CompositeProductsScreen *opened = nullptr;
    DashboardDrawerNavigation drawer({access.shop, access.employee, access.account}, *table,
                                     [&](ScreenEntry entry, const QString &title) {
                                         EXPECT_EQ(entry.kind, u"CompositeProductsScreen"_s);
                                         EXPECT_EQ(title, u"الباقات والمنتجات المركبة"_s);
                                         // The cast gives null if the entry builds another kind of
                                         // screen, and the assertion after the click then reports
                                         // it.
                                         opened = qobject_cast<CompositeProductsScreen *>(entry.build(nullptr));
                                         if (opened)
                                             navigator->push(opened);
                                     });
    // Among the advanced entries.
    ASSERT_NE(drawer.advancedBar(), nullptr);
    // The entry lies in the advanced section, which has to be opened before the entry can be seen
    // and clicked.
    QTest::mouseClick(drawer.advancedBar(), Qt::LeftButton);
    ASSERT_TRUE(drawer.visibleKeys().contains(u"composite_products"_s));
    QTest::mouseClick(drawer.entry(u"composite_products"_s), Qt::LeftButton);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(waitFor([&] { return opened->loadCount() == 1; }, 5000));
}

// Closes the editor without saving anything: coming back is by itself enough for a reload.
TEST_F(CompositeProductsScreenTest, TheEditorsCloseReloadsTheList)
{
    CompositeProductsScreen *screen = open();
    // Noted before the editor opens, so the comparison below asks for exactly one further load.
    const int loads = screen->loadCount();
    QTest::mouseClick(screen->newButton(), Qt::LeftButton);
    ASSERT_NE(qobject_cast<CompositeManagerScreen *>(navigator->topPage()), nullptr);
    QTest::keyClick(navigator->topPage(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return navigator->topPage() == screen; }, 5000));
    ASSERT_TRUE(waitFor([&] {
        drainEvents();
        return screen->loadCount() == loads + 1;
    }, 5000));
}

// Checks that a long list starts with one batch of cards and still reaches the last one.
TEST_F(CompositeProductsScreenTest, CardsAreMadeAsTheListScrollsToThem)
{
    const Product a = seed(u"شاي"_s, 7, 1000, 600);
    for (int i = 1; i <= 65; ++i)
        seedBundle(u"باقة %1"_s.arg(i), CompositePricingType::FIXED, {line(a, 1)}, 1000 * i);
    CompositeProductsScreen *screen = open();
    ASSERT_EQ(screen->cards().size(), CompositeProductsScreen::kCardBatch);
    auto *scroll = screen->findChild<QScrollArea *>(u"compositeProductsScroll"_s);
    ASSERT_NE(scroll, nullptr);
    // New cards make the list taller, so the scroll bar's maximum is read afresh in each round.
    // The limit of 12 rounds ends the test if the cards stop coming.
    for (int round = 0; round < 12 && screen->cards().size() < 65; ++round) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        drain(50);
    }
    EXPECT_EQ(screen->cards().size(), 65);
    // The counter goes by the bundles, not by the cards made so far.
    EXPECT_EQ(stat(screen, "total"), u"65"_s);
}

// Cards kept from one list to the next show what new cards would: through a run of searches and
// status filters the list holds, in order, the first filtered bundles, each card once, with its
// own bundle's texts; a change of a bundle is drawn on its card.
TEST_F(CompositeProductsScreenTest, KeptCardsAnswerAsNewCardsThroughSearchesAndFilters)
{
    const Product a = seed(u"شاي"_s, 7, 1000, 600);
    const QStringList words{u"سلة"_s, u"عرض"_s, u"باقة"_s};
    // Names cycle through three words, quantities switch between 1 and 2, and prices run from
    // 1,000 to 30,000 without repeating. Every fourth bundle from the first is inactive, 8 of 30.
    // A card that kept another bundle's texts therefore differs in at least its name and price.
    for (int i = 0; i < 30; ++i)
        seedBundle(words[i % 3] + u" "_s + QString::number(i), CompositePricingType::FIXED, {line(a, 1 + i % 2)},
                   1000.0 * (i + 1), std::nullopt, i % 4 != 0);
    CompositeProductsScreen *screen = open();
    // Late answers from the catalogue and the bundles could redraw the list between two steps, so
    // they are let through first.
    quiet(screen);
    // Compares the cards with the screen's own filter result, so it tests the drawing of that
    // result and not the filter's rules.
    const auto check = [&](const std::string &step) {
        const QList<CompositeProduct> filtered = screen->_filter();
        const QList<QWidget *> cards = screen->cards();
        // Guards the loop below, which uses one index for both lists. A failure leaves this lambda
        // only, and the next step still runs.
        ASSERT_EQ(cards.size(), std::min<qsizetype>(filtered.size(), CompositeProductsScreen::kCardBatch)) << step;
        QSet<QWidget *> seen;
        for (qsizetype i = 0; i < cards.size(); ++i) {
            const CompositeProduct &b = filtered[i];
            EXPECT_FALSE(seen.contains(cards[i])) << step;
            seen.insert(cards[i]);
            EXPECT_TRUE(cards[i]->isVisibleTo(screen)) << step;
            EXPECT_EQ(cards[i]->property("bundleId").toString(), b.id) << step;
            EXPECT_EQ(textIn(cards[i], u"compositeCardName"_s), b.name) << step;
            EXPECT_EQ(textIn(cards[i], u"compositeCardStatus"_s), b.isActive ? u"نشط"_s : u"متوقف"_s) << step;
            EXPECT_EQ(textIn(cards[i], u"compositeFigure_price"_s),
                      CompositeProductsScreen::formatAmount(screen->figuresOf(b).price)) << step;
        }
        int shown = 0;
        // Looks at the list area's direct children and not at cards(), since a card dropped from
        // that list but left visible would be missed there.
        for (QWidget *w : screen->listArea()->findChildren<QWidget *>(u"compositeCard"_s, Qt::FindDirectChildrenOnly))
            shown += w->isVisibleTo(screen) ? 1 : 0;
        EXPECT_EQ(shown, cards.size()) << step << ": no card of an earlier list still shows";
    };
    // A fixed run drawn once from a seeded generator: narrowing, widening, no result, and back.
    std::mt19937 random(7);
    const QStringList texts{u""_s, u"س"_s, u"سلة"_s, u"سلة 1"_s, u"عرض"_s, u"1"_s, u"2"_s, u"zz"_s, u"باقة 2"_s};
    const QStringList filters{u"all"_s, u"active"_s, u"inactive"_s};
    for (int step = 0; step < 40; ++step) {
        // The remainder is taken directly instead of through a standard distribution, whose
        // results may differ between libraries, so the run is the same everywhere. About one step
        // in four changes the filter, which then stays in force for the searches that follow. As
        // an example, "سلة 1" without a filter finds the bundles numbered 12, 15 and 18.
        if (random() % 4 == 0)
            screen->setStatusFilter(filters[random() % filters.size()]);
        else
            screen->applySearch(texts[random() % texts.size()]);
        check("step " + std::to_string(step));
    }
    screen->clearFilters();
    check("cleared");

    // A bundle switched off elsewhere shows so on its card, which is not the kept one.
    const CompositeProduct first = screen->_filter().first();
    CompositeProduct off = first;
    off.isActive = false;
    // Writes to the repository past the screen and its controller, so the list learns of the
    // change from the reload below.
    ASSERT_TRUE(machine.run(bundles().update(off, ownerUid)));
    // The controller and shop are passed as parameters and not captured. Parameters live in the
    // coroutine's frame, while captures would go with the temporary lambda at the end of this
    // statement, before the load has finished.
    startDetached([](CompositeProductController &c, QString shop) -> QCoro::Task<void> { co_await c.loadComposites(shop); }(
                      *controller, ownerUid),
                  u"reload"_s);
    // The card is looked up on each try, because the changed bundle gets another card.
    ASSERT_TRUE(waitFor([&] { return textIn(cardOf(screen, first.id), u"compositeCardStatus"_s) == u"متوقف"_s; }, 5000));
    check("after the change");
}

// Checks title, beginning, end and button of the help text; the part between is left to the
// screenshot.
TEST_F(CompositeProductsScreenTest, TheHelpSaysWhatABundleIs)
{
    CompositeProductsScreen *screen = open();
    screen->_showHelp();
    KitMessageDialog *help = nullptr;
    ASSERT_TRUE(waitFor([&] { return (help = openTop<KitMessageDialog>()) != nullptr; }, 5000));
    EXPECT_EQ(help->windowTitle(), u"المنتجات المركبة"_s);
    EXPECT_TRUE(help->text().startsWith(u"الباقة هي مجموعة منتجات تباع معاً بسعر واحد.\n\n• سعر ثابت: سعر محدد"_s));
    EXPECT_TRUE(help->text().endsWith(u"\n\nالمخزون يُحسب من أقل مكون متاح."_s));
    settle(100);
    shoot(u"help_dialog"_s, help);
    ASSERT_EQ(help->buttons().size(), 1);
    EXPECT_EQ(help->buttons().first()->text(), u"فهمت"_s);
    QTest::mouseClick(help->buttons().first(), Qt::LeftButton);
}

// Covers the sharing of one variant query between bundles and its release when the screen goes.
TEST_F(CompositeProductsScreenTest, VariantStocksAreReadOncePerProductAndReleasedWithTheScreen)
{
    const Product shirt = seed(u"قميص"_s, 0, 30000, 18000, true);
    const ProductVariant small = seedVariant(shirt, u"صغير"_s, 2);
    // Both bundles show 2 for different reasons: 2 pieces at 1 each, and 6 pieces at 3 each.
    const ProductVariant large = seedVariant(shirt, u"كبير"_s, 6);
    const CompositeProduct one = seedBundle(u"صغير"_s, CompositePricingType::FIXED, {line(shirt, 1, small.id)}, 1000);
    const CompositeProduct two = seedBundle(u"كبير"_s, CompositePricingType::FIXED, {line(shirt, 3, large.id)}, 1000);
    CompositeProductsScreen *screen = open();
    waitFor([&] { return !screen->variantStocks()->isLoading(); });
    drain();
    EXPECT_EQ(screen->variantStocks()->queriesMade(), 1) << "one query for the product both lines name";
    EXPECT_EQ(textIn(cardOf(screen, one.id), u"compositeCardAvailableCount"_s), u"2"_s);
    EXPECT_EQ(textIn(cardOf(screen, two.id), u"compositeCardAvailableCount"_s), u"2"_s);
    const VariantQuery key{ownerUid, *shirt.id};
    // Holding the old value keeps its address in use, so a newly made one cannot have the same
    // pointer by chance in the comparison below.
    const std::shared_ptr<AsyncProviderValue<QList<ProductVariant>>> held = container().read(variantsForProductProvider, key);
    navigator->pop();
    // Carries out deletions put off with deleteLater, so that the popped screen is gone before the
    // provider is read again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drainEvents();
    EXPECT_NE(container().read(variantsForProductProvider, key), held) << "the screen released its query when it went";
}

// Checks the limits twice, in what is shown and in what the methods do when called directly.
TEST_F(CompositeProductsScreenTest, WhoeverMayNotChangeTheCatalogueSeesNoCostsAndNoWrites)
{
    const Product a = seed(u"شاي"_s, 7, 1000, 600);
    const CompositeProduct sum = seedBundle(u"فطور"_s, CompositePricingType::SUM, {line(a, 1)});
    machine.setOnline(true);
    // The namespace is written out because this waitFor waits for a database task, while the plain
    // one waits for a condition. The record gives the signed-in user the role of cashier in the
    // shop.
    norvale::waitFor(cloud.trustedDatabase().set(
        CloudPath::fromSegments(QStringList{u"shops"_s, ownerUid, u"employees"_s, ownerUid}),
        {{u"id"_s, ownerUid}, {u"shopId"_s, ownerUid}, {u"name"_s, u"علي"_s}, {u"role"_s, u"Cashier"_s}, {u"isActive"_s, true}}));
    auto employee = container().read(currentEmployeeProvider);
    // The role must have arrived before the screen opens, otherwise the first cards could be drawn
    // with the earlier rights.
    ASSERT_TRUE(waitFor([&] {
        const EmployeeState state = employee->employeeState();
        return state.status == LoadStatus::loaded && state.roleText == u"Cashier"_s;
    }, 10'000));
    CompositeProductsScreen *screen = open();
    EXPECT_FALSE(screen->newButton()->isVisible());
    QWidget *card = cardOf(screen, sum.id);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(textIn(card, u"compositeFigure_price"_s), u"1,000"_s);
    // The label must not exist at all; an empty one would read as an empty text and fail here.
    EXPECT_EQ(textIn(card, u"compositeFigure_cost"_s), u"<none>"_s);
    EXPECT_EQ(textIn(card, u"compositeFigure_margin"_s), u"<none>"_s);
    tapCard(card);
    FormBottomSheet *sheet = detailsSheet();
    EXPECT_EQ(sheet->findChild<QLabel *>(u"compositeDetailsCost"_s), nullptr);
    EXPECT_EQ(sheet->findChild<QPushButton *>(u"compositeDetailsEdit"_s), nullptr);
    EXPECT_EQ(sheet->findChild<QPushButton *>(u"compositeDetailsDelete"_s), nullptr);
    sheet->reject();
    drain(50);
    // Goes past the sheet to show that the method itself refuses: hiding the button is not the
    // only barrier, and no update reaches the controller.
    startDetached(screen->_toggleActive(sum), u"toggle"_s);
    drain(100);
    EXPECT_EQ(controller->updates, 0);
    QWidget *editor = CompositeManagerScreen::page(container(), sum);
    EXPECT_NE(qobject_cast<UnauthorizedScreen *>(editor), nullptr);
    // The page was never pushed on the navigator, so the test deletes it itself.
    delete editor;
}

// Runs the same fixture for a shop whose feature map is empty, so the key for bundles is missing
// instead of being false.
class CompositeProductsScreenGateTest : public CompositeProductsScreenTest {
protected:
    QVariantMap shopFeatures() const override { return {}; }
};

TEST_F(CompositeProductsScreenGateTest, AShopWithoutTheFeatureSeesTheGatePage)
{
    const auto table = appDrawerScreens({&container(), &machine.client->fileStore(), ownerAccess(), u"store.norvale.iq"_s});
    const AppAccess access = ownerAccess();
    DashboardDrawerNavigation drawer({access.shop, access.employee, access.account}, *table, {});
    // The drawer offers the bundles unless the shop switched them off; the screen itself shows
    // the gate page until the feature is on.
    EXPECT_NE(drawer.entry(u"composite_products"_s), nullptr) << "offered while the key is missing";
    // Here the key is present and false, which unlike a missing key removes the drawer entry. The
    // drawer below is given a pointer to this source, so the source is declared first and outlives
    // it.
    ManualShopSource switchedOff(ShopState::of(ShopAccess{ownerUid, ownerUid, {{u"compositeProducts"_s, false}}}));
    DashboardDrawerNavigation offDrawer({&switchedOff, access.employee, access.account}, *table, {});
    EXPECT_EQ(offDrawer.entry(u"composite_products"_s), nullptr) << "no drawer entry once switched off";

    // Pushed without open(), since this test looks at the gate and has no load to wait for.
    auto *screen = new CompositeProductsScreen(container());
    navigator->push(screen);
    settle(100);
    EXPECT_EQ(screen->gate()->showing(), FeatureGate::Showing::fallback);
    auto *off = screen->findChild<QLabel *>(u"compositeProductsFeatureOff"_s);
    ASSERT_NE(off, nullptr);
    EXPECT_TRUE(off->isVisible());
    EXPECT_EQ(off->text(), u"هذه الميزة غير مفعّلة لمتجرك"_s);
    EXPECT_FALSE(screen->newButton()->isVisible());
    shoot(u"gate_page"_s);
}

// Takes the pictures in an order that matters: the empty list first, then the filled one wide and
// narrow, then a search without results.
TEST_F(CompositeProductsScreenTest, Screenshots)
{
    CompositeProductsScreen *screen = open();
    shoot(u"list_empty"_s);
    const Product a = seed(u"شاي محمود"_s, 70, 1000, 600);
    const Product b = seed(u"سكر أبيض"_s, 50, 500, 200);
    // With none in stock, the bundle that uses this product shows 0 available, next to others that
    // can be sold.
    const Product c = seed(u"حليب نيدو"_s, 0, 9000, 7500);
    QList<CompositeComponent> six;
    // Six components bring the chip limit and the "+2" label into the picture.
    for (int i = 1; i <= 6; ++i)
        six.append(line(seed(u"مادة %1"_s.arg(i), 10, 1000, 500), 1));
    seedBundle(u"سلة الفطور"_s, CompositePricingType::SUM, {line(a, 2), line(b, 1)}, std::nullopt, std::nullopt, true,
               u"شاي وسكر لفطور العائلة"_s);
    seedBundle(u"سلة رمضان"_s, CompositePricingType::DISCOUNTED, six, std::nullopt, 10);
    seedBundle(u"عرض الحليب"_s, CompositePricingType::FIXED, {line(c, 1), line(a, 1)}, 12000, std::nullopt, false);
    // The screen was opened on an empty shop, so the bundles seeded since then are fetched by
    // hand.
    screen->_load();
    ASSERT_TRUE(waitFor([&] { return screen->cards().size() == 3; }, 5000));
    quiet(screen);
    shoot(u"list_wide"_s);
    // Read as the drawer's walk reads every screen: Arabic, unclipped and legible.
    const ScreenWalker walker;
    for (const ScreenFault &fault : walker.walk(navigator.get(), u"composite_products@wide"_s))
        ADD_FAILURE() << fault.describe().toStdString();
    // The first resize turns the cards compact; the second one then reaches the phone's width.
    navigator->resize(390, 844);
    settle(200);
    navigator->resize(390, 844);
    quiet(screen);
    EXPECT_EQ(navigator->width(), 390);
    for (const ScreenFault &fault : walker.walk(navigator.get(), u"composite_products@390"_s))
        ADD_FAILURE() << fault.describe().toStdString();
    shoot(u"list_390"_s);
    // Goes back to the wide layout, so the last picture matches the earlier wide ones.
    navigator->resize(1000, 900);
    type(screen->searchField(), u"لا شيء"_s);
    // Goes just past the wait after typing, without which the full list would still be showing.
    clock.advance(std::chrono::milliseconds(301));
    settle(100);
    ASSERT_EQ(screen->listArea()->objectName(), u"compositeProductsNoResults"_s);
    shoot(u"list_no_results"_s);
}

} // namespace
} // namespace norvale::test
