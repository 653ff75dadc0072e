#pragma once

#include "features/clients/domain/client.h"
#include "features/clients/domain/client_transaction.h"
#include "features/clients/presentation/statement_canvas.h"
#include "shared/widgets/form_bottom_sheet.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QDialog;
class QWidget;

namespace norvale {

class ClientStatementPdfService;
class ClientTransactionHistory;
class ClientWatch;
struct Shop;

// A client's account statement in a bottom sheet over a client screen: the live balance, the
// transaction list with its period filter, and the statement printed, exported or shared as PDF.
// The host screen owns one, with its history (which keeps the screen's statement period) and its
// own actions (quick payment, deleting the client).
class AccountStatementSheet : public QObject {
    Q_OBJECT
public:
    // What differs between the client management screen and the customer hub.
    struct Options {
        QString subtitle;
        bool deleteMenu = false;
        // Print and share without a current shop id say so (export always does).
        bool reportMissingShop = false;
        QString printSuccess;
        QString exportSuccess;
        // The toolbar's buttons wrap onto further lines when the sheet is narrow.
        bool wrapToolbar = false;

        static Options managementScreen();
        static Options customerHub();
    };

    struct Hooks {
        // The host's quick payment for the client; opened once the sheet is closed.
        std::function<void(const Client &)> quickPayment;
        // The host's delete confirmation (the management screen's menu entry).
        std::function<void(const Client &)> deleteClient;
        // The current shop as the statement prints it; none while it loads or has no id.
        std::function<std::optional<StatementShop>()> currentShop;
        // The client as it changes (clientProvider); null: the record the sheet was opened with.
        std::function<ClientWatch *(const QString &clientId)> liveClient;
        // Today on the shop's clock, for the period picker's last day.
        std::function<QDate()> today;
    };

    static inline const QString kFailure = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kNoShop = QStringLiteral("ما انتحصّل معرف المحل — جرب مرة ثانية");

    AccountStatementSheet(QWidget *host, ClientTransactionHistory &history, ClientStatementPdfService &pdf,
                          Options options, Hooks hooks, QObject *parent = nullptr);

    // The statement fields of a shop record, with "متجر ذكي", "العراق" and "غير محدد" for a
    // missing name, address and first phone.
    static StatementShop statementShopOf(const Shop &shop);

    // Opens the sheet for the client; the one open sheet, or null.
    FormBottomSheet *_showAccountStatement(const Client &client);
    FormBottomSheet *sheet() const { return m_sheet; }

    QWidget *_buildAccountStatementSheet(const Client &client, FormBottomSheet *sheet);
    QWidget *_buildTransactionList(const Client &client);

    QCoro::Task<void> _printClientStatementPdf(Client client);
    QCoro::Task<void> _shareClientStatementPdf(Client client);
    QCoro::Task<void> _exportClientStatementPdf(Client client);
    // Opens the period picker; a confirmed range becomes the statement period and the sheet is
    // opened again with it.
    QDialog *_selectPeriod(const Client &client);

private:
    enum class Action { print, share, exportPdf };
    QCoro::Task<void> runAction(Action action, Client client);
    QWidget *buildHeader(const Client &client, FormBottomSheet *sheet);
    void fillBalanceBox(QWidget *box, const Client &client, FormBottomSheet *sheet);
    QWidget *buildToolbar(const Client &client);
    static QWidget *transactionCard(const ClientTransaction &row, QWidget *parent);
    void toast(const QString &text, bool failure);

    QPointer<QWidget> m_host;
    ClientTransactionHistory &m_history;
    ClientStatementPdfService &m_pdf;
    Options m_options;
    Hooks m_hooks;
    QPointer<FormBottomSheet> m_sheet;
};

} // namespace norvale
