/*
 * Builds receipt font sizes from a theme, laying its positive sizes over the defaults of
 * ReceiptFontSpec; a widget is first resolved to its responsive light theme.
 */
#include "features/pos/presentation/receipt_font_sizes.h"

#include "shared/theme/pos_theme.h"
#include "shared/theme/receipt_text_theme.h"

namespace norvale {

ReceiptFontSpec ReceiptFontSpec::fromTheme(const ReceiptTextTheme *theme)
{
    ReceiptFontSpec fonts;
    if (!theme)
        return fonts;
    for (int i = 0; i < ReceiptTextTheme::kStyleCount; ++i) {
        const double size = theme->style(i).fontSize;
        // A size of zero or less keeps the default for that style.
        if (size > 0)
            fonts.sizes.at(std::size_t(i)) = size;
    }
    return fonts;
}

ReceiptFontSpec ReceiptFontSpec::fromTheme(const QWidget *context)
{
    // The cast picks the theme overload, since a bare nullptr would be ambiguous.
    if (!context)
        return fromTheme(static_cast<const ReceiptTextTheme *>(nullptr));
    const ThemeData theme = POSTheme::responsiveLightTheme(context);
    return fromTheme(&theme.receipt);
}

} // namespace norvale
