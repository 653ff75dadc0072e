#include "core/gates/legal_acceptance_gate.h"

#include "core/base/async.h"
#include "core/cloud/cloud_auth.h"
#include "core/gates/acceptance_screen.h"
#include "core/shell/legal_acceptance_service.h"
#include "shared/utils/error_mapper.h"
#include "shared/widgets/app_toast.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QStackedLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcLegalGate, "norvale.legalgate")

namespace norvale {

LegalAcceptanceGate::LegalAcceptanceGate(QWidget *child, LegalAcceptanceService &service, CloudAuth &auth,
                                         OpenLegalPage openLegalPage, QString supportEmail, QWidget *parent)
    : QWidget(parent), m_service(service), m_auth(&auth), m_openLegalPage(std::move(openLegalPage)),
      m_supportEmail(std::move(supportEmail)), m_child(child), m_stack(new QStackedLayout(this))
{
    setObjectName(u"legalAcceptanceGate"_s);
    setLayoutDirection(Qt::RightToLeft);
    m_stack->setContentsMargins(0, 0, 0, 0);
    if (m_child) {
        m_stack->addWidget(m_child);
        m_stack->setCurrentWidget(m_child);
    }
    // An acceptance recorded elsewhere (the registration records the one its check box gave)
    // answers the question for that account: it is never asked a second time.
    connect(&m_service, &LegalAcceptanceService::acceptanceRecorded, this, &LegalAcceptanceGate::onAcceptanceRecorded);
    connect(&m_service, &LegalAcceptanceService::acceptanceFailed, this, &LegalAcceptanceGate::onAcceptanceFailed);
    _refresh();
    // Delivers the current account at once, then every change, for as long as the gate lives.
    auth.subscribeAuthState(this, [this](const std::optional<CloudUser> &user) {
        onAuthState(user ? std::optional<QString>(user->uid) : std::nullopt);
    });
}

LegalAcceptanceGate::~LegalAcceptanceGate() = default;

LegalAcceptanceGate::Showing LegalAcceptanceGate::showing() const
{
    return m_screen && m_stack->currentWidget() == m_screen ? Showing::acceptance : Showing::application;
}

void LegalAcceptanceGate::onAuthState(const std::optional<QString> &uid)
{
    if (uid == m_lastUserId)
        return;
    m_lastUserId = uid;
    _refresh();
}

void LegalAcceptanceGate::onAcceptanceRecorded(const QString &uid)
{
    if (!m_lastUserId || *m_lastUserId != uid)
        return;
    // A check still under way may have read the document before the write: its answer is stale.
    if (m_loading)
        ++m_generation;
    m_waitingOnRecord = false;
    m_loading = false;
    m_needsAcceptance = false;
    rebuild();
    Q_EMIT refreshed();
}

void LegalAcceptanceGate::onAcceptanceFailed(const QString &uid)
{
    // Only a check that waited on this write is answered here: the account had not accepted, and
    // the write did not change that. The acceptance screen's own failure is told by its snack
    // bar, and the screen stays.
    if (!m_loading || !m_waitingOnRecord || !m_lastUserId || *m_lastUserId != uid)
        return;
    m_waitingOnRecord = false;
    m_loading = false;
    m_needsAcceptance = true;
    rebuild();
    Q_EMIT refreshed();
}

void LegalAcceptanceGate::_refresh()
{
    m_loading = true;
    rebuild();
    startDetached(runRefresh(QPointer<LegalAcceptanceGate>(this), m_service, ++m_generation),
                  u"legal acceptance check"_s);
}

QCoro::Task<void> LegalAcceptanceGate::runRefresh(QPointer<LegalAcceptanceGate> gate, LegalAcceptanceService &service,
                                                  quint64 generation)
{
    const LegalAcceptanceStatus status = co_await service.currentStatus();
    if (!gate)
        co_return;
    // Only the newest check decides: an older one may be about the account signed in before.
    if (generation != gate->m_generation) {
        qCDebug(lcLegalGate) << "dropped the answer of an older acceptance check";
        co_return;
    }
    // The acceptance of this account is being written (the registration's): its outcome answers.
    gate->m_waitingOnRecord = status.needsAcceptance && gate->m_lastUserId && service.isRecording(*gate->m_lastUserId);
    if (gate->m_waitingOnRecord) {
        qCDebug(lcLegalGate) << "the check waits for the acceptance being recorded";
        co_return;
    }
    gate->m_loading = false;
    gate->m_needsAcceptance = status.needsAcceptance;
    gate->rebuild();
    Q_EMIT gate->refreshed();
}

QCoro::Task<void> LegalAcceptanceGate::_accept()
{
    QPointer<LegalAcceptanceGate> self(this);
    LegalAcceptanceService &service = m_service;
    const quint64 generation = m_generation;
    std::exception_ptr failure;
    try {
        co_await service.recordAcceptance();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The account changed while the write was under way: its outcome says nothing about the
    // account signed in now, which has been checked on its own.
    if (generation != self->m_generation) {
        qCDebug(lcLegalGate) << "an acceptance finished after the account changed";
        co_return;
    }
    if (failure) {
        qCInfo(lcLegalGate).noquote() << "recording the acceptance failed:" << describeException(failure);
        showSnackBar(self, ErrorMapper::getFriendlyMessage(failure), ToastKind::error);
        co_return;
    }
    self->m_needsAcceptance = false;
    self->rebuild();
}

void LegalAcceptanceGate::setCoverListener(std::function<void(bool covered)> listener)
{
    m_coverListener = std::move(listener);
    if (m_coverListener)
        m_coverListener(showing() == Showing::acceptance);
}

void LegalAcceptanceGate::rebuild()
{
    const bool showScreen = !m_loading && m_needsAcceptance;
    const auto tellCover = qScopeGuard([this, showScreen] {
        if (m_coverListener)
            m_coverListener(showScreen);
    });
    if (showScreen) {
        if (!m_screen) {
            // A new screen each time it comes back, so the check box starts cleared again.
            QPointer<LegalAcceptanceGate> self(this);
            m_screen = new AcceptanceScreen(
                [self]() -> QCoro::Task<void> {
                    if (self)
                        co_await self->_accept();
                },
                m_openLegalPage,
                [self] {
                    if (self && self->m_auth)
                        startDetached(self->m_auth->signOut(), u"sign-out from the acceptance screen"_s);
                },
                m_supportEmail, this);
            m_stack->addWidget(m_screen);
        }
        m_stack->setCurrentWidget(m_screen);
        if (m_child)
            m_child->setEnabled(false);
        m_screen->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (m_child) {
        m_child->setEnabled(true);
        m_stack->setCurrentWidget(m_child);
    }
    if (m_screen) {
        // Possibly called from the screen's own button: it goes once the event is delivered.
        AcceptanceScreen *screen = m_screen;
        m_screen = nullptr;
        m_stack->removeWidget(screen);
        screen->hide();
        screen->deleteLater();
    }
}

} // namespace norvale
