#include "features/inventory/domain/serial_number.h"

#include "core/base/app_error.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const Timestamp kNow(1'765'000'000, 250'000'000);

TEST(SerialNumberTest, TheCloudFormHoldsEveryKeyWithoutTheIdAndReadsBackEqual)
{
    SerialNumber s;
    s.id = u"sn1"_s;
    s.shopId = u"shop1"_s;
    s.productId = u"phone"_s;
    s.serialNumber = u"356938035643809"_s;
    s.status = SerialStatus::sold;
    s.saleId = u"sale-1"_s;
    s.salePrice = 450000;
    s.warrantyMonths = 12;
    s.saleDate = Timestamp(1'765'432'100, 123'456'000);
    s.warrantyEndDate = Timestamp(1'796'968'100, 123'456'000);
    s.createdAt = Timestamp(1'700'000'000, 1'000);
    s.updatedAt = Timestamp(1'765'432'100, 123'456'000);
    const QVariantMap cloud = s.toFirestore();
    EXPECT_EQ(cloud.size(), 23);
    EXPECT_FALSE(cloud.contains(u"id"_s));
    EXPECT_TRUE(cloud.value(u"purchaseCost"_s).isNull());
    EXPECT_EQ(cloud.value(u"status"_s), u"sold"_s);
    SerialNumber expected = s;
    expected.id.reset();
    EXPECT_EQ(SerialNumber::fromMap(cloud), expected);
    EXPECT_EQ(SerialNumber::fromMap(cloud, u"given"_s).id, u"given"_s);
}

TEST(SerialNumberTest, TheReaderFillsDefaultsAndRefusesValuesOfTheWrongKind)
{
    FakeClock clock(kNow);
    const SerialNumber bare = SerialNumber::fromMap({{u"id"_s, u"sn2"_s}, {u"warrantyMonths"_s, 6.9},
                                                     {u"saleDate"_s, u"not a date"_s}},
                                                    std::nullopt, clock);
    EXPECT_EQ(bare.id, u"sn2"_s);
    EXPECT_TRUE(bare.shopId.isEmpty() && bare.productId.isEmpty() && bare.serialNumber.isEmpty());
    EXPECT_EQ(bare.status, SerialStatus::inStock);
    EXPECT_EQ(bare.warrantyMonths, 6);
    EXPECT_FALSE(bare.saleDate.has_value());
    EXPECT_EQ(bare.createdAt, kNow);
    EXPECT_EQ(bare.updatedAt, kNow);

    const std::pair<QString, SerialStatus> statuses[] = {
        {u"inRepair"_s, SerialStatus::inRepair}, {u"defective"_s, SerialStatus::defective},
        {u"Sold"_s, SerialStatus::inStock},      {u"unknown"_s, SerialStatus::inStock},
    };
    for (const auto &[text, status] : statuses)
        EXPECT_EQ(serialStatusFromString(text), status) << text.toStdString();

    const std::pair<QString, QVariant> wrong[] = {
        {u"serialNumber"_s, 356938035643809LL}, {u"salePrice"_s, u"450000"_s},
        {u"warrantyMonths"_s, u"12"_s},         {u"notes"_s, 5},
    };
    for (const auto &[key, value] : wrong)
        EXPECT_THROW(SerialNumber::fromMap({{key, value}}), FormatError) << key.toStdString();
}

} // namespace
} // namespace norvale::test
