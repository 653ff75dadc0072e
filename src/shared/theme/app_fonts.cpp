#include "shared/theme/app_fonts.h"

#include "shared/theme/text_style.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcFonts, "norvale.theme.fonts")

namespace norvale {

namespace {

// Emoji of empty states and dialog titles need a colour font; fontconfig finds it where it is
// installed, and the substitution keeps Qt from drawing boxes when Cairo lacks a glyph.
void addFallbacks(const QString &family)
{
    QFont::insertSubstitutions(family, {AppFonts::fallbackFamily(), u"Noto Color Emoji"_s, u"DejaVu Sans"_s});
}

} // namespace

QStringList AppFonts::cairoFolders()
{
    QStringList folders = {QCoreApplication::applicationDirPath() + u"/fonts"_s};
#ifdef NORVALE_FONTS_DIR
    folders << QString::fromUtf8(NORVALE_FONTS_DIR);
#endif
    return folders;
}

QStringList AppFonts::iconFontCandidates()
{
    QStringList files = {QCoreApplication::applicationDirPath() + u"/fonts/MaterialIcons-Regular.ttf"_s,
                         u"/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"_s};
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::FontsLocation))
        files << dir + u"/MaterialIcons-Regular.ttf"_s;
    return files;
}

QString AppFonts::loadCairo()
{
    static QString loaded;
    if (!loaded.isEmpty())
        return loaded;
    for (const QString &folder : cairoFolders()) {
        const QDir dir(folder);
        // One file a weight, each holding every script. Files cut by script (an Arabic, a Latin
        // one) are left alone: Qt would back each weight with one cut of its choice and draw the
        // rest in another face.
        const auto files = dir.entryList({u"cairo-[1-9]00-normal.woff2"_s}, QDir::Files, QDir::Name);
        for (const QString &file : files) {
            const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
            if (id < 0) {
                qCWarning(lcFonts) << "could not load font file" << file;
                continue;
            }
            if (loaded.isEmpty())
                loaded = QFontDatabase::applicationFontFamilies(id).value(0);
        }
        if (!loaded.isEmpty())
            break;
    }
    if (loaded.isEmpty()) {
        qCWarning(lcFonts) << "Cairo font not found; falling back to" << fallbackFamily();
        return fallbackFamily();
    }
    addFallbacks(loaded);
    qCDebug(lcFonts) << "interface font" << loaded;
    return loaded;
}

bool AppFonts::loadMaterialIcons()
{
    static bool loaded = false;
    if (loaded)
        return true;
    for (const QString &file : iconFontCandidates()) {
        if (!QFileInfo::exists(file))
            continue;
        if (QFontDatabase::addApplicationFont(file) >= 0) {
            loaded = true;
            return true;
        }
    }
    // A system-wide installation is enough on machines where the file sits elsewhere.
    loaded = QFontDatabase::families().contains(iconFamily());
    if (!loaded)
        qCWarning(lcFonts) << "Material icon font not found; icons will show as their names";
    return loaded;
}

void AppFonts::install()
{
    const QString family = loadCairo();
    loadMaterialIcons();
    QFont font(family);
    font.setPixelSize(14);
    font.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(font);
}

QFont AppFonts::uiFont(double pixelSize, int weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(qtWeight(weight));
    return font;
}

QFont AppFonts::iconFont(double pixelSize)
{
    QFont font(iconFamily());
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

} // namespace norvale
