// The selling screen's search bar: the delayed search text, the suggestions, Enter tried as a
// barcode over the whole catalogue with its same-code rule and four answers, the focus, the
// filter toggle with its badge and area, the view toggle and the scan button.

#include "features/pos/presentation/widgets/pos_search_bar.h"

#include "core/base/app_error.h"
#include "features/pos/application/autocomplete_suggestions.h"
#include "features/pos/application/barcode_index.h"
#include "features/pos/application/barcode_lookup_service.h"
#include "features/pos/application/filtered_products.h"
#include "features/pos/application/pos_selections.h"
#include "features/pos/application/pos_shortcut_bus.h"
#include "features/pos/presentation/widgets/pos_advanced_filters_panel.h"
#include "features/products/application/pos_search_query.h"
#include "pos_bar_fixture.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/theme_controller.h"
#include "support/screen_walker.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QSignalSpy>
#include <QToolButton>

namespace norvale::test {
namespace {

// Drives a live search bar with key events and mouse clicks over a five-product catalogue, then
// checks what reached the providers, the cart, the toast and the field. The fixture fills the
// catalogue first, open() then builds and shows the bar on the shared container, and scan() plays
// a barcode reader against it. Whatever the bar reads at birth, such as an overridden service or a
// chosen price tier, has to be in place before open(). Delays are stepped through with advance(),
// which lets a test stop one millisecond before a deadline and then cross it. The two callbacks
// given to the bar only record their arguments, so the tests can compare them afterwards.
const QString kTeaCode = u"6281000000017"_s;
const QString kColaCode = u"5449000000996"_s;
const QString kUnpricedCode = u"2000000000015"_s;
const QString kShirtCode = u"2200000000011"_s;

// Tea and cola on the shelf (one cola left), a product nobody priced, a shirt sold by size, and
// a tea whose name is written with hamza.
QList<Product> shelf()
{
    // The arguments run id, price, stock, barcode: tea costs 2000 with 25 on the shelf, while cola
    // has a stock of 1 so that a second unit must be refused.
    Product tea = plainProduct(u"tea"_s, 2000, 25, kTeaCode);
    tea.name = u"شاي ليبتون"_s;
    Product cola = plainProduct(u"cola"_s, 750, 1, kColaCode);
    cola.name = u"كولا"_s;
    Product unpriced = plainProduct(u"unpriced"_s, 0, 5, kUnpricedCode);
    unpriced.name = u"معجون"_s;
    // A zero price alone isn't enough here: both currency maps are emptied too, so that no tier in
    // either currency can supply a price.
    unpriced.pricesIqd.clear();
    unpriced.pricesUsd.clear();
    Product shirt = plainProduct(u"shirt"_s, 12000, 7, kShirtCode);
    shirt.name = u"قميص"_s;
    // This flag sends a scan of the shirt's code to the variant chooser instead of straight into
    // the cart.
    shirt.hasVariants = true;
    // No barcode is given, so this product is reached by its name alone. It shares its first word
    // with the tea above, which gives the suggestion test two matches.
    Product ahmad = plainProduct(u"ahmad"_s, 3000, 10);
    ahmad.name = u"شاي أحمد"_s;
    return {tea, cola, unpriced, shirt, ahmad};
}

class PosSearchBarTest : public PosBarFixture {
protected:
    void SetUp() override
    {
        PosBarFixture::SetUp();
        catalogue->setFixedList(shelf());
    }

    void TearDown() override
    {
        // The bar holds a pointer to the container and listens to its providers, so it goes before
        // the base class takes its own state down.
        bar.reset();
        PosBarFixture::TearDown();
    }

    // Builds the bar, shows it as the active window and lets its first autofocus happen, so a test
    // starts with the cursor in the field. The bar stays owned by the fixture, and a second call
    // replaces the earlier one.
    PosSearchBar &open(int width = 1024, bool phone = false)
    {
        PosSearchBar::Services services;
        services.container = &container;
        services.phonePlatform = phone;
        services.onScannerToggle = [this](bool open) { toggles.append(open); };
        // The chooser records its request as id/tier/shop, for example "shirt/wholesale/u1", and
        // returns null, so no dialog opens and the cart stays as it was.
        services.chooseVariant = [this](QWidget *, const Product &product, const QString &tier, const QString &shopId) {
            variantAsks.append(product.id.value_or(QString()) + u'/' + tier + u'/' + shopId);
            return nullptr;
        };
        bar = std::make_unique<PosSearchBar>(std::move(services));
        // The layout follows this number and not the widget's own size, so both are set. A test
        // can later narrow the layout by changing this one alone.
        bar->setScreenWidth(width);
        bar->resize(width, 60);
        showActive(*bar);
        // The one autofocus after the first frame.
        advance(0);
        return *bar;
    }

    QString query() { return container.read(posSearchQueryProvider)->text(); }
    // Lists the ids in the grid's own order. A product without an id gives an empty string, so the
    // list keeps one entry per shown row.
    QStringList shownIds()
    {
        QStringList ids;
        const ProductListView &view = container.read(filteredProductsProvider)->state().products;
        for (qsizetype i = 0; i < view.size(); ++i)
            ids.append(view.at(i).id.value_or(QString()));
        return ids;
    }

    // A reader types the code and sends Enter.
    void scan(const QString &code)
    {
        // The focus may have moved to a button since the last scan, so it is brought back first.
        // Enter follows without any advance(), which means the 180 ms typing delay has not run out
        // when the submit is handled.
        bar->field()->setFocus();
        typeInto(bar->field(), code);
        QTest::keyClick(bar->field(), Qt::Key_Return);
        // Runs the events the submit has queued, so that callers can check the outcome on their
        // next line.
        QCoreApplication::processEvents();
    }

    std::unique_ptr<PosSearchBar> bar;
    QList<bool> toggles;
    QStringList variantAsks;
};

// ---- the search text ----

TEST_F(PosSearchBarTest, TypingWritesTheTextOnce180MsAfterTheLastKeyAndClearingWritesAtOnce)
{
    open();
    QSignalSpy writes(container.read(posSearchQueryProvider).get(), &PosSearchQuery::changed);
    typeInto(bar->field(), u"ش"_s);
    advance(120);
    // The second letter restarts the wait. Had the first letter's timer survived, it would have
    // fired at 180 ms, which is 60 ms into the 179 ms step below, and the count of 0 would fail.
    typeInto(bar->field(), u"ا"_s);
    advance(179);
    EXPECT_EQ(writes.count(), 0) << "the first letter must not be written alone";
    advance(1);
    ASSERT_EQ(writes.count(), 1);
    EXPECT_EQ(query(), u"شا"_s);

    // Emptying the field shows every product at once.
    bar->field()->selectAll();
    // Backspace over the selection empties the field in one edit, so exactly one more write is
    // expected, and it must come with no advance() in between.
    QTest::keyClick(bar->field(), Qt::Key_Backspace);
    EXPECT_EQ(writes.count(), 2);
    EXPECT_EQ(query(), QString());
    advance(500);
    EXPECT_EQ(writes.count(), 2) << "no late write after the field was cleared";
}

TEST_F(PosSearchBarTest, AQueryClearedElsewhereEmptiesTheField)
{
    open();
    typeInto(bar->field(), u"كولا"_s);
    // Waits out the typing delay so that the query really holds the text before it is cleared from
    // outside.
    advance(180);
    container.read(posSearchQueryProvider)->setText(QString());
    EXPECT_EQ(bar->field()->text(), QString());
}

TEST_F(PosSearchBarTest, SuggestionsArePlainContainmentOfTheLiveTextWhileTheGridNormalises)
{
    open();
    typeInto(bar->field(), u"شاي"_s);
    advance(180);
    EXPECT_EQ(bar->offeredSuggestions(), (QStringList{u"شاي ليبتون"_s, u"شاي أحمد"_s}));
    EXPECT_EQ(bar->completer()->popup()->width(), PosSearchBar::kSuggestionsWidth);
    {
        // The list is a window of its own: drawn under the bar where it opens.
        QWidget *popup = bar->completer()->popup();
        QPixmap picture(bar->width(), bar->height() + popup->height());
        picture.fill(Qt::black);
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, bar->grab());
        // Subtracting the bar's global origin from the popup's turns a screen position into one
        // inside the picture, whose own origin is the bar's top left corner.
        painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - bar->mapToGlobal(QPoint(0, 0)), popup->grab());
        painter.end();
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        // Saving a pixmap does not create missing folders, so the folder is made first.
        QDir().mkpath(dir);
        EXPECT_TRUE(picture.save(QDir(dir).filePath(u"pos_search_bar_suggestions.png"_s)));
    }

    // Written without hamza: the grid finds the hamza name, the suggestions don't offer it.
    bar->field()->clear();
    typeInto(bar->field(), u"احمد"_s);
    advance(180);
    // The provider does hold the hamza name, so the empty offer checked below comes from the bar's
    // matching against the typed text and not from a missing candidate.
    EXPECT_TRUE(container.read(autocompleteSuggestionsProvider)->value().contains(u"شاي أحمد"_s));
    EXPECT_EQ(shownIds(), QStringList{u"ahmad"_s});
    EXPECT_TRUE(bar->offeredSuggestions().isEmpty());

    // Choosing a row writes it at once.
    bar->field()->clear();
    typeInto(bar->field(), u"ليبتون"_s);
    // Sends the completer's own signal in place of a click in the popup. No time passes
    // afterwards, so the query can match only if the choice skips the typing delay.
    Q_EMIT bar->completer()->activated(u"شاي ليبتون"_s);
    EXPECT_EQ(query(), u"شاي ليبتون"_s);
    EXPECT_EQ(bar->field()->text(), u"شاي ليبتون"_s);
}

// ---- Enter ----

TEST_F(PosSearchBarTest, EnterOnBlanksDoesNothing)
{
    open();
    // This signal counts lookups that have been answered, not presses of Enter: blanks, a skipped
    // repeat and a lookup still running all leave it unchanged.
    QSignalSpy handled(bar.get(), &PosSearchBar::submitHandled);
    typeInto(bar->field(), u"   "_s);
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(handled.count(), 0);
    EXPECT_EQ(bar->field()->text(), u"   "_s);
    EXPECT_TRUE(cart().items.isEmpty());
    EXPECT_EQ(toastText(bar.get()), QString());
}

TEST_F(PosSearchBarTest, TheSameCodeWithin300MsOfItsAcceptedSubmitIsNotLookedUpAgain)
{
    open();
    QSignalSpy lookedUp(bar.get(), &PosSearchBar::submitHandled);
    scan(kTeaCode);
    EXPECT_EQ(quantityOf(u"tea"_s), 1);
    EXPECT_EQ(toastText(bar.get()), PosSearchBar::kAdded);
    EXPECT_EQ(bar->field()->text(), QString());
    // Takes the first message away, so that the empty toast text after the second scan proves that
    // scan showed none of its own.
    AppToast::of(bar.get())->dismiss();

    // 200 ms on: skipped, cleared, and no message. The skip keeps the first submit's time.
    advance(200);
    scan(kTeaCode);
    EXPECT_EQ(quantityOf(u"tea"_s), 1);
    EXPECT_EQ(bar->field()->text(), QString());
    EXPECT_EQ(query(), QString());
    EXPECT_EQ(toastText(bar.get()), QString());
    EXPECT_EQ(lookedUp.count(), 1) << "the second submit is not looked up";

    // 300 ms after the accepted submit: a new unit.
    advance(100);
    // The scans fall at 0, 200 and 300 ms. If the skipped one at 200 had restarted the window,
    // only 100 ms would have passed here and the quantity would stay at 1.
    scan(kTeaCode);
    EXPECT_EQ(quantityOf(u"tea"_s), 2);
    EXPECT_EQ(lookedUp.count(), 2);
}

TEST_F(PosSearchBarTest, ACodeNothingCarriesBecomesTheQueryUntrimmedAndStaysInTheField)
{
    open();
    // The blanks on both sides must survive into the query. As scan() does not advance the time,
    // the query seen below was written by the submit and not by the typing delay.
    scan(u" 999 "_s);
    EXPECT_EQ(query(), u" 999 "_s);
    EXPECT_EQ(bar->field()->text(), u" 999 "_s);
    EXPECT_TRUE(cart().items.isEmpty());
    EXPECT_EQ(toastText(bar.get()), QString());
}

TEST_F(PosSearchBarTest, ACodeScannedWhileASearchNarrowsTheGridIsStillFound)
{
    open();
    typeInto(bar->field(), u"شاي"_s);
    advance(180);
    // Cola must be missing from the grid first; otherwise finding it would not show that the
    // lookup reaches past the filtered list.
    ASSERT_FALSE(shownIds().contains(u"cola"_s));
    // The reader's code arrives in a field the cashier had emptied by hand (no new search yet).
    bar->field()->setText(kColaCode);
    // Enter comes before the typing delay can end, so the query still narrows the grid to tea
    // while the code is being looked up.
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(quantityOf(u"cola"_s), 1);
    EXPECT_EQ(toastText(bar.get()), PosSearchBar::kAdded);
}

TEST_F(PosSearchBarTest, AProductWithVariantsAsksForTheVariantAtTheTierAndClears)
{
    // The tier is picked before the scan because the request to the chooser carries the tier
    // selected at that time.
    container.read(posSelectedPriceTypeProvider)->set(u"wholesale"_s);
    open();
    scan(kShirtCode);
    EXPECT_EQ(variantAsks, QStringList{u"shirt/wholesale/u1"_s});
    EXPECT_EQ(bar->field()->text(), QString());
    EXPECT_EQ(query(), QString());
    EXPECT_TRUE(cart().items.isEmpty());
}

TEST_F(PosSearchBarTest, ADeclinedLineGivesTheRefusalNeverTheAddedMessage)
{
    open();
    // A refusal from the price check names the product at the end of its message. The cola scan
    // that follows needs no wait, since the same-code rule does not hold back a different code.
    scan(kUnpricedCode);
    EXPECT_TRUE(cart().items.isEmpty());
    EXPECT_EQ(toastText(bar.get()), u"⚠️ حدّد سعر هذا المنتج قبل بيعه: معجون"_s);

    // One cola on the shelf: the second is refused with the cart's own message.
    scan(kColaCode);
    EXPECT_EQ(toastText(bar.get()), PosSearchBar::kAdded);
    // Moves past the 300 ms same-code window. Without it the second cola would be skipped
    // silently, and the stock refusal would never be reached.
    advance(300);
    scan(kColaCode);
    EXPECT_EQ(quantityOf(u"cola"_s), 1);
    EXPECT_EQ(toastText(bar.get()), u"المخزون غير كافٍ. المتوفر: 1"_s);
    EXPECT_EQ(bar->field()->text(), QString());
}

TEST_F(PosSearchBarTest, AScanWhileTheListLoadsAsksAgainAndDoesNotBlockTheSameCode)
{
    // Declared before the bar, so it is destroyed after it: the bar uses this container until its
    // own end. The local bar also hides the fixture's member of the same name, which stays empty
    // in this test.
    std::unique_ptr<ProviderContainer> loading = loadingCounter();
    PosSearchBar::Services services;
    services.container = loading.get();
    PosSearchBar bar(std::move(services));
    bar.show();
    QApplication::setActiveWindow(&bar);
    // Key events and focus depend on the window being active, so the test stops here if activation
    // fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bar));
    bar.field()->setFocus();
    QSignalSpy handled(&bar, &PosSearchBar::submitHandled);
    // Both rounds send the same code with no time between them. If the first answer had recorded
    // the code, the second round would fall under the 300 ms rule and show no toast.
    for (int i = 0; i < 2; ++i) {
        bar.field()->setText(kTeaCode);
        QTest::keyClick(bar.field(), Qt::Key_Return);
        AppToast *toast = AppToast::of(&bar);
        ASSERT_NE(toast, nullptr);
        EXPECT_EQ(toast->message(), PosSearchBar::kStillLoading);
        EXPECT_EQ(bar.field()->text(), QString());
        // Cleared at the end of each round, so the message found in the second round belongs to
        // the second submit.
        toast->dismiss();
    }
    // Both were looked up: a loading answer records no code.
    EXPECT_EQ(handled.count(), 2);
}

TEST_F(PosSearchBarTest, ALookupStillRunningWhenTheBarGoesChangesNothingMore)
{
    // A shop that sells variants by their own codes, looked up slowly.
    ShopAccess access{u"u1"_s, u"u1"_s, {}};
    // The slow variant lookup below matters only for a shop with this feature, so the shop state
    // is set before the bar opens.
    access.shopFeatures.insert(u"advancedVariants"_s, true);
    shop->setShopState(ShopState::of(access));
    // Replaces the service before the bar can read it. The inputs are the container's usual
    // providers except the last, which answers any code with the shirt's variant after 100 ms.
    container.overrideWith<BarcodeLookupService>(barcodeLookupServiceProvider, [this](ProviderContainer &c) {
        return std::make_shared<BarcodeLookupService>(BarcodeLookupService::Inputs{
            c.read(baseProductsProvider), c.read(barcodeIndexProvider), c.read(cartNotifierProvider),
            c.read(currentShopSourceProvider), c.read(posDisplayCurrencyProvider), c.read(posSelectedPriceTypeProvider),
            [this](QString code, QString) -> QCoro::Task<std::optional<ProductVariant>> {
                co_await clock.sleep(std::chrono::milliseconds(100));
                co_return variantOf(u"shirt"_s, u"s"_s, code);
            }});
    });
    open();
    QSignalSpy handled(bar.get(), &PosSearchBar::submitHandled);
    // This code differs from the shirt's own and no product on the shelf carries it, so the answer
    // has to come from the slow variant lookup.
    scan(u"2200000000028"_s);
    EXPECT_EQ(handled.count(), 0) << "the lookup is still running";
    // Destroys the bar while its lookup is suspended. The advance() below then resumes the lookup
    // with no bar left, so whatever follows the answer must not touch the bar.
    bar.reset();
    advance(100);
    // The lookup finished after the bar went: the cart took the variant, nothing else happened.
    EXPECT_EQ(quantityOf(u"shirt"_s), 1);
    EXPECT_EQ(query(), QString());
}

// ---- focus ----

TEST_F(PosSearchBarTest, TheFieldTakesTheFocusOnceF2BringsItBackAndAScanRefocuses50MsLater)
{
    open();
    EXPECT_TRUE(bar->field()->hasFocus()) << "the first show focuses the field";
    bar->filterButton()->setFocus();
    // A different shortcut goes first, to show that the bar answers to its own one and not to
    // everything sent over the bus.
    container.read(posShortcutBusProvider)->fire(PosShortcut::parkCart);
    EXPECT_FALSE(bar->field()->hasFocus());
    container.read(posShortcutBusProvider)->fire(PosShortcut::focusSearch);
    EXPECT_TRUE(bar->field()->hasFocus());

    scan(kTeaCode);
    // Moves the focus away after the scan, so its return can be the work of the 50 ms timer alone:
    // not yet at 49 ms, back at 50.
    bar->filterButton()->setFocus();
    advance(49);
    EXPECT_FALSE(bar->field()->hasFocus());
    advance(1);
    EXPECT_TRUE(bar->field()->hasFocus());

    // Shown again later: no second autofocus.
    bar->filterButton()->setFocus();
    bar->hide();
    bar->show();
    advance(0);
    EXPECT_FALSE(bar->field()->hasFocus());
}

// ---- the buttons ----

TEST_F(PosSearchBarTest, TheFilterButtonOpensTheAnimatedAreaAndCountsTheActiveFilters)
{
    open();
    EXPECT_EQ(bar->filterBadge(), nullptr);
    container.read(showDiscountedOnlyProvider)->set(true);
    // The discount switch counts as one and the single chosen brand as another, which makes the
    // badge read 2. With no filter active there is no badge at all, not a badge with 0.
    container.read(selectedBrandsProvider)->set({u"أحمد"_s});
    ASSERT_NE(bar->filterBadge(), nullptr);
    EXPECT_EQ(bar->filterBadge()->text(), u"2"_s);

    QTest::mouseClick(bar->filterButton(), Qt::LeftButton);
    ASSERT_NE(bar->filtersPanel(), nullptr);
    // Stops part of the way through the opening, where the height must lie strictly between 0 and
    // the full value. The next step brings the total to 316 ms, by which time the area must be
    // fully open.
    advance(150);
    EXPECT_GT(bar->filtersArea()->height(), 0);
    EXPECT_LT(bar->filtersArea()->height(), PosSearchBar::kFiltersHeight);
    advance(166);
    EXPECT_EQ(bar->filtersArea()->height(), PosSearchBar::kFiltersHeight);

    QTest::mouseClick(bar->filterButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    // The panel is gone right after the click, while the area's height is checked only once the
    // closing has had its 316 ms.
    EXPECT_EQ(bar->filtersPanel(), nullptr) << "a closed area holds nothing";
    advance(316);
    EXPECT_EQ(bar->filtersArea()->height(), 0);
}

// Under the application's theme, whose raised buttons are padded and filled, the open filters'
// clear button and date buttons still show their whole words and read on their backgrounds, on
// the narrow layout and on the desktop.
TEST_F(PosSearchBarTest, TheOpenFiltersShowTheirButtonsWholeAndLegibleUnderTheApplicationsTheme)
{
    // Size hints are computed from font metrics, so the application's fonts are installed before
    // any button is measured.
    AppFonts::install();
    for (const int width : {560, 1366}) {
        SCOPED_TRACE(width);
        ThemeController theme;
        open(width);
        // Leaves room for the 60 pixel bar and the fully opened area, so that a lack of height in
        // the window does not squeeze the buttons.
        bar->resize(width, 60 + PosSearchBar::kFiltersHeight);
        QTest::mouseClick(bar->filterButton(), Qt::LeftButton);
        ASSERT_NE(bar->filtersPanel(), nullptr);
        advance(400);
        QCoreApplication::processEvents();
        auto *clear = bar->filtersPanel()->findChild<QPushButton *>(u"posClearFilters"_s);
        ASSERT_NE(clear, nullptr);
        EXPECT_EQ(clear->text(), PosAdvancedFiltersPanel::kClear);
        // A button at least as large as its size hint has room for its whole text plus the theme's
        // padding, so a smaller one would cut its words.
        EXPECT_GE(clear->width(), clear->sizeHint().width());
        EXPECT_GE(clear->height(), clear->sizeHint().height());
        QList<ScreenFault> faults;
        for (const ScreenFault &fault : ScreenWalker().walk(bar.get(), u"filters"_s)) {
            // Faults of the latin kind are left out here; each of the others fails the test with
            // its own description.
            if (fault.kind != ScreenFault::Kind::latin)
                faults.append(fault);
        }
        for (const ScreenFault &fault : faults)
            ADD_FAILURE() << fault.describe().toStdString();
        bar.reset();
        // The style sheet belongs to the whole application, so it is emptied before the next width
        // and before later tests, which expect unstyled widgets.
        qApp->setStyleSheet(QString());
    }
}

TEST_F(PosSearchBarTest, TheViewToggleSwitchesTheModeAndDropsItsLabelWhenNarrow)
{
    open();
    // The label names the mode a click leads to, not the current one: it offers the list while the
    // grid is shown, and the grid once the list is.
    EXPECT_EQ(bar->viewToggle()->text(), u"قائمة"_s);
    QTest::mouseClick(bar->viewToggle(), Qt::LeftButton);
    EXPECT_EQ(container.read(posViewModeProvider)->value(), u"list"_s);
    EXPECT_EQ(bar->viewToggle()->text(), u"شبكة"_s);
    // One pixel below the 600 limit, the label goes. The click that follows checks that the button
    // still works without its text.
    bar->setScreenWidth(599);
    EXPECT_EQ(bar->viewToggle()->text(), QString());
    QTest::mouseClick(bar->viewToggle(), Qt::LeftButton);
    EXPECT_EQ(container.read(posViewModeProvider)->value(), u"grid"_s);
}

// One layout and platform with the expected outcome: whether the button exists, which values the
// scanner callback receives, and the toast, where an empty string means no message.
struct ScanButtonCase {
    const char *name;
    int width;
    bool phone;
    bool present;
    QList<bool> toggles;
    QString toast;
};

class PosSearchBarScanButtonCases : public PosSearchBarTest, public ::testing::WithParamInterface<ScanButtonCase> {};

TEST_P(PosSearchBarScanButtonCases, IsOfferedFrom600AndOpensTheCameraOnPhonesOnly)
{
    const ScanButtonCase &c = GetParam();
    open(c.width, c.phone);
    // The presence check is an assertion because the click below needs the button. Where none is
    // expected, the test ends here with nothing left to press.
    ASSERT_EQ(bar->scanButton() != nullptr, c.present);
    if (!c.present)
        return;
    QTest::mouseClick(bar->scanButton(), Qt::LeftButton);
    EXPECT_EQ(toggles, c.toggles);
    EXPECT_EQ(toastText(bar.get()), c.toast);
}

// The narrow case is a phone on purpose, so the missing button at 599 is due to the width alone.
// At 600 a desktop has the button but answers with a message, while the phone case receives a
// single true and shows no message.
INSTANTIATE_TEST_SUITE_P(
    PosSearchBarTest, PosSearchBarScanButtonCases,
    ::testing::Values(ScanButtonCase{"narrow", 599, true, false, {}, {}},
                      ScanButtonCase{"desktop", 600, false, true, {}, PosSearchBar::kScannerOnPhones},
                      ScanButtonCase{"phone", 800, true, true, {true}, {}}),
    caseName<ScanButtonCase>);

} // namespace
} // namespace norvale::test
