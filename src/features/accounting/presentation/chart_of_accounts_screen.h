#pragma once

#include "core/presentation/app_routes.h"
#include "core/providers/provider_container.h"
#include "features/accounting/presentation/chart_of_accounts_view.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace norvale {

class AccountingRepository;
class RoleGuard;

// The owner's chart of accounts, behind the owner guard and the accounting module's gate, loaded
// once it is on screen from the container's accounting repository for the current shop. A load
// that fails shows the error view with its retry, never the default chart as the shop's.
class ChartOfAccountsScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kOff = QStringLiteral("هذه الميزة غير مفعّلة لمتجرك");

    ChartOfAccountsScreen(ProviderContainer &container, AppAccess access, QWidget *parent = nullptr);

    RoleGuard *guard() const { return m_guard; }
    // The view while the guard and the gate let it show, else null.
    ChartOfAccountsView *view() const { return m_view; }
    // Reads the chart again (the error view's retry).
    void load();

private:
    QWidget *buildGated(QWidget *parent);

    ProviderContainer &m_container;
    AppAccess m_access;
    RoleGuard *m_guard;
    QPointer<ChartOfAccountsView> m_view;
    std::shared_ptr<AccountingRepository> m_repository;
};

} // namespace norvale
