/*
 * Tests the editor for bundles, from an empty form to stored components, prices and pictures. The
 * fixture pushes the editor onto a navigator, and its helpers start the screen's coroutines
 * detached, pump events until they settle, and then read the outcome from the local store or the
 * sync queue. The finished signal feeds closed and savedResult, which tell whether a save went
 * through. Pictures stay local until a save queues their uploads, and one test then goes online
 * and follows them to the cloud. Derived fixtures change the shop's features to reach the
 * refusals. A successful save closes the editor, so a test that goes on editing calls open()
 * again.
 */
#include "composite_screen_machine.h"

#include "../../products_from_drawer.h"
#include "core/auth_gate/sync_shop_scope.h"
#include "core/images/image_upload_processor.h"
#include "core/images/local_image_service.h"
#include "core/sync/cloud_sync_writer.h"
#include "features/products/data/product_local_records.h"
#include "features/products/data/product_picture_records.h"
#include "features/products/presentation/composites/composite_manager_screen.h"
#include "features/products/presentation/composites/composite_product_sheet.h"
#include "features/products/presentation/composites/composite_products_screen.h"
#include "features/products/presentation/composites/variant_picker_dialog.h"
#include "features/products/presentation/unified_products_screen.h"
#include "shared/features/feature_gate.h"
#include "shared/widgets/form_bottom_sheet.h"

#include "support/screen_walker.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvale::test {
namespace {

// Sends one key event per character, carrying the text under an unknown key, so Arabic letters
// work without a key code. Unlike setText(), this goes through the field's own key handling. An
// empty text sends nothing.
void type(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class CompositeManagerScreenTest : public CompositeScreenMachine {
protected:
    // Without a bundle the editor starts a new one; with a bundle it edits that one.
    CompositeManagerScreen *open(std::optional<CompositeProduct> bundle = std::nullopt)
    {
        auto *screen = new CompositeManagerScreen(container(), std::move(bundle));
        navigator->push(screen);
        // Cleared for each new editor, so a true value afterwards speaks of this screen and not of
        // an earlier one.
        closed = false;
        // The screen is also the context object, so the connection ends together with it.
        QObject::connect(screen, &CompositeManagerScreen::finished, screen, [this](bool saved) {
            closed = true;
            savedResult = saved;
        });
        settle(50);
        return screen;
    }
    void save(CompositeManagerScreen *screen)
    {
        // A successful save can delete the screen, and the guarded pointer then turns null. The
        // wait therefore ends on either sign: the screen is gone, or it is no longer busy. After a
        // save that closed the editor, the caller's pointer should not be used.
        QPointer<CompositeManagerScreen> alive(screen);
        startDetached(screen->_save(), u"test save"_s);
        waitFor([&] { return !alive || !alive->isBusy(); });
        drain(50);
    }
    // Waits until there are more pictures than before, so it suits picks that add at least one. A
    // refused file would keep it waiting until the limit, which is why the test with the GIF
    // starts _pickImages() itself.
    void pick(CompositeManagerScreen *screen, QStringList files)
    {
        picker->next = std::move(files);
        QPointer<CompositeManagerScreen> alive(screen);
        const int before = int(screen->imageUrls().size());
        startDetached(screen->_pickImages(), u"pick"_s);
        waitFor([&] { return alive && !alive->isBusy() && alive->imageUrls().size() > before; }, 10'000);
        drain(50);
    }
    // Null while the product sheet is not the top one, which lets callers wait for it to open and,
    // the other way round, to close.
    QListView *productSheetList()
    {
        QWidget *sheet = topNamed(u"compositeProductSheet"_s);
        return sheet ? sheet->findChild<QListView *>(u"compositeProductSheetList"_s) : nullptr;
    }
    // Opens the product sheet and taps the product of that name.
    void addFromSheet(CompositeManagerScreen *screen, const QString &name)
    {
        startDetached(screen->_showAddComponentDialog(), u"sheet"_s);
        QListView *list = nullptr;
        // A fatal assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(waitFor([&] { return (list = productSheetList()) != nullptr; }, 5000));
        settle(50);
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (index.data().toString() == name) {
                // The row is scrolled into view first, since visualRect() gives a point to click
                // only for a row inside the viewport.
                list->scrollTo(index);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
                // The tap is handled once the sheet has closed; the drain lets the editor take the
                // new line before the caller looks at it.
                waitFor([&] { return productSheetList() == nullptr; }, 5000);
                drain(50);
                return;
            }
        }
        ADD_FAILURE() << "not offered: " << name.toStdString();
    }
    // Keeps only the picture uploads, because the queue also carries the records of other
    // operations, which would spoil the counts.
    QStringList uploadIds()
    {
        QStringList ids;
        for (const SyncTransaction &t : queue().list().records)
            if (t.operation == SyncOperation::uploadCompositeImage)
                ids.append(t.id);
        return ids;
    }
    // Gives nothing when the id is not stored, so it is dereferenced only for bundles a test has
    // put there.
    std::optional<CompositeProduct> storedBundle(const QString &id)
    {
        for (const CompositeProduct &b : machine.run(bundles().getAll(ownerUid)))
            if (b.id == id)
                return b;
        return std::nullopt;
    }
    CompositeProduct onlyBundle()
    {
        const QList<CompositeProduct> all = machine.run(bundles().getAll(ownerUid));
        EXPECT_EQ(all.size(), 1);
        // value(0) yields a default bundle for an empty list, so after a failed count the test
        // goes on without indexing past the end.
        return all.value(0);
    }

    bool closed = false;
    // Keeps its value until the next finished signal; open() does not clear it.
    bool savedResult = false;
};

TEST_F(CompositeManagerScreenTest, ANewBundleOpensEmptyAndSavingAsksForANameThenAComponent)
{
    CompositeManagerScreen *screen = open();
    EXPECT_EQ(screen->pricingType(), CompositePricingType::SUM);
    EXPECT_TRUE(screen->isActive());
    EXPECT_TRUE(screen->showInOnlineStore());
    EXPECT_TRUE(screen->components().isEmpty());
    EXPECT_TRUE(screen->imageUrls().isEmpty());
    EXPECT_FALSE(screen->fixedPriceField()->isVisible());
    EXPECT_FALSE(screen->discountField()->isVisible());
    EXPECT_NE(screen->componentsCard()->findChild<QWidget *>(u"compositeManagerNoComponents"_s), nullptr);

    // Spaces alone count as no name.
    type(screen->nameField(), u"   "_s);
    save(screen);
    EXPECT_EQ(screen->fieldError(u"name"_s), u"مطلوب"_s);
    // The name is checked first and its error sits at the field; the message about the missing
    // component appears only once the name is accepted.
    EXPECT_TRUE(screen->shownMessages().isEmpty());
    screen->nameField()->setText(u"سلة الفطور"_s);
    save(screen);
    EXPECT_EQ(screen->fieldError(u"name"_s), QString());
    EXPECT_EQ(screen->shownMessages(), QStringList{CompositeManagerScreen::kNoComponent});
    EXPECT_FALSE(closed);
    EXPECT_TRUE(machine.run(bundles().getAll(ownerUid)).isEmpty());
}

TEST_F(CompositeManagerScreenTest, ThePriceFieldsFollowTheirRules)
{
    const Product a = seed(u"شاي"_s, 7, 1000, 600);
    // The field text is also the key for fieldError(), and an empty message marks a row that must
    // save. For the discount, 0, 100 and 150 are refused while the limits 1 and 99 pass; for the
    // fixed price, "000" is refused just as "0" is.
    const struct {
        CompositePricingType type;
        const char *typed;
        const char *field;
        QString message;
    } rows[] = {
        {CompositePricingType::DISCOUNTED, "", "discount", u"مطلوب"_s},
        {CompositePricingType::DISCOUNTED, "0", "discount", u"1-99%"_s},
        {CompositePricingType::DISCOUNTED, "100", "discount", u"1-99%"_s},
        {CompositePricingType::DISCOUNTED, "150", "discount", u"1-99%"_s},
        {CompositePricingType::DISCOUNTED, "1", "discount", QString()},
        {CompositePricingType::DISCOUNTED, "99", "discount", QString()},
        {CompositePricingType::FIXED, "", "fixed", u"مطلوب"_s},
        {CompositePricingType::FIXED, "0", "fixed", u"يجب أن يكون السعر أكبر من صفر"_s},
        {CompositePricingType::FIXED, "000", "fixed", u"يجب أن يكون السعر أكبر من صفر"_s},
        {CompositePricingType::FIXED, "1", "fixed", QString()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.field) + " '" + row.typed + "'");
        CompositeManagerScreen *screen = open();
        screen->nameField()->setText(u"باقة"_s);
        screen->setPricingType(row.type);
        QLineEdit *field = row.type == CompositePricingType::FIXED ? screen->fixedPriceField() : screen->discountField();
        EXPECT_TRUE(field->isVisible());
        type(field, QString::fromUtf8(row.typed));
        // The field keeps what was typed, even "150" or "000", so the refusal has to come from the
        // save.
        EXPECT_EQ(field->text(), QString::fromUtf8(row.typed));
        addFromSheet(screen, u"شاي"_s);
        save(screen);
        EXPECT_EQ(screen->fieldError(QString::fromUtf8(row.field)), row.message);
        EXPECT_EQ(closed, row.message.isEmpty());
        // A refused save leaves the editor open, and it is popped here so that the next row starts
        // on a fresh one. An accepted save has already closed it.
        if (!closed)
            navigator->pop();
        drain(50);
    }
    // Only what passed was stored, and the passing fixed price is above 0.
    for (const CompositeProduct &b : machine.run(bundles().getAll(ownerUid))) {
        if (b.pricingType == CompositePricingType::FIXED) {
            EXPECT_GT(b.fixedPrice.value_or(0), 0);
        }
    }
    // Three of the ten rows pass: the discounts 1 and 99 and the fixed price 1.
    EXPECT_EQ(machine.run(bundles().getAll(ownerUid)).size(), 3);
}

TEST_F(CompositeManagerScreenTest, AnEditKeepsWhatTheEditorDoesNotShowAndSavesTheStoredDiscountUntouched)
{
    const Product a = seed(u"شاي"_s, 7, 1000, 600);
    CompositeProduct b = seedBundle(u"مخفضة"_s, CompositePricingType::DISCOUNTED, {line(a, 2)}, std::nullopt, 10);
    // From here to the linked product id, the bundle gets values the editor has no field for. They
    // must come through the save unchanged.
    b.stockMode = CompositeStockMode::MANUAL;
    b.manualStock = 12;
    b.imageUrl = u"https://cdn.example/cover.jpg"_s;
    b.category = u"هدايا"_s;
    b.productId = u"linked-product"_s;
    ASSERT_TRUE(machine.run(bundles().update(b, ownerUid)));
    // Read back from the store, so that the later comparison, createdAt included, is with what was
    // really stored.
    b = *storedBundle(b.id);
    CompositeManagerScreen *screen = open(b);
    EXPECT_EQ(screen->discountField()->text(), u"10"_s);
    EXPECT_EQ(screen->pricingType(), CompositePricingType::DISCOUNTED);
    screen->changeQuantity(0, 1);
    save(screen);
    ASSERT_TRUE(closed) << screen->shownMessages().join(u" | "_s).toStdString();
    const CompositeProduct saved = *storedBundle(b.id);
    EXPECT_EQ(saved.discountPercentage, 10);
    EXPECT_EQ(saved.fixedPrice, std::nullopt);
    EXPECT_EQ(saved.stockMode, CompositeStockMode::MANUAL);
    EXPECT_EQ(saved.manualStock, 12);
    EXPECT_EQ(saved.imageUrl, b.imageUrl);
    EXPECT_EQ(saved.category, b.category);
    EXPECT_EQ(saved.productId, u"linked-product"_s);
    EXPECT_EQ(saved.createdAt, b.createdAt);
    ASSERT_EQ(saved.components.size(), 1);
    EXPECT_EQ(saved.components[0].quantity, 3);
    EXPECT_EQ(toast(), CompositeManagerScreen::kUpdated);
}

TEST_F(CompositeManagerScreenTest, ASumStoresNeitherPriceEvenWhenOneWasTyped)
{
    const Product a = seed(u"شاي"_s, 7, 1000, 600);
    CompositeManagerScreen *screen = open();
    screen->nameField()->setText(u"مجموع"_s);
    // Both prices are typed before returning to SUM. The texts remain in their hidden fields, so
    // the save has to go by the chosen type and not by what the fields hold.
    screen->setPricingType(CompositePricingType::FIXED);
    type(screen->fixedPriceField(), u"5000"_s);
    screen->setPricingType(CompositePricingType::DISCOUNTED);
    type(screen->discountField(), u"20"_s);
    screen->setPricingType(CompositePricingType::SUM);
    EXPECT_EQ(screen->fixedPriceField()->text(), u"5000"_s) << "switching keeps the texts";
    addFromSheet(screen, u"شاي"_s);
    save(screen);
    ASSERT_TRUE(closed);
    const CompositeProduct saved = onlyBundle();
    EXPECT_EQ(saved.pricingType, CompositePricingType::SUM);
    EXPECT_EQ(saved.fixedPrice, std::nullopt);
    EXPECT_EQ(saved.discountPercentage, std::nullopt);
    EXPECT_EQ(saved.stockMode, CompositeStockMode::AUTO);
    EXPECT_EQ(saved.manualStock, std::nullopt);
    // The editor was opened without a bundle, so this id was given during the save.
    EXPECT_FALSE(saved.productId.isEmpty());
    EXPECT_EQ(toast(), CompositeManagerScreen::kCreated);
}

// Four products cover the ways a cost can be missing: a known 600, none, 0, and a variant without
// a cost whose product has 18000. The stored line keeps the cost only in the first case; the
// others stay empty, and the tile and the cost of goods follow the product's current cost instead.
TEST_F(CompositeManagerScreenTest, LinesTakeTheirCostOrNoneAndAProductWithAVariantInIsOfferedNoMore)
{
    const Product tea = seed(u"شاي"_s, 7, 1000, 600);
    const Product salt = seed(u"ملح"_s, 7, 250, std::nullopt);
    const Product zero = seed(u"كيس"_s, 7, 100, 0);
    const Product shirt = seed(u"قميص"_s, 0, 30000, 18000, true);
    seedVariant(shirt, u"صغير"_s, 3, 15000);
    const ProductVariant large = seedVariant(shirt, u"كبير"_s, 5);
    CompositeManagerScreen *screen = open();
    screen->nameField()->setText(u"باقة"_s);
    for (const QString &name : {u"شاي"_s, u"ملح"_s, u"كيس"_s})
        addFromSheet(screen, name);
    // Goes straight to the selection step, which for a product with variants opens the picker
    // before a line is added.
    startDetached(screen->_handleProductSelection(shirt), u"shirt"_s);
    VariantPickerDialog *picker = nullptr;
    ASSERT_TRUE(waitFor([&] { return (picker = openTop<VariantPickerDialog>()) != nullptr; }, 5000));
    ASSERT_EQ(picker->available().size(), 2);
    // The order of the variants is not assumed: with two on offer, the large one is at 0 or else
    // at 1.
    picker->choose(picker->available()[0].id == large.id ? 0 : 1);
    ASSERT_TRUE(waitFor([&] { return screen->components().size() == 4; }, 5000));

    const QList<CompositeComponent> &lines = screen->components();
    EXPECT_EQ(lines[0].costPriceInPrimaryCurrency, 600);
    EXPECT_EQ(lines[1].costPriceInPrimaryCurrency, std::nullopt) << "an unknown cost is not stored as 0";
    EXPECT_EQ(lines[2].costPriceInPrimaryCurrency, std::nullopt) << "a cost of 0 is unknown";
    EXPECT_EQ(lines[3].costPriceInPrimaryCurrency, std::nullopt) << "the variant has none, the product's is not taken";
    EXPECT_EQ(lines[3].componentName, u"قميص - كبير"_s);
    EXPECT_EQ(lines[3].variantId, large.id);
    EXPECT_EQ(lines[3].componentProductId, *shirt.id);
    QStringList costs;
    for (QLabel *l : screen->componentsCard()->findChildren<QLabel *>(u"compositeManagerLineCost"_s))
        costs.append(l->text());
    EXPECT_EQ(costs.value(0), u"الكلفة: 600 × 1 = 600 د.ع"_s);
    EXPECT_EQ(costs.value(3), u"الكلفة: 18000 × 1 = 18000 د.ع"_s) << "an unknown line cost follows the product's";
    QStringList names;
    for (QLabel *l : screen->componentsCard()->findChildren<QLabel *>(u"compositeManagerLineName"_s))
        names.append(l->text());
    EXPECT_EQ(names.value(3), u"قميص"_s) << "the tile shows the product's current name";
    // One variant in the bundle takes the whole product off the offer, though its other variant is
    // still unused.
    for (const Product &offered : screen->candidates())
        EXPECT_NE(offered.id, shirt.id);
    // All four products are now in, so there is nothing to offer and a message appears in place of
    // the sheet.
    startDetached(screen->_showAddComponentDialog(), u"sheet"_s);
    drain(100);
    EXPECT_EQ(productSheetList(), nullptr);
    EXPECT_EQ(screen->shownMessages().last(), CompositeManagerScreen::kAllIn);

    save(screen);
    ASSERT_TRUE(closed);
    const CompositeProduct saved = onlyBundle();
    EXPECT_EQ(saved.components, lines);
    // Each line has quantity 1, and the three without a stored cost take theirs from the map: 600
    // + 90 + 40 + 18000 = 18730.
    EXPECT_EQ(saved.calculateCOGS({{*tea.id, 600}, {*salt.id, 90}, {*zero.id, 40}, {*shirt.id, 18000}}),
              600 + 90 + 40 + 18000);
}

TEST_F(CompositeManagerScreenTest, QuantitiesStayAtOneOrMoreAndDeleteRemovesTheLine)
{
    seed(u"شاي"_s, 7, 1000, 600);
    seed(u"سكر"_s, 7, 500, 200);
    CompositeManagerScreen *screen = open();
    addFromSheet(screen, u"شاي"_s);
    addFromSheet(screen, u"سكر"_s);
    // The buttons are looked up afresh at each call, so a pointer is not kept from before a click
    // that may rebuild the lines.
    auto minus = [&] { return screen->componentsCard()->findChildren<QToolButton *>(u"compositeManagerMinus"_s).value(0); };
    auto plus = [&] { return screen->componentsCard()->findChildren<QToolButton *>(u"compositeManagerPlus"_s).value(0); };
    ASSERT_NE(minus(), nullptr);
    EXPECT_FALSE(minus()->isEnabled());
    // The quantity starts at 1, so 30 clicks give 31, and one step back gives 30.
    for (int i = 0; i < 30; ++i)
        QTest::mouseClick(plus(), Qt::LeftButton);
    EXPECT_EQ(screen->components()[0].quantity, 31);
    EXPECT_TRUE(minus()->isEnabled());
    QTest::mouseClick(minus(), Qt::LeftButton);
    EXPECT_EQ(screen->components()[0].quantity, 30);
    // Calls the method directly, past the disabled button, so the lower limit of 1 has to hold in
    // changeQuantity() as well.
    screen->changeQuantity(1, -1);
    EXPECT_EQ(screen->components()[1].quantity, 1);
    // The first remove button belongs to the tea, which leaves the sugar to move up to index 0.
    QTest::mouseClick(screen->componentsCard()->findChildren<QToolButton *>(u"compositeManagerRemoveLine"_s).value(0),
                      Qt::LeftButton);
    ASSERT_EQ(screen->components().size(), 1);
    EXPECT_EQ(screen->components()[0].componentName, u"سكر"_s);
}

TEST_F(CompositeManagerScreenTest, TheProductSheetFiltersAsTypedAndTellsWhyNothingIsAdded)
{
    CompositeManagerScreen *screen = open();
    // With no product stored, the editor answers with a message and opens no sheet.
    startDetached(screen->_showAddComponentDialog(), u"sheet"_s);
    drain(100);
    EXPECT_EQ(screen->shownMessages().value(0), CompositeManagerScreen::kNoProducts);

    seed(u"Green Tea"_s, 7, 1000, 600);
    seed(u"شاي أحمر"_s, 7, 1000, 600);
    // Marked as having variants, but none is seeded for it; the last step of this test relies on
    // that.
    const Product plain = seed(u"قميص بلا أنواع"_s, 0, 20000, 9000, true);
    // The open editor picks up products stored after it was shown, and the sheet is opened only
    // once all three have arrived.
    ASSERT_TRUE(waitFor([&] { return screen->candidates().size() == 3; }, 5000));
    startDetached(screen->_showAddComponentDialog(), u"sheet"_s);
    QListView *list = nullptr;
    ASSERT_TRUE(waitFor([&] { return (list = productSheetList()) != nullptr; }, 5000));
    auto *sheet = static_cast<FormBottomSheet *>(topNamed(u"compositeProductSheet"_s));
    ASSERT_TRUE(sheet->dragHeights().has_value());
    // The sheet opens at 0.7 and can be dragged between 0.5 and 0.9.
    EXPECT_DOUBLE_EQ(sheet->dragHeights()->initial, 0.7);
    EXPECT_DOUBLE_EQ(sheet->dragHeights()->minimum, 0.5);
    EXPECT_DOUBLE_EQ(sheet->dragHeights()->maximum, 0.9);
    EXPECT_EQ(list->model()->rowCount(), 3);
    EXPECT_EQ(list->model()->index(0, 0).data(CompositeProductSheetModel::SubtitleRole).toString(),
              u"الكلفة: 9000 • البيع: 20000 د.ع"_s);
    auto *search = sheet->findChild<QLineEdit *>(u"compositeProductSheetSearch"_s);
    // The search ignores case and matches inside the name, so "TEA" finds "Green Tea"; clearing
    // the field brings the three rows back.
    type(search, u"TEA"_s);
    EXPECT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), u"Green Tea"_s);
    search->clear();
    EXPECT_EQ(list->model()->rowCount(), 3);
    settle(50);
    shoot(u"product_sheet"_s, sheet);
    // The sample's Latin product name is the shop's data, not the sheet's text.
    ScreenWalker::Options data;
    data.allowedTokens += {u"Green"_s, u"Tea"_s};
    for (const ScreenFault &fault : ScreenWalker(data).walk(sheet, u"composite_product_sheet"_s))
        ADD_FAILURE() << fault.describe().toStdString();
    sheet->reject();
    drain(50);

    // A product with variants but none recorded.
    startDetached(screen->_handleProductSelection(plain), u"plain"_s);
    // The first message came from the empty shop above, so this one is the second.
    ASSERT_TRUE(waitFor([&] { return screen->shownMessages().size() == 2; }, 5000));
    EXPECT_EQ(screen->shownMessages().last(), u"المنتج \"قميص بلا أنواع\" ما عنده أنواع — ضيف الأنواع أول"_s);
    EXPECT_TRUE(screen->components().isEmpty());
}

class CompositeManagerScreenNoVariantsTest : public CompositeManagerScreenTest {
protected:
    // Bundles are on, so the editor opens, but variants are not listed, so a product with variants
    // cannot be added.
    QVariantMap shopFeatures() const override { return {{u"compositeProducts"_s, true}}; }
};

TEST_F(CompositeManagerScreenNoVariantsTest, AProductWithVariantsIsRefusedWhileTheShopHasNoVariantsAndAPlainOneIsAdded)
{
    const Product shirt = seed(u"قميص"_s, 0, 30000, 18000, true);
    seedVariant(shirt, u"كبير"_s, 5);
    seed(u"شاي"_s, 7, 1000, 600);
    CompositeManagerScreen *screen = open();
    startDetached(screen->_handleProductSelection(shirt), u"shirt"_s);
    // Nothing is expected to open, so there is no condition to wait for; events simply run for a
    // while before the check.
    drain(100);
    EXPECT_EQ(screen->shownMessages(), QStringList{CompositeManagerScreen::kVariantsOff});
    EXPECT_EQ(openTop<VariantPickerDialog>(), nullptr);
    addFromSheet(screen, u"شاي"_s);
    EXPECT_EQ(screen->components().size(), 1);
}

TEST_F(CompositeManagerScreenTest, AFailedSaveKeepsEverythingOnTheScreen)
{
    seed(u"شاي"_s, 7, 1000, 600);
    // The failure is switched on for the first save and off again for the second. The same screen
    // then saves without anything being entered again, which shows that the name and the line were
    // kept.
    controller->failAdd = true;
    CompositeManagerScreen *screen = open();
    screen->nameField()->setText(u"باقة"_s);
    addFromSheet(screen, u"شاي"_s);
    save(screen);
    EXPECT_FALSE(closed);
    EXPECT_EQ(screen->shownMessages().last(), CompositeManagerScreen::kFailed);
    EXPECT_EQ(screen->nameField()->text(), u"باقة"_s);
    EXPECT_EQ(screen->components().size(), 1);
    EXPECT_TRUE(screen->saveButton()->isVisible());
    controller->failAdd = false;
    save(screen);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(savedResult);
}

TEST_F(CompositeManagerScreenTest, AnUnsavedBundleQueuesNoPictureAndARemovedOneNeverGoesUp)
{
    CompositeManagerScreen *left = open();
    pick(left, {picture(u"one.jpg"_s), picture(u"two.png"_s)});
    ASSERT_EQ(left->imageUrls().size(), 2);
    // An unsaved bundle already has an id that stays the same, and its pictures are filed under
    // it, so the references need no change when the bundle is saved.
    const QString stable = left->_getOrCreateStableId();
    for (const QString &ref : left->imageUrls()) {
        EXPECT_TRUE(ref.startsWith(u"local://"_s + ownerUid + u"/composites/"_s + stable + u"/"_s)) << ref.toStdString();
        // The reference must lead to a real local file, not just have the right form.
        EXPECT_TRUE(container().read(localImageServiceProvider)->getLocalImageFile(ref).has_value());
    }
    EXPECT_TRUE(uploadIds().isEmpty()) << "picked pictures wait for the save";
    navigator->pop();
    drain(50);
    EXPECT_TRUE(uploadIds().isEmpty()) << "a bundle left unsaved queues nothing";

    picker->next = {picture(u"bad.gif"_s)};
    CompositeManagerScreen *screen = open();
    // The file type is refused, so no picture is added and the message is the only sign.
    startDetached(screen->_pickImages(), u"pick"_s);
    drain(100);
    EXPECT_TRUE(screen->imageUrls().isEmpty());
    EXPECT_EQ(screen->shownMessages().value(0), u"نوع الملف غير مدعوم، يرجى اختيار صورة JPG أو PNG"_s);
}

// Pictures of a new bundle end to end: picked offline, one removed, saved twice, then sent.
class CompositeManagerScreenPicturesTest : public CompositeManagerScreenTest {};

TEST_F(CompositeManagerScreenPicturesTest, TheSavedBundlesPicturesGoUpOnceAndTheRemovedOneNever)
{
    seed(u"شاي"_s, 7, 1000, 600);
    CompositeManagerScreen *screen = open();
    screen->nameField()->setText(u"سلة بالصور"_s);
    addFromSheet(screen, u"شاي"_s);
    pick(screen, {picture(u"a.jpg"_s, Qt::red), picture(u"b.jpg"_s, Qt::green), picture(u"c.jpg"_s, Qt::blue)});
    ASSERT_EQ(screen->imageUrls().size(), 3);
    // Index 1 is b.jpg, so a.jpg and c.jpg remain. Its reference is kept for the checks on the
    // queue and the cloud further down.
    const QString removed = screen->imageUrls()[1];
    screen->removeImage(1);
    save(screen);
    ASSERT_TRUE(closed);
    const CompositeProduct made = onlyBundle();
    ASSERT_EQ(made.imageUrls.size(), 2);
    EXPECT_FALSE(made.imageUrls.contains(removed));
    QStringList ids = uploadIds();
    EXPECT_EQ(ids.size(), 2) << ids.join(u", "_s).toStdString();
    // The queue id is worked out from the bundle's id and the picture's reference. That is why a
    // second save meets the same ids and leaves the count at two.
    for (const QString &ref : made.imageUrls)
        EXPECT_TRUE(ids.contains(CompositeManagerScreen::uploadQueueId(made.id, ref))) << ref.toStdString();

    // A second save before the sync adds none.
    screen = open(made);
    // A real change, so the second save has something to send; the cloud document is checked for
    // it near the end.
    screen->setActive(false);
    save(screen);
    ASSERT_TRUE(closed);
    ids = uploadIds();
    EXPECT_EQ(ids.size(), 2) << ids.join(u", "_s).toStdString();

    // Online: each kept picture goes up once and lands in the cloud's imageUrls.
    machine.setOnline(true);
    auto &service = *container().read(syncServiceProvider);
    ProductPictureRecords pictures(*machine.local);
    ImageUploadProcessor uploads(machine.client->database(), machine.client->fileStore(),
                                 *container().read(localImageServiceProvider), *machine.local, pictures, clock);
    CloudSyncWriter &writer = container().read(syncComponentsProvider)->writer();
    writer.setUploadHandler(&uploads);
    // The writer holds only a pointer to the local processor. Declared after it, the guard runs
    // before the processor is destroyed and takes the pointer back.
    const auto unhook = qScopeGuard([&] { writer.setUploadHandler(nullptr); });
    followSignedInShop(service, *shop);
    // One sync may not finish everything, so it is repeated until the queue is empty or the time
    // limit is reached.
    waitFor([&] {
        machine.run(service.syncNow());
        return queue().list().records.isEmpty();
    }, 20'000);
    // Whatever is left is listed with its operation, id and last failure reason, so a failed run
    // tells what got stuck and why.
    QStringList left;
    for (const SyncTransaction &t : queue().list().records)
        left.append(t.operationName + u' ' + t.id + u' ' + t.data.value(sync_keys::lastFailureReason).toString());
    ASSERT_TRUE(left.isEmpty()) << left.join(u", "_s).toStdString();
    // Qualified because the plain name finds the helper that polls a condition, while this one
    // waits for a task and returns its result.
    const QVariantMap doc = *norvale::waitFor(cloud.trustedDatabase().get(
                                                  CloudPath::fromSegments({u"shops"_s, ownerUid, u"composite_products"_s, made.id})))
                                 .data();
    QStringList addresses;
    for (const QVariant &entry : doc.value(u"imageUrls"_s).toList())
        addresses.append(entry.toString());
    ASSERT_EQ(addresses.size(), 2) << addresses.join(u", "_s).toStdString();
    EXPECT_NE(addresses[0], addresses[1]);
    // The local references must have been replaced by web addresses, and neither may contain the
    // removed picture's file name, which is the part after the last slash.
    for (const QString &address : addresses) {
        EXPECT_TRUE(address.startsWith(u"http"_s)) << address.toStdString();
        EXPECT_FALSE(address.contains(removed.section(u'/', -1))) << address.toStdString();
    }
    EXPECT_FALSE(doc.value(u"isActive"_s).toBool());
    // Starts as true and turns false only when asking for the object's metadata throws, so a
    // picture that did go up would fail the test.
    bool removedStored = true;
    try {
        machine.run(machine.client->fileStore().getMetadata(ImageUploadProcessor::objectPath(
            ImageUploadProcessor::Target::Composite, ownerUid, made.id, removed.section(u'/', -1))));
    } catch (const std::exception &) {
        removedStored = false;
    }
    EXPECT_FALSE(removedStored) << "the removed picture was uploaded";
}

TEST_F(CompositeManagerScreenTest, ARemovedPictureOfASavedBundleIsTakenOffTheQueueAtTheNextSave)
{
    seed(u"شاي"_s, 7, 1000, 600);
    CompositeManagerScreen *screen = open();
    screen->nameField()->setText(u"سلة"_s);
    addFromSheet(screen, u"شاي"_s);
    pick(screen, {picture(u"a.jpg"_s), picture(u"b.jpg"_s)});
    save(screen);
    ASSERT_TRUE(closed);
    const CompositeProduct made = onlyBundle();
    ASSERT_EQ(uploadIds().size(), 2);
    // The shop has not been online, so both uploads are still queued when the bundle is opened
    // again. Removing the first picture and saving must leave just the upload of the second.
    screen = open(made);
    screen->removeImage(0);
    save(screen);
    ASSERT_TRUE(closed);
    EXPECT_EQ(uploadIds(), QStringList{CompositeManagerScreen::uploadQueueId(made.id, made.imageUrls[1])});
}

class CompositeManagerScreenGateTest : public CompositeManagerScreenTest {
protected:
    // No feature is on, so the gate shows its fallback in place of the editor.
    QVariantMap shopFeatures() const override { return {}; }
};

TEST_F(CompositeManagerScreenGateTest, AShopWithoutTheFeatureSeesTheGatePage)
{
    CompositeManagerScreen *screen = open();
    EXPECT_EQ(screen->gate()->showing(), FeatureGate::Showing::fallback);
    EXPECT_FALSE(screen->saveButton()->isVisible());
    bool seen = false;
    for (QLabel *l : screen->findChildren<QLabel *>())
        seen = seen || (l->isVisible() && l->text() == u"هذه الميزة غير مفعّلة لمتجرك"_s);
    EXPECT_TRUE(seen);
    shoot(u"editor_gate_page"_s);
}

TEST_F(CompositeManagerScreenTest, Screenshots)
{
    const Product tea = seed(u"شاي محمود"_s, 70, 1000, 600);
    seed(u"سكر أبيض"_s, 50, 500, 200);
    CompositeProduct b = seedBundle(u"سلة الفطور"_s, CompositePricingType::SUM, {line(tea, 2)});
    CompositeManagerScreen *screen = open(b);
    addFromSheet(screen, u"سكر أبيض"_s);
    pick(screen, {picture(u"a.jpg"_s, Qt::red), picture(u"b.jpg"_s, Qt::darkGreen)});
    settle(100);
    shoot(u"editor_sum"_s);
    // Runs with the default options, with no extra tokens allowed; the sample names are in Arabic.
    const ScreenWalker walker;
    for (const ScreenFault &fault : walker.walk(navigator.get(), u"composite_editor@wide"_s))
        ADD_FAILURE() << fault.describe().toStdString();
    // The same editor is switched through the other two price types, so each shot shows the field
    // belonging to its type with the same lines and pictures.
    screen->setPricingType(CompositePricingType::FIXED);
    screen->fixedPriceField()->setText(u"15000"_s);
    settle(50);
    shoot(u"editor_fixed"_s);
    screen->setPricingType(CompositePricingType::DISCOUNTED);
    screen->discountField()->setText(u"10"_s);
    settle(50);
    shoot(u"editor_discounted"_s);
}

// The whole way a person goes: the drawer's "المنتجات", the list's "المزيد" menu, its bundles
// entry, "باقة جديدة", then a save.
TEST_F(CompositeManagerScreenTest, TheDrawersProductListOpensTheBundlesAndANewBundleIsSaved)
{
    seed(u"شاي"_s, 7, 1000, 600);
    // This window is separate from the fixture's navigator, so the pages are asked for through
    // topPage() on it.
    auto window = std::make_unique<Navigator>();
    window->setLayoutDirection(Qt::RightToLeft);
    // Narrow enough for the bar to fold its entries into the menu.
    window->resize(900, 900);
    ProductsFromDrawer fromDrawer;
    UnifiedProductsScreen *list = fromDrawer.open({&container(), &machine.client->fileStore(), ownerAccess(), u"store.norvale.iq"_s},
                                                  window.get(), [&](UnifiedProductsScreen *built) { window->setRoot(built); });
    ASSERT_NE(list, nullptr);
    window->show();
    settle(200);
    // Below the desktop width the bar's entries sit behind "المزيد" (its menu pops up modally,
    // so the entry is triggered as the menu's click would).
    ASSERT_NE(list->moreButton(), nullptr);
    EXPECT_EQ(list->moreButton()->toolTip(), u"المزيد"_s);
    QAction *bundlesEntry = nullptr;
    for (QAction *a : list->moreMenu()->actions())
        if (a->text() == u"المنتجات المركبة (الباقات)"_s)
            bundlesEntry = a;
    ASSERT_NE(bundlesEntry, nullptr);
    bundlesEntry->trigger();
    drain(50);
    // The cast gives null for a different page, so this also checks that the menu entry led to the
    // bundles.
    auto *bundlesScreen = qobject_cast<CompositeProductsScreen *>(window->topPage());
    ASSERT_NE(bundlesScreen, nullptr);
    settle(100);
    QTest::mouseClick(bundlesScreen->newButton(), Qt::LeftButton);
    auto *editor = qobject_cast<CompositeManagerScreen *>(window->topPage());
    ASSERT_NE(editor, nullptr);
    type(editor->nameField(), u"باقة الدرج"_s);
    startDetached(editor->_showAddComponentDialog(), u"sheet"_s);
    QListView *sheetList = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheetList = productSheetList()) != nullptr; }, 5000));
    settle(50);
    // One product is stored, so the first row is the tea.
    QTest::mouseClick(sheetList->viewport(), Qt::LeftButton, {}, sheetList->visualRect(sheetList->model()->index(0, 0)).center());
    ASSERT_TRUE(waitFor([&] { return editor->components().size() == 1; }, 5000));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    // The save returns to the very page that opened the editor, not a new one. From here on the
    // editor pointer is not used.
    ASSERT_TRUE(waitFor([&] { return window->topPage() == bundlesScreen; }, 5000));
    // The list shows the new bundle by itself, without being opened again.
    ASSERT_TRUE(waitFor([&] { return bundlesScreen->cards().size() == 1; }, 5000));
    EXPECT_EQ(onlyBundle().name, u"باقة الدرج"_s);
    // The window and its pages go before the object that built the product list, and draining then
    // runs the events they left behind while the fixture still stands.
    window.reset();
    fromDrawer.reset();
    drainEvents();
}

} // namespace
} // namespace norvale::test
