#pragma once

#include "core/base/clock.h"
#include "core/presentation/app_routes.h"
#include "core/providers/provider_container.h"
#include "features/reports/application/cash_flow_controller.h"
#include "features/reports/presentation/statements/statement_page.h"
#include "features/reports/presentation/statements/statement_period_view.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace norvale {

// The cash flow statement of the controller's period for one shop, in the statements' frame: the
// operating and financing sections, the net change and the reconciliation with the drawer.
class CashFlowView : public StatementPeriodView {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("قائمة التدفقات النقدية");
    static inline const QString kFinancing = QStringLiteral("التدفقات من الأنشطة التمويلية");
    static inline const QString kDifference = QStringLiteral("فرق التسوية: ");

    struct Services {
        std::shared_ptr<CashFlowController> controller;
        QString shopId;
        std::shared_ptr<const Clock> clock;
    };

    explicit CashFlowView(Services services, QWidget *parent = nullptr);

    StatementCard *statementCard() const { return m_card; }
    // The net change banner; "positive" tells its colour.
    QFrame *netBanner() const { return m_netBanner; }
    // The reconciliation warning, or null when the difference is within 0.01.
    QLabel *warning() const { return m_warning; }

protected:
    Shown shown() const override;
    void setRange(Timestamp start, Timestamp end) override;
    void generate(Timestamp start, Timestamp end) override;
    void choosePeriod(int index) override;
    QWidget *buildStatement(QWidget *parent) override;

private:
    Services m_services;
    QPointer<StatementCard> m_card;
    QPointer<QFrame> m_netBanner;
    QPointer<QLabel> m_warning;
};

// The cash flow statement for owners and managers, behind the shop, role and accounting gates,
// over a fresh controller of the container's for the current shop.
class CashFlowScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kRefused =
        QStringLiteral("غير مصرح لك بعرض قائمة التدفقات النقدية. هذا التقرير متاح للمدير وصاحب العمل فقط.");

    CashFlowScreen(ProviderContainer &container, AppAccess access, QWidget *parent = nullptr);

    StatementGates *gates() const { return m_gates; }
    CashFlowView *view() const { return m_view; }

private:
    ProviderContainer &m_container;
    StatementGates *m_gates;
    QPointer<CashFlowView> m_view;
};

} // namespace norvale
