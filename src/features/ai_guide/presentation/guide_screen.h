#pragma once

#include "core/presentation/navigation_notifier.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QToolButton;

namespace norvale {

class Clock;
class CurrentShopSource;
class GuideTab;

// The in-app guide, a page pushed over the main screen: how-do-I cards by section, each with a
// button that closes the guide and shows its screen in the main screen's body. Its targets are
// the drawer's pages, opened from the drawer's own screen table and shown only to whom the
// drawer would show them.
class GuideScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("دليل التطبيق");

    struct Services {
        CurrentShopSource *shop = nullptr;
        Clock *clock = nullptr;  // null: the system clock
        NavigationNotifier *navigation = nullptr;
        // The screen of a page key as the drawer's table builds it: a drawer entry's key, "home"
        // or "shop_settings"; none for a key it has no screen for.
        std::function<std::optional<ScreenEntry>(const QString &pageKey)> screenOf;
        // Whether this user may open the page now: the drawer's role and feature test.
        std::function<bool(const QString &pageKey)> mayOpen;
        // Closes the guide; by default the page is popped off its navigator.
        std::function<void()> close;
    };

    // A card's target: the drawer page it opens and the title the main screen shows over it.
    struct Target {
        QString pageKey;
        QString title;
    };
    // The target ids the guide knows; none for any other id.
    static std::optional<Target> targetOf(const QString &targetId);

    explicit GuideScreen(Services services, QWidget *parent = nullptr);

    std::optional<std::pair<ScreenEntry, QString>> _resolveTarget(const QString &targetId) const;
    // Closes the guide, then shows the target's screen and title in the main screen when it
    // resolves; any other id only closes the guide.
    void _navigate(const QString &targetId);

    GuideTab *tab() const { return m_tab; }
    QToolButton *backButton() const { return m_back; }

private:
    bool mayOpenTarget(const QString &targetId) const;

    Services m_services;
    GuideTab *m_tab = nullptr;
    QToolButton *m_back = nullptr;
};

} // namespace norvale
