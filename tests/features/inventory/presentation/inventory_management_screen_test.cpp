// The stock overview over a fixed catalogue: its figures and alerts, the products tab's search,
// chips and cards, the barcode choice and the export read back.

#include "features/inventory/presentation/inventory_screens_fixture.h"

#include "features/inventory/presentation/barcode_multi_select_dialog.h"
#include "features/inventory/presentation/product_stock_adjustment_dialog.h"
#include "features/inventory/presentation/product_stock_cards.h"
#include "support/xlsx_read_back.h"

#include <QJsonArray>
#include <QLabel>
#include <QTest>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

namespace norvale::test {
namespace {

using Chip = StockOverviewRules::Chip;

// Adds the two moves that the tests below repeat: reading which products the cards list, and
// entering a search and waiting it out. Both work on a screen that open() has already built.
class InventoryManagementScreenTest : public InventoryScreensFixture {
protected:
    // The ids come in the card model's own order, so the tests use an index in this list as a
    // model row. A product without an id gives an empty string.
    QStringList shownIds(InventoryManagementScreen *screen)
    {
        QStringList ids;
        for (const Product &p : screen->cardModel()->products())
            ids.append(p.id.value_or(QString()));
        return ids;
    }
    // Clears the old text first because type() only adds characters, then moves the fake clock by
    // the whole pause, since the search does not go by real time. settle() then runs the events
    // that bring the list up to date.
    void search(InventoryManagementScreen *screen, const QString &text)
    {
        screen->setSearchVisible(true);
        screen->searchField()->clear();
        type(screen->searchField(), text);
        clock.advance(InventoryManagementScreen::kSearchDebounce);
        settle();
    }
};

// The second figure adds the stocks as they stand, 10 + 15 + 3 − 2 + 40 = 66, so a negative stock
// lowers the total. The last one is the value per product, 287,750 / 5 = 57,550, and not per unit.
TEST_F(InventoryManagementScreenTest, TheOverviewFiguresAndBothAlertsCoverTheWholeCatalogue)
{
    InventoryManagementScreen *screen = open(catalogue());
    ASSERT_EQ(screen->frame(), InventoryManagementScreen::Frame::tabs);
    // 10×1,000 + 15×2,500 + 3×750 − 2×1,000 + 40×6,000 = 287,750 over 5 products.
    EXPECT_EQ(screen->metricTexts(),
              (QStringList{u"287,750 د.ع"_s, u"66"_s, u"5"_s, u"57,550 د.ع"_s}));
    ASSERT_NE(screen->outAlert(), nullptr);
    ASSERT_NE(screen->lowAlert(), nullptr);
    EXPECT_TRUE(screen->outAlert()->findChild<QLabel *>() != nullptr);
    // d at −2 is the one product counted here, so a stock below zero counts as run out. It must
    // stay out of the low alert, which would otherwise say 3 instead of 2.
    QStringList outTexts;
    for (const QLabel *l : screen->outAlert()->findChildren<QLabel *>())
        outTexts.append(l->text());
    EXPECT_TRUE(outTexts.contains(u"1 منتج نفد من المخزون ويحتاج تموين عاجل"_s)) << outTexts.join(u'|').toStdString();
    QStringList lowTexts;
    for (const QLabel *l : screen->lowAlert()->findChildren<QLabel *>())
        lowTexts.append(l->text());
    // 10 and 3 by the fixed bound; 15 is not low there.
    EXPECT_TRUE(lowTexts.contains(u"2 منتج يحتاج إعادة تموين"_s)) << lowTexts.join(u'|').toStdString();
    shoot(window.get(), u"inventory_overview_alerts"_s);

    // "عرض" on the red card lists the out-of-stock products on the products tab.
    QTest::mouseClick(screen->outAlert()->findChild<QPushButton *>(u"alertShow"_s), Qt::LeftButton);
    // The click puts a keyword into the search field as if it had been typed, so the clock is
    // moved by the search's pause before the list is read.
    clock.advance(InventoryManagementScreen::kSearchDebounce);
    settle();
    EXPECT_EQ(screen->currentTab(), 1);
    EXPECT_TRUE(screen->isSearchVisible());
    EXPECT_EQ(screen->searchField()->text(), u"نفد"_s);
    EXPECT_EQ(shownIds(screen), QStringList{u"d"_s});
}

// The chip goes by each product's own threshold and the search keyword by one fixed bound, so they
// disagree on a (10, threshold 5) and b (15, threshold 20). If one rule were swapped for the
// other, these counts would change. d at −2 counts as out and not as low.
TEST_F(InventoryManagementScreenTest, TheChipsCountByTheProductsThresholdAndFollowASearch)
{
    InventoryManagementScreen *screen = open(catalogue());
    screen->setCurrentTab(1);
    settle();
    shoot(window.get(), u"inventory_products_cards"_s);
    EXPECT_EQ(screen->chip(Chip::all)->text(), u"الكل  5"_s);
    // 15 under a threshold of 20 and 3 under 10; not 10 over a threshold of 5.
    EXPECT_EQ(screen->chip(Chip::low)->text(), u"منخفض  2"_s);
    EXPECT_EQ(screen->chip(Chip::out)->text(), u"نفد  1"_s);
    QTest::mouseClick(screen->chip(Chip::low), Qt::LeftButton);
    EXPECT_EQ(shownIds(screen), (QStringList{u"b"_s, u"c"_s}));
    // The low chip is still chosen from the click above, so the list shows what passes both the
    // keyword and the chip. The count on the all chip follows the search alone: it says 2 though
    // one card is left.
    search(screen, u"منخفض"_s);
    // The keyword uses the fixed bound (a, c); the chip then keeps the threshold's (c).
    EXPECT_EQ(screen->chip(Chip::all)->text(), u"الكل  2"_s);
    EXPECT_EQ(shownIds(screen), QStringList{u"c"_s});
    shoot(window.get(), u"inventory_products_chips_search"_s);

    // The out chip, then a search that finds no out-of-stock product.
    QTest::mouseClick(screen->chip(Chip::out), Qt::LeftButton);
    // The text matches b alone, which has 15 in stock, so the all chip counts 1 while the chosen
    // out chip has nothing to show. The empty title speaks of the chosen chip and not of the
    // search.
    search(screen, u"رز"_s);
    EXPECT_EQ(screen->chip(Chip::all)->text(), u"الكل  1"_s);
    EXPECT_EQ(screen->chip(Chip::out)->text(), u"نفد  0"_s);
    EXPECT_EQ(screen->emptyTitle(), u"ما في منتجات نفد مخزونها"_s);
}

// Checks both sides of the limit: 299 ms after the last key nothing has happened, at 300 ms the
// list is rebuilt. The fake clock stands still while the six letters are typed, and together they
// may cause only one rebuild.
TEST_F(InventoryManagementScreenTest, TheSearchWaitsForThePauseAndHidingTheFieldClearsIt)
{
    InventoryManagementScreen *screen = open(catalogue());
    screen->setCurrentTab(1);
    screen->setSearchVisible(true);
    int rebuilt = 0;
    // Counting the signal also catches a rebuild that leaves the list as it was, which comparing
    // ids would miss.
    QObject::connect(screen, &InventoryManagementScreen::productsRebuilt, screen, [&] { ++rebuilt; });
    type(screen->searchField(), u"الكبوس"_s);
    clock.advance(std::chrono::milliseconds(299));
    settle();
    EXPECT_EQ(rebuilt, 0);
    EXPECT_EQ(shownIds(screen).size(), 5);
    clock.advance(std::chrono::milliseconds(1));
    settle();
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(shownIds(screen), QStringList{u"a"_s});
    // Hiding acts at once: the clock is not moved before the checks below, so the full list must
    // come back without waiting for the pause.
    screen->setSearchVisible(false);
    EXPECT_TRUE(screen->searchField()->text().isEmpty());
    EXPECT_EQ(shownIds(screen).size(), 5);
}

// The fixture's aggregate reader answers 9 pieces at 5,500 in 3 variants, while v itself holds 40
// at 6,000. The expected texts can therefore only come from the aggregate, not from the product's
// own fields.
TEST_F(InventoryManagementScreenTest, AVariantCardShowsTheVariantTotalAndItsFiguresAreReadAgainAfterAChange)
{
    InventoryManagementScreen *screen = open(catalogue());
    screen->setCurrentTab(1);
    settle();
    ProductStockCardModel *model = screen->cardModel();
    const int row = int(shownIds(screen).indexOf(u"v"_s));
    ASSERT_GE(row, 0);
    model->texts(row);
    ASSERT_TRUE(waitFor([&] { return model->texts(row).stock == u"9"_s; }));
    EXPECT_EQ(model->texts(row).variants, u"3 نوع"_s);
    EXPECT_EQ(model->texts(row).cost, u"التكلفة: 5,500 د.ع"_s);
    // The count so far is noted instead of assumed, because the visible list may have asked for
    // figures as well. Only the growth after the change matters.
    const int reads = aggregateReads;
    // A stock change made from this screen: the figures of that product are read again.
    variantStock = 12;
    screen->onStockChanged(u"v"_s);
    // The row is looked up afresh each time, because a stock change may rebuild the list and a row
    // number kept from before could then point at another product.
    model->texts(int(shownIds(screen).indexOf(u"v"_s)));
    EXPECT_TRUE(waitFor([&] { return model->texts(int(shownIds(screen).indexOf(u"v"_s))).stock == u"12"_s; }));
    // waitFor() may ask for the texts many times, yet only one more read is accepted: figures once
    // read are reused until onStockChanged() makes them stale.
    EXPECT_EQ(aggregateReads, reads + 1);
    // A product without variants reads its own figures.
    const int a = int(shownIds(screen).indexOf(u"a"_s));
    EXPECT_EQ(model->texts(a).stock, u"10"_s);
    // 10 is low by the fixed bound although a's own threshold is 5, so a card can carry this label
    // while the low chip leaves the product out.
    EXPECT_EQ(model->texts(a).status, u"منخفض"_s);
    EXPECT_EQ(model->texts(a).cost, u"التكلفة: 1,000 د.ع"_s);
    EXPECT_EQ(model->texts(a).brand, u"🏭 الكبوس"_s);
}

TEST_F(InventoryManagementScreenTest, ACardsEditButtonOpensTheStockDialogForItsProduct)
{
    InventoryManagementScreen *screen = open(catalogue());
    screen->setCurrentTab(1);
    settle();
    QListView *list = screen->cardList();
    // visualRect() answers in viewport coordinates, so the clicks below go to the viewport and not
    // to the list. Row 1 is b, and a click mapped to another row would open a dialog with another
    // name and stock.
    const QRect second = list->visualRect(list->model()->index(1, 0));
    ASSERT_TRUE(second.isValid());
    // A press beside the button opens nothing; the button opens the card's own product.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    settle();
    EXPECT_EQ(screen->openDialog(), nullptr);
    // editButtonRect() takes the card's rectangle, which lies inside the row: 8 pixels in at each
    // side, 4 at the top and bottom. This inset has to agree with the delegate's own, or the press
    // lands beside the button.
    const QPoint button = ProductStockCardDelegate::editButtonRect(second.adjusted(8, 4, -8, -4)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button);
    settle();
    auto *dialog = qobject_cast<ProductStockAdjustmentDialog *>(screen->openDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    QStringList texts;
    for (const QLabel *l : dialog->findChildren<QLabel *>())
        texts.append(l->text());
    EXPECT_TRUE(texts.contains(u"رز عنبر عراقي"_s)) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(u"المخزون الحالي: 15 قطعة"_s));
    // The fixture's shop names no currency, and the label then speaks of dinars.
    EXPECT_EQ(dialog->unitCostLabel()->text(), u"سعر التكلفة للوحدة (د.ع)"_s);
}

TEST_F(InventoryManagementScreenTest, ADollarShopNamesItsCurrencyInTheCostLineAndTheExportHeaders)
{
    // Set before open(), so the screen is built for a dollar shop from the start.
    shop.setShopState(ShopState::of(ShopAccess{u"shop1"_s, u"shop1"_s, {}, u"USD"_s}));
    InventoryManagementScreen *screen = open({product(u"a"_s, u"ساعة"_s, 4, std::nullopt, 12.5)});
    EXPECT_EQ(screen->cardModel()->texts(0).cost, u"التكلفة: $12.50"_s);
    screen->openStockDialog(screen->cardModel()->productAt(0));
    auto *dialog = qobject_cast<ProductStockAdjustmentDialog *>(screen->openDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->unitCostLabel()->text(), u"سعر التكلفة للوحدة ($)"_s);
    dialog->close();
    screen->_exportToExcel();
    // The dialog count shows that the bytes were handed over, the flag that the export has ended.
    // The workbook is read only when both hold.
    ASSERT_TRUE(waitFor([&] { return files.dialogs == 1 && !screen->isExporting(); }));
    TempDir dir;
    const QJsonObject book = readWithOpenpyxl(files.bytes, dir);
    EXPECT_EQ(xlsxCell(book, 1, 6)[u"value"_s].toString(), u"سعر التكلفة (USD)"_s);
    EXPECT_EQ(xlsxCell(book, 1, 7)[u"value"_s].toString(), u"سعر البيع (USD)"_s);
}

// The added product's name and barcode begin with an equals sign. A spreadsheet would calculate
// them if they were written as formulas, so the export has to store them as plain strings.
TEST_F(InventoryManagementScreenTest, TwoQuickPressesExportTheWholeCatalogueOnceWithTextCells)
{
    QList<Product> products = catalogue();
    Product formula = product(u"f"_s, u"=SUM(A1:A2)"_s, 1);
    formula.barcode = u"=1+1"_s;
    formula.brand = u"=HYPERLINK(\"x\")"_s;
    products.append(formula);
    InventoryManagementScreen *screen = open(products);
    QToolButton *button = screen->barButton(u"تصدير Excel"_s);
    ASSERT_NE(button, nullptr);
    screen->_exportToExcel();
    // No events run between the two calls, so the first export is still under way and this call
    // must do nothing.
    screen->_exportToExcel();
    ASSERT_TRUE(waitFor([&] { return !screen->isExporting(); }));
    // Leaves a little more time, so that a second export starting late would still be counted.
    settle();
    EXPECT_EQ(files.dialogs, 1);
    EXPECT_EQ(files.fileName, u"المخزون_20260311.xlsx"_s);
    TempDir dir;
    const QJsonObject book = readWithOpenpyxl(files.bytes, dir);
    ASSERT_FALSE(book.isEmpty());
    EXPECT_EQ(book[u"sheets"_s].toArray(), QJsonArray({u"المخزون"_s}));
    const QStringList headers{u"المنتج"_s,        u"الباركود"_s,             u"الفئة"_s,             u"الوحدة"_s,
                              u"المخزون الحالي"_s, u"سعر التكلفة (IQD)"_s, u"سعر البيع (IQD)"_s};
    for (int c = 1; c <= 7; ++c)
        EXPECT_EQ(xlsxCell(book, 1, c)[u"value"_s].toString(), headers.at(c - 1)) << c;
    QStringList names;
    // Row 1 holds the headers, so the five catalogue products and the added one fill rows 2 to 7.
    for (int r = 2; r <= 7; ++r)
        names.append(xlsxCell(book, r, 1)[u"value"_s].toString());
    EXPECT_EQ(names.size(), 6);
    for (const Product &p : products)
        EXPECT_TRUE(names.contains(p.name)) << p.name.toStdString();
    // The list of names begins with sheet row 2, so index i stands for row i + 2: a product at
    // index 5 is in row 7.
    const int formulaRow = int(names.indexOf(u"=SUM(A1:A2)"_s)) + 2;
    // openpyxl marks a string cell with "s" and a formula with "f".
    EXPECT_EQ(xlsxCell(book, formulaRow, 1)[u"dataType"_s].toString(), u"s"_s);
    EXPECT_EQ(xlsxCell(book, formulaRow, 2)[u"value"_s].toString(), u"=1+1"_s);
    EXPECT_EQ(xlsxCell(book, formulaRow, 2)[u"dataType"_s].toString(), u"s"_s);
    // Row 2 is a, the first product. Its stock must be a number cell, so that the sheet can
    // calculate with it.
    EXPECT_EQ(xlsxCell(book, 2, 5)[u"type"_s].toString(), u"int"_s);
    EXPECT_EQ(xlsxCell(book, 2, 3)[u"value"_s].toString(), u"مشروبات"_s);
}

TEST_F(InventoryManagementScreenTest, TheBarcodeChoiceEntersThePrintListInTheOrderChosen)
{
    InventoryManagementScreen *screen = open(catalogue());
    Product old = catalogue().first();
    // Puts a into the print list with 7 copies beforehand, so that the possible outcomes can be
    // told apart: replacing the entry leaves 1, adding to it 8, skipping it 7.
    barcodes.addProduct(old, 7);
    screen->_showBarcodeMultiSelectDialog();
    auto *dialog = qobject_cast<BarcodeMultiSelectDialog *>(screen->openDialog());
    ASSERT_NE(dialog, nullptr);
    // Listed: a, b, c (the ones with barcodes), in the catalogue's order.
    ASSERT_EQ(dialog->list()->count(), 3);
    EXPECT_FALSE(dialog->printButton()->isEnabled());
    settle();
    shoot(dialog, u"inventory_barcode_dialog"_s);
    // The indexes are rows of the dialog's list. The choice runs against the listed order, so a
    // result that merely followed the list would be noticed.
    dialog->toggle(2);  // c
    dialog->toggle(0);  // a
    dialog->toggle(1);  // b
    EXPECT_EQ(dialog->printButton()->text(), u"طباعة (3)"_s);
    QTest::mouseClick(dialog->printButton(), Qt::LeftButton);
    settle();
    QStringList order;
    QList<int> quantities;
    for (const BarcodePrintItem &item : barcodes.state().printItems) {
        order.append(item.productId());
        quantities.append(item.quantity);
    }
    // a was there already: replaced in its place with quantity 1; c and b follow in the chosen order.
    EXPECT_EQ(order, (QStringList{u"a"_s, u"c"_s, u"b"_s}));
    EXPECT_EQ(quantities, (QList<int>{1, 1, 1}));
    // The print page is made once for the whole choice, not once for each product.
    EXPECT_EQ(barcodePages, 1);
}

// The dialog would have nothing to list here, so a message takes its place.
TEST_F(InventoryManagementScreenTest, WithoutABarcodeTheChoiceIsNotOpened)
{
    InventoryManagementScreen *screen = open({product(u"x"_s, u"خبز"_s, 3)});
    screen->_showBarcodeMultiSelectDialog();
    EXPECT_EQ(screen->openDialog(), nullptr);
    EXPECT_EQ(toast(), u"لا توجد منتجات تحتوي على باركود"_s);
}

// With no products the average has nothing to divide by, and it still has to read as a plain 0.
TEST_F(InventoryManagementScreenTest, AnEmptyCatalogueShowsNoFigureNoAlertAndTheEmptyViews)
{
    InventoryManagementScreen *screen = open({});
    EXPECT_EQ(screen->metricTexts(), (QStringList{u"0 د.ع"_s, u"0"_s, u"0"_s, u"0 د.ع"_s}));
    // Without anything to report the accessors give null instead of a hidden card, so a caller has
    // to check the pointer first.
    EXPECT_EQ(screen->outAlert(), nullptr);
    EXPECT_EQ(screen->lowAlert(), nullptr);
    EXPECT_NE(screen->movementsButton(), nullptr);
    shoot(window.get(), u"inventory_overview_empty"_s);
    screen->setCurrentTab(1);
    settle();
    EXPECT_EQ(screen->emptyTitle(), u"ما في منتجات"_s);
    shoot(window.get(), u"inventory_products_empty"_s);
    screen->_exportToExcel();
    // When no export takes place there is no end to wait for, so a fixed time passes before the
    // count is read.
    settle();
    EXPECT_EQ(files.dialogs, 0);
}

// One screen lives through all the states. The frame is read directly after each change with no
// events run in between, so it has to follow the shop source at once.
TEST_F(InventoryManagementScreenTest, TheFrameFollowsTheShopAndTheList)
{
    shop.setShopState(ShopState::loading());
    InventoryManagementScreen *screen = open(catalogue());
    EXPECT_EQ(screen->frame(), InventoryManagementScreen::Frame::loading);
    shop.setShopState(ShopState::failed());
    EXPECT_EQ(screen->frame(), InventoryManagementScreen::Frame::failed);
    shop.setShopState(ShopState::none());
    EXPECT_EQ(screen->frame(), InventoryManagementScreen::Frame::noShop);
    shop.setShopState(ShopState::of(ShopAccess{u"shop1"_s, u"shop1"_s, {}}));
    EXPECT_EQ(screen->frame(), InventoryManagementScreen::Frame::tabs);
}

} // namespace
} // namespace norvale::test
