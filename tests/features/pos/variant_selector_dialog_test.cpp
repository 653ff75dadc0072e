// The general variant picker on a till: only what was confirmed comes back, discontinued
// variants never and those out of stock only when asked for, always at the retail price, and
// never the variants of a product the shared list held before.

#include "features/pos/presentation/widgets/variant_selector_dialog.h"

#include "features/products/application/product_variant_controller.h"
#include "pos_counter_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace norvale::test {
namespace {

class VariantSelectorDialogTest : public PosCounterFixture {
protected:
    void SetUp() override
    {
        PosCounterFixture::SetUp();
        seedCatalogue();
        shirt = *std::find_if(shelf().cbegin(), shelf().cend(), [](const Product &p) { return p.id == u"shirt"_s; });
    }
    QList<Product> shelf() { return container().read(baseProductsProvider)->state().products; }

    std::unique_ptr<VariantSelectorDialog> open(bool onlyInStock, const QString &label)
    {
        auto dialog = std::make_unique<VariantSelectorDialog>(*container().read(productVariantControllerProvider), shirt,
                                                              shopId, onlyInStock, label);
        dialog->show();
        return dialog;
    }

    QStringList offeredIds(const VariantSelectorDialog &dialog)
    {
        QStringList ids;
        for (const ProductVariant &v : dialog.offered())
            ids.append(v.id.value_or(QString()));
        return ids;
    }

    Product shirt;
};

TEST_F(VariantSelectorDialogTest, ReturnsOnlyAConfirmedChoiceAtTheRetailPrice)
{
    auto dialog = open(false, u"إضافة للفاتورة"_s);
    ASSERT_TRUE(waitUntil([&] { return dialog->body() == VariantSelectorDialog::Body::list; }));
    // The discontinued one is never offered; the one out of stock is.
    // In the order the store answers; which sizes are offered is what counts.
    QStringList offered = offeredIds(*dialog);
    offered.sort();
    QStringList expected{variantIds[u"s"_s], variantIds[u"l"_s]};
    expected.sort();
    EXPECT_EQ(offered, expected);
    const int small = int(offeredIds(*dialog).indexOf(variantIds[u"s"_s]));
    const int large = int(offeredIds(*dialog).indexOf(variantIds[u"l"_s]));
    ASSERT_GE(small, 0);
    ASSERT_GE(large, 0);
    EXPECT_EQ(dialog->confirmButton()->text(), u"إضافة للفاتورة"_s);
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    EXPECT_EQ(dialog->card(small)->findChild<QLabel *>(u"variantCardPrice"_s)->text(), u"12000 د.ع"_s);
    EXPECT_EQ(dialog->card(large)->findChild<QLabel *>(u"variantCardPrice"_s)->text(), u"15000 د.ع"_s);

    QTest::mouseClick(dialog->card(large), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog->selected().has_value(); }));
    EXPECT_EQ(dialog->selected()->id, variantIds[u"l"_s]);
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    // Selected but closed without confirming: nothing comes back.
    QTest::mouseClick(dialog->backButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->chosen().has_value());

    auto again = open(false, u"اختيار"_s);
    ASSERT_TRUE(waitUntil([&] { return again->body() == VariantSelectorDialog::Body::list; }));
    again->select(int(offeredIds(*again).indexOf(variantIds[u"s"_s])));
    QTest::mouseClick(again->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(again->chosen().has_value());
    EXPECT_EQ(again->chosen()->id, variantIds[u"s"_s]);
}

TEST_F(VariantSelectorDialogTest, OnlyInStockHidesTheEmptyVariantsAndNothingLeftSaysSo)
{
    auto dialog = open(true, u"اختيار"_s);
    ASSERT_TRUE(waitUntil([&] { return dialog->body() == VariantSelectorDialog::Body::list; }));
    EXPECT_EQ(offeredIds(*dialog), QStringList{variantIds[u"s"_s]});

    Product tea = *std::find_if(shelf().cbegin(), shelf().cend(), [](const Product &p) { return p.id == u"tea"_s; });
    VariantSelectorDialog none(*container().read(productVariantControllerProvider), tea, shopId, true, u"اختيار"_s);
    ASSERT_TRUE(waitUntil([&] { return none.body() != VariantSelectorDialog::Body::loading; }));
    EXPECT_EQ(none.body(), VariantSelectorDialog::Body::empty);
}

TEST_F(VariantSelectorDialogTest, NeverShowsTheVariantsTheSharedListHeldForAnotherProduct)
{
    auto controller = container().read(productVariantControllerProvider);
    norvale::waitFor(controller->loadVariants(u"shirt"_s, shopId));
    ASSERT_FALSE(controller->state().variants.isEmpty());

    Product tea = *std::find_if(shelf().cbegin(), shelf().cend(), [](const Product &p) { return p.id == u"tea"_s; });
    VariantSelectorDialog dialog(*controller, tea, shopId, false, u"اختيار"_s);
    // From the first moment: never the shirt's sizes (a spinner until the tea's own load answers).
    EXPECT_NE(dialog.body(), VariantSelectorDialog::Body::list);
    EXPECT_TRUE(dialog.offered().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return dialog.body() != VariantSelectorDialog::Body::loading; }));
    EXPECT_EQ(dialog.body(), VariantSelectorDialog::Body::empty);

    // Another screen loads the shirt again meanwhile: the tea's picker doesn't take them.
    norvale::waitFor(controller->loadVariants(u"shirt"_s, shopId));
    drainEvents();
    EXPECT_TRUE(dialog.offered().isEmpty());
    dialog.select(0);
    EXPECT_FALSE(dialog.selected().has_value());
}

} // namespace
} // namespace norvale::test
