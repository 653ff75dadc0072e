// The deletion page: when its button wakes, what it sends, what each answer shows, and after a
// full deletion the shop's unsent records dropped on this machine before the sign-out.

#include "features/settings/presentation/delete_account_screen.h"

#include "core/cloud/cloud_functions.h"
#include "core/sync/sync_service.h"
#include "features/settings/settings_shop_fixture.h"
#include "shared/widgets/kit_message_dialog.h"

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// All lower case, so the tests can type it with capitals and still expect a match.
const QString kEmail = u"owner@shop.iq"_s;

// Each service the page calls leaves a trace in a list or counter. Dropping and clearing also do
// their real work on the machine, so both the order of the steps and their effect can be checked.
class DeleteAccountScreenTest : public SettingsShopFixture {
protected:
    // Starts the shop itself, so a test calls it once and before anything that needs the shop.
    DeleteAccountScreen *open()
    {
        startShop();
        DeleteAccountScreen::Services s;
        s.userEmail = [] { return kEmail; };
        // Read from the controller at the moment the page asks. It reaches into the shop without a
        // check, so a shop must be loaded by then.
        s.shopId = [this]() -> std::optional<QString> { return controller->state().shop->id; };
        s.callFunction = [this](QString name, QVariant data, std::chrono::milliseconds timeout) {
            return fake(std::move(name), std::move(data), timeout);
        };
        s.dropShopRecords = [this](const QString &shopId) {
            dropped.append(shopId);
            pc.machine.sync->dropShopRecords(shopId);
        };
        s.clearLocalData = [this]() -> QCoro::Task<void> {
            // Notes how many drops had happened by now: 1 means the records went first, 0 would
            // mean that clearing came too early. signOutsAfterDrop works the same way.
            clearedAfterDrop.append(dropped.size());
            co_await pc.machine.local->clearAllShopData();
        };
        s.signOut = [this]() -> QCoro::Task<void> {
            signOutsAfterDrop.append(dropped.size());
            co_return;
        };
        s.backToStart = [this] { ++backToStart; };
        screen = new DeleteAccountScreen(std::move(s));
        show(screen);
        return screen;
    }

    // The arguments are taken by value, so they stay alive in the coroutine whatever the caller
    // does. The request is noted before the throw, so failed calls count too. A set error wins
    // over answer.
    QCoro::Task<QVariant> fake(QString name, QVariant data, std::chrono::milliseconds timeout)
    {
        requests.append({name, data.toMap(), timeout});
        if (error)
            throw *error;
        co_return QVariant(answer);
    }

    // Meets the three conditions for the delete button at once. A test passes its own text to try
    // another spelling of the email.
    void makeReady(const QString &typed = kEmail)
    {
        screen->chooseReason(u"too_hard"_s);
        screen->confirmBox()->setChecked(true);
        screen->emailField()->setText(typed);
    }

    struct Request {
        QString name;
        QVariantMap data;
        std::chrono::milliseconds timeout;
    };

    DeleteAccountScreen *screen = nullptr;
    QList<Request> requests;
    // The default is a full deletion. Tests of other outcomes replace it or set error.
    QVariantMap answer{{u"ok"_s, true}, {u"deletedDocCount"_s, 4}};
    std::optional<FunctionsError> error;
    QStringList dropped;
    QList<int> signOutsAfterDrop;
    QList<int> clearedAfterDrop;
    int backToStart = 0;
};

// Changes one condition at a time with the other two met, so each is shown to be needed both for
// waking the button and for keeping it awake.
TEST_F(DeleteAccountScreenTest, TheButtonWakesOnlyWithAReasonTheTickAndTheEmail)
{
    open();
    shoot(u"delete_account_empty_wide"_s, 1280);
    shoot(u"delete_account_empty_narrow"_s, 390);
    EXPECT_FALSE(screen->deleteButton()->isEnabled());
    // Typed before the reason: still asleep.
    screen->emailField()->setText(u"  OWNER@Shop.IQ "_s);
    screen->confirmBox()->setChecked(true);
    EXPECT_FALSE(screen->deleteButton()->isEnabled());
    // The reason comes last here, so the button has to be checked again on this change too, not
    // only on typing or ticking.
    screen->chooseReason(u"other"_s);
    EXPECT_TRUE(screen->deleteButton()->isEnabled()) << "capitals and blanks around still match";
    EXPECT_TRUE(screen->detailsField()->isVisible());
    shoot(u"delete_account_ready_wide"_s, 1280);
    shoot(u"delete_account_ready_narrow"_s, 390);
    screen->confirmBox()->setChecked(false);
    EXPECT_FALSE(screen->deleteButton()->isEnabled());
    screen->confirmBox()->setChecked(true);
    // Differs from the right address only in its ending, so a match on the first part is not
    // enough.
    screen->emailField()->setText(u"owner@shop.com"_s);
    EXPECT_FALSE(screen->deleteButton()->isEnabled());
    // The chosen chip stays chosen when tapped again.
    screen->reasonChip(u"other"_s)->click();
    EXPECT_EQ(screen->reason(), u"other"_s);
    EXPECT_TRUE(screen->reasonChip(u"other"_s)->isChecked());
    EXPECT_EQ(DeleteAccountScreen::reasons().size(), 7);
}

// One page goes through every row in turn, which also shows that a refused attempt leaves it ready
// for the next one.
TEST_F(DeleteAccountScreenTest, TheRequestAndTheAnswersThatDoNotDelete)
{
    struct Case {
        const char *name;
        QVariantMap answer;
        std::optional<FunctionsError> error;
        QString message;
    };
    // A message in the answer wins over the page's own text for a partial deletion. The text
    // "true" does not count as success, only a boolean does. One code is spelled in capitals with
    // an underscore, the others in lower case with dashes, and both forms must find their message.
    const QList<Case> cases{
        {"partial without a message", {{u"ok"_s, false}, {u"partial"_s, true}}, std::nullopt, u"تعذّر حذف الحساب كاملاً."_s},
        {"partial with a message", {{u"ok"_s, false}, {u"partial"_s, true}, {u"message"_s, u"بقيت الصور"_s}}, std::nullopt,
         u"بقيت الصور"_s},
        {"not partial", {{u"ok"_s, false}, {u"partial"_s, false}}, std::nullopt, u"تعذّر حذف الحساب."_s},
        {"ok as text", {{u"ok"_s, u"true"_s}}, std::nullopt, u"تعذّر حذف الحساب."_s},
        {"resource-exhausted", {}, FunctionsError(u"resource-exhausted"_s, u"too big"_s),
         u"المتجر يحتوي بيانات كثيرة جدًا. يرجى التواصل مع الدعم."_s},
        {"permission-denied", {}, FunctionsError(u"PERMISSION_DENIED"_s, u"no"_s), u"لا يمكنك حذف هذا الحساب — الصلاحيات غير كافية."_s},
        {"unauthenticated", {}, FunctionsError(u"unauthenticated"_s, u"no"_s), u"يرجى تسجيل الدخول مجددًا وإعادة المحاولة."_s},
        {"another code", {}, FunctionsError(u"internal"_s, u"boom"_s), u"تعذّر تنفيذ العملية. يرجى المحاولة لاحقًا."_s},
    };
    open();
    makeReady();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answer = c.answer;
        error = c.error;
        // Emptied for each row, so the size check counts this row's request alone.
        requests.clear();
        // Nothing but blanks, which must be sent as an empty reasonText.
        screen->detailsField()->setPlainText(u"   "_s);
        screen->deleteButton()->click();
        settle();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].name, u"deleteUserAccount"_s);
        EXPECT_EQ(requests[0].data, (QVariantMap{{u"shopId"_s, kOwner}, {u"reason"_s, u"too_hard"_s}, {u"reasonText"_s, u""_s}}));
        EXPECT_EQ(requests[0].timeout, std::chrono::milliseconds(60'000));
        EXPECT_EQ(screen->message(), c.message);
        EXPECT_FALSE(screen->isDeleting());
        EXPECT_TRUE(screen->deleteButton()->isEnabled()) << "the owner can try again";
        // Without a full deletion the local side stays whole: no records dropped, no sign-out,
        // nothing cleared, and the shop still stored.
        EXPECT_TRUE(dropped.isEmpty());
        EXPECT_TRUE(signOutsAfterDrop.isEmpty());
        EXPECT_TRUE(clearedAfterDrop.isEmpty());
        EXPECT_TRUE(pc.machine.local->getShop(kOwner).has_value());
    }
    shoot(u"delete_account_failed_wide"_s, 1280);
    shoot(u"delete_account_failed_narrow"_s, 390);
}

TEST_F(DeleteAccountScreenTest, AFullDeletionDropsTheShopsRecordsThenSignsOut)
{
    open();
    // Records of this shop waiting on this machine, one set aside, and one of another shop.
    pc.machine.setOnline(false);
    // Made offline, so the change waits in the queue instead of being sent.
    ASSERT_TRUE(norvale::waitFor(controller->setAllowNegativeStock(true)));
    SyncTransaction other;
    other.id = u"other-1"_s;
    other.shopId = u"shop-b"_s;
    other.collection = u"products"_s;
    other.operationName = u"add"_s;
    other.operation = SyncOperation::add;
    pc.machine.queue->add(other);
    const QList<SyncTransaction> queued = pc.queued();
    // At least the setting just changed and the other shop's record. With fewer, the checks after
    // the deletion would have nothing to show.
    ASSERT_GE(queued.size(), 2);
    for (const SyncTransaction &t : queued) {
        if (t.shopId == kOwner) {
            // Moves only the first record of this shop, so the deletion has to empty the set-aside
            // list as well as the queue.
            pc.machine.deadLetters->moveToDeadLetters(t, u"test"_s);
            break;
        }
    }
    // A second change after the move puts a record of this shop back in the queue.
    ASSERT_TRUE(norvale::waitFor(controller->setAllowNegativeStock(false)));
    makeReady(u"Owner@Shop.iq"_s);
    screen->detailsField()->setPlainText(u"  ما احتاجه  "_s);
    screen->deleteButton()->click();
    settle();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].data.value(u"reasonText"_s), QVariant(u"ما احتاجه"_s));
    EXPECT_EQ(dropped, QStringList{kOwner});
    // The 1 is the number of drops already made when the sign-out ran.
    EXPECT_EQ(signOutsAfterDrop, QList<int>{1}) << "the records go before the sign-out";
    EXPECT_EQ(clearedAfterDrop, QList<int>{1});
    EXPECT_FALSE(pc.machine.local->getShop(kOwner).has_value()) << "the shop's boxes are empty";
    for (const SyncTransaction &t : pc.queued())
        EXPECT_NE(t.shopId, kOwner) << t.id.toStdString();
    // What is left is the record of shop-b, so the drop goes by shop id and does not empty the
    // whole queue.
    EXPECT_EQ(pc.queued().size(), 1) << "another shop's record stays";
    for (const QVariantMap &letter : pc.machine.deadLetters->deadLetters())
        EXPECT_NE(letter.value(u"shopId"_s).toString(), kOwner);
    auto *done = window->findChild<KitMessageDialog *>(u"deleteDoneDialog"_s);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->windowTitle(), u"تم حذف الحساب"_s);
    EXPECT_EQ(done->text(), u"تم حذف حسابك وجميع بيانات متجرك. شكرًا لاستخدامك Norvale."_s);
    // The page stays in its deleting state while the closing dialog is open, so the button cannot
    // send a second request.
    EXPECT_TRUE(screen->isDeleting());
    EXPECT_FALSE(screen->deleteButton()->isEnabled());
    done->buttons().first()->click();
    settle();
    EXPECT_EQ(backToStart, 1);
    // A pass online now writes nothing of the deleted shop.
    pc.machine.setOnline(true);
    pc.machine.settle();
    // The fake function deletes nothing in the cloud, so the shop's document can still be read
    // here. The setting was changed twice offline, and finding its field would mean that a
    // leftover record was sent.
    EXPECT_FALSE(norvale::waitFor(cloud.trusted().get(CloudPath::parse(QString(u"shops/"_s + kOwner))))
                     .data()->contains(u"allowNegativeStock"_s));
}

} // namespace
} // namespace norvale::test
