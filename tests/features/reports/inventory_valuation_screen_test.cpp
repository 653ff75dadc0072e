// The inventory valuation screen over a controller of set lists: the shop's states, the report's
// states, the search, the top lists and warnings, the product and category tabs, the range that
// only regenerates, and both exports' notices; screenshots at the desktop and the narrow width.

#include "features/reports/presentation/inventory_valuation/inventory_valuation_screen.h"

#include "inventory_valuation_harness.h"

#include "shared/features/access_sources.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/error_message_widget.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

using test::ValuationData;
using Body = InventoryValuationScreen::Body;

// 2026-03-12 10:15 in Iraq.
constexpr qint64 kNow = 1'773'299'700'000;

// The shop as a test dictates it. reload() only counts and leaves the state alone, so after a
// retry the screen stays in its error body until the test calls set(). Assigning `state` directly
// is silent and belongs before open(); once the screen is up, set() is the way to make it look
// again.
class ReloadingShopSource final : public CurrentShopSource {
public:
    ShopState state = ShopState::of(ShopAccess{u"shop1"_s, u"owner1"_s, {}});
    int reloads = 0;
    ShopState shopState() const override { return state; }
    void reload() override { ++reloads; }
    void set(ShopState s)
    {
        // Stored before the signal: a slot that answers it by calling shopState() has to read the
        // new state, not the old one.
        state = std::move(s);
        Q_EMIT shopStateChanged();
    }
};

// Builds a real screen and a real valuation controller over the lists in `data`. A test first sets
// `data`, and `shop.state` if it wants something other than a ready shop, then calls open() and
// waits for the body it expects. Whatever the services capture belongs to the fixture, so the
// window has to go before the fixture's other members.
class InventoryValuationScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        // The direction is application-wide, so TearDown puts it back; otherwise it would leak
        // into other tests run in the same process.
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
    void TearDown() override
    {
        // Destroys the screen while the shop, clock and lists it refers to still exist, then runs
        // what is left in the event queue so nothing spills into the next test.
        window.reset();
        test::drainEvents();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // Tea (brand), rice (no unit, no barcode), and a zero-cost and a mismatched product.
    void sampleShop()
    {
        // Each product covers one way of being valued. Tea has layers that add up to its stock (7
        // + 5 = 12), rice has no layers and falls back to its cost price, soap has neither layers
        // nor cost, and oil has 2 in stock against a layer of 6. Several tests depend on these
        // exact numbers, so a change here moves their totals, orders and warnings.
        Product tea = ValuationData::product(u"tea"_s, u"Tea Alkabous"_s, 12, 2500.0);
        tea.barcode = u"2000000000011"_s;
        tea.unit = u"علبة"_s;
        tea.categoryId = u"drinks"_s;
        tea.category = u"مشروبات"_s;
        Product rice = ValuationData::product(u"rice"_s, u"رز عنبر"_s, 3, 1500.0);
        Product soap = ValuationData::product(u"soap"_s, u"صابون"_s, 4, std::nullopt);
        soap.barcode = u"ABC123"_s;
        Product oil = ValuationData::product(u"oil"_s, u"زيت"_s, 2, 4000.0);
        data.products = {tea, rice, soap, oil};
        data.layers = {ValuationData::layer(u"tea"_s, 7, 2000, kNow - 86'400'000 * 20),
                       ValuationData::layer(u"tea"_s, 5, 2600, kNow - 86'400'000 * 2),
                       ValuationData::layer(u"oil"_s, 6, 4000, kNow - 86'400'000)};
        // Keyed by product id. Only tea is entered, so the product lookup in open() finds nothing
        // for the others and their cards stay without a brand.
        brands.insert(u"tea"_s, u"الكبوس"_s);
    }

    // Shows the screen in a window of the given width and returns it; the window owns it, so the
    // pointer lasts until TearDown or another open(). With a ready shop the first report starts in
    // here, which is why held reads must be set up beforehand.
    InventoryValuationScreen *open(int width = 900)
    {
        InventoryValuationScreen::Services s;
        s.shop = &shop;
        s.clock = clock;
        // Keeps the controller it hands out, so a test can compare what the screen shows with the
        // controller's own state. The count shows how often the screen asked for one.
        s.controller = [this](const QString &shopId) {
            ++controllerReads;
            controller = std::make_shared<InventoryValuationController>(data.sources(clock), shopId);
            return controller;
        };
        s.product = [this](QString, QString productId) -> QCoro::Task<std::optional<Product>> {
            ++productLookups;
            if (!brands.contains(productId))
                co_return std::nullopt;
            Product p = ValuationData::product(productId, productId, 1);
            // The brand id is the product id behind a two-character prefix, which the brand lookup
            // cuts off again with mid(2): "tea" gives "b_tea", and that leads back to
            // brands["tea"].
            p.brandId = u"b_"_s + productId;
            co_return p;
        };
        s.brand = [this](QString, QString brandId) -> QCoro::Task<std::optional<Brand>> {
            Brand b;
            b.name = brands.value(brandId.mid(2));
            co_return b;
        };
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(width, 780);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new InventoryValuationScreen(std::move(s), window.get());
        layout->addWidget(screen);
        window->show();
        // Puts the window's notices on the fake clock, which stands still unless a test moves it,
        // so real time spent in a test does not count for them.
        AppToast::of(window.get())->setClock(clock.get());
        test::drainEvents();
        return screen;
    }

    // Saves the widget as a PNG for people to look at. Only the saving is checked, not the
    // picture, so a layout change does not fail a test here. Events are drained first so that
    // pending layout work is in the image.
    static void screenshot(QWidget &widget, const QString &name)
    {
        test::drainEvents();
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
    }
    static QStringList shownNames(ValuationProductsPage *page)
    {
        QStringList names;
        for (ValuationProductCard *card : page->cards())
            names.append(card->entry().productName);
        return names;
    }
    // Replaces the search text, opening the field only if it is hidden: the same toggle closes an
    // open field and drops its text.
    void search(InventoryValuationScreen *screen, const QString &text)
    {
        if (!screen->searchField()->isVisible())
            QTest::mouseClick(screen->searchToggle(), Qt::LeftButton);
        // insert() adds to what is already there, so without the clear a second search would run
        // on both keys joined together.
        screen->searchField()->clear();
        screen->searchField()->insert(text);
    }
    QString toast() const { return AppToast::of(window.get())->message(); }
    ToastKind toastKind() const { return AppToast::of(window.get())->kind(); }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(Timestamp::fromMillis(kNow));
    ReloadingShopSource shop;
    ValuationData data;
    QHash<QString, QString> brands;
    std::shared_ptr<InventoryValuationController> controller;
    int controllerReads = 0;
    int productLookups = 0;
    // Declared last and so destroyed first, ahead of the members its screen points to, even if
    // TearDown did not reset it.
    std::unique_ptr<QWidget> window;
};

TEST_F(InventoryValuationScreenTest, TheShopsStatesComeBeforeAnyReport)
{
    // Set before open(), so the screen finds this state when it is built and needs no signal.
    shop.state = ShopState::loading();
    InventoryValuationScreen *screen = open();
    EXPECT_EQ(screen->body(), Body::shopLoading);
    EXPECT_FALSE(screen->dateButton()->isVisible());
    EXPECT_FALSE(screen->exportButton()->isVisible());
    // No controller is asked for while the shop is unknown, so no report can be read for it.
    EXPECT_EQ(controllerReads, 0);

    shop.set(ShopState::failed());
    EXPECT_EQ(screen->body(), Body::shopError);
    auto *error = qobject_cast<ErrorMessageWidget *>(screen->currentBodyWidget());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->messageLabel()->text(), InventoryValuationScreen::kLoadError);
    QTest::mouseClick(qobject_cast<QPushButton *>(screen->retryButton()), Qt::LeftButton);
    EXPECT_EQ(shop.reloads, 1);

    shop.set(ShopState::none());
    EXPECT_EQ(screen->body(), Body::noShop);
    EXPECT_EQ(qobject_cast<QLabel *>(screen->currentBodyWidget())->text(), u"ما انتحمّلت بيانات المحل"_s);

    // The lists are filled before the shop arrives, because its arrival starts the report that
    // reads them.
    sampleShop();
    shop.set(ShopState::of(ShopAccess{u"shop1"_s, u"owner1"_s, {}}));
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->body() == Body::tabs; }));
    // The earlier states asked for none, and the shop's arrival for exactly one.
    EXPECT_EQ(controllerReads, 1);
    EXPECT_TRUE(screen->dateButton()->isVisible());
    EXPECT_TRUE(screen->exportButton()->isVisible());
    EXPECT_EQ(screen->dateButton()->toolTip(), u"تحديد نطاق التاريخ"_s);
    EXPECT_EQ(screen->exportButton()->toolTip(), u"تصدير التقرير"_s);
}

TEST_F(InventoryValuationScreenTest, TheReportsStatesLoadingErrorRetryAndEmpty)
{
    // Has to precede open(), which starts the first read; otherwise the report could be finished
    // before its loading state is checked.
    data.holdReads = true;
    InventoryValuationScreen *screen = open();
    EXPECT_EQ(screen->body(), Body::reportLoading);

    // Takes effect on the read already waiting, because the products source looks at this flag
    // only after its gate opens.
    data.failProducts = true;
    // Each held read appends a gate of its own, so the last one belongs to the newest read.
    // Opening an earlier gate would not release it.
    data.gates.back()->open();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->body() == Body::reportError; }));
    auto *error = qobject_cast<ErrorMessageWidget *>(screen->currentBodyWidget());
    ASSERT_NE(error, nullptr);
    // The notice is the screen's general one; the text of the thrown exception is not shown.
    EXPECT_EQ(error->messageLabel()->text(), u"حدث خطأ. يرجى التحقق من اتصالك بالإنترنت."_s);

    // The retry regenerates; the spinner shows while it runs.
    data.failProducts = false;
    QTest::mouseClick(qobject_cast<QPushButton *>(screen->retryButton()), Qt::LeftButton);
    // Checked right after the click with no events run in between, so the spinner has to appear
    // within the click itself.
    EXPECT_EQ(screen->body(), Body::reportLoading);
    data.gates.back()->open();
    // The lists are still empty, and a report without products gets a body of its own instead of
    // empty tabs.
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->body() == Body::emptyReport; }));
    ASSERT_NE(screen->actionButton(), nullptr);
    EXPECT_EQ(screen->actionButton()->text(), u"تحديث التقرير"_s);
    screenshot(*window, u"inventory_valuation_empty"_s);

    // Filling the lists now is early enough: the source copies them only when its read gets past
    // the gate.
    sampleShop();
    QTest::mouseClick(screen->actionButton(), Qt::LeftButton);
    EXPECT_EQ(screen->body(), Body::reportLoading);
    data.gates.back()->open();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->body() == Body::tabs; }));
}

TEST_F(InventoryValuationScreenTest, TheSummaryShowsTheTotalsTopListsAndWarnings)
{
    sampleShop();
    InventoryValuationScreen *screen = open();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->body() == Body::tabs; }));
    EXPECT_EQ(screen->generatedChip()->text(), u"✅ انتسجّل التقرير في الخميس، 12 آذار 2026"_s);
    const QList<CompactMetricCard *> cards = screen->metricCards();
    ASSERT_EQ(cards.size(), 3);
    // Tea 7 x 2000 + 5 x 2600, rice 3 x 1500, soap 0, oil 2 x 4000 of its 6 layer units.
    EXPECT_EQ(cards.at(0)->title(), u"قيمة المخزون (د.ع)"_s);
    EXPECT_EQ(cards.at(0)->value(), u"39,500 د.ع"_s);
    EXPECT_EQ(cards.at(1)->value(), u"4"_s);
    // Units are counted from stock: 12 + 3 + 4 + 2 = 21. Oil counts its 2 in stock, not the 6 in
    // its layer.
    EXPECT_EQ(cards.at(2)->value(), u"21"_s);
    // Highest value first: tea 27,000, oil 8,000, rice 4,500, soap 0. A product without value is
    // still listed.
    EXPECT_EQ(screen->topValueList()->names(), (QStringList{u"Tea Alkabous"_s, u"زيت"_s, u"رز عنبر"_s, u"صابون"_s}));
    // Lowest stock first: 2, 3, 4. Tea with 12 is left out, so this is a list below a limit and
    // not simply the four smallest.
    EXPECT_EQ(screen->lowStockList()->names(), (QStringList{u"زيت"_s, u"رز عنبر"_s, u"صابون"_s}));

    EXPECT_TRUE(screen->zeroCostBox()->isVisible());
    EXPECT_EQ(screen->zeroCostLine()->text(), u"تنبيه: يوجد 1 من المنتجات بتكلفة صفرية"_s);
    EXPECT_TRUE(screen->reconciliationBox()->isVisible());
    EXPECT_EQ(screen->reconciliationLine()->text(), u"مشكلات في المطابقة: 1 من المنتجات"_s);
    EXPECT_EQ(screen->reconciliationInfo()->toolTip(), u"معلومات"_s);
    screenshot(*window, u"inventory_valuation_summary"_s);

    QTest::mouseClick(screen->reconciliationInfo(), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->reconciliationDialog() != nullptr; }));
    KitDialog *dialog = screen->reconciliationDialog();
    QStringList issues;
    // The labels carry left-to-right marks that the controller's strings lack; they are removed so
    // that the two lists can be compared.
    for (QLabel *l : dialog->findChildren<QLabel *>(u"reconciliationIssue"_s))
        issues.append(l->text().remove(QChar(0x200E)));
    EXPECT_EQ(issues, controller->state().reconciliationIssues);
    // Only oil is reported. Rice and soap have stock but no layers at all, and that does not count
    // as a mismatch.
    ASSERT_EQ(issues.size(), 1);
    EXPECT_TRUE(issues.at(0).startsWith(u"زيت (ID: oil) - Stock: 2, Layer Qty Sum: 6"_s));
    screenshot(*dialog, u"inventory_valuation_reconciliation"_s);
    QPushButton *close = nullptr;
    for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
        if (b->text() == u"إغلاق"_s)
            close = b;
    }
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    // Closing is waited for rather than checked at once, since the screen lets go of the dialog
    // only as events run. `dialog` must not be used after this.
    EXPECT_TRUE(test::processEventsUntil([&] { return screen->reconciliationDialog() == nullptr; }));
}

TEST_F(InventoryValuationScreenTest, AShortTopListAndAnEmptyOne)
{
    // Worth 90 and 80, which fixes the order of the top list. With 9 and 8 in stock both stay off
    // the low-stock list, and having a cost but no layers they raise neither warning.
    data.products = {ValuationData::product(u"a"_s, u"A"_s, 9, 10.0), ValuationData::product(u"b"_s, u"B"_s, 8, 10.0)};
    InventoryValuationScreen *screen = open();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->body() == Body::tabs; }));
    EXPECT_EQ(screen->topValueList()->names(), (QStringList{u"A"_s, u"B"_s}));
    EXPECT_TRUE(screen->lowStockList()->names().isEmpty());
    auto *none = screen->lowStockList()->findChild<QLabel *>(u"topListNone"_s);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), u"ما في منتجات للعرض"_s);
    EXPECT_FALSE(screen->zeroCostBox()->isVisible());
    EXPECT_FALSE(screen->reconciliationBox()->isVisible());
}

TEST_F(InventoryValuationScreenTest, TheSearchFoldsNamesButComparesBarcodesAsStored)
{
    sampleShop();
    InventoryValuationScreen *screen = open();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->body() == Body::tabs; }));
    screen->tabBar()->setCurrentIndex(1);
    ValuationProductsPage *page = screen->productsPage();
    EXPECT_EQ(page->matching(), 4);

    // Matches "Tea Alkabous" despite the capitals, because names are folded like the key.
    search(screen, u"TEA ALK"_s);
    EXPECT_EQ(screen->searchField()->placeholderText(), u"بحث عن منتج..."_s);
    EXPECT_EQ(shownNames(page), QStringList{u"Tea Alkabous"_s});
    // Found inside 2000000000011, so a barcode matches on any part of it and not only from its
    // start.
    search(screen, u"0000001"_s);
    EXPECT_EQ(shownNames(page), QStringList{u"Tea Alkabous"_s});
    // The key is lower-cased, the stored barcode is not.
    search(screen, u"ABC"_s);
    EXPECT_TRUE(shownNames(page).isEmpty());
    // Digits have no case, so the same stored barcode ABC123 that "ABC" missed is found here.
    search(screen, u"123"_s);
    EXPECT_EQ(shownNames(page), QStringList{u"صابون"_s});

    search(screen, u"لا شيء"_s);
    EXPECT_EQ(page->matching(), 0);
    EXPECT_TRUE(page->noMatch()->isVisible());
    EXPECT_EQ(page->noMatch()->text(), u"ما في منتجات مطابقة للبحث"_s);
    // The search narrows the products tab alone: the top list keeps its four names and the
    // categories their two lines, even when nothing matches.
    EXPECT_EQ(screen->topValueList()->names().size(), 4);
    EXPECT_EQ(screen->categoriesPage()->lines().size(), 2);

    // Off clears the text: on again starts with every entry.
    EXPECT_EQ(screen->searchToggle()->toolTip(), u"إغلاق"_s);
    QTest::mouseClick(screen->searchToggle(), Qt::LeftButton);
    EXPECT_EQ(page->matching(), 4);
    QTest::mouseClick(screen->searchToggle(), Qt::LeftButton);
    EXPECT_TRUE(screen->searchField()->text().isEmpty());
    EXPECT_EQ(page->matching(), 4);
}

TEST_F(InventoryValuationScreenTest, TheProductsTabShowsUnitsCodesLayersAndBrands)
{
    sampleShop();
    InventoryValuationScreen *screen = open();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->body() == Body::tabs; }));
    screen->tabBar()->setCurrentIndex(1);
    const QList<ValuationProductCard *> cards = screen->productsPage()->cards();
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(cards.at(0)->subtitle()->text(), u"الكمية: 12 علبة | 27,000 د.ع"_s);
    // Rice has no unit of its own, so the card falls back to a general word for one.
    EXPECT_EQ(cards.at(1)->subtitle()->text(), u"الكمية: 3 وحدة | 4,500 د.ع"_s);

    QTest::mouseClick(cards.at(0)->header(), Qt::LeftButton);
    ASSERT_TRUE(cards.at(0)->isExpanded());
    EXPECT_EQ(cards.at(0)->codeLine()->text(), u"الرمز: 2000000000011"_s);
    QStringList layers;
    for (QLabel *l : cards.at(0)->layerLines())
        layers.append(l->text());
    // Oldest layer first. The dates follow from the fixed clock: 20 days before 12 March 2026 is
    // 20 February, and 2 days before is 10 March. Day and month are written without leading zeros.
    EXPECT_EQ(layers, (QStringList{u"20/2/2026 - 7 علبة"_s, u"10/3/2026 - 5 علبة"_s}));
    QTest::mouseClick(cards.at(1)->header(), Qt::LeftButton);
    EXPECT_EQ(cards.at(1)->codeLine()->text(), u"الرمز: غير متوفر"_s);

    // The brand arrives separately from the report, by way of the product lookup and then the
    // brand lookup, so the chip has to be waited for.
    ASSERT_TRUE(test::processEventsUntil([&] {
        auto *chip = cards.at(0)->findChild<QLabel *>(u"brandChip"_s);
        return chip && chip->isVisible();
    }));
    EXPECT_EQ(cards.at(0)->findChild<QLabel *>(u"brandChip"_s)->text(), u"🏤 الكبوس"_s);
    // The lookup finds no product for rice. Its chip exists but stays hidden, so visibility is
    // what is checked.
    EXPECT_FALSE(cards.at(1)->findChild<QLabel *>(u"brandChip"_s)->isVisible());
    screenshot(*window, u"inventory_valuation_products"_s);

    screen->tabBar()->setCurrentIndex(2);
    // Products without a category share one line: rice 3, soap 4 and oil 2 make 9 units, again
    // from stock rather than layers.
    EXPECT_EQ(screen->categoriesPage()->lines(),
              (QStringList{u"مشروبات • 1 منتج | 12 وحدة"_s, u"بدون فئة • 3 منتج | 9 وحدة"_s}));
    screenshot(*window, u"inventory_valuation_categories"_s);
}

TEST_F(InventoryValuationScreenTest, APickedRangeOnlyRegeneratesWithTheSpinner)
{
    sampleShop();
    InventoryValuationScreen *screen = open();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->body() == Body::tabs; }));
    const double before = controller->state().report->totalValue;
    // Switched on only after the first report, so that one left no gate behind and the count below
    // covers the regeneration alone.
    data.holdReads = true;
    QTest::mouseClick(screen->dateButton(), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->picker() != nullptr && screen->picker()->isVisible(); }));
    DateRangePickerDialog *picker = screen->picker();
    EXPECT_EQ(picker->startCalendar()->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(picker->endCalendar()->maximumDate(), QDate(2026, 3, 12));
    // The picker starts on the 30 days that end today: 10 February to 12 March is 18 + 12 days.
    // Today comes from the fake clock and is also the last day that can be picked.
    EXPECT_EQ(picker->startDate(), QDate(2026, 2, 10));
    EXPECT_EQ(picker->endDate(), QDate(2026, 3, 12));
    picker->setRange(QDate(2026, 1, 1), QDate(2026, 1, 31));
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(screen->body(), Body::reportLoading);
    EXPECT_EQ(screen->rangeStart(), QDate(2026, 1, 1));
    // Exactly one gate means that confirming the range started one new read, not two.
    ASSERT_EQ(data.gates.size(), 1) << data.productReads;
    data.gates.back()->open();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->body() == Body::tabs; }, std::chrono::seconds(2)))
        << int(screen->body()) << " loading " << controller->state().isLoading << " gates " << data.gates.size()
        << " reads " << data.productReads;
    // All sample layers were created after 31 January, outside the picked range, yet the total is
    // unchanged: the range does not filter what is valued.
    EXPECT_DOUBLE_EQ(controller->state().report->totalValue, before);
}

TEST_F(InventoryValuationScreenTest, TheExportsTellTheirOutcome)
{
    // Keeps the first report from finishing, so both exports can be tried while there is nothing
    // to export.
    data.holdReads = true;
    InventoryValuationScreen *screen = open();
    // Before any report both answer with the error notice.
    screen->exportMenu()->actions().at(0)->trigger();
    EXPECT_EQ(toast(), u"صار خطأ — حاول مرة ثانية"_s);
    // Blanks the notice, so that the next check cannot pass on the text left by the first export.
    AppToast::of(window.get())->show(QString());
    screen->exportMenu()->actions().at(1)->trigger();
    EXPECT_EQ(toast(), u"صار خطأ — حاول مرة ثانية"_s);
    EXPECT_EQ(toastKind(), ToastKind::error);

    sampleShop();
    data.gates.back()->open();
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->body() == Body::tabs; }));
    EXPECT_EQ(screen->exportMenu()->actions().at(0)->text(), u"تصدير إلى Excel"_s);
    EXPECT_EQ(screen->exportMenu()->actions().at(1)->text(), u"تصدير CSV (متقدم)"_s);
    *data.dialogAnswer = data.folder.filePath(u"valuation.xlsx"_s);
    screen->exportMenu()->actions().at(0)->trigger();
    EXPECT_EQ(toast(), u"✅ انتصدّر تقرير تقييم المخزون"_s);
    EXPECT_EQ(toastKind(), ToastKind::success);
    // Empties the optional that the dialog shares, not the shared pointer, so the dialog now
    // answers as cancelled. The Excel export reports that as a failure.
    data.dialogAnswer->reset();
    screen->exportMenu()->actions().at(0)->trigger();
    EXPECT_EQ(toast(), u"فشل تصدير تقرير تقييم المخزون"_s);
    EXPECT_EQ(toastKind(), ToastKind::error);
    // Still succeeds with the dialog cancelled, because the CSV goes straight to Downloads without
    // asking.
    screen->exportMenu()->actions().at(1)->trigger();
    EXPECT_EQ(toast(), u"✅ انتصدّر التقرير"_s);
    // The name carries the clock's date and time, 10:15:00 on 12 March 2026. Being the only file
    // there also shows that the Excel export kept to the path the dialog gave.
    EXPECT_EQ(QDir(data.downloads()).entryList(QDir::Files), QStringList{u"inventory_valuation_20260312_101500.csv"_s});
}

TEST_F(InventoryValuationScreenTest, NarrowScreenshots)
{
    sampleShop();
    // Narrow enough for a phone. Apart from the category count at the end, this test checks only
    // that the three tabs open and their pictures are saved.
    InventoryValuationScreen *screen = open(390);
    ASSERT_TRUE(test::processEventsUntil([&] { return screen->body() == Body::tabs; }));
    screenshot(*window, u"inventory_valuation_summary_390"_s);
    screen->tabBar()->setCurrentIndex(1);
    QTest::mouseClick(screen->productsPage()->cards().at(0)->header(), Qt::LeftButton);
    screenshot(*window, u"inventory_valuation_products_390"_s);
    screen->tabBar()->setCurrentIndex(2);
    screenshot(*window, u"inventory_valuation_categories_390"_s);
    EXPECT_EQ(screen->categoriesPage()->lines().size(), 2);
}

} // namespace
} // namespace norvale
