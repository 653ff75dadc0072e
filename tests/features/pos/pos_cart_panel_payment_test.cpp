// The cart panel's one-tap sales, pressed on the panel's own buttons: the request each road hands
// the sale completer (a recording fake), the questions it asks (a fake answering them), what the
// cashier reads on failure, the busy flag, the narrow layout's sheet and the chosen client around
// the receipt options (the real post-sale dialog, closed without a choice).

#include "core/base/app_error.h"
#include "core/cloud/cloud_path.h"
#include "core/routing/navigator.h"
#include "features/pos/application/checkout_payment.h"
#include "features/pos/application/checkout_payment_checks.h"
#include "features/pos/application/selected_client.h"
#include "features/pos/presentation/post_sale_receipt_dialog.h"
#include "features/pos/presentation/select_client_dialog.h"
#include "features/pos/presentation/widgets/pos_cart_panel_summary.h"
#include "features/pos/presentation/widgets/pos_cart_payment_dialogs.h"
#include "pos_cart_panel_fixture.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/unified_loading.h"

#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <stdexcept>

namespace norvale::test {
namespace {

using namespace std::chrono_literals;

// Takes every request; answers with a sale built from it, or throws what it is told to. Held, a
// completion waits on the fake clock until the test lets it go.
class RecordingCompleter final : public SaleCompleter {
public:
    explicit RecordingCompleter(FakeClock &clock) : m_clock(clock) {}

    // The request is taken by value, so it stays valid in the coroutine while the completion is
    // held. It is recorded before any wait or failure, which lets a test count requests while a
    // sale is pending or after it has failed.
    QCoro::Task<std::optional<Sale>> completeSale(SaleCompletionRequest request) override
    {
        requests.append(request);
        m_completing = true;
        if (held)
            co_await m_clock.sleep(kHold);
        // Cleared before the throw below, so a failed completion does not go on reporting itself
        // as running.
        m_completing = false;
        if (failure)
            std::rethrow_exception(failure);
        Sale sale;
        // Numbered by the requests so far, this one included: the first sale is SALE-1.
        sale.id = u"SALE-"_s + QString::number(requests.size());
        sale.clientId = request.clientId;
        sale.items = request.items;
        sale.paymentMethods = request.paymentMethods;
        sale.totalInPrimaryCurrency = request.total;
        sale.paidInPrimaryCurrency = request.paid;
        // A cash sale of 13000 paid with 13000 leaves 0 due; a debt sale of 1234567 with 0 paid
        // leaves all of it due.
        sale.dueInPrimaryCurrency = request.total - request.paid;
        co_return sale;
    }
    bool isCompleting() const override { return m_completing; }

    // An hour of fake time, so a held completion can't end by itself; the test moves the clock by
    // this amount to release it.
    static constexpr std::chrono::hours kHold{1};
    QList<SaleCompletionRequest> requests;
    // An exception pointer can carry an AppError or a standard exception alike. It stays set, so
    // later calls would throw it again.
    std::exception_ptr failure;
    bool held = false;

private:
    FakeClock &m_clock;
    bool m_completing = false;
};

// Answers the roads' questions as told and writes down each one asked, in order.
class AnsweringDialogs final : public PosCartPaymentDialogs {
public:
    QCoro::Task<std::optional<Client>> pickClient(QWidget *, SelectClientOptions options) override
    {
        // Logged before the wait below, so a picker that is still open already counts as asked. A
        // missing subtitle leaves nothing after the bar.
        asked.append(u"picker: "_s + options.title + u" | "_s + options.subtitle.value_or(QString()));
        if (heldBy)
            co_await heldBy->sleep(kHold);
        // Empty unless a test sets it, which is how a picker closed without a choice is played.
        co_return pickAnswer;
    }
    QCoro::Task<std::optional<InstallmentConfig>> installmentTerms(QWidget *, Client client, QStringList names,
                                                                    double total) override
    {
        // The total is written with two decimals, so 90000 reads as 90000.00 in the expected text.
        asked.append(u"installment: "_s + client.name + u" | "_s + names.join(u", "_s) + u" | "_s
                     + QString::number(total, 'f', 2));
        co_return termsAnswer;
    }
    QCoro::Task<bool> confirmExpired(QWidget *, ExpiryWarning warning) override
    {
        asked.append(u"expiry: "_s + warning.expired.join(u", "_s));
        co_return sellExpired;
    }
    QCoro::Task<std::optional<QList<SerialNumber>>> enterSerials(QWidget *, SerialEntryRequest) override
    {
        // Gives no serials back. A road that asks for them unexpectedly shows up as an extra entry
        // wherever a test compares the whole log.
        asked.append(u"serials"_s);
        co_return std::nullopt;
    }
    QCoro::Task<bool> confirmNoDrawer(QWidget *) override
    {
        asked.append(u"no drawer"_s);
        co_return goOnWithoutDrawer;
    }

    static constexpr std::chrono::hours kHold{1};
    QStringList asked;
    std::optional<Client> pickAnswer;
    std::optional<InstallmentConfig> termsAnswer;
    // Yes by default, so cash sales go through without a drawer session; they still leave one "no
    // drawer" entry in the log.
    bool goOnWithoutDrawer = true;
    bool sellExpired = true;
    // Set: the picker answers only once this clock has moved on by kHold.
    FakeClock *heldBy = nullptr;
};

// Counts the times a widget is shown: the summary's progress stands for the busy flag.
class ShowCounter final : public QObject {
public:
    // Being a child of the watched widget, the counter is deleted with it and needs no owner.
    // Shows from before it was installed are not counted, so create it once the panel is open.
    explicit ShowCounter(QWidget *watched) : QObject(watched) { watched->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        // False passes the event on, so the widget behaves as if nobody were watching.
        return false;
    }
};

// The id is set after construction so that tests can compare it. The debt is what the client owed
// before the sale.
Client client(const QString &id, const QString &name, double debt = 0)
{
    Client c(QString(), name, Clock::system());
    c.id = id;
    c.debtInPrimaryCurrency = debt;
    return c;
}

// The payment entry expected for cash and credit. Both amounts are equal because the entry is
// already in dinars; an installment entry has other keys and is checked field by field.
QVariantMap entry(const QString &type, double amount)
{
    return {{u"type"_s, type}, {u"amount"_s, amount}, {u"amountInPrimaryCurrency"_s, amount}, {u"currency"_s, u"IQD"_s}};
}

// Keeps a question's answer once it is given.
QCoro::Task<void> keepAnswer(QCoro::Task<std::optional<Client>> question, std::optional<std::optional<Client>> &answer)
{
    // The outer optional tells that the question was answered, the inner one whether a client was
    // picked. The answer is held by reference, so the caller's variable must live until the task
    // has ended.
    answer.emplace(co_await std::move(question));
}

// The entries as JSON text, so a difference reads as the keys and values that differ.
std::string entriesText(const QList<QVariantMap> &entries)
{
    // Expected and actual entries go through the same conversion, in which keys are ordered by
    // name, so the order of insertion can't cause a difference. A missing or an extra key does.
    QJsonArray list;
    for (const QVariantMap &e : entries)
        list.append(QJsonObject::fromVariantMap(e));
    return QJsonDocument(list).toJson(QJsonDocument::Compact).toStdString();
}

// Puts the panel on a real screen stack with two fakes behind it: one records the sales, the other
// answers the questions. A test fills the cart, sets the fakes' answers, opens the panel on a page
// or in a sheet, presses a button, then compares what the fakes wrote down.
class PosCartPanelPaymentTest : public PosCartPanelFixture {
protected:
    void SetUp() override
    {
        // The base comes first because it prepares the container. The overrides follow before any
        // panel exists, so the panel's roads find the fakes.
        PosCartPanelFixture::SetUp();
        completer = std::make_shared<RecordingCompleter>(clock);
        dialogs = std::make_shared<AnsweringDialogs>();
        container().overrideWithValue<SaleCompleter>(saleCompleterProvider, completer);
        container().overrideWithValue<PosCartPaymentDialogs>(posCartPaymentDialogsProvider, dialogs);
    }

    void TearDown() override
    {
        // The screen stack holds the panel (on its page or in the sheet over it): it goes with it.
        if (navigator)
            (void)panel.release();
        // Deletes the screens, and the panel with them, while the container they read is still
        // there. The release above gives up the second owner; without it the panel would be
        // deleted twice.
        navigator.reset();
        PosCartPanelFixture::TearDown();
    }

    // The panel as the wide selling screen has it: on a page of the screen stack.
    PosCartPanel &openOnPage(int windowWidth = 1200)
    {
        // The panel becomes the stack's root page, so the stack owns it from then on, beside the
        // fixture's pointer. The wide flag is fixed here, whatever the window width.
        navigator = std::make_unique<Navigator>();
        navigator->resize(windowWidth, 800);
        panel = std::make_unique<PosCartPanel>(*container().read(shopControllerProvider)->state().shop,
                                               PosCartPanel::Services{&container(), true});
        navigator->setRoot(panel.get());
        navigator->show();
        drainEvents();
        return *panel;
    }

    // The panel as the narrow selling screen has it: in the cart sheet over the page.
    PosCartPanel &openInSheet(int windowWidth)
    {
        navigator = std::make_unique<Navigator>();
        navigator->resize(windowWidth, 800);
        auto *page = new QWidget;
        navigator->setRoot(page);
        navigator->show();
        // Kept in a QPointer, which turns null when the sheet deletes itself on closing.
        sheet = new FormBottomSheet(page);
        // As the selling screen opens it: closing the sheet deletes it with the panel in it.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        auto *content = new QWidget(sheet);
        new QVBoxLayout(content);
        // Built as the narrow panel and as a child of the sheet's content, so closing the sheet
        // destroys it. The fixture's plain owning pointer does not notice that; a test that closes
        // the sheet must watch the panel through a QPointer.
        panel = std::make_unique<PosCartPanel>(*container().read(shopControllerProvider)->state().shop,
                                               PosCartPanel::Services{&container(), false}, content);
        content->layout()->addWidget(panel.get());
        sheet->setContent(content);
        sheet->open();
        drainEvents();
        return *panel;
    }

    PosCartPanelSummary &summary()
    {
        // Call this with a filled cart and an open panel, since the result is dereferenced. The
        // check is an EXPECT because an ASSERT can't leave a function that returns a value.
        PosCartPanelSummary *s = panel->summary();
        EXPECT_NE(s, nullptr) << "the cart has lines";
        return *s;
    }

    // The post-sale dialog on screen now, if any.
    PostSaleReceiptDialog *shownReceiptDialog() const
    {
        // Visible dialogs only, as one that was closed may still be a child of the stack.
        for (PostSaleReceiptDialog *d : navigator->findChildren<PostSaleReceiptDialog *>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // The post-sale dialog once it is on screen; null when the road never reaches it.
    PostSaleReceiptDialog *receiptDialog()
    {
        // The wait's own result is dropped: after a timeout the second lookup gives null, and the
        // caller asserts on it.
        waitUntil([&] { return shownReceiptDialog() != nullptr; });
        return shownReceiptDialog();
    }

    // Closes the receipt options without a choice and lets the road end.
    void closeReceipt(PostSaleReceiptDialog *dialog)
    {
        ASSERT_NE(dialog, nullptr) << "the receipt options were offered";
        // Rejecting lets the waiting road go on to clear the client and finish. The wait for
        // isPaying to fall matters, because the tests check the cleared client and the buttons
        // right after this call.
        dialog->reject();
        ASSERT_TRUE(waitUntil([&] { return !panel || !panel->isPaying(); }));
    }

    void addProduct(const QString &id, double price, const QString &currency = u"IQD"_s, double usdPrice = 0)
    {
        // A stock of 50 keeps quantity out of the way of these sales. The name ends in the id,
        // which is why the expected installment texts read "منتج fridge".
        Product p = plainProduct(id, price, 50);
        p.name = u"منتج "_s + id;
        if (currency == u"USD"_s)
            p.pricesUsd = {{u"retail"_s, usdPrice}};
        cart().addProduct(p, currency, u"retail"_s);
    }

    // The same object the panel's roads read and clear, so a client set here is the one chosen for
    // the sale.
    SelectedClient &selected() { return *container().read(selectedClientProvider); }

    std::shared_ptr<RecordingCompleter> completer;
    std::shared_ptr<AnsweringDialogs> dialogs;
    std::unique_ptr<Navigator> navigator;
    QPointer<FormBottomSheet> sheet;
};

// ---- the fast sale ----

TEST_F(PosCartPanelPaymentTest, ACashSaleWithAClientIsPaidInFullAndTheClientIsClearedAfterTheReceipt)
{
    // Two teas at 2000 and one rice at 9000 make 13000, on two lines. The client's earlier debt of
    // 3000 must not enter the sale: a total of 16000 would mean it had.
    addProduct(u"tea"_s, 2000);
    cart().incrementQuantity(u"tea"_s, u"retail"_s, u"IQD"_s);
    addProduct(u"rice"_s, 9000);
    selected().set(client(u"c1"_s, u"أبو علي"_s, 3000));
    openOnPage();

    QTest::mouseClick(summary().cashButton(), Qt::LeftButton);
    PostSaleReceiptDialog *receipt = receiptDialog();
    ASSERT_EQ(completer->requests.size(), 1);
    const SaleCompletionRequest &request = completer->requests.first();
    EXPECT_EQ(request.clientId, u"c1"_s);
    EXPECT_EQ(entriesText(request.paymentMethods), entriesText({entry(u"cash"_s, 13000)}));
    EXPECT_EQ(request.total, 13000);
    EXPECT_EQ(request.paid, 13000) << "paid in full: nothing goes on the client's account";
    EXPECT_EQ(request.items.size(), 2);
    EXPECT_FALSE(request.installmentTerms.has_value());
    EXPECT_EQ(dialogs->asked, QStringList{u"no drawer"_s}) << "a chosen client needs no picker";
    // The sale itself is already recorded here; the busy state lasts until the receipt dialog is
    // closed.
    EXPECT_TRUE(panel->isBusy()) << "busy while the receipt options are open";
    EXPECT_FALSE(summary().showsButtons());
    ASSERT_TRUE(selected().value().has_value()) << "the client is cleared only after the receipt options";

    closeReceipt(receipt);
    EXPECT_FALSE(selected().value().has_value());
    EXPECT_FALSE(panel->isBusy());
    EXPECT_TRUE(summary().showsButtons());
}

TEST_F(PosCartPanelPaymentTest, ACashSaleAsksAboutAClosedDrawerAndEarnsTheClientsPointsAsTheCheckoutDoes)
{
    // Switches the shop's loyalty programme on before the sale. With pointsPerDinar at 1, the
    // 13000 sale below is expected to earn 13 points.
    norvale::waitFor(cloud.trustedDatabase().set(
        CloudPath::fromSegments(QStringList{u"shops"_s, shopId, u"settings"_s, u"loyalty_program"_s}),
        {{u"shopId"_s, shopId}, {u"isActive"_s, true}, {u"pointsPerDinar"_s, 1.0}}));
    addProduct(u"rice"_s, 13000);
    selected().set(client(u"c1"_s, u"أبو علي"_s));
    openOnPage();

    // No session and the cashier says no: nothing is recorded.
    dialogs->goOnWithoutDrawer = false;
    QTest::mouseClick(summary().cashButton(), Qt::LeftButton);
    // With the drawer question refused there is no receipt to wait for, so the end of the road is
    // the signal.
    ASSERT_TRUE(waitUntil([&] { return !panel->isPaying(); }));
    EXPECT_EQ(dialogs->asked, QStringList{u"no drawer"_s});
    EXPECT_TRUE(completer->requests.isEmpty());
    // The line is still in the cart, and the second press sells it.
    EXPECT_EQ(cart().state().items.size(), 1);

    // A session open: nothing asked, and the sale carries the programme's points.
    norvale::waitFor(container().read(cashDrawerRepositoryProvider)->openSession(shopId, ownerUid, 0));
    // Empties the log of the first attempt's question, so the check below sees only what the
    // second press asks.
    dialogs->asked.clear();
    QTest::mouseClick(summary().cashButton(), Qt::LeftButton);
    PostSaleReceiptDialog *receipt = receiptDialog();
    EXPECT_TRUE(dialogs->asked.isEmpty());
    ASSERT_EQ(completer->requests.size(), 1);
    EXPECT_EQ(completer->requests.first().loyaltyAwardPoints, 13);
    closeReceipt(receipt);
}

TEST_F(PosCartPanelPaymentTest, ADebtSaleAsksForAClientAndPutsTheWholeTotalOnItsAccount)
{
    // A seven-digit total makes the picker's text show its digit grouping, 1,234,567.
    addProduct(u"tea"_s, 1234567);
    dialogs->pickAnswer = client(u"c7"_s, u"حجي كريم"_s);
    openOnPage();

    QTest::mouseClick(summary().debtButton(), Qt::LeftButton);
    PostSaleReceiptDialog *receipt = receiptDialog();
    // The whole log is compared, so this also shows that a debt sale asks nothing about the
    // drawer.
    EXPECT_EQ(dialogs->asked, QStringList{u"picker: اختر زبون للدين | سيتم إضافة 1,234,567 د.ع لحساب الزبون كدين"_s});
    ASSERT_EQ(completer->requests.size(), 1);
    const SaleCompletionRequest &request = completer->requests.first();
    EXPECT_EQ(request.clientId, u"c7"_s);
    EXPECT_EQ(entriesText(request.paymentMethods), entriesText({entry(u"credit"_s, 1234567)}));
    EXPECT_EQ(request.total, 1234567);
    // Nothing is paid now: the credit entry carries the full total while paid stays 0.
    EXPECT_EQ(request.paid, 0);
    ASSERT_TRUE(selected().value().has_value()) << "the picked client is the sale's client";
    EXPECT_EQ(selected().value()->id, u"c7"_s);
    closeReceipt(receipt);
    EXPECT_FALSE(selected().value().has_value());
}

// A closed picker stops the road before anything changes.
struct ClosedPickerCase {
    // Becomes the end of the test's name, so it has to be letters, digits or underscores.
    const char *name;
    bool installment;
    // The exact picker text, with the total in it; it fits only the 45000 cart the test builds.
    QString asked;
};

class PosCartPanelClosedPicker : public PosCartPanelPaymentTest,
                                 public ::testing::WithParamInterface<ClosedPickerCase> {};

INSTANTIATE_TEST_SUITE_P(
    PosCartPanelPaymentTest, PosCartPanelClosedPicker,
    ::testing::Values(
        ClosedPickerCase{"debt", false, u"picker: اختر زبون للدين | سيتم إضافة 45,000 د.ع لحساب الزبون كدين"_s},
        ClosedPickerCase{"installment", true, u"picker: اختر زبون للتقسيط | سيتم تقسيم 45,000 د.ع على عدة أقساط"_s}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_P(PosCartPanelClosedPicker, RecordsNothingAndNeverSetsTheBusyFlag)
{
    addProduct(u"tea"_s, 45000);
    openOnPage();
    auto *progress = summary().findChild<UnifiedLoading *>();
    ASSERT_NE(progress, nullptr);
    // Starts counting after the panel has opened, so a show caused by opening it is not taken for
    // the busy flag.
    auto *shows = new ShowCounter(progress);

    QTest::mouseClick(GetParam().installment ? summary().installmentButton() : summary().debtButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !panel->isPaying(); }));
    // No answer was set, so the picker gives no client. One entry in the log means the road
    // stopped there and did not go on to the terms or the drawer.
    EXPECT_EQ(dialogs->asked, QStringList{GetParam().asked});
    EXPECT_TRUE(completer->requests.isEmpty());
    EXPECT_EQ(shows->shows, 0) << "the busy flag is never set before the sale";
    EXPECT_TRUE(summary().showsButtons());
    EXPECT_EQ(cart().state().items.size(), 1);
    EXPECT_FALSE(selected().value().has_value());
}

// A dollar line is charged in dinars at the shop's own rate, the total made whole; without the
// shop's rate a cart with a dollar line is refused before anything, a dinar cart is not.
struct RateCase {
    const char *name;
    // When empty, no rate is stored at all, which is different from storing some rate.
    std::optional<double> shopRate;
    bool dollarLine;
    std::optional<double> total;  // none: refused
};

class PosCartPanelRates : public PosCartPanelPaymentTest, public ::testing::WithParamInterface<RateCase> {};

INSTANTIATE_TEST_SUITE_P(PosCartPanelPaymentTest, PosCartPanelRates,
                         ::testing::Values(
                             // 10.05 $ at 1450 = 14572.5, made whole 14573; plus 2000 of tea.
                             RateCase{"dollarsAtTheShopsRate", 1450, true, 16573},
                             RateCase{"dollarsWithoutTheShopsRate", std::nullopt, true, std::nullopt},
                             RateCase{"dinarsWithoutTheShopsRate", std::nullopt, false, 2000}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST_P(PosCartPanelRates, ChargeDollarsOnlyAtTheShopsRate)
{
    const RateCase &c = GetParam();
    // Stored and loaded before the panel opens, so the press already finds the shop's rate.
    if (c.shopRate)
        storeRate(*c.shopRate);
    addProduct(u"tea"_s, 2000);
    // The cable has a dinar price of 15000 too. Were that charged in place of the converted
    // dollars, the total would be 17000 and not 16573.
    if (c.dollarLine)
        addProduct(u"cable"_s, 15000, u"USD"_s, 10.05);
    openOnPage();

    QTest::mouseClick(summary().cashButton(), Qt::LeftButton);
    if (!c.total) {
        ASSERT_TRUE(waitUntil([&] { return !panel->isPaying(); }));
        EXPECT_TRUE(completer->requests.isEmpty());
        // An empty log places the rate check ahead of the drawer question, which the cash sales
        // that go through do ask.
        EXPECT_TRUE(dialogs->asked.isEmpty());
        EXPECT_EQ(toastText(panel.get()), u"⚠️ "_s + CheckoutRateCheck::kNoShopRate);
        return;
    }
    closeReceipt(receiptDialog());
    ASSERT_EQ(completer->requests.size(), 1);
    const SaleCompletionRequest &request = completer->requests.first();
    EXPECT_EQ(entriesText(request.paymentMethods), entriesText({entry(u"cash"_s, *c.total)}))
        << "one dinar entry of the whole total";
    EXPECT_EQ(request.total, *c.total);
    EXPECT_EQ(request.paid, *c.total);
}

// ---- failures ----

struct FailureCase {
    const char *name;
    bool installment;
    // A function, so the exception is made when its test runs.
    std::function<std::exception_ptr()> error;
    // The full toast text, warning sign included.
    QString shown;
};

class PosCartPanelFailures : public PosCartPanelPaymentTest, public ::testing::WithParamInterface<FailureCase> {};

// Three kinds of failure for each of the two roads. An AppError shows its message without the
// "Exception:" prefix and the spaces after it; if nothing is left, the road's general text is
// shown. A standard exception gives that general text too, so its English wording does not reach
// the cashier. The installment road has a general text of its own.
INSTANTIATE_TEST_SUITE_P(
    PosCartPanelPaymentTest, PosCartPanelFailures,
    ::testing::Values(
        FailureCase{"messageAfterExceptionPrefix", false,
                    [] { return std::make_exception_ptr(AppError(u"Exception:  المخزون غير كافٍ. المتوفر: 2"_s)); },
                    u"⚠️ المخزون غير كافٍ. المتوفر: 2"_s},
        FailureCase{"prefixAlone", false, [] { return std::make_exception_ptr(AppError(u"Exception:   "_s)); },
                    u"⚠️ ما اشتغلت — جرب مرة ثانية"_s},
        FailureCase{"programmingError", false,
                    [] { return std::make_exception_ptr(std::out_of_range("QList::at: index out of range")); },
                    u"⚠️ ما اشتغلت — جرب مرة ثانية"_s},
        FailureCase{"installmentMessage", true,
                    [] { return std::make_exception_ptr(AppError(u"Exception: لا يمكن إتمام البيع: المنتج شاي"_s)); },
                    u"⚠️ لا يمكن إتمام البيع: المنتج شاي"_s},
        FailureCase{"installmentPrefixAlone", true, [] { return std::make_exception_ptr(AppError(u"Exception:"_s)); },
                    u"⚠️ عذراً، لم تكتمل عملية التقسيط. جرب مرة ثانية."_s},
        FailureCase{"installmentProgrammingError", true,
                    [] { return std::make_exception_ptr(std::logic_error("bad optional access")); },
                    u"⚠️ عذراً، لم تكتمل عملية التقسيط. جرب مرة ثانية."_s}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_P(PosCartPanelFailures, ShowTheCashierAnArabicTextAndLeaveTheSaleAsItWas)
{
    addProduct(u"tea"_s, 60000);
    selected().set(client(u"c1"_s, u"أبو علي"_s));
    // 10000 down and 5 installments of 10000 cover the 60000 total. The cash cases don't use these
    // terms.
    dialogs->termsAnswer = InstallmentConfig{10000, 5, 1, 10000, std::nullopt};
    completer->failure = GetParam().error();
    openOnPage();

    QTest::mouseClick(GetParam().installment ? summary().installmentButton() : summary().cashButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !panel->isPaying(); }));
    // One request shows that the failure came from the completer itself and that the road did not
    // try again.
    EXPECT_EQ(completer->requests.size(), 1);
    EXPECT_EQ(toastText(panel.get()), GetParam().shown);
    EXPECT_FALSE(panel->isBusy());
    EXPECT_TRUE(summary().showsButtons());
    EXPECT_TRUE(selected().value().has_value()) << "a failed sale keeps its client";
    EXPECT_EQ(cart().state().items.size(), 1);
    // Gives a dialog that is still queued the chance to appear, so that finding none means
    // something.
    drainEvents();
    EXPECT_EQ(shownReceiptDialog(), nullptr);
}

// ---- the installment sale ----

TEST_F(PosCartPanelPaymentTest, AnInstallmentSaleWithNoDownPaymentFinancesTheWholeTotalInTheSalesOwnCommit)
{
    addProduct(u"fridge"_s, 250000);
    selected().set(client(u"c3"_s, u"أم حسين"_s));
    // No down payment, 6 installments on day 10. 250000 / 6 is about 41666.67, deliberately not a
    // whole number of dinars.
    dialogs->termsAnswer = InstallmentConfig{0, 6, 10, 250000.0 / 6, u"يدفع أول كل شهر"_s};
    openOnPage();

    QTest::mouseClick(summary().installmentButton(), Qt::LeftButton);
    PostSaleReceiptDialog *receipt = receiptDialog();
    // The client is already chosen, so no picker is logged, and with no down payment there is no
    // drawer question either.
    EXPECT_EQ(dialogs->asked, QStringList{u"installment: أم حسين | منتج fridge | 250000.00"_s});
    ASSERT_EQ(completer->requests.size(), 1);
    const SaleCompletionRequest &request = completer->requests.first();
    EXPECT_EQ(request.clientId, u"c3"_s);
    ASSERT_EQ(request.paymentMethods.size(), 1);
    const QVariantMap &only = request.paymentMethods.first();
    EXPECT_EQ(only.value(u"type"_s), u"installment"_s);
    EXPECT_EQ(only.value(u"amount"_s).toDouble(), 0) << "no cash taken";
    EXPECT_EQ(only.value(u"currency"_s), u"IQD"_s);
    // Unlike cash and credit entries, this one has no such key; the financed sum travels in the
    // terms.
    EXPECT_FALSE(only.contains(u"amountInPrimaryCurrency"_s));
    const QVariantMap config = only.value(u"installmentConfig"_s).toMap();
    EXPECT_EQ(config.value(u"numberOfInstallments"_s).toInt(), 6);
    EXPECT_EQ(config.value(u"dayOfMonth"_s).toInt(), 10);
    EXPECT_DOUBLE_EQ(config.value(u"installmentAmount"_s).toDouble(), 250000.0 / 6);
    EXPECT_EQ(request.total, 250000);
    EXPECT_EQ(request.paid, 0) << "the whole total becomes the client's debt";
    ASSERT_TRUE(request.installmentTerms.has_value()) << "the plan goes with the sale";
    EXPECT_EQ(request.installmentTerms->clientId, u"c3"_s);
    EXPECT_EQ(request.installmentTerms->clientName, u"أم حسين"_s);
    // 250000 less a down payment of 0: the difference is what the plan spreads over the
    // installments.
    EXPECT_EQ(request.installmentTerms->totalAmount - request.installmentTerms->downPayment, 250000)
        << "the plan finances all of the total";
    EXPECT_EQ(request.installmentTerms->numberOfInstallments, 6);
    EXPECT_EQ(request.installmentTerms->dayOfMonth, 10);
    EXPECT_EQ(request.installmentTerms->productNames, QStringList{u"منتج fridge"_s});
    EXPECT_EQ(request.installmentTerms->notes, u"يدفع أول كل شهر"_s);
    // Six installments of 41666.67 are announced in whole dinars.
    EXPECT_EQ(toastText(panel.get()), u"✅ سجّلت خطة التقسيط: 6 قسط × 41667 د.ع"_s);
    closeReceipt(receipt);
    EXPECT_FALSE(selected().value().has_value());
}

TEST_F(PosCartPanelPaymentTest, AnInstallmentSaleBackedOutOfRecordsNothingAndKeepsThePickedClient)
{
    addProduct(u"fridge"_s, 90000);
    // The picker answers but the terms are left unset, so the road gets past the first question
    // and stops at the second.
    dialogs->pickAnswer = client(u"c4"_s, u"سعد"_s);
    openOnPage();

    QTest::mouseClick(summary().installmentButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !panel->isPaying(); }));
    EXPECT_EQ(dialogs->asked, (QStringList{u"picker: اختر زبون للتقسيط | سيتم تقسيم 90,000 د.ع على عدة أقساط"_s,
                                           u"installment: سعد | منتج fridge | 90000.00"_s}));
    EXPECT_TRUE(completer->requests.isEmpty());
    // The choice was made before the road stopped and is not undone, whereas a closed picker
    // leaves no client at all.
    ASSERT_TRUE(selected().value().has_value()) << "the picked client stays chosen";
    EXPECT_EQ(selected().value()->id, u"c4"_s);
}

// ---- the narrow layout ----

struct SheetCase {
    const char *name;
    int windowWidth;
    bool closedBeforeReceipt;
};

class PosCartPanelSheet : public PosCartPanelPaymentTest, public ::testing::WithParamInterface<SheetCase> {};

// 599 and 600 are the two sides of the limit: at 600 the sheet already stays open.
INSTANTIATE_TEST_SUITE_P(PosCartPanelPaymentTest, PosCartPanelSheet,
                         ::testing::Values(SheetCase{"narrow599", 599, true}, SheetCase{"wide600", 600, false}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST_P(PosCartPanelSheet, TheCartSheetClosesBeforeTheReceiptOnlyOnANarrowWindow)
{
    addProduct(u"tea"_s, 2000);
    selected().set(client(u"c1"_s, u"أبو علي"_s));
    openInSheet(GetParam().windowWidth);
    ASSERT_TRUE(sheet->isVisible());
    // The fixture's own pointer would not show that the panel was deleted with its sheet; this one
    // turns null.
    const QPointer<PosCartPanel> alive(panel.get());

    QTest::mouseClick(summary().cashButton(), Qt::LeftButton);
    PostSaleReceiptDialog *receipt = receiptDialog();
    ASSERT_NE(receipt, nullptr);
    EXPECT_EQ(completer->requests.size(), 1);
    // Closing deletes the sheet, possibly a little later, so both a null pointer and a hidden
    // sheet count as closed.
    EXPECT_EQ(sheet.isNull() || !sheet->isVisible(), GetParam().closedBeforeReceipt);
    ASSERT_TRUE(selected().value().has_value());
    // closeReceipt is not used here, since it asks the panel whether it is paying and the panel
    // may no longer exist. The wait below looks at the client and the dialog instead.
    receipt->reject();
    // Closed with its sheet, the panel is gone by now; the steps after the sale still end the road.
    ASSERT_TRUE(waitUntil([&] { return !selected().value().has_value() && shownReceiptDialog() == nullptr; }));
    EXPECT_EQ(sheet.isNull() || !sheet->isVisible(), GetParam().closedBeforeReceipt)
        << "the receipt's close leaves the sheet as it was";
    EXPECT_EQ(alive.isNull(), GetParam().closedBeforeReceipt);
    if (alive) {
        EXPECT_FALSE(alive->isPaying());
        EXPECT_FALSE(alive->isBusy());
    }
}

// ---- double presses ----

TEST_F(PosCartPanelPaymentTest, PressesDuringASaleStartNoSecondSale)
{
    addProduct(u"tea"_s, 2000);
    selected().set(client(u"c1"_s, u"أبو علي"_s));
    // Valid terms, so an installment road started by mistake would get as far as the completer
    // instead of stopping unseen at its question.
    dialogs->termsAnswer = InstallmentConfig{0, 2, 1, 1000, std::nullopt};
    completer->held = true;
    openOnPage();

    // The button is fetched once and kept, so it can still be pressed by code after the sale has
    // hidden it.
    QPushButton *cash = summary().cashButton();
    QTest::mouseClick(cash, Qt::LeftButton);
    QTest::mouseClick(cash, Qt::LeftButton);
    // Hidden buttons can't be clicked by a mouse; a press that arrives anyway (a queued click, a
    // key) still starts nothing.
    cash->click();
    summary().debtButton()->click();
    summary().installmentButton()->click();
    drainEvents();
    EXPECT_EQ(completer->requests.size(), 1);
    EXPECT_EQ(dialogs->asked, QStringList{u"no drawer"_s}) << "asked once, for the one sale";

    // Releases the held completion. If another press had been queued up behind the first sale, its
    // request would appear in the counts that follow.
    clock.advance(RecordingCompleter::kHold);
    closeReceipt(receiptDialog());
    EXPECT_EQ(completer->requests.size(), 1);
    EXPECT_EQ(completer->requests.first().paymentMethods.first().value(u"type"_s), u"cash"_s);
}

TEST_F(PosCartPanelPaymentTest, PressesWhileThePickerIsOpenStartNoSecondSale)
{
    addProduct(u"tea"_s, 2000);
    dialogs->pickAnswer = client(u"c7"_s, u"حجي كريم"_s);
    // Keeps the picker open on the fake clock, which holds the road between the press and the
    // sale.
    dialogs->heldBy = &clock;
    openOnPage();

    // The buttons stay on screen while the picker asks: the busy flag comes with the sale.
    QTest::mouseClick(summary().debtButton(), Qt::LeftButton);
    // True as soon as the click returns. isPaying covers the whole road, questions included, while
    // the busy flag starts later; it is isPaying that has to stop the presses below.
    ASSERT_TRUE(panel->isPaying());
    EXPECT_TRUE(summary().showsButtons());
    QTest::mouseClick(summary().cashButton(), Qt::LeftButton);
    QTest::mouseClick(summary().installmentButton(), Qt::LeftButton);
    QTest::mouseClick(summary().debtButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(dialogs->asked.size(), 1) << "one picker, no other question";
    EXPECT_TRUE(completer->requests.isEmpty());

    clock.advance(AnsweringDialogs::kHold);
    closeReceipt(receiptDialog());
    ASSERT_EQ(completer->requests.size(), 1);
    // Credit is the kind the first press asked for, so the cash and installment presses in between
    // left no trace.
    EXPECT_EQ(completer->requests.first().paymentMethods.first().value(u"type"_s), u"credit"_s);
}

// ---- the checks before the sale ----

class PosCartPanelExpiry : public PosCartPanelPaymentTest, public ::testing::WithParamInterface<bool> {};

// False is the cashier's no and true the yes; the names say which one failed.
INSTANTIATE_TEST_SUITE_P(PosCartPanelPaymentTest, PosCartPanelExpiry, ::testing::Bool(),
                         [](const auto &param) { return std::string(param.param ? "soldAnyway" : "declined"); });

TEST_P(PosCartPanelExpiry, TheExpiryWarningComesBeforeTheSaleAndItsNoStopsIt)
{
    const CloudPath shopPath = CloudPath::fromSegments(QStringList{u"shops"_s, shopId});
    const QVariantMap features{{u"shopFeatures"_s, QVariantMap{{u"expiryTracking"_s, true}}}};
    // Merged, so the shop's other fields survive and only the feature switch is added.
    norvale::waitFor(cloud.trustedDatabase().set(shopPath, features, SetOptions::merge()));
    // The panel is given the shop when it is built, so it must not be opened before the switch has
    // reached the controller's state.
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Shop> &shop = container().read(shopControllerProvider)->state().shop;
        return shop && shop->shopFeatures.value(u"expiryTracking"_s, false);
    }));
    Product milk = plainProduct(u"milk"_s, 1500, 10);
    milk.name = u"حليب"_s;
    // Three days before the fake clock's now, in milliseconds: 3 × 24 × 3600 × 1000 = 259,200,000.
    // Taking the fake clock keeps the product expired whatever the real date is.
    milk.expiryDate = Timestamp::fromMillis(clock.now().toMillis() - 3 * 24 * 3600 * 1000LL);
    milk = stored(milk);
    // Waits for the stored product to arrive in the catalogue before it goes into the cart.
    ASSERT_TRUE(waitUntil([&] { return container().read(baseProductsProvider)->state().products.size() == 1; }));
    cart().addProduct(milk, u"IQD"_s, u"retail"_s);
    dialogs->sellExpired = GetParam();
    openOnPage();
    auto *shows = new ShowCounter(summary().findChild<UnifiedLoading *>());

    QTest::mouseClick(summary().cashButton(), Qt::LeftButton);
    if (GetParam())
        closeReceipt(receiptDialog());
    // Needed for the declined case, which has no receipt to close; after a sale the road has
    // already ended here.
    ASSERT_TRUE(waitUntil([&] { return !panel->isPaying(); }));
    // Sold anyway, the closed drawer is asked about after the expiry warning.
    ASSERT_EQ(dialogs->asked.size(), GetParam() ? 2 : 1);
    // Only the start is compared, as more text may follow the product's name.
    EXPECT_TRUE(dialogs->asked.first().startsWith(u"expiry: حليب"_s)) << dialogs->asked.first().toStdString();
    if (GetParam()) {
        EXPECT_EQ(dialogs->asked.last(), u"no drawer"_s);
    }
    EXPECT_EQ(completer->requests.size(), GetParam() ? 1 : 0);
    // The warning comes before the busy flag, so a declined sale shows no progress, and an
    // accepted one shows it once for the whole road.
    EXPECT_EQ(shows->shows, GetParam() ? 1 : 0) << "busy only once the sale is on its way";
}

// ---- the application's questions ----

TEST_F(PosCartPanelPaymentTest, TheApplicationsPickerOpensOverThePanelsWindowAndAnswersThePick)
{
    addProduct(u"tea"_s, 2000);
    openOnPage();
    // The real dialogs are called directly here, past the fake in the container; the panel serves
    // only to tell them which window to open over.
    PosCartPaymentWindowDialogs real(container());
    const auto openPicker = [&] {
        // Searched from the screen stack, not the panel, because the picker opens over the window.
        // Only a visible one counts, so the second call can't return the first picker after it has
        // closed.
        SelectClientDialog *found = nullptr;
        waitUntil([&] {
            for (SelectClientDialog *d : navigator->findChildren<SelectClientDialog *>())
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        });
        return found;
    };

    // Declared ahead of the tasks that write into it, so it outlives them.
    std::optional<std::optional<Client>> picked;
    QCoro::Task<void> asking =
        keepAnswer(real.pickClient(panel.get(), SelectClientOptions::forCredit(u"2,000"_s)), picked);
    SelectClientDialog *dialog = openPicker();
    ASSERT_NE(dialog, nullptr) << "the picker opens over the panel's window";
    EXPECT_EQ(dialog->titleLabel()->text(), u"اختر زبون للدين"_s);
    EXPECT_EQ(dialog->subtitleLabel()->text(), u"سيتم إضافة 2,000 د.ع لحساب الزبون كدين"_s);
    dialog->choose(client(u"c9"_s, u"نور"_s));
    ASSERT_TRUE(waitUntil([&] { return picked.has_value(); }));
    ASSERT_TRUE(picked->has_value());
    EXPECT_EQ((*picked)->id, u"c9"_s);

    // Without this the next wait would end at once on the first answer.
    picked.reset();
    QCoro::Task<void> cancelled = keepAnswer(real.pickClient(panel.get(), SelectClientOptions::forSale()), picked);
    dialog = openPicker();
    ASSERT_NE(dialog, nullptr);
    dialog->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return picked.has_value(); }));
    // Answered, but with no client: the outer optional is set and the inner one is empty.
    EXPECT_FALSE(picked->has_value()) << "cancel answers no client";
}

} // namespace
} // namespace norvale::test
