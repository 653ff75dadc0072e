/*
 * A navigation first settles its location and then builds a page. go sends the location through
 * resolve, which follows redirects until one stays put, and show records the result in m_current,
 * replaces the navigator's root and emits locationChanged. push stacks a page on the navigator and
 * leaves m_current alone. While suspended, show still records and emits but builds nothing, so
 * resuming can run go again with the recorded location.
 */
#include "core/routing/router.h"

#include "core/routing/global_redirect.h"
#include "core/routing/navigator.h"
#include "core/routing/route_paths.h"
#include "core/routing/router_error_page.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcRouter, "norvale.router")

namespace norvale {

Router::Router(RouteTable table, SignedInProbe signedIn, Navigator *navigator, QObject *parent)
    : QObject(parent), m_table(std::move(table)), m_signedIn(std::move(signedIn)), m_navigator(navigator)
{
}

std::optional<RouteMatch> Router::resolve(const QString &location) const
{
    RouteMatch match = m_table.match(location);
    // Read once, so every redirect of one navigation is judged by the same sign-in state. Without
    // a probe the user counts as signed out.
    const bool signedIn = m_signedIn && m_signedIn();
    // Counts the redirects already followed. With a limit of 5, the sixth pass may still return a
    // match, but a sixth redirect asked for there gives up.
    for (int redirects = 0;; ++redirects) {
        std::optional<QString> next = globalRedirect(match.path, match.pattern, signedIn);
        if (!next) {
            // A route's own check applies to its children too: a child page is reached "as its
            // parent" is.
            for (const RouteDefinition *route : match.routes) {
                if (route->check) {
                    next = route->check(match);
                    if (next)
                        break;
                }
            }
        }
        // A redirect to the location already reached counts as staying; followed, it would repeat
        // until the limit and be reported as a loop.
        if (!next || *next == match.location)
            return match;
        if (redirects >= kRedirectLimit) {
            qCWarning(lcRouter) << "redirect limit reached at" << match.location;
            return std::nullopt;
        }
        match = m_table.match(*next);
    }
}

void Router::go(const QString &location)
{
    const std::optional<RouteMatch> target = resolve(location);
    if (!target) {
        RouteMatch loop;
        // The asked-for location becomes the current one although no page was found for it, so the
        // next refresh resolves it again.
        loop.location = loop.path = location;
        show(loop, true);
        return;
    }
    show(*target, false);
}

bool Router::push(const QString &location)
{
    if (!m_navigator || m_suspended)
        return false;
    std::optional<RouteMatch> target;
    const RouteMatch asked = m_table.match(location);
    if (asked.path == RoutePaths::legalPrivacy || asked.path == RoutePaths::legalTerms) {
        // The legal texts are read before an account exists (the registration's links), so over
        // the current page they open for everyone; as a location they follow the sign-in rule.
        target = asked;
    } else {
        target = resolve(location);
    }
    // resolve reports the final location, so a different one means a redirect took place: asking
    // for "/a" and ending at "/b" opens nothing and returns false.
    if (!target || target->location != location || !target->matched() || !target->routes.last()->page) {
        qCWarning(lcRouter) << "nothing to push at" << location;
        return false;
    }
    QWidget *page = target->routes.last()->page(*target, m_navigator);
    if (!page)
        return false;
    m_navigator->push(page);
    return true;
}

void Router::refresh()
{
    if (m_current.location.isEmpty()) {
        go(u"/"_s);
        return;
    }
    const std::optional<RouteMatch> target = resolve(m_current.location);
    if (target && target->location == m_current.location)
        return;
    go(m_current.location);
}

QWidget *Router::buildErrorScreen(const QString &title, const QString &message, QWidget *parent)
{
    if (m_errorPage)
        return m_errorPage(title, message, parent);
    auto *page = new RouterErrorPage(title, message, parent);
    connect(page, &RouterErrorPage::homeRequested, this, [this] { go(u"/"_s); });
    return page;
}

void Router::setSuspended(bool suspended)
{
    if (m_suspended == suspended)
        return;
    // Has to change before go runs below, because show builds a page only when the flag is already
    // cleared.
    m_suspended = suspended;
    qCDebug(lcRouter) << (suspended ? "suspended at" : "resumed at") << m_current.location;
    if (suspended) {
        if (m_navigator)
            m_navigator->setRoot(nullptr);
        return;
    }
    go(m_current.location.isEmpty() ? u"/"_s : m_current.location);
}

void Router::show(const RouteMatch &match, bool loop)
{
    m_current = match;
    qCDebug(lcRouter) << "showing" << match.location << "pattern" << match.pattern;
    if (m_navigator && !m_suspended) {
        QWidget *page = nullptr;
        if (loop)
            page = buildErrorScreen(u"الصفحة غير موجودة"_s, u"الصفحة التي تبحث عنها غير متاحة."_s, m_navigator);
        else if (match.matched() && match.routes.last()->page)
            page = match.routes.last()->page(match, m_navigator);
        else
            page = buildErrorScreen(u"الصفحة غير موجودة"_s, u"الصفحة التي تبحث عنها غير متاحة."_s, m_navigator);
        m_navigator->setRoot(page);
    }
    Q_EMIT locationChanged(match.location);
}

} // namespace norvale
