/*
 * Checks how variant form fields become a ProductVariant, first through the pure rule functions
 * and then through the real dialog with a controller, a local store and a shared cloud. The rule
 * tests pass fixed stamps and rates, so their results can be worked out by hand. The dialog tests
 * fill in widgets, click save, wait for the asynchronous work to end and then read controller
 * state, stored variants, cost layers or cloud documents. Several of them change the stored
 * variant while a dialog is open, to show that an edit keeps the stored stock and not the copy the
 * dialog began with.
 */
#include "variant_ui_fixture.h"

#include "features/inventory/inventory_till.h"

#include "features/inventory/data/inventory_local_records.h"
#include "features/products/application/variant_form_rules.h"
#include "features/products/presentation/widgets/variant_form_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace norvale::test {
namespace {

using Rules = VariantFormRules;

TEST(VariantFormRulesTest, GeneratedSkuTagsAndRows)
{
    // The stamp is passed in, so the result is fixed: the product id in capitals, the attribute
    // value, then the last five digits of the stamp, 1765432198765 giving 98765.
    const QString sku = Rules::generateSku(u"p1x"_s, {{u"المقاس"_s, u"XL"_s}}, 1'765'432'198'765);
    EXPECT_TRUE(QRegularExpression(u"^P1X-XL-\\d{5}$"_s).match(sku).hasMatch()) << sku.toStdString();
    EXPECT_EQ(sku, u"P1X-XL-98765"_s);
    // A longer value is cut to its first three characters, here four Arabic letters down to three.
    EXPECT_EQ(Rules::generateSku(u"p1x"_s, {{u"اللون"_s, u"أحمر"_s}}, 1'765'432'198'765), u"P1X-أحم-98765"_s);
    // With no attributes the middle part falls back to VAR, and the stamp's closing zeros are
    // kept, so the suffix still has five digits.
    EXPECT_EQ(Rules::generateSku(u"p"_s, {}, 1'765'432'100'000), u"P-VAR-00000"_s);
    // The taken sku is given in small letters on purpose: it must still clash with P1X-XL-98765,
    // which moves the suffix on to 98766.
    EXPECT_EQ(Rules::generateSku(u"p1x"_s, {{u"a"_s, u"XL"_s}}, 1'765'432'198'765, {u"p1x-xl-98765"_s}),
              u"P1X-XL-98766"_s)
        << "a sku a variant holds takes a further stamp";

    // The row with an empty name is dropped, and of two rows with the same name the later one
    // wins, so three rows leave one attribute.
    EXPECT_EQ(Rules::attributesFromRows({{u"اللون"_s, u"أحمر"_s}, {u""_s, u"x"_s}, {u"اللون"_s, u"أسود"_s}}),
              (VariantAttributes{{u"اللون"_s, u"أسود"_s}}));
    // A value of spaces is neither trimmed nor dropped here. The dialog test below relies on such
    // a value being refused later, at save.
    EXPECT_EQ(Rules::attributesFromRows({{u"المقاس"_s, u"  "_s}}), (VariantAttributes{{u"المقاس"_s, u"  "_s}}));
    // The prefix is two digits taken from the shop id: none gives 00, a single 7 is padded to 07,
    // and a12b34 gives 12.
    EXPECT_EQ(Rules::barcodePrefix(u"shop"_s), u"00"_s);
    EXPECT_EQ(Rules::barcodePrefix(u"s7x"_s), u"07"_s);
    EXPECT_EQ(Rules::barcodePrefix(u"a12b34"_s), u"12"_s);
    EXPECT_EQ(Rules::readNumber(u"abc"_s), std::nullopt);
    // Arabic-Indic digits, the Arabic decimal separator and outer spaces are all accepted. Text
    // that is no number gives nullopt, not zero, so a caller can tell the two apart.
    EXPECT_EQ(Rules::readNumber(u" ١٢٫٥ "_s), std::optional<double>(12.5));
}

TEST(VariantFormRulesTest, DollarCostAlsoInDinarsAndBlankTiersTakeTheSalePrice)
{
    // The wholesale and vip prices and the barcode are left unset, so the checks below show what
    // blank fields turn into.
    Rules::Fields f;
    f.rows = {{u"المقاس"_s, u"M"_s}};
    f.cost = u"12.5"_s;
    f.costCurrency = u"USD"_s;
    f.price = u"25000"_s;
    f.stock = u"4"_s;
    const ProductVariant v = Rules::newVariant(f, u"p"_s, u"s"_s, 1480, 1'765'432'198'765, {});
    // 12.5 dollars at 1480 is 18500 dinars. The dollar amount and its currency are kept beside it,
    // so the form can show the cost again as it was entered.
    EXPECT_EQ(v.costPriceInPrimaryCurrency, std::optional<double>(18500));
    EXPECT_EQ(v.lastPurchaseCurrency, std::optional<QString>(u"USD"_s));
    EXPECT_EQ(v.lastUnitCostInPurchaseCurrency, std::optional<double>(12.5));
    EXPECT_EQ(v.pricesIqd.value(u"wholesale"_s), 25000);
    EXPECT_EQ(v.pricesIqd.value(u"vip"_s), 25000);
    EXPECT_EQ(v.stock, 4);
    EXPECT_FALSE(v.barcode);

    // The stored copy differs from the form in stock, sku and barcode, so each check shows which
    // side won.
    ProductVariant storedCopy = v;
    storedCopy.id = u"v1"_s;
    storedCopy.stock = 1;
    storedCopy.sku = u"KEEP"_s;
    storedCopy.barcode = u"2000000000015"_s;
    storedCopy.lowStockThreshold = 2;
    storedCopy.imageUrls = {u"a.png"_s};
    f.stock = u"99"_s;
    f.sku = u"NEW"_s;
    f.barcode = u"999"_s;
    f.price = u"26000"_s;
    // In IQD the cost is taken as typed: 17000 stays 17000 and the 1480 rate plays no part.
    f.costCurrency = u"IQD"_s;
    f.cost = u"17000"_s;
    // Price and cost come from the form. Stock, sku, barcode, low stock threshold and images come
    // from the stored variant, even though the form holds 99, NEW and 999.
    const ProductVariant edited = Rules::editedVariant(f, storedCopy, 1480);
    EXPECT_EQ(edited.stock, 1);
    EXPECT_EQ(edited.sku, u"KEEP"_s);
    EXPECT_EQ(edited.barcode, storedCopy.barcode);
    EXPECT_EQ(edited.lowStockThreshold, std::optional<int>(2));
    EXPECT_EQ(edited.imageUrls, QStringList{u"a.png"_s});
    EXPECT_EQ(edited.price(), 26000);
    EXPECT_EQ(edited.costPriceInPrimaryCurrency, std::optional<double>(17000));
}

class VariantFormDialogTest : public VariantUiFixture {
protected:
    // With no variant the dialog opens in add mode. The default rate of 1480 is the one the
    // expected dinar costs are worked out with.
    VariantFormDialog *dialog(std::optional<ProductVariant> variant = std::nullopt, double rate = 1480)
    {
        VariantFormServices services;
        services.controller = controller;
        services.usdRate = rate;
        services.isShopRate = true;
        // Acts as the lookup for barcodes held by other products, and knows a single code. The
        // parameters are taken by value, so the coroutine keeps its own copies if it is suspended.
        services.productWithBarcode = [this](QString, QString code) -> QCoro::Task<std::optional<QString>> {
            co_return code == u"2000000000999"_s ? std::optional<QString>(u"شاي محمود"_s) : std::nullopt;
        };
        auto *d = new VariantFormDialog(services, kShop, productId, 20000, std::move(variant), host());
        d->show();
        return d;
    }

    // Clicks save and runs the event loop until the dialog is no longer saving, then reports
    // whether it was accepted. A refused form never reaches Accepted, so it gives false.
    bool save(VariantFormDialog *d)
    {
        QTest::mouseClick(d->saveButton(), Qt::LeftButton);
        pump([d] { return !d->isSaving(); });
        return d->result() == QDialog::Accepted;
    }
};

TEST_F(VariantFormDialogTest, AddModeStartsFromTheDefaultsAndSavesADollarCostInDinars)
{
    VariantFormDialog *d = dialog();
    EXPECT_EQ(d->heading()->text(), u"إضافة موديل جديد"_s);
    EXPECT_EQ(d->priceField()->text(), u"20000.0"_s);
    EXPECT_EQ(d->stockField()->text(), u"0"_s);
    EXPECT_EQ(d->currencyField()->currentText(), u"IQD"_s);
    ASSERT_EQ(d->rowFields().size(), 1);
    EXPECT_EQ(d->rowFields()[0].first->text(), u"المقاس"_s);

    // keyClicks sends real key events, so textEdited fires by itself. Tests that use setText on a
    // row have to emit that signal themselves.
    QTest::keyClicks(d->rowFields()[0].second, u"XL"_s);
    d->currencyField()->setCurrentText(u"USD"_s);
    QTest::keyClicks(d->costField(), u"12.5"_s);
    d->stockField()->setText(u"3"_s);
    shoot(d, u"variant_dialog_add"_s);
    ASSERT_TRUE(save(d));
    const QList<ProductVariant> &list = controller->state().variants;
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].costPriceInPrimaryCurrency, std::optional<double>(18500));
    EXPECT_EQ(list[0].lastPurchaseCurrency, std::optional<QString>(u"USD"_s));
    EXPECT_EQ(list[0].lastUnitCostInPurchaseCurrency, std::optional<double>(12.5));
    EXPECT_EQ(list[0].pricesIqd.value(u"wholesale"_s), 20000);
    EXPECT_TRUE(list[0].sku.startsWith(productId.toUpper() + u"-XL-"_s)) << list[0].sku.toStdString();
    // The opening layer has the real cost, not a made-up one.
    const QList<CostLayer> layers = InventoryLocalRecords(*till.machine.local).getAllCostLayers(kShop);
    // Saving a new variant with stock also opens a cost layer: 3 pieces at 18500 dinars each, the
    // converted cost and not the typed 12.5.
    ASSERT_EQ(layers.size(), 1);
    EXPECT_EQ(layers[0].costInPrimaryCurrency, 18500);
    EXPECT_EQ(layers[0].remainingQuantity, 3);
}

TEST_F(VariantFormDialogTest, FieldsThatAreNotNumbersAreRefusedAndBlankValuesFail)
{
    struct Case {
        const char *what;
        QString value;
        QString cost;
        QString price;
        QString message;  // the field error of the cost, or the dialog's message
    };
    const QList<Case> cases{
        {"a cost that is not a number", u"M"_s, u"abc"_s, u"100"_s, u"اكتب رقماً"_s},
        {"a sale price that is not a number", u"M"_s, u"100"_s, u"x1"_s, u"اكتب رقماً"_s},
        {"an empty value", u""_s, u"100"_s, u"100"_s, u"مطلوب"_s},
        {"a value of spaces", u"   "_s, u"100"_s, u"100"_s, VariantFormDialog::kFailed},
    };
    for (const Case &c : cases) {
        VariantFormDialog *d = dialog();
        d->rowFields()[0].second->setText(c.value);
        // setText does not emit textEdited, so it is emitted by hand to let the dialog take in the
        // row's new value.
        Q_EMIT d->rowFields()[0].second->textEdited(c.value);
        d->costField()->setText(c.cost);
        d->priceField()->setText(c.price);
        EXPECT_FALSE(save(d)) << c.what;
        // Takes the first error found, in the order cost, price, row value, and falls back to the
        // dialog's own message. The value of spaces gets that far: it passes the field checks and
        // fails in the save itself.
        const QString shown = !d->fieldError(d->costField()).isEmpty()   ? d->fieldError(d->costField())
                              : !d->fieldError(d->priceField()).isEmpty() ? d->fieldError(d->priceField())
                              : !d->fieldError(d->rowFields()[0].second).isEmpty()
                                  ? d->fieldError(d->rowFields()[0].second)
                                  : d->lastMessage();
        EXPECT_EQ(shown, c.message) << c.what;
        EXPECT_TRUE(d->isVisible()) << c.what << ": the dialog stays open";
        delete d;
    }
    // None of the refused forms may leave a variant behind in the local store.
    EXPECT_TRUE(till.machine.local->getProductVariants(kShop, productId).isEmpty());
}

TEST_F(VariantFormDialogTest, TwoRowsOfOneNameGiveOneAttribute)
{
    VariantFormDialog *d = dialog();
    d->rowFields()[0].first->setText(u"اللون"_s);
    Q_EMIT d->rowFields()[0].first->textEdited(u"اللون"_s);
    d->rowFields()[0].second->setText(u"أحمر"_s);
    Q_EMIT d->rowFields()[0].second->textEdited(u"أحمر"_s);
    QTest::mouseClick(d->addRowButton(), Qt::LeftButton);
    ASSERT_EQ(d->rowFields().size(), 2);
    EXPECT_FALSE(d->addRowButton()->isVisible()) << "two rows at most";
    d->rowFields()[1].first->setText(u"اللون"_s);
    Q_EMIT d->rowFields()[1].first->textEdited(u"اللون"_s);
    d->rowFields()[1].second->setText(u"أسود"_s);
    Q_EMIT d->rowFields()[1].second->textEdited(u"أسود"_s);
    d->costField()->setText(u"1000"_s);
    ASSERT_TRUE(save(d));
    // value(0) returns a default variant if the list is empty, so a missing save shows up as a
    // failed comparison instead of an out-of-range access.
    EXPECT_EQ(controller->state().variants.value(0).attributes, (VariantAttributes{{u"اللون"_s, u"أسود"_s}}));
}

TEST_F(VariantFormDialogTest, EditKeepsTheStoredStockSkuAndBarcode)
{
    ProductVariant v = sized(u"M"_s, 3, 12000);
    // A last purchase in dollars makes the form open with 8.0 and USD instead of a dinar cost.
    v.lastPurchaseCurrency = u"USD"_s;
    v.lastUnitCostInPurchaseCurrency = 8;
    const ProductVariant made = added(v);
    VariantFormDialog *d = dialog(made);
    EXPECT_EQ(d->heading()->text(), u"تعديل موديل"_s);
    EXPECT_FALSE(d->stockField()->isEnabled());
    EXPECT_EQ(d->stockField()->text(), u"3"_s);
    EXPECT_TRUE(d->skuField()->isReadOnly());
    EXPECT_TRUE(d->barcodeField()->isReadOnly());
    EXPECT_EQ(d->costField()->text(), u"8.0"_s);
    EXPECT_EQ(d->currencyField()->currentText(), u"USD"_s);
    QTest::mouseClick(d->advancedToggle(), Qt::LeftButton);
    shoot(d, u"variant_dialog_edit"_s);

    // A sale while the dialog is open: the store's copy has 1 left.
    ProductVariant sold = stored(*made.id);
    // Written through the repository, past the dialog, whose own copy still says 3.
    sold.stock = 1;
    ASSERT_TRUE(till.run(till.variants->updateVariant(productId, kShop, sold)));
    // setText works on disabled and read-only fields too, so this checks that the save ignores
    // these values, not just that the user is kept from typing them.
    d->stockField()->setText(u"50"_s);
    d->skuField()->setText(u"OTHER"_s);
    d->priceField()->setText(u"17500"_s);
    ASSERT_TRUE(save(d));
    const ProductVariant after = stored(*made.id);
    EXPECT_EQ(after.stock, 1) << "the sale stays made";
    EXPECT_EQ(after.sku, made.sku);
    EXPECT_EQ(after.barcode, made.barcode);
    EXPECT_EQ(after.price(), 17500);
    // The cost was not touched, so 8 dollars at 1480 gives 11840 dinars.
    EXPECT_EQ(after.costPriceInPrimaryCurrency, std::optional<double>(8 * 1480)) << "the dollar cost keeps its dinars";
}

TEST_F(VariantFormDialogTest, ADuplicateOpensAsANewVariantWithTheCopiedStock)
{
    // This variant was not stored first, unlike the one in the edit test, so the dialog fills in
    // its values but treats it as new.
    ProductVariant copy = sized(u"L"_s, 6);
    copy.sku = u"shirt_L_copy"_s;
    VariantFormDialog *d = dialog(copy);
    EXPECT_EQ(d->heading()->text(), u"إضافة موديل جديد"_s);
    EXPECT_TRUE(d->stockField()->isEnabled());
    EXPECT_EQ(d->stockField()->text(), u"6"_s);
    EXPECT_EQ(d->skuField()->text(), u"shirt_L_copy"_s);
    EXPECT_TRUE(d->barcodeField()->text().isEmpty());
}

TEST_F(VariantFormDialogTest, ATypedBarcodeAnotherHoldsIsRefusedByName)
{
    const ProductVariant made = added(sized(u"M"_s));
    struct Case {
        QString barcode;
        QString holder;
    };
    // The first code belongs to another variant of the same product and is reported by its size;
    // the second is found through the product lookup and reported by product name.
    for (const Case &c : QList<Case>{{*made.barcode, u"M"_s}, {u"2000000000999"_s, u"شاي محمود"_s}}) {
        VariantFormDialog *d = dialog();
        d->rowFields()[0].second->setText(u"XL"_s);
        Q_EMIT d->rowFields()[0].second->textEdited(u"XL"_s);
        d->costField()->setText(u"1000"_s);
        d->barcodeField()->setText(c.barcode);
        EXPECT_FALSE(save(d));
        EXPECT_EQ(d->lastMessage(), u"الباركود %1 مستخدم عند \"%2\""_s.arg(c.barcode, c.holder));
        delete d;
    }
    // Just the variant added at the start remains, so neither refused save wrote anything.
    EXPECT_EQ(till.machine.local->getProductVariants(kShop, productId).size(), 1);

    VariantFormDialog *d = dialog();
    d->generateBarcode();
    EXPECT_EQ(d->barcodeField()->text().size(), 13);
    EXPECT_TRUE(d->barcodeField()->text().startsWith(u"2"_s)) << "generated codes stay in the in-store range";
}

// Two tills on one cloud: a price edit on one keeps the sale the other made while the dialog was
// open, whatever copy of the variant the dialog started from.
TEST_F(VariantFormDialogTest, AnEditOnOneTillKeepsASaleMadeOnAnother)
{
    const ProductVariant v = added(sized(u"M"_s, 3, 12000));
    // The variant has to reach the cloud before the second till can read it from there.
    ASSERT_TRUE(till.synced());
    // Opened before the sale, so the dialog starts from a copy with 3 in stock.
    VariantFormDialog *d = dialog(v);

    // The second till shares the cloud and the shop, but has its own database, local store and
    // sync.
    InventoryTill other(cloud, kShop);
    ProductVariantRepository otherVariants(other.machine.database, *other.machine.local, *other.machine.sync,
                                           &other.machine.auth, other.ids,
                                           RepositoryEnvironment{&other.machine.clock, &other.machine.connectivity});
    // The product and its variant are read onto the second till first, so the sale there has
    // something to act on.
    ASSERT_TRUE(other.run(other.products.getProduct(kShop, productId)));
    ASSERT_EQ(other.run(otherVariants.getVariantsByProduct(productId, kShop, true)).size(), 1);
    InventoryMovementRequest sale;
    sale.shopId = kShop;
    sale.productId = productId;
    sale.variantId = v.id;
    sale.type = InventoryMovementType::sale;
    // The movement is a change, not a new total: 3 less 2 leaves 1.
    sale.quantityChange = -2;
    other.move(sale);
    ASSERT_TRUE(other.synced());

    // This till hears of the sale (the manager reads again when the application comes back).
    till.run(controller->loadVariants(productId, kShop));
    ASSERT_EQ(stored(*v.id).stock, 1);

    d->priceField()->setText(u"18000"_s);
    ASSERT_TRUE(save(d));
    ASSERT_TRUE(till.synced());

    const std::optional<QVariantMap> cloudVariant = cloudDoc(variantPath(productId, *v.id));
    ASSERT_TRUE(cloudVariant);
    // Had the edit written the stock the dialog opened with, the cloud would be back at 3.
    EXPECT_EQ(cloudVariant->value(u"stock"_s).toInt(), 1) << "the other till's sale stays made";
    EXPECT_EQ(cloudVariant->value(u"pricesIqd"_s).toMap().value(u"retail"_s).toDouble(), 18000);
    const std::optional<QVariantMap> parent = cloudDoc(productPath(productId));
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->value(u"stock"_s).toInt(), 1) << "the parent holds the sum of its variants";
    EXPECT_EQ(stored(*v.id).stock, 1);
}

} // namespace
} // namespace norvale::test
