// The client picker over a till wired as the application wires it: the shop's clients in the
// embedded backend, the search by name and phone digits, picking and creating a client.

#include "features/clients/application/client_providers.h"
#include "features/clients/data/client_repository.h"
#include "features/clients/presentation/add_edit_client_screen.h"
#include "features/clients/typing.h"
#include "features/pos/presentation/select_client_dialog.h"
#include "pos_counter_fixture.h"
#include "shared/widgets/validated_text_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolButton>

namespace norvale::test {
namespace {

// Runs SelectClientDialog on the provider container of PosCounterFixture. A test stores clients
// through the repository, opens the dialog without blocking, waits until the list has loaded, then
// types, clicks and reads the dialog back. A pick is checked twice, in the dialog's chosen() and
// in selectedClientProvider, since both must name the same client. The wait comes before a look at
// the list, because a list still loading would look like one without clients.
class SelectClientDialogTest : public PosCounterFixture {
protected:
    // Writes through the repository rather than the form, so a test can set type and debt
    // directly. A phone of nullopt stores a client without one, which is not the same as an empty
    // number.
    QString addClient(const QString &name, std::optional<QString> phone, ClientType type = ClientType::normal,
                      double debt = 0)
    {
        Client client(shopId, name, clock);
        client.phoneNumber = std::move(phone);
        client.clientType = type;
        client.debtInPrimaryCurrency = debt;
        return container().read(clientRepositoryProvider)->addClient(client);
    }

    // Ahmed in Latin letters, Ahmad written with a hamza, a shop whose name holds 123, a phone that
    // holds 123, and a client without a phone.
    void seedClients()
    {
        // This number has no 123 in it, so a search for 123 must leave this client out.
        addClient(u"Ahmed Karim"_s, u"07801112222"_s);
        // Stored with country code and spaces, so a local number finds it only if the search
        // compares more than the raw text.
        addClient(u"أحمد علي"_s, u"+964 770 123 4567"_s, ClientType::normal, 2500);
        addClient(u"محل 123"_s, std::nullopt, ClientType::vip);
        addClient(u"سعد"_s, u"0790 123 9999"_s, ClientType::wholesale);
        addClient(u"زينب"_s, std::nullopt);
    }

    // The dialog is shown rather than executed, so control returns to the test at once. The
    // unique_ptr owns it although it has a parent: a deleted QWidget takes itself off its parent's
    // list, so it is not deleted twice as long as it goes before the window.
    std::unique_ptr<SelectClientDialog> open(SelectClientOptions options = SelectClientOptions())
    {
        auto dialog = std::make_unique<SelectClientDialog>(container(), std::move(options), &window);
        dialog->show();
        return dialog;
    }

    // The count has to match exactly, so a test passes the number it seeded. The dialog's own
    // state is checked as well, because the provider may be loaded before the dialog has left its
    // loading state.
    bool waitForClients(SelectClientDialog &dialog, qsizetype count)
    {
        return waitUntil([&] {
            const ClientListState &s = container().read(_baseClientsProvider)->state();
            return s.status == LoadStatus::loaded && s.clients.size() == count
                   && dialog.listState() != SelectClientDialog::ListState::loading;
        });
    }

    // A set drops order and duplicates: the search tests pin who is found, not the order. Two
    // clients of one name would count as one here.
    static QSet<QString> names(const QList<Client> &clients)
    {
        QSet<QString> found;
        for (const Client &c : clients)
            found.insert(c.name);
        return found;
    }

    // A missing label and an empty one both read as an empty string. A test that a label is absent
    // must therefore call findChild itself.
    static QString labelText(QWidget *card, const QString &name)
    {
        auto *label = card->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }

    // Parent of the dialogs. As a fixture member it outlives the ones a test body holds.
    QWidget window;
};

TEST_F(SelectClientDialogTest, TheSearchFindsClientsByFoldedNameAndByPhoneDigits)
{
    seedClients();
    auto dialog = open();
    ASSERT_TRUE(waitForClients(*dialog, 5));
    EXPECT_EQ(dialog->listed().size(), 5) << "an empty query lists every client";

    struct Row {
        const char *name;
        QString query;
        QSet<QString> found;
    };
    // Worked through for 123: it sits in the phone 770 123 4567, in the name of the second shop
    // client and in 0790 123 9999, so three are found. The Arabic-Indic row spells 77012, which is
    // part of the digits 9647701234567, yet it must find nobody.
    const Row rows[] = {
        {"latin letters without case", u"ahm"_s, {u"Ahmed Karim"_s}},
        {"capitals find lower case", u"AHM"_s, {u"Ahmed Karim"_s}},
        {"a bare alef finds the hamza", u"احمد"_s, {u"أحمد علي"_s}},
        {"a hamza finds itself", u"أحمد"_s, {u"أحمد علي"_s}},
        {"a local number finds the international form", u"0770 123 4567"_s, {u"أحمد علي"_s}},
        {"digits match names and phones", u"123"_s, {u"أحمد علي"_s, u"محل 123"_s, u"سعد"_s}},
        {"a partial number in Arabic-Indic digits is no phone", u"٧٧٠١٢"_s, {}},
        {"blanks only are no query", u"   "_s, {u"Ahmed Karim"_s, u"أحمد علي"_s, u"محل 123"_s, u"سعد"_s, u"زينب"_s}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Without clearing, a row's query would be typed onto the end of the one before.
        dialog->searchField()->clear();
        typeText(dialog->searchField(), row.query);
        EXPECT_EQ(names(dialog->listed()), row.found);
        // An empty result must also show the no-match text, so a list that is blank for another
        // reason does not pass.
        if (row.found.isEmpty()) {
            EXPECT_EQ(dialog->listState(), SelectClientDialog::ListState::empty);
            EXPECT_EQ(dialog->stateText(), SelectClientDialog::kNoMatch);
        } else {
            EXPECT_EQ(dialog->listState(), SelectClientDialog::ListState::list);
        }
    }
}

TEST_F(SelectClientDialogTest, TheClientScreensOwnSearchHidesNobodyHere)
{
    seedClients();
    // The client screen is narrowed to one client by its own search text.
    container().read(clientSearchQueryProvider)->setText(u"زينب"_s);
    // The narrowing has to be in force before the dialog opens, otherwise five clients in the
    // dialog would prove nothing about the two searches being separate.
    ASSERT_TRUE(waitUntil([&] { return container().read(clientsProvider)->state().clients.size() == 1; }));

    auto dialog = open();
    ASSERT_TRUE(waitForClients(*dialog, 5));
    EXPECT_EQ(dialog->listed().size(), 5);
    typeText(dialog->searchField(), u"سعد"_s);
    EXPECT_EQ(names(dialog->listed()), QSet<QString>{u"سعد"_s});
}

TEST_F(SelectClientDialogTest, BothEmptyTextsAndTheCardsSayWhatTheyShould)
{
    {
        auto dialog = open();
        // Zero clients with a loaded status: this tells an empty shop from a list that has not
        // arrived yet.
        ASSERT_TRUE(waitForClients(*dialog, 0));
        EXPECT_EQ(dialog->stateText(), SelectClientDialog::kNoClients);
    }
    seedClients();
    auto dialog = open();
    ASSERT_TRUE(waitForClients(*dialog, 5));
    typeText(dialog->searchField(), u"لا أحد"_s);
    // Clients exist now, so the same empty list has to give the no-match text and not the
    // no-clients one.
    EXPECT_EQ(dialog->stateText(), SelectClientDialog::kNoMatch);

    dialog->searchField()->clear();
    typeText(dialog->searchField(), u"احمد"_s);
    ASSERT_EQ(dialog->listed().size(), 1);
    QWidget *inDebt = dialog->cardAt(0);
    EXPECT_EQ(labelText(inDebt, u"clientName"_s), u"👤 أحمد علي"_s);
    // The debt of 2500 is written whole, without decimals or a thousands separator.
    EXPECT_EQ(labelText(inDebt, u"clientDebt"_s), u"🚨 دين: 2500 د.ع"_s);
    EXPECT_EQ(labelText(inDebt, u"clientPhone"_s), u"📞 +964 770 123 4567"_s);

    dialog->searchField()->clear();
    typeText(dialog->searchField(), u"محل"_s);
    ASSERT_EQ(dialog->listed().size(), 1);
    QWidget *vip = dialog->cardAt(0);
    // The stored type name is not for reading: the card names it as the client screens do.
    EXPECT_EQ(labelText(vip, u"clientType"_s), u"🏷️ النوع: مميز"_s);
    // This client was seeded with the default debt of 0, which gets its own wording instead of an
    // amount of zero.
    EXPECT_EQ(labelText(vip, u"clientDebt"_s), u"✅ بدون دين"_s);
    EXPECT_FALSE(vip->findChild<QLabel *>(u"clientPhone"_s)) << "no phone, no phone line";
}

TEST_F(SelectClientDialogTest, APickIsChosenAndReturnedAndCancelChoosesNothing)
{
    seedClients();
    {
        auto dialog = open();
        ASSERT_TRUE(waitForClients(*dialog, 5));
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_FALSE(dialog->chosen());
        // Cancelling must leave the shared selection empty too, not just the dialog's own result.
        EXPECT_FALSE(container().read(selectedClientProvider)->value());
    }
    auto dialog = open();
    ASSERT_TRUE(waitForClients(*dialog, 5));
    typeText(dialog->searchField(), u"سعد"_s);
    ASSERT_EQ(dialog->listed().size(), 1);
    // The search has left one card, so index 0 is the client meant whatever the list's order.
    QTest::mouseClick(dialog->cardAt(0), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_TRUE(dialog->chosen());
    EXPECT_EQ(dialog->chosen()->name, u"سعد"_s);
    ASSERT_TRUE(container().read(selectedClientProvider)->value());
    // Names may repeat between clients, so the ids are compared to show that both places hold the
    // same one.
    EXPECT_EQ(container().read(selectedClientProvider)->value()->id, dialog->chosen()->id);
}

TEST_F(SelectClientDialogTest, ANewClientIsMadeChosenAndReturnedAndGoingBackKeepsThePicker)
{
    seedClients();
    auto dialog = open();
    ASSERT_TRUE(waitForClients(*dialog, 5));
    typeText(dialog->searchField(), u"جديد"_s);

    QTest::mouseClick(dialog->newClientButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog->clientForm());
    QTest::mouseClick(dialog->clientForm()->backButton(), Qt::LeftButton);
    // Lets the events queued by leaving the form run before the picker is looked at.
    drainEvents();
    EXPECT_TRUE(dialog->isVisible()) << "leaving the form without saving leaves the picker open";
    EXPECT_EQ(dialog->searchField()->text(), u"جديد"_s);
    EXPECT_FALSE(dialog->chosen());

    QTest::mouseClick(dialog->newClientButton(), Qt::LeftButton);
    // The form is fetched again after the second click, as the pointer from the first visit may
    // belong to a form that has been closed.
    AddEditClientScreen *form = dialog->clientForm();
    ASSERT_TRUE(form);
    typeText(form->nameField()->lineEdit(), u"زبون جديد"_s);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    // The save may finish after the click returns, so the test waits for the choice instead of
    // reading it straight away.
    ASSERT_TRUE(waitUntil([&] { return dialog->chosen().has_value(); }));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->chosen()->name, u"زبون جديد"_s);
    // Asserted because the repository lookup below dereferences the id.
    ASSERT_TRUE(dialog->chosen()->id);
    ASSERT_TRUE(container().read(selectedClientProvider)->value());
    EXPECT_EQ(container().read(selectedClientProvider)->value()->id, dialog->chosen()->id);
    EXPECT_TRUE(container().read(clientRepositoryProvider)->getClient(shopId, *dialog->chosen()->id))
        << "the new client is stored";
}

TEST_F(SelectClientDialogTest, TheCreditAndInstallmentPickersSayWhyAClientIsNeeded)
{
    seedClients();
    {
        auto dialog = open();
        EXPECT_EQ(dialog->titleLabel()->text(), u"اختر عميل"_s);
        // Without a credit or installment option there is no subtitle label at all: the getter
        // gives null, not a label with empty text.
        EXPECT_FALSE(dialog->subtitleLabel());
        ASSERT_TRUE(waitForClients(*dialog, 5));
        // A fixed size keeps the screenshot independent of the dialog's own size hint.
        dialog->resize(560, 620);
        screenshot(*dialog, u"select_client_dialog"_s);
    }
    // The amount is passed as text and must appear in the subtitle as given: 25000 stays 25000.
    auto credit = open(SelectClientOptions::forCredit(u"25000"_s));
    EXPECT_EQ(credit->titleLabel()->text(), u"اختر زبون للدين"_s);
    ASSERT_TRUE(credit->subtitleLabel());
    EXPECT_EQ(credit->subtitleLabel()->text(), u"سيتم إضافة 25000 د.ع لحساب الزبون كدين"_s);
    ASSERT_TRUE(waitForClients(*credit, 5));
    credit->resize(560, 620);
    screenshot(*credit, u"select_client_dialog_credit"_s);
    // Title and subtitle come from the options, so this dialog is read without waiting for its
    // clients.
    auto plan = open(SelectClientOptions::forInstallment(u"90000"_s));
    EXPECT_EQ(plan->titleLabel()->text(), u"اختر زبون للتقسيط"_s);
    EXPECT_EQ(plan->subtitleLabel()->text(), u"سيتم تقسيم 90000 د.ع على عدة أقساط"_s);
}

} // namespace
} // namespace norvale::test
