/*
 * Compares two cart lines field by field with non-fatal gtest expectations, so one call reports
 * all the listed fields that differ instead of stopping at the first. A field added to CartItem
 * has to be added here by hand, since nothing notices one that is left out.
 */
#pragma once

#include "features/pos/domain/cart_item.h"

#include <gtest/gtest.h>

namespace norvale::test {

// Every field of two lines, one by one: a line's own == compares only its identity.
inline void expectSameLine(const CartItem &a, const CartItem &b)
{
    EXPECT_EQ(a.productId, b.productId);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.imageUrl, b.imageUrl);
    EXPECT_EQ(a.quantity, b.quantity);
    EXPECT_EQ(a.pricesIqd, b.pricesIqd);
    EXPECT_EQ(a.pricesUsd, b.pricesUsd);
    EXPECT_EQ(a.selectedPriceTier, b.selectedPriceTier);
    EXPECT_EQ(a.selectedCurrency, b.selectedCurrency);
    EXPECT_EQ(a.costInPrimaryCurrency, b.costInPrimaryCurrency);
    EXPECT_EQ(a.discountId, b.discountId);
    EXPECT_EQ(a.appliedDiscount, b.appliedDiscount);
    EXPECT_EQ(a.variantId, b.variantId);
    EXPECT_EQ(a.variant, b.variant);
    EXPECT_EQ(a.variantDisplayName, b.variantDisplayName);
    EXPECT_EQ(a.isComposite, b.isComposite);
    EXPECT_EQ(a.compositeComponents, b.compositeComponents);
    EXPECT_EQ(a.selectedModifiers, b.selectedModifiers);
    EXPECT_EQ(a.modifiersPriceAdjustment, b.modifiersPriceAdjustment);
    EXPECT_EQ(a.unit, b.unit);
    EXPECT_EQ(a.serialNumbers, b.serialNumbers);
    EXPECT_EQ(a.requiresSerialTracking, b.requiresSerialTracking);
    // A restored line has no snapshot, so a caller that compares one with a live line resets this
    // field first.
    EXPECT_EQ(a.stockSnapshot, b.stockSnapshot);
}

} // namespace norvale::test
