#pragma once

#include "core/data/delta_stream.h"
#include "core/providers/provider_container.h"
#include "features/cash_drawer/application/cash_session_streams.h"
#include "features/clients/data/client_repository.h"
#include "features/clients/domain/client.h"
#include "shared/features/access_sources.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace norvale {

// The client search text of the application; empty at first.
class ClientSearchQuery final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QString &text() const { return m_text; }
    void setText(const QString &text);
Q_SIGNALS:
    void changed();

private:
    QString m_text;
};

// A list of clients as it loads: loading, the list, or the failure's text.
struct ClientListState {
    LoadStatus status = LoadStatus::loading;
    QList<Client> clients;
    QString error;
    // The failure itself, for the screens' friendly message; null unless failed.
    std::exception_ptr failure;
};

// The current shop's client list, following the shop: with a shop, its client stream; while the
// shop loads, without one or after it failed, one empty list.
class ShopClientsList final : public QObject {
    Q_OBJECT
public:
    using StreamSource = std::function<std::shared_ptr<ClientRepository::ClientsStream>(const QString &shopId)>;

    ShopClientsList(CurrentShopSource *shop, StreamSource streams, QObject *parent = nullptr);

    const ClientListState &state() const { return m_state; }
    // Follows a new stream of the same shop (the repository made a new one after a deletion).
    void rebuild();

Q_SIGNALS:
    void changed();

private:
    void followShop();
    void follow(const std::optional<QString> &shopId);
    void publish(ClientListState state);

    QPointer<CurrentShopSource> m_shop;
    StreamSource m_streams;
    FollowedShop m_followed;
    std::optional<QString> m_shopId;
    std::shared_ptr<ClientRepository::ClientsStream> m_stream;
    DeltaSubscription m_subscription;
    ClientListState m_state;
};

// What a client is found by: the name in lower case, and the phone's key (its canonical form,
// else its digits; empty without a phone number). phone2 is not searched.
struct ClientSearchKeys {
    QString name;
    QString phone;
    static ClientSearchKeys of(const Client &client);
    // The search text's keys, trimmed: the name key lower-cased, the phone key made as a client's.
    static ClientSearchKeys ofText(QStringView text);
};

// The shop's client list filtered by the search text, in its order: a client stays when its name
// key holds the text's name key, or, when the text has a phone key, its phone key holds that one.
// An empty text passes the list (and its loading or failure) on unchanged. The keys of each client
// are made once, again only for a client whose name or phone changed.
class FilteredClients final : public QObject {
    Q_OBJECT
public:
    FilteredClients(std::shared_ptr<ShopClientsList> base, std::shared_ptr<ClientSearchQuery> query,
                    QObject *parent = nullptr);

    const ClientListState &state() const { return m_state; }
    // The clients of `clients` whose keys (aligned with them) match the text's keys.
    static QList<Client> filter(const QList<Client> &clients, const std::vector<ClientSearchKeys> &keys,
                                const ClientSearchKeys &text);

Q_SIGNALS:
    void changed();

private:
    void baseChanged();
    void recompute();

    std::shared_ptr<ShopClientsList> m_base;
    std::shared_ptr<ClientSearchQuery> m_query;
    // The base list's keys, aligned with it; kept by client id so an unchanged client keeps its keys.
    std::vector<ClientSearchKeys> m_keys;
    QHash<QString, std::pair<std::pair<QString, std::optional<QString>>, ClientSearchKeys>> m_keysById;
    ClientListState m_state;
};

// One client of the current shop as it changes, or none: none too without a shop. A failure of
// the stream keeps the client last given and sets hasError().
class ClientWatch final : public QObject {
    Q_OBJECT
public:
    using StreamSource =
        std::function<std::shared_ptr<ClientRepository::ClientStream>(const QString &shopId, const QString &clientId)>;

    ClientWatch(QString clientId, CurrentShopSource *shop, StreamSource streams, QObject *parent = nullptr);

    const std::optional<Client> &client() const { return m_client; }
    bool hasError() const { return m_failed; }

Q_SIGNALS:
    void changed();

private:
    void followShop();
    void publish(std::optional<Client> client, bool failed);

    QString m_clientId;
    QPointer<CurrentShopSource> m_shop;
    StreamSource m_streams;
    FollowedShop m_followed;
    std::shared_ptr<ClientRepository::ClientStream> m_stream;
    DeltaSubscription m_subscription;
    std::optional<Client> m_client;
    bool m_failed = false;
};

extern const Provider<ClientSearchQuery> clientSearchQueryProvider;
extern const Provider<ShopClientsList> _baseClientsProvider;
extern const Provider<FilteredClients> clientsProvider;
extern const ProviderFamily<ClientWatch, QString> clientProvider;

} // namespace norvale
