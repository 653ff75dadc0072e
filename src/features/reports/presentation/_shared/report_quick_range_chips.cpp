#include "features/reports/presentation/_shared/report_quick_range_chips.h"

#include "shared/theme/app_fonts.h"
#include "shared/widgets/chip_flow_layout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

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
    : QScrollArea(parent), m_selected(selected), m_onChanged(std::move(onChanged)), m_clock(clock)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *row = new QWidget(this);
    row->setStyleSheet(kChipStyle);
    m_ranges = reportQuickRangeChipOrder();
    if (showCustom)
        m_ranges.append(ReportQuickRange::custom);
    for (const ReportQuickRange range : std::as_const(m_ranges))
        m_chips.append(makeChip(range));
    layOut(row);
    setWidget(row);
    setSelected(selected);
}

void ReportQuickRangeChips::layOut(QWidget *row)
{
    delete row->layout();
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_wrapping) {
        auto *layout = new ChipFlowLayout(row, 8, 8);
        layout->setContentsMargins(4, 4, 4, 4);
        for (QPushButton *chip : std::as_const(m_chips))
            layout->addWidget(chip);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // The parent's layout asks heightForWidth for the lines' height.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->setSpacing(8);
        for (QPushButton *chip : std::as_const(m_chips))
            layout->addWidget(chip);
        layout->addStretch(1);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(policy);
        // Room for the scroll bar too, so a narrow screen's bar never covers the chips.
        setFixedHeight(row->sizeHint().height() + horizontalScrollBar()->sizeHint().height() + 2);
    }
    updateGeometry();
}

void ReportQuickRangeChips::setWrapping(bool wrapping)
{
    if (wrapping == m_wrapping)
        return;
    m_wrapping = wrapping;
    layOut(widget());
}

int ReportQuickRangeChips::heightForWidth(int width) const
{
    if (!m_wrapping || !widget() || !widget()->layout())
        return QScrollArea::heightForWidth(width);
    const int frame = 2 * frameWidth();
    return widget()->layout()->heightForWidth(std::max(1, width - frame)) + frame;
}

QSize ReportQuickRangeChips::sizeHint() const
{
    if (!m_wrapping || !widget() || !widget()->layout())
        return QScrollArea::sizeHint();
    const int width = widget()->layout()->sizeHint().width() + 2 * frameWidth();
    return {width, heightForWidth(width)};
}

QSize ReportQuickRangeChips::minimumSizeHint() const
{
    if (!m_wrapping || !widget() || !widget()->layout())
        return QScrollArea::minimumSizeHint();
    // As narrow as the widest chip, every chip on a line of its own.
    const int width = widget()->layout()->minimumSize().width() + 2 * frameWidth();
    return {width, heightForWidth(width)};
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
            if (m_onChanged)
                m_onChanged(ReportDateRange::forPreset(range, m_clock));
        });
    } else {
        chip->setFocusPolicy(Qt::NoFocus);
    }
    return chip;
}

void ReportQuickRangeChips::setSelected(ReportQuickRange selected)
{
    m_selected = selected;
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        QPushButton *chip = m_chips.at(i);
        chip->setProperty(kSelectedProperty, m_ranges.at(i) == selected);
        chip->style()->unpolish(chip);
        chip->style()->polish(chip);
    }
}

bool ReportQuickRangeChips::isChipSelected(const QPushButton *chip)
{
    return chip && chip->property(kSelectedProperty).toBool();
}

} // namespace norvale
