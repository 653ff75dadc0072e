/*
 * Builds complete products, variants and bundles in memory, so that a test changes just the fields
 * it is about. The three builders stamp kPosNow and shop "u1"; a test that stores the result under
 * another shop overwrites shopId first.
 */
#pragma once

// Products, variants and bundles as the point-of-sale tests ring them up.

#include "core/base/clock.h"
#include "features/products/domain/composite_product.h"
#include "features/products/domain/product.h"
#include "features/products/domain/product_variant.h"

#include <QString>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include <optional>

namespace norvale::test {

using namespace Qt::StringLiterals;

inline const Timestamp kPosNow(1'765'000'000, 250'000'000);

inline Product plainProduct(const QString &id, double retailIqd, int stock, std::optional<QString> barcode = std::nullopt)
{
    Product p;
    p.id = id;
    p.name = u"منتج "_s + id;
    p.shopId = u"u1"_s;
    p.barcode = std::move(barcode);
    p.stock = stock;
    // The other tiers follow from retail: 4500 gives 4050 wholesale, 3600 vip and, at 1500 to the
    // dollar, 3 in dollars.
    p.pricesIqd = {{u"retail"_s, retailIqd}, {u"wholesale"_s, retailIqd * 0.9}, {u"vip"_s, retailIqd * 0.8}};
    p.pricesUsd = {{u"retail"_s, retailIqd / 1500}};
    p.createdAt = p.updatedAt = kPosNow;
    return p;
}

inline ProductVariant variantOf(const QString &productId, const QString &id, std::optional<QString> barcode = std::nullopt)
{
    ProductVariant v;
    v.id = id;
    v.productId = productId;
    v.shopId = u"u1"_s;
    v.sku = id.toUpper();
    v.attributes = {{u"المقاس"_s, id}};
    v.barcode = std::move(barcode);
    // The same for every id, with vip above wholesale, the reverse of plainProduct's order.
    v.pricesIqd = {{u"retail"_s, 12000}, {u"wholesale"_s, 10000}, {u"vip"_s, 11000}};
    v.costPriceInPrimaryCurrency = 7000;
    v.createdAt = v.updatedAt = kPosNow;
    return v;
}

inline CompositeProduct bundle(const QString &id, double fixedPrice)
{
    CompositeProduct c;
    c.id = id;
    c.name = u"باقة "_s + id;
    c.shopId = u"u1"_s;
    c.fixedPrice = fixedPrice;
    // "tea" and "sugar" are also ids that the counter fixture seeds.
    c.components = {CompositeComponent{u"tea"_s, 2, u"شاي"_s, 1500.0, std::nullopt},
                    CompositeComponent{u"sugar"_s, 1, u"سكر"_s, 1000.0, std::nullopt}};
    c.imageUrls = {u"https://img.example/bundle.jpg"_s};
    c.createdAt = c.updatedAt = kPosNow;
    return c;
}

// A table case's name as a test name: its text with every other character an underscore.
template<typename Case>
std::string caseName(const ::testing::TestParamInfo<Case> &param)
{
    std::string name;
    // GoogleTest takes only letters, digits and underscores here. The cast keeps isalnum defined
    // for bytes that are negative as char.
    for (const char *c = param.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

} // namespace norvale::test
