#pragma once

#include "core/cloud/document_snapshot.h"
#include "features/shop_setup/domain/shop.h"
#include "shared/features/access_sources.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace norvale {

class CloudAuth;
class CloudDatabase;
class CloudError;
class ListenerRegistration;
class LocalStorageService;
struct CloudUser;

// The signed-in account's shop, kept live: it listens to the shop document shops/{uid} (a shop's
// id is its owner's account id) and maps it to the shop record. While nobody is signed in, and
// when the account has no shop document, there is no shop. While the first read runs the state is
// loading; a read that fails makes it failed, except that an unreachable cloud falls back to the
// shop the local store keeps for the account. Once the cloud has answered, a later failure keeps
// the answer: the listener delivers again when the cloud can be read.
class CloudShopSource final : public CurrentShopSource {
    Q_OBJECT
public:
    // `storage` may be null: there is then no offline fallback.
    CloudShopSource(CloudAuth &auth, CloudDatabase &database, LocalStorageService *storage, QObject *parent = nullptr);
    ~CloudShopSource() override;

    ShopState shopState() const override { return m_state; }
    // The account whose shop the state describes; nothing while signed out.
    const std::optional<QString> &accountId() const { return m_accountId; }
    // The whole record of the loaded shop.
    const std::optional<Shop> &shop() const { return m_shop; }

    // Reads the shop again from the start (the main screen's retry after a failure).
    void reload();

private:
    void follow(const std::optional<CloudUser> &user);
    void startListening();
    void onSnapshot(const DocumentSnapshot &document);
    void onError(const CloudError &error);
    std::optional<Shop> localShop() const;
    void publish(ShopState state, std::optional<Shop> shop);

    CloudDatabase &m_database;
    QPointer<LocalStorageService> m_storage;
    std::optional<QString> m_accountId;
    std::unique_ptr<ListenerRegistration> m_listener;
    ShopState m_state = ShopState::none();
    std::optional<Shop> m_shop;
    bool m_cloudAnswered = false;
};

} // namespace norvale
