/*
 * Provides the pressable rows and cards the report hub is built from. ReportPressable turns mouse
 * and key input into one clicked signal; ReportRow adds a report's look and its key, while
 * ReportSection uses a plain pressable as its header. In a collapsible card that signal drives
 * flip, which changes the open state first and then starts two independent animations, one turning
 * the chevron and one fading the content. The content is shown before it fades in and hidden only
 * after it has faded out.
 */
#include "features/reports/presentation/hub/report_section.h"

#include "shared/theme/material_icons.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Alpha is a fraction from 0 to 1: 0x2196F3 at 0.06 becomes rgba(33,150,243,0.06).
QString rgba(const QColor &color, qreal alpha)
{
    return u"rgba(%1,%2,%3,%4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

// Mouse events pass through the label, so a press on the text lands on the pressable row under it.
QLabel *textLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(u"background: transparent; "_s + style);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setWordWrap(false);
    return label;
}

// The accent as ink: the report colours are bright (orange, light blue), so text in them is
// darkened until it reads on the white card (4.5:1); discs and icons keep the colour itself.
QColor inkOf(const QColor &accent)
{
    // The WCAG relative luminance: each channel is made linear, then weighted by how bright the
    // eye finds it. White has luminance 1, which gives the 1.05 in the ratio below.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // Each pass divides the brightness by 1.1 until the contrast reaches 4.8, a margin over 4.5,
    // or 20 passes are done. Orange 0xFF9800 starts near 2.2:1 and stops after five passes, a
    // little above 5:1. Blue 0x1565C0 already has about 5.7:1 and is returned unchanged.
    QColor ink = accent;
    for (int i = 0; i < 20 && (1.05 / (luminance(ink) + 0.05)) < 4.8; ++i)
        ink = ink.darker(110);
    return ink;
}

} // namespace

ReportPressable::ReportPressable(QWidget *parent) : QFrame(parent)
{
    // Without a focus policy a frame gets no keyboard focus, and keyPressEvent would not see Enter
    // or Space.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_StyledBackground, true);
}

void ReportPressable::click() { Q_EMIT clicked(); }

void ReportPressable::mousePressEvent(QMouseEvent *event)
{
    // Assigned rather than only set, so pressing another button while the left one is held cancels
    // the click.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ReportPressable::mouseReleaseEvent(QMouseEvent *event)
{
    // The flag is cleared before the signal goes out, whichever button was released. Dragging off
    // the row and letting go there cancels the press, as with an ordinary button.
    const bool wasPressed = std::exchange(m_pressed, false);
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    event->accept();
}

void ReportPressable::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT clicked();
        return;
    }
    // Keys not used here go to the base class, which leaves them to the parent widgets.
    QFrame::keyPressEvent(event);
}

ReportRow::ReportRow(const ReportDefinition &report, QWidget *parent) : ReportPressable(parent), m_key(report.key)
{
    setObjectName(u"reportRow_"_s + report.key);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(report.title);
    // Style sheets write the namespace separator :: as --. Naming the class keeps the border and
    // hover tint off the labels inside, which are frames too.
    setStyleSheet(u"norvale--ReportRow { background: transparent; border: none; border-bottom: 1px solid #EEEEEE; }"
                  " norvale--ReportRow:hover { background: %1; }"_s.arg(rgba(report.color, 0.06)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    auto *disc = new QLabel(this);
    // A 40 px square with a 20 px corner radius draws as a circle.
    disc->setFixedSize(40, 40);
    disc->setAlignment(Qt::AlignCenter);
    disc->setAttribute(Qt::WA_TransparentForMouseEvents);
    disc->setStyleSheet(u"background: %1; border-radius: 20px;"_s.arg(rgba(report.color, 0.12)));
    disc->setPixmap(MaterialIcons::icon(report.icon, report.color, 22).pixmap(22, 22));
    row->addWidget(disc);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = textLabel(report.title, u"color: %1; font-weight: bold; font-size: 15px;"_s.arg(inkOf(report.color).name()), this);
    title->setObjectName(u"reportRowTitle"_s);
    texts->addWidget(title);
    auto *subtitle = textLabel(report.subtitle, u"color: #616161; font-size: 12px;"_s, this);
    subtitle->setObjectName(u"reportRowSubtitle"_s);
    texts->addWidget(subtitle);
    // The stretch gives the texts all the spare width and pushes the arrow to the far edge.
    row->addLayout(texts, 1);
    QLabel *arrow = MaterialIcons::label(MaterialIcons::directional(u"arrow_forward_ios"_s, Qt::RightToLeft),
                                         QColor(0x9E9E9E), 16, this);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(arrow);
}

ReportChevron::ReportChevron(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setObjectName(u"reportSectionChevron"_s);
    setFixedSize(28, 28);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ReportChevron::setAngle(qreal degrees)
{
    m_angle = degrees;
    update();
}

void ReportChevron::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the centre before rotating, so the arrow turns in place; drawing the 24
    // px pixmap from -12 centres it on that point.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(m_angle);
    const QPixmap arrow = MaterialIcons::icon(u"expand_more"_s, m_color, 24).pixmap(24, 24);
    painter.drawPixmap(-12, -12, arrow);
}

// A card that cannot collapse counts as expanded whatever the caller passes, so its content stays
// visible and isExpanded returns true.
ReportSection::ReportSection(const QString &icon, const QString &title, const QString &subtitle, const QColor &accent,
                             bool collapsible, bool expanded, QWidget *parent)
    : QFrame(parent), m_accent(accent), m_collapsible(collapsible), m_expanded(expanded || !collapsible)
{
    setObjectName(u"reportSection"_s);
    // The style selector matches on this property, so the white card border does not spread to the
    // frames and labels inside.
    setProperty("reportCard", true);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(u"QFrame[reportCard=\"true\"] { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new ReportPressable(this);
    m_header->setObjectName(u"reportSectionHeader"_s);
    m_header->setAccessibleName(title);
    // Replaces the pressable's own defaults: the header of a fixed card neither looks clickable
    // nor takes a Tab stop.
    m_header->setCursor(collapsible ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_header->setFocusPolicy(collapsible ? Qt::StrongFocus : Qt::NoFocus);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    QLabel *glyph = MaterialIcons::label(icon, accent, 28, m_header);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(glyph);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *heading = textLabel(title, u"color: %1; font-weight: bold; font-size: 17px;"_s.arg(inkOf(accent).name()), m_header);
    heading->setObjectName(u"reportSectionTitle"_s);
    texts->addWidget(heading);
    m_subtitle = textLabel(subtitle, u"color: #616161; font-size: 12px;"_s, m_header);
    m_subtitle->setObjectName(u"reportSectionSubtitle"_s);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    column->addWidget(m_header);

    m_content = new QWidget(this);
    m_content->setObjectName(u"reportSectionContent"_s);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 6);
    m_contentLayout->setSpacing(0);
    column->addWidget(m_content);

    // The chevron, the fade and both animations exist only for a collapsible card and stay null
    // otherwise, so chevron() can return null. flip uses them unchecked, which holds because it is
    // connected only here.
    if (m_collapsible) {
        m_chevron = new ReportChevron(accent, m_header);
        m_chevron->setAngle(m_expanded ? 180 : 0);
        row->addWidget(m_chevron);
        m_fade = new QGraphicsOpacityEffect(m_content);
        m_fade->setOpacity(m_expanded ? 1.0 : 0.0);
        m_content->setGraphicsEffect(m_fade);
        m_content->setVisible(m_expanded);
        m_turn = new QVariantAnimation(this);
        m_turn->setDuration(kChevronMs);
        connect(m_turn, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { m_chevron->setAngle(value.toReal()); });
        m_fading = new QVariantAnimation(this);
        m_fading->setDuration(kFadeMs);
        connect(m_fading, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { m_fade->setOpacity(value.toReal()); });
        // The fade ends here in both directions, so the current state decides whether to hide.
        // Hiding at the start of the fade would make the content vanish at once.
        connect(m_fading, &QVariantAnimation::finished, this, [this] {
            // Shut, the content gives its room back: the empty box the fade ends on.
            if (!m_expanded)
                m_content->setVisible(false);
        });
        connect(m_header, &ReportPressable::clicked, this, &ReportSection::flip);
    }
    tintHeader();
}

// Each animation starts from the present value, so a press midway reverses smoothly: at 90 degrees
// while opening, the chevron turns from 90 back to 0 rather than jumping to 180 first.
void ReportSection::flip()
{
    m_expanded = !m_expanded;
    m_turn->stop();
    m_turn->setStartValue(m_chevron->angle());
    m_turn->setEndValue(m_expanded ? 180.0 : 0.0);
    m_turn->start();
    m_fading->stop();
    m_fading->setStartValue(m_fade->opacity());
    m_fading->setEndValue(m_expanded ? 1.0 : 0.0);
    if (m_expanded)
        m_content->setVisible(true);
    m_fading->start();
    tintHeader();
    // Sent when the animations start, not when they end; on closing, the content is still visible
    // to a listener.
    Q_EMIT toggled(m_expanded);
}

// A fixed card is expanded too, so both flags are tested to keep its header plain. The 12 px radii
// follow the card's corners, which a square tint would cover.
void ReportSection::tintHeader()
{
    const bool tinted = m_collapsible && m_expanded;
    m_header->setStyleSheet(u"#reportSectionHeader { background: %1; border: none;"
                            " border-top-left-radius: 12px; border-top-right-radius: 12px; }"_s.arg(
                                tinted ? rgba(m_accent, 0.08) : u"transparent"_s));
}

} // namespace norvale
