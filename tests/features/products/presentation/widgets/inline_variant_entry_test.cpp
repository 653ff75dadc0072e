// The inline variant entry: the grid of sizes by colours, dollar costs at the rate read when a
// dialog opens (marked at the fallback), the duplicate rule of adding and editing, the quantity
// rules of both dialogs, custom sizes and colours, and the list handed back on every change.

#include "features/products/presentation/widgets/inline_variant_entry.h"

#include "features/pos/application/pos_exchange_rate.h"
#include "features/products/presentation/widgets/bulk_variant_dialog.h"
#include "features/products/presentation/widgets/variant_entry_dialog.h"
#include "form_sections_fixture.h"
#include "shared/widgets/app_toast.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace norvale::test {
namespace {

// The cost is given twice, as the dinar cost and as the cost in the purchase currency; with IQD
// the two are equal.
VariantEntryData row(const QString &size, const QString &color, std::int64_t quantity = 2, double cost = 1000)
{
    return VariantEntryData(size, color, cost, 2500, std::nullopt, std::nullopt, quantity, u"IQD"_s, cost);
}

// Rows as size/colour in list order, so one comparison checks both order and duplicates. A missing
// part turns into an empty string and leaves the slash.
QStringList pairs(const QList<VariantEntryData> &rows)
{
    QStringList out;
    for (const VariantEntryData &r : rows)
        out.append(r.size.value_or(QString()) + u"/"_s + r.color.value_or(QString()));
    return out;
}

// setCurrentIndex() alone does not send activated(), which Qt keeps for a choice made by the user,
// so it is emitted by hand for code that listens to it. A text that is not listed fails the
// assertion, but that leaves just this helper and the test runs on.
void choose(QComboBox *box, const QString &text)
{
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

void chooseData(QComboBox *box, const QString &data)
{
    const int index = box->findData(data);
    ASSERT_GE(index, 0) << data.toStdString();
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

// typeText() adds to what is there: over a prefilled quantity of 1, typing 0 would read 10.
void retype(QLineEdit *field, const QString &text)
{
    field->clear();
    typeText(field, text);
}

class InlineVariantEntryTest : public FormSectionsTest {
protected:
    InlineVariantEntry *open(QList<VariantEntryData> start, InlineVariantEntry::RateReader reader = {})
    {
        list = std::move(start);
        // The default reader returns the reading as it is at the moment of the call, so a test can
        // change the rate after open() and see whether a dialog reads it again.
        if (!reader)
            reader = [this] { return reading; };
        entry = host(new InlineVariantEntry(
                         list, 2500,
                         [this](QList<VariantEntryData> next) {
                             // The fixture plays the form here: it counts the change, keeps the
                             // new list and hands it back to the widget. The callback looks up
                             // entry when it runs, so it may not run before open() has stored the
                             // widget.
                             ++changes;
                             list = std::move(next);
                             entry->setVariants(list);
                         },
                         std::move(reader)),
                     760, 640);
        return entry;
    }

    VariantEntryDialog *single(std::optional<int> editIndex = std::nullopt)
    {
        if (editIndex)
            QTest::mouseClick(entry->editButton(*editIndex), Qt::LeftButton);
        else
            QTest::mouseClick(entry->addButton(), Qt::LeftButton);
        drainEvents();
        return entry->variantDialog();
    }

    BulkVariantDialog *bulk()
    {
        QTest::mouseClick(entry->bulkButton(), Qt::LeftButton);
        drainEvents();
        return entry->bulkDialog();
    }

    static QString toastOf(QWidget *dialog) { return AppToast::of(dialog)->message(); }

    ExchangeRateReading reading{1480, true};
    QList<VariantEntryData> list;
    InlineVariantEntry *entry = nullptr;
    // Counts the lists handed back; a refused entry has to leave it at 0.
    int changes = 0;
};

TEST_F(InlineVariantEntryTest, BulkAppendsTheGridSizeFirstAndSkipsListedPairs)
{
    open({row(u"M"_s, u"أسود"_s)});
    BulkVariantDialog *dialog = bulk();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->countLabel()->isVisible());
    for (const QString &size : {u"M"_s, u"L"_s})
        QTest::mouseClick(dialog->sizeChip(size), Qt::LeftButton);
    for (const QString &color : {u"أحمر"_s, u"أسود"_s})
        QTest::mouseClick(dialog->colorChip(color), Qt::LeftButton);
    // Two sizes by two colours make 4; the label counts the whole grid, including M/أسود, which is
    // listed already.
    EXPECT_EQ(dialog->countLabel()->text(), u"سيتم إنشاء 4 متغير"_s);
    EXPECT_TRUE(dialog->sizeChip(u"M"_s)->isChecked());
    typeText(dialog->costField(), u"1000"_s);
    save(u"inline_variant_bulk_dialog"_s, dialog);
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    drainEvents();
    // Sizes run outside and colours inside, both in the order they were picked. M/أسود is skipped,
    // so three rows join the one that was there: the badge's 4 is 1 + 3, not the label's 2 × 2.
    EXPECT_EQ(pairs(list), (QStringList{u"M/أسود"_s, u"M/أحمر"_s, u"L/أحمر"_s, u"L/أسود"_s}));
    EXPECT_EQ(list.at(1).quantity, 1);
    EXPECT_EQ(list.at(1).retailPrice, 2500) << "the default retail price";
    EXPECT_EQ(entry->bulkDialog(), nullptr);
    EXPECT_EQ(entry->countBadge()->text(), u"4"_s);
}

TEST_F(InlineVariantEntryTest, ReselectedSizeMovesToTheEnd)
{
    open({});
    BulkVariantDialog *dialog = bulk();
    dialog->toggleSize(u"S"_s);
    dialog->toggleSize(u"M"_s);
    dialog->toggleSize(u"S"_s);
    // The third press took S out and this one appends it, so the order is that of the last
    // selection, not that of the chips.
    dialog->toggleSize(u"S"_s);
    EXPECT_EQ(dialog->selectedSizes(), (QStringList{u"M"_s, u"S"_s}));
}

TEST_F(InlineVariantEntryTest, DollarCostIsConvertedAtTheRateReadWhenTheDialogOpened)
{
    open({});
    VariantEntryDialog *dialog = single();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"إضافة متغير جديد"_s);
    EXPECT_EQ(dialog->confirmButton()->text(), u"إضافة"_s);
    EXPECT_FALSE(dialog->rateLabel()->isVisible());
    chooseData(dialog->currencyBox(), u"USD"_s);
    EXPECT_TRUE(dialog->rateLabel()->isVisible());
    EXPECT_EQ(dialog->rateLabel()->text(), u"سعر الصرف: 1$ = 1480 د.ع"_s);
    EXPECT_EQ(dialog->costSuffix()->text(), u"$"_s);
    reading.rate = 2000;  // a rate loaded meanwhile does not change an open dialog
    typeText(dialog->costField(), u"١٠"_s);
    save(u"inline_variant_single_dialog"_s, dialog);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(list.size(), 1);
    // 10 × 1480 = 14800; the 2000 set after opening would have given 20000. The row keeps both
    // figures, the converted dinars and the 10 dollars as typed.
    EXPECT_DOUBLE_EQ(list.first().costPrice, 14800);
    EXPECT_DOUBLE_EQ(list.first().unitCostInPurchaseCurrency, 10);
    EXPECT_EQ(list.first().purchaseCurrency, u"USD"_s);
    EXPECT_EQ(list.first().size, std::optional<QString>(u"XS"_s));
    EXPECT_EQ(list.first().color, std::optional<QString>(u"أسود"_s));
    EXPECT_EQ(entry->rowTexts(0), (QStringList{u"XS - أسود"_s, u"1"_s, u"14800"_s, u"2500"_s}));

    VariantEntryDialog *edit = single(0);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->windowTitle(), u"تعديل متغير"_s);
    EXPECT_EQ(edit->confirmButton()->text(), u"حفظ"_s);
    // The field is filled from the dollar figure, not from costPrice; 14800 shown next to USD
    // would be converted a second time on saving.
    EXPECT_EQ(edit->costField()->text(), u"10"_s);
    EXPECT_EQ(edit->currencyBox()->currentData().toString(), u"USD"_s);
    EXPECT_EQ(edit->quantityField()->text(), u"1"_s);
}

TEST_F(InlineVariantEntryTest, FallbackRateLineCarriesTheMark)
{
    // The selling screens' rate object with no rate of the shop loaded.
    open({}, InlineVariantEntry::rateReaderOf(std::make_shared<PosExchangeRate>(nullptr)));
    VariantEntryDialog *dialog = single();
    chooseData(dialog->currencyBox(), u"USD"_s);
    EXPECT_EQ(dialog->rateLabel()->text(),
              u"سعر الصرف: 1$ = 1500 د.ع (%1)"_s.arg(PosExchangeRate::kNotShopRateMark));
    typeText(dialog->costField(), u"2"_s);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_EQ(list.size(), 1);
    // This reader does not look at the fixture's reading, so its 1480 plays no part: 2 × 1500 =
    // 3000.
    EXPECT_DOUBLE_EQ(list.first().costPrice, 3000);

    BulkVariantDialog *grid = bulk();
    chooseData(grid->currencyBox(), u"USD"_s);
    EXPECT_TRUE(grid->rateLabel()->text().contains(PosExchangeRate::kNotShopRateMark));
}

TEST_F(InlineVariantEntryTest, AddingAListedVariantIsRefusedWhileEditingIntoItIsAccepted)
{
    open({row(u"M"_s, u"أسود"_s), row(u"L"_s, u"أحمر"_s)});
    VariantEntryDialog *dialog = single();
    choose(dialog->sizeBox(), u"M"_s);
    choose(dialog->colorBox(), u"أسود"_s);
    typeText(dialog->costField(), u"900"_s);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(toastOf(dialog), u"هذا المتغير موجود بالفعل"_s);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(changes, 0);
    dialog->reject();
    drainEvents();

    // Editing row 1 into the pair of row 0 goes through: the duplicate check applies to adding, so
    // a list can hold one pair twice after an edit.
    VariantEntryDialog *edit = single(1);
    choose(edit->sizeBox(), u"M"_s);
    choose(edit->colorBox(), u"أسود"_s);
    QTest::mouseClick(edit->confirmButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(pairs(list), (QStringList{u"M/أسود"_s, u"M/أسود"_s}));
}

TEST_F(InlineVariantEntryTest, SingleDialogRefusesNoPieces)
{
    open({});
    VariantEntryDialog *dialog = single();
    retype(dialog->quantityField(), u"0"_s);
    // One message covers quantity, cost and price, so a valid cost is typed to leave the 0 pieces
    // as the cause. The bulk dialog, in contrast, takes a quantity of 0.
    typeText(dialog->costField(), u"900"_s);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(toastOf(dialog), u"اكتب الكمية والتكلفة والسعر"_s);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(list.isEmpty());
}

struct BulkQuantityCase {
    const char *name;
    QString typed;
    std::optional<std::int64_t> stored;  // absent: refused
};

class InlineVariantEntryQuantityTest : public InlineVariantEntryTest,
                                       public ::testing::WithParamInterface<BulkQuantityCase> {};

TEST_P(InlineVariantEntryQuantityTest, BulkQuantity)
{
    const BulkQuantityCase &c = GetParam();
    open({});
    BulkVariantDialog *dialog = bulk();
    dialog->toggleSize(u"S"_s);
    dialog->toggleColor(u"أحمر"_s);
    retype(dialog->quantityField(), c.typed);
    typeText(dialog->costField(), u"500"_s);
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    drainEvents();
    if (!c.stored) {
        EXPECT_EQ(toastOf(dialog), u"اكتب الكمية والتكلفة والسعر"_s);
        EXPECT_NE(entry->bulkDialog(), nullptr) << "the dialog stays open";
        EXPECT_TRUE(list.isEmpty());
        return;
    }
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first().quantity, *c.stored);
}

// Text that holds no number falls back to 1, and a lone minus sign belongs there. A number that
// can be read is kept, 0 included, unless it is below zero; so -3 is refused and not turned into
// 1.
INSTANTIATE_TEST_SUITE_P(Rows, InlineVariantEntryQuantityTest,
                         ::testing::Values(BulkQuantityCase{"EmptyGivesOne", u""_s, 1},
                                           BulkQuantityCase{"UnreadableGivesOne", u"-"_s, 1},
                                           BulkQuantityCase{"ZeroStays", u"0"_s, 0},
                                           BulkQuantityCase{"ArabicDigits", u"١٢"_s, 12},
                                           BulkQuantityCase{"NegativeIsRefused", u"-3"_s, std::nullopt}),
                         [](const ::testing::TestParamInfo<BulkQuantityCase> &c) { return std::string(c.param.name); });

TEST_F(InlineVariantEntryTest, SummaryAveragesOverThePiecesAndNoPiecesGiveZero)
{
    open({row(u"S"_s, u"أحمر"_s, 2, 1000), row(u"M"_s, u"أحمر"_s, 3, 1500)});
    // 2 × 1000 + 3 × 1500 = 6500, and over 5 pieces that gives 1300; a plain mean of the two costs
    // would give 1250.
    EXPECT_EQ(entry->summaryTexts(), (QStringList{u"5"_s, u"1300 د.ع"_s, u"6500 د.ع"_s}));
    EXPECT_EQ(entry->rowQuantityColor(0), QColor(0x2E, 0x7D, 0x32));
    save(u"inline_variant_entry"_s);
    // With no pieces there is nothing to divide by, so the average has to come out as 0 and not as
    // the result of 0 / 0.
    entry->setVariants({row(u"S"_s, u"أحمر"_s, 0, 1000)});
    EXPECT_EQ(entry->summaryTexts(), (QStringList{u"0"_s, u"0 د.ع"_s, u"0 د.ع"_s}));
    EXPECT_EQ(entry->rowQuantityColor(0), QColor(0xC6, 0x28, 0x28)) << "below one piece reads red";
}

TEST_F(InlineVariantEntryTest, CustomPresetSelectsItsChipAndATypedColourIsGrey)
{
    open({row(u"M"_s, u"أسود"_s)});
    BulkVariantDialog *dialog = bulk();
    // The spaces are trimmed first, and M is then found among the presets: its chip is checked
    // instead of a second M being added as a custom size, and the field is cleared.
    typeText(dialog->customSizeField(), u" M "_s);
    QTest::mouseClick(dialog->addSizeButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->sizeChip(u"M"_s)->isChecked());
    EXPECT_TRUE(dialog->customSizes().isEmpty());
    EXPECT_TRUE(dialog->customSizeField()->text().isEmpty());
    typeText(dialog->customColorField(), u"زيتي"_s);
    QTest::keyClick(dialog->customColorField(), Qt::Key_Return);
    EXPECT_EQ(dialog->customColors(), QStringList{u"زيتي"_s});
    ASSERT_NE(dialog->colorChip(u"زيتي"_s), nullptr);
    EXPECT_TRUE(dialog->colorChip(u"زيتي"_s)->isChecked());
    // Grey is the answer for a name without a colour of its own and for no colour at all; a known
    // name such as كحلي has its own value.
    EXPECT_EQ(InlineVariantEntry::_getColorForName(u"زيتي"_s), QColor(0x9E, 0x9E, 0x9E));
    EXPECT_EQ(InlineVariantEntry::_getColorForName(std::nullopt), QColor(0x9E, 0x9E, 0x9E));
    EXPECT_EQ(InlineVariantEntry::_getColorForName(u"كحلي"_s), QColor(0x00, 0x00, 0x80));
    typeText(dialog->costField(), u"700"_s);
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(pairs(list), (QStringList{u"M/أسود"_s, u"M/زيتي"_s}));
    EXPECT_EQ(entry->rowSwatch(1), QColor(0x9E, 0x9E, 0x9E));

    // A new bulk dialog offers the typed colour among its chips.
    BulkVariantDialog *again = bulk();
    EXPECT_EQ(again->customColors(), QStringList{u"زيتي"_s});
    again->reject();
}

TEST_F(InlineVariantEntryTest, RemovingTheLastRowHandsAnEmptyListAndHidesTableAndSummary)
{
    open({row(u"S"_s, u"أحمر"_s)});
    ASSERT_NE(entry->table(), nullptr);
    ASSERT_NE(entry->summary(), nullptr);
    QTest::mouseClick(entry->removeButton(0), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(list.isEmpty());
    // The getters return null once the list is empty, so code that uses them has to check first.
    // The two add buttons stay, or there would be no way back from an empty list.
    EXPECT_EQ(entry->table(), nullptr);
    EXPECT_EQ(entry->summary(), nullptr);
    EXPECT_EQ(entry->countBadge()->text(), u"0"_s);
    EXPECT_TRUE(entry->addButton()->isVisible());
    EXPECT_TRUE(entry->bulkButton()->isVisible());
}

TEST_F(InlineVariantEntryTest, CustomSizeOfTheSingleDialogIsTakenAsTyped)
{
    open({row(u"مقاس حر"_s, u"أسود"_s)});
    VariantEntryDialog *edit = single(0);
    // A size that is not among the presets opens in custom mode with its text filled in; otherwise
    // the edit would lose it.
    EXPECT_TRUE(edit->isCustomSize());
    EXPECT_EQ(edit->customSizeField()->text(), u"مقاس حر"_s);
    edit->reject();
    drainEvents();
    VariantEntryDialog *dialog = single();
    choose(dialog->sizeBox(), u"➕ مقاس جديد (كتابة)"_s);
    EXPECT_TRUE(dialog->isCustomSize());
    EXPECT_TRUE(dialog->size().isEmpty());
    typeText(dialog->customSizeField(), u"  52 "_s);
    typeText(dialog->costField(), u"100"_s);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(list.size(), 2);
    // Unlike the bulk dialog, which trims its custom size, this one stores the typed spaces.
    EXPECT_EQ(list.last().size, std::optional<QString>(u"  52 "_s)) << "the text as it stands";
}

} // namespace
} // namespace norvale::test
