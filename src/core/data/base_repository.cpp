/*
 * Works out the sign-in at each call, not at construction, so a repository built before
 * setDefaultAuth() still finds the default later.
 */
#include "core/data/base_repository.h"

#include "core/cloud/cloud_auth.h"

#include <QPointer>

namespace norvale {

namespace {
QPointer<CloudAuth> &defaultAuthSlot()
{
    // QPointer turns null when the client is destroyed, so this slot neither owns it nor leaves
    // defaultAuth() with a dangling pointer.
    static QPointer<CloudAuth> slot;
    return slot;
}
} // namespace

BaseRepository::BaseRepository(CloudDatabase &database, CloudAuth *auth) : m_database(database), m_auth(auth) {}

void BaseRepository::setDefaultAuth(CloudAuth *auth)
{
    defaultAuthSlot() = auth;
}

CloudAuth *BaseRepository::defaultAuth()
{
    return defaultAuthSlot().data();
}

CloudAuth *BaseRepository::_auth() const
{
    return m_auth ? m_auth : defaultAuth();
}

std::optional<QString> BaseRepository::currentUserId() const
{
    const CloudAuth *auth = _auth();
    if (!auth)
        return std::nullopt;
    const std::optional<CloudUser> user = auth->currentUser();
    if (!user)
        return std::nullopt;
    return user->uid;
}

} // namespace norvale
