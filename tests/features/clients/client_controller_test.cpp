// The client controller and the client lists on the embedded backend: the current shop's
// operations, the cap of a payment at the debt, who may delete, and the search by name and phone.

#include "features/clients/client_till.h"

#include "core/base/app_error.h"
#include "features/clients/application/client_controller.h"
#include "features/clients/application/client_providers.h"
#include "shared/features/access_sources.h"
#include "features/clients/data/client_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Exercises the controller and the live client lists over an offline till. Tests seed clients
// straight into the local records, which queues nothing for sync, then call the controller and
// check both the stored record and the sync queue. The shop list follows the shop source, the
// filtered list combines it with the search text, and the controller can tell the shop list to
// rebuild. Stored changes reach the lists through streams, so a test lets the till go idle before
// it reads them.
const QString kShop = u"owner1"_s;

// An empty result means that no AppError was thrown. Any other exception passes through and fails
// the test instead of being taken for a refusal.
QString messageOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const AppError &e) {
        return e.message();
    }
    return {};
}

// Sorted so that the checks don't depend on the order of the list. Latin letters sort ahead of
// Arabic ones, which is why "Ahmed" comes first in the expected names.
QStringList namesOf(const QList<Client> &clients)
{
    QStringList names;
    for (const Client &c : clients)
        names.append(c.name);
    names.sort();
    return names;
}

class ClientControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<ClientTill>(cloud, kShop);
        till->machine.setOnline(false);
        // A pointer without ownership: the repository belongs to the till, which is declared
        // earlier and so outlives it.
        repository = std::shared_ptr<ClientRepository>(std::shared_ptr<void>(), &till->clients);
        // The stream is requested for whichever shop id the list passes in, so a change of shop
        // leads to another stream.
        base = std::make_shared<ShopClientsList>(
            &shop, [this](const QString &shopId) { return repository->getClientsStream(shopId); });
        filtered = std::make_shared<FilteredClients>(base, query);
        // The account is read through the lambda at each call, so a test can replace `account`
        // after the controller is built. The last callback lets the controller have the shop list
        // rebuilt.
        controller = std::make_unique<ClientController>(ClientController::Services{
            repository, &shop, &employee, [this] { return account; }, [this] { base->rebuild(); }});
    }

    // Counts the changes waiting for sync. Comparing it before and after a call shows whether a
    // refused operation left anything behind.
    int queued() { return till->machine.queue->size(); }

    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<ClientTill> till;
    std::shared_ptr<ClientRepository> repository;
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {}})};
    // No employee record, while the account below has the shop's id: by default the tests act as
    // the owner.
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    std::optional<ClientController::Account> account = ClientController::Account{kShop, u"أم علي"_s};
    std::shared_ptr<ClientSearchQuery> query = std::make_shared<ClientSearchQuery>();
    std::shared_ptr<ShopClientsList> base;
    std::shared_ptr<FilteredClients> filtered;
    std::unique_ptr<ClientController> controller;
};

TEST_F(ClientControllerTest, WithoutALoadedShopEveryOperationFailsAndNothingIsWritten)
{
    ClientLocalRecords(*till->machine.local).saveClient(kShop, clientOf(kShop, u"c1"_s, u"أحمد"_s, 5000));
    // Loading, failed and absent are treated alike: none of them gives a shop id to write under.
    for (const ShopState &state : {ShopState::loading(), ShopState::failed(), ShopState::none()}) {
        shop.setShopState(state);
        EXPECT_EQ(messageOf([&] { controller->addClient(Client(kShop, u"سارة"_s)); }), ClientController::kNoShop);
        EXPECT_EQ(messageOf([&] { controller->updateClient(clientOf(kShop, u"c1"_s, u"أحمد"_s, 0)); }),
                  ClientController::kNoShop);
        // deleteClient and recordPayment need the till to run them to their end, and that happens
        // inside messageOf so that their error is caught there.
        EXPECT_EQ(messageOf([&] { till->run(controller->deleteClient(u"c1"_s)); }), ClientController::kNoShop);
        EXPECT_EQ(messageOf([&] { till->run(controller->recordPayment(u"c1"_s, std::nullopt, 1000)); }),
                  ClientController::kNoShop);
    }
    EXPECT_EQ(queued(), 0);
    // The seeded debt is untouched, so the refused payment changed nothing locally either.
    EXPECT_EQ(till->debt(u"c1"_s), 5000);
}

TEST_F(ClientControllerTest, TheCurrentShopIsTheOnlyOneAClientIsStoredOrEditedIn)
{
    // The client names shop2, but adding overrides that with the current shop. An edit with a
    // foreign shop id is refused instead, as shown below.
    const std::optional<QString> id = controller->addClient(Client(u"shop2"_s, u"سارة"_s));
    ASSERT_TRUE(id);
    ASSERT_TRUE(till->local(*id));
    EXPECT_EQ(till->local(*id)->shopId, kShop);
    EXPECT_FALSE(ClientLocalRecords(*till->machine.local).getClient(u"shop2"_s, *id));

    // The add has already queued something, so the refused edit is measured against this count and
    // not against zero.
    const int before = queued();
    Client foreign = *till->local(*id);
    foreign.shopId = u"shop2"_s;
    foreign.name = u"غيره"_s;
    EXPECT_EQ(messageOf([&] { controller->updateClient(foreign); }), ClientController::kOtherShop);
    EXPECT_EQ(queued(), before);
    EXPECT_EQ(till->local(*id)->name, u"سارة"_s);
    // Another shop's client can't be paid for here either: this shop holds no such client.
    ClientLocalRecords(*till->machine.local).saveClient(u"shop2"_s, clientOf(u"shop2"_s, u"x1"_s, u"بعيد"_s, 9000));
    EXPECT_EQ(messageOf([&] { till->run(controller->recordPayment(u"x1"_s, std::nullopt, 1000)); }),
              u"Client not found: x1"_s);
    EXPECT_EQ(ClientLocalRecords(*till->machine.local).getClient(u"shop2"_s, u"x1"_s)->debtInPrimaryCurrency, 9000);
}

TEST_F(ClientControllerTest, OnlyTheOwnerOrAManagerDeletesAClient)
{
    struct Row {
        const char *name;
        EmployeeState employee;
        QString account;
        bool allowed;
    };
    // The first three rows use the owner's id and are still refused: an employee record, or one
    // not yet known, decides before ownership does. Ownership counts only when there is surely no
    // record. The role is compared without regard to case.
    const Row rows[] = {
        {"a cashier", EmployeeState::withRole(u"cashier"_s), kShop, false},
        {"the record still loading", EmployeeState::loading(), kShop, false},
        {"the record failed to load", EmployeeState::failed(), kShop, false},
        {"an account without record that owns nothing", EmployeeState::noRecord(), u"someone"_s, false},
        {"a manager in any case", EmployeeState::withRole(u"MANAGER"_s), u"someone"_s, true},
        {"the shop's owner without record", EmployeeState::noRecord(), kShop, true},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new id for each row, so that a client deleted or kept by one row can't affect the
        // next.
        const QString id = u"c"_s + QString::number(++n);
        ClientLocalRecords(*till->machine.local).saveClient(kShop, clientOf(kShop, id, u"زبون"_s, 0));
        employee.setEmployeeState(row.employee);
        account = ClientController::Account{row.account, {}};
        // Taken per row because the allowed deletions add to the queue.
        const int before = queued();
        const QString message = messageOf([&] { till->run(controller->deleteClient(id)); });
        if (row.allowed) {
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
            EXPECT_FALSE(till->local(id));
            // Gone locally at once, while the deletion itself waits in the queue for the cloud.
            EXPECT_EQ(till->queuedById(id)->operation, SyncOperation::delete_);
        } else {
            EXPECT_EQ(message, ClientController::kNotAllowedToDelete);
            EXPECT_TRUE(till->local(id));
            EXPECT_EQ(queued(), before);
        }
    }
}

TEST_F(ClientControllerTest, APaymentIsCappedAtTheStoredDebtAndBookedByTheAccountsName)
{
    till->run(till->cash.openSession(kShop, kShop, 0));
    ClientLocalRecords(*till->machine.local).saveClient(kShop, clientOf(kShop, u"c1"_s, u"أحمد"_s, 50000));
    // Of the 80000 offered only the 50000 owed is taken, and the amount returned is the one
    // booked, not the one asked for.
    EXPECT_EQ(till->run(controller->recordPayment(u"c1"_s, std::nullopt, 80000)), 50000);
    EXPECT_EQ(till->debt(u"c1"_s), 0);
    QString paymentId;
    // The payment's id is generated, so it is found through the client's payments collection.
    for (const SyncTransaction &t : till->queued()) {
        if (t.collection == u"clients/c1/payments"_s)
            paymentId = t.targetDocumentId();
    }
    ASSERT_FALSE(paymentId.isEmpty());
    const SyncTransaction document = *till->queuedById(paymentId);
    EXPECT_EQ(document.data.value(u"amountInPrimaryCurrency"_s).toDouble(), 50000);
    EXPECT_EQ(document.data.value(u"employeeName"_s).toString(), u"أم علي"_s);
    // A payment queues a second document, its id derived from the payment's, that holds the change
    // to the debt as a negative amount and not the remaining balance.
    EXPECT_EQ(till->queuedById(paymentId + u"_debt_pay"_s)->data.value(u"debtInPrimaryCurrency"_s).toMap().value(u"value"_s),
              -50000.0);

    // With no debt left, nothing is owed: the repository's own refusal.
    EXPECT_EQ(messageOf([&] { till->run(controller->recordPayment(u"c1"_s, std::nullopt, 1000)); }),
              ClientRepository::kNothingOwed);

    // An account without a display name books as "موظف".
    ClientLocalRecords(*till->machine.local).saveClient(kShop, clientOf(kShop, u"c2"_s, u"سارة"_s, 3000));
    account = ClientController::Account{kShop, {}};
    // Below the debt of 3000, so the cap does not apply and the full 1000 is booked.
    EXPECT_EQ(till->run(controller->recordPayment(u"c2"_s, u"نقداً"_s, 1000)), 1000);
    bool found = false;
    for (const SyncTransaction &t : till->queued()) {
        if (t.collection == u"clients/c2/payments"_s) {
            EXPECT_EQ(t.data.value(u"employeeName"_s).toString(), u"موظف"_s);
            EXPECT_EQ(t.data.value(u"notes"_s).toString(), u"نقداً"_s);
            found = true;
        }
    }
    // Without this the test would pass even if no payment had been queued, as the checks in the
    // loop would never run.
    EXPECT_TRUE(found);
}

TEST_F(ClientControllerTest, TheSearchFindsClientsByNameOrByThePhonesKey)
{
    // The four phones cover a canonical number, none at all, a local number with a leading 0 and
    // spaces, and a foreign one with punctuation.
    ClientLocalRecords(*till->machine.local).saveClient(kShop, clientOf(kShop, u"a"_s, u"زبون أحمد"_s, 0, u"7701234567"_s));
    ClientLocalRecords(*till->machine.local).saveClient(kShop, clientOf(kShop, u"b"_s, u"زبون سارة"_s, 0));
    ClientLocalRecords(*till->machine.local).saveClient(kShop, clientOf(kShop, u"c"_s, u"علي"_s, 0, u"0771 999 8888"_s));
    ClientLocalRecords(*till->machine.local).saveClient(kShop, clientOf(kShop, u"d"_s, u"Ahmed"_s, 0, u"+1 (555) 123"_s));
    // Lets the stream deliver the seeded clients; the filter has nothing to work on before that.
    till->idle();
    ASSERT_EQ(filtered->state().status, LoadStatus::loaded);
    ASSERT_EQ(filtered->state().clients.size(), 4);

    struct Row {
        QString text;
        QStringList found;
    };
    // Outer spaces and case are ignored in names. For phones, "123" is found in both 7701234567
    // and 1555123, the digits of the foreign number.
    const Row rows[] = {
        {u""_s, {u"Ahmed"_s, u"زبون أحمد"_s, u"زبون سارة"_s, u"علي"_s}},
        {u"  زبون  "_s, {u"زبون أحمد"_s, u"زبون سارة"_s}},
        {u"AHM"_s, {u"Ahmed"_s}},
        // Both give the canonical 7701234567.
        {u"0770 123 4567"_s, {u"زبون أحمد"_s}},
        // No canonical form: the digits, contained in the client's key.
        {u"770"_s, {u"زبون أحمد"_s}},
        {u"999"_s, {u"علي"_s}},
        // The client's key has no leading 0.
        {u"0770"_s, {}},
        // A number that is no Iraqi mobile is matched by its digits; a client without phone never.
        {u"555"_s, {u"Ahmed"_s}},
        {u"123"_s, {u"Ahmed"_s, u"زبون أحمد"_s}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        // No idle is needed here: a new text filters the clients already loaded, and the result
        // can be read straight away.
        query->setText(row.text);
        EXPECT_EQ(filtered->state().status, LoadStatus::loaded);
        EXPECT_EQ(namesOf(filtered->state().clients), row.found);
    }

    // A changed phone is searched under its new key.
    query->setText(u"999"_s);
    // The key goes from 7719998888 to 7801112222. The query still says 999, so the list must drop
    // the client because the record changed, not the text.
    ClientLocalRecords(*till->machine.local).saveClient(kShop, clientOf(kShop, u"c"_s, u"علي"_s, 0, u"07801112222"_s));
    till->idle();
    EXPECT_TRUE(filtered->state().clients.isEmpty());
    query->setText(u"780"_s);
    EXPECT_EQ(namesOf(filtered->state().clients), QStringList{u"علي"_s});
}

TEST_F(ClientControllerTest, TheListsFollowTheShopAndADeletionRebuildsTheList)
{
    ClientLocalRecords(*till->machine.local).saveClient(kShop, clientOf(kShop, u"c1"_s, u"أحمد"_s, 2000));
    ClientLocalRecords(*till->machine.local).saveClient(kShop, clientOf(kShop, u"c2"_s, u"سارة"_s, 0));
    // Watches a single client by id and follows the same shop source as the lists.
    ClientWatch one(u"c1"_s, &shop, [this](const QString &shopId, const QString &id) {
        return repository->getClientStream(shopId, id);
    });
    till->idle();
    EXPECT_EQ(namesOf(filtered->state().clients), (QStringList{u"أحمد"_s, u"سارة"_s}));
    ASSERT_TRUE(one.client());
    EXPECT_EQ(one.client()->debtInPrimaryCurrency, 2000);

    // Adds the 500 left owing on this sale to the 2000 already owed, and the watch has to show
    // 2500 without being asked again.
    till->clients.recordSaleTransaction(u"c1"_s, u"s1"_s, kShop, 0, 500, 500);
    till->idle();
    ASSERT_TRUE(one.client());
    EXPECT_EQ(one.client()->debtInPrimaryCurrency, 2500);

    till->run(controller->deleteClient(u"c2"_s));
    till->idle();
    EXPECT_EQ(namesOf(filtered->state().clients), QStringList{u"أحمد"_s});

    // Without a shop: an empty list, and no client.
    shop.setShopState(ShopState::loading());
    till->idle();
    // A shop that is still loading gives a loaded but empty list, so whoever shows it sees no
    // clients rather than a wait or the previous shop's names.
    EXPECT_EQ(filtered->state().status, LoadStatus::loaded);
    EXPECT_TRUE(filtered->state().clients.isEmpty());
    EXPECT_FALSE(one.client());
}

} // namespace
} // namespace norvale::test
