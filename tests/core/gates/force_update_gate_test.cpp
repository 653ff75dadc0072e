#include "gates_fixture.h"

#include "core/gates/blocking_update_scaffold.h"
#include "core/gates/force_update_gate.h"
#include "core/gates/gate_button.h"
#include "core/gates/update_banner.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;

namespace {

// The settings sit one level down in the document, so {enabled: true} is stored as {forceUpdate:
// {enabled: true}}.
QVariantMap forceUpdate(QVariantMap config)
{
    return {{u"forceUpdate"_s, config}};
}

// Member order matters: `window` is declared after `service` and `opener`, so it is destroyed
// first and takes the gate with it while the objects the gate refers to still exist.
struct GateFixture : test::CloudFixture {
    QString running = u"1.5.0"_s;
    test::FakeUrlOpener opener;
    ForceUpdateService service{client, clock, [this] { return running; }, u"config/migration"_s};

    // The gate as the root view holds it: inside a window, around the application.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // A QPointer turns null when the widget is deleted, so tests can tell a hidden application
    // from a destroyed one.
    QPointer<QWidget> app = new QLabel(u"التطبيق"_s);
    // Owned by `window`. It is null before `place()` and must not be used after `window` is reset.
    ForceUpdateGate *gate = nullptr;
    QList<bool> covers;  // what the gate told the root view, in order

    // Call it once the cloud is prepared, because the check starts here. Draining the events lets
    // a check without latency finish; a delayed one is still waiting when the gate is returned.
    ForceUpdateGate *place()
    {
        gate = new ForceUpdateGate(app, service, opener, window.get());
        // Set before the events are drained, so the report that comes with the check's answer is
        // caught.
        gate->setCoverListener([this](bool covered) { covers.append(covered); });
        (new QVBoxLayout(window.get()))->addWidget(gate);
        window->resize(800, 600);
        window->show();
        test::drainEvents();
        return gate;
    }
    // isVisibleTo follows the hidden flags up to the window, so the result depends on what the
    // gate hides and not on the state of the window itself.
    bool appVisible() const { return app && app->isVisibleTo(window.get()); }
    bool appInsideGate() const { return app && gate->isAncestorOf(app); }
};

} // namespace

// Each row gets a fresh fixture, so neither a seeded document nor a gate's state carries over to
// the next row.
TEST(ForceUpdateGateTest, ShowsWhatTheConfigurationAsksFor)
{
    struct Case {
        const char *name;
        std::optional<QVariantMap> document;
        ForceUpdateGate::Showing showing;
        bool buttonEnabled;  // of the blocking page, when shown
    };
    const QVariantMap below{{u"enabled"_s, true}, {u"minVersion"_s, u"2.0.0"_s}, {u"message"_s, u"حدّث الآن"_s}};
    // A missing address and an empty one are different cases: without the key the blocking button
    // is disabled, while an empty string leaves it enabled.
    QVariantMap belowWithUrl = below;
    belowWithUrl.insert(u"windowsUrl"_s, u"https://downloads.example.com/norvale.exe"_s);
    QVariantMap belowWithEmptyUrl = below;
    belowWithEmptyUrl.insert(u"windowsUrl"_s, u""_s);
    // The running version is 1.5.0. A recommended 1.5 counts as reached, so the shorter form
    // equals 1.5.0; a recommended 1.6 gives the banner and a minimum of 2.0.0 the blocking page.
    // Switched off, even a minimum of 9.0 asks nothing.
    const QList<Case> cases{
        {"no configuration document", std::nullopt, ForceUpdateGate::Showing::application, false},
        {"switched off", forceUpdate({{u"enabled"_s, false}, {u"minVersion"_s, u"9.0"_s}}),
         ForceUpdateGate::Showing::application, false},
        {"up to date", forceUpdate({{u"enabled"_s, true}, {u"minVersion"_s, u"1.0"_s}, {u"recommendedVersion"_s, u"1.5"_s}}),
         ForceUpdateGate::Showing::application, false},
        {"below the recommended version",
         forceUpdate({{u"enabled"_s, true}, {u"minVersion"_s, u"1.0"_s}, {u"recommendedVersion"_s, u"1.6"_s},
                      {u"message"_s, u"نسخة أحدث متوفرة"_s}}),
         ForceUpdateGate::Showing::banner, false},
        {"below the minimum with a download page", forceUpdate(belowWithUrl), ForceUpdateGate::Showing::blocking, true},
        {"below the minimum without a download page", forceUpdate(below), ForceUpdateGate::Showing::blocking, false},
        {"below the minimum with an empty download page", forceUpdate(belowWithEmptyUrl),
         ForceUpdateGate::Showing::blocking, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GateFixture f;
        if (c.document)
            f.seed(u"config/migration"_s, *c.document);
        QWidget *const original = f.app;
        ForceUpdateGate *gate = f.place();
        // Must hold before `showing()` means anything: the gate also shows the application while
        // it waits, so the first rows would otherwise pass without an answer.
        ASSERT_TRUE(gate->hasAnswer());
        EXPECT_EQ(gate->showing(), c.showing);
        // The application is never rebuilt: the very same widget, still inside the gate.
        ASSERT_EQ(f.app.data(), original);
        EXPECT_TRUE(f.appInsideGate());
        // Only the blocking page stands in place of the application, and says so: the root view
        // then builds none of its pages.
        ASSERT_FALSE(f.covers.isEmpty());
        // The last report is the one that counts, since the list may also hold reports from before
        // the answer.
        EXPECT_EQ(f.covers.last(), c.showing == ForceUpdateGate::Showing::blocking);

        switch (c.showing) {
        case ForceUpdateGate::Showing::application:
            EXPECT_TRUE(f.appVisible());
            EXPECT_EQ(gate->banner(), nullptr);
            EXPECT_EQ(gate->blockingPage(), nullptr);
            break;
        case ForceUpdateGate::Showing::banner:
            EXPECT_TRUE(f.appVisible());
            ASSERT_NE(gate->banner(), nullptr);
            EXPECT_TRUE(gate->banner()->isVisibleTo(f.window.get()));
            EXPECT_EQ(gate->banner()->messageLabel()->text(), u"نسخة أحدث متوفرة"_s);
            EXPECT_EQ(gate->banner()->updateButton()->text(), u"تحديث"_s);
            EXPECT_EQ(gate->banner()->laterButton()->text(), u"لاحقًا"_s);
            // Above the application, not beside it.
            EXPECT_LT(gate->banner()->mapTo(f.window.get(), QPoint(0, 0)).y(), f.app->mapTo(f.window.get(), QPoint(0, 0)).y());
            break;
        case ForceUpdateGate::Showing::blocking: {
            // Hidden and disabled are separate states in Qt; a disabled widget takes no mouse or
            // keyboard input either.
            EXPECT_FALSE(f.appVisible());
            EXPECT_FALSE(f.app->isEnabled());
            BlockingUpdateScaffold *page = gate->blockingPage();
            ASSERT_NE(page, nullptr);
            EXPECT_TRUE(page->isVisibleTo(f.window.get()));
            EXPECT_EQ(page->layoutDirection(), Qt::RightToLeft);
            EXPECT_EQ(page->titleLabel()->text(), u"يتطلب تحديث التطبيق"_s);
            EXPECT_EQ(page->messageLabel()->text(), u"حدّث الآن"_s);
            EXPECT_EQ(page->versionsLabel()->text(), u"النسخة الحالية: 1.5.0\nأقل نسخة مدعومة: 2.0.0"_s);
            EXPECT_EQ(page->updateButton()->label(), u"تحديث الآن"_s);
            EXPECT_EQ(page->updateButton()->isEnabled(), c.buttonEnabled);
            break;
        }
        }
    }
}

// Clicks the real buttons and compares the whole list of addresses that reached the opener. An
// empty address leaves the blocking button enabled, so there the refusal has to come after the
// click.
TEST(ForceUpdateGateTest, UpdateButtonsOpenOnlyAnHttpsDownloadPage)
{
    struct Case {
        const char *name;
        bool required;
        std::optional<QString> windowsUrl;
        QList<QUrl> opened;
    };
    const QString page = u"https://downloads.example.com/norvale.exe"_s;
    const QList<Case> cases{
        {"banner, https page", false, page, {QUrl(page)}},
        {"blocking page, https page", true, page, {QUrl(page)}},
        {"blocking page, empty address", true, u""_s, {}},
        {"banner, a local program instead of a web page", false, u"file:///C:/Windows/System32/cmd.exe"_s, {}},
        {"blocking page, plain http", true, u"http://downloads.example.com/norvale.exe"_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GateFixture f;
        // Against 1.5.0, a minimum of 2.0 gives the blocking page. A minimum of 1.0 with the
        // recommended 2.0 gives the banner.
        QVariantMap config{{u"enabled"_s, true}, {u"minVersion"_s, c.required ? u"2.0"_s : u"1.0"_s},
                           {u"recommendedVersion"_s, u"2.0"_s}};
        if (c.windowsUrl)
            config.insert(u"windowsUrl"_s, *c.windowsUrl);
        f.seed(u"config/migration"_s, forceUpdate(config));
        ForceUpdateGate *gate = f.place();
        // Only the page being shown exists; the pointer to the other one is null.
        QPushButton *button = c.required ? gate->blockingPage()->updateButton() : gate->banner()->updateButton();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(f.opener.opened, c.opened);
        // A refusal or a failure changes nothing on screen.
        EXPECT_EQ(gate->showing(), c.required ? ForceUpdateGate::Showing::blocking : ForceUpdateGate::Showing::banner);
    }
}

// The opener is reached in both rounds but refuses in one and fails in the other. The user must be
// able to press again, so the page stays and its button remains enabled.
TEST(ForceUpdateGateTest, AFailingBrowserLeavesTheGateAsItIs)
{
    for (auto answer : {test::FakeUrlOpener::Answer::no, test::FakeUrlOpener::Answer::fail}) {
        GateFixture f;
        f.opener.answer = answer;
        f.seed(u"config/migration"_s, forceUpdate({{u"enabled"_s, true}, {u"minVersion"_s, u"2.0"_s},
                                                   {u"windowsUrl"_s, u"https://downloads.example.com/n.exe"_s}}));
        ForceUpdateGate *gate = f.place();
        QTest::mouseClick(gate->blockingPage()->updateButton(), Qt::LeftButton);
        // The fake notes the attempt whatever it answers, so this proves the click got as far as
        // the opener.
        EXPECT_EQ(f.opener.opened.size(), 1);
        EXPECT_EQ(gate->showing(), ForceUpdateGate::Showing::blocking);
        EXPECT_TRUE(gate->blockingPage()->updateButton()->isEnabled());
    }
}

TEST(ForceUpdateGateTest, LaterHidesTheBannerForTheRestOfTheRun)
{
    GateFixture f;
    // 1.5.0 lies between the minimum 1.0 and the recommended 1.6. No message is given, and the
    // banner appears all the same.
    f.seed(u"config/migration"_s,
           forceUpdate({{u"enabled"_s, true}, {u"minVersion"_s, u"1.0"_s}, {u"recommendedVersion"_s, u"1.6"_s}}));
    QWidget *const original = f.app;
    ForceUpdateGate *gate = f.place();
    QPointer<UpdateBanner> banner = gate->banner();
    ASSERT_TRUE(banner);

    QTest::mouseClick(banner->laterButton(), Qt::LeftButton);
    EXPECT_TRUE(gate->isDismissed());
    EXPECT_EQ(gate->showing(), ForceUpdateGate::Showing::application);
    // Right after the click the banner may be gone already or merely hidden until its deferred
    // deletion runs; both are accepted here.
    EXPECT_TRUE(banner.isNull() || !banner->isVisibleTo(f.window.get()));
    // Without this a banner released by deleteLater would still exist, and the null check below
    // would fail.
    test::flushDeletes();
    EXPECT_TRUE(banner.isNull());
    EXPECT_EQ(f.app.data(), original);
    EXPECT_TRUE(f.appVisible());
    EXPECT_TRUE(f.opener.opened.isEmpty());

    // The next start with the same configuration shows it again.
    GateFixture next;
    // The second fixture has its own database, so the configuration has to be seeded again.
    next.seed(u"config/migration"_s,
              forceUpdate({{u"enabled"_s, true}, {u"minVersion"_s, u"1.0"_s}, {u"recommendedVersion"_s, u"1.6"_s}}));
    EXPECT_EQ(next.place()->showing(), ForceUpdateGate::Showing::banner);
}

TEST(ForceUpdateGateTest, TheApplicationRunsUntilTheCheckAnswers)
{
    GateFixture f;
    f.seed(u"config/migration"_s, forceUpdate({{u"enabled"_s, true}, {u"minVersion"_s, u"2.0"_s}}));
    // Set before `place()`, because the check takes its latency when it starts.
    f.client.setSimulatedLatency(2s);
    QWidget *const original = f.app;
    ForceUpdateGate *gate = f.place();
    EXPECT_FALSE(gate->hasAnswer());
    EXPECT_EQ(gate->showing(), ForceUpdateGate::Showing::application);
    EXPECT_TRUE(f.appVisible());

    // The check falls due at exactly two seconds, which is enough for it to answer.
    f.advance(2s);
    EXPECT_TRUE(gate->hasAnswer());
    EXPECT_EQ(gate->showing(), ForceUpdateGate::Showing::blocking);
    EXPECT_EQ(f.app.data(), original);
    EXPECT_FALSE(f.appVisible());
}

TEST(ForceUpdateGateTest, ASlowOrFailedCheckNeverBlocks)
{
    GateFixture f;
    f.seed(u"config/migration"_s, forceUpdate({{u"enabled"_s, true}, {u"minVersion"_s, u"2.0"_s}}));
    f.client.setSimulatedLatency(30s);  // past the check's own 5-second limit
    ForceUpdateGate *gate = f.place();
    // Six seconds is past the check's limit but far short of the 30-second reply, so the answer
    // can't have come from the database.
    f.advance(6s);
    EXPECT_TRUE(gate->hasAnswer());
    EXPECT_EQ(gate->status(), ForceUpdateStatus::neutral());
    EXPECT_EQ(gate->showing(), ForceUpdateGate::Showing::application);

    GateFixture offline;
    offline.seed(u"config/migration"_s, forceUpdate({{u"enabled"_s, true}, {u"minVersion"_s, u"2.0"_s}}));
    // Only the application's side goes offline; seeding goes through the trusted context.
    offline.clientContext.setOffline(true);
    EXPECT_EQ(offline.place()->showing(), ForceUpdateGate::Showing::application);
}

TEST(ForceUpdateGateTest, AnAnswerAfterTheGateIsGoneIsIgnored)
{
    GateFixture f;
    f.seed(u"config/migration"_s, forceUpdate({{u"enabled"_s, true}, {u"minVersion"_s, u"2.0"_s}}));
    f.client.setSimulatedLatency(2s);
    f.place();
    f.window.reset();  // closes the gate and the application with it
    EXPECT_TRUE(f.app.isNull());

    // The check finishes with the gate already deleted. The service belongs to the fixture and
    // outlives the window, so its status can still be read.
    f.advance(2s);
    // The service answered; nothing was left to show it.
    EXPECT_EQ(f.service.lastStatus().severity, UpdateSeverity::required);
}

TEST(ForceUpdateGateTest, BackNavigationCannotLeaveTheBlockingPage)
{
    GateFixture f;
    f.seed(u"config/migration"_s, forceUpdate({{u"enabled"_s, true}, {u"minVersion"_s, u"2.0"_s}}));
    ForceUpdateGate *gate = f.place();
    BlockingUpdateScaffold *page = gate->blockingPage();
    ASSERT_NE(page, nullptr);

    // Whatever holds the gate (the root view, its navigation wrapper) must never see the key.
    struct KeySpy : QObject {
        QList<int> keys;
        // Qt passes a key press that a widget doesn't accept on to its parent. A press seen here
        // has therefore travelled up through the page and the gate to the window. Returning false
        // lets the event go on as usual.
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::KeyPress)
                keys.append(static_cast<QKeyEvent *>(e)->key());
            return false;
        }
    } spy;
    f.window->installEventFilter(&spy);
    // A key sent to the button reaches the page only by propagation, so both starting points are
    // tried.
    for (QWidget *target : {static_cast<QWidget *>(page), static_cast<QWidget *>(page->updateButton())}) {
        QTest::keyClick(target, Qt::Key_Backspace);
        QTest::keyClick(target, Qt::Key_Escape);
    }
    EXPECT_TRUE(spy.keys.isEmpty());
    EXPECT_EQ(gate->showing(), ForceUpdateGate::Showing::blocking);
    EXPECT_FALSE(f.appVisible());
}
