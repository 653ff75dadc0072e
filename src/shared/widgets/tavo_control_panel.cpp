/*
 * Lays out a header bar and paints its coloured background. The constructor takes the settings
 * over, moves the caller's widgets under the panel and sets them in a fixed-height row: leading
 * control, icon tile, titles, actions, with the bottom part below. The settings stay in use
 * afterwards: the background on each paint, the bottom part on each height query.
 */
#include "shared/widgets/tavo_control_panel.h"

#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/icon_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// The icon tile: the icon at 22 in white, padding 6, on white at 20 % with corner radius 8.
class IconTile final : public QWidget {
public:
    // 34 is the 22 icon plus 6 of padding on both sides.
    IconTile(const QString &icon, QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 6, 6, 6);
        layout->addWidget(new IconLabel(icon, 22, Qt::white, this));
        setFixedSize(34, 34);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, QColor(255, 255, 255, 51));
    }
};

} // namespace

// The labels are made without a parent because the bar doesn't exist yet; the body moves them
// under it. The widgets listed in the settings' actions must not be null.
TavoControlPanel::TavoControlPanel(Settings settings, QWidget *parent)
    : QWidget(parent), m_settings(std::move(settings)), m_title(new ElidedLabel(m_settings.title)),
      m_subtitle(new ElidedLabel(m_settings.subtitle))
{
    // The background is painted by paintEvent(), so style sheets are kept from drawing one.
    setAttribute(Qt::WA_StyledBackground, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(kBarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(0);
    if (m_settings.leading) {
        m_settings.leading->setParent(bar);
        row->addWidget(m_settings.leading);
        row->addSpacing(8);
    }
    row->addWidget(new IconTile(m_settings.icon.isEmpty() ? u"dashboard"_s : m_settings.icon, bar));
    row->addSpacing(12);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->setContentsMargins(0, 0, 0, 0);
    m_title->setParent(bar);
    m_title->setProperty("kitRole", u"panelTitle"_s);
    m_subtitle->setParent(bar);
    m_subtitle->setProperty("kitRole", u"panelSubtitle"_s);
    // Done after setParent(): showing a label that has no parent would open it as a window of its
    // own.
    m_subtitle->setVisible(!m_settings.subtitle.isEmpty());
    // Stretches above and below keep the titles centred, also when a hidden subtitle leaves the
    // title alone.
    titles->addStretch();
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    titles->addStretch();
    // The only stretch factor in the row, so the titles take the spare width and the actions end
    // up at the far edge.
    row->addLayout(titles, 1);

    for (QWidget *action : std::as_const(m_settings.actions)) {
        action->setParent(bar);
        row->addSpacing(4);
        row->addWidget(action);
    }
    column->addWidget(bar);

    if (m_settings.bottom) {
        m_settings.bottom->setParent(this);
        column->addWidget(m_settings.bottom);
    }
}

QWidget *TavoControlPanel::actionButton(const QString &icon, const QString &tooltip, std::function<void()> onClick,
                                        QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setProperty("kitRole", u"panelAction"_s);
    button->setIcon(MaterialIcons::icon(icon, Qt::white, 22));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    if (onClick)
        QObject::connect(button, &QToolButton::clicked, button, [fn = std::move(onClick)] { fn(); });
    return button;
}

void TavoControlPanel::setSubtitle(const QString &subtitle)
{
    m_settings.subtitle = subtitle;
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

int TavoControlPanel::preferredHeight() const
{
    // A bottom part that hints 48 high gives 56 + 48 = 104. It is asked anew each time, so it must
    // live as long as the panel.
    return kBarHeight + (m_settings.bottom ? m_settings.bottom->sizeHint().height() : 0);
}

QSize TavoControlPanel::sizeHint() const
{
    return {QWidget::sizeHint().width(), preferredHeight()};
}

QSize TavoControlPanel::minimumSizeHint() const
{
    // Stands in for the layout's own minimum, so a parent layout may squeeze the panel to 120 wide
    // whatever it holds.
    return {120, preferredHeight()};
}

void TavoControlPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The title and subtitle are white: a light bar colour is deepened until they read.
    p.fillRect(rect(), deepenedForWhiteText(m_settings.background));
}

} // namespace norvale
