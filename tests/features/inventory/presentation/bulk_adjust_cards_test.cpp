// The bulk stock adjustment on a narrow window: its cards, driven as a person would at 599
// pixels, with variant lists the test answers when it chooses.

#include "features/inventory/presentation/bulk_adjust/inventory_bulk_adjust_screen.h"
#include "features/inventory/presentation/widgets/mobile_inventory_adjust_card.h"

#include "features/products/application/base_products.h"
#include "features/suppliers/data/supplier_directory.h"
#include "shared/features/access_sources.h"
#include "support/screen_walker.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoroSignal>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

using Card = MobileInventoryAdjustCard;

// Answers each lookup at once with nothing, so the suppliers in the drop-downs are just the two
// that open() puts into the plan.
class NoSuppliers final : public SupplierDirectory {
public:
    QCoro::Task<QList<Supplier>> searchSuppliers(QString, QString) const override { co_return {}; }
    QCoro::Task<std::optional<Supplier>> getSupplierById(QString, QString) const override { co_return std::nullopt; }
    QCoro::Task<std::optional<Supplier>> getSupplier(QString, QString) const override { co_return std::nullopt; }
    QCoro::Task<QString> ensureSupplierByKey(QString, SupplierInput) const override { co_return QString(); }
};

QString screenshots()
{
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir;
}

Product product(const QString &id, const QString &name, int stock, double cost, bool variants = false)
{
    Product p;
    p.id = id;
    p.name = name;
    p.stock = stock;
    p.hasVariants = variants;
    p.costPriceInPrimaryCurrency = cost;
    p.pricesIqd = {{u"cost"_s, cost}, {u"retail"_s, cost * 1.5}};
    return p;
}

ProductVariant variant(const QString &id, const QString &productId, const QString &size, int stock)
{
    ProductVariant v;
    v.id = id;
    v.productId = productId;
    v.sku = id;
    v.attributes = {{u"المقاس"_s, size}};
    v.stock = stock;
    return v;
}

Supplier supplier(const QString &id, const QString &name)
{
    Supplier s;
    s.id = id;
    s.name = name;
    return s;
}

// A variant list asked for and not yet answered.
struct PendingLoad {
    QString productId;
    // A button stands in for the signal that ends the wait. It is shared because the entry in the
    // list and the waiting coroutine both hold it, and copying the struct must keep them on the
    // same button.
    std::shared_ptr<QPushButton> gate = std::make_shared<QPushButton>();
};

// Drives the screen through its real widgets, with services that the fixture answers itself. A
// test opens the screen, picks products and types into cards, releases variant loads with
// answer(), and checks both what a card shows and what its row in the plan holds. Executed batches
// are caught in sentRows and sentEntries.
class InventoryBulkAdjustScreenV3CardsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShopAccess access;
        access.id = u"shop1"_s;
        shop = std::make_unique<ManualShopSource>(ShopState::of(access));
        // d1 and d2 share one name, so a choice between them has to go by id. pv holds 10 while
        // its variants hold 5 and 0, which lets the stock chip show whether it follows the product
        // or a variant.
        catalogue = BaseProducts::fixed({product(u"p1"_s, u"علبة حليب"_s, 12, 3000), product(u"p2"_s, u"عصير"_s, 4, 500),
                                         product(u"pv"_s, u"قميص قطن"_s, 10, 9000, true),
                                         product(u"pw"_s, u"بنطلون"_s, 6, 15000, true),
                                         product(u"d1"_s, u"زيت"_s, 3, 2000), product(u"d2"_s, u"زيت"_s, 8, 2500)});
        variantsOf[u"pv"_s] = {variant(u"v1"_s, u"pv"_s, u"M"_s, 5), variant(u"v2"_s, u"pv"_s, u"L"_s, 0)};
        variantsOf[u"pw"_s] = {variant(u"w1"_s, u"pw"_s, u"32"_s, 2)};
        rules.variantsEnabled = true;
    }

    // The functions read the fixture's members when called, so changing rules, expiry or failLoads
    // later takes effect without building new services.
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
        // Keeps what was sent and reports success for each row, so tests check the batch the
        // screen composed and not its effect on stock.
        s.execute = [this](QList<BulkInventoryAdjustment> rows,
                           QList<SupplierAdjustment> entries) -> QCoro::Task<BulkAdjustBatchOutcome> {
            sentRows = rows;
            sentEntries = entries;
            BulkAdjustBatchOutcome o;
            o.batchId = u"batch0001"_s;
            BulkAdjustExecutionResult r;
            for (const BulkInventoryAdjustment &a : rows) {
                r.rows.append(RowExecutionResult{a.productId, a.variantId, true});
                ++r.successCount;
            }
            o.result = r;
            co_return o;
        };
        // Notes the request and stops until its gate is clicked, which lets a test act while the
        // list is on its way and answer several requests in any order.
        s.loadVariants = [this](QString productId, QString) -> QCoro::Task<QList<ProductVariant>> {
            PendingLoad load{productId};
            pending.append(load);
            std::shared_ptr<QPushButton> gate = load.gate;
            co_await qCoro(gate.get(), &QAbstractButton::clicked);
            // Checked after the wait, so the flag's value at the moment of answer() decides the
            // result, not its value at the request.
            if (failLoads)
                throw std::runtime_error("offline");
            co_return variantsOf.value(productId);
        };
        return s;
    }

    // The default width of 599 is the widest that still shows cards; the grid starts at 600.
    void open(int width = 599)
    {
        screen = std::make_unique<InventoryBulkAdjustScreenV3>(services());
        screen->resize(width, 1100);
        screen->show();
        drainEvents();
        // The directory finds no one, so the suppliers go straight into the plan, and refreshRows
        // brings them into the cards' drop-downs.
        screen->plan().suppliers = {supplier(u"s1"_s, u"مورد الرافدين"_s), supplier(u"s2"_s, u"شركة النهرين"_s)};
        screen->refreshRows();
        drainEvents();
    }
    // Gives null past the end instead of failing. The grid view has no cards and scrolling adds
    // some, so look a card up again after such a change rather than keeping the pointer.
    Card *card(int i) const { return screen->cards().value(i); }
    const BulkRowData &row(int i) const { return screen->plan().rows[i]; }
    // Chooses an entry of a card's drop-down as a person does: the list's entry, activated.
    static void choose(QComboBox *box, int index)
    {
        ASSERT_NE(box, nullptr);
        ASSERT_LT(index, box->count());
        // setCurrentIndex alone doesn't send activated, which Qt keeps for a user's choice, so it
        // is sent by hand. It goes out even when the index is unchanged, and choosing the same
        // product again depends on that.
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
        drainEvents();
    }
    static void chooseText(QComboBox *box, const QString &text)
    {
        ASSERT_NE(box, nullptr);
        // findText gives the first match or -1, so this suits lists with distinct texts; products
        // go by id in chooseProduct.
        const int at = box->findText(text);
        ASSERT_GE(at, 0) << text.toStdString();
        choose(box, at);
    }
    void chooseProduct(int cardIndex, const QString &id)
    {
        QComboBox *box = card(cardIndex)->productBox();
        const int at = box->findData(id);
        ASSERT_GE(at, 0) << id.toStdString();
        choose(box, at);
    }
    // Loads are numbered from 0 in the order they were requested and stay in the list once
    // answered, so an index keeps its meaning through a test.
    void answer(int load)
    {
        ASSERT_LT(load, pending.size());
        pending[load].gate->click();
        drainEvents();
    }
    // Sends key events, so the field's own limits on input apply. The keys add to the text already
    // there; callers clear or select it first when they want to replace it.
    static void typeInto(QLineEdit *field, const QString &keys)
    {
        field->setFocus();
        QTest::keyClicks(field, keys);
        drainEvents();
    }
    void keepThreeRows()
    {
        while (screen->plan().rows.size() > 3)
            screen->_removeRow(int(screen->plan().rows.size()) - 1);
        drainEvents();
    }
    // Saves a picture and has ScreenWalker look over the widget; each fault it finds fails the
    // test.
    void shot(const QString &name, QWidget *what)
    {
        drainEvents();
        EXPECT_TRUE(what->grab().save(screenshots() + u"/"_s + name + u".png"_s));
        ScreenWalker::Options options;
        // The currency code and the sizes are shown in Latin letters, so they join the tokens the
        // walker lets pass.
        options.allowedTokens += {u"IQD"_s, u"M"_s, u"L"_s};
        for (const ScreenFault &fault : ScreenWalker(options).walk(what, name))
            ADD_FAILURE() << fault.describe().toStdString();
    }

    std::unique_ptr<ManualShopSource> shop;
    std::shared_ptr<BaseProducts> catalogue;
    QHash<QString, QList<ProductVariant>> variantsOf;
    BulkAdjustPlan::Shop rules;
    bool expiry = true;
    bool failLoads = false;
    QList<PendingLoad> pending;
    QList<BulkInventoryAdjustment> sentRows;
    QList<SupplierAdjustment> sentEntries;
    // Declared last so that it is destroyed first: it uses the shop source, and its services reach
    // into the other members through this.
    std::unique_ptr<InventoryBulkAdjustScreenV3> screen;
};

TEST_F(InventoryBulkAdjustScreenV3CardsTest, ANewRowsCardShowsItsStartingValues)
{
    open();
    ASSERT_TRUE(screen->isNarrow());
    EXPECT_EQ(screen->pages()->currentWidget(), screen->cardsView());
    ASSERT_EQ(screen->cards().size(), 5);
    EXPECT_EQ(screen->narrowCount()->text(), u"5 تعديلات"_s);
    Card *c = card(0);
    EXPECT_EQ(c->indexBadge()->text(), u"1"_s);
    EXPECT_EQ(c->titleLabel()->text(), u"اختر منتج"_s);
    EXPECT_EQ(c->stockChip()->text(), u"المخزون: 0"_s);
    EXPECT_EQ(c->quantityField()->text(), u"0"_s);
    EXPECT_EQ(c->productBox()->currentIndex(), -1);
    EXPECT_EQ(c->productBox()->placeholderText(), u"اختر منتج"_s);
    EXPECT_TRUE(c->costField()->text().isEmpty());
    EXPECT_TRUE(c->costSupplierPart()->isVisible());
    EXPECT_EQ(c->supplierBox()->currentText(), Card::kNoSupplier);
    EXPECT_EQ(c->reasonBox()->currentIndex(), -1);
    EXPECT_TRUE(c->expiryPart()->isVisible());
    EXPECT_EQ(c->expiryButton()->text(), u"بدون تاريخ — يتبع تاريخ المنتج"_s);
    EXPECT_FALSE(c->expiryClear()->isVisible());
    EXPECT_FALSE(c->variantPart()->isVisible());
    EXPECT_FALSE(c->morePart()->isVisible());
    EXPECT_EQ(c->moreToggle()->text(), u"المزيد"_s);
    // A row added on a narrow window is a purchase, like the grid's, and says so.
    EXPECT_EQ(c->reasonCodeBox()->currentText(), u"شراء من مورد"_s);
    QTest::mouseClick(screen->narrowAdd(), Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(screen->plan().rows.size(), 6);
    EXPECT_EQ(row(5).reasonCode, BulkAdjustReasonCode::purchase);
    EXPECT_EQ(row(5).adjustmentType, BulkRowData::kIncrease);
    EXPECT_EQ(screen->narrowCount()->text(), u"6 تعديلات"_s);
    ASSERT_EQ(screen->cards().size(), 6);
    EXPECT_EQ(card(5)->indexBadge()->text(), u"6"_s);
}

TEST_F(InventoryBulkAdjustScreenV3CardsTest, AVariantProductWarnsUntilAVariantIsChosenAndTheChipFollows)
{
    open();
    chooseProduct(0, u"p1"_s);
    EXPECT_EQ(row(0).productId, u"p1"_s);
    EXPECT_EQ(card(0)->stockChip()->text(), u"المخزون: 12"_s);
    EXPECT_EQ(card(0)->titleLabel()->text(), u"علبة حليب"_s);
    EXPECT_FALSE(card(0)->variantPart()->isVisible());
    EXPECT_EQ(card(0)->costField()->text(), u"3000"_s);
    EXPECT_TRUE(pending.isEmpty());

    // Until the load is answered, the card shows the warning, an empty list and the product's own
    // stock of 10.
    chooseProduct(1, u"pv"_s);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].productId, u"pv"_s);
    EXPECT_TRUE(card(1)->variantPart()->isVisible());
    EXPECT_TRUE(card(1)->variantWarning()->isVisible());
    EXPECT_EQ(card(1)->variantWarning()->text(), u"يجب اختيار متغير لهذا المنتج"_s);
    EXPECT_EQ(card(1)->variantBox()->count(), 0);
    EXPECT_EQ(card(1)->stockChip()->text(), u"المخزون: 10"_s);
    answer(0);
    ASSERT_EQ(card(1)->variantBox()->count(), 2);
    EXPECT_TRUE(card(1)->variantBox()->itemText(1).contains(u"المخزون: 0"_s));
    EXPECT_TRUE(card(1)->variantWarning()->isVisible());
    // Without a variant the row can't go.
    EXPECT_EQ(screen->plan().refusal(false), BulkAdjustPlan::kNeedsVariant);
    // With v1 chosen, the chip moves from the product's 10 to the variant's 5.
    choose(card(1)->variantBox(), 0);
    EXPECT_EQ(row(1).variantId, u"v1"_s);
    EXPECT_EQ(card(1)->stockChip()->text(), u"المخزون: 5"_s);
    EXPECT_FALSE(card(1)->variantWarning()->isVisible());
    shot(u"bulk_cards_variants"_s, screen.get());
}

TEST_F(InventoryBulkAdjustScreenV3CardsTest, ChoosingTheSameProductAgainReloadsItsVariants)
{
    open();
    chooseProduct(0, u"pv"_s);
    answer(0);
    choose(card(0)->variantBox(), 0);
    ASSERT_EQ(row(0).variantId, u"v1"_s);
    // The same entry again counts as a fresh choice: the variant v1 and the loaded list are
    // dropped at once and a second request goes out, so old variants can't be picked while it is
    // pending.
    chooseProduct(0, u"pv"_s);
    EXPECT_FALSE(row(0).variantId.has_value());
    EXPECT_TRUE(row(0).variants.isEmpty());
    EXPECT_TRUE(card(0)->variantWarning()->isVisible());
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending[1].productId, u"pv"_s);
    answer(1);
    EXPECT_EQ(row(0).variants.size(), 2);
    EXPECT_EQ(card(0)->variantBox()->count(), 2);
}

TEST_F(InventoryBulkAdjustScreenV3CardsTest, TwoProductsOfOneNameEachSelectTheirOwnProduct)
{
    open();
    QComboBox *box = card(0)->productBox();
    // Two entries carry the same text, so the test collects their positions and picks by position.
    QList<int> named;
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i) == u"زيت"_s)
            named.append(i);
    }
    ASSERT_EQ(named.size(), 2);
    choose(box, named[1]);
    EXPECT_EQ(row(0).productId, u"d2"_s);
    EXPECT_EQ(card(0)->stockChip()->text(), u"المخزون: 8"_s);
    // The box has to stay on the chosen entry; a lookup by name would jump back to the first of
    // the two.
    EXPECT_EQ(card(0)->productBox()->currentIndex(), named[1]);
    choose(card(0)->productBox(), named[0]);
    EXPECT_EQ(row(0).productId, u"d1"_s);
    EXPECT_EQ(card(0)->stockChip()->text(), u"المخزون: 3"_s);
    EXPECT_EQ(card(0)->productBox()->currentIndex(), named[0]);
}

TEST_F(InventoryBulkAdjustScreenV3CardsTest, ADecreaseHidesCostSupplierExpiryAndPaidButKeepsThemInTheRow)
{
    open();
    chooseProduct(0, u"p2"_s);
    // Choosing p2 filled in its cost, and the typed digits would be added to it.
    card(0)->costField()->clear();
    typeInto(card(0)->costField(), u"2500"_s);
    chooseText(card(0)->supplierBox(), u"شركة النهرين"_s);
    QTest::mouseClick(card(0)->moreToggle(), Qt::LeftButton);
    typeInto(card(0)->paidField(), u"1000"_s);
    // The date is set on the row itself, not through the expiry button, so refreshRows is needed
    // for the card to show it.
    screen->plan().rows[0].expiryDate = Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 7), QTime(0, 0), QTimeZone::utc()));
    screen->refreshRows();
    drainEvents();
    EXPECT_EQ(card(0)->expiryButton()->text(), u"2026/03/07"_s);
    EXPECT_TRUE(card(0)->expiryClear()->isVisible());
    shot(u"bulk_card_more_open"_s, screen.get());

    // Turning to a decrease hides the parts but clears nothing in the row, so the switch back
    // below restores what was typed. Notes apply to both directions and stay visible.
    QTest::mouseClick(card(0)->decreaseButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(row(0).adjustmentType, BulkRowData::kDecrease);
    EXPECT_FALSE(card(0)->costSupplierPart()->isVisible());
    EXPECT_FALSE(card(0)->expiryPart()->isVisible());
    EXPECT_FALSE(card(0)->paidField()->isVisible());
    EXPECT_TRUE(card(0)->notesField()->isVisible());
    EXPECT_EQ(row(0).costPrice, 2500.0);
    EXPECT_EQ(row(0).supplierId, u"s2"_s);
    EXPECT_EQ(row(0).paidAmount, 1000.0);
    EXPECT_TRUE(row(0).expiryDate.has_value());

    QTest::mouseClick(card(0)->increaseButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(card(0)->costSupplierPart()->isVisible());
    EXPECT_EQ(card(0)->costField()->text(), u"2500"_s);
    EXPECT_EQ(card(0)->supplierBox()->currentText(), u"شركة النهرين"_s);
    EXPECT_EQ(card(0)->paidField()->text(), u"1000"_s);
    EXPECT_EQ(card(0)->expiryButton()->text(), u"2026/03/07"_s);
}

TEST_F(InventoryBulkAdjustScreenV3CardsTest, TheAmountAndQuantityFieldsKeepOnlyWhatReads)
{
    open();
    struct Case {
        QString keys;
        QString shown;
        std::optional<double> cost;
    };
    // For 12.345 the third decimal is refused and 12.34 stays; x is refused whole, leaving the
    // field empty and the cost null rather than 0.
    for (const Case &c : {Case{u"12.345"_s, u"12.34"_s, 12.34}, Case{u"x"_s, u""_s, std::nullopt},
                          Case{u"7.5"_s, u"7.5"_s, 7.5}}) {
        // Both the field and the row's cost are emptied, so the x case is judged on its own keys
        // and not on the 12.34 left from the case before.
        card(0)->costField()->clear();
        screen->plan().rows[0].costPrice.reset();
        typeInto(card(0)->costField(), c.keys);
        EXPECT_EQ(card(0)->costField()->text(), c.shown) << c.keys.toStdString();
        EXPECT_EQ(row(0).costPrice, c.cost) << c.keys.toStdString();
    }
    QLineEdit *quantity = card(0)->quantityField();
    quantity->selectAll();
    typeInto(quantity, u"7"_s);
    EXPECT_EQ(row(0).quantity, 7);
    quantity->setFocus();
    // Emptying the field sets the quantity to 0 but writes no 0 into the text, so the next digit
    // isn't typed behind one.
    QTest::keyClick(quantity, Qt::Key_Backspace);
    drainEvents();
    EXPECT_TRUE(quantity->text().isEmpty());
    EXPECT_EQ(row(0).quantity, 0);
    typeInto(quantity, u"3a"_s);
    EXPECT_EQ(quantity->text(), u"3"_s);
    EXPECT_EQ(row(0).quantity, 3);
}

TEST_F(InventoryBulkAdjustScreenV3CardsTest, TheReasonCodeDecidesWhatTheRowDoesAndTheFreeReasonIsItsNote)
{
    open();
    keepThreeRows();
    chooseProduct(0, u"p1"_s);
    card(0)->quantityField()->selectAll();
    typeInto(card(0)->quantityField(), u"2"_s);
    chooseText(card(0)->supplierBox(), u"مورد الرافدين"_s);
    // The free text says damage, yet the row stays a purchase until the code itself is changed in
    // its own drop-down.
    chooseText(card(0)->reasonBox(), u"تلف"_s);
    EXPECT_EQ(row(0).reason, u"تلف"_s);
    EXPECT_EQ(row(0).reasonCode, BulkAdjustReasonCode::purchase);
    chooseText(card(0)->reasonCodeBox(), u"تالف / تلف"_s);
    EXPECT_EQ(row(0).reasonCode, BulkAdjustReasonCode::damage);
    EXPECT_EQ(card(0)->reasonCodeBox()->currentText(), u"تالف / تلف"_s);

    // A damage row charges no supplier, and its cost is no purchase cost.
    QTest::mouseClick(screen->executeButton(), Qt::LeftButton);
    drainEvents();
    // Three rows remain, but the two left untouched aren't sent.
    ASSERT_EQ(sentRows.size(), 1);
    EXPECT_EQ(sentRows[0].reasonCode, BulkAdjustReasonCode::damage);
    // The supplier chosen earlier doesn't go out, since the row is no longer a purchase; the free
    // reason goes out as the notes.
    EXPECT_FALSE(sentRows[0].supplierId.has_value());
    EXPECT_FALSE(sentRows[0].paidAmount.has_value());
    EXPECT_EQ(sentRows[0].notes, u"تلف"_s);
    EXPECT_TRUE(sentEntries.isEmpty());
}

TEST_F(InventoryBulkAdjustScreenV3CardsTest, RemovingTheFirstOfThreeRowsLeavesEachCardItsOwnRow)
{
    open();
    keepThreeRows();
    const QStringList ids{u"p1"_s, u"p2"_s, u"d2"_s};
    // Gives row i the quantity i + 1 and a note with the same number, so each row can be told by
    // its content after the removal.
    for (int i = 0; i < 3; ++i) {
        chooseProduct(i, ids[i]);
        card(i)->quantityField()->selectAll();
        typeInto(card(i)->quantityField(), QString::number(i + 1));
        QTest::mouseClick(card(i)->moreToggle(), Qt::LeftButton);
        // The notes field is a multi-line editor, which typeInto doesn't take, so the keys are
        // sent to it directly.
        card(i)->notesField()->setFocus();
        QTest::keyClicks(card(i)->notesField(), u"note"_s + QString::number(i + 1));
    }
    drainEvents();
    ASSERT_EQ(row(2).notes, u"note3"_s);
    QTest::mouseClick(card(0)->removeButton(), Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(screen->plan().rows.size(), 2);
    ASSERT_EQ(screen->cards().size(), 2);
    EXPECT_EQ(screen->narrowCount()->text(), u"2 تعديلات"_s);
    // The old row 1 is now row 0, so card 0 shows badge 1 with p2, quantity 2 and note2, and card
    // 1 shows badge 2 with d2, quantity 3 and note3.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(card(i)->indexBadge()->text(), QString::number(i + 1));
        EXPECT_EQ(card(i)->productBox()->currentData().toString(), ids[i + 1]);
        EXPECT_EQ(card(i)->quantityField()->text(), QString::number(i + 2));
        EXPECT_EQ(card(i)->notesField()->toPlainText(), u"note"_s + QString::number(i + 2));
    }
    EXPECT_EQ(card(1)->stockChip()->text(), u"المخزون: 8"_s);
    // The card now first writes to the row it shows.
    card(0)->quantityField()->selectAll();
    typeInto(card(0)->quantityField(), u"9"_s);
    EXPECT_EQ(row(0).productId, u"p2"_s);
    EXPECT_EQ(row(0).quantity, 9);

    // Each removal shifts the rest down, so removing index 0 twice empties the list.
    screen->_removeRow(0);
    screen->_removeRow(0);
    drainEvents();
    EXPECT_TRUE(screen->cardsEmpty()->isVisible());
    EXPECT_FALSE(screen->cardsScroll()->isVisible());
    const QList<QLabel *> labels = screen->cardsEmpty()->findChildren<QLabel *>();
    const bool saysEmpty = std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == u"ما في تعديلات"_s; });
    EXPECT_TRUE(saysEmpty);
}

TEST_F(InventoryBulkAdjustScreenV3CardsTest, AVariantListForAProductTheRowNoLongerHoldsIsDropped)
{
    open();
    chooseProduct(0, u"pv"_s);
    chooseProduct(0, u"p1"_s);  // before the shirt's sizes arrive
    // p1 asks for no variants, so load 0 is still the shirt's; it comes back to a row that now
    // holds p1 and is ignored.
    answer(0);
    EXPECT_EQ(row(0).productId, u"p1"_s);
    EXPECT_TRUE(row(0).variants.isEmpty());
    EXPECT_FALSE(card(0)->variantPart()->isVisible());

    chooseProduct(1, u"pv"_s);
    chooseProduct(1, u"pw"_s);
    // Load 0 is from the first row; index 1 is pv and index 2 is pw, both asked for by row 1.
    ASSERT_EQ(pending.size(), 3);
    answer(2);  // the trousers' sizes first
    answer(1);  // then the late shirts'
    // The late pv list is dropped even though the row again holds a product with variants: just w1
    // of pw stays.
    ASSERT_EQ(row(1).variants.size(), 1);
    EXPECT_EQ(row(1).variants[0].id, u"w1"_s);
    EXPECT_EQ(card(1)->variantBox()->count(), 1);

    // A failed load leaves the warning and an empty list, and says nothing else.
    failLoads = true;
    chooseProduct(2, u"pv"_s);
    // This load throws once released, because failLoads is already set, and the row must come
    // through it with no variants.
    answer(3);
    EXPECT_TRUE(row(2).variants.isEmpty());
    EXPECT_TRUE(card(2)->variantWarning()->isVisible());
}

TEST_F(InventoryBulkAdjustScreenV3CardsTest, AtSixHundredTheGridShowsTheSameRowsAndBack)
{
    open();
    chooseProduct(0, u"p2"_s);
    card(0)->quantityField()->selectAll();
    typeInto(card(0)->quantityField(), u"4"_s);
    chooseProduct(1, u"d2"_s);
    // 600 is the first width that shows the grid and 599 the last that shows cards. The rows live
    // in the plan, so both views are filled from the same data and a switch loses nothing typed.
    screen->resize(600, 900);
    drainEvents();
    EXPECT_FALSE(screen->isNarrow());
    // The stack holds the widget two levels above gridHost, so that is the one to compare.
    EXPECT_EQ(screen->pages()->currentWidget(), screen->gridHost()->parentWidget()->parentWidget());
    EXPECT_TRUE(screen->cards().isEmpty());
    ASSERT_EQ(screen->table()->rowCount(), 5);
    auto *stock = qobject_cast<QLabel *>(screen->cell(0, InventoryBulkAdjustScreenV3::stock));
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(stock->text(), u"4"_s);
    EXPECT_EQ(screen->cell(0, InventoryBulkAdjustScreenV3::quantity)->findChild<QLineEdit *>()->text(), u"4"_s);
    EXPECT_EQ(qobject_cast<QLabel *>(screen->cell(1, InventoryBulkAdjustScreenV3::stock))->text(), u"8"_s);

    screen->resize(599, 1100);
    drainEvents();
    ASSERT_TRUE(screen->isNarrow());
    ASSERT_EQ(screen->cards().size(), 5);
    EXPECT_EQ(card(0)->productBox()->currentData().toString(), u"p2"_s);
    EXPECT_EQ(card(0)->quantityField()->text(), u"4"_s);
    EXPECT_EQ(card(1)->productBox()->currentData().toString(), u"d2"_s);
}

TEST_F(InventoryBulkAdjustScreenV3CardsTest, CardsAreMadeAsTheListScrolls)
{
    open();
    for (int i = 0; i < 25; ++i)
        screen->plan()._addEmptyRow();
    screen->refreshRows();
    drainEvents();
    ASSERT_EQ(screen->plan().rows.size(), 30);
    const qsizetype first = screen->cards().size();
    // Fewer cards than the 30 rows, but at least one batch: the rest wait for scrolling.
    EXPECT_LT(first, 30);
    EXPECT_GE(first, InventoryBulkAdjustScreenV3::kCardBatch);
    // Each jump to the bottom has more cards made, which moves the maximum, so it is read anew on
    // each pass. The limit of 10 ends the loop if cards stop coming, and the check below then
    // fails.
    for (int i = 0; i < 10 && screen->cards().size() < 30; ++i) {
        QScrollBar *bar = screen->cardsScroll()->verticalScrollBar();
        bar->setValue(bar->maximum());
        drainEvents();
    }
    EXPECT_EQ(screen->cards().size(), 30);
    EXPECT_EQ(card(29)->indexBadge()->text(), u"30"_s);
}

// Pictures a mix of rows: a filled-in purchase, a product whose variants have arrived but aren't
// chosen, and a decrease.
TEST_F(InventoryBulkAdjustScreenV3CardsTest, TheCardListReadsWell)
{
    open();
    chooseProduct(0, u"p1"_s);
    card(0)->quantityField()->selectAll();
    typeInto(card(0)->quantityField(), u"24"_s);
    chooseText(card(0)->supplierBox(), u"مورد الرافدين"_s);
    chooseProduct(1, u"pv"_s);
    answer(0);
    QTest::mouseClick(card(2)->decreaseButton(), Qt::LeftButton);
    chooseProduct(2, u"d2"_s);
    drainEvents();
    shot(u"bulk_cards_list"_s, screen.get());
}

} // namespace
} // namespace norvale::test
