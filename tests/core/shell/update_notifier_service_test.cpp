/*
 * Tests the update check and the download launch of UpdateNotifierService with fakes in place of
 * the HTTP getter, the URL opener and the clock. NotifierFixture wires one service to a fixed
 * version-file address and turns its coroutine into a plain call by driving it with the fake
 * clock. A test sets the canned answer on a fake, runs the service, then compares the outcome with
 * what the fake recorded. A service fetches the version file once at most, so a new answer needs a
 * new service.
 */
#include "support/fake_http_getter.h"
#include "support/fake_url_opener.h"
#include "shell_fixture.h"

#include "core/base/async.h"
#include "core/shell/http_getter.h"
#include "core/shell/update_notifier_service.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;

namespace {


struct NotifierFixture {
    // Declaration order matters: members are built from top to bottom, and the service is handed
    // the three fakes above it.
    FakeClock clock;
    test::FakeHttpGetter http{clock};
    test::FakeUrlOpener opener;
    UpdateNotifierService service{http, opener, clock, [] { return u"1.2.3+4"_s; },
                                  QUrl(u"https://www.example.com/version.json"_s)};

    std::optional<UpdateOffer> check()
    {
        std::optional<UpdateOffer> offer;
        // The lambda captures nothing: a coroutine keeps its parameters in its own frame, while
        // captures stay behind in the lambda object.
        test::drive([](UpdateNotifierService &s, std::optional<UpdateOffer> &out) -> QCoro::Task<void> {
            out = co_await s.checkForUpdates();
        }(service, offer), clock);
        return offer;
    }
};

} // namespace

TEST(UpdateNotifierServiceTest, VersionFileTable)
{
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        std::optional<UpdateOffer> offer;
    };
    // Rows with 9.0.0 name a version far above the running 1.2.3+4, so the status, the shape of
    // the body or the link's scheme must be what turns them down.
    const QList<Case> cases{
        {"newer with notes", 200,
         R"({"version":"1.3.0","downloadUrl":"https://dl.example/n.exe","releaseNotes":"إصلاحات"})",
         UpdateOffer{u"1.3.0"_s, u"إصلاحات"_s, u"https://dl.example/n.exe"_s}},
        {"newer without notes", 200, R"({"version":"1.2.4","downloadUrl":"https://dl.example/n.exe"})",
         UpdateOffer{u"1.2.4"_s, u"تحديث جديد متوفر!"_s, u"https://dl.example/n.exe"_s}},
        {"the running build of the same version", 200, R"({"version":"1.2.3","downloadUrl":"https://dl.example/n.exe"})",
         std::nullopt},
        {"a fourth position does not count", 200,
         R"({"version":"1.2.3.1","downloadUrl":"https://dl.example/n.exe"})", std::nullopt},
        {"not found", 404, R"({"version":"9.0.0","downloadUrl":"https://dl.example/n.exe"})", std::nullopt},
        {"not an object", 200, R"(["9.0.0"])", std::nullopt},
        {"version missing", 200, R"({"downloadUrl":"https://dl.example/n.exe"})", std::nullopt},
        {"version not text", 200, R"({"version":9,"downloadUrl":"https://dl.example/n.exe"})", std::nullopt},
        {"a plain http download", 200, R"({"version":"9.0.0","downloadUrl":"http://dl.example/n.exe"})", std::nullopt},
    };
    for (const Case &c : cases) {
        NotifierFixture f;
        f.http.response = {c.status, c.body};
        EXPECT_EQ(f.check(), c.offer) << c.name;
        EXPECT_EQ(f.http.requested, QList<QUrl>{QUrl(u"https://www.example.com/version.json"_s)}) << c.name;
    }
}

TEST(UpdateNotifierServiceTest, OneLookARunEvenAfterAFailure)
{
    for (const bool slow : {false, true}) {
        NotifierFixture f;
        f.http.fail = !slow;
        // The slow pass holds a good answer back for 11 s and still expects no offer, so too late
        // counts as failed.
        f.http.delay = slow ? 11s : 0s;
        f.http.response = {200, R"({"version":"9.0.0","downloadUrl":"https://dl.example/n.exe"})"};
        EXPECT_FALSE(f.check().has_value());
        f.http.fail = false;
        f.http.delay = 0s;
        // By now the getter would deliver 9.0.0 at once; the single recorded request shows that
        // the second check did not ask.
        EXPECT_FALSE(f.check().has_value());
        EXPECT_EQ(f.http.requested.size(), 1);
    }
}

TEST(UpdateNotifierServiceTest, TheVersionFileIsOnlyFetchedOverHttps)
{
    for (const QString &address : {u"http://www.example.com/version.json"_s, u"file:///tmp/version.json"_s,
                                   u"ftp://www.example.com/version.json"_s}) {
        SCOPED_TRACE(address.toStdString());
        FakeClock clock;
        test::FakeHttpGetter http{clock};
        test::FakeUrlOpener opener;
        http.response = {200, R"({"version":"9.0.0","downloadUrl":"https://dl.example/n.exe"})"};
        UpdateNotifierService service{http, opener, clock, [] { return u"1.2.3"_s; }, QUrl(address)};
        std::optional<UpdateOffer> offer;
        test::drive([](UpdateNotifierService &s, std::optional<UpdateOffer> &out) -> QCoro::Task<void> {
            out = co_await s.checkForUpdates();
        }(service, offer), clock);
        EXPECT_FALSE(offer.has_value());
        // The canned answer would make a valid offer, so the empty list shows the address is
        // turned down before the getter is called.
        EXPECT_TRUE(http.requested.isEmpty());
    }
}

TEST(UpdateNotifierServiceTest, DownloadHints)
{
    NotifierFixture f;
    const QString url = u"https://dl.example/n.exe"_s;
    EXPECT_FALSE(f.service.launchDownload(url).hint.has_value());
    f.opener.answer = test::FakeUrlOpener::Answer::no;
    EXPECT_EQ(f.service.launchDownload(url).hint, u"افتح https://dl.example/n.exe من المتصفّح لتحميل التحديث"_s);
    f.opener.answer = test::FakeUrlOpener::Answer::fail;
    EXPECT_EQ(f.service.launchDownload(url).hint, u"تعذّر فتح رابط التحميل — افتح https://dl.example/n.exe يدويًّا"_s);
    // Forgets the earlier launches, so the empty list below speaks for the file address alone.
    f.opener.opened.clear();
    EXPECT_EQ(f.service.launchDownload(u"file:///tmp/x"_s).result, LinkOpenResult::refused);
    EXPECT_TRUE(f.opener.opened.isEmpty());
}
