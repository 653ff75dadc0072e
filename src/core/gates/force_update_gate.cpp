/*
 * Keeps the application and a blocking update page in one stack and picks between them from the
 * answer of a single asynchronous check. The constructor shows the application and starts _run,
 * which awaits the service and hands the status to applyStatus. From there rebuild alone turns
 * m_status and m_dismissed into what is visible, and the buttons of the page and the banner lead
 * back through _openStore and dismiss.
 */
#include "core/gates/force_update_gate.h"

#include "core/base/async.h"
#include "core/gates/blocking_update_scaffold.h"
#include "core/gates/update_banner.h"
#include "core/shell/url_opener.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcForceUpdateGate, "norvale.forceupdategate")

namespace norvale {

ForceUpdateGate::ForceUpdateGate(QWidget *child, ForceUpdateService &service, UrlOpener &opener, QWidget *parent)
    : QWidget(parent), m_opener(opener), m_child(child), m_stack(new QStackedLayout(this)), m_appPage(new QWidget(this)),
      m_appColumn(new QVBoxLayout(m_appPage))
{
    setObjectName(u"forceUpdateGate"_s);
    setLayoutDirection(Qt::RightToLeft);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_appColumn->setContentsMargins(0, 0, 0, 0);
    m_appColumn->setSpacing(0);
    if (m_child)
        m_appColumn->addWidget(m_child, 1);
    // The banner and the application share this one page, so disabling m_appPage covers both and
    // the stack needs no page for the banner.
    m_stack->addWidget(m_appPage);
    m_stack->setCurrentWidget(m_appPage);

    // The answer may come after the gate is gone (the window closed while the read waited):
    // the check holds only a guarded pointer to it.
    startDetached(_run(QPointer<ForceUpdateGate>(this), service), u"forced update check"_s);
}

ForceUpdateGate::~ForceUpdateGate() = default;

// Static, with the guarded pointer taken by value, so nothing here touches the gate before the
// null test that follows the wait. The service is held by reference and must outlive the check.
QCoro::Task<void> ForceUpdateGate::_run(QPointer<ForceUpdateGate> gate, ForceUpdateService &service)
{
    const ForceUpdateStatus status = co_await service.check();
    if (!gate) {
        qCDebug(lcForceUpdateGate) << "update check answered after the gate was closed";
        co_return;
    }
    gate->applyStatus(status);
}

ForceUpdateGate::Showing ForceUpdateGate::showing() const
{
    // The blocking page stays in the stack once built, so its existence alone proves nothing: it
    // must also be the current page. It is tested first because a banner may still exist beneath
    // it.
    if (m_blocking && m_stack->currentWidget() == m_blocking)
        return Showing::blocking;
    return m_banner ? Showing::banner : Showing::application;
}

void ForceUpdateGate::applyStatus(const ForceUpdateStatus &status)
{
    m_status = status;
    m_answered = true;
    rebuild();
    Q_EMIT statusApplied();
}

void ForceUpdateGate::_openStore()
{
    const std::optional<LinkOpenResult> result = ForceUpdateService::_openStore(m_opener, m_status);
    if (!result)
        qCDebug(lcForceUpdateGate) << "no download page to open";
    else if (*result != LinkOpenResult::opened)
        qCDebug(lcForceUpdateGate) << "the download page did not open:" << static_cast<int>(*result);
}

void ForceUpdateGate::dismiss()
{
    m_dismissed = true;
    rebuild();
}

void ForceUpdateGate::setCoverListener(std::function<void(bool covered)> listener)
{
    m_coverListener = std::move(listener);
    if (m_coverListener)
        m_coverListener(showing() == Showing::blocking);
}

void ForceUpdateGate::rebuild()
{
    // Runs on every exit, including the early return, and only after the stack has been switched,
    // so showing() gives the listener the final state.
    const auto tellCover = qScopeGuard([this] {
        if (m_coverListener)
            m_coverListener(showing() == Showing::blocking);
    });
    if (m_status.severity == UpdateSeverity::required) {
        if (!m_blocking) {
            m_blocking = new BlockingUpdateScaffold(m_status, [this] { _openStore(); }, this);
            m_stack->addWidget(m_blocking);
        }
        m_stack->setCurrentWidget(m_blocking);
        // Hidden and disabled, the application beneath takes no keys, clicks or shortcuts.
        m_appPage->setEnabled(false);
        m_blocking->setFocus(Qt::OtherFocusReason);
        return;
    }

    // A recommended status gives true at first; after dismiss() the same status gives false, and
    // the branch below takes the banner away.
    const bool wantBanner = m_status.severity == UpdateSeverity::recommended && !m_dismissed;
    if (wantBanner && !m_banner) {
        m_banner = new UpdateBanner(m_status.message, m_appPage);
        connect(m_banner, &UpdateBanner::updateRequested, this, &ForceUpdateGate::_openStore);
        connect(m_banner, &UpdateBanner::laterRequested, this, &ForceUpdateGate::dismiss);
        m_appColumn->insertWidget(0, m_banner);
    } else if (!wantBanner && m_banner) {
        // Called from the banner's own button: it goes once the click has been delivered.
        UpdateBanner *banner = m_banner;
        // Cleared before the deferred deletion, so showing() no longer reports a banner and a
        // later rebuild can make a new one.
        m_banner = nullptr;
        m_appColumn->removeWidget(banner);
        banner->hide();
        banner->deleteLater();
    }
    m_appPage->setEnabled(true);
    m_stack->setCurrentWidget(m_appPage);
}

} // namespace norvale
