// Parking and restoring carts end to end on a till wired as the application wires it: the park
// dialog, quick parking, and the parked carts dialog across a restart of the application.

#include "features/clients/data/client_repository.h"
#include "features/clients/typing.h"
#include "features/pos/application/saved_carts.h"
#include "features/pos/presentation/park_cart_dialog.h"
#include "features/pos/presentation/saved_carts_dialog.h"
#include "pos_counter_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace norvale::test {
namespace {

// Gives the tests a shown window for dialogs and toasts, products priced in either currency, and a
// parked carts dialog whose questions are answered by a field instead of a person.
class SavedCartsDialogTest : public PosCounterFixture {
protected:
    void SetUp() override
    {
        PosCounterFixture::SetUp();
        window.resize(900, 700);
        window.show();
    }

    // The application ends and starts again on the same store and cloud session.
    void restartTill()
    {
        till.restart();
        // The shop source has to be put in place again after a restart, and before anything asks
        // for the current shop.
        container().overrideWith<CurrentShopSource>(currentShopSourceProvider, [](ProviderContainer &c) {
            return std::static_pointer_cast<CurrentShopSource>(c.read(shopControllerProvider));
        });
        ASSERT_TRUE(waitUntil([&] {
            auto shop = container().read(shopControllerProvider);
            // Both parts are needed: a load that has ended may still have brought no shop.
            return shop->state().status == ShopController::Status::data && shop->state().shop;
        }));
    }

    Client storedClient(const QString &name)
    {
        Client client(shopId, name, clock);
        client.clientType = ClientType::wholesale;
        // The repository gives the id. It is kept in the returned copy, so a test can recognise
        // the client after a restore.
        client.id = container().read(clientRepositoryProvider)->addClient(client);
        return client;
    }

    static Product dollarProduct(const QString &id, double usd)
    {
        Product p = plainProduct(id, 0, 10);
        // A dinar price of 0 would still be a dinar price. Clearing the list leaves a product that
        // sells in dollars only.
        p.pricesIqd.clear();
        p.pricesUsd = {{u"retail"_s, usd}};
        return p;
    }

    QList<QVariantMap> parked() { return cart().getSavedCarts(shopId); }

    std::unique_ptr<SavedCartsDialog> openCarts(std::function<void()> onRestored = {})
    {
        auto dialog = std::make_unique<SavedCartsDialog>(container(), shopId, std::move(onRestored), &window);
        // Stands in for the question box: it notes the words shown and gives the current value of
        // answer. That is read at each question, so a test can refuse first and agree later on the
        // same dialog.
        dialog->setAsk([this](QWidget *, const QString &title, const QString &text, const QString &yes) {
            asked.append({title, text, yes});
            return answer;
        });
        dialog->show();
        return dialog;
    }

    // A missing label gives an empty string, just as an empty label does, so a test for absence
    // has to look for the label itself.
    static QString cardText(QWidget *card, const QString &name)
    {
        auto *label = card->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }

    QWidget window;
    bool answer = true;
    struct Question {
        QString title, text, yes;
    };
    // Collects the questions of all dialogs in one test, oldest first.
    QList<Question> asked;
};

TEST_F(SavedCartsDialogTest, ParkingWithANameOrWithBlanksStoresTheCartAndEmptiesIt)
{
    // One row for each way to confirm. Blanks around a name are dropped before it is stored, and a
    // name of blanks alone is stored as no name, so the list shows the general title.
    struct Row {
        const char *name;
        QString typed;
        bool byEnter;
        std::optional<QString> stored;
        QString title;
    };
    const Row rows[] = {
        {"a name, by the button", u"  أبو علي "_s, false, u"أبو علي"_s, u"أبو علي"_s},
        {"blanks, by Enter", u"   "_s, true, std::nullopt, SavedCartsDialog::kUnnamed},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        cart().addProduct(plainProduct(u"p1"_s, 2500, 5), u"IQD"_s, u"retail"_s);
        // Counted anew in each round, because the first row's cart is still parked during the
        // second.
        const qsizetype before = parked().size();
        ParkCartDialog dialog(cart(), shopId, &window);
        dialog.show();
        typeText(dialog.nameField(), row.typed);
        if (row.byEnter)
            QTest::keyClick(dialog.nameField(), Qt::Key_Return);
        else
            QTest::mouseClick(dialog.parkButton(), Qt::LeftButton);
        // The dialog is shown, not run with exec, so its outcome is read from result().
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(cart().state().items.isEmpty());
        EXPECT_EQ(toastText(&window), ParkCartDialog::kParked);
        const QList<QVariantMap> carts = parked();
        ASSERT_EQ(carts.size(), before + 1);
        const QVariant name = carts.last().value(u"customerName"_s);
        // A key that is missing and one holding null both read as null here, so either counts as
        // no name.
        EXPECT_EQ(name.isNull() ? std::nullopt : std::optional<QString>(name.toString()), row.stored);
        EXPECT_EQ(SavedCartsDialog::titleOf(carts.last()), row.title);
        // Gives the second row's cart a later time than the first.
        clock.advance(std::chrono::seconds(1));
    }

    // "ارجع" and Escape park nothing.
    cart().addProduct(plainProduct(u"p1"_s, 2500, 5), u"IQD"_s, u"retail"_s);
    ParkCartDialog dialog(cart(), shopId, &window);
    dialog.show();
    QTest::keyClick(dialog.nameField(), Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(cart().state().items.size(), 1);
    // The two carts of the rows above and no third.
    EXPECT_EQ(parked().size(), 2);
}

TEST_F(SavedCartsDialogTest, QuickParkingDoesNothingOnAnEmptyCartAndOtherwiseLetsTheClientGo)
{
    // The cart is empty at this point; the false answer tells the caller that nothing was parked.
    EXPECT_FALSE(parkCartQuickly(&window, cart(), shopId));
    EXPECT_EQ(toastText(&window), QString()) << "nothing happens and nothing is said";
    EXPECT_TRUE(parked().isEmpty());

    container().read(selectedClientProvider)->set(storedClient(u"حيدر"_s));
    cart().addProduct(plainProduct(u"p1"_s, 2500, 5), u"IQD"_s, u"retail"_s);
    EXPECT_TRUE(parkCartQuickly(&window, cart(), shopId));
    EXPECT_TRUE(cart().state().items.isEmpty());
    EXPECT_FALSE(container().read(selectedClientProvider)->value())
        << "the next customer's sale must not go on the parked customer's account";
    EXPECT_EQ(toastText(&window), ParkCartDialog::kParkedQuickly);
    ASSERT_EQ(parked().size(), 1);
    // The selected client's name does not become the cart's name: quick parking leaves it unnamed.
    EXPECT_TRUE(parked()[0].value(u"customerName"_s).isNull());
}

// Parks a cart with a client and two currencies, restarts the till, and restores over a cart in
// use. The first click is refused and the second agreed to, so both answers are seen on the same
// card.
TEST_F(SavedCartsDialogTest, ARestoreInAFreshProcessReplacesTheCartBringsTheClientBackAndLeavesTheList)
{
    const Client client = storedClient(u"أبو حسن"_s);
    container().read(selectedClientProvider)->set(client);
    cart().addProduct(plainProduct(u"rice"_s, 9000, 5), u"IQD"_s, u"wholesale"_s);
    cart().addProduct(dollarProduct(u"phone"_s, 120), u"USD"_s, u"retail"_s);
    // A copy taken now, since parking empties the cart; the restored totals are compared with it.
    const CartState before = cart().state();
    ASSERT_TRUE(parkCartQuickly(&window, cart(), shopId));
    // Work still queued is finished before the restart.
    drainEvents();

    restartTill();
    // The selection does not survive the restart, so the client seen after the restore can only
    // have come back with the cart.
    ASSERT_FALSE(container().read(selectedClientProvider)->value());
    // Another customer's line is in the cart when the parked one is restored.
    cart().addProduct(plainProduct(u"tea"_s, 2000, 5), u"IQD"_s, u"retail"_s);

    int restoredCalls = 0;
    auto dialog = openCarts([&restoredCalls] { ++restoredCalls; });
    ASSERT_EQ(dialog->body(), SavedCartsDialog::Body::list);
    ASSERT_EQ(dialog->listed().size(), 1);

    answer = false;
    QTest::mouseClick(dialog->cardAt(0), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, u"استرجاع السلة"_s);
    EXPECT_EQ(asked[0].text, u"هل تريد استرجاع هذه السلة؟\nملاحظة: السلة الحالية ستُفقد إذا لم تحفظها."_s);
    EXPECT_EQ(asked[0].yes, u"استرجاع"_s);
    EXPECT_EQ(cart().state().items.size(), 1) << "no is no";
    EXPECT_TRUE(dialog->isVisible());

    answer = true;
    QTest::mouseClick(dialog->cardAt(0), Qt::LeftButton);
    // Two and not three: the tea line is replaced, not joined by the parked lines.
    ASSERT_EQ(cart().state().items.size(), 2);
    EXPECT_EQ(cart().state().items[0].productId, u"rice"_s);
    EXPECT_EQ(cart().state().items[1].productId, u"phone"_s);
    EXPECT_DOUBLE_EQ(cart().state().grandTotalIqd(), before.grandTotalIqd());
    EXPECT_DOUBLE_EQ(cart().state().grandTotalUsd(), before.grandTotalUsd());
    const std::optional<Client> &back = container().read(selectedClientProvider)->value();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, client.id);
    EXPECT_EQ(back->name, u"أبو حسن"_s);
    EXPECT_FALSE(dialog->isVisible());
    // Called for the agreed restore alone, not for the one refused before it.
    EXPECT_EQ(restoredCalls, 1);
    EXPECT_EQ(toastText(&window), SavedCartsDialog::kRestored);
    EXPECT_TRUE(parked().isEmpty()) << "a restored cart can't be restored and sold again";
    // The shared list and its count have to follow the store, not just the dialog that made the
    // change.
    EXPECT_TRUE(container().read(savedCartsProvider, shopId)->carts().isEmpty());
    EXPECT_EQ(container().read(savedCartsCountProvider, shopId)->value(), 0);
}

TEST_F(SavedCartsDialogTest, ACartParkedWithoutAClientRestoresNoClient)
{
    cart().addProduct(plainProduct(u"rice"_s, 9000, 5), u"IQD"_s, u"retail"_s);
    ASSERT_TRUE(parkCartQuickly(&window, cart(), shopId));
    // The client chosen for the cart that the restore replaces stays with that cart.
    container().read(selectedClientProvider)->set(storedClient(u"زبون آخر"_s));
    auto dialog = openCarts();
    // answer is true from the start, so this one click asks and restores.
    QTest::mouseClick(dialog->cardAt(0), Qt::LeftButton);
    EXPECT_EQ(cart().state().items.size(), 1);
    EXPECT_FALSE(container().read(selectedClientProvider)->value());
    EXPECT_EQ(toastText(&window), SavedCartsDialog::kRestored);
}

TEST_F(SavedCartsDialogTest, DeletingAsksByTitleAndRedrawsWithoutTheCard)
{
    cart().addProduct(plainProduct(u"rice"_s, 9000, 5), u"IQD"_s, u"retail"_s);
    cart().parkCart(shopId, u"أم سارة"_s);
    // Makes the named cart the older one, which the order of the cards below depends on.
    clock.advance(std::chrono::seconds(1));
    cart().addProduct(plainProduct(u"tea"_s, 2000, 5), u"IQD"_s, u"retail"_s);
    cart().parkCart(shopId);
    auto dialog = openCarts();
    ASSERT_EQ(dialog->listed().size(), 2);
    EXPECT_EQ(cardText(dialog->cardAt(0), u"savedCartTitle"_s), u"أم سارة"_s) << "oldest first";

    answer = false;
    // Refused first, on the unnamed cart, whose general title stands in the question. The deletion
    // below then takes the other card, at index 0.
    QTest::mouseClick(dialog->deleteButtonAt(1), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, u"حذف السلة"_s);
    EXPECT_EQ(asked[0].text, u"هل تريد حذف \"سلة محفوظة\"؟"_s);
    EXPECT_EQ(asked[0].yes, u"امسح"_s);
    EXPECT_EQ(dialog->listed().size(), 2);

    answer = true;
    QTest::mouseClick(dialog->deleteButtonAt(0), Qt::LeftButton);
    EXPECT_EQ(asked.last().text, u"هل تريد حذف \"أم سارة\"؟"_s);
    ASSERT_EQ(dialog->listed().size(), 1);
    EXPECT_EQ(cardText(dialog->cardAt(0), u"savedCartTitle"_s), SavedCartsDialog::kUnnamed);
    EXPECT_EQ(parked().size(), 1);
    // The message is looked for on the dialog because it stays open. After a restore the dialog is
    // gone, and the message is on the window.
    EXPECT_EQ(toastText(dialog.get()), SavedCartsDialog::kDeleted);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(cart().state().items.isEmpty()) << "deleting touches no cart";
}

TEST_F(SavedCartsDialogTest, CardsShowOnlyTheTotalsTheyHaveAndWholeItems)
{
    cart().addProduct(dollarProduct(u"phone"_s, 120), u"USD"_s, u"retail"_s);
    // 2.5 × $120 = $300, while the card's item count shows 2: the half is not counted as an item.
    cart().updateItemQuantity(u"phone"_s, u"retail"_s, u"USD"_s, std::nullopt, 2.5);
    cart().parkCart(shopId, u"دولار فقط"_s);
    clock.advance(std::chrono::minutes(5));
    cart().addProduct(plainProduct(u"rice"_s, 9000, 5), u"IQD"_s, u"retail"_s);
    // Parking emptied the cart, so the phone starts again from one: $120, and with the rice two
    // items.
    cart().addProduct(dollarProduct(u"phone"_s, 120), u"USD"_s, u"retail"_s);
    cart().parkCart(shopId, u"عملتين"_s);
    clock.advance(std::chrono::minutes(3));

    auto dialog = openCarts();
    ASSERT_EQ(dialog->listed().size(), 2);
    QWidget *dollars = dialog->cardAt(0);
    EXPECT_EQ(cardText(dollars, u"savedCartItems"_s), u"2 منتج"_s);
    EXPECT_EQ(cardText(dollars, u"savedCartUsd"_s), u"$300.00"_s);
    EXPECT_FALSE(dollars->findChild<QLabel *>(u"savedCartIqd"_s)) << "no dinar amount on a dollar-only cart";
    // 5 minutes before the second cart was parked and 3 after it.
    EXPECT_EQ(cardText(dollars, u"savedCartTime"_s), u"منذ 8 دقيقة"_s);
    QWidget *both = dialog->cardAt(1);
    EXPECT_EQ(cardText(both, u"savedCartItems"_s), u"2 منتج"_s);
    EXPECT_EQ(cardText(both, u"savedCartIqd"_s), u"9,000 د.ع"_s);
    EXPECT_EQ(cardText(both, u"savedCartUsd"_s), u"$120.00"_s);
    dialog->resize(560, 480);
    screenshot(*dialog, u"saved_carts_dialog"_s);
}

// Goes through three states of the stored list: a cart that is listed but can't be restored, a
// list that can't be read at all, and no list.
TEST_F(SavedCartsDialogTest, AListThatFailsToLoadIsShownInsideTheDialogAndARestoreThatFailsKeepsItOpen)
{
    // A parked cart whose line can't be read back.
    const QVariantList unreadable{QVariantMap{{u"id"_s, u"42"_s}, {u"items"_s, QVariantList{QVariantMap{{u"name"_s, 7}}}}}};
    // Written straight into the box, under the key the shop's carts are read from, as the cart
    // itself would not produce such a line.
    till.local->box(u"saved_carts"_s)->put(u"saved_carts_"_s + shopId, unreadable);
    cart().addProduct(plainProduct(u"tea"_s, 2000, 5), u"IQD"_s, u"retail"_s);
    {
        auto dialog = openCarts();
        ASSERT_EQ(dialog->listed().size(), 1);
        // The question is agreed to, so the failure comes from reading the cart's line and not
        // from a refusal.
        QTest::mouseClick(dialog->cardAt(0), Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(toastText(dialog.get()), SavedCartsDialog::kFailed);
        EXPECT_EQ(cart().state().items.size(), 1) << "the cart is as it was";
        // The failed cart stays parked; it leaves the list only with a restore that worked.
        EXPECT_EQ(parked().size(), 1);
    }

    // Text where a list belongs. Here the loading itself fails, whereas one bad cart in a proper
    // list shows only when it is restored.
    till.local->box(u"saved_carts"_s)->put(u"saved_carts_"_s + shopId, u"broken"_s);
    auto dialog = openCarts();
    EXPECT_EQ(dialog->body(), SavedCartsDialog::Body::error);
    EXPECT_EQ(dialog->bodyText(), SavedCartsDialog::kFailed);
    EXPECT_EQ(dialog->closeButton()->toolTip(), u"إغلاق"_s);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());

    // With the key gone the dialog shows its empty text: nothing stored is not an error.
    till.local->box(u"saved_carts"_s)->remove(u"saved_carts_"_s + shopId);
    auto empty = openCarts();
    EXPECT_EQ(empty->body(), SavedCartsDialog::Body::empty);
    EXPECT_EQ(empty->bodyText(), SavedCartsDialog::kEmpty);
}

} // namespace
} // namespace norvale::test
