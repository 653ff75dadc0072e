/*
 * Checks how a consumed cost layer converts to its Firestore map and back. A row built by one
 * helper is written with toFirestore, and the tests alter that map before reading it through
 * fromMap or fromFirestore, so each refusal comes from the one entry that was damaged.
 */
#include "features/inventory/domain/consumed_cost_layer.h"

#include "core/base/app_error.h"
#include "core/cloud/document_snapshot.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

ConsumedCostLayer row(std::optional<QString> variant)
{
    return {u"r1"_s, u"l1"_s, u"sale1"_s, u"p1"_s, std::move(variant), 2.5, 1000, Timestamp(1'700'000'000, 123'456'000)};
}

TEST(ConsumedCostLayerTest, TheVariantKeyIsWrittenOnlyWhenSetAndTheIdComesFromTheKey)
{
    const QVariantMap withVariant = row(u"v1"_s).toFirestore();
    EXPECT_EQ(withVariant.value(u"variantId"_s), u"v1"_s);
    EXPECT_FALSE(withVariant.contains(u"id"_s));
    EXPECT_FALSE(row(std::nullopt).toFirestore().contains(u"variantId"_s));

    // The map names another id on purpose: the reader must take the key it is given, r1, and
    // ignore the entry.
    QVariantMap stored = withVariant;
    stored.insert(u"id"_s, u"from-the-map"_s);
    EXPECT_EQ(ConsumedCostLayer::fromMap(stored, u"r1"_s), row(u"v1"_s));
    const DocumentSnapshot doc(CloudPath::parse(u"shops/s1/consumed_cost_layers/r1"), withVariant);
    EXPECT_EQ(ConsumedCostLayer::fromFirestore(doc), row(u"v1"_s));
}

TEST(ConsumedCostLayerTest, RejectsMissingTextsAndDatesThatAreNotTimestamps)
{
    const QVariantMap base = row(std::nullopt).toFirestore();
    // An invalid QVariant means the key is removed. The two dates name the row's own second as
    // text and as milliseconds, so they are refused for their type and not for their value.
    const std::pair<QString, QVariant> damaged[] = {
        {u"originalCostLayerId"_s, {}},
        {u"saleId"_s, 12},
        {u"productId"_s, {}},
        {u"createdAt"_s, u"2023-11-14T22:13:20Z"_s},
        {u"createdAt"_s, 1'700'000'000'000LL},
    };
    for (const auto &[key, value] : damaged) {
        QVariantMap map = base;
        if (value.isValid())
            map.insert(key, value);
        else
            map.remove(key);
        EXPECT_THROW(ConsumedCostLayer::fromMap(map, u"r1"_s), FormatError) << key.toStdString();
    }
    QVariantMap integers = base;
    // A whole number may come back as an integer, so 3 has to read as 3.0.
    integers.insert(u"quantityConsumed"_s, 3);
    EXPECT_EQ(ConsumedCostLayer::fromMap(integers, u"r1"_s).quantityConsumed, 3.0);
    // A snapshot without data has to throw, not yield an empty row.
    EXPECT_THROW(ConsumedCostLayer::fromFirestore(DocumentSnapshot(CloudPath::parse(u"shops/s1/consumed_cost_layers/r1"),
                                                                   std::nullopt)),
                 FormatError);
}

} // namespace
} // namespace norvale::test
