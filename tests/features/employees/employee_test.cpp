/*
 * Pins down how an Employee is read, written and copied. One reader takes a plain map plus an id,
 * the other a document snapshot, and they differ in which id wins and in what they accept as
 * createdAt. The writers are checked by feeding their output back to the map reader. The tests
 * share one clock that stands still, so a creation time filled in by default can be compared
 * exactly.
 */
#include "features/employees/domain/employee.h"

#include "core/base/app_error.h"
#include "core/cloud/document_snapshot.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {
const FakeClock kClock{Timestamp::fromMillis(1'765'000'000'000)};
}

TEST(EmployeeTest, ReadsTheStoredFormAndWritesTheCloudForm)
{
    const Timestamp created = Timestamp::fromMillis(1'700'000'000'000);
    const Employee e = Employee::fromMap({{u"id"_s, u"ignored"_s},
                                          {u"shopId"_s, u"s1"_s},
                                          {u"name"_s, u"علي"_s},
                                          {u"role"_s, u"Manager"_s},
                                          {u"email"_s, u"a@example.com"_s},
                                          {u"isActive"_s, false},
                                          {u"createdAt"_s, qint64{1'700'000'000'000}}},
                                         u"e1"_s, kClock);
    // In fromMap the id argument wins over the map's own "id"; fromFirestore does the opposite.
    EXPECT_EQ(e.id, u"e1"_s);
    EXPECT_EQ(e.role, u"Manager"_s);
    EXPECT_EQ(e.email, u"a@example.com"_s);
    EXPECT_FALSE(e.isActive);
    EXPECT_EQ(e.createdAt, created);

    const QVariantMap cloud = e.toFirestore();
    // QVariantMap keeps its keys sorted, so this list must be alphabetical. Comparing the whole
    // list also catches a key added or dropped by mistake.
    EXPECT_EQ(cloud.keys(), (QStringList{u"createdAt"_s, u"email"_s, u"id"_s, u"isActive"_s, u"name"_s, u"role"_s,
                                         u"shopId"_s}));
    EXPECT_EQ(cloud.value(u"createdAt"_s).value<Timestamp>(), created);
    // The count of milliseconds has become a Timestamp by now, so this also shows that fromMap
    // takes createdAt in either type.
    EXPECT_EQ(Employee::fromMap(cloud, u"e1"_s, kClock), e);
}

TEST(EmployeeTest, DefaultsAndRequiredTexts)
{
    const Employee e = Employee::fromMap({{u"shopId"_s, u"s1"_s}, {u"name"_s, u"n"_s}, {u"role"_s, u"Owner"_s}},
                                         u"e1"_s, kClock);
    EXPECT_TRUE(e.isActive);
    EXPECT_FALSE(e.email.has_value());
    EXPECT_EQ(e.createdAt, kClock.now());
    // A missing email is still written, as an explicit null. Checking the type tells that apart
    // from a key left out, which would give an invalid QVariant.
    EXPECT_EQ(e.toFirestore().value(u"email"_s).metaType().id(), QMetaType::Nullptr);

    for (const QString &missing : {u"shopId"_s, u"name"_s, u"role"_s}) {
        QVariantMap map{{u"shopId"_s, u"s1"_s}, {u"name"_s, u"n"_s}, {u"role"_s, u"Owner"_s}};
        map.remove(missing);
        EXPECT_THROW(Employee::fromMap(map, u"e"_s, kClock), FormatError) << missing.toStdString();
        // A number must be refused, not converted: QVariant would readily turn 7 into the text
        // "7".
        map.insert(missing, 7);
        EXPECT_THROW(Employee::fromMap(map, u"e"_s, kClock), FormatError) << missing.toStdString();
    }
}

TEST(EmployeeTest, ReadingCases)
{
    const QVariantMap base{{u"shopId"_s, u"s1"_s}, {u"name"_s, u"n"_s}, {u"role"_s, u"Cashier"_s}};
    const auto doc = [](const QString &id, std::optional<QVariantMap> data) {
        return DocumentSnapshot(CloudPath::fromSegments({u"shops"_s, u"s1"_s, u"employees"_s, id}), std::move(data));
    };

    // A document without isActive and createdAt: active, created now, under its document id.
    const Employee bare = Employee::fromFirestore(doc(u"u1"_s, base), kClock);
    EXPECT_EQ(bare.id, u"u1"_s);
    EXPECT_TRUE(bare.isActive);
    EXPECT_EQ(bare.createdAt, kClock.now());

    // Its own "id" wins over the document id.
    QVariantMap withId = base;
    withId.insert(u"id"_s, u"u9"_s);
    EXPECT_EQ(Employee::fromFirestore(doc(u"u1"_s, withId), kClock).id, u"u9"_s);

    // Caught by hand, not with EXPECT_THROW, because the message has to name the document.
    try {
        Employee::fromFirestore(doc(u"u1"_s, std::nullopt), kClock);
        FAIL() << "a document without data can't be read";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), u"Missing data for Employee.fromFirestore, doc ID: u1"_s);
    }

    // Milliseconds in a map: 0 is the epoch; the JSON form's count reads back to the millisecond.
    QVariantMap epoch = base;
    // Zero is a given value, not a missing one: a reader that treated it as absent would return
    // the clock's time here.
    epoch.insert(u"createdAt"_s, 0);
    EXPECT_EQ(Employee::fromMap(epoch, u"u1"_s, kClock).createdAt, Timestamp::fromMillis(0));
    Employee e = Employee::fromMap(base, u"u1"_s, kClock);
    // 123'456'789 nanoseconds are 123 whole milliseconds, so toJson gives 1'700'000'000 * 1000 +
    // 123 and drops the other 456'789 ns. The value read back therefore differs from the one set
    // here.
    e.createdAt = Timestamp(1'700'000'000, 123'456'789);
    const QVariantMap json = e.toJson();
    EXPECT_EQ(json.value(u"createdAt"_s).toLongLong(), 1'700'000'000'123);
    EXPECT_EQ(Employee::fromMap(json, u"u1"_s, kClock).createdAt, Timestamp::fromMillis(1'700'000'000'123));

    // A document's createdAt must be a timestamp; text fails the read in both forms.
    QVariantMap millisInDoc = base;
    // fromMap would take this number as milliseconds; the document reader rejects it.
    millisInDoc.insert(u"createdAt"_s, 5);
    EXPECT_THROW(Employee::fromFirestore(doc(u"u1"_s, millisInDoc), kClock), FormatError);
    QVariantMap text = base;
    text.insert(u"createdAt"_s, u"2024-01-01T00:00:00Z"_s);
    EXPECT_THROW(Employee::fromMap(text, u"u1"_s, kClock), FormatError);
}

TEST(EmployeeTest, CopyWithReplacesTheThreeFieldsAndKeepsTheRest)
{
    // Inactive and with an old creation time, so a copy that fell back to the defaults for these
    // fields would be noticed.
    Employee e{u"u1"_s, u"s1"_s, u"قديم"_s, u"Cashier"_s, u"a@x.iq"_s, false, Timestamp(1'700'000'000, 5)};
    // The arguments are email, name and role. An empty email clears the old one; it doesn't mean
    // "keep it".
    const Employee copy = e.copyWith(std::nullopt, u"جديد"_s, u"Manager"_s);
    EXPECT_EQ(copy.name, u"جديد"_s);
    EXPECT_EQ(copy.role, u"Manager"_s);
    EXPECT_FALSE(copy.email.has_value());
    EXPECT_EQ(copy.id, e.id);
    EXPECT_EQ(copy.shopId, e.shopId);
    EXPECT_EQ(copy.isActive, e.isActive);
    EXPECT_EQ(copy.createdAt, e.createdAt);
    EXPECT_EQ(copy.roleEnum(), EmployeeRole::manager);
}
