/*
 * Drives the receipt service from outside: each test starts an action as a coroutine, lets the
 * event loop and a fake clock carry it through its lookups, the making of the document and the
 * hand-over, and then reads what was recorded. The recorders are shared fixture state such as
 * `requests`, `printer->jobs`, `openedFolders` and the toast on the window. They add up over
 * actions, so a test that runs several clears the ones it compares. Generation can be held back
 * with `generationWaits`, which is how the loading dialogs and interruptions in mid-action are
 * seen.
 */
#include "receipt_service_fixture.h"

#include "features/pos/presentation/post_sale_receipt_dialog.h"
#include "features/pos/presentation/receipt_options_dialog.h"
#include "features/pos/presentation/receipt_preview_page.h"
#include "features/thermal_printing/presentation/thermal_receipt_printer.h"
#include "shared/theme/pos_theme.h"

#include <QFileInfo>
#include <QLabel>
#include <QPdfDocument>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

using test::launch;
using test::visibleLoadingTexts;

// Adds to the shared fixture ways of running an action: `run` turns an enum value into the
// matching service call, `answerOf` waits for a yes or no, and `runWatchingLoading` stops halfway
// to read the loading text.
class SmartPosReceiptServiceTest : public test::ReceiptServiceFixture {
protected:
    // The actions answering with a bool go through `ignored`, so the whole table of actions can be
    // started as one task type. Share leaves the switch by `break` and is served by the last
    // return, which also gives the function a value on each path.
    QCoro::Task<void> run(ReceiptAction action, std::optional<Client> client)
    {
        switch (action) {
        case ReceiptAction::preview:
            return service().previewReceipt(screen, sale, std::move(client));
        case ReceiptAction::thermalPrint:
            return ignored(service().printReceipt(screen, sale, std::move(client)));
        case ReceiptAction::a4Print:
            return ignored(service().printReceiptA4(screen, sale, std::move(client)));
        case ReceiptAction::pdf:
            return service().saveReceiptPdf(screen, sale, std::move(client));
        case ReceiptAction::share:
            break;
        }
        return ignored(service().shareReceipt(screen, sale, std::move(client)));
    }
    static QCoro::Task<void> ignored(QCoro::Task<bool> action) { return test::withoutAnswer(std::move(action)); }
    // The answer is held by a shared pointer passed by value, so the coroutine keeps it alive even
    // when the wait in `answerOf` gives up and returns first.
    static QCoro::Task<void> answerInto(QCoro::Task<bool> action, std::shared_ptr<std::optional<bool>> answer)
    {
        *answer = co_await std::move(action);
    }
    // Runs an action that answers to its end, and gives its answer.
    std::optional<bool> answerOf(QCoro::Task<bool> action)
    {
        auto answer = std::make_shared<std::optional<bool>>();
        EXPECT_TRUE(waitFor(launch(answerInto(std::move(action), answer))));
        return *answer;
    }

    // Runs an action to its end; the generation waits `wait` on the fake clock, while the test looks
    // at the loading dialog.
    QStringList runWatchingLoading(ReceiptAction action, std::optional<Client> client)
    {
        generationWaits = {std::chrono::milliseconds(50)};
        auto done = launch(run(action, std::move(client)));
        // Once the request is there the lookups are over and the generation is waiting on the
        // clock, so the action stands still. Draining then lets the loading dialog be built, since
        // that happens on a later turn of the event loop. The text has to be read before
        // `advance`, which lets the action finish and close the dialog.
        EXPECT_TRUE(test::processEventsUntil([&] { return !requests.isEmpty(); }));
        test::drainEvents();
        const QStringList loading = visibleLoadingTexts(window);
        clock.advance(std::chrono::milliseconds(50));
        EXPECT_TRUE(waitFor(done));
        test::drainEvents();
        EXPECT_TRUE(visibleLoadingTexts(window).isEmpty()) << "a loading dialog was left open";
        return loading;
    }

    static QPushButton *buttonLabelled(QWidget &root, const QString &label)
    {
        // Hidden buttons are passed over, and the accessible name is tried as well as the text,
        // for a button that shows no text of its own. The first match wins, and null means there
        // was none.
        for (QPushButton *button : root.findChildren<QPushButton *>())
            if (button->isVisible() && (button->text() == label || button->accessibleName() == label))
                return button;
        return nullptr;
    }
};

TEST_F(SmartPosReceiptServiceTest, EachActionGathersItsReceiptAndHandsItOn)
{
    const struct {
        ReceiptAction action;
        const char *loading;  // null: none
        ReceiptPageKind kind;
        double clientDebt;    // 75,000 read again, 50,000 as passed in
        bool cashierNamed;
        const char *printJob;  // null: not printed
        const char *sharedFile;  // null: nothing written
        bool previewed;
    } cases[] = {
        {ReceiptAction::preview, "جاري تحضير معاينة الإيصال...", ReceiptPageKind::a4, 75'000, true, nullptr, nullptr,
         true},
        {ReceiptAction::thermalPrint, "جاري تحضير الإيصال للطباعة...", ReceiptPageKind::roll80, 75'000, true,
         "ايصال_sale-abc123", nullptr, false},
        {ReceiptAction::a4Print, nullptr, ReceiptPageKind::a4, 50'000, false, "فاتورة_A4_sale-abc123", nullptr, false},
        {ReceiptAction::share, "جاري تحضير الإيصال للمشاركة...", ReceiptPageKind::a4, 75'000, true, nullptr,
         "ايصال_sale-abc123.pdf", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.action));
        // The fixture adds to these lists, so they start empty for each action. Client and cashier
        // lookups are left to add up for the totals after the loop. No toast is dismissed here,
        // which works because the share, the one action in the table that raises one, comes last.
        requests.clear();
        printer->jobs.clear();
        previewed.clear();
        openedFolders.clear();
        const QStringList loading = runWatchingLoading(c.action, passedClient);
        EXPECT_EQ(loading, c.loading ? QStringList{QString::fromUtf8(c.loading)} : QStringList());
        ASSERT_EQ(requests.size(), 1);
        const ReceiptGenerationRequest &request = requests.first();
        EXPECT_EQ(request.kind, c.kind);
        ASSERT_TRUE(request.client.has_value());
        EXPECT_EQ(request.client->debtInPrimaryCurrency, c.clientDebt);
        EXPECT_EQ(request.employeeName, c.cashierNamed ? std::optional<QString>(u"سارة"_s) : std::nullopt);
        EXPECT_EQ(request.captureOverlay.data(), &window);
        EXPECT_EQ(request.shop.id, u"shop-42"_s);
        EXPECT_EQ(request.invoiceTemplate.id, u"shop-42"_s);
        EXPECT_EQ(request.invoiceTemplate.shopName, u"متجر النور"_s);
        EXPECT_EQ(request.fonts, ReceiptFontSpec::fromTheme(&window));
        // A print hands the document on without waiting for the printer.
        test::processEventsUntil([&] { return !c.printJob || !printer->jobs.isEmpty(); });
        EXPECT_EQ(printer->jobs, c.printJob ? QStringList{QString::fromUtf8(c.printJob)} : QStringList());
        EXPECT_EQ(previewed.size(), c.previewed ? 1 : 0);
        if (c.sharedFile) {
            // The file is read back as a PDF rather than just found, so an empty or broken one
            // fails. What gets opened for the person is the folder, not the file.
            const QString path = QDir(documents.path()).filePath(QString::fromUtf8(c.sharedFile));
            QPdfDocument back;
            EXPECT_EQ(back.load(path), QPdfDocument::Error::None);
            EXPECT_EQ(openedFolders, QList<QUrl>{QUrl::fromLocalFile(documents.path())});
            // The share says where the file went.
            EXPECT_EQ(toastText(), SmartPosReceiptService::kPdfSaved + QDir::toNativeSeparators(path));
        } else {
            EXPECT_TRUE(openedFolders.isEmpty());
            EXPECT_TRUE(toastText().isEmpty()) << toastText().toStdString();
        }
    }
    // A4 print neither reads the client again nor asks for the cashier.
    EXPECT_EQ(clientLookups.size(), 3);
    // Three lookups for four actions, one each for preview, thermal print and share, keyed by shop
    // and employee.
    EXPECT_EQ(cashierLookups, QStringList(3, u"shop-42/emp-1"_s));
}

TEST_F(SmartPosReceiptServiceTest, ClientAndCashierFallBackToWhatIsKnown)
{
    const struct {
        const char *name;
        bool saleHasClient;
        bool clientStored;
        bool clientFails;
        const char *employeeId;
        bool cashierFails;
        std::optional<double> debt;  // none: no client on the receipt
        std::optional<QString> cashierName;
        int cashierLookups;
    } cases[] = {
        {"the device's copy", true, true, false, "emp-1", false, 75'000, u"سارة"_s, 1},
        {"no stored copy", true, false, false, "emp-1", false, 50'000, u"سارة"_s, 1},
        {"the read fails", true, true, true, "emp-1", false, 50'000, u"سارة"_s, 1},
        {"a sale without client", false, true, false, "emp-1", false, 50'000, u"سارة"_s, 1},
        {"an empty employee id", true, true, false, "", false, 75'000, std::nullopt, 0},
        {"the cashier can't be read", true, true, false, "emp-1", true, 75'000, std::nullopt, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        cashierLookups.clear();
        // Without a client id on the sale there is nothing to look the stored client up by, so the
        // passed one with its 50,000 stays even though a stored one with 75,000 exists.
        sale.clientId = c.saleHasClient ? passedClient.id : std::nullopt;
        storedClient = c.clientStored ? std::optional<Client>(freshClient) : std::nullopt;
        // A failed read falls back the same way as a missing record: the receipt carries the
        // passed client and no message is shown.
        clientFails = c.clientFails;
        sale.employeeId = QString::fromUtf8(c.employeeId);
        cashierFails = c.cashierFails;
        auto done = launch(service().previewReceipt(screen, sale, passedClient));
        ASSERT_TRUE(waitFor(done));
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests.first().client ? std::optional<double>(requests.first().client->debtInPrimaryCurrency)
                                          : std::nullopt,
                  c.debt);
        EXPECT_EQ(requests.first().employeeName, c.cashierName);
        // The count tells an empty employee id, which asks nobody, from a failed lookup, which
        // asks once; both leave the name off.
        EXPECT_EQ(cashierLookups.size(), c.cashierLookups);
        EXPECT_TRUE(toastText().isEmpty());
    }
    // Without a client passed and none found, the receipt has none.
    requests.clear();
    // The last case left a client id on the sale and no failing read, so the lookup does run here
    // and finds nothing.
    storedClient.reset();
    ASSERT_TRUE(waitFor(launch(service().previewReceipt(screen, sale, std::nullopt))));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_FALSE(requests.first().client.has_value());
}

TEST_F(SmartPosReceiptServiceTest, WithoutTheShopNothingIsMadeAndThePersonIsTold)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the lookup fails" : "no shop");
        shop.reset();
        // With `shopFails` the lookup raises an error, without it the lookup finds no shop. Both
        // must end in the same message.
        shopFails = fails;
        for (const ReceiptAction action :
             {ReceiptAction::preview, ReceiptAction::thermalPrint, ReceiptAction::a4Print, ReceiptAction::share}) {
            // The same text is expected each time, so the earlier toast has to go first or it
            // would pass for this action's own.
            AppToast::of(&window)->dismiss();
            ASSERT_TRUE(waitFor(launch(run(action, passedClient))));
            test::drainEvents();
            EXPECT_EQ(toastText(), SmartPosReceiptService::kNoShop);
            EXPECT_EQ(AppToast::of(&window)->kind(), ToastKind::error);
            EXPECT_TRUE(visibleLoadingTexts(window).isEmpty());
        }
    }
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(printer->jobs.isEmpty());
    EXPECT_TRUE(QDir(documents.path()).isEmpty());
}

TEST_F(SmartPosReceiptServiceTest, AFailedReceiptShowsEachActionsOwnText)
{
    generationFails = true;
    const std::pair<ReceiptAction, const char *> cases[] = {
        {ReceiptAction::preview, "صار خطأ — حاول مرة ثانية"},
        {ReceiptAction::thermalPrint, "صار خطأ في توليد الإيصال. جرب مرة ثانية."},
        {ReceiptAction::a4Print, "صار خطأ في توليد الإيصال. جرب مرة ثانية."},
        {ReceiptAction::share, "صار خطأ — حاول مرة ثانية"},
    };
    for (const auto &[action, text] : cases) {
        SCOPED_TRACE(int(action));
        AppToast::of(&window)->dismiss();
        runWatchingLoading(action, passedClient);
        EXPECT_EQ(toastText(), QString::fromUtf8(text));
    }
    EXPECT_TRUE(printer->jobs.isEmpty());
    EXPECT_TRUE(previewed.isEmpty());
    EXPECT_TRUE(QDir(documents.path()).isEmpty());
}

TEST_F(SmartPosReceiptServiceTest, APrinterThatFailsTheJobIsNamedAndACancelSaysNothing)
{
    const std::pair<test::RecordingPrinter::Mode, QString> cases[] = {
        {test::RecordingPrinter::Mode::print, QString()},
        {test::RecordingPrinter::Mode::cancel, QString()},
        {test::RecordingPrinter::Mode::fail, SmartPosReceiptService::kPrinterFailed},
    };
    for (const auto &[mode, expected] : cases) {
        for (const ReceiptAction action : {ReceiptAction::thermalPrint, ReceiptAction::a4Print}) {
            SCOPED_TRACE(int(mode) * 10 + int(action));
            AppToast::of(&window)->dismiss();
            printer->mode = mode;
            printer->jobs.clear();
            ASSERT_TRUE(waitFor(launch(run(action, passedClient))));
            // The job is recorded in all three modes, so it marks the moment the printer was
            // reached. Its outcome is turned into a toast after that, hence the drain before the
            // message is read.
            ASSERT_TRUE(test::processEventsUntil([&] { return !printer->jobs.isEmpty(); }));
            test::drainEvents();
            EXPECT_EQ(toastText(), expected);
        }
    }
}

// A reprint's caller says "done" only when the service answers that its output went out.
TEST_F(SmartPosReceiptServiceTest, TheReprintActionsAnswerWhetherTheirOutputWentOut)
{
    using Mode = test::RecordingPrinter::Mode;
    // `printed` and `shared` are separate because a share does not go through the printer: a
    // cancel or a failed job makes both prints answer false while the share still answers true. A
    // missing document or shop turns all three to false.
    const struct {
        const char *name;
        Mode mode;
        bool generationFails;
        bool withShop;
        bool printed;
        bool shared;
    } cases[] = {
        {"printed", Mode::print, false, true, true, true},
        {"the print dialog cancelled", Mode::cancel, false, true, false, true},
        {"the printer failed the job", Mode::fail, false, true, false, true},
        {"the receipt could not be made", Mode::print, true, true, false, false},
        {"no shop", Mode::print, false, false, false, false},
    };
    // The loop empties `shop` for the last case, so the value is kept here and put back for the
    // cases that need it.
    const std::optional<Shop> kept = shop;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        printer->mode = c.mode;
        generationFails = c.generationFails;
        shop = c.withShop ? kept : std::nullopt;
        EXPECT_EQ(answerOf(service().printReceipt(screen, sale, passedClient)), c.printed);
        EXPECT_EQ(answerOf(service().printReceiptA4(screen, sale, passedClient)), c.printed);
        EXPECT_EQ(answerOf(service().shareReceipt(screen, sale, passedClient)), c.shared);
        test::drainEvents();
    }
}

TEST_F(SmartPosReceiptServiceTest, TheRollReceiptIsPrintedAtItsOwnPageSize)
{
    ASSERT_TRUE(waitFor(launch(ignored(service().printReceipt(screen, sale, passedClient)))));
    ASSERT_TRUE(test::processEventsUntil([&] { return !printer->jobs.isEmpty(); }));
    // The print dialog starts from the document's own page, and the printer fits each page to the
    // paper it is given.
    const QSizeF page = printer->formats.first().fullRect(QPageLayout::Millimeter).size();
    EXPECT_NEAR(page.width(), 80, 0.1);
    // The page is 400 points high and 72 points make an inch of 25.4 mm, so about 141.1 mm is
    // expected.
    EXPECT_NEAR(page.height(), 400 * 25.4 / 72, 0.1);
    EXPECT_TRUE(printer->formats.first().margins().isNull());
}

TEST_F(SmartPosReceiptServiceTest, EverySaleIsSharedToItsOwnFileInsideTheDocumentsFolder)
{
    // Copied from `sale`, so the two sales are alike except for the last digit of the ids set
    // below. Those ids carry Arabic letters and digits, and the file names must keep them.
    Sale second = sale;
    sale.id = u"بيع-٢٠٢٦١٢١٦-0001"_s;
    second.id = u"بيع-٢٠٢٦١٢١٦-0002"_s;
    ASSERT_TRUE(waitFor(launch(ignored(service().shareReceipt(screen, sale, std::nullopt)))));
    ASSERT_TRUE(waitFor(launch(ignored(service().shareReceipt(screen, second, std::nullopt)))));
    EXPECT_EQ(QDir(documents.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{u"ايصال_بيع-٢٠٢٦١٢١٦-0001.pdf"_s, u"ايصال_بيع-٢٠٢٦١٢١٦-0002.pdf"_s}));

    // An id from outside that reads as a path stays one file in the folder.
    const QDir folder(documents.path());
    // A folder one level below the documents folder, so that a file written above `inner` shows up
    // in the checks on `folder` and its parent.
    ASSERT_TRUE(folder.mkpath(u"inner"_s));
    SmartPosReceiptService::Services inner = services();
    inner.documentsFolder = folder.filePath(u"inner"_s);
    SmartPosReceiptService crafted(inner);
    Sale outside = sale;
    // The separators of this id are replaced, which leaves a single name, `ايصال__._escaped.pdf`,
    // with no folder part in it.
    outside.id = u"../../escaped"_s;
    ASSERT_TRUE(waitFor(launch(ignored(crafted.shareReceipt(screen, outside, std::nullopt)))));
    EXPECT_EQ(QDir(inner.documentsFolder).entryList(QDir::Files), QStringList{u"ايصال__._escaped.pdf"_s});
    EXPECT_EQ(folder.entryList(QDir::Files).size(), 2);
    EXPECT_FALSE(QFileInfo::exists(QDir(documents.path()).filePath(u"../escaped.pdf"_s)));
    EXPECT_EQ(toastText(), SmartPosReceiptService::kPdfSaved +
                               QDir::toNativeSeparators(QDir(inner.documentsFolder).filePath(u"ايصال__._escaped.pdf"_s)));
}

TEST_F(SmartPosReceiptServiceTest, TwoActionsAtOnceEachCloseOnlyTheirOwnLoadingDialog)
{
    // One wait for each generation, in the order they are started: 100 ms for the preview, 300 ms
    // for the share.
    generationWaits = {std::chrono::milliseconds(100), std::chrono::milliseconds(300)};
    auto previewDone = launch(service().previewReceipt(screen, sale, passedClient));
    auto shareDone = launch(ignored(service().shareReceipt(screen, sale, passedClient)));
    ASSERT_TRUE(test::processEventsUntil([&] { return requests.size() == 2; }));
    test::drainEvents();
    EXPECT_EQ(visibleLoadingTexts(window),
              (QStringList{u"جاري تحضير معاينة الإيصال..."_s, u"جاري تحضير الإيصال للمشاركة..."_s}));

    // At 100 ms the preview ends and takes its own loading dialog along. The share has 200 ms
    // left, so its dialog stays and its task is still running.
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(waitFor(previewDone));
    test::drainEvents();
    EXPECT_EQ(visibleLoadingTexts(window), QStringList{u"جاري تحضير الإيصال للمشاركة..."_s});
    EXPECT_FALSE(*shareDone);

    clock.advance(std::chrono::milliseconds(200));
    ASSERT_TRUE(waitFor(shareDone));
    test::drainEvents();
    EXPECT_TRUE(visibleLoadingTexts(window).isEmpty());
}

TEST_F(SmartPosReceiptServiceTest, ACloseBeforeTheDialogIsBuiltLeavesNothingOpen)
{
    // The call returns a handle before the dialog exists, since building it waits for the event
    // loop. Closing by that handle at once has to call the building off, or a dialog that nobody
    // closes would appear at the drain.
    auto loading = service()._showLoadingDialog(screen, u"جاري تحضير الإيصال للطباعة..."_s);
    SmartPosReceiptService::_safelyDismissDialog(loading);
    test::drainEvents();
    EXPECT_TRUE(window.findChildren<ReceiptLoadingDialog *>().isEmpty());

    // An action over at once, before its dialog's turn came, leaves none either.
    ASSERT_TRUE(waitFor(launch(ignored(service().shareReceipt(screen, sale, passedClient)))));
    test::drainEvents();
    EXPECT_TRUE(visibleLoadingTexts(window).isEmpty());

    // A dialog that was built is closed by its own action's close, once.
    auto shown = service()._showLoadingDialog(screen, u"x"_s);
    test::drainEvents();
    EXPECT_EQ(visibleLoadingTexts(window), QStringList{u"x"_s});
    SmartPosReceiptService::_safelyDismissDialog(shown);
    // The second close finds its dialog already gone and must do nothing, so an action may close
    // on more than one path.
    SmartPosReceiptService::_safelyDismissDialog(shown);
    test::drainEvents();
    EXPECT_TRUE(visibleLoadingTexts(window).isEmpty());
}

TEST_F(SmartPosReceiptServiceTest, AnActionWhoseScreenStackIsGoneStopsBeforeItsOutputButKeepsTheSharedFile)
{
    generationWaits = {std::chrono::milliseconds(50), std::chrono::milliseconds(50)};
    // These forms take the screen stack instead of a screen. Both are held at the generation when
    // the stack is deleted, so each wakes up without anything to show its output on.
    auto printing = launch(service().printReceiptWith(navigator, sale, passedClient));
    auto sharing = launch(service().shareReceiptWith(navigator, sale, passedClient));
    ASSERT_TRUE(test::processEventsUntil([&] { return requests.size() == 2; }));
    delete navigator;
    clock.advance(std::chrono::milliseconds(50));
    ASSERT_TRUE(waitFor(printing));
    ASSERT_TRUE(waitFor(sharing));
    test::drainEvents();
    // The print stops before the printer, and the share stops after writing its file: the file is
    // kept, but no folder is opened and no toast is shown.
    EXPECT_TRUE(printer->jobs.isEmpty());
    EXPECT_TRUE(openedFolders.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(QDir(documents.path()).filePath(u"ايصال_sale-abc123.pdf"_s)));
    EXPECT_TRUE(toastText().isEmpty());
}

TEST_F(SmartPosReceiptServiceTest, PostSaleDialogShowsTheShortTotalAndTheClient)
{
    // The unit is chosen from the unrounded total, then the figure is rounded: 999.6 is below
    // 1,000 and shows as "1000", not as one thousand. 1,500 is 1.5 thousands and rounds up to 2,
    // while millions keep one decimal, so 1,500,000 gives 1.5.
    const std::pair<double, const char *> totals[] = {{999.6, "1000"},          {1'000, "1 ألف"},
                                                      {1'500, "2 ألف"},         {25'000, "25 ألف"},
                                                      {1'000'000, "1.0 مليون"}, {1'500'000, "1.5 مليون"}};
    for (const auto &[total, text] : totals) {
        for (const bool withClient : {true, false}) {
            SCOPED_TRACE(QString::number(total).toStdString() + (withClient ? " with client" : ""));
            sale.totalInPrimaryCurrency = total;
            auto done = launch(service().showSmartReceiptOptionsWith(
                navigator, &window, sale, withClient ? std::optional<Client>(passedClient) : std::nullopt));
            test::drainEvents();
            const QList<PostSaleReceiptDialog *> dialogs = window.findChildren<PostSaleReceiptDialog *>();
            // One dialog and no more: the previous round's must be gone by now, which the drain at
            // the end of the loop sees to.
            ASSERT_EQ(dialogs.size(), 1);
            PostSaleReceiptDialog *dialog = dialogs.first();
            ASSERT_TRUE(dialog->isVisible());
            EXPECT_LE(dialog->width(), 380);
            EXPECT_EQ(dialog->findChild<QLabel *>(u"postSaleTotal"_s)->text(), QString::fromUtf8(text) + u" د.ع"_s);
            auto *client = dialog->findChild<QLabel *>(u"postSaleClient"_s);
            // Without a client the label is not created at all, rather than left empty.
            EXPECT_EQ(client != nullptr, withClient);
            if (client) {
                EXPECT_EQ(client->text(), u"👤 أحمد علي"_s);
            }
            QPushButton *skip = buttonLabelled(*dialog, u"تمام، بدون إيصال"_s);
            ASSERT_NE(skip, nullptr);
            // The task ends when the dialog closes, so each round has to press a button before the
            // wait. Declining makes no document, as the empty `requests` after all twelve rounds
            // shows.
            QTest::mouseClick(skip, Qt::LeftButton);
            ASSERT_TRUE(waitFor(done));
            test::drainEvents();
        }
    }
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(SmartPosReceiptServiceTest, PostSaleDialogClosesOnAPressOutsideIt)
{
    auto done = launch(service().showSmartReceiptOptionsWith(navigator, &window, sale, passedClient));
    test::drainEvents();
    ASSERT_EQ(window.findChildren<PostSaleReceiptDialog *>().size(), 1);
    // The press lands on the screen behind the dialog, not on one of its buttons. It has to end
    // the task as well as close the dialog, and it counts as declining.
    QTest::mouseClick(screen, Qt::LeftButton);
    ASSERT_TRUE(waitFor(done));
    test::drainEvents();
    EXPECT_TRUE(window.findChildren<PostSaleReceiptDialog *>().isEmpty());
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(SmartPosReceiptServiceTest, PrintChosenAfterTheSaleSurvivesTheCallingScreen)
{
    // The checkout: a screen above the stack's root that closes right after offering the receipt.
    auto *checkout = new QWidget;
    // The stack owns what is pushed, so `pop` below deletes the checkout. The action is given the
    // stack and the window and never the checkout itself, which is what lets it go on afterwards.
    navigator->push(checkout);
    // A printer that writes to a file takes the recorder's place, so the end of the chain can be
    // opened as a PDF and its pages counted.
    auto filePrinter = std::make_shared<PdfFileStatementPrinter>(documents.filePath(u"printed.pdf"_s));
    SmartPosReceiptService::Services s = services();
    s.printer = filePrinter;
    SmartPosReceiptService receipts(s);
    generationWaits = {std::chrono::milliseconds(50)};
    auto done = launch(receipts.showSmartReceiptOptionsWith(navigator, &window, sale, passedClient));
    test::drainEvents();
    const QList<PostSaleReceiptDialog *> dialogs = window.findChildren<PostSaleReceiptDialog *>();
    ASSERT_EQ(dialogs.size(), 1);
    QPushButton *print = buttonLabelled(*dialogs.first(), u"اطبع الإيصال"_s);
    ASSERT_NE(print, nullptr);
    // From here the order matters: the choice is made, then the calling screen is deleted, and
    // then the generation is let go, so the print runs with its caller gone.
    QTest::mouseClick(print, Qt::LeftButton);
    ASSERT_TRUE(navigator->pop());  // deletes the checkout screen at once
    test::drainEvents();
    clock.advance(std::chrono::milliseconds(50));
    ASSERT_TRUE(waitFor(done));
    ASSERT_TRUE(test::processEventsUntil([&] { return QFileInfo::exists(filePrinter->filePath()); }));
    QPdfDocument printed;
    ASSERT_EQ(printed.load(filePrinter->filePath()), QPdfDocument::Error::None);
    EXPECT_EQ(printed.pageCount(), 1);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().kind, ReceiptPageKind::roll80);
    EXPECT_TRUE(toastText().isEmpty());
}

TEST_F(SmartPosReceiptServiceTest, OptionsDialogRunsItsChoiceForTheSaleWithoutAClient)
{
    int settingsOpened = 0;
    SmartPosReceiptService::Services s = services();
    // The settings callback must get the window as parent, not the screen or the dialog that is
    // closing.
    s.openPrinterSettings = [&](QWidget *parent) {
        EXPECT_EQ(parent, &window);
        ++settingsOpened;
    };
    SmartPosReceiptService receipts(s);
    // With no stored client and none passed in this call, the request must go out without one.
    storedClient.reset();
    const std::pair<const char *, ReceiptPageKind> choices[] = {{"معاينة الإيصال", ReceiptPageKind::a4},
                                                                {"طباعة الإيصال", ReceiptPageKind::roll80},
                                                                {"مشاركة الإيصال", ReceiptPageKind::a4}};
    for (const auto &[label, kind] : choices) {
        SCOPED_TRACE(label);
        requests.clear();
        auto done = launch(receipts.showSmartReceiptOptions(screen, sale));
        test::drainEvents();
        const QList<ReceiptOptionsDialog *> dialogs = window.findChildren<ReceiptOptionsDialog *>();
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_EQ(dialogs.first()->findChild<QLabel *>(u"receiptOptionsTitle"_s)->text(), u"خيارات الإيصال"_s);
        QTest::mouseClick(buttonLabelled(*dialogs.first(), QString::fromUtf8(label)), Qt::LeftButton);
        ASSERT_TRUE(waitFor(done));
        ASSERT_TRUE(test::processEventsUntil([&] { return !requests.isEmpty(); }));
        EXPECT_EQ(requests.first().kind, kind);
        EXPECT_FALSE(requests.first().client.has_value());
        test::drainEvents();
    }
    auto done = launch(receipts.showSmartReceiptOptions(screen, sale));
    test::drainEvents();
    ReceiptOptionsDialog *dialog = window.findChild<ReceiptOptionsDialog *>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"receiptPrinterSettings"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor(done));
    EXPECT_EQ(settingsOpened, 1);
}

TEST_F(SmartPosReceiptServiceTest, PreviewPageHoldsTheReceiptUntilItsBackButton)
{
    SmartPosReceiptService::Services s = services();
    // Without a preview callback the service shows its own page on the stack instead of calling
    // the fixture's recorder.
    s.preview = nullptr;
    sale.items = test::receiptLines(15);
    const QByteArray drawn = test::drawnReceipt(sale, freshClient, 2);
    // Gives the same bytes for each request and hands out a copy, so `drawn` stays whole and can
    // be compared with the printed document further down.
    s.generate = [drawn](ReceiptGenerationRequest) -> QCoro::Task<QByteArray> {
        QByteArray copy = drawn;
        co_return copy;
    };
    SmartPosReceiptService receipts(s);
    // The task stays open as long as the page does: printing and sharing from the page leave it
    // unfinished, and the back button ends it.
    auto done = launch(receipts.previewReceipt(screen, sale, passedClient));
    ASSERT_TRUE(test::processEventsUntil([&] { return qobject_cast<ReceiptPreviewPage *>(navigator->topPage()); }));
    auto *page = qobject_cast<ReceiptPreviewPage *>(navigator->topPage());
    EXPECT_EQ(page->pdf()->pageCount(), 2);
    EXPECT_EQ(page->findChild<QLabel *>(u"receiptPreviewTitle"_s)->text(), u"معاينة الإيصال"_s);
    QToolButton *back = page->findChild<QToolButton *>(u"receiptPreviewBack"_s);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->toolTip(), u"رجوع"_s);
    QWidget *view = page->findChild<QWidget *>(u"receiptPreviewView"_s);
    EXPECT_LE(view->width(), ReceiptPreviewPage::kMaxWidth);
    // The view draws its pages on a worker thread: the screenshot waits for the receipt's ink.
    EXPECT_TRUE(test::processEventsUntil(
        [&] {
            // The view is shrunk to 100 by 100 grey pixels, so the count does not depend on its
            // size. More than 50 of the 10,000 must be darker than 140 on the scale of 0 to 255,
            // which a blank white page does not reach.
            const QImage shot = view->grab().toImage().scaled(100, 100).convertToFormat(QImage::Format_Grayscale8);
            int ink = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    ink += qGray(shot.pixel(x, y)) < 140 ? 1 : 0;
            return ink > 50;
        },
        std::chrono::seconds(10)));
    test::saveScreenshot(window, u"receipt_preview_page"_s);

    QTest::mouseClick(page->findChild<QPushButton *>(u"receiptPreviewPrint"_s), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return !printer->jobs.isEmpty(); }));
    // Named after the sale, as the print dialog's "print to file" then suggests.
    EXPECT_EQ(printer->jobs, QStringList{u"ايصال_sale-abc123"_s});
    EXPECT_EQ(printer->documents.first(), drawn);
    // Shared to the sale's own file, never one fixed name that the next share overwrites.
    QTest::mouseClick(page->findChild<QPushButton *>(u"receiptPreviewShare"_s), Qt::LeftButton);
    const QString shared = QDir(documents.path()).filePath(u"ايصال_sale-abc123.pdf"_s);
    EXPECT_TRUE(QFileInfo::exists(shared));
    EXPECT_FALSE(QFileInfo::exists(QDir(documents.path()).filePath(u"document.pdf"_s)));
    EXPECT_EQ(toastText(), SmartPosReceiptService::kPdfSaved + QDir::toNativeSeparators(shared));
    EXPECT_FALSE(*done);

    QTest::mouseClick(back, Qt::LeftButton);
    // The popped page goes at the event loop's deferred deletion, which a bare processEvents skips.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waitFor(done));
    EXPECT_EQ(navigator->topPage(), screen);
}

// A till's own roll printer: what it was asked to print, and whether it is set or fails.
class FakeThermalPrinter : public ThermalReceiptPrinter {
public:
    // `unreadable` throws when asked whether it is set, `failing` says it is set and throws when
    // it prints, so the two errors come at different stages.
    enum class State { notSet, set, unreadable, failing };
    explicit FakeThermalPrinter(State state) : m_state(state) {}

    bool isConfigured() const override
    {
        if (m_state == State::unreadable)
            throw std::runtime_error("the printer settings can't be read");
        return m_state != State::notSet;
    }
    QCoro::Task<void> printReceipt(Sale sale, Shop shop, std::optional<Client> client,
                                   std::optional<QString> employeeName, InvoiceTemplate,
                                   ReceiptCanvasExtras extras, ThermalPrintKind kind) override
    {
        // Recorded before the failing state throws, so a job that fails is counted as having
        // reached the printer. A debt of -1 stands for a sale printed without a client.
        printed.append({sale.id.value_or(QString()), shop.id, client ? client->debtInPrimaryCurrency : -1,
                        employeeName.value_or(QString()), extras.logo.size(), extras.storeBaseAddress, kind});
        if (m_state == State::failing)
            throw std::runtime_error("the printer at 192.168.1.50:9100 does not answer");
        co_return;
    }

    struct Printed {
        QString saleId;
        QString shopId;
        double clientDebt;
        QString cashier;
        QSize logoSize;
        QString storeAddress;
        ThermalPrintKind kind;
    };
    QList<Printed> printed;

private:
    State m_state;
};

TEST_F(SmartPosReceiptServiceTest, TheRollGoesToTheTillsOwnPrinterWhenOneIsSet)
{
    using State = FakeThermalPrinter::State;
    // Settings that can't be read count as no printer, and the job goes to the print dialog
    // without a message. A printer that is set but fails does not fall back to the dialog: the
    // person is told instead.
    const struct {
        State state;
        bool onThermal;
        bool throughDialog;
        QString message;
    } cases[] = {
        {State::notSet, false, true, QString()},
        {State::unreadable, false, true, QString()},
        {State::set, true, false, QString()},
        {State::failing, true, false, SmartPosReceiptService::kPrinterFailed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.state));
        AppToast::of(&window)->dismiss();
        requests.clear();
        printer->jobs.clear();
        auto thermal = std::make_shared<FakeThermalPrinter>(c.state);
        SmartPosReceiptService::Services s = services();
        s.thermal = thermal;
        QStringList extrasAskedFor;
        s.pageExtras = [&extrasAskedFor](Shop shop) -> QCoro::Task<ReceiptCanvasExtras> {
            extrasAskedFor.append(shop.id);
            ReceiptCanvasExtras extras;
            extras.logo = QImage(64, 32, QImage::Format_RGB32);
            extras.storeBaseAddress = u"https://store.example"_s;
            co_return extras;
        };
        SmartPosReceiptService receipts(s);
        ASSERT_TRUE(waitFor(launch(receipts.printReceipt(screen, sale, passedClient))));
        test::processEventsUntil([&] { return !printer->jobs.isEmpty() || !thermal->printed.isEmpty(); });
        test::drainEvents();
        ASSERT_EQ(thermal->printed.size(), c.onThermal ? 1 : 0);
        if (c.onThermal) {
            EXPECT_EQ(thermal->printed.first().saleId, u"sale-abc123"_s);
            EXPECT_EQ(thermal->printed.first().shopId, u"shop-42"_s);
            EXPECT_EQ(thermal->printed.first().clientDebt, 75'000);
            EXPECT_EQ(thermal->printed.first().cashier, u"سارة"_s);
            // The roll printer's page carries the logo and the store address the PDFs carry.
            EXPECT_EQ(extrasAskedFor, QStringList{u"shop-42"_s});
            EXPECT_EQ(thermal->printed.first().logoSize, QSize(64, 32));
            EXPECT_EQ(thermal->printed.first().storeAddress, u"https://store.example"_s);
            EXPECT_TRUE(requests.isEmpty()) << "a PDF was made for the till's own printer";
        }
        EXPECT_EQ(printer->jobs.size(), c.throughDialog ? 1 : 0);
        EXPECT_EQ(toastText(), c.message);
        // A4 never goes to the roll printer.
        printer->jobs.clear();
        // Asked of the same service with the roll printer still in place, A4 has to reach the
        // print dialog, and the thermal count stays at the 1 or 0 it had.
        ASSERT_TRUE(waitFor(launch(receipts.printReceiptA4(screen, sale, passedClient))));
        ASSERT_TRUE(test::processEventsUntil([&] { return !printer->jobs.isEmpty(); }));
        EXPECT_EQ(thermal->printed.size(), c.onThermal ? 1 : 0);
        // The rest needs a recorded thermal job: `first()` must not be called on the empty list
        // that the states using the dialog leave.
        if (!c.onThermal)
            continue;
        // A past sale's copy opens no drawer; the receipt the post-sale choices print goes out
        // with its sale.
        EXPECT_EQ(thermal->printed.first().kind, ThermalPrintKind::reprint);
        // The call by screen was recorded as a reprint; this one by screen stack is recorded as a
        // sale. In the failing state the second entry appears too.
        ASSERT_TRUE(waitFor(launch(receipts.printReceiptWith(navigator, sale, passedClient))));
        ASSERT_TRUE(test::processEventsUntil([&] { return thermal->printed.size() == 2; }));
        EXPECT_EQ(thermal->printed.last().kind, ThermalPrintKind::sale);
    }
}

TEST_F(SmartPosReceiptServiceTest, DialogScreenshots)
{
    sale.totalInPrimaryCurrency = 1'500'000;
    auto postSale = launch(service().showSmartReceiptOptionsWith(navigator, &window, sale, passedClient));
    test::drainEvents();
    auto *dialog = window.findChild<PostSaleReceiptDialog *>();
    ASSERT_NE(dialog, nullptr);
    test::saveScreenshot(*dialog, u"receipt_post_sale_dialog"_s);
    // Rejecting ends the task that waits on the dialog; without it the wait below would run out.
    // No choice is made in either dialog, so no receipt is requested.
    dialog->reject();
    ASSERT_TRUE(waitFor(postSale));

    SmartPosReceiptService::Services s = services();
    s.openPrinterSettings = [](QWidget *) {};
    SmartPosReceiptService receipts(s);
    auto options = launch(receipts.showSmartReceiptOptions(screen, sale));
    test::drainEvents();
    auto *optionsDialog = window.findChild<ReceiptOptionsDialog *>();
    ASSERT_NE(optionsDialog, nullptr);
    test::saveScreenshot(*optionsDialog, u"receipt_options_dialog"_s);
    optionsDialog->reject();
    ASSERT_TRUE(waitFor(options));
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(SmartPosReceiptServiceTest, FontSpecTakesTheThemesSizesOrItsDefaults)
{
    // The cast picks the overload for a text theme, as a bare `nullptr` would fit the widget
    // overload too. Without a theme the seven built-in sizes are used.
    EXPECT_EQ(ReceiptFontSpec::fromTheme(static_cast<const ReceiptTextTheme *>(nullptr)).sizes,
              (std::array<double, 7>{22, 13, 14, 12, 15, 18, 12}));
    EXPECT_EQ(ReceiptFontSpec::fromTheme(&POSTheme::lightTheme().receipt).sizes,
              (std::array<double, 7>{20, 12, 12, 10, 13, 13, 10}));
    // One style has a size of 30, the second has 0 and counts as having none. Each size falls back
    // on its own: 30 is taken, and the second becomes the default 13.
    std::array<TextStyle, ReceiptTextTheme::kStyleCount> styles{};
    styles[0].fontSize = 30;
    styles[1].fontSize = 0;  // a style without a size
    const ReceiptTextTheme partial(styles);
    const ReceiptFontSpec fonts = ReceiptFontSpec::fromTheme(&partial);
    EXPECT_EQ(fonts.sizes[0], 30);
    EXPECT_EQ(fonts.sizes[1], 13);
}

} // namespace
} // namespace norvale
