#pragma once

#include <QColor>
#include <QFrame>

class QLabel;
class QToolButton;

namespace norvale {

// The bar over a customer, supplier or cash report: its title in bold white on the report's
// colour, with room on the reading side for the navigator's back button, and optionally the
// period action (a date-range icon, "تغيير الفترة").
class ColoredReportBar : public QFrame {
    Q_OBJECT
public:
    static inline const QString kPickTooltip = QStringLiteral("تغيير الفترة");

    ColoredReportBar(const QString &title, const QColor &color, bool withPicker, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    // Null without the period action.
    QToolButton *pickButton() const { return m_pick; }

private:
    QLabel *m_title;
    QToolButton *m_pick = nullptr;
};

} // namespace norvale
