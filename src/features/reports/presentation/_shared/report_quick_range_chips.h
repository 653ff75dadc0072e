#pragma once

#include "features/reports/domain/report_date_range.h"

#include <QList>
#include <QScrollArea>

#include <functional>

class QPushButton;

namespace norvale {

class Clock;

// The row of quick periods above a report: "اليوم", "أمس", "هذا الأسبوع", "هذا الشهر", and with
// `showCustom` a last chip "مخصص" that only shows that the period was picked by hand. Tapping a
// chip, the selected one too, calls `onChanged` with that chip's period computed now; the row
// keeps no state of its own: the screen passes the chosen preset back through setSelected.
class ReportQuickRangeChips : public QScrollArea {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const ReportDateRange &)>;

    ReportQuickRangeChips(ReportQuickRange selected, OnChanged onChanged, bool showCustom, const Clock &clock,
                          QWidget *parent = nullptr);

    ReportQuickRange selected() const { return m_selected; }
    void setSelected(ReportQuickRange selected);

    // With wrapping, the chips run onto further lines when the width runs out and the row is as
    // tall as its lines; without (the default), they stay on one line that scrolls sideways.
    void setWrapping(bool wrapping);
    bool isWrapping() const { return m_wrapping; }

    // The chips in their order, the custom one last when shown.
    const QList<QPushButton *> &chips() const { return m_chips; }
    static bool isChipSelected(const QPushButton *chip);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QPushButton *makeChip(ReportQuickRange range);
    // Puts the chips in `row`'s layout, one line or wrapping, and sizes the row to it.
    void layOut(QWidget *row);

    ReportQuickRange m_selected;
    OnChanged m_onChanged;
    const Clock &m_clock;
    QList<QPushButton *> m_chips;
    QList<ReportQuickRange> m_ranges;
    bool m_wrapping = false;
};

} // namespace norvale
