// The review rows of a read invoice: matching against the catalogue, the conversion found on the
// invoice, the currency rules and the translation of a row into what the save takes.

#include "features/ai_assistant/application/invoice_review_rows.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

using invoice_review::InvoiceReview;
using invoice_review::Row;
using invoice_review::VariantRow;

// Sets just the id and the name, which is enough for the matching tests; the other fields keep
// their defaults.
Product productNamed(const QString &id, const QString &name)
{
    Product p;
    p.id = id;
    p.name = name;
    return p;
}

ParsedInvoiceItem line(const QString &name, double quantity = 1, double cost = 1000)
{
    ParsedInvoiceItem item;
    item.name = name;
    item.quantity = quantity;
    item.unitCost = cost;
    return item;
}

// The second argument to the review stays IQD, so the currency passed here decides whether amounts
// need a rate; a dollar review should be given one.
InvoiceReview reviewOf(QList<ParsedInvoiceItem> items, const QString &currency = u"IQD"_s,
                       std::optional<double> rate = std::nullopt)
{
    ParsedInvoice invoice;
    invoice.currency = currency;
    invoice.items = std::move(items);
    return InvoiceReview(invoice, u"IQD"_s, rate, u"key-1"_s);
}

// One line name against one catalogue, with the expected result. The three outcomes are an equal
// name (linked, not fuzzy), a suggestion (fuzzy, not linked) and no product (neither).
struct MatchCase {
    const char *what;
    QString lineName;
    QList<Product> catalogue;
    std::optional<QString> productId;  // none: no product found
    bool fuzzy;
    bool linked;
};

class InvoiceReviewRowsMatchingTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(InvoiceReviewRowsMatchingTest, MatchesAsTheCatalogueSays)
{
    const MatchCase &c = GetParam();
    InvoiceReview review = reviewOf({line(c.lineName)});
    review._applyMatching(c.catalogue);
    const Row &row = review.rows.first();
    // Asserted, not just expected, because the next check reads through row.product. When neither
    // side has a product there is no id to compare.
    ASSERT_EQ(row.product.has_value(), c.productId.has_value()) << c.what;
    if (c.productId) {
        EXPECT_EQ(row.product->id, c.productId) << c.what;
    }
    EXPECT_EQ(row.fuzzy, c.fuzzy) << c.what;
    EXPECT_EQ(row.linked, c.linked) << c.what;
    // A suggested row counts as a new product until it is linked, although row.product is already
    // set.
    EXPECT_EQ(row.isNewProductRow(), !c.linked) << c.what;
}

// The cases turn on shared words. The Toyota oil line shares two words with x and three with y, so
// y wins from second place. The brake oil line shares one of its three words with a product of
// four, too little for a suggestion. The plain oil line shares two words with both products, so
// the first is kept.
INSTANTIATE_TEST_SUITE_P(
    InvoiceReviewRowsTest, InvoiceReviewRowsMatchingTest,
    ::testing::Values(
        MatchCase{"alif forms, taa marbuta, marks, case and blanks", u"  أرز بسمتي مُعطّرة BIG "_s,
                  {productNamed(u"x"_s, u"سكر"_s), productNamed(u"p1"_s, u"ارز بسمتي معطره big"_s)}, u"p1"_s, false, true},
        MatchCase{"of two such products the first wins", u"شاي احمد"_s,
                  {productNamed(u"a"_s, u"شاى أحمد"_s), productNamed(u"b"_s, u"شاي احمد"_s)}, u"a"_s, false, true},
        MatchCase{"another size is proposed, not linked", u"زيت محرك 4 لتر"_s,
                  {productNamed(u"oil5"_s, u"زيت محرك 5 لتر"_s)}, u"oil5"_s, true, false},
        MatchCase{"the first of equal similarity wins", u"زيت محرك"_s,
                  {productNamed(u"x"_s, u"زيت محرك 4 لتر"_s), productNamed(u"y"_s, u"زيت محرك 5 لتر"_s)}, u"x"_s, true,
                  false},
        MatchCase{"the higher similarity wins whatever its place", u"زيت محرك تويوتا"_s,
                  {productNamed(u"x"_s, u"زيت محرك 4 لتر"_s), productNamed(u"y"_s, u"زيت محرك تويوتا اصلي"_s)}, u"y"_s,
                  true, false},
        MatchCase{"below one half stays new", u"زيت فرامل ممتاز"_s,
                  {productNamed(u"x"_s, u"زيت محرك تويوتا اصلي"_s)}, std::nullopt, false, false},
        MatchCase{"one-letter words are never matched", u"ب ج د"_s,
                  {productNamed(u"x"_s, u"ب ج د"_s + u" كبير"_s), productNamed(u"y"_s, u"ب ج"_s)}, std::nullopt, false,
                  false},
        MatchCase{"an empty catalogue", u"شاي"_s, {}, std::nullopt, false, false}));

TEST(InvoiceReviewRowsTest, MatchingRunsOnceAndProposedRowsGetNoConversion)
{
    ParsedInvoiceItem packed = line(u"عصير برتقال"_s, 120, 250);
    // No packCount is given: unitsPerPack alone is enough for the conversion expected on the
    // second row.
    packed.unitsPerPack = 24;
    InvoiceReview review = reviewOf({packed, packed});
    // Renamed before the matching, so that of two equal packed lines one finds its product and the
    // other stays new.
    review.rows[1].item.name = u"شيء اخر تماما"_s;
    review._applyMatching({productNamed(u"j"_s, u"عصير برتقال"_s)});
    EXPECT_TRUE(review.rows[0].linked);
    EXPECT_FALSE(review.rows[0].convOn) << "a matched product keeps its own units";
    EXPECT_TRUE(review.rows[1].convOn);
    // This catalogue holds the second row's exact name, so a second run would link it; the product
    // staying empty shows that the call did nothing.
    review._applyMatching({productNamed(u"k"_s, u"شيء اخر تماما"_s)});
    EXPECT_FALSE(review.rows[1].product) << "matching runs once per review";
}

// The same 30,000 dinars seen two ways: 120 pieces at 250 are shown as 5 cartons at 250 x 24 =
// 6000, and saving turns them back into 5 x 24 = 120 pieces at 6000 / 24 = 250. The retail price
// is per piece, 250 x 1.3 = 325.
TEST(InvoiceReviewRowsTest, APackOnTheInvoiceBecomesAConversion)
{
    ParsedInvoiceItem item = line(u"علبة مناديل"_s, 120, 250);
    item.unitsPerPack = 24;
    item.packCount = 5;
    InvoiceReview review = reviewOf({item});
    review._applyMatching({});
    const Row &row = review.rows.first();
    EXPECT_TRUE(row.convOn);
    EXPECT_TRUE(row.convDetected);
    EXPECT_EQ(row.qtyCtrl, u"5"_s);
    EXPECT_EQ(row.unitCtrl, u"كرتون"_s);
    EXPECT_EQ(row.saleUnitCtrl, u"قطعة"_s);
    EXPECT_EQ(row.factorCtrl, u"24"_s);
    EXPECT_EQ(row.costCtrl, u"6000"_s);
    EXPECT_EQ(row.retailCtrl, u"325"_s);
    ASSERT_TRUE(row.convReady());
    const InvoiceSaveRow saved = review.toSaveRow(row);
    EXPECT_EQ(saved.quantity, 120);
    EXPECT_DOUBLE_EQ(saved.unitCost, 250);
    EXPECT_EQ(saved.unit, u"قطعة"_s);
    EXPECT_EQ(saved.purchaseUnit, u"كرتون"_s);
    EXPECT_EQ(saved.conversionFactor, 24);
    EXPECT_TRUE(saved.hasConversion());
}

TEST(InvoiceReviewRowsTest, OnePerPackGivesNoConversion)
{
    ParsedInvoiceItem item = line(u"قلم"_s, 10, 250);
    item.unitsPerPack = 1;
    InvoiceReview review = reviewOf({item});
    review._applyMatching({});
    EXPECT_FALSE(review.rows.first().convOn);
}

// The cost of 2 dollars becomes 2 x 1480 = 2960 dinars and the retail price 2960 x 1.3 = 3848. The
// saved row keeps the dollar cost and the rate beside the dinar cost.
TEST(InvoiceReviewRowsTest, ADollarInvoiceIsPricedAndSavedInDinars)
{
    InvoiceReview review = reviewOf({line(u"شاحن"_s, 3, 2)}, u"USD"_s, 1480);
    EXPECT_TRUE(review._isForeignUsd());
    EXPECT_EQ(review.rows.first().retailCtrl, u"3848"_s);
    const InvoiceSaveRow saved = review.toSaveRow(review.rows.first());
    EXPECT_DOUBLE_EQ(saved.unitCost, 2960);
    EXPECT_EQ(saved.purchaseCurrency, u"USD"_s);
    EXPECT_EQ(saved.unitCostInPurchaseCurrency, 2);
    EXPECT_EQ(saved.exchangeRate, 1480);
    // An unreadable rate leaves amounts as they are rather than making them 0.
    review.rateCtrl = u"abc"_s;
    EXPECT_DOUBLE_EQ(review._toPrimary(2), 2);
    // The rate itself does read 0, so code that multiplies by _rate() directly would lose the
    // amount that _toPrimary keeps.
    EXPECT_DOUBLE_EQ(review._rate(), 0);
}

// The texts a row's fields hold and what saving makes of them. convOn is the row's switch, while
// convReady also needs a usable factor and a sale unit; without these the row is saved in its
// purchase unit.
struct SaveCase {
    const char *what;
    QString qty;
    bool convOn;
    QString unit;
    QString saleUnit;
    QString factor;
    int quantity;
    QString savedUnit;
    bool convReady;
};

class InvoiceReviewRowsSaveTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(InvoiceReviewRowsSaveTest, QuantityAndUnitAsTheRowSays)
{
    const SaveCase &c = GetParam();
    InvoiceReview review = reviewOf({line(u"سلك"_s, 1, 1200)});
    Row &row = review.rows.first();
    row.qtyCtrl = c.qty;
    row.convOn = c.convOn;
    row.unitCtrl = c.unit;
    row.saleUnitCtrl = c.saleUnit;
    row.factorCtrl = c.factor;
    EXPECT_EQ(row.convReady(), c.convReady) << c.what;
    const InvoiceSaveRow saved = review.toSaveRow(row);
    EXPECT_EQ(saved.quantity, c.quantity) << c.what;
    EXPECT_EQ(saved.unit, c.savedUnit) << c.what;
    // The cost is divided only when the conversion is ready: 1200 / 12 = 100 a piece. The
    // condition also keeps the case with a factor of 0 from dividing by it.
    EXPECT_DOUBLE_EQ(saved.unitCost, c.convReady ? 1200 / c.factor.toDouble() : 1200) << c.what;
}

// With the conversion ready, 3 cartons of 12 are saved as 36 pieces. In the two cases that are not
// ready the same 3 is saved as 3 cartons, and 2.6 gives 0, not a rounded 2 or 3.
INSTANTIATE_TEST_SUITE_P(
    InvoiceReviewRowsTest, InvoiceReviewRowsSaveTest,
    ::testing::Values(SaveCase{"3 packs of 12", u"3"_s, true, u"كرتون"_s, u"قطعة"_s, u"12"_s, 36, u"قطعة"_s, true},
                      SaveCase{"a quantity read as 2.6 saves none", u"2.6"_s, false, u"متر"_s, {}, {}, 0, u"متر"_s, false},
                      SaveCase{"a factor of 0 is not ready", u"3"_s, true, u"كرتون"_s, u"قطعة"_s, u"0"_s, 3, u"كرتون"_s,
                               false},
                      SaveCase{"no sale unit is not ready", u"3"_s, true, u"كرتون"_s, u""_s, u"12"_s, 3, u"كرتون"_s,
                               false}));

// The text keeps 2.6 for the owner to see and mend, while the saved quantity is 0 until it is a
// whole number.
TEST(InvoiceReviewRowsTest, AQuantityThatIsNotWholeStaysAsRead)
{
    InvoiceReview review = reviewOf({line(u"قماش"_s, 2.6, 5000)});
    EXPECT_EQ(review.rows.first().qtyCtrl, u"2.6"_s);
    EXPECT_EQ(review.toSaveRow(review.rows.first()).quantity, 0);
}

TEST(InvoiceReviewRowsTest, VariantLinesOfNoQuantityOrNameAreLeftOut)
{
    InvoiceReview review = reviewOf({line(u"قميص"_s, 7, 5000)});
    Row &row = review.rows.first();
    row.variantsOn = true;
    // S with 3 and XL with 4 survive. M has no quantity, the third has a blank name and the 1.5 of
    // L is not whole, so those three are dropped.
    row.variants = {VariantRow{u"S"_s, u"3"_s, std::nullopt}, VariantRow{u"M"_s, u"0"_s, std::nullopt},
                    VariantRow{u" "_s, u"2"_s, std::nullopt}, VariantRow{u"L"_s, u"1.5"_s, std::nullopt},
                    VariantRow{u"XL"_s, u"4"_s, QMap<QString, QString>{{u"المقاس"_s, u"XL"_s}}}};
    ASSERT_TRUE(row.variantsReady());
    const InvoiceSaveRow saved = review.toSaveRow(row);
    ASSERT_EQ(saved.variants.size(), 2);
    EXPECT_EQ(saved.variants[0], (InvoiceVariant{u"S"_s, 3, std::nullopt}));
    EXPECT_EQ(saved.variants[1].value, u"XL"_s);
    EXPECT_EQ(saved.variants[1].attributes->value(u"المقاس"_s), u"XL"_s);

    // One usable line made the variants ready above; with none left they are not ready, and the
    // saved row has no variants even though variantsOn is still true.
    row.variants = {VariantRow{u"M"_s, u"0"_s, std::nullopt}};
    EXPECT_FALSE(row.variantsReady());
    EXPECT_TRUE(review.toSaveRow(row).variants.isEmpty());
}

TEST(InvoiceReviewRowsTest, ALinkedRowAddsStockAndCarriesNoPhoto)
{
    InvoiceReview review = reviewOf({line(u"شاي"_s, 4, 1000)});
    review._applyMatching({productNamed(u"p"_s, u"شاي"_s)});
    Row &row = review.rows.first();
    row.imageBytes = QByteArray("jpeg");
    InvoiceSaveRow saved = review.toSaveRow(row);
    ASSERT_TRUE(saved.matchedProduct);
    EXPECT_EQ(saved.matchedProduct->id, u"p"_s);
    EXPECT_FALSE(saved.imageBytes);
    // Clearing the flag is enough: the saved row follows linked, so the match goes and the photo,
    // held in the row all along, is passed on for a new product.
    row.linked = false;  // the owner unlinks it
    saved = review.toSaveRow(row);
    EXPECT_FALSE(saved.matchedProduct);
    EXPECT_TRUE(saved.imageBytes);
}

// Both lines count: 2 x 1500 + 3 x 250 = 3750, though the second is unticked and is missing from
// the rows to save.
TEST(InvoiceReviewRowsTest, LinesValueCountsEveryRowTickedOrNot)
{
    InvoiceReview review = reviewOf({line(u"أ"_s, 2, 1500), line(u"ب"_s, 3, 250)});
    review.rows[1].selected = false;
    EXPECT_DOUBLE_EQ(review.linesValue(), 3750);
    EXPECT_EQ(review.selectedSaveRows().size(), 1);
}

// The fewest significant digits, by the C library, that read back as x.
int shortestDigits(double x)
{
    char buffer[64];
    for (int precision = 1; precision <= 17; ++precision) {
        // The e format prints one digit before the point, so precision - 1 after it gives
        // precision significant digits. Seventeen are enough to read back any finite double.
        std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, x);
        if (std::strtod(buffer, nullptr) == x)
            return precision;
    }
    return 17;
}

int significantDigits(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits.append(c);
    }
    while (digits.startsWith(u'0'))
        digits.remove(0, 1);
    while (digits.endsWith(u'0'))
        digits.chop(1);
    return int(digits.size());
}

TEST(InvoiceReviewRowsTest, NumStrIsTheShortestTextThatReadsBack)
{
    EXPECT_EQ(invoice_review::_numStr(1500), u"1500"_s);
    EXPECT_EQ(invoice_review::_numStr(2.5), u"2.5"_s);
    EXPECT_EQ(invoice_review::_numStr(0.1), u"0.1"_s);
    EXPECT_EQ(invoice_review::_numStr(-3), u"-3"_s);
    // A fixed seed makes each run try the same values, so a failure can be repeated.
    QRandomGenerator random(20261217);
    for (int i = 0; i < 10000; ++i) {
        // Amounts of every size an invoice holds, and whole numbers among them.
        const double magnitude = std::pow(10.0, random.bounded(-4, 9));
        double x = random.generateDouble() * magnitude;
        // Every fifth value is made whole. Small ones can round to 0, which is why the checks on x
        // != 0 follow.
        if (i % 5 == 0)
            x = std::round(x);
        const QString text = invoice_review::_numStr(x);
        bool ok = false;
        // Compared without tolerance: the text must give back the very same double, or an amount
        // would shift by being shown and read again.
        ASSERT_EQ(text.toDouble(&ok), x) << qPrintable(text);
        ASSERT_TRUE(ok);
        ASSERT_FALSE(text.contains(u'e')) << qPrintable(text);
        if (x != 0 && x == std::round(x)) {
            ASSERT_FALSE(text.contains(u'.')) << qPrintable(text);
        }
        // Zero is left out because the two counters differ on it: significantDigits strips it to 0
        // digits, shortestDigits gives 1.
        if (x != 0) {
            ASSERT_EQ(significantDigits(text), shortestDigits(x)) << qPrintable(text);
        }
    }
}

// 2.5 tells this rule from rounding halves to even, which would give 2, and -2.5 tells it from
// floor(x + 0.5), which would give -2.
TEST(InvoiceReviewRowsTest, IntStrRoundsHalvesAwayFromZero)
{
    EXPECT_EQ(invoice_review::_intStr(2.5), u"3"_s);
    EXPECT_EQ(invoice_review::_intStr(-2.5), u"-3"_s);
    EXPECT_EQ(invoice_review::_intStr(0.49), u"0"_s);
}

// The single character 4 is kept because it is a digit, so a size still counts when two names are
// compared. The X is dropped as a lone letter, and the no-break space before it separates words
// like a plain one.
TEST(InvoiceReviewRowsTest, TokensKeepDigitsAndDropSingleLetters)
{
    EXPECT_EQ(invoice_review::_tokens(u"زيت محرك 4 لتر"_s), (QSet<QString>{u"زيت"_s, u"محرك"_s, u"4"_s, u"لتر"_s}));
    EXPECT_EQ(invoice_review::_tokens(u"فلتر(هواء)/تويوتا،كامري\u00a0X"_s),
              (QSet<QString>{u"فلتر"_s, u"هواء"_s, u"تويوتا"_s, u"كامري"_s}));
}

// The words as the pattern "[\s\*\(\)،,\-/\\]+" with Unicode properties splits them.
QSet<QString> wordsByThePattern(const QString &text)
{
    // Without the Unicode option \s would miss spaces such as U+2003, which the random texts below
    // contain.
    static const QRegularExpression separators(u"[\\s\\*\\(\\)،,\\-/\\\\]+"_s,
                                               QRegularExpression::UseUnicodePropertiesOption);
    QSet<QString> words;
    // Both sides normalise through the same _norm, so the comparison tests the splitting and the
    // word filter, not the folding of letters.
    for (const QString &word : invoice_review::_norm(text).split(separators, Qt::SkipEmptyParts)) {
        bool digits = true;
        for (const QChar c : word)
            digits = digits && c.isDigit();
        // The digit test matters for words of one character, since longer ones are kept anyway.
        // isDigit also accepts Arabic-Indic digits, so a lone ٤ stays.
        if (word.size() >= 2 || digits)
            words.insert(word);
    }
    return words;
}

TEST(InvoiceReviewRowsTest, TokensSplitAsTheSeparatorPatternDoes)
{
    // Mixes letters, both kinds of digits, every listed separator, several kinds of blank, and two
    // letters with variant forms. Texts of 1 to 23 characters drawn from so few symbols often put
    // separators side by side or at the ends.
    const QString alphabet = u"ab زيت٤5*()،,-/\\ \u00a0\u2003\t\nةأ"_s;
    QRandomGenerator random(124);
    for (int i = 0; i < 2000; ++i) {
        QString text;
        const int length = int(random.bounded(1, 24));
        for (int c = 0; c < length; ++c)
            text.append(alphabet.at(qsizetype(random.bounded(int(alphabet.size())))));
        ASSERT_EQ(invoice_review::_tokens(text), wordsByThePattern(text)) << qPrintable(text);
    }
}

} // namespace
} // namespace norvale::test
