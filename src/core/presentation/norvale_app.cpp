#include "core/presentation/norvale_app.h"

#include "core/cloud/cloud_auth.h"
#include "core/presentation/backspace_navigation_wrapper.h"
#include "core/routing/navigator.h"
#include "core/routing/router.h"
#include "core/routing/router_error_page.h"
#include "shared/theme/pos_theme.h"

#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

NorvaleApp::NorvaleApp(CloudAuth &auth, NorvaleAppDeps deps, QWidget *parent)
    : QWidget(parent), m_auth(&auth), m_navigator(new Navigator)
{
    setObjectName(u"norvaleApp"_s);
    setWindowTitle(kTitle);
    setLayoutDirection(Qt::RightToLeft);
    setLocale(QLocale(QLocale::Arabic, QLocale::Iraq));
    POSTheme::applyTo(this, POSTheme::responsiveLightTheme(this));

    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_Slash), QKeySequence(Qt::META | Qt::Key_Slash)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(true);
        connect(shortcut, &QShortcut::activated, this, [this, open = deps.openAssistant] {
            if (open)
                open();
            Q_EMIT assistantOpenRequested();
        });
    }

    // Backspace goes back in the router's navigator from whatever page holds the focus, unless a
    // text field takes it.
    new BackspaceNavigationWrapper(m_navigator);

    QPointer<CloudAuth> authRef(&auth);
    // Pages are built only after the router exists, so the error pages can send the user home.
    auto errorPage = [this](const QString &title, QWidget *p) -> QWidget * {
        return m_router->buildErrorScreen(title, QString(), p);
    };
    const auto goHome = [this] { m_router->go(u"/"_s); };
    m_router = new Router(buildAppRoutes(deps.pages, deps.access, errorPage, goHome),
                          [authRef] { return authRef && authRef->currentUser().has_value(); }, m_navigator, this);

    QWidget *content = m_navigator;
    const auto cover = [self = QPointer<NorvaleApp>(this)](int gate) {
        return [self, gate](bool covered) {
            if (self)
                self->setCovered(gate, covered);
        };
    };
    if (deps.legalAcceptanceGate)
        content = deps.legalAcceptanceGate(content, cover(0));
    if (deps.forceUpdateGate)
        content = deps.forceUpdateGate(content, cover(1));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content);

    // Called with the current state at once (which shows the first page), then on every change.
    auth.subscribeAuthState(this, [this](const std::optional<CloudUser> &) { m_router->refresh(); });
}

NorvaleApp::~NorvaleApp() = default;

void NorvaleApp::setCovered(int gate, bool covered)
{
    m_covered[gate] = covered;
    m_router->setSuspended(m_covered[0] || m_covered[1]);
}

} // namespace norvale
