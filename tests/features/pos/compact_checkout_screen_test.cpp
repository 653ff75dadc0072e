/*
 * Puts carts through the checkout page and checks what reaches the completer, which questions are
 * asked on the way and what the page reports when it closes. A test fills the cart, may choose a
 * client, calls open(), types into the page's fields and runs the payment or the installment road;
 * it then reads completer->requests, the dialog script and results. A table of rows covers the
 * payment road, and single tests cover repeated presses, failures, leaving, installments, old debt
 * and receipts. The rate, the drawer and the credit switch are set up before open(), so the page
 * starts from them. The recorded lists outlive a page, so tests that go round more than once clear
 * the ones they read again.
 */
#include "compact_checkout_fixture.h"

#include "core/presentation/backspace_navigation_wrapper.h"

#include "features/clients/data/client_repository.h"
#include "features/clients/presentation/add_edit_client_screen.h"
#include "features/clients/typing.h"
#include "features/employees/application/employee_providers.h"
#include "features/employees/application/current_employee.h"
#include "features/employees/domain/employee.h"
#include "shared/services/callable_function_helper.h"
#include "shared/services/callable_function_helper_provider.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/validated_text_field.h"
#include "features/pos/application/checkout_amounts.h"
#include "features/pos/presentation/post_sale_receipt_dialog.h"
#include "features/pos/presentation/receipt_preview_page.h"
#include "features/pos/presentation/smart_pos_receipt_service.h"
#include "receipt_service_fixture.h"
#include "features/pos/application/checkout_payment_checks.h"
#include "features/pos/presentation/widgets/checkout_order_summary.h"
#include "features/pos/presentation/widgets/checkout_payment_analysis.h"
#include "features/pos/presentation/widgets/checkout_payment_form.h"
#include "shared/widgets/text_controller.h"
#include "features/sales/application/sales_controller.h"
#include "shared/features/feature_gate.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace norvale::test {
namespace {

// One line of the cart: its price, currency, whether it has a cost layer with stock, and its own
// recorded purchase price.
struct Line {
    double price;
    QString currency = u"IQD"_s;
    bool layered = true;
    double cost = 0;
};

// One run of the payment road: the cart and the client, what the cashier typed, and what the
// road must hand to completion and ask on the way.
struct RoadRow {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores. The rows use designated initializers, which C++ accepts only in declaration
    // order: a field moved here has to be moved in the rows too.
    const char *name;
    QList<Line> lines;
    // The sign matters: a positive figure is money the client owes, a negative one is credit in
    // the client's favour. Zero still means a chosen client, which is why this is an optional and
    // not a plain number.
    std::optional<double> clientDebt;  // none: no client chosen
    bool drawerOpen = true;
    bool shopRate = true;              // the shop's own rate of 1,450 is loaded
    // The rows use cash, card, split and qr. The method decides which typed fields count: split
    // reads the cash and card parts below, while cash reads the paid field.
    QString method = u"cash"_s;
    // Without a value the field keeps the total that the page wrote into it. An empty string is
    // different: it wipes the field, and the cash row with a client then records 0 paid and the
    // whole 45,000 as credit.
    std::optional<QString> amount;     // typed over the total written into the paid field
    // Typed in each row, blank where the row gives nothing. A card payment without a number is
    // refused, yet the split row with a card part of 120,000 and no number goes through.
    QString cash, card, cardNumber, reference;
    bool clientMadeAtCheckout = false; // the client form hands back a new client
    bool payOldDebt = false;           // the cashier ticks "pay the old debt with this sale"
    // What must come out.
    double total = 0;
    // An empty list also tells the test to expect a refusal: no request, no result and a page that
    // stays open. Credit counts as an entry, so a sale on credit with nothing paid still has lines
    // here.
    QStringList entries;               // "type amount", in order; empty when nothing is recorded
    // What goes towards this sale, without change, credit or old debt. A note of 50,000 on a total
    // of 45,000 counts as 45,000 paid.
    double paid = 0;
    // The part that settles the old debt, kept apart from the entries. With 7,000 typed on a sale
    // of 5,000 and a debt of 2,000, the entries hold 5,000 and this holds 2,000.
    std::optional<double> debtPayment;
    // Must match the recording fake's lines word for word and in order. The fake writes amounts
    // through QString::arg, whose default format turns to an exponent at a million, so 1,000,000
    // would have to be written here as 1e+06.
    QStringList asked;
    // Toast texts in the order they were shown. The fake drops their kind and duration, so a row
    // can't check those.
    QStringList notices;
};

// GoogleTest finds this function through the argument's namespace, so it has to stay beside
// RoadRow. Without it a failing row would be printed as raw bytes.
void PrintTo(const RoadRow &row, std::ostream *os) { *os << row.name; }

// A short name for the repository's refusal text. The fake puts "debtNotBooked " in front of the
// text it is given, so the row joins the two in the same way.
const QString kNoOpenSession = ClientRepository::kNoOpenSession;

// Figures are worked by hand from the inputs. 40,000 dinars and 10 dollars at 1,450 make 54,500.
// In a split the card part is kept and the cash part gives way: 30,000 cash and 80,000 card on
// 100,000 leave 20,000 cash, and a card part of 120,000 is cut to 100,000. A ticked old debt takes
// the smaller of the surplus and the debt: 50,000 on 45,000 leaves 5,000, of which a debt of 3,000
// takes 3,000.
QList<RoadRow> roadRows()
{
    // The figures of confirmPayment are paid, previous debt, total with debt and purchases. It is
    // asked when a client without credit pays 20,000 of 45,000, but not when a balance of -30,000
    // covers the missing 25,000. In the declined split the cashier does say yes to creating a
    // client; the form then returns none, and that ends the road. Without the shop's rate, 10
    // dollars still show as 15,000, which is 1,500 to the dollar, but the payment is refused.
    return {
        {.name = "dinars_and_dollars_at_the_shops_rate", .lines = {{40000}, {10, u"USD"_s}},
         .total = 54500, .entries = {u"cash 54500"_s}, .paid = 54500},
        {.name = "cash_above_the_total_without_a_client", .lines = {{45000}}, .amount = u"50000"_s,
         .total = 45000, .entries = {u"cash 45000"_s}, .paid = 45000},
        {.name = "cash_emptied_with_a_client_and_the_drawer_closed", .lines = {{45000}}, .clientDebt = 0,
         .drawerOpen = false, .amount = u""_s, .total = 45000, .entries = {u"cash 0"_s, u"credit 45000"_s}, .paid = 0,
         .asked = {u"confirmPayment 0 0 45000 45000"_s, u"noDrawer"_s}},
        {.name = "card_with_paid_zero", .lines = {{45000}}, .method = u"card"_s, .amount = u"0"_s,
         .cardNumber = u"4111111111111111"_s, .total = 45000, .notices = {CompactCheckoutScreen::kPaymentFailed}},
        {.name = "card_without_a_number", .lines = {{45000}}, .method = u"card"_s, .total = 45000,
         .notices = {CompactCheckoutScreen::kPaymentFailed}},
        {.name = "split_cash_and_card", .lines = {{100000}}, .method = u"split"_s, .cash = u"30000"_s,
         .card = u"80000"_s, .cardNumber = u"4111111111111111"_s, .total = 100000,
         .entries = {u"cash 20000"_s, u"card 80000"_s}, .paid = 100000},
        {.name = "split_card_part_above_the_total", .lines = {{100000}}, .method = u"split"_s, .card = u"120000"_s,
         .total = 100000, .entries = {u"card 100000"_s}, .paid = 100000},
        {.name = "short_split_without_a_client_declined", .lines = {{100000}}, .method = u"split"_s,
         .cash = u"30000"_s, .total = 100000, .asked = {u"askCreateClient 30000 100000 70000"_s, u"createClient 70000"_s}},
        {.name = "short_split_with_a_client_made_at_the_checkout", .lines = {{100000}}, .method = u"split"_s,
         .cash = u"30000"_s, .clientMadeAtCheckout = true, .total = 100000,
         .entries = {u"cash 30000"_s, u"credit 70000"_s}, .paid = 30000,
         .asked = {u"askCreateClient 30000 100000 70000"_s, u"createClient 70000"_s},
         .notices = {u"✅ انتأنشأ العميل: زبون جديد"_s}},
        {.name = "client_without_debt_paying_part", .lines = {{45000}}, .clientDebt = 0, .amount = u"20000"_s,
         .total = 45000, .entries = {u"cash 20000"_s, u"credit 25000"_s}, .paid = 20000,
         .asked = {u"confirmPayment 20000 0 45000 45000"_s}},
        {.name = "credit_balance_covering_the_remainder", .lines = {{45000}}, .clientDebt = -30000,
         .amount = u"20000"_s, .total = 45000, .entries = {u"cash 20000"_s, u"credit 25000"_s}, .paid = 20000},
        {.name = "transfer_asks_nothing_of_the_drawer", .lines = {{45000}}, .drawerOpen = false, .method = u"qr"_s,
         .reference = u"TRX-77"_s, .total = 45000, .entries = {u"qr 45000"_s}, .paid = 45000},
        {.name = "fraction_of_a_dinar_paid_as_shown", .lines = {{45000.4}}, .total = 45000,
         .entries = {u"cash 45000"_s}, .paid = 45000},
        {.name = "old_debt_paid_with_the_sale", .lines = {{5000}}, .clientDebt = 2000, .amount = u"7000"_s,
         .payOldDebt = true, .total = 5000, .entries = {u"cash 5000"_s}, .paid = 5000, .debtPayment = 2000},
        {.name = "old_debt_paid_without_an_open_session", .lines = {{5000}}, .clientDebt = 2000, .drawerOpen = false,
         .amount = u"7000"_s, .payOldDebt = true, .total = 5000, .entries = {u"cash 5000"_s}, .paid = 5000,
         .asked = {u"debtNotBooked "_s + kNoOpenSession, u"noDrawer"_s}},
        // A larger note from a client in debt is change unless the cashier ticks the old debt.
        {.name = "note_above_the_total_from_a_client_in_debt_is_change", .lines = {{45000}}, .clientDebt = 300000,
         .amount = u"50000"_s, .total = 45000, .entries = {u"cash 45000"_s}, .paid = 45000},
        {.name = "old_debt_ticked_takes_at_most_the_debt", .lines = {{45000}}, .clientDebt = 3000,
         .amount = u"50000"_s, .payOldDebt = true, .total = 45000, .entries = {u"cash 45000"_s}, .paid = 45000,
         .debtPayment = 3000},
        {.name = "barcode_scanned_into_the_paid_field_is_refused", .lines = {{45000}}, .clientDebt = 300000,
         .amount = u"450006281000000017"_s, .payOldDebt = true, .total = 45000,
         .notices = {CheckoutPayment::kImplausibleAmount}},
        {.name = "line_costed_from_its_own_price_warns_the_owner", .lines = {{8000, u"IQD"_s, false, 5000}},
         .total = 8000, .entries = {u"cash 8000"_s}, .paid = 8000, .asked = {u"costWarning"_s}},
        {.name = "line_with_no_cost_stops_before_any_question", .lines = {{8000, u"IQD"_s, false, 0}},
         .clientDebt = 3000, .amount = u"1000"_s, .total = 8000,
         .notices = {NoCostBasisException(u"صنف p0"_s).message()}},
        {.name = "dollar_line_without_the_shops_rate", .lines = {{10, u"USD"_s}}, .shopRate = false, .total = 15000,
         .notices = {CheckoutRateCheck::kNoShopRate}},
    };
}

// Adds the row parameter to the page fixture. Each row gets a fresh fixture, so no cart, client or
// recorded question carries over from one row to the next.
class CompactCheckoutScreenRoadTest : public CompactCheckoutFixture, public ::testing::WithParamInterface<RoadRow> {};

// Prepares the shop, the cart and the client from the row, types as the cashier would, pays, and
// then takes one of two branches: a refusal that leaves the page usable, or one recorded sale that
// closes it.
TEST_P(CompactCheckoutScreenRoadTest, HandsCompletionTheEntriesAndAsksWhatTheRowSays)
{
    const RoadRow &row = GetParam();
    // The old-debt switch stands in the debt box, which a shop that sells on credit shows.
    if (row.payOldDebt) {
        // Waits until the shop's state shows the feature. The box clicked further down stands in
        // the debt section, so the feature has to be on before the page is built.
        ASSERT_TRUE(sellOnCredit());
    }
    if (row.shopRate)
        storeRate(1450);
    // openSession gives the drawer an opening float of 50,000. Rows that leave it closed expect a
    // question about it when cash is taken, and none for the qr transfer.
    if (row.drawerOpen)
        openDrawer();
    // The lines become products p0, p1 and so on. The names show in messages: the row for a line
    // with no cost expects the product name that ends in p0.
    for (int i = 0; i < row.lines.size(); ++i) {
        const Line &l = row.lines[i];
        ring(u"p"_s + QString::number(i), l.price, l.currency, l.layered, l.cost);
    }
    if (row.clientDebt)
        choose(*row.clientDebt);
    // When this is skipped createdClient stays empty, and the fake's createClient then answers
    // like a form closed without saving.
    if (row.clientMadeAtCheckout) {
        Client made(shopId, u"زبون جديد"_s, clock);
        made.id = u"client-new"_s;
        dialogs->createdClient = made;
    }
    open();
    // An exact comparison of doubles is fine here because the totals are whole dinars. The line at
    // 45,000.4 checks this: the total has to come out as 45,000, the same figure as the field
    // shows.
    EXPECT_EQ(screen->finalTotal(), row.total);
    EXPECT_EQ(screen->amountController().text(), QString::number(row.total, 'f', 0));

    screen->setPaymentMethod(row.method);
    // The method and the tick come before the amounts, so that whatever they do to the fields, the
    // row's typed text is what gets paid.
    if (row.payOldDebt) {
        // click() does nothing on a disabled button, so the two checks after it also show that the
        // box could be used. They compare the page's own state with what the box displays.
        screen->paymentForm()->payOldDebtBox()->click();
        EXPECT_TRUE(screen->payOldDebt());
        EXPECT_TRUE(screen->paymentForm()->payOldDebtBox()->isChecked());
    }
    if (row.amount)
        screen->amountController().setText(*row.amount);
    screen->cashAmountController().setText(row.cash);
    screen->cardAmountController().setText(row.card);
    screen->cardNumberController().setText(row.cardNumber);
    screen->referenceController().setText(row.reference);
    pay();

    EXPECT_EQ(dialogs->asked, row.asked);
    EXPECT_EQ(dialogs->notices, row.notices);
    // A refusal must leave the page ready for another try. screen is a QPointer, so the check on
    // it fails if the page was deleted, before anything is called on it.
    if (row.entries.isEmpty()) {
        EXPECT_TRUE(completer->requests.isEmpty());
        EXPECT_TRUE(results.isEmpty()) << "the page stays open when nothing is recorded";
        ASSERT_TRUE(screen);
        EXPECT_FALSE(screen->isProcessing());
        EXPECT_TRUE(screen->payButton()->isEnabled());
        return;
    }
    // Stops the test when there is no request, since first() on an empty list must not be called.
    ASSERT_EQ(completer->requests.size(), 1);
    const SaleCompletionRequest &request = completer->requests.first();
    EXPECT_EQ(entryLines(request.paymentMethods), row.entries);
    EXPECT_EQ(request.total, row.total);
    EXPECT_EQ(request.paid, row.paid);
    // Credit is part of the sum: 20,000 cash and 25,000 credit make the total of 45,000. Money for
    // the old debt is not, and would make the sum too large if it were listed as an entry.
    double sum = 0;
    for (const QVariantMap &e : request.paymentMethods)
        sum += e.value(u"amount"_s).toDouble();
    EXPECT_EQ(sum, request.total) << "the entries add up to the total handed over";
    // Both sides have to agree on whether there is a debt payment before the amounts are compared.
    // With the drawer closed the old debt is not booked at all, so that row expects no value here
    // although the box was ticked.
    EXPECT_EQ(request.debtPayment.has_value(), row.debtPayment.has_value());
    if (request.debtPayment && row.debtPayment) {
        EXPECT_EQ(request.debtPayment->amount, *row.debtPayment);
        EXPECT_TRUE(request.debtPayment->intoDrawer);
    }
    // One item for each line rung, so no line is lost or merged on the way to completion.
    EXPECT_EQ(request.items.size(), row.lines.size());
    if (row.clientMadeAtCheckout)
        EXPECT_EQ(request.clientId, std::optional<QString>(u"client-new"_s));
    else if (row.clientDebt)
        EXPECT_EQ(request.clientId, std::optional<QString>(u"client-1"_s));
    else
        EXPECT_FALSE(request.clientId.has_value());
    // With the receipt box off the page closes right after the sale, with the sale, and the
    // sale's client is no longer chosen.
    ASSERT_EQ(results.size(), 1);
    ASSERT_TRUE(results.first().has_value());
    // The recording completer numbers its sales by the count of requests, so sale-1 is the answer
    // to the first and only one.
    EXPECT_EQ(results.first()->id, std::optional<QString>(u"sale-1"_s));
    // Depth 1 is the root page alone; the checkout was pushed as the second page.
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_FALSE(container().read(selectedClientProvider)->value().has_value());
}

// The rows are kept by value, so the temporary list may go. The lambda turns each row's name into
// the test name in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Rows, CompactCheckoutScreenRoadTest, ::testing::ValuesIn(roadRows()),
                         [](const ::testing::TestParamInfo<RoadRow> &row) { return std::string(row.param.name); });

class CompactCheckoutScreenTest : public CompactCheckoutFixture {
protected:
    // Used by the test with the real sales controller, which hands its address to the function
    // helper. As a fixture member it lives until after TearDown, longer than a local of the test
    // body would.
    QNetworkAccessManager network;
};

// One line draws its cost from a layer, the other has no layer and a recorded purchase price of
// 5,000. The warning has to name the second and leave out the first.
TEST_F(CompactCheckoutScreenTest, TheOwnersCostWarningNamesTheLinesAndSaysTheirCostIsTheirPurchasePrice)
{
    openDrawer();
    ring(u"layered"_s, 3000);
    ring(u"own-cost"_s, 8000, u"IQD"_s, false, 5000);
    dialogs->declined = {u"costWarning"_s};
    open();
    pay();
    // The fake records a question before it answers, so a declined warning still appears here.
    // Nothing may follow it, as the road ends at the no.
    EXPECT_EQ(dialogs->asked, QStringList{u"costWarning"_s});
    EXPECT_TRUE(dialogs->costWarningText.contains(u"• صنف own-cost"_s));
    EXPECT_FALSE(dialogs->costWarningText.contains(u"صنف layered"_s));
    EXPECT_FALSE(dialogs->costWarningText.contains(u"75%"_s));
    // The fake stores the title, a line break and then the text, so the start of the string is the
    // dialog's title.
    EXPECT_TRUE(dialogs->costWarningText.startsWith(u"تحذير: لا يوجد سعر تكلفة"_s));
    EXPECT_TRUE(completer->requests.isEmpty()) << "a declined warning records nothing";
}

// A bundle has no cost layer under its own id, which for a plain product would raise the cost
// warning or stop the sale. Selling one must go through without a question.
TEST_F(CompactCheckoutScreenTest, ABundleWithoutLayersOfItsOwnIsNeverNoted)
{
    openDrawer();
    // product() stores the product with its cost layer but does not put it in the cart, so the
    // bundle is the one thing sold.
    product(u"tea"_s, 1500);
    product(u"sugar"_s, 1000);
    CompositeProduct box = bundle(u"box"_s, 4000);
    box.shopId = shopId;
    cart().addCompositeDirectly(box);
    open();
    pay();
    // The questions are printed on failure, which shows at once which check objected to the
    // bundle.
    EXPECT_TRUE(dialogs->asked.isEmpty()) << dialogs->asked.join(u", "_s).toStdString();
    ASSERT_EQ(completer->requests.size(), 1);
    EXPECT_EQ(entryLines(completer->requests.first().paymentMethods), QStringList{u"cash 4000"_s});
}

// Holds the first payment inside the completer and tries each other way of starting one. The count
// of requests must stay at one, both while the payment waits and after it has been released.
TEST_F(CompactCheckoutScreenTest, TwoFastPressesAndTheInstallmentButtonDuringAPaymentRecordOneSale)
{
    openDrawer();
    ring(u"a"_s, 45000);
    // A client is chosen and terms lie ready (5,000 down and four times 10,000 make 45,000), so
    // the installment road has what it needs and the running payment is what must stop it.
    choose(0);
    InstallmentConfig config;
    config.downPayment = 5000;
    config.numberOfInstallments = 4;
    config.installmentAmount = 10000;
    dialogs->terms = config;
    // Set before the press. The completer records the request first and then waits, so a count of
    // one means that the payment has arrived and is still open.
    completer->hold = true;
    open();
    QTest::mouseClick(screen->payButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return completer->requests.size() == 1; }));
    EXPECT_TRUE(screen->isProcessing());
    EXPECT_FALSE(screen->payButton()->isEnabled());
    EXPECT_TRUE(screen->payButton()->text().isEmpty()) << "the progress circle stands in for the label";
    EXPECT_FALSE(screen->paymentForm()->installmentButton()->isEnabled());
    // A second press, Enter in the paid field and the installment road while the first runs.
    screen->payButton()->click();
    // Enter in the paid field reaches the page as this signal, so emitting it goes the same way as
    // the key.
    Q_EMIT screen->paymentForm()->submitted();
    // Both roads have to return by themselves here. One that got as far as the completer would add
    // a request and then wait for release() as the first does.
    norvale::waitFor(screen->_processPayment());
    norvale::waitFor(screen->_showInstallmentDialog());
    drainEvents();
    EXPECT_EQ(completer->requests.size(), 1);
    EXPECT_FALSE(dialogs->asked.contains(u"installmentTerms"_s));
    // Lets the held request finish. The page reports once, and the count is read again afterwards
    // in case a press had merely been put off until the first payment ended.
    completer->release();
    ASSERT_TRUE(waitUntil([&] { return results.size() == 1; }));
    EXPECT_EQ(completer->requests.size(), 1);
}

// The client form has already saved someone by the time the drawer question is declined. Dropping
// the choice would make the cashier create the same client again on the next try.
TEST_F(CompactCheckoutScreenTest, AClientMadeAtTheCheckoutStaysChosenWhenALaterStepEndsTheRoad)
{
    ring(u"a"_s, 100000);  // no drawer open
    Client made(shopId, u"زبون جديد"_s, clock);
    made.id = u"client-new"_s;
    dialogs->createdClient = made;
    dialogs->declined = {u"noDrawer"_s};
    open();
    // Pays 30,000 of 100,000, which leaves the 70,000 that both client questions quote.
    screen->amountController().setText(u"30000"_s);
    pay();
    EXPECT_EQ(dialogs->asked,
              (QStringList{u"askCreateClient 30000 100000 70000"_s, u"createClient 70000"_s, u"noDrawer"_s}));
    EXPECT_TRUE(completer->requests.isEmpty());
    // A successful sale clears the choice, so a client still found here shows that the stopped
    // road kept it.
    const std::optional<Client> chosen = container().read(selectedClientProvider)->value();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->id, u"client-new"_s);
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->isProcessing());
    EXPECT_EQ(screen->amountController().text(), u"30000"_s) << "the fields stay as typed";
}

// An AppError carries a text meant for the cashier and is shown unchanged. Any other exception may
// hold a library's English wording, so the page shows its own general message in its place.
TEST_F(CompactCheckoutScreenTest, CompletionsArabicRefusalIsShownAsItIsAndAnEnglishErrorNever)
{
    struct Case {
        // An exception_ptr keeps the real type of the error, so the page catches an AppError or a
        // logic_error just as if completion had thrown it itself.
        std::exception_ptr error;
        QString shown;
    };
    const QList<Case> cases = {
        {std::make_exception_ptr(AppError(SalesController::kEmptyCart)), SalesController::kEmptyCart},
        {std::make_exception_ptr(std::logic_error("vector::_M_range_check: __n >= size()")),
         CompactCheckoutScreen::kPaymentFailed},
    };
    openDrawer();
    ring(u"a"_s, 45000);
    open();
    // Both cases use the same page. The second therefore also shows that a failed payment leaves
    // the page able to pay again.
    for (const Case &c : cases) {
        dialogs->notices.clear();
        completer->failure = c.error;
        pay();
        EXPECT_EQ(dialogs->notices, QStringList{c.shown});
        ASSERT_TRUE(screen);
        EXPECT_FALSE(screen->isProcessing());
        EXPECT_TRUE(results.isEmpty());
        EXPECT_EQ(cart().state().items.size(), 1) << "the cart stays for another try";
    }
}

// Leaving is refused first through requestBack() and then by key, and allowed at the end. The page
// reports a result just once, when it really goes.
TEST_F(CompactCheckoutScreenTest, TheBackActionAsksOnlyWhileAPaymentFieldHoldsText)
{
    ring(u"a"_s, 45000);
    open();
    // The text that the page wrote itself counts as an entry, so even an untouched page asks
    // before it is left.
    EXPECT_TRUE(screen->_hasUnsavedPaymentEntry()) << "the paid field holds the total from the start";

    dialogs->declined = {u"leave"_s};
    EXPECT_FALSE(norvale::waitFor(screen->requestBack()));
    EXPECT_EQ(dialogs->asked, QStringList{u"leave"_s});
    // Two pages deep: the root and the checkout, which is still there after the no.
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_TRUE(results.isEmpty());

    // The keys that leave a page ask the same question instead of reaching the navigator, which
    // pops its top page on Backspace in the application.
    new BackspaceNavigationWrapper(navigator);
    // Each key is sent to the page and not to a text field, where Backspace would delete a
    // character. Exactly one question per key shows that it was handled once.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Backspace, Qt::Key_Back}) {
        dialogs->asked.clear();
        QTest::keyClick(screen, key);
        drainEvents();
        EXPECT_EQ(dialogs->asked, QStringList{u"leave"_s});
        // Had the wrapper also acted on Backspace, the page would be gone and the depth would be
        // 1.
        EXPECT_EQ(navigator->depth(), 2);
    }

    dialogs->declined.clear();
    EXPECT_TRUE(norvale::waitFor(screen->requestBack()));
    drainEvents();
    EXPECT_EQ(navigator->depth(), 1);
    // The refused attempts added nothing to results. Leaving without a sale is reported as an
    // empty optional, which tells the caller that nothing was sold.
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results.first().has_value());
}

TEST_F(CompactCheckoutScreenTest, BlankFieldsLeaveWithoutAQuestionAndTheCrossNeverAsks)
{
    ring(u"a"_s, 45000);
    open();
    // Spaces alone count as blank, so clearing the prefilled total this way is enough to leave
    // without a question.
    screen->amountController().setText(u"   "_s);
    EXPECT_FALSE(screen->_hasUnsavedPaymentEntry());
    EXPECT_TRUE(norvale::waitFor(screen->requestBack()));
    drainEvents();
    EXPECT_TRUE(dialogs->asked.isEmpty());
    EXPECT_EQ(navigator->depth(), 1);

    // The first page has already reported its leaving, and that result would spoil the count
    // below. open() then builds a new window and page, with the total filled in again.
    results.clear();
    open();
    // Two fields now hold text, which would make requestBack() ask. The cross has to close the
    // page all the same.
    screen->cardNumberController().setText(u"4111"_s);
    QTest::mouseClick(screen->closeButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(dialogs->asked.isEmpty());
    EXPECT_EQ(navigator->depth(), 1);
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results.first().has_value());
}

// Checks the fixed texts once and then follows the loyalty row as a client is chosen and removed
// on the open page.
TEST_F(CompactCheckoutScreenTest, TheHeaderShowsTheWholeTotalAndTheRowsFollowTheClientAndTheLoyaltySwitch)
{
    storeRate(1450);
    ring(u"a"_s, 40000);
    ring(u"b"_s, 10, u"USD"_s);
    open();
    // 40,000 dinars and 10 dollars at 1,450, with the thousands separator that the plain paid
    // field does not have.
    EXPECT_EQ(screen->titleLabel()->text(), u"دفع 54,500 د.ع"_s);
    EXPECT_EQ(screen->printReceiptBox()->text(), u"طباعة الإيصال"_s);
    EXPECT_FALSE(screen->printReceiptBox()->isChecked());
    EXPECT_EQ(screen->payButton()->text(), u"ادفع الحين 💳"_s);
    EXPECT_EQ(screen->closeButton()->toolTip(), u"إغلاق"_s);
    EXPECT_EQ(screen->loyaltyGate(), nullptr) << "no loyalty row without a client";
    // The shop has not switched loyalty on: the promo row waits folded under the expander.
    EXPECT_EQ(screen->promoGate()->showing(), FeatureGate::Showing::expander);
    EXPECT_EQ(screen->promoGate()->expanderHeader()->text(), u"خيارات متقدمة"_s);
    choose(0);
    // The page is checked after pending events have run, so that it has had its chance to follow
    // the change of client.
    drainEvents();
    ASSERT_NE(screen->loyaltyGate(), nullptr);
    container().read(selectedClientProvider)->set(std::nullopt);
    drainEvents();
    EXPECT_EQ(screen->loyaltyGate(), nullptr);
}

// Tries first without a client, which is refused with a notice before the terms are asked, and
// then with one. No drawer is open: with nothing paid down, the road must not ask about it.
TEST_F(CompactCheckoutScreenTest, TheInstallmentRoadPutsThePlanInCompletionsRequest)
{
    ring(u"a"_s, 250000);
    open();
    norvale::waitFor(screen->_showInstallmentDialog());
    EXPECT_EQ(dialogs->notices, QStringList{CompactCheckoutScreen::kInstallmentNeedsClient});
    EXPECT_TRUE(dialogs->asked.isEmpty());

    choose(0, u"سارة علي"_s);
    InstallmentConfig config;
    config.downPayment = 0;
    config.numberOfInstallments = 6;
    config.dayOfMonth = 5;
    // Doesn't divide evenly: 41,666.67 per month, which the notice rounds to 41,667.
    config.installmentAmount = 250000.0 / 6;
    dialogs->terms = config;
    // Removes the refusal of the first try, so that the later check sees the notices of the second
    // try alone.
    dialogs->notices.clear();
    norvale::waitFor(screen->_showInstallmentDialog());
    drainEvents();
    EXPECT_EQ(dialogs->asked, QStringList{u"installmentTerms سارة علي صنف a 250000"_s});
    ASSERT_EQ(completer->requests.size(), 1);
    const SaleCompletionRequest &request = completer->requests.first();
    // With no down payment the plan is the single entry: paid is 0 while the total stays at
    // 250,000.
    ASSERT_EQ(request.paymentMethods.size(), 1);
    EXPECT_EQ(request.paymentMethods.first().value(u"type"_s).toString(), u"installment"_s);
    EXPECT_EQ(request.paid, 0);
    EXPECT_EQ(request.total, 250000);
    ASSERT_TRUE(request.installmentTerms.has_value()) << "the plan rides in the sale's commit";
    EXPECT_EQ(request.installmentTerms->numberOfInstallments, 6);
    EXPECT_EQ(request.installmentTerms->dayOfMonth, 5);
    // The config set up above names no client, so the page has to fill in the chosen one before it
    // hands the plan over.
    EXPECT_EQ(request.installmentTerms->clientId, u"client-1"_s);
    EXPECT_EQ(dialogs->notices, QStringList{u"✅ سُجِّلت خطة التقسيط: 6 قسط × 41,667 د.ع"_s});
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results.first().has_value());
    EXPECT_FALSE(container().read(selectedClientProvider)->value().has_value());
}

// 50,000 down and four times 50,000 make the 250,000. Cash taken with the drawer closed needs the
// cashier's agreement, so the road runs once with a no and once with a yes.
TEST_F(CompactCheckoutScreenTest, AnInstallmentDownPaymentWithTheDrawerClosedAsksFirst)
{
    ring(u"a"_s, 250000);
    choose(0, u"سارة علي"_s);
    open();
    InstallmentConfig config;
    config.downPayment = 50000;
    config.numberOfInstallments = 4;
    config.dayOfMonth = 5;
    config.installmentAmount = 50000;
    dialogs->terms = config;
    dialogs->declined = {u"noDrawer"_s};
    norvale::waitFor(screen->_showInstallmentDialog());
    drainEvents();
    // The terms come before the drawer question, because the down payment is known only once the
    // terms are given.
    EXPECT_EQ(dialogs->asked, (QStringList{u"installmentTerms سارة علي صنف a 250000"_s, u"noDrawer"_s}));
    EXPECT_TRUE(completer->requests.isEmpty()) << "a no records nothing";
    EXPECT_FALSE(screen->isProcessing());

    dialogs->declined.clear();
    dialogs->asked.clear();
    // A refused road keeps nothing of the terms: the second try asks for them again from the
    // start.
    norvale::waitFor(screen->_showInstallmentDialog());
    drainEvents();
    EXPECT_EQ(dialogs->asked, (QStringList{u"installmentTerms سارة علي صنف a 250000"_s, u"noDrawer"_s}));
    ASSERT_EQ(completer->requests.size(), 1);
    EXPECT_EQ(completer->requests.first().paid, 50000);
}

// Shows the same surplus of 5,000 first as change and then, once the box is ticked, as payment of
// the old debt. A different client must then find the box unticked.
TEST_F(CompactCheckoutScreenTest, TheOldDebtIsPaidOnlyWhenTheCashierTicksItAndTheFormShowsTheAmount)
{
    // A shop that sells on credit shows the old-debt box.
    ASSERT_TRUE(sellOnCredit());
    storeRate(1450);
    openDrawer();
    ring(u"a"_s, 45000);
    choose(300000);
    open();
    window->resize(520, 1400);
    drainEvents();
    // 5,000 above the total of 45,000 and well below the debt of 300,000, so the whole surplus can
    // go to the debt after the tick.
    screen->amountController().setText(u"50000"_s);
    drainEvents();
    CheckoutPaymentForm *form = screen->paymentForm();
    ASSERT_TRUE(form->showsDebtBox());
    EXPECT_EQ(form->payOldDebtBox()->text(), CheckoutPaymentForm::kPayOldDebtLabel);
    EXPECT_FALSE(form->payOldDebtBox()->isChecked()) << "never taken without the cashier's choice";
    EXPECT_FALSE(form->debtRows().contains({CheckoutPaymentForm::kOldDebtPartLabel, u"5,000 د.ع"_s}));
    // The form and the analysis are separate widgets that show the same split, so both are checked
    // before and after the tick.
    EXPECT_TRUE(screen->orderSummary()->analysis()->rows().contains({CheckoutPaymentAnalysis::kChangeLabel, u"5,000 د.ع"_s}));
    screenshot(*window, u"checkout_old_debt_not_chosen"_s);

    form->payOldDebtBox()->click();
    drainEvents();
    EXPECT_TRUE(screen->payOldDebt());
    EXPECT_TRUE(form->debtRows().contains({CheckoutPaymentForm::kOldDebtPartLabel, u"5,000 د.ع"_s}));
    EXPECT_TRUE(
        screen->orderSummary()->analysis()->rows().contains({CheckoutPaymentAnalysis::kDebtPartLabel, u"5,000 د.ع"_s}));
    screenshot(*window, u"checkout_old_debt_chosen"_s);

    // Another client: the choice does not carry over.
    choose(1000, u"زبون آخر"_s);
    // choose() gives each client the id client-1, so a new name alone is still the same client by
    // id. The copy gets its own id to stand for someone else.
    Client other = *container().read(selectedClientProvider)->value();
    other.id = u"client-2"_s;
    container().read(selectedClientProvider)->set(other);
    drainEvents();
    EXPECT_FALSE(screen->payOldDebt());
    EXPECT_FALSE(form->payOldDebtBox()->isChecked());
}

} // namespace
} // namespace norvale::test

namespace norvale::test {
namespace {

// The real completion behind the road's seam.
class ControllerCompleter final : public SaleCompleter {
public:
    explicit ControllerCompleter(std::shared_ptr<SalesController> controller) : m_controller(std::move(controller)) {}
    QCoro::Task<std::optional<Sale>> completeSale(SaleCompletionRequest request) override
    {
        // Passes the request on whole and hands back what the controller returns. An exception
        // from the controller passes through the co_await to the page as it is.
        co_return co_await m_controller->completeSale(std::move(request));
    }
    // Reports no running sale at any time, which is enough for a test that starts one payment.
    bool isCompleting() const override { return false; }

private:
    std::shared_ptr<SalesController> m_controller;
};

// The application's client form for the new client; every other question from the recording fake.
class FormDialogs final : public CheckoutDialogs {
public:
    // The script is shared with the fixture, so the questions are recorded in the same place as
    // with the plain fake. The container is held by reference and has to outlive this object.
    FormDialogs(std::shared_ptr<DialogScript> script, ProviderContainer &container)
        : m_fake(std::move(script)), m_container(container)
    {
    }
    // Set by the test after the page exists: the page takes these dialogs in its constructor, so
    // neither can be complete before the other. A QPointer turns null if the page is deleted
    // first.
    QPointer<QWidget> screen;

    // The fake's task is handed back as it is, without a coroutine of its own here. The other
    // forwarding methods do the same.
    QCoro::Task<bool> confirmCostWarning(QString t, QString x) override { return m_fake.confirmCostWarning(t, x); }
    QCoro::Task<bool> askCreateClient(double p, double t, double r) override { return m_fake.askCreateClient(p, t, r); }
    QCoro::Task<std::optional<Client>> createClient(double remaining) override
    {
        // Built at the call, when the page is known. It is kept in a member because the returned
        // task goes on waiting for the form after this function has returned, and a local object
        // would be destroyed under it.
        m_real = makeWindowCheckoutDialogs(screen, m_container);
        return m_real->createClient(remaining);
    }
    QCoro::Task<bool> confirmPayment(double p, double d, double t, double u) override
    {
        return m_fake.confirmPayment(p, d, t, u);
    }
    QCoro::Task<bool> confirmNoDrawer() override { return m_fake.confirmNoDrawer(); }
    QCoro::Task<void> noticeDebtPaymentNotBooked(QString t) override { return m_fake.noticeDebtPaymentNotBooked(t); }
    QCoro::Task<std::optional<InstallmentConfig>> installmentTerms(Client c, QStringList n, double t) override
    {
        return m_fake.installmentTerms(c, n, t);
    }
    QCoro::Task<bool> confirmExpiredItems(ExpiryWarning w) override { return m_fake.confirmExpiredItems(w); }
    QCoro::Task<std::optional<QList<SerialNumber>>> enterSerials(SerialEntryRequest r) override
    {
        return m_fake.enterSerials(r);
    }
    QCoro::Task<bool> confirmLeave() override { return m_fake.confirmLeave(); }
    void notify(QString t, ToastKind k, std::chrono::milliseconds d) override { m_fake.notify(t, k, d); }

private:
    RecordingDialogs m_fake;
    ProviderContainer &m_container;
    std::unique_ptr<CheckoutDialogs> m_real;
};

// Runs the sale through the real controller and the real client form, then reads the client's
// stored balance. The remainder could be entered both by the form and by the sale, which would
// make the debt 140,000 in place of 70,000.
TEST_F(CompactCheckoutScreenTest, TheRemainderOfAClientMadeAtTheCheckoutIsOwedOnceAfterTheRealSale)
{
    // Sale completion reads the signed-in account through the backend's functions, as the
    // application's does.
    container().overrideWithValue(callableFunctionHelperProvider,
                                  std::make_shared<CallableFunctionHelper>(CallableFunctionHelper::Setup{
                                      &till.client->auth(), &network, &clock, cloud.functionsBaseUrl()}));
    // Replaces the recording completer that SetUp put in. The controller is read after the
    // function helper has been overridden, so a controller built by this read gets the test's
    // helper.
    container().overrideWithValue<SaleCompleter>(
        saleCompleterProvider, std::make_shared<ControllerCompleter>(container().read(salesControllerProvider)));
    openDrawer();
    ring(u"a"_s, 100000);
    open();
    auto formDialogs = std::make_unique<FormDialogs>(dialogs, container());
    // The pointer is taken before the dialogs are moved into the page, which owns them from then
    // on. It is needed once more, to tell them their page.
    FormDialogs *hybrid = formDialogs.get();
    // The page under test, with the application's client form.
    auto *page = new CompactCheckoutScreen(container(), std::move(formDialogs));
    hybrid->screen = page;
    QObject::connect(page, &CompactCheckoutScreen::finished, window.get(),
                     [this](std::optional<Sale> sale) { results.append(sale); });
    // Swaps the page that open() made for the one with the real form. The connection above feeds
    // the same results list, and the single result expected later means that this pop must not add
    // one.
    navigator->pop();
    navigator->push(page);
    drainEvents();
    page->amountController().setText(u"30000"_s);

    // The cashier names the client in the form and saves it, leaving its previous balance as
    // the form starts it.
    QTimer filler;
    // The payment road waits for the form while the test body waits for the road, so the form has
    // to be filled from the event loop. The timer looks for it every 5 ms and returns until it is
    // visible.
    QObject::connect(&filler, &QTimer::timeout, window.get(), [this, &filler] {
        auto *form = window->findChild<AddEditClientScreen *>();
        if (!form || !form->isVisible())
            return;
        // Stopped before typing, as the simulated input may let events run and a second tick would
        // fill the form again.
        filler.stop();
        typeText(form->nameField()->lineEdit(), u"زبون الدين"_s);
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    });
    filler.start(5);
    norvale::waitFor(page->_processPayment());
    drainEvents();

    // A failed sale shows up as a notice and not as a result, so the notices are printed to give
    // the reason.
    ASSERT_EQ(results.size(), 1) << dialogs->notices.join(u" | "_s).toStdString();
    ASSERT_TRUE(results.first().has_value());
    const QList<Client> clients = container().read(clientRepositoryProvider)->getClients(shopId);
    ASSERT_EQ(clients.size(), 1);
    EXPECT_EQ(clients.first().name, u"زبون الدين"_s);
    // 100,000 less the 30,000 paid.
    EXPECT_EQ(clients.first().debtInPrimaryCurrency, 70000) << "the remainder is owed once, by the sale";
    // Ties the sale to the client the form stored, so the debt and the sale belong to the same
    // record.
    EXPECT_EQ(results.first()->clientId, clients.first().id);
}

} // namespace
} // namespace norvale::test

namespace norvale::test {
namespace {

// Sells the same line under three roles. The role decides whether the warning is shown, not
// whether the sale is made.
TEST_F(CompactCheckoutScreenTest, OnlyTheOwnersRecordBringsTheCostWarning)
{
    struct Case {
        QString role;
        bool warned;
    };
    const QList<Case> cases = {{u"Owner"_s, true}, {u"Manager"_s, false}, {u"Cashier"_s, false}};
    openDrawer();
    // Rung once for all rounds. It has no layer and a purchase price of its own, the case that
    // brings up the warning.
    ring(u"own-cost"_s, 8000, u"IQD"_s, false, 5000);
    auto employee = container().read(currentEmployeeProvider);
    for (const Case &c : cases) {
        // The signed-in account's record in the shop, read again at the next sign-in.
        Employee record;
        // The record lies under the account's own id, in its fields and in the path alike, so it
        // is the one that belongs to whoever signs in below.
        record.id = ownerUid;
        record.shopId = shopId;
        record.name = u"حسن"_s;
        record.role = c.role;
        record.createdAt = clock.now();
        norvale::waitFor(cloud.trustedDatabase().set(
            CloudPath::fromSegments(QStringList{u"shops"_s, shopId, u"employees"_s, ownerUid}), record.toFirestore()));
        // Signing out and in again makes the new role count. The wait that follows is needed
        // because the role arrives some time after the sign-in, and a page opened earlier could
        // still see the role of the round before.
        norvale::waitFor(till.client->auth().signOut());
        norvale::waitFor(till.client->auth().signInWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s));
        ASSERT_TRUE(waitUntil([&] { return employee->employeeState().roleText == c.role; })) << c.role.toStdString();
        // Each round starts with empty lists; otherwise the owner's warning would still be found
        // in the manager's round.
        dialogs->asked.clear();
        completer->requests.clear();
        results.clear();
        // Builds a new page each time, since the one before closed with its sale.
        open();
        pay();
        EXPECT_EQ(dialogs->asked.contains(u"costWarning"_s), c.warned) << c.role.toStdString();
        EXPECT_EQ(completer->requests.size(), 1) << "the line is costed from its own price: the sale goes on";
    }
}

} // namespace
} // namespace norvale::test

namespace norvale::test {
namespace {

// Follows the order of events after a sale with a receipt: the checkout closes and reports, the
// choices appear, and the preview is pushed over the root page. If the preview came first, the
// checkout would still lie beneath it.
TEST_F(CompactCheckoutScreenTest, WithTheReceiptBoxThePageClosesBeforeThePreviewOpensOverTheSellingScreen)
{
    // The receipt service over a known shop and a ready document: the page's order is the point.
    SmartPosReceiptService::Services receipts;
    // Answers with the same shop whatever id is asked for, so no shop has to be stored for the
    // receipt.
    receipts.getShop = [](QString) -> QCoro::Task<std::optional<Shop>> {
        std::optional<Shop> shop = receiptShop();
        co_return shop;
    };
    receipts.generate = [](ReceiptGenerationRequest request) -> QCoro::Task<QByteArray> {
        co_return pdfOfKind(request.kind, 1);
    };
    container().overrideWithValue(smartPosReceiptServiceProvider, std::make_shared<SmartPosReceiptService>(receipts));
    openDrawer();
    ring(u"a"_s, 45000);
    open();
    QWidget *selling = navigator->rootPage();
    QTest::mouseClick(screen->printReceiptBox(), Qt::LeftButton);
    ASSERT_TRUE(screen->printReceipt());
    // Stays empty until the payment road has finished. It is shared with the coroutine, so the
    // flag remains valid even if the test ends early while the road is still running.
    auto road = std::make_shared<std::optional<bool>>();
    // Started detached and not through pay(), so the test can press a button in the receipt dialog
    // before the road ends. The lambda takes parameters and captures nothing: the lambda object is
    // gone after this statement, while parameters are kept in the coroutine's frame.
    startDetached(
        [](CompactCheckoutScreen *page, std::shared_ptr<std::optional<bool>> done) -> QCoro::Task<void> {
            // The page closes during this call, so afterwards just the shared flag is touched and
            // not the page.
            co_await page->_processPayment();
            *done = true;
        }(screen, road),
        u"test payment"_s);
    // Waits for the dialog and not for the road, then checks the navigator while the dialog is
    // still open. That is what proves the page went first.
    ASSERT_TRUE(waitUntil([&] { return !window->findChildren<PostSaleReceiptDialog *>().isEmpty(); }));
    EXPECT_EQ(completer->requests.size(), 1);
    // The finished page has gone before the receipt is offered.
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results.first().has_value());
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigator->topPage(), selling);

    PostSaleReceiptDialog *choices = window->findChildren<PostSaleReceiptDialog *>().first();
    // Found by its accessible name among the dialog's buttons, and still null if none matches,
    // which the check before the click catches.
    QPushButton *preview = nullptr;
    for (QPushButton *button : choices->findChildren<QPushButton *>())
        if (button->accessibleName() == u"عرض الإيصال"_s)
            preview = button;
    ASSERT_NE(preview, nullptr);
    QTest::mouseClick(preview, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ReceiptPreviewPage *>(navigator->topPage()) != nullptr; }))
        << AppToast::of(window.get())->message().toStdString();
    // The root and the preview. A depth of 3 would mean that the finished checkout was still
    // between them.
    EXPECT_EQ(navigator->depth(), 2) << "the preview lies right over the selling screen";
    // The road has to end with the preview still open, so closing the preview isn't what lets the
    // payment finish.
    ASSERT_TRUE(waitUntil([&] { return road->has_value(); }));

    // Escape closes the preview, and the selling screen is there again.
    QTest::keyClick(navigator->topPage(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 1; }));
    EXPECT_EQ(navigator->topPage(), selling);
    // Closing the preview must not report a second result for the same sale.
    EXPECT_EQ(results.size(), 1);
}

} // namespace
} // namespace norvale::test
