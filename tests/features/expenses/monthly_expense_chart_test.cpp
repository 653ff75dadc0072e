// The month labels the expense chart paints under its bars: text drawn by the chart itself, which
// no walk over the screen's widgets can read.

#include "features/expenses/presentation/monthly_expense_chart.h"

#include "shared/theme/app_fonts.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Digits are not letters, so a label such as "11" passes while "Nov" does not.
bool hasLatinLetter(const QString &text)
{
    for (const QChar c : text) {
        if (c.isLetter() && c.script() == QChar::Script_Latin)
            return true;
    }
    return false;
}

TEST(MonthlyExpenseChartTest, TheMonthsUnderTheBarsReadInArabicAndFitTheirPlace)
{
    // The fonts are installed before anything is measured, since label widths depend on them.
    AppFonts::install();
    const QStringList iraqNames{u"كانون الثاني"_s, u"شباط"_s,  u"آذار"_s,        u"نيسان"_s,        u"أيار"_s,
                                u"حزيران"_s,       u"تموز"_s,  u"آب"_s,          u"أيلول"_s,        u"تشرين الأول"_s,
                                u"تشرين الثاني"_s, u"كانون الأول"_s};
    QStringList numbers;
    for (int month = 1; month <= 12; ++month)
        numbers.append(QString::number(month));
    // The labels depend on the width: names when there is room for them, plain month numbers
    // otherwise. Width 0 is raised to the chart's minimum size hint below, so the last case tests
    // the smallest real width.
    const struct {
        const char *name;
        int width;
        QStringList labels;
    } cases[] = {
        {"a full-width card", 1100, iraqNames},
        {"the narrow layout", 420, numbers},
        {"the narrowest the chart gets", 0, numbers},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only March and November have amounts. The other ten months must still get a label, which
        // the ink count at the end checks.
        MonthlyExpenseChart chart({{3, 750}, {11, 300}});
        chart.setLayoutDirection(Qt::RightToLeft);
        chart.resize(std::max(c.width, chart.minimumSizeHint().width()), MonthlyExpenseChart::kChartHeight);
        EXPECT_EQ(chart.monthLabels(), c.labels);
        // The labels are measured at the pixel size the chart declares for them, so that the
        // widths match the painted text.
        QFont small = chart.font();
        small.setPixelSize(MonthlyExpenseChart::kMonthLabelPixels);
        const QFontMetrics metrics(small);
        const int room = chart.monthLabelRoom();
        for (int month = 1; month <= 12; ++month) {
            const QString label = chart.monthLabel(month);
            EXPECT_FALSE(hasLatinLetter(label)) << label.toStdString();
            EXPECT_LE(metrics.horizontalAdvance(label), room) << label.toStdString();
        }

        // What is painted in the labels' strip stays inside each month's place, and every month
        // has something there.
        QImage image(chart.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        chart.render(&image);
        const int top = MonthlyExpenseChart::kChartHeight - 20 + 2;
        QList<int> inked(12, 0);
        int astray = 0;
        for (int y = top; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The image starts out white, so only pixels of grey 160 or darker count as ink;
                // fainter edges of the letters are ignored.
                if (qGray(image.pixel(x, y)) > 160)
                    continue;
                int owner = -1;
                for (int month = 1; month <= 12; ++month) {
                    const int centre = chart.barRect(month).center().x();
                    // The place is exactly room pixels wide, even when room is odd: with 35 it
                    // runs from centre - 17 up to, but not including, centre + 18.
                    if (x >= centre - room / 2 && x < centre - room / 2 + room)
                        owner = month;
                }
                // Ink that belongs to no month's place means a label has spilled over its bounds,
                // which the width check above cannot see if the text is drawn off centre.
                if (owner < 0)
                    ++astray;
                else
                    ++inked[owner - 1];
            }
        }
        EXPECT_EQ(astray, 0) << "a label runs out of its place";
        for (int month = 1; month <= 12; ++month)
            EXPECT_GT(inked.at(month - 1), 0) << "nothing painted under month " << month;
    }
}

} // namespace
} // namespace norvale::test
