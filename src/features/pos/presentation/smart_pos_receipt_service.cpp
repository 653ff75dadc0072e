/*
 * Runs the receipt actions through one coroutine, runAction, which the public entry points and
 * both options dialogs reach with a Target naming the screen stack, the toast window and how the
 * output is to be awaited. It reads the client, shop and cashier, fills a
 * ReceiptGenerationRequest, then either hands that to a configured roll printer or has a PDF made
 * that is previewed, printed, shared or saved. The preview page's own buttons reuse the print and
 * share steps on the PDF already made. The actions share no state but m_services, and since a
 * window can close during a co_await, guarded pointers are tested again after the waits.
 */
#include "features/pos/presentation/smart_pos_receipt_service.h"

#include "core/base/async.h"
#include "core/routing/navigator.h"
#include "features/clients/data/client_repository.h"
#include "features/clients/presentation/statement_printer.h"
#include "features/employees/data/employee_repository.h"
#include "features/pos/presentation/post_sale_receipt_dialog.h"
#include "features/pos/presentation/receipt_loading_dialog.h"
#include "features/pos/presentation/receipt_options_dialog.h"
#include "features/pos/presentation/receipt_preview_page.h"
#include "core/config/shared_preferences_provider.h"
#include "features/receipt_customizer/presentation/smart_receipt_service.h"
#include "features/shop_setup/data/shop_repository.h"
#include "features/thermal_printing/presentation/thermal_receipt_printer.h"
#include "shared/widgets/app_toast.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPdfDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcReceiptService, "norvale.pos.receipt_service")

namespace norvale {

namespace {

// An action started for its side effects only; the outcome is told by the action itself.
QCoro::Task<void> ignoreOutcome(QCoro::Task<bool> action)
{
    // Awaiting here drops the bool and gives the caller a Task<void>. The task is a by-value
    // parameter, so it lives in this coroutine's frame until it has finished.
    co_await std::move(action);
}

// The document's own first page as the print dialog's starting page: the printer then fits every
// page onto whatever paper it is given.
QPageLayout documentFormat(const QByteArray &document)
{
    // The PDF reads through the buffer and the buffer through these bytes, so they are declared in
    // this order: destruction runs backwards and the reader goes first.
    QByteArray bytes = document;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    pdf.load(&buffer);
    // The fallback when the document can't be read or has no pages, in points: 595.2756 × 25.4 /
    // 72 = 210 mm and 841.8898 × 25.4 / 72 = 297 mm, which is A4.
    QSizeF size(595.275590551181, 841.8897637795275);
    if (pdf.status() == QPdfDocument::Status::Ready && pdf.pageCount() > 0)
        size = pdf.pagePointSize(0);
    // In millimetres: a size in points is rounded to whole points, which an 80 mm roll is not.
    return QPageLayout(QPageSize(size * (25.4 / 72.0), QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Point);
}

} // namespace

// The shop lookup is the one service demanded up front, because every action needs a shop. The
// others may be empty and are tested where they are used: some have a fallback, while a missing
// generator or printer fails the action at that step.
SmartPosReceiptService::SmartPosReceiptService(Services services) : m_services(std::move(services))
{
    if (!m_services.getShop)
        throw std::invalid_argument("the receipt service needs the shop lookup");
}

// Captures what an action needs from the widget before any waiting starts, so the action never
// goes back to the widget itself. A null context gives an empty target: no screen stack and no
// toast window.
SmartPosReceiptService::Target SmartPosReceiptService::targetOf(QWidget *context)
{
    Target target;
    if (!context)
        return target;
    target.navigator = Navigator::enclosing(context);
    target.toastHost = context->window();
    target.fonts = ReceiptFontSpec::fromTheme(context);
    return target;
}

// The variant for callers that hold only the screen stack. Toasts then appear over the stack's
// window, and a stack that has gone leaves both pointers null.
SmartPosReceiptService::Target SmartPosReceiptService::targetOf(const QPointer<Navigator> &navigator)
{
    Target target;
    target.navigator = navigator;
    if (navigator)
        target.toastHost = navigator->window();
    target.fonts = ReceiptFontSpec::fromTheme(navigator.data());
    return target;
}

QCoro::Task<void> SmartPosReceiptService::showSmartReceiptOptionsWith(QPointer<Navigator> navigator,
                                                                      QPointer<QWidget> toastHost, Sale sale,
                                                                      std::optional<Client> client)
{
    // Declared outside the try so that the handler can still delete a dialog that was built but
    // failed to show. It stays null when the constructor itself throws.
    QPointer<PostSaleReceiptDialog> dialog;
    try {
        // Thrown into the handler below, so a missing screen stack is logged and told in the same
        // way as a dialog that fails to open.
        if (!navigator)
            throw std::runtime_error("the screen stack is gone");
        const std::optional<QString> clientName = client ? std::optional<QString>(client->name) : std::nullopt;
        dialog = new PostSaleReceiptDialog(receiptTotalText(sale.totalInPrimaryCurrency), clientName, navigator->window());
        dialog->show();
    } catch (const std::exception &e) {
        qCWarning(lcReceiptService) << "the post-sale dialog could not be shown:" << e.what();
        if (dialog)
            dialog->deleteLater();
        if (toastHost)
            showSnackBar(toastHost, kOptionsFailed, ToastKind::error, kOptionsFailedDuration);
        co_return;
    }
    // The dialog is shown without blocking, and this coroutine sleeps until the watch reports that
    // it is over. The dialog can be destroyed along with its window meanwhile, so the pointer is
    // tested again below and a vanished dialog counts as no choice.
    ReceiptDialogWatch watch(dialog.data());
    co_await qCoro(&watch, &ReceiptDialogWatch::over);
    const ReceiptChoice choice = dialog ? dialog->choice() : ReceiptChoice::none;
    if (dialog)
        dialog->deleteLater();
    // The action works with the screen stack alone: the screen that offered the receipt may be
    // gone by now.
    Target target = targetOf(navigator);
    // Makes a roll print count as ThermalPrintKind::sale instead of a reprint. awaitOutput stays
    // false, so a print chosen here runs on by itself.
    target.withSale = true;
    startChosen(choice, target, sale, client);
}

// Works like the post-sale variant but hangs on a widget instead of the screen stack, and offers
// the printer settings when the services can open them.
QCoro::Task<void> SmartPosReceiptService::showSmartReceiptOptions(QPointer<QWidget> context, Sale sale)
{
    if (!context)
        co_return;
    QPointer<ReceiptOptionsDialog> dialog;
    try {
        // Left empty when no settings opener exists; the dialog is given the empty function in
        // that case.
        std::function<void()> settings;
        if (m_services.openPrinterSettings) {
            QPointer<QWidget> parent = context->window();
            // The opener is copied into the lambda and the window is held by a guarded pointer, so
            // the callback keeps no reference to this coroutine's locals.
            settings = [open = m_services.openPrinterSettings, parent] { open(parent); };
        }
        dialog = new ReceiptOptionsDialog(std::move(settings), context->window());
        dialog->open();
    } catch (const std::exception &e) {
        qCWarning(lcReceiptService) << "the receipt options could not be shown:" << e.what();
        if (dialog)
            dialog->deleteLater();
        showSnackBar(context->window(), kOptionsFailed, ToastKind::error, kOptionsFailedDuration);
        co_return;
    }
    ReceiptDialogWatch watch(dialog.data());
    co_await qCoro(&watch, &ReceiptDialogWatch::over);
    const ReceiptChoice choice = dialog ? dialog->choice() : ReceiptChoice::none;
    if (dialog)
        dialog->deleteLater();
    // Here the choice is dropped if the widget closed while the dialog was open. The target keeps
    // withSale false, so a roll print is a reprint. No client is passed: runAction can fill it in
    // from the sale's clientId when the action's settings ask for that.
    if (context)
        startChosen(choice, targetOf(context.data()), sale, std::nullopt);
}

// Maps the dialog's choice to an action and starts it without waiting. runAction takes its
// arguments by value, so the references given here need to live only for this call. The service
// itself must outlive the started action, which goes on using m_services.
void SmartPosReceiptService::startChosen(ReceiptChoice choice, const Target &target, const Sale &sale,
                                         const std::optional<Client> &client)
{
    switch (choice) {
    case ReceiptChoice::preview:
        startDetached(ignoreOutcome(runAction(ReceiptAction::preview, target, sale, client)), u"receipt preview"_s);
        break;
    case ReceiptChoice::print:
        startDetached(ignoreOutcome(runAction(ReceiptAction::thermalPrint, target, sale, client)), u"receipt print"_s);
        break;
    case ReceiptChoice::share:
        startDetached(ignoreOutcome(runAction(ReceiptAction::share, target, sale, client)), u"receipt share"_s);
        break;
    case ReceiptChoice::a4:
        startDetached(ignoreOutcome(runAction(ReceiptAction::a4Print, target, sale, client)), u"receipt on A4"_s);
        break;
    case ReceiptChoice::pdf:
        startDetached(ignoreOutcome(runAction(ReceiptAction::pdf, target, sale, client)), u"receipt as a PDF"_s);
        break;
    case ReceiptChoice::none:
        break;
    }
}

QCoro::Task<void> SmartPosReceiptService::previewReceipt(QPointer<QWidget> context, Sale sale,
                                                         std::optional<Client> client)
{
    co_await runAction(ReceiptAction::preview, targetOf(context.data()), std::move(sale), std::move(client));
}

// Sets awaitOutput, so the answer is the result of the print itself. Without it, runAction would
// return true as soon as the print had been started.
QCoro::Task<bool> SmartPosReceiptService::printReceipt(QPointer<QWidget> context, Sale sale,
                                                       std::optional<Client> client)
{
    Target target = targetOf(context.data());
    target.awaitOutput = true;
    co_return co_await runAction(ReceiptAction::thermalPrint, target, std::move(sale), std::move(client));
}

QCoro::Task<bool> SmartPosReceiptService::printReceiptA4(QPointer<QWidget> context, Sale sale,
                                                         std::optional<Client> client)
{
    Target target = targetOf(context.data());
    target.awaitOutput = true;
    co_return co_await runAction(ReceiptAction::a4Print, target, std::move(sale), std::move(client));
}

QCoro::Task<bool> SmartPosReceiptService::shareReceipt(QPointer<QWidget> context, Sale sale,
                                                       std::optional<Client> client)
{
    Target target = targetOf(context.data());
    target.awaitOutput = true;
    co_return co_await runAction(ReceiptAction::share, target, std::move(sale), std::move(client));
}

// The result is dropped because the person has already been told of a write that succeeded or
// failed. A cancelled file dialog ends silently.
QCoro::Task<void> SmartPosReceiptService::saveReceiptPdf(QPointer<QWidget> context, Sale sale,
                                                         std::optional<Client> client)
{
    co_await runAction(ReceiptAction::pdf, targetOf(context.data()), std::move(sale), std::move(client));
}

QCoro::Task<void> SmartPosReceiptService::previewReceiptWith(QPointer<Navigator> navigator, Sale sale,
                                                             std::optional<Client> client)
{
    co_await runAction(ReceiptAction::preview, targetOf(navigator), std::move(sale), std::move(client));
}

// For a receipt that goes out with its sale. As awaitOutput stays false, this completes once the
// print has been handed over, and a later failure reaches the person only as a toast.
QCoro::Task<void> SmartPosReceiptService::printReceiptWith(QPointer<Navigator> navigator, Sale sale,
                                                           std::optional<Client> client)
{
    Target target = targetOf(navigator);
    target.withSale = true;
    co_await runAction(ReceiptAction::thermalPrint, target, std::move(sale), std::move(client));
}

QCoro::Task<void> SmartPosReceiptService::shareReceiptWith(QPointer<Navigator> navigator, Sale sale,
                                                           std::optional<Client> client)
{
    co_await runAction(ReceiptAction::share, targetOf(navigator), std::move(sale), std::move(client));
}

// The common path of all actions: show the loading dialog, gather the records, produce the
// receipt, close the loading dialog, then do the output step. Every argument is taken by value
// because the coroutine can outlive the caller's variables.
QCoro::Task<bool> SmartPosReceiptService::runAction(ReceiptAction action, Target target, Sale sale,
                                                    std::optional<Client> client)
{
    // The settings decide which optional steps run: the loading text, reading the client again,
    // looking up the cashier and the page kind. They also hold the text shown on failure.
    const ReceiptActionSettings settings = receiptActionSettings(action);
    std::shared_ptr<LoadingDialog> loading;
    if (settings.loadingText)
        loading = _showLoadingDialog(target.navigator.data(), *settings.loadingText);
    try {
        // The device's copy of the client already carries this sale's debt; the caller's may not.
        if (settings.refetchClient && sale.clientId && !sale.clientId->isEmpty() && m_services.getClient) {
            // A failed or empty lookup keeps the client the caller passed. This inner try stops a
            // client problem from ending the whole receipt.
            try {
                if (std::optional<Client> fresh = m_services.getClient(sale.shopId, *sale.clientId))
                    client = std::move(fresh);
            } catch (const std::exception &e) {
                qCWarning(lcReceiptService) << "the sale's client could not be read again:" << e.what();
            }
        }
        // A shop that doesn't exist and a shop that could not be read both arrive here as an empty
        // value, and both end with the same message.
        const std::optional<Shop> shop = co_await _getShop(sale.shopId);
        if (!shop) {
            _safelyDismissDialog(loading);
            _showErrorSnackbarSafe(target.toastHost, kNoShop);
            co_return false;
        }
        // Stays empty when the sale names no employee, the employee isn't found or the lookup
        // fails; the receipt is then made without a name.
        std::optional<QString> cashier;
        if (settings.fetchCashier && !sale.employeeId.isEmpty() && m_services.getEmployeeByUserId) {
            try {
                const std::optional<Employee> employee =
                    co_await m_services.getEmployeeByUserId(sale.shopId, sale.employeeId);
                if (employee)
                    cashier = employee->name;
            } catch (const std::exception &e) {
                qCWarning(lcReceiptService) << "the cashier's name could not be read:" << e.what();
            }
        }
        ReceiptGenerationRequest request;
        // The stack may have closed during the lookups above, so the window can be null here.
        // Generation still goes ahead, since a share writes its file even then.
        request.captureOverlay = target.navigator ? target.navigator->window() : nullptr;
        request.client = client;
        request.fonts = target.fonts;
        request.kind = settings.isThermal ? ReceiptPageKind::roll80 : ReceiptPageKind::a4;
        request.sale = sale;
        request.shop = *shop;
        request.invoiceTemplate = _getReceiptTemplate(sale.shopId, *shop);
        request.employeeName = cashier;
        // The till's own roll printer lays the receipt out for its paper itself: no PDF is made.
        if (action == ReceiptAction::thermalPrint && thermalReady()) {
            // This branch comes before the generator check, so a configured roll printer works
            // without a generator. If the printer isn't ready, the same action falls through to
            // the PDF and the system print dialog.
            _safelyDismissDialog(loading);
            if (!target.navigator)
                co_return false;
            // With awaitOutput the caller gets the printer's own result. Otherwise the print is
            // started detached and true means only that it was handed over.
            if (target.awaitOutput)
                co_return co_await printOnThermal(std::move(request), target.toastHost, target.withSale);
            startDetached(ignoreOutcome(printOnThermal(std::move(request), target.toastHost, target.withSale)),
                          u"receipt on the roll printer"_s);
            co_return true;
        }
        // Caught by the handler at the end of this method, which closes the loading dialog and
        // shows the action's failure text.
        if (!m_services.generate)
            throw std::logic_error("the receipt service has no receipt generator");
        // The request is moved away here, so the steps below work from the document, the sale and
        // the target alone.
        const QByteArray document = co_await m_services.generate(std::move(request));
        // Closed before the output step, so that it doesn't lie over the preview page, the print
        // dialog or the file dialog.
        _safelyDismissDialog(loading);
        switch (action) {
        case ReceiptAction::preview:
            // Generating may have taken long enough for the stack to close. The action then ends
            // with false and no message.
            if (!target.navigator)
                co_return false;
            co_await showPreview(target.navigator, document, sale);
            co_return true;
        case ReceiptAction::thermalPrint:
        case ReceiptAction::a4Print:
            if (!target.navigator)
                co_return false;
            // The same split as for the roll printer: wait and report the real result, or start
            // the print and answer true at once.
            if (target.awaitOutput)
                co_return co_await printDocument(document, receiptDocumentName(action, sale), target.toastHost);
            startDetached(ignoreOutcome(printDocument(document, receiptDocumentName(action, sale), target.toastHost)),
                          u"receipt print"_s);
            co_return true;
        case ReceiptAction::share:
            // The file is kept even when the screen stack has gone meanwhile.
            // Nothing is said over a screen stack that has gone.
            co_return shareWritten(document, sale, target.navigator ? target.toastHost : QPointer<QWidget>(),
                                   bool(target.navigator));
        case ReceiptAction::pdf: {
            if (!target.navigator)
                co_return false;
            // The suggested path lies in the documents folder, which documentsFolder creates if
            // needed. If it can't, the exception skips the file dialog and ends in the handler
            // below.
            const QString path = choosePdfPath(target.navigator->window(), receiptShareFilePath(documentsFolder(), sale));
            if (path.isEmpty()) {
                qCInfo(lcReceiptService) << "the receipt's PDF was not saved: no place was chosen";
                co_return false;
            }
            co_return saveTold(document, path, target.toastHost);
        }
        }
    } catch (const std::exception &e) {
        // Catches what the steps above let through. The loading dialog may already be closed by
        // now; dismissing it a second time does nothing.
        qCWarning(lcReceiptService) << "the receipt action failed:" << e.what();
        _safelyDismissDialog(loading);
        _showErrorSnackbarSafe(target.toastHost, settings.failureText);
    }
    co_return false;
}

// Prints a finished PDF and turns every outcome into a bool. It handles its own exceptions because
// it is also started detached, from runAction and from the preview page, where no caller waits for
// them.
QCoro::Task<bool> SmartPosReceiptService::printDocument(QByteArray document, QString documentName,
                                                        QPointer<QWidget> toastHost)
{
    try {
        if (!m_services.printer)
            throw std::logic_error("the receipt service has no printer");
        const StatementPrinter::Outcome outcome =
            co_await m_services.printer->printPdf(document, documentName, documentFormat(document));
        // Cancelling is the person's own decision, so it is logged and answered with false but
        // shows no error.
        if (outcome == StatementPrinter::Outcome::cancelled) {
            qCInfo(lcReceiptService) << "the receipt's print was cancelled";
            co_return false;
        }
        co_return true;
    } catch (const PdfFileNotWritten &e) {
        // "Print to file" in the print dialog: the file, not a printer, failed.
        qCWarning(lcReceiptService) << "the receipt's PDF file could not be written:" << e.what();
        // Handlers are tried in order, so this case has to stand before the general one; otherwise
        // a file that can't be written would be reported as a printer fault.
        _showErrorSnackbarSafe(toastHost, kPdfNotWritten);
    } catch (const std::exception &e) {
        qCWarning(lcReceiptService) << "the receipt's print job failed:" << e.what();
        _showErrorSnackbarSafe(toastHost, kPrinterFailed);
    }
    co_return false;
}

bool SmartPosReceiptService::thermalReady() const
{
    // False without a printer object as well as with one that isn't configured. printOnThermal
    // relies on this check, since it uses the pointer without testing it.
    if (!m_services.thermal)
        return false;
    try {
        return m_services.thermal->isConfigured();
    } catch (const std::exception &e) {
        // Settings that can't be read never stop a receipt: it goes to the system print dialog.
        qCWarning(lcReceiptService) << "the thermal printer's settings could not be read:" << e.what();
    }
    return false;
}

// Must be called only after thermalReady has returned true. Like printDocument it may run
// detached, so it reports its failures itself.
QCoro::Task<bool> SmartPosReceiptService::printOnThermal(ReceiptGenerationRequest request, QPointer<QWidget> toastHost,
                                                          bool withSale)
{
    try {
        // Stays at its defaults when the services supply no extras. If loading them throws, the
        // receipt isn't printed and the printer error is shown.
        ReceiptCanvasExtras extras;
        if (m_services.pageExtras) {
            // The function takes the shop by value, so the request keeps its own copy, which is
            // moved to the printer further down.
            QCoro::Task<ReceiptCanvasExtras> load = m_services.pageExtras(request.shop);
            extras = co_await std::move(load);
        }
        co_await m_services.thermal->printReceipt(std::move(request.sale), std::move(request.shop),
                                                  std::move(request.client), std::move(request.employeeName),
                                                  std::move(request.invoiceTemplate), std::move(extras),
                                                  withSale ? ThermalPrintKind::sale : ThermalPrintKind::reprint);
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcReceiptService) << "the roll printer failed the receipt:" << e.what();
        _showErrorSnackbarSafe(toastHost, kPrinterFailed);
    }
    co_return false;
}

QString SmartPosReceiptService::documentsFolder() const
{
    // A folder named in the services wins over the system's documents location.
    const QString folder = m_services.documentsFolder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                               : m_services.documentsFolder;
    // mkpath also succeeds when the folder already exists, so this throws only if no location is
    // known or the folder can't be created.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw std::runtime_error("the documents folder is not available");
    return folder;
}

void SmartPosReceiptService::writeShared(const QByteArray &document, const QString &path)
{
    // QSaveFile writes to a temporary file and puts it in place on commit. If opening, writing all
    // the bytes or committing fails, the exception leaves a file already at that path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() || !file.commit())
        throw std::runtime_error("the receipt could not be written to its file");
}

bool SmartPosReceiptService::saveTold(const QByteArray &document, const QString &path,
                                      const QPointer<QWidget> &toastHost)
{
    // Turns a write error into a toast and false, so callers must not report it again.
    try {
        writeShared(document, path);
    } catch (const std::exception &e) {
        qCWarning(lcReceiptService) << "the receipt could not be saved to" << path << ":" << e.what();
        _showErrorSnackbarSafe(toastHost, kPdfNotWritten);
        return false;
    }
    // Without a toast window the file is still saved and true returned; just the message is left
    // out.
    if (toastHost)
        showSnackBar(toastHost, kPdfSaved + QDir::toNativeSeparators(path), ToastKind::success);
    return true;
}

QString SmartPosReceiptService::choosePdfPath(QWidget *parent, const QString &suggested) const
{
    // A chooser from the services replaces the system dialog entirely. Either way an empty string
    // means that nothing was chosen.
    if (m_services.choosePdfPath)
        return m_services.choosePdfPath(parent, suggested);
    return QFileDialog::getSaveFileName(parent, u"حفظ الإيصال كملف PDF"_s, suggested, u"PDF (*.pdf)"_s);
}

bool SmartPosReceiptService::shareWritten(const QByteArray &document, const Sale &sale,
                                          const QPointer<QWidget> &toastHost, bool openFolder)
{
    // One file per sale, named after it: a second share never overwrites another sale's receipt.
    const QString path = receiptShareFilePath(documentsFolder(), sale);
    // saveTold has already shown the error. An unavailable documents folder is different: the line
    // above throws, and the caller has to catch it.
    if (!saveTold(document, path, toastHost))
        return false;
    if (!openFolder)
        return true;
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    // The answer depends on the written file alone, so a folder that fails to open is logged and
    // the share still counts as done.
    const bool taken = m_services.openFolder ? m_services.openFolder(folder) : QDesktopServices::openUrl(folder);
    if (!taken)
        qCWarning(lcReceiptService) << "the shared receipt's folder could not be opened";
    return true;
}

// Completes when the page has closed. The navigator must still exist on entry, which runAction
// checks just before the call, because it is used below without another test.
QCoro::Task<void> SmartPosReceiptService::showPreview(QPointer<Navigator> navigator, QByteArray document, Sale sale)
{
    if (m_services.preview) {
        co_await m_services.preview(navigator, document);
        co_return;
    }
    auto *page = new ReceiptPreviewPage(document);
    // Lets the back handler check that this page still exists and is on top. Without that, a back
    // request arriving while another page is on top would pop that page instead.
    QPointer<ReceiptPreviewPage> guard = page;
    QPointer<QWidget> toastHost = navigator->window();
    QObject::connect(page, &ReceiptPreviewPage::backRequested, page, [navigator, guard] {
        if (navigator && guard && navigator->topPage() == guard)
            navigator->pop();
    });
    const QString documentName = receiptDocumentName(ReceiptAction::preview, sale);
    // The page is the connection's context, so the handler goes away with the page. It holds its
    // own copies of the document, name and toast window, but uses the service through this, so the
    // service must live as long as the page.
    QObject::connect(page, &ReceiptPreviewPage::printRequested, page, [this, document, documentName, toastHost] {
        startDetached(ignoreOutcome(printDocument(document, documentName, toastHost)), u"preview print"_s);
    });
    QObject::connect(page, &ReceiptPreviewPage::shareRequested, page, [this, document, sale, toastHost] {
        // shareWritten throws when the documents folder is unavailable, and an exception must not
        // leave a slot and enter Qt's event handling. It is turned into the share action's failure
        // text here.
        try {
            shareWritten(document, sale, toastHost, true);
        } catch (const std::exception &e) {
            qCWarning(lcReceiptService) << "the preview could not be shared:" << e.what();
            _showErrorSnackbarSafe(toastHost, receiptActionSettings(ReceiptAction::share).failureText);
        }
    });
    // Created before the page is pushed, so the watch is already in place whenever the page
    // closes.
    ReceiptDialogWatch watch(page);
    navigator->push(page);
    // Escape closes the preview from the moment it shows.
    page->setFocus(Qt::OtherFocusReason);
    co_await qCoro(&watch, &ReceiptDialogWatch::over);
}

// Folds a failed read into the empty result, with the cause going to the log, so runAction has a
// single case to handle.
QCoro::Task<std::optional<Shop>> SmartPosReceiptService::_getShop(QString shopId)
{
    try {
        std::optional<Shop> shop = co_await m_services.getShop(shopId);
        co_return shop;
    } catch (const std::exception &e) {
        qCWarning(lcReceiptService) << "the sale's shop could not be read:" << e.what();
    }
    co_return std::nullopt;
}

// Derives the template from the shop's own record and then sets its id to the shop id of the sale.
InvoiceTemplate SmartPosReceiptService::_getReceiptTemplate(const QString &shopId, const Shop &shop)
{
    InvoiceTemplate result = InvoiceTemplate::forShop(shop);
    result.id = shopId;
    return result;
}

// Returns a handle shared by the action and the timer callback, through which a dismissal reaches
// a dialog that isn't built yet. Without a context the handle simply stays empty and can be
// dismissed like any other.
std::shared_ptr<SmartPosReceiptService::LoadingDialog> SmartPosReceiptService::_showLoadingDialog(QWidget *context,
                                                                                                  const QString &text)
{
    auto loading = std::make_shared<LoadingDialog>();
    if (!context)
        return loading;
    // Serves as the timer's context too: if the window is destroyed first, the callback isn't run.
    QPointer<QWidget> window = context->window();
    // Built on the next turn, so an action that is done at once never flashes a dialog, and a close
    // asked for before then keeps it from being built at all.
    QTimer::singleShot(0, window, [loading, window, text] {
        if (loading->dismissed || !window)
            return;
        auto *dialog = new ReceiptLoadingDialog(text, window);
        dialog->setObjectName(kLoadingDialogName);
        loading->dialog = dialog;
        dialog->open();
    });
    return loading;
}

void SmartPosReceiptService::_safelyDismissDialog(const std::shared_ptr<LoadingDialog> &loading)
{
    // Null when the action's settings have no loading text.
    if (!loading)
        return;
    // Set before looking at the dialog: if the timer hasn't fired yet there is nothing to close,
    // and this flag is what makes its callback return early.
    loading->dismissed = true;
    if (QDialog *dialog = loading->dialog.data()) {
        // Hiding takes effect at once, while deleteLater leaves the destruction to the event loop,
        // so the dialog isn't deleted in the middle of one of its own events.
        dialog->hide();
        dialog->deleteLater();
    }
    loading->dialog.clear();
}

void SmartPosReceiptService::_showErrorSnackbarSafe(const QPointer<QWidget> &toastHost, const QString &text)
{
    // A toast window that closed while the action was running means no message; callers needn't
    // test it first.
    if (toastHost)
        showSnackBar(toastHost, text, ToastKind::error);
}

// Wires the service to the container. The repositories are read now, and the lambdas keep them
// alive through shared pointers. preview, documentsFolder, openFolder and choosePdfPath are left
// empty, which selects the built-in page, the system folder, the desktop's file manager and the
// system save dialog.
SmartPosReceiptService::Services SmartPosReceiptService::applicationServices(ProviderContainer &c)
{
    Services services;
    std::shared_ptr<ShopRepository> shops = c.read(shopRepositoryProvider);
    services.getShop = [shops](QString shopId) { return shops->getShop(std::move(shopId)); };
    std::shared_ptr<ClientRepository> clients = c.read(clientRepositoryProvider);
    services.getClient = [clients](QString shopId, QString clientId) { return clients->getClient(shopId, clientId); };
    std::shared_ptr<EmployeeRepository> employees = c.read(employeeRepositoryProvider);
    services.getEmployeeByUserId = [employees](QString shopId, QString userId) {
        return employees->getEmployeeByUserId(std::move(shopId), std::move(userId));
    };
    // Read on first use: the container outlives the services it holds.
    services.generate = [container = &c](ReceiptGenerationRequest request) {
        // Each argument moves a different field of the request, so the order in which the
        // arguments are evaluated doesn't matter.
        return container->read(smartReceiptServiceProvider)
            ->generateSmartReceipt(request.captureOverlay, std::move(request.client), request.kind,
                                   std::move(request.sale), std::move(request.shop),
                                   std::move(request.invoiceTemplate), std::move(request.employeeName));
    };
    services.pageExtras = [container = &c](Shop shop) {
        return container->read(smartReceiptServiceProvider)->pageExtras(std::move(shop));
    };
    services.printer = std::make_shared<DialogStatementPrinter>();
    services.thermal = c.read(thermalReceiptPrinterProvider);
    std::shared_ptr<PreferencesStore> preferences = c.read(sharedPreferencesProvider);
    // Holds the preferences store by shared pointer, so it is still there when the settings are
    // opened later.
    services.openPrinterSettings = [preferences](QWidget *parent) {
        // This runs as a callback of the options dialog, so an exception is logged and shown as a
        // toast here instead of travelling back into the dialog.
        try {
            showThermalPrinterSettingsDialog(parent, *preferences);
        } catch (const std::exception &e) {
            qCWarning(lcReceiptService) << "the printer settings could not be opened:" << e.what();
            _showErrorSnackbarSafe(parent, receiptActionSettings(ReceiptAction::preview).failureText);
        }
    };
    return services;
}

const Provider<SmartPosReceiptService> smartPosReceiptServiceProvider{
    "smartPosReceiptServiceProvider", [](ProviderContainer &c) {
        return std::make_shared<SmartPosReceiptService>(SmartPosReceiptService::applicationServices(c));
    }};

} // namespace norvale
