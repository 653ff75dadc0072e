#pragma once

#include "core/base/clock.h"
#include "core/presentation/app_routes.h"
#include "core/providers/provider_container.h"
#include "features/reports/application/income_statement_controller.h"
#include "features/reports/domain/report_date_range.h"
#include "features/reports/presentation/statements/statement_page.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <memory>

class QStackedLayout;
class QVBoxLayout;

namespace norvale {

class ReportQuickRangeChips;

// The income statement of the controller's period for one shop: the range chips, the period
// card, and the statement card (or the empty card before one is computed); the skeleton while
// it computes, the error view with its retry when it failed.
class IncomeStatementView : public QWidget {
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

    // Computes the statement of the state's period.
    void reload();
    // A range picked on the calendar, first to last day.
    void pickRange(QDate first, QDate last);
    void openPicker();

    enum class Content { skeleton, error, empty, statement };
    Content content() const { return m_content; }
    ReportQuickRangeChips *chips() const { return m_chips; }
    StatementPeriodCard *periodCard() const { return m_period; }
    // Null unless a statement is shown.
    StatementCard *statementCard() const { return m_card; }
    // The net-profit band of the shown statement, or null; "positive" tells its colour.
    QFrame *netBand() const { return m_netBand; }
    QWidget *errorPage() const { return m_errorPage; }

private:
    void redraw();
    void chooseChip(int index);
    void fillStatement(const IncomeStatementData &data);

    Services m_services;
    ReportQuickRange m_preset = ReportQuickRange::thisMonth;
    Content m_content = Content::empty;
    QStackedLayout *m_pages;
    QWidget *m_skeleton;
    QWidget *m_errorPage;
    QVBoxLayout *m_errorColumn;
    QWidget *m_contentPage;
    ReportQuickRangeChips *m_chips;
    StatementPeriodCard *m_period;
    QVBoxLayout *m_body;
    QPointer<QWidget> m_bodyWidget;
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
