// The cash drawer report, the expense breakdown and the loyalty report as the application wires
// them, reached from the drawer through the reports hub on the embedded backend; the loyalty
// report over the shop's real loyalty documents.

#include "features/dashboard/drawer_screens_machine.h"

#include "core/cloud/cloud_path.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/dashboard/presentation/dashboard_drawer_navigation.h"
#include "features/inventory/data/serial_number_repository.h"
#include "features/loyalty/application/loyalty_controller.h"
#include "features/reports/presentation/cash_drawer_report/cash_drawer_report_screen.h"
#include "features/reports/presentation/comprehensive_reports_screen.h"
#include "features/reports/presentation/expense_breakdown/expense_breakdown_screen.h"
#include "features/reports/presentation/expiry_report_screen.h"
#include "features/reports/presentation/hub/report_section.h"
#include "features/reports/presentation/loyalty_report/loyalty_report_screen.h"
#include "features/reports/presentation/serial_tracking/serial_tracking_screen.h"
#include "features/reports/presentation/warranty_expiry_report_screen.h"
#include "shared/features/feature_gate.h"
#include "shared/widgets/friendly_empty_state.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace norvale::test {
namespace {

using namespace Qt::StringLiterals;

// The machine shared by the suites below. It goes the way a user does, from the drawer to the hub
// to a report row, so a broken link anywhere on that path fails the test and not just a broken
// report.
class CashReportsMachine : public DrawerScreensMachine {
protected:
    // Loyalty follows a member so that one suite can turn it off; the other two features stay on
    // for the expiry, serial and warranty reports.
    QVariantMap shopFeatures() const override
    {
        return {{u"loyalty"_s, loyaltyOn}, {u"expiryTracking"_s, true}, {u"batchAndSerialTracking"_s, true}};
    }

    // The drawer's "التقارير" pressed, then the hub's row of `key`: the report's page.
    QWidget *openReport(const QString &key)
    {
        // Each call replaces the window and with it what the previous call opened. Finish with one
        // report's pointers before opening the next.
        window = std::make_unique<QWidget>();
        window->resize(1000, 760);
        drawer = std::make_unique<DashboardDrawerNavigation>(
            DashboardDrawerAccess{ownerAccess().shop, ownerAccess().employee, ownerAccess().account}, *table,
            [this](ScreenEntry entry, const QString &) {
                // The drawer hands over an entry and leaves the building to its host, so the test
                // builds it inside its own window.
                hub = entry.build(window.get());
                hub->resize(window->size());
            });
        // A missing button, hub screen or row returns nullptr instead of failing here, so callers
        // must assert the result before using it.
        QPushButton *button = drawer->entry(u"reports"_s);
        if (!button)
            return nullptr;
        // Any caption passes and a blank one fails: text maps to "ok", blank text to an empty
        // string.
        EXPECT_EQ(button->text().trimmed().isEmpty() ? QString() : u"ok"_s, u"ok"_s);
        QTest::mouseClick(button, Qt::LeftButton);
        window->show();
        settle();
        // The entry may build the reports screen itself or a widget around it. findChild() looks
        // only at descendants, so the widget itself is tried first.
        auto *reports = hub ? (qobject_cast<ComprehensiveReportsScreen *>(hub)
                                   ? qobject_cast<ComprehensiveReportsScreen *>(hub)
                                   : hub->findChild<ComprehensiveReportsScreen *>())
                            : nullptr;
        if (!reports)
            return nullptr;
        // The rows are looked for after the hub has switched to its reports view, which may come
        // later than settle().
        waitFor([&] { return reports->view() == ComprehensiveReportsScreen::View::reports; });
        ReportRow *row = nullptr;
        for (ReportRow *r : reports->findChildren<ReportRow *>())
            if (r->key() == key)
                row = r;
        if (!row)
            return nullptr;
        row->click();
        settle();
        // The page is found by its object name anywhere in the window, and is null if the row did
        // not open it.
        return window->findChild<QWidget *>(u"reportPage_"_s + key);
    }
    // Writes below the owner's own shop and waits for the write, so the document is stored before
    // a report can read it. The qualified waitFor() waits for an operation to finish, while the
    // unqualified one used elsewhere polls a condition.
    void setDoc(const QStringList &segments, const QVariantMap &data)
    {
        QStringList path{u"shops"_s, ownerUid};
        path += segments;
        norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments(path), data));
    }
    // Stores an active programme. The tiers may come in any order; the ranking test passes
    // minimums of 0, 1,000 and 500.
    void setProgram(double pointsPerDinar, QVariantList tiers = {})
    {
        setDoc({u"settings"_s, u"loyalty_program"_s}, {{u"shopId"_s, ownerUid},
                                                       {u"name"_s, u"نقاط النور"_s},
                                                       {u"isActive"_s, true},
                                                       {u"pointsPerDinar"_s, pointsPerDinar},
                                                       {u"tiers"_s, tiers}});
    }
    // Without a client id the account's own id serves as one. An empty name leaves the field out
    // of the document entirely, which is how the test gets an account the report must name from
    // its client.
    void addAccount(const QString &id, int points, const QString &name, const QString &clientId = {})
    {
        QVariantMap data{{u"shopId"_s, ownerUid}, {u"clientId"_s, clientId.isEmpty() ? id : clientId},
                         {u"currentPoints"_s, points}, {u"lifetimePoints"_s, points}, {u"redeemedPoints"_s, 0}};
        if (!name.isEmpty())
            data.insert(u"clientName"_s, name);
        setDoc({u"loyalty_accounts"_s, id}, data);
    }
    // Returns once loading is over, which may mean an error as well as a report, so callers check
    // content() themselves. Store the programme and accounts before calling it.
    LoyaltyReportScreen *openLoyalty()
    {
        QWidget *page = openReport(u"loyalty_report"_s);
        if (!page)
            return nullptr;
        auto *screen = page->findChild<LoyaltyReportScreen *>();
        if (screen)
            waitFor([&] { return screen->content() != LoyaltyReportScreen::Content::loading; });
        return screen;
    }
    void shoot(QWidget *widget, const QString &name, int width)
    {
        // The window and the widget are both resized, so the picture has the asked width even if
        // the widget does not follow its window. The settling time lets the layout finish before
        // the grab.
        QWidget *top = widget->window();
        top->resize(width, 800);
        widget->resize(width, 800);
        settle(150);
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget->grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    bool loyaltyOn = true;
    std::unique_ptr<DashboardDrawerNavigation> drawer;
    // Not owned here. It is set when the drawer hands over an entry and lives in the current
    // window.
    QWidget *hub = nullptr;
};

class CashReportsDrawerTest : public CashReportsMachine {};

TEST_F(CashReportsDrawerTest, TheHubOpensTheThreeReportsFromTheDrawer)
{
    QWidget *cash = openReport(u"cash_drawer_report"_s);
    ASSERT_TRUE(cash);
    auto *cashScreen = cash->findChild<CashDrawerReportScreen *>();
    ASSERT_TRUE(cashScreen);
    // The owner's session on the real store: named, and counted.
    norvale::waitFor(container().read(cashDrawerRepositoryProvider)->openSession(ownerUid, ownerUid, 0));
    cashScreen->quickChips();
    // The report was opened before the session existed, so the chip is clicked to start a new load
    // that can find it.
    QTest::mouseClick(cashScreen->actionChips().at(0), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        return cashScreen->content() == CashDrawerReportScreen::Content::report && cashScreen->sessionCards().size() == 1;
    }));
    // The session was opened under the owner's id, and this checks that the id was resolved to a
    // name.
    EXPECT_NE(cashScreen->sessionCards().first()->property("employeeName").toString(),
              CashDrawerReportScreen::kUnknownEmployee);

    // This replaces the window, so `cash` and `cashScreen` are not used from here on.
    QWidget *expenses = openReport(u"expense_breakdown"_s);
    ASSERT_TRUE(expenses);
    auto *expenseScreen = expenses->findChild<ExpenseBreakdownScreen *>();
    ASSERT_TRUE(expenseScreen);
    EXPECT_TRUE(waitFor([&] { return expenseScreen->content() == ExpenseBreakdownScreen::Content::empty; }));

    // The programme must be stored before the report opens, since openLoyalty() waits just for the
    // first load.
    setProgram(1);
    LoyaltyReportScreen *loyalty = openLoyalty();
    ASSERT_TRUE(loyalty);
    EXPECT_EQ(loyalty->content(), LoyaltyReportScreen::Content::report);
}

// Each screen reports readiness in its own terms, `report` for expiry and `list` for the other
// two. The waits matter because a page can be found before its data has loaded.
TEST_F(CashReportsDrawerTest, TheHubOpensTheExpirySerialAndWarrantyReportsFromTheDrawer)
{
    QWidget *expiry = openReport(u"expiry_alerts"_s);
    ASSERT_TRUE(expiry);
    auto *expiryScreen = expiry->findChild<ExpiryReportScreen *>();
    ASSERT_TRUE(expiryScreen);
    EXPECT_TRUE(waitFor([&] { return expiryScreen->content() == ExpiryReportScreen::Content::report; }));

    QWidget *serials = openReport(u"serial_tracking"_s);
    ASSERT_TRUE(serials);
    auto *serialScreen = serials->findChild<SerialTrackingScreen *>();
    ASSERT_TRUE(serialScreen);
    EXPECT_TRUE(waitFor([&] { return serialScreen->content() == SerialTrackingScreen::Content::list; }));

    QWidget *warranties = openReport(u"warranty_expiry"_s);
    ASSERT_TRUE(warranties);
    auto *warrantyScreen = warranties->findChild<WarrantyExpiryReportScreen *>();
    ASSERT_TRUE(warrantyScreen);
    EXPECT_TRUE(waitFor([&] { return warrantyScreen->content() == WarrantyExpiryReportScreen::Content::list; }));
}

TEST_F(CashReportsDrawerTest, TheSerialReportsReadTheShopsStoredSerials)
{
    const auto serials = container().read(serialNumberRepositoryProvider);
    QList<SerialNumber> units;
    // Three units of the same product differ only in their numbers. The ids come with the saved
    // copies, which is why the sale below takes its id from `saved` and not from `units`.
    for (const QString &number : {u"IMEI-A"_s, u"IMEI-B"_s, u"IMEI-C"_s}) {
        SerialNumber unit;
        unit.shopId = ownerUid;
        unit.productId = u"phone-1"_s;
        unit.serialNumber = number;
        units.append(unit);
    }
    const QList<SerialNumber> saved = norvale::waitFor(serials->addSerialNumbersBatch(units, ownerUid));
    // Guards the access to saved[2] below.
    ASSERT_EQ(saved.size(), 3);
    // A minute passes between adding and selling, so the sold unit has a later change time than
    // the other two. With equal times its place at the top of the list would not be certain.
    clock.advance(std::chrono::minutes(1));
    norvale::waitFor(serials->markAsSold(u"c1"_s, u"sale-1"_s, *saved[2].id, ownerUid, 12, 250000));

    QWidget *page = openReport(u"serial_tracking"_s);
    ASSERT_TRUE(page);
    auto *serialScreen = page->findChild<SerialTrackingScreen *>();
    ASSERT_TRUE(serialScreen);
    ASSERT_TRUE(waitFor([&] { return serialScreen->content() == SerialTrackingScreen::Content::list; }));
    // All, in stock, sold, defective, returned.
    const QStringList counts{u"3"_s, u"2"_s, u"1"_s, u"0"_s, u"0"_s};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(serialScreen->chipCount(i), counts[i]) << i;
    // The sold unit was changed last.
    EXPECT_EQ(serialScreen->shownSerials().value(0), u"IMEI-C"_s);

    // `page` is assigned again because the serial report went away with the old window.
    page = openReport(u"warranty_expiry"_s);
    ASSERT_TRUE(page);
    auto *warrantyScreen = page->findChild<WarrantyExpiryReportScreen *>();
    ASSERT_TRUE(warrantyScreen);
    ASSERT_TRUE(waitFor([&] { return warrantyScreen->content() == WarrantyExpiryReportScreen::Content::list; }));
    // Only the sold unit has a warranty: a year to run.
    EXPECT_EQ(warrantyScreen->shownCounts(), (QStringList{u"0"_s, u"0"_s, u"1"_s}));
}

class LoyaltyReportScreenTest : public CashReportsMachine {};

TEST_F(LoyaltyReportScreenTest, AProgrammeWithoutAccountsHasNoMembersAndNoStatCards)
{
    setProgram(1);
    LoyaltyReportScreen *screen = openLoyalty();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->content(), LoyaltyReportScreen::Content::report);
    EXPECT_EQ(screen->programName()->text(), u"نقاط النور"_s);
    // Members and rate are shown even with no accounts. The total is absent altogether, not "0",
    // and the rate keeps one decimal, so 1 reads "1.0".
    EXPECT_EQ(screen->shownValue(LoyaltyReportScreen::kMembers), u"0"_s);
    EXPECT_EQ(screen->shownValue(LoyaltyReportScreen::kRate), u"1.0"_s);
    EXPECT_TRUE(screen->shownValue(LoyaltyReportScreen::kTotalPoints).isEmpty());
    EXPECT_TRUE(screen->membersEmptyShown());
}

TEST_F(LoyaltyReportScreenTest, EveryAccountCountsAndTheTopTwentyAreRanked)
{
    // Tiers at 0, 500 and 1,000 points; 150 accounts, more than the loyalty screen's hundred.
    setProgram(0.5, {QVariantMap{{u"name"_s, u"برونزي"_s}, {u"minPoints"_s, 0}},
                     QVariantMap{{u"name"_s, u"ذهبي"_s}, {u"minPoints"_s, 1000}},
                     QVariantMap{{u"name"_s, u"فضي"_s}, {u"minPoints"_s, 500}}});
    // Points 1 to 149 add up to 149 × 150 / 2 = 11,175, and the older account's 700 makes 11,875.
    // Over 150 accounts the average is 79.17, shown as 79. A report that stopped at a hundred
    // accounts would miss both figures.
    qint64 total = 0;
    for (int i = 1; i <= 149; ++i) {
        // Ids are padded to three digits, from "a001" to "a149", and the points equal the number
        // in the name.
        addAccount(u"a%1"_s.arg(i, 3, 10, QLatin1Char('0')), i, u"زبون %1"_s.arg(i));
        total += i;
    }
    // Older accounts carry no name: the client's own.
    addAccount(u"old"_s, 700, QString(), u"c1"_s);
    total += 700;
    LoyaltyReportScreen *screen = openLoyalty();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->content(), LoyaltyReportScreen::Content::report);
    EXPECT_EQ(screen->shownValue(LoyaltyReportScreen::kMembers), u"150"_s);
    EXPECT_EQ(screen->shownValue(LoyaltyReportScreen::kRate), u"0.5"_s);
    // Checked against the helper and against a literal, so a change in pointsText() cannot hide
    // behind itself.
    EXPECT_EQ(screen->shownValue(LoyaltyReportScreen::kTotalPoints), LoyaltyReportScreen::pointsText(total));
    EXPECT_EQ(screen->shownValue(LoyaltyReportScreen::kTotalPoints), u"11,875"_s);
    EXPECT_EQ(screen->shownValue(LoyaltyReportScreen::kAveragePoints), u"79"_s);
    const QList<QStringList> ranking = screen->shownRanking();
    ASSERT_EQ(ranking.size(), 20);
    // A row holds rank, name, tier and points. 700 reaches the tier at 500 but not the one at
    // 1,000, although the 1,000 tier comes earlier in the stored list. The name is that of client
    // "c1", as the account has none.
    EXPECT_EQ(ranking.first(), (QStringList{u"1"_s, u"أبو حسين"_s, u"فضي"_s, u"700"_s}));
    // 149 is below 500 and falls to the tier that starts at 0. The ranks after it go down one
    // point at a time, so rank 20 holds 131.
    EXPECT_EQ(ranking.at(1), (QStringList{u"2"_s, u"زبون 149"_s, u"برونزي"_s, u"149"_s}));
    EXPECT_EQ(ranking.last().first(), u"20"_s);
    shoot(screen, u"loyalty_report_wide"_s, 1000);
    shoot(screen, u"loyalty_report_narrow"_s, 390);
}

TEST_F(LoyaltyReportScreenTest, AProgrammeWithoutTiersNamesNoTier)
{
    // With no tiers stored the tier column must be empty text in each row. The points 10 + 20 + 25
    // make 55, and 55 / 3 = 18.33 is shown as 18.
    setProgram(2);
    addAccount(u"a"_s, 10, u"سارة"_s);
    addAccount(u"b"_s, 20, u"مريم"_s);
    addAccount(u"c"_s, 25, u"هدى"_s);
    LoyaltyReportScreen *screen = openLoyalty();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->shownValue(LoyaltyReportScreen::kTotalPoints), u"55"_s);
    EXPECT_EQ(screen->shownValue(LoyaltyReportScreen::kAveragePoints), u"18"_s);
    const QList<QStringList> ranking = screen->shownRanking();
    ASSERT_EQ(ranking.size(), 3);
    for (const QStringList &row : ranking)
        EXPECT_TRUE(row.at(2).isEmpty());
    EXPECT_EQ(ranking.first().at(1), u"هدى"_s);
}

TEST_F(LoyaltyReportScreenTest, AFailedReadShowsTheErrorNeverNoProgramme)
{
    setProgram(1);
    addAccount(u"a"_s, 10, u"سارة"_s);
    // Offline before the report opens, so its first load is the one that fails. The programme and
    // the account are already stored, and the retry can find them once the connection is back.
    machine.setOnline(false);
    LoyaltyReportScreen *screen = openLoyalty();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->content(), LoyaltyReportScreen::Content::error);
    auto *retry = screen->errorPage()->findChild<QPushButton *>();
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->text(), u"إعادة المحاولة"_s);
    const auto texts = screen->errorPage()->findChildren<QLabel *>();
    // The message is searched for among all labels of the error page, so its place in the layout
    // may change freely.
    bool told = false;
    for (const QLabel *l : texts)
        told = told || l->text() == u"حدث خطأ. يرجى التحقق من اتصالك بالإنترنت."_s;
    EXPECT_TRUE(told);
    machine.setOnline(true);
    QTest::mouseClick(retry, Qt::LeftButton);
    // Waits for the report itself, since the error page may still be showing right after the
    // click.
    ASSERT_TRUE(waitFor([&] { return screen->content() == LoyaltyReportScreen::Content::report; }));
    EXPECT_EQ(screen->shownValue(LoyaltyReportScreen::kMembers), u"1"_s);
}

TEST_F(LoyaltyReportScreenTest, TheFiguresFollowTheirRules)
{
    // Builds accounts with nothing but their points, which is all that the figures below need.
    const auto accounts = [](std::initializer_list<int> points) {
        QList<LoyaltyAccount> list;
        for (int p : points) {
            LoyaltyAccount a;
            a.currentPoints = p;
            list.append(a);
        }
        return list;
    };
    // Averages round to the nearest whole number: 55 / 3 = 18.33 gives 18, and 3 / 2 = 1.5 gives
    // 2, where cutting off would give 1. An empty list gives 0 without dividing by it.
    EXPECT_EQ(LoyaltyReportScreen::averagePoints(accounts({10, 20, 25})), 18);
    EXPECT_EQ(LoyaltyReportScreen::averagePoints(accounts({1, 2})), 2);
    EXPECT_EQ(LoyaltyReportScreen::averagePoints({}), 0);
    EXPECT_EQ(LoyaltyReportScreen::rateText(0.5), u"0.5"_s);
    EXPECT_EQ(LoyaltyReportScreen::rateText(1), u"1.0"_s);
    EXPECT_EQ(LoyaltyReportScreen::pointsText(1234567), u"1,234,567"_s);
    // Points rise from 0 to 24, the reverse of the ranking. The top twenty are 24 down to 5, and
    // the accounts with 0 to 4 points fall out.
    QList<LoyaltyAccount> many;
    for (int i = 0; i < 25; ++i)
        many += accounts({i});
    const QList<LoyaltyAccount> top = LoyaltyReportScreen::_topAccounts(many);
    ASSERT_EQ(top.size(), 20);
    EXPECT_EQ(top.first().currentPoints, 24);
    EXPECT_EQ(top.last().currentPoints, 5);
    // The ranking sorts a copy.
    EXPECT_EQ(many.first().currentPoints, 0);
}

class LoyaltyReportGateTest : public CashReportsMachine {
protected:
    void SetUp() override
    {
        // Set before the base SetUp(), so the shop is prepared with loyalty already off.
        loyaltyOn = false;
        CashReportsMachine::SetUp();
    }
};

TEST_F(LoyaltyReportGateTest, TheFeatureOffShowsOnlyItsNotice)
{
    // A programme is stored, so the notice can only come from the feature being off and not from a
    // missing programme.
    setProgram(1);
    QWidget *page = openReport(u"loyalty_report"_s);
    ASSERT_TRUE(page);
    auto *screen = page->findChild<LoyaltyReportScreen *>();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->gate()->showing(), FeatureGate::Showing::fallback);
    // A hidden empty state with the same title must not count. isVisibleTo() asks whether the
    // state would show within the screen, whatever its ancestors above the screen do.
    bool notice = false;
    for (const FriendlyEmptyState *state : screen->findChildren<FriendlyEmptyState *>())
        if (state->isVisibleTo(screen) && state->titleLabel()->text() == u"برنامج الولاء غير مفعّل"_s)
            notice = true;
    EXPECT_TRUE(notice);
    shoot(screen, u"loyalty_report_gate"_s, 1000);
}

} // namespace
} // namespace norvale::test
