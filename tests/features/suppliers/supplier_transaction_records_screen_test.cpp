// A supplier's drawer records driven with QTest on the offscreen platform: which movements are
// the supplier's, the cards' texts, a payment made here on top of the list, the dialog's amounts,
// the debounced reload on the fake clock and what it applies, the error view and its retry, and
// the debt's colour.

#include "features/suppliers/supplier_screens_machine.h"

#include "core/config/cloud_providers.h"
#include "core/services/local_storage_service.h"
#include "core/storage/secure_key_store.h"
#include "core/sync/sync_components.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/cash_drawer/data/cash_movement_repository.h"
#include "core/storage/box_store.h"
#include "features/suppliers/application/supplier_account_rules.h"
#include "features/suppliers/presentation/supplier_payment_dialogs.h"
#include "features/suppliers/presentation/supplier_transaction_records_screen.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <random>
#include <vector>

namespace norvale::test {
namespace {

// Opens the records screen on a given supplier and fills the cash journal behind it. Lists are
// compared by their ids, which checks the choice of movements and their order at once.
class SupplierTransactionRecordsScreenTest : public SupplierScreensMachine {
protected:
    SupplierTransactionRecordsScreen *open(const Supplier &shown, QSize size = {1280, 800})
    {
        SupplierScreensServices s = services();
        // The services and the supplier are captured by value, so the function that builds the
        // page does not depend on locals of this method.
        return show<SupplierTransactionRecordsScreen>(
            [s, shown](QWidget *p) { return new SupplierTransactionRecordsScreen(s, shown, p); }, size);
    }
    // The related id and the reason are free to choose because they decide whose movement it is. A
    // later call with the same id replaces the stored movement, which the reload test uses to
    // change one.
    CashMovement storeMovement(const QString &id, std::optional<QString> related, QString reason, double iqd,
                               qint64 minutesAgo, CashMovementType type = CashMovementType::other)
    {
        CashMovement m;
        m.id = id;
        m.shopId = ownerUid;
        // A session id that is no real session, so these older movements can't be mistaken for
        // ones paid in a session opened by the test.
        m.sessionId = u"old"_s;
        m.employeeId = ownerUid;
        m.type = type;
        m.amountIqd = iqd;
        m.amountInPrimaryCurrency = iqd;
        m.reason = std::move(reason);
        m.relatedDocumentId = std::move(related);
        m.createdAt = Timestamp::fromMillis(clock.now().toMillis() - minutesAgo * 60'000);
        container().read(cashMovementRepositoryProvider)->saveCashMovement(m);
        return m;
    }
    static QStringList idsOf(const QList<CashMovement> &movements)
    {
        QStringList ids;
        for (const CashMovement &m : movements)
            ids.append(m.id.value_or(QString()));
        // The order is kept, and a movement without an id gives an empty text, so the list stays
        // as long as the input.
        return ids;
    }
    QStringList shownIds(SupplierTransactionRecordsScreen *screen) { return idsOf(screen->shownMovements()); }
};

TEST_F(SupplierTransactionRecordsScreenTest, OnlyTheSuppliersMovementsAndAPaymentMadeHereComesFirst)
{
    const Supplier ali = saveSupplier(u"s1"_s, u"Ali"_s, 5000, u"07701112233"_s);
    // One name begins with the other on purpose: a match on "Ali" alone would also take the
    // movements of "Ali Baba".
    saveSupplier(u"s2"_s, u"Ali Baba"_s, 100);
    // One movement for each way to belong or not: m1 is his by the related id, and m2 by its
    // payment reason although it is related to an order. The next one only mentions his name, and
    // m4 is another supplier's.
    storeMovement(u"m1"_s, u"s1"_s, u"دفعة للمورد: Ali - قديمة"_s, 1000, 60, CashMovementType::purchasePayment);
    storeMovement(u"m2"_s, u"o9"_s, u"دفعة للمورد: Ali - عن طلب"_s, 700, 50);
    storeMovement(u"m3"_s, std::nullopt, u"شراء كراتين من Ali"_s, 300, 40);
    storeMovement(u"m4"_s, u"s2"_s, u"دفعة للمورد: Ali Baba - x"_s, 400, 30, CashMovementType::purchasePayment);
    // With a session already open, the payment goes through without the prompt for opening one.
    openSession();
    SupplierTransactionRecordsScreen *screen = open(ali);
    ASSERT_TRUE(waitFor([&] { return screen->bodyState() == u"list"_s; }));
    // Newest first: m2 is 50 minutes old and m1 is 60.
    EXPECT_EQ(shownIds(screen), (QStringList{u"m2"_s, u"m1"_s}));
    EXPECT_EQ(screen->debtLabel()->property("debtColour").toString(), QColor(0xC62828).name());

    QTest::mouseClick(screen->addPaymentButton(), Qt::LeftButton);
    auto *dialog = waitForTop<SupplierPaymentDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->methodBox()->count(), 1) << "only cash leaves the drawer";
    // The spaces around the number are typed on purpose. The amount is still read as 2500.
    typeInto(dialog->amountField(), u" 2500 "_s);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // The two older movements and the new one. The list has to grow without the page being opened
    // again.
    ASSERT_TRUE(waitFor([&] { return screen->shownMovements().size() == 3; }));
    const CashMovement top = screen->shownMovements().first();
    EXPECT_EQ(SupplierTransactionRecordsScreen::cardTitle(top), u"دفعة مورد"_s);
    // The card writes the amount without grouping, while the debt label further down groups its
    // digits: 2500 here and 2,500 there.
    EXPECT_EQ(SupplierTransactionRecordsScreen::cardAmount(top), u"2500 د.ع"_s);
    // The reason is the supplier's payment prefix followed by a default text, since no note was
    // entered. The prefix is also what ties a movement to him by its name.
    EXPECT_EQ(top.reason, u"دفعة للمورد: Ali - دفعة للمورد Ali"_s);
    ASSERT_TRUE(waitFor([&] { return toast() == u"✅ انتسجّلت الدفعة: 2500 د.ع"_s; }));
    // 5000 owed less 2500 paid. The screen has to take up the new debt and not keep the record it
    // was opened with.
    ASSERT_TRUE(waitFor([&] { return screen->currentSupplier().debtInPrimaryCurrency == 2500; }));
    EXPECT_EQ(screen->debtLabel()->text(), u"2,500 د.ع"_s);
    settle();
    shoot(window.get(), u"records"_s);
    ScreenWalker::Options options;
    // The name is stored data in Latin letters, so the walk over the screen's texts is told to
    // accept it.
    options.allowedTokens.insert(u"Ali"_s);
    for (const ScreenFault &fault : ScreenWalker(options).walk(window.get(), u"supplier records"_s))
        ADD_FAILURE() << fault.describe().toStdString();
}

TEST_F(SupplierTransactionRecordsScreenTest, TheCardsTextsAndTheDebtsColour)
{
    CashMovement dollars;
    // No dinars: the card falls back to the dollar amount with two decimals, even when that is
    // zero as well.
    dollars.amountIqd = 0;
    EXPECT_EQ(SupplierTransactionRecordsScreen::cardAmount(dollars), u"0.00 $"_s);
    dollars.amountUsd = 12.5;
    EXPECT_EQ(SupplierTransactionRecordsScreen::cardAmount(dollars), u"12.50 $"_s);
    dollars.type = CashMovementType::other;
    EXPECT_EQ(SupplierTransactionRecordsScreen::cardTitle(dollars), u"معاملة مورد"_s);
    // 22:30 UTC on 5 March 2025 is 01:30 on the 6th in Baghdad.
    dollars.createdAt = Timestamp::fromMillis(QDateTime(QDate(2025, 3, 5), QTime(22, 30), Qt::UTC).toMSecsSinceEpoch());
    EXPECT_EQ(SupplierTransactionRecordsScreen::cardTime(dollars), u"06/03/2025 - 01:30"_s);

    // The other side of the colour rule: a debt of 0 gets the green, where the 5000 of the test
    // before got the red.
    SupplierTransactionRecordsScreen *screen = open(saveSupplier(u"s1"_s, u"شركة الرافدين"_s, 0));
    EXPECT_EQ(screen->debtLabel()->property("debtColour").toString(), QColor(0x2E7D32).name());
    ASSERT_TRUE(waitFor([&] { return screen->bodyState() == u"empty"_s; }));
    shoot(window.get(), u"records_empty"_s);
}

TEST_F(SupplierTransactionRecordsScreenTest, TheDialogAcceptsPlainPositiveAmountsOnly)
{
    SupplierTransactionRecordsScreen *screen = open(saveSupplier(u"s1"_s, u"شركة الرافدين"_s, 5000));
    QTest::mouseClick(screen->addPaymentButton(), Qt::LeftButton);
    auto *dialog = waitForTop<SupplierPaymentDialog>();
    ASSERT_NE(dialog, nullptr);
    // Amounts with a grouping comma, Arabic digits, zero and negative numbers are all called
    // invalid. An empty field and one with only spaces have their own message.
    const struct {
        QString text;
        QString error;
    } rows[] = {{u"2,500"_s, SupplierPaymentDialog::kInvalid}, {u"٢٥٠٠"_s, SupplierPaymentDialog::kInvalid},
                {u"0"_s, SupplierPaymentDialog::kInvalid},     {u"-5"_s, SupplierPaymentDialog::kInvalid},
                {u""_s, SupplierPaymentDialog::kBlank},        {u"   "_s, SupplierPaymentDialog::kBlank}};
    // A refused amount leaves the dialog open, so one dialog serves all the rows, and each row
    // replaces the text of the one before.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        dialog->amountField()->setText(row.text);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        EXPECT_EQ(dialog->errorText(), row.error);
        EXPECT_TRUE(dialog->isVisible());
    }
    shoot(dialog, u"records_payment_dialog"_s);
    dialog->reject();
    settle(50);
    // Neither the refused amounts nor closing the dialog may leave a payment behind.
    EXPECT_TRUE(supplierPayments().isEmpty());
}

TEST_F(SupplierTransactionRecordsScreenTest, TenChangesWithin100MsMakeOneReload150MsAfterTheLast)
{
    saveSupplier(u"s1"_s, u"Ali"_s, 0);
    // The feed gets a clock of its own that moves only by the calls below, so its waiting time can
    // be measured to the millisecond.
    FakeClock quiet;
    auto movements = container().read(cashMovementRepositoryProvider);
    SupplierTransactionsFeed feed(movements, machine.local.get(), quiet, {ownerUid, u"s1"_s, u"Ali"_s});
    // The first read is done in the constructor: it is counted before any event is processed, and
    // the empty list is already there.
    EXPECT_EQ(feed.loadCount(), 1);
    ASSERT_TRUE(feed.movements().has_value());
    EXPECT_TRUE(feed.movements()->isEmpty());
    // The changes fall at 0, 10 and so on up to 90 ms. The clock is not moved after the tenth, so
    // it stands exactly at the last change when the measuring begins.
    for (int i = 0; i < 10; ++i) {
        storeMovement(u"m"_s + QString::number(i), u"s1"_s, u"x"_s, 100, 0);
        // Lets the feed hear of the change before the clock moves on. Otherwise the waiting time
        // would not start at the moment of that change.
        QCoreApplication::processEvents();
        if (i < 9)
            quiet.advance(std::chrono::milliseconds(10));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(feed.loadCount(), 1);
    // This is 239 ms after the first change and 149 after the last one. A wait counted from the
    // first change would have reloaded by now.
    quiet.advance(std::chrono::milliseconds(149));
    QCoreApplication::processEvents();
    EXPECT_EQ(feed.loadCount(), 1) << "149 ms after the last change";
    // The total is now 151 ms, just past the 150 ms wait.
    quiet.advance(std::chrono::milliseconds(2));
    QCoreApplication::processEvents();
    EXPECT_EQ(feed.loadCount(), 2);
    // The single reload takes in all ten changes, not only the last one.
    EXPECT_EQ(feed.movements()->size(), 10);
}

TEST_F(SupplierTransactionRecordsScreenTest, AReloadAppliesWhatChangedAsAWholeReadWouldShowIt)
{
    saveSupplier(u"s1"_s, u"Ali"_s, 0);
    FakeClock quiet;
    auto movements = container().read(cashMovementRepositoryProvider);
    storeMovement(u"m1"_s, u"s1"_s, u"x"_s, 100, 50);
    storeMovement(u"m2"_s, u"o9"_s, u"دفعة للمورد: Ali - عن طلب"_s, 200, 40);
    // In the store from the beginning but not his: it has another related id and a reason without
    // his prefix. A later step rewrites it so that it becomes his.
    storeMovement(u"m3"_s, u"o8"_s, u"بيع"_s, 300, 30);
    storeMovement(u"m4"_s, u"s1"_s, u"y"_s, 400, 20);
    SupplierTransactionsFeed feed(movements, machine.local.get(), quiet, {ownerUid, u"s1"_s, u"Ali"_s});
    ASSERT_TRUE(feed.movements().has_value());
    // Sorted by age: m4 is 20 minutes old, m2 is 40 and m1 is 50.
    EXPECT_EQ(idsOf(*feed.movements()), (QStringList{u"m4"_s, u"m2"_s, u"m1"_s}));

    // The steps build on each other, and shown is the whole list after the step. For example, m5
    // at 35 minutes goes between m4 at 20 and m2 at 40, and then m3 at 30 goes between m4 and m5.
    const struct {
        const char *name;
        std::function<void()> change;
        QStringList shown;
    } steps[] = {
        {"a movement related to him placed by its time",
         [&] { storeMovement(u"m5"_s, u"s1"_s, u"z"_s, 500, 35); },
         {u"m4"_s, u"m5"_s, u"m2"_s, u"m1"_s}},
        {"another's movement now named by his payment reason",
         [&] { storeMovement(u"m3"_s, u"o8"_s, u"دفعة للمورد: Ali - تصحيح"_s, 300, 30); },
         {u"m4"_s, u"m3"_s, u"m5"_s, u"m2"_s, u"m1"_s}},
        {"his movement related elsewhere now",
         [&] { storeMovement(u"m1"_s, u"o7"_s, u"x"_s, 100, 50); },
         {u"m4"_s, u"m3"_s, u"m5"_s, u"m2"_s}},
        {"a deletion", [&] { machine.local->box(CashMovementRepository::kBox)->remove(u"m4"_s); },
         {u"m3"_s, u"m5"_s, u"m2"_s}},
        {"another shop's movement with his id",
         [&] {
             // Written straight to the box because storeMovement() always uses the owner's shop.
             // The id matches the supplier, so only the shop can keep this movement out of the
             // list.
             CashMovement other;
             other.id = u"m6"_s;
             other.shopId = u"another-shop"_s;
             other.sessionId = u"old"_s;
             other.employeeId = ownerUid;
             other.relatedDocumentId = u"s1"_s;
             other.createdAt = clock.now();
             machine.local->box(CashMovementRepository::kBox)->put(u"m6"_s, other.toMap());
         },
         {u"m3"_s, u"m5"_s, u"m2"_s}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        const int loads = feed.loadCount();
        step.change();
        // The order matters: the feed first hears of the change, then the clock passes the waiting
        // time, and then the events that follow from it are delivered.
        QCoreApplication::processEvents();
        quiet.advance(SupplierTransactionsFeed::kDebounce + std::chrono::milliseconds(1));
        QCoreApplication::processEvents();
        // Exactly one reload for each step, also for the last one, where the shown list stays as
        // it was.
        EXPECT_EQ(feed.loadCount(), loads + 1);
        ASSERT_TRUE(feed.movements().has_value());
        EXPECT_EQ(idsOf(*feed.movements()), step.shown);
        // What a page opened now would read.
        EXPECT_EQ(idsOf(SupplierTransactionsFeed::load(*movements, feed.key())), step.shown);
    }
}

// The supplier's movements read after a start (the journal's entries undecoded, the most passed
// over by their bytes), and with some of them decoded, are those a plain walk over every stored
// movement finds, newest first. Ids that are parts of others ("s1", "s10", "s1x"), his id in
// another field, his payment reason inside another text, another supplier's reason that starts
// like his, other shops, Arabic names and an entry that is no movement are among them.
TEST_F(SupplierTransactionRecordsScreenTest, AFirstReadAfterAStartFindsWhatAPlainWalkOverTheJournalFinds)
{
    const QStringList related{u"s1"_s, u"s10"_s, u"s1x"_s, u"ف1"_s, u"o9"_s, u""_s};
    const QStringList names{u"Ali"_s, u"Ali Baba"_s, u"شركة الرافدين"_s, u"شركة الرافدين للتجارة"_s};
    // The seed is fixed, so every run gets the same journal and a failure can be repeated. The
    // generator's output is set by the C++ standard, and the plain remainder keeps it that way,
    // which the library's distributions would not.
    std::mt19937 random(1812);
    const auto pick = [&random](const QStringList &from) { return from.at(int(random() % from.size())); };
    const std::shared_ptr<Box> box = machine.local->box(CashMovementRepository::kBox);
    QMap<QString, QVariant> entries;
    for (int i = 0; i < 600; ++i) {
        CashMovement m;
        m.id = u"m"_s + QString::number(i);
        // Every ninth movement, from 0 to 594, belongs to the other shop: 67 of the 600.
        m.shopId = i % 9 == 0 ? u"another-shop"_s : ownerUid;
        m.sessionId = i % 5 == 0 ? pick(related) : u"session"_s;  // his id as a session's
        m.employeeId = ownerUid;
        m.type = i % 2 ? CashMovementType::purchasePayment : CashMovementType::other;
        m.amountIqd = m.amountInPrimaryCurrency = 100 + i;
        // Four outcomes: a real payment reason, the same reason not at the start of the text, the
        // bare name, and no reason at all. Only the first can tie a movement to a supplier by its
        // reason.
        switch (random() % 4) {
        case 0: m.reason = supplierPaymentReasonPrefix(pick(names)) + u"دفعة"_s; break;
        case 1: m.reason = u"قبل "_s + supplierPaymentReasonPrefix(pick(names)); break;  // not at its start
        case 2: m.reason = pick(names); break;
        default: break;
        }
        // About two thirds get a related id, which may be the empty one. The others are left
        // without any.
        if (random() % 3)
            m.relatedDocumentId = pick(related);
        // Few times, so that equal times are told apart by the key.
        m.createdAt = Timestamp::fromMillis(clock.now().toMillis() - qint64(random() % 40) * 60'000);
        // With only 40 different minutes for 600 movements, equal times are certain, so the order
        // among equals is really put to the test.
        entries.insert(*m.id, m.toMap());
    }
    // Its value is a text and not a map, and that text is the very id searched for, so a search by
    // bytes finds it and still has to reject it.
    entries.insert(u"no-movement"_s, u"s1"_s);
    box->putAll(entries);

    // The yardstick: decodes every entry and applies the rule directly, with no shortcuts. It asks
    // for the box by name each time, because the loop below closes and reopens it.
    const auto plainWalk = [&](const SupplierTransactionsFeed::Key &key) {
        std::vector<CashMovement> all;
        const std::shared_ptr<Box> open = machine.local->box(CashMovementRepository::kBox);
        for (const QString &entry : open->keys()) {
            const QVariant stored = open->get(entry);
            if (stored.typeId() != QMetaType::QVariantMap)
                continue;
            const CashMovement m = CashMovement::fromMap(stored.toMap(), entry, clock);
            if (m.shopId == key.shopId && isSupplierMovement(m, key.supplierId, key.supplierName))
                all.push_back(m);
        }
        std::sort(all.begin(), all.end(), [](const CashMovement &a, const CashMovement &b) {
            // Newest first, and for equal times the greater id first. Ids compare as text, so "m9"
            // comes before "m10".
            return a.createdAt != b.createdAt ? b.createdAt < a.createdAt : *b.id < *a.id;
        });
        QList<CashMovement> list(all.begin(), all.end());
        return list;
    };
    // The keys pick out the close pairs: "s1" and "s10", "Ali" and "Ali Baba", the shorter and the
    // longer Arabic name. One has no name, and one asks from the other shop's side.
    const SupplierTransactionsFeed::Key keys[] = {{ownerUid, u"s1"_s, u"Ali"_s},
                                                  {ownerUid, u"s10"_s, u"Ali Baba"_s},
                                                  {ownerUid, u"s1"_s, u""_s},
                                                  {ownerUid, u"ف1"_s, u"شركة الرافدين"_s},
                                                  {u"another-shop"_s, u"s1x"_s, u"شركة الرافدين للتجارة"_s}};
    auto movements = container().read(cashMovementRepositoryProvider);
    for (const char *state : {"as after a start", "some decoded"}) {
        SCOPED_TRACE(state);
        // Closing the box drops what is already decoded, so each round starts from stored bytes.
        // This also clears what the plain walk of the round before has decoded.
        machine.local->store()->closeBox(CashMovementRepository::kBox);
        const std::shared_ptr<Box> reopened = machine.local->box(CashMovementRepository::kBox);
        if (QByteArrayView(state) == "some decoded") {
            // Every third entry is fetched, 200 of the 600, only for its side effect: those are
            // decoded now, and the others are not.
            for (int i = 0; i < 600; i += 3)
                (void)reopened->get(u"m"_s + QString::number(i));
        }
        // All keys are read before the first plain walk, since that walk fetches every entry and
        // would leave none undecoded for the reads that are being tested.
        QList<QList<CashMovement>> read;
        for (const auto &key : keys)
            read.append(SupplierTransactionsFeed::load(*movements, key));
        for (qsizetype k = 0; k < qsizetype(std::size(keys)); ++k) {
            SCOPED_TRACE(keys[k].supplierId.toStdString() + " " + keys[k].supplierName.toStdString());
            const QList<CashMovement> expected = plainWalk(keys[k]);
            // Two empty lists would be equal and prove nothing, so each key must have movements.
            EXPECT_FALSE(expected.isEmpty());
            EXPECT_EQ(idsOf(read[k]), idsOf(expected));
            // The loop below indexes both lists by one counter, so a difference in length has to
            // stop the test here.
            ASSERT_EQ(read[k].size(), expected.size());
            // Matching ids are not enough: every field of the movements must agree too.
            for (qsizetype i = 0; i < expected.size(); ++i)
                EXPECT_EQ(read[k][i].toMap(), expected[i].toMap()) << expected[i].id->toStdString();
        }
    }
}

TEST_F(SupplierTransactionRecordsScreenTest, AFirstReadThatFailsShowsTheErrorViewAndItsRetryReadsAgain)
{
    const Supplier ali = saveSupplier(u"s1"_s, u"شركة الرافدين"_s, 0);
    // The movements of a store not open yet: every read of them fails.
    QTemporaryDir dir;
    // Only constructed here and not initialized, which is what makes the reads fail. The test
    // initializes this same object later to let a retry succeed.
    LocalStorageService closed(LocalStorageService::Options{
        dir.filePath(u"hive"_s), std::make_shared<FileKeyStore>(dir.filePath(u"keys.json"_s)), &clock});
    auto movements = std::make_shared<CashMovementRepository>(
        *container().read(firestoreProvider), closed, *container().read(syncServiceProvider),
        *container().read(syncQueueProvider), *container().read(unifiedArabicIdGeneratorProvider));
    SupplierScreensServices s = services();
    // Only the movements come from the closed store. The other services stay the usual ones, so
    // the error can have no other cause.
    s.movements = movements;
    // Shown at a width of 390, where the error text and the retry button have little room.
    auto *screen = show<SupplierTransactionRecordsScreen>(
        [s, ali](QWidget *p) { return new SupplierTransactionRecordsScreen(s, ali, p); }, QSize(390, 800));
    ASSERT_TRUE(waitFor([&] { return screen->bodyState() == u"error"_s; }));
    EXPECT_EQ(screen->findChild<QLabel *>(u"supplierRecordsErrorText"_s)->text(),
              SupplierTransactionRecordsScreen::kFailed)
        << "the store's English message is not for the owner";
    ASSERT_NE(screen->retryButton(), nullptr);
    EXPECT_TRUE(screen->retryButton()->isVisible());
    settle();
    shoot(window.get(), u"records_error_390"_s);
    for (const ScreenFault &fault : ScreenWalker().walk(window.get(), u"supplier records error"_s))
        ADD_FAILURE() << fault.describe().toStdString();

    const int loads = screen->feed()->loadCount();
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    // Checked right after the click without a wait: the read is done within the click, and a read
    // that fails is counted too.
    EXPECT_EQ(screen->feed()->loadCount(), loads + 1);
    EXPECT_EQ(screen->bodyState(), u"error"_s) << "still not open";

    // The qualified name picks the function that waits for a task. The plain waitFor used
    // elsewhere in these tests takes a condition.
    norvale::waitFor(closed.initialize());
    CashMovement paid;
    paid.id = u"m1"_s;
    paid.shopId = ownerUid;
    paid.sessionId = u"old"_s;
    paid.employeeId = ownerUid;
    paid.type = CashMovementType::purchasePayment;
    paid.amountIqd = 1500;
    paid.relatedDocumentId = u"s1"_s;
    paid.createdAt = clock.now();
    // Put straight into the box that has just become available. The screen still holds the same
    // repository over this storage, so it needs no rebuilding to see the movement.
    closed.box(CashMovementRepository::kBox)->put(u"m1"_s, paid.toMap());
    // The second retry is the one that succeeds: the error view must give way to the list, and the
    // button must still work after a retry that failed.
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->bodyState() == u"list"_s; }));
    EXPECT_EQ(shownIds(screen), QStringList{u"m1"_s});
}

} // namespace
} // namespace norvale::test
