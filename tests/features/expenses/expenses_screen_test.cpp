/*
 * Drives the expenses screen as a user would, in a window with a fixed "now", and compares what
 * its tabs, dialogs, toasts and exported workbook show. Tests put expenses into the store, open
 * the screen and wait until its list and monthly figures have loaded, then click or call it and
 * read its state and models. The fixture's account, viewer and shop sources decide what the screen
 * may offer, and its file store stands in for the save dialog. Loading is asynchronous, so checks
 * after a change need a wait or drained events first.
 */
#include "expense_screen_fixture.h"

#include "features/expenses/presentation/expense_analytics.h"
#include "features/expenses/presentation/expense_form_dialog.h"
#include "features/expenses/presentation/expense_list_model.h"
#include "features/expenses/presentation/expenses_screen.h"
#include "features/expenses/presentation/monthly_expense_chart.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "support/xlsx_read_back.h"

#include <QCalendarWidget>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace norvale::test {
namespace {

class ExpensesScreenTest : public ExpenseScreenFixture {
protected:
    // The expected expenses should be stored before this is called, because it returns only after
    // the first load. The wait is checked with EXPECT, since gtest's ASSERT macros cannot be used
    // in a function that returns a value.
    ExpensesScreen *open()
    {
        ExpensesScreen::Services services;
        services.fileStore = &fileStore;
        services.openCashDashboard = [this] { ++cashDashboardOpened; };
        auto *screen = show([&](QWidget *parent) { return new ExpensesScreen(container(), access(), services, parent); },
                            QSize(520, 820));
        EXPECT_TRUE(settled(screen));
        return screen;
    }

    bool settled(ExpensesScreen *screen)
    {
        // The monthly totals finish loading apart from the list, so isLoaded alone would let a
        // test read a chart still without its values. The analytics pointer is tested before it is
        // used, as it may still be null while polling.
        return waitFor([screen] { return screen->isLoaded() && screen->analytics() && !screen->analytics()->isMonthlyLoading(); });
    }

    // Titles are read in row order, so comparing the list checks the sorting as well as the
    // contents.
    QStringList listTitles(ExpensesScreen *screen)
    {
        QStringList titles;
        for (int row = 0; row < screen->listModel()->rowCount(); ++row)
            titles.append(screen->listModel()->index(row).data(ExpenseListModel::TitleRole).toString());
        return titles;
    }

    // "Now" is 6 December 2025, 08:46 in Iraq; the default range starts 30 days back at that time.
    const QDate today{2025, 12, 6};
    int cashDashboardOpened = 0;
};

TEST_F(ExpensesScreenTest, TheThreeTabsShowTheRangesExpenses)
{
    addExpense(u"إيجار المحل"_s, ExpenseCategory::rent, 250000, iraqAt(today.addDays(-3), 10, 0));
    // The markup in this description must come back letter for letter in the list title further
    // down.
    addExpense(u"فاتورة الكهرباء <b>كانون</b>"_s, ExpenseCategory::utilities, 45000, iraqAt(today.addDays(-2), 11, 30));
    addExpense(u"راتب عامل"_s, ExpenseCategory::salaries, 5000, iraqAt(today, 8, 0));
    // Before the range's first moment (30 days back at this time of day): left out.
    addExpense(u"قديم"_s, ExpenseCategory::rent, 99, iraqAt(today.addDays(-30), 8, 0));
    ExpensesScreen *screen = open();

    EXPECT_EQ(screen->tabs()->count(), 3);
    EXPECT_EQ(screen->tabs()->tabText(0), u"نظرة عامة"_s);
    EXPECT_EQ(screen->tabs()->tabText(1), u"المعاملات"_s);
    EXPECT_EQ(screen->tabs()->tabText(2), u"تحليلات"_s);
    // 250,000 + 45,000 + 5,000 = 300,000. The old expense of 99, at 08:00 on 6 November, lies 46
    // minutes before the range's start at 08:46; had it been counted, the total would read
    // 300,099.
    EXPECT_EQ(screen->overviewTotalText(), u"300,000 د.ع"_s);
    EXPECT_EQ(screen->rangeChipText(), u"2025/11/06 - 2025/12/06"_s);
    // The shares are of the 300,000 total: 250,000 is 83.3%, 45,000 is 15.0% and 5,000 is 1.7%,
    // rounded to one decimal.
    EXPECT_EQ(screen->overviewCards(), (QList<QStringList>{{u"إيجار"_s, u"250,000 د.ع"_s, u"83.3%"_s},
                                                          {u"مرافق"_s, u"45,000 د.ع"_s, u"15.0%"_s},
                                                          {u"رواتب"_s, u"5,000 د.ع"_s, u"1.7%"_s}}));
    screenshot(*window, u"expenses_overview"_s);

    screen->tabs()->setCurrentIndex(1);
    drainEvents();
    EXPECT_EQ(listTitles(screen), (QStringList{u"إيجار المحل"_s, u"فاتورة الكهرباء <b>كانون</b>"_s, u"راتب عامل"_s}));
    EXPECT_EQ(screen->listModel()->index(0).data(ExpenseListModel::SubtitleRole).toString(), u"إيجار - 3/12/2025"_s);
    EXPECT_EQ(screen->listModel()->index(0).data(ExpenseListModel::AmountRole).toString(), u"250,000 د.ع"_s);
    EXPECT_TRUE(screen->listView()->isVisible());
    screenshot(*window, u"expenses_list"_s);

    screen->tabs()->setCurrentIndex(2);
    drainEvents();
    ASSERT_NE(screen->analytics(), nullptr);
    EXPECT_EQ(screen->analytics()->categoryRows().size(), 3);
    EXPECT_NE(screen->analytics()->chart(), nullptr);
    screenshot(*window, u"expenses_analytics"_s);
}

TEST_F(ExpensesScreenTest, TheDetailSheetShowsTheExpenseAsPlainTextAndOffersNoEdit)
{
    addExpense(u"<i>صيانة</i> المكيف"_s, ExpenseCategory::maintenance, 75000, iraqAt(today, 8, 5));
    ExpensesScreen *screen = open();
    screen->tabs()->setCurrentIndex(1);
    drainEvents();
    // The row's rectangle is usable only once the list's tab is current and its events are
    // drained, so this must follow both steps. The click goes to the viewport, which is the widget
    // that receives a list view's mouse events.
    const QRect first = screen->listView()->visualRect(screen->listModel()->index(0));
    QTest::mouseClick(screen->listView()->viewport(), Qt::LeftButton, {}, first.center());
    drainEvents();
    auto *sheet = window->findChild<FormBottomSheet *>(u"expenseDetailSheet"_s);
    ASSERT_NE(sheet, nullptr);
    QStringList labels;
    for (QLabel *label : sheet->findChildren<QLabel *>(u"expenseDetailLabel"_s))
        labels.append(label->text());
    EXPECT_EQ(labels, (QStringList{u"الفئة: "_s, u"المبلغ: "_s, u"التاريخ: "_s}));
    QStringList values;
    for (QLabel *label : sheet->findChildren<QLabel *>(u"expenseDetailValue"_s))
        values.append(label->text());
    EXPECT_EQ(values, (QStringList{u"صيانة"_s, u"75,000 د.ع"_s, u"2025/12/06 – 08:05"_s}));
    auto *title = sheet->findChild<QLabel *>(u"expenseDetailTitle"_s);
    ASSERT_NE(title, nullptr);
    // The format needs its own check: QLabel::text() returns the source string even when the label
    // renders it as rich text, so the comparison below would pass either way.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), u"<i>صيانة</i> المكيف"_s);
    for (QPushButton *button : sheet->findChildren<QPushButton *>())
        EXPECT_NE(button->text(), u"تعديل"_s);
    screenshot(*sheet, u"expenses_detail_sheet"_s);
}

TEST_F(ExpensesScreenTest, AnExpenseAddedThroughTheFormShowsInEveryTabAtOnce)
{
    openSession();
    addExpense(u"إيجار"_s, ExpenseCategory::rent, 1000, iraqAt(today, 7, 0));
    ExpensesScreen *screen = open();
    // The open session is looked up apart from the list, so a settled screen may not know it yet.
    // Clicking add before it arrives would not lead to the form.
    ASSERT_TRUE(waitFor([screen] { return screen->state().activeSessionId.has_value(); }));
    ASSERT_TRUE(screen->addButton()->isVisible());
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    drainEvents();
    // QPointer turns null when the dialog is destroyed, which is how the wait after saving knows
    // that the form has closed.
    QPointer<ExpenseFormDialog> form = screen->findChild<ExpenseFormDialog *>();
    ASSERT_TRUE(form);
    screenshot(*form, u"expense_form"_s);
    form->descriptionField()->setText(u"أكياس"_s);
    form->amountField()->setText(u"500"_s);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&form] { return !form; }));
    ASSERT_TRUE(settled(screen));
    // The form's expense is dated at the current time, 08:46, and so comes after the one from
    // 07:00.
    EXPECT_EQ(listTitles(screen), (QStringList{u"إيجار"_s, u"أكياس"_s}));
    EXPECT_EQ(screen->overviewTotalText(), u"1,500 د.ع"_s);
    // The analytics part refreshes on its own, so its rows are polled until both categories are
    // there. The pointer is fetched anew on each poll rather than kept from before the save.
    ASSERT_TRUE(waitFor([screen] { return screen->analytics()->categoryRows().size() == 2; }));
    // December holds both expenses, 1000 + 500.
    EXPECT_EQ(screen->analytics()->chart()->monthValue(12), 1500);
}

TEST_F(ExpensesScreenTest, WithoutASessionTheAddButtonLeadsToTheCashDashboard)
{
    ExpensesScreen *screen = open();
    // The first toast appears on opening, without a click. Waiting for it here keeps it from being
    // confused with the one the add button raises below.
    ASSERT_TRUE(waitFor([this] { return toastText(window.get()) == ExpensesScreen::kNoSessionAtStart; }));
    EXPECT_FALSE(screen->state().activeSessionId.has_value());
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(screen->findChild<ExpenseFormDialog *>(), nullptr);
    EXPECT_EQ(toastText(window.get()), ExpensesScreen::kCannotAdd);
    QPushButton *action = AppToast::of(window.get())->actionButton();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), ExpensesScreen::kGoToDrawer);
    screenshot(*window, u"expenses_no_session"_s);
    QTest::mouseClick(action, Qt::LeftButton);
    // Pressing the toast's action both calls the service callback, once, and takes the toast down.
    EXPECT_EQ(cashDashboardOpened, 1);
    EXPECT_FALSE(AppToast::of(window.get())->isShowing());
}

TEST_F(ExpensesScreenTest, AOneDayRangeCoversThatWholeIraqDay)
{
    const QDate day(2025, 11, 20);
    // Two expenses sit on the day's first and last minute and two just outside it, so a bound that
    // is off by one minute changes the list.
    addExpense(u"قبل اليوم"_s, ExpenseCategory::other, 1, iraqAt(day.addDays(-1), 23, 59));
    addExpense(u"أول اليوم"_s, ExpenseCategory::other, 2, iraqAt(day, 0, 0));
    addExpense(u"آخر اليوم"_s, ExpenseCategory::other, 3, iraqAt(day, 23, 59));
    addExpense(u"بعد اليوم"_s, ExpenseCategory::other, 4, iraqAt(day.addDays(1), 0, 0));
    ExpensesScreen *screen = open();
    DateRangePickerDialog *picker = screen->_showDateRangePicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->startCalendar()->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(picker->startCalendar()->maximumDate(), today);
    // The same day as start and end must still span the whole day rather than an empty moment at
    // midnight.
    picker->setRange(day, day);
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(listTitles(screen), (QStringList{u"أول اليوم"_s, u"آخر اليوم"_s}));
    // 2 + 3 = 5. The outer two, 1 + 4, would give the same sum, so it is the titles above that
    // settle which rows were kept.
    EXPECT_EQ(screen->overviewTotalText(), u"5 د.ع"_s);
    // Iraq is three hours ahead of UTC, so its midnight on 20 November is 21:00 UTC on the 19th.
    EXPECT_EQ(screen->state().startDate.toDateTime(), QDateTime(QDate(2025, 11, 19), QTime(21, 0), Qt::UTC));
}

TEST_F(ExpensesScreenTest, FiveCategoriesGiveThreeCardsInFirstOccurrenceOrderAndTheTotalOfAll)
{
    const std::vector<std::pair<ExpenseCategory, double>> spent{{ExpenseCategory::transportation, 10},
                                                                {ExpenseCategory::rent, 500},
                                                                {ExpenseCategory::taxes, 20},
                                                                {ExpenseCategory::supplies, 30},
                                                                {ExpenseCategory::marketing, 40}};
    int minute = 0;
    // The minutes run from 08:00 to 08:04, so date order equals the order of the table and every
    // expense falls before "now".
    for (const auto &[category, amount] : spent)
        addExpense(u"بند"_s, category, amount, iraqAt(today, 8, minute++));
    ExpensesScreen *screen = open();
    // 10 + 500 + 20 + 30 + 40 = 600, with the two categories that get no card included. The shares
    // below are taken from this total too: 10 of 600 is 1.7%.
    EXPECT_EQ(screen->overviewTotalText(), u"600 د.ع"_s);
    const QList<QStringList> cards = screen->overviewCards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards.at(0), (QStringList{u"نقل"_s, u"10 د.ع"_s, u"1.7%"_s}));
    EXPECT_EQ(cards.at(1), (QStringList{u"إيجار"_s, u"500 د.ع"_s, u"83.3%"_s}));
    // The third card is taxes with 20. Sorting by amount would have put marketing with 40 or
    // supplies with 30 ahead of it.
    EXPECT_EQ(cards.at(2).at(0), expenseCategoryLabel(ExpenseCategory::taxes));
}

TEST_F(ExpensesScreenTest, AnEmptyRangeShowsTheEmptyStatesAndAZeroTotal)
{
    ExpensesScreen *screen = open();
    EXPECT_EQ(screen->listMessage(), u"ما في مصروفات لهذه الفترة"_s);
    EXPECT_EQ(screen->overviewTotalText(), u"0 د.ع"_s);
    EXPECT_TRUE(screen->overviewCards().isEmpty());
    screen->tabs()->setCurrentIndex(1);
    drainEvents();
    screenshot(*window, u"expenses_empty_list"_s);
}

TEST_F(ExpensesScreenTest, TheAddButtonShowsOnlyForAnOwnerOrManager)
{
    struct Case {
        EmployeeState employee;
        QString account;
        bool shown;
    };
    const QString stranger = u"someone-else"_s;
    // An empty account stands for the shop's owner. The first and last rows share the same
    // employee state and differ only in the account, so ownership alone decides between them.
    const std::vector<Case> cases{
        {EmployeeState::noRecord(), {}, true},          // the shop's owner without a record
        {EmployeeState::withRole(u"manager"_s), {}, true},
        {EmployeeState::withRole(u"cashier"_s), {}, false},
        {EmployeeState::loading(), {}, false},
        {EmployeeState::failed(), {}, false},
        {EmployeeState::noRecord(), stranger, false},   // no record and not the owner
    };
    ExpensesScreen *screen = open();
    // One screen stays open through all cases, so the button has to follow the changed account and
    // role without being reopened. The events are drained before each check for that reason.
    for (const Case &c : cases) {
        account.setAccountId(c.account.isEmpty() ? ownerUid : c.account);
        viewer.setEmployeeState(c.employee);
        drainEvents();
        EXPECT_EQ(screen->addButton()->isVisible(), c.shown) << static_cast<int>(c.employee.status);
        EXPECT_EQ(screen->addButton()->isEnabled(), c.shown);
    }
    viewer.setEmployeeState(EmployeeState::withRole(u"cashier"_s));
    account.setAccountId(ownerUid);
    drainEvents();
    screenshot(*window, u"expenses_cashier"_s);
}

TEST_F(ExpensesScreenTest, TheExportOfARangeReadsBackAsTheSheetOfItsRows)
{
    addExpense(u"إيجار"_s, ExpenseCategory::rent, 250000, iraqAt(today.addDays(-1), 14, 5));
    // Built by hand because this row needs a dollar amount and a fraction in dinars. Its
    // description looks like a formula so that the export can be shown to write it as text.
    ExpenseRecord usd;
    usd.description = u"=SUM(A1)"_s;
    usd.category = ExpenseCategory::supplies;
    usd.amountIqd = 13100.5;
    usd.amountUsd = 10;
    usd.amountInPrimaryCurrency = 13100.5;
    usd.userId = ownerUid;
    usd.shopId = shopId;
    usd.date = Timestamp::fromDateTime(iraqAt(today, 7, 45));
    usd.createdAt = usd.date;
    expenses().createExpense(shopId, usd);
    ExpensesScreen *screen = open();
    bool busyWhileAsking = false;
    // The hook runs while the file store is being asked for a place to save, that is, in the
    // middle of the export. It captures the busy state at that moment and tries a second export,
    // which must not reach the store: calls stays at 1.
    files->whileAsking = [&] {
        busyWhileAsking = screen->state().exporting && !screen->exportButton()->isEnabled();
        // A second press while the first export runs is ignored.
        screen->_exportToExcel();
    };
    screen->_exportToExcel();
    ASSERT_TRUE(waitFor([screen] { return !screen->state().exporting; }));
    EXPECT_EQ(files->calls, 1);
    EXPECT_TRUE(busyWhileAsking);
    EXPECT_TRUE(screen->exportButton()->isEnabled());
    // The name carries the default range, from 6 November to 6 December.
    EXPECT_EQ(files->name, u"المصروفات_20251106_إلى_20251206.xlsx"_s);
    EXPECT_EQ(toastText(window.get()), ExpensesScreen::kExported);

    const QJsonObject book = readWithOpenpyxl(files->saved, folder);
    EXPECT_EQ(book[u"sheets"_s].toArray().at(0).toString(), u"المصروفات"_s);
    QStringList headers;
    for (int c = 1; c <= 6; ++c)
        headers.append(xlsxCell(book, 1, c)[u"value"_s].toString());
    EXPECT_EQ(headers, ExpensesScreen::exportHeaders());
    // Cells count from 1 and row 1 holds the headers, so the older expense is in row 2 and the
    // dollar one in row 3. The time is Iraq's, 14:05, as entered.
    EXPECT_EQ(xlsxCell(book, 2, 1)[u"value"_s].toString(), u"2025-12-05 14:05"_s);
    EXPECT_EQ(xlsxCell(book, 2, 3)[u"value"_s].toString(), u"rent"_s);
    EXPECT_EQ(xlsxCell(book, 2, 4)[u"value"_s].toString(), u"general"_s);
    EXPECT_EQ(xlsxCell(book, 2, 5)[u"value"_s].toDouble(), 250000);
    EXPECT_NE(xlsxCell(book, 2, 5)[u"type"_s].toString(), u"str"_s);
    EXPECT_EQ(xlsxCell(book, 3, 2)[u"value"_s].toString(), u"=SUM(A1)"_s);
    // openpyxl also returns a formula's text as the cell's value, so the value alone would not
    // settle it; the data type "s" marks a string, where a formula would be "f".
    EXPECT_EQ(xlsxCell(book, 3, 2)[u"dataType"_s].toString(), u"s"_s);
    EXPECT_EQ(xlsxCell(book, 3, 5)[u"value"_s].toDouble(), 13100.5);
    EXPECT_EQ(xlsxCell(book, 3, 6)[u"value"_s].toDouble(), 10);
    EXPECT_EQ(xlsxCell(book, 3, 6)[u"type"_s].toString(), u"int"_s);
}

TEST_F(ExpensesScreenTest, TheExportOfAnEmptyRangeHoldsOnlyTheHeaderRow)
{
    ExpensesScreen *screen = open();
    screen->_exportToExcel();
    ASSERT_TRUE(waitFor([screen] { return !screen->state().exporting; }));
    const QJsonObject book = readWithOpenpyxl(files->saved, folder);
    EXPECT_EQ(xlsxCell(book, 1, 1)[u"value"_s].toString(), u"التاريخ"_s);
    // Under the headers only the exporter's own footer line, no expense row.
    const QJsonArray rows = book[u"rows"_s].toArray();
    // This array counts from 0, unlike xlsxCell, so starting at 1 skips the header row.
    for (qsizetype r = 1; r < rows.size(); ++r) {
        for (const QJsonValue &cell : rows.at(r).toArray()) {
            const QString value = cell.toObject()[u"value"_s].toString();
            EXPECT_TRUE(value.isEmpty() || value.startsWith(u"Powered by"_s)) << value.toStdString();
        }
    }
}

TEST_F(ExpensesScreenTest, ACancelledSaveDialogSaysTheExportFailed)
{
    // The file store now answers as if the user had closed the dialog. The export must still end
    // and clear its exporting flag, or the wait below would time out.
    files->accept = false;
    ExpensesScreen *screen = open();
    screen->_exportToExcel();
    ASSERT_TRUE(waitFor([screen] { return !screen->state().exporting; }));
    EXPECT_EQ(toastText(window.get()), ExpensesScreen::kExportFailed);
}

TEST_F(ExpensesScreenTest, TheShopIdArrivingLateIsPickedUpByTheSecondLook)
{
    // The shop has to be loading before the screen is built, so that its first look finds no shop
    // id. The session is already open, so the missing id is what keeps it from being found.
    shop.setShopState(ShopState::loading());
    openSession();
    ExpensesScreen::Services services;
    services.fileStore = &fileStore;
    // Shown directly rather than through open(), because the state must be seen before loading is
    // complete, while the shop id is still empty.
    auto *screen = show([&](QWidget *parent) { return new ExpensesScreen(container(), access(), services, parent); });
    EXPECT_TRUE(screen->state().shopId.isEmpty());
    shop.setShopState(ShopState::of(ShopAccess{shopId, ownerUid, {}, u"IQD"_s}));
    // Once the shop is known, the session must be found without a click or a reopening.
    ASSERT_TRUE(waitFor([screen] { return screen->state().activeSessionId.has_value(); }));
    EXPECT_EQ(screen->state().shopId, shopId);
}

} // namespace
} // namespace norvale::test
