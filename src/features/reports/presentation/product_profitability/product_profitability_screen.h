#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/report_load_sequence.h"
#include "features/reports/domain/report_date_range.h"
#include "features/reports/presentation/product_profitability/product_stats.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class CurrentShopSource;
class ReportDataNotice;
class ReportQuickRangeChips;

// One product's card: its place, name and quantity, then revenue, cost, profit and margin.
class ProductProfitCard : public QFrame {
    Q_OBJECT
public:
    ProductProfitCard(int position, const ProductStats &stats, QWidget *parent = nullptr);

    QString positionText() const;
    QString name() const;
    QString quantityText() const;
    // The four boxes' values and their colours, in order.
    QStringList values() const;
    QStringList colours() const { return m_colours; }

    // 2.5 as "2.5", 3 as "3".
    static QString quantityOf(double qty);

private:
    QLabel *m_position;
    QLabel *m_name;
    QLabel *m_qty;
    QList<QLabel *> m_values;
    QStringList m_colours;
};

// The page the hub's "ربحية المنتجات" opens: every product sold in a period with its revenue,
// cost, profit, margin and quantity, ranked by a chosen metric, under the period's totals. Its
// figures are ProductSalesFigures of the period, so its totals are the profit report's revenue
// and gross profit and a product's figures are the variant report's for it. The screen holds its
// own figures: there is no controller.
class ProductProfitabilityScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("ربحية المنتجات");
    static inline const QString kRetry = QStringLiteral("إعادة المحاولة");
    // Cards made at a time; more follow as the list is scrolled to its end.
    static constexpr qsizetype kCardsPerPage = 50;

    struct Services {
        QPointer<CurrentShopSource> shop;
        std::shared_ptr<const Clock> clock;
        std::function<QCoro::Task<SalesPeriodData>(QString shopId, QDateTime start, QDateTime end)> period;
        std::function<double()> currentRate;
    };

    // Over the container's sales facts and clock.
    ProductProfitabilityScreen(ProviderContainer &container, CurrentShopSource *shop, QWidget *parent = nullptr);
    explicit ProductProfitabilityScreen(Services services, QWidget *parent = nullptr);
    ~ProductProfitabilityScreen() override;

    enum class Body { loading, error, report, empty };
    Body body() const { return m_body; }

    // A range picked by hand: its Iraq days loaded, and "مخصص" marked.
    void pickDays(QDate first, QDate last);
    void openPicker();
    void setSortField(SortField field);

    const QList<ProductStats> &stats() const { return m_stats; }
    double totalRevenue() const { return m_totalRevenue; }
    double totalProfit() const { return m_totalProfit; }
    QDateTime startDate() const { return m_startDate; }
    QDateTime endDate() const { return m_endDate; }
    SortField sortField() const { return m_sortField; }
    ReportQuickRange selectedRange() const { return m_selectedRange; }
    int loadsStarted() const { return m_loads.latest(); }

    ReportQuickRangeChips *chips() const { return m_chips; }
    QToolButton *rangeButton() const { return m_rangeButton; }
    ReportDataNotice *dataNotice() const { return m_notice; }
    const QList<QPushButton *> &sortChips() const { return m_sortChips; }
    QLabel *periodChip() const { return m_periodChip; }
    QLabel *totalRevenueLabel() const { return m_totalRevenueLabel; }
    QLabel *totalProfitLabel() const { return m_totalProfitLabel; }
    QLabel *errorLabel() const { return m_errorText; }
    QPushButton *retryButton() const { return m_retry; }
    // The cards made so far (the first kCardsPerPage, more once scrolled), in order.
    QList<ProductProfitCard *> cards() const { return m_cards; }
    // Makes the next page of cards.
    void showMoreCards();

private:
    void build();
    void onShop();
    void loadData();
    static QCoro::Task<void> runLoad(QPointer<ProductProfitabilityScreen> self, int load, Services services,
                                     QString shopId, QDateTime start, QDateTime end);
    void redraw();
    void fillList();

    Services m_services;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    QList<ProductStats> m_stats;
    double m_totalRevenue = 0;
    double m_totalProfit = 0;
    bool m_fromThisMachineOnly = false;
    QDateTime m_startDate;
    QDateTime m_endDate;
    SortField m_sortField = SortField::profit;
    ReportQuickRange m_selectedRange = ReportQuickRange::thisMonth;
    bool m_firstLoadDone = false;
    ReportLoadSequence m_loads;

    Body m_body = Body::empty;
    ReportQuickRangeChips *m_chips = nullptr;
    QToolButton *m_rangeButton = nullptr;
    ReportDataNotice *m_notice = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_skeleton = nullptr;
    QWidget *m_errorPage = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_reportPage = nullptr;
    QWidget *m_emptyPage = nullptr;
    QLabel *m_periodChip = nullptr;
    QLabel *m_totalRevenueLabel = nullptr;
    QLabel *m_totalProfitLabel = nullptr;
    QList<QPushButton *> m_sortChips;
    QScrollArea *m_listScroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    QList<ProductProfitCard *> m_cards;
};

} // namespace norvale
