#include "core/auth_gate/cloud_shop_source.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/listener_registration.h"
#include "core/services/local_storage_service.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcShopSource, "norvale.shopsource")

namespace norvale {

namespace {

ShopAccess accessOf(const Shop &shop)
{
    return ShopAccess{shop.id, shop.ownerId, shop.shopFeaturesMap()};
}

} // namespace

CloudShopSource::CloudShopSource(CloudAuth &auth, CloudDatabase &database, LocalStorageService *storage,
                                 QObject *parent)
    : CurrentShopSource(parent), m_database(database), m_storage(storage)
{
    auth.subscribeAuthState(this, [this](const std::optional<CloudUser> &user) { follow(user); });
}

CloudShopSource::~CloudShopSource() = default;

void CloudShopSource::follow(const std::optional<CloudUser> &user)
{
    std::optional<QString> accountId = user ? std::optional<QString>(user->uid) : std::nullopt;
    if (accountId == m_accountId)
        return;
    // Stop the previous account's listener before anything else: no snapshot of its shop may
    // reach the next account's state.
    m_listener.reset();
    m_accountId = std::move(accountId);
    m_cloudAnswered = false;
    if (!m_accountId || m_accountId->isEmpty()) {
        publish(ShopState::none(), std::nullopt);
        return;
    }
    startListening();
}

void CloudShopSource::reload()
{
    m_listener.reset();
    m_cloudAnswered = false;
    if (!m_accountId || m_accountId->isEmpty()) {
        publish(ShopState::none(), std::nullopt);
        return;
    }
    startListening();
}

void CloudShopSource::startListening()
{
    publish(ShopState::loading(), std::nullopt);
    try {
        const CloudPath path = CloudPath::fromSegments({u"shops"_s, *m_accountId});
        m_listener = m_database.listen(
            path, [this](const DocumentSnapshot &document) { onSnapshot(document); },
            [this](const CloudError &error) { onError(error); });
    } catch (const CloudError &error) {
        // An id the database can't take as a path segment can't name a shop either.
        onError(error);
    }
}

void CloudShopSource::onSnapshot(const DocumentSnapshot &document)
{
    m_cloudAnswered = true;
    if (!document.exists()) {
        publish(ShopState::none(), std::nullopt);
        return;
    }
    try {
        Shop shop = Shop::fromMap(*document.data(), *m_accountId);
        ShopAccess access = accessOf(shop);
        publish(ShopState::of(std::move(access)), std::move(shop));
    } catch (const std::exception &e) {
        qCWarning(lcShopSource) << "the shop document could not be read:" << e.what();
        publish(ShopState::failed(), std::nullopt);
    }
}

void CloudShopSource::onError(const CloudError &error)
{
    if (m_cloudAnswered) {
        qCDebug(lcShopSource) << "shop listener failed, keeping the last answer:" << error.code();
        return;
    }
    if (error.code() == cloud_codes::unavailable) {
        if (std::optional<Shop> shop = localShop()) {
            qCDebug(lcShopSource) << "the cloud is unreachable: using the local copy of the shop";
            ShopAccess access = accessOf(*shop);
            publish(ShopState::of(std::move(access)), std::move(shop));
            return;
        }
    }
    qCWarning(lcShopSource) << "the shop could not be read:" << error.code();
    // Without an answer there is no telling whether the account has a shop: "failed", never
    // "none", so nobody is offered to create a shop that may already exist.
    publish(ShopState::failed(), std::nullopt);
}

std::optional<Shop> CloudShopSource::localShop() const
{
    if (!m_storage || !m_storage->isInitialized())
        return std::nullopt;
    try {
        const std::optional<QVariantMap> entry = m_storage->getShop(*m_accountId);
        if (!entry)
            return std::nullopt;
        return Shop::fromMap(*entry, Shop::storedEntryId(*m_accountId, *entry));
    } catch (const std::exception &e) {
        qCWarning(lcShopSource) << "the local copy of the shop could not be read:" << e.what();
        return std::nullopt;
    }
}

void CloudShopSource::publish(ShopState state, std::optional<Shop> shop)
{
    m_state = std::move(state);
    m_shop = std::move(shop);
    Q_EMIT shopStateChanged();
}

} // namespace norvale
