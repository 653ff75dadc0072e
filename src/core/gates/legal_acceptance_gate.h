#pragma once

#include "core/gates/acceptance_screen.h"
#include "core/gates/legal_summaries.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace norvale {

class CloudAuth;
class LegalAcceptanceService;

// Wraps the application and, while the signed-in account has not accepted the current privacy
// policy and terms of use, shows the acceptance screen in its place. It checks when it is made
// and again on every change of the signed-in account (a sign-out in between counts, so signing
// back in as the same user checks again). While a check runs, and whenever no acceptance is
// needed, the application shows unchanged. The application widget is made once by the caller:
// the gate only hides it behind the acceptance screen, never rebuilds it.
class LegalAcceptanceGate : public QWidget {
    Q_OBJECT
public:
    enum class Showing { application, acceptance };
    using OpenLegalPage = std::function<void(bool privacy)>;

    // `openLegalPage` shows the full text of a document (true: the privacy policy, false: the
    // terms of use) above the acceptance screen.
    LegalAcceptanceGate(QWidget *child, LegalAcceptanceService &service, CloudAuth &auth, OpenLegalPage openLegalPage,
                        QString supportEmail = LegalSummaries::kDefaultSupportEmail, QWidget *parent = nullptr);
    ~LegalAcceptanceGate() override;

    bool isLoading() const { return m_loading; }
    bool needsAcceptance() const { return m_needsAcceptance; }
    const std::optional<QString> &lastSeenUserId() const { return m_lastUserId; }
    Showing showing() const;

    QWidget *child() const { return m_child; }
    AcceptanceScreen *acceptanceScreen() const { return m_screen; }

    // Told true while the acceptance screen stands in place of the application, false when it is
    // back; called at once with the current state.
    void setCoverListener(std::function<void(bool covered)> listener);

Q_SIGNALS:
    // A check answered and the gate shows what it asks for.
    void refreshed();

private:
    void _refresh();
    QCoro::Task<void> _accept();
    static QCoro::Task<void> runRefresh(QPointer<LegalAcceptanceGate> gate, LegalAcceptanceService &service,
                                        quint64 generation);
    void onAuthState(const std::optional<QString> &uid);
    void onAcceptanceRecorded(const QString &uid);
    void onAcceptanceFailed(const QString &uid);
    void rebuild();

    LegalAcceptanceService &m_service;
    QPointer<CloudAuth> m_auth;
    OpenLegalPage m_openLegalPage;
    QString m_supportEmail;
    QPointer<QWidget> m_child;
    bool m_loading = true;
    bool m_needsAcceptance = false;
    std::function<void(bool)> m_coverListener;
    std::optional<QString> m_lastUserId;
    quint64 m_generation = 0;
    bool m_waitingOnRecord = false;  // a check answered "asked" while the account's acceptance was being written
    QStackedLayout *m_stack;
    QPointer<AcceptanceScreen> m_screen;
};

} // namespace norvale
