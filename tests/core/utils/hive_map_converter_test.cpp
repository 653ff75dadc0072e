/*
 * Pins down how maps with several key types become text-keyed QVariantMaps through
 * HiveMapConverter::deepConvert, and how HiveStorageBase::deepCastMap goes further by also
 * converting maps that sit in a list inside a list.
 */
#include "core/services/hive_storage_base.h"
#include "core/utils/hive_map_converter.h"

#include <gtest/gtest.h>

#include <QCborMap>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

TEST(HiveMapConverterTest, NonMapsGiveAnEmptyMapAndTextKeyedMapsComeBackUncopied)
{
    EXPECT_TRUE(HiveMapConverter::deepConvert(QVariant()).isEmpty());
    EXPECT_TRUE(HiveMapConverter::deepConvert(u"text"_s).isEmpty());
    EXPECT_TRUE(HiveMapConverter::deepConvert(QVariantList{1, 2}).isEmpty());

    const QVariantMap built{{u"a"_s, QVariantMap{{u"b"_s, 1}}}};
    const QVariantMap converted = HiveMapConverter::deepConvert(built);
    // isSharedWith compares the shared data block, not the contents, so an equal but rebuilt map
    // would fail here.
    EXPECT_TRUE(converted.isSharedWith(built));
}

TEST(HiveMapConverterTest, IntegerKeysBecomeDecimalTextAtEveryMapLevel)
{
    const QMap<int, QVariant> inner{{7, u"seven"_s}};
    const QMap<int, QVariant> outer{{-3, QVariant::fromValue(inner)}, {12, u"x"_s}};
    const QVariantMap converted = HiveMapConverter::deepConvert(QVariant::fromValue(outer));
    // QVariantMap sorts its keys as text, yet "-3" still comes before "12" because '-' has a lower
    // character code than '1'.
    EXPECT_EQ(converted.keys(), (QStringList{u"-3"_s, u"12"_s}));
    EXPECT_EQ(converted.value(u"-3"_s).toMap().value(u"7"_s).toString(), u"seven"_s);

    QCborMap cbor;
    cbor.insert(5, u"five"_s);
    EXPECT_EQ(HiveMapConverter::deepConvert(QVariant::fromValue(cbor)).value(u"5"_s).toString(), u"five"_s);
}

TEST(HiveMapConverterTest, DeepCastReachesMapsInListsInListsWhereDeepConvertStops)
{
    const QVariantHash deepest{{u"k"_s, 1}};
    // The same hash sits at two depths: lines[0][0] is in a list within a list, lines[1] directly
    // in the outer list. Both start as QVariantHash, so the typeId tells which ones were
    // converted.
    const QVariantHash root{{u"lines"_s, QVariantList{QVariantList{QVariant(deepest)}, QVariant(deepest)}}};

    const QVariantList converted = HiveMapConverter::deepConvert(QVariant(root)).value(u"lines"_s).toList();
    EXPECT_EQ(converted.at(0).toList().at(0).typeId(), QMetaType::QVariantHash);  // left as it was
    EXPECT_EQ(converted.at(1).typeId(), QMetaType::QVariantMap);                   // a map in the list

    const QVariantList cast = HiveStorageBase::deepCastMap(QVariant(root)).value(u"lines"_s).toList();
    EXPECT_EQ(cast.at(0).toList().at(0).typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(cast.at(1).typeId(), QMetaType::QVariantMap);
}

} // namespace
} // namespace norvale
