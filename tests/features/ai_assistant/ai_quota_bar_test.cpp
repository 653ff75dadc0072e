// The month's assistant allowance line above the chat.

#include "features/ai_assistant/presentation/ai_quota_bar.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/color_scheme.h"
#include "support/test_support.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Gives a quota bar pairs of used points and limit and checks the remaining number, the filled
// part and the colour, then saves pictures of the bar at two widths. The bar shows what is left,
// so it empties as points are used.
TEST(AiQuotaBarTest, ShowsWhatIsLeftInBlueAndTurnsRedFromEightyFivePercent)
{
    struct Case {
        QuotaInfo quota;
        QString number;
        int filled;
        QColor tone;
    };
    const ColorScheme &scheme = ColorScheme::light();
    // The fill is the remaining share in thousandths, rounded: 91/600 gives 152. 510 of 600 is
    // exactly 85% and red, 509 is just below and blue. Use beyond the limit stops at 0.
    const Case cases[] = {
        {{180, 600}, u"420/600"_s, 700, scheme.primary},
        {{420, 600}, u"180/600"_s, 300, scheme.primary},
        {{510, 600}, u"90/600"_s, 150, scheme.error},
        {{509, 600}, u"91/600"_s, 152, scheme.primary},
        {{700, 600}, u"0/600"_s, 0, scheme.error},
    };
    // One bar takes all the cases in turn, so it must also change back from red to blue.
    AiQuotaBar bar(QuotaInfo{0, 600});
    for (const Case &c : cases) {
        bar.setQuota(c.quota);
        EXPECT_EQ(bar.numberText(), c.number);
        EXPECT_EQ(bar.findChild<QLabel *>(u"aiQuotaNumber"_s)->text(), c.number);
        EXPECT_EQ(bar.findChild<QProgressBar *>()->value(), c.filled);
        EXPECT_EQ(bar.tone(), c.tone) << c.number.toStdString();
    }
}

TEST(AiQuotaBarTest, Screenshots)
{
    AppFonts::install();
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/assistant"_s;
    QDir().mkpath(dir);
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new AiQuotaBar(QuotaInfo{180, 600}));
    layout->addWidget(new AiQuotaBar(QuotaInfo{510, 600}));
    layout->addStretch();
    for (const auto &[name, width] : {std::pair{"wide", 1280}, std::pair{"narrow", 390}}) {
        window.resize(width, 120);
        window.show();
        test::drainEvents();
        // Only the saving is checked; the picture itself is not compared with anything.
        EXPECT_TRUE(window.grab().save(QDir(dir).filePath(u"ai_quota_bar_"_s + QString::fromUtf8(name) + u".png"_s)));
    }
}

} // namespace
} // namespace norvale
