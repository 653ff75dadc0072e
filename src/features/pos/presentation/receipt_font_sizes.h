#pragma once

#include <array>

class QWidget;

namespace norvale {

class ReceiptTextTheme;

// The seven receipt text sizes every receipt action hands to the receipt generator, in the order
// of the receipt text theme's styles.
struct ReceiptFontSpec {
    static constexpr std::array<double, 7> kDefaults{22, 13, 14, 12, 15, 18, 12};

    std::array<double, 7> sizes = kDefaults;

    // Each style's size, or the default where a style has none (no size above 0); no theme: the
    // defaults.
    static ReceiptFontSpec fromTheme(const ReceiptTextTheme *theme);
    // The theme in force for the context's window (the application's responsive theme).
    static ReceiptFontSpec fromTheme(const QWidget *context);

    friend bool operator==(const ReceiptFontSpec &, const ReceiptFontSpec &) = default;
};

} // namespace norvale
