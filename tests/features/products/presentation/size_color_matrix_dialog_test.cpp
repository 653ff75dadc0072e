/*
 * Checks that crossing chosen sizes with chosen colours yields the right product variants, first
 * on plain functions and then through the dialogs that store them. The dialog tests choose sizes
 * and colours, press the create button and read the outcome from the message, the controller's
 * state and the local records. Running the same choice a second time must add nothing, because
 * pairs that already exist are skipped.
 */
#include "variant_ui_fixture.h"

#include "features/products/application/size_color_variants.h"
#include "features/products/presentation/widgets/size_color_matrix_dialog.h"
#include "features/products/presentation/widgets/variant_templates_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace norvale::test {
namespace {

TEST(SizeColorVariantsTest, SizeMajorOrderSkusAndTheAdjustedTiers)
{
    Product p;
    p.id = u"p7"_s;
    p.barcode = u" B "_s;
    // The adjustment is added to the retail price: 20000 + 1500 = 21500. The cost of 9000 goes
    // over unadjusted.
    p.pricesIqd = {{u"retail"_s, 20000}};
    p.costPriceInPrimaryCurrency = 9000;
    const QList<ProductVariant> list =
        buildSizeColorVariants(p, u"s"_s, {u"S"_s, u"M"_s}, {u"أحمر"_s, u"أسود"_s}, 2, 1500);
    ASSERT_EQ(list.size(), 4);
    QStringList skus;
    for (const ProductVariant &v : list) {
        skus.append(v.sku);
        EXPECT_EQ(v.pricesIqd.value(u"retail"_s), 21500);
        EXPECT_EQ(v.pricesIqd.value(u"wholesale"_s), 21500) << "no wholesale price: the adjusted retail one";
        EXPECT_FALSE(v.pricesIqd.contains(u"vip"_s));
        EXPECT_EQ(v.pricesIqd.value(u"cost"_s), 9000);
        EXPECT_EQ(v.costPriceInPrimaryCurrency, std::optional<double>(9000));
        EXPECT_EQ(v.stock, 2);
        EXPECT_FALSE(v.id);
        EXPECT_FALSE(v.barcode);
    }
    // Size is the outer loop and colour the inner one, so both colours of S come before M. The
    // prefix is the barcode " B " without its blanks.
    EXPECT_EQ(skus, (QStringList{u"B-S-أحمر"_s, u"B-S-أسود"_s, u"B-M-أحمر"_s, u"B-M-أسود"_s}));
    EXPECT_EQ(list[0].attributes, (VariantAttributes{{u"المقاس"_s, u"S"_s}, {u"اللون"_s, u"أحمر"_s}}));

    // A tier with its own price is adjusted from that price: wholesale 18000 + 1500 = 19500, vip
    // 19000 + 1500 = 20500.
    p.pricesIqd.insert(u"wholesale"_s, 18000);
    p.pricesIqd.insert(u"vip"_s, 19000);
    // Without a barcode the SKU prefix falls back to the product id, and without an id to the
    // fixed text VAR.
    p.barcode.reset();
    const ProductVariant own = buildSizeColorVariants(p, u"s"_s, {u"S"_s}, {u"أحمر"_s}, 0, 1500).value(0);
    EXPECT_EQ(own.pricesIqd.value(u"wholesale"_s), 19500);
    EXPECT_EQ(own.pricesIqd.value(u"vip"_s), 20500);
    EXPECT_EQ(own.sku, u"p7-S-أحمر"_s);
    p.id.reset();
    EXPECT_EQ(buildSizeColorVariants(p, u"s"_s, {u"S"_s}, {u"x"_s}, 0, 0).value(0).sku, u"VAR-S-x"_s);

    // Opening stock can't go below zero, so a negative entry reads as 0 just like text that is no
    // number. An adjustment keeps its sign, since it may lower a price.
    for (const QString &text : {u"-5"_s, u"abc"_s, u""_s})
        EXPECT_EQ(readOpeningStock(text), 0) << text.toStdString();
    EXPECT_EQ(readOpeningStock(u" 7 "_s), 7);
    EXPECT_EQ(readAdjustment(u"abc"_s), 0);
    EXPECT_EQ(readAdjustment(u"-250"_s), -250);
}

class SizeColorMatrixDialogTest : public VariantUiFixture {
protected:
    SizeColorMatrixDialog *matrix()
    {
        auto *d = new SizeColorMatrixDialog(controller, product, kShop, host());
        d->show();
        return d;
    }
    // Waits for the first message to appear, so it suits a dialog that has shown none yet. That is
    // why the second run opens a new dialog.
    bool create(SizeColorMatrixDialog *d)
    {
        QTest::mouseClick(d->createButton(), Qt::LeftButton);
        return pump([d] { return !d->lastMessage().isEmpty(); });
    }
};

TEST_F(SizeColorMatrixDialogTest, CreatesEveryPairOnceAndSkipsThemTheSecondTime)
{
    SizeColorMatrixDialog *d = matrix();
    d->toggleSize(u"S"_s);
    d->toggleSize(u"M"_s);
    d->toggleColour(u"أحمر"_s);
    d->toggleColour(u"أسود"_s);
    EXPECT_EQ(d->previewText(), u"سيتم إنشاء 4 متغير\nالمقاسات: S, M\nالألوان: أحمر, أسود"_s);
    d->stockField()->setText(u"3"_s);
    d->adjustmentField()->setText(u"1500"_s);
    if (auto *area = d->findChild<QScrollArea *>())
        area->ensureWidgetVisible(d->preview());
    shoot(d, u"size_color_matrix_preview"_s);
    ASSERT_TRUE(create(d));
    EXPECT_EQ(d->lastMessage(), u"✅ انتأنشأ 4 متغير"_s);
    EXPECT_EQ(d->result(), std::optional<int>(4));
    const QList<ProductVariant> &list = controller->state().variants;
    ASSERT_EQ(list.size(), 4);
    for (const ProductVariant &v : list) {
        EXPECT_EQ(v.pricesIqd.value(u"wholesale"_s), 21500);
        EXPECT_TRUE(v.sku.startsWith(u"B-"_s));
    }
    const std::optional<Product> parent = till.run(till.products.getProduct(kShop, productId));
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->stock, 12) << "four variants of three each";

    // The same four pairs again, in a fresh dialog: each one matches a stored variant, so 0 are
    // created, 4 are counted as repeats and the list stays at four.
    SizeColorMatrixDialog *again = matrix();
    again->toggleSize(u"S"_s);
    again->toggleSize(u"M"_s);
    again->toggleColour(u"أحمر"_s);
    again->toggleColour(u"أسود"_s);
    ASSERT_TRUE(create(again));
    EXPECT_EQ(again->lastMessage(), u"✅ انتأنشأ 0 متغير (تخطّي 4 مكرّر)"_s);
    EXPECT_EQ(controller->state().variants.size(), 4);
}

TEST_F(SizeColorMatrixDialogTest, AFailureIsShownAndTheMatrixStaysOpen)
{
    // Set before matrix(), which hands the product to the dialog. Creation for this id is expected
    // to fail after the click.
    product.id = u"no/such"_s;
    SizeColorMatrixDialog *d = matrix();
    d->toggleSize(u"S"_s);
    d->toggleColour(u"أحمر"_s);
    ASSERT_TRUE(create(d));
    EXPECT_EQ(d->lastMessage(), u"صار خطأ — حاول مرة ثانية"_s);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->result());
    EXPECT_TRUE(d->createButton()->isEnabled()) << "the person may try again";
}

TEST_F(SizeColorMatrixDialogTest, TheHintTheModesAndACustomSize)
{
    SizeColorMatrixDialog *d = matrix();
    d->selectAllSizes();
    EXPECT_EQ(d->selectedSizes(), (QStringList{u"XS"_s, u"S"_s, u"M"_s, u"L"_s, u"XL"_s, u"XXL"_s, u"XXXL"_s}));
    d->clearSizes();
    for (const QString &s : {u"S"_s, u"M"_s, u"L"_s})
        d->toggleSize(s);
    // Three sizes without a colour make no pair, so the preview shows the hint and the button
    // stays off.
    EXPECT_EQ(d->previewText(), u"اختر مقاس واحد ولون واحد على الأقل لإنشاء المتغيرات"_s);
    EXPECT_FALSE(d->createButton()->isEnabled());

    d->setNumbersMode(true);
    // Blanks are trimmed before comparing, so " 52 " and "52" leave one entry. A custom size joins
    // the selection but doesn't become a chip.
    d->addCustomSize(u" 52 "_s);
    d->addCustomSize(u"52"_s);
    d->toggleColour(u"أبيض"_s);
    EXPECT_EQ(d->selectedSizes(), (QStringList{u"S"_s, u"M"_s, u"L"_s, u"52"_s})) << "the mode keeps the selection";
    EXPECT_FALSE(d->sizeChips().contains(u"52"_s));
    EXPECT_TRUE(d->sizeChips().contains(u"36"_s));
    EXPECT_TRUE(d->previewText().contains(u"المقاسات: S, M, L, 52"_s));
    EXPECT_TRUE(d->createButton()->isEnabled());
}

TEST_F(SizeColorMatrixDialogTest, ATemplateChosenTwiceAddsNothingTheSecondTime)
{
    const VariantBatchResultMessage first =
        till.run(TemplatesDialog::applyTemplate(controller, product, kShop, VariantTemplate::clothingSizes()));
    EXPECT_EQ(first.text, u"✅ انتأنشأ 7 متغير"_s);
    const VariantBatchResultMessage second =
        till.run(TemplatesDialog::applyTemplate(controller, product, kShop, VariantTemplate::clothingSizes()));
    EXPECT_EQ(second.text, u"✅ انتأنشأ 0 متغير (تخطّي 7 مكرّر)"_s);
    EXPECT_FALSE(second.failed);
    // Read from the local records, not from the message: the second run must leave 7 variants, not
    // 14.
    EXPECT_EQ(till.machine.local->getProductVariants(kShop, productId).size(), 7);

    TemplatesDialog dialog(controller, product, kShop, host());
    dialog.show();
    ASSERT_EQ(dialog.options().size(), 4);
    shoot(&dialog, u"variant_templates_dialog"_s);
    EXPECT_TRUE(dialog.options()[0]->text().contains(u"مصفوفة المقاس/اللون"_s));
}

} // namespace
} // namespace norvale::test
