/*
 * Drives the gold price screen with key and mouse events against a shop on an embedded cloud, and
 * checks what the screen shows, queues and keeps. The fixture puts the till's service, the shop
 * and the clock into a provider container, and open() builds the screen from it, so seeded boards
 * and overrides must be in place before open(). Loads and saves run asynchronously: settle() runs
 * the till until both have ended, and a check made before it sees the state in between. Tests that
 * count queued records keep the sync engine from replaying them, as replayed records leave the
 * queue.
 */
#include "gold_till.h"

#include "core/providers/clock_provider.h"
#include "features/gold/presentation/gold_calculator_view.h"
#include "features/gold/presentation/gold_price_screen.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/features/feature_gate.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/app_toast.h"
#include "support/forwarding_database.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

namespace norvale::test {
namespace {

// The order matches the expected lists in the tests, and the length has to stay four because
// texts() takes a reference to an array of exactly that size.
const int kDerived[] = {22, 21, 18, 14};

// The gold screen of the shop "owner1" on one till, opened as the drawer opens it.
class GoldPriceScreenTest : public GoldCloudFixture {
protected:
    void SetUp() override
    {
        GoldCloudFixture::SetUp();
        // The layout direction belongs to the whole application, not to one window, so TearDown()
        // has to put it back for the tests that run afterwards.
        QApplication::setLayoutDirection(Qt::RightToLeft);
        till = std::make_unique<GoldTill>(cloud, kShop);
        shop = std::make_shared<ManualShopSource>(goldShop(true));
        container.overrideWithValue<CurrentShopSource>(currentShopSourceProvider, shop);
        container.overrideWithValue(goldPriceServiceProvider, till->service);
        // The aliasing constructor with an empty owner gives a pointer that never deletes: the
        // clock is a member of the base fixture, and an owning pointer would destroy it a second
        // time.
        container.overrideWithValue(clockProvider, std::shared_ptr<Clock>(std::shared_ptr<Clock>(), &clock));
    }

    void TearDown() override { QApplication::setLayoutDirection(Qt::LeftToRight); }

    static ShopState goldShop(bool goldOn)
    {
        return ShopState::of(ShopAccess{kShop, kShop, {{u"gold"_s, goldOn}}, u"IQD"_s});
    }

    // Replaces an earlier window together with its screen, which simulates closing and reopening.
    // A reference returned by a previous call dangles from then on, so tests that reopen go on
    // through the screen member.
    GoldPriceScreen &open()
    {
        window = std::make_unique<QWidget>();
        window->resize(520, 1500);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new GoldPriceScreen(container, window.get());
        layout->addWidget(screen);
        window->show();
        settle();
        return *screen;
    }

    // Lets the screen's loads and reloads end.
    void settle()
    {
        // Both flags are watched because a save goes on into a reload. Being an EXPECT, a wait
        // that fails is reported but does not stop the test.
        EXPECT_TRUE(till->machine.runUntil([&] { return !screen->isLoading() && !screen->isSaving(); }));
    }

    // Typed key by key; characters QTest has no key for go in as the text of a key press.
    static void typeInto(QLineEdit *field, const QString &text)
    {
        // Clearing first makes the typed text the whole content; otherwise the keys would be added
        // to the price already shown.
        field->clear();
        for (const QChar c : text) {
            if (c.unicode() < 128) {
                QTest::keyClick(field, char(c.unicode()));
            } else {
                // The line edit inserts the text carried by the event, so the unknown key code
                // does not matter.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(field, &press);
            }
        }
    }

    void type(int karat, const QString &text) { typeInto(screen->priceField(karat), text); }

    QStringList texts(const int (&karats)[4]) const
    {
        QStringList out;
        for (int karat : karats)
            out.append(screen->priceField(karat)->text());
        return out;
    }

    QString toast() const { return AppToast::of(screen)->isShowing() ? AppToast::of(screen)->message() : QString(); }

    void shoot(const QString &name)
    {
        // Pending layout and paint events are handled first, so that the picture shows the latest
        // state.
        drainEvents();
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        const QImage shot = window->grab().toImage();
        // A fatal assertion in a helper leaves only the helper; the calling test continues.
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QDir(dir).filePath(name)));
    }

    // Members are destroyed from the last to the first, so the window and the screen inside it go
    // before the container, the shop source and the till they use.
    std::unique_ptr<GoldTill> till;
    std::shared_ptr<ManualShopSource> shop;
    ProviderContainer container;
    std::unique_ptr<QWidget> window;
    GoldPriceScreen *screen = nullptr;
};

TEST_F(GoldPriceScreenTest, The24KaratPriceDerivesTheOtherKaratsRoundingHalvesUp)
{
    struct Row {
        const char *typed;
        QStringList derived;
    };
    // For 100000 the 22-karat price is 100000 * 22 / 24 = 91666.67, shown as 91667, and the
    // 14-karat price is 58333.33, shown as 58333. For 95000 the same two give 87083.33 and
    // 55416.67, so both directions of rounding occur.
    const Row rows[] = {
        {"100000", {u"91667"_s, u"87500"_s, u"75000"_s, u"58333"_s}},
        {"95000", {u"87083"_s, u"83125"_s, u"71250"_s, u"55417"_s}},
    };
    GoldPriceScreen &s = open();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        type(24, QString::fromLatin1(row.typed));
        EXPECT_EQ(texts(kDerived), row.derived);
    }
    // While derivation is on, the other karats follow the 24-karat field and cannot be typed into.
    for (int karat : kDerived)
        EXPECT_FALSE(s.priceField(karat)->isEnabled()) << karat;
    // Text that is not a price leaves the derived karats as they were.
    type(24, u"abc"_s);
    EXPECT_EQ(texts(kDerived), rows[1].derived);
}

TEST_F(GoldPriceScreenTest, WithDerivationOffTheOtherKaratsStayAndCanBeTyped)
{
    GoldPriceScreen &s = open();
    // The derived prices are filled in while derivation is still on, which gives the later check
    // values that could wrongly change.
    type(24, u"100000"_s);
    QTest::mouseClick(s.autoSwitch(), Qt::LeftButton);
    ASSERT_FALSE(s.autoDerive());
    type(24, u"120000"_s);
    // These still belong to 100000; with derivation on, 120000 would have made the 22-karat price
    // 110000.
    EXPECT_EQ(texts(kDerived), (QStringList{u"91667"_s, u"87500"_s, u"75000"_s, u"58333"_s}));
    for (int karat : kDerived)
        EXPECT_TRUE(s.priceField(karat)->isEnabled()) << karat;
    type(21, u"88000"_s);
    EXPECT_EQ(s.priceField(21)->text(), u"88000"_s);

    // The till has to be kept from replaying before the save, or the update could leave the queue
    // before it is read below.
    till->reachableButNotReplayed();
    s.save();
    settle();
    const QList<SyncTransaction> updates = till->queued(u"gold_prices"_s);
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0].data.value(u"price24k"_s).toDouble(), 120000.0);
    EXPECT_EQ(updates[0].data.value(u"price21k"_s).toDouble(), 88000.0);
    // The saved price is the whole number shown in the field, not the exact quotient 91666.67.
    EXPECT_EQ(updates[0].data.value(u"price22k"_s).toDouble(), 91667.0);
}

TEST_F(GoldPriceScreenTest, The24KaratFieldMustHoldAPriceBeforeAnythingIsSaved)
{
    struct Row {
        const char *name;
        QString typed;
        QString message;
    };
    // Digits of another script and a number followed by a letter are refused like plain letters;
    // an empty field has a message of its own.
    const Row rows[] = {
        {"empty", QString(), GoldPriceScreen::kEmptyPrice},
        {"letters", u"ذهب"_s, GoldPriceScreen::kNotANumber},
        {"Arabic-Indic digits", u"١٠٠٠٠٠"_s, GoldPriceScreen::kNotANumber},
        {"digits and letters", u"100k"_s, GoldPriceScreen::kNotANumber},
    };
    GoldPriceScreen &s = open();
    till->reachableButNotReplayed();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        type(24, row.typed);
        QTest::mouseClick(s.saveButton(), Qt::LeftButton);
        settle();
        EXPECT_TRUE(s.priceError()->isVisible());
        EXPECT_EQ(s.priceError()->text(), row.message);
        // The whole queue is checked, so a refused save may leave neither a board update nor a
        // history entry.
        EXPECT_EQ(till->machine.queue->size(), 0);
    }
    type(24, u"100000"_s);
    // Typing a valid price takes the error away before the save button is pressed again.
    EXPECT_FALSE(s.priceError()->isVisible());
    QTest::mouseClick(s.saveButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(till->queued(u"gold_prices"_s).size(), 1);
    EXPECT_EQ(till->queued(u"gold_prices/history/entries"_s).size(), 1);
}

TEST_F(GoldPriceScreenTest, TheCalculatorPricesAPieceFromTheChosenKaratAsTyped)
{
    GoldPriceScreen &s = open();
    GoldCalculatorView *calc = s.calculator();
    ASSERT_EQ(calc->selectedKarat(), 21);
    // Derivation is switched off because the 21-karat field is disabled while it is on.
    QTest::mouseClick(s.autoSwitch(), Qt::LeftButton);
    type(21, u"87500"_s);
    QTest::keyClicks(calc->weightField(), u"2.5"_s);
    EXPECT_EQ(calc->pricePerGramLabel()->text(), u"87,500 د.ع"_s);
    EXPECT_EQ(calc->weightLabel()->text(), u"2.50 غرام"_s);
    // The total is 2.5 * 87500 = 218750, worked out from the field alone, since nothing has been
    // saved.
    EXPECT_EQ(calc->totalLabel()->text(), u"218,750 د.ع"_s);

    // Another karat, and an unsaved change of its field, count at once.
    type(24, u"100000"_s);
    QTest::mouseClick(calc->karatChip(24), Qt::LeftButton);
    EXPECT_EQ(calc->selectedKarat(), 24);
    EXPECT_TRUE(calc->karatChip(24)->isChecked());
    EXPECT_FALSE(calc->karatChip(21)->isChecked());
    // The same weight now counts at the 24-karat price: 2.5 * 100000 = 250000.
    EXPECT_EQ(calc->totalLabel()->text(), u"250,000 د.ع"_s);

    // A weight that is not a number counts as zero instead of keeping the last valid total.
    typeInto(calc->weightField(), u"وزن"_s);
    EXPECT_EQ(calc->totalLabel()->text(), u"0 د.ع"_s);
    EXPECT_EQ(calc->weightLabel()->text(), u"0.00 غرام"_s);
}

TEST_F(GoldPriceScreenTest, TenSavedBoardsShowSevenHistoryRowsNewestFirst)
{
    // Ten boards, one a day, the last saved on 14/12 on Iraq's clock.
    const Timestamp first(1'764'751'200, 0);  // 2025-12-03T08:40:00Z, 11:40 in Baghdad
    // Every board carries the same updatedAt, so only the recorded moment can order the rows. Day
    // 9 is recorded eleven days after the first instant, on 14/12, with a price of 99000.
    for (int day = 0; day < 10; ++day)
        seedHistory(u"d"_s + QString::number(day), board(90000 + day * 1000, first),
                    first.addSeconds(qint64{day} * 86400 + 86400 * 2));
    // The current board is ten hours later than the newest history entry, at 18:40 UTC or 21:40 in
    // Baghdad, so the chip's time can only come from this board.
    seedCurrent(board(99000, first.addSeconds(86400 * 11 + 3600 * 10)));
    GoldPriceScreen &s = open();

    const QList<QStringList> rows = s.historyRows();
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows.first(), (QStringList{u"14/12"_s, u"عيار 21: 86,625"_s, u"24: 99,000"_s}));
    // Seven rows reach back from day 9 to day 3, which is 8/12 with 90000 + 3 * 1000 = 93000; its
    // 21-karat price is 93000 * 21 / 24 = 81375.
    EXPECT_EQ(rows.last(), (QStringList{u"8/12"_s, u"عيار 21: 81,375"_s, u"24: 93,000"_s}));
    EXPECT_EQ(s.updatedChip()->text(), u"آخر تحديث: 14/12 21:40"_s);
    EXPECT_EQ(s.priceField(24)->text(), u"99000"_s);
    EXPECT_EQ(s.priceField(14)->text(), u"57750"_s);
}

TEST_F(GoldPriceScreenTest, TheSavedBoardIsShownAndHeadsTheHistoryWhileOffline)
{
    const Timestamp yesterday = clock.now().addSeconds(-86400);
    seedCurrent(board(90000, yesterday));
    seedHistory(u"old"_s, board(90000, yesterday), yesterday);
    // Opening while online lets the till read yesterday's board and entry, which the offline part
    // below still expects to find.
    GoldPriceScreen &s = open();
    ASSERT_EQ(s.priceField(24)->text(), u"90000"_s);
    ASSERT_EQ(s.historyRows().size(), 1);

    till->machine.setOnline(false);
    type(24, u"100000"_s);
    QTest::mouseClick(s.saveButton(), Qt::LeftButton);
    EXPECT_EQ(toast(), GoldPriceScreen::kSaved);
    EXPECT_EQ(AppToast::of(screen)->kind(), ToastKind::success);
    // At once, before the reload has answered.
    ASSERT_EQ(s.historyRows().size(), 2);
    EXPECT_EQ(s.historyRows().first()[2], u"24: 100,000"_s);
    settle();
    EXPECT_EQ(s.priceField(24)->text(), u"100000"_s);
    EXPECT_EQ(s.priceField(22)->text(), u"91667"_s);
    ASSERT_TRUE(s.currentBoard());
    EXPECT_EQ(s.currentBoard()->price24k, 100000.0);
    // The chip moves from yesterday to the moment of the save, 05:46 UTC on the fixture's clock,
    // which is 08:46 in Iraq.
    EXPECT_EQ(s.updatedChip()->text(), u"آخر تحديث: 6/12 08:46"_s);
    EXPECT_EQ(s.historyRows().first()[2], u"24: 100,000"_s);
    EXPECT_EQ(s.historyRows().size(), 2);
    shoot(u"gold_price_screen.png"_s);

    // Opened again, still offline, the screen shows the board saved here.
    open();
    // Read through the screen member, because the reference taken at the first opening died with
    // its window.
    EXPECT_EQ(screen->priceField(24)->text(), u"100000"_s);
    EXPECT_EQ(screen->historyRows().size(), 2);

    // The cloud, still holding yesterday's board, never puts it back.
    till->reachableButNotReplayed();
    open();
    EXPECT_EQ(screen->priceField(24)->text(), u"100000"_s);
}

// A cloud whose document reads answer only after two seconds on the clock.
class SlowReads : public ForwardingDatabase {
public:
    SlowReads(CloudDatabase &inner, Clock &clock) : ForwardingDatabase(inner), m_clock(clock) {}

    using CloudDatabase::get;
    // The path is taken by value, so it lives in the coroutine's frame and is still valid after
    // the sleep.
    QCoro::Task<DocumentSnapshot> get(CloudPath path) override
    {
        co_await m_clock.sleep(std::chrono::seconds(2));
        co_return co_await m_inner.get(path);
    }

private:
    Clock &m_clock;
};

TEST_F(GoldPriceScreenTest, ASecondPressWhileTheSaveRunsDoesNothing)
{
    SlowReads slow(till->machine.database, clock);
    // This takes the place of the service set in SetUp() and has to come before open(), so that
    // the screen's reads pass through the slow database.
    container.overrideWithValue(goldPriceServiceProvider,
                                std::make_shared<GoldPriceService>(slow, *till->machine.local, *till->machine.sync,
                                                                   RepositoryEnvironment{&clock, &till->machine.connectivity}));
    GoldPriceScreen &s = open();
    till->reachableButNotReplayed();
    type(24, u"100000"_s);
    QTest::mouseClick(s.saveButton(), Qt::LeftButton);
    // The save is stored; its reload waits on the cloud.
    ASSERT_TRUE(s.isSaving());
    EXPECT_FALSE(s.saveButton()->isEnabled());
    EXPECT_EQ(s.saveButton()->text(), GoldPriceScreen::kSavingLabel);
    type(24, u"101000"_s);
    // The direct call checks that save() itself refuses to run twice; the click after it only
    // shows that the disabled button stays inert.
    s.save();
    QTest::mouseClick(s.saveButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(till->queued(u"gold_prices"_s).size(), 1);
    EXPECT_EQ(till->queued(u"gold_prices/history/entries"_s).size(), 1);
    // The price typed during the save, 101000, has not become an entry of its own.
    EXPECT_EQ(s.history().size(), 1);
    EXPECT_EQ(s.saveButton()->text(), GoldPriceScreen::kSaveLabel);
    EXPECT_TRUE(s.saveButton()->isEnabled());
}

TEST_F(GoldPriceScreenTest, AShopWithoutTheGoldFeatureSeesTheNotice)
{
    shop->setShopState(goldShop(false));
    GoldPriceScreen &s = open();
    EXPECT_EQ(s.gate()->showing(), FeatureGate::Showing::fallback);
    auto *notice = s.findChild<QLabel *>(u"goldFeatureOffText"_s);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), u"هذه الميزة غير مفعّلة لمتجرك"_s);
    // The button exists even while the notice is shown; it is only hidden.
    EXPECT_FALSE(s.saveButton()->isVisible());

    // The screen is not opened again: the gate follows the shop's state while the screen is
    // showing.
    shop->setShopState(goldShop(true));
    EXPECT_EQ(s.gate()->showing(), FeatureGate::Showing::child);
    EXPECT_TRUE(s.saveButton()->isVisible());
}

} // namespace
} // namespace norvale::test
