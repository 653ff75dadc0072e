#pragma once

#include "shared/theme/pos_theme.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace norvale {

// Keeps the application's responsive theme in step with its main window: the theme is rebuilt
// when the window crosses into another screen type or the user switches light and dark. Rebuilding
// the style sheet re-polishes every widget, so it happens on a change of screen type, not on every
// pixel of a resize.
class ThemeController : public QObject {
    Q_OBJECT
public:
    explicit ThemeController(ThemeMode mode = ThemeMode::light, QObject *parent = nullptr);

    // The window whose width decides the screen type.
    void follow(QWidget *window);
    void setMode(ThemeMode mode);
    void toggleMode();
    ThemeMode mode() const { return m_mode; }
    ScreenType screenType() const { return m_screenType; }
    const ThemeData &theme() const { return m_theme; }

Q_SIGNALS:
    void themeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyIfChanged(bool force);

    ThemeMode m_mode;
    ScreenType m_screenType = ScreenType::desktop;
    bool m_applied = false;
    QPointer<QWidget> m_window;
    ThemeData m_theme;
};

} // namespace norvale
