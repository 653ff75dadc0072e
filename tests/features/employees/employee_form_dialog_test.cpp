/*
 * Drives the employee form through its real fields and save button, against a shop on an embedded
 * cloud. Adding an employee creates a sign-in account through the backend, while editing changes
 * the employee's record and, when a password was typed, mails a reset link. The tests open the
 * form over an empty page, fill it and wait for the save to end, then look at the toast, the local
 * records, the mail outbox or a sign-in from a second machine. An edited record is usually stored
 * locally before the form opens, so that the saved values can be read back afterwards.
 */
#include "employee_screen_fixture.h"

#include "core/cloud/embedded/embedded_auth_server.h"
#include "features/employees/application/employee_auth_service.h"
#include "features/employees/presentation/employee_form_dialog.h"
#include "features/employees/presentation/role_permissions_card.h"
#include "shared/utils/error_mapper.h"
#include "features/employees/data/employee_local_records.h"

#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace norvale::test {
namespace {

// Holds the form under test and the helpers around it. openForm() has to run before saveWith(),
// which works on the form opened last.
class EmployeeFormDialogTest : public EmployeeScreenFixture {
protected:
    // The form over a plain page, as the employee list opens it.
    EmployeeFormDialog *openForm(std::optional<Employee> record)
    {
        QWidget *page = show([](QWidget *parent) { return new QWidget(parent); });
        // The page owns the dialog as its Qt parent, and `form` merely watches it. An empty
        // `record` opens the form for adding, a filled one for editing.
        form = new EmployeeFormDialog(container(), shopId, std::move(record), ownerUid, page);
        // open() returns at once, unlike exec(), so the test can go on to fill the fields.
        form->open();
        drainEvents();
        return form;
    }

    // Fills the fields and saves; true once the save has ended.
    bool saveWith(const QString &name, const QString &email, const QString &password)
    {
        form->nameField()->setText(name);
        form->emailField()->setText(email);
        form->passwordField()->setText(password);
        bool finished = false;
        // The connection is made before the click, so that a save ending during the click is heard
        // too.
        const QMetaObject::Connection heard =
            QObject::connect(form, &EmployeeFormDialog::saveFinished, form, [&finished] { finished = true; });
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        const bool ended = waitFor([&] { return finished; });
        // `finished` is a local captured by reference. After a wait that ran out, a late signal
        // would write to a variable that no longer exists, so the connection is cut before
        // returning.
        QObject::disconnect(heard);
        return ended;
    }

    QString toast() { return toastText(window.get()); }

    // The addresses the sign-in service mailed a reset link to.
    QStringList resetMailsSent()
    {
        // The outbox holds one JSON object per line. A file that can't be opened counts as no mail
        // sent.
        QFile outbox(cloud.authServer().outboxPath());
        QStringList to;
        if (!outbox.open(QIODevice::ReadOnly))
            return to;
        for (const QByteArray &line : outbox.readAll().split('\n')) {
            // Splitting at the line breaks leaves an empty piece after the last one, which would
            // otherwise add an empty address to the list.
            if (!line.trimmed().isEmpty())
                to.append(QJsonDocument::fromJson(line).object().value(u"email"_s).toString());
        }
        return to;
    }

    // A QPointer turns null when the dialog is deleted, so the tests can ask `form &&
    // form->isVisible()` after a save that closes it.
    QPointer<EmployeeFormDialog> form;
};

TEST_F(EmployeeFormDialogTest, ValidationOfTheFields)
{
    // 250 letters and the 8 characters of "@shop.iq" make 258. The shape is a valid address, so
    // the length alone is at fault.
    const QString longEmail = QString(250, u'a') + u"@shop.iq"_s;
    struct Row {
        const char *what;
        QString name;
        QString email;
        QString password;
        bool edit;
        EmployeeFormDialog::FieldErrors expected;
    };
    const QString forbidden = u"اسم الموظف يحتوي على أحرف غير مسموحة"_s;
    // Each faulty row breaks one field, and the other two messages must stay empty. Name and
    // e-mail count as empty when they hold just spaces, but the password is measured as typed: six
    // spaces pass and five fail. An empty password is an error when adding and allowed when
    // editing.
    const Row rows[] = {
        {"all good", u"علي"_s, u"ali@shop.iq"_s, u"secret1"_s, false, {}},
        {"an empty name", u"  "_s, u"ali@shop.iq"_s, u"secret1"_s, false, {u"يجب إدخال اسم الموظف"_s, {}, {}}},
        {"a double quote", u"علي \"الكبير\""_s, u"ali@shop.iq"_s, u"secret1"_s, false, {forbidden, {}, {}}},
        {"a dollar sign", u"ali$"_s, u"ali@shop.iq"_s, u"secret1"_s, false, {forbidden, {}, {}}},
        {"angle brackets", u"<b>ali"_s, u"ali@shop.iq"_s, u"secret1"_s, false, {forbidden, {}, {}}},
        {"a backslash", u"ali\\x"_s, u"ali@shop.iq"_s, u"secret1"_s, false, {forbidden, {}, {}}},
        {"a long name", QString(256, u'ع'), u"ali@shop.iq"_s, u"secret1"_s, false, {u"اسم الموظف طويل جداً"_s, {}, {}}},
        {"no e-mail", u"علي"_s, u"   "_s, u"secret1"_s, false, {{}, u"البريد الإلكتروني مطلوب للتسجيل"_s, {}}},
        {"an e-mail without a domain", u"علي"_s, u"ali@shop"_s, u"secret1"_s, false,
         {{}, u"تنسيق البريد الإلكتروني غير صحيح"_s, {}}},
        {"a too long e-mail", u"علي"_s, longEmail, u"secret1"_s, false, {{}, u"البريد الإلكتروني طويل جداً"_s, {}}},
        {"no password when adding", u"علي"_s, u"ali@shop.iq"_s, QString(), false, {{}, {}, u"كلمة المرور مطلوبة"_s}},
        {"five characters when adding", u"علي"_s, u"ali@shop.iq"_s, u"12345"_s, false,
         {{}, {}, u"كلمة المرور يجب أن تكون 6 أحرف على الأقل"_s}},
        {"five characters when editing", u"علي"_s, u"ali@shop.iq"_s, u"12345"_s, true,
         {{}, {}, u"كلمة المرور يجب أن تكون 6 أحرف على الأقل"_s}},
        {"no password when editing", u"علي"_s, u"ali@shop.iq"_s, QString(), true, {}},
        {"six spaces when adding", u"علي"_s, u"ali@shop.iq"_s, u"      "_s, false, {}},
        {"six spaces when editing", u"علي"_s, u"ali@shop.iq"_s, u"      "_s, true, {}},
        {"five spaces when editing", u"علي"_s, u"ali@shop.iq"_s, u"     "_s, true,
         {{}, {}, u"كلمة المرور يجب أن تكون 6 أحرف على الأقل"_s}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const auto got = EmployeeFormDialog::validate(row.name, row.email, row.password, row.edit);
        EXPECT_EQ(got.name, row.expected.name);
        EXPECT_EQ(got.email, row.expected.email);
        EXPECT_EQ(got.password, row.expected.password);
    }

    // On the form the messages stand under their fields and nothing is sent.
    openForm(std::nullopt);
    // All three fields are wrong at once, which shows that the check doesn't stop at the first
    // error.
    form->nameField()->setText(u"علي$"_s);
    form->emailField()->setText(u"ali"_s);
    form->passwordField()->setText(u"123"_s);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(form->nameError(), forbidden);
    EXPECT_EQ(form->emailError(), u"تنسيق البريد الإلكتروني غير صحيح"_s);
    EXPECT_EQ(form->passwordError(), u"كلمة المرور يجب أن تكون 6 أحرف على الأقل"_s);
    EXPECT_TRUE(form->isVisible());
    // No account exists under the typed address, so the click didn't reach the backend.
    EXPECT_TRUE(cloud.authServer().signInMethods(u"ali"_s).isEmpty());
    screenshot(*form, u"employee_form_add_errors"_s);
}

TEST_F(EmployeeFormDialogTest, ANewEmployeeIsACashierOrAManagerWithTheRolesPermissions)
{
    openForm(std::nullopt);
    EXPECT_EQ(form->roleList(), (QStringList{u"Cashier"_s, u"Manager"_s}));
    EXPECT_EQ(form->selectedRole(), u"Cashier"_s);
    // The field shows an Arabic label, while selectedRole() gives the stored English key. The two
    // must not be mixed up when a role is compared or saved.
    EXPECT_EQ(form->roleField()->currentText(), u"كاشير"_s);
    EXPECT_EQ(form->windowTitle(), u"إضافة موظف جديد"_s);
    EXPECT_EQ(form->passwordField()->placeholderText(), u"أدخل كلمة مرور قوية"_s);

    struct Row {
        QString role;
        int permitted;
        int refused;
        QString firstPermitted;
    };
    // Both roles are described by the same number of lines, split differently: 3 permitted and 4
    // refused for the cashier, 4 and 3 for the manager.
    const Row rows[] = {
        {u"Cashier"_s, 3, 4, u"نقاط البيع — بيع، طباعة إيصالات، قبض النقد"_s},
        {u"Manager"_s, 4, 3, u"نقاط البيع وقبض النقد"_s},
    };
    for (const Row &row : rows) {
        // findData() looks the entry up by its stored key, so the test depends neither on the
        // label nor on the position in the list.
        form->roleField()->setCurrentIndex(form->roleField()->findData(row.role));
        drainEvents();
        EXPECT_EQ(form->selectedRole(), row.role);
        _RolePermissionsCard *card = form->permissionsCard();
        EXPECT_TRUE(card->isVisible());
        EXPECT_EQ(card->permittedShown().size(), row.permitted);
        EXPECT_EQ(card->refusedShown().size(), row.refused);
        // value(0) gives an empty string for an empty list, so a card without entries fails the
        // comparison instead of stopping the program.
        EXPECT_EQ(card->permittedShown().value(0), row.firstPermitted);
        screenshot(*form, u"employee_form_add_"_s + row.role.toLower());
    }
    // The owner's description, for the owner's own record; no refused part.
    _RolePermissionsCard owner(u"Owner"_s);
    EXPECT_EQ(owner.permittedShown().size(), 4);
    EXPECT_TRUE(owner.refusedShown().isEmpty());
    // With nothing refused there is no second part to separate, so the divider must not exist at
    // all.
    EXPECT_EQ(owner.findChild<QFrame *>(u"rolePermissionsDivider"_s), nullptr);
    // Any other role has no description and takes no room.
    _RolePermissionsCard other(u"Inventory Manager"_s);
    EXPECT_TRUE(other.isHidden());
    EXPECT_TRUE(other.permittedShown().isEmpty());
}

TEST_F(EmployeeFormDialogTest, EditingKeepsARoleTheListDoesNotOfferAndOffersOwnerOnlyOnTheOwnersRecord)
{
    const Employee stockKeeper = employee(u"e1"_s, u"سارة"_s, u"Inventory Manager"_s, u"sara@shop.iq"_s);
    EmployeeLocalRecords(local()).saveEmployee(shopId, stockKeeper);
    openForm(stockKeeper);
    // The record's own role is added after the two standard ones. Without it the box could not
    // show the role, and saving would replace it with another.
    EXPECT_EQ(form->roleList(), (QStringList{u"Cashier"_s, u"Manager"_s, u"Inventory Manager"_s}));
    EXPECT_EQ(form->selectedRole(), u"Inventory Manager"_s);
    EXPECT_EQ(form->roleField()->currentText(), u"مدير المخزون"_s);
    EXPECT_TRUE(form->permissionsCard()->isHidden());
    EXPECT_EQ(form->windowTitle(), u"تعديل موظف"_s);
    EXPECT_EQ(form->saveButton()->text(), u"حفظ التعديلات"_s);
    screenshot(*form, u"employee_form_edit_inventory_manager"_s);

    // A new name, the role untouched: still the inventory manager.
    ASSERT_TRUE(saveWith(u"سارة علي"_s, u"sara@shop.iq"_s, QString()));
    // The record is read back from the local store and not from the form, so this checks what was
    // really saved.
    const std::optional<Employee> stored = EmployeeLocalRecords(local()).getEmployee(shopId, u"e1"_s);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, u"سارة علي"_s);
    EXPECT_EQ(stored->role, u"Inventory Manager"_s);
    EXPECT_EQ(toast(), u"✅ انحدّث بيانات الموظف ✅"_s);
    // The password field was left empty, so the edit must not mail a reset link.
    EXPECT_TRUE(resetMailsSent().isEmpty());

    // A manager's form has no "Owner"; the owner's own record keeps it.
    openForm(employee(u"e2"_s, u"حسن"_s, u"Manager"_s, u"hassan@shop.iq"_s));
    // "Manager" is one of the standard roles already and must not appear twice.
    EXPECT_EQ(form->roleList(), (QStringList{u"Cashier"_s, u"Manager"_s}));
    screenshot(*form, u"employee_form_edit_manager"_s);
    openForm(employee(ownerUid, u"صاحب المحل"_s, u"Owner"_s, u"owner@shop.iq"_s));
    EXPECT_EQ(form->roleList(), (QStringList{u"Cashier"_s, u"Manager"_s, u"Owner"_s}));
    EXPECT_EQ(form->selectedRole(), u"Owner"_s);
    EXPECT_EQ(form->permissionsCard()->permittedShown().size(), 4);
    screenshot(*form, u"employee_form_edit_owner"_s);
}

TEST_F(EmployeeFormDialogTest, AnAddThroughTheBackendMakesAnAccountThatSignsIn)
{
    openForm(std::nullopt);
    form->roleField()->setCurrentIndex(form->roleField()->findData(u"Manager"_s));
    // The phone is neither checked nor sent.
    form->phoneField()->setText(u"not a number"_s);
    // The spaces around name and address are deliberate. The toast and the sign-in below use the
    // trimmed values, so the form has to trim them before sending.
    ASSERT_TRUE(saveWith(u"  حسن علي "_s, u" hassan@shop.iq "_s, u"secret-1"_s));
    EXPECT_FALSE(form && form->isVisible()) << "a saved form closes";
    EXPECT_EQ(toast(), u"✅ تم إنشاء حساب الموظف حسن علي بنجاح\nيدخل ببريده الإلكتروني وكلمة المرور التي أدخلتها له"_s);

    // A second machine on the same cloud has none of this one's local records, so its sign-in
    // shows that the account and the record reached the cloud.
    ShopMachine till(cloud, clock);
    const EmployeeLoginResult login =
        norvale::waitFor(till.accounts().employeeLogin(u"hassan@shop.iq"_s, u"secret-1"_s));
    ASSERT_TRUE(login.success) << login.error.value_or(QString()).toStdString();
    EXPECT_EQ(login.employee->name, u"حسن علي"_s);
    EXPECT_EQ(login.employee->role, u"Manager"_s);
    EXPECT_EQ(login.employee->shopId, shopId);
}

TEST_F(EmployeeFormDialogTest, ARefusedCreationKeepsTheFormOpenWithTheMappedMessage)
{
    // The owner's own address is taken already.
    openForm(std::nullopt);
    // saveWith() returns true here as well: it reports that the save ended, not that it succeeded.
    ASSERT_TRUE(saveWith(u"علي"_s, u"owner@shop.iq"_s, u"secret-1"_s));
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    // The typed values must survive a refusal, so that the user can correct them and try again.
    EXPECT_EQ(form->nameField()->text(), u"علي"_s);
    const QString shown = toast();
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(AppToast::of(window.get())->kind(), ToastKind::error);
    // The same creation is asked of the service directly to get its raw error. The toast is then
    // compared with the mapped form of that error, so the test needs no copy of the text.
    const EmployeeAccountCreationResult direct = norvale::waitFor(container().read(employeeAuthServiceProvider)
        ->createEmployeeAccount(u"owner@shop.iq"_s, u"علي"_s, u"secret-1"_s, u"Cashier"_s, shopId));
    ASSERT_FALSE(direct.success);
    EXPECT_EQ(shown, ErrorMapper::getFriendlyMessage(AppError(*direct.error)));

    // Six spaces pass the form's check, and the backend refuses the empty password they leave.
    ASSERT_TRUE(saveWith(u"علي"_s, u"ali@shop.iq"_s, u"      "_s));
    EXPECT_TRUE(form->isVisible());
    // The form counts six characters and lets them pass, so this message comes from the backend's
    // refusal and appears as a toast, not under the field.
    EXPECT_EQ(toast(), u"كلمة المرور يجب أن تكون 6 أحرف على الأقل"_s);
    EXPECT_TRUE(cloud.authServer().signInMethods(u"ali@shop.iq"_s).isEmpty());
}

TEST_F(EmployeeFormDialogTest, ATypedPasswordOnAnEditSendsTheResetToTheFormsAddress)
{
    const EmployeeAccountCreationResult created = norvale::waitFor(container().read(employeeAuthServiceProvider)
        ->createEmployeeAccount(u"ali@shop.iq"_s, u"علي"_s, u"secret-1"_s, u"Cashier"_s, shopId));
    ASSERT_TRUE(created.success);
    // The record carries the account's id but deliberately another address. A link sent to the
    // record's old address would show up in the outbox check or fail, as no account was made for
    // it.
    const Employee ali = employee(*created.employeeId, u"علي"_s, u"Cashier"_s, u"old@shop.iq"_s);
    EmployeeLocalRecords(local()).saveEmployee(shopId, ali);

    openForm(ali);
    EXPECT_EQ(form->passwordField()->placeholderText(), u"اتركه فارغاً لعدم التغيير"_s);
    ASSERT_TRUE(saveWith(u"علي"_s, u"ali@shop.iq"_s, u"new-secret"_s));
    // Comparing the whole list checks the address and also that exactly one mail went out.
    EXPECT_EQ(resetMailsSent(), QStringList{u"ali@shop.iq"_s});
    EXPECT_EQ(toast(), u"✅ انحدّثت بيانات الموظف\n📧 تم إرسال رابط تغيير كلمة المرور إلى: ali@shop.iq\nقول للموظف يفحص بريده الإلكتروني"_s);
    EXPECT_EQ(EmployeeLocalRecords(local()).getEmployee(shopId, ali.id)->email, u"ali@shop.iq"_s);
    // The typed password was never set.
    ShopMachine till(cloud, clock);
    // The first password still signs in, so typing a new one in the form does no more than ask for
    // the mail.
    EXPECT_TRUE(norvale::waitFor(till.accounts().employeeLogin(u"ali@shop.iq"_s, u"secret-1"_s)).success);

    // An address without an account: the record changes, only the reset fails, in orange.
    openForm(*EmployeeLocalRecords(local()).getEmployee(shopId, ali.id));
    ASSERT_TRUE(saveWith(u"علي"_s, u"nobody@shop.iq"_s, u"new-secret"_s));
    // The form closes although the reset failed, because the record itself was saved.
    EXPECT_FALSE(form && form->isVisible());
    EXPECT_EQ(AppToast::of(window.get())->kind(), ToastKind::warning);
    // Just the beginning is compared, since the reason for the failure follows the colon.
    EXPECT_TRUE(toast().startsWith(u"✅ انحدّثت البيانات\n⚠️ لكن فشل إرسال رابط تغيير كلمة المرور: "_s)) << toast().toStdString();
    EXPECT_EQ(EmployeeLocalRecords(local()).getEmployee(shopId, ali.id)->email, u"nobody@shop.iq"_s);

    // Six spaces on an edit are no password: no reset at all.
    openForm(*EmployeeLocalRecords(local()).getEmployee(shopId, ali.id));
    ASSERT_TRUE(saveWith(u"علي"_s, u"ali@shop.iq"_s, u"      "_s));
    EXPECT_EQ(toast(), u"✅ انحدّث بيانات الموظف ✅"_s);
    // The one mail is still that of the first edit: the address without an account got none, and
    // neither did the six spaces.
    EXPECT_EQ(resetMailsSent().size(), 1);
}

} // namespace
} // namespace norvale::test
