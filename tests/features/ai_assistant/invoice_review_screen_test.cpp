// The invoice review page under QTest: the header's currency, rate, entry kind, payment and
// supplier choices, the due and check lines, the summary and the save button, a save that is
// refused, and the row cards' status areas.

#include "features/ai_assistant/invoice_review_page.h"

#include "core/base/app_error.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "support/drive.h"
#include "support/test_support.h"

#include <QCheckBox>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Four separate pages, one per block, so no state carries over. They cover an invoice that names
// no currency, a dollar invoice switched by its box, a doubtful dollar invoice settled by the
// owner's answer, and a rate that cannot be used.
TEST(InvoiceReviewScreenTest, CurrencyAndRateFollowTheInvoiceTheShopAndTheOwner)
{
    {
        Page page(invoiceOf(std::nullopt));
        EXPECT_EQ(page.screen->review().invoiceCurrency, u"IQD"_s);
        EXPECT_EQ(page.screen->review().primaryCurrency, u"IQD"_s);
        EXPECT_FALSE(page.screen->rateRowShown());
    }
    {
        Page page(invoiceOf(u"USD"_s));
        EXPECT_TRUE(page.screen->rateRowShown());
        EXPECT_EQ(page.edit("rateField")->text(), u"1500"_s) << "a shop without a stored rate sees 1500";
        // One click on the box turns the invoice from dollars to the shop's dinars, and the rate
        // row goes with it, as there is nothing left to convert.
        QTest::mouseClick(page.screen->findChild<QPushButton *>(u"currencyBox"_s), Qt::LeftButton);
        EXPECT_FALSE(page.screen->rateRowShown());
        // With the supplier off no purchase order is recorded either, so what is checked here is
        // the product rows alone.
        page.screen->setSaveSupplier(false);
        page.save();
        ASSERT_EQ(page.savedRows.size(), 3);
        // A row in the shop's own currency carries no purchase currency, and its cost goes out as
        // it stands on the invoice, not multiplied by the 1500 shown a moment before.
        EXPECT_FALSE(page.savedRows[0].purchaseCurrency);
        EXPECT_DOUBLE_EQ(page.savedRows[0].unitCost, 3000);
    }
    {
        ParsedInvoice unsure = invoiceOf(u"USD"_s);
        unsure.currencyConfidence = u"low"_s;
        Page page(unsure);
        // The invoice reads as dollars with low confidence. The owner's answer outranks that
        // reading, and the review takes dinars from then on.
        page.screen->answerCurrency(u"IQD"_s);
        EXPECT_FALSE(page.screen->rateRowShown());
        EXPECT_EQ(page.screen->review().invoiceCurrency, u"IQD"_s);
    }
    {
        Page page(invoiceOf(u"USD"_s));
        // Zero cannot turn a dollar cost into dinars. The save has to stop before the save service
        // is called, even with the supplier and the order left out, hence the count of 0 beside
        // the error text.
        page.type("rateField", u"0"_s);
        page.screen->setSaveSupplier(false);
        page.save();
        EXPECT_EQ(page.saves, 0);
        EXPECT_EQ(page.screen->errorText(), InvoiceReviewScreen::kNeedRate);
    }
}

// The supplier, the purchase order and opening stock depend on one another. Opening stock drops
// the supplier, and dropping the supplier drops the order, but restoring the supplier does not
// restore the order.
TEST(InvoiceReviewScreenTest, OpeningStockSavesProductsAloneAndTheSupplierGovernsTheOrder)
{
    Page page(invoiceOf(std::nullopt));
    page.screen->setOpeningStock(true);
    // The summary and the button text must tell the same story: three products and no supplier.
    EXPECT_EQ(page.screen->summaryLine(), u"سيُحفظ: ✗ بدون مورّد · ✓ 3 منتج"_s);
    EXPECT_EQ(page.screen->saveButtonText(), u"حفظ 3 منتج (بدون مورّد)"_s);
    page.save();
    EXPECT_EQ(page.saves, 1);
    EXPECT_FALSE(page.savedContext) << "opening stock passes no purchase context";
    EXPECT_TRUE(page.closed);

    Page other(invoiceOf(std::nullopt));
    other.screen->setSaveSupplier(false);
    EXPECT_FALSE(other.screen->recordPurchaseOrder());
    other.screen->setSaveSupplier(true);
    EXPECT_FALSE(other.screen->recordPurchaseOrder()) << "the order waits to be ticked again";
    EXPECT_EQ(other.screen->summaryLine(), u"سيُحفظ: ✓ مورّد · ✓ 3 منتج · ✗ بدون أمر شراء"_s);
}

// The two lines come to 10 x 9000 + 10 x 1000 = 100000, which is the total typed in, so the check
// line agrees. With 30000 paid the due line shows 70,000.
TEST(InvoiceReviewScreenTest, TheDueLineIsTheOrdersTotalLessWhatIsPaidAndOverpaymentIsRefused)
{
    Page page(invoiceOf(std::nullopt, {line(u"شامبو"_s, 10, 9000), line(u"صابون"_s, 10, 1000)}));
    page.type("totalField", u"100000"_s);
    page.type("paidField", u"30000"_s);
    EXPECT_EQ(page.screen->dueLine(), u"المتبقّي ديْناً على متجرك للمورّد: 70,000 د.ع"_s);
    EXPECT_TRUE(page.screen->checkLineAgrees());
    // 150000 paid against a total of 100000 would leave a negative debt. The due line gives way to
    // the refusal text while the owner types, and the save stops with the same text before the
    // service is called.
    page.type("paidField", u"150000"_s);
    EXPECT_EQ(page.screen->dueLine(), InvoiceReviewScreen::kOverpaid);
    page.save();
    EXPECT_EQ(page.saves, 0);
    EXPECT_EQ(page.screen->errorText(), InvoiceReviewScreen::kOverpaid);

    // Correcting the amount is enough to save: the earlier refusal leaves nothing behind that
    // blocks a second try.
    page.type("paidField", u"30000"_s);
    page.save();
    // The context is an optional, so this must be an assertion that ends the test. The lines below
    // read through it.
    ASSERT_TRUE(page.savedContext);
    EXPECT_DOUBLE_EQ(page.savedContext->paidNow, 30000);
    EXPECT_EQ(page.savedContext->invoiceTotal, 100000);
    EXPECT_DOUBLE_EQ(page.savedContext->linesValue, 100000);
    EXPECT_EQ(page.savedContext->saveKey, u"review-key"_s);
    EXPECT_EQ(page.reportedDebt, 70000) << "the chat hears the debt of the saved order";
}

TEST(InvoiceReviewScreenTest, NoTickedRowDisablesTheSave)
{
    Page page(invoiceOf(std::nullopt));
    // A row's own tick is the checkbox without a caption whose parent is the card; captioned boxes
    // are passed over. The click lands 4 pixels from the left edge at mid height, on the
    // indicator, because a QCheckBox reacts only within its indicator and label, and the middle of
    // a wide box can lie outside both.
    for (QCheckBox *box : page.screen->findChildren<QCheckBox *>()) {
        if (box->text().isEmpty() && box->parentWidget()->objectName() == u"invoiceRowCard"_s)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    }
    drainEvents();
    // The supplier and the order stay ticked in the summary. It is the count of 0 products that
    // disables the button, not a change in the other two choices.
    EXPECT_EQ(page.screen->summaryLine(), u"سيُحفظ: ✓ مورّد · ✓ 0 منتج · ✓ أمر شراء + دين"_s);
    EXPECT_FALSE(page.screen->findChild<QPushButton *>(u"saveButton"_s)->isEnabled());
}

TEST(InvoiceReviewScreenTest, ARefusedSaveShowsWhyAndLeavesThePageEditable)
{
    Page page(invoiceOf(std::nullopt));
    page.type("totalField", u"59000"_s);
    // A check line that disagrees turns red but does not itself stop the save: the page still asks
    // the service, whose answer is what the error text shows.
    EXPECT_FALSE(page.screen->checkLineAgrees());
    EXPECT_TRUE(page.screen->findChild<QLabel *>(u"checkLine"_s)->styleSheet().contains(u"#d32f2f"_s));
    // The fixture's save answers with this text, and the page is expected to show it word for
    // word, with no wording of its own added.
    page.refusal = u"مجموع الأسطر (60,000) + الضريبة (0) ما يساوي إجمالي الفاتورة (59,000) — راجع الكميات والأسعار أو الإجمالي"_s;
    page.save();
    EXPECT_EQ(page.screen->errorText(), page.refusal);
    // The saving state has to be cleared on a refusal as well as on success. Otherwise the button
    // would stay disabled and the owner could not correct the total and try again.
    EXPECT_FALSE(page.screen->isSaving());
    EXPECT_FALSE(page.closed);
    EXPECT_TRUE(page.screen->findChild<QPushButton *>(u"saveButton"_s)->isEnabled());
    EXPECT_EQ(page.edit("totalField")->text(), u"59000"_s) << "every edit is kept";
}

// The names differ in one digit, 4 against 5 litres, so the product is proposed and not linked.
// Linking it unasked would add the stock to the wrong product.
TEST(InvoiceReviewScreenTest, AProposedMatchIsShownAndLinksOnlyWhenTheOwnerSaysSo)
{
    Product oil;
    oil.id = u"oil5"_s;
    oil.name = u"زيت محرك 5 لتر"_s;
    oil.stock = 7;
    Page page(invoiceOf(std::nullopt, {line(u"زيت محرك 4 لتر"_s, 5, 1000), line(u"قماش"_s, 2.6, 500)}), std::nullopt,
              {oil});
    const QList<RowCard *> cards = page.screen->findChildren<RowCard *>();
    ASSERT_EQ(cards.size(), 2);
    // The label is looked up once and read after every later step, so the card must update it in
    // place. A card that rebuilt its label would leave this pointer dangling.
    QLabel *status = cards[0]->findChild<QLabel *>(u"rowStatus"_s);
    EXPECT_TRUE(status->text().startsWith(RowCard::kProposed));
    EXPECT_TRUE(status->text().contains(oil.name));
    EXPECT_FALSE(page.screen->review().rows[0].linked);
    EXPECT_TRUE(cards[1]->findChild<QLabel *>(u"rowQtyHint"_s)->isVisible()) << "2.6 is outlined";
    // Once linked, the status counts the stock forward: 7 held + 5 on the line = 12.
    QTest::mouseClick(cards[0]->findChild<QPushButton *>(u"rowLink"_s), Qt::LeftButton);
    EXPECT_TRUE(page.screen->review().rows[0].linked);
    EXPECT_TRUE(status->text().endsWith(u"المخزون الحالي: 7  ←  بعد الإضافة: 12"_s)) << qPrintable(status->text());
    // Typing 3 in the quantity gives 7 + 3 = 10 at once, with no further click needed.
    page.type("rowQty", u"3"_s);
    EXPECT_TRUE(status->text().endsWith(u"بعد الإضافة: 10"_s)) << "the stock after follows the quantity";

    // Unlinking goes back to the proposed state, not to a new product: the row keeps its match,
    // and the link button is offered again.
    QTest::mouseClick(cards[0]->findChild<QPushButton *>(u"rowUnlink"_s), Qt::LeftButton);
    EXPECT_FALSE(page.screen->review().rows[0].linked);
    ASSERT_TRUE(page.screen->review().rows[0].product) << "the match is kept, to be linked again";
    EXPECT_TRUE(status->text().startsWith(RowCard::kProposed));
    EXPECT_TRUE(cards[0]->findChild<QPushButton *>(u"rowLink"_s)->isVisible());
}

// ---- the row card's conversion ----

struct ConversionCase {
    // Becomes part of the test's name, so it has to be unique within the suite and made of
    // letters, digits and underscores, as GoogleTest requires.
    const char *name;
    std::optional<QString> currency;
    // Dinars for one dollar, as stored by the shop. Left empty, the page falls back on its own
    // rate.
    std::optional<double> shopRate;
    // The cost of one unit as invoiced, in the invoice's currency.
    double cost;
    // The pack size read from the invoice. When present it fills the factor as the conversion is
    // switched on; when absent, the case types one.
    std::optional<double> unitsPerPack;
    QString typedFactor; // typed after switching the conversion on; empty: none typed
    QString factor;
    // The expected suggestion for one sale unit in dinars: cost, times the rate for a dollar
    // invoice, divided by the factor, times 1.3.
    QString retail;
    // The line resembles a product of the shop: a proposed, unlinked row, whose conversion is
    // not filled in when the page opens.
    bool proposed = false;
};

class RowCardConversionTest : public ::testing::TestWithParam<ConversionCase> {};

// Opens a page with a single row, switches its conversion on, types a factor if the case has one,
// and compares the factor and the retail price in the fields with the case's. The price must be
// reached without the test ever typing it.
TEST_P(RowCardConversionTest, SuggestsOneSaleUnitsPriceInTheShopsCurrency)
{
    const ConversionCase &c = GetParam();
    ParsedInvoiceItem item = line(u"زيت محرك 4 لتر"_s, 3, c.cost);
    item.unitsPerPack = c.unitsPerPack;
    ParsedInvoice invoice = invoiceOf(c.currency, {item});
    // Three units at the case's cost, so the invoice's total matches its only line.
    invoice.total = 3 * c.cost;
    Product oil;
    oil.id = u"oil5"_s;
    oil.name = u"زيت محرك 5 لتر"_s;
    Page page(invoice, c.shopRate, c.proposed ? QList<Product>{oil} : QList<Product>{});
    // Guards the setup: the proposed case must really have found its product, and the conversion
    // must start switched off, or the click below would turn it off.
    ASSERT_EQ(page.screen->review().rows[0].product.has_value(), c.proposed);
    ASSERT_FALSE(page.screen->review().rows[0].convOn);
    RowCard *card = page.screen->findChild<RowCard *>();
    ASSERT_NE(card, nullptr);
    QCheckBox *toggle = card->findChild<QCheckBox *>(u"rowConvToggle"_s);
    ASSERT_TRUE(toggle->isVisible());
    toggle->click();
    drainEvents();
    ASSERT_TRUE(card->conversionShown());
    if (!c.typedFactor.isEmpty())
        page.type("rowFactor", c.typedFactor);
    EXPECT_EQ(page.edit("rowFactor")->text(), c.factor);
    EXPECT_EQ(page.edit("rowRetail")->text(), c.retail);
    // The save works from the review's rows, so a suggestion written to the field alone would be
    // seen by the owner and then lost.
    EXPECT_EQ(page.screen->review().rows[0].retailCtrl, c.retail) << "the row holds what the field shows";
}

// The cases without a note work out as 6000 / 24 = 250, x 1.3 = 325, and 2 x 1480 = 2960, / 4 =
// 740, x 1.3 = 962. Of the four, the first alone leaves the factor to the invoice and has a
// proposed product.
INSTANTIATE_TEST_SUITE_P(
    RowCardTest, RowCardConversionTest,
    ::testing::Values(
        // 6000 / 12 x 1.3
        ConversionCase{"PackOfTwelveFromTheInvoice", std::nullopt, std::nullopt, 6000, 12, {}, u"12"_s, u"650"_s, true},
        ConversionCase{"TypedFactor", std::nullopt, std::nullopt, 6000, std::nullopt, u"24"_s, u"24"_s, u"325"_s},
        // 2 dollars x 1480 x 1.3: never 3 dinars for a 2-dollar item
        ConversionCase{"DollarCostAtTheShopsRate", u"USD"_s, 1480, 2, std::nullopt, u"1"_s, u"1"_s, u"3848"_s},
        ConversionCase{"DollarCostByFour", u"USD"_s, 1480, 2, std::nullopt, u"4"_s, u"4"_s, u"962"_s}),
    [](const ::testing::TestParamInfo<ConversionCase> &p) { return std::string(p.param.name); });

TEST(RowCardTest, APresetFillsBothUnitsAndTheFactorAndATypedPriceSurvivesEveryChange)
{
    Page page(invoiceOf(std::nullopt, {line(u"عصير"_s, 2, 6000)}));
    RowCard *card = page.screen->findChild<RowCard *>();
    card->findChild<QCheckBox *>(u"rowConvToggle"_s)->click();
    drainEvents();
    QTest::mouseClick(card->findChild<QPushButton *>(u"rowPreset3"_s), Qt::LeftButton);
    drainEvents();
    // A reference, not a copy, so the checks below see each change as it reaches the row. It holds
    // as long as the review's list of rows is not replaced or resized.
    const invoice_review::Row &row = page.screen->review().rows[0];
    EXPECT_EQ(row.unitCtrl, u"كرتون"_s);
    EXPECT_EQ(row.saleUnitCtrl, u"قطعة"_s);
    EXPECT_EQ(row.factorCtrl, u"24"_s);
    EXPECT_EQ(row.retailCtrl, u"325"_s);
    EXPECT_TRUE(card->findChild<QLabel *>(u"rowConvExplain"_s)->text().contains(u"→ المخزون: 48 قطعة"_s));

    // From here on the price is the owner's. A new cost, a typed factor and another preset follow,
    // each of which would otherwise bring a new suggestion; the last would be 7200 / 50 x 1.3 =
    // 187.2.
    page.type("rowRetail", u"400"_s);
    page.type("rowCost", u"7200"_s);
    page.type("rowFactor", u"12"_s);
    // The typed factor of 12 is not protected as the price is: a preset replaces it with 50, along
    // with the unit.
    QTest::mouseClick(card->findChild<QPushButton *>(u"rowPreset5"_s), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(row.factorCtrl, u"50"_s);
    EXPECT_EQ(row.unitCtrl, u"كيس"_s);
    EXPECT_EQ(row.retailCtrl, u"400"_s) << "the owner's price is never overwritten";
    EXPECT_EQ(page.edit("rowRetail")->text(), u"400"_s);
}

TEST(RowCardTest, TheCostsCurrencyFollowsTheInvoicesCurrency)
{
    Page page(invoiceOf(u"USD"_s, {line(u"عصير"_s, 2, 4)}), 1480);
    RowCard *card = page.screen->findChild<RowCard *>();
    // Searches the card afresh on each call, so it works whether the caption is rewritten or its
    // label replaced. With no such label it returns an empty string, which fails the comparison.
    const auto costCaption = [card] {
        for (QLabel *label : card->findChildren<QLabel *>())
            if (label->text().startsWith(u"سعر الكلفة ("_s))
                return label->text();
        return QString();
    };
    EXPECT_EQ(costCaption(), u"سعر الكلفة ($)"_s);
    // Both ways of changing the currency are tried, the toggle and the answer, since each has to
    // reach cards that are already built.
    page.screen->toggleCurrency();
    EXPECT_EQ(costCaption(), u"سعر الكلفة (د.ع)"_s);
    page.screen->answerCurrency(u"USD"_s);
    EXPECT_EQ(costCaption(), u"سعر الكلفة ($)"_s);
}

TEST(RowCardTest, TheConversionIsOfferedOnlyOnATickedNewProductRow)
{
    Product tea;
    tea.id = u"tea"_s;
    tea.name = u"شاي"_s;
    // The first line's name equals the product's, so that row is linked from the start. The second
    // has no counterpart in the shop and counts as a new product.
    Page page(invoiceOf(std::nullopt, {line(u"شاي"_s, 2, 1000), line(u"سكر"_s, 2, 1000)}), std::nullopt, {tea});
    const QList<RowCard *> cards = page.screen->findChildren<RowCard *>();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_FALSE(cards[0]->findChild<QCheckBox *>(u"rowConvToggle"_s)->isVisible()) << "a linked row keeps its product";
    QCheckBox *toggle = cards[1]->findChild<QCheckBox *>(u"rowConvToggle"_s);
    EXPECT_TRUE(toggle->isVisible());
    // The conversion is opened before the row is unticked, so that the check further down proves
    // the panel closes with the row and was not merely shut all along.
    toggle->click();
    drainEvents();
    EXPECT_TRUE(cards[1]->findChild<QWidget *>(u"rowConvPanel"_s)->isVisible());
    QCheckBox *tick = nullptr;
    for (QCheckBox *box : cards[1]->findChildren<QCheckBox *>())
        if (box->text().isEmpty())
            tick = box;
    ASSERT_NE(tick, nullptr);
    // Unticking must do several things together: drop the row from the selection, hide the
    // conversion and its panel, disable the quantity and dim the card.
    tick->click();
    drainEvents();
    EXPECT_FALSE(page.screen->review().rows[1].selected);
    EXPECT_FALSE(toggle->isVisible());
    EXPECT_FALSE(cards[1]->findChild<QWidget *>(u"rowConvPanel"_s)->isVisible());
    EXPECT_FALSE(cards[1]->findChild<QLineEdit *>(u"rowQty"_s)->isEnabled());
    auto *dim = qobject_cast<QGraphicsOpacityEffect *>(cards[1]->graphicsEffect());
    ASSERT_NE(dim, nullptr) << "an unticked row is dimmed";
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.55);
    // The effect belongs to the unticked card alone; its neighbour is left undimmed.
    EXPECT_EQ(cards[0]->graphicsEffect(), nullptr);
}

// Encodes an image in memory and returns the bytes. A quality of -1 leaves the choice to Qt's
// default for the format. An image that cannot be encoded gives an empty array.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

struct CompressCase {
    const char *name;
    QSize size;
    QSize expected;
};

class CompressImageTest : public ::testing::TestWithParam<CompressCase> {};

// Compares the function's output byte for byte with the same steps done here: scale to a width of
// 800 if wider, then encode as JPEG at 72. Both sides use the same Qt encoder, so any other
// quality or scaling shows up as a difference.
TEST_P(CompressImageTest, HoldsThePhotoAtEightHundredPixelsAsJpegOfQualitySeventyTwo)
{
    const CompressCase &c = GetParam();
    // RGB32 has no alpha channel, which a JPEG could not hold anyway.
    QImage source(c.size, QImage::Format_RGB32);
    // A gradient, so the encoder's quality shows in the bytes.
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    // The input is a PNG because it is lossless: the function starts from exactly the pixels drawn
    // above, and the expected bytes can be built from the source image.
    const QByteArray out = _compressImage(encoded(source, "PNG"));
    QImage back;
    ASSERT_TRUE(back.loadFromData(out, "JPEG")) << "the result is a JPEG";
    EXPECT_EQ(back.size(), c.expected);
    // The width alone decides. A photo of 800 or less keeps its size but is still encoded as JPEG.
    const QImage held = source.width() > 800 ? source.scaledToWidth(800, Qt::SmoothTransformation) : source;
    EXPECT_EQ(out, encoded(held, "JPEG", 72));
    // Shows that quality does change the bytes of this picture. On a plain one the equality above
    // could hold for several qualities and prove little.
    EXPECT_NE(out, encoded(held, "JPEG", 90)) << "not the encoder's other qualities";
}

// 801 x 400 sits one pixel over the limit: 400 x 800 / 801 is about 399.5, which comes out as 400.
INSTANTIATE_TEST_SUITE_P(RowCardTest, CompressImageTest,
                         ::testing::Values(CompressCase{"Wide", {1600, 1200}, {800, 600}},
                                           CompressCase{"JustOver", {801, 400}, {800, 400}},
                                           CompressCase{"Narrow", {640, 480}, {640, 480}}),
                         [](const ::testing::TestParamInfo<CompressCase> &p) { return std::string(p.param.name); });

// What cannot be decoded is handed back as it came, and empty input gives empty output, so a
// caller gets its own bytes and not an empty result in place of an unreadable photo.
TEST(RowCardTest, BytesThatAreNoImageComeBackUnchanged)
{
    const QByteArray junk("not a photo at all", 18);
    EXPECT_EQ(_compressImage(junk), junk);
    EXPECT_EQ(_compressImage({}), QByteArray());
}

// ---- the unit box and its sheet ----

struct UnitSheetCase {
    // A unit is expected in one place at most: as the highlighted chip when it is among the ready
    // ones, or in the text field when it is not.
    const char *name;
    QString current;
    QString highlighted;
    QString custom;
};

class UnitSheetOpeningTest : public ::testing::TestWithParam<UnitSheetCase> {};

TEST_P(UnitSheetOpeningTest, HighlightsTheCurrentUnitOrShowsItInTheField)
{
    const UnitSheetCase &c = GetParam();
    // Declared from the outside in. Locals are destroyed in reverse order, so the content goes
    // before the sheet and the sheet before this widget; a QWidget deletes the children it still
    // has, which must not happen to one on the stack.
    QWidget context;
    FormBottomSheet sheet(&context);
    UnitSheet content(c.current, &sheet);
    EXPECT_EQ(content.highlighted(), c.highlighted);
    EXPECT_EQ(content.findChild<QLineEdit *>(u"unitCustom"_s)->text(), c.custom);
    // Counts the chips painted in the highlight colour, so that a second chip left blue by mistake
    // is caught as well as a missing one.
    int blue = 0;
    for (QPushButton *chip : content.findChildren<QPushButton *>(u"unitChip"_s))
        blue += chip->styleSheet().contains(u"#1976d2"_s) ? 1 : 0;
    EXPECT_EQ(blue, c.highlighted.isEmpty() ? 0 : 1);
    EXPECT_EQ(content.findChildren<QPushButton *>(u"unitChip"_s).size(), 12);
}

// The units are given with blanks around them: they must be trimmed before being compared with the
// chips or shown in the field.
INSTANTIATE_TEST_SUITE_P(
    InvoiceReviewPickersTest, UnitSheetOpeningTest,
    ::testing::Values(UnitSheetCase{"OneOfTheTwelve", u" كرتون "_s, u"كرتون"_s, {}},
                      UnitSheetCase{"ATypedUnit", u" ربطة "_s, {}, u"ربطة"_s},
                      UnitSheetCase{"None", {}, {}, {}}),
    [](const ::testing::TestParamInfo<UnitSheetCase> &p) { return std::string(p.param.name); });

// A page with a single row, whose unit box can be opened again and again within one test.
struct UnitSheetOnPage : Page {
    UnitSheetOnPage() : Page(invoiceOf(std::nullopt, {line(u"سلك"_s, 2, 1000)})) {}
    // Returns the sheet now open, or null when the click opened none, which is itself a result one
    // test checks for.
    FormBottomSheet *open()
    {
        // A closed sheet is deleted later; gone first, it is never taken for the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::mouseClick(screen->findChild<UnitPicker *>(u"rowUnit"_s), Qt::LeftButton);
        drainEvents();
        return screen->findChild<FormBottomSheet *>();
    }
    const invoice_review::Row &row() { return screen->review().rows[0]; }
};

// Three visits to the same unit box: a chip, a typed unit and a dismissal. The row keeps its unit
// from one visit to the next, which is how the last can show that nothing changed.
TEST(InvoiceReviewPickersTest, AChipOrAConfirmedUnitReachesTheRowAndDismissingChangesNothing)
{
    UnitSheetOnPage page;
    FormBottomSheet *sheet = page.open();
    ASSERT_NE(sheet, nullptr);
    // The loop runs on after the chip is clicked. That works because a closed sheet is deleted
    // later, so the remaining chips still exist.
    for (QPushButton *chip : sheet->findChildren<QPushButton *>(u"unitChip"_s))
        if (chip->text() == u"علبة"_s)
            QTest::mouseClick(chip, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(page.row().unitCtrl, u"علبة"_s);
    EXPECT_TRUE(page.screen->findChild<UnitPicker *>(u"rowUnit"_s)->text().startsWith(u"علبة"_s));

    sheet = page.open();
    ASSERT_NE(sheet, nullptr);
    auto *custom = sheet->findChild<QLineEdit *>(u"unitCustom"_s);
    // Blanks alone count as no unit, so confirming must not close the sheet. The same sheet and
    // field are then used for the valid unit.
    custom->setText(u"   "_s);
    QTest::mouseClick(sheet->findChild<QPushButton *>(u"unitConfirm"_s), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(sheet->isVisible()) << "a blank unit leaves the sheet open";
    // The blanks around the word are dropped before it reaches the row.
    custom->setText(u" صفيحة "_s);
    QTest::mouseClick(sheet->findChild<QPushButton *>(u"unitConfirm"_s), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(page.row().unitCtrl, u"صفيحة"_s);

    sheet = page.open();
    ASSERT_NE(sheet, nullptr);
    sheet->findChild<QLineEdit *>(u"unitCustom"_s)->setText(u"كيس"_s);
    sheet->reject();
    drainEvents();
    EXPECT_EQ(page.row().unitCtrl, u"صفيحة"_s) << "dismissing changes nothing";
}

TEST(InvoiceReviewPickersTest, AnUntickedRowsUnitBoxOpensNothing)
{
    UnitSheetOnPage page;
    // Writing to the row directly tells the card nothing, so it is refreshed by hand before its
    // unit box is clicked.
    page.screen->review().rows[0].selected = false;
    page.screen->findChild<RowCard *>()->refresh();
    EXPECT_EQ(page.open(), nullptr);
}

// ---- the supplier and product pickers ----

Supplier supplierNamed(const QString &id, const QString &name, double debt)
{
    Supplier supplier;
    supplier.id = id;
    supplier.name = name;
    supplier.debtInPrimaryCurrency = debt;
    return supplier;
}

struct PickerSearchCase {
    const char *name;
    QString query;
    // The expected names in the order they are listed, not merely the set of them.
    QStringList shown;
};

class SupplierPickerSearchTest : public ::testing::TestWithParam<PickerSearchCase> {};

// The query is set on the picker directly, without typing into its search box, and the names left
// are compared as a list, so a change of order fails too.
TEST_P(SupplierPickerSearchTest, FoldsTheSearchAndKeepsTheGivenOrder)
{
    const PickerSearchCase &c = GetParam();
    QWidget context;
    FormBottomSheet sheet(&context);
    SupplierPickerSheet picker({supplierNamed(u"s1"_s, u"معمل إسمنت كربلاء"_s, 1234.6),
                                supplierNamed(u"s2"_s, u"شركة النور"_s, 0), supplierNamed(u"s3"_s, u"أسمنت الجنوب"_s, 10)},
                               &sheet);
    picker.setQuery(c.query);
    EXPECT_EQ(picker.shownNames(), c.shown);
}

// A bare alif finds both spellings, with the hamza below and above, and the two keep their given
// order. A query of blanks filters nothing, and one without a match leaves an empty list.
INSTANTIATE_TEST_SUITE_P(
    InvoiceReviewPickersTest, SupplierPickerSearchTest,
    ::testing::Values(PickerSearchCase{"AlifFolded", u"اسمنت"_s, {u"معمل إسمنت كربلاء"_s, u"أسمنت الجنوب"_s}},
                      PickerSearchCase{"Blanks", u"   "_s,
                                       {u"معمل إسمنت كربلاء"_s, u"شركة النور"_s, u"أسمنت الجنوب"_s}},
                      PickerSearchCase{"Nothing", u"حديد"_s, {}}),
    [](const ::testing::TestParamInfo<PickerSearchCase> &p) { return std::string(p.param.name); });

// 1234.6 is rounded to 1235, not cut to 1234.
TEST(InvoiceReviewPickersTest, ASuppliersDebtIsShownInWholeDinars)
{
    QWidget context;
    FormBottomSheet sheet(&context);
    SupplierPickerSheet picker({supplierNamed(u"s1"_s, u"معمل إسمنت"_s, 1234.6)}, &sheet);
    EXPECT_EQ(picker.detailOf(u"معمل إسمنت"_s), u"الدين الحالي: 1235 د.ع"_s);
}

// Clicks the named button and returns the sheet it opened, or null. Sheets already closed are
// deleted first: Qt holds deferred deletions for the event loop, and findChild could otherwise
// return the old sheet. The button must exist on the screen.
FormBottomSheet *openedSheet(QWidget *screen, const char *button)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::mouseClick(screen->findChild<QPushButton *>(QString::fromUtf8(button)), Qt::LeftButton);
    drainEvents();
    return screen->findChild<FormBottomSheet *>();
}

// Chooses the first entry that starts with the name, as an entry's text may go on with further
// details. The signal is emitted by hand, so the entry need not be scrolled into view. With no
// match nothing is chosen, and the caller's next check fails.
void tapEntry(FormBottomSheet *sheet, const QString &name)
{
    auto *list = sheet->findChild<QListWidget *>(u"pickerList"_s);
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text().startsWith(name)) {
            Q_EMIT list->itemClicked(list->item(i));
            break;
        }
    }
    drainEvents();
}

TEST(InvoiceReviewPickersTest, AChosenSupplierGoesWithTheSaveUntilItsNameIsRetyped)
{
    // The services are built by hand here because the test needs its own supplier list and has to
    // see the context that reaches the save.
    InvoiceReviewScreen::Services s;
    QList<InvoiceSaveRow> rows;
    std::optional<InvoicePurchaseContext> context;
    s.products = [] { return QList<Product>{}; };
    s.suppliers = []() -> QCoro::Task<std::optional<QList<Supplier>>> {
        co_return QList<Supplier>{supplierNamed(u"s9"_s, u"معمل إسمنت كربلاء"_s, 0)};
    };
    // Stores what it is given in the locals above by reference. They are declared before the
    // screen and so outlive it, and the default outcome counts as a save that went through.
    s.save = [&](QList<InvoiceSaveRow> r, std::optional<InvoicePurchaseContext> c) -> QCoro::Task<InvoiceSaveOutcome> {
        rows = r;
        context = c;
        co_return InvoiceSaveOutcome{};
    };
    ParsedInvoice invoice = invoiceOf(std::nullopt);
    invoice.total = 60000;
    InvoiceReviewScreen screen(std::move(s), invoice, std::nullopt);
    screen.resize(1280, 900);
    screen.show();
    drainEvents();
    FormBottomSheet *sheet = openedSheet(&screen, "pickSupplier");
    ASSERT_NE(sheet, nullptr);
    tapEntry(sheet, u"معمل إسمنت كربلاء"_s);
    ASSERT_TRUE(screen.chosenSupplier());
    QTest::mouseClick(screen.findChild<QPushButton *>(u"saveButton"_s), Qt::LeftButton);
    drainEvents();
    ASSERT_TRUE(context);
    // The id must travel with the name, so that the purchase is tied to the supplier picked from
    // the list and not to a name alone.
    EXPECT_EQ(context->supplierId, std::optional<QString>(u"s9"_s));
    EXPECT_EQ(context->supplierName, u"معمل إسمنت كربلاء"_s);

    sheet = openedSheet(&screen, "pickSupplier");
    ASSERT_NE(sheet, nullptr);
    sheet->reject();
    drainEvents();
    EXPECT_TRUE(screen.chosenSupplier()) << "dismissing changes nothing";
}

TEST(InvoiceReviewPickersTest, TheProductPickerLinksARowToTheChosenProductOfTheWholeCatalogue)
{
    Product cement;
    cement.id = u"c1"_s;
    cement.name = u"إسمنت مقاوم"_s;
    cement.stock = 40;
    Product tea;
    tea.id = u"t1"_s;
    tea.name = u"شاي"_s;
    Page page(invoiceOf(std::nullopt, {line(u"كيس اسود"_s, 4, 5000)}), std::nullopt, {tea, cement});
    // Neither product resembles the line, so the row starts with no proposal and the link below
    // can come from the picker alone.
    ASSERT_FALSE(page.screen->review().rows[0].product);
    FormBottomSheet *sheet = openedSheet(page.screen.get(), "rowPick");
    ASSERT_NE(sheet, nullptr);
    auto *picker = sheet->findChild<ProductPickerSheet *>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->shownNames(), (QStringList{u"شاي"_s, u"إسمنت مقاوم"_s})) << "the whole catalogue";
    picker->setQuery(u"اسمنت"_s);
    EXPECT_EQ(picker->detailOf(u"إسمنت مقاوم"_s), u"المخزون: 40"_s);
    // Two pictures of the open sheet, for a wide and a narrow page. The page's new size has to
    // take effect before the sheet is anchored to it, hence the events drained in between.
    for (const auto &[suffix, width] : {std::pair{"wide", 1280}, std::pair{"narrow", 390}}) {
        page.screen->resize(width, 900);
        drainEvents();
        sheet->anchor();
        drainEvents();
        EXPECT_TRUE(sheet->grab().save(QDir(QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/assistant"_s)
                                           .filePath(u"invoice_product_picker_"_s + QString::fromUtf8(suffix) + u".png"_s)));
    }
    // The query is still set, so the choice is made from the filtered list. It must yield the
    // product under that name, not the one at the same position in the whole catalogue, where tea
    // comes first.
    tapEntry(sheet, u"إسمنت مقاوم"_s);
    const invoice_review::Row &row = page.screen->review().rows[0];
    ASSERT_TRUE(row.product);
    EXPECT_EQ(row.product->id, u"c1"_s);
    EXPECT_TRUE(row.linked);
    // A product picked by the owner is no longer a guess, so the row is linked and not marked
    // fuzzy. The stock follows: 40 + 4 = 44.
    EXPECT_FALSE(row.fuzzy);
    const QString status = page.screen->findChild<QLabel *>(u"rowStatus"_s)->text();
    EXPECT_TRUE(status.endsWith(u"بعد الإضافة: 44"_s)) << status.toStdString();
}

// Draws four states of the page at two widths and saves them as pictures. Beyond the pictures
// being written and the unit sheet opening, nothing is checked.
TEST(InvoiceReviewScreenTest, Screenshots)
{
    // Comes before the first page is built, so that the pictures are drawn with the app's own
    // fonts.
    AppFonts::install();
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/assistant"_s;
    // Saving a picture does not create missing folders, so the folder is made first.
    QDir().mkpath(dir);
    Product oil;
    oil.id = u"oil5"_s;
    oil.name = u"زيت محرك 5 لتر"_s;
    oil.stock = 7;
    Product tea;
    tea.id = u"tea"_s;
    tea.name = u"شاي أحمد"_s;
    tea.stock = 12;
    // One invoice for several row states: a near match, a name differing by a hamza, a fractional
    // quantity and a new product. The lines come to 20 + 20 + 7.8 + 30 = 77.8 against a total of
    // 76.
    ParsedInvoice dollars = invoiceOf(u"USD"_s, {line(u"زيت محرك 4 لتر"_s, 5, 4), line(u"شاي احمد"_s, 10, 2),
                                                 line(u"قماش"_s, 2.6, 3), line(u"شاحن سريع"_s, 6, 5)});
    dollars.total = 76;
    ParsedInvoice unsure = invoiceOf(u"USD"_s);
    unsure.currencyConfidence = u"low"_s;
    // 2 packs of 24 make the 48 on the line. 48 x 250 = 12000 and 2 x 40000 = 80000 give the total
    // of 92000.
    ParsedInvoiceItem pack = line(u"عصير برتقال"_s, 48, 250);
    pack.unitsPerPack = 24;
    pack.packCount = 2;
    ParsedInvoice packs = invoiceOf(std::nullopt, {pack, line(u"كيبل كهرباء"_s, 2, 40000)});
    packs.total = 92000;
    struct Shot {
        const char *name;
        ParsedInvoice invoice;
        bool opening;
    };
    const Shot shots[] = {{"invoice_review_dollars", dollars, false},
                          {"invoice_review_opening", invoiceOf(std::nullopt), true},
                          {"invoice_review_question", unsure, false},
                          {"invoice_review_conversion", packs, false}};
    for (const Shot &shot : shots) {
        Page page(shot.invoice, std::nullopt, {oil, tea});
        page.screen->setLayoutDirection(Qt::RightToLeft);
        if (shot.opening)
            page.screen->setOpeningStock(true);
        // Both widths are taken from the same page, so the narrow picture also shows that an open
        // page lays itself out again.
        for (const auto &[suffix, width] : {std::pair{"wide", 1280}, std::pair{"narrow", 390}}) {
            page.screen->resize(width, 1100);
            drainEvents();
            EXPECT_TRUE(page.screen->grab().save(
                QDir(dir).filePath(QString::fromUtf8(shot.name) + u'_' + QString::fromUtf8(suffix) + u".png"_s)));
            // For the conversion page two more pictures are taken at each width: the open unit
            // sheet and the first card by itself.
            if (QString::fromUtf8(shot.name).endsWith(u"conversion"_s)) {
                QTest::mouseClick(page.screen->findChild<UnitPicker *>(u"rowUnit"_s), Qt::LeftButton);
                drainEvents();
                if (auto *sheet = page.screen->findChild<FormBottomSheet *>()) {
                    EXPECT_TRUE(sheet->grab().save(
                        QDir(dir).filePath(u"invoice_unit_sheet_"_s + QString::fromUtf8(suffix) + u".png"_s)));
                    // The sheet is closed and really deleted before the next width, or the next
                    // search could find this one again.
                    sheet->reject();
                    drainEvents();
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                } else {
                    // Records the failure but lets the remaining pictures be taken.
                    ADD_FAILURE() << "the unit sheet did not open";
                }
                // The card alone: its conversion panel and explanation sit below the page's fold.
                EXPECT_TRUE(page.screen->findChild<RowCard *>()->grab().save(
                    QDir(dir).filePath(u"invoice_row_conversion_"_s + QString::fromUtf8(suffix) + u".png"_s)));
            }
        }
    }
}

} // namespace
} // namespace norvale::test
