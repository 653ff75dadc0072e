/*
 * Gives each cloud provider a creation function that only throws, so a client has to come from an
 * override and a read without one fails at once with the provider's name in the message.
 */
#include "core/config/cloud_providers.h"

#include "core/base/app_error.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
// Being noreturn lets the lambdas below declare a shared_ptr result without a return statement.
[[noreturn]] void notOverridden(const QString &name)
{
    throw AppError(name + u" must be overridden in the root container with the client of the running backend"_s,
                   AppError::Kind::General, u"unimplemented"_s);
}
} // namespace

const Provider<CloudDatabase> firestoreProvider{
    "firestoreProvider", [](ProviderContainer &) -> std::shared_ptr<CloudDatabase> { notOverridden(u"firestoreProvider"_s); }};

const Provider<CloudAuth> firebaseAuthProvider{
    "firebaseAuthProvider", [](ProviderContainer &) -> std::shared_ptr<CloudAuth> { notOverridden(u"firebaseAuthProvider"_s); }};

const Provider<CloudFunctions> firebaseFunctionsProvider{
    "firebaseFunctionsProvider",
    [](ProviderContainer &) -> std::shared_ptr<CloudFunctions> { notOverridden(u"firebaseFunctionsProvider"_s); }};

} // namespace norvale
