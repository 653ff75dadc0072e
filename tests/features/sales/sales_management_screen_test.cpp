/*
 * Drives the sales history screen through its widgets and its own tasks, over the local records
 * and cloud that the base fixture provides. A test stores sales, opens the screen inside a
 * Navigator, waits until the list has loaded, and then checks the rows, the toast and what the
 * records hold afterwards. Where a test replaces a service or a permission, it overrides the
 * provider before opening the screen. Much of the work is asynchronous, so steps wait for a
 * signal, a state or a visible dialog before the next one acts.
 */
#include "features/sales/presentation/sales_management_screen.h"

#include "features/dashboard/drawer_screens_machine.h"

#include "core/routing/navigator.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/cash_drawer/presentation/cash_session_prompt_dialog.h"
#include "features/employees/data/employee_local_records.h"
#include "features/clients/application/client_providers.h"
#include "features/clients/presentation/statement_printer.h"
#include "features/pos/presentation/smart_pos_receipt_service.h"
#include "features/returns/application/can_process_returns.h"
#include "features/sales/application/sale_editing_service.h"
#include "features/sales/application/sales_controller.h"
#include "features/sales/domain/payment_entry.h"
#include "features/sales/presentation/sale_edit_screen.h"
#include "features/sales/presentation/sales_history_filter.h"
#include "features/sales/presentation/sales_history_model.h"
#include "features/sales/presentation/widgets/sale_edit_dialog.h"
#include "shared/services/file_export_service_provider.h"
#include "shared/theme/theme_controller.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "support/capturing_file_export.h"
#include "support/screen_walker.h"
#include "support/xlsx_read_back.h"
#include "features/products/data/product_local_records.h"
#include "features/sales/data/sale_local_records.h"

#include <QAbstractButton>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

Timestamp iraqAt(int month, int day, int hour, int minute = 0)
{
    return Timestamp::fromDateTime(QDateTime(QDate(2026, month, day), QTime(hour, minute), ShopDateUtils::iraqZone()));
}

// A print job that succeeds, is cancelled or fails, as the test sets it.
class FakePrinter final : public StatementPrinter {
public:
    // Lets a test choose how the next job ends. Each of the three endings should lead the screen
    // to a different message.
    enum class Mode { print, cancel, fail };
    QCoro::Task<Outcome> printPdf(QByteArray, QString jobName, QPageLayout) override
    {
        // The name is noted before the outcome is decided, so failed and cancelled jobs count as
        // well. The throw leaves the coroutine through its task and reaches whoever awaits it.
        jobs.append(jobName);
        if (mode == Mode::fail)
            throw std::runtime_error("out of paper");
        co_return mode == Mode::cancel ? Outcome::cancelled : Outcome::printed;
    }
    Mode mode = Mode::print;
    QStringList jobs;
};

class SalesManagementScreenTest : public DrawerScreensMachine {
protected:
    // Saves a fully paid sale with one line under the owner's shop. The returned copy can be
    // changed and saved again under the same id, which is how tests add returns or another seller.
    Sale store(const QString &id, double total, const char *type, Timestamp at, std::optional<QString> clientId = {})
    {
        Sale sale;
        sale.id = id;
        sale.shopId = ownerUid;
        sale.employeeId = ownerUid;
        CartItem tea;
        tea.productId = u"p1"_s;
        tea.name = u"شاي محمود"_s;
        // The unit price equals the total, so a sale of 15000 becomes 30000 when one more unit is
        // added.
        tea.pricesIqd = {{u"retail"_s, total}};
        sale.items = {tea};
        sale.totalInPrimaryCurrency = total;
        sale.paidInPrimaryCurrency = total;
        sale.paymentMethods = {{{u"type"_s, QString::fromUtf8(type)}, {u"amount"_s, total}}};
        sale.createdAt = at;
        sale.clientId = std::move(clientId);
        // The sale carries a name of its own, so its cashier can be shown without an employee
        // record. The cashier column test replaces it.
        sale.cashierName = u"سارة"_s;
        SaleLocalRecords(*machine.local).saveSale(ownerUid, sale);
        return sale;
    }
    void storeSamples()
    {
        // Newest first, these read 0002, 0004, 0001, 0003, and several tests rely on 0001 being
        // row 2. Its time, 00:30 on the 5th, is still the 4th in UTC, so it shows whether days are
        // counted on Iraq's clock. 0003 falls one minute before the 5th begins, and 0004 has an
        // empty client id where 0002 has none.
        store(u"بيع-0001"_s, 15000, "cash", iraqAt(3, 5, 0, 30), u"c1"_s);
        store(u"بيع-0002"_s, 21500, "card", iraqAt(3, 6, 9));
        store(u"بيع-0003"_s, 8000, "qr", iraqAt(3, 4, 23, 59));
        store(u"بيع-0004"_s, 4000, "credit", iraqAt(3, 5, 22), u""_s);
    }

    // Builds the screen through the drawer's own table and returns once loading is over. Sales
    // stored earlier are then listed, while client and cashier names may still be on their way.
    SalesManagementScreen *open(QSize size)
    {
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(size);
        theme.follow(window.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // Inside the application's page stack, as the main screen shows it.
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        QWidget *built = table->salesManagement(navigator);
        navigator->setRoot(built);
        window->show();
        // The table hands back a plain QWidget. The cast is unchecked and relies on
        // salesManagement building a SalesManagementScreen.
        auto *screen = static_cast<SalesManagementScreen *>(built);
        // An empty list also counts as loaded, so a test can open the screen before it stores any
        // sale.
        EXPECT_TRUE(waitFor([&] {
            return screen->listState() == SalesManagementScreen::ListState::list
                   || screen->listState() == SalesManagementScreen::ListState::empty;
        }));
        settle();
        return screen;
    }
    // Gives the ids in row order, so comparing lists checks the sorting too. Each sale shown must
    // have an id, because it is dereferenced here.
    QStringList shownIds(SalesManagementScreen *screen)
    {
        QStringList ids;
        for (const Sale &sale : screen->model()->shownSales())
            ids.append(*sale.id);
        return ids;
    }
    QString cell(SalesManagementScreen *screen, int row, int column)
    {
        return screen->model()->index(row, column).data().toString();
    }
    // Types the text key by key, as a keyboard does (QTest's key clicks take ASCII only).
    static void type(QWidget *field, const QString &text)
    {
        // The character travels as the text of the key event, which a line edit inserts whatever
        // the key code is. sendEvent delivers before it returns, so the events can live on the
        // stack.
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(field, &release);
        }
    }
    QString toast() { return AppToast::of(window.get())->message(); }
    void shoot(QWidget *widget, const QString &name)
    {
        // The check is only that the picture could be saved; its content is not compared with
        // anything.
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget->grab().save(QDir(dir).filePath(name + u".png"_s)));
    }
    // Runs a task of the screen to its end.
    void run(QCoro::Task<void> task)
    {
        // The flag is shared because the wrapper may outlive this function when the wait times
        // out, and would then still write to it. The wrapping lambda captures nothing and takes
        // the task and the flag as parameters, which are kept in the coroutine's own frame.
        auto done = std::make_shared<bool>(false);
        auto wrap = [](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
            co_await std::move(t);
            *d = true;
        };
        startDetached(wrap(std::move(task), done), u"screen task under test"_s);
        EXPECT_TRUE(waitFor([&] { return *done; }));
    }
    void TearDown() override
    {
        // The theme lets go of the window first, before the base class takes down the rest of the
        // fixture.
        theme.follow(nullptr);
        DrawerScreensMachine::TearDown();
    }

    ThemeController theme;
    Navigator *navigator = nullptr;

    // Waits for a visible widget of type T, either a top-level window or a child of one, and with
    // the given object name unless that is empty. The result is null when none appears in time, so
    // callers check it. If several match, the last one visited is returned.
    template<typename T>
    T *waitForTop(const QString &objectName = {})
    {
        T *found = nullptr;
        waitFor([&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *w = qobject_cast<T *>(top); w && w->isVisible() && (objectName.isEmpty() || w->objectName() == objectName))
                    found = w;
                for (auto *child : top->findChildren<T *>()) {
                    if (child->isVisible() && (objectName.isEmpty() || child->objectName() == objectName))
                        found = child;
                }
            }
            return found != nullptr;
        });
        return found;
    }
};

TEST_F(SalesManagementScreenTest, TheOwnerOpensItFromTheDrawerAsATableWideAndCardsNarrow)
{
    storeSamples();
    // If the drawer has no such entry, this stays as constructed and the title check below fails.
    NavigationItem entry;
    for (const auto &item : DashboardDrawerNavigation::items(*table)) {
        if (item.id == u"sales_management"_s)
            entry = item;
    }
    EXPECT_EQ(entry.title, u"سجل المبيعات"_s);
    EXPECT_EQ(entry.allowedRoles, (QStringList{u"Owner"_s, u"owner"_s, u"Manager"_s, u"manager"_s}));
    ASSERT_TRUE(entry.screen.build);

    // The clients screen searches another text: the history still names the client.
    container().read(clientSearchQueryProvider)->setText(u"زينب"_s);
    SalesManagementScreen *screen = open({1280, 800});
    // Client names can arrive after the sales, so the test waits for the cell itself and not just
    // for the list.
    ASSERT_TRUE(waitFor([&] { return cell(screen, 2, SalesHistoryModel::clientColumn) == u"أبو حسين"_s; }));
    EXPECT_FALSE(screen->showsCards());
    EXPECT_TRUE(screen->table()->isVisible());
    EXPECT_EQ(shownIds(screen), (QStringList{u"بيع-0002"_s, u"بيع-0004"_s, u"بيع-0001"_s, u"بيع-0003"_s}));
    EXPECT_EQ(cell(screen, 0, SalesHistoryModel::invoiceColumn), u"بيع-0002"_s);
    // Row 0 has no client id and row 1 an empty one; both must read as a direct customer.
    EXPECT_EQ(cell(screen, 0, SalesHistoryModel::clientColumn), u"عميل مباشر"_s);
    EXPECT_EQ(cell(screen, 1, SalesHistoryModel::clientColumn), u"عميل مباشر"_s);
    // The table writes the day with dashes, while the export writes it with slashes.
    EXPECT_EQ(cell(screen, 2, SalesHistoryModel::dateColumn), u"2026-03-05 00:30"_s);
    EXPECT_EQ(cell(screen, 2, SalesHistoryModel::totalColumn), u"15000 د.ع"_s);
    EXPECT_EQ(cell(screen, 2, SalesHistoryModel::cashierColumn), u"سارة"_s);
    shoot(window.get(), u"sales_history_table"_s);

    // The same screen is resized, not opened again, so this checks that the layout follows the
    // width while in use: a table at 1280 and cards at 390.
    window->resize(390, 800);
    settle();
    EXPECT_TRUE(screen->showsCards());
    EXPECT_TRUE(screen->cards()->isVisible());
    shoot(window.get(), u"sales_history_cards"_s);

    // The drawer walk's rules hold here too.
    const ScreenWalker walker;
    window->resize(1280, 800);
    settle();
    // Each fault becomes a failure of its own without ending the test, so one run reports them
    // together.
    for (const ScreenFault &fault : walker.walk(window.get(), u"sales_management"_s))
        ADD_FAILURE() << fault.describe().toStdString();
}

// Who made each sale, as the cashier column names them once their records have been looked up:
// the name the sale carries, else the seller's employee record here or in the cloud, else the
// unknown cashier (the owner, who has no record, among them).
TEST_F(SalesManagementScreenTest, TheCashierColumnSettlesOnEachSellersName)
{
    // This seller's record is written only to the cloud, so the name can be shown only after a
    // look-up there. The qualified norvale::waitFor waits for that write to end; the plain waitFor
    // in these tests polls a condition.
    Employee cloudCashier;
    cloudCashier.id = u"cashier-cloud"_s;
    cloudCashier.shopId = ownerUid;
    cloudCashier.name = u"علي"_s;
    cloudCashier.role = u"Cashier"_s;
    cloudCashier.createdAt = clock.now();
    norvale::waitFor(cloud.trustedDatabase().set(
        CloudPath::fromSegments({u"shops"_s, ownerUid, u"employees"_s, cloudCashier.id}), cloudCashier.toFirestore()));
    // The copy keeps the shop and creation time, and is saved only on this machine, which covers
    // the look-up that needs no cloud.
    Employee localManager = cloudCashier;
    localManager.id = u"manager-local"_s;
    localManager.name = u"حسن"_s;
    localManager.role = u"Manager"_s;
    EmployeeLocalRecords(*machine.local).saveEmployee(ownerUid, localManager);
    Employee unnamed = cloudCashier;
    unnamed.id = u"cashier-unnamed"_s;
    unnamed.name = u"  "_s;
    norvale::waitFor(cloud.trustedDatabase().set(
        CloudPath::fromSegments({u"shops"_s, ownerUid, u"employees"_s, unnamed.id}), unnamed.toFirestore()));

    struct Case {
        QString sale;
        QString seller;
        std::optional<QString> cashierName;
        QString shown;
    };
    // Spaces do not count as a name, neither on the sale nor on the record. So 0104 passes over
    // its own "   " to reach the cloud record, while 0107 finds only spaces there and ends as the
    // unknown cashier. 0108 has an empty seller id, and no record exists for the seller of 0106.
    const QList<Case> cases{
        {u"بيع-0101"_s, ownerUid, u" سارة "_s, u"سارة"_s},
        {u"بيع-0102"_s, ownerUid, std::nullopt, SalesHistoryFilter::kUnknownCashier},
        {u"بيع-0103"_s, cloudCashier.id, std::nullopt, u"علي"_s},
        {u"بيع-0104"_s, cloudCashier.id, u"   "_s, u"علي"_s},
        {u"بيع-0105"_s, localManager.id, std::nullopt, u"حسن"_s},
        {u"بيع-0106"_s, u"left-the-shop"_s, std::nullopt, SalesHistoryFilter::kUnknownCashier},
        {u"بيع-0107"_s, unnamed.id, std::nullopt, SalesHistoryFilter::kUnknownCashier},
        {u"بيع-0108"_s, QString(), std::nullopt, SalesHistoryFilter::kUnknownCashier},
    };
    // store fills in the owner and a cashier name, so both are replaced and the sale is saved
    // again under its id. The row count checked after opening shows that the second save added no
    // further sale.
    for (int i = 0; i < cases.size(); ++i) {
        Sale sale = store(cases[i].sale, 1000 + i, "cash", iraqAt(3, 5, 8 + i));
        sale.employeeId = cases[i].seller;
        sale.cashierName = cases[i].cashierName;
        SaleLocalRecords(*machine.local).saveSale(ownerUid, sale);
    }

    SalesManagementScreen *screen = open({1280, 800});
    ASSERT_EQ(screen->model()->rowCount(), cases.size());
    // Rows are found by sale id, so the sorting does not matter here. A sale that is missing gives
    // "(not listed)", which is not the loading text: the wait can still end, and the comparison
    // afterwards reports it.
    const auto shown = [&](const QString &saleId) {
        for (int row = 0; row < screen->model()->rowCount(); ++row)
            if (screen->model()->saleAt(row).id == saleId)
                return cell(screen, row, SalesHistoryModel::cashierColumn);
        return u"(not listed)"_s;
    };
    const auto settled = [&] {
        for (const Case &c : cases)
            if (shown(c.sale) == SalesHistoryFilter::kCashierLoading)
                return false;
        return true;
    };
    // This is an expectation and not an assertion, so after a timeout the loop below still reports
    // which sellers have the wrong name.
    EXPECT_TRUE(waitFor(settled)) << "a seller's look-up never settled";
    for (const Case &c : cases)
        EXPECT_EQ(shown(c.sale), c.shown) << c.sale.toStdString() << " sold by " << c.seller.toStdString();
}

TEST_F(SalesManagementScreenTest, SearchChipsAndRangeNarrowTheList)
{
    storeSamples();
    SalesManagementScreen *screen = open({1280, 800});
    // A search by client name can match only once the names have arrived, so they are waited for
    // before typing.
    ASSERT_TRUE(waitFor([&] { return !screen->model()->clientNames().isEmpty(); }));
    type(screen->searchField(), u"حسين"_s);
    EXPECT_EQ(shownIds(screen), QStringList{u"بيع-0001"_s});
    screen->searchField()->clear();
    QTest::keyClicks(screen->searchField(), u"1500"_s);
    // "1500" is part of both 21500 and 15000, but not of 8000 or 4000. The list is read straight
    // after the keys, so it has to narrow without a delay.
    EXPECT_EQ(shownIds(screen), (QStringList{u"بيع-0002"_s, u"بيع-0001"_s}));
    screen->searchField()->clear();

    // A chip is looked up by its payment method, and std::nullopt stands for "الكل". Choosing one
    // method must also uncheck that chip.
    QTest::mouseClick(screen->chip(u"qr"_s), Qt::LeftButton);
    EXPECT_EQ(shownIds(screen), QStringList{u"بيع-0003"_s});
    EXPECT_TRUE(screen->chip(u"qr"_s)->isChecked());
    EXPECT_FALSE(screen->chip(std::nullopt)->isChecked());
    // Tapping the selected chip again clears it, and so does "الكل".
    QTest::mouseClick(screen->chip(u"qr"_s), Qt::LeftButton);
    EXPECT_EQ(screen->criteria().method, std::nullopt);
    QTest::mouseClick(screen->chip(u"card"_s), Qt::LeftButton);
    QTest::mouseClick(screen->chip(std::nullopt), Qt::LeftButton);
    EXPECT_EQ(screen->criteria().method, std::nullopt);
    EXPECT_TRUE(screen->chip(std::nullopt)->isChecked());
    EXPECT_EQ(shownIds(screen).size(), 4);

    // Nothing left: the empty state.
    QTest::keyClicks(screen->searchField(), u"1,500"_s);
    EXPECT_EQ(screen->listState(), SalesManagementScreen::ListState::empty);
    screen->searchField()->clear();

    // The call returns the open dialog without blocking, so the test can take its picture and
    // close it.
    QDialog *help = screen->_showAdvancedSearchDialog();
    settle();
    shoot(help, u"sales_history_search_help"_s);
    help->accept();

    DateRangePickerDialog *picker = screen->_showDateRangePicker();
    settle();
    // With no range chosen yet, the picker starts on the current day of the test's clock, counted
    // in Iraq's time zone.
    EXPECT_EQ(picker->startDate(), ShopDateUtils::iraqDate(clock.now().toDateTime()));
    shoot(picker, u"sales_history_range_picker"_s);
    picker->setRange(QDate(2026, 3, 5), QDate(2026, 3, 5));
    picker->accept();
    ASSERT_TRUE(waitFor([&] { return screen->listState() == SalesManagementScreen::ListState::list; }));
    // The sales at 22:00 and at 00:30 are both on the 5th. The one at 23:59 on the 4th is left
    // out, although in UTC it lies only 31 minutes before the sale at 00:30.
    EXPECT_EQ(shownIds(screen), (QStringList{u"بيع-0004"_s, u"بيع-0001"_s}));
}

TEST_F(SalesManagementScreenTest, TheExportWritesTheShownLocalSalesAsTextCells)
{
    auto files = std::make_shared<CapturingFileExport>();
    container().overrideWithValue<FileExportService>(fileExportServiceProvider, files);
    // The screen is opened with nothing stored. An export then still reports that it finished, but
    // shows a message and never asks where to save.
    SalesManagementScreen *screen = open({1280, 800});
    QSignalSpy finished(screen, &SalesManagementScreen::exportFinished);
    QTest::mouseClick(screen->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished.size() == 1; }));
    EXPECT_EQ(toast(), u"ما في مبيعات للتصدير"_s);
    EXPECT_EQ(files->calls, 0);

    storeSamples();
    // The sales were stored while the screen was open, so the list has to follow the local records
    // by itself.
    ASSERT_TRUE(waitFor([&] { return screen->model()->rowCount() == 4; }));
    // These two days leave out 0003 from 4 March. The toast must therefore count 3 invoices
    // although 4 are stored.
    screen->setPickedRange(QDate(2026, 3, 5), QDate(2026, 3, 6));
    ASSERT_TRUE(waitFor([&] { return screen->listState() == SalesManagementScreen::ListState::list; }));
    // A second press while the save dialog is open does nothing.
    files->whileAsking = [&] { QTest::mouseClick(screen->exportButton(), Qt::LeftButton); };
    QTest::mouseClick(screen->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished.size() == 2; }));
    EXPECT_EQ(files->calls, 1);
    EXPECT_EQ(finished.last().first().toBool(), true);
    // The time in the name comes from the test's clock, turned to Iraq's time, so it can be
    // foretold exactly.
    EXPECT_EQ(files->name,
              u"sales_export_"_s + ShopDateUtils::toIraqTime(clock.now().toDateTime()).toString(u"yyyyMMdd_HHmm"_s) +
                  u".xlsx"_s);
    EXPECT_EQ(toast(), u"✅ انتصدّرت 3 فاتورة"_s);

    // The saved file is read back with openpyxl, a reader independent of the code that wrote it.
    // Cells are then asked for by row and column, both counted from 1.
    const QJsonObject book = readWithOpenpyxl(files->saved, folder);
    EXPECT_EQ(book[u"sheets"_s].toArray().first().toString(), u"المبيعات"_s);
    const QStringList headers{u"رقم الفاتورة"_s, u"التاريخ"_s, u"المبلغ الإجمالي"_s, u"طريقة الدفع"_s, u"عدد الأصناف"_s};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(xlsxCell(book, 1, c + 1)[u"value"_s].toString(), headers[c]);
    const QJsonArray firstRow = book[u"rows"_s].toArray()[0].toArray();
    // Counting the filled cells shows that the heading row has nothing beyond its five columns,
    // which the loop above would not notice.
    int filled = 0;
    for (const QJsonValue &value : firstRow)
        filled += value.toObject()[u"value"_s].isNull() ? 0 : 1;
    EXPECT_EQ(filled, 5);
    // The rows keep the screen's order, newest first. The credit sale has no method text of its
    // own and is written as undefined.
    const QStringList expected[] = {
        {u"بيع-0002"_s, u"2026/03/06 09:00"_s, u"21500 د.ع"_s, u"بطاقة"_s, u"1"_s},
        {u"بيع-0004"_s, u"2026/03/05 22:00"_s, u"4000 د.ع"_s, u"غير محدد"_s, u"1"_s},
        {u"بيع-0001"_s, u"2026/03/05 00:30"_s, u"15000 د.ع"_s, u"نقدي"_s, u"1"_s},
    };
    // Row 1 holds the headings, so the sale at r = 0 is in sheet row 2. Each cell must also be
    // typed as text, so amounts and dates are not turned into numbers on the way.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 5; ++c) {
            const QJsonObject value = xlsxCell(book, r + 2, c + 1);
            EXPECT_EQ(value[u"value"_s].toString(), expected[r][c]) << r << "," << c;
            EXPECT_EQ(value[u"type"_s].toString(), u"str"_s) << r << "," << c;
        }
    }
}

TEST_F(SalesManagementScreenTest, AReprintSaysDoneOnlyWhenItsReceiptWentOut)
{
    storeSamples();
    auto printer = std::make_shared<FakePrinter>();
    // Collects the client handed over with each receipt, so the loop can check whose name would be
    // printed.
    QList<std::optional<Client>> clients;
    const QString documents = folder.filePath(u"documents"_s);
    SmartPosReceiptService::Services fake;
    fake.getShop = [this](QString) -> QCoro::Task<std::optional<Shop>> {
        std::optional<Shop> answer = shop->state().shop;
        co_return answer;
    };
    // This look-up finds nobody, so a client that still turns up on the receipt must have come by
    // another way.
    fake.getClient = [](QString, QString) { return std::optional<Client>(); };
    fake.generate = [&clients](ReceiptGenerationRequest request) -> QCoro::Task<QByteArray> {
        clients.append(request.client);
        co_return QByteArray("%PDF-1.4 receipt");
    };
    fake.printer = printer;
    fake.documentsFolder = documents;
    fake.openFolder = [](const QUrl &) { return true; };
    container().overrideWithValue(smartPosReceiptServiceProvider, std::make_shared<SmartPosReceiptService>(fake));
    // The client as the cloud holds it too, so this machine's copy is not taken for one deleted there.
    norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, ownerUid, u"clients"_s, u"c1"_s}),
                                                 sampleClient().toFirestore()));
    SalesManagementScreen *screen = open({1280, 800});
    // Row 2 is the one sample sale that belongs to a client with a name, which the receipt check
    // needs.
    const Sale cashSale = screen->model()->shownSales()[2];
    ASSERT_EQ(*cashSale.id, u"بيع-0001"_s);
    // The clients screen's search holds another text; the receipt still gets this machine's copy.
    container().read(clientSearchQueryProvider)->setText(u"زينب"_s);

    // A cancelled print leaves the progress text as the last toast: it is neither done nor failed.
    // Only messages that begin with the check mark stand for a receipt that went out.
    const struct {
        const char *name;
        FakePrinter::Mode mode;
        QString kind;
        QString shown;
    } cases[] = {
        {"a roll print that went out", FakePrinter::Mode::print, u"thermal"_s, u"✅ انطبع الإيصال على الطابعة الحرارية"_s},
        {"an A4 print that went out", FakePrinter::Mode::print, u"a4"_s, u"✅ انطبع الإيصال على A4"_s},
        {"a failed print", FakePrinter::Mode::fail, u"thermal"_s, SmartPosReceiptService::kPrinterFailed},
        {"a cancelled print", FakePrinter::Mode::cancel, u"a4"_s, u"جاري طباعة الإيصال على A4..."_s},
        {"the PDF, shared", FakePrinter::Mode::print, u"export"_s, u"✅ انتصدّر الإيصال كـ PDF"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        printer->mode = c.mode;
        // A new spy for each case, so the count of one below belongs to this run alone.
        QSignalSpy finished(screen, &SalesManagementScreen::receiptFinished);
        run(screen->_printReceipt(cashSale, c.kind));
        drainEvents();
        EXPECT_EQ(toast(), c.shown);
        ASSERT_EQ(finished.size(), 1);
        // The signal's flag has to agree with the toast, so a failed or cancelled print reports
        // false.
        EXPECT_EQ(finished.first().first().toBool(), c.shown.startsWith(u"✅"_s));
        ASSERT_FALSE(clients.isEmpty());
        ASSERT_TRUE(clients.last());
        EXPECT_EQ(clients.last()->name, u"أبو حسين"_s);
    }
    EXPECT_TRUE(QFileInfo::exists(QDir(documents).filePath(u"ايصال_بيع-0001.pdf"_s)));
    // Four of the five cases reach the printer, the failed and the cancelled one included. The
    // export writes a PDF and sends no job.
    EXPECT_EQ(printer->jobs.size(), 4);
    // The card menu offers no PDF, the table's print menu does.
    EXPECT_FALSE(screen->_getClientById(u"missing"_s));
}

TEST_F(SalesManagementScreenTest, AVoidAsksForTheDrawerWhenCashMustGoBackAndARefusalKeepsTheSale)
{
    // A cash sale made in a session that has been closed since.
    auto cash = container().read(cashDrawerRepositoryProvider);
    // The cash sale is made while this session is open, beginning with 0. The tea's price of 11500
    // is also the total and the amount paid.
    const CashDrawerSession session = machine.run(cash->openSession(ownerUid, ownerUid, 0));
    SaleCompletionRequest request;
    Product tea;
    tea.id = u"p1"_s;
    tea.name = u"شاي محمود"_s;
    tea.pricesIqd = {{u"retail"_s, 11500}};
    tea.costPriceInPrimaryCurrency = 9000;
    tea.stock = 24;
    ProductLocalRecords(*machine.local).saveProduct(ownerUid, tea);
    request.items = {CartItem::fromProduct(tea, u"IQD"_s, u"retail"_s)};
    request.total = 11500;
    request.paid = 11500;
    request.paymentMethods = {PaymentEntry::cash(11500).toMap()};
    const std::optional<Sale> sold = machine.run(container().read(salesControllerProvider)->completeSale(request));
    ASSERT_TRUE(sold && sold->id);
    // The drawer is closed with 11500, the opening 0 plus the cash from the sale. From here no
    // session is open, which is what makes the void ask for one.
    cash->closeSession(*session.id, ownerUid, ownerUid, 11500);
    // This sale was paid by card and is marked as having returns, so the refusal it meets is about
    // the returns and not about the cash drawer.
    Sale returned = store(u"بيع-0005"_s, 9000, "card", iraqAt(3, 1, 10));
    returned.hasReturns = true;
    SaleLocalRecords(*machine.local).saveSale(ownerUid, returned);

    SalesManagementScreen *screen = open({1280, 800});
    ASSERT_TRUE(waitFor([&] { return screen->model()->rowCount() == 2; }));
    // The same spy serves all three attempts, so the expected count rises from 1 to 3. The voids
    // are started detached because each one waits for answers to its dialogs; run would wait for
    // the end before the test could press a button.
    QSignalSpy voided(screen, &SalesManagementScreen::voidFinished);
    // The button is found once and pressed the given number of times, so two presses land on the
    // same button with no wait between them. A failed assertion in here leaves only the lambda,
    // and the test itself goes on.
    const auto confirmWith = [&](const char *button, int presses = 1) {
        auto *dialog = waitForTop<QDialog>(u"saleVoidDialog"_s);
        ASSERT_NE(dialog, nullptr);
        auto *press = dialog->findChild<QPushButton *>(QString::fromUtf8(button));
        for (int i = 0; i < presses; ++i)
            QTest::mouseClick(press, Qt::LeftButton);
    };

    // A sale with returns: the refusal in its own words, and the sale stays.
    startDetached(screen->_deleteSale(returned), u"void"_s);
    confirmWith("saleVoidConfirm");
    ASSERT_TRUE(waitFor([&] { return voided.size() == 1; })) << toast().toStdString();
    EXPECT_EQ(toast(), u"⚠️ "_s + SalesController::kVoidHasReturns);
    EXPECT_TRUE(SaleLocalRecords(*machine.local).getSale(ownerUid, u"بيع-0005"_s));

    // Cash to give back and no session: declined, the sale stays.
    startDetached(screen->_deleteSale(*sold), u"void"_s);
    auto *question = waitForTop<QDialog>(u"saleVoidDialog"_s);
    ASSERT_NE(question, nullptr);
    shoot(question, u"sales_history_void_dialog"_s);
    confirmWith("saleVoidConfirm");
    auto *prompt = waitForTop<CashSessionPromptDialog>();
    ASSERT_NE(prompt, nullptr);
    // Cancelling the prompt still ends the void and sends its signal; only the sale must be left
    // as it was.
    QTest::mouseClick(prompt->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return voided.size() == 2; }));
    EXPECT_TRUE(SaleLocalRecords(*machine.local).getSale(ownerUid, *sold->id));
    EXPECT_EQ(screen->model()->rowCount(), 2);

    // Accepted: a session is opened with 0 and the sale is voided once, however quick the presses.
    startDetached(screen->_deleteSale(*sold), u"void"_s);
    confirmWith("saleVoidConfirm", 2);
    prompt = waitForTop<CashSessionPromptDialog>();
    ASSERT_NE(prompt, nullptr);
    QTest::mouseClick(prompt->openButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return voided.size() == 3; })) << toast().toStdString();
    EXPECT_EQ(toast(), SalesManagementScreen::kVoided);
    EXPECT_FALSE(SaleLocalRecords(*machine.local).getSale(ownerUid, *sold->id));
    // The list is waited for separately, because it may catch up a little after the record is
    // gone.
    ASSERT_TRUE(waitFor([&] { return screen->model()->rowCount() == 1; }));
    // The session opened from the prompt stays open after the void, and its opening balance is 0.
    const std::optional<CashDrawerSession> reopened = machine.run(cash->getCurrentOpenSession(ownerUid));
    ASSERT_TRUE(reopened);
    EXPECT_DOUBLE_EQ(reopened->openingBalanceIqd, 0);
}

TEST_F(SalesManagementScreenTest, ACashierIsRefusedBeforeAnyDialog)
{
    storeSamples();
    auto employee = std::make_shared<ManualEmployeeSource>(EmployeeState::withRole(u"Cashier"_s, ownerUid));
    // The signed-in id is made to differ from the owner's, so the answer rests on the Cashier
    // role. The sources are plain pointers, so `employee` must stay alive while the screen can
    // still ask.
    container().overrideWithValue(canProcessReturnsProvider,
                                  std::make_shared<CanProcessReturns>(CanProcessReturns::Sources{
                                      shop.get(), employee.get(), [this] { return std::optional<QString>(ownerUid + u"x"_s); }}));
    SalesManagementScreen *screen = open({1280, 800});
    const Sale first = screen->model()->shownSales().first();
    // Running to the end works only because the refusal comes first: a task waiting on a dialog
    // would not finish here, and the wait inside run would fail.
    run(screen->_deleteSale(first));
    EXPECT_EQ(toast(), u"غير مصرح لك بإلغاء الفواتير — سجّل دخول مدير."_s);
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->isVisible() && top->objectName() == u"saleVoidDialog"_s);
    EXPECT_TRUE(SaleLocalRecords(*machine.local).getSale(ownerUid, *first.id));
}

TEST_F(SalesManagementScreenTest, TheEditFlowEndsInTheRefusalAndChangesNothing)
{
    storeSamples();
    SalesManagementScreen *screen = open({1280, 800});
    const Sale sale = screen->model()->shownSales()[2];
    // The whole stored record is kept as a map, so the comparison at the end notices a change in
    // any field and not only in the total.
    const QVariantMap before = SaleLocalRecords(*machine.local).getSale(ownerUid, *sale.id)->toMap();
    QSignalSpy opened(screen, &SalesManagementScreen::editDialogOpened);
    SaleEditScreen *page = screen->_editSale(sale);
    settle();
    EXPECT_EQ(navigator->topPage(), page);
    ASSERT_FALSE(page->isDenied());
    // One unit at 15000 becomes two, so the edited sale totals 30000. The change lives in the
    // page's own copy, and the stored record is compared only after the refusal.
    QTest::mouseClick(page->plusButton(0), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(page->modifiedSale().totalInPrimaryCurrency, 30000);
    shoot(page, u"sales_history_edit_screen"_s);
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return opened.size() == 1; }));
    auto *dialog = waitForTop<SaleEditDialog>();
    ASSERT_NE(dialog, nullptr);
    // A depth of 1 means that only the history is left on the stack, so closing the dialog leads
    // back to the list.
    EXPECT_EQ(navigator->depth(), 1) << "the page gave way to the dialog";
    EXPECT_EQ(dialog->selectedAction(), u"edit"_s);
    // Both the reason and the approval are filled in, so the refusal that follows cannot be put
    // down to an empty field.
    dialog->reasonField()->setPlainText(u"كمية خطأ"_s);
    dialog->approvalField()->setText(u"أبو علي"_s);
    settle();
    shoot(dialog, u"sales_history_edit_dialog"_s);
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->lastMessage(), SaleEditingService::kEditRefused);
    EXPECT_EQ(SaleLocalRecords(*machine.local).getSale(ownerUid, *sale.id)->toMap(), before);
    EXPECT_EQ(screen->model()->rowCount(), 4);
    dialog->reject();
}

} // namespace
} // namespace norvale::test
