/*
 * Pins down how a window's width is sorted into four screen types and how sizes follow from the
 * type. The first tests call the static functions with a type given outright, so they need no
 * widget. The last one goes through the named sizes, which take a widget and find the type from
 * the window it belongs to.
 */
#include "shared/theme/named_sizes.h"
#include "shared/theme/unified_responsive.h"
#include "support/test_support.h"

#include <QDialog>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

using namespace norvale;

namespace {
// Runs from the smallest screen to the largest. The expected columns in the scaling table are read
// by the same index, so the order must not change.
constexpr ScreenType kTypes[] = {ScreenType::mobile, ScreenType::tablet, ScreenType::desktop, ScreenType::largeDesktop};
}

TEST(UnifiedResponsive, ClassifiesWidthsAtTheThresholds)
{
    // A threshold belongs to the larger type: 599.9 is still mobile and 600 is tablet.
    const std::pair<double, ScreenType> cases[] = {
        {0, ScreenType::mobile},       {599.9, ScreenType::mobile},  {600, ScreenType::tablet},
        {1023.9, ScreenType::tablet},  {1024, ScreenType::desktop},  {1439, ScreenType::desktop},
        {1440, ScreenType::largeDesktop}, {2560, ScreenType::largeDesktop},
    };
    for (const auto &[width, type] : cases)
        EXPECT_EQ(UnifiedResponsive::screenTypeForWidth(width), type) << width;
}

TEST(UnifiedResponsive, ScalesSizesByScreenTypeWithTheFloorOfTen)
{
    struct Row {
        const char *request;
        // The scaling functions also accept a PerScreen; this pointer type picks the overload that
        // takes a single base.
        double (*fn)(ScreenType, double);
        double base;
        double expected[4];
    };
    // Spacing 12 on mobile is 12 x 0.88 = 10.56, while fonts and icons use 0.9 there. Tablet takes
    // 0.96 and large desktop 1.06 throughout. Font 11 on mobile would be 9.9 and is raised to 10;
    // icon 8 stays at 7.2.
    const Row rows[] = {
        {"spacing 4", UnifiedResponsive::spacing, 4, {10, 10, 10, 10}},
        {"spacing 8", UnifiedResponsive::spacing, 8, {10, 10, 10, 10}},
        {"spacing 12", UnifiedResponsive::spacing, 12, {10.56, 11.52, 12, 12.72}},
        {"spacing 16", UnifiedResponsive::spacing, 16, {14.08, 15.36, 16, 16.96}},
        {"font 11", UnifiedResponsive::fontSize, 11, {10, 10.56, 11, 11.66}},
        {"font 14", UnifiedResponsive::fontSize, 14, {12.6, 13.44, 14, 14.84}},
        {"icon 12", UnifiedResponsive::iconSize, 12, {10.8, 11.52, 12, 12.72}},
        {"icon 48", UnifiedResponsive::iconSize, 48, {43.2, 46.08, 48, 50.88}},
        {"icon 8 has no floor", UnifiedResponsive::iconSize, 8, {7.2, 7.68, 8, 8.48}},
    };
    for (const Row &row : rows)
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(row.fn(kTypes[i], row.base), row.expected[i], 1e-9) << row.request << " on type " << i;
}

TEST(UnifiedResponsive, PerScreenValuesFallBackTowardsTheSmallerScreen)
{
    for (ScreenType t : kTypes) {
        EXPECT_DOUBLE_EQ(UnifiedResponsive::spacing(t, PerScreen{2, 3, 4}), 10) << "floor applies to given values too";
        // responsive() picks a value and does nothing more to it, so 5 stays below the floor that
        // spacing applies.
        EXPECT_DOUBLE_EQ(UnifiedResponsive::responsive<double>(t, 5.0), 5);
    }
    // With no tablet value the search goes down to mobile's 1, never up to the desktop's 3.
    EXPECT_DOUBLE_EQ(UnifiedResponsive::responsive<double>(ScreenType::tablet, 1.0, std::nullopt, 3.0), 1);
    EXPECT_DOUBLE_EQ(UnifiedResponsive::responsive<double>(ScreenType::desktop, 1.0, std::nullopt, 3.0), 3);
    EXPECT_DOUBLE_EQ(UnifiedResponsive::responsive<double>(ScreenType::largeDesktop, 1.0, std::nullopt, 3.0), 3);
    EXPECT_DOUBLE_EQ(UnifiedResponsive::responsive<double>(ScreenType::largeDesktop, 1.0, 2.0, 3.0, 4.0), 4);
    EXPECT_DOUBLE_EQ(UnifiedResponsive::fontSize(ScreenType::largeDesktop, PerScreen{12, 14, 16}), 16)
        << "a large desktop takes the desktop value";
    EXPECT_DOUBLE_EQ(UnifiedResponsive::iconSize(ScreenType::mobile, PerScreen{20, 24, 28}), 20);
}

TEST(UnifiedResponsive, RadiusElevationAndContentWidth)
{
    EXPECT_DOUBLE_EQ(UnifiedResponsive::borderRadius(ScreenType::mobile, 16), 12);
    EXPECT_DOUBLE_EQ(UnifiedResponsive::borderRadius(ScreenType::tablet, 16), 16);
    EXPECT_DOUBLE_EQ(UnifiedResponsive::borderRadius(ScreenType::largeDesktop, 16), 20);
    EXPECT_DOUBLE_EQ(UnifiedResponsive::elevation(ScreenType::mobile, 4), 2);
    EXPECT_DOUBLE_EQ(UnifiedResponsive::elevation(ScreenType::desktop, 4), 6);
    // Infinity stands for no cap, so a caller can take a minimum with it and needs no special
    // case.
    EXPECT_TRUE(std::isinf(UnifiedResponsive::maxContentWidth(ScreenType::mobile)));
    EXPECT_DOUBLE_EQ(UnifiedResponsive::maxContentWidth(ScreenType::tablet), 800);
    EXPECT_DOUBLE_EQ(UnifiedResponsive::maxContentWidth(ScreenType::desktop), 1200);
    EXPECT_DOUBLE_EQ(UnifiedResponsive::maxContentWidth(ScreenType::largeDesktop), 1400);
}

TEST(UnifiedResponsive, NamedSizesFollowTheWindowNotTheDialogOverIt)
{
    QWidget window;
    window.resize(500, 700);
    // The child is never resized, so the changes seen below come from the window's width.
    auto *child = new QWidget(&window);
    EXPECT_TRUE(UnifiedResponsive::isMobile(child));
    EXPECT_DOUBLE_EQ(UnifiedSpacing::xs(child), 10);
    EXPECT_DOUBLE_EQ(UnifiedSpacing::md(child), 14.08);
    EXPECT_DOUBLE_EQ(POSSpace::sm(child), 10);
    // Not scaled: fontSize() would bring 11 down to 10 on mobile.
    EXPECT_DOUBLE_EQ(POSTextSize::caption(child), 11);
    EXPECT_DOUBLE_EQ(MobileTouchTarget::buttonHeight(child), 48);
    EXPECT_NEAR(UnifiedIconSizes::xxl(child), 43.2, 1e-9);

    window.resize(1300, 700);
    EXPECT_TRUE(UnifiedResponsive::isDesktop(child));
    EXPECT_DOUBLE_EQ(MobileTouchTarget::buttonHeight(child), 40);
    // A narrow dialog over a desktop window still sizes like the desktop.
    QDialog dialog(&window);
    // On its own 420 would count as mobile. A QDialog is a window even with a parent, so
    // QWidget::window() would stop here; the lookup has to go on to the parent.
    dialog.resize(420, 300);
    auto *inDialog = new QWidget(&dialog);
    EXPECT_EQ(UnifiedResponsive::getScreenType(inDialog), ScreenType::desktop);
}
