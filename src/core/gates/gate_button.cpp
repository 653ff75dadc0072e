/*
 * Draws a filled push button whose icon, spinner and label are child widgets in its own layout,
 * while the style sheet paints only the background. The enabled state and m_busy together decide
 * the look, and updateContent applies both to the children. It runs from the constructor, from
 * setBusy and whenever the enabled state changes.
 */
#include "core/gates/gate_button.h"

#include "shared/widgets/icon_label.h"
#include "shared/widgets/loading_spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
const QColor kDisabledFill(0xE0, 0xE0, 0xE0);
const QColor kDisabledContent(0x9E, 0x9E, 0x9E);
} // namespace

GateButton::GateButton(const QString &iconName, const QString &label, const QColor &fill, QWidget *parent)
    : QPushButton(parent), m_icon(new IconLabel(iconName, 20, Qt::white, this)), m_spinner(new LoadingSpinner(this)),
      m_label(new QLabel(label, this))
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The four fills are normal, hover (darker), disabled (grey) and busy (lighter). The busy rule
    // also names a property, which makes it more specific than the plain disabled rule, so it wins
    // when both match.
    setStyleSheet(u"QPushButton { background: %1; border: none; border-radius: 12px; }"
                  "QPushButton:hover { background: %2; }"
                  "QPushButton:disabled { background: %3; }"
                  "QPushButton[gateBusy=\"true\"]:disabled { background: %4; }"_s.arg(
                      fill.name(), fill.darker(110).name(), kDisabledFill.name(), fill.lighter(125).name()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    row->addStretch();
    for (QWidget *part : {static_cast<QWidget *>(m_icon), static_cast<QWidget *>(m_spinner),
                          static_cast<QWidget *>(m_label)}) {
        // Lets presses on the icon, the spinner or the text reach the button beneath them.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(part, 0, Qt::AlignVCenter);
    }
    row->addStretch();
    m_spinner->setColor(Qt::white);
    m_spinner->setDiameter(18);
    m_spinner->setStrokeWidth(2);
    m_label->setTextFormat(Qt::PlainText);
    updateContent();
}

QString GateButton::label() const
{
    return m_label->text();
}

void GateButton::setLabel(const QString &label)
{
    m_label->setText(label);
    setAccessibleName(label);
}

// Leaves the enabled state alone: the caller disables the button, and the busy fill applies only
// while it is disabled. A style sheet does not re-evaluate its property selectors when a property
// changes, hence the unpolish and polish after setProperty.
void GateButton::setBusy(bool busy)
{
    m_busy = busy;
    setProperty("gateBusy", busy);
    style()->unpolish(this);
    style()->polish(this);
    updateContent();
}

// The children carry colours of their own that do not follow the button's :disabled rule, so they
// are recoloured here.
void GateButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        updateContent();
    QPushButton::changeEvent(event);
}

void GateButton::updateContent()
{
    // While busy the button is disabled but keeps its filled look with white content.
    const QColor content = isEnabled() || m_busy ? QColor(Qt::white) : kDisabledContent;
    m_icon->setVisible(!m_busy);
    m_icon->setIconColor(content);
    // The application's style sheet colours every label; the icon says its own colour.
    m_icon->setStyleSheet(u"color: %1; background: transparent;"_s.arg(content.name()));
    m_spinner->setVisible(m_busy);
    m_label->setStyleSheet(
        u"color: %1; font-size: 16px; font-weight: 600; background: transparent;"_s.arg(content.name()));
    setAccessibleName(m_label->text());
}

} // namespace norvale
