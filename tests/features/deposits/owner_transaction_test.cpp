// The owner's deposit or withdrawal record: its one stored map and its strict reader.

#include "features/deposits/domain/owner_transaction.h"

#include "core/base/app_error.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The digits below a millisecond show that the text form of the date loses nothing. 07:00 UTC is
// 10:00 in Iraq, three hours ahead, which is the time in stored().
const Timestamp kAt = Timestamp::fromMicros(1'709'276'400'123'456);  // 2024-03-01T07:00:00.123456Z

// Only the keys the reader insists on; amountUsd, amountInPrimaryCurrency and note are left out.
// Tests change one key at a time from here.
QVariantMap stored()
{
    return {{u"shopId"_s, u"shop1"_s}, {u"userId"_s, u"u1"_s}, {u"amountIqd"_s, 1000},
            {u"date"_s, u"2024-03-01T10:00:00.123456"_s}, {u"type"_s, u"withdrawal"_s}};
}

TEST(OwnerTransactionTest, TheStoredMapHoldsEightKeysAndReadsBack)
{
    OwnerTransaction t;
    t.id = u"معاملة-1"_s;
    t.shopId = u"shop1"_s;
    t.userId = u"u1"_s;
    t.amountIqd = 1000;
    t.amountInPrimaryCurrency = 1000;
    t.date = kAt;
    t.type = OwnerTransaction::kDeposit;
    const QVariantMap map = t.toMap();
    EXPECT_EQ(map.size(), 8);
    // The id stays outside the map, so fromMap has to be given it separately.
    EXPECT_FALSE(map.contains(u"id"_s));
    EXPECT_TRUE(map.contains(u"note"_s) && map.value(u"note"_s).isNull());
    EXPECT_EQ(map.value(u"date"_s), u"2024-03-01T10:00:00.123456"_s) << "Iraq wall-clock time";
    EXPECT_EQ(OwnerTransaction::fromMap(map, t.id), t);
    // The round trip is repeated with a note, since the first one covered only the null.
    t.note = u"x"_s;
    EXPECT_EQ(OwnerTransaction::fromMap(t.toMap(), t.id), t);
}

TEST(OwnerTransactionTest, AbsentAmountsFallBackAndBothDateShapesRead)
{
    const OwnerTransaction fromText = OwnerTransaction::fromMap(stored(), u"t1"_s);
    EXPECT_EQ(fromText.amountUsd, 0);
    // Without its own key this amount takes the value of amountIqd, here 1000, while the missing
    // amountUsd becomes 0.
    EXPECT_EQ(fromText.amountInPrimaryCurrency, 1000);
    EXPECT_EQ(fromText.date, kAt);
    EXPECT_EQ(fromText.type, u"withdrawal"_s);
    QVariantMap withTimestamp = stored();
    withTimestamp.insert(u"date"_s, QVariant::fromValue(kAt));
    // A key that is present but null has to read like an absent one.
    withTimestamp.insert(u"amountUsd"_s, QVariant::fromValue(nullptr));
    EXPECT_EQ(OwnerTransaction::fromMap(withTimestamp, u"t1"_s).date, kAt);
    EXPECT_EQ(OwnerTransaction::fromMap(withTimestamp, u"t1"_s).amountUsd, 0);
}

TEST(OwnerTransactionTest, MissingRequiredKeysAndWrongKindsFailTheRead)
{
    struct Row {
        const char *name;
        QString key;
        QVariant value;  // invalid: the key is removed
    };
    // A wrong kind is refused, not converted: "1000" could be turned into a number, yet the read
    // must fail.
    const Row rows[] = {
        {"no shop", u"shopId"_s, {}},        {"no recorder", u"userId"_s, {}},
        {"no amount", u"amountIqd"_s, {}},   {"no date", u"date"_s, {}},
        {"no type", u"type"_s, {}},          {"amount as text", u"amountIqd"_s, u"1000"_s},
        {"date as a word", u"date"_s, u"yesterday"_s}, {"date as milliseconds", u"date"_s, 1'709'276'400'000LL},
        {"note as a number", u"note"_s, 5},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QVariantMap map = stored();
        if (row.value.isValid())
            map.insert(row.key, row.value);
        else
            map.remove(row.key);
        EXPECT_THROW(OwnerTransaction::fromMap(map, u"t1"_s), FormatError);
    }
}

} // namespace
} // namespace norvale::test
