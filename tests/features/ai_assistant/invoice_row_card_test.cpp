// A row card's panels under QTest: the variants with their generator, the auto-parts chips, the
// expiry picker, serial tracking, the optional section with its photo, and what each shows on a
// ticked, unticked, new or linked row.

#include "features/ai_assistant/invoice_review_page.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "features/ai_assistant/application/agent_chat_controller.h"
#include "features/ai_assistant/presentation/ai_quota_bar.h"
#include "shared/features/access_sources.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/utils/shop_date_utils.h"
#include "features/clients/typing.h"
#include "features/inventory/presentation/warranty_months_dropdown.h"
#include "shared/services/image_picker.h"

#include <QBuffer>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

// A picker that answers at once, with the paths in next or with an error, so a test drives the
// gallery and camera buttons without a real dialog. The page is handed its address only, so a test
// declares it before the page.
class ScriptedPicker final : public ImagePicker {
public:
    QStringList next;
    bool failing = false;
    // Empty until a pick is asked for, so a set value also proves that the button reached the
    // picker.
    std::optional<Request> asked;
    QCoro::Task<QStringList> pickMultiImage(QWidget *, Request request) override
    {
        // Noted before the failure, so a failing pick leaves its request as well. The co_return
        // below makes this a coroutine: the error is kept in the task and rises where the caller
        // awaits it, not at the call itself.
        asked = request;
        if (failing)
            throw AppError(u"no pictures"_s);
        co_return next;
    }
};

// Every panel switched on, the given clock and picker.
struct PanelPage : Page {
    // The clock and picker are held as plain pointers and may be null. Whatever is passed has to
    // outlive the page, so the tests declare theirs first and let the page be destroyed before
    // them.
    PanelPage(QList<ParsedInvoiceItem> items, QList<Product> catalogue = {}, Clock *clock = nullptr,
              ImagePicker *picker = nullptr)
        : Page(invoiceOf(std::nullopt, std::move(items)), std::nullopt, std::move(catalogue),
               [clock, picker](InvoiceReviewScreen::Services &s) {
                   s.showAutoParts = true;
                   s.showExpiry = true;
                   s.showSerial = true;
                   s.clock = clock;
                   s.picker = picker;
               })
    {
    }
    // The tests take the i-th card to belong to the i-th row, so cards have to be children of the
    // screen in row order. The index has to be that of a card already made.
    RowCard *card(int i = 0) { return screen->findChildren<RowCard *>().at(i); }
    // A reference into the screen's own list, so a test reads it afresh after each action instead
    // of keeping it over a change to the rows.
    invoice_review::Row &row(int i = 0) { return screen->review().rows[i]; }
    template <typename T> T *in(int i, const char *name) { return card(i)->findChild<T *>(QString::fromUtf8(name)); }
    // A panel the card has not made yet is not shown either.
    bool shown(int i, const char *name)
    {
        // isVisible is true just when each ancestor is visible too, so a widget inside a closed
        // section counts as not shown, even if nobody hid the widget itself.
        QWidget *w = in<QWidget>(i, name);
        return w && w->isVisible();
    }
    void click(int i, const char *name)
    {
        // A check box reacts to the mouse over its mark and text alone, and a press at the centre
        // of a wide one can miss both. It is therefore toggled by click(), while other buttons get
        // a real mouse press at their centre.
        QAbstractButton *button = in<QAbstractButton>(i, name);
        if (auto *box = qobject_cast<QCheckBox *>(button))
            box->click();
        else
            QTest::mouseClick(button, Qt::LeftButton);
        drainEvents();
    }
    void typeIn(int i, const char *name, const QString &text)
    {
        // With everything selected, the typed text replaces what the field held. Without this, a
        // second typeIn on the same field, as in the chip test, would add to the first.
        QLineEdit *e = in<QLineEdit>(i, name);
        e->selectAll();
        typeText(e, text);
        drainEvents();
    }
    QStringList variantNames()
    {
        // Read from the first row's data and not from its widgets, so a test can compare the two
        // separately.
        QStringList out;
        for (const invoice_review::VariantRow &v : row().variants)
            out.append(v.nameCtrl);
        return out;
    }
};

// The two options are tried in both orders: each must hide the other's toggle while it is on and
// give it back when it goes off.
TEST(RowCardTest, ConversionAndVariantsExcludeEachOther)
{
    ParsedInvoiceItem item = line(u"تيشيرت"_s, 4, 6000);
    PanelPage page({item});
    ASSERT_TRUE(page.shown(0, "rowConvToggle"));
    ASSERT_TRUE(page.shown(0, "rowVariantToggle"));

    page.click(0, "rowVariantToggle");
    EXPECT_TRUE(page.row().variantsOn);
    EXPECT_FALSE(page.shown(0, "rowConvToggle")) << "no conversion for a product with variants";
    EXPECT_TRUE(page.shown(0, "rowVariantPanel"));
    EXPECT_EQ(page.row().variantLabelCtrl, u"اللون"_s);
    EXPECT_EQ(page.row().variants.size(), 2) << "two empty lines to start from";

    // The variants go off first, because the conversion toggle is hidden while they are on and
    // there would be nothing to click.
    page.click(0, "rowVariantToggle");
    page.click(0, "rowConvToggle");
    EXPECT_TRUE(page.card()->conversionShown());
    EXPECT_FALSE(page.shown(0, "rowVariantToggle")) << "no variants while the conversion is shown";
    EXPECT_FALSE(page.shown(0, "rowVariantPanel"));

    // Unticking the conversion offers the variants again; switching them on keeps the conversion off.
    page.click(0, "rowConvToggle");
    ASSERT_TRUE(page.shown(0, "rowVariantToggle"));
    page.click(0, "rowVariantToggle");
    EXPECT_TRUE(page.row().variantsOn);
    EXPECT_FALSE(page.row().convOn);
    // The flag is what the card shows; the save row is what gets stored. Both are checked, so that
    // a product with variants cannot carry a leftover conversion factor into the save.
    EXPECT_FALSE(page.screen->review().toSaveRow(page.row()).conversionFactor);
}

// One run of the generator: the text typed in each list, then the names, label and attributes
// expected. An attribute entry of nullopt means a line the generator did not make. The name
// becomes part of the test's name, so it must be unique and made of letters and digits.
struct MatrixCase {
    const char *name;
    QString sizes;
    QString colours;
    QStringList lines;
    QString label;
    QList<std::optional<QMap<QString, QString>>> attributes;
};

class RowCardMatrixTest : public ::testing::TestWithParam<MatrixCase> {};

// Switching the variants on leaves two empty lines, and the generator has to replace them, not add
// to them: two sizes by two colours must end with four lines, not six.
TEST_P(RowCardMatrixTest, TheGeneratorMakesEveryLineAndNamesTheKind)
{
    const MatrixCase &c = GetParam();
    PanelPage page({line(u"تيشيرت"_s, 4, 6000)});
    page.click(0, "rowVariantToggle");
    EXPECT_FALSE(page.shown(0, "rowSizes")) << "the generator opens with its check line";
    page.click(0, "rowMatrixToggle");
    ASSERT_TRUE(page.shown(0, "rowSizes"));
    // An empty list in the case means the field is not touched at all, which differs from typing
    // only a comma and spaces.
    if (!c.sizes.isEmpty())
        page.typeIn(0, "rowSizes", c.sizes);
    if (!c.colours.isEmpty())
        page.typeIn(0, "rowColours", c.colours);
    page.click(0, "rowGenerate");
    EXPECT_EQ(page.variantNames(), c.lines);
    EXPECT_EQ(page.row().variantLabelCtrl, c.label);
    EXPECT_EQ(page.in<QLineEdit>(0, "rowVariantLabel")->text(), c.label);
    ASSERT_EQ(page.row().variants.size(), c.attributes.size());
    for (qsizetype i = 0; i < c.attributes.size(); ++i) {
        EXPECT_EQ(page.row().variants[i].attributes, c.attributes[i]);
        // A generated line gets a name and attributes but no quantity; that is left for the user
        // to type.
        EXPECT_TRUE(page.row().variants[i].qtyCtrl.isEmpty());
    }
    // The widgets are gathered by name from the whole card, so an old line still attached to it
    // would show up here as an extra entry.
    QStringList shownNames;
    for (QLineEdit *e : page.card()->findChildren<QLineEdit *>(u"rowVariantName"_s))
        shownNames.append(e->text());
    EXPECT_EQ(shownNames, c.lines) << "one line on the card per variant";
}

using Attributes = QMap<QString, QString>;
// The keys under which attributes are stored. With one list typed, the label is the same text as
// its key; with both typed, it is a joined text of its own.
const QString kSize = u"المقاس"_s;
const QString kColour = u"اللون"_s;

// Sizes run in the outer loop and colours in the inner one, so both lines of S come before those
// of M. Entries are trimmed and empty ones dropped: the doubled comma in the first case still
// gives two colours, 2 x 2 = 4 lines, and the trailing comma after XL gives no third size.
INSTANTIATE_TEST_SUITE_P(
    RowCardTest, RowCardMatrixTest,
    ::testing::Values(
        MatrixCase{"SizesByColours", u"S, M"_s, u"أحمر,,أزرق"_s,
                   {u"S / أحمر"_s, u"S / أزرق"_s, u"M / أحمر"_s, u"M / أزرق"_s}, u"مقاس×لون"_s,
                   {Attributes{{kSize, u"S"_s}, {kColour, u"أحمر"_s}}, Attributes{{kSize, u"S"_s}, {kColour, u"أزرق"_s}},
                    Attributes{{kSize, u"M"_s}, {kColour, u"أحمر"_s}}, Attributes{{kSize, u"M"_s}, {kColour, u"أزرق"_s}}}},
        MatrixCase{"ColoursAlone", {}, u" أحمر , أزرق"_s, {u"أحمر"_s, u"أزرق"_s}, u"اللون"_s,
                   {Attributes{{kColour, u"أحمر"_s}}, Attributes{{kColour, u"أزرق"_s}}}},
        MatrixCase{"SizesAlone", u"L,XL,"_s, {}, {u"L"_s, u"XL"_s}, u"المقاس"_s,
                   {Attributes{{kSize, u"L"_s}}, Attributes{{kSize, u"XL"_s}}}},
        // Two empty lists leave the lines the toggle made, and the label, as they were.
        MatrixCase{"NothingTyped", u" , "_s, {}, {{}, {}}, u"اللون"_s,
                   {std::nullopt, std::nullopt}}),
    [](const ::testing::TestParamInfo<MatrixCase> &p) { return std::string(p.param.name); });

// The sum line compares the variants' total with the row's quantity of 5: 3 + 2 matches, 3 + 2 + 4
// = 9 does not, and removing the 3 leaves 6, which does not either. A mismatch is only reported;
// the quantity field is not changed to fit.
TEST(RowCardTest, VariantLinesAreAddedRemovedAndSummedAgainstTheQuantity)
{
    PanelPage page({line(u"تيشيرت"_s, 5, 6000)});
    page.click(0, "rowVariantToggle");
    QList<QLineEdit *> qty = page.card()->findChildren<QLineEdit *>(u"rowVariantQty"_s);
    ASSERT_EQ(qty.size(), 2);
    QTest::keyClicks(qty[0], u"3"_s);
    QTest::keyClicks(qty[1], u"2"_s);
    drainEvents();
    QLabel *sum = page.in<QLabel>(0, "rowVariantSum");
    EXPECT_EQ(sum->text(), u"مجموع المتغيّرات: 5 ✓"_s);
    // The colour is part of the message: one for a sum that equals the quantity, another for one
    // that differs, checked below.
    EXPECT_TRUE(sum->styleSheet().contains(u"#2e7d32"_s));

    page.click(0, "rowAddVariant");
    ASSERT_EQ(page.row().variants.size(), 3);
    // The earlier list is a snapshot from before the click, so it lacks the new line and has to be
    // read again.
    qty = page.card()->findChildren<QLineEdit *>(u"rowVariantQty"_s);
    ASSERT_EQ(qty.size(), 3);
    QTest::keyClicks(qty[2], u"2.5"_s);
    drainEvents();
    EXPECT_EQ(sum->text(), u"مجموع المتغيّرات: 5 ✓"_s) << "2.5 is no whole number and counts 0";
    // keyClicks types at the cursor, so without clearing the field would read 2.54 and again count
    // as 0.
    qty[2]->clear();
    QTest::keyClicks(qty[2], u"4"_s);
    drainEvents();
    EXPECT_EQ(sum->text(), u"مجموع المتغيّرات: 9 (الكمية بالأعلى: 5) — المخزون يتحدّد من المتغيّرات"_s);
    EXPECT_TRUE(sum->styleSheet().contains(u"#d32f2f"_s));

    // The first of the three lines goes, so the quantities left must be 2 and 4 in that order.
    // Removing the last one instead would leave 3 and 2.
    QList<QPushButton *> removes = page.card()->findChildren<QPushButton *>(u"rowVariantRemove"_s);
    QTest::mouseClick(removes[0], Qt::LeftButton);
    drainEvents();
    // Widgets given to deleteLater are not removed by plain event processing outside an event
    // loop. Sending the deferred deletes here makes them go, so the count of quantity fields below
    // sees live lines only.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(page.row().variants.size(), 2);
    EXPECT_EQ(page.row().variants[0].qtyCtrl, u"2"_s);
    EXPECT_EQ(page.row().variants[1].qtyCtrl, u"4"_s);
    EXPECT_EQ(sum->text(), u"مجموع المتغيّرات: 6 (الكمية بالأعلى: 5) — المخزون يتحدّد من المتغيّرات"_s);
    EXPECT_EQ(page.card()->findChildren<QLineEdit *>(u"rowVariantQty"_s).size(), 2);
}

// Two separate lists share the same kind of editor: one is filled by its add button, the other by
// the Return key, and dropping a chip from one must not touch the other.
TEST(RowCardTest, TheChipEditorsKeepEachEntryOnceAndDropOnTheirMark)
{
    PanelPage page({line(u"فلتر زيت"_s, 2, 9000)});
    ASSERT_TRUE(page.shown(0, "rowAutoParts"));
    page.typeIn(0, "rowPartNumber", u"90915-YZZE1"_s);
    EXPECT_EQ(page.row().partNumberCtrl, u"90915-YZZE1"_s);
    // The second entry equals the first once trimmed, and the third is blank once trimmed, so
    // three presses of the button leave a single chip.
    for (const QString &typed : {u"15601-44011"_s, u" 15601-44011 "_s, u"   "_s}) {
        page.typeIn(0, "rowAltInput", typed);
        page.click(0, "rowAltAdd");
    }
    EXPECT_EQ(page.row().alternateNumbers, QStringList{u"15601-44011"_s}) << "the same number twice keeps one chip";
    // Trimmed before the check, so spaces left behind by the blank entry are accepted as well as a
    // cleared field.
    EXPECT_TRUE(page.in<QLineEdit>(0, "rowAltInput")->text().trimmed().isEmpty());
    page.typeIn(0, "rowFitmentInput", u"تويوتا كورولا 2014-2019"_s);
    QTest::keyClick(page.in<QLineEdit>(0, "rowFitmentInput"), Qt::Key_Return);
    drainEvents();
    EXPECT_EQ(page.row().fitment, QStringList{u"تويوتا كورولا 2014-2019"_s});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QWidget *altChips = page.in<QWidget>(0, "rowAltChips");
    QList<QPushButton *> chips = altChips->findChildren<QPushButton *>(u"rowChip"_s);
    ASSERT_EQ(chips.size(), 1);
    EXPECT_EQ(altChips->layoutDirection(), Qt::LeftToRight);
    QTest::mouseClick(chips[0], Qt::LeftButton);
    drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.row().alternateNumbers.isEmpty());
    EXPECT_FALSE(altChips->isVisible()) << "no chips, no chip line";
    EXPECT_EQ(page.row().fitment.size(), 1) << "the other list is left alone";
    EXPECT_EQ(page.screen->review().toSaveRow(page.row()).fitment, page.row().fitment);
}

// The moment the clock shows, the date the row already has, if there is one, and the date the
// calendar must open on.
struct ExpiryCase {
    const char *name;
    QDateTime now;  // UTC
    std::optional<QDate> held;
    QDate initial;
};

class RowCardExpiryTest : public ::testing::TestWithParam<ExpiryCase> {};

// The opening date has two sources: a date held by the row wins, and without one it is worked out
// from the clock, using the day in Iraq and not the day in UTC.
TEST_P(RowCardExpiryTest, ThePickerOpensOnTheRowsDateOrAMonthAfterIraqsToday)
{
    const ExpiryCase &c = GetParam();
    FakeClock clock(Timestamp::fromDateTime(c.now));
    ParsedInvoiceItem item = line(u"حليب"_s, 6, 1000);
    // The date goes in as ISO text, the form in which a parsed invoice carries it, so the row's
    // reading of that text is tested along the way.
    if (c.held)
        item.expiryDate = c.held->toString(Qt::ISODate);
    PanelPage page({item}, {}, &clock);
    ASSERT_TRUE(page.shown(0, "rowExpiryPanel"));
    page.click(0, "rowExpiryBox");
    auto *picker = page.screen->findChild<QDialog *>(u"rowExpiryPicker"_s);
    ASSERT_NE(picker, nullptr);
    auto *calendar = picker->findChild<QCalendarWidget *>();
    EXPECT_EQ(calendar->selectedDate(), c.initial);
    // The range hangs on Iraq's current year and not on the row's date: with a clock in 2027 it
    // runs from 1 January 2026 to 1 January 2042.
    const int year = ShopDateUtils::iraqDate(c.now).year();
    EXPECT_EQ(calendar->minimumDate(), QDate(year - 1, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(year + 15, 1, 1));
    // The calendar has a date selected from the start, so a row without an expiry must still have
    // none after this; the preselected day may not leak into it.
    picker->reject();
    drainEvents();
    EXPECT_EQ(page.row().expiry, c.held) << "a cancelled picker changes nothing";
}

// In the last case the clock alone would give 10 June 2027, so opening on 29 February 2028 shows
// that the row's own date was used, and that no month was added to it.
INSTANTIATE_TEST_SUITE_P(
    RowCardTest, RowCardExpiryTest,
    ::testing::Values(
        // 22:30 UTC on 30 January is already 31 January in Iraq; a month on, February has no 31st
        // and the day runs on to 3 March (QDate::addMonths would stop at 28 February).
        ExpiryCase{"IraqsDayOverflowingFebruary", QDateTime(QDate(2027, 1, 30), QTime(22, 30), Qt::UTC),
                   std::nullopt, QDate(2027, 3, 3)},
        ExpiryCase{"AnOrdinaryDay", QDateTime(QDate(2027, 5, 10), QTime(9, 0), Qt::UTC), std::nullopt,
                   QDate(2027, 6, 10)},
        ExpiryCase{"TheRowsOwnDate", QDateTime(QDate(2027, 5, 10), QTime(9, 0), Qt::UTC), QDate(2028, 2, 29),
                   QDate(2028, 2, 29)}),
    [](const ::testing::TestParamInfo<ExpiryCase> &p) { return std::string(p.param.name); });

TEST(RowCardTest, AChosenExpiryShowsAsYearMonthDayAndItsMarkClearsIt)
{
    FakeClock clock(Timestamp::fromDateTime(QDateTime(QDate(2027, 5, 10), QTime(9, 0), Qt::UTC)));
    PanelPage page({line(u"حليب"_s, 6, 1000)}, {}, &clock);
    auto *box = page.in<QPushButton>(0, "rowExpiryBox");
    EXPECT_EQ(box->text(), RowCard::kNoExpiry);
    EXPECT_FALSE(page.shown(0, "rowExpiryClear"));
    page.click(0, "rowExpiryBox");
    auto *picker = page.screen->findChild<QDialog *>(u"rowExpiryPicker"_s);
    ASSERT_NE(picker, nullptr);
    // Set directly instead of clicking a day cell; accept() then has to take whatever the calendar
    // has selected.
    picker->findChild<QCalendarWidget *>()->setSelectedDate(QDate(2028, 3, 5));
    picker->accept();
    drainEvents();
    EXPECT_EQ(page.row().expiry, QDate(2028, 3, 5));
    EXPECT_EQ(box->text(), u"2028-03-05"_s);
    page.typeIn(0, "rowBatch", u"B-17"_s);
    const InvoiceSaveRow saved = page.screen->review().toSaveRow(page.row());
    ASSERT_TRUE(saved.expiryDate);
    // The save row holds a moment, not a day, so it is turned back into a day in Iraq time.
    // Midnight of 5 March there is still 21:00 on 4 March in UTC, and reading it as UTC could give
    // the wrong day.
    EXPECT_EQ(ShopDateUtils::iraqDate(saved.expiryDate->toDateTime()), QDate(2028, 3, 5)) << "the Iraq day chosen";
    EXPECT_EQ(saved.batchNumber, std::optional<QString>(u"B-17"_s));
    page.click(0, "rowExpiryClear");
    EXPECT_FALSE(page.row().expiry);
    EXPECT_EQ(box->text(), RowCard::kNoExpiry);
}

TEST(RowCardTest, SerialTrackingOffersTheDefaultWarranty)
{
    PanelPage page({line(u"موبايل"_s, 2, 250000)});
    ASSERT_TRUE(page.shown(0, "rowSerialPanel"));
    auto *warranty = page.in<WarrantyMonthsDropdown>(0, "rowWarranty");
    EXPECT_FALSE(warranty->isVisible());
    page.click(0, "rowTrackSerial");
    EXPECT_TRUE(page.row().trackSerial);
    ASSERT_TRUE(warranty->isVisible());
    // The entry is looked up by its months, so the test does not depend on where 12 stands in the
    // list. It does rely on entries() having the same order as the items of the box.
    int twelve = -1;
    for (int i = 0; i < warranty->count(); ++i)
        if (WarrantyMonthsDropdown::entries().value(i).months == 12)
            twelve = i;
    ASSERT_GE(twelve, 0);
    warranty->setCurrentIndex(twelve);
    // Qt emits activated for a choice made by the user and not for setCurrentIndex, so the test
    // sends the signal itself after moving the index.
    Q_EMIT warranty->activated(twelve);
    drainEvents();
    EXPECT_EQ(page.row().warrantyMonths, 12);
    const InvoiceSaveRow saved = page.screen->review().toSaveRow(page.row());
    EXPECT_TRUE(saved.trackSerial);
    EXPECT_EQ(saved.defaultWarrantyMonths, 12);
}

// Writes a plain one-colour PNG of the given size. The file name is fixed, so a second call with
// the same directory overwrites the first picture, and the path is good only while the directory
// exists.
QString pictureFile(const TempDir &dir, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    const QString path = dir.filePath(u"photo.png"_s);
    image.save(path, "PNG");
    return path;
}

// The picker is driven through three outcomes in turn, nothing chosen, an error and a picture, and
// the row may hold bytes only after the last one.
TEST(RowCardTest, TheOptionalSectionHoldsThePhotoHeldAtEightHundredPixelsAndTheExtraFields)
{
    TempDir dir;
    ScriptedPicker picker;
    PanelPage page({line(u"شاحن"_s, 3, 7000)}, {}, nullptr, &picker);
    EXPECT_FALSE(page.shown(0, "rowAdvanced"));
    page.click(0, "rowAdvancedToggle");
    EXPECT_TRUE(page.row().expanded);
    ASSERT_TRUE(page.shown(0, "rowAdvanced"));
    EXPECT_EQ(page.in<QLabel>(0, "rowImageText")->text(), u"صورة المنتج (اختياري)"_s);

    page.click(0, "rowGallery");
    EXPECT_FALSE(page.row().imageBytes) << "nothing chosen, nothing held";
    ASSERT_TRUE(picker.asked);
    // The request asks for a picture at most 1000 wide, but the scripted picker ignores that and
    // later hands over one of 1600. The reduction to 800 seen below is therefore the row's own
    // work.
    EXPECT_EQ(picker.asked->maxCount, 1);
    EXPECT_EQ(picker.asked->maxWidth, 1000);
    EXPECT_EQ(picker.asked->quality, 80);
    picker.failing = true;
    page.click(0, "rowCamera");
    EXPECT_FALSE(page.row().imageBytes) << "a failing picker changes nothing";

    picker.failing = false;
    picker.next = {pictureFile(dir, {1600, 900})};
    page.click(0, "rowCamera");
    ASSERT_TRUE(page.row().imageBytes);
    QImage held;
    // The format is named, so this fails if the PNG was kept as it came: the row has to hold a
    // JPEG made from it. 1600 x 900 halved is 800 x 450, so the proportions are kept.
    ASSERT_TRUE(held.loadFromData(*page.row().imageBytes, "JPEG"));
    EXPECT_EQ(held.size(), QSize(800, 450));
    EXPECT_EQ(page.in<QLabel>(0, "rowImageText")->text(), u"صورة المنتج ✓"_s);
    ASSERT_TRUE(page.shown(0, "rowImageRemove"));

    page.typeIn(0, "rowBarcode", u"2000000000017"_s);
    page.typeIn(0, "rowLowStock", u"4"_s);
    page.typeIn(0, "rowWholesale", u"8500"_s);
    page.typeIn(0, "rowVip", u"8000"_s);
    page.typeIn(0, "rowModel", u"A12"_s);
    page.typeIn(0, "rowMaterial", u"بلاستك"_s);
    const InvoiceSaveRow saved = page.screen->review().toSaveRow(page.row());
    EXPECT_EQ(saved.barcode, u"2000000000017"_s);
    EXPECT_EQ(saved.lowStockThreshold, 4);
    EXPECT_DOUBLE_EQ(saved.wholesalePrice, 8500);
    EXPECT_DOUBLE_EQ(saved.vipPrice, 8000);
    EXPECT_EQ(saved.model, std::optional<QString>(u"A12"_s));
    EXPECT_EQ(saved.material, std::optional<QString>(u"بلاستك"_s));
    EXPECT_EQ(saved.imageBytes, page.row().imageBytes);

    page.click(0, "rowImageRemove");
    EXPECT_FALSE(page.row().imageBytes);
    EXPECT_EQ(page.in<QLabel>(0, "rowImageText")->text(), u"صورة المنتج (اختياري)"_s);
}

// The first line has the name of the catalogue's product and becomes linked; the second matches
// nothing and is new. The same panels are then compared on both, before the new row is unticked.
TEST(RowCardTest, AnUntickedRowHidesEveryPanelAndALinkedRowKeepsOnlyTheExpiry)
{
    Product tea;
    tea.id = u"tea"_s;
    tea.name = u"شاي"_s;
    tea.stock = 7;
    PanelPage page({line(u"شاي"_s, 5, 1000), line(u"سكر"_s, 2, 1000)}, {tea});
    const char *panels[] = {"rowConvToggle", "rowVariantToggle", "rowAutoParts", "rowExpiryPanel", "rowSerialPanel",
                            "rowAdvancedToggle"};
    for (const char *panel : panels)
        EXPECT_TRUE(page.shown(1, panel)) << panel;
    for (const char *panel : panels)
        EXPECT_EQ(page.shown(0, panel), std::string(panel) == "rowExpiryPanel") << "linked: " << panel;
    // The stock after saving is the product's 7 plus the line's 5.
    EXPECT_TRUE(page.in<QLabel>(0, "rowStatus")->text().endsWith(u"المخزون الحالي: 7  ←  بعد الإضافة: 12"_s));
    EXPECT_FALSE(page.shown(0, "rowRetail")) << "a linked product keeps its own prices";
    EXPECT_EQ(page.in<QLabel>(0, "rowRetailLocked")->text(), u"مثل المنتج"_s);
    EXPECT_TRUE(page.shown(0, "rowRetailLocked"));
    EXPECT_TRUE(page.shown(1, "rowRetail"));
    EXPECT_FALSE(page.shown(1, "rowRetailLocked"));

    // The optional section and the variants are opened before the row is unticked, so the check
    // below covers panels that were really showing and not just ones never opened.
    page.click(1, "rowAdvancedToggle");
    page.click(1, "rowVariantToggle");
    // The row's tick box is recognised by having no text, unlike the card's other check boxes. If
    // another one without text were added, the last one found would be used.
    QCheckBox *tick = nullptr;
    for (QCheckBox *box : page.card(1)->findChildren<QCheckBox *>())
        if (box->text().isEmpty())
            tick = box;
    ASSERT_NE(tick, nullptr);
    tick->click();
    drainEvents();
    for (const char *panel : {"rowConvToggle", "rowVariantToggle", "rowVariantPanel", "rowAutoParts", "rowExpiryPanel",
                              "rowSerialPanel", "rowAdvancedToggle", "rowAdvanced"})
        EXPECT_FALSE(page.shown(1, panel)) << "unticked: " << panel;
    // The fields of an unticked row are disabled, and the whole card is dimmed through one opacity
    // effect.
    for (const char *name : {"rowName", "rowQty", "rowCost", "rowRetail"})
        EXPECT_FALSE(page.in<QLineEdit>(1, name)->isEnabled()) << name;
    EXPECT_FALSE(page.in<QWidget>(1, "rowUnit")->isEnabled());
    auto *dim = qobject_cast<QGraphicsOpacityEffect *>(page.card(1)->graphicsEffect());
    ASSERT_NE(dim, nullptr);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.55);
}

// The second card's widgets are compared by address and by cursor, since a rebuilt card could look
// the same and still have lost what the user was doing in it.
TEST(RowCardTest, TypingInARowRebuildsThatCardAlone)
{
    PanelPage page({line(u"شامبو"_s, 10, 3000), line(u"صابون"_s, 20, 1000)});
    page.click(1, "rowVariantToggle");
    QLineEdit *otherLabel = page.in<QLineEdit>(1, "rowVariantLabel");
    otherLabel->setFocus();
    // The cursor is put inside the label's text because setting the text again would move it to
    // the end.
    otherLabel->setCursorPosition(2);
    const QLineEdit *otherQty = page.in<QLineEdit>(1, "rowVariantQty");
    page.typeIn(0, "rowQty", u"12"_s);
    EXPECT_EQ(page.in<QLineEdit>(1, "rowVariantQty"), otherQty) << "the other card's lines are not rebuilt";
    EXPECT_EQ(otherLabel->cursorPosition(), 2);
    // The quantity of the first row went from 10 to 12, so the total is 12 x 3000 + 20 x 1000 =
    // 56,000, up from 50,000.
    EXPECT_TRUE(page.screen->checkLine().startsWith(u"مجموع الأسطر 56,000"_s)) << "the page's totals follow";
}

// Fills one page with five differing rows and saves a picture of each card at two widths. Only the
// writing of the files is checked here; what the cards look like is left to the eye.
TEST(RowCardTest, Screenshots)
{
    AppFonts::install();
    const QDir dir(QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/assistant"_s);
    QDir().mkpath(dir.path());
    TempDir files;
    ScriptedPicker picker;
    picker.next = {pictureFile(files, {1200, 900})};
    FakeClock clock(Timestamp::fromDateTime(QDateTime(QDate(2027, 5, 10), QTime(9, 0), Qt::UTC)));
    Product oil;
    oil.id = u"oil5"_s;
    oil.name = u"زيت محرك 5 لتر"_s;
    oil.stock = 7;
    Product tea;
    tea.id = u"tea"_s;
    tea.name = u"شاي أحمد"_s;
    tea.stock = 12;
    ParsedInvoiceItem shirt = line(u"تيشيرت قطن"_s, 4, 6000);
    ParsedInvoiceItem filter = line(u"فلتر زيت تويوتا"_s, 10, 9000);
    filter.partNumber = u"90915-YZZE1"_s;
    filter.alternateNumbers = {u"15601-44011"_s, u"90915-10001"_s};
    filter.fitment = {u"تويوتا كورولا 2014-2019"_s};
    filter.expiryDate = u"2029-03-05"_s;
    filter.batchNumber = u"B-17"_s;
    ParsedInvoiceItem unsure = line(u"شاحن سريع 20 واط"_s, 6, 7000);
    unsure.uncertain = true;
    // The order of these lines matters: the clicks below address the shirt as 3 and the filter as
    // 4, and the file names further down are matched to the cards by position.
    PanelPage page({line(u"شاي احمد"_s, 10, 2000), line(u"زيت محرك 4 لتر"_s, 5, 4000), unsure, shirt, filter},
                   {oil, tea}, &clock, &picker);
    page.screen->setLayoutDirection(Qt::RightToLeft);
    // The shirt: variants generated by size and colour.
    page.click(3, "rowVariantToggle");
    page.click(3, "rowMatrixToggle");
    page.typeIn(3, "rowSizes", u"S, M"_s);
    page.typeIn(3, "rowColours", u"أحمر,أزرق"_s);
    page.click(3, "rowGenerate");
    // The filter: its auto-parts, expiry and serial panels, and the optional section with a photo.
    page.click(4, "rowTrackSerial");
    page.click(4, "rowAdvancedToggle");
    page.click(4, "rowGallery");
    // Lines replaced by the generator are deleted for good before the pictures are taken.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const char *names[] = {"linked", "proposed", "new_uncertain", "variants", "panels"};
    for (const auto &[suffix, width] : {std::pair{"wide", 1280}, std::pair{"narrow", 390}}) {
        page.screen->resize(width, 1100);
        // The resize only takes full effect once the layout events have run, so they are drained
        // before each card is grabbed.
        drainEvents();
        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(page.card(i)->grab().save(dir.filePath(u"invoice_row_"_s + QString::fromUtf8(names[i]) + u'_'
                                                               + QString::fromUtf8(suffix) + u".png"_s)));
        }
    }

    QWidget context;
    context.setLayoutDirection(Qt::RightToLeft);
    // The sheet is a child of context and both live on the stack, so context has to be declared
    // first. The sheet is then destroyed before its parent, which would otherwise try to delete
    // it.
    FormBottomSheet sheet(&context);
    auto *suppliers = new SupplierPickerSheet(
        {[] {
             Supplier s;
             s.id = u"s1"_s;
             s.name = u"معمل إسمنت كربلاء"_s;
             s.debtInPrimaryCurrency = 1234.6;
             return s;
         }(),
         [] {
             Supplier s;
             s.id = u"s2"_s;
             s.name = u"شركة النور للتجارة"_s;
             s.debtInPrimaryCurrency = 250000;
             return s;
         }()},
        &sheet);
    for (const auto &[suffix, width] : {std::pair{"wide", 1280}, std::pair{"narrow", 390}}) {
        suppliers->resize(width, 420);
        drainEvents();
        EXPECT_TRUE(suppliers->grab().save(dir.filePath(u"invoice_supplier_picker_"_s + QString::fromUtf8(suffix) + u".png"_s)));
    }
}

// The constructor makes only the first batch of cards, and the event loop makes the others after
// the page is shown. The rows themselves are complete at once, so the matching and the summary
// already cover all 20 lines.
TEST(InvoiceReviewScreenTest, ALongInvoiceShowsAScreenfulOfCardsFirstAndTheRestRightAfter)
{
    Product tea;
    tea.id = u"tea"_s;
    tea.name = u"شاي"_s;
    tea.stock = 4;
    QList<ParsedInvoiceItem> lines;
    // The line that matches the catalogue stands near the end, at index 17, so its link and its
    // card test the late part of the list.
    for (int i = 0; i < 20; ++i)
        lines.append(line(i == 17 ? u"شاي"_s : u"صنف "_s + QString::number(i), 2, 1000));
    InvoiceReviewScreen::Services s;
    s.products = [tea]() -> std::optional<QList<Product>> { return QList<Product>{tea}; };
    InvoiceReviewScreen screen(std::move(s), invoiceOf(std::nullopt, lines), std::nullopt);
    EXPECT_EQ(screen.findChildren<RowCard *>().size(), InvoiceReviewScreen::kFirstCards);
    EXPECT_TRUE(screen.review().rows[17].linked) << "the matching does not wait for the cards";
    EXPECT_EQ(screen.summaryLine(), u"سيُحفظ: ✓ مورّد · ✓ 20 منتج · ✓ أمر شراء + دين"_s);
    screen.resize(1280, 900);
    screen.show();
    drainEvents();
    ASSERT_TRUE(screen.allCardsMade());
    const QList<RowCard *> cards = screen.findChildren<RowCard *>();
    ASSERT_EQ(cards.size(), 20);
    // A card made late must show the link found earlier: stock 4 plus the line's 2 gives 6.
    EXPECT_TRUE(cards[17]->findChild<QLabel *>(u"rowStatus"_s)->text().endsWith(u"بعد الإضافة: 6"_s));
}

TEST(InvoiceReviewPickersTest, WithoutACurrentShopTheSupplierPickerDoesNotOpen)
{
    int asked = 0;
    Page page(invoiceOf(std::nullopt), std::nullopt, {}, [&asked](InvoiceReviewScreen::Services &s) {
        s.suppliers = [&asked]() -> QCoro::Task<std::optional<QList<Supplier>>> {
            ++asked;
            co_return std::nullopt;
        };
    });
    QTest::mouseClick(page.screen->findChild<QPushButton *>(u"pickSupplier"_s), Qt::LeftButton);
    drainEvents();
    // The supplier source was asked exactly once, so the click did arrive and the missing sheet
    // comes from its empty answer.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(page.screen->findChild<FormBottomSheet *>(), nullptr);
    EXPECT_FALSE(page.screen->chosenSupplier());
}

// The bar follows the chat's state and not the page's own: it is hidden before the first reply,
// shows once a reply has brought a quota, and stays hidden on a page that was given no chat.
TEST(InvoiceReviewScreenTest, TheQuotaBarShowsWhileTheChatHoldsTheMonthsAllowance)
{
    ManualShopSource shop;
    shop.setShopState(ShopState::of(ShopAccess{u"shop1"_s, u"shop1"_s, {}}));
    FakeClock clock;
    AgentChatController::Services services;
    services.send = [](AgentTurn) -> QCoro::Task<AgentChatResult> {
        AgentChatResult result;
        result.text = u"تمام"_s;
        result.quota = QuotaInfo{540, 600};
        co_return result;
    };
    services.shop = &shop;
    services.clock = &clock;
    services.isOffline = []() -> QCoro::Task<bool> { co_return false; };
    AgentChatController chat(std::move(services));
    Page page(invoiceOf(std::nullopt), std::nullopt, {},
              [&chat](InvoiceReviewScreen::Services &s) { s.chat = &chat; });
    EXPECT_FALSE(page.screen->quotaBar()->isVisible()) << "no allowance read yet";
    // Runs the coroutine to its end; the events are drained afterwards so that the page has also
    // reacted to the new state.
    norvale::waitFor(chat.sendMessage(u"كم بعت اليوم؟"_s));
    drainEvents();
    ASSERT_TRUE(chat.state().quota);
    EXPECT_TRUE(page.screen->quotaBar()->isVisible());
    // The extra parentheses keep the comma inside the braces from being read as a separator of
    // macro arguments.
    EXPECT_EQ(page.screen->quotaBar()->quota(), (QuotaInfo{540, 600}));
    Page without(invoiceOf(std::nullopt));
    EXPECT_FALSE(without.screen->quotaBar()->isVisible()) << "no chat, no bar";
}

} // namespace
} // namespace norvale::test
