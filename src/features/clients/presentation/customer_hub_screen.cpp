/*
 * Builds the tabbed page of one client and routes its payment and account statement actions. The
 * constructor creates the tabs, subscribes to the client's watch when there is an id, and lets
 * refreshLive() push the current client into the title and the information, account and online
 * tabs; later change signals take the same path. A payment first asks whether the client has an
 * active installment plan and ends in either a notice or the payment dialog. The statement sheet
 * is made on first use, kept as a child of the hub, and sends its quick payments back through the
 * same check.
 */
#include "features/clients/presentation/customer_hub_screen.h"

#include "core/base/async.h"
#include "core/providers/provider_container.h"
#include "features/clients/application/client_providers.h"
#include "features/clients/application/client_transaction_history.h"
#include "features/clients/presentation/account_statement_sheet.h"
#include "features/clients/presentation/client_statement_pdf_service.h"
#include "features/clients/presentation/statement_printer.h"
#include "features/pos/application/current_shop.h"
#include "features/receipt_customizer/presentation/widget_capture_service.h"
#include "shared/utils/shop_date_utils.h"
#include "features/clients/presentation/quick_client_payment_dialog.h"
#include "features/installments/application/installment_service.h"
#include "features/installments/data/installment_repository.h"
#include "features/loyalty/application/loyalty_controller.h"
#include "features/online_store/data/buyer_profile_repository.h"
#include "features/sales/data/sales_repository.h"
#include "shared/widgets/kit_dialog.h"

#include <QCoroSignal>
#include <QDialog>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

Q_LOGGING_CATEGORY(lcCustomerHub, "norvale.clients.hub")

namespace {

// The account statement of one hub, made on its first opening and kept with the hub (its
// history keeps the statement period the person chose while the hub is open).
class HubStatement final : public QObject {
public:
    // Being a QObject child of the hub ties the statement's lifetime to it. The history and the
    // PDF service must exist before the sheet, which is constructed from references to both.
    HubStatement(CustomerHubScreen *hub, ProviderContainer &container)
        : QObject(hub), m_printer(hub),
          m_history(ClientTransactionHistory::create(container, ClientTransactionHistory::customerHub()))
    {
        setObjectName(kName);
        ClientStatementPdfService::Dependencies deps;
        deps.capture = &m_capture;
        deps.printer = &m_printer;
        m_pdf = std::make_unique<ClientStatementPdfService>(deps);
        // The payment hook holds a guarded pointer, so a call that arrives after the hub is gone
        // does nothing.
        QPointer<CustomerHubScreen> view(hub);
        std::shared_ptr<CurrentShop> shop = container.read(currentShopProvider);
        AccountStatementSheet::Hooks hooks;
        hooks.quickPayment = [view](const Client &client) {
            if (view)
                startDetached(view->_showQuickPaymentDialog(client), u"hub payment"_s);
        };
        // The shop's value is read at each call, not once here, so the sheet gets whatever is
        // current at that moment, or nullopt while there is none.
        hooks.currentShop = [shop]() -> std::optional<StatementShop> {
            if (!shop->value())
                return std::nullopt;
            return AccountStatementSheet::statementShopOf(*shop->value());
        };
        hooks.liveClient = [&container](const QString &clientId) { return container.read(clientProvider, clientId).get(); };
        // Today is the date in Iraq, so it does not shift with the time zone of the machine.
        hooks.today = [] { return ShopDateUtils::todayInIraq().date(); };
        m_sheet = std::make_unique<AccountStatementSheet>(hub, *m_history, *m_pdf,
                                                          AccountStatementSheet::Options::customerHub(), std::move(hooks));
    }

    static inline const QString kName = QStringLiteral("hubStatement");
    // Gives null until the first opening. The class has no Q_OBJECT, so it is found by name and
    // cast statically: no other direct child of the hub may carry this name, or the cast would
    // yield a wrong object.
    static HubStatement *of(CustomerHubScreen *hub)
    {
        return static_cast<HubStatement *>(hub->findChild<QObject *>(kName, Qt::FindDirectChildrenOnly));
    }
    AccountStatementSheet &sheet() { return *m_sheet; }

private:
    // The order of these members matters. They are destroyed in reverse, so the sheet goes before
    // the history and the PDF service it was built on, and the PDF service before the capture and
    // the printer whose addresses it was given.
    WidgetCaptureService m_capture;
    DialogStatementPrinter m_printer;
    std::unique_ptr<ClientTransactionHistory> m_history;
    std::unique_ptr<ClientStatementPdfService> m_pdf;
    std::unique_ptr<AccountStatementSheet> m_sheet;
};

} // namespace

CustomerHubScreen::Services CustomerHubScreen::Services::from(ProviderContainer &container)
{
    Services s;
    std::shared_ptr<InstallmentRepository> plans = container.read(installmentRepositoryProvider);
    std::shared_ptr<InstallmentService> installments = container.read(installmentServiceProvider);
    std::shared_ptr<SalesRepository> sales = container.read(salesRepositoryProvider);
    std::shared_ptr<BuyerProfileRepository> buyers = container.read(buyerProfileRepositoryProvider);
    std::shared_ptr<LoyaltyController> loyalty = container.read(loyaltyControllerProvider);
    // Each lambda shares ownership of its repository or service, which therefore lives as long as
    // the Services value. Mind the argument order: plans and hasActivePlans take the client id
    // first, sales and loyalty the shop id first. Both are QString, so the compiler would not
    // notice a swap.
    s.plans = [plans](QString clientId, QString shopId) { return plans->getPlans(clientId, shopId); };
    s.hasActivePlans = [installments](QString clientId, QString shopId) {
        return installments->clientHasActiveInstallments(clientId, shopId);
    };
    s.sales = [sales](QString shopId, QString clientId) { return sales->getSalesByClientId(shopId, clientId); };
    s.buyers = [buyers](QString shopId) { return buyers->getAllBuyers(shopId); };
    s.loyalty = [loyalty](QString shopId, QString clientId) { return loyalty->getClientAccount(shopId, clientId); };
    s.accountStatement = statementOpener(container);
    return s;
}

std::function<void(CustomerHubScreen *, const Client &)> CustomerHubScreen::Services::statementOpener(
    ProviderContainer &container)
{
    // The container is captured by reference and must outlive the returned function. The statement
    // is looked up on the hub passed in, so one opener can serve several hubs, each with its own
    // statement.
    return [&container](CustomerHubScreen *hub, const Client &client) {
        HubStatement *statement = HubStatement::of(hub);
        if (!statement)
            statement = new HubStatement(hub, container);
        statement->sheet()._showAccountStatement(client);
    };
}

// The ids are copied out of m_client, not out of the parameter, which has already been moved from;
// m_client must therefore stay declared before them. A missing id becomes an empty string.
CustomerHubScreen::CustomerHubScreen(Client client, std::function<void(const Client &)> onEdit, Services services,
                                     ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_client(std::move(client)), _clientId(m_client.id.value_or(QString())),
      _shopId(m_client.shopId), m_onEdit(std::move(onEdit)), m_services(std::move(services)), m_container(container)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title = new QLabel(this);
    m_title->setObjectName(u"hubTitle"_s);
    m_title->setStyleSheet(u"background: #1976D2; color: white; padding: 14px; font-weight: bold; font-size: 18px;"_s);
    column->addWidget(m_title);

    m_tabs = new QTabWidget(this);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setStyleSheet(u"QTabWidget::pane { background: #F5F5F5; }"_s);
    m_info = new InfoTab;
    // Both callbacks ask for the live client when the button is pressed, so a change since the
    // page was built is taken into account.
    m_account = new AccountTab([this] { startDetached(_showQuickPaymentDialog(liveClient()), u"hub payment"_s); },
                               [this] { _showAccountStatement(liveClient()); });
    m_online = new OnlineTab(_shopId, m_services.buyers);
    m_tabs->addTab(m_info, u"👤 معلومات"_s);
    m_tabs->addTab(m_account, u"👛 الحساب"_s);
    m_tabs->addTab(new InstallmentsTab(_clientId, _shopId, m_services.plans), u"📊 الأقساط"_s);
    m_tabs->addTab(new PurchasesTab(_clientId, _shopId, m_services.sales), u"🛍️ المشتريات"_s);
    m_tabs->addTab(m_online, u"🌐 الأونلاين"_s);
    m_tabs->addTab(new LoyaltyTab(_clientId, _shopId, m_services.loyalty), u"🎁 الولاء"_s);
    column->addWidget(m_tabs, 1);

    // A client without an id is never looked up: it is shown as it was handed in.
    if (!_clientId.isEmpty()) {
        m_live = m_container.read(clientProvider, _clientId);
        connect(m_live.get(), &ClientWatch::changed, this, &CustomerHubScreen::refreshLive);
    }
    // Needs the title and the tabs in place, because it writes to them. It also gives the page its
    // first content when the watch has no client yet.
    refreshLive();
}

Client CustomerHubScreen::liveClient() const
{
    if (m_live && m_live->client())
        return *m_live->client();
    return m_client;
}

void CustomerHubScreen::refreshLive()
{
    const Client client = liveClient();
    // A long name is cut with an ellipsis to the hub's width less 32 pixels, but never to less
    // than 200: a width of 600 gives 568, a width of 150 gives 200.
    m_title->setText(fontMetrics().elidedText(client.name, Qt::ElideRight, std::max(width() - 32, 200)));
    m_info->setClient(client, [this] {
        if (m_onEdit)
            m_onEdit(liveClient());
    });
    m_account->setClient(client);
    m_online->setClient(client);
}

// The client is taken by value because a coroutine outlives the call that started it; a reference
// to the caller's temporary would dangle after the first suspension.
QCoro::Task<void> CustomerHubScreen::_showQuickPaymentDialog(Client client)
{
    QPointer<CustomerHubScreen> self(this);
    if (client.id && m_services.hasActivePlans) {
        bool active = false;
        // A failed check leaves active false, so the error is logged and the payment dialog opens
        // as for a client without a plan.
        try {
            auto check = m_services.hasActivePlans(*client.id, client.shopId);
            active = co_await std::move(check);
        } catch (const std::exception &e) {
            qCWarning(lcCustomerHub) << "the installment check failed, the payment dialog opens:" << e.what();
        }
        // The hub may have been closed while the check ran, so no member may be touched before
        // this test.
        if (!self)
            co_return;
        if (active) {
            co_await self->_showInstallmentRedirectDialog(client);
            co_return;
        }
    }
    self->_showGenericQuickPaymentDialog(client);
}

void CustomerHubScreen::_showGenericQuickPaymentDialog(const Client &client)
{
    QuickClientPaymentDialog::openFor(this, client, QuickPaymentOptions::hub(), m_container);
}

QCoro::Task<void> CustomerHubScreen::_showInstallmentRedirectDialog(Client client)
{
    // The notice is a child of the hub and can be destroyed with it during the wait; the guarded
    // pointer turns null then and deleteLater() is skipped.
    QPointer<KitDialog> notice = new KitDialog(this);
    notice->setObjectName(u"installmentRedirect"_s);
    notice->setWindowTitle(kRedirectTitle);
    auto *column = new QVBoxLayout(notice);
    auto *title = new QLabel(u"📅 "_s + kRedirectTitle, notice);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    column->addWidget(title);
    auto *body = new QLabel(u"الزبون "_s + client.name + u" عنده خطة تقسيط نشطة."_s, notice);
    body->setWordWrap(true);
    column->addWidget(body);
    auto *why = new QLabel(u"دفعات الأقساط لازم تنسجّل من شاشة الأقساط حتى تنحدث الخطة والرصيد سوا. الدفع من هنا راح يحدث الرصيد بس، والخطة تبقى متخلفة وتطلع نسبة خاطئة."_s,
                           notice);
    why->setWordWrap(true);
    why->setStyleSheet(u"color: #757575;"_s);
    column->addWidget(why);
    auto *hint = new QLabel(u"💡 شاشة الأقساط → اختر الخطة → \"تسجيل دفعة\""_s, notice);
    hint->setStyleSheet(u"background: #E3F2FD; border-radius: 8px; padding: 8px;"_s);
    column->addWidget(hint);
    auto *ok = new QPushButton(u"فهمت"_s, notice);
    connect(ok, &QPushButton::clicked, notice, &QDialog::accept);
    column->addWidget(ok);
    // Opening does not block: the coroutine waits for finished, which QDialog emits on acceptance
    // and on rejection alike, so leaving with Escape also ends the wait.
    notice->open();
    co_await qCoro(notice.data(), &QDialog::finished);
    if (notice)
        notice->deleteLater();
}

void CustomerHubScreen::_showAccountStatement(const Client &client)
{
    if (m_services.accountStatement)
        m_services.accountStatement(this, client);
    else
        qCWarning(lcCustomerHub) << "no account statement is wired to the hub";
}

} // namespace norvale
