// One row of the bulk table as a card on a narrow window.

#include "features/products/presentation/widgets/mobile_product_entry_card.h"

#include "form_sections_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace norvale::test {
namespace {

// Hosts one card on a phone-sized window and keeps every value it reports, so a test can compare
// whole lists of reports and not just the last one. Each test builds its inputs, calls make, then
// drives the real fields and reads back either the card's text or the recorded values. An absent
// optional in a list means the card reported "no value", which differs from reporting nothing.
class MobileProductEntryCardTest : public FormSectionsTest {
protected:
    // The views go before the clock and the rows they point at.
    void TearDown() override
    {
        window.reset();
        drainEvents();
    }
    MobileProductEntryCard *make(MobileProductEntryCard::Inputs in = {})
    {
        MobileProductEntryCard::Reactions r;
        r.onCostChanged = [this](std::optional<double> v) { costs.append(v); };
        // This callback is built before the new card exists, so it captures the member by
        // reference and reads the pointer only when it runs. Capturing the value here would keep
        // the null or earlier pointer.
        r.onWholesaleChanged = [this, &card = card](std::optional<double> v) {
            wholesale.append(v);
            // The owner redraws after every change.
            card->setInputs(card->inputs());
        };
        r.onBarcodeChanged = [this](std::optional<QString> v) { barcodes.append(v); };
        r.onCategoryChanged = [this](std::optional<QString> v) { categories.append(v); };
        card = new MobileProductEntryCard(std::move(in), std::move(r));
        host(card, 390, 700);
        return card;
    }
    MobileProductEntryCard *card = nullptr;
    QList<std::optional<double>> costs;
    QList<std::optional<double>> wholesale;
    QList<std::optional<QString>> barcodes;
    QList<std::optional<QString>> categories;
};

TEST_F(MobileProductEntryCardTest, TheFirstCardIsProductOne)
{
    make();
    EXPECT_EQ(card->titleLabel()->text(), u"منتج 1"_s);
    EXPECT_EQ(card->indexBadge()->text(), u"1"_s);
    EXPECT_EQ(card->objectName(), u"mobile_card_0"_s);
}

TEST_F(MobileProductEntryCardTest, TheCostKeepsTwoDecimalsAndDropsLetters)
{
    make();
    // The third decimal is refused, not rounded: 12.345 typed key by key leaves 12.34.
    typeText(card->costField(), u"12.345"_s);
    EXPECT_EQ(card->costField()->text(), u"12.34"_s);
    const qsizetype reported = costs.size();
    typeText(card->costField(), u"x"_s);
    EXPECT_EQ(card->costField()->text(), u"12.34"_s);
    EXPECT_EQ(costs.last(), 12.34);
    // The refused letter may cause one more report of the same value, or none, but not a changed
    // value.
    EXPECT_LE(costs.size(), reported + 1);
    card->costField()->clear();
    typeText(card->costField(), u"١٥٠٠"_s);
    EXPECT_EQ(card->costField()->text(), u"1500"_s) << "Arabic-Indic digits are read";
    EXPECT_EQ(costs.last(), 1500);
}

TEST_F(MobileProductEntryCardTest, TheWholesaleReportsEachKeyAndKeepsItsTextThroughRedraws)
{
    make();
    card->setAdvanced(true);
    typeText(card->wholesaleField(), u"15"_s);
    // One report per key: "1" gives 1.0, then "15" gives 15.0. The redraw between them passes back
    // inputs this fixture never updated, so the second key only lands on 15 if the field keeps its
    // typed text.
    EXPECT_EQ(wholesale, (QList<std::optional<double>>{1.0, 15.0}));
    EXPECT_EQ(card->wholesaleField()->text(), u"15"_s);
}

TEST_F(MobileProductEntryCardTest, AnEmptiedBarcodeAndNoCategoryReportNone)
{
    MobileProductEntryCard::Inputs in;
    in.barcode = u"6291041500213"_s;
    in.categories = {u"ملابس"_s, u"أحذية"_s};
    in.category = u"ملابس"_s;
    make(in);
    card->setAdvanced(true);
    card->barcodeField()->selectAll();
    QTest::keyClick(card->barcodeField(), Qt::Key_Backspace);
    EXPECT_EQ(barcodes, (QList<std::optional<QString>>{std::nullopt}));
    ASSERT_EQ(card->categoryBox()->itemText(0), u"-- غير محدد --"_s);
    // Emits the box's signal directly, as a user's choice would. Row 0 is the "none" entry, so the
    // categories start at row 1 and row 2 is the second of them.
    card->categoryBox()->activated(0);
    card->categoryBox()->activated(2);
    EXPECT_EQ(categories, (QList<std::optional<QString>>{std::nullopt, u"أحذية"_s}));
}

TEST_F(MobileProductEntryCardTest, WithVariantsTheStockIsTheVariantsOwn)
{
    MobileProductEntryCard::Inputs in;
    in.hasVariants = true;
    in.variantCount = 3;
    in.stock = 9;
    make(in);
    EXPECT_FALSE(card->stockField()->isEnabled());
    EXPECT_TRUE(card->variantTag()->isVisible());
    EXPECT_EQ(card->variantTag()->text(), u"3 متغير"_s);
    card->setAdvanced(true);
    EXPECT_EQ(card->variantsButton()->text(), u"تعديل 3 متغيرات"_s);
    // Only the flag changes and the count stays 3, so the button's wording must follow the flag
    // and not the count.
    in.hasVariants = false;
    card->setInputs(in);
    EXPECT_TRUE(card->stockField()->isEnabled());
    EXPECT_EQ(card->variantsButton()->text(), u"إضافة متغيرات (مقاسات/ألوان)"_s);
}

TEST_F(MobileProductEntryCardTest, RealsShowWithOneDecimalAtLeast)
{
    MobileProductEntryCard::Inputs in;
    // Values set through the inputs are formatted, 1500 becoming "1500.0", while a typed 1500
    // stays as typed.
    in.costPrice = 1500;
    in.retailPrice = 12.5;
    make(in);
    EXPECT_EQ(card->costField()->text(), u"1500.0"_s);
    EXPECT_EQ(card->retailField()->text(), u"12.5"_s);
}

} // namespace
} // namespace norvale::test
