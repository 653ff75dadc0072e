/*
 * Shows a widget only while the shop's feature allows it, and otherwise a fallback, a collapsible
 * box with a notice, or nothing. The constructor builds the parts once; after that each change of
 * shop state, rule or expansion goes through refresh, which works out the whole display again from
 * the current state.
 */
#include "shared/features/feature_gate.h"

#include "shared/features/access_rules.h"
#include "shared/theme/material_icons.h"

#include <QFrame>
#include <QLabel>
#include <QLoggingCategory>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcFeatureGate, "norvale.features.gate")

namespace norvale {

QString FeatureGate::offNoticeText()
{
    return u"هذه الميزة غير مفعّلة لمتجرك"_s;
}

FeatureGate::FeatureGate(CurrentShopSource *shop, AppFeature feature, QWidget *child, QWidget *fallback,
                         bool collapsible, QWidget *parent)
    : QWidget(parent), m_shop(shop), m_feature(feature), m_child(child), m_fallback(fallback),
      m_collapsible(collapsible)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The gate becomes the Qt parent of the child and the fallback, so both are deleted with it.
    if (m_child) {
        m_child->setParent(this);
        layout->addWidget(m_child);
    }
    if (m_fallback) {
        m_fallback->setParent(this);
        layout->addWidget(m_fallback);
    }
    if (m_collapsible) {
        m_expander = new QFrame(this);
        m_expander->setProperty("kitRole", u"gateBox"_s);
        auto *box = new QVBoxLayout(m_expander);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        m_header = new QToolButton(m_expander);
        m_header->setProperty("kitRole", u"gateHeader"_s);
        m_header->setText(u"خيارات متقدمة"_s);
        m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_header->setCursor(Qt::PointingHandCursor);
        m_header->setIconSize(QSize(20, 20));
        m_notice = new QLabel(offNoticeText(), m_expander);
        m_notice->setProperty("kitRole", u"gateNotice"_s);
        m_notice->setContentsMargins(8, 0, 8, 8);
        m_notice->setWordWrap(true);
        box->addWidget(m_header);
        box->addWidget(m_notice);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->addWidget(m_expander);
        connect(m_header, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    }
    if (m_shop)
        connect(m_shop, &CurrentShopSource::shopStateChanged, this, &FeatureGate::refresh);
    // Sets the first display, as the signal only reports later changes.
    refresh();
}

// The delegated constructor has already refreshed before the given rule is stored, so a second
// refresh is needed to apply it. Gates made this way never have the collapsible box.
FeatureGate::FeatureGate(CurrentShopSource *shop, AppFeature feature, Rule rule, QWidget *child, QWidget *fallback,
                         QWidget *parent)
    : FeatureGate(shop, feature, child, fallback, false, parent)
{
    m_rule = rule;
    refresh();
}

void FeatureGate::setExpanded(bool expanded)
{
    m_expanded = expanded;
    refresh();
}

void FeatureGate::refresh()
{
    // Without a source the state counts as loading with no shop: a whenOn gate is then off, while
    // the other rule leaves the feature offered and shows the child.
    const ShopState shop = m_shop ? m_shop->shopState() : ShopState::loading();
    const bool on = m_rule == Rule::whenOn ? m_shop && isFeatureEnabled(shop, m_feature) : isFeatureOffered(shop, m_feature);
    // The child comes first, then the box, then the fallback, so a collapsible gate never shows
    // its fallback.
    if (on)
        m_showing = Showing::child;
    else if (m_collapsible)
        m_showing = Showing::expander;
    else
        m_showing = m_fallback ? Showing::fallback : Showing::nothing;

    if (m_child) {
        // Both are set on every refresh, so a child disabled from outside is enabled again the
        // next time the feature is found on.
        m_child->setVisible(on);
        m_child->setEnabled(on);
    }
    if (m_fallback)
        m_fallback->setVisible(m_showing == Showing::fallback);
    // The header and the notice exist only together with the box, so this one check covers all
    // three.
    if (m_expander) {
        m_expander->setVisible(m_showing == Showing::expander);
        m_notice->setVisible(m_expanded);
        m_header->setIcon(MaterialIcons::icon(m_expanded ? u"expand_less"_s : u"expand_more"_s,
                                              QColor(0xFF9E9E9Eu), 20));
    }
    // Nothing to show leaves a box of size zero.
    layout()->setContentsMargins(0, m_showing == Showing::expander ? 4 : 0, 0, m_showing == Showing::expander ? 4 : 0);
    // Tells the surrounding layout that the size wanted may have changed.
    updateGeometry();
    qCDebug(lcFeatureGate) << appFeatureKey(m_feature) << (on ? "on" : "off");
}

} // namespace norvale
