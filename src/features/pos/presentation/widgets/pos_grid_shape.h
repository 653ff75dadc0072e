#pragma once

namespace norvale {

// How many cells a grid row holds and their shape (width to height).
struct PosGridShape {
    int columns = 2;
    double aspect = 1.0;

    friend bool operator==(const PosGridShape &, const PosGridShape &) = default;
};

// Screen widths: narrow (phone) under 600, tablet from 600 to under 1024, desktop from 1024.
constexpr int kPosNarrowWidth = 600;
constexpr int kPosDesktopWidth = 1024;

// The product grid counts its columns from the width it is given; the card is squatter on a
// screen wider than a phone.
PosGridShape posProductsGridShape(int gridWidth, bool narrowScreen);
// The bundle grid counts them from the screen's width.
PosGridShape posCompositeGridShape(int screenWidth);

} // namespace norvale
