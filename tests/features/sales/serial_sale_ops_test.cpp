// The serial-number updates a sale's lines carry.

#include "features/sales/application/serial_sale_ops.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// Checks how cart lines are flattened into one list of serial updates, each holding a unit's id,
// its selling price and its warranty. unit makes a serial record, whose id and warranty may both
// be missing, and lineWith puts such records on a line. The test passes mixed lines to
// serialSaleOps and compares the whole list, so order counts too.
SerialNumber unit(std::optional<QString> id, std::optional<int> warranty)
{
    SerialNumber s;
    s.id = std::move(id);
    s.serialNumber = u"IMEI-"_s + s.id.value_or(u"none"_s);
    s.warrantyMonths = warranty;
    return s;
}

CartItem lineWith(const QString &productId, double price, std::optional<QList<SerialNumber>> serials)
{
    CartItem item;
    item.productId = productId;
    item.name = productId;
    item.pricesIqd = {{u"retail"_s, price}};
    // No list means an ordinary line of one; an empty list gives quantity 0.
    item.quantity = serials ? serials->size() : 1;
    item.serialNumbers = std::move(serials);
    return item;
}

TEST(SerialSaleOpsTest, EveryUnitWithAnIdInLineOrderAtItsLinesUnitPriceWithItsOwnWarranty)
{
    CartItem withModifier = lineWith(u"tablet"_s, 300000, QList<SerialNumber>{unit(u"t1"_s, 6)});
    // The adjustment is part of the unit price: 300000 + 20000 gives the 320000 expected for t1.
    withModifier.modifiersPriceAdjustment = 20000;
    const QList<CartItem> items{
        lineWith(u"phone"_s, 650000, QList<SerialNumber>{unit(u"s1"_s, 12), unit(u"s2"_s, std::nullopt)}),
        lineWith(u"case"_s, 5000, std::nullopt),
        lineWith(u"watch"_s, 90000, QList<SerialNumber>{}),
        // A unit typed without its record (restored from elsewhere) names nothing to mark.
        lineWith(u"radio"_s, 40000, QList<SerialNumber>{unit(std::nullopt, 3), unit(u""_s, 3), unit(u"r1"_s, 3)}),
        withModifier,
    };
    EXPECT_EQ(serialSaleOps(items), (QList<SerialSaleOp>{{u"s1"_s, 650000, 12},
                                                         {u"s2"_s, 650000, std::nullopt},
                                                         {u"r1"_s, 40000, 3},
                                                         {u"t1"_s, 320000, 6}}));
    EXPECT_TRUE(serialSaleOps({}).isEmpty());
}

} // namespace
} // namespace norvale
