// The management screen's actions: the pages it opens, the options sheet, both deletions, the
// quick payment, the account statement and the spreadsheet export.

#include "features/clients/presentation/professional_client_management_screen.h"

#include "core/base/async.h"
#include "core/providers/provider_container.h"
#include "core/routing/navigator.h"
#include "features/clients/application/client_controller.h"
#include "features/clients/application/client_providers.h"
#include "features/clients/application/client_transaction_history.h"
#include "features/clients/presentation/account_statement_sheet.h"
#include "features/clients/presentation/add_edit_client_screen.h"
#include "features/clients/presentation/client_management_views.h"
#include "features/clients/presentation/client_statement_pdf_service.h"
#include "features/clients/presentation/quick_client_payment_dialog.h"
#include "features/clients/presentation/statement_printer.h"
#include "features/pos/application/current_shop.h"
#include "features/receipt_customizer/presentation/widget_capture_service.h"
#include "shared/services/file_export_service_provider.h"
#include "shared/services/unified_excel_export_service.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/form_bottom_sheet.h"

#include <QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale {

Q_LOGGING_CATEGORY(lcClientManagement, "norvale.clients.management")

// The screen's account statement: one sheet with its history, which keeps the one statement
// period the person picks for every client while the screen lives.
struct ProfessionalClientManagementScreen::Statement {
    // Builds the parts in the order they lean on each other: the service is given the addresses of
    // capture and printer, and the sheet is given the history and the service, so those exist
    // first. The hooks capture the container and the clock by reference, so both must outlive this
    // object.
    Statement(ProfessionalClientManagementScreen *screen, ProviderContainer &container, Clock &clock)
        : printer(screen),
          history(ClientTransactionHistory::create(container, ClientTransactionHistory::managementScreen()))
    {
        // No network and no share folder are set here, so loadLogo answers a null image without a
        // fetch, and a shared statement goes to the system's temporary folder.
        ClientStatementPdfService::Dependencies deps;
        deps.capture = &capture;
        deps.printer = &printer;
        deps.clock = &clock;
        pdf = std::make_unique<ClientStatementPdfService>(deps);
        // The hooks hold a guarded pointer to the screen, so a call that comes after the screen
        // has been destroyed does nothing instead of reaching a dead object.
        QPointer<ProfessionalClientManagementScreen> view(screen);
        std::shared_ptr<CurrentShop> shop = container.read(currentShopProvider);
        AccountStatementSheet::Hooks hooks;
        hooks.quickPayment = [view](const Client &client) {
            if (view)
                view->_quickPayment(client);
        };
        hooks.deleteClient = [view](const Client &client) {
            if (view)
                startDetached(view->_confirmDeleteClient(client), u"client deletion from the statement"_s);
        };
        hooks.currentShop = [shop]() -> std::optional<StatementShop> {
            if (!shop->value())
                return std::nullopt;
            return AccountStatementSheet::statementShopOf(*shop->value());
        };
        hooks.liveClient = [&container](const QString &clientId) { return container.read(clientProvider, clientId).get(); };
        hooks.today = [&clock] { return ShopDateUtils::iraqDate(clock.now().toDateTime()); };
        sheet = std::make_unique<AccountStatementSheet>(screen, *history, *pdf,
                                                        AccountStatementSheet::Options::managementScreen(),
                                                        std::move(hooks));
    }

    // Members are destroyed from the last to the first, so the sheet goes before the service and
    // the history, and the service before the printer and the capture service it points to.
    // Another order could leave pointers to destroyed objects during teardown.
    WidgetCaptureService capture;
    DialogStatementPrinter printer;
    std::unique_ptr<ClientTransactionHistory> history;
    std::unique_ptr<ClientStatementPdfService> pdf;
    std::unique_ptr<AccountStatementSheet> sheet;
};

// Null until _showAccountStatement has run once, because the statement is built on first use.
AccountStatementSheet *ProfessionalClientManagementScreen::statementSheet() const
{
    return m_statement ? m_statement->sheet.get() : nullptr;
}

// ---- pages ----

void ProfessionalClientManagementScreen::openPage(QWidget *page)
{
    if (Navigator *navigator = Navigator::enclosing(this)) {
        navigator->push(page);
        return;
    }
    // Outside the application's navigator the page opens as a window of its own.
    page->setAttribute(Qt::WA_DeleteOnClose);
    // setParent with Qt::Window keeps the page a top-level window while tying its lifetime to the
    // screen's window. Qt hides a widget it reparents, so show has to come after. Closing the page
    // deletes it, so only guarded pointers to it may be kept.
    page->setParent(window(), Qt::Window);
    page->resize(size());
    page->show();
}

// Shared by adding and editing: no client means a new one, and the callers otherwise differ only
// in the message shown after saving. An empty value from finished means nothing was saved, so the
// list is not reloaded.
void ProfessionalClientManagementScreen::openForm(std::optional<Client> client, const QString &savedMessage)
{
    auto *form = new AddEditClientScreen(AddEditClientScreen::Services::from(m_container), std::move(client));
    QPointer<ProfessionalClientManagementScreen> self(this);
    // The form is also the connection's context, so the raw pointer to it is not used after its
    // destruction; the screen may go first, hence the guarded pointer.
    connect(form, &AddEditClientScreen::finished, form, [self, form, savedMessage](std::optional<Client> saved) {
        // Only a form in a window of its own is closed here. WA_DeleteOnClose then deletes it too,
        // but Qt defers that deletion, so this slot can still finish.
        if (!Navigator::enclosing(form))
            form->close();
        if (!self || !saved)
            return;
        self->reloadClients();
        showSnackBar(self, savedMessage, ToastKind::success, 2s);
    });
    openPage(form);
}

void ProfessionalClientManagementScreen::_addNewClient()
{
    openForm(std::nullopt, kAdded);
}

void ProfessionalClientManagementScreen::_editClient(const Client &client)
{
    openForm(client, kUpdated);
}

void ProfessionalClientManagementScreen::_showClientDetails(const Client &client)
{
    QPointer<ProfessionalClientManagementScreen> self(this);
    // The edit callback has to exist before the hub it closes, so it shares this holder, which is
    // filled once the hub is made. The inner pointer turns null by itself when the hub is
    // destroyed.
    auto opened = std::make_shared<QPointer<CustomerHubScreen>>();
    auto onEdit = [self, opened](const Client &edited) {
        if (!self)
            return;
        // The hub gives way to the form.
        if (Navigator *navigator = Navigator::enclosing(self); navigator && navigator->canPop())
            navigator->pop();
        else if (*opened)
            (*opened)->close();
        self->_editClient(edited);
    };
    auto *hub = new CustomerHubScreen(client, std::move(onEdit),
                                      m_services.hub ? m_services.hub() : CustomerHubScreen::Services{}, m_container);
    hub->setObjectName(u"CustomerHubScreen"_s);
    *opened = hub;
    openPage(hub);
}

void ProfessionalClientManagementScreen::_quickPayment(const Client &client)
{
    QuickClientPaymentDialog::openFor(this, client, QuickPaymentOptions::management(), m_container);
}

void ProfessionalClientManagementScreen::_showAccountStatement(const Client &client)
{
    if (!m_statement)
        m_statement = std::make_shared<Statement>(this, m_container, *m_clock);
    m_statement->sheet->_showAccountStatement(client);
}

// ---- the options sheet ----

FormBottomSheet *ProfessionalClientManagementScreen::_showClientOptions(const Client &client)
{
    // The sheet is shown with open, which does not wait for an answer, so the caller gets it while
    // it is still showing. It deletes itself on closing, so the returned pointer must not be used
    // past that.
    auto *sheet = new FormBottomSheet(this);
    sheet->setObjectName(u"clientOptionsSheet"_s);
    sheet->setWindowTitle(u"خيارات الزبون"_s);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(8, 4, 8, 12);
    column->setSpacing(2);
    auto *header = new QHBoxLayout;
    auto *back = new QToolButton(content);
    back->setObjectName(u"clientOptionsBack"_s);
    back->setToolTip(u"رجوع"_s);
    back->setIcon(MaterialIcons::icon(MaterialIcons::directional(u"arrow_back"_s, layoutDirection()),
                                      QColor(0x42, 0x42, 0x42), 22));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, sheet, &QDialog::reject);
    header->addWidget(back);
    auto *title = new QLabel(u"خيارات الزبون"_s, content);
    title->setStyleSheet(u"font-weight: bold; font-size: 17px;"_s);
    header->addWidget(title, 1);
    column->addLayout(header);
    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: #E0E0E0;"_s);
    column->addWidget(divider);

    QPointer<ProfessionalClientManagementScreen> self(this);
    // Makes one row of the sheet. It can capture by reference because it is used only inside this
    // method; what must last until the click, the sheet pointer and the action, is copied or moved
    // into the click handler.
    const auto entry = [&](const QString &objectName, const QString &icon, const QString &label, bool danger,
                           std::function<void()> action) {
        const QColor colour = danger ? QColor(0xC6, 0x28, 0x28) : QColor(0x42, 0x42, 0x42);
        auto *button = new QPushButton(MaterialIcons::icon(icon, danger ? colour : QColor(0x1E, 0x88, 0xE5), 22), label,
                                       content);
        button->setObjectName(objectName);
        button->setFlat(true);
        button->setMinimumHeight(48);
        button->setStyleSheet(u"QPushButton { text-align: left; padding: 8px 12px; font-size: 15px; color: %1;"
                              " border: none; border-radius: 8px; }"
                              " QPushButton:hover, QPushButton:focus { background: #F5F5F5; }"_s.arg(colour.name()));
        // The action lives in this connection, which belongs to a button inside the sheet. Qt
        // deletes a closed WA_DeleteOnClose dialog later, from the event loop, so the action still
        // exists when it runs after the closing.
        connect(button, &QPushButton::clicked, sheet, [sheet, action = std::move(action)] {
            // The sheet goes first; the entry's page or dialog opens over the screen.
            sheet->reject();
            action();
        });
        column->addWidget(button);
    };
    // Each entry keeps its own copy of the client, since the reference passed to this method need
    // not be valid any more at the click.
    entry(u"optionEdit"_s, u"edit"_s, u"تعديل الزبون"_s, false, [self, client] {
        if (self)
            self->_editClient(client);
    });
    entry(u"optionPayment"_s, u"payment"_s, u"تسجيل دفعة"_s, false, [self, client] {
        if (self)
            self->_quickPayment(client);
    });
    entry(u"optionStatement"_s, u"receipt_long"_s, u"كشف الحساب"_s, false, [self, client] {
        if (self)
            self->_showAccountStatement(client);
    });
    entry(u"optionDelete"_s, u"delete"_s, u"حذف الزبون"_s, true, [self, client] {
        if (self)
            startDetached(self->deleteFromOptions(client), u"client deletion from the options"_s);
    });
    sheet->setContent(content);
    sheet->open();
    return sheet;
}

// ---- deletions ----

QCoro::Task<bool> ProfessionalClientManagementScreen::runDeletion(Client client)
{
    // Shared by both deletions. It answers true only when the controller finished without
    // throwing. It shows the failure message itself and leaves success to the callers, whose
    // messages differ. The client comes by value because a reference could dangle while the
    // coroutine is suspended.
    QPointer<ProfessionalClientManagementScreen> self(this);
    // Holding a shared pointer keeps the controller alive across the wait, even if the screen is
    // destroyed meanwhile.
    std::shared_ptr<ClientController> controller = m_container.read(clientControllerProvider);
    bool deleted = false;
    try {
        // The controller refuses whoever may not delete; its refusal is this deletion's failure.
        auto deletion = controller->deleteClient(client.id.value_or(QString()));
        co_await std::move(deletion);
        deleted = true;
    } catch (const std::exception &e) {
        qCWarning(lcClientManagement) << "the client was not deleted:" << e.what();
    }
    if (self && !deleted)
        showSnackBar(self, kDeleteFailed, ToastKind::error, 4s);
    co_return deleted;
}

QCoro::Task<void> ProfessionalClientManagementScreen::deleteFromOptions(Client client)
{
    // The screen may go while the question or the deletion is pending, so after each wait the
    // guarded pointer is checked before the screen is touched.
    QPointer<ProfessionalClientManagementScreen> self(this);
    QPointer<DeleteClientDialog> question = new DeleteClientDialog(client.name, DeleteClientDialog::Style::textButton, this);
    question->open();
    // Awaiting finished covers both buttons, as accept and reject each emit it with their result.
    // The dialog is freed with deleteLater because this code may still be running inside that
    // signal's emission.
    const int answer = co_await qCoro(question.data(), &QDialog::finished);
    if (question)
        question->deleteLater();
    // A refusal ends here without deletionFinished, so that signal stands for a deletion that was
    // tried, not for a question that was answered.
    if (!self || answer != QDialog::Accepted)
        co_return;
    auto deletion = self->runDeletion(client);
    const bool deleted = co_await std::move(deletion);
    if (!self)
        co_return;
    if (deleted)
        showSnackBar(self, kDeleted, ToastKind::success, 2s);
    Q_EMIT self->deletionFinished(deleted);
}

QCoro::Task<void> ProfessionalClientManagementScreen::_confirmDeleteClient(Client client)
{
    QPointer<ProfessionalClientManagementScreen> self(this);
    // Taken before the first wait. If the statement is closed and deleted while the question is
    // open, this pointer turns null and there is nothing left to close afterwards.
    QPointer<FormBottomSheet> statement = m_statement ? m_statement->sheet->sheet() : nullptr;
    // The question belongs to the open statement so that it appears over it; without one the
    // screen is its parent.
    QWidget *over = statement ? static_cast<QWidget *>(statement.data()) : this;
    QPointer<DeleteClientDialog> question =
        new DeleteClientDialog(client.name, DeleteClientDialog::Style::filledButton, over);
    question->open();
    const int answer = co_await qCoro(question.data(), &QDialog::finished);
    if (question)
        question->deleteLater();
    if (!self || answer != QDialog::Accepted)
        co_return;
    auto deletion = self->runDeletion(client);
    const bool deleted = co_await std::move(deletion);
    if (!self)
        co_return;
    if (deleted) {
        // The statement of a client that is gone closes; after a failure it stays open.
        if (statement)
            statement->reject();
        showSnackBar(self, kDeletedFromStatement + client.name, ToastKind::success, 4s);
    }
    Q_EMIT self->deletionFinished(deleted);
}

// ---- the export ----

void ProfessionalClientManagementScreen::_exportToExcel()
{
    const ClientListState &state = m_clients->state();
    // An export already running, a list that is not loaded and a shop without clients all end
    // here, and exportFinished is not emitted for them.
    if (_isExporting || state.status != LoadStatus::loaded || state.clients.isEmpty())
        return;
    setExporting(true);
    QPointer<ProfessionalClientManagementScreen> self(this);
    bool saved = false;
    try {
        // Every client of the shop, whatever the search and the type filter show.
        const QList<QVariantList> rows = ClientSpreadsheet::rows(state.clients);
        std::shared_ptr<FileExportService> files = m_container.read(fileExportServiceProvider);
        UnifiedExcelExportService excel(*files, *m_clock);
        const ExportMessenger messenger = [self](const QString &text, bool isError) {
            if (self)
                showSnackBar(self, text, isError ? ToastKind::error : ToastKind::success);
        };
        // The file is named after the shop's day in Iraq, whatever the machine's zone.
        const QString day = ShopDateUtils::iraqDate(m_clock->now().toDateTime()).toString(u"yyyyMMdd"_s);
        saved = excel.exportExcel(rows, kExportFailed, u"العملاء_"_s + day, ClientSpreadsheet::headers(), kSheetName,
                                  kExported, messenger);
    } catch (const std::exception &e) {
        // After a throw saved stays false and control still reaches the code below, so the
        // exporting flag is cleared and exportFinished reports the failure.
        qCWarning(lcClientManagement) << "the client rows could not be built:" << e.what();
    }
    if (!self)
        return;
    setExporting(false);
    Q_EMIT exportFinished(saved);
}

} // namespace norvale
