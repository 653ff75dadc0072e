#pragma once

#include "core/routing/route_table.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace norvale {

class Navigator;

// Resolves locations through the global redirect and the routes' own checks, builds the page of
// the final location and puts it at the bottom of the navigator. Re-runs the redirect for the
// current location on refresh(), which the root view calls on every sign-in state change.
class Router : public QObject {
    Q_OBJECT
public:
    static constexpr int kRedirectLimit = 5;

    using SignedInProbe = std::function<bool()>;
    using ErrorPageBuilder = std::function<QWidget *(const QString &title, const QString &message, QWidget *parent)>;

    Router(RouteTable table, SignedInProbe signedIn, Navigator *navigator, QObject *parent = nullptr);

    // Where a navigation to `location` ends after at most kRedirectLimit redirects; nothing when
    // the redirects go on longer (a loop).
    std::optional<RouteMatch> resolve(const QString &location) const;

    void go(const QString &location);
    // Opens the page of `location` above the current one (the legal texts over the registration,
    // a settings page over the settings), so going back returns to the page as it was left. The
    // current location stays; a location that redirects or matches nothing opens nothing.
    bool push(const QString &location);
    // Runs the redirect again for the current location; builds a new page only when the user is
    // sent elsewhere.
    void refresh();

    // While a gate stands in front of the application, nothing of it may run: suspending drops
    // every page, and navigations and sign-in changes only move the current location without
    // building one. Resuming shows the current location afresh.
    void setSuspended(bool suspended);
    bool isSuspended() const { return m_suspended; }

    const RouteMatch &current() const { return m_current; }
    const RouteTable &table() const { return m_table; }
    Navigator *navigator() const { return m_navigator; }

    // The error page for a location nothing matches; the default is RouterErrorPage.
    void setErrorPageBuilder(ErrorPageBuilder builder) { m_errorPage = std::move(builder); }
    QWidget *buildErrorScreen(const QString &title, const QString &message, QWidget *parent);

Q_SIGNALS:
    void locationChanged(const QString &location);

private:
    void show(const RouteMatch &match, bool loop);

    RouteTable m_table;
    SignedInProbe m_signedIn;
    QPointer<Navigator> m_navigator;
    ErrorPageBuilder m_errorPage;
    RouteMatch m_current;
    bool m_suspended = false;
};

} // namespace norvale
