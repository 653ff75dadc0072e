#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/providers/provider_container.h"
#include "features/expenses/domain/expense_record.h"
#include "features/reports/application/report_load_sequence.h"
#include "features/reports/domain/report_date_range.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace norvale {

class ColoredReportBar;
class CurrentShopSource;
class FriendlyEmptyState;
class ReportQuickRangeChips;

// Where a period's operating money went: the shop's expenses of the period by category, largest
// first, each with its share of the total. Payments to suppliers booked as expenses of the type
// `purchasePayment` are purchases, not running costs, and stay out.
class ExpenseBreakdownScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("المصاريف حسب الفئة");
    static inline const QString kError = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kEmptyTitle = QStringLiteral("ما في مصاريف");
    static inline const QString kEmptyMessage = QStringLiteral("ما سُجلت أي مصاريف في هذه الفترة");
    static inline const QString kTotalLabel = QStringLiteral("إجمالي المصاريف التشغيلية");
    static inline const QColor kOrange = QColor(0xFF, 0x6F, 0x00);

    using ExpensesRead =
        std::function<QCoro::Task<QList<ExpenseRecord>>(QString shopId, Timestamp start, Timestamp end)>;

    // The category lines of a list of expenses: labels in the order of their first expense,
    // then by amount, largest first (equal amounts keep that order).
    struct Breakdown {
        QList<std::pair<QString, double>> categories;
        double total = 0;
    };
    static Breakdown breakdownOf(const QList<ExpenseRecord> &expenses);
    // The share of `amount` in `total` as shown: "75.0%"; 0.0% when the total is not above 0.
    static double shareOf(double amount, double total);
    static QString shareText(double amount, double total);

    ExpenseBreakdownScreen(ProviderContainer &container, CurrentShopSource *shop, QWidget *parent = nullptr);
    ExpenseBreakdownScreen(ExpensesRead read, CurrentShopSource *shop, std::shared_ptr<const Clock> clock,
                           QWidget *parent = nullptr);

    enum class Content { loading, error, empty, list };
    Content content() const { return m_content; }

    QDateTime startDate() const { return m_startDate; }
    QDateTime endDate() const { return m_endDate; }
    ColoredReportBar *bar() const { return m_bar; }
    ReportQuickRangeChips *quickChips() const { return m_chips; }
    QWidget *errorPage() const { return m_errorPage; }
    FriendlyEmptyState *emptyState() const { return m_empty; }
    QLabel *periodChip() const { return m_periodChip; }
    QLabel *totalLabel() const { return m_total; }
    // The category lines as shown, top to bottom: {label, amount, share}.
    QList<QStringList> shownCategories() const { return m_shown; }

    // A range picked on the calendar: its first to its last Iraq day.
    void _pickDateRange();
    void pickRange(QDate first, QDate last);
    QCoro::Task<void> _loadData();

private:
    void showBreakdown(const Breakdown &breakdown);
    void setContent(Content content);

    ExpensesRead m_read;
    QPointer<CurrentShopSource> m_shop;
    std::shared_ptr<const Clock> m_clock;
    QDateTime m_startDate;
    QDateTime m_endDate;
    Breakdown m_breakdown;
    ReportLoadSequence m_loads;
    bool m_loadedOnce = false;
    Content m_content = Content::empty;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    ColoredReportBar *m_bar;
    ReportQuickRangeChips *m_chips;
    QStackedLayout *m_pages;
    QWidget *m_skeleton;
    QWidget *m_errorPage;
    FriendlyEmptyState *m_empty;
    QWidget *m_listPage;
    QLabel *m_periodChip;
    QLabel *m_total;
    QVBoxLayout *m_lines;
    QList<QStringList> m_shown;

public:
    ~ExpenseBreakdownScreen() override;
};

} // namespace norvale
