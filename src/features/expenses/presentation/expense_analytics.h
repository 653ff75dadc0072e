#pragma once

#include "core/base/timestamp.h"
#include "core/providers/provider_container.h"
#include "features/expenses/data/expense_repository.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLayout;
class QVBoxLayout;

namespace norvale {

class CurrentShopSource;
class MonthlyExpenseChart;

// The analytics tab of the expenses screen: the period's expenses by category, and the month
// totals of the current Iraq calendar year as bars, each in its own card. It only reads; each card
// shows its own loading, failure and empty states.
class ExpenseAnalytics : public QWidget {
    Q_OBJECT
public:
    static inline const QString kFailure = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kNoPeriodData = QStringLiteral("ما في بيانات مصروفات لهذه الفترة");
    static inline const QString kNoMonthData = QStringLiteral("ما في بيانات شهرية");

    // One row of the category card: the label, the amount with its share, the bar's fill (0 to 1).
    struct CategoryRow {
        QString label;
        QString amount;
        double share = 0;
    };

    ExpenseAnalytics(ProviderContainer &container, CurrentShopSource *shop, QString shopId, Timestamp startDate,
                     Timestamp endDate, QWidget *parent = nullptr);

    bool isCategoryLoading() const { return m_categoryLoading; }
    bool isMonthlyLoading() const { return m_monthlyLoading; }
    // The category card's text line: the total, the empty text or the failure text.
    QString categoryMessage() const { return m_categoryMessage; }
    QList<CategoryRow> categoryRows() const { return m_categoryRows; }
    QString monthlyMessage() const { return m_monthlyMessage; }
    // The bars, once the monthly totals are in and not empty.
    MonthlyExpenseChart *chart() const { return m_chart; }
    int year() const { return m_year; }

    // A share as the rows print it: one decimal and "%"; nothing to share out reads "0.0%".
    static QString shareText(double value, double total);
    static double share(double value, double total);

    // The two cards over a provider's outcome.
    void _buildCategoryBreakdown(const std::optional<ExpenseRepository::CategoryTotals> &totals);
    void _buildMonthlyTrends(const std::optional<ExpenseRepository::MonthTotals> &totals);

Q_SIGNALS:
    void loaded();

private:
    static QCoro::Task<void> load(QPointer<ExpenseAnalytics> self);
    QWidget *card(const QString &title, QVBoxLayout *&body);
    static void clear(QLayout *layout);

    ProviderContainer &m_container;
    QPointer<CurrentShopSource> m_shop;
    QString m_shopId;
    Timestamp m_start;
    Timestamp m_end;
    int m_year = 0;
    QVBoxLayout *m_categoryBody = nullptr;
    QVBoxLayout *m_monthlyBody = nullptr;
    bool m_categoryLoading = true;
    bool m_monthlyLoading = true;
    QString m_categoryMessage;
    QString m_monthlyMessage;
    QList<CategoryRow> m_categoryRows;
    MonthlyExpenseChart *m_chart = nullptr;
};

} // namespace norvale
