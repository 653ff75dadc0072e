/*
 * Drives the barcode printing screen as a user would, with clicks and key presses, and compares
 * what it shows with the controller's state. The fixture puts a fixed catalogue, a settable shop
 * and a recording printer into a provider container, and the screen and the tests both reach the
 * controller through that container. Widgets react through the event loop, so events are drained,
 * or a condition awaited, between an action and the checks that depend on it. The last tests cover
 * the way in: the drawer entry, the feature gate and the deferred load.
 */
#include "label_fixtures.h"

#include "core/presentation/navigation_notifier.h"
#include "features/barcode_printing/application/barcode_printing_controller.h"
#include "features/barcode_printing/presentation/barcode_printing_screen.h"
#include "features/barcode_printing/presentation/barcode_printing_screen_lazy.h"
#include "features/barcode_printing/presentation/barcode_printing_tiles.h"
#include "features/dashboard/presentation/dashboard_drawer_navigation.h"
#include "features/products/application/catalogue_providers.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/features/feature_gate.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/unified_text_field.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTest>
#include <QVBoxLayout>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

ShopState shopWith(QVariantMap features)
{
    return ShopState::of(ShopAccess{u"shop1"_s, u"owner1"_s, std::move(features), u"IQD"_s});
}

// QSaveFile puts the image in place only on commit, so a failed grab leaves no half-written
// picture. The assertion ends this helper alone; the calling test runs on and is still marked as
// failed.
void saveScreenshot(QWidget &widget, const QString &name)
{
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    QSaveFile file(QDir(dir).filePath(name + u".png"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && widget.grab().save(&file, "PNG") && file.commit());
}

class BarcodePrintingScreenTest : public ::testing::Test {
protected:
    // Runs once, before the suite's first test, so that the screens are laid out with the app's
    // fonts.
    static void SetUpTestSuite()
    {
        AppFonts::install();
    }

    void SetUp() override
    {
        // The overrides have to be in place before open() or controller() first reads from the
        // container, so that the screen and the test work on the same fakes.
        container.overrideWithValue<CurrentShopSource>(currentShopSourceProvider, shop);
        container.overrideWithValue(baseProductsProvider, BaseProducts::fixed(catalogue));
        container.overrideWithValue<StatementPrinter>(barcodeLabelPrinterProvider, printer);
    }

    // May be called again within a test to get another size. The new screen is built before the
    // assignment destroys the old one, so pointers to widgets of the earlier screen must not be
    // kept across a call.
    BarcodePrintingScreen &open(int width = 1000, int height = 700)
    {
        screen = std::make_unique<BarcodePrintingScreen>(container);
        screen->resize(width, height);
        screen->show();
        drainEvents();
        return *screen;
    }

    BarcodePrintingController &controller() { return *container.read(barcodePrintingControllerProvider); }

    QStringList entries()
    {
        QStringList out;
        for (const BarcodePrintItem &item : controller().state().printItems)
            out.append(item.productId() + u'x' + QString::number(item.quantity));
        return out;
    }

    // Sends key presses instead of calling setText, because QLineEdit reports textEdited only for
    // edits made by the user. Selecting all and pressing Backspace empties the field first, so an
    // empty text simply clears it. A character is passed on as a single char, so the text has to
    // be plain ASCII.
    static void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        for (const QChar c : text)
            QTest::keyClick(field, char(c.unicode()));
    }

    void search(const QString &text) { type(screen->searchField()->lineEdit(), text); }
    void setQuantityText(const QString &text) { type(screen->quantityField()->lineEdit(), text); }

    // findChildren also returns hidden widgets; the filter leaves the tiles a user could see.
    QList<ProductSearchTile *> resultTiles() const
    {
        QList<ProductSearchTile *> tiles;
        for (ProductSearchTile *tile : screen->findChildren<ProductSearchTile *>())
            if (tile->isVisibleTo(screen.get()))
                tiles.append(tile);
        return tiles;
    }

    void tapResult(const QString &name)
    {
        for (ProductSearchTile *tile : resultTiles()) {
            if (tile->findChild<QLabel *>(u"tileName"_s)->text() == name) {
                // Returns right after the click, because handling it may rebuild the tiles and
                // leave the pointers in this loop stale.
                QTest::mouseClick(tile, Qt::LeftButton);
                drainEvents();
                return;
            }
        }
        ADD_FAILURE() << "no result tile " << qPrintable(name);
    }

    // Gives null when no visible tile carries the id. The tests look a tile up again after a
    // change instead of holding on to it, since the list may have been rebuilt.
    PrintItemTile *entryTile(const QString &productId) const
    {
        for (PrintItemTile *tile : screen->findChildren<PrintItemTile *>())
            if (tile->isVisibleTo(screen.get()) && tile->property("productId").toString() == productId)
                return tile;
        return nullptr;
    }

    QString toast() const { return AppToast::of(screen.get())->message(); }

    // The products cover the search and print cases: two names share "Milk", one code mixes upper
    // and lower case, and one product has no code. Their order is also the order expected from an
    // empty search.
    QList<Product> catalogue{labelProduct(u"p1"_s, u"Milk Nido"_s, u"6291041500213"_s),
                             labelProduct(u"p2"_s, u"شاي الكبوس"_s, u"TEA-Kb-01"_s),
                             labelProduct(u"p3"_s, u"رز عنبر"_s, std::nullopt),
                             labelProduct(u"p4"_s, u"Milk Powder"_s, u"MP-77"_s)};
    std::shared_ptr<ManualShopSource> shop = std::make_shared<ManualShopSource>(shopWith({}));
    std::shared_ptr<RecordingPrinter> printer = std::make_shared<RecordingPrinter>();
    // Declared before the screen, so the screen is destroyed first, while the container it was
    // built with still exists.
    ProviderContainer container;
    std::unique_ptr<BarcodePrintingScreen> screen;
};

TEST_F(BarcodePrintingScreenTest, AnEmptyListHasNoPillNoActionsAndSaysSo)
{
    open();
    EXPECT_FALSE(screen->countPill()->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->printButton()->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->clearButton()->isVisibleTo(screen.get()));
    const auto *empty = screen->findChild<QLabel *>(u"barcodePrintListEmpty"_s);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisibleTo(screen.get()));
    EXPECT_EQ(empty->text(), u"لا توجد منتجات"_s);

    // The quantity field has not been touched here, and one tap is enough to bring up the pill and
    // both buttons.
    tapResult(u"Milk Nido"_s);
    EXPECT_TRUE(screen->countPill()->isVisibleTo(screen.get()));
    EXPECT_EQ(screen->countPill()->text(), u"1"_s);
    EXPECT_TRUE(screen->printButton()->isVisibleTo(screen.get()));
    EXPECT_TRUE(screen->clearButton()->isVisibleTo(screen.get()));
    EXPECT_EQ(screen->clearButton()->toolTip(), u"مسح القائمة"_s);
    // The list is emptied by this one click, with no question to confirm in between.
    QTest::mouseClick(screen->clearButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_FALSE(screen->printButton()->isVisibleTo(screen.get()));
}

TEST_F(BarcodePrintingScreenTest, TheReceiptPrintersSettingsOpenFromTheTitleBarWhenGiven)
{
    open();
    EXPECT_FALSE(screen->receiptPrinterButton()->isVisibleTo(screen.get())) << "no settings given, no button";
    QList<QWidget *> openedOver;
    // Handing over the callback is what brings the button up, even on a screen that is already
    // showing.
    screen->setReceiptPrinterSettings([&](QWidget *parent) { openedOver.append(parent); });
    ASSERT_TRUE(screen->receiptPrinterButton()->isVisibleTo(screen.get()));
    QTest::mouseClick(screen->receiptPrinterButton(), Qt::LeftButton);
    // The callback receives the top-level window, the fitting parent for a dialog, and is called
    // once per click.
    EXPECT_EQ(openedOver, QList<QWidget *>{screen->window()});
}

TEST_F(BarcodePrintingScreenTest, TheQuantityTextSetsTheCountOfEachAddedProduct)
{
    open();
    struct Step {
        QString quantityText;
        QString product;
        QStringList entries;
        QString toast;
    };
    // The list carries over from step to step, so a row's entries include those of the rows before
    // it. Text that is no number falls back to 1, while 0 and -4 are numbers and are refused with
    // a message, leaving the list as it was.
    const QList<Step> steps{
        {u"3"_s, u"Milk Nido"_s, {u"p1x3"_s}, u"تمت إضافة Milk Nido"_s},
        {u"2"_s, u"رز عنبر"_s, {u"p1x3"_s, u"p3x2"_s}, u"تمت إضافة رز عنبر"_s},
        // The same product again: its count is set, in its first place.
        {u"5"_s, u"Milk Nido"_s, {u"p1x5"_s, u"p3x2"_s}, u"تمت إضافة Milk Nido"_s},
        // Not a whole number: one label.
        {u"abc"_s, u"Milk Powder"_s, {u"p1x5"_s, u"p3x2"_s, u"p4x1"_s}, u"تمت إضافة Milk Powder"_s},
        {u"0"_s, u"شاي الكبوس"_s, {u"p1x5"_s, u"p3x2"_s, u"p4x1"_s}, u"الكمية يجب أن تكون أكبر من صفر"_s},
        {u"-4"_s, u"شاي الكبوس"_s, {u"p1x5"_s, u"p3x2"_s, u"p4x1"_s}, u"الكمية يجب أن تكون أكبر من صفر"_s},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(qPrintable(step.quantityText));
        setQuantityText(step.quantityText);
        tapResult(step.product);
        EXPECT_EQ(entries(), step.entries);
        EXPECT_EQ(toast(), step.toast);
        // The field keeps its text for the next product.
        EXPECT_EQ(screen->quantityField()->text(), step.quantityText);
    }
    // The pill counts products, not labels: the three entries stand for 5 + 2 + 1 = 8 labels.
    EXPECT_EQ(screen->countPill()->text(), u"3"_s);
}

TEST_F(BarcodePrintingScreenTest, TheCountEditorStepsAndTakesOnlySubmittedCountsAboveZero)
{
    open();
    controller().addProduct(catalogue.at(0), 1);
    drainEvents();
    struct Step {
        const char *name;
        std::function<void(QuantityControl &)> act;
        int expected;
        // Kept apart from the expected count because the two may differ: after typing 9 without
        // Return, the field shows 9 and the count is still 4.
        QString fieldAfter;
    };
    // Builds a step that types the text and presses Return. The inner lambda holds its own copy of
    // the text, since it runs long after this call has returned.
    const auto submit = [](const QString &text) {
        return [text](QuantityControl &control) {
            type(control.field(), text);
            QTest::keyClick(control.field(), Qt::Key_Return);
        };
    };
    // The steps build on one another, taking the count through 1, 2, 4, 4, 4, 3 and 1. The second
    // minus comes while the field still shows the ignored 0; it gives 3, so it works from the held
    // count of 4 and not from the visible text.
    const QList<Step> steps{
        {"minus at 1 does nothing", [](QuantityControl &c) { QTest::mouseClick(c.decrementButton(), Qt::LeftButton); }, 1,
         u"1"_s},
        {"plus adds one", [](QuantityControl &c) { QTest::mouseClick(c.incrementButton(), Qt::LeftButton); }, 2, u"2"_s},
        {"a submitted count is taken", submit(u"4"_s), 4, u"4"_s},
        {"typing alone changes nothing", [](QuantityControl &c) { type(c.field(), u"9"_s); }, 4, u"9"_s},
        {"a submitted 0 is ignored and stays visible", submit(u"0"_s), 4, u"0"_s},
        {"minus above 1 takes one", [](QuantityControl &c) { QTest::mouseClick(c.decrementButton(), Qt::LeftButton); }, 3,
         u"3"_s},
        {"an empty submit gives 1", submit(QString()), 1, u"1"_s},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // Looked up afresh in each step, and again after the events have run, because a change of
        // count may replace the tile.
        PrintItemTile *tile = entryTile(u"p1"_s);
        ASSERT_NE(tile, nullptr);
        step.act(*tile->quantityControl());
        drainEvents();
        // Guards the call to first() below, which needs a list that is not empty.
        ASSERT_EQ(controller().state().printItems.size(), 1);
        EXPECT_EQ(controller().state().printItems.first().quantity, step.expected);
        EXPECT_EQ(entryTile(u"p1"_s)->quantityControl()->field()->text(), step.fieldAfter);
    }
    QTest::mouseClick(entryTile(u"p1"_s)->removeButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(BarcodePrintingScreenTest, SearchRunsOverTheWholeCatalogueNotTheSellingScreensNarrowedList)
{
    // The selling screen has its own search typed: its list holds the two milks only.
    container.read(posSearchQueryProvider)->setText(u"milk"_s);
    drainEvents();
    // Makes sure the selling screen's list really is narrowed to two. Otherwise the empty search
    // below could show four products without proving that the two searches are separate.
    ASSERT_EQ(container.read(productsProvider)->state().products.size(), 2);
    open();
    struct Case {
        QString text;
        QStringList names;
    };
    // Upper and lower case do not matter, and codes are searched as well as names: "kb-0" finds
    // the tea through its code TEA-Kb-01. Matches stay in catalogue order.
    const QList<Case> cases{
        {QString(), {u"Milk Nido"_s, u"شاي الكبوس"_s, u"رز عنبر"_s, u"Milk Powder"_s}},
        {u"MILK"_s, {u"Milk Nido"_s, u"Milk Powder"_s}},
        {u"kb-0"_s, {u"شاي الكبوس"_s}},
        {u"عنبر"_s, {u"رز عنبر"_s}},
        {u"nothing"_s, {}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(qPrintable(testCase.text));
        // Set directly because one query is in Arabic letters, which the key press helper cannot
        // send.
        screen->searchField()->setText(testCase.text);
        drainEvents();
        QStringList names;
        for (ProductSearchTile *tile : resultTiles())
            names.append(tile->findChild<QLabel *>(u"tileName"_s)->text());
        EXPECT_EQ(names, testCase.names);
        EXPECT_EQ(screen->resultCount()->text(), QString::number(testCase.names.size()) + u" منتج"_s);
        const auto *none = screen->findChild<QLabel *>(u"barcodeResultsEmpty"_s);
        // The label may not exist at all while there are results, so a null pointer counts as not
        // shown.
        EXPECT_EQ(none && none->isVisibleTo(screen.get()), testCase.names.isEmpty());
    }
}

TEST_F(BarcodePrintingScreenTest, PanelsStandSideBySideFrom700AndTheSearchFieldTakesItsOwnLineWhenNarrow)
{
    struct Case {
        int width;
        bool sideBySide;
        bool searchAlone;
    };
    // The widths sit on both sides of the limits: 699 and 700 for the panels, 599 and 699 for the
    // search field. At 699 the panels are already stacked, but the search and quantity fields
    // still share a line.
    for (const Case &c : {Case{699, false, false}, Case{700, true, false}, Case{1200, true, false}, Case{599, false, true},
                          Case{420, false, true}}) {
        SCOPED_TRACE(c.width);
        open(c.width, 800);
        // Confirms that the layout accepted the requested width. A larger minimum size would
        // otherwise leave the narrow cases testing some other width.
        EXPECT_EQ(screen->panels()->width(), c.width);
        EXPECT_EQ(screen->panelsSideBySide(), c.sideBySide);
        EXPECT_EQ(screen->searchOnItsOwnLine(), c.searchAlone);
        const QRect results = screen->findChild<QWidget *>(u"barcodeResultsPanel"_s)->geometry();
        const QRect list = screen->findChild<QWidget *>(u"barcodePrintListPanel"_s)->geometry();
        if (c.sideBySide) {
            // The results first, on the right.
            EXPECT_GT(results.left(), list.left());
            // One pixel of slack allows for a space that does not divide evenly between the two
            // panels.
            EXPECT_NEAR(results.width(), list.width(), 1);
        } else {
            EXPECT_LT(results.top(), list.top());
            EXPECT_NEAR(results.height(), list.height(), 1);
        }
        // geometry() is relative to the parent widget, so equal tops mean the same line only while
        // both fields sit in the same parent.
        const QRect searchBox = screen->searchField()->geometry();
        const QRect quantityBox = screen->quantityField()->geometry();
        EXPECT_EQ(searchBox.top() == quantityBox.top(), !c.searchAlone);
        if (!c.searchAlone) {
            EXPECT_EQ(quantityBox.width(), 90);
        }
    }
    // Gives the pictures a filled list. They are saved for people to look at and are not compared
    // with anything.
    controller().addProduct(catalogue.at(1), 3);
    controller().addProduct(catalogue.at(2), 1);
    open(1100, 700);
    saveScreenshot(*screen, u"barcode_printing_wide"_s);
    open(420, 820);
    saveScreenshot(*screen, u"barcode_printing_narrow"_s);
}

TEST_F(BarcodePrintingScreenTest, AFailedPrintLeavesNoBandOnceALaterPrintSucceeds)
{
    open();
    controller().addProduct(catalogue.at(0), 2);
    drainEvents();
    struct Step {
        RecordingPrinter::Answer answer;
        QString band;
        QString toast;
    };
    // Each failure is followed by a success, which has to take the band away again. The band puts
    // a prefix before the message and the toast shows the message alone. For a printer that
    // throws, both show the general text and not that of the exception.
    const QList<Step> steps{
        {RecordingPrinter::Answer::cancel, u"خطأ: Printing was cancelled."_s, u"Printing was cancelled."_s},
        {RecordingPrinter::Answer::print, QString(), u"تم طباعة الباركود"_s},
        {RecordingPrinter::Answer::fail, u"خطأ: صار خطأ — حاول مرة ثانية"_s, u"صار خطأ — حاول مرة ثانية"_s},
        {RecordingPrinter::Answer::print, QString(), u"تم طباعة الباركود"_s},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(qPrintable(step.toast));
        printer->answer = step.answer;
        QTest::mouseClick(screen->printButton(), Qt::LeftButton);
        // The click only starts the request. Checking earlier could read the state while the print
        // is still running.
        ASSERT_TRUE(processEventsUntil([&] { return !screen->isPrinting(); }));
        // An empty band text in the step stands for no band at all.
        EXPECT_EQ(screen->errorBand()->isVisibleTo(screen.get()), !step.band.isEmpty());
        if (!step.band.isEmpty()) {
            EXPECT_EQ(screen->errorText()->text(), step.band);
        }
        EXPECT_EQ(toast(), step.toast);
        // The button has to come back from its busy state after a failure too, or the user could
        // not try again.
        EXPECT_TRUE(screen->printButton()->isEnabled());
        EXPECT_EQ(screen->printButton()->text(), u"طباعة"_s);
    }
    // Four clicks reach the printer four times: a failure blocks no later request, and no click
    // prints twice.
    EXPECT_EQ(printer->calls, 4);
}

TEST_F(BarcodePrintingScreenTest, ProductsWhoseCodeCannotBeBarredAreNamed)
{
    open();
    // This product is not in the catalogue; the list takes the product itself, not an id to look
    // up.
    controller().addProduct(labelProduct(u"x"_s, u"عسل سدر"_s, u"عسل-٥"_s), 1);
    controller().addProduct(catalogue.at(0), 1);
    QTest::mouseClick(screen->printButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !screen->isPrinting(); }));
    // The print still counts as a success, and the band names the affected product separately.
    EXPECT_EQ(toast(), u"تم طباعة الباركود"_s);
    EXPECT_TRUE(screen->withoutBarcodeBand()->isVisibleTo(screen.get()));
    // The milk was added after the honey and would follow it if it were listed, so ending on the
    // honey's name shows that it is not.
    EXPECT_TRUE(screen->withoutBarcodeBand()->findChild<QLabel *>(u"barcodeWithoutBarsText"_s)->text().endsWith(u"عسل سدر"_s));
}

TEST_F(BarcodePrintingScreenTest, TheDrawerAndTheScreenFollowTheSameFeatureRule)
{
    DashboardDrawerScreens screens;
    screens.barcodePrinting = [this](QWidget *parent) -> QWidget * { return new BarcodePrintingScreenLazy(container, parent); };
    // A cashier whose account, emp1, is not the shop's owner, owner1. Neither changes between the
    // cases, so the shop's feature map alone decides the outcome.
    ManualEmployeeSource employee(EmployeeState::withRole(u"cashier"_s));
    ManualAccountSource account(u"emp1"_s);
    struct Case {
        const char *name;
        ShopState shopState;
        bool offered;
    };
    // Only an explicit false locks the feature. A missing entry counts as switched on, and so does
    // a shop that has not loaded yet.
    const QList<Case> cases{
        {"no entry in the map", shopWith({}), true},
        {"switched on", shopWith({{u"barcodePrinting"_s, true}}), true},
        {"switched off", shopWith({{u"barcodePrinting"_s, false}}), false},
        {"no shop loaded yet", ShopState::loading(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The drawer and the container hold the same source, so this one call sets the rule for
        // both.
        shop->setShopState(c.shopState);
        // Declared before the drawer, whose callback writes to both variables by reference.
        std::optional<ScreenEntry> opened;
        QString title;
        DashboardDrawerNavigation drawer({shop.get(), &employee, &account}, screens, [&](ScreenEntry entry, const QString &t) {
            opened = std::move(entry);
            title = t;
        });
        drawer.show();
        // The entry sits in the advanced section.
        if (drawer.advancedBar())
            QTest::mouseClick(drawer.advancedBar(), Qt::LeftButton);
        EXPECT_EQ(drawer.visibleKeys().contains(u"barcode_printing"_s), c.offered);
        EXPECT_EQ(drawer.entry(u"barcode_printing"_s) != nullptr, c.offered);
        if (c.offered) {
            EXPECT_EQ(drawer.entry(u"barcode_printing"_s)->text(), u"طباعة الباركود"_s);
        }

        // The screen itself, however it is reached, shows its content exactly where the drawer
        // offers it.
        QWidget host;
        host.resize(900, 600);
        // Nothing has been clicked yet, so this takes the hand-made entry. It remains in use when
        // the drawer offers none, which is how the locked screen is reached; otherwise the entry
        // the drawer opened replaces it.
        ScreenEntry entry = opened.value_or(ScreenEntry{u"BarcodePrintingScreenLazy"_s, screens.barcodePrinting});
        if (c.offered) {
            QTest::mouseClick(drawer.entry(u"barcode_printing"_s), Qt::LeftButton);
            ASSERT_TRUE(opened.has_value());
            EXPECT_EQ(title, u"طباعة الباركود"_s);
            entry = *opened;
        }
        auto *lazy = qobject_cast<BarcodePrintingScreenLazy *>(entry.build(&host));
        ASSERT_NE(lazy, nullptr);
        (new QVBoxLayout(&host))->addWidget(lazy);
        // Building the widget does not load the screen yet. That happens once the host is shown
        // and events are handled.
        EXPECT_EQ(lazy->loadState(), BarcodePrintingScreenLazy::LoadState::pending);
        host.show();
        drainEvents();
        ASSERT_EQ(lazy->loadState(), BarcodePrintingScreenLazy::LoadState::done);
        auto *screenShown = qobject_cast<BarcodePrintingScreen *>(lazy->screen());
        ASSERT_NE(screenShown, nullptr);
        EXPECT_EQ(screenShown->gate()->showing(),
                  c.offered ? FeatureGate::Showing::child : FeatureGate::Showing::fallback);
        const auto *locked = screenShown->findChild<QWidget *>(u"barcodeLockedPage"_s);
        ASSERT_NE(locked, nullptr);
        // The locked page exists in all cases, so its visibility has to be checked and not its
        // presence.
        EXPECT_EQ(locked->isVisibleTo(screenShown), !c.offered);
        if (!c.offered) {
            QStringList texts;
            for (const QLabel *label : locked->findChildren<QLabel *>())
                texts.append(label->text());
            EXPECT_TRUE(texts.contains(u"هذه الميزة غير مفعّلة"_s));
            EXPECT_TRUE(texts.contains(u"فعّل الميزة من الإعدادات → الميزات الإضافية"_s));
            EXPECT_TRUE(texts.contains(u"طباعة الباركود"_s));
            EXPECT_TRUE(texts.contains(u"🔒"_s));
            saveScreenshot(host, u"barcode_printing_locked"_s);
        }
    }
}

TEST_F(BarcodePrintingScreenTest, TheDeferredLoadShowsItsPendingAndFailedPages)
{
    // Uses the constructor that takes the builder itself, so a load can be made to fail by
    // throwing.
    BarcodePrintingScreenLazy failing([](QWidget *) -> QWidget * { throw std::runtime_error("module missing"); });
    EXPECT_EQ(failing.loadState(), BarcodePrintingScreenLazy::LoadState::pending);
    // isVisibleTo tells whether the page would show along with its parent, so it works before the
    // widget has been shown.
    EXPECT_TRUE(failing.findChild<QWidget *>(u"barcodeLoadPending"_s)->isVisibleTo(&failing));
    failing.show();
    drainEvents();
    EXPECT_EQ(failing.loadState(), BarcodePrintingScreenLazy::LoadState::failed);
    const auto *text = failing.findChild<QLabel *>(u"barcodeLoadFailedText"_s);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisibleTo(&failing));
    // The text is written for the user; the exception's own message does not appear in it.
    EXPECT_EQ(text->text(), u"ما كدرت أحمّل صفحة الطباعة. تأكد من الإنترنت."_s);
    // Shown again, it does not try again.
    failing.hide();
    failing.show();
    drainEvents();
    EXPECT_EQ(failing.loadState(), BarcodePrintingScreenLazy::LoadState::failed);
}

} // namespace
} // namespace norvale::test
