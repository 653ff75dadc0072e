#pragma once

#include "core/presentation/app_routes.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace norvale {

class CloudAuth;
class Navigator;
class Router;

// What the root view is built from beside the sign-in client.
struct NorvaleAppDeps {
    AppPages pages;
    AppAccess access;
    // Asks the assistant to open; Ctrl+/ and Meta+/ call it. Empty: only the window's own signal.
    std::function<void()> openAssistant;
    // Gates laid around the router's output, each given the content to wrap and returning its
    // own widget: the forced-update gate outside, the legal-acceptance gate inside it. Empty:
    // no gate. A gate calls `cover` with true while its own page stands in place of the
    // application, and with false when the application is back: meanwhile no page is built.
    using Gate = std::function<QWidget *(QWidget *content, std::function<void(bool covered)> cover)>;
    Gate forceUpdateGate;
    Gate legalAcceptanceGate;
};

// The root view: Arabic, right to left, the responsive light theme, the router's pages in one
// navigator, the gates around them, and Ctrl+/ or Meta+/ to open the assistant from any page.
// The router follows the sign-in state: a sign-out leaves any page that needs an account.
class NorvaleApp : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Norvale | نورفيل");

    NorvaleApp(CloudAuth &auth, NorvaleAppDeps deps, QWidget *parent = nullptr);
    ~NorvaleApp() override;

    Router *router() const { return m_router; }
    Navigator *navigator() const { return m_navigator; }

Q_SIGNALS:
    // Ctrl+/ or Meta+/, after the request went to the assistant.
    void assistantOpenRequested();

private:
    void setCovered(int gate, bool covered);

    QPointer<CloudAuth> m_auth;
    bool m_covered[2] = {false, false};
    Navigator *m_navigator;
    Router *m_router;
};

} // namespace norvale
