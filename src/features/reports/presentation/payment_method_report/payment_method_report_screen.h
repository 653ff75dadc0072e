#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/report_load_sequence.h"
#include "features/reports/domain/report_date_range.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace norvale {

class ColoredReportBar;
class CurrentShopSource;
class ErrorMessageWidget;
class FriendlyEmptyState;
class ReportDataNotice;
class ReportQuickRangeChips;

// How a period's takings were paid: the revenue and the number of sales, then one card per way of
// paying with its amount, its count and its share. The buckets are the parts of the one payment
// split every report takes (a sale's due amount is its credit part, change handed back is no
// takings), so they add up to the revenue and each matches the daily summary of the same days.
class PaymentMethodReportScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("طرق الدفع");
    static inline const QString kFallbackError = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kEmptyTitle = QStringLiteral("ما في مبيعات");
    static inline const QString kEmptyMessage = QStringLiteral("ما سُجلت أي مبيعات في هذه الفترة");
    static inline const QString kRevenueLabel = QStringLiteral("إجمالي الإيرادات");
    static inline const QString kInvoicesLabel = QStringLiteral("عدد الفواتير");
    static inline const QString kCash = QStringLiteral("نقد");
    static inline const QString kCard = QStringLiteral("بطاقة");
    static inline const QString kCredit = QStringLiteral("آجل");
    static inline const QString kElectronic = QStringLiteral("إلكتروني");
    static inline const QString kUnknown = QStringLiteral("غير محدد");

    using PeriodRead = std::function<QCoro::Task<SalesPeriodData>(QString shopId, QDateTime start, QDateTime end)>;
    struct Sources {
        PeriodRead period;
        // The shop's dollar rate now, for orders that stored none.
        std::function<double()> currentRate;
        std::shared_ptr<const Clock> clock;
    };

    // One bucket: its amount in dinars and the payments that took a share of it.
    struct MethodStats {
        double total = 0;
        int count = 0;

        friend bool operator==(const MethodStats &, const MethodStats &) = default;
    };

    // The buckets of a period, largest total first (equal totals in the order first met).
    struct Figures {
        QList<std::pair<QString, MethodStats>> stats;
        double grandTotal = 0;
        int invoiceCount = 0;
    };
    // Every sale and every delivered order of the period, whatever its total, counts once.
    static Figures figuresOf(const SalesPeriodData &period, double currentRate);

    // The bucket of a payment method text as the entries store it ("cash_on_delivery", "visa",
    // "fib" …): the label of its payment split kind.
    static QString _bucketFor(const QString &method);
    // The label of a payment split kind; a kind no rule knows is its own bucket, under its text.
    static QString _localizeMethod(const QString &kind);
    // The share of a bucket as shown: one decimal, 0 when the revenue is not above 0.
    static double shareOf(double total, double grandTotal);

    PaymentMethodReportScreen(ProviderContainer &container, CurrentShopSource *shop, QWidget *parent = nullptr);
    PaymentMethodReportScreen(Sources sources, CurrentShopSource *shop, QWidget *parent = nullptr);
    ~PaymentMethodReportScreen() override;

    enum class Content { loading, error, empty, list };
    Content content() const { return m_content; }

    bool isLoading() const { return m_loads.isLoading(); }
    // The last load's failure, shown with its retry.
    const std::optional<QString> &error() const { return m_error; }
    QDateTime startDate() const { return m_startDate; }
    QDateTime endDate() const { return m_endDate; }
    ReportQuickRange selectedRange() const { return m_selectedRange; }
    const QList<std::pair<QString, MethodStats>> &stats() const { return m_stats; }
    double grandTotal() const { return m_grandTotal; }
    int invoiceCount() const { return m_invoiceCount; }

    ColoredReportBar *bar() const { return m_bar; }
    ReportQuickRangeChips *quickChips() const { return m_chips; }
    ErrorMessageWidget *errorView() const { return m_errorView; }
    FriendlyEmptyState *emptyState() const { return m_empty; }
    QLabel *periodChip() const { return m_periodChip; }
    QLabel *revenueLabel() const { return m_revenue; }
    QLabel *invoicesLabel() const { return m_invoices; }
    // Null unless the figures came from this machine alone.
    ReportDataNotice *dataNotice() const { return m_notice; }
    // The bucket cards as shown, top to bottom: {label, amount, "count فاتورة  •  share%"}.
    QList<QStringList> shownBuckets() const { return m_shown; }

    void _pickDateRange();
    // A range picked on the calendar: its first to its last Iraq day, marked "مخصص".
    void pickRange(QDate first, QDate last);
    QCoro::Task<void> _loadData();

private:
    void setContent(Content content);
    void showFigures();
    void startLoad();

    Sources m_sources;
    QPointer<CurrentShopSource> m_shop;
    std::optional<QString> m_error;
    QList<std::pair<QString, MethodStats>> m_stats;
    double m_grandTotal = 0;
    int m_invoiceCount = 0;
    QDateTime m_startDate;
    QDateTime m_endDate;
    ReportQuickRange m_selectedRange = ReportQuickRange::thisMonth;
    bool m_fromThisMachineOnly = false;
    bool m_loadedOnce = false;
    ReportLoadSequence m_loads;
    Content m_content = Content::empty;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    ColoredReportBar *m_bar;
    ReportQuickRangeChips *m_chips;
    QStackedLayout *m_pages;
    QWidget *m_loadingPage;
    QWidget *m_errorPage;
    ErrorMessageWidget *m_errorView = nullptr;
    FriendlyEmptyState *m_empty;
    QWidget *m_listPage;
    QVBoxLayout *m_listColumn;
    ReportDataNotice *m_notice = nullptr;
    QLabel *m_periodChip;
    QLabel *m_revenue;
    QLabel *m_invoices;
    QVBoxLayout *m_buckets;
    QList<QStringList> m_shown;
};

} // namespace norvale
