/*
 * Rebuilds and installs the responsive theme when the mode or the followed window's screen type
 * changes. Construction, follow, setMode and the window's resize and show events all end in
 * applyIfChanged, which stores the new theme, applies it and only then emits themeChanged, so
 * listeners already read the new values.
 */
#include "shared/theme/theme_controller.h"

#include "shared/theme/unified_responsive.h"

#include <QEvent>
#include <QWidget>

namespace norvale {

ThemeController::ThemeController(ThemeMode mode, QObject *parent) : QObject(parent), m_mode(mode)
{
    // No window is followed yet, so the type comes from a null context; follow corrects it later.
    applyIfChanged(true);
}

void ThemeController::follow(QWidget *window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
    applyIfChanged(false);
}

void ThemeController::setMode(ThemeMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    // Forced, because the screen type has not changed and the check would otherwise skip the
    // rebuild.
    applyIfChanged(true);
}

void ThemeController::toggleMode()
{
    setMode(m_mode == ThemeMode::light ? ThemeMode::dark : ThemeMode::light);
}

bool ThemeController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        applyIfChanged(false);
    // The event is only observed; the base class returns false, so the window still handles it.
    return QObject::eventFilter(watched, event);
}

void ThemeController::applyIfChanged(bool force)
{
    const ScreenType type = UnifiedResponsive::getScreenType(m_window.data());
    if (!force && m_applied && type == m_screenType)
        return;
    m_screenType = type;
    m_theme = POSTheme::responsiveTheme(m_mode, type);
    POSTheme::apply(m_theme);
    m_applied = true;
    Q_EMIT themeChanged();
}

} // namespace norvale
