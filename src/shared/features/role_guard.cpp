#include "shared/features/role_guard.h"

#include "shared/features/unauthorized_screen.h"
#include "shared/widgets/unified_loading.h"

#include <QLoggingCategory>
#include <QStackedLayout>

Q_LOGGING_CATEGORY(lcRoleGuard, "norvale.features.roleguard")

namespace norvale {

RoleGuard::RoleGuard(CurrentEmployeeSource *employee, SignedInAccountSource *account, CurrentShopSource *shop,
                     QList<EmployeeRole> allowed, ScreenFactory screen, QWidget *parent)
    : QWidget(parent), m_employee(employee), m_account(account), m_shop(shop), m_allowed(std::move(allowed)),
      m_factory(std::move(screen)), m_stack(new QStackedLayout(this)), m_loading(new UnifiedLoading(this)),
      m_refused(new UnauthorizedScreen(this))
{
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_refused);
    connect(m_refused, &UnauthorizedScreen::backRequested, this, &RoleGuard::backRequested);
    if (m_employee)
        connect(m_employee, &CurrentEmployeeSource::employeeStateChanged, this, &RoleGuard::refresh);
    if (m_account)
        connect(m_account, &SignedInAccountSource::accountChanged, this, &RoleGuard::refresh);
    if (m_shop)
        connect(m_shop, &CurrentShopSource::shopStateChanged, this, &RoleGuard::refresh);
    refresh();
}

void RoleGuard::refresh()
{
    // A missing source is treated as unknown: the least rights.
    const EmployeeState employee = m_employee ? m_employee->employeeState() : EmployeeState::failed();
    const std::optional<QString> account = m_account ? m_account->accountId() : std::nullopt;
    const ShopState shop = m_shop ? m_shop->shopState() : ShopState::loading();
    m_decision = decideAccess(m_allowed, employee, account, shop);

    switch (m_decision) {
    case AccessDecision::wait:
        m_stack->setCurrentWidget(m_loading);
        break;
    case AccessDecision::refuse:
        m_stack->setCurrentWidget(m_refused);
        break;
    case AccessDecision::allow:
        if (!m_screen && m_factory) {
            m_screen = m_factory(this);
            if (m_screen)
                m_stack->addWidget(m_screen);
        }
        if (m_screen)
            m_stack->setCurrentWidget(m_screen);
        break;
    }
    if (m_decision != AccessDecision::allow && m_screen) {
        m_stack->removeWidget(m_screen);
        m_screen->deleteLater();
        m_screen = nullptr;
    }
    qCDebug(lcRoleGuard) << "decision" << static_cast<int>(m_decision);
}

} // namespace norvale
