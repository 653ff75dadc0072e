/*
 * Mixes the tints and fills the named colours into style sheets. Nothing is cached: each call
 * works from the palette's dark flag, so a sheet made by styled() must be made again when the flag
 * changes.
 */
#include "features/pos/presentation/widgets/pos_palette.h"

namespace norvale {

namespace {
// A chip's tint is the role at 40 of 255 over the card. A box's fill is fainter, 14 of 255, so that
// texts of every meaning (a red discount in a green box) still read on it at 4.5:1.
constexpr int kChipTint = 40;
constexpr int kBoxTint = 14;

// Blends each channel from base towards role by alpha / 255. Over a white channel of 255, a role
// channel of 0 gives 215 at alpha 40 and 241 at alpha 14.
QColor tintOver(const QColor &base, const QColor &role, int alpha = kChipTint)
{
    const double a = alpha / 255.0;
    return QColor::fromRgbF(float(base.redF() + (role.redF() - base.redF()) * a),
                            float(base.greenF() + (role.greenF() - base.greenF()) * a),
                            float(base.blueF() + (role.blueF() - base.blueF()) * a));
}
} // namespace

QString PosPalette::styled(QString sheet) const
{
    // Text colours start from the current form's scheme, whereas red(), green(), orange() and
    // blue() use the light scheme in both forms.
    const ColorScheme &c = scheme();
    const struct {
        const char16_t *name;
        QColor colour;
    } roles[] = {
        {u"{page}", page()},
        {u"{card}", card()},
        {u"{text}", text()},
        {u"{muted}", muted()},
        {u"{outline}", outline()},
        {u"{accent}", accent()},
        {u"{red}", ink(c.error)},
        {u"{green}", ink(c.secondary)},
        {u"{orange}", ink(c.tertiary)},
        {u"{redTint}", tintOver(card(), red(), kBoxTint)},
        {u"{greenTint}", tintOver(card(), green(), kBoxTint)},
        {u"{orangeTint}", tintOver(card(), orange(), kBoxTint)},
        {u"{blueTint}", tintOver(card(), blue(), kBoxTint)},
        {u"{onRedTint}", onTint(red())},
        {u"{onGreenTint}", onTint(green())},
        {u"{onOrangeTint}", onTint(orange())},
        {u"{onBlueTint}", onTint(blue())},
        {u"{redLine}", c.errorContainer.darker(115)},
        {u"{greenLine}", c.secondaryContainer},
        {u"{orangeLine}", c.tertiaryContainer},
        {u"{blueLine}", c.primaryContainer},
        {u"{redFill}", red()},
        {u"{greenFill}", green()},
        {u"{orangeFill}", orange()},
        {u"{blueFill}", blue()},
        {u"{purpleFill}", purple()},
        {u"{disabledFill}", deepenedForWhiteText(c.hint)},
    };
    // The braces are part of each name, so replacing {red} leaves {redTint} alone.
    for (const auto &role : roles)
        sheet.replace(QString::fromUtf16(role.name), css(role.colour));
    return sheet;
}

QColor PosPalette::onTint(const QColor &role) const
{
    // Measured against the stronger chip tint, not the fainter box fill.
    return readableOn(role, tintOver(card(), role));
}

} // namespace norvale
