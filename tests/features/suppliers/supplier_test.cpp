// The supplier record: its local and cloud forms, older stored shapes, copies and identity.

#include "features/suppliers/domain/supplier.h"

#include "core/base/app_error.h"
#include "core/cloud/document_snapshot.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Gives the keys alone, so that one comparison catches both a missing key and an extra one.
QSet<QString> keysOf(const QVariantMap &m)
{
    QSet<QString> keys;
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        keys.insert(it.key());
    return keys;
}

// The marker that the cloud form carries where the server is to fill in its own time.
const QVariantMap kServerTime{{u"@type"_s, u"FieldValue.serverTimestamp"_s}};

TEST(SupplierTest, AMapOfOnlyANameReadsWithTheGivenIdAndTheDefaults)
{
    const Supplier s = Supplier::fromMap({{u"name"_s, u"مخازن النور"_s}, {u"id"_s, u"other"_s}}, u"s1"_s);
    EXPECT_EQ(s.id, u"s1"_s) << "the key's id, not the map's";
    EXPECT_EQ(s.name, u"مخازن النور"_s);
    EXPECT_DOUBLE_EQ(s.debtInPrimaryCurrency, 0);
    EXPECT_DOUBLE_EQ(s.totalDebtInPrimaryCurrency, 0);
    EXPECT_DOUBLE_EQ(s.totalPaidInPrimaryCurrency, 0);
    EXPECT_EQ(s.primaryCurrency, u"IQD"_s);
    EXPECT_EQ(s.totalPurchaseOrders, 0);
    EXPECT_FALSE(s.createdAt);
    EXPECT_FALSE(s.updatedAt);
    EXPECT_FALSE(s.lastPaymentDate);
}

TEST(SupplierTest, StoredNumbersAndDatesOfEveryShapeRead)
{
    // Each row adds its extra fields to a map that holds only a name. The columns a row is not
    // about keep their defaults of 0 and no date, so a field that spills over into another one
    // fails too.
    struct Row {
        const char *name;
        QVariantMap extra;
        int orders;
        double debt;
        std::optional<Timestamp> created;
    };
    const Timestamp instant = Timestamp::fromMillis(1'735'700'400'000);  // 2025-01-01T03:00:00Z
    // The date rows all mean one instant. Text without a zone is read at UTC+3, so 06:00 there is
    // 03:00Z, the same as the ISO row. The order count drops its fraction and does not round: 3.9
    // gives 3.
    const Row rows[] = {
        {"a fractional order count is truncated", {{u"totalPurchaseOrders"_s, 3.9}}, 3, 0, std::nullopt},
        {"a whole debt reads as a real", {{u"debtInPrimaryCurrency"_s, 750}}, 0, 750.0, std::nullopt},
        {"ISO text", {{u"createdAt"_s, u"2025-01-01T03:00:00.000Z"_s}}, 0, 0, instant},
        {"zone-less text is Iraq time", {{u"createdAt"_s, u"2025-01-01T06:00:00"_s}}, 0, 0, instant},
        {"epoch milliseconds", {{u"createdAt"_s, qint64(1'735'700'400'000)}}, 0, 0, instant},
        {"a timestamp", {{u"createdAt"_s, QVariant::fromValue(instant)}}, 0, 0, instant},
        {"a date that can't be read is none", {{u"createdAt"_s, u"قبل أمس"_s}}, 0, 0, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QVariantMap m{{u"name"_s, u"x"_s}};
        for (auto it = row.extra.cbegin(); it != row.extra.cend(); ++it)
            m.insert(it.key(), it.value());
        // Optional, so that the record can be read inside the try block and checked after it.
        std::optional<Supplier> s;
        try {
            s = Supplier::fromMap(m, u"s"_s);
        } catch (const FormatError &) {
            // An unreadable date must never fail the record.
            ADD_FAILURE() << "the record did not read";
            // There is no record to look at after a failed read, so the checks below must be
            // passed over.
            continue;
        }
        EXPECT_EQ(s->totalPurchaseOrders, row.orders);
        EXPECT_DOUBLE_EQ(s->debtInPrimaryCurrency, row.debt);
        EXPECT_EQ(s->createdAt, row.created);
    }
    // Dates are forgiven but wrong types are not: a number as the name, or a debt given as text,
    // refuses the whole record. The text "100" is not turned into a number.
    EXPECT_THROW(Supplier::fromMap({{u"name"_s, 5}}, u"s"_s), FormatError);
    EXPECT_THROW(Supplier::fromMap({{u"name"_s, u"x"_s}, {u"debtInPrimaryCurrency"_s, u"100"_s}}, u"s"_s), FormatError);
}

TEST(SupplierTest, TheLocalFormHasSeventeenKeysWithIsoDatesAndTheCloudFormSixteenWithTimestamps)
{
    Supplier s;
    s.id = u"s1"_s;
    s.name = u"مورد"_s;
    // The 123 milliseconds show that the local text keeps the fraction of a second. Without them,
    // a form cut to whole seconds would pass as well.
    s.updatedAt = Timestamp::fromMillis(1'735'700'400'123);
    s.lastPaymentDate = Timestamp::fromMillis(1'735'700'400'000);
    const QVariantMap local = s.toMap();
    const QSet<QString> cloudKeys{u"name"_s, u"contactPerson"_s, u"phoneNumber"_s, u"email"_s, u"address"_s, u"notes"_s,
                                  u"supplierType"_s, u"createdAt"_s, u"updatedAt"_s, u"debtInPrimaryCurrency"_s,
                                  u"totalDebtInPrimaryCurrency"_s, u"totalPaidInPrimaryCurrency"_s, u"primaryCurrency"_s,
                                  u"lastPaymentDate"_s, u"totalPurchaseOrders"_s, u"averagePaymentDays"_s};
    // The local form is the sixteen cloud keys and the id. The cloud form leaves the id out, since
    // there the document's path carries it.
    EXPECT_EQ(keysOf(local), cloudKeys + QSet<QString>{u"id"_s});
    EXPECT_EQ(local.value(u"updatedAt"_s), u"2025-01-01T03:00:00.123Z"_s);
    // Values that are not set keep their key and hold null, so the set of keys is the same for
    // every record.
    EXPECT_EQ(local.value(u"createdAt"_s).typeId(), QMetaType::Nullptr);
    EXPECT_EQ(local.value(u"email"_s).typeId(), QMetaType::Nullptr);
    EXPECT_EQ(s.toJson(), local);
    EXPECT_EQ(Supplier::fromMap(local, u"s1"_s), s) << "the local form reads back as the record";

    const QVariantMap cloud = s.toFirestore();
    EXPECT_EQ(keysOf(cloud), cloudKeys);
    EXPECT_EQ(cloud.value(u"createdAt"_s), kServerTime) << "no creation time: the server's";
    // Dates that are set travel as timestamps and not as text. Only the missing creation time is
    // left to the server.
    EXPECT_EQ(cloud.value(u"updatedAt"_s).value<Timestamp>(), *s.updatedAt);
    EXPECT_EQ(cloud.value(u"lastPaymentDate"_s).value<Timestamp>(), *s.lastPaymentDate);
}

TEST(SupplierTest, ADocumentWithoutDataReadsWithItsIdAnEmptyNameAndTheDefaults)
{
    // The last segment of the path is the document's id, and it is the only source of the
    // supplier's id here.
    const CloudPath path = CloudPath::fromSegments({u"shops"_s, u"shop"_s, u"suppliers"_s, u"s9"_s});
    const Supplier empty = Supplier::fromFirestore(DocumentSnapshot(path, std::nullopt));
    EXPECT_EQ(empty.id, u"s9"_s);
    EXPECT_EQ(empty.name, QString());
    EXPECT_EQ(empty.primaryCurrency, u"IQD"_s);
    EXPECT_DOUBLE_EQ(empty.debtInPrimaryCurrency, 0);

    // The second case: there is data, but no name in it. The debt is still read, and the name is
    // empty instead of making the read fail.
    const Supplier unnamed = Supplier::fromFirestore(DocumentSnapshot(path, QVariantMap{{u"debtInPrimaryCurrency"_s, 5}}));
    EXPECT_EQ(unnamed.name, QString());
    EXPECT_DOUBLE_EQ(unnamed.debtInPrimaryCurrency, 5);
}

TEST(SupplierTest, CopiesChangeOnlyTheirSevenFieldsAndIdentityIsTheIdAndName)
{
    Supplier s;
    s.id = u"s1"_s;
    s.name = u"مورد"_s;
    s.phoneNumber = u"7701234567"_s;
    s.contactPerson = u"علي"_s;
    s.supplierType = u"importer"_s;
    s.debtInPrimaryCurrency = 500;
    s.totalDebtInPrimaryCurrency = 800;
    // A zero that is given counts as a value and is not taken for "not given". The total debt
    // stays at 800, since a copy does not work out one amount from the other.
    const Supplier settled = s.copyWith({.debtInPrimaryCurrency = 0.0});
    EXPECT_DOUBLE_EQ(settled.debtInPrimaryCurrency, 0);
    EXPECT_DOUBLE_EQ(settled.totalDebtInPrimaryCurrency, 800);
    EXPECT_EQ(settled.phoneNumber, s.phoneNumber);
    EXPECT_EQ(settled.contactPerson, s.contactPerson);
    EXPECT_EQ(settled.supplierType, s.supplierType);

    // Two kinds of equality: identity looks at the id and the name alone, while operator== sees
    // the debt too. Here the pair is one supplier in two states.
    EXPECT_TRUE(Supplier::isSameSupplier(s, settled));
    EXPECT_NE(s, settled) << "a changed debt is a change the screens show";
    // The name and the id are changed one at a time, so each of them is shown to matter by itself.
    Supplier renamed = s;
    renamed.name = u"مورد آخر"_s;
    EXPECT_FALSE(Supplier::isSameSupplier(s, renamed));
    Supplier other = s;
    other.id = u"s2"_s;
    EXPECT_FALSE(Supplier::isSameSupplier(s, other));

    // The stored type is a key and the label is what is shown. A supplier without a type gets a
    // label of its own and not an empty text.
    EXPECT_EQ(Supplier::supplierTypeLabel(u"local_market"_s), u"سوق محلي"_s);
    EXPECT_EQ(Supplier::supplierTypeLabel(u"wholesaler"_s), u"موزع/جملة"_s);
    EXPECT_EQ(Supplier::supplierTypeLabel(std::nullopt), u"غير محدد"_s);
    EXPECT_EQ(Supplier::supplierTypes().size(), 6);
    // Only the start of the text is pinned, so the fields that follow may change without breaking
    // this.
    EXPECT_TRUE(s.toString().startsWith(u"Supplier(id: s1, name: مورد, contactPerson: علي, phoneNumber: 7701234567"_s));

    // The zone is given as an offset of 10800 seconds, which is UTC+3, so the result does not
    // depend on the zone of the machine that runs the test.
    const QDateTime at(QDate(2026, 1, 1), QTime(9, 0), QTimeZone(10800));
    const Supplier made = Supplier::forController(u"جديد"_s, at, at);
    // A supplier made from a form has no id yet, so code that takes such a record must not
    // dereference it.
    EXPECT_FALSE(made.id);
    EXPECT_EQ(made.createdAt, Timestamp::fromDateTime(at));
    EXPECT_EQ(made.primaryCurrency, u"IQD"_s);
}

} // namespace
} // namespace norvale::test
