/*
 * Pins down how a category is read from and written to its two stored shapes, the device map and
 * the cloud document. A table of stored maps drives the reader through accepted and refused input,
 * and the other tests write a category out in both shapes and read cloud documents back. The
 * shapes differ in how they hold the time and a missing parent, so a change to one writer has to
 * be matched in its reader.
 */
#include "features/categories/domain/category.h"

#include "core/base/app_error.h"
#include "core/cloud/document_snapshot.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The nanoseconds sit at their maximum so that dropping digits and rounding give different
// results: rounding would carry into the next second.
const Timestamp kCreated(1'700'000'000, 999'999'999);

// Starts from a readable record and lets extra add or replace keys, so a row can spoil one field
// while the rest stays valid.
QVariantMap localForm(QVariantMap extra = {})
{
    QVariantMap m{{u"name"_s, u"مشروبات"_s}, {u"shopId"_s, u"shop1"_s}, {u"createdAt"_s, qint64(1'700'000'000'250)}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

TEST(CategoryTest, StoredMapsReadAsTheirFieldsSayOrAreRefused)
{
    struct Row {
        const char *name;
        QVariantMap stored;
        std::function<void(const Category &)> check;  // none: unreadable
    };
    // In the first row 1,700,000,000,250 ms splits into 1,700,000,000 seconds and 250,000,000
    // nanoseconds. The refused rows cover a missing required field and a field of the wrong type;
    // level as text is not converted, although 2.7 is cut to 2.
    const Row rows[] = {
        {"integer createdAt is milliseconds since the epoch", localForm(),
         [](const Category &c) { EXPECT_EQ(c.createdAt, Timestamp(1'700'000'000, 250'000'000)); }},
        {"a cloud timestamp is taken unchanged", localForm({{u"createdAt"_s, QVariant::fromValue(kCreated)}}),
         [](const Category &c) { EXPECT_EQ(c.createdAt, kCreated); }},
        {"no level and no path", localForm(),
         [](const Category &c) {
             EXPECT_EQ(c.level, 0);
             EXPECT_TRUE(c.path.isEmpty());
             EXPECT_FALSE(c.parentId);
         }},
        {"level 2.7 reads 2 and the path keeps its order",
         localForm({{u"level"_s, 2.7}, {u"path"_s, QVariantList{u"أغذية"_s, u"مشروبات"_s}}, {u"parentId"_s, u"p1"_s}}),
         [](const Category &c) {
             EXPECT_EQ(c.level, 2);
             EXPECT_EQ(c.path, (QStringList{u"أغذية"_s, u"مشروبات"_s}));
             EXPECT_EQ(c.parentId, u"p1"_s);
         }},
        {"no name", QVariantMap{{u"shopId"_s, u"shop1"_s}, {u"createdAt"_s, 1}}, nullptr},
        {"no createdAt", QVariantMap{{u"name"_s, u"x"_s}, {u"shopId"_s, u"shop1"_s}}, nullptr},
        {"createdAt as text", localForm({{u"createdAt"_s, u"2024-01-01T00:00:00Z"_s}}), nullptr},
        {"a number as shopId", localForm({{u"shopId"_s, 5}}), nullptr},
        {"a path element that is not text", localForm({{u"path"_s, QVariantList{1}}}), nullptr},
        {"level as text", localForm({{u"level"_s, u"2"_s}}), nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A row without a check expects FormatError. The loop must move on here, since calling an
        // empty std::function throws.
        if (!row.check) {
            EXPECT_THROW(Category::fromMap(u"c1"_s, row.stored), FormatError);
            continue;
        }
        const Category local = Category::fromMap(u"c1"_s, row.stored);
        EXPECT_EQ(local.id, u"c1"_s);
        row.check(local);
        // The one-map form reads the same record with the id inside.
        QVariantMap withId = row.stored;
        withId.insert(u"id"_s, u"c1"_s);
        EXPECT_EQ(Category::fromMap(withId), local);
    }
}

TEST(CategoryTest, TheTwoFormsWriteTheParentAndTheTimeAsTheirReadersExpect)
{
    Category c{u"c1"_s, u"مشروبات"_s, u"shop1"_s, kCreated, std::nullopt, 1, {u"أغذية"_s}};
    const QVariantMap cloud = c.toFirestore();
    // With no parent the cloud form leaves the key out, while the device form below writes it with
    // a null value. The id is not among the cloud fields either, since the document's path carries
    // it.
    EXPECT_FALSE(cloud.contains(u"parentId"_s));
    EXPECT_FALSE(cloud.contains(u"id"_s));
    EXPECT_EQ(cloud.value(u"createdAt"_s).value<Timestamp>(), kCreated);

    const QVariantMap local = c.toMap();
    ASSERT_TRUE(local.contains(u"parentId"_s));
    // The type is checked as well as the key, because an empty string under parentId would be a
    // different value from null.
    EXPECT_EQ(local.value(u"parentId"_s).typeId(), QMetaType::Nullptr);
    EXPECT_EQ(local.value(u"createdAt"_s).toLongLong(), 1'700'000'000'999) << "the rest of a millisecond is dropped";
    const Category back = Category::fromMap(c.id, local);
    // The device form keeps milliseconds, so 999,999,999 ns comes back as 999,000,000. A category
    // saved and reloaded is therefore not equal to one with a finer time.
    EXPECT_EQ(back.createdAt, Timestamp(1'700'000'000, 999'000'000));
    EXPECT_EQ(back.path, c.path);

    c.parentId = u"p1"_s;
    EXPECT_EQ(c.toFirestore().value(u"parentId"_s).toString(), u"p1"_s);
}

TEST(CategoryTest, TheCloudReaderMakesABlankCategoryOfADocumentWithoutData)
{
    const FakeClock clock(Timestamp(1'765'000'000, 0));
    const CloudPath path = CloudPath::parse(u"shops/shop1/categories/c9");
    // A document without data is not an error: the id comes from the last path segment, the time
    // from the clock, and the rest stays empty. The fake clock makes that time predictable.
    const Category blank = Category::fromDocument(DocumentSnapshot(path, std::nullopt), clock);
    EXPECT_EQ(blank, (Category{u"c9"_s, QString(), QString(), clock.now(), std::nullopt, 0, {}}));

    const Category read = Category::fromDocument(DocumentSnapshot(path, localForm({{u"id"_s, u"elsewhere"_s}})), clock);
    EXPECT_EQ(read.id, u"c9"_s) << "the document's id wins over a stored one";
    EXPECT_EQ(read.name, u"مشروبات"_s);
    // Data that is present but lacks a name and a time is refused, unlike the document with no
    // data above.
    EXPECT_THROW(Category::fromDocument(DocumentSnapshot(path, QVariantMap{{u"shopId"_s, u"s"_s}}), clock), FormatError);
}

} // namespace
} // namespace norvale::test
