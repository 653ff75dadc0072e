#pragma once

#include "core/base/clock.h"
#include "core/presentation/app_routes.h"
#include "core/providers/provider_container.h"
#include "features/reports/domain/report_date_range.h"
#include "features/reports/domain/discount_analysis_state.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QGridLayout;
class QLabel;
class QStackedLayout;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class ReportQuickRangeChips;
class DiscountAnalysisController;

// The discount analysis of a period: the banner, the six summary tiles, the kinds of discount and
// the ten products discounted most. It shows the states it is given and asks for loads through its services.
class DiscountAnalysisView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تحليل الخصومات");
    static inline const QString kError = QStringLiteral("حدث خطأ. يرجى التحقق من اتصالك بالإنترنت.");
    static inline const QString kNothing = QStringLiteral("لا توجد مبيعات بخصم في هذه الفترة");

    struct Services {
        std::shared_ptr<const Clock> clock;
        // The Iraq days first to last.
        std::function<void(QDate first, QDate last)> loadDays;
        std::function<void()> loadThisMonth;
    };

    explicit DiscountAnalysisView(Services services, QWidget *parent = nullptr);

    void setState(const DiscountAnalysisState &state);
    // A range picked by hand: loaded, and "مخصص" marked.
    void pickDays(QDate first, QDate last);
    void openPicker();

    enum class Content { skeleton, error, empty, report };
    Content content() const { return m_content; }
    ReportQuickRangeChips *chips() const { return m_chips; }
    QToolButton *rangeButton() const { return m_rangeButton; }
    QLabel *periodLine() const { return m_period; }
    QLabel *countLine() const { return m_counts; }
    // The six tiles' values, in their order.
    QStringList tileValues() const;
    int tileColumns() const { return m_columns; }
    // Null while no product was discounted.
    QTableWidget *productsTable() const;
    // The kinds' rows as shown: {label, "n مرة", amount, colour name}; empty while there are none.
    QList<QStringList> breakdownRows() const { return m_breakdownRows; }
    // Null while there is no kind to show.
    QWidget *breakdownCard() const;
    QWidget *errorView() const { return m_error; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void show(const DiscountAnalysisReportModel &report);
    void fillBreakdown(const QList<DiscountTypeData> &rows);
    void layoutTiles();

    Services m_services;
    DiscountAnalysisState m_state;
    ReportQuickRangeChips *m_chips;
    QToolButton *m_rangeButton;
    QStackedLayout *m_pages;
    QWidget *m_error;
    QLabel *m_period;
    QLabel *m_counts;
    QGridLayout *m_tiles;
    QList<QWidget *> m_tileCards;
    QList<QLabel *> m_tileValues;
    QWidget *m_breakdownCard;
    QVBoxLayout *m_breakdownRowsLayout;
    QList<QStringList> m_breakdownRows;
    QWidget *m_productsCard;
    QTableWidget *m_products;
    int m_columns = 0;
    Content m_content = Content::skeleton;
};

// The page the hub's "الخصومات" opens: the current shop's discount analysis.
class DiscountAnalysisScreen : public QWidget {
    Q_OBJECT
public:
    DiscountAnalysisScreen(ProviderContainer &container, AppAccess access, QWidget *parent = nullptr);

    DiscountAnalysisView *view() const { return m_view; }

private:
    void build(const QString &shopId);

    ProviderContainer &m_container;
    AppAccess m_access;
    QPointer<DiscountAnalysisView> m_view;
    std::shared_ptr<DiscountAnalysisController> m_controller;
    QWidget *m_waiting;
};

} // namespace norvale
