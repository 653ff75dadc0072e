/*
 * Exercises the supplier repository on a simulated till whose local store, sync queue and cloud
 * can each be inspected. A test seeds the local store directly, calls the repository through
 * drive(), then checks what was stored and which records were queued. Offline, the records stay in
 * the queue to be examined; online, the tests run the machine until the queue is empty and then
 * read the cloud. Payments also need an open drawer session, which a test opens first. The last
 * test sets two tills against one cloud to show that changes made apart are merged.
 */
#include "features/cash_drawer/cash_till.h"

#include "core/config/preferences_store.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/suppliers/data/supplier_repository.h"
#include "support/drive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace norvale::test {
namespace {

class SupplierRepositoryTest : public ::testing::Test {
protected:
    // Static because store() uses it as a default argument, which a non-static member can't be.
    static inline const QString kShop = QStringLiteral("owner1");

    void SetUp() override
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), QVariantMap{{u"ownerId"_s, kShop}}));
        till = std::make_unique<CashTill>(cloud, kShop);
        // Borrowed pointers into the till, valid as long as the till is; SetUp refreshes them for
        // each test.
        machine = &till->machine;
        ids = &till->ids;
        suppliers = repositoryOf(*till);
    }

    // Takes the till as a parameter so that a second till can have a repository of its own. The
    // drawer is passed through a shared pointer without an owner, which never deletes it, so the
    // till must outlive the repository that is returned.
    static std::unique_ptr<SupplierRepository> repositoryOf(CashTill &t)
    {
        return std::make_unique<SupplierRepository>(t.machine.database, *t.machine.local, *t.machine.sync, t.ids,
                                                    std::shared_ptr<CashDrawerRepository>(std::shared_ptr<void>(), &t.cash),
                                                    RepositoryEnvironment{&t.machine.clock, &t.machine.connectivity},
                                                    &t.machine.auth);
    }

    // Writes to the local store past the repository, so nothing is queued and the cloud knows
    // nothing of the supplier. The open debt and the total debt start equal, as if nothing had
    // been paid.
    void storeOwing(const QString &id, double debt, const QString &name = u"شركة الرافدين"_s)
    {
        Supplier s;
        s.id = id;
        s.name = name;
        s.debtInPrimaryCurrency = debt;
        s.totalDebtInPrimaryCurrency = debt;
        machine->local->saveSupplier(kShop, s.toMap());
    }
    // For suppliers known to exist: the result is dereferenced unchecked. Tests that expect none
    // call getSupplier themselves.
    Supplier stored(const QString &id) { return *run(suppliers->getSupplier(kShop, id)); }
    QList<SyncTransaction> queued() { return machine->queue->list().records; }
    // Reads the raw box of movements, so a payment is found whatever session it was filed under,
    // and even when there is no session.
    QList<CashMovement> purchasePayments()
    {
        QList<CashMovement> out;
        const std::shared_ptr<Box> box = machine->local->box(u"cash_movements"_s);
        for (const QString &key : box->keys()) {
            const CashMovement m = CashMovement::fromMap(box->get(key).toMap(), key);
            if (m.type == CashMovementType::purchasePayment)
                out.append(m);
        }
        return out;
    }

    // Like storeOwing but with contact details and no debt. The shop can be changed to place a
    // supplier that this shop must not see.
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

    // The task is driven with the fixture's clock, the one the cloud uses, so times such as
    // createdAt can be compared exactly with clock.now().
    template<typename T>
    T run(QCoro::Task<T> task) { return drive(std::move(task), clock); }
    void run(QCoro::Task<void> task) { drive(std::move(task), clock); }

    QStringList search(const QString &query) { return namesOf(run(suppliers->searchSuppliers(query, kShop))); }

    static QStringList namesOf(const QList<Supplier> &list)
    {
        QStringList names;
        for (const Supplier &s : list)
            names.append(s.name);
        return names;
    }

    // Reads the cloud through its trusted side, past the till and its local copy. The result is
    // empty when the document doesn't exist, which the deletion test relies on.
    std::optional<QVariantMap> cloudDoc(const QString &collection, const QString &id)
    {
        return norvale::waitFor(cloud.trusted().get(CloudPath::fromSegments({u"shops"_s, kShop, collection, id}))).data();
    }

    FakeClock clock;
    // The cloud keeps to the clock above it, and the till and repository below depend on the
    // cloud. Members are destroyed from the last to the first, so this order has to stay.
    SharedCloud cloud{clock};
    std::unique_ptr<CashTill> till;
    Machine *machine = nullptr;
    UnifiedArabicIdGenerator *ids = nullptr;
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
    // The key comes from the first source that is usable: the code, then the phone, then the name.
    // 0770 123 4567 and +964 with Arabic digits both become 7701234567, because the prefix is
    // dropped and the digits are turned into ASCII. 01-555 123 isn't taken as an Iraqi mobile and
    // keeps its leading zero.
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
    // Colons, spaces, slashes and dots become underscores, while letters, Arabic ones included,
    // digits and hyphens stay. A slash would otherwise split the path of the document. The mapping
    // isn't reversible: x.y and x_y give the same id.
    EXPECT_EQ(SupplierRepository::keyDocumentId(u"name:محمد علي/2"_s), u"name_محمد_علي_2"_s);
    EXPECT_EQ(SupplierRepository::keyDocumentId(u"code:ab-12_x.y"_s), u"code_ab-12_x_y"_s);
}

TEST_F(SupplierRepositoryTest, SearchMatchesNamePhoneOrEmailOfTheShopsSuppliersInStoreOrder)
{
    store(u"s1"_s, u"مخازن بغداد"_s, u"07701234567"_s);
    store(u"s2"_s, u"Rafidain Foods"_s, std::nullopt, u"Sales@Rafidain.iq"_s);
    store(u"s3"_s, u"مكتب النجف"_s);
    store(u"s4"_s, u"مخازن البصرة"_s, {}, {}, u"other-shop"_s);
    // A blank query lists the whole shop in the order of storing, without the supplier of the
    // other shop.
    EXPECT_EQ(search(u"   "_s), (QStringList{u"مخازن بغداد"_s, u"Rafidain Foods"_s, u"مكتب النجف"_s}));
    // The query is trimmed first. s4 also has this word in its name and is left out because of its
    // shop.
    EXPECT_EQ(search(u" مخازن "_s), QStringList{u"مخازن بغداد"_s});
    EXPECT_EQ(search(u"0770"_s), QStringList{u"مخازن بغداد"_s});
    // Case is ignored on both sides: the query is in capitals and the stored address in mixed
    // case.
    EXPECT_EQ(search(u"SALES@"_s), QStringList{u"Rafidain Foods"_s});
    EXPECT_EQ(search(u"rafidain foods"_s), QStringList{u"Rafidain Foods"_s});
    EXPECT_TRUE(search(u"لا شيء"_s).isEmpty());

    const std::optional<Supplier> one = run(suppliers->getSupplierById(kShop, u"s3"_s));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->name, u"مكتب النجف"_s);
    EXPECT_EQ(run(suppliers->getSupplier(kShop, u"s3"_s)), one);
    // The id exists, but under another shop, so this shop gets nothing.
    EXPECT_FALSE(run(suppliers->getSupplier(kShop, u"s4"_s)));
}

TEST_F(SupplierRepositoryTest, AMatchingKeyGivesTheStoredSupplierAndACodeAlwaysANewOne)
{
    // Stored with vowel marks, while the lookup below is written without them and with two spaces;
    // both fold to the same name key.
    store(u"s1"_s, u"مُحَمَّد علي"_s);
    store(u"s2"_s, u"مخازن بغداد"_s, u"07701234567"_s);
    // Builds the key and the input from the same values, as a caller would. The key decides
    // whether a stored supplier is used, and the input is what a new one is made from.
    const auto ensure = [&](const std::optional<QString> &code, const QString &name, const QString &phone) {
        const SupplierInput input{kShop, name, phone, code.value_or(QString()), QString(), QString(), QString()};
        return run(suppliers->ensureSupplierByKey(SupplierRepository::toCanonicalKey(code, name, phone), input));
    };
    EXPECT_EQ(ensure(std::nullopt, u"محمد  علي"_s, QString()), u"s1"_s);
    // The phone decides even though the name is different: 07701234567 and +9647701234567 give the
    // same key.
    EXPECT_EQ(ensure(std::nullopt, u"اسم آخر"_s, u"+9647701234567"_s), u"s2"_s);
    EXPECT_EQ(machine->queue->size(), 0) << "a found supplier writes nothing";

    // The name alone would have matched s1, but the code takes precedence in the key.
    const QString made = ensure(u"M-1"_s, u"محمد علي"_s, QString());
    EXPECT_NE(made, u"s1"_s);
    EXPECT_EQ(run(suppliers->getSupplier(kShop, made))->name, u"محمد علي"_s);
    // Two calls with one code therefore make two suppliers; a caller can't count on the code to
    // prevent duplicates.
    EXPECT_NE(ensure(u"M-1"_s, u"محمد علي"_s, QString()), made) << "a code key matches no stored supplier";
}

TEST_F(SupplierRepositoryTest, ANewSupplierItsQueueRecordAndItsKeyIndexAreOneCommitAndOneBatch)
{
    // Without a connection both records wait in the queue, so their order and batch can be read
    // before they are sent.
    machine->setOnline(false);
    const SupplierInput input{kShop, u"مخازن النور"_s, u"0780 111 2233"_s, QString(), u"noor@shop.iq"_s, QString(), u"يوصل يوم السبت"_s};
    const QString key = SupplierRepository::toCanonicalKey(std::nullopt, input.name, input.phone);
    const QString id = run(suppliers->ensureSupplierByKey(key, input));

    const std::optional<Supplier> stored = run(suppliers->getSupplier(kShop, id));
    ASSERT_TRUE(stored);
    // The phone is stored as it was typed; the shortened form is used just in the key.
    EXPECT_EQ(stored->phoneNumber, u"0780 111 2233"_s);
    EXPECT_EQ(stored->email, u"noor@shop.iq"_s);
    EXPECT_FALSE(stored->address) << "an empty text is stored as none";
    EXPECT_EQ(stored->primaryCurrency, u"IQD"_s);
    EXPECT_EQ(stored->debtInPrimaryCurrency, 0);
    EXPECT_EQ(stored->createdAt, clock.now());

    const QList<SyncTransaction> queued = machine->queue->list().records;
    // One record for the supplier and one for the key index, in that order.
    ASSERT_EQ(queued.size(), 2);
    EXPECT_EQ(queued[0].collection, u"suppliers"_s);
    EXPECT_EQ(queued[0].operation, SyncOperation::add);
    EXPECT_EQ(queued[1].collection, u"suppliers_by_key"_s);
    // The target id is read from documentId, or from the record's own id when that is unset.
    EXPECT_EQ(queued[1].documentId.value_or(queued[1].id), u"phone_7801112233"_s);
    EXPECT_EQ(queued[1].data.value(u"supplierId"_s).toString(), id);
    EXPECT_EQ(queued[1].data.value(u"canonicalKey"_s).toString(), key);
    // Checked before the comparison, because two empty batch ids would also be equal.
    ASSERT_TRUE(queued[0].batchId);
    EXPECT_EQ(queued[0].batchId, queued[1].batchId);

    machine->setOnline(true);
    // An empty queue means that both records have been sent, so the cloud can now be read.
    ASSERT_TRUE(machine->runUntil([&] { return machine->queue->size() == 0; }));
    const std::optional<QVariantMap> doc = cloudDoc(u"suppliers"_s, id);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->value(u"name"_s).toString(), u"مخازن النور"_s);
    // The id is the document's name in the cloud and isn't repeated as a field.
    EXPECT_FALSE(doc->contains(u"id"_s));
    const std::optional<QVariantMap> index = cloudDoc(u"suppliers_by_key"_s, u"phone_7801112233"_s);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->value(u"supplierId"_s).toString(), id);
}

TEST_F(SupplierRepositoryTest, ACreationThatCannotBeQueuedLeavesNoSupplierAndRaises)
{
    machine->setOnline(false);
    // With the queue's box closed, the record can't be written. If the supplier were kept all the
    // same, it would exist on this till and never reach the cloud.
    machine->local->store()->closeBox(u"sync_queue"_s);
    const SupplierInput input{kShop, u"مورد"_s, QString(), QString(), QString(), QString(), QString()};
    EXPECT_ANY_THROW(run(suppliers->ensureSupplierByKey(u"name:مورد"_s, input)));
    // An empty query lists the whole shop, so this shows that no supplier remains under any name.
    EXPECT_TRUE(run(suppliers->searchSuppliers(QString(), kShop)).isEmpty());
}

TEST_F(SupplierRepositoryTest, ADebtAdjustmentMovesBothDebtsWithoutAFloor)
{
    storeOwing(u"s1"_s, 100);
    run(suppliers->adjustSupplierDebt(kShop, u"s1"_s, -150));
    // 100 - 150 = -50: the result isn't held at zero, and a negative debt means the shop is in
    // credit with the supplier.
    EXPECT_DOUBLE_EQ(stored(u"s1"_s).debtInPrimaryCurrency, -50);
    EXPECT_DOUBLE_EQ(stored(u"s1"_s).totalDebtInPrimaryCurrency, -50);
}

TEST_F(SupplierRepositoryTest, APaymentOfTheDebtMovesTheDrawerAndTheAccountByTheSameAmount)
{
    machine->setOnline(false);
    // The debt equals the payment below, the highest amount that is still accepted.
    storeOwing(u"s1"_s, 50);
    run(till->cash.openSession(kShop, kShop, 0));
    run(suppliers->recordPayment(u"فاتورة 12"_s, kShop, u"s1"_s, 50));
    const Supplier s = stored(u"s1"_s);
    EXPECT_DOUBLE_EQ(s.debtInPrimaryCurrency, 0);
    EXPECT_DOUBLE_EQ(s.totalPaidInPrimaryCurrency, 50);
    EXPECT_DOUBLE_EQ(s.totalDebtInPrimaryCurrency, 50) << "a payment leaves the total debt";
    EXPECT_EQ(s.lastPaymentDate, clock.now());
    const QList<CashMovement> payments = purchasePayments();
    ASSERT_EQ(payments.size(), 1);
    EXPECT_EQ(payments[0].reason, u"دفعة للمورد: شركة الرافدين - فاتورة 12"_s);
    EXPECT_EQ(payments[0].relatedDocumentId, u"s1"_s);
    EXPECT_EQ(payments[0].employeeId, kShop);
    // The drawer's side of the payment: the movement holds the same 50 by which the account fell.
    EXPECT_DOUBLE_EQ(payments[0].amountInPrimaryCurrency, 50);
}

TEST_F(SupplierRepositoryTest, PaymentsThatAreNoAmountOrAboveTheDebtAreRefusedWithNothingWritten)
{
    machine->setOnline(false);
    storeOwing(u"s1"_s, 50);
    run(till->cash.openSession(kShop, kShop, 0));
    // Taken after the session is opened, whose records would otherwise look like writes of the
    // refused payment.
    const qsizetype queuedBefore = queued().size();
    // A copy of the whole supplier, so that a change in any compared field shows up, such as the
    // last payment date, and not just one in the debt.
    const Supplier before = stored(u"s1"_s);
    struct Row {
        const char *name;
        double amount;
        QString message;
    };
    // 70 against a debt of 50 is refused with the debt named in the message. The others aren't
    // positive finite amounts and share one message, which comes before any look at the debt:
    // infinity is also above 50 but isn't reported that way.
    const Row rows[] = {
        {"above the debt", 70, u"ما تقدر تسجّل الدفعة — المبلغ أكبر من دين المورد: 50 د.ع"_s},
        {"zero", 0, SupplierRepository::kPaymentNotPositive},
        {"negative", -5, SupplierRepository::kPaymentNotPositive},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), SupplierRepository::kPaymentNotPositive},
        {"infinite", std::numeric_limits<double>::infinity(), SupplierRepository::kPaymentNotPositive},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        try {
            // The session is open and the supplier exists, so the amount is the one thing wrong in
            // each row.
            run(suppliers->recordPayment(u"x"_s, kShop, u"s1"_s, row.amount));
            ADD_FAILURE() << "accepted";
        } catch (const SupplierRefusal &e) {
            EXPECT_EQ(e.message(), row.message);
        }
        EXPECT_EQ(queued().size(), queuedBefore);
        EXPECT_EQ(stored(u"s1"_s), before);
        // The drawer is checked too, since a movement without a change to the account would leave
        // cash missing without a reason.
        EXPECT_TRUE(purchasePayments().isEmpty());
    }
}

TEST_F(SupplierRepositoryTest, APaymentWithoutAnOpenSessionIsRefusedWithTheSessionMessage)
{
    machine->setOnline(false);
    storeOwing(u"s1"_s, 50);
    const qsizetype queuedBefore = queued().size();
    try {
        // 20 is within the debt of 50, so the missing session is what stops it.
        run(suppliers->recordPayment(u"x"_s, kShop, u"s1"_s, 20));
        ADD_FAILURE() << "accepted";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), u"ما تقدر تسجّل الدفعة — افتح جلسة درج النقود أول"_s);
    }
    EXPECT_EQ(queued().size(), queuedBefore);
    EXPECT_DOUBLE_EQ(stored(u"s1"_s).debtInPrimaryCurrency, 50);
    // The date is written with a payment, so it has to stay unset when the payment is refused.
    EXPECT_FALSE(stored(u"s1"_s).lastPaymentDate);
}

TEST_F(SupplierRepositoryTest, OnePhoneKeyTwiceGivesOneSupplierAndTheSecondCallCreatesNothing)
{
    // The cloud is out of reach for both calls, so the second has to recognise the supplier from
    // the local store, including one created a moment earlier and not yet sent.
    machine->setOnline(false);
    const SupplierInput input{kShop, u"مخازن النور"_s, u"0780 111 2233"_s, QString(), QString(), QString(), QString()};
    const QString key = SupplierRepository::toCanonicalKey(std::nullopt, input.name, input.phone);
    const QString first = run(suppliers->ensureSupplierByKey(key, input));
    const qsizetype queuedAfterFirst = queued().size();
    EXPECT_EQ(run(suppliers->ensureSupplierByKey(key, input)), first);
    EXPECT_EQ(queued().size(), queuedAfterFirst);
    EXPECT_EQ(run(suppliers->getAllSuppliers(kShop)).size(), 1);
}

TEST_F(SupplierRepositoryTest, AnEditQueuesOnlyWhatChangedAndNeverTheAccount)
{
    machine->setOnline(false);
    Supplier fresh;
    fresh.name = u"مخازن النور"_s;
    // addSupplier ignores this id and makes its own, which starts with the Arabic word for
    // supplier.
    fresh.id = u"ignored"_s;
    const QString id = run(suppliers->addSupplier(kShop, fresh));
    EXPECT_NE(id, u"ignored"_s);
    EXPECT_TRUE(id.startsWith(u"مورد-"_s)) << id.toStdString();
    // Raises the stored debt to 900 after the form's copy was made.
    run(suppliers->adjustSupplierDebt(kShop, id, 900));

    // The edit form's copy was read before the charge: its debt is stale.
    Supplier edited = fresh;
    edited.id = id;
    edited.phoneNumber = u"7801112233"_s;
    edited.debtInPrimaryCurrency = 0;
    // An amount that was never paid. Saving the copy as a whole would store it and wipe out the
    // 900.
    edited.totalPaidInPrimaryCurrency = 12345;
    const qsizetype before = queued().size();
    run(suppliers->updateSupplier(kShop, edited));
    const Supplier s = stored(id);
    EXPECT_EQ(s.phoneNumber, u"7801112233"_s);
    // The account fields come from the stored supplier, not from the copy: the debt stays 900 and
    // the total paid stays 0.
    EXPECT_DOUBLE_EQ(s.debtInPrimaryCurrency, 900);
    EXPECT_DOUBLE_EQ(s.totalPaidInPrimaryCurrency, 0);
    const QList<SyncTransaction> all = queued();
    ASSERT_EQ(all.size(), before + 1);
    const SyncTransaction &update = all.last();
    EXPECT_EQ(update.operation, SyncOperation::update);
    // The set has to match exactly. A debt field here would overwrite in the cloud what other
    // tills have charged or paid in the meantime.
    EXPECT_EQ(QSet<QString>(update.data.keyBegin(), update.data.keyEnd()),
              (QSet<QString>{u"phoneNumber"_s, u"updatedAt"_s}));

    Supplier noId = edited;
    // An edit needs an id, and one that is stored; it never creates a supplier. The queue check
    // below covers both failures.
    noId.id.reset();
    EXPECT_THROW(run(suppliers->updateSupplier(kShop, noId)), AppError);
    Supplier unknown = edited;
    unknown.id = u"nobody"_s;
    EXPECT_THROW(run(suppliers->updateSupplier(kShop, unknown)), AppError);
    EXPECT_EQ(queued().size(), before + 1);
}

TEST_F(SupplierRepositoryTest, ASupplierOwedMoneyOrWithAnOpenOrderIsNotDeleted)
{
    machine->setOnline(false);
    // Each supplier has one obstacle: s1 owes money and has no order, s2 owes nothing and has a
    // pending order. Each message can thus be traced to its own rule.
    storeOwing(u"s1"_s, 500);
    storeOwing(u"s2"_s, 0);
    machine->local->savePurchaseOrder(
        kShop, {{u"id"_s, u"po1"_s}, {u"supplierId"_s, u"s2"_s}, {u"status"_s, u"pending"_s}});
    const qsizetype before = queued().size();
    try {
        run(suppliers->deleteSupplier(kShop, u"s1"_s));
        ADD_FAILURE() << "deleted";
    } catch (const SupplierRefusal &e) {
        EXPECT_EQ(e.message(), u"ما تقدر تحذف المورد — حسابه مو مسدد، الدين: 500 د.ع"_s);
    }
    try {
        run(suppliers->deleteSupplier(kShop, u"s2"_s));
        ADD_FAILURE() << "deleted";
    } catch (const SupplierRefusal &e) {
        EXPECT_EQ(e.message(), SupplierRepository::kDeleteWithOpenOrder);
    }
    EXPECT_TRUE(run(suppliers->getSupplier(kShop, u"s1"_s)));
    EXPECT_TRUE(run(suppliers->getSupplier(kShop, u"s2"_s)));
    // A refused deletion must queue nothing, or the supplier would vanish from the cloud while
    // staying on this till.
    EXPECT_EQ(queued().size(), before);

    // Once received, the order no longer holds the supplier.
    machine->local->savePurchaseOrder(
        kShop, {{u"id"_s, u"po1"_s}, {u"supplierId"_s, u"s2"_s}, {u"status"_s, u"received"_s}});
    // The same order id was saved again with a new status, so the deletion now finds no pending
    // order and goes through.
    run(suppliers->deleteSupplier(kShop, u"s2"_s));
    EXPECT_FALSE(run(suppliers->getSupplier(kShop, u"s2"_s)));
}

TEST_F(SupplierRepositoryTest, OfflineADeletionQueuesOnlyTheSupplierOnlineItsPaymentsAndKeyIndexToo)
{
    const CloudPath shop = CloudPath::fromSegments({u"shops"_s, kShop});
    // Payment documents that exist in the cloud alone, beneath s1. The local store has no copy, so
    // a deletion can reach them just when it is online.
    for (const QString &id : {u"p1"_s, u"p2"_s}) {
        norvale::waitFor(cloud.trusted().set(shop.child(u"suppliers"_s).child(u"s1"_s).child(u"payments"_s).child(id),
                                             QVariantMap{{u"amount"_s, 1}}));
    }
    // This document's name doesn't match the supplier's stored name, so a deletion that worked out
    // the index id from the name would miss it. The supplierId field is the link.
    norvale::waitFor(cloud.trusted().set(shop.child(u"suppliers_by_key"_s).child(u"name_ع_ل_ي"_s),
                                         QVariantMap{{u"supplierId"_s, u"s1"_s}}));
    norvale::waitFor(cloud.trusted().set(shop.child(u"suppliers_by_key"_s).child(u"name_ح_س_ن"_s),
                                         QVariantMap{{u"supplierId"_s, u"s2"_s}}));
    // No debt and no order, so neither rule blocks the deletions below.
    storeOwing(u"s1"_s, 0);
    storeOwing(u"s2"_s, 0);

    machine->setOnline(false);
    // The local supplier goes at once, and the queue holds one record, for the supplier itself.
    // Its key index in the cloud isn't touched.
    run(suppliers->deleteSupplier(kShop, u"s2"_s));
    QList<SyncTransaction> all = queued();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].operation, SyncOperation::delete_);
    EXPECT_EQ(all[0].collection, u"suppliers"_s);
    EXPECT_FALSE(run(suppliers->getSupplier(kShop, u"s2"_s)));

    machine->setOnline(true);
    // Sends the offline deletion first, so that the queue is empty before s1 is deleted.
    ASSERT_TRUE(machine->runUntil([&] { return machine->queue->size() == 0; }));
    run(suppliers->deleteSupplier(kShop, u"s1"_s));
    // The second wait covers whatever deleting s1 has queued, so the cloud is read after it.
    ASSERT_TRUE(machine->runUntil([&] { return machine->queue->size() == 0; }));
    EXPECT_FALSE(cloudDoc(u"suppliers_by_key"_s, u"name_ع_ل_ي"_s)) << "found by its supplierId and deleted";
    // This index belongs to s2, which was deleted while offline; it shows both that s1's deletion
    // kept to its own index and that the offline one left its index behind.
    EXPECT_TRUE(cloudDoc(u"suppliers_by_key"_s, u"name_ح_س_ن"_s)) << "another supplier's index stays";
    // Asked for as a collection of its own: in Firestore, deleting a document doesn't delete the
    // collections beneath it, so the payments need deletions of their own.
    const QuerySnapshot payments = norvale::waitFor(cloud.trusted().get(
        CloudQuery::collection(shop.child(u"suppliers"_s).child(u"s1"_s).child(u"payments"_s))));
    EXPECT_TRUE(payments.docs().isEmpty());
}

TEST_F(SupplierRepositoryTest, AnEditOnOneTillAndAPaymentOnAnotherBothReachTheCloudAndBothTills)
{
    // Till A is this fixture's; till B is a second machine of the same shop.
    CashTill other(cloud, kShop);
    // Declared after the second till and so destroyed before it, as its pointers require.
    std::unique_ptr<SupplierRepository> onB = repositoryOf(other);
    storeOwing(u"s1"_s, 800, u"مخازن الكرادة"_s);
    ASSERT_TRUE(machine->runUntil([&] { return machine->queue->size() == 0; }));
    const Supplier seeded = stored(u"s1"_s);
    run(suppliers->updateSupplier(kShop, seeded));  // nothing changed: only the time goes
    Supplier cloudSeed = seeded;
    norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop, u"suppliers"_s, u"s1"_s}),
                                         cloudSeed.toFirestore()));
    // Both tills and the cloud now hold the supplier with a debt of 800, the common state from
    // which the two changes part.
    other.machine.local->saveSupplier(kShop, seeded.toMap());
    ASSERT_TRUE(machine->runUntil([&] { return machine->queue->size() == 0; }));

    // With both offline, the edit and the payment are made without knowing of each other.
    machine->setOnline(false);
    other.machine.setOnline(false);
    Supplier edited = seeded;
    edited.phoneNumber = u"7709998877"_s;
    run(suppliers->updateSupplier(kShop, edited));
    // Each till has its own drawer and local store, so B needs a session of its own before it can
    // pay.
    drive(other.cash.openSession(kShop, kShop, 0), clock);
    drive(onB->recordPayment(u"نقد"_s, kShop, u"s1"_s, 300), clock);

    // Each till lists its suppliers once it is back online, and syncs.
    QObject context;
    other.machine.setOnline(true);
    const auto streamB = onB->streamSuppliers(kShop);
    // The callback does nothing; what matters is the listening, which lets changes from the cloud
    // reach this till's local store.
    DeltaSubscription b = streamB->listen(&context, [](const QList<Supplier> &) {});
    // B sends first, so the payment is in the cloud before A's edit arrives. Had the edit carried
    // A's debt of 800, it would now undo the payment.
    ASSERT_TRUE(other.machine.runUntil([&] { return other.machine.queue->size() == 0; }));
    machine->setOnline(true);
    const auto streamA = suppliers->streamSuppliers(kShop);
    DeltaSubscription a = streamA->listen(&context, [](const QList<Supplier> &) {});
    ASSERT_TRUE(machine->runUntil([&] { return machine->queue->size() == 0; }));
    // A till agrees when it has both the new phone number from A and the debt 800 - 300 = 500 from
    // B. The small tolerance allows for rounding in doubles.
    const auto agreed = [&](LocalStorageService &local) {
        const Supplier s = Supplier::fromMap(*local.getSupplier(kShop, u"s1"_s), u"s1"_s);
        return s.phoneNumber == u"7709998877"_s && std::abs(s.debtInPrimaryCurrency - 500) < 1e-9;
    };
    // Polled, because an empty queue shows just that a till has sent its changes and not that it
    // has received the other's.
    EXPECT_TRUE(machine->runUntil([&] { return agreed(*machine->local) && agreed(*other.machine.local); }));

    const QVariantMap doc = *cloudDoc(u"suppliers"_s, u"s1"_s);
    EXPECT_EQ(doc.value(u"phoneNumber"_s).toString(), u"7709998877"_s);
    // The payment was sent as an increment and the edit without the account, so the cloud ends
    // with a debt of 500 and 300 paid, next to the new phone number.
    EXPECT_DOUBLE_EQ(doc.value(u"debtInPrimaryCurrency"_s).toDouble(), 500);
    EXPECT_DOUBLE_EQ(doc.value(u"totalPaidInPrimaryCurrency"_s).toDouble(), 300);
}

} // namespace
} // namespace norvale::test
