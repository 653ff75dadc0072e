/*
 * Checks how a brand is read from and written to its two stored forms, the local record and the
 * cloud document, and how brands are compared, copied and created. The local record holds its
 * times as zone-less Iraq text and includes the id. The cloud document holds timestamps, leaves
 * out the id and takes it from the document path when read. Reading fills in defaults for missing
 * fields and unreadable dates, but throws for a value of the wrong kind.
 */
#include "features/brands/domain/brand.h"

#include "../products/zone_guard.h"
#include "core/base/app_error.h"
#include "core/cloud/document_snapshot.h"

#include <QCborMap>
#include <QTimeZone>
#include <QVariantHash>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The reading of the fake clock. It lies far from the other times used here, so a date equal to it
// must have come from the clock as a default.
const Timestamp kNow(1'765'000'000, 0);
// A whole number of microseconds, because the text form has six decimals: 123'456'000 ns is
// written as .123456 and comes back unchanged.
const Timestamp kCreated(1'700'000'000, 123'456'000);

// Fills in every field that the tests read back, with values that differ from the defaults.
// isActive is false because a missing one is read as true, so a lost field would show.
Brand sampleBrand()
{
    Brand b;
    b.id = u"علامة-1"_s;
    b.name = u"سامسونج"_s;
    b.description = u"أجهزة"_s;
    b.logoUrl = u"https://example.iq/logo.png"_s;
    b.shopId = u"shop1"_s;
    b.createdAt = kCreated;
    b.updatedAt = Timestamp(1'700'000'100, 5'000);
    b.isActive = false;
    return b;
}

TEST(BrandTest, StoredMapsReadWithTheirDefaultsAndRefuseWrongKinds)
{
    const FakeClock clock(kNow);
    struct Row {
        const char *name;
        QVariant stored;
        std::function<void(const Brand &)> check;
        // Rows that set this pass a null check, which is not called because the loop goes on right
        // after the expected throw.
        bool unreadable = false;
    };
    const Row rows[] = {
        {"an empty map takes every default", QVariantMap{},
         [](const Brand &b) {
             EXPECT_EQ(b.name, u"Unknown Brand"_s);
             EXPECT_TRUE(b.isActive);
             EXPECT_EQ(b.shopId, QString());
             EXPECT_EQ(b.createdAt, kNow);
             EXPECT_EQ(b.updatedAt, kNow);
             EXPECT_FALSE(b.description || b.logoUrl);
         }},
        {"integer milliseconds and zone-less Iraq text",
         QVariantMap{{u"createdAt"_s, qint64(1'700'000'000'123)}, {u"updatedAt"_s, u"2023-11-15T01:13:20.5"_s}},
         [](const Brand &b) {
             // 1'700'000'000'123 ms is 1'700'000'000 s and 123 ms, and the rest is kept as
             // 123'000'000 ns.
             EXPECT_EQ(b.createdAt, Timestamp(1'700'000'000, 123'000'000));
             // The text has no zone and counts as Iraq time, three hours ahead of UTC: 01:13:20.5
             // on the 15th is 22:13:20.5 UTC on the 14th, which is 1'700'000'000.5 s.
             EXPECT_EQ(b.updatedAt, Timestamp(1'700'000'000, 500'000'000));
         }},
        {"a cloud timestamp keeps its microseconds only",
         QVariantMap{{u"createdAt"_s, QVariant::fromValue(Timestamp(1'700'000'000, 123'456'789))}},
         [](const Brand &b) { EXPECT_EQ(b.createdAt, Timestamp(1'700'000'000, 123'456'000)); }},
        {"unreadable dates are now", QVariantMap{{u"createdAt"_s, u"yesterday"_s}, {u"updatedAt"_s, true}},
         [](const Brand &b) {
             // A date that can't be read, be it text or a bool, falls back to the clock, whereas a
             // name, isActive or description of the wrong kind throws.
             EXPECT_EQ(b.createdAt, kNow);
             EXPECT_EQ(b.updatedAt, kNow);
         }},
        {"a hash is read like a map", QVariant(QVariantHash{{u"name"_s, u"LG"_s}, {u"isActive"_s, false}}),
         [](const Brand &b) {
             EXPECT_EQ(b.name, u"LG"_s);
             EXPECT_FALSE(b.isActive);
         }},
        {"a number as name", QVariantMap{{u"name"_s, 7}}, nullptr, true},
        {"text as isActive", QVariantMap{{u"isActive"_s, u"yes"_s}}, nullptr, true},
        {"a list as description", QVariantMap{{u"description"_s, QVariantList{1}}}, nullptr, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.unreadable) {
            EXPECT_THROW(Brand::fromMap(row.stored, u"b1"_s, clock), FormatError);
            continue;
        }
        const Brand b = Brand::fromMap(row.stored, u"b1"_s, clock);
        EXPECT_EQ(b.id, u"b1"_s);
        row.check(b);
    }
    // Written out as a try block because the message has to be checked as well as the type.
    // ADD_FAILURE covers the case that nothing is thrown.
    try {
        Brand::fromMap(QVariant(u"not a map"_s), u"b1"_s, clock);
        ADD_FAILURE() << "a text was read as a brand";
    } catch (const FormatError &e) {
        EXPECT_TRUE(e.message().startsWith(u"Invalid data type: "_s)) << e.message().toStdString();
    }
}

TEST(BrandTest, TheLocalRecordKeepsIraqWallTimeAndReadsBackTheSameInstantInEveryZone)
{
    for (const char *zone : kZones) {
        SCOPED_TRACE(zone);
        // Made inside the loop, so that one zone's guard is gone before the next one is set.
        ZoneGuard guard(zone);
        const Brand b = sampleBrand();
        const QVariantMap map = b.toMap();
        // kCreated is 22:13:20.123456 UTC on 14 November, and three hours more give this text. It
        // must be the same in each zone of the loop, or a record written under one zone setting
        // would be read as another instant under the next.
        EXPECT_EQ(map.value(u"createdAt"_s).toString(), u"2023-11-15T01:13:20.123456"_s);
        const Brand back = Brand::fromMap(map, b.id);
        EXPECT_EQ(back.createdAt, b.createdAt);
        EXPECT_EQ(back.updatedAt, b.updatedAt);
        EXPECT_EQ(back.description, b.description);
        EXPECT_EQ(back.logoUrl, b.logoUrl);
        EXPECT_EQ(back.isActive, b.isActive);
    }
    Brand bare = sampleBrand();
    bare.description.reset();
    bare.logoUrl.reset();
    const QVariantMap map = bare.toMap();
    // The key is present with a null value. A missing key would give an invalid QVariant, whose
    // type is UnknownType, so this check tells the two apart.
    EXPECT_EQ(map.value(u"description"_s).typeId(), QMetaType::Nullptr);
    EXPECT_EQ(map.value(u"logoUrl"_s).typeId(), QMetaType::Nullptr);
    EXPECT_EQ(map.value(u"id"_s).toString(), bare.id);
}

TEST(BrandTest, TheCloudDocumentLeavesOutTheIdAndEmptyTexts)
{
    Brand b = sampleBrand();
    QVariantMap doc = b.toFirestore();
    // The keys come sorted from QVariantMap, and comparing the whole list also proves that there
    // is no id among them.
    EXPECT_EQ(QStringList(doc.keys()), (QStringList{u"createdAt"_s, u"description"_s, u"isActive"_s, u"logoUrl"_s,
                                                    u"name"_s, u"shopId"_s, u"updatedAt"_s}));
    EXPECT_EQ(doc.value(u"createdAt"_s).value<Timestamp>(), kCreated);
    // The description is set but empty while the logo below is not set at all. Both have to be
    // left out of the document.
    b.description = QString();
    b.logoUrl.reset();
    doc = b.toFirestore();
    EXPECT_FALSE(doc.contains(u"description"_s));
    EXPECT_FALSE(doc.contains(u"logoUrl"_s));

    // The document holds no id, so the b9 can only come from the last segment of the path,
    // although the brand written was another one.
    const Brand read = Brand::fromFirestore(DocumentSnapshot(CloudPath::parse(u"shops/shop1/brands/b9"), b.toFirestore()));
    EXPECT_EQ(read.id, u"b9"_s);
    EXPECT_EQ(read.name, b.name);
    EXPECT_EQ(read.updatedAt, b.updatedAt);

    // A snapshot without data must not turn into a brand made of defaults, as an empty map would.
    // It gives an error that names the document.
    try {
        Brand::fromFirestore(DocumentSnapshot(CloudPath::parse(u"shops/shop1/brands/b9"), std::nullopt));
        ADD_FAILURE() << "a document without data was read";
    } catch (const CloudError &e) {
        EXPECT_EQ(e.code(), u"unknown"_s);
        EXPECT_EQ(e.message(), u"Brand data is null for document b9"_s);
    }
}

TEST(BrandTest, EqualityHashAndTextFollowIdNameAndShopOnly)
{
    const Brand a = sampleBrand();
    Brand b = a;
    b.description = u"آخر"_s;
    b.isActive = !a.isActive;
    b.updatedAt = kNow;
    // Description, active state and change time differ, yet the brands are equal, so a brand that
    // was merely edited in these fields can't be detected with ==.
    EXPECT_EQ(a, b);
    // Equal brands must have equal hashes, or a QSet or QHash would hold both.
    EXPECT_EQ(qHash(a), qHash(b));
    const std::function<void(Brand &)> changes[] = {
        [](Brand &x) { x.id = u"other"_s; },
        [](Brand &x) { x.name = u"سامسونغ"_s; },
        [](Brand &x) { x.shopId = u"shop2"_s; },
    };
    for (const auto &change : changes) {
        // A fresh copy for each change, so that a single field makes the difference and is proven
        // to count by itself.
        Brand differs = a;
        change(differs);
        EXPECT_NE(a, differs);
    }
    EXPECT_EQ(a.toString(), u"Brand{id: علامة-1, name: سامسونج, shopId: shop1, isActive: false}"_s);
}

TEST(BrandTest, CopyWithKeepsWhatIsNotGivenAndClearingTheLogoWins)
{
    const Brand a = sampleBrand();
    const Brand renamed = a.copyWith({.name = u"LG"_s});
    EXPECT_EQ(renamed.name, u"LG"_s);
    EXPECT_EQ(renamed.description, a.description);
    EXPECT_EQ(renamed.logoUrl, a.logoUrl);
    EXPECT_EQ(renamed.shopId, a.shopId);

    // A logo that is not given means "keep the old one", so removing it needs a flag of its own.
    // With both given, the flag wins.
    const Brand cleared = a.copyWith({.logoUrl = u"https://example.iq/new.png"_s, .clearLogoUrl = true});
    EXPECT_FALSE(cleared.logoUrl.has_value());
    EXPECT_EQ(a.copyWith({.logoUrl = u"x"_s}).logoUrl, u"x"_s);
    EXPECT_EQ(a.copyWith({.updatedAt = kNow, .isActive = true}).updatedAt, kNow);
}

TEST(BrandTest, ABrandForTheControllerIsNewActiveAndInUtc)
{
    // The offset is in seconds: 10800 is three hours, so 10:00 here is the 07:00 UTC expected
    // below.
    const QDateTime baghdad(QDate(2024, 5, 1), QTime(10, 0), QTimeZone(10800));
    const Brand b = Brand::forController(u"نوكيا"_s, std::nullopt, u"logo"_s, u"shop1"_s, baghdad, baghdad);
    // A new brand has no id yet; the repository makes one when the brand is added.
    EXPECT_TRUE(b.id.isEmpty());
    EXPECT_TRUE(b.isActive);
    EXPECT_EQ(b.createdAt, Timestamp::fromDateTime(QDateTime(QDate(2024, 5, 1), QTime(7, 0), Qt::UTC)));
    EXPECT_EQ(b.logoUrl, u"logo"_s);
}

} // namespace
} // namespace norvale::test
