// The loyalty screen under QTest on the offscreen platform, over the controller of one till on the
// embedded backend.

#include "features/loyalty/loyalty_till.h"

#include "features/loyalty/presentation/loyalty_screen.h"
#include "shared/features/feature_gate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// The till, the seeded documents, the shop access and the reload all use this one id, so they
// refer to the same shop.
const QString kShop = u"owner1"_s;

// Each test seeds documents through shopDocs, then calls open(), which shows the screen and waits
// for its first load. After that it acts on widgets and checks the controller state, the widgets,
// or the cloud; the cloud is read only once synced() has returned true. Seeding after open() would
// miss the first load.
class LoyaltyScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The direction belongs to the whole application, so TearDown puts it back for the tests
        // that follow.
        QApplication::setLayoutDirection(Qt::RightToLeft);
        shopDocs.ownShop();
        till = std::make_unique<LoyaltyTill>(cloud, kShop);
        // Loyalty starts switched on; a test that wants it off replaces the state before open().
        shop = std::make_shared<ManualShopSource>(shopWithLoyalty(true));
    }

    void TearDown() override
    {
        // The window goes first and deletes the screen with it, while the controller the screen
        // points at is still alive. It also means no widget is left to react to the change of
        // direction.
        window.reset();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    static ShopState shopWithLoyalty(bool on)
    {
        return ShopState::of(ShopAccess{kShop, kShop, {{u"loyalty"_s, on}}, u"IQD"_s});
    }

    LoyaltyScreen &open()
    {
        window = std::make_unique<QWidget>();
        window->resize(480, 900);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // An aliasing pointer with an empty owner: it points at the controller but never deletes
        // it, since the controller is part of the till. The till must therefore outlive the
        // screen. The screen itself is owned by the window, its parent.
        screen = new LoyaltyScreen(std::shared_ptr<LoyaltyController>(std::shared_ptr<void>(), &till->controller),
                                   shop, window.get());
        layout->addWidget(screen);
        // Showing must come before settling, because the first load waits for the first frame.
        window->show();
        settle();
        return *screen;
    }

    // Lets the first load (after the first frame) and every save end.
    void settle()
    {
        // The condition never holds, so this wait uses its full 200 ms and gives a load time to
        // begin. Without it the next wait could find isLoading still false and return before
        // anything had started.
        till->machine.runUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_TRUE(till->machine.runUntil([&] { return !till->controller.state().isLoading; }));
    }

    // Searches the whole screen by object name, whichever tab is current, and gives null when
    // nothing matches. Like the helpers below, it needs open() to have run.
    template<typename W = QWidget>
    W *find(const QString &name) const
    {
        return screen->findChild<W *>(name);
    }
    // The widgets of that name on the page, in order.
    template<typename W = QWidget>
    QList<W *> onPage(LoyaltyScreen::Tab tab, const QString &name) const
    {
        // Restricted to one page, so a widget of the same name on another tab is not picked up.
        // Pages can be searched without being the current one.
        return screen->page(tab)->findChildren<W *>(name);
    }
    QString textOn(LoyaltyScreen::Tab tab, const QString &name) const
    {
        const QList<QLabel *> labels = onPage<QLabel>(tab, name);
        // A missing label and an empty one both give an empty string, so a comparison with real
        // text fails instead of crashing.
        return labels.isEmpty() ? QString() : labels.first()->text();
    }
    // Null while no dialog is open. It is asked for anew on each use, because saving closes the
    // dialog and a kept pointer would go stale.
    QDialog *dialog() const { return screen->setupDialog(); }
    QLineEdit *dialogField(const QString &name) const { return dialog()->findChild<QLineEdit *>(name); }

    // Fills in the three number fields, leaves the name as it is, saves and waits for the save to
    // end. A failed assertion in here leaves only this helper, not the test that called it.
    void saveDialog(const QString &rate, const QString &value, const QString &minimum)
    {
        ASSERT_TRUE(dialog());
        // setText is not held back by a validator, so text such as "abc" gets as far as the code
        // that reads the fields.
        dialogField(u"loyaltyRateField"_s)->setText(rate);
        dialogField(u"loyaltyPointValueField"_s)->setText(value);
        dialogField(u"loyaltyMinimumField"_s)->setText(minimum);
        QTest::mouseClick(dialog()->findChild<QPushButton *>(u"loyaltySaveButton"_s), Qt::LeftButton);
        settle();
    }

    void clickSwitch()
    {
        // Looked up afresh on each call, so no pointer to the switch is kept across a save.
        // value(0) gives null when there is none, which the assertion turns into a failure.
        QCheckBox *toggle = onPage<QCheckBox>(LoyaltyScreen::settingsTab, u"loyaltyActiveSwitch"_s).value(0);
        ASSERT_TRUE(toggle);
        toggle->click();
        settle();
        drainEvents();
    }

    // Writes a picture of the window for people to look at; nothing compares it with an earlier
    // one. The test fails only if the picture is empty or cannot be saved.
    void shoot(const QString &name)
    {
        drainEvents();
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        const QImage shot = window->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QDir(dir).filePath(name)));
    }

    // The order of these members matters: the cloud is built on the clock and shopDocs on the
    // cloud, and members are built from top to bottom and destroyed in reverse. The till is a
    // pointer so that SetUp can create it after ownShop().
    FakeClock clock;
    SharedCloud cloud{clock};
    LoyaltyCloud shopDocs{cloud, kShop};
    std::unique_ptr<LoyaltyTill> till;
    std::shared_ptr<ManualShopSource> shop;
    std::unique_ptr<QWidget> window;
    // Not owned: valid from open() until TearDown destroys the window.
    LoyaltyScreen *screen = nullptr;
};

TEST_F(LoyaltyScreenTest, SetupStoresTheDefaultsForWhatDoesNotParse)
{
    struct Case {
        QString rate, value, minimum;
        double savedRate, savedValue;
        int savedMinimum;
    };
    // Numbers that parse but are not positive fall back as well: -3, -20 and 0 are saved as 1, 100
    // and 100. "50.5" is not a whole number, so the minimum becomes 100 and not 50. The fallback
    // is the fixed default, not the value held before: the third row follows a saved rate of 2.5
    // and still gives 1.
    const Case cases[] = {
        {u""_s, u"100"_s, u"abc"_s, 1, 100, 100},
        {u"2.5"_s, u"x"_s, u"50.5"_s, 2.5, 100, 100},
        {u"-3"_s, u"-20"_s, u"0"_s, 1, 100, 100},
        {u"4"_s, u"250"_s, u"30"_s, 4, 250, 30},
    };
    LoyaltyScreen &s = open();
    ASSERT_TRUE(find<QPushButton>(u"loyaltySetupButton"_s));
    EXPECT_FALSE(till->controller.state().program);
    QTest::mouseClick(find<QPushButton>(u"loyaltySetupButton"_s), Qt::LeftButton);
    ASSERT_TRUE(s.setupDialog());
    EXPECT_EQ(s.setupDialog()->findChild<QLabel *>(u"loyaltySetupTitle"_s)->text(), u"إعداد برنامج الولاء"_s);
    EXPECT_EQ(dialogField(u"loyaltyNameField"_s)->text(), u"برنامج الولاء"_s);
    // A new program is offered with "1", whereas editing a stored one shows the rate with a
    // decimal, as "1.0".
    EXPECT_EQ(dialogField(u"loyaltyRateField"_s)->text(), u"1"_s);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.minimum.toStdString());
        // The first row uses the dialog opened above; the later rows reopen it with the edit
        // button, since each save closes it.
        if (!s.setupDialog())
            QTest::mouseClick(onPage<QPushButton>(LoyaltyScreen::settingsTab, u"loyaltyEditButton"_s).value(0),
                              Qt::LeftButton);
        saveDialog(c.rate, c.value, c.minimum);
        EXPECT_FALSE(s.setupDialog()) << "the dialog closes before the save";
        ASSERT_TRUE(till->controller.state().program);
        const LoyaltyProgram &held = *till->controller.state().program;
        EXPECT_EQ(held.pointsPerDinar, c.savedRate);
        EXPECT_EQ(held.dinarPerPoint, c.savedValue);
        EXPECT_EQ(held.minPointsToRedeem, c.savedMinimum);
    }
    // What the first save stored reached the cloud as it was held.
    ASSERT_TRUE(till->synced());
    const QVariantMap stored = shopDocs.read(u"settings"_s, u"loyalty_program"_s);
    // Every save writes the same document, so the cloud ends with the last row of the table, 30
    // and 4.
    EXPECT_EQ(stored.value(u"minPointsToRedeem"_s).toInt(), 30);
    EXPECT_EQ(stored.value(u"pointsPerDinar"_s).toDouble(), 4);
    // The tab shows the saved values.
    QStringList values;
    for (QLabel *label : onPage<QLabel>(LoyaltyScreen::settingsTab, u"loyaltyConfigValue"_s))
        values.append(label->text());
    // The rate is shown with one decimal, the value of a point without any and with the currency,
    // and the minimum with its unit.
    EXPECT_EQ(values, (QStringList{u"4.0"_s, u"250 د.ع"_s, u"30 نقطة"_s}));
}

TEST_F(LoyaltyScreenTest, TheSwitchPausesAndResumesAndTheDialogKeepsAPausedProgrammePaused)
{
    // Only three keys are stored. The rate and the point value take their defaults, which is why
    // the dialog below shows "1.0" and "100.0".
    shopDocs.program({{u"name"_s, u"نقاط الذهب"_s}, {u"isActive"_s, true}, {u"minPointsToRedeem"_s, 100}});
    open();
    EXPECT_EQ(textOn(LoyaltyScreen::settingsTab, u"loyaltyStatusText"_s), u"نشط"_s);
    clickSwitch();
    EXPECT_FALSE(till->controller.state().program->isActive);
    EXPECT_EQ(textOn(LoyaltyScreen::settingsTab, u"loyaltyStatusText"_s), u"متوقف"_s);

    // Editing the paused programme's numbers leaves it paused.
    QTest::mouseClick(onPage<QPushButton>(LoyaltyScreen::settingsTab, u"loyaltyEditButton"_s).value(0), Qt::LeftButton);
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->findChild<QLabel *>(u"loyaltySetupTitle"_s)->text(), u"تعديل البرنامج"_s);
    EXPECT_EQ(dialogField(u"loyaltyNameField"_s)->text(), u"نقاط الذهب"_s);
    EXPECT_EQ(dialogField(u"loyaltyRateField"_s)->text(), u"1.0"_s);
    EXPECT_EQ(dialogField(u"loyaltyPointValueField"_s)->text(), u"100.0"_s);
    saveDialog(u"2"_s, u"50"_s, u"200"_s);
    // The dialog has to carry over the active flag of the program it edits; saving with a default
    // of true would resume it unasked.
    EXPECT_FALSE(till->controller.state().program->isActive);
    EXPECT_EQ(till->controller.state().program->minPointsToRedeem, 200);
    EXPECT_EQ(textOn(LoyaltyScreen::settingsTab, u"loyaltyStatusText"_s), u"متوقف"_s);
    // The read below goes to the cloud and not to the till, so the save has to be synced first.
    ASSERT_TRUE(till->synced());
    EXPECT_FALSE(shopDocs.read(u"settings"_s, u"loyalty_program"_s).value(u"isActive"_s).toBool());

    clickSwitch();
    EXPECT_TRUE(till->controller.state().program->isActive);
    EXPECT_EQ(textOn(LoyaltyScreen::settingsTab, u"loyaltyStatusText"_s), u"نشط"_s);
    ASSERT_TRUE(till->synced());
    const QVariantMap stored = shopDocs.read(u"settings"_s, u"loyalty_program"_s);
    EXPECT_TRUE(stored.value(u"isActive"_s).toBool());
    // Resuming must write the flag together with the edited numbers: 200 here shows that the
    // switch did not bring back the 100 stored at the start.
    EXPECT_EQ(stored.value(u"minPointsToRedeem"_s).toInt(), 200);
}

TEST_F(LoyaltyScreenTest, WithTheFeatureOffOnlyTheBarAndTheNoticeShow)
{
    shopDocs.program({{u"name"_s, u"سري"_s}});
    shopDocs.account(u"acc1"_s, u"c1"_s, 70);
    // Set before open(), so the screen is built with the feature already off.
    shop->setShopState(shopWithLoyalty(false));
    LoyaltyScreen &s = open();
    EXPECT_EQ(s.gate()->showing(), FeatureGate::Showing::fallback);
    QStringList shown;
    for (QLabel *label : s.findChildren<QLabel *>()) {
        // findChildren also returns labels on hidden pages, so each is tested for being visible
        // within the window. The exact list then proves that the stored program name does not
        // show.
        if (label->isVisibleTo(window.get()) && !label->text().isEmpty())
            shown.append(label->text());
    }
    EXPECT_EQ(shown, (QStringList{u"برنامج الولاء"_s, u"هذه الميزة غير مفعّلة لمتجرك"_s}));
    EXPECT_FALSE(s.tabBar()->isVisibleTo(window.get()));
    // Loaded all the same: the gate decides only what is shown.
    ASSERT_TRUE(till->controller.state().program);
    EXPECT_EQ(till->controller.state().totalMembers(), 1);
    shoot(u"loyalty_feature_off.png"_s);

    shop->setShopState(shopWithLoyalty(true));
    // No reload and no waiting: the data was loaded behind the notice, so switching the feature on
    // shows it at once.
    EXPECT_EQ(s.gate()->showing(), FeatureGate::Showing::child);
    EXPECT_EQ(textOn(LoyaltyScreen::settingsTab, u"loyaltyProgramName"_s), u"سري"_s);
}

TEST_F(LoyaltyScreenTest, AHundredAndFiftyAccountsShowAHundredMembersAndFiveBest)
{
    shopDocs.program({{u"tiers"_s, QVariantList{QVariantMap{{u"name"_s, u"عادي"_s}, {u"minPoints"_s, 0}},
                                                QVariantMap{{u"name"_s, u"ذهبي"_s}, {u"minPoints"_s, 500},
                                                            {u"multiplier"_s, 2}, {u"discountPercent"_s, 5}}}}});
    // Account i holds i * 10 points, from 10 to 1500, and the one with the most has no name. The
    // hundred best are therefore accounts 51 to 150.
    for (int i = 1; i <= 150; ++i)
        shopDocs.account(u"acc"_s + QString::number(i), u"c"_s + QString::number(i), i * 10,
                         i == 150 ? QString() : u"زبون "_s + QString::number(i));
    LoyaltyScreen &s = open();
    // Tier chips only where they say something: 2.0x and 5.0% خصم for the gold tier, none for the base.
    const QList<QWidget *> tierRows = onPage(LoyaltyScreen::settingsTab, u"loyaltyTierRow"_s);
    // Stops the test on a wrong count, as the rows are indexed below.
    ASSERT_EQ(tierRows.size(), 2);
    EXPECT_TRUE(tierRows[0]->findChildren<QLabel *>(u"loyaltyTierChip"_s).isEmpty());
    QStringList chips;
    for (QLabel *chip : tierRows[1]->findChildren<QLabel *>(u"loyaltyTierChip"_s))
        chips.append(chip->text());
    EXPECT_EQ(chips, (QStringList{u"2.0x"_s, u"5.0% خصم"_s}));
    shoot(u"loyalty_settings_tab.png"_s);

    s.tabBar()->setCurrentIndex(LoyaltyScreen::membersTab);
    EXPECT_EQ(s.currentPage(), s.page(LoyaltyScreen::membersTab));
    const QList<QPushButton *> cards = onPage<QPushButton>(LoyaltyScreen::membersTab, u"loyaltyMemberCard"_s);
    ASSERT_EQ(cards.size(), 100);
    // Most points first; the nameless member shows "?".
    EXPECT_EQ(cards[0]->findChild<QLabel *>(u"loyaltyAvatar"_s)->text(), u"?"_s);
    EXPECT_EQ(cards[0]->findChild<QLabel *>(u"loyaltyMemberPoints"_s)->text(), u"1,500"_s);
    // The last card is account 51 with 510 points; the fifty accounts below it are left out.
    EXPECT_EQ(cards[99]->findChild<QLabel *>(u"loyaltyMemberPoints"_s)->text(), u"510"_s);
    shoot(u"loyalty_members_tab.png"_s);

    QTest::mouseClick(cards[1], Qt::LeftButton);
    ASSERT_TRUE(s.memberSheet());
    QStringList figures;
    for (QLabel *value : s.memberSheet()->findChildren<QLabel *>(u"loyaltyDetailValue"_s))
        figures.append(value->text());
    // The second card is account 149, and 149 * 10 gives 1,490.
    EXPECT_EQ(figures, (QStringList{u"1,490"_s, u"1,490"_s, u"0"_s}));
    EXPECT_EQ(s.memberSheet()->findChild<QLabel *>(u"loyaltySheetName"_s)->text(), u"زبون 149"_s);
    // Only the wording before the date is checked, not the date itself.
    EXPECT_TRUE(s.memberSheet()->findChild<QLabel *>(u"loyaltyMemberSince"_s)->text().startsWith(u"عضو منذ: "_s));
    s.memberSheet()->close();

    s.tabBar()->setCurrentIndex(LoyaltyScreen::statsTab);
    const QWidget *members = onPage(LoyaltyScreen::statsTab, u"loyaltyTotalMembers"_s).value(0);
    const QWidget *points = onPage(LoyaltyScreen::statsTab, u"loyaltyTotalPoints"_s).value(0);
    ASSERT_TRUE(members && points);
    // The figures cover the hundred members held, not all 150 in the cloud. Their points average
    // (510 + 1500) / 2 = 1005, which makes 100,500 in total.
    EXPECT_EQ(members->findChild<QLabel *>(u"loyaltyStatValue"_s)->text(), u"100"_s);
    // 510 + 520 + ... + 1500
    EXPECT_EQ(points->findChild<QLabel *>(u"loyaltyStatValue"_s)->text(), u"100,500"_s);
    EXPECT_EQ(onPage(LoyaltyScreen::statsTab, u"loyaltyBestMember"_s).size(), 5);
    shoot(u"loyalty_stats_tab.png"_s);
}

TEST_F(LoyaltyScreenTest, WithNothingLoadedTheTabsShowTheirEmptyStates)
{
    LoyaltyScreen &s = open();
    EXPECT_TRUE(find<QPushButton>(u"loyaltySetupButton"_s));
    EXPECT_TRUE(onPage<QPushButton>(LoyaltyScreen::membersTab, u"loyaltyMemberCard"_s).isEmpty());
    EXPECT_EQ(textOn(LoyaltyScreen::statsTab, u"loyaltyNoBestMembers"_s), u"لا توجد بيانات"_s);
    // While the controller loads, the spinner stands in for the pages and the tab bar stays.
    QList<std::pair<bool, bool>> seen;  // loading, spinner shown
    // The slot captures locals by reference, so the reload has to end before the test body
    // returns; settle() below sees to that. Qt calls slots in the order they were connected, so
    // this one, connected after the screen was built, finds the page already switched.
    QObject::connect(&till->controller, &LoyaltyController::stateChanged, window.get(), [&] {
        seen.append({till->controller.state().isLoading, s.currentPage() == s.spinnerPage()});
        EXPECT_TRUE(s.tabBar()->isVisibleTo(window.get()));
    });
    startDetached(till->controller.loadProgram(kShop), u"reload"_s);
    settle();
    // Exactly two changes are expected: loading with the spinner in place, then loaded with the
    // spinner gone. A third signal, or a page that lags behind the state, fails the comparison.
    EXPECT_EQ(seen, (QList<std::pair<bool, bool>>{{true, true}, {false, false}}));
    // The tab was never changed, so the settings page returns once the spinner has gone.
    EXPECT_EQ(s.currentPage(), s.page(LoyaltyScreen::settingsTab));
}

} // namespace
} // namespace norvale::test
