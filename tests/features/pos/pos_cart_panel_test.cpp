// The cart panel over a seeded cart: its rows and amounts at the shop's rate and at the marked
// fallback, the line edits and the quantity dialog, the client row, the cart's errors and the
// function keys; and screenshots in both palettes.

#include "features/clients/data/client_repository.h"
#include "features/pos/application/pos_selections.h"
#include "features/pos/application/pos_shortcut_bus.h"
#include "features/pos/application/selected_client.h"
#include "features/pos/presentation/quick_discount_dialog.h"
#include "features/pos/presentation/park_cart_dialog.h"
#include "features/pos/presentation/saved_carts_dialog.h"
#include "features/pos/presentation/select_client_dialog.h"
#include "shared/widgets/unified_text_field.h"
#include "features/pos/presentation/widgets/pos_cart_panel_client.h"
#include "features/pos/presentation/widgets/pos_cart_panel_quantity_dialog.h"
#include "features/pos/presentation/widgets/pos_cart_panel_summary.h"
#include "core/routing/navigator.h"
#include "features/pos/presentation/compact_checkout_screen.h"
#include "pos_cart_panel_fixture.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/theme_controller.h"
#include "support/screen_walker.h"
#include "shared/widgets/friendly_empty_state.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QToolButton>

namespace norvale::test {
namespace {

// Drives the real panel through the shared fixture: a test fills the cart, and where needed the
// rate and client, through the container, calls open(), clicks the panel's own buttons, then
// compares the shown texts with the cart's state. The panel listens to the same providers the
// tests write to, so changes made after open() reach it without a rebuild. Dialogs are found by
// type or object name through openDialog, and events are drained before looking at what a click
// has closed or removed. Two table-driven suites cover the plus and minus buttons and the quantity
// dialog.
class PosCartPanelTest : public PosCartPanelFixture {};

// Row object names end in an underscore and the variant's id. A line without a variant keeps the
// bare underscore, while the two shirt sizes differ in the suffix alone, which is what lets a test
// address one size and not its sibling.
const QString kTea = u"cart_item_tea_"_s;
const QString kCable = u"cart_item_cable_"_s;
const QString kSmall = u"cart_item_shirt_s"_s;
const QString kLarge = u"cart_item_shirt_l"_s;
const QString kBox = u"cart_item_box_"_s;
const QString kSugar = u"cart_item_sugar_"_s;

TEST_F(PosCartPanelTest, RowsShowEachLineInDinarsAtTheShopsRate)
{
    // Stored before the panel opens, so the first labels already convert at 1450 and no fallback
    // mark is expected on them.
    storeRate(1450);
    seedCart();
    open();
    // The two shirt sizes are separate lines, so five products make a count of six.
    EXPECT_EQ(panel->badgeText(), u"6"_s);
    QStringList keys;
    for (PosCartPanelRow *r : panel->rows())
        keys.append(r->objectName());
    EXPECT_EQ(keys, (QStringList{kTea, kCable, kSmall, kLarge, kBox, kSugar})) << "one row per line, in cart order";

    // 500 off each unit of a 2000 tea.
    PosCartPanelRow *tea = rowOf(kTea);
    ASSERT_NE(tea, nullptr);
    EXPECT_EQ(tea->priceText(), u"2,000 د.ع"_s);
    EXPECT_EQ(tea->discountedPriceText(), u"1,500 د.ع"_s);
    EXPECT_EQ(tea->appliedDiscountText(), u"خصم مطبق: 500 د.ع"_s);
    // The gross amount is shown beside the net one because this line has a discount: 2,000 gross,
    // 1,500 net. The undiscounted cable below must leave it empty.
    EXPECT_EQ(tea->grossText(), u"2,000"_s);
    EXPECT_EQ(tea->totalText(), u"1,500"_s);
    EXPECT_TRUE(tea->dollarPriceText().isEmpty()) << "a dinar line shows no dollar price";

    // $10 at 1450.
    PosCartPanelRow *cable = rowOf(kCable);
    ASSERT_NE(cable, nullptr);
    EXPECT_EQ(cable->priceText(), u"14,500 د.ع"_s);
    EXPECT_EQ(cable->dollarPriceText(), u"$10.00"_s);
    EXPECT_EQ(cable->totalText(), u"14,500"_s);
    EXPECT_TRUE(cable->grossText().isEmpty());
    EXPECT_FALSE(cable->showsRateMark());

    // Dinars 1500 + 12000 + 15000 + 30000 + 1500 and $10 at 1450.
    PosCartPanelSummary *summary = panel->summary();
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->discountText(), u"-500 د.ع"_s);
    EXPECT_EQ(summary->totalText(), u"74,500 د.ع"_s);
    // The dollar figure is the whole cart converted back, not the sum of the dollar lines: 74,500
    // / 1450 = 51.379, shown as $51.38.
    EXPECT_EQ(summary->dollarTotalText(), u"$51.38"_s);
    EXPECT_FALSE(summary->showsRateMark());
}

TEST_F(PosCartPanelTest, WithoutTheShopsRateAmountsConvertAt1500AndAreMarked)
{
    seedCart();
    open();
    auto rate = container().read(posExchangeRateProvider);
    // The rate loads asynchronously. Checking before the loading state ends could pass on a rate
    // that has not arrived yet rather than on a finished load that found none.
    ASSERT_TRUE(waitUntil([&] {
        auto c = container().read(exchangeRateControllerProvider);
        return c->state().status != ExchangeRateController::State::Status::loading;
    }));
    EXPECT_FALSE(rate->isShopRate()) << "no rate stored: the repository's fallback is not the shop's";
    // The number alone cannot tell a fallback from a real rate of 1500, so isShopRate() is checked
    // separately; the mark on the amounts depends on that difference.
    EXPECT_DOUBLE_EQ(rate->rate(), 1500);

    PosCartPanelRow *cable = rowOf(kCable);
    ASSERT_NE(cable, nullptr);
    EXPECT_EQ(cable->priceText(), u"15,000 د.ع"_s);
    EXPECT_TRUE(cable->showsRateMark());
    EXPECT_FALSE(rowOf(kTea)->showsRateMark()) << "a dinar line is no conversion";
    // The dinar lines make 60,000 and the $10 cable adds 15,000 at 1500. Dividing 75,000 by 1500
    // gives the $50.00 beneath.
    EXPECT_EQ(panel->summary()->totalText(), u"75,000 د.ع"_s);
    EXPECT_EQ(panel->summary()->dollarTotalText(), u"$50.00"_s);
    EXPECT_TRUE(panel->summary()->showsRateMark());

    // The shop's rate arriving relabels the rows and lifts the mark.
    storeRate(1450);
    // This is the row pointer taken before the rate was stored, so the new price also shows that
    // the row was relabelled in place and not replaced.
    EXPECT_EQ(cable->priceText(), u"14,500 د.ع"_s);
    EXPECT_FALSE(cable->showsRateMark());
    EXPECT_FALSE(panel->summary()->showsRateMark());
}

TEST_F(PosCartPanelTest, ADollarOnlyCartIsTotalledInDinarsWithItsDollarsBeneath)
{
    storeRate(1450);
    cart().addProduct(cableProduct(), u"USD"_s, u"retail"_s);
    // Adding the cable gives a quantity of 1 and this makes it 2: $20 at 1450 is 29,000 dinars.
    // The currency is part of the key that finds the line.
    cart().incrementQuantity(u"cable"_s, u"retail"_s, u"USD"_s);
    open();
    EXPECT_EQ(rowOf(kCable)->totalText(), u"29,000"_s);
    EXPECT_EQ(panel->summary()->totalText(), u"29,000 د.ع"_s);
    EXPECT_EQ(panel->summary()->dollarTotalText(), u"$20.00"_s);
    EXPECT_FALSE(panel->summary()->showsDiscount());
}

// The empty cart's hint names the side the products are on: beside them the grid comes first in
// the row, on the right of a right-to-left screen; in the cart sheet they lie under it.
TEST_F(PosCartPanelTest, TheEmptyCartsHintPointsWhereTheProductsAre)
{
    const struct {
        bool besideProducts;
        Qt::LayoutDirection direction;
        QString hint;
    } cases[] = {
        {true, Qt::RightToLeft, u"اضغط على أي مادة من اليمين لإضافتها"_s},
        {true, Qt::LeftToRight, u"اضغط على أي مادة من اليسار لإضافتها"_s},
        {false, Qt::RightToLeft, u"اضغط على أي مادة لإضافتها"_s},
    };
    // The hint is a static function of the two inputs, so all three cases run without building a
    // panel.
    for (const auto &c : cases)
        EXPECT_EQ(PosCartPanel::emptyHint(c.besideProducts, c.direction), c.hint);
    open();
    ASSERT_NE(panel->emptyState(), nullptr);
    // Ties the static function to a real panel: one opened with the fixture's defaults is beside
    // the products and right-to-left, so it must show the first case's text.
    EXPECT_EQ(panel->emptyState()->settings().message, PosCartPanel::emptyHint(true, Qt::RightToLeft));
}

// Under the application's theme, whose raised buttons are padded and filled, a row's quantity box
// and its amounts show their whole text and read on the row, from the narrowest panel up.
TEST_F(PosCartPanelTest, ARowsQuantityBoxAndAmountsAreWholeAndLegibleUnderTheApplicationsTheme)
{
    AppFonts::install();
    // The theme styles the whole application, not just this panel. It has to exist before open()
    // so that the rows are measured with its paddings.
    ThemeController theme;
    seedCart();
    // A fractional quantity gives the box a longer text to fit. Sugar can take it because its
    // snapshot is 0, which the cart does not cap.
    cart().updateItemQuantity(u"sugar"_s, u"retail"_s, u"IQD"_s, std::nullopt, 12.5);
    for (const int width : {200, 300, 460}) {
        SCOPED_TRACE(width);
        open();
        panel->resize(width, 1400);
        drainEvents();
        // The walker inspects the whole panel, but just two groups of faults count here: any fault
        // on the quantity, total, price or discount chip widgets, and a contrast fault on any
        // widget.
        for (const ScreenFault &fault : ScreenWalker().walk(panel.get(), u"cart"_s)) {
            if (fault.widget.contains(u"cartRowQuantity"_s) || fault.widget.contains(u"cartRowTotal"_s)
                || fault.widget.contains(u"cartRowPrice"_s) || fault.widget.contains(u"cartRowDiscountChip"_s)
                || fault.kind == ScreenFault::Kind::contrast)
                ADD_FAILURE() << fault.describe().toStdString();
        }
        // Dropped inside the loop so that each width is tried on a newly built panel, not on one
        // already laid out for the previous width.
        panel.reset();
    }
    // The style sheet belongs to the application object and would outlive this test, changing
    // sizes and colours for whichever test runs next in the process.
    qApp->setStyleSheet(QString());
}

TEST_F(PosCartPanelTest, TheBadgeCountsLinesNotUnitsAndAnEmptyCartShowsNoSummary)
{
    open();
    EXPECT_NE(panel->emptyState(), nullptr);
    EXPECT_EQ(panel->emptyState()->settings().title, u"السلة فارغة"_s);
    // With no lines these widgets do not exist at all, so the accessors return null. Code that
    // reaches for the summary or the park button must check for that.
    EXPECT_EQ(panel->summary(), nullptr);
    EXPECT_EQ(panel->parkButton(), nullptr);
    EXPECT_EQ(panel->clearButton(), nullptr);
    EXPECT_EQ(panel->badgeText(), u"0"_s);

    cart().addProduct(teaProduct(), u"IQD"_s, u"retail"_s);
    // Three teas and half a rice make 3.5 units but two lines; the badge must read 2. The nullopt
    // is the variant, which these products do not have.
    cart().updateItemQuantity(u"tea"_s, u"retail"_s, u"IQD"_s, std::nullopt, 3);
    cart().addProduct(riceProduct(), u"IQD"_s, u"retail"_s);
    cart().updateItemQuantity(u"rice"_s, u"retail"_s, u"IQD"_s, std::nullopt, 0.5);
    EXPECT_EQ(panel->badgeText(), u"2"_s);
    // The panel was opened empty, so this also shows that the first line added swaps the empty
    // state for the summary and buttons on a live panel.
    EXPECT_EQ(panel->emptyState(), nullptr);
    EXPECT_NE(panel->summary(), nullptr);
    EXPECT_NE(panel->parkButton(), nullptr);
}

TEST_F(PosCartPanelTest, ABundleNamesItsFirstThreeComponents)
{
    seedCart();
    open();
    // Quantities are listed per component, and the label stops after the third one.
    EXPECT_EQ(rowOf(kBox)->componentsLabelText(), u"قهوة ×1، حليب ×2، منتج ×1"_s);
    EXPECT_TRUE(rowOf(kTea)->componentsLabelText().isEmpty());
}

TEST_F(PosCartPanelTest, AChangeOfOneLineRelabelsOnlyItsOwnRow)
{
    seedCart();
    open();
    PosCartPanelRow *small = rowOf(kSmall);
    PosCartPanelRow *large = rowOf(kLarge);
    ASSERT_TRUE(small && large);
    // Opening the panel already labels the rows, so the counts are taken as a baseline and later
    // compared by difference, not with a fixed number.
    const int largeLabels = large->relabelCount();
    const int smallLabels = small->relabelCount();

    QTest::mouseClick(small->plusButton(), Qt::LeftButton);
    EXPECT_EQ(panel->row(kSmall), small) << "the same row, updated in place";
    EXPECT_EQ(panel->row(kLarge), large);
    EXPECT_EQ(small->quantityButton()->text(), u"2"_s);
    // Exactly one more relabel: none would leave the row stale, and two would mean that one change
    // was handled twice.
    EXPECT_EQ(small->relabelCount(), smallLabels + 1);
    EXPECT_EQ(large->relabelCount(), largeLabels) << "the sibling was not touched";

    // Removing the first line shifts the positions of the others. The surviving rows must be
    // matched by key, since matching by position would relabel them or hand them another line's
    // data.
    cart().removeItem(u"tea"_s, u"retail"_s, u"IQD"_s);
    drainEvents();
    EXPECT_EQ(panel->row(kTea), nullptr);
    EXPECT_EQ(panel->row(kSmall), small);
    EXPECT_EQ(large->relabelCount(), largeLabels);
}

// ---- the line edits, as a table ----

enum class Press { plus, minus };

// One press on one line. Both flags are compared in both directions, so a false asserts that the
// message or question did not appear.
struct LineEditCase {
    const char *name;
    QString productId;  // sugar has a stock snapshot of 0, rice of 9, the box none
    double quantity;
    Press press;
    double after;        // the line's quantity after the press
    bool refused;        // the stock message shown
    bool asksToRemove;   // the removal question shown
};

// Takes its cases from the table below and shares the fixture with the plain tests, so each case
// starts from a fresh cart.
class PosCartPanelLineEdits : public PosCartPanelFixture, public ::testing::WithParamInterface<LineEditCase> {};

// Plus is refused once the quantity has reached the snapshot: rice goes from 8 to 9 and stops at
// 9, and sugar with a snapshot of 0 cannot grow even from 0.5. With no snapshot there is no limit,
// so the box goes from 40 to 41. Minus takes off a whole unit, so 1.5 becomes 0.5, but at 1 or
// less nothing would remain and it asks instead.
INSTANTIATE_TEST_SUITE_P(
    PosCartPanelTest, PosCartPanelLineEdits,
    ::testing::Values(LineEditCase{"plus_at_a_snapshot_of_0", u"sugar"_s, 1, Press::plus, 1, true, false},
                      LineEditCase{"plus_on_a_fraction_at_a_snapshot_of_0", u"sugar"_s, 0.5, Press::plus, 0.5, true, false},
                      LineEditCase{"plus_at_the_snapshot", u"rice"_s, 9, Press::plus, 9, true, false},
                      LineEditCase{"plus_below_the_snapshot", u"rice"_s, 8, Press::plus, 9, false, false},
                      LineEditCase{"plus_without_a_snapshot", u"box"_s, 40, Press::plus, 41, false, false},
                      LineEditCase{"minus_on_half_asks_to_remove", u"rice"_s, 0.5, Press::minus, 0.5, false, true},
                      LineEditCase{"minus_on_one_asks_to_remove", u"rice"_s, 1, Press::minus, 1, false, true},
                      LineEditCase{"minus_on_one_and_a_half", u"rice"_s, 1.5, Press::minus, 0.5, false, false}),
    caseName<LineEditCase>);

TEST_P(PosCartPanelLineEdits, GuardsAndCallsTheCart)
{
    const LineEditCase &c = GetParam();
    cart().addProduct(sugarProduct(), u"IQD"_s, u"retail"_s);
    cart().addProduct(riceProduct(), u"IQD"_s, u"retail"_s);
    ASSERT_TRUE(cart().addCompositeDirectly(breakfastBox(), 30000));
    // The cart caps a quantity at a snapshot above 0 only; a snapshot of 0 keeps the quantity.
    cart().updateItemQuantity(c.productId, u"retail"_s, u"IQD"_s, std::nullopt, c.quantity);
    // Makes sure the set-up took effect. Had the cart altered the starting quantity, the press
    // would be testing a different case from the one named.
    ASSERT_DOUBLE_EQ(line(c.productId)->quantity, c.quantity);
    open();
    // A message left over from the set-up would be mistaken for one raised by the press.
    AppToast::of(panel.get())->dismiss();
    PosCartPanelRow *r = rowOf(u"cart_item_"_s + c.productId + u"_"_s);
    ASSERT_NE(r, nullptr);
    // The minus button announces beforehand that it will remove the line: true at 0.5 and 1, false
    // at 1.5.
    EXPECT_EQ(r->minusRemoves(), c.quantity <= 1);

    QTest::mouseClick(c.press == Press::plus ? r->plusButton() : r->minusButton(), Qt::LeftButton);
    drainEvents();
    // The line must still be there after a minus at 1 or less, because the press itself asks and
    // changes nothing.
    ASSERT_NE(line(c.productId), nullptr);
    EXPECT_DOUBLE_EQ(line(c.productId)->quantity, c.after);
    EXPECT_EQ(toastText(panel.get()) == PosCartPanel::kAllInStock, c.refused);
    KitMessageDialog *question = openDialog<KitMessageDialog>(u"posCartRemoveLine"_s);
    EXPECT_EQ(question != nullptr, c.asksToRemove);
    // The cases that ask are all on rice, which is why the product name and the row key inside
    // this block are fixed.
    if (question) {
        EXPECT_EQ(question->text(), u"حذف الصنف؟"_s);
        EXPECT_EQ(question->informativeText(), u"هل تريد حذف \"رز بسمتي\" من السلة؟"_s);
        press(question, u"حذف"_s);
        drainEvents();
        EXPECT_EQ(line(c.productId), nullptr) << "\"حذف\" removes the line";
        EXPECT_EQ(panel->row(u"cart_item_rice_"_s), nullptr);
    }
}

TEST_F(PosCartPanelTest, NoOnTheRemovalQuestionKeepsTheLine)
{
    cart().addProduct(riceProduct(), u"IQD"_s, u"retail"_s);
    open();
    QTest::mouseClick(rowOf(u"cart_item_rice_"_s)->minusButton(), Qt::LeftButton);
    press(openDialog<KitMessageDialog>(u"posCartRemoveLine"_s), u"لا"_s);
    drainEvents();
    ASSERT_NE(line(u"rice"_s), nullptr);
    EXPECT_DOUBLE_EQ(line(u"rice"_s)->quantity, 1);
}

TEST_F(PosCartPanelTest, ClearingTheCartAsksFirstAndForgetsTheClientAndTier)
{
    seedCart();
    Client client(shopId, u"أحمد الكربلائي"_s, clock);
    client.clientType = ClientType::wholesale;
    // The id comes back from the repository and is written into the local copy before it is
    // selected, so the selection refers to the stored record.
    client.id = container().read(clientRepositoryProvider)->addClient(client);
    container().read(selectedClientProvider)->set(client);
    container().read(posSelectedPriceTypeProvider)->set(u"wholesale"_s);
    open();
    QTest::mouseClick(panel->clearButton(), Qt::LeftButton);
    KitMessageDialog *question = openDialog<KitMessageDialog>(u"posCartClearQuestion"_s);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), u"مسح السلة؟"_s);
    EXPECT_EQ(question->informativeText(), u"هل تريد حذف جميع المنتجات من السلة؟"_s);
    // Going back is tried first on the full cart. Lines and client must both survive, which leaves
    // the same state for the confirmed clearing that follows.
    press(question, u"ارجع"_s);
    drainEvents();
    EXPECT_EQ(cart().state().items.size(), 6);
    EXPECT_TRUE(container().read(selectedClientProvider)->value().has_value()) << "going back keeps the client";

    QTest::mouseClick(panel->clearButton(), Qt::LeftButton);
    press(openDialog<KitMessageDialog>(u"posCartClearQuestion"_s), u"مسح الكل"_s);
    drainEvents();
    EXPECT_TRUE(cart().state().items.isEmpty());
    EXPECT_NE(panel->emptyState(), nullptr);
    EXPECT_FALSE(container().read(selectedClientProvider)->value().has_value())
        << "the next customer's sale must not land on this client's account";
    // The tier was wholesale before. Clearing returns it to retail, otherwise the next sale would
    // start at the last client's prices.
    EXPECT_EQ(container().read(posSelectedPriceTypeProvider)->value(), u"retail"_s);
}

// ---- the quantity dialog, as a table ----

struct QuantityCase {
    const char *name;
    QString text;
    bool closes;
    std::optional<double> quantity;  // the line's quantity afterwards; none: unchanged (2)
    bool aboveStock;
};

// A separate suite from the plus and minus cases, because here a quantity is typed and can be
// refused inside the dialog.
class PosCartPanelQuantityEdits : public PosCartPanelFixture, public ::testing::WithParamInterface<QuantityCase> {};

INSTANTIATE_TEST_SUITE_P(PosCartPanelTest, PosCartPanelQuantityEdits,
                         ::testing::Values(QuantityCase{"zero", u"0"_s, false, std::nullopt, false},
                                           QuantityCase{"negative", u"-1"_s, false, std::nullopt, false},
                                           QuantityCase{"a_word", u"كثير"_s, false, std::nullopt, false},
                                           QuantityCase{"not_a_number", u"nan"_s, false, std::nullopt, false},
                                           QuantityCase{"infinite", u"inf"_s, false, std::nullopt, false},
                                           QuantityCase{"above_the_snapshot", u"10"_s, false, std::nullopt, true},
                                           QuantityCase{"the_same_value", u"2"_s, true, std::nullopt, false},
                                           QuantityCase{"a_fraction", u"2.5"_s, true, 2.5, false},
                                           QuantityCase{"the_whole_snapshot", u"9"_s, true, 9.0, false}),
                         caseName<QuantityCase>);

TEST_P(PosCartPanelQuantityEdits, SavesOnlyAQuantityTheLineCanTake)
{
    const QuantityCase &c = GetParam();
    cart().addProduct(riceProduct(), u"IQD"_s, u"retail"_s);
    // Brings the line to 2, which makes the typed "2" the unchanged case and gives refused input a
    // value to be compared with.
    cart().incrementQuantity(u"rice"_s, u"retail"_s, u"IQD"_s);
    open();
    QTest::mouseClick(rowOf(u"cart_item_rice_"_s)->quantityButton(), Qt::LeftButton);
    auto *dialog = openDialog<PosCartPanelQuantityDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field()->text(), u"2"_s) << "prefilled with the shown quantity";
    ASSERT_NE(dialog->stockLabel(), nullptr);
    EXPECT_EQ(dialog->stockLabel()->text(), u"المتوفر: 9"_s);
    // Created after the set-up and the opening of the dialog, so it counts what saving publishes
    // and nothing earlier.
    QSignalSpy published(&cart(), &CartNotifier::stateChanged);

    dialog->field()->setText(c.text);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    drainEvents();
    // Refused input leaves the dialog open for correction. An unchanged value closes it just as a
    // valid new one does.
    EXPECT_EQ(openDialog<PosCartPanelQuantityDialog>() != nullptr, !c.closes);
    EXPECT_DOUBLE_EQ(line(u"rice"_s)->quantity, c.quantity.value_or(2));
    // Typing 2 over 2 closes the dialog with no publication, while 2.5 publishes exactly once.
    EXPECT_EQ(published.count(), c.quantity ? 1 : 0) << "the cart is called only for a new quantity";
    if (!c.closes) {
        // The message appears on the dialog, not on the panel. It is read while the dialog is
        // still open, since after closing the pointer may no longer be valid.
        EXPECT_EQ(toastText(dialog) == PosCartPanelQuantityDialog::kAboveStock, c.aboveStock);
    }
}

TEST_F(PosCartPanelTest, TheQuantityDialogsCancelChangesNothingAndALineWithoutStockShowsNone)
{
    ASSERT_TRUE(cart().addCompositeDirectly(breakfastBox(), 30000));
    open();
    QTest::mouseClick(rowOf(kBox)->quantityButton(), Qt::LeftButton);
    auto *dialog = openDialog<PosCartPanelQuantityDialog>();
    ASSERT_NE(dialog, nullptr);
    // The box has no stock snapshot, so the label is not created at all; a line with a snapshot of
    // 0 is a different case from this one.
    EXPECT_EQ(dialog->stockLabel(), nullptr);
    // A valid quantity, so that it is the cancel button and not a refusal that keeps the line at
    // 1.
    dialog->field()->setText(u"500"_s);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(openDialog<PosCartPanelQuantityDialog>(), nullptr);
    EXPECT_DOUBLE_EQ(line(u"box"_s)->quantity, 1);
}

// ---- the client row ----

TEST_F(PosCartPanelTest, TheClientRowShowsTheTiersOwnLabelAndTheLiveDebt)
{
    struct Case {
        ClientType type;
        QString badge;
    };
    // Opened once, before any client is picked. The three clients then replace one another on the
    // same panel, so a badge or debt left from the previous one would show.
    open();
    EXPECT_EQ(panel->clientSection()->nameText(), u"اختر الزبون"_s);
    EXPECT_EQ(panel->clientSection()->closeButton(), nullptr);
    auto selected = container().read(selectedClientProvider);
    auto clients = container().read(clientRepositoryProvider);
    for (const Case &c : {Case{ClientType::normal, u"مفرد"_s}, Case{ClientType::wholesale, u"جملة"_s},
                          Case{ClientType::vip, u"مميز"_s}}) {
        SCOPED_TRACE(c.badge.toStdString());
        Client client(shopId, u"أحمد "_s + c.badge, clock);
        client.clientType = c.type;
        client.debtInPrimaryCurrency = 25000;
        client.id = clients->addClient(client);
        // The picked copy is older than the stored record: the row follows the record.
        Client picked = client;
        // The picked copy says 0 and the stored record 25,000, so the expected text can come from
        // the record alone.
        picked.debtInPrimaryCurrency = 0;
        selected->set(picked);
        EXPECT_EQ(panel->clientSection()->nameText(), client.name);
        EXPECT_EQ(panel->clientSection()->badgeText(), c.badge);
        // The name and badge are checked at once, but the debt is read from the repository and may
        // arrive later, hence the wait.
        ASSERT_TRUE(waitUntil([&] { return panel->clientSection()->debtText() == u"الدين: 25,000 د.ع"_s; }))
            << panel->clientSection()->debtText().toStdString();
    }
    QTest::mouseClick(panel->clientSection()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(selected->value().has_value());
    EXPECT_EQ(panel->clientSection()->nameText(), u"اختر الزبون"_s);
}

// ---- the cart's errors ----

TEST_F(PosCartPanelTest, TheSameCartErrorRaisedTwiceInARowIsShownTwice)
{
    cart().addProduct(riceProduct(), u"IQD"_s, u"retail"_s);
    // Nine is the whole snapshot, so the next increment has to fail.
    cart().updateItemQuantity(u"rice"_s, u"retail"_s, u"IQD"_s, std::nullopt, 9);
    // Starts the loop with no error pending, so whatever is shown in the first pass comes from its
    // own increment.
    cart().clearError();
    open();
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        // Without this the second pass would read the first pass's message and succeed even if
        // nothing new had been shown.
        AppToast::of(panel.get())->dismiss();
        // As a scan or a grid tap beyond the stock does.
        cart().incrementQuantity(u"rice"_s, u"retail"_s, u"IQD"_s);
        ASSERT_TRUE(cart().state().errorMessage.has_value());
        // Copied now because the cart's error is cleared once events run.
        const QString expected = u"⚠️ "_s + *cart().state().errorMessage;
        // Read before events are drained: the message is shown while the cart reports its change,
        // and the clearing follows later. Clearing is what makes a second identical error count as
        // a change.
        EXPECT_EQ(toastText(panel.get()), expected);
        drainEvents();
        EXPECT_FALSE(cart().state().errorMessage.has_value()) << "cleared right after it was shown";
    }
}

TEST_F(PosCartPanelTest, AnErrorRaisedWithNoPanelOnScreenIsNotShownLater)
{
    cart().addProduct(riceProduct(), u"IQD"_s, u"retail"_s);
    // Twelve exceeds the snapshot of 9, so the cart raises its error while no panel exists to show
    // it.
    cart().updateItemQuantity(u"rice"_s, u"retail"_s, u"IQD"_s, std::nullopt, 12);
    ASSERT_TRUE(cart().state().errorMessage.has_value());
    const QString expected = u"⚠️ "_s + *cart().state().errorMessage;
    open();
    drainEvents();
    EXPECT_NE(toastText(panel.get()), expected);
    // Opening the panel drops the stale error without showing it. If it stayed in the state, the
    // next identical one would not differ from it.
    EXPECT_FALSE(cart().state().errorMessage.has_value());
    // And the next one, with the same text, still is.
    cart().incrementQuantity(u"rice"_s, u"retail"_s, u"IQD"_s);
    // The quantity was capped at 9, so one more unit raises the same text as before, and this time
    // it is shown.
    EXPECT_EQ(toastText(panel.get()), expected);
}

// ---- the summary's payment buttons ----

TEST_F(PosCartPanelTest, BusyHidesOnlyTheSummarysPaymentButtons)
{
    // What the payment buttons do is PosCartPanelPaymentTest's and the checkout page's tests'.
    seedCart();
    open();
    PosCartPanelSummary *summary = panel->summary();
    panel->setBusy(true);
    // The summary pointer was taken before busy was set and is used again after it is lifted: the
    // buttons are hidden and restored without rebuilding the summary.
    EXPECT_FALSE(summary->showsButtons());
    EXPECT_NE(panel->clearButton(), nullptr) << "busy hides only the summary's buttons";
    panel->setBusy(false);
    EXPECT_TRUE(summary->showsButtons());
}

TEST_F(PosCartPanelTest, TheCheckoutButtonOpensTheCheckoutPageOnTheEnclosingNavigator)
{
    seedCart();
    // Inside the application's navigator the checkout is a page pushed over the selling screen.
    Navigator navigator;
    // The panel sits inside a page of the navigator, because the checkout button looks for a
    // navigator around the panel to decide how to open.
    auto *host = new QWidget;
    auto *column = new QVBoxLayout(host);
    auto *inside = new PosCartPanel(*container().read(shopControllerProvider)->state().shop,
                                    PosCartPanel::Services{&container(), true}, host);
    column->addWidget(inside);
    navigator.setRoot(host);
    navigator.resize(460, 900);
    navigator.show();
    drainEvents();
    QTest::mouseClick(inside->summary()->checkoutButton(), Qt::LeftButton);
    drainEvents();
    // The root page and the checkout over it. The selling screen stays beneath, so going back
    // finds the cart as it was.
    ASSERT_EQ(navigator.depth(), 2);
    EXPECT_NE(qobject_cast<CompactCheckoutScreen *>(navigator.topPage()), nullptr);
    EXPECT_TRUE(toastText(inside).isEmpty()) << "no coming-soon notice any more";
    EXPECT_EQ(cart().state().items.size(), 6) << "opening the checkout records nothing";

    // Outside one it opens as a window of its own.
    open();
    QTest::mouseClick(panel->summary()->checkoutButton(), Qt::LeftButton);
    drainEvents();
    // With no navigator around it, the page is still a child of the panel in the object tree,
    // although it is shown as a window of its own.
    auto *page = panel->findChild<CompactCheckoutScreen *>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isWindow());
    EXPECT_TRUE(page->isVisible());
    page->close();
    drainEvents();
}

// ---- screenshots ----

TEST_F(PosCartPanelTest, ScreenshotsOfAPanelWithLinesDiscountsAndAClientInBothPalettes)
{
    storeRate(1450);
    seedCart();
    cart().updateItemQuantity(u"tea"_s, u"retail"_s, u"IQD"_s, std::nullopt, 2);
    Client client(shopId, u"أحمد الكربلائي"_s, clock);
    client.clientType = ClientType::vip;
    client.debtInPrimaryCurrency = 42000;
    client.id = container().read(clientRepositoryProvider)->addClient(client);
    container().read(selectedClientProvider)->set(client);
    for (bool dark : {false, true}) {
        // Set before open() so that the panel is built in the palette it is photographed in.
        container().read(posThemeModeProvider)->set(dark);
        open();
        panel->resize(420, 1250);
        drainEvents();
        // The debt arrives later than the rest of the client row; a picture taken earlier could
        // lack it.
        ASSERT_TRUE(waitUntil([&] { return panel->clientSection()->debtText() == u"الدين: 42,000 د.ع"_s; }));
        EXPECT_EQ(panel->clientSection()->badgeText(), u"مميز"_s);
        screenshot(*panel, dark ? u"pos_cart_panel_dark"_s : u"pos_cart_panel_light"_s);
        panel.reset();
    }
}

// ---- discounts ----

TEST_F(PosCartPanelTest, ADiscountOnOneVariantLineLeavesItsSiblingAlone)
{
    seedCart();
    open();
    QTest::mouseClick(rowOf(kSmall)->discountChip(), Qt::LeftButton);
    auto *dialog = openDialog<QuickDiscountDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->valueField(), nullptr);
    // The type decides how the 10 is read: ten percent of the small shirt's 12,000 is the 1,200
    // expected below, while a fixed amount would take off 10 dinars.
    dialog->setType(DiscountType::percentage);
    dialog->valueField()->setText(u"10"_s);
    dialog->_applyDiscount();
    drainEvents();

    // Both sizes share product, tier and currency, so the variant id is the one part of the key
    // that keeps the discount off the other line.
    ASSERT_TRUE(line(u"shirt"_s, u"s"_s)->appliedDiscount.has_value());
    EXPECT_FALSE(line(u"shirt"_s, u"l"_s)->appliedDiscount.has_value()) << "the sibling size keeps its price";
    EXPECT_EQ(rowOf(kSmall)->appliedDiscountText(), u"خصم مطبق: 1,200 د.ع"_s);
    EXPECT_TRUE(rowOf(kLarge)->appliedDiscountText().isEmpty());
    EXPECT_EQ(rowOf(kLarge)->totalText(), u"15,000"_s);

    // Taken away again, from that line only.
    cart().applyDiscount(u"shirt"_s, u"retail"_s, u"IQD"_s, u"l"_s,
                         Discount::fixedAmount(false, u"خصم"_s, std::nullopt, shopId, 1000, clock));
    QTest::mouseClick(rowOf(kSmall)->discountChip(), Qt::LeftButton);
    dialog = openDialog<QuickDiscountDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->removeDiscount();
    drainEvents();
    EXPECT_FALSE(line(u"shirt"_s, u"s"_s)->appliedDiscount.has_value());
    EXPECT_TRUE(line(u"shirt"_s, u"l"_s)->appliedDiscount.has_value());
}

TEST_F(PosCartPanelTest, TheSummarysDiscountButtonGivesTheCartItsDiscount)
{
    seedCart();
    open();
    // The same dialog class serves a row's chip and this button. Opened from here it must write to
    // the cart's discount and not to a line.
    QTest::mouseClick(panel->summary()->discountButton(), Qt::LeftButton);
    auto *dialog = openDialog<QuickDiscountDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->valueField(), nullptr);
    dialog->setType(DiscountType::fixedAmount);
    dialog->valueField()->setText(u"2000"_s);
    dialog->_applyDiscount();
    drainEvents();
    ASSERT_TRUE(cart().state().cartDiscount.has_value());
    // The cart-level flag marks the discount as the whole cart's. The tea's own 500 stays on its
    // line and the summary adds the two.
    EXPECT_TRUE(cart().state().cartDiscount->isCartLevel);
    // The tea's 500 and the cart's 2000.
    EXPECT_EQ(panel->summary()->discountText(), u"-2,500 د.ع"_s);
}

// ---- the function keys ----

TEST_F(PosCartPanelTest, FunctionKeysActOnlyOnThePanelBesideTheProducts)
{
    struct Case {
        const char *name;
        bool wide;
    };
    for (const Case &c : {Case{"narrow", false}, Case{"wide", true}}) {
        SCOPED_TRACE(c.name);
        // The narrow pass leaves its six lines in the cart, because its parking key is ignored.
        // Seeding over them would add to the existing lines.
        cart().clearCart();
        seedCart();
        open(c.wide);
        auto bus = container().read(posShortcutBusProvider);
        bus->fire(PosShortcut::showSavedCarts);
        EXPECT_EQ(openDialog<SavedCartsDialog>() != nullptr, c.wide) << "F3";
        // Closed before the next key is fired, so that each check finds what its own key opened.
        if (auto *d = openDialog<SavedCartsDialog>())
            d->reject();
        bus->fire(PosShortcut::pickCustomer);
        EXPECT_EQ(openDialog<SelectClientDialog>() != nullptr, c.wide) << "F9";
        if (auto *d = openDialog<SelectClientDialog>())
            d->reject();
        // The key parks the cart straight away, with no dialog in between, unlike the header's
        // park button.
        bus->fire(PosShortcut::parkCart);
        drainEvents();
        EXPECT_EQ(cart().state().items.isEmpty(), c.wide) << "F8 parks and empties the cart";
        // The narrow case has to come first: a parked cart stays saved into the next pass, so
        // after a wide pass this count could not be 0.
        EXPECT_EQ(cart().getSavedCarts(shopId).size(), c.wide ? 1 : 0);
        // Destroyed before the next pass, so that the narrow panel is no longer on the bus when
        // the wide one's keys are fired.
        panel.reset();
    }
}

TEST_F(PosCartPanelTest, TheHeaderAndClientRowOpenTheirDialogs)
{
    seedCart();
    // The narrow panel ignores the function keys, yet its buttons must still work, since they are
    // its way to these dialogs.
    open(false);
    QTest::mouseClick(panel->savedCartsButton(), Qt::LeftButton);
    EXPECT_NE(openDialog<SavedCartsDialog>(), nullptr);
    // By button, parking goes through a dialog first, so the cart keeps its lines at this point.
    QTest::mouseClick(panel->parkButton(), Qt::LeftButton);
    EXPECT_NE(openDialog<ParkCartDialog>(), nullptr);
    QTest::mouseClick(panel->clientSection(), Qt::LeftButton);
    EXPECT_NE(openDialog<SelectClientDialog>(), nullptr);
}

} // namespace
} // namespace norvale::test
