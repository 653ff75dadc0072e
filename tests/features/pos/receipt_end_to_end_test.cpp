// A sale recorded at the counter by sale completion, then previewed, printed on the roll and
// shared through the receipt service as the application wires it, on the embedded backend.

#include "core/routing/navigator.h"
#include "features/clients/data/client_repository.h"
#include "features/clients/presentation/statement_printer.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/sync/sync_components.h"
#include "core/sync/sync_queue.h"
#include "features/inventory/data/cost_layer_repository.h"
#include "features/online_store/application/online_order_invoice_service.h"
#include "features/pos/presentation/pos_screen.h"
#include "features/pos/presentation/receipt_options_dialog.h"
#include "features/pos/presentation/receipt_preview_page.h"
#include "features/pos/presentation/smart_pos_receipt_service.h"
#include "features/sales/application/sales_controller.h"
#include "features/sales/domain/payment_entry.h"
#include "features/thermal_printing/presentation/thermal_receipt_printer.h"
#include "pos_counter_fixture.h"
#include "receipt_service_fixture.h"
#include "shared/services/callable_function_helper.h"
#include "shared/services/callable_function_helper_provider.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace norvale::test {
namespace {

// Adds to the counter's till what a receipt needs around it: the helper for the backend's
// functions, stock to sell, and a shown window with a screen stack for pages and dialogs to open
// on. The tests take the application's own receipt services from the container and swap just the
// ends that would reach a person or a device.
class SmartPosReceiptServiceEndToEndTest : public PosCounterFixture {
protected:
    void SetUp() override
    {
        PosCounterFixture::SetUp();
        // A fatal assertion leaves only the function it stands in, so without this check the
        // set-up would go on with a half-built till.
        if (HasFatalFailure())
            return;
        // Sale completion reads the signed-in account through the backend's functions, as the
        // application's does.
        container().overrideWithValue(callableFunctionHelperProvider,
                                      std::make_shared<CallableFunctionHelper>(CallableFunctionHelper::Setup{
                                          &till.client->auth(), &network, &clock, cloud.functionsBaseUrl()}));
        seedCatalogue();
        CostLayer layer;
        layer.id = u"layer-tea"_s;
        layer.productId = u"tea"_s;
        layer.shopId = shopId;
        layer.purchaseOrderId = u"opening"_s;
        layer.costInPrimaryCurrency = 1200;
        // Nothing of the layer is used yet: what remains equals what came in. Its 25 units cover
        // the three or two teas a test sells.
        layer.initialQuantity = layer.remainingQuantity = 25;
        layer.createdAt = clock.now();
        container().read(costLayerRepositoryProvider)->createCostLayerLocally(shopId, layer);
    }

    QNetworkAccessManager network;
    ReceiptWindow stack;
    // Bound to a member of stack, so stack has to be declared above it. The two pointers below are
    // copies taken once: screen goes on naming the first root even when a test gives the navigator
    // another.
    QWidget &window = stack.window;
    Navigator *navigator = stack.navigator;
    QWidget *screen = stack.screen;
};

TEST_F(SmartPosReceiptServiceEndToEndTest, ASaleRecordedAtTheCounterIsPreviewedPrintedOnTheRollAndShared)
{
    auto clients = container().read(clientRepositoryProvider);
    Client buyer(shopId, u"أحمد علي"_s, clock);
    buyer.debtInPrimaryCurrency = 5'000;
    const QString clientId = clients->addClient(buyer);
    // Read before the sale, so this copy keeps the old debt of 5,000. It is the one handed to the
    // three actions below, which lets the test tell a client read again from the one passed in.
    const std::optional<Client> known = clients->getClient(shopId, clientId);
    ASSERT_TRUE(known.has_value());

    // Three teas, 2,000 paid in cash and 4,000 on the client's account.
    CartItem tea;
    tea.productId = u"tea"_s;
    tea.name = u"شاي ليبتون"_s;
    tea.pricesIqd = {{u"retail"_s, 2000}};
    tea.quantity = 3;
    SaleCompletionRequest request;
    request.clientId = clientId;
    request.items = {tea};
    // 3 × 2,000 = 6,000, and the two payment entries add up to the same: 2,000 in cash and 4,000
    // on credit.
    request.total = 6'000;
    request.paid = 2'000;
    request.paymentMethods = {PaymentEntry::cash(2'000).toMap(),
                              {{u"type"_s, u"credit"_s}, {u"amount"_s, 4'000.0}, {u"currency"_s, u"IQD"_s}}};
    auto sales = container().read(salesControllerProvider);
    // The sale is waited for on the spot. The receipt actions further down are launched instead,
    // because the preview ends only after this same test has closed its page.
    const std::optional<Sale> sale = norvale::waitFor(sales->completeSale(request));
    ASSERT_TRUE(sale.has_value() && sale->id.has_value());
    // The stored sale as a whole map, taken before any receipt is made. The last check compares
    // against it, so a change in any stored field would show.
    const QVariantMap recorded = norvale::waitFor(sales->getSaleById(*sale->id)).value_or(Sale()).toMap();
    ASSERT_FALSE(recorded.isEmpty());

    // Starts from the application's wiring and replaces the ends one by one. The generator is
    // wrapped rather than replaced, so the PDFs loaded below are real receipts.
    SmartPosReceiptService::Services services = SmartPosReceiptService::applicationServices(container());
    auto asked = std::make_shared<QList<ReceiptGenerationRequest>>();
    // The wrapper holds its own copy of the application's generator, taken before the member is
    // overwritten. Reaching it through a reference to services would make the wrapper call itself
    // without end. The request is noted first, since the next line moves it away.
    services.generate = [generate = services.generate, asked](ReceiptGenerationRequest r) {
        asked->append(r);
        return generate(std::move(r));
    };
    auto rollPrinter = std::make_shared<PdfFileStatementPrinter>(folder.filePath(u"roll.pdf"_s));
    services.printer = rollPrinter;
    services.thermal = nullptr;  // no printer of its own: the roll goes to the print dialog's printer
    services.documentsFolder = folder.filePath(u"documents"_s);
    QList<QUrl> opened;
    // Notes the folder and reports success without opening a file manager. The lambda refers to
    // opened, which is therefore declared before the service and outlives it.
    services.openFolder = [&opened](const QUrl &url) {
        opened.append(url);
        return true;
    };
    SmartPosReceiptService receipts(services);

    // The preview holds the receipt's page until its way back.
    auto previewed = launch(receipts.previewReceipt(screen, *sale, known));
    // Waits for either the page or the end of the action. A preview that fails ends without a
    // page, and the check below then reports its toast instead of a bare timeout.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ReceiptPreviewPage *>(navigator->topPage()) || *previewed; }));
    auto *page = qobject_cast<ReceiptPreviewPage *>(navigator->topPage());
    ASSERT_NE(page, nullptr) << toastText(&window).toStdString();
    EXPECT_EQ(page->pdf()->pageCount(), 1);
    QTest::mouseClick(page->findChild<QToolButton *>(u"receiptPreviewBack"_s), Qt::LeftButton);
    // Plain event processing can leave objects given to deleteLater alive while no event loop is
    // running. Sending these events by hand destroys such a page now, so that the preview waiting
    // on it can end.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waitUntil([&] { return *previewed; }));

    // On the roll, to the printer's file.
    auto printed = launch(receipts.printReceipt(screen, *sale, known));
    // The file can exist before it is fully written, so the end of the action is required as well
    // before it is loaded.
    ASSERT_TRUE(waitUntil([&] { return *printed && QFileInfo::exists(rollPrinter->filePath()); }))
        << toastText(&window).toStdString();
    QPdfDocument roll;
    ASSERT_EQ(roll.load(rollPrinter->filePath()), QPdfDocument::Error::None);
    EXPECT_EQ(roll.pageCount(), 1);
    // 80 mm in points: 80 / 25.4 × 72 = 226.77. The height is left open, as it depends on the
    // receipt's content.
    EXPECT_NEAR(roll.pagePointSize(0).width(), 226.77, 1.0);

    // Shared to its own file in the documents folder, whose folder is opened.
    auto shared = launch(receipts.shareReceipt(screen, *sale, known));
    ASSERT_TRUE(waitUntil([&] { return *shared; }));
    // The expected name is put together by hand from the sale's id rather than asked of the
    // service, so a change in the naming shows here.
    const QString file = QDir(services.documentsFolder).filePath(u"ايصال_"_s + *sale->id + u".pdf"_s);
    QPdfDocument sharedBack;
    EXPECT_EQ(sharedBack.load(file), QPdfDocument::Error::None) << file.toStdString();
    // The list has been filling since the first action, so a single entry also shows that neither
    // the preview nor the print opened a folder.
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(services.documentsFolder)});

    // Every receipt shows the client as the device holds it after the sale: its debt has this
    // sale's 4,000, which the copy known before did not.
    ASSERT_EQ(asked->size(), 3);
    for (const ReceiptGenerationRequest &r : *asked) {
        ASSERT_TRUE(r.client.has_value());
        // 5,000 before the sale and 4,000 from it. A receipt drawn from the copy passed in would
        // still say 5,000.
        EXPECT_EQ(r.client->debtInPrimaryCurrency, 9'000);
        EXPECT_EQ(r.sale.id, sale->id);
    }
    // The requests lie in the order of the actions: preview, roll, share. Index 1 is therefore the
    // print.
    EXPECT_EQ(asked->at(1).kind, ReceiptPageKind::roll80);
    // The share says where the file went.
    EXPECT_EQ(toastText(&window), SmartPosReceiptService::kPdfSaved + QDir::toNativeSeparators(file));

    // The receipts changed nothing of the sale.
    EXPECT_EQ(norvale::waitFor(sales->getSaleById(*sale->id)).value_or(Sale()).toMap(), recorded);
}

// The invoice is a Sale made in memory from the order. Taking the stored sales and the queue
// before and after shows that sharing it leaves both as they were.
TEST_F(SmartPosReceiptServiceEndToEndTest, AnOnlineOrdersInvoiceSharedTwiceRecordsNoSaleAndQueuesNothing)
{
    OnlineOrder order;
    order.id = u"order-7"_s;
    order.shopId = shopId;
    order.orderNumber = 7;
    OrderItem line;
    line.productId = u"tea"_s;
    line.productName = u"شاي ليبتون"_s;
    line.quantity = 3;
    line.price = 5000;
    order.items = {line};
    // One line of 3 × 5,000, with nothing between the subtotal and the total.
    order.subtotal = order.total = 15000;
    order.status = OrderStatus::delivered;
    order.createdAt = order.updatedAt = clock.now();
    auto local = container().read(localStorageServiceProvider);
    auto queue = container().read(syncQueueProvider);
    // The keys are kept rather than their count, so one sale put in place of another would be
    // noticed too.
    const QStringList salesBefore = local->box(u"sales"_s)->keys();
    const int queuedBefore = queue->size();

    SmartPosReceiptService::Services services = SmartPosReceiptService::applicationServices(container());
    services.documentsFolder = folder.filePath(u"documents"_s);
    services.openFolder = [](const QUrl &) { return true; };
    SmartPosReceiptService receipts(services);
    const auto invoice = container().read(onlineOrderInvoiceServiceProvider);
    for (int round = 0; round < 2; ++round) {
        // The order is converted anew in each round, and both sales carry its id, so both shares
        // lead to the same file name.
        const Sale sale = invoice->convertToSale(order);
        auto shared = launch(receipts.shareReceipt(screen, sale, std::nullopt));
        ASSERT_TRUE(waitUntil([&] { return *shared; }));
        EXPECT_TRUE(QFileInfo::exists(QDir(services.documentsFolder).filePath(u"ايصال_order-7.pdf"_s)))
            << toastText(&window).toStdString();
    }
    EXPECT_EQ(local->box(u"sales"_s)->keys(), salesBefore) << "the invoice's sale is never stored";
    EXPECT_EQ(queue->size(), queuedBefore) << "nor queued";
}

// A roll printer of the till's own that keeps what it was asked to print.
class KeptRollPrinter final : public ThermalReceiptPrinter {
public:
    // Answering yes makes the till's own printer the one for the roll. The first test leaves it
    // out, and there the roll goes to the print dialog's printer.
    bool isConfigured() const override { return true; }
    QCoro::Task<void> printReceipt(Sale sale, Shop, std::optional<Client>, std::optional<QString>, InvoiceTemplate,
                                   ReceiptCanvasExtras, ThermalPrintKind kind) override
    {
        // A sale without an id is kept under an empty string, so the call is still counted.
        printed.append({sale.id.value_or(QString()), kind});
        co_return;
    }
    QList<std::pair<QString, ThermalPrintKind>> printed;
};

// Goes through the selling screen rather than calling the service: the last sale's button opens
// the options, and each choice runs its action. The sale is completed first, so that there is a
// last sale to open.
TEST_F(SmartPosReceiptServiceEndToEndTest, ThePastSalesReceiptOpensFromTheSellingScreenAndSavesAsASearchablePdf)
{
    CartItem tea;
    tea.productId = u"tea"_s;
    tea.name = u"شاي ليبتون"_s;
    tea.pricesIqd = {{u"retail"_s, 2000}};
    tea.quantity = 2;
    SaleCompletionRequest request;
    request.items = {tea};
    // 2 × 2,000, paid in full and with no client. The same amount is looked for in the PDF's text
    // at the end.
    request.total = 4'000;
    request.paid = 4'000;
    request.paymentMethods = {PaymentEntry::cash(4'000).toMap()};
    const std::optional<Sale> sale =
        norvale::waitFor(container().read(salesControllerProvider)->completeSale(request));
    ASSERT_TRUE(sale.has_value() && sale->id.has_value());

    SmartPosReceiptService::Services services = SmartPosReceiptService::applicationServices(container());
    auto roll = std::make_shared<KeptRollPrinter>();
    services.thermal = roll;
    services.documentsFolder = folder.filePath(u"documents"_s);
    const QString chosenFolder = folder.filePath(u"chosen"_s);
    QDir().mkpath(chosenFolder);
    QStringList suggested;
    // While this is empty the chooser answers with the suggested file name inside the chosen
    // folder; once set, it answers with this path. The chooser captures it by reference, so
    // setting it later still reaches the service already made.
    QString unwritable;
    services.choosePdfPath = [&](QWidget *, const QString &path) {
        suggested.append(path);
        return unwritable.isEmpty() ? QDir(chosenFolder).filePath(QFileInfo(path).fileName()) : unwritable;
    };
    // Put in place before the selling screen is built, as that screen gets its services through
    // this container.
    container().overrideWithValue(smartPosReceiptServiceProvider, std::make_shared<SmartPosReceiptService>(services));

    PosScreen::Services pos;
    pos.container = &container();
    PosScreen *selling = new PosScreen(std::move(pos));
    navigator->setRoot(selling);
    // The header and its button may not be there at once, so both are waited for before anything
    // is clicked.
    ASSERT_TRUE(waitUntil([&] { return selling->header() && selling->header()->lastSaleButton(); }));
    // A dialog that was closed but not yet destroyed is still found among the children. Since the
    // options are opened three times, only a visible one counts.
    const auto optionsShown = [&]() -> ReceiptOptionsDialog * {
        for (ReceiptOptionsDialog *dialog : window.findChildren<ReceiptOptionsDialog *>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    };
    // Opens the options from the last sale's button and clicks the choice with this label. The
    // ASSERT macros need a function returning void and leave only this lambda, so after a failed
    // choice the test runs on to its next wait.
    const auto choose = [&](const QString &label) {
        QTest::mouseClick(selling->header()->lastSaleButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return optionsShown() != nullptr; })) << toastText(&window).toStdString();
        ReceiptOptionsDialog *options = optionsShown();
        // The way to the printer's settings is offered beside the choices.
        EXPECT_NE(options->findChild<QPushButton *>(u"receiptPrinterSettings"_s), nullptr);
        QPushButton *button = nullptr;
        // The choice is matched by its accessible name, not by the text drawn on the button.
        for (QPushButton *candidate : options->findChildren<QPushButton *>())
            if (candidate->accessibleName() == label)
                button = candidate;
        ASSERT_NE(button, nullptr) << label.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    };

    // Printed again on the till's roll: a copy, which opens no drawer.
    choose(u"طباعة الإيصال"_s);
    ASSERT_TRUE(waitUntil([&] { return !roll->printed.isEmpty(); })) << toastText(&window).toStdString();
    EXPECT_EQ(roll->printed.first().first, *sale->id);
    EXPECT_EQ(roll->printed.first().second, ThermalPrintKind::reprint);

    // Saved as a PDF where the cashier chose, under the sale's own name, its words as text.
    choose(u"حفظ كملف PDF"_s);
    const QString file = QDir(chosenFolder).filePath(u"ايصال_"_s + *sale->id + u".pdf"_s);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(file); })) << toastText(&window).toStdString();
    // One suggestion after two choices: printing asked for no path, saving asked once.
    ASSERT_EQ(suggested.size(), 1);
    // Only the file names are compared, because the chooser moves the file to a folder of its own.
    EXPECT_EQ(QFileInfo(suggested.first()).fileName(), QFileInfo(file).fileName());
    EXPECT_EQ(toastText(&window), SmartPosReceiptService::kPdfSaved + QDir::toNativeSeparators(file));
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(file), QPdfDocument::Error::None);
    // A page stored as a picture alone gives no text here, so finding the total proves that the
    // words are in the file as text.
    const QString text = pdf.getAllText(0).text();
    EXPECT_TRUE(text.contains(u"4,000"_s)) << "no text layer: " << text.toStdString();

    // A place that can't be written says so.
    unwritable = folder.filePath(u"missing/folder/receipt.pdf"_s);
    choose(u"حفظ كملف PDF"_s);
    // Waits for this very text and not just for a toast, as the message of the earlier save may
    // still be showing.
    ASSERT_TRUE(waitUntil([&] { return toastText(&window) == SmartPosReceiptService::kPdfNotWritten; }))
        << toastText(&window).toStdString();
}

} // namespace
} // namespace norvale::test
