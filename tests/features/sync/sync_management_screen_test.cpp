/*
 * Drives the sync management screen with simulated mouse clicks and checks what it then shows
 * against what the queue, the dead letters and the saga failures hold. Each widget test seeds the
 * fixture's stores, opens the screen over them, presses buttons and reads back cards, badges and
 * the toast. The screen reads the same boxes as the engine but through sources that can be made to
 * fail, so failed loads and failed actions can be tested without harming the seeded data. Changes
 * made directly in the stores after opening show only once the screen reloads. Two table tests
 * call the static formatting and parsing functions without building a screen.
 */
#include "features/sync/presentation/dead_letter_delete_dialog.h"
#include "features/sync/presentation/sync_management_screen.h"
#include "features/sync/presentation/sync_record_card.h"

#include "core/sync/sync_test_fixture.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/elided_label.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <set>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

// Builds an update for shop1 and leaves the retry fields at their defaults; tests that need others
// set them through updateRetryState. An empty data map counts as no data and is replaced by a
// one-field payload, so a record with truly empty data cannot be made here.
SyncTransaction record(const QString &id, const QString &collection, qint64 timestamp, QVariantMap data = {})
{
    SyncTransaction t;
    t.id = id;
    t.operationName = u"update"_s;
    t.operation = SyncOperation::update;
    t.collection = collection;
    t.shopId = u"shop1"_s;
    t.data = data.isEmpty() ? QVariantMap{{u"name"_s, u"شاي"_s}} : data;
    t.timestamp = timestamp;
    return t;
}

// The screen over the engine of a fixture, shown as its own window the way the tests look at it.
struct ScreenHarness {
    // Pass false for a fixture with nobody signed in. The clock is pinned so that times taken from
    // it, such as when a dead letter was moved, come out as fixed text.
    explicit ScreenHarness(bool signedIn = true) : fx(signedIn)
    {
        fx.clock.setNow(Timestamp::fromMillis(1'741'154'820'000));  // 5/3/2025 9:07 in Iraq time
    }

    // Creates the screen, which is null until this runs; cards(), label() and toast() dereference
    // it, so they may be called only afterwards. Records that the first load should show must be
    // seeded before this call. The clock is set before show(), so times taken once the window is
    // up already come from the fixture.
    void open()
    {
        screen = std::make_unique<SyncManagementScreen>(*fx.engine, screenQueue, screenStore);
        screen->setClock(&fx.clock);
        screen->resize(520, 900);
        screen->show();
        fx.settle();
    }

    // Searches the whole widget tree by object name on every call and keeps nothing. Tests call it
    // again after an action instead of reusing a card pointer, because a reload may have replaced
    // the cards. Ask for QWidget when the named widget is not a SyncRecordCard, as with the
    // empty-state cards.
    template<typename T = SyncRecordCard>
    QList<T *> cards(const QString &name) const
    {
        QList<T *> found;
        for (T *card : screen->findChildren<T *>(name))
            found.append(card);
        return found;
    }
    // A missing label comes back as a marker text holding its name, so a comparison fails with a
    // readable message where a null pointer would crash the run.
    QString label(const QString &name) const
    {
        auto *l = screen->findChild<QLabel *>(name);
        return l ? l->text() : u"<missing %1>"_s.arg(name);
    }
    // Gives an empty string when there is no toast or it is no longer showing, so an old message
    // cannot satisfy a check.
    QString toast() const
    {
        AppToast *t = AppToast::of(screen.get());
        return t && t->isShowing() ? t->message() : QString();
    }
    // Looks only inside the given card, since every card of a kind carries buttons with the same
    // names. Returns null when the card has no such button.
    QPushButton *button(QWidget *card, const QString &name) const { return card->findChild<QPushButton *>(name); }

    // The next read of each box fails this many times, as a failing disk would.
    static std::function<std::shared_ptr<Box>()> faulty(std::shared_ptr<Box> &box, int &faults)
    {
        // Both captures are references: a test can raise the counter long after the queue or store
        // was built, and the box is looked up again on each read. With faults = 1 the first read
        // gets null and drops the counter to 0, and the second gets the box.
        return [&box, &faults]() -> std::shared_ptr<Box> {
            if (faults > 0) {
                --faults;
                return nullptr;
            }
            return box;
        };
    }

    // Declared first so that it is built before, and destroyed after, the members below that refer
    // to its boxes, clock and queue.
    test::SyncFixture fx;
    // These counters stand before the queue and the store whose sources refer to them, so they
    // outlive both. A test sets one to 1 to make exactly the next read of that box fail.
    int queueFaults = 0;
    int deadFaults = 0;
    int sagaFaults = 0;
    // What the screen reads and changes: the engine's own boxes, through sources that can fail.
    SyncQueue screenQueue{faulty(fx.queueBox, queueFaults), fx.clock};
    // Only the dead letter and saga boxes go through faulty sources. The store is given the
    // engine's own queue, not screenQueue, so queueFaults touches the screen's reading of the
    // queue but not a requeue made by this store.
    DeadLetterStore screenStore{fx.store, faulty(fx.deadBox, deadFaults), faulty(fx.sagaBox, sagaFaults), fx.queue,
                                fx.clock};
    // Declared last so that it is destroyed first, while the engine, queue and store it was given
    // still exist.
    std::unique_ptr<SyncManagementScreen> screen;
};

} // namespace

// Seeded queue, dead letters and saga failures all appear, in their order, with their counts.
TEST(SyncManagementScreenTest, ShowsSeededPendingRecordsDeadLettersAndSagaFailures)
{
    ScreenHarness h;
    SyncTransaction older = record(u"p1"_s, u"products"_s, 1'000, {{u"name"_s, u"a"_s}});
    SyncTransaction newer = record(u"p2"_s, u"clients"_s, 2'000);
    h.fx.queue.add(older);
    h.fx.queue.add(newer);
    // The next attempt lies 60 000 ms after the harness clock, so 9:07 becomes the 9:08 expected
    // on the card below. The other record gets no retry time and must show a dash instead.
    h.fx.queue.updateRetryState(older, {.retryCount = 3, .nextRetryAt = 1'741'154'880'000, .lastFailureReason = u"unavailable"_s});
    SyncTransaction failed = record(u"d1"_s, u"sales"_s, 500);
    // The record is queued first and then moved, as a real failure would be. Moving takes it out
    // of the queue, which is why two pending cards are expected below and not three.
    h.fx.queue.add(failed);
    h.fx.deadLetters.moveToDeadLetters(failed, DeadLetterStore::kRetriesExhausted);
    // No productId is given, so the product line of the card must fall back to a dash.
    h.fx.deadLetters.saveSagaDeadLetter({{u"type"_s, u"stock_restore"_s}, {u"saleId"_s, u"s9"_s}, {u"shopId"_s, u"shop1"_s}});
    // The cloud never answers, so a pass started meanwhile leaves the seeded queue as it is.
    h.fx.writer.fallback = [](const QList<SyncTransaction> &) { return WriteOutcome::noAnswer(u"unavailable"_s); };
    h.open();

    const auto pending = h.cards(u"pendingCard"_s);
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending[0]->property("recordId").toString(), u"p1"_s);  // in queue order
    EXPECT_EQ(pending[0]->title(), u"update"_s);
    EXPECT_EQ(pending[0]->subtitleLines(),
              (QStringList{u"المجموعة: products"_s, u"المحاولات: 3"_s, u"وقت الإضافة: 1/1/1970 3:00"_s,
                           u"الوقت القادم للمحاولة: 5/3/2025 9:08"_s}));
    EXPECT_EQ(pending[1]->subtitleLines().last(), u"الوقت القادم للمحاولة: —"_s);
    EXPECT_EQ(h.label(u"pendingCountBadge"_s), u"2"_s);
    // A badge is orange while it counts something and green at zero; the empty-state test checks
    // the green side.
    EXPECT_EQ(h.screen->findChild<QLabel *>(u"pendingCountBadge"_s)->property("badgeColour").toString(), u"#ef6c00"_s);

    const auto dead = h.cards(u"deadLetterCard"_s);
    ASSERT_EQ(dead.size(), 1);
    EXPECT_EQ(dead[0]->subtitleLines(),
              (QStringList{u"المجموعة: sales"_s, u"السبب: "_s + DeadLetterStore::kRetriesExhausted}));
    EXPECT_FALSE(dead[0]->isExpanded());
    QTest::mouseClick(dead[0]->header(), Qt::LeftButton);
    EXPECT_TRUE(dead[0]->isExpanded());
    // The original time is the record's own timestamp, 500 ms after the epoch, which is 3:00 at
    // UTC+3. The move time comes from the harness clock.
    EXPECT_EQ(dead[0]->findChild<QLabel *>(u"detailsBox"_s)->text(),
              u"الهوية: d1\nالمتجر: shop1\nالوقت الأصلي: 1/1/1970 3:00\nوقت النقل: 5/3/2025 9:07"_s);
    EXPECT_EQ(h.label(u"deadLettersCountBadge"_s), u"1"_s);

    const auto sagas = h.cards(u"sagaCard"_s);
    ASSERT_EQ(sagas.size(), 1);
    EXPECT_EQ(sagas[0]->title(), u"stock_restore"_s);
    EXPECT_EQ(sagas[0]->subtitleLines(), (QStringList{u"البيع: s9"_s, u"المنتج: —"_s}));
    EXPECT_TRUE(h.cards<QWidget>(u"emptyCard"_s).isEmpty());
}

// With nothing seeded, each of the three sections must hold its own reassuring card, in the order
// pending, dead letters, sagas. Comparing the whole list of texts also catches a card that is
// missing, doubled or in the wrong section.
TEST(SyncManagementScreenTest, EmptyStateShowsThreeCheckCardsGreenZerosAndNoLastSync)
{
    ScreenHarness h;
    h.open();
    QStringList texts;
    for (QWidget *card : h.cards<QWidget>(u"emptyCard"_s))
        texts.append(card->findChild<QLabel *>(u"emptyText"_s)->text());
    EXPECT_EQ(texts, (QStringList{u"ما في معاملات معلّقة"_s, u"ما في معاملات فاشلة"_s,
                                  u"ما في فشل تراجع — كل عمليات البيع سليمة"_s}));
    for (const QString &badge : {u"pendingCountBadge"_s, u"deadLettersCountBadge"_s, u"sagasCountBadge"_s}) {
        auto *label = h.screen->findChild<QLabel *>(badge);
        ASSERT_NE(label, nullptr) << badge.toStdString();
        EXPECT_EQ(label->text(), u"0"_s);
        EXPECT_EQ(label->property("badgeColour").toString(), u"#2e7d32"_s);
    }
    EXPECT_EQ(h.label(u"lastSyncLine"_s), u"آخر مزامنة: —"_s);
    EXPECT_EQ(h.label(u"metricChip_queued"_s), u"● بالانتظار: 0"_s);
}

// Entries of the local store that did not open are counted where the owner looks after syncing.
TEST(SyncManagementScreenTest, ShowsHowManyDamagedEntriesWereSetAside)
{
    ScreenHarness h;
    // The source below captures this by reference, so changing the number here changes what the
    // next load reads.
    int setAside = 0;
    h.open();
    // The source is set only after open() has done its first load, so a further load is run by
    // hand to make the screen ask it.
    h.screen->setSetAsideCountSource([&setAside] { return setAside; });
    h.screen->_loadTransactions();
    // At zero the line must not exist at all; a label that was merely hidden would still be found
    // here.
    EXPECT_EQ(h.screen->findChild<QLabel *>(u"setAsideLine"_s), nullptr);

    setAside = 2;
    QTest::mouseClick(h.screen->refreshButton(), Qt::LeftButton);
    EXPECT_EQ(h.label(u"setAsideLine"_s), u"⚠️ قيم تالفة في التخزين المحلي انحفظت على جنب: 2"_s);
    EXPECT_EQ(h.screen->setAsideCount(), 2);
}

// A dead letter put back from the screen is sent by the pass that follows and leaves both lists.
TEST(SyncManagementScreenTest, RequeueThenAPassEmptiesTheDeadLetter)
{
    ScreenHarness h;
    SyncTransaction failed = record(u"d1"_s, u"sales"_s, 500);
    h.fx.queue.add(failed);
    h.fx.deadLetters.moveToDeadLetters(failed, DeadLetterStore::kRetriesExhausted);
    h.open();
    ASSERT_EQ(h.cards(u"deadLetterCard"_s).size(), 1);
    // Taken after opening, so that the check below counts only the writes made after the button
    // was pressed.
    const qsizetype writesBefore = h.fx.writer.groups.size();

    SyncRecordCard *card = h.cards(u"deadLetterCard"_s).first();
    card->setExpanded(true);
    QTest::mouseClick(h.button(card, u"retryDeadLetterButton"_s), Qt::LeftButton);
    // The click both requeues the record and starts a pass. Settling lets that pass finish, so the
    // checks see the record already sent rather than waiting in the queue.
    h.fx.settle();

    EXPECT_TRUE(h.fx.deadLetters.deadLetters().isEmpty());
    EXPECT_EQ(h.fx.queue.size(), 0);
    ASSERT_EQ(h.fx.writer.groups.size(), writesBefore + 1);
    EXPECT_EQ(h.fx.writer.groups.last().first().id, u"d1"_s);
    EXPECT_TRUE(h.cards(u"deadLetterCard"_s).isEmpty());
    EXPECT_EQ(h.label(u"deadLettersCountBadge"_s), u"0"_s);
    EXPECT_EQ(h.toast(), u"✅ انتعادة جدولة المعاملة"_s);
    EXPECT_EQ(h.label(u"metricChip_success"_s), u"● ناجحة: 1"_s);
}

// Deleting for good asks first; going back keeps the dead letter.
TEST(SyncManagementScreenTest, DeletingADeadLetterAsksFirst)
{
    ScreenHarness h;
    SyncTransaction failed = record(u"d1"_s, u"sales"_s, 500);
    h.fx.queue.add(failed);
    h.fx.deadLetters.moveToDeadLetters(failed, DeadLetterStore::kRetriesExhausted);
    h.open();

    // Opens the confirmation from a freshly looked up card, because the test runs this twice and
    // the list may have been rebuilt in between. Events are drained so the dialog can appear; the
    // result is null when none did.
    auto pressDelete = [&h] {
        SyncRecordCard *card = h.cards(u"deadLetterCard"_s).first();
        card->setExpanded(true);
        QTest::mouseClick(h.button(card, u"deleteDeadLetterButton"_s), Qt::LeftButton);
        test::drainEvents();
        return h.screen->findChild<DeadLetterDeleteDialog *>();
    };

    DeadLetterDeleteDialog *dialog = pressDelete();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(h.fx.deadLetters.deadLetters().size(), 1);  // nothing happens before the answer
    QTest::mouseClick(dialog->backButton(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(h.fx.deadLetters.deadLetters().size(), 1);
    EXPECT_EQ(h.cards(u"deadLetterCard"_s).size(), 1);

    dialog = pressDelete();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->deleteButton()->text(), u"حذف"_s);
    QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_TRUE(h.fx.deadLetters.deadLetters().isEmpty());
    EXPECT_TRUE(h.cards(u"deadLetterCard"_s).isEmpty());
    EXPECT_EQ(h.toast(), u"🗑️ انمسح المعاملة نهائياً"_s);
    EXPECT_EQ(h.fx.queue.size(), 0);  // deleted, not requeued
}

// "Sync now" says what the pass did, never success when nothing ran.
TEST(SyncManagementScreenTest, SyncNowReportsWhatThePassDid)
{
    {
        // Each block has a harness of its own, so no toast, queued record or scripted answer
        // carries over into the next case.
        ScreenHarness h(false);
        h.open();
        QTest::mouseClick(h.screen->syncButton(), Qt::LeftButton);
        h.fx.settle();
        EXPECT_EQ(h.toast(), u"⚠️ ما صارت مزامنة — سجّل دخولك أولاً"_s);
    }
    {
        ScreenHarness h;
        h.open();
        // Presses the sync button of the metrics card rather than the one used by the other
        // blocks, so both ways of starting a pass are covered.
        QTest::mouseClick(h.screen->findChild<QPushButton *>(u"metricsSyncButton"_s), Qt::LeftButton);
        h.fx.settle();
        EXPECT_EQ(h.toast(), u"✅ ما في شي للمزامنة"_s);
    }
    {
        ScreenHarness h;
        h.open();
        // Queued after the screen opened, so it is the click below that sends it and not anything
        // started by opening.
        SyncTransaction t = record(u"p1"_s, u"products"_s, 1'000);
        h.fx.queue.add(t);
        // A write that gets no answer is told to the user as a missing connection, not as a failed
        // record, and the record stays in the queue.
        h.fx.writer.script = {WriteOutcome::noAnswer(u"unavailable"_s)};
        QTest::mouseClick(h.screen->syncButton(), Qt::LeftButton);
        h.fx.settle();
        EXPECT_EQ(h.toast(), u"⚠️ ما صارت مزامنة — ما في اتصال بالإنترنت"_s);
        EXPECT_EQ(h.cards(u"pendingCard"_s).size(), 1);  // the screen reloaded after the pass
    }
    {
        ScreenHarness h;
        h.open();
        SyncTransaction a = record(u"p1"_s, u"products"_s, 1'000);
        SyncTransaction b = record(u"p2"_s, u"products"_s, 1'001);
        h.fx.queue.add(a);
        h.fx.queue.add(b);
        // One outcome for each of the two records: the first is accepted and the second refused.
        // The toast must therefore count one sent and one failed, and a partial success must not
        // read as success.
        h.fx.writer.script = {WriteOutcome::applied(), WriteOutcome::failed(u"unavailable"_s)};
        QTest::mouseClick(h.screen->syncButton(), Qt::LeftButton);
        h.fx.settle();
        EXPECT_EQ(h.toast(), u"⚠️ انرسلت 1 وفشلت 1"_s);
    }
}

// Follows one saga failure through both of its buttons. Retry only raises its retryCount from 0 to
// 1 and keeps it listed, because the stock has to be put right by hand; resolve is what removes
// it.
TEST(SyncManagementScreenTest, SagaFailuresAreMarkedForRetryOrResolved)
{
    ScreenHarness h;
    // Carries a productId and a subtype, unlike the saga in the first test, so the card shows the
    // product and gains a third line for the subtype.
    const QString withSubtype = h.fx.deadLetters.saveSagaDeadLetter(
        {{u"type"_s, u"stock_restore"_s}, {u"saleId"_s, u"s1"_s}, {u"productId"_s, u"p1"_s}, {u"subtype"_s, u"variant"_s}});
    h.open();
    SyncRecordCard *card = h.cards(u"sagaCard"_s).first();
    EXPECT_EQ(card->subtitleLines(), (QStringList{u"البيع: s1"_s, u"المنتج: p1"_s, u"النوع: variant"_s}));

    card->setExpanded(true);
    QTest::mouseClick(h.button(card, u"retrySagaButton"_s), Qt::LeftButton);
    EXPECT_EQ(h.toast(), u"🔁 انتأشّر للمعالجة — راجع المخزون يدوياً وأكّد"_s);
    ASSERT_EQ(h.fx.deadLetters.sagaDeadLetters().size(), 1);
    EXPECT_EQ(h.fx.deadLetters.sagaDeadLetters().first().value(u"retryCount"_s).toInt(), 1);

    // The retry reloaded the list, so the card is looked up again; its details must now show the
    // raised count.
    card = h.cards(u"sagaCard"_s).first();
    card->setExpanded(true);
    EXPECT_TRUE(card->findChild<QLabel *>(u"detailsBox"_s)->text().contains(u"المحاولات: 1"_s));
    QTest::mouseClick(h.button(card, u"resolveSagaButton"_s), Qt::LeftButton);
    EXPECT_EQ(h.toast(), u"✅ انعلّم كمحلول"_s);
    EXPECT_TRUE(h.fx.deadLetters.sagaDeadLetters().isEmpty());
    EXPECT_TRUE(h.cards(u"sagaCard"_s).isEmpty());
    Q_UNUSED(withSubtype);
}

TEST(SyncManagementScreenTest, FormatsTimestampsInIraqTime)
{
    // Any whole number counts as milliseconds since the epoch, so 0 and a plain int 42 both give
    // 3:00 on 1/1/1970. A missing value and a null pointer read as "not set". Text is refused even
    // when it holds only digits, as are fractions and numbers too large for a date, which all read
    // as "not valid".
    const struct {
        QVariant value;
        QString expected;
    } cases[] = {
        {QVariant::fromValue<qint64>(0), u"1/1/1970 3:00"_s},
        {QVariant::fromValue<qint64>(1'741'154'820'000), u"5/3/2025 9:07"_s},
        {QVariant(42), u"1/1/1970 3:00"_s},
        {QVariant(), u"غير محدد"_s},
        {QVariant::fromValue(nullptr), u"غير محدد"_s},
        {QVariant(u"1741154820000"_s), u"غير صحيح"_s},
        {QVariant(1.5), u"غير صحيح"_s},
        {QVariant::fromValue<qint64>(std::numeric_limits<qint64>::max()), u"غير صحيح"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SyncManagementScreen::_formatTimestamp(c.value), c.expected) << c.value.toString().toStdString();
}

TEST(SyncManagementScreenTest, ExtractsNextRetryAtOnlyFromValidData)
{
    // Only a JSON object whose nextRetryAt is a whole number yields a time. Broken JSON, an array
    // at the top, a missing key, text in place of a number and absent data all give nullopt
    // instead of an error, and 1.5 is refused rather than cut down to 1.
    const struct {
        QVariant data;
        std::optional<qint64> expected;
    } cases[] = {
        {u"{\"nextRetryAt\":1741154880000}"_s, 1'741'154'880'000},
        {u"{\"name\":\"x\"}"_s, std::nullopt},
        {u"{not json"_s, std::nullopt},
        {u"[1,2]"_s, std::nullopt},
        {u"{\"nextRetryAt\":\"soon\"}"_s, std::nullopt},
        {u"{\"nextRetryAt\":1.5}"_s, std::nullopt},
        {u""_s, std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SyncManagementScreen::_extractNextRetryAt({{u"data"_s, c.data}}), c.expected) << c.data.toString().toStdString();
}

// Renders the seeded screen; with NORVALE_SCREENSHOT_DIR set the picture is kept for a person to
// look at.
TEST(SyncManagementScreenTest, RendersOffscreen)
{
    AppFonts::install();
    // This setting belongs to the whole application, not to this screen, so it would carry over
    // into later tests of the same process if it were left in place.
    QApplication::setLayoutDirection(Qt::RightToLeft);  // as the application runs
    ScreenHarness h;
    SyncTransaction pending = record(u"p1"_s, u"products"_s, 1'741'154'000'000);
    h.fx.queue.add(pending);
    SyncTransaction failed = record(u"d1"_s, u"sales"_s, 1'741'150'000'000);
    h.fx.queue.add(failed);
    h.fx.deadLetters.moveToDeadLetters(failed, DeadLetterStore::kRetriesExhausted);
    h.fx.deadLetters.saveSagaDeadLetter({{u"type"_s, u"stock_restore"_s}, {u"saleId"_s, u"s9"_s}, {u"qty"_s, 2}});
    h.fx.writer.fallback = [](const QList<SyncTransaction> &) { return WriteOutcome::noAnswer(u"unavailable"_s); };
    h.open();
    // One card is opened so that the picture also covers the details and buttons of an expanded
    // card.
    h.cards(u"deadLetterCard"_s).first()->setExpanded(true);
    test::drainEvents();
    const QImage shot = h.screen->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The grabbed image is measured in device pixels while the widget size is in logical ones: at
    // a ratio of 2, a screen of 520 by 900 gives a picture of 1040 by 1800.
    EXPECT_EQ(shot.size(), h.screen->size() * h.screen->devicePixelRatio());
    const QString dir = qEnvironmentVariable("NORVALE_SCREENSHOT_DIR");
    QApplication::setLayoutDirection(Qt::LeftToRight);
    if (!dir.isEmpty()) {
        EXPECT_TRUE(shot.save(QDir(dir).filePath(u"sync_management_screen.png"_s)));
    }
}

// A load that fails part way keeps every list and counter the screen showed, says so, and leaves
// the loading state; the next good load shows the store as it is.
TEST(SyncManagementScreenTest, AFailedLoadKeepsWhatWasShown)
{
    ScreenHarness h;
    SyncTransaction failed = record(u"d1"_s, u"sales"_s, 500);
    h.fx.queue.add(failed);
    h.fx.deadLetters.moveToDeadLetters(failed, DeadLetterStore::kRetriesExhausted);
    h.fx.deadLetters.saveSagaDeadLetter({{u"type"_s, u"stock_restore"_s}, {u"saleId"_s, u"s9"_s}});
    h.fx.writer.fallback = [](const QList<SyncTransaction> &) { return WriteOutcome::noAnswer(u"unavailable"_s); };
    h.open();
    ASSERT_EQ(h.cards(u"deadLetterCard"_s).size(), 1);
    // Kept for comparison after the failed load, which must not leave the counters half updated.
    const QVariantMap metricsBefore = h.screen->metrics();

    // Meanwhile the store gains a dead letter and a queued record; the dead letters still read,
    // the queue does not.
    SyncTransaction later = record(u"d2"_s, u"clients"_s, 600);
    h.fx.queue.add(later);
    h.fx.deadLetters.moveToDeadLetters(later, DeadLetterStore::kRetriesExhausted);
    SyncTransaction pending = record(u"p1"_s, u"products"_s, 700);
    h.fx.queue.add(pending);
    // Exactly one read of the queue fails, so the refresh below fails and the one at the end of
    // the test succeeds without any reset.
    h.queueFaults = 1;
    QTest::mouseClick(h.screen->refreshButton(), Qt::LeftButton);
    test::drainEvents();

    EXPECT_EQ(h.toast(), u"صار خطأ — حاول مرة ثانية"_s);
    EXPECT_FALSE(h.screen->isLoading());
    EXPECT_TRUE(h.screen->findChild<QWidget *>(u"syncContent"_s)->isVisibleTo(h.screen.get()));
    // The store now holds two dead letters and they could be read, yet the screen must still hold
    // one. A load takes effect as a whole or not at all, so lists from different moments are never
    // mixed; both the screen's data and its cards are checked.
    EXPECT_EQ(h.screen->deadLetterTransactions().size(), 1);
    EXPECT_EQ(h.cards(u"deadLetterCard"_s).size(), 1);
    EXPECT_EQ(h.label(u"deadLettersCountBadge"_s), u"1"_s);
    EXPECT_TRUE(h.cards(u"pendingCard"_s).isEmpty());
    EXPECT_EQ(h.cards(u"sagaCard"_s).size(), 1);
    EXPECT_EQ(h.screen->metrics(), metricsBefore);

    QTest::mouseClick(h.screen->refreshButton(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(h.cards(u"deadLetterCard"_s).size(), 2);
    EXPECT_EQ(h.cards(u"pendingCard"_s).size(), 1);
}

// A failed repair says so and leaves the screen as it was: no reload picks up what changed
// meanwhile, and the record stays where it was.
TEST(SyncManagementScreenTest, AFailedActionSaysSoAndDoesNotReload)
{
    // One value for each repair button on the screen. The table runs the same steps for all four
    // and only the click differs.
    enum class Action { requeue, remove, sagaRetry, sagaResolve };
    const struct {
        const char *name;
        Action action;
    } cases[] = {
        {"requeue", Action::requeue},
        {"delete", Action::remove},
        {"saga retry", Action::sagaRetry},
        {"saga resolve", Action::sagaResolve},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScreenHarness h;
        SyncTransaction failed = record(u"d1"_s, u"sales"_s, 500);
        h.fx.queue.add(failed);
        h.fx.deadLetters.moveToDeadLetters(failed, DeadLetterStore::kRetriesExhausted);
        const QString saga = h.fx.deadLetters.saveSagaDeadLetter({{u"type"_s, u"stock_restore"_s}, {u"saleId"_s, u"s9"_s}});
        h.fx.writer.fallback = [](const QList<SyncTransaction> &) { return WriteOutcome::noAnswer(u"unavailable"_s); };
        h.open();
        // The starting point for the later checks: no pending card is shown yet, so one that
        // appears after the failed action can only come from a reload.
        ASSERT_TRUE(h.cards(u"pendingCard"_s).isEmpty());
        SyncTransaction meanwhile = record(u"p1"_s, u"products"_s, 700);
        h.fx.queue.add(meanwhile);
        // A copy of the whole entry, so the comparison after the action catches a raised
        // retryCount as well as a removed entry.
        const QVariantMap sagaBefore = h.fx.deadLetters.sagaDeadLetters().value(0);

        // Decides both which card is pressed and which box fails. The fault is armed only after
        // open() has read the boxes, so the failing read falls to the action and not to the first
        // load.
        const bool onSaga = c.action == Action::sagaRetry || c.action == Action::sagaResolve;
        // value(0) gives null for an empty list, so a missing card ends the test at the assertion
        // below instead of crashing as first() would.
        SyncRecordCard *card = h.cards(onSaga ? u"sagaCard"_s : u"deadLetterCard"_s).value(0);
        ASSERT_NE(card, nullptr);
        card->setExpanded(true);
        (onSaga ? h.sagaFaults : h.deadFaults) = 1;
        switch (c.action) {
        case Action::requeue:
            QTest::mouseClick(h.button(card, u"retryDeadLetterButton"_s), Qt::LeftButton);
            break;
        // Deleting touches the store only once the dialog is confirmed, so this case needs a
        // second click. The braces are required because the case declares a variable that the
        // later case labels would otherwise jump over.
        case Action::remove: {
            QTest::mouseClick(h.button(card, u"deleteDeadLetterButton"_s), Qt::LeftButton);
            test::drainEvents();
            auto *dialog = h.screen->findChild<DeadLetterDeleteDialog *>();
            ASSERT_NE(dialog, nullptr);
            QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
            break;
        }
        case Action::sagaRetry:
            QTest::mouseClick(h.button(card, u"retrySagaButton"_s), Qt::LeftButton);
            break;
        case Action::sagaResolve:
            QTest::mouseClick(h.button(card, u"resolveSagaButton"_s), Qt::LeftButton);
            break;
        }
        h.fx.settle();

        EXPECT_EQ(h.toast(), u"صار خطأ — حاول مرة ثانية"_s);
        EXPECT_TRUE(h.screen->pendingTransactions().isEmpty());
        EXPECT_TRUE(h.cards(u"pendingCard"_s).isEmpty());
        EXPECT_EQ(h.cards(u"deadLetterCard"_s).size(), 1);
        EXPECT_EQ(h.cards(u"sagaCard"_s).size(), 1);
        EXPECT_EQ(h.fx.deadLetters.deadLetters().size(), 1);
        EXPECT_EQ(h.fx.deadLetters.sagaDeadLetters().value(0), sagaBefore);
        // A requeue that fails must not leave the record in both places: it is still a dead letter
        // and has not reached the queue.
        EXPECT_FALSE(h.fx.queue.find(u"d1"_s));
        Q_UNUSED(saga);

        // The record queued meanwhile was there to be seen by any reload.
        QTest::mouseClick(h.screen->refreshButton(), Qt::LeftButton);
        test::drainEvents();
        EXPECT_EQ(h.cards(u"pendingCard"_s).size(), 1);
    }
}

// On a narrow screen the counter chips wrap onto further lines, starting at the right, and the
// card grows to hold them; a section title that no longer fits ends in an ellipsis.
TEST(SyncManagementScreenTest, ChipsWrapAndLongTitlesAreCutOnANarrowScreen)
{
    ScreenHarness h;
    h.open();
    // The order in which the chips are laid out, from the right; the position checks below rely on
    // it.
    const QStringList keys{u"queued"_s, u"success"_s, u"failed"_s, u"processed"_s};
    const auto chips = [&h, &keys] {
        QList<QLabel *> found;
        for (const QString &key : keys)
            found.append(h.screen->findChild<QLabel *>(u"metricChip_"_s + key));
        return found;
    };
    auto *card = h.screen->findChild<QWidget *>(u"metricsCard"_s);
    auto *title = h.screen->findChild<ElidedLabel *>(u"sagasTitle"_s);
    ASSERT_NE(card, nullptr);
    ASSERT_NE(title, nullptr);

    // Wide enough for all four chips in one row and for the full section title, which gives the
    // state to compare the narrow one with.
    h.screen->resize(900, 900);
    test::drainEvents();
    QList<QLabel *> row = chips();
    for (int i = 1; i < row.size(); ++i) {
        EXPECT_EQ(row[i]->y(), row[0]->y());
        EXPECT_LT(row[i]->geometry().right(), row[i - 1]->geometry().left());  // right to left
    }
    EXPECT_GT(row[0]->geometry().right(), card->width() / 2);
    EXPECT_EQ(title->displayedText(), title->text());

    h.screen->resize(150, 900);
    test::drainEvents();
    const QList<QLabel *> wrapped = chips();
    // Chips in the same row share a y, so the number of distinct values is the number of rows.
    std::set<int> rows;
    for (QLabel *chip : wrapped) {
        rows.insert(chip->y());
        EXPECT_GE(chip->x(), 0);
        EXPECT_LE(chip->geometry().right(), chip->parentWidget()->width());
    }
    EXPECT_GT(rows.size(), 1u);
    // Every row starts at the same (right) edge as the first.
    for (QLabel *chip : wrapped) {
        // A chip begins its row when no other chip at the same y lies further to the right.
        const bool firstInRow = std::none_of(wrapped.cbegin(), wrapped.cend(), [chip](QLabel *other) {
            return other != chip && other->y() == chip->y() && other->x() > chip->x();
        });
        if (firstInRow) {
            EXPECT_EQ(chip->geometry().right(), wrapped[0]->geometry().right());
        }
    }
    // The bottom of the lowest chip. The last sync line has to start below it and still end inside
    // the card, which holds only if the card grew with the extra rows.
    int lowest = 0;
    for (QLabel *chip : wrapped)
        lowest = std::max(lowest, chip->geometry().bottom());
    auto *lastLine = h.screen->findChild<QLabel *>(u"lastSyncLine"_s);
    EXPECT_GT(lastLine->y(), lowest);
    EXPECT_LE(lastLine->geometry().bottom(), card->height());
    EXPECT_NE(title->displayedText(), title->text());
    EXPECT_TRUE(title->displayedText().endsWith(u'…'));
    // Cutting affects only what is painted; text() must keep the full title so it can come back
    // when there is room.
    EXPECT_EQ(title->text(), u"فشل التراجع في البيع (Saga)"_s);
}

// A sale left open when the application ended: its records wait for good, so the screen shows
// them with their batch and a way to discard them.
TEST(SyncManagementScreenTest, ABatchLeftOpenByThePreviousRunIsShownAndCanBeDiscarded)
{
    ScreenHarness h;
    // The batch is begun and filled but not closed, so its records are held back from sending.
    const SyncBatch batch = h.fx.engine->beginBatch(u"sale_7"_s);
    h.fx.engine->queueTransaction(SyncOperation::addSale, u"owner1"_s, u"sales"_s, u"s7"_s, {}, {.batch = batch});
    h.fx.engine->queueTransaction(SyncOperation::update, u"owner1"_s, u"products"_s, u"p1"_s, {}, {.batch = batch});
    // Stands in for a restart: the new engine takes over the same queue and dead letters but knows
    // nothing the old one kept in memory. It must be replaced before open(), which hands the
    // current engine to the screen.
    h.fx.engine = std::make_unique<SyncService>(h.fx.queue, h.fx.deadLetters, h.fx.writer, h.fx.reports, h.fx.auth,
                                                h.fx.connectivity, h.fx.clock, SyncService::Options{u"localhost"_s, 2u});
    h.open();
    const auto pending = h.cards(u"pendingCard"_s);
    ASSERT_EQ(pending.size(), 2);
    for (SyncRecordCard *card : pending)
        EXPECT_TRUE(card->subtitleLines().contains(u"الدفعة: sale_7"_s));
    ASSERT_EQ(h.cards(u"sagaCard"_s).size(), 1);
    SyncRecordCard *card = h.cards(u"sagaCard"_s).first();
    // The open batch appears among the saga failures under its own name, with the number of its
    // records in place of a product.
    EXPECT_EQ(card->subtitleLines(), (QStringList{u"البيع: sale_7"_s, u"السجلات: 2"_s}));

    card->setExpanded(true);
    QTest::mouseClick(h.button(card, u"discardBatchButton"_s), Qt::LeftButton);
    EXPECT_EQ(h.toast(), u"🗑️ انحذفت سجلات الدفعة"_s);
    EXPECT_EQ(h.fx.queue.size(), 0);
    EXPECT_TRUE(h.cards(u"pendingCard"_s).isEmpty());
    EXPECT_TRUE(h.cards(u"sagaCard"_s).isEmpty());
    EXPECT_TRUE(h.fx.writer.groups.isEmpty()) << "nothing of the abandoned sale reached the cloud";
}

// Pins the exact limit: a record whose unanswered count has reached kUnansweredBound carries the
// warning, and one a single step below does not. Both are otherwise alike, so only the count can
// make the difference.
TEST(SyncManagementScreenTest, ARecordTheCloudNeverAnswersShowsAsNotSyncing)
{
    ScreenHarness h;
    h.fx.writer.fallback = [](const QList<SyncTransaction> &) { return WriteOutcome::noAnswer(u"unavailable"_s); };
    SyncTransaction silent = record(u"p1"_s, u"products"_s, 1'000);
    SyncTransaction answered = record(u"p2"_s, u"products"_s, 1'000);
    h.fx.queue.add(silent);
    h.fx.queue.add(answered);
    h.fx.queue.updateRetryState(silent, {.unansweredCount = SyncService::kUnansweredBound});
    h.fx.queue.updateRetryState(answered, {.unansweredCount = SyncService::kUnansweredBound - 1});
    h.open();
    const auto cards = h.cards(u"pendingCard"_s);
    ASSERT_EQ(cards.size(), 2);
    const QString notSyncing = u"⚠️ ما يتزامن — السحابة ما ترد على هذي المعاملة"_s;
    for (SyncRecordCard *card : cards) {
        const bool isSilent = card->property("recordId").toString() == u"p1"_s;
        // Checks both directions at once: the warning must be on p1 and must be absent from p2.
        EXPECT_EQ(card->subtitleLines().contains(notSyncing), isSilent) << card->property("recordId").toString().toStdString();
    }
}
