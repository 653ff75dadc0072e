/*
 * Builds the card once in the constructor and refits its texts to the width on each resize. The
 * constructor lays out the labels and ends in fit(), which gives the title label its text and the
 * value its font and colour; resizeEvent() runs fit() again. Fitting starts from the full title
 * kept in m_titleText, not from the label, so a cut title grows back when the card widens.
 */
#include "features/reports/presentation/_shared/compact_metric_card.h"

#include "shared/theme/material_icons.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
constexpr int kLargest = 22;
constexpr int kSmallest = 11;
} // namespace

CompactMetricCard::CompactMetricCard(const QString &title, const QString &value, const QString &icon,
                                     const QColor &accent, QWidget *parent)
    : QFrame(parent), m_titleText(title), m_accent(accent)
{
    setObjectName(u"compactMetricCard"_s);
    QColor tint = accent;
    tint.setAlpha(28);
    setStyleSheet(u"#compactMetricCard { background: rgba(%1, %2, %3, %4); border-radius: 10px; }"_s
                      .arg(tint.red())
                      .arg(tint.green())
                      .arg(tint.blue())
                      .arg(tint.alpha()));
    setMinimumHeight(84);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto *top = new QHBoxLayout;
    m_title = new QLabel(this);
    m_title->setStyleSheet(u"color: #424242; font-size: 13px;"_s);
    m_title->setMinimumWidth(20);
    top->addWidget(m_title, 1);
    auto *circle = new QLabel(this);
    circle->setFixedSize(30, 30);
    circle->setAlignment(Qt::AlignCenter);
    // name() leaves the alpha out, so the circle is opaque over the faint tint.
    circle->setStyleSheet(u"background: %1; border-radius: 15px;"_s.arg(accent.name()));
    circle->setPixmap(MaterialIcons::icon(icon, Qt::white, 18).pixmap(18, 18));
    top->addWidget(circle);
    column->addLayout(top);
    m_value = new QLabel(value, this);
    m_value->setObjectName(u"metricValue"_s);
    // Without a small minimum the label would demand its text's full width, and the card could not
    // get narrow enough for fit() to shrink the value.
    m_value->setMinimumWidth(10);
    // A left-to-right mark first: the figure reads left to right, so a negative one keeps its
    // minus sign in front of the digits.
    m_value->setText(QChar(0x200E) + value);
    // AlignAbsolute keeps the value on the right; in a right-to-left layout AlignRight alone is
    // mirrored to the left.
    m_value->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    column->addWidget(m_value);
    fit();
}

QString CompactMetricCard::value() const
{
    // Drops the left-to-right mark the constructor put first, so callers get back the value they
    // passed.
    return m_value->text().mid(1);
}

int CompactMetricCard::valuePixelSize() const
{
    return m_value->font().pixelSize();
}

void CompactMetricCard::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    fit();
}

void CompactMetricCard::fit()
{
    // 24 is the two side margins of 12. The title gives up 40 more for the 30 px circle and the
    // gap beside it: a card 164 px wide leaves 140 for the value and 100 for the title.
    const int room = std::max(40, width() - 24);
    m_title->setText(QFontMetrics(m_title->font()).elidedText(m_titleText, Qt::ElideRight, std::max(20, room - 40)));
    QFont font = m_value->font();
    font.setBold(true);
    int size = kLargest;
    // Bold is set before measuring because it changes the width. The loop stops at kSmallest
    // without measuring it, so a value too long even at 11 px keeps that size.
    for (; size > kSmallest; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(m_value->text()) <= room)
            break;
    }
    font.setPixelSize(size);
    m_value->setFont(font);
    m_value->setStyleSheet(u"color: %1;"_s.arg(m_accent.darker(130).name()));
}

} // namespace norvale
