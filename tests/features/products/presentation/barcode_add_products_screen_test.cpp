/*
 * Drives the barcode screen through a scan, the editing of drafts and a batch save, with fakes in
 * place of the look-up and the storage. The fixture's make() wires those fakes to the fixture's
 * own maps, flags and counters, so a test steers the screen by filling them and afterwards reads
 * what was sent. Screen work runs as detached coroutines, which is why events are drained before
 * results are checked. Texts are compared in Arabic, under a right-to-left layout that TearDown
 * turns back.
 */
#include "features/products/presentation/barcode_add_products_screen.h"

#include "../../../shared/widgets/kit_test_theme.h"

#include "core/base/async.h"
#include "shared/features/access_sources.h"
#include "shared/widgets/kit_message_dialog.h"
#include "support/screen_walker.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

QString screenshots()
{
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir;
}

class BarcodeAddProductsScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { installKitTheme(); }
    void SetUp() override { QApplication::setLayoutDirection(Qt::RightToLeft); }
    void TearDown() override
    {
        // The screen goes first because its services point into this fixture. The drain then lets
        // events still queued run before the layout direction is turned back.
        screen.reset();
        drainEvents();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // Builds a fresh screen. The defaults, no employee record and the shop's own account, are
    // allowed to add products. The three sources are set before the screen exists, so it opens on
    // the wanted access state.
    void make(EmployeeState employee = EmployeeState::noRecord(), std::optional<QString> account = u"owner-1"_s)
    {
        shopSource.setShopState(ShopState::of(ShopAccess{u"shop-1"_s, u"owner-1"_s, {}}));
        employees.setEmployeeState(std::move(employee));
        accounts.setAccountId(std::move(account));
        BarcodeAddProductsServices s;
        s.shop = &shopSource;
        s.employee = &employees;
        s.account = &accounts;
        s.clock = &clock;
        // The shop's own products win over the public records, and a code in neither comes back as
        // not found. The maps and the flag are read at call time, so a test may change them after
        // make(). The barcode is taken by value so that it lives as long as the coroutine.
        s.lookupByBarcode = [this](QString barcode, QString) -> QCoro::Task<ProductLookupResult> {
            if (lookupFails)
                throw std::runtime_error("the look-up broke");
            if (const auto it = local.find(barcode); it != local.end())
                co_return ProductLookupResult::foundLocal(*it);
            if (const auto it = global.find(barcode); it != global.end())
                co_return ProductLookupResult::foundGlobal(*it);
            co_return ProductLookupResult::notFound(barcode);
        };
        // Gives one result per draft in the order sent, which is how a result is tied to its
        // draft. A name starting with the marker word fails to save, and a code already created in
        // this batch is a duplicate. Drafts without a barcode share the empty code, so the second
        // of them would be a duplicate too.
        s.addOrUpdateMany = [this](QList<ProductDraft> list, QString) -> QCoro::Task<QList<ProductEntryResult>> {
            ++batches;
            sent = list;
            QList<ProductEntryResult> results;
            QSet<QString> codes;
            for (const ProductDraft &d : list) {
                if (d.name.startsWith(u"معطوب"_s)) {
                    results.append(ProductEntryResult::kSaveFailed);
                } else if (codes.contains(d.barcode.value_or(QString()))) {
                    results.append(ProductEntryResult::kDuplicateBarcode);
                } else {
                    codes.insert(d.barcode.value_or(QString()));
                    Product p;
                    p.id = u"id-"_s + d.name;
                    p.name = d.name;
                    p.barcode = d.barcode;
                    results.append(ProductEntryResult::created(p));
                }
            }
            co_return results;
        };
        screen = std::make_unique<BarcodeAddProductsScreen>(std::move(s));
        screen->resize(1100, 760);
        screen->show();
        drainEvents();
    }

    // Starts the look-up as a scan would and drains events, so the new draft or dialog can be
    // checked right after the call.
    void scan(const QString &code)
    {
        startDetached(screen->_lookupAndAddProduct(code), u"scan"_s);
        drainEvents();
    }

    // Fills what a save needs.
    void complete(int index, double cost = 1000, double retail = 1500, int stock = 3)
    {
        // The name is left alone, so a draft without one is still incomplete after this.
        screen->editDraft(index, [&](ScannedProductDraft &d) {
            d.cost = cost;
            d.retailPrice = retail;
            d.stock = stock;
        });
    }

    // The label is part of the input's object name, so it must match the card's text exactly, star
    // included. The card index must be that of an existing card.
    QLineEdit *field(int card, const QString &label) const
    {
        return screen->cards().value(card)->findChild<QLineEdit *>(u"barcodeField_"_s + label);
    }

    void shot(const QString &name, QWidget *what)
    {
        drainEvents();
        what->grab().save(screenshots() + u"/"_s + name + u".png"_s);
    }

    void walk(QWidget *what, const QString &name)
    {
        ScreenWalker::Options options;
        // Adds two Latin words that the Arabic screen shows on purpose to the walker's allowed
        // tokens.
        options.allowedTokens += {u"IQD"_s, u"VIP"_s};
        // Faults are added as non-fatal failures, so one walk reports every fault it found.
        for (const ScreenFault &fault : ScreenWalker(options).walk(what, name))
            ADD_FAILURE() << fault.describe().toStdString();
    }

    // The screen is declared last so that it is destroyed before the sources and the clock it
    // holds pointers to.
    FakeClock clock;
    ManualShopSource shopSource;
    ManualEmployeeSource employees;
    ManualAccountSource accounts;
    QHash<QString, Product> local;
    QHash<QString, GlobalProduct> global;
    bool lookupFails = false;
    // Counts calls to the storage. Zero after a save means that the screen stopped it before
    // anything was sent.
    int batches = 0;
    QList<ProductDraft> sent;
    std::unique_ptr<BarcodeAddProductsScreen> screen;
};

TEST_F(BarcodeAddProductsScreenTest, WhoMayAddProducts)
{
    struct Case {
        const char *what;
        EmployeeState employee;
        std::optional<QString> account;
        AccessDecision decision;
    };
    // make() sets up shop-1 with owner-1 as its account, so "e1" stands for somebody else, who
    // needs a record with a fitting role.
    const QList<Case> cases = {
        {"the shop's own account without a record", EmployeeState::noRecord(), u"owner-1"_s, AccessDecision::allow},
        {"an owner", EmployeeState::withRole(u"Owner"_s, u"shop-1"_s), u"owner-1"_s, AccessDecision::allow},
        {"a manager", EmployeeState::withRole(u"Manager"_s, u"shop-1"_s), u"e1"_s, AccessDecision::allow},
        {"an inventory manager", EmployeeState::withRole(u"Inventory Manager"_s, u"shop-1"_s), u"e1"_s,
         AccessDecision::allow},
        {"a cashier", EmployeeState::withRole(u"Cashier"_s, u"shop-1"_s), u"e1"_s, AccessDecision::refuse},
        {"another account without a record", EmployeeState::noRecord(), u"e1"_s, AccessDecision::refuse},
        {"a record that failed to load", EmployeeState::failed(), u"e1"_s, AccessDecision::refuse},
        {"a record still loading", EmployeeState::loading(), u"e1"_s, AccessDecision::wait},
    };
    for (const auto &c : cases) {
        make(c.employee, c.account);
        EXPECT_EQ(screen->accessDecision(), c.decision) << c.what;
        // Both pages are checked in both directions, so a record still loading must show neither
        // the content nor the refusal.
        EXPECT_EQ(screen->currentPage() == screen->contentPage(), c.decision == AccessDecision::allow) << c.what;
        EXPECT_EQ(screen->currentPage() == screen->refusedPage(), c.decision == AccessDecision::refuse) << c.what;
        if (c.decision == AccessDecision::refuse && screen->refusedPage()) {
            walk(screen.get(), u"barcode refused"_s);
            shot(u"barcode_refused"_s, screen.get());
        }
    }
}

TEST_F(BarcodeAddProductsScreenTest, StartsEmpty)
{
    make();
    EXPECT_TRUE(screen->emptyState()->isVisible());
    EXPECT_FALSE(screen->saveButton()->isVisible());
    EXPECT_FALSE(screen->counterChip()->isVisible());
    walk(screen.get(), u"barcode empty"_s);
    shot(u"barcode_empty"_s, screen.get());
}

TEST_F(BarcodeAddProductsScreenTest, ACodeTheShopHasShowsItsProductAndAddsNothing)
{
    Product tea;
    tea.id = u"p1"_s;
    tea.name = u"شاي محمود"_s;
    local.insert(u"6291234567890"_s, tea);
    make();
    scan(u"6291234567890"_s);
    KitMessageDialog *dialog = screen->openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"منتج موجود"_s);
    EXPECT_EQ(dialog->text(), u"المنتج \"شاي محمود\" موجود بالفعل في قاعدة البيانات.\n\nلا يمكن إضافة منتجات مكررة."_s);
    shot(u"barcode_duplicate_dialog"_s, dialog);
    EXPECT_TRUE(screen->drafts().isEmpty());
    // The dialog has not been closed at this point, so an open dialog does not keep the look-up
    // busy.
    EXPECT_FALSE(screen->isLookingUp());
}

TEST_F(BarcodeAddProductsScreenTest, APublicRecordFillsTheCardAndANameMissingThereIsAskedFor)
{
    global.insert(u"3017620422003"_s, GlobalProduct{u"3017620422003"_s, u"Nutella"_s, u"نوتيلا"_s, u"أغذية"_s,
                                                  u"فيريرو"_s, {}, {}, u"openfoodfacts"_s});
    // This record has an English name but an empty Arabic one. The draft takes the Arabic name, so
    // it ends up without a name rather than as "Cola".
    global.insert(u"5000112637922"_s, GlobalProduct{u"5000112637922"_s, u"Cola"_s, u""_s, {}, {}, {}, {}, u"upc"_s});
    make();
    scan(u"3017620422003"_s);
    ASSERT_EQ(screen->drafts().size(), 1);
    EXPECT_EQ(screen->drafts()[0].name, u"نوتيلا"_s);
    EXPECT_EQ(screen->drafts()[0].brand, u"فيريرو"_s);
    EXPECT_EQ(screen->drafts()[0].source, u"global"_s);
    EXPECT_EQ(screen->lastMessage(), u"✅ انضاف: نوتيلا"_s);
    auto *badge = screen->cards()[0]->findChild<QLabel *>(u"barcodeCardGlobalBadge"_s);
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->isVisible());
    // This code is in neither map, so it yields a manual draft with the code in its placeholder
    // name.
    scan(u"12345"_s);
    ASSERT_EQ(screen->drafts().size(), 2);
    EXPECT_EQ(screen->drafts()[1].name, u"منتج جديد - 12345"_s);
    EXPECT_EQ(screen->drafts()[1].source, u"manual"_s);
    EXPECT_EQ(screen->lastMessage(), u"⚠️ لم يتم العثور على المنتج. املأ البيانات يدوياً"_s);
    // A manual card has no badge at all, rather than a hidden one.
    EXPECT_EQ(screen->cards()[1]->findChild<QLabel *>(u"barcodeCardGlobalBadge"_s), nullptr);
    EXPECT_EQ(screen->counterChip()->text(), u"المنتجات: 2"_s);
    walk(screen.get(), u"barcode cards"_s);
    shot(u"barcode_public_and_manual_cards"_s, screen.get());

    // An empty Arabic name is an empty name: the save calls the draft incomplete.
    scan(u"5000112637922"_s);
    EXPECT_EQ(screen->drafts()[2].name, QString());
    // Fills in the numbers on all three drafts, so the missing name of the third is the one thing
    // that can stop the save. The two complete drafts are held back with it.
    for (int i = 0; i < 3; ++i)
        complete(i);
    startDetached(screen->_saveAllProducts(), u"save"_s);
    drainEvents();
    EXPECT_EQ(screen->lastMessage(), u"⚠️ بعض المنتجات تحتاج: اسم، مخزون، تكلفة، سعر بيع"_s);
    EXPECT_EQ(batches, 0);
    // A name the form refuses is shown on its card.
    typeText(field(2, u"اسم المنتج *"_s), u"كولا $"_s);
    auto *problem = screen->cards()[2]->findChild<QLabel *>(u"barcodeCardNameProblem"_s);
    EXPECT_EQ(problem->text(), u"اسم المنتج يحتوي على أحرف غير مسموحة"_s);
    EXPECT_TRUE(problem->isVisible());
    startDetached(screen->_saveAllProducts(), u"save"_s);
    drainEvents();
    EXPECT_EQ(batches, 0);

    // An exception from the look-up must end in a message, add no draft and clear the busy flag.
    lookupFails = true;
    scan(u"999"_s);
    EXPECT_EQ(screen->lastMessage(), u"صار خطأ — حاول مرة ثانية"_s);
    EXPECT_EQ(screen->drafts().size(), 3);
    EXPECT_FALSE(screen->isLookingUp());
}

TEST_F(BarcodeAddProductsScreenTest, EachCardKeepsItsOwnDraftAfterARemoval)
{
    make();
    for (const QString &code : {u"111"_s, u"222"_s, u"333"_s})
        scan(code);
    typeText(field(0, u"التكلفة *"_s), u"١٥٠٠"_s);
    typeText(field(2, u"التكلفة *"_s), u"300"_s);
    EXPECT_EQ(screen->drafts()[0].cost, 1500.0) << "Arabic-Indic digits are digits";
    // Removing the middle card moves the third one to index 1. Its typed cost of 300 must move
    // with it, and what is typed there afterwards must reach drafts()[1] and not the draft at its
    // side.
    screen->_removeProduct(1);
    drainEvents();
    ASSERT_EQ(screen->cards().size(), 2);
    EXPECT_EQ(field(0, u"اسم المنتج *"_s)->text(), u"منتج جديد - 111"_s);
    EXPECT_EQ(field(1, u"اسم المنتج *"_s)->text(), u"منتج جديد - 333"_s);
    EXPECT_EQ(field(1, u"التكلفة *"_s)->text(), u"300"_s);
    typeText(field(1, u"البيع *"_s), u"450"_s);
    EXPECT_EQ(screen->drafts()[1].retailPrice, 450.0);
    EXPECT_EQ(screen->drafts()[0].retailPrice, std::nullopt);
}

TEST_F(BarcodeAddProductsScreenTest, WhatASaveSendsAndWhatItLeaves)
{
    make();
    scan(u"6291234567890"_s);  // EAN-13
    scan(u"012345678905"_s);   // UPC-A
    scan(u"012345678905"_s);   // the same code twice: two drafts
    complete(0);
    complete(1);
    complete(2);
    // No stock and a stock of zero differ: the empty one blocks the save here, while the 0 set
    // below goes through.
    screen->editDraft(0, [](ScannedProductDraft &d) { d.stock.reset(); });
    startDetached(screen->_saveAllProducts(), u"save"_s);
    drainEvents();
    EXPECT_EQ(screen->lastMessage(), ScannedProducts::kIncomplete) << "an empty stock saves nothing";
    EXPECT_EQ(batches, 0);

    screen->editDraft(0, [](ScannedProductDraft &d) {
        d.stock = 0;  // an item not yet in stock
        d.currency = u"USD"_s;
        d.cost = 2;
    });
    // The third draft gets its own name because it shares a code with the second, and the result
    // text tells drafts apart by name.
    screen->editDraft(2, [](ScannedProductDraft &d) { d.name = u"علبة ثانية"_s; });
    startDetached(screen->_saveAllProducts(), u"save"_s);
    drainEvents();
    ASSERT_EQ(batches, 1);
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].barcode, u"6291234567890"_s);
    EXPECT_EQ(sent[1].barcode, u"012345678905"_s);
    // A cost in dollars is not sent as the plain cost. It travels as the last purchase cost, 2.0,
    // together with its currency.
    EXPECT_EQ(sent[0].cost, std::nullopt);
    EXPECT_EQ(sent[0].lastPurchaseCurrency, u"USD"_s);
    EXPECT_EQ(sent[0].lastUnitCostInPurchaseCurrency, 2.0);
    EXPECT_EQ(sent[0].initialStock, 0);
    // Only retail was filled in, so its 1500 also serves as the wholesale and VIP price.
    EXPECT_EQ(sent[1].pricesIqd, (PriceMap{{u"retail"_s, 1500}, {u"wholesale"_s, 1500}, {u"vip"_s, 1500}}));
    KitMessageDialog *dialog = screen->openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"نتيجة الحفظ"_s);
    // Of three drafts sent, the first two are created and the third repeats the second's code: 2
    // saved, 1 skipped as a duplicate.
    EXPECT_EQ(dialog->text(),
              u"✅ انتسجّل 2 منتج. تم تجاهل 1 منتج (مكرر).\n\n• علبة ثانية: الباركود مستخدم مسبقاً"_s);
    shot(u"barcode_result_dialog"_s, dialog);
    dialog->accept();
    drainEvents();
    ASSERT_EQ(screen->drafts().size(), 1) << "only the created drafts leave";
    EXPECT_EQ(screen->drafts()[0].name, u"علبة ثانية"_s);
    EXPECT_TRUE(screen->isVisible()) << "the screen stays with the skipped draft";
}

TEST_F(BarcodeAddProductsScreenTest, AStorageFailureIsListedAndItsDraftStays)
{
    make();
    scan(u"111"_s);
    scan(u"222"_s);
    complete(0);
    complete(1);
    // This name makes the fake storage report a failed save for the second draft.
    screen->editDraft(1, [](ScannedProductDraft &d) { d.name = u"معطوب"_s; });
    startDetached(screen->_saveAllProducts(), u"save"_s);
    drainEvents();
    ASSERT_NE(screen->openDialog(), nullptr);
    // The skipped count carries no word for duplicates here, since the draft was left out by a
    // failure and not by a repeated code.
    EXPECT_EQ(screen->openDialog()->text(),
              u"✅ انتسجّل 1 منتج. تم تجاهل 1 منتج.\n\n• معطوب: صار خطأ — حاول مرة ثانية"_s);
    // The result dialog is still open, yet the created draft has already left and the saving flag
    // is down.
    ASSERT_EQ(screen->drafts().size(), 1);
    EXPECT_EQ(screen->drafts()[0].name, u"معطوب"_s);
    EXPECT_FALSE(screen->isSaving());
}

TEST_F(BarcodeAddProductsScreenTest, ClearingAllAsksFirst)
{
    make();
    scan(u"111"_s);
    scan(u"222"_s);
    screen->_clearAll();
    KitMessageDialog *dialog = screen->openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), u"هل تريد مسح جميع المنتجات (2)?"_s);
    // Refusing must leave both drafts in place.
    dialog->reject();
    drainEvents();
    EXPECT_EQ(screen->drafts().size(), 2);
    screen->_clearAll();
    // The dialog is fetched anew, as the earlier pointer belongs to the question already answered.
    screen->openDialog()->accept();
    drainEvents();
    EXPECT_TRUE(screen->drafts().isEmpty());
    EXPECT_TRUE(screen->emptyState()->isVisible());
}

} // namespace
} // namespace norvale::test
