/*
 * Wraps a report screen in a role check for owners and managers, and routes the check's back
 * request to the navigator, the caller or the window.
 */
#include "features/reports/presentation/hub/report_screens.h"

#include "core/routing/navigator.h"
#include "shared/features/role_guard.h"

namespace norvale {

RoleGuard *guardedReportScreen(const ReportAccess &access, ReportScreenFactory screen, QWidget *parent,
                               std::function<void()> back)
{
    auto *guard = new RoleGuard(access.employee, access.account, access.shop,
                                {EmployeeRole::owner, EmployeeRole::manager}, std::move(screen), parent);
    QObject::connect(guard, &RoleGuard::backRequested, guard, [guard, back] {
        Navigator *navigator = Navigator::enclosing(guard);
        // Pops only when the guard itself is the top page; nested inside another page, a pop would
        // close that page instead.
        if (navigator && navigator->canPop() && navigator->topPage() == guard) {
            navigator->pop();
            return;
        }
        if (back)
            back();
        else if (guard->isWindow())
            guard->close();
    });
    return guard;
}

} // namespace norvale
