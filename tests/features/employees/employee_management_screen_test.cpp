/*
 * Drives the employee management screen through its widgets: the empty list, the cards and their
 * menus, the removal of an employee, and who is let in. A test first puts the local records,
 * account, employee state or shop in place, then opens the screen and waits for the list to settle
 * before touching a card. The helpers behind a card, for initials and role styles, are also
 * checked directly with tables of input. Removal is checked both on screen and in the local
 * records, so the card and the stored employee must go together.
 */
#include "employee_screen_fixture.h"

#include "features/employees/presentation/employee_form_dialog.h"
#include "features/employees/presentation/employee_list_view.h"
#include "features/employees/presentation/employee_management_screen.h"
#include "features/employees/presentation/employee_role_style.h"
#include "features/employees/presentation/employee_sales_report_screen.h"
#include "shared/features/role_guard.h"
#include "shared/features/unauthorized_screen.h"
#include "shared/widgets/friendly_empty_state.h"
#include "features/employees/data/employee_local_records.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace norvale::test {
namespace {

class EmployeeManagementScreenTest : public EmployeeScreenFixture {
protected:
    EmployeeManagementScreen *open()
    {
        return show([this](QWidget *parent) { return new EmployeeManagementScreen(container(), access(), parent); });
    }

    // Settled means the list shows either a card or the empty state, so a list still waiting for
    // its records counts as neither. The list view is fetched again on each try because it is null
    // as long as the guard or the shop holds it back; a screen that stays that way makes this
    // return false.
    bool listSettled(EmployeeManagementScreen *screen)
    {
        return waitFor([screen] {
            _EmployeeListView *list = screen->listView();
            return list && (!list->cards().isEmpty() || list->findChild<FriendlyEmptyState *>());
        });
    }

    // Finds the entry by the action's data, not its visible text, so the Arabic labels can change
    // without breaking the callers. The result is null when nothing matches, and callers trigger
    // it unchecked, so the value must be one the menu has.
    static QAction *menuEntry(_EmployeeCard *card, const QString &value)
    {
        for (QAction *action : card->menu()->actions()) {
            if (action->data().toString() == value)
                return action;
        }
        return nullptr;
    }
};

TEST_F(EmployeeManagementScreenTest, TheEmptyListsActionAndTheFloatingButtonOpenTheAddForm)
{
    EmployeeManagementScreen *screen = open();
    ASSERT_TRUE(listSettled(screen));
    // No employee was saved, so the settled list can only have ended in the empty state.
    auto *empty = screen->listView()->findChild<FriendlyEmptyState *>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->titleLabel()->text(), u"ما في موظفين بعد"_s);
    EXPECT_EQ(empty->settings().actionLabel, u"إضافة موظف الآن"_s);
    EXPECT_FALSE(empty->settings().compact);
    screenshot(*window, u"employee_list_empty"_s);

    ASSERT_NE(empty->actionButton(), nullptr);
    QTest::mouseClick(empty->actionButton(), Qt::LeftButton);
    drainEvents();
    auto *fromEmpty = screen->findChild<EmployeeFormDialog *>();
    ASSERT_NE(fromEmpty, nullptr);
    EXPECT_TRUE(fromEmpty->isVisible());
    EXPECT_FALSE(fromEmpty->isEditMode());
    EXPECT_EQ(fromEmpty->saveButton()->text(), u"إضافة"_s);
    // The form is dismissed and the events drained before the floating button is tried, because
    // findChild hands back a single match and the second lookup must not find this form.
    fromEmpty->reject();
    drainEvents();

    ASSERT_NE(screen->addButton(), nullptr);
    EXPECT_EQ(screen->addButton()->text(), u"إضافة موظف"_s);
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    drainEvents();
    auto *fromButton = screen->findChild<EmployeeFormDialog *>();
    ASSERT_NE(fromButton, nullptr);
    EXPECT_FALSE(fromButton->isEditMode());
}

// The initials are the first letters of the first two words, upper-cased where the script has
// cases. Extra spaces make no empty words: "  sara  ahmed " gives S and A. A third word adds
// nothing, a single word gives one letter, and a blank or null name gives "?".
TEST_F(EmployeeManagementScreenTest, InitialsOfNames)
{
    struct Row {
        QString name;
        QString initials;
    };
    const Row rows[] = {
        {u"Ali"_s, u"A"_s},
        {u"ali hassan karim"_s, u"AH"_s},
        {u"   "_s, u"?"_s},
        {QString(), u"?"_s},
        {u"  sara  ahmed "_s, u"SA"_s},
        {u"علي  حسن"_s, u"عح"_s},
        {u"زينب"_s, u"ز"_s},
    };
    for (const Row &row : rows)
        EXPECT_EQ(_EmployeeCard::_getInitials(row.name), row.initials) << row.name.toStdString();
}

TEST_F(EmployeeManagementScreenTest, CardsShowTheExactRolesLabelAndColourAndTheEmailOnlyWhenThereIsOne)
{
    struct Row {
        QString role;
        QString label;
        QColor color;
    };
    // A role outside the four known ones keeps its own text as the label and gets the grey colour,
    // so "Delivery" is shown as "Delivery" and never as an empty label.
    const Row rows[] = {
        {u"Owner"_s, u"صاحب العمل"_s, QColor(0x9C, 0x27, 0xB0)},
        {u"Manager"_s, u"مدير"_s, QColor(0x21, 0x96, 0xF3)},
        {u"Cashier"_s, u"كاشير"_s, QColor(0x4C, 0xAF, 0x50)},
        {u"Inventory Manager"_s, u"مدير المخزون"_s, QColor(0xFF, 0x98, 0x00)},
        // Compared exactly: a lower-case "manager" is no manager here.
        {u"manager"_s, u"manager"_s, QColor(0x9E, 0x9E, 0x9E)},
        {u"Delivery"_s, u"Delivery"_s, QColor(0x9E, 0x9E, 0x9E)},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(employeeRoleLabel(row.role), row.label) << row.role.toStdString();
        EXPECT_EQ(employeeRoleColor(row.role), row.color) << row.role.toStdString();
    }

    // Both records are saved before the screen opens. The first has an email and a known role, the
    // second has neither, which covers both forms of a card in one list.
    EmployeeLocalRecords(local()).saveEmployee(shopId, employee(u"e1"_s, u"علي حسن"_s, u"Cashier"_s, u"ali@shop.iq"_s));
    EmployeeLocalRecords(local()).saveEmployee(shopId, employee(u"e2"_s, u"sara"_s, u"manager"_s));
    EmployeeManagementScreen *screen = open();
    ASSERT_TRUE(listSettled(screen));
    const QList<_EmployeeCard *> cards = screen->listView()->cards();
    ASSERT_EQ(cards.size(), 2);
    for (_EmployeeCard *card : cards) {
        const bool hasEmail = card->employee().id == u"e1"_s;
        EXPECT_EQ(card->findChild<QLabel *>(u"employeeRole"_s)->text(), employeeRoleLabel(card->employee().role));
        // The row must not exist at all without an email. findChild also returns hidden children,
        // so a row that is merely hidden would fail here.
        EXPECT_EQ(card->findChild<QWidget *>(u"employeeEmailRow"_s) != nullptr, hasEmail) << card->employee().name.toStdString();
    }
    screenshot(*window, u"employee_list"_s);

    // The card's menu: the report, the edit form and the removal, in that order.
    _EmployeeCard *first = cards.first();
    QStringList entries;
    for (QAction *action : first->menu()->actions())
        entries.append(action->text());
    EXPECT_EQ(entries, (QStringList{u"تقرير المبيعات"_s, u"تعديل"_s, u"حذف"_s}));
    // popup() returns at once, unlike exec(), which would block the test in the menu's own event
    // loop. The events are drained so that the menu is painted before the screenshot.
    first->menu()->popup(first->menuButton()->mapToGlobal(QPoint(0, first->menuButton()->height())));
    drainEvents();
    screenshot(*first->menu(), u"employee_card_menu"_s);
    first->menu()->hide();
}

// Triggers the menu's actions directly, without opening the menu, and closes each window before
// the next one is asked for. One screen and one record serve the whole sequence, so the cancelled
// removal has to leave the record for the confirmed one.
TEST_F(EmployeeManagementScreenTest, TheMenuOpensTheReportTheEditFormAndTheRemoval)
{
    EmployeeLocalRecords(local()).saveEmployee(shopId, employee(u"e1"_s, u"علي حسن"_s, u"Cashier"_s, u"ali@shop.iq"_s));
    EmployeeManagementScreen *screen = open();
    ASSERT_TRUE(listSettled(screen));
    // value(0) yields null on an empty list where an index would be out of range, so the next
    // check fails cleanly.
    _EmployeeCard *card = screen->listView()->cards().value(0);
    ASSERT_NE(card, nullptr);

    menuEntry(card, u"sales"_s)->trigger();
    drainEvents();
    auto *report = screen->findChild<EmployeeSalesReportScreen *>();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->employee().id, u"e1"_s);
    report->close();
    drainEvents();

    menuEntry(card, u"edit"_s)->trigger();
    drainEvents();
    auto *form = screen->findChild<EmployeeFormDialog *>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isEditMode());
    EXPECT_EQ(form->nameField()->text(), u"علي حسن"_s);
    form->reject();
    drainEvents();

    // "ارجع" keeps the record.
    menuEntry(card, u"delete"_s)->trigger();
    drainEvents();
    auto *confirmation = screen->findChild<QDialog *>(u"deleteEmployeeConfirmation"_s);
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->findChild<QLabel *>(u"deleteEmployeeText"_s)->text(), u"هل أنت متأكد من حذف الموظف \"علي حسن\"؟"_s);
    screenshot(*confirmation, u"employee_delete_confirmation"_s);
    QTest::mouseClick(confirmation->findChild<QPushButton *>(u"deleteEmployeeBack"_s), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(EmployeeLocalRecords(local()).getAllEmployees(shopId).size(), 1);

    // "امسح" removes it, says so, and the list drops the card by itself.
    menuEntry(screen->listView()->cards().value(0), u"delete"_s)->trigger();
    drainEvents();
    // Looked up afresh, since the pointer from the cancelled round belongs to a dialog that has
    // been dismissed.
    confirmation = screen->findChild<QDialog *>(u"deleteEmployeeConfirmation"_s);
    ASSERT_NE(confirmation, nullptr);
    QTest::mouseClick(confirmation->findChild<QPushButton *>(u"deleteEmployeeConfirm"_s), Qt::LeftButton);
    // The screen is not reopened: the list already on show has to notice the removal and swap its
    // last card for the empty state.
    ASSERT_TRUE(waitFor([&] { return screen->listView()->findChild<FriendlyEmptyState *>() != nullptr; }));
    EXPECT_TRUE(EmployeeLocalRecords(local()).getAllEmployees(shopId).isEmpty());
    EXPECT_EQ(toastText(screen), u"🗑️ انمسح الموظف"_s);
}

// Ownership comes from the account matching the shop's owner, not from the role text: "emp1" with
// an Owner record is refused, while the owner needs no record. A record that failed to load
// refuses even the owner's account.
TEST_F(EmployeeManagementScreenTest, OnlyTheOwnerGetsPastTheGuard)
{
    struct Row {
        const char *who;
        QString account;
        EmployeeState record;
        bool allowed;
    };
    const Row rows[] = {
        {"the owner without a record", u"<owner>"_s, EmployeeState::noRecord(), true},
        {"the owner with an Owner record", u"<owner>"_s, EmployeeState::withRole(u"Owner"_s), true},
        {"a manager", u"emp1"_s, EmployeeState::withRole(u"Manager"_s), false},
        {"a cashier", u"emp1"_s, EmployeeState::withRole(u"Cashier"_s), false},
        {"an employee made Owner", u"emp1"_s, EmployeeState::withRole(u"Owner"_s), false},
        {"another account without a record", u"emp1"_s, EmployeeState::noRecord(), false},
        {"the record failed to load", u"<owner>"_s, EmployeeState::failed(), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.who);
        // "<owner>" is a marker in the table, replaced here by the fixture's owner uid. Account
        // and record are both set before the screen opens, so the guard decides on the row's state
        // alone.
        account.setAccountId(row.account == u"<owner>"_s ? ownerUid : row.account);
        viewer.setEmployeeState(row.record);
        EmployeeManagementScreen *screen = open();
        EXPECT_EQ(screen->guard()->decision(), row.allowed ? AccessDecision::allow : AccessDecision::refuse);
        EXPECT_EQ(screen->guard()->unauthorizedScreen()->isVisible(), !row.allowed);
        // A refused viewer gets no list view at all, not a hidden one.
        EXPECT_EQ(screen->listView() != nullptr, row.allowed);
        // An empty optional never equals a string, so the rows without a role fall through and
        // only the refused manager is captured.
        if (!row.allowed && row.record.roleText == u"Manager"_s)
            screenshot(*window, u"employee_management_refused"_s);
    }
}

TEST_F(EmployeeManagementScreenTest, NoListNorAddButtonUntilTheOwnersShopIsHeld)
{
    // Without the shop nobody is known as its owner, so nothing of the list is offered.
    for (const ShopState &state : {ShopState::loading(), ShopState::failed(), ShopState::none()}) {
        shop.setShopState(state);
        EmployeeManagementScreen *screen = open();
        EXPECT_EQ(screen->addButton(), nullptr);
        EXPECT_EQ(screen->listView(), nullptr);
    }

    shop.setShopState(ShopState::loading());
    EmployeeManagementScreen *screen = open();
    // The shop arrives while the screen is already open, so the list and the button must be built
    // then, without a second opening.
    shop.setShopState(ShopState::of(ShopAccess{shopId, ownerUid, {}, u"IQD"_s}));
    ASSERT_TRUE(listSettled(screen));
    EXPECT_NE(screen->addButton(), nullptr);
}

} // namespace
} // namespace norvale::test
