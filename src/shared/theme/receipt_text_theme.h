#pragma once

#include "shared/theme/text_style.h"

#include <array>

namespace norvale {

// The seven text styles of printed receipts, in the fixed order the receipt layout reads them.
class ReceiptTextTheme {
public:
    static constexpr int kStyleCount = 7;

    ReceiptTextTheme() = default;
    explicit ReceiptTextTheme(std::array<TextStyle, kStyleCount> styles) : m_styles(styles) {}

    static ReceiptTextTheme fixed();
    // The responsive theme's receipt styles, every size times the text factor `a`.
    static ReceiptTextTheme responsive(double textFactor);

    const TextStyle &style(int position) const { return m_styles.at(static_cast<std::size_t>(position)); }
    const std::array<TextStyle, kStyleCount> &styles() const { return m_styles; }

    // The pairwise blend of each style with the other's at t (0 gives this, 1 the other).
    ReceiptTextTheme lerp(const ReceiptTextTheme &other, double t) const;
    // Theme extensions are blended only with their own kind: anything else gives back this theme.
    template<typename Other>
    const ReceiptTextTheme &lerp(const Other &, double) const
    {
        return *this;
    }

    friend bool operator==(const ReceiptTextTheme &, const ReceiptTextTheme &) = default;

private:
    std::array<TextStyle, kStyleCount> m_styles{};
};

} // namespace norvale
