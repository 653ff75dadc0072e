// The chat page's sending side under QTest: the typed line, the buttons by state, picked and
// dropped invoices, the confirmation and the stored copy; and the invoice picture's compression.

#include "chat_input_harness.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/form_bottom_sheet.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

// Drives the chat page from its input side with real Qt events and checks what reaches the chat
// backend. The screen tests open a page through a harness, act on it by typing, clicking, dropping
// or starting a pick, and answer the confirmation dialog where one appears. They then read the
// outcome from the recorded turns, the controller's messages, the toast and the file store. Since
// the work goes on in the event loop, events must be pumped before anything is asserted, above all
// before asserting that nothing happened. The remaining tests call the picture compression
// directly and step the input bar's colour blend with a fake clock.
class AgentChatScreenInputTest : public ::testing::Test {
protected:
    // A toast that is not showing reads as an empty string whatever text it last held, so a table
    // row with an empty message means that no toast is expected.
    QString toastText() const
    {
        AppToast *t = AppToast::of(h.screen);
        return t->isShowing() ? t->message() : QString();
    }
    // Plays a whole drag in two events at the centre of the page: the enter event must raise the
    // banner and the drop must take it down. sendEvent delivers synchronously, so both banner
    // checks see the finished handling.
    void drop(const QStringList &paths)
    {
        // The drag events keep a bare pointer to this object and do not own it, so it has to
        // outlive both of them and is deleted by hand at the end.
        auto *mime = new QMimeData;
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls.append(QUrl::fromLocalFile(p));
        mime->setUrls(urls);
        const QPoint at(h.screen->width() / 2, h.screen->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(h.screen, &enter);
        EXPECT_TRUE(h.screen->dropBanner()->isVisible()) << "the banner shows while a file is over the page";
        QDropEvent dropped(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(h.screen, &dropped);
        EXPECT_FALSE(h.screen->dropBanner()->isVisible());
        delete mime;
    }
    // May give null when no dialog turns up, so callers assert on the result before touching it.
    InvoiceConfirmDialog *dialog() { return h.waitForChild<InvoiceConfirmDialog>(); }
    // Meant for proving absence: pending events are drained first so that a dialog about to open
    // gets its chance, then all widgets of the application are scanned. A dialog that still exists
    // but is hidden does not count.
    bool dialogShown()
    {
        drainEvents();
        for (QWidget *w : QApplication::allWidgets())
            if (qobject_cast<InvoiceConfirmDialog *>(w) && w->isVisible())
                return true;
        return false;
    }
    void analyse(bool keepCopy)
    {
        InvoiceConfirmDialog *d = dialog();
        ASSERT_NE(d, nullptr);
        d->keepCopy()->setChecked(keepCopy);
        QTest::mouseClick(d->analyseButton(), Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return !h.chat.turns.isEmpty() && !h.chat.controller->state().isLoading; }));
    }
    // Gives the address on the first message that has one, or nullopt when no message carries a
    // stored copy.
    std::optional<QString> sentCopy() const
    {
        for (const AgentMessage &m : h.chat.controller->state().messages)
            if (m.attachmentImageUrl)
                return m.attachmentImageUrl;
        return std::nullopt;
    }

    // GoogleTest builds a new fixture for each test, so turns, picked files and stored objects do
    // not carry over from one test to the next.
    ChatInputHarness h;
};

TEST_F(AgentChatScreenInputTest, BlanksAreNotSentAndAWordIsSentTrimmed)
{
    h.open();
    ChatTextField *field = h.screen->inputBar()->field();
    field->setPlainText(u"   "_s);
    QTest::mouseClick(h.screen->inputBar()->sendButton(), Qt::LeftButton);
    // Without this the check below would pass even if the click had merely queued a turn.
    drainEvents();
    EXPECT_TRUE(h.chat.turns.isEmpty());
    EXPECT_EQ(field->toPlainText(), u"   "_s) << "the field keeps what was typed";

    // Blanks on both sides and a trailing newline, so the comparison below fails if either end is
    // left untrimmed.
    field->setPlainText(u"  شنو مبيعات اليوم؟ \n"_s);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return h.chat.turns.size() == 1; }));
    EXPECT_EQ(h.chat.turns.first().message, u"شنو مبيعات اليوم؟"_s);
    EXPECT_TRUE(field->toPlainText().isEmpty());

    // No more than a thousand characters fit.
    field->setPlainText(QString(1200, u'س'));
    EXPECT_EQ(field->toPlainText().size(), ChatTextField::kMaxLength);
}

TEST_F(AgentChatScreenInputTest, TheButtonsFollowPendingRecordingAndIdle)
{
    h.open();
    InputBar *bar = h.screen->inputBar();
    struct Expect {
        // The rows below fill these flags by position, so reordering them silently changes what
        // each row means.
        bool fieldShown, fieldEnabled, attachShown, attachEnabled, micEnabled, sendShown, sendEnabled, strip;
    };
    // The trace names the state in a failure, since the same eight checks run for all three.
    auto check = [&](const char *when, Expect e) {
        SCOPED_TRACE(when);
        EXPECT_EQ(bar->field()->isVisible(), e.fieldShown);
        EXPECT_EQ(bar->field()->isEnabled(), e.fieldEnabled);
        EXPECT_EQ(bar->attachButton()->isVisible(), e.attachShown);
        EXPECT_EQ(bar->attachButton()->isEnabled(), e.attachEnabled);
        EXPECT_EQ(bar->micButton()->isEnabled(), e.micEnabled);
        EXPECT_EQ(bar->sendButton()->isVisible(), e.sendShown);
        EXPECT_EQ(bar->sendButton()->isEnabled(), e.sendEnabled);
        // The indicator may not exist yet; a null one counts as not shown.
        EXPECT_EQ(bar->recordingIndicator() != nullptr && bar->recordingIndicator()->isVisible(), e.strip);
    };
    check("idle", {true, true, true, true, true, true, true, false});

    // The gate has to be in place before the question is sent, because it holds the reply back and
    // so keeps the page pending until release() is called.
    h.chat.gate = std::make_shared<ReplyGate>();
    h.chat.say(u"سؤال"_s);
    drainEvents();
    check("pending", {true, false, true, false, false, true, false, false});
    // Enter and the send button do nothing while the reply is pending.
    bar->field()->setPlainText(u"ثاني"_s);
    QTest::keyClick(bar->field(), Qt::Key_Return);
    QTest::mouseClick(bar->sendButton(), Qt::LeftButton);
    QTest::mouseClick(bar->micButton(), Qt::LeftButton);
    drainEvents();
    // The one turn is the question from say(), which is counted although its reply is still held.
    EXPECT_EQ(h.chat.turns.size(), 1);
    EXPECT_FALSE(h.screen->isRecording());
    h.chat.gate->release(chatReply(u"تمام"_s));
    ASSERT_TRUE(processEventsUntil([&] { return !h.chat.controller->state().isLoading; }));
    h.chat.gate.reset();

    QTest::mouseClick(bar->micButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return h.screen->isRecording(); }));
    // Visibility and enabled state are independent here: the field and the send button are hidden
    // while recording yet remain enabled, and the microphone button stays usable.
    check("recording", {false, true, false, false, true, false, true, true});
}

TEST_F(AgentChatScreenInputTest, APdfOfFiveMebibytesIsTakenAndOneByteMoreIsRefused)
{
    h.open();
    const struct {
        qint64 size;
        // 5 * 1024 * 1024 = 5'242'880, so the limit itself is accepted and the next byte is
        // refused.
        bool accepted;
    } cases[] = {{5'242'880, true}, {5'242'881, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        QByteArray bytes("%PDF-1.4\n");
        // The header takes 9 bytes, so the first case gets 5'242'871 filler bytes and the file
        // comes out at exactly c.size.
        bytes.append(QByteArray(c.size - bytes.size(), 'x'));
        h.chosen = h.write(u"invoice_%1.pdf"_s.arg(c.size), bytes);
        // Starts the pick without waiting for it to finish, since it cannot end before the test
        // has answered the dialog.
        startDetached(h.screen->_pickPdfAndAnalyze(), u"test"_s);
        if (c.accepted) {
            InvoiceConfirmDialog *d = dialog();
            ASSERT_NE(d, nullptr);
            EXPECT_NE(d->findChild<QWidget *>(u"invoicePdfBox"_s), nullptr);
            // Closing the dialog matters for the next case too: dialogShown() scans the whole
            // application and would find this one if it were still open.
            QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
            drainEvents();
        } else {
            drainEvents();
            EXPECT_FALSE(dialogShown());
            EXPECT_EQ(toastText(), u"ملف PDF كبير — جرّب صفحة واحدة أو صورة"_s);
        }
    }
    EXPECT_TRUE(h.chat.turns.isEmpty());
}

TEST_F(AgentChatScreenInputTest, DroppedFilesAreJudgedByTheFirstOneAndByWhatTheyHold)
{
    h.open();
    // A PNG under an upper-case JPG name: it must be accepted, so neither the letter case nor the
    // mismatch between name and content may turn it away.
    const QString picture = h.write(u"INVOICE.JPG"_s, pngOf(400, 300));
    // This one holds a perfectly readable PNG, so its refusal comes from the extension; photo.jpg
    // below is the reverse, with a good name and unreadable content.
    const QString tiff = h.write(u"scan.tiff"_s, pngOf(40, 30));
    const QString pdf = h.write(u"b.pdf"_s, QByteArray("%PDF-1.4 tiny"));
    const QString fake = h.write(u"photo.jpg"_s, QByteArray("this is a note, not a picture"));
    const struct {
        QStringList files;
        bool dialog;
        QString message;
    } cases[] = {
        {{picture, tiff, pdf}, true, {}},
        {{tiff, picture}, false, u"أفلت صورة أو ملف PDF لفاتورة"_s},
        {{fake}, false, u"تعذّر فتح الصورة"_s},
        {{pdf, picture}, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.files.first().toStdString());
        // Clears the toast of the previous case, which could otherwise end the wait below at once
        // with an old message.
        AppToast::of(h.screen)->dismiss();
        drop(c.files);
        if (c.dialog) {
            InvoiceConfirmDialog *d = dialog();
            ASSERT_NE(d, nullptr);
            const bool pdfBox = d->findChild<QWidget *>(u"invoicePdfBox"_s) != nullptr;
            EXPECT_EQ(pdfBox, c.files.first().endsWith(u".pdf"_s));
            QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
            drainEvents();
        } else {
            // The result is not checked here because a timeout leaves the toast empty, and the
            // comparison with c.message then reports it.
            processEventsUntil([&] { return !toastText().isEmpty(); }, 3s);
            EXPECT_FALSE(dialogShown());
            EXPECT_EQ(toastText(), c.message);
        }
    }
    EXPECT_TRUE(h.chat.turns.isEmpty()) << "cancelled or refused: nothing sent";
    EXPECT_TRUE(h.chat.cloud->fileStoreServer().objectsUnder(u"shops/"_s).isEmpty());
}

TEST_F(AgentChatScreenInputTest, ADroppedPictureIsSentOnceAsAShrunkJpeg)
{
    h.open();
    drop({h.write(u"wide.png"_s, pngOf(3200, 2400))});
    InvoiceConfirmDialog *d = dialog();
    ASSERT_NE(d, nullptr);
    // "حلّل الفاتورة" pressed twice sends once.
    QTest::mouseClick(d->analyseButton(), Qt::LeftButton);
    if (d && d->isVisible())
        QTest::mouseClick(d->analyseButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !h.chat.turns.isEmpty() && !h.chat.controller->state().isLoading; }));
    // The wait above ends with the first finished turn; a second one still queued must get the
    // chance to appear before the turns are counted.
    drainEvents();
    ASSERT_EQ(h.chat.turns.size(), 1);
    EXPECT_EQ(h.chat.turns.first().imageMime, u"image/jpeg"_s);
    const QImage sent = QImage::fromData(QByteArray::fromBase64(h.chat.turns.first().imageBase64.toLatin1()), "JPEG");
    // 3200 wide is halved to the 1600 limit, and the height follows from 2400 to 1200.
    EXPECT_EQ(sent.size(), QSize(1600, 1200));
    EXPECT_EQ(sentCopy(), std::nullopt) << "the box was not ticked";
}

TEST_F(AgentChatScreenInputTest, TheCopyIsStoredUnderTheShopOnlyWhenThereIsOneAndItsFailureStillSends)
{
    const QByteArray pdf("%PDF-1.4 invoice of the supplier");
    struct Case {
        const char *name;
        // nullopt leaves the harness's own shop in use, which differs from ShopState::none(),
        // where the page is told that there is no shop.
        std::optional<ShopState> shop;
        bool stored;
        QString message;
    };
    const Case cases[] = {
        {"with the shop", std::nullopt, true, {}},
        {"no current shop", ShopState::none(), false, {}},
        {"a shop the account may not write", ShopState::of(ShopAccess{u"not-mine"_s, u"someone"_s, {}}), false,
         u"تعذّر حفظ نسخة الفاتورة (التحليل راح يكمل)"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own harness rather than the fixture's, so turns, toasts and stored
        // files of one case cannot satisfy the checks of another.
        ChatInputHarness local;
        // A read invoice, so the reply's card carries the copy's address.
        ParsedInvoice read;
        read.items.append(ParsedInvoiceItem{});
        local.chat.next.parsedInvoice = read;
        // The chat still has its shop; only the copy's lookup sees the case's.
        ManualShopSource pageShop;
        if (c.shop) {
            pageShop.setShopState(*c.shop);
            local.shopForPage = &pageShop;
        }
        local.open();
        local.chosen = local.write(u"invoice.pdf"_s, pdf);
        startDetached(local.screen->_pickPdfAndAnalyze(), u"test"_s);
        auto *d = local.waitForChild<InvoiceConfirmDialog>();
        ASSERT_NE(d, nullptr);
        d->keepCopy()->setChecked(true);
        QTest::mouseClick(d->analyseButton(), Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil(
            [&] { return !local.chat.turns.isEmpty() && !local.chat.controller->state().isLoading; }));
        EXPECT_EQ(local.chat.turns.first().imageMime, u"application/pdf"_s);
        // Unlike pictures, a PDF goes out byte for byte, and this holds in all three cases,
        // including the one where storing the copy fails.
        EXPECT_EQ(QByteArray::fromBase64(local.chat.turns.first().imageBase64.toLatin1()), pdf);
        std::optional<QString> url;
        for (const AgentMessage &m : local.chat.controller->state().messages)
            if (m.attachmentImageUrl)
                url = m.attachmentImageUrl;
        AppToast *toast = AppToast::of(local.screen);
        // Having no shop skips the copy silently; only the failed write is announced.
        EXPECT_EQ(toast->isShowing() ? toast->message() : QString(), c.message);
        // The file name is the harness clock's time in milliseconds, so this rebuilt path matches
        // only as long as that clock has not moved since the upload.
        const QString objectPath =
            u"shops/%1/invoices/%2.pdf"_s.arg(ChatHarness::kShop).arg(local.chat.clock.now().toMillis());
        if (c.stored) {
            ASSERT_TRUE(url.has_value());
            const QUrl address(*url);
            EXPECT_TRUE(address.scheme() == u"http"_s || address.scheme() == u"https"_s) << url->toStdString();
            // The object path sits in the address as a single encoded segment: its slashes become
            // %2F, so searching for the plain path would not match.
            EXPECT_TRUE(url->contains(QString::fromLatin1(QUrl::toPercentEncoding(objectPath)))) << url->toStdString();
            EXPECT_FALSE(url->contains(local.chat.folder.path())) << "never a path on this machine";
            EXPECT_EQ(norvale::waitFor(local.chat.client->fileStore().getData(objectPath, 1 << 20)), pdf);
        } else {
            EXPECT_EQ(url, std::nullopt);
        }
    }
}

TEST_F(AgentChatScreenInputTest, CancellingTheDialogSendsAndUploadsNothing)
{
    h.open();
    h.chosen = h.write(u"shelf.png"_s, pngOf(800, 600));
    startDetached(h.screen->_captureAndAnalyze(false), u"test"_s);
    InvoiceConfirmDialog *d = dialog();
    ASSERT_NE(d, nullptr);
    // Pictures are shown in a preview label where PDFs get the invoicePdfBox widget.
    EXPECT_NE(d->findChild<QLabel *>(u"invoicePreview"_s), nullptr);
    // Ticked on purpose: with the box left empty, the missing upload would say nothing about
    // cancelling.
    d->keepCopy()->setChecked(true);
    QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(h.chat.turns.isEmpty());
    EXPECT_TRUE(h.chat.cloud->fileStoreServer().objectsUnder(u"shops/"_s).isEmpty());
}

TEST_F(AgentChatScreenInputTest, TheAttachSheetOffersThreeWaysAndTheCameraFallsBackToTheFiles)
{
    h.open();
    // Opens the sheet from either of its two entry points. If no chip has the expected text
    // nothing is clicked, and the caller's null check is what fails.
    auto openSheet = [&](bool fromChip) -> FormBottomSheet * {
        if (fromChip) {
            for (QPushButton *chip : h.screen->emptyState()->chips())
                if (chip->text() == u"🧾 امسح فاتورة"_s)
                    QTest::mouseClick(chip, Qt::LeftButton);
        } else {
            QTest::mouseClick(h.screen->inputBar()->attachButton(), Qt::LeftButton);
        }
        return h.waitForChild<FormBottomSheet>(u"attachSheet"_s);
    };
    const struct {
        QString row;
        bool camera;
        // How many file dialogs and camera captures the row must cause. The camera row gives 1 and
        // 0 without a camera, plus a toast, but 0 and 1 with one.
        int dialogs;
        int captures;
        QString message;
    } cases[] = {
        {u"attachCamera"_s, false, 1, 0, u"ما لقيت كاميرا — اختر صورة من الملفات"_s},
        {u"attachCamera"_s, true, 0, 1, {}},
        {u"attachGallery"_s, true, 1, 0, {}},
        {u"attachPdf"_s, true, 1, 0, {}},
    };
    // Alternates the entry point, so rows one and three go through the chip and rows two and four
    // through the attach button. The chip belongs to the empty state, which is one more reason why
    // no row may send anything.
    bool fromChip = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        h.dialogs.clear();
        h.captures = 0;
        h.camera = c.camera;
        AppToast::of(h.screen)->dismiss();
        FormBottomSheet *sheet = openSheet(fromChip);
        fromChip = !fromChip;
        ASSERT_NE(sheet, nullptr);
        QStringList titles;
        for (QPushButton *row : sheet->findChildren<QPushButton *>())
            titles.append(row->accessibleName());
        // Compares the whole list, so the order counts and any further QPushButton in the sheet
        // would fail the test.
        EXPECT_EQ(titles, (QStringList{u"التقط صورة الفاتورة"_s, u"اختر من المعرض"_s, u"ملف PDF"_s}));
        // Rows are found by object name, while the titles above are their accessible names.
        QTest::mouseClick(sheet->findChild<QPushButton *>(c.row), Qt::LeftButton);
        drainEvents();
        EXPECT_EQ(h.dialogs.size(), c.dialogs);
        EXPECT_EQ(h.captures, c.captures);
        EXPECT_EQ(toastText(), c.message);
    }
    EXPECT_TRUE(h.chat.turns.isEmpty()) << "every choice was cancelled";
}

// ---------------------------------------------------------------------------------------------

class CompressInvoiceTest : public ::testing::TestWithParam<std::pair<QSize, QSize>> {};

// Checks the result three ways: by its size, by its exact bytes against a picture encoded here,
// and, where ImageMagick is installed, by an independent reader.
TEST_P(CompressInvoiceTest, WideOnesShrinkToSixteenHundredAndAllAreReencodedAtSixty)
{
    const auto [in, out] = GetParam();
    const QByteArray png = pngOf(in.width(), in.height());
    const QByteArray result = _compressInvoice(png);
    ASSERT_TRUE(result.startsWith("\xFF\xD8")) << "a JPEG";
    const QImage read = QImage::fromData(result);
    EXPECT_EQ(read.size(), out);
    // The very bytes of quality 60 over the (nearest-neighbour) scaled picture.
    QImage expected = QImage::fromData(png);
    // The comparison is strict, so a picture exactly 1600 wide is not scaled but is still
    // re-encoded. The target size comes from the table, so the expected height is stated rather
    // than computed by the same rule as the code under test.
    if (expected.width() > kInvoiceMaxWidth)
        expected = expected.scaled(out, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    expected.save(&buffer, "JPEG", 60);
    // Equal bytes are possible because both sides go through the same Qt JPEG encoder; a different
    // quality or scaling filter would show up here.
    EXPECT_EQ(result, encoded);
    const QString identify = QStandardPaths::findExecutable(u"identify"_s);
    // Leaves out just the external check. The assertions above have already run, and the test is
    // still reported as passed.
    if (identify.isEmpty()) {
        std::cout << "[  SKIPPED ] identify (ImageMagick) is not installed\n";
        return;
    }
    TempDir dir;
    const QString path = dir.filePath(u"out.jpg"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(result);
    // Closing flushes the buffered bytes, so the other process reads a complete file.
    file.close();
    QProcess p;
    p.start(identify, {u"-format"_s, u"%m %wx%h"_s, path});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
              u"JPEG %1x%2"_s.arg(out.width()).arg(out.height()));
}

// Covers a width below the limit, exactly on it, double and one pixel over. For the last, 999 *
// 1600 / 1601 is about 998.4, giving a height of 998.
INSTANTIATE_TEST_SUITE_P(Sizes, CompressInvoiceTest,
                         ::testing::Values(std::pair{QSize(1200, 900), QSize(1200, 900)},
                                           std::pair{QSize(1600, 1000), QSize(1600, 1000)},
                                           std::pair{QSize(3200, 2400), QSize(1600, 1200)},
                                           std::pair{QSize(1601, 999), QSize(1600, 998)}));

// Input that cannot be decoded, empty input included, is handed back as it came instead of being
// reported as an error.
TEST(CompressInvoiceBytesTest, UndecodableBytesComeBackUnchangedAndTheWorkerGivesTheSame)
{
    const QByteArray junk("%PDF-1.4 not a picture at all");
    EXPECT_EQ(_compressInvoice(junk), junk);
    EXPECT_EQ(_compressInvoice({}), QByteArray());
    // Wider than 1600, so the worker has to go through the scaling step as well as the encoding.
    const QByteArray png = pngOf(2000, 500);
    EXPECT_EQ(norvale::waitFor(compressInvoiceOffThread(png)), _compressInvoice(png));
}

} // namespace
} // namespace norvale::test

namespace norvale::test {
namespace {

// The microphone and send buttons blend into their new colours over 200 ms of the bar's clock.
TEST(InputBarTest, ButtonColoursBlendIntoTheNewStateOver200Ms)
{
    // Declared before the bar, which holds a pointer to it, so that it is destroyed after the bar.
    FakeClock clock;
    InputBar bar(&clock);
    // Taken before any state change, because these idle colours serve as targets in the cases
    // below.
    const QColor idleMic = bar.micBackground();
    const QColor idleSend = bar.sendBackground();
    EXPECT_FALSE(bar.isTinting()) << "the first state is drawn at once";

    struct Case {
        const char *what;
        InputBar::State state;
        QColor mic, send;
    };
    // The rows run in order on one bar, so each blend starts from the colours the previous row
    // ended with. Fields not named in a state keep their defaults, which makes {} the idle state.
    const Case cases[] = {
        {"pending", {.enabled = false}, idleMic, QColor(0xE6, 0xEA, 0xEF)},
        {"recording", {.enabled = true, .recording = true}, QColor(0xE5, 0x39, 0x35), idleSend},
        {"idle", {}, idleMic, idleSend},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QColor micBefore = bar.micBackground();
        const QColor sendBefore = bar.sendBackground();
        bar.setState(c.state);
        // Compared through rgba(), which looks at 8-bit channels and so ignores finer differences
        // that QColor's own comparison would see.
        EXPECT_EQ(bar.micBackground().rgba(), micBefore.rgba()) << "nothing jumps";
        EXPECT_EQ(bar.sendBackground().rgba(), sendBefore.rgba());
        EXPECT_TRUE(bar.isTinting());
        // 104 ms is just past the middle of the 200 ms blend; the 112 ms below bring the total to
        // 216 ms, safely beyond its end.
        clock.advance(std::chrono::milliseconds(104));
        drainEvents();
        // Follows a colour that really changes in this row. When pending, the microphone keeps its
        // idle colour and would already equal its target, so the send button is watched instead.
        const QColor &moving = micBefore != c.mic ? bar.micBackground() : bar.sendBackground();
        const QColor &target = micBefore != c.mic ? c.mic : c.send;
        EXPECT_NE(moving.rgba(), target.rgba()) << "still under way at half time";
        clock.advance(std::chrono::milliseconds(112));
        drainEvents();
        EXPECT_FALSE(bar.isTinting());
        EXPECT_EQ(bar.micBackground().rgba(), c.mic.rgba());
        EXPECT_EQ(bar.sendBackground().rgba(), c.send.rgba());
    }
}

} // namespace
} // namespace norvale::test
