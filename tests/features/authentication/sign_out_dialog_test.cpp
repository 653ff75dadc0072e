// The sign-out of a till with records not yet in the cloud, end to end on one embedded cloud:
// the question with the count, the way to send them first, the second confirmation, and the
// records kept for the account that made them.

#include "../employees/shop_machine.h"

#include "shared/services/callable_function_helper.h"
#include "shared/services/callable_function_helper_provider.h"

#include "core/auth_gate/sync_shop_scope.h"
#include "core/sync/sync_components.h"
#include "core/sync/sync_queue.h"
#include "features/authentication/application/auth_controller.h"
#include "features/authentication/application/sign_out_check.h"
#include "features/authentication/presentation/sign_out_dialog.h"
#include "features/clients/data/client_repository.h"
#include "features/clients/domain/client.h"
#include "features/shop_setup/application/shop_controller.h"
#include "support/drive.h"
#include "features/clients/data/client_local_records.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kOwnerEmail = u"owner@shop.iq"_s;
const QString kOwnerPassword = u"Owner-pass1"_s;

class SignOutDialogTest : public ::testing::Test {
protected:
    // The backend functions of the machine's container, as the composition root gives them.
    void giveFunctions(ShopMachine &m)
    {
        m.container->overrideWithValue(callableFunctionHelperProvider,
                                       std::make_shared<CallableFunctionHelper>(CallableFunctionHelper::Setup{
                                           &m.client->auth(), &network, &clock, cloud.functionsBaseUrl()}));
    }
    void SetUp() override
    {
        giveFunctions(machine);
        ownerUid = norvale::waitFor(machine.client->auth().createUserWithEmailAndPassword(kOwnerEmail, kOwnerPassword)).user.uid;
        norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments({u"shops"_s, ownerUid}),
                                                     {{u"id"_s, ownerUid}, {u"ownerId"_s, ownerUid}, {u"name"_s, u"متجر النور"_s},
                                                      {u"businessType"_s, u"retail"_s}}));
        shop = machine.container->read(shopControllerProvider);
        components = machine.container->read(syncComponentsProvider);
        // As the application does: the engine sends only the signed-in account's shop.
        followSignedInShop(components->service(), *shop);
        ASSERT_TRUE(settles([&] { return shop->state().shop.has_value(); }));
        check = machine.container->read(signOutCheckProvider);
    }
    void TearDown() override
    {
        host.reset();
        drainEvents();
    }

    bool settles(const std::function<bool()> &done)
    {
        for (int round = 0; round < 600; ++round) {
            if (done())
                return true;
            clock.advance(std::chrono::milliseconds(100));
            drainEvents();
        }
        return done();
    }
    // Twelve new clients of the shop, stored here and queued for the cloud.
    void addTwelveClients()
    {
        auto clients = machine.container->read(clientRepositoryProvider);
        for (int i = 1; i <= 12; ++i)
            clients->addClient(Client(ownerUid, u"زبون %1"_s.arg(i), clock));
    }
    int cloudClients()
    {
        const CloudQuery query = CloudQuery::collection(CloudPath::fromSegments({u"shops"_s, ownerUid, u"clients"_s}));
        return static_cast<int>(norvale::waitFor(cloud.trustedDatabase().get(query)).size());
    }
    int queued() { return components->queue().size(); }
    bool signedIn() const { return machine.client->auth().currentUser().has_value(); }

    SignOutDialog *ask()
    {
        requestSignOut(*check, host.get());
        drainEvents();
        return host->findChild<SignOutDialog *>();
    }
    static void press(SignOutDialog *dialog, const QString &name)
    {
        auto *button = dialog->findChild<QPushButton *>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isVisible()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    TempDir folder;
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    EmbeddedCloud cloud{EmbeddedCloud::Options{folder.filePath(u"cloud"_s), &clock}};
    ShopMachine machine{cloud, clock};
    QNetworkAccessManager network;
    QString ownerUid;
    std::shared_ptr<ShopController> shop;
    std::shared_ptr<SyncComponents> components;
    std::shared_ptr<SignOutCheck> check;
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
};

TEST_F(SignOutDialogTest, WithNothingWaitingTheSignOutAsksNothing)
{
    ASSERT_TRUE(settles([&] { return queued() == 0; }));
    EXPECT_EQ(check->waitingRecords(), 0);
    EXPECT_EQ(ask(), nullptr);
    ASSERT_TRUE(settles([&] { return !signedIn(); }));
}

TEST_F(SignOutDialogTest, TwelveRecordsWaitAreKeptAtTheSignOutAndArriveOnceUnderTheirAccount)
{
    ASSERT_TRUE(settles([&] { return queued() == 0; }));
    machine.setOnline(false);
    addTwelveClients();
    ASSERT_EQ(check->waitingRecords(), 12);
    host->show();

    // The question with the count; cancelled, nothing changes.
    SignOutDialog *dialog = ask();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->waitingCount(), 12);
    EXPECT_TRUE(dialog->message().contains(SignOutDialog::waitingText(12))) << dialog->message().toStdString();
    // It says where the records are: waiting here, not yet in the cloud.
    auto *note = dialog->findChild<QLabel *>(u"signOutNote"_s);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), u"⚠️ عندك 12 عملية ما انرفعت للسحابة بعد — تنرفع لمّا تسجّل دخول بهذا الحساب على هذا الجهاز."_s);
    press(dialog, u"signOutCancel"_s);
    ASSERT_TRUE(settles([&] { return host->findChild<SignOutDialog *>() == nullptr; }));
    EXPECT_TRUE(signedIn());
    EXPECT_EQ(queued(), 12);

    // Offline, the first "تسجيل الخروج" only asks again; the second confirmation signs out.
    dialog = ask();
    ASSERT_NE(dialog, nullptr);
    press(dialog, u"signOutProceed"_s);
    EXPECT_TRUE(dialog->isConfirming());
    drainEvents();
    EXPECT_TRUE(signedIn()) << "one press is not a sign-out";
    press(dialog, u"signOutConfirm"_s);
    ASSERT_TRUE(settles([&] { return !signedIn(); }));
    EXPECT_EQ(queued(), 12) << "the sign-out never deletes the queue";
    EXPECT_EQ(ClientLocalRecords(*machine.local).getAllClients(ownerUid).size(), 12) << "the box with unsent records is kept";

    // Another account signs in meanwhile, online: none of them goes out under it.
    machine.setOnline(true);
    auto controller = machine.container->read(authControllerProvider);
    norvale::waitFor(machine.client->auth().createUserWithEmailAndPassword(u"other@shop.iq"_s, u"Other-pass1"_s));
    settles([] { return false; });
    EXPECT_EQ(queued(), 12);
    EXPECT_EQ(cloudClients(), 0);
    machine.run(controller->signOut());

    // The account that made them signs in again: all twelve arrive, once.
    machine.run(controller->signInWithEmailAndPassword(kOwnerEmail, kOwnerPassword));
    ASSERT_EQ(controller->state().status, AuthController::Status::idle);
    ASSERT_TRUE(settles([&] { return queued() == 0; })) << queued() << " still queued";
    EXPECT_EQ(cloudClients(), 12);
    EXPECT_EQ(check->waitingRecords(), 0) << "no dead letter either";
}

TEST_F(SignOutDialogTest, SendingFirstEmptiesTheQueueThenSignsOut)
{
    ASSERT_TRUE(settles([&] { return queued() == 0; }));
    // The cloud out of reach while the connection itself is up: the records stay queued.
    machine.client->setOffline(true);
    addTwelveClients();
    settles([] { return false; });
    ASSERT_EQ(check->waitingRecords(), 12);
    machine.client->setOffline(false);
    host->show();

    SignOutDialog *dialog = ask();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->waitingCount(), 12);
    press(dialog, u"signOutSend"_s);
    ASSERT_TRUE(settles([&] { return !signedIn(); }));
    EXPECT_EQ(queued(), 0);
    EXPECT_EQ(cloudClients(), 12);
}

} // namespace
} // namespace norvale::test
