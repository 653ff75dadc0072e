/*
 * Depends on its arguments alone, with the order of the tests settling overlaps.
 */
#include "core/routing/global_redirect.h"

#include "core/routing/route_paths.h"

using namespace Qt::StringLiterals;

namespace norvale {

std::optional<QString> globalRedirect(const QString &path, const QString &pattern, bool signedIn)
{
    // An unfilled template such as "/shop/:shopId" falls through to the sign-in rules.
    if (RoutePaths::isShopRoute(path) && !path.contains(u':'))
        return std::nullopt;
    if (path == RoutePaths::auth)
        return std::nullopt;
    // Compares the pattern, so "/login/" still counts as "/login".
    const bool signInPage = pattern == RoutePaths::login || pattern == u"/signup" || pattern == u"/forgot-password";
    if (signedIn && signInPage)
        return RoutePaths::root;
    if (!signedIn && !signInPage)
        return RoutePaths::login;
    return std::nullopt;
}

} // namespace norvale
