#include "features/reports/presentation/comprehensive_reports_screen.h"
#include "features/reports/presentation/hub/report_section.h"

#include "core/routing/navigator.h"
#include "shared/features/access_sources.h"
#include "shared/features/role_guard.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/pos_theme.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/unified_loading.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace norvale;
using namespace Qt::StringLiterals;

namespace {

const QString kShopId = u"shop-1"_s;
const QString kOwnerId = u"owner-1"_s;

ShopState shopWith(QVariantMap features = {})
{
    ShopAccess shop;
    shop.id = kShopId;
    // The owner is fixed, so whether a viewer counts as the owner depends only on the account id
    // given to the sources.
    shop.ownerId = kOwnerId;
    shop.shopFeatures = std::move(features);
    return ShopState::of(shop);
}

QVariantMap allThreeFeatures()
{
    // Three switches gate four reports, because batchAndSerialTracking covers both serial_tracking
    // and warranty_expiry.
    return {{u"advancedVariants"_s, true}, {u"expiryTracking"_s, true}, {u"batchAndSerialTracking"_s, true}};
}

// Every report key with a screen that says which report it is.
ReportScreens everyScreen(int *built = nullptr)
{
    ReportScreens screens;
    for (const ReportDefinition &report : ReportCatalogue::all()) {
        // The key is copied into the factory, so it does not depend on the loop variable. The
        // counter is kept as a pointer and must outlive the factories.
        screens.byKey.insert(report.key, [key = report.key, built](QWidget *parent) -> QWidget * {
            // Counting happens when a screen is made, not when its factory is registered. A count
            // of 0 therefore proves that no report was built.
            if (built)
                ++*built;
            auto *page = new QLabel(key, parent);
            // The object name is how a test recognises the report after it has been pushed.
            page->setObjectName(key);
            return page;
        });
    }
    return screens;
}

// Owns the three inputs of the access rule and lets a test change them while a hub is open.
struct Sources {
    ManualShopSource shop;
    ManualEmployeeSource employee;
    ManualAccountSource account;

    Sources(ShopState s, EmployeeState e, std::optional<QString> a) : shop(std::move(s)), employee(std::move(e)), account(std::move(a)) {}
    // Hands out the members' addresses, so this object must neither move nor die while a hub uses
    // the result.
    ReportAccess access() { return {&shop, &employee, &account}; }
};

std::unique_ptr<Sources> ownerSources(QVariantMap features = {})
{
    // The owner has no employee record: the match between account and owner id alone opens the
    // hub. Being on the heap, the sources keep their addresses when the pointer is passed on.
    return std::make_unique<Sources>(shopWith(std::move(features)), EmployeeState::noRecord(), kOwnerId);
}

// The section's content in order: each group header's title followed by its rows' keys.
struct ShownGroup {
    QString title;
    QStringList keys;
};

// Rebuilds the groups from the flat layout. A header starts a new group and each row after it
// joins the last one, so the result follows the order on screen.
QList<ShownGroup> groupsOf(ReportSection *section)
{
    QList<ShownGroup> groups;
    QVBoxLayout *layout = section->contentLayout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget *item = layout->itemAt(i)->widget();
        // Spacers and stretches in a layout have no widget and are passed over.
        if (!item)
            continue;
        if (item->objectName() == u"reportGroupHeader"_s)
            groups.append({item->accessibleName(), {}});
        else if (auto *row = qobject_cast<ReportRow *>(item); row && !groups.isEmpty())
            groups.last().keys.append(row->key());
    }
    return groups;
}

QStringList rowKeys(QWidget *within, bool visibleOnly, QWidget *screen)
{
    QStringList keys;
    for (ReportRow *row : within->findChildren<ReportRow *>())
        if (!visibleOnly || row->isVisibleTo(screen))
            keys.append(row->key());
    return keys;
}

ReportRow *rowOf(ComprehensiveReportsScreen &hub, const QString &key)
{
    // Null means that the hub does not list the report. Rows can be replaced when the lists are
    // rebuilt, so look them up again after a source changes.
    return hub.findChild<ReportRow *>(u"reportRow_"_s + key);
}

void expand(ReportSection *section)
{
    // A click on the header toggles, so an already open section must not be clicked. Going through
    // the header also tests the path a user takes.
    if (!section->isExpanded())
        QTest::mouseClick(section->header(), Qt::LeftButton);
}

void shoot(QWidget &widget, int width, int height, const QString &name)
{
    // The size is set before showing and grabbing, so the picture has the layout of the asked
    // width.
    widget.resize(width, height);
    widget.show();
    // Past the chevron's turn and the fade.
    QTest::qWait(ReportSection::kFadeMs + 100);
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(widget.grab().save(dir + u"/"_s + name + u".png"_s)) << name.toStdString();
}

class ComprehensiveReportsScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The font and style sheet are set on the application, once for each suite, and so also
        // reach the suites derived from this one.
        AppFonts::loadCairo();
        qApp->setStyleSheet(POSTheme::lightTheme().styleSheet());
    }
};

// --- Who sees the hub --------------------------------------------------------------------------

struct AccessCase {
    const char *name;
    std::function<ShopState()> shop;
    std::function<EmployeeState()> employee;
    std::optional<QString> account;
    ComprehensiveReportsScreen::View expected;
};

class ComprehensiveReportsAccessTest : public ComprehensiveReportsScreenTest,
                                       public ::testing::WithParamInterface<AccessCase> {};

TEST_P(ComprehensiveReportsAccessTest, ShowsTheHubOnlyToTheOwnerAndManagers)
{
    const AccessCase &c = GetParam();
    Sources sources(c.shop(), c.employee(), c.account);
    int built = 0;
    ComprehensiveReportsScreen hub(sources.access(), everyScreen(&built));
    EXPECT_EQ(hub.view(), c.expected);
    const bool reports = c.expected == ComprehensiveReportsScreen::View::reports;
    // Loading and refused hubs must hold no report rows at all, not merely hide them.
    EXPECT_EQ(hub.findChildren<ReportRow *>().isEmpty(), !reports);
    // The refusal text and its button are read only in the case that shows them.
    if (c.expected == ComprehensiveReportsScreen::View::refused) {
        EXPECT_EQ(hub.refusalLabel()->text(),
                  u"غير مصرح لك بعرض تقارير الأعمال الشاملة. هذا القسم متاح للمدير وصاحب العمل فقط."_s);
        EXPECT_EQ(hub.refusalBackButton()->text(), u"رجوع"_s);
    }
    EXPECT_EQ(hub.backButton()->toolTip(), u"رجوع"_s);
    EXPECT_EQ(built, 0) << "the hub builds no report before a row is tapped";
}

using View = ComprehensiveReportsScreen::View;
// The loading cases matter as much as the refusals: while the record or the shop is unknown the
// hub must wait, even for the owner's account. A failed lookup is refused instead of waiting. Each
// name becomes part of the test's name and has to be unique, with letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComprehensiveReportsAccessTest,
    ::testing::Values(
        AccessCase{"ownerWithoutRecord", [] { return shopWith(); }, [] { return EmployeeState::noRecord(); }, kOwnerId,
                   View::reports},
        AccessCase{"manager", [] { return shopWith(); },
                   [] { return EmployeeState::withRole(u"manager"_s, kShopId); }, u"m-1"_s, View::reports},
        AccessCase{"recordLoading", [] { return shopWith(); }, [] { return EmployeeState::loading(); }, u"c-1"_s,
                   View::loading},
        AccessCase{"shopLoadingForTheOwner", [] { return ShopState::loading(); },
                   [] { return EmployeeState::noRecord(); }, kOwnerId, View::loading},
        AccessCase{"cashierOnAnothersShop", [] { return shopWith(); },
                   [] { return EmployeeState::withRole(u"cashier"_s, kShopId); }, u"c-1"_s, View::refused},
        AccessCase{"failedLookup", [] { return shopWith(); }, [] { return EmployeeState::failed(); }, u"c-1"_s,
                   View::refused},
        AccessCase{"signedOut", [] { return shopWith(); }, [] { return EmployeeState::noRecord(); }, std::nullopt,
                   View::refused},
        AccessCase{"noRecordNotTheOwner", [] { return shopWith(); }, [] { return EmployeeState::noRecord(); },
                   u"stranger"_s, View::refused}),
    [](const ::testing::TestParamInfo<AccessCase> &param) { return std::string(param.param.name); });

TEST_F(ComprehensiveReportsScreenTest, FollowsTheRecordOnceItLoads)
{
    Sources sources(shopWith(), EmployeeState::loading(), u"c-1"_s);
    ComprehensiveReportsScreen hub(sources.access(), everyScreen());
    EXPECT_EQ(hub.view(), View::loading);
    // The hub is never shown here, so visibility is asked relative to the hub itself.
    EXPECT_TRUE(hub.findChild<UnifiedLoading *>()->isVisibleTo(&hub));
    sources.employee.setEmployeeState(EmployeeState::withRole(u"cashier"_s, kShopId));
    EXPECT_EQ(hub.view(), View::refused);
    // A refusal is not final: the same hub goes on to the reports when the role changes, without
    // being opened again.
    sources.employee.setEmployeeState(EmployeeState::withRole(u"manager"_s, kShopId));
    EXPECT_EQ(hub.view(), View::reports);
}

TEST_F(ComprehensiveReportsScreenTest, BothWaysBackCloseTheRefusedHub)
{
    // The bar's button and the refusal's button are each tried in both settings, since they must
    // act alike.
    for (const bool viaBar : {true, false}) {
        Sources sources(shopWith(), EmployeeState::withRole(u"cashier"_s, kShopId), u"c-1"_s);
        // Alone: the screen asks its owner to close it.
        ComprehensiveReportsScreen alone(sources.access(), everyScreen());
        // With no navigator around it the hub cannot remove itself; all it can do is send the
        // signal, exactly once per click.
        QSignalSpy back(&alone, &ComprehensiveReportsScreen::backRequested);
        alone.show();
        if (viaBar)
            QTest::mouseClick(alone.backButton(), Qt::LeftButton);
        else
            QTest::mouseClick(alone.refusalBackButton(), Qt::LeftButton);
        EXPECT_EQ(back.count(), 1);

        // Pushed over another page: the page goes.
        Navigator navigator;
        navigator.setRoot(new QWidget);
        // The pushed hub is on the heap because the navigator takes it and removes it on the way
        // back. The one above lives on the stack and is only asked to close.
        auto *hub = new ComprehensiveReportsScreen(sources.access(), everyScreen());
        navigator.push(hub);
        navigator.show();
        ASSERT_EQ(navigator.depth(), 2);
        // The cast gives both arms of the conditional one common type.
        QTest::mouseClick(viaBar ? static_cast<QWidget *>(hub->backButton()) : hub->refusalBackButton(),
                          Qt::LeftButton);
        // Only the root is left, so the hub was popped once and nothing more.
        EXPECT_EQ(navigator.depth(), 1);
    }
}

// --- What the hub lists ------------------------------------------------------------------------

TEST_F(ComprehensiveReportsScreenTest, WithoutTheGatedFeaturesListsSeventeenInFourGroupsAndTheRest)
{
    auto sources = ownerSources();
    ComprehensiveReportsScreen hub(sources->access(), everyScreen());
    // The count is that of this section's rows: 5 + 3 + 2 + 4 + 3 = 17. The quick and accounting
    // rows are not part of it.
    EXPECT_EQ(hub.additionalSection()->subtitleLabel()->text(), u"17 تقرير"_s);
    const QList<ShownGroup> groups = groupsOf(hub.additionalSection());
    // Five headers are expected: four catalogue groups, and the remaining reports under a heading
    // of their own.
    ASSERT_EQ(groups.size(), 5);
    EXPECT_EQ(groups[0].title, u"المبيعات والأداء"_s);
    EXPECT_EQ(groups[0].keys, (QStringList{u"cashier_performance"_s, u"online_sales"_s, u"returns_analysis"_s,
                                           u"sales_forecast"_s, u"payment_methods"_s}));
    EXPECT_EQ(groups[1].title, u"المنتجات والمخزون"_s);
    EXPECT_EQ(groups[1].keys,
              (QStringList{u"product_profitability"_s, u"inventory_turnover"_s, u"inventory_shrinkage"_s}));
    EXPECT_EQ(groups[2].title, u"الزبائن"_s);
    EXPECT_EQ(groups[2].keys.size(), 2);
    EXPECT_EQ(groups[3].title, u"المصاريف والموردين"_s);
    EXPECT_EQ(groups[3].keys, (QStringList{u"expense_breakdown"_s, u"supplier_debt_aging"_s, u"discount_analysis"_s,
                                           u"stock_movement"_s}));
    EXPECT_EQ(groups[4].title, u"تقارير أخرى"_s);
    EXPECT_EQ(groups[4].keys, (QStringList{u"customer_report"_s, u"supplier_report"_s, u"cash_drawer_report"_s}));
    // Folded rows are included, because this is about what exists and not what is open.
    EXPECT_EQ(rowKeys(hub.quickSection(), false, &hub),
              (QStringList{u"daily_sales"_s, u"profit_report"_s, u"inventory_valuation"_s}));
    EXPECT_EQ(rowKeys(hub.accountingSection(), false, &hub),
              (QStringList{u"income_statement"_s, u"cash_flow"_s, u"balance_sheet"_s, u"general_ledger"_s,
                           u"trial_balance"_s, u"aged_report"_s, u"tax_report"_s, u"advanced_sales"_s}));
}

TEST_F(ComprehensiveReportsScreenTest, WithAllThreeFeaturesListsTwentyOne)
{
    auto sources = ownerSources(allThreeFeatures());
    ComprehensiveReportsScreen hub(sources->access(), everyScreen());
    // The gated reports add one variant, one expiry and two serial rows: 17 + 4 = 21.
    EXPECT_EQ(hub.additionalSection()->subtitleLabel()->text(), u"21 تقرير"_s);
    const QList<ShownGroup> groups = groupsOf(hub.additionalSection());
    ASSERT_EQ(groups.size(), 6);
    // The first three keys are the ungated ones, so the gated rows come after them and do not
    // disturb their order.
    EXPECT_EQ(groups[1].keys.mid(3), (QStringList{u"variant_performance"_s, u"expiry_alerts"_s}));
    // This group exists only through its gated reports. With the switches off it has no rows and
    // no header, which is why the earlier test finds five groups.
    EXPECT_EQ(groups[4].title, u"أخرى"_s);
    EXPECT_EQ(groups[4].keys, (QStringList{u"serial_tracking"_s, u"warranty_expiry"_s}));
    EXPECT_EQ(groups[5].title, u"تقارير أخرى"_s);
}

class ComprehensiveReportsFeatureValueTest : public ComprehensiveReportsScreenTest,
                                             public ::testing::WithParamInterface<QVariant> {};

TEST_P(ComprehensiveReportsFeatureValueTest, OnlyExactlyTrueShowsAGatedReport)
{
    // All three switches get the same odd value, so one run covers each gated report.
    auto sources = ownerSources({{u"advancedVariants"_s, GetParam()}, {u"expiryTracking"_s, GetParam()},
                                 {u"batchAndSerialTracking"_s, GetParam()}});
    ComprehensiveReportsScreen hub(sources->access(), everyScreen());
    EXPECT_EQ(hub.additionalSection()->subtitleLabel()->text(), u"17 تقرير"_s);
    for (const QString &key : {u"variant_performance"_s, u"expiry_alerts"_s, u"serial_tracking"_s, u"warranty_expiry"_s})
        EXPECT_EQ(rowOf(hub, key), nullptr) << key.toStdString();
}

// The text "true" and the number 1 would both convert to true in a QVariant, so a hub that merely
// converted the value would fail here. A plain false is the ordinary off case.
INSTANTIATE_TEST_SUITE_P(Values, ComprehensiveReportsFeatureValueTest,
                         ::testing::Values(QVariant(u"true"_s), QVariant(1), QVariant(false)));

TEST_F(ComprehensiveReportsScreenTest, FeatureSwitchedOnShowsItsReportWhenTheListsAreBuiltAgain)
{
    auto sources = ownerSources();
    ComprehensiveReportsScreen hub(sources->access(), everyScreen());
    EXPECT_EQ(rowOf(hub, u"expiry_alerts"_s), nullptr);
    // Changing the shop state makes the open hub rebuild its lists. One switch adds one report, so
    // 17 becomes 18.
    sources->shop.setShopState(shopWith({{u"expiryTracking"_s, true}}));
    EXPECT_NE(rowOf(hub, u"expiry_alerts"_s), nullptr);
    EXPECT_EQ(hub.additionalSection()->subtitleLabel()->text(), u"18 تقرير"_s);
}

TEST_F(ComprehensiveReportsScreenTest, AMissingFactoryLeavesItsRowOutAndTheCountFollows)
{
    auto sources = ownerSources();
    ReportScreens screens = everyScreen();
    // These two are the whole customers group, so its header must go with them. The section's
    // count drops from 17 to 15.
    screens.byKey.remove(u"customer_rfm"_s);
    screens.byKey.remove(u"loyalty_report"_s);
    // profit_report is a quick row and tax_report an accounting row, so neither changes the count
    // of 15; the accounting rows fall from 8 to 7.
    screens.byKey.remove(u"profit_report"_s);
    screens.byKey.remove(u"tax_report"_s);
    ComprehensiveReportsScreen hub(sources->access(), screens);
    EXPECT_EQ(hub.additionalSection()->subtitleLabel()->text(), u"15 تقرير"_s);
    for (const ShownGroup &group : groupsOf(hub.additionalSection()))
        EXPECT_NE(group.title, u"الزبائن"_s) << "a group left without rows shows no header";
    EXPECT_EQ(rowOf(hub, u"profit_report"_s), nullptr);
    EXPECT_EQ(rowOf(hub, u"tax_report"_s), nullptr);
    EXPECT_EQ(rowKeys(hub.accountingSection(), false, &hub).size(), 7);
}

// --- Sections -----------------------------------------------------------------------------------

TEST_F(ComprehensiveReportsScreenTest, CollapsedSectionsShowOnlyTheQuickRows)
{
    auto sources = ownerSources(allThreeFeatures());
    ComprehensiveReportsScreen hub(sources->access(), everyScreen());
    hub.resize(900, 900);
    hub.show();
    EXPECT_FALSE(hub.additionalExpanded());
    EXPECT_FALSE(hub.accountingExpanded());
    // The search covers the whole hub, and only the three quick rows are visible while both
    // sections are shut.
    EXPECT_EQ(rowKeys(&hub, true, &hub), (QStringList{u"daily_sales"_s, u"profit_report"_s, u"inventory_valuation"_s}));
    EXPECT_EQ(hub.additionalSection()->chevron()->angle(), 0);

    expand(hub.additionalSection());
    EXPECT_TRUE(hub.additionalExpanded());
    // The rows count as visible directly after the click, before the animation ends: 3 quick rows
    // and 21 additional ones.
    EXPECT_EQ(rowKeys(&hub, true, &hub).size(), 3 + 21);
    // The chevron turns gradually, so its final angle can be read only after the fade time has
    // passed. The extra 100 ms leaves room for timer delay.
    QTest::qWait(ReportSection::kFadeMs + 100);
    EXPECT_EQ(hub.additionalSection()->chevron()->angle(), 180);

    QTest::mouseClick(hub.additionalSection()->header(), Qt::LeftButton);
    // Closing is animated as well, so the rows are counted only after it has run.
    QTest::qWait(ReportSection::kFadeMs + 100);
    EXPECT_FALSE(hub.additionalExpanded());
    EXPECT_EQ(rowKeys(&hub, true, &hub).size(), 3);
}

TEST_F(ComprehensiveReportsScreenTest, AnExpandedSectionStaysOpenAcrossAReportAndStartsShutAtTheNextOpening)
{
    auto sources = ownerSources();
    Navigator navigator;
    navigator.setRoot(new QWidget);
    auto *hub = new ComprehensiveReportsScreen(sources->access(), everyScreen());
    navigator.push(hub);
    navigator.resize(900, 900);
    navigator.show();
    expand(hub->additionalSection());
    QTest::mouseClick(rowOf(*hub, u"stock_movement"_s), Qt::LeftButton);
    // The stack is the root, the hub and the report.
    ASSERT_EQ(navigator.depth(), 3);
    navigator.pop();
    // The hub below must be the same object as before; its open section is remembered by being
    // kept alive, not by being restored.
    ASSERT_EQ(navigator.topPage(), hub);
    EXPECT_TRUE(hub->additionalExpanded());
    EXPECT_TRUE(rowOf(*hub, u"stock_movement"_s)->isVisibleTo(hub));
    EXPECT_FALSE(hub->accountingExpanded());

    // A new hub over the same sources starts shut, so the open state belongs to one hub and is not
    // kept with the access data.
    ComprehensiveReportsScreen again(sources->access(), everyScreen());
    EXPECT_FALSE(again.additionalExpanded());
    EXPECT_FALSE(again.additionalSection()->isExpanded());
}

TEST_F(ComprehensiveReportsScreenTest, EachRowPushesItsOwnScreen)
{
    auto sources = ownerSources(allThreeFeatures());
    Navigator navigator;
    navigator.setRoot(new QWidget);
    auto *hub = new ComprehensiveReportsScreen(sources->access(), everyScreen());
    navigator.push(hub);
    navigator.resize(900, 1400);
    navigator.show();
    // Both sections are opened first, so the rows are tapped in the state a user would find them
    // in.
    expand(hub->additionalSection());
    expand(hub->accountingSection());
    int opened = 0;
    // Each pass opens a report and pops it again, so the depth is 3 on every turn and a report
    // left behind would show up on the next.
    for (const ReportDefinition &report : ReportCatalogue::all()) {
        ReportRow *row = rowOf(*hub, report.key);
        ASSERT_NE(row, nullptr) << report.key.toStdString();
        row->click();
        ASSERT_EQ(navigator.depth(), 3) << report.key.toStdString();
        auto *guard = qobject_cast<RoleGuard *>(navigator.topPage());
        ASSERT_NE(guard, nullptr);
        ASSERT_NE(guard->screen(), nullptr);
        // The guard's inner screen carries the key of its factory, so two rows wired to each
        // other's report would be caught.
        EXPECT_EQ(guard->screen()->objectName(), report.key);
        navigator.pop();
        ++opened;
    }
    // 3 quick, 8 accounting and 21 additional reports make 32. The fixed number keeps the loop
    // from passing on a catalogue that has lost entries.
    EXPECT_EQ(opened, 32);
}

// --- The access rule outside the hub ------------------------------------------------------------

TEST_F(ComprehensiveReportsScreenTest, AReportOpenedWithoutTheHubRefusesACashier)
{
    Sources cashier(shopWith(), EmployeeState::withRole(u"cashier"_s, kShopId), u"c-1"_s);
    int built = 0;
    const ReportScreens screens = everyScreen(&built);
    // The factory is wrapped without a hub, so the guard has to apply the access rule on its own.
    std::unique_ptr<RoleGuard> refused(guardedReportScreen(cashier.access(), screens.byKey.value(u"profit_report"_s)));
    EXPECT_EQ(refused->decision(), AccessDecision::refuse);
    EXPECT_EQ(refused->screen(), nullptr);
    // Refusing happens before building: the factory is not called, and the report never gets the
    // chance to load anything.
    EXPECT_EQ(built, 0);

    // The same screen for the owner, and "رجوع" on a refusal takes the page away.
    auto owner = ownerSources();
    std::unique_ptr<RoleGuard> shown(guardedReportScreen(owner->access(), screens.byKey.value(u"profit_report"_s)));
    EXPECT_EQ(shown->decision(), AccessDecision::allow);
    // The counter is shared by both guards, so 1 means that only the owner's guard built a screen.
    EXPECT_EQ(built, 1);

    Navigator navigator;
    navigator.setRoot(new QWidget);
    // The cashier's sources must still be alive here, since the new guard reads them too. The
    // navigator is declared later and so destroyed first.
    navigator.push(guardedReportScreen(cashier.access(), screens.byKey.value(u"profit_report"_s)));
    navigator.show();
    auto *guard = qobject_cast<RoleGuard *>(navigator.topPage());
    ASSERT_NE(guard, nullptr);
    // The signal is sent directly, which tests the navigator's reaction to it and not the button
    // behind it.
    Q_EMIT guard->backRequested();
    EXPECT_EQ(navigator.depth(), 1);
}

// --- Screenshots --------------------------------------------------------------------------------

TEST_F(ComprehensiveReportsScreenTest, Screenshots)
{
    // The two widths stand for a wide window and a phone-sized one, and the suffix keeps their
    // files apart.
    for (const int width : {900, 390}) {
        const QString suffix = u"_"_s + QString::number(width);
        {
            // The sources come before the hub in each block, so the hub is destroyed first and
            // never holds pointers to sources that are gone.
            auto sources = ownerSources();
            ComprehensiveReportsScreen hub(sources->access(), everyScreen());
            shoot(hub, width, 700, u"reports_hub_collapsed"_s + suffix);
            expand(hub.additionalSection());
            expand(hub.accountingSection());
            // The second picture uses the same hub, now opened, and needs the greater height to
            // take in the unfolded lists.
            shoot(hub, width, 2000, u"reports_hub_expanded"_s + suffix);
        }
        {
            auto sources = ownerSources(allThreeFeatures());
            ComprehensiveReportsScreen hub(sources->access(), everyScreen());
            // Here the sections are opened before the hub is first shown, so the click on the
            // header has to work on a hidden widget too.
            expand(hub.additionalSection());
            expand(hub.accountingSection());
            shoot(hub, width, 2200, u"reports_hub_expanded_features"_s + suffix);
        }
        {
            Sources sources(shopWith(), EmployeeState::withRole(u"cashier"_s, kShopId), u"c-1"_s);
            ComprehensiveReportsScreen hub(sources.access(), everyScreen());
            shoot(hub, width, 600, u"reports_hub_refused"_s + suffix);
        }
    }
}

} // namespace
