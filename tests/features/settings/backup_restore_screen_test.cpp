// The backup page over the real backup service on a temporary documents folder: the flows with
// their passphrases, what each one shows, and an outside file refused before anything is written.

#include "features/settings/presentation/backup_restore_screen.h"

#include "core/backup/backup_archive.h"
#include "core/backup/backup_cipher.h"
#include "core/backup/backup_service.h"
#include "features/settings/settings_shop_fixture.h"
#include "shared/widgets/kit_message_dialog.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Written in Arabic, so the passphrase flows also carry text outside ASCII. craft() seals with the
// same value that the page is given by default.
const QString kPass = u"كلمة-سر-طويلة"_s;

// Runs the page over a real BackupService whose paths all lie below a temporary folder. What a
// person would answer comes from plain fields instead: tests set passphrase and picked between
// presses, and read askedTwice and openedFolders to see what the page asked for.
class BackupRestoreScreenTest : public SettingsShopFixture {
protected:
    // The order matters: the base set-up and startShop() come first, because the service below is
    // built on the machine's local store. The record stored last is the state that a later restore
    // has to bring back.
    void SetUp() override
    {
        SettingsShopFixture::SetUp();
        startShop();
        backups = std::make_unique<BackupService>(
            *pc.machine.local, BackupServiceOptions{documents.filePath(u"kestrune/backups"_s),
                                                    documents.filePath(u"kestrune"_s), BackupKdfLimits::interactive(),
                                                    {}, &clock, [this](const QUrl &folder) {
                                                        // Notes the folder and reports success, so sharing
                                                        // can be checked without opening a window on the
                                                        // desktop.
                                                        openedFolders.append(folder);
                                                        return true;
                                                    }});
        record(u"قلم"_s);
    }

    // Most callbacks read the fixture's fields when the page calls them, so a test may change
    // passphrase or picked after open(). fakeList is the exception and must be filled before.
    BackupRestoreScreen *open()
    {
        BackupRestoreScreen::Services s;
        s.shop = controller.get();
        s.backups = backups.get();
        s.pickFile = [this](QWidget *) { return picked; };
        s.askPassphrase = [this](QWidget *, bool twice) -> QCoro::Task<std::optional<QString>> {
            // One entry for each prompt, in order, so a test can tell a double prompt from a
            // single one and see that no extra prompt came.
            askedTwice.append(twice);
            // A copy: QCoro moves from an lvalue handed to co_return.
            const std::optional<QString> answer = passphrase;
            co_return answer;
        };
        // Looked at once, here. Without a fake list the callback stays unset and the page lists
        // through the service. With one, fakeList has to stay filled while the page lives, since
        // the callback reads through it.
        if (fakeList)
            s.listBackups = [this] { return *fakeList; };
        screen = new BackupRestoreScreen(std::move(s));
        show(screen);
        return screen;
    }

    // One record of the shop in its local store.
    void record(const QString &name)
    {
        // The id is fixed, so a second call replaces the first record. That is how the tests see a
        // restore: back up one name, store another, and the first must return.
        pc.machine.local->box(u"products"_s)->put(u"p1"_s, QVariantMap{{u"shopId"_s, kOwner}, {u"name"_s, name}});
    }
    // Reads the store itself, not the page, and gives an empty string when the record or its name
    // is missing.
    QString storedName() { return pc.machine.local->box(u"products"_s)->get(u"p1"_s).toMap().value(u"name"_s).toString(); }

    // Until the flow's worker has answered.
    void finish()
    {
        // Keeps events moving for at most 60 seconds until the page is no longer busy. A failed
        // assertion here leaves only this helper, and the test body goes on.
        ASSERT_TRUE(QTest::qWaitFor([this] {
            drainEvents();
            return !screen->isBusy();
        }, 60000));
        settle();
    }

    // Null when no question is open, which the tests also use to show that nothing was asked.
    KitMessageDialog *question() { return window->findChild<KitMessageDialog *>(u"backupQuestion"_s); }
    void answer(bool yes)
    {
        KitMessageDialog *dialog = question();
        ASSERT_NE(dialog, nullptr);
        // Both sides of the comparison are booleans: with yes it picks the confirm button, with no
        // the first button that is not the confirm one. The loop ends at the click, so no button
        // is touched after the dialog has reacted.
        for (QPushButton *button : dialog->buttons())
            if ((button->objectName() == u"backupQuestionConfirm") == yes) {
                button->click();
                break;
            }
        settle();
    }
    // Buttons on different cards share one object name, so card picks among the matches, counted
    // from 0. The size must be greater than card: one match is enough for card 0, not for card 1.
    void press(const QString &object, int card = 0)
    {
        const QList<QPushButton *> buttons = screen->findChildren<QPushButton *>(object);
        ASSERT_GT(buttons.size(), card) << object.toStdString();
        buttons[card]->click();
        settle();
    }

    // Builds a properly sealed backup with entries of the test's choosing, outside the backups
    // folder. Each call overwrites the same path. The bytes reach the disk when file goes out of
    // scope and closes, before the caller uses the path.
    QString craft(const QList<BackupArchive::Entry> &entries)
    {
        const QString path = documents.filePath(u"Downloads/outside.zip"_s);
        QDir().mkpath(documents.filePath(u"Downloads"_s));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(BackupCipher::seal(BackupArchive::write(entries), kPass, BackupKdfLimits::interactive()));
        return path;
    }

    // Declared before the service, so it is destroyed after it and the folder outlives its user.
    TempDir documents;
    std::unique_ptr<BackupService> backups;
    BackupRestoreScreen *screen = nullptr;
    std::optional<QString> passphrase = kPass;
    // Empty means the file picker was cancelled.
    std::optional<QString> picked;
    std::optional<QList<QVariantMap>> fakeList;
    QList<bool> askedTwice;
    QList<QUrl> openedFolders;
};

// One page goes through the whole life of a backup, and each step needs the one before: the
// restore, the share and the deletion all act on the file created first.
TEST_F(BackupRestoreScreenTest, CreateListRestoreAndDeleteWithThePassphrase)
{
    open();
    shoot(u"backup_empty_wide"_s, 1280);
    shoot(u"backup_empty_narrow"_s, 390);
    EXPECT_TRUE(screen->backups().isEmpty());

    press(u"backupCreateNow"_s);
    // These checks must stand before finish(), which waits until the busy state and its text are
    // gone.
    EXPECT_TRUE(screen->isBusy());
    EXPECT_EQ(screen->busyText(), u"جاري إنشاء النسخة الاحتياطية..."_s);
    shoot(u"backup_busy_wide"_s, 1280);
    finish();
    EXPECT_EQ(askedTwice, QList<bool>{true}) << "a new backup asks for its passphrase twice";
    ASSERT_TRUE(screen->successText().has_value());
    EXPECT_TRUE(screen->successText()->startsWith(u"تم إنشاء النسخة الاحتياطية بنجاح\n"_s));
    // Only the picture count is pinned, to 0, because no picture was written. The number of
    // records in front of it is left open.
    EXPECT_TRUE(screen->successText()->contains(u" سجل، 0 صورة، "_s)) << screen->successText()->toStdString();
    ASSERT_EQ(screen->backups().size(), 1);
    EXPECT_TRUE(screen->backups()[0].value(u"filePath"_s).toString().startsWith(documents.filePath(u"kestrune/backups"_s)));
    shoot(u"backup_success_banner_wide"_s, 1280);
    shoot(u"backup_with_files_narrow"_s, 390);

    // Changes the record after the backup was made. Without this the restore would write the same
    // name and prove nothing.
    record(u"ممحاة"_s);
    press(u"backupRestore"_s);
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(question()->windowTitle(), u"تأكيد الاستعادة"_s);
    EXPECT_EQ(storedName(), u"ممحاة"_s) << "nothing is written before the answer";
    answer(true);
    finish();
    EXPECT_EQ(askedTwice, (QList<bool>{true, false})) << "a restore asks once";
    ASSERT_TRUE(screen->successText().has_value());
    EXPECT_TRUE(screen->successText()->startsWith(u"تمت الاستعادة بنجاح\n"_s));
    EXPECT_EQ(storedName(), u"قلم"_s);

    press(u"backupShare"_s);
    finish();
    // The page hands over the folder that holds the backup, not the file itself.
    ASSERT_EQ(openedFolders.size(), 1);
    EXPECT_EQ(openedFolders[0], QUrl::fromLocalFile(documents.filePath(u"kestrune/backups"_s)));

    const QString name = screen->backups()[0].value(u"fileName"_s).toString();
    press(u"backupDelete"_s);
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(question()->text(), u"هل تريد حذف \"%1\"؟\nلا يمكن التراجع عن هذا الإجراء."_s.arg(name));
    answer(true);
    finish();
    EXPECT_EQ(screen->successText(), u"تم حذف النسخة الاحتياطية"_s);
    EXPECT_TRUE(screen->backups().isEmpty());
    // Asks the service as well, so an emptied list on the page alone would not pass.
    EXPECT_TRUE(backups->listLocalBackups().isEmpty());
}

// The expected texts are not written out here. The service is called directly with the same input,
// and the page must show exactly its message, so rewording the service does not break the test.
TEST_F(BackupRestoreScreenTest, AShortPassphraseAndAWrongOneAreRefusedInTheServicesWords)
{
    open();
    passphrase = u"short"_s;
    press(u"backupCreateNow"_s);
    finish();
    // The success check that follows guards the comparison: a direct call that went through would
    // have no refusal to compare with.
    const BackupResult direct = norvale::waitFor(backups->createLocalBackup(false, kOwner, u"short"_s));
    ASSERT_FALSE(direct.success);
    EXPECT_EQ(screen->errorText(), direct.errorMessage);
    EXPECT_TRUE(screen->backups().isEmpty());
    shoot(u"backup_error_banner_wide"_s, 1280);
    shoot(u"backup_error_banner_narrow"_s, 390);

    // The page that has just refused now has to accept a good passphrase. The backup made here is
    // also what the wrong passphrase is tried on.
    passphrase = kPass;
    press(u"backupCreateNow"_s);
    finish();
    ASSERT_EQ(screen->backups().size(), 1);
    record(u"ممحاة"_s);
    passphrase = u"not-the-passphrase"_s;
    press(u"backupRestore"_s);
    answer(true);
    finish();
    const BackupResult wrong = norvale::waitFor(backups->restoreFromLocalBackup(
        screen->backups()[0].value(u"filePath"_s).toString(), true, kOwner, u"not-the-passphrase"_s));
    ASSERT_FALSE(wrong.success);
    EXPECT_EQ(screen->errorText(), wrong.errorMessage);
    // Checked after both the page's attempt and the direct one, so neither may have written the
    // backed-up name over this one.
    EXPECT_EQ(storedName(), u"ممحاة"_s);
}

TEST_F(BackupRestoreScreenTest, TheSizeAndDateFormats)
{
    // The values sit on the edges of the units. 1023 stays in bytes and 1024 becomes 1.0 KB.
    // 1048575 / 1024 is 1023.999, shown as 1024.0 KB because the unit is chosen before rounding.
    // One byte more gives 1.00 MB, with two decimals.
    const QList<std::pair<qint64, QString>> sizes{
        {1023, u"1023 B"_s}, {1024, u"1.0 KB"_s}, {1048575, u"1024.0 KB"_s}, {1048576, u"1.00 MB"_s}};
    for (const auto &[bytes, shown] : sizes)
        EXPECT_EQ(BackupRestoreScreen::_formatBytes(bytes), shown) << bytes;
    // A missing date shows a dash, while text that is no date is shown as it stands.
    EXPECT_EQ(BackupRestoreScreen::_formatDate(std::nullopt), u"—"_s);
    EXPECT_EQ(BackupRestoreScreen::_formatDate(u"أمس"_s), u"أمس"_s);
    // 21:30 UTC is past midnight in Iraq.
    EXPECT_EQ(BackupRestoreScreen::_formatDate(u"2026-03-05T21:30:00.000Z"_s), u"2026/03/06  00:30"_s);
}

TEST_F(BackupRestoreScreenTest, TheCardsOfIncompleteEntries)
{
    // Set before open(), which decides there whether to use it. The first entry has nothing but
    // its path, the second a date that cannot be read.
    fakeList = QList<QVariantMap>{
        {{u"filePath"_s, u"/backups/a.zip"_s}},
        {{u"filePath"_s, u"/backups/b.zip"_s}, {u"fileName"_s, u"b.zip"_s}, {u"createdAt"_s, u"غير مقروء"_s},
         {u"sizeMB"_s, u"0.25"_s}},
    };
    open();
    const QList<QStringList> cards = screen->cardTexts();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0], (QStringList{u"—"_s, u"الحجم: ? MB"_s}));
    EXPECT_EQ(cards[1], (QStringList{u"غير مقروء"_s, u"الحجم: 0.25 MB"_s}));
    press(u"backupDelete"_s, 0);
    ASSERT_NE(question(), nullptr);
    // With no fileName in the entry, the question falls back to the full path.
    EXPECT_EQ(question()->text(), u"هل تريد حذف \"/backups/a.zip\"؟\nلا يمكن التراجع عن هذا الإجراء."_s);
    answer(false);
    EXPECT_EQ(screen->cardTexts().size(), 2);
}

TEST_F(BackupRestoreScreenTest, ARestoreWithoutPictures)
{
    // Pictures lie in a folder named after the shop's id. The file has to exist before the backup
    // is made, or the count below would be 0.
    const QString pictures = documents.filePath(u"kestrune/image/"_s + kOwner);
    QDir().mkpath(pictures);
    QFile picture(pictures + u"/p1.jpg"_s);
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("jpeg");
    picture.close();
    open();
    press(u"backupCreateNow"_s);
    finish();
    ASSERT_TRUE(screen->successText().has_value());
    // Proves that the picture went into the backup, so its absence at the end can only come from
    // the cleared box.
    EXPECT_TRUE(screen->successText()->contains(u"، 1 صورة، "_s)) << screen->successText()->toStdString();
    // Removed before the restore: if the file is there afterwards, the restore wrote it.
    ASSERT_TRUE(QFile::remove(pictures + u"/p1.jpg"_s));
    record(u"ممحاة"_s);
    screen->includeImagesBox()->setChecked(false);
    press(u"backupRestore"_s);
    answer(true);
    finish();
    ASSERT_TRUE(screen->successText().has_value()) << screen->errorText().value_or(QString()).toStdString();
    EXPECT_EQ(storedName(), u"قلم"_s);
    EXPECT_FALSE(QFile::exists(pictures + u"/p1.jpg"_s));
}

TEST_F(BackupRestoreScreenTest, TheImport)
{
    open();
    // Cancelled: nothing changes.
    picked.reset();
    // The row is looked up as a plain widget and gets a real mouse click, since press() finds push
    // buttons only.
    QTest::mouseClick(screen->findChild<QWidget *>(u"backupImportRow"_s), Qt::LeftButton, {}, QPoint(10, 10));
    settle();
    EXPECT_EQ(question(), nullptr);
    EXPECT_FALSE(screen->errorText() || screen->successText() || screen->isBusy());

    // A file holding an entry that climbs out of its folder: refused in the service's words,
    // nothing written.
    const QByteArray meta = QJsonDocument(QJsonObject{{u"version"_s, u"1.0"_s}, {u"shopId"_s, kOwner}}).toJson();
    const QByteArray product = QJsonDocument(QJsonObject{{u"p1"_s, QJsonObject{{u"shopId"_s, kOwner}, {u"name"_s, u"مزيف"_s}}}}).toJson();
    // Seen from kestrune/backups, ../x is kestrune/x, the place checked at the end. The product's
    // forged name would show up in storedName() if it were imported.
    picked = craft({{u"metadata.json"_s, meta}, {u"../x"_s, product}});
    record(u"ممحاة"_s);
    QTest::mouseClick(screen->findChild<QWidget *>(u"backupImportRow"_s), Qt::LeftButton, {}, QPoint(10, 10));
    settle();
    ASSERT_NE(question(), nullptr) << "the file asks the confirmation first";
    EXPECT_EQ(storedName(), u"ممحاة"_s);
    answer(true);
    finish();
    // Runs the same file through the service once more, so the checks on the store and on the
    // stray path cover both attempts.
    const BackupResult direct = norvale::waitFor(backups->restoreFromLocalBackup(*picked, true, kOwner, kPass));
    ASSERT_FALSE(direct.success);
    EXPECT_EQ(screen->errorText(), direct.errorMessage);
    EXPECT_EQ(storedName(), u"ممحاة"_s);
    EXPECT_FALSE(QFile::exists(documents.filePath(u"kestrune/x"_s)));

    // Closing the banner clears both.
    ASSERT_NE(screen->bannerCloseButton(), nullptr);
    screen->bannerCloseButton()->click();
    settle();
    EXPECT_FALSE(screen->errorText().has_value());
    EXPECT_FALSE(screen->successText().has_value());
    // The button belongs to the banner and is gone with it, so the pointer from before the click
    // must not be used again.
    EXPECT_EQ(screen->bannerCloseButton(), nullptr);
}

} // namespace
} // namespace norvale::test
