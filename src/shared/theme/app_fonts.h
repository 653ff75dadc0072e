#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace norvale {

// The interface's typefaces: "Cairo" for text (shipped as woff2 beside the application, or in the
// source tree for a developer build) and the Material icon font for icons.
class AppFonts {
public:
    static QString cairoFamily() { return QStringLiteral("Cairo"); }
    static QString fallbackFamily() { return QStringLiteral("Noto Sans Arabic"); }
    static QString iconFamily() { return QStringLiteral("Material Icons"); }

    // Registers every Cairo weight; returns the family to use ("Cairo", or the fallback when no
    // file could be loaded). Safe to call more than once.
    static QString loadCairo();
    // Registers the Material icon font; false when it is nowhere to be found.
    static bool loadMaterialIcons();
    // Loads both and makes the interface font the application's default font.
    static void install();

    // The interface font at a pixel size and weight.
    static QFont uiFont(double pixelSize, int weight = 400);
    // The icon font at a pixel size.
    static QFont iconFont(double pixelSize);

    // Folders searched for the Cairo files, first match wins.
    static QStringList cairoFolders();
    // Files searched for the icon font, first match wins.
    static QStringList iconFontCandidates();
};

} // namespace norvale
