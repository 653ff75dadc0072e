/*
 * Makes one button per quick range and marks the selected one through a dynamic property the style
 * sheet reads. A click works out the range's dates and hands them to m_onChanged; it does not move
 * the mark itself, which changes only through setSelected().
 */
#include "features/reports/presentation/_shared/report_quick_range_chips.h"

#include "shared/theme/app_fonts.h"
#include "shared/widgets/chip_flow_layout.h"

#include <QPushButton>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Must stay the same name as in kChipStyle's selector, or the selected chip loses its look.
constexpr const char *kSelectedProperty = "chipSelected";

const QString kChipStyle = uR"(
QPushButton { border: 1px solid #BDBDBD; border-radius: 16px; padding: 4px 14px; background: #FFFFFF;
              color: #424242; min-height: 24px; }
QPushButton[chipSelected="true"] { background: #E3F2FD; border-color: #1976D2; color: #0D47A1;
                                   font-weight: bold; }
)"_s;

} // namespace

ReportQuickRangeChips::ReportQuickRangeChips(ReportQuickRange selected, OnChanged onChanged, bool showCustom,
                                             const Clock &clock, QWidget *parent)
    : QWidget(parent), m_selected(selected), m_onChanged(std::move(onChanged)), m_clock(clock)
{
    setStyleSheet(kChipStyle);
    auto *layout = new ChipFlowLayout(this, 8, 8);
    layout->setContentsMargins(4, 4, 4, 4);
    m_ranges = reportQuickRangeChipOrder();
    if (showCustom)
        m_ranges.append(ReportQuickRange::custom);
    // m_chips is filled in the order of m_ranges, and setSelected() pairs the two by index, so
    // both must grow together.
    for (const ReportQuickRange range : std::as_const(m_ranges)) {
        m_chips.append(makeChip(range));
        layout->addWidget(m_chips.last());
    }
    // As wide as the column gives, as tall as the lines the chips take at that width.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Comes after the loop, since it marks chips that must already exist.
    setSelected(selected);
}

QPushButton *ReportQuickRangeChips::makeChip(ReportQuickRange range)
{
    auto *chip = new QPushButton(reportQuickRangeLabel(range));
    QFont font = chip->font();
    font.setFamily(AppFonts::cairoFamily());
    chip->setFont(font);
    chip->setCursor(range == ReportQuickRange::custom ? Qt::ArrowCursor : Qt::PointingHandCursor);
    chip->setAccessibleName(reportQuickRangeLabel(range));
    // The custom chip only shows that the period was picked by hand: the picker is the screen's.
    if (range != ReportQuickRange::custom) {
        connect(chip, &QPushButton::clicked, this, [this, range] {
            // The dates are worked out at the click, not when the chip is made, so a screen left
            // open past midnight gets a range from the new day.
            if (m_onChanged)
                m_onChanged(ReportDateRange::forPreset(range, m_clock));
        });
    } else {
        // With no click handler there is nothing to do from the keyboard, so Tab passes the chip
        // by.
        chip->setFocusPolicy(Qt::NoFocus);
    }
    return chip;
}

void ReportQuickRangeChips::setSelected(ReportQuickRange selected)
{
    m_selected = selected;
    // A range without a chip, such as custom when showCustom was false, leaves all chips unmarked.
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        QPushButton *chip = m_chips.at(i);
        chip->setProperty(kSelectedProperty, m_ranges.at(i) == selected);
        // Qt does not match property selectors again when a property changes; without these two
        // calls the chip would keep its old colours.
        chip->style()->unpolish(chip);
        chip->style()->polish(chip);
    }
}

bool ReportQuickRangeChips::isChipSelected(const QPushButton *chip)
{
    // Null gives false, and so does a button that never had the property.
    return chip && chip->property(kSelectedProperty).toBool();
}

} // namespace norvale
