#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/products/domain/product.h"
#include "features/reports/domain/report_date_range.h"
#include "features/sales/domain/sale.h"
#include "shared/widgets/date_range_picker_dialog.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <limits>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class CurrentShopSource;
class FriendlyEmptyState;
class ReportQuickRangeChips;

// A product's sales of the period while they are summed.
struct TurnoverAccumulator {
    QString productName;
    double cogs = 0;
    double unitsSold = 0;
};

// A product sold in the period: its cost of sales against the value of its stock now.
struct TurnoverRow {
    static constexpr double kInfinite = std::numeric_limits<double>::infinity();
    QString productId;
    QString productName;
    double cogs = 0;
    double unitsSold = 0;
    double stock = 0;
    // Never below 0: a negative stock holds no value.
    double stockValue = 0;
    double turnover = kInfinite;
    double daysOfStock = kInfinite;
};

// "سرعة تجديد المخزون": how fast the stock of each product sold in a period turns over.
class InventoryTurnoverScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("سرعة تجديد المخزون");

    struct Services {
        CurrentShopSource *shop = nullptr;
        std::function<QCoro::Task<QList<Sale>>(QString shopId, QDateTime start, QDateTime end)> sales;
        // The whole catalogue, never the till's searched list.
        std::function<QCoro::Task<QList<Product>>(QString shopId)> products;
        std::shared_ptr<const Clock> clock;
    };

    explicit InventoryTurnoverScreen(ProviderContainer &container, QWidget *parent = nullptr);
    explicit InventoryTurnoverScreen(Services services, QWidget *parent = nullptr);

    // Reads and computes the period; nothing without a shop; a newer load supersedes it.
    void _loadData();
    void _pickDateRange();
    // A picked range of whole Iraq days (the chips keep their mark).
    void setDays(QDate first, QDate last);

    static QList<TurnoverRow> computeRows(const QList<Sale> &sales, const QList<Product> &products, int days);
    // Whole days from start to end, plus one.
    static int daysInPeriod(const QDateTime &start, const QDateTime &end);
    static QString quantityText(double value);

    enum class Body { loading, error, rows, empty };
    Body body() const { return m_body; }
    const QList<TurnoverRow> &rows() const { return m_rows; }
    double totalCost() const { return m_totalCost; }
    double totalStockValue() const { return m_totalStockValue; }
    double overallTurnover() const { return m_overall; }
    QDateTime startDate() const { return m_start; }
    QDateTime endDate() const { return m_end; }
    int loads() const { return m_loads; }
    ReportQuickRangeChips *chips() const { return m_chips; }
    QToolButton *dateButton() const { return m_dateButton; }
    QLabel *periodChip() const { return m_periodChip; }
    QStringList tileValues() const;
    // Each card: name, chip, and its five values, joined by " | ".
    QStringList cardLines() const { return m_cardLines; }
    FriendlyEmptyState *emptyState() const { return m_empty; }
    QLabel *errorLabel() const { return m_errorText; }
    QPushButton *retryButton() const { return m_retry; }
    DateRangePickerDialog *picker() const { return m_picker; }

Q_SIGNALS:
    void loaded();

private:
    void redraw();
    void showRows();

    Services m_services;
    QDateTime m_start;
    QDateTime m_end;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    QList<TurnoverRow> m_rows;
    double m_totalCost = 0;
    double m_totalStockValue = 0;
    double m_overall = 0;
    quint64 m_requests = 0;
    int m_loads = 0;
    Body m_body = Body::empty;

    ReportQuickRangeChips *m_chips = nullptr;
    QToolButton *m_dateButton = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_rowsPage = nullptr;
    QLabel *m_periodChip = nullptr;
    QList<QLabel *> m_tileValues;
    QVBoxLayout *m_list = nullptr;
    QStringList m_cardLines;
    FriendlyEmptyState *m_empty = nullptr;
    QPointer<DateRangePickerDialog> m_picker;
};

} // namespace norvale
