#pragma once

#include <QWidget>

class QLabel;

namespace norvale {

class FriendlyEmptyState;

// A report whose figures are not built yet: its title in the bar and the friendly "being made
// ready" state. The report's own subsystem replaces its body in place.
class PendingReportScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kEmoji = QStringLiteral("🛠️");
    static inline const QString kEmptyTitle = QStringLiteral("هذا التقرير قيد التجهيز");
    static inline const QString kEmptyMessage = QStringLiteral("راح يتوفر بتحديث قادم");

    // The title of the hub's row of `reportKey`.
    explicit PendingReportScreen(const QString &reportKey, QWidget *parent = nullptr);

    QString title() const;
    FriendlyEmptyState *emptyState() const { return m_empty; }

private:
    QLabel *m_title = nullptr;
    FriendlyEmptyState *m_empty = nullptr;
};

// The stock and product reports not built yet.
class InventoryValuationScreen : public PendingReportScreen {
    Q_OBJECT
public:
    explicit InventoryValuationScreen(QWidget *parent = nullptr);
};
class InventoryTurnoverScreen : public PendingReportScreen {
    Q_OBJECT
public:
    explicit InventoryTurnoverScreen(QWidget *parent = nullptr);
};
class InventoryShrinkageScreen : public PendingReportScreen {
    Q_OBJECT
public:
    explicit InventoryShrinkageScreen(QWidget *parent = nullptr);
};
class SerialTrackingScreen : public PendingReportScreen {
    Q_OBJECT
public:
    explicit SerialTrackingScreen(QWidget *parent = nullptr);
};
class WarrantyExpiryReportScreen : public PendingReportScreen {
    Q_OBJECT
public:
    explicit WarrantyExpiryReportScreen(QWidget *parent = nullptr);
};

// The cash and loyalty reports not built yet.
class CashDrawerReportScreen : public PendingReportScreen {
    Q_OBJECT
public:
    explicit CashDrawerReportScreen(QWidget *parent = nullptr);
};
class ExpenseBreakdownScreen : public PendingReportScreen {
    Q_OBJECT
public:
    explicit ExpenseBreakdownScreen(QWidget *parent = nullptr);
};
class LoyaltyReportScreen : public PendingReportScreen {
    Q_OBJECT
public:
    explicit LoyaltyReportScreen(QWidget *parent = nullptr);
};

} // namespace norvale
