/*
 * Draws twelve month bars beside a three-figure scale, from totals fixed at construction. The
 * constructor stores one value per month and the largest total; barHeight scales a month against
 * that largest, and barRect places the result using the current width, font and reading direction.
 * Painting and tooltips both take their positions from barRect, so the column that answers the
 * pointer matches the bar drawn.
 */
#include "features/expenses/presentation/monthly_expense_chart.h"

#include "shared/theme/color_scheme.h"
#include "shared/utils/iraqi_formatter.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
constexpr int kMonthLabelHeight = 20;
constexpr int kScaleGap = 8;
} // namespace

MonthlyExpenseChart::MonthlyExpenseChart(const QList<std::pair<int, double>> &totals, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"monthlyExpenseChart"_s);
    for (const auto &[month, value] : totals) {
        // A month outside 1 to 12 gets no bar, though its total still counts towards the scale in
        // the loop below. When a month comes twice, its last value stays.
        if (month >= 1 && month <= 12)
            m_values[month - 1] = value;
    }
    // The largest month of the map, as given: the scale's top.
    bool first = true;
    for (const auto &[month, value] : totals) {
        // The first entry is taken whatever its sign, so a list of negative totals gives a
        // negative top and barHeight returns 0 throughout; an empty list leaves 0.
        if (first || value > m_max)
            m_max = value;
        first = false;
    }
    setMouseTracking(true);
    setFixedHeight(kChartHeight);
}

int MonthlyExpenseChart::barHeight(int month) const
{
    const double v = monthValue(month);
    // A zero, negative or NaN total has no bar, and the check on the top also prevents a division
    // by zero below.
    if (!(v > 0) || !(m_max > 0))
        return 0;
    // With a top of 1000, a month of 750 gives 750 / 1000 * 180 = 135 pixels.
    return std::clamp(static_cast<int>(std::lround(v / m_max * kMaxBarHeight)), 0, kMaxBarHeight);
}

QStringList MonthlyExpenseChart::scaleLabels() const
{
    return {QString::number(std::llround(m_max)), QString::number(std::llround(m_max / 2)), u"0"_s};
}

QString MonthlyExpenseChart::barTooltip(int month) const
{
    return monthName(month) + u": "_s + IraqiFormatter::formatIqd(monthValue(month));
}

QString MonthlyExpenseChart::monthLabel(int month) const
{
    return monthLabels().value(month - 1);
}

QStringList MonthlyExpenseChart::monthLabels() const
{
    // The month names as Iraq reads them when every one fits under its bar; otherwise the months'
    // numbers, which every reader knows and which always fit. One form for all twelve.
    QFont small = font();
    // This is the pixel size paintEvent draws the labels with; measuring in another size would let
    // names pass that do not fit.
    small.setPixelSize(kMonthLabelPixels);
    const QFontMetrics metrics(small);
    const int room = monthLabelRoom();
    QStringList names;
    bool fit = true;
    for (int month = 1; month <= 12; ++month) {
        names.append(monthName(month));
        fit = fit && metrics.horizontalAdvance(names.back()) <= room;
    }
    if (fit)
        return names;
    QStringList numbers;
    for (int month = 1; month <= 12; ++month)
        numbers.append(QString::number(month));
    return numbers;
}

int MonthlyExpenseChart::monthLabelRoom() const
{
    // Two pixels stay free between neighbouring labels: bars 480 wide give slots of 40 and a room
    // of 38.
    return std::min(kMonthLabelWidth, static_cast<int>(barsWidth() / 12.0) - 2);
}

QString MonthlyExpenseChart::monthName(int month)
{
    // The month names as they are read in Iraq.
    static const QStringList names{u"كانون الثاني"_s, u"شباط"_s, u"آذار"_s,   u"نيسان"_s,        u"أيار"_s,         u"حزيران"_s,
                                   u"تموز"_s,         u"آب"_s,   u"أيلول"_s, u"تشرين الأول"_s, u"تشرين الثاني"_s, u"كانون الأول"_s};
    return names.at(month - 1);
}

int MonthlyExpenseChart::scaleWidth() const
{
    const QFontMetrics metrics(font());
    int width = 0;
    for (const QString &label : scaleLabels())
        width = std::max(width, metrics.horizontalAdvance(label));
    return width + kScaleGap;
}

int MonthlyExpenseChart::barsLeft() const
{
    return isRightToLeft() ? 0 : scaleWidth();
}

int MonthlyExpenseChart::barsWidth() const
{
    // Below twelve bar widths, 240 pixels, the slots stop shrinking, so the bars run past the
    // widget's edge instead of overlapping.
    return std::max(12 * kBarWidth, width() - scaleWidth());
}

QRect MonthlyExpenseChart::barRect(int month) const
{
    // Evenly spaced slots; January stands where reading starts.
    const double slot = barsWidth() / 12.0;
    const int index = isRightToLeft() ? 12 - month : month - 1;
    // With 480 pixels for the bars a slot is 40, so March is centred 100 from their left edge when
    // reading left to right (index 2) and 380 when reading right to left (index 9).
    const int centre = barsLeft() + static_cast<int>(slot * index + slot / 2);
    const int base = kChartHeight - kMonthLabelHeight;
    const int h = std::min(barHeight(month), base);
    return QRect(centre - kBarWidth / 2, base - h, kBarWidth, h);
}

QSize MonthlyExpenseChart::sizeHint() const
{
    return QSize(scaleWidth() + 12 * (kBarWidth + 12), kChartHeight);
}

QSize MonthlyExpenseChart::minimumSizeHint() const
{
    return QSize(scaleWidth() + 12 * (kBarWidth + 2), kChartHeight);
}

void MonthlyExpenseChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int base = kChartHeight - kMonthLabelHeight;
    // The scale column, its numbers from the top to the base.
    const QStringList labels = scaleLabels();
    const QRect scale = isRightToLeft() ? QRect(width() - scaleWidth(), 0, scaleWidth() - kScaleGap, base)
                                        : QRect(0, 0, scaleWidth() - kScaleGap, base);
    painter.setPen(QColor(0x75, 0x75, 0x75));
    const QFontMetrics metrics(font());
    for (int i = 0; i < labels.size(); ++i) {
        // The free height is split into two equal steps, so the first figure starts at the top and
        // the last ends at the base: 180 high with 16 pixel text gives 0, 82 and 164.
        const int y = scale.top() + (scale.height() - metrics.height()) * i / (labels.size() - 1);
        painter.drawText(QRect(scale.left(), y, scale.width(), metrics.height()), Qt::AlignVCenter | Qt::AlignRight,
                         labels.at(i));
    }
    QFont small = font();
    small.setPixelSize(kMonthLabelPixels);
    painter.setFont(small);
    const QStringList months = monthLabels();
    const int room = monthLabelRoom();
    for (int month = 1; month <= 12; ++month) {
        const QRect bar = barRect(month);
        if (bar.height() > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ColorScheme::light().primary);
            painter.drawRoundedRect(bar, 3, 3);
        }
        painter.setPen(QColor(0x42, 0x42, 0x42));
        painter.drawText(QRect(bar.center().x() - room / 2, base + 2, room, kMonthLabelHeight - 2), Qt::AlignCenter,
                         months.at(month - 1));
    }
}

bool MonthlyExpenseChart::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        for (int month = 1; month <= 12; ++month) {
            // The whole column of a month answers, so a short bar is as easy to point at.
            QRect column = barRect(month);
            // A month without a bar still has a rectangle of full width and no height at the base,
            // so stretching it gives that month a column too.
            column.setTop(0);
            column.setBottom(kChartHeight - kMonthLabelHeight);
            if (column.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), barTooltip(month), this, column);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

} // namespace norvale
