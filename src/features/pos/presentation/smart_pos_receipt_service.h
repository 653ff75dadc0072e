#pragma once

#include "core/providers/provider_container.h"
#include "features/clients/domain/client.h"
#include "features/employees/domain/employee.h"
#include "features/pos/application/receipt_actions.h"
#include "features/pos/presentation/receipt_font_sizes.h"
#include "features/pos/presentation/receipt_option_button.h"
#include "features/receipt_customizer/application/receipt_page_kind.h"
#include "features/receipt_customizer/domain/invoice_template.h"
#include "features/receipt_customizer/presentation/receipt_canvas.h"
#include "features/sales/domain/sale.h"
#include "features/shop_setup/domain/shop.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QDialog;

namespace norvale {

class Navigator;
class StatementPrinter;
class ThermalReceiptPrinter;

// What the receipt generator is asked for: one receipt of the sale, on the roll or on A4.
struct ReceiptGenerationRequest {
    // The window the pages are rendered for (never shown in it).
    QPointer<QWidget> captureOverlay;
    std::optional<Client> client;
    ReceiptFontSpec fonts;
    ReceiptPageKind kind = ReceiptPageKind::a4;
    Sale sale;
    Shop shop;
    InvoiceTemplate invoiceTemplate;
    std::optional<QString> employeeName;
};

// Turns a finished sale into a receipt the cashier sees, prints or sends: the post-sale dialog and
// the plain options dialog, and the four actions (preview, roll print, A4 print, share). Each
// action gathers the shop, the client as the device now holds it and the cashier's name, has the
// receipt generated and hands the document on; a failure ends as a red message, never as an
// exception to the caller. The sale itself is never changed.
//
// An action keeps running after the screen that started it has closed: it holds only the
// application's services and guarded pointers to the screen stack and the toast's window, and
// checks the screen stack before its output step. Each action owns its own loading dialog.
class SmartPosReceiptService {
public:
    static inline const QString kNoShop = QStringLiteral("لم يتم العثور على معلومات المتجر");
    static inline const QString kPrinterFailed =
        QStringLiteral("طابعتك ممصلة زين أو مطفية. افحص الواير واطبع مرة ثانية.");
    static inline const QString kOptionsFailed = QStringLiteral("صار مشكلة وقت عرض خيارات الإيصال");
    static inline const QString kShareText = QStringLiteral("إيصال مشتريات");
    // Followed by the file's path.
    static inline const QString kPdfSaved = QStringLiteral("حُفظ الإيصال: ");
    static inline const QString kPdfNotWritten =
        QStringLiteral("ما قدرنا نحفظ ملف الإيصال هنا. اختر مكاناً آخر وجرب مرة ثانية.");
    static constexpr std::chrono::milliseconds kOptionsFailedDuration{4000};

    using Generator = std::function<QCoro::Task<QByteArray>(ReceiptGenerationRequest)>;
    // Shows the document on a page above the screen stack; completes when the page is closed.
    using Previewer = std::function<QCoro::Task<void>(QPointer<Navigator>, QByteArray)>;

    struct Services {
        std::function<QCoro::Task<std::optional<Shop>>(QString shopId)> getShop;
        // The device's copy of a client, or none.
        std::function<std::optional<Client>(QString shopId, QString clientId)> getClient;
        std::function<QCoro::Task<std::optional<Employee>>(QString shopId, QString userId)> getEmployeeByUserId;
        Generator generate;
        std::shared_ptr<StatementPrinter> printer;
        // The till's own roll printer; none, or not configured: the roll receipt goes to the
        // system print dialog.
        std::shared_ptr<ThermalReceiptPrinter> thermal;
        // What the roll printer's page draws beyond the records (the logo, the store address), as
        // the receipt PDFs have it; none: the page without them.
        std::function<QCoro::Task<ReceiptCanvasExtras>(Shop)> pageExtras;
        // Opens the till's printer settings; none: the options dialog offers no way there.
        std::function<void(QWidget *parent)> openPrinterSettings;
        Previewer preview;  // none: the receipt preview page
        QString documentsFolder;
        // Shows a folder in the file manager; true when the system took it. Desktops have no share
        // sheet: a shared receipt is written to the documents folder and its folder opened.
        std::function<bool(const QUrl &folder)> openFolder;
        // Asks where a receipt PDF goes, starting from the suggested path; empty when the person
        // cancelled. None: the system's save dialog.
        std::function<QString(QWidget *parent, const QString &suggestedPath)> choosePdfPath;
    };

    explicit SmartPosReceiptService(Services services);

    // The running application's: the container's shop, client and employee repositories, the
    // receipt PDF service, the system print dialog, the till's thermal printer and its settings
    // dialog, the user's documents folder and the desktop's file manager.
    static Services applicationServices(ProviderContainer &container);

    // The post-sale dialog over the screen stack's window. Completes when the dialog closes; the
    // action chosen in it runs on afterwards. Callable from the checkout after its sale.
    QCoro::Task<void> showSmartReceiptOptionsWith(QPointer<Navigator> navigator, QPointer<QWidget> toastHost, Sale sale,
                                                  std::optional<Client> client);
    // The plain options dialog for a sale outside the checkout.
    QCoro::Task<void> showSmartReceiptOptions(QPointer<QWidget> context, Sale sale);

    // The four actions for a context inside a screen stack. The preview completes when its page
    // closes. The prints complete once the print is done (or the roll printer took it) and the
    // share once its file is written and its folder opened, each answering whether its output went
    // out: false after a failure (which the service has told), a cancelled print dialog, or a
    // screen stack that has gone, so a caller's own done text never follows a failure.
    QCoro::Task<void> previewReceipt(QPointer<QWidget> context, Sale sale, std::optional<Client> client);
    QCoro::Task<bool> printReceipt(QPointer<QWidget> context, Sale sale, std::optional<Client> client);
    QCoro::Task<bool> printReceiptA4(QPointer<QWidget> context, Sale sale, std::optional<Client> client);
    QCoro::Task<bool> shareReceipt(QPointer<QWidget> context, Sale sale, std::optional<Client> client);
    // Writes the receipt PDF where the person chooses; completes once it is written or refused.
    QCoro::Task<void> saveReceiptPdf(QPointer<QWidget> context, Sale sale, std::optional<Client> client);

    // The actions over the screen stack alone, as the post-sale dialog starts them.
    QCoro::Task<void> previewReceiptWith(QPointer<Navigator> navigator, Sale sale, std::optional<Client> client);
    QCoro::Task<void> printReceiptWith(QPointer<Navigator> navigator, Sale sale, std::optional<Client> client);
    QCoro::Task<void> shareReceiptWith(QPointer<Navigator> navigator, Sale sale, std::optional<Client> client);

    // One action's loading dialog. A close asked for before the dialog is built keeps it from
    // ever showing; closing one never touches another action's.
    struct LoadingDialog {
        QPointer<QDialog> dialog;
        bool dismissed = false;
    };
    static inline const QString kLoadingDialogName = QStringLiteral("receiptLoadingDialog");

    QCoro::Task<std::optional<Shop>> _getShop(QString shopId);
    static InvoiceTemplate _getReceiptTemplate(const QString &shopId, const Shop &shop);
    // Built on the next turn of the event loop, over the context's window; none without a context.
    std::shared_ptr<LoadingDialog> _showLoadingDialog(QWidget *context, const QString &text);
    static void _safelyDismissDialog(const std::shared_ptr<LoadingDialog> &loading);
    static void _showErrorSnackbarSafe(const QPointer<QWidget> &toastHost, const QString &text);

private:
    struct Target {
        QPointer<Navigator> navigator;
        QPointer<QWidget> toastHost;
        ReceiptFontSpec fonts;
        // The receipt goes out with its sale (the post-sale choices) or is a copy of a past one.
        bool withSale = false;
        // The caller waits for the print itself and is told whether it went out; otherwise the
        // print runs on after the action has handed the document over.
        bool awaitOutput = false;
    };
    static Target targetOf(QWidget *context);
    static Target targetOf(const QPointer<Navigator> &navigator);

    // Whether the action's output went out (for a detached print: whether it was handed over).
    QCoro::Task<bool> runAction(ReceiptAction action, Target target, Sale sale, std::optional<Client> client);
    QCoro::Task<bool> printDocument(QByteArray document, QString documentName, QPointer<QWidget> toastHost);
    bool thermalReady() const;
    QCoro::Task<bool> printOnThermal(ReceiptGenerationRequest request, QPointer<QWidget> toastHost, bool withSale);
    void startChosen(ReceiptChoice choice, const Target &target, const Sale &sale,
                     const std::optional<Client> &client);
    // The user's documents folder (made when missing), or the one the services name.
    QString documentsFolder() const;
    // Writes the document whole or not at all, replacing a file of that path.
    static void writeShared(const QByteArray &document, const QString &path);
    // Writes the document to the path, then tells the person where it went, or that it could not.
    static bool saveTold(const QByteArray &document, const QString &path, const QPointer<QWidget> &toastHost);
    QString choosePdfPath(QWidget *parent, const QString &suggested) const;
    // The share of a written receipt: its file in the documents folder, the folder opened.
    // Whether the file was written.
    bool shareWritten(const QByteArray &document, const Sale &sale, const QPointer<QWidget> &toastHost,
                      bool openFolder);
    QCoro::Task<void> showPreview(QPointer<Navigator> navigator, QByteArray document, Sale sale);

    Services m_services;
};

// One service for the running application, over its application services.
extern const Provider<SmartPosReceiptService> smartPosReceiptServiceProvider;

} // namespace norvale
