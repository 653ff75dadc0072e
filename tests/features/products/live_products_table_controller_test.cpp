/*
 * Tests the controller behind an editable product table: its rows, the selection, the currency and
 * the notices it sends. Rows are appended empty and then addressed either by position or by a key
 * that stays with them when others are removed, which lets late validation results find their row.
 * Signal spies count the notices, and the rows' names show which ones survived. A lock refuses
 * additions, removals and edits until it is lifted.
 */
#include "features/products/application/live_products_table_controller.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

class LiveProductsTableControllerTest : public ::testing::Test {
protected:
    // Adds n rows named by their number. The name is set quietly, so each row costs one changed
    // notice and not two.
    void addRows(int n)
    {
        for (int i = 0; i < n; ++i) {
            controller.addEmptyRow();
            // The new row is the last one. Its key is taken at once because edits go by key, not
            // by position.
            const std::uint64_t key = controller.rows().last().key;
            controller.editRow(key, [i](TableRowData &r) { r.name = u"صنف "_s + QString::number(i); }, false);
        }
    }
    QStringList names() const
    {
        QStringList list;
        for (const TableRowData &r : controller.rows())
            list.append(r.name);
        return list;
    }
    LiveProductsTableController controller;
};

TEST_F(LiveProductsTableControllerTest, ANewControllerHasNoRowsNoSelectionAndDinars)
{
    EXPECT_EQ(controller.rowCount(), 0);
    EXPECT_EQ(controller.selectedIndex(), -1);
    EXPECT_EQ(controller.currency(), u"IQD"_s);
    EXPECT_TRUE(controller.toDrafts().isEmpty());
}

TEST_F(LiveProductsTableControllerTest, AnAddedRowIsEmptySelectedAndStocksOne)
{
    QSignalSpy changed(&controller, &LiveProductsTableController::changed);
    addRows(2);
    // One notice for each added row. The selection follows the newest, so after two rows it stands
    // at 1.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(controller.selectedIndex(), 1);
    EXPECT_EQ(controller.rows()[1].stock, 1);
    EXPECT_EQ(controller.rows()[1].status, RowStatus::none);
    EXPECT_NE(controller.rows()[0].key, controller.rows()[1].key);
}

TEST_F(LiveProductsTableControllerTest, RemovingOutsideTheRowsChangesNothingAndSaysNothing)
{
    addRows(2);
    // The two nearest positions outside a table of two rows: one before the first and one after
    // the last.
    for (int position : {-1, 2}) {
        QSignalSpy changed(&controller, &LiveProductsTableController::changed);
        QSignalSpy removed(&controller, &LiveProductsTableController::rowRemoved);
        controller.removeRow(position);
        EXPECT_EQ(changed.count(), 0) << position;
        EXPECT_EQ(removed.count(), 0) << position;
        EXPECT_EQ(controller.rowCount(), 2) << position;
        EXPECT_EQ(controller.selectedIndex(), 1) << position;
    }
}

TEST_F(LiveProductsTableControllerTest, RemovingTheSelectedLastRowSelectsTheNewLast)
{
    addRows(3);
    ASSERT_EQ(controller.selectedIndex(), 2);
    QSignalSpy changed(&controller, &LiveProductsTableController::changed);
    // Position 2 no longer exists after this, so the selection moves back to 1 instead of pointing
    // past the end.
    controller.removeRow(2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(controller.selectedIndex(), 1);
    EXPECT_EQ(names(), (QStringList{u"صنف 0"_s, u"صنف 1"_s}));
}

TEST_F(LiveProductsTableControllerTest, RemovingTheOnlyRowLeavesNoSelection)
{
    addRows(1);
    controller.removeRow(0);
    EXPECT_EQ(controller.rowCount(), 0);
    EXPECT_EQ(controller.selectedIndex(), -1);
}

TEST_F(LiveProductsTableControllerTest, ARowAddedAfterTheCurrencyChangeIsInThatCurrency)
{
    addRows(1);
    // Rewrites the rows already there and is remembered for those added later.
    controller.updateCurrency(u"USD"_s);
    EXPECT_EQ(controller.rows()[0].currency, u"USD"_s);
    controller.addEmptyRow();
    EXPECT_EQ(controller.rows()[1].currency, u"USD"_s);
    EXPECT_EQ(controller.currency(), u"USD"_s);
}

TEST_F(LiveProductsTableControllerTest, FewerResultsThanRowsLeaveTheRestAsTheyWere)
{
    addRows(3);
    // Results given without keys are matched by position. A ready row has no message, and a
    // skipped one whose message is empty gets a general text saying the row was ignored. The third
    // row has no result and is not reset.
    controller.applyValidationResults({ProductEntryResult::kValidRow, ProductEntryResult::skipped(QString())});
    EXPECT_EQ(controller.rows()[0].status, RowStatus::ready);
    EXPECT_EQ(controller.rows()[0].message, std::nullopt);
    EXPECT_EQ(controller.rows()[1].status, RowStatus::skipped);
    EXPECT_EQ(controller.rows()[1].message, u"تم تجاهل الصف"_s);
    EXPECT_EQ(controller.rows()[2].status, RowStatus::none);
    EXPECT_EQ(controller.rows()[2].message, std::nullopt);
}

TEST_F(LiveProductsTableControllerTest, ResultsByKeyReachTheirRowsAfterARowAboveIsGone)
{
    addRows(3);
    // The keys are taken while all three rows exist, as they would be when rows are sent off for
    // checking. The first result then finds no row and is dropped, and the duplicate still reaches
    // the row named 1. Matched by position, that row would have been marked ready.
    const QList<std::uint64_t> sent = controller.keys();
    controller.removeRow(0);
    controller.applyValidationResults(sent, {ProductEntryResult::kValidRow, ProductEntryResult::kDuplicateName,
                                             ProductEntryResult::kValidRow});
    ASSERT_EQ(controller.rowCount(), 2);
    EXPECT_EQ(controller.rows()[0].status, RowStatus::skipped);
    EXPECT_EQ(controller.rows()[0].name, u"صنف 1"_s);
    EXPECT_EQ(controller.rows()[1].status, RowStatus::ready);
}

TEST_F(LiveProductsTableControllerTest, RemovingByKeyTakesExactlyThoseRows)
{
    addRows(4);
    const QList<std::uint64_t> keys = controller.keys();
    controller.removeRow(1);
    QSignalSpy changed(&controller, &LiveProductsTableController::changed);
    QSignalSpy reset(&controller, &LiveProductsTableController::rowsReset);
    // After the earlier removal the row with keys[2] sits at position 1, so using old positions
    // would take the wrong one. Both rows go in one step with one notice, and the selection lands
    // on the remaining row.
    controller.removeRowsByKey({keys[0], keys[2]});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(names(), (QStringList{u"صنف 3"_s}));
    EXPECT_EQ(controller.selectedIndex(), 0);
}

TEST_F(LiveProductsTableControllerTest, ALockedTableTakesNoRowsNoRemovalsAndNoEdits)
{
    addRows(2);
    controller.setLocked(true);
    controller.addEmptyRow();
    controller.removeRow(0);
    controller.removeRowsByKey(controller.keys());
    // The key belongs to an existing row, so the false result comes from the lock. The caller must
    // check it to know that nothing was stored.
    const bool edited =
        controller.editRow(controller.rows()[0].key, [](TableRowData &r) { r.name = u"غيره"_s; }, true);
    EXPECT_FALSE(edited);
    EXPECT_EQ(names(), (QStringList{u"صنف 0"_s, u"صنف 1"_s}));
    controller.setLocked(false);
    controller.removeRow(0);
    EXPECT_EQ(names(), (QStringList{u"صنف 1"_s}));
}

TEST_F(LiveProductsTableControllerTest, SelectingOutsideTheRowsDoesNothing)
{
    addRows(2);
    controller.setSelectedIndex(0);
    // Watches only from here, so the valid selection just made is not counted. Selecting -1 is
    // ignored like any outside position and does not clear the selection.
    QSignalSpy changed(&controller, &LiveProductsTableController::changed);
    controller.setSelectedIndex(5);
    controller.setSelectedIndex(-1);
    EXPECT_EQ(controller.selectedIndex(), 0);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(LiveProductsTableControllerTest, AQuietEditSendsNoNoticeAndANotifiedOneSendsOne)
{
    addRows(1);
    const std::uint64_t key = controller.rows()[0].key;
    QSignalSpy changed(&controller, &LiveProductsTableController::changed);
    // The value is stored although no notice is sent, as the check of the cost at the end shows.
    controller.editRow(key, [](TableRowData &r) { r.costPrice = 500; }, false);
    EXPECT_EQ(changed.count(), 0);
    controller.editRow(key, [](TableRowData &r) { r.category = u"ملابس"_s; }, true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(controller.rows()[0].costPrice, 500);
    EXPECT_EQ(controller.rows()[0].category, u"ملابس"_s);
}

} // namespace
} // namespace norvale
