/*
 * Tests widths from the widest down with inclusive limits: a 1100 pixel product grid gets five
 * columns, 1099 gets four.
 */
#include "features/pos/presentation/widgets/pos_grid_shape.h"

namespace norvale {

PosGridShape posProductsGridShape(int gridWidth, bool narrowScreen)
{
    if (gridWidth >= 1100)
        return {5, 0.85};
    if (gridWidth >= 800)
        return {4, 0.85};
    if (gridWidth >= 550)
        return {3, 1.0};
    // Only this two-column shape depends on narrowScreen.
    return {2, narrowScreen ? 0.75 : 0.82};
}

PosGridShape posCompositeGridShape(int screenWidth)
{
    if (screenWidth >= kPosDesktopWidth)
        return {4, 0.75};
    if (screenWidth >= kPosNarrowWidth)
        return {3, 0.88};
    return {2, 0.72};
}

} // namespace norvale
