#pragma once

#include "features/reports/domain/advanced_sales_report_state.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QToolButton;

namespace norvale {

class AdvancedSalesReportController;

// The advanced sales report's filter panel: the period, the comparison chip, "مسح الفلاتر", the
// five filter lists and the grouping switch. It holds no choice of its own: every control shows a
// field of the report's state and every change is one call of the controller's setter.
class SalesFilterPanel : public QFrame {
    Q_OBJECT
public:
    static inline const QString kClearFilters = QStringLiteral("مسح الفلاتر");
    static inline const QString kComparisonOn = QStringLiteral("مقارنة مفعلة");

    explicit SalesFilterPanel(AdvancedSalesReportController &controller, QWidget *parent = nullptr);

    // The period as shown: "May 1, 2026 - May 20, 2026".
    static QString periodText(const QDateTime &start, const QDateTime &end);
    // The grouping's label: "يوم" … "العميل".
    static QString groupByLabel(GroupByOption option);

    QLabel *periodLabel() const { return m_period; }
    QToolButton *comparisonChip() const { return m_comparison; }
    QToolButton *clearFiltersButton() const { return m_clear; }
    QComboBox *productList() const { return m_product; }
    QComboBox *clientList() const { return m_client; }
    QComboBox *categoryList() const { return m_category; }
    QComboBox *brandList() const { return m_brand; }
    QComboBox *paymentList() const { return m_payment; }
    QAbstractButton *groupButton(GroupByOption option) const;

private:
    struct Entry {
        QString text;
        QString value;  // empty: the first entry, which clears the filter
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    QComboBox *addList(const QString &label, const QString &icon, QWidget *row);
    void redraw();
    // Refills the list only when its entries changed, so a rebuild never closes an open list.
    static void fill(QComboBox *list, const QList<Entry> &entries, const std::optional<QString> &selected);

    QPointer<AdvancedSalesReportController> m_controller;
    QLabel *m_period = nullptr;
    QToolButton *m_comparison = nullptr;
    QToolButton *m_clear = nullptr;
    QComboBox *m_product = nullptr;
    QComboBox *m_client = nullptr;
    QComboBox *m_category = nullptr;
    QComboBox *m_brand = nullptr;
    QComboBox *m_payment = nullptr;
    QButtonGroup *m_groups = nullptr;
    QHash<int, QAbstractButton *> m_groupButtons;
};

} // namespace norvale
