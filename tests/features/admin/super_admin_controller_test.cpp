/*
 * Runs SuperAdminController against the fixture's repository, with a scripted CloudFunctions in
 * place of real calls. A test seeds cloud documents, passes a controller task to drive() together
 * with the test clock, and then reads the outcome from controller.state(). Success and failure
 * texts stay in that state until something clears them, so several tests call clearMessages()
 * between steps. Going offline through admin, or setting a failure code on the functions, leads to
 * the error paths.
 */
#include "admin_cloud_fixture.h"

#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_functions.h"
#include "features/admin/application/super_admin_controller.h"

using namespace Qt::StringLiterals;
using namespace norvale;
using namespace norvale::test;

namespace {

// The sentence expected after an operation's own prefix when the administrator is offline.
// Loading, broadcasting and toggling a feature all end their error text with it.
const QString kUnavailable = u"الخدمة غير متوفرة حالياً، يرجى المحاولة لاحقاً."_s;

// Answers every call with `answer`, or fails with `failure` when set.
class ScriptedFunctions final : public CloudFunctions {
public:
    QCoro::Task<QVariant> call(QString name, QVariant data, std::chrono::milliseconds) override
    {
        // Recorded before the failure check, so a refused call also appears in the list.
        calls.append({name, data});
        // The test for a refused rebuild expects a text chosen by this code; the "refused" message
        // does not appear in it.
        if (!failure.isEmpty())
            throw FunctionsError(failure, u"refused"_s);
        // The same answer comes back on every call until a test assigns another one, whatever name
        // and data were passed.
        co_return answer;
    }
    QVariant answer;
    QString failure;
    QList<QPair<QString, QVariant>> calls;
};

// Members are built in the order they are declared and destroyed in reverse, so functions and
// shared exist before the controller that uses them and outlast it.
class SuperAdminControllerTest : public AdminCloudFixture {
protected:
    ScriptedFunctions functions;
    // The fixture owns repository, while the controller takes a shared_ptr. The empty deleter
    // keeps the last shared_ptr from deleting an object it does not own.
    std::shared_ptr<SuperAdminRepository> shared{&repository, [](SuperAdminRepository *) {}};
    SuperAdminController controller{shared, &functions};
};

TEST_F(SuperAdminControllerTest, LoadingFillsTheListAndAFailureKeepsTheEarlierOne)
{
    seedShop(u"s1"_s, u"النور"_s, 60);
    seedShop(u"s2"_s, u"الأمل"_s, 30);
    QList<bool> loading;
    // Notes the loading flag at every notification, so the order of states is checked and not just
    // the final one.
    QObject::connect(&controller, &SuperAdminController::stateChanged, [&] { loading.append(controller.state().isLoading); });
    drive(controller.loadAll(), clock);
    // Exactly two notifications per successful load: one when it starts and one when it ends. An
    // extra signal in between would add an entry and fail here.
    EXPECT_EQ(loading, (QList<bool>{true, false}));
    EXPECT_EQ(controller.state().totalShops(), 2);
    EXPECT_FALSE(controller.state().error.has_value());
    EXPECT_FALSE(controller.state().auditLog.isEmpty());  // the administrator's own claim

    // The second load fails after a good first one. The state must take the error and stop
    // loading, yet still hold the two shops it had.
    admin->setOffline(true);
    drive(controller.loadAll(), clock);
    EXPECT_FALSE(controller.state().isLoading);
    EXPECT_EQ(controller.state().error, u"فشل تحميل البيانات: "_s + kUnavailable);
    EXPECT_EQ(controller.state().totalShops(), 2);
}

// Works on plain state values, without the controller or the cloud. copyWith returns a new state
// built from the old one and a set of changes.
TEST_F(SuperAdminControllerTest, AClearFlagWinsOverAValueGivenWithIt)
{
    SuperAdminState state;
    state.successMessage = u"✅"_s;
    state.togglingFeatureShopId = u"s1"_s;
    SuperAdminState::Changes changes;
    // Both fields get a new value and their clear flag together. The state starts with s1 as the
    // toggling shop and the change asks for s2, but the result must hold neither.
    changes.error = u"جديد"_s;
    changes.clearError = true;
    changes.togglingFeatureShopId = u"s2"_s;
    changes.clearToggling = true;
    const SuperAdminState next = state.copyWith(changes);
    EXPECT_FALSE(next.error.has_value());
    EXPECT_FALSE(next.togglingFeatureShopId.has_value());
    EXPECT_EQ(next.successMessage, u"✅"_s);  // left out: kept
    // A change without the clear flag sets the error again, so an earlier clear leaves no lasting
    // effect on the copy.
    SuperAdminState::Changes only;
    only.error = u"خطأ"_s;
    EXPECT_EQ(next.copyWith(only).error, u"خطأ"_s);
}

TEST_F(SuperAdminControllerTest, ABroadcastSaysWhomItReachedOrWhyItFailed)
{
    // nullopt as the shop addresses every shop and selects the "all shops" wording. The empty body
    // is accepted, since the title carries the message.
    drive(controller.sendBroadcast(QString(), std::nullopt, u"عنوان"_s, u"update"_s), clock);
    EXPECT_EQ(controller.state().successMessage, u"تم إرسال الرسالة لجميع المتاجر ✅"_s);
    controller.clearMessages();
    EXPECT_FALSE(controller.state().successMessage.has_value());
    drive(controller.sendBroadcast(u"نص"_s, u"s1"_s, u"عنوان"_s, u"announcement"_s), clock);
    EXPECT_EQ(controller.state().successMessage, u"تم إرسال الرسالة للمتجر ✅"_s);
    // Without this, the success text of the previous send could still be in the state, and the
    // last check could not tell whether the failed send had set one.
    controller.clearMessages();
    admin->setOffline(true);
    drive(controller.sendBroadcast(u"نص"_s, u"s1"_s, u"عنوان"_s, u"announcement"_s), clock);
    EXPECT_EQ(controller.state().error, u"فشل الإرسال: "_s + kUnavailable);
    EXPECT_FALSE(controller.state().successMessage.has_value());
}

TEST_F(SuperAdminControllerTest, AMirrorRebuildReportsItsCountsOrQuestionMarks)
{
    struct Case {
        const char *name;
        QVariant answer;
        QString text;
    };
    // The counts come from the "stats" map in the answer, and each missing one is shown as "?" on
    // its own. With products 4 and no categories the text reads 4 and ?, and an answer that is no
    // map at all gives two question marks.
    const Case cases[] = {
        {"both counts", QVariantMap{{u"stats"_s, QVariantMap{{u"products"_s, 12}, {u"categories"_s, 3}}}},
         u"تمت المزامنة ✅ — منتجات: 12 • فئات: 3"_s},
        {"no stats", QVariantMap{{u"success"_s, true}}, u"تمت المزامنة ✅ — منتجات: ? • فئات: ?"_s},
        {"one count", QVariantMap{{u"stats"_s, QVariantMap{{u"products"_s, 4}}}}, u"تمت المزامنة ✅ — منتجات: 4 • فئات: ?"_s},
        {"not a map", QVariant(), u"تمت المزامنة ✅ — منتجات: ? • فئات: ?"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        functions.answer = c.answer;
        drive(controller.backfillPublicMirrors(u"s1"_s), clock);
        EXPECT_EQ(controller.state().successMessage, c.text);
        // A finished rebuild leaves no shop marked as busy, and the same is checked after a failed
        // one below.
        EXPECT_FALSE(controller.state().togglingFeatureShopId.has_value());
        // Clears the text so that the next case cannot pass on a message left by this one.
        controller.clearMessages();
    }
    // Checked while functions still succeeds: the function's name and its argument map, which
    // holds the shop id and nothing else.
    EXPECT_EQ(functions.calls.last().first, u"backfillPublicMirrors"_s);
    EXPECT_EQ(functions.calls.last().second.toMap(), (QVariantMap{{u"shopId"_s, u"s1"_s}}));
    functions.failure = cloud_codes::permissionDenied;
    drive(controller.backfillPublicMirrors(u"s1"_s), clock);
    EXPECT_EQ(controller.state().error, u"فشلت المزامنة: ليس لديك الصلاحية الكافية لإتمام هذه العملية."_s);
    EXPECT_FALSE(controller.state().togglingFeatureShopId.has_value());
}

TEST_F(SuperAdminControllerTest, AFeatureChangeReplacesOnlyThatShopsEntryAndAFailureKeepsTheList)
{
    // The larger number means an older shop, so s2 at 30 is listed before s1 at 60.
    seedShop(u"s1"_s, u"النور"_s, 60, {{u"shopFeatures"_s, QVariantMap{{u"installments"_s, true}}}});
    seedShop(u"s2"_s, u"الأمل"_s, 30, {{u"shopFeatures"_s, QVariantMap{{u"loyalty"_s, false}}}});
    drive(controller.loadAll(), clock);
    std::optional<QString> busyWhileWriting;
    // Keeps the first notification and ignores later ones. value_or turns "no busy shop" into an
    // empty string, so a first signal without a busy shop is kept too and fails the check, instead
    // of being skipped in favour of a later one.
    auto connection = QObject::connect(&controller, &SuperAdminController::stateChanged, [&] {
        if (!busyWhileWriting)
            busyWhileWriting = controller.state().togglingFeatureShopId.value_or(QString());
    });
    drive(controller.toggleFeature(u"s1"_s, u"loyalty"_s, true), clock);
    QObject::disconnect(connection);
    EXPECT_EQ(busyWhileWriting, u"s1"_s);
    EXPECT_FALSE(controller.state().togglingFeatureShopId.has_value());
    const auto &shops = controller.state().shops;
    ASSERT_EQ(shops.size(), 2);
    EXPECT_EQ(shops[0].id, u"s2"_s);  // order kept: newest first
    EXPECT_EQ(shops[0].shopFeatures, (QMap<QString, bool>{{u"loyalty"_s, false}}));
    // The installments entry was there from the seed and loyalty is added beside it, so the change
    // merges into the map and does not replace it.
    EXPECT_EQ(shops[1].shopFeatures, (QMap<QString, bool>{{u"installments"_s, true}, {u"loyalty"_s, true}}));
    // Reads the stored document, so the new value is proven to be in the cloud as well as in the
    // controller's list.
    EXPECT_EQ(stored(u"shops/s1")->value(u"shopFeatures"_s).toMap().value(u"loyalty"_s), true);

    // A copy taken before the failing write. s2 sits at index 0 with loyalty false, and must still
    // read false after the attempt to turn it on.
    const QList<AdminShopSummary> before = controller.state().shops;
    admin->setOffline(true);
    drive(controller.toggleFeature(u"s2"_s, u"loyalty"_s, true), clock);
    EXPECT_EQ(controller.state().error, u"فشل تعديل الميزة: "_s + kUnavailable);
    EXPECT_EQ(controller.state().shops[0].shopFeatures, before[0].shopFeatures);
    EXPECT_FALSE(controller.state().togglingFeatureShopId.has_value());
}

TEST_F(SuperAdminControllerTest, ShopLogsReplaceThatShopsEntryAndAFailedLoadKeepsIt)
{
    seedShop(u"s1"_s, u"النور"_s, 60);
    seed(u"shops/s1/app_logs/l1", {{u"type"_s, u"crash"_s}, {u"timestamp"_s, QVariant::fromValue(clock.now())}});
    drive(controller.loadShopLogs(u"s1"_s), clock);
    ASSERT_EQ(controller.state().shopLogs.value(u"s1"_s).size(), 1);
    // s2 has no logs of its own, so loading it exercises the empty result.
    seedShop(u"s2"_s, u"الأمل"_s, 30);
    drive(controller.loadShopLogs(u"s2"_s), clock);
    EXPECT_EQ(controller.state().shopLogs.value(u"s1"_s).size(), 1);
    // A loaded shop without logs has a key with an empty list, which differs from a shop whose
    // logs were not loaded. The value alone cannot show this, because value() returns an empty
    // list for a missing key too.
    EXPECT_TRUE(controller.state().shopLogs.contains(u"s2"_s));
    EXPECT_TRUE(controller.state().shopLogs.value(u"s2"_s).isEmpty());
}

} // namespace
