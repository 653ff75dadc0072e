// The basic section: the unit that the sale unit follows, the barcode filter, the read-only
// barcode of a product with variants, the name written to its holder only when valid, and the
// brand shown for a chosen brand id.

#include "features/products/presentation/widgets/product_form_basic_info.h"

#include "features/products/presentation/widgets/product_form_text_field.h"
#include "features/products/presentation/widgets/smart_category_selector.h"
#include "form_sections_fixture.h"
#include "shared/widgets/text_controller.h"
#include "shared/widgets/validated_text_field.h"

#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace norvale::test {
namespace {

// Sets only the id and the name, which is what the tests here look at.
Brand brand(const QString &id, const QString &name)
{
    Brand b;
    b.id = id;
    b.name = name;
    return b;
}

// Opens the basic section on text holders owned by the fixture and records what it reports. Unit,
// sale unit, name and barcode are read back from those holders, while category and brand choices
// arrive through callbacks. A test that needs starting values sets the holders before open.
// Pickers are used by giving the field focus, draining events and then clicking a chip.
class ProductFormBasicInfoTest : public FormSectionsTest {
protected:
    // The section gets pointers to the holders, not copies, so the fixture sees edits at once. By
    // default the product has no variants and no brand id.
    ProductFormBasicInfo *open(bool variants = false, std::optional<QString> brandId = std::nullopt)
    {
        ProductFormBasicInfo::Inputs in;
        in.name = &name;
        in.brandText = &brandText;
        in.barcode = &barcode;
        in.unit = &unit;
        in.saleUnit = &saleUnit;
        // The first category is repeated so that a test can see the duplicate being dropped.
        in.categoryNames = {u"مشروبات"_s, u"معلبات"_s, u"مشروبات"_s};
        in.onCategoryChanged = [this](std::optional<QString> v) { categories.append(v); };
        in.selectedBrandId = std::move(brandId);
        in.brands = {brand(u"b1"_s, u"المراعي"_s), brand(u"b2"_s, u"نادك"_s)};
        in.onBrandChanged = [this](std::optional<QString> v) { brands.append(v); };
        in.onScanBarcode = [this] { ++scans; };
        in.onGenerateBarcode = [this] { ++generated; };
        in.hasVariants = variants;
        return host(new ProductFormBasicInfo(std::move(in)), 1000, 640);
    }

    // Returns the first chip with exactly this label, or null. Callers focus the field first so
    // that its chips are there to be found.
    QuickChip *chipOf(SmartCategorySelector *selector, const QString &label)
    {
        for (QuickChip *chip : selector->chips()) {
            if (chip->label() == label)
                return chip;
        }
        return nullptr;
    }

    TextController name, brandText, barcode, unit, saleUnit;
    QList<std::optional<QString>> categories, brands;
    int scans = 0;
    int generated = 0;
};

// The unit and the sale unit before and after one choice in the unit picker. An absent choice
// stands for the "none" chip.
struct UnitCase {
    const char *name;
    QString unitBefore;
    QString saleBefore;
    std::optional<QString> chosen;
    QString unitAfter;
    QString saleAfter;
};

class ProductFormBasicInfoUnitTest : public ProductFormBasicInfoTest, public ::testing::WithParamInterface<UnitCase> {};

TEST_P(ProductFormBasicInfoUnitTest, SaleUnitFollowsTheUnitUntilItHasItsOwn)
{
    const UnitCase &c = GetParam();
    // Both holders are filled before the section is built, so the picker starts from the old unit
    // that the sale unit is compared with.
    unit.setText(c.unitBefore);
    saleUnit.setText(c.saleBefore);
    ProductFormBasicInfo *view = open();
    SmartCategorySelector *selector = view->unitSelector();
    selector->field()->setFocus();
    drainEvents();
    // An absent choice is turned into the label of the "none" chip, so both kinds of row go
    // through the same click.
    QuickChip *chip = chipOf(selector, c.chosen.value_or(SmartCategorySelector::noneChipText()));
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(chip, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(unit.text(), c.unitAfter);
    EXPECT_EQ(saleUnit.text(), c.saleAfter);
}

// The sale unit follows when it is empty or, once trimmed, equals the old unit: " حبة " matches
// "حبة" and becomes "لتر", while "قطعة" stays. Choosing none obeys the same rule, so "علبة" with
// "علبة" empties both, but a sale unit of "حبة" is kept.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProductFormBasicInfoUnitTest,
    ::testing::Values(UnitCase{"EmptySaleUnitTakesTheUnit", u"حبة"_s, u""_s, u"لتر"_s, u"لتر"_s, u"لتر"_s},
                      UnitCase{"SaleUnitEqualToTheOldUnitFollows", u"حبة"_s, u" حبة "_s, u"لتر"_s, u"لتر"_s,
                               u"لتر"_s},
                      UnitCase{"SaleUnitOfItsOwnStays", u"حبة"_s, u"قطعة"_s, u"لتر"_s, u"لتر"_s, u"قطعة"_s},
                      UnitCase{"NoneEmptiesBothWhenTheSaleUnitFollowed", u"علبة"_s, u"علبة"_s, std::nullopt, u""_s,
                               u""_s},
                      UnitCase{"NoneLeavesASaleUnitOfItsOwn", u"علبة"_s, u"حبة"_s, std::nullopt, u""_s, u"حبة"_s}),
    [](const ::testing::TestParamInfo<UnitCase> &row) { return std::string(row.param.name); });

TEST_F(ProductFormBasicInfoTest, TheUnitPickerOffersTheTwelveUnits)
{
    ProductFormBasicInfo *view = open();
    view->unitSelector()->field()->setFocus();
    drainEvents();
    QStringList labels;
    for (QuickChip *chip : view->unitSelector()->chips())
        labels.append(chip->label());
    // The panel holds the first ten and "بدون".
    EXPECT_EQ(labels.size(), 11);
    // The panel's ten unit chips leave two of the twelve out, so the full list is checked at its
    // source.
    EXPECT_EQ(ProductFormBasicInfo::units().size(), 12);
    EXPECT_EQ(ProductFormBasicInfo::units().first(), u"حبة"_s);
    EXPECT_EQ(ProductFormBasicInfo::units().last(), u"رزمة"_s);
}

TEST_F(ProductFormBasicInfoTest, BarcodeKeepsOnlyLatinLettersAndDigitsOfAPaste)
{
    ProductFormBasicInfo *view = open();
    save(u"product_form_basic_info_add"_s);
    QLineEdit *field = view->barcodeField()->lineEdit();
    field->setFocus();
    // Of "12-ab ٣ج" the dash, the space and the Arabic letter are dropped and the Arabic-Indic
    // three becomes 3, giving "12ab3". Typing "-٤x" afterwards adds only "4x", so pasted and typed
    // text obey the same rule.
    QApplication::clipboard()->setText(u"12-ab ٣ج"_s);
    field->paste();
    EXPECT_EQ(field->text(), u"12ab3"_s);
    EXPECT_EQ(barcode.text(), u"12ab3"_s);
    typeText(field, u"-٤x"_s);
    EXPECT_EQ(barcode.text(), u"12ab34x"_s);
    EXPECT_EQ(ProductFormBasicInfo::filterBarcode(u"12-ab ٣ج"_s), u"12ab"_s)
        << "the filter alone drops other digits; the field turns them Western first";

    // The buttons are found by object name, the same names the variants test expects to be
    // missing.
    auto *scan = view->findChild<QToolButton *>(u"scanBarcodeButton"_s);
    auto *generate = view->findChild<QToolButton *>(u"generateBarcodeButton"_s);
    ASSERT_NE(scan, nullptr);
    ASSERT_NE(generate, nullptr);
    EXPECT_EQ(scan->toolTip(), u"مسح باركود بالكاميرا"_s);
    QTest::mouseClick(scan, Qt::LeftButton);
    QTest::mouseClick(generate, Qt::LeftButton);
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(generated, 1);
}

TEST_F(ProductFormBasicInfoTest, ProductWithVariantsShowsItsBarcodeReadOnlyWithoutButtons)
{
    barcode.setText(u"6281000000017"_s);
    ProductFormBasicInfo *view = open(true);
    save(u"product_form_basic_info_variants"_s);
    EXPECT_TRUE(view->barcodeField()->lineEdit()->isReadOnly());
    EXPECT_EQ(view->barcodeField()->lineEdit()->text(), u"6281000000017"_s);
    EXPECT_EQ(view->findChild<QToolButton *>(u"scanBarcodeButton"_s), nullptr);
    EXPECT_EQ(view->findChild<QToolButton *>(u"generateBarcodeButton"_s), nullptr);
    // In place of the two buttons there is one trailing item, whose tooltip says that each variant
    // has its own barcode.
    ASSERT_NE(view->barcodeField()->trailing(), nullptr);
    EXPECT_EQ(view->barcodeField()->trailing()->toolTip(), u"كل متغير له باركود خاص — عدّل من إدارة المتغيرات"_s);
}

TEST_F(ProductFormBasicInfoTest, NameReachesItsHolderOnlyWhenValid)
{
    name.setText(u"شاي"_s);
    ProductFormBasicInfo *view = open();
    QLineEdit *field = view->nameField()->lineEdit();
    EXPECT_EQ(field->text(), u"شاي"_s);
    // Selecting the old name first makes the typed text replace it instead of extending it.
    field->selectAll();
    typeText(field, u" شاي أحمد "_s);
    // The holder gets the trimmed name although the field was typed with a space at each end.
    EXPECT_EQ(name.text(), u"شاي أحمد"_s);
    // The sign lands at the end of the field's text and makes the whole name invalid, so the error
    // shows while the holder keeps its earlier value.
    typeText(field, u"$"_s);
    EXPECT_EQ(name.text(), u"شاي أحمد"_s) << "an invalid text leaves the last valid value";
    EXPECT_EQ(view->nameField()->errorText(), u"اسم المنتج يحتوي على أحرف غير مسموحة"_s);
}

TEST_F(ProductFormBasicInfoTest, CategoriesAreListedOnceAndTheBrandIsReportedByName)
{
    ProductFormBasicInfo *view = open(false, u"b2"_s);
    view->categorySelector()->field()->setFocus();
    drainEvents();
    QStringList labels;
    for (QuickChip *chip : view->categorySelector()->chips())
        labels.append(chip->label());
    // "None" comes first, then the categories in the order given, with the repeated one shown
    // once.
    EXPECT_EQ(labels, (QStringList{u"بدون"_s, u"مشروبات"_s, u"معلبات"_s}));
    // The id b2 is looked up among the brands and the field shows that brand's name.
    EXPECT_EQ(view->brandSelector()->field()->text(), u"نادك"_s);
    view->brandSelector()->field()->setFocus();
    drainEvents();
    QTest::mouseClick(chipOf(view->brandSelector(), u"المراعي"_s), Qt::LeftButton);
    // The report carries the brand's name, not its id, so the owner has to match it to an id
    // itself.
    EXPECT_EQ(brands, (QList<std::optional<QString>>{u"المراعي"_s}));
}

TEST_F(ProductFormBasicInfoTest, BrandIdNoBrandCarriesMarksNoBrandChip)
{
    // Text is left in the brand holder to show that a given id takes precedence: "gone" matches no
    // brand, so the field is empty and does not fall back to "typed".
    brandText.setText(u"typed"_s);
    ProductFormBasicInfo *view = open(false, u"gone"_s);
    EXPECT_TRUE(view->brandSelector()->field()->text().isEmpty());
    view->brandSelector()->field()->setFocus();
    drainEvents();
    for (QuickChip *chip : view->brandSelector()->chips()) {
        // The "none" chip is left out of the check; only chips of real brands must be unselected.
        if (chip->label() != SmartCategorySelector::noneChipText()) {
            EXPECT_FALSE(chip->isSelectedChip()) << chip->label().toStdString();
        }
    }
    // Without an id the typed text is the selection, and empty text counts as no selection, not as
    // a brand with an empty name.
    EXPECT_EQ(ProductFormBasicInfo::brandSelection(std::nullopt, {}, u"typed"_s), std::optional<QString>(u"typed"_s));
    EXPECT_EQ(ProductFormBasicInfo::brandSelection(std::nullopt, {}, QString()), std::nullopt);
}

} // namespace
} // namespace norvale::test
