#pragma once

#include <QString>

#include <optional>

namespace norvale {

// The rule every navigation passes before its page is built, first match wins:
//  1. a public shop path ("/shop/..." without ":") stays;
//  2. "/auth" stays (the desktop sign-in hand-off, signed in or not);
//  3. a signed-in user bound for "/login", "/signup" or "/forgot-password" goes to "/";
//  4. a signed-out user bound anywhere else goes to "/login";
//  5. everything else stays.
// `pattern` is the matched route's template, empty when no route matched. Returns where to go
// instead, or nothing to stay.
std::optional<QString> globalRedirect(const QString &path, const QString &pattern, bool signedIn);

} // namespace norvale
