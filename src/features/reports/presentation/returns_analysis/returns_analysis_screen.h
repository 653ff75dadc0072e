#pragma once

#include "core/base/clock.h"
#include "core/presentation/app_routes.h"
#include "core/providers/provider_container.h"
#include "features/reports/domain/report_date_range.h"
#include "features/reports/domain/returns_analysis_state.h"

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

namespace norvale {

class ReportQuickRangeChips;
class ReturnsAnalysisController;

// The returns analysis of a period: the banner, the five summary tiles and the ten products
// returned most. It shows the states it is given and asks for loads through its services.
class ReturnsAnalysisView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("أسباب المرتجعات وتحليلها");
    static inline const QString kError = QStringLiteral("حدث خطأ. يرجى التحقق من اتصالك بالإنترنت.");
    static inline const QString kNothing = QStringLiteral("لا توجد مرتجعات في هذه الفترة");

    struct Services {
        std::shared_ptr<const Clock> clock;
        // The Iraq days first to last.
        std::function<void(QDate first, QDate last)> loadDays;
        std::function<void()> loadThisMonth;
    };

    explicit ReturnsAnalysisView(Services services, QWidget *parent = nullptr);

    void setState(const ReturnsAnalysisState &state);
    // A range picked by hand: loaded, and "مخصص" marked.
    void pickDays(QDate first, QDate last);
    void openPicker();

    enum class Content { skeleton, error, empty, report };
    Content content() const { return m_content; }
    ReportQuickRangeChips *chips() const { return m_chips; }
    QToolButton *rangeButton() const { return m_rangeButton; }
    QLabel *periodLine() const { return m_period; }
    QLabel *countLine() const { return m_counts; }
    // The five tiles' values, in their order.
    QStringList tileValues() const;
    int tileColumns() const { return m_columns; }
    // Null while no product was returned.
    QTableWidget *productsTable() const;
    QWidget *errorView() const { return m_error; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void show(const ReturnsAnalysisReportModel &report);
    void layoutTiles();

    Services m_services;
    ReturnsAnalysisState m_state;
    ReportQuickRangeChips *m_chips;
    QToolButton *m_rangeButton;
    QStackedLayout *m_pages;
    QWidget *m_error;
    QLabel *m_period;
    QLabel *m_counts;
    QGridLayout *m_tiles;
    QList<QWidget *> m_tileCards;
    QList<QLabel *> m_tileValues;
    QWidget *m_productsCard;
    QTableWidget *m_products;
    int m_columns = 0;
    Content m_content = Content::skeleton;
};

// The page the hub's "المرتجعات" opens: the current shop's returns analysis behind the returns
// feature (the controller loads either way).
class ReturnsAnalysisScreen : public QWidget {
    Q_OBJECT
public:
    ReturnsAnalysisScreen(ProviderContainer &container, AppAccess access, QWidget *parent = nullptr);

    ReturnsAnalysisView *view() const { return m_view; }

private:
    void build(const QString &shopId);

    ProviderContainer &m_container;
    AppAccess m_access;
    QPointer<ReturnsAnalysisView> m_view;
    std::shared_ptr<ReturnsAnalysisController> m_controller;
    QWidget *m_waiting;
};

} // namespace norvale
