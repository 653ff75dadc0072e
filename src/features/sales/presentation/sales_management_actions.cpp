// The sales history's actions: the search help, the range, the export, the receipts, the void and
// the edit request.

#include "features/sales/presentation/sales_management_screen.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/providers/clock_provider.h"
#include "features/cash_drawer/presentation/cash_session_prompt_dialog.h"
#include "features/clients/data/client_repository.h"
#include "features/pos/presentation/smart_pos_receipt_service.h"
#include "features/returns/application/can_process_returns.h"
#include "features/sales/application/sales_controller.h"
#include "features/sales/presentation/sale_edit_screen.h"
#include "features/sales/presentation/sales_history_model.h"
#include "features/sales/presentation/widgets/sale_edit_dialog.h"
#include "shared/services/file_export_service_provider.h"
#include "shared/services/unified_excel_export_service.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/date_range_picker_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The macro only declares the category, which needs exactly one Q_LOGGING_CATEGORY definition in
// the program to link.
Q_DECLARE_LOGGING_CATEGORY(lcSalesHistory)

namespace norvale {

namespace {

// The confirmation of a void, answered by its two buttons; any other close answers no.
class SaleVoidDialog final : public QDialog {
public:
    SaleVoidDialog(const QString &invoiceNumber, QWidget *parent) : QDialog(parent)
    {
        setObjectName(u"saleVoidDialog"_s);
        setWindowTitle(u"🗑️ تأكيد الحذف"_s);
        setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(this);
        auto *titleRow = new QHBoxLayout;
        auto *emoji = new QLabel(u"🗑️"_s, this);
        emoji->setStyleSheet(u"font-size: 20px;"_s);
        titleRow->addWidget(emoji);
        auto *title = new QLabel(u"🗑️ تأكيد الحذف"_s, this);
        title->setStyleSheet(u"font-weight: bold; font-size: 17px; color: #212121;"_s);
        titleRow->addWidget(title, 1);
        column->addLayout(titleRow);
        // The number isolated, so an id of Arabic and Latin parts reads in its own order.
        auto *text = new QLabel(u"بدّك تحذف فاتورة رقم "_s + QChar(0x2068) + invoiceNumber + QChar(0x2069)
                                    + u"؟\nما تقدر ترجع بعدين."_s,
                                this);
        text->setObjectName(u"saleVoidQuestion"_s);
        // Plain text keeps an invoice number that contains markup characters from being laid out
        // as rich text.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setStyleSheet(u"color: #212121;"_s);
        column->addWidget(text);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        auto *back = new QPushButton(u"ارجع"_s, this);
        back->setObjectName(u"saleVoidBack"_s);
        back->setFlat(true);
        back->setStyleSheet(u"color: #424242; padding: 8px 14px;"_s);
        auto *confirm = new QPushButton(u"نعم، احذف"_s, this);
        confirm->setObjectName(u"saleVoidConfirm"_s);
        confirm->setStyleSheet(u"background: #C62828; color: white; border-radius: 8px; padding: 8px 14px;"_s);
        buttons->addWidget(back);
        buttons->addWidget(confirm);
        column->addLayout(buttons);
        // Both buttons end in QDialog::finished, as do Escape and closing the window, which count
        // as a reject. _deleteSale listens to that one signal and so hears every way out.
        connect(back, &QPushButton::clicked, this, &QDialog::reject);
        connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    }
};

// The refusal's own words: its text without a leading "Exception: ".
QString refusalText(const std::exception &e)
{
    QString text = QString::fromUtf8(e.what());
    // The prefix is 11 characters long, so "Exception: no stock" becomes "no stock". It is cut
    // once and only at the very start. The result can be empty, and voidConfirmed then shows its
    // general text.
    if (text.startsWith(u"Exception: "_s))
        text = text.mid(11);
    return text.trimmed();
}

} // namespace

// ---- search help and range ----

QDialog *SalesManagementScreen::_showAdvancedSearchDialog()
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(u"salesSearchHelpDialog"_s);
    // The dialog deletes itself when closed, so the returned pointer holds only while it is open.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(u"البحث المتقدم"_s);
    dialog->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(u"البحث المتقدم"_s, dialog);
    title->setStyleSheet(u"font-weight: bold; font-size: 17px; color: #212121;"_s);
    column->addWidget(title);
    auto *intro = new QLabel(u"يمكنك البحث باستخدام:"_s, dialog);
    intro->setStyleSheet(u"color: #212121;"_s);
    column->addWidget(intro);
    // The four tips name the four things the filter's passes() compares. The amount's sample has
    // no separator because amounts are matched as typed.
    column->addWidget(_buildSearchTip(u"🔢"_s, u"رقم الفاتورة"_s, u"مثال: INV-001"_s, dialog));
    column->addWidget(_buildSearchTip(u"💰"_s, u"المبلغ الإجمالي"_s, u"مثال: 1500"_s, dialog));
    column->addWidget(_buildSearchTip(u"🆔"_s, u"معرف البيع"_s, u"مثال: sale_12345"_s, dialog));
    column->addWidget(_buildSearchTip(u"👤"_s, u"اسم العميل"_s, u"مثال: أبو حسين"_s, dialog));
    auto *note = new QLabel(u"استخدم المرشحات أعلاه لتضييق نطاق البحث حسب طريقة الدفع والتاريخ"_s, dialog);
    note->setWordWrap(true);
    note->setStyleSheet(u"color: #424242;"_s);
    column->addWidget(note);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = new QPushButton(u"إغلاق"_s, dialog);
    close->setObjectName(u"salesSearchHelpClose"_s);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(close);
    column->addLayout(buttons);
    // open() shows the dialog modal to its window and returns at once, so the caller gets the
    // pointer while the dialog is still up.
    dialog->open();
    return dialog;
}

// The tip belongs to `parent`, but the caller must still put it into a layout.
QWidget *SalesManagementScreen::_buildSearchTip(const QString &emoji, const QString &title, const QString &example,
                                                QWidget *parent)
{
    auto *tip = new QWidget(parent);
    auto *row = new QHBoxLayout(tip);
    row->setContentsMargins(0, 2, 0, 2);
    auto *icon = new QLabel(emoji, tip);
    icon->setStyleSheet(u"font-size: 18px;"_s);
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    auto *name = new QLabel(title, tip);
    name->setStyleSheet(u"font-weight: bold; color: #212121;"_s);
    texts->addWidget(name);
    auto *sample = new QLabel(example, tip);
    sample->setStyleSheet(u"color: #424242;"_s);
    texts->addWidget(sample);
    // The texts take all the spare width, which keeps the emoji at the reading edge.
    row->addLayout(texts, 1);
    return tip;
}

DateRangePickerDialog *SalesManagementScreen::_showDateRangePicker()
{
    // Today by the app's clock and Iraq's calendar, which near midnight can differ from the date
    // of a machine set to another zone.
    const QDate today = ShopDateUtils::iraqDate(m_container.read(clockProvider)->now().toDateTime());
    // Opens with no range of its own: the picker starts on today.
    auto *picker = new DateRangePickerDialog(QDate(2020, 1, 1), today, today, today, this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    // The days are read while accepted is being emitted, when the picker still exists; it deletes
    // itself after closing.
    connect(picker, &QDialog::accepted, this, [this, picker] { setPickedRange(picker->startDate(), picker->endDate()); });
    picker->open();
    return picker;
}

void SalesManagementScreen::setPickedRange(QDate first, QDate last)
{
    // An incomplete choice leaves the present range as it was.
    if (!first.isValid() || !last.isValid())
        return;
    if (last < first)
        std::swap(first, last);
    // Starts from a copy of the present criteria, so the search text and the chosen method survive
    // a new range.
    SalesHistoryCriteria criteria = m_model->criteria();
    criteria.range = std::make_pair(first, last);
    m_model->setCriteria(std::move(criteria));
    // The range is already in the model even without a current shop; only this call needs the
    // shop's id.
    if (const std::optional<QString> shopId = currentShopId())
        _buildSalesDataTable(*shopId);
}

// ---- export ----

void SalesManagementScreen::_exportSales()
{
    // One export at a time: the flag is set before the task starts, and exportRun clears it and
    // enables the button again at its end.
    if (m_exporting || !currentShopId())
        return;
    m_exporting = true;
    m_exportButton->setEnabled(false);
    startDetached(exportRun(this), u"sales export"_s);
}

// Works through a QPointer, because the screen can be destroyed while the task sleeps; self must
// be tested again after each co_await before it is used.
QCoro::Task<void> SalesManagementScreen::exportRun(QPointer<SalesManagementScreen> self)
{
    bool saved = false;
    try {
        showSnackBar(self, kExporting, ToastKind::info, 2s);
        // The export reads this machine's sales, whatever range the list shows; their first list
        // may still be on its way.
        std::shared_ptr<Clock> clock = self->m_container.read(clockProvider);
        // Waits at most 250 times 20 ms, about 5 seconds, and stops early once the list has come
        // or the screen has gone. The clock is held in a local pointer, so the sleep does not
        // depend on the screen.
        for (int waited = 0; self && (!self->m_localSales || !self->m_localSales->latest()) && waited < 250; ++waited)
            co_await clock->sleep(std::chrono::milliseconds(20));
        if (!self)
            co_return;
        QList<Sale> sales;
        // The list is tested again, since the wait may have ended by running out; `sales` then
        // stays empty and the run goes on with it.
        if (self->m_localSales && self->m_localSales->latest())
            sales = *self->m_localSales->latest();
        else
            qCWarning(lcSalesHistory) << "the export found no local list of the shop's sales";
        const QList<Sale> rows = self->_filterSales(sales);
        if (rows.isEmpty()) {
            showSnackBar(self, kNothingToExport, ToastKind::warning, 4s);
        } else {
            // The shared pointers are locals declared before `excel`, so the file service and the
            // clock outlive it.
            std::shared_ptr<FileExportService> files = self->m_container.read(fileExportServiceProvider);
            UnifiedExcelExportService excel(*files, *clock);
            // The messenger holds its own guarded pointer and drops the message if the screen has
            // gone by the time it is called.
            QPointer<SalesManagementScreen> context = self;
            const ExportMessenger messenger = [context](const QString &text, bool isError) {
                if (context)
                    showSnackBar(context, text, isError ? ToastKind::error : ToastKind::success, 4s);
            };
            saved = excel.exportExcel(SalesHistoryFilter::exportRows(rows), kExportFailed,
                                      SalesHistoryFilter::exportFileName(clock->now()),
                                      SalesHistoryFilter::exportHeaders(), SalesHistoryFilter::kSheetName,
                                      u"✅ انتصدّرت "_s + QString::number(rows.size()) + u" فاتورة"_s, messenger);
        }
    } catch (const std::exception &e) {
        qCWarning(lcSalesHistory) << "the export failed:" << e.what();
        if (self)
            showSnackBar(self, kFailure, ToastKind::error, 4s);
    }
    // Success, nothing to export and a caught failure all meet here, so the button does not stay
    // disabled while the screen lives. exportFinished carries false in every case but a saved
    // file.
    if (!self)
        co_return;
    self->m_exporting = false;
    self->m_exportButton->setEnabled(true);
    Q_EMIT self->exportFinished(saved);
}

// ---- receipts ----

std::optional<Client> SalesManagementScreen::_getClientById(const QString &clientId) const
{
    // No shop, an empty id and a failed read all give no client. A failed read is only logged, so
    // the receipt goes on without the client's details.
    const std::optional<QString> shopId = currentShopId();
    if (!shopId || clientId.isEmpty())
        return std::nullopt;
    try {
        return m_container.read(clientRepositoryProvider)->getClient(*shopId, clientId);
    } catch (const std::exception &e) {
        qCWarning(lcSalesHistory) << "the sale's client could not be read:" << e.what();
    }
    return std::nullopt;
}

// The sale and the kind are taken by value, since the coroutine goes on after the caller's own
// objects may be gone.
QCoro::Task<void> SalesManagementScreen::_printReceipt(Sale sale, QString kind)
{
    QPointer<SalesManagementScreen> self(this);
    // "thermal" and "a4" are tested by name; any other kind takes the last branch and is shared as
    // a PDF.
    const bool thermal = kind == u"thermal"_s;
    const bool a4 = kind == u"a4"_s;
    showSnackBar(this,
                 thermal ? u"جاري طباعة الإيصال على طابعة حرارية..."_s
                 : a4    ? u"جاري طباعة الإيصال على A4..."_s
                         : u"جاري تصدير الإيصال كـ PDF..."_s,
                 ToastKind::info, 2s);
    bool done = false;
    try {
        std::optional<Client> client;
        if (sale.clientId && !sale.clientId->isEmpty())
            client = _getClientById(*sale.clientId);
        // The pointer stays in the coroutine's frame, so the service lives through the awaits even
        // if the screen is closed.
        std::shared_ptr<SmartPosReceiptService> receipts = m_container.read(smartPosReceiptServiceProvider);
        if (thermal)
            done = co_await receipts->printReceipt(self.data(), sale, client);
        else if (a4)
            done = co_await receipts->printReceiptA4(self.data(), sale, client);
        else
            done = co_await receipts->shareReceipt(self.data(), sale, client);
        // The service has told its own failure: the done text only follows output that went out.
        if (self && done)
            showSnackBar(self,
                         thermal ? u"✅ انطبع الإيصال على الطابعة الحرارية"_s
                         : a4    ? u"✅ انطبع الإيصال على A4"_s
                                 : u"✅ انتصدّر الإيصال كـ PDF"_s,
                         ToastKind::success, 4s);
    } catch (const std::exception &e) {
        qCWarning(lcSalesHistory) << "the receipt failed:" << e.what();
        done = false;
        if (self)
            showSnackBar(self, kFailure, ToastKind::error, 4s);
    }
    // Sent once at the end for output, refusal and failure alike, as long as the screen still
    // exists.
    if (self)
        Q_EMIT self->receiptFinished(done);
}

// ---- void ----

QCoro::Task<void> SalesManagementScreen::_deleteSale(Sale sale)
{
    // The right to void is tested before the question is asked. voidFinished is sent here too, so
    // a listener waiting for the end of the attempt also hears of a refusal.
    if (!m_container.read(canProcessReturnsProvider)->value()) {
        showSnackBar(this, kVoidNotAllowed, ToastKind::error, 4s);
        Q_EMIT voidFinished();
        co_return;
    }
    // The answer starts the void from the dialog's own signal: the question holds no coroutine.
    auto *dialog = new SaleVoidDialog(sale.invoiceNumber(), this);
    QPointer<SalesManagementScreen> self(this);
    // Only the first answer counts: a second quick press of "نعم، احذف" voids nothing more.
    connect(dialog, &QDialog::finished, this, [self, dialog, sale](int answer) {
        // deleteLater rather than delete, because this code runs inside the dialog's own signal.
        dialog->deleteLater();
        if (!self)
            return;
        // "ارجع", Escape and closing the window all end here, and nothing is voided.
        if (answer != QDialog::Accepted) {
            Q_EMIT self->voidFinished();
            return;
        }
        startDetached(self->voidConfirmed(sale), u"sale void"_s);
    }, Qt::SingleShotConnection);
    // The coroutine ends right after this call, before the user has answered; voidFinished comes
    // later, from the answer or from voidConfirmed.
    dialog->open();
}

QCoro::Task<void> SalesManagementScreen::voidConfirmed(Sale sale)
{
    QPointer<SalesManagementScreen> self(this);
    // The sale's id marks a running void in m_voiding. Sales without an id share the empty key, so
    // only one of them is voided at a time.
    const QString key = sale.id.value_or(QString());
    if (!currentShopId()) {
        showSnackBar(this, kVoidNoShop, ToastKind::error, 4s);
    } else if (!m_voiding.contains(key)) {
        // A second void of the sale while the first runs does nothing.
        m_voiding.insert(key);
        std::shared_ptr<SalesController> controller = m_container.read(salesControllerProvider);
        try {
            // Cash that must go back needs an open session: the prompt offers one with 0 and voids again.
            std::function<QCoro::Task<void>()> voidIt = [controller, sale]() { return controller->voidSale(sale); };
            QCoro::Task<bool> prompted = recordCashPaymentWithSessionPrompt(this, std::move(voidIt), m_container);
            // A false answer means no void and no message here; the method still goes on to clear
            // the key and send voidFinished.
            const bool voided = co_await std::move(prompted);
            if (self && voided)
                showSnackBar(self, kVoided, ToastKind::success, 4s);
        } catch (const std::exception &e) {
            // A refusal is shown in its own words behind "⚠️ ", and kVoidFailed stands in when no
            // words are left after the trim.
            const QString text = refusalText(e);
            qCInfo(lcSalesHistory) << "the void was refused or failed:" << text;
            if (self)
                showSnackBar(self, text.isEmpty() ? kVoidFailed : u"⚠️ "_s + text, ToastKind::error, 4s);
        }
        // Runs after success and after a caught failure alike, so a sale whose void was refused
        // can be tried again.
        if (self)
            self->m_voiding.remove(key);
    }
    // Also sent when the sale was already being voided and this call did nothing, so the signal
    // marks the end of an attempt, not a void that took place.
    if (self)
        Q_EMIT self->voidFinished();
}

// ---- edit request ----

SaleEditScreen *SalesManagementScreen::_editSale(const Sale &sale)
{
    auto *page = new SaleEditScreen(m_access, sale);
    QPointer<SalesManagementScreen> self(this);
    // Both handlers hold the page by a guarded pointer, so a signal that comes after the page is
    // gone closes nothing.
    QPointer<SaleEditScreen> guard(page);
    // The sale is captured by value, because the reference passed to _editSale may be gone when
    // the user saves.
    connect(page, &SaleEditScreen::saved, this, [self, guard, sale](const Sale &modified) {
        if (guard)
            closePage(guard);
        // The page is closed by now. A modified sale without an id goes no further, and no edit
        // dialog opens for it.
        if (!self || !modified.id || modified.id->isEmpty())
            return;
        // The dialog gets the sale as it was and as edited, and belongs to the screen rather than
        // to the page just closed.
        auto *dialog = new SaleEditDialog(sale, modified, self->m_container, self);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        // Sent after open(), so a listener gets a dialog that is already showing. The dialog
        // deletes itself on close, so a listener should not keep the plain pointer.
        Q_EMIT self->editDialogOpened(dialog);
    });
    connect(page, &SaleEditScreen::backRequested, this, [self, guard] {
        if (guard)
            closePage(guard);
    });
    // Opened only after both signals are connected, so nothing the page sends from here on is
    // missed.
    openPage(page);
    return page;
}

} // namespace norvale
