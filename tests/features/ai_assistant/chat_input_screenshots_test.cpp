// Screenshots of the chat's sending side, wide and narrow, light and dark: the input bar idle,
// pending and recording, the attach sheet, the drop banner, the confirmation for a photo and for
// a PDF, both welcome slides and the about sheet. Saved under build/dev/screenshots/assistant.

#include "chat_input_harness.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/theme_controller.h"
#include "shared/widgets/form_bottom_sheet.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

// Walks one tour of the page four times, once for each theme and width. The steps share a page, so
// each clears its own state before the next: the gate is reset, sheets are rejected, the drag
// leaves. The checks cover widgets being found and images being saved; how the pictures look is
// left to the reader.
TEST(ChatInputScreenshotsTest, TheInputBarSheetsDialogsAndWelcomeWideAndNarrow)
{
    AppFonts::install();
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/assistant"_s;
    QDir().mkpath(dir);
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        for (const auto &[name, width] : {std::pair{"wide", 1280}, std::pair{"narrow", 390}}) {
            // Becomes the end of each file name, as in input_idle_wide_dark.png, so the four
            // passes do not overwrite one another.
            const QString suffix = QString::fromUtf8(name) + (mode == ThemeMode::dark ? u"_dark"_s : u"_light"_s);
            // A new harness for each pass brings an empty preference file, without which the
            // welcome slides would show in the first pass only.
            ChatInputHarness h;
            ThemeController theme(mode);
            theme.follow(&h.window);
            // Must come before open(), which copies the window's size to the page.
            h.window.resize(width, 820);
            const auto save = [&](const QImage &image, const QString &what) {
                EXPECT_TRUE(image.save(QDir(dir).filePath(u"input_"_s + what + u"_"_s + suffix + u".png"_s)));
            };
            // The window with a dialog drawn where it stands over it.
            const auto shot = [&](const QString &what, QWidget *dialog = nullptr) {
                drainEvents();
                // Carries running animations forward by 500 ms so the picture shows a settled
                // state. The second drain applies what those ticks queued.
                h.chat.clock.advance(500ms);
                drainEvents();
                QImage image = h.window.grab().toImage();
                if (dialog) {
                    QPainter p(&image);
                    // Grabbing the window leaves out a dialog that is a window of its own, so the
                    // dimmed background and the dialog are painted on by hand.
                    p.fillRect(image.rect(), QColor(0, 0, 0, 90));
                    // Goes through global coordinates because the dialog's own position need not
                    // be relative to the window.
                    const QPoint at = h.window.mapFromGlobal(dialog->mapToGlobal(QPoint(0, 0)));
                    p.drawPixmap(at, dialog->grab());
                }
                save(image, what);
            };

            h.open(false);
            AiWelcomeModal *modal = h.window.findChild<AiWelcomeModal *>();
            ASSERT_NE(modal, nullptr);
            h.chat.clock.advance(400ms);
            drainEvents();
            shot(u"welcome_slide1"_s);
            QTest::mouseClick(modal->forwardButton(), Qt::LeftButton);
            h.chat.clock.advance(400ms);
            drainEvents();
            shot(u"welcome_slide2"_s);
            // A second click on the last slide closes the modal and uncovers the page for the rest
            // of the tour.
            QTest::mouseClick(modal->forwardButton(), Qt::LeftButton);
            drainEvents();

            // A complete turn with the default reply, so the idle picture has a conversation above
            // the input bar.
            h.chat.say(u"شنو مبيعات اليوم؟"_s);
            h.screen->inputBar()->field()->setPlainText(u"أضف منتج شاي بسعر 1500"_s);
            shot(u"idle"_s);
            h.screen->inputBar()->field()->clear();
            // Set before the turn so that its reply is held back. say() then returns once the
            // request is recorded, with the chat still loading.
            h.chat.gate = std::make_shared<ReplyGate>();
            h.chat.say(u"شنو المنتجات الناقصة؟"_s);
            shot(u"pending"_s);
            h.chat.gate->release(chatReply(u"كلها متوفرة."_s));
            // Waits until the reply has been taken in, so that the following pictures do not show
            // the pending state.
            processEventsUntil([&] { return !h.chat.controller->state().isLoading; });
            h.chat.gate.reset();

            QTest::mouseClick(h.screen->inputBar()->micButton(), Qt::LeftButton);
            processEventsUntil([&] { return h.screen->isRecording(); });
            // Takes the recording past one minute; shot() adds another half second.
            h.chat.clock.advance(64'000ms);
            shot(u"recording"_s);
            QTest::mouseClick(h.screen->inputBar()->micButton(), Qt::LeftButton);
            drainEvents();

            QTest::mouseClick(h.screen->inputBar()->attachButton(), Qt::LeftButton);
            auto *sheet = h.waitForChild<FormBottomSheet>(u"attachSheet"_s);
            ASSERT_NE(sheet, nullptr);
            shot(u"attach_sheet"_s, sheet);
            sheet->reject();
            drainEvents();

            QMimeData mime;
            // The drag carries the address of a file that really exists on disk. No drop is sent,
            // only the enter and the leave, so the file is not delivered to the page.
            mime.setUrls({QUrl::fromLocalFile(h.write(u"a.png"_s, pngOf(10, 10)))});
            QDragEnterEvent enter(QPoint(100, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(h.screen, &enter);
            shot(u"drop_banner"_s);
            QDragLeaveEvent leave;
            QApplication::sendEvent(h.screen, &leave);

            h.chosen = h.write(u"invoice.png"_s, pngOf(900, 1200));
            // Started detached because the flow waits for an answer in the confirmation dialog,
            // which has to stay open for the picture. The cancel click below supplies that answer.
            // The path in chosen is what the replaced file dialog returns.
            startDetached(h.screen->_captureAndAnalyze(false), u"test"_s);
            auto *photo = h.waitForChild<InvoiceConfirmDialog>();
            ASSERT_NE(photo, nullptr);
            shot(u"confirm_photo"_s, photo);
            photo->cancelButton()->click();
            drainEvents();

            // A header and a few bytes are enough here, as the flow is cancelled at the
            // confirmation.
            h.chosen = h.write(u"invoice.pdf"_s, QByteArray("%PDF-1.4 invoice"));
            startDetached(h.screen->_pickPdfAndAnalyze(), u"test"_s);
            auto *pdf = h.waitForChild<InvoiceConfirmDialog>();
            ASSERT_NE(pdf, nullptr);
            shot(u"confirm_pdf"_s, pdf);
            pdf->cancelButton()->click();
            drainEvents();

            QTest::mouseClick(h.screen->aboutButton(), Qt::LeftButton);
            auto *about = h.waitForChild<FormBottomSheet>(u"aiAboutSheetDialog"_s);
            ASSERT_NE(about, nullptr);
            shot(u"about_sheet"_s, about);
            about->reject();
            drainEvents();
            theme.follow(nullptr);
        }
    }
    // The application's style sheet outlives the objects of the loop, so it is cleared to keep
    // later tests in this process from inheriting it.
    qApp->setStyleSheet(QString());
}

} // namespace
} // namespace norvale::test
