#pragma once

#include "features/clients/domain/client.h"
#include "features/clients/presentation/customer_hub_tabs.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QTabWidget;

namespace norvale {

class ClientWatch;
class ProviderContainer;

// The full page of one client: six tabs with what the shop knows of them, read each time a tab
// is shown; the information, the account and the online tab follow the live client. Nothing is
// written here but through the payment dialog and the client form.
class CustomerHubScreen final : public QWidget {
    Q_OBJECT
public:
    // Where the pages read from; from() takes the container's repositories and services.
    struct Services {
        InstallmentsTab::Source plans;
        std::function<QCoro::Task<bool>(QString clientId, QString shopId)> hasActivePlans;
        PurchasesTab::Source sales;
        OnlineTab::Source buyers;
        LoyaltyTab::Source loyalty;
        // Opens the client's account statement over the hub; its quick payment comes back to
        // the hub's own.
        std::function<void(CustomerHubScreen *hub, const Client &client)> accountStatement;

        static Services from(ProviderContainer &container);
        // The hub's account statement sheet over the container's client history and shop.
        static std::function<void(CustomerHubScreen *hub, const Client &client)> statementOpener(
            ProviderContainer &container);
    };

    static inline const QString kRedirectTitle = QStringLiteral("دفعة قسط، مو دين عادي");

    CustomerHubScreen(Client client, std::function<void(const Client &)> onEdit, Services services,
                      ProviderContainer &container, QWidget *parent = nullptr);

    // The live client while its watch has one, else the client handed in.
    Client liveClient() const;

    // The installment check first: a client with an active plan gets the notice instead.
    QCoro::Task<void> _showQuickPaymentDialog(Client client);
    void _showGenericQuickPaymentDialog(const Client &client);
    QCoro::Task<void> _showInstallmentRedirectDialog(Client client);
    void _showAccountStatement(const Client &client);

    QTabWidget *tabs() const { return m_tabs; }
    QLabel *titleLabel() const { return m_title; }
    OnlineTab *onlineTab() const { return m_online; }

private:
    void refreshLive();

    Client m_client;
    QString _clientId;
    QString _shopId;
    std::function<void(const Client &)> m_onEdit;
    Services m_services;
    ProviderContainer &m_container;
    std::shared_ptr<ClientWatch> m_live;
    QLabel *m_title;
    QTabWidget *m_tabs;
    InfoTab *m_info;
    AccountTab *m_account;
    OnlineTab *m_online;
};

} // namespace norvale
