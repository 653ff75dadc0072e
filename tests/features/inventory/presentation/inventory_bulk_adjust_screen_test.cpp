// The bulk stock adjustment's grid and its runs over a fixed catalogue and a stand-in for the
// controller's batch call, held until the test lets it answer.

#include "features/inventory/presentation/bulk_adjust/inventory_bulk_adjust_screen.h"

#include "features/products/application/base_products.h"
#include "features/products/presentation/product_typeahead_field.h"
#include "features/suppliers/data/supplier_directory.h"
#include "features/suppliers/presentation/supplier_typeahead_field.h"
#include "shared/features/access_sources.h"
#include "shared/widgets/app_toast.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoroSignal>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

class NoSuppliers final : public SupplierDirectory {
public:
    QCoro::Task<QList<Supplier>> searchSuppliers(QString, QString) const override { co_return {}; }
    QCoro::Task<std::optional<Supplier>> getSupplierById(QString, QString) const override { co_return std::nullopt; }
    QCoro::Task<std::optional<Supplier>> getSupplier(QString, QString) const override { co_return std::nullopt; }
    QCoro::Task<QString> ensureSupplierByKey(QString, SupplierInput) const override { co_return QString(); }
};

Product product(const QString &id, const QString &name, int stock, double cost)
{
    Product p;
    p.id = id;
    p.name = name;
    p.stock = stock;
    p.costPriceInPrimaryCurrency = cost;
    // The retail price is derived from the cost: 3000 gives 4500.
    p.pricesIqd = {{u"cost"_s, cost}, {u"retail"_s, cost * 1.5}};
    return p;
}

// GoogleTest builds a new fixture object for each test, so the counters and recorded calls start
// empty there. Within one test they add up, even when open() is called again.
class InventoryBulkAdjustScreenV3Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShopAccess access;
        access.id = u"shop1"_s;
        shop = std::make_unique<ManualShopSource>(ShopState::of(access));
        // Only p1 has a purchase unit beside its plain unit, which lets a test see which of the
        // two a pick chooses.
        Product boxed = product(u"p1"_s, u"علبة حليب"_s, 12, 3000);
        boxed.purchaseUnit = u"كرتونة"_s;
        boxed.unit = u"قطعة"_s;
        catalogue = BaseProducts::fixed({boxed, product(u"p2"_s, u"عصير"_s, 4, 500), product(u"p3"_s, u"شاي"_s, 9, 800)});
    }
    BulkAdjustServices services()
    {
        BulkAdjustServices s;
        s.shop = shop.get();
        s.products = catalogue;
        s.suppliers = std::make_shared<NoSuppliers>();
        s.shopId = [] { return std::optional<QString>(u"shop1"_s); };
        s.shopRules = [this] { return rules; };
        s.expiryTracking = [this] { return expiry; };
        s.exchangeRate = [] { return std::optional<double>(1500); };
        // Plays the controller's batch call. After the wait the body reads throws and answer
        // through the lambda's own capture, so the function object must still exist when gate is
        // clicked.
        s.execute = [this](QList<BulkInventoryAdjustment> rows,
                           QList<SupplierAdjustment> entries) -> QCoro::Task<BulkAdjustBatchOutcome> {
            // The call is counted and its rows recorded before the wait, so a test can check them
            // while the batch is still running.
            ++calls;
            sent.append(rows);
            (void)entries;
            // Suspends until gate is clicked. A click made before this point is lost, since a
            // signal is not stored for later listeners.
            co_await qCoro(&gate, &QAbstractButton::clicked);
            // The exception leaves through the task, so the screen meets it where it awaits the
            // call, and answer is not used.
            if (throws)
                throw std::runtime_error("offline");
            co_return answer;
        };
        s.pickVariant = [this](Product, QString, bool onlyInStock, QWidget *) -> QCoro::Task<std::optional<ProductVariant>> {
            // Records which list the screen asked for on each opening, including those that are
            // dismissed. An empty offered plays the dismissal.
            askedInStockOnly.append(onlyInStock);
            co_return offered;
        };
        return s;
    }
    InventoryBulkAdjustScreenV3 *open()
    {
        // A second call builds the new screen first and destroys the old one on assignment, so
        // pointers to the old screen or its cells are dead afterwards. Tests that loop over cases
        // get five fresh rows in this way.
        screen = std::make_unique<InventoryBulkAdjustScreenV3>(services());
        screen->resize(1400, 700);
        screen->show();
        drainEvents();
        return screen.get();
    }
    // The second argument is an index into the suggestions, not a product id. For an empty search
    // they come in catalogue order, so 0 is p1 and 1 is p2.
    void pick(int row, int result)
    {
        auto *field = qobject_cast<ProductTypeaheadField *>(screen->cell(row, InventoryBulkAdjustScreenV3::product));
        ASSERT_NE(field, nullptr);
        field->lineEdit()->setFocus();
        // Sending the edit signal with empty text asks for the suggestions without typing a
        // letter.
        Q_EMIT field->lineEdit()->textEdited(QString());
        // Suggestions may arrive later, so the wait lasts until the wanted index exists; choosing
        // earlier would reach past the end of the list.
        ASSERT_TRUE(processEventsUntil([&] { return field->results().size() > result; }));
        field->chooseResult(result);
        drainEvents();
    }
    QLineEdit *edit(int row, InventoryBulkAdjustScreenV3::Column column)
    {
        QWidget *cell = screen->cell(row, column);
        if (!cell)
            return nullptr;
        // Some cells are the line edit itself, others a container around it, such as the quantity
        // cell, which also holds the unit box. Callers look the field up anew each time, so they
        // do not hold on to a widget that the grid may have replaced.
        if (auto *e = qobject_cast<QLineEdit *>(cell))
            return e;
        return cell->findChild<QLineEdit *>();
    }
    void type(int row, InventoryBulkAdjustScreenV3::Column column, const QString &text)
    {
        QLineEdit *e = edit(row, column);
        ASSERT_NE(e, nullptr);
        // As typing does: the text, then its edit signal (key clicks take no Arabic letters).
        e->setText(text);
        // setText does not send textEdited by itself; without this line the text would change on
        // screen and the handlers of that signal would not run.
        Q_EMIT e->textEdited(text);
    }
    // Three rows ready to go: p1, p2 and p3 bought without a supplier.
    void fillThree()
    {
        // Row i takes suggestion i with quantity i + 1, giving 1 of p1, 2 of p2 and 3 of p3. Rows
        // 3 and 4 stay empty.
        for (int i = 0; i < 3; ++i) {
            pick(i, i);
            type(i, InventoryBulkAdjustScreenV3::quantity, QString::number(i + 1));
        }
    }
    // Builds the answer for one run. The flags stand for the sent rows in order: true, false, true
    // gives two successes and one failure.
    static BulkAdjustBatchOutcome outcome(QList<bool> rows, int applied = 0, int failed = 0)
    {
        BulkAdjustBatchOutcome o;
        o.batchId = u"abcdef0123456789"_s;
        BulkAdjustExecutionResult r;
        for (bool ok : rows) {
            // Every result carries the same product id, so the screen can tell which row failed
            // only by its position in the list.
            r.rows.append(RowExecutionResult{u"p"_s, std::nullopt, ok});
            ok ? ++r.successCount : ++r.failureCount;
        }
        o.result = r;
        o.suppliersApplied = applied;
        o.suppliersFailed = failed;
        return o;
    }
    QString toast() const { return AppToast::of(screen.get())->message(); }
    void run()
    {
        QTest::mouseClick(screen->executeButton(), Qt::LeftButton);
        // The order matters: the first click has to bring the call to its wait before this one
        // releases it, and draining the events then lets the screen handle the answer.
        gate.click();
        drainEvents();
    }

    std::unique_ptr<ManualShopSource> shop;
    std::shared_ptr<BaseProducts> catalogue;
    BulkAdjustPlan::Shop rules;
    bool expiry = false;
    // Used only for its clicked signal and never shown; click() works on a hidden button as long
    // as it is enabled.
    QPushButton gate;
    int calls = 0;
    QList<QList<BulkInventoryAdjustment>> sent;
    BulkAdjustBatchOutcome answer;
    bool throws = false;
    std::optional<ProductVariant> offered;
    QList<bool> askedInStockOnly;
    std::unique_ptr<InventoryBulkAdjustScreenV3> screen;
};

TEST_F(InventoryBulkAdjustScreenV3Test, ItOpensWithFiveEmptyRows)
{
    open();
    EXPECT_EQ(screen->plan().rows.size(), 5);
    EXPECT_EQ(screen->table()->rowCount(), 5);
    for (const BulkRowData &row : screen->plan().rows) {
        EXPECT_FALSE(row.productId);
        EXPECT_EQ(row.adjustmentType, BulkRowData::kIncrease);
        EXPECT_EQ(row.reasonCode, BulkAdjustReasonCode::purchase);
    }
}

TEST_F(InventoryBulkAdjustScreenV3Test, APickFillsTheStockTheCostAndTheUnitShown)
{
    open();
    pick(0, 0);
    const BulkRowData &row = screen->plan().rows[0];
    EXPECT_EQ(row.productId, u"p1"_s);
    EXPECT_EQ(row.costPrice, 3000.0);
    // The purchase unit wins over the plain unit when a product has both.
    EXPECT_EQ(row.unit, u"كرتونة"_s);
    auto *stock = qobject_cast<QLabel *>(screen->cell(0, InventoryBulkAdjustScreenV3::stock));
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(stock->text(), u"12"_s);
    EXPECT_EQ(edit(0, InventoryBulkAdjustScreenV3::cost)->text(), u"3000"_s);
    auto *unit = screen->cell(0, InventoryBulkAdjustScreenV3::quantity)->findChild<QComboBox *>();
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->currentText(), u"كرتونة"_s);
}

TEST_F(InventoryBulkAdjustScreenV3Test, ADecreaseEmptiesAndDisablesTheSupplierAndPaidFields)
{
    open();
    pick(0, 0);
    screen->plan().pickSupplier(0, u"s1"_s, u"مورد"_s);
    type(0, InventoryBulkAdjustScreenV3::paid, u"500"_s);
    // Checked first, since the later test for an empty amount would prove nothing if the typing
    // had never reached the plan.
    ASSERT_EQ(screen->plan().rows[0].paidAmount, 500.0);
    auto *typeBox = qobject_cast<QComboBox *>(screen->cell(0, InventoryBulkAdjustScreenV3::type));
    // Selects the entry with this text as a user's choice would, and the screen's reaction is what
    // the test is after.
    typeBox->setCurrentText(BulkRowData::kDecrease);
    drainEvents();
    EXPECT_FALSE(screen->plan().rows[0].resolvedSupplierId());
    EXPECT_FALSE(screen->plan().rows[0].paidAmount);
    EXPECT_FALSE(edit(0, InventoryBulkAdjustScreenV3::paid)->isEnabled());
    EXPECT_TRUE(edit(0, InventoryBulkAdjustScreenV3::paid)->text().isEmpty());
    auto *supplier = qobject_cast<SupplierTypeaheadField *>(screen->cell(0, InventoryBulkAdjustScreenV3::supplier));
    ASSERT_NE(supplier, nullptr);
    EXPECT_FALSE(supplier->lineEdit()->isEnabled());
}

TEST_F(InventoryBulkAdjustScreenV3Test, RemovingTheFirstOfThreeRowsLeavesEachRowsOwnValues)
{
    open();
    fillThree();
    type(1, InventoryBulkAdjustScreenV3::notes, u"ثاني"_s);
    type(2, InventoryBulkAdjustScreenV3::notes, u"ثالث"_s);
    // Five rows become four, and p2 and p3 move up by one. The quantities 2 and 3 and the notes
    // have to move with them, both in the plan and in the cells.
    QTest::mouseClick(qobject_cast<QToolButton *>(screen->cell(0, InventoryBulkAdjustScreenV3::remove)), Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(screen->plan().rows.size(), 4);
    const auto name = [&](int row) {
        return qobject_cast<ProductTypeaheadField *>(screen->cell(row, InventoryBulkAdjustScreenV3::product))->lineEdit()->text();
    };
    EXPECT_EQ(name(0), u"عصير"_s);
    EXPECT_EQ(edit(0, InventoryBulkAdjustScreenV3::quantity)->text(), u"2"_s);
    EXPECT_EQ(edit(0, InventoryBulkAdjustScreenV3::notes)->text(), u"ثاني"_s);
    EXPECT_EQ(qobject_cast<QLabel *>(screen->cell(0, InventoryBulkAdjustScreenV3::stock))->text(), u"4"_s);
    EXPECT_EQ(name(1), u"شاي"_s);
    EXPECT_EQ(edit(1, InventoryBulkAdjustScreenV3::quantity)->text(), u"3"_s);
    EXPECT_EQ(edit(1, InventoryBulkAdjustScreenV3::notes)->text(), u"ثالث"_s);
    // Editing the moved row writes to that row, not to the one that stood there before.
    type(0, InventoryBulkAdjustScreenV3::notes, u"جديد"_s);
    EXPECT_EQ(screen->plan().rows[0].productId, u"p2"_s);
    EXPECT_EQ(screen->plan().rows[0].notes, u"جديد"_s);
}

TEST_F(InventoryBulkAdjustScreenV3Test, AQuantityThatIsNotWholeReadsZero)
{
    open();
    pick(0, 0);
    type(0, InventoryBulkAdjustScreenV3::quantity, u"2.5"_s);
    // A fraction is not cut down to 2; the whole entry counts as 0. A valid number typed
    // afterwards is taken again.
    EXPECT_EQ(screen->plan().rows[0].quantity, 0);
    type(0, InventoryBulkAdjustScreenV3::quantity, u"7"_s);
    EXPECT_EQ(screen->plan().rows[0].quantity, 7);
}

TEST_F(InventoryBulkAdjustScreenV3Test, TheVariantColumnAndTheMinimumWidthFollowTheShop)
{
    struct Case {
        bool variants;
        bool expiry;
        int width;
    };
    // The widths add up: 1200 is the base, the expiry column brings 160 and the variant column
    // 150, so both together need 1510.
    for (const Case c : {Case{false, false, 1200}, Case{false, true, 1360}, Case{true, false, 1350}, Case{true, true, 1510}}) {
        rules.variantsEnabled = c.variants;
        expiry = c.expiry;
        // The settings are changed first and the screen built anew, so each case opens with its
        // own columns.
        open();
        EXPECT_EQ(screen->table()->isColumnHidden(InventoryBulkAdjustScreenV3::variant), !c.variants);
        EXPECT_EQ(screen->table()->isColumnHidden(InventoryBulkAdjustScreenV3::expiry), !c.expiry);
        EXPECT_EQ(screen->gridHost()->minimumWidth(), c.width);
    }
}

TEST_F(InventoryBulkAdjustScreenV3Test, AVariantIsChosenThroughTheDialogAndKeepsATypedCost)
{
    // The product has stock 20, no cost and no prices, so the 6 and the 4500 seen later can only
    // come from the chosen variant.
    Product shirt = product(u"p9"_s, u"قميص"_s, 20, 0);
    shirt.hasVariants = true;
    shirt.pricesIqd.clear();
    // Replaces the catalogue before the screen opens, so the first suggestion is this product.
    catalogue->setFixedList({shirt});
    rules.variantsEnabled = true;
    open();
    pick(0, 0);
    auto *button = qobject_cast<QPushButton *>(screen->cell(0, InventoryBulkAdjustScreenV3::variant));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), u"اختر"_s);
    ProductVariant v;
    v.id = u"v1"_s;
    v.sku = u"SH-M"_s;
    v.stock = 6;
    v.costPriceInPrimaryCurrency = 4500;
    offered = v;
    QTest::mouseClick(button, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(screen->plan().rows[0].variantId, u"v1"_s);
    EXPECT_EQ(screen->plan().rows[0].currentStock, 6);
    EXPECT_EQ(screen->plan().rows[0].costPrice, 4500.0);
    EXPECT_EQ(qobject_cast<QLabel *>(screen->cell(0, InventoryBulkAdjustScreenV3::stock))->text(), u"6"_s);
    // A decrease lists only variants in stock; a dismissed dialog changes nothing; a typed cost stays.
    qobject_cast<QComboBox *>(screen->cell(0, InventoryBulkAdjustScreenV3::type))->setCurrentText(BulkRowData::kDecrease);
    drainEvents();
    type(0, InventoryBulkAdjustScreenV3::cost, u"100"_s);
    offered.reset();
    QTest::mouseClick(qobject_cast<QPushButton *>(screen->cell(0, InventoryBulkAdjustScreenV3::variant)), Qt::LeftButton);
    drainEvents();
    // The first opening was for an increase and listed all variants, the second for a decrease and
    // asked only for those in stock.
    EXPECT_EQ(askedInStockOnly, (QList<bool>{false, true}));
    EXPECT_EQ(screen->plan().rows[0].variantId, u"v1"_s);
    v.id = u"v2"_s;
    offered = v;
    QTest::mouseClick(qobject_cast<QPushButton *>(screen->cell(0, InventoryBulkAdjustScreenV3::variant)), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(screen->plan().rows[0].variantId, u"v2"_s);
    // v2 still carries the cost 4500, so 100 shows that the typed cost was kept while the variant
    // changed.
    EXPECT_EQ(screen->plan().rows[0].costPrice, 100.0);
}

TEST_F(InventoryBulkAdjustScreenV3Test, ACurrencySwitchConvertsTheTypedAmounts)
{
    open();
    pick(0, 0);
    screen->setCurrency(u"USD"_s);
    // At the rate of 1500 the cost of 3000 becomes 3000 / 1500 = 2.
    EXPECT_EQ(screen->plan().rows[0].costPrice, 2.0);
    EXPECT_EQ(edit(0, InventoryBulkAdjustScreenV3::cost)->text(), u"2"_s);
    // A row added after the switch takes the new currency and not the one the screen opened with.
    screen->_addEmptyRow();
    EXPECT_EQ(screen->plan().rows.last().currency, u"USD"_s);
}

TEST_F(InventoryBulkAdjustScreenV3Test, AFullyRecordedBatchSaysSoAndIsDone)
{
    open();
    fillThree();
    answer = outcome({true, true, true}, 1);
    bool done = false;
    QObject::connect(screen.get(), &InventoryBulkAdjustScreenV3::done, screen.get(), [&] { done = true; });
    // The steps of run() are spelled out here so that the busy state can be examined between the
    // start and the answer.
    QTest::mouseClick(screen->executeButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->isExecuting());
    EXPECT_EQ(screen->executeButton()->text(), u"جاري التنفيذ..."_s);
    EXPECT_FALSE(screen->executeButton()->isEnabled());
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(screen->grab().save(QDir(dir).filePath(u"bulk_adjust_busy.png"_s)));
    }
    // A second start while the first runs does nothing.
    screen->_execute();
    EXPECT_EQ(calls, 1);
    gate.click();
    drainEvents();
    EXPECT_TRUE(done);
    EXPECT_FALSE(screen->isExecuting());
    // Only the three filled rows are sent; the two empty ones are left out.
    EXPECT_EQ(sent.first().size(), 3);
}

TEST_F(InventoryBulkAdjustScreenV3Test, APartialBatchKeepsOnlyTheFailedRowAndASecondRunSendsOnlyIt)
{
    open();
    fillThree();
    answer = outcome({true, false, true});
    bool done = false;
    QObject::connect(screen.get(), &InventoryBulkAdjustScreenV3::done, screen.get(), [&] { done = true; });
    run();
    EXPECT_FALSE(done);
    EXPECT_EQ(toast(), u"⚠️ تم تسجيل المخزون (نجاح 2 / فشل 1)"_s);
    // Of five rows the two recorded ones are removed, which leaves three: the failed p2 and two
    // empty rows. Keeping a recorded row would book its stock a second time on the next run.
    ASSERT_EQ(screen->plan().validRowIndices().size(), 1);
    EXPECT_EQ(screen->table()->rowCount(), 3);
    // The second answer has a single flag because only one row is sent this time.
    answer = outcome({true});
    run();
    ASSERT_EQ(calls, 2);
    ASSERT_EQ(sent[1].size(), 1);
    EXPECT_EQ(sent[1].first().productId, u"p2"_s);
    EXPECT_TRUE(done);
}

TEST_F(InventoryBulkAdjustScreenV3Test, FailuresKeepTheRowsAndAreNeverShownAsDone)
{
    struct Case {
        const char *name;
        BulkAdjustBatchOutcome outcome;
        bool throws;
        QString message;
        int rowsLeft;
    };
    BulkAdjustBatchOutcome error;
    error.error = u"الشبكة مقطوعة"_s;
    // Has a batch id but neither a result nor an error text, so the screen has to supply the
    // wording itself.
    BulkAdjustBatchOutcome whole;
    whole.batchId = u"x"_s;
    const Case cases[] = {
        {"an error text", error, false, u"⚠️ فشل تنفيذ الدفعة — الشبكة مقطوعة"_s, 5},
        // Whatever the general message reads, it is a failure.
        {"a whole failure", whole, false, u"⚠️ فشل تنفيذ الدفعة — "_s, 5},
        {"a failed supplier", outcome({true, true, true}, 0, 1),
         false, u"⚠️ تم تسجيل المخزون (نجاح 3 / فشل 0) لكن فشل تحميل 1 مورد. batch=abcdef01 — تواصل مع الدعم"_s, 2},
        {"an exception", {}, true, u"⚠️ ما اتنفّذت — جرب مرة ثانية"_s, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open();
        fillThree();
        answer = c.outcome;
        throws = c.throws;
        bool done = false;
        QObject::connect(screen.get(), &InventoryBulkAdjustScreenV3::done, screen.get(), [&] { done = true; });
        run();
        EXPECT_FALSE(done);
        EXPECT_FALSE(screen->isExecuting());
        EXPECT_TRUE(screen->executeButton()->isEnabled());
        // A message must match exactly, unless the expected text ends with the dash; then the
        // toast has to begin with it and add something after it.
        EXPECT_TRUE(toast() == c.message || (c.message.endsWith(u"— "_s) && toast().startsWith(c.message)
                                             && toast().size() > c.message.size()))
            << toast().toStdString();
        // Five rows stay when nothing was recorded, so the user can run the same batch again
        // without typing it anew.
        EXPECT_EQ(screen->plan().rows.size(), c.rowsLeft);
    }
}

TEST_F(InventoryBulkAdjustScreenV3Test, NothingToRunIsSaidAndNothingIsSent)
{
    open();
    QTest::mouseClick(screen->executeButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(toast(), BulkAdjustPlan::kNothingToExecute);
    QTest::mouseClick(screen->previewButton(), Qt::LeftButton);
    EXPECT_EQ(toast(), BulkAdjustPlan::kNothingToPreview);
    EXPECT_EQ(screen->previewDialog(), nullptr);
    // A decrease above the stock is named and not sent.
    pick(0, 1);
    auto *typeBox = qobject_cast<QComboBox *>(screen->cell(0, InventoryBulkAdjustScreenV3::type));
    typeBox->setCurrentText(BulkRowData::kDecrease);
    drainEvents();
    type(0, InventoryBulkAdjustScreenV3::quantity, u"5"_s);
    QTest::mouseClick(screen->executeButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(toast(), u"⚠️ 1 صف نقصان أكبر من المخزون"_s);
    // Covers both clicks on execute, the one with empty rows and the one with too large a
    // decrease.
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace norvale::test
