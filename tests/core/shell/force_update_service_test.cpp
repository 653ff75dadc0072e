/*
 * Checks how a cloud configuration document and the running version turn into an update status,
 * and what happens when the user follows the store link. The tests seed a document, set the
 * running version or the network conditions, and call the fixture's check(), which runs a new
 * service each time. Missing or unusable configuration, lost connection and slow answers all lead
 * to the neutral status, so none of them demands an update. The link tests call _openStore
 * directly with a fake opener.
 */
#include "support/fake_url_opener.h"
#include "shell_fixture.h"

#include "core/shell/force_update_service.h"
#include "core/shell/update_settings.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;

namespace {

struct UpdateFixture : test::ShellFixture {
    QString running = u"1.2.0"_s;
    // Builds a new service for every call, so no status is carried over from an earlier check. It
    // also confirms that lastStatus() keeps the status that check() returned.
    ForceUpdateStatus check(const QString &configDocument = u"config/migration"_s)
    {
        ForceUpdateService service(client, clock, [this] { return running; }, configDocument);
        ForceUpdateStatus status;
        // The service and the result come in as parameters, so the coroutine doesn't rely on
        // captures in a temporary closure.
        test::drive([](ForceUpdateService &s, ForceUpdateStatus &out) -> QCoro::Task<void> {
            out = co_await s.check();
        }(service, status), clock);
        EXPECT_EQ(service.lastStatus(), status);
        return status;
    }
};

// Takes the map by value, so the insert changes only a copy. The flag has to be a real bool: the
// table below shows that the text "true" doesn't switch the check on.
QVariantMap enabled(QVariantMap config)
{
    config.insert(u"enabled"_s, true);
    return {{u"forceUpdate"_s, config}};
}

} // namespace

TEST(ForceUpdateServiceTest, StatusTable)
{
    struct Case {
        const char *name;
        std::optional<QVariantMap> document;
        QString running;
        UpdateSeverity severity;
        bool neutral;
    };
    // The neutral column separates two kinds of none: no usable configuration gives exactly
    // neutral(), while a check that found the version recent enough gives none but differs from
    // neutral(). Versions compare part by part as numbers, so 1.9.0 is below 1.10.0, and a missing
    // part counts as zero, so 1.2.0 meets 1.2. A windowsUrl of the wrong type discards the whole
    // map, even though 1.0 is below the minimum of 9.
    const QList<Case> cases{
        {"no configuration document", std::nullopt, u"1.0.0"_s, UpdateSeverity::none, true},
        {"no forceUpdate map", QVariantMap{{u"other"_s, 1}}, u"1.0.0"_s, UpdateSeverity::none, true},
        {"forceUpdate not a map", QVariantMap{{u"forceUpdate"_s, u"on"_s}}, u"1.0.0"_s, UpdateSeverity::none, true},
        {"enabled missing", QVariantMap{{u"forceUpdate"_s, QVariantMap{{u"minVersion"_s, u"9.0"_s}}}}, u"1.0.0"_s,
         UpdateSeverity::none, true},
        {"enabled false",
         QVariantMap{{u"forceUpdate"_s, QVariantMap{{u"enabled"_s, false}, {u"minVersion"_s, u"9.0"_s}}}}, u"1.0.0"_s,
         UpdateSeverity::none, true},
        {"enabled as the text true",
         QVariantMap{{u"forceUpdate"_s, QVariantMap{{u"enabled"_s, u"true"_s}, {u"minVersion"_s, u"9.0"_s}}}},
         u"1.0.0"_s, UpdateSeverity::none, true},
        {"only minVersion, below it", enabled({{u"minVersion"_s, u"1.2"_s}}), u"1.1.9"_s, UpdateSeverity::required, false},
        {"only minVersion, equal", enabled({{u"minVersion"_s, u"1.2"_s}}), u"1.2.0"_s, UpdateSeverity::none, false},
        {"build number ignored", enabled({{u"minVersion"_s, u"1.2.0"_s}}), u"1.2.0+5"_s, UpdateSeverity::none, false},
        {"1.9 is below 1.10", enabled({{u"minVersion"_s, u"1.10.0"_s}}), u"1.9.0"_s, UpdateSeverity::required, false},
        {"below recommended", enabled({{u"minVersion"_s, u"1.0"_s}, {u"recommendedVersion"_s, u"1.5"_s}}), u"1.2"_s,
         UpdateSeverity::recommended, false},
        {"a number as minVersion", enabled({{u"minVersion"_s, 2}}), u"1.9"_s, UpdateSeverity::required, false},
        {"windowsUrl not text", enabled({{u"minVersion"_s, u"9"_s}, {u"windowsUrl"_s, 7}}), u"1.0"_s,
         UpdateSeverity::none, true},
    };
    for (const Case &c : cases) {
        // A new fixture per row keeps one row's document out of the next, which the row without a
        // document needs.
        UpdateFixture f;
        if (c.document)
            f.seed(u"config/migration"_s, *c.document);
        f.running = c.running;
        const ForceUpdateStatus status = f.check();
        EXPECT_EQ(status.severity, c.severity) << c.name;
        EXPECT_EQ(status == ForceUpdateStatus::neutral(), c.neutral) << c.name;
    }
}

TEST(ForceUpdateServiceTest, DefaultsAndTheConfiguredDocument)
{
    UpdateFixture f;
    f.seed(u"config/release"_s, enabled({{u"minVersion"_s, u"2.0"_s}, {u"windowsUrl"_s, u"https://dl.example/app"_s}}));
    EXPECT_EQ(f.check().severity, UpdateSeverity::none);  // the default document is absent
    const ForceUpdateStatus status = f.check(u"config/release"_s);
    EXPECT_EQ(status.severity, UpdateSeverity::required);
    EXPECT_EQ(status.currentVersion, u"1.2.0"_s);
    EXPECT_EQ(status.minVersion, u"2.0"_s);
    // The document sets no recommendedVersion and no message: the first falls back to minVersion,
    // the second to a built-in text.
    EXPECT_EQ(status.recommendedVersion, u"2.0"_s);
    EXPECT_EQ(status.message, u"يرجى تحديث التطبيق"_s);
    EXPECT_EQ(status.storeUrl, u"https://dl.example/app"_s);

    QSettings settings(f.dir.filePath(u"app.ini"_s), QSettings::IniFormat);
    // Nothing has been stored under this key yet, so the default document path comes back.
    EXPECT_EQ(UpdateSettings::fromSettings(settings).configDocument, u"config/migration"_s);
    settings.setValue(u"updates/configDocument"_s, u"config/release"_s);
    settings.setValue(u"updates/versionFileUrl"_s, u"https://www.example.com/version.json"_s);
    const UpdateSettings configured = UpdateSettings::fromSettings(settings);
    EXPECT_EQ(configured.configDocument, u"config/release"_s);
    EXPECT_EQ(configured.versionFileUrl, QUrl(u"https://www.example.com/version.json"_s));
}

TEST(ForceUpdateServiceTest, OfflineOrSlowGivesTheNeutralStatus)
{
    UpdateFixture f;
    f.seed(u"config/migration"_s, enabled({{u"minVersion"_s, u"9.0"_s}}));
    // The seeded document would require an update, as the last check proves, so a neutral result
    // here can only come from the connection.
    f.clientContext.setOffline(true);
    EXPECT_EQ(f.check(), ForceUpdateStatus::neutral());
    f.clientContext.setOffline(false);
    // Beyond the 5-second limit, so the check gives up; the 4 seconds tried next stay within it
    // and the document counts again.
    f.client.setSimulatedLatency(8s);
    EXPECT_EQ(f.check(), ForceUpdateStatus::neutral());  // 5 seconds at most
    f.client.setSimulatedLatency(4s);
    EXPECT_EQ(f.check().severity, UpdateSeverity::required);
}

TEST(ForceUpdateServiceTest, OnlyHttpsStoreLinksReachTheSystem)
{
    struct Case {
        std::optional<QString> storeUrl;
        test::FakeUrlOpener::Answer answer;
        std::optional<LinkOpenResult> result;
        bool handedOver;
    };
    using A = test::FakeUrlOpener::Answer;
    // The refused rows use an opener that would say yes, so the refusal can't come from the
    // opener. A missing or empty link gives no result at all, unlike a refused one. The last row
    // has the right scheme but no host, and is refused too.
    const QList<Case> cases{
        {std::nullopt, A::yes, std::nullopt, false},
        {u""_s, A::yes, std::nullopt, false},
        {u"https://dl.example/app.exe"_s, A::yes, LinkOpenResult::opened, true},
        {u"https://dl.example/app.exe"_s, A::no, LinkOpenResult::declined, true},
        {u"https://dl.example/app.exe"_s, A::fail, LinkOpenResult::failed, true},
        {u"http://dl.example/app.exe"_s, A::yes, LinkOpenResult::refused, false},
        {u"file:///C:/Windows/System32/cmd.exe"_s, A::yes, LinkOpenResult::refused, false},
        {u"javascript:alert(1)"_s, A::yes, LinkOpenResult::refused, false},
        {u"https:///no-host"_s, A::yes, LinkOpenResult::refused, false},
    };
    for (const Case &c : cases) {
        test::FakeUrlOpener opener;
        opener.answer = c.answer;
        ForceUpdateStatus status;
        status.severity = UpdateSeverity::required;
        status.storeUrl = c.storeUrl;
        EXPECT_EQ(ForceUpdateService::_openStore(opener, status), c.result) << c.storeUrl.value_or(u"<none>"_s).toStdString();
        // The opener's list shows whether the link was handed over, which also holds when the
        // system then declined it or failed.
        EXPECT_EQ(!opener.opened.isEmpty(), c.handedOver) << c.storeUrl.value_or(u"<none>"_s).toStdString();
    }
}
