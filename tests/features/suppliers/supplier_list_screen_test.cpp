// The supplier list driven with QTest on the offscreen platform over the application's providers:
// the debt chips, the search, the export of every supplier read back by an outside reader, the
// deletion with its refusal, the empty pages and the role gate.

#include "features/suppliers/supplier_screens_machine.h"

#include "features/suppliers/presentation/supplier_details_screen.h"
#include "features/suppliers/presentation/supplier_list_screen.h"
#include "shared/features/role_guard.h"
#include "shared/features/unauthorized_screen.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/kit_message_dialog.h"
#include "support/capturing_file_export.h"
#include "support/xlsx_read_back.h"
#include "shared/utils/shop_date_utils.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace norvale::test {
namespace {

// The tests store suppliers, open the list and compare the rows it shows, with the store as second
// witness for deletions. Rows arrive after the page is shown, so tests that need them wait for the
// expected number first. Searching goes through type(), deleting through pressDelete(), which
// clicks a row's button by its rectangle and returns the question that follows. open() also takes
// altered services, for the test that captures the exported file and the one that signs in a
// cashier.
class SupplierListScreenTest : public SupplierScreensMachine {
protected:
    SupplierListScreen *open(SupplierScreensServices s, QSize size = {1280, 800})
    {
        return show<SupplierListScreen>([s](QWidget *p) { return new SupplierListScreen(s, p); }, size);
    }
    SupplierListScreen *open(QSize size = {1280, 800}) { return open(services(), size); }
    QStringList shownNames(SupplierListScreen *screen)
    {
        QStringList names;
        for (const Supplier &s : screen->shownSuppliers())
            names.append(s.name);
        return names;
    }
    void type(SupplierListScreen *screen, const QString &text)
    {
        // Typing adds to what is there, so the previous search has to go first.
        screen->searchField()->clear();
        typeInto(screen->searchField(), text);
        settle(50);
    }
    KitMessageDialog *pressDelete(SupplierListScreen *screen, int row)
    {
        // The row counts within the list as shown now, so it shifts after a search or a deletion.
        // The rectangle is used in the viewport's coordinates.
        const QRect button = screen->deleteButtonRect(row);
        QTest::mouseClick(screen->listView()->viewport(), Qt::LeftButton, {}, button.center());
        return waitForTop<KitMessageDialog>();
    }
};

TEST_F(SupplierListScreenTest, TheDebtLineShowsWhetherTheShopOwesAndTheMagnitude)
{
    // Only a debt above 0 reads as owed. Zero and -250 read as settled, and the amount loses its
    // sign, so -250 shows as 250.
    const struct {
        double debt;
        QString chip;
    } rows[] = {{0, u"مسدد 0 د.ع"_s}, {-250, u"مسدد 250 د.ع"_s}, {1234567.6, u"مدين 1,234,568 د.ع"_s},
                {std::nan(""), u"مسدد nan د.ع"_s}};
    for (const auto &row : rows) {
        // NaN is checked by its first word only; how the number itself is written is left open,
        // and the row's chip text is not compared.
        if (std::isnan(row.debt)) {
            EXPECT_TRUE(SupplierListScreen::debtChip(row.debt).startsWith(u"مسدد"_s)) << "not a number counts as settled";
            continue;
        }
        EXPECT_EQ(SupplierListScreen::debtChip(row.debt), row.chip);
    }
    saveSupplier(u"s1"_s, u"شركة الرافدين"_s, 0, u"07701112233"_s);
    saveSupplier(u"s2"_s, u"مخازن بغداد"_s, -250);
    // The three suppliers cover a phone that is set, one not given and one stored as empty text.
    saveSupplier(u"s3"_s, u"مؤسسة النور"_s, 1234567.6, u""_s);
    SupplierListScreen *screen = open();
    ASSERT_TRUE(waitFor([&] { return screen->shownSuppliers().size() == 3; }));
    settle();
    shoot(window.get(), u"list_wide"_s);
    for (const ScreenFault &fault : ScreenWalker().walk(window.get(), u"suppliers"_s))
        ADD_FAILURE() << fault.describe().toStdString();
}

TEST_F(SupplierListScreenTest, TheSearchFindsNamesAndPhonesAsTypedAndTheClearButtonEmptiesIt)
{
    saveSupplier(u"s1"_s, u"شركة الرافدين"_s, 0, u"07701112233"_s);
    saveSupplier(u"s2"_s, u"مخازن بغداد"_s, 0, u"07809998877"_s);
    // Has no phone, so the search must also cope with a supplier that lacks one.
    saveSupplier(u"s3"_s, u"Ali"_s, 0);
    SupplierListScreen *screen = open();
    ASSERT_TRUE(waitFor([&] { return screen->shownSuppliers().size() == 3; }));
    type(screen, u"0780"_s);
    EXPECT_EQ(shownNames(screen), QStringList{u"مخازن بغداد"_s});
    // Letter case is ignored here, whereas matching a payment's reason to a supplier is
    // case-sensitive.
    type(screen, u"ali"_s);
    EXPECT_EQ(shownNames(screen), QStringList{u"Ali"_s});
    // A trailing space narrows: only names holding one.
    type(screen, u"شركة "_s);
    EXPECT_EQ(shownNames(screen), QStringList{u"شركة الرافدين"_s});
    // The search text is not trimmed: "Ali " holds a space that the name "Ali" lacks, so nothing
    // matches.
    type(screen, u"Ali "_s);
    EXPECT_TRUE(shownNames(screen).isEmpty());
    ASSERT_NE(screen->emptyState(), nullptr);
    // This title is for a search without results; a shop with no suppliers shows kEmptyTitle
    // instead.
    EXPECT_EQ(screen->emptyState()->titleLabel()->text(), SupplierListScreen::kNoMatchTitle);
    ASSERT_TRUE(screen->clearButton()->isVisible());
    QTest::mouseClick(screen->clearButton(), Qt::LeftButton);
    settle(50);
    EXPECT_TRUE(screen->searchField()->text().isEmpty());
    EXPECT_EQ(screen->shownSuppliers().size(), 3);
    EXPECT_FALSE(screen->clearButton()->isVisible());
}

TEST_F(SupplierListScreenTest, TheExportWhileSearchingHoldsEverySupplierReadBackByOpenpyxl)
{
    Supplier full = saveSupplier(u"s1"_s, u"=شركة الرافدين"_s, 1500.5, u"07701112233"_s);
    full.contactPerson = u"أبو علي"_s;
    full.email = u"info@rafidain.iq"_s;
    full.notes = u"يوصل يوم الخميس"_s;
    full.totalPurchaseOrders = 4;
    // Saved again under the same id, as the first save held only the name, debt and phone.
    machine.local->saveSupplier(ownerUid, full.toMap());
    saveSupplier(u"s2"_s, u"مخازن بغداد"_s, 0, u""_s);  // saved from the form without phone
    SupplierScreensServices s = services();
    // The test keeps its own share of the exporter, so it can read the captured bytes after the
    // screen has used it.
    auto files = std::make_shared<CapturingFileExport>();
    s.files = files;
    SupplierListScreen *screen = open(s);
    ASSERT_TRUE(waitFor([&] { return screen->shownSuppliers().size() == 2; }));
    // The search leaves one supplier on screen, so an export of the shown rows alone would come
    // out one short.
    type(screen, u"بغداد"_s);
    ASSERT_EQ(screen->shownSuppliers().size(), 1);
    screen->_exportToExcel();
    // Checked without waiting: the file has to be delivered by the time the export call returns.
    ASSERT_FALSE(files->saved.isEmpty());
    // The name carries the day in Iraq according to the test's clock, not the date of the machine
    // running the test.
    EXPECT_TRUE(files->name.startsWith(u"الموردون_"_s + ShopDateUtils::iraqDate(clock.now().toDateTime()).toString(u"yyyyMMdd"_s)))
        << files->name.toStdString();
    TempDir dir;
    const QJsonObject book = readWithOpenpyxl(files->saved, dir);
    EXPECT_EQ(book[u"sheets"_s].toArray().at(0).toString(), SupplierListScreen::kExportSheet);
    const QJsonArray rows = book[u"rows"_s].toArray();
    // One header row and two suppliers; anything after them is not checked.
    ASSERT_GE(rows.size(), 3);
    const QStringList headers = SupplierListScreen::exportHeaders();
    ASSERT_EQ(headers.size(), 7);
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(rows[0].toArray()[c].toObject()[u"value"_s].toString(), headers[c]);
    // Row 0 is the header, so the suppliers begin at row 1. Both indexes count from 0.
    const auto cell = [&](int row, int column) { return rows[row].toArray()[column].toObject(); };
    // Store order: s1, then s2. A name starting "=" stays text, never a formula.
    EXPECT_EQ(cell(1, 0)[u"value"_s].toString(), u"=شركة الرافدين"_s);
    EXPECT_EQ(cell(1, 0)[u"type"_s].toString(), u"str"_s);
    EXPECT_EQ(cell(1, 1)[u"value"_s].toString(), u"أبو علي"_s);
    EXPECT_EQ(cell(1, 3)[u"value"_s].toString(), u"info@rafidain.iq"_s);
    // The debt is exported as a number with its fraction, 1500.5, while the screens round to whole
    // dinars.
    EXPECT_DOUBLE_EQ(cell(1, 4)[u"value"_s].toDouble(), 1500.5);
    EXPECT_EQ(cell(1, 4)[u"type"_s].toString(), u"float"_s);
    EXPECT_EQ(cell(1, 5)[u"value"_s].toInt(), 4);
    EXPECT_EQ(cell(1, 5)[u"type"_s].toString(), u"int"_s);
    EXPECT_EQ(cell(2, 0)[u"value"_s].toString(), u"مخازن بغداد"_s);
    EXPECT_EQ(cell(2, 1)[u"value"_s].toString(), u"-"_s) << "no contact person";
    // Missing and empty differ: a contact person never set is written as "-", but a phone stored
    // as empty text stays an empty cell.
    EXPECT_TRUE(cell(2, 2)[u"value"_s].isNull() || cell(2, 2)[u"value"_s].toString().isEmpty())
        << "a phone saved empty is an empty cell";
    EXPECT_EQ(cell(2, 3)[u"value"_s].toString(), u"-"_s);
    EXPECT_EQ(cell(2, 6)[u"value"_s].toString(), u"-"_s);
    EXPECT_FALSE(screen->isExporting());
}

TEST_F(SupplierListScreenTest, ASettledSupplierIsDeletedAfterTheQuestionOneOwing500IsRefusedAndStays)
{
    saveSupplier(u"s1"_s, u"شركة الرافدين"_s, 0);
    saveSupplier(u"s2"_s, u"مخازن بغداد"_s, 500);
    SupplierListScreen *screen = open();
    ASSERT_TRUE(waitFor([&] { return screen->shownSuppliers().size() == 2; }));

    // "ارجع" keeps the supplier.
    KitMessageDialog *ask = pressDelete(screen, 0);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->text(), u"هل تريد حذف المورد \"شركة الرافدين\"؟ سيتم حذف سجلاته المرتبطة."_s);
    shoot(ask, u"list_delete_question"_s);
    QTest::mouseClick(ask->findChild<QPushButton *>(u"supplierDeleteBack"_s), Qt::LeftButton);
    // Leaves time for a wrong deletion to reach the store before the supplier is looked up.
    settle(100);
    EXPECT_TRUE(machine.local->getSupplier(ownerUid, u"s1"_s).has_value());

    ask = pressDelete(screen, 0);
    ASSERT_NE(ask, nullptr);
    QTest::mouseClick(ask->findChild<QPushButton *>(u"supplierDeleteConfirm"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !machine.local->getSupplier(ownerUid, u"s1"_s).has_value(); }));
    ASSERT_TRUE(waitFor([&] { return toast() == SupplierListScreen::kDeleted; }));
    // The next click uses row 0 again, which is s2 only once s1 has left the list.
    ASSERT_TRUE(waitFor([&] { return screen->shownSuppliers().size() == 1; }));

    ask = pressDelete(screen, 0);
    ASSERT_NE(ask, nullptr);
    QTest::mouseClick(ask->findChild<QPushButton *>(u"supplierDeleteConfirm"_s), Qt::LeftButton);
    // The question is asked for a supplier with debt too; the refusal comes after the
    // confirmation.
    ASSERT_TRUE(waitFor([&] { return toast().startsWith(u"⚠️ "_s); }));
    EXPECT_EQ(toast(), u"⚠️ "_s + SupplierRepository::kDeleteWithDebtPrefix + u"500 د.ع"_s);
    EXPECT_TRUE(machine.local->getSupplier(ownerUid, u"s2"_s).has_value());
    EXPECT_EQ(screen->shownSuppliers().size(), 1);
}

TEST_F(SupplierListScreenTest, ACardOpensItsSupplierAndTheEmptyShopSaysHowToStart)
{
    SupplierListScreen *screen = open();
    ASSERT_TRUE(waitFor([&] { return screen->emptyState() != nullptr; }));
    EXPECT_EQ(screen->emptyState()->titleLabel()->text(), SupplierListScreen::kEmptyTitle);
    settle();
    shoot(window.get(), u"list_empty"_s);
    for (const ScreenFault &fault : ScreenWalker().walk(window.get(), u"suppliers>empty"_s))
        ADD_FAILURE() << fault.describe().toStdString();

    saveSupplier(u"s1"_s, u"شركة الرافدين"_s, 700);
    // The list follows the stream: a supplier stored meanwhile shows without a reload.
    run(container().read(supplierRepositoryProvider)->updateSupplier(ownerUid, stored(u"s1"_s)));
    ASSERT_TRUE(waitFor([&] { return screen->shownSuppliers().size() == 1; }));
    // The centre of the card lies outside the delete button, so the click opens the supplier.
    const QRect card = screen->listView()->visualRect(screen->listView()->model()->index(0, 0));
    QTest::mouseClick(screen->listView()->viewport(), Qt::LeftButton, {}, card.center());
    ASSERT_TRUE(waitFor([&] { return top<SupplierDetailsScreen>() != nullptr; }));
    EXPECT_EQ(top<SupplierDetailsScreen>()->currentSupplier().id, u"s1"_s);
}

TEST_F(SupplierListScreenTest, ACashierGetsTheRefusalPage)
{
    saveSupplier(u"s1"_s, u"شركة الرافدين"_s, 700);
    ManualEmployeeSource cashier{EmployeeState::withRole(u"Cashier"_s, ownerUid)};
    ManualAccountSource account{u"emp1"_s};
    SupplierScreensServices s = services();
    // The services hold plain pointers to these two local sources, which must therefore outlive
    // the screen.
    s.employee = &cashier;
    s.account = &account;
    SupplierListScreen *screen = open(s);
    // For a refused role the guard holds no list screen at all, which is why the search field
    // below is null.
    EXPECT_EQ(screen->roleGuard()->screen(), nullptr);
    ASSERT_NE(screen->roleGuard()->unauthorizedScreen(), nullptr);
    EXPECT_TRUE(screen->roleGuard()->unauthorizedScreen()->isVisible());
    EXPECT_EQ(screen->searchField(), nullptr);
    // The window is destroyed here, before the local sources go out of scope at the end of the
    // test, and pending events are then drained while those sources still exist.
    window.reset();
    drainEvents();
}

} // namespace
} // namespace norvale::test
