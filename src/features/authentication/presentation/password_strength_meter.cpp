/*
 * Scores a password by its length and the kinds of characters in it, and paints the result as four
 * bars above a line of text. setPassword stores the text and asks for a repaint; paintEvent and
 * text() then work the score out afresh from the stored password, so no score is kept that could
 * fall out of step with it.
 */
#include "features/authentication/presentation/password_strength_meter.h"

#include "shared/theme/app_fonts.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr int kBars = 4;
constexpr int kBarHeight = 4;
constexpr int kGap = 4;
// 4 + 6 = 10 pixels from the top, which leaves 6 between the bars and the text.
constexpr int kTextTop = kBarHeight + 6;
const QColor kTrack(0xFFE0E0E0u);

} // namespace

PasswordStrengthMeter::PasswordStrengthMeter(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"passwordStrengthMeter"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An empty password shows nothing and takes no space.
    hide();
}

void PasswordStrengthMeter::setPassword(const QString &password)
{
    m_password = password;
    setVisible(!password.isEmpty());
    updateGeometry();
    update();
}

int PasswordStrengthMeter::_score(const QString &password)
{
    if (password.isEmpty())
        return 0;
    bool lower = false, upper = false, digit = false, other = false;
    for (const QChar ch : password) {
        const char16_t c = ch.unicode();
        if (c >= u'a' && c <= u'z')
            lower = true;
        else if (c >= u'A' && c <= u'Z')
            upper = true;
        else if (c >= u'0' && c <= u'9')
            digit = true;
        else
            other = true;
    }
    // Four separate points, so the sum never exceeds the four bars. "Abc12345" gets length, case
    // and digit for 3; "abc" gets 0 although it is not empty, so a score of 0 does not mean an
    // empty field.
    return (password.size() >= 8 ? 1 : 0) + (lower && upper ? 1 : 0) + (digit ? 1 : 0) + (other ? 1 : 0);
}

QString PasswordStrengthMeter::label(int score)
{
    switch (score) {
    case 0:
        return u"ضعيفة جداً"_s;
    case 1:
        return u"ضعيفة"_s;
    case 2:
        return u"متوسطة"_s;
    case 3:
        return u"قوية"_s;
    default:
        return u"ممتازة"_s;
    }
}

QColor PasswordStrengthMeter::colour(int score)
{
    if (score <= 1)
        return QColor(0xFFD32F2Fu);
    if (score == 2)
        return QColor(0xFFFF6F00u);
    return QColor(0xFF00C853u);
}

QString PasswordStrengthMeter::text() const
{
    return u"قوة كلمة المرور: "_s + label(_score(m_password));
}

QSize PasswordStrengthMeter::sizeHint() const
{
    const QFontMetrics metrics(AppFonts::uiFont(12, QFont::DemiBold));
    // The vertical size policy is Fixed, so a layout gives the meter just this height: bars, gap,
    // one line of text and 2 spare pixels.
    return {200, kTextTop + metrics.height() + 2};
}

void PasswordStrengthMeter::paintEvent(QPaintEvent *)
{
    if (m_password.isEmpty())
        return;
    const int score = _score(m_password);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The three gaps take 12 pixels: at a width of 212 each bar is 50 wide, and right to left the
    // first two start at x = 162 and 108.
    const double barWidth = (width() - kGap * (kBars - 1)) / double(kBars);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < kBars; ++i) {
        // The first bar stands at the start side: the right in an Arabic layout.
        const double x = rtl ? width() - (i + 1) * barWidth - i * kGap : i * (barWidth + kGap);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(x, 0, barWidth, kBarHeight), 2, 2);
        painter.fillPath(bar, i < score ? colour(score) : kTrack);
    }
    painter.setFont(AppFonts::uiFont(12, QFont::DemiBold));
    painter.setPen(colour(score));
    painter.drawText(QRect(0, kTextTop, width(), height() - kTextTop),
                     (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop, text());
}

} // namespace norvale
