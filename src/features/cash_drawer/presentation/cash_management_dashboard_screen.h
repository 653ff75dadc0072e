#pragma once

#include "core/presentation/app_routes.h"
#include "features/cash_drawer/domain/cash_drawer_session.h"
#include "features/cash_drawer/presentation/dashboard_summary_tab.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace norvale {

class CashDrawerController;
class CurrentSessionStream;
class ProviderContainer;

// The cash drawer's screen: a spinner while the open session is looked for, an error page when
// it can't be, the closed view offering to open a session, or the open session's dashboard with
// its close button. Opening and closing are for an owner or a manager: while the role is not
// known (the employee record loading, or its lookup failed) neither is offered.
class CashManagementDashboardScreen final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kKey = QStringLiteral("cash_management");
    static inline const QString kDrawerLabel = QStringLiteral("الصندوق");
    static inline const QString kKind = QStringLiteral("CashManagementDashboardScreen");

    enum class View { loading, error, closed, open };

    CashManagementDashboardScreen(ProviderContainer &container, AppAccess access, QWidget *parent = nullptr);
    ~CashManagementDashboardScreen() override;

    View view() const { return m_view; }
    bool mayManageDrawer() const;
    QPushButton *openButton() const { return m_openButton; }
    DashboardSummaryTab *summaryTab() const { return m_tab; }
    QWidget *syncingPill() const { return m_pill; }
    QLabel *titleLabel() const;

    void _openCashDrawerDialog();
    void _showCloseCashDrawerDialog(const CashDrawerSession &session);

private:
    void refresh();
    QWidget *buildClosedView();
    QWidget *buildOpenView();
    QWidget *appBar(const QString &title, QLabel *&label);

    ProviderContainer &m_container;
    AppAccess m_access;
    std::shared_ptr<CurrentSessionStream> m_session;
    std::shared_ptr<CashDrawerController> m_controller;
    QStackedLayout *m_stack;
    QWidget *m_loadingPage;
    QWidget *m_errorPage;
    QWidget *m_closedPage;
    QWidget *m_openPage;
    QLabel *m_closedTitle = nullptr;
    QLabel *m_openTitle = nullptr;
    QPushButton *m_openButton = nullptr;
    QWidget *m_tabHolder = nullptr;
    QPointer<DashboardSummaryTab> m_tab;
    bool m_tabCanClose = false;
    QWidget *m_pill = nullptr;
    View m_view = View::loading;
};

} // namespace norvale
