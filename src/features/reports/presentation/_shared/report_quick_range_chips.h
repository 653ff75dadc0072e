#pragma once

#include "features/reports/domain/report_date_range.h"

#include <QList>
#include <QWidget>

#include <functional>

class QPushButton;

namespace norvale {

class Clock;

// The row of quick periods above a report: "اليوم", "أمس", "هذا الأسبوع", "هذا الشهر", and with
// `showCustom` a last chip "مخصص" that only shows that the period was picked by hand. Tapping a
// chip, the selected one too, calls `onChanged` with that chip's period computed now; the row
// keeps no state of its own: the screen passes the chosen preset back through setSelected.
// The chips run onto further lines when the width runs out (a phone's width takes two), so each
// keeps its whole label and none hides off the side; the row is as tall as its lines.
class ReportQuickRangeChips : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const ReportDateRange &)>;

    ReportQuickRangeChips(ReportQuickRange selected, OnChanged onChanged, bool showCustom, const Clock &clock,
                          QWidget *parent = nullptr);

    ReportQuickRange selected() const { return m_selected; }
    void setSelected(ReportQuickRange selected);

    // The chips in their order, the custom one last when shown.
    const QList<QPushButton *> &chips() const { return m_chips; }
    static bool isChipSelected(const QPushButton *chip);

private:
    QPushButton *makeChip(ReportQuickRange range);

    ReportQuickRange m_selected;
    OnChanged m_onChanged;
    const Clock &m_clock;
    QList<QPushButton *> m_chips;
    QList<ReportQuickRange> m_ranges;
};

} // namespace norvale
