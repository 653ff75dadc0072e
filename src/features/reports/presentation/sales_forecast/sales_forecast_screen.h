#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/report_load_sequence.h"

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

class CurrentShopSource;
class ErrorMessageWidget;
class FriendlyEmptyState;

// Next month's takings and number of sales, forecast as the weighted mean of the three Iraq
// calendar months before the current one (weights 1, 2 and 3, the latest weighing most), with
// those three months listed. A month's figure is what its daily summaries add up to: its sales
// before refunds with its delivered online orders. The current month, still running, never counts.
class SalesForecastScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("توقعات المبيعات");
    static inline const QString kFallbackError = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kNote =
        QStringLiteral("التوقع بناءً على المتوسط الموزون للـ 3 أشهر الماضية (الأحدث يحمل وزناً أعلى)");
    static inline const QString kMonthsHeading = QStringLiteral("الأشهر الثلاثة الأخيرة");
    static inline const QString kLatestTag = QStringLiteral("الأحدث");
    static inline const QString kEmptyTitle = QStringLiteral("ما في بيانات كافية");
    static inline const QString kEmptyMessage = QStringLiteral("يجب أن تكون لديك مبيعات لمدة 3 أشهر على الأقل");

    using PeriodRead = std::function<QCoro::Task<SalesPeriodData>(QString shopId, QDateTime start, QDateTime end)>;
    struct Sources {
        PeriodRead period;
        std::shared_ptr<const Clock> clock;
    };

    struct MonthlyData {
        int year = 0;
        int month = 0;
        double revenue = 0;
        int salesCount = 0;

        friend bool operator==(const MonthlyData &, const MonthlyData &) = default;
    };

    // The year and month `n` calendar months before the month of `day`, across year ends.
    static std::pair<int, int> monthBefore(QDate day, int n);
    // (1 × first + 2 × second + 3 × third) / 6 over the months oldest first.
    static double weightedMean(const QList<double> &values);
    // "كانون الثاني 2027": the month's name on the report rules' calendar, and its year.
    static QString monthTitle(int year, int month);

    SalesForecastScreen(ProviderContainer &container, CurrentShopSource *shop, QWidget *parent = nullptr);
    SalesForecastScreen(Sources sources, CurrentShopSource *shop, QWidget *parent = nullptr);
    ~SalesForecastScreen() override;

    enum class Content { loading, error, empty, list };
    Content content() const { return m_content; }

    // The last load's failure, shown with its retry.
    const std::optional<QString> &error() const { return m_error; }
    const QList<MonthlyData> &months() const { return m_months; }
    double forecastRevenue() const { return m_forecastRevenue; }
    double forecastCount() const { return m_forecastCount; }

    ErrorMessageWidget *errorView() const { return m_errorView; }
    FriendlyEmptyState *emptyState() const { return m_empty; }
    QLabel *forecastTitle() const { return m_forecastTitle; }
    QLabel *forecastRevenueLabel() const { return m_forecastRevenueLabel; }
    QLabel *forecastCountLabel() const { return m_forecastCountLabel; }
    // The month cards as shown, oldest first: {title, revenue, "n طلب", bar per mille, "الأحدث" or ""}.
    QList<QStringList> shownMonths() const { return m_shown; }

    QCoro::Task<void> _loadData();

private:
    void setContent(Content content);
    void showMonths();
    void startLoad();

    Sources m_sources;
    QPointer<CurrentShopSource> m_shop;
    std::optional<QString> m_error;
    QList<MonthlyData> m_months;
    double m_forecastRevenue = 0;
    double m_forecastCount = 0;
    // The month after the current one, named by the forecast card.
    std::pair<int, int> m_nextMonth;
    bool m_loadedOnce = false;
    ReportLoadSequence m_loads;
    Content m_content = Content::empty;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QStackedLayout *m_pages;
    QWidget *m_loadingPage;
    QWidget *m_errorPage;
    ErrorMessageWidget *m_errorView = nullptr;
    FriendlyEmptyState *m_empty;
    QWidget *m_listPage;
    QLabel *m_forecastTitle;
    QLabel *m_forecastRevenueLabel;
    QLabel *m_forecastCountLabel;
    QVBoxLayout *m_monthCards;
    QList<QStringList> m_shown;
};

} // namespace norvale
