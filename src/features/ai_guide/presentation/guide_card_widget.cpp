/*
 * Shows one guide card that opens and closes under its question. The constructor builds header and
 * body once and hides the body; from then on an event filter on the header turns clicks and keys
 * into toggle, which flips the state, shows or hides the body and animates the chevron. The button
 * in the body only hands the card's target id to the callback given at construction. Colours are
 * read from the palette while building and written into the style sheets.
 */
#include "features/ai_guide/presentation/guide_card_widget.h"

#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTransform>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Picks the scheme by the window colour's lightness, which runs from 0 to 255: white (255) gives
// the light scheme, a grey of #202020 (32) the dark one.
const ColorScheme &schemeOf(const QWidget *widget)
{
    const bool dark = widget->palette().color(QPalette::Window).lightness() < 128;
    return ColorScheme::forMode(dark ? ThemeMode::dark : ThemeMode::light);
}

} // namespace

// The card and the callback are stored before the builders run, because these read both: the texts
// come from m_card, and whether there is a button depends on m_onNavigate.
GuideCardWidget::GuideCardWidget(GuideCard card, std::function<void(const QString &)> onNavigate, QWidget *parent)
    : QFrame(parent), m_card(std::move(card)), m_onNavigate(std::move(onNavigate))
{
    setObjectName(u"guideCard"_s);
    const ColorScheme &c = schemeOf(this);
    // The selector limits the frame and background to the card itself; without it the labels
    // inside would take on the border too.
    setStyleSheet(u"#guideCard { background:%1; border:1px solid %2; border-radius:12px; }"_s.arg(c.surface.name(),
                                                                                                c.outline.name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 4, 12, 8);
    column->setSpacing(6);
    m_header = _buildHeader();
    column->addWidget(m_header);
    m_body = _buildBody();
    // Matches the initial _expanded of false, so the first toggle opens the card.
    m_body->setVisible(false);
    column->addWidget(m_body);
}

QWidget *GuideCardWidget::_buildHeader()
{
    const ColorScheme &c = schemeOf(this);
    // A plain row rather than a button, so the question wraps and the row grows with it.
    auto *header = new QFrame(this);
    header->setObjectName(u"guideCardHeader"_s);
    header->setCursor(Qt::PointingHandCursor);
    // Keys reach the header only while it has focus; this policy lets it take focus by Tab and by
    // click.
    header->setFocusPolicy(Qt::StrongFocus);
    header->setMinimumHeight(40);
    // A plain frame has no clicked signal, so its events are caught here. m_header is set only
    // after this function returns, so until then eventFilter lets everything through.
    header->installEventFilter(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 4, 0, 4);
    auto *question = new QLabel(m_card.question, header);
    question->setObjectName(u"guideCardQuestion"_s);
    question->setWordWrap(true);
    question->setStyleSheet(u"color:%1; font-size:14px; font-weight:bold; background:transparent;"_s.arg(c.onSurface.name()));
    row->addWidget(question, 1);
    m_chevron = new QLabel(header);
    // The fixed size keeps the row still during the turn, although a 20 pixel square turned by 45
    // degrees needs about 28 pixels.
    m_chevron->setFixedSize(20, 20);
    // The chevron points against the reading direction and turns down while the card is open.
    const QPixmap chevron = MaterialIcons::icon(u"chevron_left"_s, c.secondaryText, 20).pixmap(20, 20);
    m_chevron->setPixmap(chevron);
    row->addWidget(m_chevron);
    m_turn = new QVariantAnimation(this);
    m_turn->setDuration(kTurnMs);
    // The lambda keeps its own copy of the unturned picture and rotates that for each frame.
    // Rotating the label's current picture instead would add up the angles and blur it more with
    // every step.
    connect(m_turn, &QVariantAnimation::valueChanged, m_chevron, [this, chevron](const QVariant &angle) {
        m_chevron->setPixmap(chevron.transformed(QTransform().rotate(angle.toReal()), Qt::SmoothTransformation));
    });
    return header;
}

// Returning true ends the handling of an event that toggled the card; everything else goes on to
// the base class.
bool GuideCardWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header) {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            toggle();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Return and the keypad's Enter are separate keys in Qt, so both are listed.
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                toggle();
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}

QWidget *GuideCardWidget::_buildBody()
{
    const ColorScheme &c = schemeOf(this);
    auto *body = new QWidget(this);
    body->setObjectName(u"guideCardBody"_s);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *divider = new QFrame(body);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background:%1; border:none;"_s.arg(c.outline.name()));
    column->addWidget(divider);
    auto *answer = new QLabel(m_card.answer, body);
    answer->setObjectName(u"guideCardAnswer"_s);
    answer->setWordWrap(true);
    answer->setStyleSheet(u"color:%1; font-size:13px;"_s.arg(c.secondaryText.name()));
    column->addWidget(answer);
    // Steps are numbered from 1 while the list counts from 0; a card without steps simply adds no
    // rows.
    for (int i = 0; i < m_card.steps.size(); ++i)
        column->addWidget(_buildStep(i + 1, m_card.steps.at(i), body));
    // Without a callback m_nav stays null, which navButton reports to its callers.
    if (m_onNavigate)
        column->addWidget(_buildNavButton(body));
    return body;
}

QWidget *GuideCardWidget::_buildStep(int number, const QString &text, QWidget *parent)
{
    const ColorScheme &c = schemeOf(this);
    auto *step = new QWidget(parent);
    step->setObjectName(u"guideCardStep"_s);
    auto *row = new QHBoxLayout(step);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *circle = new QLabel(QString::number(number), step);
    circle->setObjectName(u"guideStepNumber"_s);
    circle->setFixedSize(24, 24);
    circle->setAlignment(Qt::AlignCenter);
    // The digit's blue is adjusted against the card's surface colour, so it depends on the scheme
    // in use.
    const QColor blue = readableOn(QColor(0x1565C0), c.surface);
    // The tint is mostly transparent, and only the HexArgb form carries the alpha into the style
    // sheet; the plain name would give a solid blue. The radius of 12 is half of the 24 pixel
    // side, which makes the label a circle.
    circle->setStyleSheet(u"background:%1; color:%2; border-radius:12px; font-size:12px; font-weight:bold;"_s.arg(
        withOpacity(QColor(0x2196F3), 0.16).name(QColor::HexArgb), blue.name()));
    // Top alignment keeps the number beside the first line when the text wraps.
    row->addWidget(circle, 0, Qt::AlignTop);
    auto *label = new QLabel(text, step);
    label->setObjectName(u"guideStepText"_s);
    label->setWordWrap(true);
    label->setStyleSheet(u"color:%1; font-size:13px;"_s.arg(c.onSurface.name()));
    row->addWidget(label, 1);
    return step;
}

QPushButton *GuideCardWidget::_buildNavButton(QWidget *parent)
{
    m_nav = new QPushButton(kNavigateText, parent);
    m_nav->setObjectName(u"guideCardNavigate"_s);
    m_nav->setCursor(Qt::PointingHandCursor);
    m_nav->setMinimumHeight(40);
    m_nav->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_nav, &QPushButton::clicked, this, [this] {
        // A copy: the guide may close, and this card with it, inside the call.
        const auto navigate = m_onNavigate;
        const QString target = m_card.targetId;
        if (navigate)
            navigate(target);
    });
    return m_nav;
}

// Works on the parts both builders created, so it must not run before the constructor is done.
void GuideCardWidget::toggle()
{
    _expanded = !_expanded;
    m_body->setVisible(_expanded);
    // A quarter turn: the chevron pointing left points down while open.
    const qreal open = -90.0;
    // Starting a running animation does nothing, so a second click within the 200 ms needs the
    // stop for its own turn to begin.
    m_turn->stop();
    // Opening runs from 0 to -90 degrees and closing from -90 back to 0, in each case from the
    // full end angle, wherever the last turn was stopped.
    m_turn->setStartValue(_expanded ? 0.0 : open);
    m_turn->setEndValue(_expanded ? open : 0.0);
    m_turn->start();
}

} // namespace norvale
