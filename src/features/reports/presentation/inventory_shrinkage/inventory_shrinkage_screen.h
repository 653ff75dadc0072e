#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/inventory/domain/inventory_movement.h"
#include "features/products/domain/product.h"
#include "shared/widgets/date_range_picker_dialog.h"

#include <QCoroTask>
#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class CurrentShopSource;
class FriendlyEmptyState;

// One product's stock lost through downward adjustments in the range, valued at its cost price.
struct ShrinkageRow {
    QString productName;
    int units = 0;
    double value = 0;
};

// The same figures while the movements are summed.
struct ShrinkageAcc {
    QString productName;
    int units = 0;
    double value = 0;
};

// "تقرير العجز والفروق": the stock that left through downward adjustments (damage, expiry, loss,
// every reason) in a range of Iraq days, per product, in units and at today's cost price.
class InventoryShrinkageScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تقرير العجز والفروق");
    static inline const QString kEmptyTitle = QStringLiteral("ما في هدر");

    using Movements = QList<std::shared_ptr<const InventoryMovement>>;
    struct Services {
        CurrentShopSource *shop = nullptr;
        // The whole catalogue, never the selling screen's searched list.
        std::function<QCoro::Task<QList<Product>>(QString shopId)> products;
        std::function<QCoro::Task<Movements>(QString shopId)> movements;
        std::shared_ptr<const Clock> clock;
    };

    explicit InventoryShrinkageScreen(ProviderContainer &container, QWidget *parent = nullptr);
    explicit InventoryShrinkageScreen(Services services, QWidget *parent = nullptr);

    // Reads and sums the stored range; nothing without a shop. A newer load supersedes it.
    void _loadData();
    void _pickDateRange();
    QWidget *_summaryTile(const QString &label, const QString &value, const QString &icon, const QColor &colour);

    // The range's first and last Iraq days, both whole.
    void setRange(QDate first, QDate last);
    QDate startDate() const { return m_startDate; }
    QDate endDate() const { return m_endDate; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    const QList<ShrinkageRow> &rows() const { return m_rows; }
    double totalValue() const { return m_totalValue; }
    int totalUnits() const { return m_totalUnits; }
    int loads() const { return m_loads; }

    enum class Body { loading, error, rows, empty };
    Body body() const { return m_body; }
    QToolButton *dateButton() const { return m_dateButton; }
    QLabel *rangeChip() const { return m_rangeChip; }
    // The three tiles' values, in order.
    QStringList tileValues() const;
    // Each card's name, "{units} وحدة" and value.
    QStringList rowLines() const;
    FriendlyEmptyState *emptyState() const { return m_empty; }
    QPushButton *retryButton() const { return m_retry; }
    QLabel *errorLabel() const { return m_errorText; }
    DateRangePickerDialog *picker() const { return m_picker; }

    // The range text "d/M/yyyy — d/M/yyyy".
    QString rangeText() const;

Q_SIGNALS:
    void loaded();

private:
    void redraw();
    void showRows();

    Services m_services;
    QDate m_startDate;
    QDate m_endDate;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    QList<ShrinkageRow> m_rows;
    double m_totalValue = 0;
    int m_totalUnits = 0;
    quint64 m_requests = 0;
    int m_loads = 0;
    Body m_body = Body::empty;

    QToolButton *m_dateButton = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_errorPage = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_rowsPage = nullptr;
    QLabel *m_rangeChip = nullptr;
    QVBoxLayout *m_tilesHost = nullptr;
    QList<QLabel *> m_tileValues;
    QVBoxLayout *m_list = nullptr;
    QStringList m_rowLines;
    FriendlyEmptyState *m_empty = nullptr;
    QVBoxLayout *m_emptyHost = nullptr;
    QPointer<DateRangePickerDialog> m_picker;
};

} // namespace norvale
