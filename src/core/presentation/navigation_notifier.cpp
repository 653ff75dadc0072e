/*
 * Holds which screen the shell's body shows and under what title, and signals each replacement.
 * Navigating, going home and changing the home factory all pass through setState(), so listeners
 * have one signal to follow. A change of the signed-in account also leads home.
 */
#include "core/presentation/navigation_notifier.h"

#include "core/cloud/cloud_auth.h"
#include "core/config/cloud_providers.h"
#include "core/presentation/placeholder_screen.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNavigation, "norvale.navigation")

namespace norvale {

NavigationNotifier::NavigationNotifier(std::function<QWidget *(QWidget *)> home, QObject *parent)
    : QObject(parent), m_home(std::move(home))
{
    // With no factory given, home is a placeholder, so the home state can be built in any case.
    if (!m_home)
        m_home = [](QWidget *p) -> QWidget * { return new PlaceholderScreen(kHomeTitle, p, false); };
    m_state = homeState();
}

void NavigationNotifier::setHome(std::function<QWidget *(QWidget *)> home)
{
    if (!home)
        return;
    m_home = std::move(home);
    // The current state holds a copy of the old factory, so it is replaced when home is showing.
    if (isAtHome())
        setState(homeState());
}

NavigationState NavigationNotifier::homeState() const
{
    return {ScreenEntry{kHomeKind, m_home}, kHomeTitle};
}

void NavigationNotifier::navigate(ScreenEntry screen, const QString &title)
{
    setState(m_state.copyWith(std::move(screen), title));
}

void NavigationNotifier::goHome()
{
    setState(homeState());
}

void NavigationNotifier::setState(NavigationState state)
{
    m_state = std::move(state);
    // Emitted without comparing states: going home while at home makes listeners rebuild.
    Q_EMIT stateChanged();
}

void NavigationNotifier::watchAccount(CloudAuth &auth)
{
    // Only the first call subscribes; later ones are ignored.
    if (m_watching)
        return;
    m_watching = true;
    auth.subscribeAuthState(this, [this](const std::optional<CloudUser> &user) {
        std::optional<QString> id = user ? std::optional<QString>(user->uid) : std::nullopt;
        // A repeated report for the same uid changes nothing; signing out counts as a change,
        // since the id becomes empty.
        if (id != m_accountId) {
            m_accountId = id;
            if (!isAtHome()) {
                qCDebug(lcNavigation) << "account changed: back to the dashboard";
                goHome();
            }
        }
    });
}

const Provider<NavigationNotifier> navigationProvider{"navigationProvider", [](ProviderContainer &c) {
    auto notifier = std::make_shared<NavigationNotifier>();
    notifier->watchAccount(*c.read(firebaseAuthProvider));
    return notifier;
}};

} // namespace norvale
