#include "core/data/repo_test_fixture.h"

#include "core/config/preferences_store.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/suppliers/data/supplier_repository.h"
#include "support/drive.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

class SupplierRepositoryTest : public ::testing::Test {
protected:
    static inline const QString kShop = QStringLiteral("owner1");

    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), QVariantMap{{u"ownerId"_s, kShop}}));
        machine = std::make_unique<Machine>(cloud, kShop);
        preferences = std::make_shared<PreferencesStore>(machine->storeDir.filePath(u"preferences.ini"_s));
        ids = std::make_unique<UnifiedArabicIdGenerator>(preferences, machine->clock);
        suppliers = std::make_unique<SupplierRepository>(machine->database, *machine->local, *machine->sync, *ids,
                                                         RepositoryEnvironment{&machine->clock, &machine->connectivity});
    }

    void store(const QString &id, const QString &name, const std::optional<QString> &phone = {},
               const std::optional<QString> &email = {}, const QString &shop = kShop)
    {
        Supplier s;
        s.id = id;
        s.name = name;
        s.phoneNumber = phone;
        s.email = email;
        machine->local->saveSupplier(shop, s.toMap());
    }

    template<typename T>
    T run(QCoro::Task<T> task) { return drive(std::move(task), clock); }

    QStringList search(const QString &query) { return namesOf(run(suppliers->searchSuppliers(query, kShop))); }

    static QStringList namesOf(const QList<Supplier> &list)
    {
        QStringList names;
        for (const Supplier &s : list)
            names.append(s.name);
        return names;
    }

    std::optional<QVariantMap> cloudDoc(const QString &collection, const QString &id)
    {
        return norvale::waitFor(cloud.trusted().get(CloudPath::fromSegments({u"shops"_s, kShop, collection, id}))).data();
    }

    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<Machine> machine;
    std::shared_ptr<PreferencesStore> preferences;
    std::unique_ptr<UnifiedArabicIdGenerator> ids;
    std::unique_ptr<SupplierRepository> suppliers;
};

TEST_F(SupplierRepositoryTest, CanonicalKeysPreferTheCodeThenAUsablePhoneThenTheFoldedName)
{
    struct Row {
        const char *name;
        std::optional<QString> code;
        QString supplierName;
        std::optional<QString> phone;
        QString key;
    };
    const Row rows[] = {
        {"a code wins, trimmed and lower-cased", u" AB-12 "_s, u"مخازن"_s, u"07701234567"_s, u"code:ab-12"_s},
        {"a blank code counts as none", u"  "_s, u"مخازن"_s, u"0770 123 4567"_s, u"phone:7701234567"_s},
        {"an Iraqi number in any writing", std::nullopt, u"x"_s, u"+964 ٧٧٠ ١٢٣ ٤٥٦٧"_s, u"phone:7701234567"_s},
        {"another number keeps its ASCII digits", std::nullopt, u"x"_s, u" 01-555 123 "_s, u"phone:01555123"_s},
        {"a phone without digits falls to the name", std::nullopt, u"Ali"_s, u" - "_s, u"name:ali"_s},
        {"marks deleted, white space folded", std::nullopt, u"  مُحَمَّد \u00A0  علي\t"_s, std::nullopt, u"name:محمد علي"_s},
        {"the dagger alef and Quranic marks go too", std::nullopt, u"هٰذا\u06D6 المورد"_s, std::nullopt, u"name:هذا المورد"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SupplierRepository::toCanonicalKey(row.code, row.supplierName, row.phone), row.key);
    }
    EXPECT_EQ(SupplierRepository::keyDocumentId(u"name:محمد علي/2"_s), u"name_محمد_علي_2"_s);
    EXPECT_EQ(SupplierRepository::keyDocumentId(u"code:ab-12_x.y"_s), u"code_ab-12_x_y"_s);
}

TEST_F(SupplierRepositoryTest, SearchMatchesNamePhoneOrEmailOfTheShopsSuppliersInStoreOrder)
{
    store(u"s1"_s, u"مخازن بغداد"_s, u"07701234567"_s);
    store(u"s2"_s, u"Rafidain Foods"_s, std::nullopt, u"Sales@Rafidain.iq"_s);
    store(u"s3"_s, u"مكتب النجف"_s);
    store(u"s4"_s, u"مخازن البصرة"_s, {}, {}, u"other-shop"_s);
    EXPECT_EQ(search(u"   "_s), (QStringList{u"مخازن بغداد"_s, u"Rafidain Foods"_s, u"مكتب النجف"_s}));
    EXPECT_EQ(search(u" مخازن "_s), QStringList{u"مخازن بغداد"_s});
    EXPECT_EQ(search(u"0770"_s), QStringList{u"مخازن بغداد"_s});
    EXPECT_EQ(search(u"SALES@"_s), QStringList{u"Rafidain Foods"_s});
    EXPECT_EQ(search(u"rafidain foods"_s), QStringList{u"Rafidain Foods"_s});
    EXPECT_TRUE(search(u"لا شيء"_s).isEmpty());

    const std::optional<Supplier> one = run(suppliers->getSupplierById(kShop, u"s3"_s));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->name, u"مكتب النجف"_s);
    EXPECT_EQ(run(suppliers->getSupplier(kShop, u"s3"_s)), one);
    EXPECT_FALSE(run(suppliers->getSupplier(kShop, u"s4"_s)));
}

TEST_F(SupplierRepositoryTest, AMatchingKeyGivesTheStoredSupplierAndACodeAlwaysANewOne)
{
    store(u"s1"_s, u"مُحَمَّد علي"_s);
    store(u"s2"_s, u"مخازن بغداد"_s, u"07701234567"_s);
    const auto ensure = [&](const std::optional<QString> &code, const QString &name, const QString &phone) {
        const SupplierInput input{kShop, name, phone, code.value_or(QString()), QString(), QString(), QString()};
        return run(suppliers->ensureSupplierByKey(SupplierRepository::toCanonicalKey(code, name, phone), input));
    };
    EXPECT_EQ(ensure(std::nullopt, u"محمد  علي"_s, QString()), u"s1"_s);
    EXPECT_EQ(ensure(std::nullopt, u"اسم آخر"_s, u"+9647701234567"_s), u"s2"_s);
    EXPECT_EQ(machine->queue->size(), 0) << "a found supplier writes nothing";

    const QString made = ensure(u"M-1"_s, u"محمد علي"_s, QString());
    EXPECT_NE(made, u"s1"_s);
    EXPECT_EQ(run(suppliers->getSupplier(kShop, made))->name, u"محمد علي"_s);
    EXPECT_NE(ensure(u"M-1"_s, u"محمد علي"_s, QString()), made) << "a code key matches no stored supplier";
}

TEST_F(SupplierRepositoryTest, ANewSupplierItsQueueRecordAndItsKeyIndexAreOneCommitAndOneBatch)
{
    machine->setOnline(false);
    const SupplierInput input{kShop, u"مخازن النور"_s, u"0780 111 2233"_s, QString(), u"noor@shop.iq"_s, QString(), u"يوصل يوم السبت"_s};
    const QString key = SupplierRepository::toCanonicalKey(std::nullopt, input.name, input.phone);
    const QString id = run(suppliers->ensureSupplierByKey(key, input));

    const std::optional<Supplier> stored = run(suppliers->getSupplier(kShop, id));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->phoneNumber, u"0780 111 2233"_s);
    EXPECT_EQ(stored->email, u"noor@shop.iq"_s);
    EXPECT_FALSE(stored->address) << "an empty text is stored as none";
    EXPECT_EQ(stored->primaryCurrency, u"IQD"_s);
    EXPECT_EQ(stored->debtInPrimaryCurrency, 0);
    EXPECT_EQ(stored->createdAt, clock.now());

    const QList<SyncTransaction> queued = machine->queue->list().records;
    ASSERT_EQ(queued.size(), 2);
    EXPECT_EQ(queued[0].collection, u"suppliers"_s);
    EXPECT_EQ(queued[0].operation, SyncOperation::add);
    EXPECT_EQ(queued[1].collection, u"suppliers_by_key"_s);
    EXPECT_EQ(queued[1].documentId.value_or(queued[1].id), u"phone_7801112233"_s);
    EXPECT_EQ(queued[1].data.value(u"supplierId"_s).toString(), id);
    EXPECT_EQ(queued[1].data.value(u"canonicalKey"_s).toString(), key);
    ASSERT_TRUE(queued[0].batchId);
    EXPECT_EQ(queued[0].batchId, queued[1].batchId);

    machine->setOnline(true);
    ASSERT_TRUE(machine->runUntil([&] { return machine->queue->size() == 0; }));
    const std::optional<QVariantMap> doc = cloudDoc(u"suppliers"_s, id);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->value(u"name"_s).toString(), u"مخازن النور"_s);
    EXPECT_FALSE(doc->contains(u"id"_s));
    const std::optional<QVariantMap> index = cloudDoc(u"suppliers_by_key"_s, u"phone_7801112233"_s);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->value(u"supplierId"_s).toString(), id);
}

TEST_F(SupplierRepositoryTest, ACreationThatCannotBeQueuedLeavesNoSupplierAndRaises)
{
    machine->setOnline(false);
    machine->local->store()->closeBox(u"sync_queue"_s);
    const SupplierInput input{kShop, u"مورد"_s, QString(), QString(), QString(), QString(), QString()};
    EXPECT_ANY_THROW(run(suppliers->ensureSupplierByKey(u"name:مورد"_s, input)));
    EXPECT_TRUE(run(suppliers->searchSuppliers(QString(), kShop)).isEmpty());
}

} // namespace
} // namespace norvale::test
