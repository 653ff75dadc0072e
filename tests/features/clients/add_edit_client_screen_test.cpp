// The client form on the offscreen platform over the embedded backend: what it refuses, what it
// stores when adding and editing, and what it hands back.

#include "features/clients/client_till.h"
#include "features/clients/typing.h"

#include "core/routing/navigator.h"
#include "features/clients/application/client_controller.h"
#include "features/clients/presentation/add_edit_client_screen.h"
#include "shared/features/access_sources.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/validated_text_field.h"
#include "features/clients/data/client_local_records.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Drives the real form with simulated typing and clicks over a till that is kept offline, then
// reads the repository or the local records back to see what a save did. The fixture writes the
// shop document, builds the till on it, and points the repository and controller at that till. A
// test opens the form through the fixture, as a dialog or as a page, and a callback catches what
// it hands back. Switches in the fixture let a test make the client list fail, or act in the
// middle of a save.
const QString kShop = u"owner1"_s;
const QString kEmptyName = u"يجب إدخال اسم الزبون"_s;

class AddEditClientScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shop document is in the cloud, with kShop as both shop id and owner id, before the
        // till is built on that cloud and goes offline.
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
        till = std::make_unique<ClientTill>(cloud, kShop);
        // From here on the machine has no connection, so the saves below have to succeed from
        // local storage alone.
        till->machine.setOnline(false);
        // The aliasing constructor with an empty owner gives a pointer that owns nothing. The till
        // keeps the repository, so `till` has to outlive this pointer and whoever copies it; the
        // order of the fields sees to that.
        repository = std::shared_ptr<ClientRepository>(std::shared_ptr<void>(), &till->clients);
        // The account carries the shop's own id and a fixed name. The last callback does nothing
        // because no client list is built here that would need a rebuild.
        controller = std::make_shared<ClientController>(ClientController::Services{
            repository, &shop, &employee,
            [] { return std::optional<ClientController::Account>(ClientController::Account{kShop, u"أم علي"_s}); },
            [] {}});
        window.resize(700, 1000);
        window.show();
    }

    // The lambda reads `listFails` and `duringList` when the form asks for the list, not when it
    // opens, so a test can set them on a form that is already open.
    AddEditClientScreen::Services services()
    {
        AddEditClientScreen::Services s;
        s.shop = &shop;
        s.getClients = [this](const QString &shopId) {
            if (listFails)
                throw std::runtime_error("list unreadable");
            // Runs before the repository is read, which puts the hook in the middle of a running
            // save, ahead of the new client being stored.
            if (duringList)
                duringList();
            return repository->getClients(shopId);
        };
        s.controller = controller;
        s.clock = &clock;
        return s;
    }

    // The window is the parent and so owns the screen; tests that open a second form delete the
    // first themselves. Only the most recent hand-back is kept, since each one replaces the last.
    AddEditClientScreen *open(std::optional<Client> client = std::nullopt)
    {
        auto *screen = new AddEditClientScreen(services(), std::move(client), std::nullopt, &window);
        // With the screen as context object the connection ends together with it. The outer
        // optional records that the form closed, the inner one whether it gave a client: closing
        // by the back button sets the outer and leaves the inner empty.
        QObject::connect(screen, &AddEditClientScreen::finished, screen,
                         [this](std::optional<Client> c) { handedBack.emplace(std::move(c)); });
        screen->resize(window.size());
        screen->show();
        return screen;
    }

    // Clears first because a field can open with text in it, such as 15000.0 when a client is
    // edited. It also makes typing an empty string leave the field truly empty.
    static void type(QLineEdit *edit, const QString &text)
    {
        edit->clear();
        typeText(edit, text);
    }

    // Asks the repository directly, past the lambda in services(), so neither a failing list nor
    // the hook affects what the checks see.
    QList<Client> stored() { return repository->getClients(kShop); }
    // Compares the name exactly, so a caller has to pass the trimmed form that the screen stores.
    // Gives the first match, or nothing when the name was not stored.
    std::optional<Client> storedNamed(const QString &name)
    {
        for (const Client &c : stored()) {
            if (c.name == name)
                return c;
        }
        return std::nullopt;
    }
    QString toast() { return AppToast::of(&window)->message(); }

    FakeClock clock;
    // Built from `clock`, which therefore has to be declared above it.
    SharedCloud cloud{clock};
    std::unique_ptr<ClientTill> till;
    std::shared_ptr<ClientRepository> repository;
    ManualShopSource shop{ShopState::of(ShopAccess{kShop, kShop, {}})};
    ManualEmployeeSource employee{EmployeeState::noRecord()};
    std::shared_ptr<ClientController> controller;
    bool listFails = false;
    std::function<void()> duringList;
    // Declared after the services, so it is destroyed before them and takes any screens left open
    // with it while the controller and shop still exist.
    QWidget window;
    // What the form handed back when it closed; empty while it is open.
    std::optional<std::optional<Client>> handedBack;
};

TEST_F(AddEditClientScreenTest, RefusedNamesShowTheirMessageAndNothingIsStored)
{
    struct Row {
        const char *name;
        // An untouched field has had no change to react to, so this case proves that the save
        // itself checks the name.
        std::optional<QString> typed;  // none: the name field is never touched
        QString message;
    };
    const Row rows[] = {
        {"spaces only", u"   "_s, kEmptyName},
        {"never touched", std::nullopt, kEmptyName},
        {"a dollar sign", u"سعد$"_s, u"اسم الزبون يحتوي على أحرف غير مسموحة"_s},
        {"a less-than sign", u"<b>"_s, u"اسم الزبون يحتوي على أحرف غير مسموحة"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        AddEditClientScreen *screen = open();
        if (row.typed)
            typeText(screen->nameField()->lineEdit(), *row.typed);
        QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
        EXPECT_EQ(screen->nameField()->errorText(), row.message);
        EXPECT_TRUE(stored().isEmpty());
        EXPECT_FALSE(handedBack.has_value());
        // The next row needs a form without the error and text of this one.
        delete screen;
    }
}

TEST_F(AddEditClientScreenTest, AnInvalidNameKeepsThePreviewAtTheLastValidName)
{
    AddEditClientScreen *screen = open();
    EXPECT_EQ(screen->previewName()->text(), u"اسم الزبون"_s);
    // The preview shows the trimmed name: the leading space typed here does not appear.
    typeText(screen->nameField()->lineEdit(), u" سعد"_s);
    EXPECT_EQ(screen->previewName()->text(), u"سعد"_s);
    // The field now holds the earlier text followed by the dollar sign. That is invalid as a
    // whole, so the preview stays where it was.
    typeText(screen->nameField()->lineEdit(), u"$"_s);
    EXPECT_EQ(screen->previewName()->text(), u"سعد"_s);
    // The type chip follows its box even while the name is invalid.
    screen->typeBox()->setCurrentIndex(1);
    EXPECT_EQ(screen->previewChip()->text(), u"⭐ مميز"_s);
}

TEST_F(AddEditClientScreenTest, ANameAnotherClientHasIsADuplicateButTheEditedClientsOwnIsNot)
{
    // The trailing space and capital letter are deliberate: "store" typed below must still count
    // as the same name, so case and outer spaces don't matter to the check.
    ClientLocalRecords(*till->machine.local).saveClient(kShop, clientOf(kShop, u"c1"_s, u"Store "_s, 0));

    AddEditClientScreen *adding = open();
    typeText(adding->nameField()->lineEdit(), u"store"_s);
    QTest::mouseClick(adding->saveButton(), Qt::LeftButton);
    EXPECT_EQ(toast(), AddEditClientScreen::kDuplicateName);
    EXPECT_EQ(AppToast::of(&window)->kind(), ToastKind::error);
    EXPECT_EQ(stored().size(), 1);
    EXPECT_FALSE(handedBack.has_value());
    // A refusal has to end the saving state again, or the user could not correct the name and
    // retry.
    EXPECT_FALSE(adding->isSaving());
    EXPECT_TRUE(adding->saveButton()->isEnabled());
    delete adding;

    // The same stored name passes here because the record being edited is left out of the
    // comparison. Saving also trims it, from "Store " to "Store".
    AddEditClientScreen *editing = open(till->local(u"c1"_s));
    QTest::mouseClick(editing->saveIconButton(), Qt::LeftButton);
    ASSERT_TRUE(handedBack.has_value());
    ASSERT_TRUE(handedBack->has_value());
    EXPECT_EQ((*handedBack)->id, u"c1"_s);
    EXPECT_EQ((*handedBack)->name, u"Store"_s);
}

TEST_F(AddEditClientScreenTest, ThePreviousBalanceIsCheckedOnSaveAndAnEmptyOneIsZero)
{
    struct Row {
        QString typed;
        QString message;  // empty: saved
    };
    // Three decimals, a thousands comma and a minus sign each have their own message; only the
    // empty text is accepted, as 0.
    const Row rows[] = {
        {u"1500.555"_s, u"السعر يجب أن يحتوي على رقمين عشريين فقط"_s},
        {u"1,500"_s, u"السعر يجب أن يكون رقماً صحيحاً"_s},
        {u"-5"_s, u"السعر لا يمكن أن يكون سالباً"_s},
        {u""_s, u""_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        AddEditClientScreen *screen = open();
        // Putting the typed balance into the name gives each row its own client to look up, with
        // no clash between rows.
        typeText(screen->nameField()->lineEdit(), u"زبون "_s + row.typed);
        type(screen->initialDebtEdit(), row.typed);
        QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
        EXPECT_EQ(screen->errorOf(screen->initialDebtEdit()), row.message);
        // The last row types a name that ends in a space and is stored without it, hence the trim
        // before the exact comparison.
        const std::optional<Client> saved = storedNamed(QString(u"زبون "_s + row.typed).trimmed());
        EXPECT_EQ(saved.has_value(), row.message.isEmpty());
        if (saved) {
            EXPECT_EQ(saved->initialDebtInPrimaryCurrency, 0);
            EXPECT_EQ(saved->debtInPrimaryCurrency, 0);
        }
        delete screen;
    }
}

TEST_F(AddEditClientScreenTest, AddingStoresTheFormAsTypedWithPhonesInTheirStoredForm)
{
    AddEditClientScreen *screen = open();
    typeText(screen->nameField()->lineEdit(), u"سارة"_s);
    screen->typeBox()->setCurrentIndex(2);
    // Spaces and the leading 0 are dropped, so 0770 123 4567 is stored as 7701234567. The second
    // number has no such form and keeps its dash, losing only the outer spaces.
    type(screen->phoneEdit(), u"0770 123 4567"_s);
    type(screen->phone2Edit(), u" 555-1234 "_s);
    type(screen->emailEdit(), u"Sara@Mail.com"_s);
    type(screen->addressEdit(), u" الكرادة "_s);
    type(screen->initialDebtEdit(), u"2500.5"_s);
    typeText(screen->openingDetailsEdit(), u"  مروحة ×2  "_s);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);

    const std::optional<Client> saved = storedNamed(u"سارة"_s);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->phoneNumber, u"7701234567"_s);
    EXPECT_EQ(saved->phone2, u"555-1234"_s);
    EXPECT_EQ(saved->email, u"Sara@Mail.com"_s);
    // Unlike the second phone and the opening details, the address keeps its outer spaces, and the
    // e-mail above keeps its capitals.
    EXPECT_EQ(saved->address, u" الكرادة "_s);
    EXPECT_EQ(saved->clientType, ClientType::wholesale);
    // For a new client the opening balance is also the current debt, so both fields start at
    // 2500.5.
    EXPECT_EQ(saved->debtInPrimaryCurrency, 2500.5);
    EXPECT_EQ(saved->initialDebtInPrimaryCurrency, 2500.5);
    EXPECT_EQ(saved->openingBalanceDetails, u"مروحة ×2"_s);
    ASSERT_TRUE(handedBack.has_value() && handedBack->has_value());
    EXPECT_EQ((*handedBack)->id, saved->id);
}

TEST_F(AddEditClientScreenTest, BadContactFieldsAreRefusedOnSave)
{
    struct Row {
        const char *name;
        // A pointer to the accessor, so that one row can name the field to type into and the field
        // whose error is read, on whichever screen is open.
        QLineEdit *(AddEditClientScreen::*field)() const;
        QString typed;
        QString message;
    };
    const Row rows[] = {
        {"short phone", &AddEditClientScreen::phoneEdit, u"12345"_s, u"رقم الهاتف غير صحيح"_s},
        {"short second phone", &AddEditClientScreen::phone2Edit, u"12ab"_s, u"رقم الهاتف غير صحيح"_s},
        {"e-mail without domain", &AddEditClientScreen::emailEdit, u"sara@"_s, u"تنسيق البريد الإلكتروني غير صحيح"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        AddEditClientScreen *screen = open();
        // A valid name, so that the contact field is the only thing left to refuse.
        typeText(screen->nameField()->lineEdit(), u"علي"_s);
        type((screen->*row.field)(), row.typed);
        QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
        EXPECT_EQ(screen->errorOf((screen->*row.field)()), row.message);
        EXPECT_TRUE(stored().isEmpty());
        delete screen;
    }
}

TEST_F(AddEditClientScreenTest, AnEditChangesTheOpeningBalanceOnlyAndKeepsWhatTheFormDoesNotShow)
{
    Client existing = clientOf(kShop, u"c1"_s, u"أحمد"_s, 15000, u"7701234567"_s);
    // Opening balance and debt start equal; the payment below then moves only the debt, which lets
    // the test tell the two apart.
    existing.initialDebtInPrimaryCurrency = 15000;
    existing.ownerId = u"owner-account"_s;
    existing.primaryCurrency = u"IQD"_s;
    // Like the owner and currency above, these items have no input in the form, so an edit must
    // carry them over from the record.
    existing.openingBalanceItems = QList<QVariantMap>{{{u"label"_s, u"مكيف"_s}, {u"amount"_s, 15000.0}}};
    ClientLocalRecords(*till->machine.local).saveClient(kShop, existing);
    // A payment since the form read the record: the edit must not bring the old debt back.
    const Client read = *till->local(u"c1"_s);
    till->run(till->cash.openSession(kShop, kShop, 0));
    // Brings the stored debt from 15000 to 10000, while `read` still says 15000.
    till->run(controller->recordPayment(u"c1"_s, std::nullopt, 5000));

    AddEditClientScreen *screen = open(read);
    EXPECT_EQ(screen->initialDebtEdit()->text(), u"15000.0"_s);
    type(screen->initialDebtEdit(), u"12000"_s);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);

    const std::optional<Client> saved = till->local(u"c1"_s);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->initialDebtInPrimaryCurrency, 12000);
    // Neither the stale 15000 nor the new opening balance of 12000: the edit leaves the debt as
    // the payment left it.
    EXPECT_EQ(saved->debtInPrimaryCurrency, 10000);
    EXPECT_EQ(saved->ownerId, existing.ownerId);
    EXPECT_EQ(saved->primaryCurrency, existing.primaryCurrency);
    EXPECT_EQ(saved->openingBalanceItems, existing.openingBalanceItems);
    EXPECT_EQ(saved->createdAt, existing.createdAt);
}

TEST_F(AddEditClientScreenTest, OpenedByTheCheckoutANewClientSavedUnchangedOwesNothing)
{
    std::optional<std::optional<Client>> result;
    // The checkout passes an amount of 12500.4, yet the field must open at 0, so that saving
    // without touching it creates no debt.
    AddEditClientScreen *screen = AddEditClientScreen::openFullScreenDialog(
        &window, services(), 12500.4, [&](std::optional<Client> c) { result.emplace(std::move(c)); });
    auto *dialog = qobject_cast<QDialog *>(screen->window());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isFullScreen());
    EXPECT_EQ(screen->initialDebtEdit()->text(), u"0"_s);
    typeText(screen->nameField()->lineEdit(), u"زبون الدين"_s);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);

    ASSERT_TRUE(result.has_value() && result->has_value());
    // Looks the client up by the id handed back, which shows that the result names the stored
    // record.
    const std::optional<Client> saved = till->local(*(*result)->id);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->debtInPrimaryCurrency, 0);
    EXPECT_EQ(saved->initialDebtInPrimaryCurrency, 0);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(AddEditClientScreenTest, GoingBackHandsNothingBackAndStoresNothing)
{
    Navigator navigator;
    // The form is pushed above this root, giving depth 2; going back returns to it at depth 1.
    navigator.setRoot(new QWidget);
    std::optional<std::optional<Client>> result;
    AddEditClientScreen *screen = AddEditClientScreen::openPage(
        &navigator, services(), std::nullopt, [&](std::optional<Client> c) { result.emplace(std::move(c)); });
    EXPECT_EQ(navigator.depth(), 2);
    typeText(screen->nameField()->lineEdit(), u"سعد"_s);
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    // The callback must run even when the user gives up, so the opener learns that the form
    // closed; only the inner optional is empty.
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(AddEditClientScreenTest, WithoutAShopOrWithAnUnreadableListTheFormSaysSo)
{
    // Set before the form opens, so the save finds no shop to store the client in.
    shop.setShopState(ShopState::none());
    AddEditClientScreen *screen = open();
    typeText(screen->nameField()->lineEdit(), u"سعد"_s);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_EQ(toast(), AddEditClientScreen::kNoShop);
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_FALSE(screen->isSaving());

    // The duplicate check is skipped with a warning; the client is still saved.
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {}}));
    listFails = true;
    // The same form with the name still in it: the earlier refusal lost neither the text nor the
    // ability to save.
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_EQ(toast(), AddEditClientScreen::kFailed);
    EXPECT_EQ(AppToast::of(&window)->kind(), ToastKind::warning);
    EXPECT_TRUE(storedNamed(u"سعد"_s).has_value());
}

TEST_F(AddEditClientScreenTest, ASecondSaveWhileTheFirstRunsDoesNothing)
{
    AddEditClientScreen *screen = open();
    typeText(screen->nameField()->lineEdit(), u"سعد"_s);
    bool disabledMeanwhile = false;
    bool pressedAgain = false;
    duringList = [&] {
        // Without this guard, a second save that did get through would ask for the list again and
        // enter the hook without end.
        if (pressedAgain)
            return;
        pressedAgain = true;
        // The buttons are disabled only while the save runs, so their state is noted here and
        // checked afterwards.
        disabledMeanwhile = !screen->saveButton()->isEnabled() && !screen->saveIconButton()->isEnabled();
        // Called directly because a disabled button ignores clicks; this tests the form's own
        // guard rather than the button.
        screen->_submit();
    };
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_EQ(stored().size(), 1);
}

} // namespace
} // namespace norvale::test
