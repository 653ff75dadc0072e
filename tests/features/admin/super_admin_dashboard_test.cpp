/*
 * Drives the administrator's dashboard and its dialogs as a user would, by typing, clicking and
 * reading labels. Data is seeded, or the connection taken offline, before open(), because opening
 * the dashboard is what loads it. Later effects are awaited with settle() or waitUntil(), while
 * timed behaviour depends on moving the test clock by hand. Results are read from widgets, from
 * the toast and, for broadcasts, from the stored documents. Several tests also take screenshots.
 */
#include "admin_screen_fixture.h"

#include "features/admin/presentation/admin_list_dialogs.h"
#include "features/admin/presentation/broadcast_dialog.h"
#include "features/admin/presentation/shop_card.h"
#include "features/admin/presentation/shop_card_list.h"
#include "features/admin/presentation/type_chip.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace norvale;
using namespace norvale::test;

namespace {

class SuperAdminDashboardTest : public AdminScreenFixture {
protected:
    // The ages 300, 200 and 100 give the order tea2, tea1, abc123xyz, newest first. "tea house"
    // and "teahouse" differ by one space so that a search can tell them apart. The shops also vary
    // in when they were last seen: a minute ago, two hours ago, and no value at all.
    void seedShops()
    {
        seedShop(u"abc123xyz"_s, u"corner shop"_s, 300, {{u"email"_s, u"corner@shop.iq"_s}, {u"city"_s, u"بغداد"_s},
                                                         {u"phone1"_s, u"07701234567"_s}, {u"businessType"_s, u"grocery"_s}});
        seedShop(u"tea1"_s, u"tea house"_s, 200, {{u"lastSeen"_s, QVariant::fromValue(clock.now().addSeconds(-60))}});
        seedShop(u"tea2"_s, u"teahouse"_s, 100, {{u"lastSeen"_s, QVariant::fromValue(clock.now().addSeconds(-7200))}});
        // Gives one shop a current crash, so the list holds a shop with a problem beside shops
        // without one.
        seed(u"shops/tea2/app_logs/c1", {{u"type"_s, u"crash"_s}, {u"message"_s, u"boom"_s}, {u"timestamp"_s, QVariant::fromValue(clock.now())}});
    }

    // Counts stored broadcasts through the trusted database and not through the dashboard, so a
    // test sees what was really written.
    int broadcasts()
    {
        return int(norvale::waitFor(cloud.trustedDatabase().get(CloudQuery::collection(u"admin_broadcasts"))).docs().size());
    }
};

TEST_F(SuperAdminDashboardTest, TheSearchMatchesAsTypedAndTheFigureCountsEveryShop)
{
    seedShops();
    open();
    EXPECT_EQ(dashboard->totalLabel()->text(), u"3"_s);
    EXPECT_EQ(dashboard->heading()->text(), u"المتاجر (3)"_s);
    struct Case {
        QString search;
        QStringList ids;
    };
    // Matching ignores case and looks inside the name, the id and the email: "123X" finds
    // abc123xyz. The text is not trimmed, so " house" with its space finds "tea house" but not
    // "teahouse", while "house" finds both. An empty search brings back the whole list.
    const Case cases[] = {
        {u"CORNER"_s, {u"abc123xyz"_s}},
        {u"123X"_s, {u"abc123xyz"_s}},
        {u"CORNER@SHOP"_s, {u"abc123xyz"_s}},
        {u" house"_s, {u"tea1"_s}},
        {u"house"_s, {u"tea2"_s, u"tea1"_s}},
        {u"nothing"_s, {}},
        {QString(), {u"tea2"_s, u"tea1"_s, u"abc123xyz"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        search(c.search);
        QStringList ids;
        for (const AdminShopSummary &s : dashboard->shopList()->shops())
            ids.append(s.id);
        EXPECT_EQ(ids, c.ids);
        // The heading counts the matches while the total above it stays at 3, so a search must not
        // touch the total.
        EXPECT_EQ(dashboard->heading()->text(), u"المتاجر (%1)"_s.arg(c.ids.size()));
        EXPECT_EQ(dashboard->totalLabel()->text(), u"3"_s);
    }
}

TEST_F(SuperAdminDashboardTest, FiveQuickKeystrokesRebuildTheListOnceAfter300Milliseconds)
{
    seedShops();
    open();
    // The count is taken after opening, as building the list for the first load may already have
    // raised it.
    const int before = dashboard->listRebuilds();
    dashboard->searchField()->setFocus();
    // Each key restarts the 300 ms wait. The loop lasts 500 ms, so a timer that ran on from the
    // first key would have fired inside it.
    for (const QChar key : u"house"_s) {
        QTest::keyClicks(dashboard->searchField(), QString(key));
        clock.advance(std::chrono::milliseconds(100));
        drainEvents();
    }
    EXPECT_EQ(dashboard->listRebuilds(), before);
    // The loop already let 100 ms pass after the last key, and 199 more make 299, one short of the
    // limit. The next single millisecond reaches 300 and triggers the rebuild.
    clock.advance(std::chrono::milliseconds(199));
    drainEvents();
    EXPECT_EQ(dashboard->listRebuilds(), before);
    clock.advance(std::chrono::milliseconds(1));
    drainEvents();
    EXPECT_EQ(dashboard->listRebuilds(), before + 1);
    EXPECT_EQ(dashboard->appliedSearch(), u"house"_s);
    // Two further seconds without typing must not bring a second rebuild.
    clock.advance(std::chrono::seconds(2));
    drainEvents();
    EXPECT_EQ(dashboard->listRebuilds(), before + 1);
}

TEST_F(SuperAdminDashboardTest, AMessageToAllNeedsATitleAndOnePressSendsOne)
{
    open();
    dashboard->broadcastButton()->click();
    // The this-> is needed because the new variable shares the method's name, which already means
    // the variable inside its own initializer.
    auto *dialog = this->dialog<BroadcastDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->selectedType(), u"announcement"_s);
    // Three spaces count as no title: the dialog stays open and nothing is stored.
    QTest::keyClicks(dialog->titleField(), u"   "_s);
    dialog->sendButton()->click();
    settle();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(broadcasts(), 0);

    // The spaces around the title are there on purpose, as the stored title is expected without
    // them.
    dialog->titleField()->setText(u"  تحديث جديد "_s);
    dialog->chips()[2]->click();
    EXPECT_EQ(dialog->selectedType(), u"update"_s);
    dialog->sendButton()->click();
    // Sending finishes some time after the click, so the test waits for the stored document before
    // it looks at the dialog and the toast.
    ASSERT_TRUE(waitUntil([&] { return broadcasts() == 1; }));
    settle();
    EXPECT_EQ(dashboard->openDialog(), nullptr);
    const QVariantMap sent = *norvale::waitFor(cloud.trustedDatabase().get(CloudQuery::collection(u"admin_broadcasts"))).docs().first().data();
    EXPECT_EQ(sent.value(u"title"_s), u"تحديث جديد"_s);
    EXPECT_EQ(sent.value(u"body"_s), QString());
    EXPECT_EQ(sent.value(u"type"_s), u"update"_s);
    EXPECT_EQ(toastText(), u"تم إرسال الرسالة لجميع المتاجر ✅"_s);
    EXPECT_EQ(AppToast::of(window)->kind(), ToastKind::success);
    // The message has left the state once the toast shows it. That is what lets an identical text
    // count as new the next time.
    EXPECT_FALSE(controller->state().successMessage.has_value());

    // The same text a second time is shown a second time.
    AppToast::of(window)->dismiss();
    dashboard->broadcastButton()->click();
    auto *again = this->dialog<BroadcastDialog>();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->titleField()->text().isEmpty());  // each opening starts empty
    again->titleField()->setText(u"ثانية"_s);
    again->sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return broadcasts() == 2; }));
    settle();
    EXPECT_EQ(toastText(), u"تم إرسال الرسالة لجميع المتاجر ✅"_s);
}

TEST_F(SuperAdminDashboardTest, TheAuditSectionShowsTenEntriesWithADashForNoShop)
{
    seedShop(u"s1"_s, u"النور"_s, 60);
    // e29 is the newest entry, as every timestamp is one second after the one before. Odd numbers
    // get a known action and even ones an unknown action, and e29 alone has no shop name. Starting
    // 100 seconds ahead puts them above records made around now, such as the administrator's own
    // claim.
    for (int i = 0; i < 30; ++i) {
        QVariantMap entry{{u"action"_s, i % 2 ? u"set_employee_claim"_s : u"custom_action"_s},
                          {u"timestamp"_s, QVariant::fromValue(clock.now().addSeconds(100 + i))}};
        if (i != 29)
            entry.insert(u"shopName"_s, u"النور"_s);
        seed(u"admin_audit_log/e"_s + QString::number(i), entry);
    }
    open();
    const QList<QLabel *> rows = dashboard->auditRows();
    ASSERT_EQ(rows.size(), 10);
    // Row 0 is e29, with a dash for the missing shop and a translated label. Row 1 is e28, whose
    // unknown action is shown as it is stored.
    EXPECT_EQ(rows.first()->text(), u"— · إضافة موظف"_s);
    EXPECT_EQ(rows[1]->text(), u"النور · custom_action"_s);
    EXPECT_EQ(SuperAdminDashboard::auditIcon(u"set_admin_claim"_s), u"admin_panel_settings"_s);
    EXPECT_EQ(SuperAdminDashboard::auditIcon(u"set_employee_claim"_s), u"person_add"_s);
    EXPECT_EQ(SuperAdminDashboard::auditIcon(u"revoke_claims"_s), u"person_remove"_s);
    // An action outside the known ones falls back to the general icon.
    EXPECT_EQ(SuperAdminDashboard::auditIcon(u"x"_s), u"info"_s);
    EXPECT_EQ(SuperAdminDashboard::auditLabel(u"revoke_claims"_s), u"إلغاء صلاحيات"_s);
    EXPECT_EQ(SuperAdminDashboard::auditLabel(u"set_admin_claim"_s), u"منح صلاحية إدارة"_s);
    screenshot(*window, u"admin_dashboard_audit"_s);
}

TEST_F(SuperAdminDashboardTest, ANewShopWithoutANameShowsItsIdInTheNotifications)
{
    // The later timestamp puts this notification at index 0 and the plan change, 30 seconds
    // earlier, at index 1. The shop has no name here, so its id has to stand in the title.
    seed(u"admin_notifications/late", {{u"type"_s, u"shop_created"_s}, {u"shopId"_s, u"shop-77"_s},
                                       {u"ownerEmail"_s, u"o@shop.iq"_s}, {u"createdAt"_s, QVariant::fromValue(clock.now().addSeconds(60))}});
    seed(u"admin_notifications/other", {{u"type"_s, u"plan_changed"_s}, {u"createdAt"_s, QVariant::fromValue(clock.now().addSeconds(30))}});
    open();
    dashboard->notificationsButton()->click();
    auto *dialog = this->dialog<AdminNotificationsDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return dialog->isLoaded(); }));
    // At least two and not exactly two, because the platform may have added records of its own.
    ASSERT_GE(dialog->list()->count(), 2);
    // The title is read from the item's user data, while text() also carries details such as the
    // owner's email.
    EXPECT_EQ(dialog->list()->item(0)->data(Qt::UserRole).toString(), u"متجر جديد: shop-77"_s);
    EXPECT_TRUE(dialog->list()->item(0)->text().contains(u"o@shop.iq"_s));
    // A type without a wording of its own shows its raw name.
    EXPECT_EQ(dialog->list()->item(1)->data(Qt::UserRole).toString(), u"plan_changed"_s);
    screenshot(*dialog, u"admin_notifications_dialog"_s);
}

TEST_F(SuperAdminDashboardTest, CancellingTheSignOutKeepsTheDashboard)
{
    open();
    dashboard->signOutButton()->click();
    auto *dialog = this->dialog<AdminSignOutDialog>();
    ASSERT_NE(dialog, nullptr);
    screenshot(*dialog, u"admin_sign_out_dialog"_s);
    // The buttons are found by object name, so renaming AdminAction or SignOutConfirm in the
    // dialog breaks this test.
    auto *cancel = dialog->findChild<QPushButton *>(u"AdminAction"_s);
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    settle();
    EXPECT_EQ(signOuts, 0);
    EXPECT_TRUE(dashboard->isVisible());

    // Cancelling must leave the button usable: a second press opens a new dialog, and confirming
    // there signs out exactly once.
    dashboard->signOutButton()->click();
    auto *second = this->dialog<AdminSignOutDialog>();
    ASSERT_NE(second, nullptr);
    second->findChild<QPushButton *>(u"SignOutConfirm"_s)->click();
    settle();
    EXPECT_EQ(signOuts, 1);
}

TEST_F(SuperAdminDashboardTest, AFailedLoadShowsZeroAndItsErrorInRed)
{
    // Set before open(), so the very first load fails and there is no earlier list to fall back
    // on.
    admin->setOffline(true);
    open();
    EXPECT_EQ(dashboard->totalLabel()->text(), u"0"_s);
    // A failed load must also take down the full-screen progress, or the administrator could not
    // reach the dashboard behind it.
    EXPECT_FALSE(dashboard->showsFullScreenProgress());
    EXPECT_TRUE(toastText().startsWith(u"فشل تحميل البيانات: "_s)) << toastText().toStdString();
    EXPECT_EQ(AppToast::of(window)->kind(), ToastKind::error);
}

TEST_F(SuperAdminDashboardTest, AnUnreadableShopIsLeftOutAndCountedUnderTheFigure)
{
    seedShop(u"good"_s, u"النور"_s, 20);
    // An email stored as a list cannot be read as text, which makes this shop unreadable while the
    // other one stays valid.
    seedShop(u"bad"_s, u"x"_s, 10, {{u"email"_s, QVariantList{u"a@b.iq"_s}}});
    open();
    EXPECT_EQ(dashboard->totalLabel()->text(), u"1"_s);
    EXPECT_FALSE(dashboard->unreadableLabel()->isHidden());
    EXPECT_EQ(dashboard->unreadableLabel()->text(), u"(1 متجر ما انقرأ)"_s);
    // One unreadable shop is reported by the small label and does not turn the whole load into an
    // error.
    EXPECT_FALSE(controller->state().error.has_value());
}

TEST_F(SuperAdminDashboardTest, TheListBuildsOnlyTheCardsItShows)
{
    // Ids are padded to three digits, from shop000 to shop199, and i is also the age. That makes
    // shop000 the newest and places shop150 far below the first visible cards.
    for (int i = 0; i < 200; ++i)
        seedShop(u"shop%1"_s.arg(i, 3, 10, QChar(u'0')), u"متجر %1"_s.arg(i), i);
    open(1100, 820);
    EXPECT_EQ(dashboard->totalLabel()->text(), u"200"_s);
    // At most 12 of the 200 cards may exist at this window size, so the cost depends on the view
    // and not on the number of shops.
    EXPECT_LE(dashboard->shopList()->builtCards(), 12);
    dashboard->shopList()->scrollToShop(u"shop150"_s);
    settle();
    // The card exists after scrolling, and the limit still holds below. Cards that left the view
    // must therefore be released or reused, not piled up.
    EXPECT_NE(dashboard->shopList()->cardOf(u"shop150"_s), nullptr);
    EXPECT_LE(dashboard->shopList()->builtCards(), 12);
}

TEST_F(SuperAdminDashboardTest, Screenshots)
{
    seedShops();
    // Entry 0 is a revocation and the other three are employee grants, so the picture shows two
    // kinds of audit row.
    for (int i = 0; i < 4; ++i)
        seed(u"admin_audit_log/s"_s + QString::number(i), {{u"action"_s, i ? u"set_employee_claim"_s : u"revoke_claims"_s},
                                                           {u"shopName"_s, u"tea house"_s}, {u"timestamp"_s, QVariant::fromValue(clock.now())}});
    open(1280, 860);
    screenshot(*window, u"admin_dashboard_wide"_s);
    dashboard->broadcastButton()->click();
    auto *dialog = this->dialog<BroadcastDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->titleField()->setText(u"صيانة مجدولة"_s);
    dialog->chips()[1]->click();
    settle();
    screenshot(*dialog, u"admin_broadcast_all_dialog"_s);
    // Closed before the resize so that the narrow picture shows the dashboard without a dialog
    // over it.
    dialog->reject();
    settle();
    window->resize(390, 844);
    settle();
    screenshot(*window, u"admin_dashboard_narrow"_s);
}

} // namespace
