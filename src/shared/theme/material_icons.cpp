/*
 * Turns icon names into drawn icons by way of a table of code points in the icon font. A name is
 * looked up to get its glyph text, the text is painted with the icon font into a transparent
 * pixmap, and the pixmaps become a QIcon or the face of a label. Names missing from the table
 * still go through as text, so the font's ligatures can resolve them. Mirroring for right-to-left
 * layouts is a separate step on the name, which the caller takes before drawing.
 */
#include "shared/theme/material_icons.h"

#include "shared/theme/app_fonts.h"

#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QHash<QString, char32_t> &codePoints()
{
    // Built on first use and only read afterwards. A name entered twice would keep its later code
    // point, without any message.
    static const QHash<QString, char32_t> table = {
        {u"search"_s, 0xe8b6}, {u"close"_s, 0xe5cd}, {u"add"_s, 0xe145}, {u"refresh"_s, 0xe5d5},
        {u"lock"_s, 0xe897}, {u"arrow_back"_s, 0xe5c4}, {u"arrow_forward"_s, 0xe5c8},
        {u"error_outline"_s, 0xe001}, {u"error"_s, 0xe000}, {u"apps"_s, 0xe5c3},
        {u"trending_down"_s, 0xe8e3}, {u"image_not_supported"_s, 0xf116}, {u"category"_s, 0xe574},
        {u"local_offer"_s, 0xe54e}, {u"expand_more"_s, 0xe5cf}, {u"expand_less"_s, 0xe5ce},
        {u"check"_s, 0xe5ca}, {u"check_circle"_s, 0xe86c}, {u"info"_s, 0xe88e}, {u"warning"_s, 0xe002},
        {u"inventory_2"_s, 0xe1a1}, {u"store"_s, 0xe8d1}, {u"settings"_s, 0xe8b8}, {u"delete"_s, 0xe872},
        {u"shopping_cart"_s, 0xe8cc}, {u"add_shopping_cart"_s, 0xe854}, {u"point_of_sale"_s, 0xf17e},
        {u"receipt"_s, 0xe8b0}, {u"people"_s, 0xe7fb}, {u"person"_s, 0xe7fd}, {u"attach_money"_s, 0xe227},
        {u"payments"_s, 0xef63}, {u"credit_card"_s, 0xe870}, {u"dark_mode"_s, 0xe51c},
        {u"light_mode"_s, 0xe518}, {u"phone"_s, 0xe0cd}, {u"email"_s, 0xe0be}, {u"edit"_s, 0xe3c9},
        {u"save"_s, 0xe161}, {u"filter_list"_s, 0xe152}, {u"more_vert"_s, 0xe5d4},
        {u"visibility"_s, 0xe8f4}, {u"visibility_off"_s, 0xe8f5}, {u"dashboard"_s, 0xe871}, {u"bar_chart"_s, 0xe26b},
        {u"notifications"_s, 0xe7f4}, {u"home"_s, 0xe88a}, {u"menu"_s, 0xe5d2}, {u"palette"_s, 0xe40a},
        {u"widgets"_s, 0xe1bd}, {u"inbox"_s, 0xe156},
        // The selling screen's.
        {u"hourglass_empty"_s, 0xe88b}, {u"broken_image"_s, 0xe3ad}, {u"card_giftcard"_s, 0xe8f6},
        {u"center_focus_weak"_s, 0xe3b4}, {u"swap_horiz"_s, 0xe8d4}, {u"keyboard_arrow_up"_s, 0xe316},
        {u"keyboard_arrow_down"_s, 0xe313}, {u"image"_s, 0xe3f4}, {u"radio_button_unchecked"_s, 0xe836},
        // The selling screen's search bar, filters, chip bars and scanner.
        {u"grid_view"_s, 0xe9b0}, {u"view_list"_s, 0xe8ef}, {u"clear_all"_s, 0xe0b8}, {u"clear"_s, 0xe14c},
        {u"branding_watermark"_s, 0xe06b}, {u"qr_code_scanner"_s, 0xf206}, {u"qr_code"_s, 0xef6b},
        {u"arrow_upward"_s, 0xe5d8}, {u"arrow_downward"_s, 0xe5db}, {u"calendar_today"_s, 0xe935},
        {u"volume_up"_s, 0xe050}, {u"volume_off"_s, 0xe04f}, {u"photo_camera"_s, 0xe412}, {u"keyboard"_s, 0xe312},
        // The serial entry dialog's warranty row.
        {u"verified_user"_s, 0xe8e8},
        // The assistant's input bar.
        {u"mic"_s, 0xe029}, {u"stop"_s, 0xe047}, {u"send"_s, 0xe163}, {u"photo_library"_s, 0xe413},
        {u"picture_as_pdf"_s, 0xe415},
        // The purchase order screens.
        {u"cancel"_s, 0xe5c9}, {u"check_circle_outline"_s, 0xe92d}, {u"attach_file"_s, 0xe226},
        {u"event"_s, 0xe878}, {u"local_shipping"_s, 0xe558}, {u"chevron_left"_s, 0xe5cb},
        {u"file_download"_s, 0xe2c4}, {u"notes"_s, 0xe26c},
        // The variant performance report.
        {u"trending_up"_s, 0xe8e5}, {u"straighten"_s, 0xe41c},
        // The payment methods report's buckets.
        {u"schedule"_s, 0xe8b5}, {u"public"_s, 0xe80b},
    };
    return table;
}

} // namespace

QString MaterialIcons::glyph(const QString &name)
{
    const auto it = codePoints().constFind(name);
    // An unknown name is no error here; callers that need to tell the difference ask isKnown().
    if (it == codePoints().constEnd())
        return name;
    const char32_t cp = it.value();
    // The length of 1 is needed: without it fromUcs4() would read on until it met a zero, and a
    // single code point has none after it.
    return QString::fromUcs4(&cp, 1);
}

bool MaterialIcons::isKnown(const QString &name)
{
    return codePoints().contains(name);
}

QStringList MaterialIcons::knownNames()
{
    QStringList names = codePoints().keys();
    // QHash gives its keys in no fixed order, so sorting makes the list the same on each run.
    names.sort();
    return names;
}

QString MaterialIcons::directional(const QString &name, Qt::LayoutDirection direction)
{
    // Left-to-right and automatic directions both leave the name alone.
    if (direction != Qt::RightToLeft)
        return name;
    // Only these two arrows are swapped; chevron_left, for one, comes back unchanged. Swapping
    // twice restores the first name, so a name must pass through here once.
    if (name == u"arrow_back"_s)
        return u"arrow_forward"_s;
    if (name == u"arrow_forward"_s)
        return u"arrow_back"_s;
    return name;
}

QIcon MaterialIcons::icon(const QString &name, const QColor &color, int pixelSize)
{
    // The application's ratio is the highest among its screens, so the icon is not scaled up on
    // the sharpest one.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    auto draw = [&](const QColor &c) {
        // The pixmap holds device pixels while the painting below uses logical ones: size 24 at a
        // ratio of 2 gives 48 by 48 pixels, still drawn into a 24 by 24 rectangle. Setting the
        // ratio before the painter opens is what links the two.
        QPixmap pixmap(QSize(pixelSize, pixelSize) * dpr);
        pixmap.setDevicePixelRatio(dpr);
        // A new pixmap's contents are undefined, so it has to be cleared before the glyph is
        // drawn.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(AppFonts::iconFont(pixelSize));
        painter.setPen(c);
        painter.drawText(QRectF(0, 0, pixelSize, pixelSize), Qt::AlignCenter, glyph(name));
        return pixmap;
    };
    QIcon icon;
    icon.addPixmap(draw(color), QIcon::Normal);
    QColor disabled = color;
    // Sets the alpha outright, so a colour that was already translucent also ends at 0.38.
    disabled.setAlphaF(0.38f);
    icon.addPixmap(draw(disabled), QIcon::Disabled);
    return icon;
}

QLabel *MaterialIcons::label(const QString &name, const QColor &color, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The label keeps a finished picture: after a change of theme or colour it has to be given a
    // new pixmap. Without a parent the caller owns the label.
    label->setPixmap(icon(name, color, pixelSize).pixmap(pixelSize, pixelSize));
    label->setFixedSize(pixelSize, pixelSize);
    return label;
}

} // namespace norvale
