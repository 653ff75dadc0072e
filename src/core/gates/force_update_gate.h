#pragma once

#include "core/gates/blocking_update_scaffold.h"
#include "core/gates/update_banner.h"
#include "core/shell/force_update_service.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;
class QVBoxLayout;

namespace norvale {

class UrlOpener;

// Wraps the whole application. It starts the forced-update check as soon as it is made (the
// root view makes it once, at start) and shows the application unchanged until the answer
// comes: below the minimum version the blocking page replaces everything; below the recommended
// one a banner stands above the application until the user dismisses it for this run.
// The application widget is created once by the caller and never rebuilt here: the gate only
// reparents it, hides it behind the blocking page, or puts the banner above it.
class ForceUpdateGate : public QWidget {
    Q_OBJECT
public:
    enum class Showing { application, banner, blocking };

    ForceUpdateGate(QWidget *child, ForceUpdateService &service, UrlOpener &opener, QWidget *parent = nullptr);
    ~ForceUpdateGate() override;

    const ForceUpdateStatus &status() const { return m_status; }
    bool hasAnswer() const { return m_answered; }
    bool isDismissed() const { return m_dismissed; }
    Showing showing() const;

    QWidget *child() const { return m_child; }
    UpdateBanner *banner() const { return m_banner; }
    BlockingUpdateScaffold *blockingPage() const { return m_blocking; }

    // Told true while the blocking page stands in place of the application, false when it is
    // back; called at once with the current state.
    void setCoverListener(std::function<void(bool covered)> listener);

Q_SIGNALS:
    // The check answered and the gate shows what the answer asks for.
    void statusApplied();

private:
    static QCoro::Task<void> _run(QPointer<ForceUpdateGate> gate, ForceUpdateService &service);
    void _openStore();
    void applyStatus(const ForceUpdateStatus &status);
    void dismiss();
    void rebuild();

    UrlOpener &m_opener;
    QPointer<QWidget> m_child;
    ForceUpdateStatus m_status;
    bool m_answered = false;
    bool m_dismissed = false;
    std::function<void(bool)> m_coverListener;
    QStackedLayout *m_stack;
    QWidget *m_appPage;
    QVBoxLayout *m_appColumn;
    QPointer<UpdateBanner> m_banner;
    QPointer<BlockingUpdateScaffold> m_blocking;
};

} // namespace norvale
