#pragma once

#include <QColor>

namespace norvale {

enum class ThemeMode { light, dark };

// The interface's colours by meaning. Widgets ask for a role, never for a number, so the dark
// theme changes every screen at once.
struct ColorScheme {
    ThemeMode mode = ThemeMode::light;
    QColor primary;
    QColor primaryContainer;
    QColor primaryFilled;     // fill of controls that carry white text: the primary deep enough for 4.5:1
    QColor secondary;
    QColor secondaryContainer;
    QColor tertiary;
    QColor tertiaryContainer;
    QColor error;
    QColor errorContainer;
    QColor surface;           // cards, dialogs, sheets
    QColor pageBackground;    // every page
    QColor onSurface;         // main text and icons
    QColor secondaryText;     // captions, explanatory text, subtitles
    QColor hint;              // hints, disabled controls
    QColor outline;           // dividers, outlines
    QColor outlineVariant;    // chip background, highest surface container
    QColor onPrimary;         // text on primary, secondary, tertiary and error
    QColor heading;           // titles of empty states and similar calm headings
    QColor bodyText;          // longer paragraphs (dialog content)
    QColor danger;            // destructive actions (delete), distinct from the error text red
    QColor alert;             // error icons and borders of checked fields

    static const ColorScheme &light();
    static const ColorScheme &dark();
    static const ColorScheme &forMode(ThemeMode mode);
};

// The same colour with an alpha of `opacity` (0..1).
QColor withOpacity(const QColor &color, double opacity);
// The colour, deepened in small steps until white text on it reads at 4.5:1 (WCAG AA) at least;
// a colour dark enough already comes back as it is.
QColor deepenedForWhiteText(const QColor &color);
// The WCAG contrast ratio of two opaque colours, 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);
// The colour, moved in small steps away from the background (deeper on a light one, lighter on a
// dark one) until text in it reads on that background at `ratio` at least; a colour that reads
// already comes back as it is. Accents keep their hue, so a green price stays green.
QColor readableOn(const QColor &ink, const QColor &background, double ratio = 4.5);
// "#AARRGGBB"-free CSS form usable in a style sheet: rgba(r, g, b, a).
QString cssColor(const QColor &color);

} // namespace norvale
