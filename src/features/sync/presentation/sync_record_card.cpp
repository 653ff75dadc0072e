/*
 * Builds a card whose header is a button holding a badge, the texts and an optional trailing note,
 * with an optional details widget below it in the card's own layout. The constructor lays out the
 * header once; the setters add the optional parts afterwards. Whether the card is open is not
 * stored separately: it is read from the details widget's own hidden flag, which header clicks and
 * setExpanded both change.
 */
#include "features/sync/presentation/sync_record_card.h"

#include "shared/theme/unified_responsive.h"
#include "shared/widgets/icon_label.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

SyncRecordCard::SyncRecordCard(const QString &iconName, const QColor &color, const QString &title,
                               const QStringList &subtitleLines, QWidget *parent)
    : QFrame(parent), m_subtitle(subtitleLines), m_title(new QLabel(title)), m_header(new QToolButton(this)),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(u"syncRecordCard"_s);
    setFrameShape(QFrame::StyledPanel);
    m_layout->setContentsMargins(8, 8, 8, 8);

    // The whole header is one flat button, so a click anywhere on it opens the details.
    m_header->setAutoRaise(true);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_header->setFocusPolicy(Qt::NoFocus);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(4, 4, 4, 4);

    const int badge = static_cast<int>(UnifiedResponsive::iconSize(this, 40));
    auto *circle = new QFrame;
    circle->setObjectName(u"cardBadge"_s);
    circle->setFixedSize(badge, badge);
    // Half the side as radius makes the square a circle: a badge of 40 gets a radius of 20. The id
    // selector keeps this style off the icon inside.
    circle->setStyleSheet(u"#cardBadge { background:%1; border-radius:%2px; }"_s.arg(color.name()).arg(badge / 2));
    auto *circleLayout = new QHBoxLayout(circle);
    circleLayout->setContentsMargins(0, 0, 0, 0);
    auto *icon = new IconLabel(iconName, badge * 0.55, Qt::white);
    icon->setAlignment(Qt::AlignCenter);
    circleLayout->addWidget(icon);
    row->addWidget(circle, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    m_title->setObjectName(u"cardTitle"_s);
    m_title->setStyleSheet(u"font-weight:bold; font-size:%1px;"_s.arg(UnifiedResponsive::fontSize(this, 15)));
    // A Latin operation name would otherwise sit at the far side of a right-to-left card.
    const Qt::Alignment leading = (QGuiApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    // AlignAbsolute stops Qt from mirroring the flag in a right-to-left layout, which would turn
    // AlignRight back into left.
    m_title->setAlignment(leading | Qt::AlignVCenter);
    texts->addWidget(m_title);
    auto *subtitle = new QLabel(subtitleLines.join(u'\n'));
    subtitle->setObjectName(u"cardSubtitle"_s);
    subtitle->setAlignment(leading | Qt::AlignVCenter);
    subtitle->setStyleSheet(u"font-size:%1px;"_s.arg(UnifiedResponsive::fontSize(this, 13)));
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    m_layout->addWidget(m_header);

    // A button with a layout inside has no size of its own: take the layout's.
    m_header->setMinimumHeight(row->sizeHint().height());
}

void SyncRecordCard::setTrailingText(const QString &text)
{
    // The label is created on the first call and reused later, so repeated calls replace the text.
    // The cast holds because the constructor gave the header a QHBoxLayout.
    if (!m_trailing) {
        m_trailing = new QLabel;
        m_trailing->setObjectName(u"cardTrailing"_s);
        m_trailing->setStyleSheet(u"font-size:%1px; color:#757575;"_s.arg(UnifiedResponsive::fontSize(this, 11)));
        static_cast<QHBoxLayout *>(m_header->layout())->addWidget(m_trailing, 0, Qt::AlignTop);
    }
    m_trailing->setText(text);
}

// Call this at most once per card: each call adds a click connection, and two toggles per click
// would cancel out. The layout reparents the widget to the card, which then owns it.
void SyncRecordCard::setDetails(QWidget *details)
{
    m_details = details;
    m_layout->addWidget(details);
    // An explicit hide keeps the details closed when the card itself is shown, and a hidden widget
    // takes no room in the layout.
    details->setVisible(false);
    m_header->setCursor(Qt::PointingHandCursor);
    connect(m_header, &QToolButton::clicked, this, [this] { setExpanded(!isExpanded()); });
}

bool SyncRecordCard::isExpanded() const
{
    // isHidden() reflects only the widget's own flag; isVisible() would also be false while the
    // card or its window is not on screen, so an open card would read as closed.
    return m_details && !m_details->isHidden();
}

void SyncRecordCard::setExpanded(bool expanded)
{
    if (m_details)
        m_details->setVisible(expanded);
}

QString SyncRecordCard::title() const
{
    return m_title->text();
}

} // namespace norvale
