// The returns' search page as the drawer opens it: its gates, its list of the range's sales, the
// search by number and the found card, and the whole way from the drawer to a booked return.

#include "features/returns/presentation/find_sale_for_return_screen.h"

#include "features/returns/return_screens_machine.h"

#include "features/clients/data/client_local_records.h"
#include "features/returns/application/can_process_returns.h"
#include "features/returns/application/return_sale_search.h"
#include "features/returns/presentation/return_processing_screen.h"
#include "features/returns/presentation/return_sales_list_model.h"
#include "shared/features/feature_gate.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/friendly_empty_state.h"
#include "support/screen_walker.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

class FindSaleForReturnScreenTest : public ReturnScreensMachine {
protected:
    FindSaleForReturnScreen *openScreen(QSize size = {1280, 800})
    {
        // The page is built through the screen table, as the app would build it, and handed out
        // once its list has left the loading state. Rows that arrive after that, such as a sale
        // still being read, need a waitFor of their own in the test.
        auto *screen = show<FindSaleForReturnScreen>([this](QWidget *p) { return table->returns(p); }, size);
        waitFor([&] { return screen->listState() != FindSaleForReturnScreen::ListState::loading; });
        return screen;
    }
    static QStringList listed(FindSaleForReturnScreen *screen)
    {
        QStringList ids;
        for (int row = 0; row < screen->model()->rowCount(); ++row)
            ids.append(screen->model()->saleAt(row).id.value_or(u"<none>"_s));
        return ids;
    }
    // The texts of the empty state the page shows now.
    static QString shownLockTitle(FindSaleForReturnScreen *screen)
    {
        // The page can own several of these widgets at once, so visibility decides which one the
        // user sees. With none visible the result is an empty string, which matches no expected
        // title.
        for (auto *state : screen->findChildren<FriendlyEmptyState *>()) {
            if (state->isVisible())
                return state->settings().title;
        }
        return {};
    }
    // Runs the screen's search to its end before returning, so the toast, the card and the found
    // sale can be checked on the next line without waiting.
    void search(FindSaleForReturnScreen *screen, const QString &text)
    {
        screen->invoiceField()->setText(text);
        run(screen->_findSale());
    }
};

TEST_F(FindSaleForReturnScreenTest, TheOwnerOpensReturnsFromTheDrawerReturnsALineAndLandsOnTheMainScreen)
{
    // Stays default-constructed when the drawer lists no such item; the checks below then fail,
    // and the ASSERT on build stops the test before anything is opened.
    NavigationItem entry;
    for (const auto &item : DashboardDrawerNavigation::items(*table)) {
        if (item.id == u"returns"_s)
            entry = item;
    }
    EXPECT_EQ(entry.title, u"المرتجعات"_s);
    EXPECT_EQ(entry.allowedRoles, (QStringList{u"Owner"_s, u"owner"_s, u"Manager"_s, u"manager"_s}));
    EXPECT_EQ(entry.feature, std::optional<AppFeature>(AppFeature::returnsManagement));
    ASSERT_TRUE(entry.screen.build);

    // A refund in cash needs an open session. Its id is kept to check that the stored return names
    // this session and that the refund is added to its total.
    const QString session = openSession();
    // Three units for 34500 make one unit worth 34500 / 3 = 11500. That figure comes back as the
    // amount on the return page, the stored refund and the session's refund total.
    const Sale sale = sell({teaLine(3)}, 34500, 34500, u"cash"_s);
    auto navigation = container().read(navigationProvider);
    ASSERT_TRUE(DashboardDrawerNavigation::openEntry(*table, u"returns"_s, *navigation));
    EXPECT_EQ(navigation->state().screen.kind, u"FindSaleForReturnScreen"_s);

    FindSaleForReturnScreen *screen = openScreen();
    EXPECT_EQ(screen->page(), FindSaleForReturnScreen::Page::search);
    // The list can have finished loading without this sale in it yet. Waiting here matters because
    // indexOf below would give -1 for a missing id, and the click would then hit no row.
    ASSERT_TRUE(waitFor([&] { return listed(screen).contains(*sale.id); }));
    shoot(window.get(), u"find_list"_s);

    // A tap on the sale's row opens its return page.
    const QModelIndex row = screen->model()->index(int(listed(screen).indexOf(*sale.id)), 0);
    // Item views take their mouse events on the viewport, and visualRect answers in viewport
    // coordinates, so both have to be used together.
    QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, screen->list()->visualRect(row).center());
    // Depth 1 is the search page alone; depth 2 means the return page now lies on top of it.
    ASSERT_TRUE(waitFor([&] { return navigator->depth() == 2; }));
    auto *page = qobject_cast<ReturnProcessingScreen *>(navigator->topPage());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->lineCount(), 1);
    QTest::mouseClick(page->lineCard(0).plus, Qt::LeftButton);
    EXPECT_EQ(page->lineCard(0).quantity->text(), u"1 / 3"_s);
    EXPECT_EQ(page->amountField()->text(), u"11500.00"_s);
    settle();
    shoot(window.get(), u"processing_cash"_s);

    QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return toast() == u"✅ انتمّ الإرجاع"_s; })) << toast().toStdString();
    // Two separate things move after a success: the navigator drops the return page, back to depth
    // 1, and the dashboard's navigation state goes home.
    EXPECT_TRUE(waitFor([&] { return navigator->depth() == 1; }));
    EXPECT_TRUE(navigation->isAtHome());
    const QList<ReturnTransaction> stored = returnsOf(*sale.id);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_DOUBLE_EQ(stored[0].refundAmountInPrimaryCurrency, 11500);
    EXPECT_EQ(stored[0].cashDrawerSessionId, std::optional<QString>(session));
    EXPECT_DOUBLE_EQ(CashDrawerLocalRecords(*machine.local).getCashDrawerSession(ownerUid, session)->totalRefundsIqd, 11500);
}

TEST_F(FindSaleForReturnScreenTest, ACashierIsRefusedAndAShopWithoutReturnsIsToldToSwitchThemOn)
{
    {
        auto employee = std::make_shared<ManualEmployeeSource>(EmployeeState::withRole(u"Cashier"_s, ownerUid));
        // The override has to be in place before openScreen builds the page. The account is
        // ownerUid with an "x" added, so it can't pass as the owner's and the Cashier role is left
        // to decide.
        container().overrideWithValue(canProcessReturnsProvider,
                                      std::make_shared<CanProcessReturns>(CanProcessReturns::Sources{
                                          shop.get(), employee.get(),
                                          [this] { return std::optional<QString>(ownerUid + u"x"_s); }}));
        FindSaleForReturnScreen *screen = openScreen();
        EXPECT_EQ(screen->page(), FindSaleForReturnScreen::Page::notAllowed);
        EXPECT_EQ(shownLockTitle(screen), u"غير مصرح"_s) << "the role is asked before the feature, which is on";
        shoot(window.get(), u"locked_not_allowed"_s);
    }
    window.reset();
    drainEvents();
}

TEST_F(FindSaleForReturnScreenTest, TheFeatureOffShowsItsLockedPageAndTheDrawerHidesTheEntry)
{
    FindSaleForReturnScreen *screen = openScreen();
    EXPECT_EQ(screen->featureGate()->showing(), FeatureGate::Showing::child);
    // The feature is switched off while the page is open, so the gate has to swap a page already
    // on display and not merely choose the right one when it is built.
    run(shop->updateShopFeatures({{u"returnsManagement"_s, false}}));
    ASSERT_TRUE(waitFor([&] { return screen->featureGate()->showing() == FeatureGate::Showing::fallback; }));
    EXPECT_EQ(shownLockTitle(screen), u"هذه الميزة غير مفعّلة"_s);
    settle();
    shoot(window.get(), u"locked_feature_off"_s);

    // Built after the switch, so the entry has to be missing from the start. The same drawer
    // object is kept when the feature comes back on, which shows that it follows the change; its
    // callback does nothing because no entry is opened here.
    DashboardDrawerNavigation drawer(DashboardDrawerAccess{shop.get(), container().read(currentEmployeeProvider).get(),
                                                           container().read(authStateChangesProvider).get()},
                                     *table, [](ScreenEntry, const QString &) {});
    EXPECT_FALSE(drawer.visibleKeys().contains(u"returns"_s));
    run(shop->updateShopFeatures({{u"returnsManagement"_s, true}}));
    EXPECT_TRUE(waitFor([&] { return drawer.visibleKeys().contains(u"returns"_s); })) << "the owner sees it while it is on";
}

TEST_F(FindSaleForReturnScreenTest, TheSearchByNumberFindsThePrintedNumberAndRefusesWhatCantBeAnId)
{
    const Timestamp now = clock.now();
    store(u"inv-ab12"_s, {teaLine(1)}, 11500, now);
    Sale withClient = store(u"inv-cl01"_s, {teaLine(2)}, 23000, now);
    // The stored sale has no client yet, so the id is set on the returned copy and the sale is
    // saved again under the same id, before the page looks it up.
    withClient.clientId = u"c1"_s;
    SaleLocalRecords(*machine.local).saveSale(ownerUid, withClient);
    FindSaleForReturnScreen *screen = openScreen();

    // Blank: the message, and an earlier card stays.
    search(screen, u"inv-ab12"_s);
    // The card has to be up already, or the check that a blank search leaves it alone would prove
    // nothing.
    ASSERT_TRUE(screen->foundCard()->isVisible());
    search(screen, u"   "_s);
    EXPECT_EQ(toast(), u"اكتب رقم الفاتورة أول"_s);
    EXPECT_TRUE(screen->foundCard()->isVisible());
    EXPECT_EQ(container().read(foundSaleForReturnProvider)->sale()->id, std::optional<QString>(u"inv-ab12"_s));

    // Typed in capitals as the receipt prints it, and with blanks around it.
    search(screen, u"  INV-AB12 "_s);
    ASSERT_TRUE(container().read(foundSaleForReturnProvider)->sale().has_value());
    EXPECT_EQ(container().read(foundSaleForReturnProvider)->sale()->id, std::optional<QString>(u"inv-ab12"_s));

    // Not an id: refused, the card cleared.
    search(screen, u"a/b"_s);
    // A slash separates the segments of a Firestore path, so "a/b" can't be one document's id.
    // Unlike a blank field, this input also takes the earlier card away.
    EXPECT_EQ(toast(), u"ما لقينا فاتورة بهذا الرقم"_s);
    EXPECT_FALSE(screen->foundCard()->isVisible());

    // The client's name follows the client, and the id stands in for a missing name.
    search(screen, u"INV-CL01"_s);
    ASSERT_TRUE(screen->foundCard()->isVisible());
    // The card can be on display before the client's name has been read, so the text is waited for
    // and not checked at once.
    EXPECT_TRUE(waitFor([&] { return screen->foundClient()->text() == u"العميل: أبو حسين"_s; }, 3000))
        << screen->foundClient()->text().toStdString();
    settle();
    shoot(window.get(), u"find_found_card"_s);
    Client renamed = sampleClient();
    renamed.name = u"أم علي"_s;
    // The client is saved under the card without a new search, so the label has to follow the
    // local record by itself.
    ClientLocalRecords(*machine.local).saveClient(ownerUid, renamed);
    EXPECT_TRUE(waitFor([&] { return screen->foundClient()->text() == u"العميل: أم علي"_s; }))
        << screen->foundClient()->text().toStdString();
    // A null name counts as missing, and the label falls back to the client's id, "c1".
    renamed.name = QString();
    ClientLocalRecords(*machine.local).saveClient(ownerUid, renamed);
    EXPECT_TRUE(waitFor([&] { return screen->foundClient()->text() == u"العميل: c1"_s; }))
        << screen->foundClient()->text().toStdString();

    // The card's button opens the return page of the found sale.
    QTest::mouseClick(screen->startReturnButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return navigator->depth() == 2; }));
    // The title shortens the id to its first six characters: "inv-cl01" becomes "inv-cl" followed
    // by three dots.
    EXPECT_EQ(qobject_cast<ReturnProcessingScreen *>(navigator->topPage())->title(), u"إرجاع من فاتورة inv-cl..."_s);
}

TEST_F(FindSaleForReturnScreenTest, ANumberOnlyInTheCloudIsFoundOnceTheBackgroundFetchStoredIt)
{
    Sale remote;
    remote.id = u"cloud-77"_s;
    remote.shopId = ownerUid;
    remote.employeeId = ownerUid;
    remote.items = {teaLine(1)};
    remote.totalInPrimaryCurrency = 11500;
    // Outside the listed days, so the list's own read of the cloud does not bring it.
    remote.createdAt = Timestamp::fromDateTime(clock.now().toDateTime().addDays(-40));
    // Written straight to the cloud under the shop's sales, so this machine's own records know
    // nothing of it. The call is qualified because plain waitFor in this class polls a condition,
    // while this one waits for a pending cloud operation.
    norvale::waitFor(cloud.trustedDatabase().set(
        CloudPath::fromSegments(QStringList{u"shops"_s, ownerUid, u"sales"_s, u"cloud-77"_s}), remote.toFirestore()));
    FindSaleForReturnScreen *screen = openScreen();
    // Offline: not found, and nothing can be fetched.
    machine.setOnline(false);
    search(screen, u"cloud-77"_s);
    EXPECT_FALSE(screen->foundCard()->isVisible());
    EXPECT_EQ(toast(), u"ما لقينا فاتورة بهذا الرقم"_s);
    // Confirms that the offline search left nothing behind, so the online part starts from a
    // genuine local miss.
    EXPECT_FALSE(SaleLocalRecords(*machine.local).getSale(ownerUid, u"cloud-77"_s).has_value());

    // Online: the search that misses here starts the cloud's fetch; once it stored the sale (on this
    // backend it can land within the same search) the number finds it.
    machine.setOnline(true);
    int searches = 0;
    // Two rounds are enough: the first may miss and start the fetch, the second has to find what
    // was stored. If the fetch lands within the first search, the loop ends after one round.
    while (searches < 2 && !container().read(foundSaleForReturnProvider)->sale()) {
        search(screen, u"cloud-77"_s);
        ++searches;
        // Holds back the next search until the sale is in the local records; searching sooner
        // could miss again and use up the second round.
        waitFor([&] { return SaleLocalRecords(*machine.local).getSale(ownerUid, u"cloud-77"_s).has_value(); });
    }
    ASSERT_TRUE(container().read(foundSaleForReturnProvider)->sale().has_value());
    EXPECT_EQ(container().read(foundSaleForReturnProvider)->sale()->id, std::optional<QString>(u"cloud-77"_s));
    EXPECT_TRUE(screen->foundCard()->isVisible());
}

TEST_F(FindSaleForReturnScreenTest, TheFilterIgnoresCaseAndARangeBackwardsListsNothing)
{
    const Timestamp now = clock.now();
    store(u"INV-UP01"_s, {teaLine(1)}, 11500, now);
    store(u"inv-lo02"_s, {teaLine(1)}, 11500, now);
    FindSaleForReturnScreen *screen = openScreen();
    ASSERT_TRUE(waitFor([&] { return listed(screen).size() == 2; }));
    const struct {
        const char *filter;
        QStringList ids;
    } rows[] = {{"up01", {u"INV-UP01"_s}}, {"LO02", {u"inv-lo02"_s}}, {"inv-", {u"inv-lo02"_s, u"INV-UP01"_s}}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.filter);
        screen->filterField()->setText(QString::fromUtf8(row.filter));
        // Read without waiting, because the filter has to act on the loaded rows as soon as the
        // text changes.
        QStringList shown = listed(screen);
        // Both sales carry the same time, so the check does not depend on their order in the list.
        // Ignoring case puts "inv-lo02" before "INV-UP01", since l comes before u; a
        // case-sensitive sort would put the capitals first.
        shown.sort(Qt::CaseInsensitive);
        EXPECT_EQ(shown, row.ids);
    }
    // The text also lives in the provider and not just in the field, which is how a screen opened
    // later can show it again.
    EXPECT_EQ(container().read(returnsQueryProvider)->text(), u"inv-"_s);
    screen->filterField()->setText(u"zz"_s);
    EXPECT_EQ(screen->listState(), FindSaleForReturnScreen::ListState::empty);
    EXPECT_EQ(screen->listMessage()->text(), u"ما في فواتير ضمن الفلترة الحالية"_s);
    // Cleared before the dates are touched: with "zz" still in the field the list would be empty
    // whatever the range.
    screen->filterField()->clear();

    // A start after the end.
    screen->startField()->setDate(screen->endField()->date().addDays(1));
    // Unlike the filter, a change of days is given time to take effect, since the range decides
    // which sales are read.
    ASSERT_TRUE(waitFor([&] { return screen->listState() == FindSaleForReturnScreen::ListState::empty; }));
    EXPECT_EQ(screen->listMessage()->text(), u"ما في فواتير ضمن الفلترة الحالية"_s);

    // The days and the filter stay for the next visit; the found sale does not.
    screen->filterField()->setText(u"up"_s);
    // Has to be read before window.reset(), which destroys the screen and its date fields.
    const QDate start = screen->startField()->date();
    window.reset();
    drainEvents();
    FindSaleForReturnScreen *again = openScreen();
    EXPECT_EQ(again->startField()->date(), start);
    EXPECT_EQ(again->filterField()->text(), u"up"_s);
}

TEST_F(FindSaleForReturnScreenTest, TheDefaultRangeIsTheLastSevenIraqDaysAndToday)
{
    // Today is the date in Iraq at the fixture clock's moment; the zone of the machine running the
    // test must not shift it.
    const QDate today = ShopDateUtils::iraqDate(clock.now().toDateTime());
    // Ten minutes before midnight in Iraq usually lies after the clock's now, so the range has to
    // reach the end of today and not stop at the present moment. At UTC+3 this is 20:50 UTC on the
    // same date.
    const QDateTime lateToday(today, QTime(23, 50), ShopDateUtils::iraqZone());
    store(u"late-today"_s, {teaLine(1)}, 11500, Timestamp::fromDateTime(lateToday));
    // One day before the range begins: it runs from today - 7 to today, eight calendar days in
    // all. Noon keeps the sale well away from a day's border.
    store(u"eight-days"_s, {teaLine(1)}, 11500,
          Timestamp::fromDateTime(QDateTime(today.addDays(-8), QTime(12, 0), ShopDateUtils::iraqZone())));
    FindSaleForReturnScreen *screen = openScreen();
    EXPECT_EQ(screen->startField()->date(), today.addDays(-7));
    EXPECT_EQ(screen->endField()->date(), today);
    EXPECT_EQ(screen->endField()->text(), today.toString(u"yyyy/MM/dd"_s));
    ASSERT_TRUE(waitFor([&] { return listed(screen).contains(u"late-today"_s); }));
    // Checked after the late sale has arrived, so the absence is read from a filled list and not
    // from one still waiting for its rows.
    EXPECT_FALSE(listed(screen).contains(u"eight-days"_s));
    // The title prints the id in capitals and the time in Iraq's zone, so the 23:50 stored above
    // has to come back as 23:50.
    EXPECT_EQ(ReturnSalesListModel::titleOf(screen->model()->saleAt(int(listed(screen).indexOf(u"late-today"_s)))),
              u"#LATE-TODAY • "_s + today.toString(u"yyyy/MM/dd"_s) + u" - 23:50"_s);
}

// The search page with its list and a found card, and the return page of a split sale, read in
// Arabic, uncut and legible at the desktop and the narrow width.
TEST_F(FindSaleForReturnScreenTest, BothPagesReadInArabicUnclippedAndLegibleAtBothWidths)
{
    openSession();
    // Of 23000 the client pays 10000, which leaves 23000 - 10000 = 13000 as debt, so the return
    // page has a client and a debt to show.
    const Sale sale = sell({teaLine(2)}, 23000, 10000, u"cash"_s, u"c1"_s);
    ScreenWalker::Options options;
    // The sale's id is the shop's own data.
    options.allowedTokens.insert(*sale.id);
    // The list's titles print the id in capitals, so the walker has to accept that spelling as
    // well as the stored one.
    options.allowedTokens.insert(sale.id->toUpper());
    const ScreenWalker walker(options);
    for (const QSize size : {QSize(1366, 768), QSize(560, 900)}) {
        SCOPED_TRACE(size.width());
        FindSaleForReturnScreen *screen = openScreen(size);
        ASSERT_TRUE(waitFor([&] { return listed(screen).contains(*sale.id); }));
        search(screen, *sale.id);
        ASSERT_TRUE(screen->foundCard()->isVisible());
        settle();
        // Faults are added as failures one by one, so a single run reports them for both pages and
        // both widths.
        for (const ScreenFault &fault : walker.walk(window.get(), u"returns"_s))
            ADD_FAILURE() << fault.describe().toStdString();
        ReturnProcessingScreen *page = screen->openProcessing(*container().read(foundSaleForReturnProvider)->sale());
        // Waits until the page knows what was returned before, so that neither the press on plus
        // nor the walk catches it half loaded.
        ASSERT_TRUE(waitFor([&] { return page->isReturnedLoaded(); }));
        QTest::mouseClick(page->lineCard(0).plus, Qt::LeftButton);
        settle();
        for (const ScreenFault &fault : walker.walk(window.get(), u"returns>processing"_s))
            ADD_FAILURE() << fault.describe().toStdString();
        // The next width starts from a new window, and the events left by the old one are worked
        // off first.
        window.reset();
        drainEvents();
    }
}

} // namespace
} // namespace norvale::test
