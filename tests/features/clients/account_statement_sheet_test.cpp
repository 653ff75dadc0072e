/*
 * Drives the account statement sheet as a user would, over a real client store, sales repository
 * and transaction history, with the printer and the surrounding screen replaced by scripted ones.
 * The fixture saves clients and sales on the device, opens the sheet on a host window, lets events
 * and fake time run, then finds widgets by object name and reads their text. Hooks handed to the
 * sheet write into fixture members, which is how a test sees that a payment or deletion was asked
 * for. Renaming a widget therefore breaks these checks even when the screen looks the same.
 */
#include "features/clients/presentation/account_statement_sheet.h"

#include "client_till.h"
#include "features/clients/application/client_providers.h"
#include "features/clients/application/client_transaction_history.h"
#include "shared/features/access_sources.h"
#include "features/clients/presentation/client_statement_pdf_service.h"
#include "features/receipt_customizer/presentation/widget_capture_service.h"
#include "features/sales/data/sales_repository.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "statement_fixtures.h"
#include "features/clients/data/client_local_records.h"
#include "features/sales/data/sale_local_records.h"

#include "shared/widgets/kit_message_dialog.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kClient = u"client-1"_s;

// A printer that answers as told, and can fail.
class ScriptedPrinter : public StatementPrinter {
public:
    // The call is counted and the whilePrinting hook run before the failure is raised, so a failed
    // print still counts. The throw happens inside a coroutine and surfaces where the task is
    // awaited.
    QCoro::Task<Outcome> printPdf(QByteArray, QString, QPageLayout) override
    {
        ++calls;
        if (whilePrinting)
            whilePrinting();
        if (fail)
            throw std::runtime_error("the printer is gone");
        co_return outcome;
    }
    Outcome outcome = Outcome::printed;
    bool fail = false;
    int calls = 0;
    std::function<void()> whilePrinting;
};

class AccountStatementSheetTest : public ::testing::Test {
protected:
    // Runs once the members below are built, so the till and the cloud can be used here. The
    // statement's shop gets the till's shop id so that both speak of the same shop.
    AccountStatementSheetTest()
    {
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, till.shop}), {{u"ownerId"_s, till.shop}}));
        host.resize(900, 800);
        host.show();
        ClientStatementPdfService::Dependencies deps;
        // The service receives plain pointers to fixture members. They are declared before pdf, so
        // they are destroyed after it.
        deps.capture = &capture;
        deps.printer = &printer;
        deps.clock = &clock();
        deps.storeBaseAddress = u"https://norvale.app"_s;
        // Reports success without opening a folder on the machine that runs the tests.
        deps.openFolder = [](const QUrl &) { return true; };
        pdf = std::make_unique<ClientStatementPdfService>(deps);
        shop = statementShop();
        shop->id = till.shop;
    }

    FakeClock &clock() { return till.machine.clock; }

    // Builds a sheet whose hooks record what was asked instead of opening other screens. The
    // options choose between the management screen and the customer hub, whose wording and actions
    // differ.
    std::unique_ptr<AccountStatementSheet> sheetFor(AccountStatementSheet::Options options)
    {
        AccountStatementSheet::Hooks hooks;
        hooks.quickPayment = [this](const Client &c) {
            paidFor = c.id;
            // Taken at the moment the payment is asked for, because looking later could not tell
            // which came first. The member starts as true, so a false value can only come from
            // here.
            sheetOpenWhenPaying = statement && statement->sheet() && statement->sheet()->isVisible();
        };
        hooks.deleteClient = [this](const Client &c) { deleted = c.id; };
        // Reads the member each time the hook is called, so a test that clears shop takes effect
        // without other wiring.
        hooks.currentShop = [this] { return shop; };
        // A fixed day, which is also the latest day the period picker may offer.
        hooks.today = [] { return QDate(2026, 3, 31); };
        // A null result leaves the sheet with the client it was opened with. Otherwise the fixture
        // owns the watch and the sheet only borrows it; the next call replaces it.
        hooks.liveClient = [this](const QString &id) -> ClientWatch * {
            if (!followLive)
                return nullptr;
            watch = std::make_unique<ClientWatch>(id, &shopSource, [this](const QString &shopId, const QString &clientId) {
                return till.clients.getClientStream(shopId, clientId);
            });
            return watch.get();
        };
        auto s = std::make_unique<AccountStatementSheet>(&host, history, *pdf, std::move(options), std::move(hooks));
        return s;
    }

    // The id is the same each time, so calling again with another amount gives the same client a
    // new debt. The creation date comes before the sales the tests add.
    Client storedClient(double debt)
    {
        Client c = clientOf(till.shop, kClient, u"سعد"_s, debt);
        c.createdAt = Timestamp::fromDateTime(QDateTime(QDate(2026, 1, 1), QTime(9, 0), ShopDateUtils::iraqZone()));
        ClientLocalRecords(*till.machine.local).saveClient(till.shop, c);
        return c;
    }
    // Makes a wholly unpaid sale: the total and the due amount are equal. At 10:00 Iraq time it
    // falls on the same date in UTC, so the period filter is tested without a time zone edge.
    void saleOn(const QString &id, QDate day, double due)
    {
        Sale s;
        s.id = id;
        s.shopId = till.shop;
        s.employeeId = u"emp"_s;
        s.clientId = kClient;
        s.createdAt = Timestamp::fromDateTime(QDateTime(day, QTime(10, 0), ShopDateUtils::iraqZone()));
        s.totalInPrimaryCurrency = due;
        s.finalTotalAmount = due;
        s.dueInPrimaryCurrency = due;
        SaleLocalRecords(*till.machine.local).saveSale(till.shop, s);
    }

    // Lets the sheet's list load (and anything on the fake clock) run.
    void settle()
    {
        // Thirty rounds of 100 ms cover three seconds of fake time. Events and clock steps
        // alternate because a timer that fires in one round can queue work that is handled in the
        // next.
        for (int i = 0; i < 30; ++i) {
            QCoreApplication::processEvents();
            clock().advance(std::chrono::milliseconds(100));
        }
    }
    QWidget *sheetContent() { return statement && statement->sheet() ? statement->sheet()->content() : nullptr; }
    // A missing sheet or label gives an empty text, so a comparison fails with a readable message
    // instead of a crash.
    QString labelText(const QString &name)
    {
        QWidget *content = sheetContent();
        const auto *l = content ? content->findChild<QLabel *>(name) : nullptr;
        return l ? l->text() : QString();
    }
    QStringList cardDescriptions()
    {
        QStringList texts;
        if (QWidget *content = sheetContent())
            for (const QLabel *l : content->findChildren<QLabel *>(u"cardDescription"_s))
                texts.append(l->text());
        return texts;
    }
    // Empty means that no toast is showing, which lets a test assert silence by comparing with an
    // empty string.
    QString toastText()
    {
        AppToast *toast = AppToast::of(&host);
        return toast->isShowing() ? toast->message() : QString();
    }

    // The declaration order from here on matters: the cloud needs this clock, the till needs the
    // cloud, and the repositories need the till. The time, 09:00 UTC, is noon in Iraq, on the same
    // day as the today hook.
    FakeClock fakeClock{Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 31), QTime(9, 0), Qt::UTC))};
    SharedCloud cloud{fakeClock};
    ClientTill till{cloud, u"owner-1"_s};
    SalesRepository sales{till.machine.database, *till.machine.local, *till.machine.sync, nullptr,
                          RepositoryEnvironment{&till.machine.clock, &till.machine.connectivity}};
    ClientTransactionHistory history{*till.machine.local, sales, till.clients,
                                     ClientTransactionHistory::managementScreen()};
    WidgetCaptureService capture;
    ScriptedPrinter printer;
    std::unique_ptr<ClientStatementPdfService> pdf;
    std::optional<StatementShop> shop;
    QWidget host;
    std::unique_ptr<AccountStatementSheet> statement;
    std::optional<QString> paidFor;
    std::optional<QString> deleted;
    bool sheetOpenWhenPaying = true;
    bool followLive = false;
    ManualShopSource shopSource{ShopState::of(ShopAccess{u"owner-1"_s, u"owner-1"_s, {}})};
    std::unique_ptr<ClientWatch> watch;
};

TEST_F(AccountStatementSheetTest, SettledAccountShowsNoQuickPaymentAndADebtOne)
{
    statement = sheetFor(AccountStatementSheet::Options::managementScreen());
    // Each row holds the debt, the expected label, the expected value and whether the pay button
    // exists. A balance below zero counts as settled but keeps its sign, so -20 is shown as it is.
    for (const auto &[debt, label, value, button] : {std::tuple{0.0, u"الحساب مسدد"_s, u"0 د.ع"_s, false},
                                                     std::tuple{-20.0, u"الحساب مسدد"_s, u"-20 د.ع"_s, false},
                                                     std::tuple{1250.0, u"الرصيد المدين"_s, u"1,250 د.ع"_s, true}}) {
        // The same statement object is opened again for each debt, so a pay button left over from
        // an earlier opening would show up as a failure.
        statement->_showAccountStatement(storedClient(debt));
        settle();
        EXPECT_EQ(labelText(u"balanceLabel"_s), label) << debt;
        EXPECT_EQ(labelText(u"balanceValue"_s), value) << debt;
        EXPECT_EQ(sheetContent()->findChild<QPushButton *>(u"quickPayButton"_s) != nullptr, button) << debt;
    }
    EXPECT_EQ(labelText(u"sheetSubtitle"_s), u"كشف حساب الزبون"_s);
}

TEST_F(AccountStatementSheetTest, QuickPaymentClosesTheSheetBeforeThePaymentOpens)
{
    statement = sheetFor(AccountStatementSheet::Options::customerHub());
    statement->_showAccountStatement(storedClient(500));
    settle();
    auto *pay = sheetContent()->findChild<QPushButton *>(u"quickPayButton"_s);
    ASSERT_NE(pay, nullptr);
    QTest::mouseClick(pay, Qt::LeftButton);
    // Checked before settle, so the click itself must have reached the hook without waiting for
    // events or a timer.
    EXPECT_EQ(paidFor, kClient);
    EXPECT_FALSE(sheetOpenWhenPaying);
    settle();
    // Once events have run, the statement must hold no pointer to the closed sheet.
    EXPECT_EQ(statement->sheet(), nullptr);
}

TEST_F(AccountStatementSheetTest, ChosenPeriodMarksTheFilterAndFiltersTheRowsKeepingTheirBalances)
{
    // The debt equals the three sales together, 10 + 20 + 30, so the running balances are 10, 30
    // and 60.
    const Client client = storedClient(60);
    saleOn(u"jan"_s, QDate(2026, 1, 10), 10);
    saleOn(u"feb"_s, QDate(2026, 2, 10), 20);
    saleOn(u"mar"_s, QDate(2026, 3, 10), 30);
    statement = sheetFor(AccountStatementSheet::Options::managementScreen());
    statement->_showAccountStatement(client);
    settle();
    auto *filter = sheetContent()->findChild<QToolButton *>(u"filterButton"_s);
    EXPECT_EQ(filter->text(), u"تصفية"_s);
    // isVisibleTo asks whether the dot would show if the button did, so the answer does not depend
    // on the windows around it.
    EXPECT_FALSE(filter->findChild<QLabel *>(u"filterDot"_s)->isVisibleTo(filter));
    EXPECT_EQ(cardDescriptions().size(), 3);

    // The picker is returned while still open, so the test can set its range and press its real
    // confirm button.
    auto *picker = qobject_cast<DateRangePickerDialog *>(statement->_selectPeriod(client));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->startCalendar()->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(picker->startCalendar()->maximumDate(), QDate(2026, 3, 31));
    EXPECT_EQ(picker->confirmButton()->text(), u"تأكيد"_s);
    EXPECT_EQ(picker->cancelButton()->text(), u"إلغاء"_s);
    // The range leaves out only the January sale.
    picker->setRange(QDate(2026, 2, 1), QDate(2026, 3, 31));
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    settle();

    // Looked up again instead of reusing the earlier pointer, since choosing a period may rebuild
    // the sheet's content.
    filter = sheetContent()->findChild<QToolButton *>(u"filterButton"_s);
    EXPECT_EQ(filter->text(), u"تصفية ✓"_s);
    EXPECT_TRUE(filter->findChild<QLabel *>(u"filterDot"_s)->isVisibleTo(filter));
    const QStringList shown = cardDescriptions();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].contains(u"#mar"_s));
    EXPECT_TRUE(shown[1].contains(u"#feb"_s));
    QStringList balances;
    for (const QLabel *l : sheetContent()->findChildren<QLabel *>(u"cardBalance"_s))
        balances.append(l->text());
    // Filtering hides rows without recomputing them: February still shows 30, which includes
    // January's hidden 10. Summing only the visible rows would give 20 and 50.
    EXPECT_EQ(balances, (QStringList{u"الرصيد: 60 د.ع"_s, u"الرصيد: 30 د.ع"_s}));
}

TEST_F(AccountStatementSheetTest, PrintSaysSuccessOnlyWhenPrinted)
{
    const Client client = storedClient(60);
    saleOn(u"jan"_s, QDate(2026, 1, 10), 60);
    statement = sheetFor(AccountStatementSheet::Options::managementScreen());
    // Cancelling is neither success nor failure, so no toast may follow it.
    printer.outcome = StatementPrinter::Outcome::cancelled;
    // While the statement is made, a wait notice in the kit's frame says so and can't be closed.
    QString notice;
    // Starts as true, so the later expectation fails if the hook never found a visible notice.
    bool closable = true;
    printer.whilePrinting = [&] {
        if (auto *wait = host.findChild<KitMessageDialog *>(u"statementProgress"_s); wait && wait->isVisible()) {
            notice = wait->text();
            closable = !wait->isBusy();
        }
    };
    drive(statement->_printClientStatementPdf(client), clock());
    EXPECT_EQ(notice, u"جاري تجهيز كشف الحساب…"_s);
    EXPECT_FALSE(closable);
    // The hook captures local variables by reference, while the printer is a fixture member that
    // outlives them. Clearing it also keeps the next prints from overwriting what was seen.
    printer.whilePrinting = nullptr;
    EXPECT_EQ(printer.calls, 1);
    EXPECT_EQ(toastText(), QString());
    const QWidget *progress = host.findChild<QWidget *>(u"statementProgress"_s);
    // A deleted dialog and a hidden one both count as closed.
    EXPECT_TRUE(progress == nullptr || !progress->isVisible()) << "the progress dialog is left open";

    printer.outcome = StatementPrinter::Outcome::printed;
    drive(statement->_printClientStatementPdf(client), clock());
    EXPECT_EQ(toastText(), u"✅ انتأرسل كشف الحساب للطباعة"_s);
    drive(statement->_exportClientStatementPdf(client), clock());
    EXPECT_EQ(toastText(), u"✅ انصدّر كشف الحساب"_s);
}

TEST_F(AccountStatementSheetTest, FailureShowsTheGeneralMessage)
{
    const Client client = storedClient(60);
    statement = sheetFor(AccountStatementSheet::Options::customerHub());
    // The printer throws, and the exception must end as a toast inside the sheet instead of
    // escaping from the driven task.
    printer.fail = true;
    drive(statement->_printClientStatementPdf(client), clock());
    // The user sees a general message to try again, not the text carried by the exception.
    EXPECT_EQ(toastText(), u"صار خطأ — حاول مرة ثانية"_s);
    EXPECT_EQ(AppToast::of(&host)->kind(), ToastKind::error);
}

TEST_F(AccountStatementSheetTest, WithoutAShopIdExportSaysSoAndPrintOnlyWhereTheScreenDoes)
{
    const Client client = storedClient(60);
    // From here the currentShop hook returns an empty optional.
    shop.reset();
    struct Case {
        const char *what;
        AccountStatementSheet::Options options;
        bool exportAction;
        QString message;
    } cases[] = {
        {"management print", AccountStatementSheet::Options::managementScreen(), false, AccountStatementSheet::kNoShop},
        {"hub print", AccountStatementSheet::Options::customerHub(), false, QString()},
        {"hub export", AccountStatementSheet::Options::customerHub(), true, AccountStatementSheet::kNoShop},
    };
    for (const Case &c : cases) {
        // Without this, the message from the management case could still be showing when the
        // silent hub case is read.
        AppToast::of(&host)->dismiss();
        statement = sheetFor(c.options);
        drive(c.exportAction ? statement->_exportClientStatementPdf(client) : statement->_printClientStatementPdf(client),
              clock());
        EXPECT_EQ(toastText(), c.message) << c.what;
        // The missing shop has to stop the work before it gets to the printer, in the silent case
        // as well.
        EXPECT_EQ(printer.calls, 0) << c.what;
    }
}

TEST_F(AccountStatementSheetTest, CardsShowEachRowAndTheListItsEmptyAndFailedStates)
{
    statement = sheetFor(AccountStatementSheet::Options::customerHub());
    statement->_showAccountStatement(storedClient(0));
    settle();
    // With no sales stored yet, the list shows its own empty state instead of a blank area.
    EXPECT_NE(sheetContent()->findChild<QWidget *>(u"transactionsEmpty"_s), nullptr);
    EXPECT_EQ(labelText(u"sheetSubtitle"_s), u"كشف حساب العميل"_s);
    // The hub offers no menu, and so no way to delete the client from this sheet; the last test
    // finds that menu under the management options.
    EXPECT_EQ(sheetContent()->findChild<QToolButton *>(u"sheetMenu"_s), nullptr);

    saleOn(u"due"_s, QDate(2026, 3, 2), 40);
    // Built by hand because saleOn makes only unpaid sales. Here 70 is paid out of 70 and no due
    // amount is set.
    Sale paid;
    paid.id = u"paid"_s;
    paid.shopId = till.shop;
    paid.employeeId = u"emp"_s;
    paid.clientId = kClient;
    // 00:30 on 5 March in Iraq is 21:30 UTC on 4 March, so the card shows 05/03 only if it uses
    // the shop's zone.
    paid.createdAt = Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 5), QTime(0, 30), ShopDateUtils::iraqZone()));
    paid.totalInPrimaryCurrency = 70;
    paid.paidInPrimaryCurrency = 70;
    SaleLocalRecords(*till.machine.local).saveSale(till.shop, paid);
    statement->_showAccountStatement(storedClient(40));
    settle();
    const QList<QWidget *> cards = sheetContent()->findChildren<QWidget *>(u"transactionCard"_s);
    ASSERT_EQ(cards.size(), 2);
    const auto in = [](QWidget *card, const QString &name) {
        const auto *l = card->findChild<QLabel *>(name);
        return l ? l->text() : QString();
    };
    // Newest first: the fully paid sale (amount 0) shows the payment icon and no "+".
    EXPECT_NE(cards[0]->findChild<QLabel *>(u"paymentIcon"_s), nullptr);
    EXPECT_EQ(in(cards[0], u"cardAmount"_s), u"0 د.ع"_s);
    EXPECT_EQ(in(cards[0], u"cardDate"_s), u"05/03/2026"_s);
    EXPECT_EQ(in(cards[0], u"cardInvoice"_s), u"رقم الفاتورة: paid"_s);
    EXPECT_NE(cards[1]->findChild<QLabel *>(u"saleIcon"_s), nullptr);
    EXPECT_EQ(in(cards[1], u"cardAmount"_s), u"+40 د.ع"_s);
    // The older sale alone accounts for the balance at that row, and it carries a plus sign
    // because it raises the debt.
    EXPECT_EQ(in(cards[1], u"cardBalance"_s), u"الرصيد: 40 د.ع"_s);

    // This storage is constructed but not opened here, so reading from it fails and the list must
    // show its error state.
    LocalStorageService closed(LocalStorageService::Options{till.machine.storeDir.filePath(u"closed"_s),
                                                            std::make_shared<MemoryKeyStore>(), &clock()});
    ClientRepository closedClients(till.machine.database, closed, *till.machine.sync, &till.machine.auth, till.ids,
                                   till.drawer, RepositoryEnvironment{&clock(), &till.machine.connectivity});
    ClientTransactionHistory failing(closed, sales, closedClients, ClientTransactionHistory::customerHub());
    // The hooks are left empty: this sheet is only opened and read, with no payment or deletion
    // asked of it.
    AccountStatementSheet broken(&host, failing, *pdf, AccountStatementSheet::Options::customerHub(), {});
    broken._showAccountStatement(storedClient(40));
    settle();
    QWidget *error = broken.sheet()->content()->findChild<QWidget *>(u"transactionsError"_s);
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(error->findChild<QLabel *>(u"transactionsErrorText"_s)->text().isEmpty());
    // Closed here while the local history and storage behind it still exist; they go when the test
    // body ends, but the host window stays.
    broken.sheet()->close();
}

// Offline the cloud's sales and payments can't be read: the list says so at its top, with no
// figure in place of the missing ones.
TEST_F(AccountStatementSheetTest, AnUnreadCloudShowsAsUnreadAboveTheRows)
{
    saleOn(u"due"_s, QDate(2026, 3, 2), 40);
    // The sale above was saved on the device, so its row can still be listed after the connection
    // goes.
    till.machine.setOnline(false);
    statement = sheetFor(AccountStatementSheet::Options::customerHub());
    statement->_showAccountStatement(storedClient(40));
    settle();
    const QList<QWidget *> cards = sheetContent()->findChildren<QWidget *>(u"transactionCard"_s);
    // One card is the notice and the other is the sale; the notice takes the top place whatever
    // the sale's date.
    ASSERT_EQ(cards.size(), 2);
    EXPECT_NE(cards[0]->findChild<QLabel *>(u"unreadIcon"_s), nullptr);
    EXPECT_EQ(cards[0]->findChild<QLabel *>(u"cardDescription"_s)->text(), ClientTransactionHistory::kUnreadBoth);
    EXPECT_EQ(cards[0]->findChild<QLabel *>(u"cardBalance"_s)->text(), u"الرصيد: غير مقروء"_s);
    // The amount label must be absent altogether, because a zero there would read as a real
    // figure.
    EXPECT_EQ(cards[0]->findChild<QLabel *>(u"cardAmount"_s), nullptr);
    EXPECT_EQ(cards[1]->findChild<QLabel *>(u"cardBalance"_s)->text(), u"الرصيد: 40 د.ع"_s);
}

TEST_F(AccountStatementSheetTest, BalanceBoxFollowsTheLiveClientAndTheMenuDeletes)
{
    // Set before the sheet is opened, since the liveClient hook checks it at the moment it is
    // called.
    followLive = true;
    const Client opened = storedClient(300);
    statement = sheetFor(AccountStatementSheet::Options::managementScreen());
    statement->_showAccountStatement(opened);
    settle();
    EXPECT_EQ(labelText(u"balanceValue"_s), u"300 د.ع"_s);
    // Paid off elsewhere: the box follows and the quick payment goes.
    Client now = opened;
    now.debtInPrimaryCurrency = 0;
    // Written straight to the device store, so the sheet can learn of it only through the client
    // stream and not from a call made on the sheet.
    ClientLocalRecords(*till.machine.local).saveClient(till.shop, now);
    settle();
    EXPECT_EQ(labelText(u"balanceLabel"_s), u"الحساب مسدد"_s);
    EXPECT_EQ(labelText(u"balanceValue"_s), u"0 د.ع"_s);
    // The button must be removed from the open sheet, not just left out the next time it is
    // opened.
    EXPECT_EQ(sheetContent()->findChild<QPushButton *>(u"quickPayButton"_s), nullptr);

    auto *menu = sheetContent()->findChild<QToolButton *>(u"sheetMenu"_s);
    ASSERT_NE(menu, nullptr);
    QAction *remove = menu->menu()->findChild<QAction *>(u"deleteClientAction"_s);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), u"حذف الزبون"_s);
    // Triggering the action runs it without showing the menu, and the hook must have recorded the
    // client by the time the call returns.
    remove->trigger();
    EXPECT_EQ(deleted, kClient);
}

} // namespace
} // namespace norvale::test
