#pragma once

#include "shared/features/access_rules.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedLayout;

namespace norvale {

class UnauthorizedScreen;
class UnifiedLoading;

// Shows a screen only to people whose role is in the allowed list, and decides again whenever the
// employee record, the signed-in account or the shop changes. The screen is built the first time
// access is granted and torn down when it is withdrawn, so a refused user never has it in memory.
class RoleGuard : public QWidget {
    Q_OBJECT
public:
    using ScreenFactory = std::function<QWidget *(QWidget *parent)>;

    RoleGuard(CurrentEmployeeSource *employee, SignedInAccountSource *account, CurrentShopSource *shop,
              QList<EmployeeRole> allowed, ScreenFactory screen, QWidget *parent = nullptr);

    AccessDecision decision() const { return m_decision; }
    // The guarded screen while access is granted, else null.
    QWidget *screen() const { return m_screen; }
    UnauthorizedScreen *unauthorizedScreen() const { return m_refused; }

Q_SIGNALS:
    // "رجوع" on the refusal page: the navigation goes back when there is a page to go back to.
    void backRequested();

private:
    void refresh();

    QPointer<CurrentEmployeeSource> m_employee;
    QPointer<SignedInAccountSource> m_account;
    QPointer<CurrentShopSource> m_shop;
    QList<EmployeeRole> m_allowed;
    ScreenFactory m_factory;
    QStackedLayout *m_stack;
    UnifiedLoading *m_loading;
    UnauthorizedScreen *m_refused;
    QPointer<QWidget> m_screen;
    AccessDecision m_decision = AccessDecision::wait;
};

} // namespace norvale
