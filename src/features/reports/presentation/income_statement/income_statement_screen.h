#pragma once

#include "core/base/clock.h"
#include "core/presentation/app_routes.h"
#include "core/providers/provider_container.h"
#include "features/reports/application/income_statement_controller.h"
#include "features/reports/presentation/statements/statement_page.h"
#include "features/reports/presentation/statements/statement_period_view.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace norvale {

// The income statement of the controller's period for one shop, in the statements' frame: the
// statement card with its net-profit band.
class IncomeStatementView : public StatementPeriodView {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("قائمة الدخل");
    static inline const QString kNoExpenses = QStringLiteral("ما في مصاريف");

    struct Services {
        std::shared_ptr<IncomeStatementController> controller;
        QString shopId;
        std::shared_ptr<const Clock> clock;
    };

    explicit IncomeStatementView(Services services, QWidget *parent = nullptr);

    // Null unless a statement is shown.
    StatementCard *statementCard() const { return m_card; }
    // The net-profit band of the shown statement, or null; "positive" tells its colour.
    QFrame *netBand() const { return m_netBand; }

protected:
    Shown shown() const override;
    void setRange(Timestamp start, Timestamp end) override;
    void generate(Timestamp start, Timestamp end) override;
    void choosePeriod(int index) override;
    QWidget *buildStatement(QWidget *parent) override;

private:
    Services m_services;
    QPointer<StatementCard> m_card;
    QPointer<QFrame> m_netBand;
};

// The owner's income statement, behind the shop, role and accounting gates, over a fresh
// controller of the container's for the current shop.
class IncomeStatementScreen : public QWidget {
    Q_OBJECT
public:
    IncomeStatementScreen(ProviderContainer &container, AppAccess access, QWidget *parent = nullptr);

    StatementGates *gates() const { return m_gates; }
    // The view while every gate lets it show, else null.
    IncomeStatementView *view() const { return m_view; }

private:
    ProviderContainer &m_container;
    StatementGates *m_gates;
    QPointer<IncomeStatementView> m_view;
};

} // namespace norvale
