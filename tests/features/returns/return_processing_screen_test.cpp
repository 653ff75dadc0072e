// The return page: a card per line with its own stepper and remainder, the amount's check, the
// settlement and session notices, and confirming through the drawer's session prompt.

#include "features/returns/presentation/return_processing_screen.h"

#include "features/returns/return_screens_machine.h"

#include "core/data/saga_scope.h"
#include "features/cash_drawer/presentation/cash_session_prompt_dialog.h"
#include "features/returns/application/return_controller.h"
#include "features/clients/data/client_local_records.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Drives the return page as a user does, over a real container and local store. A test sells or
// stores a sale, opens the page through openLoaded, presses the steppers or types an amount, and
// confirms; it then reads the page's labels and the stored returns. The steps build on one
// another: earlier returns must be loaded before the steppers mean anything, and a cash refund
// needs an open session or the prompt that offers one. SetUp swaps in a controller whose commit
// step can be made to fail, and failAtCommit stays 0 unless a test raises it.
class ReturnProcessingScreenTest : public ReturnScreensMachine {
protected:
    // The application's controller, with a fault at the commit of the next `failAtCommit` confirmations.
    void SetUp() override
    {
        ReturnScreensMachine::SetUp();
        container().overrideWith<ReturnController>(returnControllerProvider, [this](ProviderContainer &c) {
            // The services are the application's own, with only beforeStep replaced, so the rest
            // of the confirmation runs as usual.
            ReturnController::Services services = ReturnController::applicationServices(c);
            services.beforeStep = [this](const QString &step, SagaScope &) {
                if (step == u"commit"_s && failAtCommit > 0) {
                    // Counted down before the throw, so a value of 1 fails one confirmation and
                    // lets the next through.
                    --failAtCommit;
                    throw AppError(u"انقطع الاتصال بالمخزن"_s);
                }
            };
            return std::make_shared<ReturnController>(std::move(services));
        });
    }
    // Read at each step, so a test can set it after the page is open.
    int failAtCommit = 0;

    ReturnProcessingScreen *openLoaded(const Sale &sale, QSize size = {1280, 900})
    {
        auto *page = show<ReturnProcessingScreen>(
            [this, sale](QWidget *p) { return new ReturnProcessingScreen(container(), sale, p); }, size);
        // What came back earlier is loaded after the page is shown. Until then the remainders on
        // the cards cannot be relied on.
        EXPECT_TRUE(waitFor([&] { return page->isReturnedLoaded(); }));
        settle(100);
        return page;
    }
    // Empties the field first, otherwise the new text would join the amount already there.
    static void typeAmount(ReturnProcessingScreen *page, const QString &text)
    {
        page->amountField()->selectAll();
        page->amountField()->del();
        type(page->amountField(), text);
    }
    // Presses the button and waits for the page to report the end. Returns whether the return was
    // booked; a refusal, such as an amount of 0, also reports and gives false.
    bool confirm(ReturnProcessingScreen *page)
    {
        bool finished = false;
        bool booked = false;
        // Connected before the click, so a result reported during the click is not missed. The
        // connection ends after one signal because the lambda refers to locals of this call, and a
        // test may confirm twice on the same page.
        QObject::connect(page, &ReturnProcessingScreen::returnFinished, page, [&](bool ok) {
            finished = true;
            booked = ok;
        }, Qt::SingleShotConnection);
        QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return finished; }));
        return booked;
    }
};

TEST_F(ReturnProcessingScreenTest, WhatCameBackBeforeIsLeftOutAndPlusStopsAtTheRemainder)
{
    openSession();
    const Sale sale = sell({teaLine(3)}, 34500, 34500, u"cash"_s);
    // One came back earlier.
    auto controller = container().read(returnControllerProvider);
    // The earlier return goes through the controller without a page, which leaves a genuine stored
    // return for the page to find.
    controller->setOriginalSale(sale);
    controller->updateReturnQuantity(sale.items[0], 1);
    ASSERT_TRUE(run(controller->processReturn())) << controller->state().error.value_or(QString()).toStdString();

    // The sale is read again because processing the return changed its stored record; the copy in
    // hand is from before.
    ReturnProcessingScreen *page = openLoaded(SaleLocalRecords(*machine.local).getSale(ownerUid, *sale.id).value());
    // Three were sold and one came back, so two remain.
    EXPECT_EQ(page->lineCard(0).quantity->text(), u"0 / 2"_s);
    QTest::mouseClick(page->lineCard(0).plus, Qt::LeftButton);
    QTest::mouseClick(page->lineCard(0).plus, Qt::LeftButton);
    EXPECT_EQ(page->lineCard(0).quantity->text(), u"2 / 2"_s);
    EXPECT_FALSE(page->lineCard(0).plus->isEnabled());
    QTest::mouseClick(page->lineCard(0).minus, Qt::LeftButton);
    EXPECT_EQ(page->lineCard(0).quantity->text(), u"1 / 2"_s);
    QTest::mouseClick(page->lineCard(0).minus, Qt::LeftButton);
    // This is one press more than needed: 1 goes to 0 and must stay there.
    QTest::mouseClick(page->lineCard(0).minus, Qt::LeftButton);
    EXPECT_EQ(page->lineCard(0).quantity->text(), u"0 / 2"_s) << "minus never goes below 0";
}

TEST_F(ReturnProcessingScreenTest, AWeighedLineComesBackWholeInThreePresses)
{
    const Sale sale = store(u"w1"_s, {teaLine(2.5, 4000)}, 10000, clock.now());
    ReturnProcessingScreen *page = openLoaded(sale);
    QStringList seen;
    // Three presses reach 2.5; the fourth shows that nothing is added beyond it.
    for (int press = 0; press < 4; ++press) {
        QTest::mouseClick(page->lineCard(0).plus, Qt::LeftButton);
        seen.append(page->lineCard(0).quantity->text());
    }
    EXPECT_EQ(seen, (QStringList{u"1 / 2.5"_s, u"2 / 2.5"_s, u"2.5 / 2.5"_s, u"2.5 / 2.5"_s}));
    EXPECT_FALSE(page->lineCard(0).plus->isEnabled());
    QTest::mouseClick(page->lineCard(0).minus, Qt::LeftButton);
    // Minus takes off a whole unit from where the line stands, 2.5 - 1 = 1.5, and does not go back
    // to the 2 shown before.
    EXPECT_EQ(page->lineCard(0).quantity->text(), u"1.5 / 2.5"_s);

    const struct {
        double chosen, remaining, up, down;
    } rows[] = {{0, 2.5, 1, 0}, {2, 2.5, 2.5, 1}, {2.5, 2.5, 2.5, 1.5}, {0, 0.4, 0.4, 0}, {0.4, 0.4, 0.4, 0}, {0, 3, 1, 0}};
    // Up adds 1 but stops at the remainder: from 2 of 2.5 it gives 2.5, not 3. Down takes 1 but
    // stops at 0: from 0.4 it gives 0, not -0.6.
    for (const auto &row : rows) {
        EXPECT_DOUBLE_EQ(ReturnProcessingScreen::stepUp(row.chosen, row.remaining), row.up) << row.chosen << "/" << row.remaining;
        EXPECT_DOUBLE_EQ(ReturnProcessingScreen::stepDown(row.chosen), row.down) << row.chosen;
    }
}

TEST_F(ReturnProcessingScreenTest, TwoVariantsOfOneProductHaveTheirOwnCardsAndQuantities)
{
    CartItem red = teaLine(2);
    red.variantId = u"v-red"_s;
    red.variantDisplayName = u"أحمر"_s;
    CartItem blue = teaLine(3);
    blue.variantId = u"v-blue"_s;
    blue.variantDisplayName = u"أزرق"_s;
    const Sale sale = store(u"var1"_s, {red, blue}, 57500, clock.now());
    ReturnProcessingScreen *page = openLoaded(sale);
    ASSERT_EQ(page->lineCount(), 2);
    // The names must differ, or the user could not tell which variant a card returns.
    EXPECT_NE(page->lineCard(0).name->text(), page->lineCard(1).name->text());
    QTest::mouseClick(page->lineCard(1).plus, Qt::LeftButton);
    QTest::mouseClick(page->lineCard(1).plus, Qt::LeftButton);
    EXPECT_EQ(page->lineCard(0).quantity->text(), u"0 / 2"_s);
    EXPECT_EQ(page->lineCard(1).quantity->text(), u"2 / 3"_s);
    // Pressed after the other card has reached 2, to show that neither card disturbs the other in
    // either order.
    QTest::mouseClick(page->lineCard(0).plus, Qt::LeftButton);
    EXPECT_EQ(page->lineCard(0).quantity->text(), u"1 / 2"_s);
    EXPECT_EQ(page->lineCard(1).quantity->text(), u"2 / 3"_s);
}

TEST_F(ReturnProcessingScreenTest, TheAmountsCheckAsATable)
{
    // The limit has a small tolerance: 30000.001 passes and 30000.01 does not. Blanks count as an
    // empty field, while -5 is a readable number and fails for not being above zero. Arabic
    // digits, a thousands comma and inf are all refused as not a number, so inf never gets the
    // message about the limit.
    const struct {
        const char *text;
        double max;
        std::optional<QString> message;
    } rows[] = {
        {"30000", 30000, std::nullopt},
        {"30000.001", 30000, std::nullopt},
        {"30000.01", 30000, u"لا يمكن إرجاع أكثر من قيمة الفاتورة المتبقية: 30000.00 د.ع"_s},
        {"0.00", 30000, u"المبلغ لازم يكون أكبر من صفر"_s},
        {"-5", 30000, u"المبلغ لازم يكون أكبر من صفر"_s},
        {"  ", 30000, u"اكتب مبلغ الإرجاع"_s},
        {"٣٠٠٠٠", 30000, u"اكتب رقم صحيح"_s},
        {"1,000", 30000, u"اكتب رقم صحيح"_s},
        {"abc", 30000, u"اكتب رقم صحيح"_s},
        {"inf", 30000, u"اكتب رقم صحيح"_s},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        // No message means the amount is accepted.
        EXPECT_EQ(ReturnProcessingScreen::_validateRefundAmount(QString::fromUtf8(row.text), row.max), row.message);
    }
}

TEST_F(ReturnProcessingScreenTest, TheFieldShowsTheLeftOfTheSaleAndKeepsATypedAmount)
{
    Sale sale = store(u"r50"_s, {teaLine(4, 12500)}, 50000, clock.now());
    // The sale is worth 4 x 12500 = 50000; with 20000 already refunded, 30000 is left as the
    // limit. The changed sale is saved too, so that the store and the page agree.
    sale.refundedInPrimaryCurrency = 20000;
    SaleLocalRecords(*machine.local).saveSale(ownerUid, sale);
    ReturnProcessingScreen *page = openLoaded(sale);
    EXPECT_EQ(page->amountField()->text(), u"0.00"_s);
    EXPECT_DOUBLE_EQ(page->_maxRefundable(), 30000);
    // Nothing is selected, so the amount is 0 and the press ends in a message instead of a return.
    EXPECT_FALSE(confirm(page));
    EXPECT_EQ(page->amountError()->text(), u"المبلغ لازم يكون أكبر من صفر"_s);

    QTest::mouseClick(page->lineCard(0).plus, Qt::LeftButton);
    EXPECT_EQ(page->amountField()->text(), u"12500.00"_s);
    EXPECT_TRUE(page->amountError()->isHidden()) << "the message follows the amount the selection put there";
    typeAmount(page, u"30000.01"_s);
    EXPECT_TRUE(page->amountError()->text().endsWith(u"30000.00 د.ع"_s)) << page->amountError()->text().toStdString();
    typeAmount(page, u"9000"_s);
    EXPECT_TRUE(page->amountError()->isHidden());
    // Two units are worth 25000, but the typed 9000 stays, and without the two decimals the page
    // writes itself.
    QTest::mouseClick(page->lineCard(0).plus, Qt::LeftButton);
    EXPECT_EQ(page->amountField()->text(), u"9000"_s) << "a typed amount stays when the selection changes";
    typeAmount(page, u"٩٠٠٠"_s);
    EXPECT_EQ(page->amountError()->text(), u"اكتب رقم صحيح"_s);
}

TEST_F(ReturnProcessingScreenTest, ACreditReturnShowsTheBlueNoticeAndNoSessionNotice)
{
    // The whole sale is owed by the client: the refund comes off the debt.
    const Sale sale = sell({teaLine(2)}, 23000, 0, u"credit"_s, u"c1"_s);
    // These three conditions carry the test: if the sale were not owed by this client in full, a
    // different notice would be right.
    ASSERT_DOUBLE_EQ(sale.dueInPrimaryCurrency, 23000);
    ASSERT_EQ(sale.clientId, std::optional<QString>(u"c1"_s));
    ASSERT_GE(ClientLocalRecords(*machine.local).getClient(ownerUid, u"c1"_s)->debtInPrimaryCurrency, 23000);
    ReturnProcessingScreen *page = openLoaded(sale);
    QTest::mouseClick(page->lineCard(0).plus, Qt::LeftButton);
    EXPECT_TRUE(page->_isCreditReturn());
    EXPECT_EQ(page->settlementNotice()->text(), u"سيُخصم المبلغ من دين العميل — لا نقد يخرج من الصندوق"_s);
    // Hidden is a state of its own, apart from none, which warns that a session is missing; here
    // no cash leaves the drawer, so there is nothing to warn about.
    EXPECT_EQ(page->sessionNoticeState(), ReturnProcessingScreen::SessionNotice::hidden);
    EXPECT_TRUE(page->sessionNotice()->isHidden());
    settle();
    shoot(window.get(), u"processing_credit"_s);
    // No session is open, and none is needed.
    EXPECT_TRUE(confirm(page));
    EXPECT_EQ(returnsOf(*sale.id).size(), 1);
}

TEST_F(ReturnProcessingScreenTest, ASplitReturnShowsBothPartsAndACashReturnWithoutASessionTheRedNotice)
{
    // 10000 paid of 23000: 13000 owed.
    const Sale split = sell({teaLine(2)}, 23000, 10000, u"cash"_s, u"c1"_s);
    ReturnProcessingScreen *page = openLoaded(split);
    // Both units are returned, 23000 in all, so the refund covers the 13000 still owed and the
    // 10000 that was paid.
    QTest::mouseClick(page->lineCard(0).plus, Qt::LeftButton);
    QTest::mouseClick(page->lineCard(0).plus, Qt::LeftButton);
    // Part of the refund is cash, so this does not count as a credit return even though a debt is
    // lowered.
    EXPECT_FALSE(page->_isCreditReturn());
    EXPECT_TRUE(page->debtNotice()->isVisible());
    EXPECT_EQ(page->debtNotice()->text(), u"سيُخصم من دين العميل: 13,000 د.ع"_s);
    EXPECT_EQ(page->settlementNotice()->text(), u"سيُعاد نقداً من الصندوق: 10,000 د.ع"_s);
    EXPECT_EQ(page->sessionNoticeState(), ReturnProcessingScreen::SessionNotice::none);
    EXPECT_EQ(page->sessionNotice()->text(), u"⚠️ ما في جلسة كاشير مفتوحة — افتح جلسة أول"_s);
    settle();
    shoot(window.get(), u"processing_split_no_session"_s);

    // The session is opened while the page is showing, and the notice must follow without the page
    // being opened again.
    const QString session = openSession();
    EXPECT_TRUE(waitFor([&] { return page->sessionNoticeState() == ReturnProcessingScreen::SessionNotice::open; }));
    EXPECT_EQ(page->sessionNotice()->text(), u"بيتخصم المبلغ من جلسة الكاشير الحالية: "_s + session.left(6) + u"..."_s);
}

TEST_F(ReturnProcessingScreenTest, TheSessionPromptOpensASessionOrLeavesThePageAsItWas)
{
    const Sale sale = sell({teaLine(3)}, 34500, 34500, u"cash"_s);
    ReturnProcessingScreen *page = openLoaded(sale);
    QTest::mouseClick(page->lineCard(0).plus, Qt::LeftButton);

    // Declined: nothing written, the page and its selection stay.
    bool finished = false;
    // This connection lasts for the whole test, so finished has to be reset before the second
    // press.
    QObject::connect(page, &ReturnProcessingScreen::returnFinished, page, [&](bool) { finished = true; });
    QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
    CashSessionPromptDialog *prompt = waitForTop<CashSessionPromptDialog>();
    ASSERT_NE(prompt, nullptr);
    settle();
    shoot(prompt, u"session_prompt"_s);
    QTest::mouseClick(prompt->cancelButton(), Qt::LeftButton);
    // Declining the prompt also ends the confirmation with a signal, so the page is not left
    // waiting.
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_TRUE(returnsOf(*sale.id).isEmpty());
    EXPECT_FALSE(run(container().read(cashDrawerRepositoryProvider)->getCurrentOpenSession(ownerUid)).has_value());
    EXPECT_EQ(navigator->topPage(), page);
    EXPECT_EQ(page->lineCard(0).quantity->text(), u"1 / 3"_s);

    // Accepted: a session with 0 opens and the return is stored.
    finished = false;
    QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
    // Cleared so that the search below cannot end on the dialog that was cancelled.
    prompt = nullptr;
    waitFor([&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            // The cancelled dialog may still be among the top-level widgets, so only a visible one
            // counts.
            if (auto *d = qobject_cast<CashSessionPromptDialog *>(top); d && d->isVisible())
                prompt = d;
        }
        return prompt != nullptr;
    });
    ASSERT_NE(prompt, nullptr);
    QTest::mouseClick(prompt->openButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return toast() == u"✅ انتمّ الإرجاع"_s; })) << toast().toStdString();
    const std::optional<CashDrawerSession> opened =
        run(container().read(cashDrawerRepositoryProvider)->getCurrentOpenSession(ownerUid));
    ASSERT_TRUE(opened.has_value());
    EXPECT_DOUBLE_EQ(opened->openingBalanceIqd, 0);
    ASSERT_EQ(returnsOf(*sale.id).size(), 1);
    // The return must carry the id of the session the prompt has just opened, since its cash
    // leaves that drawer.
    EXPECT_EQ(returnsOf(*sale.id)[0].cashDrawerSessionId, opened->id);
}

// A confirmation that fails shows why, keeps the selection, and the next one stores one return.
TEST_F(ReturnProcessingScreenTest, AFailedConfirmationKeepsTheSelectionAndTheNextStoresOneReturn)
{
    // With a session open no prompt comes up, and the confirmation gets as far as the commit.
    openSession();
    const Sale sale = sell({teaLine(3)}, 34500, 34500, u"cash"_s);
    ReturnProcessingScreen *page = openLoaded(sale);
    QTest::mouseClick(page->lineCard(0).plus, Qt::LeftButton);
    failAtCommit = 1;
    EXPECT_FALSE(confirm(page));
    EXPECT_EQ(toast(), u"⚠️ ما اتمّ الإرجاع: انقطع الاتصال بالمخزن"_s);
    // The fault strikes at the commit, and no return may remain from the steps before it.
    EXPECT_TRUE(returnsOf(*sale.id).isEmpty());
    EXPECT_EQ(page->lineCard(0).quantity->text(), u"1 / 3"_s);
    // The button must be usable again after a failure, or the user could not retry.
    EXPECT_TRUE(page->confirmButton()->isEnabled());
    // The fault has been used up, so the same selection goes through without being chosen again.
    EXPECT_TRUE(confirm(page));
    EXPECT_EQ(returnsOf(*sale.id).size(), 1);
}

TEST_F(ReturnProcessingScreenTest, ASecondPressWhileTheFirstRunsBooksNothingMore)
{
    openSession();
    const Sale sale = sell({teaLine(3)}, 34500, 34500, u"cash"_s);
    ReturnProcessingScreen *page = openLoaded(sale);
    QTest::mouseClick(page->lineCard(0).plus, Qt::LeftButton);
    int finished = 0;
    QObject::connect(page, &ReturnProcessingScreen::returnFinished, page, [&](bool) { ++finished; });
    // The second press comes before the page has gone, whether the first is still running or done.
    startDetached(page->_processReturn(), u"first press"_s);
    EXPECT_FALSE(page->confirmButton()->isEnabled()) << "the button waits while the confirmation runs";
    startDetached(page->_processReturn(), u"second press"_s);
    // Either sign will do: the page has left the navigator, or it has reported an end.
    EXPECT_TRUE(waitFor([&] { return navigator->depth() == 1 || finished > 0; }));
    // Gives the second call time to store a return, if it were going to, before they are counted.
    settle();
    EXPECT_EQ(returnsOf(*sale.id).size(), 1) << toast().toStdString();
}

} // namespace
} // namespace norvale::test
