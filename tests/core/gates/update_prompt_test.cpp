/*
 * Drives the update prompt from a published version file to the dialog, its buttons and the snack
 * bar, with a fake clock, HTTP getter and URL opener in place of the real ones. PromptFixture
 * wires these into a notifier that reports 1.2.0 as the running version; a test publishes a file,
 * runs the check and inspects the dialog found under the screen. The remaining tests cover a
 * screen destroyed before the answer, the hook that starts the check by itself, and links that are
 * not https.
 */
#include "gates_fixture.h"
#include "support/fake_http_getter.h"

#include "core/gates/update_dialog.h"
#include "core/gates/update_prompt.h"
#include "core/shell/http_getter.h"
#include "core/shell/update_notifier_service.h"
#include "shared/widgets/app_toast.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace norvale;

namespace {


const QString kDownload = u"https://downloads.example.com/norvale-1.3.0.exe"_s;

// Member order matters: http is built on clock, and notifier on http, opener and clock, so they
// must be declared first. screen comes last and is therefore destroyed first, while the notifier
// still exists.
struct PromptFixture {
    FakeClock clock;
    test::FakeHttpGetter http{clock};
    test::FakeUrlOpener opener;
    UpdateNotifierService notifier{http, opener, clock, [] { return u"1.2.0"_s; },
                                   QUrl(u"https://www.example.com/version.json"_s)};
    std::unique_ptr<QWidget> screen = std::make_unique<QWidget>();

    PromptFixture()
    {
        screen->resize(800, 600);
        screen->show();
    }
    void publish(QJsonObject file) { http.response.body = QJsonDocument(file).toJson(); }
    // Waits for the check to end. The QPointer is null when nothing was offered and turns null
    // once the dialog is deleted, so tests can still test it after closing.
    QPointer<UpdateDialog> run() { return norvale::waitFor(UpdatePrompt::run(notifier, QPointer<QWidget>(screen.get()))); }
    // The snack bar of the screen's window, empty when none is showing.
    std::string hint() const
    {
        AppToast *toast = screen->findChild<AppToast *>();
        // A toast may exist without showing, so finding one is not enough.
        return toast && toast->isShowing() ? toast->message().toStdString() : std::string();
    }
};

// Without notes the key is left out altogether, which is how the tests reach the default notes
// text.
QJsonObject versionFile(const QString &version, std::optional<QString> notes = std::nullopt)
{
    QJsonObject file{{u"version"_s, version}, {u"downloadUrl"_s, kDownload}};
    if (notes)
        file.insert(u"releaseNotes"_s, *notes);
    return file;
}

} // namespace

TEST(UpdatePromptTest, ANewerVersionIsOfferedInTheDialog)
{
    struct Case {
        const char *name;
        QJsonObject file;
        bool offered;
        QString notes;
    };
    // Compared with the running 1.2.0: 1.3.0 is newer, while 1.1.9 is older despite its larger
    // last number, because the second number decides first.
    const QList<Case> cases{
        {"newer, with notes", versionFile(u"1.3.0"_s, u"إصلاح مشاكل الطباعة"_s), true, u"إصلاح مشاكل الطباعة"_s},
        {"newer, without notes", versionFile(u"1.3.0"_s), true, u"تحديث جديد متوفر!"_s},
        {"notes that look like markup stay text", versionFile(u"1.3.0"_s, u"<b>جديد</b>"_s), true, u"<b>جديد</b>"_s},
        {"the same version", versionFile(u"1.2.0"_s), false, {}},
        {"an older version", versionFile(u"1.1.9"_s), false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PromptFixture f;
        f.publish(c.file);
        QPointer<UpdateDialog> dialog = f.run();
        EXPECT_EQ(!dialog.isNull(), c.offered);
        // Counting the screen's children also catches a dialog that was created but not returned.
        EXPECT_EQ(f.screen->findChildren<UpdateDialog *>().size(), c.offered ? 1 : 0);
        if (!dialog)
            continue;
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
        EXPECT_EQ(dialog->titleLabel()->text(), u"تحديث جديد متوفر!"_s);
        EXPECT_EQ(dialog->versionLabel()->text(), u"النسخة 1.3.0 تجلب تحسينات هامة لاستقرار حساباتك."_s);
        EXPECT_EQ(dialog->notesLabel()->text(), c.notes);
        // text() gives back the raw string in either format, so the comparison above would pass
        // for rich text too; this check is what shows that markup stays literal.
        EXPECT_EQ(dialog->notesLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(dialog->laterButton()->text(), u"لاحقاً"_s);
        EXPECT_EQ(dialog->downloadButton()->text(), u"تحميل الآن"_s);
    }
}

TEST(UpdatePromptTest, DownloadClosesTheDialogAndHintsWhenTheLinkDidNotOpen)
{
    struct Case {
        const char *name;
        test::FakeUrlOpener::Answer answer;
        QString hint;
    };
    const QList<Case> cases{
        {"opened", test::FakeUrlOpener::Answer::yes, {}},
        {"the system declined", test::FakeUrlOpener::Answer::no, u"افتح %1 من المتصفّح لتحميل التحديث"_s.arg(kDownload)},
        {"asking the system failed", test::FakeUrlOpener::Answer::fail,
         u"تعذّر فتح رابط التحميل — افتح %1 يدويًّا"_s.arg(kDownload)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PromptFixture f;
        f.opener.answer = c.answer;
        f.publish(versionFile(u"1.3.0"_s));
        QPointer<UpdateDialog> dialog = f.run();
        ASSERT_TRUE(dialog);
        QTest::mouseClick(dialog->downloadButton(), Qt::LeftButton);
        // Deletion may still be pending after the click, so hidden is enough here; once events are
        // drained below, the dialog must be gone.
        EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
        // The link must have been handed to the opener exactly once, even where the answer is no
        // or a failure.
        EXPECT_EQ(f.opener.opened, QList<QUrl>{QUrl(kDownload)});
        EXPECT_EQ(f.hint(), c.hint.toStdString());
        test::drainEvents();
        EXPECT_TRUE(dialog.isNull());
    }
}

TEST(UpdatePromptTest, LaterClosesTheDialogWithoutOpeningAnything)
{
    PromptFixture f;
    f.publish(versionFile(u"1.3.0"_s));
    QPointer<UpdateDialog> dialog = f.run();
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
    EXPECT_TRUE(f.opener.opened.isEmpty());
    EXPECT_EQ(f.hint(), "");
}

TEST(UpdatePromptTest, NothingIsShownWhenTheScreenIsGoneBeforeTheAnswer)
{
    PromptFixture f;
    f.publish(versionFile(u"1.3.0"_s));
    // The answer is held back for 3 s of fake time, so the screen can be destroyed while the
    // request is still pending.
    f.http.delay = 3s;
    UpdatePrompt::checkForUpdates(f.notifier, f.screen.get());
    f.screen.reset();
    f.clock.advance(3s);
    test::drainEvents();
    // Shows that a check did take place, so the missing dialog below is not just a check that
    // never ran.
    EXPECT_TRUE(f.notifier.hasChecked());
    // With the screen gone there is no parent to search, so a stray dialog has to be looked for
    // among the top-level widgets.
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<UpdateDialog *>(w), nullptr);
}

TEST(UpdatePromptTest, TheHookShowsTheDialogOnItsOwn)
{
    PromptFixture f;
    f.publish(versionFile(u"1.3.0"_s));
    runUpdateCheck(f.notifier, f.screen.get());
    test::drainEvents();
    ASSERT_NE(f.screen->findChild<UpdateDialog *>(), nullptr);
    // Once per run: a second call offers nothing more.
    runUpdateCheck(f.notifier, f.screen.get());
    test::drainEvents();
    // The first dialog is still open, so a second offer would make the count 2.
    EXPECT_EQ(f.screen->findChildren<UpdateDialog *>().size(), 1);
}

TEST(UpdatePromptTest, ALinkThatIsNotHttpsIsNeverOpenedAndTheUserIsTold)
{
    for (const QString &link : {u"http://downloads.example.com/n.exe"_s, u"file:///C:/Windows/System32/cmd.exe"_s}) {
        SCOPED_TRACE(link.toStdString());
        PromptFixture f;
        // Called directly, with no version file or dialog, so the link reaches the launch step
        // unchanged. The hint is the one used when asking the system fails.
        UpdatePrompt::launchDownload(f.notifier, f.screen.get(), link);
        EXPECT_TRUE(f.opener.opened.isEmpty());
        EXPECT_EQ(f.hint(), u"تعذّر فتح رابط التحميل — افتح %1 يدويًّا"_s.arg(link).toStdString());
    }
}
