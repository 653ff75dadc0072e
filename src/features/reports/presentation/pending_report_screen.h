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

} // namespace norvale
