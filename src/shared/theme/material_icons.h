#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <Qt>

class QLabel;
class QWidget;

namespace norvale {

// Icons from the Material icon font, by their ligature names ("search", "lock", ...).
class MaterialIcons {
public:
    // The glyph text of a named icon: its code point where the name is one of ours, else the
    // name itself, which the font turns into the icon through its ligatures.
    static QString glyph(const QString &name);
    // Whether the name has a known code point.
    static bool isKnown(const QString &name);
    static QStringList knownNames();
    // Arrows that point along the reading direction: "arrow_back" points right in a
    // right-to-left layout and "arrow_forward" points left.
    static QString directional(const QString &name, Qt::LayoutDirection direction);

    // A square icon drawn from the font in one colour (disabled: the same colour at 38 %).
    static QIcon icon(const QString &name, const QColor &color, int pixelSize);
    // A label of exactly the icon's size showing it: an icon placed in a row of texts.
    static QLabel *label(const QString &name, const QColor &color, int pixelSize, QWidget *parent = nullptr);
};

} // namespace norvale
