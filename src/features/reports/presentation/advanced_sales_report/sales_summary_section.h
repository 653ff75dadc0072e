#pragma once

#include "features/reports/application/advanced_sales_report_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class CompactMetricCard;

// The advanced sales report's first tab: the headline figures of the filtered period, its first
// groups by amount, how the period's takings were paid, and the comparison card while the
// comparison is on. Everything is read from the controller at each change of its state.
class SalesSummarySection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTileWidth = 140;
    static constexpr int kGroupRows = 5;
    // The report's tab that lists the sales.
    static constexpr int kDetailsTab = 2;
    static inline const QString kSplitTitle = QStringLiteral("توزيع طرق الدفع");

    // One card of the payment split.
    struct SplitCard {
        QString label;  // "نقد", "آجل" or "كارد"
        double amount = 0;
        double share = 0;  // per cent of the shown cards' sum
        friend bool operator==(const SplitCard &, const SplitCard &) = default;
    };

    // `tabs` is the report's tab widget, which "عرض كل المجموعات" moves to its third tab; none
    // where the section stands alone (the signal still tells).
    explicit SalesSummarySection(AdvancedSalesReportController &controller, QTabWidget *tabs = nullptr,
                                 QWidget *parent = nullptr);

    // The split's cards, in their order, each only when its amount is above 0: "نقد" the cash part,
    // "آجل" the credit part, "كارد" every other part (card, transfer, anything else).
    static QList<SplitCard> _buildPaymentMethodsBreakdown(const PaymentSplit &split);
    // The groups in the order the card shows them: by amount, largest first, ties as first met.
    static QList<SaleGroupTotal> rankedGroups(QList<SaleGroupTotal> groups);

    QList<CompactMetricCard *> tiles() const;
    QWidget *groupsCard() const { return m_groupsCard; }
    QToolButton *showAllGroupsButton() const { return m_showAll; }
    QWidget *splitCard() const { return m_splitCard; }
    QWidget *comparisonCard() const { return m_comparisonCard; }

Q_SIGNALS:
    void showAllGroupsRequested();

private:
    void redraw();

    QPointer<AdvancedSalesReportController> m_controller;
    QPointer<QTabWidget> m_tabs;
    QWidget *m_tilesBox = nullptr;
    QWidget *m_groupsCard = nullptr;
    QLabel *m_groupsTitle = nullptr;
    QVBoxLayout *m_groupRows = nullptr;
    QToolButton *m_showAll = nullptr;
    QWidget *m_splitCard = nullptr;
    QWidget *m_splitRow = nullptr;
    QWidget *m_comparisonCard = nullptr;
};

} // namespace norvale
