// The order's details dialog: the moves it offers, what it says of their outcome, the cancel
// dialog, the payment box and the amounts in the order's currency, and the links it opens.

#include "features/online_orders/presentation/order_details_dialog.h"

#include "support/fake_url_opener.h"
#include "support/test_support.h"
#include "shared/utils/currency_formatter.h"
#include "shared/widgets/app_toast.h"

#include <QCoroSignal>
#include <QDir>
#include <QTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <coroutine>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Expected dollar texts come from the application's own formatter, so the tests check which amount
// and currency are shown and not how dollars are written.
QString formatAmountText(double dollars) { return formatAmount(dollars, u"USD"); }

// An order whose amounts agree: 2 x 15,000 + 1 x 10,000 = 40,000, and with 5,000 for delivery
// 45,000. A test that asks for another currency gets the same numbers and sets its own where they
// matter.
OnlineOrder makeOrder(OrderStatus status, QString currency = u"IQD"_s)
{
    OnlineOrder o;
    o.id = u"ord-abc"_s;
    o.shopId = u"s1"_s;
    o.orderNumber = 12;
    o.status = status;
    o.currency = std::move(currency);
    o.createdAt = Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 5), QTime(14, 30), QTimeZone(10800)));
    o.updatedAt = o.createdAt;
    o.customer.name = u"زينب حسن"_s;
    o.customer.phone = u"0770 123 4567"_s;
    o.customer.address = u"بغداد - الكرادة، شارع 62"_s;
    o.customer.notes = u"الاتصال قبل الوصول"_s;
    OrderItem shirt;
    shirt.productId = u"p1"_s;
    shirt.productName = u"قميص قطن"_s;
    shirt.price = 15000;
    shirt.quantity = 2;
    OrderItem belt;
    belt.productId = u"p2"_s;
    belt.productName = u"حزام جلد"_s;
    belt.price = 10000;
    belt.quantity = 1;
    o.items = {shirt, belt};
    o.subtotal = 40000;
    o.deliveryFee = 5000;
    o.total = 45000;
    return o;
}

// Opens real dialogs on a visible host window, with services that record each call and answer from
// the fields below. The services read those fields when they are called, not when the dialog is
// built, so a test may change an answer while a dialog is open. Finished dialogs delete
// themselves, and a null QPointer is the sign that one has closed.
class OrderDetailsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host is shown so that isVisible() can be true for the dialogs and their children.
        host.resize(900, 800);
        host.show();
    }

    OrderDetailsDialog::Services services()
    {
        OrderDetailsDialog::Services s;
        // The call is counted and its arguments kept before it waits or throws, so a held or
        // failed move can be checked as well. A throw stands for a network failure, a refused
        // outcome for an answer from the repository.
        s.updateOrderStatus = [this](QString shopId, QString orderId, OrderStatus status, std::optional<QString> sessionId,
                                     std::optional<QString> userId) -> QCoro::Task<OrderMoveOutcome> {
            ++moves;
            lastStatus = status;
            lastSession = sessionId;
            lastUser = userId;
            lastShop = shopId;
            lastOrder = orderId;
            if (holdMoves) {
                // Keeps the move unfinished until the test sets released, which leaves the dialog
                // busy for as long as the test needs.
                co_await waitFor(released);
            }
            if (moveThrows)
                throw std::runtime_error("network down");
            // A copy is handed out, so the prepared answer is still there for a further move.
            co_return OrderMoveOutcome(moveAnswer);
        };
        // Works like the status move with its own counter, answer and throw switch, so one can
        // fail while the other succeeds. Only the reason is kept.
        s.cancelOrder = [this](QString, QString, QString reason) -> QCoro::Task<OrderMoveOutcome> {
            ++cancels;
            lastReason = reason;
            if (cancelThrows)
                throw std::runtime_error("network down");
            co_return OrderMoveOutcome(cancelAnswer);
        };
        s.openSessionId = [this] { return session; };
        s.userId = [] { return std::optional<QString>(u"owner-uid"_s); };
        // Notes the phone in the form the dialog passes it, which need not be the form the
        // customer typed.
        s.clientNameByPhone = [this](QString, QString phone) -> QCoro::Task<std::optional<QString>> {
            lookedUp = phone;
            co_return std::optional<QString>(knownName);  // a copy: co_return moves from an lvalue
        };
        // Keeps the sale built from the order; no receipt window opens in these tests.
        s.showReceiptOptions = [this](QWidget *, Sale sale) -> QCoro::Task<void> {
            receipts.append(sale);
            co_return;
        };
        s.usdToIqdRate = [] { return std::optional<double>(1500); };
        // The id pair is joined as shop/order, so one string shows that both arguments arrived in
        // their right places.
        s.finishNotedBookings = [this](QString shopId, QString orderId) -> QCoro::Task<void> {
            finished.append(shopId + u'/' + orderId);
            co_return;
        };
        s.urlOpener = &opener;
        return s;
    }

    // The dialog belongs to the host and is deleted on close, so a plain pointer to it is valid
    // only until then; a test that goes on after closing holds a QPointer. The drained events let
    // the work that starts with opening, such as the phone lookup, run before the pointer is
    // returned.
    OrderDetailsDialog *open(const OnlineOrder &order)
    {
        auto *dialog = new OrderDetailsDialog(services(), order, &host);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        drainEvents();
        return dialog;
    }

    // Checks the flag about every millisecond through the event loop, which keeps the dialog
    // responsive meanwhile. The flag is held by reference and read again after each pause, so it
    // has to outlive the coroutine; here it is a field of the fixture.
    static QCoro::Task<void> waitFor(const bool &flag)
    {
        while (!flag) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(1);
            co_await qCoro(&timer, &QTimer::timeout);
        }
    }

    // Reads the message shown on the host and not on the dialog, so it can still be read after the
    // dialog is gone. The cast is needed because this method is const.
    QString toast() const { return AppToast::of(const_cast<QWidget *>(&host))->message(); }
    // Gives each row of the totals as "label=value", in the order the children are found, so one
    // comparison covers which rows exist and what they say.
    QStringList totalRows(OrderDetailsDialog *dialog) const
    {
        QStringList rows;
        for (QWidget *row : dialog->findChildren<QWidget *>(u"totalRow"_s))
            rows.append(row->property("label").toString() + u"="_s + row->findChild<QLabel *>(u"totalValue"_s)->text());
        return rows;
    }

    QWidget host;
    FakeUrlOpener opener;
    // By default moves and cancels succeed at once; a test changes only what it is about.
    OrderMoveOutcome moveAnswer = OrderMoveOutcome::success();
    OrderMoveOutcome cancelAnswer = OrderMoveOutcome::success();
    bool moveThrows = false;
    bool cancelThrows = false;
    bool holdMoves = false;
    bool released = false;
    int moves = 0;
    int cancels = 0;
    std::optional<OrderStatus> lastStatus;
    std::optional<QString> lastSession;
    std::optional<QString> lastUser;
    QString lastShop;
    QString lastOrder;
    QString lastReason;
    // An open cash session by default; resetting it stands for a till without one.
    std::optional<QString> session = u"session-1"_s;
    // No name means that the lookup knows no client with this phone.
    std::optional<QString> knownName;
    QString lookedUp;
    QList<Sale> receipts;
    // The orders whose noted bookings the dialogs finished, as shop/order.
    QStringList finished;
};

TEST_F(OrderDetailsDialogTest, EachStatusOffersItsMovesAndOnlyAPendingOrderCancels)
{
    // The statuses the buttons must lead to, in their order on the dialog, and whether a cancel
    // button exists.
    struct Row {
        OrderStatus status;
        QStringList buttons;
        bool cancel;
    };
    const QList<Row> rows{{OrderStatus::pending, {u"accepted"_s}, true},
                          {OrderStatus::accepted, {u"preparing"_s}, false},
                          {OrderStatus::ready, {u"out_for_delivery"_s, u"delivered"_s}, false},
                          {OrderStatus::delivered, {}, false},
                          {OrderStatus::cancelled, {}, false}};
    for (const Row &row : rows) {
        OrderDetailsDialog *dialog = open(makeOrder(row.status));
        QStringList shown;
        for (QPushButton *button : dialog->statusButtons())
            shown.append(button->property("status").toString());
        // Compares the status stored on each button and not its label, so a new wording does not
        // break this test.
        EXPECT_EQ(shown, row.buttons) << orderStatusValue(row.status).toStdString();
        // An order that can't be cancelled has no cancel button at all, not a disabled one. The
        // caption over the moves follows the same rule and is missing when there are none.
        EXPECT_EQ(dialog->cancelButton() != nullptr, row.cancel);
        EXPECT_EQ(dialog->findChild<QLabel *>(u"statusCaption"_s) != nullptr, !row.buttons.isEmpty());
        dialog->close();
        // Lets the deletion on close happen before the next row opens its dialog on the same host.
        drainEvents();
    }
}

TEST_F(OrderDetailsDialogTest, AcceptingDoneSaysStockWasTakenAndCloses)
{
    QPointer<OrderDetailsDialog> dialog = open(makeOrder(OrderStatus::pending));
    ASSERT_EQ(dialog->statusButtons().size(), 1);
    EXPECT_EQ(dialog->statusButtons().first()->text(), orderStatusEmoji(OrderStatus::accepted) + u' ' + u"تم القبول"_s);
    dialog->statusButtons().first()->click();
    // The move runs as a coroutine, so the test waits for the dialog to be deleted before it looks
    // at the result.
    ASSERT_TRUE(processEventsUntil([&] { return !dialog; }));
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(lastStatus, OrderStatus::accepted);
    EXPECT_EQ(lastSession, std::optional<QString>(u"session-1"_s));
    EXPECT_EQ(lastUser, std::optional<QString>(u"owner-uid"_s));
    EXPECT_EQ(lastShop, u"s1"_s);
    EXPECT_EQ(lastOrder, u"ord-abc"_s);
    // Accepting has a message of its own; other moves name the new status, as the next test shows.
    EXPECT_EQ(toast(), OrderDetailsDialog::kAccepted);
}

TEST_F(OrderDetailsDialogTest, AnotherMoveDoneNamesTheNewStatus)
{
    QPointer<OrderDetailsDialog> dialog = open(makeOrder(OrderStatus::accepted));
    dialog->statusButtons().first()->click();
    ASSERT_TRUE(processEventsUntil([&] { return !dialog; }));
    EXPECT_EQ(toast(), u"تم تحديث حالة الطلب إلى: قيد التحضير"_s);
}

TEST_F(OrderDetailsDialogTest, ARefusalShowsItsReasonInRedAndTheButtonsWorkAgain)
{
    // What the repository answers, whether the call throws instead, and the text expected. A
    // refusal with a reason shows that reason as it is; one with an empty reason and a thrown
    // error both fall back to the general failure text.
    struct Row {
        OrderMoveOutcome answer;
        bool throws;
        QString shown;
    };
    const QList<Row> rows{
        {OrderMoveOutcome::refused(OnlineOrdersRepository::kMovedElsewhere), false, OnlineOrdersRepository::kMovedElsewhere},
        {OrderMoveOutcome::refused(u"الكمية المطلوبة من قميص قطن غير متوفرة"_s), false, u"الكمية المطلوبة من قميص قطن غير متوفرة"_s},
        {OrderMoveOutcome::refused({}), false, OrderDetailsDialog::kFailed},
        {OrderMoveOutcome::success(), true, OrderDetailsDialog::kFailed}};
    for (const Row &row : rows) {
        moveAnswer = row.answer;
        moveThrows = row.throws;
        QPointer<OrderDetailsDialog> dialog = open(makeOrder(OrderStatus::pending));
        // Set up before the click so that a quick finish is not missed. The dialog stays open
        // here, so its deletion can't be the thing to wait for. This local hides the fixture's
        // list of the same name.
        QSignalSpy finished(dialog.data(), &OrderDetailsDialog::runFinished);
        dialog->statusButtons().first()->click();
        ASSERT_TRUE(processEventsUntil([&] { return finished.count() == 1; }));
        ASSERT_TRUE(dialog) << "the dialog stays open";
        EXPECT_EQ(toast(), row.shown);
        EXPECT_EQ(AppToast::of(&host)->kind(), ToastKind::error);
        // Guards against telling the owner that the stock was taken when the move did not happen.
        EXPECT_NE(toast(), OrderDetailsDialog::kAccepted);
        // Both buttons must be usable again, as the owner may retry the move or cancel the order
        // instead.
        EXPECT_TRUE(dialog->statusButtons().first()->isEnabled());
        EXPECT_TRUE(dialog->cancelButton()->isEnabled());
        EXPECT_FALSE(dialog->isBusy());
        dialog->close();
        drainEvents();
    }
}

TEST_F(OrderDetailsDialogTest, ASecondPressWhileOneRunsDoesNothing)
{
    // A ready order is used because it offers two moves, so the second button can be tried while
    // the first one's move is held.
    holdMoves = true;
    QPointer<OrderDetailsDialog> dialog = open(makeOrder(OrderStatus::ready));
    dialog->statusButtons().first()->click();
    drainEvents();
    EXPECT_TRUE(dialog->isBusy());
    EXPECT_FALSE(dialog->statusButtons().last()->isEnabled());
    // Called directly, since a click on a disabled button does nothing in Qt: this way the
    // dialog's own check for a running move is tested, not just the state of its buttons.
    dialog->_updateStatus(OrderStatus::delivered);
    dialog->statusButtons().last()->click();
    drainEvents();
    EXPECT_EQ(moves, 1);
    // Lets the held move end; the count stays at 1, so the two extra presses were dropped and not
    // kept for later.
    released = true;
    ASSERT_TRUE(processEventsUntil([&] { return !dialog; }));
    EXPECT_EQ(moves, 1);
}

TEST_F(OrderDetailsDialogTest, WithoutAnOpenSessionNoSessionIdIsHandedOver)
{
    session.reset();
    // The order is out for delivery, and its first button leads to delivered. The move must go
    // ahead without a session, with nullopt passed on and no made-up id.
    QPointer<OrderDetailsDialog> dialog = open(makeOrder(OrderStatus::outForDelivery));
    dialog->statusButtons().first()->click();
    ASSERT_TRUE(processEventsUntil([&] { return !dialog; }));
    EXPECT_EQ(lastStatus, OrderStatus::delivered);
    EXPECT_EQ(lastSession, std::nullopt);
}

TEST_F(OrderDetailsDialogTest, CancellingTakesATrimmedReasonAndClosesBothDialogsOnlyWhenDone)
{
    // Whether the cancel succeeds or throws, the text expected and whether the details dialog
    // closes as well.
    struct Row {
        bool answer;
        bool throws;
        QString shown;
        bool closes;
    };
    const QList<Row> rows{{true, false, OrderDetailsDialog::kCancelled, true},
                          {false, false, OrderDetailsDialog::kCancelFailed, false},
                          {true, true, OrderDetailsDialog::kCancelFailed, false}};
    for (const Row &row : rows) {
        // The refusal carries the reason "x", yet the expected text is the fixed failure message:
        // unlike a status move, a failed cancel doesn't show the reason it was given.
        cancelAnswer = row.answer ? OrderMoveOutcome::success() : OrderMoveOutcome::refused(u"x"_s);
        cancelThrows = row.throws;
        // The rows share one fixture, so the count starts again for each.
        cancels = 0;
        QPointer<OrderDetailsDialog> dialog = open(makeOrder(OrderStatus::pending));
        dialog->cancelButton()->click();
        QPointer<QDialog> cancel = dialog->cancelDialog();
        ASSERT_TRUE(cancel);
        auto *reason = cancel->findChild<QPlainTextEdit *>(u"cancelReason"_s);
        auto *confirm = cancel->findChild<QPushButton *>(u"cancelConfirm"_s);
        // Spaces and line breaks alone are no reason: the press makes no call and the cancel
        // dialog stays open for the owner to type one.
        reason->setPlainText(u"   \n  "_s);
        confirm->click();
        drainEvents();
        EXPECT_EQ(cancels, 0) << "a reason of spaces does nothing";
        EXPECT_TRUE(cancel);
        reason->setPlainText(u"  نعتذر، المنتج غير متوفر  "_s);
        confirm->click();
        // The cancel dialog closes in all three rows, after a failure too. What differs is the
        // details dialog, which closes only when the order was really cancelled and otherwise
        // becomes usable again.
        ASSERT_TRUE(processEventsUntil([&] { return !cancel; }));
        EXPECT_EQ(cancels, 1);
        EXPECT_EQ(lastReason, u"نعتذر، المنتج غير متوفر"_s);
        EXPECT_EQ(toast(), row.shown);
        if (row.closes) {
            EXPECT_TRUE(processEventsUntil([&] { return !dialog; }));
        } else {
            ASSERT_TRUE(dialog);
            EXPECT_FALSE(dialog->isBusy());
            EXPECT_TRUE(dialog->cancelButton()->isEnabled());
            dialog->close();
            drainEvents();
        }
    }
}

TEST_F(OrderDetailsDialogTest, AKnownClientShowsItsPillAfterThePhoneLookup)
{
    // The spaces around the stored name must not reach the pill.
    knownName = u"  زينب حسن  "_s;
    OrderDetailsDialog *dialog = open(makeOrder(OrderStatus::pending));
    ASSERT_TRUE(processEventsUntil([&] { return dialog->knownClientName().has_value(); }));
    // The lookup gets the number without its spaces and its leading zero: 0770 123 4567 becomes
    // 7701234567.
    EXPECT_EQ(lookedUp, u"7701234567"_s);
    auto *pill = dialog->findChild<QWidget *>(u"knownClientPill"_s);
    EXPECT_TRUE(pill->isVisible());
    EXPECT_TRUE(pill->findChildren<QLabel *>().last()->text().contains(u"زبون معروف في المتجر: زينب حسن"_s));
}

TEST_F(OrderDetailsDialogTest, ThePaymentBoxTellsTheMethodTheBuyerChose)
{
    // The stored methods and the line the box shows for each; the dialog is opened anew for every
    // one, as it takes the order when it is built.
    const QList<std::pair<PaymentMethod, QString>> rows{{PaymentMethod::cashOnDelivery, u"💵 الدفع عند الاستلام"_s},
                                                        {PaymentMethod::online, u"💳 الدفع الإلكتروني"_s},
                                                        {PaymentMethod::bankTransfer, u"🏦 تحويل بنكي"_s}};
    for (const auto &[method, text] : rows) {
        OnlineOrder o = makeOrder(OrderStatus::pending);
        o.paymentMethod = method;
        OrderDetailsDialog *dialog = open(o);
        EXPECT_EQ(dialog->findChild<QLabel *>(u"paymentText"_s)->text(), text);
        dialog->close();
        drainEvents();
    }
}

TEST_F(OrderDetailsDialogTest, AmountsAreWrittenInTheOrdersCurrency)
{
    OrderDetailsDialog *dinars = open(makeOrder(OrderStatus::pending));
    // No discount rows appear, because this order has no discounts.
    EXPECT_EQ(totalRows(dinars), (QStringList{u"المجموع الفرعي=40000 دينار"_s, u"رسوم التوصيل=5000 دينار"_s,
                                              u"الإجمالي=45000 دينار"_s}));
    dinars->close();
    OnlineOrder usd = makeOrder(OrderStatus::pending, u"USD"_s);
    // The dollar order adds up too: 2 x 10 + 1 x 5 = 25, less 2 off the products and 3 by code,
    // gives 20.
    usd.items[0].price = 10;
    usd.items[1].price = 5;
    usd.subtotal = 25;
    usd.deliveryFee = 0;
    usd.itemDiscountTotal = 2;
    usd.discount = 3;
    usd.total = 20;
    OrderDetailsDialog *dollars = open(usd);
    const QStringList rows = totalRows(dollars);
    // Subtotal, two discounts and total. The delivery fee of 0 gets no row, which is why there are
    // four and not five.
    ASSERT_EQ(rows.size(), 4) << rows.join(u" | "_s).toStdString();
    EXPECT_EQ(rows[0], u"المجموع الفرعي="_s + formatAmountText(25));
    EXPECT_TRUE(rows[1].startsWith(u"خصم المنتجات="_s));
    EXPECT_TRUE(rows[2].startsWith(u"كود الخصم="_s));
    for (const QString &row : rows)
        EXPECT_FALSE(row.contains(u"دينار"_s)) << row.toStdString();
    QStringList lines;
    for (QLabel *line : dollars->findChildren<QLabel *>(u"itemLineAmount"_s))
        lines.append(line->text());
    // A line shows price times quantity, 10 x 2 = 20 for the shirt, and not the price of one
    // piece.
    EXPECT_EQ(lines, (QStringList{formatAmountText(20), formatAmountText(5)}));
}

// A typed phone and what the two buttons must open for it; nullopt means that the press opens
// nothing.
struct LinkCase {
    const char *phone;
    std::optional<QString> chat;  // the address before "?text="
    std::optional<QString> call;
};

// Takes the dialog fixture and adds the parameter to it, so the tests above stay without one.
class OrderDetailsDialogLinksTest : public OrderDetailsDialogTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(OrderDetailsDialogLinksTest, ChatAndCallOpenTheNumbersCanonicalForm)
{
    OnlineOrder o = makeOrder(OrderStatus::accepted);
    o.customer.phone = QString::fromUtf8(GetParam().phone);
    OrderDetailsDialog *dialog = open(o);
    dialog->whatsAppButton()->click();
    if (GetParam().chat) {
        ASSERT_EQ(opener.opened.size(), 1);
        const QString address = QString::fromLatin1(opener.opened.first().toEncoded());
        EXPECT_TRUE(address.startsWith(*GetParam().chat + u"?text="_s)) << address.toStdString();
        // The text is checked twice: decoded, it must equal the dialog's message, and below, the
        // raw part after "?text=" must be exactly the encoder's output. The 6 is the length of
        // "?text=".
        const QString text = QUrlQuery(opener.opened.first()).queryItemValue(u"text"_s, QUrl::FullyDecoded);
        EXPECT_EQ(text, dialog->_buildOrderWhatsAppMessage());
        EXPECT_EQ(address.mid(address.indexOf(u"?text="_s) + 6),
                  QString::fromLatin1(OrderDetailsDialog::encodeUriComponent(dialog->_buildOrderWhatsAppMessage())));
    } else {
        EXPECT_TRUE(opener.opened.isEmpty());
    }
    // Emptied so that the call's address is counted alone.
    opener.opened.clear();
    dialog->callButton()->click();
    if (GetParam().call) {
        ASSERT_EQ(opener.opened.size(), 1);
        EXPECT_EQ(opener.opened.first().toString(), *GetParam().call);
    } else {
        EXPECT_TRUE(opener.opened.isEmpty());
    }
}

// A local number loses its leading zero and gets 964 for the chat, while the call keeps the local
// form. Arabic digits give the same addresses as Latin ones. A foreign number keeps its country
// code and drops the plus sign in both. A text without digits opens neither.
INSTANTIATE_TEST_SUITE_P(
    Phones, OrderDetailsDialogLinksTest,
    ::testing::Values(LinkCase{"0770 123 4567", u"https://wa.me/9647701234567"_s, u"tel:07701234567"_s},
                      LinkCase{"٠٧٧٠ ١٢٣ ٤٥٦٧", u"https://wa.me/9647701234567"_s, u"tel:07701234567"_s},
                      LinkCase{"+44 20 7946 0958", u"https://wa.me/442079460958"_s, u"tel:442079460958"_s},
                      LinkCase{"بدون رقم", std::nullopt, std::nullopt}));

TEST_F(OrderDetailsDialogTest, ADeclinedCallShowsTheNumber)
{
    opener.answer = FakeUrlOpener::Answer::no;
    OrderDetailsDialog *dialog = open(makeOrder(OrderStatus::pending));
    dialog->callButton()->click();
    // The opener notes an address even when it declines it, so the attempt counts as one.
    EXPECT_EQ(opener.opened.size(), 1);
    // This message is on the dialog itself, which stays open, unlike the outcome of a move, which
    // appears on the host. It shows the number so that the owner can dial it by hand.
    EXPECT_EQ(AppToast::of(dialog)->message(), u"07701234567"_s);
}

TEST_F(OrderDetailsDialogTest, TheMessageGreetsNamesTheNumberAndShortensLongOrders)
{
    OnlineOrder o = makeOrder(OrderStatus::accepted);
    // A name of spaces counts as no name, so the greeting falls back to the general "dear
    // customer".
    o.customer.name = u"   "_s;
    QList<OrderItem> items;
    // Product and quantity share the number, so the line for the eighth must read 8 x 8. Ten
    // products are two more than the message lists.
    for (int i = 1; i <= 10; ++i) {
        OrderItem item;
        item.productName = u"منتج %1"_s.arg(i);
        item.quantity = i;
        items.append(item);
    }
    o.items = items;
    o.total = 45000;
    OrderDetailsDialog *dialog = open(o);
    const QString text = dialog->_buildOrderWhatsAppMessage();
    EXPECT_TRUE(text.startsWith(u"مرحباً عزيزي العميل 👋\nشكراً لطلبك من متجرنا!\n\nرقم الطلب: #12\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\nالحالة: مؤكد"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"• منتج 8 × 8"_s));
    EXPECT_FALSE(text.contains(u"• منتج 9"_s));
    // Eight lines are written and the rest are summed up: 10 - 8 = 2 products, not the sum of
    // their quantities.
    EXPECT_TRUE(text.contains(u"\n... و2 منتج إضافي"_s));
    EXPECT_TRUE(text.endsWith(u"\n\nالإجمالي: 45000 IQD"_s));
    // Before the shop's number exists, the id stands in.
    o.orderNumber = 0;
    // A name that isn't blank takes the place of the general greeting.
    o.customer.name = u"علي"_s;
    OrderDetailsDialog *early = open(o);
    EXPECT_TRUE(early->_buildOrderWhatsAppMessage().contains(u"رقم الطلب: #ord-abc"_s));
    EXPECT_TRUE(early->_buildOrderWhatsAppMessage().startsWith(u"مرحباً علي 👋"_s));
}

TEST_F(OrderDetailsDialogTest, OpeningAnOrderFinishesWhatItsEarlierMovesLeftUnbooked)
{
    const OnlineOrder o = makeOrder(OrderStatus::accepted);
    QPointer<OrderDetailsDialog> dialog = open(o);
    // Opening alone is enough, with no button pressed. It happens once, for this order's shop and
    // id, and the dialog stays open.
    EXPECT_EQ(finished, QStringList{o.shopId + u'/' + o.id});
    EXPECT_TRUE(dialog);
}

TEST_F(OrderDetailsDialogTest, TheInvoiceOpensTheReceiptOptionsAndKeepsTheDialog)
{
    OnlineOrder o = makeOrder(OrderStatus::delivered, u"USD"_s);
    o.total = 30;
    QPointer<OrderDetailsDialog> dialog = open(o);
    dialog->invoiceButton()->click();
    drainEvents();
    ASSERT_EQ(receipts.size(), 1);
    EXPECT_EQ(receipts.first().id, std::optional<QString>(o.id));
    // The sale's total is turned into dinars at the rate the services give: 30 x 1,500 = 45,000.
    // The order's id goes along as the sale's id.
    EXPECT_DOUBLE_EQ(receipts.first().totalInPrimaryCurrency, 45000);
    EXPECT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(OrderDetailsDialogTest, ScreenshotsOfTheDialogAndTheCancelDialog)
{
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/online_orders"_s;
    QDir().mkpath(dir);
    knownName = u"زينب حسن"_s;
    // Saves pictures of four statuses at two widths, each in a normal and a full height, plus one
    // of the cancel dialog. The checks cover only that the known client was found and the files
    // could be written; how the pictures look is for a person to judge.
    for (const auto &[status, name] : {std::pair{OrderStatus::pending, "pending"}, std::pair{OrderStatus::ready, "ready"},
                                       std::pair{OrderStatus::delivered, "delivered"},
                                       std::pair{OrderStatus::cancelled, "cancelled"}}) {
        OnlineOrder o = makeOrder(status);
        // One hour after the order was created, so the delivered dialog has a second date to show.
        if (status == OrderStatus::delivered)
            o.deliveredAt = Timestamp::fromMillis(o.createdAt.toMillis() + 3'600'000);
        for (const auto &[width, label] : {std::pair{560, "wide"}, std::pair{390, "narrow"}}) {
            OrderDetailsDialog *dialog = open(o);
            dialog->resize(width, 820);
            drainEvents();
            EXPECT_TRUE(dialog->knownClientName().has_value());
            EXPECT_TRUE(dialog->grab().save(dir + u"/dialog_%1_%2.png"_s.arg(QString::fromUtf8(name), QString::fromUtf8(label))));
            // The whole body at once: the items, the totals with the payment box and the dates.
            dialog->resize(width, 1500);
            drainEvents();
            EXPECT_TRUE(dialog->grab().save(dir + u"/dialog_%1_%2_full.png"_s.arg(QString::fromUtf8(name), QString::fromUtf8(label))));
            // Back to the normal height before the cancel dialog is opened over it.
            dialog->resize(width, 820);
            // Taken in one pass of the loops only, since the file name holds neither status nor
            // width; a pending order is needed, as the others have no cancel button.
            if (status == OrderStatus::pending && width == 390) {
                dialog->cancelButton()->click();
                drainEvents();
                dialog->cancelDialog()->resize(380, 260);
                drainEvents();
                EXPECT_TRUE(dialog->cancelDialog()->grab().save(dir + u"/cancel_dialog.png"_s));
                // Closed before the details dialog it belongs to, so the next pass starts with
                // neither open.
                dialog->cancelDialog()->close();
            }
            dialog->close();
            drainEvents();
        }
    }
}

} // namespace
} // namespace norvale::test
