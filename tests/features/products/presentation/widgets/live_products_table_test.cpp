// The bulk table over its controller: columns by width, cells, cards bound to their rows and the
// variants dialog.

#include "features/products/presentation/widgets/live_products_table.h"

#include "features/products/application/base_products.h"
#include "features/products/application/live_products_table_controller.h"
#include "features/products/presentation/widgets/mobile_product_entry_card.h"
#include "features/products/presentation/widgets/smart_cell_selector.h"

#include "form_sections_fixture.h"

#include <QCalendarWidget>
#include <QSignalSpy>
#include <QTimeZone>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

namespace norvale::test {
namespace {

using Column = LiveProductsTable::Column;

class LiveProductsTableTest : public FormSectionsTest {
protected:
    // The views go before the clock and the rows they point at.
    void TearDown() override
    {
        // Members of this class are destroyed before those of its base, so without this reset the
        // window would outlive the clock, the controller and the catalogue that its table points
        // at.
        window.reset();
        drainEvents();
    }
    LiveProductsTable *make(int width, int height = 600)
    {
        Product a;
        a.id = u"a"_s;
        a.name = u"قميص"_s;
        // The spaces make this category equal to that of product c once trimmed, which the
        // suggestions test relies on.
        a.category = u" ملابس "_s;
        a.brand = u"زارا"_s;
        Product b;
        b.id = u"b"_s;
        b.name = u"حذاء"_s;
        b.category = u"أحذية"_s;
        Product c;
        c.id = u"c"_s;
        c.name = u"بنطرون"_s;
        c.category = u"ملابس"_s;
        catalogue = BaseProducts::fixed({a, b, c});
        LiveProductsTable::Services s;
        // The table gets bare pointers to the products and the clock; the fixture's members keep
        // both alive for the length of a test.
        s.products = catalogue.get();
        s.clock = &clock;
        s.rate = [] { return ExchangeRateReading{1460, true}; };
        table = new LiveProductsTable(&controller, std::move(s));
        host(table, width, height);
        return table;
    }
    // Null when the cell holds something other than a line edit, as the cost cell does once its
    // row has variants.
    QLineEdit *edit(int row, Column c) { return qobject_cast<QLineEdit *>(table->cell(row, c)); }

    FakeClock clock;
    // The rows live here, not in the widgets: table and cards are two views of the same
    // controller, and the tests read it to see what was stored.
    LiveProductsTableController controller;
    std::shared_ptr<BaseProducts> catalogue;
    LiveProductsTable *table = nullptr;
};

TEST_F(LiveProductsTableTest, ANewTableStartsWithOneEmptySelectedRow)
{
    make(1000);
    ASSERT_EQ(controller.rowCount(), 1);
    EXPECT_EQ(controller.selectedIndex(), 0);
    EXPECT_EQ(controller.rows()[0].stock, 1);
    EXPECT_EQ(table->tableView()->rowCount(), 1);
    EXPECT_EQ(edit(0, Column::stock)->text(), u"1"_s);
}

TEST_F(LiveProductsTableTest, TheSuggestionsComeFromTheWholeCatalogueOnceEach)
{
    make(1000);
    // Three products give two categories, in the order of first appearance, as the two spellings
    // of ملابس merge after trimming. Products without a brand add no blank entry.
    EXPECT_EQ(table->categorySuggestions(), (QStringList{u"ملابس"_s, u"أحذية"_s}));
    EXPECT_EQ(table->brandSuggestions(), (QStringList{u"زارا"_s}));
}

struct ColumnsCase {
    // Width of the host window; its layout keeps 16 on both sides, so the table itself is 32
    // narrower, 768 for a case of 800.
    int width;
    bool advanced;
    QStringList headers;
};

class LiveProductsTableColumnsTest : public LiveProductsTableTest, public ::testing::WithParamInterface<ColumnsCase> {};

TEST_P(LiveProductsTableColumnsTest, TheColumnsFollowTheWidthAndTheAdvancedFlag)
{
    make(GetParam().width);
    table->setAdvancedFields(GetParam().advanced);
    EXPECT_EQ(table->headers(), GetParam().headers);
    EXPECT_EQ(table->tableView()->columnCount(), GetParam().headers.size());
}

// Basic fields give 8 columns at 800 and 14 at 900. The advanced flag gives 17 at both widths, so
// it brings in the wide columns too, not just its own three: variants, expiry and conversion. A
// new column has to be entered in each case that shows it, at its place.
INSTANTIATE_TEST_SUITE_P(
    Rows, LiveProductsTableColumnsTest,
    ::testing::Values(
        ColumnsCase{800, false,
                    {u""_s, u"الاسم *"_s, u"الفئة"_s, u"الكلفة *"_s, u"سعر البيع *"_s, u"الجملة"_s, u"المخزون *"_s, u""_s}},
        ColumnsCase{900, false,
                    {u""_s, u"الاسم *"_s, u"الفئة"_s, u"العلامة"_s, u"الباركود"_s, u"الوحدة"_s, u"الكلفة *"_s,
                     u"سعر البيع *"_s, u"الجملة"_s, u"VIP"_s, u"المخزون *"_s, u"الموقع"_s, u"حد الطلب"_s, u""_s}},
        ColumnsCase{800, true,
                    {u""_s, u"الاسم *"_s, u"الفئة"_s, u"العلامة"_s, u"الباركود"_s, u"الوحدة"_s, u"متغيرات"_s,
                     u"الصلاحية"_s, u"التحويل"_s, u"الكلفة *"_s, u"سعر البيع *"_s, u"الجملة"_s, u"VIP"_s,
                     u"المخزون *"_s, u"الموقع"_s, u"حد الطلب"_s, u""_s}},
        ColumnsCase{900, true,
                    {u""_s, u"الاسم *"_s, u"الفئة"_s, u"العلامة"_s, u"الباركود"_s, u"الوحدة"_s, u"متغيرات"_s,
                     u"الصلاحية"_s, u"التحويل"_s, u"الكلفة *"_s, u"سعر البيع *"_s, u"الجملة"_s, u"VIP"_s,
                     u"المخزون *"_s, u"الموقع"_s, u"حد الطلب"_s, u""_s}}));

TEST(LiveProductsTableStatusTest, TheGroundFollowsSelectionThenStatus)
{
    TableRowData row;
    EXPECT_EQ(LiveProductsTable::_statusColor(row, false).alpha(), 0);
    const QColor selected = LiveProductsTable::_statusColor(row, true);
    // rgb() leaves the alpha out, so colour and opacity are checked apart. The tolerance of 0.01
    // makes room for rounding to steps of 1/255.
    EXPECT_EQ(selected.rgb(), QColor(0xFF2196F3u).rgb());
    EXPECT_NEAR(selected.alphaF(), 0.08, 0.01);
    row.status = RowStatus::ready;
    EXPECT_EQ(LiveProductsTable::_statusColor(row, false).rgb(), QColor(0xFF4CAF50u).rgb());
    EXPECT_EQ(LiveProductsTable::_statusColor(row, true).rgb(), QColor(0xFF2196F3u).rgb()) << "selection wins";
    row.status = RowStatus::skipped;
    const QColor skipped = LiveProductsTable::_statusColor(row, false);
    EXPECT_EQ(skipped.rgb(), QColor(0xFFE91E63u).rgb());
    EXPECT_NEAR(skipped.alphaF(), 0.10, 0.01);
}

TEST(LiveProductsTableStatusTest, TheUnitListHasItsNineEntries)
{
    EXPECT_EQ(LiveProductsTable::units(), (QStringList{u"--"_s, u"قطعة"_s, u"علبة"_s, u"كرتون"_s, u"كغ"_s, u"لتر"_s,
                                                        u"متر"_s, u"رول"_s, u"كيس"_s}));
}

TEST_F(LiveProductsTableTest, TypingInACellWritesTheRowQuietly)
{
    make(1000);
    // Typing writes to the row without sending changed(); listeners would otherwise hear of every
    // keystroke. The spy's count at the end holds this.
    QSignalSpy notices(&controller, &LiveProductsTableController::changed);
    typeText(edit(0, Column::retail), u"abc"_s);
    EXPECT_EQ(controller.rows()[0].retailPrice, std::nullopt);
    edit(0, Column::retail)->clear();
    typeText(edit(0, Column::retail), u"٧٥٠٠"_s);
    EXPECT_EQ(controller.rows()[0].retailPrice, 7500);
    edit(0, Column::stock)->clear();
    typeText(edit(0, Column::stock), u"2.5"_s);
    // Stock takes whole pieces. 2.5 is not rounded, and the former 1 does not come back either:
    // the row holds no stock.
    EXPECT_EQ(controller.rows()[0].stock, std::nullopt);
    typeText(edit(0, Column::name), u"قميص أزرق"_s);
    EXPECT_EQ(controller.rows()[0].name, u"قميص أزرق"_s);
    EXPECT_EQ(notices.count(), 0);
}

TEST_F(LiveProductsTableTest, TheBinRemovesItsOwnRowAfterRowsAboveAreGone)
{
    make(1000);
    controller.addEmptyRow();
    controller.addEmptyRow();
    for (int i = 0; i < 3; ++i)
        typeText(edit(i, Column::name), u"صنف "_s + QString::number(i));
    // Row 2 becomes row 1 once row 0 is gone. The button is fetched beforehand so that the test
    // fails if it had remembered its index 2; it also has to survive the first removal, so the
    // table may not rebuild the cells of rows that stay.
    auto *bin = qobject_cast<QToolButton *>(table->cell(2, Column::remove));
    QTest::mouseClick(qobject_cast<QToolButton *>(table->cell(0, Column::remove)), Qt::LeftButton);
    QTest::mouseClick(bin, Qt::LeftButton);
    ASSERT_EQ(controller.rowCount(), 1);
    EXPECT_EQ(controller.rows()[0].name, u"صنف 1"_s);
    EXPECT_EQ(edit(0, Column::name)->text(), u"صنف 1"_s);
}

TEST_F(LiveProductsTableTest, ALockedTableTakesNoTypingNoRemovalAndNoVariantsDialog)
{
    make(1000);
    table->setAdvancedFields(true);
    controller.setLocked(true);
    EXPECT_TRUE(edit(0, Column::name)->isReadOnly());
    EXPECT_FALSE(table->cell(0, Column::remove)->isEnabled());
    EXPECT_FALSE(table->cell(0, Column::variants)->isEnabled());
    // Called directly, past the disabled button, so the method has to check the lock itself.
    table->_showVariantEntryDialog(0);
    EXPECT_EQ(table->variantDialog(), nullptr);
    controller.setLocked(false);
    EXPECT_FALSE(edit(0, Column::name)->isReadOnly());
    EXPECT_TRUE(table->cell(0, Column::remove)->isEnabled());
}

TEST_F(LiveProductsTableTest, ACategoryChosenInItsCellReachesTheRow)
{
    make(1000);
    auto *selector = qobject_cast<SmartCellSelector *>(table->cell(0, Column::category));
    ASSERT_NE(selector, nullptr);
    selector->field()->setFocus();
    drainEvents();
    // The number of presses hangs on the order of the suggestions, where أحذية comes second; a
    // change to the catalogue in make() could pick another entry.
    QTest::keyClick(selector->field(), Qt::Key_Down);
    QTest::keyClick(selector->field(), Qt::Key_Down);
    QTest::keyClick(selector->field(), Qt::Key_Down);
    QTest::keyClick(selector->field(), Qt::Key_Return);
    EXPECT_EQ(controller.rows()[0].category, u"أحذية"_s);
}

TEST_F(LiveProductsTableTest, SavedVariantsSetTheRowsFigures)
{
    make(1000);
    table->setAdvancedFields(true);
    controller.editRow(controller.rows()[0].key, [](TableRowData &r) {
        r.name = u"حذاء رياضي"_s;
        // The dollar currency brings up the warning checked below and shows later that saving
        // variants in dinars turns the row to dinars.
        r.currency = u"USD"_s;
    }, true);
    table->_showVariantEntryDialog(0);
    ASSERT_NE(table->variantDialog(), nullptr);
    EXPECT_EQ(table->variantDialog()->windowTitle(), u"متغيرات: حذاء رياضي"_s);
    EXPECT_NE(table->variantDialog()->findChild<QLabel *>(u"bulkUsdWarning"_s), nullptr);
    QPushButton *save = buttonWithText<QPushButton>(table->variantDialog(), u"حفظ 0 متغير"_s);
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled());
    table->_onDialogVariantsChanged(
        {VariantEntryData(u"42"_s, u"أسود"_s, 3000, 5000, std::nullopt, std::nullopt, 4, u"IQD"_s, 3000)});
    EXPECT_EQ(save->text(), u"حفظ 1 متغير"_s);
    EXPECT_TRUE(save->isEnabled());
    // The class name is needed here because the local button save hides the method.
    FormSectionsTest::save(u"bulk_variants_dialog"_s, table->variantDialog());
    QTest::mouseClick(save, Qt::LeftButton);
    drainEvents();
    const TableRowData &row = controller.rows()[0];
    EXPECT_TRUE(row.hasVariants);
    EXPECT_EQ(row.retailPrice, 5000);
    // The variant gives 5000 once, as its retail price; the row's wholesale and VIP prices fall
    // back to it.
    EXPECT_EQ(row.wholesalePrice, 5000);
    EXPECT_EQ(row.vipPrice, 5000);
    EXPECT_EQ(row.stock, 4);
    EXPECT_EQ(row.costPrice, 3000);
    EXPECT_EQ(row.currency, u"IQD"_s);
    EXPECT_NE(qobject_cast<QLabel *>(table->cell(0, Column::cost)), nullptr) << "the cost is the variants' now";
    EXPECT_EQ(edit(0, Column::retail)->text(), u"5000"_s);
    EXPECT_EQ(qobject_cast<QToolButton *>(table->cell(0, Column::variants))->text(), u"1"_s);

    table->_showVariantEntryDialog(0);
    ASSERT_NE(table->variantDialog(), nullptr);
    EXPECT_EQ(table->variantDialog()->findChild<QLabel *>(u"bulkUsdWarning"_s), nullptr) << "the row is in dinars now";
    QPushButton *cancel = buttonWithText<QPushButton>(table->variantDialog(), u"إلغاء المتغيرات"_s);
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    drainEvents();
    // Cancelling drops the variants but not the figures taken from them: cost 3000 and stock 4
    // stay in the row, and their cells can be edited again.
    EXPECT_FALSE(controller.rows()[0].hasVariants);
    EXPECT_TRUE(controller.rows()[0].variants.isEmpty());
    EXPECT_EQ(controller.rows()[0].costPrice, 3000);
    EXPECT_EQ(controller.rows()[0].stock, 4);
    ASSERT_NE(edit(0, Column::cost), nullptr) << "editable again";
    EXPECT_EQ(edit(0, Column::cost)->text(), u"3000"_s);
    EXPECT_EQ(edit(0, Column::stock)->text(), u"4"_s);
}

TEST_F(LiveProductsTableTest, TheBackButtonLeavesTheRowAsItWas)
{
    make(1000);
    table->_showVariantEntryDialog(0);
    ASSERT_NE(table->variantDialog(), nullptr);
    table->_onDialogVariantsChanged(
        {VariantEntryData(u"M"_s, u"أحمر"_s, 1000, 2000, std::nullopt, std::nullopt, 2, u"IQD"_s, 1000)});
    // The dialog works on a draft: the list reaches the row on saving, so leaving with the back
    // button throws it away.
    QTest::mouseClick(buttonWithText<QPushButton>(table->variantDialog(), u"ارجع"_s), Qt::LeftButton);
    drainEvents();
    EXPECT_FALSE(controller.rows()[0].hasVariants);
    EXPECT_TRUE(controller.rows()[0].variants.isEmpty());
}

TEST_F(LiveProductsTableTest, ThePickerOfAPastExpiryOpensInsideItsRange)
{
    QDate first, initial, last;
    const QDate today(2026, 12, 17);
    // The three days come back through the last parameters. A past expiry is raised to today, no
    // expiry means today + 365, and 2050 is lowered to the last day. That is 14 December 2036, as
    // 3650 days leave out the three leap days of these ten years.
    LiveProductsTable::expiryPickerDays(QDate(2025, 1, 1), today, first, initial, last);
    EXPECT_EQ(first, today);
    EXPECT_EQ(last, today.addDays(3650));
    EXPECT_EQ(initial, today);
    LiveProductsTable::expiryPickerDays(std::nullopt, today, first, initial, last);
    EXPECT_EQ(initial, today.addDays(365));
    LiveProductsTable::expiryPickerDays(QDate(2050, 1, 1), today, first, initial, last);
    EXPECT_EQ(initial, last);

    make(1000);
    table->setAdvancedFields(true);
    controller.editRow(controller.rows()[0].key, [](TableRowData &r) {
        r.expiryDate = QDateTime(QDate(2020, 5, 1), QTime(0, 0), QTimeZone::utc());
    }, true);
    table->openExpiryPicker(0);
    ASSERT_NE(table->expiryCalendar(), nullptr);
    const QCalendarWidget *calendar = table->expiryCalendar();
    EXPECT_GE(calendar->selectedDate(), calendar->minimumDate());
    EXPECT_LE(calendar->selectedDate(), calendar->maximumDate());
    table->expiryDialog()->reject();
}

TEST_F(LiveProductsTableTest, EachCardKeepsItsOwnRowAfterTheMiddleOneIsDeleted)
{
    make(390, 800);
    controller.addEmptyRow();
    controller.addEmptyRow();
    QList<MobileProductEntryCard *> cards = table->cards();
    ASSERT_EQ(cards.size(), 3);
    const QStringList names{u"أرز"_s, u"سكر"_s, u"شاي"_s};
    for (int i = 0; i < 3; ++i)
        typeText(cards[i]->nameField(), names[i]);
    FormSectionsTest::save(u"bulk_cards_390"_s);
    QTest::mouseClick(cards[1]->removeButton(), Qt::LeftButton);
    drainEvents();
    cards = table->cards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0]->nameField()->text(), u"أرز"_s);
    EXPECT_EQ(cards[1]->nameField()->text(), u"شاي"_s);
    // Object name and title are renumbered after the deletion, the first from zero and the second
    // from one: the third card becomes mobile_card_1 and منتج 2.
    EXPECT_EQ(cards[1]->objectName(), u"mobile_card_1"_s);
    EXPECT_EQ(cards[1]->titleLabel()->text(), u"منتج 2"_s);
    // Typing into the former third card must reach row 1. A card that had kept index 2 would point
    // past the end of the two rows.
    typeText(cards[1]->nameField(), u" أخضر"_s);
    EXPECT_EQ(controller.rows()[1].name, u"شاي أخضر"_s);
    EXPECT_EQ(controller.rows()[0].name, u"أرز"_s);
}

TEST_F(LiveProductsTableTest, RowsTypedOnCardsShowInTheTableWhenTheWindowWidens)
{
    make(1000);
    // Narrowing and widening swap the views over one controller. What is typed on a card is stored
    // in the row, and the table shows it from there.
    window->resize(390, 800);
    drainEvents();
    ASSERT_EQ(table->cards().size(), 1);
    controller.addEmptyRow();
    typeText(table->cards()[1]->nameField(), u"عسل"_s);
    window->resize(1000, 800);
    drainEvents();
    ASSERT_EQ(table->tableView()->rowCount(), 2);
    EXPECT_EQ(edit(1, Column::name)->text(), u"عسل"_s);
}

TEST_F(LiveProductsTableTest, NoRowsOnANarrowWindowShowTheEmptyLine)
{
    make(390, 800);
    // This is the one row a new table starts with; removing it does not bring in a fresh one, so
    // the empty line has to show.
    controller.removeRow(0);
    drainEvents();
    EXPECT_TRUE(table->cardsEmptyState()->isVisible());
    EXPECT_TRUE(table->cards().isEmpty());
}

TEST_F(LiveProductsTableTest, TheAdvancedButtonTogglesItsText)
{
    make(1000);
    // The text names what the next press does, not the present state.
    EXPECT_EQ(table->advancedButton()->text(), u"عرض الحقول المتقدمة"_s);
    FormSectionsTest::save(u"bulk_table_basic"_s);
    QTest::mouseClick(table->advancedButton(), Qt::LeftButton);
    EXPECT_TRUE(table->advancedFields());
    EXPECT_EQ(table->advancedButton()->text(), u"إخفاء الحقول المتقدمة"_s);
    FormSectionsTest::save(u"bulk_table_advanced"_s);
}

} // namespace
} // namespace norvale::test
