#pragma once

#include "shared/features/app_feature.h"

#include <QPointer>
#include <QWidget>

class QFrame;
class QLabel;
class QToolButton;

namespace norvale {

class CurrentShopSource;

// Shows its child only while the current shop has the feature switched on, and follows the shop
// as it loads or its switches change. Off, it shows the fallback (nothing at all when none is
// given), or, when collapsible, a closed "خيارات متقدمة" expander that tells the user the option
// is switched off. A switched-off feature is never reachable through the gate: the child stays
// hidden and disabled until the feature is on.
class FeatureGate : public QWidget {
    Q_OBJECT
public:
    enum class Showing { child, fallback, nothing, expander };
    // Which shops have the feature: those whose map holds exactly true (a feature a shop turns
    // on), or every shop whose map does not hold exactly false (one it has from the start).
    enum class Rule { whenOn, unlessOff };

    FeatureGate(CurrentShopSource *shop, AppFeature feature, QWidget *child, QWidget *fallback = nullptr,
                bool collapsible = false, QWidget *parent = nullptr);
    FeatureGate(CurrentShopSource *shop, AppFeature feature, Rule rule, QWidget *child, QWidget *fallback,
                QWidget *parent = nullptr);

    AppFeature feature() const { return m_feature; }
    Showing showing() const { return m_showing; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QWidget *child() const { return m_child; }
    QToolButton *expanderHeader() const { return m_header; }
    QLabel *offNotice() const { return m_notice; }

    static QString offNoticeText();

private:
    void refresh();

    QPointer<CurrentShopSource> m_shop;
    AppFeature m_feature;
    Rule m_rule = Rule::whenOn;
    QWidget *m_child;
    QWidget *m_fallback;
    bool m_collapsible;
    QFrame *m_expander = nullptr;
    QToolButton *m_header = nullptr;
    QLabel *m_notice = nullptr;
    bool m_expanded = false;
    Showing m_showing = Showing::nothing;
};

} // namespace norvale
