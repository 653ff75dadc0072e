#include "features/employees/domain/employee.h"

#include "core/base/app_error.h"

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
    EXPECT_EQ(e.id, u"e1"_s);
    EXPECT_EQ(e.role, u"Manager"_s);
    EXPECT_EQ(e.email, u"a@example.com"_s);
    EXPECT_FALSE(e.isActive);
    EXPECT_EQ(e.createdAt, created);

    const QVariantMap cloud = e.toFirestore();
    EXPECT_EQ(cloud.keys(), (QStringList{u"createdAt"_s, u"email"_s, u"id"_s, u"isActive"_s, u"name"_s, u"role"_s,
                                         u"shopId"_s}));
    EXPECT_EQ(cloud.value(u"createdAt"_s).value<Timestamp>(), created);
    EXPECT_EQ(Employee::fromMap(cloud, u"e1"_s, kClock), e);
}

TEST(EmployeeTest, DefaultsAndRequiredTexts)
{
    const Employee e = Employee::fromMap({{u"shopId"_s, u"s1"_s}, {u"name"_s, u"n"_s}, {u"role"_s, u"Owner"_s}},
                                         u"e1"_s, kClock);
    EXPECT_TRUE(e.isActive);
    EXPECT_FALSE(e.email.has_value());
    EXPECT_EQ(e.createdAt, kClock.now());
    EXPECT_EQ(e.toFirestore().value(u"email"_s).metaType().id(), QMetaType::Nullptr);

    for (const QString &missing : {u"shopId"_s, u"name"_s, u"role"_s}) {
        QVariantMap map{{u"shopId"_s, u"s1"_s}, {u"name"_s, u"n"_s}, {u"role"_s, u"Owner"_s}};
        map.remove(missing);
        EXPECT_THROW(Employee::fromMap(map, u"e"_s, kClock), FormatError) << missing.toStdString();
        map.insert(missing, 7);
        EXPECT_THROW(Employee::fromMap(map, u"e"_s, kClock), FormatError) << missing.toStdString();
    }
}
