// The settings page over the owner's shop on one machine of an embedded cloud: the search, who
// sees what, the negative-stock switch, the export and its link, the picture reports and the
// sign-out question.

#include "features/settings/presentation/settings_screen.h"

#include "core/cloud/cloud_functions.h"
#include "core/shell/audio_service.h"
#include "features/settings/settings_shop_fixture.h"
#include "shared/features/role_guard.h"
#include "shared/widgets/kit_message_dialog.h"
#include "support/fake_url_opener.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Kept in the order of the page: it is compared as a list, where order counts.
const QStringList kAllGroups{u"shop"_s, u"features"_s, u"store"_s, u"payment"_s, u"backup"_s, u"help"_s};

// Fills the screen's services with fakes that note their calls or return a value the test has set.
// The fakes read these members when they are called, so a test can change an answer between two
// taps without opening the page again.
class SettingsScreenTest : public SettingsShopFixture {
protected:
    // The defaults describe the owner: no employee record and the owner's account id. A test that
    // opens a second page first deletes the screen and resets the controller, because `screen` is
    // simply overwritten here.
    SettingsScreen *open(const QVariantMap &shop = {}, EmployeeState employeeState = EmployeeState::noRecord(),
                         std::optional<QString> accountId = kOwner)
    {
        // Runs before the services are filled, since they take the controller as a raw pointer.
        startShop(shop);
        employee.setEmployeeState(employeeState);
        account.setAccountId(accountId);
        SettingsScreen::Services s;
        s.shop = controller.get();
        s.employee = &employee;
        s.account = &account;
        s.clock = &clock;
        s.callFunction = [this](QVariantMap data, QString name, QString caller, std::chrono::milliseconds timeout) {
            return fakeFunction(std::move(data), std::move(name), std::move(caller), timeout);
        };
        // Accepts plain http on the loopback host with any port. This is what gives the http
        // address in the export test its button.
        s.isFileStoreAddress = [](const QUrl &url) { return url.scheme() == u"http" && url.host() == u"127.0.0.1"; };
        s.urlOpener = &opener;
        s.audio = &AudioService::instance();
        s.migrateImages = [this](QString) { return fakeMigration(); };
        s.cleanupOrphans = [this](QString) { return fakeCleanup(); };
        s.checkConnectivity = [this] { return fakeConnectivity(); };
        s.unsentRecords = [this] { return unsent; };
        // The captured `this` lives in the lambda object, not in the coroutine's frame. The body
        // finishes without suspending, so it is read while the lambda still exists.
        s.signOut = [this]() -> QCoro::Task<void> {
            ++signOuts;
            co_return;
        };
        s.pushRoute = [this](const QString &path) { routes.append(path); };
        // A label stands in for the editor, so that a test can count how often one was asked for.
        s.shopEditor = [this](QWidget *parent) -> QWidget * {
            ++editors;
            return new QLabel(u"محرر المحل"_s, parent);
        };
        screen = new SettingsScreen(std::move(s));
        show(screen);
        return screen;
    }

    // The parameters are taken by value so that the coroutine's frame holds its own copies. The
    // call is noted before the throw, so failed exports are counted too, and the error reaches
    // whoever awaits the task.
    QCoro::Task<QVariantMap> fakeFunction(QVariantMap data, QString name, QString caller, std::chrono::milliseconds timeout)
    {
        calls.append({name, data, caller, timeout});
        if (exportError)
            throw *exportError;
        co_return exportAnswer;
    }
    QCoro::Task<ImageMigrationReport> fakeMigration() { co_return migration; }
    QCoro::Task<OrphanCleanupReport> fakeCleanup() { co_return cleanup; }
    QCoro::Task<ConnectionKinds> fakeConnectivity()
    {
        // Waits on the fixture's clock, so a delayed answer arrives only once the test has
        // advanced the time far enough.
        co_await clock.sleep(connectivityDelay);
        co_return ConnectionKinds{ConnectionKind::Wifi};
    }

    // Typing starts the debounce, and advancing by its full length lets the query take effect
    // before the caller checks the page.
    void search(const QString &text)
    {
        screen->searchField()->setText(text);
        advance(SettingsScreen::kSearchDebounce);
    }

    // Null when no question is open.
    KitMessageDialog *question() { return window->findChild<KitMessageDialog *>(u"settingsQuestion"_s); }
    void answer(bool yes)
    {
        KitMessageDialog *dialog = question();
        ASSERT_NE(dialog, nullptr);
        // One comparison serves both answers: with yes it picks the confirm button, with no the
        // first button that is not it. The loop stops right after the click, because the click may
        // close the dialog whose buttons are being walked.
        for (QPushButton *button : dialog->buttons())
            if ((button->objectName() == u"settingsQuestionConfirm") == yes) {
                button->click();
                break;
            }
        settle();
    }

    // Finds the row by its Arabic label, presses near its corner and lets the started tasks run.
    // The ASSERT ends only this helper, so the calling test goes on after a miss.
    void tap(const QString &row)
    {
        QWidget *found = screen->row(row);
        ASSERT_NE(found, nullptr) << row.toStdString();
        QTest::mouseClick(found, Qt::LeftButton, {}, QPoint(10, 10));
        settle();
    }

    // The field order must match the braces in fakeFunction, where the name comes before the data,
    // unlike in that function's own parameters.
    struct Call {
        QString name;
        QVariantMap data;
        QString caller;
        std::chrono::milliseconds timeout;
    };

    ManualEmployeeSource employee;
    ManualAccountSource account;
    FakeUrlOpener opener;
    SettingsScreen *screen = nullptr;
    QList<Call> calls;
    QVariantMap exportAnswer;
    // Once set, it wins over exportAnswer for each later export until it is cleared.
    std::optional<FunctionsError> exportError;
    ImageMigrationReport migration;
    OrphanCleanupReport cleanup;
    std::chrono::milliseconds connectivityDelay{0};
    int unsent = 0;
    int signOuts = 0;
    int editors = 0;
    QStringList routes;
};

TEST_F(SettingsScreenTest, TheSearchLeavesTheGroupsWhoseKeywordsMatch)
{
    const QVariantMap features{{u"gold"_s, true}, {u"loyalty"_s, true}, {u"installments"_s, true}, {u"wholesalePricing"_s, true}};
    open({{u"businessType"_s, u"jewelry"_s}, {u"shopFeatures"_s, features}});
    shoot(u"settings_owner_wide"_s, 1280);
    shoot(u"settings_owner_narrow"_s, 390);
    struct Case {
        QString query;
        QStringList groups;
    };
    // All the queries run on one page, one after another. `ALLOW` shows that case does not matter,
    // three spaces count as no query, and the empty query at the end shows that the full list
    // returns after a narrower search.
    const QList<Case> cases{
        {u"zip"_s, {u"backup"_s}},
        {u"ALLOW"_s, {u"payment"_s}},
        {u"   "_s, kAllGroups},
        {u"الاسم"_s, {u"shop"_s}},
        {u"البانر"_s, {}},
        {u"كلمةغريبة"_s, {}},
        {u"3 من 21"_s, {u"features"_s}},
        {u""_s, kAllGroups},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        search(c.query);
        EXPECT_EQ(screen->shownGroupKeys(), c.groups);
        // The empty notice has to show exactly when no group is left.
        EXPECT_EQ(screen->showsEmptySearch(), c.groups.isEmpty());
        if (c.query == u"كلمةغريبة") {
            shoot(u"settings_empty_search_wide"_s, 1280);
            shoot(u"settings_empty_search_narrow"_s, 390);
        }
    }
}

TEST_F(SettingsScreenTest, TheQueryChangesOnlyAfterTheDebounce)
{
    open();
    screen->searchField()->setText(u"zip"_s);
    advance(std::chrono::milliseconds(250));
    EXPECT_EQ(screen->shownGroupKeys(), kAllGroups);
    screen->searchField()->setText(u"ALLOW"_s);
    advance(std::chrono::milliseconds(250));
    EXPECT_EQ(screen->shownGroupKeys(), kAllGroups) << "each change starts the wait again";
    // Now 350 ms have passed since `ALLOW` was typed. At the check above it was 500 ms since `zip`
    // but only 250 ms since `ALLOW`, so a wait counted from the first change would already have
    // filtered the page.
    advance(std::chrono::milliseconds(100));
    EXPECT_EQ(screen->shownGroupKeys(), QStringList{u"payment"_s});
}

TEST_F(SettingsScreenTest, WhoSeesWhat)
{
    struct Case {
        const char *name;
        EmployeeState employee;
        QString account;
        AccessDecision decision;
        bool deleteRow;
    };
    // The staff cases have an account id of their own and an employee record that names the owner,
    // while the owner's case has no record and the owner's id.
    const QList<Case> cases{
        {"the owner", EmployeeState::noRecord(), kOwner, AccessDecision::allow, true},
        {"a manager", EmployeeState::withRole(u"manager"_s, kOwner), u"m1"_s, AccessDecision::allow, false},
        {"a cashier", EmployeeState::withRole(u"cashier"_s, kOwner), u"c1"_s, AccessDecision::refuse, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open({}, c.employee, c.account);
        EXPECT_EQ(screen->guard()->decision(), c.decision);
        // The delete row is looked up only on a page that was allowed; for the cashier the
        // decision itself is the whole check.
        if (c.decision == AccessDecision::allow) {
            EXPECT_EQ(screen->row(u"حذف الحساب"_s) != nullptr, c.deleteRow);
        }
        // Turns "the owner" into `the_owner` for the file name.
        const QString who = QString::fromUtf8(c.name).replace(u' ', u'_');
        shoot(u"settings_"_s + who + u"_wide"_s, 1280);
        shoot(u"settings_"_s + who + u"_narrow"_s, 390);
        // The page holds a raw pointer to the controller, so it is deleted first. Resetting the
        // controller then lets the next open() start a shop from new data.
        delete screen;
        controller.reset();
    }
}

TEST_F(SettingsScreenTest, TheOnlineStoreGroupFollowsTheFlag)
{
    open();
    EXPECT_TRUE(screen->shownGroupKeys().contains(u"store"_s)) << "a missing key counts as on";
    delete screen;
    controller.reset();
    // An explicit false is what hides the group. The flags go in through startShop, hence the new
    // page and controller.
    open({{u"shopFeatures"_s, QVariantMap{{u"onlineStore"_s, false}}}});
    EXPECT_FALSE(screen->shownGroupKeys().contains(u"store"_s));
}

TEST_F(SettingsScreenTest, TheNegativeStockSwitchBothWays)
{
    open();
    ASSERT_NE(screen->negativeStockSwitch(), nullptr);
    EXPECT_FALSE(screen->negativeStockSwitch()->isChecked());
    // Switched on through the switch itself and off again through its row further down, so both
    // ways in are covered.
    screen->negativeStockSwitch()->click();
    settle();
    // Both the controller's state and the stored record are checked, because one could change
    // without the other.
    EXPECT_TRUE(controller->state().shop->allowNegativeStock);
    EXPECT_TRUE(storedNegativeStock());
    EXPECT_EQ(toast()->message(), u"✅ تم تفعيل البيع بالسالب"_s);
    EXPECT_TRUE(screen->negativeStockSwitch()->isChecked());
    tap(u"السماح بالبيع بالسالب"_s);
    EXPECT_FALSE(controller->state().shop->allowNegativeStock);
    EXPECT_EQ(toast()->message(), u"✅ تم إيقاف البيع بالسالب — لن يُسمح بالبيع فوق المخزون"_s);
}

TEST_F(SettingsScreenTest, TheExportAndItsLink)
{
    struct Case {
        const char *name;
        QVariant url;  // invalid: no downloadUrl
        bool action;
    };
    // The button depends on the address: https passes, and http passes when isFileStoreAddress
    // accepts it. The file address, the bare path and the other scheme get no button.
    const QList<Case> cases{
        {"no address", QVariant(), false},
        {"an https address", u"https://files.example.com/export.zip"_s, true},
        {"an address of the shop's file store", u"http://127.0.0.1:41234/o/shops%2Fowner1%2Fexports%2F1.zip"_s, true},
        {"a file address", u"file:///home/owner/.ssh/id_rsa"_s, false},
        {"a local path", u"/etc/passwd"_s, false},
        {"another scheme", u"javascript:alert(1)"_s, false},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An invalid variant leaves the key out of the answer altogether, instead of sending an
        // empty address.
        exportAnswer = c.url.isValid() ? QVariantMap{{u"downloadUrl"_s, c.url}} : QVariantMap{};
        // Page and fakes are shared by the cases, so what the previous round recorded is cleared
        // first.
        opener.opened.clear();
        calls.clear();
        tap(u"تصدير بيانات المتجر"_s);
        // ASSERT, because the first call is read right below.
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].name, u"exportUserData"_s);
        EXPECT_EQ(calls[0].data, (QVariantMap{{u"shopId"_s, kOwner}}));
        EXPECT_EQ(calls[0].caller, u"SettingsScreen.export"_s);
        // Five minutes.
        EXPECT_EQ(calls[0].timeout, std::chrono::milliseconds(300'000));
        // The export is reported as a success in each case, also when the answer brings no address
        // that can be opened; only the button differs.
        EXPECT_EQ(toast()->message(), u"تم تصدير البيانات — الرابط صالح 24 ساعة"_s);
        EXPECT_EQ(toast()->kind(), ToastKind::success);
        EXPECT_FALSE(screen->isExporting());
        ASSERT_EQ(toast()->actionButton() != nullptr, c.action);
        if (c.action) {
            EXPECT_EQ(toast()->actionButton()->text(), u"فتح"_s);
            toast()->actionButton()->click();
            ASSERT_EQ(opener.opened.size(), 1);
            // The address must reach the opener unchanged: in the file store case a `%2F` decoded
            // to a slash would make a different QUrl.
            EXPECT_EQ(opener.opened[0], QUrl(c.url.toString()));
        }
        EXPECT_EQ(opener.opened.size(), c.action ? 1 : 0);
    }
}

TEST_F(SettingsScreenTest, TheExportErrorsArrivingInUpperCase)
{
    // Five codes have a text of their own, which wins over the server's message; `INTERNAL` has
    // none, so that message is shown.
    const QList<std::pair<QString, QString>> cases{
        {u"UNAUTHENTICATED"_s, u"يجب تسجيل الدخول أولاً"_s},
        {u"PERMISSION_DENIED"_s, u"فقط صاحب المتجر يقدر يصدّر البيانات"_s},
        {u"RESOURCE_EXHAUSTED"_s, u"تم التصدير مؤخراً — جرّب بعد 24 ساعة"_s},
        {u"UNAVAILABLE"_s, u"تعذّر الاتصال — تحقق من الإنترنت"_s},
        {u"NOT_FOUND"_s, u"المتجر غير موجود — حدّث الصفحة"_s},
        {u"INTERNAL"_s, u"رسالة الخادم"_s},
    };
    open();
    for (const auto &[code, text] : cases) {
        SCOPED_TRACE(code.toStdString());
        exportError = FunctionsError(code, u"رسالة الخادم"_s);
        tap(u"تصدير بيانات المتجر"_s);
        EXPECT_EQ(toast()->message(), u"فشل تصدير البيانات: "_s + text);
        EXPECT_EQ(toast()->kind(), ToastKind::error);
        EXPECT_FALSE(screen->isExporting());
        // A failed export must leave the row usable, so that the owner can try again.
        EXPECT_TRUE(screen->row(u"تصدير بيانات المتجر"_s)->isEnabled());
    }
    // With no message either, the code itself is the last resort.
    EXPECT_EQ(SettingsScreen::exportErrorText(u"internal"_s, {}), u"internal"_s);
}

TEST_F(SettingsScreenTest, ThePictureReports)
{
    open();
    // The first three numbers are the products, packages and logo in the toast: 2 + 0 + 1 = 3
    // pictures.
    migration = {2, 0, 1, 0, 0};
    tap(u"إعادة مزامنة الصور"_s);
    answer(true);
    EXPECT_EQ(toast()->message(), u"جاري رفع 3 صورة (منتجات: 2، باقات: 0، شعار: 1)"_s);
    EXPECT_EQ(toast()->kind(), ToastKind::info);
    EXPECT_EQ(toast()->actionButton(), nullptr);
    EXPECT_EQ(window->findChild<KitMessageDialog *>(u"settingsProgress"_s), nullptr) << "the wait notice is closed";

    // The same upload with four orphans adds a tail to the text, turns the toast from info to
    // warning and gives it a clean-up button.
    migration.orphans = 4;
    tap(u"إعادة مزامنة الصور"_s);
    answer(true);
    EXPECT_EQ(toast()->message(), u"جاري رفع 3 صورة (منتجات: 2، باقات: 0، شعار: 1) — 4 منتج يتيم (بدون بيانات)"_s);
    EXPECT_EQ(toast()->kind(), ToastKind::warning);
    ASSERT_NE(toast()->actionButton(), nullptr);
    EXPECT_EQ(toast()->actionButton()->text(), u"تنظيف"_s);

    // Five sub-documents with no product and no package among them still give the message that
    // there are no orphaned documents.
    cleanup = {0, 0, 5, 0};
    toast()->actionButton()->click();
    // The button opens a question of its own, which has to be there before it can be answered.
    settle();
    answer(true);
    EXPECT_EQ(toast()->message(), u"ما في مستندات يتيمة"_s);
    EXPECT_EQ(toast()->kind(), ToastKind::success);

    // Cancelling the question runs nothing.
    toast()->dismiss();
    tap(u"إعادة مزامنة الصور"_s);
    answer(false);
    // The earlier toast was dismissed before the tap, so one showing now could only come from a
    // run that went on after the refusal.
    EXPECT_FALSE(toast()->isShowing());
    EXPECT_EQ(SettingsScreen::cleanupMessage({2, 1, 7, 1}), u"تم حذف 2 منتج يتيم، 1 باقة يتيمة، و 7 مستند فرعي (1 خطأ)"_s);
}

TEST_F(SettingsScreenTest, TheSignOutQuestion)
{
    open();
    // A connectivity answer slower than 600 ms counts as offline.
    connectivityDelay = std::chrono::milliseconds(1000);
    unsent = 3;
    tap(u"اطلع من الحساب"_s);
    // 650 ms is past the 600 ms limit but short of the 1000 ms answer, so the question that opens
    // comes from the time limit and not from the answer.
    advance(std::chrono::milliseconds(650));
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(question()->text(),
              u"ماكو إنترنت حالياً. إذا طلعت، ما راح تكدر تسجّل دخول مرة ثانية إلا لمّا يرجع الاتصال. متأكد تريد تطلع؟"_s);
    EXPECT_EQ(question()->informativeText(),
              u"⚠️ عندك 3 عملية ما انرفعت للسحابة بعد — تنرفع لمّا تسجّل دخول بهذا الحساب على هذا الجهاز."_s);
    answer(false);
    EXPECT_EQ(signOuts, 0);
    // 650 + 500 = 1150 ms, so the late answer has arrived before the second tap and cannot mix
    // with the next check.
    advance(std::chrono::milliseconds(500));

    connectivityDelay = std::chrono::milliseconds(0);
    unsent = 0;
    tap(u"اطلع من الحساب"_s);
    // With no delay the question is there right after the tap, without advancing the clock.
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(question()->text(), u"تريد تطلع من التطبيق؟"_s);
    // With nothing unsent there is no warning under the question.
    EXPECT_TRUE(question()->informativeText().isEmpty());
    answer(true);
    // The refusal above left the count at 0, so this one sign-out comes from the confirmed
    // question.
    EXPECT_EQ(signOuts, 1);
}

TEST_F(SettingsScreenTest, TheShopCardAndTheRows)
{
    // The name is present but empty, which gives `?` as the letter and an empty name label.
    open({{u"name"_s, u""_s}, {u"address"_s, u"بغداد، الكرادة"_s}});
    EXPECT_EQ(screen->shopLetter()->text(), u"?"_s);
    EXPECT_TRUE(screen->shopName()->text().isEmpty());
    EXPECT_EQ(SettingsScreen::shopInitial(u"متجر النور"_s), u"م"_s);
    tap(u"بوابة الميزات"_s);
    tap(u"سياسة الخصوصية"_s);
    tap(u"شروط الاستخدام"_s);
    tap(u"حذف الحساب"_s);
    // Compared as a list, so each tap must push exactly one route, in the order of the taps.
    EXPECT_EQ(routes, (QStringList{u"/settings/feature-gate"_s, u"/legal/privacy"_s, u"/legal/terms"_s,
                                   u"/settings/delete-account"_s}));
    tap(u"تعديل معلومات المحل"_s);
    // The shop row asks the shopEditor service for a widget.
    EXPECT_EQ(editors, 1);
    // The audio service is one instance for the whole process. Its setting is read first, the test
    // checks that it flipped rather than for a fixed value, and the last line puts it back for
    // later tests.
    const bool tones = AudioService::instance().systemTonesEnabled();
    screen->tonesSwitch()->click();
    settle();
    EXPECT_EQ(AudioService::instance().systemTonesEnabled(), !tones);
    AudioService::instance().toggleSystemTones(tones);
}

} // namespace
} // namespace norvale::test
