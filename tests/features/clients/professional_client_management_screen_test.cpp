// The client management screen on the offscreen platform over the embedded backend, inside the
// application's navigator: the search and type filter as the user types and taps, the figures of
// the clients shown, the cards, the options sheet, both deletions (an owner's and a cashier's) and
// the spreadsheet of every client read back with openpyxl.

#include "features/clients/client_screens_fixture.h"

#include "features/cash_drawer/data/cash_movement_repository.h"
#include "core/providers/clock_provider.h"
#include "core/routing/navigator.h"
#include "core/services/local_storage_service_provider.h"
#include "features/clients/presentation/account_statement_sheet.h"
#include "features/clients/presentation/add_edit_client_screen.h"
#include "features/clients/presentation/client_card_delegate.h"
#include "features/clients/presentation/client_list_model.h"
#include "features/clients/presentation/client_management_views.h"
#include "features/clients/presentation/professional_client_management_screen.h"
#include "features/clients/presentation/quick_client_payment_dialog.h"
#include "features/installments/domain/installment_plan.h"
#include "features/loyalty/domain/loyalty_account.h"
#include "features/online_store/domain/buyer_profile.h"
#include "features/sales/domain/sale.h"
#include "features/sales/data/sales_repository.h"
#include "shared/services/file_export_service_provider.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/validated_text_field.h"
#include "support/capturing_file_export.h"
#include "support/xlsx_read_back.h"
#include "features/clients/data/client_local_records.h"

#include <QAction>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

// Shared setup and gestures for the tests below. Clients are written straight into the local
// records, before or after the screen opens, and reach the screen through the repository's stream.
// The helpers that read or click dereference `screen`, so `open()` has to come before them, while
// seeding and `employee.setEmployeeState` work at either time.
class ProfessionalClientManagementScreenTest : public ClientScreensFixture {
protected:
    // The base `SetUp` goes first because `till`, which it leaves ready, is dereferenced on the
    // very next line. The overrides are in place before `open()` builds the screen on the same
    // container.
    void SetUp() override
    {
        ClientScreensFixture::SetUp();
        Machine &m = till->machine;
        // The screen measures its search pause and dates its export by this clock. Time stands
        // still for it until a test calls `clock.advance` or `setNow`, so the debounce can be
        // checked to the millisecond.
        container.overrideWithValue<Clock>(clockProvider, borrowed<Clock>(clock));
        // The container and the test share one object: what the screen hands over for saving can
        // be read back from `files` afterwards, and its answer can be changed during a test.
        container.overrideWithValue<FileExportService>(fileExportServiceProvider, files);
        container.overrideWithValue(localStorageServiceProvider, borrowed(*m.local));
        container.overrideWithValue(salesRepositoryProvider,
                                    std::make_shared<SalesRepository>(m.database, *m.local, *m.sync, nullptr,
                                                                      RepositoryEnvironment{&m.clock, &m.connectivity}));
        container.overrideWithValue(cashMovementRepositoryProvider, till->movements);
        // The list is fed by the repository's stream and not by a fixed set of clients. That is
        // why a record saved while the screen is open shows up without reopening it, which several
        // tests wait for.
        container.overrideWith<ShopClientsList>(_baseClientsProvider, [this](ProviderContainer &) {
            return std::make_shared<ShopClientsList>(&shop, [this](const QString &shopId) {
                return repository->getClientsStream(shopId);
            });
        });
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        // The navigator lives inside `window`, so sheets, dialogs and toasts can be looked up from
        // `window` whichever page is on top.
        navigator = new Navigator(&window);
        column->addWidget(navigator);
    }

    // Puts a new screen at the root of the navigator and waits until its body has left the loading
    // state, so a test can read rows and figures at once. The wait is an EXPECT because ASSERT
    // returns without a value and does not compile in a function that returns a pointer.
    ProfessionalClientManagementScreen *open()
    {
        ProfessionalClientManagementScreen::Services services;
        // The hub's pages find nothing here: the client's details open on an empty hub.
        services.hub = [] {
            CustomerHubScreen::Services hub;
            // These coroutines take their strings by value and capture nothing. A coroutine copies
            // its parameters into its own frame but leaves captures in the lambda object, which
            // may be gone by the time the body runs.
            hub.plans = [](QString, QString) -> QCoro::Task<QList<InstallmentPlan>> { co_return {}; };
            hub.hasActivePlans = [](QString, QString) -> QCoro::Task<bool> { co_return false; };
            hub.sales = [](QString, QString) -> QCoro::Task<QList<Sale>> { co_return {}; };
            hub.buyers = [](QString) -> QCoro::Task<QList<BuyerProfile>> { co_return {}; };
            hub.loyalty = [](QString, QString) -> QCoro::Task<std::optional<LoyaltyAccount>> { co_return std::nullopt; };
            return hub;
        };
        screen = new ProfessionalClientManagementScreen(container, services);
        navigator->setRoot(screen);
        EXPECT_TRUE(until([&] { return screen->bodyState() != u"loading"_s; }));
        return screen;
    }

    // Saves under the client's id, so seeding an id again replaces the stored client. The card
    // test uses this to turn a debt of 5000 into 0. The type and e-mail are set after `clientOf`,
    // which takes only the name, debt and phone.
    Client seedFull(const QString &id, const QString &name, double debt, std::optional<QString> phone,
                    ClientType type = ClientType::normal, std::optional<QString> email = std::nullopt)
    {
        Client c = clientOf(kShop, id, name, debt, std::move(phone));
        c.clientType = type;
        c.email = std::move(email);
        ClientLocalRecords(*till->machine.local).saveClient(kShop, c);
        return c;
    }

    // The five clients of the search table.
    void seedShop()
    {
        // Stored with the country code and with capitals in the e-mail, so the table can search by
        // the local form and by another case.
        seedFull(u"c1"_s, u"أحمد"_s, 5000, u"+964 770 123 4567"_s, ClientType::normal, u"Ahmed@Mail.com"_s);
        seedFull(u"c2"_s, u"Sara Ali"_s, 0, u"07709876543"_s, ClientType::vip);
        // A negative balance: it must neither count as owing nor lower the total debt.
        seedFull(u"c3"_s, u"زبون جملة"_s, -200, u"0771 555 6666"_s, ClientType::wholesale);
        // A name of three blanks and no phone, for the "?" avatar and for searches that have
        // nothing to match.
        seedFull(u"c4"_s, u"   "_s, 1500, std::nullopt);
        // The fraction shows the rounding of the figures, and the phone is too short to be a
        // complete number, so it is searched by its digits as stored.
        seedFull(u"c5"_s, u"Noor"_s, 2500.4, u"12345"_s, ClientType::normal, u"noor@shop.iq"_s);
    }

    // Reads the model behind the list, in row order. A client without an id gives an empty string,
    // so the row count stays right.
    QStringList shownIds() const
    {
        QStringList ids;
        for (const Client &c : screen->listModel()->clients())
            ids.append(c.id.value_or(QString()));
        return ids;
    }
    // The ids shown, sorted; and whether they keep the shop's list order.
    QStringList sortedShownIds()
    {
        const QStringList shownNow = shownIds();
        QStringList order;
        // Walks the provider's full list and keeps the ids that are on screen. The result equals
        // `shownNow` only if both have the same relative order: with a shop list of c3, c1, c2 and
        // c1 and c2 shown, the expected order is c1, c2, and a screen showing c2, c1 fails.
        // Callers then compare the sorted copy and need not know the shop's order.
        for (const Client &c : container.read(clientsProvider)->state().clients) {
            if (shownNow.contains(c.id.value_or(QString())))
                order.append(c.id.value_or(QString()));
        }
        EXPECT_EQ(shownNow, order) << "the screen keeps the list's order";
        QStringList sorted = shownNow;
        sorted.sort();
        return sorted;
    }

    // Types into the search field as a person does, then lets the pause pass.
    void search(const QString &text)
    {
        // The button is a toggle: pressing it while the field is open would close the search and
        // clear it, so it is pressed only when the field is hidden.
        if (!screen->isSearchVisible())
            QTest::mouseClick(screen->searchButton(), Qt::LeftButton);
        // Replaces whatever an earlier search left. For an empty `text` the backspace alone is the
        // change that starts the pause.
        screen->searchEdit()->selectAll();
        QTest::keyClick(screen->searchEdit(), Qt::Key_Backspace);
        typeText(screen->searchEdit(), text);
        // The clock moves first, so the pause is over, and the event queue is then drained so that
        // the new query reaches the list before the caller reads it.
        clock.advance(ProfessionalClientManagementScreen::kSearchDebounce);
        drainEvents();
    }

    // No value stands for the chip that shows all types. Tapping the chip that is already selected
    // clears the filter, so this is a toggle and not a setter.
    void tapChip(std::optional<ClientType> type) { QTest::mouseClick(screen->chip(type), Qt::LeftButton); }

    // Gives -1 when the client is not shown; the deletion tests wait for exactly that.
    int rowOf(const QString &id) const { return static_cast<int>(shownIds().indexOf(id)); }

    // Clicks a card: on one of its buttons, or on its middle.
    enum class Spot { pay, more, middle };
    // The cards are painted by a delegate and have no button widgets to click, so the point is
    // computed from the card's rectangle. The ASSERT leaves only this helper: the failure is
    // recorded and the calling test goes on.
    void clickCard(const QString &id, Spot spot)
    {
        const int row = rowOf(id);
        ASSERT_GE(row, 0) << id.toStdString();
        QListView *list = screen->listView();
        // The rectangle is taken after scrolling, because a row outside the viewport has
        // coordinates that a click on the viewport would miss.
        list->scrollTo(screen->listModel()->index(row));
        const QRect rect = list->visualRect(screen->listModel()->index(row));
        QPoint at = rect.center();
        if (spot == Spot::pay)
            at = ClientCardDelegate::payButtonRect(rect, list->layoutDirection()).center();
        else if (spot == Spot::more)
            at = ClientCardDelegate::moreButtonRect(rect, list->layoutDirection()).center();
        // `visualRect` is in viewport coordinates, so the click goes to the viewport and not to
        // the list around it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        drainEvents();
    }

    // Looks the sheet up afresh on each poll and waits for it to be visible. If the wait runs out,
    // the result is whatever the last lookup gave: null or a hidden sheet.
    FormBottomSheet *optionsSheet()
    {
        FormBottomSheet *sheet = nullptr;
        until([&] {
            sheet = window.findChild<FormBottomSheet *>(u"clientOptionsSheet"_s);
            return sheet && sheet->isVisible();
        });
        return sheet;
    }

    DeleteClientDialog *question()
    {
        DeleteClientDialog *found = nullptr;
        until([&] {
            // A dialog answered earlier in the same test may still hang under the window, so being
            // a child is not enough: the visible one is taken.
            for (DeleteClientDialog *d : window.findChildren<DeleteClientDialog *>()) {
                if (d->isVisible())
                    found = d;
            }
            return found != nullptr;
        });
        return found;
    }

    // The text alone does not tell whether a toast is up; tests that expect none ask `isShowing()`
    // as well.
    QString toast() { return AppToast::of(&window)->message(); }

    std::shared_ptr<CapturingFileExport> files = std::make_shared<CapturingFileExport>();
    Navigator *navigator = nullptr;
    // Null until `open()`. The two deletion tests go through several rounds on one screen and use
    // this to open it only in the first.
    ProfessionalClientManagementScreen *screen = nullptr;
};

TEST_F(ProfessionalClientManagementScreenTest, TheSearchAndTheTypeFilterKeepTheClientsAndFiguresOfEachCase)
{
    seedShop();
    open();
    // The ids are written sorted, as `sortedShownIds` returns them. The three figures stay empty
    // where no client matches, because the loop skips the summary card for those cases.
    struct Case {
        const char *why;
        QString text;
        std::optional<ClientType> type;
        QStringList ids;
        QString total, owing, debt;
    };
    // The debts add up as 5000 + 1500 + 2500.4 = 9000.4, shown as 9,000; c2 with 0 and c3 with
    // -200 are left out, which leaves three who owe. For "234" both c1 (…1234567) and c5 (12345)
    // match: 5000 + 2500.4 gives 7,500.
    const Case cases[] = {
        {"no search: everyone, only debts above 0 counted", u""_s, std::nullopt,
         {u"c1"_s, u"c2"_s, u"c3"_s, u"c4"_s, u"c5"_s}, u"5"_s, u"3"_s, u"9,000 د.ع"_s},
        {"the local form finds the number stored with the country code", u"07701234567"_s, std::nullopt,
         {u"c1"_s}, u"1"_s, u"1"_s, u"5,000 د.ع"_s},
        {"and the reverse", u"+964 770 987 6543"_s, std::nullopt, {u"c2"_s}, u"1"_s, u"0"_s, u"0 د.ع"_s},
        {"letters match names without case", u"SARA"_s, std::nullopt, {u"c2"_s}, u"1"_s, u"0"_s, u"0 د.ع"_s},
        {"letters match the e-mail without case", u"mail.COM"_s, std::nullopt, {u"c1"_s}, u"1"_s, u"1"_s,
         u"5,000 د.ع"_s},
        {"letters never match a phone", u"abc"_s, std::nullopt, {}, {}, {}, {}},
        {"a leading blank counts against the name", u" noor"_s, std::nullopt, {}, {}, {}, {}},
        {"a trailing blank counts against the name", u"noor "_s, std::nullopt, {}, {}, {}, {}},
        {"a blank inside the name matches it", u" ali"_s, std::nullopt, {u"c2"_s}, u"1"_s, u"0"_s, u"0 د.ع"_s},
        {"0770 finds no canonical phone", u"0770"_s, std::nullopt, {}, {}, {}, {}},
        {"770 finds them", u"770"_s, std::nullopt, {u"c1"_s, u"c2"_s}, u"2"_s, u"1"_s, u"5,000 د.ع"_s},
        {"digits against canonical forms and a phone with none alike", u"234"_s, std::nullopt, {u"c1"_s, u"c5"_s},
         u"2"_s, u"2"_s, u"7,500 د.ع"_s},
        {"a complete number in Arabic-Indic digits matches", u"٠٧٧٠١٢٣٤٥٦٧"_s, std::nullopt, {u"c1"_s}, u"1"_s,
         u"1"_s, u"5,000 د.ع"_s},
        {"a partial one does not", u"٧٧٠"_s, std::nullopt, {}, {}, {}, {}},
        {"the type filter alone", u""_s, ClientType::wholesale, {u"c3"_s}, u"1"_s, u"0"_s, u"0 د.ع"_s},
        {"the type filter with the search", u"770"_s, ClientType::vip, {u"c2"_s}, u"1"_s, u"0"_s, u"0 د.ع"_s},
        {"normal clients", u""_s, ClientType::normal, {u"c1"_s, u"c4"_s, u"c5"_s}, u"3"_s, u"3"_s,
         u"9,000 د.ع"_s},
    };
    // One screen serves all cases, so each case starts from the search and filter of the one
    // before and has to set both.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // A chip is tapped only when the filter has to change, since a second tap would undo it.
        // For a case without a type, the chip selected at the moment is tapped again, which clears
        // the filter.
        if (screen->selectedType() != c.type)
            tapChip(c.type ? c.type : screen->selectedType());
        ASSERT_EQ(screen->selectedType(), c.type);
        search(c.text);
        // The query keeps its blanks as typed. That is what makes " noor" and "noor " find nothing
        // while " ali" is found inside "Sara Ali".
        EXPECT_EQ(screen->searchQuery(), c.text);
        EXPECT_EQ(sortedShownIds(), c.ids);
        // With a search applied, the empty view speaks of no results and has no button to add a
        // client. The case ends here because the summary card is checked only beside a list.
        if (c.ids.isEmpty()) {
            EXPECT_EQ(screen->bodyState(), u"empty"_s);
            ASSERT_NE(screen->emptyState(), nullptr);
            EXPECT_EQ(screen->emptyState()->titleLabel()->text(), u"ما في نتائج"_s);
            EXPECT_EQ(screen->emptyState()->actionButton(), nullptr);
            continue;
        }
        EXPECT_EQ(screen->bodyState(), u"list"_s);
        EXPECT_EQ(screen->summaryCard()->totalValue()->text(), c.total);
        EXPECT_EQ(screen->summaryCard()->owingValue()->text(), c.owing);
        EXPECT_EQ(screen->summaryCard()->debtValue()->text(), c.debt);
    }
}

TEST_F(ProfessionalClientManagementScreenTest, TheSearchWaitsForThePauseAndTheChipsHideWithoutDroppingTheFilter)
{
    seedShop();
    open();
    QTest::mouseClick(screen->searchButton(), Qt::LeftButton);
    EXPECT_EQ(screen->searchButton()->toolTip(), u"إغلاق"_s);
    typeText(screen->searchEdit(), u"نو"_s);
    // The pause is 300 ms from the last key. With the first keys at 0 and the last at 200, the
    // search is due at 500: at 400 nothing has been applied yet, and the 100 ms further down reach
    // it exactly.
    clock.advance(200ms);
    typeText(screen->searchEdit(), u"ر"_s);
    clock.advance(200ms);
    drainEvents();
    EXPECT_EQ(screen->searchQuery(), QString()) << "each key starts the 300 ms again";
    // The list still shows the whole shop, so the text waiting in the field has had no effect on
    // it.
    EXPECT_EQ(shownIds().size(), 5);
    clock.advance(100ms);
    drainEvents();
    EXPECT_EQ(screen->searchQuery(), u"نور"_s);

    // "770" leaves c1 and c2, and the VIP chip narrows them to c2. Both conditions are in force
    // when the chips are hidden.
    search(u"770"_s);
    tapChip(ClientType::vip);
    ASSERT_EQ(shownIds(), QStringList{u"c2"_s});
    QTest::mouseClick(screen->filterButton(), Qt::LeftButton);
    EXPECT_FALSE(screen->filtersShown());
    EXPECT_FALSE(screen->chip(ClientType::vip)->isVisible());
    EXPECT_EQ(screen->selectedType(), ClientType::vip) << "hiding the chips keeps the filter";
    EXPECT_EQ(shownIds(), QStringList{u"c2"_s});

    // Closing the search clears it, also a change still waiting for its pause.
    typeText(screen->searchEdit(), u"9"_s);
    QTest::mouseClick(screen->searchButton(), Qt::LeftButton);
    // One second is well past the 300 ms, so a change left waiting would be applied by now. The
    // query has to be checked as well as the ids: the field held "7709", which is part of c2's
    // number, so the list alone would look the same either way.
    clock.advance(1s);
    drainEvents();
    EXPECT_FALSE(screen->isSearchVisible());
    EXPECT_EQ(screen->searchQuery(), QString());
    EXPECT_EQ(screen->searchEdit()->text(), QString());
    EXPECT_EQ(shownIds(), QStringList{u"c2"_s}) << "the type filter alone is left";

    // Tapping the selected chip again clears the filter; the clear button empties the search at once.
    QTest::mouseClick(screen->filterButton(), Qt::LeftButton);
    tapChip(ClientType::vip);
    EXPECT_EQ(screen->selectedType(), std::nullopt);
    EXPECT_TRUE(screen->chip(std::nullopt)->isChecked());
    search(u"Sara"_s);
    // `isVisibleTo` asks whether the button would be seen within the screen, whatever the state of
    // the windows above it.
    ASSERT_TRUE(screen->searchClearButton()->isVisibleTo(screen));
    QTest::mouseClick(screen->searchClearButton(), Qt::LeftButton);
    // The clock is not advanced between the click and this check: clearing does not wait for the
    // pause, unlike typing.
    EXPECT_EQ(screen->searchQuery(), QString());
    EXPECT_EQ(shownIds().size(), 5);
}

TEST_F(ProfessionalClientManagementScreenTest, CardsShowTheDebtOrTheCheckAndTheAvatarOfTheirType)
{
    seedShop();
    open();
    ClientListModel *model = screen->listModel();
    // The texts a card gets from the model. An empty one means that the card shows something else
    // there or nothing: an icon for the avatar, the check mark for the debt, no chip for a normal
    // client.
    struct Row {
        QString id;
        QString avatar;
        QString debt;
        QString chip;
    };
    const Row rows[] = {
        {u"c1"_s, u"أ"_s, u"5,000 د.ع"_s, QString()},
        {u"c2"_s, QString(), QString(), u"مميز"_s},        // the star icon, no debt: the check mark
        {u"c3"_s, QString(), QString(), u"جملة"_s},        // a negative debt owes nothing
        {u"c4"_s, u"?"_s, u"1,500 د.ع"_s, QString()},      // a blank name
        {u"c5"_s, u"N"_s, u"2,500 د.ع"_s, QString()},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.id.toStdString());
        const QModelIndex index = model->index(rowOf(r.id));
        EXPECT_EQ(index.data(ClientListModel::AvatarTextRole).toString(), r.avatar);
        EXPECT_EQ(index.data(ClientListModel::DebtTextRole).toString(), r.debt);
        EXPECT_EQ(index.data(ClientListModel::TypeLabelRole).toString(), r.chip);
    }
    EXPECT_EQ(model->index(rowOf(u"c3"_s)).data(ClientListModel::PhoneRole).toString(), u"0771 555 6666"_s)
        << "the phone as stored";

    // "دفع" only on a card that owes: where it would be, a settled card opens the client's page.
    clickCard(u"c2"_s, Spot::pay);
    EXPECT_EQ(window.findChild<QuickClientPaymentDialog *>(), nullptr);
    ASSERT_NE(navigator->topPage(), screen);
    EXPECT_EQ(navigator->topPage()->objectName(), u"CustomerHubScreen"_s);
    // The hub's edit gives way to the form on the same client: the hub goes, the form comes.
    QTest::mouseClick(navigator->topPage()->findChild<QPushButton *>(u"editClientButton"_s), Qt::LeftButton);
    drainEvents();
    // Two pages, the list and the form: the hub has been replaced and not covered. With the hub
    // still beneath, the form's back button would lead there and not to the list.
    ASSERT_EQ(navigator->depth(), 2);
    auto *form = qobject_cast<AddEditClientScreen *>(navigator->topPage());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isEditing());
    EXPECT_EQ(form->phoneEdit()->text(), u"07709876543"_s);
    QTest::mouseClick(form->backButton(), Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(navigator->topPage(), screen);
    clickCard(u"c1"_s, Spot::pay);
    QuickClientPaymentDialog *dialog = nullptr;
    // The lookup is repeated inside the wait and keeps its result, so `dialog` is set as soon as
    // the wait succeeds.
    ASSERT_TRUE(until([&] { return (dialog = shown<QuickClientPaymentDialog>()) != nullptr; }));
    EXPECT_EQ(dialog->submitButton()->text(), QuickPaymentOptions::management().submitLabel);
    EXPECT_EQ(dialog->debtCap(), 5000);
    dialog->reject();
    // The add button's growth does not depend on the test clock, so real time is waited for. The
    // screenshot then shows the button at full size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->addButtonScale() == 1.0; }, 2000));
    screenshot(&window, u"client_management_list"_s);

    // A change of the stored client (a payment taken elsewhere) reaches its card and the figures.
    seedFull(u"c1"_s, u"أحمد"_s, 0, u"+964 770 123 4567"_s, ClientType::normal, u"Ahmed@Mail.com"_s);
    ASSERT_TRUE(until([&] { return model->index(rowOf(u"c1"_s)).data(ClientListModel::DebtTextRole).toString().isEmpty(); }));
    EXPECT_EQ(screen->summaryCard()->owingValue()->text(), u"2"_s);
    EXPECT_EQ(screen->summaryCard()->debtValue()->text(), u"4,000 د.ع"_s);
}

TEST_F(ProfessionalClientManagementScreenTest, WithNoClientToShowTheEmptyViewOffersTheFormUnlessASearchIsApplied)
{
    seedFull(u"c1"_s, u"أحمد"_s, 0, std::nullopt);
    open();
    // The only client is a normal one, so the VIP filter leaves nothing to show although the shop
    // is not empty.
    tapChip(ClientType::vip);
    ASSERT_EQ(screen->bodyState(), u"empty"_s);
    EXPECT_EQ(screen->emptyState()->titleLabel()->text(), u"ما في زبائن بعد"_s)
        << "the type filter does not make it a search";
    EXPECT_EQ(screen->emptyState()->messageLabel()->text(), u"ابدأ بإضافة زبون جديد لتتبع مشترياته وديونه"_s);
    ASSERT_NE(screen->emptyState()->actionButton(), nullptr);
    EXPECT_EQ(screen->emptyState()->actionButton()->text(), u"إضافة زبون جديد"_s);
    QTest::mouseClick(screen->emptyState()->actionButton(), Qt::LeftButton);
    auto *form = qobject_cast<AddEditClientScreen *>(navigator->topPage());
    ASSERT_NE(form, nullptr);
    // The button opens a form for a new client, not for the one the filter hides.
    EXPECT_FALSE(form->isEditing());
    // Leaving the form without saving says nothing.
    QTest::mouseClick(form->backButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(navigator->topPage(), screen);
    EXPECT_FALSE(AppToast::of(&window)->isShowing());
}

TEST_F(ProfessionalClientManagementScreenTest, TheAddButtonGrowsInAndASavedClientIsAnnounced)
{
    open();
    // Read right after opening, before the growth has had time to finish; the next line waits for
    // full size.
    EXPECT_LT(screen->addButtonScale(), 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->addButtonScale() == 1.0; }, 2000));
    EXPECT_EQ(screen->addButton()->text(), u"عميل جديد"_s);
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    auto *form = qobject_cast<AddEditClientScreen *>(navigator->topPage());
    ASSERT_NE(form, nullptr);
    typeText(form->nameField()->lineEdit(), u"ليلى"_s);
    drainEvents();
    form->_submit();
    // Coming back to the list and announcing the client are waited for together, so the check does
    // not depend on which happens first.
    ASSERT_TRUE(until([&] { return navigator->topPage() == screen && toast() == ProfessionalClientManagementScreen::kAdded; }));
    // The new client arrives through the stream, separately from the toast, so it has a wait of
    // its own.
    ASSERT_TRUE(until([&] { return shownIds().size() == 1; }));
    EXPECT_EQ(screen->listModel()->clientAt(0).name, u"ليلى"_s);
}

TEST_F(ProfessionalClientManagementScreenTest, TheOptionsSheetOffersItsFourEntries)
{
    seedShop();
    open();
    clickCard(u"c2"_s, Spot::more);
    FormBottomSheet *sheet = optionsSheet();
    ASSERT_NE(sheet, nullptr);
    QStringList labels;
    for (QPushButton *b : sheet->findChildren<QPushButton *>())
        labels.append(b->text());
    // Compares the whole list: an extra button, a missing one or another order fails.
    EXPECT_EQ(labels, (QStringList{u"تعديل الزبون"_s, u"تسجيل دفعة"_s, u"كشف الحساب"_s, u"حذف الزبون"_s}));
    QStringList texts;
    for (const QLabel *label : sheet->findChildren<QLabel *>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(u"خيارات الزبون"_s));
    screenshot(sheet, u"client_management_options"_s);

    // A payment for a client without debt: the dialog opens and the cap is 0.
    QTest::mouseClick(sheet->findChild<QPushButton *>(u"optionPayment"_s), Qt::LeftButton);
    QuickClientPaymentDialog *dialog = nullptr;
    ASSERT_TRUE(until([&] { return (dialog = shown<QuickClientPaymentDialog>()) != nullptr; }));
    EXPECT_EQ(dialog->debtCap(), 0);
    // A closed sheet may be gone or only hidden; both count as closed.
    EXPECT_FALSE(window.findChild<FormBottomSheet *>(u"clientOptionsSheet"_s) != nullptr
                 && window.findChild<FormBottomSheet *>(u"clientOptionsSheet"_s)->isVisible());
    dialog->reject();

    // The statement sheet opens with this screen's subtitle and its delete menu.
    clickCard(u"c1"_s, Spot::more);
    QTest::mouseClick(optionsSheet()->findChild<QPushButton *>(u"optionStatement"_s), Qt::LeftButton);
    // The statement sheet has two levels, the object held by the screen and the bottom sheet
    // inside it, and either can be missing until it has opened.
    ASSERT_TRUE(until([&] { return screen->statementSheet() && screen->statementSheet()->sheet(); }));
    FormBottomSheet *statement = screen->statementSheet()->sheet();
    EXPECT_EQ(statement->findChild<QLabel *>(u"sheetSubtitle"_s)->text(), u"كشف حساب الزبون"_s);
    EXPECT_NE(statement->findChild<QAction *>(u"deleteClientAction"_s), nullptr);
    statement->reject();
    drainEvents();

    // The edit entry opens the form on the client.
    clickCard(u"c5"_s, Spot::more);
    QTest::mouseClick(optionsSheet()->findChild<QPushButton *>(u"optionEdit"_s), Qt::LeftButton);
    auto *form = qobject_cast<AddEditClientScreen *>(navigator->topPage());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isEditing());
    // The e-mail belongs to c5 alone, so it proves that the form was opened on the card that was
    // clicked.
    EXPECT_EQ(form->emailEdit()->text(), u"noor@shop.iq"_s);
}

TEST_F(ProfessionalClientManagementScreenTest, DeletingFromTheOptionsSheetAsksAndTellsTheOutcome)
{
    // `deleted` is the outcome and `confirm` only the answer given: the cashier confirms and the
    // client still stays. An empty message means that no toast may be up.
    struct Case {
        const char *why;
        EmployeeState viewer;
        bool confirm;
        bool deleted;
        QString message;
    };
    const Case cases[] = {
        {"the owner confirms", EmployeeState::noRecord(), true, true, ProfessionalClientManagementScreen::kDeleted},
        {"the owner goes back", EmployeeState::noRecord(), false, false, QString()},
        {"a manager confirms", EmployeeState::withRole(u"manager"_s), true, true,
         ProfessionalClientManagementScreen::kDeleted},
        {"a cashier is refused", EmployeeState::withRole(u"cashier"_s), true, false,
         ProfessionalClientManagementScreen::kDeleteFailed},
    };
    int n = 0;
    // Each round adds a client of its own, d1 to d4, so one deleted or kept earlier does not
    // affect the next. The screen stays open throughout, so a change of role has to take effect
    // without reopening it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const QString id = u"d%1"_s.arg(++n);
        seedFull(id, u"زبون %1"_s.arg(n), 100, std::nullopt);
        employee.setEmployeeState(c.viewer);
        // Takes away the toast of the round before. Otherwise the owner who goes back, for whom no
        // toast is expected, would still see the previous deletion's message.
        AppToast::of(&window)->dismiss();
        if (!screen)
            open();
        // After the first round the client is added under an open screen, so its row has to arrive
        // through the stream before it can be clicked.
        ASSERT_TRUE(until([&] { return rowOf(id) >= 0; }));
        clickCard(id, Spot::more);
        QTest::mouseClick(optionsSheet()->findChild<QPushButton *>(u"optionDelete"_s), Qt::LeftButton);
        DeleteClientDialog *dialog = question();
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(window.findChild<FormBottomSheet *>(u"clientOptionsSheet"_s) != nullptr
                     && window.findChild<FormBottomSheet *>(u"clientOptionsSheet"_s)->isVisible())
            << "the sheet closes before the question";
        EXPECT_EQ(dialog->findChild<QLabel *>(u"deleteClientQuestion"_s)->text(),
                  u"هل أنت متأكد من حذف الزبون \"زبون %1\"؟ لا يمكن التراجع عن هذه العملية."_s.arg(n));
        EXPECT_EQ(dialog->deleteButton()->icon().isNull(), true) << "a text button here";
        // The spy is attached before the click, so a signal sent during the click is counted too.
        QSignalSpy finished(screen, &ProfessionalClientManagementScreen::deletionFinished);
        QTest::mouseClick(c.confirm ? dialog->deleteButton() : dialog->backButton(), Qt::LeftButton);
        // The wait is only for a confirmed deletion. Refusal also ends in this signal, so the
        // cashier's round waits here as well.
        if (c.confirm) {
            ASSERT_TRUE(until([&] { return finished.size() == 1; }));
        }
        drainEvents();
        // The record and the row are checked apart: the store shows what really happened, the list
        // shows what the user is told. The row may vanish a little later, hence the wait below.
        EXPECT_EQ(ClientLocalRecords(*till->machine.local).getClient(kShop, id).has_value(), !c.deleted);
        if (c.deleted) {
            EXPECT_TRUE(until([&] { return rowOf(id) < 0; }));
        } else {
            EXPECT_GE(rowOf(id), 0) << "the client stays in the list";
        }
        EXPECT_EQ(AppToast::of(&window)->isShowing() ? toast() : QString(), c.message);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(AppToast::of(&window)->kind(), c.deleted ? ToastKind::success : ToastKind::error);
        }
    }
}

TEST_F(ProfessionalClientManagementScreenTest, DeletingFromTheStatementSheetClosesItOnlyWhenItWentThrough)
{
    seedFull(u"c1"_s, u"سلمى"_s, 700, std::nullopt);
    // The order matters: the cashier's attempt is refused and leaves c1 in place for the owner,
    // who deletes it in the second round.
    for (const bool cashier : {true, false}) {
        SCOPED_TRACE(cashier ? "a cashier" : "the owner");
        employee.setEmployeeState(cashier ? EmployeeState::withRole(u"cashier"_s) : EmployeeState::noRecord());
        if (!screen)
            open();
        clickCard(u"c1"_s, Spot::more);
        QTest::mouseClick(optionsSheet()->findChild<QPushButton *>(u"optionStatement"_s), Qt::LeftButton);
        ASSERT_TRUE(until([&] { return screen->statementSheet() && screen->statementSheet()->sheet(); }));
        // Closing may destroy the sheet. A `QPointer` then turns null, so the checks after the
        // deletion never touch a dead object.
        QPointer<FormBottomSheet> statement = screen->statementSheet()->sheet();
        statement->findChild<QAction *>(u"deleteClientAction"_s)->trigger();
        DeleteClientDialog *dialog = question();
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->deleteButton()->icon().isNull()) << "a filled button with the delete icon";
        EXPECT_TRUE(statement && statement->isVisible()) << "the sheet stays open while asking";
        QSignalSpy finished(screen, &ProfessionalClientManagementScreen::deletionFinished);
        QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
        ASSERT_TRUE(until([&] { return finished.size() == 1; }));
        drainEvents();
        if (cashier) {
            EXPECT_EQ(toast(), ProfessionalClientManagementScreen::kDeleteFailed);
            EXPECT_TRUE(statement && statement->isVisible());
            EXPECT_TRUE(ClientLocalRecords(*till->machine.local).getClient(kShop, u"c1"_s).has_value());
            // The refusal left the sheet open, so it is closed here before the owner's round opens
            // its own.
            statement->reject();
            drainEvents();
        } else {
            EXPECT_EQ(toast(), u"🗑️ انمسح العميل: سلمى"_s);
            EXPECT_TRUE(!statement || !statement->isVisible());
            EXPECT_FALSE(ClientLocalRecords(*till->machine.local).getClient(kShop, u"c1"_s).has_value());
        }
    }
}

TEST_F(ProfessionalClientManagementScreenTest, TheExportWritesEveryClientAsTextAndNumberCellsReadBackByOpenpyxl)
{
    // 22:30 UTC on 5 December is already the 6th in Iraq.
    clock.setNow(Timestamp::fromDateTime(QDateTime(QDate(2025, 12, 5), QTime(22, 30), QTimeZone::utc())));
    // A name that a spreadsheet would take for a formula if it were written without a text type.
    seedFull(u"c1"_s, u"=SUM(A1)"_s, 1250.5, u"07701234567"_s, ClientType::vip, u"a@b.iq"_s);
    Client plain = clientOf(kShop, u"c2"_s, u"سمير"_s, 0, std::nullopt);
    // The note is set but empty, unlike the missing phone and e-mail. The export treats them
    // differently: a dash for those, an empty cell for the note.
    plain.notes = QString();
    plain.address = u"بغداد"_s;
    ClientLocalRecords(*till->machine.local).saveClient(kShop, plain);
    open();
    // Hides one of the two clients, so the rows read back later show that the export does not
    // follow the search.
    search(u"=SUM"_s);
    ASSERT_EQ(shownIds(), QStringList{u"c1"_s});

    bool busyWhileAsking = false;
    // Runs in the middle of the export, while the save is being asked for. The state is read
    // first, then the second call is made; without the guard it would ask for another file, and
    // `files->calls` would not be 1.
    files->whileAsking = [&] {
        busyWhileAsking = screen->isExporting() && !screen->exportButton()->isEnabled();
        // A second press while the first export runs does nothing.
        screen->_exportToExcel();
    };
    QSignalSpy finished(screen, &ProfessionalClientManagementScreen::exportFinished);
    QTest::mouseClick(screen->exportButton(), Qt::LeftButton);
    // No wait is needed: with the capturing export the whole run ends within the click. The
    // signal's only argument read here tells whether the file was saved.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_EQ(files->calls, 1);
    EXPECT_TRUE(busyWhileAsking);
    EXPECT_FALSE(screen->isExporting());
    EXPECT_TRUE(screen->exportButton()->isEnabled());
    // The name carries the Iraqi day: 22:30 UTC plus three hours is 01:30 on the 6th, so 20251206.
    // A date taken in UTC would end in 05.
    EXPECT_EQ(files->name, u"العملاء_20251206.xlsx"_s);
    EXPECT_EQ(toast(), ProfessionalClientManagementScreen::kExported);

    TempDir folder;
    const QJsonObject book = readWithOpenpyxl(files->saved, folder);
    EXPECT_EQ(book[u"sheets"_s].toArray().at(0).toString(), u"العملاء"_s);
    QStringList headers;
    // Rows and columns count from 1, as in openpyxl; row 1 holds the headings.
    for (int c = 1; c <= 7; ++c)
        headers.append(xlsxCell(book, 1, c)[u"value"_s].toString());
    EXPECT_EQ(headers, (QStringList{u"الاسم"_s, u"الهاتف"_s, u"البريد"_s, u"العنوان"_s, u"النوع"_s, u"الدين (IQD)"_s,
                                    u"ملاحظات"_s}));
    // Both clients whatever the search shows, in the list's order.
    const QStringList rowNames{xlsxCell(book, 2, 1)[u"value"_s].toString(), xlsxCell(book, 3, 1)[u"value"_s].toString()};
    // The first client is in row 2, so position 0 becomes 2. A name that is missing gives -1 + 2 =
    // 1, the heading row, which the two checks below reject.
    const int formulaRow = rowNames.indexOf(u"=SUM(A1)"_s) + 2;
    const int plainRow = rowNames.indexOf(u"سمير"_s) + 2;
    ASSERT_GT(formulaRow, 1);
    ASSERT_GT(plainRow, 1);
    EXPECT_EQ(xlsxCell(book, formulaRow, 1)[u"dataType"_s].toString(), u"s"_s) << "a text, never a formula";
    EXPECT_EQ(xlsxCell(book, formulaRow, 2)[u"value"_s].toString(), u"07701234567"_s);
    // The phone has to be a text as well: as a number, 07701234567 would lose its leading zero.
    EXPECT_EQ(xlsxCell(book, formulaRow, 2)[u"dataType"_s].toString(), u"s"_s);
    EXPECT_EQ(xlsxCell(book, formulaRow, 4)[u"value"_s].toString(), u"-"_s);
    EXPECT_EQ(xlsxCell(book, formulaRow, 5)[u"value"_s].toString(), u"vip"_s);
    // 1250.5 has an exact binary form, so it can be compared without a tolerance.
    EXPECT_EQ(xlsxCell(book, formulaRow, 6)[u"value"_s].toDouble(), 1250.5);
    EXPECT_EQ(xlsxCell(book, formulaRow, 6)[u"type"_s].toString(), u"float"_s);
    EXPECT_EQ(xlsxCell(book, plainRow, 2)[u"value"_s].toString(), u"-"_s) << "no phone";
    EXPECT_EQ(xlsxCell(book, plainRow, 3)[u"value"_s].toString(), u"-"_s) << "no e-mail";
    EXPECT_EQ(xlsxCell(book, plainRow, 4)[u"value"_s].toString(), u"بغداد"_s);
    EXPECT_EQ(xlsxCell(book, plainRow, 5)[u"value"_s].toString(), u"normal"_s);
    // The debt of 0 is still a number cell. openpyxl reads a whole number back as an int and
    // 1250.5 as a float, so both types show that the column was not written as text.
    EXPECT_EQ(xlsxCell(book, plainRow, 6)[u"type"_s].toString(), u"int"_s);
    EXPECT_TRUE(xlsxCell(book, plainRow, 7)[u"value"_s].isNull()) << "an empty note stays empty";
}

TEST_F(ProfessionalClientManagementScreenTest, TheExportDoesNothingWithoutClientsAndACancelledSaveSaysItFailed)
{
    open();
    // Called directly, with an empty shop: it returns before the file service is asked and does
    // not leave the screen busy.
    screen->_exportToExcel();
    EXPECT_EQ(files->calls, 0);
    EXPECT_FALSE(screen->isExporting());

    seedFull(u"c1"_s, u"أحمد"_s, 0, std::nullopt);
    // The export works from the clients the screen has received, so the new one must have arrived
    // before the second attempt.
    ASSERT_TRUE(until([&] { return shownIds().size() == 1; }));
    // Makes the capturing export answer as if the user had cancelled the save.
    files->accept = false;
    QSignalSpy finished(screen, &ProfessionalClientManagementScreen::exportFinished);
    screen->_exportToExcel();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_EQ(toast(), ProfessionalClientManagementScreen::kExportFailed);
    // A failed export has to free the button again, or the user could not try once more.
    EXPECT_TRUE(screen->exportButton()->isEnabled());
}

} // namespace
} // namespace norvale::test
