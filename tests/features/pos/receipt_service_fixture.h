/*
 * Lets tests run the receipt service in a real window while its look-ups, generator, printer and
 * preview are answered from the fixture's fields and noted in its lists. A test sets data, waits
 * and failure flags, launches an action on the stack's screen, moves the fake clock if a wait was
 * set, then reads the lists, loading texts and toast. service() makes the service on its first
 * call. The look-ups and the generator read the fields when called, so these can change between
 * actions, but the printer is taken when the service is made.
 */
#pragma once

// The receipt service over doubles of everything outside it: the shop, client and cashier
// look-ups, the receipt generator (a real PDF of the page kind, after a wait on a fake clock), the
// printer, the preview and the file manager; its screen stack in a shown window.

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/routing/navigator.h"
#include "features/clients/presentation/statement_printer.h"
#include "features/pos/presentation/receipt_loading_dialog.h"
#include "features/pos/presentation/smart_pos_receipt_service.h"
#include "features/receipt_customizer/presentation/receipt_canvas.h"
#include "features/receipt_customizer/presentation/widget_capture_service.h"
#include "features/receipt_customizer/receipt_fixtures.h"
#include "shared/widgets/app_toast.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace norvale::test {

using namespace Qt::StringLiterals;

// A document of `pages` pages of the kind's width (a roll page 400 points tall).
inline QByteArray pdfOfKind(ReceiptPageKind kind, int pages)
{
    // The writer, the buffer and the bytes each build on the one declared before, so they are also
    // destroyed in the safe order, last one first.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Sizes in points. The layout below takes millimetres, hence the factor 25.4 / 72: 226.77
    // points become 80 mm, 595.28 become 210.
    const QSizeF size = kind == ReceiptPageKind::a4 ? QSizeF(595.28, 841.89) : QSizeF(226.77, 400);
    writer.setPageLayout(
        QPageLayout(QPageSize(size * (25.4 / 72.0), QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        // The writer starts on its first page, so a new one is asked for only from the second
        // round on.
        if (i > 0)
            writer.newPage();
        // A mark that keeps the page from being blank; at the writer's default 1200 dots per inch
        // it is a quarter of an inch wide.
        painter.fillRect(QRect(0, 0, 300, 300), Qt::black);
    }
    // The end of the PDF is written when the painter ends. Bytes taken before that would not load
    // as a document.
    painter.end();
    return bytes;
}

// A receipt as the receipt page draws it: `pages` A4 pages of the sale, each page's picture alone
// on its page.
inline QByteArray drawnReceipt(const Sale &sale, const std::optional<Client> &client, int pages)
{
    // Page i takes twelve lines from i × 12, so 30 lines fill three pages with 12, 12 and 6. The
    // caller gives the page count: with too few pages the last lines are left out, with too many
    // the extra pages have no lines.
    std::vector<std::unique_ptr<QWidget>> views;
    for (int i = 0; i < pages; ++i)
        views.push_back(std::make_unique<ReceiptCanvas>(sale, receiptShop(), client, u"سارة"_s,
                                                        sale.items.mid(i * 12, 12), i + 1, pages,
                                                        ReceiptCanvas::kA4Width));
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    WidgetCaptureService capture;
    // The views are moved into the capture, which owns them from here. The result is waited for
    // because capture is a local and ends with this function.
    return norvale::waitFor(capture.captureToPdf(a4, std::move(views), 1.5));
}

// Writes the widget as a PNG, over any picture of the same name. A picture that can't be saved
// fails the test but lets it run on.
inline void saveScreenshot(QWidget &widget, const QString &name)
{
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
}

// Notes each job before looking at the mode, so cancelled and failed jobs are counted too. The
// three lists grow together: one index is one job.
class RecordingPrinter : public StatementPrinter {
public:
    enum class Mode { print, cancel, fail };

    QCoro::Task<Outcome> printPdf(QByteArray document, QString jobName, QPageLayout format) override
    {
        jobs.append(jobName);
        formats.append(format);
        documents.append(document);
        // Thrown inside a coroutine, so the caller meets it where it awaits the task, not at the
        // call.
        if (mode == Mode::fail)
            throw PrintJobFailed("the printer is out of paper");
        co_return mode == Mode::cancel ? Outcome::cancelled : Outcome::printed;
    }

    Mode mode = Mode::print;
    QStringList jobs;
    QList<QPageLayout> formats;
    QList<QByteArray> documents;
};

// The person's view of the action's loading dialogs: the texts of those on screen.
inline QStringList visibleLoadingTexts(const QWidget &window)
{
    QStringList texts;
    // Dialogs that are closed but not yet destroyed are still children of the window, hence the
    // check for visibility.
    for (const ReceiptLoadingDialog *dialog : window.findChildren<ReceiptLoadingDialog *>())
        if (dialog->isVisible())
            texts.append(dialog->text());
    return texts;
}

// The flag is shared because the coroutine may still be running after the test has let go of its
// own pointer.
inline QCoro::Task<void> flagWhenDone(QCoro::Task<void> task, std::shared_ptr<bool> done)
{
    // An exception leaves from here before the flag is set, so to the test an action that throws
    // looks like one that never ends.
    co_await std::move(task);
    *done = true;
}

// Starts an action nobody awaits, as a caller of the service does; the flag tells when it ended.
inline std::shared_ptr<bool> launch(QCoro::Task<void> task)
{
    auto done = std::make_shared<bool>(false);
    startDetached(flagWhenDone(std::move(task), done), u"receipt action under test"_s);
    return done;
}

// Turns a task with an answer into one without, so that both kinds of action go through the same
// launch.
inline QCoro::Task<void> withoutAnswer(QCoro::Task<bool> task)
{
    co_await std::move(task);
}

// The same for an action that answers whether its output went out; the answer is not looked at.
inline std::shared_ptr<bool> launch(QCoro::Task<bool> task)
{
    return launch(withoutAnswer(std::move(task)));
}

// A shown window whose screen stack holds one screen, where the receipt actions start.
struct ReceiptWindow {
    ReceiptWindow()
    {
        window.resize(1000, 720);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&window);
        column->addWidget(navigator);
        screen = new QWidget;
        navigator->setRoot(screen);
        // Children report themselves visible only inside a shown window, and the checks on loading
        // dialogs rely on that.
        window.show();
    }

    QWidget window;
    Navigator *navigator = nullptr;
    QWidget *screen = nullptr;
};

// Starts each test with a shop, a cashier, a sale of three lines and a client in two versions.
// Tests change the public fields and flags, then run actions through service().
class ReceiptServiceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The direction belongs to the whole application, so TearDown has to set it back for the
        // tests that follow.
        QApplication::setLayoutDirection(Qt::RightToLeft);
        AppToast::of(&window)->setClock(&clock);

        // The two clients differ in their debt alone: a request showing 75,000 used the looked-up
        // client, one showing 50,000 the client passed in.
        freshClient.debtInPrimaryCurrency = 75'000;
        passedClient.debtInPrimaryCurrency = 50'000;
        // A copy, taken after the debt is set. A later change to freshClient does not reach what
        // the look-up answers.
        storedClient = freshClient;
        sale = receiptSale(receiptLines(3), 100'000, 25'000);
        sale.clientId = passedClient.id;
        // What 25,000 leaves of 100,000.
        sale.dueInPrimaryCurrency = 75'000;
    }

    void TearDown() override
    {
        // Launched actions run detached and use the fixture's members, so events still queued are
        // handled while those members exist.
        drainEvents();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // The lambdas hold a pointer to the fixture, so a service made from them must not outlive it.
    // The look-ups note their arguments before they fail, so a failed one is seen as well.
    SmartPosReceiptService::Services services()
    {
        SmartPosReceiptService::Services s;
        s.getShop = [this](QString shopId) -> QCoro::Task<std::optional<Shop>> {
            shopLookups.append(shopId);
            if (shopFails)
                throw std::runtime_error("the shop box can't be read");
            std::optional<Shop> answer = shop;  // co_return moves from what it is given
            co_return answer;
        };
        // Not a coroutine, unlike the other two look-ups: its exception comes straight out of the
        // call.
        s.getClient = [this](QString shopId, QString clientId) -> std::optional<Client> {
            clientLookups.append(shopId + u'/' + clientId);
            if (clientFails)
                throw std::runtime_error("the client box can't be read");
            return storedClient;
        };
        s.getEmployeeByUserId = [this](QString shopId, QString uid) -> QCoro::Task<std::optional<Employee>> {
            cashierLookups.append(shopId + u'/' + uid);
            if (cashierFails)
                throw std::runtime_error("offline");
            std::optional<Employee> answer = cashier;
            co_return answer;
        };
        s.generate = [this](ReceiptGenerationRequest request) -> QCoro::Task<QByteArray> {
            // Each generation takes the next wait from the front; with the list empty it doesn't
            // wait. With one wait of 500 ms listed, the first receipt holds until the clock has
            // moved that far and the second comes at once.
            const std::chrono::milliseconds wait = generationWaits.isEmpty() ? std::chrono::milliseconds(0)
                                                                             : generationWaits.takeFirst();
            // Noted before the wait, so a test can see the request while the receipt is still
            // being made.
            requests.append(request);
            if (wait.count() > 0)
                co_await clock.sleep(wait);
            // Read after the wait, so a test can still decide on failure while the generation is
            // under way.
            if (generationFails)
                throw std::runtime_error("a page could not be captured");
            co_return pdfOfKind(request.kind, 1);
        };
        s.printer = printer;
        // Ends at once, without a page, so the action does not wait for anyone to go back.
        s.preview = [this](QPointer<Navigator> stack, QByteArray document) -> QCoro::Task<void> {
            previewed.append(document);
            previewStacks.append(stack);
            co_return;
        };
        s.documentsFolder = documents.path();
        s.openFolder = [this](const QUrl &folder) {
            openedFolders.append(folder);
            return true;
        };
        return s;
    }

    // Made on the first call and kept. A test that wants another printer has to set it before that
    // call.
    SmartPosReceiptService &service()
    {
        if (!m_service)
            m_service = std::make_unique<SmartPosReceiptService>(services());
        return *m_service;
    }

    QString toastText()
    {
        AppToast *toast = AppToast::of(&window);
        return toast->isShowing() ? toast->message() : QString();
    }

    // Inside the fixture this name hides the free norvale::waitFor, which must be written in full
    // there.
    bool waitFor(const std::shared_ptr<bool> &done) { return processEventsUntil([&] { return *done; }); }

    // Declared before the stack, so it is destroyed after the window whose toast was given its
    // address.
    FakeClock clock;
    TempDir documents;
    ReceiptWindow stack;
    QWidget &window = stack.window;
    // A reference to the stack's own pointer, not a copy of it, so it has to come after stack.
    Navigator *&navigator = stack.navigator;
    QWidget *&screen = stack.screen;

    std::optional<Shop> shop = receiptShop();
    Client passedClient = receiptClient(0);
    Client freshClient = receiptClient(0);
    std::optional<Client> storedClient;
    std::optional<Employee> cashier = Employee{u"emp-1"_s, u"shop-42"_s, u"سارة"_s, u"Cashier"_s, std::nullopt,
                                               true, Timestamp()};
    Sale sale;
    bool shopFails = false;
    bool clientFails = false;
    bool cashierFails = false;
    bool generationFails = false;
    QList<std::chrono::milliseconds> generationWaits;

    std::shared_ptr<RecordingPrinter> printer = std::make_shared<RecordingPrinter>();
    QStringList shopLookups;
    QStringList clientLookups;
    QStringList cashierLookups;
    QList<ReceiptGenerationRequest> requests;
    QList<QByteArray> previewed;
    QList<QPointer<Navigator>> previewStacks;
    QList<QUrl> openedFolders;

private:
    // The last member, so the first to be destroyed: the clock, the window and the lists that its
    // lambdas use are still there when it goes.
    std::unique_ptr<SmartPosReceiptService> m_service;
};

} // namespace norvale::test
