#include "core/cloud/cloud_auth.h"

namespace norvale {

QMetaObject::Connection CloudAuth::subscribeAuthState(QObject *context, StateCallback callback)
{
    // Connect first, deliver second: a change made by the callback itself is then not lost.
    auto shared = std::make_shared<StateCallback>(std::move(callback));
    auto connection = connect(this, &CloudAuth::authStateChanged, context, [this, shared] { (*shared)(currentUser()); });
    (*shared)(currentUser());
    return connection;
}

QCoro::Task<QString> CloudAuth::getIdToken(bool forceRefresh)
{
    const IdTokenResult result = co_await getIdTokenResult(forceRefresh);
    co_return result.token;
}

} // namespace norvale
