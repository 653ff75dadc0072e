// The advanced filters panel against a fixed catalogue: the price range as typed (Western,
// Arabic-Indic and Persian digits), the discounted switch, the days products were added between
// (whole Iraq days, whatever the machine's zone), the clear button and the active count.

#include "features/pos/presentation/widgets/pos_advanced_filters_panel.h"

#include "features/pos/application/filtered_products.h"
#include "features/pos/application/pos_selections.h"
#include "features/products/application/pos_search_query.h"
#include "pos_bar_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>
#include <ctime>
#include <limits>

namespace norvale::test {
namespace {

// Puts six products with chosen prices and creation times into the catalogue, works the panel's
// fields and buttons, and reads back which ids stay and how many filters are active. Input travels
// from a widget to a selection in the container and on to the filtered products. The day picker is
// replaced by a function that notes what it was asked and hands out queued answers. The date cases
// repeat under three machine zones, and their fixture sets the zone before the panel is built and
// restores it afterwards.
Timestamp iraqTime(const char *text)
{
    // The text must carry no zone of its own. Midnight on 7 March becomes 21:00 UTC on the 6th, so
    // one instant can fall on different days in UTC and in Iraq.
    const QString iso = QString::fromLatin1(text) + u"+03:00"_s;
    return Timestamp::fromIso(iso).value();
}

Product priced(const QString &id, std::optional<double> retail, const char *createdIraq)
{
    Product p = plainProduct(id, retail.value_or(0), 10);
    // plainProduct was handed 0 for a missing price. Clearing the prices leaves such a product
    // with no retail entry, which the filter then has to treat as 0.
    p.pricesIqd.clear();
    if (retail)
        p.pricesIqd.insert(u"retail"_s, *retail);
    p.createdAt = iraqTime(createdIraq);
    return p;
}

// Prices around 5,000 and 20,000, one product nobody priced, and the days around 7 March 2024.
QList<Product> shelf()
{
    Product onSale = priced(u"p10000"_s, 10000, "2024-03-06T12:00:00");
    onSale.isOnSale = true;
    // The times sit on the edges of the day: p4999 is one second before 7 March begins, p5000
    // exactly at its start, p20000 half an hour before its end and p20001 at the start of the 8th.
    return {priced(u"p4999"_s, 4999, "2024-03-06T23:59:59"),
            priced(u"p5000"_s, 5000, "2024-03-07T00:00:00"),
            onSale,
            priced(u"p20000"_s, 20000, "2024-03-07T23:30:00"),
            priced(u"p20001"_s, 20001, "2024-03-08T00:00:00"),
            priced(u"unpriced"_s, std::nullopt, "2024-03-01T09:00:00")};
}

class PosAdvancedFiltersPanelTest : public PosBarFixture {
protected:
    void SetUp() override
    {
        PosBarFixture::SetUp();
        catalogue->setFixedList(shelf());
        container.read(filteredProductsProvider);
        clock.setNow(iraqTime("2024-03-20T10:00:00"));
        PosAdvancedFiltersPanel::Services services;
        services.container = &container;
        services.pickDay = [this](QWidget *, QDate initial, QDate first, QDate last) -> std::optional<QDate> {
            asked.append({initial, first, last});
            // No queued answer stands for a cancelled picker.
            if (answers.isEmpty())
                return std::nullopt;
            return answers.takeFirst();
        };
        panel = std::make_unique<PosAdvancedFiltersPanel>(std::move(services));
        panel->resize(700, 280);
    }

    void TearDown() override
    {
        panel.reset();
        PosBarFixture::TearDown();
    }

    QStringList shown()
    {
        QStringList ids;
        const ProductListView &view = container.read(filteredProductsProvider)->state().products;
        for (qsizetype i = 0; i < view.size(); ++i)
            ids.append(view.at(i).id.value_or(QString()));
        return ids;
    }

    int activeCount() { return container.read(activeFiltersCountProvider)->value(); }

    static void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        // Selects the old text so that the typed text replaces it and is not appended.
        field->selectAll();
        typeInto(field, text);
    }

    void pickStart(QDate day)
    {
        // The click asks for the day at once, so the answer must be queued before it.
        answers.append(day);
        QTest::mouseClick(panel->startButton(), Qt::LeftButton);
    }
    void pickEnd(QDate day)
    {
        answers.append(day);
        QTest::mouseClick(panel->endButton(), Qt::LeftButton);
    }

    struct Asked {
        QDate initial;
        QDate first;
        QDate last;
    };
    std::unique_ptr<PosAdvancedFiltersPanel> panel;
    QList<QDate> answers;
    QList<Asked> asked;
};

// ---- the price range ----

struct PriceCase {
    const char *name;
    QString lower;
    QString upper;
    QStringList shown;
    int active;
};

class PosAdvancedFiltersPanelPriceCases : public PosAdvancedFiltersPanelTest,
                                          public ::testing::WithParamInterface<PriceCase> {};

TEST_P(PosAdvancedFiltersPanelPriceCases, KeepsTheRetailPricesInsideTheTypedBounds)
{
    const PriceCase &c = GetParam();
    // An empty text in a case means the field is left alone, not that it is emptied.
    if (!c.lower.isEmpty())
        type(panel->minimumField(), c.lower);
    if (!c.upper.isEmpty())
        type(panel->maximumField(), c.upper);
    EXPECT_EQ(shown(), c.shown);
    EXPECT_EQ(activeCount(), c.active);
}

// An upper bound of 4999 keeps p4999 and the unpriced product, and 0 is a real bound that keeps
// only the latter. A lower bound above the upper is not swapped and matches nothing. The signed
// text +5e3 reads as 5000 and 2.0E4 as 20000.
INSTANTIATE_TEST_SUITE_P(
    PosAdvancedFiltersPanelTest, PosAdvancedFiltersPanelPriceCases,
    ::testing::Values(
        PriceCase{"from_5000_to_20000_both_included", u"5000"_s, u"20000"_s,
                  {u"p5000"_s, u"p10000"_s, u"p20000"_s}, 1},
        PriceCase{"an_unpriced_product_counts_as_0", {}, u"4999"_s, {u"p4999"_s, u"unpriced"_s}, 1},
        PriceCase{"an_upper_bound_of_0", {}, u"0"_s, {u"unpriced"_s}, 1},
        PriceCase{"a_lower_bound_above_the_upper", u"30000"_s, u"100"_s, {}, 1},
        PriceCase{"letters_give_no_bound", u"abc"_s, u"x1"_s,
                  {u"p4999"_s, u"p5000"_s, u"p10000"_s, u"p20000"_s, u"p20001"_s, u"unpriced"_s}, 0},
        PriceCase{"infinity_in_words_is_no_number", {}, u"inf"_s,
                  {u"p4999"_s, u"p5000"_s, u"p10000"_s, u"p20000"_s, u"p20001"_s, u"unpriced"_s}, 0},
        PriceCase{"arabic_indic_and_persian_digits_are_read", u"٥٠٠٠"_s, u"۲۰۰۰۰"_s,
                  {u"p5000"_s, u"p10000"_s, u"p20000"_s}, 1},
        PriceCase{"an_exponent_and_a_sign", u"+5e3"_s, u"2.0E4"_s, {u"p5000"_s, u"p10000"_s, u"p20000"_s}, 1}),
    caseName<PriceCase>);

TEST_F(PosAdvancedFiltersPanelTest, EmptyingTheLowerFieldLeavesNoActiveRangeAndEachWriteKeepsTheOtherKey)
{
    type(panel->maximumField(), u"20000"_s);
    type(panel->minimumField(), u"5000"_s);
    EXPECT_EQ(container.read(priceRangeFilterProvider)->value().value(u"maxIQD"_s), 20000);
    type(panel->minimumField(), QString());
    panel->minimumField()->clear();
    EXPECT_EQ(container.read(priceRangeFilterProvider)->value().value(u"minIQD"_s), 0);
    EXPECT_EQ(container.read(priceRangeFilterProvider)->value().value(u"maxIQD"_s), 20000);
    panel->maximumField()->clear();
    EXPECT_EQ(container.read(priceRangeFilterProvider)->value().value(u"maxIQD"_s),
              std::numeric_limits<double>::infinity());
    // The range now holds 0 and infinity. Both keys are present, yet it excludes no price, so it
    // is not counted.
    EXPECT_EQ(activeCount(), 0);
}

// ---- the dates, in several machine zones ----

struct DateCase {
    const char *name;
    std::optional<QDate> start;
    std::optional<QDate> end;
    QStringList shown;
};

struct ZonedDateCase {
    DateCase dates;
    const char *zone;
};

class PosAdvancedFiltersPanelDateCases : public PosAdvancedFiltersPanelTest,
                                         public ::testing::WithParamInterface<ZonedDateCase> {
protected:
    void SetUp() override
    {
        const char *old = std::getenv("TZ");
        // The value is copied into a string at once, because the pointer from getenv may be
        // invalid after setenv.
        m_oldZone = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("TZ", GetParam().zone, 1);
        tzset();
        // The zone is in force before the base sets up, so the clock, the products and the panel
        // are all prepared under it.
        PosAdvancedFiltersPanelTest::SetUp();
    }
    void TearDown() override
    {
        PosAdvancedFiltersPanelTest::TearDown();
        // A variable that was absent is removed again, since an empty TZ would not mean the same
        // as none.
        if (m_oldZone)
            setenv("TZ", m_oldZone->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_oldZone;
};

TEST_P(PosAdvancedFiltersPanelDateCases, TakesWholeIraqDaysAndLabelsTheChosenDay)
{
    const DateCase &c = GetParam().dates;
    if (c.start)
        pickStart(*c.start);
    if (c.end)
        pickEnd(*c.end);
    EXPECT_EQ(shown(), c.shown);
    // One date or two, the window counts as one filter, and so does one whose start lies after its
    // end.
    EXPECT_EQ(activeCount(), 1);
    EXPECT_EQ(panel->startButton()->text(),
              c.start ? PosAdvancedFiltersPanel::_formatTimestamp(*c.start) : PosAdvancedFiltersPanel::kStartHint);
    EXPECT_EQ(panel->endButton()->text(),
              c.end ? PosAdvancedFiltersPanel::_formatTimestamp(*c.end) : PosAdvancedFiltersPanel::kEndHint);
}

// With 7 March as both days the window runs from its first instant to its end in Iraq time: p5000
// at 00:00 and p20000 at 23:30 stay, while p4999 and p20001 fall just outside.
const DateCase kDateCases[] = {
    // A product added half an hour before the end day's midnight is kept.
    DateCase{"the_same_day_as_start_and_end", QDate(2024, 3, 7), QDate(2024, 3, 7), {u"p5000"_s, u"p20000"_s}},
    DateCase{"the_end_day_kept_to_its_end", std::nullopt, QDate(2024, 3, 7),
             {u"p4999"_s, u"p5000"_s, u"p10000"_s, u"p20000"_s, u"unpriced"_s}},
    DateCase{"a_start_alone_from_its_midnight", QDate(2024, 3, 8), std::nullopt, {u"p20001"_s}},
    DateCase{"the_start_after_the_end", QDate(2024, 3, 8), QDate(2024, 3, 7), {}}};

std::vector<ZonedDateCase> zonedDateCases()
{
    std::vector<ZonedDateCase> cases;
    // Four cases in three zones make twelve tests. In New York, midnight of 7 March in Iraq is
    // still 16:00 on the 6th, so a day taken from the machine's zone would shift the result.
    for (const char *zone : {"UTC", "Asia/Baghdad", "America/New_York"})
        for (const DateCase &c : kDateCases)
            cases.push_back({c, zone});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(PosAdvancedFiltersPanelTest, PosAdvancedFiltersPanelDateCases,
                         ::testing::ValuesIn(zonedDateCases()), [](const ::testing::TestParamInfo<ZonedDateCase> &param) {
                             std::string name = std::string(param.param.dates.name) + "_in_" + param.param.zone;
                             // Test names may hold only letters, digits and underscores, so
                             // Asia/Baghdad becomes Asia_Baghdad. The cast is needed because
                             // isalnum is undefined for negative char values.
                             for (char &ch : name)
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST_F(PosAdvancedFiltersPanelTest, ThePickersOfferTheDaysFrom2020ToTodayStartingThirtyDaysBackAndToday)
{
    // No answers are queued, so both clicks count as cancelled, but asked still records what was
    // offered.
    QTest::mouseClick(panel->startButton(), Qt::LeftButton);
    QTest::mouseClick(panel->endButton(), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 2);
    // Thirty days before 20 March 2024 is 19 February, as that February has 29 days.
    EXPECT_EQ(asked[0].initial, QDate(2024, 2, 19));
    EXPECT_EQ(asked[1].initial, QDate(2024, 3, 20));
    for (const Asked &a : asked) {
        EXPECT_EQ(a.first, QDate(2020, 1, 1));
        EXPECT_EQ(a.last, QDate(2024, 3, 20));
    }
    // Both cancelled: nothing stored.
    EXPECT_EQ(panel->startButton()->text(), PosAdvancedFiltersPanel::kStartHint);
    EXPECT_EQ(activeCount(), 0);
}

TEST(PosAdvancedFiltersPanelFormatTest, WritesTheYearAsItIsAndTwoDigitMonthsAndDays)
{
    EXPECT_EQ(PosAdvancedFiltersPanel::_formatTimestamp(QDate(2024, 3, 7)), u"2024-03-07"_s);
    EXPECT_EQ(PosAdvancedFiltersPanel::_formatTimestamp(QDate(999, 11, 25)), u"999-11-25"_s);
}

// ---- the switch, the clear button and the count ----

TEST_F(PosAdvancedFiltersPanelTest, TheActiveCountGoesFrom0To5AndClearingLeavesChipsSearchAndTypedPrices)
{
    EXPECT_EQ(activeCount(), 0);
    container.read(selectedMultiCategoriesProvider)->set({u"مواد غذائية"_s});
    EXPECT_EQ(activeCount(), 1);
    container.read(selectedBrandsProvider)->set({u"أحمد"_s});
    EXPECT_EQ(activeCount(), 2);
    type(panel->minimumField(), u"5000"_s);
    EXPECT_EQ(activeCount(), 3);
    QTest::mouseClick(panel->discountSwitch(), Qt::LeftButton);
    EXPECT_TRUE(container.read(showDiscountedOnlyProvider)->value());
    EXPECT_EQ(activeCount(), 4);
    pickStart(QDate(2024, 3, 1));
    // The start date already raised the count, and the end date belongs to the same filter, so the
    // total is 5 and not 6.
    pickEnd(QDate(2024, 3, 9));
    EXPECT_EQ(activeCount(), 5);
    container.read(posSearchQueryProvider)->setText(u"شاي"_s);

    QTest::mouseClick(panel->clearButton(), Qt::LeftButton);
    EXPECT_EQ(activeCount(), 2) << "the category and brand chips are not the panel's";
    EXPECT_EQ(container.read(posSearchQueryProvider)->text(), u"شاي"_s);
    // The typed text remains although the stored range is reset, so field and filter differ after
    // clearing.
    EXPECT_EQ(panel->minimumField()->text(), u"5000"_s);
    EXPECT_FALSE(panel->discountSwitch()->isChecked());
    EXPECT_EQ(panel->startButton()->text(), PosAdvancedFiltersPanel::kStartHint);
    EXPECT_EQ(panel->endButton()->text(), PosAdvancedFiltersPanel::kEndHint);
    EXPECT_FALSE(priceRangeIsActive(container.read(priceRangeFilterProvider)->value()));
}

TEST_F(PosAdvancedFiltersPanelTest, TheSwitchShowsOnlyShopDiscountsAndANewPanelStartsWithEmptyFields)
{
    QTest::mouseClick(panel->discountSwitch(), Qt::LeftButton);
    EXPECT_EQ(shown(), QStringList{u"p10000"_s});
    type(panel->maximumField(), u"9000"_s);
    pickEnd(QDate(2024, 3, 7));
    showActive(*panel);
    screenshot(*panel, u"pos_advanced_filters_panel"_s);

    // A second panel on the same container. Switch and end date come back from the selections,
    // while the price field starts empty even though the limit of 9000 is still in force. No
    // picker is given, as no day is picked here.
    PosAdvancedFiltersPanel::Services services;
    services.container = &container;
    PosAdvancedFiltersPanel again(std::move(services));
    EXPECT_EQ(again.maximumField()->text(), QString());
    EXPECT_TRUE(again.discountSwitch()->isChecked());
    EXPECT_EQ(again.endButton()->text(), u"2024-03-07"_s);
    EXPECT_TRUE(priceRangeIsActive(container.read(priceRangeFilterProvider)->value()));
}

} // namespace
} // namespace norvale::test
